// The catalog readers of TDirectDB: tables, views and owners (SQLTables), columns, keys and
// indexes (SQLColumns, SQLPrimaryKeys, SQLForeignKeys, SQLStatistics), procedures and their
// parameters (SQLProcedures, SQLProcedureColumns), and the DDL queries of the plug-ins.
//
// Every catalog reader works on a statement of its own on the connection handle and frees it on
// every path; only fetchViewDDL uses the main statement. Where a reader means one exact object,
// its names go to the driver's pattern arguments escaped (EscapeSearchPattern); ordinary arguments
// (SQLPrimaryKeys, SQLForeignKeys, SQLStatistics) take names literally and get them unchanged.
// Where the driver names databases as catalogs and has no owners, every call names the
// connection's current catalog (TDirectDB::GetCurrentCatalog): without it some drivers answer with
// the objects of every database of the server.
#include "core/Todbc.h"

#include "core/Glob.h"
#include "core/Tdbobjects.h"
#include "core/TodbcRecords.h"
#include "platform/Messages.h"

#include <QStringBuilder>

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace {

// A character result column bound to a buffer of its own.
class TBoundText {
public:
  // Fills the buffer with zeros and starts the indicator at SQL_NULL_DATA, so an object that has
  // not been fetched into reads as null. The size includes room for the terminator the driver
  // writes.
  explicit TBoundText(int size) : m_buf(size_t(size), '\0') {}
  SQLRETURN bind(SQLHSTMT st, SQLUSMALLINT column) {
    // The whole buffer length goes to the driver, and the indicator gets the value's length or
    // SQL_NULL_DATA on each fetch. The object must outlive every fetch on the statement, which is
    // why the readers declare these objects before their fetch loops.
    return SQLBindCol(st, column, SQL_C_CHAR, m_buf.data(), SQLLEN(m_buf.size()), &m_ind);
  }
  bool isNull() const { return m_ind == SQL_NULL_DATA; }
  QString text() const {
    if (isNull())
      return QString();
    // Decodes the bytes as UTF-8. A null column gives a null QString, not an empty one.
    return QString::fromUtf8(bytes());
  }
  QByteArrayView bytes() const {
    if (isNull())
      return {};
    // The length comes from the first NUL inside the buffer, not from the indicator. A value
    // longer than the buffer therefore yields only the truncated bytes the driver wrote. Example:
    // a 5-byte buffer holding "ASC" gives 3 bytes.
    return QByteArrayView(m_buf.data(), qsizetype(qstrnlen(m_buf.data(), uint(m_buf.size()))));
  }

private:
  std::vector<char> m_buf;
  SQLLEN m_ind = SQL_NULL_DATA;
};

// An integer result column of the C type CType; a NULL reads as 0.
template <typename Value, SQLSMALLINT CType> class TBoundInt {
public:
  // The buffer length is 0 because fixed-size C types ignore it.
  SQLRETURN bind(SQLHSTMT st, SQLUSMALLINT column) { return SQLBindCol(st, column, CType, &m_value, 0, &m_ind); }
  bool isNull() const { return m_ind == SQL_NULL_DATA; }
  // Null and a real 0 read the same here; use isNull to tell them apart.
  Value value() const { return isNull() ? Value(0) : m_value; }

private:
  Value m_value = 0;
  SQLLEN m_ind = SQL_NULL_DATA;
};
using TBoundShort = TBoundInt<SQLSMALLINT, SQL_C_SSHORT>;
using TBoundLong = TBoundInt<SQLINTEGER, SQL_C_SLONG>;

// A text argument of a catalog function: none (null pointer, length 0) or a zero-terminated text.
class TArg {
public:
  TArg() = default;
  // Keeps a UTF-8 copy that ptr points into, so the TArg must stay alive until the catalog call
  // returns. A text that is given but empty still counts as given.
  explicit TArg(const QString& text) : m_given(true), m_bytes(text.toUtf8()) {}
  SQLCHAR* ptr() { return m_given ? reinterpret_cast<SQLCHAR*>(m_bytes.data()) : nullptr; }
  // A length of 0 with a null pointer means the argument is absent; SQL_NTS means a
  // zero-terminated text.
  SQLSMALLINT len() const { return m_given ? SQLSMALLINT(SQL_NTS) : SQLSMALLINT(0); }

private:
  bool m_given = false;
  QByteArray m_bytes;
};

// The owner argument: none when blank after trimming, else the owner as given.
TArg OwnerArg(const QString& owner) { return owner.trimmed().isEmpty() ? TArg() : TArg(owner); }

// The catalog argument: the connection's current catalog, none when it has none. SQLTables takes
// it as a pattern (escaped), the other functions as an ordinary argument.
TArg CatalogArg(const TDirectDB* db) {
  // An empty current catalog sends no catalog argument at all.
  const QString catalog = db->GetCurrentCatalog();
  return catalog.isEmpty() ? TArg() : TArg(catalog);
}
TArg CatalogPatternArg(TDirectDB* db) {
  const QString catalog = db->GetCurrentCatalog();
  // Same rule as CatalogArg, but the catalog is escaped with EscapeSearchPattern.
  return catalog.isEmpty() ? TArg() : TArg(db->EscapeSearchPattern(catalog));
}

// The SQLTables table-type text of an object kind, without blanks after the commas (some drivers
// do not take the blank for part of the separator).
QString TableTypeText(int kind) {
  // An unknown kind gives an empty text. ReadTableList still passes that text as a given argument,
  // not an absent one.
  switch (kind) {
  case KindTable: return QStringLiteral("'TABLE'");
  case KindView: return QStringLiteral("'VIEW'");
  case KindTableAndSystemTable: return QStringLiteral("'TABLE','SYSTEM TABLE'");
  case KindSystemTable: return QStringLiteral("'SYSTEM TABLE'");
  case KindTableAndView: return QStringLiteral("'TABLE','VIEW'");
  default: return QString();
  }
}

// Whether a row of SQLTables with this TABLE_TYPE is one the kind asked for. Some drivers answer
// a request for system tables with the user's tables as well (MariaDB's matches every type that
// ends in TABLE): a row of one of the three types the program asks for that was not asked for is
// left out; a row of any other type is the driver's own and kept.
bool TypeAsked(int kind, QByteArrayView type) {
  // Example: with KindTable, a row of type "VIEW" gives false. A row of type "SYNONYM" gives true,
  // because no check rejects it.
  const bool table = type == "TABLE", view = type == "VIEW", system = type == "SYSTEM TABLE";
  switch (kind) {
  case KindTable: return !view && !system;
  case KindView: return !table && !system;
  case KindTableAndSystemTable: return !view;
  case KindSystemTable: return !table && !view;
  case KindTableAndView: return !system;
  default: return true;
  }
}

// Counts only the two success codes. SQL_NO_DATA, the normal end of every fetch loop here, reads
// as not succeeded, and so do errors.
bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Drops the last two characters (the trailing ", ") of a joined text.
QString DropLastSeparator(const QString& text) { return text.size() >= 2 ? text.left(text.size() - 2) : QString(); }


} // namespace

// ---- Helpers ---------------------------------------------------------------------------------

QString TDirectDB::EscapeSearchPattern(const QString& name) {
  // The escape text is asked for once per connection. The flag is set even when SQLGetInfo fails,
  // so a failed read is not tried again and names then pass through unescaped. Without a handle or
  // a connection, nothing is read and the next call tries again.
  if (!searchPatternEscapeRead && hdbc != SQL_NULL_HDBC && connected) {
    char buf[16] = {0};
    SQLSMALLINT len = 0;
    const SQLRETURN rc = SQLGetInfo(hdbc, SQL_SEARCH_PATTERN_ESCAPE, buf, sizeof buf, &len);
    if (Succeeded(rc))
      searchPatternEscape = QString::fromUtf8(buf, qsizetype(qstrnlen(buf, sizeof buf))).trimmed();
    searchPatternEscapeRead = true;
  }
  // Without an escape, a name goes out as is, and its "_" and "%" stay wildcards.
  if (searchPatternEscape.isEmpty())
    return name;
  QString out;
  // The reserve is only an estimate; each escaped character adds the escape's length.
  out.reserve(name.size() + 4);
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name.at(i);
    // Puts the whole escape text before each "_", each "%" and each character equal to the
    // escape's first character. Example: with escape "\", the name "a_b%" becomes "a\_b\%".
    if (c == u'_' || c == u'%' || searchPatternEscape.startsWith(c))
      out += searchPatternEscape;
    out += c;
  }
  return out;
}

// Gives a new statement on the connection or SQL_NULL_HSTMT. The caller owns a returned statement;
// the readers here wrap it in a TStatementGuard. When busyOff is set, a failure also calls
// SetBusy(false); the list readers pass true and the single-object readers pass false.
SQLHSTMT TDirectDB::AllocCatalogStatement(bool busyOff) {
  SQLHSTMT st = SQL_NULL_HSTMT;
  const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &st);
  if (Succeeded(rc) && st != SQL_NULL_HSTMT)
    return st;
  if (busyOff)
    SetBusy(false);
  DebugLog(QStringLiteral("SQLAllocHandle returned an error. Message is: ") + GetErrorText(SQL_HANDLE_DBC, hdbc));
  return SQL_NULL_HSTMT;
}

void TDirectDB::SplitTableName(const QString& tableName, QString& owner, QString& table) const {
  // With owners, the qualified name is split into owner and object. Without owners, the whole text
  // is the table name and the owner is empty.
  if (usesOwners) {
    owner = ExtractOwnerName(tableName);
    table = ExtractObjectName(tableName);
  } else {
    owner.clear();
    table = tableName;
  }
}

TStatementGuard::TStatementGuard(TDirectDB* db) {
  // On a failed allocation, m_st stays SQL_NULL_HSTMT, and the destructor then does nothing.
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, db->GetHDBC(), &m_st)))
    m_st = SQL_NULL_HSTMT;
}

TStatementGuard::~TStatementGuard() {
  // Closes any open cursor before freeing the handle, so a reader that returns in the middle of a
  // result set still releases it.
  if (m_st != SQL_NULL_HSTMT) {
    SQLFreeStmt(m_st, SQL_CLOSE);
    SQLFreeHandle(SQL_HANDLE_STMT, m_st);
  }
}

SQLRETURN TStatementGuard::ExecWithText(const char* sql, const QByteArray& text) {
  // length is read by the driver during SQLExecDirect, not at binding. Both length and text must
  // therefore stay alive until the execution below, which happens in this same function.
  SQLLEN length = SQLLEN(text.size());
  // Binds only parameter 1, so sql should carry exactly one marker. The column size is at least 1:
  // an empty text gets size 1 with length 0, and "abc" gets size 3 with length 3.
  SQLRETURN rc = SQLBindParameter(m_st, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                  SQLULEN(std::max<qsizetype>(text.size(), 1)), 0, const_cast<char*>(text.constData()),
                                  length, &length);
  // The statement runs only when the bind succeeded; otherwise the bind's own code is returned.
  if (SQL_SUCCEEDED(rc))
    rc = SQLExecDirect(m_st, (SQLCHAR*)sql, SQL_NTS);
  return rc;
}

// ---- Tables, views and owners -----------------------------------------------------------------

namespace {
// Chooses which output ReadTableList fills: a name list, a holder list or a table collection.
// Exactly one of its three output pointers is used.
enum class TTableTarget { Names, Holders, Collection };

// The rows of one SQLTables call, bound as the list readers bind them.
struct TTableRow {
  // Columns 1 to 5 of SQLTables are TABLE_CAT, TABLE_SCHEM, TABLE_NAME, TABLE_TYPE and REMARKS.
  // Longer values are cut to these buffer sizes. cat is bound but never read.
  TBoundText cat{128}, schem{256}, name{256}, type{50}, remarks{256};
  void bind(SQLHSTMT st) {
    cat.bind(st, 1);
    schem.bind(st, 2);
    name.bind(st, 3);
    type.bind(st, 4);
    remarks.bind(st, 5);
  }
};
} // namespace

// The one algorithm behind GetTableNames, GetTableHolderList and FillTableCollection.
static bool ReadTableList(TDirectDB* db, SQLHSTMT st, TTableTarget target, int kind, QStringList* names,
                          QList<TDBTableHolder*>* holders, TDBTableCollection* collection,
                          const QString& owner, QString pattern);

bool TDirectDB::GetTableNames(int kind, QStringList* list, const QString& owner, const QString& namePattern) {
  // A null list is an error shown to the user. A non-null list is emptied first, so even a failed
  // read leaves it empty.
  if (!list) {
    ShowError(QStringLiteral("Memory for TableList is not allocated"));
    return false;
  }
  list->clear();
  // The readers return false only for a missing output or a failed allocation. A driver error
  // still gives true, with whatever rows were read.
  const SQLHSTMT st = AllocCatalogStatement(true);
  if (st == SQL_NULL_HSTMT)
    return false;
  return ReadTableList(this, st, TTableTarget::Names, kind, list, nullptr, nullptr, owner, namePattern);
}

bool TDirectDB::GetTableHolderList(int kind, QList<TDBTableHolder*>* list, const QString& owner,
                                   const QString& namePattern) {
  // Unlike GetTableNames, this does not clear the list; holders are appended to what it already
  // holds.
  if (!list)
    return false;
  const SQLHSTMT st = AllocCatalogStatement(true);
  if (st == SQL_NULL_HSTMT)
    return false;
  return ReadTableList(this, st, TTableTarget::Holders, kind, nullptr, list, nullptr, owner, namePattern);
}

bool TDirectDB::FillTableCollection(int kind, TDBTableCollection* collection, const QString& owner,
                                    const QString& namePattern) {
  // New TDBTable objects are added to the collection as it stands; nothing is removed first.
  if (!collection)
    return false;
  const SQLHSTMT st = AllocCatalogStatement(true);
  if (st == SQL_NULL_HSTMT)
    return false;
  return ReadTableList(this, st, TTableTarget::Collection, kind, nullptr, nullptr, collection, owner,
                       namePattern);
}

static bool ReadTableList(TDirectDB* db, SQLHSTMT st, TTableTarget target, int kind, QStringList* names,
                          QList<TDBTableHolder*>* holders, TDBTableCollection* collection,
                          const QString& owner, QString pattern) {
  TStatementGuard guard(st);
  // The type text is both the SQLTables filter and part of the log lines.
  const QString typeText = TableTypeText(kind);
  if (target == TTableTarget::Collection) {
    // In collection mode a lone "%" becomes no name argument at all. The other modes send "%" as a
    // pattern.
    if (pattern == QStringLiteral("%"))
      pattern.clear();
    DebugLog(QStringLiteral("Submitting a request to fetch ") + typeText + QStringLiteral(", filter value = ") +
             pattern);
  }
  // The owner is an exact name picked from the owner list; the name pattern is the user's.
  TArg ownerArg = owner.trimmed().isEmpty() ? TArg() : TArg(db->EscapeSearchPattern(owner));
  TArg nameArg = pattern.isEmpty() ? TArg() : TArg(pattern);
  TArg typeArg(typeText);
  TArg catalogArg = CatalogPatternArg(db);
  // The window turns just before the driver call, which on a large catalog is the longest wait.
  TMessagePump pump;
  pump.Pump();
  const SQLRETURN rc = SQLTables(st, catalogArg.ptr(), catalogArg.len(), ownerArg.ptr(), ownerArg.len(), nameArg.ptr(),
                                 nameArg.len(), typeArg.ptr(), typeArg.len());
  // A failed SQLTables still returns true with nothing added, so callers cannot tell it from an
  // empty catalog. The two prefixes differ only by the trailing blank.
  if (!Succeeded(rc)) {
    const QString prefix = target == TTableTarget::Names ? QStringLiteral("SQLTables returned an error. Message:")
                                                         : QStringLiteral("SQLTables returned an error. Message: ");
    DebugLog(prefix + db->GetErrorText(SQL_HANDLE_STMT, st));
    return true;
  }
  // A warning from SQLTables is logged only in collection mode.
  if (rc == SQL_SUCCESS_WITH_INFO && target == TTableTarget::Collection)
    DebugLog(QStringLiteral("WARNING: SQLTable was successfull with info: ") + db->GetErrorText(SQL_HANDLE_STMT, st));

  TTableRow row;
  // Columns can be bound only once SQLTables has produced a result set.
  row.bind(st);
  QObject* window = db->GetOwnerWindow();
  int count = 0;
  SQLRETURN frc = SQL_SUCCESS;
  // The window hears of every table; pending messages run by time: per row they would cost more
  // than the read itself on a large catalog.
  QByteArray lastSchemaBytes;
  // The null flag is kept because NULL and an empty owner both give empty bytes but are different
  // values.
  bool lastSchemaNull = true;
  bool lastSchemaBlank = true;
  QString lastSchema;
  for (;;) {
    frc = SQLFetch(st);
    // A fetch error is logged, and the loop then stops at the check below. The rows already read
    // are kept.
    if (frc == SQL_ERROR) {
      DebugLog(db->GetErrorText(SQL_HANDLE_STMT, st));
      DebugLog(QStringLiteral("SQLFetch returned error while getting table name thru SQLTables"));
    } else if (frc == SQL_SUCCESS_WITH_INFO) {
      DebugLog(QStringLiteral("SQLFetch returned a warning while getting table name thru SQLTables"));
    }
    if (!Succeeded(frc))
      break;
    // Rows the kind did not ask for are skipped before they are counted, announced or stored.
    if (!TypeAsked(kind, row.type.bytes()))
      continue;
    ++count;
    // Most rows share their owner: one text for all of them.
    if (row.schem.bytes() != lastSchemaBytes || row.schem.isNull() != lastSchemaNull) {
      lastSchemaBytes = row.schem.bytes().toByteArray();
      lastSchemaNull = row.schem.isNull();
      lastSchema = row.schem.text();
      lastSchemaBlank = lastSchema.trimmed().isEmpty();
    }
    const QString& schem = lastSchema;
    const QString name = row.name.text();
    const QByteArrayView tableType = row.type.bytes();
    // A blank owner gives the bare name; otherwise the name is qualified. Example: owner "dbo" and
    // name "T1" give "dbo.T1", while owner "  " gives "T1".
    auto display = [&] { return lastSchemaBlank ? name : schem + u'.' + name; };
    if (window) {
      // QStringBuilder joins the pieces in one allocation per row.
      const QString text = lastSchemaBlank ? QString(QStringLiteral("Retrieving info for: ") % name)
                                           : QString(QStringLiteral("Retrieving info for: ") % schem % u'.' % name);
      SendMessage(window, WM_PROGRESS_TEXT, 1, 0, text);
    }
    pump.Tick();
    switch (target) {
    case TTableTarget::Names:
      names->append(display());
      break;
    case TTableTarget::Holders: {
      // Holders mode sets KindTable only for exactly "TABLE". Every other type, "SYSTEM TABLE"
      // included, is recorded as KindView.
      auto* h = new TDBTableHolder;
      h->TableName = name;
      h->Owner = schem;
      h->Remarks = row.remarks.text();
      h->Kind = tableType == "TABLE" ? KindTable : KindView;
      // KeysPending lets FillKeyInformation read the keys later; it returns at once while the flag
      // is false.
      h->KeysPending = true;
      h->Selected = true;
      holders->append(h);
      break;
    }
    case TTableTarget::Collection: {
      auto* h = new TDBTableHolder;
      h->TableName = name;
      h->Owner = schem;
      h->Remarks = row.remarks.text();
      // Collection mode maps the three known types and puts every other type under KindOther.
      if (tableType == "TABLE")
        h->Kind = KindTable;
      else if (tableType == "VIEW")
        h->Kind = KindView;
      else if (tableType == "SYSTEM TABLE")
        h->Kind = KindSystemTable;
      else
        h->Kind = KindOther;
      h->KeysPending = true;
      h->Selected = true;
      if (h->Kind != kind && DebugMode)
        DebugLog(QStringLiteral("WARNING: The table type returned is not same as what was asked. Asked for ") +
                 typeText + QStringLiteral(", but driver returned ") + QString::fromUtf8(tableType));
      // The holder goes into a new TDBTable, which the collection receives.
      collection->add(new TDBTable(db, h, true));
      break;
    }
    }
  }
  if (target == TTableTarget::Collection) {
    // SQL_NO_DATA is the normal end. Any other code here means the fetch loop stopped on an error.
    if (frc == SQL_NO_DATA)
      DebugLog(QStringLiteral("Total objects of type ") + typeText + QStringLiteral(" are ") + QString::number(count));
    else
      DebugLog(QStringLiteral("WARNING: SQLFetch returned an error. Result code = ") + QString::number(frc));
  }
  // The cursor is closed here; the guard then frees the statement.
  SQLCloseCursor(st);
  // Returns true even after a fetch error, keeping the rows read before it.
  return true;
}

bool TDirectDB::FillTableHolder(int kind, TDBTableHolder* holder, const QString& name, const QString& owner) {
  // Fails on a null holder or an empty name before any driver call.
  if (!holder || name.isEmpty())
    return false;
  // Passes false, so a failed allocation leaves the busy state alone.
  const SQLHSTMT st = AllocCatalogStatement(false);
  if (st == SQL_NULL_HSTMT)
    return false;
  TStatementGuard guard(st);
  // One exact table: its names must not match others as patterns.
  TArg ownerArg = owner.trimmed().isEmpty() ? TArg() : TArg(EscapeSearchPattern(owner));
  TArg nameArg(EscapeSearchPattern(name));
  TArg typeArg(TableTypeText(kind));
  TArg catalogArg = CatalogPatternArg(this);
  const SQLRETURN rc = SQLTables(st, catalogArg.ptr(), catalogArg.len(), ownerArg.ptr(), ownerArg.len(), nameArg.ptr(),
                                 nameArg.len(), typeArg.ptr(), typeArg.len());
  if (!Succeeded(rc)) {
    DebugLog(QStringLiteral("SQLTables returned an error. Message: ") + GetErrorText(SQL_HANDLE_STMT, st));
    return false;
  }
  TTableRow row;
  row.bind(st);
  // Only the first row is read. If several objects match, the driver's order decides which one
  // fills the holder.
  const SQLRETURN frc = SQLFetch(st);
  if (frc == SQL_ERROR) {
    DebugLog(GetErrorText(SQL_HANDLE_STMT, st));
    DebugLog(QStringLiteral("SQLFetch returned error while getting table name thru SQLTables"));
  } else if (frc == SQL_SUCCESS_WITH_INFO) {
    DebugLog(QStringLiteral("SQLFetch returned a warning while getting table name thru SQLTables"));
  }
  // No row, which means no such table, gives false, and the holder is left unchanged.
  if (!Succeeded(frc))
    return false;
  // Owner and name come from the driver's row, so they are written as the driver spells them.
  // Kind, however, is the one asked for and is not read from the row.
  holder->Owner = row.schem.text();
  holder->TableName = row.name.text();
  holder->Kind = qint8(kind);
  return true;
}

bool TDirectDB::GetOwnerList(QStringList* list) {
  const SQLHSTMT st = AllocCatalogStatement(true);
  if (st == SQL_NULL_HSTMT)
    return false;
  TStatementGuard guard(st);
  char empty[1] = {0};
  char all[2] = {'%', 0};
  // Catalog, table and type are empty texts with length 0, and the owner is "%" with length 1.
  // This is the ODBC form of SQLTables that lists owners instead of tables.
  const SQLRETURN rc = SQLTables(st, reinterpret_cast<SQLCHAR*>(empty), 0, reinterpret_cast<SQLCHAR*>(all), 1,
                                 reinterpret_cast<SQLCHAR*>(empty), 0, reinterpret_cast<SQLCHAR*>(empty), 0);
  if (!Succeeded(rc)) {
    DebugLog(QStringLiteral("SQLTables returned an error. Message: ") + GetErrorText(SQL_HANDLE_STMT, st));
    // A driver error returns true and leaves the list as it was.
    return true;
  }
  TBoundText schem(256), name(256);
  // Only TABLE_SCHEM is used; TABLE_NAME is bound but never read.
  schem.bind(st, 2);
  name.bind(st, 3);
  TMessagePump pump;
  for (;;) {
    const SQLRETURN frc = SQLFetch(st);
    if (frc == SQL_ERROR) {
      DebugLog(GetErrorText(SQL_HANDLE_STMT, st));
      DebugLog(QStringLiteral("SQLFetch returned error while getting table name thru SQLTables"));
    } else if (frc == SQL_SUCCESS_WITH_INFO) {
      DebugLog(QStringLiteral("SQLFetch returned a warning while getting table name thru SQLTables"));
    }
    if (!Succeeded(frc))
      break;
    const QString owner = schem.text();
    // A null list is tolerated: rows are fetched and dropped. Duplicates and blank owners are
    // skipped, and the linear indexOf makes the loop quadratic in the number of owners.
    if (list && list->indexOf(owner) == -1 && !owner.trimmed().isEmpty())
      list->append(owner);
    pump.Tick();
  }
  SQLCloseCursor(st);
  return true;
}

// ---- Columns -----------------------------------------------------------------------------------

bool TDirectDB::ReadColumnRows(const QString& owner, const QString& table, const QString& column,
                               QList<TDBFields*>* fields, QStringList* names, bool oneRow) {
  // Reads SQLColumns rows for one table into fields, names or both, stopping after the first row
  // when oneRow is set. It returns false on an allocation, call or fetch error. Zero rows return
  // true with nothing added.
  const SQLHSTMT st = AllocCatalogStatement(false);
  if (st == SQL_NULL_HSTMT)
    return false;
  TStatementGuard guard(st);
  // One exact table (and column): escaped for the pattern arguments of SQLColumns.
  TArg ownerArg = owner.isEmpty() ? TArg() : TArg(EscapeSearchPattern(owner));
  TArg tableArg(EscapeSearchPattern(table));
  // A null column asks for every column. An empty but non-null column is sent as a given, escaped,
  // empty pattern.
  TArg columnArg = column.isNull() ? TArg() : TArg(EscapeSearchPattern(column));
  TArg catalogArg = CatalogArg(this);
  const SQLRETURN rc = SQLColumns(st, catalogArg.ptr(), catalogArg.len(), ownerArg.ptr(), ownerArg.len(),
                                  tableArg.ptr(), tableArg.len(), columnArg.ptr(), columnArg.len());
  if (!Succeeded(rc)) {
    DebugLog(GetErrorText(SQL_HANDLE_STMT, st));
    return false;
  }
  // The column numbers are fixed by SQLColumns: 4 COLUMN_NAME, 5 DATA_TYPE, 6 TYPE_NAME, 7
  // COLUMN_SIZE, 9 DECIMAL_DIGITS, 11 NULLABLE and 13 COLUMN_DEF.
  TBoundText name(256), typeName(129), def(256);
  TBoundShort dataType, digits, nullable;
  TBoundLong size;
  name.bind(st, 4);
  dataType.bind(st, 5);
  typeName.bind(st, 6);
  size.bind(st, 7);
  digits.bind(st, 9);
  nullable.bind(st, 11);
  // COLUMN_DEF is column 13 only from ODBC 3.0 on, so older drivers leave it unbound and give no
  // default.
  const bool readDefaults = odbcVersion >= 3.0f;
  if (readDefaults)
    def.bind(st, 13);
  // The sizes before the read mark where this call's own additions begin, so a failed read undoes
  // only those. Whatever the caller already held stays.
  const qsizetype fieldsBefore = fields ? fields->size() : 0;
  const qsizetype namesBefore = names ? names->size() : 0;
  for (;;) {
    const SQLRETURN frc = SQLFetch(st);
    // Warnings are logged too, but they do not stop the read.
    if (frc == SQL_ERROR || frc == SQL_SUCCESS_WITH_INFO)
      DebugLog(QStringLiteral("Inside FillColumnInformation. SQLFetch return an error. Message is: ") +
               GetErrorText(SQL_HANDLE_STMT, st));
    if (frc == SQL_ERROR) {
      // A read that broke off gives nothing rather than some of the columns.
      if (fields) {
        // Example: a list that held 3 fields and received 2 more before the error goes back to 3,
        // and the 2 new records are deleted.
        while (fields->size() > fieldsBefore)
          delete fields->takeLast();
      }
      if (names)
        names->resize(namesBefore);
      return false;
    }
    if (!Succeeded(frc))
      break;
    if (names)
      names->append(name.text());
    if (fields) {
      auto* f = new TDBFields;
      f->FieldName = name.text();
      f->TypeName = typeName.text();
      f->SQLType = dataType.value();
      f->Size = size.value();
      // Size and cbPrecision both take COLUMN_SIZE.
      f->cbPrecision = size.value();
      f->ibScale = digits.value();
      // Any value other than 0 counts as nullable, so SQL_NULLABLE_UNKNOWN (2) does as well.
      f->Nullable = nullable.value() != 0;
      f->DefaultValue = readDefaults ? def.text() : QString();
      fields->append(f);
    }
    if (oneRow)
      break;
  }
  return true;
}

void TDirectDB::FillColumnInformation(TDBTableHolder* holder) {
  if (!holder)
    return;
  // The rows go into a local list first, so a failed read leaves the holder's fields untouched.
  QList<TDBFields*> fields;
  // The holder's owner is passed as it stands, without the usesOwners check that getColumnInfo
  // makes.
  if (!ReadColumnRows(holder->Owner, holder->TableName, QString(), &fields, nullptr, false))
    return;
  if (!holder->FieldList)
    holder->FieldList = new QList<TDBFields*>;
  // FreeRecords runs on the old fields before the new list is copied over them.
  FreeRecords(holder->FieldList);
  *holder->FieldList = fields;
}

bool TDirectDB::getColumnInfo(const QString& tableName, QList<TDBFields*>* list) {
  QString owner, table;
  // The qualified name is split according to usesOwners and then passed to the overload below.
  SplitTableName(tableName, owner, table);
  return getColumnInfo(owner, table, list);
}

bool TDirectDB::getColumnInfo(const QString& owner, const QString& table, QList<TDBFields*>* list) {
  if (!list) {
    DebugLog(QStringLiteral("Memory is not allocated for FieldList in getColumnInfo"));
    return false;
  }
  // Appends to the caller's list without clearing it. A failed read takes back only the entries
  // this call added.
  return ReadColumnRows(usesOwners ? owner : QString(), table, QString(), list, nullptr, false);
}

bool TDirectDB::getColumnNames(const QString& tableName, QStringList* list) {
  QString owner, table;
  SplitTableName(tableName, owner, table);
  return getColumnNames(owner, table, list);
}

bool TDirectDB::getColumnNames(const QString& ownerName, const QString& table, QStringList* list) {
  if (!list) {
    DebugLog(QStringLiteral("Memory is not allocated for FieldList in getColumnInfo"));
    return false;
  }
  const QString owner = usesOwners ? ownerName : QString();
  QStringList names;
  // The names go into a local list, so the caller's list is replaced only after a read that
  // succeeds.
  if (!ReadColumnRows(owner, table, QString(), nullptr, &names, false))
    return false;
  *list = names;
  return true;
}

bool TDirectDB::getSingleColumnInfo(const QString& tableName, const QString& columnName, TDBTypeInfo& row) {
  QString owner, table;
  SplitTableName(tableName, owner, table);
  return getSingleColumnInfo(owner, table, columnName, row);
}

bool TDirectDB::getSingleColumnInfo(const QString& ownerName, const QString& table, const QString& columnName,
                                    TDBTypeInfo& row) {
  // The column's type is matched against typeList, so an empty list gives false before any driver
  // call.
  if (typeList.isEmpty()) {
    DebugLog(QStringLiteral("List of supported datatypes is empty. Error from getColumnInfo."));
    return false;
  }
  const QString owner = usesOwners ? ownerName : QString();
  QList<TDBFields*> fields;
  // Reads only the first matching row; an empty result gives false.
  const bool ok = ReadColumnRows(owner, table, columnName, &fields, nullptr, true);
  if (!ok || fields.isEmpty()) {
    FreeRecords(&fields);
    return false;
  }
  const TDBFields* f = fields.first();
  bool found = false;
  // The first entry in typeList order that matches by name, ignoring case, or by SQL type wins.
  // Example: if an earlier entry has the same SQL type as "varchar" but a different name, that
  // earlier entry is returned.
  for (const TDBTypeInfo& t : typeList) {
    if (t.typeName.compare(f->TypeName, Qt::CaseInsensitive) == 0 || t.sqlType == f->SQLType) {
      row = t;
      found = true;
      break;
    }
  }
  // The local records are freed on every path, because row receives a copy of the type entry.
  FreeRecords(&fields);
  return found;
}

// ---- Keys --------------------------------------------------------------------------------------

void TDirectDB::FillKeyInformation(TDBTableHolder* holder, bool readForeignKeys, bool readReferencedBy) {
  // One statement serves the primary-key, foreign-key and referenced-by calls in turn. After each
  // step the columns are unbound and the cursor is closed, ready for the next call.
  if (!holder || !holder->KeysPending)
    return;
  const SQLHSTMT st = AllocCatalogStatement(false);
  if (st == SQL_NULL_HSTMT)
    return;
  TStatementGuard guard(st);
  const bool primaryKeys = IsFunctionSupported(SQL_API_SQLPRIMARYKEYS);
  if (!primaryKeys) {
    // The unsupported text stands in the key text, and the primary-key step is skipped.
    holder->PKText = CapabilityNotSupportedText;
    DebugLog(QStringLiteral("SQLPrimaryKeys function is not supported"));
  }
  const bool foreignKeys = IsFunctionSupported(SQL_API_SQLFOREIGNKEYS);
  if (!foreignKeys) {
    // Only the foreign-key side is missing: the primary key is still read below.
    holder->FKText = CapabilityNotSupportedText;
    holder->RefByText = CapabilityNotSupportedText;
    DebugLog(QStringLiteral("SQLForeignKeys function is not supported"));
  }

  if (primaryKeys) {
    DebugLog(QStringLiteral("About to call SQLPrimaryKeys function."));
    // SQLPrimaryKeys takes its names literally (ordinary arguments).
    TArg ownerArg = OwnerArg(holder->Owner);
    TArg tableArg(holder->TableName);
    TArg catalogArg = CatalogArg(this);
    // An empty owner text sends no owner argument here, because OwnerArg trims.
    const SQLRETURN rc = SQLPrimaryKeys(st, catalogArg.ptr(), catalogArg.len(), ownerArg.ptr(), ownerArg.len(),
                                        tableArg.ptr(), tableArg.len());
    if (!Succeeded(rc)) {
      DebugLog(GetErrorText(SQL_HANDLE_STMT, st));
    } else {
      // The SQLPrimaryKeys columns used are 4 COLUMN_NAME, 5 KEY_SEQ and 6 PK_NAME.
      TBoundText column(127), keyName(255);
      TBoundShort keySeq;
      column.bind(st, 4);
      keySeq.bind(st, 5);
      keyName.bind(st, 6);
      // A second read (keys marked pending again) replaces what an earlier one found.
      FreeRecords(holder->PKFieldList);
      QString text;
      for (;;) {
        const SQLRETURN frc = SQLFetch(st);
        if (frc == SQL_ERROR || frc == SQL_SUCCESS_WITH_INFO)
          DebugLog(GetErrorText(SQL_HANDLE_STMT, st));
        if (!Succeeded(frc))
          break;
        // Example: key columns id and code build "id, code, ", which becomes "id, code" at the
        // end.
        text += column.text() + QStringLiteral(", ");
        // The list is created only when the first key row arrives.
        if (!holder->PKFieldList)
          holder->PKFieldList = new QList<TPKField*>;
        auto* pk = new TPKField;
        pk->PKFieldName = column.text();
        pk->KeyName = keyName.text();
        pk->KeySeq = keySeq.value();
        holder->PKFieldList->append(pk);
      }
      // A table without a key gets an empty PKText.
      holder->PKText = DropLastSeparator(text);
    }
    // The buffers bound in the block above no longer exist. Without SQL_UNBIND, a later fetch on
    // this statement would still write into them, because FillReferencedBy binds only columns 7
    // and 8.
    SQLFreeStmt(st, SQL_UNBIND);
    SQLFreeStmt(st, SQL_CLOSE);
  }

  if (foreignKeys) {
    if (readForeignKeys)
      FillForeignKeys(st, holder, holder->Owner, holder->TableName);
    if (readReferencedBy)
      FillReferencedBy(st, holder, holder->Owner, holder->TableName);
  }
  // Cleared even when a driver call failed, so the keys are not read again until the flag is set
  // once more.
  holder->KeysPending = false;
}

namespace {
// The bound columns of an SQLForeignKeys row as the foreign-key readers use them.
struct TForeignKeyRow {
  // The SQLForeignKeys columns used are 2 PKTABLE_SCHEM, 3 PKTABLE_NAME, 4 PKCOLUMN_NAME, 8
  // FKCOLUMN_NAME, 9 KEY_SEQ and 12 FK_NAME. The order of binding does not matter.
  TBoundText fkColumn{127}, pkSchem{127}, pkTable{127}, pkColumn{127}, fkName{129};
  TBoundShort keySeq;
  void bind(SQLHSTMT st) {
    fkColumn.bind(st, 8);
    pkSchem.bind(st, 2);
    pkTable.bind(st, 3);
    pkColumn.bind(st, 4);
    keySeq.bind(st, 9);
    fkName.bind(st, 12);
  }
  // Returns a new record for each call; the caller's list owns it.
  TFKField* record() const {
    auto* fk = new TFKField;
    fk->PKTableOwner = pkSchem.text();
    fk->PKTableName = pkTable.text();
    fk->PKColumnName = pkColumn.text();
    fk->FKColumnName = fkColumn.text();
    fk->FKName = fkName.text();
    fk->KeySeq = keySeq.value();
    return fk;
  }
};
} // namespace

// Works on the caller's statement. The table is given as the foreign-key side (the last three
// arguments) and the primary-key side is left absent, so the rows are the keys this table holds.
void TDirectDB::FillForeignKeys(SQLHSTMT stmt, TDBTableHolder* holder, const QString& owner, const QString& table) {
  if (!holder)
    return;
  SQLRETURN rc = SQL_ERROR;
  // The try covers building the arguments as well as the call; a std::exception is shown to the
  // user and nothing is read.
  try {
    DebugLog(QStringLiteral("About to call SQLForeignKeys function."));
    TArg ownerArg = OwnerArg(owner);
    TArg tableArg(table);
    TArg catalogArg = CatalogArg(this);
    rc = SQLForeignKeys(stmt, nullptr, 0, nullptr, 0, nullptr, 0, catalogArg.ptr(), catalogArg.len(), ownerArg.ptr(),
                        ownerArg.len(), tableArg.ptr(), tableArg.len());
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
    return;
  }
  if (!Succeeded(rc)) {
    DebugLog(GetErrorText(SQL_HANDLE_STMT, stmt));
    // Closes the cursor so the shared statement can take the next call.
    SQLFreeStmt(stmt, SQL_CLOSE);
    return;
  }
  TForeignKeyRow row;
  row.bind(stmt);
  // The earlier foreign-key records are freed before this read adds new ones.
  FreeRecords(holder->FKFieldList);
  QString text;
  for (;;) {
    const SQLRETURN frc = SQLFetch(stmt);
    if (frc == SQL_ERROR || frc == SQL_SUCCESS_WITH_INFO)
      DebugLog(GetErrorText(SQL_HANDLE_STMT, stmt));
    if (!Succeeded(frc))
      break;
    // Each row adds "column (table.column), ". Example: "cust_id (customers.id)".
    text += row.fkColumn.text() + QStringLiteral(" (") + row.pkTable.text() + u'.' + row.pkColumn.text() +
            QStringLiteral("), ");
    if (!holder->FKFieldList)
      holder->FKFieldList = new QList<TFKField*>;
    holder->FKFieldList->append(row.record());
  }
  holder->FKText = DropLastSeparator(text);
  // Unbinds and closes because FillReferencedBy may run next on this same statement.
  SQLFreeStmt(stmt, SQL_UNBIND);
  SQLFreeStmt(stmt, SQL_CLOSE);
}

// The table is given as the primary-key side and the foreign-key side is absent, so the rows are
// other tables' keys that point at this one.
void TDirectDB::FillReferencedBy(SQLHSTMT stmt, TDBTableHolder* holder, const QString& owner, const QString& table) {
  if (!holder)
    return;
  SQLRETURN rc = SQL_ERROR;
  try {
    TArg ownerArg = OwnerArg(owner);
    TArg tableArg(table);
    TArg catalogArg = CatalogArg(this);
    rc = SQLForeignKeys(stmt, catalogArg.ptr(), catalogArg.len(), ownerArg.ptr(), ownerArg.len(), tableArg.ptr(),
                        tableArg.len(), nullptr, 0, nullptr, 0, nullptr, 0);
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
    return;
  }
  if (!Succeeded(rc)) {
    DebugLog(GetErrorText(SQL_HANDLE_STMT, stmt));
    SQLFreeStmt(stmt, SQL_CLOSE);
    return;
  }
  // Uses columns 7 FKTABLE_NAME and 8 FKCOLUMN_NAME. Example: "orders.cust_id, invoices.cust_id".
  TBoundText fkTable(127), fkColumn(127);
  fkTable.bind(stmt, 7);
  fkColumn.bind(stmt, 8);
  QString text;
  for (;;) {
    const SQLRETURN frc = SQLFetch(stmt);
    if (frc == SQL_ERROR || frc == SQL_SUCCESS_WITH_INFO)
      DebugLog(GetErrorText(SQL_HANDLE_STMT, stmt));
    if (!Succeeded(frc))
      break;
    text += fkTable.text() + u'.' + fkColumn.text() + QStringLiteral(", ");
  }
  holder->RefByText = DropLastSeparator(text);
  SQLFreeStmt(stmt, SQL_UNBIND);
  SQLFreeStmt(stmt, SQL_CLOSE);
}

bool TDirectDB::GetForeignKeyList(const QString& tableName, QList<TFKField*>* list) {
  QString owner, table;
  // The owner is taken from the qualified name only when usesOwners is set.
  SplitTableName(tableName, owner, table);
  return GetForeignKeyList(owner, table, list);
}

bool TDirectDB::GetForeignKeyList(const QString& ownerName, const QString& table, QList<TFKField*>* list) {
  // An unsupported function gives false without any call to the driver.
  if (!IsFunctionSupported(SQL_API_SQLFOREIGNKEYS))
    return false;
  if (!list) {
    ShowInfo(QStringLiteral("Memory for fList is not allocated"));
    return false;
  }
  const SQLHSTMT st = AllocCatalogStatement(false);
  if (st == SQL_NULL_HSTMT)
    return false;
  TStatementGuard guard(st);
  // Without owners, the owner is dropped so the table name alone decides the match.
  const QString owner = usesOwners ? ownerName : QString();
  TArg ownerArg = OwnerArg(owner);
  TArg tableArg(table);
  TArg catalogArg = CatalogArg(this);
  const SQLRETURN rc = SQLForeignKeys(st, nullptr, 0, nullptr, 0, nullptr, 0, catalogArg.ptr(), catalogArg.len(),
                                      ownerArg.ptr(), ownerArg.len(), tableArg.ptr(), tableArg.len());
  // A driver error returns true with the list unchanged.
  if (!Succeeded(rc))
    return true;
  TForeignKeyRow row;
  row.bind(st);
  // Appends to the caller's list; earlier entries stay.
  for (;;) {
    const SQLRETURN frc = SQLFetch(st);
    if (frc == SQL_ERROR || frc == SQL_SUCCESS_WITH_INFO)
      DebugLog(GetErrorText(SQL_HANDLE_STMT, st));
    if (!Succeeded(frc))
      break;
    list->append(row.record());
  }
  // Unbinds before the guard frees the statement, because the row's buffers end with this scope.
  SQLFreeStmt(st, SQL_UNBIND);
  return true;
}

TDBFields* TDirectDB::GetFieldFromList(TDBTableHolder* holder, const QString& columnName, int* position) {
  if (!holder)
    return nullptr;
  if (holder->FieldList) {
    // Searches linearly with an exact, case-sensitive match, and sets position only when the field
    // is found.
    for (qsizetype i = 0; i < holder->FieldList->size(); ++i) {
      TDBFields* f = holder->FieldList->at(i);
      if (f && f->FieldName == columnName) {
        if (position)
          *position = int(i);
        return f;
      }
    }
  }
  // A missing field, or a holder with no field list, is shown to the user and logged.
  ShowInfo(QStringLiteral("Field not found"));
  DebugLog(QStringLiteral("Inside GetFieldFromList. Field not found"));
  return nullptr;
}

TDBIndex* TDirectDB::GetIndexFromList(TDBTableHolder* holder, const QString& indexName) {
  if (!holder || !holder->IndexList)
    return nullptr;
  // Unlike GetFieldFromList, a miss here is silent.
  for (TDBIndex* ix : *holder->IndexList)
    if (ix && ix->IndexName == indexName)
      return ix;
  return nullptr;
}

// ---- Indexes -----------------------------------------------------------------------------------

void TDirectDB::FillIndexInformation(TDBTableHolder* holder) {
  // When the driver has no SQLStatistics the holder is left untouched, and this check comes before
  // the null holder check.
  if (!IsFunctionSupported(SQL_API_SQLSTATISTICS)) {
    DebugLog(QStringLiteral("SQLStatistics function is not supported"));
    return;
  }
  if (!holder) {
    ShowInfo(QStringLiteral("Table not found"));
    DebugLog(QStringLiteral("Inside FillIndexInformation. Table ") + QStringLiteral(" not found"));
    return;
  }
  const SQLHSTMT st = AllocCatalogStatement(false);
  if (st == SQL_NULL_HSTMT)
    return;
  TStatementGuard guard(st);
  DebugLog(QStringLiteral("About to call SQLStatistics to query the Index information"));
  // SQLStatistics takes its names literally (ordinary arguments).
  TArg ownerArg = OwnerArg(holder->Owner);
  TArg tableArg(holder->TableName);
  TArg catalogArg = CatalogArg(this);
  // SQL_INDEX_ALL asks for every index, unique or not. SQL_QUICK asks for cardinality and pages
  // only where the driver has them at hand.
  const SQLRETURN rc = SQLStatistics(st, catalogArg.ptr(), catalogArg.len(), ownerArg.ptr(), ownerArg.len(),
                                     tableArg.ptr(), tableArg.len(), SQL_INDEX_ALL, SQL_QUICK);
  int rows = 0;
  int indexes = 0;
  if (rc == SQL_SUCCESS)
    DebugLog(QStringLiteral("SQLStatistics returned success"));
  else if (rc == SQL_SUCCESS_WITH_INFO)
    DebugLog(QStringLiteral("SQLStatistics returned success with info"));
  else
    DebugLog(QStringLiteral("SQLStatistics returned an error. Message is: ") + GetErrorText(SQL_HANDLE_STMT, st));
  if (Succeeded(rc)) {
    TBoundShort nonUnique, type;
    // The SQLStatistics columns used are 4 NON_UNIQUE, 6 INDEX_NAME, 7 TYPE, 9 COLUMN_NAME, 10
    // ASC_OR_DESC and 12 PAGES.
    TBoundText indexName(129), column(129), ascOrDesc(5);
    TBoundLong pages;
    nonUnique.bind(st, 4);
    indexName.bind(st, 6);
    type.bind(st, 7);
    column.bind(st, 9);
    ascOrDesc.bind(st, 10);
    pages.bind(st, 12);
    // Indexes are added to any list the holder already has.
    if (!holder->IndexList)
      holder->IndexList = new QList<TDBIndex*>;
    DebugLog(QStringLiteral("About to call SQLFetch"));
    for (;;) {
      const SQLRETURN frc = SQLFetch(st);
      if (frc == SQL_SUCCESS_WITH_INFO || frc == SQL_ERROR)
        DebugLog(GetErrorText(SQL_HANDLE_STMT, st));
      if (frc == SQL_ERROR) {
        // A read that broke off leaves no list (read again next time) rather than some indexes.
        DropRecords(holder->IndexList);
        break;
      }
      if (!Succeeded(frc))
        break;
      ++rows;
      // A SQL_TABLE_STAT row describes the table itself, not an index. It and any row without an
      // index name add no index.
      if (type.value() == SQL_TABLE_STAT || indexName.isNull())
        continue;
      const QString name = indexName.text();
      TDBIndex* existing = nullptr;
      // One row comes per index column, and rows with the same name are merged. Example: IX on (a,
      // b) gives the Columns text "a, b" and the column names [a, b].
      for (TDBIndex* ix : *holder->IndexList)
        if (ix->IndexName == name) {
          existing = ix;
          break;
        }
      if (existing) {
        existing->Columns += QStringLiteral(", ") + column.text();
        existing->ColumnNames << column.text();
        continue;
      }
      ++indexes;
      auto* ix = new TDBIndex;
      ix->IndexName = name;
      ix->Columns = column.text();
      ix->ColumnNames << column.text();
      // NON_UNIQUE 0 means unique, and a NULL reads as 0, so it counts as unique too.
      ix->Unique = nonUnique.value() != 1;
      // The order comes from the index's first row only. A NULL, meaning no order, counts as
      // ascending.
      ix->Ascending = ascOrDesc.isNull() || ascOrDesc.text() != QStringLiteral("D");
      ix->Pages = pages.value();
      holder->IndexList->append(ix);
    }
  }
  // rows counts every fetched row, table statistics included; indexes counts only the newly
  // created ones.
  DebugLog(QStringLiteral("SQLFetch ran ") + QString::number(rows) + QStringLiteral("; total index count: ") +
           QString::number(indexes));
}

// ---- Procedures --------------------------------------------------------------------------------

bool TDirectDB::getListOfProcs(TDBProcCollection* procs, const QString& owner) {
  if (!IsFunctionSupported(SQL_API_SQLPROCEDURES)) {
    DebugLog(QStringLiteral("SQLProcedures function is not support by the driver."));
    return false;
  }
  SQLHSTMT st = SQL_NULL_HSTMT;
  // Allocates directly rather than through AllocCatalogStatement, so a failure does not touch the
  // busy state.
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &st)) || st == SQL_NULL_HSTMT) {
    DebugLog(QStringLiteral("SQLAllocHandle return an error. Message is: ") + GetErrorText(SQL_HANDLE_DBC, hdbc));
    return false;
  }
  TStatementGuard guard(st);
  // The owner is an exact name picked from the owner list.
  TArg ownerArg = owner.trimmed().isEmpty() ? TArg() : TArg(EscapeSearchPattern(owner));
  TArg catalogArg = CatalogArg(this);
  const SQLRETURN rc =
      SQLProcedures(st, catalogArg.ptr(), catalogArg.len(), ownerArg.ptr(), ownerArg.len(), nullptr, 0);
  if (!Succeeded(rc)) {
    DebugLog(QStringLiteral("SQLProcedures return an error. Message is: ") + GetErrorText(SQL_HANDLE_STMT, st));
    // A driver error returns true with nothing added.
    return true;
  }
  // Uses columns 2 PROCEDURE_SCHEM and 3 PROCEDURE_NAME.
  TBoundText name(129), schem(129);
  name.bind(st, 3);
  schem.bind(st, 2);
  // With a null collection, the rows are still fetched but each one is dropped.
  if (!procs)
    DebugLog(QStringLiteral("Inside TDirectDB::getListOfProcs. ProcList is NULL. This should not have happened."));
  QObject* window = GetOwnerWindow();
  TMessagePump pump;
  for (;;) {
    const SQLRETURN frc = SQLFetch(st);
    // Only errors are logged; warnings pass silently.
    if (frc == SQL_ERROR)
      DebugLog(QStringLiteral("SQLFetch return an error. Message is: ") + GetErrorText(SQL_HANDLE_STMT, st));
    if (!Succeeded(frc))
      break;
    if (!procs)
      continue;
    auto* p = new TDBProcs;
    p->ProcName = name.text();
    p->Owner = schem.text();
    p->Selected = true;
    procs->add(p);
    if (window)
      SendMessage(window, WM_PROGRESS_TEXT, 1, 0, QStringLiteral("Retrieving info for: ") + p->ProcName);
    pump.Tick();
  }
  return true;
}

void TDirectDB::FillProcedureDetail(TDBProcs* proc) {
  if (!proc) {
    DebugLog(QStringLiteral("Inside FillProcedureDetail. GetProcFromList returned null"));
    return;
  }
  if (!IsFunctionSupported(SQL_API_SQLPROCEDURECOLUMNS)) {
    DebugLog(QStringLiteral("SQLProcedureColumns function is not support by the driver."));
    // Without SQLProcedureColumns, the parameters are replaced by a single entry whose name is the
    // unsupported text.
    if (!proc->ParamList)
      proc->ParamList = new QList<TDBProcFields*>;
    proc->clearParams();
    auto* p = new TDBProcFields;
    p->ParamName = CapabilityNotSupportedText;
    proc->ParamList->append(p);
    return;
  }
  const SQLHSTMT st = AllocCatalogStatement(false);
  // If allocation fails, the existing parameters stay as they are.
  if (st == SQL_NULL_HSTMT)
    return;
  TStatementGuard guard(st);
  // One exact procedure: its names are escaped for the pattern arguments.
  TArg ownerArg = proc->Owner.trimmed().isEmpty() ? TArg() : TArg(EscapeSearchPattern(proc->Owner));
  TArg nameArg(EscapeSearchPattern(proc->ProcName));
  TArg catalogArg = CatalogArg(this);
  // An absent column name asks for every parameter of the procedure.
  const SQLRETURN rc = SQLProcedureColumns(st, catalogArg.ptr(), catalogArg.len(), ownerArg.ptr(), ownerArg.len(),
                                           nameArg.ptr(), nameArg.len(), nullptr, 0);
  if (!Succeeded(rc)) {
    DebugLog(GetErrorText(SQL_HANDLE_STMT, st));
    return;
  }
  // Uses SQLProcedureColumns columns 3 PROCEDURE_NAME (bound, never read), 4 COLUMN_NAME, 5
  // COLUMN_TYPE, 6 DATA_TYPE, 7 TYPE_NAME, 8 COLUMN_SIZE, 10 DECIMAL_DIGITS and 12 NULLABLE.
  TBoundText procName(129), column(129), typeName(65);
  TBoundShort columnType, dataType, digits, nullable;
  TBoundLong size;
  procName.bind(st, 3);
  column.bind(st, 4);
  columnType.bind(st, 5);
  dataType.bind(st, 6);
  typeName.bind(st, 7);
  size.bind(st, 8);
  digits.bind(st, 10);
  nullable.bind(st, 12);
  if (!proc->ParamList)
    proc->ParamList = new QList<TDBProcFields*>;
  // The parameters are cleared only after a call that succeeded, so a failed call leaves the old
  // ones in place.
  proc->clearParams();
  for (;;) {
    const SQLRETURN frc = SQLFetch(st);
    if (frc == SQL_ERROR)
      DebugLog(GetErrorText(SQL_HANDLE_STMT, st));
    if (!Succeeded(frc))
      break;
    auto* p = new TDBProcFields;
    p->ParamName = column.text();
    p->TypeName = typeName.text();
    p->ColumnSize = size.value();
    // ParamType is COLUMN_TYPE, so result-set columns and return values are listed alongside input
    // and output parameters.
    p->ParamType = columnType.value();
    p->DataType = dataType.value();
    p->DecimalDigits = digits.value();
    p->Nullable = nullable.value();
    proc->ParamList->append(p);
  }
}

TDBProcs* TDirectDB::GetProcFromList(TDBProcCollection* procs, const QString& qualifiedName) {
  // The caption is compared whole, as the tree writes it: never split, so that a "." in an owner
  // or a name finds the procedure it belongs to.
  if (procs) {
    for (TDBProcs* p : procs->items) {
      if (!p)
        continue;
      // Example: owner "dbo" and name "a.b" give the caption "dbo.a.b", which matches only that
      // exact text. Without owners, the owner is ignored.
      const QString caption = !usesOwners || p->Owner.isEmpty() ? p->ProcName : p->Owner + u'.' + p->ProcName;
      if (caption == qualifiedName)
        return p;
    }
  }
  // A procedure that is not found is shown to the user before null is returned.
  ShowInfo(QStringLiteral("Procedure not found"));
  return nullptr;
}

QString TDirectDB::fetchViewDDL(const QString& query) {
  QString text;
  // Uses the main statement, not a catalog statement of its own.
  if (ExecSQL(query)) {
    // A column count other than 1 is only logged, and column 1 is still read.
    if (NumResultCols() != 1)
      DebugLog(QStringLiteral("Inside TDirectDB::fetchViewDDL. Number of columns in the getDDLScript is not 1"));
    // Column 1 of every row is joined with no separator between rows.
    while (Fetch())
      text += GetData(1, 32700, QString());
  }
  // The cursor is closed even when ExecSQL failed; an empty text then comes back.
  CloseCursor();
  return text;
}

