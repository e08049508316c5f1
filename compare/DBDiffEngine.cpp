// TDifferentiator: options, catalogs, pairing, progress, the run and the report document. The
// comparisons of one pair are in DBDiffObjects.cpp, the template file in DBDiffTemplate.cpp.
#include "compare/DBDiffEngine.h"

#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/GridModel.h"
#include "core/Todbc.h"
#include "platform/Messages.h"

#include <QDateTime>

namespace {

// Logged by stopTest every time it sees a stop request, so one stopped run can log it several
// times.
const QString StopText = QStringLiteral("Terminating DB Diff routine as per user's request");
// Links back to the "reportTop" anchor that writeObjectSummary writes. Each summary grid and each
// detail block is followed by this line.
const QString GoToTopLine = QStringLiteral("<br><a href=\"#reportTop\">Go to top</a><br>");

// Builds one enabled primary option with one enabled detail option per name. An empty list gives
// an option with no details, as for Extensions. The caller owns the result; here it goes into
// optionList, which clearOptions frees.
TDBDiffPrimaryObjects* newOption(const QString& name, const QStringList& details) {
  auto* o = new TDBDiffPrimaryObjects;
  o->enabled = true;
  o->name = name;
  for (const QString& d : details) {
    auto* detail = new TDBDiffDetailOption;
    detail->enabled = true;
    detail->name = d;
    o->detailOptions.append(detail);
  }
  return o;
}

} // namespace

TDifferentiator::TDifferentiator() = default;

TDifferentiator::~TDifferentiator() {
  deleteConnections();
  clearOptions();
  // The collections free their tables, holders and procedures as members.
}

// ---- Options -----------------------------------------------------------------------------------

void TDifferentiator::clearOptions() {
  // qDeleteAll frees the options and their details. clear then drops the dangling pointers, so
  // that the next buildOptionList builds a fresh list.
  qDeleteAll(optionList);
  optionList.clear();
}

void TDifferentiator::buildOptionList() {
  using namespace DBDiffOption;
  // Builds the list only once, so the user's enabled flags survive later calls. The detail lists
  // follow pluginA as it is at the first build, so a list that must match another plugin needs
  // clearOptions first.
  if (!optionList.isEmpty())
    return;
  // Triggers, the view DDL details and the procedure script details are added only when plugin A
  // supports them. isOptionEnabled returns false for a detail that is not in the list, so an
  // unsupported detail is simply off.
  QStringList tableDetails = {FieldNames, FieldDataTypes, Nullability, DefaultValue, Indexes, ForeignKeys};
  if (pluginA && pluginA->triggersSupported())
    tableDetails << Triggers;
  QStringList viewDetails = {FieldNames};
  if (pluginA && pluginA->viewsSupported())
    viewDetails << CompareDDL << ShowDDL;
  QStringList procDetails = {Parameters, ParameterType};
  if (pluginA && pluginA->storedProcDDLSupported())
    procDetails << ProcedureScript << ShowDDL;
  optionList << newOption(Tables, tableDetails) << newOption(Views, viewDetails)
             << newOption(StoredProcedures, procDetails) << newOption(Extensions, {});
}

// Looks up a primary option by name, and optionally one of its details. Both a name that is not in
// the list and a detail that is not found give false.
bool TDifferentiator::isOptionEnabled(const QString& primary, const QString& detail) const {
  bool first = true;
  for (const TDBDiffPrimaryObjects* o : optionList) {
    if (o->name != primary)
      continue;
    // Only the first option of a name has its enabled flag checked. The details of every option
    // with that name are still searched, in list order.
    if (first) {
      // The first option of the name decides whether the option is on at all.
      if (!o->enabled)
        return false;
      // A blank or whitespace-only detail asks only whether the primary option is on.
      if (detail.trimmed().isEmpty())
        return true;
      first = false;
    }
    for (const TDBDiffDetailOption* d : o->detailOptions)
      if (d->name == detail)
        return d->enabled;
  }
  return false;
}

// Turns a comparison result into one of the prepared cell texts. Any value other than DiffMatch or
// DiffMismatch shows N/A; skippedCellText is never returned here.
QString TDifferentiator::resultCell(int result) const {
  switch (result) {
  case DiffMatch:
    return matchCellText;
  case DiffMismatch:
    return mismatchCellText;
  default:
    return naCellText;
  }
}

// Called at the start of each writeReport pass, so changed image names take effect on the next
// run. A blank or whitespace-only name falls back to text. Otherwise the untrimmed name is
// HTML-escaped into the img src.
void TDifferentiator::setCellTexts() {
  const QString match = matchImageFileName.trimmed();
  const QString unmatch = unmatchImageFileName.trimmed();
  matchCellText = match.isEmpty() ? QStringLiteral("<center>Matches</center>")
                                  : QStringLiteral("<center><img src=\"") + htmlEscape(matchImageFileName) +
                                        QStringLiteral("\"></center>");
  mismatchCellText = unmatch.isEmpty() ? QStringLiteral("<center>Does not match</center>")
                                       : QStringLiteral("<center><img src=\"") + htmlEscape(unmatchImageFileName) +
                                             QStringLiteral("\"></center>");
  naCellText = QStringLiteral("<center>N/A</center>");
  skippedCellText = QStringLiteral("<center>Skipped</center>");
}

// ---- Catalogs and pairing ----------------------------------------------------------------------

QString TDifferentiator::ownerFilter(const QString& schema) { return schema.trimmed().isEmpty() ? QString() : schema; }

// Before the collections are cleared, the holders of their current items are removed from
// columnsRead and foreignKeysRead. This keeps those sets free of holders that belong to cleared
// collections.
void TDifferentiator::fetchTableKind(int kind, TDBTableCollection& a, TDBTableCollection& b) {
  for (const TDBTableCollection* c : {&a, &b})
    for (int i = 0; i < c->getCount(); ++i) {
      columnsRead.remove(c->getItem(i)->getHolder());
      foreignKeysRead.remove(c->getItem(i)->getHolder());
    }
  a.clear();
  b.clear();
  if (connectionA)
    connectionA->FillTableCollection(kind, &a, ownerFilter(schemaA), QString());
  if (connectionB)
    connectionB->FillTableCollection(kind, &b, ownerFilter(schemaB), QString());
  // The clear above made B's look-up index for this kind stale. All three indexes are rebuilt, the
  // others from their current collections.
  indexCatalogsOfB();
  // With bulkCatalog set, columns are read for whole collections of both sides here. Keys and
  // indexes are read in bulk only for the table kind.
  if (bulkCatalog) {
    readColumnsInBulk(connectionA, a);
    readColumnsInBulk(connectionB, b);
    if (kind == KindTable) {
      // Only what the comparison of the pairs reads: the foreign keys when shown (and read for
      // that side), the indexes when compared.
      using namespace DBDiffOption;
      // Foreign keys are read only if the Tables option and its ForeignKeys detail are both on.
      // Each side also needs readsParents to be true for its own plugin.
      const bool keys = isOptionEnabled(Tables, QString()) && isOptionEnabled(Tables, ForeignKeys);
      const bool indexes = isOptionEnabled(Tables, Indexes);
      readKeysInBulk(connectionA, a, keys && readsParents(pluginA), indexes);
      readKeysInBulk(connectionB, b, keys && readsParents(pluginB), indexes);
    }
  }
}

void TDifferentiator::fetchTables() { fetchTableKind(KindTable, tableCollectionA, tableCollectionB); }

void TDifferentiator::fetchViews() { fetchTableKind(KindView, viewCollectionA, viewCollectionB); }

// Procedures are listed per side with the same owner filter as tables; nothing is read in bulk for
// them.
void TDifferentiator::fetchProcedures() {
  procCollectionA.clear();
  procCollectionB.clear();
  if (connectionA)
    connectionA->getListOfProcs(&procCollectionA, ownerFilter(schemaA));
  if (connectionB)
    connectionB->getListOfProcs(&procCollectionB, ownerFilter(schemaB));
  indexCatalogsOfB();
}

void TDifferentiator::indexCatalogsOfB() {
  buildPairingIndex(tableCollectionB, tableIndexB);
  buildPairingIndex(viewCollectionB, viewIndexB);
  // The first procedure of a comparison name in B's order is the one found.
  procIndexB.clear();
  procIndexB.reserve(procCollectionB.getCount());
  // Walks B backwards so that insert overwrites later positions with earlier ones. The first
  // procedure of a key in B's order is the one kept.
  for (int i = procCollectionB.getCount() - 1; i >= 0; --i)
    procIndexB.insert(pairingKey(comparisonName(procCollectionB.getItem(i))), i);
}

QString TDifferentiator::comparisonName(const TDBTable* table) const {
  return matchSchema ? table->getQualifiedName() : table->getName();
}

// With matchSchema set the name is Owner, a dot, then ProcName; otherwise it is the bare name.
QString TDifferentiator::comparisonName(const TDBProcs* proc) const {
  return matchSchema ? proc->Owner + u'.' + proc->ProcName : proc->ProcName;
}

// pairingKey and namesEqual follow the same caseSensitive rule. Look-ups must use pairingKey so
// that they agree with the keys built into the indexes.
QString TDifferentiator::pairingKey(const QString& name) const { return caseSensitive ? name : name.toLower(); }

bool TDifferentiator::namesEqual(const QString& a, const QString& b) const {
  return caseSensitive ? a == b : a.toLower() == b.toLower();
}

void TDifferentiator::buildPairingIndex(const TDBTableCollection& b, QHash<QString, int>& index) const {
  // One look-up per object of A instead of a walk through B: the first object of a comparison
  // name in B's collection order is the one found.
  index.clear();
  index.reserve(b.getCount());
  // Example of the backward walk: case-insensitive, with B holding "Orders" at 2 and "ORDERS" at
  // 5. Key "orders" is first set to 5, then overwritten by 2, so A's "orders" pairs with item 2.
  for (int i = b.getCount() - 1; i >= 0; --i)
    index.insert(pairingKey(comparisonName(b.getItem(i))), i);
}

TDBTable* TDifferentiator::findTableInB(TDBTable* tableA) {
  const auto it = tableIndexB.constFind(pairingKey(comparisonName(tableA)));
  // An index position at or beyond the collection's current count is treated as not found, so a
  // stale index never reads past the end.
  return it == tableIndexB.constEnd() || *it >= tableCollectionB.getCount() ? nullptr : tableCollectionB.getItem(*it);
}

TDBTable* TDifferentiator::findViewInB(TDBTable* viewA) {
  const auto it = viewIndexB.constFind(pairingKey(comparisonName(viewA)));
  return it == viewIndexB.constEnd() || *it >= viewCollectionB.getCount() ? nullptr : viewCollectionB.getItem(*it);
}

TDBProcs* TDifferentiator::findProcInB(TDBProcs* procA) {
  const auto it = procIndexB.constFind(pairingKey(comparisonName(procA)));
  return it == procIndexB.constEnd() || *it >= procCollectionB.getCount() ? nullptr : procCollectionB.getItem(*it);
}

// ---- Progress and stop ---------------------------------------------------------------------------

int TDifferentiator::progressPercent(int step, int percent) const {
  // The step is clamped to [0, StepCount-1]. The result is the sum of the weights of the earlier
  // steps plus the given percent of this step's weight.
  if (step < 0)
    step = 0;
  if (step >= StepCount)
    step = StepCount - 1;
  int p = 0;
  for (int s = 0; s < step; ++s)
    p += progressWeights[s];
  p += progressWeights[step] * percent / 100;
  // In a two-way run each pass gets half the bar. Example: earlier weights 30, this step's weight
  // 20 at 50 percent gives 40; in the second pass that becomes 40/2+50 = 70.
  if (bothDirections)
    p = p / 2 + (secondPass ? 50 : 0);
  return p;
}

void TDifferentiator::reportProgress(int step, int percent, const QString& text) {
  if (progressWindow)
    SendMessage(progressWindow, WM_PROGRESS_TEXT, 2, 0, QString::number(progressPercent(step, percent)) + u':' + text);
  ProcessMessages();
}

void TDifferentiator::reportHeadline(const QString& text) {
  if (progressWindow)
    SendMessage(progressWindow, WM_PROGRESS_TEXT, 1, 0, text);
  ProcessMessages();
}

// Returns stopRequested and logs StopText when it is set. Callers return at once when it reports
// true.
bool TDifferentiator::stopTest() {
  if (!stopRequested)
    return false;
  DebugLog(StopText);
  return true;
}

// ---- The run -------------------------------------------------------------------------------------

bool TDifferentiator::run(QObject* window) {
  progressWindow = window;
  lastErrorText.clear();
  stoppedRun = false;
  // Three checks come before anything is written: a report file name, both connections open, and a
  // report folder that can be prepared. Each failure returns false; the connection and folder
  // failures also fill lastErrorText.
  if (reportFileName.isEmpty()) {
    DebugLog(QStringLiteral("ERROR: The output file name for DBDiff Report is NULL. Cannot continue"));
    return false;
  }
  // A side whose connection is not open is not compared.
  for (const auto& [db, label] : {std::pair{connectionA, nickNameA}, std::pair{connectionB, nickNameB}}) {
    if (!db || !db->IsConnected()) {
      lastErrorText = QStringLiteral("The database \"") + label + QStringLiteral("\" is not connected.");
      DebugLog(QStringLiteral("ERROR: ") + lastErrorText + QStringLiteral(" Cannot continue"));
      return false;
    }
  }
  if (!prepareReportFolder(&lastErrorText))
    return false;
  QStringList lines;
  // Cleared here, so that a stop request from an earlier run does not end this one.
  stopRequested = false;
  secondPass = false;
  // Files are only staged through add. commit writes them all at the end, and cancel discards them
  // on a stop or a failure.
  TReportFiles files;
  bool result = true;
  if (bothDirections) {
    // Two-way run: pivot files 2 and 3 hold the two passes, and reportFileName gets a frameset
    // that shows both.
    const QString fileA = getPivotFileName(reportFileName, 2);
    const QString fileB = getPivotFileName(reportFileName, 3);
    DebugLog(QStringLiteral("Starting DBDiff report for first pivot"));
    // The first pass's return value is not kept. writeReport returns true on every path anyway,
    // including a stop, so result comes from the second pass.
    writeReport(lines);
    bool written = files.add(fileA, lines);
    lines.clear();
    swapPivot();
    // Set after swapPivot, so the second pass reports progress in the upper half of the bar.
    secondPass = true;
    DebugLog(QStringLiteral("Starting DBDiff report for second pivot"));
    result = writeReport(lines);
    // The sides go back as the user set them, so that a later save or run sees them unchanged.
    swapPivot();
    secondPass = false;
    written = written && files.add(fileB, lines);
    lines.clear();
    writeFrameset(lines, fileA, fileB);
    written = written && files.add(reportFileName, lines);
    if (!written)
      return failedWrite(files);
  } else {
    DebugLog(QStringLiteral("Starting one-way DBDiff report"));
    result = writeReport(lines);
    if (!files.add(reportFileName, lines))
      return failedWrite(files);
  }
  // Checked only after both passes. A stop in the first pass still makes the second pass return at
  // its first stopTest.
  if (stopRequested) {
    // A stopped run leaves the previous report in place.
    stoppedRun = true;
    files.cancel();
    DebugLog(QStringLiteral("The DBDiff report was stopped; the earlier report file is left unchanged"));
    return result;
  }
  if (!files.commit())
    return failedWrite(files);
  return result;
}

bool TDifferentiator::failedWrite(TReportFiles& files) {
  // The error text is read before cancel discards the staged files.
  lastErrorText = files.errorString();
  files.cancel();
  DebugLog(QStringLiteral("ERROR: The DBDiff report could not be written: ") + lastErrorText);
  return false;
}

bool TDifferentiator::writeReport(QStringList& lines) {
  using namespace DBDiffOption;
  // Cell texts must exist before any grid cell is set in this pass.
  setCellTexts();
  if (stopTest())
    return true;
  // Each pass starts from empty catalogs: a kind that is not fetched counts nothing.
  columnsRead.clear();
  foreignKeysRead.clear();
  tableCollectionA.clear();
  tableCollectionB.clear();
  viewCollectionA.clear();
  viewCollectionB.clear();
  procCollectionA.clear();
  procCollectionB.clear();
  tableIndexB.clear();
  viewIndexB.clear();
  procIndexB.clear();

  writeHTMLHeader(lines);
  lines << QStringLiteral("<img src=\"DBDiffReport.gif\"><br>");
  lines << QStringLiteral("<h1>Comparing ") + htmlEscape(nickNameA) + QStringLiteral(" with ") +
               htmlEscape(nickNameB) + QStringLiteral("</h1>");
  writeSourcesLine(lines);
  lines << QStringLiteral("<p><b>Report generated on:</b> ") + DateTimeToStr(QDateTime::currentDateTime()) +
               QStringLiteral("</p>");

  // The catalogs, kind by kind, as the options ask.
  const struct {
    const QString& option;
    void (TDifferentiator::*fetch)();
    const char* what;
    int step;
  } kinds[] = {{Tables, &TDifferentiator::fetchTables, "tables", StepFetchTables},
               {Views, &TDifferentiator::fetchViews, "views", StepFetchViews},
               {StoredProcedures, &TDifferentiator::fetchProcedures, "stored procedures", StepFetchProcs}};
  for (const auto& k : kinds) {
    const QString what = QString::fromLatin1(k.what);
    if (isOptionEnabled(k.option, QString())) {
      DebugLog(QStringLiteral("Fetching ") + what + QStringLiteral(" from the database"));
      (this->*k.fetch)();
      DebugLog(QStringLiteral("Done retrieving ") + what + QStringLiteral(" from the database"));
    } else {
      DebugLog(QStringLiteral("Will skip retrieving ") + what + QStringLiteral(" as per user's request"));
    }
    if (stopTest())
      return true;
    reportProgress(k.step, 100, QStringLiteral("Finished fetching ") + what);
  }

  // The summaries; a stop inside one drops its grid and skips everything after it.
  writeObjectSummary(lines);
  // compareExtensions runs as one more section in the same loop. A stop is checked before each
  // section and again after the last one.
  for (void (TDifferentiator::*section)(QStringList&) :
       {&TDifferentiator::writeTableSummary, &TDifferentiator::writeViewSummary, &TDifferentiator::writeProcSummary,
        &TDifferentiator::compareExtensions}) {
    if (stopTest())
      return true;
    (this->*section)(lines);
  }
  if (stopTest())
    return true;

  // The detail blocks come after all the summaries, because the summary sections are what fill
  // each object's report text.
  lines << QStringLiteral("<br><p>Details of each individual object is given below.</p>");
  writeTableDetails(lines);
  writeViewDetails(lines);
  writeProcDetails(lines);
  if (stopTest())
    return true;
  lines << QStringLiteral("\t</body>") << QStringLiteral("</html>");
  reportProgress(StepProcs, 100, QStringLiteral("Finished comparing ") + nickNameA + QStringLiteral(" with ") + nickNameB);
  return true;
}

void TDifferentiator::writeGoToTop(QStringList& lines) { lines << GoToTopLine; }

// Builds the anchor for a table or view: "ln_", then the owner and an underscore if the owner is
// not blank, then the table name. Example: owner "dbo", table "Orders" gives "ln_dbo_Orders". The
// same call makes the link and the heading, so they always match.
QString TDifferentiator::getTableAnchor(const TDBTable* table) {
  const TDBTableHolder* h = table->getHolder();
  return h->Owner.trimmed().isEmpty() ? QStringLiteral("ln_") + h->TableName
                                      : QStringLiteral("ln_") + h->Owner + u'_' + h->TableName;
}

// Procedures use the prefix "lnp_", so a procedure and a table with the same name get different
// anchors.
QString TDifferentiator::getProcAnchor(const TDBProcs* proc) {
  return proc->Owner.trimmed().isEmpty() ? QStringLiteral("lnp_") + proc->ProcName
                                         : QStringLiteral("lnp_") + proc->Owner + u'_' + proc->ProcName;
}

// The anchor and the name are HTML-escaped; the label is inserted as it is.
QString TDifferentiator::detailHeading(const QString& anchor, const QString& label, const QString& name) const {
  return QStringLiteral("<hr width=\"80%\" size=\"1\" noshade align=\"left\"><h3><a name=\"") + htmlEscape(anchor) +
         QStringLiteral("\"> ") + label + htmlEscape(name) + QStringLiteral("</h3>");
}

QString TDifferentiator::linkCell(const QString& anchor, const QString& name) {
  return QStringLiteral("<a href=\"#") + htmlEscape(anchor) + QStringLiteral("\">") + htmlEscape(name) +
         QStringLiteral("</a>");
}

// Marks a row whose object is missing in B: column 1 does not match and every later column is N/A.
// Column 0 is left for the caller.
void TDifferentiator::setMissingRow(TGridModel& grid, int row) const {
  grid.SetCell(1, row, mismatchCellText);
  for (int c = 2; c < grid.ColCount(); ++c)
    grid.SetCell(c, row, naCellText);
}

QString TDifferentiator::notInB(const QString& what) const {
  return QStringLiteral("<p>This ") + what + QStringLiteral(" does not exist in ") + htmlEscape(nickNameB) +
         QStringLiteral(".</p>");
}

void TDifferentiator::addSummaryGrid(QStringList& lines, const TGridModel& grid, const QString& caption) {
  lines << QStringLiteral("<p>");
  gridToHTML(lines, grid, QStringLiteral("summary"), QStringLiteral("width=\"95%\""), caption);
  lines << QStringLiteral("</p>");
  writeGoToTop(lines);
}

void TDifferentiator::writeObjectSummary(QStringList& lines) {
  DebugLog(QStringLiteral("Writing object summary"));
  lines << QStringLiteral("<br><a name=\"reportTop\"></a>")
        << QStringLiteral("<table class=\"fadingBar\" width=\"95%\" ><tr><td class=\"fadingBar\">Object "
                          "summary</td></tr></table>")
        << QStringLiteral("<table class=\"summaryMain\" width=\"95%\" cellspacing=\"0\">");
  // The label is written raw, while the nickname is escaped and the count goes in bold.
  auto row = [&lines](const QString& label, const QString& nick, int count) {
    lines << QStringLiteral("\t<tr><td class=\"underline\">") + label + htmlEscape(nick) +
                 QStringLiteral("</td><td class=\"underline\"> <b>") + QString::number(count) +
                 QStringLiteral("</b></td></tr>");
  };
  row(QStringLiteral("Number of tables in "), nickNameA, tableCollectionA.getCount());
  row(QStringLiteral("Number of tables in "), nickNameB, tableCollectionB.getCount());
  row(QStringLiteral("Number of views in "), nickNameA, viewCollectionA.getCount());
  row(QStringLiteral("Number of views in "), nickNameB, viewCollectionB.getCount());
  row(QStringLiteral("Number of stored procedures in "), nickNameA, procCollectionA.getCount());
  row(QStringLiteral("Number of stored procedures in "), nickNameB, procCollectionB.getCount());
  lines << QStringLiteral("</table>");
}

void TDifferentiator::writeTableSummary(QStringList& lines) {
  TGridModel grid;
  const int n = tableCollectionA.getCount();
  // Row 0 holds the headers, so object i goes in row i+1. n is at least 1 inside the loop, so the
  // percent never divides by zero; with n=4, i=0 gives 25.
  setGridHeader(grid, {"Table Name", "Exists", "Schema", "Indexes", "Triggers"}, n);
  for (int i = 0; i < n; ++i) {
    if (stopTest())
      return;
    ProcessMessages();
    TDBTable* table = tableCollectionA.getItem(i);
    // Objects of any other kind are skipped. Their row keeps no cells, and their report text is
    // not set here.
    if (table->getHolder()->Kind != KindTable)
      continue;
    const QString name = table->getQualifiedName();
    const int row = i + 1;
    reportProgress(StepTables, (i + 1) * 100 / n, QStringLiteral("Fetching info for ") + name);
    grid.SetCell(0, row, linkCell(getTableAnchor(table), name));
    DebugLog(QStringLiteral("--------------------------------------------------------"));
    DebugLog(QStringLiteral("Creating table summary for ") + name);
    if (stopTest())
      return;
    TDBTable* other = findTableInB(table);
    const QString heading = detailHeading(getTableAnchor(table), QStringLiteral("Table Name: "), name);
    if (other) {
      grid.SetCell(1, row, matchCellText);
      // The report text is set to the heading before the comparisons run, so the detail block
      // starts with it.
      table->reportText = heading;
      grid.SetCell(2, row, resultCell(compareColumns(table, other)));
      grid.SetCell(3, row, resultCell(compareIndexes(table, other)));
      grid.SetCell(4, row, resultCell(compareTriggers(table, other)));
      // A stop inside a comparison ends the summary without its grid.
      if (stopRequested)
        return;
    } else {
      setMissingRow(grid, row);
      QString text = heading + notInB(QStringLiteral("table"));
      // Without pluginA, a missing table's block is just the heading and the "does not exist"
      // notice.
      if (pluginA) {
        // The script is written from the table's columns and keys, read here: the table was never
        // compared, so nothing has read them yet.
        table->fetchDetails(pluginA, false);
        QString script = table->getCreateTableScript(connectionA, pluginA, false);
        text += QStringLiteral("<p>Suggested CREATE TABLE statement\n<pre>") + htmlEscape(script) +
                QStringLiteral("\n</pre></p>");
      }
      table->reportText = text;
    }
  }
  addSummaryGrid(lines, grid, QStringLiteral("Tables summary"));
}

void TDifferentiator::writeViewSummary(QStringList& lines) {
  TGridModel grid;
  const int n = viewCollectionA.getCount();
  // Unlike tables, views are not filtered by kind. The DDL cell takes the text returned by
  // compareViewDDL directly, not through resultCell.
  setGridHeader(grid, {"View Name", "Exists", "Schema", "DDL"}, n);
  for (int i = 0; i < n; ++i) {
    if (stopTest())
      return;
    ProcessMessages();
    TDBTable* view = viewCollectionA.getItem(i);
    const QString name = view->getQualifiedName();
    const int row = i + 1;
    reportProgress(StepViews, (i + 1) * 100 / n, QStringLiteral("Fetching info for ") + name);
    grid.SetCell(0, row, linkCell(getTableAnchor(view), name));
    if (stopTest())
      return;
    TDBTable* other = findViewInB(view);
    const QString heading = detailHeading(getTableAnchor(view), QStringLiteral("Table Name: "), name);
    if (other) {
      grid.SetCell(1, row, matchCellText);
      view->reportText = heading;
      grid.SetCell(2, row, resultCell(compareViewColumns(view, other)));
      grid.SetCell(3, row, compareViewDDL(view, other));
      if (stopRequested)
        return;
    } else {
      setMissingRow(grid, row);
      view->reportText = heading + notInB(QStringLiteral("table"));
    }
  }
  addSummaryGrid(lines, grid, QStringLiteral("View Summary"));
}

void TDifferentiator::writeProcSummary(QStringList& lines) {
  // When procedures are off, a plain line replaces the grid. The table and view summaries instead
  // write a grid with no rows when their kind was not fetched.
  if (!isOptionEnabled(DBDiffOption::StoredProcedures, QString())) {
    lines << QStringLiteral("Comparision skipped on user request");
    return;
  }
  TGridModel grid;
  const int n = procCollectionA.getCount();
  setGridHeader(grid, {"Procedure Name", "Exists", "Parameters", "DDL"}, n);
  for (int i = 0; i < n; ++i) {
    if (stopTest())
      return;
    TDBProcs* proc = procCollectionA.getItem(i);
    const int row = i + 1;
    // Progress, links and headings use only ProcName, while the anchor also includes the owner
    // when there is one.
    reportProgress(StepProcs, (i + 1) * 100 / n, QStringLiteral("Fetching info for ") + proc->ProcName);
    grid.SetCell(0, row, linkCell(getProcAnchor(proc), proc->ProcName));
    if (stopTest())
      return;
    TDBProcs* other = findProcInB(proc);
    const QString heading = detailHeading(getProcAnchor(proc), QStringLiteral("Procedure Name: "), proc->ProcName);
    if (other) {
      grid.SetCell(1, row, matchCellText);
      proc->ReportText = heading;
      grid.SetCell(2, row, resultCell(compareProcParameters(proc, other)));
      grid.SetCell(3, row, compareProcDDL(proc, other));
      if (stopRequested)
        return;
    } else {
      setMissingRow(grid, row);
      proc->ReportText = heading + notInB(QStringLiteral("procedure"));
    }
  }
  addSummaryGrid(lines, grid, QStringLiteral("Procedure summary"));
}

// Writes each object's block in collection order, each followed by a link to the top.
void TDifferentiator::writeTableDetails(QStringList& lines) {
  for (int i = 0; i < tableCollectionA.getCount(); ++i) {
    lines << tableCollectionA.getItem(i)->reportText;
    writeGoToTop(lines);
  }
}

void TDifferentiator::writeViewDetails(QStringList& lines) {
  for (int i = 0; i < viewCollectionA.getCount(); ++i) {
    lines << viewCollectionA.getItem(i)->reportText;
    writeGoToTop(lines);
  }
}

void TDifferentiator::writeProcDetails(QStringList& lines) {
  for (int i = 0; i < procCollectionA.getCount(); ++i) {
    lines << procCollectionA.getItem(i)->ReportText;
    writeGoToTop(lines);
  }
}
