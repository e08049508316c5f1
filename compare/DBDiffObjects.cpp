// TDifferentiator: the comparisons of one pair of objects (A's object, its counterpart in B) and of
// the plug-ins' extension rows. Each fills a result grid, appends it to A's report text and returns
// 1 match, 0 mismatch or 2 not compared.
#include "compare/DBDiffEngine.h"

#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/GridModel.h"
#include "core/Todbc.h"

#include <QHash>
#include <QSet>

namespace {

// Leading and trailing characters with codes up to 32 removed.
QString trimControls(const QString& text) {
  // Narrows two indices inward from both ends past every character with a code of 32 or less,
  // which covers spaces, tabs, CR, LF and the other control characters. For example, "\r\n  BEGIN
  // x;  \n" gives "BEGIN x;". Input made only of such characters gives an empty string.
  qsizetype from = 0;
  qsizetype to = text.size();
  while (from < to && text.at(from).unicode() <= 32)
    ++from;
  while (to > from && text.at(to - 1).unicode() <= 32)
    --to;
  return text.mid(from, to - from);
}

// The relationship flags of a side: with a plug-in its parameters decide, without one both are on.
void relationshipFlags(TDBPlugin* plugin, bool& parents, bool& dependents) {
  // Without a plug-in, both relationships are read. With one, each parameter is lower-cased before
  // it is compared, so "Yes" or "YES" turns the flag on. Any other value, including an empty one,
  // turns it off.
  parents = dependents = true;
  if (plugin) {
    parents = plugin->getParameter(QStringLiteral("FetchParentRelationship")).toLower() == QStringLiteral("yes");
    dependents = plugin->getParameter(QStringLiteral("FetchDependentRelationship")).toLower() == QStringLiteral("yes");
  }
}

} // namespace

// Only the parents flag is used; the dependents flag is computed and dropped.
bool TDifferentiator::readsParents(TDBPlugin* plugin) {
  bool parents, dependents;
  relationshipFlags(plugin, parents, dependents);
  return parents;
}

void TDifferentiator::readColumns(TDirectDB* db, TDBTableHolder* holder) {
  // columnsRead holds the holders whose columns the bulk read of this pass already filled. Any
  // other holder is read now, so db must be the connection of the holder's side.
  if (!columnsRead.contains(holder))
    db->FillColumnInformation(holder);
}

// Joins the lines with CRLF and adds a final CRLF, so the next text appended to the report starts
// on its own line.
void TDifferentiator::appendGrid(QString& reportText, const TGridModel& grid, const QString& caption) {
  QStringList lines;
  lines << QStringLiteral("<p>");
  gridToHTML(lines, grid, QStringLiteral("summary"), QStringLiteral("width=\"95%\""), caption);
  lines << QStringLiteral("</p>");
  reportText += lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// ---- Tables ---------------------------------------------------------------------------------------

int TDifferentiator::compareColumns(TDBTable* tableA, TDBTable* tableB) {
  using namespace DBDiffOption;
  // With Tables off, nothing is read and no grid is appended.
  if (!isOptionEnabled(Tables, QString()))
    return DiffNotCompared;
  TDBTableHolder* a = tableA->getHolder();
  TDBTableHolder* b = tableB->getHolder();
  bool parentsA, dependentsA, parentsB, dependentsB;
  relationshipFlags(pluginA, parentsA, dependentsA);
  relationshipFlags(pluginB, parentsB, dependentsB);
  readColumns(connectionA, a);
  readColumns(connectionB, b);
  // With bulk reading off, each side gets the full key read with its own parent and dependent
  // flags. With it on, only the foreign keys are read, and only when that detail is on and the
  // side reads parents. readForeignKeys skips the holders the bulk key read already filled.
  if (!bulkCatalog) {
    connectionA->FillKeyInformation(a, parentsA, dependentsA);
    connectionB->FillKeyInformation(b, parentsB, dependentsB);
  } else if (isOptionEnabled(Tables, ForeignKeys)) {
    // Only the foreign keys are shown: the primary key and the tables that refer to this one
    // are not read.
    if (parentsA)
      readForeignKeys(connectionA, a);
    if (parentsB)
      readForeignKeys(connectionB, b);
  }

  // A missing column list counts as empty. A table of A with no columns gives a header-only grid
  // and result 1.
  const QList<TDBFields*> empty;
  const QList<TDBFields*>& colsA = a->FieldList ? *a->FieldList : empty;
  const QList<TDBFields*>& colsB = b->FieldList ? *b->FieldList : empty;
  TGridModel grid;
  // The grid has one row per column of A: row 0 is the header and column i of A sits on row i + 1.
  setGridHeader(grid, {"Field Name", "Exists", "Data type", "Length", "Nullability", "Default", "Foreign key"},
            int(colsA.size()));
  const QString name = tableA->getQualifiedName();
  reportHeadline(QStringLiteral("Comparing schema for ") + name);
  DebugLog(QStringLiteral("Comparing table schema for ") + name);

  const bool names = isOptionEnabled(Tables, FieldNames);
  const bool types = isOptionEnabled(Tables, FieldDataTypes);
  const bool nulls = isOptionEnabled(Tables, Nullability);
  const bool defaults = isOptionEnabled(Tables, DefaultValue);
  const bool keys = isOptionEnabled(Tables, ForeignKeys);

  // B's columns by name, in B's order.
  QHash<QString, QList<int>> byName;
  // Under case-insensitive pairing, names such as "Id" and "ID" in B share one key, so their
  // positions land in one list.
  for (int j = 0; j < colsB.size(); ++j)
    byName[pairingKey(colsB.at(j)->FieldName)].append(j);
  const QList<TFKField*> noKeys;
  const QList<TFKField*>& keysA = a->FKFieldList ? *a->FKFieldList : noKeys;
  const QList<TFKField*>& keysB = b->FKFieldList ? *b->FKFieldList : noKeys;
  // Two keys match when they refer to the same primary-key table and column. The owner counts only
  // with matchSchema, and names are lower-cased unless caseSensitive is set. For example,
  // dbo.Orders.Id and sales.orders.id match when both flags are off.
  auto refersTo = [this](const TFKField* x, const TFKField* y) {
    auto norm = [this](const QString& s) { return caseSensitive ? s : s.toLower(); };
    const QString ownerX = matchSchema ? norm(x->PKTableOwner) : QString();
    const QString ownerY = matchSchema ? norm(y->PKTableOwner) : QString();
    return ownerX == ownerY && norm(x->PKTableName) == norm(y->PKTableName) &&
           norm(x->PKColumnName) == norm(y->PKColumnName);
  };

  int result = DiffMatch;
  for (int i = 0; i < colsA.size(); ++i) {
    // A stop returns 2 before the grid is appended, so A's report text gets no partial field grid.
    if (stopTest())
      return DiffNotCompared;
    ProcessMessages();
    const TDBFields* fa = colsA.at(i);
    const int row = i + 1;
    grid.SetCell(0, row, QStringLiteral("<strong>") + htmlEscape(fa->FieldName) + QStringLiteral("</strong>"));
    const QList<int> matches = byName.value(pairingKey(fa->FieldName));
    // A column missing from B counts against the table even when the Field names detail is off.
    if (matches.isEmpty()) {
      grid.SetCell(1, row, mismatchCellText);
      for (int c = 2; c < 7; ++c)
        grid.SetCell(c, row, naCellText);
      result = DiffMismatch;
      continue;
    }
    // Every B column paired with this name writes the same row, so the row shows the last one. A
    // mismatch found against any of them still sets the result to 0.
    for (int j : matches) {
      const TDBFields* fb = colsB.at(j);
      // With Field names off, Exists shows skipped, yet the column is still paired and its other
      // properties are compared.
      grid.SetCell(1, row, names ? matchCellText : skippedCellText);
      // A cell whose option is off shows skipped and leaves the result alone. For example, with
      // data types on, VARCHAR(50) against VARCHAR(100) gives a match under Data type but a
      // mismatch under Length, so the table's result becomes 0.
      auto cell = [&](int col, bool on, bool equal) {
        if (!on) {
          grid.SetCell(col, row, skippedCellText);
          return;
        }
        grid.SetCell(col, row, equal ? matchCellText : mismatchCellText);
        if (!equal)
          result = DiffMismatch;
      };
      cell(2, types, fa->SQLType == fb->SQLType);
      cell(3, types, fa->Size == fb->Size);
      cell(4, nulls, fa->Nullable == fb->Nullable);
      cell(5, defaults, fa->DefaultValue == fb->DefaultValue);
      // This continue moves on to the next B column paired with this name, not to the next column
      // of A.
      if (!keys) {
        grid.SetCell(6, row, skippedCellText);
        continue;
      }
      // A's keys of this column must each have an equal key on B's column.
      QList<const TFKField*> ofA, ofB;
      // Keys are tied to their column by an exact, case-sensitive comparison of FKColumnName,
      // whatever the case-sensitive flag says.
      for (const TFKField* k : keysA)
        if (k->FKColumnName == fa->FieldName)
          ofA << k;
      for (const TFKField* k : keysB)
        if (k->FKColumnName == fb->FieldName)
          ofB << k;
      // A column of A without a foreign key shows N/A, and any keys on B's column are not looked
      // at.
      if (ofA.isEmpty()) {
        grid.SetCell(6, row, naCellText);
        continue;
      }
      // The result stays true only when every key of A has a counterpart on B's column; extra keys
      // in B do not matter. For example, if A refers to Customers.Id and B refers to Customers.Id
      // and Regions.Id, the cell shows a match.
      bool all = true;
      for (const TFKField* ka : ofA) {
        bool found = false;
        for (const TFKField* kb : ofB)
          if (refersTo(ka, kb)) {
            found = true;
            break;
          }
        all = all && found;
      }
      grid.SetCell(6, row, all ? matchCellText : mismatchCellText);
      if (!all)
        result = DiffMismatch;
    }
  }
  // The grid is appended whatever the result; only a stop leaves it out.
  appendGrid(tableA->reportText, grid, QStringLiteral("Field comparison"));
  return result;
}

int TDifferentiator::compareIndexes(TDBTable* tableA, TDBTable* tableB) {
  using namespace DBDiffOption;
  if (!isOptionEnabled(Tables, Indexes))
    return DiffNotCompared;
  TDBTableHolder* a = tableA->getHolder();
  TDBTableHolder* b = tableB->getHolder();
  // A list already read (for a suggested script) is not read twice.
  if (!a->IndexList)
    connectionA->FillIndexInformation(a);
  if (!b->IndexList)
    connectionB->FillIndexInformation(b);
  // When A has no indexes, or its list could not be read, the result is 2 and no grid is written,
  // even if B has indexes.
  if (!a->IndexList || a->IndexList->isEmpty())
    return DiffNotCompared;
  const QList<TDBIndex*>& ixA = *a->IndexList;
  const QList<TDBIndex*> none;
  const QList<TDBIndex*>& ixB = b->IndexList ? *b->IndexList : none;
  TGridModel grid;
  setGridHeader(grid, {"Index Name", "Columns Match", "Uniqueness", "Name Match"}, int(ixA.size()));
  const QString name = tableA->getQualifiedName();
  reportHeadline(QStringLiteral("Comparing indexes for ") + name);
  DebugLog(QStringLiteral("Comparing indexes for ") + name);
  int result = DiffMatch;
  for (int i = 0; i < ixA.size(); ++i) {
    if (stopTest())
      return DiffNotCompared;
    ProcessMessages();
    const TDBIndex* x = ixA.at(i);
    const int row = i + 1;
    grid.SetCell(0, row, htmlEscape(x->IndexName));
    // Columns are compared without regard to case, whatever the flag.
    const TDBIndex* y = nullptr;
    // The first index of B whose column string is equal when lower-cased is taken as the pair. The
    // strings are compared as they are, so a different column order does not pair. For example,
    // "ID,NAME" pairs with "id,name".
    const QString columns = x->Columns.toLower();
    for (const TDBIndex* candidate : ixB)
      if (candidate->Columns.toLower() == columns) {
        y = candidate;
        break;
      }
    // An index of A without a counterpart shows mismatch, N/A and N/A, and counts against the
    // table.
    if (!y) {
      grid.SetCell(1, row, mismatchCellText);
      grid.SetCell(2, row, naCellText);
      grid.SetCell(3, row, naCellText);
      result = DiffMismatch;
      continue;
    }
    grid.SetCell(1, row, matchCellText);
    if (x->Unique == y->Unique) {
      grid.SetCell(2, row, matchCellText);
    } else {
      grid.SetCell(2, row, mismatchCellText);
      result = DiffMismatch;
    }
    // Name Match is shown for information only and never sets the result to 0. For example, IX_A
    // against IX_B on the same columns gives a mismatch cell but keeps result 1.
    grid.SetCell(3, row, x->IndexName.toLower() == y->IndexName.toLower() ? matchCellText : mismatchCellText);
  }
  appendGrid(tableA->reportText, grid, QStringLiteral("Indexes Comparison"));
  return result;
}

int TDifferentiator::compareTriggers(TDBTable* tableA, TDBTable* tableB) {
  using namespace DBDiffOption;
  // Triggers are compared only when both sides have plug-ins that report the same database name
  // and the detail is on.
  if (!pluginA || !pluginB || !isOptionEnabled(Tables, Triggers) || pluginA->getDBName() != pluginB->getDBName())
    return DiffNotCompared;
  const QString name = tableA->getQualifiedName();
  reportHeadline(QStringLiteral("Comparing triggers for ") + name);
  DebugLog(QStringLiteral("Comparing triggers for ") + name);
  tableA->fetchTriggers(pluginA, false);
  tableB->fetchTriggers(pluginB, false);
  const QList<TTrigger*> none;
  const QList<TTrigger*>& trA = tableA->getHolder()->TriggerList ? *tableA->getHolder()->TriggerList : none;
  const QList<TTrigger*>& trB = tableB->getHolder()->TriggerList ? *tableB->getHolder()->TriggerList : none;
  // When A has no triggers, the note is appended and the result is 1, and B's triggers are not
  // looked at.
  if (trA.isEmpty()) {
    tableA->reportText += QStringLiteral("<p><em><u>Trigger comparision </u></em><br>There are no triggers on this table");
    return DiffMatch;
  }
  TGridModel grid;
  setGridHeader(grid, {"Trigger Name", "Trigger Type", "Trigger Exists", "DDL Matches"}, int(trA.size()));
  int result = DiffMatch;
  for (int i = 0; i < trA.size(); ++i) {
    if (stopTest())
      return DiffNotCompared;
    ProcessMessages();
    const TTrigger* x = trA.at(i);
    const int row = i + 1;
    grid.SetCell(0, row, htmlEscape(x->TriggerName));
    grid.SetCell(1, row, htmlEscape(x->TriggerType));
    const TTrigger* y = nullptr;
    for (const TTrigger* candidate : trB)
      if (candidate->TriggerName == x->TriggerName && candidate->TriggerType == x->TriggerType) {
        y = candidate;
        break;
      }
    if (!y) {
      grid.SetCell(2, row, mismatchCellText);
      grid.SetCell(3, row, naCellText);
      result = DiffMismatch;
      continue;
    }
    grid.SetCell(2, row, matchCellText);
    // Only the trimmed bodies are compared, so differences in leading or trailing whitespace and
    // line ends are ignored. A differing body shows mismatch but does not set the result to 0;
    // only a missing trigger does.
    grid.SetCell(3, row, trimControls(x->Body) == trimControls(y->Body) ? matchCellText : mismatchCellText);
  }
  appendGrid(tableA->reportText, grid, QStringLiteral("Trigger comparison"));
  return result;
}

// ---- Views ----------------------------------------------------------------------------------------

int TDifferentiator::compareViewColumns(TDBTable* viewA, TDBTable* viewB) {
  using namespace DBDiffOption;
  // With Views off, nothing is read and no grid is appended.
  if (!isOptionEnabled(Views, QString()))
    return DiffNotCompared;
  TDBTableHolder* a = viewA->getHolder();
  TDBTableHolder* b = viewB->getHolder();
  readColumns(connectionA, a);
  readColumns(connectionB, b);
  const QList<TDBFields*> empty;
  const QList<TDBFields*>& colsA = a->FieldList ? *a->FieldList : empty;
  const QList<TDBFields*>& colsB = b->FieldList ? *b->FieldList : empty;
  TGridModel grid;
  setGridHeader(grid, {"Field Name", "Exists"}, int(colsA.size()));
  reportHeadline(QStringLiteral("Comparing schema for ") + viewA->getQualifiedName());
  // Only existence is checked for view columns, through the pairing keys of B. Unlike the table
  // loop, this loop has no stop test and pumps no messages.
  QSet<QString> namesB;
  for (const TDBFields* f : colsB)
    namesB.insert(pairingKey(f->FieldName));
  const bool names = isOptionEnabled(Views, FieldNames);
  int result = DiffMatch;
  for (int i = 0; i < colsA.size(); ++i) {
    const TDBFields* f = colsA.at(i);
    grid.SetCell(0, i + 1, QStringLiteral("<strong>") + htmlEscape(f->FieldName) + QStringLiteral("</strong>"));
    if (namesB.contains(pairingKey(f->FieldName))) {
      grid.SetCell(1, i + 1, names ? matchCellText : skippedCellText);
    } else {
      grid.SetCell(1, i + 1, mismatchCellText);
      result = DiffMismatch;
    }
  }
  appendGrid(viewA->reportText, grid, QStringLiteral("Field comparison"));
  return result;
}

QString TDifferentiator::compareViewDDL(TDBTable* viewA, TDBTable* viewB) {
  using namespace DBDiffOption;
  // This returns a cell text, not a result code. It gives skipped when the detail is off or either
  // side has no plug-in.
  if (!isOptionEnabled(Views, CompareDDL) || !pluginA || !pluginB)
    return skippedCellText;
  // Both scripts are trimmed before the comparison, so whitespace around them does not count.
  return ddlCell(viewA->getViewDDL(pluginA).trimmed(), viewB->getViewDDL(pluginB).trimmed(),
                 isOptionEnabled(Views, ShowDDL), QStringLiteral("View Script in "), viewA->reportText);
}

QString TDifferentiator::ddlCell(const QString& ddlA, const QString& ddlB, bool showOn, const QString& label,
                                 QString& reportText) {
  // The comparison is exact, so any difference inside the scripts, even in case or inner
  // whitespace, gives a mismatch.
  if (ddlA == ddlB)
    return matchCellText;
  // Both scripts are written into A's report text, each under a heading with its side's nickname.
  if (showOn)
    reportText += QStringLiteral("<p><h3>") + label + htmlEscape(nickNameA) + QStringLiteral("</h3></p>") +
                  sqlToHTML(ddlA) + QStringLiteral(" ") + QStringLiteral("<p><h3>") + label + htmlEscape(nickNameB) +
                  QStringLiteral("</h3></p>") + sqlToHTML(ddlB) + QStringLiteral("<p>&nbsp;</p>");
  return mismatchCellText;
}

// ---- Procedures -----------------------------------------------------------------------------------

int TDifferentiator::compareProcParameters(TDBProcs* procA, TDBProcs* procB) {
  using namespace DBDiffOption;
  if (!isOptionEnabled(StoredProcedures, QString()))
    return DiffNotCompared;
  // Each pair's procedure detail is read again on every call, on both connections.
  connectionA->FillProcedureDetail(procA);
  connectionB->FillProcedureDetail(procB);
  const QList<TDBProcFields*> none;
  const QList<TDBProcFields*>& parA = procA->ParamList ? *procA->ParamList : none;
  const QList<TDBProcFields*>& parB = procB->ParamList ? *procB->ParamList : none;
  TGridModel grid;
  setGridHeader(grid, {"Parameter Name", "Exists", "Parameter Type"}, int(parA.size()));
  reportHeadline(QStringLiteral("Comparing schema for ") + procA->ProcName);
  const bool names = isOptionEnabled(StoredProcedures, Parameters);
  const bool kinds = isOptionEnabled(StoredProcedures, ParameterType);
  int result = DiffMatch;
  for (int i = 0; i < parA.size(); ++i) {
    const TDBProcFields* x = parA.at(i);
    const int row = i + 1;
    grid.SetCell(0, row, QStringLiteral("<strong>") + htmlEscape(x->ParamName) + QStringLiteral("</strong>"));
    bool found = false;
    // Parameters pair through namesEqual. A differing type shows mismatch but does not set the
    // result to 0; only a parameter missing from B does.
    for (const TDBProcFields* y : parB) {
      if (!namesEqual(x->ParamName, y->ParamName))
        continue;
      found = true;
      grid.SetCell(1, row, names ? matchCellText : skippedCellText);
      grid.SetCell(2, row, !kinds ? skippedCellText : x->ParamType == y->ParamType ? matchCellText : mismatchCellText);
    }
    if (!found) {
      grid.SetCell(1, row, mismatchCellText);
      grid.SetCell(2, row, naCellText);
      result = DiffMismatch;
    }
  }
  appendGrid(procA->ReportText, grid, QStringLiteral("Field comparison"));
  return result;
}

QString TDifferentiator::compareProcDDL(TDBProcs* procA, TDBProcs* procB) {
  using namespace DBDiffOption;
  // This returns skipped when the Procedure script detail is off or either side lacks a plug-in.
  if (!isOptionEnabled(StoredProcedures, ProcedureScript) || !pluginA || !pluginB)
    return skippedCellText;
  return ddlCell(procA->getDDL(pluginA, connectionA).trimmed(), procB->getDDL(pluginB, connectionB).trimmed(),
                 isOptionEnabled(StoredProcedures, ShowDDL), QStringLiteral("Procedure Script in "), procA->ReportText);
}

// ---- Database-specific extensions -----------------------------------------------------------------

void TDifferentiator::compareExtensions(QStringList& lines) {
  // The heading is always written; when the comparison is skipped, one reason line follows it and
  // no "Go to top" line.
  lines << QStringLiteral("<br><h2>Database specific extensions</h2>");
  if (!isOptionEnabled(DBDiffOption::Extensions, QString())) {
    lines << QStringLiteral("Comparision skipped on user request");
    return;
  }
  if (!pluginA || !pluginB) {
    lines << QStringLiteral("Comparision skipped as no plugin is available");
    return;
  }
  // Both sides must report the same database alias, whereas the trigger comparison checks the
  // database name instead.
  if (pluginA->getDBAlias() != pluginB->getDBAlias()) {
    lines << QStringLiteral("Comparision skipped as the two databases are of different type");
    return;
  }
  // A plug-in builds its nodes once and keeps them; two sides with one plug-in share them.
  pluginA->processExtensions(connectionA, QStringLiteral("%"), QString());
  pluginB->processExtensions(connectionB, QStringLiteral("%"), QString());
  // Before any comparison, each side's nodes that report children but have none loaded get them
  // from their own connection. A stop returns before the "Go to top" line is written.
  for (const auto& [plugin, db] : {std::pair{pluginA, connectionA}, std::pair{pluginB, connectionB}}) {
    for (TExtendedNode* node : plugin->getExtendedNodes()) {
      if (stopTest())
        return;
      ProcessMessages();
      if (node->getHasChildren() && node->getChildren().isEmpty())
        plugin->processChildExtensions(db, node);
    }
  }
  // Only A's nodes marked for the comparison are used. B's rows come from running A's node SQL on
  // connection B, so B's own nodes are never walked.
  for (TExtendedNode* node : pluginA->getExtendedNodes()) {
    if (!node->getUseInDBDiff())
      continue;
    if (stopTest())
      return;
    ProcessMessages();
    compareExtensionNode(lines, node);
  }
  writeGoToTop(lines);
}

void TDifferentiator::compareExtensionNode(QStringList& lines, TExtendedNode* node) {
  TGridModel rowsA, rowsB;
  // A negative count from FillGrid is taken as no rows.
  const int countA = std::max(connectionA->FillGrid(nullptr, node->getSQL(), &rowsA, 1000000), 0);
  const int countB = std::max(connectionB->FillGrid(nullptr, node->getSQL(), &rowsB, 1000000), 0);
  // Row 0 holds the column names: only data rows count.
  QSet<QString> valuesB;
  // Both bounds hold, so neither the returned count nor the grid's real size is overrun. Only the
  // first column of each row is compared, as an exact string.
  for (int r = 1; r <= countB && r < rowsB.RowCount(); ++r)
    valuesB.insert(rowsB.Cell(0, r));
  TGridModel grid;
  // Rows are sized by A's count, and values present only in B are not listed.
  setGridHeader(grid, {"Name", "Exists"}, countA);
  for (int r = 1; r <= countA && r < rowsA.RowCount(); ++r) {
    const QString value = rowsA.Cell(0, r);
    grid.SetCell(0, r, htmlEscape(value));
    // The extension grids only show existence and return no result code, so they do not count
    // toward any summary.
    grid.SetCell(1, r, valuesB.contains(value) ? matchCellText : mismatchCellText);
  }
  lines << QStringLiteral("<br>");
  gridToHTML(lines, grid, QStringLiteral("summary"), QStringLiteral("width=\"95%\""),
             QStringLiteral("Comparision of ") + htmlEscape(node->getName()));
  writeGoToTop(lines);
}
