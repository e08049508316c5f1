// The shared SQL lexer: the parts of SQL texts, and writing values inside literals and quoted
// names.
#include "core/SqlLexer.h"
#include "core/SqlText.h"
#include "support/TestSupport.h"

namespace {

// The parts of a text, each written as its kind's letter and its text: c code, l line comment,
// b block comment, q literal, e escape literal, d dollar literal, n quoted name; "!" after the
// letter for a part the text ends inside.
QStringList partsOf(const QString& text, TSqlLexOptions options = {}) {
  QStringList out;
  TSqlLexer lexer(text, 0, options);
  TSqlPart part;
  qsizetype expected = 0;
  while (lexer.next(part)) {
    EXPECT_EQ(part.begin, expected) << "parts cover the text without gaps: " << text.toStdString();
    EXPECT_LE(part.begin, part.bodyBegin);
    EXPECT_LE(part.bodyBegin, part.bodyEnd);
    EXPECT_LE(part.bodyEnd, part.end);
    expected = part.end;
    static const char letters[] = "clbqedn";
    QString item = QChar::fromLatin1(letters[int(part.kind)]);
    if (!part.closed)
      item += u'!';
    out << item + u':' + text.mid(part.begin, part.end - part.begin);
  }
  EXPECT_EQ(expected, text.size()) << text.toStdString();
  return out;
}

TEST(SqlLexer, PartsOfSqlTexts) {
  const struct {
    QString text;
    QStringList parts;
  } cases[] = {
      {"", {}},
      {"select 1", {"c:select 1"}},
      {"a 'it''s' b", {"c:a ", "q:'it''s'", "c: b"}},
      {"'unclosed -- x", {"q!:'unclosed -- x"}},
      {"SELECT E'it\\'s' GO", {"c:SELECT ", "e:E'it\\'s'", "c: GO"}},
      {"e'a\\\\' 'b'", {"e:e'a\\\\'", "c: ", "q:'b'"}},
      {"e'x''y\\'", {"e!:e'x''y\\'"}},
      {"name'x'", {"c:name", "q:'x'"}},
      {"E 'x'", {"c:E ", "q:'x'"}},
      {"N'x' U&'y\\'", {"c:N", "q:'x'", "c: U&", "q:'y\\'"}},
      {"$$it's -- $$ x", {"d:$$it's -- $$", "c: x"}},
      {"$fn$ a $$ b $fn$;", {"d:$fn$ a $$ b $fn$", "c:;"}},
      {"$a$ x $A$", {"d!:$a$ x $A$"}},
      {"$1 + a$b$ + $_x1$'$_x1$", {"c:$1 + a$b$ + ", "d:$_x1$'$_x1$"}},
      {"$ 1$", {"c:$ 1$"}},
      {"a -- it's\nb", {"c:a ", "l:-- it's", "c:\nb"}},
      {"a --x\r\n'y'", {"c:a ", "l:--x", "c:\r\n", "q:'y'"}},
      {"a - -b", {"c:a - -b"}},
      {"/* a /* b */ c */ d", {"b:/* a /* b */ c */", "c: d"}},
      {"/*/ x */y", {"b:/*/ x */", "c:y"}},
      {"/* open", {"b!:/* open"}},
      {"a/b*c", {"c:a/b*c"}},
      {"\"a\"\"b\" `c``d` [e]]f]", {"n:\"a\"\"b\"", "c: ", "n:`c``d`", "c: ", "n:[e]]f]"}},
      {"arr[1] (x)[2] a.[go]", {"c:arr[1] (x)[2] a.", "n:[go]"}},
      {"ARRAY['x'] \"a\"[1]", {"c:ARRAY[", "q:'x'", "c:] ", "n:\"a\"", "c:[1]"}},
      {"\"unclosed", {"n!:\"unclosed"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(partsOf(c.text), c.parts) << c.text.toStdString();
}

// A server that reads a backslash as an escape in every literal (and "..." as a literal where
// names are quoted with backticks).
TEST(SqlLexer, BackslashEscapesWhereTheServerReadsThem) {
  TSqlLexOptions both;
  both.backslashEscapes = true;
  both.doubleQuotedLiterals = true;
  TSqlLexOptions single = both;
  single.doubleQuotedLiterals = false;
  const struct {
    QString text;
    TSqlLexOptions options;
    QStringList parts;
  } cases[] = {
      {"(1, 'a\\'b') GO", both, {"c:(1, ", "e:'a\\'b'", "c:) GO"}},
      {"(1, 'a\\'b') GO", {}, {"c:(1, ", "q:'a\\'", "c:b", "q!:') GO"}},
      {"'x''y\\\\' 'z\\\n'", both, {"e:'x''y\\\\'", "c: ", "e:'z\\\n'"}},
      {"\"a\\\"b\"\"c\" `d\\`", both, {"e:\"a\\\"b\"\"c\"", "c: ", "n:`d\\`"}},
      {"\"a\\\"b\" x", single, {"n:\"a\\\"", "c:b", "n!:\" x"}},
      {"'a\\' -- it's\n", {}, {"q:'a\\'", "c: ", "l:-- it's", "c:\n"}},
      {"'unclosed\\'", both, {"e!:'unclosed\\'"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(partsOf(c.text, c.options), c.parts) << c.text.toStdString();

  // A value written into such a literal has its backslashes and its own quote doubled.
  for (const auto& [text, written] : {std::pair<QString, QString>{"x = 'v'", "a''b\\\\c\"d"},
                                      std::pair<QString, QString>{"x = \"v\"", "a'b\\\\c\"\"d"}}) {
    TSqlLexer lexer(text, 0, both);
    TSqlPart part;
    while (lexer.next(part) && part.isCode()) {
    }
    QString v = QStringLiteral("a'b\\c\"d");
    EXPECT_TRUE(EscapeInsidePart(text, part, v)) << text.toStdString();
    EXPECT_EQ(v, written) << text.toStdString();
  }
}

// Comments as each server reads them: MySQL and MariaDB know "#", take "--" for a comment only
// before a blank or a control character, and run "/*!...*/"; only PostgreSQL (and the standard)
// nest block comments.
TEST(SqlLexer, CommentsAsEachServerReadsThem) {
  using S = TSqlDialect::TServer;
  auto optionsFor = [](S server) {
    TSqlDialect d;
    d.server = server;
    d.mariadb = server == S::MySQL; // the MySQL server of the set-up is MariaDB
    return SqlLexOptionsFor(d);
  };
  const struct {
    QString text;
    QList<S> servers;
    QStringList parts;
  } cases[] = {
      {"a # don't\rb", {S::MySQL}, {"c:a ", "l:# don't", "c:\rb"}},
      {"a # don't\rb", {S::PostgreSQL, S::SQLite, S::Other}, {"c:a # don", "q!:'t\rb"}},
      {"x = 0--1 where", {S::MySQL}, {"c:x = 0--1 where"}},
      {"x = 0--1 where", {S::PostgreSQL, S::SQLite, S::Other}, {"c:x = 0", "l:--1 where"}},
      {"a --\tb\nc", {S::MySQL, S::SQLite}, {"c:a ", "l:--\tb", "c:\nc"}},
      {"a --\x01" "b\nc", {S::MySQL}, {"c:a ", "l:--\x01" "b", "c:\nc"}},
      {"a --\nb", {S::MySQL}, {"c:a ", "l:--", "c:\nb"}},
      {"a --", {S::MySQL}, {"c:a ", "l:--"}},
      {"/* a /* b */ c */ d", {S::SQLite, S::MySQL}, {"b:/* a /* b */", "c: c */ d"}},
      {"/* a /* b */ c */ d", {S::PostgreSQL, S::Other}, {"b:/* a /* b */ c */", "c: d"}},
      {"/*!40101 SET x='a' */ /*M!100100 y */ /*+ z */", {S::MySQL},
       {"c:/*!40101 SET x=", "q:'a'", "c: */ /*M!100100 y */ ", "b:/*+ z */"}},
      {"/*!40101 x */", {S::SQLite, S::PostgreSQL}, {"b:/*!40101 x */"}},
  };
  for (const auto& c : cases)
    for (S server : c.servers)
      EXPECT_EQ(partsOf(c.text, optionsFor(server)), c.parts) << int(server) << ": " << c.text.toStdString();
}

// Each server's tokens, and only those: a dollar quote, an E'...', a [...] name or a versioned
// comment is read only where the server reads one.
TEST(SqlLexer, EachServersTokensAndOnlyThose) {
  using S = TSqlLexOptions::TServer;
  auto on = [](S server, int version = 0, bool backslashes = false) {
    TSqlLexOptions o;
    o.server = server;
    o.version = version;
    o.backslashEscapes = o.doubleQuotedLiterals = backslashes;
    return o;
  };
  const TSqlLexOptions pg = on(S::PostgreSQL), lite = on(S::SQLite), maria = on(S::MariaDB, 101106, true),
                       mysql = on(S::MySQL, 80030, true);
  TSqlLexOptions pgOff = pg; // standard_conforming_strings off
  pgOff.backslashEscapes = true;
  TSqlLexOptions ansi = maria; // sql_mode ANSI_QUOTES
  ansi.doubleQuotedLiterals = false;
  TSqlLexOptions plainMaria = maria; // sql_mode NO_BACKSLASH_ESCAPES
  plainMaria.backslashEscapes = plainMaria.doubleQuotedLiterals = false;
  const struct {
    const char* what;
    QString text;
    TSqlLexOptions options;
    QStringList parts;
  } cases[] = {
      // Dollar quotes: PostgreSQL's only; a tag may hold any non-ASCII character, never after a name.
      {"$t$ names a column on MariaDB", "select $t$, 'x' from t", maria, {"c:select $t$, ", "e:'x'", "c: from t"}},
      {"$t$ on SQLite", "select $t$, 'x'", lite, {"c:select $t$, ", "q:'x'"}},
      {"$t$ quotes on PostgreSQL", "select $t$, 'x'", pg, {"c:select ", "d!:$t$, 'x'"}},
      {"a non-ASCII tag", "$€$ it's $€$;", pg, {"d:$€$ it's $€$", "c:;"}},
      {"a tag of a letter and a symbol", "$ä€1$x$ä€1$", pg, {"d:$ä€1$x$ä€1$"}},
      {"a name ending in a non-letter", "select €$t$, 'x'", pg, {"c:select €$t$, ", "q:'x'"}},
      {"no tag begins with a digit", "$1$ 'x'", pg, {"c:$1$ ", "q:'x'"}},
      // E'...': PostgreSQL's only, where the E begins a token.
      {"e then a string alias on SQLite", "select e'\\' from t", lite, {"c:select e", "q:'\\'", "c: from t"}},
      {"e then a string on MariaDB", "select e'\\'' from t", maria, {"c:select e", "e:'\\''", "c: from t"}},
      {"E'' on PostgreSQL", "select e'\\'' from t", pg, {"c:select ", "e:e'\\''", "c: from t"}},
      {"E after a non-ASCII name", "select €e'\\' x'", pg, {"c:select €e", "q:'\\'", "c: x", "q!:'"}},
      // Brackets: SQLite's names wherever they stand; code elsewhere.
      {"an array constructor", "select ARRAY [']'] x", pg, {"c:select ARRAY [", "q:']'", "c:] x"}},
      {"a bracket alias after a name", "select v[it's] from t", lite, {"c:select v", "n:[it's]", "c: from t"}},
      {"a bracket alias after a subquery", "select (select 1)[it's]", lite, {"c:select (select 1)", "n:[it's]"}},
      {"no brackets on MariaDB", "select a [ 'b' ]", maria, {"c:select a [ ", "e:'b'", "c: ]"}},
      {"no backticks on PostgreSQL", "select 1 `' x'", pg, {"c:select 1 `", "q:' x'"}},
      // MariaDB's versioned comments: code up to the server's version, a comment above it.
      {"a version the server has", "/*!101106 'x' */", maria, {"c:/*!101106 ", "e:'x'", "c: */"}},
      {"a version above the server's", "/*!101107 ' */ 'y'", maria, {"b:/*!101107 ' */", "c: ", "e:'y'"}},
      {"a five-digit version", "/*!40101 SET x='a' */", maria, {"c:/*!40101 SET x=", "e:'a'", "c: */"}},
      {"above: a quote, $$, # and ; inside", "/*!999999 ' $$ # ; */;", maria, {"b:/*!999999 ' $$ # ; */", "c:;"}},
      {"MariaDB skips MySQL 5.7's versions", "/*!50700 ' */", maria, {"b:/*!50700 ' */"}},
      {"but runs them in /*M!", "/*M!50700 'x' */", maria, {"c:/*M!50700 ", "e:'x'", "c: */"}},
      {"/*M! is a comment on MySQL", "/*M!50700 ' */", mysql, {"b:/*M!50700 ' */"}},
      {"MySQL runs 5.7's versions", "/*!50700 'x' */", mysql, {"c:/*!50700 ", "e:'x'", "c: */"}},
      {"no version: code", "/*! 'x' */", maria, {"c:/*! ", "e:'x'", "c: */"}},
      {"one comment nests in a skipped one", "/*!999999 /* a */ ' */ b", maria, {"b:/*!999999 /* a */ ' */", "c: b"}},
      {"a comment nests in none other", "/* /* a */ 'b'", maria, {"b:/* /* a */", "c: ", "e:'b'"}},
      {"a versioned comment is a comment elsewhere", "/*!40101 ' */", lite, {"b:/*!40101 ' */"}},
      // How a session reads literals and "...".
      {"ANSI_QUOTES: a name", "select \"c\\\" from t where x = 'a\\''", ansi,
       {"c:select ", "n:\"c\\\"", "c: from t where x = ", "e:'a\\''"}},
      {"NO_BACKSLASH_ESCAPES", "select 'a\\', \"b\\\"", plainMaria, {"c:select ", "q:'a\\'", "c:, ", "n:\"b\\\""}},
      {"standard_conforming_strings off", "select 'a\\'' x", pgOff, {"c:select ", "e:'a\\''", "c: x"}},
      {"standard_conforming_strings on", "select 'a\\' x", pg, {"c:select ", "q:'a\\'", "c: x"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(partsOf(c.text, c.options), c.parts) << c.what << ": " << c.text.toStdString();
}

// What a connection's dialect makes of it.
TEST(SqlLexer, TheOptionsOfAConnectionsServer) {
  using S = TSqlLexOptions::TServer;
  TSqlDialect d;
  d.server = TSqlDialect::TServer::MySQL;
  d.mariadb = true;
  d.versionId = TSqlDialect::VersionId(QStringLiteral("10.11.6-MariaDB-0+deb12u1"));
  d.literals = TSqlDialect::TLiterals::Backslash;
  d.quoteChar = QStringLiteral("`");
  EXPECT_EQ(d.versionId, 101106);
  TSqlLexOptions o = SqlLexOptionsFor(d);
  EXPECT_EQ(o.server, S::MariaDB);
  EXPECT_EQ(o.version, 101106);
  EXPECT_TRUE(o.doubleQuotedLiterals);
  d.ansiQuotes = true;
  EXPECT_FALSE(SqlLexOptionsFor(d).doubleQuotedLiterals) << "ANSI_QUOTES";
  d = TSqlDialect();
  d.server = TSqlDialect::TServer::PostgreSQL;
  d.literals = TSqlDialect::TLiterals::PostgreSQL;
  EXPECT_FALSE(SqlLexOptionsFor(d).backslashEscapes);
  d.standardStrings = false;
  EXPECT_TRUE(SqlLexOptionsFor(d).backslashEscapes) << "standard_conforming_strings off";
  EXPECT_EQ(TSqlDialect::VersionId(QStringLiteral("10.11.000019")), 101119);
  EXPECT_EQ(TSqlDialect::VersionId(QStringLiteral("15.4")), 150400);
  EXPECT_EQ(TSqlDialect::VersionId(QStringLiteral("unknown")), 0);
}

TEST(SqlLexer, ValuesAreWrittenForThePartThatHoldsThem) {
  const QString value = QStringLiteral("a'b\\c\"d]e`f$g");
  const struct {
    QString text; // the value goes into the first part that is not code
    bool ok;
    QString written;
  } cases[] = {
      {"x = 'v'", true, "a''b\\c\"d]e`f$g"},
      {"x = E'v'", true, "a''b\\\\c\"d]e`f$g"},
      {"x = \"v\"", true, "a'b\\c\"\"d]e`f$g"},
      {"x = [v]", true, "a'b\\c\"d]]e`f$g"},
      {"x = `v`", true, "a'b\\c\"d]e``f$g"},
      {"x = $q$v$q$", false, value},
      {"x = -- v", false, value},
      {"x = /* v */", false, value},
  };
  for (const auto& c : cases) {
    TSqlLexer lexer(c.text);
    TSqlPart part;
    while (lexer.next(part) && part.isCode()) {
    }
    QString v = value;
    EXPECT_EQ(EscapeInsidePart(c.text, part, v), c.ok) << c.text.toStdString();
    EXPECT_EQ(v, c.written) << c.text.toStdString();
  }
  QString plain = QStringLiteral("no dollar");
  TSqlLexer lexer(QStringView(u"$$v$$"));
  TSqlPart part;
  ASSERT_TRUE(lexer.next(part));
  EXPECT_TRUE(EscapeInsidePart(u"$$v$$", part, plain)) << "a dollar body takes a value without \"$\"";
}

} // namespace
