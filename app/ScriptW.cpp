#include "app/ScriptW.h"
#include "ui_ScriptW.h"

#include "app/Confedit.h"
#include "core/Glob.h"

#include <QFile>
#include <QSaveFile>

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
  if (exec() != QDialog::Accepted)
    return script;
  QString text = ui->txtMain->text();
  if (!text.isEmpty() && !text.endsWith(u'\n'))
    text += u'\n';
  return text;
}

void TfrmSQLScript::btnCloseClick() { accept(); }

void TfrmSQLScript::btnSaveClick() {
  const QString fileName = PromptFile(dlgSave);
  if (fileName.isEmpty())
    return;
  SetBusy(true);
  QString text = ui->txtMain->text();
  if (!text.isEmpty() && !text.endsWith(u'\n'))
    text += u'\n';
  QSaveFile f(fileName);
  bool ok = f.open(QIODevice::WriteOnly);
  if (ok) {
    f.write(text.toUtf8());
    ok = f.commit();
  }
  SetBusy(false);
  if (ok)
    ShowInfo(QStringLiteral("File successfully saved"));
  else
    ShowError(QStringLiteral("The file ") + fileName + QStringLiteral(" could not be written: ") + f.errorString());
}

void TfrmSQLScript::btnCopyClick() {
  ui->txtMain->selectAll(true);
  ui->txtMain->copy();
  ShowInfo(QStringLiteral("Text copied to clipboard"));
}
