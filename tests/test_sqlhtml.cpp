// SQL as highlighted HTML: the spans follow the scheme's token kinds and styles, the text is
// escaped, and the program's scheme is the one the About form's shared parser holds.
#include "app/About.h"
#include "app/PConfig.h"
#include "core/SqlHtml.h"
#include "support/TestSupport.h"

#include <QRegularExpression>

namespace {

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
  EXPECT_EQ(SqlToHtmlBlock("1", scheme), "<PRE>1</PRE>");
  TSqlHtmlScheme mono = scheme;
  mono.FontFamily = "Mono\"<x";
  mono.FontPointSize = 9;
  EXPECT_EQ(SqlToHtmlBlock("1", mono), "<PRE style=\"font-family:'Monox',monospace;font-size:9pt\">1</PRE>");
}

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

TEST(SqlHtml, ProgramSchemeFollowsTheSharedParser) {
  EXPECT_TRUE(CurrentSqlHtmlScheme().Styles[tresword].Bold) << "the built-in scheme without a program";
  {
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
