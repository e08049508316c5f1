// The query window's table data: browsing a catalog table's rows into the grid pane (grdCatalog),
// the browse filter, and the row commands (insert, update, delete) on the selected catalog node's
// table. Every command starts from the selected node, finds its table node (GetTableNode) and
// looks the table up by the node's caption; a node without a table ends a command silently.
//
// Names are written by the connection's TSqlText from the holder's owner and name, kept apart. The
// row commands find the browsed row's values by column name: the grid's header must be what the
// table browses to now, else the command is refused with a box asking to browse again (the table
// was altered after browsing); each grid column then has the name of the table's column. The
// holder's column list is read again when the table has changed, so that the editor and the key
// look-up follow the table as it is.
//
// Browsing and the row commands use the connection's main statement: they are refused with the
// window's busy box while a run or a fetch is in progress, and a browse counts as a fetch while
// it lasts (it runs as a catalog read of the tree, whose errors are shown once).
#include "app/Work.h"
#include "ui_Work.h"

#include "app/BDFilter.h"
#include "app/CatalogTree.h"
#include "app/InsUpd.h"
#include "app/ResultGrid.h"
#include "app/SelectPK.h"
#include "app/WorkImages.h"
#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/GridModel.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"

#include <QTreeWidget>

namespace {

// The plug-in's choice of which relations the key reading reads (both without a plug-in).
void RelationFlags(TDBPlugin* plugin, bool& parents, bool& dependents) {
  parents = dependents = true;
  if (!plugin)
    return;
  parents = plugin->getParameter(QStringLiteral("FetchParentRelationship")).toLower() == QLatin1String("yes");
  dependents = plugin->getParameter(QStringLiteral("FetchDependentRelationship")).toLower() == QLatin1String("yes");
}

// The selected node's table and the current row of the browse grid.
struct TBrowsedRow {
  QTreeWidgetItem* node = nullptr;
  TDBTableHolder* holder = nullptr;
  TGridModel* grid = nullptr;
  int row = -1;
};

// The column names of the browse grid's header row.
QStringList BrowsedColumns(const TGridModel* grid) {
  QStringList names;
  for (int c = 0; c < grid->ColCount(); ++c)
    names << grid->Cell(c, 0);
  return names;
}

QStringList ColumnNames(const QList<TDBFields*>* fields) {
  QStringList names;
  if (fields)
    for (const TDBFields* f : *fields)
      names << f->FieldName;
  return names;
}

// The column names that browsing the table gives now (the header a browse would show); false when
// the statement failed (its errors were shown by the connection).
bool BrowseColumnsNow(TDirectDB* db, TDBTableHolder* holder, QStringList& names) {
  names.clear();
  if (!db->ExecSQL(QStringLiteral("select * from ") + db->QuoteName(holder->Owner, holder->TableName) +
                   QStringLiteral(" where 1 = 0"))) {
    db->CloseCursor();
    return false;
  }
  const int n = std::max<int>(db->NumResultCols(), 0);
  for (int i = 1; i <= n; ++i) {
    SQLLEN size = 0;
    QString name;
    db->GetColumnHeader(i, size, name);
    names << name;
  }
  db->CloseCursor();
  return true;
}

// Reads the table's columns as they are now. The holder's column list is read again when it is
// not the table's any more (the key records then look their columns up anew). With browsed (the
// browse grid's header): when the table now browses to other columns than the grid shows, the
// box asks to browse again and the result is false; otherwise names gets the table's column name
// of each grid column (the header may show a driver's short form of a name). False when the
// columns cannot be read (the failure is shown).
bool CheckTableColumns(TfrmWork& w, TDBTableHolder* holder, const QStringList* browsed, QStringList* names = nullptr) {
  TCatalogRead read(w);
  if (read.Refused())
    return false;
  TDBTableHolder now;
  now.Owner = holder->Owner;
  now.TableName = holder->TableName;
  const int errors = read.ErrorCount();
  w.db->FillColumnInformation(&now);
  if (read.ErrorCount() != errors || !now.FieldList) {
    ClearHolderDetails(&now);
    if (!read.ShowFailure())
      ::ShowError(QStringLiteral("The columns of this table could not be read. The command was not run."));
    return false;
  }
  const QStringList current = ColumnNames(now.FieldList);
  if (browsed) {
    QStringList header;
    if (!BrowseColumnsNow(w.db.get(), holder, header)) {
      ClearHolderDetails(&now);
      return false;
    }
    // The rows of "select *" come in the table's column order, which the catalog lists too.
    if (header != *browsed || header.size() != current.size()) {
      ClearHolderDetails(&now);
      ::ShowError(BrowseAgainText);
      return false;
    }
    if (names)
      *names = current;
  }
  if (ColumnNames(holder->FieldList) != current) {
    if (!holder->FieldList)
      holder->FieldList = new QList<TDBFields*>;
    FreeRecords(holder->FieldList);
    *holder->FieldList = *now.FieldList;
    now.FieldList->clear();
    if (holder->PKFieldList)
      for (TPKField* key : *holder->PKFieldList)
        key->FieldIndex = -1;
  }
  ClearHolderDetails(&now);
  return true;
}

// False when the selected node has no table in the catalog or the grid no current data row.
bool FindBrowsedRow(TfrmWork& w, TBrowsedRow& r) {
  r.node = w.GetTableNode(w.ui->trvCatalog->currentItem());
  r.holder = r.node ? w.tableCollection.findHolder(r.node->text(0)) : nullptr;
  r.grid = w.ui->grdCatalog->Grid();
  r.row = w.ui->grdCatalog->CurrentRow();
  return r.holder && w.db && r.row >= 1 && r.row < r.grid->RowCount();
}

} // namespace

bool TfrmWork::browseData(const QString& name) {
  if (!db)
    return false;
  TCatalogRead read(*this);
  if (read.Refused())
    return false;
  TDBTable* table = tableCollection.findTable(name);
  TDBTableHolder* holder = tableCollection.findHolder(name);
  if (!holder) {
    DebugLog(QStringLiteral("The table to browse is not in the catalog: ") + name);
    return false;
  }
  QString sql = QStringLiteral("select * from ") + db->QuoteName(holder->Owner, holder->TableName);
  bool filtered = false;
  if (TfrmBDFilter* filter = table ? table->getFilterForm() : nullptr) {
    const QString clause = filter->GetFilter(name).trimmed();
    if (clause.toLower().startsWith(QLatin1String("where"))) {
      sql += u' ' + clause;
      filtered = true;
    } else {
      DebugLog(QStringLiteral("The WHERE clause did not start with 'where', therefore, will not be added"));
    }
  } else {
    DebugLog(QStringLiteral("The filter form is not initialized. Inside TfrmWork::browseData()"));
  }

  TResultGrid* view = ui->grdCatalog;
  TGridModel* grid = view->Grid();
  view->SetRowSelect(Settings().SelectRowInGrid);
  browseSortColumn = -1;
  browseSortAscending = false;
  view->ColumnHeader()->SetSortArrow(-1, 0);
  // A statement the database rejects leaves the grid with what it had, within 3 columns and 5 rows.
  grid->SetColCount(3);
  grid->SetRowCount(5);
  db->FillGrid(plugin, sql, grid, Settings().BrowseCount);
  // The header row stays fixed, also above a table without rows.
  grid->SetFixedRows(1);
  view->Sync();
  AutoSizeColumns(view);
  read.ShowFailure();
  return filtered;
}

void TfrmWork::ApplyFilter() {
  if (!RefuseWhileBusy())
    return;
  QTreeWidgetItem* node = GetTableNode(ui->trvCatalog->currentItem());
  TDBTable* table = node ? tableCollection.findTable(node->text(0)) : nullptr;
  if (!table)
    return;
  const QString name = node->text(0);
  // The criteria offer the table's columns.
  catalogTree->FillColumnInformation(name, true);
  if (!table->getFilterForm())
    table->setFilterForm(new TfrmBDFilter(this, db.get()));
  // Cancel keeps what the editor holds: the table is browsed either way.
  table->getFilterForm()->Execute(table->getHolder());
  QTreeWidgetItem* browse = catalogTree->GetBrowseDataNode(node);
  const bool filtered = browseData(name);
  if (browse)
    browse->setIcon(0, MainImage(filtered ? imgFilteredBrowse : imgSubfolder));
}

void TfrmWork::ClearFilter() {
  if (!RefuseWhileBusy())
    return;
  QTreeWidgetItem* node = GetTableNode(ui->trvCatalog->currentItem());
  TDBTable* table = node ? tableCollection.findTable(node->text(0)) : nullptr;
  if (!table)
    return;
  delete table->getFilterForm();
  table->setFilterForm<TfrmBDFilter>(nullptr);
  QTreeWidgetItem* browse = catalogTree->GetBrowseDataNode(node);
  const bool filtered = browseData(node->text(0));
  if (browse)
    browse->setIcon(0, MainImage(filtered ? imgFilteredBrowse : imgSubfolder));
}

bool TfrmWork::PrepareRowEdit() {
  if (ui->grdCatalog->isHidden()) {
    ::ShowInfo(QStringLiteral("You must browse the data before editing its rows"));
    return false;
  }
  if (!RefuseWhileBusy())
    return false;
  QTreeWidgetItem* node = GetTableNode(ui->trvCatalog->currentItem());
  TDBTableHolder* holder = node ? tableCollection.findHolder(node->text(0)) : nullptr;
  if (!holder)
    return false;
  catalogTree->FillColumnInformation(node->text(0), true);
  if (!holder->PKFieldList || holder->PKFieldList->isEmpty()) {
    bool parents = true, dependents = true;
    RelationFlags(plugin, parents, dependents);
    TCatalogRead read(*this);
    if (read.Refused())
      return false;
    const int errors = read.ErrorCount();
    db->FillKeyInformation(holder, parents, dependents);
    if (read.ErrorCount() != errors) {
      holder->KeysPending = true; // read again next time
      read.ShowFailure();
      return false;
    }
  }
  if (holder->PKFieldList && !holder->PKFieldList->isEmpty())
    return true;
  TfrmSelectPK chooser(this);
  return chooser.Execute(holder);
}

void TfrmWork::InsertRecord() {
  if (!RefuseWhileBusy())
    return;
  QTreeWidgetItem* node = GetTableNode(ui->trvCatalog->currentItem());
  TDBTableHolder* holder = node ? tableCollection.findHolder(node->text(0)) : nullptr;
  if (!holder || !db)
    return;
  catalogTree->FillColumnInformation(node->text(0), true);
  if (!CheckTableColumns(*this, holder, nullptr))
    return;
  {
    TfrmOnlyInsert form(this);
    form.messageLine = [this](const QString& line) { AppendLine(line); };
    form.Execute(db.get(), plugin, holder, nullptr);
  }
  browseData(node->text(0));
}

void TfrmWork::UpdateRecord() {
  if (!RefuseWhileBusy())
    return;
  TBrowsedRow browsed;
  if (!FindBrowsedRow(*this, browsed))
    return;
  TDBTableHolder* holder = browsed.holder;
  TGridModel* grid = browsed.grid;
  const int row = browsed.row;
  const QStringList browsedColumns = BrowsedColumns(grid);
  QStringList names;
  if (!CheckTableColumns(*this, holder, &browsedColumns, &names))
    return;
  QStringList values;
  for (int c = 0; c < grid->ColCount(); ++c)
    values << grid->Cell(c, row);
  {
    TfrmOnlyUpdate form(this);
    form.messageLine = [this](const QString& line) { AppendLine(line); };
    form.Execute(db.get(), plugin, holder, &values, names);
  }
  // What successful updates wrote shows in the browsed row.
  for (int c = 0; c < values.size() && c < grid->ColCount(); ++c)
    grid->SetCell(c, row, values.at(c));
}

void TfrmWork::DeleteRecord() {
  if (!RefuseWhileBusy())
    return;
  TBrowsedRow browsed;
  if (!FindBrowsedRow(*this, browsed))
    return;
  QTreeWidgetItem* node = browsed.node;
  TDBTableHolder* holder = browsed.holder;
  TGridModel* grid = browsed.grid;
  const int row = browsed.row;
  bool empty = true;
  for (int c = 0; c < grid->ColCount() && empty; ++c)
    empty = grid->Cell(c, row).isEmpty();
  if (empty)
    return;

  const QStringList browsedColumns = BrowsedColumns(grid);
  QStringList names;
  if (!CheckTableColumns(*this, holder, &browsedColumns, &names))
    return;
  QList<TRowValue> keys;
  TKeyProblem problem;
  const TKeyOutcome outcome = CollectKeyValues(
      db.get(), holder,
      [&](const QString& column, QString& value) {
        const int c = int(names.indexOf(column));
        if (c < 0)
          return false;
        value = grid->Cell(c, row);
        return true;
      },
      keys, &problem);
  if (outcome != TKeyOutcome::KeyOk) {
    ::ShowError(KeyProblemText(outcome, problem, QStringLiteral("delete")));
    return;
  }
  const TRowStatement statement = BuildRowDelete(db->SqlText(), holder->Owner, holder->TableName, keys);
  const QString native = db->NativeSQL(statement.shown);
  const QString shown = native.trimmed().isEmpty() ? statement.shown : native;
  if (!Confirm(QStringLiteral(
                   "This will run the following query, which will permanently delete a record. Are you sure?\n\n") +
               shown))
    return;
  if (RunRowCommand(db.get(), &statement, QString(), QStringLiteral("deleted"),
                    [this](const QString& line) { AppendLine(line); }) != TRowRun::Failed)
    browseData(node->text(0));
}
