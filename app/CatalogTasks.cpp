/*
 * Builds the catalog tab's three context menus, for the tree, the browse grid and the text pane,
 * and the tool buttons beside them, and carries out their commands, most of which pass on to
 * TfrmWork. Each menu's aboutToShow handler sets which items are shown or enabled for the current
 * tree node just before the menu opens. The second half implements TfrmWork's catalog commands:
 * new table, the CREATE TABLE script, DDL for all tables, INSERT scripts and running a procedure.
 * Each of them continues only when RefuseWhileBusy returns true, and those that read table details
 * do so inside a TCatalogRead scope that ends before the script window or wizard opens.
 */
#include "app/CatalogTasks.h"
#include "design/NewTable.h"
#include "ui_Work.h"

#include "app/CatalogTree.h"
#include "app/ResultGrid.h"
#include "app/ScriptW.h"
#include "app/Work.h"
#include "app/ZoomStr.h"
#include "core/Glob.h"
#include "core/GridModel.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "design/spWizard.h"
#include "platform/Files.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

namespace {

// ---- The tools of other parts of the program that the catalog tasks open. Each is called here
// with what it receives; a tool not in this build says so.

// TfrmNewTable::Execute(connection, plug-in, no diagram): true when a table was created.
bool ExecuteNewTableDialog(TfrmWork& w) { return TfrmNewTable::Run(&w, w.db.get(), w.plugin, nullptr); }

// TfrmSPWizard::doModal(owner, procedure name, connection, procedure collection).
void DoModalProcedureWizard(TfrmWork& w, const QString& owner, const QString& name) {
  // The wizard lives on the stack and doModal returns once it is closed.
  TfrmSPWizard wizard(&w);
  wizard.doModal(owner, name, w.db.get(), &w.procCollection);
}

// Creates an action with an object name for lookup. The handler is copied into the slot, and the
// menu is the connection's context, so the connection ends with the menu.
QAction* AddItem(QMenu* menu, const char* name, const QString& caption, std::function<void()> handler) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  QObject::connect(a, &QAction::triggered, menu, [handler] { handler(); });
  return a;
}

// Calls f on node and every node below it, parents first; children made as f leaves them.
void ForEachBelow(QTreeWidgetItem* node, const std::function<void(QTreeWidgetItem*)>& f) {
  // Uses an explicit stack instead of recursion. Children are pushed last to first, so takeLast
  // visits them in display order: with A holding B and C, the order is A, B, then everything under
  // B, then C. Children are counted only after f returns.
  QList<QTreeWidgetItem*> pending{node};
  while (!pending.isEmpty()) {
    QTreeWidgetItem* n = pending.takeLast();
    f(n);
    for (int i = n->childCount() - 1; i >= 0; --i)
      pending << n->child(i);
  }
}

} // namespace

TCatalogTasks::TCatalogTasks(TfrmWork& window) : w(window) {
  Ui::TfrmWork* ui = w.ui;

  // The menus are children of the window, so Qt deletes them with it; the destructor has nothing
  // to free.
  ppmMain = new QMenu(&w);
  ppmMain->setObjectName(QStringLiteral("ppmMain"));
  Refresh1 = AddItem(ppmMain, "Refresh1", QStringLiteral("Refresh"), [this] { Refresh1Click(); });
  ppmMain->addSeparator();
  ExpandTree1 = AddItem(ppmMain, "ExpandTree1", QStringLiteral("Expand View"), [this] { ExpandTree1Click(); });
  CollapseView1 = AddItem(ppmMain, "CollapseView1", QStringLiteral("Collapse View"), [this] { CollapseView1Click(); });
  ppmMain->addSeparator();
  Copytoclipboard1 =
      AddItem(ppmMain, "Copytoclipboard1", QStringLiteral("Copy to clipboard"), [this] { Copytoclipboard1Click(); });
  ppmMain->addSeparator();
  NewTable1 = AddItem(ppmMain, "NewTable1", QStringLiteral("New Table..."), [this] { w.NewTable(true); });
  GenerateTestData1 =
      AddItem(ppmMain, "GenerateTestData1", QStringLiteral("Generate Test Data..."), [this] { w.GenerateTestData(); });
  GenerateCREATETABLEStatement1 = AddItem(ppmMain, "GenerateCREATETABLEStatement1",
                                          QStringLiteral("Generate CREATE TABLE Statement..."),
                                          [this] { w.ShowCreateTableScript(); });
  GenerateINSERTINTOStatements1 =
      AddItem(ppmMain, "GenerateINSERTINTOStatements1", QStringLiteral("Generate INSERT INTO Statements..."),
              [this] { GenerateINSERTINTOStatements1Click(); });
  ppmMain->addSeparator();
  RunProcedure1 = AddItem(ppmMain, "RunProcedure1", QStringLiteral("Run Procedure..."), [this] { w.RunProcedure(); });
  // Visibility is recomputed on every opening, so the items always match the node current at that
  // moment.
  connect(ppmMain, &QMenu::aboutToShow, this, &TCatalogTasks::ppmMainPopup);
  ui->trvCatalog->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui->trvCatalog, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { ppmMain->popup(w.ui->trvCatalog->viewport()->mapToGlobal(pos)); });

  ppmAdditionalTasks = new QMenu(&w);
  ppmAdditionalTasks->setObjectName(QStringLiteral("ppmAdditionalTasks"));
  Copytoclipboard2 = AddItem(ppmAdditionalTasks, "Copytoclipboard2", QStringLiteral("Copy to clipboard"),
                             [this] { w.CopyGridSelection(w.ui->grdCatalog); });
  Zoom1 = AddItem(ppmAdditionalTasks, "Zoom1", QStringLiteral("Zoom..."), [this] { Zoom1Click(); });
  ppmAdditionalTasks->addSeparator();
  Updaterecord1 =
      AddItem(ppmAdditionalTasks, "Updaterecord1", QStringLiteral("Update record..."), [this] { Updaterecord1Click(); });
  Insertnewrecord1 = AddItem(ppmAdditionalTasks, "Insertnewrecord1", QStringLiteral("Insert new record..."),
                             [this] { w.InsertRecord(); });
  Deletecurrentrecord1 = AddItem(ppmAdditionalTasks, "Deletecurrentrecord1", QStringLiteral("Delete current record"),
                                 [this] { Deletecurrentrecord1Click(); });
  ppmAdditionalTasks->addSeparator();
  Applyfilter1 = AddItem(ppmAdditionalTasks, "Applyfilter1", QStringLiteral("Apply filter..."), [this] { w.ApplyFilter(); });
  Clearfilter1 = AddItem(ppmAdditionalTasks, "Clearfilter1", QStringLiteral("Clear filter"), [this] { w.ClearFilter(); });
  PrintData1 = AddItem(ppmAdditionalTasks, "PrintData1", QStringLiteral("Print Data ..."), [this] { w.PrintData1Click(); });
  connect(ppmAdditionalTasks, &QMenu::aboutToShow, this, &TCatalogTasks::ppmAdditionalTasksPopup);
  ui->grdCatalog->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui->grdCatalog, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { ppmAdditionalTasks->popup(w.ui->grdCatalog->viewport()->mapToGlobal(pos)); });

  ppmCatalogText = new QMenu(&w);
  ppmCatalogText->setObjectName(QStringLiteral("ppmCatalogText"));
  Copy2 = AddItem(ppmCatalogText, "Copy2", QStringLiteral("Copy"), [this] { w.ui->txtCatalog->copy(); });
  SelectAll2 = AddItem(ppmCatalogText, "SelectAll2", QStringLiteral("Select All"), [this] { w.ui->txtCatalog->selectAll(); });
  ppmCatalogText->addSeparator();
  SaveToFile1 = AddItem(ppmCatalogText, "SaveToFile1", QStringLiteral("Save To File"), [this] { SaveToFile1Click(); });
  ppmCatalogText->addSeparator();
  RunSelectedQuery1 = AddItem(ppmCatalogText, "RunSelectedQuery1", QStringLiteral("Run Selected Query"),
                              [this] { RunSelectedQuery1Click(); });
  ui->txtCatalog->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui->txtCatalog, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { ppmCatalogText->popup(w.ui->txtCatalog->mapToGlobal(pos)); });

  ui->btnTasks->setToolTip(QStringLiteral("Additional Tasks"));
  ui->btnNewTable->setToolTip(QStringLiteral("New table wizard"));
  ui->btnTestDataGen->setToolTip(QStringLiteral("Test data generation wizard"));
  connect(ui->btnTasks, &QToolButton::clicked, this, &TCatalogTasks::btnTasksClick);
  connect(ui->btnNewTable, &QToolButton::clicked, this, [this] { w.NewTable(true); });
  connect(ui->btnTestDataGen, &QToolButton::clicked, this, [this] { w.GenerateTestData(); });
}

TCatalogTasks::~TCatalogTasks() = default;

// ---- Tree popup ---------------------------------------------------------------------------------

void TCatalogTasks::ppmMainPopup() {
  QTreeWidgetItem* node = w.ui->trvCatalog->currentItem();
  // Table items show only for kind 1 and Run Procedure only for kind 4; with no current node the
  // kind is 0 and both are hidden.
  const int kind = node ? w.GetCatalogObjectKind(node) : 0;
  for (QAction* a : {NewTable1, GenerateTestData1, GenerateCREATETABLEStatement1, GenerateINSERTINTOStatements1})
    a->setVisible(kind == 1);
  // Test data is generated for a table chosen as such, not for one of its columns.
  GenerateTestData1->setEnabled(kind == 1 && w.GetTableNode(node) == node);
  RunProcedure1->setVisible(kind == 4);
}

void TCatalogTasks::Refresh1Click() { w.RefreshCatalog(false); }

void TCatalogTasks::ExpandTree1Click() {
  QTreeWidgetItem* node = w.ui->trvCatalog->currentItem();
  if (!node)
    return;
  // Expanding reads what a node holds (its first expansion); the children exist afterwards.
  ForEachBelow(node, [](QTreeWidgetItem* n) {
    // Children are ensured before they are counted, so nodes filled on first expansion get their
    // children and the walk descends into them; expanding a high node may therefore read much of
    // the catalog.
    TCatalogTree::EnsureChildren(n);
    // A node that still has no children but shows an expand indicator is expanded as well.
    if (n->childCount() > 0 || n->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator)
      n->setExpanded(true);
  });
}

void TCatalogTasks::CollapseView1Click() {
  QTreeWidgetItem* node = w.ui->trvCatalog->currentItem();
  if (!node)
    return;
  ForEachBelow(node, [](QTreeWidgetItem* n) { n->setExpanded(false); });
}

void TCatalogTasks::Copytoclipboard1Click() {
  if (QTreeWidgetItem* node = w.ui->trvCatalog->currentItem())
    QGuiApplication::clipboard()->setText(node->text(0));
}

void TCatalogTasks::GenerateINSERTINTOStatements1Click() { w.GenerateInsertIntoStatements(); }

// ---- Grid popup ---------------------------------------------------------------------------------

void TCatalogTasks::ppmAdditionalTasksPopup() {
  QTreeWidgetItem* table = w.GetTableNode(w.ui->trvCatalog->currentItem());
  // Record and filter commands show only while the current tree node lies under a table.
  for (QAction* a : {Updaterecord1, Insertnewrecord1, Deletecurrentrecord1, Applyfilter1, Clearfilter1})
    a->setVisible(table != nullptr);
  const TDBTable* t = table ? w.catalogTree->TableOfNode(table) : nullptr;
  // Clear filter is enabled only when the table holds a filter form.
  Clearfilter1->setEnabled(t && t->getFilterForm<QObject>());
}

void TCatalogTasks::Zoom1Click() {
  TResultGrid* view = w.ui->grdCatalog;
  const int col = view->CurrentCol();
  const int row = view->CurrentRow();
  // Needs a current cell; without one no zoom window opens.
  if (col < 0 || row < 0)
    return;
  TfrmZoom zoom(&w);
  zoom.showText(view->Grid()->Cell(col, row));
}

void TCatalogTasks::Updaterecord1Click() {
  // PrepareRowEdit must succeed before the update; delete below follows the same rule.
  if (w.PrepareRowEdit())
    w.UpdateRecord();
}

void TCatalogTasks::Deletecurrentrecord1Click() {
  if (w.PrepareRowEdit())
    w.DeleteRecord();
}

void TCatalogTasks::EditRow(int col, int row) {
  const TGridModel* grid = w.ui->grdCatalog->Grid();
  // The commands act on the grid's current row: the row clicked.
  if (row < grid->RowCount())
    w.ui->grdCatalog->SetCurrentCell(std::max(col, 0), row);
  // The scan stops at the first non-empty cell. A row past the grid's last row, or one whose cells
  // are all empty, inserts; a row with even one filled cell updates.
  bool empty = true;
  for (int c = 0; c < grid->ColCount() && empty; ++c)
    empty = row >= grid->RowCount() || grid->Cell(c, row).isEmpty();
  if (empty)
    w.InsertRecord();
  else if (w.PrepareRowEdit())
    w.UpdateRecord();
}

// ---- Text popup ---------------------------------------------------------------------------------

void TCatalogTasks::SaveToFile1Click() {
  const QString fileName = PromptFile(w.dlgSaveFile);
  // An empty name means the prompt was cancelled.
  if (fileName.isEmpty())
    return;
  QString error;
  // The text is written as UTF-8 with private file access; any write error is shown.
  if (!WriteFileAtomic(fileName, w.ui->txtCatalog->text().toUtf8(), TFileAccess::Private, error))
    ShowError(error);
}

void TCatalogTasks::RunSelectedQuery1Click() {
  QsciScintilla* text = w.ui->txtCatalog;
  const QString selected = text->selectedText();
  // A selection made only of whitespace counts as none, so the whole text runs.
  const QString sql = selected.trimmed().isEmpty() ? text->text() : selected;
  w.RunQuery(sql);
  if (w.resultsInQueryWindow)
    w.ui->pgcMain->setCurrentWidget(w.ui->tbQuery);
}

void TCatalogTasks::btnTasksClick() { ppmAdditionalTasks->popup(QCursor::pos()); }

// ---- The window's catalog tasks -------------------------------------------------------------------

void TfrmWork::NewTable(bool askReload) {
  // Connects first when not connected, and stops if that fails.
  if (!RefuseWhileBusy() || (!connected && !Connect()))
    return;
  // The catalog refresh is offered only when a table was created and askReload is set, and it runs
  // only when confirmed.
  if (ExecuteNewTableDialog(*this) && askReload &&
      Confirm(QStringLiteral("Would you like to refresh the catalog listing?")))
    RefreshCatalog(false);
}

void TfrmWork::ShowCreateTableScript() {
  if (!RefuseWhileBusy())
    return;
  QTreeWidgetItem* node = GetTableNode(ui->trvCatalog->currentItem());
  TDBTableHolder* holder = node ? catalogTree->HolderOfNode(node) : nullptr;
  if (!holder)
    return;
  // The read scope closes before the script window opens. The window opens whatever ShowFailure
  // reports, showing the script produced so far.
  QString script;
  {
    TCatalogRead read(*this);
    if (read.Refused())
      return;
    TDBTable table(db.get(), holder, false);
    script = table.getCreateTableScript(db.get(), plugin, false);
    read.ShowFailure();
  }
  TfrmSQLScript window(this);
  window.ShowScript(QStringLiteral("CREATE TABLE statement for ") + holder->TableName, script);
}

void TfrmWork::GenerateDDLForAllTables() {
  if (!RefuseWhileBusy() || (!connected && !Connect()))
    return;
  SetBusy(true);
  QString script = QStringLiteral("-- This script was created using Korvel Professional\r\n-- Timestamp: ") +
                   DateTimeToStr(QDateTime::currentDateTime()) + QStringLiteral("\r\n");
  // An empty table collection triggers a catalog refresh on the catalog tab before scripting.
  if (tableCollection.getCount() == 0) {
    ui->pgcMain->setCurrentWidget(ui->tbCatalog);
    ProcessMessages();
    SetStatusText(3, QStringLiteral("Refreshing catalog..."));
    RefreshCatalog(false);
  }
  {
    TCatalogRead read(*this);
    if (read.Refused()) {
      // A refused read clears the busy state this method set before returning.
      SetBusy(false);
      return;
    }
    TMessagePump pump;
    // The details first: a table's script comes after the scripts of the tables it references.
    std::vector<TDBTable*> tables;
    for (TDBTable* table : tableCollection.items) {
      TDBTableHolder* holder = table->getHolder();
      // Only holders of table kind are scripted; views and other kinds are skipped.
      if (!holder || holder->Kind != KindTable)
        continue;
      SetStatusText(3, QStringLiteral("Generating DDL for ") + table->getQualifiedName());
      // Events are pumped once per table so the status text repaints during long runs.
      pump.Tick();
      table->fetchDetails(plugin, false);
      tables.push_back(table);
    }
    for (TDBTable* table : TablesInCreateOrder(tables))
      script += QStringLiteral("\r\n\r\n") + table->getCreateTableScript(db.get(), plugin, true);
    SetStatusText(3, QString());
    read.ShowFailure();
  }
  // Busy is cleared before the modal script window opens.
  SetBusy(false);
  TfrmSQLScript window(this);
  window.ShowScript(QStringLiteral("DDL Statements for all tables "), script);
}

void TfrmWork::GenerateInsertIntoStatements() {
  if (!RefuseWhileBusy())
    return;
  QTreeWidgetItem* node = GetTableNode(ui->trvCatalog->currentItem());
  TDBTableHolder* holder = node ? catalogTree->HolderOfNode(node) : nullptr;
  if (!holder)
    return;
  QString query, name;
  {
    TCatalogRead read(*this);
    if (read.Refused())
      return;
    TDBTable table(db.get(), holder, false);
    name = table.getQualifiedName();
    query = QStringLiteral("select ") + table.getColumnList(true) + QStringLiteral(" from ") + table.getQuotedName();
    // Stops before the wizard when ShowFailure reports an error.
    if (read.ShowFailure())
      return;
  }
  DebugLog(QStringLiteral("Generating INSERT SCRIPTS for - ") + query);
  OpenDataScriptingWizard(query, name);
}

void TfrmWork::RunProcedure() {
  if (!RefuseWhileBusy() || !db)
    return;
  QTreeWidgetItem* node = ui->trvCatalog->currentItem();
  // Acts only on direct children of the Procedures category.
  if (!node || !node->parent() || node->parent() != catalogTree->GetProceduresNode())
    return;
  TDBProcs* proc = catalogTree->ProcOfNode(node);
  // When the node carries no procedure, it is looked up by its caption.
  if (!proc)
    proc = db->GetProcFromList(&procCollection, node->text(0));
  if (!proc)
    return;
  catalogTree->FillProcedureDetail(proc, true);
  // The owner is passed only when the connection uses owners; otherwise it is empty.
  DoModalProcedureWizard(*this, db->UsesOwners() ? proc->Owner : QString(), proc->ProcName);
}
