#include "export/Xferdata.h"

#include "core/BlockInsert.h"
#include "core/DeclaredTypes.h"
#include "core/Glob.h"
#include "core/RowPages.h"
#include "core/SessionZone.h"
#include "core/TableLookup.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"
#include "core/TypeFamilies.h"
#include "core/ValueIO.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/ShownText.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <optional>

namespace {

inline bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// A delimited export writes values whole; this only keeps a runaway value from exhausting memory.
constexpr int WholeValueLimit = std::numeric_limits<int>::max() / 2;
// Fixed-width columns are at most 255 characters wide; a piece of 1024 bytes holds 255 of four bytes.
constexpr int MaxFixedWidth = 255;
constexpr int TextPieceSize = 1024;
// Written to the file in chunks of about this size.
constexpr qsizetype FlushSize = 1 << 20;
// Pending messages run at most this often while rows move (the window repaints, nothing waits).
constexpr qint64 PumpIntervalMs = 25;
// A character buffer for a column whose width the driver does not give.
constexpr qint64 UnknownWidth = 255;
// The widest character column that gets a bound buffer (wider values are cut and logged).
constexpr qint64 MaxBoundChars = 1 << 20;
// The characters of a long column's buffer: a value that fits goes in the block like any other, a
// longer one is read whole and its row goes on its own.
constexpr qint64 LongBufferChars = 2048;

const QString FieldNotFoundText = QStringLiteral("Field not found");
const QString GeneratedTargetText =
    QStringLiteral("The target column %1 is a generated column, whose values the server computes: it takes no "
                   "values. Map the column %2 of the input query onto another target column, or leave it out.");

// A message as the error log and the failure text hold it: a control a server's diagnostic may
// quote from a value (a NUL, 0x01, a C1 control, a bidirectional override) escaped, as the values
// the program quotes itself come (MessageValue); line breaks and tabs stay.
QString WithoutControlBytes(const QString& text) { return ShownText(text, TLineBreaks::Kept); }

// The template's path with its extension replaced by ".err" (appended when it has none).
QString errorLogName(const QString& templatePath) {
  const int slash = templatePath.lastIndexOf(u'/');
  const int dot = templatePath.lastIndexOf(u'.');
  return (dot > slash ? templatePath.left(dot) : templatePath) + QStringLiteral(".err");
}

// The C type a source column is read in: text that holds the value whole (see ValueIO.h), bytes
// for a binary column whose values are not read in hex.
SQLSMALLINT transferCType(const TDBFields* f, bool tagged) {
  return !tagged && DeclaredClass(f->SQLType) == TValueClass::Blob ? SQL_C_BINARY : SQL_C_CHAR;
}

// Whether part lies within the bytes of whole.
bool Inside(const QByteArray& whole, QByteArrayView part) {
  const char* begin = whole.constData();
  return !part.isEmpty() && part.data() >= begin && part.data() + part.size() <= begin + whole.size();
}

// Makes bytes the value of whole: moved to its front and whole cut to it where bytes lie within it
// (a long value read whole is never copied for its class mark to come off or its digits to be
// decoded), else copied.
void KeepWhole(QByteArray& whole, QByteArrayView bytes) {
  if (!Inside(whole, bytes)) {
    whole = bytes.toByteArray();
    return;
  }
  const qsizetype offset = bytes.data() - whole.constData();
  const qsizetype size = bytes.size();
  if (offset > 0)
    std::memmove(whole.data(), whole.constData() + offset, size_t(size));
  whole.truncate(size);
}

// A SQLite double in its shortest digits (ExportText's), with the double they read back as, so that
// BindFor's checks do not read them again nor compare them with the double's shortest.
void TakeShortest(const TValueCell& cell, QByteArray& made, TValueCell& taken) {
  double d = 0;
  if (ReadDouble(cell.bytes, d) && std::isfinite(d)) {
    SqliteShownDouble(d, made);
    taken.bytes = made;
    taken.number = d;
    taken.shortest = true;
    return;
  }
  taken.bytes = ExportText(cell, made);
}

bool isBinaryColumn(const TDBFields* f) { return DeclaredClass(f->SQLType) == TValueClass::Blob; }

bool isLongColumn(const TDBFields* f) { return f->LongData || f->SQLType == SQL_WLONGVARCHAR; }

// Whether the values of source go into target (of targetServer) as doubles (BindFor): a SQLite
// column that turns numbers into doubles, from a column of doubles or of decimals with places.
bool takesDoubles(const TDBFields* source, const TDBFields* target, TValueServer targetServer) {
  if (targetServer != TValueServer::SQLite)
    return false;
  const char affinity = SqliteAffinity(target->TypeName);
  if (DeclaredClass(source->SQLType) == TValueClass::Real)
    return affinity != 't';
  const bool decimal = source->SQLType == SQL_NUMERIC || source->SQLType == SQL_DECIMAL;
  return decimal && (affinity == 'r' || ((affinity == 'i' || affinity == 'n') && source->ibScale > 0));
}

// Bytes of a value of a fixed-size C type; 0 for text and binary. Column-wise arrays of these
// types are laid out by this size, whatever buffer length is given.
SQLLEN fixedCTypeSize(SQLSMALLINT cType) {
  switch (cType) {
  case SQL_C_LONG:
  case SQL_C_SLONG:
  case SQL_C_ULONG:
  case SQL_C_FLOAT:
    return 4;
  case SQL_C_SHORT:
  case SQL_C_SSHORT:
  case SQL_C_USHORT:
    return 2;
  case SQL_C_DOUBLE:
  case SQL_C_SBIGINT:
  case SQL_C_UBIGINT:
    return 8;
  case SQL_C_TINYINT:
  case SQL_C_STINYINT:
  case SQL_C_UTINYINT:
  case SQL_C_BIT:
    return 1;
  case SQL_C_DATE:
  case SQL_C_TYPE_DATE:
    return SQLLEN(sizeof(SQL_DATE_STRUCT));
  case SQL_C_TIME:
  case SQL_C_TYPE_TIME:
    return SQLLEN(sizeof(SQL_TIME_STRUCT));
  case SQL_C_TIMESTAMP:
  case SQL_C_TYPE_TIMESTAMP:
    return SQLLEN(sizeof(SQL_TIMESTAMP_STRUCT));
  default:
    return 0;
  }
}

// Bytes of an ordinary value's buffer: four bytes per character plus one for text, the larger of
// display and column size for binary values, the size of a fixed C type. A value longer than its
// buffer is read again whole.
SQLLEN valueBufferSize(const TDBFields* f, SQLSMALLINT cType) {
  const qint64 display = f->Size > 0 ? f->Size : (f->cbPrecision > 0 ? f->cbPrecision : UnknownWidth);
  switch (cType) {
  case SQL_C_CHAR:
    return SQLLEN(std::min<qint64>(display, MaxBoundChars) * 4 + 1);
  case SQL_C_BINARY:
    return SQLLEN(std::clamp<qint64>(std::max<qint64>(display, f->cbPrecision), 1, MaxBoundChars * 4));
  default:
    return fixedCTypeSize(cType) > 0 ? fixedCTypeSize(cType) : SQLLEN(display + 1);
  }
}

// Bytes of a long value's buffer: room for LongBufferChars characters of four bytes and the
// terminator, or as many bytes.
SQLLEN longBufferSize(SQLSMALLINT cType) {
  return cType == SQL_C_BINARY ? SQLLEN(LongBufferChars * 4) : SQLLEN(LongBufferChars * 4 + 1);
}

// The bytes of a delimited value that call for quotes: a quote, a line break, and every byte of
// the delimiter, so that a value holding any character of a longer delimiter is quoted too (a
// value holding part of it could otherwise not be read back).
struct TQuoteTable {
  std::array<bool, 256> special{};
  explicit TQuoteTable(const QByteArray& d) {
    special[uchar('"')] = special[uchar('\r')] = special[uchar('\n')] = true;
    for (char c : d)
      special[uchar(c)] = true;
  }
  bool NeedsQuotes(QByteArrayView v) const {
    return std::any_of(v.begin(), v.end(), [this](char c) { return special[uchar(c)]; });
  }
};

// The value without leading and trailing blanks.
QByteArrayView trimBlanks(QByteArrayView v) {
  qsizetype b = 0, e = v.size();
  while (b < e && v[b] == ' ')
    ++b;
  while (e > b && v[e - 1] == ' ')
    --e;
  return v.sliced(b, e - b);
}

// The bytes of a text file on their way to it: gathered in one buffer of fixed size with plain
// copies, written when it is full; a piece larger than the buffer goes to the file as it is.
class TFileChunk {
public:
  explicit TFileChunk(TSafeFileWriter& out) : m_out(out), m_data(new char[Capacity]) {}
  void Put(const char* p, qsizetype n) {
    if (n <= 0) // an empty view may have no bytes at all behind it
      return;
    if (n > Capacity - m_used) {
      Flush();
      if (n > Capacity) {
        m_out.write(p, n);
        return;
      }
    }
    std::memcpy(m_data.get() + m_used, p, size_t(n));
    m_used += n;
  }
  void Put(QByteArrayView v) { Put(v.data(), v.size()); }
  // The bytes as hex digits (WriteHexDigits), made in the buffer a piece at a time: a long value's
  // digits, twice its size, are never held whole.
  void PutHex(QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
      if (Capacity - m_used < 2)
        Flush();
      const qsizetype n = std::min<qsizetype>(bytes.size(), (Capacity - m_used) / 2);
      WriteHexDigits(bytes.first(n), m_data.get() + m_used);
      m_used += 2 * n;
      bytes = bytes.sliced(n);
    }
  }
  void Flush() {
    if (m_used > 0)
      m_out.write(m_data.get(), m_used);
    m_used = 0;
  }

private:
  static constexpr qsizetype Capacity = FlushSize;
  TSafeFileWriter& m_out;
  std::unique_ptr<char[]> m_data;
  qsizetype m_used = 0;
};

void appendQuoted(QByteArray& line, QByteArrayView v) {
  line += '"';
  qsizetype from = 0;
  for (qsizetype i = 0; i < v.size(); ++i)
    if (v[i] == '"') {
      line += v.sliced(from, i + 1 - from);
      line += '"';
      from = i + 1;
    }
  line += v.sliced(from);
  line += '"';
}

// The files of the databases a SQLite connection has open (its main one and those attached), each
// by its canonical path (a database in memory has none); false when they cannot be read.
bool SqliteFiles(TDirectDB* db, QStringList* files) {
  TStatementGuard st(db);
  static const char list[] = "PRAGMA database_list";
  if (st.handle() == SQL_NULL_HSTMT || !Ok(SQLExecDirect(st.handle(), (SQLCHAR*)list, SQLINTEGER(sizeof list - 1))))
    return false;
  SQLRETURN rc;
  while (Ok(rc = SQLFetch(st.handle()))) {
    char file[4097] = {0};
    SQLLEN length = 0;
    if (!Ok(SQLGetData(st.handle(), 3, SQL_C_CHAR, file, SQLLEN(sizeof file), &length)) ||
        length >= SQLLEN(sizeof file))
      return false;
    const QString path = length > 0 ? QFileInfo(QString::fromUtf8(file, int(length))).canonicalFilePath() : QString();
    if (!path.isEmpty())
      files->append(path);
  }
  return rc == SQL_NO_DATA;
}

// Whether two SQLite connections have a database file in common (true when it cannot be told).
bool ShareSqliteFile(TDirectDB* a, TDirectDB* b) {
  QStringList first, second;
  if (!SqliteFiles(a, &first) || !SqliteFiles(b, &second))
    return true;
  return std::any_of(first.cbegin(), first.cend(), [&second](const QString& f) { return second.contains(f); });
}

} // namespace

// One transferred column: its parameter, the source column it comes from, and its buffers.
struct TXFerData::TBinding {
  int column = 0;    // source column, from 1
  int parameter = 0; // parameter of the INSERT, from 1
  TDBFields* source = nullptr;
  TDBFields* target = nullptr;
  SQLSMALLINT cType = SQL_C_CHAR;
  bool isLong = false;
  SQLLEN width = 0;              // bytes of an ordinary value's buffer
  std::vector<char> values;      // the block's values, column-wise
  std::vector<SQLLEN> indicators;
  QByteArray whole;              // the current row's value read whole (null: NULL)
  bool overflow = false;         // the current row's value is in whole
  qint64 apartBytes = -1;        // the current row's value is read apart, of this many bytes
  // The current row's value goes in pieces (StreamsInPieces): its first piece in its buffer, from
  // streamSkip on (past a class mark), in hex digits to be decoded with streamHex.
  // streamBytes: the bytes sent in all, as the source's driver tells them (-1 where it does not).
  bool streamed = false;
  qsizetype streamSkip = 0;
  bool streamHex = false;
  qint64 streamBytes = -1;
  // A text streamed into SQLite goes as its bytes under CAST(? AS TEXT): a NUL past its first
  // piece (MariaDB's texts may hold one) is kept, where the driver cuts a bound text at its first.
  bool streamCast = false;
  // A PostgreSQL target column that takes a value the server reads from a large object as it takes
  // the bound value (TBlockInsert's large objects, LargeObjectTargets): 't' a text, 'b' bytes; 0
  // none; objectTarget tells the type it is cast to. A value that would go in pieces goes so
  // instead (assembled) where its class and form fit it.
  char largeObject = 0;
  TBlockInsert::TObjectTarget objectTarget;
  bool assembled = false;
  SQLSMALLINT bindCType = SQL_C_CHAR; // how the column is bound to the INSERT: text, bytes or doubles
  SQLSMALLINT bindSqlType = SQL_VARCHAR;
  std::vector<double> doubles;   // the block's values of a column bound as doubles
  // The current row's value in another form than its column's (its row then goes on its own).
  TBindForm alone = TBindForm::Text;
  bool isAlone = false;
  qint64 integer = 0;
  double real = 0;
  TBindTarget into;              // the target column as BindFor reads it
  // A column of bits as source, whose values go as the numbers they hold (number): 'm' MariaDB's
  // BIT, read as its bytes; 'p' a PostgreSQL bit string, read as its binary digits (as they are
  // into another bit string, which reads them the same). A BIT column as target: 'm' MariaDB's,
  // which takes a number as its bytes (bits of them at most), 'p' PostgreSQL's bit(n), which takes
  // it as n binary digits.
  char bitSource = 0;
  char bitTarget = 0;
  int bits = 64;
  int digits = -1; // 'p' target: the binary digits a number is written in (0: as few as hold it)
  QByteArray number;
  // Room for the current value's bytes in another form (a double's shortest digits, decoded hex),
  // kept from value to value so that one of a few bytes costs no allocation.
  QByteArray made;
};

TXFerData::TXFerData(QObject* progressWindow) : m_progress(progressWindow) {}

TXFerData::~TXFerData() {
  FreeRecords(&m_sourceColumns);
  if (m_table)
    ClearHolderDetails(m_table.get());
}

// ---- Logs and messages --------------------------------------------------------------------------

void TXFerData::WriteErrorLog(const QString& text) {
  if (!m_log || !m_log->isOpen())
    return;
  const QByteArray line =
      (DateTimeToStr(QDateTime::currentDateTime()) + QStringLiteral("; ") + WithoutControlBytes(text)).toUtf8() + "\r\n";
  if (m_log->write(line) != line.size() && !m_logFailed) {
    m_logFailed = true;
    m_logProblem = m_log->errorString();
    DebugLog(QStringLiteral("Error writing error log for the export. ") + m_logProblem);
  }
}

void TXFerData::LogBoth(const QString& text) {
  DebugLog(text);
  WriteErrorLog(text);
}

void TXFerData::Failure(const QString& text) {
  // What the block being sent did comes first; a row read after the row that reached the error
  // limit there is not told (nor counted): a run that reads and sends by turns reads no further.
  if (m_flight.flying) {
    Land();
    if (m_stop && !m_cancelled) {
      m_pastLimit = true;
      return;
    }
  }
  LogBoth(text);
  if (m_failure.isEmpty())
    m_failure = WithoutControlBytes(text);
}

void TXFerData::Notice(const QString& text) {
  if (!m_unattended)
    ShowInfo(text);
}

void TXFerData::Progress(unsigned wParam, const QString& text) {
  if (m_progress)
    SendMessage(m_progress.data(), WM_JOB_STATUS, wParam, 0, text);
}

void TXFerData::PumpMessages() {
  if (m_pump.isValid() && m_pump.elapsed() < PumpIntervalMs)
    return;
  ProcessMessages();
  m_pump.start();
}

QString TXFerData::ElapsedText() const {
  const qint64 ms = m_clock.isValid() ? m_clock.elapsed() : 0;
  return QStringLiteral("%1:%2.%3").arg(ms / 60000).arg((ms / 1000) % 60).arg(ms % 1000);
}

QString TXFerData::DiagnosticText(const TDirectDB* db) {
  QStringList lines;
  for (const TDBErrorRecord& r : db->GetErrorList())
    lines << QStringLiteral("SQL Error State:%1, Native Error Code: %2, ODBC Error: %3")
                 .arg(r.sqlState, QString::number(quint32(r.nativeError), 16).toUpper(), r.message);
  return lines.join(u'\n');
}

void TXFerData::SendCompletion(qint64 landed) {
  QString text = QStringLiteral("Successfully exported ") + QString::number(landed) + QStringLiteral(" in ") +
                 ElapsedText() + QStringLiteral(" minutes.");
  if (m_errorCount > 0)
    text += QStringLiteral(" (%1 failed, see the .err file)").arg(m_errorCount);
  // The running count is sent every hundred rows, before the row; the last word is the count that
  // landed, so that the progress line ends beside the completion with the same number.
  Progress(1, QStringLiteral("Records exported so far: ") + QString::number(landed));
  Progress(2, text);
}

// ---- The run ------------------------------------------------------------------------------------

bool TXFerData::Transfer(TExpFmt* fmt) {
  m_fmt = fmt;
  m_logName = errorLogName(fmt->GetFileName());
  // The log holds row values: private to the user (an existing log is made so too), never opened
  // through a symbolic link.
  m_log = std::make_unique<QFile>();
  QString why;
  if (!OpenAppendFile(*m_log, m_logName, AppendBuffered, why)) {
    DebugLog(QStringLiteral("Cannot open the error log ") + m_logName + QStringLiteral(": ") + why);
    m_logProblem = why;
    m_log.reset();
  }
  WriteErrorLog(QStringLiteral("New data transfer started"));
  const bool ok = fmt->GetKind() == TExpFmt::KindText ? ExportToTextFile() : TransferToTable();
  WriteErrorLog(ok ? QStringLiteral("Transfer complete.") : QStringLiteral("Transfer failed."));
  if (m_log) {
    if (!m_log->flush() && !m_logFailed) {
      m_logFailed = true;
      m_logProblem = m_log->errorString();
      DebugLog(QStringLiteral("Error writing error log for the export. ") + m_logProblem);
    }
    m_log->close();
  }
  // What was set up on the connections goes before them, on every path: a run that failed while
  // it was set up (a target statement that could not be prepared or bound) leaves it behind.
  EndTableRun();
  m_source.reset();
  m_target.reset();
  return ok;
}

std::unique_ptr<TDirectDB> TXFerData::ConnectSide(const QString& purpose, const QString& user,
                                                  const QString& password, const QString& dsn) const {
  return ConnectTemplateSide(m_progress.data(), TSideLogin{dsn, user, password, QString()}, purpose, m_unattended);
}

bool TXFerData::Connect() {
  QString user, password, dsn, targetUser, targetPassword, targetDsn, table, owner, sourceSQL, targetSQL;
  m_fmt->GetTransferInfo(user, password, dsn, targetUser, targetPassword, targetDsn, table, owner, sourceSQL, targetSQL);
  m_source = ConnectSide(SourcePurpose, user, password, dsn);
  if (!m_source->IsConnected())
    Failure(QStringLiteral("Could not establish connection to source database. ") + SideFailureText(*m_source, false) +
            u'\n' + DiagnosticText(m_source.get()));
  if (m_fmt->GetKind() == TExpFmt::KindText)
    return m_source->IsConnected();
  m_target = ConnectSide(TargetPurpose, targetUser, targetPassword, targetDsn);
  if (!m_target->IsConnected())
    Failure(QStringLiteral("Could not establish connection to target database. ") + SideFailureText(*m_target, false) +
            u'\n' + DiagnosticText(m_target.get()));
  return m_source->IsConnected() && m_target->IsConnected();
}

// ---- Text files ---------------------------------------------------------------------------------

bool TXFerData::ExportToTextFile() {
  if (!Connect())
    return false;
  SetBusy(true);
  m_clock.start();
  const QString outputPath = m_fmt->GetOutputFile();
  TSafeFileWriter out;
  if (!out.open(outputPath, TFileAccess::Private)) {
    Failure(QStringLiteral("Could not create export text file.") + outputPath + QStringLiteral(" - ") + out.errorString());
    return false;
  }
  TDirectDB* db = m_source.get();
  const SQLHSTMT st = db->GetHSTMT();
  // A query's rows are read through one that has the server write each value whole; the
  // declared types of its columns say the class of the values that carry none.
  QList<TDBFields*> declared;
  const auto freeDeclared = qScopeGuard([&declared] { FreeRecords(&declared); });
  bool tagged = false;
  std::vector<char> packed;
  // SQLite's rows come as one value each, which costs its driver less than a column per value.
  const bool sqlite = ValueServerOf(db->GetDBMSName()) == TValueServer::SQLite;
  bool wholeRows = false;
  const QByteArray sql = (sqlite ? TRowReader::ExactQuery(db, m_fmt->GetSourceSQL(), &declared, &tagged, true, st, nullptr,
                                                          &wholeRows)
                                 : TRowReader::ExactQuery(db, m_fmt->GetSourceSQL(), &declared, &tagged, false, st, &packed))
                            .toUtf8();
  // A table's long values are read apart from its rows, a slice at a time (core/LongValues.h).
  QByteArray query = sql;
  if ((!sqlite || wholeRows) && BeginApart(m_fmt->GetSourceSQL(), declared, sqlite, TValueServer::Other, wholeRows))
    query = m_apart.query.toUtf8();
  if (sqlite && !declared.isEmpty() && !tagged) {
    Failure(QStringLiteral("The values of the query cannot be read whole: SQLite does not take the query inside "
                           "another one. ") +
            DiagnosticText(db));
    return false;
  }
  // MariaDB's rows of a keyed table a page at a time, in one snapshot (core/RowPages.h): the plan's
  // reading query in the plan's snapshot, else the query as it is read.
  std::optional<TRowPages> pages;
  const qint64 kept = m_fmt->IsFixedWidth() && !wholeRows ? TextPieceSize : 0;
  if (m_apart.any())
    pages.emplace(db, m_apart, *m_apartSnapshot, 0, kept);
  else
    pages.emplace(db, m_fmt->GetSourceSQL(), QString::fromUtf8(sql), declared, false, TValueServer::Other, 0, kept,
                  m_apart.keyed.get());
  if (!pages->on())
    pages.reset();
  SQLRETURN rc = SQL_ERROR;
  if (pages) {
    rc = pages->Execute(st);
    // The plan's pages as its reading query: where they do not run, the query as it was written.
    if (!Ok(rc) && rc != SQL_NO_DATA && m_apart.any()) {
      DebugLog(db->GetErrorText(SQL_HANDLE_STMT, st));
      SQLFreeStmt(st, SQL_CLOSE);
      pages.reset();
      EndApart();
      const TStreamedQuery streamed(db, QString::fromUtf8(sql));
      rc = SQLExecDirect(st, (SQLCHAR*)sql.constData(), SQLINTEGER(sql.size()));
    }
  } else {
    const TStreamedQuery streamed(db, QString::fromUtf8(sql));
    rc = SQLExecDirect(st, (SQLCHAR*)query.constData(), SQLINTEGER(query.size()));
    // A list that names something other than the table's columns (a function written without
    // parentheses) is not read apart: the query runs as it was written.
    if (!Ok(rc) && rc != SQL_NO_DATA && m_apart.any()) {
      SQLFreeStmt(st, SQL_CLOSE);
      EndApart();
      rc = SQLExecDirect(st, (SQLCHAR*)sql.constData(), SQLINTEGER(sql.size()));
    }
  }
  if (!Ok(rc) && rc != SQL_NO_DATA) { // SQL_NO_DATA: a statement that touched no row
    Failure(db->GetErrorText(SQL_HANDLE_STMT, st));
    return false;
  }

  SQLSMALLINT n = 0;
  rc = SQLNumResultCols(st, &n);
  // The lengths and the locator after the source's columns are read, not written.
  if (Ok(rc) && m_apart.any() && n == m_apart.locatorColumn) {
    n = SQLSMALLINT(declared.size());
  } else {
    if (m_apart.any())
      EndApart();
    if (Ok(rc) && wholeRows && n == 1)
      n = SQLSMALLINT(declared.size());
  }
  if (!Ok(rc) || n <= 0) {
    bool ok = true;
    if (!Ok(rc)) {
      Failure(db->GetErrorText(SQL_HANDLE_STMT, st));
      ok = false;
    } else {
      SQLLEN affected = 0;
      SQLRowCount(st, &affected);
      const QString text = affected < 1
                               ? QStringLiteral("This command did not return data, and it did not return any rows")
                               : QStringLiteral("This query did not return any data.\nHowever, %1 Row(s) were affected").arg(affected);
      DebugLog(text);
      WriteErrorLog(text);
    }
    if (!out.commit()) {
      Failure(out.errorString());
      ok = false;
    }
    db->CloseCursor();
    return ok;
  }

  const bool fixed = m_fmt->IsFixedWidth();
  const bool nullText = m_fmt->ReplaceNulls();
  // Binary values that the driver hands as raw bytes are written as hex digits, as the other
  // servers' come: two digits a byte.
  std::vector<char> rawBytes(size_t(n), 0);
  const TValueServer server = ValueServerOf(db->GetDBMSName());
  for (int j = 0; j < n && j < declared.size() && !wholeRows; ++j)
    rawBytes[size_t(j)] = BinaryReadRaw(server, declared.at(j)->SQLType) ? 1 : 0;
  const QByteArray delimiter = m_fmt->GetDelimiter().toUtf8();
  const TQuoteTable quotes(delimiter);
  // A delimiter that holds a hex digit quotes values that hold it.
  const bool hexQuoted = quotes.NeedsQuotes("0123456789ABCDEF");
  // Binary values that come as hex digits (psqlODBC's, in lower case) or as raw bytes written as
  // hex digits need no quotes and have no blanks: a delimited file takes them as they are read, a
  // piece at a time, so that a long one is never held whole.
  std::vector<char> hexPieces(size_t(n), 0);
  if (!fixed && !wholeRows && !quotes.NeedsQuotes("0123456789abcdefABCDEF"))
    for (int j = 0; j < n && j < declared.size(); ++j)
      hexPieces[size_t(j)] = rawBytes[size_t(j)] || (server == TValueServer::PostgreSQL && (packed.empty() || !packed[size_t(j)]) &&
                                                     DeclaredClass(declared.at(j)->SQLType) == TValueClass::Blob);
  std::vector<int> widths(size_t(n), 0);
  QStringList names;
  bool capped = false;
  QByteArray header;
  for (int j = 1; j <= n; ++j) {
    char name[50] = {0};
    SQLLEN displaySize = 0;
    if (wholeRows) {
      const QByteArray own = declared.at(j - 1)->FieldName.toUtf8();
      std::memcpy(name, own.constData(), size_t(std::min<qsizetype>(own.size(), qsizetype(sizeof(name)) - 1)));
    } else {
      SQLColAttribute(st, SQLUSMALLINT(j), SQL_DESC_NAME, name, sizeof(name), nullptr, nullptr);
    }
    // The width is the query's own column's: the one that reads it whole is an expression.
    if (j - 1 < declared.size() && (!packed.empty() || tagged))
      displaySize = declared.at(j - 1)->Size;
    else
      SQLColAttribute(st, SQLUSMALLINT(j), SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &displaySize);
    const int nameLen = Utf8CompleteLen(name, int(strnlen(name, sizeof(name) - 1)));
    if (rawBytes[size_t(j - 1)])
      displaySize = std::max<SQLLEN>(displaySize, 2); // BIT(1): one byte, two digits
    if (displaySize <= 0 || displaySize > MaxFixedWidth) { // no size given counts as the widest
      capped = true;
      displaySize = MaxFixedWidth;
    }
    // With NULL written as the marker "NULL", room for it whole: cut to "N" it would read as 'N'.
    const int width = std::max({int(displaySize), Utf8Chars(name, nameLen), fixed && nullText ? 4 : 0});
    widths[size_t(j - 1)] = width;
    names << QString::fromUtf8(name, nameLen);
    if (fixed) {
      AppendPadded(header, name, nameLen, width);
    } else {
      const QByteArrayView v = trimBlanks(QByteArrayView(name, nameLen));
      if (quotes.NeedsQuotes(v))
        appendQuoted(header, v);
      else
        header += v;
    }
    header += delimiter;
  }
  header += "\r\n";
  TFileChunk chunk(out);
  if (m_fmt->IncludeColumnNames())
    chunk.Put(header);

  std::vector<TValueClass> classes(size_t(n), TValueClass::Text);
  // Single-precision floats come as the doubles they hold: each is written in the shortest digits
  // that read back as the same float, as the grids show it.
  std::vector<char> singles(size_t(n), 0);
  for (int j = 0; j < n && j < declared.size(); ++j) {
    classes[size_t(j)] = DeclaredClass(declared.at(j)->SQLType);
    singles[size_t(j)] = !wholeRows && ReadAsSingles(server, *declared.at(j));
  }
  // A whole row is read whole: its values are taken apart from it.
  TRowReader reader(db, fixed && !wholeRows ? TextPieceSize : WholeValueLimit, st, false, TextPieceSize);
  reader.SetPages(pages ? &*pages : nullptr);
  reader.Begin(m_apart.any() ? m_apart.locatorColumn : wholeRows ? 1 : n);
  // Per column: the bytes of the fetched row's value read apart, -1 when it is in the row.
  std::vector<qint64> apartBytes(size_t(n), -1);
  std::vector<char> slice;
  // Hands the value of column j read apart (its bytes as the driver writes them as text: a binary
  // value's hex digits) to put a slice at a time; false (why) when it could not be read whole. Raw
  // bytes (MariaDB's) are put as hex digits in a delimited file; a fixed width takes them as read
  // whole values come, its first bytes to be written as hex digits.
  QByteArray hexSlice;
  auto apartPieces = [&](int j, qint64 most, const std::function<void(QByteArrayView)>& put, QString& why) {
    if (!m_apartReader->Start(declared.at(j - 1)->FieldName, m_apartValues[size_t(j - 1)], SQL_C_CHAR, m_apartRow, why))
      return false;
    const bool hex = !fixed && rawBytes[size_t(j - 1)];
    slice.resize(size_t(TLongValueReader::SliceBytes));
    for (qint64 done = 0; done < most;) {
      const qint64 got = m_apartReader->Read(slice.data(), std::min<qint64>(qint64(slice.size()), most - done), why);
      if (got < 0)
        return false;
      if (got == 0)
        break;
      const QByteArrayView piece(slice.data(), qsizetype(got));
      if (hex) {
        hexSlice.resize(2 * piece.size());
        WriteHexDigits(piece, hexSlice.data());
        put(hexSlice);
      } else {
        put(piece);
      }
      done += got;
    }
    return true;
  };
  auto apartFailed = [&](int j, const QString& why) {
    Failure(QStringLiteral("Record number %1: the value of column %2 (%3) could not be read whole. ")
                .arg(m_rowCount + 1)
                .arg(j)
                .arg(names[j - 1]) +
            why);
  };
  QByteArray apartHead;
  TSqliteRow row;
  if (wholeRows)
    row.Describe(declared);
  QByteArray scratch, made, unpacked, field;
  bool fetchFailed = false;
  // A value of the row being written that could not be read.
  auto valueFailed = [&](int j) {
    Failure(QStringLiteral("Record number %1: the value of column %2 (%3) could not be read. ")
                .arg(m_rowCount + 1)
                .arg(j)
                .arg(names[j - 1]) +
            DiagnosticText(db));
  };
  m_pump.start();
  for (;;) {
    if (m_cancelled)
      break;
    rc = reader.FetchRow();
    if (rc == SQL_ERROR || rc == SQL_SUCCESS_WITH_INFO) {
      const QString text = db->GetErrorText(SQL_HANDLE_STMT, st);
      if (rc == SQL_ERROR) {
        Failure(QStringLiteral("Record number %1 could not be fetched. ").arg(m_rowCount + 1) + text);
        fetchFailed = true;
      } else {
        DebugLog(text);
        WriteErrorLog(text);
      }
    }
    if (!Ok(rc))
      break;
    bool rowFailed = false;
    // The row's locator: NULL unless one of its values is read apart, whose lengths then follow.
    if (m_apart.any()) {
      ApartRow(
          m_apart, n,
          [&reader](int column, bool& null) {
            bool failed = false;
            const QByteArrayView v = reader.Value(column, &null, &failed);
            null = null || failed;
            return v;
          },
          m_apartRow, m_apartValues);
      for (int j = 1; j <= n; ++j)
        apartBytes[size_t(j - 1)] = m_apartValues[size_t(j - 1)].bytes;
    }
    if (wholeRows) {
      bool null = false, failed = false;
      const QByteArrayView whole = reader.Value(1, &null, &failed);
      if (failed || null || !row.Split(whole, n)) {
        rowFailed = true;
        Failure(QStringLiteral("Record number %1: its values could not be read. ").arg(m_rowCount + 1) + DiagnosticText(db));
      }
      // A value told apart is apart where it came NULL (a SQLite text of the row is told either way).
      for (int j = 1; j <= n && !rowFailed; ++j)
        if (apartBytes[size_t(j - 1)] >= 0 && row.Cell(j - 1).cls != TValueClass::Null)
          apartBytes[size_t(j - 1)] = -1;
    }
    for (int j = 1; j <= n; ++j) {
      bool null = false, failed = false;
      QByteArrayView v;
      const int width = widths[size_t(j - 1)];
      if (!rowFailed && apartBytes[size_t(j - 1)] >= 0) {
        // Read apart from its row (its column NULL there): a fixed width takes its first bytes, a
        // delimited file the value a slice at a time (its quotes and blanks found by a first
        // reading of it).
        QString why;
        if (fixed) {
          apartHead.resize(0);
          if (!apartPieces(j, TextPieceSize - 1, [&](QByteArrayView piece) { apartHead += piece; }, why)) {
            rowFailed = true;
            apartFailed(j, why);
          }
          v = apartHead;
        } else {
          bool quoted = false, seen = false;
          qint64 total = 0, lead = 0, trail = 0;
          const bool scan = !hexPieces[size_t(j - 1)];
          if (scan && !apartPieces(j, std::numeric_limits<qint64>::max(),
                                   [&](QByteArrayView piece) {
                                     quoted = quoted || quotes.NeedsQuotes(piece);
                                     total += piece.size();
                                     qsizetype b = 0, e = piece.size();
                                     while (e > 0 && piece[e - 1] == ' ')
                                       --e;
                                     if (!seen) {
                                       while (b < piece.size() && piece[b] == ' ')
                                         ++b;
                                       lead += b;
                                       seen = b < piece.size();
                                     }
                                     trail = e == 0 ? trail + piece.size() : piece.size() - e;
                                   },
                                   why)) {
            rowFailed = true;
            apartFailed(j, why);
            v = {};
          } else {
            // The bytes between the blanks, quoted where they need.
            qint64 skip = scan ? lead : 0, keep = scan ? (seen ? total - lead - trail : 0) : std::numeric_limits<qint64>::max();
            bool wrote = false;
            if (quoted)
              chunk.Put("\"", 1);
            const bool read = keep == 0 || apartPieces(j, std::numeric_limits<qint64>::max(),
                                                       [&](QByteArrayView piece) {
                                                         const qint64 drop = std::min<qint64>(skip, piece.size());
                                                         skip -= drop;
                                                         piece = piece.sliced(qsizetype(drop));
                                                         piece = piece.first(qsizetype(std::min<qint64>(keep, piece.size())));
                                                         keep -= piece.size();
                                                         if (piece.isEmpty())
                                                           return;
                                                         wrote = true;
                                                         if (quoted) {
                                                           field.resize(0);
                                                           appendQuoted(field, piece);
                                                           chunk.Put(field.sliced(1, field.size() - 2));
                                                         } else {
                                                           chunk.Put(piece);
                                                         }
                                                       },
                                                       why);
            if (!read) {
              rowFailed = true;
              apartFailed(j, why);
            }
            if (!read && !wrote && !quoted) {
              v = {};
            } else {
              // The value, or as much of it as was read: the row goes on with its other fields empty.
              if (quoted)
                chunk.Put("\"", 1);
              chunk.Put(delimiter);
              continue;
            }
          }
        }
      } else if (wholeRows) {
        if (!rowFailed) {
          const TValueCell& cell = row.Cell(j - 1);
          null = cell.cls == TValueClass::Null;
          if (!null)
            v = ExportText(cell, made);
        }
      } else if (!rowFailed && hexPieces[size_t(j - 1)]) {
        const bool raw = rawBytes[size_t(j - 1)];
        bool wrote = false;
        reader.ValueInPieces(
            j,
            [&](QByteArrayView piece) {
              raw ? chunk.PutHex(piece) : chunk.Put(piece);
              wrote = wrote || !piece.isEmpty();
              return true;
            },
            &null, &failed);
        if (failed) {
          rowFailed = true;
          valueFailed(j);
        }
        if (wrote || (!failed && !null)) {
          // The value, or as much of it as was read: the row goes on with its other fields empty.
          chunk.Put(delimiter);
          continue;
        }
      } else if (!rowFailed) {
        v = reader.Value(j, &null, &failed);
        if (failed) {
          // The rest of the row is not read; the row keeps its fields, empty.
          rowFailed = true;
          valueFailed(j);
        }
      }
      if (rowFailed) {
        v = {};
      } else if (!wholeRows && !null && size_t(j - 1) < packed.size() && packed[size_t(j - 1)]) {
        v = Unpacked(v, unpacked);
      } else if (!wholeRows && !null && rawBytes[size_t(j - 1)]) {
        if (!fixed && !hexQuoted) {
          // Hex digits have no blanks and need no quotes: they go to the file in pieces.
          chunk.PutHex(v);
          chunk.Put(delimiter);
          continue;
        }
        // A fixed width takes at most MaxFixedWidth digits: one byte more shows the cut. A delimited
        // file whose delimiter holds a hex digit takes them all, quoted.
        v = HexText(fixed ? v.first(std::min<qsizetype>(v.size(), width / 2 + 1)) : v, made);
      } else if (!wholeRows && !null) {
        v = singles[size_t(j - 1)] && ShortestSingle(v, made)
                ? QByteArrayView(made)
                : ExportText(Cell(v, false, tagged, classes[size_t(j - 1)]), made);
      }
      if (null && nullText) {
        if (fixed) {
          field.resize(0);
          AppendPadded(field, "NULL", 4, width);
          chunk.Put(field);
        } else {
          chunk.Put("NULL", 4);
        }
      } else if (fixed) {
        if (std::any_of(v.begin(), v.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; })) {
          scratch = v.toByteArray();
          for (char& c : scratch)
            if (c == '\r' || c == '\n' || c == '\t')
              c = ' ';
          v = scratch;
          ++m_replacedCount;
        }
        field.resize(0);
        if (AppendPadded(field, v.data(), int(v.size()), width) < v.size())
          ++m_cutCount;
        chunk.Put(field);
      } else {
        v = trimBlanks(v);
        if (quotes.NeedsQuotes(v)) {
          field.resize(0);
          appendQuoted(field, v);
          chunk.Put(field);
        } else {
          // A long value goes to the file as the reader holds it, not copied.
          chunk.Put(v);
        }
      }
      chunk.Put(delimiter);
    }
    chunk.Put("\r\n", 2);
    if (rowFailed) {
      m_success = false;
      ++m_errorCount;
    }
    if (m_rowCount % 100 == 0)
      Progress(1, QStringLiteral("Records exported so far: ") + QString::number(m_rowCount));
    ++m_rowCount;
    PumpMessages();
  }
  chunk.Flush();

  WriteErrorLog(QStringLiteral("Total number or rows transfered: ") + QString::number(m_rowCount));
  if (m_cutCount > 0)
    WriteErrorLog(QStringLiteral("%1 value(s) were wider than their column and were cut.").arg(m_cutCount));
  if (m_replacedCount > 0)
    WriteErrorLog(QStringLiteral("%1 value(s) held line breaks or tabs, written as blanks.").arg(m_replacedCount));
  if (capped)
    DebugLog(QStringLiteral("Data in some of the field was truncate as the length was greater then 255 character."));
  db->CloseCursor();
  EndApart();
  if (m_cancelled) {
    Failure(QStringLiteral("The export was cancelled; the file was not written."));
    return false;
  }
  if (fetchFailed) {
    // A partial file never replaces the one before it.
    Failure(QStringLiteral("The rows could not all be read; the file was not written."));
    return false;
  }
  if (!out.commit()) {
    Failure(out.errorString());
    return false;
  }
  DebugLog(QStringLiteral("Successfully exported ") + QString::number(m_rowCount) + QStringLiteral(" row(s) of data"));
  SendCompletion(m_rowCount - m_errorCount);
  return !fetchFailed && m_errorCount == 0;
}

// ---- Table transfer ------------------------------------------------------------------------------

bool TXFerData::TransferToTable() {
  if (!Connect())
    return false;
  SetBusy(true);
  m_clock.start();
  m_errorLimit = Settings().MaxErrorsInExport;
  const SQLHSTMT src = m_source->GetHSTMT();
  m_sourceServer = ValueServerOf(m_source->GetDBMSName());
  m_targetServer = ValueServerOf(m_target->GetDBMSName());
  // SQLite steps through the source's rows when its main statement is forward-only as the query
  // runs (TStreamedQuery), and the driver manager takes a cursor type only while the statement is
  // not prepared: the query is described on a statement of its own and run directly on the main
  // one. A target with a database file of the source's takes the rows read whole: the stepping
  // read's lock would keep the target's writes from committing until the source's last row.
  std::optional<TStatementGuard> side;
  if (m_sourceServer == TValueServer::SQLite &&
      !(m_targetServer == TValueServer::SQLite && ShareSqliteFile(m_source.get(), m_target.get()))) {
    side.emplace(m_source.get());
    if (side->handle() == SQL_NULL_HSTMT)
      side.reset();
  }
  const bool direct = side.has_value(); // the main statement runs the query unprepared
  const SQLHSTMT described = direct ? side->handle() : src;

  if (!m_source->Prepare(m_fmt->GetSourceSQL(), described)) {
    Failure(QStringLiteral("Could not prepare the input select statement. Run Korvel in debug mode and check the "
                           "debug.log file for more info. ") +
            DiagnosticText(m_source.get()));
    return false;
  }
  if (!m_source->DescribeResultColumns(&m_sourceColumns, described)) {
    Failure(QStringLiteral("Unable to retrieve column lists from input query"));
    return false;
  }
  if (!LongDataAtEnd()) {
    Failure(QStringLiteral("The input query does not have all the long data at the end"));
    return false;
  }
  // The rows are read through a query that has the server write each value whole.
  // psqlODBC names a type it does not know (a bit string, timetz, json, an array ...) "unknown":
  // the server says, and the type's family decides how its values move (core/TypeFamilies.h).
  if (m_sourceServer == TValueServer::PostgreSQL &&
      std::any_of(m_sourceColumns.cbegin(), m_sourceColumns.cend(),
                  [](const TDBFields* f) { return f->TypeName == QLatin1String("unknown"); })) {
    QStringList types;
    if (ReadResultTypes(m_source.get(), m_fmt->GetSourceSQL(), &types) && types.size() == m_sourceColumns.size())
      for (qsizetype i = 0; i < types.size(); ++i)
        if (m_sourceColumns.at(i)->TypeName == QLatin1String("unknown"))
          m_sourceColumns.at(i)->TypeName = types.at(i);
  }
  // Values come with their class where the source keeps one per value (SQLite): the class, not
  // the declared type, says how a value goes into its target column.
  const QString exact = ExactSelect(m_sourceServer, m_fmt->GetSourceSQL(), m_sourceColumns, m_source->SqlText(), true,
                                    false, m_targetServer);
  QString run = m_fmt->GetSourceSQL();
  if (exact != m_fmt->GetSourceSQL()) {
    if (m_source->Prepare(exact, described)) {
      m_tagged = ValuesTagged(m_sourceServer);
      run = exact;
    } else if (m_sourceServer == TValueServer::SQLite) {
      // The driver's own read cuts doubles to fifteen digits and texts at a NUL.
      Failure(QStringLiteral("The values of the input query cannot be read whole: SQLite does not take the query "
                             "inside another one. ") +
              DiagnosticText(m_source.get()));
      return false;
    } else {
      LogBoth(QStringLiteral("The input query cannot be read through its values' text; its values are read as the "
                             "driver gives them. ") +
              DiagnosticText(m_source.get()));
      m_source->Prepare(m_fmt->GetSourceSQL(), described);
    }
  }
  // A table's long values are read apart from its rows, a slice at a time (core/LongValues.h); not
  // where a SQLite target shares the source's file, whose read lock would keep its writes out.
  const bool sharedFile = m_sourceServer == TValueServer::SQLite && !direct;
  const QString asWritten = run;
  if (!sharedFile && BeginApart(m_fmt->GetSourceSQL(), m_sourceColumns, true, m_targetServer)) {
    if (m_source->Prepare(m_apart.query, described)) {
      run = m_apart.query;
    } else {
      EndApart();
      m_source->Prepare(run, described);
    }
  }
  side.reset();

  m_table = std::make_unique<TDBTableHolder>();
  m_table->TableName = m_fmt->GetTableName();
  m_table->Owner = m_fmt->GetOwnerName();
  m_target->FillColumnInformation(m_table.get());
  // What each column's declared type keeps of a value, which its driver's catalog does not say
  // whole: every value is checked against it (BindFor).
  ReadDeclaredTypes(m_target.get(), m_target->UsesOwners() ? m_table->Owner : QString(), m_table->TableName, &m_declared);
  const bool matched = MatchTargetColumns();
  m_target->CloseStatement();
  if (!matched)
    return false;

  if (BindIOColumn() == 0) {
    DebugLog(QStringLiteral("Could not bind source columns with target columns. BindIOColumns returned 0"));
    WriteErrorLog(QStringLiteral("Could not bind source columns with target columns."));
    if (m_failure.isEmpty())
      m_failure = QStringLiteral("Could not bind source columns with target columns.");
    return false;
  }
  ReadInstantsInUtc();
  // MariaDB's rows of a keyed table a page at a time, in one snapshot (core/RowPages.h): the
  // key's columns are bound for the pages, the rest read as before.
  m_pages.reset();
  if (m_apart.any())
    m_pages = std::make_unique<TRowPages>(m_source.get(), m_apart, *m_apartSnapshot);
  else
    m_pages = std::make_unique<TRowPages>(m_source.get(), m_fmt->GetSourceSQL(), run, m_sourceColumns, true,
                                          m_targetServer, 0, 0, m_apart.keyed.get());
  if (!m_pages->on())
    m_pages.reset();
  SQLRETURN rc = SQL_ERROR;
  if (m_pages) {
    rc = m_pages->Execute(src, true);
    if (!Ok(rc) && m_apart.any())
      m_pages.reset(); // the query as it was written, below
  } else if (direct) {
    const QByteArray text = run.toUtf8();
    const TStreamedQuery streamed(m_source.get(), run);
    rc = SQLExecDirect(src, (SQLCHAR*)text.constData(), SQLINTEGER(text.size()));
  } else {
    const TStreamedQuery streamed(m_source.get(), m_fmt->GetSourceSQL());
    rc = SQLExecute(src);
  }
  // A list that names something other than the table's columns (a function written without
  // parentheses) is not read apart: the query runs as it was written. A server may refuse the
  // reading query only when it runs.
  if (!Ok(rc) && m_apart.any()) {
    SQLFreeStmt(src, SQL_CLOSE);
    EndApart();
    const QByteArray text = asWritten.toUtf8();
    if (direct) {
      const TStreamedQuery streamed(m_source.get(), asWritten);
      rc = SQLExecDirect(src, (SQLCHAR*)text.constData(), SQLINTEGER(text.size()));
    } else if (m_source->Prepare(asWritten, src)) {
      const TStreamedQuery streamed(m_source.get(), m_fmt->GetSourceSQL());
      rc = SQLExecute(src);
    }
  }
  if (!Ok(rc)) {
    DebugLog(QStringLiteral("The source query failed to execute. Message is:"));
    Failure(m_source->GetErrorText(SQL_HANDLE_STMT, src));
    m_pages.reset();
    return false;
  }
  m_tableRun = true;
  // The target connection serves the inserts alone until the rows are read.
  m_insert->BeginRun();
  if (m_insertNext)
    m_insertNext->BeginRun();
  RowLoop();
  if (m_insertNext)
    m_insertNext->EndRun();
  m_insert->EndRun();
  if (m_cancelled) {
    Failure(QStringLiteral("The export was cancelled after %1 row(s).").arg(m_recordNumber));
    m_success = false;
  }
  TableSummary();
  // A stepped read that stopped before the source's end ends here, and its read lock with it.
  m_source->CloseCursor();
  EndTableRun();
  return m_success;
}

void TXFerData::ReadInstantsInUtc() {
  // MariaDB shows a TIMESTAMP in its session's zone and reads a date-time into one in its target
  // session's zone: where the clocks go back, one local time names two instants. Both sessions
  // read them in UTC, which has no such hour.
  if (m_sourceServer != TValueServer::MariaDB ||
      std::none_of(m_bindings.cbegin(), m_bindings.cend(),
                   [](const std::unique_ptr<TBinding>& b) { return NamesInstants(TValueServer::MariaDB, *b->source); }))
    return;
  m_sourceUtc = std::make_unique<TUtcSession>(m_source.get());
  if (m_targetServer == TValueServer::MariaDB &&
      std::any_of(m_bindings.cbegin(), m_bindings.cend(),
                  [](const std::unique_ptr<TBinding>& b) { return NamesInstants(TValueServer::MariaDB, *b->target); }))
    m_targetUtc = std::make_unique<TUtcSession>(m_target.get());
}

void TXFerData::EndTableRun() {
  m_pages.reset();
  EndApart();
  m_runner.reset();
  m_insertNext.reset();
  m_insert.reset();
  m_sourceUtc.reset();
  m_targetUtc.reset();
}

bool TXFerData::BeginApart(const QString& sql, const QList<TDBFields*>& columns, bool withClass, TValueServer target,
                           bool rows) {
  if (!PlanApart(m_source.get(), sql, columns, withClass, target, m_apart, rows, {}, true))
    return false;
  m_apartSnapshot = std::make_unique<TApartSnapshot>(m_source.get(), false, m_apart.keyed.get());
  if (!m_apartSnapshot->ok()) {
    EndApart();
    return false;
  }
  m_apartReader = std::make_unique<TLongValueReader>(m_source.get(), m_apart.table, m_apart.marked, m_apart.key);
  DebugLog(QStringLiteral("Values of more than %1 bytes are read apart from their rows.").arg(LongValueApartBytes));
  return true;
}

void TXFerData::EndApart() {
  m_apartReader.reset();
  m_apartSnapshot.reset();
  m_apart = TApartPlan();
  m_apartValues.clear();
}

bool TXFerData::LongDataAtEnd() const {
  bool seenLong = false;
  for (const TDBFields* f : m_sourceColumns) {
    if (isLongColumn(f))
      seenLong = true;
    else if (seenLong)
      return false;
  }
  return true;
}

bool TXFerData::MatchTargetColumns() {
  bool allFound = true;
  QList<TDBFields*> columns = m_table->FieldList ? *m_table->FieldList : QList<TDBFields*>();
  const QList<TExpField> records = m_fmt->GetTargetFields() ? *m_fmt->GetTargetFields() : QList<TExpField>();
  // A column whose values the server computes takes none: the server would refuse every row.
  const QStringList generated =
      GeneratedColumns(m_target.get(), {m_target->UsesOwners() ? m_table->Owner : QString(), m_table->TableName});
  for (qsizetype i = 0; i < records.size(); ++i) {
    const QString& name = records[i].ColumnName;
    if (name.isEmpty())
      continue;
    if (records[i].Transfer == 1 && generated.contains(name)) {
      Failure(GeneratedTargetText.arg(name, i < m_sourceColumns.size() ? m_sourceColumns.at(i)->FieldName : QString()));
      return false;
    }
    const auto it = std::find_if(columns.begin(), columns.end(), [&](const TDBFields* f) { return f->FieldName == name; });
    if (it == columns.end()) {
      DebugLog(QStringLiteral("Inside GetFieldFromList. Field not found"));
      Failure(FieldNotFoundText + QStringLiteral(": ") + name);
      Notice(FieldNotFoundText);
      allFound = allFound && records[i].Transfer != 1;
      continue;
    }
    if (i < columns.size())
      columns.move(it - columns.begin(), i);
  }
  m_targetColumns.assign(size_t(records.size()), nullptr);
  for (qsizetype i = 0; i < records.size() && i < columns.size(); ++i)
    m_targetColumns[size_t(i)] = columns[i];
  return allFound;
}

int TXFerData::BindIOColumn() {
  const QList<TExpField>* records = m_fmt->GetTargetFields();
  if (!records)
    return 0;
  // The transferred columns and the bytes of one row of their buffers.
  const qsizetype count = std::min<qsizetype>(records->size(), m_sourceColumns.size());
  qint64 rowBytes = 0;
  for (qsizetype i = 0; i < count; ++i) {
    if ((*records)[i].Transfer != 1)
      continue;
    auto b = std::make_unique<TBinding>();
    b->column = int(i + 1);
    b->parameter = int(m_bindings.size() + 1);
    b->source = m_sourceColumns[i];
    b->target = m_targetColumns[size_t(i)];
    b->cType = transferCType(b->source, m_tagged);
    b->isLong = isLongColumn(b->source);
    if (!b->target) {
      Failure(QStringLiteral("The target table has no column for column %1 (%2) of the input query.")
                  .arg(b->column)
                  .arg(b->source->FieldName));
      return 0;
    }
    const auto declared = m_declared.constFind(b->target->FieldName);
    b->into = BindTargetOf(m_targetServer, b->target->TypeName, b->target->SQLType,
                           declared == m_declared.cend() ? nullptr : &*declared);
    TakeSourceFamily(b->into, m_sourceServer, b->source->TypeName);
    // Columns of bits by their families (the target's as its server names it). MariaDB's BIT(n):
    // n from the declared type (its driver's column size may count bytes); a bit string's length.
    const bool named = declared != m_declared.cend() && !declared->dataType.isEmpty();
    const int targetBits = !named                                  ? b->target->Size
                           : m_targetServer == TValueServer::MariaDB ? declared->precision
                                                                     : int(declared->length);
    const TBitMove bitMove = BitMoveOf(m_sourceServer, b->source->TypeName, b->source->cbPrecision, m_targetServer,
                                       named ? declared->dataType : b->target->TypeName, targetBits);
    b->bitSource = bitMove.source;
    b->bitTarget = bitMove.target;
    b->digits = bitMove.digits;
    if (b->bitSource == 'm' || bitMove.raw)
      b->cType = SQL_C_BINARY;
    if (b->bitTarget == 'm' && targetBits > 0)
      b->bits = targetBits;
    b->width = b->isLong ? longBufferSize(b->cType) : valueBufferSize(b->source, b->cType);
    rowBytes += b->width + qint64(sizeof(SQLLEN));
    m_bindings.push_back(std::move(b));
  }
  if (m_bindings.empty())
    return 0;
  // Large objects where the column takes the value read from one and the server lets the user
  // make them, a text's only in UTF-8.
  if (m_targetServer == TValueServer::PostgreSQL) {
    TBinding& last = *m_bindings.back();
    const auto targets = TBlockInsert::LargeObjectTargets(m_target.get(), m_fmt->GetOwnerName(), m_fmt->GetTableName());
    const auto target = targets.constFind(last.target->FieldName);
    if (target != targets.cend()) {
      last.objectTarget = *target;
      last.largeObject = target->kind;
    }
  }
  if (m_bindings.back()->largeObject) {
    bool text = false;
    const bool taken = TBlockInsert::TakesLargeObjects(m_target.get(), text);
    char& kind = m_bindings.back()->largeObject;
    if (!taken || (kind == 't' && !text))
      kind = 0;
    DebugLog(kind ? QStringLiteral("A value of more than %1 bytes goes into a large object the server reads it from.")
                        .arg(LongValueApartBytes)
                  : QStringLiteral("Long values go at execution: the server lets no large object be made here."));
  }
  const int perStatement = TBlockInsert::MaxParameters(m_target->GetDBMSName()) / int(m_bindings.size());
  // Into MariaDB two sets of buffers take turns (see the top of Xferdata.h), in the bytes of one.
  const bool runner = m_targetServer == TValueServer::MariaDB && m_maxBlockRows > 1;
  const int sets = runner ? 2 : 1;
  m_blockRows = int(std::clamp<qint64>(
      std::min<qint64>(MaxBlockBytes / sets / std::max<qint64>(rowBytes, 1), perStatement), 1, m_maxBlockRows));
  const size_t slotCount = size_t(m_blockRows) * size_t(sets);
  QList<TBlockInsert::TColumn> columns;
  for (const auto& bp : m_bindings) {
    TBinding& b = *bp;
    b.values.assign(size_t(b.width) * slotCount, 0);
    b.indicators.assign(slotCount, 0);
    TBlockInsert::TColumn c;
    c.name = b.target->FieldName;
    // Values go as text the server reads itself (a typed date or time would make the target's
    // driver parse it through its structures), or as bytes into a binary column; a server the
    // program does not know gets the text with the target column's type.
    const bool bytes = b.bitTarget                 ? b.bitTarget == 'm'
                       : b.isLong && !m_tagged ? b.cType == SQL_C_BINARY
                                               : isBinaryColumn(b.target) || (isBinaryColumn(b.source) && !b.bitSource);
    b.bindCType = bytes ? SQL_C_BINARY : SQL_C_CHAR;
    b.bindSqlType = m_targetServer == TValueServer::Other ? b.target->SQLType
                    : bytes                              ? SQLSMALLINT(b.isLong ? SQL_LONGVARBINARY : SQL_VARBINARY)
                    : SQLSMALLINT(b.isLong ? SQL_LONGVARCHAR : SQL_VARCHAR);
    c.cType = b.bindCType;
    c.sqlType = b.bindSqlType;
    c.columnSize = SQLULEN(std::max<qint64>(std::max<qint32>(b.target->cbPrecision, 0), b.width));
    c.digits = m_targetServer == TValueServer::Other ? b.target->ibScale : 0;
    c.values = b.values.data();
    c.width = b.width;
    // A SQLite column that keeps the source's values as doubles takes the doubles themselves
    // (BindFor), in a block of their own; a value of another form goes on its own.
    if (!b.isLong && !bytes && takesDoubles(b.source, b.target, m_targetServer)) {
      b.doubles.assign(slotCount, 0);
      b.bindCType = c.cType = SQL_C_DOUBLE;
      b.bindSqlType = c.sqlType = SQL_DOUBLE;
      c.values = reinterpret_cast<char*>(b.doubles.data());
      c.width = SQLLEN(sizeof(double));
      c.columnSize = 15;
    }
    c.indicators = b.indicators.data();
    columns << c;
    if (b.isLong)
      DebugLog(QStringLiteral("Column number %1 is a long value: C type %2, target SQL type %3, size %4, digits %5; "
                              "a value of more than %6 bytes goes in a row of its own")
                   .arg(b.parameter)
                   .arg(b.cType)
                   .arg(b.target->SQLType)
                   .arg(b.target->cbPrecision)
                   .arg(b.target->ibScale)
                   .arg(b.cType == SQL_C_CHAR ? b.width - 1 : b.width));
  }
  m_insert = std::make_unique<TBlockInsert>(m_target.get(), m_fmt->GetOwnerName(), m_fmt->GetTableName(), columns, m_blockRows);
  m_slotRecords.assign(slotCount, 0);
  // A row of a block the runner sends is kept with its text and told when the block is taken in;
  // the error limit is counted down as the logged rows would count it.
  auto rowFailed = [this](int set) {
    return [this, set](int row, const QString& message) {
      if (!m_flight.flying)
        return InsertFailed(set, row, message);
      m_flight.failed.emplace_back(row, message);
      return --m_flight.budget > 0;
    };
  };
  m_insert->SetRowFailed(rowFailed(0));
  // A long value sent in pieces is read from the source as the target asks for it (one row alone).
  auto putData = [this](int set) {
    return [this, set](int row, int column, SQLHSTMT statement, QString& message) {
      const TBlockInsert::TSend send = [this, statement](const char* bytes, qsizetype size, QString& why) {
        if (Ok(SQLPutData(statement, const_cast<char*>(bytes), SQLLEN(size))))
          return true;
        why = m_target->GetErrorText(SQL_HANDLE_STMT, statement);
        return false;
      };
      return PutLongValue(*m_bindings[size_t(column)], set * m_blockRows + row, send, message);
    };
  };
  // Into PostgreSQL, through a large object the server assembles (AssemblesOnServer).
  auto putPieces = [this](int set) {
    return [this, set](int row, int column, const TBlockInsert::TSend& send, QString& message) {
      return PutLongValue(*m_bindings[size_t(column)], set * m_blockRows + row, send, message);
    };
  };
  m_insert->SetPutData(putData(0));
  m_insert->SetPutPieces(putPieces(0));
  if (m_bindings.back()->largeObject)
    m_insert->SetObjectCast(int(m_bindings.size()) - 1, m_bindings.back()->objectTarget.castOwner,
                            m_bindings.back()->objectTarget.cast);
  if (!m_insert->Prepare()) {
    Failure(QStringLiteral("Could not prepare the target SQL statement. ") + m_insert->LastError());
    return 0;
  }
  m_inBlocks = m_insert->InBlocks();
  if (runner && m_insert->BlockRows() > 1) {
    QList<TBlockInsert::TColumn> next = columns;
    for (TBlockInsert::TColumn& c : next) {
      c.values += SQLLEN(m_blockRows) * c.width;
      c.indicators += m_blockRows;
    }
    m_insertNext = std::make_unique<TBlockInsert>(m_target.get(), m_fmt->GetOwnerName(), m_fmt->GetTableName(), next,
                                                  m_blockRows);
    m_insertNext->ShareRun(*m_insert);
    m_insertNext->SetRowFailed(rowFailed(1));
    m_insertNext->SetPutData(putData(1));
    m_insertNext->SetPutPieces(putPieces(1));
    if (!m_insertNext->Prepare()) {
      Failure(QStringLiteral("Could not prepare the target SQL statement. ") + m_insertNext->LastError());
      return 0;
    }
    m_runner = std::make_unique<TSerialWorker>();
  }
  DebugLog(QStringLiteral("Rows go %1 per statement: ").arg(m_inBlocks ? m_blockRows : 1) + m_insert->RowStatement());
  return int(m_bindings.size());
}

void TXFerData::Inserted(const TBlockInsert::TResult& result) {
  m_landed += result.inserted;
  m_standing += result.standing;
  m_unknown += result.unknown;
}

void TXFerData::TableSummary() {
  // What landed, what failed, and where the run stopped when it did not reach the end.
  QString text = QStringLiteral("%1 row(s) landed, %2 failed.").arg(m_landed).arg(m_errorCount);
  if (m_standing > 0)
    text += QStringLiteral(" %1 of the failed row(s) are in the table as the server changed them.").arg(m_standing);
  if (m_unknown > 0)
    text += QStringLiteral(" %1 of the failed row(s) may be in the table: they could not be taken back.").arg(m_unknown);
  LogBoth(text);
  // Rows read and not sent are told wherever the run stopped, at the source's last row too (the
  // error limit reached by the last block).
  const qint64 unsent = GetUnsentCount();
  if (m_readAll && unsent == 0)
    return;
  const QString after = m_sourceLost ? QStringLiteral("the source connection was lost after ")
                                     : QStringLiteral("the rows after ");
  const QString notRead = m_sourceLost ? QString() : QStringLiteral(" were not read");
  if (unsent == 0)
    LogBoth(QStringLiteral("The transfer stopped before the rest: ") + after +
            QStringLiteral("record %1").arg(m_recordNumber) + notRead + u'.');
  else
    LogBoth(QStringLiteral("The transfer stopped before the rest: %1 row(s) read up to record %2 were not sent")
                .arg(unsent)
                .arg(m_recordNumber) +
            (m_readAll ? QStringLiteral(".") : QStringLiteral(", and ") + after + QStringLiteral("it") + notRead + u'.'));
}

bool TXFerData::SourceLost(const QString& text) {
  if (m_sourceLost || !TRowChange::IsLinkDead(m_source.get()))
    return m_sourceLost;
  m_sourceLost = true;
  m_success = false;
  Failure(QStringLiteral("The source connection was lost after %1 row(s) read.").arg(m_recordNumber) +
          (text.isEmpty() ? QString() : u' ' + text));
  return true;
}

bool TXFerData::InsertFailed(int set, int row, const QString& message) {
  const QString record =
      QStringLiteral("Record number ") + QString::number(m_slotRecords[size_t(set) * size_t(m_blockRows) + size_t(row)]);
  // The program's own words on a long value it refused as it went (PutLongValue) name the record
  // already, as they do where the value is refused before the row is sent.
  if (message.startsWith(record + u':'))
    Failure(message);
  else
    Failure(record + QStringLiteral(" generated an error. Message is: ") + message);
  ++m_insertFailures;
  return !RowFailed();
}

void TXFerData::SendBlock(int count) {
  if (!m_runner) {
    Inserted(m_insert->Insert(count));
    return;
  }
  Land();
  if (m_stop && !m_cancelled)
    return; // the error limit was reached by the block before
  TBlockInsert* insert = m_set == 0 ? m_insert.get() : m_insertNext.get();
  m_flight.flying = true;
  m_flight.set = m_set;
  m_flight.budget = int(std::min<qint64>(std::max(m_errorLimit, 1) - m_errorCount, std::numeric_limits<int>::max()));
  m_flight.result = {};
  m_flight.failed.clear();
  m_flight.error = nullptr;
  TFlight* flight = &m_flight;
  m_runner->Post([insert, flight, count] {
    try {
      flight->result = insert->Insert(count);
    } catch (...) {
      flight->error = std::current_exception();
    }
  });
  m_set = 1 - m_set;
}

void TXFerData::Land() {
  if (!m_flight.flying)
    return;
  m_runner->WaitOldest();
  m_flight.flying = false;
  for (const auto& [row, message] : m_flight.failed)
    InsertFailed(m_flight.set, row, message);
  m_flight.failed.clear();
  Inserted(m_flight.result);
  if (m_flight.error)
    std::rethrow_exception(std::exchange(m_flight.error, nullptr));
}

bool TXFerData::RowFailed() {
  m_success = false;
  ++m_errorCount;
  // Rows told after the limit (a block's that may be in the table) do not tell it again.
  if (m_errorCount >= std::max(m_errorLimit, 1) && !std::exchange(m_limitReached, true)) {
    m_stop = true;
    Failure(QStringLiteral("The transfer stopped after %1 failed row(s) (the limit \"MaxErrorsInExport\" is %2).")
                .arg(m_errorCount)
                .arg(m_errorLimit));
  }
  return m_stop;
}

void TXFerData::CountRowHandedOver() {
  if (m_rowCount % 100 == 0)
    Progress(1, QStringLiteral("Records exported so far: ") + QString::number(m_rowCount));
  ++m_rowCount;
}

void TXFerData::RowLoop() {
  const SQLHSTMT src = m_source->GetHSTMT();
  // Rows are fetched one at a time (a local step for the source's driver, which reads ahead) and
  // gathered into the block; a full block goes as one statement. A row with a value longer than
  // its buffer goes on its own after the rows before it.
  // With the runner the rows go into the set not being sent (SendBlock).
  int filled = 0;
  auto flush = [&] {
    if (filled > 0) {
      SendBlock(filled);
      filled = 0;
    }
  };
  m_pump.start();
  while (!m_stop) {
    const SQLRETURN rc = m_pages ? m_pages->Fetch(src) : SQLFetch(src);
    if (rc == SQL_ERROR) {
      DebugLog(QStringLiteral("Error occured in SQLFetch on record number ") + QString::number(m_recordNumber));
      const QString text = m_source->GetErrorText(SQL_HANDLE_STMT, src);
      // A lost source ends the run at once: its fetches would fail to the error limit.
      if (SourceLost(text))
        break;
      Failure(text);
      if (std::exchange(m_pastLimit, false))
        break;
      DebugLog(QStringLiteral("Message is: ") + text);
      RowFailed();
      PumpMessages();
      continue;
    }
    if (rc == SQL_SUCCESS_WITH_INFO) {
      DebugLog(QStringLiteral("Warning occured in SQLFetch on record number ") + QString::number(m_recordNumber));
      const QString text = m_source->GetErrorText(SQL_HANDLE_STMT, src);
      DebugLog(text);
      WriteErrorLog(QStringLiteral("Warning: ") + text);
    }
    if (!Ok(rc)) {
      flush();
      Land();
      m_readAll = true;
      if (!m_stop) // the error limit may be reached by the last block
        SendCompletion(m_landed);
      break;
    }
    ++m_recordNumber;
    CountRowHandedOver();
    bool overlong = false;
    const int slot = m_set * m_blockRows + filled;
    m_slotRecords[size_t(slot)] = m_recordNumber;
    if (!ReadRow(slot, overlong)) {
      if (std::exchange(m_pastLimit, false))
        break;
      ++m_insertFailures;
      RowFailed();
      if (SourceLost(QString()))
        break;
    } else if (overlong) {
      flush();
      Land();
      if (!m_stop)
        InsertOneRow(slot);
    } else if (++filled == m_blockRows) {
      flush();
    }
    PumpMessages();
  }
  if (m_cancelled || m_sourceLost)
    flush(); // the rows read before Stop or the lost source still go
  Land();
}

bool TXFerData::ReadRow(int slot, bool& overlong) {
  const SQLHSTMT src = m_source->GetHSTMT();
  overlong = false;
  // The row's locator comes first: NULL unless one of its values is read apart, whose lengths
  // then follow.
  for (const auto& bp : m_bindings)
    bp->apartBytes = -1;
  // Most rows have none: their NULL is read into a small buffer.
  char head[128];
  SQLLEN headLength = SQL_NULL_DATA;
  if (m_apart.any() &&
      Ok(SQLGetData(src, SQLUSMALLINT(m_apart.locatorColumn), SQL_C_CHAR, head, sizeof(head), &headLength)) &&
      headLength != SQL_NULL_DATA &&
      ApartRow(
          m_apart, int(m_sourceColumns.size()),
          [&](int column, bool& null) {
            // The locator as read (the rest of a long one after its first piece), a length column anew.
            m_apartText.resize(0);
            if (column == m_apart.locatorColumn) {
              const bool more = headLength == SQL_NO_TOTAL || headLength >= SQLLEN(sizeof(head));
              m_apartText.append(head, more ? qsizetype(sizeof(head)) - 1 : qsizetype(headLength));
              null = more && !ReadValueWhole(src, column, SQL_C_CHAR, m_apartText);
            } else {
              null = !ReadValueWhole(src, column, SQL_C_CHAR, m_apartText) || m_apartText.isEmpty();
            }
            return QByteArrayView(m_apartText);
          },
          m_apartRow, m_apartValues)) {
    for (const auto& bp : m_bindings)
      bp->apartBytes = m_apartValues[size_t(bp->column - 1)].bytes;
  }
  // The bytes of the row's values as the driver holds them, for the next page's rows.
  qint64 rowBytes = 0;
  for (const auto& bp : m_bindings) {
    TBinding& b = *bp;
    char* value = b.values.data() + size_t(slot) * size_t(b.width);
    SQLLEN& indicator = b.indicators[size_t(slot)];
    b.overflow = false;
    b.streamed = false;
    b.assembled = false;
    const SQLRETURN rc = SQLGetData(src, SQLUSMALLINT(b.column), b.cType, value, b.width, &indicator);
    if (rc == SQL_NO_DATA) {
      indicator = 0;
      continue;
    }
    if (Ok(rc) && indicator > 0)
      rowBytes += indicator;
    if (!Ok(rc)) {
      Failure(QStringLiteral("Record number %1: the value of column %2 (%3) could not be read. ")
                  .arg(m_recordNumber)
                  .arg(b.column)
                  .arg(b.source->FieldName) +
              m_source->GetErrorText(SQL_HANDLE_STMT, src));
      return false;
    }
    // A value read apart comes as its first piece in its buffer, its length as the driver would
    // tell it; the rest is read from its slices.
    if (b.apartBytes >= 0 && indicator == SQL_NULL_DATA) {
      const SQLLEN room = b.cType == SQL_C_CHAR ? b.width - 1 : b.width;
      QString why;
      const bool started = m_apartReader->Start(b.source->FieldName, m_apartValues[size_t(b.column - 1)], b.cType,
                                                m_apartRow, why);
      const qint64 first = started ? std::min<qint64>(room, m_apartReader->Size()) : 0;
      const qint64 got = started ? m_apartReader->Read(value, first, why) : -1;
      if (got != first) {
        Failure(QStringLiteral("Record number %1: the value of column %2 (%3) could not be read whole. ")
                    .arg(m_recordNumber)
                    .arg(b.column)
                    .arg(b.source->FieldName) +
                why);
        return false;
      }
      if (b.cType == SQL_C_CHAR)
        value[first] = 0;
      indicator = SQLLEN(m_apartReader->Size());
    } else {
      b.apartBytes = -1;
    }
    if (!HasOverlong(b, slot)) {
      if (!SettleValue(b, slot))
        return false;
      overlong = overlong || b.isAlone;
      continue;
    }
    // Longer than its buffer: the rest goes in pieces into a large object or as the target asks
    // for it, or is read into the value's own storage.
    if (AssemblesOnServer(b, slot)) {
      b.streamed = b.assembled = true;
      overlong = true;
      continue;
    }
    if (StreamsInPieces(b, slot)) {
      b.streamed = true;
      overlong = true;
      continue;
    }
    const SQLLEN room = b.cType == SQL_C_CHAR ? b.width - 1 : b.width;
    b.whole = QByteArray(value, qsizetype(room));
    if (b.apartBytes >= 0 ? !ReadApartRest(b.whole) : !ReadValueWhole(src, b.column, b.cType, b.whole)) {
      Failure(QStringLiteral("Record number %1: the value of column %2 (%3) is longer than %4 bytes and could not be "
                             "read whole. ")
                  .arg(m_recordNumber)
                  .arg(b.column)
                  .arg(b.source->FieldName)
                  .arg(room) +
              m_needDataText);
      return false;
    }
    b.overflow = true;
    overlong = true;
    if (!SettleValue(b, slot))
      return false;
  }
  if (m_pages)
    m_pages->RowBytes(rowBytes);
  return true;
}

bool TXFerData::FormOfValue(TBinding& b, const TValueCell& cell, QByteArray& made, TBindForm& form,
                            QByteArrayView& bytes) {
  // A number into a BIT column: MariaDB reads a text there as its bytes, PostgreSQL's bit(n) as n
  // binary digits.
  if (b.bitTarget && cell.cls == TValueClass::Integer) {
    const bool held = b.bitTarget == 'm' ? BitValueBytes(cell.bytes, made, b.bits) : BitStringOf(cell.bytes, b.digits, made);
    if (!held) {
      Failure(QStringLiteral("Record number %1: the value of column %2 (%3) cannot be held by the target column %4: "
                             "its bits do not hold the number ")
                  .arg(m_recordNumber)
                  .arg(b.column)
                  .arg(b.source->FieldName, b.target->FieldName) +
              MessageValue(cell.bytes));
      return false;
    }
    form = b.bitTarget == 'm' ? TBindForm::Bytes : TBindForm::Text;
    bytes = made;
    return true;
  }
  // SQLite's doubles come in more digits than they need: they go as their shortest, or into a
  // column bound as doubles as the double their digits read back as.
  const bool longDouble = cell.cls == TValueClass::Real && cell.longDouble;
  TValueCell taken = cell;
  if (longDouble && b.bindCType != SQL_C_DOUBLE)
    TakeShortest(cell, made, taken);
  QString why;
  form = BindFor(taken, b.into, &why);
  if (longDouble && taken.bytes.data() == cell.bytes.data() && form != TBindForm::Double) {
    TakeShortest(cell, made, taken);
    form = BindFor(taken, b.into, &why);
  }
  bytes = taken.bytes;
  if (form == TBindForm::Fails) {
    Failure(QStringLiteral("Record number %1: the value of column %2 (%3) cannot be held by the target column %4: ")
                .arg(m_recordNumber)
                .arg(b.column)
                .arg(b.source->FieldName, b.target->FieldName) +
            why);
    return false;
  }
  // The value's bytes in its form: a blob's bytes, a text's that came in hex digits.
  if ((form == TBindForm::Bytes || form == TBindForm::Text || form == TBindForm::TextBytes) && cell.hexBlob) {
    // A value read whole is decoded where its digits are (its bytes take half their room), so that
    // a long one is not held twice.
    char* into = nullptr;
    if (b.overflow && Inside(b.whole, cell.bytes)) {
      into = b.whole.data();
    } else {
      made.resize(cell.bytes.size() / 2);
      into = made.data();
    }
    qsizetype length = 0;
    if (!DecodeHex(cell.bytes, into, length)) {
      Failure(QStringLiteral("Record number %1: the value of column %2 (%3) is not binary data in hex digits.")
                  .arg(m_recordNumber)
                  .arg(b.column)
                  .arg(b.source->FieldName));
      return false;
    }
    bytes = QByteArrayView(into, length);
  }
  return true;
}

bool TXFerData::SettleValue(TBinding& b, int slot) {
  b.isAlone = false;
  SQLLEN& indicator = b.indicators[size_t(slot)];
  if (indicator == SQL_NULL_DATA)
    return true;
  char* buffer = b.values.data() + size_t(slot) * size_t(b.width);
  QByteArrayView raw = b.overflow ? QByteArrayView(b.whole) : QByteArrayView(buffer, qsizetype(indicator));
  TValueClass declared = b.cType == SQL_C_BINARY ? TValueClass::Blob
                         : SourceValueClass(m_sourceServer, b.source->TypeName, b.source->SQLType);
  if (b.bitSource) {
    if (!(b.bitSource == 'm' ? BitValueDigits(raw, b.number) : BitStringDigits(raw, b.number))) {
      Failure(QStringLiteral("Record number %1: the value of column %2 (%3) is no BIT value of at most 64 bits: ")
                  .arg(m_recordNumber)
                  .arg(b.column)
                  .arg(b.source->FieldName) +
              MessageValue(raw));
      return false;
    }
    raw = b.number;
    declared = TValueClass::Integer;
  }
  const TValueCell cell = Cell(raw, false, m_tagged, declared);
  TBindForm form = TBindForm::Text;
  QByteArrayView bytes;
  if (!FormOfValue(b, cell, b.made, form, bytes))
    return false;
  if (form == TBindForm::Double && b.bindCType == SQL_C_DOUBLE) {
    QByteArrayView t = bytes;
    if (!t.isEmpty() && t[0] == '+')
      t = t.sliced(1);
    double& d = b.doubles[size_t(slot)];
    const auto r = std::from_chars(t.data(), t.data() + t.size(), d);
    if (r.ec == std::errc() && r.ptr == t.data() + t.size()) {
      indicator = SQLLEN(sizeof(double));
      b.overflow = false; // the value is in the block
      return true;
    }
  }
  // An integer that the column keeps alike from its double goes beside the doubles of the block.
  if (form == TBindForm::Text && b.bindCType == SQL_C_DOUBLE &&
      IntegerLandsFromDouble(bytes, b.into, b.doubles[size_t(slot)])) {
    indicator = SQLLEN(sizeof(double));
    b.overflow = false;
    return true;
  }
  const bool sameForm = (form == TBindForm::Text && b.bindCType == SQL_C_CHAR) ||
                        (form == TBindForm::Bytes && b.bindCType == SQL_C_BINARY);
  const SQLLEN room = b.bindCType == SQL_C_CHAR ? b.width - 1 : b.width;
  if (sameForm && b.overflow) {
    KeepWhole(b.whole, bytes);
    return true;
  }
  if (sameForm && bytes.size() <= room) {
    if (bytes.data() != buffer)
      std::memmove(buffer, bytes.data(), size_t(bytes.size()));
    if (b.bindCType == SQL_C_CHAR)
      buffer[bytes.size()] = '\0';
    indicator = SQLLEN(bytes.size());
    return true;
  }
  // Another form than the column's, or longer than its buffer: the row goes on its own.
  b.isAlone = true;
  b.alone = form;
  bool ok = true;
  if (form == TBindForm::Int64) {
    const auto r = std::from_chars(bytes.data(), bytes.data() + bytes.size(), b.integer);
    ok = r.ec == std::errc() && r.ptr == bytes.data() + bytes.size();
  } else if (form == TBindForm::Double) {
    QByteArrayView t = bytes;
    if (!t.isEmpty() && t[0] == '+')
      t = t.sliced(1);
    const auto r = std::from_chars(t.data(), t.data() + t.size(), b.real);
    ok = r.ec == std::errc() && r.ptr == t.data() + t.size();
  } else {
    KeepWhole(b.whole, bytes);
  }
  if (!ok) {
    Failure(QStringLiteral("Record number %1: the value of column %2 (%3) is no number: ")
                .arg(m_recordNumber)
                .arg(b.column)
                .arg(b.source->FieldName) +
            MessageValue(bytes));
    return false;
  }
  return true;
}

bool TXFerData::ReadValueWhole(SQLHSTMT src, int column, SQLSMALLINT cType, QByteArray& out) {
  // Appends the rest of the value to out: the first piece at PieceSize, later pieces in buffers
  // that grow, so that a long value costs time in proportion to its length.
  const qsizetype terminator = cType == SQL_C_CHAR ? 1 : 0;
  qsizetype piece = PieceSize;
  for (;;) {
    const qsizetype have = out.size();
    // Exactly the room asked for (resize alone rounds a large buffer up to a power of two).
    if (out.capacity() < have + piece)
      out.reserve(have + piece);
    out.resize(have + piece);
    SQLLEN length = 0;
    const SQLRETURN rc = SQLGetData(src, SQLUSMALLINT(column), cType, out.data() + have, SQLLEN(piece), &length);
    if (rc == SQL_NO_DATA) {
      out.resize(have);
      return true;
    }
    if (!Ok(rc)) {
      out.resize(have);
      m_needDataText = m_source->GetErrorText(SQL_HANDLE_STMT, src);
      return false;
    }
    if (length == SQL_NULL_DATA) {
      out = QByteArray();
      return true;
    }
    const bool more = rc == SQL_SUCCESS_WITH_INFO && (length == SQL_NO_TOTAL || length > piece - terminator);
    if (!more) {
      out.resize(have + std::max<SQLLEN>(length, 0));
      return true;
    }
    out.resize(have + piece - terminator);
    if (length != SQL_NO_TOTAL)
      piece = std::max<qsizetype>(piece, qsizetype(length) - (piece - terminator) + terminator);
    else
      piece = std::min<qsizetype>(piece * 2, MaxPieceSize);
  }
}

bool TXFerData::ReadApartRest(QByteArray& out) {
  for (;;) {
    const qsizetype have = out.size();
    const qsizetype piece = qsizetype(TLongValueReader::SliceBytes);
    out.resize(have + piece);
    const qint64 got = m_apartReader->Read(out.data() + have, piece, m_needDataText);
    if (got < 0) {
      out.resize(have);
      return false;
    }
    out.resize(have + qsizetype(got));
    if (got < piece)
      return true;
  }
}

bool TXFerData::LongValueHead(const TBinding& b, int slot, TValueCell& head, SQLLEN& room, const char*& buffer) const {
  // Reading another column of the row would end the reading of this one.
  if (&b != m_bindings.back().get() || b.bitSource || b.bitTarget ||
      (b.cType != SQL_C_CHAR && b.cType != SQL_C_BINARY) ||
      (b.bindCType != SQL_C_CHAR && b.bindCType != SQL_C_BINARY))
    return false;
  room = b.cType == SQL_C_CHAR ? b.width - 1 : b.width;
  buffer = b.values.data() + size_t(slot) * size_t(b.width);
  const TValueClass declared = b.cType == SQL_C_BINARY ? TValueClass::Blob
                               : SourceValueClass(m_sourceServer, b.source->TypeName, b.source->SQLType);
  head = Cell(QByteArrayView(buffer, qsizetype(room)), false, m_tagged, declared);
  return head.cls == TValueClass::Text || head.cls == TValueClass::Blob;
}

bool TXFerData::StreamsInPieces(TBinding& b, int slot) {
  const TBindTarget& into = b.into;
  if (into.server == TValueServer::Other || into.number || into.decimalText || into.fraction >= 0 || into.chars >= 0 ||
      into.fixedBytes >= 0)
    return false;
  TValueCell head;
  SQLLEN room = 0;
  const char* buffer = nullptr;
  if (!LongValueHead(b, slot, head, room, buffer))
    return false;
  if (head.cls == TValueClass::Text) {
    // A text in hex digits holds a NUL byte; so may a MariaDB text past its first piece, which
    // PostgreSQL refuses (SQLite takes it as bytes under its cast).
    if (head.hexBlob || (m_sourceServer == TValueServer::MariaDB && into.server == TValueServer::PostgreSQL))
      return false;
    // SQLite reads a text that is a number as one in a column of numeric affinity.
    if (into.server == TValueServer::SQLite && into.affinity != 't' && into.affinity != 'b')
      return false;
  }
  const TBindForm form = BindFor(head, into, nullptr);
  if (!((form == TBindForm::Text && b.bindCType == SQL_C_CHAR) || (form == TBindForm::Bytes && b.bindCType == SQL_C_BINARY)))
    return false;
  b.streamSkip = head.bytes.data() - buffer;
  b.streamHex = head.hexBlob;
  b.streamCast = head.cls == TValueClass::Text && m_sourceServer == TValueServer::MariaDB &&
                 into.server == TValueServer::SQLite;
  const SQLLEN total = b.indicators[size_t(slot)];
  b.streamBytes = total == SQL_NO_TOTAL ? -1 : (qint64(total) - b.streamSkip) / (b.streamHex ? 2 : 1);
  // The SQLite driver takes pieces only of a value whose length it is told.
  if (b.streamBytes < 0 && into.server == TValueServer::SQLite)
    return false;
  // Hex digits go in whole bytes: every piece holds an even number of them.
  return !b.streamHex || (room - b.streamSkip) % 2 == 0;
}

bool TXFerData::AssemblesOnServer(TBinding& b, int slot) {
  // Only the row's last value read, as for pieces sent at execution; only a value past the bytes
  // read apart (one read in its row goes as before).
  if (!b.largeObject)
    return false;
  const SQLLEN total = b.indicators[size_t(slot)];
  if (b.apartBytes < 0 && (total == SQL_NO_TOTAL || total <= LongValueApartBytes))
    return false;
  TValueCell head;
  SQLLEN room = 0;
  const char* buffer = nullptr;
  if (!LongValueHead(b, slot, head, room, buffer))
    return false;
  // A text in hex digits holds a NUL byte: it is read whole and refused as it is.
  if (head.cls == TValueClass::Text && head.hexBlob)
    return false;
  const TBindForm form = BindFor(head, b.into, nullptr);
  if (!(form == TBindForm::Text && b.largeObject == 't') && !(form == TBindForm::Bytes && b.largeObject == 'b'))
    return false;
  b.streamSkip = head.bytes.data() - buffer;
  b.streamHex = head.hexBlob;
  b.streamCast = false;
  b.streamBytes = total == SQL_NO_TOTAL ? -1 : (qint64(total) - b.streamSkip) / (b.streamHex ? 2 : 1);
  return !b.streamHex || (room - b.streamSkip) % 2 == 0;
}

bool TXFerData::PutLongValue(TBinding& b, int slot, const TBlockInsert::TSend& send, QString& message) {
  const QString what = QStringLiteral("Record number %1: the value of column %2 (%3) ")
                           .arg(m_recordNumber)
                           .arg(b.column)
                           .arg(b.source->FieldName);
  const qsizetype terminator = b.cType == SQL_C_CHAR ? 1 : 0;
  char* first = b.values.data() + size_t(slot) * size_t(b.width);
  // A text the server reads from a large object is checked as it goes as BindFor checks one bound
  // whole: no NUL byte, and no blanks alone past the characters of a varchar(n) or char(n), which
  // the server would drop (more than blanks it refuses aloud itself).
  const bool text = b.assembled && b.largeObject == 't';
  const qint64 limit = text ? b.into.chars : -1;
  qint64 chars = 0;
  bool pastNonBlank = false;
  auto refused = [&](const QString& why) {
    message = QStringLiteral("Record number %1: the value of column %2 (%3) cannot be held by the target column %4: ")
                  .arg(m_recordNumber)
                  .arg(b.column)
                  .arg(b.source->FieldName, b.target->FieldName) +
              why;
    return false;
  };
  // A piece of hex digits is decoded where it lies.
  auto put = [&](char* bytes, qsizetype size) {
    if (b.streamHex) {
      qsizetype length = 0;
      if (!DecodeHex(QByteArrayView(bytes, size), bytes, length)) {
        message = what + QStringLiteral("is not binary data in hex digits.");
        return false;
      }
      size = length;
    }
    if (text && std::memchr(bytes, 0, size_t(size)))
      return refused(NulTextWhy());
    if (limit >= 0 && !pastNonBlank)
      for (qsizetype i = 0; i < size; ++i) {
        const uchar c = uchar(bytes[i]);
        if ((c & 0xC0) != 0x80)
          ++chars;
        if (chars > limit && c != ' ') {
          pastNonBlank = true;
          break;
        }
      }
    QString why;
    if (send(bytes, size, why))
      return true;
    message = what + QStringLiteral("could not be sent. ") + why;
    return false;
  };
  auto all = [&] {
    if (!put(first + b.streamSkip, qsizetype(b.width) - terminator - b.streamSkip))
      return false;
    const SQLHSTMT src = m_source->GetHSTMT();
    // A sixteenth of the value a piece (an even number of bytes), within the bounds.
    const SQLLEN told = b.indicators[size_t(slot)];
    const qsizetype pieceSize = told == SQL_NO_TOTAL ? qsizetype(StreamPieceSize)
                                                     : std::clamp<qsizetype>(qsizetype(told) / 16 / 2 * 2, PieceSize, StreamPieceSize);
    m_piece.resize(size_t(pieceSize + terminator));
    if (b.apartBytes >= 0) {
      for (;;) {
        QString why;
        const qint64 got = m_apartReader->Read(m_piece.data(), pieceSize, why);
        if (got < 0) {
          message = what + QStringLiteral("could not be read whole. ") + why;
          return false;
        }
        if (got > 0 && !put(m_piece.data(), qsizetype(got)))
          return false;
        if (got < pieceSize)
          return true;
      }
    }
    for (;;) {
      SQLLEN length = 0;
      const SQLRETURN rc = SQLGetData(src, SQLUSMALLINT(b.column), b.cType, m_piece.data(), SQLLEN(m_piece.size()), &length);
      if (rc == SQL_NO_DATA)
        return true;
      if (!Ok(rc) || length == SQL_NULL_DATA) {
        message = what + QStringLiteral("could not be read whole. ") + m_source->GetErrorText(SQL_HANDLE_STMT, src);
        return false;
      }
      const bool more = rc == SQL_SUCCESS_WITH_INFO && (length == SQL_NO_TOTAL || length > pieceSize);
      if (!put(m_piece.data(), more ? pieceSize : qsizetype(length)))
        return false;
      if (!more)
        return true;
    }
  };
  if (!all())
    return false;
  if (limit >= 0 && chars > limit && !pastNonBlank)
    return refused(BlanksPastWhy(limit, QByteArrayView(first + b.streamSkip, qsizetype(b.width) - terminator - b.streamSkip)));
  return true;
}

void TXFerData::InsertOneRow(int slot) {
  const qint64 recordNumber = m_recordNumber;
  m_slotRecords[size_t(slot)] = recordNumber;
  // The row of its set's statements (the runner sends nothing now: see RowLoop).
  const int set = slot / m_blockRows, row = slot % m_blockRows;
  // Values longer than their buffers are sent from their own storage.
  std::vector<TBlockInsert::TValue> values(m_bindings.size());
  std::vector<SQLLEN> lengths(m_bindings.size(), 0);
  for (size_t i = 0; i < m_bindings.size(); ++i) {
    TBinding& b = *m_bindings[i];
    if (b.assembled) {
      // Put into a large object before the row's statement (PutLongValue), which reads it there.
      values[i].value = b.values.data();
      values[i].indicator = &lengths[i];
      values[i].largeObject = b.largeObject;
      continue;
    }
    if (b.streamed) {
      // Sent at execution (PutLongValue); the pointer only says the value is given apart.
      lengths[i] = b.streamBytes < 0 ? SQL_DATA_AT_EXEC : SQL_LEN_DATA_AT_EXEC(SQLLEN(b.streamBytes));
      values[i].value = b.values.data();
      values[i].indicator = &lengths[i];
      values[i].atExec = true;
      values[i].sqlType = SQLSMALLINT(b.bindCType == SQL_C_BINARY || b.streamCast ? SQL_LONGVARBINARY : SQL_LONGVARCHAR);
      if (b.streamCast) {
        values[i].cType = SQL_C_BINARY;
        values[i].castText = true;
      }
      continue;
    }
    if (!(b.overflow || b.isAlone))
      continue;
    lengths[i] = b.whole.size();
    if (b.isAlone) {
      values[i] = TBlockInsert::ValueApart(b.alone, &b.integer, &b.real, b.whole.constData(), &lengths[i], b.bindCType);
      continue;
    }
    TBlockInsert::TValue& v = values[i];
    v.indicator = &lengths[i];
    v.value = b.whole.data();
    v.width = SQLLEN(b.whole.size());
  }
  try {
    Inserted((set == 0 ? m_insert : m_insertNext)->InsertRow(row, values));
  } catch (const std::exception& e) {
    Failure(QString::fromUtf8(e.what()));
    ++m_insertFailures;
    RowFailed();
  }
}

bool TXFerData::HasOverlong(const TBinding& b, int row) const {
  if (b.cType != SQL_C_CHAR && b.cType != SQL_C_BINARY)
    return false;
  const SQLLEN indicator = b.indicators[size_t(row)];
  const SQLLEN room = b.cType == SQL_C_CHAR ? b.width - 1 : b.width;
  return indicator != SQL_NULL_DATA && (indicator == SQL_NO_TOTAL || indicator > room);
}

// ---- The start-up job -------------------------------------------------------------------------------

bool RunExportTemplate(const QString& fileName, QObject* window, QString& failure) {
  TExpFmt fmt(fileName, TExpFmt::KindTable);
  if (!fmt.ReadFromFile()) {
    failure = QStringLiteral("the export template %1 cannot be read: %2").arg(fileName, fmt.GetLastError());
    return false;
  }
  TXFerData run(window);
  run.SetUnattended(true);
  const bool ok = run.Transfer(&fmt);
  // Where the run's lines are, or that they could not be written there.
  const QString log = run.GetErrorLogProblem().isEmpty()
                          ? QStringLiteral("see %1").arg(run.GetErrorLogName())
                          : QStringLiteral("the error log %1 could not be written: %2").arg(run.GetErrorLogName(), run.GetErrorLogProblem());
  if (ok) {
    if (run.GetErrorLogProblem().isEmpty())
      return true;
    failure = QStringLiteral("the export template %1 ran, but %2").arg(fileName, log);
    return false;
  }
  QString what = run.GetFailureText();
  if (run.GetErrorCount() > 0 || run.StoppedEarly()) {
    QString counts = QStringLiteral("%1 of %2 row(s) failed, %3 landed").arg(run.GetErrorCount()).arg(run.GetRowCount()).arg(run.GetLandedCount());
    if (run.SourceLost())
      counts += QStringLiteral(", the source connection was lost after %1 row(s) read").arg(run.GetRowCount());
    else if (run.StoppedEarly())
      counts += QStringLiteral(", the run stopped before the rest");
    if (run.GetUnsentCount() > 0)
      counts += QStringLiteral(" (%1 row(s) read were not sent)").arg(run.GetUnsentCount());
    what = counts + QStringLiteral(", the first: ") + what;
  }
  failure = QStringLiteral("the export template %1 failed: %2 (%3)").arg(fileName, what, log);
  return false;
}
