// INSERT scripts run back as a user runs them: written by the generator on one database, run by the
// korvel program (-q) and by the server's own client on a fresh database that holds the same table,
// and the values that land compared with the source's, byte for byte where the server can show
// bytes. Then scripts whose statements change how the rest of the script is read, run by the
// korvel program.
#include "core/Todbc.h"
#include "export/ExpToScriptGen.h"
#include "support/ScriptClients.h"
#include "support/TestSupport.h"
#include "test_script_shared.h"

#include <QCoreApplication>
#include <QProcess>

using namespace scriptclients;

namespace {

// One database of a test server, as the korvel program and the server's own client reach it.
struct TReplay {
  TDriverKind kind = TDriverKind::SQLite;
  QString dsn, user, password;
  QString database; // the database's name, or the SQLite file
  const char* Name() const {
    return kind == TDriverKind::SQLite ? "SQLite" : kind == TDriverKind::PostgreSQL ? "PostgreSQL" : "MariaDB";
  }
};

// A new empty database of kind's server; false without one.
bool NewReplay(TDriverKind kind, const QString& hint, TReplay& r) {
  r.kind = kind;
  switch (kind) {
  case TDriverKind::SQLite:
    r.dsn = NewSqliteDsn(&r.database, hint);
    r.user = QStringLiteral("u"), r.password = QStringLiteral("p");
    break;
  case TDriverKind::PostgreSQL:
    r.dsn = NewPgDatabaseDsn(hint, &r.database);
    r.user = PgInfo().User, r.password = PgInfo().Password;
    break;
  case TDriverKind::MariaDB:
    r.dsn = NewMariaDatabaseDsn(hint, &r.database);
    r.user = MariaInfo().User, r.password = MariaInfo().Password;
    break;
  }
  return !r.dsn.isEmpty();
}

std::unique_ptr<TDirectDB> Connect(const TReplay& r) {
  auto db = std::make_unique<TDirectDB>(nullptr, r.user, r.password, r.dsn, true);
  EXPECT_TRUE(db->IsConnected()) << r.dsn.toStdString();
  return db;
}

enum class TRunner { Korvel, OwnClient };
const TRunner Runners[] = {TRunner::Korvel, TRunner::OwnClient};
const char* RunnerName(TRunner runner, TDriverKind kind) {
  return runner == TRunner::Korvel                ? "korvel -q"
         : kind == TDriverKind::SQLite           ? "sqlite3"
         : kind == TDriverKind::PostgreSQL       ? "psql"
                                                 : "mariadb";
}

TClientRun RunBack(TRunner runner, const TReplay& r, const QByteArray& script, const QString& mariaInit = {}) {
  if (runner == TRunner::Korvel)
    return RunKorvel(r.dsn, r.user, r.password, script);
  switch (r.kind) {
  case TDriverKind::SQLite:
    return RunSqlite3(r.database, script);
  case TDriverKind::PostgreSQL:
    return RunPsql(r.database, script);
  case TDriverKind::MariaDB:
    return RunMariaClient(r.database, script, mariaInit);
  }
  return {};
}

// The script of query's rows on from, as INSERTs into table, in the default settings (new-line
// mode 0, the terminator GO after every statement) or the new-line mode given.
QByteArray ScriptOf(TDirectDB* from, const QString& query, const QString& table, qint32 mode = NLReplaceCRLF) {
  Settings().QueryTerminator = QStringLiteral("GO");
  TExportToScript settings;
  settings.SetQuery(query);
  settings.SetTableName(table);
  settings.SetNewLineMode(mode);
  TScriptText text;
  GenerateInsertScript(settings, from, text, nullptr);
  return text.Text();
}

// Runs script back by runner on a new database of kind made by the statements create, and reads
// check there.
TRows RunBackAndRead(TRunner runner, TDriverKind kind, const QStringList& create, const QByteArray& script,
                     const QString& check, const std::string& what) {
  TReplay r;
  if (!NewReplay(kind, QStringLiteral("back"), r)) {
    ADD_FAILURE() << what << ": no database";
    return {};
  }
  {
    auto db = Connect(r);
    for (const QString& statement : create)
      EXPECT_TRUE(Exec(db.get(), statement)) << what;
  }
  const TClientRun run = RunBack(runner, r, script);
  EXPECT_EQ(run.exitCode, 0) << what << ", " << run.Shown() << "\n" << script.left(4000).toStdString();
  auto db = Connect(r);
  return ReadRows(db.get(), check);
}

std::string Shown(const TRows& rows) {
  std::string s;
  for (const QList<TCell>& row : rows) {
    for (const TCell& c : row)
      s += (c.null ? std::string("NULL") : ReadableBytes(c.bytes).toStdString()) + " | ";
    s += "\n";
  }
  return s;
}

} // namespace

// MariaDB: texts with line breaks in columns of four character sets, written in the default
// new-line mode, land as the same bytes in each (HEX of the column's own bytes).
TEST(ScriptRunBack, MariaDbTextsLandInTheCharacterSetOfTheirColumn) {
  KORVEL_REQUIRE_MARIA();
  TReplay source;
  ASSERT_TRUE(NewReplay(TDriverKind::MariaDB, QStringLiteral("cs"), source));
  auto db = Connect(source);
  const QString table = QStringLiteral("create table t (id integer, l1 varchar(40) character set latin1, "
                                       "l2 varchar(40) character set latin2, u16 varchar(40) character set utf16, "
                                       "u8 varchar(40) character set utf8mb4)");
  ASSERT_TRUE(Exec(db.get(), table));
  const struct {
    const char* label;
    QString l1, l2, u16, u8;
  } cases[] = {
      {"LF", QStringLiteral("é\nx"), QStringLiteral("ł\nż"), QStringLiteral("東\n😀"), QStringLiteral("😀\nx")},
      {"CR LF", QStringLiteral("Zürich\r\nGrüße"), QStringLiteral("Łódź\r\nźdźbło"), QStringLiteral("Ω\r\n€"),
       QStringLiteral("€\r\n東京")},
      {"a lone CR, breaks at both ends", QStringLiteral("\rñ\n"), QStringLiteral("\nč\r"), QStringLiteral("\r\n"),
       QStringLiteral("\n'\\\n")},
      {"ASCII", QStringLiteral("a\nb"), QStringLiteral("a\nb"), QStringLiteral("a\nb"), QStringLiteral("a\nb")},
      {"no break", QStringLiteral("é"), QStringLiteral("ł"), QStringLiteral("東"), QStringLiteral("😀")},
  };
  int id = 0;
  for (const auto& c : cases) {
    const TSqlText& sql = db->SqlText();
    ASSERT_TRUE(Exec(db.get(), QStringLiteral("insert into t values (%1, %2, %3, %4, %5)")
                                   .arg(++id)
                                   .arg(sql.Literal(c.l1), sql.Literal(c.l2), sql.Literal(c.u16), sql.Literal(c.u8))))
        << c.label;
  }
  const QString check = QStringLiteral("select id, hex(l1), hex(l2), hex(u16), hex(u8) from t order by id");
  const TRows want = ReadRows(db.get(), check);
  ASSERT_EQ(want.size(), id);
  ASSERT_EQ(want[0][1].bytes, QByteArray("E90A78")) << "latin1 holds its own bytes";
  const QByteArray script = ScriptOf(db.get(), QStringLiteral("select id, l1, l2, u16, u8 from t order by id"), "t");
  for (const TRunner runner : Runners) {
    const std::string what = RunnerName(runner, TDriverKind::MariaDB);
    const TRows got = RunBackAndRead(runner, TDriverKind::MariaDB, {table}, script, check, what);
    EXPECT_EQ(got, want) << what << "\n" << Shown(got) << "\n" << script.toStdString();
  }
}

namespace {

// A time zone of the MariaDB test server whose clocks go back (Europe/Berlin's rules under a name
// of this program's own, loaded by the server's own tool); empty when it cannot be loaded.
QString LoadBerlinZone() {
  static QString name;
  if (!name.isEmpty())
    return name;
  QProcess tzinfo;
  const QString zone = QStringLiteral("Korvel/Berlin%1").arg(QCoreApplication::applicationPid());
  tzinfo.start(QStringLiteral("mariadb-tzinfo-to-sql"), {QStringLiteral("/usr/share/zoneinfo/Europe/Berlin"), zone});
  if (!tzinfo.waitForFinished(60000) || tzinfo.exitCode() != 0)
    return QString();
  const TClientRun load = RunMariaClient(QStringLiteral("mysql"), tzinfo.readAllStandardOutput());
  if (load.exitCode != 0) {
    ADD_FAILURE() << load.Shown();
    return QString();
  }
  name = zone;
  return name;
}

} // namespace

// MariaDB: TIMESTAMP values scripted in a session of a zone whose clocks go back, run back in
// sessions of that zone: the two instants of the repeated hour land as themselves.
TEST(ScriptRunBack, MariaDbInstantsOfARepeatedHourLandAsThemselves) {
  KORVEL_REQUIRE_MARIA();
  const QString zone = LoadBerlinZone();
  ASSERT_FALSE(zone.isEmpty());
  const QString inZone = QStringLiteral("SET time_zone = '%1'").arg(zone);
  const QString table = QStringLiteral("create table t (id integer, ts timestamp(6) null, dt datetime(6))");
  TReplay source;
  ASSERT_TRUE(NewReplay(TDriverKind::MariaDB, QStringLiteral("tz"), source));
  auto db = Connect(source);
  ASSERT_TRUE(Exec(db.get(), table));
  // The instants given in UTC: before, in and after the hour that comes twice, and the hour that
  // never comes in spring.
  ASSERT_TRUE(Exec(db.get(), QStringLiteral("SET time_zone = '+00:00'")));
  ASSERT_TRUE(Exec(db.get(), QStringLiteral("insert into t values (1, '2021-10-30 23:59:59.5', '2021-10-31 02:30:00'), "
                                            "(2, '2021-10-31 00:30:00', '2021-10-31 02:30:00'), "
                                            "(3, '2021-10-31 01:30:00.25', null), (4, '2021-10-31 02:00:00', null), "
                                            "(5, '2021-03-28 01:00:00', '2021-03-28 02:30:00'), (6, null, null)")));
  ASSERT_TRUE(Exec(db.get(), inZone));
  const QString check = QStringLiteral("select id, unix_timestamp(ts), dt from t order by id");
  const TRows want = ReadRows(db.get(), check);
  ASSERT_EQ(want.size(), 6);
  ASSERT_NE(want[1][1].bytes, want[2][1].bytes);
  const QByteArray script = ScriptOf(db.get(), QStringLiteral("select id, ts, dt from t order by id"), "t");
  const TRows zoneNow = ReadRows(db.get(), QStringLiteral("select @@session.time_zone"));
  ASSERT_EQ(zoneNow.size(), 1);
  EXPECT_EQ(zoneNow[0][0].bytes, zone.toUtf8()) << "the generator's session has its zone back";
  for (const TRunner runner : Runners) {
    const std::string what = RunnerName(runner, TDriverKind::MariaDB);
    TReplay r;
    ASSERT_TRUE(NewReplay(TDriverKind::MariaDB, QStringLiteral("tzb"), r));
    ASSERT_TRUE(Exec(Connect(r).get(), table));
    // Both run in a session of the zone.
    r.dsn = MariaDsnWith(r.database, {QStringLiteral("InitStmt=") + inZone});
    const TClientRun run = RunBack(runner, r, script, inZone);
    EXPECT_EQ(run.exitCode, 0) << what << ", " << run.Shown();
    const TRows got = ReadRows(Connect(r).get(), check);
    EXPECT_EQ(got, want) << what << "\n" << Shown(got) << "\n" << script.toStdString();
  }
}

// Columns whose values a table computes are left out of its script: the rows run back into the
// same table on each server, whose generated columns compute their values again.
TEST(ScriptRunBack, GeneratedColumnsAreLeftOut) {
  const struct {
    TDriverKind kind;
    QString table;
  } cases[] = {
      {TDriverKind::SQLite, "create table t (id integer, g integer generated always as (id * 2) virtual, "
                            "s text generated always as ('x' || id) stored, v text)"},
      {TDriverKind::PostgreSQL, "create table t (id integer, g integer generated always as (id * 2) stored, v text)"},
      {TDriverKind::MariaDB, "create table t (id integer, g integer as (id * 2) virtual, "
                             "s varchar(20) as (concat('x', id)) persistent, v text)"},
  };
  for (const auto& c : cases) {
    TReplay source;
    if (!NewReplay(c.kind, QStringLiteral("gen"), source)) {
      EXPECT_FALSE(c.kind == TDriverKind::SQLite || (c.kind == TDriverKind::PostgreSQL && PgRequired()) ||
                   (c.kind == TDriverKind::MariaDB && MariaRequired()))
          << source.Name();
      continue;
    }
    auto db = Connect(source);
    ASSERT_TRUE(Exec(db.get(), c.table)) << source.Name();
    ASSERT_TRUE(Exec(db.get(), QStringLiteral("insert into t (id, v) values (1, 'a'), (2, null), (3, 'it''s')")))
        << source.Name();
    const QString check = QStringLiteral("select id, g, v from t order by id");
    const TRows want = ReadRows(db.get(), check);
    ASSERT_EQ(want.size(), 3) << source.Name();
    const QByteArray script = ScriptOf(db.get(), QStringLiteral("select * from t order by id"), "t");
    for (const TRunner runner : Runners) {
      const std::string what = std::string(source.Name()) + ", " + RunnerName(runner, c.kind);
      const TRows got = RunBackAndRead(runner, c.kind, {c.table}, script, check, what);
      EXPECT_EQ(got, want) << what << "\n" << Shown(got) << "\n" << script.toStdString();
    }
  }
}

// SQLite keeps any bytes in a text: texts that are not UTF-8 are scripted in a form the script's
// readers take, and land as the same bytes, still texts.
TEST(ScriptRunBack, SqliteTextsThatAreNotUtf8LandAsTheirBytes) {
  TReplay source;
  ASSERT_TRUE(NewReplay(TDriverKind::SQLite, QStringLiteral("raw"), source));
  auto db = Connect(source);
  const QString table = QStringLiteral("create table t (id integer, v text)");
  ASSERT_TRUE(Exec(db.get(), table));
  const struct {
    const char* label;
    const char* value;
  } cases[] = {
      {"a Latin-1 byte", "CAST(X'E9' AS TEXT)"},
      {"bytes no UTF-8 has", "CAST(X'41FFFE42' AS TEXT)"},
      {"a character cut short", "CAST(X'E69D' AS TEXT)"},
      {"a line break beside them", "CAST(X'E90D0A41E90A' AS TEXT)"},
      {"an apostrophe beside them", "CAST(X'27E927' AS TEXT)"},
      {"a surrogate written as UTF-8", "CAST(X'EDA080' AS TEXT)"},
      {"UTF-8", "'Grüße 東京 😀'"},
  };
  int id = 0;
  for (const auto& c : cases)
    ASSERT_TRUE(Exec(db.get(), QStringLiteral("insert into t values (%1, %2)").arg(++id).arg(QString::fromUtf8(c.value))))
        << c.label;
  const QString check = QStringLiteral("select id, typeof(v), hex(v) from t order by id");
  const TRows want = ReadRows(db.get(), check);
  ASSERT_EQ(want.size(), id);
  // Mode 0 joins a text's line breaks with ODBC escape clauses, which the program's driver reads
  // and sqlite3 does not; mode 1 keeps them in the literal.
  for (const qint32 mode : {NLReplaceCRLF, NLAsIs}) {
    const QByteArray script = ScriptOf(db.get(), QStringLiteral("select id, v from t order by id"), "t", mode);
    for (const TRunner runner : Runners) {
      if (runner == TRunner::OwnClient && mode == NLReplaceCRLF)
        continue;
      const std::string what = RunnerName(runner, TDriverKind::SQLite) + std::string(", mode ") + std::to_string(mode);
      const TRows got = RunBackAndRead(runner, TDriverKind::SQLite, {table}, script, check, what);
      EXPECT_EQ(got, want) << what << "\n" << Shown(got) << "\n" << ReadableBytes(script).toStdString();
    }
  }
}

// PostgreSQL: arrays, composite values and xml whose texts hold line breaks, written in the
// default new-line mode, land as the same values. (A text column's line breaks are joined with
// ODBC escape clauses in that mode, which psql does not read: the text column here holds none.)
TEST(ScriptRunBack, PostgresArraysCompositesAndXmlWithLineBreaksLand) {
  KORVEL_REQUIRE_PG();
  TReplay source;
  ASSERT_TRUE(NewReplay(TDriverKind::PostgreSQL, QStringLiteral("arr"), source));
  auto db = Connect(source);
  const QStringList create{QStringLiteral("create type kpair as (a text, b integer)"),
                           QStringLiteral("create table t (id integer, ta text[], ia integer[], c kpair, x xml, v text)")};
  for (const QString& statement : create)
    ASSERT_TRUE(Exec(db.get(), statement));
  const char* const rows[] = {
      "(1, ARRAY['a' || chr(10) || 'b', 'c'], ARRAY[1, 2], ROW('x' || chr(13) || chr(10) || 'y', 1), "
      "xmlparse(content '<a>' || chr(10) || '</a>'), 'p')",
      "(2, ARRAY[E'back\\\\slash' || chr(10), 'it''s', null], '{}', ROW(chr(13), null), "
      "xmlparse(content '<b x=\"1' || chr(10) || '\"/>' || chr(10)), E'\\\\')",
      "(3, ARRAY['no break'], null, ROW('p', 2), '<b/>', 'plain')",
      "(4, null, null, null, null, null)",
  };
  for (const char* r : rows)
    ASSERT_TRUE(Exec(db.get(), QStringLiteral("insert into t values ") + QLatin1String(r)));
  const QString check = QStringLiteral("select id, ta::text, ia::text, c::text, x::text, v from t order by id");
  const TRows want = ReadRows(db.get(), check);
  ASSERT_EQ(want.size(), 4);
  const QByteArray script = ScriptOf(db.get(), QStringLiteral("select id, ta, ia, c, x, v from t order by id"), "t");
  for (const TRunner runner : Runners) {
    const std::string what = RunnerName(runner, TDriverKind::PostgreSQL);
    const TRows got = RunBackAndRead(runner, TDriverKind::PostgreSQL, create, script, check, what);
    EXPECT_EQ(got, want) << what << "\n" << Shown(got) << "\n" << script.toStdString();
  }
}

// ---- Statements that change how the rest is read ----------------------------------------------

// Each script leaves the session reading backslashes otherwise than before a statement that the
// script's text does not show as a change of mode; the literal after it holds a backslash where
// the two readings end it apart, and GO lines follow. The korvel program runs every statement, and
// each lands its row.
TEST(ScriptRunBack, TheRestIsReadInTheModeTheSessionIsIn) {
  const struct {
    TDriverKind kind;
    const char* label;
    QStringList before; // the statements, each followed by a GO line
    bool escapes;       // whether the session reads a backslash as an escape after them
  } cases[] = {
      {TDriverKind::PostgreSQL, "SET LOCAL undone by COMMIT",
       {"BEGIN", "SET LOCAL standard_conforming_strings = off", "COMMIT"}, false},
      {TDriverKind::PostgreSQL, "SET undone by ROLLBACK", {"BEGIN", "SET standard_conforming_strings = off", "ROLLBACK"}, false},
      {TDriverKind::PostgreSQL, "SET LOCAL undone by END", {"BEGIN", "SET LOCAL standard_conforming_strings TO off", "END"}, false},
      {TDriverKind::PostgreSQL, "SET undone by ABORT",
       {"START TRANSACTION", "SET standard_conforming_strings = off", "ABORT"}, false},
      {TDriverKind::PostgreSQL, "set_config in a function",
       {"CREATE FUNCTION kmode() RETURNS text LANGUAGE sql AS $$ SELECT set_config('standard_' || 'conforming_strings', "
        "'off', false) $$",
        "SELECT kmode()"},
       true},
      {TDriverKind::PostgreSQL, "set_config in a function, back on",
       {"SET standard_conforming_strings = off",
        "CREATE FUNCTION kmode() RETURNS text LANGUAGE sql AS $$ SELECT set_config('standard_' || 'conforming_strings', "
        "'on', false) $$",
        "SELECT kmode()"},
       false},
      {TDriverKind::MariaDB, "sql_mode as a quoted name", {"SET `sql_mode` = 'NO_BACKSLASH_ESCAPES'"}, false},
      {TDriverKind::MariaDB, "@@session.`sql_mode`", {"SET @@session.`sql_mode` = 'NO_BACKSLASH_ESCAPES'"}, false},
      {TDriverKind::MariaDB, "back by a quoted name",
       {"SET sql_mode = 'NO_BACKSLASH_ESCAPES'", "SET SESSION `sql_mode` = DEFAULT"}, true},
  };
  for (const auto& c : cases) {
    TReplay r;
    if (!NewReplay(c.kind, QStringLiteral("mode"), r)) {
      EXPECT_FALSE((c.kind == TDriverKind::PostgreSQL && PgRequired()) || (c.kind == TDriverKind::MariaDB && MariaRequired()))
          << c.label;
      continue;
    }
    const std::string what = std::string(r.Name()) + ", " + c.label;
    ASSERT_TRUE(Exec(Connect(r).get(), QStringLiteral("create table m (id integer, v varchar(40))"))) << what;
    // Read the other way, the literal would end elsewhere: 'a\'' is a' with escapes and an open
    // literal without; 'c:\dir\' is closed without escapes and open with them.
    const QByteArray literal = c.escapes ? "'a\\''" : "'c:\\dir\\'";
    const QByteArray value = c.escapes ? "a'" : "c:\\dir\\";
    QByteArray script;
    for (const QString& s : c.before)
      script += s.toUtf8() + "\nGO\n";
    script += "insert into m values (1, " + literal + ")\nGO\ninsert into m values (2, 'after')\nGO\n";
    const TClientRun run = RunKorvel(r.dsn, r.user, r.password, script);
    EXPECT_EQ(run.exitCode, 0) << what << ", " << run.Shown() << "\n" << script.toStdString();
    const TRows got = ReadRows(Connect(r).get(), QStringLiteral("select id, v from m order by id"));
    EXPECT_EQ(got.size(), 2) << what << "\n" << Shown(got);
    if (got.size() != 2)
      continue;
    EXPECT_EQ(got[0][1].bytes, value) << what;
    EXPECT_EQ(got[1][1].bytes, QByteArray("after")) << what;
  }
}
