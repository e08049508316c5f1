// The query window's table data: browsing a catalog table's rows into the grid pane (grdCatalog),
// the browse filter, and the row commands (insert, update, delete) on the selected catalog node's
// table. Every command starts from the selected node, finds its table node (GetTableNode) and
// looks the table up by the node's caption; a node without a table ends a command silently.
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
  QString sql = QStringLiteral("select * from ") + db->QuoteName(name);
  bool filtered = false;
  TDBTable* table = tableCollection.findTable(name);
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
  {
    TfrmOnlyInsert form(this);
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
  QTreeWidgetItem* node = browsed.node;
  TDBTableHolder* holder = browsed.holder;
  TGridModel* grid = browsed.grid;
  const int row = browsed.row;
  QStringList values;
  for (int c = 0; c < grid->ColCount(); ++c)
    values << grid->Cell(c, row);
  {
    TfrmOnlyUpdate form(this);
    form.Execute(db.get(), plugin, holder, &values);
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

  QString condition;
  TKeyProblem problem;
  const TKeyOutcome outcome = BuildKeyCondition(
      db.get(), holder, [grid, row](int at) { return grid->Cell(at, row); }, QStringLiteral(" and\n\t"), condition,
      &problem);
  if (outcome != TKeyOutcome::KeyOk) {
    ::ShowError(KeyProblemText(outcome, problem, QStringLiteral("delete")));
    return;
  }
  QString qualified;
  {
    TDBTable table(db.get(), holder, false);
    qualified = table.getQualifiedName();
  }
  QString sql = QStringLiteral("delete from ") + db->QuoteName(qualified) + QStringLiteral(" \nwhere ") + condition;
  sql = db->NativeSQL(sql);
  if (!Confirm(QStringLiteral(
                   "This will run the following query, which will permanently delete a record. Are you sure?\n\n") +
               sql))
    return;
  if (!db->ExecSQL(sql)) {
    for (const TDBErrorRecord& r : db->GetErrorList())
      ::ShowError(r.message);
    return;
  }
  AcceptRowsChanged(db.get(), QStringLiteral("deleted"));
  browseData(node->text(0));
}
