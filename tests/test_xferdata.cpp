// The transfer engine on real drivers: text exports compared byte for byte, table transfers
// between SQLite and PostgreSQL in every direction compared cell by cell in the target, targets
// that reject rows against the error limit, values cut to their buffers, and the error log and
// progress messages a run leaves.
#include "core/Glob.h"
#include "core/Todbc.h"
#include "export/Xferdata.h"
#include "platform/Messages.h"
#include "support/PlantedLink.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <functional>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// One data source the tests reach, and the SQL that differs between the two drivers.
struct TSide {
  QString name, user, password, dsn;
  bool pg = false;
  QString binaryType() const { return pg ? QStringLiteral("bytea") : QStringLiteral("longvarbinary"); }
  QString binaryLiteral(const QByteArray& b) const {
    return pg ? QStringLiteral("decode('%1', 'hex')").arg(QString::fromLatin1(b.toHex()))
              : QStringLiteral("X'%1'").arg(QString::fromLatin1(b.toHex()));
  }
  std::unique_ptr<TDirectDB> Connect() const {
    auto db = std::make_unique<TDirectDB>(nullptr, user, password, dsn, true);
    EXPECT_TRUE(db->IsConnected()) << name.toStdString();
    return db;
  }
};

TSide sqliteSide() { return {QStringLiteral("SQLite"), QStringLiteral("anyone"), QString(), NewSqliteDsn(), false}; }

TSide pgSide() {
  const TPgInfo pg = PgInfo();
  return {QStringLiteral("PostgreSQL"), pg.User, pg.Password, pg.Dsn, true};
}

void exec(TDirectDB& db, const QString& sql) {
  EXPECT_TRUE(db.ExecSQL(sql)) << sql.left(200).toStdString() << "\n" << db.GetErrorList().value(0).message.toStdString();
  db.CloseCursor();
}

// A value as the tests compare it: NULL, or its bytes.
using TCell = std::optional<QByteArray>;

// Reads every row of sql, each column whole with its C type (SQL_C_CHAR or SQL_C_BINARY).
std::vector<std::vector<TCell>> readRows(TDirectDB& db, const QString& sql, const std::vector<SQLSMALLINT>& types) {
  std::vector<std::vector<TCell>> rows;
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, db.GetHDBC(), &st);
  const QByteArray text = sql.toUtf8();
  EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)text.constData(), SQL_NTS))) << sql.toStdString();
  std::vector<char> buf(4096);
  while (SQL_SUCCEEDED(SQLFetch(st))) {
    std::vector<TCell> row;
    for (size_t c = 0; c < types.size(); ++c) {
      QByteArray value;
      bool null = false;
      for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(st, SQLUSMALLINT(c + 1), types[c], buf.data(), SQLLEN(buf.size()), &ind);
        if (rc == SQL_NO_DATA || rc == SQL_ERROR)
          break;
        if (ind == SQL_NULL_DATA) {
          null = true;
          break;
        }
        const SQLLEN room = types[c] == SQL_C_CHAR ? SQLLEN(buf.size()) - 1 : SQLLEN(buf.size());
        value.append(buf.data(), (ind == SQL_NO_TOTAL || ind > room) ? room : ind);
        if (rc == SQL_SUCCESS)
          break;
      }
      row.push_back(null ? TCell() : TCell(value));
    }
    rows.push_back(row);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return rows;
}

// The fixture: apostrophes, a delimiter, a quote and line breaks inside values, an empty string
// and NULLs, UTF-8 text at the column's limit of 20 characters (one of four bytes), a text of
// 70,000 characters and a binary value of 200 KB.
struct TFixtureRow {
  int id;
  std::optional<QString> name;
  std::optional<QString> amount;
  std::optional<QString> note;
  std::optional<QByteArray> bin;
};

const QString AtTheLimit = QStringLiteral("ÄÖÜäöüßéèêёжщ€日本語中文") + QString::fromUcs4(U"\U0001D11E");

QString longText() {
  QString s;
  while (s.size() < 70000)
    s += QStringLiteral("Zeile-€-");
  return s.left(70000);
}

QByteArray bigBinary() {
  QByteArray b(200 * 1024, '\0');
  for (qsizetype i = 0; i < b.size(); ++i)
    b[i] = char((i * 7 + i / 256) & 0xff);
  return b;
}

const std::vector<TFixtureRow>& fixtureRows() {
  static const std::vector<TFixtureRow> rows = {
      {1, QStringLiteral("O'Brien"), QStringLiteral("1.5"), QStringLiteral("it's \"quoted\""), QByteArray("\0\1\2", 3)},
      {2, QStringLiteral("a,b;c"), QStringLiteral("-2.25"), QStringLiteral("line1\r\nline2\nline3\ttab"), std::nullopt},
      {3, QString(), QStringLiteral("0"), std::nullopt, std::nullopt},
      {4, std::nullopt, std::nullopt, QString(), QByteArray("\xff", 1)},
      {5, AtTheLimit, QStringLiteral("1234567890.12"), longText(), bigBinary()},
  };
  return rows;
}

QString sqlText(const std::optional<QString>& v) {
  if (!v)
    return QStringLiteral("NULL");
  QString s = *v;
  return u'\'' + s.replace(u'\'', QLatin1String("''")) + u'\'';
}

// The table made again, empty, with the columns given.
void recreate(TDirectDB& db, const QString& table, const QString& columns) {
  db.ExecSQL(QStringLiteral("DROP TABLE ") + table);
  db.CloseCursor();
  exec(db, QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns));
}

QString fixtureColumns(const TSide& side) {
  return QStringLiteral("id integer primary key, name varchar(20), amount numeric(12,2), note text, bin ") + side.binaryType();
}

void createFixture(const TSide& side, TDirectDB& db, const QString& table) {
  recreate(db, table, fixtureColumns(side));
  for (const TFixtureRow& r : fixtureRows())
    exec(db, QStringLiteral("INSERT INTO %1 VALUES (%2, %3, %4, %5, %6)")
                 .arg(table)
                 .arg(r.id)
                 .arg(sqlText(r.name), r.amount.value_or(QStringLiteral("NULL")), sqlText(r.note),
                      r.bin ? side.binaryLiteral(*r.bin) : QStringLiteral("NULL")));
}

// A window that keeps the WM_JOB_STATUS messages of a run.
// Seen, it is handed to Heard too (a test that acts at a point of the run).
class TProgressWindow : public QObject, public TMessageTarget {
public:
  QList<QPair<int, QString>> Got;
  std::function<void(int wParam, const QString& text)> Heard;
  bool event(QEvent* e) override { return DispatchMessageEvent(e) || QObject::event(e); }
  qintptr WndProc(TMessage& m, bool& handled) override {
    handled = m.Msg == WM_JOB_STATUS;
    if (handled)
      Got << qMakePair(int(m.WParam), m.Text);
    if (handled && Heard)
      Heard(int(m.WParam), m.Text);
    return 0;
  }
  QStringList Texts(int wParam) const {
    QStringList out;
    for (const auto& g : Got)
      if (g.first == wParam)
        out << g.second;
    return out;
  }
};

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

int fileMode(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// A value cut or filled with blanks to width characters.
QByteArray padded(const QString& v, int width) {
  const QList<uint> chars = v.toUcs4();
  QString out = QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), std::min<qsizetype>(chars.size(), width));
  return (out + QString(std::max<qsizetype>(0, width - chars.size()), u' ')).toUtf8();
}

class XferData : public ::testing::Test {
protected:
  void SetUp() override {
    Prompts().Clear();
    Settings().MaxErrorsInExport = 100;
  }
  // A text template over side, written beside a fresh output file.
  static TExpFmt textTemplate(const TSide& side, const QString& sql, const QString& delimiter, bool fixed, bool names,
                              bool nullText, QString* output) {
    const QString dir = NewTmpDir(QStringLiteral("text"));
    *output = dir + QStringLiteral("/out.txt");
    TExpFmt fmt(dir + QStringLiteral("/export.ket"), TExpFmt::KindText);
    fmt.SetTextExport(side.user, side.password, side.dsn, *output, delimiter, fixed, names, sql, nullText ? 1 : 0);
    EXPECT_TRUE(fmt.WriteToFile());
    return fmt;
  }
  static TExpFmt tableTemplate(const TSide& from, const TSide& to, const QString& sql, const QString& table,
                               const QList<TExpField>& fields) {
    const QString dir = NewTmpDir(QStringLiteral("table"));
    QStringList names, marks;
    for (const TExpField& f : fields)
      if (f.Transfer == 1) {
        names << f.ColumnName;
        marks << QStringLiteral("?");
      }
    TExpFmt fmt(dir + QStringLiteral("/transfer.ket"), TExpFmt::KindTable);
    fmt.SetTableTransfer(from.user, from.password, from.dsn, to.user, to.password, to.dsn, table, QString(), sql,
                         QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), marks.join(u',')));
    fmt.SetTargetFields(fields);
    EXPECT_TRUE(fmt.WriteToFile());
    return fmt;
  }
  static QList<TExpField> allColumns() {
    return {{QStringLiteral("id"), 1}, {QStringLiteral("name"), 1}, {QStringLiteral("amount"), 1},
            {QStringLiteral("note"), 1}, {QStringLiteral("bin"), 1}};
  }
};

std::vector<TSide> sides(bool withPg) {
  std::vector<TSide> out{sqliteSide()};
  if (withPg)
    out.push_back(pgSide());
  return out;
}

} // namespace

TEST_F(XferData, DelimitedTextExportByteForByte) {
  KORVEL_REQUIRE_PG();
  for (const TSide& side : sides(true)) {
    SCOPED_TRACE(side.name.toStdString());
    auto db = side.Connect();
    createFixture(side, *db, QStringLiteral("kx16_text"));
    QString output;
    TExpFmt fmt = textTemplate(side, QStringLiteral("SELECT id, name, note FROM kx16_text ORDER BY id"), QStringLiteral(","),
                               false, true, true, &output);
    TProgressWindow window;
    TXFerData run(&window);
    ASSERT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
    const QByteArray expected = "id,name,note,\r\n"
                                "1,O'Brien,\"it's \"\"quoted\"\"\",\r\n"
                                "2,\"a,b;c\",\"line1\r\nline2\nline3\ttab\",\r\n"
                                "3,,NULL,\r\n"
                                "4,NULL,,\r\n"
                                "5," + AtTheLimit.toUtf8() + "," + longText().toUtf8() + ",\r\n";
    const QByteArray got = fileBytes(output);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << got.left(300).toStdString();
    EXPECT_EQ(fileMode(output), 0600);
    EXPECT_EQ(run.GetRowCount(), 5);
    EXPECT_EQ(window.Texts(1), (QStringList{"Records exported so far: 0", "Records exported so far: 5"}));
    ASSERT_EQ(window.Texts(2).size(), 1);
    EXPECT_TRUE(QRegularExpression("^Successfully exported 5 in 0:\\d+\\.\\d+ minutes\\.$").match(window.Texts(2)[0]).hasMatch())
        << window.Texts(2)[0].toStdString();

    // The error log beside the template, private; a second run appends to it.
    const QString log = QString::fromUtf8(fileBytes(run.GetErrorLogName()));
    EXPECT_TRUE(run.GetErrorLogName().endsWith("/export.err"));
    EXPECT_TRUE(log.contains("; New data transfer started\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("; Total number or rows transfered: 5\r\n")) << log.toStdString();
    EXPECT_TRUE(log.endsWith("; Transfer complete.\r\n")) << log.toStdString();
    EXPECT_EQ(fileMode(run.GetErrorLogName()), 0600);

    // Without column names and NULL text, a NULL and an empty string both print empty.
    QString output2;
    TExpFmt bare = textTemplate(side, QStringLiteral("SELECT id, name FROM kx16_text WHERE id IN (3, 4) ORDER BY id"),
                                QStringLiteral(";"), false, false, false, &output2);
    TXFerData run2(nullptr);
    ASSERT_TRUE(run2.Transfer(&bare));
    EXPECT_EQ(fileBytes(output2), "3;;\r\n4;;\r\n");
  }
}

TEST_F(XferData, DelimitersOfSeveralCharactersQuoteAnyOfTheirCharacters) {
  const TSide side = sqliteSide();
  auto db = side.Connect();
  exec(*db, QStringLiteral("CREATE TABLE kx_delims (a text, b text, c text)"));
  exec(*db, QStringLiteral("INSERT INTO kx_delims VALUES ('x|', '|y', 'z')"));
  exec(*db, QStringLiteral("INSERT INTO kx_delims VALUES ('a;b', ';', 'q\"')"));
  struct TCase {
    const char* delimiter;
    QByteArray expected;
  };
  const TCase cases[] = {
      {"||", "\"x|\"||\"|y\"||z||\r\na;b||;||\"q\"\"\"||\r\n"},
      {";|", "\"x|\";|\"|y\";|z;|\r\n\"a;b\";|\";\";|\"q\"\"\";|\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.delimiter);
    QString output;
    TExpFmt fmt = textTemplate(side, QStringLiteral("SELECT a, b, c FROM kx_delims ORDER BY rowid"),
                               QString::fromLatin1(c.delimiter), false, false, false, &output);
    TXFerData run(nullptr);
    ASSERT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
    EXPECT_EQ(fileBytes(output), c.expected);
  }
}

TEST_F(XferData, TheErrorLogIsNeverWrittenThroughALinkAndTellsHowTheRunEnded) {
  const TSide side = sqliteSide();
  const QString dir = NewTmpDir(QStringLiteral("loglink"));
  const QString victim = dir + QStringLiteral("/victim.txt");
  {
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("untouched\n");
  }
  ASSERT_EQ(::chmod(QFile::encodeName(victim).constData(), 0644), 0);
  ASSERT_TRUE(QFile::link(victim, dir + QStringLiteral("/export.err")));
  TExpFmt fmt(dir + QStringLiteral("/export.ket"), TExpFmt::KindText);
  fmt.SetTextExport(side.user, side.password, side.dsn, dir + QStringLiteral("/out.txt"), QStringLiteral(","), false, false,
                    QStringLiteral("SELECT 1"), 0);
  TXFerData run(nullptr);
  run.Transfer(&fmt);
  EXPECT_EQ(fileBytes(victim), QByteArray("untouched\n"));
  EXPECT_EQ(fileMode(victim), 0644);

  // The exported text file itself: a link at its name is refused, the run fails saying why.
  const planted::TPlantedLink out(dir + QStringLiteral("/out.txt"));
  ASSERT_TRUE(out.Planted());
  TXFerData linked(nullptr);
  linked.SetUnattended(true);
  EXPECT_FALSE(linked.Transfer(&fmt));
  EXPECT_TRUE(linked.GetFailureText().contains(QStringLiteral("It is a symbolic link."))) << linked.GetFailureText().toStdString();
  EXPECT_EQ(out.Damage(), QString());

  // A run that cannot connect ends its log without saying it completed.
  const QString dir2 = NewTmpDir(QStringLiteral("logfail"));
  TExpFmt bad(dir2 + QStringLiteral("/export.ket"), TExpFmt::KindText);
  bad.SetTextExport(QStringLiteral("nobody"), QString(), QStringLiteral("no such data source"), dir2 + QStringLiteral("/out.txt"),
                    QStringLiteral(","), false, false, QStringLiteral("SELECT 1"), 0);
  TXFerData failing(nullptr);
  failing.SetUnattended(true);
  EXPECT_FALSE(failing.Transfer(&bad));
  const QByteArray log = fileBytes(failing.GetErrorLogName());
  EXPECT_FALSE(log.contains("Transfer complete.")) << log.toStdString();
  EXPECT_TRUE(log.endsWith("; Transfer failed.\r\n")) << log.toStdString();
  EXPECT_EQ(fileMode(failing.GetErrorLogName()), 0600);
}

TEST_F(XferData, FixedWidthTextExportByteForByte) {
  KORVEL_REQUIRE_PG();
  for (const TSide& side : sides(true)) {
    SCOPED_TRACE(side.name.toStdString());
    auto db = side.Connect();
    createFixture(side, *db, QStringLiteral("kx16_fixed"));
    QString output;
    TExpFmt fmt = textTemplate(side, QStringLiteral("SELECT id, name, note FROM kx16_fixed ORDER BY id"), QStringLiteral("|"),
                               true, true, true, &output);
    TXFerData run(nullptr);
    ASSERT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
    // The widths are the display sizes (integer: 10 on SQLite, 11 on PostgreSQL), a text's capped at 255.
    const int idWidth = side.pg ? 11 : 10;
    QByteArray expected = padded("id", idWidth) + "|" + padded("name", 20) + "|" + padded("note", 255) + "|\r\n";
    for (const TFixtureRow& r : fixtureRows()) {
      auto cell = [](const std::optional<QString>& v) { return v ? *v : QStringLiteral("NULL"); };
      QString note = cell(r.note);
      note.replace(u'\r', u' ').replace(u'\n', u' ').replace(u'\t', u' ');
      expected += padded(QString::number(r.id), idWidth) + "|" + padded(cell(r.name), 20) + "|" + padded(note, 255) + "|\r\n";
    }
    const QByteArray got = fileBytes(output);
    EXPECT_TRUE(got == expected) << got.toStdString() << "\n----\n" << expected.toStdString();
    EXPECT_EQ(run.GetCutCount(), 1);      // the 70,000 characters
    EXPECT_EQ(run.GetReplacedCount(), 1); // the line breaks and the tab
    const QString log = QString::fromUtf8(fileBytes(run.GetErrorLogName()));
    EXPECT_TRUE(log.contains("1 value(s) were wider than their column and were cut.")) << log.toStdString();
    EXPECT_TRUE(log.contains("1 value(s) held line breaks or tabs, written as blanks.")) << log.toStdString();
  }
}

TEST_F(XferData, TextExportOfNoRowsNoColumnsAndFailures) {
  const TSide side = sqliteSide();
  auto db = side.Connect();
  createFixture(side, *db, QStringLiteral("kx16_edge"));
  QString output;

  // No rows: the header alone.
  TExpFmt none = textTemplate(side, QStringLiteral("SELECT id, name FROM kx16_edge WHERE id < 0"), QStringLiteral(","), false,
                              true, false, &output);
  TXFerData run(nullptr);
  EXPECT_TRUE(run.Transfer(&none));
  EXPECT_EQ(fileBytes(output), "id,name,\r\n");
  EXPECT_TRUE(fileBytes(run.GetErrorLogName()).contains("Total number or rows transfered: 0"));

  // No result columns: an empty file and the reason in the log.
  TExpFmt update = textTemplate(side, QStringLiteral("UPDATE kx16_edge SET id = id WHERE id < 0"), QStringLiteral(","), false,
                                true, false, &output);
  TXFerData run2(nullptr);
  EXPECT_TRUE(run2.Transfer(&update));
  EXPECT_EQ(fileBytes(output), "");
  EXPECT_TRUE(fileBytes(run2.GetErrorLogName()).contains("This command did not return data, and it did not return any rows"));

  // A query that fails: false, the reason in the log, no output file.
  TExpFmt bad = textTemplate(side, QStringLiteral("SELECT nosuch FROM kx16_edge"), QStringLiteral(","), false, true, false, &output);
  TXFerData run3(nullptr);
  EXPECT_FALSE(run3.Transfer(&bad));
  EXPECT_TRUE(run3.GetFailureText().contains("nosuch")) << run3.GetFailureText().toStdString();
  EXPECT_FALSE(QFile::exists(output));

  // An output file in a folder that does not exist.
  TExpFmt nowhere(NewTmpDir(QStringLiteral("x")) + QStringLiteral("/t.ket"), TExpFmt::KindText);
  nowhere.SetTextExport(side.user, side.password, side.dsn, QStringLiteral("/nonexistent/folder/out.txt"), QStringLiteral(","),
                        false, false, QStringLiteral("SELECT 1"), 0);
  TXFerData run5(nullptr);
  EXPECT_FALSE(run5.Transfer(&nowhere));
  EXPECT_TRUE(run5.GetFailureText().startsWith("Could not create export text file./nonexistent/folder/out.txt - "))
      << run5.GetFailureText().toStdString();
}

TEST_F(XferData, TextExportWhoseFetchFailsHalfWay) {
  // Read from a cursor, PostgreSQL hands the rows over in blocks of 2,000; the block holding row
  // 4000 fails. The file of the previous run stays as it was, and the run says it failed.
  KORVEL_REQUIRE_PG();
  TSide side = pgSide();
  side.dsn = PgBlockFetchDsn();
  QString output;
  TExpFmt fmt = textTemplate(side, QStringLiteral("SELECT x, 1 / (4000 - x) FROM generate_series(1, 5000) x"),
                             QStringLiteral(","), false, false, false, &output);
  {
    QFile previous(output);
    ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
    previous.write("the previous good file\r\n");
  }
  TXFerData run(nullptr);
  EXPECT_FALSE(run.Transfer(&fmt));
  EXPECT_EQ(fileBytes(output), QByteArray("the previous good file\r\n"));
  EXPECT_TRUE(run.GetFailureText().contains("division by zero")) << run.GetFailureText().toStdString();
  EXPECT_TRUE(fileBytes(run.GetErrorLogName()).contains("could not be fetched"));
}

TEST_F(XferData, ProgressEveryHundredRows) {
  const TSide side = sqliteSide();
  auto db = side.Connect();
  exec(*db, QStringLiteral("CREATE TABLE many (id integer)"));
  exec(*db, QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 250) "
                           "INSERT INTO many SELECT x FROM c"));
  QString output;
  TExpFmt fmt = textTemplate(side, QStringLiteral("SELECT id FROM many"), QStringLiteral(","), false, false, false, &output);
  TProgressWindow window;
  TXFerData run(&window);
  ASSERT_TRUE(run.Transfer(&fmt));
  EXPECT_EQ(window.Texts(1), (QStringList{"Records exported so far: 0", "Records exported so far: 100", "Records exported so far: 200",
                                            "Records exported so far: 250"}));
  EXPECT_TRUE(window.Texts(2).value(0).startsWith("Successfully exported 250 in "));
}

// ---- Table transfer ---------------------------------------------------------------------------

TEST_F(XferData, TableTransferEveryDirectionCellByCell) {
  KORVEL_REQUIRE_PG();
  const std::vector<SQLSMALLINT> types = {SQL_C_CHAR, SQL_C_CHAR, SQL_C_CHAR, SQL_C_CHAR, SQL_C_BINARY};
  int n = 0;
  for (const TSide& from : sides(true))
    for (const TSide& to : sides(true)) {
      SCOPED_TRACE((from.name + " to " + to.name).toStdString());
      const QString source = QStringLiteral("kx16_src%1").arg(++n), target = QStringLiteral("kx16_dst%1").arg(n);
      auto s = from.Connect();
      createFixture(from, *s, source);
      auto t = to.Connect();
      recreate(*t, target, fixtureColumns(to));
      TExpFmt fmt = tableTemplate(from, to, QStringLiteral("SELECT id, name, amount, note, bin FROM %1 ORDER BY id").arg(source),
                                  target, allColumns());
      TProgressWindow window;
      TXFerData run(&window);
      ASSERT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
      EXPECT_TRUE(run.UsedBlocks()); // long values go in the block like any other
      EXPECT_EQ(run.GetRowCount(), 5);
      EXPECT_EQ(run.GetCutCount(), 0);
      EXPECT_TRUE(window.Texts(2).value(0).startsWith("Successfully exported 5 in ")) << window.Texts(2).value(0).toStdString();

      const auto rows = readRows(*t, QStringLiteral("SELECT id, name, amount, note, bin FROM %1 ORDER BY id").arg(target), types);
      ASSERT_EQ(rows.size(), fixtureRows().size());
      for (size_t i = 0; i < rows.size(); ++i) {
        const TFixtureRow& r = fixtureRows()[i];
        SCOPED_TRACE(r.id);
        EXPECT_EQ(rows[i][0], TCell(QByteArray::number(r.id)));
        EXPECT_EQ(rows[i][1], r.name ? TCell(r.name->toUtf8()) : TCell());
        ASSERT_EQ(rows[i][2].has_value(), r.amount.has_value());
        if (r.amount) {
          EXPECT_DOUBLE_EQ(rows[i][2]->toDouble(), r.amount->toDouble());
        }
        EXPECT_TRUE(rows[i][3] == (r.note ? TCell(r.note->toUtf8()) : TCell()))
            << "note of " << rows[i][3].value_or("NULL").size() << " bytes";
        EXPECT_TRUE(rows[i][4] == r.bin) << "bin of " << rows[i][4].value_or("NULL").size() << " bytes";
      }
    }
}

TEST_F(XferData, OrdinaryColumnsMoveInBlocks) {
  KORVEL_REQUIRE_PG();
  const std::vector<SQLSMALLINT> types = {SQL_C_CHAR, SQL_C_CHAR, SQL_C_CHAR};
  int n = 0;
  for (const TSide& from : sides(true))
    for (const TSide& to : sides(true)) {
      SCOPED_TRACE((from.name + " to " + to.name).toStdString());
      const QString source = QStringLiteral("kx16_bsrc%1").arg(++n), target = QStringLiteral("kx16_bdst%1").arg(n);
      auto s = from.Connect();
      createFixture(from, *s, source);
      auto t = to.Connect();
      recreate(*t, target, QStringLiteral("id integer primary key, name varchar(20), amount numeric(12,2)"));
      TExpFmt fmt = tableTemplate(from, to, QStringLiteral("SELECT id, name, amount FROM %1 ORDER BY id").arg(source), target,
                                  allColumns().mid(0, 3));
      TXFerData run(nullptr);
      run.SetMaxBlockRows(2); // blocks of 2, 2 and 1
      ASSERT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
      EXPECT_TRUE(run.UsedBlocks());
      const auto rows = readRows(*t, QStringLiteral("SELECT id, name, amount FROM %1 ORDER BY id").arg(target), types);
      ASSERT_EQ(rows.size(), fixtureRows().size());
      for (size_t i = 0; i < rows.size(); ++i) {
        const TFixtureRow& r = fixtureRows()[i];
        EXPECT_EQ(rows[i][0], TCell(QByteArray::number(r.id)));
        EXPECT_EQ(rows[i][1], r.name ? TCell(r.name->toUtf8()) : TCell()) << r.id;
        EXPECT_EQ(rows[i][2].has_value(), r.amount.has_value()) << r.id;
      }
    }
}

TEST_F(XferData, RejectedRowsAgainstTheErrorLimit) {
  KORVEL_REQUIRE_PG();
  // Ten source rows; the target holds ids 3 and 6 already (unique key) and takes no negative
  // amount (row 8, a check constraint).
  struct TCase {
    int limit;
    int blockRows;
    QList<int> landed;
    bool completion;
  };
  const TCase cases[] = {
      {100, 1, {1, 2, 4, 5, 7, 9, 10}, true},
      {100, 4, {1, 2, 4, 5, 7, 9, 10}, true},
      {2, 1, {1, 2, 4, 5}, false},
      {2, 4, {1, 2, 4, 5}, false},
      {0, 4, {1, 2}, false},
  };
  int n = 0;
  for (const TSide& from : sides(true))
    for (const TSide& to : sides(true)) {
      if (from.pg == to.pg)
        continue;
      for (const TCase& c : cases) {
        SCOPED_TRACE((from.name + " to " + to.name + QStringLiteral(", limit %1, blocks of %2").arg(c.limit).arg(c.blockRows))
                         .toStdString());
        const QString source = QStringLiteral("kx16_esrc%1").arg(++n), target = QStringLiteral("kx16_edst%1").arg(n);
        auto s = from.Connect();
        recreate(*s, source, QStringLiteral("id integer, amount integer"));
        for (int i = 1; i <= 10; ++i)
          exec(*s, QStringLiteral("INSERT INTO %1 VALUES (%2, %3)").arg(source).arg(i).arg(i == 8 ? -1 : i * 10));
        auto t = to.Connect();
        recreate(*t, target, QStringLiteral("id integer primary key, amount integer CHECK (amount >= 0)"));
        exec(*t, QStringLiteral("INSERT INTO %1 VALUES (3, 0)").arg(target));
        exec(*t, QStringLiteral("INSERT INTO %1 VALUES (6, 0)").arg(target));

        Settings().MaxErrorsInExport = c.limit;
        TExpFmt fmt = tableTemplate(from, to, QStringLiteral("SELECT id, amount FROM %1 ORDER BY id").arg(source), target,
                                    {{QStringLiteral("id"), 1}, {QStringLiteral("amount"), 1}});
        TProgressWindow window;
        TXFerData run(&window);
        run.SetMaxBlockRows(c.blockRows);
        EXPECT_FALSE(run.Transfer(&fmt));
        EXPECT_EQ(run.UsedBlocks(), c.blockRows > 1);
        const auto rows = readRows(*t, QStringLiteral("SELECT id FROM %1 WHERE amount > 0 ORDER BY id").arg(target), {SQL_C_CHAR});
        QList<int> landed;
        for (const auto& r : rows)
          landed << r[0]->toInt();
        EXPECT_EQ(landed, c.landed);
        const QString log = QString::fromUtf8(fileBytes(run.GetErrorLogName()));
        EXPECT_TRUE(log.contains("Record number 3 generated an error. Message is: ")) << log.toStdString();
        EXPECT_EQ(log.contains("Record number 6 generated an error."), c.limit != 0) << log.toStdString();
        EXPECT_EQ(log.contains("Record number 8 generated an error."), c.limit > 2) << log.toStdString();
        if (c.completion) {
          EXPECT_EQ(window.Texts(2).value(0).section(" in ", 0, 0), "Successfully exported 7");
          EXPECT_TRUE(window.Texts(2).value(0).endsWith(" minutes. (3 failed, see the .err file)")) << window.Texts(2).value(0).toStdString();
        } else {
          EXPECT_TRUE(window.Texts(2).isEmpty());
          EXPECT_TRUE(log.contains("The transfer stopped after")) << log.toStdString();
        }
      }
    }
  Settings().MaxErrorsInExport = 100;
}

TEST_F(XferData, RowsKeepTheirRecordNumbersAroundValuesLongerThanTheirBuffers) {
  // Twelve rows in blocks of three. Rows 5 and 9 hold a value longer than its buffer (SQLite keeps
  // 15 two-byte characters in a varchar(5)), so each goes on its own and ends the gathering of
  // its block; the target holds ids 4 and 8 already. Every other row lands whole, and each
  // failure is logged with its own record number.
  KORVEL_REQUIRE_PG();
  const TSide from = sqliteSide();
  const QString longText(15, QChar(0xE9));
  int n = 0;
  for (const TSide& to : sides(true)) {
    SCOPED_TRACE(to.name.toStdString());
    const QString source = QStringLiteral("kx16_osrc%1").arg(++n), target = QStringLiteral("kx16_odst%1").arg(n);
    auto s = from.Connect();
    recreate(*s, source, QStringLiteral("id integer, c varchar(5)"));
    for (int i = 1; i <= 12; ++i)
      exec(*s, QStringLiteral("INSERT INTO %1 VALUES (%2, '%3')")
                   .arg(source)
                   .arg(i)
                   .arg(i == 5 || i == 9 ? longText : QStringLiteral("v%1").arg(i)));
    auto t = to.Connect();
    recreate(*t, target, QStringLiteral("id integer primary key, c varchar(40)"));
    exec(*t, QStringLiteral("INSERT INTO %1 VALUES (4, 'before')").arg(target));
    exec(*t, QStringLiteral("INSERT INTO %1 VALUES (8, 'before')").arg(target));
    TExpFmt fmt = tableTemplate(from, to, QStringLiteral("SELECT id, c FROM %1 ORDER BY id").arg(source), target,
                                {{QStringLiteral("id"), 1}, {QStringLiteral("c"), 1}});
    TXFerData run(nullptr);
    run.SetMaxBlockRows(3);
    EXPECT_FALSE(run.Transfer(&fmt));
    EXPECT_EQ(run.GetErrorCount(), 2);
    const auto rows = readRows(*t, QStringLiteral("SELECT id, c FROM %1 ORDER BY id").arg(target), {SQL_C_CHAR, SQL_C_CHAR});
    ASSERT_EQ(rows.size(), 12u);
    for (const auto& r : rows) {
      const int id = r[0]->toInt();
      const QString expected = id == 4 || id == 8 ? QStringLiteral("before") : id == 5 || id == 9 ? longText : QStringLiteral("v%1").arg(id);
      EXPECT_EQ(r[1], TCell(expected.toUtf8())) << id;
    }
    const QString log = QString::fromUtf8(fileBytes(run.GetErrorLogName()));
    QList<int> reported;
    for (const QString& line : log.split(QStringLiteral("\r\n")))
      if (const int at = line.indexOf(QStringLiteral("Record number ")); at >= 0 && line.contains(QStringLiteral(" generated an error.")))
        reported << line.mid(at + 14).section(u' ', 0, 0).toInt();
    EXPECT_EQ(reported, (QList<int>{4, 8})) << log.toStdString();
  }
}

TEST_F(XferData, LongValuesGoInBlocksAndThoseBeyondTheirBufferOnTheirOwn) {
  // A text and a blob column of long types: short values go in the blocks like any other, a value
  // beyond the long column's buffer (100,000 bytes) goes in a row of its own, read whole; every
  // value lands byte for byte, in every direction.
  KORVEL_REQUIRE_PG();
  const int rows = 40;
  auto body = [](int id) { return id == 17 ? QByteArray(100000, 'x') + QByteArray::number(id) : "note " + QByteArray::number(id); };
  auto blob = [](int id) {
    QByteArray b(id == 23 ? 100000 : 32, '\0');
    for (qsizetype i = 0; i < b.size(); ++i)
      b[i] = char((id * 7 + i) & 0xff);
    return b;
  };
  int n = 0;
  for (const TSide& from : sides(true))
    for (const TSide& to : sides(true)) {
      SCOPED_TRACE((from.name + " to " + to.name).toStdString());
      const QString source = QStringLiteral("kx_lsrc%1").arg(++n), target = QStringLiteral("kx_ldst%1").arg(n);
      const QString columns = QStringLiteral("id integer primary key, note text, bin ");
      auto s = from.Connect();
      recreate(*s, source, columns + from.binaryType());
      for (int id = 1; id <= rows; ++id)
        exec(*s, QStringLiteral("INSERT INTO %1 VALUES (%2, '%3', %4)")
                     .arg(source)
                     .arg(id)
                     .arg(QString::fromLatin1(body(id)), from.binaryLiteral(blob(id))));
      auto t = to.Connect();
      recreate(*t, target, columns + to.binaryType());
      TExpFmt fmt = tableTemplate(from, to, QStringLiteral("SELECT id, note, bin FROM %1 ORDER BY id").arg(source), target,
                                  {{QStringLiteral("id"), 1}, {QStringLiteral("note"), 1}, {QStringLiteral("bin"), 1}});
      TXFerData run(nullptr);
      run.SetMaxBlockRows(8);
      ASSERT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
      EXPECT_TRUE(run.UsedBlocks());
      const auto got = readRows(*t, QStringLiteral("SELECT id, note, bin FROM %1 ORDER BY id").arg(target),
                                {SQL_C_CHAR, SQL_C_CHAR, SQL_C_BINARY});
      ASSERT_EQ(got.size(), size_t(rows));
      for (const auto& r : got) {
        const int id = r[0]->toInt();
        EXPECT_EQ(r[1], TCell(body(id))) << id;
        EXPECT_EQ(r[2], TCell(blob(id))) << id;
      }
    }
}

TEST_F(XferData, TableTransferWhoseFetchFails) {
  // The source's fetch fails from row 4000 on (rows read from a cursor, 2,000 at a time): the rows
  // before it land, each failed fetch counts against the limit, and the run says it failed.
  KORVEL_REQUIRE_PG();
  TSide from = pgSide();
  from.dsn = PgBlockFetchDsn();
  const TSide to = sqliteSide();
  auto t = to.Connect();
  exec(*t, QStringLiteral("CREATE TABLE got (x integer, y integer)"));
  Settings().MaxErrorsInExport = 3;
  TExpFmt fmt = tableTemplate(from, to, QStringLiteral("SELECT x, 1 / (4000 - x) FROM generate_series(1, 5000) x"),
                              QStringLiteral("got"), {{QStringLiteral("x"), 1}, {QStringLiteral("y"), 1}});
  TXFerData run(nullptr);
  EXPECT_FALSE(run.Transfer(&fmt));
  Settings().MaxErrorsInExport = 100;
  const auto rows = readRows(*t, QStringLiteral("SELECT count(*), min(x), max(x) FROM got"), {SQL_C_CHAR, SQL_C_CHAR, SQL_C_CHAR});
  const int landed = rows[0][0]->toInt();
  EXPECT_GT(landed, 0);
  EXPECT_LT(landed, 4000);
  EXPECT_EQ(rows[0][2]->toInt() - rows[0][1]->toInt() + 1, landed);
  EXPECT_GE(run.GetErrorCount(), 1);
  EXPECT_TRUE(run.GetFailureText().contains("division by zero")) << run.GetFailureText().toStdString();
}

TEST_F(XferData, ValuesLongerThanTheirBuffersLandWhole) {
  // SQLite keeps what it is given: a varchar(5) holding 15 two-byte characters and a BLOB (which
  // the driver describes as 255 bytes) holding 300. Both land whole and nothing is cut.
  const TSide side = sqliteSide();
  auto db = side.Connect();
  exec(*db, QStringLiteral("CREATE TABLE wide (c varchar(5), b blob)"));
  exec(*db, QStringLiteral("INSERT INTO wide VALUES ('%1', X'%2')").arg(QString(15, QChar(0xE9)), QString(600, u'a')));
  exec(*db, QStringLiteral("CREATE TABLE narrow (c text, b longvarbinary)"));
  TExpFmt fmt = tableTemplate(side, side, QStringLiteral("SELECT c, b FROM wide"), QStringLiteral("narrow"),
                              {{QStringLiteral("c"), 1}, {QStringLiteral("b"), 1}});
  TXFerData run(nullptr);
  EXPECT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
  EXPECT_EQ(run.GetCutCount(), 0);
  const auto rows = readRows(*db, QStringLiteral("SELECT c, b FROM narrow"), {SQL_C_CHAR, SQL_C_BINARY});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], TCell(QString(15, QChar(0xE9)).toUtf8()));
  EXPECT_EQ(rows[0][1], TCell(QByteArray(300, '\xaa')));
  const QString log = QString::fromUtf8(fileBytes(run.GetErrorLogName()));
  EXPECT_FALSE(log.contains("cut")) << log.toStdString();
}

TEST_F(XferData, TemplatesThatCannotRun) {
  const TSide side = sqliteSide();
  auto db = side.Connect();
  createFixture(side, *db, QStringLiteral("kx16_bad"));
  exec(*db, QStringLiteral("CREATE TABLE kx16_into (id integer, note text)"));
  struct TCase {
    const char* name;
    QString sql;
    QList<TExpField> fields;
    const char* logged;
    bool box;
  };
  const TCase cases[] = {
      {"a long column before an ordinary one", QStringLiteral("SELECT note, id FROM kx16_bad"),
       {{QStringLiteral("note"), 1}, {QStringLiteral("id"), 1}}, "The input query does not have all the long data at the end", false},
      {"no column flagged", QStringLiteral("SELECT id, note FROM kx16_bad"),
       {{QStringLiteral("id"), 0}, {QStringLiteral("note"), 0}}, "Could not bind source columns with target columns.", false},
      {"a target column that does not exist", QStringLiteral("SELECT id, note FROM kx16_bad"),
       {{QStringLiteral("id"), 1}, {QStringLiteral("nosuch"), 1}}, "Field not found: nosuch", true},
      {"a query that fails", QStringLiteral("SELECT nosuch FROM kx16_bad"), {{QStringLiteral("id"), 1}},
       "Could not prepare the input select statement.", false},
  };
  for (const TCase& c : cases)
    for (bool unattended : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (unattended ? ", unattended" : ""));
      Prompts().Clear();
      TExpFmt fmt = tableTemplate(side, side, c.sql, QStringLiteral("kx16_into"), c.fields);
      TXFerData run(nullptr);
      run.SetUnattended(unattended);
      EXPECT_FALSE(run.Transfer(&fmt));
      const QString log = QString::fromUtf8(fileBytes(run.GetErrorLogName()));
      EXPECT_TRUE(log.contains(c.logged)) << log.toStdString();
      EXPECT_EQ(Prompts().AskedTexts(), c.box && !unattended ? QStringList{"Field not found"} : QStringList());
    }
  const auto rows = readRows(*db, QStringLiteral("SELECT count(*) FROM kx16_into"), {SQL_C_CHAR});
  EXPECT_EQ(rows[0][0], TCell("0"));
}

TEST_F(XferData, ConnectionsThatFail) {
  const TSide side = sqliteSide();
  auto db = side.Connect();
  exec(*db, QStringLiteral("CREATE TABLE one (id integer)"));
  exec(*db, QStringLiteral("INSERT INTO one VALUES (42)"));
  QString output;
  TSide noSuch = side;
  noSuch.dsn = QStringLiteral("No Such Data Source");
  TExpFmt fmt = textTemplate(noSuch, QStringLiteral("SELECT id FROM one"), QStringLiteral(","), false, false, false, &output);
  TXFerData run(nullptr);
  EXPECT_FALSE(run.Transfer(&fmt));
  EXPECT_TRUE(run.GetFailureText().startsWith("Could not establish connection to source database.")) << run.GetFailureText().toStdString();

  EXPECT_TRUE(Prompts().Asked().isEmpty()) << "the connections are silent";
}

namespace {

// The login dialog as the transfer asks for it: what each question said, and the answers given.
struct TLoginAsk {
  QString purpose, dsn, user;
};
QList<TLoginAsk> g_asked;
QStringList g_answers; // data source per question; "" cancels

bool ScriptedLogin(const QStringList&, QString& dsn, QString& user, QString& password, TConnOptions&) {
  g_asked << TLoginAsk{TDirectDB::LoginPurpose(), dsn, user};
  const QString answer = g_answers.value(g_asked.size() - 1);
  if (answer.isEmpty())
    return false;
  dsn = answer;
  user = QStringLiteral("asked");
  password.clear();
  return true;
}

} // namespace

TEST_F(XferData, EachSideConnectsWithItsOwnTemplateValuesAndAsksOnlyForWhatTheyLack) {
  // Two data sources, each with a table of the same name: the rows must come from the source's.
  TSide source = sqliteSide(), target = sqliteSide();
  auto s = source.Connect();
  auto t = target.Connect();
  source.user.clear(); // the template's logins name no user, as after a login that needed none
  target.user.clear();
  exec(*s, QStringLiteral("CREATE TABLE same (v varchar(20))"));
  exec(*s, QStringLiteral("INSERT INTO same VALUES ('from source')"));
  exec(*t, QStringLiteral("CREATE TABLE same (v varchar(20))"));
  exec(*t, QStringLiteral("INSERT INTO same VALUES ('from target')"));
  exec(*t, QStringLiteral("CREATE TABLE landed (v varchar(20))"));
  const TDirectDB::TLoginHandler saved = TDirectDB::LoginHandler;
  TDirectDB::LoginHandler = &ScriptedLogin;
  const QString noSuch = QStringLiteral("No Such Data Source");
  struct Case {
    const char* what;
    QString sourceDsn, targetDsn;
    bool unattended;
    QStringList answers;
    QStringList asked; // purpose|dsn|user of each question
    bool ok;
  };
  const QList<Case> cases = {
      {"values without a user connect as they stand", source.dsn, target.dsn, false, {}, {}, true},
      {"the same, unattended", source.dsn, target.dsn, true, {}, {}, true},
      {"a source that does not connect is asked for", noSuch, target.dsn, false, {source.dsn},
       {"transfer source|" + noSuch + "|"}, true},
      {"a target without a data source is asked for", source.dsn, QString(), false, {target.dsn},
       {"transfer target||"}, true},
      {"a cancelled question ends the run", noSuch, target.dsn, false, {QString()},
       {"transfer source|" + noSuch + "|"}, false},
      {"unattended, nothing is asked", noSuch, target.dsn, true, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec(*t, QStringLiteral("DELETE FROM landed"));
    TSide from = source, to = target;
    from.dsn = c.sourceDsn;
    to.dsn = c.targetDsn;
    TExpFmt fmt = tableTemplate(from, to, QStringLiteral("SELECT v FROM same"), QStringLiteral("landed"),
                                {{QStringLiteral("v"), 1}});
    g_asked.clear();
    g_answers = c.answers;
    TXFerData run(nullptr);
    run.SetUnattended(c.unattended);
    EXPECT_EQ(run.Transfer(&fmt), c.ok) << run.GetFailureText().toStdString();
    QStringList asked;
    for (const TLoginAsk& a : g_asked)
      asked << a.purpose + u'|' + a.dsn + u'|' + a.user;
    EXPECT_EQ(asked, c.asked);
    const auto rows = readRows(*t, QStringLiteral("SELECT v FROM landed"), {SQL_C_CHAR});
    if (c.ok) {
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0][0], TCell("from source"));
    } else {
      EXPECT_TRUE(rows.empty());
      EXPECT_TRUE(run.GetFailureText().startsWith("Could not establish connection to source database."))
          << run.GetFailureText().toStdString();
      EXPECT_TRUE(run.GetFailureText().contains("Connection to " + noSuch + " failed."))
          << "the data source is named: " << run.GetFailureText().toStdString();
    }
  }
  TDirectDB::LoginHandler = saved;
}

TEST_F(XferData, RowsMariaDBRefusesOrAltersFailAloudAndEveryOtherRowLands) {
  // Into MariaDB: a value the server refuses (MariaDB Connector/ODBC answers its prepared INSERT
  // with SQL_SUCCESS_WITH_INFO and a count of 0) or would alter fails its row, logged with its
  // record number; every other row of its block lands; the unattended run fails.
  KORVEL_REQUIRE_MARIA();
  KORVEL_REQUIRE_PG();
  const TMariaInfo maria = MariaInfo();
  const TSide mariaSide{QStringLiteral("MariaDB"), maria.User, maria.Password, maria.Dsn, false};
  struct TCase {
    const char* label;
    bool pgSource;
    QString sourceColumn;   // the type of v in the source
    QStringList values;     // SQL of v for ids 1, 2, ...
    QString targetColumn;   // the type of v in MariaDB
    QList<int> failed;
  };
  QStringList thousand;
  for (int id = 1; id <= 1000; ++id)
    thousand << (id == 700 ? QStringLiteral("'12abc'") : QString::number(id));
  const TCase cases[] = {
      {"refused values in one block", false, "INTEGER", {"10", "'12abc'", "x'00ff'", "40"}, "BIGINT", {2, 3}},
      {"one refused value among 1,000 rows", false, "INTEGER", thousand, "BIGINT", {700}},
      {"decimals the server would cut", true, "numeric", {"1", "1e-50", "2.5e-31", "0.1234567890123456789012345678901", "5"},
       "DECIMAL(65,30)", {2, 3, 4}},
      {"a text that is no member of a set", true, "char(5)", {"'a'", "'zz'", "'b'"}, "SET('a','b')", {2}},
      // Changes the server makes without a word of warning.
      {"a fraction into an integer column", false, "REAL", {"1.0", "1.5", "-2.0"}, "BIGINT", {2}},
      {"a number into a date column", false, "DATE", {"'2024-01-02'", "1700000000", "'1999-12-31'"}, "DATE", {2}},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    const TSide from = c.pgSource ? pgSide() : sqliteSide();
    const QString source = QStringLiteral("kx_msrc%1").arg(++n), target = QStringLiteral("kx_mdst%1").arg(n);
    auto s = from.Connect();
    recreate(*s, source, QStringLiteral("id integer primary key, v ") + c.sourceColumn);
    QStringList rows;
    for (qsizetype i = 0; i < c.values.size(); ++i)
      rows << QStringLiteral("(%1, %2)").arg(i + 1).arg(c.values[i]);
    exec(*s, QStringLiteral("INSERT INTO %1 VALUES %2").arg(source, rows.join(u',')));
    auto t = mariaSide.Connect();
    recreate(*t, target, QStringLiteral("id INT PRIMARY KEY, v ") + c.targetColumn);
    TExpFmt fmt = tableTemplate(from, mariaSide, QStringLiteral("SELECT id, v FROM %1 ORDER BY id").arg(source), target,
                                {{QStringLiteral("id"), 1}, {QStringLiteral("v"), 1}});
    QString failure;
    EXPECT_FALSE(RunExportTemplate(fmt.GetFileName(), nullptr, failure));
    QList<int> landed, expected;
    for (const auto& r : readRows(*t, QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(target), {SQL_C_CHAR}))
      landed << r[0]->toInt();
    for (int id = 1; id <= c.values.size(); ++id)
      if (!c.failed.contains(id))
        expected << id;
    EXPECT_EQ(landed, expected);
    const QString log = QString::fromUtf8(fileBytes(fmt.GetFileName().replace(QStringLiteral(".ket"), QStringLiteral(".err"))));
    for (int id = 1; id <= c.values.size(); ++id)
      EXPECT_EQ(log.contains(QStringLiteral("Record number %1:").arg(id)) ||
                    log.contains(QStringLiteral("Record number %1 generated an error.").arg(id)),
                c.failed.contains(id))
          << id << "\n" << log.toStdString();
    EXPECT_TRUE(log.trimmed().endsWith(QStringLiteral("Transfer failed."))) << log.toStdString();
  }
}

namespace {

// The record numbers that the error log names as failed, in order.
QList<int> reportedRecords(const QString& log) {
  QList<int> reported;
  for (const QString& line : log.split(QStringLiteral("\r\n")))
    if (const int at = line.indexOf(QStringLiteral("Record number ")); at >= 0 && line.contains(QStringLiteral(" generated an error.")))
      reported << line.mid(at + 14).section(u' ', 0, 0).toInt();
  return reported;
}

} // namespace

TEST_F(XferData, EachRowLandsOnceOrIsToldWhateverTheTargetCanTakeBack) {
  // Twelve rows in blocks of four; rows 6 and 11 are refused by the target (a key they repeat, a
  // name too long for varchar(10) in strict mode, a trigger before or after the row) or altered
  // (the name cut where strict mode is off). Into tables that take a block back (SQLite,
  // PostgreSQL, InnoDB) and tables that cannot (MyISAM, Aria): the target holds every other source
  // row once, as sent; the log names rows 6 and 11 and no other; a row a table kept (cut, or past
  // its trigger) is in it once and is said to stand; the last lines count what landed and failed.
  KORVEL_REQUIRE_PG();
  KORVEL_REQUIRE_MARIA();
  enum class TBy { Key, Strict, TriggerBefore, TriggerAfter, Lenient };
  struct TTarget {
    const char* name;
    TDriverKind kind;
    const char* engine; // MariaDB's
    bool takesBack;
  };
  const TTarget targets[] = {
      {"SQLite", TDriverKind::SQLite, "", true},       {"PostgreSQL", TDriverKind::PostgreSQL, "", true},
      {"InnoDB", TDriverKind::MariaDB, "InnoDB", true}, {"MyISAM", TDriverKind::MariaDB, "MyISAM", false},
      {"Aria", TDriverKind::MariaDB, "Aria", false},
  };
  struct TCase {
    const char* label;
    TBy by;
  };
  const TCase cases[] = {
      {"a key repeated", TBy::Key},
      {"a name too long in strict mode", TBy::Strict},
      {"a trigger before the row", TBy::TriggerBefore},
      {"a trigger after the row", TBy::TriggerAfter},
      {"a name cut where strict mode is off", TBy::Lenient},
  };
  const QList<int> bad = {6, 11};
  const QString tooLong = QStringLiteral("this-name-is-too-long");
  const TMariaInfo maria = MariaInfo();
  const TSide mariaStrict{QStringLiteral("MariaDB"), maria.User, maria.Password, maria.Dsn, false};
  const TSide mariaLenient{QStringLiteral("MariaDB"), maria.User, maria.Password,
                           MariaDsnWith(maria.Database, {QStringLiteral("INITSTMT=SET SESSION sql_mode=''")}), false};
  const TSide from = sqliteSide();
  int n = 0;
  for (const TTarget& target : targets)
    for (const TCase& c : cases) {
      if ((c.by == TBy::Strict && target.kind == TDriverKind::SQLite) ||
          (c.by == TBy::Lenient && target.kind != TDriverKind::MariaDB))
        continue; // SQLite keeps a long name whole; only MariaDB cuts one
      SCOPED_TRACE(std::string(target.name) + ": " + c.label);
      // The source: (id, name) for rows 1 to 12, the bad ones as the case makes them.
      QList<QPair<int, QString>> source;
      for (int row = 1; row <= 12; ++row) {
        QPair<int, QString> r{row, QStringLiteral("row %1").arg(row)};
        if (bad.contains(row) && c.by == TBy::Key)
          r.first = row - 4; // a key of the block before
        if (bad.contains(row) && (c.by == TBy::Strict || c.by == TBy::Lenient))
          r.second = tooLong;
        source << r;
      }
      const QString sourceTable = QStringLiteral("kx57_src%1").arg(++n), table = QStringLiteral("kx57_dst%1").arg(n);
      auto s = from.Connect();
      recreate(*s, sourceTable, QStringLiteral("row integer, id integer, name text"));
      for (int row = 1; row <= 12; ++row)
        exec(*s, QStringLiteral("INSERT INTO %1 VALUES (%2, %3, '%4')").arg(sourceTable).arg(row).arg(source[row - 1].first).arg(source[row - 1].second));
      const TSide to = target.kind == TDriverKind::SQLite       ? from
                       : target.kind == TDriverKind::PostgreSQL ? pgSide()
                       : c.by == TBy::Lenient                   ? mariaLenient
                                                                : mariaStrict;
      auto t = to.Connect();
      const QString key = c.by == TBy::Key ? QStringLiteral(" primary key") : QString();
      const QString engine = target.kind == TDriverKind::MariaDB ? QStringLiteral(" ENGINE=") + QLatin1String(target.engine) : QString();
      t->ExecSQL(QStringLiteral("DROP TABLE IF EXISTS ") + table);
      t->CloseCursor();
      exec(*t, QStringLiteral("CREATE TABLE %1 (id integer%2, name varchar(10))%3").arg(table, key, engine));
      if (c.by == TBy::TriggerBefore || c.by == TBy::TriggerAfter) {
        const QString when = c.by == TBy::TriggerBefore ? QStringLiteral("BEFORE") : QStringLiteral("AFTER");
        switch (target.kind) {
        case TDriverKind::SQLite:
          exec(*t, QStringLiteral("CREATE TRIGGER %1_t %2 INSERT ON %1 WHEN NEW.id IN (6, 11) BEGIN SELECT RAISE(ABORT, "
                                  "'refused by trigger'); END")
                       .arg(table, when));
          break;
        case TDriverKind::PostgreSQL:
          exec(*t, QStringLiteral("CREATE OR REPLACE FUNCTION %1_f() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN IF NEW.id IN (6, 11) "
                                  "THEN RAISE EXCEPTION 'refused by trigger'; END IF; RETURN NEW; END$$")
                       .arg(table));
          exec(*t, QStringLiteral("CREATE TRIGGER %1_t %2 INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION %1_f()").arg(table, when));
          break;
        case TDriverKind::MariaDB:
          exec(*t, QStringLiteral("CREATE TRIGGER %1_t %2 INSERT ON %1 FOR EACH ROW IF NEW.id IN (6, 11) THEN SIGNAL "
                                  "SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by trigger'; END IF")
                       .arg(table, when));
          break;
        }
      }
      TExpFmt fmt = tableTemplate(from, to, QStringLiteral("SELECT id, name FROM %1 ORDER BY row").arg(sourceTable), table,
                                  {{QStringLiteral("id"), 1}, {QStringLiteral("name"), 1}});
      TXFerData run(nullptr);
      run.SetUnattended(true);
      run.SetMaxBlockRows(4);
      EXPECT_FALSE(run.Transfer(&fmt));
      EXPECT_EQ(run.UsedBlocks(), target.takesBack);
      // What the table holds, row by row against the source.
      const bool stands = !target.takesBack && (c.by == TBy::TriggerAfter || c.by == TBy::Lenient);
      std::multiset<QPair<int, QString>> expected, held;
      for (int row = 1; row <= 12; ++row) {
        QPair<int, QString> r = source[row - 1];
        if (bad.contains(row) && !stands)
          continue;
        if (bad.contains(row) && c.by == TBy::Lenient)
          r.second = tooLong.left(10);
        expected.insert(r);
      }
      for (const auto& r : readRows(*t, QStringLiteral("SELECT id, name FROM %1").arg(table), {SQL_C_CHAR, SQL_C_CHAR}))
        held.insert({r[0]->toInt(), QString::fromUtf8(*r[1])});
      EXPECT_EQ(held, expected);
      const QString log = QString::fromUtf8(fileBytes(run.GetErrorLogName()));
      EXPECT_EQ(reportedRecords(log), bad) << log.toStdString();
      EXPECT_EQ(log.count(QStringLiteral("The row is in the table as the server kept it")), stands ? 2 : 0) << log.toStdString();
      EXPECT_EQ(run.GetErrorCount(), 2);
      EXPECT_EQ(run.GetLandedCount(), 10);
      const QString counts = stands ? QStringLiteral("; 10 row(s) landed, 2 failed. 2 of the failed row(s) are in the table as "
                                                     "the server changed them.\r\n")
                                    : QStringLiteral("; 10 row(s) landed, 2 failed.\r\n");
      EXPECT_TRUE(log.contains(counts)) << log.toStdString();
      EXPECT_TRUE(log.endsWith(QStringLiteral("; Transfer failed.\r\n"))) << log.toStdString();
    }
}

TEST_F(XferData, ARunStoppedByALostTargetSaysWhatLandedAndWhatWasNotSent) {
  // The target's connection ends at row 2,601 (its trigger ends its own session): the five
  // blocks of 500 before it have landed; each row of the sixth fails until the error limit (100)
  // stops the run at row 2,600, so rows 2,601 to 3,000 were read and never sent, and the source's
  // rows after them never read. The last lines say so, and so does the unattended run's one line.
  KORVEL_REQUIRE_PG();
  const TSide from = sqliteSide(), to = pgSide();
  auto s = from.Connect();
  recreate(*s, QStringLiteral("kx57_lost_src"), QStringLiteral("id integer"));
  exec(*s, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3200) "
                          "INSERT INTO kx57_lost_src SELECT i FROM n"));
  auto t = to.Connect();
  recreate(*t, QStringLiteral("kx57_lost"), QStringLiteral("id integer"));
  exec(*t, QStringLiteral("CREATE OR REPLACE FUNCTION kx57_lost_f() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN IF NEW.id = "
                          "2601 THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; RETURN NEW; END$$"));
  exec(*t, QStringLiteral("CREATE TRIGGER kx57_lost_t BEFORE INSERT ON kx57_lost FOR EACH ROW EXECUTE FUNCTION kx57_lost_f()"));
  TExpFmt fmt = tableTemplate(from, to, QStringLiteral("SELECT id FROM kx57_lost_src ORDER BY id"), QStringLiteral("kx57_lost"),
                              {{QStringLiteral("id"), 1}});
  QString failure;
  EXPECT_FALSE(RunExportTemplate(fmt.GetFileName(), nullptr, failure));
  const auto count = readRows(*t, QStringLiteral("SELECT count(*), max(id) FROM kx57_lost"), {SQL_C_CHAR, SQL_C_CHAR});
  EXPECT_EQ(count[0][0], TCell("2500"));
  EXPECT_EQ(count[0][1], TCell("2500"));
  const QString log = QString::fromUtf8(fileBytes(fmt.GetFileName().replace(QStringLiteral(".ket"), QStringLiteral(".err"))));
  EXPECT_EQ(reportedRecords(log).size(), 100) << log.right(3000).toStdString();
  EXPECT_EQ(reportedRecords(log).value(0), 2501);
  EXPECT_EQ(reportedRecords(log).value(99), 2600);
  EXPECT_TRUE(log.contains(QStringLiteral("; 2500 row(s) landed, 100 failed.\r\n"))) << log.right(3000).toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("; The transfer stopped before the rest: 400 row(s) read up to record 3000 were not "
                                          "sent, and the rows after it were not read.\r\n")))
      << log.right(3000).toStdString();
  EXPECT_TRUE(log.endsWith(QStringLiteral("; Transfer failed.\r\n")));
  EXPECT_TRUE(failure.contains(QStringLiteral("100 of 3000 row(s) failed, 2500 landed, the run stopped before the rest "
                                              "(400 row(s) read were not sent), the first: ")))
      << failure.toStdString();
}

TEST_F(XferData, IntoMariaDBTheRowsOfABlockBeingSentAreToldBeforeThoseReadMeanwhile) {
  // Into MariaDB the next block is read while the one before it is sent. Twelve rows in blocks of
  // four: the target holds ids 3 and 10 already (the server refuses the rows that repeat them, and
  // their blocks go again row by row), and row 6 holds a text the integer column cannot take (it
  // fails as it is read, while the block of rows 1 to 4 is being sent). The log names the rows in
  // record order, the error limit stops the run at the row it names, the rows before it land and
  // the counts add up, as in a run that reads and sends by turns.
  KORVEL_REQUIRE_MARIA();
  struct TCase {
    int limit;
    QList<int> reported, landed;
    bool completed;
  };
  const TCase cases[] = {
      {100, {3, 6, 10}, {1, 2, 4, 5, 7, 8, 9, 11, 12}, true},
      {2, {3, 6}, {1, 2, 4}, false},
      {1, {3}, {1, 2}, false},
  };
  const TMariaInfo maria = MariaInfo();
  const TSide to{QStringLiteral("MariaDB"), maria.User, maria.Password, maria.Dsn, false};
  const TSide from = sqliteSide();
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(QStringLiteral("limit %1").arg(c.limit).toStdString());
    const QString source = QStringLiteral("kx_osrc%1").arg(++n), target = QStringLiteral("kx_odst%1").arg(n);
    auto s = from.Connect();
    recreate(*s, source, QStringLiteral("id integer, v text"));
    for (int id = 1; id <= 12; ++id)
      exec(*s, QStringLiteral("INSERT INTO %1 VALUES (%2, '%3')").arg(source).arg(id).arg(id == 6 ? QStringLiteral("six") : QString::number(id)));
    auto t = to.Connect();
    recreate(*t, target, QStringLiteral("id INT PRIMARY KEY, v INT"));
    exec(*t, QStringLiteral("INSERT INTO %1 VALUES (3, 0), (10, 0)").arg(target));
    Settings().MaxErrorsInExport = c.limit;
    TExpFmt fmt = tableTemplate(from, to, QStringLiteral("SELECT id, v FROM %1 ORDER BY id").arg(source), target,
                                {{QStringLiteral("id"), 1}, {QStringLiteral("v"), 1}});
    TXFerData run(nullptr);
    run.SetUnattended(true);
    run.SetMaxBlockRows(4);
    EXPECT_FALSE(run.Transfer(&fmt));
    EXPECT_TRUE(run.UsedBlocks());
    QList<int> landed;
    for (const auto& r : readRows(*t, QStringLiteral("SELECT id FROM %1 WHERE v > 0 ORDER BY id").arg(target), {SQL_C_CHAR}))
      landed << r[0]->toInt();
    EXPECT_EQ(landed, c.landed);
    const QString log = QString::fromUtf8(fileBytes(run.GetErrorLogName()));
    QList<int> reported;
    for (const QString& line : log.split(QStringLiteral("\r\n")))
      if (const int at = line.indexOf(QStringLiteral("Record number ")); at >= 0)
        reported << line.mid(at + 14).section(u' ', 0, 0).section(u':', 0, 0).toInt();
    EXPECT_EQ(reported, c.reported) << log.toStdString();
    EXPECT_EQ(run.GetErrorCount(), c.reported.size());
    EXPECT_EQ(run.GetLandedCount(), c.landed.size());
    EXPECT_EQ(log.contains(QStringLiteral("The transfer stopped after %1 failed row(s)").arg(c.limit)), !c.completed)
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("; %1 row(s) landed, %2 failed.\r\n").arg(c.landed.size()).arg(c.reported.size())))
        << log.toStdString();
  }
  Settings().MaxErrorsInExport = 100;
}

namespace {

// What a table transfer's unattended line says of its rows: failed, read, landed (-1 when it
// does not say).
struct TToldCounts {
  qint64 failed = -1, read = -1, landed = -1, unsent = 0;
};
TToldCounts toldCounts(const QString& failure) {
  TToldCounts c;
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("(\\d+) of (\\d+) row\\(s\\) failed, (\\d+) landed")).match(failure);
  if (m.hasMatch()) {
    c.failed = m.captured(1).toLongLong();
    c.read = m.captured(2).toLongLong();
    c.landed = m.captured(3).toLongLong();
  }
  const QRegularExpressionMatch u = QRegularExpression(QStringLiteral("\\((\\d+) row\\(s\\) read were not sent\\)")).match(failure);
  if (u.hasMatch())
    c.unsent = u.captured(1).toLongLong();
  return c;
}

// The first value of the first row of sql ("" when there is none).
QString firstValue(TDirectDB& db, const QString& sql) {
  const auto rows = readRows(db, sql, {SQL_C_CHAR});
  return rows.empty() || !rows[0][0] ? QString() : QString::fromUtf8(*rows[0][0]);
}

// Ends every session of database on the PostgreSQL or MariaDB test server but the one that ends
// them, as the server's administrator would: the way a connection is lost in the middle of a run.
void endSessions(TDriverKind kind, const QString& database) {
  if (kind == TDriverKind::PostgreSQL) {
    const TPgInfo pg = PgInfo();
    TDirectDB db(nullptr, pg.User, pg.Password, pg.Dsn, true);
    readRows(db, QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1' AND pid <> "
                                "pg_backend_pid()")
                     .arg(database),
             {SQL_C_CHAR});
    return;
  }
  const TMariaInfo maria = MariaInfo();
  TDirectDB db(nullptr, maria.User, maria.Password, maria.Dsn, true);
  const auto ids = readRows(db, QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = '%1' AND ID <> "
                                               "CONNECTION_ID()")
                                    .arg(database),
                            {SQL_C_CHAR});
  for (const auto& id : ids)
    exec(db, QStringLiteral("KILL CONNECTION ") + QString::fromUtf8(*id[0]));
}

// Each failed row's message in the error log, in order.
QStringList failedRowMessages(const QString& log) {
  QStringList out;
  for (const QString& line : log.split(QStringLiteral("\r\n")))
    if (const int at = line.indexOf(QStringLiteral(" generated an error. Message is: ")); at >= 0)
      out << line.mid(at + 33);
  return out;
}

} // namespace

TEST_F(XferData, TheErrorLimitTellsEveryRowReadAsLandedFailedOrNotSent) {
  // 1,500 source rows in blocks of 500 into a table whose trigger refuses ids 1,000 to 1,100:
  // rows 1 to 999 land, 1,000 to 1,099 fail and the limit (100) stops the run there, so that rows
  // 1,100 to 1,500, read, were never sent. Into MariaDB the block of 1,001 to 1,500 is read while
  // the one before it is sent, and the last block's failures reach the limit after the source's
  // last row: the rows read and not sent are told all the same.
  KORVEL_REQUIRE_PG();
  KORVEL_REQUIRE_MARIA();
  struct TCase {
    const char* label;
    TDriverKind kind;
    const char* engine;
  };
  const TCase cases[] = {
      {"PostgreSQL", TDriverKind::PostgreSQL, ""},
      {"MariaDB InnoDB", TDriverKind::MariaDB, "InnoDB"},
      {"MariaDB MyISAM", TDriverKind::MariaDB, "MyISAM"},
      {"MariaDB Aria", TDriverKind::MariaDB, "Aria"},
  };
  const TMariaInfo maria = MariaInfo();
  const TSide mariaSide{QStringLiteral("MariaDB"), maria.User, maria.Password, maria.Dsn, false};
  const TSide from = sqliteSide();
  auto s = from.Connect();
  recreate(*s, QStringLiteral("kx69_lim_src"), QStringLiteral("id integer"));
  exec(*s, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
                          "INSERT INTO kx69_lim_src SELECT i FROM n"));
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    const QString table = QStringLiteral("kx69_lim%1").arg(++n);
    const bool pg = c.kind == TDriverKind::PostgreSQL;
    const TSide to = pg ? pgSide() : mariaSide;
    auto t = to.Connect();
    t->ExecSQL(QStringLiteral("DROP TABLE IF EXISTS ") + table);
    t->CloseCursor();
    exec(*t, QStringLiteral("CREATE TABLE %1 (id integer)%2").arg(table, pg ? QString() : QStringLiteral(" ENGINE=") + c.engine));
    if (pg) {
      exec(*t, QStringLiteral("CREATE OR REPLACE FUNCTION %1_f() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN IF NEW.id "
                              "BETWEEN 1000 AND 1100 THEN RAISE EXCEPTION 'refused by trigger'; END IF; RETURN NEW; END$$")
                   .arg(table));
      exec(*t, QStringLiteral("CREATE TRIGGER %1_t BEFORE INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION %1_f()").arg(table));
    } else {
      exec(*t, QStringLiteral("CREATE TRIGGER %1_t BEFORE INSERT ON %1 FOR EACH ROW IF NEW.id BETWEEN 1000 AND 1100 THEN "
                              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by trigger'; END IF")
                   .arg(table));
    }
    TExpFmt fmt = tableTemplate(from, to, QStringLiteral("SELECT id FROM kx69_lim_src ORDER BY id"), table, {{QStringLiteral("id"), 1}});
    QString failure;
    EXPECT_FALSE(RunExportTemplate(fmt.GetFileName(), nullptr, failure));
    EXPECT_EQ(firstValue(*t, QStringLiteral("SELECT count(*) FROM %1 WHERE id < 1000").arg(table)), QStringLiteral("999"));
    EXPECT_EQ(firstValue(*t, QStringLiteral("SELECT count(*) FROM %1").arg(table)), QStringLiteral("999"));
    const QString log = QString::fromUtf8(fileBytes(fmt.GetFileName().replace(QStringLiteral(".ket"), QStringLiteral(".err"))));
    const QList<int> reported = reportedRecords(log);
    EXPECT_EQ(reported.size(), 100);
    EXPECT_EQ(reported.value(0), 1000);
    EXPECT_EQ(reported.value(99), 1099);
    EXPECT_TRUE(log.contains(QStringLiteral("; 999 row(s) landed, 100 failed.\r\n"))) << log.right(2000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("; The transfer stopped before the rest: 401 row(s) read up to record 1500 were "
                                            "not sent")))
        << log.right(2000).toStdString();
    EXPECT_TRUE(failure.contains(QStringLiteral("100 of 1500 row(s) failed, 999 landed, the run stopped before the rest (401 "
                                                "row(s) read were not sent), the first: ")))
        << failure.toStdString();
  }
}

TEST_F(XferData, ALostSourceEndsTheRunOnceSayingHowManyRowsWereRead) {
  // The source's session is ended from another connection while the run reads it (the rows read
  // from a cursor 2,000 at a time, long values read apart from their rows, MariaDB's rows a page
  // at a time): the run ends at once, aloud, saying how many rows it read; no failed read of the
  // lost connection is counted as a failed row; every row read has landed, failed or is told as
  // not sent, and the target holds those that landed.
  KORVEL_REQUIRE_PG();
  KORVEL_REQUIRE_MARIA();
  struct TCase {
    const char* label;
    TDriverKind kind;
    int rows;
    int endAt; // the progress count at which the session ends
  };
  const TCase cases[] = {
      {"PostgreSQL read from a cursor", TDriverKind::PostgreSQL, 10000, 1000},
      {"PostgreSQL values read apart", TDriverKind::PostgreSQL, 3, 0},
      {"MariaDB read a page at a time", TDriverKind::MariaDB, 12000, 1000},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    QString database;
    TSide from;
    from.name = QString::fromStdString(DriverKindName(c.kind));
    if (c.kind == TDriverKind::PostgreSQL) {
      const TPgInfo pg = PgInfo();
      NewPgDatabaseDsn(QStringLiteral("lostsrc"), &database);
      from.dsn = QStringLiteral("KT PG lost source %1").arg(++n);
      RegisterDsn(from.dsn, {QStringLiteral("Driver=PostgreSQL Unicode"), QStringLiteral("Servername=127.0.0.1"),
                             QStringLiteral("Port=") + pg.Port, QStringLiteral("Database=") + database,
                             QStringLiteral("UseDeclareFetch=1"), QStringLiteral("Fetch=2000")});
      from.user = pg.User;
      from.password = pg.Password;
      from.pg = true;
    } else {
      const TMariaInfo maria = MariaInfo();
      from.dsn = NewMariaDatabaseDsn(QStringLiteral("lostsrc"), &database);
      from.user = maria.User;
      from.password = maria.Password;
    }
    ASSERT_FALSE(database.isEmpty());
    auto s = from.Connect();
    if (c.rows > 100) {
      exec(*s, QStringLiteral("CREATE TABLE lost_src (id integer primary key, v varchar(1000))"));
      exec(*s, (from.pg ? QStringLiteral("INSERT INTO lost_src SELECT i, repeat('v', 1000) FROM generate_series(1, %1) i")
                        : QStringLiteral("INSERT INTO lost_src SELECT seq, repeat('v', 1000) FROM seq_1_to_%1"))
                   .arg(c.rows));
    } else {
      // Values past LongValueApartBytes are read apart from their rows.
      exec(*s, QStringLiteral("CREATE TABLE lost_src (id integer primary key, v text)"));
      exec(*s, QStringLiteral("INSERT INTO lost_src SELECT i, repeat('v', 5 * 1024 * 1024) FROM generate_series(1, %1) i").arg(c.rows));
    }
    s.reset();
    const TSide to = sqliteSide();
    auto t = to.Connect();
    exec(*t, QStringLiteral("CREATE TABLE got (id integer, v text)"));
    TExpFmt fmt = tableTemplate(from, to, QStringLiteral("SELECT id, v FROM lost_src"), QStringLiteral("got"),
                                {{QStringLiteral("id"), 1}, {QStringLiteral("v"), 1}});
    TProgressWindow window;
    const QString endAt = QStringLiteral("Records exported so far: %1").arg(c.endAt);
    window.Heard = [&](int wParam, const QString& text) {
      if (wParam == 1 && text == endAt)
        endSessions(c.kind, database);
    };
    QString failure;
    EXPECT_FALSE(RunExportTemplate(fmt.GetFileName(), &window, failure));
    const TToldCounts told = toldCounts(failure);
    ASSERT_GE(told.read, 0) << failure.toStdString();
    EXPECT_LT(told.read, c.rows) << failure.toStdString();
    EXPECT_LE(told.failed, 1) << "a read of the lost connection is no failed row: " << failure.toStdString();
    EXPECT_EQ(told.landed + told.failed + told.unsent, told.read) << failure.toStdString();
    EXPECT_EQ(firstValue(*t, QStringLiteral("SELECT count(*) FROM got")), QString::number(told.landed));
    EXPECT_TRUE(failure.contains(QStringLiteral("the source connection was lost after %1 row(s) read").arg(told.read)))
        << failure.toStdString();
    const QString log = QString::fromUtf8(fileBytes(fmt.GetFileName().replace(QStringLiteral(".ket"), QStringLiteral(".err"))));
    EXPECT_EQ(log.count(QStringLiteral("The source connection was lost after ")), 1) << log.right(3000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("; The transfer stopped before the rest: the source connection was lost after "
                                            "record %1.\r\n")
                                 .arg(told.read)))
        << log.right(3000).toStdString();
    EXPECT_TRUE(log.endsWith(QStringLiteral("; Transfer failed.\r\n")));
  }
}

TEST_F(XferData, RowsWhoseCommitMayHaveHappenedAreToldAsMaybeInTheTable) {
  // The target's session ends while a block of 500 rows commits (a deferred trigger ends it), so
  // that its COMMIT gets no answer: each row of that block may be in the table and is told so,
  // none of it as not sent, though the error limit (100) is reached inside it.
  KORVEL_REQUIRE_PG();
  const TSide from = sqliteSide(), to = pgSide();
  auto s = from.Connect();
  recreate(*s, QStringLiteral("kx69_commit_src"), QStringLiteral("id integer"));
  exec(*s, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
                          "INSERT INTO kx69_commit_src SELECT i FROM n"));
  auto t = to.Connect();
  recreate(*t, QStringLiteral("kx69_commit"), QStringLiteral("id integer"));
  exec(*t, QStringLiteral("CREATE OR REPLACE FUNCTION kx69_commit_f() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN IF NEW.id = "
                          "700 THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF; RETURN NULL; END$$"));
  exec(*t, QStringLiteral("CREATE CONSTRAINT TRIGGER kx69_commit_t AFTER INSERT ON kx69_commit DEFERRABLE INITIALLY DEFERRED "
                          "FOR EACH ROW EXECUTE FUNCTION kx69_commit_f()"));
  TExpFmt fmt = tableTemplate(from, to, QStringLiteral("SELECT id FROM kx69_commit_src ORDER BY id"), QStringLiteral("kx69_commit"),
                              {{QStringLiteral("id"), 1}});
  QString failure;
  EXPECT_FALSE(RunExportTemplate(fmt.GetFileName(), nullptr, failure));
  EXPECT_EQ(firstValue(*t, QStringLiteral("SELECT count(*) FROM kx69_commit")), QStringLiteral("500"));
  const QString log = QString::fromUtf8(fileBytes(fmt.GetFileName().replace(QStringLiteral(".ket"), QStringLiteral(".err"))));
  const QList<int> reported = reportedRecords(log);
  EXPECT_EQ(reported.size(), 500) << log.right(2000).toStdString();
  EXPECT_EQ(reported.value(0), 501);
  EXPECT_EQ(reported.value(499), 1000);
  EXPECT_TRUE(log.contains(QStringLiteral("; 500 row(s) landed, 500 failed. 500 of the failed row(s) may be in the table")))
      << log.right(2000).toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("were not sent"))) << log.right(2000).toStdString();
  const TToldCounts told = toldCounts(failure);
  EXPECT_EQ(told.failed, 500) << failure.toStdString();
  EXPECT_EQ(told.landed, 500) << failure.toStdString();
  EXPECT_EQ(told.unsent, 0) << failure.toStdString();
}

TEST_F(XferData, ARowTheServerKeptAsItsConnectionWasLostIsToldAsMaybeInTheTable) {
  // The target's session is ended while it inserts row 700 (its trigger after the row waits):
  // MyISAM and Aria may keep the row, which the run then tells as one that may be in the table;
  // InnoDB takes the block back with the session. Every later row fails on the lost connection
  // until the error limit, none of them said to be in the table; the table holds what landed and
  // what may be in it.
  KORVEL_REQUIRE_MARIA();
  struct TCase {
    const char* engine;
    int landed, maybe;
  };
  const TCase cases[] = {{"MyISAM", 699, 1}, {"Aria", 699, 1}, {"InnoDB", 500, 0}};
  const TSide from = sqliteSide();
  auto s = from.Connect();
  recreate(*s, QStringLiteral("kx69_kill_src"), QStringLiteral("id integer"));
  exec(*s, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
                          "INSERT INTO kx69_kill_src SELECT i FROM n"));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.engine);
    const TMariaInfo maria = MariaInfo();
    QString database;
    const TSide to{QStringLiteral("MariaDB"), maria.User, maria.Password, NewMariaDatabaseDsn(QStringLiteral("kill"), &database), false};
    auto t = to.Connect();
    exec(*t, QStringLiteral("CREATE TABLE got (id integer) ENGINE=") + c.engine);
    exec(*t, QStringLiteral("CREATE TRIGGER got_t AFTER INSERT ON got FOR EACH ROW IF NEW.id = 700 THEN SET @slept = SLEEP(30); "
                            "END IF"));
    // The session is ended from a thread of its own once the row's trigger waits.
    std::thread ender([&] {
      TDirectDB db(nullptr, maria.User, maria.Password, maria.Dsn, true);
      for (int i = 0; i < 600; ++i) {
        const QString id = firstValue(db, QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = '%1' AND "
                                                         "STATE = 'User sleep'")
                                              .arg(database));
        if (!id.isEmpty()) {
          db.ExecSQL(QStringLiteral("KILL CONNECTION ") + id);
          return;
        }
        QThread::msleep(50);
      }
    });
    TExpFmt fmt = tableTemplate(from, to, QStringLiteral("SELECT id FROM kx69_kill_src ORDER BY id"), QStringLiteral("got"),
                                {{QStringLiteral("id"), 1}});
    QString failure;
    EXPECT_FALSE(RunExportTemplate(fmt.GetFileName(), nullptr, failure));
    ender.join();
    // A row that may be in the table may be there or not (Aria may take it back as the statement ends).
    const int held = firstValue(*t, QStringLiteral("SELECT count(*) FROM got")).toInt();
    EXPECT_GE(held, c.landed);
    EXPECT_LE(held, c.landed + c.maybe);
    const QString log = QString::fromUtf8(fileBytes(fmt.GetFileName().replace(QStringLiteral(".ket"), QStringLiteral(".err"))));
    const QString counts = QStringLiteral("; %1 row(s) landed, 100 failed.").arg(c.landed) +
                           (c.maybe ? QStringLiteral(" %1 of the failed row(s) may be in the table").arg(c.maybe) : QStringLiteral("\r\n"));
    EXPECT_TRUE(log.contains(counts)) << log.right(3000).toStdString();
    const TToldCounts told = toldCounts(failure);
    EXPECT_EQ(told.landed, c.landed) << failure.toStdString();
    EXPECT_EQ(told.landed + told.failed + told.unsent, told.read) << failure.toStdString();
  }
}

TEST_F(XferData, ATargetLostWhileIdleFailsItsRowsInTheDriversWords) {
  // The target's session is ended before the first row is sent: every row fails in what the
  // driver said of the lost connection, the first as the others.
  KORVEL_REQUIRE_PG();
  KORVEL_REQUIRE_MARIA();
  for (const TDriverKind kind : {TDriverKind::PostgreSQL, TDriverKind::MariaDB}) {
    SCOPED_TRACE(DriverKindName(kind));
    QString database;
    TSide to;
    if (kind == TDriverKind::PostgreSQL) {
      const TPgInfo pg = PgInfo();
      to = {QStringLiteral("PostgreSQL"), pg.User, pg.Password, NewPgDatabaseDsn(QStringLiteral("idle"), &database), true};
    } else {
      const TMariaInfo maria = MariaInfo();
      to = {QStringLiteral("MariaDB"), maria.User, maria.Password, NewMariaDatabaseDsn(QStringLiteral("idle"), &database), false};
    }
    auto t = to.Connect();
    exec(*t, QStringLiteral("CREATE TABLE got (id integer)"));
    const TSide from = sqliteSide();
    auto s = from.Connect();
    recreate(*s, QStringLiteral("idle_src"), QStringLiteral("id integer"));
    exec(*s, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12) "
                            "INSERT INTO idle_src SELECT i FROM n"));
    TExpFmt fmt = tableTemplate(from, to, QStringLiteral("SELECT id FROM idle_src ORDER BY id"), QStringLiteral("got"),
                                {{QStringLiteral("id"), 1}});
    TProgressWindow window;
    window.Heard = [&](int wParam, const QString& text) {
      if (wParam == 1 && text == QStringLiteral("Records exported so far: 0"))
        endSessions(kind, database);
    };
    TXFerData run(&window);
    run.SetUnattended(true);
    EXPECT_FALSE(run.Transfer(&fmt));
    const QString log = QString::fromUtf8(fileBytes(run.GetErrorLogName()));
    const QStringList messages = failedRowMessages(log);
    EXPECT_EQ(messages.size(), 12) << log.toStdString();
    for (const QString& m : messages)
      EXPECT_FALSE(m.isEmpty() || m.startsWith(QStringLiteral("The driver gave no reason."))) << log.toStdString();
    EXPECT_EQ(run.GetLandedCount(), 0);
    t = to.Connect(); // its session was ended too
    EXPECT_EQ(firstValue(*t, QStringLiteral("SELECT count(*) FROM got")), QStringLiteral("0"));
  }
}

TEST_F(XferData, AnErrorLogThatCannotBeWrittenIsSaidWithItsPath) {
  // The .err beside the template is a symbolic link, which the run refuses: the unattended run's
  // line says that the log could not be written and where, not to see it.
  const TSide side = sqliteSide();
  const QString dir = NewTmpDir(QStringLiteral("errlink"));
  const planted::TPlantedLink link(dir + QStringLiteral("/e3.err"));
  ASSERT_TRUE(link.Planted());
  TExpFmt fmt(dir + QStringLiteral("/e3.ket"), TExpFmt::KindTable);
  fmt.SetTableTransfer(side.user, side.password, side.dsn, side.user, side.password, side.dsn, QStringLiteral("nowhere"),
                       QString(), QStringLiteral("SELECT 1 FROM no_such_table"), QStringLiteral("INSERT INTO nowhere (a) VALUES (?)"));
  fmt.SetTargetFields({{QStringLiteral("a"), 1}});
  ASSERT_TRUE(fmt.WriteToFile());
  QString failure;
  EXPECT_FALSE(RunExportTemplate(fmt.GetFileName(), nullptr, failure));
  EXPECT_FALSE(failure.contains(QStringLiteral("(see "))) << failure.toStdString();
  EXPECT_TRUE(failure.contains(QStringLiteral("the error log %1 could not be written: It is a symbolic link.").arg(link.Path())))
      << failure.toStdString();
  EXPECT_EQ(link.Damage(), QString());
}
