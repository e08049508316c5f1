// SQL to code: the lines written for each language, with the SQL's quotes and backslashes
// escaped and its lines kept apart, and the dialog that writes them again on every change.
#include "app/Sql2Code.h"
#include "support/FormSupport.h"
#include "support/TestSupport.h"


#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

// Each case pairs a language and a variable name with the exact lines SqlToCode returns. An empty
// language gives an empty list, and so does empty SQL in Visual Basic. Java and C# still write the
// declaration and a blank line for empty SQL.
TEST(SqlToCode, LinesPerLanguage) {
  struct Case {
    const char* name;
    QString language, variable, sql;
    QStringList code;
  };
  // The Java and C# declarations size the buffer as the SQL's length plus 10. These 16 characters
  // give 26, the 37-character quoted case gives 47, and empty SQL gives 10.
  const QString twoLines = QStringLiteral("select *\r\nfrom t"); // 16 characters
  // In Java and C# each line but the last appends its break as a separate escaped "\r\n" call.
  // Visual Basic instead adds vbCrLf and writes the variable again on each later line.
  const QList<Case> cases = {
      {"Java", "Java", "sqlstr", twoLines,
       {"StringBuffer sqlstr = new StringBuffer(26);", "", "sqlstr.append(\"select *\").append(\"\\r\\n\");",
        "sqlstr.append(\"from t\");"}},
      {"C#", "C-Sharp", "sqlstr", twoLines,
       {"StringBuilder sqlstr = new StringBuilder(26);", "", "sqlstr.Append(\"select *\").Append(\"\\r\\n\");",
        "sqlstr.Append(\"from t\");"}},
      {"Visual Basic: each line but the last ends with vbCrLf", "Visual Basic", "sqlstr", twoLines,
       {"sqlstr = \"select *\" & vbCrLf", "sqlstr = sqlstr & \"from t\""}},
      {"Java: quote and backslash escaped", "Java", "q", "select \"a\" from t where p like 'x\\_%'",
       {"StringBuffer q = new StringBuffer(47);", "",
        "q.append(\"select \\\"a\\\" from t where p like 'x\\\\_%'\");"}},
      {"C#: quote and backslash escaped", "C-Sharp", "q", "select \"a\\b\"",
       {"StringBuilder q = new StringBuilder(22);", "", "q.Append(\"select \\\"a\\\\b\\\"\");"}},
      {"Visual Basic: quotes doubled, backslash as it is", "Visual Basic", "q", "select \"a\\b\"",
       {"q = \"select \"\"a\\b\"\"\""}},
      {"LF and CR end lines too; a final break makes no empty line", "Visual Basic", "s", "a\nb\rc\n",
       {"s = \"a\" & vbCrLf", "s = s & \"b\" & vbCrLf", "s = s & \"c\""}},
      {"empty SQL in Java", "Java", "sqlstr", "", {"StringBuffer sqlstr = new StringBuffer(10);", ""}},
      {"empty SQL in C#", "C-Sharp", "sqlstr", "", {"StringBuilder sqlstr = new StringBuilder(10);", ""}},
      {"empty SQL in Visual Basic", "Visual Basic", "sqlstr", "", {}},
      {"an empty variable name", "Visual Basic", "", "a\nb", {" = \"a\" & vbCrLf", " =  & \"b\""}},
      {"no language", "", "sqlstr", "select 1", {}},
  };
  // The case name goes into the failure message so that a failing row can be told apart from the
  // others.
  for (const Case& c : cases)
    EXPECT_EQ(SqlToCode(c.language, c.variable, c.sql), c.code) << c.name;
}

// The form starts with Visual Basic selected and "sqlstr" as the variable. The list order fixes
// which index below chooses which language: 0 is Visual Basic, 1 is C-Sharp and 2 is Java.
TEST(SqlToCode, TheDialogWritesAgainOnEveryChange) {
  TfrmSql2Code form;
  auto* language = C<QComboBox>(&form, "cmbLanguage");
  auto* variable = C<QLineEdit>(&form, "txtVariableName");
  auto* answer = C<QPlainTextEdit>(&form, "txtAnswer");
  EXPECT_EQ(form.windowTitle(), QStringLiteral("SQL2Code Wizard"));
  EXPECT_EQ(C<QLabel>(&form, "Panel1")->text(), QStringLiteral("    SQL2Code Wizard"));
  EXPECT_EQ(variable->text(), QStringLiteral("sqlstr"));
  QStringList languages;
  for (int i = 0; i < language->count(); ++i)
    languages << language->itemText(i);
  EXPECT_EQ(languages, QStringList({"Visual Basic", "C-Sharp", "Java"}));
  EXPECT_EQ(language->currentText(), QStringLiteral("Visual Basic"));

  // The WhenShown callback runs while doModal blocks, so checked proves that the checks ran. The
  // answer joins the written lines with a plain newline.
  bool checked = false;
  WhenShown<TfrmSql2Code>([&](TfrmSql2Code* f) {
    EXPECT_EQ(answer->toPlainText(), QStringLiteral("sqlstr = \"select 1\" & vbCrLf\nsqlstr = sqlstr & \"from t\""));
    language->setCurrentIndex(2);
    EXPECT_TRUE(answer->toPlainText().startsWith(QStringLiteral("StringBuffer sqlstr = new StringBuffer(")));
    variable->setText(QStringLiteral("sb"));
    EXPECT_TRUE(answer->toPlainText().endsWith(QStringLiteral("sb.append(\"from t\");")));
    // With the variable cleared, the last Java line begins with ".append", which matches the
    // empty-name case above.
    variable->clear();
    EXPECT_TRUE(answer->toPlainText().endsWith(QStringLiteral("\n.append(\"from t\");")));
    // Index -1 leaves no language selected, which gives no lines and so an empty answer.
    language->setCurrentIndex(-1);
    EXPECT_TRUE(answer->toPlainText().isEmpty());
    language->setCurrentIndex(1);
    // Copy puts the answer text on the clipboard unchanged. Close must then end doModal, after
    // which the form is hidden.
    C<QPushButton>(f, "btnCopy")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), answer->toPlainText());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("StringBuilder ")));
    checked = true;
    C<QPushButton>(f, "btnClose")->click();
  });
  form.doModal(QStringLiteral("select 1\nfrom t"));
  EXPECT_TRUE(checked);
  EXPECT_FALSE(form.isVisible());
}
