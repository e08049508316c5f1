// Scripts read as each server reads them, tried by difference: generated scripts of literals with
// escapes and doubled quotes, every comment form, lone CR and CR LF line breaks, mode changes in
// the middle of a script and names that look like other servers' tokens, each statement inserting
// a marker row, run through the unattended script run (`korvel -q ... -a`, with the terminator of
// its settings), through the script run the query window uses (TRunStatements) and, statement by
// statement as the generator wrote them, through the same driver, each into a database of its
// own; the rows that land must be the same, on all three servers, with the GO line and the ";"
// terminator.
//
// The seed is fixed; KORVEL_SCRIPTDIFF_SEED (a number, or "random") and KORVEL_SCRIPTDIFF_SCRIPTS
// (scripts per server and terminator) try others: the failure message names the seed.
#include "app/Cmdlineoptions.h"
#include "core/RunStatements.h"
#include "core/Todbc.h"
#include "support/TestSupport.h"
#include "test_script_shared.h"

#include <QFile>
#include <QProcess>
#include <QSettings>

#include <functional>
#include <random>

namespace {

enum class TServer { SQLite, PG, Maria };

// How the session reads literals at a point of the script, as the generator follows it.
struct TMode {
  bool backslash = false;  // MariaDB: no NO_BACKSLASH_ESCAPES; PostgreSQL: standard_conforming_strings off
  bool ansiQuotes = false; // MariaDB: "..." is a name
};

// One statement as the script holds it and as it is sent on its own (a line comment there ends at
// LF, as the script run sends it).
struct TPiece {
  QString script, alone;
  void add(const QString& s) {
    script += s;
    alone += s;
  }
};

class TGenerator {
public:
  TGenerator(TServer server, quint32 seed) : server(server), rng(seed) {
    mode.backslash = server == TServer::Maria;
  }

  // The statements of one script, each inserting its marker row or changing the session's modes.
  QList<TPiece> Script(int statements) {
    QList<TPiece> out;
    for (int i = 0; i < statements; ++i)
      out << Next();
    return out;
  }

private:
  int pick(int n) { return int(rng() % quint32(n)); }
  template <class T> const T& any(const QList<T>& from) { return from.at(pick(int(from.size()))); }

  QString lineBreak() { return any<QString>({"\n", "\r\n", "\r"}); }
  QString blank() { return any<QString>({" ", "\n", "\r\n", "\r", "\t"}); }

  // A text with what cuts scripts wrongly: quotes, backslashes, comment marks, terminators.
  QString value() {
    static const QList<QString> values = {
        "it's", "a\\", "x -- y", "/* z", "GO", "p;q", "$$", "# h", "say \"hi\"", "l1\nGO\nl2", "m\rn",
        "e'", "[b]", "`t`", "c:\\dir\\", QString::fromUtf8("€$t$"), "*/", "'';"};
    return any(values);
  }

  // value as a literal the session reads back, in one of the forms the server knows.
  QString literal(QString v) {
    auto doubled = [](QString s, QChar q) { return s.replace(q, QString(2, q)); };
    auto escaped = [this](QString s, QChar q) {
      s.replace(u'\\', QStringLiteral("\\\\"));
      return s.replace(q, pick(2) ? QString(QChar(u'\\')) + q : QString(2, q));
    };
    switch (server) {
    case TServer::SQLite:
      return QStringLiteral("'") + doubled(v, u'\'') + QStringLiteral("'");
    case TServer::PG:
      switch (pick(4)) {
      case 0:
        return QStringLiteral("E'") + escaped(v, u'\'') + QStringLiteral("'");
      case 1: {
        const QString tag = any<QString>({"$$", "$q$", QString::fromUtf8("$€$"), "$t1$"});
        if (!v.contains(tag) && !v.endsWith(u'$'))
          return tag + v + tag;
        break;
      }
      default:
        break;
      }
      return QStringLiteral("'") + (mode.backslash ? escaped(v, u'\'') : doubled(v, u'\'')) + QStringLiteral("'");
    case TServer::Maria: {
      const QChar q = !mode.ansiQuotes && pick(3) == 0 ? QChar(u'"') : QChar(u'\'');
      return QString(q) + (mode.backslash ? escaped(v, q) : doubled(v, q)) + q;
    }
    }
    return QString();
  }

  // A line comment ended by a line break: the script's break may be a lone CR, sent as LF.
  void lineComment(TPiece& p, const QString& mark) {
    p.add(mark + QStringLiteral(" it's; GO $$ /*"));
    const QString brk = lineBreak();
    p.script += brk;
    p.alone += QStringLiteral("\n");
  }

  TPiece Next() {
    TPiece p;
    const int id = ++marker;
    const QString n = QString::number(id);
    // A comment before the statement, of any form the server knows.
    switch (pick(5)) {
    case 0:
      lineComment(p, QStringLiteral("--"));
      break;
    case 1:
      p.add(QStringLiteral("/* it's ; GO $$ */") + blank());
      break;
    case 2:
      if (server == TServer::Maria)
        lineComment(p, QStringLiteral("#"));
      break;
    default:
      break;
    }
    const QString insert = QStringLiteral("insert into m") + blank() + QStringLiteral("values (") + n + QStringLiteral(", ");
    QList<std::function<void()>> forms;
    forms << [&] { p.add(insert + literal(value()) + u')'); };
    forms << [&] {
      p.add(insert + literal(value()) + u')' + blank());
      lineComment(p, QStringLiteral("--"));
    };
    switch (server) {
    case TServer::SQLite:
      forms << [&] { p.add("insert into m select " + n + ", v[it's] from (select " + literal(value()) + " as v) s"); };
      forms << [&] { p.add("insert into m select " + n + ", (select " + literal(value()) + ")[it's]"); };
      forms << [&] { p.add("insert into m select " + n + ", e'\\' from (select " + literal(value()) + " as e) s"); };
      forms << [&] { p.add("/* a /* it's */" + blank() + insert + literal(value()) + u')'); };
      forms << [&] { p.add("insert into m select " + n + ", $t$ from (select " + literal(value()) + " as $t$) s"); };
      break;
    case TServer::PG:
      forms << [&] { p.add(insert + "(ARRAY [']', " + literal(value()) + "])[2])"); };
      forms << [&] {
        p.add("insert into m select " + n + QString::fromUtf8(", €$t$ from (select ") + literal(value()) +
              QString::fromUtf8(" as €$t$) s"));
      };
      forms << [&] { p.add("/* a /* it's ; */ b */" + blank() + insert + literal(value()) + u')'); };
      forms << [&] { p.add(insert + "E'\\'; GO \\\\' || " + literal(value()) + ")"); };
      forms << [&] {
        mode.backslash = !mode.backslash;
        p.add(QStringLiteral("SET standard_conforming_strings = ") + (mode.backslash ? "off" : "on"));
      };
      break;
    case TServer::Maria:
      forms << [&] { p.add("insert into m select " + n + ", $t$ from (select " + literal(value()) + " as $t$) s"); };
      forms << [&] { p.add("insert into m select " + n + ", e" + literal(value()) + " from (select 1 as e) s"); };
      forms << [&] { p.add(insert + "0--1)"); };
      forms << [&] { p.add(insert + literal(value()) + ") /*!40101 , (" + QString::number(id + 500000) + ", " +
                           literal(value()) + ") */"); };
      forms << [&] { p.add(insert + literal(value()) + ") /*M!100000 , (" + QString::number(id + 500000) + ", 'm') */"); };
      forms << [&] { p.add(insert + literal(value()) + ") /*!999999 ' ; $$ # \" */"); };
      forms << [&] { p.add(insert + literal(value()) + ") /*!50700 ' ; */"); };
      forms << [&] {
        // A mode change, in the forms a dump and a user write it.
        const int which = pick(3);
        mode.backslash = which != 1;
        mode.ansiQuotes = which == 2;
        const QString modes = which == 0 ? "''" : which == 1 ? "'NO_BACKSLASH_ESCAPES'" : "'ANSI_QUOTES'";
        switch (pick(4)) {
        case 0:
          p.add("/*!40101 SET SQL_MODE=" + modes + " */");
          break;
        case 1:
          p.add("/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE=" + modes + " */");
          break;
        case 2:
          p.add("SET SESSION sql_mode = " + modes);
          break;
        default:
          p.add("SET @@sql_mode = " + modes);
          break;
        }
      };
      break;
    }
    forms.at(pick(int(forms.size())))();
    return p;
  }

  TServer server;
  std::mt19937 rng;
  TMode mode;
  int marker = 0;
};

// The script of pieces, each followed by a line break and the terminator on a line of its own.
QString Joined(const QList<TPiece>& pieces, bool goLines, std::mt19937& rng) {
  QString script;
  for (const TPiece& p : pieces) {
    const QString brk = QList<QString>{"\n", "\r\n", "\r"}.at(int(rng() % 3));
    script += p.script + brk + (goLines ? QStringLiteral("GO") : QStringLiteral(";")) + brk;
  }
  return script;
}

QString Printable(const QString& s) {
  QString out = s;
  out.replace(u'\r', QStringLiteral("<CR>"));
  return out;
}

struct TSide {
  QString dsn, user, password;
};

class ScriptDiffTest : public ::testing::TestWithParam<TServer> {
protected:
  void SetUp() override {
    switch (GetParam()) {
    case TServer::SQLite:
      for (TSide* side : {&run, &alone, &program})
        side->dsn = NewSqliteDsn(nullptr, QStringLiteral("diff")), side->user = QStringLiteral("u");
      break;
    case TServer::PG:
      KORVEL_REQUIRE_PG();
      for (TSide* side : {&run, &alone, &program})
        side->dsn = NewPgDatabaseDsn(QStringLiteral("diff")), side->user = PgInfo().User,
        side->password = PgInfo().Password;
      break;
    case TServer::Maria:
      KORVEL_REQUIRE_MARIA();
      for (TSide* side : {&run, &alone, &program})
        side->dsn = NewMariaDatabaseDsn(QStringLiteral("diff")), side->user = MariaInfo().User,
        side->password = MariaInfo().Password;
      break;
    }
  }

  // Runs script with the korvel program on program's database, the terminator set in its settings.
  void RunProgram(const QString& script, bool goLines) {
    const QString dir = NewTmpDir(QStringLiteral("diffrun"));
    {
      QSettings settings(dir + QStringLiteral("/config/Orvan/Korvel.ini"), QSettings::IniFormat);
      settings.setValue(QStringLiteral("SOFTWARE/Orvan/Korvel/.exists"), QStringLiteral("1"));
      settings.setValue(QStringLiteral("SOFTWARE/Orvan/Korvel/QueryTerminator"), goLines ? "GO" : ";");
      settings.setValue(QStringLiteral("SOFTWARE/Orvan/Korvel/TermOnNewLine"), goLines ? "1" : "0");
    }
    QFile file(dir + QStringLiteral("/s.sql"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(script.toUtf8()), script.toUtf8().size());
    file.close();
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
    e.insert(QStringLiteral("KORVEL_WRITABLE_DIR"), dir);
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QString::fromLatin1(KorvelPasswordVariable), program.password);
    p.setProcessEnvironment(e);
    p.setWorkingDirectory(dir);
    p.start(BuildDir() + QStringLiteral("/korvel"),
            {"-d" + program.dsn, "-u" + program.user, "-q" + file.fileName(), "-o" + dir + "/out.txt", "-a"});
    if (!p.waitForFinished(120000)) {
      p.kill();
      p.waitForFinished();
      ADD_FAILURE() << "the korvel program did not end";
    }
  }

  // A fresh session on side's database with an empty marker table.
  std::unique_ptr<TDirectDB> Fresh(const TSide& side) {
    auto db = std::make_unique<TDirectDB>(nullptr, side.user, side.password, side.dsn, true);
    EXPECT_TRUE(db->IsConnected());
    db->ExecSQL(QStringLiteral("drop table m"));
    db->CloseCursor();
    EXPECT_TRUE(Exec(db.get(), QStringLiteral("create table m (id integer, v varchar(400))")));
    return db;
  }

  TSide run, alone, program;
};

TEST_P(ScriptDiffTest, TheScriptRunLandsTheRowsOfItsStatements) {
  quint32 seed = 57;
  int scripts = 6;
  if (const QByteArray s = qgetenv("KORVEL_SCRIPTDIFF_SEED"); !s.isEmpty())
    seed = s == "random" ? std::random_device()() : s.toUInt();
  if (const int n = qEnvironmentVariableIntValue("KORVEL_SCRIPTDIFF_SCRIPTS"); n > 0)
    scripts = n;
  std::mt19937 breaks(seed);
  int differing = 0;
  for (int k = 0; k < scripts * 2 && differing < 3; ++k) {
    const bool goLines = k % 2 == 0;
    TGenerator generator(GetParam(), seed + quint32(k));
    const QList<TPiece> pieces = generator.Script(14);
    const QString script = Joined(pieces, goLines, breaks);

    std::unique_ptr<TDirectDB> byRun = Fresh(run);
    TRunStatements statements(script, goLines ? QStringLiteral("GO") : QStringLiteral(";"), goLines, false, *byRun);
    for (QString statement; statements.Next(*byRun, nullptr, statement);) {
      byRun->ExecSQL(statement);
      byRun->CloseCursor();
    }
    std::unique_ptr<TDirectDB> byStatement = Fresh(alone);
    for (const TPiece& p : pieces) {
      byStatement->ExecSQL(p.alone);
      byStatement->CloseCursor();
    }
    std::unique_ptr<TDirectDB> byProgram = Fresh(program);
    RunProgram(script, goLines);
    const QString rows = QStringLiteral("select id, v from m order by id");
    const TRows expected = ReadRows(byStatement.get(), rows);
    EXPECT_GT(expected.size(), 0) << "seed " << seed << ", script " << k;
    auto ids = [](const TRows& landed) {
      QStringList out;
      for (const QList<TCell>& row : landed)
        out << QString::fromUtf8(row[0].bytes);
      return out.join(u',').toStdString();
    };
    for (const auto& [how, db] : {std::pair<const char*, TDirectDB*>{"the script run", byRun.get()},
                                  std::pair<const char*, TDirectDB*>{"korvel -q -a", byProgram.get()}}) {
      const TRows landed = ReadRows(db, rows);
      if (landed == expected)
        continue;
      ++differing;
      ADD_FAILURE() << "seed " << seed << ", script " << k << (goLines ? " (GO lines)" : " (;)") << ": " << how
                    << " landed rows " << ids(landed) << ", the statements " << ids(expected) << "\n"
                    << Printable(script).toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, ScriptDiffTest, ::testing::Values(TServer::SQLite, TServer::PG, TServer::Maria),
                         [](const ::testing::TestParamInfo<TServer>& info) {
                           return info.param == TServer::SQLite ? std::string("SQLite")
                                  : info.param == TServer::PG   ? std::string("PostgreSQL")
                                                                : std::string("MariaDB");
                         });

} // namespace
