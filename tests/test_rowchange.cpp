// The check after a statement that changes rows: which diagnostics tell of a value the server
// altered, and the row editor's statements on MariaDB, whose driver says nothing of a value the
// server refused or cut: each fails with the server's text and leaves the table as it was; an
// update there is judged by the rows its key matches, whatever the driver counts as changed.
#include "app/InsUpd.h"
#include "app/RowStatement.h"
#include "core/RowChange.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cstring>

namespace {

void exec(TDirectDB& db, const QString& sql) {
  EXPECT_TRUE(db.ExecSQL(sql)) << sql.toStdString() << "\n" << db.GetErrorList().value(0).message.toStdString();
  db.CloseCursor();
}

QString value(TDirectDB& db, const QString& sql, int maxLength = 200) {
  QString v = QStringLiteral("<none>");
  if (db.ExecSQL(sql) && db.Fetch())
    v = db.GetData(1, maxLength, QStringLiteral("NULL"));
  db.CloseCursor();
  return v;
}

} // namespace

TEST(RowChange, DiagnosticsThatTellOfAnAlteredValue) {
  struct TCase {
    const char* state;
    qint32 native;
    bool mysql;
    bool altered;
  };
  const TCase cases[] = {
      {"01004", 0, false, true},   // string data, right truncated
      {"01S07", 0, false, true},   // fractional truncation
      {"22001", 0, false, true},   // string data, right truncation
      {"22003", 0, false, true},   // numeric value out of range
      {"22007", 0, false, true},   // invalid datetime format
      {"01000", 1265, true, true}, // MariaDB: data truncated
      {"01000", 1264, true, true}, // MariaDB: out of range
      {"01000", 1292, true, true}, // MariaDB: incorrect value
      {"01000", 1366, true, true}, // MariaDB: incorrect integer value
      {"01000", 1265, false, false}, // the same code from another server means something else
      {"01000", 1287, true, false},  // MariaDB: deprecated syntax
      {"01S02", 0, false, false},    // option value changed
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TRowChange::IsChangedValue(QByteArray(c.state), c.native, c.mysql), c.altered)
        << c.state << " " << c.native << (c.mysql ? " (MariaDB)" : "");
}

TEST(RowChange, TheRowEditorsStatementsOnMariaDBFailWhenTheServerRefusesOrAltersAValue) {
  KORVEL_REQUIRE_MARIA();
  const TMariaInfo maria = MariaInfo();
  TDirectDB db(nullptr, maria.User, maria.Password, maria.Dsn, true);
  ASSERT_TRUE(db.IsConnected());
  exec(db, QStringLiteral("DROP TABLE IF EXISTS krc_edit"));
  exec(db, QStringLiteral("CREATE TABLE krc_edit (id INT PRIMARY KEY, v BIGINT, n DECIMAL(65,30))"));
  exec(db, QStringLiteral("INSERT INTO krc_edit VALUES (1, 10, 1)"));
  TDBTableHolder holder;
  holder.TableName = QStringLiteral("krc_edit");
  db.FillColumnInformation(&holder);
  ASSERT_TRUE(holder.FieldList);
  auto column = [&](const char* name) -> TRowValue {
    for (const TDBFields* f : *holder.FieldList)
      if (f->FieldName == QLatin1String(name))
        return TRowValue{f, db.FindTypeBySQLType(f->SQLType, f->TypeName), QString()};
    ADD_FAILURE() << name;
    return TRowValue{};
  };
  auto with = [&](const char* name, const QString& text) {
    TRowValue v = column(name);
    v.text = text;
    return v;
  };
  struct TCase {
    const char* label;
    TRowStatement statement;
    qint64 rows;        // -2: fails
    const char* said;   // in the failure text
  };
  const QString cut = QStringLiteral("0.1234567890123456789012345678901");
  const QList<TCase> cases = {
      {"an insert the server refuses", BuildRowInsert(db.SqlText(), QString(), holder.TableName,
                                                      {with("id", "2"), with("v", "12abc"), with("n", "1")}),
       -2, "1265"},
      // The column's declared scale tells of these before they are sent.
      {"an insert whose decimal the server would cut", BuildRowInsert(db.SqlText(), QString(), holder.TableName,
                                                                      {with("id", "3"), with("v", "3"), with("n", cut)}),
       -2, "keeps 30 digit(s) after the point"},
      {"an update whose decimal the server would make 0",
       BuildRowUpdate(db.SqlText(), QString(), holder.TableName, {with("n", "1e-50")}, {with("id", "1")}), -2,
       "keeps 30 digit(s) after the point"},
      {"an update that keeps its value", BuildRowUpdate(db.SqlText(), QString(), holder.TableName, {with("n", "2.5")},
                                                        {with("id", "1")}),
       1, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    TRowTransaction transaction(&db);
    ASSERT_TRUE(transaction.Ready());
    QString failure;
    EXPECT_EQ(RunRowStatement(&db, &c.statement, QString(), &failure), c.rows);
    EXPECT_TRUE(failure.contains(QLatin1String(c.said))) << failure.toStdString();
    if (c.rows > 0) {
      EXPECT_TRUE(transaction.Commit());
    }
  }
  EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM krc_edit")), QStringLiteral("1"));
  EXPECT_EQ(value(db, QStringLiteral("SELECT n FROM krc_edit WHERE id = 1")), QStringLiteral("2.500000000000000000000000000000"));
  ClearHolderDetails(&holder);
}

TEST(RowChange, AnUpdateOnMariaDBToTheValuesTheRowHoldsFindsItsRow) {
  // MariaDB's driver counts the rows an update changed, not those its key matched: an update to
  // the values the row already holds is still done, and the rows its key matches decide, also where
  // one of two matched rows changes.
  KORVEL_REQUIRE_MARIA();
  const TMariaInfo maria = MariaInfo();
  TDirectDB db(nullptr, maria.User, maria.Password, maria.Dsn, true);
  ASSERT_TRUE(db.IsConnected());
  exec(db, QStringLiteral("DROP TABLE IF EXISTS krc_same"));
  exec(db, QStringLiteral("CREATE TABLE krc_same (id INT, c6 VARCHAR(10), n INT)"));
  exec(db, QStringLiteral("INSERT INTO krc_same VALUES (42, '', 7), (43, 'x', 1), (43, 'x', 1), (44, 'x', 1), "
                          "(44, 'y', 1)"));
  TDBTableHolder holder;
  holder.TableName = QStringLiteral("krc_same");
  db.FillColumnInformation(&holder);
  ASSERT_TRUE(holder.FieldList);
  auto with = [&](const char* name, const QString& text) {
    for (const TDBFields* f : *holder.FieldList)
      if (f->FieldName == QLatin1String(name))
        return TRowValue{f, db.FindTypeBySQLType(f->SQLType, f->TypeName), text};
    ADD_FAILURE() << name;
    return TRowValue{};
  };
  const QString twoRows = QStringLiteral("2 records were updated, where the command meant one.");
  struct TCase {
    const char* label;
    const char* column;
    QString value;
    QString key;
    TRowRun run;
    QStringList asked; // the boxes shown (the question is answered No)
  };
  const QList<TCase> cases = {
      {"a text that is '' already", "c6", QString(), QStringLiteral("42"), TRowRun::Changed, {}},
      {"a number it holds already", "n", QStringLiteral("7"), QStringLiteral("42"), TRowRun::Changed, {}},
      {"a key that matches no row", "c6", QString(), QStringLiteral("41"), TRowRun::Unchanged,
       {QStringLiteral("No record was updated.")}},
      {"a key that matches two rows holding the value", "c6", QStringLiteral("x"), QStringLiteral("43"),
       TRowRun::Unchanged,
       {twoRows + QStringLiteral(" Keep the change?"), QStringLiteral("The change was rolled back: ") + twoRows}},
      {"a key that matches two rows, one holding the value", "c6", QStringLiteral("x"), QStringLiteral("44"),
       TRowRun::Unchanged,
       {twoRows + QStringLiteral(" Keep the change?"), QStringLiteral("The change was rolled back: ") + twoRows}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    Prompts().Clear();
    Prompts().AnswerBox(mrNo);
    const TRowStatement update = BuildRowUpdate(db.SqlText(), QString(), holder.TableName,
                                                {with(c.column, c.value)}, {with("id", c.key)});
    EXPECT_EQ(RunRowCommand(&db, &update, QString(), QStringLiteral("updated"), nullptr), c.run);
    EXPECT_EQ(Prompts().AskedTexts(), c.asked);
  }
  Prompts().Clear();
  EXPECT_EQ(value(db, QStringLiteral("SELECT group_concat(concat_ws('|', id, c6, n) ORDER BY id, c6) FROM krc_same")),
            QStringLiteral("42||7,43|x|1,43|x|1,44|x|1,44|y|1"));
  ClearHolderDetails(&holder);
}

TEST(RowChange, AStatementWhoseWarningsCannotBeReadFailsAloud) {
  // On MariaDB the server's warnings are the only word of a value it cut. When they cannot be
  // read (here the session ends between the statement and the check), the statement is not
  // passed as done: it is refused, with why.
  KORVEL_REQUIRE_MARIA();
  const TMariaInfo maria = MariaInfo();
  TDirectDB db(nullptr, maria.User, maria.Password, maria.Dsn, true), other(nullptr, maria.User, maria.Password, maria.Dsn, true);
  ASSERT_TRUE(db.IsConnected() && other.IsConnected());
  exec(db, QStringLiteral("DROP TABLE IF EXISTS krc_warn"));
  exec(db, QStringLiteral("CREATE TABLE krc_warn (id INT)"));
  const QString session = value(db, QStringLiteral("SELECT CONNECTION_ID()"));
  TRowChange change(&db);
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, db.GetHDBC(), &stmt)));
  const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"INSERT INTO krc_warn VALUES (1)", SQL_NTS);
  EXPECT_TRUE(SQL_SUCCEEDED(rc));
  exec(other, QStringLiteral("KILL CONNECTION ") + session);
  EXPECT_TRUE(WaitFor([&] { return value(other, QStringLiteral("SELECT count(*) FROM information_schema.PROCESSLIST WHERE ID = ") + session) == QStringLiteral("0"); }, 5000));
  const TRowChange::TVerdict verdict = change.Check(stmt, rc, 1);
  EXPECT_EQ(verdict.outcome, TRowChange::TOutcome::Refused);
  EXPECT_TRUE(verdict.message.contains(QStringLiteral("warnings"))) << verdict.message.toStdString();
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

TEST(RowChange, AChangeATableCannotTakeBackIsSaidToStand) {
  // Where strict mode is off, MariaDB cuts a value with no more than a warning; a MyISAM or Aria
  // table keeps the row whatever the rollback (the server says so with warning 1196). The row
  // editor's statement fails, and says that the change stands rather than that it was not made.
  KORVEL_REQUIRE_MARIA();
  const TMariaInfo maria = MariaInfo();
  struct TCase {
    const char* engine;
    bool stands;
  };
  const TCase cases[] = {{"InnoDB", false}, {"MyISAM", true}, {"Aria", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.engine);
    TDirectDB db(nullptr, maria.User, maria.Password, maria.Dsn, true);
    ASSERT_TRUE(db.IsConnected());
    exec(db, QStringLiteral("SET SESSION sql_mode = ''"));
    exec(db, QStringLiteral("DROP TABLE IF EXISTS krc_engine"));
    exec(db, QStringLiteral("CREATE TABLE krc_engine (id INT PRIMARY KEY, v BIGINT) ENGINE=") + QLatin1String(c.engine));
    TDBTableHolder holder;
    holder.TableName = QStringLiteral("krc_engine");
    db.FillColumnInformation(&holder);
    ASSERT_TRUE(holder.FieldList);
    QList<TRowValue> values;
    for (const TDBFields* f : *holder.FieldList)
      values << TRowValue{f, db.FindTypeBySQLType(f->SQLType, f->TypeName),
                          f->FieldName == QStringLiteral("id") ? QStringLiteral("1") : QStringLiteral("12abc")};
    const TRowStatement insert = BuildRowInsert(db.SqlText(), QString(), holder.TableName, values);
    QString failure;
    {
      TRowTransaction transaction(&db);
      ASSERT_TRUE(transaction.Ready());
      EXPECT_EQ(RunRowStatement(&db, &insert, QString(), &failure), -2);
    }
    EXPECT_EQ(failure.contains(QStringLiteral("The change stands as the server kept it")), c.stands) << failure.toStdString();
    EXPECT_EQ(failure.contains(QStringLiteral("The change was not made.")), !c.stands) << failure.toStdString();
    EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM krc_engine")), c.stands ? QStringLiteral("1") : QStringLiteral("0"));
    ClearHolderDetails(&holder);
  }
}

TEST(RowChange, TheRowEditorsChangeThatCannotBeCommittedFails) {
  // With auto-commit on, each change of the row editor commits on its own. A deferred foreign key
  // refuses the commit: the change fails with the driver's text and is not in the table, on a
  // later commit either (SQLite keeps its transaction open after a commit that failed).
  const QString dsn = NewSqliteDsn(nullptr, "krc_commit");
  TDirectDB db(nullptr, "u", "p", dsn, true);
  ASSERT_TRUE(db.IsConnected());
  exec(db, QStringLiteral("PRAGMA foreign_keys = ON"));
  exec(db, QStringLiteral("CREATE TABLE krc_parent (id integer primary key)"));
  exec(db, QStringLiteral("CREATE TABLE krc_child (id integer primary key, parent integer REFERENCES krc_parent (id) "
                          "DEFERRABLE INITIALLY DEFERRED)"));
  TDBTableHolder holder;
  holder.TableName = QStringLiteral("krc_child");
  db.FillColumnInformation(&holder);
  ASSERT_TRUE(holder.FieldList);
  QList<TRowValue> values;
  for (const TDBFields* f : *holder.FieldList)
    values << TRowValue{f, db.FindTypeBySQLType(f->SQLType, f->TypeName),
                        f->FieldName == QStringLiteral("id") ? QStringLiteral("1") : QStringLiteral("7")};
  const TRowStatement insert = BuildRowInsert(db.SqlText(), QString(), holder.TableName, values);
  QString failure;
  EXPECT_EQ(RunRowStatement(&db, &insert, QString(), &failure), -2);
  EXPECT_TRUE(failure.contains(QStringLiteral("The change could not be committed."))) << failure.toStdString();
  exec(db, QStringLiteral("INSERT INTO krc_parent VALUES (7)"));
  EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM krc_child")), QStringLiteral("0"));
  ClearHolderDetails(&holder);
}

TEST(RowChange, TheRowEditorsValuesThatTheColumnWouldChangeInSilenceFail) {
  // PostgreSQL rounds a decimal to its scale, a time to its fraction digits and a number into a
  // real (a typed one fails only where the real does not show it back as typed: 0.1 lands), and
  // drops blanks past a varchar's length; MariaDB rounds into FLOAT and DOUBLE, to the
  // scale of FLOAT(M,D) and DOUBLE(M,D), pads a BINARY(n) value with zero bytes and cuts a
  // DATETIME's fraction; neither says a word. Each such insert or update fails before it is sent,
  // naming the column, and the table stays as it was; values the columns hold land. A binary value
  // longer than its column's length the server refuses aloud.
  struct TServer {
    const char* name;
    QString dsn, user, password;
    const char* table;
  };
  QList<TServer> servers;
  if (PgInfo().Available())
    servers << TServer{"PostgreSQL", PgInfo().Dsn, PgInfo().User, PgInfo().Password,
                       "CREATE TABLE krc_kept (id integer PRIMARY KEY, n numeric(10,2), t timestamp(0), s varchar(3), "
                       "f real, d double precision, b bit(4), vb bit varying(3))"};
  if (MariaInfo().Available())
    servers << TServer{"MariaDB", MariaInfo().Dsn, MariaInfo().User, MariaInfo().Password,
                       "CREATE TABLE krc_kept (id INT PRIMARY KEY, n DECIMAL(10,2), t DATETIME(0), s VARCHAR(3), "
                       "f FLOAT, d DOUBLE, fs FLOAT(7,2), ds DOUBLE(10,2), b BINARY(4), vb VARBINARY(3))"};
  if (servers.isEmpty())
    GTEST_SKIP() << "no server";
  struct TCase {
    const char* column;
    const char* value;
    const char* said;           // in the failure text; "" where the value lands
    const char* only = nullptr; // the one server that has the column
  };
  const TCase cases[] = {
      {"n", "0.125", "keeps 2 digit(s) after the point, and would round 0.125"},
      {"t", "2020-01-02 03:04:05.5", "keeps 0 digit(s) of a second's fraction"},
      {"s", "abc   ", "holds 3 character(s), and the server would drop the blanks"},
      // A typed value lands where the column shows it back as typed: a float's shortest digits.
      {"f", "16777217", "single-precision floats, which do not hold 16777217"},
      {"f", "0.30000001", "single-precision floats, which do not hold 0.30000001"},
      {"d", "9007199254740993", "doubles, which do not hold 9007199254740993"},
      {"d", "0.10000000000000001", "doubles, which do not hold 0.10000000000000001"},
      {"n", "0.12", ""},
      {"t", "2020-01-02 03:04:05", ""},
      {"s", "abc", ""},
      {"f", "0.5", ""},
      {"f", "0.1", ""},
      {"f", "202.57053", ""},
      {"f", "16777216", ""},
      {"d", "9007199254740992", ""},
      // PostgreSQL shows this double in seventeen digits: its shortest sixteen lie half-way to the
      // next double, a bound its shortest form leaves out.
      {"d", "1.1903846317241139e+17", ""},
      {"fs", "0.125", "keeps 2 digit(s) after the point, and would round 0.125", "MariaDB"},
      {"ds", "1.234", "keeps 2 digit(s) after the point, and would round 1.234", "MariaDB"},
      // A binary value is typed in the hex digits the grid shows: "6162" is the two bytes "ab".
      {"b", "6162", "binary values of exactly 4 byte(s), and would pad or cut one of 2", "MariaDB"},
      {"vb", "61626364", "Data too long", "MariaDB"},
      {"b", "10101", "does not match type bit(4)", "PostgreSQL"},
      {"vb", "1010", "bit string too long", "PostgreSQL"},
      {"fs", "0.5", "", "MariaDB"},
      {"ds", "1.25", "", "MariaDB"},
      {"b", "61626364", "", "MariaDB"},
      {"vb", "616263", "", "MariaDB"},
      {"b", "1010", "", "PostgreSQL"},
      {"vb", "101", "", "PostgreSQL"},
  };
  for (const TServer& server : servers) {
    SCOPED_TRACE(server.name);
    TDirectDB db(nullptr, server.user, server.password, server.dsn, true);
    ASSERT_TRUE(db.IsConnected());
    exec(db, QStringLiteral("DROP TABLE IF EXISTS krc_kept"));
    exec(db, QString::fromLatin1(server.table));
    exec(db, QStringLiteral("INSERT INTO krc_kept (id) VALUES (1)"));
    TDBTableHolder holder;
    holder.TableName = QStringLiteral("krc_kept");
    db.FillColumnInformation(&holder);
    ASSERT_TRUE(holder.FieldList);
    auto with = [&](const char* name, const QString& text, bool key = false) {
      for (const TDBFields* f : *holder.FieldList)
        if (f->FieldName == QLatin1String(name))
          return TRowValue{f, db.FindTypeBySQLType(f->SQLType, f->TypeName), text, key};
      ADD_FAILURE() << name;
      return TRowValue{};
    };
    int id = 1;
    for (const TCase& c : cases) {
      if (c.only && std::strcmp(c.only, server.name) != 0)
        continue;
      const bool fails = *c.said != 0;
      const QString value = QString::fromLatin1(c.value);
      const TRowStatement statements[] = {
          BuildRowInsert(db.SqlText(), QString(), holder.TableName,
                         {with("id", QString::number(++id)), with(c.column, value)}),
          BuildRowUpdate(db.SqlText(), QString(), holder.TableName, {with(c.column, value)}, {with("id", "1", true)}),
      };
      for (const TRowStatement& statement : statements) {
        SCOPED_TRACE(QStringLiteral("%1 = '%2' by %3").arg(QLatin1String(c.column), value, statement.sql.left(6)).toStdString());
        TRowTransaction transaction(&db);
        ASSERT_TRUE(transaction.Ready());
        QString failure;
        EXPECT_EQ(RunRowStatement(&db, &statement, QString(), &failure), fails ? -2 : 1) << failure.toStdString();
        if (fails) {
          // The check's own failure names the column; a refusal is the server's error.
          if (failure.isEmpty())
            failure = db.GetErrorList().value(0).message;
          EXPECT_TRUE(failure.contains(QLatin1String(c.said))) << failure.toStdString();
          if (failure.startsWith(QStringLiteral("The value of column "))) {
            EXPECT_TRUE(failure.startsWith(QStringLiteral("The value of column ") + QLatin1String(c.column) + u' '))
                << failure.toStdString();
          }
        } else {
          EXPECT_TRUE(transaction.Commit());
        }
      }
    }
    const QString landed = QStringLiteral("SELECT count(*) FROM krc_kept WHERE n = 0.125 OR (f > 0.29 AND f < 0.31) OR s <> 'abc' "
                                          "OR t <> '2020-01-02 03:04:05'");
    EXPECT_EQ(value(db, landed), QStringLiteral("0"));
    const auto lands = std::count_if(std::begin(cases), std::end(cases), [&server](const TCase& c) {
      return *c.said == 0 && (!c.only || std::strcmp(c.only, server.name) == 0);
    });
    EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM krc_kept")), QString::number(1 + lands));
    ClearHolderDetails(&holder);
  }
}

TEST(RowChange, TheRowEditorChecksTheTableItsStatementNamesWithoutAnOwner) {
  // A search path whose first schema exists but does not hold the table: the statement's name
  // alone finds the table in the next schema, whose declared types the values are checked against.
  KORVEL_REQUIRE_PG();
  const TPgInfo pg = PgInfo();
  TDirectDB db(nullptr, pg.User, pg.Password, pg.Dsn, true);
  ASSERT_TRUE(db.IsConnected());
  exec(db, QStringLiteral("DROP TABLE IF EXISTS public.krc_path"));
  exec(db, QStringLiteral("CREATE TABLE public.krc_path (id integer PRIMARY KEY, n numeric(10,2))"));
  exec(db, QStringLiteral("CREATE SCHEMA IF NOT EXISTS krc_first"));
  exec(db, QStringLiteral("SET search_path = krc_first, public"));
  TDBTableHolder holder;
  holder.Owner = QStringLiteral("public");
  holder.TableName = QStringLiteral("krc_path");
  db.FillColumnInformation(&holder);
  ASSERT_TRUE(holder.FieldList);
  QList<TRowValue> values;
  for (const TDBFields* f : *holder.FieldList)
    values << TRowValue{f, db.FindTypeBySQLType(f->SQLType, f->TypeName),
                        f->FieldName == QStringLiteral("id") ? QStringLiteral("1") : QStringLiteral("0.125")};
  const TRowStatement insert = BuildRowInsert(db.SqlText(), QString(), holder.TableName, values);
  QString failure;
  {
    TRowTransaction transaction(&db);
    ASSERT_TRUE(transaction.Ready());
    EXPECT_EQ(RunRowStatement(&db, &insert, QString(), &failure), -2);
  }
  EXPECT_TRUE(failure.contains(QStringLiteral("keeps 2 digit(s) after the point, and would round 0.125"))) << failure.toStdString();
  EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM public.krc_path")), QStringLiteral("0"));
  ClearHolderDetails(&holder);
}

TEST(RowChange, TheRowEditorsBinaryValuesLandAsTheBytesTheirHexDigitsGive) {
  // The browse grid shows a binary value (MariaDB's BINARY, VARBINARY, BLOB and BIT, PostgreSQL's
  // bytea, SQLite's blob) as its bytes in hex digits, and the user types hex digits for one. An
  // insert, an update and a delete, with a binary key and binary values (a NUL, 0xFF, a value of
  // about 70 KB), land exactly the bytes the digits give, as the server's own hex() shows them;
  // text that is no hex digits fails before anything is sent, except on SQLite, which keeps such a
  // text in a BLOB column as a text (and the grid shows it so): there it lands as that text, and a
  // key of it finds no blob.
  struct TServer {
    const char* name;
    QString dsn, user, password;
    const char* table;
    const char* hex;    // the server's upper-case hex digits of the bytes of %1
    const char* length; // and their count
  };
  QList<TServer> servers;
  if (MariaInfo().Available())
    servers << TServer{"MariaDB", MariaInfo().Dsn, MariaInfo().User, MariaInfo().Password,
                       "CREATE TABLE krc_bytes (k VARBINARY(16) PRIMARY KEY, id INT, b LONGBLOB, vb VARBINARY(8), "
                       "fb BINARY(4), bt BIT(12))",
                       "HEX(CAST(%1 AS BINARY))", "LENGTH(CAST(%1 AS BINARY))"};
  if (PgInfo().Available())
    servers << TServer{"PostgreSQL", PgInfo().Dsn, PgInfo().User, PgInfo().Password,
                       "CREATE TABLE krc_bytes (k bytea PRIMARY KEY, id integer, b bytea, vb bytea, fb bytea, bt bytea)",
                       "upper(encode(%1, 'hex'))", "length(%1)"};
  servers << TServer{"SQLite", NewSqliteDsn(nullptr, "krc_bytes"), "u", "p",
                     "CREATE TABLE krc_bytes (k BLOB PRIMARY KEY, id integer, b BLOB, vb BLOB, fb BLOB, bt BLOB)",
                     "hex(%1)", "length(%1)"};
  QByteArray large(70001, '\0');
  for (qsizetype i = 0; i < large.size(); ++i)
    large[i] = char((i * 7919) >> 3);
  struct TCase {
    const char* label;
    const char* column;
    QByteArray key, value, updated;
    const char* only = nullptr; // the one server that has the column's type
  };
  const TCase cases[] = {
      {"short bytes", "b", QByteArray("\x01\x02\xAB", 3), QByteArray("\x10\x20", 2), QByteArray("\x7F", 1)},
      {"NUL bytes", "b", QByteArray("\0a\0", 3), QByteArray("a\0b\0", 4), QByteArray("\0", 1)},
      {"0xFF bytes", "b", QByteArray("\xFF\xFF", 2), QByteArray("\xFF\x00\xFF", 3), QByteArray("\xFF", 1)},
      {"a long value", "b", QByteArray("\x00\xFF\x00\xFF\x01", 5), large, large.mid(1)},
      {"a varying binary value", "vb", QByteArray("vb"), QByteArray("\x00\x00\xFE", 3), QByteArray("\x01\0\0\0\0\0\0\x02", 8)},
      {"a fixed binary value", "fb", QByteArray("fb"), QByteArray("\x00\x01\x02\xFF", 4), QByteArray("abcd")},
      {"a BIT value", "bt", QByteArray("bt"), QByteArray("\x0F\xFF", 2), QByteArray("\x00\x05", 2), "MariaDB"},
  };
  struct TRefusal {
    const char* column;
    const char* typed;
  };
  // Not hex digits: a stray character, an odd count of digits, a text.
  const TRefusal refusals[] = {{"b", "0G"}, {"b", "ABC"}, {"vb", "hello"}, {"b", "0x00FF"}};
  for (const TServer& server : servers) {
    SCOPED_TRACE(server.name);
    TDirectDB db(nullptr, server.user, server.password, server.dsn, true);
    ASSERT_TRUE(db.IsConnected());
    exec(db, QStringLiteral("DROP TABLE IF EXISTS krc_bytes"));
    exec(db, QString::fromLatin1(server.table));
    TDBTableHolder holder;
    holder.TableName = QStringLiteral("krc_bytes");
    db.FillColumnInformation(&holder);
    ASSERT_TRUE(holder.FieldList);
    auto with = [&](const char* name, const QByteArray& bytes, bool key = false) {
      const QString shown = QString::fromLatin1(bytes.toHex().toUpper());
      for (const TDBFields* f : *holder.FieldList)
        if (f->FieldName == QLatin1String(name))
          return TRowValue{f, db.FindTypeBySQLType(f->SQLType, f->TypeName), shown, key};
      ADD_FAILURE() << name;
      return TRowValue{};
    };
    auto id = [&](int n) {
      for (const TDBFields* f : *holder.FieldList)
        if (f->FieldName == QLatin1String("id"))
          return TRowValue{f, db.FindTypeBySQLType(f->SQLType, f->TypeName), QString::number(n)};
      return TRowValue{};
    };
    auto hexOf = [&](const char* column, int row) {
      return value(db, QStringLiteral("SELECT %1 FROM krc_bytes WHERE id = %2")
                           .arg(QString::fromLatin1(server.hex).arg(QLatin1String(column)))
                           .arg(row),
                   1 << 20);
    };
    auto run = [&](const TRowStatement& statement, QString* failure = nullptr) {
      TRowTransaction transaction(&db);
      EXPECT_TRUE(transaction.Ready());
      QString why;
      const qint64 rows = RunRowStatement(&db, &statement, QString(), &why);
      if (rows > 0) {
        EXPECT_TRUE(transaction.Commit());
      }
      if (failure)
        *failure = why.isEmpty() ? db.GetErrorList().value(0).message : why;
      return rows;
    };
    int row = 0;
    for (const TCase& c : cases) {
      if (c.only && std::strcmp(c.only, server.name) != 0)
        continue;
      SCOPED_TRACE(c.label);
      ++row;
      const QString column = QLatin1String(c.column);
      auto hexIs = [&](const char* what, const QByteArray& bytes) {
        const QString got = hexOf(c.column, row);
        EXPECT_EQ(got.size(), bytes.size() * 2) << what << ": " << got.left(80).toStdString();
        EXPECT_TRUE(got == QString::fromLatin1(bytes.toHex().toUpper())) << what << ": " << got.left(80).toStdString();
        EXPECT_EQ(value(db, QStringLiteral("SELECT %1 FROM krc_bytes WHERE id = %2")
                                .arg(QString::fromLatin1(server.length).arg(column))
                                .arg(row)),
                  QString::number(bytes.size()))
            << what;
      };
      QString failure;
      EXPECT_EQ(run(BuildRowInsert(db.SqlText(), QString(), holder.TableName,
                                   {with("k", c.key), id(row), with(c.column, c.value)}),
                    &failure),
                1)
          << failure.toStdString();
      EXPECT_EQ(hexOf("k", row), QString::fromLatin1(c.key.toHex().toUpper())) << "the key";
      hexIs("inserted", c.value);
      EXPECT_EQ(run(BuildRowUpdate(db.SqlText(), QString(), holder.TableName, {with(c.column, c.updated)},
                                   {with("k", c.key, true)}),
                    &failure),
                1)
          << failure.toStdString();
      hexIs("updated", c.updated);
      EXPECT_EQ(run(BuildRowDelete(db.SqlText(), QString(), holder.TableName, {with("k", c.key, true)}), &failure), 1)
          << failure.toStdString();
      EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM krc_bytes WHERE id = %1").arg(row)), QStringLiteral("0"));
    }
    for (const TRefusal& r : refusals) {
      SCOPED_TRACE(QStringLiteral("%1 typed as %2").arg(QLatin1String(r.column), QLatin1String(r.typed)).toStdString());
      TRowValue typed = with(r.column, QByteArray());
      typed.text = QLatin1String(r.typed);
      QString failure;
      const bool sqlite = std::strcmp(server.name, "SQLite") == 0;
      if (sqlite) {
        EXPECT_EQ(run(BuildRowInsert(db.SqlText(), QString(), holder.TableName, {with("k", "kept"), id(99), typed}),
                      &failure),
                  1)
            << failure.toStdString();
        EXPECT_EQ(value(db, QStringLiteral("SELECT typeof(%1) || ':' || %1 FROM krc_bytes WHERE id = 99")
                                .arg(QLatin1String(r.column))),
                  QStringLiteral("text:") + QLatin1String(r.typed));
        TRowValue key = with("k", QByteArray());
        key.text = QLatin1String(r.typed);
        key.key = true;
        EXPECT_EQ(run(BuildRowDelete(db.SqlText(), QString(), holder.TableName, {key}), &failure), 0);
        exec(db, QStringLiteral("DELETE FROM krc_bytes WHERE id = 99"));
        continue;
      }
      EXPECT_EQ(run(BuildRowInsert(db.SqlText(), QString(), holder.TableName, {with("k", "refused"), id(99), typed}),
                    &failure),
                -2);
      EXPECT_TRUE(failure.startsWith(QStringLiteral("The value of column ") + QLatin1String(r.column) + u' ') &&
                  failure.contains(QStringLiteral("hex digits")) && failure.endsWith(QStringLiteral("The change was not made.")))
          << failure.toStdString();
      TRowValue key = with("k", QByteArray());
      key.text = QLatin1String(r.typed);
      key.key = true;
      EXPECT_EQ(run(BuildRowDelete(db.SqlText(), QString(), holder.TableName, {key}), &failure), -2);
      EXPECT_TRUE(failure.startsWith(QStringLiteral("The key column k ")) && failure.contains(QStringLiteral("hex digits")))
          << failure.toStdString();
    }
    EXPECT_EQ(value(db, QStringLiteral("SELECT count(*) FROM krc_bytes")), QStringLiteral("0"));
    ClearHolderDetails(&holder);
  }
}
