#pragma once
// The row reader in blocks, run by two programs: test_rowreader (ODBC version 3) and
// test_rowreader_v2 (version 2). Define KORVEL_ODBC_SETTING (the text of "DesiredOdbcVer") and
// KORVEL_ODBC_EXPECTED before including this file.
//
// Every case runs on SQLite and on the PostgreSQL server of the test command, each with the driver's
// default settings (the whole result is read at execute) and set to stream (SQLite stepping
// through the rows, PostgreSQL reading a cursor 2,000 rows at a time). Rows read in blocks
// are compared with the same rows read one per fetch and with the values the fixture holds: counts
// around the block size, NULLs and empty texts in the last row of a block, values longer than a
// buffer, a failure part way, and the statement as the next reader finds it.
#include "core/Glob.h"
#include "core/GridModel.h"
#include "core/Todbc.h"
#include "rowblock_fixture.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>

#include <limits>
#include <vector>

#ifndef KORVEL_ODBC_SETTING
#error "define KORVEL_ODBC_SETTING and KORVEL_ODBC_EXPECTED before including this file"
#endif

namespace {

class TRowReaderEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    WriteSetting(QStringLiteral("DesiredOdbcVer"), QStringLiteral(KORVEL_ODBC_SETTING));
    DebugMode = true;
    OpenDebugLog();
  }
};
::testing::Environment* const g_rowReaderEnvironment = ::testing::AddGlobalTestEnvironment(new TRowReaderEnvironment);

enum class TDriver { SQLite, SQLiteStepping, PG, PGCursor };

QString DebugLogText() {
  QFile f(DebugLogFileName());
  if (!f.open(QIODevice::ReadOnly))
    return QString();
  return QString::fromUtf8(f.readAll());
}

// One row as a reader handed it out.
struct TRow {
  SQLRETURN rc = SQL_SUCCESS;
  std::vector<QByteArray> values;
  std::vector<bool> nulls, failed;
  bool operator==(const TRow&) const = default;
};

// How a reader is made and stepped: the readers of the grid, the text mode, the browse grid and
// text export, and the output file.
struct TMode {
  const char* name;
  int maxLength;
  bool singlePiece;
  int pieceSize;
  bool fetchRow; // FetchRow (its return codes), else Fetch
  int keptBytes; // a long value keeps at most this many bytes (then whole UTF-8 characters)
};
const TMode Modes[] = {
    {"grid", 32767, false, 1024, false, 33759},
    {"text", 4096, false, 1024, false, 5115},
    {"browse and text export", 1024, false, 1024, true, 2046},
    {"output file", 511, true, 512, true, 511},
    {"delimited export", std::numeric_limits<int>::max() / 2, false, 1024, true, std::numeric_limits<int>::max()},
};

class RowReaderTest : public ::testing::TestWithParam<TDriver> {
protected:
  void SetUp() override {
    Prompts().Clear();
    if (IsPG() && !PgInfo().Available()) {
      if (PgRequired())
        FAIL() << "PostgreSQL was promised (KORVEL_PG_REQUIRED) but KORVEL_PG_DSN is not set";
      GTEST_SKIP() << "no PostgreSQL data source";
    }
    if (IsPG()) {
      m_dsn = GetParam() == TDriver::PGCursor ? PgBlockFetchDsn() : PgInfo().Dsn;
      m_user = PgInfo().User;
      m_password = PgInfo().Password;
    } else {
      QString path;
      m_dsn = NewSqliteDsn(&path, QStringLiteral("rows"));
      if (Streams()) {
        m_dsn = QStringLiteral("Korvel Rows Step %1").arg(++s_count);
        RegisterDsn(m_dsn, {QStringLiteral("Driver=SQLite3"), QStringLiteral("Database=") + path, QStringLiteral("StepAPI=1")});
      }
      m_user = QStringLiteral("sqlite");
    }
    m_table = QStringLiteral("kr%1_%2_%3")
                  .arg(QStringLiteral(KORVEL_ODBC_SETTING) == QStringLiteral("3") ? 3 : 2)
                  .arg(QCoreApplication::applicationPid())
                  .arg(++s_count);
  }
  void TearDown() override {
    if (!m_table.isEmpty() && !m_dsn.isEmpty() && m_made) {
      auto db = Open();
      db->ExecSQL(QStringLiteral("DROP TABLE ") + m_table);
      db->CloseCursor();
    }
  }
  bool IsPG() const { return GetParam() == TDriver::PG || GetParam() == TDriver::PGCursor; }
  // Whether rows come from the server as they are fetched, rather than all at execute.
  bool Streams() const { return GetParam() == TDriver::SQLiteStepping || GetParam() == TDriver::PGCursor; }

  std::unique_ptr<TDirectDB> Open() {
    auto db = std::make_unique<TDirectDB>(nullptr, m_user, m_password, m_dsn, true);
    EXPECT_TRUE(db->IsConnected()) << m_dsn.toStdString();
    return db;
  }
  // The fixture table of FixtureRows rows.
  void MakeFixture(TDirectDB& db) {
    ASSERT_TRUE(db.ExecSQL(FixtureCreateSql(m_table)));
    db.CloseCursor();
    m_made = true;
    ASSERT_TRUE(db.ExecSQL(FixtureInsertSql(m_table, IsPG())));
    db.CloseCursor();
  }
  QString Select(int count) const { return FixtureSelect(m_table, count); }

  // Every row of sql as a reader of the mode hands it out, blockRows per fetch; the rows end
  // after the first that is not a success. blockRowsUsed: what the reader took.
  std::vector<TRow> ReadAll(TDirectDB& db, const QString& sql, const TMode& mode, int blockRows, int* blockRowsUsed = nullptr) {
    std::vector<TRow> rows;
    EXPECT_TRUE(db.ExecSQL(sql)) << sql.toStdString();
    const int n = db.NumResultCols();
    {
      TRowReader reader(&db, mode.maxLength, SQL_NULL_HSTMT, mode.singlePiece, mode.pieceSize);
      reader.SetBlockRows(blockRows);
      reader.Begin(n);
      if (blockRowsUsed)
        *blockRowsUsed = reader.BlockRows();
      for (;;) {
        TRow row;
        if (mode.fetchRow) {
          row.rc = reader.FetchRow();
        } else {
          row.rc = reader.Fetch() ? SQL_SUCCESS : SQL_NO_DATA;
        }
        if (row.rc == SQL_NO_DATA)
          break;
        if (SQL_SUCCEEDED(row.rc)) {
          for (int c = 1; c <= n; ++c) {
            bool null = false, failed = false;
            row.values.push_back(reader.Value(c, &null, &failed).toByteArray());
            row.nulls.push_back(null);
            row.failed.push_back(failed);
          }
        }
        rows.push_back(row);
        if (row.rc != SQL_SUCCESS && row.rc != SQL_SUCCESS_WITH_INFO)
          break;
      }
    }
    db.CloseCursor();
    return rows;
  }

  // Column 1 of every row of sql, read one row at a time.
  QStringList QueryRows(TDirectDB& db, const QString& sql) {
    QStringList out;
    EXPECT_TRUE(db.ExecSQL(sql)) << sql.toStdString();
    while (db.Fetch())
      out << db.GetData(1, 100, QString());
    db.CloseCursor();
    return out;
  }

  QString m_dsn, m_user, m_password, m_table;
  bool m_made = false;
  static inline int s_count = 0;
};

TEST_P(RowReaderTest, EveryReaderGivesTheRowsOfOneRowPerFetch) {
  auto db = Open();
  MakeFixture(*db);
  struct TCount {
    int rows, blockRows;
  };
  // Around the small block and around the default one.
  const TCount counts[] = {{0, SmallBlock},
                           {1, SmallBlock},
                           {SmallBlock, SmallBlock},
                           {SmallBlock + 1, SmallBlock},
                           {5 * SmallBlock + 3, SmallBlock},
                           {TRowReader::DefaultBlockRows, TRowReader::DefaultBlockRows},
                           {TRowReader::DefaultBlockRows + 1, TRowReader::DefaultBlockRows},
                           {FixtureRows, TRowReader::DefaultBlockRows}};
  for (const TMode& mode : Modes) {
    for (const TCount& count : counts) {
      SCOPED_TRACE(std::string(mode.name) + ", " + std::to_string(count.rows) + " rows, blocks of " +
                   std::to_string(count.blockRows));
      const QString sql = Select(count.rows);
      const QString before = DebugLogText();
      int used = 0;
      const std::vector<TRow> blocks = ReadAll(*db, sql, mode, count.blockRows, &used);
      const QString logBlocks = DebugLogText().mid(before.size());
      const int lengthy = int(logBlocks.count(QStringLiteral("Data is longer than")));
      const std::vector<TRow> single = ReadAll(*db, sql, mode, 1);
      const QString logSingle = DebugLogText().mid(before.size() + logBlocks.size());

      // Blocks wherever the values need no completing, or the driver completes them inside a
      // block (PostgreSQL: SQL_GD_BLOCK; SQLite has not got it).
      EXPECT_EQ(used, IsPG() || mode.singlePiece ? count.blockRows : 1);
      ASSERT_EQ(blocks.size(), size_t(count.rows));
      ASSERT_EQ(single.size(), blocks.size());
      for (size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_EQ(blocks[i], single[i]) << "row " << i + 1;
        const TRow& r = blocks[i];
        ASSERT_EQ(r.rc, SQL_SUCCESS) << "row " << i + 1;
        ASSERT_EQ(r.values.size(), 3u);
        EXPECT_EQ(r.values[0], QByteArray::number(qint64(i) + 1));
        const std::optional<QString> name = NameOf(int(i) + 1);
        EXPECT_EQ(r.nulls[1], !name.has_value()) << "row " << i + 1;
        EXPECT_EQ(r.values[1], name ? Kept(*name, mode.keptBytes) : QByteArray()) << "row " << i + 1;
        EXPECT_EQ(r.nulls[2], (i + 1) % 8 == 3) << "row " << i + 1;
        EXPECT_FALSE(r.failed[0] || r.failed[1] || r.failed[2]);
      }
      // Values cut by the maximum are logged once each, either way.
      EXPECT_EQ(int(logSingle.count(QStringLiteral("Data is longer than"))), lengthy);
      EXPECT_FALSE(logBlocks.contains(QStringLiteral("01004"))) << "reading in pieces is normal";
    }
  }
  EXPECT_TRUE(Prompts().Asked().isEmpty());
}

TEST_P(RowReaderTest, TheStatementIsLeftAsTheReaderFoundIt) {
  auto db = Open();
  MakeFixture(*db);
  const SQLHSTMT st = db->GetHSTMT();
  auto attribute = [&](SQLINTEGER which) {
    SQLULEN v = 12345;
    EXPECT_TRUE(SQL_SUCCEEDED(SQLGetStmtAttr(st, which, &v, 0, nullptr))) << which;
    return v;
  };
  // A status array of the caller's own stays in place.
  SQLUSMALLINT callersStatus[1] = {0};
  ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, callersStatus, 0)));
  const SQLULEN arraySize = attribute(SQL_ATTR_ROW_ARRAY_SIZE), bindType = attribute(SQL_ATTR_ROW_BIND_TYPE),
                fetchedPtr = attribute(SQL_ATTR_ROWS_FETCHED_PTR), statusPtr = attribute(SQL_ATTR_ROW_STATUS_PTR);
  EXPECT_EQ(arraySize, 1u);
  EXPECT_EQ(statusPtr, SQLULEN(reinterpret_cast<quintptr>(callersStatus)));

  // A reader that stops in the middle of its block (a row limit).
  ASSERT_TRUE(db->ExecSQL(Select(100)));
  {
    TRowReader reader(db.get(), 511, SQL_NULL_HSTMT, true, 512);
    reader.SetBlockRows(SmallBlock);
    reader.Begin(3);
    EXPECT_EQ(reader.BlockRows(), SmallBlock);
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(reader.Fetch());
      EXPECT_EQ(reader.Value(1), QByteArray::number(i));
    }
  }
  db->CloseCursor();
  EXPECT_EQ(attribute(SQL_ATTR_ROW_ARRAY_SIZE), arraySize);
  EXPECT_EQ(attribute(SQL_ATTR_ROW_BIND_TYPE), bindType);
  EXPECT_EQ(attribute(SQL_ATTR_ROWS_FETCHED_PTR), fetchedPtr);
  EXPECT_EQ(attribute(SQL_ATTR_ROW_STATUS_PTR), statusPtr);
  SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);

  // The one-row readers of the statement: unbound, one row per fetch.
  ASSERT_TRUE(db->ExecSQL(Select(3)));
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(db->Fetch()) << i;
    EXPECT_EQ(db->GetData(1, 100, QString()), QString::number(i));
    EXPECT_EQ(db->GetData(2, 100, QStringLiteral("NULL")), QStringLiteral("v%1").arg(i));
  }
  EXPECT_FALSE(db->Fetch());
  db->CloseCursor();

  // The browse grid: a limit inside a block shows exactly the limit, and the next statement is
  // read row by row.
  for (const int limit : {6, TRowReader::DefaultBlockRows + 6}) {
    TGridModel grid;
    EXPECT_EQ(db->FillGrid(nullptr, Select(FixtureRows), &grid, limit), limit);
    EXPECT_EQ(grid.RowCount(), limit + 1);
    EXPECT_EQ(grid.Cell(0, limit), QString::number(limit));
    EXPECT_EQ(grid.Cell(1, limit), NameOf(limit).value_or(QString()));
  }
  EXPECT_EQ(attribute(SQL_ATTR_ROW_ARRAY_SIZE), 1u);
  EXPECT_EQ(QueryRows(*db, Select(2)), (QStringList{"1", "2"}));
}

TEST_P(RowReaderTest, AFailurePartWayComesAfterTheRowsBeforeIt) {
  auto db = Open();
  // SQLite stops the statement at row 21 (an integer overflow), inside the third small block;
  // PostgreSQL at row 4000, in the second block of 2000 rows that the driver asks the server for
  // (the first 2000 rows arrive).
  const QString sql =
      IsPG() ? QStringLiteral("SELECT x, 1 / (4000 - x) FROM generate_series(1, 5000) x")
             : QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100) "
                              "SELECT x, CASE WHEN x < 21 THEN 0 ELSE abs(-9223372036854775807 - 1) END FROM c");
  if (!Streams()) {
    // The driver reads the whole result at execute: the failure is the execute's.
    EXPECT_FALSE(db->ExecSQL(sql));
    const QString text = db->GetErrorList().value(0).message;
    EXPECT_TRUE(text.contains(IsPG() ? QStringLiteral("division by zero") : QStringLiteral("overflow"))) << text.toStdString();
    db->CloseCursor();
    return;
  }
  const int delivered = IsPG() ? 2000 : 20;
  for (const TMode& mode : Modes) {
    SCOPED_TRACE(mode.name);
    if (!mode.fetchRow)
      continue; // Fetch tells a failure apart from the end by the debug log only
    for (const int blockRows : {1, SmallBlock, TRowReader::DefaultBlockRows}) {
      SCOPED_TRACE(blockRows);
      const std::vector<TRow> rows = ReadAll(*db, sql, mode, blockRows);
      ASSERT_EQ(rows.size(), size_t(delivered) + 1);
      for (int i = 0; i < delivered; ++i) {
        ASSERT_EQ(rows[size_t(i)].rc, SQL_SUCCESS) << i;
        ASSERT_EQ(rows[size_t(i)].values[0], QByteArray::number(i + 1));
      }
      EXPECT_EQ(rows.back().rc, SQL_ERROR);
      // The failure's diagnostics are still on the statement for the caller to read.
      ASSERT_TRUE(db->ExecSQL(sql));
      TRowReader reader(db.get(), mode.maxLength, SQL_NULL_HSTMT, mode.singlePiece, mode.pieceSize);
      reader.SetBlockRows(blockRows);
      reader.Begin(2);
      SQLRETURN rc;
      while ((rc = reader.FetchRow()) == SQL_SUCCESS) {
      }
      ASSERT_EQ(rc, SQL_ERROR);
      const QString text = db->GetErrorText(SQL_HANDLE_STMT, db->GetHSTMT());
      EXPECT_TRUE(text.contains(IsPG() ? QStringLiteral("division by zero") : QStringLiteral("overflow"))) << text.toStdString();
      db->CloseCursor();
    }
  }
}

TEST_P(RowReaderTest, TheOutputFileIsTheSameLineForLine) {
  {
    auto db = Open();
    MakeFixture(*db);
  }
  const QString file = NewTmpDir(QStringLiteral("out")) + QStringLiteral("/rows.txt");
  const int counts[] = {0, 1, TRowReader::DefaultBlockRows, TRowReader::DefaultBlockRows + 1, FixtureRows};
  {
    TDirectDB out(m_user, m_password, m_dsn, file);
    ASSERT_TRUE(out.IsConnected());
    for (const int count : counts)
      EXPECT_TRUE(out.ExecuteToOutput(Select(count))) << count;
    EXPECT_TRUE(out.CloseOutputFile());
  }
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  qsizetype at = 0;
  for (const int count : counts) {
    SCOPED_TRACE(count);
    ASSERT_LT(at + 1, lines.size());
    // Widths from the dash line: the drivers' display sizes.
    QList<int> widths;
    for (const QByteArray& dashes : lines[at + 1].chopped(1).split(' '))
      if (!dashes.isEmpty())
        widths << int(dashes.size());
    ASSERT_EQ(widths.size(), 3);
    at += 2;
    for (int id = 1; id <= count; ++id, ++at) {
      ASSERT_LT(at, lines.size());
      const std::optional<QString> name = NameOf(id);
      QByteArray expected;
      const QByteArray idText = QByteArray::number(id);
      AppendPadded(expected, idText.constData(), int(idText.size()), widths[0]);
      expected += ' ';
      // every value whole: one longer than its column makes the line longer
      const QString nameText = name ? *name : QStringLiteral("NULL");
      expected += nameText.leftJustified(widths[1]).toUtf8() + ' ';
      // the amount as the driver writes it (checked apart for NULL)
      const QByteArray line = lines[at];
      ASSERT_TRUE(line.startsWith(expected)) << "row " << id;
      EXPECT_EQ(line.mid(expected.size()).trimmed() == "NULL", id % 8 == 3) << "row " << id;
    }
    ASSERT_LT(at + 2, lines.size());
    EXPECT_EQ(lines[at], " \r");
    EXPECT_EQ(lines[at + 1], QByteArray::number(count) + " Row(s) affected \r");
    EXPECT_EQ(lines[at + 2], " \r");
    at += 3;
  }
  EXPECT_EQ(at, lines.size() - 1) << "nothing more";
}

INSTANTIATE_TEST_SUITE_P(Drivers, RowReaderTest,
                         ::testing::Values(TDriver::SQLite, TDriver::SQLiteStepping, TDriver::PG, TDriver::PGCursor),
                         [](const ::testing::TestParamInfo<TDriver>& info) {
                           switch (info.param) {
                           case TDriver::SQLite: return std::string("SQLite");
                           case TDriver::SQLiteStepping: return std::string("SQLiteStepping");
                           case TDriver::PG: return std::string("PostgreSQL");
                           case TDriver::PGCursor: return std::string("PostgreSQLCursor");
                           }
                           return std::string();
                         });

} // namespace
