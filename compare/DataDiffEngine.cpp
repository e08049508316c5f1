// TDataDifferentiator: tables and columns, names, value comparison, the lookup in B, the passes
// and the run. The report writers are in DataDiffReport.cpp, the template file in
// DataDiffTemplate.cpp.
#include "compare/DataDiffEngine.h"

#include "core/Glob.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "platform/Messages.h"

#include <QElapsedTimer>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

const QString StopText = QStringLiteral("Terminating DB Diff routine as per user's request");
// Values are read up to this many bytes (a longer value is compared by its first bytes).
constexpr int MaxValueLength = 32000;
// A detail shows at most this many characters of a value.
constexpr int MaxShownChars = 255;
// A detail line of progress every this many rows.
constexpr qint32 ProgressEvery = 100;
// Messages are pumped at least this often while rows are compared (and after every progress line).
constexpr qint64 PumpIntervalMs = 20;
// Lookup statements kept per table, one per pattern of NULL keys; beyond that the patterns other
// than "no NULL key" are freed and prepared again on need.
constexpr size_t MaxLookupShapes = 16;

inline bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

qint64 Now() {
  static QElapsedTimer clock;
  if (!clock.isValid())
    clock.start();
  return clock.elapsed();
}

bool IsApproximate(qint16 sqlType) { return sqlType == SQL_REAL || sqlType == SQL_FLOAT || sqlType == SQL_DOUBLE; }

bool IsTimeOnly(qint16 sqlType) { return sqlType == SQL_TYPE_TIME || sqlType == SQL_TIME; }

bool IsDateOnly(qint16 sqlType) { return sqlType == SQL_TYPE_DATE || sqlType == SQL_DATE; }

// Digits after the point of a decimal or a timestamp text (0 without a point).
int FractionDigits(QByteArrayView v) {
  const qsizetype dot = v.indexOf('.');
  if (dot < 0)
    return 0;
  int n = 0;
  for (qsizetype i = dot + 1; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
    ++n;
  return n;
}

// A value as a detail shows it: at most MaxShownChars characters.
QString Shown(QByteArrayView v, bool& cut) {
  QString s = QString::fromUtf8(v);
  cut = s.size() > MaxShownChars;
  if (cut)
    s.truncate(MaxShownChars);
  return s;
}

} // namespace

// ---- The lookup in B ---------------------------------------------------------------------------

// The prepared lookups of one table in B: one statement per pattern of NULL keys (a NULL key is
// looked up with IS NULL), each with a reader of its one result row. The key values are bound as
// parameters from buffers held here; nothing of a value reaches the SQL text.
class TDataDifferentiator::TLookup {
public:
  struct TShape {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    std::unique_ptr<TRowReader> reader;
  };

  TLookup(TDirectDB* db, const QString& head, const QStringList& keyNames, const QList<int>& keyColumns)
      : db(db), head(head), keyNames(keyNames), keyColumns(keyColumns), nulls(keyColumns.size(), '0'),
        values(size_t(keyColumns.size())), text(size_t(keyColumns.size())), stamps(size_t(keyColumns.size())),
        dates(size_t(keyColumns.size())), lengths(size_t(keyColumns.size()), 0),
        // SQLite keeps date-time values as the text they were written with, and its driver writes a
        // bound timestamp structure as text with milliseconds: there a timestamp key is looked up by
        // its text, which is compared as stored.
        stampsAsText(db->GetDBMSName().compare(QStringLiteral("SQLite"), Qt::CaseInsensitive) == 0) {}
  ~TLookup() { clear(false); }
  TLookup(const TLookup&) = delete;
  TLookup& operator=(const TLookup&) = delete;

  QString sqlFor(const QByteArray& pattern) const {
    QString sql = head;
    for (qsizetype k = 0; k < keyNames.size(); ++k) {
      sql += k == 0 ? QStringLiteral("\r\nWHERE ") : QStringLiteral(" AND ");
      sql += keyNames.at(k) + (pattern.at(k) == '1' ? QStringLiteral(" IS NULL") : QStringLiteral(" = ?"));
    }
    return sql;
  }

  // The statement for a pattern of NULL keys, prepared on first need; nullptr (error set) when the
  // driver refuses it.
  TShape* shape(const QByteArray& pattern, QString& error) {
    auto it = shapes.find(pattern);
    if (it != shapes.end())
      return it->second.get();
    if (shapes.size() >= MaxLookupShapes)
      clear(true);
    auto s = std::make_unique<TShape>();
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, db->GetHDBC(), &s->stmt))) {
      s->stmt = SQL_NULL_HSTMT;
      error = db->GetErrorText(SQL_HANDLE_DBC, db->GetHDBC());
      return nullptr;
    }
    const QByteArray sql = sqlFor(pattern).toUtf8();
    if (!Ok(SQLPrepare(s->stmt, (SQLCHAR*)sql.constData(), SQLINTEGER(sql.size())))) {
      error = db->GetErrorText(SQL_HANDLE_STMT, s->stmt);
      SQLFreeHandle(SQL_HANDLE_STMT, s->stmt);
      return nullptr;
    }
    s->reader = std::make_unique<TRowReader>(db, MaxValueLength, s->stmt);
    TShape* result = s.get();
    shapes.emplace(pattern, std::move(s));
    return result;
  }

  // The other side's column types as the prepared lookup describes them (left as they are when the
  // driver cannot say before running it).
  void describe(TShape* s, QList<TDFRunTimeColumnData>& columns) {
    QList<TDBFields*> fields;
    if (db->DescribeResultColumns(&fields, s->stmt) && fields.size() == columns.size())
      for (qsizetype i = 0; i < columns.size(); ++i)
        columns[i].sqlTypeB = fields.at(i)->SQLType;
    qDeleteAll(fields);
  }

  // Reads the key values of the pivot's fetched row; false (error set) when one cannot be read.
  bool readKeys(TRowReader& pivot, const QList<TDFRunTimeColumnData>& columns, QString& error) {
    for (qsizetype k = 0; k < keyColumns.size(); ++k) {
      bool null = false, failed = false;
      values[size_t(k)] = pivot.Value(keyColumns.at(k), &null, &failed);
      if (failed) {
        for (qsizetype rest = k; rest < keyColumns.size(); ++rest) {
          values[size_t(rest)] = QByteArrayView();
          nulls[rest] = '0';
        }
        error = QStringLiteral("The key value of ") + columns.at(keyColumns.at(k) - 1).columnName +
                QStringLiteral(" could not be read.");
        return false;
      }
      nulls[k] = null ? '1' : '0';
    }
    return true;
  }

  // Runs the lookup of the keys read last; the statement's cursor is open on success.
  TShape* execute(const QList<TDFRunTimeColumnData>& columns, QString& error) {
    TShape* s = shape(nulls, error);
    if (!s)
      return nullptr;
    SQLUSMALLINT param = 0;
    for (qsizetype k = 0; k < keyColumns.size(); ++k)
      if (nulls.at(k) == '0' && !bind(s->stmt, ++param, size_t(k), columns.at(keyColumns.at(k) - 1), error))
        return nullptr;
    const SQLRETURN rc = SQLExecute(s->stmt);
    if (!Ok(rc) && rc != SQL_NO_DATA) {
      error = db->GetErrorText(SQL_HANDLE_STMT, s->stmt);
      SQLFreeStmt(s->stmt, SQL_CLOSE);
      return nullptr;
    }
    return s;
  }

  QByteArrayView keyValue(qsizetype k) const { return values[size_t(k)]; }
  bool keyIsNull(qsizetype k) const { return nulls.at(k) == '1'; }

private:
  bool bind(SQLHSTMT stmt, SQLUSMALLINT param, size_t k, const TDFRunTimeColumnData& column, QString& error) {
    const QByteArrayView v = values[k];
    const qint16 type = column.sqlTypeB ? column.sqlTypeB : column.sqlType;
    const int category = getSQLTypeCategory(type);
    SQLRETURN rc = SQL_ERROR;
    SQL_TIMESTAMP_STRUCT ts{};
    if (category == 2 && !IsTimeOnly(type) && !stampsAsText && TDataDifferentiator::parseTimestamp(v, ts)) {
      if (IsDateOnly(type)) {
        dates[k] = SQL_DATE_STRUCT{ts.year, ts.month, ts.day};
        rc = SQLBindParameter(stmt, param, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &dates[k], 0, nullptr);
      } else {
        // The fraction of the second goes with the value: a lookup never rounds it away.
        stamps[k] = ts;
        const int digits = std::min(FractionDigits(v), 9);
        rc = SQLBindParameter(stmt, param, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP,
                              SQLULEN(digits ? 20 + digits : 19), SQLSMALLINT(digits), &stamps[k], 0, nullptr);
      }
    } else {
      QByteArray& buffer = text[k];
      buffer.resize(v.size());
      if (!v.isEmpty())
        std::memcpy(buffer.data(), v.data(), size_t(v.size()));
      lengths[k] = SQLLEN(v.size());
      // Texts as texts; numbers and others in the other side's own type, converted by its driver.
      SQLSMALLINT sqlType = SQL_VARCHAR;
      SQLSMALLINT digits = 0;
      if (category == 1 || category == 3 || category == 4)
        sqlType = type;
      else if (type == SQL_LONGVARCHAR || type == SQL_WLONGVARCHAR)
        sqlType = SQL_LONGVARCHAR;
      if (type == SQL_NUMERIC || type == SQL_DECIMAL)
        digits = SQLSMALLINT(FractionDigits(v));
      rc = SQLBindParameter(stmt, param, SQL_PARAM_INPUT, SQL_C_CHAR, sqlType, SQLULEN(std::max<qsizetype>(v.size(), 1)),
                            digits, buffer.data(), SQLLEN(buffer.size()), &lengths[k]);
    }
    if (!Ok(rc)) {
      error = db->GetErrorText(SQL_HANDLE_STMT, stmt);
      return false;
    }
    return true;
  }

  // Frees the statements (all, or all but the one without NULL keys).
  void clear(bool keepPlain) {
    const QByteArray plain(keyColumns.size(), '0');
    for (auto it = shapes.begin(); it != shapes.end();) {
      if (keepPlain && it->first == plain) {
        ++it;
        continue;
      }
      it->second->reader.reset();
      SQLFreeHandle(SQL_HANDLE_STMT, it->second->stmt);
      it = shapes.erase(it);
    }
  }

  TDirectDB* db;
  QString head;
  QStringList keyNames;   // quoted for B
  QList<int> keyColumns;  // positions in the SELECT list, from 1
  QByteArray nulls;       // per key: '1' NULL in the current row
  std::vector<QByteArrayView> values;
  std::vector<QByteArray> text;
  std::vector<SQL_TIMESTAMP_STRUCT> stamps;
  std::vector<SQL_DATE_STRUCT> dates;
  std::vector<SQLLEN> lengths;
  bool stampsAsText;
  std::map<QByteArray, std::unique_ptr<TShape>> shapes;
};

// ---- Construction and tables -------------------------------------------------------------------

TDataDifferentiator::TDataDifferentiator() = default;

TDataDifferentiator::~TDataDifferentiator() {
  clearResults();
  clearTables();
  deleteConnections();
}

void TDataDifferentiator::clearTables() {
  qDeleteAll(tables);
  tables.clear();
}

void TDataDifferentiator::clearResults() {
  qDeleteAll(results);
  results.clear();
}

int TDataDifferentiator::setPkArray(const TDFTableHolder* holder, QList<int>& flags) const {
  flags.clear();
  int keys = 0;
  for (const TDFTableField* f : holder->fields) {
    if (!f->selected)
      continue;
    flags << (f->isKey ? 1 : 0);
    keys += f->isKey ? 1 : 0;
  }
  return keys;
}

QString TDataDifferentiator::getSelectedFieldList(const TDFTableHolder* holder) {
  QStringList names;
  for (const TDFTableField* f : holder->fields)
    if (f->selected)
      names << f->fieldName;
  return names.join(QStringLiteral(", "));
}

int TDataDifferentiator::countSelectedFields(const TDFTableHolder* holder) {
  return int(std::count_if(holder->fields.begin(), holder->fields.end(), [](const TDFTableField* f) { return f->selected; }));
}

int TDataDifferentiator::countSelectedKeys(const TDFTableHolder* holder) {
  return int(std::count_if(holder->fields.begin(), holder->fields.end(),
                           [](const TDFTableField* f) { return f->selected && f->isKey; }));
}

void TDataDifferentiator::loadTableFields(TDFTableHolder* holder) {
  if (!holder || !holder->fields.isEmpty() || !connectionA || !connectionA->IsConnected())
    return;
  TDBTable table(connectionA);
  table.fillByName(pluginA, holder->tableName, true);
  const QList<TDBFields*>* columns = table.getHolder()->FieldList;
  if (!columns)
    return;
  for (const TDBFields* c : *columns) {
    auto* f = new TDFTableField;
    f->fieldName = c->FieldName;
    f->isKey = table.isPKColumn(c->FieldName);
    f->selected = true;
    holder->fields << f;
  }
}

// ---- Names -------------------------------------------------------------------------------------

QString TDataDifferentiator::quoteIdentifier(const TDirectDB* db, const QString& name) {
  const QString q = db ? db->GetQuoteChar() : QString();
  if (q.trimmed().isEmpty())
    return name;
  QString part = name;
  return q + part.replace(q, q + q) + q;
}

QString TDataDifferentiator::quotedName(const TDirectDB* db, const QString& owner, const QString& name) {
  return owner.isEmpty() ? quoteIdentifier(db, name) : quoteIdentifier(db, owner) + u'.' + quoteIdentifier(db, name);
}

void TDataDifferentiator::splitTableName(const TDFTableHolder* holder, QString& owner, QString& name) const {
  // The table is named as the first source lists it: split as that source's owners say.
  const TDirectDB* first = swapped ? connectionB : connectionA;
  if (first && first->UsesOwners() && holder->tableName.contains(u'.')) {
    owner = ExtractOwnerName(holder->tableName);
    name = ExtractObjectName(holder->tableName);
  } else {
    owner.clear();
    name = holder->tableName;
  }
}

QString TDataDifferentiator::sideName(const TDirectDB* db, const QString& schema, const TDFTableHolder* holder) const {
  QString owner, name;
  splitTableName(holder, owner, name);
  if (!db || !db->UsesOwners())
    owner.clear();
  else if (!schema.trimmed().isEmpty())
    owner = schema;
  return quotedName(db, owner, name);
}

QString TDataDifferentiator::pivotTableName(const TDFTableHolder* holder) const {
  return sideName(connectionA, schemaA, holder);
}

QString TDataDifferentiator::otherTableName(const TDFTableHolder* holder) const {
  return sideName(connectionB, schemaB, holder);
}

// ---- Values ------------------------------------------------------------------------------------

QByteArrayView TDataDifferentiator::trimmed(QByteArrayView v) {
  qsizetype b = 0, e = v.size();
  while (b < e && uchar(v[b]) <= ' ')
    ++b;
  while (e > b && uchar(v[e - 1]) <= ' ')
    --e;
  return v.sliced(b, e - b);
}

QByteArray TDataDifferentiator::normalizedDecimal(QByteArrayView value) {
  const QByteArrayView v = trimmed(value);
  qsizetype i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-'))
    negative = v[i++] == '-';
  const qsizetype intStart = i;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9')
    ++i;
  const qsizetype intEnd = i;
  qsizetype fracStart = i, fracEnd = i;
  if (i < v.size() && v[i] == '.') {
    fracStart = ++i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9')
      ++i;
    fracEnd = i;
  }
  if (i != v.size() || (intEnd == intStart && fracEnd == fracStart))
    return v.toByteArray(); // not a plain decimal number
  qsizetype a = intStart;
  while (a < intEnd && v[a] == '0')
    ++a;
  qsizetype z = fracEnd;
  while (z > fracStart && v[z - 1] == '0')
    --z;
  QByteArray out;
  out.reserve(v.size() + 1);
  if (a == intEnd)
    out += '0';
  else
    out += v.sliced(a, intEnd - a);
  if (z > fracStart) {
    out += '.';
    out += v.sliced(fracStart, z - fracStart);
  }
  if (negative && out != "0")
    out.prepend('-');
  return out;
}

bool TDataDifferentiator::parseTimestamp(QByteArrayView value, SQL_TIMESTAMP_STRUCT& ts) {
  const QByteArrayView v = trimmed(value);
  ts = SQL_TIMESTAMP_STRUCT{};
  qsizetype i = 0;
  auto number = [&v, &i](int digits, int& out) {
    if (i + digits > v.size())
      return false;
    out = 0;
    for (int d = 0; d < digits; ++d) {
      const char c = v[i + d];
      if (c < '0' || c > '9')
        return false;
      out = out * 10 + (c - '0');
    }
    i += digits;
    return true;
  };
  auto sep = [&v, &i](char c) { return i < v.size() && v[i] == c ? (++i, true) : false; };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  bool date = false;
  if (v.size() >= 10 && v[4] == '-') {
    if (!number(4, y) || !sep('-') || !number(2, mo) || !sep('-') || !number(2, d))
      return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31)
      return false;
    date = true;
    if (i == v.size()) {
      ts.year = SQLSMALLINT(y);
      ts.month = SQLUSMALLINT(mo);
      ts.day = SQLUSMALLINT(d);
      return true;
    }
    if (!sep(' ') && !sep('T'))
      return false;
  }
  if (!number(2, h) || !sep(':') || !number(2, mi) || !sep(':') || !number(2, s))
    return false;
  if (h > 23 || mi > 59 || s > 60)
    return false;
  quint32 fraction = 0;
  if (sep('.')) {
    int digits = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
      if (digits < 9) {
        fraction = fraction * 10 + quint32(v[i] - '0');
        ++digits;
      }
      ++i;
    }
    if (digits == 0)
      return false;
    for (; digits < 9; ++digits)
      fraction *= 10;
  }
  if (i != v.size())
    return false;
  if (date) {
    ts.year = SQLSMALLINT(y);
    ts.month = SQLUSMALLINT(mo);
    ts.day = SQLUSMALLINT(d);
  }
  ts.hour = SQLUSMALLINT(h);
  ts.minute = SQLUSMALLINT(mi);
  ts.second = SQLUSMALLINT(s);
  ts.fraction = fraction;
  return true;
}

bool TDataDifferentiator::valuesEqual(int category, qint16 sqlType, QByteArrayView a, bool nullA, QByteArrayView b,
                                      bool nullB) {
  if (category == 2) {
    if (nullA || nullB)
      return nullA == nullB;
    SQL_TIMESTAMP_STRUCT ta, tb;
    if (parseTimestamp(a, ta) && parseTimestamp(b, tb))
      return (ta.year == tb.year && ta.month == tb.month && ta.day == tb.day && ta.hour == tb.hour &&
              ta.minute == tb.minute && ta.second == tb.second && ta.fraction == tb.fraction);
    return trimmed(a) == trimmed(b);
  }
  // A NULL reads as an empty text.
  const QByteArrayView ta = nullA ? QByteArrayView() : trimmed(a);
  const QByteArrayView tb = nullB ? QByteArrayView() : trimmed(b);
  if (ta == tb)
    return true;
  if (category != 1 || ta.isEmpty() || tb.isEmpty())
    return false;
  if (IsApproximate(sqlType)) {
    bool okA = false, okB = false;
    const double da = ta.toByteArray().toDouble(&okA);
    const double db = tb.toByteArray().toDouble(&okB);
    if (okA && okB)
      return da == db;
  }
  return normalizedDecimal(ta) == normalizedDecimal(tb);
}

QString TDataDifferentiator::timestampLiteral(const SQL_TIMESTAMP_STRUCT& ts, qint16 sqlType) {
  const QString date = QStringLiteral("%1-%2-%3")
                           .arg(ts.year, 4, 10, QLatin1Char('0'))
                           .arg(ts.month, 2, 10, QLatin1Char('0'))
                           .arg(ts.day, 2, 10, QLatin1Char('0'));
  QString time = QStringLiteral("%1:%2:%3")
                     .arg(ts.hour, 2, 10, QLatin1Char('0'))
                     .arg(ts.minute, 2, 10, QLatin1Char('0'))
                     .arg(ts.second, 2, 10, QLatin1Char('0'));
  if (ts.fraction) {
    QString f = QStringLiteral("%1").arg(ts.fraction, 9, 10, QLatin1Char('0'));
    while (f.endsWith(u'0'))
      f.chop(1);
    time += u'.' + f;
  }
  if (IsDateOnly(sqlType))
    return QStringLiteral("{d '") + date + QStringLiteral("'}");
  if (IsTimeOnly(sqlType))
    return QStringLiteral("{t '") + time + QStringLiteral("'}");
  return QStringLiteral("{ts '") + date + u' ' + time + QStringLiteral("'}");
}

QString TDataDifferentiator::buildWhereClause(const QList<TDFRunTimeColumnData>& columns, const QList<QByteArray>& values,
                                              const QList<bool>& nulls) const {
  QString where;
  bool first = true;
  for (qsizetype i = 0; i < columns.size(); ++i) {
    const TDFRunTimeColumnData& c = columns.at(i);
    if (!c.isKey)
      continue;
    where += first ? QStringLiteral(" ") : QStringLiteral(" and ");
    first = false;
    where += quoteIdentifier(connectionB, c.columnName);
    if (nulls.value(i)) {
      where += QStringLiteral(" IS NULL");
      continue;
    }
    where += QStringLiteral(" = ");
    const qint16 type = c.sqlTypeB ? c.sqlTypeB : c.sqlType;
    const QByteArray value = values.value(i);
    SQL_TIMESTAMP_STRUCT ts;
    if (c.isDate && parseTimestamp(value, ts)) {
      where += timestampLiteral(ts, type);
      continue;
    }
    const TDBTypeInfo* info = connectionB ? connectionB->FindTypeBySQLType(type, QStringLiteral("Unknown Name")) : nullptr;
    where += (info ? info->literalPrefix : QString()) + quoteLiteral(QString::fromUtf8(value)) +
             (info ? info->literalSuffix : QString());
  }
  return where;
}

// ---- Progress and stop ---------------------------------------------------------------------------

void TDataDifferentiator::sendProgressHeadline(const QString& text) {
  if (progressWindow)
    SendMessage(progressWindow, WM_PROGRESS_TEXT, 1, 0, text);
}

void TDataDifferentiator::sendProgressDetail(const QString& text) {
  if (progressWindow)
    SendMessage(progressWindow, WM_PROGRESS_TEXT, 2, 0, text);
}

bool TDataDifferentiator::stopTest() {
  if (!stopRequested)
    return false;
  DebugLog(StopText);
  return true;
}

void TDataDifferentiator::pumpMessages() {
  ProcessMessages();
  lastPump = Now();
}

// ---- One table -------------------------------------------------------------------------------------

bool TDataDifferentiator::compareData(TDFTableHolder* holder, qint32& counter) {
  QStringList listA, listB, keyNames;
  QList<int> keyColumns;
  QList<TDFRunTimeColumnData> columns;
  for (const TDFTableField* f : holder->fields) {
    if (!f->selected)
      continue;
    listA << quoteIdentifier(connectionA, f->fieldName);
    listB << quoteIdentifier(connectionB, f->fieldName);
    TDFRunTimeColumnData c;
    c.columnName = f->fieldName;
    columns << c;
  }
  if (columns.isEmpty()) {
    lastErrorText = QStringLiteral("No column of the table is selected.");
    DebugLog(QStringLiteral("ERROR: ") + lastErrorText + QStringLiteral(" Table = ") + holder->tableName);
    return false;
  }
  QList<int> flags;
  const bool noKey = setPkArray(holder, flags) == 0;
  for (qsizetype i = 0; i < columns.size(); ++i) {
    // Without a key every chosen column identifies the row.
    columns[i].isKey = noKey || flags.value(i) == 1;
    if (columns[i].isKey) {
      keyColumns << int(i + 1);
      keyNames << listB.at(i);
    }
  }
  otherName = otherTableName(holder);
  const QString sql = QStringLiteral("SELECT ") + listA.join(QStringLiteral(", ")) + QStringLiteral("\r\nFROM ") +
                      pivotTableName(holder);
  if (stopTest())
    return true;
  sendProgressHeadline(QStringLiteral("Processing records from: ") + holder->tableName + QStringLiteral(" in ") +
                       nickNameA);
  sendProgressDetail(QStringLiteral("Records processed so far: 0"));

  // The lookup in B first: a table that B cannot look up in is not read at all.
  TLookup lookup(connectionB,
                 QStringLiteral("SELECT ") + listB.join(QStringLiteral(", ")) + QStringLiteral("\r\nFROM ") + otherName,
                 keyNames, keyColumns);
  QString error;
  TLookup::TShape* plain = lookup.shape(QByteArray(keyColumns.size(), '0'), error);
  if (!plain) {
    lastErrorText = QStringLiteral("The lookup in ") + nickNameB + QStringLiteral(" could not be prepared: ") + error;
    DebugLog(QStringLiteral("ERROR: ") + lastErrorText);
    return false;
  }
  if (!connectionA->ExecSQL(sql)) {
    lastErrorText = connectionA->GetErrorList().isEmpty() ? QStringLiteral("The query failed.")
                                                          : connectionA->GetErrorList().constLast().message;
    DebugLog(QStringLiteral("Could not execute query to compareData. Query = ") + sql);
    connectionA->CloseCursor();
    return false;
  }
  QList<TDBFields*> described;
  connectionA->DescribeResultColumns(&described);
  for (qsizetype i = 0; i < columns.size() && i < described.size(); ++i) {
    columns[i].sqlType = described.at(i)->SQLType;
    columns[i].displaySize = described.at(i)->Size;
  }
  qDeleteAll(described);
  lookup.describe(plain, columns);
  for (TDFRunTimeColumnData& c : columns)
    c.isDate = getSQLTypeCategory(c.sqlType) == 2 || getSQLTypeCategory(c.sqlTypeB) == 2;

  TRowReader reader(connectionA, MaxValueLength);
  reader.Begin(int(columns.size()));
  pivotReader = &reader;
  bool ok = true;
  for (;;) {
    if (stopTest())
      break;
    const SQLRETURN rc = reader.FetchRow();
    if (rc == SQL_NO_DATA)
      break;
    if (!Ok(rc)) {
      lastErrorText = QStringLiteral("Reading the rows failed after %1 rows: ").arg(counter) +
                      connectionA->GetErrorText(SQL_HANDLE_STMT, connectionA->GetHSTMT());
      DebugLog(QStringLiteral("ERROR: ") + lastErrorText);
      ok = false;
      break;
    }
    ++counter;
    ++totalRows;
    compareRow(lookup, columns);
    if (counter % ProgressEvery == 0) {
      sendProgressDetail(QStringLiteral("Records processed so far: ") + QString::number(counter));
      pumpMessages();
    } else if (Now() - lastPump >= PumpIntervalMs) {
      pumpMessages();
    }
  }
  pivotReader = nullptr;
  connectionA->CloseCursor();
  sendProgressDetail(QStringLiteral("Records processed so far: ") + QString::number(counter));
  DebugLog(QStringLiteral("Total number of messages that did not match are: ") + QString::number(results.size()));
  return ok;
}

void TDataDifferentiator::compareRow(TLookup& lookup, const QList<TDFRunTimeColumnData>& columns) {
  TRowReader& a = *pivotReader;
  QString error;
  if (!lookup.readKeys(a, columns, error)) {
    addRecord(lookup, DFLookupError, columns, error);
    return;
  }
  TLookup::TShape* s = lookup.execute(columns, error);
  if (!s) {
    DebugLog(QStringLiteral("Could not execute query to compareData. Query = ") + lookupText(lookupClause(lookup, columns)));
    addRecord(lookup, DFLookupError, columns, error);
    return;
  }
  TRowReader& b = *s->reader;
  b.Begin(int(columns.size()));
  const SQLRETURN rc = b.FetchRow();
  if (rc == SQL_NO_DATA) {
    SQLFreeStmt(s->stmt, SQL_CLOSE);
    addRecord(lookup, DFNotFound, columns, QString());
    return;
  }
  if (!Ok(rc)) {
    error = connectionB->GetErrorText(SQL_HANDLE_STMT, s->stmt);
    SQLFreeStmt(s->stmt, SQL_CLOSE);
    addRecord(lookup, DFLookupError, columns, error);
    return;
  }
  // Only the first row the lookup gives is compared.
  TDFResultRecord* record = nullptr;
  for (qsizetype i = 0; i < columns.size(); ++i) {
    const TDFRunTimeColumnData& c = columns.at(i);
    const int column = int(i + 1);
    bool nullA = false, nullB = false, failedA = false, failedB = false;
    const QByteArrayView va = a.Value(column, &nullA, &failedA);
    const QByteArrayView vb = b.Value(column, &nullB, &failedB);
    if (failedA || failedB) {
      SQLFreeStmt(s->stmt, SQL_CLOSE);
      delete record;
      addRecord(lookup, DFLookupError, columns,
                QStringLiteral("The value of ") + c.columnName + QStringLiteral(" could not be read from ") +
                    (failedA ? nickNameA : nickNameB) + u'.');
      return;
    }
    int category = getSQLTypeCategory(c.sqlType);
    if (c.isDate)
      category = 2;
    else if ((category == 0 || category == 4) && getSQLTypeCategory(c.sqlTypeB) == 1)
      category = 1;
    if (valuesEqual(category, IsApproximate(c.sqlTypeB) ? c.sqlTypeB : c.sqlType, va, nullA, vb, nullB))
      continue;
    if (!record) {
      record = addRecord(lookup, DFPartialMatch, columns, QString());
    }
    auto* d = new TDFDetailResultRecord;
    d->fieldNumber = column;
    d->fieldName = c.columnName;
    d->valueA = Shown(va, d->truncatedA);
    d->valueB = Shown(vb, d->truncatedB);
    d->truncated = d->truncatedA || d->truncatedB;
    record->details << d;
  }
  SQLFreeStmt(s->stmt, SQL_CLOSE);
}

QString TDataDifferentiator::lookupClause(const TLookup& lookup, const QList<TDFRunTimeColumnData>& columns) const {
  QList<QByteArray> values;
  QList<bool> nulls;
  values.resize(columns.size());
  nulls.resize(columns.size());
  qsizetype k = 0;
  for (qsizetype i = 0; i < columns.size(); ++i) {
    if (!columns.at(i).isKey)
      continue;
    values[i] = lookup.keyValue(k).toByteArray();
    nulls[i] = lookup.keyIsNull(k);
    ++k;
  }
  return buildWhereClause(columns, values, nulls);
}

TDFResultRecord* TDataDifferentiator::addRecord(const TLookup& lookup, quint8 status, const QList<TDFRunTimeColumnData>& columns,
                                                const QString& error) {
  // The key clause is made only for the rows that are kept.
  auto* r = new TDFResultRecord;
  r->status = status;
  r->errorText = error;
  r->keyClause = lookupClause(lookup, columns);
  results << r;
  return r;
}

// ---- Passes and the run ----------------------------------------------------------------------------

bool TDataDifferentiator::compareTables(const QString& fileName, QStringList& lines) {
  if (stopTest())
    return false;
  const bool write = !fileName.isEmpty();
  QStringList main, details;
  if (write)
    writeReportHead(main);
  bool ok = true;
  for (TDFTableHolder* holder : tables) {
    if (!holder->selected)
      continue;
    clearResults();
    qint32 counter = 0;
    if (!compareData(holder, counter)) {
      holder->rowCount = counter;
      const QString text = QStringLiteral("Error occurred while comparing data for ") + holder->tableName;
      DebugLog(QStringLiteral("ERROR: ") + text + QStringLiteral(": ") + lastErrorText);
      if (progressWindow)
        ShowError(text);
      if (write)
        writeTableSummary(holder->tableName, counter, main, details,
                          QStringLiteral("The comparison of this table failed: ") + lastErrorText);
      ok = false;
      break;
    }
    holder->rowCount = counter;
    if (stopRequested) {
      // The table was not read to its end: its block says so, and the pass ends here.
      if (write)
        writeTableSummary(holder->tableName, counter, main, details,
                          QStringLiteral("The run was stopped before this table was compared to its end."));
      break;
    }
    if (write)
      writeTableSummary(holder->tableName, counter, main, details);
  }
  if (write) {
    main += details;
    closeReport(main);
    lines = main;
  }
  return ok;
}

bool TDataDifferentiator::run(QObject* window) {
  progressWindow = window;
  lastErrorText.clear();
  stoppedRun = false;
  totalRows = 0;
  for (const auto& [db, label] : {std::pair{connectionA, nickNameA}, std::pair{connectionB, nickNameB}}) {
    if (!db || !db->IsConnected()) {
      lastErrorText = QStringLiteral("The database \"") + label + QStringLiteral("\" is not connected.");
      DebugLog(QStringLiteral("ERROR: ") + lastErrorText + QStringLiteral(" Cannot continue"));
      return false;
    }
  }
  if (!prepareReportFolder())
    return false;
  sendProgressHeadline(QStringLiteral("Preparing test..."));
  stopRequested = false;
  const QString fileA = getPivotFileName(reportFileName, 2);
  const QString fileB = getPivotFileName(reportFileName, 3);
  SetBusy(true);
  lastPump = Now();
  TReportFiles files;
  bool written = true;
  // A pass that a stop keeps from beginning still gets its page, which says so.
  auto pass = [this](const QString& fileName, QStringList& lines) {
    if (!stopRequested) {
      compareTables(fileName, lines);
      return;
    }
    DebugLog(StopText);
    if (!fileName.isEmpty())
      writeStoppedPage(lines);
  };
  if (bothDirections) {
    QStringList lines;
    DebugLog(QStringLiteral("Starting DBDiff report for first pivot"));
    pass(fileA, lines);
    const QString firstError = lastErrorText;
    if (!fileA.isEmpty())
      written = files.add(fileA, lines);
    lines.clear();
    swapPivot();
    swapped = true;
    DebugLog(QStringLiteral("Starting DBDiff report for second pivot"));
    pass(fileB, lines);
    // The sides go back as the user set them, so that a later save or run sees them unchanged.
    swapPivot();
    swapped = false;
    if (lastErrorText.isEmpty())
      lastErrorText = firstError;
    if (written && !fileB.isEmpty())
      written = files.add(fileB, lines);
    if (written && !reportFileName.isEmpty()) {
      lines.clear();
      writeFrameset(lines, fileA, fileB);
      written = files.add(reportFileName, lines);
    }
  } else {
    QStringList lines;
    DebugLog(QStringLiteral("Starting one-way DBDiff report"));
    pass(reportFileName, lines);
    if (!reportFileName.isEmpty())
      written = files.add(reportFileName, lines);
  }
  stoppedRun = stopRequested;
  if (written)
    written = files.commit();
  SetBusy(false);
  if (!written) {
    lastErrorText = QStringLiteral("Unable to save report file ") + files.errorString();
    files.cancel();
    DebugLog(QStringLiteral("ERROR: ") + lastErrorText);
    return false;
  }
  return true;
}
