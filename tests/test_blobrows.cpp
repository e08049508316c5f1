// Blobs of many lengths in one table, in random row order, on every path and all three drivers:
// lengths around the drivers' piece and buffer sizes (0, 1, 2, 509..513, 600, 1,500, 4,096,
// 300,000 bytes), random bytes with NUL bytes within the first 1,024 bytes and past them, long
// values before short ones and short before long, NULLs and empty values among them. The table is
// moved by transfer from each driver into each (SQLite blob, PostgreSQL bytea, MariaDB LONGBLOB),
// and read back by the INSERT script (replayed on its own server), the text export, the unattended
// output (-q ... -o) and a data comparison of PostgreSQL against MariaDB; and a comparison of two
// SQLite tables looks up keys of many lengths, as texts and as blobs, block after block. What
// lands is read by the target server itself (its length and hex digits); a file must hold each
// long value whole. The rows come from a fixed seed, so a failure names the same row every run.
#include "compare/DataDiffEngine.h"
#include "core/Todbc.h"
#include "export/ExpToScriptGen.h"
#include "export/Xferdata.h"
#include "export/XferdataFmt.h"
#include "support/TestSupport.h"
#include "test_script_shared.h"

#include <QFile>
#include <QProcess>

#include <map>
#include <optional>
#include <random>
#include <vector>

namespace {

constexpr quint32 Seed = 56;
constexpr int RowCount = 1400;
// A value at least this long is looked for whole in the files (shorter ones could be found by
// chance elsewhere in them).
constexpr qsizetype LongEnough = 509;

using TBlob = std::optional<QByteArray>; // nullopt: NULL

// The rows, id 1 upwards. First the rows that showed the faults: a blob of 600 bytes after short
// ones and short ones after it, a short one after an empty one and a NULL, a value with a NUL at
// byte 3 and 2,000 bytes after it; then rows of random lengths and bytes in random order.
const std::vector<TBlob>& Blobs() {
  static const std::vector<TBlob> rows = [] {
    std::mt19937 random(Seed);
    auto bytes = [&random](qsizetype n, bool nulEarly) {
      QByteArray b(n, '\0');
      for (qsizetype i = 0; i < n; ++i)
        b[i] = char(random() & 0xff);
      // Random bytes hold a NUL about every 256 bytes; some values get none in their first piece.
      if (!nulEarly)
        for (qsizetype i = 0; i < std::min<qsizetype>(n, 1100); ++i)
          if (b[i] == '\0')
            b[i] = 'n';
      return b;
    };
    std::vector<TBlob> out = {QByteArray("\x01", 1),
                              QByteArray("\x09\x09", 2),
                              QByteArray(600, '\0'),
                              QByteArray("\x01\x02\x03\x04\x05", 5),
                              QByteArray("\x0a\x0b\x0c", 3),
                              QByteArray(),
                              std::nullopt,
                              QByteArray("\x41\x00", 2),
                              QByteArray("abc", 3) + QByteArray(1, '\0') + QByteArray(2000, 'x') + "END"};
    const qsizetype lengths[] = {0, 1, 2, 509, 510, 511, 512, 513, 600, 1500, 4096, 300000};
    std::vector<TBlob> rest;
    for (int i = 0; i < RowCount; ++i) {
      const quint32 pick = random() % 100;
      if (pick < 6) {
        rest.push_back(std::nullopt);
        continue;
      }
      // Mostly short values, so that blocks of many rows run one after another; now and then one
      // of the lengths above (300,000 bytes three times in all).
      qsizetype n = pick < 60 ? qsizetype(random() % 40) : lengths[random() % (std::size(lengths) - 1)];
      if (i % (RowCount / 3) == RowCount / 6)
        n = 300000;
      rest.push_back(bytes(n, random() % 4 != 0));
    }
    std::shuffle(rest.begin(), rest.end(), random);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  }();
  return rows;
}

QByteArray Hex(const QByteArray& b) { return b.toHex().toUpper(); }

// A database of a driver for this program, one per role (hint): a fresh SQLite file, or a fresh
// database on the server of the test command.
struct TPlace {
  TDriverKind kind = TDriverKind::SQLite;
  QString dsn, user, password;
};

TPlace Place(TDriverKind kind, const QString& hint) {
  static std::map<std::pair<TDriverKind, QString>, TPlace> made;
  auto it = made.find({kind, hint});
  if (it != made.end())
    return it->second;
  TPlace p;
  p.kind = kind;
  switch (kind) {
  case TDriverKind::SQLite:
    p.dsn = NewSqliteDsn(nullptr, hint);
    p.user = QStringLiteral("u");
    break;
  case TDriverKind::PostgreSQL:
    p.dsn = NewPgDatabaseDsn(hint);
    p.user = PgInfo().User;
    p.password = PgInfo().Password;
    break;
  case TDriverKind::MariaDB:
    p.dsn = NewMariaDatabaseDsn(hint);
    p.user = MariaInfo().User;
    p.password = MariaInfo().Password;
    break;
  }
  made[{kind, hint}] = p;
  return p;
}

std::unique_ptr<TDirectDB> Connect(const TPlace& p) {
  auto db = std::make_unique<TDirectDB>(nullptr, p.user, p.password, p.dsn, true);
  EXPECT_TRUE(db->IsConnected()) << p.dsn.toStdString();
  return db;
}

::testing::AssertionResult Exec(TDirectDB& db, const QByteArray& sql) {
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, db.GetHDBC(), &st)))
    return ::testing::AssertionFailure() << "no statement handle";
  const SQLRETURN rc = SQLExecDirect(st, (SQLCHAR*)sql.constData(), SQLINTEGER(sql.size()));
  const QString why = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA ? QString() : db.GetErrorText(SQL_HANDLE_STMT, st, 2);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  if (why.isEmpty())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << sql.left(300).toStdString() << "\n" << why.toStdString();
}

QString BlobType(TDriverKind kind) {
  switch (kind) {
  case TDriverKind::SQLite: return QStringLiteral("blob");
  case TDriverKind::PostgreSQL: return QStringLiteral("bytea");
  case TDriverKind::MariaDB: break;
  }
  return QStringLiteral("LONGBLOB");
}

QByteArray Literal(TDriverKind kind, const TBlob& v) {
  if (!v)
    return "NULL";
  const QByteArray hex = v->toHex();
  return kind == TDriverKind::PostgreSQL ? "decode('" + hex + "', 'hex')" : "X'" + hex + "'";
}

// Makes table (id, b) on the place's database, with the rows when filled.
void MakeTable(const TPlace& p, const QString& table, bool filled) {
  auto db = Connect(p);
  ASSERT_TRUE(Exec(*db, QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, b %2)").arg(table, BlobType(p.kind)).toUtf8()));
  if (!filled)
    return;
  ASSERT_TRUE(Exec(*db, "BEGIN"));
  const std::vector<TBlob>& rows = Blobs();
  for (size_t i = 0; i < rows.size(); ++i)
    ASSERT_TRUE(Exec(*db, "INSERT INTO " + table.toUtf8() + " VALUES (" + QByteArray::number(qulonglong(i + 1)) + ", " +
                              Literal(p.kind, rows[i]) + ")"));
  ASSERT_TRUE(Exec(*db, "COMMIT"));
}

// The rows of table as the server itself reads them: id -> its length and hex digits (nullopt:
// NULL). Read as characters in pieces of the buffer's size less the terminator (hex digits only).
std::map<int, std::optional<std::pair<qsizetype, QByteArray>>> Landed(const TPlace& p, const QString& table) {
  const QString hex = p.kind == TDriverKind::PostgreSQL ? QStringLiteral("upper(encode(b, 'hex'))") : QStringLiteral("hex(b)");
  const QString length = p.kind == TDriverKind::PostgreSQL ? QStringLiteral("octet_length(b)") : QStringLiteral("length(b)");
  auto db = Connect(p);
  std::map<int, std::optional<std::pair<qsizetype, QByteArray>>> out;
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, db->GetHDBC(), &st);
  const QByteArray sql = QStringLiteral("SELECT id, %1, %2 FROM %3").arg(length, hex, table).toUtf8();
  EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)sql.constData(), SQLINTEGER(sql.size())))) << sql.toStdString();
  std::vector<char> buf(1 << 16);
  while (SQL_SUCCEEDED(SQLFetch(st))) {
    SQLINTEGER id = 0;
    SQLBIGINT n = 0;
    SQLLEN ind = 0, nInd = 0;
    SQLGetData(st, 1, SQL_C_SLONG, &id, 0, &ind);
    SQLGetData(st, 2, SQL_C_SBIGINT, &n, 0, &nInd);
    QByteArray digits;
    for (;;) {
      const SQLRETURN rc = SQLGetData(st, 3, SQL_C_CHAR, buf.data(), SQLLEN(buf.size()), &ind);
      if (!SQL_SUCCEEDED(rc) || ind == SQL_NULL_DATA)
        break;
      const SQLLEN room = SQLLEN(buf.size()) - 1;
      digits.append(buf.data(), (ind == SQL_NO_TOTAL || ind > room) ? room : ind);
      if (rc == SQL_SUCCESS)
        break;
    }
    if (nInd == SQL_NULL_DATA)
      out[id] = std::nullopt;
    else
      out[id] = std::make_pair(qsizetype(n), digits);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return out;
}

// Every row of table holds its value of Blobs(); the first rows that differ, else success.
::testing::AssertionResult HoldsTheBlobs(const TPlace& p, const QString& table) {
  const auto landed = Landed(p, table);
  const std::vector<TBlob>& rows = Blobs();
  std::string wrong;
  int count = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int id = int(i + 1);
    const auto it = landed.find(id);
    std::string why;
    if (it == landed.end())
      why = "missing";
    else if (rows[i].has_value() != it->second.has_value())
      why = rows[i] ? "NULL" : "not NULL";
    else if (rows[i] && (it->second->first != rows[i]->size() || it->second->second != Hex(*rows[i])))
      why = std::to_string(it->second->first) + " bytes " + it->second->second.left(16).toStdString() + "... for " +
            std::to_string(rows[i]->size()) + " bytes " + Hex(*rows[i]).left(16).toStdString() + "...";
    if (!why.empty() && ++count <= 5)
      wrong += "\n  row " + std::to_string(id) + ": " + why;
  }
  if (landed.size() != rows.size())
    wrong += "\n  " + std::to_string(landed.size()) + " rows for " + std::to_string(rows.size());
  if (wrong.empty())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " row(s) wrong in " << table.toStdString() << wrong;
}

// Each value of at least LongEnough bytes is in the file whole: as its bytes (in a quoted field
// with its double quotes doubled; the text export drops the blanks at a field's ends), or as its
// hex digits.
::testing::AssertionResult HoldsTheLongBlobs(const QString& path) {
  const QByteArray file = ReadTestFile(path);
  const QByteArray upper = file.toUpper();
  const std::vector<TBlob>& rows = Blobs();
  std::string wrong;
  int count = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i] || rows[i]->size() < LongEnough)
      continue;
    QByteArray trimmed = *rows[i];
    while (trimmed.startsWith(' '))
      trimmed.remove(0, 1);
    while (trimmed.endsWith(' '))
      trimmed.chop(1);
    QByteArray quoted = trimmed;
    quoted.replace('"', "\"\"");
    if (file.contains(*rows[i]) || file.contains(trimmed) || file.contains(quoted) || upper.contains(Hex(*rows[i])))
      continue;
    if (++count <= 5)
      wrong += "\n  row " + std::to_string(i + 1) + " of " + std::to_string(rows[i]->size()) + " bytes";
  }
  if (wrong.empty())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " long value(s) not whole in " << path.toStdString() << " ("
                                       << file.size() << " bytes)" << wrong;
}

// The source table "blobs" of each driver, made once.
const TPlace& Source(TDriverKind kind) {
  static std::map<TDriverKind, TPlace> made;
  auto it = made.find(kind);
  if (it == made.end()) {
    TPlace p = Place(kind, QStringLiteral("blobs"));
    MakeTable(p, QStringLiteral("blobs"), true);
    EXPECT_TRUE(HoldsTheBlobs(p, QStringLiteral("blobs"))) << "the fixture itself";
    it = made.emplace(kind, p).first;
  }
  return it->second;
}

std::string KindName(TDriverKind kind) { return DriverKindName(kind); }

// ---- Transfers: every pair of drivers ------------------------------------------------------------

struct TPair {
  TDriverKind from, to;
};

class BlobTransfer : public ::testing::TestWithParam<TPair> {
protected:
  void SetUp() override {
    Prompts().Clear();
    KORVEL_REQUIRE_DRIVER(GetParam().from);
    KORVEL_REQUIRE_DRIVER(GetParam().to);
  }
};

TEST_P(BlobTransfer, EveryBlobLandsWhole) {
  const TPlace& from = Source(GetParam().from);
  const TPlace to = Place(GetParam().to, QStringLiteral("copies"));
  const QString table = QStringLiteral("from_%1").arg(QString::fromStdString(KindName(GetParam().from)).toLower());
  MakeTable(to, table, false);
  const QString dir = NewTmpDir(QStringLiteral("transfer"));
  TExpFmt fmt(dir + QStringLiteral("/transfer.ket"), TExpFmt::KindTable);
  fmt.SetTableTransfer(from.user, from.password, from.dsn, to.user, to.password, to.dsn, table, QString(),
                       QStringLiteral("SELECT id, b FROM blobs"),
                       QStringLiteral("INSERT INTO %1 (id,b) VALUES (?)").arg(table));
  fmt.SetTargetFields({TExpField{QStringLiteral("id"), 1}, TExpField{QStringLiteral("b"), 1}});
  TXFerData run(nullptr);
  run.SetUnattended(true);
  ASSERT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
  EXPECT_TRUE(HoldsTheBlobs(to, table));
}

std::vector<TPair> Pairs() {
  std::vector<TPair> out;
  for (TDriverKind from : AllDriverKinds())
    for (TDriverKind to : AllDriverKinds())
      out.push_back({from, to});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Drivers, BlobTransfer, ::testing::ValuesIn(Pairs()), [](const ::testing::TestParamInfo<TPair>& i) {
  return KindName(i.param.from) + "_to_" + KindName(i.param.to);
});

// ---- Reading back: the INSERT script, the text export, the unattended output ---------------------

class BlobRead : public ::testing::TestWithParam<TDriverKind> {
protected:
  void SetUp() override {
    Prompts().Clear();
    KORVEL_REQUIRE_DRIVER(GetParam());
  }
};

TEST_P(BlobRead, TheInsertScriptStoresEveryBlobWhole) {
  const TPlace& p = Source(GetParam());
  MakeTable(p, QStringLiteral("scripted"), false);
  auto db = Connect(p);
  TExportToScript settings;
  settings.SetQuery(QStringLiteral("SELECT id, b FROM blobs"));
  settings.SetTableName(QStringLiteral("scripted"));
  settings.SetNewLineMode(NLAsIs);
  TLineList out;
  ASSERT_EQ(GenerateInsertScript(settings, db.get(), out, nullptr), int(Blobs().size()));
  int statements = 0;
  ASSERT_TRUE(Exec(*db, "BEGIN"));
  for (const QByteArray& line : out.lines)
    if (line.startsWith("INSERT INTO")) {
      ++statements;
      ASSERT_TRUE(Exec(*db, line));
    }
  ASSERT_TRUE(Exec(*db, "COMMIT"));
  EXPECT_EQ(statements, int(Blobs().size()));
  EXPECT_TRUE(HoldsTheBlobs(p, QStringLiteral("scripted")));
}

TEST_P(BlobRead, TheTextExportHoldsEveryLongBlobWhole) {
  const TPlace& p = Source(GetParam());
  const QString dir = NewTmpDir(QStringLiteral("text"));
  const QString output = dir + QStringLiteral("/out.txt");
  TExpFmt fmt(dir + QStringLiteral("/export.ket"), TExpFmt::KindText);
  fmt.SetTextExport(p.user, p.password, p.dsn, output, QStringLiteral(","), false, false,
                    QStringLiteral("SELECT id, b FROM blobs ORDER BY id"), 0);
  TXFerData run(nullptr);
  run.SetUnattended(true);
  ASSERT_TRUE(run.Transfer(&fmt)) << run.GetFailureText().toStdString();
  EXPECT_TRUE(HoldsTheLongBlobs(output));
}

TEST_P(BlobRead, TheUnattendedOutputHoldsEveryLongBlobWhole) {
  const TPlace& p = Source(GetParam());
  const QString dir = NewTmpDir(QStringLiteral("q"));
  const QString script = dir + QStringLiteral("/s.sql"), output = dir + QStringLiteral("/out.txt");
  ASSERT_TRUE(WriteTestFile(script, "SELECT id, b FROM blobs ORDER BY id\n"));
  QProcess run;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert(QStringLiteral("KORVEL_WRITABLE_DIR"), NewTmpDir(QStringLiteral("writable")));
  e.insert(QStringLiteral("XDG_CONFIG_HOME"), NewTmpDir(QStringLiteral("config")));
  e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  e.insert(QStringLiteral("KORVEL_PASSWORD"), p.password);
  run.setProcessEnvironment(e);
  run.setWorkingDirectory(dir);
  run.start(BuildDir() + QStringLiteral("/korvel"),
            {QStringLiteral("-d") + p.dsn, QStringLiteral("-u") + p.user, QStringLiteral("-q") + script,
             QStringLiteral("-o") + output, QStringLiteral("-a")});
  ASSERT_TRUE(run.waitForFinished(120000));
  ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
  EXPECT_TRUE(HoldsTheLongBlobs(output));
}

INSTANTIATE_TEST_SUITE_P(Drivers, BlobRead, ::testing::ValuesIn(AllDriverKinds()),
                         [](const ::testing::TestParamInfo<TDriverKind>& i) { return KindName(i.param); });

// ---- A data comparison of the same blobs, PostgreSQL against MariaDB ------------------------------

TEST(BlobCompare, TheSameBlobsOnPostgreSQLAndMariaDBAreEqual) {
  Prompts().Clear();
  KORVEL_REQUIRE_PG();
  KORVEL_REQUIRE_MARIA();
  const TPlace& a = Source(TDriverKind::PostgreSQL);
  const TPlace& b = Source(TDriverKind::MariaDB);
  TDataDifferentiator e;
  e.setConnectionA(new TDirectDB(nullptr, a.user, a.password, a.dsn, true));
  e.setConnectionB(new TDirectDB(nullptr, b.user, b.password, b.dsn, true));
  auto* h = new TDFTableHolder;
  h->tableName = QStringLiteral("blobs");
  h->selected = true;
  e.getTables() << h;
  e.loadTableFields(h);
  ASSERT_EQ(h->fields.size(), 2);
  h->fields.at(0)->isKey = true;
  e.setReportFileName(NewTmpDir(QStringLiteral("compare")) + QStringLiteral("/r.htm"));
  ASSERT_TRUE(e.run(nullptr)) << e.lastError().toStdString();
  EXPECT_FALSE(e.runFailed());
  // Values longer than the comparison's limit are compared up to it: those rows are said so, and
  // no row differs.
  int longer = 0;
  for (const TBlob& v : Blobs())
    longer += v && v->size() > 32000 ? 1 : 0;
  QStringList other;
  int partly = 0;
  for (const TDFResultRecord* r : e.getResults()) {
    if (r->status == DFPartlyCompared)
      ++partly;
    else
      other << TDataDifferentiator::statusText(r) + u'|' + r->keyClause;
  }
  EXPECT_EQ(other, QStringList()) << other.size() << " row(s) differ";
  EXPECT_EQ(partly, longer);
}

// SQLite's keys are looked up by their bytes, in blocks of rows one statement after another: keys
// of many lengths in random order are each found, the same table on both sides giving no row.
TEST(BlobCompare, SQLiteKeysOfManyLengthsAreEachFound) {
  Prompts().Clear();
  std::mt19937 random(Seed);
  QList<QByteArray> keys;
  for (int i = 0; i < RowCount; ++i) {
    QByteArray k = QByteArray::number(i) + '-';
    k += QByteArray(qsizetype(random() % 60), char('a' + random() % 26));
    keys << k;
  }
  std::shuffle(keys.begin(), keys.end(), random);
  TPlace sides[2] = {Place(TDriverKind::SQLite, QStringLiteral("keysA")), Place(TDriverKind::SQLite, QStringLiteral("keysB"))};
  for (const TPlace& p : sides) {
    auto db = Connect(p);
    ASSERT_TRUE(Exec(*db, "CREATE TABLE keyed (k text PRIMARY KEY, k2 blob, v integer)"));
    ASSERT_TRUE(Exec(*db, "BEGIN"));
    for (qsizetype i = 0; i < keys.size(); ++i)
      ASSERT_TRUE(Exec(*db, "INSERT INTO keyed VALUES ('" + keys[i] + "', X'" + keys[i].toHex() + "', " +
                                QByteArray::number(i) + ")"));
    ASSERT_TRUE(Exec(*db, "COMMIT"));
  }
  // Keyed by the text, then by the blob.
  for (const int keyField : {0, 1}) {
    TDataDifferentiator e;
    e.setConnectionA(new TDirectDB(nullptr, sides[0].user, sides[0].password, sides[0].dsn, true));
    e.setConnectionB(new TDirectDB(nullptr, sides[1].user, sides[1].password, sides[1].dsn, true));
    auto* h = new TDFTableHolder;
    h->tableName = QStringLiteral("keyed");
    h->selected = true;
    e.getTables() << h;
    e.loadTableFields(h);
    ASSERT_EQ(h->fields.size(), 3);
    for (int f = 0; f < 3; ++f)
      h->fields.at(f)->isKey = f == keyField;
    e.setReportFileName(NewTmpDir(QStringLiteral("keys")) + QStringLiteral("/r.htm"));
    ASSERT_TRUE(e.run(nullptr)) << e.lastError().toStdString();
    EXPECT_FALSE(e.runFailed());
    QStringList found;
    for (const TDFResultRecord* r : e.getResults())
      found << TDataDifferentiator::statusText(r) + u'|' + r->keyClause;
    EXPECT_EQ(found.size(), 0) << "keyed by " << h->fields.at(keyField)->fieldName.toStdString() << ": "
                               << found.mid(0, 5).join(QStringLiteral("; ")).toStdString();
  }
}

} // namespace
