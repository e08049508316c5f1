#include "export/Xferdata.h"

#include "core/Glob.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"
#include "platform/Files.h"
#include "platform/Messages.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <limits>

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

const QString FieldNotFoundText = QStringLiteral("Field not found");

size_t alignUp(size_t n) { return (n + 7) & ~size_t(7); }

// The template's path with its extension replaced by ".err" (appended when it has none).
QString errorLogName(const QString& templatePath) {
  const int slash = templatePath.lastIndexOf(u'/');
  const int dot = templatePath.lastIndexOf(u'.');
  return (dot > slash ? templatePath.left(dot) : templatePath) + QStringLiteral(".err");
}

// The C type both sides of a table transfer use for a source column: the column's own, but text
// where the driver would pick one (SQL_C_DEFAULT): a buffer filled with the source's default type
// would otherwise be read by the target as its own default type.
SQLSMALLINT transferCType(const TDBFields* f) { return f->CType == SQL_C_DEFAULT ? SQLSMALLINT(SQL_C_CHAR) : f->CType; }

bool isLongColumn(const TDBFields* f) { return f->LongData || f->SQLType == SQL_WLONGVARCHAR; }

// Bytes of an ordinary value's buffer: four bytes per character plus one for text, the larger of
// display and column size for binary values, and at least the size of a fixed C type.
SQLLEN valueBufferSize(const TDBFields* f, SQLSMALLINT cType) {
  const qint64 display = f->Size > 0 ? f->Size : (f->cbPrecision > 0 ? f->cbPrecision : UnknownWidth);
  switch (cType) {
  case SQL_C_CHAR:
    return SQLLEN(std::min<qint64>(display, MaxBoundChars) * 4 + 1);
  case SQL_C_BINARY:
    return SQLLEN(std::min<qint64>(std::max<qint64>(display, f->cbPrecision), MaxBoundChars * 4));
  default:
    return SQLLEN(std::max<qint64>(display + 1, sizeof(SQL_TIMESTAMP_STRUCT)));
  }
}

// The bytes of a delimited value that call for quotes, by first byte.
struct TQuoteTable {
  std::array<bool, 256> special{};
  QByteArray delimiter;
  explicit TQuoteTable(const QByteArray& d) : delimiter(d) {
    special[uchar('"')] = special[uchar('\r')] = special[uchar('\n')] = true;
    if (!d.isEmpty())
      special[uchar(d[0])] = true;
  }
  bool NeedsQuotes(QByteArrayView v) const {
    for (char c : v)
      if (special[uchar(c)]) {
        if (c != '"' && c != '\r' && c != '\n' && !v.contains(QByteArrayView(delimiter)))
          continue;
        return true;
      }
    return false;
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

void appendQuoted(QByteArray& line, QByteArrayView v) {
  line += '"';
  for (char c : v) {
    if (c == '"')
      line += '"';
    line += c;
  }
  line += '"';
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
  SQLLEN width = 0;          // bytes of an ordinary value's buffer
  size_t valueOffset = 0;    // in a row of the block
  size_t indicatorOffset = 0;
  SQLLEN longIndicator = SQL_DATA_AT_EXEC; // bound with a long parameter; lives as long as the binding
  std::vector<char> whole;   // a long value fetched whole
  SQLLEN wholeLength = 0;
};

TLoginAsGiven::TLoginAsGiven(bool on) : m_saved(TDirectDB::LoginHandler) {
  if (on)
    TDirectDB::LoginHandler = [](const QStringList&, QString&, QString&, QString&, TConnOptions&) { return true; };
}

TLoginAsGiven::~TLoginAsGiven() { TDirectDB::LoginHandler = m_saved; }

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
  const QByteArray line = (DateTimeToStr(QDateTime::currentDateTime()) + QStringLiteral("; ") + text).toUtf8() + "\r\n";
  if (m_log->write(line) != line.size() && !m_logFailed) {
    m_logFailed = true;
    DebugLog(QStringLiteral("Error writing error log for the export. ") + m_log->errorString());
  }
}

void TXFerData::LogBoth(const QString& text) {
  DebugLog(text);
  WriteErrorLog(text);
}

void TXFerData::Failure(const QString& text) {
  LogBoth(text);
  if (m_failure.isEmpty())
    m_failure = text;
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
  Progress(2, text);
}

// ---- The run ------------------------------------------------------------------------------------

bool TXFerData::Transfer(TExpFmt* fmt) {
  m_fmt = fmt;
  m_logName = errorLogName(fmt->GetFileName());
  m_log = std::make_unique<QFile>(m_logName);
  if (m_log->open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    MakeFilePrivate(m_logName);
  } else {
    DebugLog(QStringLiteral("Cannot open the error log ") + m_logName + QStringLiteral(": ") + m_log->errorString());
    m_log.reset();
  }
  WriteErrorLog(QStringLiteral("New data transfer started"));
  const bool ok = fmt->GetKind() == TExpFmt::KindText ? ExportToTextFile() : TransferToTable();
  WriteErrorLog(QStringLiteral("Transfer complete."));
  if (m_log) {
    if (!m_log->flush() && !m_logFailed)
      DebugLog(QStringLiteral("Error writing error log for the export. ") + m_log->errorString());
    m_log->close();
  }
  m_source.reset();
  m_target.reset();
  return ok;
}

bool TXFerData::Connect() {
  QString user, password, dsn, targetUser, targetPassword, targetDsn, table, owner, sourceSQL, targetSQL;
  m_fmt->GetTransferInfo(user, password, dsn, targetUser, targetPassword, targetDsn, table, owner, sourceSQL, targetSQL);
  TLoginAsGiven login(m_unattended);
  m_source = std::make_unique<TDirectDB>(m_progress.data(), user, password, dsn, true);
  if (!m_source->IsConnected())
    Failure(QStringLiteral("Could not establish connection to source database. ") + DiagnosticText(m_source.get()));
  if (m_fmt->GetKind() == TExpFmt::KindText)
    return m_source->IsConnected();
  m_target = std::make_unique<TDirectDB>(m_progress.data(), targetUser, targetPassword, targetDsn, true);
  if (!m_target->IsConnected())
    Failure(QStringLiteral("Could not establish connection to target database. ") + DiagnosticText(m_target.get()));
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
  const QByteArray sql = m_fmt->GetSourceSQL().toUtf8();
  SQLRETURN rc = SQLExecDirect(st, (SQLCHAR*)sql.constData(), SQLINTEGER(sql.size()));
  if (!Ok(rc) && rc != SQL_NO_DATA) { // SQL_NO_DATA: a statement that touched no row
    Failure(db->GetErrorText(SQL_HANDLE_STMT, st));
    return false;
  }

  SQLSMALLINT n = 0;
  rc = SQLNumResultCols(st, &n);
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
  const QByteArray delimiter = m_fmt->GetDelimiter().toUtf8();
  const TQuoteTable quotes(delimiter);
  std::vector<int> widths(size_t(n), 0);
  QStringList names;
  bool capped = false;
  QByteArray header;
  for (int j = 1; j <= n; ++j) {
    char name[50] = {0};
    SQLLEN displaySize = 0;
    SQLColAttribute(st, SQLUSMALLINT(j), SQL_DESC_NAME, name, sizeof(name), nullptr, nullptr);
    SQLColAttribute(st, SQLUSMALLINT(j), SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &displaySize);
    const int nameLen = Utf8CompleteLen(name, int(strnlen(name, sizeof(name) - 1)));
    if (displaySize <= 0 || displaySize > MaxFixedWidth) { // no size given counts as the widest
      capped = true;
      displaySize = MaxFixedWidth;
    }
    const int width = std::max(int(displaySize), Utf8Chars(name, nameLen));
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
  QByteArray buffer;
  buffer.reserve(FlushSize + 64 * 1024);
  if (m_fmt->IncludeColumnNames())
    buffer += header;

  TRowReader reader(db, fixed ? TextPieceSize : WholeValueLimit, st, false, TextPieceSize);
  reader.Begin(n);
  QByteArray scratch;
  bool fetchFailed = false;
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
    for (int j = 1; j <= n; ++j) {
      bool null = false, failed = false;
      QByteArrayView v;
      if (!rowFailed) {
        v = reader.Value(j, &null, &failed);
        if (failed) {
          // The rest of the row is not read; the row keeps its fields, empty.
          rowFailed = true;
          Failure(QStringLiteral("Record number %1: the value of column %2 (%3) could not be read. ")
                      .arg(m_rowCount + 1)
                      .arg(j)
                      .arg(names[j - 1]) +
                  DiagnosticText(db));
        }
      }
      if (rowFailed)
        v = {};
      const int width = widths[size_t(j - 1)];
      if (null && nullText) {
        if (fixed)
          AppendPadded(buffer, "NULL", 4, width);
        else
          buffer += "NULL";
      } else if (fixed) {
        if (std::any_of(v.begin(), v.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; })) {
          scratch = v.toByteArray();
          for (char& c : scratch)
            if (c == '\r' || c == '\n' || c == '\t')
              c = ' ';
          v = scratch;
          ++m_replacedCount;
        }
        if (AppendPadded(buffer, v.data(), int(v.size()), width) < v.size())
          ++m_cutCount;
      } else {
        v = trimBlanks(v);
        if (quotes.NeedsQuotes(v))
          appendQuoted(buffer, v);
        else
          buffer += v;
      }
      buffer += delimiter;
    }
    buffer += "\r\n";
    if (buffer.size() >= FlushSize) {
      out.write(buffer);
      buffer.resize(0);
    }
    if (rowFailed) {
      m_success = false;
      ++m_errorCount;
    }
    if (m_rowCount % 100 == 0)
      Progress(1, QStringLiteral("Records exported so far: ") + QString::number(m_rowCount));
    ++m_rowCount;
    PumpMessages();
  }
  out.write(buffer);

  WriteErrorLog(QStringLiteral("Total number or rows transfered: ") + QString::number(m_rowCount));
  if (m_cutCount > 0)
    WriteErrorLog(QStringLiteral("%1 value(s) were wider than their column and were cut.").arg(m_cutCount));
  if (m_replacedCount > 0)
    WriteErrorLog(QStringLiteral("%1 value(s) held line breaks or tabs, written as blanks.").arg(m_replacedCount));
  if (capped)
    DebugLog(QStringLiteral("Data in some of the field was truncate as the length was greater then 255 character."));
  db->CloseCursor();
  if (m_cancelled) {
    Failure(QStringLiteral("The export was cancelled; the file was not written."));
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
  m_needLongLength = m_target->NeedLongDataLen();
  m_anyOrder = m_source->CanGetDataAnyOrder();
  const SQLHSTMT src = m_source->GetHSTMT();
  const SQLHSTMT tgt = m_target->GetHSTMT();

  if (!m_source->Prepare(m_fmt->GetSourceSQL())) {
    Failure(QStringLiteral("Could not prepare the input select statement. Run Korvel in debug mode and check the "
                           "debug.log file for more info. ") +
            DiagnosticText(m_source.get()));
    return false;
  }
  if (!m_source->DescribeResultColumns(&m_sourceColumns, src)) {
    Failure(QStringLiteral("Unable to retrieve column lists from input query"));
    return false;
  }
  if (!LongDataAtEnd()) {
    Failure(QStringLiteral("The input query does not have all the long data at the end"));
    return false;
  }

  m_table = std::make_unique<TDBTableHolder>();
  m_table->TableName = m_fmt->GetTableName();
  m_table->Owner = m_fmt->GetOwnerName();
  m_target->FillColumnInformation(m_table.get());
  MatchTargetColumns();
  m_target->CloseStatement();

  if (!m_target->Prepare(m_fmt->GetTargetSQL())) {
    Failure(QStringLiteral("Could not prepare the target SQL statement. ") + DiagnosticText(m_target.get()));
    return false;
  }
  if (BindIOColumn() == 0) {
    DebugLog(QStringLiteral("Could not bind source columns with target columns. BindIOColumns returned 0"));
    WriteErrorLog(QStringLiteral("Could not bind source columns with target columns."));
    if (m_failure.isEmpty())
      m_failure = QStringLiteral("Could not bind source columns with target columns.");
    return false;
  }
  const SQLRETURN rc = SQLExecute(src);
  if (!Ok(rc)) {
    DebugLog(QStringLiteral("The source query failed to execute. Message is:"));
    Failure(m_source->GetErrorText(SQL_HANDLE_STMT, src));
    return false;
  }
  RowLoop();
  if (m_blockRows > 1)
    SetAutoCommit(true);
  if (m_cancelled) {
    Failure(QStringLiteral("The export was cancelled after %1 row(s).").arg(m_recordNumber));
    m_success = false;
  }
  SQLFreeStmt(src, SQL_CLOSE);
  SQLFreeStmt(src, SQL_UNBIND);
  SQLFreeStmt(tgt, SQL_RESET_PARAMS);
  return m_success;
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

void TXFerData::MatchTargetColumns() {
  QList<TDBFields*> columns = m_table->FieldList ? *m_table->FieldList : QList<TDBFields*>();
  const QList<TExpField> records = m_fmt->GetTargetFields() ? *m_fmt->GetTargetFields() : QList<TExpField>();
  for (qsizetype i = 0; i < records.size(); ++i) {
    const QString& name = records[i].ColumnName;
    if (name.isEmpty())
      continue;
    const auto it = std::find_if(columns.begin(), columns.end(), [&](const TDBFields* f) { return f->FieldName == name; });
    if (it == columns.end()) {
      DebugLog(QStringLiteral("Inside GetFieldFromList. Field not found"));
      Failure(FieldNotFoundText + QStringLiteral(": ") + name);
      Notice(FieldNotFoundText);
      continue;
    }
    if (i < columns.size())
      columns.move(it - columns.begin(), i);
  }
  m_targetColumns.assign(size_t(records.size()), nullptr);
  for (qsizetype i = 0; i < records.size() && i < columns.size(); ++i)
    m_targetColumns[size_t(i)] = columns[i];
}

bool TXFerData::BindParameter(TBinding& b, SQLPOINTER value, SQLLEN* indicator) {
  const SQLRETURN rc =
      SQLBindParameter(m_target->GetHSTMT(), SQLUSMALLINT(b.parameter), SQL_PARAM_INPUT, b.cType, b.target->SQLType,
                       SQLULEN(std::max<qint32>(b.target->cbPrecision, 0)), b.target->ibScale, value,
                       b.isLong ? 0 : b.width, indicator);
  return Ok(rc);
}

int TXFerData::BindIOColumn() {
  const QList<TExpField>* records = m_fmt->GetTargetFields();
  if (!records)
    return 0;
  // The transferred columns and the layout of one row of buffers.
  const qsizetype count = std::min<qsizetype>(records->size(), m_sourceColumns.size());
  bool anyLong = false;
  m_rowSize = 0;
  for (qsizetype i = 0; i < count; ++i) {
    if ((*records)[i].Transfer != 1)
      continue;
    auto b = std::make_unique<TBinding>();
    b->column = int(i + 1);
    b->parameter = int(m_bindings.size() + 1);
    b->source = m_sourceColumns[i];
    b->target = m_targetColumns[size_t(i)];
    b->cType = transferCType(b->source);
    b->isLong = isLongColumn(b->source);
    if (!b->target) {
      Failure(QStringLiteral("The target table has no column for column %1 (%2) of the input query.")
                  .arg(b->column)
                  .arg(b->source->FieldName));
      return 0;
    }
    if (!b->isLong) {
      b->width = valueBufferSize(b->source, b->cType);
      b->valueOffset = m_rowSize;
      b->indicatorOffset = alignUp(m_rowSize + size_t(b->width));
      m_rowSize = b->indicatorOffset + sizeof(SQLLEN);
    }
    anyLong = anyLong || b->isLong;
    if (b->isLong)
      m_longs.push_back(b.get());
    m_bindings.push_back(std::move(b));
  }
  if (m_bindings.empty())
    return 0;
  m_rowSize = alignUp(std::max<size_t>(m_rowSize, sizeof(SQLLEN)));
  m_blockRows = anyLong ? 1 : int(std::clamp<qint64>(MaxBlockBytes / qint64(m_rowSize), 1, m_maxBlockRows));
  if (m_blockRows > 1 && !SetUpBlocks())
    m_blockRows = 1;
  m_rows.assign(m_rowSize * size_t(m_blockRows), 0);

  const SQLHSTMT src = m_source->GetHSTMT();
  for (const auto& bp : m_bindings) {
    TBinding& b = *bp;
    if (b.isLong) {
      DebugLog(QString(60, u'-'));
      DebugLog(QStringLiteral("Inside BindIOColumns for BLOBs "));
      DebugLog(QStringLiteral("2 - Column number %1 is a BLOB field").arg(b.parameter));
      DebugLog(QStringLiteral("4 - inField->CType = %1").arg(b.cType));
      DebugLog(QStringLiteral("5 - outField->SQLType = %1").arg(b.target->SQLType));
      DebugLog(QStringLiteral("6 - outField->cbPrecision = %1").arg(b.target->cbPrecision));
      DebugLog(QStringLiteral("7 - outField->ibScale = %1").arg(b.target->ibScale));
      DebugLog(QString(60, u'-'));
      b.longIndicator = SQL_DATA_AT_EXEC;
      if (!BindLongParameter(b))
        return 0;
      continue;
    }
    char* value = m_rows.data() + b.valueOffset;
    auto* indicator = reinterpret_cast<SQLLEN*>(m_rows.data() + b.indicatorOffset);
    if (!Ok(SQLBindCol(src, SQLUSMALLINT(b.column), b.cType, value, b.width, indicator))) {
      DebugLog(QStringLiteral("SQLBindCol failed in BindIOColumn function. Message was:"));
      DebugLog(m_source->GetErrorText(SQL_HANDLE_STMT, src));
      WriteErrorLog(QStringLiteral("SQLBindCol failed in BindIOColumn."));
      return 0;
    }
    if (!BindParameter(b, value, indicator)) {
      DebugLog(QStringLiteral("SQLBindParameter failed in BindIOColumn function. Message was:"));
      DebugLog(m_target->GetErrorText(SQL_HANDLE_STMT, m_target->GetHSTMT()));
      WriteErrorLog(QStringLiteral("SQLBindParameter failed in BindIOColumn."));
      return 0;
    }
  }
  return int(m_bindings.size());
}

bool TXFerData::SetUpBlocks() {
  const SQLHSTMT src = m_source->GetHSTMT();
  const SQLHSTMT tgt = m_target->GetHSTMT();
  m_rowStatus.assign(size_t(m_blockRows), SQL_ROW_NOROW);
  m_paramStatus.assign(size_t(m_blockRows), SQL_PARAM_SUCCESS);
  SQLUSMALLINT txn = SQL_TC_NONE;
  SQLGetInfo(m_target->GetHDBC(), SQL_TXN_CAPABLE, &txn, sizeof(txn), nullptr);
  // Every attribute must be taken as asked (SQL_SUCCESS; with information the driver changed it).
  auto set = [](SQLHSTMT s, SQLINTEGER attribute, SQLPOINTER value) {
    return SQLSetStmtAttr(s, attribute, value, 0) == SQL_SUCCESS;
  };
  const bool ok = txn != SQL_TC_NONE &&
                  set(src, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(m_rowSize)) &&
                  set(src, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(m_blockRows))) &&
                  set(src, SQL_ATTR_ROWS_FETCHED_PTR, &m_fetched) &&
                  set(src, SQL_ATTR_ROW_STATUS_PTR, m_rowStatus.data()) &&
                  set(tgt, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(m_rowSize)) &&
                  set(tgt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1))) &&
                  set(tgt, SQL_ATTR_PARAM_STATUS_PTR, m_paramStatus.data()) &&
                  set(tgt, SQL_ATTR_PARAMS_PROCESSED_PTR, &m_paramsProcessed) && m_target->SetAutoCommitOff();
  if (ok)
    return true;
  DebugLog(QStringLiteral("The drivers do not take row and parameter arrays here: rows move one at a time."));
  SQLSetStmtAttr(src, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
  SQLSetStmtAttr(src, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
  SQLSetStmtAttr(src, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
  SQLSetStmtAttr(src, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
  SQLSetStmtAttr(tgt, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0);
  SQLSetStmtAttr(tgt, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
  SQLSetStmtAttr(tgt, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
  SQLSetConnectAttr(m_target->GetHDBC(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  return false;
}

void TXFerData::SetAutoCommit(bool on) {
  if (on) {
    SQLSetConnectAttr(m_target->GetHDBC(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  } else {
    m_target->SetAutoCommitOff();
  }
}

bool TXFerData::RowFailed() {
  m_success = false;
  ++m_errorCount;
  if (m_errorCount >= std::max(m_errorLimit, 1)) {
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
  const bool blocks = m_blockRows > 1;
  m_pump.start();
  while (!m_stop) {
    m_fetched = 0;
    if (blocks)
      std::fill(m_rowStatus.begin(), m_rowStatus.end(), SQLUSMALLINT(SQL_ROW_NOROW));
    const SQLRETURN rc = SQLFetch(src);
    if (rc == SQL_ERROR) {
      DebugLog(QStringLiteral("Error occured in SQLFetch on record number ") + QString::number(m_recordNumber));
      const QString text = m_source->GetErrorText(SQL_HANDLE_STMT, src);
      Failure(text);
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
    const int rows = !Ok(rc) ? 0 : (blocks ? int(m_fetched) : 1);
    if (rows <= 0) {
      SendCompletion(m_rowCount - m_insertFailures);
      break;
    }
    if (!blocks) {
      ++m_recordNumber;
      CheckCutValues(0, m_recordNumber);
      InsertRow(m_recordNumber);
      PumpMessages();
      continue;
    }
    const bool fetchErrors = std::any_of(m_rowStatus.begin(), m_rowStatus.begin() + rows,
                                         [](SQLUSMALLINT s) { return s == SQL_ROW_ERROR; });
    for (int r = 0; r < rows; ++r)
      if (m_rowStatus[size_t(r)] != SQL_ROW_ERROR)
        CheckCutValues(r, m_recordNumber + r + 1);
    if (!fetchErrors && InsertBlock(rows)) {
      m_recordNumber += rows;
      for (int r = 0; r < rows; ++r)
        CountRowHandedOver();
    } else {
      // Row by row, each committed on its own, so that each failure is told and counted.
      SetAutoCommit(true);
      for (int r = 0; r < rows && !m_stop; ++r) {
        if (m_rowStatus[size_t(r)] == SQL_ROW_ERROR) {
          Failure(QStringLiteral("Error occured in SQLFetch on record number ") + QString::number(m_recordNumber));
          RowFailed();
          continue;
        }
        ++m_recordNumber;
        // The parameters are bound to the first row (not every driver honours a bind offset).
        if (r > 0)
          std::memcpy(m_rows.data(), m_rows.data() + size_t(r) * m_rowSize, m_rowSize);
        InsertRow(m_recordNumber);
      }
      SQLSetStmtAttr(m_target->GetHSTMT(), SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
      if (!m_stop)
        SetAutoCommit(false);
    }
    PumpMessages();
  }
}

void TXFerData::CheckCutValues(int row, qint64 recordNumber) {
  char* base = m_rows.data() + size_t(row) * m_rowSize;
  for (const auto& bp : m_bindings) {
    const TBinding& b = *bp;
    if (b.isLong || (b.cType != SQL_C_CHAR && b.cType != SQL_C_BINARY))
      continue;
    auto* indicator = reinterpret_cast<SQLLEN*>(base + b.indicatorOffset);
    const SQLLEN room = b.cType == SQL_C_CHAR ? b.width - 1 : b.width;
    if (*indicator == SQL_NULL_DATA || (*indicator != SQL_NO_TOTAL && *indicator <= room))
      continue;
    *indicator = CutValue(b, base + b.valueOffset, room, recordNumber, false);
  }
}

SQLLEN TXFerData::CutValue(const TBinding& b, const char* value, SQLLEN room, qint64 recordNumber, bool longValue) {
  const SQLLEN kept = b.cType == SQL_C_CHAR ? Utf8CompleteLen(value, int(strnlen(value, size_t(room)))) : room;
  LogBoth(QStringLiteral("Record number %1: the %2value of column %3 (%4) is longer than %5 bytes; it was cut to %6 bytes.")
              .arg(recordNumber)
              .arg(longValue ? QStringLiteral("long ") : QString())
              .arg(b.column)
              .arg(b.source->FieldName)
              .arg(room)
              .arg(kept));
  ++m_cutCount;
  return kept;
}

bool TXFerData::InsertRow(qint64 recordNumber) {
  const SQLHSTMT tgt = m_target->GetHSTMT();
  bool ok = true;
  try {
    if (m_needLongLength && !ProcessLongData()) {
      Failure(QStringLiteral("Record number %1: its long values could not be read.").arg(recordNumber));
      ok = false;
    } else {
      SQLRETURN rc = SQLExecute(tgt);
      QString text;
      if (rc == SQL_NEED_DATA) {
        rc = HandleNeedData();
        text = m_needDataText;
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA)
          SQLCancel(tgt); // the exchange broke off: the statement leaves need-data
      } else if (rc == SQL_ERROR) {
        text = m_target->GetErrorText(SQL_HANDLE_STMT, tgt);
      }
      if (rc == SQL_ERROR || rc == SQL_NEED_DATA) {
        Failure(QStringLiteral("Record number ") + QString::number(recordNumber) +
                QStringLiteral(" generated an error. Message is: ") + text);
        ok = false;
      } else if (rc == SQL_SUCCESS_WITH_INFO) {
        DebugLog(m_target->GetErrorText(SQL_HANDLE_STMT, tgt));
      }
    }
  } catch (const std::exception& e) {
    Failure(QString::fromUtf8(e.what()));
    ok = false;
  }
  CountRowHandedOver();
  if (!ok) {
    ++m_insertFailures;
    RowFailed();
  }
  return ok;
}

bool TXFerData::InsertBlock(int count) {
  const SQLHSTMT tgt = m_target->GetHSTMT();
  const SQLHDBC dbc = m_target->GetHDBC();
  std::fill(m_paramStatus.begin(), m_paramStatus.end(), SQLUSMALLINT(SQL_PARAM_SUCCESS));
  SQLSetStmtAttr(tgt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(count)), 0);
  const SQLRETURN rc = SQLExecute(tgt);
  bool ok = Ok(rc) && std::none_of(m_paramStatus.begin(), m_paramStatus.begin() + count, [](SQLUSMALLINT s) {
              return s == SQL_PARAM_ERROR || s == SQL_PARAM_DIAG_UNAVAILABLE;
            });
  if (rc == SQL_SUCCESS_WITH_INFO || !ok)
    DebugLog(m_target->GetErrorText(SQL_HANDLE_STMT, tgt));
  if (ok && !Ok(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT))) {
    DebugLog(m_target->GetErrorText(SQL_HANDLE_DBC, dbc));
    ok = false;
  }
  SQLSetStmtAttr(tgt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
  if (ok)
    return true;
  SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
  DebugLog(QStringLiteral("A block of %1 rows was not inserted; its rows go again one at a time.").arg(count));
  return false;
}

// ---- Long values ----------------------------------------------------------------------------------

bool TXFerData::ProcessLongData() {
  const std::vector<TBinding*>& longs = m_longs;
  if (longs.empty())
    return true;
  if (m_fetchWhole) {
    const bool ok = FetchLongData();
    DebugLog(QStringLiteral("Program went in the first if or ProcessLongData. Data might get truncated"));
    return ok;
  }
  if (m_anyOrder) {
    DebugLog(QStringLiteral("Program went into second if of ProcessLongData."));
    for (TBinding* b : longs)
      if (!BindLongDataLength(*b))
        return false;
    return true;
  }
  if (longs.size() == 1) {
    DebugLog(QStringLiteral("Program went into third if of ProcessLongData."));
    return BindLongDataLength(*longs.front());
  }
  DebugLog(QStringLiteral("Program went into fourth if of ProcessLongData."));
  m_fetchWhole = true;
  const bool ok = FetchLongData();
  if (!m_wholeNoticeShown) {
    m_wholeNoticeShown = true;
    const QString notice = QStringLiteral("More than one column is a long data type and the target requires the length "
                                          "up front.  The source database does not allow us to do that.Some of the data "
                                          "might get truncated.");
    LogBoth(notice);
    Notice(notice);
  }
  return ok;
}

bool TXFerData::BindLongDataLength(TBinding& b) {
  const SQLHSTMT src = m_source->GetHSTMT();
  DebugLog(QStringLiteral("Length for LONG data before calling SQLGetData = %1").arg(b.longIndicator));
  char none[1] = {0};
  SQLLEN length = 0;
  const SQLRETURN rc = SQLGetData(src, SQLUSMALLINT(b.column), b.cType, none, 0, &length);
  if (!Ok(rc)) {
    Failure(m_source->GetErrorText(SQL_HANDLE_STMT, src));
    return false;
  }
  DebugLog(QStringLiteral("Length for LONG data after calling SQLGetData = %1").arg(length));
  if (length == SQL_NO_TOTAL || (length < 0 && length != SQL_NULL_DATA)) {
    Failure(QStringLiteral("The source does not tell the length of the value of column %1 (%2), which the target needs.")
                .arg(b.column)
                .arg(b.source->FieldName));
    return false;
  }
  b.longIndicator = length == SQL_NULL_DATA ? SQL_NULL_DATA : SQL_LEN_DATA_AT_EXEC(length);
  return BindLongParameter(b);
}

bool TXFerData::BindLongParameter(TBinding& b) {
  if (BindParameter(b, reinterpret_cast<SQLPOINTER>(qintptr(b.parameter)), &b.longIndicator))
    return true;
  Failure(QStringLiteral("SQLBindParameter failed in BindIOColumn. ") +
          m_target->GetErrorText(SQL_HANDLE_STMT, m_target->GetHSTMT()));
  return false;
}

bool TXFerData::FetchLongData() {
  const SQLHSTMT src = m_source->GetHSTMT();
  for (TBinding* bp : m_longs) {
    TBinding& b = *bp;
    b.whole.assign(size_t(WholeValueSize), 0);
    SQLLEN length = 0;
    const SQLRETURN rc = SQLGetData(src, SQLUSMALLINT(b.column), b.cType, b.whole.data(), WholeValueSize, &length);
    if (rc == SQL_ERROR) {
      Failure(m_source->GetErrorText(SQL_HANDLE_STMT, src));
      return false;
    }
    if (rc == SQL_NO_DATA)
      length = 0;
    if (length == SQL_NULL_DATA) {
      b.longIndicator = SQL_NULL_DATA;
    } else {
      const SQLLEN room = b.cType == SQL_C_CHAR ? WholeValueSize - 1 : WholeValueSize;
      if (length == SQL_NO_TOTAL || length > room || length < 0)
        length = CutValue(b, b.whole.data(), room, m_recordNumber, true);
      b.wholeLength = length;
      b.longIndicator = SQL_LEN_DATA_AT_EXEC(length);
    }
    if (!BindLongParameter(b))
      return false;
  }
  return true;
}

SQLRETURN TXFerData::HandleNeedData() {
  const SQLHSTMT src = m_source->GetHSTMT();
  const SQLHSTMT tgt = m_target->GetHSTMT();
  m_needDataText.clear();
  // Both sides' failures: the heading to both logs, the driver's text to the debug log and kept
  // for the row's own line.
  auto failed = [&](TDirectDB* db, SQLHSTMT st) {
    LogBoth(QStringLiteral("SQLPutData failed in HandleNeedData with message:"));
    m_needDataText = DebugLog(db->GetErrorText(SQL_HANDLE_STMT, st));
    return SQLRETURN(SQL_ERROR);
  };
  if (m_piece.empty())
    m_piece.assign(size_t(PieceSize), 0);
  SQLPOINTER token = nullptr;
  SQLRETURN rc = SQLParamData(tgt, &token);
  while (rc == SQL_NEED_DATA) {
    const qintptr k = reinterpret_cast<qintptr>(token);
    if (k < 1 || k > qintptr(m_bindings.size()) || !m_bindings[size_t(k - 1)]->isLong) {
      m_needDataText = QStringLiteral("The target asked for data of parameter %1, which is not a long value.").arg(k);
      return SQL_ERROR;
    }
    TBinding& b = *m_bindings[size_t(k - 1)];
    if (m_fetchWhole) {
      const bool null = b.longIndicator == SQL_NULL_DATA;
      if (!Ok(SQLPutData(tgt, null ? nullptr : b.whole.data(), null ? SQL_NULL_DATA : b.wholeLength)))
        return failed(m_target.get(), tgt);
    } else {
      // Pieces from the source straight to the target. A piece of text ends with the terminator,
      // which is not sent; SQL_NO_TOTAL means a full piece.
      const SQLLEN full = b.cType == SQL_C_CHAR ? PieceSize - 1 : PieceSize;
      bool first = true;
      for (;;) {
        SQLLEN length = 0;
        const SQLRETURN got = SQLGetData(src, SQLUSMALLINT(b.column), b.cType, m_piece.data(), PieceSize, &length);
        if (got == SQL_NO_DATA && !first)
          break;
        if (got == SQL_ERROR)
          return failed(m_source.get(), src);
        SQLRETURN put;
        if (got == SQL_NO_DATA || length == 0)
          put = SQLPutData(tgt, m_piece.data(), 0);
        else if (length == SQL_NULL_DATA)
          put = SQLPutData(tgt, nullptr, SQL_NULL_DATA);
        else
          put = SQLPutData(tgt, m_piece.data(), (length == SQL_NO_TOTAL || length < 0 || length > full) ? full : length);
        if (!Ok(put))
          return failed(m_target.get(), tgt);
        first = false;
        if (got != SQL_SUCCESS_WITH_INFO || length == SQL_NULL_DATA)
          break; // the last piece
      }
    }
    rc = SQLParamData(tgt, &token);
    if (rc == SQL_ERROR)
      return failed(m_target.get(), tgt);
  }
  return rc;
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
  if (run.Transfer(&fmt))
    return true;
  QString what = run.GetFailureText();
  if (run.GetErrorCount() > 0)
    what = QStringLiteral("%1 of %2 row(s) failed, the first: %3").arg(run.GetErrorCount()).arg(run.GetRowCount()).arg(what);
  failure = QStringLiteral("the export template %1 failed: %2 (see %3)").arg(fileName, what, run.GetErrorLogName());
  return false;
}
