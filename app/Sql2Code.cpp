/*
 * Turns SQL text into source lines that build that text in a string variable, and shows them in a
 * dialog. SqlLines splits the SQL into lines, CEscaped escapes each line for Java and C#, and
 * SqlToCode assembles the statements. Generate reads the language box, the variable name and the
 * SQL kept by doModal, then writes the joined result into txtAnswer. It runs again on every
 * language or name change.
 */
#include "app/Sql2Code.h"

#include "ui_Sql2Code.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>

namespace {

// The SQL's lines: split at CR LF, CR or LF; a final line break makes no empty last line.
QStringList SqlLines(const QString& sql) {
  QStringList lines;
  const int n = int(sql.size());
  // For "a\r\nb\n": "a" ends at the CR, the LF after it is skipped and start becomes 3; "b" ends
  // at 4 and start becomes 5, which ends the loop. The result is ["a","b"]. An empty SQL gives no
  // lines.
  for (int start = 0; start < n;) {
    int end = start;
    while (end < n && sql.at(end) != u'\r' && sql.at(end) != u'\n')
      ++end;
    lines << sql.mid(start, end - start);
    if (end < n && sql.at(end) == u'\r' && end + 1 < n && sql.at(end + 1) == u'\n')
      ++end;
    start = end + 1;
  }
  return lines;
}

// A line inside a C-family string literal: backslash and double quote escaped.
QString CEscaped(QString line) {
  line.replace(u'\\', QStringLiteral("\\\\"));
  line.replace(u'"', QStringLiteral("\\\""));
  return line;
}

} // namespace

QStringList SqlToCode(const QString& language, const QString& v, const QString& sql) {
  const QStringList lines = SqlLines(sql);
  QStringList code;
  const bool java = language == QLatin1String("Java");
  if (java || language == QLatin1String("C-Sharp")) {
    const QString type = java ? QStringLiteral("StringBuffer") : QStringLiteral("StringBuilder");
    const QString append = java ? QStringLiteral(".append(\"") : QStringLiteral(".Append(\"");
    // The capacity is the SQL length plus 10; for a 20-character SQL this gives "new
    // StringBuffer(30)".
    code << type + u' ' + v + QStringLiteral(" = new ") + type + u'(' + QString::number(sql.size() + 10) +
                QStringLiteral(");");
    code << QString();
    for (int i = 0; i < lines.size(); ++i) {
      const QString head = v + append + CEscaped(lines.at(i));
      // Every line but the last chains a second append of the escaped CR LF. For lines "a" and "b"
      // in C# this gives `v.Append("a").Append("\r\n");` and then `v.Append("b");`.
      if (i + 1 < lines.size())
        code << head + QStringLiteral("\")") + append + QStringLiteral("\\r\\n\");");
      else
        code << head + QStringLiteral("\");");
    }
  } else if (language == QLatin1String("Visual Basic")) {
    for (int i = 0; i < lines.size(); ++i) {
      QString line = lines.at(i);
      // Visual Basic doubles quotes and leaves backslashes as they are.
      line.replace(u'"', QStringLiteral("\"\""));
      QString stmt = i == 0 ? v + QStringLiteral(" = \"") + line + u'"'
                            : v + QStringLiteral(" = ") + v + QStringLiteral(" & \"") + line + u'"';
      if (i + 1 < lines.size())
        stmt += QStringLiteral(" & vbCrLf");
      code << stmt;
    }
  }
  return code;
}

TfrmSql2Code::TfrmSql2Code(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmSql2Code) {
  ui->setupUi(this);
  QFont mono(QStringLiteral("Courier New"));
  mono.setStyleHint(QFont::TypeWriter);
  if (!QFontDatabase::hasFamily(mono.family()))
    mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  ui->txtAnswer->setFont(mono);
  connect(ui->cmbLanguage, &QComboBox::currentIndexChanged, this, &TfrmSql2Code::cmbLanguageClick);
  connect(ui->txtVariableName, &QLineEdit::textChanged, this, &TfrmSql2Code::txtVariableNameChange);
  connect(ui->btnCopy, &QPushButton::clicked, this, &TfrmSql2Code::btnCopyClick);
  connect(ui->btnClose, &QPushButton::clicked, this, &TfrmSql2Code::btnCloseClick);
  FormCreate();
}

TfrmSql2Code::~TfrmSql2Code() { delete ui; }

void TfrmSql2Code::FormCreate() {
  // Blocking both signals keeps the defaults from calling Generate on an empty SQL; doModal writes
  // the code once the SQL is set.
  const QSignalBlocker blockName(ui->txtVariableName);
  const QSignalBlocker blockLanguage(ui->cmbLanguage);
  ui->txtVariableName->setText(QStringLiteral("sqlstr"));
  ui->cmbLanguage->clear();
  ui->cmbLanguage->addItems({QStringLiteral("Visual Basic"), QStringLiteral("C-Sharp"), QStringLiteral("Java")});
  ui->cmbLanguage->setCurrentIndex(0);
}

void TfrmSql2Code::doModal(const QString& sql) {
  m_sql = sql;
  Generate();
  exec();
}

void TfrmSql2Code::Generate() {
  ui->txtAnswer->clear();
  // An empty language box gives index -1, and txtAnswer then stays cleared.
  if (ui->cmbLanguage->currentIndex() < 0)
    return;
  ui->txtAnswer->setPlainText(SqlToCode(ui->cmbLanguage->currentText(), ui->txtVariableName->text(), m_sql).join(u'\n'));
}

void TfrmSql2Code::cmbLanguageClick() { Generate(); }

void TfrmSql2Code::txtVariableNameChange() { Generate(); }

void TfrmSql2Code::btnCopyClick() {
  // The whole generated text goes to the clipboard and stays selected afterwards.
  ui->txtAnswer->selectAll();
  ui->txtAnswer->copy();
}

void TfrmSql2Code::btnCloseClick() { close(); }
