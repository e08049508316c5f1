// SQL as highlighted HTML: the spans follow the scheme's token kinds and styles, the text is
// escaped, and the program's scheme is the one the About form's shared parser holds.
#include "app/About.h"
#include "app/PConfig.h"
#include "core/SqlHtml.h"
#include "support/TestSupport.h"

#include <QRegularExpression>

namespace {

// Each case is one token of the built-in scheme. Text inside and outside spans is HTML-escaped: <
// as &lt;, & as &amp;, > as &gt; and " as &quot;. The line break after a line comment stays
// outside its span.
TEST(SqlHtml, SpansByTokenKind) {
  const TSqlHtmlScheme scheme = TSqlHtmlScheme::BuiltIn();
  const struct {
    const char* sql;
    const char* html;
  } cases[] = {
      {"SELECT", "<span style=\"color:#0000ff;font-weight:bold\">SELECT</span>"},
      {"x1", "x1"}, // an identifier in black needs no span
      {"'a<b&c'", "<span style=\"color:#000080\">'a&lt;b&amp;c'</span>"},
      {"-- note\n", "<span style=\"color:#008000;font-style:italic\">-- note</span>\n"},
      {"/* a\nb */", "<span style=\"color:#008000;font-style:italic\">/* a\nb */</span>"},
      {"::p", "<span style=\"color:#800080;font-weight:bold\">::p</span>"},
      {"str(1)", "<span style=\"color:#008080\">str</span>(1)"},
      {"\"q\"\"x\" > 2", "<span style=\"color:#000080\">&quot;q&quot;&quot;x&quot;</span> &gt; 2"},
      {"ä < ö", "ä &lt; ö"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SqlToHtmlSpans(QString::fromUtf8(c.sql), scheme), QString::fromUtf8(c.html)) << c.sql;
  // Without a font the block is a bare PRE. With one, the family's quote and angle bracket are
  // dropped from the style and monospace is added as the fallback.
  EXPECT_EQ(SqlToHtmlBlock("1", scheme), "<PRE>1</PRE>");
  TSqlHtmlScheme mono = scheme;
  mono.FontFamily = "Mono\"<x";
  mono.FontPointSize = 9;
  EXPECT_EQ(SqlToHtmlBlock("1", mono), "<PRE style=\"font-family:'Monox',monospace;font-size:9pt\">1</PRE>");
}

// Tokenizing through the editor's parser and directly with the built-in rules must give the same
// kind and length token for token, so a change in either path shows here. s1 and s2 are separate
// line states, both starting at 0.
TEST(SqlHtml, TheEditorAndTheReportsShareOneTokenizer) {
  TEasyEditorParser parser;
  const QByteArray text = "SELECT a, 'x' /* c */ FROM t WHERE n = 1.5e3 -- end";
  int s1 = 0, s2 = 0;
  const auto viaParser = parser.Tokenize(text, s1);
  const auto direct = TokenizeSql(TSqlLexRules::BuiltIn(), text, s2);
  ASSERT_EQ(viaParser.size(), direct.size());
  for (qsizetype i = 0; i < direct.size(); ++i) {
    EXPECT_EQ(viaParser.at(i).Kind, direct.at(i).Kind) << i;
    EXPECT_EQ(viaParser.at(i).Length, direct.at(i).Length) << i;
  }
}

// The editor paints with the splitter's reading of the connection's server: each token as one
// kind letter per byte (c comment, s string, d directive, i name, . anything else).
TEST(SqlHtml, TheEditorReadsEachServersTokens) {
  using S = TSqlLexOptions::TServer;
  // Only MariaDB gets a server version, 101106. The flag sets backslash escapes and double-quoted
  // literals together, as a session without NO_BACKSLASH_ESCAPES or ANSI_QUOTES would read them.
  auto on = [](S server, bool backslashes = false) {
    TSqlLexRules rules = TSqlLexRules::BuiltIn();
    rules.Reading.server = server;
    rules.Reading.version = server == S::MariaDB ? 101106 : 0;
    rules.Reading.backslashEscapes = rules.Reading.doubleQuotedLiterals = backslashes;
    return rules;
  };
  // Each token becomes its letter repeated Length times, so the result holds one letter per byte
  // of the text. Any gap or overlap between tokens makes the lengths disagree.
  auto kinds = [](const TSqlLexRules& rules, const QByteArray& text, int& state) {
    QByteArray out;
    for (const TSqlToken& t : TokenizeSql(rules, text, state)) {
      const char k = t.Kind == tcomment     ? 'c'
                     : t.Kind == tstring    ? 's'
                     : t.Kind == tdirective ? 'd'
                     : t.Kind == tident     ? 'i'
                                            : '.';
      out += QByteArray(t.Length, k);
    }
    return out;
  };
  const TSqlLexRules maria = on(S::MariaDB, true), pg = on(S::PostgreSQL), lite = on(S::SQLite);
  const struct {
    const char* what;
    TSqlLexRules rules;
    QByteArray text, kinds;
  } cases[] = {
      {"# comments on MariaDB", maria, "1 # x'", "..cccc"},
      {"# is code elsewhere", pg, "1 # x'", "....is"},
      {"0--1 is code on MariaDB", maria, "0--1", "...."},
      {"-- before a blank is a comment", maria, "0-- 1", ".cccc"},
      {"0--1 is a comment elsewhere", lite, "0--1", ".ccc"},
      {"/*! ... */ is code on MariaDB", maria, "/*!40101 'a' */", "dddddddd.sss.dd"},
      {"a version above the server's", maria, "/*!999999 ' */", "cccccccccccccc"},
      {"a backslash escapes on MariaDB", maria, "'a\\'b' x", "ssssss.i"},
      {"a dollar quote on PostgreSQL", pg, "$t$'x$t$ 1", "ssssssss.."},
      {"$t$ names a column on MariaDB", maria, "$t$'x'", ".i.sss"},
      {"E'' on PostgreSQL", pg, "E'\\'' 1", "sssss.."},
      {"a bracket name on SQLite", lite, "v[it's]", "iiiiiii"},
      {"a backtick name on MariaDB", maria, "`it's`", "iiiiii"},
  };
  for (const auto& c : cases) {
    // Every case starts from state 0, so a comment left open by an earlier case cannot leak into
    // it.
    int state = 0;
    EXPECT_EQ(kinds(c.rules, c.text, state), c.kinds) << c.what;
  }
  // Block comments carried from line to line nest as the server nests them.
  int state = 0;
  EXPECT_EQ(kinds(pg, "/* a /* b */", state), "cccccccccccc");
  EXPECT_EQ(kinds(pg, "*/ 'x'", state), "cc.sss") << "PostgreSQL nests";
  state = 0;
  kinds(lite, "/* a /* b", state);
  EXPECT_EQ(kinds(lite, "*/ 'x'", state), "cc.sss") << "SQLite does not";
  state = 0;
  kinds(lite, "/* a /* b */", state);
  EXPECT_EQ(kinds(lite, "*/", state), "..") << "SQLite's comment ended at its first */";
}

TEST(SqlHtml, ProgramSchemeFollowsTheSharedParser) {
  // With no TfrmAbout alive, CurrentSqlHtmlScheme gives the built-in scheme, in which reserved
  // words are bold.
  EXPECT_TRUE(CurrentSqlHtmlScheme().Styles[tresword].Bold) << "the built-in scheme without a program";
  {
    // While the form lives, each call reads the scheme from its parMain. The colour becomes
    // #123456, and dropping bold leaves a span with only the colour. The added scalar function
    // also appears in the scheme's rules.
    TfrmAbout about;
    TEditorStyle& s = about.parMain->Styles[tresword];
    s.FontColor = QColor(0x12, 0x34, 0x56);
    s.Bold = false;
    about.parMain->ScalarFunctions.insert("MYFN");
    const TSqlHtmlScheme scheme = CurrentSqlHtmlScheme();
    EXPECT_EQ(scheme.Styles[tresword].Color, "#123456");
    EXPECT_FALSE(scheme.Styles[tresword].Bold);
    EXPECT_TRUE(scheme.Rules.ScalarFunctions.contains("MYFN"));
    EXPECT_EQ(SqlToHtmlSpans("select", scheme), "<span style=\"color:#123456\">select</span>");
  }
  // The form is gone: the built-in scheme again.
  EXPECT_EQ(CurrentSqlHtmlScheme().Styles[tresword].Color, "#0000ff");
}

} // namespace
