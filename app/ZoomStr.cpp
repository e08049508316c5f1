/*
 * Shows one text in a modal dialog whose editor uses Courier New. showText fills the editor and
 * blocks in exec, and each time the window is shown it is recentred on its screen's available
 * area.
 */
#include "app/ZoomStr.h"
#include "ui_ZoomStr.h"

#include "app/EditSQL.h"

#include <QScreen>

TfrmZoom::TfrmZoom(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmZoom) {
  ui->setupUi(this);
  ui->txtMain->setFont(CourierNewFont());
}

TfrmZoom::~TfrmZoom() { delete ui; }

void TfrmZoom::showText(const QString& text) {
  ui->txtMain->setPlainText(text);
  exec();
}

void TfrmZoom::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centred on the screen.
  if (QScreen* s = screen()) {
    QRect r = frameGeometry();
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
  }
}
