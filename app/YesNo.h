#pragma once
// A yes/no question with a "Don't ask this question again" box.

#include <QDialog>

namespace Ui {
class TfrmAskYesNo;
}

class TfrmAskYesNo : public QDialog {
  Q_OBJECT
public:
  explicit TfrmAskYesNo(QWidget* owner = nullptr);
  ~TfrmAskYesNo() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmAskYesNo* ui;

  // Shows the question modally. Returns 0 No, 1 No and don't ask again, 2 Yes, 3 Yes and don't
  // ask again; 0 when the window was closed with its close box. Escape does nothing.
  int Ask(const QString& message, const QString& caption, bool defaultNo);

  int result = 0;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void btnYesClick();
  void btnNoClick();
};
