// TBlockInsert on both drivers: rows land with their own values whatever the block size, a block
// holding a failing row (first, in the middle, in the last short block) lands every other row and
// reports each failing row once in row order, the caller's limit stops the rows after it, names
// that need quoting reach the right table, long values go in pieces at execution, and bytes of
// many lengths land with their own lengths block after block.
#include "core/BlockInsert.h"
#include "core/SqlText.h"
#include "core/Todbc.h"
#include "support/HostileNames.h"
#include "support/Statements.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>

#include <cstring>
#include <map>
#include <vector>

namespace {

using TSide = TDriverSide;
std::vector<TSide> sides() { return DriverSides(); }

// The PostgreSQL side.
TSide PgSide() {
  for (const TSide& s : sides())
    if (s.is(TDriverKind::PostgreSQL))
      return s;
  return TSide();
}

void exec(TDirectDB& db, const QString& sql) {
  EXPECT_TRUE(db.ExecSQL(sql)) << sql.toStdString() << "\n" << db.GetErrorList().value(0).message.toStdString();
  db.CloseCursor();
}

// Column-wise buffers of an (id integer, name varchar) insert.
struct TBuffers {
  static constexpr SQLLEN NameWidth = 64;
  int rows;
  std::vector<SQLINTEGER> ids;
  std::vector<SQLLEN> idInd;
  std::vector<char> names;
  std::vector<SQLLEN> nameInd;
  explicit TBuffers(int n) : rows(n), ids(size_t(n)), idInd(size_t(n)), names(size_t(n * NameWidth)), nameInd(size_t(n)) {}
  QList<TBlockInsert::TColumn> Columns(const QString& id = QStringLiteral("id"), const QString& name = QStringLiteral("name")) {
    TBlockInsert::TColumn a;
    a.name = id;
    a.cType = SQL_C_LONG;
    a.sqlType = SQL_INTEGER;
    a.columnSize = 10;
    a.values = reinterpret_cast<char*>(ids.data());
    a.width = sizeof(SQLINTEGER);
    a.indicators = idInd.data();
    TBlockInsert::TColumn b;
    b.name = name;
    b.cType = SQL_C_CHAR;
    b.sqlType = SQL_VARCHAR;
    b.columnSize = 40;
    b.values = names.data();
    b.width = NameWidth;
    b.indicators = nameInd.data();
    return {a, b};
  }
  // Row r of the buffers holds id and "name <id>" (NULL for ids divisible by 7).
  void Set(int r, int id) {
    ids[size_t(r)] = id;
    idInd[size_t(r)] = 0;
    if (id % 7 == 0) {
      nameInd[size_t(r)] = SQL_NULL_DATA;
      return;
    }
    const QByteArray v = "name " + QByteArray::number(id);
    std::memcpy(names.data() + r * NameWidth, v.constData(), size_t(v.size()));
    nameInd[size_t(r)] = v.size();
  }
};

// id -> name ("NULL" for NULL) of every row of the table.
std::map<int, QString> tableRows(TDirectDB& db, const QString& from) {
  std::map<int, QString> rows;
  EXPECT_TRUE(db.ExecSQL(QStringLiteral("SELECT id, name FROM ") + from));
  while (db.Fetch())
    rows[db.GetData(1, 100, QString()).toInt()] = db.GetData(2, 100, QStringLiteral("NULL"));
  db.CloseCursor();
  return rows;
}

QString expectedName(int id) { return id % 7 == 0 ? QStringLiteral("NULL") : QStringLiteral("name %1").arg(id); }

} // namespace

TEST(BlockInsert, RowsLandWithTheirOwnValuesAtEveryBlockSize) {
  for (const TSide& side : sides())
    for (int blockRows : {1, 3, 250}) {
      SCOPED_TRACE(QStringLiteral("%1, blocks of %2").arg(side.name).arg(blockRows).toStdString());
      TDirectDB db(nullptr, side.user, side.password, side.dsn, true);
      ASSERT_TRUE(db.IsConnected());
      exec(db, QStringLiteral("DROP TABLE IF EXISTS kbi_rows"));
      exec(db, QStringLiteral("CREATE TABLE kbi_rows (id integer primary key, name varchar(40))"));
      TBuffers buf(blockRows);
      TBlockInsert ins(&db, QString(), QStringLiteral("kbi_rows"), buf.Columns(), blockRows);
      ASSERT_TRUE(ins.Prepare()) << ins.LastError().toStdString();
      EXPECT_EQ(ins.BlockRows(), blockRows);
      int failures = 0;
      ins.SetRowFailed([&](int, const QString&) { ++failures; return true; });
      const int total = 300;
      for (int id = 1; id <= total;) {
        const int n = std::min(blockRows, total - id + 1);
        for (int r = 0; r < n; ++r)
          buf.Set(r, id + r);
        const TBlockInsert::TResult res = ins.Insert(n);
        EXPECT_EQ(res.inserted, n);
        id += n;
      }
      EXPECT_EQ(failures, 0);
      const auto rows = tableRows(db, QStringLiteral("kbi_rows"));
      ASSERT_EQ(rows.size(), size_t(total));
      for (const auto& [id, name] : rows)
        EXPECT_EQ(name, expectedName(id)) << id;
    }
}

TEST(BlockInsert, FailingRowsAreFoundAndTheLimitStops) {
  // Ten rows in blocks of four (4, 4 and a short 2). The table holds some ids already (a unique
  // key): those rows fail; every other row lands, each failure is told once with its row.
  struct TCase {
    const char* label;
    QList<int> taken;     // ids already in the table
    int stopAfter;        // the callback says stop at this failure (0: never)
    QList<int> landed;    // ids inserted by the run
    QList<int> reported;  // ids reported failed, in order
  };
  const TCase cases[] = {
      {"failing row in the middle of a block", {6}, 0, {1, 2, 3, 4, 5, 7, 8, 9, 10}, {6}},
      {"failing row at the start of a block", {1, 5}, 0, {2, 3, 4, 6, 7, 8, 9, 10}, {1, 5}},
      {"failing row in the last short block", {10}, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {10}},
      {"every row of a block fails", {5, 6, 7, 8}, 0, {1, 2, 3, 4, 9, 10}, {5, 6, 7, 8}},
      {"the limit stops after the second failure", {2, 6, 9}, 2, {1, 3, 4, 5}, {2, 6}},
      {"the limit stops at the first failure", {3}, 1, {1, 2}, {3}},
  };
  for (const TSide& side : sides())
    for (const TCase& c : cases) {
      SCOPED_TRACE((side.name + QStringLiteral(": ") + QString::fromLatin1(c.label)).toStdString());
      TDirectDB db(nullptr, side.user, side.password, side.dsn, true);
      ASSERT_TRUE(db.IsConnected());
      exec(db, QStringLiteral("DROP TABLE IF EXISTS kbi_fail"));
      exec(db, QStringLiteral("CREATE TABLE kbi_fail (id integer primary key, name varchar(40))"));
      for (int id : c.taken)
        exec(db, QStringLiteral("INSERT INTO kbi_fail VALUES (%1, 'before')").arg(id));
      TBuffers buf(4);
      TBlockInsert ins(&db, QString(), QStringLiteral("kbi_fail"), buf.Columns(), 4);
      ASSERT_TRUE(ins.Prepare()) << ins.LastError().toStdString();
      QList<int> reported;
      int first = 1;
      ins.SetRowFailed([&](int row, const QString& message) {
        reported << first + row;
        EXPECT_FALSE(message.isEmpty());
        return c.stopAfter == 0 || reported.size() < c.stopAfter;
      });
      bool stopped = false;
      for (first = 1; first <= 10 && !stopped;) {
        const int n = std::min(4, 10 - first + 1);
        for (int r = 0; r < n; ++r)
          buf.Set(r, first + r);
        const TBlockInsert::TResult res = ins.Insert(n);
        stopped = res.stopped;
        if (!stopped) {
          EXPECT_EQ(res.inserted + res.failed, n);
        }
        first += n;
      }
      EXPECT_EQ(stopped, c.stopAfter != 0);
      EXPECT_EQ(reported, c.reported);
      QList<int> landed;
      for (const auto& [id, name] : tableRows(db, QStringLiteral("kbi_fail")))
        if (name != QStringLiteral("before")) {
          landed << id;
          EXPECT_EQ(name, expectedName(id)) << id;
        }
      EXPECT_EQ(landed, c.landed);
    }
}

TEST(BlockInsert, NamesThatNeedQuotesReachTheirTable) {
  for (const TSide& side : sides()) {
    TDirectDB db(nullptr, side.user, side.password, side.dsn, true);
    ASSERT_TRUE(db.IsConnected());
    const TSqlText& q = db.SqlText();
    exec(db, QStringLiteral("DROP TABLE IF EXISTS victim"));
    exec(db, QStringLiteral("CREATE TABLE victim (id integer)"));
    for (const hostile::TNameCase& n : hostile::Names()) {
      SCOPED_TRACE((side.name + QStringLiteral(": ") + QString::fromLatin1(n.label)).toStdString());
      const QString owner = side.is(TDriverKind::PostgreSQL) ? QStringLiteral("public") : QString();
      exec(db, QStringLiteral("DROP TABLE IF EXISTS ") + q.Name(owner, n.name));
      exec(db, QStringLiteral("CREATE TABLE ") + q.Name(owner, n.name) + QStringLiteral(" (id integer, ") +
                   q.Name(n.name + QStringLiteral(" col")) + QStringLiteral(" varchar(40))"));
      TBuffers buf(2);
      TBlockInsert ins(&db, owner, n.name, buf.Columns(QStringLiteral("id"), n.name + QStringLiteral(" col")), 2);
      ASSERT_TRUE(ins.Prepare()) << ins.LastError().toStdString();
      buf.Set(0, 1);
      buf.Set(1, 2);
      EXPECT_EQ(ins.Insert(2).inserted, 2);
      buf.Set(0, 3);
      EXPECT_EQ(ins.Insert(1).inserted, 1);
      EXPECT_TRUE(db.ExecSQL(QStringLiteral("SELECT count(*) FROM ") + q.Name(owner, n.name)) && db.Fetch());
      EXPECT_EQ(db.GetData(1, 20, QString()), QStringLiteral("3"));
      db.CloseCursor();
      exec(db, QStringLiteral("DROP TABLE ") + q.Name(owner, n.name));
    }
    EXPECT_TRUE(db.ExecSQL(QStringLiteral("SELECT count(*) FROM victim")) && db.Fetch());
    EXPECT_EQ(db.GetData(1, 20, QString()), QStringLiteral("0"));
    db.CloseCursor();
  }
}

TEST(BlockInsert, TheParameterLimitBoundsTheBlock) {
  EXPECT_EQ(TBlockInsert::MaxParameters(QStringLiteral("PostgreSQL")), 7498);
  EXPECT_EQ(TBlockInsert::MaxParameters(QStringLiteral("SQLite")), 999);
  for (const TSide& side : sides()) {
    TDirectDB db(nullptr, side.user, side.password, side.dsn, true);
    TBuffers buf(1);
    TBlockInsert ins(&db, QString(), QStringLiteral("t"), buf.Columns(), 1000000);
    EXPECT_EQ(ins.BlockRows(), TBlockInsert::MaxParameters(db.GetDBMSName()) / 2) << side.name.toStdString();
  }
}

TEST(BlockInsert, AWideTableLandsInBlocksTheDriverTakes) {
  // Forty columns in blocks of the default size: 10,000 parameters a statement were more than
  // psqlODBC can prepare (its connection was lost); the block shrinks to what it takes.
  constexpr int Columns = 40, Total = 600;
  for (const TSide& side : sides()) {
    SCOPED_TRACE(side.name.toStdString());
    TDirectDB db(nullptr, side.user, side.password, side.dsn, true);
    ASSERT_TRUE(db.IsConnected());
    exec(db, QStringLiteral("DROP TABLE IF EXISTS kbi_wide"));
    QStringList defs;
    for (int c = 0; c < Columns; ++c)
      defs << QStringLiteral("c%1 integer").arg(c);
    exec(db, QStringLiteral("CREATE TABLE kbi_wide (") + defs.join(QStringLiteral(", ")) + u')');
    const int rows = TBlockInsert::DefaultBlockRows;
    std::vector<SQLINTEGER> values(size_t(rows * Columns));
    std::vector<SQLLEN> indicators(size_t(rows * Columns), 0);
    QList<TBlockInsert::TColumn> columns;
    for (int c = 0; c < Columns; ++c) {
      TBlockInsert::TColumn col;
      col.name = QStringLiteral("c%1").arg(c);
      col.cType = SQL_C_LONG;
      col.sqlType = SQL_INTEGER;
      col.columnSize = 10;
      col.values = reinterpret_cast<char*>(values.data() + size_t(c * rows));
      col.width = sizeof(SQLINTEGER);
      col.indicators = indicators.data() + size_t(c * rows);
      columns << col;
    }
    TBlockInsert ins(&db, QString(), QStringLiteral("kbi_wide"), columns, rows);
    EXPECT_LE(ins.BlockRows() * Columns, TBlockInsert::MaxParameters(db.GetDBMSName()));
    ASSERT_TRUE(ins.Prepare()) << ins.LastError().toStdString();
    QStringList failures;
    ins.SetRowFailed([&](int, const QString& message) {
      failures << message;
      return true;
    });
    int landed = 0;
    for (int first = 0; first < Total;) {
      const int n = std::min(ins.BlockRows(), Total - first);
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < Columns; ++c)
          values[size_t(c * rows + r)] = (first + r) * 100 + c;
      landed += ins.Insert(n).inserted;
      first += n;
    }
    EXPECT_EQ(landed, Total);
    EXPECT_TRUE(failures.isEmpty()) << failures.value(0).toStdString();
    EXPECT_TRUE(db.ExecSQL(QStringLiteral("SELECT count(*), sum(c0), sum(c39) FROM kbi_wide")) && db.Fetch());
    EXPECT_EQ(db.GetData(1, 20, QString()), QString::number(Total));
    EXPECT_EQ(db.GetData(2, 20, QString()), QString::number(qint64(Total) * (Total - 1) / 2 * 100));
    EXPECT_EQ(db.GetData(3, 20, QString()), QString::number(qint64(Total) * (Total - 1) / 2 * 100 + 39 * Total));
    db.CloseCursor();
  }
}

TEST(BlockInsert, LongValuesGoInPiecesOneRowAtATime) {
  for (const TSide& side : sides()) {
    SCOPED_TRACE(side.name.toStdString());
    TDirectDB db(nullptr, side.user, side.password, side.dsn, true);
    exec(db, QStringLiteral("DROP TABLE IF EXISTS kbi_long"));
    // MariaDB's text holds 65,535 bytes: its type for a long text is longtext.
    exec(db, QStringLiteral("CREATE TABLE kbi_long (id integer, body %1)")
                 .arg(side.is(TDriverKind::MariaDB) ? QStringLiteral("longtext") : QStringLiteral("text")));
    SQLINTEGER id = 0;
    SQLLEN idInd = 0, bodyInd = 0;
    TBlockInsert::TColumn a{QStringLiteral("id"), SQL_C_LONG, SQL_INTEGER, 10, 0, reinterpret_cast<char*>(&id),
                            sizeof(id), &idInd, false};
    TBlockInsert::TColumn b{QStringLiteral("body"), SQL_C_CHAR, SQL_LONGVARCHAR, 0, 0, nullptr, 0, &bodyInd, true};
    TBlockInsert ins(&db, QString(), QStringLiteral("kbi_long"), {a, b}, 100);
    EXPECT_EQ(ins.BlockRows(), 1);
    ASSERT_TRUE(ins.Prepare()) << ins.LastError().toStdString();
    const QByteArray body(300000, 'x');
    ins.SetPutData([&](int row, int column, SQLHSTMT st, QString&) {
      EXPECT_EQ(row, 0);
      EXPECT_EQ(column, 1);
      for (qsizetype at = 0; at < body.size(); at += 65536)
        if (!SQL_SUCCEEDED(SQLPutData(st, (SQLPOINTER)(body.constData() + at), std::min<qsizetype>(65536, body.size() - at))))
          return false;
      return true;
    });
    id = 1;
    bodyInd = SQL_LEN_DATA_AT_EXEC(body.size());
    EXPECT_EQ(ins.Insert(1).inserted, 1);
    EXPECT_TRUE(db.ExecSQL(QStringLiteral("SELECT length(body) FROM kbi_long")) && db.Fetch());
    EXPECT_EQ(db.GetData(1, 20, QString()), QStringLiteral("300000"));
    db.CloseCursor();
  }
}

// A column of buffers keeps its blocks; one value of it given apart goes at execution, in pieces
// as the driver asks for them, in its row of its own.
TEST(BlockInsert, AValueGivenApartGoesInPieces) {
  for (const TSide& side : sides()) {
    SCOPED_TRACE(side.name.toStdString());
    TDirectDB db(nullptr, side.user, side.password, side.dsn, true);
    exec(db, QStringLiteral("DROP TABLE IF EXISTS kbi_apart"));
    exec(db, QStringLiteral("CREATE TABLE kbi_apart (id integer, body %1)")
                 .arg(side.is(TDriverKind::MariaDB) ? QStringLiteral("longtext") : QStringLiteral("text")));
    std::vector<SQLINTEGER> ids(2);
    std::vector<SQLLEN> idInd(2), bodyInd(2);
    std::vector<char> bodies(2 * 16);
    TBlockInsert::TColumn a{QStringLiteral("id"), SQL_C_LONG, SQL_INTEGER, 10, 0, reinterpret_cast<char*>(ids.data()),
                            sizeof(SQLINTEGER), idInd.data(), false};
    TBlockInsert::TColumn b{QStringLiteral("body"), SQL_C_CHAR, SQL_VARCHAR, 15, 0, bodies.data(), 16, bodyInd.data(), false};
    TBlockInsert ins(&db, QString(), QStringLiteral("kbi_apart"), {a, b}, 2);
    EXPECT_EQ(ins.BlockRows(), 2);
    ASSERT_TRUE(ins.Prepare()) << ins.LastError().toStdString();
    const QByteArray body(300001, 'y');
    int asked = 0;
    ins.SetPutData([&](int row, int column, SQLHSTMT st, QString&) {
      ++asked;
      EXPECT_EQ(row, 1);
      EXPECT_EQ(column, 1);
      for (qsizetype at = 0; at < body.size(); at += 65536)
        if (!SQL_SUCCEEDED(SQLPutData(st, (SQLPOINTER)(body.constData() + at), std::min<qsizetype>(65536, body.size() - at))))
          return false;
      return true;
    });
    for (int r = 0; r < 2; ++r) {
      ids[size_t(r)] = r + 1;
      std::memcpy(bodies.data() + 16 * r, "short", 6);
      bodyInd[size_t(r)] = 5;
    }
    EXPECT_EQ(ins.Insert(1).inserted, 1);
    SQLLEN apartInd = SQL_LEN_DATA_AT_EXEC(body.size());
    std::vector<TBlockInsert::TValue> apart(2);
    apart[1].value = bodies.data();
    apart[1].indicator = &apartInd;
    apart[1].sqlType = SQL_LONGVARCHAR;
    apart[1].atExec = true;
    ids[1] = 2;
    EXPECT_EQ(ins.InsertRow(1, apart).inserted, 1);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(db.ExecSQL(QStringLiteral("SELECT id, length(body) FROM kbi_apart ORDER BY id")) && db.Fetch());
    EXPECT_EQ(db.GetData(2, 20, QString()), QStringLiteral("5"));
    EXPECT_TRUE(db.Fetch());
    EXPECT_EQ(db.GetData(1, 20, QString()), QStringLiteral("2"));
    EXPECT_EQ(db.GetData(2, 20, QString()), QStringLiteral("300001"));
    db.CloseCursor();
  }
}

namespace {

// Column-wise buffers of an (id integer, v text) insert whose values are given as bytes.
struct TTextBuffers {
  static constexpr SQLLEN Width = 64;
  std::vector<SQLINTEGER> ids;
  std::vector<SQLLEN> idInd;
  std::vector<char> values;
  std::vector<SQLLEN> valueInd;
  explicit TTextBuffers(int n) : ids(size_t(n)), idInd(size_t(n)), values(size_t(n * Width)), valueInd(size_t(n)) {}
  QList<TBlockInsert::TColumn> Columns() {
    TBuffers shape(0);
    QList<TBlockInsert::TColumn> c = shape.Columns(QStringLiteral("id"), QStringLiteral("v"));
    c[0].values = reinterpret_cast<char*>(ids.data());
    c[0].indicators = idInd.data();
    c[1].values = values.data();
    c[1].width = Width;
    c[1].indicators = valueInd.data();
    return c;
  }
  void Set(int r, int id, const QByteArray& v) {
    ids[size_t(r)] = id;
    std::memcpy(values.data() + r * Width, v.constData(), size_t(v.size()));
    valueInd[size_t(r)] = v.size();
  }
};

} // namespace

TEST(BlockInsert, RowsTheServerRefusesOrAltersFailAloudAndEveryOtherRowLands) {
  // MariaDB Connector/ODBC answers a prepared INSERT that the server refused with
  // SQL_SUCCESS_WITH_INFO and a count of 0, and the server cuts a decimal past its scale with a
  // note only: every good row still lands, each bad one is reported once, in order, with the
  // server's text, and nothing of it stays in the table.
  KORVEL_REQUIRE_MARIA();
  struct TCase {
    const char* label;
    const char* column;
    int rows, blockRows;
    std::map<int, QByteArray> bad; // id -> value
    bool callersTransaction;
  };
  const QByteArray cut = "0.1234567890123456789012345678901";
  const TCase cases[] = {
      {"refused values in a block of four", "BIGINT", 4, 4, {{2, "12abc"}, {3, QByteArray("\x00\xff", 2)}}, false},
      {"one refused value among 1,000 rows in blocks of 500", "BIGINT", 1000, 500, {{250, "12abc"}}, false},
      {"decimals the server cuts", "DECIMAL(65,30)", 6, 6, {{2, "1e-50"}, {4, "2.5e-31"}, {5, cut}}, false},
      {"refused values in the caller's transaction", "BIGINT", 4, 4, {{2, "12abc"}, {3, "x"}}, true},
  };
  const TMariaInfo maria = MariaInfo();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    TDirectDB db(nullptr, maria.User, maria.Password, maria.Dsn, true);
    ASSERT_TRUE(db.IsConnected());
    exec(db, QStringLiteral("DROP TABLE IF EXISTS kbi_lost"));
    exec(db, QStringLiteral("CREATE TABLE kbi_lost (id INT PRIMARY KEY, v %1)").arg(QString::fromLatin1(c.column)));
    if (c.callersTransaction) {
      ASSERT_TRUE(db.SetAutoCommitOff());
      exec(db, QStringLiteral("INSERT INTO kbi_lost VALUES (0, 0)"));
    }
    TTextBuffers buf(c.blockRows);
    TBlockInsert ins(&db, QString(), QStringLiteral("kbi_lost"), buf.Columns(), c.blockRows);
    ASSERT_TRUE(ins.Prepare()) << ins.LastError().toStdString();
    QList<int> reported;
    int first = 1;
    ins.SetRowFailed([&](int row, const QString& message) {
      reported << first + row;
      EXPECT_FALSE(message.isEmpty());
      return true;
    });
    int inserted = 0;
    for (first = 1; first <= c.rows; first += c.blockRows) {
      const int n = std::min(c.blockRows, c.rows - first + 1);
      for (int r = 0; r < n; ++r) {
        const int id = first + r;
        buf.Set(r, id, c.bad.count(id) ? c.bad.at(id) : QByteArray::number(id * 10));
      }
      const TBlockInsert::TResult res = ins.Insert(n);
      EXPECT_EQ(res.inserted + res.failed, n);
      inserted += res.inserted;
    }
    if (c.callersTransaction) {
      EXPECT_TRUE(db.EndTransaction(true));
    }
    QList<int> expectedReported;
    for (const auto& [id, value] : c.bad)
      expectedReported << id;
    EXPECT_EQ(reported, expectedReported);
    EXPECT_EQ(inserted, c.rows - int(c.bad.size()));
    std::map<int, QString> landed;
    EXPECT_TRUE(db.ExecSQL(QStringLiteral("SELECT id, v FROM kbi_lost")));
    while (db.Fetch())
      landed[db.GetData(1, 100, QString()).toInt()] = db.GetData(2, 100, QString());
    db.CloseCursor();
    EXPECT_EQ(landed.size(), size_t(c.rows) - c.bad.size() + (c.callersTransaction ? 1 : 0));
    for (const auto& [id, value] : c.bad)
      EXPECT_EQ(landed.count(id), 0u) << id;
    if (c.callersTransaction) {
      EXPECT_EQ(landed.count(0), 1u) << "the caller's earlier row stays";
    }
    for (const auto& [id, value] : landed) {
      if (id > 0) {
        EXPECT_EQ(value.toDouble(), id * 10) << id;
      }
    }
  }
}

TEST(BlockInsert, AFailingBlockInTheCallersTransactionKeepsWhatRanBefore) {
  // Each statement gets its point to go back to: taking back a failed block leaves the caller's
  // earlier statements of the transaction alone, on every driver; and auto-commit, where it was
  // on, is on again after each Insert.
  for (const TSide& side : sides())
    for (bool transaction : {false, true}) {
      SCOPED_TRACE((side.name + (transaction ? QStringLiteral(", the caller's transaction") : QStringLiteral(", auto-commit")))
                       .toStdString());
      TDirectDB db(nullptr, side.user, side.password, side.dsn, true);
      ASSERT_TRUE(db.IsConnected());
      exec(db, QStringLiteral("DROP TABLE IF EXISTS kbi_tx"));
      exec(db, QStringLiteral("CREATE TABLE kbi_tx (id integer primary key, name varchar(40))"));
      exec(db, QStringLiteral("INSERT INTO kbi_tx VALUES (2, 'before')"));
      if (transaction) {
        ASSERT_TRUE(db.SetAutoCommitOff());
        exec(db, QStringLiteral("INSERT INTO kbi_tx VALUES (100, 'before')"));
      }
      TBuffers buf(4);
      TBlockInsert ins(&db, QString(), QStringLiteral("kbi_tx"), buf.Columns(), 4);
      ASSERT_TRUE(ins.Prepare()) << ins.LastError().toStdString();
      QList<int> reported;
      ins.SetRowFailed([&](int row, const QString&) {
        reported << row + 1;
        return true;
      });
      for (int r = 0; r < 4; ++r)
        buf.Set(r, r + 1);
      EXPECT_EQ(ins.Insert(4).inserted, 3);
      EXPECT_EQ(reported, QList<int>{2});
      SQLULEN autoCommit = 99;
      SQLGetConnectAttr(db.GetHDBC(), SQL_ATTR_AUTOCOMMIT, &autoCommit, 0, nullptr);
      EXPECT_EQ(autoCommit, transaction ? SQLULEN(SQL_AUTOCOMMIT_OFF) : SQLULEN(SQL_AUTOCOMMIT_ON));
      if (transaction) {
        EXPECT_TRUE(db.EndTransaction(true));
      }
      QList<int> ids;
      for (const auto& [id, name] : tableRows(db, QStringLiteral("kbi_tx")))
        ids << id;
      EXPECT_EQ(ids, transaction ? QList<int>({1, 2, 3, 4, 100}) : QList<int>({1, 2, 3, 4}));
    }
}

TEST(BlockInsert, ATextGivenAsBytesUnderACastLandsWholeBesideTheBlocks) {
  // The SQLite driver writes a bound text only up to its first NUL byte; the text's bytes under
  // CAST(? AS TEXT) land as the whole text, in a column of any affinity, and the rows around it
  // still go in blocks.
  const QString dsn = NewSqliteDsn(nullptr, "kbi_cast");
  TDirectDB db(nullptr, "u", "p", dsn, true);
  ASSERT_TRUE(db.IsConnected());
  struct TCase {
    const char* label;
    const char* type;
    QByteArray text;
  };
  const std::vector<TCase> cases = {
      {"a NUL inside, varchar column", "varchar(40)", QByteArray("A\0B", 3)},
      {"a NUL first, untyped column", "", QByteArray("\0B", 2)},
      {"digits and a NUL, integer column", "integer", QByteArray("12\0", 3)},
      {"digits and a NUL, numeric column", "numeric(12,2)", QByteArray("1.5\0", 4)},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    const QString table = QStringLiteral("kbi_cast%1").arg(++n);
    exec(db, QStringLiteral("CREATE TABLE %1 (id integer primary key, name %2)").arg(table, QLatin1String(c.type)));
    TBuffers buf(3);
    TBlockInsert ins(&db, QString(), table, buf.Columns(), 3);
    ASSERT_TRUE(ins.Prepare()) << ins.LastError().toStdString();
    int failures = 0;
    ins.SetRowFailed([&](int, const QString& message) {
      ADD_FAILURE() << message.toStdString();
      ++failures;
      return true;
    });
    for (int r = 0; r < 3; ++r)
      buf.Set(r, r + 1);
    EXPECT_EQ(ins.Insert(3).inserted, 3);
    // Twice, so that the statement prepared for the cast serves the next row too.
    for (int id : {10, 11}) {
      buf.Set(0, id);
      SQLLEN length = c.text.size();
      QByteArray bytes = c.text;
      std::vector<TBlockInsert::TValue> values(2);
      values[1].value = bytes.data();
      values[1].width = length;
      values[1].indicator = &length;
      values[1].cType = SQL_C_BINARY;
      values[1].sqlType = SQL_VARBINARY;
      values[1].castText = true;
      EXPECT_EQ(ins.InsertRow(0, values).inserted, 1);
    }
    for (int r = 0; r < 3; ++r)
      buf.Set(r, r + 4);
    EXPECT_EQ(ins.Insert(3).inserted, 3);
    EXPECT_EQ(failures, 0);
    const auto rows = tableRows(db, table);
    EXPECT_EQ(rows.size(), 8u);
    for (int id : {1, 2, 3, 4, 5, 6})
      EXPECT_EQ(rows.at(id), expectedName(id)) << id;
    ASSERT_TRUE(db.ExecSQL(QStringLiteral("SELECT typeof(name), hex(CAST(name AS BLOB)) FROM %1 WHERE id >= 10").arg(table)));
    int landed = 0;
    while (db.Fetch()) {
      ++landed;
      EXPECT_EQ(db.GetData(1, 100, QString()), QStringLiteral("text"));
      EXPECT_EQ(db.GetData(2, 100, QString()), QString::fromLatin1(c.text.toHex().toUpper()));
    }
    db.CloseCursor();
    EXPECT_EQ(landed, 2);
  }
}

// Bytes of many lengths, block after block through the same statements: each value lands with its
// own length, long after short, short after long, empty and NULL among them (the SQLite driver
// keeps the length it read at a statement's first execution unless the parameter is bound again).
TEST(BlockInsert, BytesLandWithTheirOwnLengthsBlockAfterBlock) {
  // Lengths row by row, -1 for NULL: blocks of 3 rows, the last one short of 2, twice.
  const int lengths[] = {1, 2, 600, 5, 0, -1, 3, 2, 1, 200, 0, 7, 4, 40, 2, 0, -1, 9, 1, 1, 600, 3, 1};
  const int blockRows = 3;
  for (const TSide& side : sides()) {
    SCOPED_TRACE(side.name.toStdString());
    TDirectDB db(nullptr, side.user, side.password, side.dsn, true);
    ASSERT_TRUE(db.IsConnected());
    const QString type = side.is(TDriverKind::PostgreSQL) ? QStringLiteral("bytea")
                         : side.is(TDriverKind::MariaDB)  ? QStringLiteral("longblob")
                                                          : QStringLiteral("blob");
    exec(db, QStringLiteral("DROP TABLE IF EXISTS kbi_bytes"));
    exec(db, QStringLiteral("CREATE TABLE kbi_bytes (id integer primary key, b %1)").arg(type));
    constexpr SQLLEN Width = 1024;
    std::vector<SQLINTEGER> ids(blockRows);
    std::vector<SQLLEN> idInd(blockRows), bInd(blockRows);
    std::vector<char> bytes(size_t(blockRows * Width));
    TBlockInsert::TColumn a{QStringLiteral("id"), SQL_C_LONG, SQL_INTEGER, 10, 0, reinterpret_cast<char*>(ids.data()),
                            sizeof(SQLINTEGER), idInd.data(), false};
    TBlockInsert::TColumn b{QStringLiteral("b"), SQL_C_BINARY, SQL_LONGVARBINARY, SQLULEN(Width), 0, bytes.data(),
                            Width, bInd.data(), false};
    TBlockInsert ins(&db, QString(), QStringLiteral("kbi_bytes"), {a, b}, blockRows);
    ASSERT_TRUE(ins.Prepare()) << ins.LastError().toStdString();
    ASSERT_EQ(ins.BlockRows(), blockRows);
    // Row id holds its length's bytes of the value id * 7 + i.
    auto value = [](int id, int length) {
      QByteArray v(length, '\0');
      for (int i = 0; i < length; ++i)
        v[i] = char(id * 7 + i);
      return v;
    };
    const int total = int(std::size(lengths));
    for (int first = 0; first < total;) {
      const int n = std::min(blockRows, total - first);
      for (int r = 0; r < n; ++r) {
        const int id = first + r + 1;
        ids[size_t(r)] = id;
        const int length = lengths[id - 1];
        bInd[size_t(r)] = length < 0 ? SQL_NULL_DATA : SQLLEN(length);
        if (length > 0)
          std::memcpy(bytes.data() + r * Width, value(id, length).constData(), size_t(length));
      }
      EXPECT_EQ(ins.Insert(n).inserted, n);
      first += n;
    }
    const QString hex = side.is(TDriverKind::PostgreSQL) ? QStringLiteral("upper(encode(b, 'hex'))") : QStringLiteral("hex(b)");
    // SQLite's hex() of NULL is the empty text.
    ASSERT_TRUE(db.ExecSQL(QStringLiteral("SELECT id, CASE WHEN b IS NULL THEN 'NULL' ELSE %1 END FROM kbi_bytes ORDER BY id").arg(hex)));
    int seen = 0;
    while (db.Fetch()) {
      const int id = db.GetData(1, 20, QString()).toInt();
      const int length = lengths[id - 1];
      ++seen;
      EXPECT_EQ(db.GetData(2, 4096, QString()),
                length < 0 ? QStringLiteral("NULL") : QString::fromLatin1(value(id, length).toHex().toUpper()))
          << "row " << id << " of " << length << " bytes";
    }
    db.CloseCursor();
    EXPECT_EQ(seen, total);
  }
}

TEST(BlockInsert, ARowThatCannotBeCommittedIsTakenBackAndNeverLandsLater) {
  // A deferred foreign key is checked at the commit: a block holding a row without its parent
  // cannot be committed. SQLite keeps its transaction open after such a commit: unless it is
  // taken back, the block's rows sent again land twice (or fail on their own key), and a row
  // reported failed is committed by the next row's commit. Every other row lands once; the row
  // is reported once; nothing stays open.
  for (const TSide& side : sides()) {
    if (side.is(TDriverKind::MariaDB))
      continue; // no deferred constraints
    SCOPED_TRACE(side.name.toStdString());
    TDirectDB db(nullptr, side.user, side.password, side.dsn, true);
    ASSERT_TRUE(db.IsConnected());
    if (side.is(TDriverKind::SQLite))
      exec(db, QStringLiteral("PRAGMA foreign_keys = ON"));
    exec(db, QStringLiteral("DROP TABLE IF EXISTS kbi_child"));
    exec(db, QStringLiteral("DROP TABLE IF EXISTS kbi_parent"));
    exec(db, QStringLiteral("CREATE TABLE kbi_parent (name varchar(40) primary key)"));
    exec(db, QStringLiteral("CREATE TABLE kbi_child (id integer primary key, name varchar(40) REFERENCES kbi_parent (name) "
                            "DEFERRABLE INITIALLY DEFERRED)"));
    for (int id = 1; id <= 10; ++id)
      if (id != 3 && id % 7 != 0)
        exec(db, QStringLiteral("INSERT INTO kbi_parent VALUES ('name %1')").arg(id));
    TBuffers buf(4);
    TBlockInsert ins(&db, QString(), QStringLiteral("kbi_child"), buf.Columns(), 4);
    ASSERT_TRUE(ins.Prepare()) << ins.LastError().toStdString();
    QList<int> reported;
    int first = 1;
    ins.SetRowFailed([&](int row, const QString& message) {
      reported << first + row;
      EXPECT_FALSE(message.isEmpty());
      return true;
    });
    int inserted = 0;
    for (first = 1; first <= 10; first += 4) {
      const int n = std::min(4, 10 - first + 1);
      for (int r = 0; r < n; ++r)
        buf.Set(r, first + r);
      const TBlockInsert::TResult res = ins.Insert(n);
      EXPECT_EQ(res.inserted + res.failed, n);
      inserted += res.inserted;
    }
    EXPECT_EQ(reported, QList<int>{3});
    EXPECT_EQ(inserted, 9);
    // Whatever might still be open is committed now: row 3 comes with it only if it was kept.
    exec(db, QStringLiteral("INSERT INTO kbi_parent VALUES ('name 3')"));
    QList<int> ids;
    for (const auto& [id, name] : tableRows(db, QStringLiteral("kbi_child"))) {
      ids << id;
      EXPECT_EQ(name, expectedName(id)) << id;
    }
    EXPECT_EQ(ids, QList<int>({1, 2, 4, 5, 6, 7, 8, 9, 10}));
  }
}

namespace {

// The server's own counts of what this session sent: statements run, statements prepared, SET
// statements (the driver's switch of auto-commit is one).
struct TSessionCounts {
  qint64 statements = 0, prepares = 0, sets = 0;
  static TSessionCounts Of(TDirectDB& db) {
    TSessionCounts c;
    EXPECT_TRUE(db.ExecSQL(QStringLiteral("SELECT VARIABLE_NAME, VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                                          "WHERE VARIABLE_NAME IN ('QUESTIONS', 'COM_STMT_PREPARE', 'COM_SET_OPTION')")));
    while (db.Fetch()) {
      const QString name = db.GetData(1, 100, QString()).toUpper();
      const qint64 n = db.GetData(2, 100, QString()).toLongLong();
      (name == QStringLiteral("QUESTIONS") ? c.statements : name == QStringLiteral("COM_STMT_PREPARE") ? c.prepares : c.sets) = n;
    }
    db.CloseCursor();
    return c;
  }
  TSessionCounts operator-(const TSessionCounts& o) const {
    return {statements - o.statements, prepares - o.prepares, sets - o.sets};
  }
};

} // namespace

TEST(BlockInsert, ABlockOnMariaDBCostsTheServerItsStatementItsWarningsAndItsCommitAlone) {
  // Every block is checked and commits on its own; what it costs the server beyond its INSERT is
  // the reading of its warnings and its commit (and, with auto-commit on after each Insert, the
  // opening of its transaction), each statement prepared once: no switch of auto-commit (a SET
  // each way) per block and no statement prepared again per block. Another session sees each
  // block once Insert returns; auto-commit is on after each Insert, or after the run.
  KORVEL_REQUIRE_MARIA();
  struct TCase {
    const char* label;
    bool run;
    int statements; // per block
  };
  const TCase cases[] = {
      {"each Insert on its own: START TRANSACTION, the INSERT, SHOW WARNINGS, COMMIT", false, 4},
      {"a run: the INSERT, SHOW WARNINGS, COMMIT", true, 3},
  };
  const TMariaInfo maria = MariaInfo();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    TDirectDB db(nullptr, maria.User, maria.Password, maria.Dsn, true);
    TDirectDB other(nullptr, maria.User, maria.Password, maria.Dsn, true);
    ASSERT_TRUE(db.IsConnected() && other.IsConnected());
    exec(db, QStringLiteral("DROP TABLE IF EXISTS kbi_cost"));
    exec(db, QStringLiteral("CREATE TABLE kbi_cost (id INT PRIMARY KEY, name VARCHAR(40))"));
    constexpr int BlockRows = 4, Blocks = 10;
    TBuffers buf(BlockRows);
    TBlockInsert ins(&db, QString(), QStringLiteral("kbi_cost"), buf.Columns(), BlockRows);
    ASSERT_TRUE(ins.Prepare()) << ins.LastError().toStdString();
    ins.SetRowFailed([](int row, const QString& message) {
      ADD_FAILURE() << "row " << row << ": " << message.toStdString();
      return true;
    });
    auto autoCommit = [&] {
      SQLULEN on = 99;
      SQLGetConnectAttr(db.GetHDBC(), SQL_ATTR_AUTOCOMMIT, &on, 0, nullptr);
      return on == SQL_AUTOCOMMIT_ON;
    };
    auto block = [&](int b) {
      for (int r = 0; r < BlockRows; ++r)
        buf.Set(r, b * BlockRows + r + 1);
      EXPECT_EQ(ins.Insert(BlockRows).inserted, BlockRows) << "block " << b;
    };
    if (c.run)
      ins.BeginRun();
    block(0); // the first block prepares what the check runs
    // What reading the counts costs itself.
    const TSessionCounts a = TSessionCounts::Of(db), b = TSessionCounts::Of(db);
    const TSessionCounts reading = b - a;
    for (int k = 1; k < Blocks; ++k) {
      block(k);
      EXPECT_EQ(autoCommit(), !c.run) << "block " << k;
      EXPECT_TRUE(other.ExecSQL(QStringLiteral("SELECT count(*) FROM kbi_cost")));
      EXPECT_TRUE(other.Fetch());
      EXPECT_EQ(other.GetData(1, 20, QString()).toInt(), (k + 1) * BlockRows) << "committed after block " << k;
      other.CloseCursor();
    }
    const TSessionCounts spent = TSessionCounts::Of(db) - b - reading;
    const int blocks = Blocks - 1;
    EXPECT_EQ(spent.sets, 0) << "auto-commit switched per block";
    EXPECT_EQ(spent.prepares, 0) << "statements prepared per block";
    EXPECT_EQ(spent.statements, c.statements * blocks);
    if (c.run)
      ins.EndRun();
    EXPECT_TRUE(autoCommit());
  }
}

TEST(BlockInsert, OnMariaDBTheEngineOfTheTableTheStatementNamesDecidesHowRowsGo) {
  // MariaDB's driver has no owners: an owner given is not written, and the rows go into the table
  // of the connection's database. Its engine, not that of a table of the same name in the database
  // the owner names, decides whether blocks are sent (a MyISAM table cannot take a block back).
  KORVEL_REQUIRE_MARIA();
  struct TCase {
    const char* here;  // the engine of the table in the connection's database
    const char* there; // of the table of the same name in the other database
    bool owner;        // the other database given as the table's owner
    bool inBlocks;
  };
  const TCase cases[] = {
      {"MyISAM", "InnoDB", true, false},
      {"InnoDB", "MyISAM", true, true},
      {"MyISAM", "InnoDB", false, false},
      {"InnoDB", "MyISAM", false, true},
  };
  const TMariaInfo maria = MariaInfo();
  TDirectDB db(nullptr, maria.User, maria.Password, maria.Dsn, true);
  ASSERT_TRUE(db.IsConnected());
  const QString other = QStringLiteral("kbi_other_db");
  exec(db, QStringLiteral("DROP DATABASE IF EXISTS ") + other);
  exec(db, QStringLiteral("CREATE DATABASE ") + other);
  for (const TCase& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 here, %2 there, %3").arg(QLatin1String(c.here), QLatin1String(c.there),
                                                              c.owner ? QStringLiteral("owner given") : QStringLiteral("no owner"))
                     .toStdString());
    exec(db, QStringLiteral("DROP TABLE IF EXISTS kbi_engine"));
    exec(db, QStringLiteral("DROP TABLE IF EXISTS %1.kbi_engine").arg(other));
    exec(db, QStringLiteral("CREATE TABLE kbi_engine (id INT PRIMARY KEY, name VARCHAR(40)) ENGINE=") + QLatin1String(c.here));
    exec(db, QStringLiteral("CREATE TABLE %1.kbi_engine (id INT PRIMARY KEY, name VARCHAR(40)) ENGINE=%2")
                 .arg(other, QLatin1String(c.there)));
    TBuffers buf(4);
    TBlockInsert ins(&db, c.owner ? other : QString(), QStringLiteral("kbi_engine"), buf.Columns(), 4);
    ASSERT_TRUE(ins.Prepare()) << ins.LastError().toStdString();
    EXPECT_EQ(ins.InBlocks(), c.inBlocks);
    for (int r = 0; r < 4; ++r)
      buf.Set(r, r + 1);
    EXPECT_EQ(ins.Insert(4).inserted, 4);
    EXPECT_EQ(tableRows(db, QStringLiteral("kbi_engine")).size(), 4u);
  }
  exec(db, QStringLiteral("DROP DATABASE ") + other);
}

// Into PostgreSQL a value given apart as a large object goes in pieces into an object the server
// makes after the row's point is set, the row's statement reads it there, and it is removed before
// the point is kept. The value lands byte for byte (the server's own md5 and length of it); a row
// that fails at any step (a text that is no UTF-8, the pieces failing on the caller's side or on
// the server's, the statement refused after them) fails aloud; and no large object remains, in
// auto-commit and in the caller's transaction.
TEST(BlockInsert, AValueTheServerAssemblesLandsOrFailsAloudAndLeavesNoLargeObject) {
  KORVEL_REQUIRE_DRIVER(TDriverKind::PostgreSQL);
  const TSide side = PgSide();
  TDirectDB db(nullptr, side.user, side.password, side.dsn, true);
  ASSERT_TRUE(db.IsConnected());
  bool text = false;
  ASSERT_TRUE(TBlockInsert::TakesLargeObjects(&db, text));
  EXPECT_TRUE(text);
  // Characters of two to four bytes across the borders of pieces of 1000 bytes; bytes with NUL and
  // 0xFF on both sides of each border.
  QByteArray utf8, bytes, invalid;
  while (utf8.size() < 10007)
    utf8 += "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
  for (int i = 0; i < 10007; ++i)
    bytes += char(i % 1000 == 0 || i % 1000 == 999 ? (i / 1000 % 2 ? 0x00 : 0xFF) : (i * 37) & 0xFF);
  invalid = utf8.left(4000) + "\xff\xfe" + utf8.left(3000);
  const qsizetype Piece = 1000;
  struct TCase {
    const char* name;
    char kind;
    const QByteArray& value;
    int id = 1;            // -1: the statement is refused after the pieces (CHECK)
    int failAfter = -1;    // the caller fails after this many pieces
    int removeAfter = -1;  // the object is removed behind the sender after this many pieces
    const char* why = "";  // part of the failure's text; empty: the row lands
  };
  static const QByteArray empty;
  const TCase cases[] = {
      {"text", 't', utf8},
      {"bytes", 'b', bytes},
      {"empty text", 't', empty},
      {"empty bytes", 'b', empty},
      {"no UTF-8", 't', invalid, 1, -1, -1, "invalid byte sequence"},
      {"refused statement", 'b', bytes, -1, -1, -1, "kbi_lo_id_check"},
      {"caller fails", 't', utf8, 1, 3, -1, "the source failed"},
      {"server fails", 'b', bytes, 1, -1, 2, "does not exist"},
  };
  for (bool transaction : {false, true})
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (transaction ? ", the caller's transaction" : ", auto-commit"));
      exec(db, QStringLiteral("DROP TABLE IF EXISTS kbi_lo"));
      exec(db, QStringLiteral("CREATE TABLE kbi_lo (id integer CHECK (id > 0), v %1)")
                   .arg(c.kind == 't' ? QStringLiteral("text") : QStringLiteral("bytea")));
      if (transaction) {
        ASSERT_TRUE(db.SetAutoCommitOff());
      }
      SQLINTEGER id = c.id;
      SQLLEN idInd = 0, vInd = 0;
      char none = 0;
      TBlockInsert::TColumn a{QStringLiteral("id"), SQL_C_LONG, SQL_INTEGER, 10, 0, reinterpret_cast<char*>(&id),
                              sizeof(id), &idInd, false};
      TBlockInsert::TColumn b{QStringLiteral("v"), SQL_C_BINARY, SQL_VARBINARY, 1, 0, &none, 1, &vInd, false};
      TBlockInsert ins(&db, QString(), QStringLiteral("kbi_lo"), {a, b}, 1);
      ASSERT_TRUE(ins.Prepare()) << ins.LastError().toStdString();
      QStringList failed;
      ins.SetRowFailed([&](int, const QString& message) {
        failed << message;
        return true;
      });
      qint64 objectsWhileSent = -1;
      ins.SetPutPieces([&](int row, int column, const TBlockInsert::TSend& send, QString& message) {
        EXPECT_EQ(row, 0);
        EXPECT_EQ(column, 1);
        int pieces = 0;
        for (qsizetype at = 0; at < c.value.size(); at += Piece) {
          if (pieces == c.failAfter) {
            message = QStringLiteral("the source failed");
            return false;
          }
          if (pieces == c.removeAfter) {
            exec(db, QStringLiteral("SELECT lo_unlink(oid) FROM pg_largeobject_metadata"));
          }
          if (!send(c.value.constData() + at, std::min(Piece, c.value.size() - at), message))
            return false;
          if (++pieces == 1) {
            EXPECT_TRUE(db.ExecSQL(QStringLiteral("SELECT count(*) FROM pg_largeobject_metadata")) && db.Fetch());
            objectsWhileSent = db.GetData(1, 20, QString()).toLongLong();
            db.CloseCursor();
          }
        }
        return true;
      });
      std::vector<TBlockInsert::TValue> values(2);
      values[1].value = &none;
      values[1].indicator = &vInd;
      values[1].largeObject = c.kind;
      const TBlockInsert::TResult r = ins.InsertRow(0, values);
      if (transaction) {
        EXPECT_TRUE(db.EndTransaction(true));
      }
      if (!c.value.isEmpty()) {
        EXPECT_EQ(objectsWhileSent, 1) << "the value went through a large object";
      }
      const bool lands = std::strlen(c.why) == 0;
      EXPECT_EQ(r.inserted, lands ? 1 : 0);
      EXPECT_EQ(r.failed, lands ? 0 : 1);
      if (!lands) {
        ASSERT_EQ(failed.size(), 1);
        EXPECT_TRUE(failed[0].contains(QLatin1String(c.why))) << failed[0].toStdString();
      }
      EXPECT_TRUE(db.ExecSQL(QStringLiteral("SELECT md5(v), octet_length(v) FROM kbi_lo")));
      if (lands) {
        ASSERT_TRUE(db.Fetch());
        EXPECT_EQ(db.GetData(1, 40, QString()),
                  QString::fromLatin1(QCryptographicHash::hash(c.value, QCryptographicHash::Md5).toHex()));
        EXPECT_EQ(db.GetData(2, 20, QString()).toLongLong(), c.value.size());
      }
      EXPECT_FALSE(db.Fetch());
      db.CloseCursor();
      EXPECT_TRUE(db.ExecSQL(QStringLiteral("SELECT count(*) FROM pg_largeobject_metadata")) && db.Fetch());
      EXPECT_EQ(db.GetData(1, 20, QString()), QStringLiteral("0"));
      db.CloseCursor();
      if (transaction) {
        EXPECT_TRUE(db.EndTransaction(true));
      }
      SQLSetConnectAttr(db.GetHDBC(), SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    }
}

// The columns a value read from a large object goes into, and the type it is cast to, come from the
// catalog by the column's type: a domain's at the bottom of its domains, an array's and an enum's
// by their own names in their own schema, written through the quoting service, owner and name
// apart; a column of a type that reads no text by its input is none of them. Values read from
// large objects land in an enum column and an array of it whose schema, type and table have
// awkward names.
TEST(BlockInsert, LargeObjectTargetsCastToTheColumnTypeByItsCatalogNames) {
  KORVEL_REQUIRE_DRIVER(TDriverKind::PostgreSQL);
  const TSide side = PgSide();
  TDirectDB db(nullptr, side.user, side.password, side.dsn, true);
  ASSERT_TRUE(db.IsConnected());
  const TSqlText& sql = db.SqlText();
  for (const hostile::TNameCase& n : hostile::Names()) {
    SCOPED_TRACE(n.label);
    const QString schema = n.name, type = n.name, table = n.name + QStringLiteral(" rows");
    exec(db, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(sql.QuotedName(schema)));
    exec(db, QStringLiteral("CREATE SCHEMA %1").arg(sql.QuotedName(schema)));
    const QString enumType = sql.QuotedName(schema, type);
    exec(db, QStringLiteral("CREATE TYPE %1 AS ENUM ('calm', 'glad')").arg(enumType));
    exec(db, QStringLiteral("CREATE DOMAIN %1.short_text AS varchar(5)").arg(sql.QuotedName(schema)));
    exec(db, QStringLiteral("CREATE DOMAIN %1.shorter_text AS %1.short_text").arg(sql.QuotedName(schema)));
    exec(db, QStringLiteral("CREATE DOMAIN %1.some_bytes AS bytea").arg(sql.QuotedName(schema)));
    exec(db, QStringLiteral("CREATE DOMAIN %1.two AS char(2)").arg(sql.QuotedName(schema)));
    exec(db, QStringLiteral("CREATE TABLE %1 (id integer, e %2, ea %2[], t text, vc varchar(5), b bytea, j json, "
                            "jb jsonb, x xml, c char(3), ia integer[], dd %3.shorter_text, db %3.some_bytes, d2 %3.two, "
                            "i integer, n numeric, bv bit varying, ts timestamp)")
                 .arg(sql.QuotedName(schema, table), enumType, sql.QuotedName(schema)));
    const auto targets = TBlockInsert::LargeObjectTargets(&db, schema, table);
    QStringList got;
    for (auto it = targets.cbegin(); it != targets.cend(); ++it)
      got << it.key() + u' ' + QChar::fromLatin1(it->kind) + u' ' + it->castOwner + u'|' + it->cast;
    got.sort();
    QStringList want = {
        QStringLiteral("b b |"),
        QStringLiteral("c t pg_catalog|bpchar"),
        QStringLiteral("d2 t pg_catalog|bpchar"),
        QStringLiteral("db b |"),
        QStringLiteral("dd t |"),
        QStringLiteral("e t ") + schema + u'|' + type,
        QStringLiteral("ea t ") + schema + QStringLiteral("|_") + type,
        QStringLiteral("ia t pg_catalog|_int4"),
        QStringLiteral("j t pg_catalog|json"),
        QStringLiteral("jb t pg_catalog|jsonb"),
        QStringLiteral("t t |"),
        QStringLiteral("vc t |"),
        QStringLiteral("x t pg_catalog|xml"),
    };
    want.sort();
    EXPECT_EQ(got, want);

    SQLINTEGER id = 1;
    SQLLEN idInd = 0, ind = 0;
    char none = 0;
    TBlockInsert::TColumn a{QStringLiteral("id"), SQL_C_LONG, SQL_INTEGER, 10, 0, reinterpret_cast<char*>(&id),
                            sizeof(id), &idInd, false};
    QList<TBlockInsert::TColumn> columns = {a};
    for (const char* name : {"e", "ea"})
      columns << TBlockInsert::TColumn{QString::fromLatin1(name), SQL_C_CHAR, SQL_VARCHAR, 1, 0, &none, 1, &ind, false};
    TBlockInsert ins(&db, schema, table, columns, 1);
    for (int c = 1; c < 3; ++c)
      ins.SetObjectCast(c, targets.value(columns[c].name).castOwner, targets.value(columns[c].name).cast);
    ASSERT_TRUE(ins.Prepare()) << ins.LastError().toStdString();
    QStringList failed;
    ins.SetRowFailed([&](int, const QString& message) {
      failed << message;
      return true;
    });
    ins.SetPutPieces([](int, int column, const TBlockInsert::TSend& send, QString& message) {
      const QByteArray value = column == 1 ? QByteArray("glad") : QByteArray("{glad,calm}");
      return send(value.constData(), value.size(), message);
    });
    std::vector<TBlockInsert::TValue> values(3);
    for (size_t c = 1; c < 3; ++c) {
      values[c].value = &none;
      values[c].indicator = &ind;
      values[c].largeObject = 't';
    }
    const TBlockInsert::TResult r = ins.InsertRow(0, values);
    EXPECT_EQ(r.inserted, 1) << failed.join(u'\n').toStdString();
    EXPECT_EQ(FirstValueOf(db, QStringLiteral("SELECT e::text || ' ' || ea::text FROM %1").arg(sql.QuotedName(schema, table))),
              QStringLiteral("glad {glad,calm}"));
    exec(db, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(sql.QuotedName(schema)));
  }
}
