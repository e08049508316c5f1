/*
 * Shows a script in an editable dialog and returns the edited text only when the dialog is
 * accepted through its Close button, otherwise the script it was given. Save writes the editor's
 * text to a chosen file, and Copy puts all of it on the clipboard.
 */
#include "app/ScriptW.h"
#include "ui_ScriptW.h"

#include "app/Confedit.h"
#include "core/Glob.h"
#include "platform/Files.h"

#include <QFile>

TfrmSQLScript::TfrmSQLScript(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmSQLScript) {
  ui->setupUi(this);
  ConfigureSQLEditor(ui->txtMain);
  dlgSave.Kind = TFileDialogKind::Save;
  dlgSave.Filter = QStringLiteral("SQL File|*.sql|Text File|*.txt");
  dlgSave.DefaultExt = QStringLiteral("sql");
  dlgSave.Owner = this;
  connect(ui->btnClose, &QPushButton::clicked, this, &TfrmSQLScript::btnCloseClick);
  connect(ui->btnSave, &QPushButton::clicked, this, &TfrmSQLScript::btnSaveClick);
  connect(ui->btnCopy, &QPushButton::clicked, this, &TfrmSQLScript::btnCopyClick);
}

TfrmSQLScript::~TfrmSQLScript() { delete ui; }

QString TfrmSQLScript::ShowScript(const QString& caption, const QString& script) {
  ui->txtMain->setText(script);
  setWindowTitle(caption);
  ui->txtMain->setFocus();
  // Only btnCloseClick accepts, so leaving any other way (Escape, the window's close box) drops
  // the edits and returns script unchanged.
  if (exec() != QDialog::Accepted)
    return script;
  QString text = ui->txtMain->text();
  // A non-empty text always ends in a line break: "select 1" comes back as "select 1\n", while
  // empty text stays empty.
  if (!text.isEmpty() && !text.endsWith(u'\n'))
    text += u'\n';
  return text;
}

void TfrmSQLScript::btnCloseClick() { accept(); }

void TfrmSQLScript::btnSaveClick() {
  const QString fileName = PromptFile(dlgSave);
  // An empty name writes nothing.
  if (fileName.isEmpty())
    return;
  SetBusy(true);
  QString text = ui->txtMain->text();
  if (!text.isEmpty() && !text.endsWith(u'\n'))
    text += u'\n';
  // A script of names and definitions, no data: readable as the umask allows; never written
  // through a symbolic link.
  QString error;
  const bool ok = WriteFileAtomic(fileName, text.toUtf8(), TFileAccess::Public, error);
  SetBusy(false);
  if (ok)
    ShowInfo(QStringLiteral("File successfully saved"));
  else
    ShowError(error);
}

void TfrmSQLScript::btnCopyClick() {
  // Copy takes only the selection, so everything is selected first, and it stays selected
  // afterwards.
  ui->txtMain->selectAll(true);
  ui->txtMain->copy();
  ShowInfo(QStringLiteral("Text copied to clipboard"));
}
