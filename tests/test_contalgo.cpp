/*
 * Checks three parts of Contalgo. TStringTokenizer splits text at a blank or at a delimiter
 * string, and each case reads it twice: by index and then one token after another. THashtable's
 * put returns the count after each insert, and put throws on a name already held. TOrvanException
 * is caught through its Exception base and still gives back its code. The sequential reads run
 * last in each case and end with no token left.
 */
#include "core/Contalgo.h"
#include "core/ORVExcep.h"
#include "support/TestSupport.h"

namespace {

// Calls nextToken for as long as hasMoreTokens says there is one, so t has nothing left to read
// afterwards.
QStringList tokensOf(TStringTokenizer& t) {
  QStringList out;
  while (t.hasMoreTokens())
    out << t.nextToken();
  return out;
}

TEST(ContalgoTokenizer, SplitsAtDelimitersOfOneOrMoreCharacters) {
  const struct {
    const char* text;
    const char* delimiter; // nullptr: the default blank
    QStringList tokens;
  } cases[] = {
      {"a b", nullptr, {"a", "b"}},
      {"  a   b  ", nullptr, {"a", "b"}},
      {"", nullptr, {}},
      {"   ", nullptr, {}},
      {"a\tb\r\nc d", nullptr, {"a\tb\r\nc", "d"}},
      {"select123aTable1234ABC12DE", "1234", {"select123aTable", "ABC12DE"}},
      {"select * from orders go select * from items", "go", {"select * from orders ", " select * from items"}},
      {"aab", "ab", {"a"}},
      {"xaabyab", "ab", {"xa", "y"}},
      {"aaab", "aab", {"a"}},
      {"x g", "go", {"x g"}},
      {"a;;b;", ";", {"a", "b"}},
      {"abab", "ab", {}},
      {"no delimiter here", "", {"no delimiter here"}},
  };
  // A worked case: in "xaabyab" the delimiter "ab" first matches at index 2, giving "xa"; the next
  // match leaves "y"; nothing follows the last one. Runs of delimiters, and delimiters at either
  // end, give no empty token.
  for (const auto& c : cases) {
    // A null delimiter takes the one-argument constructor, so the default-blank cases test that
    // constructor rather than an explicit " ".
    TStringTokenizer t = c.delimiter ? TStringTokenizer(c.text, c.delimiter) : TStringTokenizer(c.text);
    EXPECT_EQ(t.countTokens(), c.tokens.size()) << c.text;
    for (int i = 0; i < c.tokens.size(); ++i)
      EXPECT_EQ(t.tokenAt(i), c.tokens[i]) << c.text;
    // An index one past the end, or below zero, gives an empty string rather than throwing.
    EXPECT_EQ(t.tokenAt(int(c.tokens.size())), "") << c.text;
    EXPECT_EQ(t.tokenAt(-1), "") << c.text;
    EXPECT_EQ(tokensOf(t), c.tokens) << c.text;
    EXPECT_FALSE(t.hasMoreTokens());
    EXPECT_EQ(t.nextToken(), "") << c.text; // past the last token
  }
}

TEST(ContalgoHashtable, NamesAreUniqueAndCaseSensitive) {
  THashtable h;
  QString a = "value a", b = "value B";
  EXPECT_EQ(h.get("a"), nullptr);
  // put answers with the table's count after the insert. "A" is a name apart from "a", so it makes
  // 2.
  EXPECT_EQ(h.put("a", &a), 1);
  EXPECT_EQ(h.put("A", &b), 2);
  EXPECT_EQ(h.get("a"), &a);
  EXPECT_EQ(h.get("A"), &b);
  EXPECT_EQ(h.get("b"), nullptr);
  try {
    h.put("a", &b);
    FAIL() << "a second 'a' was accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Key value already exist in the hashtable");
    EXPECT_STREQ(e.what(), "Key value already exist in the hashtable");
  }
  // The rejected put changed nothing: the count is still 2 and "a" still maps to &a.
  EXPECT_EQ(h.count(), 2);
  EXPECT_EQ(h.get("a"), &a);
  EXPECT_EQ(h.put("", nullptr), 3); // the empty name is a name like any other
}

TEST(ContalgoException, OrvanExceptionCarriesCodeAndMessage) {
  try {
    throw TOrvanException(1, "There are no records in the t table.");
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "There are no records in the t table.");
    // Shows that the thrown object keeps its TOrvanException type behind the Exception reference.
    const auto* o = dynamic_cast<const TOrvanException*>(&e);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Code, 1);
  }
}

} // namespace
