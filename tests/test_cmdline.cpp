// The command line: parsing of the options and of the file to open, and the real program run
// unattended on SQLite and PostgreSQL data sources.
#include "app/Cmdlineoptions.h"
#include "compare/DBDiffEngine.h"
#include "compare/DataDiffEngine.h"
#include "core/Todbc.h"
#include "export/Htmlexp.h"
#include "export/XferdataFmt.h"
#include "platform/ShownText.h"
#include "support/JobTemplates.h"
#include "support/PlantedLink.h"
#include "support/ScriptClients.h"
#include "support/ScriptCases.h"
#include "support/ShownValues.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include <sys/stat.h>

namespace {

// Prepends a program path as the first argument, so the options under test start at the second
// entry as they do in a real run. The parser's return value is dropped here; only the filled
// options are compared.
TCmdLineOpt parse(const QStringList& args) {
  TCmdLineOpt opt;
  ParseCmdLineOptions(QStringList{QStringLiteral("/usr/bin/korvel")} + args, opt);
  return opt;
}

} // namespace

TEST(CmdLineParse, OptionsTakeTheirValueFromTheThirdCharacter) {
  // Clears the password variable so the environment cannot fill Password behind the options given
  // here.
  qunsetenv(KorvelPasswordVariable);
  // Each value follows its letter with no separator, so "-dMy DSN" gives "My DSN". The "-?" sets
  // ShowUsage, and with no "-a" AutoClose stays false.
  const TCmdLineOpt o = parse({"-dMy DSN", "-Uadmin", "-psecret", "-qs.sql", "-oout.txt", "-xe.ket", "-hh.het",
                               "-kk.kdt", "-ll.ddt", "-tanything", "-?"});
  EXPECT_EQ(o.DSN, "My DSN");
  EXPECT_EQ(o.UserId, "admin");
  EXPECT_EQ(o.Password, "secret");
  EXPECT_EQ(o.QueryFile, "s.sql");
  EXPECT_EQ(o.OutputFile, "out.txt");
  EXPECT_EQ(o.ExportTemplate, "e.ket");
  EXPECT_EQ(o.HTMLTemplate, "h.het");
  EXPECT_EQ(o.SchemaDiffTemplate, "k.kdt");
  EXPECT_EQ(o.DataDiffTemplate, "l.ddt");
  EXPECT_EQ(o.OptionT, "anything");
  EXPECT_TRUE(o.ShowUsage);
  EXPECT_FALSE(o.AutoClose);
}

// Each case gives the DSN and AutoClose expected after parsing. The parser's return value must be
// the opposite of AutoClose: with "-a", "-A" or "-axyz" it returns false, and otherwise true.
TEST(CmdLineParse, Cases) {
  // No password variable, so nothing from the environment mixes into the parsed options.
  qunsetenv(KorvelPasswordVariable);
  struct Case {
    QStringList args;
    QString dsn;
    bool autoClose;
  } cases[] = {
      {{"-DX"}, "X", false},
      {{"-dX", "-dY"}, "Y", false},             // a later occurrence wins
      {{"/dX"}, "", false},                      // "/" begins a path, not an option
      {{"-axyz"}, "", true},                     // the rest of "-a" is ignored
      {{"-A"}, "", true},
      {{"-G", "-g", "/G", "x.sql"}, "", false},  // the debug switch and the file are not options here
      {{"-"}, "", false},
  };
  for (const Case& c : cases) {
    TCmdLineOpt opt;
    // A bare "korvel" as the first argument suffices, because only the arguments after it are read
    // as options.
    const bool openFirst = ParseCmdLineOptions(QStringList{"korvel"} + c.args, opt);
    EXPECT_EQ(opt.DSN, c.dsn) << c.args.join(' ').toStdString();
    EXPECT_EQ(opt.AutoClose, c.autoClose) << c.args.join(' ').toStdString();
    // The return value is read as "open the first window". The table expects it to be false
    // exactly when the run closes by itself.
    EXPECT_EQ(openFirst, !c.autoClose);
  }
}

// The environment supplies the password only when no "-p" appears. An empty "-p" still counts as
// given and yields an empty password rather than the variable's value.
TEST(CmdLineParse, PasswordFromTheEnvironmentOnlyWithoutP) {
  qputenv(KorvelPasswordVariable, "from-env");
  EXPECT_EQ(parse({"-dX", "-uU"}).Password, "from-env");
  EXPECT_EQ(parse({"-dX", "-uU", "-pgiven"}).Password, "given");
  EXPECT_EQ(parse({"-dX", "-uU", "-p"}).Password, "");
  // Unsets the variable before the last check, and also so later tests in the same process do not
  // inherit it.
  qunsetenv(KorvelPasswordVariable);
  EXPECT_EQ(parse({"-dX", "-uU"}).Password, "");
}

// The scan keeps the last argument that is not an option as the file; an option after it clears
// it. Only a whole "-G", "-g" or "/G" switches debug on. "-Gx" counts as an option, so it clears
// "a.sql" and leaves debug off. An empty argument also leaves no file.
TEST(CmdLineParse, FileToOpenAndDebugSwitch) {
  struct Case {
    QStringList args;
    QString file;
    bool debug;
  } cases[] = {
      {{"a.sql"}, "a.sql", false},
      {{"a.sql", "-dX"}, "", false},             // an option after the file cancels it
      {{"a.sql", "-G"}, "a.sql", true},
      {{"a.sql", "b.sql"}, "b.sql", false},
      {{"-g"}, "", true},
      {{"/G", "/home/u/My Query.sql"}, "/home/u/My Query.sql", true},
      {{"a.sql", "-Gx"}, "", false},             // only the whole argument switches debug mode
      {{"a.sql", ""}, "", false},
  };
  for (const Case& c : cases) {
    // Starts false, so a case that expects false catches any scan that wrongly sets it.
    bool debug = false;
    EXPECT_EQ(ScanFileArgument(QStringList{"/usr/bin/korvel"} + c.args, debug), c.file) << c.args.join(' ').toStdString();
    EXPECT_EQ(debug, c.debug) << c.args.join(' ').toStdString();
  }
}

TEST(CmdLineParse, UsageText) {
  // Splitting on '\n' must give exactly 16 pieces. The empty piece at index 10 sits between the
  // option lines and what follows them.
  const QStringList lines = CmdLineUsageText().split('\n');
  ASSERT_EQ(lines.size(), 16);
  EXPECT_EQ(lines[0], "Usage: korvel <fileName> | <Option:Value>");
  EXPECT_EQ(lines[1], "Options: ");
  EXPECT_EQ(lines[2], "\t[-g debug mode]");
  EXPECT_EQ(lines[9], "\t[-x Export template file (Must exist)]");
  EXPECT_EQ(lines[10], "");
}

// ---- The real program ---------------------------------------------------------------------------

namespace {

// The result of one run of the program. The exit code stays -1 unless the run reports one, which
// is how a killed run reads.
struct TRun {
  int exitCode = -1;
  QString out, err;
  QString writable, config; // the run's own writable folder (debug.log) and settings folder
  // Reads debug.log from the run's writable folder. It gives an empty string when the file is
  // missing, so a later contains() check fails rather than stopping the test.
  QString debugLog() const {
    QFile f(writable + "/debug.log");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // Reads the settings file that the program writes under the run's own config folder. It is empty
  // when the file is missing.
  QString settingsText() const {
    QFile f(config + "/Orvan/Korvel.ini");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
};

// Runs the korvel program with its own settings and writable folders (or the ones of an earlier
// run) and the data sources of this test program.
// A run that has not ended after timeoutMs is killed and reads as exit code -1: a hang fails the
// test rather than holding it up.
TRun runKorvel(const QStringList& args, const QMap<QString, QString>& env = {}, const TRun* reuse = nullptr,
               int timeoutMs = 120000) {
  TRun r;
  // Reusing another run's folders lets a run see the settings and log an earlier run left. It also
  // lets a test prepare the folder first, as the debug-log link test does.
  r.writable = reuse ? reuse->writable : NewTmpDir("writable");
  r.config = reuse ? reuse->config : NewTmpDir("config");
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  // Points the program's writable folder, where debug.log lands, at the run's own temporary
  // folder.
  e.insert("KORVEL_WRITABLE_DIR", r.writable);
  // Settings go under this folder instead of the user's own config, so each run starts from no
  // stored settings unless one is reused.
  e.insert("XDG_CONFIG_HOME", r.config);
  // The offscreen platform lets the window code run with no display present.
  e.insert("QT_QPA_PLATFORM", "offscreen");
  // Removes any password the tester's shell carries. Entries in env are inserted after this line,
  // so a test can still supply one on purpose.
  e.remove(KorvelPasswordVariable);
  for (auto it = env.begin(); it != env.end(); ++it)
    e.insert(it.key(), it.value());
  // Each run gets a fresh working folder. Relative paths and stray files therefore never carry
  // over from one run to the next.
  const scriptclients::TClientRun run =
      scriptclients::RunProgram(BuildDir() + "/korvel", args, e, NewTmpDir("cwd"), QString(), timeoutMs);
  r.exitCode = run.exitCode;
  r.out = run.out;
  r.err = run.err;
  return r;
}

// Every call makes a new folder. Tests can reuse a name such as "s.sql" without overwriting a
// script an earlier run still reads. The open and write results are not checked.
QString writeFile(const QString& name, const QByteArray& text) {
  const QString path = NewTmpDir("files") + '/' + name;
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(text);
  return path;
}

QString readFile(const QString& path) {
  QFile f(path);
  // A missing file reads as "<missing>", not as an empty string, so an expectation of empty output
  // cannot pass when no file was made.
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<missing>");
}

} // namespace

// Statements are split at lines holding only "GO" or "go". The empty batch between "go" and "GO"
// produces no output, and the last statement runs without a terminator. Results use CR LF. Each
// column is padded to its width plus one space: id to 10 and name to the 30 of varchar(30). The
// update reports 2 rows because both rows match.
TEST(CmdLineRun, ScriptIntoOutputFileOnSqlite) {
  const QString dsn = NewSqliteDsn();
  const QString script = writeFile("s.sql",
                                   "create table t (id integer, name varchar(30))\nGO\n"
                                   "insert into t values (1, 'a')\ngo\n\nGO\n"
                                   "insert into t values (2, NULL)\nGO\n"
                                   "update t set id = id + 10\nGO\n"
                                   "select id, name from t order by id\nGO\n"
                                   "select 'last without terminator'");
  const QString out = NewTmpDir("out") + "/out.txt";
  // The user is given even for SQLite, because a script run without "-u" is refused, as the
  // failure test shows. "-a" makes the program exit after the jobs.
  const TRun r = runKorvel({"-d" + dsn, "-uanyone", "-q" + script, "-o" + out, "-a"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.err, "");
  const QString expected = "This command did not return data, and it did not return any rows\r\n"
                           "1 Row(s) affected \r\n"
                           "1 Row(s) affected \r\n"
                           "2 Row(s) affected \r\n"
                           "id         name                           \r\n"
                           "---------- ------------------------------ \r\n"
                           "11         a                              \r\n"
                           "12         NULL                           \r\n"
                           " \r\n2 Row(s) affected \r\n \r\n";
  const QString all = readFile(out);
  EXPECT_TRUE(all.startsWith(expected)) << all.toStdString();
  EXPECT_TRUE(all.contains("last without terminator")) << all.toStdString();

  // A second run appends below the first; the main window's placement was stored at exit.
  const TRun again = runKorvel({"-d" + dsn, "-uanyone", "-q" + writeFile("t.sql", "select count(*) as n from t"),
                                "-o" + out, "-a"});
  EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
  EXPECT_TRUE(readFile(out).startsWith(all));
  EXPECT_TRUE(readFile(out).mid(all.size()).contains("2 ")) << readFile(out).toStdString();
  // Reads the first run's settings, because the second run has its own config folder. A stored
  // LastWidth shows the window's placement was saved at exit.
  EXPECT_TRUE(r.settingsText().contains("LastWidth=")) << r.settingsText().toStdString();
}

TEST(CmdLineRun, FailuresGoToStandardErrorAndTheExitStatus) {
  const QString dsn = NewSqliteDsn();
  const QString out = NewTmpDir("out") + "/out.txt";

  // A failing statement: one line on standard error, nothing in the output file for it, and the
  // following statement still runs.
  TRun r = runKorvel({"-d" + dsn, "-ux", "-q" + writeFile("bad.sql", "select * from nosuch\nGO\nselect 7 as seven"),
                      "-o" + out, "-a"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("statement 1") && r.err.contains("nosuch")) << r.err.toStdString();
  EXPECT_TRUE(readFile(out).startsWith("seven")) << readFile(out).toStdString();

  // A missing script: the debug log says so.
  r = runKorvel({"-d" + dsn, "-ux", "-q" + TestTmpDir() + "/none.sql", "-o" + out, "-a", "-G"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.startsWith("korvel: the script")) << r.err.toStdString();
  EXPECT_TRUE(r.debugLog().contains("Query file was not found.")) << r.debugLog().toStdString();

  // A data source that cannot be opened: one line on standard error; every statement finds no
  // connection in the output file.
  const QString out2 = NewTmpDir("out") + "/out.txt";
  // With no connection, each of the two statements writes "Database connection not established" to
  // the output file. The failure to connect is still reported once on standard error.
  r = runKorvel({"-dNo Such Data Source", "-ux", "-q" + writeFile("s.sql", "select 1\nGO\nselect 2"), "-o" + out2, "-a"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("No Such Data Source")) << r.err.toStdString();
  EXPECT_EQ(readFile(out2).count("Database connection not established"), 2) << readFile(out2).toStdString();

  // A script without a user is not run, and says so.
  r = runKorvel({"-d" + dsn, "-q" + writeFile("s.sql", "select 1"), "-a"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("(-u)")) << r.err.toStdString();
}

TEST(CmdLineRun, ControlsQuotedByAFailureAreEscapedOnStandardError) {
  // The server's error quotes the name: its C1 controls and bidirectional overrides reach no
  // terminal raw.
  const QString dsn = NewSqliteDsn();
  // The table name mixes C1 controls and bidirectional formatting characters with plain letters.
  // The server's error message quotes it back.
  const QString name = QString::fromUtf16(u"a\u009b31mb\u202ec\u0085d\u2066e");
  const TRun r = runKorvel({"-d" + dsn, "-ux", "-q" + writeFile("c.sql", ("select * from \"" + name + "\"").toUtf8()),
                            "-o" + NewTmpDir("out") + "/out.txt", "-a"});
  EXPECT_EQ(r.exitCode, 1);
  // Each such character must appear as a backslash-u escape with four upper-case hex digits, so
  // the surrounding letters stay readable.
  EXPECT_TRUE(r.err.contains("a\\u009B31mb\\u202Ec\\u0085d\\u2066e")) << r.err.toStdString();
  // Scans every character of standard error. Any hidden control, or any C0 control other than the
  // line feed, fails the test and is reported by its code point.
  for (const QChar c : r.err)
    if (IsHiddenControl(c.unicode()) || (c.unicode() < 0x20 && c != u'\n'))
      ADD_FAILURE() << "a raw U+" << std::hex << int(c.unicode()) << " on standard error";
}

TEST(CmdLineRun, LaterJobsAndUsageInAnUnattendedRun) {
  // A missing export template is a failure of the run; the later jobs still run.
  const QString het = writeFile("h.het", "x");
  // Jobs run in argument order: the missing export template fails, then the one-byte HTML template
  // fails to read, then "-?" prints usage. Each failure is reported and the run continues.
  const TRun r = runKorvel({"-x" + TestTmpDir() + "/missing.ket", "-h" + het, "-?", "-a", "-G"});
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  EXPECT_TRUE(r.debugLog().contains("Korvel export template file not found")) << r.debugLog().toStdString();
  EXPECT_TRUE(r.debugLog().contains("Unexpected number of bytes read from the file. Inside THTMLFmt::readFromFile"))
      << r.debugLog().toStdString();
  // Nobody is there to close the usage box: the text goes to standard output.
  EXPECT_TRUE(r.out.startsWith("Usage: korvel <fileName> | <Option:Value>")) << r.out.toStdString();
  // Two failure lines plus the empty piece after the final newline give three pieces. Usage output
  // goes to standard output and is not counted here.
  const QStringList lines = r.err.split('\n');
  ASSERT_EQ(lines.size(), 3) << r.err.toStdString();
  EXPECT_EQ(lines[0], "korvel: the export template " + TestTmpDir() + "/missing.ket does not exist");
  EXPECT_TRUE(lines[1].startsWith("korvel: the HTML template " + het + " cannot be read: ")) << r.err.toStdString();
}

// An HTML template publishing query with rows per page into folder.
QString htmlTemplate(const QString& dsn, const QString& user, const QString& password, const QString& query,
                     int rowsPerPage, const QString& folder) {
  // Builds the HTML job template file through the shared support helper and returns its path for
  // "-h".
  return HtmlJobTemplate(dsn, user, password, query, rowsPerPage, folder);
}

TEST(CmdLineRun, HtmlTemplatesRunUnattended) {
  const QString dsn = NewSqliteDsn();
  {
    TDirectDB db(nullptr, "anyone", "", dsn, true);
    ASSERT_TRUE(db.IsConnected());
    // Creates 60 rows through a recursive query: ids 1 to 60 with names n1 to n60.
    EXPECT_TRUE(db.ExecSQL("CREATE TABLE t AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                           "WHERE x < 60) SELECT x AS id, 'n' || x AS name FROM c"));
    db.CloseCursor();
  }
  // No user in the template, and no login dialog holds the run up.
  const QString folder = NewTmpDir("pages");
  // 60 rows at 25 per page give qp1 (1 to 25), qp2 (26 to 50) and qpLast with the remaining 10.
  // The empty user and password must not stop the run at a login prompt.
  TRun r = runKorvel({"-h" + htmlTemplate(dsn, "", "", "SELECT id, name FROM t ORDER BY id", 25, folder), "-a"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), QStringList({"qp1.htm", "qp2.htm", "qpLast.htm"}));
  EXPECT_EQ(readFile(folder + "/qpLast.htm").count("<tr><td>"), 10);

  // A query that fails, and a template that is not there: one line each, exit status 1.
  const QString bad = htmlTemplate(dsn, "", "", "SELECT * FROM no_such_table", 25, NewTmpDir("pages"));
  const QString missing = TestTmpDir() + "/missing.het";
  r = runKorvel({"-h" + bad, "-a", "-G"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.startsWith("korvel: the HTML template " + bad + " failed: The query failed.")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("no_such_table")) << r.err.toStdString();
  r = runKorvel({"-h" + missing, "-a", "-G"});
  EXPECT_EQ(r.exitCode, 1);
  // A missing HTML template produces exactly this one line and nothing else on standard error.
  EXPECT_EQ(r.err, "korvel: the HTML template " + missing + " does not exist\n");
  EXPECT_TRUE(r.debugLog().contains("HTML export template file not found")) << r.debugLog().toStdString();
}

TEST(CmdLineRun, AFailedConnectionNamesItsStringWithoutThePassword) {
  // A template may hold a whole connection string: what a failure prints or logs of it has no
  // password, well formed or not (each password holds "Tok").
  for (const QString pwd : {"PWD={Tok-77;x}", "PWD={Tok9abc;Tail=Tok9tail", "PWD={Tok16}x;Tok16c}", "PWD=Tok\\;z"}) {
    const QString conn = "DSN=korvel-no-such-source;UID=u;" + pwd;
    // The same connection string goes through an HTML template here and through "-d" below. Both
    // paths must hide the password in standard error and in the debug log.
    const TRun r = runKorvel({"-h" + htmlTemplate(conn, "-1", "-1", "SELECT 1", 25, NewTmpDir("pages")), "-a", "-G"});
    EXPECT_EQ(r.exitCode, 1) << pwd.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    // The parts before the password must still be shown, so the message stays useful.
    EXPECT_TRUE(r.err.contains("korvel-no-such-source;UID=u")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("Tok")) << r.err.toStdString();
    EXPECT_FALSE(r.debugLog().contains("Tok")) << r.debugLog().toStdString();
    // The same string on the command line.
    const TRun d = runKorvel({"-d" + conn, "-u-1", "-p-1", "-q" + writeFile("s.sql", "select 1"),
                              "-o" + NewTmpDir("out") + "/out.txt", "-a", "-G"});
    EXPECT_EQ(d.exitCode, 1) << pwd.toStdString();
    EXPECT_TRUE(d.err.contains("korvel-no-such-source;UID=u")) << d.err.toStdString();
    EXPECT_FALSE(d.err.contains("Tok")) << d.err.toStdString();
    EXPECT_FALSE(d.debugLog().contains("Tok")) << d.debugLog().toStdString();
  }
}

TEST(CmdLineRun, HtmlTemplateOnPostgres) {
  KORVEL_REQUIRE_PG();
  const TPgInfo pg = PgInfo();
  const QString folder = NewTmpDir("pages");
  // With rows per page of -1, all seven rows are expected on qpLast. The value built from 'it''s
  // <' and x checks that less-than and greater-than are escaped while the apostrophe is written as
  // is.
  const TRun r = runKorvel({"-h" + htmlTemplate(pg.Dsn, pg.User, pg.Password,
                                                "SELECT x, 'it''s <' || x || '>' FROM generate_series(1, 7) x", -1, folder),
                            "-a", "-G"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // The debug log is on ("-G"), so this checks that the template's password was not written to it.
  EXPECT_FALSE(r.debugLog().contains(pg.Password));
  const QString page = readFile(folder + "/qpLast.htm");
  EXPECT_EQ(page.count("<tr><td>"), 7) << page.toStdString();
  EXPECT_TRUE(page.contains("<td>it's &lt;7&gt;</td>")) << page.toStdString();
}

TEST(CmdLineRun, ExportTemplatesRunUnattended) {
  QString dbPath;
  const QString dsn = NewSqliteDsn(&dbPath);
  {
    TDirectDB db(nullptr, "anyone", "", dsn, true);
    ASSERT_TRUE(db.IsConnected());
    for (const char* sql : {"CREATE TABLE src (id integer, name varchar(10))", "INSERT INTO src VALUES (1, 'one')",
                            "INSERT INTO src VALUES (2, 'two, too')", "INSERT INTO src VALUES (3, NULL)",
                            "CREATE TABLE dst (id integer primary key, name varchar(10))", "INSERT INTO dst VALUES (2, 'taken')"}) {
      EXPECT_TRUE(db.ExecSQL(sql)) << sql;
      db.CloseCursor();
    }
  }
  const QString dir = NewTmpDir("ket");

  // A text export; the template names no user and no login dialog holds the run up.
  TExpFmt text(dir + "/text.ket", TExpFmt::KindText);
  // A text export of src into out.txt, with "," as the separator. The arguments are the template's
  // fields in the order the export format takes them.
  text.SetTextExport("", "", dsn, dir + "/out.txt", ",", false, true, "SELECT id, name FROM src ORDER BY id", 1);
  ASSERT_TRUE(text.WriteToFile());
  TRun r = runKorvel({"-x" + dir + "/text.ket", "-a"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.err, "");
  // The expected file has a header line, a separator after every field, quotes around the value
  // that holds a comma, NULL written as the word NULL, and CR LF line ends.
  EXPECT_EQ(readFile(dir + "/out.txt"), "id,name,\r\n1,one,\r\n2,\"two, too\",\r\n3,NULL,\r\n");
  // The export writes its log beside the template, with .err replacing .ket.
  EXPECT_TRUE(readFile(dir + "/text.err").contains("Transfer complete.")) << readFile(dir + "/text.err").toStdString();

  // A table transfer whose target rejects a row: one line on standard error, exit status 1.
  TExpFmt table(dir + "/table.ket", TExpFmt::KindTable);
  // Source and target are the same SQLite file. dst already holds id 2 as a primary key, so the
  // second of the three rows must be rejected.
  table.SetTableTransfer("anyone", "", dsn, "anyone", "", dsn, "dst", "", "SELECT id, name FROM src ORDER BY id",
                         "INSERT INTO dst (id, name) VALUES (?, ?)");
  table.SetTargetFields({{"id", 1}, {"name", 1}});
  ASSERT_TRUE(table.WriteToFile());
  r = runKorvel({"-x" + dir + "/table.ket", "-a"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
  // The summary gives 1 of 3 rows failed, names the UNIQUE error and points at the template's .err
  // file. The .err file records which record number failed.
  EXPECT_TRUE(r.err.startsWith("korvel: the export template " + dir + "/table.ket failed: 1 of 3 row(s) failed"))
      << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("UNIQUE") && r.err.contains(dir + "/table.err")) << r.err.toStdString();
  EXPECT_TRUE(readFile(dir + "/table.err").contains("Record number 2 generated an error.")) << readFile(dir + "/table.err").toStdString();

  // A damaged template runs nothing and says why.
  QFile damaged(dir + "/damaged.ket");
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  // The bytes are no readable template. The run must refuse it with "cannot be read" and run
  // nothing.
  damaged.write(QByteArray("0") + QByteArray(2572, '\xff'));
  damaged.close();
  r = runKorvel({"-x" + dir + "/damaged.ket", "-a"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.startsWith("korvel: the export template " + dir + "/damaged.ket cannot be read: ")) << r.err.toStdString();
}

TEST(CmdLineRun, ExportTemplateIntoPostgres) {
  KORVEL_REQUIRE_PG();
  const TPgInfo pg = PgInfo();
  const QString dsn = NewSqliteDsn();
  {
    TDirectDB db(nullptr, "anyone", "", dsn, true);
    for (const char* sql : {"CREATE TABLE src (id integer, note text)", "INSERT INTO src VALUES (1, 'it''s')",
                            "INSERT INTO src VALUES (2, NULL)"}) {
      EXPECT_TRUE(db.ExecSQL(sql)) << sql;
      db.CloseCursor();
    }
    TDirectDB target(nullptr, pg.User, pg.Password, pg.Dsn, true);
    ASSERT_TRUE(target.IsConnected());
    // The drop's result is ignored, so a server without the table passes too. The create that
    // follows must then succeed.
    target.ExecSQL("DROP TABLE kcmd_x_dst");
    target.CloseCursor();
    EXPECT_TRUE(target.ExecSQL("CREATE TABLE kcmd_x_dst (id integer, note text)"));
    target.CloseCursor();
  }
  const QString dir = NewTmpDir("ket");
  TExpFmt table(dir + "/pg.ket", TExpFmt::KindTable);
  table.SetTableTransfer("anyone", "", dsn, pg.User, pg.Password, pg.Dsn, "kcmd_x_dst", "", "SELECT id, note FROM src ORDER BY id",
                         "INSERT INTO kcmd_x_dst (id, note) VALUES (?, ?)");
  table.SetTargetFields({{"id", 1}, {"note", 1}});
  ASSERT_TRUE(table.WriteToFile());
  const TRun r = runKorvel({"-x" + dir + "/pg.ket", "-a", "-G"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_FALSE(r.debugLog().contains(pg.Password));
  TDirectDB check(nullptr, pg.User, pg.Password, pg.Dsn, true);
  ASSERT_TRUE(check.ExecSQL("SELECT count(*), count(note), max(note) FROM kcmd_x_dst"));
  ASSERT_TRUE(check.Fetch());
  // 2 rows, 1 non-null note, and "it's" as the maximum: the NULL arrived as NULL and the quote
  // arrived intact.
  EXPECT_EQ(check.GetData(1, 100, "NULL") + "|" + check.GetData(2, 100, "NULL") + "|" + check.GetData(3, 100, "NULL"), "2|1|it's");
  check.CloseCursor();
}

TEST(CmdLineRun, ScriptOnPostgresWithPasswordFromTheEnvironment) {
  KORVEL_REQUIRE_PG();
  const TPgInfo pg = PgInfo();
  const QString out = NewTmpDir("out") + "/out.txt";
  // A temporary table lives only in the run's own session, so nothing is left on the server
  // afterwards.
  const QString script = writeFile("pg.sql",
                                   "create temporary table k (id int, label varchar(12))\nGO\n"
                                   "insert into k values (1, 'one'), (2, 'two'), (3, NULL)\nGO\n"
                                   "select label from k where id > 1 order by id\nGO\n");
  const TRun r = runKorvel({"-d" + pg.Dsn, "-u" + pg.User, "-q" + script, "-o" + out, "-a", "-G"},
                           {{KorvelPasswordVariable, pg.Password}});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QString text = readFile(out);
  // The insert reports 3 rows. The label column is padded to 12 for varchar(12), and the NULL row
  // reads "NULL".
  EXPECT_TRUE(text.contains("3 Row(s) affected \r\nlabel        \r\n------------ \r\ntwo          \r\nNULL         \r\n"))
      << text.toStdString();
  EXPECT_FALSE(r.debugLog().isEmpty());
  EXPECT_FALSE(r.debugLog().contains(pg.Password));
  // The DSN and user are stored in the settings, but the password supplied through the environment
  // must not be.
  EXPECT_FALSE(r.settingsText().contains(pg.Password));

  // A wrong password fails the run.
  const TRun bad = runKorvel({"-d" + pg.Dsn, "-u" + pg.User, "-pwrong-" + pg.Password, "-q" + script, "-a"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(bad.err.contains("cannot connect")) << bad.err.toStdString();
}

TEST(CmdLineRun, APasswordPsqlOdbcGivesToLibpqIsKeptNowhere) {
  // The data source holds no password: the driver logs in with the one in pqopt, and no message,
  // log or setting holds it; the options beside it are kept.
  KORVEL_REQUIRE_PG();
  const TPgInfo pg = PgInfo();
  const QString script = writeFile("pq.sql", "select 1 as one\nGO\nselect * from korvel_no_such_table");
  // Three ways of handing libpq a password inside the connection string: braced with the password
  // first, braced with quoted values and spaces around "=", and unbraced.
  for (const QString& options : {"{password=" + pg.Password + " application_name=korvel_pq}",
                                 "{application_name='korvel_pq' password = '" + pg.Password + "'}",
                                 "password=" + pg.Password + " application_name=korvel_pq"}) {
    // Braced options are attached as pqopt=, and the unbraced form is attached as D5=.
    const QString conn = "DSN=" + pg.Dsn + ";UID=" + pg.User + (options.startsWith('{') ? ";pqopt=" : ";D5=") + options;
    const QString out = NewTmpDir("out") + "/out.txt";
    const TRun r = runKorvel({"-d" + conn, "-u-1", "-p-1", "-q" + script, "-o" + out, "-a", "-G"});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    // The first statement's header "one" shows the login succeeded. The second statement fails on
    // a missing table, which gives the exit status 1 and the "statement 2" message.
    EXPECT_TRUE(readFile(out).startsWith("one")) << "logged in: " << readFile(out).toStdString();
    EXPECT_TRUE(r.err.contains("statement 2")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(pg.Password)) << r.err.toStdString();
    EXPECT_FALSE(r.debugLog().contains(pg.Password)) << r.debugLog().toStdString();
    // The other options beside the password, such as application_name, must survive into the
    // stored settings.
    EXPECT_TRUE(r.settingsText().contains("application_name")) << r.settingsText().toStdString();
    EXPECT_FALSE(r.settingsText().contains(pg.Password)) << r.settingsText().toStdString();
    // A connection that fails names the string without it.
    const TRun failed = runKorvel({"-d" + conn + ";Database=korvel_no_such_database", "-u-1", "-p-1", "-q" + script,
                                   "-o" + NewTmpDir("out") + "/out.txt", "-a", "-G"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.err.contains("cannot connect") && failed.err.contains("korvel_pq")) << failed.err.toStdString();
    EXPECT_FALSE(failed.err.contains(pg.Password)) << failed.err.toStdString();
    EXPECT_FALSE(failed.debugLog().contains(pg.Password)) << failed.debugLog().toStdString();
  }
}

TEST(CmdLineRun, LineBreaksInsideLiteralsReachTheServerAsTheScriptHoldsThem) {
  // A script's lines end in CR LF or LF; the values hold LF and CR LF. Each value lands with its
  // own length whatever the script's line breaks are.
  struct TTarget {
    QString dsn, user, password;
  };
  // SQLite is always a target. PostgreSQL is added when a server is available or required.
  QList<TTarget> targets{{NewSqliteDsn(), "anyone", ""}};
  if (PgInfo().Available() || PgRequired()) {
    const TPgInfo pg = PgInfo();
    // When PostgreSQL is required but not available, this check fails the test instead of quietly
    // skipping it.
    EXPECT_TRUE(pg.Available());
    targets.append({pg.Dsn, pg.User, pg.Password});
  }
  for (const TTarget& t : targets) {
    for (const QByteArray& eol : {QByteArray("\r\n"), QByteArray("\n")}) {
      const QString out = NewTmpDir("out") + "/out.txt";
      // Inside the C++ literals, "\n" and "\r\n" are real line-break bytes in the values. 'a\nb'
      // has length 3 and 'c\r\nd' has length 4, whichever line ending separates the statements.
      const QString script = writeFile("breaks.sql",
                                       QByteArray("create temporary table lb (id int, v varchar(20))") + eol + "GO" + eol +
                                           "insert into lb values (1, 'a\nb')" + eol + "GO" + eol +
                                           "insert into lb values (2, 'c\r\nd')" + eol + "GO" + eol +
                                           "select 'len' || id || '=' || length(v) as r from lb order by id" + eol);
      const TRun r = runKorvel({"-d" + t.dsn, "-u" + t.user, "-q" + script, "-o" + out, "-a"},
                               {{KorvelPasswordVariable, t.password}});
      EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
      const QString text = readFile(out);
      EXPECT_TRUE(text.contains("len1=3")) << t.dsn.toStdString() << " " << text.toStdString();
      EXPECT_TRUE(text.contains("len2=4")) << t.dsn.toStdString() << " " << text.toStdString();
    }
  }
}

// ---- Unattended runs: nothing lost, nothing reported wrongly -------------------------------------

namespace {

// Returns only the permission bits. A failed stat gives 0, so a missing file never reads as 0600.
unsigned fileMode(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

} // namespace

TEST(CmdLineRun, OutputFileThatCannotBeKeptFailsTheRun) {
  const QString dsn = NewSqliteDsn();
  const QString script = writeFile("s.sql", "select 1 as one\nGO\nselect 2 as two");
  const QString dir = NewTmpDir("outs");
  const struct {
    const char* name;
    QString file;
    QString error; // the start of the line on standard error
  } cases[] = {
      {"a folder", dir, "korvel: Cannot open the output file"},
      {"a missing folder", dir + "/none/out.txt", "korvel: Cannot open the output file"},
      {"a name too long", dir + "/" + QString(5000, 'x'), "korvel: Cannot open the output file"},
      {"a full disk", "/dev/full", "korvel: Cannot write the output file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Skips the full-disk case on systems without /dev/full.
    if (c.file == "/dev/full" && !QFile::exists(c.file))
      continue;
    const TRun r = runKorvel({"-d" + dsn, "-ux", "-q" + script, "-o" + c.file, "-a"});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith(c.error)) << r.err.toStdString();
    // Exactly one line: the run stops at the output file instead of reporting once per statement.
    EXPECT_EQ(r.err.count('\n'), 1) << "one failure, and the run ends: " << r.err.toStdString();
  }
  // Before connecting: a data source that does not exist is never tried.
  const TRun r = runKorvel({"-dNo Such Data Source", "-ux", "-q" + script, "-o" + dir, "-a"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(r.err.contains("cannot connect")) << r.err.toStdString();

  // A new output file is private to the user.
  const QString out = dir + "/new.txt";
  EXPECT_EQ(runKorvel({"-d" + dsn, "-ux", "-q" + script, "-o" + out, "-a"}).exitCode, 0);
  // A file that did not exist before the run is created readable and writable by its owner only.
  EXPECT_EQ(fileMode(out), 0600u);
}

TEST(CmdLineRun, ScriptFilesThatAreNotText) {
  const QString dsn = NewSqliteDsn();
  const QString out = NewTmpDir("out") + "/out.txt";
  const struct {
    const char* name;
    QString script;
    QString error;
  } cases[] = {
      {"a device", "/dev/zero", "is not a regular file"},
      {"a folder", NewTmpDir("folder"), "is not a regular file"},
      {"a binary file", writeFile("bin.sql", QByteArray("select 1\0\x01\x02", 11)), "binary file"},
      {"Latin-1 text", writeFile("latin1.sql", "select 'Gr\xFC\xDF" "e' as g"), "is not UTF-8 text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TRun r = runKorvel({"-d" + dsn, "-ux", "-q" + c.script, "-o" + out, "-a"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(c.error)) << r.err.toStdString();
    // The output file is shared by all cases, so checking that it still does not exist shows that
    // no case ran a statement.
    EXPECT_FALSE(QFile::exists(out)) << "nothing was run";
  }
  // CR LF line breaks are line breaks: the terminator is found.
  const TRun r = runKorvel({"-d" + dsn, "-ux", "-q" + writeFile("crlf.sql", "select 1 as a\r\nGO\r\nselect 2 as b\r\n"),
                            "-o" + out, "-a"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  // With CR LF endings the "GO" line is still a terminator. Two separate statements each report
  // one row.
  EXPECT_EQ(readFile(out).count("1 Row(s) affected"), 2) << readFile(out).toStdString();
}

TEST(CmdLineRun, PostgresResultSetsAndAFetchThatFailsPartWay) {
  KORVEL_REQUIRE_PG();
  const TPgInfo pg = PgInfo();
  const QString out = NewTmpDir("out") + "/out.txt";
  // One statement holding three selects. Each result set is reported with its own "1 Row(s)
  // affected".
  TRun r = runKorvel({"-d" + pg.Dsn, "-u" + pg.User, "-q" + writeFile("sets.sql", "select 1 as a; select 2 as b; select 3 as c"),
                      "-o" + out, "-a"},
                     {{KorvelPasswordVariable, pg.Password}});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QString sets = readFile(out);
  EXPECT_EQ(sets.count("1 Row(s) affected"), 3) << sets.toStdString();
  EXPECT_TRUE(sets.contains("\r\nc           \r\n")) << sets.toStdString();

  // The server ends the session while the rows arrive, all at once (the driver's default) or from a
  // cursor: the statement failed, and so did the run.
  for (const QString& dsn : {pg.Dsn, PgBlockFetchDsn()}) {
    SCOPED_TRACE(dsn.toStdString());
    const QString out2 = NewTmpDir("out") + "/out.txt";
    r = runKorvel({"-d" + dsn, "-u" + pg.User,
                   "-q" + writeFile("kill.sql", "select g, case when g = 5000 then pg_terminate_backend(pg_backend_pid()) "
                                                "end as t from generate_series(1, 10000) g"),
                   "-o" + out2, "-a"},
                  {{KorvelPasswordVariable, pg.Password}});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("statement 1")) << r.err.toStdString();
    // No "Row(s) affected" line: a fetch cut off part way is not reported as a completed result.
    EXPECT_FALSE(readFile(out2).contains("Row(s) affected \r\n")) << readFile(out2).toStdString();
  }
}

TEST(CmdLineRun, AnUnattendedRunLeavesTheDesktopAlone) {
  const QString data = NewTmpDir("xdg-data");
  // A run that does nothing else. Desktop registration files would appear under the config folder
  // or under XDG_DATA_HOME/applications.
  const TRun r = runKorvel({"-a"}, {{"XDG_DATA_HOME", data}});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(r.config + "/mimeapps.list"));
  EXPECT_TRUE(QDir(data + "/applications").entryList(QDir::Files).isEmpty());
}

TEST(CmdLineRun, UsageWithoutADisplay) {
  // Empties every variable that could select a display or platform. Usage must still reach
  // standard output with exit status 0.
  const TRun r = runKorvel({"-?"}, {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.startsWith("Usage: korvel <fileName> | <Option:Value>")) << r.out.toStdString();
}

TEST(CmdLineRun, DebugLogIsPrivateAndNeverInTheProgramFolder) {
  // A writable program folder (as a build tree or a careless install is): the log still goes to
  // the user's data folder.
  const QString program = NewTmpDir("program");
  const QString data = NewTmpDir("xdg-data");
  // The program folder is writable, and KORVEL_WRITABLE_DIR is empty so it does not redirect the
  // log. The log must then land under XDG_DATA_HOME/korvel.
  const TRun r = runKorvel({"-a", "-G"}, {{"KORVEL_PROGRAM_DIR", program}, {"KORVEL_WRITABLE_DIR", ""}, {"XDG_DATA_HOME", data}});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(program + "/debug.log"));
  const QString log = data + "/korvel/debug.log";
  ASSERT_TRUE(QFile::exists(log));
  // The log is private to its owner, and so is the folder that holds it.
  EXPECT_EQ(fileMode(log), 0600u);
  EXPECT_EQ(fileMode(data + "/korvel"), 0700u);
}

TEST(CmdLineRun, ScriptsAreCutWhereTheServerEndsStatements) {
  struct TCase {
    const char* what;
    QByteArray script;
    QStringList values; // one value of each statement's result
  };
  const QList<TCase> sqlite = {
      {"comments and quoted names", "select 'a1' as x -- it's\nGO\nselect [go] as y from (select 'b2' as [go])\nGO\n"
                                    "select /* it's\nGO\n*/ 'c3' as z",
       {"a1", "b2", "c3"}},
  };
  const QList<TCase> pg = {
      {"escape literal", "select E'it\\'s' as x\nGO\nselect 'second' as y", {"it's", "second"}},
      {"dollar quoting and nested comments", "select $q$x\nGO\n$q$ as x\nGO\n/* a /* b\nGO\n*/ c */ select 'yy' as y",
       {"x\nGO\n", "yy"}},
  };
  // Runs one case: the number of "Row(s) affected" lines must equal the number of expected values,
  // and each value must appear in the output.
  auto run = [](const TCase& c, const QString& dsn, const QString& user, const QMap<QString, QString>& env) {
    const QString out = NewTmpDir("out") + "/out.txt";
    const TRun r = runKorvel({"-d" + dsn, "-u" + user, "-q" + writeFile("s.sql", c.script), "-o" + out, "-a"}, env);
    EXPECT_EQ(r.exitCode, 0) << c.what << ": " << r.err.toStdString();
    const QString text = readFile(out);
    EXPECT_EQ(text.count("Row(s) affected"), c.values.size()) << c.what << ": " << text.toStdString();
    for (const QString& v : c.values)
      EXPECT_TRUE(text.contains(v)) << c.what << ": " << v.toStdString() << " in " << text.toStdString();
  };
  // The shared scripts (lone-CR files with line comments, control characters, backslashes) on
  // both drivers, neither of which reads a backslash as an escape.
  auto shared = [](scripts::TServer server) {
    QList<TCase> out;
    for (const scripts::TScriptCase& c : scripts::ScriptCases())
      if (scripts::CaseFits(c, server))
        out.append({c.label, c.script, c.values});
    return out;
  };
  for (const TCase& c : sqlite + shared(scripts::TServer::SQLite))
    run(c, NewSqliteDsn(), "anyone", {});
  // Placed after the SQLite loop, so those cases have already run before any PostgreSQL
  // requirement is checked.
  KORVEL_REQUIRE_PG();
  const TPgInfo info = PgInfo();
  for (const TCase& c : pg + shared(scripts::TServer::PostgreSQL))
    run(c, info.Dsn, info.User, {{KorvelPasswordVariable, info.Password}});
}

TEST(CmdLineRun, ScriptsAreCutWhereMariaDbEndsStatements) {
  // MariaDB reads a backslash in a literal as an escape (the driver's and server's defaults): the
  // shared scripts for such servers, and a dump's insert of a value with an escaped quote.
  KORVEL_REQUIRE_MARIA();
  const TMariaInfo m = MariaInfo();
  // A database made for this test. An empty DSN means it could not be created, so the test stops
  // here.
  const QString dsn = NewMariaDatabaseDsn("cut");
  ASSERT_FALSE(dsn.isEmpty());
  const QMap<QString, QString> env{{KorvelPasswordVariable, m.Password}};
  auto run = [&](const QByteArray& script) {
    const QString out = NewTmpDir("out") + "/out.txt";
    const TRun r = runKorvel({"-d" + dsn, "-u" + m.User, "-q" + writeFile("s.sql", script), "-o" + out, "-a"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, "");
    return readFile(out);
  };
  for (const scripts::TScriptCase& c : scripts::ScriptCases()) {
    if (!scripts::CaseFits(c, scripts::TServer::MariaDB))
      continue;
    const QString text = run(c.script);
    EXPECT_EQ(text.count("Row(s) affected"), c.values.size()) << c.label << ": " << text.toStdString();
    for (const QString& v : c.values)
      EXPECT_TRUE(text.contains(v)) << c.label << ": " << v.toStdString() << " in " << text.toStdString();
  }
  // The C++ "\\'" puts a backslash before the quote. MariaDB reads that as an escaped quote, so
  // the value stored is a'b.
  run("create table q (id int, v varchar(20))\nGO\ninsert into q values (1, 'a\\'b')\nGO\ninsert into q values (2, 'c')\n");
  // group_concat joins the values in id order, so the single result is "[a'b|c]".
  const QString text = run("select concat('[', group_concat(v order by id separator '|'), ']') as v from q");
  EXPECT_TRUE(text.contains("[a'b|c]")) << text.toStdString();
}

TEST(CmdLineRun, MariaDbScriptsAreReadAsTheServerReadsThem) {
  // MariaDB's comments ("#" ended by a lone CR or holding an apostrophe, block comments that do
  // not nest), a piece of a comment alone, and a script that turns backslash escapes off half way:
  // every row lands, and a script the server cannot read fails aloud.
  KORVEL_REQUIRE_MARIA();
  const TMariaInfo m = MariaInfo();
  const QString dsn = NewMariaDatabaseDsn("read");
  ASSERT_FALSE(dsn.isEmpty());
  const QMap<QString, QString> env{{KorvelPasswordVariable, m.Password}};
  auto run = [&](const QByteArray& script, int exitCode = 0) {
    const QString out = NewTmpDir("out") + "/out.txt";
    const TRun r = runKorvel({"-d" + dsn, "-u" + m.User, "-q" + writeFile("s.sql", script), "-o" + out, "-a"}, env);
    EXPECT_EQ(r.exitCode, exitCode) << script.toStdString() << ": " << r.err.toStdString();
    return readFile(out);
  };
  // The table all cases share. Each case empties it first.
  run("create table t (id int, v varchar(40))");
  const struct {
    const char* what;
    QByteArray script;
    QString rows; // the rows of t after the script, "id:v" joined with "|"
    int exitCode = 0;
  } cases[] = {
      {"# comment ended by a lone CR", "# add a row\rinsert into t values (77, 'a')\rGO\rinsert into t values (78, 'b')\rGO",
       "77:a|78:b"},
      {"# comment after a statement, another one on the next line",
       "insert into t values (80, 'c') # note\rinsert into t values (81, 'd')\rGO", "", 1},
      {"# comment holding an apostrophe", "# don't\ninsert into t values (1, 'e')\nGO\ninsert into t values (2, 'f')\nGO\n",
       "1:e|2:f"},
      {"block comments do not nest", "/* old /* note */\rinsert into t values (1, 'g')\rGO\r/* end */", "1:g"},
      {"a piece of a comment alone", "insert into t values (3, 'h')\nGO\n-- end", "3:h"},
      {"backslash escapes turned off", "set session sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')\nGO\n"
                                       "insert into t values (4, 'c:\\dir\\')\nGO\ninsert into t values (5, 'i')\nGO\n",
       "4:c:\\dir\\|5:i"},
  };
  for (const auto& c : cases) {
    // Empties t, so the rows read afterwards come only from this case's script.
    run("delete from t");
    run(c.script, c.exitCode);
    // coalesce turns an empty table into "[]", so a case expecting no rows compares against "[]".
    const QString text = run("select concat('[', coalesce(group_concat(concat(id, ':', v) order by id separator '|'), ''), ']') as v from t");
    EXPECT_TRUE(text.contains("[" + c.rows + "]")) << c.what << ": " << text.toStdString();
  }
}

// ---- Comparisons run unattended -----------------------------------------------------------------

namespace {

// Runs that must end by themselves: a minute is far more than any of them needs.
constexpr int ComparisonTimeoutMs = 60000;

// Two sides for a comparison: t(id, v) in both with one row that differs, u only in A.
struct TDiffSides {
  // The two DSNs and the one user and password that both sides use.
  QString dsnA, dsnB, user, password;
};

TDiffSides sqliteSides() {
  // SQLite sides need no user or password, so both are empty.
  TDiffSides s{NewSqliteDsn(nullptr, "cmpA"), NewSqliteDsn(nullptr, "cmpB"), "", ""};
  return s;
}

void fillSides(const TDiffSides& s) {
  for (const QString& dsn : {s.dsnA, s.dsnB}) {
    // The flag that turns off the login dialog keeps a connection failure from waiting on a
    // prompt.
    TDirectDB db(nullptr, s.user, s.password, dsn, true, TDirectDB::TNoLoginDialog{});
    ASSERT_TRUE(db.IsConnected()) << dsn.toStdString();
    const bool a = dsn == s.dsnA;
    // Drops first, so a database used before starts clean. v is varchar(10) on A and varchar(20)
    // on B. Row 2 holds "secret-A" on A and "other" on B, giving one schema difference and one
    // data difference.
    for (const QString& sql : QStringList{"DROP TABLE IF EXISTS u", "DROP TABLE IF EXISTS t",
                                          "CREATE TABLE t (id integer PRIMARY KEY, v varchar(" +
                                              QString(a ? "10" : "20") + "))",
                                          "INSERT INTO t VALUES (1, 'same')",
                                          "INSERT INTO t VALUES (2, '" + QString(a ? "secret-A" : "other") + "')"}) {
      ASSERT_TRUE(db.ExecSQL(sql)) << sql.toStdString();
      db.CloseCursor();
    }
    // Only A gets table u, so the schema comparison has a table that exists on one side only.
    if (a) {
      ASSERT_TRUE(db.ExecSQL("CREATE TABLE u (k integer PRIMARY KEY)"));
      db.CloseCursor();
    }
  }
}

// A schema comparison template of the two sides (the user as the sides give it) into report.
QString schemaTemplate(const TDiffSides& s, const QString& report, const QString& dsnB = QString()) {
  TDifferentiator e;
  e.setConnectionA(new TDirectDB(nullptr, s.user, s.password, s.dsnA, true, TDirectDB::TNoLoginDialog{}));
  // A non-empty dsnB replaces side B, which lets a test build a template whose second side cannot
  // connect.
  e.setConnectionB(new TDirectDB(nullptr, s.user, s.password, dsnB.isEmpty() ? s.dsnB : dsnB, true,
                                 TDirectDB::TNoLoginDialog{}));
  e.setNickNameA("Left");
  e.setNickNameB("Right");
  e.setReportFileName(report);
  e.buildOptionList();
  const QString kdt = NewTmpDir("kdt") + "/job.kdt";
  // The template goes into a fresh folder and its path is returned for "-k".
  EXPECT_TRUE(e.saveTemplate(kdt));
  return kdt;
}

// A data comparison template of table t (or the one named) into report.
QString dataTemplate(const TDiffSides& s, const QString& report, const QString& table = "t") {
  // Builds a data comparison template for one table through the shared helper and returns its path
  // for "-l".
  return DataDiffJobTemplate({s.dsnA, s.user, s.password}, {s.dsnB, s.user, s.password}, report, table);
}

// Both comparisons of the sides end by themselves with their reports, private, and nothing on
// standard error.
void expectComparisonsRun(const TDiffSides& s, const QMap<QString, QString>& env) {
  fillSides(s);
  const QString dir = NewTmpDir("reports");
  // The schema comparison has its own timeout, so a run that waits for input is killed and fails
  // instead of hanging.
  const TRun k = runKorvel({"-k" + schemaTemplate(s, dir + "/schema.htm"), "-a"}, env, nullptr, ComparisonTimeoutMs);
  EXPECT_EQ(k.exitCode, 0) << k.err.toStdString();
  EXPECT_EQ(k.err, "");
  const QString schema = readFile(dir + "/schema.htm");
  EXPECT_TRUE(schema.contains("Comparing Left with Right")) << schema.toStdString();
  EXPECT_TRUE(schema.contains("Tables summary")) << schema.toStdString();
  // The closing tag shows the report was written to its end, not cut off part way.
  EXPECT_TRUE(schema.contains("</html>")) << "written whole";
  EXPECT_EQ(fileMode(dir + "/schema.htm"), 0600u);

  const TRun l = runKorvel({"-l" + dataTemplate(s, dir + "/data.htm"), "-a"}, env, nullptr, ComparisonTimeoutMs);
  EXPECT_EQ(l.exitCode, 0) << l.err.toStdString();
  EXPECT_EQ(l.err, "");
  const QString data = readFile(dir + "/data.htm");
  // "secret-A" exists only in A's row 2, so its presence shows the differing row was written into
  // the report.
  EXPECT_TRUE(data.contains("secret-A")) << data.toStdString();
  EXPECT_EQ(fileMode(dir + "/data.htm"), 0600u);
}

} // namespace

TEST(CmdLineRun, ComparisonTemplatesRunWithoutAWindowOnSqlite) { expectComparisonsRun(sqliteSides(), {}); }

TEST(CmdLineRun, ComparisonTemplatesRunWithoutAWindowOnPostgres) {
  KORVEL_REQUIRE_PG();
  const TPgInfo pg = PgInfo();
  const TDiffSides s{NewPgDatabaseDsn("cmpa"), NewPgDatabaseDsn("cmpb"), pg.User, pg.Password};
  expectComparisonsRun(s, {});
}

TEST(CmdLineRun, ComparisonFailuresAreOneLineAndExitStatusOne) {
  const TDiffSides s = sqliteSides();
  fillSides(s);
  const QString dir = NewTmpDir("reports");
  const QString missingK = TestTmpDir() + "/missing.kdt";
  const QString missingL = TestTmpDir() + "/missing.ddt";
  // Both damaged files are short byte sequences that no template holds. The run must call them
  // damaged.
  const QString damaged = writeFile("damaged.kdt", QByteArray("\x05\x00\x00\x00" "ab", 6));
  const QString damagedL = writeFile("damaged.ddt", QByteArray(3, '\x7f'));
  const QString unreachable = schemaTemplate(s, dir + "/never.htm", "No Such Data Source");
  // A report whose name is taken by a folder cannot be written.
  QDir().mkpath(dir + "/folder.htm");
  const QString unwritable = schemaTemplate(s, dir + "/folder.htm");
  const QString unwritableL = dataTemplate(s, dir + "/folder.htm");
  // A table that is missing in B: its comparison fails.
  {
    // One row in u on A. u does not exist on B, so comparing it there fails.
    TDirectDB db(nullptr, "", "", s.dsnA, true, TDirectDB::TNoLoginDialog{});
    ASSERT_TRUE(db.ExecSQL("INSERT INTO u VALUES (1)"));
  }
  const QString failingTable = dataTemplate(s, dir + "/table.htm", "u");
  const struct {
    const char* what;
    QStringList args;
    QString starts;   // the line begins so
    QString contains; // and holds this
  } cases[] = {
      {"missing schema template", {"-k" + missingK}, "korvel: the schema comparison template " + missingK, "does not exist"},
      {"missing data template", {"-l" + missingL}, "korvel: the data comparison template " + missingL, "does not exist"},
      {"damaged schema template", {"-k" + damaged}, "korvel: the schema comparison template " + damaged, "damaged"},
      {"damaged data template", {"-l" + damagedL}, "korvel: the data comparison template " + damagedL, "damaged"},
      {"side that cannot connect", {"-k" + unreachable}, "korvel: the schema comparison template", "No Such Data Source"},
      {"schema report that cannot be written", {"-k" + unwritable}, "korvel: the schema comparison report", "folder.htm"},
      {"data report that cannot be written", {"-l" + unwritableL}, "korvel: the data comparison report", "folder.htm"},
      {"table that fails", {"-l" + failingTable}, "korvel: the data comparison", "u"},
  };
  for (const auto& c : cases) {
    // Every case runs with "-a" and must end with exit status 1 and exactly one line, starting and
    // containing as its case gives.
    const TRun r = runKorvel(c.args + QStringList{"-a"}, {}, nullptr, ComparisonTimeoutMs);
    EXPECT_EQ(r.exitCode, 1) << c.what << ": " << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << c.what << ": " << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith(c.starts)) << c.what << ": " << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(c.contains)) << c.what << ": " << r.err.toStdString();
  }
  // The unreachable side means that report is never started, so the file must not exist.
  EXPECT_FALSE(QFile::exists(dir + "/never.htm"));
  EXPECT_TRUE(QFileInfo(dir + "/folder.htm").isDir());
  // No leftover file that a partial write might leave beside the reports: temporary names, hidden
  // names or .tmp files.
  EXPECT_EQ(QDir(dir).entryList({"*.htm.*", ".*.htm*", "*.tmp"}, QDir::Files | QDir::Hidden), QStringList())
      << "no partial report is left behind";
}

TEST(CmdLineRun, ComparisonReportsArePrivateAndNeverWrittenThroughALink) {
  const TDiffSides s = sqliteSides();
  fillSides(s);
  const QString dir = NewTmpDir("reports");
  for (const QString& name : {QString("schema.htm"), QString("data.htm")}) {
    const QString report = dir + "/" + name;
    const QString job = name == "schema.htm" ? "-k" + schemaTemplate(s, report) : "-l" + dataTemplate(s, report);
    // A report that was made private stays private on a rerun.
    TRun r = runKorvel({job, "-a"}, {}, nullptr, ComparisonTimeoutMs);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(fileMode(report), 0600u) << name.toStdString();
    r = runKorvel({job, "-a"}, {}, nullptr, ComparisonTimeoutMs);
    EXPECT_EQ(fileMode(report), 0600u) << name.toStdString() << " after a rerun";
    // A report name that is a link to another file: refused, the link and its file stay as they were.
    const planted::TPlantedLink link(report);
    ASSERT_TRUE(link.Planted());
    r = runKorvel({job, "-a"}, {}, nullptr, ComparisonTimeoutMs);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith("korvel: ")) << r.err.toStdString();
    EXPECT_EQ(link.Damage(), QString()) << name.toStdString();
  }
}

TEST(CmdLineRun, OutputFileAndDebugLogAreNeverWrittenThroughALink) {
  const QString dsn = NewSqliteDsn();
  const QString script = writeFile("s.sql", "select 1 as one");
  const QString dir = NewTmpDir("outlink");

  // The output file: refused with the reason, the run fails, nothing is written.
  const planted::TPlantedLink out(dir + "/result.txt");
  ASSERT_TRUE(out.Planted());
  // The output path is the link. The run must refuse it, give "It is a symbolic link." as the
  // reason, and leave the link's file untouched.
  TRun r = runKorvel({"-d" + dsn, "-ux", "-q" + script, "-o" + out.Path(), "-a"});
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.startsWith("korvel: Cannot open the output file")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("It is a symbolic link.")) << r.err.toStdString();
  EXPECT_EQ(out.Damage(), QString());

  // An existing output file is appended to, and made private: it holds results.
  const QString existing = dir + "/existing.txt";
  WriteTestFile(existing, "before\r\n");
  // Starts the existing file at 0644. The run must append below "before" and narrow the mode to
  // 0600.
  ASSERT_EQ(::chmod(QFile::encodeName(existing).constData(), 0644), 0);
  r = runKorvel({"-d" + dsn, "-ux", "-q" + script, "-o" + existing, "-a"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(readFile(existing).startsWith("before\r\none")) << readFile(existing).toStdString();
  EXPECT_EQ(fileMode(existing), 0600u);

  // The debug log: refused from its first line on; the run itself goes on.
  TRun logRun;
  // Prepares the folders by hand so a link can be put at debug.log before the run. The TRun is
  // then passed as reuse.
  logRun.writable = NewTmpDir("writable");
  logRun.config = NewTmpDir("config");
  const planted::TPlantedLink log(logRun.writable + "/debug.log");
  ASSERT_TRUE(log.Planted());
  r = runKorvel({"-d" + dsn, "-ux", "-q" + script, "-o" + dir + "/logged.txt", "-a", "-G"}, {}, &logRun);
  // A refused log does not fail the run. It exits with 0, reports once on standard error, and
  // still writes its results.
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("Cannot open debug.log. It is a symbolic link.")) << r.err.toStdString();
  EXPECT_EQ(log.Damage(), QString());
  EXPECT_TRUE(readFile(dir + "/logged.txt").startsWith("one")) << readFile(dir + "/logged.txt").toStdString();
}

TEST(CmdLineRun, UsageOnTheOffscreenPlatform) {
  // The offscreen platform named outright. Usage must still reach standard output and exit 0.
  const TRun r = runKorvel({"-?"}, {{"QT_QPA_PLATFORM", "offscreen"}}, nullptr, ComparisonTimeoutMs);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.startsWith("Usage: korvel <fileName> | <Option:Value>")) << r.out.toStdString();
}

// The output file holds every value as the server writes it and whole: a value longer than its
// column's display size makes its line longer, the column keeps the width the statement's own
// description gives it.
TEST(CmdLineRun, OutputFileShowsEveryValueWhole) {
  // Runs on every driver side the support code lists, each with its own prepared tables of shown
  // values.
  for (const TDriverSide& side : DriverSides()) {
    SCOPED_TRACE(side.name.toStdString());
    QString dsn;
    ASSERT_TRUE(shown::Prepare(side, dsn));
    const std::vector<shown::TCase> cases = shown::CasesOf(side.kind);
    QByteArray script;
    std::vector<int> widths;
    {
      // Builds one script with one select per case table, and takes each select's display size
      // from the driver before running the program.
      TDirectDB db(nullptr, side.user, side.password, dsn, true);
      for (int i = 0; i < int(cases.size()); ++i) {
        const QString sql = QStringLiteral("SELECT v FROM ") + shown::TableOf(i);
        script += sql.toUtf8() + "\nGO\n";
        const SQLLEN displaySize = shown::PlainDisplaySize(db, sql);
        ASSERT_GE(displaySize, 0) << cases[size_t(i)].label;
        // A display size of 0 becomes a width of 512, and larger sizes are capped at 512. For
        // example, 1000 gives 512 and 7 gives 7.
        widths.push_back(displaySize <= 0 ? 512 : int(std::min<SQLLEN>(displaySize, 512)));
      }
    }
    const QString out = NewTmpDir("out") + "/out.txt";
    const TRun r = runKorvel({"-d" + dsn, "-u" + side.user, "-q" + writeFile("shown.sql", script), "-o" + out, "-a"},
                             {{KorvelPasswordVariable, side.password}});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = readFile(out).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), int(cases.size()) * 6) << readFile(out).toStdString();
    for (int i = 0; i < int(cases.size()); ++i) {
      const shown::TCase& c = cases[size_t(i)];
      const QString value = QString::fromUtf8(c.expected);
      const int width = widths[size_t(i)];
      EXPECT_EQ(lines[6 * i + 1], QString(width, u'-') + u' ') << c.label;
      // The value is padded to the column width and followed by one space, but never cut. With
      // width 10, "abc" becomes "abc" plus seven spaces plus one, while a 12-character value keeps
      // all 12 characters.
      EXPECT_EQ(lines[6 * i + 2], value + QString(std::max<qsizetype>(width - value.size(), 0), u' ') + u' ') << c.label;
    }
  }
}
