/*
 * Serves the values of one INSERT parameter whose rule reads a text file or a table, one generated
 * row at a time. setup makes the first holder of a source its primary and attaches the later
 * holders that read the same file or table as its secondaries. For a table source, buildSelect
 * then gives the primary one SELECT over all those columns and gives each holder its position in
 * that SELECT. Every read goes through the primary: prepareRead opens the source on first use,
 * refills the cache of lines or rows once a group of reads is used up, and moves the current index
 * either in order or at random. Secondaries read the primary's current entry without moving it.
 * Table values keep their class and date-time values become comma-separated date text; a source
 * that cannot be opened is reported once and then gives empty values.
 */
#include "testdata/DataHolder.h"

#include "core/Glob.h"
#include "core/ORVExcep.h"
#include "core/QueryParam.h"
#include "core/RowPages.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"
#include "core/ValueIO.h"
#include "platform/Messages.h"
#include "testdata/GenRandom.h"
#include "testdata/GenTrace.h"
#include "testdata/Tfinfo.h"

#include <QDateTime>
#include <QFile>
#include <QScopeGuard>

#include <optional>

namespace {

// The longest line a file source keeps; the rest of a longer line is skipped.
constexpr qint64 MaxLineBytes = 65536;
// A function-local static, so a caller holding the returned reference never sees it dangle when no
// row exists.
const QList<TSourceValue>& emptyRow() {
  static const QList<TSourceValue> row;
  return row;
}

// Decides which result columns refillTable rewrites from the driver's date text into
// comma-separated date text.
bool isDateTimeType(qint16 t) { return t == 9 || t == 10 || t == 11 || t == 91 || t == 92 || t == 93; }

// The n-th (from 1) token of a line split at '|'; empty when there are fewer.
QByteArray fileToken(const QByteArray& line, int n) {
  // Example: for "a|b|c", n = 2 finds the first '|' at 1, moves start to 2, then returns mid(2, 1)
  // = "b"; n = 3 returns the tail "c"; n = 4 returns empty.
  if (n <= 0)
    return QByteArray();
  qsizetype start = 0;
  for (int i = 1;; ++i) {
    const qsizetype p = line.indexOf('|', start);
    if (i == n)
      return p < 0 ? line.mid(start) : line.mid(start, p - start);
    if (p < 0)
      return QByteArray();
    start = p + 1;
  }
}

// ok is only ever cleared, never set, so several chained calls can share one flag and any one
// failure sticks; a short view or a non-digit gives 0.
int parseDigits(QByteArrayView v, qsizetype at, int count, bool& ok) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (at + i >= v.size() || v[at + i] < '0' || v[at + i] > '9') {
      ok = false;
      return 0;
    }
    n = n * 10 + (v[at + i] - '0');
  }
  return n;
}

// A date, time or timestamp as the driver writes it ("yyyy-mm-dd", "hh:mm:ss" or
// "yyyy-mm-dd hh:mm:ss[.fff...]") as comma-separated date text; empty when it does not parse.
QByteArray driverDateToCommaText(QByteArrayView v) {
  bool ok = true;
  // Only a time with no date part keeps this date; a date with no time part keeps midnight.
  QDate date(1899, 12, 30); // the date-time 0 of a time alone
  QTime time(0, 0);
  qsizetype at = 0;
  // A date part needs at least 10 characters and a '-' at index 4; the separator between date and
  // time may be blanks or a 'T'.
  if (v.size() >= 10 && v[4] == '-') {
    const int y = parseDigits(v, 0, 4, ok), m = parseDigits(v, 5, 2, ok), d = parseDigits(v, 8, 2, ok);
    date = QDate(y, m, d);
    at = 10;
    while (at < v.size() && (v[at] == ' ' || v[at] == 'T'))
      ++at;
  }
  // A time part needs 8 characters from the current position and a ':' two characters in.
  if (ok && at + 8 <= v.size() && v[at + 2] == ':') {
    const int h = parseDigits(v, at, 2, ok), mi = parseDigits(v, at + 3, 2, ok), s = parseDigits(v, at + 6, 2, ok);
    int ms = 0;
    // At most three fraction digits are read, then padded to milliseconds: ".5" gives 5, then 50,
    // then 500; ".123456" gives 123. A '.' with nothing after it is ignored.
    if (at + 9 < v.size() && v[at + 8] == '.') {
      int digits = 0;
      for (qsizetype i = at + 9; i < v.size() && digits < 3 && v[i] >= '0' && v[i] <= '9'; ++i, ++digits)
        ms = ms * 10 + (v[i] - '0');
      for (; digits < 3 && digits > 0; ++digits)
        ms *= 10;
    }
    time = QTime(h, mi, s, ms);
  } else if (at == 0) {
    ok = false;
  }
  // Out-of-range fields, such as month 13 or hour 25, make QDate or QTime invalid and give the
  // empty result.
  if (!ok || !date.isValid() || !time.isValid())
    return QByteArray();
  return DateTimeToCommaText(QDateTime(date, time)).toUtf8();
}

// The failed flag is only ever raised, so one flag can collect the result of several calls, as
// setup does for a secondary's three settings.
int toIntOr(const QString& text, int def, bool* failed = nullptr) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok, 10);
  if (!ok && failed)
    *failed = true;
  return ok ? v : def;
}

} // namespace

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For example, "é" is two
// bytes but counts as 1.
int Utf8Length(const char* p, qsizetype len) {
  int n = 0;
  for (qsizetype i = 0; i < len; ++i)
    n += (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80;
  return n;
}

QByteArray CutUtf8(const QByteArray& bytes, int maxChars) {
  if (maxChars < 0)
    maxChars = 0;
  // No more bytes than maxChars means no more characters either, so nothing needs cutting.
  if (bytes.size() <= maxChars)
    return bytes;
  int chars = 0;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) {
      // The cut falls on the lead byte of character maxChars + 1, so the continuation bytes of the
      // last kept character stay. For example, "aéb" with maxChars 2 gives the first 3 bytes,
      // "aé".
      if (chars == maxChars)
        return bytes.left(i);
      ++chars;
    }
  }
  return bytes;
}

// ---- TDataHolder ------------------------------------------------------------------------------

TDataHolder::TDataHolder() = default;

TDataHolder::~TDataHolder() {
  m_reader.reset(); // unbinds before its connection goes
  // The pages are built over the connection (see openTable), so they are released before it as
  // well.
  m_pages.reset();
  m_connection.reset();
  if (m_file)
    m_file->close();
}

void TDataHolder::createCache() {
  // Replaces any earlier cache. Clearing m_empty marks the holder as in use; setup logs when the
  // flag is still up, and prepareRead builds the cache itself if it is.
  m_lines = std::make_unique<QList<QByteArray>>();
  m_rows = std::make_unique<QList<QList<TSourceValue>>>();
  m_empty = false;
}

int TDataHolder::cachedCount() const {
  // A table source (column set) counts cached rows, a file source counts cached lines; no cache
  // yet counts 0.
  if (!m_column.isEmpty())
    return m_rows ? int(m_rows->size()) : 0;
  return m_lines ? int(m_lines->size()) : 0;
}

void TDataHolder::setup(const TQueryParam* params, const TTDFieldInfo* rule, const QList<TTDFieldInfo*>& rules,
                        TDataHolder* holders, int position, int paramCount, int totalRows) {
  // Because insertRows calls setup in parameter order, a holder already attached by an earlier
  // primary skips its own set-up here.
  if (!m_primary)
    return;
  if (m_empty)
    qCDebug(lcTestDataTrace) << "The object's empty flag is up. Something is wrong.";
  m_position = position;
  const bool fromFile = rule->method == MethodTextFile;
  m_source = fromFile ? rule->inputFile : rule->qualifiedSourceTable();
  m_sourceOwner = fromFile ? QString() : rule->sourceOwner.trimmed();
  m_sourceTable = fromFile ? QString() : rule->sourceTable;
  m_column = fromFile ? QString() : rule->sourceColumn;
  for (int j = 0; j < paramCount; ++j) {
    const int ruleIndex = params[j].ColumnNumber;
    // A parameter whose rule index is past the rule list is not matched against this source.
    if (ruleIndex >= rules.size())
      continue;
    const TTDFieldInfo* rj = rules.at(ruleIndex);
    if (rj == rule) {
      // The primary's own settings fall back to a cache of 1000, 100 percent and token 1 when the
      // rule's text is not a whole number.
      m_cacheCount = toIntOr(rule->cacheCount, 1000);
      m_percent = toIntOr(rule->percentPerGroup, 100);
      m_tokenNumber = toIntOr(rule->tokenNumber, 1);
      m_sequential = rule->sequentialRead;
      m_totalRows = totalRows;
      continue;
    }
    // A file source matches on the same file path; a table source matches through sameSourceTable.
    const bool same = rj->method == rule->method &&
                      ((fromFile && rj->inputFile == m_source) || (!fromFile && rj->sameSourceTable(*rule)));
    if (!same || j == position)
      continue;
    TDataHolder& h = holders[j];
    h.m_primary = false;
    h.m_primaryIndex = position;
    h.m_source = m_source;
    h.m_sourceOwner = m_sourceOwner;
    h.m_sourceTable = m_sourceTable;
    h.m_column = fromFile ? QString() : rj->sourceColumn;
    h.m_totalRows = totalRows;
    bool failed = false;
    h.m_cacheCount = toIntOr(rj->cacheCount, 1000, &failed);
    h.m_percent = toIntOr(rj->percentPerGroup, 100, &failed);
    // Only a file secondary takes its token from its rule; a table secondary gets its token from
    // buildSelect.
    if (fromFile)
      h.m_tokenNumber = toIntOr(rj->tokenNumber, 1, &failed);
    h.m_sequential = rj->sequentialRead;
    // If any of the parsed values fails, the cache count is set back to 1000; the other settings
    // already took their defaults.
    if (failed) {
      DebugLog(QStringLiteral("Either cache number or token number is not a valid integer. The value is set to 1000"));
      h.m_cacheCount = 1000;
    }
  }
}

void TDataHolder::buildSelect(TDataHolder* holders, int paramCount, const TDirectDB* quoting) {
  // Owner and table apart, each column one part: through the connection's writer of names.
  const TSqlText text = quoting ? quoting->SqlText() : TSqlText();
  QStringList columns;
  for (int j = 0; j < paramCount; ++j) {
    TDataHolder& h = holders[j];
    // The holders served by this SELECT are this primary and every secondary pointing at its
    // position.
    const bool mine = j == m_position || (!h.m_primary && h.m_primaryIndex == m_position);
    if (!mine || h.m_column.isEmpty())
      continue;
    columns << text.Name(h.m_column);
    // The token is the column's 1-based place in the list, which readValue turns into row index
    // token - 1. For example, a primary with column x and one secondary with column y get tokens 1
    // and 2.
    h.m_tokenNumber = int(columns.size());
  }
  m_select = QStringLiteral("select ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" from ") +
             text.Name(m_sourceOwner, m_sourceTable);
}

void TDataHolder::setLogin(const QString& dsn, const QString& user, const QString& password) {
  m_dsn = dsn;
  m_user = user;
  m_password = password;
}

QString TDataHolder::describe() const { return m_source + QStringLiteral(" -- ") + m_column; }

void TDataHolder::sendStatus(const QString& text) const {
  if (m_window)
    SendMessage(m_window, WM_JOB_STATUS, 4, 0, text);
}

void TDataHolder::sendError(const QString& text) const {
  DebugLog(text);
  // Unlike sendStatus, the error is always written to the debug log first.
  SendMessage(m_window, WM_JOB_STATUS, 5, 0, text);
}

// Computed in 64 bits so the product of totalRows and percent cannot overflow an int. For example,
// 1000 rows at 10 percent give 100.
qint64 TDataHolder::groupSize() const { return qint64(m_totalRows) * m_percent / 100; }

// Without a random source every random read picks index 0.
int TDataHolder::draw() { return m_random ? m_random->next() : 0; }

QByteArray TDataHolder::readValue(int maxLength, TDataHolder* holders) {
  // Only a primary passes advance = true; a secondary reads its primary's current line or row
  // without moving it.
  TDataHolder* p = m_primary ? this : &holders[m_primaryIndex];
  QByteArray value;
  if (p->m_column.isEmpty())
    value = fileToken(p->readValueFromFile(m_primary, m_sequential), m_tokenNumber);
  else
    value = p->readValueFromTable(m_primary, m_sequential).value(m_tokenNumber - 1).bytes;
  return maxLength > 0 ? CutUtf8(value, maxLength) : value;
}

const TSourceValue& TDataHolder::readSourceValue(int maxLength, TDataHolder* holders) {
  TDataHolder* p = m_primary ? this : &holders[m_primaryIndex];
  if (!p->m_column.isEmpty()) {
    static const TSourceValue none;
    const QList<TSourceValue>& row = p->readValueFromTable(m_primary, m_sequential);
    // A table value is a reference into the primary's cached row and is not cut; a token out of
    // range gives a shared static empty value.
    return m_tokenNumber >= 1 && m_tokenNumber <= row.size() ? row.at(m_tokenNumber - 1) : none;
  }
  const QByteArray value = fileToken(p->readValueFromFile(m_primary, m_sequential), m_tokenNumber);
  // A file value is stored in m_token so that the returned reference stays valid after the call.
  m_token = TSourceValue{TValueClass::Text, maxLength > 0 ? CutUtf8(value, maxLength) : value};
  return m_token;
}

bool TDataHolder::prepareRead(bool advance, bool sequential) {
  if (!m_primary)
    DebugLog(QStringLiteral("Function got called from a secondary object."));
  if (m_empty)
    createCache();
  const bool table = !m_column.isEmpty();
  // -1 means never opened; a successful open sets the counter to 0. After a failed open,
  // m_openFailed makes each later call return false at once.
  if (m_readsSinceRefill == -1 && !(table ? openTable() : openFile()))
    return false;
  // Reads since the last refill are checked before counting this read. With a group of 100, the
  // first refill happens right after the open and the 102nd read refills again.
  if (advance && (m_readsSinceRefill == 0 || m_readsSinceRefill > groupSize())) {
    if (table)
      refillTable(sequential);
    else
      refillFile(sequential);
  }
  // A non-advancing read only makes sure the source is open and leaves the current index alone.
  if (!advance)
    return true;
  ++m_readsSinceRefill;
  const qint64 count = cachedCount();
  if (sequential)
    return ++m_current < count;
  if (count == 0) {
    DebugLog(QStringLiteral("There were no records in the input source. The data count is 0."));
    return false;
  }
  m_current = draw() % count;
  return true;
}

// ---- File sources -----------------------------------------------------------------------------

bool TDataHolder::openFile() {
  // A failed open is never retried.
  if (m_openFailed)
    return false;
  if (m_file) {
    qCDebug(lcTestDataTrace) << "Closing input file";
    m_file.reset();
  }
  auto f = std::make_unique<QFile>(m_source);
  if (!f->open(QIODevice::ReadOnly)) {
    // Reported once: the column gets the empty text for the rest of the run.
    m_openFailed = true;
    sendError(QStringLiteral("Could not open file ") + m_source + QStringLiteral(". Inside TDataHolder::readValueFromFile"));
    return false;
  }
  m_file = std::move(f);
  // Marks the source as open, so prepareRead's first advancing read fills the cache.
  m_readsSinceRefill = 0;
  if (m_totalRows < 1)
    DebugLog(QStringLiteral("ERROR: Value for totalRecordsToProcess is not set."));
  return true;
}

bool TDataHolder::readLine(QByteArray& line) {
  if (!m_file || m_file->atEnd())
    return false;
  line = m_file->readLine(MaxLineBytes + 1);
  // An empty read at the end of the file means there are no more lines.
  if (line.isEmpty() && m_file->atEnd())
    return false;
  // Without a trailing newline the line was cut by the length limit, or it is the file's last
  // line, where getChar finds nothing more to skip.
  if (!line.endsWith('\n')) {
    // Longer than a kept line: skip to its end.
    char c = 0;
    while (m_file->getChar(&c) && c != '\n') {
    }
  }
  // Trimming also removes the carriage return of a CRLF line ending.
  line = line.trimmed();
  return true;
}

void TDataHolder::refillFile(bool sequential) {
  QList<QByteArray> kept;
  if (!m_atEnd) {
    // The old lines are moved aside so that the cache fills afresh; if nothing new is read, they
    // are put back, so random reads keep a cache.
    kept.swap(*m_lines);
  }
  m_readsSinceRefill = 0;
  sendStatus(QStringLiteral("Reading input file..."));
  // A sequential read takes the whole run's row count in one refill; a random read takes one
  // cache's worth.
  const qint64 limit = sequential ? m_totalRows : m_cacheCount;
  qint64 added = 0;
  QByteArray line;
  while (!m_atEnd && added < limit) {
    if (!readLine(line)) {
      m_atEnd = true;
      break;
    }
    m_lines->append(line);
    ++added;
  }
  if (added == 0 && !kept.isEmpty())
    m_lines->swap(kept);
  else if (added > 0 && sequential)
    m_current = -1; // a new cache is read from its start
  // A sequential run whose file has fewer lines than rows to insert is logged here.
  if (sequential && added < m_totalRows)
    DebugLog(QStringLiteral("ERROR: Total number of records to insert are %1, but total number of lines read from "
                            "sample text file, %2, is %3")
                 .arg(m_totalRows)
                 .arg(m_source)
                 .arg(added));
}

QByteArray TDataHolder::readValueFromFile(bool advance, bool sequential) {
  if (!prepareRead(advance, sequential))
    return QByteArray();
  const qint64 count = m_lines->size();
  // The normal case: an index inside the cache.
  if (m_current >= 0 && m_current < count)
    return m_lines->at(m_current);
  if (count == 0)
    return QByteArray();
  // Only a non-advancing read reaches this point with an index past the end, because an advancing
  // sequential read past the end fails in prepareRead. That read gets the last line.
  DebugLog(QStringLiteral("Index %1 is outside the cache. It seems that the data in the input file is less than the "
                          "number of records being inserted. Will insert the last value read")
               .arg(m_current));
  qCDebug(lcTestDataTrace) << m_lines->last();
  return m_lines->last();
}

// ---- Table sources ----------------------------------------------------------------------------

bool TDataHolder::openTable() {
  if (m_openFailed)
    return false;
  // The counter is still -1 here, so a leftover connection is only logged before being replaced.
  if (m_connection)
    DebugLog(QStringLiteral("Inside readValueFromTable. dbConn object is not null even when recSoFar is -1"));
  m_reader.reset();
  m_pages.reset();
  // The holder has its own connection with the stored login, and no login dialog is shown.
  m_connection = std::make_unique<TDirectDB>(nullptr, m_user, m_password, m_dsn, true, TDirectDB::TNoLoginDialog{});
  // The values are read whole with their class (core/ValueIO.h); the column types are those of
  // the query as written.
  QList<TDBFields*> declared;
  // The declared column records are freed on every return from this method.
  const auto freeDeclared = qScopeGuard([&declared] { FreeRecords(&declared); });
  m_tagged = false;
  // When connected, ExactQuery may rewrite the SELECT, fills the declared column types and tells
  // whether the values carry their class.
  const QString select = m_connection->IsConnected()
                             ? TRowReader::ExactQuery(m_connection.get(), m_select, &declared, &m_tagged, true)
                             : m_select;
  const auto run = [this, &select, &declared] {
    // SQLite's read lock is the whole database's, held while a query is stepped through: a source
    // read a row at a time through the run would hold back the run's writes (into the same file,
    // perhaps) until the busy timeout. It is read whole there.
    // MariaDB's rows of a keyed table a page at a time, in one snapshot held through the run.
    if (ValueServerOf(m_connection->GetDBMSName()) == TValueServer::MariaDB) {
      // If paging fails to execute, its error is logged, the cursor is closed and the plain query
      // is run instead.
      auto pages = std::make_unique<TRowPages>(m_connection.get(), m_select, select, declared, true);
      if (pages->on()) {
        if (SQL_SUCCEEDED(pages->Execute(m_connection->GetHSTMT()))) {
          m_pages = std::move(pages);
          return true;
        }
        DebugLog(m_connection->GetErrorText(SQL_HANDLE_STMT, m_connection->GetHSTMT()));
        m_connection->CloseCursor();
      }
    }
    // For servers other than SQLite, a TStreamedQuery is kept in scope while ExecSQL runs.
    std::optional<TStreamedQuery> streamed;
    if (ValueServerOf(m_connection->GetDBMSName()) != TValueServer::SQLite)
      streamed.emplace(m_connection.get(), select);
    return m_connection->ExecSQL(select);
  };
  // Columns stay 0 when the connection is not open or the query fails, so both cases share the
  // failure path below.
  const int columns = m_connection->IsConnected() && run() ? m_connection->NumResultCols() : 0;
  if (columns <= 0) {
    // Reported once: the column gets the empty text for the rest of the run.
    m_openFailed = true;
    DebugLog(QStringLiteral("Could not run SQL Query"));
    sendError(QStringLiteral("Could not run SQL Query: ") + m_select);
    // Only the pages and the connection are dropped; the open counter stays at -1, and
    // m_openFailed stops any retry.
    m_pages.reset();
    m_connection.reset();
    return false;
  }
  // Slot 0 is unused so that the 1-based ODBC column numbers index the vector directly.
  m_columnTypes.assign(size_t(columns) + 1, 0);
  for (int c = 1; c <= columns; ++c) {
    SQLLEN size = 0;
    QString name;
    SQLSMALLINT type = 0;
    m_connection->GetColumnAttributes(c, size, name, type);
    // The declared type of the query as written takes priority; the driver's reported type is used
    // only for columns past the declared list.
    m_columnTypes[size_t(c)] = c <= declared.size() ? declared.at(c - 1)->SQLType : type;
  }
  m_reader = std::make_unique<TRowReader>(m_connection.get(), TRowReader::WholeValueBytes);
  // The pages are null unless MariaDB paging was set up, in which case the reader fetches through
  // them.
  m_reader->SetPages(m_pages.get());
  m_reader->Begin(columns);
  m_readsSinceRefill = 0;
  if (m_totalRows <= 0)
    DebugLog(QStringLiteral("ERROR: Value for totalRecordsToProcess is not set."));
  return true;
}

void TDataHolder::refillTable(bool sequential) {
  QList<QList<TSourceValue>> kept;
  if (!m_atEnd)
    kept.swap(*m_rows);
  m_readsSinceRefill = 0;
  sendStatus(QStringLiteral("Reading input from table..."));
  const int columns = int(m_columnTypes.size()) - 1;
  qint64 added = 0;
  bool fetched = false;
  // Unlike a file, a table refill takes at most one cache of rows even for a sequential read.
  while (!m_atEnd && added < m_cacheCount) {
    fetched = true;
    if (!m_reader->Fetch()) {
      m_atEnd = true;
      break;
    }
    QList<TSourceValue> row;
    row.reserve(columns);
    QByteArray made;
    for (int c = 1; c <= columns; ++c) {
      bool isNull = false;
      const QByteArrayView raw = m_reader->Value(c, &isNull);
      const qint16 type = m_columnTypes[size_t(c)];
      const TValueCell cell = Cell(raw, isNull, m_tagged, DeclaredClass(type));
      TSourceValue value{cell.cls, QByteArray()};
      // A blob that came as hex digits is decoded into bytes; if the decoding fails, the hex text
      // is kept as a text value.
      if (cell.cls == TValueClass::Blob && cell.hexBlob) {
        value.bytes.resize(cell.bytes.size() / 2);
        qsizetype length = 0;
        if (!DecodeHex(cell.bytes, value.bytes.data(), length))
          value = TSourceValue{TValueClass::Text, cell.bytes.toByteArray()};
      } else if (cell.cls != TValueClass::Null) {
        // A double in its shortest digits, a text that came in hex digits as its bytes.
        value.bytes = ExportText(cell, made).toByteArray();
      }
      // A date-time value becomes comma-separated date text, which is empty when the driver's text
      // does not parse; a NULL is logged and kept as NULL.
      if (isDateTimeType(type)) {
        if (isNull)
          DebugLog(QStringLiteral("Source table has a null value for datetime field"));
        else
          value = TSourceValue{TValueClass::Text, driverDateToCommaText(value.bytes)};
      }
      row.append(std::move(value));
    }
    m_rows->append(std::move(row));
    ++added;
  }
  // Only the first refill that actually fetched and got no rows throws; later empty refills just
  // find the end of the table.
  if (fetched && !m_fetched && added == 0)
    throw TOrvanException(1, QStringLiteral("There are no records in the ") + m_source +
                                 QStringLiteral(" table. Due to the foreign key relationship you must insert data into ") +
                                 m_source + QStringLiteral(" first"));
  m_fetched = m_fetched || fetched;
  if (added == 0 && !kept.isEmpty())
    m_rows->swap(kept);
  else if (added > 0 && sequential)
    m_current = -1; // a new cache is read from its start
}

const QList<TSourceValue>& TDataHolder::readValueFromTable(bool advance, bool sequential) {
  if (!prepareRead(advance, sequential))
    return emptyRow();
  const qint64 count = m_rows->size();
  if (m_current >= 0 && m_current < count)
    return m_rows->at(m_current);
  // A secondary column past the end of a source read in order: the last row, as for a file.
  return count == 0 ? emptyRow() : m_rows->last();
}
