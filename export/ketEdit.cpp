#include "export/ketEdit.h"
#include "ui_ketEdit.h"

#include "app/Confedit.h"
#include "core/Glob.h"

#include <QScreen>

TfrmKetEditor::TfrmKetEditor(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmKetEditor) {
  ui->setupUi(this);
  dlgOpen.Kind = TFileDialogKind::Open;
  dlgOpen.DefaultExt = QStringLiteral("ket");
  dlgOpen.Filter = QStringLiteral("Korvel Export Template|*.ket");
  dlgOpen.Owner = this;
  connect(ui->btnLoadFile, &QPushButton::clicked, this, &TfrmKetEditor::btnLoadFileClick);
  connect(ui->btnSaveFile, &QPushButton::clicked, this, &TfrmKetEditor::btnSaveFileClick);
  connect(ui->btnClose, &QPushButton::clicked, this, &TfrmKetEditor::btnCloseClick);
  FormCreate();
}

TfrmKetEditor::~TfrmKetEditor() { delete ui; }

void TfrmKetEditor::FormCreate() {
  for (QsciScintilla* editor : {ui->txtSSQL, ui->txtTSQL, ui->txtFSQL})
    ConfigureSQLEditor(editor);
  ui->pgcMain->setCurrentWidget(ui->tbDB);
  ui->btnSaveFile->setEnabled(false);
}

void TfrmKetEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centred on the screen.
  if (QScreen* s = screen()) {
    QRect r = frameGeometry();
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
  }
}

void TfrmKetEditor::btnLoadFileClick() {
  ui->btnSaveFile->setEnabled(false);
  const QString fileName = PromptFile(dlgOpen);
  if (fileName.isEmpty())
    return;
  m_fmt = std::make_unique<TExpFmt>(fileName, TExpFmt::KindTable);
  const bool read = ui->chkVersion39->isChecked() ? m_fmt->ReadOldFormat() : m_fmt->ReadFromFile();
  if (!read) {
    ShowInfo(QStringLiteral("Unable to read template file"));
    return;
  }
  QString user, password, dsn, targetUser, targetPassword, targetDsn, sourceSQL, targetSQL;
  m_fmt->GetTransferInfo(user, password, dsn, targetUser, targetPassword, targetDsn, m_table, m_owner, sourceSQL, targetSQL);
  if (m_fmt->GetKind() == TExpFmt::KindText) {
    ui->pgcMain->setCurrentWidget(ui->tbText);
    ui->txtFUID->setText(user);
    ui->txtFPWD->setText(password);
    ui->txtFDSN->setText(dsn);
    ui->txtFOutputFileName->setText(m_fmt->GetOutputFile());
    ui->txtFFieldSeperator->setText(m_fmt->GetDelimiter());
    ui->chkFixedLength->setChecked(m_fmt->IsFixedWidth());
    ui->chkIncTitle->setChecked(m_fmt->IncludeColumnNames());
    ui->chkWriteNulls->setChecked(m_fmt->ReplaceNulls());
    ui->txtFSQL->setText(sourceSQL);
  } else {
    ui->pgcMain->setCurrentWidget(ui->tbDB);
    ui->txtSUID->setText(user);
    ui->txtSPWD->setText(password);
    ui->txtSDSN->setText(dsn);
    ui->txtTUID->setText(targetUser);
    ui->txtTPWD->setText(targetPassword);
    ui->txtTDSN->setText(targetDsn);
    ui->txtSSQL->setText(sourceSQL);
    ui->txtTSQL->setText(targetSQL);
  }
  ui->btnSaveFile->setEnabled(true);
}

void TfrmKetEditor::btnSaveFileClick() {
  if (!m_fmt)
    return;
  if (m_fmt->GetKind() == TExpFmt::KindText)
    m_fmt->SetTextExport(ui->txtFUID->text(), ui->txtFPWD->text(), ui->txtFDSN->text(), ui->txtFOutputFileName->text(),
                         ui->txtFFieldSeperator->text(), ui->chkFixedLength->isChecked(), ui->chkIncTitle->isChecked(),
                         ui->txtFSQL->text(), ui->chkWriteNulls->isChecked() ? 1 : 0);
  else
    m_fmt->SetTableTransfer(ui->txtSUID->text(), ui->txtSPWD->text(), ui->txtSDSN->text(), ui->txtTUID->text(),
                            ui->txtTPWD->text(), ui->txtTDSN->text(), m_table, m_owner, ui->txtSSQL->text(),
                            ui->txtTSQL->text());
  // A file that was not written is said so, never reported as saved.
  if (m_fmt->WriteToFile())
    ShowMessage(QStringLiteral("File successfully saved"));
  else
    ShowError(m_fmt->GetLastError());
}

void TfrmKetEditor::btnCloseClick() { close(); }
