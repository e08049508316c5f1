/*
 * Shows a modal dialog whose plain-text box holds a SQL text in a fixed-pitch font. EditSQL fills
 * the box, runs the dialog and hands back the box's text only when Ok accepted it; otherwise it
 * returns the text it was given.
 */
#include "app/EditSQL.h"
#include "ui_EditSQL.h"

#include <QFontDatabase>
#include <QFontInfo>

QFont CourierNewFont(int pointSize) {
  QFont f(QStringLiteral("Courier New"));
  f.setStyleHint(QFont::TypeWriter);
  // When Courier New is missing or not fixed-pitch, the system's fixed font takes its place, so
  // the family asked for is not kept.
  if (!QFontInfo(f).fixedPitch())
    f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The default of 0 keeps the font's own size.
  if (pointSize > 0)
    f.setPointSize(pointSize);
  return f;
}

TfrmSQL::TfrmSQL(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmSQL) {
  ui->setupUi(this);
  ui->txtMain->setFont(CourierNewFont());
  // With no default or auto-default button, Enter does not press Ok or Cancel through the dialog.
  ui->btnOK->setDefault(false);
  ui->btnOK->setAutoDefault(false);
  ui->btnCancel->setAutoDefault(false);
  connect(ui->btnOK, &QPushButton::clicked, this, &TfrmSQL::btnOKClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &TfrmSQL::btnCancelClick);
}

TfrmSQL::~TfrmSQL() { delete ui; }

QString TfrmSQL::EditSQL(const QString& text) {
  ui->txtMain->setPlainText(text);
  ui->txtMain->setFocus();
  if (exec() == QDialog::Accepted)
    return ui->txtMain->toPlainText();
  // Cancel, or closing the window, leaves the caller's text as it was.
  return text;
}

void TfrmSQL::btnOKClick() { accept(); }

void TfrmSQL::btnCancelClick() { reject(); }
