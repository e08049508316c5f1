#include "core/DeclaredTypes.h"
#include "core/Glob.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"

#include <algorithm>

bool ReadDeclaredTypes(TDirectDB* db, const QString& owner, const QString& table, QHash<QString, TDeclaredType>* types) {
  if (!types)
    return false;
  types->clear();
  const TValueServer server = ValueServerOf(db->GetDBMSName());
  if (server != TValueServer::PostgreSQL && server != TValueServer::MariaDB && server != TValueServer::SQLite)
    return false;
  // Without an owner, the table the statement's unqualified name finds: on PostgreSQL the first of
  // the search path that holds it (which need not be current_schema(), the first schema of the
  // path that exists), on MariaDB the session's database's.
  // SQLite: the declared type as written, and whether the table is STRICT (whose ANY keeps each
  // value as its class, where a declared ANY has NUMERIC affinity elsewhere); a SQLite that lists
  // no tables' kinds (before 3.37) fails the query, and the types stay unread.
  const bool pg = server == TValueServer::PostgreSQL;
  const bool sqlite = server == TValueServer::SQLite;
  const char* const sql =
      pg ? "SELECT column_name, lower(data_type), character_maximum_length, numeric_precision, numeric_scale,"
           " datetime_precision, CASE WHEN domain_name IS NULL THEN 0 ELSE 1 END,"
           " COALESCE((SELECT 'enum(' || string_agg('''' || replace(e.enumlabel, '''', '''''') || '''', ','"
           " ORDER BY e.enumsortorder) || ')' FROM pg_catalog.pg_enum e JOIN pg_catalog.pg_type t ON t.oid = e.enumtypid"
           " JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace WHERE t.typname = udt_name AND n.nspname = udt_schema),"
           " ''), 0 FROM information_schema.columns"
           " WHERE table_schema = COALESCE(NULLIF(?, ''), (SELECT n.nspname FROM pg_catalog.pg_class c"
           " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE c.oid = to_regclass(?)))"
           " AND table_name = ?"
      : sqlite ? "SELECT p.name, lower(p.type), -1, -1, -1, -1, 0, '', COALESCE((SELECT l.\"strict\" FROM"
                 " pragma_table_list(?) l WHERE l.schema = 'main'), 0) FROM pragma_table_info(?) p"
               : "SELECT COLUMN_NAME, LOWER(DATA_TYPE), CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE,"
                 " DATETIME_PRECISION, 0, COLUMN_TYPE, 0 FROM information_schema.COLUMNS"
                 " WHERE TABLE_SCHEMA = COALESCE(NULLIF(?, ''), DATABASE()) AND TABLE_NAME = ?";
  TStatementGuard st(db);
  if (st.handle() == SQL_NULL_HSTMT)
    return false;
  const QByteArray texts[3] = {(sqlite ? table : owner).toUtf8(), (pg ? db->SqlText().QuotedName(table) : table).toUtf8(), table.toUtf8()};
  const int count = pg ? 3 : 2; // SQLite's two are the table's name
  SQLLEN lengths[3] = {SQLLEN(texts[0].size()), SQLLEN(texts[1].size()), SQLLEN(texts[2].size())};
  SQLRETURN rc = SQL_SUCCESS;
  for (int i = 0; i < count && SQL_SUCCEEDED(rc); ++i)
    rc = SQLBindParameter(st.handle(), SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                          SQLULEN(std::max<qsizetype>(texts[i].size(), 1)), 0, const_cast<char*>(texts[i].constData()),
                          lengths[i], &lengths[i]);
  if (SQL_SUCCEEDED(rc))
    rc = SQLExecDirect(st.handle(), (SQLCHAR*)sql, SQL_NTS);
  if (!SQL_SUCCEEDED(rc)) {
    DebugLog(QStringLiteral("The declared types of the columns could not be read: ") +
             db->GetErrorText(SQL_HANDLE_STMT, st.handle()));
    return false;
  }
  TRowReader reader(db, 4096, st.handle());
  reader.Begin(9);
  auto number = [&reader](int column) -> qint64 {
    bool null = false;
    const QByteArrayView v = reader.Value(column, &null);
    qint64 n = -1;
    return !null && ReadInt64(v, n) ? n : -1;
  };
  while (reader.Fetch()) {
    TDeclaredType t;
    t.dataType = QString::fromUtf8(reader.Value(2));
    t.length = number(3);
    t.precision = int(number(4));
    t.scale = int(number(5));
    t.fraction = int(number(6));
    t.domain = number(7) == 1;
    t.columnType = QString::fromUtf8(reader.Value(8));
    t.strict = number(9) == 1;
    types->insert(QString::fromUtf8(reader.Value(1)), t);
  }
  return !types->isEmpty();
}

QStringList DeclaredMembers(const TDeclaredType& type) {
  QStringList members;
  // MariaDB's ENUM and SET; PostgreSQL's enum (a domain's over one too), whose labels come as a list
  // of the same form.
  if (type.dataType != QLatin1String("enum") && type.dataType != QLatin1String("set") &&
      !type.columnType.startsWith(QLatin1String("enum(")))
    return members;
  const QString& t = type.columnType;
  qsizetype i = t.indexOf(u'(');
  if (i < 0)
    return members;
  for (++i; i < t.size() && t.at(i) == u'\'';) {
    QString member;
    qsizetype j = i + 1;
    for (; j < t.size(); ++j) {
      if (t.at(j) != u'\'')
        member += t.at(j);
      else if (j + 1 < t.size() && t.at(j + 1) == u'\'')
        member += t.at(j++);
      else
        break;
    }
    if (j >= t.size())
      return QStringList(); // not closed: no list to trust
    members << member;
    i = j + 1;
    if (i < t.size() && t.at(i) == u',')
      ++i;
  }
  return members;
}

bool ReadResultTypes(TDirectDB* db, const QString& sql, QStringList* types, bool sizes) {
  if (!types)
    return false;
  types->clear();
  // A statement that fails inside a transaction of PostgreSQL's fails the rest of it: the view is
  // made only where each statement commits on its own.
  if (ValueServerOf(db->GetDBMSName()) != TValueServer::PostgreSQL || !db->GetConnOptions().autoCommit)
    return false;
  QString query = sql.trimmed();
  while (query.endsWith(u';'))
    query = query.chopped(1).trimmed();
  TStatementGuard st(db);
  if (st.handle() == SQL_NULL_HSTMT)
    return false;
  auto run = [&st](const QByteArray& text) {
    SQLFreeStmt(st.handle(), SQL_CLOSE);
    return SQL_SUCCEEDED(SQLExecDirect(st.handle(), (SQLCHAR*)text.constData(), SQLINTEGER(text.size())));
  };
  // The user's query stands on lines of its own: a line comment at its end ends there.
  if (!run("CREATE TEMPORARY VIEW korvel_result_types AS\n" + query.toUtf8() + "\n")) {
    DebugLog(QStringLiteral("The types of the query's columns could not be read: ") +
             db->GetErrorText(SQL_HANDLE_STMT, st.handle()));
    return false;
  }
  if (run(QByteArray("SELECT format_type(atttypid, ") + (sizes ? "atttypmod" : "NULL") +
          ") FROM pg_attribute WHERE attrelid = 'pg_temp.korvel_result_types'::regclass AND attnum > 0 ORDER BY attnum")) {
    TRowReader reader(db, 1024, st.handle());
    reader.Begin(1);
    while (reader.Fetch())
      *types << QString::fromUtf8(reader.Value(1));
  }
  run("DROP VIEW pg_temp.korvel_result_types");
  return !types->isEmpty();
}

namespace {

// SQLite keeps each value as its class whatever its column's declared type says: per column of the
// query, the classes its values hold, read in one pass, and the type of SQLite's names that holds
// them all where the declared one does not ("text" for a text or blob in a column of numbers,
// "numeric" for a double in a column of INTEGER affinity); "" where the declared type does.
QStringList SqliteHeldTypes(TDirectDB* db, const QString& sql, const QList<TDBFields*>& columns) {
  QString query = sql.trimmed();
  while (query.endsWith(u';'))
    query = query.chopped(1).trimmed();
  QStringList names, reads;
  for (qsizetype i = 1; i <= columns.size(); ++i) {
    names << QStringLiteral("c%1").arg(i);
    reads << QStringLiteral("group_concat(DISTINCT typeof(c%1))").arg(i);
  }
  // The query stands on lines of its own: a line comment at its end ends there.
  const QByteArray text = QStringLiteral("WITH korvel_held(%1) AS (\n%2\n) SELECT %3 FROM korvel_held")
                              .arg(names.join(u','), query, reads.join(u','))
                              .toUtf8();
  TStatementGuard st(db);
  if (st.handle() == SQL_NULL_HSTMT ||
      !SQL_SUCCEEDED(SQLExecDirect(st.handle(), (SQLCHAR*)text.constData(), SQLINTEGER(text.size())))) {
    DebugLog(QStringLiteral("The classes of the query's values could not be read: ") +
             db->GetErrorText(SQL_HANDLE_STMT, st.handle()));
    return {};
  }
  QStringList types;
  TRowReader reader(db, 1024, st.handle());
  reader.Begin(int(columns.size()));
  if (!reader.Fetch())
    return {};
  for (qsizetype i = 0; i < columns.size(); ++i) {
    const QByteArrayView held = reader.Value(int(i + 1));
    // A column the driver describes as numbers (a date or time of NUMERIC affinity holds texts).
    const TDBFields& f = *columns.at(i);
    const bool numbers = DeclaredClass(f.SQLType) == TValueClass::Integer ||
                         DeclaredClass(f.SQLType) == TValueClass::Real || f.SQLType == SQL_NUMERIC ||
                         f.SQLType == SQL_DECIMAL;
    const bool texts = held.contains("text") || held.contains("blob");
    types << (numbers && texts                                                   ? QStringLiteral("text")
              : held.contains("real") && SqliteAffinity(f.TypeName) == 'i' ? QStringLiteral("numeric")
                                                                            : QString());
  }
  return types;
}

} // namespace

QStringList ReadSourceTypes(TDirectDB* db, const QString& sql, const QList<TDBFields*>& columns) {
  QStringList types;
  switch (ValueServerOf(db->GetDBMSName())) {
  case TValueServer::PostgreSQL:
    if (!ReadResultTypes(db, sql, &types, true) || types.size() != columns.size())
      types.clear();
    break;
  case TValueServer::MariaDB:
    // A BIT's bits are its precision (its size counts hex digits); the other types the generator
    // reads from the description.
    for (const TDBFields* f : columns)
      types << (IsBitColumn(TValueServer::MariaDB, f->TypeName) && f->cbPrecision > 0
                    ? QStringLiteral("bit(%1)").arg(f->cbPrecision)
                    : QString());
    break;
  case TValueServer::SQLite:
    types = SqliteHeldTypes(db, sql, columns);
    break;
  default:
    break;
  }
  return types;
}
