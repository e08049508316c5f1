#pragma once
// TfrmNewTable: the create-table dialog. The user describes a table in a grid, one row per column
// (name, type from the connection's type list, size, precision, scale, default, null), sees the
// CREATE TABLE statement rebuilt as the grid is edited (design/NewTableScript), may edit it, and
// runs it on the borrowed connection. With a diagram, every table created is handed to it as
// WM_ADD_TABLE (owner and exact name apart, design/TableRef.h). Created and freed by its caller for one
// Execute; GUI thread only.
#include "platform/Messages.h"

#include <QDialog>
#include <QPointer>

class TDBPlugin;
class TDirectDB;
struct TDBTypeInfo;
struct TNewTableRow;

namespace Ui {
class TfrmNewTable;
}

class TfrmNewTable : public QDialog, public TMessageTarget {
  Q_OBJECT
public:
  enum TColumn { colName, colType, colSize, colPrecision, colScale, colDefault, colNull, ColumnCount };

  explicit TfrmNewTable(QWidget* owner = nullptr);
  ~TfrmNewTable() override;

  Ui::TfrmNewTable* ui;

  // Shows the dialog modally; true when at least one table was created.
  bool Execute(TDirectDB* db, TDBPlugin* plugin, QObject* diagram);
  // Opens a dialog of its own over owner and frees it.
  static bool Run(QWidget* owner, TDirectDB* db, TDBPlugin* plugin, QObject* diagram);

  void BuildScript();
  const TDBTypeInfo* GetDataTypeStruct(const QString& typeName) const;
  bool IsReady() const { return m_ready; }
  bool Created() const { return m_created; }

  // Handlers.
  void grdMainSelectCell(int row, int column);
  void cmbDataTypesExit();
  void cmbNullExit();
  void btnCreateTableClick();
  void btnCopyToClipboardClick();
  void DeleteRow1Click();
  void Startover1Click();

  qintptr WndProc(TMessage& msg, bool& handled) override;

protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  void SetUpGrid();
  QString Cell(int row, int column) const;
  void SetCell(int row, int column, const QString& text);
  void PlaceCombo(class QComboBox* combo, int row, int column);
  QList<TNewTableRow> Rows() const;

  TDirectDB* m_db = nullptr;
  TDBPlugin* m_plugin = nullptr;
  QPointer<QObject> m_diagram;
  bool m_ready = false;
  bool m_created = false;
  bool m_building = false;
};
