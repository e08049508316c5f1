#pragma once
// TfrmGridPrintWizard, "Result Printing Wizard": the options of a result grid print (font, maximum
// column width, alternate row colours, whether the SQL is printed), stored in KorvelConfiguration,
// and the title of this print, which is not stored. Shown modally once by the grid printing of
// the query window (export/WorkPrint), which reads getTitle() after it closed with OK.
//
// OK checks every field before storing any: a maximum width that is not a number of inches above
// 0 keeps the dialog open with a message. Cancel stores nothing.
#include <QDialog>

namespace Ui {
class TfrmGridPrintWizard;
}

class TfrmGridPrintWizard : public QDialog {
  Q_OBJECT
public:
  explicit TfrmGridPrintWizard(QWidget* owner = nullptr);
  ~TfrmGridPrintWizard() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmGridPrintWizard* ui;

  void FormCreate();
  void btnFontBrowseClick();
  void btnOkClick();

  QString getTitle() const { return title; }
  QString getFontName() const { return fontName; }
  int getFontSize() const { return fontSize; }

  // The width text as a number of inches: false unless it reads as a number above 0 (with a point
  // or the system's decimal separator).
  static bool ParseMaxWidth(const QString& text, float& inches);

private:
  void ShowFont();

  QString fontName;
  int fontSize = 8;
  QString title;
};
