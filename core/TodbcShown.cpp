// Values shown as the server writes them: the query that the readers for display (the query
// window's grid and text, the unattended output file, browse grids, HTML publishing) run in place
// of the user's, where the driver's own reading of a column would change its values. The contract
// is in Todbc.h.
#include "core/Glob.h"
#include "core/LongValues.h"
#include "core/RowPages.h"
#include "core/SqlLexer.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"
#include "core/ValueIO.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

inline bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Words that make a query write (a data-modifying WITH, SELECT ... INTO, a locking clause) or that
// the server refuses inside a subquery: such a statement runs as it is.
bool WritingWord(QStringView w) {
  static const char* const words[] = {"INTO", "INSERT", "UPDATE", "DELETE", "MERGE", "COPY"};
  for (const char* k : words)
    if (w.compare(QLatin1String(k), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

bool QueryWord(QStringView w) {
  static const char* const words[] = {"SELECT", "WITH", "VALUES", "TABLE"};
  for (const char* k : words)
    if (w.compare(QLatin1String(k), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

// Whether sql is one query that reads the same through a subquery: its first word (after
// comments and opening parentheses) SELECT, WITH, VALUES or TABLE, no second statement after a
// ";", and no word that makes it write. bodyEnd: where the query ends (before the ";" and the
// blanks and comments it may end with). sql is read as the server reads it (options).
bool IsWrappableQuery(const QString& sql, const TSqlLexOptions& options, qsizetype& bodyEnd) {
  TSqlLexer lexer(sql, 0, options);
  TSqlPart part;
  bool first = true, ended = false;
  bodyEnd = 0;
  while (lexer.next(part)) {
    if (part.isComment())
      continue;
    if (part.isQuoted()) {
      if (first || ended)
        return false;
      bodyEnd = part.end;
      continue;
    }
    for (qsizetype i = part.begin; i < part.end;) {
      const QChar c = sql.at(i);
      if (c.isSpace()) {
        ++i;
        continue;
      }
      if (c == u';') {
        ended = true;
        ++i;
        continue;
      }
      if (ended)
        return false; // a second statement
      if (IsSqlNameChar(c)) {
        qsizetype j = i;
        while (j < part.end && IsSqlNameChar(sql.at(j)))
          ++j;
        const QStringView word = QStringView(sql).sliced(i, j - i);
        if (first && !QueryWord(word))
          return false;
        if (WritingWord(word))
          return false;
        first = false;
        i = bodyEnd = j;
        continue;
      }
      if (first && c != u'(')
        return false;
      bodyEnd = ++i;
    }
  }
  return !first;
}

// The SQL types whose values psqlODBC reads through its date structure (no era, no year past 9999,
// no infinity, no zone) or writes its own way (uuids in capitals).
bool DriverRewritesValues(SQLSMALLINT sqlType) {
  switch (sqlType) {
  case SQL_DATE:
  case SQL_TIME:
  case SQL_TIMESTAMP:
  case SQL_TYPE_DATE:
  case SQL_TYPE_TIME:
  case SQL_TYPE_TIMESTAMP:
  case SQL_GUID:
    return true;
  default:
    return false;
  }
}

// Whether sql holds a word of a locking clause that WritingWord lets through (FOR SHARE, FOR KEY
// SHARE, LOCK IN SHARE MODE); names and texts in quotes and comments (read as options say) are
// not read.
bool HoldsLockWord(const QString& sql, const TSqlLexOptions& options) {
  TSqlLexer lexer(sql, 0, options);
  TSqlPart part;
  while (lexer.next(part)) {
    if (part.isComment() || part.isQuoted())
      continue;
    for (qsizetype i = part.begin; i < part.end;) {
      if (!IsSqlNameChar(sql.at(i))) {
        ++i;
        continue;
      }
      qsizetype j = i;
      while (j < part.end && IsSqlNameChar(sql.at(j)))
        ++j;
      const QStringView word = QStringView(sql).sliced(i, j - i);
      if (word.compare(QLatin1String("SHARE"), Qt::CaseInsensitive) == 0 ||
          word.compare(QLatin1String("LOCK"), Qt::CaseInsensitive) == 0)
        return true;
      i = j;
    }
  }
  return false;
}

} // namespace

bool IsReadingQuery(const QString& sql, const TSqlLexOptions& options) {
  qsizetype bodyEnd = 0;
  return IsWrappableQuery(sql, options, bodyEnd) && !HoldsLockWord(sql, options);
}

QString TDirectDB::ShownQuery(const QString& sql, std::vector<TShownColumn>* shown, int keptBytes, TApartPlan* apart,
                              std::function<QString(qsizetype, const QString&)>* read) {
  if (shown)
    shown->clear();
  if (read)
    *read = nullptr;
  if (apart)
    *apart = TApartPlan();
  if (!connected)
    return sql;
  const TSqlLexOptions options = SqlLexOptionsFor(sqlText.Dialect());
  const TValueServer server = ValueServerOf(GetDBMSName());
  // Values are asked for in part by a query without a locking clause only, a piece more than the
  // reader keeps: it reads up to the piece that reaches keptBytes and tells a longer value by the
  // byte after it (TRowReader, TDirectDB::ReadValue).
  const qint64 kept = keptBytes > 0 && server != TValueServer::Other && !HoldsLockWord(sql, options)
                          ? qint64(keptBytes) + KeptMarginBytes
                          : 0;
  // MariaDB's long values apart from their rows, for a reader of whole values: only a plain select
  // of one table, perhaps with a WHERE, is described for that (its values are read as they are,
  // nothing to wrap).
  TTableName plainTable;
  QString plainWhere;
  const bool mariaApart =
      apart && kept == 0 && server == TValueServer::MariaDB && PlainTableSelect(this, sql, plainTable, &plainWhere);
  // MariaDB writes a FLOAT in six digits: any query may have one to read as the double it holds.
  const bool maria = server == TValueServer::MariaDB;
  qsizetype bodyEnd = 0;
  if (!(serverWritesValues || kept > 0 || maria) || !IsWrappableQuery(sql, options, bodyEnd))
    return sql;
  // Where SQLite steps through results, the query is described on a statement of its own: the main
  // statement takes a cursor type only while it is not prepared (TStreamedQuery).
  StaticMainCursor();
  std::optional<TStatementGuard> own;
  SQLHSTMT st = hstmt;
  if (sqliteSteps) {
    own.emplace(this);
    if (own->handle() != SQL_NULL_HSTMT)
      st = own->handle();
  }
  // Prepared and described without a word: a statement that fails here fails aloud when it runs.
  auto prepared = [st](const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return !bytes.contains('\0') && Ok(SQLPrepare(st, (SQLCHAR*)bytes.constData(), SQLINTEGER(bytes.size())));
  };
  QString result = sql;
  SQLSMALLINT n = 0;
  if (prepared(sql) && Ok(SQLNumResultCols(st, &n)) && n > 0) {
    std::vector<TShownColumn> columns(static_cast<size_t>(n));
    QStringList names;
    std::vector<bool> rewritten;
    bool any = false;
    bool described = true;
    for (SQLSMALLINT i = 1; i <= n && described; ++i) {
      char name[256] = {0};
      SQLSMALLINT nameLen = 0, sqlType = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      described = Ok(SQLDescribeCol(st, SQLUSMALLINT(i), (SQLCHAR*)name, SQLSMALLINT(sizeof name), &nameLen, &sqlType,
                                    &size, &digits, &nullable)) &&
                  nameLen < SQLSMALLINT(sizeof name);
      SQLLEN displaySize = 0, descType = 0, concise = 0;
      SQLColAttribute(st, SQLUSMALLINT(i), SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &displaySize);
      SQLColAttribute(st, SQLUSMALLINT(i), SQL_DESC_TYPE, nullptr, 0, nullptr, &descType);
      SQLColAttribute(st, SQLUSMALLINT(i), SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &concise);
      TShownColumn& c = columns[size_t(i - 1)];
      c = TShownColumn{displaySize, SQLSMALLINT(descType)};
      // MariaDB's binary and BIT values as hex digits, as NoteRawBytes marks them on a result run as written.
      if (binaryAsRawBytes && BinaryReadRaw(TValueServer::MariaDB, SQLSMALLINT(concise))) {
        c.form = TShownColumn::RawBytes;
        c.displaySize = std::max<SQLLEN>(displaySize, 2);
      }
      names << QString::fromUtf8(name, nameLen);
      if (maria && sqlType == SQL_REAL)
        c.form = TShownColumn::Single;
      rewritten.push_back((serverWritesValues && DriverRewritesValues(sqlType)) || c.form == TShownColumn::Single);
      any = any || rewritten.back();
    }
    // A column the wrapping has the server write, its expression over e.
    const auto rewrite = [maria](const QString& e) {
      return maria ? QStringLiteral("CAST(%1 AS DOUBLE)").arg(e) : QStringLiteral("(%1)::text").arg(e);
    };
    QList<TDBFields*> fields;
    // PostgreSQL's and MariaDB's long texts and binary values apart from their rows, for a reader of
    // whole values.
    const bool planApart = apart && kept == 0 && (server == TValueServer::PostgreSQL || mariaApart);
    if (described && (server == TValueServer::SQLite || kept > 0))
      described = DescribeResultColumns(&fields, st) && fields.size() == qsizetype(n);
    else if (described && planApart && !(DescribeResultColumns(&fields, st) && fields.size() == qsizetype(n)))
      FreeRecords(&fields);
    if (described && server == TValueServer::SQLite) {
      // Every column in the packed form, the text export's reading.
      const QString packed = ExactSelect(TValueServer::SQLite, sql, fields, sqlText, false, true, TValueServer::Other, kept);
      if (packed != sql && prepared(packed)) {
        for (qsizetype i = 0; i < fields.size(); ++i)
          if (ValuesPacked(TValueServer::SQLite, *fields.at(i)))
            columns[size_t(i)].form = TShownColumn::Packed;
        result = packed;
        if (shown)
          *shown = std::move(columns);
        // Every column is packed (any SQLite column may hold any value), as the plan reads them.
        if (apart && kept == 0 && (!PlanApart(this, sql, fields, false, TValueServer::Other, *apart, false, {}, true) ||
                                    !prepared(apart->query)))
          *apart = TApartPlan();
      }
    } else if (described) {
      QStringList inner, list;
      bool cut = false;
      for (qsizetype i = 0; i < names.size(); ++i) {
        const QString c = QStringLiteral("c%1").arg(i + 1);
        inner << c;
        QString value = c;
        if (rewritten[size_t(i)]) {
          value = rewrite(c);
        } else if (kept > 0) {
          value = KeptValue(server, c, *fields.at(i), kept);
          cut = cut || value != c;
        }
        list << value + QStringLiteral(" AS ") + sqlText.QuotedName(names.at(i));
      }
      // The query stands on lines of its own: a line comment at its end ends there. MariaDB names
      // the columns of a WITH, not those of a subquery.
      const QString wrapped =
          server == TValueServer::MariaDB
              ? QStringLiteral("WITH korvel_shown(%3) AS (\n%2\n)\nSELECT %1\nFROM korvel_shown")
                    .arg(list.join(QStringLiteral(", ")), sql.left(bodyEnd), inner.join(u','))
              : QStringLiteral("SELECT %1\nFROM (\n%2\n) AS korvel_shown(%3)")
                    .arg(list.join(QStringLiteral(", ")), sql.left(bodyEnd), inner.join(u','));
      const bool isWrapped = (any || cut) && prepared(wrapped);
      if (isWrapped)
        result = wrapped;
      // MariaDB's wrapping as a select list over the table's columns, for the pages of a table's rows.
      if (read && isWrapped && maria) {
        std::vector<TDBFields> kinds;
        QStringList as;
        for (qsizetype i = 0; i < names.size(); ++i) {
          kinds.push_back(kept > 0 ? *fields.at(i) : TDBFields());
          as << sqlText.QuotedName(names.at(i));
        }
        *read = [server, kept, kinds, as, rewritten, rewrite](qsizetype i, const QString& expr) {
          const QString value =
              rewritten[size_t(i)] ? rewrite(expr) : kept > 0 ? KeptValue(server, expr, kinds[size_t(i)], kept) : expr;
          return value == expr ? QString() : value + QStringLiteral(" AS ") + as.at(i);
        };
      }
      // The plan reads the other columns as the wrapping does, each under its name, and its result
      // is described as sql is (its values read apart are NULL in an expression of their own).
      if (planApart && !fields.isEmpty()) {
        QStringList forms;
        for (qsizetype i = 0; i < names.size(); ++i) {
          const QString name = sqlText.QuotedName(names.at(i));
          forms << (rewritten[size_t(i)] ? rewrite(name) + QStringLiteral(" AS ") + name : name);
        }
        SQLSMALLINT planned = 0;
        if (!PlanApart(this, sql, fields, false, TValueServer::Other, *apart, false, forms, true) ||
            !prepared(apart->query) || !Ok(SQLNumResultCols(st, &planned)) || planned != apart->locatorColumn)
          apart->Drop();
      }
      if (shown && (isWrapped || (apart && apart->any())))
        *shown = std::move(columns);
    }
    FreeRecords(&fields);
  }
  SQLFreeStmt(st, SQL_CLOSE);
  return result;
}

std::unique_ptr<TRowPages> TDirectDB::PagesOf(const QString& sql, const QString& run,
                                              const std::function<QString(qsizetype, const QString&)>& read,
                                              qsizetype count, int keptBytes, const TMariaKeyedTable* known) {
  // (A text holding a NUL is never paged: the pages' statements are names and marks only.)
  auto made = std::make_unique<TRowPages>(this, sql, run, read, count, 0, keptBytes, known);
  if (!made->on())
    made.reset();
  return made;
}

bool TDirectDB::ExecShown(const QString& sql, int keptBytes, std::unique_ptr<TRowPages>* pages, int rowLimit) {
  EndShownPages();
  if (pages)
    pages->reset();
  if (!connected)
    return ExecSQL(sql);
  std::vector<TShownColumn> shown;
  std::function<QString(qsizetype, const QString&)> read;
  const QString text = ShownQuery(sql, &shown, keptBytes, nullptr, pages ? &read : nullptr);
  if (pages)
    *pages = PagesOf(sql, text, read, qsizetype(shown.size()), keptBytes);
  if (pages && *pages && rowLimit >= 0)
    (*pages)->ReadAtMost(qint64(rowLimit) + 1);
  bool ok = false;
  if (pages && *pages) {
    shownColumns.clear();
    StaticMainCursor();
    const SQLRETURN rc = (*pages)->Execute(hstmt);
    ok = Ok(rc);
    if (rc != SQL_SUCCESS)
      DebugLog(GetErrorText(SQL_HANDLE_STMT, hstmt));
    if (!ok)
      pages->reset();
  } else {
    const TStreamedQuery streamed(this, text);
    ok = ExecSQL(text);
  }
  lastSQL = sql;
  if (ok) {
    shownColumns = std::move(shown);
    NoteRawBytes();
  }
  return ok;
}

void TDirectDB::NoteRawBytes() {
  if (!binaryAsRawBytes || !shownColumns.empty())
    return;
  SQLSMALLINT n = 0;
  if (!Ok(SQLNumResultCols(hstmt, &n)) || n <= 0)
    return;
  std::vector<TShownColumn> columns(static_cast<size_t>(n));
  bool any = false;
  for (SQLSMALLINT i = 1; i <= n; ++i) {
    SQLLEN displaySize = 0, descType = 0, concise = 0;
    SQLColAttribute(hstmt, SQLUSMALLINT(i), SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &displaySize);
    SQLColAttribute(hstmt, SQLUSMALLINT(i), SQL_DESC_TYPE, nullptr, 0, nullptr, &descType);
    SQLColAttribute(hstmt, SQLUSMALLINT(i), SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &concise);
    TShownColumn& c = columns[size_t(i - 1)];
    c.displaySize = displaySize;
    c.sqlType = SQLSMALLINT(descType);
    if (BinaryReadRaw(TValueServer::MariaDB, SQLSMALLINT(concise))) {
      c.form = TShownColumn::RawBytes;
      c.displaySize = std::max<SQLLEN>(displaySize, 2); // BIT(1): one byte, two digits
      any = true;
    }
  }
  if (any)
    shownColumns = std::move(columns);
}
