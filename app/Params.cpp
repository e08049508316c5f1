#include "app/Params.h"
#include "ui_Params.h"

#include "core/Glob.h"
#include "core/SqlLexer.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLocale>

namespace {

// Characters a parameter name may hold: hyphen, full stop, slash and the digits (45 to 57), the
// capital letters (65 to 90), underscore, grave accent and the small letters (95 to 122). The
// comma is not one of them: in a value list written as ::a, ::b it ends the name.
bool isNameChar(QChar c) {
  const ushort u = c.unicode();
  return (u >= 45 && u <= 57) || (u >= 65 && u <= 90) || (u >= 95 && u <= 122);
}

bool isCharacterType(qint16 t) { return t == 1 || t == 12 || t == -1; }
bool isNumericType(qint16 t) { return (t >= 2 && t <= 8) || t == -7 || t == -6 || t == -5; }
bool isDateTimeType(qint16 t) { return t == 9 || t == 10 || t == 11; }

// Whether the text reads as a date (and time) in the user's short date format.
bool readsAsDateTime(const QString& text) {
  const QLocale locale;
  const QString t = text.trimmed();
  if (t.isEmpty())
    return false;
  if (locale.toDate(t, QLocale::ShortFormat).isValid())
    return true;
  return locale.toDateTime(t, QLocale::ShortFormat).isValid();
}

} // namespace

TfrmParam::TfrmParam(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmParam) {
  ui->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFixedSize(size());
  connect(ui->lstMain, &QListWidget::currentRowChanged, this, [this] { lstMainClick(); });
  connect(ui->btnOk, &QPushButton::clicked, this, &TfrmParam::btnOkClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  ui->txtPValue->installEventFilter(this);
  ui->cmbDataType->installEventFilter(this);
}

TfrmParam::~TfrmParam() { delete ui; }

// ---- The rules ----------------------------------------------------------------------------------

QString TfrmParam::NameAt(const QString& text, qsizetype pos, qsizetype end) {
  if (end < 0 || end > text.size())
    end = text.size();
  qsizetype stop = pos;
  while (stop < end && isNameChar(text.at(stop)))
    ++stop;
  return text.mid(pos, stop - pos);
}

namespace {

// Whether a marker at position at stands where a PostgreSQL cast does: directly after a name
// character, a closing quote or a closing bracket ('5'::int, x::text, (a+b)::numeric).
bool castAt(const QString& text, qsizetype at) {
  if (at == 0)
    return false;
  const QChar prev = text.at(at - 1);
  return IsSqlNameChar(prev) || prev == u'\'' || prev == u'"' || prev == u'`' || prev == u')' || prev == u']';
}

// Walks the markers of text that stand in code (not in a literal, quoted name or comment, and not
// as a cast), left to right. visit(at, name) gets each marker's position and name and returns
// where the search goes on; a cast is passed over whole.
template <class Visit>
void walkMarkers(const QString& text, const QString& marker, TSqlLexOptions options, Visit visit) {
  if (marker.isEmpty())
    return;
  TSqlLexer lexer(text, 0, options);
  TSqlPart part;
  qsizetype from = 0;
  while (lexer.next(part)) {
    if (!part.isCode())
      continue;
    const QStringView code = QStringView(text).left(part.end);
    from = qMax(from, part.begin);
    for (qsizetype at = code.indexOf(marker, from); at >= 0; at = code.indexOf(marker, from)) {
      if (castAt(text, at)) {
        from = at + marker.size();
        continue;
      }
      from = visit(at, TfrmParam::NameAt(text, at + marker.size(), part.end));
    }
  }
}

} // namespace

QStringList TfrmParam::ScanNames(const QString& text, const QString& marker, TSqlLexOptions options) {
  QStringList names;
  walkMarkers(text, marker, options, [&](qsizetype at, const QString& name) {
    if (!names.contains(name))
      names << name;
    return at + 1; // the next search starts right after the marker's first character
  });
  return names;
}

QString TfrmParam::Substitute(const QString& text, const QString& marker, const QHash<QString, QString>& values,
                              TSqlLexOptions options) {
  QString out;
  out.reserve(text.size());
  qsizetype copied = 0;
  walkMarkers(text, marker, options, [&](qsizetype at, const QString& name) {
    const auto it = values.constFind(name);
    if (it == values.cend())
      return at + marker.size(); // a marker whose name has no value stays
    out += QStringView(text).mid(copied, at - copied);
    out += it.value();
    copied = at + marker.size() + name.size();
    return copied;
  });
  out += QStringView(text).mid(copied);
  return out;
}

QList<TParamFamily> TfrmParam::BuildFamilies(const QList<TDBTypeInfo>& typeList) {
  QList<TParamFamily> list;
  auto has = [&list](const QString& label, const QString& quote) {
    for (const TParamFamily& f : list)
      if (f.label == label && f.quote == quote)
        return true;
    return false;
  };
  for (const TDBTypeInfo& t : typeList) {
    if (t.searchable == 0)
      continue;
    // The quote is at most the last 8 characters of the literal prefix, blanks trimmed.
    const QString quote = t.literalPrefix.right(8).trimmed();
    QString label;
    bool once = true;
    if (isCharacterType(t.sqlType))
      label = QStringLiteral("Character");
    else if (isNumericType(t.sqlType))
      label = QStringLiteral("Numeric");
    else if (isDateTimeType(t.sqlType))
      label = QStringLiteral("Date time");
    else {
      label = t.typeName;
      once = false;
    }
    if (once && has(label, quote))
      continue;
    list.append(TParamFamily{label, quote});
  }
  return list;
}

QString TfrmParam::QuoteValue(const QString& value, const QString& quote) {
  QString v = value;
  if (quote == QLatin1String("'"))
    v.replace(u'\'', QStringLiteral("''"));
  return quote + v + quote;
}

// ---- The dialog ---------------------------------------------------------------------------------

bool TfrmParam::Execute(QString& text, const QList<TDBTypeInfo>& types, const QString& paramMarker,
                        TSqlLexOptions options) {
  sqlText = text;
  marker = paramMarker;
  lexOptions = options;
  typeList = types;
  for (TSQLParam& p : params)
    p.used = false;

  const QStringList names = ScanNames(text, marker, lexOptions);
  if (names.isEmpty())
    return true;
  for (const QString& name : names) {
    bool known = false;
    for (TSQLParam& p : params)
      if (p.name == name) {
        p.used = true;
        known = true;
        break;
      }
    if (!known) {
      TSQLParam p;
      p.name = name;
      p.used = true;
      params.append(p);
    }
  }

  listed.clear();
  shown = -1;
  {
    // Only while the list is filled: during the dialog every change of row shows its parameter.
    const QSignalBlocker block(ui->lstMain);
    ui->lstMain->clear();
    for (int i = 0; i < params.size(); ++i)
      if (params.at(i).used) {
        listed << i;
        ui->lstMain->addItem(params.at(i).name);
      }
    fillFamilies();
    ui->lstMain->setCurrentRow(0);
  }
  showSelected();

  if (exec() != QDialog::Accepted)
    return false;
  text = sqlText;
  return true;
}

void TfrmParam::fillFamilies() {
  families = BuildFamilies(typeList);
  const QSignalBlocker block(ui->cmbDataType);
  ui->cmbDataType->clear();
  for (const TParamFamily& f : families)
    ui->cmbDataType->addItem(f.label, f.quote);
}

int TfrmParam::selectedParam() const {
  const int row = ui->lstMain->currentRow();
  return row >= 0 && row < listed.size() ? listed.at(row) : -1;
}

void TfrmParam::showSelected() {
  const int i = selectedParam();
  shown = i;
  if (i < 0)
    return;
  const TSQLParam& p = params.at(i);
  ui->txtPValue->setText(p.value);
  ui->cmbDataType->setCurrentIndex(p.typeIndex >= 0 && p.typeIndex < ui->cmbDataType->count() ? p.typeIndex : -1);
}

void TfrmParam::FormActivate() { ui->txtPValue->setFocus(); }

void TfrmParam::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TfrmParam::lstMainClick() {
  // What the boxes hold belongs to the parameter they show, whichever order the row change and
  // the leaving of the box come in.
  txtPValueExit();
  showSelected();
}

void TfrmParam::txtPValueExit() {
  if (shown < 0 || shown >= params.size())
    return;
  params[shown].value = ui->txtPValue->text();
  params[shown].typeIndex = ui->cmbDataType->currentIndex();
}

void TfrmParam::txtPValueKeyPress(const QString& typed, bool enter) {
  if (enter) {
    const int row = ui->lstMain->currentRow();
    if (row >= 0 && row < ui->lstMain->count() - 1) {
      txtPValueExit();
      ui->lstMain->setCurrentRow(row + 1);
      showSelected();
    } else {
      ui->btnOk->setFocus();
    }
    return;
  }
  if (typed.isEmpty() || typed.at(0).unicode() <= 31)
    return;
  const int i = selectedParam();
  if (i < 0 || params.at(i).typeIndex != -1)
    return;
  // The family is guessed from the text as it will be with the new character at its end.
  const QString text = ui->txtPValue->text() + typed;
  QString prefix;
  if (readsAsDateTime(text)) {
    prefix = QStringLiteral("Date");
  } else {
    const QString t = text.trimmed();
    prefix = QString::number(StrToIntDef(t, -9999)) == t ? QStringLiteral("Num") : QStringLiteral("Char");
  }
  for (int k = 0; k < ui->cmbDataType->count(); ++k)
    if (ui->cmbDataType->itemText(k).startsWith(prefix, Qt::CaseSensitive)) {
      ui->cmbDataType->setCurrentIndex(k);
      break;
    }
}

void TfrmParam::btnOkClick() {
  txtPValueExit(); // the value being typed counts as entered
  QHash<QString, QString> values;
  for (const TSQLParam& p : params) {
    if (!p.used)
      continue;
    if (p.value.trimmed().isEmpty() &&
        !Confirm(QStringLiteral("You did not specify a value for parameter: '") + p.name +
                 QStringLiteral("'. Do you wish to continue?")))
      return;
    QString quote;
    if (p.typeIndex < 0 || p.typeIndex >= families.size()) {
      if (!Confirm(QStringLiteral("You did not specify the data type for parameter: '") + p.name +
                   QStringLiteral("'. Do you wish to continue?")))
        return;
      quote = QStringLiteral("'");
    } else {
      quote = families.at(p.typeIndex).quote;
    }
    values.insert(p.name, QuoteValue(p.value, quote));
  }
  sqlText = Substitute(sqlText, marker, values, lexOptions);
  accept();
}

bool TfrmParam::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->txtPValue && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      txtPValueKeyPress(QString(), true);
      return true;
    }
    txtPValueKeyPress(key->text(), false);
  }
  if ((watched == ui->txtPValue || watched == ui->cmbDataType) && event->type() == QEvent::FocusOut)
    txtPValueExit();
  return QDialog::eventFilter(watched, event);
}
