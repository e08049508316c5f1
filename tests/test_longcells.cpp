// Long values where a reader shows only their start: the query window's grid and an HTML page
// show the same start of each text and binary value on every driver, whatever the value's length:
// shorter than what the reader reads, as long, one byte longer, a few MB; a two- or three-byte
// character across the border; binary values with NUL and 0xFF bytes in hex digits; NULL and
// empty; on SQLite numbers, texts and blobs in one column without a type; on PostgreSQL the texts
// in a varchar of no length too.
//
// What is shown, for a value whose text (a binary value's: its hex digits, upper case but on
// PostgreSQL; MariaDB's raw bytes before they become hex digits) is longer than the bytes the
// reader reads: those bytes, less a character they cut, where the reader reads pieces of 1023
// bytes, at least two, up to the piece that reaches its length (32767 for the grid, 516 for a page).
#include "support/JobTemplates.h"
#include "test_work_shared.h"

#include "core/Glob.h"
#include "export/Htmlexp.h"

#include <QFile>

#include <sql.h>
#include <sqlext.h>

#include <vector>

namespace {

constexpr qsizetype Unit = 1023;
// The bytes the grid's reader and the page's reader read of a long value's text.
constexpr qsizetype GridRead = 33 * Unit;
constexpr qsizetype PageRead = 2 * Unit;

// A value as bytes; null: NULL.
struct TValue {
  QByteArray bytes;
  bool null = false;
};

// The text the readers get of a value: a binary value's hex digits (MariaDB: its raw bytes).
QByteArray TextOf(TDriverKind kind, const TValue& v, bool binary) {
  if (!binary || kind == TDriverKind::MariaDB)
    return v.bytes;
  return kind == TDriverKind::PostgreSQL ? v.bytes.toHex() : v.bytes.toHex().toUpper();
}

// What a reader that reads read bytes shows of text (raw: MariaDB's binary bytes, shown in hex).
QByteArray ShownStart(const QByteArray& text, qsizetype read, bool raw) {
  QByteArray start = text;
  if (text.size() > read)
    start = text.left(Utf8CompleteLen(text.constData(), int(read)));
  return raw ? start.toHex().toUpper() : start;
}

// Texts of n bytes: ASCII letters and digits that vary; with a character of width bytes ending at
// byte border (its last byte there) when width > 1.
QByteArray Text(qsizetype n, int width = 1, qsizetype border = 0) {
  QByteArray t(n, 'x');
  for (qsizetype i = 0; i < n; ++i)
    t[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[i % 36];
  const QByteArray ch = width == 2 ? QByteArray("\xc3\xa9") : QByteArray("\xe2\x82\xac");
  if (width > 1)
    t.replace(border - width, width, ch);
  return t;
}

QByteArray Bytes(qsizetype n) {
  QByteArray b(n, '\0');
  for (qsizetype i = 0; i < n; ++i)
    b[i] = char(i % 7 == 0 ? 0 : i % 5 == 0 ? 0xff : (i * 37) & 0xff);
  return b;
}

struct TRowCase {
  const char* label;
  TValue text, binary;
};

const std::vector<TRowCase>& Rows() {
  static const std::vector<TRowCase> rows = {
      {"NULL", {{}, true}, {{}, true}},
      {"empty", {}, {}},
      {"short", {Text(10)}, {Bytes(10)}},
      {"page's reading less one", {Text(PageRead - 1)}, {Bytes(PageRead / 2)}},
      {"page's reading", {Text(PageRead)}, {Bytes(PageRead / 2 + 1)}},
      {"page's reading and one", {Text(PageRead + 1)}, {Bytes(PageRead + 1)}},
      {"two-byte character across the page's border", {Text(PageRead + 50, 2, PageRead + 1)}, {Bytes(PageRead - 1)}},
      {"three-byte character across the page's border", {Text(PageRead + 50, 3, PageRead + 2)}, {Bytes(3)}},
      {"grid's reading less one", {Text(GridRead - 1)}, {Bytes(GridRead / 2)}},
      {"grid's reading", {Text(GridRead)}, {Bytes(GridRead / 2 + 1)}},
      {"grid's reading and one", {Text(GridRead + 1)}, {Bytes(GridRead + 1)}},
      {"two-byte character across the grid's border", {Text(GridRead + 9, 2, GridRead + 1)}, {Bytes(GridRead - 1)}},
      {"three-byte character across the grid's border", {Text(GridRead + 9, 3, GridRead + 1)}, {Bytes(GridRead + 2)}},
      {"a few MB", {Text(3 * 1024 * 1024, 2, 2 * 1024 * 1024)}, {Bytes(3 * 1024 * 1024)}},
  };
  return rows;
}

// SQLite: a column without a type holds a value of any class, each shown as it is.
struct TMixCase {
  const char* label;
  const char* literal;
  QByteArray shown; // the grid's; the page's is its start as for a text
};

class LongCells : public ::testing::TestWithParam<TDriverKind> {
protected:
  void SetUp() override {
    Prompts().Clear();
    ResetWorkSettings();
    Settings().ResultSetCount = -1;
    KORVEL_REQUIRE_DRIVER(GetParam());
    const TDriverKind kind = GetParam();
    user = QStringLiteral("tester");
    if (kind == TDriverKind::PostgreSQL) {
      user = PgInfo().User;
      password = PgInfo().Password;
      dsn = NewPgDatabaseDsn(QStringLiteral("cells"));
    } else if (kind == TDriverKind::MariaDB) {
      user = MariaInfo().User;
      password = MariaInfo().Password;
      dsn = NewMariaDatabaseDsn(QStringLiteral("cells"));
    } else {
      dsn = NewSqliteDsn();
    }
    TDirectDB db(nullptr, user, password, dsn, true);
    ASSERT_TRUE(db.IsConnected());
    const char* types = kind == TDriverKind::SQLite       ? "id integer PRIMARY KEY, t text, b blob, m"
                        : kind == TDriverKind::PostgreSQL ? "id integer PRIMARY KEY, t text, b bytea, u varchar"
                                                          : "id integer PRIMARY KEY, t longtext, b longblob";
    ASSERT_TRUE(db.ExecSQL(QStringLiteral("CREATE TABLE cells (%1)").arg(QLatin1String(types))));
    db.CloseCursor();
    SQLHSTMT st = SQL_NULL_HSTMT;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, db.GetHDBC(), &st)));
    const QByteArray insert = "INSERT INTO cells (id, t, b) VALUES (?, ?, ?)";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(st, (SQLCHAR*)insert.constData(), SQLINTEGER(insert.size()))));
    for (int i = 0; i < int(Rows().size()); ++i) {
      const TRowCase& r = Rows()[size_t(i)];
      SQLINTEGER id = i + 1;
      SQLLEN idInd = 0, tInd = r.text.null ? SQL_NULL_DATA : SQLLEN(r.text.bytes.size()),
             bInd = r.binary.null ? SQL_NULL_DATA : SQLLEN(r.binary.bytes.size());
      QByteArray t = r.text.bytes, b = r.binary.bytes;
      SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &idInd);
      SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, SQLULEN(std::max<qsizetype>(t.size(), 1)), 0,
                       t.data(), SQLLEN(t.size()), &tInd);
      SQLBindParameter(st, 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, SQLULEN(std::max<qsizetype>(b.size(), 1)),
                       0, b.data(), SQLLEN(b.size()), &bInd);
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(st))) << r.label << ": " << db.GetErrorText(SQL_HANDLE_STMT, st, 2).toStdString();
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    // PostgreSQL: the texts again in a varchar of no length.
    if (kind == TDriverKind::PostgreSQL) {
      ASSERT_TRUE(db.ExecSQL(QStringLiteral("UPDATE cells SET u = t")));
      db.CloseCursor();
    }
    if (kind == TDriverKind::SQLite) {
      for (int i = 0; i < int(Mix().size()); ++i) {
        ASSERT_TRUE(db.ExecSQL(QStringLiteral("INSERT INTO cells (id, m) VALUES (%1, %2)")
                                   .arg(100 + i)
                                   .arg(QString::fromLatin1(Mix()[size_t(i)].literal))));
        db.CloseCursor();
      }
    }
  }

  static const std::vector<TMixCase>& Mix() {
    static const std::vector<TMixCase> mix = {
        {"integer", "42", "42"},
        {"large integer", "9223372036854775807", "9223372036854775807"},
        {"double", "1.5", "1.5"},
        {"double of many digits", "0.1 + 0.2", "0.30000000000000004"},
        {"long text", "'a' || replace(hex(zeroblob(40000)), '00', 'b')", ShownStart("a" + QByteArray(80000, 'b'), GridRead, false)},
        {"long blob", "zeroblob(40000)", ShownStart(QByteArray(80000, '0'), GridRead, false)},
        {"text after the mark", "char(1) || 'x'", "\x01x"},
    };
    return mix;
  }

  QString dsn, user, password;
};

// The grid's cells of every row, as the query window shows them.
TEST_P(LongCells, TheGridShowsTheStartOfEachValue) {
  const TDriverKind kind = GetParam();
  QPointer<TfrmWork> w = OpenWorkWindow(dsn, user, password);
  ASSERT_TRUE(w->connected);
  const bool sqlite = kind == TDriverKind::SQLite, pg = kind == TDriverKind::PostgreSQL;
  ASSERT_TRUE(RunScript(w, QStringLiteral("SELECT %1 FROM cells ORDER BY id")
                               .arg(QLatin1String(sqlite ? "id, t, b, m" : pg ? "id, t, b, u" : "id, t, b"))));
  TGridModel* g = ResultGridModel(w, 1);
  ASSERT_NE(g, nullptr) << MessageLines(w).join(u'|').toStdString();
  ASSERT_EQ(DataRows(g), int(Rows().size()) + (sqlite ? int(Mix().size()) : 0));
  EXPECT_EQ(g->Cell(2, 0), QStringLiteral("t"));
  EXPECT_EQ(g->Cell(3, 0), QStringLiteral("b"));
  for (int i = 0; i < int(Rows().size()); ++i) {
    const TRowCase& r = Rows()[size_t(i)];
    SCOPED_TRACE(r.label);
    EXPECT_EQ(g->Cell(1, i + 1), QString::number(i + 1));
    EXPECT_EQ(g->Cell(2, i + 1).toUtf8(), ShownStart(TextOf(kind, r.text, false), GridRead, false)) << "text";
    EXPECT_EQ(g->Cell(3, i + 1).toUtf8(),
              ShownStart(TextOf(kind, r.binary, true), GridRead, kind == TDriverKind::MariaDB))
        << "binary";
    if (pg)
      EXPECT_EQ(g->Cell(4, i + 1).toUtf8(), ShownStart(r.text.bytes, GridRead, false)) << "varchar";
  }
  for (int i = 0; sqlite && i < int(Mix().size()); ++i) {
    const TMixCase& m = Mix()[size_t(i)];
    EXPECT_EQ(g->Cell(4, int(Rows().size()) + i + 1).toUtf8(), m.shown) << m.label;
  }
  CloseTestWindow(w);
}

// The cells of one page holding every row.
TEST_P(LongCells, ThePageShowsTheStartOfEachValue) {
  const TDriverKind kind = GetParam();
  const QString folder = NewTmpDir(QStringLiteral("cells"));
  const bool sqlite = kind == TDriverKind::SQLite, pg = kind == TDriverKind::PostgreSQL;
  const THTMLFmt fmt = HtmlJobFmt(dsn, user, password,
                                  QStringLiteral("SELECT %1 FROM cells ORDER BY id")
                                      .arg(QLatin1String(sqlite ? "id, t, b, m" : pg ? "id, t, b, u" : "id, t, b")),
                                  -1, folder, "c");
  TXFerHTMLData run(nullptr);
  ASSERT_TRUE(run.publish(fmt, nullptr)) << run.getLastError().toStdString();
  const QByteArray page = ReadTestFile(folder + "/cpLast.htm");
  // The rows, one line each: "<tr>" and a "<td>...</td>" per column.
  std::vector<QList<QByteArray>> rows;
  for (qsizetype at = page.indexOf("<tr><td>"); at >= 0; at = page.indexOf("<tr><td>", at)) {
    at += 4;
    QList<QByteArray> cells;
    while (page.sliced(at).startsWith("<td>")) {
      const qsizetype end = page.indexOf("</td>", at);
      cells << page.mid(at + 4, end - at - 4);
      at = end + 5;
    }
    rows.push_back(cells);
  }
  ASSERT_EQ(rows.size(), Rows().size() + (sqlite ? Mix().size() : 0));
  for (int i = 0; i < int(Rows().size()); ++i) {
    const TRowCase& r = Rows()[size_t(i)];
    SCOPED_TRACE(r.label);
    ASSERT_GE(rows[size_t(i)].size(), 3);
    EXPECT_EQ(rows[size_t(i)][0], QByteArray::number(i + 1));
    EXPECT_EQ(rows[size_t(i)][1], ShownStart(TextOf(kind, r.text, false), PageRead, false)) << "text";
    EXPECT_EQ(rows[size_t(i)][2], ShownStart(TextOf(kind, r.binary, true), PageRead, kind == TDriverKind::MariaDB))
        << "binary";
    if (pg)
      EXPECT_EQ(rows[size_t(i)].value(3), ShownStart(r.text.bytes, PageRead, false)) << "varchar";
  }
  for (int i = 0; sqlite && i < int(Mix().size()); ++i) {
    const TMixCase& m = Mix()[size_t(i)];
    if (m.shown.startsWith('\x01'))
      continue; // a control byte the page's writer keeps
    EXPECT_EQ(rows[Rows().size() + size_t(i)].value(3), m.shown.left(PageRead)) << m.label;
  }
}

// The statement a reader that keeps only a value's start runs hands the driver no more of a long
// value than that start and a piece; a query with a locking clause runs as written.
TEST_P(LongCells, TheServerHandsOnlyTheStart) {
  const TDriverKind kind = GetParam();
  TDirectDB db(nullptr, user, password, dsn, true);
  ASSERT_TRUE(db.IsConnected());
  const QString sql = QStringLiteral("SELECT %1 FROM cells ORDER BY id")
                          .arg(QLatin1String(kind == TDriverKind::SQLite       ? "id, t, b, m"
                                             : kind == TDriverKind::PostgreSQL ? "id, t, b, u"
                                                                               : "id, t, b"));
  constexpr int Kept = TXFerHTMLData::MaxValueLength;
  std::vector<TShownColumn> shown;
  const QString run = db.ShownQuery(sql, &shown, Kept);
  ASSERT_NE(run, sql);
  ASSERT_TRUE(db.ExecSQL(run));
  const int columns = db.NumResultCols();
  qsizetype longest = 0;
  int rows = 0;
  while (db.Fetch()) {
    ++rows;
    for (int c = 2; c <= columns; ++c)
      longest = std::max(longest, db.GetDataBytes(c, 8 * 1024 * 1024).size());
  }
  db.CloseCursor();
  EXPECT_GE(rows, int(Rows().size()));
  // At most four bytes a character, two hex digits a byte.
  EXPECT_GE(longest, PageRead);
  EXPECT_LE(longest, 4 * (Kept + TDirectDB::KeptMarginBytes));
  const QString locking = kind == TDriverKind::SQLite ? QString()
                          : kind == TDriverKind::PostgreSQL ? QStringLiteral("SELECT id, t, b FROM cells FOR SHARE")
                                                            : QStringLiteral("SELECT id, t, b FROM cells LOCK IN SHARE MODE");
  if (!locking.isEmpty())
    EXPECT_EQ(db.ShownQuery(locking, &shown, Kept), locking);
}

INSTANTIATE_TEST_SUITE_P(Drivers, LongCells, ::testing::ValuesIn(AllDriverKinds()),
                         [](const ::testing::TestParamInfo<TDriverKind>& i) { return DriverKindName(i.param); });

} // namespace
