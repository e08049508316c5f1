#pragma once
// The modal box in which the user edits a SQL text that another dialog then uses.

#include <QDialog>

namespace Ui {
class TfrmSQL;
}

class TfrmSQL : public QDialog {
  Q_OBJECT
public:
  explicit TfrmSQL(QWidget* owner = nullptr);
  ~TfrmSQL() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmSQL* ui;

  // Shows text for editing; returns the edited text after Ok, else text unchanged.
  QString EditSQL(const QString& text);

private:
  void btnOKClick();
  void btnCancelClick();
};

// A fixed-pitch font of the named family that falls back to the system's fixed font.
QFont CourierNewFont(int pointSize = 0);
