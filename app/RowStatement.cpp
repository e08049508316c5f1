#include "app/RowStatement.h"

#include "core/DeclaredTypes.h"
#include "core/Glob.h"
#include "core/RowChange.h"
#include "core/SqlText.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"
#include "core/ValueIO.h"
#include "export/ExpToScriptGen.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr int CharacterCategory = 0;
constexpr int DateCategory = 2;

bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Frees a statement handle of its own when it goes.
struct TFreeStatement {
  SQLHSTMT st;
  ~TFreeStatement() { SQLFreeHandle(SQL_HANDLE_STMT, st); }
};

bool IsDateValue(const TRowValue& v) { return v.field && getSQLTypeCategory(v.field->SQLType) == DateCategory; }

QString ColumnName(const TSqlText& sql, const TRowValue& v) { return sql.Name(v.field ? v.field->FieldName : QString()); }

// "name = ?" conditions (and their shown form) joined by separator.
void AppendKeys(const TSqlText& sql, const QList<TRowValue>& keys, const QString& separator, TRowStatement& s) {
  for (qsizetype i = 0; i < keys.size(); ++i) {
    const TRowValue& k = keys.at(i);
    if (i > 0) {
      s.sql += separator;
      s.shown += separator;
    }
    const QString name = ColumnName(sql, k) + QStringLiteral(" = ");
    s.sql += name + u'?';
    s.shown += name + RowValueLiteral(sql, k);
    TRowValue key = k;
    key.key = true;
    s.params << key;
  }
}

// How a value is bound on SQLite: as text, or as the integer or double it is; a key's text as the
// whole text its row holds (stored), where the grid shows less of it.
struct TNumber {
  SQLSMALLINT cType = SQL_C_CHAR;
  qint64 integer = 0;
  double real = 0;
  bool stored = false;
  QByteArray text;
};

// A value of a column the grid shows in hex digits (ShownInHex), as the bytes its digits give.
struct TTypedBytes {
  bool hex = false; // the value goes as bytes
  QByteArray bytes;
};

// The bytes of value v, typed in hex digits, in t; false where it is no hex digits, with why.
bool DecodeOne(const TRowValue& v, TTypedBytes& t, QString& why) {
  const QByteArray digits = v.text.toUtf8();
  t.bytes.resize(digits.size() / 2);
  qsizetype length = 0;
  if (!DecodeHex(digits, t.bytes.data(), length)) {
    const QString shown = MessageValue(QByteArrayView(digits).first(std::min<qsizetype>(digits.size(), 200)));
    why = v.key ? QStringLiteral("The key column %1 holds '%2', which is no binary value in hex digits, so the row "
                                 "cannot be found by it. The statement was not run.")
                      .arg(v.field->FieldName, shown)
                : QStringLiteral("The value of column %1 is no binary value in hex digits: '%2'. The column holds "
                                 "bytes, each typed as two hex digits. The change was not made.")
                      .arg(v.field->FieldName, shown);
    t = TTypedBytes();
    return false;
  }
  t.hex = true;
  return true;
}

// The bytes of the values typed in hex digits (NULL aside), each in typed; false where one is no
// hex digits, with why: nothing of it may be sent, whose characters the server would keep as bytes.
// SQLite keeps each value in its own class, a text or a number in a blob column too, and the grid
// shows it so: there the form of each is decided by what the column holds (SqliteShownForms).
bool DecodeTypedHex(TValueServer server, const TRowStatement& s, std::vector<TTypedBytes>& typed, QString& why) {
  typed.assign(size_t(s.params.size()), TTypedBytes());
  for (qsizetype i = 0; i < s.params.size(); ++i) {
    const TRowValue& v = s.params.at(i);
    if (!v.field || v.text == NullValueText || !ShownInHex(server, v.field->SQLType) || server == TValueServer::SQLite)
      continue;
    if (!DecodeOne(v, typed[size_t(i)], why))
      return false;
  }
  return true;
}

enum class TLookup { Found, None, Several, Failed };

// What a key's look-up came to once its rows are read (rc: the last fetch's code): Found where
// exactly one stored value matched, else why not.
TLookup LookupOutcome(TDirectDB* db, SQLHSTMT st, SQLRETURN rc, int matches, const TRowValue& v, QString& why) {
  if (rc != SQL_NO_DATA) {
    why = db->GetErrorText(SQL_HANDLE_STMT, st, 2);
    return TLookup::Failed;
  }
  if (matches == 0)
    return TLookup::None;
  if (matches > 1) {
    why = QStringLiteral("The key column %1 holds more than one value shown as %2, so the row cannot be found by it. "
                         "The statement was not run.")
              .arg(v.field->FieldName, v.text);
    return TLookup::Several;
  }
  return TLookup::Found;
}

// The value stored in the key column of v (SQLite) that the driver shows as v's text: among the
// column's values near the number (a double shown in fifteen digits lies within a relative 1e-14
// of them), the distinct ones whose shown text is v's, each read whole (core/ValueIO.h).
TLookup LookUpKey(TDirectDB* db, const TRowStatement& s, const TRowValue& v, TNumber& found, QString& why) {
  double x = 0;
  if (!ReadDouble(v.text.toUtf8(), x) || !std::isfinite(x))
    return TLookup::None;
  const double spread = std::max(std::fabs(x) * 1e-14, 1e-300);
  double bounds[2] = {x - spread, x + spread};
  const TSqlText& text = db->SqlText();
  const QString name = text.Name(v.field->FieldName);
  const QByteArray query =
      (QStringLiteral("SELECT DISTINCT ") + ExactColumn(TValueServer::SQLite, name, *v.field, QStringLiteral("v")) +
       QStringLiteral(", ") + name + QStringLiteral(" FROM ") + text.Name(s.owner, s.table) +
       QStringLiteral(" WHERE ") + name + QStringLiteral(" >= ? AND ") + name + QStringLiteral(" <= ?"))
          .toUtf8();
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, db->GetHDBC(), &st)))
    return TLookup::Failed;
  const TFreeStatement freed{st};
  SQLLEN sizes[2] = {sizeof(double), sizeof(double)};
  if (!Ok(SQLPrepare(st, (SQLCHAR*)query.constData(), SQLINTEGER(query.size()))) ||
      !Ok(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &bounds[0], 0, &sizes[0])) ||
      !Ok(SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &bounds[1], 0, &sizes[1])) ||
      !Ok(SQLExecute(st))) {
    why = db->GetErrorText(SQL_HANDLE_STMT, st, 2);
    return TLookup::Failed;
  }
  const TValueClass declared = DeclaredClass(v.field->SQLType);
  QByteArray stored;
  int matches = 0;
  SQLRETURN rc = SQL_SUCCESS;
  while (Ok(rc = SQLFetch(st))) {
    // Numbers only lie in the range: their texts are short.
    char exact[128] = {}, shown[128] = {};
    SQLLEN exactLength = 0, shownLength = 0;
    if (!Ok(SQLGetData(st, 1, SQL_C_CHAR, exact, sizeof exact, &exactLength)) ||
        !Ok(SQLGetData(st, 2, SQL_C_CHAR, shown, sizeof shown, &shownLength)) || exactLength < 0 || shownLength < 0)
      continue;
    if (QString::fromUtf8(shown, qstrnlen(shown, sizeof shown)) != v.text)
      continue;
    const QByteArray value(exact, qstrnlen(exact, sizeof exact));
    if (matches > 0 && value == stored)
      continue;
    stored = value;
    ++matches;
  }
  if (const TLookup outcome = LookupOutcome(db, st, rc, matches, v, why); outcome != TLookup::Found)
    return outcome;
  const TValueCell cell = Cell(stored, false, true, declared);
  if (cell.cls == TValueClass::Integer && ReadInt64(cell.bytes, found.integer)) {
    found.cType = SQL_C_SBIGINT;
    return TLookup::Found;
  }
  if (cell.cls == TValueClass::Real && ReadDouble(cell.bytes, found.real)) {
    found.cType = SQL_C_DOUBLE;
    return TLookup::Found;
  }
  return TLookup::None;
}

// A value of column col of the current row, read whole as text (any length); false on failure.
bool ReadWhole(SQLHSTMT st, SQLUSMALLINT col, QByteArray& out, bool& isNull) {
  out.clear();
  isNull = false;
  char chunk[4096];
  for (;;) {
    SQLLEN length = 0;
    const SQLRETURN rc = SQLGetData(st, col, SQL_C_CHAR, chunk, sizeof chunk, &length);
    if (rc == SQL_NO_DATA)
      return true;
    if (!Ok(rc))
      return false;
    if (length == SQL_NULL_DATA) {
      isNull = true;
      return true;
    }
    // A part that filled the buffer ends in the terminating zero; the last part is length long.
    const qsizetype part = (length == SQL_NO_TOTAL || length >= SQLLEN(sizeof chunk)) ? qsizetype(sizeof chunk - 1)
                                                                                      : qsizetype(length);
    out.append(chunk, part);
    if (rc == SQL_SUCCESS)
      return true;
  }
}

// Each value of the first column of st's rows that is not NULL, read whole with its class (the
// cell's bytes live until each returns); false, with why, where one cannot be read. rc is the last
// fetch's.
bool EachWholeCell(TDirectDB* db, SQLHSTMT st, TValueClass declared, SQLRETURN& rc, QString& why,
                   const std::function<void(const TValueCell&)>& each) {
  QByteArray read;
  while (Ok(rc = SQLFetch(st))) {
    bool isNull = false;
    if (!ReadWhole(st, 1, read, isNull)) {
      why = db->GetErrorText(SQL_HANDLE_STMT, st, 2);
      return false;
    }
    if (!isNull)
      each(Cell(read, false, true, declared));
  }
  return true;
}

// The text stored in the key column of v (SQLite) that the browse grid shows as v's text. The
// grid holds a text whole, NUL bytes and all, so a stored text equal to v's is the key; a grid
// filled through the driver's plain reading holds a text only up to its first NUL, so failing that,
// among the column's texts whose part before their first NUL is v's text the distinct ones are
// read whole (core/ValueIO.h) and found gets the one there is, as its bytes.
TLookup LookUpTextKey(TDirectDB* db, const TRowStatement& s, const TRowValue& v, TNumber& found, QString& why) {
  const TSqlText& text = db->SqlText();
  const QString name = text.Name(v.field->FieldName);
  const QString bytes = QStringLiteral("CAST(%1 AS BLOB)").arg(name);
  const QString cut = QStringLiteral("instr(%1, x'00')").arg(bytes);
  // The texts that begin with the key's text and a NUL lie between it followed by the bytes 0 and
  // 1, which the key column's index finds.
  const QByteArray query =
      (QStringLiteral("SELECT DISTINCT ") + ExactColumn(TValueServer::SQLite, name, *v.field, QStringLiteral("v")) +
       QStringLiteral(" FROM ") + text.Name(s.owner, s.table) + QStringLiteral(" WHERE ") + name +
       QStringLiteral(" = ? OR (") + name + QStringLiteral(" >= ? AND ") + name + QStringLiteral(" < ? AND typeof(") +
       name + QStringLiteral(") = 'text' AND ") + cut + QStringLiteral(" > 0 AND substr(") + bytes +
       QStringLiteral(", 1, ") + cut + QStringLiteral(" - 1) = CAST(? AS BLOB))"))
          .toUtf8();
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, db->GetHDBC(), &st)))
    return TLookup::Failed;
  const TFreeStatement freed{st};
  // The driver passes a text bound with its length whole, NUL bytes and all.
  QByteArray shown = v.text.toUtf8();
  QByteArray from = shown + QByteArray(1, '\0'), to = shown + QByteArray(1, '\1');
  QByteArray* params[4] = {&shown, &from, &to, &shown};
  SQLLEN sizes[4] = {};
  bool bound = Ok(SQLPrepare(st, (SQLCHAR*)query.constData(), SQLINTEGER(query.size())));
  for (int p = 0; p < 4 && bound; ++p) {
    sizes[p] = SQLLEN(params[p]->size());
    bound = Ok(SQLBindParameter(st, SQLUSMALLINT(p + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                SQLULEN(std::max<qsizetype>(params[p]->size(), 1)), 0, params[p]->data(), sizes[p],
                                &sizes[p]));
  }
  if (!bound || !Ok(SQLExecute(st))) {
    why = db->GetErrorText(SQL_HANDLE_STMT, st, 2);
    return TLookup::Failed;
  }
  QByteArray stored;
  int matches = 0;
  bool exact = false;
  SQLRETURN rc = SQL_SUCCESS;
  const bool read = EachWholeCell(db, st, DeclaredClass(v.field->SQLType), rc, why, [&](const TValueCell& cell) {
    if (cell.cls != TValueClass::Text)
      return;
    QByteArray value = cell.bytes.toByteArray();
    if (cell.hexBlob)
      value = QByteArray::fromHex(value);
    exact = exact || value == shown;
    if (matches > 0 && value == stored)
      return;
    stored = value;
    ++matches;
  });
  if (!read)
    return TLookup::Failed;
  // A grid that holds the whole text shows exactly the stored one: that is the row's key.
  if (rc == SQL_NO_DATA && exact) {
    stored = shown;
    matches = 1;
  }
  if (const TLookup outcome = LookupOutcome(db, st, rc, matches, v, why); outcome != TLookup::Found)
    return outcome;
  found.stored = true;
  found.text = stored;
  return TLookup::Found;
}

// A value typed or shown (text) for a column SQLite keeps each value of in its own class, as the
// number it is: an integer's digits as the integer, another number's as the double; false for
// any other text.
bool SqliteOwnNumber(const QByteArray& text, bool integer, TNumber& n) {
  if (!IsDecimalNumber(text))
    return false;
  if (integer && ReadInt64(text, n.integer))
    n.cType = SQL_C_SBIGINT;
  else if (ReadDouble(text, n.real) && std::isfinite(n.real))
    n.cType = SQL_C_DOUBLE;
  else
    return false;
  return true;
}

// The value stored in the key column of v (SQLite), a column the grid shows in hex digits, that
// the grid shows as v's text: a blob as the hex digits of its bytes, any other value by its own
// class (a text whole, an integer's digits, a double as SQLite shows it). Among the column's values
// equal to the text, to the bytes of its hex digits or to the number it reads as, read whole with
// their class, the distinct ones shown as v's text; the one there is goes in found (a blob's bytes
// in bytes). Where none is, the key goes as its hex digits' bytes, or as its text.
TLookup LookUpShownKey(TDirectDB* db, const TRowStatement& s, const TRowValue& v, TNumber& found, TTypedBytes& bytes,
                       QString& why) {
  const TSqlText& sql = db->SqlText();
  const QString name = sql.Name(v.field->FieldName);
  const QByteArray query =
      (QStringLiteral("SELECT DISTINCT ") + ExactColumn(TValueServer::SQLite, name, *v.field, QStringLiteral("v")) +
       QStringLiteral(" FROM ") + sql.Name(s.owner, s.table) + QStringLiteral(" WHERE ") + name +
       QStringLiteral(" = ? OR ") + name + QStringLiteral(" = ? OR ") + name + QStringLiteral(" = ?"))
          .toUtf8();
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, db->GetHDBC(), &st)))
    return TLookup::Failed;
  const TFreeStatement freed{st};
  QByteArray text = v.text.toUtf8();
  TTypedBytes hex;
  QString ignored;
  const bool isHex = DecodeOne(v, hex, ignored);
  double number = 0;
  const bool isNumber = IsDecimalNumber(text) && ReadDouble(text, number) && std::isfinite(number);
  // The text (its length given: a NUL and all), the bytes and the number; one that the key's text
  // is not is bound as NULL, which equals nothing.
  QByteArray blob = isHex ? hex.bytes : QByteArray(1, '\0');
  SQLLEN sizes[3] = {SQLLEN(text.size()), isHex ? SQLLEN(blob.size()) : SQLLEN(SQL_NULL_DATA),
                     isNumber ? SQLLEN(sizeof number) : SQLLEN(SQL_NULL_DATA)};
  if (text.isEmpty()) {
    text = QByteArray(1, '\0');
    sizes[0] = 0;
  }
  if (!Ok(SQLPrepare(st, (SQLCHAR*)query.constData(), SQLINTEGER(query.size()))) ||
      !Ok(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                           SQLULEN(std::max<qsizetype>(text.size(), 1)), 0, text.data(), SQLLEN(text.size()),
                           &sizes[0])) ||
      !Ok(SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY,
                           SQLULEN(std::max<qsizetype>(blob.size(), 1)), 0, blob.data(), SQLLEN(blob.size()),
                           &sizes[1])) ||
      !Ok(SQLBindParameter(st, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &number, 0, &sizes[2])) ||
      !Ok(SQLExecute(st))) {
    why = db->GetErrorText(SQL_HANDLE_STMT, st, 2);
    return TLookup::Failed;
  }
  const TValueClass declared = DeclaredClass(v.field->SQLType);
  const QByteArray shown = v.text.toUtf8();
  QByteArray value, stored, scratch;
  TValueClass storedClass = TValueClass::Null;
  int matches = 0;
  SQLRETURN rc = SQL_SUCCESS;
  const bool read = EachWholeCell(db, st, declared, rc, why, [&](const TValueCell& cell) {
    value = cell.bytes.toByteArray();
    bool same = false;
    switch (cell.cls) {
    case TValueClass::Blob:
      same = value.compare(shown, Qt::CaseInsensitive) == 0;
      break;
    case TValueClass::Text:
      if (cell.hexBlob)
        value = QByteArray::fromHex(value);
      same = value == shown;
      break;
    case TValueClass::Integer:
      same = value == shown;
      break;
    case TValueClass::Real:
      same = SqliteShownDouble(value, scratch) && scratch == shown;
      break;
    case TValueClass::Null:
      break;
    }
    if (!same || (matches > 0 && cell.cls == storedClass && value == stored))
      return;
    stored = value;
    storedClass = cell.cls;
    ++matches;
  });
  if (!read)
    return TLookup::Failed;
  const TLookup outcome = LookupOutcome(db, st, rc, matches, v, why);
  if (outcome == TLookup::None) {
    if (isHex)
      bytes = hex;
    return outcome;
  }
  if (outcome != TLookup::Found)
    return outcome;
  switch (storedClass) {
  case TValueClass::Blob:
    bytes.hex = true;
    bytes.bytes = QByteArray::fromHex(stored);
    break;
  case TValueClass::Integer:
  case TValueClass::Real:
    if (!SqliteOwnNumber(stored, storedClass == TValueClass::Integer, found))
      return TLookup::None;
    break;
  default:
    found.stored = true;
    found.text = stored;
    break;
  }
  return TLookup::Found;
}

// Runs query on st, a reading of the rows the key conditions of s find, its keys bound by bind as
// the statement's own are; false where it could not.
bool RunOnKeys(SQLHSTMT st, const QByteArray& query, const TRowStatement& s,
               const std::function<bool(SQLHSTMT, SQLUSMALLINT, qsizetype)>& bind) {
  const qsizetype first = s.params.size() - s.keyCount;
  bool ok = first >= 0 && Ok(SQLPrepare(st, (SQLCHAR*)query.constData(), SQLINTEGER(query.size())));
  for (qsizetype i = first; ok && i < s.params.size(); ++i)
    ok = bind(st, SQLUSMALLINT(i - first + 1), i);
  return ok && Ok(SQLExecute(st));
}

// The form of each new value (inserted or set) of a column the grid shows in hex digits, on SQLite,
// which keeps each value in its own class: decided by what the grid showed for the cell, which is
// what the row holds there (read by the update's key conditions, bound by bind as the update's):
// a blob's cell takes the bytes of the hex digits typed (text that is none fails, with why), a
// text's cell the text typed, a number's cell the number typed by its own class (else the text).
// A cell that held NULL, and an inserted value, take hex digits as their bytes, as the grid shows
// a blob, a number's text as that number, and any other text as it is.
bool SqliteShownForms(TDirectDB* db, const TRowStatement& s,
                      const std::function<bool(SQLHSTMT, SQLUSMALLINT, qsizetype)>& bind,
                      std::vector<TTypedBytes>& typed, std::vector<TNumber>& numbers, QString& why) {
  QList<qsizetype> shown;
  for (qsizetype i = 0; i < s.params.size(); ++i) {
    const TRowValue& v = s.params.at(i);
    if (!v.key && v.field && v.text != NullValueText && ShownInHex(TValueServer::SQLite, v.field->SQLType))
      shown << i;
  }
  if (shown.isEmpty())
    return true;
  QList<QByteArray> classes(shown.size());
  if (!s.keyWhere.isEmpty()) {
    const TSqlText& sql = db->SqlText();
    QString list;
    for (qsizetype j = 0; j < shown.size(); ++j)
      list += (j ? QStringLiteral(", typeof(") : QStringLiteral("typeof(")) +
              sql.Name(s.params.at(shown.at(j)).field->FieldName) + u')';
    const QByteArray query = (QStringLiteral("SELECT ") + list + QStringLiteral(" FROM ") + sql.Name(s.owner, s.table) +
                              QStringLiteral(" WHERE ") + s.keyWhere)
                                 .toUtf8();
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, db->GetHDBC(), &st))) {
      why = db->GetErrorText(SQL_HANDLE_DBC, db->GetHDBC(), 2);
      return false;
    }
    const TFreeStatement freed{st};
    if (!RunOnKeys(st, query, s, bind)) {
      why = db->GetErrorText(SQL_HANDLE_STMT, st, 2);
      return false;
    }
    // The row the key finds; where it finds none or several, the update's count says so.
    if (Ok(SQLFetch(st)))
      for (qsizetype j = 0; j < shown.size(); ++j) {
        char name[16] = {};
        SQLLEN length = 0;
        if (Ok(SQLGetData(st, SQLUSMALLINT(j + 1), SQL_C_CHAR, name, sizeof name, &length)) && length > 0)
          classes[j] = QByteArray(name, qstrnlen(name, sizeof name));
      }
  }
  for (qsizetype j = 0; j < shown.size(); ++j) {
    const qsizetype i = shown.at(j);
    const TRowValue& v = s.params.at(i);
    TTypedBytes& bytes = typed[size_t(i)];
    TNumber& n = numbers[size_t(i)];
    n = TNumber();
    const QByteArray& cls = classes.at(j);
    const QByteArray text = v.text.toUtf8();
    if (cls == "blob") {
      if (!DecodeOne(v, bytes, why))
        return false;
    } else if (cls == "integer" || cls == "real") {
      SqliteOwnNumber(text, cls == "integer", n);
    } else if (cls != "text") {
      QString ignored;
      if (!DecodeOne(v, bytes, ignored))
        SqliteOwnNumber(text, true, n);
    }
  }
  return true;
}

// How a value other than a key's goes into SQLite: a number's text for a column of numeric affinity
// as the integer or double it reads as.
TNumber SqliteNumber(const TRowValue& v) {
  TNumber n;
  if (!v.field || v.text == NullValueText || getSQLTypeCategory(v.field->SQLType) == DateCategory)
    return n;
  const char affinity = SqliteAffinity(v.field->TypeName);
  const QByteArray text = v.text.toUtf8();
  if ((affinity != 'i' && affinity != 'r' && affinity != 'n') || !IsDecimalNumber(text))
    return n;
  if (affinity != 'r' && ReadInt64(text, n.integer))
    n.cType = SQL_C_SBIGINT;
  else if (ReadDouble(text, n.real))
    n.cType = SQL_C_DOUBLE;
  return n;
}

// The text bound for a value: the date of its ODBC literal for a date/time value, else the text.
QString BoundText(const TRowValue& v) {
  if (!IsDateValue(v))
    return v.text;
  const QString literal = ToODBCDateLiteral(v.text);
  if (!IsODBCDateLiteral(literal, v.text))
    return v.text;
  const qsizetype open = literal.indexOf(u'\'');
  const qsizetype close = literal.lastIndexOf(u'\'');
  return close > open ? literal.mid(open + 1, close - open - 1) : v.text;
}

qint64 DriverRowCount(void* hstmt) {
  SQLLEN rows = -1;
  if (!Ok(SQLRowCount(static_cast<SQLHSTMT>(hstmt), &rows)))
    return -1;
  return rows < 0 ? qint64(-1) : qint64(rows);
}

// Whether the column of each new value (a value inserted or set, not a key) keeps it as the
// server's declared type of the column says (TypedValueKeeps), read once per statement; where
// one does not, failure says which column and why. A value typed in hex digits is checked as the
// bytes they give (typed), which are what is sent (a MariaDB BINARY(n) pads a shorter one); on
// SQLite any other value of a column shown in hex digits as the class it goes in (numbers).
bool NewValuesKept(TDirectDB* db, const TRowStatement& statement, const std::vector<TTypedBytes>& typed,
                   const std::vector<TNumber>& numbers, QString* failure) {
  const bool any = std::any_of(statement.params.cbegin(), statement.params.cend(), [](const TRowValue& v) {
    return !v.key && v.field && v.text != NullValueText;
  });
  QHash<QString, TDeclaredType> declared;
  if (!any || !ReadDeclaredTypes(db, db->UsesOwners() ? statement.owner : QString(), statement.table, &declared))
    return true;
  const TValueServer server = ValueServerOf(db->GetDBMSName());
  for (qsizetype i = 0; i < statement.params.size(); ++i) {
    const TRowValue& v = statement.params.at(i);
    if (v.key || !v.field || v.text == NullValueText)
      continue;
    const auto type = declared.constFind(v.field->FieldName);
    TValueCell cell;
    cell.cls = DeclaredClass(v.field->SQLType);
    if (type == declared.cend())
      continue;
    const TTypedBytes& bytes = typed[size_t(i)];
    const QByteArray text = bytes.hex ? QByteArray() : BoundText(v).toUtf8();
    cell.bytes = bytes.hex ? QByteArrayView(bytes.bytes) : QByteArrayView(text);
    if (bytes.hex)
      cell.cls = TValueClass::Blob;
    else if (server == TValueServer::SQLite && ShownInHex(server, v.field->SQLType))
      // SQLite keeps a text or a number in a blob column as it goes.
      cell.cls = numbers[size_t(i)].cType == SQL_C_SBIGINT ? TValueClass::Integer
                 : numbers[size_t(i)].cType == SQL_C_DOUBLE ? TValueClass::Real
                                                            : TValueClass::Text;
    QString why;
    if (TypedValueKeeps(cell, BindTargetOf(server, v.field->TypeName, v.field->SQLType, &*type), &why))
      continue;
    why = QStringLiteral("The value of column %1 cannot be held by the column: %2. The change was not made.")
              .arg(v.field->FieldName, why);
    DebugLog(why);
    if (failure)
      *failure = why;
    return false;
  }
  return true;
}

// The count of the rows the key conditions of update s match (a locking read, as the update's
// own), its keys bound by bind as the update's were; -2 when it failed, with why in failure.
qint64 MatchedRows(TDirectDB* db, const TRowStatement& s,
                   const std::function<bool(SQLHSTMT, SQLUSMALLINT, qsizetype)>& bind, QString* failure) {
  const QByteArray query = (QStringLiteral("SELECT COUNT(*) FROM ") + db->SqlText().Name(s.owner, s.table) +
                            QStringLiteral(" WHERE ") + s.keyWhere + QStringLiteral(" FOR UPDATE"))
                               .toUtf8();
  const auto failed = [&](const QString& text) {
    const QString why = QStringLiteral("The rows the update's key matches could not be counted: ") + text;
    DebugLog(why);
    if (failure)
      *failure = why;
    return qint64(-2);
  };
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, db->GetHDBC(), &st)))
    return failed(db->GetErrorText(SQL_HANDLE_DBC, db->GetHDBC(), 2));
  const TFreeStatement freed{st};
  SQLBIGINT count = 0;
  SQLLEN length = 0;
  if (!RunOnKeys(st, query, s, bind) || !Ok(SQLFetch(st)) ||
      !Ok(SQLGetData(st, 1, SQL_C_SBIGINT, &count, sizeof count, &length)) || length == SQL_NULL_DATA)
    return failed(db->GetErrorText(SQL_HANDLE_STMT, st, 2));
  return qint64(count);
}

} // namespace

TRowCountReader RowCountReader = &DriverRowCount;

bool IsODBCDateLiteral(const QString& literal, const QString& text) {
  return literal != text && literal.startsWith(u'{') && literal.endsWith(u'}');
}

QString RowValueLiteral(const TSqlText& sql, const TRowValue& v) {
  if (v.text == NullValueText)
    return QStringLiteral("NULL");
  if (QString hex; v.field && HexValueLiteral(sql, v.field->SQLType, v.type, v.text, hex))
    return hex;
  if (IsDateValue(v)) {
    const QString literal = ToODBCDateLiteral(v.text);
    if (IsODBCDateLiteral(literal, v.text))
      return literal;
    return sql.Literal(v.text);
  }
  if (v.type && v.type->literalPrefix.isEmpty() && v.type->literalSuffix.isEmpty())
    return sql.Value(v.text);
  return sql.Literal(v.text);
}

TRowStatement BuildRowInsert(const TSqlText& sql, const QString& owner, const QString& table,
                             const QList<TRowValue>& values) {
  QString columns, shownValues, markers;
  for (qsizetype n = 0; n < values.size(); ++n) {
    if (n > 0) {
      QString gap = QStringLiteral(", ");
      if (n % 6 == 5)
        gap += QStringLiteral("\n\t");
      columns += gap;
      shownValues += gap;
      markers += gap;
    }
    columns += ColumnName(sql, values.at(n));
    shownValues += RowValueLiteral(sql, values.at(n));
    markers += u'?';
  }
  TRowStatement s;
  s.owner = owner;
  s.table = table;
  const QString head = QStringLiteral("INSERT INTO ") + sql.Name(owner, table) + u'(' + columns +
                       QStringLiteral(") \nVALUES (");
  s.sql = head + markers + QStringLiteral(") ");
  s.shown = head + shownValues + QStringLiteral(") ");
  s.params = values;
  return s;
}

TRowStatement BuildRowUpdate(const TSqlText& sql, const QString& owner, const QString& table,
                             const QList<TRowValue>& set, const QList<TRowValue>& keys) {
  TRowStatement s;
  s.owner = owner;
  s.table = table;
  s.sql = s.shown = QStringLiteral("UPDATE ") + sql.Name(owner, table) + QStringLiteral("\nSET ");
  for (qsizetype n = 0; n < set.size(); ++n) {
    if (n > 0) {
      QString gap = QStringLiteral(", ");
      if (n % 5 == 4)
        gap += QStringLiteral("\n\t");
      s.sql += gap;
      s.shown += gap;
    }
    const QString name = ColumnName(sql, set.at(n)) + QStringLiteral(" = ");
    s.sql += name + u'?';
    s.shown += name + RowValueLiteral(sql, set.at(n));
    s.params << set.at(n);
  }
  s.sql += QStringLiteral(" \nWHERE ");
  s.shown += QStringLiteral(" \nWHERE ");
  const qsizetype where = s.sql.size();
  AppendKeys(sql, keys, QStringLiteral(" and "), s);
  s.keyWhere = s.sql.mid(where);
  s.keyCount = keys.size();
  return s;
}

TRowStatement BuildRowDelete(const TSqlText& sql, const QString& owner, const QString& table,
                             const QList<TRowValue>& keys) {
  TRowStatement s;
  s.owner = owner;
  s.table = table;
  s.sql = s.shown = QStringLiteral("delete from ") + sql.Name(owner, table) + QStringLiteral(" \nwhere ");
  AppendKeys(sql, keys, QStringLiteral(" and\n\t"), s);
  return s;
}

// ---- Running ------------------------------------------------------------------------------------

qint64 RunRowStatement(TDirectDB* db, const TRowStatement* statement, const QString& text, QString* failure) {
  if (!db || !db->IsConnected())
    return -2;
  // On SQLite numbers go as the numbers they are; a key's as the value its row holds.
  const qsizetype count = statement ? statement->params.size() : 0;
  std::vector<TNumber> numbers(static_cast<size_t>(count));
  const TValueServer server = ValueServerOf(db->GetDBMSName());
  // A binary value, a key's too, is typed as the hex digits the grid shows: it goes as their bytes.
  std::vector<TTypedBytes> typed;
  if (QString why; statement && !DecodeTypedHex(server, *statement, typed, why)) {
    DebugLog(why);
    if (failure)
      *failure = why;
    return -2;
  }
  if (statement && server == TValueServer::SQLite)
    for (qsizetype i = 0; i < count; ++i) {
      const TRowValue& v = statement->params.at(i);
      TNumber& n = numbers[size_t(i)];
      n = SqliteNumber(v);
      if (!v.key || !v.field || v.text == NullValueText || typed[size_t(i)].hex)
        continue;
      QString why;
      // A key of a column shown in hex digits is a blob's digits or a value of its own class.
      const bool shownInHex = ShownInHex(server, v.field->SQLType);
      TLookup found = shownInHex ? LookUpShownKey(db, *statement, v, n, typed[size_t(i)], why)
                      : IsDecimalNumber(v.text.toUtf8()) ? LookUpKey(db, *statement, v, n, why)
                                                         : TLookup::None;
      // A key that is no number the column holds is a text, found whole.
      if (found == TLookup::None && !shownInHex) {
        n = SqliteNumber(v);
        found = LookUpTextKey(db, *statement, v, n, why);
      }
      switch (found) {
      case TLookup::Found:
      case TLookup::None:
        break;
      case TLookup::Several:
      case TLookup::Failed:
        DebugLog(why);
        if (failure)
          *failure = why;
        return -2;
      }
    }
  // The buffers live until the statement has run.
  const qsizetype n = count;
  std::vector<QByteArray> buffers(static_cast<size_t>(n));
  std::vector<SQLLEN> lengths(static_cast<size_t>(n));
  // Binds value i at position on h (the update's keys again on the count of the rows they match).
  auto bind = [&](SQLHSTMT h, SQLUSMALLINT position, qsizetype i) {
    const TRowValue& v = statement->params.at(i);
    const qint16 columnType = v.field ? v.field->SQLType : qint16(SQL_VARCHAR);
    const int category = getSQLTypeCategory(columnType);
    SQLSMALLINT sqlType = columnType;
    SQLSMALLINT digits = 0;
    QByteArray& buffer = buffers[size_t(i)];
    SQLLEN& length = lengths[size_t(i)];
    if (category == CharacterCategory)
      sqlType = (columnType == SQL_LONGVARCHAR || columnType == SQL_WLONGVARCHAR) ? SQL_LONGVARCHAR : SQL_VARCHAR;
    else if (server == TValueServer::SQLite && ShownInHex(server, columnType))
      sqlType = SQL_VARCHAR; // a text in a blob column stays a text
    if (v.text == NullValueText) {
      buffer = QByteArray(1, '\0');
      length = SQL_NULL_DATA;
    } else if (typed[size_t(i)].hex) {
      buffer = typed[size_t(i)].bytes;
      length = SQLLEN(buffer.size());
    } else if (numbers[size_t(i)].stored) {
      buffer = numbers[size_t(i)].text; // the key's whole text, bound with its length (a NUL and all)
      length = SQLLEN(buffer.size());
    } else {
      buffer = BoundText(v).toUtf8();
      length = SQLLEN(buffer.size());
    }
    SQLULEN size = SQLULEN(std::max<qsizetype>(buffer.size(), 1));
    if (columnType == SQL_NUMERIC || columnType == SQL_DECIMAL) {
      // Precision and scale of the column: the driver converts the text to it.
      size = SQLULEN(std::max<qint32>({v.field ? v.field->Size : 0, v.field ? v.field->cbPrecision : 0, 1}));
      digits = v.field ? v.field->ibScale : 0;
    } else if (category == DateCategory && server == TValueServer::PostgreSQL) {
      // The server reads the text whole (era, five-digit years, infinity); psqlODBC would pass a
      // value bound as a date through its date structure, which holds none of them.
      sqlType = SQL_VARCHAR;
    } else if (category == DateCategory) {
      const qsizetype dot = buffer.indexOf('.');
      digits = dot < 0 ? 0 : SQLSMALLINT(std::min<qsizetype>(buffer.size() - dot - 1, 9));
    }
    if (typed[size_t(i)].hex) {
      // The bytes themselves: a BIT column takes them as the number they hold.
      const SQLRETURN rc =
          SQLBindParameter(h, position, SQL_PARAM_INPUT, SQL_C_BINARY,
                           columnType == SQL_BIT ? SQLSMALLINT(SQL_VARBINARY) : columnType, size, 0,
                           buffer.data(), SQLLEN(buffer.size()), &length);
      return Ok(rc);
    }
    TNumber& number = numbers[size_t(i)];
    if (number.cType != SQL_C_CHAR && length != SQL_NULL_DATA) {
      const bool integer = number.cType == SQL_C_SBIGINT;
      length = SQLLEN(sizeof(qint64));
      const SQLRETURN rc = SQLBindParameter(h, position, SQL_PARAM_INPUT, number.cType,
                                            integer ? SQL_BIGINT : SQL_DOUBLE, integer ? 19 : 15, 0,
                                            integer ? static_cast<SQLPOINTER>(&number.integer)
                                                    : static_cast<SQLPOINTER>(&number.real),
                                            0, &length);
      return Ok(rc);
    }
    const SQLRETURN rc = SQLBindParameter(h, position, SQL_PARAM_INPUT, SQL_C_CHAR, sqlType, size, digits,
                                          buffer.data(), SQLLEN(buffer.size()), &length);
    return Ok(rc);
  };
  // On SQLite a new value of a column shown in hex digits goes in the class its cell showed.
  if (QString why; statement && server == TValueServer::SQLite &&
                   !SqliteShownForms(db, *statement, bind, typed, numbers, why)) {
    DebugLog(why);
    if (failure)
      *failure = why;
    return -2;
  }
  // A value the column's declared type would change without a word (rounded, cut, read as another
  // number) fails before anything is sent; what the server refuses aloud is its own to say.
  if (statement && !NewValuesKept(db, *statement, typed, numbers, failure))
    return -2;
  // What the statement changed is checked, and taken back when the server altered a value.
  TRowChange change(db);
  change.Begin();
  auto judge = [&](SQLHSTMT stmt, SQLRETURN rc) {
    const TRowChange::TVerdict verdict = change.Check(stmt, rc, -1);
    if (verdict.outcome == TRowChange::TOutcome::Changed || verdict.outcome == TRowChange::TOutcome::Refused) {
      const TRowChange::TEnd where = change.Undo();
      QString why = verdict.message;
      if (where == TRowChange::TEnd::Stands)
        why += QStringLiteral(" The change stands as the server kept it: its table cannot take it back.");
      else if (verdict.outcome == TRowChange::TOutcome::Changed)
        why += where == TRowChange::TEnd::Back ? QStringLiteral(" The change was not made.")
                                               : QStringLiteral(" The change could not be taken back.");
      DebugLog(why);
      if (failure)
        *failure = why;
      return qint64(-2);
    }
    // A change that could not be committed is taken back, and fails.
    if (const TRowChange::TEnd where = change.Keep(); where != TRowChange::TEnd::Kept) {
      QString why = QStringLiteral("The change could not be committed. ") + change.EndText();
      if (where != TRowChange::TEnd::Back)
        why += QStringLiteral(" It could not be taken back and may stand as the server kept it.");
      DebugLog(why);
      if (failure)
        *failure = why;
      return qint64(-2);
    }
    return verdict.rows >= 0 ? RowCountReader(stmt) : qint64(-1);
  };
  if (!statement) {
    const bool ran = db->ExecSQL(text); // a failure is said and kept in the error list
    // Its diagnostics, if any, are still on the statement.
    const qint64 rows = ran ? judge(db->GetHSTMT(), SQL_SUCCESS_WITH_INFO) : qint64(-2);
    if (!ran)
      change.Undo();
    db->CloseCursor();
    return rows;
  }

  const SQLHSTMT stmt = db->GetHSTMT();
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  auto fail = [&] {
    db->GetErrorText(SQL_HANDLE_STMT, stmt, 2);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    return qint64(-2);
  };
  // MariaDB's driver counts the rows an update changed, not those its key matched: the rows the
  // key matches are counted first, locked, in the same transaction, and they are the update's count.
  qint64 matched = -1;
  if (server == TValueServer::MariaDB && !statement->keyWhere.isEmpty()) {
    matched = MatchedRows(db, *statement, bind, failure);
    if (matched < 0) {
      change.Undo();
      return -2;
    }
  }
  const QByteArray sqlText = statement->sql.toUtf8();
  if (!Ok(SQLPrepare(stmt, (SQLCHAR*)sqlText.constData(), SQLINTEGER(sqlText.size()))))
    return fail();
  for (qsizetype i = 0; i < n; ++i)
    if (!bind(stmt, SQLUSMALLINT(i + 1), i))
      return fail();
  const SQLRETURN rc = SQLExecute(stmt);
  if (!Ok(rc) && rc != SQL_NO_DATA) {
    change.Undo();
    return fail();
  }
  qint64 rows = judge(stmt, rc);
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  if (rows >= 0 && matched >= 0)
    rows = matched;
  return rows;
}

// ---- The transaction ------------------------------------------------------------------------------

TRowTransaction::TRowTransaction(TDirectDB* conn) : db(conn) {
  if (!db || !db->GetConnOptions().autoCommit)
    return;
  own = true;
  ready = db->SetAutoCommitOff();
  open = ready;
}

TRowTransaction::~TRowTransaction() {
  if (!own)
    return;
  if (open)
    Rollback();
  const SQLRETURN rc =
      SQLSetConnectAttr(db->GetHDBC(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  if (!Ok(rc))
    DebugLog(QStringLiteral("Auto-commit could not be turned back on after a row command: ") +
             db->GetErrorText(SQL_HANDLE_DBC, db->GetHDBC(), 2));
}

bool TRowTransaction::Commit() {
  if (!own || !open)
    return true;
  open = false;
  if (db->EndTransaction(true))
    return true;
  db->EndTransaction(false);
  return false;
}

bool TRowTransaction::Rollback() {
  if (!own || !open)
    return true;
  open = false;
  return db->EndTransaction(false);
}
