// The Data Export Wizard: the column map, the page rules, the page sequences of the five options
// with Back, and exports through the wizard into text files and into existing and new tables of
// the same and of another data source (SQLite and PostgreSQL), with the templates they leave.
#include "export/Export.h"
#include "export/ExportMap.h"
#include "support/FormSupport.h"
#include "support/HostileNames.h"
#include "test_work_shared.h"

#include "app/Main.h"
#include "core/TodbcRecords.h"
#include "export/XferdataFmt.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

#include <functional>
#include <string>

namespace {

// Allocates a TDBFields on the heap and fills in only the name, type name, SQL type and size. Size
// defaults to 0. The caller owns the result, which is why each test wraps it in a std::unique_ptr.
TDBFields* Field(const QString& name, const QString& type, qint16 sqlType, int size = 0) {
  auto* f = new TDBFields;
  f->FieldName = name;
  f->TypeName = type;
  f->SQLType = sqlType;
  f->Size = size;
  return f;
}

// The rows of sql as texts joined by "|", one line per row.
QStringList Rows(TDirectDB& db, const QString& sql) {
  QStringList rows;
  // A failed ExecSQL is a non-fatal expectation that reports the SQL text. Fetching still goes on,
  // so the test reports the failure and then compares an empty list.
  EXPECT_TRUE(db.ExecSQL(sql)) << sql.toStdString();
  const int n = db.NumResultCols();
  while (db.Fetch()) {
    QStringList cells;
    // Columns are numbered from 1 to NumResultCols. A NULL cell comes back as the text NULL, which
    // is how expected rows such as "2|…|NULL" are written.
    for (int c = 1; c <= n; ++c)
      cells << db.GetData(c, 1000, QStringLiteral("NULL"));
    rows << cells.join(u'|');
  }
  // Closing the cursor frees the connection for the next statement. Every ExecSQL in this file is
  // followed by CloseCursor or by this helper for that reason.
  db.CloseCursor();
  return rows;
}

} // namespace

// ---- The map and the page rules -----------------------------------------------------------------

TEST(ExportMap, ColumnTextsAndLongColumns) {
  // MapColumnText lowercases the type name. It adds the size in parentheses for the varchar and
  // wchar types but not for integer. A type name that already carries "(3)" is kept as it is
  // rather than given a second size.
  std::unique_ptr<TDBFields> name(Field("name", "VARCHAR", SQL_VARCHAR, 40));
  std::unique_ptr<TDBFields> id(Field("id", "INTEGER", SQL_INTEGER, 10));
  std::unique_ptr<TDBFields> code(Field("code", "WCHAR", SQL_WCHAR, 3));
  std::unique_ptr<TDBFields> memo(Field("memo", "TEXT", SQL_LONGVARCHAR, 65535));
  std::unique_ptr<TDBFields> blob(Field("pic", "BLOB", SQL_LONGVARBINARY, 65535));
  EXPECT_EQ(MapColumnText(*name), QStringLiteral("name - varchar(40)"));
  EXPECT_EQ(MapColumnText(*id), QStringLiteral("id - integer")) << "no size for other types";
  EXPECT_EQ(MapColumnText(*code), QStringLiteral("code - wchar(3)"));
  code->TypeName = QStringLiteral("NCHAR(3)");
  EXPECT_EQ(MapColumnText(*code), QStringLiteral("code - nchar(3)")) << "a type name with its size";
  // MapColumnName keeps only the text before the first " - ", so "a - b - varchar(4)" gives "a". A
  // real name that contains " - " would be cut the same way, which is why the next test reads
  // names from the field records instead.
  EXPECT_EQ(MapColumnName(QStringLiteral("a - b - varchar(4)")), QStringLiteral("a"));
  // The check passes when no ordinary column follows a long one (longvarchar or longvarbinary),
  // and an empty list passes. A long column followed by an ordinary one fails, even when the
  // columns before it are in order.
  EXPECT_TRUE(LongColumnsLast({id.get(), name.get(), memo.get(), blob.get()}));
  EXPECT_TRUE(LongColumnsLast({}));
  EXPECT_FALSE(LongColumnsLast({memo.get(), id.get()}));
  EXPECT_FALSE(LongColumnsLast({id.get(), blob.get(), memo.get(), name.get()}));
}

TEST(ExportMap, TargetColumnsKeepTheirOwnNames) {
  // A column's name is never read back from the text the map shows: " - " inside a name stays.
  TDBFields net, plain;
  net.FieldName = QStringLiteral("net - tax - integer");
  net.TypeName = QStringLiteral("INTEGER");
  net.SQLType = SQL_INTEGER;
  plain.FieldName = QStringLiteral("qty");
  plain.TypeName = QStringLiteral("INTEGER");
  plain.SQLType = SQL_INTEGER;
  // Here ShowTarget is given the field records themselves, not texts, so the map keeps each
  // FieldName as stored.
  TColumnMap map;
  map.ShowSourceTexts({"a - integer", "b - integer"});
  map.ShowTarget({&net, &plain});
  // The default dialect quotes only the name that needs it. The spaces in "net - tax - integer"
  // force double quotes, while qty stays bare.
  EXPECT_EQ(map.InsertStatement(TSqlText(TSqlDialect()), QString(), QStringLiteral("t")),
            QStringLiteral("insert into t (\"net - tax - integer\", qty) values(?, ?)"));
  EXPECT_EQ(map.FieldRecords()[0].ColumnName, net.FieldName);
  // MoveDown returns the row the target column landed on, here 1. The record at that row then
  // carries the moved column's own name.
  EXPECT_EQ(map.MoveDown(0), 1);
  EXPECT_EQ(map.FieldRecords()[1].ColumnName, net.FieldName) << "the name moves with its column";
}

TEST(ExportMap, MoreTargetThanSourceColumns) {
  TColumnMap map;
  map.ShowSourceTexts({"a - integer", "b - integer", "c - integer"});
  map.ShowTargetTexts({"x - integer", "y - integer", "z - integer", "v - integer", "w - integer"});
  // With three source and five target columns the grid still has TColumnMap::MinRows rows. The row
  // count is not the larger of the two lists.
  EXPECT_EQ(map.RowCount(), TColumnMap::MinRows);
  // A row's Use flag is set only where both a source and a target column exist. Here that means
  // rows 0 to 2, while rows 3 and 4 hold only a target column.
  const bool used[] = {true, true, true, false, false};
  for (int r = 0; r < 5; ++r)
    EXPECT_EQ(map.Row(r).Use, used[r]) << r;
  // Toggle refuses (returns false) both for a row with a target but no source, like row 3, and for
  // a row with neither, like row 7.
  EXPECT_FALSE(map.Toggle(3)) << "no source column";
  EXPECT_FALSE(map.Toggle(7)) << "an empty row";
  // Only used rows reach the INSERT, and the table name "T t" is quoted because of its space.
  EXPECT_EQ(map.InsertStatement(TSqlText(TSqlDialect()), QString(), QStringLiteral("T t")),
            QStringLiteral("insert into \"T t\" (x, y, z) values(?, ?, ?)"));
  // FieldRecords holds one record per source column, so 3 here. Each record carries its target's
  // name and Transfer 1 when the row is used.
  const QList<TExpField> records = map.FieldRecords();
  ASSERT_EQ(records.size(), 3);
  EXPECT_EQ(records[2].ColumnName, QStringLiteral("z"));
  EXPECT_EQ(records[2].Transfer, 1);

  // Switching a row off and moving a target column.
  EXPECT_TRUE(map.Toggle(1));
  EXPECT_TRUE(map.IsIgnored(1));
  EXPECT_EQ(map.InsertStatement(TSqlText(TSqlDialect()), QStringLiteral("my.s"), QStringLiteral("t")),
            QStringLiteral("insert into \"my.s\".t (x, z) values(?, ?)"));
  EXPECT_EQ(map.FieldRecords()[1].Transfer, 0);
  // MoveUp(4) swaps the last two target columns and returns 3, the new row of the moved column.
  EXPECT_EQ(map.MoveUp(4), 3);
  EXPECT_EQ(map.Row(3).Target, QStringLiteral("w - integer"));
  EXPECT_EQ(map.Row(4).Target, QStringLiteral("v - integer"));
  // A move recomputes every Use flag from whether the row has both columns. Row 1, switched off
  // above, is therefore on again.
  EXPECT_TRUE(map.Row(1).Use) << "a move sets every flag again";
  // -1 means no move was made: the top row cannot go up, the row of the last target column cannot
  // go down, and neither can an empty row.
  EXPECT_EQ(map.MoveUp(0), -1);
  EXPECT_EQ(map.MoveDown(4), -1) << "the row of the last target column";
  EXPECT_EQ(map.MoveDown(6), -1) << "a row without a target column";
  EXPECT_EQ(map.MoveDown(0), 1);
  EXPECT_EQ(map.Row(1).Target, QStringLiteral("x - integer"));
}

TEST(ExportMap, MoreSourceThanTargetColumns) {
  TColumnMap map;
  QStringList source;
  for (int i = 0; i < 12; ++i)
    source << QStringLiteral("s%1 - integer").arg(i);
  map.ShowSourceTexts(source);
  map.ShowTargetTexts({"x - integer", "y's - varchar(4)", "z - integer"});
  // With 12 source and 3 target columns, the grid grows to 12 rows.
  EXPECT_EQ(map.RowCount(), 12) << "grows past the first ten rows";
  // Row 4 has a source column but no target column, so it cannot be switched on and its Use flag
  // stays false.
  EXPECT_FALSE(map.Toggle(4));
  EXPECT_FALSE(map.Row(4).Use);
  // There is still one record per source column. Rows without a target have an empty ColumnName
  // and Transfer 0.
  const QList<TExpField> records = map.FieldRecords();
  ASSERT_EQ(records.size(), 12);
  // The name comes from the text before " - ", so the apostrophe in "y's" is kept.
  EXPECT_EQ(records[1].ColumnName, QStringLiteral("y's"));
  EXPECT_EQ(records[4].ColumnName, QString());
  EXPECT_EQ(records[4].Transfer, 0);
  // A dialect whose quote character is the apostrophe must quote "y's". Its inner apostrophe is
  // doubled, while x and z stay bare.
  TSqlDialect apostrophes;
  apostrophes.quoteChar = QStringLiteral("'");
  EXPECT_EQ(map.InsertStatement(TSqlText(apostrophes), QString(), QStringLiteral("t")),
            QStringLiteral("insert into t (x, 'y''s', z) values(?, ?, ?)"))
      << "a quote inside a name is doubled";
  // Clear empties only the source side: SourceCount drops to 0 while the grid keeps its 12 rows.
  map.Clear();
  EXPECT_EQ(map.SourceCount(), 0);
  EXPECT_EQ(map.RowCount(), 12);
}

TEST(ExportMap, PageRules) {
  const struct {
    const char* shown;
    const char* stored;
  } separators[] = {{"{TAB}", "\t"}, {"{SPACE}", " "}, {"{NONE}", ""}, {"  ;  ", ";"}, {" {TAB} ", "\t"}};
  for (const auto& s : separators)
    EXPECT_EQ(ExpandSeparator(QString::fromLatin1(s.shown)), QString::fromLatin1(s.stored)) << s.shown;

  // A blank location leaves the bare file name. A folder with or without a trailing slash ends up
  // joined to the name by exactly one slash.
  EXPECT_EQ(TextFilePath(QStringLiteral("out.txt"), QStringLiteral(" ")), QStringLiteral("out.txt"));
  EXPECT_EQ(TextFilePath(QStringLiteral("out.txt"), QStringLiteral("/tmp/x/")), QStringLiteral("/tmp/x/out.txt"));
  EXPECT_EQ(TextFilePath(QStringLiteral("out.txt"), QStringLiteral("/tmp/x")), QStringLiteral("/tmp/x/out.txt"));

  // When the flag is true and the name has no dot, the given owner is put in front and the
  // identifier case is applied, so upper case gives the owner and table in capitals. A name with a
  // dot keeps its own prefix. With the flag false and mixed case, the name is unchanged.
  EXPECT_EQ(NewTableName(QStringLiteral("orders"), true, QStringLiteral("SCOTT"), SQL_IC_UPPER),
            QStringLiteral("SCOTT.ORDERS"));
  EXPECT_EQ(NewTableName(QStringLiteral("hr.Orders"), true, QStringLiteral("SCOTT"), SQL_IC_LOWER),
            QStringLiteral("hr.orders"));
  EXPECT_EQ(NewTableName(QStringLiteral("Orders"), false, QStringLiteral("SCOTT"), SQL_IC_MIXED),
            QStringLiteral("Orders"));

  // With a one-character user and password, the login fits when the data source text is 63
  // characters and does not fit at 64.
  EXPECT_TRUE(LoginFitsTemplate(QStringLiteral("u"), QStringLiteral("p"), QString(63, u'd')));
  EXPECT_FALSE(LoginFitsTemplate(QStringLiteral("u"), QStringLiteral("p"), QString(64, u'd')));
}

TEST(ExportMap, RecentTemplates) {
  // All ten MRFormat slots are emptied first, so only the two written below count.
  for (int i = 0; i < 10; ++i)
    WriteSetting(QStringLiteral("MRFormat%1").arg(i), QString());
  WriteSetting(QStringLiteral("MRFormat3"), QStringLiteral("/t/b.ket"));
  WriteSetting(QStringLiteral("MRFormat1"), QStringLiteral("/t/a.ket"));
  WriteSetting(QStringLiteral("LastFormat"), QStringLiteral("/t/b.ket"));
  TRecentTemplates recent;
  // Load collects the non-empty slots in slot order, skipping gaps: slot 1 comes before slot 3.
  // Last comes from LastFormat.
  recent.Load();
  EXPECT_EQ(recent.Items, (QStringList{"/t/a.ket", "/t/b.ket"}));
  EXPECT_EQ(recent.Last, QStringLiteral("/t/b.ket"));
  // Storing a path that is already listed adds no duplicate. The list is written back packed from
  // slot 0, so the old slot 3 is emptied and the first path stays in slot 0.
  recent.Store(QStringLiteral("/t/a.ket"));
  EXPECT_EQ(ReadSetting(QStringLiteral("MRFormat0"), QString()), QStringLiteral("/t/a.ket"));
  EXPECT_EQ(ReadSetting(QStringLiteral("MRFormat1"), QString()), QStringLiteral("/t/b.ket"));
  EXPECT_EQ(ReadSetting(QStringLiteral("MRFormat3"), QString()), QString());

  // Eight new paths added to the two already listed fill the list to ten.
  for (int i = 0; i < 8; ++i)
    recent.Store(QStringLiteral("/t/%1.ket").arg(i));
  EXPECT_EQ(recent.Items.size(), 10);
  // An eleventh path is appended at the end and the first entry is dropped, keeping ten. The
  // stored path also becomes Last.
  recent.Store(QStringLiteral("/t/eleventh.ket"));
  TRecentTemplates again;
  again.Load();
  ASSERT_EQ(again.Items.size(), 10);
  EXPECT_EQ(again.Items.first(), QStringLiteral("/t/b.ket")) << "the oldest went";
  EXPECT_EQ(again.Items.last(), QStringLiteral("/t/eleventh.ket"));
  EXPECT_EQ(again.Last, QStringLiteral("/t/eleventh.ket"));
}

// ---- The wizard -----------------------------------------------------------------------------------

namespace {

// What the login dialog of "another data source" answers.
QString gLoginDsn, gLoginUser, gLoginPassword;
int gLoginCount = 0;
QStringList gLoginPurposes; // what each login was asked for
// Stands in for the login dialog. It counts the calls, notes the purpose the connection gave for
// each one, and answers with the scripted data source, user and password. An empty scripted data
// source returns false, which later tests use as a cancelled login.
bool LoginAsScripted(const QStringList&, QString& dsn, QString& user, QString& password, TConnOptions&) {
  ++gLoginCount;
  gLoginPurposes << TDirectDB::LoginPurpose();
  dsn = gLoginDsn;
  user = gLoginUser;
  password = gLoginPassword;
  return !dsn.isEmpty();
}

class ExportWizard : public ::testing::Test {
protected:
  void SetUp() override {
    // Prompts and work settings are reset so each test sees only its own messages. The login
    // handler is swapped for the scripted one and put back in TearDown.
    Prompts().Clear();
    ResetWorkSettings();
    savedLogin = TDirectDB::LoginHandler;
    TDirectDB::LoginHandler = &LoginAsScripted;
    gLoginCount = 0;
    gLoginPurposes.clear();
    // Each test gets a fresh SQLite data source holding the three-row people table that every
    // export below copies.
    dsn = NewSqliteDsn(nullptr, QStringLiteral("exp"));
    db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("u"), QStringLiteral("p"), dsn, true);
    ASSERT_TRUE(db->IsConnected());
    ASSERT_TRUE(db->ExecSQL(QStringLiteral("create table people (id integer, name varchar(40), score double)")));
    ASSERT_TRUE(db->ExecSQL(
        QStringLiteral("insert into people values (1, 'Ann', 1.5), (2, 'Bob', NULL), (3, 'Cy', 3.25)")));
    db->CloseCursor();
    // A second SQLite data source serves as "another data source". The scripted login answers with
    // it unless a test says otherwise, with an empty password.
    otherDsn = NewSqliteDsn(nullptr, QStringLiteral("other"));
    gLoginDsn = otherDsn;
    gLoginUser = QStringLiteral("someone");
    gLoginPassword.clear();
    dir = NewTmpDir(QStringLiteral("expfiles"));
    // A temporary folder of this test's own: Run Only leaves its template there while it runs.
    savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", NewTmpDir(QStringLiteral("tmp")).toLocal8Bit());
  }
  void TearDown() override {
    // Both the login handler and TMPDIR are restored, because they are process-wide and later
    // tests rely on them.
    TDirectDB::LoginHandler = savedLogin;
    qputenv("TMPDIR", savedTmp);
  }

  // Shows the wizard for sql; steps run inside its modal loop; the wizard is then closed when it
  // is still open.
  void Run(const QString& sql, std::function<void(TfrmExport*)> steps) {
    // WhenShown registers steps to run once a TfrmExport is shown. Start then shows the wizard
    // modally and returns only when it closes, so any wizard still visible after the steps is
    // cancelled to let Start return.
    TfrmExport wizard;
    bool ran = false;
    WhenShown<TfrmExport>([&](TfrmExport* w) {
      steps(w);
      ran = true;
      if (w->isVisible())
        w->btnCancelClick();
    });
    wizard.Start(sql, db->GetUserID(), db->GetPassword(), db->GetDSN(), db.get());
    // ran stays false if the wizard never showed, so a Start that returned early fails here.
    EXPECT_TRUE(ran);
  }
  // Pages are told apart by the object name of the current page of pgcMain, for example tbOpening
  // or tbSummary.
  static QString Page(TfrmExport* w) { return Ctl<QStackedWidget>(w, "pgcMain")->currentWidget()->objectName(); }
  static void Next(TfrmExport* w) { Ctl<QPushButton>(w, "btnNext")->click(); }
  static void Back(TfrmExport* w) { Ctl<QPushButton>(w, "btnBack")->click(); }
  static void Option(TfrmExport* w, const char* radio) { Ctl<QRadioButton>(w, radio)->setChecked(true); }
  // The name must match exactly one item in lstTables. An ASSERT failure here returns only from
  // this helper, so callers carry on after it. The item is made both current and selected.
  static void PickTable(TfrmExport* w, const QString& table) {
    auto* list = Ctl<QListWidget>(w, "lstTables");
    const QList<QListWidgetItem*> found = list->findItems(table, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << table.toStdString();
    list->setCurrentItem(found.first());
    found.first()->setSelected(true);
  }
  // A missing cell reads as an empty string, so empty grid rows compare equal to "". In the map,
  // column 0 is the source, column 1 the target and column 2 the Y/N flag.
  static QString Cell(TfrmExport* w, int row, int column) {
    QTableWidgetItem* item = Ctl<QTableWidget>(w, "grdMap")->item(row, column);
    return item ? item->text() : QString();
  }
  // The temporary templates of Run Only left in the temporary folder.
  static QStringList TempTemplates() {
    // SetUp pointed TMPDIR at a fresh folder, so this lists only files written during this test.
    return QDir(QDir::tempPath()).entryList({QStringLiteral("fmtTemp*.ket")}, QDir::Files);
  }

  TDirectDB::TLoginHandler savedLogin = nullptr;
  QByteArray savedTmp;
  QString dsn, otherDsn, dir;
  std::unique_ptr<TDirectDB> db;
  // These three columns in id order are the rows every export below is checked against.
  const QString query = QStringLiteral("select id, name, score from people order by id");
};

} // namespace

TEST_F(ExportWizard, PageSequencesAndBack) {
  // target1 gives the existing-table options in the current source something to pick.
  ASSERT_TRUE(db->ExecSQL(QStringLiteral("create table target1 (id integer, name varchar(40), score double)")));
  db->CloseCursor();
  const struct {
    const char* radio;
    QStringList pages;   // from tbSelectOption on, Next after Next
    QStringList back;    // Back from tbSummary to tbOpening
    bool login;
  } cases[] = {
      {"rdbTextFile", {"tbTextFile", "tbSaveTmp", "tbSummary"}, {"tbSaveTmp", "tbTextFile", "tbSelectOption", "tbOpening"}, false},
      {"rdbExistingCurrent", {"tbPickTable", "tbMapCols", "tbSaveTmp", "tbSummary"},
       {"tbSaveTmp", "tbMapCols", "tbPickTable", "tbSelectOption", "tbOpening"}, false},
      {"rdbNewCurrent", {"tbInsertQuery", "tbMapCols", "tbSaveTmp", "tbSummary"},
       {"tbSaveTmp", "tbMapCols", "tbPickTable", "tbSelectOption", "tbOpening"}, false},
      {"rdbExistingOther", {"tbPickTable", "tbMapCols", "tbSaveTmp", "tbSummary"},
       {"tbSaveTmp", "tbMapCols", "tbPickTable", "tbSelectOption", "tbOpening"}, true},
      {"rdbNewOther", {"tbInsertQuery", "tbMapCols", "tbSaveTmp", "tbSummary"},
       {"tbSaveTmp", "tbMapCols", "tbPickTable", "tbSelectOption", "tbOpening"}, true},
  };
  // The other data source gets its own target1, because the "other" options list that source's
  // tables after the login.
  TDirectDB other(nullptr, QStringLiteral("x"), QString(), otherDsn, true);
  ASSERT_TRUE(other.ExecSQL(QStringLiteral("create table target1 (id integer, name varchar(40), score double)")));
  other.CloseCursor();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radio);
    // The login count is reset per option, so each case checks that only the two "other" options
    // log in, and only once.
    gLoginCount = 0;
    Run(query, [&](TfrmExport* w) {
      EXPECT_EQ(w->windowTitle(), QStringLiteral("Data Export Wizard"));
      EXPECT_EQ(Page(w), QStringLiteral("tbOpening"));
      EXPECT_FALSE(Ctl<QPushButton>(w, "btnBack")->isEnabled());
      // Next with neither template button pressed stays on the opening page and asks the user to
      // choose.
      Next(w);
      EXPECT_EQ(Page(w), QStringLiteral("tbOpening")) << "no choice made";
      EXPECT_EQ(Prompts().AskedTexts().value(0), QStringLiteral("Please select either a new or existing template"));
      Ctl<QToolButton>(w, "btnNewTemplate")->click();
      Next(w);
      EXPECT_EQ(Page(w), QStringLiteral("tbSelectOption"));
      Option(w, c.radio);
      // The table and file names are filled in for every option so each page's own check passes.
      // The counter gives each case a different new-table name, made1 to made5.
      Ctl<QLineEdit>(w, "txtTableName")->setText(QStringLiteral("made%1").arg(++n));
      Ctl<QLineEdit>(w, "txtFileName")->setText(QStringLiteral("out.txt"));
      // Run Only is chosen ahead of time, so the save page lets Next through without a template
      // name.
      Ctl<QToolButton>(w, "btnRunOnly")->click();
      QStringList seen;
      for (int i = 0; i < c.pages.size(); ++i) {
        // The pick-table page needs a selection before Next leaves it.
        if (Page(w) == QLatin1String("tbPickTable"))
          PickTable(w, QStringLiteral("target1"));
        Next(w);
        seen << Page(w);
      }
      // The asked texts are printed on failure to show which page check stopped the sequence.
      EXPECT_EQ(seen, c.pages) << Prompts().AskedTexts().join(u'|').toStdString();
      EXPECT_EQ(gLoginCount, c.login ? 1 : 0);
      // At the summary only Finish leads on.
      EXPECT_TRUE(Ctl<QPushButton>(w, "btnFinish")->isEnabled());
      EXPECT_FALSE(Ctl<QPushButton>(w, "btnNext")->isEnabled());
      QStringList back;
      for (int i = 0; i < c.back.size(); ++i) {
        Back(w);
        back << Page(w);
        if (i == 0) {
          EXPECT_FALSE(Ctl<QPushButton>(w, "btnNext")->isEnabled()) << "Back from the summary keeps Next off";
        }
      }
      // The new-table options go forward through tbInsertQuery but come back through tbPickTable.
      EXPECT_EQ(back, c.back);
      EXPECT_FALSE(Ctl<QPushButton>(w, "btnBack")->isEnabled());
    });
    // Prompts are cleared between cases so the first asked text of the next case is its own.
    Prompts().Clear();
  }
}

TEST_F(ExportWizard, TheTextFilePageChecksItsOwnFileName) {
  // An empty name, or a path the template cannot hold whole, is said on the page where it is typed.
  Run(query, [&](TfrmExport* w) {
    Ctl<QToolButton>(w, "btnNewTemplate")->click();
    // Two Nexts with no option chosen land on the text-file page, so the text-file option is the
    // one already in effect.
    Next(w);
    Next(w);
    ASSERT_EQ(Page(w), QStringLiteral("tbTextFile"));
    // An empty name and a name of only spaces get the same message, and a 300-character name gets
    // the path-length message.
    const struct {
      QString name;
      QString said;
    } cases[] = {
        {QString(), QStringLiteral("Please provide the file name")},
        {QStringLiteral("   "), QStringLiteral("Please provide the file name")},
        {QString(300, u'n'), QStringLiteral("The file's path is longer than an export template can hold (255 bytes). "
                                            "Choose a shorter name or folder.")},
    };
    for (const auto& c : cases) {
      Prompts().Clear();
      Ctl<QLineEdit>(w, "txtFileName")->setText(c.name);
      Next(w);
      EXPECT_EQ(Page(w), QStringLiteral("tbTextFile")) << c.name.size();
      EXPECT_EQ(Prompts().AskedTexts().value(0), c.said) << c.name.size();
    }
    Prompts().Clear();
    // A plain name passes with no message. Back returns to the page for the limit checks.
    Ctl<QLineEdit>(w, "txtFileName")->setText(QStringLiteral("out.txt"));
    Next(w);
    EXPECT_EQ(Page(w), QStringLiteral("tbSaveTmp"));
    EXPECT_TRUE(Prompts().AskedTexts().isEmpty());
    Back(w);

    // The path and the separator around their limits in bytes of UTF-8: what fits goes on whole,
    // the rest is refused on this page.
    const struct {
      const char* field;
      int bytes; // the most that fits
      char16_t fill;
      std::function<void(const QString&)> set;
      QString refused;
    } limits[] = {
        {"path", TExpFmt::PathWidth - 1, u'n', [&](const QString& v) { Ctl<QLineEdit>(w, "txtFileName")->setText(v); },
         QStringLiteral("The file's path is longer than an export template can hold (255 bytes). Choose a shorter name "
                        "or folder.")},
        {"separator", TExpFmt::ValueWidth - 1, u';',
         [&](const QString& v) { Ctl<QComboBox>(w, "cmbFieldSeparator")->setCurrentText(v); },
         QStringLiteral("The field separator is longer than an export template can hold (63 bytes).")},
    };
    for (const auto& limit : limits) {
      // ByteLimitCases builds values around the given byte count from the fill character, each
      // with a label and whether it fits. A value that fits reaches the save page and Back
      // returns.
      for (const hostile::TLimitCase& c : hostile::ByteLimitCases(limit.bytes, limit.fill)) {
        SCOPED_TRACE(std::string(limit.field) + ": " + c.label);
        Prompts().Clear();
        limit.set(c.value);
        Next(w);
        if (c.fits) {
          EXPECT_EQ(Page(w), QStringLiteral("tbSaveTmp")) << Prompts().AskedTexts().join(u'|').toStdString();
          Back(w);
          continue;
        }
        EXPECT_EQ(Page(w), QStringLiteral("tbTextFile"));
        EXPECT_EQ(Prompts().AskedTexts().value(0), limit.refused);
      }
      // After the path cases the field may hold a refused path. Resetting it lets the separator
      // cases reach the save page.
      Ctl<QLineEdit>(w, "txtFileName")->setText(QStringLiteral("out.txt"));
    }

    // A separator holding a double quote or a line break would make the file unreadable: refused
    // here. The others go on.
    const struct {
      const char* label;
      QString separator;
      bool refused;
    } separators[] = {
        {"double quote", "\"", true},     {"quote inside", ";\";", true}, {"line feed", "a\nb", true},
        {"carriage return", "a\rb", true}, {"tab", "{TAB}", false},      {"pipe", "|", false},
    };
    // The refused separators include those holding a double quote or a line feed or carriage
    // return anywhere in them, not only on their own. A tab placeholder and a pipe go on.
    for (const auto& c : separators) {
      SCOPED_TRACE(c.label);
      Prompts().Clear();
      Ctl<QComboBox>(w, "cmbFieldSeparator")->setCurrentText(c.separator);
      Next(w);
      if (!c.refused) {
        EXPECT_EQ(Page(w), QStringLiteral("tbSaveTmp")) << Prompts().AskedTexts().join(u'|').toStdString();
        Back(w);
        continue;
      }
      EXPECT_EQ(Page(w), QStringLiteral("tbTextFile"));
      // Exactly one message is asked, the one SeparatorRefusal builds for that separator.
      EXPECT_EQ(Prompts().AskedTexts(), QStringList{SeparatorRefusal(c.separator)});
      EXPECT_TRUE(SeparatorRefusal(c.separator).contains("double quote or a line break"));
    }
  });
}

TEST_F(ExportWizard, NamesLongerThanATemplateHoldsAreRefusedWhereTheyAreChosen) {
  // Around the limit of 127 bytes of UTF-8: the name of an existing table picked from the list, the
  // name of a column of the map, and the name of a new table typed. What fits goes on to the next
  // page; the rest is refused on its own page with a message naming it.
  const QList<hostile::TLimitCase> cases = hostile::ByteLimitCases(TExpFmt::TableNameWidth - 1, u't');
  QStringList columnTables;
  // For every case there are two tables: one named by the case value, and colsN, whose second
  // column is named by it. Both names are quoted through the connection's SqlText.
  for (int i = 0; i < cases.size(); ++i) {
    const TSqlText& sqlText = db->SqlText();
    ASSERT_TRUE(db->ExecSQL(QStringLiteral("create table %1 (id integer, name varchar(40), score double)")
                                .arg(sqlText.Name(cases[i].value))));
    db->CloseCursor();
    columnTables << QStringLiteral("cols%1").arg(i);
    ASSERT_TRUE(db->ExecSQL(QStringLiteral("create table %1 (id integer, %2 varchar(40), score double)")
                                .arg(columnTables.last(), sqlText.Name(cases[i].value))));
    db->CloseCursor();
  }
  // The table count taken now is compared at the end. Walking the new-table case, accepted or
  // refused, must create nothing.
  const QStringList tablesBefore = Rows(*db, QStringLiteral("select count(*) from sqlite_master"));
  Run(query, [&](TfrmExport* w) {
    Ctl<QToolButton>(w, "btnNewTemplate")->click();
    Next(w);
    Option(w, "rdbExistingCurrent");
    Next(w);
    ASSERT_EQ(Page(w), QStringLiteral("tbPickTable"));
    for (int i = 0; i < cases.size(); ++i) {
      const hostile::TLimitCase& c = cases[i];
      SCOPED_TRACE(c.label);
      // The table.
      Prompts().Clear();
      PickTable(w, c.value);
      Next(w);
      if (c.fits) {
        EXPECT_EQ(Page(w), QStringLiteral("tbMapCols")) << Prompts().AskedTexts().join(u'|').toStdString();
        Back(w);
      } else {
        EXPECT_EQ(Page(w), QStringLiteral("tbPickTable"));
        // A refused table stays on the pick page with the message from TemplateFieldTooLong, which
        // ends with the byte limit.
        EXPECT_EQ(Prompts().AskedTexts().value(0), TemplateFieldTooLong(TTemplateField::Table, c.value));
        EXPECT_TRUE(Prompts().AskedTexts().value(0).endsWith(QStringLiteral("(127 bytes).")));
      }
      // A column of the map.
      Prompts().Clear();
      // In colsN the long name is the target of map row 1, which is in use, so leaving the map
      // checks its length.
      PickTable(w, columnTables[i]);
      Next(w);
      ASSERT_EQ(Page(w), QStringLiteral("tbMapCols"));
      ASSERT_EQ(Cell(w, 1, 2), QStringLiteral("Y"));
      Next(w);
      if (c.fits) {
        EXPECT_EQ(Page(w), QStringLiteral("tbSaveTmp")) << Prompts().AskedTexts().join(u'|').toStdString();
        Back(w);
      } else {
        EXPECT_EQ(Page(w), QStringLiteral("tbMapCols"));
        EXPECT_EQ(Prompts().AskedTexts().value(0),
                  QStringLiteral("The column name \"%1\" is longer than an export template can hold (127 bytes).")
                      .arg(c.value));
      }
      // Back returns from the map to the pick page so the next case can pick again.
      Back(w);
      ASSERT_EQ(Page(w), QStringLiteral("tbPickTable"));
    }

    // A new table's name, typed; nothing is created for a name refused.
    Back(w);
    Option(w, "rdbNewCurrent");
    for (const hostile::TLimitCase& c : cases) {
      SCOPED_TRACE(c.label);
      Prompts().Clear();
      Ctl<QLineEdit>(w, "txtTableName")->setText(c.value);
      // The expected message is built from the text the field holds after setText, not from the
      // case value.
      const QString typed = Ctl<QLineEdit>(w, "txtTableName")->text();
      Next(w);
      if (c.fits) {
        EXPECT_EQ(Page(w), QStringLiteral("tbInsertQuery")) << Prompts().AskedTexts().join(u'|').toStdString();
        Back(w);
        continue;
      }
      // A refused new-table name keeps the option page, so the create page is never reached.
      EXPECT_EQ(Page(w), QStringLiteral("tbSelectOption"));
      EXPECT_EQ(Prompts().AskedTexts().value(0), TemplateFieldTooLong(TTemplateField::Table, typed));
    }
  });
  // The same count shows no table was made by a name typed on the option page.
  EXPECT_EQ(Rows(*db, QStringLiteral("select count(*) from sqlite_master")), tablesBefore);

  // A table and a column whose names end in a four-byte character at the limit are saved whole.
  const QString table = cases[6].value, column = cases[4].value;
  // The new table is named "w" plus the rest of case 6. The one-byte 'w' replacing the one-byte
  // 't' keeps the byte length, and the name differs from the table already created for that case.
  ASSERT_TRUE(cases[6].fits && cases[4].fits);
  ASSERT_TRUE(db->ExecSQL(QStringLiteral("create table %1 (id integer, %2 varchar(40), score double)")
                              .arg(db->SqlText().Name(QStringLiteral("w") + table.mid(1)), db->SqlText().Name(column))));
  db->CloseCursor();
  const QString ket = dir + QStringLiteral("/whole.ket");
  Run(query, [&](TfrmExport* w) {
    Ctl<QToolButton>(w, "btnNewTemplate")->click();
    Next(w);
    Option(w, "rdbExistingCurrent");
    Next(w);
    PickTable(w, QStringLiteral("w") + table.mid(1));
    Next(w);
    Next(w);
    // Save Only writes the template on Finish without running the export.
    Ctl<QToolButton>(w, "btnSaveOnly")->click();
    Ctl<QLineEdit>(w, "txtSaveTemplate")->setText(ket);
    Next(w);
    ASSERT_EQ(Page(w), QStringLiteral("tbSummary")) << Prompts().AskedTexts().join(u'|').toStdString();
    Ctl<QPushButton>(w, "btnFinish")->click();
  });
  // Reading the template back shows the table name and the target name of column 1 kept whole.
  TExpFmt fmt(ket, TExpFmt::KindTable);
  ASSERT_TRUE(fmt.ReadFromFile()) << fmt.GetLastError().toStdString();
  EXPECT_EQ(fmt.GetTableName(), QStringLiteral("w") + table.mid(1));
  ASSERT_TRUE(fmt.GetTargetFields());
  EXPECT_EQ(fmt.GetTargetFields()->value(1).ColumnName, column);
}

TEST_F(ExportWizard, TextFileRunOnlyLeavesNoTemplate) {
  // With TMPDIR fresh there are no temporary templates before the run.
  const QStringList before = TempTemplates();
  EXPECT_TRUE(before.isEmpty());
  const QString out = dir + QStringLiteral("/people.txt");
  QString summary;
  Run(query, [&](TfrmExport* w) {
    Ctl<QToolButton>(w, "btnNewTemplate")->click();
    Next(w);
    Next(w);
    ASSERT_EQ(Page(w), QStringLiteral("tbTextFile"));
    // AnswerFile makes the file dialog return out. Browse then splits it into the name and the
    // folder, the folder ending in a slash.
    Prompts().AnswerFile(out);
    Ctl<QPushButton>(w, "btnBrowse")->click();
    Prompts().Clear();
    EXPECT_EQ(Ctl<QLineEdit>(w, "txtFileName")->text(), QStringLiteral("people.txt"));
    EXPECT_EQ(Ctl<QLineEdit>(w, "txtFileLocation")->text(), dir + u'/');
    Ctl<QComboBox>(w, "cmbFieldSeparator")->setCurrentText(QStringLiteral("{TAB}"));
    Ctl<QCheckBox>(w, "chkIncludeFieldTitles")->setChecked(true);
    Ctl<QCheckBox>(w, "chkReplaceNulls")->setChecked(true);
    // The second Next has no save option chosen, so it stays on the save page and asks for an
    // option.
    Next(w);
    Next(w);
    EXPECT_EQ(Prompts().AskedTexts().value(0), QStringLiteral("Please select an option before proceeding"));
    Ctl<QToolButton>(w, "btnRunOnly")->click();
    // Run Only needs no template name, so its field is hidden.
    EXPECT_TRUE(Ctl<QLineEdit>(w, "txtSaveTemplate")->isHidden());
    Next(w);
    ASSERT_EQ(Page(w), QStringLiteral("tbSummary"));
    summary = Ctl<QPlainTextEdit>(w, "txtSummary")->toPlainText();
    Prompts().Clear();
    Ctl<QPushButton>(w, "btnFinish")->click();
    EXPECT_FALSE(w->isVisible()) << "the completion closes the wizard";
    EXPECT_EQ(Ctl<QLabel>(w, "lblProgress2")->text(), QStringLiteral("Records exported so far: 3"))
        << "the count beside the completion is the count exported";
  });
  // The summary lists the separator in its placeholder form, {TAB}, and adds the notes for the
  // headings check box.
  EXPECT_EQ(summary.split(u'\n'),
            (QStringList{"------------Summary Information------------", "Export to: Text File", "File Name: " + out,
                         "Field Separator: {TAB}", "Note:", "First line will contain column headings.",
                         "All columns will be trimed to fit the data."}));
  // The only message after Finish is the success message, which starts with the exported count, 3.
  ASSERT_EQ(Prompts().AskedTexts().size(), 1);
  EXPECT_TRUE(Prompts().AskedTexts()[0].startsWith(QStringLiteral("Successfully exported 3 in ")))
      << Prompts().AskedTexts()[0].toStdString();
  QFile file(out);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  ASSERT_GE(lines.size(), 4);
  // With null replacement on, the NULL score of row 2 is written as the text NULL.
  EXPECT_TRUE(lines[0].startsWith("id\tname\tscore")) << lines[0].constData();
  EXPECT_TRUE(lines[2].startsWith("2\tBob\tNULL")) << lines[2].constData();
  // The list of fmtTemp*.ket files in the temporary folder is the same as before the run.
  EXPECT_EQ(TempTemplates(), before) << "Run Only removes its own template";
  EXPECT_FALSE(QFile::exists(QStringLiteral("fmtTemp.ket")));
}

TEST_F(ExportWizard, CancelDuringARunStopsItAndClosesAfterwards) {
  // 300000 rows make the text export run long enough for the zero timer to fire while it is still
  // going.
  ASSERT_TRUE(db->ExecSQL(QStringLiteral("create table many (n integer, t varchar(20))")));
  db->CloseCursor();
  ASSERT_TRUE(db->ExecSQL(QStringLiteral("with recursive c(n) as (select 1 union all select n + 1 from c where n < 300000) "
                                         "insert into many select n, 'row ' || n from c")));
  db->CloseCursor();
  const QString out = dir + QStringLiteral("/many.txt");
  bool seenRunning = false;
  bool buttonsHeld = false;
  Run(QStringLiteral("select n, t from many"), [&](TfrmExport* w) {
    Ctl<QToolButton>(w, "btnNewTemplate")->click();
    Next(w);
    Next(w);
    Ctl<QLineEdit>(w, "txtFileName")->setText(QStringLiteral("many.txt"));
    Ctl<QLineEdit>(w, "txtFileLocation")->setText(dir);
    Next(w);
    Ctl<QToolButton>(w, "btnRunOnly")->click();
    Next(w);
    Prompts().Clear();
    // The zero-delay timer fires only when the run processes events. Inside it the run is in
    // progress, all three buttons are off, a second Finish starts nothing, and close is put off so
    // the wizard stays visible.
    QTimer::singleShot(0, w, [&, w] {
      seenRunning = w->IsRunning();
      buttonsHeld = !Ctl<QPushButton>(w, "btnNext")->isEnabled() && !Ctl<QPushButton>(w, "btnBack")->isEnabled() &&
                    !Ctl<QPushButton>(w, "btnFinish")->isEnabled();
      w->btnFinishClick(); // a second Finish starts nothing
      w->close();          // deferred, and stops the run
      EXPECT_TRUE(w->isVisible());
    });
    // The click returns only after the cancelled run returns, by which time the deferred close has
    // hidden the wizard.
    Ctl<QPushButton>(w, "btnFinish")->click();
    EXPECT_FALSE(w->isVisible()) << "closed once the run returned";
  });
  ASSERT_TRUE(seenRunning) << "the run ended before it let messages through";
  EXPECT_TRUE(buttonsHeld);
  // The cancelled text export leaves no output file, no message and no temporary template.
  EXPECT_FALSE(QFile::exists(out)) << "a cancelled text export writes no file";
  EXPECT_TRUE(Prompts().AskedTexts().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
  EXPECT_TRUE(TempTemplates().isEmpty());
}

TEST_F(ExportWizard, RunOnlyNeverRemovesAUsersTemplate) {
  // A user's template of the name the original used, in the current and the temporary folder.
  const QString cwd = QDir::currentPath();
  // With the current folder set to dir, the blank file location puts o.txt there. A file named
  // fmtTemp.ket exists both there and in the temporary folder.
  ASSERT_TRUE(QDir::setCurrent(dir));
  for (const QString& path : {dir + QStringLiteral("/fmtTemp.ket"), QDir::tempPath() + QStringLiteral("/fmtTemp.ket")}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("mine");
  }
  Run(query, [&](TfrmExport* w) {
    Ctl<QToolButton>(w, "btnNewTemplate")->click();
    Next(w);
    Next(w);
    Ctl<QLineEdit>(w, "txtFileName")->setText(QStringLiteral("o.txt"));
    Next(w);
    Ctl<QToolButton>(w, "btnRunOnly")->click();
    Next(w);
    Ctl<QPushButton>(w, "btnFinish")->click();
  });
  // Run Only leaves both files named fmtTemp.ket in place.
  EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/o.txt")));
  EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/fmtTemp.ket")));
  EXPECT_TRUE(QFile::exists(QDir::tempPath() + QStringLiteral("/fmtTemp.ket")));
  // The file in the temporary folder is removed and the current folder restored, because the
  // current folder is process-wide.
  QFile::remove(QDir::tempPath() + QStringLiteral("/fmtTemp.ket"));
  QDir::setCurrent(cwd);
}

TEST_F(ExportWizard, ExistingTableWithMoreTargetColumnsSaveThenRunTemplate) {
  // The wide table has five columns against the query's three. Column e has a default, so the rows
  // below show which columns the export left alone.
  ASSERT_TRUE(db->ExecSQL(QStringLiteral(
      "create table wide (a integer, b varchar(40), c double, d integer, e varchar(10) default 'x')")));
  db->CloseCursor();
  const QString ket = dir + QStringLiteral("/wide.ket");
  QString summary;
  Run(query, [&](TfrmExport* w) {
    Ctl<QToolButton>(w, "btnNewTemplate")->click();
    Next(w);
    Option(w, "rdbExistingCurrent");
    Next(w);
    ASSERT_EQ(Page(w), QStringLiteral("tbPickTable"));
    // Next with no table selected stays and asks for a target table.
    Next(w);
    EXPECT_EQ(Prompts().AskedTexts().value(0), QStringLiteral("Please select a target table."));
    PickTable(w, QStringLiteral("wide"));
    Next(w);
    ASSERT_EQ(Page(w), QStringLiteral("tbMapCols"));
    // Row 0 maps the source id onto target a. Only the three rows that have a source are flagged
    // Y.
    EXPECT_EQ(MapColumnName(Cell(w, 0, 0)), QStringLiteral("id"));
    EXPECT_EQ(Cell(w, 4, 1).left(1), QStringLiteral("e"));
    const char* flags[] = {"Y", "Y", "Y", "N", "N"};
    for (int r = 0; r < 5; ++r)
      EXPECT_EQ(Cell(w, r, 2), QLatin1String(flags[r])) << r;
    // Going back and forth describes the query once.
    Back(w);
    Next(w);
    // GetPrepareCount counts how many times the query was described. Going back and forth leaves
    // it at 1.
    EXPECT_EQ(w->GetPrepareCount(), 1);
    EXPECT_EQ(Cell(w, 2, 2), QStringLiteral("Y"));
    // Up in the source column is refused; double click switches "c" off.
    auto* grid = Ctl<QTableWidget>(w, "grdMap");
    // The current cell is in column 0, the source side, so Up is refused with a message.
    grid->setCurrentCell(2, 0);
    Prompts().Clear();
    Ctl<QToolButton>(w, "btnUp")->click();
    EXPECT_EQ(Prompts().AskedTexts(), QStringList{"You can only move the fields in the target column"});
    // The double click acts on the current row, 2, switching column c off.
    w->grdMapDblClick();
    EXPECT_EQ(Cell(w, 2, 2), QStringLiteral("N"));
    Next(w);
    // Save Only shows the template name field. Next with that field empty stays on the save page.
    Ctl<QToolButton>(w, "btnSaveOnly")->click();
    EXPECT_FALSE(Ctl<QLineEdit>(w, "txtSaveTemplate")->isHidden());
    Next(w);
    EXPECT_EQ(Page(w), QStringLiteral("tbSaveTmp")) << "no template name";
    Ctl<QLineEdit>(w, "txtSaveTemplate")->setText(ket);
    Next(w);
    ASSERT_EQ(Page(w), QStringLiteral("tbSummary"));
    summary = Ctl<QPlainTextEdit>(w, "txtSummary")->toPlainText();
    EXPECT_FALSE(Ctl<QPushButton>(w, "btnModifyQuery")->isHidden());
    Prompts().Clear();
    Ctl<QPushButton>(w, "btnFinish")->click();
    EXPECT_EQ(Prompts().AskedTexts(), QStringList{"Template file successfully saved."});
    EXPECT_FALSE(w->isVisible());
  });
  EXPECT_TRUE(summary.contains(QStringLiteral("Export to: Existing table in current database.")));
  // The summary's INSERT lists only a and b because c was switched off.
  EXPECT_TRUE(summary.contains(QStringLiteral("insert into wide (a, b) values(?, ?)"))) << summary.toStdString();
  EXPECT_EQ(Rows(*db, QStringLiteral("select count(*) from wide")), QStringList{"0"}) << "Save Only runs nothing";

  TExpFmt fmt(ket, TExpFmt::KindTable);
  ASSERT_TRUE(fmt.ReadFromFile()) << fmt.GetLastError().toStdString();
  EXPECT_EQ(fmt.GetTableName(), QStringLiteral("wide"));
  EXPECT_EQ(fmt.GetSourceSQL(), query);
  ASSERT_TRUE(fmt.GetTargetFields());
  // There is one record per source column: a and b with Transfer 1, and c with Transfer 0.
  EXPECT_EQ(*fmt.GetTargetFields(), (QList<TExpField>{{"a", 1}, {"b", 1}, {"c", 0}}));
  struct stat st {};
  ASSERT_EQ(stat(ket.toLocal8Bit().constData(), &st), 0);
  // The template is created readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The saved template, run as an existing one; it becomes the last recent template.
  Prompts().Clear();
  Run(query, [&](TfrmExport* w) {
    Ctl<QToolButton>(w, "btnExistingTemplate")->click();
    EXPECT_FALSE(Ctl<QComboBox>(w, "cmbTemplate")->isHidden());
    // A path to a template that does not exist is refused on the opening page.
    Ctl<QComboBox>(w, "cmbTemplate")->setCurrentText(dir + QStringLiteral("/missing.ket"));
    Next(w);
    EXPECT_EQ(Prompts().AskedTexts().value(0), QStringLiteral("Invalid path for template file name"));
    Ctl<QComboBox>(w, "cmbTemplate")->setCurrentText(ket);
    Next(w);
    // A valid existing template goes straight from the opening page to the summary.
    ASSERT_EQ(Page(w), QStringLiteral("tbSummary"));
    EXPECT_TRUE(Ctl<QPlainTextEdit>(w, "txtSummary")->toPlainText().contains(
        QStringLiteral("Export based on pre-existing template.\n\nSelect query:\n-------------\n") + query));
    Prompts().Clear();
    Ctl<QPushButton>(w, "btnFinish")->click();
  });
  // Running the template fills a and b. Column c was switched off and stays NULL, d had no source,
  // and e takes its default.
  EXPECT_EQ(Rows(*db, QStringLiteral("select a, b, c, d, e from wide order by a")),
            (QStringList{"1|Ann|NULL|NULL|x", "2|Bob|NULL|NULL|x", "3|Cy|NULL|NULL|x"}));
  // The template run becomes LastFormat and is in the recent list.
  EXPECT_EQ(ReadSetting(QStringLiteral("LastFormat"), QString()), ket);
  TRecentTemplates recent;
  recent.Load();
  EXPECT_TRUE(recent.Items.contains(ket));
}

TEST_F(ExportWizard, MoreSourceThanTargetColumns) {
  ASSERT_TRUE(db->ExecSQL(QStringLiteral("create table narrow (x integer, y varchar(40))")));
  db->CloseCursor();
  // Five source columns meet a two-column target, so rows 2 to 4 of the map have no target.
  Run(QStringLiteral("select id, name, score, id * 2 as twice, 'k' as k from people order by id"), [&](TfrmExport* w) {
    Ctl<QToolButton>(w, "btnNewTemplate")->click();
    Next(w);
    Option(w, "rdbExistingCurrent");
    Next(w);
    PickTable(w, QStringLiteral("narrow"));
    Next(w);
    ASSERT_EQ(Page(w), QStringLiteral("tbMapCols"));
    // Row 3 has a source but no target column, shown as an empty cell flagged N.
    EXPECT_EQ(Cell(w, 3, 1), QString());
    EXPECT_EQ(Cell(w, 3, 2), QStringLiteral("N"));
    Ctl<QTableWidget>(w, "grdMap")->setCurrentCell(3, 0);
    w->grdMapDblClick();
    EXPECT_EQ(Cell(w, 3, 2), QStringLiteral("N")) << "a row without a target column cannot be switched on";
    // Down moves "x" below "y"; the INSERT follows the new order.
    Ctl<QTableWidget>(w, "grdMap")->setCurrentCell(0, 1);
    Ctl<QToolButton>(w, "btnDown")->click();
    EXPECT_EQ(MapColumnName(Cell(w, 0, 1)), QStringLiteral("y"));
    Next(w);
    Ctl<QToolButton>(w, "btnRunOnly")->click();
    Next(w);
    // After the move, source id maps to y and name to x, and the INSERT lists y before x.
    EXPECT_EQ(w->GetInsertStatement(), QStringLiteral("insert into narrow (y, x) values(?, ?)"));
    Ctl<QPushButton>(w, "btnFinish")->click();
  });
  // x now holds the names and y the ids. Ordering by name gives the same order as the ids here.
  EXPECT_EQ(Rows(*db, QStringLiteral("select x, y from narrow order by x")), (QStringList{"Ann|1", "Bob|2", "Cy|3"}));
}

// A generated column of the target table (its values the server computes) is not in the map: the
// query's columns line up with the others, and the rows land with the column computed.
TEST_F(ExportWizard, AGeneratedTargetColumnIsLeftOutOfTheMap) {
  KORVEL_REQUIRE_MARIA();
  // The fixture's SQLite connection is replaced by a MariaDB one, so people is created again
  // there.
  db = std::make_unique<TDirectDB>(nullptr, MariaInfo().User, MariaInfo().Password,
                                   NewMariaDatabaseDsn(QStringLiteral("expgen")), true);
  ASSERT_TRUE(db->IsConnected());
  for (const char* sql : {"create table people (id integer, name varchar(40), score double)",
                          "insert into people values (1, 'Ann', 1.5), (2, 'Bob', NULL), (3, 'Cy', 3.25)",
                          "create table gen (a integer, g integer as (a * 2) virtual, b varchar(40), c double)"}) {
    ASSERT_TRUE(db->ExecSQL(QString::fromLatin1(sql))) << sql;
    db->CloseCursor();
  }
  Run(query, [&](TfrmExport* w) {
    Ctl<QToolButton>(w, "btnNewTemplate")->click();
    Next(w);
    Option(w, "rdbExistingCurrent");
    Next(w);
    PickTable(w, QStringLiteral("gen"));
    Next(w);
    ASSERT_EQ(Page(w), QStringLiteral("tbMapCols"));
    // Target g is absent from the map. Rows 0 to 2 show a, b and c, and row 3 has no target.
    const char* targets[] = {"a", "b", "c", ""};
    for (int r = 0; r < 4; ++r)
      EXPECT_EQ(MapColumnName(Cell(w, r, 1)), QLatin1String(targets[r])) << r;
    Next(w);
    Ctl<QToolButton>(w, "btnRunOnly")->click();
    Next(w);
    EXPECT_EQ(w->GetInsertStatement(), QStringLiteral("insert into gen (a, b, c) values(?, ?, ?)"));
    Ctl<QPushButton>(w, "btnFinish")->click();
  });
  // g reads back as a * 2 for every row, computed by the server.
  EXPECT_EQ(Rows(*db, QStringLiteral("select a, g, b from gen order by a")), (QStringList{"1|2|Ann", "2|4|Bob", "3|6|Cy"}));
}

TEST_F(ExportWizard, NewTableInTheCurrentDataSource) {
  Run(query, [&](TfrmExport* w) {
    Ctl<QToolButton>(w, "btnNewTemplate")->click();
    Next(w);
    Option(w, "rdbNewCurrent");
    EXPECT_FALSE(Ctl<QLineEdit>(w, "txtTableName")->isHidden());
    // Next with an empty table name asks for one and stays.
    Next(w);
    EXPECT_EQ(Prompts().AskedTexts().value(0), QStringLiteral("Please provide the table name"));
    Ctl<QLineEdit>(w, "txtTableName")->setText(QStringLiteral("people copy"));
    Next(w);
    ASSERT_EQ(Page(w), QStringLiteral("tbInsertQuery"));
    const QString create = Ctl<QsciScintilla>(w, "txtInsertQuery")->text();
    // A name with a space is quoted in the generated CREATE, and its lines end in CRLF.
    EXPECT_TRUE(create.startsWith(QStringLiteral("create table \"people copy\" (\r\n"))) << create.toStdString();
    Next(w);
    ASSERT_EQ(Page(w), QStringLiteral("tbMapCols"));
    // On the map page the table list holds a single entry.
    EXPECT_EQ(Ctl<QListWidget>(w, "lstTables")->count(), 1);
    for (int r = 0; r < 3; ++r)
      EXPECT_EQ(Cell(w, r, 2), QStringLiteral("Y")) << r;
    Next(w);
    // Run and Save both runs the export and writes the template named below.
    Ctl<QToolButton>(w, "btnRunAndSave")->click();
    Ctl<QLineEdit>(w, "txtSaveTemplate")->setText(dir + QStringLiteral("/copy.ket"));
    Next(w);
    EXPECT_TRUE(Ctl<QPlainTextEdit>(w, "txtSummary")->toPlainText().contains(
        QStringLiteral("Export to: New table in current database.")));
    Ctl<QPushButton>(w, "btnFinish")->click();
  });
  // All three rows arrive, the NULL score included.
  EXPECT_EQ(Rows(*db, QStringLiteral("select * from \"people copy\" order by id")),
            (QStringList{"1|Ann|1.5", "2|Bob|NULL", "3|Cy|3.25"}));
  EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/copy.ket")));
}

TEST_F(ExportWizard, LongColumnBeforeAnOrdinaryOneIsRefused) {
  ASSERT_TRUE(db->ExecSQL(QStringLiteral("create table notes (memo longvarchar, n integer)")));
  db->CloseCursor();
  // The same long-first query is refused for both table options.
  for (const char* radio : {"rdbExistingCurrent", "rdbNewCurrent"}) {
    Prompts().Clear();
    Run(QStringLiteral("select memo, n from notes"), [&](TfrmExport* w) {
      Ctl<QToolButton>(w, "btnNewTemplate")->click();
      Next(w);
      Option(w, radio);
      Ctl<QLineEdit>(w, "txtTableName")->setText(QStringLiteral("n2"));
      Next(w);
      // The existing-table option is refused once notes is picked. The new-table option is refused
      // on the option page.
      if (Page(w) == QLatin1String("tbPickTable")) {
        PickTable(w, QStringLiteral("notes"));
        Next(w);
        EXPECT_EQ(Page(w), QStringLiteral("tbPickTable")) << radio;
      } else {
        EXPECT_EQ(Page(w), QStringLiteral("tbSelectOption")) << radio;
      }
    });
    // 33 characters is the length of the phrase compared.
    EXPECT_EQ(Prompts().AskedTexts().value(0).left(33), QStringLiteral("ODBC requires that all the fields")) << radio;
  }
}

TEST_F(ExportWizard, NewTableInAnotherDataSourcePostgreSQL) {
  KORVEL_REQUIRE_PG();
  // The scripted login answers with the PostgreSQL data source and its credentials, so the "other"
  // option connects there.
  const QString pgDsn = NewPgDatabaseDsn(QStringLiteral("expwiz"));
  ASSERT_FALSE(pgDsn.isEmpty());
  gLoginDsn = pgDsn;
  gLoginUser = PgInfo().User;
  gLoginPassword = PgInfo().Password;
  QString create;
  Run(query, [&](TfrmExport* w) {
    Ctl<QToolButton>(w, "btnNewTemplate")->click();
    Next(w);
    Option(w, "rdbNewOther");
    Ctl<QLineEdit>(w, "txtTableName")->setText(QStringLiteral("People_Copy"));
    Next(w);
    ASSERT_EQ(Page(w), QStringLiteral("tbInsertQuery")) << Prompts().AskedTexts().join(u'|').toStdString();
    EXPECT_EQ(gLoginCount, 1);
    // The typed "People_Copy" comes back lowercased in the name field.
    EXPECT_EQ(Ctl<QLineEdit>(w, "txtTableName")->text(), QStringLiteral("people_copy"));
    create = Ctl<QsciScintilla>(w, "txtInsertQuery")->text();
    Next(w);
    ASSERT_EQ(Page(w), QStringLiteral("tbMapCols")) << Prompts().AskedTexts().join(u'|').toStdString();
    EXPECT_EQ(MapColumnName(Cell(w, 1, 1)), QStringLiteral("name"));
    Next(w);
    Ctl<QToolButton>(w, "btnRunOnly")->click();
    Next(w);
    EXPECT_TRUE(Ctl<QPlainTextEdit>(w, "txtSummary")->toPlainText().contains(
        QStringLiteral("Export to: New table in another database.")));
    Prompts().Clear();
    Ctl<QPushButton>(w, "btnFinish")->click();
    EXPECT_TRUE(Prompts().AskedTexts().value(0).startsWith(QStringLiteral("Successfully exported 3")))
        << Prompts().AskedTexts().join(u'|').toStdString();
  });
  // The lowercased name needs no quotes in the CREATE sent to PostgreSQL.
  EXPECT_TRUE(create.startsWith(QStringLiteral("create table people_copy (\r\n"))) << create.toStdString();
  TDirectDB pg(nullptr, PgInfo().User, PgInfo().Password, pgDsn, true);
  ASSERT_TRUE(pg.IsConnected());
  EXPECT_EQ(Rows(pg, QStringLiteral("select id, name, score from people_copy order by id")),
            (QStringList{"1|Ann|1.5", "2|Bob|NULL", "3|Cy|3.25"}));
}

TEST_F(ExportWizard, PostgreSQLSourceIntoANewTableAndATextFile) {
  KORVEL_REQUIRE_PG();
  const QString pgDsn = NewPgDatabaseDsn(QStringLiteral("expsrc"));
  ASSERT_FALSE(pgDsn.isEmpty());
  auto pg = std::make_unique<TDirectDB>(nullptr, PgInfo().User, PgInfo().Password, pgDsn, true);
  ASSERT_TRUE(pg->IsConnected());
  ASSERT_TRUE(pg->ExecSQL(QStringLiteral("create table src (id integer, name varchar(30), price numeric(8,2))")));
  pg->CloseCursor();
  ASSERT_TRUE(pg->ExecSQL(QStringLiteral("insert into src values (1, 'tea', 2.50), (2, NULL, 10.00)")));
  pg->CloseCursor();
  // The fixture's connection is replaced by the PostgreSQL one, so Run passes it as the query
  // window's source and "current" means this database.
  db = std::move(pg);
  const QString sql = QStringLiteral("select id, name, price from src order by id");
  Run(sql, [&](TfrmExport* w) {
    Ctl<QToolButton>(w, "btnNewTemplate")->click();
    Next(w);
    Option(w, "rdbNewCurrent");
    Ctl<QLineEdit>(w, "txtTableName")->setText(QStringLiteral("Copied"));
    Next(w);
    ASSERT_EQ(Page(w), QStringLiteral("tbInsertQuery")) << Prompts().AskedTexts().join(u'|').toStdString();
    // "Copied" is lowercased in the name field, as with the other-source option.
    EXPECT_EQ(Ctl<QLineEdit>(w, "txtTableName")->text(), QStringLiteral("copied"));
    Next(w);
    ASSERT_EQ(Page(w), QStringLiteral("tbMapCols")) << Prompts().AskedTexts().join(u'|').toStdString();
    Next(w);
    Ctl<QToolButton>(w, "btnRunOnly")->click();
    Next(w);
    Ctl<QPushButton>(w, "btnFinish")->click();
  });
  // The numeric(8,2) values keep their two decimals, and the NULL name stays NULL.
  EXPECT_EQ(Rows(*db, QStringLiteral("select id, name, price from copied order by id")),
            (QStringList{"1|tea|2.50", "2|NULL|10.00"}));

  const QString out = dir + QStringLiteral("/pg.csv");
  Run(sql, [&](TfrmExport* w) {
    Ctl<QToolButton>(w, "btnNewTemplate")->click();
    Next(w);
    Next(w);
    Ctl<QLineEdit>(w, "txtFileName")->setText(QStringLiteral("pg.csv"));
    Ctl<QLineEdit>(w, "txtFileLocation")->setText(dir);
    // The separator " ; " is trimmed to ";" before it is used.
    Ctl<QComboBox>(w, "cmbFieldSeparator")->setCurrentText(QStringLiteral(" ; "));
    Next(w);
    Ctl<QToolButton>(w, "btnRunOnly")->click();
    Next(w);
    Ctl<QPushButton>(w, "btnFinish")->click();
  });
  QFile file(out);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Lines end in CRLF, there is no header line, and the NULL name is written as an empty value
  // because null replacement was left off.
  EXPECT_EQ(file.readAll(), QByteArray("1;tea;2.50;\r\n2;;10.00;\r\n")) << "the engine ends every value with the separator";
}

TEST_F(ExportWizard, ATransferReadsFromTheTemplatesOwnSourceNotTheLastDataSourceChosen) {
  // The query window's data source needed no user, and the target data source, chosen last in
  // the login dialog, holds a table of the same name with other rows.
  db = std::make_unique<TDirectDB>(nullptr, QString(), QString(), dsn, true, TDirectDB::TNoLoginDialog{});
  ASSERT_TRUE(db->IsConnected());
  ASSERT_TRUE(ExecOn(otherDsn, QStringLiteral("create table people (id integer, name varchar(40), score double)")));
  ASSERT_TRUE(ExecOn(otherDsn, QStringLiteral("insert into people values (7, 'Target row', 0)")));
  // The scripted login answers with an empty user for the target side.
  gLoginUser.clear();
  const QString ket = dir + QStringLiteral("/other.ket");
  Run(query, [&](TfrmExport* w) {
    Ctl<QToolButton>(w, "btnNewTemplate")->click();
    Next(w);
    Option(w, "rdbNewOther");
    Ctl<QLineEdit>(w, "txtTableName")->setText(QStringLiteral("copied"));
    Next(w);
    ASSERT_EQ(Page(w), QStringLiteral("tbInsertQuery")) << Prompts().AskedTexts().join(u'|').toStdString();
    // The one login asked during the wizard is for the transfer target.
    EXPECT_EQ(gLoginPurposes, QStringList{"transfer target"}) << "the login box says which side it is for";
    Next(w);
    Next(w);
    Ctl<QToolButton>(w, "btnRunAndSave")->click();
    Ctl<QLineEdit>(w, "txtSaveTemplate")->setText(ket);
    Next(w);
    Prompts().Clear();
    Ctl<QPushButton>(w, "btnFinish")->click();
    EXPECT_TRUE(Prompts().AskedTexts().value(0).startsWith(QStringLiteral("Successfully exported 3")))
        << Prompts().AskedTexts().join(u'|').toStdString();
  });
  // Still one login after Finish, so the run asks for no second one.
  EXPECT_EQ(gLoginCount, 1) << "the run connects with the template's own data sources, asking nothing";
  TDirectDB other(nullptr, QString(), QString(), otherDsn, true, TDirectDB::TNoLoginDialog{});
  const QStringList fromSource{"1|Ann|1.5", "2|Bob|NULL", "3|Cy|3.25"};
  // copied holds the query's three rows, not the row with id 7 that the target's own people table
  // holds.
  EXPECT_EQ(Rows(other, QStringLiteral("select id, name, score from copied order by id")), fromSource);

  // The saved template, run as an existing one, reads from the same source.
  Run(query, [&](TfrmExport* w) {
    Ctl<QToolButton>(w, "btnExistingTemplate")->click();
    Ctl<QComboBox>(w, "cmbTemplate")->setCurrentText(ket);
    Next(w);
    Ctl<QPushButton>(w, "btnFinish")->click();
  });
  EXPECT_EQ(gLoginCount, 1);
  // The second run appends the same three rows again, six in all, still without a further login.
  EXPECT_EQ(Rows(other, QStringLiteral("select id, name, score from copied order by id")),
            (QStringList{"1|Ann|1.5", "1|Ann|1.5", "2|Bob|NULL", "2|Bob|NULL", "3|Cy|3.25", "3|Cy|3.25"}));
}

TEST_F(ExportWizard, ChangingTheOptionReplacesTheTargetConnection) {
  TDirectDB other(nullptr, QStringLiteral("x"), QString(), otherDsn, true);
  ASSERT_TRUE(other.ExecSQL(QStringLiteral("create table only_there (v integer)")));
  other.CloseCursor();
  Run(query, [&](TfrmExport* w) {
    Ctl<QToolButton>(w, "btnNewTemplate")->click();
    Next(w);
    Option(w, "rdbExistingCurrent");
    Next(w);
    // The current data source lists people.
    EXPECT_EQ(Ctl<QListWidget>(w, "lstTables")->findItems(QStringLiteral("people"), Qt::MatchExactly).size(), 1);
    Back(w);
    Option(w, "rdbExistingOther");
    Next(w);
    EXPECT_EQ(gLoginCount, 1);
    // After switching to the other option and logging in, the list shows the other source's table
    // and not people.
    EXPECT_EQ(Ctl<QListWidget>(w, "lstTables")->findItems(QStringLiteral("people"), Qt::MatchExactly).size(), 0);
    EXPECT_EQ(Ctl<QListWidget>(w, "lstTables")->findItems(QStringLiteral("only_there"), Qt::MatchExactly).size(), 1);
    // A cancelled login keeps the page; the next Next asks again.
    Back(w);
    Option(w, "rdbNewOther");
    Ctl<QLineEdit>(w, "txtTableName")->setText(QStringLiteral("t9"));
    // An empty scripted data source makes the login handler return false.
    gLoginDsn.clear();
    Next(w);
    EXPECT_EQ(Page(w), QStringLiteral("tbSelectOption"));
    // After the refused login the wizard holds no target connection, not even the one from the
    // earlier login.
    EXPECT_EQ(w->GetTargetConnection(), nullptr);
  });
}

TEST_F(ExportWizard, NewTemplateNeedsASelect) {
  // With empty SQL the new-template button is unchecked again and a message explains why.
  Run(QString(), [&](TfrmExport* w) {
    Ctl<QToolButton>(w, "btnNewTemplate")->click();
    EXPECT_FALSE(Ctl<QToolButton>(w, "btnNewTemplate")->isChecked());
    EXPECT_TRUE(Prompts().AskedTexts().value(0).startsWith(QStringLiteral("Before creating a new template")));
  });
  const struct {
    const char* sql;
    bool asks;
  } cases[] = {{"   SeLeCt 1", false}, {"with x as (select 1) select * from x", true}, {"delete from people", true}};
  for (const auto& c : cases) {
    Prompts().Clear();
    // The question is answered No, so those statements leave the button unchecked.
    Prompts().AnswerBox(mrNo);
    Run(QString::fromLatin1(c.sql), [&](TfrmExport* w) {
      Ctl<QToolButton>(w, "btnNewTemplate")->click();
      EXPECT_EQ(Ctl<QToolButton>(w, "btnNewTemplate")->isChecked(), !c.asks) << c.sql;
    });
    // Exactly one question is asked for the statements that ask, and none for the plain select.
    EXPECT_EQ(Prompts().Asked().size(), c.asks ? 1 : 0) << c.sql;
  }
}

TEST_F(ExportWizard, ATooLongConnectionStringIsRefusedWhenSaving) {
  const QString ket = dir + QStringLiteral("/long.ket");
  TfrmExport wizard;
  // WhenShown is used directly because Start is given a longer connection string than the
  // fixture's connection.
  WhenShown<TfrmExport>([&](TfrmExport* w) {
    Ctl<QToolButton>(w, "btnNewTemplate")->click();
    Next(w);
    Next(w);
    Ctl<QLineEdit>(w, "txtFileName")->setText(QStringLiteral("o.txt"));
    Next(w);
    Ctl<QToolButton>(w, "btnSaveOnly")->click();
    Ctl<QLineEdit>(w, "txtSaveTemplate")->setText(ket);
    Next(w);
    Prompts().Clear();
    Ctl<QPushButton>(w, "btnFinish")->click();
    // Finish refuses to save with the template-length message and keeps the wizard open. Cancel
    // then closes it.
    EXPECT_TRUE(Prompts().AskedTexts().value(0).contains(QStringLiteral("longer than an export template can hold")));
    EXPECT_TRUE(w->isVisible());
    w->btnCancelClick();
  });
  wizard.Start(query, QStringLiteral("-1"), QStringLiteral("-1"),
               QStringLiteral("DSN=") + dsn + QStringLiteral(";Timeout=1000;NoTXN=0;SyncPragma=NORMAL;StepAPI=0"),
               db.get());
  // No template file was written.
  EXPECT_FALSE(QFile::exists(ket));
}

// ---- From the query window and the main menu -----------------------------------------------------

TEST(ExportWizardFromQueryWindow, ButtonAndMenuOpenItWithTheEditorsSql) {
  // Closing the wizard or the form must not end the test application.
  QApplication::setQuitOnLastWindowClosed(false);
  Prompts().Clear();
  ResetWorkSettings();
  // AskAssoc is set to No before the main form is built.
  WriteSetting(QStringLiteral("AskAssoc"), QStringLiteral("No"));
  const QString dsn = NewSqliteDsn(nullptr, QStringLiteral("expm"));
  // The main form is started with the data source and user as command-line arguments. Its timer is
  // stopped before it is shown.
  auto form = std::make_unique<TMainForm>(
      QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("-d") + dsn, QStringLiteral("-utester")});
  form->tmrMain->stop();
  form->show();
  Ctl<QAction>(form.get(), "FileNewItem")->trigger();
  // The new work window connects asynchronously, so the test waits until it reports connected.
  ASSERT_TRUE(WaitFor([&] { return form->ActiveWork() && form->ActiveWork()->connected; }));
  TfrmWork* w = form->ActiveWork();
  Editor(w)->setText(QStringLiteral("select 42 as answer"));
  QString seen;
  // The handler walks to the map with the new-table option and reads the first source cell, which
  // shows the column the editor's SQL produced.
  auto look = [&](TfrmExport* d) {
    Ctl<QToolButton>(d, "btnNewTemplate")->click();
    Ctl<QPushButton>(d, "btnNext")->click();
    Ctl<QRadioButton>(d, "rdbNewCurrent")->setChecked(true);
    Ctl<QLineEdit>(d, "txtTableName")->setText(QStringLiteral("answers"));
    Ctl<QPushButton>(d, "btnNext")->click();
    seen = Ctl<QTableWidget>(d, "grdMap")->item(0, 0)->text();
    d->btnCancelClick();
  };
  WhenShown<TfrmExport>(look);
  // The main-menu action opens the wizard with the editor's SQL.
  Ctl<QAction>(form.get(), "Exporttodatabase1")->trigger();
  EXPECT_EQ(MapColumnName(seen), QStringLiteral("answer"));

  // The toolbar button; a query terminator in the text is confirmed first (No ends the command).
  Editor(w)->setText(QStringLiteral("select 'GO' as one"));
  Prompts().Clear();
  Prompts().AnswerBox(mrNo);
  // The 'GO' is inside a string literal, yet it still prompts. The No answer ends the command
  // before any wizard opens.
  Ctl<QToolButton>(w, "btnExport")->click();
  ASSERT_EQ(Prompts().Asked().size(), 1);
  EXPECT_TRUE(Prompts().AskedTexts()[0].startsWith(QStringLiteral("A 'GO' is included in your SQL statement.")));
  seen.clear();
  WhenShown<TfrmExport>(look);
  // With Yes the wizard opens for the same text.
  Prompts().AnswerBox(mrYes);
  Ctl<QToolButton>(w, "btnExport")->click();
  EXPECT_EQ(MapColumnName(seen), QStringLiteral("one"));

  // Every work window is marked unmodified so closing the form asks about nothing unsaved.
  for (QMdiSubWindow* sub : Ctl<QMdiArea>(form.get(), "MDIClient")->subWindowList())
    if (auto* work = qobject_cast<TfrmWork*>(sub->widget()))
      work->SetEditorModified(false);
  form->close();
  // Posted deferred deletes are processed so the closed windows are destroyed before the form
  // goes.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
