/*
 * Runs the non-modal, always-on-top history window. ShowHistory borrows the query window's list,
 * numbers the combo box from 1 to n and shows the first entry; choosing a number shows that entry
 * through ShowEntry. Run again sends WM_RUN_HISTORY_ENTRY to targetWindow with the zero-based
 * combo index, and Copy puts the whole editor text on the clipboard.
 */
#include "app/cmdHist.h"

#include "app/Confedit.h"
#include "platform/Messages.h"

#include "ui_cmdHist.h"

#include <QStyle>

TfrmCmdHistory::TfrmCmdHistory(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmCmdHistory) {
  ui->setupUi(this);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setModal(false);
  QStyle* st = style();
  ui->btnClose->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));
  ui->btnRunAgain->setIcon(st->standardIcon(QStyle::SP_MediaPlay));
  ui->btnCopy2Clipboard->setIcon(st->standardIcon(QStyle::SP_FileDialogContentsView));
  connect(ui->btnClose, &QToolButton::clicked, this, &TfrmCmdHistory::btnCloseClick);
  connect(ui->btnRunAgain, &QToolButton::clicked, this, &TfrmCmdHistory::btnRunAgainClick);
  connect(ui->btnCopy2Clipboard, &QToolButton::clicked, this, &TfrmCmdHistory::btnCopy2ClipboardClick);
  connect(ui->cmbCmdNumber, &QComboBox::activated, this, &TfrmCmdHistory::cmbCmdNumberClick);
  ConfigureSQLEditor(ui->txtMain);
}

TfrmCmdHistory::~TfrmCmdHistory() { delete ui; }

void TfrmCmdHistory::ShowHistory(const QStringList* list) {
  history = list;
  ui->cmbCmdNumber->clear();
  // With a null list the count is 0, so the combo box stays empty and the editor keeps its earlier
  // text.
  const int count = history ? int(history->size()) : 0;
  for (int i = 1; i <= count; ++i)
    ui->cmbCmdNumber->addItem(QString::number(i));
  if (count > 0) {
    ui->cmbCmdNumber->setCurrentIndex(0);
    ShowEntry(0);
  }
  show();
  raise();
  activateWindow();
}

void TfrmCmdHistory::ShowEntry(int n) {
  // n is checked against the live list. A number from an earlier fill that now lies past the end
  // leaves the editor unchanged.
  if (history && n >= 0 && n < history->size())
    ui->txtMain->setText(history->at(n));
}

void TfrmCmdHistory::cmbCmdNumberClick(int index) { ShowEntry(index); }

void TfrmCmdHistory::btnCloseClick() { hide(); }

void TfrmCmdHistory::btnRunAgainClick() {
  // Without a target window the click does nothing.
  if (targetWindow)
    SendMessage(targetWindow, WM_RUN_HISTORY_ENTRY, ui->cmbCmdNumber->currentIndex(), 0);
}

void TfrmCmdHistory::btnCopy2ClipboardClick() {
  // The caret position is saved before selectAll and restored after the copy, so copying does not
  // move the caret.
  int line = 0, index = 0;
  ui->txtMain->getCursorPosition(&line, &index);
  ui->txtMain->selectAll();
  ui->txtMain->copy();
  ui->txtMain->setCursorPosition(line, index);
}
