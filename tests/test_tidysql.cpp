// The SQL formatter and its regular-expression wrapper: whole-word caseless keywords from an
// offset, the line steps (commas, upper case, breaks), the CREATE TABLE layout, and literals,
// quoted names and comments left exactly as they were.
#include "core/TRegEx.h"
#include "core/Tidysql.h"
#include "support/TestSupport.h"

namespace {

// The lines of a formatted text; every line must end with CR LF.
QStringList CrLfLines(const QString& text) {
  // The expectation fails the test but lets it go on; empty output counts as no lines.
  EXPECT_TRUE(text.isEmpty() || text.endsWith(QStringLiteral("\r\n"))) << text.toStdString();
  // Splitting "a\r\nb\r\n" gives a, b and an empty last piece left by the final break, which is
  // dropped; a real empty line before it would still show as "".
  QStringList lines = text.split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

// An input and the lines TidySQL makes of it.
struct TidyCase {
  const char* name;
  QString input;
  QStringList lines;
};

// Formats with the default line break and compares line lists, naming the failing case.
void ExpectLines(const QList<TidyCase>& cases) {
  for (const TidyCase& c : cases)
    EXPECT_EQ(CrLfLines(TidySQL(c.input)), c.lines) << c.name;
}

// Continuation lines in the expected output start with this tab, as after a comma or before AND.
const QString tab = QStringLiteral("\t");

} // namespace

TEST(TRegEx, MatchesWholeWordsWithoutCaseFromAnOffset) {
  struct Case {
    const char* name;
    QString subject, pattern;
    int from, group;
    int rc, start, end;
    QString text;
  };
  // Offsets work like this: from 3 in "a and b and c" the first "and" (2..5) is passed and the
  // match is 8..11; in "door" from 2, \b holds at the offset as at a text's start; in "été from x"
  // the offsets count characters, so from lies at 4..8.
  const QList<Case> cases = {
      {"caseless whole word", "select x FROM t", "\\bfrom\\b", 0, 0, 1, 9, 13, "FROM"},
      {"not inside a word", "order_date", "\\border\\b", 0, 0, -1, -1, -1, ""},
      {"OR is no part of ORDER", "ORDER BY a", "\\bOR\\b", 0, 0, -1, -1, -1, ""},
      {"offsets count in the whole subject", "a and b and c", "\\band\\b", 3, 0, 1, 8, 11, "and"},
      {"the start offset counts as the start of a text", "door", "\\bor\\b", 2, 0, 1, 2, 4, "or"},
      {"a group", "key = value", "(\\w+) = (\\w+)", 0, 2, 1, 6, 11, "value"},
      {"no such group", "key = value", "(\\w+) = (\\w+)", 0, 3, TRegEx::NoSuchGroup, -1, -1, ""},
      {"offsets past non-ASCII text are character offsets", "\u00e9t\u00e9 from x", "\\bfrom\\b", 0, 0, 1, 4, 8, "from"},
      {"an accented letter is no word character", "\u00e9from", "\\bfrom\\b", 0, 0, 1, 1, 5, "from"},
      {"offset past the end", "from", "\\bfrom\\b", 9, 0, -1, -1, -1, ""},
  };
  for (const Case& c : cases) {
    TRegEx re;
    TRegExResult r;
    const int rc = re.match(c.subject, c.pattern, r, c.from, c.group);
    // A negative expected rc other than NoSuchGroup only means some failure, so just its sign is
    // checked and the result fields are skipped.
    if (c.rc < 0 && c.rc != TRegEx::NoSuchGroup) {
      EXPECT_LT(rc, 0) << c.name;
      continue;
    }
    // Otherwise rc, both positions and the text must match, including -1 positions and empty text
    // for NoSuchGroup.
    EXPECT_EQ(rc, c.rc) << c.name;
    EXPECT_EQ(r.start, c.start) << c.name;
    EXPECT_EQ(r.end, c.end) << c.name;
    EXPECT_EQ(r.text, c.text) << c.name;
  }
}

TEST(TRegEx, APatternThatDoesNotCompileGivesZeroAndTheErrorText) {
  TRegEx re;
  TRegExResult r;
  EXPECT_TRUE(re.lastError().isEmpty());
  // A pattern that fails to compile returns 0, not a negative code.
  EXPECT_EQ(re.match(QStringLiteral("abc"), QStringLiteral("a(b"), r), 0);
  EXPECT_TRUE(re.lastError().startsWith(QStringLiteral("Regex error occurred at position 3: "))) << re.lastError().toStdString();
  // The prefix is 36 characters, so a longer error carries detail after it.
  EXPECT_GT(re.lastError().size(), 36);
  // The error stays until the next failure.
  EXPECT_EQ(re.match(QStringLiteral("abc"), QStringLiteral("b"), r), 1);
  EXPECT_FALSE(re.lastError().isEmpty());
}

// The second call must not rebuild the lists: the address of the upper-word list stays the same.
TEST(TidySQL, KeywordListsAreBuiltOnceInTheirOrder) {
  EnsureTidySQLKeywords();
  const QStringList* first = &TidySQLUpperWords();
  EnsureTidySQLKeywords();
  EXPECT_EQ(&TidySQLUpperWords(), first);
  // The list is kept in order from ABORT to XOR and holds multi-word entries such as GROUP BY.
  EXPECT_EQ(TidySQLUpperWords().size(), 104);
  EXPECT_EQ(TidySQLUpperWords().first(), QStringLiteral("ABORT"));
  EXPECT_EQ(TidySQLUpperWords().last(), QStringLiteral("XOR"));
  EXPECT_TRUE(TidySQLUpperWords().contains(QStringLiteral("ELSIF")));
  EXPECT_TRUE(TidySQLUpperWords().contains(QStringLiteral("GROUP BY")));
  EXPECT_EQ(TidySQLBreakWords().size(), 28);
  EXPECT_TRUE(TidySQLBreakWords().contains(QStringLiteral("ELSEIF")));
  // Only AND and OR start a tab-indented line.
  EXPECT_EQ(TidySQLTabBreakWords(), (QStringList{QStringLiteral("AND"), QStringLiteral("OR")}));
}

TEST(TidySQL, LaysOutTheLines) {
  // In the first case the blank before a moved keyword stays at the end of the previous line
  // ("FROM t "), while the blank after a comma leads the next one (tab plus " b ").
  ExpectLines({
      {"clauses, commas, AND; the blank before a moved keyword stays behind",
       "select a, b from t where x = 1 and y = 2 order by a",
       {"SELECT a,", tab + " b ", "FROM t ", "WHERE x = 1 ", tab + "AND y = 2 ", "ORDER BY a"}},
      {"CREATE TABLE: one column a line, the comma in numeric(10,2) broken by the line step",
       "create table t (a int, b char(10), c numeric(10,2))",
       {"CREATE TABLE t (a int,", tab + "b char(10),", tab + "c numeric(10,", tab + "2)", ")"}},
      {"two blanks make no CREATE TABLE for the layout", "create  table t (a int, b int)",
       {"CREATE  TABLE t (a int,", tab + " b int)"}},
      {"AS breaks as well as FROM", "SELECT a AS b FROM t", {"SELECT a ", "AS b ", "FROM t"}},
      {"whole words only", "select order_date, orders from t order by order_date",
       {"SELECT order_date,", tab + " orders ", "FROM t ", "ORDER BY order_date"}},
      {"a line that ends with a comma keeps it; a first word shorter than the keyword hides it",
       "select a,\nb from t", {"SELECT a,", "b FROM t"}},
      {"a comma followed only by blanks stays", "select a,  \nb", {"SELECT a,  ", "b"}},
      {"a line of blanks stays as it was", "select 1\n \t \nselect 2", {"SELECT 1", " \t ", "SELECT 2"}},
      {"the first word of a line is never broken", "  from t where x in (1)", {"  FROM t ", "WHERE x IN (1)"}},
      {"an accented first letter counts as the first non-blank", "\u00e9tat from t", {"\u00e9tat ", "FROM t"}},
      {"CR, LF and CR LF all end lines; a final break makes no empty line", "select 1\rselect 2\r\nselect 3\n",
       {"SELECT 1", "SELECT 2", "SELECT 3"}},
      {"a word that ends in a keyword at the start of the search is no keyword", "door = 1 or x = 2",
       {"door = 1 ", "\tOR x = 2"}},
      {"two-letter prefix before AS", "alas as b", {"alas ", "AS b"}},
      {"GROUP BY with one blank only", "select a from t group by a having count(*) > 1",
       {"SELECT a ", "FROM t ", "GROUP BY a ", "HAVING COUNT(*) > 1"}},
  });
  // Empty input yields empty output, with no line break added.
  EXPECT_EQ(TidySQL(QString()), QString());
}

TEST(TidySQL, LiteralsNamesAndCommentsStayExactlyAsTheyAre) {
  // Each expected line shows that text inside literals, quoted names and comments is neither
  // upper-cased nor broken; only the words outside them change.
  ExpectLines({
      {"keywords, commas and parentheses inside a literal",
       "select 'a, b from c where (d and e)' from t",
       {"SELECT 'a, b from c where (d and e)' ", "FROM t"}},
      {"a doubled quote inside a literal", "select 'it''s from here' as x",
       {"SELECT 'it''s from here' ", "AS x"}},
      {"quoted names", "select \"from\", \"Order By\" from t", {"SELECT \"from\",", tab + " \"Order By\" ", "FROM t"}},
      {"a line comment, up to its line break", "select a -- and b, from c\nfrom t",
       {"SELECT a -- and b, from c", "FROM t"}},
      {"a block comment over lines keeps its own line breaks", "select a /* from x,\nwhere y */ from t",
       {"SELECT a /* from x,\nwhere y */ ", "FROM t"}},
      {"a literal over lines", "insert into t values ('one\nfrom two', 2)",
       {"INSERT INTO t ", "VALUES ('one\nfrom two',", tab + " 2)"}},
      {"a literal that is not closed runs to the end", "select 'open from t\nwhere x",
       {"SELECT 'open from t\nwhere x"}},
      {"CREATE TABLE inside a comment is no CREATE TABLE", "/* create table */ select f(a, b) from t",
       {"/* create table */ SELECT f(a,", tab + " b) ", "FROM t"}},
      {"commas and parentheses inside literals do not count for the layout",
       "create table t (a char(3) default ',)', b int)",
       {"CREATE TABLE t (a char(3) DEFAULT ',)',", tab + "b int", ")"}},
      {"a comment in a column list keeps its line break",
       "create table t (a int, -- the key\n b int)",
       {"CREATE TABLE t (a int,", tab + "-- the key", " b int", ")"}},
      {"escape and dollar-quoted literals, nested comments",
       "select E'it\\'s, from' as a /* x /* y */ from, */ from t where b = $f$ and, or $f$",
       {"SELECT E'it\\'s, from' ", "AS a /* x /* y */ from, */ ", "FROM t ", "WHERE b = $f$ and, or $f$"}},
  });
}

TEST(TidySQL, TheLineBreakOfTheCaller) {
  // The second argument replaces CR LF; every line, the last included, ends with it, and the
  // closing parenthesis of CREATE TABLE gets a line of its own.
  EXPECT_EQ(TidySQL(QStringLiteral("select a, b from t"), QStringLiteral("\n")),
            QStringLiteral("SELECT a,\n\t b \nFROM t\n"));
  EXPECT_EQ(TidySQL(QStringLiteral("create table t (a int, b int)"), QStringLiteral("\n")),
            QStringLiteral("CREATE TABLE t (a int,\n\tb int\n)\n"));
}

// 1005 copies of null on one line: only the first 1000 are upper-cased and the last 5 stay lower
// case, a limit of 1000 matches per word and line.
TEST(TidySQL, AThousandMatchesPerWordAndLine) {
  QString line;
  for (int i = 0; i < 1005; ++i)
    line += QStringLiteral("null ");
  const QString out = TidySQL(line);
  EXPECT_EQ(out.count(QStringLiteral("NULL")), 1000);
  EXPECT_EQ(out.count(QStringLiteral("null")), 5);
}

TEST(SplitSqlPieces, CoversTheTextInOrder) {
  // A doubled quote stays in one literal, the CR LF after the line comment starts the next text
  // piece, and the final lone quote is a literal running to the end.
  const QString text = QStringLiteral("a 'b''c' \"d\" -- e\r\nf /* g */ h '");
  const QList<TSqlPiece> pieces = SplitSqlPieces(text);
  QStringList parts;
  QList<TSqlPieceKind> kinds;
  int at = 0;
  for (const TSqlPiece& p : pieces) {
    // Each piece starts where the previous one ended, so the pieces leave no gap and never
    // overlap.
    EXPECT_EQ(p.Start, at);
    at += p.Length;
    parts << text.mid(p.Start, p.Length);
    kinds << p.Kind;
  }
  // The lengths add up to the whole text, so nothing is left out at the end.
  EXPECT_EQ(at, text.size());
  EXPECT_EQ(parts, (QStringList{"a ", "'b''c'", " ", "\"d\"", " ", "-- e", "\r\nf ", "/* g */", " h ", "'"}));
  using K = TSqlPieceKind;
  EXPECT_EQ(kinds, (QList<K>{K::Text, K::Literal, K::Text, K::QuotedName, K::Text, K::Comment, K::Text, K::Comment,
                             K::Text, K::Literal}));
}
