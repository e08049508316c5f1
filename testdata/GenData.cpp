// The test data engine: its templates and its run. The generators are in GenValues.cpp.
#include "testdata/GenData.h"

#include "core/BlockInsert.h"
#include "core/SerialWorker.h"
#include "core/Glob.h"
#include "core/ORVExcep.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Prompts.h"
#include "platform/ThreadHandOff.h"
#include "testdata/ColumnType.h"
#include "testdata/DataHolder.h"
#include "testdata/GenRandom.h"
#include "testdata/GenTrace.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <array>
#include <deque>
#include <cstring>
#include <exception>
#include <limits>

Q_LOGGING_CATEGORY(lcTestDataTrace, "korvel.testdata", QtWarningMsg)

namespace {

// A text cut to at most maxBytes bytes of UTF-8, on a whole character.
QString cutToBytes(const QString& text, int maxBytes) {
  QByteArray bytes = text.toUtf8();
  if (bytes.size() <= maxBytes)
    return text;
  qsizetype n = maxBytes;
  while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
    --n;
  return QString::fromUtf8(bytes.left(n));
}

const QString InvalidTemplateText =
    QStringLiteral("Invalid template file. This file does not appear to be a valid Korvel template file.");

// A date-time parameter's size as the literal of its type needs it (some drivers report none,
// and cut the seconds of a timestamp bound with less than 19 characters).
void fitDateTimeSize(TQueryParam& p) {
  switch (p.SQLType) {
  case SQL_DATE:
  case SQL_TYPE_DATE:
    p.ColumnSize = qMax<quint32>(p.ColumnSize, 10);
    p.DecimalDigits = 0;
    break;
  case SQL_TIME:
  case SQL_TYPE_TIME:
    p.ColumnSize = qMax<quint32>(p.ColumnSize, 8);
    p.DecimalDigits = 0;
    break;
  default: {
    const qint16 digits = qBound(qint16(0), p.DecimalDigits, qint16(9));
    p.DecimalDigits = digits;
    p.ColumnSize = qMax<quint32>(p.ColumnSize, digits > 0 ? quint32(20 + digits) : 19u);
  }
  }
}

} // namespace

SQLLEN ParamBufferBytes(int category, qint64 columnSize, qint64 digits) {
  switch (category) {
  case CategoryCharacter: {
    const qint64 chars = columnSize > 0 && columnSize <= MaxCharParamChars ? columnSize : MaxCharParamChars;
    return SQLLEN(chars * 4 + 1);
  }
  case CategoryNumeric: {
    const qint64 precision = qBound(qint64(0), columnSize, qint64(1000));
    return SQLLEN(qMax<qint64>(precision + qBound(qint64(0), digits, qint64(1000)) + 3, 32));
  }
  case CategoryDateTime:
    return SQLLEN(sizeof(SQL_TIMESTAMP_STRUCT));
  case CategoryBit:
    return 6;
  default:
    return 255;
  }
}

TGenData::TGenData(QObject* window, QList<TTDFieldInfo*>* rules, TDGOptions* options, const QString& dsn,
                   const QString& user, const QString& password)
    : m_dsn(dsn), m_rules(rules), m_window(window), m_password(password), m_user(user), m_options(options),
      m_random(std::make_unique<TSeededRandom>()) {}

TGenData::TGenData() : m_random(std::make_unique<TSeededRandom>()) {}

TGenData::~TGenData() {
  if (m_ownsRules && m_rules) {
    FreeRecords(m_rules);
    delete m_rules;
  }
  if (m_columns)
    FreeRecords(m_columns.get());
  if (m_ownsOptions)
    delete m_options;
  m_connection.reset();
}

void TGenData::setRandomSource(std::unique_ptr<TRandomSource> source) {
  m_random = source ? std::move(source) : std::make_unique<TSeededRandom>();
}

void TGenData::sendStatus(int wParam, qintptr lParam, const QString& text) {
  if (m_window)
    SendMessage(m_window, WM_JOB_STATUS, wParam, lParam, text);
}

void TGenData::sendError(const QString& text) {
  DebugLog(text);
  sendStatus(5, 0, text);
}

void TGenData::sendProgress(qint64 rows) {
  m_sent = rows;
  if (!m_window)
    return;
  sendStatus(1, qintptr(rows));
  if (m_window->thread() == QThread::currentThread()) {
    m_shown->store(rows);
    return;
  }
  // Queued after the count itself: it runs once the window has handled it.
  HandOff();
  QMetaObject::invokeMethod(m_window, [shown = m_shown, rows] { shown->store(rows); }, Qt::QueuedConnection);
}

void TGenData::waitForWindow() {
  const QPointer<QObject> window(m_window);
  while (window && !m_stop.load() && m_shown->load() < m_sent)
    QThread::msleep(1);
}

// ---- Templates --------------------------------------------------------------------------------

int TGenData::saveTemplate(const QString& fileName) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  int n = 0;
  n += WriteLString(buffer, QString::fromLatin1(TemplateMagic));
  // The login names the data source; the password is never stored (nor one inside a connection
  // string), the run takes it from the window's connection.
  n += WriteLString(buffer, cutToBytes(RemovePasswordAttributes(m_dsn), TemplateDSNBytes));
  n += WriteLString(buffer, cutToBytes(m_user, TemplateUserBytes));
  n += WriteLString(buffer, QString());
  n += WriteInt(buffer, m_rules ? qint32(m_rules->size()) : 0);
  const TDGOptions defaults;
  n += (m_options ? *m_options : defaults).write(buffer);
  if (m_rules)
    for (const TTDFieldInfo* rule : *m_rules)
      n += rule->write(buffer);
  QString error;
  if (!WriteFileAtomic(fileName, buffer.data(), TFileAccess::Private, error)) {
    DebugLog(error);
    sendError(QStringLiteral("Could not create file: ") + fileName);
    return 0;
  }
  qCDebug(lcTestDataTrace, "Bytes written to file: %d", n);
  return n;
}

int TGenData::loadTemplate(const QString& fileName, bool readRules) {
  if (!QFileInfo::exists(fileName)) {
    sendError(QStringLiteral("File ") + fileName + QStringLiteral(" does not exist."));
    return 0;
  }
  QByteArray bytes;
  QString error;
  if (!ReadFileLimited(fileName, MaxTemplateBytes, bytes, error)) {
    DebugLog(error);
    sendError(QStringLiteral("Unable to open file ") + fileName);
    return 0;
  }
  QBuffer f(&bytes);
  f.open(QIODevice::ReadOnly);
  int moved = 0;
  QString magic, dsn, user, password;
  qint32 count = 0;
  if (!ReadTemplateText(f, magic, moved) || magic != QString::fromLatin1(TemplateMagic)) {
    sendError(InvalidTemplateText);
    return 0;
  }
  TDGOptions options = m_options ? *m_options : TDGOptions();
  bool complete = false;
  const bool headerRead = ReadTemplateText(f, dsn, moved) && ReadTemplateText(f, user, moved) &&
                          ReadTemplateText(f, password, moved) && ReadTemplateInt(f, count, moved);
  if (headerRead)
    moved += options.read(f, &complete);
  // Every rule takes at least RuleMinBytes: a count the file cannot hold is not a template's.
  if (!headerRead || !complete || count < 0 || qint64(count) * RuleMinBytes > f.size() - f.pos()) {
    sendError(InvalidTemplateText);
    return 0;
  }
  // Every rule of the file is read before anything is taken: a damaged rule fails the template as a
  // whole, leaving the engine's login, options and rules as they were.
  std::vector<TTDFieldInfo> read(static_cast<size_t>(count));
  for (qint32 i = 0; i < count; ++i) {
    bool whole = false;
    moved += read[size_t(i)].read(f, &whole);
    if (!whole) {
      sendError(QStringLiteral("The template file %1 is damaged: rule %2 of %3 cannot be read. Nothing was taken from "
                               "it.")
                    .arg(fileName)
                    .arg(i + 1)
                    .arg(count));
      return 0;
    }
  }
  dsn = cutToBytes(dsn, TemplateDSNBytes);
  user = cutToBytes(user, TemplateUserBytes);
  password = cutToBytes(password, TemplateUserBytes);

  // The run goes to the template's data source. A template keeps no password: one of the engine's
  // own data source and user leaves the engine's login as it is.
  if (dsn.trimmed() != RemovePasswordAttributes(m_dsn).trimmed() || user != m_user)
    setLogin(dsn, user, password);

  if (!m_options) {
    m_options = new TDGOptions;
    m_ownsOptions = true;
  }
  *m_options = options;
  if (!m_rules) {
    m_rules = new QList<TTDFieldInfo*>;
    m_ownsRules = true;
    for (qint32 i = 0; i < count; ++i)
      m_rules->append(new TTDFieldInfo);
  }
  if (readRules) {
    if (m_rules->size() != count)
      sendError(QStringLiteral("The number of fields in the template file does not match with the currently selected "
                               "table"));
    // One rule per column of the list, in order; columns the file has no rule for keep theirs.
    for (qsizetype i = 0; i < m_rules->size() && i < count; ++i) {
      TTDFieldInfo* rule = m_rules->at(i);
      const qint8 category = rule->category;
      const qint32 paramNumber = rule->paramNumber;
      *rule = read[size_t(i)];
      rule->category = category;
      rule->paramNumber = paramNumber;
    }
  }
  qCDebug(lcTestDataTrace, "Bytes read from file: %d", moved);
  return moved;
}

// ---- The run ----------------------------------------------------------------------------------

QString TGenData::buildInsert(int& paramCount) {
  paramCount = 0;
  if (!m_rules || m_rules->isEmpty())
    return QString();
  // Every name through the connection's writer of names: owner and table apart, a column one part
  // (a column "a.b" stays one name).
  const TSqlText text = m_connection ? m_connection->SqlText() : TSqlText();
  QString columns;
  for (TTDFieldInfo* rule : *m_rules) {
    if (rule->autoNumber || rule->excluded) {
      rule->paramNumber = 0;
      continue;
    }
    if (paramCount > 0)
      columns += QStringLiteral(", ");
    columns += text.Name(rule->columnName);
    rule->paramNumber = ++paramCount;
  }
  QStringList marks;
  for (int i = 0; i < paramCount; ++i)
    marks << QStringLiteral("?");
  const QString table = m_options ? text.Name(m_options->ownerPart(), m_options->namePart()) : QString();
  return QStringLiteral("insert into ") + table + u'(' + columns + QStringLiteral(") \r\nvalues(") +
         marks.join(QStringLiteral(", ")) + u')';
}

void TGenData::mapParams(TQueryParam* params, int count) {
  for (int k = 0; k < count; ++k) {
    int index = 0;
    if (getParamField(k + 1, &index))
      params[k].ColumnNumber = quint16(index);
  }
  m_planReady = false;
}

bool TGenData::LeavesNull(const TTDFieldInfo& rule) {
  if (rule.method < MethodRandom || rule.method > MethodTable)
    return true; // always NULL, or a method no generator knows
  if (rule.category == CategoryBit)
    return rule.method == MethodTextFile || rule.method == MethodTable; // the NULL share is not used
  return rule.nullPercent >= 100;
}

QString TGenData::CannotFill(const TTDFieldInfo& rule) {
  if (rule.category != CategoryOther || LeavesNull(rule))
    return QString();
  const QString what = QStringLiteral("The column %1 (%2)").arg(rule.columnName, rule.typeName);
  if (OtherValues(rule.sqlType, rule.typeName) == TOtherValues::None)
    return what + QStringLiteral(" is of a type the test data generator cannot make values for. Set it to \"Always "
                                 "NULL\" or leave it out.");
  if (rule.method != MethodRandom)
    return what + QStringLiteral(" can only be given random values. Choose \"Random data\", \"Always NULL\", or "
                                 "leave it out.");
  return QString();
}

namespace {

// The C type of a date-time parameter: the record of the column's own type, so that a date column
// receives a date and a time column a time.
SQLSMALLINT DateTimeCType(SQLSMALLINT sqlType) {
  switch (sqlType) {
  case SQL_TYPE_DATE:
    return SQL_C_TYPE_DATE;
  case SQL_DATE:
    return SQL_C_DATE;
  case SQL_TYPE_TIME:
    return SQL_C_TYPE_TIME;
  case SQL_TIME:
    return SQL_C_TIME;
  case SQL_TYPE_TIMESTAMP:
    return SQL_C_TYPE_TIMESTAMP;
  default:
    return SQL_C_TIMESTAMP;
  }
}

} // namespace

bool TGenData::bindParams(SQLHSTMT stmt, TQueryParam* params, int count) {
  if (!describeParams(params, count))
    return false;
  for (int k = 0; k < count; ++k) {
    TQueryParam& p = params[k];
    const SQLRETURN rc = SQLBindParameter(stmt, SQLUSMALLINT(k + 1), SQL_PARAM_INPUT, p.CType, p.SQLType,
                                          SQLULEN(p.ColumnSize), p.DecimalDigits, p.Buffer.get(), p.BufferLength,
                                          &p.Indicator);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
      DebugLog(m_connection->GetErrorText(SQL_HANDLE_STMT, stmt));
      return false;
    }
  }
  return true;
}

bool TGenData::describeParams(TQueryParam* params, int count) {
  if (!m_columns) {
    sendError(QStringLiteral("FieldList is NULL. Inside TGenData::bindParams"));
    return false;
  }
  for (int k = 0; k < count; ++k) {
    TQueryParam& p = params[k];
    p.Indicator = SQL_NTS;
    int index = -1;
    const TTDFieldInfo* rule = getParamField(k + 1, &index);
    if (!rule)
      return false;
    // The column of the rule's position; looked up by name when the table has changed since.
    const TDBFields* column = index < m_columns->size() ? m_columns->at(index) : nullptr;
    if (!column || column->FieldName != rule->columnName) {
      column = nullptr;
      for (const TDBFields* c : *m_columns)
        if (c->FieldName == rule->columnName)
          column = c;
    }
    if (!column) {
      sendError(QStringLiteral("The column %1 is not in the table %2.").arg(rule->columnName, m_options->table));
      return false;
    }
    p.Name = rule->columnName;
    p.ColumnNumber = quint16(index);
    if (const QString said = CannotFill(*rule); !said.isEmpty()) {
      sendError(said);
      return false;
    }
    if (LeavesNull(*rule)) {
      // NULL in every row: bound by the column's reported type, needing no type row.
      p.SQLType = column->SQLType != 0 ? column->SQLType : qint16(SQL_VARCHAR);
      p.ColumnSize = quint32(qMax<qint32>(column->Size, 1));
      p.DecimalDigits = 0;
      p.CType = SQL_C_CHAR;
      p.AllocBuffer(1);
      p.Indicator = SQL_NULL_DATA;
    } else if (rule->category == CategoryOther) {
      // UUIDs and bytes: bound by the column's reported type (drivers list binary types under
      // names other than the column's, SQLite's BLOB as SQL_BINARY with no such row).
      const bool uuid = OtherValues(rule->sqlType, rule->typeName) == TOtherValues::Uuid;
      const qint32 bytes = column->Size > 0 && column->Size < RandomBytes ? column->Size : RandomBytes;
      p.SQLType = column->SQLType != 0 ? column->SQLType : qint16(rule->sqlType);
      p.AllocBuffer(uuid ? 37 : bytes);
      p.ColumnSize = quint32(uuid ? 36 : bytes);
      p.DecimalDigits = 0;
      p.CType = uuid ? SQL_C_CHAR : SQL_C_BINARY;
      p.Indicator = uuid ? SQL_NTS : 0;
    } else {
      const TDBTypeInfo* type = m_connection->FindTypeBySQLType(qint16(rule->sqlType), rule->typeName);
      if (!type) {
        sendError(QStringLiteral("The data source lists no type %1 (SQL type %2) for the column %3.")
                      .arg(rule->typeName)
                      .arg(rule->sqlType)
                      .arg(rule->columnName));
        return false;
      }
      p.SQLType = type->sqlType;
      p.ColumnSize = quint32(qMax<qint32>(column->Size, 0));
      p.DecimalDigits = column->ibScale;
      const int category = rule->category;
      if (category == CategoryDateTime)
        fitDateTimeSize(p);
      if (category == CategoryNumeric) {
        // The precision and scale the value is written in (drivers report sizes that do not fit
        // what the column holds, SQLite 10 digits for every column).
        const TNumberShape shape = NumberShape(rule->sqlType, rule->typeName, column->Size, column->ibScale);
        const qint64 precision = shape.kind == TNumberShape::TKind::Decimal && shape.precision > 0 ? shape.precision : 40;
        p.AllocBuffer(ParamBufferBytes(category, precision, shape.scale));
        p.ColumnSize = quint32(qMax<qint64>(precision, column->Size));
        p.DecimalDigits = qint16(shape.kind == TNumberShape::TKind::Decimal ? shape.scale : 0);
      } else if (category == CategoryBit) {
        p.AllocBuffer(ParamBufferBytes(category, column->Size, 0));
        p.ColumnSize = quint32(qMax<qint32>(column->Size, 1));
        p.DecimalDigits = 0;
      } else {
        p.AllocBuffer(ParamBufferBytes(category, column->Size, column->ibScale));
      }
      if (category == CategoryDateTime) {
        p.CType = DateTimeCType(type->sqlType);
        p.Indicator = 0;
      } else {
        p.CType = SQL_C_CHAR;
        qCDebug(lcTestDataTrace, "SQL_CHAR is %d, and tmpParam->dataType is %d", SQL_CHAR, int(p.SQLType));
      }
      // A source's numbers into a SQLite column that keeps them as doubles go as the doubles
      // themselves (SQLite's reading of a number's text is not exact), in the block.
      if (category == CategoryNumeric && (rule->method == MethodTable || rule->method == MethodTextFile) &&
          ValueServerOf(m_connection->GetDBMSName()) == TValueServer::SQLite) {
        const char affinity = SqliteAffinity(column->TypeName);
        if (affinity == 'r' || affinity == 'n') {
          p.CType = SQL_C_DOUBLE;
          p.SQLType = SQL_DOUBLE;
          p.ColumnSize = 15;
          p.DecimalDigits = 0;
          p.AllocBuffer(sizeof(double));
          p.Indicator = sizeof(double);
        }
      }
    }
  }
  return true;
}

void TGenData::runInterimQuery(const QString& sql) {
  TDirectDB db(nullptr, m_user, m_password, m_dsn, true, TDirectDB::TNoLoginDialog{});
  if (db.IsConnected())
    db.ExecuteToOutput(sql);
  else
    DebugLog(QStringLiteral("Could not connect to the database to run the interim query"));
}

namespace {

// The rows of one block in column-wise buffers, as TBlockInsert binds them: each parameter's
// value of the row just generated is copied into its row of the block.
struct TBlockBuffers {
  std::vector<std::unique_ptr<char[]>> values;
  std::vector<std::vector<SQLLEN>> indicators;
  std::vector<SQLLEN> widths;

  QList<TBlockInsert::TColumn> columns(const TQueryParam* params, int count, int rows) {
    QList<TBlockInsert::TColumn> out;
    values.clear();
    indicators.clear();
    widths.clear();
    for (int k = 0; k < count; ++k) {
      const TQueryParam& p = params[k];
      const SQLLEN width = qMax<SQLLEN>(p.BufferLength, 1);
      values.push_back(std::make_unique<char[]>(size_t(width) * size_t(rows)));
      indicators.emplace_back(size_t(rows), SQL_NULL_DATA);
      widths.push_back(width);
      TBlockInsert::TColumn c;
      c.name = p.Name;
      c.cType = p.CType;
      c.sqlType = p.SQLType;
      c.columnSize = SQLULEN(p.ColumnSize);
      c.digits = p.DecimalDigits;
      c.values = values.back().get();
      c.width = width;
      c.indicators = indicators.back().data();
      out << c;
    }
    return out;
  }
  void store(const TQueryParam* params, int count, int row) {
    for (int k = 0; k < count; ++k) {
      const TQueryParam& p = params[k];
      indicators[size_t(k)][size_t(row)] = p.Indicator;
      if (p.Indicator == SQL_NULL_DATA || !p.Buffer)
        continue;
      char* to = values[size_t(k)].get() + SQLLEN(row) * widths[size_t(k)];
      // A text up to its terminator (or its length and terminator), a record whole.
      const SQLLEN n = p.Indicator == SQL_NTS                      ? SQLLEN(std::strlen(p.Buffer.get())) + 1
                       : p.CType == SQL_C_CHAR && p.Indicator >= 0 ? p.Indicator + 1
                                                                   : p.BufferLength;
      std::memcpy(to, p.Buffer.get(), size_t(qMin(n, qMin(p.BufferLength, widths[size_t(k)]))));
    }
  }
};

// A block buffer set and the statements bound to it.
struct TBlockSet {
  TBlockBuffers buffers;
  std::unique_ptr<TBlockInsert> insert;
  QString failure; // the driver's text for the row that failed
  // The values of the block's last row that go apart from the buffers (none set: no such row).
  std::vector<TGenData::TAloneValue> alone;
  bool lastAlone = false;

  // Inserts rows [0, rows) of the buffers, the last apart when lastAlone.
  TBlockInsert::TResult Insert(int rows) {
    if (!lastAlone)
      return insert->Insert(rows);
    TBlockInsert::TResult result;
    if (rows > 1)
      result = insert->Insert(rows - 1);
    if (result.failed > 0 || result.stopped || result.inserted < rows - 1)
      return result;
    std::vector<TBlockInsert::TValue> values(alone.size());
    for (size_t k = 0; k < alone.size(); ++k) {
      TGenData::TAloneValue& a = alone[k];
      if (!a.set)
        continue;
      // Each in its own C type, whatever the column's buffer is.
      values[k] = TBlockInsert::ValueApart(a.form, &a.integer, &a.real, a.bytes.constData(), &a.length, 0);
    }
    const TBlockInsert::TResult last = insert->InsertRow(rows - 1, values);
    result.inserted += last.inserted;
    result.failed += last.failed;
    result.stopped = result.stopped || last.stopped;
    return result;
  }
};

// Rows per block at most. Each statement costs the server a round trip, a bind and, inside a
// transaction, psqlODBC's savepoint; past a few hundred rows there is little left to save, and
// Cancel acts after at most this many rows.
constexpr int MaxGenBlockRows = 500;
// Bytes of one set of block buffers at most: a table of many long text columns takes fewer rows
// per block.
constexpr qint64 MaxGenBlockBytes = 8 * 1024 * 1024;

} // namespace

bool TGenData::insertRows() {
  // Rows to generate: a text that is no whole number ends the run as an error.
  bool ok = false;
  const qint64 records = m_options->records.trimmed().toLongLong(&ok);
  if (!ok || records > std::numeric_limits<qint32>::max()) {
    sendError(QStringLiteral("'%1' is not a valid number of records to generate.").arg(m_options->records));
    return true;
  }
  const int total = int(qMax<qint64>(records, 0));

  int paramCount = 0;
  const QString sql = buildInsert(paramCount);
  DebugLog(QStringLiteral("New test data started. Number of parameters is ") + QString::number(paramCount));
  std::vector<TQueryParam> params(static_cast<size_t>(paramCount));
  if (!describeParams(params.data(), paramCount)) {
    if (DebugMode)
      sendError(QStringLiteral("Inside TGenData::generateData. bindParams returned false"));
    return true;
  }
  mapParams(params.data(), paramCount);
  initState(params.data(), paramCount);

  const int step = total > 99 ? qMin(total / 50, 100) : 20;
  const int interval = StrToIntDef(m_options->interval, 0);
  const bool interim = m_options->runInterimQuery && interval > 0;
  if (m_options->runInterimQuery && interval <= 0)
    DebugLog(QStringLiteral("The interim query interval '%1' is not a positive whole number; the interim query is not run")
                 .arg(m_options->interval));

  // Many rows per statement. A block is as many whole progress steps as a statement takes and ends
  // where the interim query runs. Each step's progress is sent once the block holding it has
  // landed, Cancel is looked at before each block is made, and the interim query runs after its
  // block and before any later row is made or sent: the count shown is the rows landed, and the
  // rows, their values and their order are the same whatever the blocks.
  // Two sets of block buffers, each with its own statements: while the runner inserts the block
  // of one set, the next block is generated into the other and waits there for its turn.
  qint64 rowBytes = 0;
  for (const TQueryParam& p : params)
    rowBytes += qMax<qint64>(p.BufferLength, 1) + qint64(sizeof(SQLLEN));
  int blockRows = qMin(MaxGenBlockRows, total);
  if (paramCount > 0)
    blockRows = qMin(blockRows, TBlockInsert::MaxParameters(m_connection->GetDBMSName()) / paramCount);
  if (rowBytes > 0)
    blockRows = int(qMin<qint64>(blockRows, MaxGenBlockBytes / rowBytes));
  blockRows = qMax(1, blockRows);
  std::array<TBlockSet, 2> sets;
  // Shown by endRun, once the run has ended.
  auto showDriverError = [this](const QString& text) {
    DebugLog(text);
    if (m_driverError.isEmpty())
      m_driverError = text;
  };
  for (TBlockSet& set : sets) {
    set.insert = std::make_unique<TBlockInsert>(m_connection.get(), m_options->ownerPart(), m_options->namePart(),
                                                set.buffers.columns(params.data(), paramCount, blockRows), blockRows);
    set.insert->SetRowFailed([&set](int, const QString& message) {
      set.failure = message;
      return false; // the run stops at the first row that fails
    });
    if (!set.insert->Prepare()) {
      showDriverError(set.insert->LastError());
      DebugLog(QStringLiteral("The INSERT statement could not be prepared: ") + sql);
      return true;
    }
  }
  // At most this many rows per block (fewer when a statement takes fewer parameters).
  const int cap = sets[0].insert->BlockRows();

  // The input sources of the run; released with it on every path.
  std::unique_ptr<TDataHolder[]> holders(new TDataHolder[size_t(qMax(paramCount, 1))]);
  struct TDetach {
    TDataHolder*& holders;
    ~TDetach() { holders = nullptr; }
  } detach{m_holders};
  try {
    for (int k = 0; k < paramCount; ++k) {
      const TTDFieldInfo* rule = m_rules->at(params[size_t(k)].ColumnNumber);
      if (rule->method != MethodTextFile && rule->method != MethodTable)
        continue;
      TDataHolder& h = holders[size_t(k)];
      h.createCache();
      h.setWindow(m_window);
      h.setRandom(m_random.get());
      h.setup(params.data(), rule, *m_rules, holders.get(), k, paramCount, total);
    }
    for (int k = 0; k < paramCount; ++k) {
      TDataHolder& h = holders[size_t(k)];
      const TTDFieldInfo* rule = m_rules->at(params[size_t(k)].ColumnNumber);
      if (rule->method == MethodTable && h.isPrimary() && !h.isEmpty()) {
        h.buildSelect(holders.get(), paramCount, m_connection.get());
        h.setLogin(m_dsn, m_user, m_password);
      }
      if (!h.isEmpty())
        qCDebug(lcTestDataTrace).noquote() << h.describe();
    }
  } catch (const std::exception& e) {
    sendError(QString::fromUtf8(e.what()));
    return true;
  }
  m_holders = holders.get();

  // The block from row `from`: up to cap rows, ending on a progress step when it can, never past
  // the next interim query.
  auto blockEnd = [&](int from) {
    int end = qMin(total, from + cap);
    if (end < total && end / step * step > from)
      end = end / step * step;
    if (interim)
      end = qMin(end, (from / interval + 1) * interval);
    return end;
  };

  // A block given to the runner. Its outcome is written by the runner's thread and read here only
  // after the block is collected.
  struct TBlock {
    size_t set = 0;
    int from = 0, rows = 0;
    TBlockInsert::TResult result;
    bool sent = false; // false: a block before it failed, it was not sent
    std::exception_ptr error;
  };
  // Inserts the blocks one after the other on a thread of its own: while it inserts one block, this
  // thread generates the next and hands it over, so that the next block starts as soon as the one
  // before it has landed. The runner calls nothing but the blocks' Insert (whose row-failed
  // callback only keeps the driver's text), and this thread uses the connection itself only when
  // no block is left to collect: messages and boxes stay here. A block that fails (or throws) ends
  // the series: the blocks given after it are not sent.
  std::deque<TBlock> flight; // given to the runner, not yet landed; oldest first
  bool seriesFailed = false; // the runner's own: a block failed, the later ones are not sent
  TSerialWorker runner;      // after what its jobs use: it is joined first
  int landed = 0;            // rows in the table
  int next = 0;              // the first row not yet given to the runner
  size_t free = 0;           // the set the next block is generated into

  auto send = [&](int rows) {
    flight.push_back(TBlock{free, next, rows, {}, false, nullptr});
    TBlock* block = &flight.back(); // a deque keeps its elements in place as it grows
    TBlockSet* set = &sets[free];
    runner.Post([block, set, &seriesFailed] {
      if (seriesFailed)
        return;
      try {
        block->result = set->Insert(block->rows);
        block->sent = true;
      } catch (...) {
        block->error = std::current_exception();
      }
      if (block->error || block->result.failed > 0 || block->result.inserted < block->rows)
        seriesFailed = true;
    });
    next += rows;
    free = 1 - free;
  };
  // Waits for the oldest block, sends the progress of the steps it completed and runs the interim
  // query at its end. False when a row failed (shown; the rows before it landed and are counted,
  // a block after it was not sent).
  auto land = [&]() {
    runner.WaitOldest();
    const TBlock block = flight.front();
    flight.pop_front();
    if (block.error) {
      // What a generator or the driver threw ends the run; the blocks after it were not sent.
      runner.WaitAll();
      flight.clear();
      std::rethrow_exception(block.error);
    }
    const TBlockInsert::TResult& result = block.result;
    const bool whole = block.sent && result.failed == 0 && result.inserted >= block.rows;
    const int rows = whole ? block.rows : result.inserted;
    for (int s = (landed / step + 1) * step; s <= landed + rows; s += step)
      sendProgress(s);
    landed += rows;
    if (!whole) {
      runner.WaitAll(); // the blocks after it are not sent
      flight.clear();
      const TBlockSet& set = sets[block.set];
      showDriverError(set.failure.isEmpty() ? set.insert->LastError() : set.failure);
      if (DebugMode)
        sendError(QStringLiteral("Error occurred. Check the debug.log file for details"));
      return false;
    }
    if (interim && landed % interval == 0) {
      sendStatus(4, 0, QStringLiteral("Running interim query..."));
      runInterimQuery(m_options->interimSQL);
    }
    return true;
  };
  // Generates the block from `next` into the free set and gives it to the runner. When a generator
  // throws, the rows before the one it threw at that complete whole steps land first (the blocks
  // in flight, then those of this block), as they would have with a block per step, and the run
  // breaks off with what was thrown; false when one of those rows failed instead (shown).
  auto sendNext = [&]() {
    int rows = blockEnd(next) - next;
    int made = 0;
    sets[free].lastAlone = false;
    try {
      for (; made < rows; ++made) {
        AssignData(params.data(), paramCount);
        sets[free].buffers.store(params.data(), paramCount, made);
        if (rowGoesAlone()) {
          // A value apart from the buffers: the block ends with its row.
          sets[free].alone = aloneValues();
          sets[free].lastAlone = true;
          rows = made + 1;
          break;
        }
      }
    } catch (...) {
      const std::exception_ptr thrown = std::current_exception();
      while (!flight.empty())
        if (!land())
          return false;
      const int keep = (next + made) / step * step - next;
      if (keep > 0) {
        send(keep);
        if (!land())
          return false;
      }
      std::rethrow_exception(thrown);
    }
    send(rows);
    return true;
  };

  // Two blocks in flight, one being inserted and the next waiting for it, so that the runner goes
  // on while this thread reports progress and generates. Cancel is looked at before a block is
  // made, once the window has taken every count sent (the block in flight goes on meanwhile), so
  // that a Cancel pressed on a count shown is seen before any later block is made; a block from an
  // interim point is made only after the interim query has run.
  while (landed < total) {
    while (flight.size() < sets.size() && next < total && !(interim && next % interval == 0 && !flight.empty()) &&
           !m_stop.load()) {
      waitForWindow();
      if (m_stop.load())
        break;
      if (!sendNext())
        return true;
    }
    if (flight.empty()) {
      sendError(QStringLiteral("Operation interrupted on user's request"));
      return true;
    }
    if (!land())
      return true;
  }
  sendProgress(landed);
  return false;
}

void TGenData::generateData() {
  m_connection.reset();
  m_inTransaction = false;
  m_driverError.clear();
  m_sent = 0;
  m_shown = std::make_shared<std::atomic<qint64>>(0);
  sendStatus(2);
  bool failed = false;
  bool exceptionPath = false;
  try {
    if (!m_rules || !m_options)
      throw Exception(QStringLiteral("There are no rules to generate data by."));
    // The run's own connection, from the login the engine holds: an empty user stays empty.
    // Silent: what fails is told by the run's own messages and, once it has ended, by endRun.
    m_connection =
        std::make_unique<TDirectDB>(m_window, m_user, m_password, m_dsn, true, TDirectDB::TNoLoginDialog{});
    if (!m_connection->IsConnected()) {
      const QList<TDBErrorRecord>& errors = m_connection->GetErrorList();
      sendError(QStringLiteral("Could not connect to the data source ") + RemovePasswordAttributes(m_dsn) +
                (errors.isEmpty() ? QString() : QStringLiteral(":\r\n") + errors.last().message));
      failed = true;
    } else {
      if (m_options->useTransaction)
        m_inTransaction = m_connection->SetAutoCommitOff();
      if (m_columns)
        FreeRecords(m_columns.get());
      m_columns = std::make_unique<QList<TDBFields*>>();
      // Owner and name apart, as the catalog gave them.
      TDBTableHolder holder;
      holder.Owner = m_options->ownerPart();
      holder.TableName = m_options->namePart();
      m_connection->FillColumnInformation(&holder);
      if (holder.FieldList) {
        *m_columns = *holder.FieldList;
        holder.FieldList->clear();
      }
      ClearHolderDetails(&holder);
      fillRandomBuffer();
      // A rule read from a template has no category yet: it follows the column's type.
      for (TTDFieldInfo* rule : *m_rules)
        rule->category = qint8(ColumnCategory(rule->sqlType, rule->typeName));
      if (m_stop.load()) {
        sendError(QStringLiteral("Operation interrupted on user's request"));
        failed = exceptionPath = true;
      } else {
        failed = insertRows();
      }
    }
  } catch (const std::exception& e) {
    // The run breaks off: its message in an error box, the open transaction rolled back.
    sendError(QString::fromUtf8(e.what()));
    failed = true;
    exceptionPath = true;
  } catch (...) {
    sendError(QStringLiteral("The data generation stopped on an unexpected error."));
    failed = true;
    exceptionPath = true;
  }
  m_holders = nullptr;
  m_state.clear();
  m_plan.clear();
  m_planReady = false;
  m_failed = failed;
  m_brokeOff = exceptionPath;
}

void TGenData::endRun() {
  if (!m_driverError.isEmpty()) {
    TBoxRequest r;
    r.Kind = TBoxKind::Warning;
    r.Caption = QStringLiteral("ODBC Error");
    r.Text = m_driverError;
    r.Buttons = TBoxButtons::Ok;
    r.DefaultResult = mrOk;
    r.EscapeResult = mrOk;
    r.Owner = m_window;
    PromptBox(r);
    m_driverError.clear();
  }
  if (m_inTransaction && m_connection) {
    bool commit = false;
    if (m_brokeOff)
      commit = false; // a run that broke off keeps nothing of its open transaction
    else if (m_failed)
      commit = !(m_options->autoRollback ||
                 Confirm(QStringLiteral("An error occurred during data generation. Would you like to ROLLBACK. If you "
                                        "say no, the transaction will be COMMITTED")));
    else
      commit = m_options->autoCommit ||
               Confirm(QStringLiteral("Would you like to COMMIT. If you say no, the transaction will be ROLLBACKED"));
    // A failed COMMIT or ROLLBACK is shown here, on the window's thread.
    m_connection->SetSilent(false);
    m_connection->EndTransaction(commit);
    m_inTransaction = false;
  }
  sendStatus(3);
}
