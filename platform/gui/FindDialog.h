#pragma once
// The toolkit's common find dialog as the forms use it: a modeless box with a text to find and a
// "Find Next" button that reports through the Find signal, and Cancel. The dialog itself does not
// search; its owner reads FindText() when Find arrives. Shown with Execute, closed with CloseDialog.
#include <QDialog>

class QLineEdit;
class QPushButton;

class TFindDialog : public QDialog {
  Q_OBJECT
public:
  explicit TFindDialog(QWidget* owner = nullptr);

  QString FindText() const;
  void SetFindText(const QString& text);
  // Shows the dialog (or brings it to the front) with the focus in its text.
  void Execute();
  void CloseDialog();

  QLineEdit* edtFind = nullptr;
  QPushButton* btnFindNext = nullptr;
  QPushButton* btnCancel = nullptr;

signals:
  void Find();
};
