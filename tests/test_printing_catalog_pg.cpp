// The catalog report of a real PostgreSQL schema, read back from the PDF it prints: the title page,
// the tables with their columns (in name order) and indexes, a table long enough to go on under
// "Continued...", the views, the procedures' parameters, the data types and the summary, each page
// numbered; the name lists; no empty page at the end.
#include "test_catalogtree_shared.h"
#include "test_printing_shared.h"

#include "export/PrintWiz.h"
#include "support/FormSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <functional>

namespace {

class CatalogReportPg : public ::testing::Test {
protected:
  void SetUp() override {
    Prompts().Clear();
    ResetWorkSettings();
    if (!PgInfo().Available())
      return;
    pg = PgInfo();
    schema = QStringLiteral("kp_") + QString::number(QCoreApplication::applicationPid());
    QStringList wide;
    for (int i = 1; i <= 60; ++i)
      wide << QStringLiteral("col_%1 int").arg(i, 2, 10, QLatin1Char('0'));
    DropSchema();
    const QStringList statements = {
        QStringLiteral("create schema ") + schema,
        QStringLiteral("set search_path to ") + schema,
        QStringLiteral("create table customer (zeta int primary key, Alpha varchar(40) not null, mid numeric(10,2))"),
        QStringLiteral("create unique index ux_customer_alpha on customer(Alpha)"),
        QStringLiteral("create table wide (") + wide.join(QStringLiteral(", ")) + u')',
        QStringLiteral("create view big_spenders as select zeta, Alpha from customer where mid > 1000"),
        QStringLiteral("create function add_one(first_arg int) returns int language sql as 'select first_arg + 1'")};
    TDirectDB db(nullptr, pg.User, pg.Password, pg.Dsn, true);
    ASSERT_TRUE(db.IsConnected()) << Prompts().AskedTexts().join(u'|').toStdString();
    for (const QString& sql : statements)
      ASSERT_TRUE(db.ExecSQL(sql)) << sql.toStdString();
    WriteSetting(QStringLiteral("U_") + pg.Dsn, QString());
    w = OpenWorkWindow(pg.Dsn, pg.User, pg.Password);
    ASSERT_TRUE(w->connected);
    ShowTab(w, "tbCatalog");
    auto* users = Ctl<QComboBox>(w, "cmbUsers");
    const int i = users->findText(schema);
    ASSERT_GE(i, 0);
    users->setCurrentIndex(i);
    emit users->activated(i);
    RootNode(w)->setExpanded(true);
    ASSERT_GE(w->tableCollection.getCount(), 3);
  }
  void TearDown() override {
    CloseTestWindow(w);
    if (pg.Available())
      DropSchema();
  }
  void DropSchema() {
    TDirectDB db(nullptr, pg.User, pg.Password, pg.Dsn, true);
    db.ExecSQL(QStringLiteral("drop schema if exists ") + schema + QStringLiteral(" cascade"));
  }

  // Prints the catalog with the wizard: fn sets the checks on its first page, then every pick page
  // takes all its entries and the wizard finishes.
  void PrintCatalog(const std::function<void(TfrmPrintWiz*)>& fn) {
    WhenShown<TfrmPrintWiz>([fn](TfrmPrintWiz* d) {
      fn(d);
      auto* pages = C<QStackedWidget>(d, "pgcMain");
      for (int i = 0; i < 6 && pages->currentWidget()->objectName() != QLatin1String("tbSummary"); ++i) {
        d->btnNextClick();
        if (pages->currentWidget()->objectName() == QLatin1String("tbPickEntity"))
          d->btnSelectAllClick();
      }
      d->btnFinishClick();
    });
    w->PrintCatalog();
  }
  static void Check(TfrmPrintWiz* d, const char* name, bool on) { C<QCheckBox>(d, name)->setChecked(on); }

  TPgInfo pg;
  QString schema;
  QPointer<TfrmWork> w;
};

TEST_F(CatalogReportPg, EverySectionOnNumberedPages) {
  KORVEL_REQUIRE_PG();
  const QString pdf = PrintToNewPdf(QStringLiteral("catalog"));
  PrintCatalog([](TfrmPrintWiz* d) {
    C<QLineEdit>(d, "txtCompanyName")->setText(QStringLiteral("Orvan Trading"));
    C<QPlainTextEdit>(d, "txtRemarks")->setPlainText(QStringLiteral("First remark\nSecond remark"));
  });
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
  const QStringList pages = PdfPageTexts(pdf);
  ASSERT_GE(pages.size(), 8);

  // The title page, without a footer.
  for (const QString& text : {QStringLiteral("Database schema"), QStringLiteral("For: ") + pg.Database,
                              QStringLiteral("Company Name: Orvan Trading"), QStringLiteral("Remarks"),
                              QStringLiteral("Second remark")})
    EXPECT_TRUE(pages[0].contains(text)) << text.toStdString();
  EXPECT_FALSE(pages[0].contains(QStringLiteral("Page 1")));
  // Every other page ends with its number, the title page counted.
  for (int p = 1; p < pages.size(); ++p)
    EXPECT_TRUE(pages[p].contains(QStringLiteral("Page %1").arg(p + 1))) << "page " << p + 1;

  // The pages that a heading opens, in order; one object each (a new page after every entity).
  auto pageOf = [&](const QString& text) {
    for (int p = 0; p < pages.size(); ++p)
      if (pages[p].contains(text))
        return p;
    return -1;
  };
  const int customer = pageOf(QStringLiteral("Field list for: customer"));
  const int indexes = pageOf(QStringLiteral("Index list for: customer"));
  const int wide = pageOf(QStringLiteral("Field list for: wide"));
  const int view = pageOf(QStringLiteral("Field list for: big_spenders"));
  const int params = pageOf(QStringLiteral("Parameter list for: add_one"));
  const int types = pageOf(QStringLiteral("Supported data types:"));
  const int summary = pageOf(QStringLiteral("Database summary for: ") + pg.Database);
  EXPECT_EQ(customer, 1);
  EXPECT_EQ(indexes, 2);
  EXPECT_EQ(wide, 3);
  EXPECT_GT(view, wide + 1) << "the wide table goes on over a second page";
  EXPECT_GT(params, view);
  EXPECT_GT(types, params);
  EXPECT_EQ(summary, pages.size() - 1) << "the summary is the last page";

  // Columns in name order without regard to case; the catalog keeps its own order.
  const QString cols = pages[customer];
  EXPECT_LT(cols.indexOf(QStringLiteral("alpha")), cols.indexOf(QStringLiteral("mid")));
  EXPECT_LT(cols.indexOf(QStringLiteral("mid")), cols.indexOf(QStringLiteral("zeta")));
  for (const char* heading : {"Name", "Data Type", "Size", "Nullable"})
    EXPECT_TRUE(cols.contains(QString::fromLatin1(heading))) << heading;
  EXPECT_TRUE(pages[indexes].contains(QStringLiteral("ux_customer_alpha")));
  for (const char* heading : {"Columns", "Unique", "Ascending", "Pages"})
    EXPECT_TRUE(pages[indexes].contains(QString::fromLatin1(heading))) << heading;

  // The 60 columns of the wide table: each once, the rest under "Continued..." with the headings.
  const QString wideText = pages[wide] + pages[wide + 1];
  for (int i = 1; i <= 60; ++i)
    EXPECT_EQ(wideText.count(QStringLiteral("col_%1").arg(i, 2, 10, QLatin1Char('0'))), 1) << i;
  EXPECT_TRUE(pages[wide + 1].contains(QStringLiteral("Field list for: wide")));
  EXPECT_TRUE(pages[wide + 1].contains(QStringLiteral("Continued...")));
  EXPECT_FALSE(pages[wide].contains(QStringLiteral("Continued...")));
  EXPECT_TRUE(pages[wide + 1].contains(QStringLiteral("Nullable")));

  EXPECT_FALSE(pages[view].contains(QStringLiteral("Index list")));
  EXPECT_TRUE(pages[params].contains(QStringLiteral("first_arg")));
  EXPECT_TRUE(pages[params].contains(QStringLiteral("Input")));
  EXPECT_TRUE(pages[types].contains(QStringLiteral("Searchable")));
  EXPECT_TRUE(pages[types].contains(QStringLiteral("int4")));
  for (const char* label : {"Database Name:", "Total Tables:", "Total Views:", "Total Procedures:"})
    EXPECT_TRUE(pages[summary].contains(QString::fromLatin1(label))) << label;

  // The message panel is gone; the window is free again.
  auto* panel = w->findChild<QLabel*>(QStringLiteral("pnlMessage"));
  EXPECT_TRUE(!panel || panel->isHidden());
  EXPECT_FALSE(w->IsBusy());
}

TEST_F(CatalogReportPg, NameListsAndNoEmptyLastPage) {
  KORVEL_REQUIRE_PG();
  const QString pdf = PrintToNewPdf(QStringLiteral("names"));
  PrintCatalog([](TfrmPrintWiz* d) {
    for (const char* off : {"chkTabColumns", "chkTabIndex", "chkViewColumns", "chkStoredProcs", "chkDataTypes",
                            "chkPrintTitle", "chkPrintSummary", "chkNewPage"})
      Check(d, off, false);
  });
  const QStringList pages = PdfPageTexts(pdf);
  ASSERT_EQ(pages.size(), 2) << "tables and views, and no empty page after them";
  EXPECT_TRUE(pages[0].contains(QStringLiteral("List of Tables")));
  EXPECT_TRUE(pages[0].contains(QStringLiteral("customer")));
  EXPECT_TRUE(pages[0].contains(QStringLiteral("wide")));
  EXPECT_FALSE(pages[0].contains(QStringLiteral("big_spenders")));
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Page 1")));
  EXPECT_TRUE(pages[1].contains(QStringLiteral("List of Tables")));
  EXPECT_TRUE(pages[1].contains(QStringLiteral("big_spenders")));
  EXPECT_TRUE(pages[1].contains(QStringLiteral("Page 2")));
  // The selections stay on the catalog records for the next print.
  for (TDBTable* t : w->tableCollection.items) {
    if (t->getHolder()->Kind == KindTable || t->getHolder()->Kind == KindView)
      EXPECT_TRUE(t->getHolder()->Selected) << t->getHolder()->TableName.toStdString();
  }
}

} // namespace
