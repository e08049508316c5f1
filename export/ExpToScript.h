#pragma once
// TfrmExportToScriptDlg, the "Data Scripting Wizard": the modal dialog in which the user turns a
// query's result set into an INSERT script (ExpToScriptGen). A query window opens it with its own
// connection, which the wizard borrows and never frees, the query text and a target table name
// (empty for a query from the editor).
//
// Three pages without tabs, moved through with Back and Next: tbPickTemplate (a new set of
// settings, or an existing template file whose query and table replace those passed in),
// tbOptions (new-line mode, terminator, target table, CREATE TABLE, saving the settings as a
// template) and tbResults, where Finish generates the script into the editor txtResults. During a
// run only Stop acts: the wizard neither closes nor starts a second run; afterwards Stop becomes
// "Copy" (the whole script to the clipboard) and Save writes the script to a file (0600: it holds
// data). Going back to the options and forward again allows another run.
#include "export/ExpToScriptGen.h"
#include "platform/Prompts.h"

#include <QDialog>

class TDirectDB;
class TStatusHolder;

namespace Ui {
class TfrmExportToScriptDlg;
}

class TfrmExportToScriptDlg : public QDialog {
  Q_OBJECT
public:
  explicit TfrmExportToScriptDlg(QWidget* owner = nullptr);
  ~TfrmExportToScriptDlg() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmExportToScriptDlg* ui;

  // Keeps the connection (borrowed), stores the query and the table name in the settings and
  // shows the wizard modally.
  void doModal(TDirectDB* db, const QString& query, const QString& tableName);

  // Event handlers.
  void FormCreate();
  void btnBackClick();
  void btnNextClick();
  void btnFinishClick();
  void btnCancelClick();
  void btnExistingTemplateClick();
  void btnBrowseTemplateClick();
  void chkSaveTemplateClick();
  void btnStopClick();
  void btnSaveClick();
  void chkSaveOutputToFileClick();
  void btnOutputFileBrowseClick();

  // Inner steps.
  void MovePage(bool forward);
  bool LoadTemplate();
  void ShowOptions();
  void StoreOptions();
  void SaveTemplate();
  void UpdateOutputControls();

  TExportToScript& GetSettings() { return settings; }
  // Whether a script is being generated.
  bool IsRunning() const { return statusHolder != nullptr; }

  TFileRequest dlgSave;
  TFileRequest dlgOpenTemplate;

  // Refused while a script is being generated (Escape, the close box, Close).
  void reject() override;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  TDirectDB* db = nullptr;
  TExportToScript settings;
  TStatusHolder* statusHolder = nullptr; // during a run
  bool stopCopies = false;              // the Stop button reads "Copy"
};
