// MariaDB's rows read a page at a time (core/RowPages.h): which statements are paged, that the
// pages' rows are exactly the rows the statement reads whole (every reader's output byte for byte,
// awkward names and values, keys at their types' ends, text keys under their collations and binary
// ones, empty tables, a page exactly full and one row past it, pages sized by the rows' bytes where
// the table's statistics say otherwise), that a page's last row whose key is not known ends the
// read aloud with the reason, that the pages read one snapshot, and that a user's transaction
// keeps its meaning.
//
// KORVEL_ROWPAGES_SEED replaces the generated case's fixed seed (a seed that failed, replayed).
#include "compare/DataDiffEngine.h"
#include "core/GridModel.h"
#include "core/LongValues.h"
#include "core/RowPages.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"
#include "core/ValueIO.h"
#include "export/ExpToScript.h"
#include "export/ExpToScriptGen.h"
#include "export/Htmlexp.h"
#include "core/QueryParam.h"
#include "export/Xferdata.h"
#include "export/XferdataFmt.h"
#include "support/HostileNames.h"
#include "testdata/DataHolder.h"
#include "testdata/Tfinfo.h"
#include "support/GeneralLog.h"
#include "support/Statements.h"
#include "support/TestSupport.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace {

constexpr quint64 FixedSeed = 20261215;

quint64 Seed() {
  bool ok = false;
  const quint64 s = qEnvironmentVariable("KORVEL_ROWPAGES_SEED").toULongLong(&ok);
  return ok ? s : FixedSeed;
}



// Every row of sql read by a TRowReader on the main statement (pages of pageRows rows where the
// statement is paged; paged tells), each value as text, a row's values and rows apart by marks.
QByteArray ReadAll(TDirectDB& db, const QString& sql, int pageRows, bool* paged = nullptr,
                   const std::function<void(qint64)>& afterRow = {}) {
  TRowPages pages(&db, sql, sql, pageRows);
  if (paged)
    *paged = pages.on();
  const QByteArray text = sql.toUtf8();
  const SQLRETURN rc =
      pages.on() ? pages.Execute(db.GetHSTMT()) : SQLExecDirect(db.GetHSTMT(), (SQLCHAR*)text.constData(), SQL_NTS);
  if (!SQL_SUCCEEDED(rc)) {
    ADD_FAILURE() << sql.toStdString() << ": " << db.GetErrorText(SQL_HANDLE_STMT, db.GetHSTMT()).toStdString();
    return QByteArray();
  }
  SQLSMALLINT n = 0;
  SQLNumResultCols(db.GetHSTMT(), &n);
  QByteArray out;
  {
    TRowReader reader(&db, TRowReader::WholeValueBytes);
    reader.SetPages(&pages);
    reader.Begin(n);
    qint64 rows = 0;
    SQLRETURN f;
    while (SQL_SUCCEEDED(f = reader.FetchRow())) {
      for (int c = 1; c <= n; ++c) {
        bool null = false;
        const QByteArrayView v = reader.Value(c, &null);
        out += null ? QByteArray("<NULL>") : v.toByteArray();
        out += '\x1f';
      }
      out += '\x1e';
      if (afterRow)
        afterRow(++rows);
    }
    EXPECT_EQ(f, SQL_NO_DATA) << sql.toStdString() << ": " << db.GetErrorText(SQL_HANDLE_STMT, db.GetHSTMT()).toStdString();
  }
  db.CloseCursor();
  return out;
}

// Every row of sql fetched as the table transfer fetches them (TRowPages::Fetch, the key's columns
// bound, pages of pageRows rows where the statement is paged, each row's bytes told), each value's
// bytes read with SQLGetData, a row's values and rows apart by marks.
QByteArray FetchAll(TDirectDB& db, const QString& sql, int pageRows, bool* paged = nullptr) {
  TRowPages pages(&db, sql, sql, pageRows);
  if (paged)
    *paged = pages.on();
  const SQLHSTMT st = db.GetHSTMT();
  const QByteArray text = sql.toUtf8();
  const SQLRETURN rc = pages.on() ? pages.Execute(st, true) : SQLExecDirect(st, (SQLCHAR*)text.constData(), SQL_NTS);
  if (!SQL_SUCCEEDED(rc)) {
    ADD_FAILURE() << sql.toStdString() << ": " << db.GetErrorText(SQL_HANDLE_STMT, st).toStdString();
    return QByteArray();
  }
  SQLSMALLINT n = 0;
  SQLNumResultCols(st, &n);
  QByteArray out;
  SQLRETURN f;
  while (SQL_SUCCEEDED(f = pages.on() ? pages.Fetch(st) : SQLFetch(st))) {
    qint64 rowBytes = 0;
    for (int c = 1; c <= n; ++c) {
      char buffer[512];
      SQLLEN length = 0;
      SQLRETURN g = SQLGetData(st, SQLUSMALLINT(c), SQL_C_BINARY, buffer, sizeof buffer, &length);
      EXPECT_TRUE(SQL_SUCCEEDED(g)) << sql.toStdString();
      if (length == SQL_NULL_DATA) {
        out += "<NULL>";
      } else {
        rowBytes += length;
        // A longer value in pieces.
        out += QByteArray(buffer, int(std::min<SQLLEN>(length, sizeof buffer)));
        while (g == SQL_SUCCESS_WITH_INFO &&
               SQL_SUCCEEDED(g = SQLGetData(st, SQLUSMALLINT(c), SQL_C_BINARY, buffer, sizeof buffer, &length)))
          out += QByteArray(buffer, int(length == SQL_NO_TOTAL ? sizeof buffer : std::min<SQLLEN>(length, sizeof buffer)));
      }
      out += '\x1f';
    }
    if (pages.on())
      pages.RowBytes(rowBytes);
    out += '\x1e';
  }
  EXPECT_EQ(f, SQL_NO_DATA) << sql.toStdString() << ": " << db.GetErrorText(SQL_HANDLE_STMT, st).toStdString();
  db.CloseCursor();
  return out;
}

// A key's value bound into an INSERT: a text ('s', UTF-8), a binary string ('b') or an integer's
// digits ('i').
struct TBound {
  char kind;
  QByteArray bytes;
};

// Inserts a row of table, every value bound; false where the server refuses it (a key equal to
// one already there under its collation, among them).
bool InsertBound(TDirectDB& db, const QString& table, const QList<TBound>& values) {
  TStatementGuard st(&db);
  QStringList marks;
  for (qsizetype i = 0; i < values.size(); ++i)
    marks << QStringLiteral("?");
  const QByteArray sql = QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(QStringLiteral(", "))).toUtf8();
  if (!SQL_SUCCEEDED(SQLPrepare(st.handle(), (SQLCHAR*)sql.constData(), SQL_NTS)))
    return false;
  std::vector<SQLLEN> lengths(size_t(values.size()));
  for (qsizetype i = 0; i < values.size(); ++i) {
    const TBound& v = values.at(i);
    const bool binary = v.kind == 'b';
    lengths[size_t(i)] = SQLLEN(v.bytes.size());
    SQLBindParameter(st.handle(), SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, binary ? SQL_C_BINARY : SQL_C_CHAR,
                     binary ? SQL_VARBINARY : SQL_VARCHAR, SQLULEN(std::max<qsizetype>(v.bytes.size(), 1)), 0,
                     const_cast<char*>(v.bytes.constData()), lengths[size_t(i)], &lengths[size_t(i)]);
  }
  return SQL_SUCCEEDED(SQLExecute(st.handle()));
}

// Texts that sort and compare awkwardly: case and accent variants, trailing blanks and a tab (a
// PAD SPACE collation takes "a" and "a " as one value, a NO PAD one as two), a decomposed accent,
// 4-byte characters, a no-break space, the empty text.
QList<QByteArray> AwkwardKeyTexts() {
  return {"",       "a",         "A",        "\xC3\xA1", "\xC3\x81", "a ",         "a\t",         "a  b",
          "b",      "B ",        "\xC3\x9F", "ss",       "SS",       "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81",
          "\xF0\x9D\x94\xB8", "z", "ZZ", "\xC2\xA0", "e\xCC\x81", "\xC3\xA9", "E", " ", "0", "~"};
}

// Binary strings at their bytes' ends: 0x00 and 0xFF, leading and trailing, the empty string.
QList<QByteArray> AwkwardKeyBytes() {
  return {QByteArray(), QByteArray(1, '\0'), QByteArray(2, '\0'), QByteArray("\0\xFF", 2), QByteArray("\xFF"),
          QByteArray("\xFF\0", 2), QByteArray("\xFF\xFF\xFF"), QByteArray("a"), QByteArray("A"), QByteArray("a "),
          QByteArray("a\0", 2), QByteArray("\x01")};
}

class RowPages : public ::testing::Test {
protected:
  void SetUp() override {
    if (!MariaInfo().Available())
      return;
    dsn = NewMariaDatabaseDsn(QStringLiteral("pages"));
    user = MariaInfo().User;
    password = MariaInfo().Password;
    db = std::make_unique<TDirectDB>(nullptr, user, password, dsn, true);
    ASSERT_TRUE(db->IsConnected());
  }
  void Run(const QString& sql) {
    ASSERT_TRUE(db->ExecSQL(sql)) << sql.toStdString() << ": " << db->GetErrorText(SQL_HANDLE_STMT, db->GetHSTMT()).toStdString();
    db->CloseCursor();
  }
  // Inserts one row of table whose last value is text (bound), the others values as written.
  void InsertWithText(const QString& table, const QString& before, const QString& text) {
    TStatementGuard st(db.get());
    const QByteArray sql = QStringLiteral("INSERT INTO %1 VALUES (%2, ?)").arg(table, before).toUtf8();
    ASSERT_TRUE(SQL_SUCCEEDED(st.ExecWithText(sql.constData(), text.toUtf8()))) << sql.toStdString();
  }
  QString dsn, user, password;
  std::unique_ptr<TDirectDB> db;
};

// ---- Which statements are paged --------------------------------------------------------------

TEST_F(RowPages, OnlyAPlainSelectOfAKeyedInnoDBTableInAutoCommitIsPaged) {
  KORVEL_REQUIRE_MARIA();
  Run(QStringLiteral("CREATE TABLE k (id int PRIMARY KEY, v varchar(20), w int) ENGINE=InnoDB"));
  Run(QStringLiteral("CREATE TABLE ku (a bigint unsigned NOT NULL, b smallint NOT NULL, v text, UNIQUE KEY (a, b))"));
  Run(QStringLiteral("CREATE TABLE nokey (id int, v text)"));
  Run(QStringLiteral("CREATE TABLE nullable (id int, v text, UNIQUE KEY (id))"));
  Run(QStringLiteral("CREATE TABLE my (id int PRIMARY KEY, v text) ENGINE=MyISAM"));
  Run(QStringLiteral("CREATE TABLE textkey (id varchar(10) PRIMARY KEY, v text)"));
  Run(QStringLiteral("CREATE TABLE cikey (id char(10) COLLATE utf8mb4_unicode_ci PRIMARY KEY, v text)"));
  Run(QStringLiteral("CREATE TABLE nopadvar (id varchar(10) COLLATE utf8mb4_nopad_bin PRIMARY KEY, v text)"));
  Run(QStringLiteral("CREATE TABLE nopadchar (id char(10) COLLATE utf8mb4_general_nopad_ci PRIMARY KEY, v text)"));
  Run(QStringLiteral("CREATE TABLE latin (id varchar(10) CHARACTER SET latin1 PRIMARY KEY, v text)"));
  Run(QStringLiteral("CREATE TABLE three (id varchar(10) CHARACTER SET utf8mb3 PRIMARY KEY, v text)"));
  Run(QStringLiteral("CREATE TABLE binkey (id varbinary(16) NOT NULL, b binary(3) NOT NULL, v text, UNIQUE KEY (id, b))"));
  Run(QStringLiteral("CREATE TABLE mixed (a int NOT NULL, t varchar(5) NOT NULL, v text, PRIMARY KEY (a, t))"));
  Run(QStringLiteral("CREATE TABLE hashed (id int NOT NULL, v text, UNIQUE KEY (id) USING HASH)"));
  Run(QStringLiteral("CREATE TABLE longunique (id varchar(2000) NOT NULL, v text, UNIQUE KEY (id))"));
  Run(QStringLiteral("CREATE VIEW kv AS SELECT * FROM k"));
  Run(QStringLiteral("CREATE TABLE hidden (id int NOT NULL DEFAULT 0 PRIMARY KEY INVISIBLE, v text)"));
  Run(QStringLiteral("CREATE TABLE shadowed (id int PRIMARY KEY, v text)"));
  Run(QStringLiteral("CREATE TEMPORARY TABLE shadowed (id int, v text)"));
  struct Case {
    const char* sql;
    bool paged;
  } cases[] = {
      {"SELECT * FROM k", true},
      {"SELECT id, v FROM k ORDER BY id", true},
      {"select `v`, ID from `k` order by `id` asc;", true},
      {"SELECT a, b, v FROM ku ORDER BY a, b", true},
      {"SELECT * FROM ku ORDER BY a ASC, b", true},
      {"SELECT * FROM ku ORDER BY b, a", false},        // not the key's order
      {"SELECT * FROM ku ORDER BY a", false},           // a part of the key
      {"SELECT v, b FROM ku", false},                   // a key column not selected
      {"SELECT v FROM k ORDER BY id", false},
      {"SELECT * FROM k ORDER BY id DESC", false},
      {"SELECT * FROM k ORDER BY v", false},
      {"SELECT * FROM k ORDER BY 1", false},            // a column's place
      {"SELECT * FROM k WHERE id > 1", true},           // (which conditions: below)
      {"SELECT * FROM k LIMIT 5", false},
      {"SELECT * FROM k FOR UPDATE", false},
      {"SELECT * FROM k LOCK IN SHARE MODE", false},
      {"SELECT DISTINCT id FROM k", false},
      {"SELECT id, CURRENT_USER FROM k", false},        // a function written without parentheses
      {"SELECT k.id FROM k", false},
      {"SELECT * FROM k AS x", false},
      {"SELECT * FROM kv", false},                      // a view
      {"SELECT * FROM nokey", false},
      {"SELECT * FROM nullable", false},                // a unique key of a nullable column
      {"SELECT * FROM my", false},                      // MyISAM
      {"SELECT * FROM textkey", true},                  // a text key, in its collation's order
      {"SELECT * FROM textkey ORDER BY id", true},
      {"SELECT * FROM cikey", true},                    // case- and accent-insensitive, PAD SPACE
      {"SELECT * FROM nopadvar", true},                 // NO PAD: a varchar keeps its trailing blanks
      {"SELECT * FROM nopadchar", false},               // NO PAD: a char's come back stripped
      {"SELECT * FROM latin", false},                   // not the session's characters
      {"SELECT * FROM three", false},
      {"SELECT * FROM binkey", true},                   // binary strings: their bytes' order
      {"SELECT * FROM mixed ORDER BY a, t", true},
      {"SELECT * FROM hashed", false},                  // a hash keeps no order
      {"SELECT * FROM longunique", false},              // a long unique key is a hash
      {"SELECT * FROM information_schema.TABLES", false},
      {"SELECT * FROM hidden", false},                  // an invisible key: not among the columns
      {"SELECT id, v FROM hidden", true},
      {"SELECT * FROM shadowed", false},                // the session's temporary table, no key
      {"SELECT * FROM k; SELECT * FROM k", false},
  };
  for (const Case& c : cases) {
    const QString sql = QString::fromUtf8(c.sql);
    const TRowPages pages(db.get(), sql, sql);
    EXPECT_EQ(pages.on(), c.paged) << c.sql;
  }
  // Only where the statement runs as written.
  {
    const QString sql = QStringLiteral("SELECT * FROM k");
    EXPECT_FALSE(TRowPages(db.get(), sql, QStringLiteral("WITH w AS (SELECT * FROM k) SELECT * FROM w")).on());
  }
  // Not for a reader that keeps only the start of a value longer than a text or binary key may be.
  for (const char* table : {"textkey", "binkey"}) {
    const QString sql = QStringLiteral("SELECT * FROM ") + QLatin1String(table);
    EXPECT_TRUE(TRowPages(db.get(), sql, sql, 0, 64).on()) << table;
    EXPECT_FALSE(TRowPages(db.get(), sql, sql, 0, 16).on()) << table;
  }
  EXPECT_TRUE(TRowPages(db.get(), QStringLiteral("SELECT * FROM k"), QStringLiteral("SELECT * FROM k"), 0, 4).on());
  // Not where the session's texts come in other characters.
  Run(QStringLiteral("SET character_set_results = latin1"));
  EXPECT_FALSE(TRowPages(db.get(), QStringLiteral("SELECT * FROM textkey"), QStringLiteral("SELECT * FROM textkey")).on());
  EXPECT_TRUE(TRowPages(db.get(), QStringLiteral("SELECT * FROM binkey"), QStringLiteral("SELECT * FROM binkey")).on());
  Run(QStringLiteral("SET character_set_results = utf8mb4"));
  // Not inside a transaction: one the session began by a statement, or auto-commit off.
  Run(QStringLiteral("BEGIN"));
  EXPECT_FALSE(TRowPages(db.get(), QStringLiteral("SELECT * FROM k"), QStringLiteral("SELECT * FROM k")).on());
  Run(QStringLiteral("ROLLBACK"));
  ASSERT_TRUE(db->SetAutoCommitOff());
  EXPECT_FALSE(TRowPages(db.get(), QStringLiteral("SELECT * FROM k"), QStringLiteral("SELECT * FROM k")).on());
  ASSERT_TRUE(db->EndTransaction(false));
}

// A select with a WHERE is paged where each page reads its condition alike: the table's columns,
// literals, operators and IS NOT NULL AND OR XOR LIKE IN BETWEEN only. A function (however it is
// written), a user's variable, a subquery, a name that is no column of the table, a qualified one,
// or anything but ORDER BY after the condition read whole.
TEST_F(RowPages, AWhereIsPagedWhereEachPageReadsItAlike) {
  KORVEL_REQUIRE_MARIA();
  Run(QStringLiteral("CREATE TABLE k (id int PRIMARY KEY, v varchar(20), w int, `where` int)"));
  struct Case {
    const char* sql;
    bool paged;
  } cases[] = {
      {"SELECT * FROM k WHERE id > 1 ORDER BY id", true},
      {"SELECT id, v FROM k WHERE v LIKE 'a%' AND w BETWEEN -1 AND 5.5 OR w IS NULL", true},
      {"SELECT * FROM k WHERE NOT (w IN (1, 2)) XOR `where` <> 3", true},
      {"SELECT * FROM k WHERE v = 'x ORDER BY id LIMIT 1' ORDER BY id", true},
      {"SELECT * FROM k WHERE `where` = 1", true},
      {"SELECT * FROM k WHERE ((id > 1) AND (v <> ')' OR (w = 0)))", true},
      {"SELECT * FROM k WHERE id > RAND()", false},
      {"SELECT * FROM k WHERE id > NOW ()", false},
      {"SELECT * FROM k WHERE `abs`(id) > 1", false},
      {"SELECT * FROM k WHERE id > CURRENT_DATE", false},
      {"SELECT * FROM k WHERE id > @x", false},
      {"SELECT * FROM k WHERE (@x := id) > 0", false},
      {"SELECT * FROM k WHERE id IN (SELECT id FROM k)", false},
      {"SELECT * FROM k WHERE EXISTS (SELECT 1)", false},
      {"SELECT * FROM k WHERE nosuch > 1", false},
      {"SELECT * FROM k WHERE k.id > 1", false},
      {"SELECT * FROM k WHERE v = 'who?'", false},
      {"SELECT * FROM k WHERE v = _utf8mb4'x'", false},
      {"SELECT * FROM k WHERE v = 'x' COLLATE utf8mb4_bin", false},
      {"SELECT * FROM k WHERE id > 1 ORDER BY v", false},
      {"SELECT * FROM k WHERE id > 1 LIMIT 5", false},
      {"SELECT * FROM k WHERE id > 1 FOR UPDATE", false},
      {"SELECT * FROM k WHERE id > 1 LOCK IN SHARE MODE", false},
      {"SELECT * FROM k WHERE id > 1 INTO @x", false},
      {"SELECT * FROM k WHERE id > 1 # ORDER BY id", false},
      {"SELECT * FROM k WHERE id > 1 /*!99999 LIMIT 1 */", false},
  };
  for (const Case& c : cases) {
    const QString sql = QString::fromUtf8(c.sql);
    const TRowPages pages(db.get(), sql, sql);
    EXPECT_EQ(pages.on(), c.paged) << c.sql;
  }
}

// ---- The same rows ---------------------------------------------------------------------------

// A select with a WHERE gives across pages the rows the same select of a view gives whole: a
// condition that selects none, one, some across every page and all rows, on awkward values, with
// literals that hold a quote, a parenthesis or ORDER BY; pages of one row, of a few, and of all.
TEST_F(RowPages, PagesWithAWhereGiveTheRowsAWholeReadGives) {
  KORVEL_REQUIRE_MARIA();
  Run(QStringLiteral("CREATE TABLE w (a int NOT NULL, b bigint unsigned NOT NULL, v text, n int, PRIMARY KEY (a, b))"));
  Run(QStringLiteral("CREATE VIEW wv AS SELECT * FROM w"));
  const QList<hostile::TValueCase>& values = hostile::TextValues();
  const int rows = 23;
  for (int i = 0; i < rows; ++i)
    InsertWithText(QStringLiteral("w(a, b, n, v)"),
                   QStringLiteral("%1, %2, %3").arg(i / 5 - 2).arg(i % 5 == 4 ? QStringLiteral("18446744073709551615") : QString::number(i)).arg(i % 4 == 0 ? QStringLiteral("NULL") : QString::number(i % 7)),
                   values.at(i % values.size()).value);
  Run(QStringLiteral("INSERT INTO w VALUES (9, 0, 'x ORDER BY a LIMIT 1', 100), (9, 1, ')''(', 101)"));
  struct Case {
    const char* where;
    int rows;
  } cases[] = {
      {"a < -100", 0},
      {"v = 'x ORDER BY a LIMIT 1'", 1},
      {"v = ')''(' OR v = 'x ORDER BY a LIMIT 1'", 2},
      {"(n % 3 = 1 OR n IS NULL) AND NOT (a = 0 AND b BETWEEN 1 AND 9)", -1},
      {"b > 3 OR v LIKE '%''%'", -1},
      {"a IS NOT NULL", rows + 2},
  };
  for (const Case& c : cases) {
    for (const char* order : {"", " ORDER BY a, b"}) {
      for (int page : {1, 3, rows + 2}) {
        const QString sql = QStringLiteral("SELECT * FROM w WHERE %1%2").arg(QLatin1String(c.where), QLatin1String(order));
        const QString whole = QStringLiteral("SELECT * FROM wv WHERE %1 ORDER BY a, b").arg(QLatin1String(c.where));
        SCOPED_TRACE(sql.toStdString() + ", page " + std::to_string(page));
        bool paged = false;
        const QByteArray got = ReadAll(*db, sql, page, &paged);
        EXPECT_TRUE(paged);
        const QByteArray want = ReadAll(*db, whole, page);
        if (c.rows >= 0)
          EXPECT_EQ(want.count('\x1e'), c.rows);
        else
          EXPECT_GT(want.count('\x1e'), 3);
        EXPECT_TRUE(got == want);
      }
    }
  }
  EXPECT_EQ(FirstValueOf(*db, QStringLiteral("SELECT @@in_transaction")), QStringLiteral("0"));
}

TEST_F(RowPages, PagesGiveTheRowsAWholeReadGivesAtEveryPageBoundary) {
  KORVEL_REQUIRE_MARIA();
  // Keys at their types' ends and negative ones; a composite key whose second part restarts.
  Run(QStringLiteral("CREATE TABLE s (id bigint PRIMARY KEY, v text)"));
  Run(QStringLiteral("CREATE TABLE u (id bigint unsigned PRIMARY KEY, v text)"));
  Run(QStringLiteral("CREATE TABLE c (a tinyint NOT NULL, b int unsigned NOT NULL, v text, PRIMARY KEY (a, b))"));
  Run(QStringLiteral("CREATE VIEW sv AS SELECT * FROM s"));
  Run(QStringLiteral("CREATE VIEW uv AS SELECT * FROM u"));
  Run(QStringLiteral("CREATE VIEW cv AS SELECT * FROM c"));
  const QStringList signedKeys = {QStringLiteral("-9223372036854775808"), QStringLiteral("-5"), QStringLiteral("-1"),
                                  QStringLiteral("0"), QStringLiteral("7"), QStringLiteral("9223372036854775807")};
  const QStringList unsignedKeys = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("9223372036854775808"),
                                    QStringLiteral("18446744073709551614"), QStringLiteral("18446744073709551615")};
  const QList<hostile::TValueCase>& values = hostile::TextValues();
  for (qsizetype i = 0; i < signedKeys.size(); ++i)
    InsertWithText(QStringLiteral("s"), signedKeys.at(i), values.at(i % values.size()).value);
  for (qsizetype i = 0; i < unsignedKeys.size(); ++i)
    InsertWithText(QStringLiteral("u"), unsignedKeys.at(i), values.at((i + 3) % values.size()).value);
  int row = 0;
  for (const char* a : {"-128", "-1", "0", "127"})
    for (const char* b : {"0", "1", "4294967295"})
      InsertWithText(QStringLiteral("c"), QStringLiteral("%1, %2").arg(QLatin1String(a), QLatin1String(b)),
                     values.at(row++ % values.size()).value);
  Run(QStringLiteral("CREATE TABLE e (id int PRIMARY KEY, v text)"));
  struct Case {
    const char* table;
    const char* view;
    const char* list;
    const char* order;
    int rows;
  } cases[] = {{"s", "sv", "*", "id", 6}, {"u", "uv", "v, id", "id", 5}, {"c", "cv", "*", "a, b", 12},
               {"e", "e", "*", "id", 0}};
  for (const Case& c : cases) {
    // Pages of one row, of a few, exactly all rows, one row fewer, and more than all.
    for (int page : {1, 2, c.rows - 1, c.rows, c.rows + 1}) {
      if (page < 1)
        continue;
      const QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(QLatin1String(c.list), QLatin1String(c.table), QLatin1String(c.order));
      const QString whole = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(QLatin1String(c.list), QLatin1String(c.view), QLatin1String(c.order));
      bool paged = false;
      const QByteArray got = ReadAll(*db, sql, page, &paged);
      EXPECT_TRUE(paged) << c.table;
      EXPECT_EQ(got.count('\x1e'), c.rows) << c.table << " page " << page;
      EXPECT_TRUE(got == ReadAll(*db, whole, page)) << c.table << " page " << page;
    }
  }
  // The connection is as it was: auto-commit, no transaction open.
  EXPECT_EQ(FirstValueOf(*db, QStringLiteral("SELECT @@in_transaction")), QStringLiteral("0"));
  EXPECT_EQ(FirstValueOf(*db, QStringLiteral("SELECT @@autocommit")), QStringLiteral("1"));
}

TEST_F(RowPages, TextAndBinaryKeysPageInTheirCollationsOrderAtEveryPageBoundary) {
  KORVEL_REQUIRE_MARIA();
  struct Case {
    const char* table;
    const char* columns; // the key first, then the value
    bool composite;      // an integer part after the text one
    bool binary;
  } cases[] = {
      {"ci", "k varchar(20) COLLATE utf8mb4_general_ci PRIMARY KEY, v int", false, false},
      {"uni", "k varchar(20) COLLATE utf8mb4_unicode_ci PRIMARY KEY, v int", false, false},
      {"uca", "k varchar(20) COLLATE utf8mb4_uca1400_ai_ci PRIMARY KEY, v int", false, false},
      {"bin", "k varchar(20) COLLATE utf8mb4_bin PRIMARY KEY, v int", false, false},
      {"nopad", "k varchar(20) COLLATE utf8mb4_nopad_bin PRIMARY KEY, v int", false, false},
      {"uninopad", "k varchar(20) COLLATE utf8mb4_unicode_nopad_ci PRIMARY KEY, v int", false, false},
      {"chr", "k char(20) COLLATE utf8mb4_unicode_ci PRIMARY KEY, v int", false, false},
      {"chrbin", "k char(20) COLLATE utf8mb4_bin NOT NULL, v int, UNIQUE KEY (k)", false, false},
      {"comp", "k varchar(20) COLLATE utf8mb4_general_ci NOT NULL, n int NOT NULL, v int, PRIMARY KEY (k, n)", true, false},
      {"vb", "k varbinary(8) PRIMARY KEY, v int", false, true},
      {"bn", "k binary(3) PRIMARY KEY, v int", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    const QString table = QString::fromLatin1(c.table);
    Run(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, QLatin1String(c.columns)));
    Run(QStringLiteral("CREATE VIEW %1_whole AS SELECT * FROM %1").arg(table));
    const QList<QByteArray> keys = c.binary ? AwkwardKeyBytes() : AwkwardKeyTexts();
    int n = 0;
    for (const QByteArray& key : keys) {
      // A composite key's text part twice, its variants under the collation apart by the integer.
      for (int twice = 0; twice < (c.composite ? 2 : 1); ++twice) {
        QList<TBound> row = {{c.binary ? 'b' : 's', key}};
        if (c.composite)
          row << TBound{'i', QByteArray::number(100 - n)};
        row << TBound{'i', QByteArray::number(n++)};
        InsertBound(*db, table, row);
      }
    }
    const int rows = FirstValueOf(*db, QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    ASSERT_GT(rows, 5);
    const QString order = c.composite ? QStringLiteral(" ORDER BY k, n") : QStringLiteral(" ORDER BY k");
    const QString sql = QStringLiteral("SELECT * FROM ") + table + order;
    const QString whole = QStringLiteral("SELECT * FROM %1_whole").arg(table) + order;
    const QByteArray wholeRead = ReadAll(*db, whole, 1), wholeFetched = FetchAll(*db, whole, 1);
    ASSERT_EQ(wholeRead.count('\x1e'), rows);
    for (int page : {1, 2, 3, rows / 2, rows - 1, rows, rows + 1}) {
      bool paged = false, fetchedPaged = false;
      EXPECT_TRUE(ReadAll(*db, sql, page, &paged) == wholeRead) << "page " << page;
      EXPECT_TRUE(FetchAll(*db, sql, page, &fetchedPaged) == wholeFetched) << "page " << page;
      EXPECT_TRUE(paged && fetchedPaged);
    }
  }
}

TEST_F(RowPages, GeneratedKeysAndRowCountsReadAsAWholeRead) {
  KORVEL_REQUIRE_MARIA();
  const quint64 seed = Seed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  QRandomGenerator random(seed);
  // Text keys of a few awkward pieces (many of them equal under a collation), binary ones of
  // bytes near the ends.
  const QList<QByteArray> pieces = {"a", "A", "\xC3\xA1", " ", "\t", "b", "\xF0\x9F\x98\x80", "\xC3\x9F", "s", ""};
  const char* collations[] = {"utf8mb4_general_ci", "utf8mb4_unicode_ci", "utf8mb4_bin", "utf8mb4_nopad_bin",
                              "utf8mb4_unicode_nopad_ci", "utf8mb4_uca1400_ai_ci"};
  for (int round = 0; round < 10; ++round) {
    Run(QStringLiteral("DROP TABLE IF EXISTS g"));
    Run(QStringLiteral("DROP VIEW IF EXISTS gv"));
    // 0: an integer, 1: two integers, 2: a text, 3: a text and an integer, 4: a binary string.
    const int kind = int(random.bounded(5));
    const QString collation = QString::fromLatin1(collations[random.bounded(int(std::size(collations)))]);
    const QString textType = (random.bounded(2) ? QStringLiteral("varchar(12) COLLATE ") : QStringLiteral("char(12) COLLATE ")) + collation;
    switch (kind) {
    case 0:
      Run(QStringLiteral("CREATE TABLE g (a int NOT NULL, v mediumtext, UNIQUE KEY (a))"));
      break;
    case 1:
      Run(QStringLiteral("CREATE TABLE g (a smallint NOT NULL, b bigint NOT NULL, v mediumtext, PRIMARY KEY (a, b))"));
      break;
    case 2:
      Run(QStringLiteral("CREATE TABLE g (a %1 NOT NULL, v mediumtext, PRIMARY KEY (a))").arg(textType));
      break;
    case 3:
      Run(QStringLiteral("CREATE TABLE g (a %1 NOT NULL, b int NOT NULL, v mediumtext, PRIMARY KEY (a, b))").arg(textType));
      break;
    default:
      Run(QStringLiteral("CREATE TABLE g (a varbinary(6) NOT NULL, v mediumtext, PRIMARY KEY (a))"));
      break;
    }
    Run(QStringLiteral("CREATE VIEW gv AS SELECT * FROM g"));
    int rows = int(random.bounded(40));
    int page = 1 + int(random.bounded(12));
    // Or pages sized by the rows' bytes (page 0): rows of up to maxLength bytes, whose first page
    // MinPageRows sizes (a mediumtext bounds no row), the later ones the longest row of the page before.
    const bool sized = random.bounded(3) == 0;
    const int maxLength = 20000 + int(random.bounded(300000));
    const int lengthSeed = int(random.bounded(1000000));
    if (sized) {
      rows = int(random.bounded(150));
      page = 0;
    }
    const bool composite = kind == 1 || kind == 3;
    const bool nopadChar = textType.startsWith(QLatin1String("char")) && collation.contains(QLatin1String("nopad"));
    QStringList tuples;
    for (int i = 0; i < rows; ++i) {
      const QByteArray label = "r" + QByteArray::number(i);
      if (kind == 2 || kind == 3) {
        QByteArray text;
        for (int p = int(random.bounded(4)); p > 0; --p)
          text += pieces.at(random.bounded(int(pieces.size())));
        QList<TBound> row = {{'s', text}};
        if (kind == 3)
          row << TBound{'i', QByteArray::number(random.bounded(3))};
        InsertBound(*db, QStringLiteral("g"), row << TBound{'s', label});
        continue;
      }
      if (kind == 4) {
        QByteArray bytes;
        for (int p = int(random.bounded(4)); p > 0; --p)
          bytes += "\0\x01\x7F\x80\xFE\xFF"[random.bounded(6)];
        InsertBound(*db, QStringLiteral("g"), {{'b', bytes}, {'s', label}});
        continue;
      }
      // Few distinct first parts: the composite key's pages turn inside a first part.
      const qint64 a = qint64(random.bounded(composite ? 4 : 1000)) - (composite ? 2 : 500);
      const qint64 b = qint64(random.generate64() >> 1) * (random.bounded(2) ? 1 : -1);
      tuples << (composite ? QStringLiteral("(%1, %2, 'r%3')").arg(a).arg(b).arg(i) : QStringLiteral("(%1, 'r%2')").arg(a).arg(i));
    }
    if (!tuples.isEmpty())
      Run(QStringLiteral("INSERT IGNORE INTO g VALUES ") + tuples.join(u','));
    if (sized)
      Run(QStringLiteral("UPDATE g SET v = CONCAT(v, REPEAT('x', MOD(CRC32(v) + %1, %2)))").arg(lengthSeed).arg(maxLength));
    const QString order = composite ? QStringLiteral("a, b") : QStringLiteral("a");
    const QString trace = QStringLiteral("round %1, key kind %2 (%3), %4 rows, pages of %5, rows of up to %6 bytes")
                              .arg(round).arg(kind).arg(textType).arg(rows).arg(page).arg(sized ? maxLength : 30);
    bool paged = false, fetchedPaged = false;
    const QByteArray got = ReadAll(*db, QStringLiteral("SELECT * FROM g ORDER BY ") + order, page, &paged);
    EXPECT_EQ(paged, !nopadChar || kind < 2 || kind == 4) << trace.toStdString();
    EXPECT_TRUE(got == ReadAll(*db, QStringLiteral("SELECT * FROM gv ORDER BY ") + order, page)) << trace.toStdString();
    const QByteArray fetched = FetchAll(*db, QStringLiteral("SELECT * FROM g ORDER BY ") + order, page, &fetchedPaged);
    EXPECT_EQ(fetchedPaged, paged);
    EXPECT_TRUE(fetched == FetchAll(*db, QStringLiteral("SELECT * FROM gv ORDER BY ") + order, page)) << trace.toStdString();
  }
}

// ---- A page's last row whose key is not known ---------------------------------------------------

TEST_F(RowPages, APagesLastRowWhoseKeyIsNotKnownEndsTheReadAloudWithTheReason) {
  KORVEL_REQUIRE_MARIA();
  // A reader that keeps only the first 16 bytes of a value (through buffers of 8), of a table
  // whose text key is longer: the key of a page's last row comes cut, and the next page would
  // begin at the wrong row.
  Run(QStringLiteral("CREATE TABLE t (k varchar(40) PRIMARY KEY, v int)"));
  Run(QStringLiteral("INSERT INTO t SELECT CONCAT(REPEAT('x', 20), LPAD(seq, 4, '0')), seq FROM seq_1_to_10"));
  const QString sql = QStringLiteral("SELECT * FROM t");
  {
    TRowPages pages(db.get(), sql, sql, 3);
    ASSERT_TRUE(pages.on());
    ASSERT_TRUE(SQL_SUCCEEDED(pages.Execute(db->GetHSTMT())));
    TRowReader reader(db.get(), 16, SQL_NULL_HSTMT, false, 8);
    reader.SetPages(&pages);
    reader.Begin(2);
    int rows = 0;
    SQLRETURN rc;
    while (SQL_SUCCEEDED(rc = reader.FetchRow())) {
      EXPECT_LT(reader.Value(1).size(), 24);
      ++rows;
    }
    EXPECT_EQ(rows, 3);
    ASSERT_EQ(rc, SQL_ERROR);
    // The reason is the statement's failure, as a reader reads a failed fetch's.
    const QString error = db->GetErrorText(SQL_HANDLE_STMT, db->GetHSTMT());
    EXPECT_TRUE(error.contains(QStringLiteral("The rows could not be read a page at a time: the key of a page's last row "
                                              "was read only in part.")))
        << error.toStdString();
    EXPECT_EQ(reader.FetchRow(), SQL_NO_DATA);
  }
  db->CloseCursor();
  EXPECT_EQ(FirstValueOf(*db, QStringLiteral("SELECT @@in_transaction")), QStringLiteral("0"));
  // A reader that holds the key whole reads every row.
  bool paged = false;
  EXPECT_EQ(ReadAll(*db, sql, 3, &paged).count('\x1e'), 10);
  EXPECT_TRUE(paged);
}

// ---- One snapshot ------------------------------------------------------------------------------

TEST_F(RowPages, ARowAnotherConnectionInsertsBetweenPagesIsNotRead) {
  KORVEL_REQUIRE_MARIA();
  Run(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, v text)"));
  Run(QStringLiteral("INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (5, 'e')"));
  TDirectDB other(nullptr, user, password, dsn, true);
  ASSERT_TRUE(other.IsConnected());
  bool paged = false;
  const QByteArray got = ReadAll(*db, QStringLiteral("SELECT * FROM t ORDER BY id"), 2, &paged, [&](qint64 row) {
    if (row == 1) {
      // Past the first page, and deleted and changed ahead of the reader.
      EXPECT_TRUE(ExecAndClose(other, QStringLiteral("INSERT INTO t VALUES (6, 'new')")));
      EXPECT_TRUE(ExecAndClose(other, QStringLiteral("DELETE FROM t WHERE id = 4")));
      EXPECT_TRUE(ExecAndClose(other, QStringLiteral("UPDATE t SET v = 'changed' WHERE id = 5")));
    }
  });
  EXPECT_TRUE(paged);
  EXPECT_EQ(got, QByteArray("1\x1f" "a\x1f\x1e" "2\x1f" "b\x1f\x1e" "3\x1f" "c\x1f\x1e" "4\x1f" "d\x1f\x1e" "5\x1f" "e\x1f\x1e"));
  // The snapshot is over: the rows as they now are.
  EXPECT_EQ(FirstValueOf(*db, QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("5"));
  EXPECT_EQ(FirstValueOf(*db, QStringLiteral("SELECT @@in_transaction")), QStringLiteral("0"));
}

TEST_F(RowPages, AScriptsOwnTransactionAroundTheSelectKeepsItsMeaning) {
  KORVEL_REQUIRE_MARIA();
  Run(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, v text)"));
  Run(QStringLiteral("INSERT INTO t SELECT seq, CONCAT('row ', seq) FROM seq_1_to_6000"));
  const QString file = NewTmpDir(QStringLiteral("q")) + QStringLiteral("/out.txt");
  {
    TDirectDB run(user, password, dsn, file);
    ASSERT_TRUE(run.IsConnected());
    EXPECT_TRUE(run.ExecuteToOutput(QStringLiteral("BEGIN")));
    EXPECT_TRUE(run.ExecuteToOutput(QStringLiteral("INSERT INTO t VALUES (0, 'uncommitted')")));
    EXPECT_TRUE(run.ExecuteToOutput(QStringLiteral("SELECT * FROM t ORDER BY id")));
    EXPECT_EQ(FirstValueOf(run, QStringLiteral("SELECT @@in_transaction")), QStringLiteral("1"));
    EXPECT_TRUE(run.ExecuteToOutput(QStringLiteral("ROLLBACK")));
    EXPECT_TRUE(run.CloseOutputFile());
  }
  const QByteArray out = ReadTestFile(file);
  EXPECT_TRUE(out.contains("uncommitted"));
  EXPECT_TRUE(out.contains("6001 Row(s) affected"));
  EXPECT_EQ(FirstValueOf(*db, QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("6000"));
}


// A session that cuts a select's rows (sql_select_limit) gets the rows the statement gives it there,
// however the table's rows are read (its text column apart or not): the statement is read whole.
TEST_F(RowPages, ASessionsSelectLimitCutsTheRowsAsTheStatementDoes) {
  KORVEL_REQUIRE_MARIA();
  Run(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, v varchar(20))"));
  Run(QStringLiteral("CREATE TABLE l (id int PRIMARY KEY, v text)"));
  Run(QStringLiteral("INSERT INTO t SELECT seq, CONCAT('row ', seq) FROM seq_1_to_6000"));
  Run(QStringLiteral("INSERT INTO l SELECT id, v FROM t"));
  struct Case {
    const char* limit;
    int rows;
  } cases[] = {{"10", 10}, {"0", 0}, {"5999", 5999}, {"DEFAULT", 6000}};
  for (const Case& c : cases) {
    for (const char* table : {"t", "l"}) {
      SCOPED_TRACE(std::string("sql_select_limit = ") + c.limit + ", table " + table);
      const QString limit = QStringLiteral("SET SESSION sql_select_limit = ") + QLatin1String(c.limit);
      const QString sql = QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(QLatin1String(table));
      Run(limit);
      bool paged = false;
      EXPECT_EQ(FetchAll(*db, sql, 0, &paged).count('\x1e'), c.rows);
      EXPECT_EQ(paged, c.rows == 6000);
      Run(QStringLiteral("SET SESSION sql_select_limit = DEFAULT"));
      const QString file = NewTmpDir(QStringLiteral("q")) + QStringLiteral("/out.txt");
      {
        TDirectDB run(user, password, dsn, file);
        ASSERT_TRUE(run.IsConnected());
        EXPECT_TRUE(run.ExecuteToOutput(limit));
        EXPECT_TRUE(run.ExecuteToOutput(sql));
        EXPECT_TRUE(run.CloseOutputFile());
      }
      const QByteArray out = ReadTestFile(file);
      EXPECT_TRUE(out.contains("\n" + QByteArray::number(c.rows) + " Row(s) affected")) << out.right(200).toStdString();
      EXPECT_EQ(out.contains("row 6000"), c.rows == 6000);
    }
  }
}
// ---- Every reader's output, paged and whole ------------------------------------------------

// The file of a text export of sql (delimited, or fixed width; with a line of the column names).
QByteArray TextExport(const QString& dsn, const QString& user, const QString& password, const QString& sql, bool fixed,
                      bool columnNames = false) {
  const QString dir = NewTmpDir(QStringLiteral("text"));
  TExpFmt fmt(dir + QStringLiteral("/text.ket"), TExpFmt::KindText);
  fmt.SetTextExport(user, password, dsn, dir + QStringLiteral("/out.txt"), QStringLiteral(","), fixed, columnNames, sql, 0);
  TXFerData job(nullptr);
  job.SetUnattended(true);
  EXPECT_TRUE(job.Transfer(&fmt)) << sql.toStdString();
  return ReadTestFile(dir + QStringLiteral("/out.txt"));
}

// The rows a table transfer of sql lands in a new table copy of the target data source (columns
// names of types, in the query's order), read back by readBack.
QByteArray TransferredTo(const QString& dsn, const QString& user, const QString& password, const QString& sql,
                         const QString& targetDsn, const QString& targetUser, const QString& targetPassword,
                         const QStringList& names, const QStringList& types, const QString& readBack) {
  TDirectDB to(nullptr, targetUser, targetPassword, targetDsn, true);
  EXPECT_TRUE(to.IsConnected());
  QStringList quoted, columns;
  for (qsizetype i = 0; i < names.size(); ++i) {
    quoted << to.SqlText().QuotedName(names.at(i));
    columns << quoted.last() + u' ' + types.at(i);
  }
  EXPECT_TRUE(ExecAndClose(to, QStringLiteral("CREATE TABLE copy (%1)").arg(columns.join(u','))));
  const QString dir = NewTmpDir(QStringLiteral("transfer"));
  TExpFmt fmt(dir + QStringLiteral("/transfer.ket"), TExpFmt::KindTable);
  fmt.SetTableTransfer(user, password, dsn, targetUser, targetPassword, targetDsn, QStringLiteral("copy"), QString(), sql,
                       QStringLiteral("INSERT INTO copy (%1) VALUES (?)").arg(quoted.join(u',')));
  QList<TExpField> fields;
  for (const QString& n : names)
    fields << TExpField{n, 1};
  fmt.SetTargetFields(fields);
  TXFerData run(nullptr);
  run.SetUnattended(true);
  EXPECT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
  return ReadAll(to, readBack, 1);
}

// The rows a table transfer of sql (the four columns of the awkward table) lands in a new SQLite
// table, read back in their order.
QByteArray Transferred(const QString& dsn, const QString& user, const QString& password, const QString& sql) {
  return TransferredTo(dsn, user, password, sql, NewSqliteDsn(nullptr, "target"), QStringLiteral("u"), QString(),
                       {QStringLiteral("Grüße"), QStringLiteral("say \"hi\""), QStringLiteral("n"), QStringLiteral("O'Brien")},
                       {QStringLiteral("integer"), QStringLiteral("text"), QStringLiteral("text"), QStringLiteral("text")},
                       QStringLiteral("SELECT * FROM copy ORDER BY rowid"));
}

// The pages of an HTML publishing of sql (4,000 rows a page), one after the other.
QByteArray HtmlPages(const QString& dsn, const QString& user, const QString& password, const QString& sql) {
  THTMLFmt fmt;
  fmt.setField(THTMLField::TargetFolder, NewTmpDir(QStringLiteral("html")));
  fmt.setField(THTMLField::FilePrefix, QStringLiteral("p"));
  fmt.setField(THTMLField::UserId, user);
  fmt.setField(THTMLField::Password, password);
  fmt.setField(THTMLField::DataSource, dsn);
  fmt.setField(THTMLField::HeaderCell, QStringLiteral("<th>::DATA</th>"));
  fmt.setField(THTMLField::EvenRow, QStringLiteral("<tr class=\"e\">::DATA</tr>"));
  fmt.setField(THTMLField::OddRow, QStringLiteral("<tr class=\"o\">::DATA</tr>"));
  fmt.setField(THTMLField::EvenColumn, QStringLiteral("<td>::DATA</td>"));
  fmt.setField(THTMLField::OddColumn, QStringLiteral("<td>::DATA</td>"));
  fmt.setRowsPerPage(4000);
  fmt.setQuery(sql);
  TXFerHTMLData run(nullptr);
  run.SetUnattended(true);
  EXPECT_TRUE(run.publish(fmt, nullptr)) << run.getLastError().toStdString();
  QByteArray all;
  for (const QString& page : run.getPageFiles())
    all += ReadTestFile(page);
  return all;
}

TEST_F(RowPages, EveryReadersOutputIsTheSameAsAWholeReadGives) {
  KORVEL_REQUIRE_MARIA();
  // A table and columns of awkward names, awkward values, a composite key: an integer, negative,
  // and an unsigned bigint up to its end; or a text under a case- and accent-insensitive collation
  // and a binary string of 0x00 and 0xFF bytes. The rows: none, exactly the first page (as the
  // columns' declared most bytes size it) and a full one after it, a row more, several pages.
  const QString table = QStringLiteral("`order lines; back``tick`");
  const QString view = QStringLiteral("`order lines view`");
  const QString a = QStringLiteral("`Grüße`"), b = QStringLiteral("`say \"hi\"`");
  Run(QStringLiteral("CREATE TABLE vals (i int PRIMARY KEY, v text)"));
  const QList<hostile::TValueCase>& values = hostile::TextValues();
  for (qsizetype i = 0; i < values.size(); ++i)
    InsertWithText(QStringLiteral("vals"), QString::number(i), values.at(i).value);
  struct Key {
    const char* a; // the key's columns' types
    const char* b;
    const char* aValue; // their values of seq
    const char* bValue;
  } keys[] = {{"int", "bigint unsigned", "CAST(seq DIV 1000 AS SIGNED) - 3", "18446744073709551615 - seq % 1000"},
              {"varchar(12) COLLATE utf8mb4_unicode_ci", "varbinary(4)",
               "CONCAT(ELT(1 + (seq DIV 1000) % 4, 'Ä', 'b ', 'É😀', 'a'), seq DIV 1000)", "CHAR(seq % 1000 DIV 256, seq % 256)"}};
  for (const Key& k : keys) {
    for (const int past : {-1, 0, 1, TRowPages::PageRows + 7}) {
      Run(QStringLiteral("DROP VIEW IF EXISTS ") + view);
      Run(QStringLiteral("DROP TABLE IF EXISTS ") + table);
      Run(QStringLiteral("CREATE TABLE %1 (%2 %4 NOT NULL, %3 %5 NOT NULL, n decimal(12,2), `O'Brien` text, "
                         "PRIMARY KEY (%2, %3))")
              .arg(table, a, b, QString::fromUtf8(k.a), QString::fromUtf8(k.b)));
      Run(QStringLiteral("CREATE VIEW %1 AS SELECT * FROM %2").arg(view, table));
      // The text's declared most bytes make the first page short; the short rows read make the next ones full.
      const QString star = QStringLiteral("SELECT * FROM ") + table;
      const int first = TRowPages(db.get(), star, star).PageSize();
      ASSERT_GE(first, TRowPages::MinPageRows);
      ASSERT_LT(first, TRowPages::PageRows);
      const int rows = past < 0 ? 0 : first + TRowPages::PageRows + past;
      SCOPED_TRACE(std::to_string(rows) + " rows, key of " + k.a);
      if (rows > 0)
        Run(QStringLiteral("INSERT INTO %1 SELECT %4, %5, "
                           "IF(seq % 13 = 0, NULL, seq / 8), IF(seq % 17 = 0, NULL, (SELECT v FROM vals WHERE i = seq % %3)) "
                           "FROM seq_1_to_%2")
                .arg(table)
                .arg(rows)
                .arg(values.size())
                .arg(QString::fromUtf8(k.aValue), QString::fromUtf8(k.bValue)));
      const QString order = QStringLiteral(" ORDER BY %1, %2").arg(a, b);
      for (const char* list : {"*", "`O'Brien`, `say \"hi\"`, n, `Grüße`"}) {
        const QString paged = QStringLiteral("SELECT %1 FROM %2").arg(QString::fromUtf8(list), table) + order;
        const QString whole = QStringLiteral("SELECT %1 FROM %2").arg(QString::fromUtf8(list), view) + order;
        {
          const TRowPages pages(db.get(), paged, paged);
          ASSERT_TRUE(pages.on()) << paged.toStdString();
          ASSERT_EQ(pages.PageSize(), first); // the page boundaries fall as said
        }
        {
          // A reader that keeps a text's first bytes (HTML publishing's) reads it cut in the pages too.
          std::unique_ptr<TRowPages> shown;
          ASSERT_TRUE(db->ExecShown(paged, 1000, &shown)) << paged.toStdString();
          db->CloseCursor();
          ASSERT_TRUE(shown) << paged.toStdString();
          EXPECT_TRUE(shown->FirstPage().contains(QStringLiteral("LEFT(`O'Brien`, 5096) AS `O'Brien`")))
              << shown->FirstPage().toStdString();
        }
        const QByteArray output = QueryOutputOf(dsn, user, password, paged);
        EXPECT_TRUE(output.contains(QByteArray::number(rows) + " Row(s) affected"));
        EXPECT_TRUE(output == QueryOutputOf(dsn, user, password, whole)) << "query output, " << list;
        const QByteArray html = HtmlPages(dsn, user, password, paged);
        EXPECT_GE(html.count("<tr"), rows);
        EXPECT_TRUE(html == HtmlPages(dsn, user, password, whole)) << "HTML publishing, " << list;
        if (QByteArray(list) == "*") {
          const QByteArray copied = Transferred(dsn, user, password, paged);
          EXPECT_EQ(copied.count('\x1e'), rows);
          EXPECT_TRUE(copied == Transferred(dsn, user, password, whole)) << "table transfer";
        }
        int scripted = -1, scriptedWhole = -1;
        const QByteArray script = InsertScriptOf(dsn, user, password, paged, scripted);
        EXPECT_EQ(scripted, rows);
        EXPECT_TRUE(script == InsertScriptOf(dsn, user, password, whole, scriptedWhole)) << "INSERT script, " << list;
        for (bool fixed : {false, true}) {
          const QByteArray text = TextExport(dsn, user, password, paged, fixed);
          EXPECT_GE(text.count('\n'), rows);
          EXPECT_TRUE(text == TextExport(dsn, user, password, whole, fixed)) << "text export, " << list << (fixed ? ", fixed" : "");
        }
      }
    }
  }
}

// The readers of a select with a WHERE, whose rows span pages of the readers' own size, write what
// they write for the same select of a view.
TEST_F(RowPages, EveryReadersOutputWithAWhereIsTheSameAsAWholeReadGives) {
  KORVEL_REQUIRE_MARIA();
  const int rows = 2 * TRowPages::PageRows + 7;
  Run(QStringLiteral("CREATE TABLE `wh ere` (id int PRIMARY KEY, `where` varchar(30), n int)"));
  Run(QStringLiteral("CREATE VIEW `wh ere view` AS SELECT * FROM `wh ere`"));
  Run(QStringLiteral("INSERT INTO `wh ere` SELECT seq, CONCAT('O''Brien ', seq), IF(seq % 11 = 0, NULL, seq % 3) FROM seq_1_to_%1").arg(rows));
  const QString where = QStringLiteral(" WHERE (n <> 1 OR n IS NULL) AND `where` NOT LIKE '%7'");
  const QString paged = QStringLiteral("SELECT * FROM `wh ere`") + where;
  const QString whole = QStringLiteral("SELECT * FROM `wh ere view`") + where;
  ASSERT_TRUE(TRowPages(db.get(), paged, paged).on());
  const QByteArray output = QueryOutputOf(dsn, user, password, paged);
  EXPECT_GT(output.size(), 100000);
  EXPECT_TRUE(output == QueryOutputOf(dsn, user, password, whole)) << "query output";
  EXPECT_TRUE(HtmlPages(dsn, user, password, paged) == HtmlPages(dsn, user, password, whole)) << "HTML publishing";
  int scripted = -1, scriptedWhole = -1;
  EXPECT_TRUE(InsertScriptOf(dsn, user, password, paged, scripted) == InsertScriptOf(dsn, user, password, whole, scriptedWhole))
      << "INSERT script";
  EXPECT_EQ(scripted, scriptedWhole);
  EXPECT_GT(scripted, TRowPages::PageRows);
  EXPECT_TRUE(TextExport(dsn, user, password, paged, false) == TextExport(dsn, user, password, whole, false)) << "text export";
}

// The session's count of SELECTs run on db.
qint64 SelectsRun(TDirectDB& db) {
  qint64 n = -1;
  if (db.ExecSQL(QStringLiteral("SHOW SESSION STATUS LIKE 'Com_select'")) && db.Fetch())
    n = db.GetData(2, 40, QString()).toLongLong();
  db.CloseCursor();
  return n;
}

// The INSERT script of sql on db, past its first line, and the SELECTs it ran.
QByteArray InsertScriptOn(TDirectDB& db, const QString& sql, int& rows, qint64& selects) {
  TExportToScript settings;
  settings.SetTableName(QStringLiteral("copy"));
  settings.SetQuery(sql);
  TScriptText out;
  const qint64 before = SelectsRun(db);
  rows = GenerateInsertScript(settings, &db, out, nullptr);
  selects = SelectsRun(db) - before;
  return out.Text().mid(out.Text().indexOf('\n'));
}

// Columns the readers read through an expression that has the server write each value whole (a
// FLOAT; dates and a TIMESTAMP where the values go into another server), beside ones read as they
// are, with awkward values at the pages' ends: the pages read each column through the same
// expression, and every reader's output is the one a whole read gives.
TEST_F(RowPages, ColumnsReadThroughAnExpressionArePagedAsTheWholeReadReadsThem) {
  KORVEL_REQUIRE_MARIA();
  const QStringList names = {QStringLiteral("id"), QStringLiteral("f"), QStringLiteral("d"), QStringLiteral("ts"),
                             QStringLiteral("b"), QStringLiteral("n"), QStringLiteral("dt"), QStringLiteral("say \"hi\"")};
  const QStringList types = {QStringLiteral("int"), QStringLiteral("float"), QStringLiteral("double"),
                             QStringLiteral("timestamp(6) NULL DEFAULT NULL"), QStringLiteral("bit(10)"),
                             QStringLiteral("decimal(30,10)"), QStringLiteral("datetime(6)"), QStringLiteral("varchar(20)")};
  const QString table = QStringLiteral("`read whole; O'Brien`");
  QStringList columns;
  for (qsizetype i = 0; i < names.size(); ++i)
    columns << db->SqlText().QuotedName(names.at(i)) + u' ' + types.at(i);
  Run(QStringLiteral("CREATE TABLE %1 (%2, PRIMARY KEY (id))").arg(table, columns.join(QStringLiteral(", "))));
  Run(QStringLiteral("CREATE VIEW wv AS SELECT * FROM %1").arg(table));
  // Seven rows of values taken in turn: floats that six digits do not hold, a float past 2^24,
  // the smallest ones; doubles at their ends; timestamps at theirs, a zero one, fractions; all NULL.
  Run(QStringLiteral("CREATE TABLE vals (i int PRIMARY KEY, f float, d double, ts timestamp(6) NULL DEFAULT NULL, "
                     "b bit(10), n decimal(30,10), dt datetime(6), v varchar(20))"));
  Run(QStringLiteral(
      "INSERT INTO vals VALUES "
      "(0, 0.1, 0.1, '1970-01-01 00:00:01.000001', b'0', 0.0000000001, '1000-01-01 00:00:00', 'Grüße'), "
      "(1, -3.4028234e38, -1.7976931348623157e308, '2038-01-19 03:14:07.999999', 1023, "
      "-99999999999999999999.9999999999, '9999-12-31 23:59:59.999999', 'O''Brien'), "
      "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
      "(3, 16777217, 4.9406564584124654e-324, '0000-00-00 00:00:00', 512, 12345678901234567890.0123456789, "
      "'2024-02-29 12:00:00.5', ''), "
      "(4, 1.17549435e-38, 2.2250738585072014e-308, '2024-03-31 01:30:00', NULL, -0.5, '2000-01-01', 'tab\there'), "
      "(5, 1e-45, 1e22, '2001-09-09 01:46:40.123456', 1, 0, '1969-12-31 23:59:59.999999', 'a,b\"c'), "
      "(6, 3.14159274, 123456789.12345679, '1999-12-31 23:59:59', 7, 1.5, '2038-01-19 03:14:08', 'line\nbreak')"));
  const int rows = 2 * TRowPages::PageRows + 7;
  Run(QStringLiteral("INSERT INTO %1 SELECT seq, f, d, ts, b, n, dt, v FROM seq_1_to_%2 JOIN vals ON i = seq % 7")
          .arg(table)
          .arg(rows));
  const QString paged = QStringLiteral("SELECT * FROM ") + table;
  const QString whole = QStringLiteral("SELECT * FROM wv");

  // Each reading reads some columns through an expression, each paged.
  struct Reading {
    const char* reader;
    bool withClass;
    TValueServer target;
    const char* read; // an expression of the pages' select list
  } readings[] = {
      {"text export", false, TValueServer::Other, "CAST(`f` AS DOUBLE) AS `f`"},
      {"INSERT script, test data", true, TValueServer::Other, "CAST(`f` AS DOUBLE) AS `f`"},
      {"transfer into SQLite", true, TValueServer::SQLite, "COALESCE(CONCAT(CAST(`ts` AS CHAR)"},
      {"transfer into MariaDB", true, TValueServer::MariaDB, "CAST(`dt` AS CHAR) AS `dt`"},
  };
  for (const Reading& r : readings) {
    QList<TDBFields*> declared;
    const auto freeDeclared = qScopeGuard([&declared] { FreeRecords(&declared); });
    const QString read = r.target == TValueServer::Other
                             ? TRowReader::ExactQuery(db.get(), paged, &declared, nullptr, r.withClass)
                             : (TRowReader::ExactQuery(db.get(), paged, &declared, nullptr, r.withClass),
                                ExactSelect(TValueServer::MariaDB, paged, declared, db->SqlText(), r.withClass, false, r.target));
    ASSERT_NE(read, paged) << r.reader;
    const TRowPages pages(db.get(), paged, read, declared, r.withClass, r.target);
    ASSERT_TRUE(pages.on()) << r.reader;
    EXPECT_TRUE(pages.FirstPage().contains(QLatin1String(r.read))) << r.reader << ": " << pages.FirstPage().toStdString();
    // Any other text is not the rewrite: not paged.
    EXPECT_FALSE(TRowPages(db.get(), paged, read + u' ', declared, r.withClass, r.target).on()) << r.reader;
  }

  // (The columns' names and widths as the whole read's result describes them.)
  for (bool fixed : {false, true}) {
    const QByteArray text = TextExport(dsn, user, password, paged, fixed, true);
    EXPECT_EQ(text.count("\r\n"), rows + 1);
    EXPECT_TRUE(text.startsWith(fixed ? "id" : "id,f,d,ts,b,n,dt,\"say \"\"hi\"\"\",\r\n")) << text.left(200).toStdString();
    EXPECT_TRUE(text == TextExport(dsn, user, password, whole, fixed, true)) << "text export" << (fixed ? ", fixed" : "");
  }
  // Into SQLite: doubles, integers and texts.
  const QStringList sqliteTypes = {QStringLiteral("integer"), QStringLiteral("real"), QStringLiteral("real"),
                               QStringLiteral("text"), QStringLiteral("integer"), QStringLiteral("text"),
                               QStringLiteral("text"), QStringLiteral("text")};
  const QByteArray intoSqlite = TransferredTo(dsn, user, password, paged, NewSqliteDsn(nullptr, "target"), QStringLiteral("u"),
                                              QString(), names, sqliteTypes, QStringLiteral("SELECT * FROM copy ORDER BY rowid"));
  EXPECT_EQ(intoSqlite.count('\x1e'), rows);
  EXPECT_TRUE(intoSqlite == TransferredTo(dsn, user, password, whole, NewSqliteDsn(nullptr, "target"), QStringLiteral("u"),
                                          QString(), names, sqliteTypes, QStringLiteral("SELECT * FROM copy ORDER BY rowid")))
      << "transfer into SQLite";
  const QByteArray intoMaria = TransferredTo(dsn, user, password, paged, NewMariaDatabaseDsn(QStringLiteral("target")), user,
                                             password, names, types, QStringLiteral("SELECT * FROM copy ORDER BY id"));
  EXPECT_EQ(intoMaria.count('\x1e'), rows);
  EXPECT_TRUE(intoMaria == TransferredTo(dsn, user, password, whole, NewMariaDatabaseDsn(QStringLiteral("target")), user,
                                         password, names, types, QStringLiteral("SELECT * FROM copy ORDER BY id")))
      << "transfer into MariaDB";
  // The same rows read whole in the table: inside a transaction the session began, which is not
  // paged, the script runs one SELECT of the rows where it runs one a page (three) outside.
  int scripted = -1, scriptedWhole = -1;
  qint64 selects = 0, selectsWhole = 0;
  const QByteArray script = InsertScriptOn(*db, paged, scripted, selects);
  EXPECT_EQ(scripted, rows);
  Run(QStringLiteral("BEGIN"));
  const QByteArray scriptWhole = InsertScriptOn(*db, paged, scriptedWhole, selectsWhole);
  Run(QStringLiteral("ROLLBACK"));
  EXPECT_EQ(scriptedWhole, rows);
  EXPECT_TRUE(script == scriptWhole) << "INSERT script";
  EXPECT_EQ(selects - selectsWhole, 2) << selects << " SELECTs paged, " << selectsWhole << " whole";
  EXPECT_TRUE(script == InsertScriptOf(dsn, user, password, whole, scriptedWhole)) << "INSERT script of the view";
  const QByteArray output = QueryOutputOf(dsn, user, password, paged);
  EXPECT_TRUE(output.contains(QByteArray::number(rows) + " Row(s) affected"));
  EXPECT_TRUE(output == QueryOutputOf(dsn, user, password, whole)) << "query output";
  EXPECT_TRUE(HtmlPages(dsn, user, password, paged) == HtmlPages(dsn, user, password, whole)) << "HTML publishing";
}

// A keyed table of 48 rows whose long values (past LongValueApartBytes) stand at a page's last
// row (16) and the next page's first (17), at the third page's first (33) and at the last row
// (48), texts of characters of two bytes and blobs of NUL and 0xFF bytes, the others short, empty
// or NULL; a FLOAT column beside them. Its rows are long: its pages hold MinPageRows rows.
void MakeLongValueTable(TDirectDB& db, const QString& table) {
  ASSERT_TRUE(ExecAndClose(db, QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, f float, v varchar(10), t longtext, "
                                              "bl longblob)").arg(table)));
  ASSERT_TRUE(ExecAndClose(db, QStringLiteral("INSERT INTO %1 SELECT seq, seq / 10, IF(seq % 7 = 0, NULL, 'v'), "
                                              "IF(seq % 5 = 0, NULL, CONCAT('Grüße ', seq)), IF(seq % 3 = 0, '', x'00FF') "
                                              "FROM seq_1_to_48").arg(table)));
  const qint64 apart = LongValueApartBytes;
  const QString update = QStringLiteral("UPDATE %1 SET %2 WHERE id = %3");
  ASSERT_TRUE(ExecAndClose(db, update.arg(table, QStringLiteral("t = CONCAT(REPEAT('é', %1), 'x')").arg(apart / 2)).arg(16)));
  ASSERT_TRUE(ExecAndClose(db, update.arg(table, QStringLiteral("bl = REPEAT(x'00FF', %1)").arg(apart / 2 + 500)).arg(17)));
  ASSERT_TRUE(ExecAndClose(db, update.arg(table, QStringLiteral("t = REPEAT('é', %1), bl = REPEAT(x'FF00', %1)").arg(apart / 2 + 1)).arg(33)));
  ASSERT_TRUE(ExecAndClose(db, update.arg(table, QStringLiteral("bl = CONCAT(REPEAT(x'00', %1), x'FF')").arg(apart)).arg(48)));
  // The server's estimate of a row's bytes, which sizes the pages.
  ASSERT_TRUE(ExecAndClose(db, QStringLiteral("ANALYZE TABLE ") + table));
}

// The plan of reading sql's columns with their long values apart (core/LongValues.h), as the
// INSERT script reads them.
TApartPlan ApartPlanOf(TDirectDB& db, const QString& sql) {
  QList<TDBFields*> declared;
  const auto freeDeclared = qScopeGuard([&declared] { FreeRecords(&declared); });
  TRowReader::ExactQuery(&db, sql, &declared, nullptr, true);
  TApartPlan plan;
  EXPECT_TRUE(PlanApart(&db, sql, declared, true, TValueServer::Other, plan)) << sql.toStdString();
  return plan;
}

// A select of such a table with a WHERE: the plan's reading query keeps the condition as written,
// and is read a page at a time only where each page reads the condition alike (the table's columns,
// literals and operators; not a function, written with parentheses or without); the query output
// is the one the same rows read whole give either way.
TEST_F(RowPages, AWhereOfATableWithLongValuesReadApartIsPagedWhereEachPageReadsItAlike) {
  KORVEL_REQUIRE_MARIA();
  MakeLongValueTable(*db, QStringLiteral("lw"));
  Run(QStringLiteral("CREATE VIEW lwv AS SELECT * FROM lw"));
  struct Case {
    const char* where;
    bool paged;
  } cases[] = {
      {"id <> 17 AND (v IS NULL OR id > 30)", true},
      {"id <> 17 AND CURRENT_DATE IS NOT NULL", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.where);
    const QString where = QString::fromUtf8(k.where);
    const QString paged = QStringLiteral("SELECT * FROM lw WHERE ") + where;
    QList<TDBFields*> declared;
    const auto freeDeclared = qScopeGuard([&declared] { FreeRecords(&declared); });
    TRowReader::ExactQuery(db.get(), paged, &declared, nullptr, true);
    TApartPlan plan;
    ASSERT_TRUE(PlanApart(db.get(), paged, declared, true, TValueServer::Other, plan, false, {}, true));
    EXPECT_TRUE(plan.query.endsWith(QStringLiteral("\nWHERE ") + where)) << plan.query.toStdString();
    {
      TApartSnapshot snapshot(db.get());
      const TRowPages pages(db.get(), plan, snapshot);
      EXPECT_EQ(pages.on(), k.paged);
      if (k.paged)
        EXPECT_TRUE(pages.FirstPage().endsWith(QStringLiteral(" WHERE (%1) ORDER BY `id` LIMIT ?").arg(where)))
            << pages.FirstPage().toStdString();
    }
    const QByteArray output = QueryOutputOf(dsn, user, password, paged);
    EXPECT_GT(output.size(), 2 * LongValueApartBytes);
    EXPECT_TRUE(output == QueryOutputOf(dsn, user, password, QStringLiteral("SELECT * FROM lwv WHERE ") + where));
  }
}

// The rows of a table whose long values are read apart: the plan's reading query is read a page
// at a time in the plan's own snapshot, which the slices of its values read too, and every
// reader's output is the one the same rows read whole give.
TEST_F(RowPages, ATableWithLongValuesReadApartIsPagedInTheSnapshotOfTheSlices) {
  KORVEL_REQUIRE_MARIA();
  const QString table = QStringLiteral("`long; O'Brien`");
  MakeLongValueTable(*db, table);
  Run(QStringLiteral("CREATE VIEW lv AS SELECT * FROM ") + table);
  const QString paged = QStringLiteral("SELECT * FROM ") + table;
  const QString whole = QStringLiteral("SELECT * FROM lv");
  const TApartPlan plan = ApartPlanOf(*db, paged);
  ASSERT_TRUE(plan.any());
  {
    // Pages of the plan's reading query only in the plan's own snapshot.
    TApartSnapshot snapshot(db.get());
    ASSERT_TRUE(snapshot.MariaSnapshot());
    const TRowPages pages(db.get(), plan, snapshot);
    ASSERT_TRUE(pages.on());
    EXPECT_EQ(pages.PageSize(), TRowPages::MinPageRows);
    EXPECT_EQ(pages.FirstPage(), QString(plan.query).replace(u'\n', u' ') + QStringLiteral(" ORDER BY `id` LIMIT ?"));
  }
  {
    // Inside a transaction the session began, no snapshot of the plan's own: no pages.
    Run(QStringLiteral("BEGIN"));
    {
      TApartSnapshot notBegun(db.get(), true);
      EXPECT_FALSE(TRowPages(db.get(), plan, notBegun).on());
    }
    Run(QStringLiteral("ROLLBACK"));
  }

  // The pages and the slices read one snapshot: a value changed, a row gone and one added by
  // another connection once the first row is read come as they were.
  {
    TDirectDB other(nullptr, user, password, dsn, true);
    ASSERT_TRUE(other.IsConnected());
    TApartSnapshot snapshot(db.get());
    TRowPages pages(db.get(), plan, snapshot);
    ASSERT_TRUE(pages.on());
    ASSERT_TRUE(SQL_SUCCEEDED(pages.Execute(db->GetHSTMT())));
    TLongValueReader values(db.get(), plan.table, false, plan.key);
    TRowReader reader(db.get(), TRowReader::WholeValueBytes);
    reader.SetPages(&pages);
    reader.Begin(plan.locatorColumn);
    QByteArray locator;
    std::vector<TApartValue> told;
    std::vector<char> slice(size_t(TLongValueReader::SliceBytes));
    QStringList got;
    qint64 rowsRead = 0;
    while (SQL_SUCCEEDED(reader.FetchRow())) {
      if (++rowsRead == 1) {
        ASSERT_TRUE(ExecAndClose(other, QStringLiteral("UPDATE %1 SET t = 'short', bl = x'01' WHERE id = 33").arg(table)));
        ASSERT_TRUE(ExecAndClose(other, QStringLiteral("DELETE FROM %1 WHERE id = 48").arg(table)));
        ASSERT_TRUE(ExecAndClose(other, QStringLiteral("INSERT INTO %1 (id, t) VALUES (49, 'new')").arg(table)));
      }
      ApartRow(
          plan, 5,
          [&reader](int column, bool& null) {
            bool failed = false;
            const QByteArrayView v = reader.Value(column, &null, &failed);
            null = null || failed;
            return v;
          },
          locator, told);
      const QString id = QString::fromUtf8(reader.Value(1).toByteArray());
      for (int c : {4, 5}) {
        if (told[size_t(c - 1)].bytes < 0)
          continue;
        QString why;
        ASSERT_TRUE(values.Start(c == 4 ? QStringLiteral("t") : QStringLiteral("bl"), told[size_t(c - 1)], SQL_C_BINARY,
                                 locator, why))
            << why.toStdString();
        qint64 bytes = 0, got1 = 0;
        while ((got1 = values.Read(slice.data(), qint64(slice.size()), why)) > 0)
          bytes += got1;
        ASSERT_EQ(got1, 0) << id.toStdString() << ": " << why.toStdString();
        got << id + u'.' + QString::number(c) + u'=' + QString::number(bytes);
      }
    }
    EXPECT_EQ(rowsRead, 48);
    const qint64 apart = LongValueApartBytes;
    EXPECT_EQ(got, QStringList({QStringLiteral("16.4=%1").arg(apart + 1), QStringLiteral("17.5=%1").arg(apart + 1000),
                                QStringLiteral("33.4=%1").arg(apart + 2), QStringLiteral("33.5=%1").arg(apart + 2),
                                QStringLiteral("48.5=%1").arg(apart + 1)}));
    db->CloseCursor();
  }
  EXPECT_EQ(FirstValueOf(*db, QStringLiteral("SELECT @@in_transaction")), QStringLiteral("0"));
  Run(QStringLiteral("DROP VIEW lv"));
  Run(QStringLiteral("DROP TABLE ") + table);
  MakeLongValueTable(*db, table);
  Run(QStringLiteral("CREATE VIEW lv AS SELECT * FROM ") + table);

  const QByteArray output = QueryOutputOf(dsn, user, password, paged);
  EXPECT_TRUE(output.contains("48 Row(s) affected"));
  EXPECT_TRUE(output == QueryOutputOf(dsn, user, password, whole)) << "query output";
  for (bool fixed : {false, true}) {
    const QByteArray text = TextExport(dsn, user, password, paged, fixed, true);
    EXPECT_EQ(text.count("\r\n"), 49);
    EXPECT_TRUE(text == TextExport(dsn, user, password, whole, fixed, true)) << "text export" << (fixed ? ", fixed" : "");
  }
  const QStringList names = {QStringLiteral("id"), QStringLiteral("f"), QStringLiteral("v"), QStringLiteral("t"), QStringLiteral("bl")};
  const QStringList sqliteTypes = {QStringLiteral("integer"), QStringLiteral("real"), QStringLiteral("text"),
                                   QStringLiteral("text"), QStringLiteral("blob")};
  const QByteArray intoSqlite = TransferredTo(dsn, user, password, paged, NewSqliteDsn(nullptr, "target"), QStringLiteral("u"),
                                              QString(), names, sqliteTypes, QStringLiteral("SELECT * FROM copy ORDER BY rowid"));
  EXPECT_EQ(intoSqlite.count('\x1e'), 48);
  EXPECT_TRUE(intoSqlite == TransferredTo(dsn, user, password, whole, NewSqliteDsn(nullptr, "target"), QStringLiteral("u"),
                                          QString(), names, sqliteTypes, QStringLiteral("SELECT * FROM copy ORDER BY rowid")))
      << "transfer into SQLite";
  const QStringList mariaTypes = {QStringLiteral("int PRIMARY KEY"), QStringLiteral("float"), QStringLiteral("varchar(10)"),
                                  QStringLiteral("longtext"), QStringLiteral("longblob")};
  const QByteArray intoMaria = TransferredTo(dsn, user, password, paged, NewMariaDatabaseDsn(QStringLiteral("target")), user,
                                             password, names, mariaTypes, QStringLiteral("SELECT * FROM copy ORDER BY id"));
  EXPECT_EQ(intoMaria.count('\x1e'), 48);
  EXPECT_TRUE(intoMaria == TransferredTo(dsn, user, password, whole, NewMariaDatabaseDsn(QStringLiteral("target")), user,
                                         password, names, mariaTypes, QStringLiteral("SELECT * FROM copy ORDER BY id")))
      << "transfer into MariaDB";
  int scripted = -1, scriptedWhole = -1;
  qint64 selects = 0;
  const QByteArray script = InsertScriptOn(*db, paged, scripted, selects);
  EXPECT_EQ(scripted, 48);
  EXPECT_TRUE(script == InsertScriptOf(dsn, user, password, whole, scriptedWhole)) << "INSERT script";
  EXPECT_EQ(scriptedWhole, 48);
}

// A test data run's table source reads its rows a page at a time: read in order into a cache of
// them all, every row comes once, in the key's order, across the pages.
TEST_F(RowPages, ATestDataTableSourceReadsEveryRowOnceInOrder) {
  KORVEL_REQUIRE_MARIA();
  const int rows = 2 * TRowPages::PageRows + 7;
  Run(QStringLiteral("CREATE TABLE src (id int PRIMARY KEY, label varchar(20)) ENGINE=InnoDB"));
  Run(QStringLiteral("INSERT INTO src SELECT seq, CONCAT('row ', seq) FROM seq_1_to_%1").arg(rows));
  {
    const TRowPages pages(db.get(), QStringLiteral("select id, label from src"), QStringLiteral("select id, label from src"));
    ASSERT_TRUE(pages.on());
  }
  QList<TTDFieldInfo*> rules;
  const auto freeRules = qScopeGuard([&rules] { qDeleteAll(rules); });
  for (const char* column : {"id", "label"}) {
    auto* r = new TTDFieldInfo;
    r->columnName = QString::fromUtf8(column);
    r->method = MethodTable;
    r->sourceTable = QStringLiteral("src");
    r->sourceColumn = QString::fromUtf8(column);
    r->sequentialRead = true;
    r->cacheCount = QString::number(rows);
    rules << r;
  }
  std::vector<TQueryParam> params(2);
  params[0].ColumnNumber = 0;
  params[1].ColumnNumber = 1;
  std::unique_ptr<TDataHolder[]> holders(new TDataHolder[2]);
  for (int k = 0; k < 2; ++k) {
    holders[size_t(k)].createCache();
    holders[size_t(k)].setup(params.data(), rules[k], rules, holders.get(), k, 2, rows);
    holders[size_t(k)].setLogin(dsn, user, password);
  }
  holders[0].buildSelect(holders.get(), 2, db.get());
  for (int i = 1; i <= rows; ++i) {
    ASSERT_EQ(holders[0].readValue(0, holders.get()), QByteArray::number(i)) << i;
    ASSERT_EQ(holders[1].readValue(0, holders.get()), "row " + QByteArray::number(i)) << i;
  }
}

// The data comparison of a table of A with the same table of B: each difference found, sorted.
QStringList Differences(const QString& dsnA, const QString& dsnB, const QString& user, const QString& password,
                        const QString& table, const QStringList& key) {
  TDataDifferentiator e;
  e.setConnectionA(new TDirectDB(nullptr, user, password, dsnA, true));
  e.setConnectionB(new TDirectDB(nullptr, user, password, dsnB, true));
  EXPECT_TRUE(e.getConnectionA()->IsConnected() && e.getConnectionB()->IsConnected());
  e.setNickNameA(QStringLiteral("A"));
  e.setNickNameB(QStringLiteral("B"));
  auto* h = new TDFTableHolder;
  h->tableName = table;
  h->selected = true;
  e.getTables() << h;
  e.loadTableFields(h);
  for (TDFTableField* f : h->fields)
    f->isKey = key.contains(f->fieldName);
  QStringList lines;
  EXPECT_TRUE(e.compareTables(QString(), lines)) << e.lastError().toStdString();
  QStringList out;
  for (const TDFResultRecord* r : e.getResults()) {
    QStringList d;
    for (const TDFDetailResultRecord* x : r->details)
      d << x->fieldName + u':' + x->valueA + u'/' + x->valueB;
    out << TDataDifferentiator::statusText(r) + u'|' + r->keyClause + u'|' + d.join(u',') + r->errorText;
  }
  out.sort();
  return out;
}

TEST_F(RowPages, TheDataComparisonFindsWhatAWholeReadFinds) {
  KORVEL_REQUIRE_MARIA();
  // The same rows in A twice: an InnoDB table (read in pages) and a MyISAM one (read whole); B
  // with rows changed and gone at the pages' ends.
  QString databaseWhole;
  const QString dsnWhole = NewMariaDatabaseDsn(QStringLiteral("whole"), &databaseWhole);
  const QString dsnB = NewMariaDatabaseDsn(QStringLiteral("other"));
  const int rows = 2 * TRowPages::PageRows + 3;
  const QString table = QStringLiteral("O'Brien lines");
  const QString quoted = db->SqlText().QuotedName(table);
  const QString create = QStringLiteral("CREATE TABLE %1 (a int NOT NULL, b bigint unsigned NOT NULL, v varchar(40), "
                                        "PRIMARY KEY (a, b)) ENGINE=%2");
  const QString fill = QStringLiteral("INSERT INTO %1 SELECT CAST(seq DIV 100 AS SIGNED) - 7, 18446744073709551615 - seq, "
                                      "CONCAT('Grüße ', seq) FROM seq_1_to_%2").arg(quoted).arg(rows);
  Run(create.arg(quoted, QStringLiteral("InnoDB")));
  Run(fill);
  for (const auto& [place, engine] : {std::pair{dsnWhole, "MyISAM"}, std::pair{dsnB, "InnoDB"}}) {
    TDirectDB other(nullptr, user, password, place, true);
    ASSERT_TRUE(other.IsConnected());
    ASSERT_TRUE(ExecAndClose(other, create.arg(quoted, QLatin1String(engine))));
    ASSERT_TRUE(ExecAndClose(other, fill));
    if (place == dsnB) {
      for (int row : {1, TRowPages::PageRows, TRowPages::PageRows + 1, rows})
        ASSERT_TRUE(ExecAndClose(other, QStringLiteral("UPDATE %1 SET v = 'changed' WHERE b = 18446744073709551615 - %2").arg(quoted).arg(row)));
      ASSERT_TRUE(ExecAndClose(other, QStringLiteral("DELETE FROM %1 WHERE b = 18446744073709551615 - %2").arg(quoted).arg(2 * TRowPages::PageRows)));
    }
  }
  ASSERT_TRUE(TRowPages(db.get(), QStringLiteral("SELECT * FROM ") + quoted, QStringLiteral("SELECT * FROM ") + quoted).on());
  const QStringList key = {QStringLiteral("a"), QStringLiteral("b")};
  const QStringList paged = Differences(dsn, dsnB, user, password, table, key);
  EXPECT_EQ(paged.size(), 5);
  EXPECT_EQ(paged, Differences(dsnWhole, dsnB, user, password, table, key));
}

// ---- Pages sized by the rows read ---------------------------------------------------------------

// The pages of table (a name written as it is or quoted) as the server's general log has them
// (each page's text as it ran, its key and limit written in), of every session but db's own.
QStringList PagesLogged(TDirectDB& db, const QString& table) {
  const QRegularExpression from(QStringLiteral("[ .]`?%1`? (WHERE|ORDER) ").arg(QRegularExpression::escape(table)));
  QStringList pages;
  TStatementGuard st(&db);
  const QByteArray sql = QStringLiteral("SELECT CONVERT(argument USING utf8mb4) FROM mysql.general_log "
                                        "WHERE thread_id <> CONNECTION_ID() AND command_type IN ('Query', 'Execute') "
                                        "ORDER BY event_time")
                             .toUtf8();
  if (!SQL_SUCCEEDED(SQLExecDirect(st.handle(), (SQLCHAR*)sql.constData(), SQL_NTS))) {
    ADD_FAILURE() << db.GetErrorText(SQL_HANDLE_STMT, st.handle()).toStdString();
    return pages;
  }
  while (SQL_SUCCEEDED(SQLFetch(st.handle()))) {
    QByteArray text;
    char piece[4096];
    SQLLEN length = 0;
    SQLRETURN rc;
    while (SQL_SUCCEEDED(rc = SQLGetData(st.handle(), 1, SQL_C_CHAR, piece, sizeof piece, &length)) && length > 0) {
      text += QByteArray(piece, int(std::min<SQLLEN>(length, sizeof piece - 1)));
      if (rc == SQL_SUCCESS)
        break;
    }
    const QString line = QString::fromUtf8(text);
    if (line.contains(from) && line.contains(QLatin1String(" LIMIT ")))
      pages << line;
  }
  return pages;
}

// A table whose statistics say short rows while its rows are long (made long after ANALYZE TABLE,
// the statistics not recalculated), rows of lengths that vary from row to row: every reader reads
// it whole and as a whole read (a view) gives it, in pages whose first one the columns' declared
// most bytes size (the statistics would have it hold every row) and whose later ones follow the
// rows read, each of them holding no more than about PageBytes of values.
TEST_F(RowPages, RowsLongerThanTheStatisticsSayAreReadInPagesOfTheirBytes) {
  KORVEL_REQUIRE_MARIA();
  constexpr int Rows = 3000;
  Run(QStringLiteral("CREATE TABLE sk (id int PRIMARY KEY, v varchar(16000)) STATS_AUTO_RECALC = 0"));
  Run(QStringLiteral("CREATE VIEW skv AS SELECT * FROM sk"));
  Run(QStringLiteral("INSERT INTO sk SELECT seq, CONCAT('row ', seq) FROM seq_1_to_%1").arg(Rows));
  Run(QStringLiteral("ANALYZE TABLE sk"));
  const qint64 estimated = FirstValueOf(*db, QStringLiteral("SELECT AVG_ROW_LENGTH FROM information_schema.TABLES "
                                                            "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'sk'"))
                               .toLongLong();
  ASSERT_GT(estimated, 0);
  ASSERT_GE(TRowPages::PageBytes / estimated, Rows) << "the statistics say one page holds every row";
  // 6,000 to 12,000 bytes a row, in no order.
  Run(QStringLiteral("UPDATE sk SET v = REPEAT(CHAR(97 + id % 26), 6000 + id * 7919 % 6000)"));
  const qint64 longest = FirstValueOf(*db, QStringLiteral("SELECT MAX(LENGTH(v)) FROM sk")).toLongLong();
  ASSERT_GT(longest, 11000);
  const QString paged = QStringLiteral("SELECT * FROM sk");
  const QString whole = QStringLiteral("SELECT * FROM skv");

  // The pages as a reader of each value whole sees them: the first one sized by varchar(16000)'s
  // 64,000 bytes, the later ones by the longest row of the page before.
  {
    TRowPages pages(db.get(), paged, paged);
    ASSERT_TRUE(pages.on());
    const int first = pages.PageSize();
    EXPECT_EQ(first, int(TRowPages::PageBytes / 64000));
    ASSERT_TRUE(SQL_SUCCEEDED(pages.Execute(db->GetHSTMT())));
    TRowReader reader(db.get(), TRowReader::WholeValueBytes);
    reader.SetPages(&pages);
    reader.Begin(2);
    std::vector<int> sizes;
    QByteArray out;
    int rows = 0;
    while (reader.Fetch()) {
      if (rows++ == 0 || pages.PageSize() != sizes.back())
        sizes.push_back(pages.PageSize());
      out += reader.Value(1).toByteArray() + ',' + reader.Value(2).toByteArray() + '\n';
    }
    db->CloseCursor();
    EXPECT_EQ(rows, Rows);
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes.front(), first);
    for (size_t i = 1; i < sizes.size(); ++i) {
      EXPECT_GE(sizes[i], TRowPages::MinPageRows);
      EXPECT_LE(sizes[i] * longest, 2 * TRowPages::PageBytes) << "page " << i;
    }
    EXPECT_EQ(out.size(), FirstValueOf(*db, QStringLiteral("SELECT SUM(LENGTH(id) + LENGTH(v) + 2) FROM sk")).toLongLong());
  }

  // Every reader, its pages read from the server's general log: the bytes of each page's values as
  // the page reads them (a reader that keeps a value's start reads it cut).
  TDirectDB logReader(nullptr, user, password, dsn, true);
  ASSERT_TRUE(logReader.IsConnected());
  const TGeneralLog log(logReader);
  ASSERT_TRUE(log.on());
  QString databaseWhole;
  const QString dsnWhole = NewMariaDatabaseDsn(QStringLiteral("whole"), &databaseWhole);
  {
    TDirectDB other(nullptr, user, password, dsnWhole, true);
    ASSERT_TRUE(ExecAndClose(other, QStringLiteral("CREATE TABLE sk (id int PRIMARY KEY, v varchar(16000)) ENGINE=MyISAM")));
    ASSERT_TRUE(ExecAndClose(other, QStringLiteral("INSERT INTO sk SELECT * FROM %1.skv")
                                        .arg(db->SqlText().QuotedName(FirstValueOf(*db, QStringLiteral("SELECT DATABASE()"))))));
  }
  const auto transferred = [&](const QString& sql) {
    return TransferredTo(dsn, user, password, sql, NewSqliteDsn(nullptr, "target"), QStringLiteral("u"), QString(),
                         {QStringLiteral("id"), QStringLiteral("v")}, {QStringLiteral("integer"), QStringLiteral("text")},
                         QStringLiteral("SELECT * FROM copy ORDER BY rowid"));
  };
  const auto grid = [&](const QString& sql) {
    TDirectDB d(nullptr, user, password, dsn, true);
    TGridModel g;
    EXPECT_EQ(d.FillGrid(nullptr, sql, &g, 1000000), Rows);
    QByteArray out;
    for (int r = 0; r < g.RowCount(); ++r)
      out += (g.Cell(0, r) + u',' + g.Cell(1, r) + u'\n').toUtf8();
    return out;
  };
  int scripted = 0;
  const struct {
    const char* reader;
    std::function<QByteArray(const QString&)> read;
  } readers[] = {
      {"query output", [&](const QString& sql) { return QueryOutputOf(dsn, user, password, sql); }},
      {"text export", [&](const QString& sql) { return TextExport(dsn, user, password, sql, false); }},
      {"table transfer", transferred},
      {"HTML publishing", [&](const QString& sql) { return HtmlPages(dsn, user, password, sql); }},
      {"INSERT script", [&](const QString& sql) { return InsertScriptOf(dsn, user, password, sql, scripted); }},
      {"browse grid", grid},
      {"data comparison",
       [&](const QString& sql) {
         return sql == paged ? Differences(dsn, dsnWhole, user, password, QStringLiteral("sk"), {QStringLiteral("id")})
                                   .join(u'\n')
                                   .toUtf8()
                             : QByteArray();
       }},
  };
  for (const auto& r : readers) {
    SCOPED_TRACE(r.reader);
    ASSERT_TRUE(ExecAndClose(logReader, QStringLiteral("TRUNCATE TABLE mysql.general_log")));
    const QByteArray got = r.read(paged);
    const QStringList pages = PagesLogged(logReader, QStringLiteral("sk"));
    EXPECT_TRUE(got == r.read(QString(paged).replace(QLatin1String("FROM sk"), QLatin1String("FROM skv"))))
        << "as a whole read gives";
    EXPECT_GE(got.size(), QByteArray(r.reader) == "data comparison" ? 0 : Rows);
    ASSERT_GE(pages.size(), 2) << pages.join(u'\n').toStdString();
    qint64 rows = 0;
    for (const QString& page : pages) {
      // The page's rows and the bytes of their values, as the page read them.
      TStatementGuard st(&logReader);
      const QByteArray count =
          QStringLiteral("SELECT COUNT(*), COALESCE(SUM(LENGTH(v)), 0) FROM (%1) AS page").arg(page).toUtf8();
      SQLBIGINT counted[2] = {-1, -1};
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(st.handle(), (SQLCHAR*)count.constData(), SQL_NTS)) &&
                  SQL_SUCCEEDED(SQLFetch(st.handle())) &&
                  SQL_SUCCEEDED(SQLGetData(st.handle(), 1, SQL_C_SBIGINT, &counted[0], 0, nullptr)) &&
                  SQL_SUCCEEDED(SQLGetData(st.handle(), 2, SQL_C_SBIGINT, &counted[1], 0, nullptr)))
          << page.toStdString() << ": " << logReader.GetErrorText(SQL_HANDLE_STMT, st.handle()).toStdString();
      rows += counted[0];
      EXPECT_LE(counted[1], 2 * TRowPages::PageBytes) << page.toStdString();
    }
    EXPECT_EQ(rows, Rows) << pages.join(u'\n').toStdString();
  }
}


// One long row among short ones: the page after the one that held it is short, and the pages grow
// back to PageRows once a page holds short rows alone, the rows read as a whole read gives them.
TEST_F(RowPages, OneLongRowShortensThePageAfterItAlone) {
  KORVEL_REQUIRE_MARIA();
  constexpr int Rows = 3 * TRowPages::PageRows;
  Run(QStringLiteral("CREATE TABLE ol (id int PRIMARY KEY, v mediumtext)"));
  Run(QStringLiteral("INSERT INTO ol SELECT seq, CONCAT('row ', seq) FROM seq_1_to_%1").arg(Rows));
  // In the first page (MinPageRows rows: a mediumtext bounds no row).
  Run(QStringLiteral("UPDATE ol SET v = REPEAT('x', 1000000) WHERE id = 10"));
  const QString sql = QStringLiteral("SELECT * FROM ol");
  TRowPages pages(db.get(), sql, sql);
  ASSERT_TRUE(pages.on());
  ASSERT_EQ(pages.PageSize(), TRowPages::MinPageRows);
  ASSERT_TRUE(SQL_SUCCEEDED(pages.Execute(db->GetHSTMT())));
  TRowReader reader(db.get(), TRowReader::WholeValueBytes);
  reader.SetPages(&pages);
  reader.Begin(2);
  std::vector<int> sizes; // per page, its rows as asked for
  qint64 rows = 0, bytes = 0, pageStart = 0;
  while (reader.Fetch()) {
    if (rows++ == pageStart) {
      sizes.push_back(pages.PageSize());
      pageStart += sizes.back();
    }
    bytes += reader.Value(2).toByteArray().size();
  }
  db->CloseCursor();
  EXPECT_EQ(rows, Rows);
  EXPECT_EQ(bytes, FirstValueOf(*db, QStringLiteral("SELECT SUM(LENGTH(v)) FROM ol")).toLongLong());
  // 16 rows, then 16 again (after the long row: 4 MB holds four of it), then whole pages.
  ASSERT_GE(sizes.size(), 3u);
  EXPECT_EQ(sizes[0], TRowPages::MinPageRows);
  EXPECT_EQ(sizes[1], TRowPages::MinPageRows);
  EXPECT_EQ(sizes[2], TRowPages::PageRows);
}

} // namespace
