// TSqlText: names quoted only when they must be, and always then; literals that read back as the
// value on every literal style; LIKE patterns that match their text literally. The same rules
// against live servers are in the builders' tests, which run what is written here.
#include "core/SqlText.h"
#include "core/Todbc.h"
#include "support/HostileNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TSqlText Dialect(qint16 identifierCase, TSqlDialect::TLiterals literals = TSqlDialect::TLiterals::Standard,
                 QString quote = QStringLiteral("\"")) {
  TSqlDialect d;
  d.quoteChar = quote;
  d.identifierCase = identifierCase;
  d.literals = literals;
  d.keywords = {QStringLiteral("glob")};
  return TSqlText(d);
}

TEST(SqlText, NamesAreQuotedExactlyWhenTheyMustBe) {
  struct Case {
    qint16 identifierCase;
    QString part;
    QString written;
  } cases[] = {
      {2, QStringLiteral("orders"), QStringLiteral("orders")},
      {2, QStringLiteral("Orders"), QStringLiteral("\"Orders\"")},   // lower-folding server
      {1, QStringLiteral("ORDERS"), QStringLiteral("ORDERS")},
      {1, QStringLiteral("orders"), QStringLiteral("\"orders\"")},   // upper-folding server
      {4, QStringLiteral("Orders"), QStringLiteral("Orders")},       // mixed: case kept bare
      {4, QStringLiteral("select"), QStringLiteral("\"select\"")},   // reserved word
      {4, QStringLiteral("GLOB"), QStringLiteral("\"GLOB\"")},       // the driver's keyword
      {4, QStringLiteral("2x"), QStringLiteral("\"2x\"")},
      {4, QStringLiteral(""), QStringLiteral("\"\"")},
      {4, QStringLiteral("a.b"), QStringLiteral("\"a.b\"")},         // a dot is never a split
      {4, QStringLiteral("say \"hi\""), QStringLiteral("\"say \"\"hi\"\"\"")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Dialect(c.identifierCase).Name(c.part), c.written) << c.part.toStdString();
  for (const hostile::TNameCase& c : hostile::Names())
    EXPECT_TRUE(Dialect(2).NeedsQuotes(c.name)) << c.label;
  for (const QString& plain : hostile::PlainNames())
    EXPECT_FALSE(Dialect(2).NeedsQuotes(plain)) << plain.toStdString();
}

TEST(SqlText, OwnerAndNameAreQuotedApart) {
  const TSqlText pg = Dialect(2);
  EXPECT_EQ(pg.Name(QStringLiteral("my.s"), QStringLiteral("v1.2 Stats")), QStringLiteral("\"my.s\".\"v1.2 Stats\""));
  EXPECT_EQ(pg.Name(QStringLiteral("public"), QStringLiteral("t")), QStringLiteral("public.t"));
  EXPECT_EQ(pg.Name(QString(), QStringLiteral("t, victim")), QStringLiteral("\"t, victim\""));
  TSqlDialect noOwners;
  noOwners.usesOwners = false;
  EXPECT_EQ(TSqlText(noOwners).Name(QStringLiteral("main"), QStringLiteral("t")), QStringLiteral("t"));
  // A driver without a quote character cannot quote.
  EXPECT_EQ(Dialect(2, TSqlDialect::TLiterals::Standard, QStringLiteral(" ")).Name(QStringLiteral("A b")),
            QStringLiteral("A b"));
}

TEST(SqlText, LiteralsForEachStyle) {
  using L = TSqlDialect::TLiterals;
  struct Case {
    L style;
    QString value;
    QString written;
  } cases[] = {
      {L::Standard, QStringLiteral("O'Brien"), QStringLiteral("'O''Brien'")},
      {L::Standard, QStringLiteral("back\\slash\\"), QStringLiteral("'back\\slash\\'")},
      {L::PostgreSQL, QStringLiteral("O'Brien"), QStringLiteral("'O''Brien'")},
      {L::PostgreSQL, QStringLiteral("x\\' or 1=1 --"), QStringLiteral("E'x\\\\'' or 1=1 --'")},
      {L::Backslash, QStringLiteral("a\\'b"), QStringLiteral("'a\\\\''b'")},
      {L::Backslash, QString::fromUtf8("a\0b\\0", 5), QStringLiteral("'a\\0b\\\\0'")},
      {L::Standard, QString(), QStringLiteral("''")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Dialect(2, c.style).Literal(c.value), c.written) << c.value.toStdString();
}

// A text that holds a NUL: SQLite and MySQL/MariaDB (in either backslash mode) read its bytes in
// hex as text; a NUL is never written into the literal.
TEST(SqlText, TextsHoldingANulAreWrittenAsTheirBytes) {
  using L = TSqlDialect::TLiterals;
  using S = TSqlDialect::TServer;
  const QString value = QString::fromUtf8("a\0'\\b", 5);
  const struct {
    S server;
    L style;
    const char* written;
  } cases[] = {
      {S::SQLite, L::Standard, "CAST(X'6100275C62' AS TEXT)"},
      {S::MySQL, L::Standard, "_utf8mb4 X'6100275C62'"},
      {S::MySQL, L::Backslash, "_utf8mb4 X'6100275C62'"},
  };
  for (const auto& c : cases) {
    TSqlDialect d;
    d.server = c.server;
    d.literals = c.style;
    EXPECT_EQ(TSqlText(d).Literal(value), QString::fromLatin1(c.written)) << c.written;
    QByteArray appended("x = ");
    TSqlText(d).AppendLiteral(appended, value.toUtf8());
    EXPECT_EQ(appended, QByteArray("x = ") + c.written);
  }
}

// A long value's literal written in blocks is the literal of the whole text, wherever the blocks
// are cut: inside a character of several bytes, between an apostrophe and its neighbour, beside a
// backslash or a NUL, for every server's literal form.
TEST(SqlText, ALiteralWrittenInBlocksIsTheWholeTextsLiteral) {
  using L = TSqlDialect::TLiterals;
  using S = TSqlDialect::TServer;
  const struct {
    S server;
    L style;
  } dialects[] = {{S::SQLite, L::Standard}, {S::PostgreSQL, L::PostgreSQL}, {S::MySQL, L::Backslash},
                  {S::MySQL, L::Standard}, {S::Other, L::Standard}};
  const QList<QByteArray> values = {QByteArray("it's \\ \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 ''"),
                                    QByteArray("a\0'\\\xff\xc3\xa9", 7), QByteArray("''''"), QByteArray("\\"),
                                    QByteArray("\r\n\xf0\x9f\x98\x80"), QByteArray()};
  for (const auto& d : dialects) {
    TSqlDialect dialect;
    dialect.server = d.server;
    dialect.literals = d.style;
    const TSqlText sql(dialect);
    for (const QByteArray& value : values)
      for (const bool breaksEscaped : {false, sql.LiteralEscapesBreaks()}) {
        QByteArray whole;
        if (breaksEscaped)
          sql.AppendLiteralEscapingBreaks(whole, value);
        else
          sql.AppendLiteral(whole, value);
        // Two cuts anywhere: three blocks, each learnt and written on its own.
        for (qsizetype a = 0; a <= value.size(); ++a)
          for (qsizetype b = a; b <= value.size(); ++b) {
            const QByteArrayView blocks[] = {QByteArrayView(value).first(a), QByteArrayView(value).sliced(a, b - a),
                                             QByteArrayView(value).sliced(b)};
            TLiteralBlocks literal(sql, breaksEscaped);
            for (QByteArrayView block : blocks)
              literal.Learn(block);
            QByteArray written, block;
            literal.Begin(written);
            for (QByteArrayView part : blocks) {
              block.resize(0);
              literal.Append(block, part);
              written += block;
            }
            literal.End(written);
            ASSERT_EQ(written, whole) << int(d.server) << " " << value.toHex().constData() << " cut at " << a << ", " << b
                                      << (breaksEscaped ? ", breaks escaped" : "");
          }
      }
  }
}

// A script is UTF-8 text: a text whose bytes are not UTF-8 (SQLite keeps any) is written as its
// bytes in hex read as text, where the server reads that; UTF-8 of every length stays as it is.
TEST(SqlText, TextsThatAreNotUtf8AreWrittenAsTheirBytes) {
  const struct {
    const char* label;
    QByteArray value;
    bool utf8;
  } cases[] = {
      {"a Latin-1 byte", "caf\xe9", false},
      {"a continuation byte alone", "\x80", false},
      {"a character cut short at the end", "a\xe6\x9d", false},
      {"a character cut short by another", "\xe6\x9dx", false},
      {"an overlong slash", "\xc0\xaf", false},
      {"an overlong three-byte form", "\xe0\x80\xaf", false},
      {"a surrogate", "\xed\xa0\x80", false},
      {"past U+10FFFF", "\xf4\x90\x80\x80", false},
      {"FF", "\xff", false},
      {"two, three and four bytes", "\xc3\xa9\xe6\x9d\xb1\xf0\x9f\x98\x80", true},
      {"the last character", "\xf4\x8f\xbf\xbf", true},
      {"U+D7FF and U+E000", "\xed\x9f\xbf\xee\x80\x80", true},
  };
  for (const TSqlDialect::TServer server : {TSqlDialect::TServer::SQLite, TSqlDialect::TServer::MySQL}) {
    TSqlDialect d;
    d.server = server;
    const TSqlText sql(d);
    for (const auto& c : cases) {
      QByteArray written;
      sql.AppendLiteral(written, c.value);
      const QByteArray hex = c.value.toHex().toUpper();
      const QByteArray asBytes = server == TSqlDialect::TServer::SQLite ? "CAST(X'" + hex + "' AS TEXT)" : "_utf8mb4 X'" + hex + "'";
      EXPECT_EQ(written, c.utf8 ? "'" + c.value + "'" : asBytes) << c.label << ", server " << int(server);
    }
  }
}

// Line breaks kept out of a literal: PostgreSQL writes them as escapes of E'...'; elsewhere the
// literal is joined to each break's character, on MySQL and MariaDB a text of the script's
// character set.
TEST(SqlText, LineBreaksApartFromTheLiteral) {
  TSqlDialect pg;
  pg.server = TSqlDialect::TServer::PostgreSQL;
  pg.literals = TSqlDialect::TLiterals::PostgreSQL;
  QByteArray written;
  TSqlText(pg).AppendLiteralEscapingBreaks(written, "a\r\nit's\\\n");
  EXPECT_EQ(written, "E'a\\r\\nit''s\\\\\\n'");
  written.clear();
  TSqlText(pg).AppendLiteralEscapingBreaks(written, "plain");
  EXPECT_EQ(written, "'plain'");
  TSqlDialect maria;
  maria.server = TSqlDialect::TServer::MySQL;
  EXPECT_FALSE(TSqlText(maria).LiteralEscapesBreaks());
  EXPECT_EQ(TSqlText(maria).LineBreakChar('\n'), "CHAR(10 USING utf8mb4)");
  EXPECT_EQ(TSqlText(maria).LineBreakChar('\r'), "CHAR(13 USING utf8mb4)");
  EXPECT_EQ(TSqlText(TSqlDialect()).LineBreakChar('\n'), "{fn CHAR(10)}");
}

TEST(SqlText, LiteralsAreReadBackAsTheirStyleWritesThem) {
  using L = TSqlDialect::TLiterals;
  const struct {
    L style;
    QString literal;
    bool ok;
    QString value;
  } cases[] = {
      {L::Backslash, "'it''s \\\\ here'", true, "it's \\ here"},
      {L::Backslash, "'a\\'b\\n\\t\\0\\Z\\%\\_\\q'", true, QString("a'b\n\t") + QChar(0) + QChar(26) + "\\%\\_q"},
      {L::Standard, "'it''s \\ here'", true, "it's \\ here"},
      {L::Backslash, "''", true, ""},
      {L::Backslash, "'a' || 'b'", false, "-"},
      {L::Backslash, "'a\\'", false, "-"},
      {L::Backslash, "'a''", false, "-"},
      {L::Backslash, "now()", false, "-"},
      {L::PostgreSQL, "'a'", false, "-"},
  };
  for (const auto& c : cases) {
    QString value = QStringLiteral("-");
    EXPECT_EQ(TSqlText::ReadLiteral(c.literal, c.style, value), c.ok) << c.literal.toStdString();
    EXPECT_EQ(value, c.value) << c.literal.toStdString();
  }
  // What the literal writer writes reads back as the value.
  for (L style : {L::Standard, L::Backslash})
    for (const hostile::TValueCase& v : hostile::TextValues()) {
      QString back;
      EXPECT_TRUE(TSqlText::ReadLiteral(Dialect(2, style).Literal(v.value), style, back)) << v.label;
      EXPECT_EQ(back, v.value) << v.label;
    }
}

TEST(SqlText, OnlyPlainNumbersStayBare) {
  const TSqlText t = Dialect(2);
  for (const char* n : {"1", "-1", "3.25", "-.5", "1e10", "2.5E-3"})
    EXPECT_EQ(t.Value(QString::fromLatin1(n)), QString::fromLatin1(n)) << n;
  for (const QString& v : hostile::NumberColumnValues())
    EXPECT_EQ(t.Value(v), t.Literal(v)) << v.toStdString();
  for (const char* v : {"", "-", ".", "+1", " 1", "1 ", "1e"})
    EXPECT_FALSE(TSqlText::IsPlainNumber(QString::fromLatin1(v))) << v;
}

TEST(SqlText, LikePatternsEscapeTheirWildcards) {
  EXPECT_EQ(TSqlText::LikeContains(QStringLiteral("_")), QStringLiteral("%!_%"));
  EXPECT_EQ(TSqlText::LikeStartsWith(QStringLiteral("50%")), QStringLiteral("50!%%"));
  EXPECT_EQ(TSqlText::LikeEndsWith(QStringLiteral("a!b\\")), QStringLiteral("%a!!b\\"));
  EXPECT_EQ(TSqlText::LikeEscapeClause(), QStringLiteral(" ESCAPE '!'"));
}

// Every word a server reserves names a table and its column when written by the connection's
// writer: the SQL list, what the driver reports, and the server's own list (PostgreSQL's
// pg_get_keywords(), since psqlODBC reports no SQL_KEYWORDS).
TEST(SqlTextServers, EveryReservedWordOfTheServerNamesATableAndAColumn) {
  for (const TDriverSide& side : DriverSides()) {
    SCOPED_TRACE(side.name.toStdString());
    TDirectDB db(nullptr, side.user, side.password, side.dsn, true, TDirectDB::TNoLoginDialog{});
    ASSERT_TRUE(db.IsConnected());
    const TSqlText& text = db.SqlText();
    QStringList words = {QStringLiteral("asymmetric"), QStringLiteral("binary"), QStringLiteral("select")};
    if (side.is(TDriverKind::PostgreSQL)) {
      QStringList listed;
      ASSERT_TRUE(db.ExecSQL(QStringLiteral("select word from pg_get_keywords() where catcode in ('R', 'T')")));
      while (db.Fetch())
        listed << db.GetData(1, 256, QString());
      db.CloseCursor();
      ASSERT_GT(listed.size(), 50);
      EXPECT_TRUE(listed.contains(QStringLiteral("asymmetric")));
      words << listed;
    }
    for (const QString& word : words) {
      SCOPED_TRACE(word.toStdString());
      EXPECT_TRUE(text.NeedsQuotes(word));
      const QString table = text.Name(QString(), word), column = text.Name(word);
      ASSERT_TRUE(db.ExecSQL(QStringLiteral("create table %1 (%2 int)").arg(table, column)));
      db.CloseCursor();
      EXPECT_TRUE(db.ExecSQL(QStringLiteral("insert into %1 (%2) values (7)").arg(table, column)));
      db.CloseCursor();
      ASSERT_TRUE(db.ExecSQL(QStringLiteral("select %2 from %1").arg(table, column)));
      EXPECT_TRUE(db.Fetch());
      EXPECT_EQ(db.GetData(1, 16, QString()), QStringLiteral("7"));
      db.CloseCursor();
      EXPECT_TRUE(db.ExecSQL(QStringLiteral("drop table %1").arg(table)));
      db.CloseCursor();
    }
    // Unreserved words of the server stay bare, as psql writes them.
    EXPECT_FALSE(text.NeedsQuotes(QStringLiteral("orders")));
    if (side.is(TDriverKind::PostgreSQL))
      EXPECT_FALSE(text.NeedsQuotes(QStringLiteral("abort"))) << "unreserved on PostgreSQL";
  }
}

} // namespace
