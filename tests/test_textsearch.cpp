// Searching text for the editor's find and replace: plain and regular-expression searches, case,
// whole words, both directions, matches that are never empty, and UTF-8 offsets.
#include "core/TextSearch.h"
#include "support/TestSupport.h"

TEST(TextSearch, FindsAsTheOptionsSay) {
  // Each row runs one search; from is the position handed to Find, and length is the expected
  // match length, checked only when start is not -1.
  struct Case {
    const char* name;
    QString text;
    TSearchOptions options;
    qsizetype from;
    qsizetype start; // -1: no match
    qsizetype length;
  };
  // Builds options from positional flags in the order case sensitive, whole words, regular
  // expression, backward, so each table row fits on one line.
  const auto opt = [](const char* text, bool cs, bool ww, bool re, bool back) {
    TSearchOptions o;
    o.Text = QString::fromUtf8(text);
    o.CaseSensitive = cs;
    o.WholeWords = ww;
    o.RegularExpression = re;
    o.Backward = back;
    return o;
  };
  // Offsets in this text: Name at 7, names at 17, name at 29, NAME at 37 between quotes at 36 and
  // 41; the size is 42. A backward search from 40 therefore skips NAME, which ends at 41, and
  // finds name at 29.
  const QString sql = QStringLiteral("select Name from names where name = 'NAME'");
  const QList<Case> cases = {
      {"plain, ignoring case", sql, opt("name", false, false, false, false), 0, 7, 4},
      {"plain, from a later position", sql, opt("name", false, false, false, false), 8, 17, 4},
      {"case sensitive skips Name", sql, opt("name", true, false, false, false), 0, 17, 4},
      {"whole words skip names", sql, opt("name", false, true, false, false), 8, 29, 4},
      {"whole words and case", sql, opt("NAME", true, true, false, false), 0, 37, 4},
      {"back from the end", sql, opt("name", false, false, false, true), sql.size(), 37, 4},
      {"back: a match must end before the position", sql, opt("name", false, false, false, true), 40, 29, 4},
      {"back, whole words", sql, opt("name", false, true, false, true), 36, 29, 4},
      {"back from the start finds nothing", sql, opt("name", false, false, false, true), 0, -1, 0},
      {"nothing after the last", sql, opt("name", false, false, false, false), 38, -1, 0},
      {"regex", sql, opt("n[a-z]+s", false, false, true, false), 0, 17, 5},
      {"regex ignoring case", sql, opt("^SELECT", false, false, true, false), 0, 0, 6},
      {"regex with case", sql, opt("^SELECT", true, false, true, false), 0, -1, 0},
      {"regex back takes the last start", QStringLiteral("aaa"), opt("aa", false, false, true, true), 3, 1, 2},
      {"plain back takes the last start", QStringLiteral("aaa"), opt("aa", false, false, false, true), 3, 1, 2},
      {"regex that can match empty text finds the first real match", QStringLiteral("xxab"),
       opt("a*b?", false, false, true, false), 0, 2, 2},
      {"regex back skips empty matches", QStringLiteral("ab--"), opt("b*", false, false, true, true), 4, 1, 1},
      {"^ alone never matches", QStringLiteral("one\ntwo"), opt("^", false, false, true, false), 0, -1, 0},
      {"lines: ^ and $ at line breaks", QStringLiteral("one\ntwo"), opt("^two$", false, false, true, false), 0, 4, 3},
      {"regex whole words", QStringLiteral("tab tabs tab"), opt("ta.", false, true, true, false), 1, 9, 3},
      {"accented letters are word letters", QStringLiteral("café caf"), opt("caf", false, true, false, false), 0, 5, 3},
      {"position beyond the text", sql, opt("name", false, false, false, false), sql.size() + 1, -1, 0},
  };
  for (const Case& c : cases) {
    const TTextSearch s(c.options);
    const TTextMatch m = s.Find(c.text, c.from);
    EXPECT_EQ(m.Start, c.start) << c.name;
    if (c.start >= 0) {
      EXPECT_EQ(m.Length, c.length) << c.name;
    }
  }
}

// Default options carry empty text, which makes the search invalid and every Find fail.
TEST(TextSearch, InvalidSearches) {
  TSearchOptions o;
  EXPECT_FALSE(TTextSearch(o).IsValid()) << "empty text";
  EXPECT_FALSE(TTextSearch(o).Find(QStringLiteral("abc"), 0).Found());
  // As plain text the parenthesis is an ordinary character, found at 1 in xa(b.
  o.Text = QStringLiteral("a(b");
  EXPECT_TRUE(TTextSearch(o).IsValid()) << "a plain text with a parenthesis";
  EXPECT_EQ(TTextSearch(o).Find(QStringLiteral("xa(b"), 0).Start, 1);
  // The same text as a regular expression has an unclosed group, so the search is invalid, its
  // error names position 3 (the pattern's end), and it never matches.
  o.RegularExpression = true;
  const TTextSearch bad(o);
  EXPECT_FALSE(bad.IsValid());
  EXPECT_TRUE(bad.ErrorText().startsWith(QStringLiteral("Regex error occurred at position 3: "))) << bad.ErrorText().toStdString();
  EXPECT_FALSE(bad.Find(QStringLiteral("xa(b"), 0).Found());
}

TEST(TextSearch, Utf8Offsets) {
  // Six UTF-16 units, so bytes has seven entries; index 4 falls between the emoji's two units and
  // maps to 8.
  const QString text = QStringLiteral("aé€") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("z");
  // a=1, é=2, €=3, the emoji 4 (two UTF-16 units), z=1
  const qsizetype bytes[] = {0, 1, 3, 6, 8, 10, 11};
  // The loop includes text.size(), so the end position is mapped too.
  for (qsizetype i = 0; i <= text.size(); ++i)
    EXPECT_EQ(Utf8Offset(text, i), bytes[i]) << i;
  EXPECT_EQ(Utf8Offset(text, text.size()), text.toUtf8().size());
  // Byte offsets back to indexes: an offset inside a character, such as 2 inside é or 7 inside the
  // emoji, gives that character's index, and one past the end, such as 99, gives the size, 6.
  const struct {
    qsizetype offset, index;
  } back[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {6, 3}, {7, 3}, {10, 5}, {11, 6}, {99, 6}};
  for (const auto& b : back)
    EXPECT_EQ(IndexOfUtf8Offset(text, b.offset), b.index) << b.offset;
}
