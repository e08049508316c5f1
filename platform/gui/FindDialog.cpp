/*
 * Builds a modeless find box: a labelled text box beside a column of Find Next and Cancel buttons,
 * all children of the dialog. Find Next only emits Find, and only while the text is not empty; the
 * owner then reads FindText and searches. Cancel hides the dialog without destroying it, so a
 * later Execute shows it again with its text selected.
 */
#include "platform/gui/FindDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFindDialog::TFindDialog(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FindDialog"));
  setWindowTitle(QStringLiteral("Find"));
  setModal(false);
  auto* label = new QLabel(QStringLiteral("Fi&nd what:"), this);
  edtFind = new QLineEdit(this);
  edtFind->setObjectName(QStringLiteral("edtFind"));
  edtFind->setMinimumWidth(220);
  // The buddy lets the "&n" mnemonic move the focus into the text box.
  label->setBuddy(edtFind);
  btnFindNext = new QPushButton(QStringLiteral("&Find Next"), this);
  btnFindNext->setObjectName(QStringLiteral("btnFindNext"));
  // As the default button, Find Next is clicked by Enter in the text box.
  btnFindNext->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(edtFind, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(btnFindNext);
  buttons->addWidget(btnCancel);
  buttons->addStretch();
  auto* main = new QHBoxLayout(this);
  main->addLayout(row, 1);
  main->addLayout(buttons);
  connect(btnFindNext, &QPushButton::clicked, this, [this] {
    if (!FindText().isEmpty())
      emit Find();
  });
  connect(btnCancel, &QPushButton::clicked, this, &TFindDialog::CloseDialog);
  const auto enable = [this] { btnFindNext->setEnabled(!FindText().isEmpty()); };
  connect(edtFind, &QLineEdit::textChanged, this, enable);
  // Run once so that the button starts disabled when the box opens empty.
  enable();
}

QString TFindDialog::FindText() const { return edtFind->text(); }

void TFindDialog::SetFindText(const QString& text) { edtFind->setText(text); }

void TFindDialog::Execute() {
  show();
  raise();
  activateWindow();
  edtFind->setFocus();
  edtFind->selectAll();
}

void TFindDialog::CloseDialog() { hide(); }
