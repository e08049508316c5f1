#pragma once
// The script window: a generated SQL script shown for editing, saving and copying.
#include "platform/Prompts.h"

#include <QDialog>

namespace Ui {
class TfrmSQLScript;
}

class TfrmSQLScript : public QDialog {
  Q_OBJECT
public:
  explicit TfrmSQLScript(QWidget* owner = nullptr);
  ~TfrmSQLScript() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmSQLScript* ui;

  // Shows the script modally under the caption. Closed with "&Close": the edited text, each line
  // ended by a line break; closed any other way: the script as it was given.
  QString ShowScript(const QString& caption, const QString& script);

  TFileRequest dlgSave;

private:
  void btnCloseClick();
  void btnSaveClick();
  void btnCopyClick();
};
