// Test data runs on real drivers (SQLite and PostgreSQL): a six-column table filled by its rules
// and checked in the database, progress and Cancel with rollback or commit, runs that fail and
// still end cleanly, the interim query, and input sources read from files and tables.
#include "core/Glob.h"
#include "gendata_db.h"
#include "gendata_support.h"
#include "support/TestSupport.h"
#include "testdata/DataHolder.h"
#include "testdata/GenData.h"
#include "testdata/GenDataThread.h"
#include "testdata/TestDataDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <functional>

#include <memory>

namespace {

int g_loginDialogs = 0;
bool CountingLogin(const QStringList&, QString&, QString&, QString&, TConnOptions&) {
  ++g_loginDialogs;
  return false;
}

class GenRun : public ::testing::TestWithParam<TDb>, public TTestConnection {
protected:
  void SetUp() override {
    Prompts().Clear();
    g_loginDialogs = 0;
    TDirectDB::LoginHandler = &CountingLogin;
    if (IsPG()) {
      KORVEL_REQUIRE_PG();
      dsn = PgInfo().Dsn; // the test command's data source, with the driver's default settings
      user = PgInfo().User;
      password = PgInfo().Password;
    } else {
      dsn = NewSqliteDsn(&path, QStringLiteral("gen"));
      user = QString(); // SQLite has no users: the run must not ask for one
    }
    const QString tag = QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    parent = QStringLiteral("td_parent_") + tag;
    child = QStringLiteral("td_child_") + tag;
    db = std::make_unique<TDirectDB>(nullptr, user, password, dsn, true, TDirectDB::TNoLoginDialog{});
    ASSERT_TRUE(db->IsConnected()) << dsn.toStdString();
  }
  void TearDown() override {
    if (db) {
      for (const QString& t : dropAtEnd)
        Exec(QStringLiteral("drop table ") + t, true);
    }
    db.reset();
    engine.reset();
    qDeleteAll(rules);
    TDirectDB::LoginHandler = nullptr;
  }
  bool IsPG() const { return GetParam() == TDb::PG; }

  void CreateParent(int rows) {
    Exec(QStringLiteral("create table %1 (id integer not null primary key, name varchar(20))").arg(parent));
    dropAtEnd.prepend(parent);
    if (rows > 0)
      Exec(IsPG() ? QStringLiteral("insert into %1 select x, 'p' || x from generate_series(1, %2) x").arg(parent).arg(rows)
                  : QStringLiteral("insert into %1 with recursive c(x) as (select 1 union all select x + 1 from c where "
                                   "x < %2) select x, 'p' || x from c")
                        .arg(parent)
                        .arg(rows));
  }
  // The six-column table and its rules: a key sequence, unique formatted codes, decimals with a
  // NULL share, dates in a range, random booleans and a foreign key read from the parent.
  void CreateChild(int parentRows = 1000) {
    CreateParent(parentRows);
    Exec(SixColumnTableSql(child, parent));
    dropAtEnd.prepend(child);
    rules = RulesOf(*db, child);
    ASSERT_EQ(rules.size(), 6);
    SetSixColumnRules(rules, parent);
    options.table = child;
  }
  // The engine over the rules, on the window's login.
  TGenData& Engine() {
    engine = std::make_unique<TGenData>(&window, &rules, &options, dsn, user, password);
    return *engine;
  }
  // Runs the engine on its worker and waits for its finished message.
  void Run() {
    if (!engine)
      Engine();
    thread = new TGenDataThread(engine.get());
    ASSERT_TRUE(WaitFor([&] { return window.Finished(); }, 180000)) << "no finished message";
    ASSERT_TRUE(WaitFor([&] { return thread.isNull(); })) << "the worker releases itself";
    EXPECT_EQ(window.jobs.first().wParam, 2) << "started first";
    EXPECT_EQ(window.jobs.last().wParam, 3) << "finished last";
  }
  QString Errors() const { return window.Texts(5).join(u'|'); }

  QString dsn, user, password, parent, child;
  QString path; // SQLite's database file
  QList<TTDFieldInfo*> rules;
  TDGOptions options;
  TJobWindow window;
  std::unique_ptr<TGenData> engine;
  QPointer<TGenDataThread> thread; // the run's worker, until it has released itself
  QStringList dropAtEnd;
  static inline int counter = 0;
};

} // namespace

TEST_P(GenRun, SixColumnTableIsFilledByItsRules) {
  CreateChild();
  options.records = QStringLiteral("2000");
  options.useTransaction = true;
  Run();
  EXPECT_EQ(Errors(), QString());
  EXPECT_EQ(Prompts().Asked().size(), 0) << "auto commit asks nothing";

  EXPECT_EQ(Count(child), 2000);
  EXPECT_EQ(Value(QStringLiteral("select min(id) from ") + child), QStringLiteral("1"));
  EXPECT_EQ(Value(QStringLiteral("select max(id) from ") + child), QStringLiteral("2000"));
  EXPECT_EQ(Value(QStringLiteral("select count(distinct code) from ") + child), QStringLiteral("2000"));
  EXPECT_EQ(Count(child, QStringLiteral("where length(code) = 8 and substr(code, 4, 1) = '-'")), 2000);
  EXPECT_EQ(Value(QStringLiteral("select min(code) from ") + child), QStringLiteral("AAA-0001"));
  const int nullAmounts = Count(child, QStringLiteral("where amount is null"));
  EXPECT_GT(nullAmounts, 450) << "about 31 in 100 rows";
  EXPECT_LT(nullAmounts, 800) << "about 31 in 100 rows";
  EXPECT_EQ(Count(child, QStringLiteral("where amount < 10 or amount >= 501")), 0);
  EXPECT_GT(Count(child, QStringLiteral("where amount <> round(amount)")), 0) << "decimals allowed";
  EXPECT_EQ(Count(child, QStringLiteral("where born is null")), 0);
  EXPECT_GE(Value(QStringLiteral("select min(born) from ") + child), QStringLiteral("2000-01-01"));
  EXPECT_LT(Value(QStringLiteral("select max(born) from ") + child), QStringLiteral("2010-12-31"));
  const QString on = IsPG() ? QStringLiteral("active") : QStringLiteral("active = 1");
  const int actives = Count(child, QStringLiteral("where ") + on);
  EXPECT_GT(actives, 800);
  EXPECT_LT(actives, 1200);
  EXPECT_EQ(Count(child, QStringLiteral("where active is null")), 0);
  EXPECT_EQ(Value(QStringLiteral("select count(*) from %1 c join %2 p on p.id = c.parent_id").arg(child, parent)),
            QStringLiteral("2000"))
      << "every foreign key names a parent";

  const QList<qintptr> progress = window.Progress();
  ASSERT_EQ(progress.size(), 51) << "every 40 rows, and once more at the end";
  EXPECT_EQ(progress.first(), 40);
  EXPECT_EQ(progress.last(), 2000);
}

TEST_P(GenRun, CancelMidwayEndsTheTransactionAsAfterAnError) {
  struct Case {
    const char* name;
    bool transaction, autoRollback;
    int answer; // to the ROLLBACK question; mrNone when none is expected
    bool keepsRows; // the rows of the progress shown stay
  };
  const QList<Case> cases = {
      {"auto rollback", true, true, mrNone, false},
      {"the user rolls back", true, false, mrYes, false},
      {"the user commits", true, false, mrNo, true},
      {"no transaction keeps every row", false, false, mrNone, true},
  };
  CreateChild();
  for (const Case& c : cases) {
    Exec(QStringLiteral("delete from ") + child);
    Prompts().Clear();
    window.jobs.clear();
    options.records = QStringLiteral("2000");
    options.useTransaction = c.transaction;
    options.autoRollback = c.autoRollback;
    options.autoCommit = true;
    if (c.answer != mrNone)
      Prompts().AnswerBox(c.answer);
    TGenData& e = Engine();
    window.onJob = [&e](const TJobWindow::TJob& job) {
      if (job.wParam == 1 && job.lParam >= 200)
        e.setStop(true);
    };
    Run();
    window.onJob = nullptr;
    const QList<qintptr> progress = window.Progress();
    ASSERT_FALSE(progress.isEmpty()) << c.name;
    EXPECT_GE(progress.last(), 200) << c.name;
    EXPECT_LT(progress.last(), 2000) << c.name << ": the run stopped";
    EXPECT_EQ(Count(child), c.keepsRows ? progress.last() : 0) << c.name;
    EXPECT_EQ(Errors(), QStringLiteral("Operation interrupted on user's request")) << c.name;
    EXPECT_EQ(Prompts().Asked().size(), c.answer == mrNone ? 0 : 1) << c.name;
    if (c.answer != mrNone && !Prompts().Asked().isEmpty()) {
      EXPECT_TRUE(Prompts().Asked()[0].Text.startsWith(QStringLiteral("An error occurred during data generation.")))
          << c.name;
    }
  }
}

TEST_P(GenRun, TheCountShownIsTheRowsKeptWhereverStopIsPressed) {
  // 20,000 rows report every 100 rows; Stop is pressed while a given count is shown. The counts
  // are posted, but the run goes no further than two blocks past the count the window has shown:
  // it ends within 1,000 rows of the count on which Stop was pressed, every step it reached is
  // shown, and the table holds exactly the rows of the last count shown.
  CreateChild();
  options.records = QStringLiteral("20000");
  options.useTransaction = false;
  for (const int stopAt : {100, 400, 500, 1000, 1700, 19000}) {
    Exec(QStringLiteral("delete from ") + child);
    window.jobs.clear();
    TGenData& e = Engine();
    window.onJob = [&e, stopAt](const TJobWindow::TJob& job) {
      if (job.wParam == 1 && job.lParam == stopAt)
        e.setStop(true);
    };
    Run();
    window.onJob = nullptr;
    const QList<qintptr> progress = window.Progress();
    ASSERT_FALSE(progress.isEmpty()) << "stop at " << stopAt;
    QList<qintptr> steps;
    for (qintptr n = 100; n <= progress.last(); n += 100)
      steps << n;
    EXPECT_EQ(progress, steps) << "stop at " << stopAt << ": every step up to the last, once";
    EXPECT_GE(progress.last(), stopAt);
    EXPECT_LT(progress.last(), stopAt + 1000) << "stop at " << stopAt;
    EXPECT_EQ(Count(child), progress.last()) << "stop at " << stopAt;
    EXPECT_EQ(Value(QStringLiteral("select max(id) from ") + child), QString::number(progress.last()))
        << "stop at " << stopAt << ": the first rows, in order";
    EXPECT_EQ(Errors(), QStringLiteral("Operation interrupted on user's request")) << "stop at " << stopAt;
  }
}

TEST_P(GenRun, AFailingRowEndsTheRunWithTheRowsBeforeIt) {
  // Key 1234 is taken: of 3,000 rows (progress every 60), rows 1 to 1233 land, whatever block
  // they are in, and nothing after the failing row is sent.
  struct Case {
    const char* name;
    bool transaction;
    int answer; // to the ROLLBACK question; mrNone when none is expected
  };
  CreateChild();
  for (const Case& c : {Case{"no transaction", false, mrNone}, Case{"the user commits", true, mrNo}}) {
    Exec(QStringLiteral("delete from ") + child);
    Exec(QStringLiteral("insert into %1 (id, parent_id) values (1234, 1)").arg(child));
    window.jobs.clear();
    Prompts().Clear();
    Prompts().OnBox = [](const TBoxRequest& r) { return r.Caption == QStringLiteral("ODBC Error") ? mrOk : mrNone; };
    if (c.answer != mrNone)
      Prompts().AnswerBox(c.answer);
    options.records = QStringLiteral("3000");
    options.useTransaction = c.transaction;
    options.autoRollback = false;
    engine.reset();
    Run();
    Prompts().OnBox = nullptr;
    EXPECT_EQ(Count(child), 1234) << c.name;
    EXPECT_EQ(Value(QStringLiteral("select max(id) from %1 where id <> 1234").arg(child)), QStringLiteral("1233")) << c.name;
    const QList<qintptr> progress = window.Progress();
    ASSERT_FALSE(progress.isEmpty()) << c.name;
    EXPECT_EQ(progress.last(), 1200) << c.name << ": the last whole step before the failing row";
    QStringList captions;
    for (const auto& a : Prompts().Asked())
      captions << a.Caption;
    EXPECT_TRUE(captions.contains(QStringLiteral("ODBC Error"))) << c.name;
  }
}

TEST_P(GenRun, TheQuestionsAfterAFailedRowAreAskedOnceTheWorkerHasEnded) {
  // Key 1234 is taken: the run fails there, in a transaction. The ODBC error box and the ROLLBACK
  // question come once the worker has ended (the main thread asks, then ends the transaction on the
  // run's connection); the answer decides what the table keeps.
  struct Case {
    const char* name;
    int answer; // to "Would you like to ROLLBACK"
    int kept;   // rows in the table after the run, the taken key's among them
  };
  CreateChild();
  for (const Case& c : {Case{"rolled back", mrYes, 1}, Case{"kept", mrNo, 1234}}) {
    Exec(QStringLiteral("delete from ") + child);
    Exec(QStringLiteral("insert into %1 (id, parent_id) values (1234, 1)").arg(child));
    window.jobs.clear();
    Prompts().Clear();
    QStringList askedWhileRunning;
    Prompts().OnBox = [&](const TBoxRequest& r) {
      if (!thread.isNull() && !thread->isFinished())
        askedWhileRunning << r.Caption;
      return r.Caption == QStringLiteral("ODBC Error") ? mrOk : mrNone;
    };
    Prompts().AnswerBox(c.answer);
    options.records = QStringLiteral("3000");
    options.useTransaction = true;
    options.autoRollback = false;
    engine.reset();
    Run();
    Prompts().OnBox = nullptr;
    EXPECT_EQ(askedWhileRunning, QStringList()) << c.name << ": asked while the worker ran";
    QStringList captions;
    for (const auto& a : Prompts().Asked())
      captions << a.Caption;
    EXPECT_EQ(captions, (QStringList{QStringLiteral("ODBC Error"), QStringLiteral("Confirm")})) << c.name;
    ASSERT_FALSE(Prompts().AskedTexts().isEmpty());
    EXPECT_TRUE(Prompts().AskedTexts().last().startsWith(QStringLiteral("An error occurred during data generation.")))
        << c.name;
    EXPECT_EQ(Count(child), c.kept) << c.name;
  }
}

TEST_P(GenRun, AValueThatDoesNotFitKeepsTheWholeStepsBeforeIt) {
  // A smallint sequence from 30,000 passes 32,767 at row 2,768 of 3,000 (progress every 60):
  // without a transaction the rows of the whole steps before it stay, as the progress shows.
  Exec(QStringLiteral("create table %1 (n smallint)").arg(child));
  dropAtEnd << child;
  rules = RulesOf(*db, child);
  ASSERT_EQ(rules.size(), 1);
  rules[0]->method = MethodFormatted;
  rules[0]->startValue = QStringLiteral("30000");
  rules[0]->increment = QStringLiteral("1");
  options.table = child;
  options.records = QStringLiteral("3000");
  options.useTransaction = false;
  Run();
  EXPECT_FALSE(Errors().isEmpty()) << "the value that does not fit is told";
  EXPECT_EQ(Count(child), 2760);
  EXPECT_EQ(Value(QStringLiteral("select max(n) from ") + child), QStringLiteral("32759"));
  const QList<qintptr> progress = window.Progress();
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_EQ(progress.last(), 2760);
}

TEST_P(GenRun, RunsThatFailStillEndCleanly) {
  CreateChild(0); // the parent is empty
  options.useTransaction = true;
  options.autoCommit = true;

  // The foreign key source is empty: the run breaks off with its message.
  options.records = QStringLiteral("50");
  Run();
  EXPECT_TRUE(Errors().startsWith(QStringLiteral("There are no records in the ") + parent)) << Errors().toStdString();
  EXPECT_EQ(Count(child), 0);
  EXPECT_EQ(Prompts().Asked().size(), 0) << "a run that breaks off asks nothing";

  // A number of rows that is not a number.
  Exec(QStringLiteral("insert into %1 values (1, 'one')").arg(parent));
  window.jobs.clear();
  options.records = QStringLiteral("12x");
  Run();
  EXPECT_EQ(Errors(), QStringLiteral("'12x' is not a valid number of records to generate."));

  // An INSERT that fails halfway (a key taken): the ODBC error, then the ROLLBACK question.
  Exec(QStringLiteral("insert into %1 (id, parent_id) values (5, 1)").arg(child));
  window.jobs.clear();
  Prompts().Clear();
  Prompts().OnBox = [](const TBoxRequest& r) { return r.Caption == QStringLiteral("ODBC Error") ? mrOk : mrNone; };
  Prompts().AnswerBox(mrYes);
  options.records = QStringLiteral("50");
  Run();
  EXPECT_EQ(Count(child), 1) << "rows 1 to 4 rolled back";
  QStringList captions;
  for (const auto& a : Prompts().Asked())
    captions << a.Caption;
  EXPECT_TRUE(captions.contains(QStringLiteral("ODBC Error"))) << captions.join(u'|').toStdString();
  EXPECT_TRUE(Prompts().AskedTexts().last().startsWith(QStringLiteral("An error occurred during data generation.")));

  // Every column left out: an INSERT without columns cannot be prepared.
  Prompts().Clear();
  Prompts().OnBox = [](const TBoxRequest&) { return mrOk; };
  window.jobs.clear();
  for (TTDFieldInfo* r : rules)
    r->excluded = true;
  Run();
  QStringList shown = window.Texts(5);
  for (const auto& a : Prompts().Asked())
    shown << a.Caption;
  EXPECT_TRUE(shown.contains(QStringLiteral("ODBC Error")) || !Errors().isEmpty()) << "the failure is shown";
  EXPECT_EQ(Count(child), 1);
}

TEST_P(GenRun, SourcesAreCutToTheirColumns) {
  const QString path = NewTmpDir(QStringLiteral("gen")) + QStringLiteral("/input.sdf");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abcdefghij|12.5|2021,5,6,7,8,9,0\n"
            "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9|7| \n");
  }
  Exec(QStringLiteral("create table %1 (s varchar(5), n numeric(6,1), d timestamp)").arg(child));
  dropAtEnd << child;
  rules = RulesOf(*db, child);
  ASSERT_EQ(rules.size(), 3);
  for (int i = 0; i < 3; ++i) {
    rules[i]->method = MethodTextFile;
    rules[i]->inputFile = path;
    rules[i]->sequentialRead = true;
    rules[i]->tokenNumber = QString::number(i + 1);
  }
  options.table = child;
  options.records = QStringLiteral("2");
  Run();
  EXPECT_EQ(Errors(), QString());
  ASSERT_EQ(Count(child), 2);
  EXPECT_EQ(Value(QStringLiteral("select s from %1 where n = 12.5").arg(child)), QStringLiteral("abcde"));
  EXPECT_EQ(Value(QStringLiteral("select s from %1 where n = 7").arg(child)),
            QStringLiteral("\u00e9\u00e9\u00e9\u00e9\u00e9"))
      << "five characters, not five bytes";
  EXPECT_TRUE(Value(QStringLiteral("select d from %1 where n = 12.5").arg(child)).startsWith(QStringLiteral("2021-05-06 07:08:09")));
  EXPECT_EQ(Value(QStringLiteral("select d from %1 where n = 7").arg(child)), QStringLiteral("NULL"))
      << "a blank date is NULL";
}

TEST_P(GenRun, AnEmptyUserStaysEmpty) {
  if (IsPG())
    GTEST_SKIP() << "PostgreSQL needs its user";
  CreateChild();
  options.records = QStringLiteral("10");
  Run();
  EXPECT_EQ(Errors(), QString());
  EXPECT_EQ(Count(child), 10);
  EXPECT_EQ(g_loginDialogs, 0) << "no login dialog from a worker";
}

TEST_P(GenRun, ProgressIsReportedEveryStepRows) {
  if (IsPG())
    GTEST_SKIP() << "the steps do not depend on the driver";
  Exec(QStringLiteral("create table %1 (n integer)").arg(child));
  dropAtEnd << child;
  rules = RulesOf(*db, child);
  options.table = child;
  options.useTransaction = true;
  struct Case {
    int records, step;
  };
  for (const Case c : {Case{99, 20}, Case{100, 2}, Case{1000, 20}, Case{20000, 100}}) {
    window.jobs.clear();
    options.records = QString::number(c.records);
    engine.reset();
    Run();
    QList<qintptr> expected;
    for (int n = c.step; n <= c.records; n += c.step)
      expected << n;
    expected << c.records;
    EXPECT_EQ(window.Progress(), expected) << c.records << " rows";
  }
}

TEST_P(GenRun, TheInterimQueryRunsEveryIntervalOnAConnectionOfItsOwn) {
  if (!IsPG())
    GTEST_SKIP() << "SQLite locks the file for the run's transaction";
  CreateChild();
  const QString log = QStringLiteral("td_log_%1_%2").arg(QCoreApplication::applicationPid()).arg(counter);
  Exec(QStringLiteral("create table %1 (n integer)").arg(log));
  dropAtEnd << log;
  options.records = QStringLiteral("1000");
  options.useTransaction = true;
  options.runInterimQuery = true;
  options.interval = QStringLiteral("250");
  options.interimSQL = QStringLiteral("insert into %1 values (1)").arg(log);
  Run();
  EXPECT_EQ(Errors(), QString());
  EXPECT_EQ(Count(log), 4);
  EXPECT_EQ(window.Texts(4).count(QStringLiteral("Running interim query...")), 4);

  // An interval that is no positive number: no interim query, and the run goes on.
  Exec(QStringLiteral("delete from ") + child);
  window.jobs.clear();
  options.interval = QStringLiteral("0");
  Run();
  EXPECT_EQ(Count(child), 1000);
  EXPECT_EQ(Count(log), 4);
}

TEST_P(GenRun, TheInterimQueryRunsAfterExactlyEachIntervalOfRows) {
  if (!IsPG())
    GTEST_SKIP() << "SQLite locks the file for the run's writes";
  // Without a transaction the interim query's own connection sees the rows landed: it logs the
  // count of the table each time it runs.
  CreateChild();
  const QString log = QStringLiteral("td_count_%1_%2").arg(QCoreApplication::applicationPid()).arg(counter);
  Exec(QStringLiteral("create table %1 (seen integer)").arg(log));
  dropAtEnd << log;
  struct Case {
    int records, interval, step;
  };
  for (const Case c : {Case{1000, 130, 20}, Case{1000, 250, 20}, Case{5000, 1234, 100}, Case{600, 7, 12}}) {
    Exec(QStringLiteral("delete from ") + child);
    Exec(QStringLiteral("delete from ") + log);
    window.jobs.clear();
    options.records = QString::number(c.records);
    options.useTransaction = false;
    options.runInterimQuery = true;
    options.interval = QString::number(c.interval);
    options.interimSQL = QStringLiteral("insert into %1 select count(*) from %2").arg(log, child);
    engine.reset();
    Run();
    EXPECT_EQ(Errors(), QString()) << c.records << "/" << c.interval;
    EXPECT_EQ(Count(child), c.records) << c.records << "/" << c.interval;
    QStringList expected, seen;
    for (int n = c.interval; n <= c.records; n += c.interval)
      expected << QString::number(n);
    if (db->ExecSQL(QStringLiteral("select seen from %1 order by seen").arg(log)))
      while (db->Fetch())
        seen << db->GetData(1, 32, QStringLiteral("NULL"));
    db->CloseCursor();
    EXPECT_EQ(seen, expected) << c.records << " rows, interval " << c.interval;
    QList<qintptr> steps;
    for (int n = c.step; n <= c.records; n += c.step)
      steps << n;
    steps << c.records;
    EXPECT_EQ(window.Progress(), steps) << c.records << " rows, interval " << c.interval;
  }
}

TEST_P(GenRun, RowsAreTheSameWhateverTheBlocks) {
  // The same draws give the same rows, values and order whether the rows go in blocks of many
  // rows or in others: one row per statement on SQLite (an interim query after every row ends
  // every block there), blocks ending every 97 rows on PostgreSQL (where a connection per row
  // would take long).
  CreateChild();
  const QString copy = child + QStringLiteral("_one");
  Exec(SixColumnTableSql(copy, parent));
  dropAtEnd.prepend(copy);
  std::vector<int> draws;
  quint32 x = 2463534242u;
  for (int i = 0; i < 10007; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    draws.push_back(int(x % RandomDrawLimit));
  }
  const int rows = IsPG() ? 1100 : 1300;
  auto runInto = [&](const QString& table, int interval) {
    window.jobs.clear();
    options.table = table;
    options.records = QString::number(rows);
    options.useTransaction = false;
    options.runInterimQuery = interval > 0;
    options.interval = QString::number(interval);
    options.interimSQL = QStringLiteral("select 1");
    Engine().setRandomSource(std::make_unique<TScriptedRandom>(draws));
    Run();
    EXPECT_EQ(Errors(), QString()) << table.toStdString();
  };
  runInto(child, 0);
  runInto(copy, IsPG() ? 97 : 1);
  auto dump = [&](const QString& table) {
    QStringList out;
    if (db->ExecSQL(QStringLiteral("select * from %1 order by id").arg(table))) {
      const int columns = db->NumResultCols();
      while (db->Fetch()) {
        QStringList row;
        for (int c = 1; c <= columns; ++c)
          row << db->GetData(c, 64, QStringLiteral("NULL"));
        out << row.join(u'|');
      }
    }
    db->CloseCursor();
    return out;
  };
  const QStringList blocks = dump(child), single = dump(copy);
  ASSERT_EQ(blocks.size(), rows);
  ASSERT_EQ(single.size(), rows);
  for (int i = 0; i < rows; ++i)
    ASSERT_EQ(blocks[i], single[i]) << "row " << i + 1;
  EXPECT_GT(Count(child, QStringLiteral("where amount is null")), 0) << "the draws reach every generator";
  EXPECT_GT(Value(QStringLiteral("select count(distinct parent_id) from ") + child).toInt(), 100);
}

TEST_P(GenRun, TableSourcesKeepEachValueApart) {
  if (IsPG())
    GTEST_SKIP() << "bytes that are no UTF-8 need SQLite";
  // Values holding "|" and the bytes that once separated a row's values.
  const QString source = QStringLiteral("td_src_%1").arg(counter);
  Exec(QStringLiteral("create table %1 (a varchar(20), b varchar(20), dt timestamp)").arg(source));
  dropAtEnd << source;
  Exec(QStringLiteral("insert into %1 values (cast(x'61A4A4A462' as text), 'b|1', '2020-02-03 04:05:06')").arg(source));
  Exec(QStringLiteral("insert into %1 values ('a2', 'b2', null)").arg(source));
  Exec(QStringLiteral("create table %1 (x varchar(20), y varchar(20), d timestamp)").arg(child));
  dropAtEnd << child;
  rules = RulesOf(*db, child);
  const QStringList columns = {"a", "b", "dt"};
  for (int i = 0; i < 3; ++i) {
    rules[i]->method = MethodTable;
    rules[i]->sourceTable = source;
    rules[i]->sourceColumn = columns[i];
    rules[i]->sequentialRead = true;
  }
  options.table = child;
  options.records = QStringLiteral("2");
  Run();
  EXPECT_EQ(Errors(), QString());
  EXPECT_EQ(Value(QStringLiteral("select hex(x) from %1 where y = 'b|1'").arg(child)), QStringLiteral("61A4A4A462"));
  EXPECT_TRUE(Value(QStringLiteral("select d from %1 where y = 'b|1'").arg(child)).startsWith(QStringLiteral("2020-02-03 04:05:06")));
  EXPECT_EQ(Value(QStringLiteral("select x from %1 where y = 'b2'").arg(child)), QStringLiteral("a2"));
  EXPECT_EQ(Value(QStringLiteral("select d from %1 where y = 'b2'").arg(child)), QStringLiteral("NULL"));

  // One statement for the three columns, each name quoted.
  std::vector<TQueryParam> params(3);
  for (int i = 0; i < 3; ++i)
    params[size_t(i)].ColumnNumber = quint16(i);
  std::unique_ptr<TDataHolder[]> holders(new TDataHolder[3]);
  for (int k = 0; k < 3; ++k) {
    holders[size_t(k)].createCache();
    holders[size_t(k)].setup(params.data(), rules[k], rules, holders.get(), k, 3, 2);
  }
  holders[0].buildSelect(holders.get(), 3, db.get());
  EXPECT_EQ(holders[0].selectText(), QStringLiteral("select a, b, dt from %1").arg(source));
  EXPECT_EQ(holders[2].tokenNumber(), 3);
}

// A table source read a cache at a time stays open through the run, which writes into the same
// database meanwhile: the run's rows land and it ends without waiting for the source. On SQLite
// the run connects through a data source of the same file that waits a millisecond at most for a
// lock (Timeout=1): a write held back by the source's read lock fails at once.
TEST_P(GenRun, ATableSourceReadACacheAtATimeLetsTheRunWrite) {
  const QString source = QStringLiteral("td_cached_%1").arg(counter);
  Exec(QStringLiteral("create table %1 (a varchar(20))").arg(source));
  dropAtEnd << source;
  for (int i = 1; i <= 6; ++i)
    Exec(QStringLiteral("insert into %1 values ('v%2')").arg(source).arg(i));
  Exec(QStringLiteral("create table %1 (x varchar(20))").arg(child));
  dropAtEnd << child;
  rules = RulesOf(*db, child);
  ASSERT_EQ(rules.size(), 1);
  rules[0]->method = MethodTable;
  rules[0]->sourceTable = source;
  rules[0]->sourceColumn = QStringLiteral("a");
  rules[0]->sequentialRead = true;
  rules[0]->cacheCount = QStringLiteral("2");
  options.table = child;
  options.records = QStringLiteral("3");
  if (!IsPG()) {
    const QString impatient = QStringLiteral("KT gen no wait %1").arg(counter);
    RegisterDsn(impatient, {QStringLiteral("Driver=SQLite3"), QStringLiteral("Database=") + path, QStringLiteral("Timeout=1")});
    engine = std::make_unique<TGenData>(&window, &rules, &options, impatient, user, password);
  }
  Run();
  EXPECT_EQ(Errors(), QString());
  EXPECT_EQ(Prompts().AskedTexts(), QStringList()) << "the run waited for the source's lock";
  EXPECT_EQ(Value(QStringLiteral("select count(*) from %1").arg(child)), QStringLiteral("3"));
}

// Values read from a table land exactly as they are stored: texts holding a NUL byte, integers
// past 32 bits, doubles in all their digits, blobs, NULLs; each of its own class. A value the
// column cannot hold ends the run naming its record number and column; it does not land.
TEST_P(GenRun, TableSourceValuesLandWhole) {
  const QString source = QStringLiteral("td_whole_%1").arg(counter);
  const bool pg = IsPG();
  Exec(QStringLiteral("create table %1 (id integer, t varchar(20), n bigint, f %2, v varchar(30), b %3)")
           .arg(source, pg ? QStringLiteral("double precision") : QStringLiteral("double"),
                pg ? QStringLiteral("varchar(30)") : QStringLiteral("varchar(30)")));
  dropAtEnd << source;
  struct Row {
    const char* sqlite;
    const char* pg;
  };
  const QList<Row> values = {
      {"1, 'A' || char(0) || 'B', 9007199254740993, 0.1 + 0.2, -5000000000123, x'00FF10'",
       "1, 'A', 9007199254740993, 0.1 + 0.2, '-5000000000123', 'x'"},
      {"2, NULL, NULL, NULL, NULL, NULL", "2, NULL, NULL, NULL, NULL, NULL"},
      {"3, 'plain', -9223372036854775807, 730952.2482522021, 4294967297, 'text'",
       "3, 'plain', -9223372036854775807, 730952.2482522021, '4294967297', 'text'"},
      {"4, char(0), 4294967296, 1e-300 / 3, 1.5, x''", "4, '', 4294967296, 1e-300 / 3, '1.5', ''"},
      {"5, 'x', 1, 1e300 / 3 * 2, 'y', 'z'", "5, 'x', 1, 1e300 / 3 * 2, 'y', 'z'"},
  };
  for (const Row& r : values)
    Exec(QStringLiteral("insert into %1 values (%2)").arg(source, QLatin1String(pg ? r.pg : r.sqlite)));
  Exec(QStringLiteral("create table %1 (id integer, t varchar(20), n bigint, f %2, v varchar(30), b varchar(30))")
           .arg(child, pg ? QStringLiteral("double precision") : QStringLiteral("double")));
  dropAtEnd << child;
  rules = RulesOf(*db, child);
  ASSERT_EQ(rules.size(), 6);
  const QStringList columns = {"id", "t", "n", "f", "v", "b"};
  for (int i = 0; i < 6; ++i) {
    rules[i]->method = MethodTable;
    rules[i]->sourceTable = source;
    rules[i]->sourceColumn = columns[i];
    rules[i]->sequentialRead = true;
  }
  options.table = child;
  options.records = QString::number(values.size());
  Run();
  EXPECT_EQ(Errors(), QString());
  ASSERT_EQ(Count(child), int(values.size()));
  for (const QString& c : columns) {
    const QString same = pg ? QStringLiteral("s.%1 is not distinct from c.%1").arg(c)
                            : QStringLiteral("s.%1 is c.%1 and typeof(s.%1) = typeof(c.%1)").arg(c);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from %1 s join %2 c on c.id = s.id where %3").arg(source, child, same)),
              QString::number(values.size()))
        << c.toStdString();
  }

  if (pg)
    return;
  // Many doubles of every digit, and integers beside them, into a column of doubles.
  const QString many = QStringLiteral("td_many_%1").arg(counter);
  Exec(QStringLiteral("create table %1 (id integer, f real)").arg(many));
  dropAtEnd << many;
  Exec(QStringLiteral("insert into %1 with recursive c(x) as (select 1 union all select x + 1 from c where x < 1200) "
                      "select x, case when x % 7 = 0 then x * 1000000007 else x / 3.0 + 0.1 * x end from c")
           .arg(many));
  Exec(QStringLiteral("delete from ") + child);
  for (int i = 0; i < 6; ++i)
    rules[i]->excluded = i != 0 && i != 3;
  rules[0]->sourceTable = rules[3]->sourceTable = many;
  rules[3]->sourceColumn = QStringLiteral("f");
  rules[0]->cacheCount = rules[3]->cacheCount = QStringLiteral("2000"); // the whole table in order
  options.records = QStringLiteral("1200");
  Run();
  EXPECT_EQ(Errors(), QString());
  EXPECT_EQ(Value(QStringLiteral("select count(*) from %1 s join %2 c on c.id = s.id where s.f is c.f and "
                                 "typeof(s.f) = typeof(c.f)")
                      .arg(many, child)),
            QStringLiteral("1200"));

  // A decimal a double does not hold, into a double column: the run stops at its record.
  const QString more = QStringLiteral("td_more_%1").arg(counter);
  Exec(QStringLiteral("create table %1 (id integer, f text)").arg(more));
  dropAtEnd << more;
  Exec(QStringLiteral("insert into %1 values (1, '0.5'), (2, '0.12345678901234567890123'), (3, '2')").arg(more));
  Exec(QStringLiteral("delete from ") + child);
  rules[0]->sourceTable = rules[3]->sourceTable = more;
  options.records = QStringLiteral("3");
  window.jobs.clear();
  Run();
  EXPECT_TRUE(Errors().contains(QStringLiteral("Record number 2: the value of column f cannot be held by the column")))
      << Errors().toStdString();
  EXPECT_EQ(Count(child, QStringLiteral("where id >= 2")), 0);
}

// A source's value that the column's declared type would change without a word (PostgreSQL rounds
// a decimal to its scale and a time to its fraction digits, and drops blanks past a varchar's
// length) ends the run at its record, naming the column; it does not land. (Generated decimals keep
// to the declared scale; generated times have whole seconds.)
TEST_P(GenRun, TableSourceValuesTheColumnWouldChangeEndTheRunAloud) {
  if (!IsPG())
    GTEST_SKIP() << "SQLite keeps a value as it is";
  struct TCase {
    const char* type;
    const char* kept;    // a value the column holds as it is
    const char* changed; // one it would change
    const char* said;
  };
  const TCase cases[] = {
      {"numeric(10,2)", "0.5", "0.125", "the column keeps 2 digit(s) after the point, and would round 0.125"},
      // A source's date-time: year, month, day, hour, minute, second, millisecond.
      {"timestamp(0)", "2020,1,2,3,4,5,0", "2020,1,2,3,4,5,500",
       "the column keeps 0 digit(s) of a second's fraction, and would cut or round 2020-01-02 03:04:05.5"},
      {"varchar(3)", "abc", "abc   ", "the column holds 3 character(s), and the server would drop the blanks"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.type);
    const QString source = QStringLiteral("td_kept_%1_%2").arg(counter).arg(++n);
    const QString target = QStringLiteral("td_into_%1_%2").arg(counter).arg(n);
    Exec(QStringLiteral("create table %1 (id integer, v text)").arg(source));
    Exec(QStringLiteral("create table %1 (id integer, v %2)").arg(target, QLatin1String(c.type)));
    dropAtEnd << source << target;
    Exec(QStringLiteral("insert into %1 values (1, '%2'), (2, '%3'), (3, '%2')")
             .arg(source, QLatin1String(c.kept), QLatin1String(c.changed)));
    qDeleteAll(rules);
    rules = RulesOf(*db, target);
    ASSERT_EQ(rules.size(), 2);
    for (int i = 0; i < 2; ++i) {
      rules[i]->method = MethodTable;
      rules[i]->sourceTable = source;
      rules[i]->sourceColumn = i == 0 ? QStringLiteral("id") : QStringLiteral("v");
      rules[i]->sequentialRead = true;
    }
    options.table = target;
    options.records = QStringLiteral("3");
    window.jobs.clear();
    engine.reset();
    Run();
    EXPECT_TRUE(Errors().contains(QStringLiteral("Record number 2: the value of column v cannot be held by the column: ") +
                                  QLatin1String(c.said)))
        << Errors().toStdString();
    EXPECT_EQ(Count(target, QStringLiteral("where id >= 2")), 0);
  }
}

TEST_P(GenRun, NamesOfInsertsAndSourcesAreWrittenByTheConnection) {
  // A table and columns whose names hold a dot, a blank, a quote and mixed case: each stays one
  // name in the INSERT and in the SELECT of a table source (a column "a.b" never becomes "a"."b").
  const QString source = QStringLiteral("src.%1 \"q\"").arg(counter);
  const QString target = QStringLiteral("v1.2 Stats %1").arg(counter);
  const TSqlText& text = db->SqlText();
  Exec(QStringLiteral("create table %1 (%2 varchar(20))").arg(text.Name(source), text.Name(QStringLiteral("a.b"))));
  dropAtEnd << text.Name(source);
  Exec(QStringLiteral("insert into %1 values ('one')").arg(text.Name(source)));
  Exec(QStringLiteral("create table %1 (%2 varchar(20), %3 integer)")
           .arg(text.Name(target), text.Name(QStringLiteral("a.b")), text.Name(QStringLiteral("Qty"))));
  dropAtEnd << text.Name(target);
  rules = RulesOf(*db, target);
  ASSERT_EQ(rules.size(), 2);
  rules[0]->method = MethodTable;
  rules[0]->sourceTable = source;
  rules[0]->sourceColumn = QStringLiteral("a.b");
  rules[0]->sequentialRead = true;
  options.table = target; // one name, no owner
  options.records = QStringLiteral("1");
  Run();
  EXPECT_EQ(Errors(), QString());
  EXPECT_EQ(Value(QStringLiteral("select %1 from %2").arg(text.Name(QStringLiteral("a.b")), text.Name(target))),
            QStringLiteral("one"));
  EXPECT_EQ(Count(text.Name(target), QStringLiteral("where %1 is not null").arg(text.Name(QStringLiteral("Qty")))), 1);
}

TEST_P(GenRun, EveryColumnTypeReceivesValuesOfItsOwnType) {
  // One table of column types on the driver's default settings: numbers at the edges of their
  // types, a boolean, a binary column and a UUID column of random values, date, time and timestamp.
  const int rows = 1000;
  struct Column {
    const char* name;
    const char* sqliteType; // nullptr: not on SQLite
    const char* pgType;     // nullptr: not on PostgreSQL
    std::function<void(TTDFieldInfo*)> rule;
  };
  auto sequence = [](const QString& start, const QString& step) {
    return [start, step](TTDFieldInfo* r) {
      r->method = MethodFormatted;
      r->startValue = start;
      r->increment = step;
    };
  };
  auto range = [](const QString& from, const QString& to, bool decimals) {
    return [from, to, decimals](TTDFieldInfo* r) {
      r->method = MethodFormatted;
      r->from = from;
      r->to = to;
      r->decimalsAllowed = decimals;
    };
  };
  auto randomly = [](TTDFieldInfo* r) { r->method = MethodRandom; };
  const QList<Column> columns = {
      {"k", "integer primary key", "integer primary key", sequence("2147482648", "1")},
      {"big", "bigint", "bigint", sequence("9223372036854768814", "7")},
      {"big_step", "bigint", "bigint", sequence("1000000", "7")},
      {"small", "smallint", "smallint", sequence("31768", "1")},
      {"tiny", "tinyint", nullptr, range("-128", "127", false)},
      {"money", "numeric(10,2)", "numeric(10,2)", range("99999000", "99999999", true)},
      {"ratio", "real", "real", randomly},
      {"wide", "double", "double precision", range("-1000000000000", "1000000000000", true)},
      {"flag", "boolean", "boolean", randomly},
      {"raw", "blob", "bytea", randomly},
      {"ident", nullptr, "uuid", randomly},
      {"day", "date", "date", randomly},
      {"clock", "time", "time", randomly},
      {"stamp", "timestamp", "timestamp", randomly},
  };
  QStringList defs;
  for (const Column& c : columns)
    if (const char* type = IsPG() ? c.pgType : c.sqliteType)
      defs << QStringLiteral("%1 %2").arg(QLatin1String(c.name), QLatin1String(type));
  Exec(QStringLiteral("create table %1 (%2)").arg(child, defs.join(QStringLiteral(", "))));
  dropAtEnd << child;
  rules = RulesOf(*db, child);
  for (const Column& c : columns)
    if (TTDFieldInfo* r = RuleNamed(rules, QLatin1String(c.name)))
      c.rule(r);
  options.table = child;
  options.records = QString::number(rows);
  options.useTransaction = true;
  Run();
  ASSERT_EQ(Errors(), QString());
  ASSERT_EQ(Count(child), rows);

  auto value = [&](const QString& expression) { return Value(QStringLiteral("select %1 from %2").arg(expression, child)); };
  // Sequences: every value itself, up to the last value the type holds.
  EXPECT_EQ(value(QStringLiteral("max(k)")), QStringLiteral("2147483647"));
  EXPECT_EQ(value(QStringLiteral("count(distinct k)")), QString::number(rows));
  EXPECT_EQ(value(QStringLiteral("max(big)")), QStringLiteral("9223372036854775807"));
  EXPECT_EQ(value(QStringLiteral("count(distinct big)")), QString::number(rows));
  EXPECT_EQ(value(QStringLiteral("min(big_step)")), QStringLiteral("1000000"));
  EXPECT_EQ(value(QStringLiteral("max(big_step)")), QString::number(1000000 + 7 * (rows - 1)));
  EXPECT_EQ(value(QStringLiteral("count(distinct big_step)")), QString::number(rows));
  EXPECT_EQ(value(QStringLiteral("max(small)")), QStringLiteral("32767"));
  if (!IsPG()) {
    EXPECT_GE(value(QStringLiteral("min(tiny)")).toInt(), -128);
    EXPECT_LE(value(QStringLiteral("max(tiny)")).toInt(), 127);
  }
  // numeric(10,2): within the range and never more than two decimals.
  EXPECT_GE(value(QStringLiteral("min(money)")).toDouble(), 99999000.0);
  EXPECT_LT(value(QStringLiteral("max(money)")).toDouble(), 100000000.0);
  EXPECT_GT(Count(child, QStringLiteral("where money <> round(money)")), 0);
  const QString threeDecimals =
      IsPG() ? QStringLiteral("where round(money * 100) <> money * 100")
             : QStringLiteral("where instr(cast(money as text), '.') > 0 and "
                              "length(cast(money as text)) - instr(cast(money as text), '.') > 2");
  EXPECT_EQ(Count(child, threeDecimals), 0) << "at most two decimals";
  // Floating columns are not squeezed.
  EXPECT_GT(value(QStringLiteral("max(ratio)")).toDouble(), 1000.0);
  EXPECT_GT(value(QStringLiteral("max(abs(wide))")).toDouble(), 1.0e9);
  // A boolean, true and false.
  const QString on = IsPG() ? QStringLiteral("flag") : QStringLiteral("flag = 1");
  const QString off = IsPG() ? QStringLiteral("not flag") : QStringLiteral("flag = 0");
  EXPECT_GT(Count(child, QStringLiteral("where ") + on), 0);
  EXPECT_GT(Count(child, QStringLiteral("where ") + off), 0);
  EXPECT_EQ(Count(child, QStringLiteral("where ") + on) + Count(child, QStringLiteral("where ") + off), rows);
  // Random bytes and random UUIDs, no NULL among them as the rule says.
  EXPECT_EQ(Count(child, QStringLiteral("where raw is null")), 0);
  EXPECT_EQ(Count(child, QStringLiteral("where length(raw) = 16")), rows);
  EXPECT_GT(value(QStringLiteral("count(distinct raw)")).toInt(), rows - 5);
  if (IsPG())
    EXPECT_EQ(value(QStringLiteral("count(distinct ident)")), QString::number(rows));
  // Each date-time column holds values of its own type.
  if (IsPG()) {
    EXPECT_EQ(Count(child, QStringLiteral("where day is not null and clock is not null and stamp is not null")), rows);
  } else {
    EXPECT_EQ(Count(child, QStringLiteral("where length(day) = 10")), rows) << value(QStringLiteral("min(day)")).toStdString();
    EXPECT_EQ(Count(child, QStringLiteral("where length(clock) = 8")), rows) << value(QStringLiteral("min(clock)")).toStdString();
    EXPECT_EQ(Count(child, QStringLiteral("where length(stamp) >= 19")), rows);
  }
  EXPECT_GT(value(QStringLiteral("count(distinct stamp)")).toInt(), rows / 2);
}

TEST_P(GenRun, AColumnNoGeneratorCanFillIsSaidBeforeTheRun) {
  // A rule asking for values of a type no generator makes, or for other than random values of a
  // UUID: the run says so naming the column and inserts nothing. Left NULL, the column is fine.
  struct TCase {
    const char* label;
    qint32 sqlType;
    const char* typeName;
    qint8 method;
    qint32 nullPercent;
    QString said; // empty: the run fills the table, the column NULL
  };
  const QList<TCase> cases = {
      {"a type without a generator, random", SQL_INTERVAL_DAY_TO_SECOND, "interval", MethodRandom, 0,
       "The column t (interval) is of a type the test data generator cannot make values for. Set it to \"Always "
       "NULL\" or leave it out."},
      {"a type without a generator, some NULLs", SQL_INTERVAL_DAY_TO_SECOND, "interval", MethodRandom, 50,
       "The column t (interval) is of a type the test data generator cannot make values for. Set it to \"Always "
       "NULL\" or leave it out."},
      {"a UUID formatted", SQL_GUID, "uuid", MethodFormatted, 0,
       "The column t (uuid) can only be given random values. Choose \"Random data\", \"Always NULL\", or leave it "
       "out."},
      {"a type without a generator, always NULL", SQL_INTERVAL_DAY_TO_SECOND, "interval", MethodAlwaysNull, 0, ""},
      {"a type without a generator, NULL share 100", SQL_INTERVAL_DAY_TO_SECOND, "interval", MethodRandom, 100, ""},
  };
  Exec(QStringLiteral("create table %1 (k integer, t varchar(20))").arg(child));
  dropAtEnd << child;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    Exec(QStringLiteral("delete from %1").arg(child));
    qDeleteAll(rules);
    rules = RulesOf(*db, child);
    ASSERT_EQ(rules.size(), 2);
    TTDFieldInfo* t = RuleNamed(rules, QStringLiteral("t"));
    t->category = CategoryOther;
    t->sqlType = c.sqlType;
    t->typeName = QString::fromLatin1(c.typeName);
    t->method = c.method;
    t->nullPercent = c.nullPercent;
    options.table = child;
    options.records = QStringLiteral("20");
    window.jobs.clear();
    engine.reset();
    Run();
    if (c.said.isEmpty()) {
      EXPECT_EQ(Errors(), QString());
      EXPECT_EQ(Count(child), 20);
      EXPECT_EQ(Count(child, QStringLiteral("where t is null")), 20);
      continue;
    }
    EXPECT_EQ(Errors(), c.said);
    EXPECT_EQ(Count(child), 0) << "nothing inserted";
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, GenRun, ::testing::Values(TDb::SQLite, TDb::PG), DbName);

namespace {

// Runs the rules on the data source on the engine's worker, to its finished message; what the run
// said: its prompts and its error messages.
QString RunRules(QList<TTDFieldInfo*>& rules, TDGOptions& options, const QString& dsn, const QString& user,
                 const QString& password) {
  TJobWindow window;
  {
    TGenData engine(&window, &rules, &options, dsn, user, password);
    QPointer<TGenDataThread> thread = new TGenDataThread(&engine);
    EXPECT_TRUE(WaitFor([&] { return window.Finished(); }, 180000)) << "no finished message";
    EXPECT_TRUE(WaitFor([&] { return thread.isNull(); })) << "the worker releases itself";
  }
  return Prompts().AskedTexts().join(u'|') + window.Texts(5).join(u'|');
}

} // namespace

TEST(GenRunMaria, ARowTheServerRefusesEndsTheRunAloud) {
  // MariaDB Connector/ODBC answers a refused prepared INSERT with SQL_SUCCESS_WITH_INFO and a
  // count of 0: formatted texts into a SET column (not its members) are refused, and the run says
  // so at the first row refused instead of counting the block as inserted.
  KORVEL_REQUIRE_MARIA();
  Prompts().Clear();
  const TMariaInfo maria = MariaInfo();
  TTestConnection c;
  c.db = std::make_unique<TDirectDB>(nullptr, maria.User, maria.Password, maria.Dsn, true, TDirectDB::TNoLoginDialog{});
  ASSERT_TRUE(c.db->IsConnected());
  c.Exec(QStringLiteral("drop table if exists td_set"), true);
  c.Exec(QStringLiteral("create table td_set (id int primary key, tags SET('a','b'))"));
  QList<TTDFieldInfo*> rules = RulesOf(*c.db, QStringLiteral("td_set"));
  ASSERT_EQ(rules.size(), 2);
  TTDFieldInfo* id = RuleNamed(rules, QStringLiteral("id"));
  id->method = MethodFormatted;
  id->isKey = true;
  id->startValue = QStringLiteral("1");
  id->increment = QStringLiteral("1");
  TTDFieldInfo* tags = RuleNamed(rules, QStringLiteral("tags"));
  tags->method = MethodFormatted;
  tags->format = QStringLiteral("$$$$");
  TDGOptions options;
  options.table = QStringLiteral("td_set");
  options.records = QStringLiteral("100");
  const QString said = RunRules(rules, options, maria.Dsn, maria.User, maria.Password);
  EXPECT_TRUE(said.contains(QStringLiteral("1265"))) << said.toStdString();
  // An empty text is the empty set, which the column takes: rows before the refused one may land.
  EXPECT_LT(c.Count(QStringLiteral("td_set")), 100);
  qDeleteAll(rules);
}

namespace {

// The wizard's default rules of table's columns (BuildDefaultRules), without its indexes and keys.
QList<TTDFieldInfo*> DefaultRulesOf(TDirectDB& db, const QString& table) {
  TDBTableHolder holder;
  holder.TableName = table;
  db.FillColumnInformation(&holder);
  QList<TTDFieldInfo*> rules;
  if (holder.FieldList)
    rules = BuildDefaultRules(&db, QString(), table, *holder.FieldList, {}, {}, ReadAutoNumberColumns(&db, QString(), table));
  ClearHolderDetails(&holder);
  return rules;
}

} // namespace

// The default rules (random values) of columns whose server takes only some values write values
// each takes: an ENUM's or SET's members (PostgreSQL's enum's labels), a YEAR's range, BIT(n)'s
// bits, valid JSON, through a domain over its type too. A generated column, whose values the
// server computes, is left out.
TEST(GenRunDefaults, EachColumnTakesTheValuesOfItsDefaultRule) {
  struct TServer {
    const char* name;
    bool available;
    QString dsn, user, password;
    const char* columns;
    const char* valid; // a condition every row meets
    const char* types = nullptr; // statements that make the columns' own types first
  };
  const TServer servers[] = {
      {"MariaDB", MariaInfo().Available(), MariaInfo().Dsn, MariaInfo().User, MariaInfo().Password,
       "e ENUM('red', 'it''s', 'a,b') NOT NULL, s SET('x', 'y') NOT NULL, y YEAR NOT NULL, b BIT(8) NOT NULL, "
       "b12 BIT(12) NOT NULL, g int AS (y + 1) VIRTUAL, gs int AS (y + 2) STORED",
       "e IN ('red', 'it''s', 'a,b') AND s IN ('x', 'y') AND y BETWEEN 1901 AND 2155 AND b12 < 4096 AND g = y + 1 "
       "AND gs = y + 2"},
      {"PostgreSQL", PgInfo().Available(), PgInfo().Dsn, PgInfo().User, PgInfo().Password,
       "j json NOT NULL, jb jsonb NOT NULL, dj td_json NOT NULL, djb td_jsonb NOT NULL, "
       "c td_colour NOT NULL, dc td_colour_d NOT NULL, g integer GENERATED ALWAYS AS (length(j::text)) STORED",
       "json_typeof(j) = 'string' AND jsonb_typeof(jb) = 'string' AND json_typeof(dj) = 'string' AND "
       "jsonb_typeof(djb) = 'string' AND c IN ('red', 'it''s') AND dc::text IN ('red', 'it''s') AND g = length(j::text)",
       "drop domain if exists td_json cascade; drop domain if exists td_jsonb cascade; "
       "drop type if exists td_colour cascade; create domain td_json as json; create domain td_jsonb as jsonb; "
       "create type td_colour as enum ('red', 'it''s'); create domain td_colour_d as td_colour"},
  };
  bool any = false;
  for (const TServer& server : servers) {
    if (!server.available)
      continue;
    any = true;
    SCOPED_TRACE(server.name);
    Prompts().Clear();
    TTestConnection c;
    c.db = std::make_unique<TDirectDB>(nullptr, server.user, server.password, server.dsn, true,
                                       TDirectDB::TNoLoginDialog{});
    ASSERT_TRUE(c.db->IsConnected());
    c.Exec(QStringLiteral("drop table if exists td_checked"), true);
    if (server.types)
      for (const QString& statement : QString::fromLatin1(server.types).split(QStringLiteral("; ")))
        c.Exec(statement);
    c.Exec(QStringLiteral("create table td_checked (%1)").arg(QLatin1String(server.columns)));
    QList<TTDFieldInfo*> rules = DefaultRulesOf(*c.db, QStringLiteral("td_checked"));
    TDGOptions options;
    options.table = QStringLiteral("td_checked");
    options.records = QStringLiteral("200");
    EXPECT_EQ(RunRules(rules, options, server.dsn, server.user, server.password), QString());
    EXPECT_EQ(c.Count(QStringLiteral("td_checked")), 200);
    EXPECT_EQ(c.Count(QStringLiteral("td_checked"), QStringLiteral("where ") + QLatin1String(server.valid)), 200);
    c.Exec(QStringLiteral("drop table td_checked"), true);
    qDeleteAll(rules);
  }
  if (!any)
    GTEST_SKIP() << "no server";
}

TEST(GenRunMaria, ARowRefusedInsideABlockEndsTheRunWithEachRowBeforeItOnceOnEveryEngine) {
  // A trigger refuses row 50 of a block of 100. InnoDB takes the block back; MyISAM and Aria keep
  // what a statement did whatever the rollback, so their rows go one at a time: on every engine
  // the run says the trigger's text and the table holds rows 1 to 49, once each.
  KORVEL_REQUIRE_MARIA();
  const TMariaInfo maria = MariaInfo();
  for (const char* engine : {"InnoDB", "MyISAM", "Aria"}) {
    SCOPED_TRACE(engine);
    Prompts().Clear();
    TTestConnection c;
    c.db = std::make_unique<TDirectDB>(nullptr, maria.User, maria.Password, maria.Dsn, true, TDirectDB::TNoLoginDialog{});
    ASSERT_TRUE(c.db->IsConnected());
    c.Exec(QStringLiteral("drop table if exists td_engine"), true);
    c.Exec(QStringLiteral("create table td_engine (id int, v int) engine=") + QLatin1String(engine));
    c.Exec(QStringLiteral("create trigger td_engine_t before insert on td_engine for each row if new.id = 50 then "
                          "signal sqlstate '45000' set message_text = 'no row 50'; end if"));
    QList<TTDFieldInfo*> rules = RulesOf(*c.db, QStringLiteral("td_engine"));
    ASSERT_EQ(rules.size(), 2);
    TTDFieldInfo* id = RuleNamed(rules, QStringLiteral("id"));
    id->method = MethodFormatted;
    id->startValue = QStringLiteral("1");
    id->increment = QStringLiteral("1");
    TDGOptions options;
    options.table = QStringLiteral("td_engine");
    options.records = QStringLiteral("100");
    const QString said = RunRules(rules, options, maria.Dsn, maria.User, maria.Password);
    EXPECT_TRUE(said.contains(QStringLiteral("no row 50"))) << said.toStdString();
    EXPECT_EQ(c.Count(QStringLiteral("td_engine")), 49);
    EXPECT_EQ(c.Value(QStringLiteral("select count(distinct id) from td_engine where id between 1 and 49")), QStringLiteral("49"));
    qDeleteAll(rules);
  }
}
