// MariaDB's grids read a keyed table a page at a time (core/RowPages.h): the query window's grid
// and text and the browse grid (TDirectDB::FillGrid) show exactly the rows a whole read shows (the
// same select of a view, which is never paged) across pages, with the row limit inside a page and
// at a page's end, and on Stop; the server's general log shows the pages that ran and no more;
// after the reading ends the session is as it was (no transaction open, auto-commit and isolation
// as before) and the next statement runs; a statement inside the script's transaction reads whole.
#include "test_work_shared.h"

#include "core/RowPages.h"
#include "support/GeneralLog.h"
#include "support/Statements.h"

#include <QToolButton>

#include <memory>

namespace {

// Three pages of short rows, the last one part full.
constexpr int Rows = 2 * TRowPages::PageRows + 2000;

// The session's transaction, auto-commit, isolation and access mode.
const QString StateQuery = QStringLiteral("SELECT @@in_transaction, @@autocommit, @@tx_isolation, @@tx_read_only");

// The data rows of a result grid, each row's cells after the row number joined by "|".
QStringList GridRows(TGridModel* g) {
  QStringList rows;
  for (int r = 1; g && r <= DataRows(g); ++r) {
    QStringList cells;
    for (int c = 1; c < g->ColCount(); ++c)
      cells << g->Cell(c, r);
    rows << cells.join(u'|');
  }
  return rows;
}

class GridPages : public ::testing::Test {
protected:
  void SetUp() override {
    Prompts().Clear();
    ResetWorkSettings();
    if (!MariaInfo().Available())
      return;
    dsn = NewMariaDatabaseDsn(QStringLiteral("grid"));
    user = MariaInfo().User;
    password = MariaInfo().Password;
    db = std::make_unique<TDirectDB>(nullptr, user, password, dsn, true);
    ASSERT_TRUE(db->IsConnected());
    Run(QStringLiteral("CREATE TABLE g (id int PRIMARY KEY, v varchar(40), n int) ENGINE=InnoDB"));
    Run(QStringLiteral("CREATE VIEW gv AS SELECT * FROM g"));
    Run(QStringLiteral("INSERT INTO g SELECT seq, CONCAT('O''Brien ', seq), IF(seq % 7 = 0, NULL, seq % 100) "
                       "FROM seq_1_to_%1")
            .arg(Rows));
  }
  void TearDown() override { CloseTestWindow(w); }
  void Run(const QString& sql) {
    ASSERT_TRUE(ExecAndClose(*db, sql)) << sql.toStdString() << ": "
                                        << db->GetErrorText(SQL_HANDLE_STMT, db->GetHSTMT()).toStdString();
  }
  void Open() {
    w = OpenWorkWindow(dsn, user, password);
    ASSERT_TRUE(w->connected);
  }
  // The session's transaction state as the window's next statement reads it.
  QString SessionState() {
    Settings().ResultInGrid = true;
    EXPECT_TRUE(RunScript(w, StateQuery));
    TGridModel* g = ResultGridModel(w, 1);
    return g ? GridRows(g).value(0) : QStringLiteral("<none>");
  }
  QString dsn, user, password;
  std::unique_ptr<TDirectDB> db;
  QPointer<TfrmWork> w;
};

// What the window shows for sql and the session's state read by the script's next statement: the
// grids' rows, or the result text's lines, and the messages.
struct TShown {
  QStringList rows;
  QString state; // (grid) as the next statement reads it
  QStringList messages;
};

TShown ShownBy(TfrmWork* w, const QString& sql, bool grid) {
  Settings().ResultInGrid = grid;
  TShown shown;
  EXPECT_TRUE(RunScript(w, sql + QStringLiteral("\nGO\n") + StateQuery));
  if (grid) {
    TGridModel* g = ResultGridModel(w, 1);
    EXPECT_NE(g, nullptr) << MessageLines(w).join(u'|').toStdString();
    shown.rows = GridRows(g);
    shown.state = GridRows(ResultGridModel(w, 2)).value(0);
  } else {
    shown.rows = AnswerLines(w);
  }
  shown.messages = MessageLines(w);
  return shown;
}

// The statements the server's general log holds of the session thread, each "command: text".
QStringList LoggedOf(TDirectDB& db, const QString& thread) {
  QStringList logged;
  TStatementGuard st(&db);
  const QByteArray sql = QStringLiteral("SELECT command_type, CONVERT(argument USING utf8mb4) FROM mysql.general_log "
                                        "WHERE thread_id = %1 ORDER BY event_time")
                             .arg(thread.toLongLong())
                             .toUtf8();
  if (!SQL_SUCCEEDED(SQLExecDirect(st.handle(), (SQLCHAR*)sql.constData(), SQL_NTS))) {
    ADD_FAILURE() << db.GetErrorText(SQL_HANDLE_STMT, st.handle()).toStdString();
    return logged;
  }
  while (SQL_SUCCEEDED(SQLFetch(st.handle()))) {
    QByteArray line;
    for (SQLUSMALLINT c = 1; c <= 2; ++c) {
      char piece[4096];
      SQLLEN length = 0;
      if (SQL_SUCCEEDED(SQLGetData(st.handle(), c, SQL_C_CHAR, piece, sizeof piece, &length)) && length > 0)
        line += QByteArray(piece, int(std::min<SQLLEN>(length, sizeof piece - 1)));
      line += c == 1 ? ": " : "";
    }
    logged << QString::fromUtf8(line);
  }
  return logged;
}

// The pages run: the executions of a statement reading g by its key a page at a time.
QStringList PagesRun(const QStringList& logged) {
  QStringList pages;
  for (const QString& line : logged)
    if ((line.startsWith(QLatin1String("Execute: ")) || line.startsWith(QLatin1String("Query: "))) &&
        line.contains(QLatin1String(" FROM g ")) && line.contains(QLatin1String("ORDER BY `id` LIMIT ")))
      pages << line;
  return pages;
}

} // namespace

// The window's grid and text show what a whole read of the same rows shows, the row limit cut
// inside a page, at a page's end and past the last row, and the script's next statement finds the
// session as it was.
TEST_F(GridPages, TheWindowShowsWhatAWholeReadShows) {
  KORVEL_REQUIRE_MARIA();
  Open();
  const QString before = SessionState();
  ASSERT_TRUE(before.startsWith(QLatin1String("0|1|"))) << before.toStdString();
  const int page = TRowPages::PageRows;
  for (const bool grid : {true, false})
    for (const int limit : {-1, 1234, page + 17, page, 2 * page, Rows, Rows + 1}) {
      SCOPED_TRACE(std::string(grid ? "grid" : "text") + ", limit " + std::to_string(limit));
      Settings().ResultSetCount = limit;
      const TShown paged = ShownBy(w, QStringLiteral("SELECT * FROM g"), grid);
      const TShown whole = ShownBy(w, QStringLiteral("SELECT * FROM gv"), grid);
      EXPECT_EQ(paged.rows.size(), whole.rows.size());
      EXPECT_TRUE(paged.rows == whole.rows);
      EXPECT_EQ(paged.messages, whole.messages);
      if (grid) {
        EXPECT_EQ(paged.rows.size(), limit < 0 ? Rows : std::min(limit, Rows));
        EXPECT_EQ(paged.state, before) << "the next statement reads the session as it was";
      }
    }
  // Values longer than the grid keeps, which the server cuts (ShownQuery's keptBytes), here and
  // there among short ones and NULLs, a page's last row among them.
  Run(QStringLiteral("CREATE TABLE lt (id int PRIMARY KEY, t mediumtext, b mediumblob) ENGINE=InnoDB"));
  Run(QStringLiteral("CREATE VIEW ltv AS SELECT * FROM lt"));
  Run(QStringLiteral("INSERT INTO lt SELECT seq, IF(seq % 3 = 0, NULL, CONCAT('t', seq)), "
                     "IF(seq % 5 = 0, NULL, UNHEX(HEX(seq))) FROM seq_1_to_%1").arg(Rows));
  Run(QStringLiteral("UPDATE lt SET t = CONCAT(REPEAT(_utf8mb4 x'C3A9', 30000), id), b = REPEAT(UNHEX('00FF'), 30000) "
                     "WHERE id % 997 = 0 OR id IN (%1, %2)").arg(page).arg(page + 1));
  Settings().ResultSetCount = -1;
  const TShown paged = ShownBy(w, QStringLiteral("SELECT * FROM lt"), true);
  const TShown whole = ShownBy(w, QStringLiteral("SELECT * FROM ltv"), true);
  EXPECT_EQ(paged.rows.size(), Rows);
  EXPECT_TRUE(paged.rows == whole.rows);
  EXPECT_EQ(paged.messages, whole.messages);
}

// Stop while the rows of a later page arrive: the rows shown are a whole read's first ones, the
// next statement of the script runs, and the session is as it was before.
TEST_F(GridPages, StopEndsThePagesAndTheSessionIsAsBefore) {
  KORVEL_REQUIRE_MARIA();
  // Enough pages that Stop comes while they are read.
  const int rows = 40 * TRowPages::PageRows;
  Run(QStringLiteral("INSERT INTO g SELECT seq, CONCAT('row ', seq), seq % 100 FROM seq_%1_to_%2").arg(Rows + 1).arg(rows));
  Open();
  const QString before = SessionState();
  const QStringList whole = ShownBy(w, QStringLiteral("SELECT * FROM gv"), true).rows;
  ASSERT_EQ(whole.size(), rows);
  bool stopped = false;
  std::unique_ptr<QTimer> t(Every(1, [&] {
    TGridModel* g = ResultGridModel(w, 1);
    if (!g || DataRows(g) < 2 * TRowPages::PageRows)
      return false;
    Ctl<QToolButton>(w, "btnStopQuery")->click();
    stopped = true;
    return true;
  }));
  ASSERT_TRUE(RunScript(w, QStringLiteral("SELECT * FROM g\nGO\nSELECT @@in_transaction, @@autocommit, "
                                          "@@tx_isolation, @@tx_read_only")));
  t.reset();
  const QStringList lines = MessageLines(w);
  if (!stopped || !lines.contains(QStringLiteral("Result truncated due to user cancellation")))
    GTEST_SKIP() << "the rows came before Stop did: " << lines.join(u'|').toStdString();
  TGridModel* g = ResultGridModel(w, 1);
  ASSERT_NE(g, nullptr);
  const QStringList shown = GridRows(g);
  EXPECT_GT(shown.size(), TRowPages::PageRows);
  EXPECT_LT(shown.size(), rows);
  EXPECT_TRUE(shown == whole.mid(0, shown.size()));
  ASSERT_EQ(ResultTabCount(w), 2) << "the next statement runs: " << lines.join(u'|').toStdString();
  EXPECT_EQ(GridRows(ResultGridModel(w, 2)).value(0), before);
  EXPECT_TRUE(lines.filter(QStringLiteral("Error")).isEmpty()) << lines.join(u'|').toStdString();
  EXPECT_EQ(SessionState(), before);
}

// The window destroyed from inside its reading of a later page: the pages end with the run's
// connection, which goes once the reading has unwound; the server ends its session.
TEST_F(GridPages, AWindowDestroyedWhileItsPagesAreReadEndsThem) {
  KORVEL_REQUIRE_MARIA();
  Run(QStringLiteral("INSERT INTO g SELECT seq, CONCAT('row ', seq), seq % 100 FROM seq_%1_to_%2")
          .arg(Rows + 1)
          .arg(40 * TRowPages::PageRows));
  Open();
  const QString thread = FirstValueOf(*w->db, QStringLiteral("SELECT CONNECTION_ID()"));
  QPointer<TfrmWork> doomed = w;
  bool destroyed = false;
  std::unique_ptr<QTimer> t(Every(1, [&] {
    TGridModel* g = doomed ? ResultGridModel(doomed, 1) : nullptr;
    if (!g || DataRows(g) < 2 * TRowPages::PageRows)
      return false;
    delete doomed.data();
    destroyed = true;
    return true;
  }));
  Editor(doomed)->setText(QStringLiteral("SELECT * FROM g\nGO\nSELECT 'never'"));
  doomed->btnRunQueryClick();
  ASSERT_TRUE(WaitFor([&] { return destroyed; }, 60000));
  w = nullptr;
  const QString sessions = QStringLiteral("SELECT count(*) FROM information_schema.PROCESSLIST WHERE ID = %1").arg(thread);
  EXPECT_TRUE(WaitFor([&] { return FirstValueOf(*db, sessions) == QStringLiteral("0"); }, 10000));
  EXPECT_EQ(FirstValueOf(*db, QStringLiteral("SELECT count(*) FROM g")), QString::number(40 * TRowPages::PageRows));
}

// A script's own transaction, the session's auto-commit turned off and a connection made without
// auto-commit keep the whole read: the select sees the script's uncommitted row and the
// transaction stays open for the script's end.
TEST_F(GridPages, TheScriptsTransactionKeepsTheWholeRead) {
  KORVEL_REQUIRE_MARIA();
  Open();
  const QString before = SessionState();
  for (const char* begin : {"BEGIN", "SET autocommit = 0"}) {
    SCOPED_TRACE(begin);
    const QString script = QStringLiteral("%1\nGO\nINSERT INTO g VALUES (%2, 'uncommitted', 1)\nGO\nSELECT * FROM g\nGO\n"
                                          "SELECT @@in_transaction")
                               .arg(QLatin1String(begin))
                               .arg(Rows + 1);
    ASSERT_TRUE(RunScript(w, script));
    // Results: the select's grid and the state's, after the two statements without rows.
    TGridModel* rows = ResultGridModel(w, 1);
    ASSERT_NE(rows, nullptr) << MessageLines(w).join(u'|').toStdString();
    EXPECT_EQ(DataRows(rows), Rows + 1);
    EXPECT_EQ(GridRows(rows).value(Rows), QStringLiteral("%1|uncommitted|1").arg(Rows + 1));
    EXPECT_EQ(GridRows(ResultGridModel(w, 2)).value(0), QStringLiteral("1")) << "the transaction is open";
    ASSERT_TRUE(RunScript(w, QStringLiteral("ROLLBACK\nGO\nSET autocommit = 1")));
  }
  EXPECT_EQ(SessionState(), before);

  // A window logged in without auto-commit: the driver's transaction is the script's.
  TTestLogin::Use(dsn, user, password, false);
  QPointer<TfrmWork> tx = OpenLoginWindow();
  ASSERT_TRUE(tx->connected);
  ASSERT_TRUE(RunScript(tx, QStringLiteral("INSERT INTO g VALUES (%1, 'uncommitted', 1)\nGO\nSELECT * FROM g\nGO\n"
                                           "SELECT @@in_transaction")
                                .arg(Rows + 1)));
  EXPECT_EQ(DataRows(ResultGridModel(tx, 1)), Rows + 1) << MessageLines(tx).join(u'|').toStdString();
  EXPECT_EQ(GridRows(ResultGridModel(tx, 2)).value(0), QStringLiteral("1")) << "the transaction is open";
  // No to the closing question rolls it back.
  tx->SetEditorModified(false);
  Prompts().Clear();
  Prompts().AnswerBox(mrNo);
  ASSERT_TRUE(CloseAndWait(tx));
  EXPECT_EQ(FirstValueOf(*db, QStringLiteral("SELECT count(*) FROM g")), QString::number(Rows));
}

// The browse grid shows what a whole read shows, with the row limit inside a page, at a page's end
// and past the last row; a table whose key may be longer than the grid keeps of a value reads whole.
TEST_F(GridPages, TheBrowseGridShowsWhatAWholeReadShows) {
  KORVEL_REQUIRE_MARIA();
  // Keys of up to 1,100 bytes, each but the first few longer than the grid keeps of a value.
  Run(QStringLiteral("CREATE TABLE lk (k varchar(275) CHARACTER SET utf8mb4 PRIMARY KEY, n int) ENGINE=InnoDB"));
  Run(QStringLiteral("CREATE VIEW lkv AS SELECT * FROM lk"));
  Run(QStringLiteral("INSERT INTO lk SELECT CONCAT(LPAD(seq, 6, '0'), REPEAT(_utf8mb4 x'F09F9880', 268)), seq "
                     "FROM seq_1_to_%1")
          .arg(TRowPages::PageRows + 10));
  const QString before = FirstValueOf(*db, QStringLiteral("SELECT CONCAT_WS('|', @@in_transaction, @@autocommit, "
                                                          "@@tx_isolation, @@tx_read_only)"));
  const int page = TRowPages::PageRows;
  const struct {
    const char* table;
    const char* view;
    int limit;
  } cases[] = {
      {"g", "gv", 100}, {"g", "gv", page}, {"g", "gv", page + 1}, {"g", "gv", 2 * page + 3}, {"g", "gv", 1000000},
      {"lk", "lkv", 1000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table) + ", limit " + std::to_string(c.limit));
    TGridModel paged, whole;
    const int placed = db->FillGrid(nullptr, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(c.table)), &paged, c.limit);
    const int wholePlaced = db->FillGrid(nullptr, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(c.view)), &whole, c.limit);
    EXPECT_EQ(placed, wholePlaced);
    EXPECT_GT(placed, 0);
    ASSERT_EQ(paged.RowCount(), whole.RowCount());
    bool same = paged.ColCount() == whole.ColCount();
    for (int r = 0; same && r < paged.RowCount(); ++r)
      for (int col = 0; same && col < paged.ColCount(); ++col)
        same = paged.Cell(col, r) == whole.Cell(col, r);
    EXPECT_TRUE(same);
    EXPECT_EQ(FirstValueOf(*db, QStringLiteral("SELECT CONCAT_WS('|', @@in_transaction, @@autocommit, @@tx_isolation, "
                                               "@@tx_read_only)")),
              before);
  }
  EXPECT_TRUE(before.startsWith(QLatin1String("0|"))) << "no transaction open";
}

// The server's general log: the browse grid with a limit under a page runs the first page alone,
// of the limit's rows and the one after, the window reads the pages it shows rows of (the row that
// tells there are more the first page's last where the limit is at most a page), a select
// with a WHERE in the window and one inside the script's transaction read whole.
TEST_F(GridPages, ThePagesTheGridsNeedRunAndNoMore) {
  KORVEL_REQUIRE_MARIA();
  Open();
  const QString windowThread = FirstValueOf(*w->db, QStringLiteral("SELECT CONNECTION_ID()"));
  const QString ownThread = FirstValueOf(*db, QStringLiteral("SELECT CONNECTION_ID()"));
  ASSERT_FALSE(windowThread.isEmpty());
  TDirectDB logReader(nullptr, user, password, dsn, true);
  ASSERT_TRUE(logReader.IsConnected());
  const TGeneralLog log(logReader);
  ASSERT_TRUE(log.on());
  const auto pagesSince = [&](const QString& thread, qsizetype& seen) {
    const QStringList all = PagesRun(LoggedOf(logReader, thread));
    const QStringList now = all.mid(seen);
    seen = all.size();
    return now;
  };
  qsizetype ownSeen = 0, windowSeen = 0;

  TGridModel grid;
  EXPECT_EQ(db->FillGrid(nullptr, QStringLiteral("SELECT * FROM g"), &grid, 1000), 1000);
  QStringList ran = pagesSince(ownThread, ownSeen);
  ASSERT_EQ(ran.size(), 1) << LoggedOf(logReader, ownThread).join(u'\n').toStdString();
  EXPECT_FALSE(ran.at(0).contains(QLatin1String("WHERE"))) << "the first page";
  EXPECT_TRUE(ran.at(0).endsWith(QLatin1String(" LIMIT 1001"))) << ran.at(0).toStdString();
  EXPECT_EQ(db->FillGrid(nullptr, QStringLiteral("SELECT * FROM g"), &grid, Rows), Rows);
  EXPECT_EQ(pagesSince(ownThread, ownSeen).size(), 3);

  const struct {
    const char* script;
    int limit;
    int pages;
    int firstRows; // the first page's LIMIT
  } runs[] = {
      {"SELECT * FROM g", -1, 3, TRowPages::PageRows},
      {"SELECT * FROM g", 1000, 1, 1001},
      // The row past the limit, which tells there are more, is the page's last.
      {"SELECT * FROM g", TRowPages::PageRows, 1, TRowPages::PageRows + 1},
      {"SELECT * FROM g", TRowPages::PageRows + 1, 2, TRowPages::PageRows},
      {"SELECT * FROM g WHERE n > 10", -1, 0, 0},
      {"BEGIN\nGO\nSELECT * FROM g\nGO\nROLLBACK", -1, 0, 0},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(std::string(r.script) + ", limit " + std::to_string(r.limit));
    Settings().ResultSetCount = r.limit;
    ASSERT_TRUE(RunScript(w, QString::fromLatin1(r.script)));
    ASSERT_NE(ResultGridModel(w, 1), nullptr) << MessageLines(w).join(u'|').toStdString();
    ran = pagesSince(windowThread, windowSeen);
    EXPECT_EQ(ran.size(), r.pages) << ran.join(u'\n').toStdString();
    if (r.firstRows > 0 && !ran.isEmpty())
      EXPECT_TRUE(ran.at(0).endsWith(QStringLiteral(" LIMIT %1").arg(r.firstRows))) << ran.at(0).toStdString();
  }
}

// What a read of a table sent of the statements around its rows, from the general log's lines of
// its session: those that read the table's catalog (information_schema), its definition (SHOW
// CREATE TABLE), the session's transaction on their own, the snapshot's (its isolation, begin and
// end), the pages of the table, and all of them (a statement prepared and run counted once).
struct TSent {
  int catalog = 0, definition = 0, state = 0, snapshot = 0, pages = 0, all = 0;
};

TSent SentOf(const QStringList& logged, const QString& table) {
  TSent sent;
  for (const QString& line : logged) {
    if (!line.startsWith(QLatin1String("Query: ")) && !line.startsWith(QLatin1String("Prepare: ")))
      continue;
    ++sent.all;
    sent.catalog += line.contains(QLatin1String("information_schema"), Qt::CaseInsensitive);
    sent.definition += line.contains(QLatin1String("SHOW CREATE TABLE"), Qt::CaseInsensitive);
    sent.state += line.contains(QLatin1String("@@in_transaction")) && !line.contains(QLatin1String("information_schema"));
    sent.snapshot += line.contains(QLatin1String("SET TRANSACTION")) || line.contains(QLatin1String("START TRANSACTION")) ||
                     line.endsWith(QLatin1String(": ROLLBACK"));
    sent.pages += line.contains(QLatin1String(" FROM ") + table + QLatin1String(" ")) &&
                  line.contains(QLatin1String("ORDER BY `id` LIMIT "));
  }
  return sent;
}

// A read of a small keyed table sends its catalog's statements once: the browse grid, and the
// unattended query's output (-q ... -o) of a table with and without a long text column (whose plan
// of reading long values apart reads the table too), each the table's catalog and definition once,
// the session's transaction with them, the snapshot's three statements, and its pages; of a table
// that a temporary table of the session shadows, the temporary table's rows, read whole.
TEST_F(GridPages, AReadOfASmallTableSendsItsCatalogsStatementsOnce) {
  KORVEL_REQUIRE_MARIA();
  Run(QStringLiteral("CREATE TABLE few (id int PRIMARY KEY, v varchar(40)) ENGINE=InnoDB"));
  Run(QStringLiteral("CREATE TABLE fewlong (id int PRIMARY KEY, v longtext) ENGINE=InnoDB"));
  for (const char* table : {"few", "fewlong"})
    Run(QStringLiteral("INSERT INTO %1 SELECT seq, CONCAT('base ', seq) FROM seq_1_to_20").arg(QLatin1String(table)));
  TDirectDB logReader(nullptr, user, password, dsn, true);
  ASSERT_TRUE(logReader.IsConnected());
  const TGeneralLog log(logReader);
  ASSERT_TRUE(log.on());
  // The lines a session logged from here on.
  const auto since = [&](const QString& thread, qsizetype& seen) {
    const QStringList all = LoggedOf(logReader, thread);
    const QStringList now = all.mid(seen);
    seen = all.size();
    return now;
  };

  const QString ownThread = FirstValueOf(*db, QStringLiteral("SELECT CONNECTION_ID()"));
  qsizetype ownSeen = 0;
  since(ownThread, ownSeen);
  TGridModel grid;
  EXPECT_EQ(db->FillGrid(nullptr, QStringLiteral("SELECT * FROM few"), &grid, 1000), 20);
  {
    const QStringList logged = since(ownThread, ownSeen);
    const TSent sent = SentOf(logged, QStringLiteral("few"));
    SCOPED_TRACE(logged.join(u'\n').toStdString());
    EXPECT_EQ(sent.catalog, 1);
    EXPECT_EQ(sent.definition, 1);
    EXPECT_EQ(sent.state, 0);
    EXPECT_EQ(sent.snapshot, 3);
    EXPECT_EQ(sent.pages, 1);
    // The statement described, the catalog, the definition, the snapshot's three and the page.
    EXPECT_LE(sent.all, 7);
  }

  const struct {
    const char* table;
    bool shadowed; // by a temporary table of the session
    int pages;
    int all;       // statements at most
  } cases[] = {
      // The statement described, the catalog, the definition, the snapshot's three and the page;
      // with a longtext, the plan's reading query prepared and two pages (a longtext bounds no
      // row: the first page is MinPageRows rows of the 20).
      {"few", false, 1, 7},
      {"fewlong", false, 2, 9},
      // The statement described, the catalog, the definition; read whole.
      {"few", true, 0, 4},
      {"fewlong", true, 0, 4},
  };
  for (const auto& c : cases) {
    const QString table = QString::fromLatin1(c.table);
    SCOPED_TRACE(table.toStdString() + (c.shadowed ? ", shadowed" : ""));
    const QString file = NewTmpDir(QStringLiteral("q")) + QStringLiteral("/out.txt");
    TDirectDB unattended(user, password, dsn, file);
    ASSERT_TRUE(unattended.IsConnected());
    if (c.shadowed) {
      ASSERT_TRUE(ExecAndClose(unattended, QStringLiteral("CREATE TEMPORARY TABLE %1 (id int, v text)").arg(table)));
      ASSERT_TRUE(ExecAndClose(unattended, QStringLiteral("INSERT INTO %1 VALUES (1, 'temporary')").arg(table)));
    }
    const QString thread = FirstValueOf(unattended, QStringLiteral("SELECT CONNECTION_ID()"));
    qsizetype seen = 0;
    since(thread, seen);
    EXPECT_TRUE(unattended.ExecuteToOutput(QStringLiteral("SELECT * FROM ") + table));
    EXPECT_TRUE(unattended.CloseOutputFile());
    const QStringList logged = since(thread, seen);
    const TSent sent = SentOf(logged, table);
    SCOPED_TRACE(logged.join(u'\n').toStdString());
    EXPECT_EQ(sent.catalog, 1);
    EXPECT_EQ(sent.definition, 1);
    EXPECT_EQ(sent.state, 0);
    EXPECT_EQ(sent.snapshot, c.shadowed ? 0 : 3);
    EXPECT_EQ(sent.pages, c.pages);
    EXPECT_LE(sent.all, c.all);
    const QByteArray out = ReadTestFile(file);
    EXPECT_EQ(out.contains("temporary"), c.shadowed) << out.toStdString();
    EXPECT_EQ(out.contains("base 20"), !c.shadowed) << out.toStdString();
  }
}
