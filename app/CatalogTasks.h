#pragma once
// The catalog tasks of the query window: the popup menus of the catalog tree (ppmMain), of the
// grid pane (ppmAdditionalTasks, also popped up by the Catalog toolbar's btnTasks) and of the
// text pane (ppmCatalogText), the Catalog toolbar's buttons, and the handlers of their items.
// What an item shows depends on the selected tree node and is set each time its menu pops up
// (ppmMainPopup, ppmAdditionalTasksPopup).
//
// The tasks themselves are the window's (TfrmWork::NewTable, ShowCreateTableScript, ...; defined
// in this unit's source and in app/TableData.cpp): a task whose table or procedure node cannot be
// found does nothing; a task that reads the catalog or runs a statement is refused while a run or
// a fetch uses the connection. The tools of other parts of the program that the tasks open are
// called through one function each in this unit's source.
//
// Made by the window once its controls exist; GUI thread only.
#include <QObject>

class QAction;
class QMenu;
class QTreeWidgetItem;
class TfrmWork;

class TCatalogTasks : public QObject {
  Q_OBJECT
public:
  explicit TCatalogTasks(TfrmWork& window);
  ~TCatalogTasks() override;

  // ---- Tree popup ppmMain (on trvCatalog)
  QMenu* ppmMain = nullptr;
  QAction* Refresh1 = nullptr;
  QAction* ExpandTree1 = nullptr;
  QAction* CollapseView1 = nullptr;
  QAction* Copytoclipboard1 = nullptr;
  QAction* NewTable1 = nullptr;
  QAction* GenerateTestData1 = nullptr;
  QAction* GenerateCREATETABLEStatement1 = nullptr;
  QAction* GenerateINSERTINTOStatements1 = nullptr;
  QAction* RunProcedure1 = nullptr;
  // Shows the items for the selected node's kind.
  void ppmMainPopup();
  void Refresh1Click();
  void ExpandTree1Click();
  void CollapseView1Click();
  void Copytoclipboard1Click();
  void GenerateINSERTINTOStatements1Click();

  // ---- Grid popup ppmAdditionalTasks (on grdCatalog, and btnTasks)
  QMenu* ppmAdditionalTasks = nullptr;
  QAction* Copytoclipboard2 = nullptr;
  QAction* Zoom1 = nullptr;
  QAction* Updaterecord1 = nullptr;
  QAction* Insertnewrecord1 = nullptr;
  QAction* Deletecurrentrecord1 = nullptr;
  QAction* Applyfilter1 = nullptr;
  QAction* Clearfilter1 = nullptr;
  QAction* PrintData1 = nullptr;
  // The record and filter items show only under a table, view or system table node.
  void ppmAdditionalTasksPopup();
  void Zoom1Click();
  void Updaterecord1Click();
  void Deletecurrentrecord1Click();

  // ---- Text popup ppmCatalogText (on txtCatalog)
  QMenu* ppmCatalogText = nullptr;
  QAction* Copy2 = nullptr;
  QAction* SelectAll2 = nullptr;
  QAction* SaveToFile1 = nullptr;
  QAction* RunSelectedQuery1 = nullptr;
  void SaveToFile1Click();
  void RunSelectedQuery1Click();

  // ---- Catalog toolbar
  void btnTasksClick();

  // A double click on cell (col, row) of the grid pane's data rows: the insert form for a row whose
  // cells are all empty, else the update form once the table's key columns are known.
  void EditRow(int col, int row);

private:
  TfrmWork& w;
};
