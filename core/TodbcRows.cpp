// TRowReader: a result set read in blocks of rows (or one row per fetch where a block cannot give
// the same values) and handed out one row at a time. The contract is in Todbc.h.
#include "core/Glob.h"
#include "core/RowPages.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"
#include "core/ValueIO.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

inline bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Fewer rows than this per block are not worth a block.
constexpr int MinBlockRows = 2;
// What SQL_ATTR_ROWS_FETCHED_PTR holds until the driver writes it.
constexpr SQLULEN NotReported = ~SQLULEN(0);

inline SQLPOINTER AsPointer(SQLULEN value) { return reinterpret_cast<SQLPOINTER>(value); }

} // namespace

TRowReader::TRowReader(TDirectDB* owner, int maxLen, SQLHSTMT statement, bool onePiece, int piece)
    : db(owner), stmt(statement != SQL_NULL_HSTMT ? statement : owner->hstmt), maxLength(maxLen),
      singlePiece(onePiece), pieceSize(std::max(piece, 2)) {}

TRowReader::~TRowReader() { Restore(); }

void TRowReader::Restore() {
  if (bound) {
    SQLFreeStmt(stmt, SQL_UNBIND);
    bound = false;
  }
  if (attributesSet) {
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, AsPointer(savedArraySize), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, AsPointer(savedBindType), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, savedFetchedPtr, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, savedStatusPtr, 0);
    attributesSet = false;
  }
  blockRows = 1;
  blockBuffers.reset();
  blockIndicators.clear();
  rowStatus.clear();
  rowsInBlock = 0;
  current = -1;
  positioned = -1;
  blockEnd = SQL_SUCCESS;
}

void TRowReader::Begin(int columnCount) {
  Restore();
  rowOut = false;
  columns = std::max(columnCount, 0);
  values.assign(size_t(columns), QByteArray());
  valueCut.assign(size_t(columns), 0);
  state.assign(size_t(columns), 0);
  indicators.assign(size_t(columns), 0);
  forms.clear();
  shownText.clear();
  if (stmt == db->hstmt) {
    const size_t shown = std::min(size_t(columns), db->shownColumns.size());
    for (size_t i = 0; i < shown && forms.empty(); ++i)
      if (db->shownColumns[i].form != TShownColumn::AsRead)
        forms.assign(size_t(columns), TShownColumn::AsRead);
    for (size_t i = 0; i < shown && !forms.empty(); ++i)
      forms[i] = db->shownColumns[i].form;
    shownText.resize(forms.size());
  }
  if (columns == 0)
    return;
  if (requestedBlockRows >= MinBlockRows) {
    const qsizetype rowBytes = qsizetype(columns) * (qsizetype(pieceSize) + qsizetype(sizeof(SQLLEN)));
    const int rows = int(std::min<qsizetype>(requestedBlockRows, MaxBlockBytes / rowBytes));
    // A single piece never needs more than its buffer; longer values need SQLGetData inside the
    // block.
    if (rows >= MinBlockRows && !singlePiece && db->getDataBlock < 0) {
      SQLUINTEGER v = 0;
      SQLUSMALLINT setPos = SQL_FALSE;
      const SQLUINTEGER needed = SQL_GD_BLOCK | SQL_GD_BOUND;
      db->getDataBlock = Ok(SQLGetInfo(db->hdbc, SQL_GETDATA_EXTENSIONS, &v, sizeof(v), nullptr)) &&
                                 (v & needed) == needed && Ok(SQLGetFunctions(db->hdbc, SQL_API_SQLSETPOS, &setPos)) &&
                                 setPos == SQL_TRUE
                             ? 1
                             : 0;
      // MariaDB Connector/ODBC says it allows SQLGetData in a block, but once a long value of a
      // row has been read again that way, the same column of the block's later rows reads empty:
      // rows with long values are fetched one at a time there.
      if (db->GetDriverName().contains(QStringLiteral("maodbc"), Qt::CaseInsensitive))
        db->getDataBlock = 0;
    }
    if (rows >= MinBlockRows && (singlePiece || db->getDataBlock == 1) && BeginBlocks(rows))
      return;
  }
  BeginOneRow();
}

void TRowReader::BeginOneRow() {
  bool useBinding = singlePiece;
  if (!useBinding) {
    // Values longer than a buffer are read again with SQLGetData, which the driver must allow
    // on bound columns.
    if (db->getDataBound < 0) {
      SQLUINTEGER v = 0;
      db->getDataBound = Ok(SQLGetInfo(db->hdbc, SQL_GETDATA_EXTENSIONS, &v, sizeof(v), nullptr)) &&
                                 (v & SQL_GD_BOUND) != 0
                             ? 1
                             : 0;
    }
    useBinding = db->getDataBound == 1;
  }
  if (!useBinding)
    return;
  buffers.assign(size_t(columns) * size_t(pieceSize), 0);
  for (int i = 0; i < columns; ++i) {
    const SQLRETURN rc = SQLBindCol(stmt, SQLUSMALLINT(i + 1), SQL_C_CHAR, buffers.data() + size_t(i) * size_t(pieceSize),
                                    pieceSize, &indicators[size_t(i)]);
    if (!Ok(rc)) {
      SQLFreeStmt(stmt, SQL_UNBIND);
      return;
    }
  }
  bound = true;
}

bool TRowReader::BeginBlocks(int rows) {
  // What the statement had, to be put back by Restore (the ODBC defaults when the driver cannot
  // tell).
  SQLULEN size = 1, bindType = SQL_BIND_BY_COLUMN;
  SQLPOINTER fetchedPtr = nullptr, statusPtr = nullptr;
  if (!Ok(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, nullptr)))
    size = 1;
  if (!Ok(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, &bindType, 0, nullptr)))
    bindType = SQL_BIND_BY_COLUMN;
  if (!Ok(SQLGetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetchedPtr, 0, nullptr)))
    fetchedPtr = nullptr;
  if (!Ok(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, &statusPtr, 0, nullptr)))
    statusPtr = nullptr;
  savedArraySize = size;
  savedBindType = bindType;
  savedFetchedPtr = fetchedPtr;
  savedStatusPtr = statusPtr;
  attributesSet = true;

  rowStatus.assign(size_t(rows), SQLUSMALLINT(SQL_ROW_NOROW));
  // The array size may come back lowered by the driver (success with information): the size it
  // took is read back.
  SQLULEN taken = 0;
  const bool set = SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, AsPointer(SQL_BIND_BY_COLUMN), 0) == SQL_SUCCESS &&
                   Ok(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, AsPointer(SQLULEN(rows)), 0)) &&
                   SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &rowsFetched, 0) == SQL_SUCCESS &&
                   SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, rowStatus.data(), 0) == SQL_SUCCESS &&
                   Ok(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &taken, 0, nullptr)) && taken >= MinBlockRows &&
                   taken <= SQLULEN(rows);
  if (!set) {
    Restore();
    return false;
  }
  blockRows = int(taken);
  const size_t count = size_t(columns) * size_t(blockRows);
  // Not cleared: a value is read only within the length the driver gave for it.
  blockBuffers.reset(new char[count * size_t(pieceSize)]);
  blockIndicators.assign(count, 0);
  for (int i = 0; i < columns; ++i) {
    const size_t first = size_t(i) * size_t(blockRows);
    const SQLRETURN rc = SQLBindCol(stmt, SQLUSMALLINT(i + 1), SQL_C_CHAR, blockBuffers.get() + first * size_t(pieceSize),
                                    pieceSize, &blockIndicators[first]);
    if (!Ok(rc)) {
      bound = true; // unbinds what was bound
      Restore();
      return false;
    }
  }
  bound = true;
  return true;
}

bool TRowReader::OnlyTruncations() const {
  bool any = false;
  for (SQLSMALLINT rec = 1;; ++rec) {
    char st[6] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    if (!Ok(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, rec, (SQLCHAR*)st, &native, nullptr, 0, &len)))
      break;
    any = true;
    if (std::strcmp(st, "01004") != 0)
      return false;
  }
  return any;
}

int TRowReader::DeliveredRows(SQLULEN reported) const {
  // Only rows the driver marked delivered count (a failed block may have left the rest unset).
  const int n = reported == NotReported ? blockRows : int(std::min<SQLULEN>(reported, SQLULEN(blockRows)));
  int delivered = 0;
  while (delivered < n &&
         (rowStatus[size_t(delivered)] == SQL_ROW_SUCCESS || rowStatus[size_t(delivered)] == SQL_ROW_SUCCESS_WITH_INFO))
    ++delivered;
  return delivered;
}

SQLRETURN TRowReader::FetchFromBlock() {
  if (current + 1 < rowsInBlock) {
    ++current;
    return rowStatus[size_t(current)] == SQL_ROW_ERROR ? SQL_ERROR : SQL_SUCCESS;
  }
  if (blockEnd != SQL_SUCCESS) {
    // The rows before the failure are out: now the failure, whose diagnostics are still on the
    // statement.
    const SQLRETURN rc = blockEnd;
    blockEnd = SQL_SUCCESS;
    rowsInBlock = 0;
    current = -1;
    return rc;
  }
  rowsFetched = NotReported;
  std::fill(rowStatus.begin(), rowStatus.begin() + blockRows, SQLUSMALLINT(SQL_ROW_NOROW));
  rowsInBlock = 0;
  current = -1;
  positioned = -1;
  SQLRETURN rc = SQLFetch(stmt);
  if (rc == SQL_ERROR) {
    // Part of the block may have arrived before the failing row: those rows first.
    const int delivered = DeliveredRows(rowsFetched);
    if (delivered == 0)
      return SQL_ERROR;
    rowsInBlock = delivered;
    blockEnd = SQL_ERROR;
    current = 0;
    return SQL_SUCCESS;
  }
  if (!Ok(rc))
    return rc; // SQL_NO_DATA among them
  if (rowsFetched != NotReported) {
    rowsInBlock = int(std::min<SQLULEN>(rowsFetched, SQLULEN(blockRows)));
  } else {
    // A driver that does not report the count: the rows it marked, at least the one it fetched.
    while (rowsInBlock < blockRows && rowStatus[size_t(rowsInBlock)] != SQL_ROW_NOROW)
      ++rowsInBlock;
    rowsInBlock = std::max(rowsInBlock, 1);
  }
  if (rowsInBlock == 0)
    return SQL_NO_DATA;
  current = 0;
  if (rowStatus[0] == SQL_ROW_ERROR)
    return SQL_ERROR;
  if (rc == SQL_SUCCESS_WITH_INFO && OnlyTruncations())
    rc = SQL_SUCCESS;
  return rc;
}

SQLRETURN TRowReader::FetchOneRow() {
  SQLRETURN rc = SQLFetch(stmt);
  if (rc == SQL_SUCCESS_WITH_INFO && bound && OnlyTruncations())
    rc = SQL_SUCCESS;
  return rc;
}

SQLRETURN TRowReader::NextRow() {
  if (pages && pages->failed())
    return SQL_NO_DATA;
  for (;;) {
    const SQLRETURN rc = blockRows > 1 ? FetchFromBlock() : FetchOneRow();
    if (!pages)
      return rc;
    if (Ok(rc)) {
      rowOut = true;
      pages->Row([this](int column, bool& null, bool& whole) {
        bool failed = false, cut = false;
        const QByteArrayView v = ValueAsRead(column, &null, &failed, &cut);
        whole = !failed && !cut;
        return v;
      });
      return rc;
    }
    if (rc != SQL_NO_DATA) {
      if (rc == SQL_ERROR)
        pages->RowFailed();
      return rc;
    }
    const SQLRETURN next = pages->Next(stmt);
    if (!Ok(next))
      return next; // SQL_NO_DATA: that page was the last
    rowsInBlock = 0;
    current = -1;
    positioned = -1;
    blockEnd = SQL_SUCCESS;
  }
}

void TRowReader::TellRowBytes() {
  if (!rowOut)
    return;
  rowOut = false;
  // The bytes the driver handed of the row's values: a bound column's by its indicator (a value
  // read again in pieces too), one read with SQLGetData by what was read of it (a column not read
  // counts none).
  qint64 bytes = 0;
  const bool inBlock = blockRows > 1;
  for (size_t i = 0; i < size_t(columns); ++i) {
    if (bound && (!inBlock || current >= 0)) {
      const SQLLEN ind = inBlock ? blockIndicators[i * size_t(blockRows) + size_t(current)] : indicators[i];
      if (ind >= 0) {
        bytes += ind;
        continue;
      }
      if (ind == SQL_NULL_DATA)
        continue;
    }
    if (state[i] == 2)
      bytes += values[i].size();
  }
  pages->RowBytes(bytes);
}

SQLRETURN TRowReader::FetchRow() {
  if (pages)
    TellRowBytes();
  std::fill(state.begin(), state.end(), 0);
  return NextRow();
}

bool TRowReader::Fetch() {
  if (pages)
    TellRowBytes();
  std::fill(state.begin(), state.end(), 0);
  const SQLRETURN rc = NextRow();
  if (Ok(rc))
    return true;
  if (rc != SQL_NO_DATA)
    DebugLog(db->GetErrorText(SQL_HANDLE_STMT, stmt));
  return false;
}

QByteArrayView TRowReader::Value(int column, bool* isNull, bool* failed) {
  bool null = false, bad = false;
  const QByteArrayView v = ValueAsRead(column, &null, &bad);
  if (isNull)
    *isNull = null;
  if (failed)
    *failed = bad;
  if (null || bad || forms.empty() || column < 1 || column > columns)
    return v;
  const size_t i = size_t(column - 1);
  QByteArray& text = shownText[i];
  switch (forms[i]) {
  case TShownColumn::Packed:
    return Unpacked(v, text);
  case TShownColumn::RawBytes:
    return HexText(v, text);
  case TShownColumn::Single:
    return ShortestSingle(v, text) ? QByteArrayView(text) : v;
  default:
    return v;
  }
}

bool TRowReader::ValueInPieces(int column, const std::function<bool(QByteArrayView)>& put, bool* isNull,
                               bool* failed) {
  bool null = false, bad = false;
  const auto done = [&](bool ok) {
    if (isNull)
      *isNull = null;
    if (failed)
      *failed = bad;
    return ok && !bad;
  };
  if (column < 1 || column > columns)
    return done(true);
  const size_t i = size_t(column - 1);
  const bool inBlock = blockRows > 1;
  if (!bound || singlePiece || state[i] == 2 || (inBlock && current < 0)) {
    const QByteArrayView v = ValueAsRead(column, &null, &bad);
    return done(null || bad || put(v));
  }
  const size_t slot = inBlock ? i * size_t(blockRows) + size_t(current) : i;
  const SQLLEN ind = inBlock ? blockIndicators[slot] : indicators[i];
  const char* buf = (inBlock ? blockBuffers.get() : buffers.data()) + slot * size_t(pieceSize);
  if (ind == SQL_NULL_DATA) {
    null = true;
    return done(true);
  }
  if (ind >= 0 && ind < pieceSize)
    return done(put(QByteArrayView(buf, qsizetype(ind))));
  // Longer than the buffer: read again from its start, inside a block from its row.
  if (inBlock && positioned != current) {
    if (!Ok(SQLSetPos(stmt, SQLSETPOSIROW(current + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE))) {
      if (errorPrefix)
        DebugLog(QString::fromLatin1(errorPrefix));
      DebugLog(db->GetErrorText(SQL_HANDLE_STMT, stmt));
      bad = true;
      return done(false);
    }
    positioned = current;
  }
  state[i] = 2;
  values[i].clear();
  valueCut[i] = 1; // handed out in pieces: not held here
  piece.resize(size_t(PieceBytes));
  const int r = db->ReadValuePieces(stmt, column, piece, errorPrefix, put, null);
  bad = r < 0;
  return done(r == 0);
}

QByteArrayView TRowReader::ValueAsRead(int column, bool* isNull, bool* failed, bool* cut) {
  if (isNull)
    *isNull = false;
  if (failed)
    *failed = false;
  if (cut)
    *cut = false;
  if (column < 1 || column > columns)
    return {};
  const size_t i = size_t(column - 1);
  const bool inBlock = blockRows > 1;
  if (inBlock && current < 0)
    return {};
  if (bound && state[i] != 2) {
    const size_t slot = inBlock ? i * size_t(blockRows) + size_t(current) : i;
    const SQLLEN ind = inBlock ? blockIndicators[slot] : indicators[i];
    const char* buf = (inBlock ? blockBuffers.get() : buffers.data()) + slot * size_t(pieceSize);
    if (ind == SQL_NULL_DATA) {
      if (isNull)
        *isNull = true;
      return {};
    }
    if (ind >= 0 && ind < pieceSize)
      return QByteArrayView(buf, qsizetype(ind));
    if (singlePiece) {
      const int len = int(strnlen(buf, size_t(pieceSize - 1)));
      if (cut)
        *cut = true;
      return QByteArrayView(buf, Utf8CompleteLen(buf, len));
    }
    // Longer than the buffer: read again in pieces, inside a block from its row.
    if (inBlock && positioned != current) {
      if (!Ok(SQLSetPos(stmt, SQLSETPOSIROW(current + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE))) {
        if (errorPrefix)
          DebugLog(QString::fromLatin1(errorPrefix));
        DebugLog(db->GetErrorText(SQL_HANDLE_STMT, stmt));
        state[i] = 2;
        values[i] = QByteArrayLiteral("Error");
        valueCut[i] = 1;
        if (failed)
          *failed = true;
        return QByteArrayView(values[i]);
      }
      positioned = current;
    }
  }
  if (state[i] != 2) {
    bool null = false;
    const int r = db->ReadValue(stmt, column, maxLength, pieceSize, singlePiece, errorPrefix, values[i], null);
    state[i] = 2;
    valueCut[i] = r > 0;
    if (r < 0) {
      if (failed)
        *failed = true;
      values[i] = QByteArrayLiteral("Error");
    }
    if (null)
      values[i].clear();
    // remember NULL for repeated calls through the indicator slot
    if (!bound)
      indicators[i] = null ? SQL_NULL_DATA : 0;
  }
  if (!bound && indicators[i] == SQL_NULL_DATA && isNull)
    *isNull = true;
  if (cut)
    *cut = valueCut[i] != 0;
  return QByteArrayView(values[i]);
}

QString TRowReader::ExactQuery(TDirectDB* db, const QString& sql, QList<TDBFields*>* declared, bool* tagged,
                               bool withClass, SQLHSTMT stmt, std::vector<char>* packed, bool* row) {
  SQLHSTMT st = stmt != SQL_NULL_HSTMT ? stmt : db->hstmt;
  // Where SQLite steps through results, the main statement's query is described on a statement of
  // its own: the main statement takes a cursor type only while it is not prepared (TStreamedQuery).
  std::optional<TStatementGuard> side;
  if (st == db->hstmt && db->sqliteSteps) {
    db->StaticMainCursor();
    side.emplace(db);
    if (side->handle() != SQL_NULL_HSTMT)
      st = side->handle();
  }
  if (tagged)
    *tagged = false;
  if (row)
    *row = false;
  if (packed)
    packed->clear();
  const bool packing = packed && !withClass;
  auto prepared = [st](const QString& text) {
    const QByteArray bytes = text.toUtf8();
    SQLSMALLINT n = 0;
    // Prepared and described without a word: a query that fails here fails aloud when it runs.
    return !bytes.contains('\0') && Ok(SQLPrepare(st, (SQLCHAR*)bytes.constData(), SQLINTEGER(bytes.size()))) &&
           Ok(SQLNumResultCols(st, &n)) && n > 0;
  };
  QString exact = sql;
  QList<TDBFields*> own;
  QList<TDBFields*>* fields = declared ? declared : &own;
  if (prepared(sql) && db->DescribeResultColumns(fields, st)) {
    const TValueServer server = ValueServerOf(db->GetDBMSName());
    exact = ExactSelect(server, sql, *fields, db->SqlText(), withClass, packing);
    // SQLite's rows as one value each where SQLite takes that form; else a column per value.
    const QString rows =
        row && withClass && server == TValueServer::SQLite && exact != sql ? SqliteRowSelect(sql, *fields) : QString();
    if (!rows.isEmpty() && prepared(rows)) {
      exact = rows;
      *row = true;
    } else if (exact != sql && !prepared(exact)) {
      exact = sql;
    }
    if (tagged)
      *tagged = withClass && exact != sql && ValuesTagged(server);
    if (packing && exact != sql)
      for (const TDBFields* f : *fields)
        packed->push_back(ValuesPacked(server, *f) ? 1 : 0);
  }
  FreeRecords(&own);
  SQLFreeStmt(st, SQL_CLOSE);
  return exact;
}
