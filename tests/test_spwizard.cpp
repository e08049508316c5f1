// The stored procedure wizard on PostgreSQL: the call text from the catalog's parameters, input
// values bound, the call run on the worker, the first result set and the output values shown.
#include "core/Glob.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "design/MThreads.h"
#include "design/spWizard.h"
#include "querybuilder_db.h"
#include "support/FormSupport.h"

#include <QPushButton>
#include <QTableWidget>

#include <Qsci/qsciscintilla.h>

#include <atomic>

namespace {

struct TProcDb {
  QString dsn;
  std::unique_ptr<TDirectDB> db;
  TDBProcCollection procs;
};

TProcDb* ProcDb() {
  static TProcDb* p = nullptr;
  if (p)
    return p;
  p = new TProcDb;
  p->dsn = NewPgDatabaseDsn(QStringLiteral("sp"));
  p->db = std::make_unique<TDirectDB>(nullptr, PgInfo().User, PgInfo().Password, p->dsn, true);
  for (const char* sql : {
           "CREATE FUNCTION add_tax(amount numeric, INOUT note varchar, OUT total numeric) AS $$ BEGIN total := "
           "amount * 1.25; note := note || '!'; END $$ LANGUAGE plpgsql",
           "CREATE FUNCTION twice(x integer) RETURNS integer AS $$ SELECT x * 2 $$ LANGUAGE sql",
           "CREATE FUNCTION maybe(x integer, OUT r integer) AS $$ SELECT NULL::integer $$ LANGUAGE sql",
           "CREATE PROCEDURE bump(step integer, INOUT counter integer, OUT doubled integer) AS $$ BEGIN counter := "
           "counter + step; doubled := counter * 2; END $$ LANGUAGE plpgsql",
           "CREATE FUNCTION numbers(n integer) RETURNS TABLE(k integer, word varchar) AS $$ SELECT g, 'w' || g "
           "FROM generate_series(1, n) g $$ LANGUAGE sql",
           "CREATE FUNCTION echo(t varchar, OUT r varchar) AS $$ SELECT coalesce(t, 'was null') $$ LANGUAGE sql",
       })
    RunSql(p->db.get(), QString::fromUtf8(sql));
  EXPECT_TRUE(p->db->getListOfProcs(&p->procs, QStringLiteral("public")));
  for (TDBProcs* proc : p->procs.items)
    p->db->FillProcedureDetail(proc);
  return p;
}

// Runs the wizard for a procedure, typing values into the input rows and pressing Execute; fn
// sees the wizard once the call has come back.
void RunWizard(const QString& name, const QStringList& values, const std::function<void(TfrmSPWizard*)>& fn,
               const QString& shot = QString(), const QString& callText = QString()) {
  TProcDb* p = ProcDb();
  bool ran = false;
  WhenShown<TfrmSPWizard>([&](TfrmSPWizard* w) {
    int v = 0;
    for (int i = 0; i < int(w->Rows().size()); ++i)
      if ((w->Rows()[size_t(i)].kind == 1 || w->Rows()[size_t(i)].kind == 2) && v < values.size())
        w->SetValue(i, values.at(v++));
    if (!callText.isEmpty())
      w->findChild<QsciScintilla*>("txtQuery")->setText(callText);
    C<QPushButton>(w, "btnExecute")->click();
    EXPECT_TRUE(w->IsRunning());
    C<QPushButton>(w, "btnExecute")->click(); // a second press starts nothing
    EXPECT_TRUE(WaitFor([w] { return !w->IsRunning(); }));
    fn(w);
    if (!shot.isEmpty())
      Shot(w, shot);
    ran = true;
    C<QPushButton>(w, "btnClose")->click();
  });
  TfrmSPWizard wizard(nullptr);
  wizard.doModal(QStringLiteral("public"), name, p->db.get(), &p->procs);
  EXPECT_TRUE(ran) << name.toStdString();
}

QString Value(TfrmSPWizard* w, const QString& param) {
  for (const SPGridContent& r : w->Rows())
    if (r.name == param)
      return r.value;
  return QStringLiteral("<no parameter %1>").arg(param);
}

TEST(SPWizard, FunctionWithInputOutputAndInOutParameters) {
  KORVEL_REQUIRE_PG();
  Prompts().Clear();
  RunWizard(QStringLiteral("add_tax"), {QStringLiteral("8"), QStringLiteral("paid")}, [](TfrmSPWizard* w) {
    EXPECT_TRUE(w->findChild<QsciScintilla*>("txtQuery")->text().endsWith("{call add_tax(?, ?, ?)}"))
        << w->findChild<QsciScintilla*>("txtQuery")->text().toStdString();
    EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
    EXPECT_EQ(Value(w, "note"), "paid!");
    EXPECT_EQ(Value(w, "total").toDouble(), 10.0);
    for (const SPGridContent& r : w->Rows())
      EXPECT_EQ(r.output, r.kind != 1) << r.name.toStdString();
  }, QStringLiteral("spwizard-add_tax.png"));
}

TEST(SPWizard, ProcedureWithInOutAndOutParameters) {
  KORVEL_REQUIRE_PG();
  Prompts().Clear();
  RunWizard(QStringLiteral("bump"), {QStringLiteral("5"), QStringLiteral("10")}, [](TfrmSPWizard* w) {

    EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
    EXPECT_EQ(Value(w, "counter"), "15");
    EXPECT_EQ(Value(w, "doubled"), "30");
  }, QStringLiteral("spwizard-bump.png"), QStringLiteral("CALL bump(?, ?, ?)"));
}

TEST(SPWizard, NullsResultSetsAndFailures) {
  KORVEL_REQUIRE_PG();
  Prompts().Clear();
  RunWizard(QStringLiteral("maybe"), {QStringLiteral("1")}, [](TfrmSPWizard* w) {
    EXPECT_EQ(Value(w, "r"), "NULL") << "a NULL output is not an empty text";
  });
  RunWizard(QStringLiteral("echo"), {QStringLiteral("$$NULL")}, [](TfrmSPWizard* w) {
    EXPECT_EQ(Value(w, "r"), "was null");
  });
  RunWizard(QStringLiteral("echo"), {QStringLiteral("$$null")}, [](TfrmSPWizard* w) {
    EXPECT_EQ(Value(w, "r"), "$$null") << "only the exact marker is NULL";
  });
  RunWizard(QStringLiteral("numbers"), {QStringLiteral("3")}, [](TfrmSPWizard* w) {
    auto* g = w->findChild<QTableWidget*>("grdResult");
    ASSERT_TRUE(g);
    ASSERT_GE(g->columnCount(), 2);
    EXPECT_EQ(g->horizontalHeaderItem(0)->text(), "k");
    ASSERT_TRUE(g->item(2, 1));
    EXPECT_EQ(g->item(2, 1)->text(), "w3");
    EXPECT_EQ(g->rowCount(), 3 + 4);
  });
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
  // A function with a return value gets the {?=call} escape; psqlODBC refuses it at execution,
  // which comes back as an error box and leaves the wizard idle for another try.
  RunWizard(QStringLiteral("twice"), {QStringLiteral("21")}, [](TfrmSPWizard* w) {
    EXPECT_TRUE(w->findChild<QsciScintilla*>("txtQuery")->text().endsWith("{?=call twice(?)}"));
    ASSERT_FALSE(w->Rows().empty());
    EXPECT_EQ(w->Rows()[0].kind, 5);
    EXPECT_EQ(Prompts().Asked().size(), 1);
    EXPECT_TRUE(C<QPushButton>(w, "btnExecute")->isEnabled());
  });
}

TEST(SPWizard, LongInputIsCutToItsBuffer) {
  KORVEL_REQUIRE_PG();
  Prompts().Clear();
  const QString longText(3 * TfrmSPWizard::MaxValueBuffer, u'x');
  RunWizard(QStringLiteral("echo"), {longText}, [](TfrmSPWizard* w) {
    const QString r = Value(w, "r");
    EXPECT_GT(r.size(), 0);
    EXPECT_LT(r.size(), TfrmSPWizard::MaxValueBuffer);
    EXPECT_EQ(r, QString(r.size(), u'x'));
  });
}

TEST(SPWizard, UnknownProcedureIsReported) {
  KORVEL_REQUIRE_PG();
  Prompts().Clear();
  TfrmSPWizard wizard(nullptr);
  wizard.doModal(QStringLiteral("public"), QStringLiteral("no_such"), ProcDb()->db.get(), &ProcDb()->procs);
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"Procedure name is not found"});
}

class TCountingTask : public ManualThreadTask {
public:
  std::atomic<int> runs{0};
  void run() override { ++runs; }
};

TEST(ManualThread, RunsItsTaskOnceAndFreesItself) {
  TCountingTask task;
  QPointer<ManualThread> first = new ManualThread(&task);
  QPointer<ManualThread> second = new ManualThread(&task);
  EXPECT_TRUE(WaitFor([&] { return first.isNull() && second.isNull(); }));
  EXPECT_EQ(task.runs.load(), 2);
}

} // namespace
