// TDataDifferentiator: the report of one pass. The page is the main list (head, then one summary
// block per table) followed by the details list (one section per record that did not match),
// closed by "</body></html>". Names, values and key clauses are HTML-escaped; the markup around
// them is the report's own.
#include "compare/DataDiffEngine.h"

#include "core/Glob.h"
#include "core/GridModel.h"

#include <QDateTime>

namespace {

// An anchor's name as an attribute value.
QString Anchor(const QString& name) { return u'"' + TGenericDifferentiator::htmlEscape(name) + u'"'; }

// Href gives the same escaped name as Anchor with a leading "#", so it links to that anchor in the
// same page. The report pairs the two on the table name, and on the table name followed by a
// record's sequence number.
QString Href(const QString& name) { return QStringLiteral("\"#") + TGenericDifferentiator::htmlEscape(name) + u'"'; }

} // namespace

// Writes the page head: the header and style, the title with both nicknames, and the sources line,
// which carries no passwords. Then it adds the generation time and a list that links to the
// summary anchor of each selected table. Tables that are not selected get no list entry.
// writeStoppedPage uses this too, so a stopped run still shows what was to be compared.
void TDataDifferentiator::writeReportHead(QStringList& main) {
  writeHTMLHeader(main);
  main << QStringLiteral("<p><img src=\"DataDiffReport.gif\"></p><p>");
  main << QStringLiteral("<h1>Comparing data in ") + htmlEscape(nickNameA) + QStringLiteral(" with ") +
              htmlEscape(nickNameB) + QStringLiteral("</h1>");
  writeSourcesLine(main);
  main << QStringLiteral("<p><b>Report generated on:</b> ") + DateTimeToStr(QDateTime::currentDateTime()) +
              QStringLiteral("</p>");
  main << QStringLiteral("<p>Tables analysed in this report:") << QStringLiteral("<ul>");
  for (const TDFTableHolder* t : tables)
    if (t->selected)
      main << QStringLiteral("<li><a href=") + Href(t->tableName) + u'>' + htmlEscape(t->tableName) +
                  QStringLiteral("</a>");
  main << QStringLiteral("</ul></p>");
}

// Gives the text of the Result column. Any status not listed, DFLookupError included, shows as
// "Error".
QString TDataDifferentiator::statusText(const TDFResultRecord* record) {
  switch (record->status) {
  case DFMatch:
    return QStringLiteral("Match");
  case DFPartialMatch:
    return QStringLiteral("Partial Match");
  case DFNotFound:
    return QStringLiteral("No found");
  case DFPartlyCompared:
    return QStringLiteral("Compared in part");
  default:
    return QStringLiteral("Error");
  }
}

// A single pass over results fills the summary grid, counts the statuses and appends each record's
// details section. Row i+1, sequence number i+1 and the anchor tableName+(i+1) therefore all name
// the same record. The summary block goes to main only after the loop, because its counts come
// from the loop. rowCount is printed as given.
void TDataDifferentiator::writeTableSummary(const QString& tableName, qint32 rowCount, QStringList& main,
                                            QStringList& details, const QString& incomplete) {
  TGridModel grid;
  setGridHeader(grid, {QStringLiteral("Seq. #"), QStringLiteral("Result"), QStringLiteral("Mismatch field count"),
                       QStringLiteral("Key Value")},
                int(results.size()));
  // partly is counted apart from the status, so one record can count both as a partial match and
  // as partly compared.
  int partial = 0, notFound = 0, failed = 0, partly = 0;
  for (qsizetype i = 0; i < results.size(); ++i) {
    const TDFResultRecord* r = results.at(i);
    const QString n = QString::number(i + 1);
    const int row = int(i + 1);
    // For example, the third record of ORDERS gets the anchor "ORDERS3", and its details section
    // carries that name.
    const QString anchor = tableName + n;
    // The [details] link appears only when there is something to read. A details section is still
    // written for every record, so each row's anchor exists even when no link points to it.
    const bool linked = !r->details.isEmpty() || r->status == DFLookupError || !r->partlyCompared.isEmpty();
    grid.SetCell(0, row, linked ? n + QStringLiteral(" <a href=") + Href(anchor) + QStringLiteral(">[details]</a>") : n);
    grid.SetCell(1, row, statusText(r));
    // A matched or not-found record has no field details, so it shows "N/A" and not "0".
    grid.SetCell(2, row, r->details.isEmpty() ? QStringLiteral("N/A") : QString::number(r->details.size()));
    grid.SetCell(3, row, htmlEscape(r->keyClause));
    if (r->status == DFPartialMatch)
      ++partial;
    else if (r->status == DFNotFound)
      ++notFound;
    else if (r->status == DFLookupError)
      ++failed;
    if (!r->partlyCompared.isEmpty())
      ++partly;
    writeRecordDetails(tableName, details, r, anchor);
  }
  ProcessMessages();
  const QString name = htmlEscape(tableName);
  main << QStringLiteral("<table class=\"summaryMain\">") << QStringLiteral("<tr><td colspan=\"2\">")
       << QStringLiteral("<table class=\"fadingBar\" width=\"100%\"><tr><td class=\"fadingBar\">")
       << QStringLiteral("<a name=") + Anchor(tableName) + QStringLiteral(">Table name</a>: ") + name +
              QStringLiteral("</td></tr></table></td></tr>")
       << QStringLiteral("<tr><td>Total records: </td><td>") + QString::number(rowCount) + QStringLiteral("</td></tr>")
       << QStringLiteral("<tr><td>Number of records that partially matched: </td><td>") + QString::number(partial) +
              QStringLiteral("</td></tr>")
       << QStringLiteral("<tr><td>Number of records not found at all: </td><td>") + QString::number(notFound) +
              QStringLiteral("</td></tr>");
  // Rows that could not be compared, and a table not compared to its end, are never passed over.
  if (failed > 0)
    main << QStringLiteral("<tr><td>Number of records that could not be compared: </td><td>") +
                QString::number(failed) + QStringLiteral("</td></tr>");
  if (partly > 0)
    main << QStringLiteral("<tr><td>Number of records with values compared only in their first 32000 bytes: </td><td>") +
                QString::number(partly) + QStringLiteral("</td></tr>");
  // incomplete, when given, says why the table was not compared to its end. It fills both columns
  // in bold.
  if (!incomplete.isEmpty())
    main << QStringLiteral("<tr><td colspan=\"2\"><b>") + htmlEscape(incomplete) + QStringLiteral("</b></td></tr>");
  // This closing markup is added to the last line written, not as a new line. It ends the summary
  // table and opens the paragraph that holds the grid.
  main.last() += QStringLiteral("</table></p><p>");
  gridToHTML(main, grid, QStringLiteral("summary"), QStringLiteral("width=\"100%\""), QString());
  main << QStringLiteral("</p>");
}

// Builds the query shown to the reader. For example, otherName "B.ORDERS" and the key clause "ID =
// 5" give "select * \r\nfrom B.ORDERS\r\nwhere ID = 5". Nothing is escaped here;
// writeRecordDetails escapes the whole text.
QString TDataDifferentiator::lookupText(const QString& keyClause) const {
  return QStringLiteral("select * \r\nfrom ") + otherName + QStringLiteral("\r\nwhere ") + keyClause;
}

// Writes two tables. The first is a one-cell table with the lookup query and any error or
// partial-compare note, titled with the record's anchor. The second is the grid of mismatched
// fields. A link back to the table's summary anchor follows them.
void TDataDifferentiator::writeRecordDetails(const QString& tableName, QStringList& details,
                                             const TDFResultRecord* record, const QString& recordAnchor) {
  TGridModel grid;
  setGridHeader(grid, {QStringLiteral("Field #"), QStringLiteral("Field Name"),
                       QStringLiteral("Value in ") + htmlEscape(nickNameA), QStringLiteral("Value in ") + htmlEscape(nickNameB)},
                int(record->details.size()));
  // The mark is added after escaping and for each side on its own, so A, B or both can be marked.
  const QString truncatedMark = QStringLiteral(" (Truncated)");
  for (qsizetype i = 0; i < record->details.size(); ++i) {
    const TDFDetailResultRecord* d = record->details.at(i);
    const int row = int(i + 1);
    grid.SetCell(0, row, QString::number(d->fieldNumber));
    grid.SetCell(1, row, htmlEscape(d->fieldName));
    grid.SetCell(2, row, htmlEscape(d->valueA) + (d->truncatedA ? truncatedMark : QString()));
    grid.SetCell(3, row, htmlEscape(d->valueB) + (d->truncatedB ? truncatedMark : QString()));
  }
  TGridModel query;
  // The one head is empty, and gridToHTML skips empty heads, so this table shows no header cell.
  setGridHeader(query, {QString()}, 1);
  QString cell = QStringLiteral("Query required to lookup this record:<br><pre>") + htmlEscape(lookupText(record->keyClause)) +
                 QStringLiteral("</pre>");
  if (record->status == DFLookupError)
    cell += QStringLiteral("<b>This record could not be compared:</b> ") + htmlEscape(record->errorText);
  if (!record->partlyCompared.isEmpty())
    cell += QStringLiteral("<b>Values longer than 32000 bytes were compared only in their first 32000 bytes:</b> ") +
            htmlEscape(record->partlyCompared.join(QStringLiteral(", ")));
  query.SetCell(0, 1, cell);
  details << QStringLiteral("<p>");
  gridToHTML(details, query, QStringLiteral("summaryMain"), QStringLiteral("width=\"100%\""),
             QStringLiteral("<a name=") + Anchor(recordAnchor) + QStringLiteral(">Details for</a>: ") + htmlEscape(tableName));
  gridToHTML(details, grid, QStringLiteral("summary"), QStringLiteral("width=\"100%\""), QString());
  details << QStringLiteral("<br><a href=") + Href(tableName) + QStringLiteral(">Table summary</a></p><hr width=95% size=1");
}

void TDataDifferentiator::closeReport(QStringList& lines) { lines << QStringLiteral("</body></html>"); }

// Writes a whole page for a run stopped before any table was compared. It has the head and a note,
// and no table summaries or details.
void TDataDifferentiator::writeStoppedPage(QStringList& lines) {
  writeReportHead(lines);
  lines << QStringLiteral("<p><b>The run was stopped before this comparison began.</b></p>");
  closeReport(lines);
}
