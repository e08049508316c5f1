#pragma once
// The template viewer: lists the values of an export template (".ket") as text. The main window
// opens it modally when it is double-clicked in debug mode. Passwords are shown only in debug mode.
#include <QDialog>

namespace Ui {
class TfrmDebug;
}

class TfrmDebug : public QDialog {
  Q_OBJECT
public:
  explicit TfrmDebug(QWidget* owner = nullptr);
  ~TfrmDebug() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmDebug* ui;

  // Show: the values of the file named in txtKetFile.
  void Button3Click();
  // Run Test: no action.
  void Button1Click();
  void Button2Click();
};
