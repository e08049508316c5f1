// TBlockInsert: multi-row INSERT statements, one per block size, with a row-by-row replay of a
// block that fails. The contract is in BlockInsert.h.
#include "core/BlockInsert.h"

#include "core/Glob.h"
#include "core/RowChange.h"
#include "core/SqlText.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstring>

namespace {

inline bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Whether a parameter goes as bytes: bound as bytes, or as characters into a binary type (which
// the SQLite driver takes as bytes too).
bool IsBytes(SQLSMALLINT cType, SQLSMALLINT sqlType) {
  return cType == SQL_C_BINARY || sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY;
}

} // namespace

int TBlockInsert::MaxParameters(const QString& dbmsName) {
  // The server takes 65535, but psqlODBC has the server describe a prepared statement's
  // parameters, and libpq refuses a description longer than 30,000 bytes (4 bytes a parameter):
  // the connection is then lost.
  if (dbmsName.startsWith(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive))
    return 7498;
  if (dbmsName.startsWith(QStringLiteral("SQLite"), Qt::CaseInsensitive))
    return 999; // SQLITE_MAX_VARIABLE_NUMBER of older builds; newer ones take more
  return 2000;
}

TBlockInsert::TBlockInsert(TDirectDB* connection, const QString& ownerName, const QString& tableName,
                           QList<TColumn> cols, int rows)
    : db(connection), owner(ownerName), table(tableName), columns(std::move(cols)),
      change(std::make_shared<TRowChange>(connection)) {
  anyAtExec = std::any_of(columns.begin(), columns.end(), [](const TColumn& c) { return c.atExec; });
  // The SQLite driver takes the length of a parameter bound as bytes at a statement's first
  // execution and keeps it for every later one until the parameter is bound again.
  rebindBytes = db->GetDriverName().contains(QStringLiteral("sqlite"), Qt::CaseInsensitive) &&
                std::any_of(columns.begin(), columns.end(), [](const TColumn& c) { return IsBytes(c.cType, c.sqlType); });
  const int perStatement = columns.isEmpty() ? 1 : MaxParameters(db->GetDBMSName()) / int(columns.size());
  blockRows = anyAtExec ? 1 : std::clamp(std::min(rows, perStatement), 1, std::max(rows, 1));
}

TBlockInsert::~TBlockInsert() {
  FreeStatement(one);
  FreeStatement(full);
  FreeStatement(shortBlock);
  FreeStatement(castRow);
  for (SQLHSTMT s : {makeObject, writeObject, removeObject})
    if (s != SQL_NULL_HSTMT)
      SQLFreeHandle(SQL_HANDLE_STMT, s);
}

void TBlockInsert::FreeStatement(TStatement& s) {
  if (s.handle != SQL_NULL_HSTMT)
    SQLFreeHandle(SQL_HANDLE_STMT, s.handle);
  s.handle = SQL_NULL_HSTMT;
  s.rows = 0;
  s.executed = false;
}

QString TBlockInsert::StatementText(int rows, const std::vector<char>& forms) const {
  const TSqlText& text = db->SqlText();
  QString names, group = QStringLiteral("(");
  for (qsizetype c = 0; c < columns.size(); ++c) {
    if (c > 0) {
      names += QStringLiteral(", ");
      group += QStringLiteral(", ");
    }
    names += text.Name(columns[c].name);
    const char form = size_t(c) < forms.size() ? forms[size_t(c)] : 0;
    const bool cast = (form == 't' || form == 'b') && size_t(c) < objectCasts.size() && !objectCasts[size_t(c)].second.isEmpty();
    if (cast)
      group += QStringLiteral("CAST(");
    switch (form) {
    case 'c':
      group += QStringLiteral("CAST(? AS TEXT)");
      break;
    case 't':
      group += QStringLiteral("pg_catalog.convert_from(pg_catalog.lo_get(?), 'UTF8')");
      break;
    case 'b':
      group += QStringLiteral("pg_catalog.lo_get(?)");
      break;
    default:
      group += u'?';
    }
    if (cast)
      group += QStringLiteral(" AS ") + text.QuotedName(objectCasts[size_t(c)].first, objectCasts[size_t(c)].second) + u')';
  }
  group += u')';
  QString sql = QStringLiteral("INSERT INTO ") + text.Name(owner, table) + QStringLiteral(" (") + names +
                QStringLiteral(") VALUES ");
  sql.reserve(sql.size() + qsizetype(rows) * (group.size() + 2));
  for (int r = 0; r < rows; ++r) {
    if (r > 0)
      sql += QStringLiteral(", ");
    sql += group;
  }
  return sql;
}

QString TBlockInsert::Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle) const {
  // The caller reports a failure (TRowFailed, LastError): no box is shown here.
  const bool silent = db->IsSilent();
  db->SetSilent(true);
  const QString text = db->GetErrorText(handleType, handle);
  db->SetSilent(silent);
  return text;
}

bool TBlockInsert::PrepareStatement(TStatement& s, int rows, const std::vector<char>& forms) {
  FreeStatement(s);
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, db->GetHDBC(), &s.handle))) {
    s.handle = SQL_NULL_HSTMT;
    lastError = Diagnostics(SQL_HANDLE_DBC, db->GetHDBC());
    return false;
  }
  const QByteArray sql = StatementText(rows, forms).toUtf8();
  if (!Ok(SQLPrepare(s.handle, (SQLCHAR*)sql.constData(), SQLINTEGER(sql.size())))) {
    lastError = Diagnostics(SQL_HANDLE_STMT, s.handle);
    FreeStatement(s);
    return false;
  }
  s.rows = rows;
  if (rows == 1)
    return true; // bound row by row
  if (!BindBlock(s, false)) {
    lastError = Diagnostics(SQL_HANDLE_STMT, s.handle);
    FreeStatement(s);
    return false;
  }
  return true;
}

bool TBlockInsert::BindBlock(TStatement& s, bool bytesOnly) {
  const int n = int(columns.size());
  // From the last parameter back, so that the driver sizes its parameter list once.
  for (int r = s.rows - 1; r >= 0; --r)
    for (int c = n - 1; c >= 0; --c) {
      const TColumn& col = columns[c];
      if (bytesOnly && !IsBytes(col.cType, col.sqlType))
        continue;
      const SQLRETURN rc = SQLBindParameter(s.handle, SQLUSMALLINT(r * n + c + 1), SQL_PARAM_INPUT, col.cType, col.sqlType,
                                            col.columnSize, col.digits, col.values + SQLLEN(r) * col.width, col.width,
                                            col.indicators + r);
      if (!Ok(rc))
        return false;
    }
  s.executed = false;
  return true;
}

bool TBlockInsert::Prepare() {
  lastError.clear();
  if (columns.isEmpty()) {
    lastError = QStringLiteral("No column to insert.");
    return false;
  }
  if (!PrepareStatement(one, 1))
    return false;
  takesBack = TableTakesBack();
  if (!takesBack)
    DebugLog(QStringLiteral("The table %1 cannot take a statement back (or its engine is not known): its rows go one "
                            "at a time.")
                 .arg(db->SqlText().Name(owner, table)));
  return blockRows == 1 || PrepareStatement(full, blockRows);
}

SQLHSTMT TBlockInsert::RowStatementFor(const std::vector<TValue>* values, QString& message) {
  std::vector<char> cast;
  if (values)
    for (size_t c = 0; c < values->size() && c < size_t(columns.size()); ++c) {
      const TValue& v = (*values)[c];
      if (v.value && (v.castText || v.largeObject)) {
        cast.resize(size_t(columns.size()), 0);
        cast[c] = v.largeObject ? v.largeObject : 'c';
      }
    }
  if (cast.empty())
    return one.handle;
  if (castRow.handle == SQL_NULL_HSTMT || cast != castColumns) {
    castColumns.clear();
    if (!PrepareStatement(castRow, 1, cast)) {
      message = lastError;
      return SQL_NULL_HSTMT;
    }
    castColumns = cast;
  }
  return castRow.handle;
}

bool TBlockInsert::BindRow(SQLHSTMT stmt, int row, const std::vector<TValue>* values) {
  execColumns.assign(size_t(columns.size()), 0);
  objectColumns.assign(size_t(columns.size()), 0);
  for (qsizetype c = 0; c < columns.size(); ++c) {
    const TColumn& col = columns[c];
    // A value read from a large object: its parameter is the object's oid.
    if (values && size_t(c) < values->size() && (*values)[size_t(c)].value && (*values)[size_t(c)].largeObject) {
      objectColumns[size_t(c)] = (*values)[size_t(c)].largeObject;
      objectIds.resize(size_t(columns.size()), 0);
      if (!Ok(SQLBindParameter(stmt, SQLUSMALLINT(c + 1), SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                               &objectIds[size_t(c)], sizeof(qint64), &objectIdLength)))
        return false;
      continue;
    }
    bool atExec = col.atExec;
    SQLPOINTER value = col.values + SQLLEN(row) * col.width;
    SQLLEN width = col.width;
    SQLLEN* indicator = col.indicators + row;
    SQLSMALLINT cType = col.cType, sqlType = col.sqlType;
    if (values && size_t(c) < values->size() && (*values)[size_t(c)].value) {
      const TValue& given = (*values)[size_t(c)];
      value = given.value;
      width = given.width;
      indicator = given.indicator;
      cType = given.cType ? given.cType : cType;
      sqlType = given.sqlType ? given.sqlType : sqlType;
      atExec = atExec || given.atExec;
    }
    SQLULEN size = col.columnSize;
    execColumns[size_t(c)] = atExec ? 1 : 0;
    if (atExec) {
      value = reinterpret_cast<SQLPOINTER>(qintptr(c + 1)); // the token SQLParamData gives back
      width = 0;
      // A value whose length is told goes whole, as one bound in a buffer does.
      if (*indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET && SQLULEN(SQL_LEN_DATA_AT_EXEC_OFFSET - *indicator) > size)
        size = SQLULEN(SQL_LEN_DATA_AT_EXEC_OFFSET - *indicator);
    } else if ((cType == SQL_C_CHAR || cType == SQL_C_BINARY) && *indicator >= 0 && SQLULEN(*indicator) > size) {
      size = SQLULEN(*indicator); // a value longer than the column says goes whole; the server judges it
    }
    if (!Ok(SQLBindParameter(stmt, SQLUSMALLINT(c + 1), SQL_PARAM_INPUT, cType, sqlType, size, col.digits,
                             value, width, indicator)))
      return false;
  }
  return true;
}

SQLRETURN TBlockInsert::Execute(SQLHSTMT stmt, int row, QString& message) {
  // The large objects of the row first, after its point: a failure takes them back with the row.
  bool objects = false;
  for (size_t c = 0; c < objectColumns.size(); ++c)
    if (objectColumns[c]) {
      objects = true;
      if (!PutLargeObject(row, int(c), message))
        return SQL_ERROR;
    }
  SQLRETURN rc = RunStatement(stmt, row, message);
  // Removed after any statement that ran (one refused goes back with its point).
  if (!objects || rc == SQL_ERROR || rc == SQL_INVALID_HANDLE || !message.isEmpty())
    return rc;
  for (size_t c = 0; c < objectColumns.size(); ++c)
    if (objectColumns[c] &&
        !RunOwn(removeObject, "SELECT pg_catalog.lo_unlink(?)",
                [&](SQLHSTMT s) {
                  return Ok(SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &objectIds[c],
                                             sizeof(qint64), &objectIdLength));
                },
                nullptr, message)) {
      message = QStringLiteral("The large object of the long value could not be removed. ") + message;
      return SQL_ERROR;
    }
  return rc;
}

bool TBlockInsert::RunOwn(SQLHSTMT& s, const char* sql, const std::function<bool(SQLHSTMT)>& bind, qint64* id,
                          QString& message) {
  if (s == SQL_NULL_HSTMT) {
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, db->GetHDBC(), &s))) {
      s = SQL_NULL_HSTMT;
      message = Diagnostics(SQL_HANDLE_DBC, db->GetHDBC());
      return false;
    }
    if (!Ok(SQLPrepare(s, (SQLCHAR*)sql, SQL_NTS))) {
      message = Diagnostics(SQL_HANDLE_STMT, s);
      SQLFreeHandle(SQL_HANDLE_STMT, s);
      s = SQL_NULL_HSTMT;
      return false;
    }
  }
  SQLLEN length = 0;
  bool ok = bind(s) && Ok(SQLExecute(s)) &&
            (!id || (Ok(SQLFetch(s)) && Ok(SQLGetData(s, 1, SQL_C_SBIGINT, id, sizeof(qint64), &length)) &&
                     length != SQL_NULL_DATA));
  if (!ok)
    message = Diagnostics(SQL_HANDLE_STMT, s);
  SQLFreeStmt(s, SQL_CLOSE);
  return ok;
}

bool TBlockInsert::PutLargeObject(int row, int c, QString& message) {
  qint64& id = objectIds[size_t(c)];
  qint64 offset = 0;
  bool made = false;
  static const char none = 0;
  const TSend send = [&](const char* bytes, qsizetype size, QString& why) {
    SQLLEN length = SQLLEN(size);
    if (!bytes)
      bytes = &none;
    auto bindBytes = [&](SQLHSTMT s, SQLUSMALLINT n) {
      return Ok(SQLBindParameter(s, n, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, SQLULEN(std::max<qsizetype>(size, 1)),
                                 0, const_cast<char*>(bytes), length, &length));
    };
    SQLLEN fixed = sizeof(qint64);
    const bool ok =
        made ? RunOwn(writeObject, "SELECT pg_catalog.lo_put(?, ?, ?)",
                      [&](SQLHSTMT s) {
                        return Ok(SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &id,
                                                   sizeof(qint64), &fixed)) &&
                               Ok(SQLBindParameter(s, 2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &offset,
                                                   sizeof(qint64), &fixed)) &&
                               bindBytes(s, 3);
                      },
                      nullptr, why)
             : RunOwn(makeObject, "SELECT pg_catalog.lo_from_bytea(0, ?)", [&](SQLHSTMT s) { return bindBytes(s, 1); },
                      &id, why);
    made = made || ok;
    if (ok)
      offset += size;
    return ok;
  };
  if (!putPieces) {
    message = QStringLiteral("The long value could not be sent: nothing hands its pieces.");
    return false;
  }
  if (!putPieces(row, c, send, message)) {
    if (message.isEmpty())
      message = QStringLiteral("The long value could not be sent.");
    return false;
  }
  // An empty value makes an empty object.
  return made || send(nullptr, 0, message);
}

bool TBlockInsert::TakesLargeObjects(TDirectDB* db, bool& text) {
  text = false;
  // The four functions by their signatures, found in the catalog, so that the query fails on no
  // server (to_regprocedure came with 9.4, as the functions did): a failed query would end the
  // caller's transaction.
  static const char* const Query =
      "SELECT COALESCE(pg_catalog.bool_and(pg_catalog.has_function_privilege(p.oid, 'EXECUTE')), false)"
      " AND pg_catalog.count(*) = 4, pg_catalog.pg_client_encoding() = 'UTF8'"
      " FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace"
      " WHERE n.nspname = 'pg_catalog' AND p.oid::pg_catalog.regprocedure::pg_catalog.text IN"
      " ('lo_from_bytea(oid,bytea)', 'lo_put(oid,bigint,bytea)', 'lo_get(oid)', 'lo_unlink(oid)')";
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, db->GetHDBC(), &st)))
    return false;
  const auto release = qScopeGuard([st] { SQLFreeHandle(SQL_HANDLE_STMT, st); });
  char taken[8] = {0}, utf8[8] = {0};
  SQLLEN n = 0, m = 0;
  if (!Ok(SQLExecDirect(st, (SQLCHAR*)Query, SQL_NTS)) || !Ok(SQLFetch(st)) ||
      !Ok(SQLGetData(st, 1, SQL_C_CHAR, taken, sizeof taken, &n)) || !Ok(SQLGetData(st, 2, SQL_C_CHAR, utf8, sizeof utf8, &m)))
    return false;
  // psqlODBC gives a boolean as 1 or 0.
  auto yes = [](const char* v, SQLLEN length) { return length > 0 && (v[0] == '1' || v[0] == 't'); };
  text = yes(taken, n) && yes(utf8, m);
  return yes(taken, n);
}

void TBlockInsert::SetObjectCast(int column, const QString& typeOwner, const QString& type) {
  if (column < 0 || column >= columns.size())
    return;
  objectCasts.resize(size_t(columns.size()));
  objectCasts[size_t(column)] = {typeOwner, type};
}

QHash<QString, TBlockInsert::TObjectTarget> TBlockInsert::LargeObjectTargets(TDirectDB* db, const QString& owner,
                                                                            const QString& table) {
  QHash<QString, TObjectTarget> targets;
  // Each column's type down its domains to the first that is none; an array's element type tells
  // nothing (its input reads the elements).
  static const char* const Query =
      "WITH RECURSIVE down(attname, typid) AS ("
      " SELECT a.attname, a.atttypid FROM pg_catalog.pg_attribute a"
      " WHERE a.attrelid = (SELECT c.oid FROM pg_catalog.pg_class c"
      " JOIN pg_catalog.pg_namespace s ON s.oid = c.relnamespace WHERE c.relname = ?"
      " AND CASE WHEN ? = '' THEN pg_catalog.pg_table_is_visible(c.oid) ELSE s.nspname = ? END)"
      " AND a.attnum > 0 AND NOT a.attisdropped"
      " UNION ALL SELECT d.attname, t.typbasetype FROM down d JOIN pg_catalog.pg_type t ON t.oid = d.typid"
      " WHERE t.typtype = 'd')"
      " SELECT d.attname, n.nspname, t.typname,"
      " CASE WHEN n.nspname = 'pg_catalog' AND t.typname = 'bytea' THEN 'b'"
      " WHEN n.nspname = 'pg_catalog' AND t.typname IN ('text', 'varchar', 'bpchar', 'json', 'jsonb', 'xml') THEN 't'"
      " WHEN t.typtype = 'e' OR t.typcategory = 'A' OR (t.typname = 'citext' AND t.typcategory = 'S') THEN 't'"
      " ELSE '' END"
      " FROM down d JOIN pg_catalog.pg_type t ON t.oid = d.typid JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace"
      " WHERE t.typtype <> 'd'";
  TStatementGuard st(db);
  if (st.handle() == SQL_NULL_HSTMT)
    return targets;
  // The table the statement's name finds: of owner, or the first of its name on the search path.
  const QByteArray names[] = {table.toUtf8(), owner.toUtf8(), owner.toUtf8()};
  SQLLEN lengths[] = {SQLLEN(names[0].size()), SQLLEN(names[1].size()), SQLLEN(names[2].size())};
  bool bound = true;
  for (SQLUSMALLINT p = 0; p < 3 && bound; ++p)
    bound = Ok(SQLBindParameter(st.handle(), SQLUSMALLINT(p + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                SQLULEN(std::max<qsizetype>(names[p].size(), 1)), 0, const_cast<char*>(names[p].constData()),
                                lengths[p], &lengths[p]));
  if (!bound || !Ok(SQLExecDirect(st.handle(), (SQLCHAR*)Query, SQL_NTS))) {
    DebugLog(QStringLiteral("The types of the target's columns could not be read: ") +
             db->GetErrorText(SQL_HANDLE_STMT, st.handle()));
    return targets;
  }
  TRowReader reader(db, 1024, st.handle());
  reader.Begin(4);
  while (reader.Fetch()) {
    const QByteArrayView kind = reader.Value(4);
    if (kind.isEmpty())
      continue;
    TObjectTarget t;
    t.kind = kind[0];
    const QString schema = QString::fromUtf8(reader.Value(2)), type = QString::fromUtf8(reader.Value(3));
    // Text, varchar and bytea take the value as read (a domain over them checks it as assigned).
    if (!(schema == QLatin1String("pg_catalog") &&
          (type == QLatin1String("text") || type == QLatin1String("varchar") || type == QLatin1String("bytea")))) {
      t.castOwner = schema;
      t.cast = type;
    }
    targets.insert(QString::fromUtf8(reader.Value(1)), t);
  }
  return targets;
}

SQLRETURN TBlockInsert::RunStatement(SQLHSTMT stmt, int row, QString& message) {
  SQLRETURN rc = SQLExecute(stmt);
  if (rc == SQL_NEED_DATA) {
    SQLPOINTER token = nullptr;
    rc = SQLParamData(stmt, &token);
    while (rc == SQL_NEED_DATA) {
      const qintptr c = reinterpret_cast<qintptr>(token) - 1;
      if (c < 0 || c >= columns.size() || !(columns[c].atExec || (size_t(c) < execColumns.size() && execColumns[size_t(c)])) ||
          !putData) {
        message = QStringLiteral("The driver asked for data of parameter %1, which is not sent at execution.").arg(c + 1);
        SQLCancel(stmt);
        return SQL_ERROR;
      }
      if (!putData(row, int(c), stmt, message)) {
        if (message.isEmpty())
          message = QStringLiteral("The long value could not be sent.");
        SQLCancel(stmt);
        return SQL_ERROR;
      }
      rc = SQLParamData(stmt, &token);
    }
  }
  return rc;
}

TRowChange::TVerdict TBlockInsert::Run(SQLHSTMT stmt, int row, int rows) {
  QString message;
  const SQLRETURN rc = Execute(stmt, row, message);
  if (!message.isEmpty())
    return TRowChange::Refusal(message);
  return change->Check(stmt, rc, rows);
}

bool TBlockInsert::ExecuteRow(int row, const std::vector<TValue>* values, TResult& result) {
  change->Begin();
  TRowChange::TVerdict verdict;
  QString unprepared;
  const SQLHSTMT stmt = RowStatementFor(values, unprepared);
  if (stmt == SQL_NULL_HSTMT)
    verdict = TRowChange::Refusal(unprepared);
  else if (BindRow(stmt, row, values))
    verdict = Run(stmt, row, 1);
  else
    verdict = TRowChange::Refusal(Diagnostics(SQL_HANDLE_STMT, stmt));
  TRowChange::TEnd where;
  QString message;
  if (verdict.IsDone()) {
    where = change->Keep();
    if (where == TRowChange::TEnd::Kept) {
      ++result.inserted;
      return true;
    }
    message = QStringLiteral("The row could not be committed. ") + change->EndText();
  } else {
    where = change->Undo();
    message = verdict.message;
  }
  // A refused statement of one row left nothing of it where the point could not be restored,
  // unless the connection went as it ran on a table that cannot take it back (the server kept it
  // or not).
  const bool ran = (verdict.outcome != TRowChange::TOutcome::Refused && verdict.rows != 0) || (verdict.lost && !takesBack);
  if (where == TRowChange::TEnd::Stands) {
    message += QStringLiteral(" The row is in the table as the server kept it: its table cannot take it back.");
    ++result.standing;
  } else if (where == TRowChange::TEnd::Unknown && ran) {
    message += QStringLiteral(" The row could not be taken back and may stand in the table as the server kept it.");
    const QString why = verdict.IsDone() ? QString() : change->EndText();
    if (!why.isEmpty())
      message += u' ' + why;
    ++result.unknown;
  }
  ++result.failed;
  if (rowFailed && !rowFailed(row, message))
    result.stopped = true;
  return false;
}

void TBlockInsert::ShareRun(TBlockInsert& other) {
  change = other.change;
  partner = &other;
  other.partner = this;
}

void TBlockInsert::BeginRun() {
  inRun = true;
  change->HoldAutoCommitOff(true);
}

void TBlockInsert::EndRun() {
  inRun = false;
  change->End();
  change->HoldAutoCommitOff(false);
}

TBlockInsert::TResult TBlockInsert::Insert(int count) {
  TResult result;
  count = std::clamp(count, 0, blockRows);
  if (count == 0)
    return result;
  const auto end = qScopeGuard([this] {
    if (!inRun)
      change->End();
  });
  if (count > 1 && takesBack) {
    TStatement* s = &full;
    if (count != blockRows) {
      if (shortBlock.rows != count && !PrepareStatement(shortBlock, count))
        shortBlock.rows = 0;
      s = &shortBlock;
    }
    // A block statement whose bytes could not be bound again goes row by row.
    if (s->handle != SQL_NULL_HSTMT && (!s->executed || !rebindBytes || BindBlock(*s, true))) {
      s->executed = true;
      objectColumns.clear(); // a block reads no value from a large object
      change->Begin();
      const TRowChange::TVerdict verdict = Run(s->handle, 0, count);
      TRowChange::TEnd where;
      QString why;
      if (verdict.IsDone()) {
        where = change->Keep();
        if (where == TRowChange::TEnd::Kept) {
          result.inserted = count;
          return result;
        }
        why = QStringLiteral("The block could not be committed. ") + change->EndText();
      } else {
        where = change->Undo();
        why = verdict.message;
      }
      // Taken back, the block's rows go again one at a time, so that each failure is told. Rows
      // of it that may stand are not sent again: each row of the block is told as such.
      if (where == TRowChange::TEnd::Stands) {
        takesBack = false; // a table the catalog did not name: its rows go one at a time from now on
        if (partner)
          partner->takesBack = false;
      }
      const bool ran = verdict.outcome != TRowChange::TOutcome::Refused && verdict.rows != 0;
      if (where == TRowChange::TEnd::Stands || (where == TRowChange::TEnd::Unknown && ran)) {
        why += where == TRowChange::TEnd::Stands
                   ? QStringLiteral(" The table cannot take the block back: the server kept what it took of it, and the "
                                    "row may be in the table.")
                   : QStringLiteral(" The block could not be taken back: the row may be in the table.");
        // Every row of it was sent: each is told, the callback's stop taking effect after them.
        for (int r = 0; r < count; ++r) {
          ++result.failed;
          ++result.unknown;
          if (rowFailed && !rowFailed(r, why))
            result.stopped = true;
        }
        return result;
      }
    }
  }
  for (int r = 0; r < count && !result.stopped; ++r)
    ExecuteRow(r, nullptr, result);
  return result;
}

bool TBlockInsert::TableTakesBack() {
  const QString dbms = db->GetDBMSName();
  if (!dbms.contains(QStringLiteral("MariaDB"), Qt::CaseInsensitive) &&
      !dbms.contains(QStringLiteral("MySQL"), Qt::CaseInsensitive))
    return true;
  // The engines of the tables of that name (several only where names differ in case alone), in
  // the database the statement names: the owner where the connection writes one, else (MariaDB's
  // driver has no owners, and the owner is not written) the connection's current database.
  static const char* const Query =
      "SELECT e.TRANSACTIONS FROM information_schema.TABLES t JOIN information_schema.ENGINES e ON e.ENGINE = t.ENGINE "
      "WHERE t.TABLE_SCHEMA = COALESCE(NULLIF(?, ''), DATABASE()) AND t.TABLE_NAME = ?";
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, db->GetHDBC(), &st)))
    return false;
  const auto release = qScopeGuard([st] { SQLFreeHandle(SQL_HANDLE_STMT, st); });
  const QByteArray schema = (db->UsesOwners() ? owner : QString()).toUtf8(), name = table.toUtf8();
  SQLLEN schemaLength = schema.size(), nameLength = name.size();
  if (!Ok(SQLPrepare(st, (SQLCHAR*)Query, SQL_NTS)))
    return false;
  if (!Ok(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, SQLULEN(std::max<qsizetype>(schema.size(), 1)),
                           0, (SQLPOINTER)schema.constData(), schemaLength, &schemaLength)))
    return false;
  if (!Ok(SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                           SQLULEN(std::max<qsizetype>(name.size(), 1)), 0, (SQLPOINTER)name.constData(), nameLength,
                           &nameLength)) ||
      !Ok(SQLExecute(st)))
    return false;
  int tables = 0;
  bool all = true;
  SQLRETURN rc;
  while (Ok(rc = SQLFetch(st))) {
    char answer[8] = {0};
    SQLLEN n = 0;
    ++tables;
    all = all && Ok(SQLGetData(st, 1, SQL_C_CHAR, answer, sizeof answer, &n)) && std::strcmp(answer, "YES") == 0;
  }
  return rc == SQL_NO_DATA && tables > 0 && all;
}

TBlockInsert::TValue TBlockInsert::ValueApart(TBindForm form, qint64* integer, double* real, const char* bytes,
                                               SQLLEN* length, SQLSMALLINT columnCType) {
  TValue v;
  v.indicator = length;
  switch (form) {
  case TBindForm::Int64:
    *length = sizeof *integer;
    v.value = integer;
    v.width = sizeof *integer;
    v.cType = SQL_C_SBIGINT;
    v.sqlType = SQL_BIGINT;
    return v;
  case TBindForm::Double:
    *length = sizeof *real;
    v.value = real;
    v.width = sizeof *real;
    v.cType = SQL_C_DOUBLE;
    v.sqlType = SQL_DOUBLE;
    return v;
  default:
    break;
  }
  v.value = const_cast<char*>(bytes);
  v.width = *length;
  if (form == TBindForm::TextBytes) {
    v.cType = SQL_C_BINARY;
    v.sqlType = SQL_VARBINARY;
    v.castText = true;
  } else if (form == TBindForm::Bytes && columnCType != SQL_C_BINARY) {
    v.cType = SQL_C_BINARY;
    v.sqlType = SQL_VARBINARY;
  } else if (form == TBindForm::Text && columnCType != SQL_C_CHAR) {
    v.cType = SQL_C_CHAR;
    v.sqlType = SQL_VARCHAR;
  }
  return v;
}

TBlockInsert::TResult TBlockInsert::InsertRow(int row, const std::vector<TValue>& values) {
  TResult result;
  const auto end = qScopeGuard([this] {
    if (!inRun)
      change->End();
  });
  ExecuteRow(row, &values, result);
  return result;
}
