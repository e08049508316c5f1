/*
 * Shows a fixed-size modal yes/no question and returns one code combining the button pressed with
 * the "don't ask" choice. Ask resets result, sets the title, message and default button, then
 * blocks in exec. Each click handler sets result and accepts. Escape is swallowed, so only a
 * button or the close box ends the dialog.
 */
#include "app/YesNo.h"
#include "ui_YesNo.h"

#include <QKeyEvent>

TfrmAskYesNo::TfrmAskYesNo(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmAskYesNo) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  connect(ui->btnYes, &QPushButton::clicked, this, &TfrmAskYesNo::btnYesClick);
  connect(ui->btnNo, &QPushButton::clicked, this, &TfrmAskYesNo::btnNoClick);
}

TfrmAskYesNo::~TfrmAskYesNo() { delete ui; }

int TfrmAskYesNo::Ask(const QString& message, const QString& caption, bool defaultNo) {
  result = 0;
  setWindowTitle(caption);
  ui->lblMessage->setText(message);
  ui->btnYes->setAutoDefault(!defaultNo);
  ui->btnNo->setAutoDefault(defaultNo);
  ui->btnYes->setDefault(!defaultNo);
  ui->btnNo->setDefault(defaultNo);
  (defaultNo ? ui->btnNo : ui->btnYes)->setFocus();
  exec();
  return result;
}

void TfrmAskYesNo::btnYesClick() {
  // Yes gives 2, or 3 when the don't-ask box is checked; No gives 0 or 1 in the same way.
  result = ui->rdbDontAsk->isChecked() ? 3 : 2;
  accept();
}

void TfrmAskYesNo::btnNoClick() {
  result = ui->rdbDontAsk->isChecked() ? 1 : 0;
  accept();
}

void TfrmAskYesNo::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
