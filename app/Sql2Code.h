#pragma once
// The SQL to code dialog: writes program code that builds a given SQL text in a string variable,
// in Visual Basic, C# or Java, for the user to copy into an application. The code is written
// again whenever the language or the variable name changes; the SQL is never run or checked.
//
// The generated code compiles and holds exactly the SQL it was given: quotes (and, for Java and
// C#, backslashes) are escaped, and every line of the SQL but the last ends with a line break
// inside the string, so that its lines never run together.
//
// The caller creates the dialog, calls doModal and frees it; nothing is kept between uses.
#include <QDialog>
#include <QString>
#include <QStringList>

namespace Ui {
class TfrmSql2Code;
}

// The lines of code that build sql in the variable, for the language "Visual Basic", "C-Sharp"
// or "Java"; none for any other language.
QStringList SqlToCode(const QString& language, const QString& variable, const QString& sql);

class TfrmSql2Code : public QDialog {
  Q_OBJECT
public:
  explicit TfrmSql2Code(QWidget* owner = nullptr);
  ~TfrmSql2Code() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmSql2Code* ui;

  // Keeps the SQL, writes the code for the current language and variable name and shows the
  // dialog modally.
  void doModal(const QString& sql);
  // Writes the code again into txtAnswer.
  void Generate();

  void cmbLanguageClick();
  void txtVariableNameChange();
  void btnCopyClick();
  void btnCloseClick();

private:
  void FormCreate();

  QString m_sql;
};
