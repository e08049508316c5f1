// The stored procedure wizard on PostgreSQL: the call text from the catalog's parameters, input
// values bound, the call run on the worker, the first result set and the output values shown.
#include "core/Glob.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "design/MThreads.h"
#include "design/spWizard.h"
#include "querybuilder_db.h"
#include "support/FormSupport.h"
#include "support/HostileNames.h"

#include <QPushButton>
#include <QStatusBar>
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
           "CREATE FUNCTION longtext(n integer, OUT r text) AS $$ SELECT repeat('y', n) $$ LANGUAGE sql",
           "CREATE FUNCTION day_of(x text) RETURNS date AS $$ SELECT x::date $$ LANGUAGE sql",
           "CREATE FUNCTION days() RETURNS TABLE(d date, t timestamp) AS $$ VALUES ('infinity'::date, "
           "'12345-06-07 01:02:03'::timestamp), ('0044-03-15 BC'::date, '-infinity'::timestamp) $$ LANGUAGE sql",
           "CREATE FUNCTION dates_out(x date, OUT d date, INOUT t timestamp, OUT z timestamptz) AS $$ SELECT x, "
           "t + interval '1 day', x::timestamptz $$ LANGUAGE sql",
           "CREATE TABLE seen_days (n serial, d text)",
           "CREATE PROCEDURE note_day(x date) AS $$ INSERT INTO seen_days (d) VALUES (x::text) $$ LANGUAGE sql",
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
               const QString& shot = QString(), const QString& callText = QString(),
               const QString& owner = QStringLiteral("public"), TDBProcCollection* procs = nullptr) {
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
    // A call that moves a megabyte each way takes seconds, more on a loaded machine: while it runs
    // the wizard cannot be closed, so the wait is long rather than a test that never ends.
    EXPECT_TRUE(WaitFor([w] { return !w->IsRunning(); }, 180000));
    fn(w);
    if (!shot.isEmpty())
      Shot(w, shot);
    ran = true;
    C<QPushButton>(w, "btnClose")->click();
  });
  TfrmSPWizard wizard(nullptr);
  wizard.doModal(owner, name, p->db.get(), procs ? procs : &p->procs);
  EXPECT_TRUE(ran) << name.toStdString();
}

// Column 1 of every row of a query.
QStringList QueryColumn(TDirectDB* db, const QString& sql) {
  QStringList values;
  EXPECT_TRUE(db->ExecSQL(sql)) << sql.toStdString();
  while (db->Fetch())
    values << db->GetData(1, 4000, QStringLiteral("NULL"));
  db->CloseCursor();
  return values;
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
    const QString name = ProcDb()->db->QuoteName("public", "add_tax");
    EXPECT_TRUE(w->findChild<QsciScintilla*>("txtQuery")->text().endsWith("{call " + name + "(?, ?, ?)}"))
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
  // A procedure runs with CALL on PostgreSQL, as the call text is written.
  RunWizard(QStringLiteral("bump"), {QStringLiteral("5"), QStringLiteral("10")}, [](TfrmSPWizard* w) {
    const QString name = ProcDb()->db->QuoteName("public", "bump");
    EXPECT_TRUE(w->findChild<QsciScintilla*>("txtQuery")->text().endsWith("CALL " + name + "(?, ?, ?)"))
        << w->findChild<QsciScintilla*>("txtQuery")->text().toStdString();
    EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
    EXPECT_EQ(Value(w, "counter"), "15");
    EXPECT_EQ(Value(w, "doubled"), "30");
  }, QStringLiteral("spwizard-bump.png"));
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
  // A function with a return value runs as SELECT on PostgreSQL (psqlODBC refuses {?=call}); the
  // value returned shows in its row.
  RunWizard(QStringLiteral("twice"), {QStringLiteral("21")}, [](TfrmSPWizard* w) {
    const QString name = ProcDb()->db->QuoteName("public", "twice");
    EXPECT_TRUE(w->findChild<QsciScintilla*>("txtQuery")->text().endsWith("SELECT " + name + "(?)"));
    ASSERT_FALSE(w->Rows().empty());
    EXPECT_EQ(w->Rows()[0].kind, 5);
    EXPECT_EQ(w->Rows()[0].value, "42");
    EXPECT_TRUE(w->Rows()[0].output);
    EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
    EXPECT_TRUE(C<QPushButton>(w, "btnExecute")->isEnabled());
  });
  // A call the server refuses comes back as an error box and leaves the wizard idle.
  RunWizard(QStringLiteral("twice"), {QStringLiteral("21")}, [](TfrmSPWizard* w) {
    EXPECT_EQ(Prompts().Asked().size(), 1);
    EXPECT_TRUE(C<QPushButton>(w, "btnExecute")->isEnabled());
  }, QString(), QStringLiteral("{?=call twice(?)}"));
}

// Dates and times come back as the server writes them, a return value and a function's rows alike:
// infinity, a year past 9999 and a year BC are shown, not the driver's reading of them.
TEST(SPWizard, DatesShowAsTheServerWritesThem) {
  KORVEL_REQUIRE_PG();
  Prompts().Clear();
  for (const QString& day : {QStringLiteral("infinity"), QStringLiteral("12345-06-07"), QStringLiteral("0044-03-15 BC")})
    RunWizard(QStringLiteral("day_of"), {day}, [&day](TfrmSPWizard* w) {
      ASSERT_FALSE(w->Rows().empty());
      EXPECT_EQ(w->Rows()[0].value, day) << "the return value";
      auto* g = w->findChild<QTableWidget*>("grdResult");
      ASSERT_TRUE(g && g->item(0, 0));
      EXPECT_EQ(g->item(0, 0)->text(), day) << "the result grid";
    });
  RunWizard(QStringLiteral("days"), {}, [](TfrmSPWizard* w) {
    auto* g = w->findChild<QTableWidget*>("grdResult");
    ASSERT_TRUE(g);
    ASSERT_GE(g->columnCount(), 2);
    EXPECT_EQ(g->horizontalHeaderItem(0)->text(), "d");
    EXPECT_EQ(g->horizontalHeaderItem(1)->text(), "t");
    const QStringList expected = {"infinity", "12345-06-07 01:02:03", "0044-03-15 BC", "-infinity"};
    for (int i = 0; i < 4; ++i) {
      const QTableWidgetItem* cell = g->item(i / 2, i % 2);
      EXPECT_EQ(cell ? cell->text() : QStringLiteral("<none>"), expected.at(i)) << "row " << i / 2 << ", column " << i % 2;
    }
  });
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
}

// A function's output values of dates and times come back as the server writes them, and date
// and time input values reach the server whole: infinity, a year past 9999 and a year BC, not the
// driver's reading of them. A procedure's date input likewise.
TEST(SPWizard, OutputDatesShowAsTheServerWritesThem) {
  KORVEL_REQUIRE_PG();
  Prompts().Clear();
  struct Case {
    QString day, stamp; // typed: x, t
    QString t;          // t comes back the day after
  };
  const QList<Case> cases = {
      {"infinity", "infinity", "infinity"},
      {"12345-06-07", "12345-06-07 01:02:03", "12345-06-08 01:02:03"},
      {"0044-03-15 BC", "0044-03-15 10:00:00 BC", "0044-03-16 10:00:00 BC"},
      {"2024-02-29", "2024-02-29 23:30:00", "2024-03-01 23:30:00"},
  };
  TDirectDB* db = ProcDb()->db.get();
  for (const Case& c : cases) {
    const std::string what = c.day.toStdString();
    const QString zone = QueryColumn(db, QStringLiteral("select '%1'::timestamptz::text").arg(c.day)).value(0);
    RunWizard(QStringLiteral("dates_out"), {c.day, c.stamp}, [&](TfrmSPWizard* w) {
      EXPECT_EQ(Value(w, "d"), c.day) << what;
      EXPECT_EQ(Value(w, "t"), c.t) << what;
      EXPECT_EQ(Value(w, "z"), zone) << what;
      for (const SPGridContent& r : w->Rows())
        EXPECT_EQ(r.output, r.kind != 1) << what << ' ' << r.name.toStdString();
    });
    RunWizard(QStringLiteral("note_day"), {c.day}, [](TfrmSPWizard*) {});
    EXPECT_EQ(QueryColumn(db, QStringLiteral("select d from seen_days order by n desc limit 1")),
              QStringList{c.day})
        << what;
  }
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
}

// Procedures and functions of awkward names, and one of a name that another owner also has: the
// call runs exactly the chosen routine (it logs its own name), keeping its owner.
TEST(SPWizard, TheChosenRoutineRunsByOwnerAndExactName) {
  KORVEL_REQUIRE_PG();
  TProcDb* p = ProcDb();
  TDirectDB* db = p->db.get();
  RunSql(db, "CREATE TABLE calls (who text)");
  RunSql(db, "CREATE SCHEMA s2");
  struct TRoutine {
    std::string label;
    QString owner, name;
  };
  QList<TRoutine> cases;
  for (const hostile::TNameCase& k : hostile::Names())
    cases.append({k.label, QStringLiteral("public"), k.name});
  cases.append({"owner kept", QStringLiteral("s2"), QStringLiteral("f")});
  // A name ending in what servers with procedure groups use as a group number: here part of the name.
  cases.append({"group number in the name", QStringLiteral("public"), QStringLiteral("g;1")});
  const QStringList decoys = {"f", "orders", "say", "x", "a", "t", "v1", "victim", "g"};
  for (const QString& d : decoys)
    for (const QString& kind : {QStringLiteral("p_"), QStringLiteral("f_")})
      RunSql(db, kind == "p_" ? "CREATE PROCEDURE public." + kind + d + "() LANGUAGE sql AS $$ INSERT INTO calls VALUES ('decoy') $$"
                              : "CREATE FUNCTION public." + kind + d + "() RETURNS text LANGUAGE sql AS $$ INSERT INTO calls VALUES ('decoy') RETURNING 'decoy' $$");
  // Each case twice: a procedure p_<name> and a function f_<name> with a return value.
  for (const TRoutine& r : cases) {
    const QString log = db->SqlText().Literal(r.owner + u'/' + r.name);
    RunSql(db, "CREATE PROCEDURE " + db->QuoteName(r.owner, "p_" + r.name) +
                   "() LANGUAGE sql AS $$ INSERT INTO calls VALUES (" + log + ") $$");
    RunSql(db, "CREATE FUNCTION " + db->QuoteName(r.owner, "f_" + r.name) +
                   "() RETURNS text LANGUAGE sql AS $$ INSERT INTO calls VALUES (" + log + ") RETURNING " + log + " $$");
  }
  TDBProcCollection publicProcs, s2Procs;
  ASSERT_TRUE(db->getListOfProcs(&publicProcs, QStringLiteral("public")));
  ASSERT_TRUE(db->getListOfProcs(&s2Procs, QStringLiteral("s2")));
  for (TDBProcCollection* c : {&publicProcs, &s2Procs})
    for (TDBProcs* proc : c->items)
      db->FillProcedureDetail(proc);
  for (const TRoutine& r : cases)
    for (const QString& kind : {QStringLiteral("p_"), QStringLiteral("f_")}) {
      const std::string what = r.label + ", " + kind.toStdString();
      RunSql(db, "DELETE FROM calls");
      Prompts().Clear();
      RunWizard(kind + r.name, {}, [&](TfrmSPWizard* w) {
        EXPECT_TRUE(Prompts().Asked().isEmpty()) << what << ": " << Prompts().AskedTexts().join(u'|').toStdString();
        if (kind == "f_") {
          ASSERT_FALSE(w->Rows().empty()) << what;
          EXPECT_EQ(w->Rows()[0].value, r.owner + u'/' + r.name) << what << ": the return value is shown";
        }
      }, QString(), QString(), r.owner, r.owner == "s2" ? &s2Procs : &publicProcs);
      EXPECT_EQ(QueryColumn(db, "SELECT who FROM calls"), QStringList{r.owner + u'/' + r.name}) << what;
    }
}

TEST(SPWizard, TheGroupNumberIsCutOnlyWhereTheServerNumbersGroups) {
  const struct {
    const char* dbms;
    QString listed, called;
  } cases[] = {
      {"Microsoft SQL Server", "orders;1", "orders"},
      {"Adaptive Server Enterprise", "orders;1", "orders"},
      {"Microsoft SQL Server", "orders;2", "orders;2"},
      {"PostgreSQL", "f;1", "f;1"},
      {"SQLite", "f;1", "f;1"},
      {"MariaDB", "f;1", "f;1"},
      {"PostgreSQL", "f", "f"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TDBProcs::CallableName(c.listed, QLatin1String(c.dbms)), c.called) << c.dbms << " " << c.listed.toStdString();
}

// An output value longer than the size the driver reports comes back whole; one longer than the
// largest buffer is shown marked as cut, never silently short.
TEST(SPWizard, LongOutputIsWholeOrMarkedCut) {
  KORVEL_REQUIRE_PG();
  Prompts().Clear();
  RunWizard(QStringLiteral("longtext"), {QStringLiteral("20000")}, [](TfrmSPWizard* w) {
    EXPECT_EQ(Value(w, "r"), QString(20000, u'y'));
    for (const SPGridContent& r : w->Rows())
      EXPECT_FALSE(r.cut) << r.name.toStdString();
    EXPECT_EQ(w->findChild<QStatusBar*>("stbMain")->currentMessage(), "");
  });
  RunWizard(QStringLiteral("longtext"), {QString::number(2 * TfrmSPWizard::MaxValueBuffer)}, [](TfrmSPWizard* w) {
    bool cut = false;
    for (const SPGridContent& r : w->Rows())
      cut = cut || (r.name == "r" && r.cut);
    EXPECT_TRUE(cut);
    EXPECT_TRUE(w->findChild<QStatusBar*>("stbMain")->currentMessage().startsWith("Value cut to its buffer: r"))
        << w->findChild<QStatusBar*>("stbMain")->currentMessage().toStdString();
    const QString shown = w->findChild<QTableWidget*>("grdMain")->item(1, 2)->text();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\u2026"))) << "the cell shows the value is cut";
  });
}

// The parameter grid opens with its columns spread over its width.
TEST(SPWizard, ParameterGridOpensWithItsColumnsSpread) {
  KORVEL_REQUIRE_PG();
  Prompts().Clear();
  bool seen = false;
  WhenShown<TfrmSPWizard>([&](TfrmSPWizard* w) {
    auto* g = w->findChild<QTableWidget*>("grdMain");
    const int width = g->viewport()->width();
    EXPECT_GT(width, 300);
    EXPECT_GE(g->columnWidth(0), int(0.25 * width));
    EXPECT_GE(g->columnWidth(1), int(0.12 * width));
    EXPECT_GE(g->columnWidth(2), int(0.4 * width));
    Shot(w, QStringLiteral("spwizard-opened.png"));
    seen = true;
    C<QPushButton>(w, "btnClose")->click();
  });
  TfrmSPWizard wizard(nullptr);
  wizard.doModal(QStringLiteral("public"), QStringLiteral("add_tax"), ProcDb()->db.get(), &ProcDb()->procs);
  EXPECT_TRUE(seen);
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

