#pragma once
// The zoom window: one long value shown whole, read-only.

#include <QDialog>

namespace Ui {
class TfrmZoom;
}

class TfrmZoom : public QDialog {
  Q_OBJECT
public:
  explicit TfrmZoom(QWidget* owner = nullptr);
  ~TfrmZoom() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmZoom* ui;

  // Shows the text modally.
  void showText(const QString& text);

protected:
  void showEvent(QShowEvent* event) override;
};
