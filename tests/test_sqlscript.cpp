// Scripts as statements: where a run cuts a script (lone-CR files with line comments, statements
// of control characters, backslashes in literals, byte-order marks), comments stripped without
// joining their neighbours, and the scripts of the shared table run statement by statement on
// each driver, each statement read as the connection's server reads it.
#include "core/SqlScript.h"
#include "core/SqlText.h"
#include "core/TextFile.h"
#include "support/ScriptCases.h"
#include "test_script_shared.h"

namespace {

QStringList splitAll(const QString& script, bool byLine, TSqlLexOptions options = {}) {
  TStatementSplitter splitter(script, QStringLiteral("GO"), byLine, false, options);
  QStringList out;
  for (QString s; splitter.next(s);)
    out << s;
  return out;
}

TSqlLexOptions backslashes() {
  TSqlLexOptions o;
  o.backslashEscapes = true;
  o.doubleQuotedLiterals = true;
  return o;
}

TEST(SqlScript, ALineCommentEndedByALoneCrEndsAtALineFeed) {
  const struct {
    QString script;
    bool byLine;
    QStringList statements;
  } cases[] = {
      {"-- add a row\rINSERT INTO sc VALUES (1,'one')\rGO\r-- next\rselect 2\r", true,
       {"-- add a row\nINSERT INTO sc VALUES (1,'one')\r", "-- next\nselect 2\r"}},
      // Only the CR that ends a comment: the ones of the literal and of the code stay.
      {"select 'a\rb' -- c\r, 'd -- e\rf'\rGO", true, {"select 'a\rb' -- c\n, 'd -- e\rf'\r"}},
      // A comment ended by CR LF or LF is left as it is; so are block comments.
      {"-- a\r\nselect 1 /* b\r */ -- c\nGO\n", true, {"-- a\r\nselect 1 /* b\r */ -- c\n"}},
      {"-- a\rselect 1 GO -- b\rselect 2 -- c\r", false, {"-- a\nselect 1", "-- b\nselect 2 -- c"}},
      {"-- a\rselect 1", false, {"-- a\nselect 1"}},
      {"select 1\rGO\r-- only a comment\r", true, {"select 1\r"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(splitAll(c.script, c.byLine), c.statements) << c.script.toStdString();
}

TEST(SqlScript, StatementsOfControlCharactersOnlyAreBlank) {
  for (bool byLine : {true, false}) {
    EXPECT_EQ(splitAll(QStringLiteral("\x08\nGO\nselect 1\nGO\n\x01\x7f\t\x0b\x0c\nGO\n\x1b"), byLine),
              QStringList{byLine ? "select 1\n" : "select 1"});
    EXPECT_EQ(splitAll(QString(QChar(0x85)) + QChar(0x9f) + QChar(0x2028), byLine), QStringList{}) << "C1 controls";
    EXPECT_EQ(splitAll(QStringLiteral("\x08select 1"), byLine), QStringList{"\x08select 1"}) << "not only controls";
  }
  EXPECT_TRUE(IsBlankStatement(u"\x08\x1f \r\n"));
  EXPECT_FALSE(IsBlankStatement(u"\x08;"));
}

TSqlLexOptions optionsOf(TSqlDialect::TServer server) {
  TSqlDialect d;
  d.server = server;
  return SqlLexOptionsFor(d);
}

// A piece of comments alone is nothing to send; comments are read as the server reads them.
TEST(SqlScript, APieceOfCommentsAloneIsBlank) {
  using S = TSqlDialect::TServer;
  const struct {
    QString script;
    S server;
    QStringList statements; // cut at GO lines
  } cases[] = {
      {"select 1\nGO\n-- end", S::Other, {"select 1\n"}},
      {"-- a\n/* b */\r\n\t-- c\rGO\nselect 1", S::PostgreSQL, {"select 1"}},
      {"select 1\nGO\n# end", S::MySQL, {"select 1\n"}},
      {"select 1\nGO\n# end", S::SQLite, {"select 1\n", "# end"}},
      {"/* open\nGO\n", S::SQLite, {"/* open\nGO\n"}},
      {"-- a\n/*!40101 SET x = 1 */", S::MySQL, {"-- a\n/*!40101 SET x = 1 */"}},
      {"--1", S::MySQL, {"--1"}},
      {"--1", S::SQLite, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(splitAll(c.script, true, optionsOf(c.server)), c.statements) << c.script.toStdString();
  EXPECT_TRUE(IsBlankStatement(u"/* a */ -- b\n\x01"));
  EXPECT_FALSE(IsBlankStatement(u"/* a */ -- b\n;"));
}

// MariaDB's comments: "#" to the end of the line (a lone CR that ends one is sent as LF, as for
// "--"), "--" only before a blank, block comments that end at the first "*/"; the one statement
// of the server and the comments stripped for a run agree.
TEST(SqlScript, CommentsAsTheServerReadsThem) {
  using S = TSqlDialect::TServer;
  const struct {
    QString script;
    S server;
    QStringList statements; // cut at GO lines
    QString stripped;       // the script without its comments
  } cases[] = {
      {"# add a row\rinsert into t values (77)\rGO\rinsert into t values (78)\rGO", S::MySQL,
       {"# add a row\ninsert into t values (77)\r", "insert into t values (78)\r"},
       "\rinsert into t values (77)\rGO\rinsert into t values (78)\rGO"},
      {"insert into t values (80) # note\rinsert into t values (81)\rGO", S::MySQL,
       {"insert into t values (80) # note\ninsert into t values (81)\r"},
       "insert into t values (80) \rinsert into t values (81)\rGO"},
      {"# don't\ninsert into t values (1)\nGO\ninsert into t values (2)", S::MySQL,
       {"# don't\ninsert into t values (1)\n", "insert into t values (2)"},
       "\ninsert into t values (1)\nGO\ninsert into t values (2)"},
      {"update acct set balance = 0--1 where id = 5", S::MySQL, {"update acct set balance = 0--1 where id = 5"},
       "update acct set balance = 0--1 where id = 5"},
      {"update acct set balance = 0-- 1 where id = 5", S::MySQL, {"update acct set balance = 0-- 1 where id = 5"},
       "update acct set balance = 0"},
      {"update acct set balance = 0--1 where id = 5", S::PostgreSQL, {"update acct set balance = 0--1 where id = 5"},
       "update acct set balance = 0"},
      {"/* old /* note */\ninsert into t values (1)\nGO\n/* end */", S::SQLite, {"/* old /* note */\ninsert into t values (1)\n"},
       "\ninsert into t values (1)\nGO\n"},
      {"/* old /* note */\ninsert into t values (1)\nGO\n/* end */", S::MySQL, {"/* old /* note */\ninsert into t values (1)\n"},
       "\ninsert into t values (1)\nGO\n"},
      {"/* a /* b */\nGO\n*/ select 1", S::PostgreSQL, {"/* a /* b */\nGO\n*/ select 1"}, " select 1"},
  };
  for (const auto& c : cases) {
    const TSqlLexOptions options = optionsOf(c.server);
    EXPECT_EQ(splitAll(c.script, true, options), c.statements) << int(c.server) << ": " << c.script.toStdString();
    EXPECT_EQ(RemoveSqlComments(c.script, true, true, options), c.stripped) << int(c.server) << ": " << c.script.toStdString();
  }
}

// A statement that sets MySQL's sql_mode changes how the rest of the script is cut.
TEST(SqlScript, TheRestIsCutAsTheSessionNowReadsIt) {
  TSqlLexOptions escapes = optionsOf(TSqlDialect::TServer::MySQL);
  escapes.backslashEscapes = escapes.doubleQuotedLiterals = true;
  TSqlLexOptions plain = optionsOf(TSqlDialect::TServer::MySQL);
  TStatementSplitter splitter(QStringLiteral("set sql_mode = 'NO_BACKSLASH_ESCAPES'\nGO\n"
                                             "select 'c:\\dir\\' -- it's\rGO\nselect 2"),
                              QStringLiteral("GO"), true, false, escapes);
  QString s;
  ASSERT_TRUE(splitter.next(s));
  EXPECT_EQ(s, "set sql_mode = 'NO_BACKSLASH_ESCAPES'\n");
  EXPECT_TRUE(MaySetReadingMode(s, splitter.options()));
  splitter.readRestWith(plain);
  ASSERT_TRUE(splitter.next(s));
  EXPECT_EQ(s, "select 'c:\\dir\\' -- it's\n") << "the comment's lone CR still sent as LF";
  ASSERT_TRUE(splitter.next(s));
  EXPECT_EQ(s, "select 2");
  EXPECT_FALSE(splitter.next(s));

  const struct {
    QString statement;
    bool changes;
  } cases[] = {
      {"set sql_mode = 'ANSI'", true},
      {"SET SESSION sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')", true},
      {"/* x */ SET @@session.SQL_MODE = ''", true},
      {"set names utf8, @@sql_mode = ''", true},
      {"select @@sql_mode", false},
      {"set @x = 'sql_mode'", false},
      {"set my_sql_mode_x = 1 -- sql_mode", false},
      {"settle sql_mode", false},
      // A dump's executable comments, and a SET after another statement of the same piece.
      {"/*!40101 SET SQL_MODE='NO_BACKSLASH_ESCAPES' */", true},
      {"/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='ANSI_QUOTES' */", true},
      {"SELECT 1; SET sql_mode = ''", true},
      {"select 1 # set sql_mode\n", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MaySetReadingMode(c.statement, plain), c.changes) << c.statement.toStdString();

  // A versioned comment the server skips sets nothing; PostgreSQL's standard_conforming_strings.
  TSqlLexOptions maria = plain;
  maria.server = TSqlLexOptions::TServer::MariaDB;
  maria.version = 101106;
  EXPECT_FALSE(MaySetReadingMode(u"/*!999999 SET sql_mode = '' */", maria));
  EXPECT_TRUE(MaySetReadingMode(u"/*!101106 SET sql_mode = '' */", maria));
  const TSqlLexOptions pg = optionsOf(TSqlDialect::TServer::PostgreSQL);
  for (const char* changes : {"SET standard_conforming_strings = off", "select set_config('standard_conforming_strings', 'off', false)",
                              "RESET ALL", "discard all", "SET SESSION STANDARD_CONFORMING_STRINGS TO on"})
    EXPECT_TRUE(MaySetReadingMode(QString::fromLatin1(changes), pg)) << changes;
  for (const char* stays : {"SET sql_mode = ''", "select 'reset'", "SET search_path = x"})
    EXPECT_FALSE(MaySetReadingMode(QString::fromLatin1(stays), pg)) << stays;
  EXPECT_FALSE(MaySetReadingMode(u"SET standard_conforming_strings = off", optionsOf(TSqlDialect::TServer::SQLite)));
}

// Whether the next statement is read alike in every mode of the session: only a backslash in a
// literal those modes read (or, on MySQL and MariaDB, in a "...") makes it differ; the statement
// is not consumed.
TEST(SqlScript, TheNextStatementDependsOnTheModesOnlyByABackslash) {
  using S = TSqlDialect::TServer;
  const struct {
    S server;
    bool escapes; // how the session reads now
    QString script;
    bool depends;
  } cases[] = {
      {S::PostgreSQL, false, "select 'a' || 'b'\nGO\nselect 'c:\\'", false},
      {S::PostgreSQL, false, "select 'c:\\dir\\'\nGO\nselect 1", true},
      {S::PostgreSQL, true, "select 'a\\''\nGO\nselect 1", true},
      {S::PostgreSQL, false, "select E'a\\'' , $$x\\$$, \"q\\\" -- \\\nGO\nselect 'c:\\'", false},
      {S::PostgreSQL, false, "/* 'x\\' */ select 1", false},
      {S::MySQL, true, "select 'plain', `c\\`\nGO\nselect 'x\\'", false},
      {S::MySQL, true, "select \"a\\\"\"\nGO\nselect 1", true},
      {S::MySQL, false, "select 'c:\\'", true},
      {S::MySQL, true, "select 1 # it's \\\nGO\nselect 2", false},
      {S::SQLite, false, "select 'c:\\'", false},
  };
  for (const auto& c : cases) {
    TSqlLexOptions options = optionsOf(c.server);
    options.backslashEscapes = c.escapes;
    options.doubleQuotedLiterals = c.escapes && c.server == S::MySQL;
    TStatementSplitter splitter(c.script, QStringLiteral("GO"), true, false, options);
    EXPECT_EQ(splitter.nextDependsOnModes(), c.depends) << c.script.toStdString();
    QString first;
    ASSERT_TRUE(splitter.next(first)) << c.script.toStdString();
    EXPECT_EQ(first, c.script.left(c.script.indexOf(QStringLiteral("\nGO")) < 0 ? c.script.size()
                                                                               : c.script.indexOf(QStringLiteral("\nGO")) + 1))
        << "nothing was consumed: " << c.script.toStdString();
  }
}

TEST(SqlScript, BackslashEscapesWhereTheServerReadsThem) {
  const struct {
    QString script;
    bool byLine;
    QStringList standard, escapes; // statements without and with backslash escapes
  } cases[] = {
      {"insert into q values (1, 'a\\'b')\nGO\nselect 2", true,
       {"insert into q values (1, 'a\\'b')\nGO\nselect 2"}, {"insert into q values (1, 'a\\'b')\n", "select 2"}},
      {"select 'a\\' GO select 'b'", false, {"select 'a\\'", "select 'b'"}, {"select 'a\\' GO select 'b'"}},
      {"select \"a\\\" GO \" GO select 2", false, {"select \"a\\\"", "\" GO select 2"}, {"select \"a\\\" GO \"", "select 2"}},
      {"select 'x''y\\\\' GO select 2", false, {"select 'x''y\\\\'", "select 2"}, {"select 'x''y\\\\'", "select 2"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitAll(c.script, c.byLine), c.standard) << c.script.toStdString();
    EXPECT_EQ(splitAll(c.script, c.byLine, backslashes()), c.escapes) << c.script.toStdString();
  }
  // Comments stripped for a run read the literals the same way.
  EXPECT_EQ(RemoveSqlComments(u"select 'a\\'--b' -- c", true, true, backslashes()), "select 'a\\'--b' ");
  EXPECT_EQ(RemoveSqlComments(u"select 'a\\'--b' -- c", true, true), "select 'a\\'");
}

TEST(SqlScript, OptionsFollowTheDialect) {
  const struct {
    TSqlDialect::TLiterals literals;
    const char* quote;
    bool backslash, doubleQuoted;
  } cases[] = {
      {TSqlDialect::TLiterals::Standard, "\"", false, false},
      {TSqlDialect::TLiterals::PostgreSQL, "\"", false, false},
      {TSqlDialect::TLiterals::Backslash, "`", true, true},
      {TSqlDialect::TLiterals::Backslash, "\"", true, false}, // names in "...": ANSI_QUOTES
  };
  for (const auto& c : cases) {
    TSqlDialect d;
    d.literals = c.literals;
    d.quoteChar = c.quote;
    const TSqlLexOptions o = SqlLexOptionsFor(d);
    EXPECT_EQ(o.backslashEscapes, c.backslash) << c.quote;
    EXPECT_EQ(o.doubleQuotedLiterals, c.doubleQuoted) << c.quote;
  }
}

TEST(SqlScript, ARemovedBlockCommentKeepsItsNeighboursApart) {
  const struct {
    QString in, out;
  } cases[] = {
      {"select a/**/from t", "select a from t"},
      {"select 1 -/**/- 2", "select 1 - - 2"},
      {"select a/* x *//* y */b", "select a b"},
      {"select a /**/b, c/**/ d, (e)/**/", "select a b, c d, (e)"},
      {"/**/select 1", "select 1"},
      {"select 1 /* c */ from t", "select 1  from t"},
      {"select 'a/**/b'/**/x", "select 'a/**/b' x"},
      {"a/*\n*/b -- c\nd", "a b \nd"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RemoveSqlComments(c.in, true, true), c.out) << c.in.toStdString();
}

TEST(SqlScript, RepeatedByteOrderMarksAreKeptThroughOpenAndSave) {
  // The marks at the start are the format's (an editor drops a text's leading mark); one further
  // on is text.
  const QByteArray bom("\xEF\xBB\xBF");
  const struct {
    QByteArray bytes;
    QString text;
    bool mark;
    int repeated;
  } cases[] = {
      {bom + bom + "select 1\r\n", "select 1\r\n", true, 1},
      {bom + bom + bom, "", true, 2},
      {bom + "select 1", "select 1", true, 0},
      {bom + "select 1" + bom, QString("select 1") + QChar::ByteOrderMark, true, 0},
      {"select 1" + bom, QString("select 1") + QChar::ByteOrderMark, false, 0},
      {bom + bom + "\xFC", QStringLiteral("\u00EF\u00BB\u00BF\u00EF\u00BB\u00BF\u00FC"), false, 0}, // Latin-1
  };
  for (const auto& c : cases) {
    TTextFile file;
    ASSERT_TRUE(DecodeText(c.bytes, file));
    EXPECT_EQ(file.Text, c.text);
    EXPECT_EQ(file.Format.ByteOrderMark, c.mark);
    EXPECT_EQ(file.Format.RepeatedByteOrderMarks, c.repeated);
    EXPECT_EQ(EncodeText(file.Text, file.Format), c.bytes);
  }
}

// ---- The shared scripts, run statement by statement ----------------------------------------------

enum class TDriver { SQLite, PG, Maria };

class ScriptRunTest : public ::testing::TestWithParam<TDriver> {
protected:
  void SetUp() override {
    QString dsn, user, password;
    switch (GetParam()) {
    case TDriver::SQLite:
      dsn = NewSqliteDsn(nullptr, QStringLiteral("script"));
      user = QStringLiteral("u");
      break;
    case TDriver::PG:
      KORVEL_REQUIRE_PG();
      dsn = PgInfo().Dsn, user = PgInfo().User, password = PgInfo().Password;
      break;
    case TDriver::Maria:
      KORVEL_REQUIRE_MARIA();
      dsn = NewMariaDatabaseDsn(QStringLiteral("script"));
      user = MariaInfo().User, password = MariaInfo().Password;
      break;
    }
    db = std::make_unique<TDirectDB>(nullptr, user, password, dsn, true);
    ASSERT_TRUE(db->IsConnected());
    options = SqlLexOptionsFor(db->SqlText().Dialect());
  }

  // The statements of a script file as a run cuts them for this connection.
  QStringList Statements(const QByteArray& script) const {
    TTextFile file;
    EXPECT_TRUE(DecodeText(script, file));
    TStatementSplitter splitter(file.Text, QStringLiteral("GO"), true, false, options);
    QStringList out;
    for (QString statement; splitter.next(statement);)
      out << statement;
    return out;
  }

  std::unique_ptr<TDirectDB> db;
  TSqlLexOptions options;
};

TEST_P(ScriptRunTest, EachStatementRunsWholeAndOnItsOwn) {
  EXPECT_EQ(options.backslashEscapes, GetParam() == TDriver::Maria) << "MariaDB reads backslashes as escapes by default";
  const scripts::TServer server = GetParam() == TDriver::SQLite ? scripts::TServer::SQLite
                                  : GetParam() == TDriver::PG   ? scripts::TServer::PostgreSQL
                                                                : scripts::TServer::MariaDB;
  for (const scripts::TScriptCase& c : scripts::ScriptCases()) {
    if (!scripts::CaseFits(c, server))
      continue;
    SCOPED_TRACE(c.label);
    QStringList values;
    for (const QString& statement : Statements(c.script)) {
      const TRows rows = ReadRows(db.get(), statement);
      ASSERT_EQ(rows.size(), 1) << statement.toStdString();
      values << QString::fromUtf8(rows[0][0].bytes);
    }
    EXPECT_EQ(values, c.values);
  }
}

// A dump's inserts with escaped quotes, each ended by GO: each runs on its own, and the rows hold
// the quotes.
TEST_P(ScriptRunTest, AnEscapedQuoteEndsNoLiteralOnMariaDb) {
  if (GetParam() != TDriver::Maria)
    GTEST_SKIP() << "MariaDB only";
  const QStringList statements = Statements("create table q (id int, v varchar(20))\nGO\n"
                                            "insert into q values (1, 'a\\'b'), (2, \"c\\\"d\\\\\")\nGO\n"
                                            "insert into q values (3, 'e')\n");
  ASSERT_EQ(statements.size(), 3) << statements.join(u'|').toStdString();
  for (const QString& statement : statements)
    ASSERT_TRUE(Exec(db.get(), statement));
  const TRows rows = ReadRows(db.get(), QStringLiteral("select v from q order by id"));
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0][0].bytes, "a'b");
  EXPECT_EQ(rows[1][0].bytes, "c\"d\\");
  EXPECT_EQ(rows[2][0].bytes, "e");
}

INSTANTIATE_TEST_SUITE_P(Drivers, ScriptRunTest, ::testing::Values(TDriver::SQLite, TDriver::PG, TDriver::Maria),
                         [](const ::testing::TestParamInfo<TDriver>& info) {
                           return info.param == TDriver::SQLite ? std::string("SQLite")
                                  : info.param == TDriver::PG   ? std::string("PostgreSQL")
                                                                : std::string("MariaDB");
                         });

} // namespace
