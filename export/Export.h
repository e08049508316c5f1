#pragma once
// TfrmExport, the "Data Export Wizard": turns the query of a query window into an export template
// (TExpFmt) and runs it with the transfer engine (TXFerData). The user picks an existing template
// or builds a new one page by page: a text file, or an existing or new table of the query window's
// data source ("current") or of another one, the target table, the map of result columns onto
// table columns (TColumnMap), the CREATE TABLE statement of a new table, and whether the template
// is run, saved, or both.
//
// The query window creates the wizard, calls Start and destroys it when Start returns. The wizard
// borrows the window's connection (it never frees it) and prepares the query once on a statement
// of its own on that connection, to read the result columns; for a table target it opens a second
// connection of its own (through the login dialog for another data source), which lists the
// tables, reads their columns and creates a new table, and which it frees when the target option
// changes and when it closes. The transfer opens its own connections from the template.
//
// A template that is only run is written, mode 0600, to a file of the run's own in the system's
// temporary folder and removed after the run; no other file is ever removed. During a run the
// wizard is the transfer's progress window (WM_JOB_STATUS): Next, Back and Finish are off, and
// Cancel or closing the window stops the run after its current row and closes the wizard once the
// run has returned. Everything runs on the GUI thread.
#include "export/ExportMap.h"
#include "platform/Messages.h"
#include "platform/Prompts.h"

#include <sql.h>

#include <QDialog>

#include <memory>

class TDBFields;
class TDirectDB;
class TXFerData;

namespace Ui {
class TfrmExport;
}

class TfrmExport : public QDialog, public TMessageTarget {
  Q_OBJECT
public:
  // The export options, as GetExportOption numbers them.
  enum : int { OptionTextFile = 1, OptionExistingCurrent, OptionNewCurrent, OptionExistingOther, OptionNewOther };

  explicit TfrmExport(QWidget* owner = nullptr);
  ~TfrmExport() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmExport* ui;

  // Keeps the query and the source connection's login values, prepares the pages and shows the
  // wizard modally. The connection is borrowed. When no statement can be allocated on it, its
  // ODBC error is shown and the wizard is not.
  void Start(const QString& sql, const QString& userID, const QString& password, const QString& dsn,
             TDirectDB* source);

  // Event handlers.
  void btnNextClick();
  void btnBackClick();
  void btnCancelClick();
  void btnFinishClick();
  void btnExistingTemplateClick(int tag);
  void btnBrowseTemplateClick(int tag);
  void rdbTextFileClick();
  void btnBrowseClick();
  void btnRunOnlyClick();
  void btnModifyQueryClick();
  void btnDebugClick();
  void grdMapDblClick();
  void btnUpClick();
  void btnDownClick();

  // Pages.
  int GetExportOption() const;
  bool ShowSummary();
  bool SaveTemplate();
  bool RunTemplate();
  void LoadRecentTemplates();
  void StoreRecentTemplates();

  // The table route.
  bool OpenTargetWhenNeeded();
  bool ConnectTarget();
  void FillTableList();
  bool PreparedInputQuery();
  bool GetColumnsFromInputQuery();
  void ShowSourceColumns();
  bool GetTargetColumns();
  void ShowTargetColumns();
  void ClearMap();
  QString BuildCreateTable();
  bool CreateTargetTable();
  void BuildInsertStatement();

  const TColumnMap& Map() const { return map; }
  QString GetInsertStatement() const { return insertStatement; }
  QString GetTextFilePath() const { return textFilePath; }
  TDirectDB* GetTargetConnection() const { return target.get(); }
  // How often the query was prepared on the source statement (once per wizard).
  int GetPrepareCount() const { return prepareCount; }
  // Whether an export is running.
  bool IsRunning() const { return running; }

  TFileRequest dlgSave;
  TFileRequest dlgOpen;

  qintptr WndProc(TMessage& msg, bool& handled) override;
  // Refused while an export runs: the run is asked to stop and the wizard closes after it.
  void reject() override;

protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void ShowPage(QWidget* page);
  void NextFromOpening();
  void NextFromSelectOption();
  void NextFromTextFile();
  void NextFromInsertQuery();
  void NextFromPickTable();
  void NextFromMapCols();
  // Says so (and gives false) when owner or name is longer than the template's field.
  bool TableFitsTemplate(const QString& owner, const QString& name);
  // The owner and name of the new table typed in txtTableName.
  void TypedTableParts(QString& owner, QString& name) const;
  void NextFromSaveTmp();
  // Prepares and describes the query once; later calls clear the map. logged: whether failures
  // go to the debug log.
  bool ReadSourceColumns(bool logged);
  void SetRunning(bool on);
  void RefreshMap();
  // Up or Down: moves the current target column of the map.
  void MoveTargetColumn(bool up);
  // The table template of the wizard's choices (for Finish and the debug button).
  bool WriteTableTemplate(const QString& fileName);
  bool NamesFitTemplate();
  QString SelectedTable() const;
  // The selected target table's owner and name, apart as the catalog gave them; false when none.
  bool SelectedTableParts(QString& owner, QString& name) const;
  void AddTableItem(const QString& owner, const QString& name);
  bool SaveOnlyDown() const;
  bool RunOnlyDown() const;
  bool RunAndSaveDown() const;

  TDirectDB* source = nullptr;       // borrowed
  std::unique_ptr<TDirectDB> target; // owned
  SQLHSTMT sourceStatement = SQL_NULL_HSTMT;
  QString sql;
  QString textFilePath;
  QString sourceUser, sourcePassword, sourceDsn;
  QString targetUser, targetPassword, targetDsn;
  QList<TDBFields*> sourceColumns;   // owned
  QList<TDBFields*> targetColumns;   // owned
  bool targetConnected = false;
  bool prepared = false;
  int prepareCount = 0;
  int targetOption = 0;
  QString insertStatement;
  QString createStatement;
  TColumnMap map;
  TRecentTemplates recent;
  QString runOnlyFile;               // the temporary template of this run, while it exists
  TXFerData* transfer = nullptr;     // during a run
  bool running = false;
  bool closeAfterRun = false;
  bool cancelledRun = false;         // Cancel was pressed during the run
};
