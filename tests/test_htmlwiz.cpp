// The Web Publishing Wizard offscreen: a new template run and saved on its defaults on SQLite and
// PostgreSQL, the pages each choice leads through, every error box that keeps a page, templates
// saved without a run, existing templates run on the query window's connection or their own, and
// the query window's Publish as HTML.
#include "test_work_shared.h"

#include "export/HTMLWiz.h"
#include "support/FormSupport.h"
#include "support/LoginBoxes.h"

#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QLabel>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>

namespace {

// Runs the wizard on sql and the connection; body drives it once it is shown and must leave it
// closed (it is rejected if not).
void drive(const QString& sql, TDirectDB* db, std::function<void(TfrmHTML*)> body) {
  // The wizard is a local here, so it is destroyed when drive returns. Any value a test needs
  // afterwards has to be copied out inside the body. The hook is set up before Execute so the body
  // runs while the wizard is showing.
  TfrmHTML wizard;
  WhenShown<TfrmHTML>([body](TfrmHTML* f) {
    body(f);
    // A body can end early, for instance when a failed ASSERT returns from the lambda, and leave
    // the wizard up. Rejecting it here ends the run instead of leaving it open.
    if (f->isVisible())
      f->reject();
  });
  wizard.Execute(sql, db);
}

// Pages are named by the objectName of the stacked widget's current page. The tests therefore
// compare names such as tbOpening rather than page indexes.
QString pageName(TfrmHTML* f) { return Ctl<QStackedWidget>(f, "pgcMain")->currentWidget()->objectName(); }

// The parameter picks the driver: true means PostgreSQL and false means SQLite, as Connect and the
// suite's name generator show.
class HtmlWizard : public ::testing::TestWithParam<bool> {
protected:
  // Every test starts with no recorded prompts and a blank LastHET, so the wizard offers no
  // remembered template. The working directory becomes a fresh temporary folder, because default
  // include files and an empty target location resolve against the current folder.
  void SetUp() override {
    Prompts().Clear();
    WriteSetting("LastHET", "");
    // The old directory is kept so TearDown can restore it; later tests would otherwise run inside
    // this test's temporary folder.
    m_oldDir = QDir::currentPath();
    dir = NewTmpDir("wiz");
    QDir::setCurrent(dir);
  }
  void TearDown() override {
    QDir::setCurrent(m_oldDir);
    Prompts().Clear();
  }
  // A connection of the test's driver and a query of n rows on it.
  std::unique_ptr<TDirectDB> Connect(bool pg, QString& query, int n) {
    // Both queries return columns id and name for rows numbered 1 to n. For example, n=3 gives
    // (1,'row 1'), (2,'row 2'), (3,'row 3'), so the same page text can be checked on either
    // driver. PostgreSQL uses generate_series; SQLite counts up with a recursive CTE.
    if (pg) {
      const TPgInfo info = PgInfo();
      query = QStringLiteral("SELECT x AS id, 'row ' || x AS name FROM generate_series(1, %1) x ORDER BY x").arg(n);
      return std::make_unique<TDirectDB>(nullptr, info.User, info.Password, info.Dsn, true);
    }
    query = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                           "SELECT x AS id, 'row ' || x AS name FROM c ORDER BY x")
                .arg(n);
    // Each SQLite connection gets a new data source, user "tester" and an empty password.
    return std::make_unique<TDirectDB>(nullptr, "tester", "", NewSqliteDsn(), true);
  }
  QString dir;

private:
  QString m_oldDir;
};

TEST_P(HtmlWizard, NewTemplateRunAndSavedOnTheDefaults) {
  if (GetParam())
    KORVEL_REQUIRE_PG();
  QString sql;
  auto db = Connect(GetParam(), sql, 5);
  ASSERT_TRUE(db->IsConnected());
  // A header already in the current folder must be offered as the default and used as it is. Its
  // class="mine" text tells it apart in the published page, while the missing footer must be
  // written by the run.
  ASSERT_TRUE(WriteTestFile(dir + "/DHeader.inc", "<html><body><table class=\"mine\">\n"));
  const QString pages = NewTmpDir("pages");
  const QString saved = dir + "/saved";
  QStringList seen;
  QString summary;
  // seen records the page name after each step, so the whole route can be compared once the wizard
  // has closed.
  drive(sql, db.get(), [&](TfrmHTML* f) {
    seen << pageName(f);
    // On the opening page Finish and Back are off and Run Only is already chosen, so a new
    // template is only run unless the user picks a save option.
    EXPECT_FALSE(Ctl<QAbstractButton>(f, "btnFinish")->isEnabled());
    EXPECT_FALSE(Ctl<QAbstractButton>(f, "btnBack")->isEnabled());
    EXPECT_TRUE(Ctl<QAbstractButton>(f, "btnRunOnly")->isChecked());
    EXPECT_EQ(Ctl<QLineEdit>(f, "txtHeader")->text(), dir + "/DHeader.inc");
    EXPECT_EQ(Ctl<QLineEdit>(f, "txtEvenRows")->text(), "<tr BGCOLOR=\"#FFFFCC\"> ::DATA </tr>");
    Ctl<QAbstractButton>(f, "btnNewTemplate")->click();
    Ctl<QAbstractButton>(f, "btnNext")->click();
    seen << pageName(f);
    // Five rows at two records per page give the three files wp1.htm, wp2.htm and wpLast.htm
    // checked after the run.
    Ctl<QLineEdit>(f, "txtRecPerPage")->setText("2");
    Ctl<QAbstractButton>(f, "btnNext")->click();
    seen << pageName(f);
    Ctl<QAbstractButton>(f, "btnNext")->click();
    seen << pageName(f);
    EXPECT_EQ(Ctl<QLineEdit>(f, "txtTargetLoc")->text(), dir) << "an empty target becomes the current folder";
    Ctl<QLineEdit>(f, "txtTargetLoc")->setText(pages);
    Ctl<QLineEdit>(f, "txtFName")->setText("w");
    Ctl<QAbstractButton>(f, "btnNext")->click();
    seen << pageName(f);
    // The template name field stays hidden until a save option is chosen. Choosing Run and Save
    // shows it and takes the check off Run Only.
    EXPECT_FALSE(Ctl<QLineEdit>(f, "txtSaveTemplate")->isVisible());
    Ctl<QAbstractButton>(f, "btnRunAndSave")->click();
    EXPECT_TRUE(Ctl<QLineEdit>(f, "txtSaveTemplate")->isVisible());
    EXPECT_FALSE(Ctl<QAbstractButton>(f, "btnRunOnly")->isChecked());
    Ctl<QLineEdit>(f, "txtSaveTemplate")->setText(saved);
    Ctl<QAbstractButton>(f, "btnNext")->click();
    seen << pageName(f);
    // A name without an extension gets .het added on Next, so "saved" becomes "saved.het".
    // ErrorBoxesKeepThePage shows that a name with another extension is left alone.
    EXPECT_EQ(Ctl<QLineEdit>(f, "txtSaveTemplate")->text(), saved + ".het");
    // On the summary page only Finish goes on; Next is off because there is no later page.
    EXPECT_TRUE(Ctl<QAbstractButton>(f, "btnFinish")->isEnabled());
    EXPECT_FALSE(Ctl<QAbstractButton>(f, "btnNext")->isEnabled());
    summary = Ctl<QPlainTextEdit>(f, "txtSummary")->toPlainText();
    Ctl<QAbstractButton>(f, "btnFinish")->click();
    EXPECT_FALSE(f->isVisible()) << "closed after the run";
  });
  // There is no tbImages in the route because image links were left unchecked.
  // PagesForEachChoiceBackAndForth shows the page appearing when they are checked.
  EXPECT_EQ(seen, QStringList({"tbOpening", "tbTemplate", "tbTableProp", "tbTargetLoc", "tbSaveTemplate", "tbSummary"}));
  // The summary names both include files under the current folder, the page size typed earlier,
  // the alternating row properties, the target folder and the prefix "w". The lines are joined by
  // \n, with no newline after the last one.
  EXPECT_EQ(summary, "--------------  Summary Information   -------------\n"
                     "Header file: " + dir + "/DHeader.inc\n"
                     "Footer file: " + dir + "/DFooter.inc\n"
                     "Will display 2 records per page.\n"
                     "Odd and even rows/columns will have different properties\n"
                     "Target location: " + pages + "\n"
                     "HTML file prefix: w");
  // A successful run raises exactly one box, the success message.
  EXPECT_EQ(Prompts().AskedTexts(), QStringList({"The query result is successfully published"}));

  // The include files: the existing header untouched, the missing footer written.
  EXPECT_EQ(ReadTestFile(dir + "/DHeader.inc"), "<html><body><table class=\"mine\">\n");
  // The missing footer is written with the default text, while the existing header keeps its own
  // content.
  EXPECT_EQ(ReadTestFile(dir + "/DFooter.inc"), DefaultFooterText());
  // File names are the prefix, then "p" and a page number, with the final page named "Last".
  EXPECT_EQ(FilesIn(pages), QStringList({"wp1.htm", "wp2.htm", "wpLast.htm"}));
  const QByteArray first = ReadTestFile(pages + "/wp1.htm");
  // The page begins with the header file's content, its \n written as \r\n. A header row of column
  // names follows, in white on black.
  EXPECT_TRUE(first.startsWith("<html><body><table class=\"mine\">\r\n<tr><th bgcolor=\"#000000\"><font color=\"#FFFFFF\"> id "
                               "</font></th>"))
      << first.toStdString();
  // Row 1 takes the even snippet (#FFFFCC) and row 2 the odd one (#FFFFFF). Each ::DATA is
  // replaced by the row's cells, each written as "<td> value </td>", and each row line ends in
  // \r\n.
  EXPECT_TRUE(first.contains("<tr BGCOLOR=\"#FFFFCC\"> <td> 1 </td><td> row 1 </td> </tr>\r\n"
                             "<tr BGCOLOR=\"#FFFFFF\"> <td> 2 </td><td> row 2 </td> </tr>\r\n"))
      << first.toStdString();

  // The template as saved: the window's login values, the query, the page size; remembered.
  EXPECT_EQ(ReadSetting("LastHET", ""), saved + ".het");
  // Reading the file back through THTMLFmt checks what was stored, not what the wizard shows. The
  // login fields must equal those of the connection handed to drive.
  THTMLFmt t;
  t.setTemplateFile(saved + ".het");
  ASSERT_TRUE(t.readFromFile());
  EXPECT_EQ(t.getQuery(), sql);
  EXPECT_EQ(t.getRowsPerPage(), 2);
  EXPECT_EQ(t.getField(THTMLField::DataSource), db->GetDSN());
  EXPECT_EQ(t.getField(THTMLField::UserId), db->GetUserID());
  EXPECT_EQ(t.getField(THTMLField::Password), db->GetPassword());
  EXPECT_EQ(t.getField(THTMLField::OddRow), "<tr BGCOLOR=\"#FFFFFF\"> ::DATA </tr>");
  // The template holds the password, and the file must be readable and writable by its owner only.
  EXPECT_EQ(FileMode(saved + ".het"), 0600);
}

// The instances are named after the driver, so a failure shows whether SQLite or PostgreSQL broke.
INSTANTIATE_TEST_SUITE_P(Drivers, HtmlWizard, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

// The SQLite-only fixture reuses the parameterised fixture's setup and teardown without a
// parameter.
class HtmlWizardSqlite : public HtmlWizard {};

TEST_F(HtmlWizardSqlite, ErrorBoxesKeepThePage) {
  QString sql;
  auto db = Connect(false, sql, 3);
  const QString damaged = dir + "/damaged.het";
  // A hundred 'x' bytes are not a readable template; opening this file must raise a box that names
  // it.
  ASSERT_TRUE(WriteTestFile(damaged, QByteArray(100, 'x')));
  // Each step must raise exactly the given box and nothing else. Clearing afterwards lets the next
  // step start from an empty list.
  auto expectBox = [](const QString& text) {
    EXPECT_EQ(Prompts().AskedTexts(), QStringList({text}));
    Prompts().Clear();
  };
  drive(sql, db.get(), [&](TfrmHTML* f) {
    // Next with neither New nor Existing chosen is refused on the opening page.
    Ctl<QAbstractButton>(f, "btnNext")->click();
    expectBox("Please select either a new or existing template");
    Ctl<QAbstractButton>(f, "btnExistingTemplate")->click();
    EXPECT_TRUE(Ctl<QLineEdit>(f, "txtTemplateFileName")->isVisible());
    // An empty file name and a path that does not exist each raise their own box and keep the
    // opening page.
    Ctl<QLineEdit>(f, "txtTemplateFileName")->setText("");
    Ctl<QAbstractButton>(f, "btnNext")->click();
    expectBox("Please select an HTML export template file");
    Ctl<QLineEdit>(f, "txtTemplateFileName")->setText(dir + "/none.het");
    Ctl<QAbstractButton>(f, "btnNext")->click();
    expectBox("HTML Export template file " + dir + "/none.het does not exist");
    Ctl<QLineEdit>(f, "txtTemplateFileName")->setText(damaged);
    Ctl<QAbstractButton>(f, "btnNext")->click();
    // Only the file name is checked in this box's text, since the wording comes from reading the
    // damaged file.
    ASSERT_EQ(Prompts().AskedTexts().size(), 1);
    EXPECT_TRUE(Prompts().AskedTexts()[0].contains("damaged")) << Prompts().AskedTexts()[0].toStdString();
    Prompts().Clear();
    EXPECT_EQ(pageName(f), "tbOpening");
    // New and Existing raise each other; both may be up.
    Ctl<QAbstractButton>(f, "btnNewTemplate")->click();
    EXPECT_FALSE(Ctl<QAbstractButton>(f, "btnExistingTemplate")->isChecked());
    EXPECT_FALSE(Ctl<QLineEdit>(f, "txtTemplateFileName")->isVisible());
    Ctl<QAbstractButton>(f, "btnNext")->click();
    ASSERT_EQ(pageName(f), "tbTemplate");

    // Zero and a negative count give the same box, and the wizard stays on tbTemplate.
    for (const char* rows : {"0", "-1"}) {
      Ctl<QLineEdit>(f, "txtRecPerPage")->setText(rows);
      Ctl<QAbstractButton>(f, "btnNext")->click();
      expectBox("The number of records per page must be at least 1.");
      EXPECT_EQ(pageName(f), "tbTemplate") << rows;
    }
    // 509 'h' and one '€' are 510 characters but 512 bytes in UTF-8, because € takes three bytes.
    // That is one byte over 511, so the limit counts encoded bytes.
    Ctl<QLineEdit>(f, "txtHeader")->setText(QString(509, u'h') + QStringLiteral("€"));
    Ctl<QAbstractButton>(f, "btnNext")->click();
    expectBox("The header file is longer than an HTML template can hold (511 bytes).");
    EXPECT_EQ(pageName(f), "tbTemplate");
    // An empty header passes. With one page, the page size and image link controls are disabled.
    Ctl<QLineEdit>(f, "txtHeader")->setText(QString());
    Ctl<QCheckBox>(f, "chkPages")->setChecked(false);
    EXPECT_FALSE(Ctl<QLineEdit>(f, "txtRecPerPage")->isEnabled());
    EXPECT_FALSE(Ctl<QCheckBox>(f, "chkLinkImages")->isEnabled());
    Ctl<QAbstractButton>(f, "btnNext")->click();
    ASSERT_EQ(pageName(f), "tbTableProp") << "with one page the count is not asked";

    // Each case names a snippet edit, the tab that holds it and its box text. Both row snippets
    // share tbRow and one message, and both column snippets share tbColumn and one message.
    struct TSnippetCase {
      QLineEdit* edit;
      QWidget* tab;
      const char* message;
    } snippets[] = {
        {Ctl<QLineEdit>(f, "txtHeaderProp"), Ctl<QWidget>(f, "tbHeader"), "You must have a ::DATA variable in the Table Header."},
        {Ctl<QLineEdit>(f, "txtEvenRows"), Ctl<QWidget>(f, "tbRow"), "You must have a ::DATA variable in row property."},
        {Ctl<QLineEdit>(f, "txtEvenCols"), Ctl<QWidget>(f, "tbColumn"), "You must have a ::DATA variable in columns property."},
        {Ctl<QLineEdit>(f, "txtOddRows"), Ctl<QWidget>(f, "tbRow"), "You must have a ::DATA variable in row property."},
        {Ctl<QLineEdit>(f, "txtOddCols"), Ctl<QWidget>(f, "tbColumn"), "You must have a ::DATA variable in columns property."},
    };
    // For every snippet: a text without ::DATA gives its box, a text that is too long gives a
    // length box, and ::DATA in any case passes. Back and the kept text then restore a valid state
    // for the next case.
    for (const TSnippetCase& c : snippets) {
      const QString kept = c.edit->text();
      // Starting each case on the first tab shows that a refusal switches the tab widget to the
      // snippet's own tab.
      Ctl<QTabWidget>(f, "pgcTableProp")->setCurrentIndex(0);
      c.edit->setText("<td>data</td>");
      Ctl<QAbstractButton>(f, "btnNext")->click();
      expectBox(c.message);
      EXPECT_EQ(Ctl<QTabWidget>(f, "pgcTableProp")->currentWidget(), c.tab) << c.message;
      EXPECT_EQ(pageName(f), "tbTableProp");
      // "<td>::DATA</td>" plus 400 é make 415 characters but 815 bytes in UTF-8, since each é
      // takes two. Only the byte count is over 511.
      c.edit->setText("<td>::DATA</td>" + QString(400, QChar(0xE9))); // within 511 characters, not bytes
      Ctl<QAbstractButton>(f, "btnNext")->click();
      ASSERT_EQ(Prompts().AskedTexts().size(), 1);
      EXPECT_TRUE(Prompts().AskedTexts()[0].endsWith("is longer than an HTML template can hold (511 bytes).")) << c.message;
      Prompts().Clear();
      EXPECT_EQ(Ctl<QTabWidget>(f, "pgcTableProp")->currentWidget(), c.tab) << c.message;
      EXPECT_EQ(pageName(f), "tbTableProp");
      c.edit->setText("<td>::dAtA</td>"); // any case
      Ctl<QAbstractButton>(f, "btnNext")->click();
      EXPECT_EQ(Prompts().AskedTexts(), QStringList());
      EXPECT_EQ(pageName(f), "tbTargetLoc");
      Ctl<QAbstractButton>(f, "btnBack")->click();
      c.edit->setText(kept);
    }
    // Without different odd properties the odd snippets are not looked at.
    Ctl<QCheckBox>(f, "chkAltProp")->setChecked(false);
    // Without alternate properties, the even row field is relabelled for all rows and the odd
    // edits are disabled. Text without a marker in them then no longer blocks Next.
    EXPECT_EQ(Ctl<QLabel>(f, "lblEvenRows")->text(), "Properties for ALL rows");
    EXPECT_FALSE(Ctl<QLineEdit>(f, "txtOddRows")->isEnabled());
    Ctl<QLineEdit>(f, "txtOddRows")->setText("no marker");
    Ctl<QAbstractButton>(f, "btnNext")->click();
    ASSERT_EQ(pageName(f), "tbTargetLoc");

    // A value the template cannot hold whole is refused on its page, whether the template is to be
    // saved or only run: cut, it would name another folder or file.
    struct TFitCase {
      // The object name of the edit that gets the too-long value.
      const char* edit;
      // The box expected for that edit, naming its byte limit.
      const char* message;
    } fits[] = {
        {"txtTargetLoc", "The target location is longer than an HTML template can hold (511 bytes)."},
        {"txtFName", "The HTML file prefix is longer than an HTML template can hold (31 bytes)."},
    };
    // Each value is one byte over its limit. 510 x plus é is 512 bytes for the 511-byte target,
    // and 30 x plus é is 32 bytes for the 31-byte prefix. The kept text is restored after each
    // case.
    for (const TFitCase& c : fits) {
      QLineEdit* edit = Ctl<QLineEdit>(f, c.edit);
      const QString kept = edit->text();
      edit->setText(QString(c.edit == QStringLiteral("txtFName") ? 30 : 510, u'x') + QStringLiteral("é"));
      Ctl<QAbstractButton>(f, "btnNext")->click();
      expectBox(c.message);
      EXPECT_EQ(pageName(f), "tbTargetLoc") << c.edit;
      // Offscreen the wizard may not be the active window, and then no widget reports keyboard
      // focus. Focus on the refused edit is required only when the window is active.
      EXPECT_TRUE(edit->hasFocus() || !f->isActiveWindow()) << c.edit;
      edit->setText(kept);
    }
    // A prefix holding '/', '\' or ".." is refused with one message, on the target page.
    for (const char* prefix : {"a/b", "a\\b", "..x"}) {
      Ctl<QLineEdit>(f, "txtFName")->setText(prefix);
      Ctl<QAbstractButton>(f, "btnNext")->click();
      expectBox("File names may not hold a path separator or \"..\".");
      EXPECT_EQ(pageName(f), "tbTargetLoc") << prefix;
    }
    Ctl<QLineEdit>(f, "txtFName")->setText("ok");
    Ctl<QAbstractButton>(f, "btnNext")->click();
    ASSERT_EQ(pageName(f), "tbSaveTemplate");

    Ctl<QAbstractButton>(f, "btnRunOnly")->click(); // up: no choice left
    // With no save option chosen, Next on tbSaveTemplate is refused.
    Ctl<QAbstractButton>(f, "btnNext")->click();
    expectBox("Please select an option before proceeding");
    Ctl<QAbstractButton>(f, "btnSaveOnly")->click();
    // A name of only spaces counts as no name.
    Ctl<QLineEdit>(f, "txtSaveTemplate")->setText("  ");
    Ctl<QAbstractButton>(f, "btnNext")->click();
    expectBox("Must provide a name for the template file.");
    Ctl<QLineEdit>(f, "txtSaveTemplate")->setText(dir + "/keep.tpl");
    Ctl<QAbstractButton>(f, "btnNext")->click();
    EXPECT_EQ(pageName(f), "tbSummary");
    // The .tpl name keeps its extension; only a name without one gets .het added.
    EXPECT_EQ(Ctl<QLineEdit>(f, "txtSaveTemplate")->text(), dir + "/keep.tpl") << "another extension stays";
  });

  // New with an empty SQL text.
  drive("", db.get(), [&](TfrmHTML* f) {
    // The empty SQL is caught on leaving the opening page once New is chosen, and the page stays
    // tbOpening.
    Ctl<QAbstractButton>(f, "btnNewTemplate")->click();
    Ctl<QAbstractButton>(f, "btnNext")->click();
    expectBox("The SQL query string is empty. You must select a query to run in order to publish");
    EXPECT_EQ(pageName(f), "tbOpening");
  });
}

TEST_F(HtmlWizardSqlite, PagesForEachChoiceBackAndForth) {
  QString sql;
  auto db = Connect(false, sql, 3);
  drive(sql, db.get(), [&](TfrmHTML* f) {
    Ctl<QAbstractButton>(f, "btnNewTemplate")->click();
    // With several pages, the default, checking image links adds tbImages between the table
    // properties and the target location.
    Ctl<QCheckBox>(f, "chkLinkImages")->setChecked(true);
    QStringList forward{pageName(f)};
    // Six Nexts lead from the opening page to the summary.
    for (int i = 0; i < 6; ++i) {
      Ctl<QAbstractButton>(f, "btnNext")->click();
      forward << pageName(f);
    }
    EXPECT_EQ(forward, QStringList({"tbOpening", "tbTemplate", "tbTableProp", "tbImages", "tbTargetLoc",
                                    "tbSaveTemplate", "tbSummary"}));
    QStringList back;
    // On each page before the summary, Finish is off and Next is on.
    for (int i = 0; i < 6; ++i) {
      Ctl<QAbstractButton>(f, "btnBack")->click();
      back << pageName(f);
      EXPECT_FALSE(Ctl<QAbstractButton>(f, "btnFinish")->isEnabled());
      EXPECT_TRUE(Ctl<QAbstractButton>(f, "btnNext")->isEnabled());
    }
    EXPECT_EQ(back, QStringList({"tbSaveTemplate", "tbTargetLoc", "tbImages", "tbTableProp", "tbTemplate", "tbOpening"}));
    // Back is disabled again on the first page.
    EXPECT_FALSE(Ctl<QAbstractButton>(f, "btnBack")->isEnabled());
    // One page only: no images page either way, even with image links checked.
    Ctl<QAbstractButton>(f, "btnNext")->click();
    Ctl<QCheckBox>(f, "chkPages")->setChecked(false);
    Ctl<QAbstractButton>(f, "btnNext")->click();
    Ctl<QAbstractButton>(f, "btnNext")->click();
    EXPECT_EQ(pageName(f), "tbTargetLoc");
    Ctl<QAbstractButton>(f, "btnBack")->click();
    EXPECT_EQ(pageName(f), "tbTableProp");
  });
}

TEST_F(HtmlWizardSqlite, SaveOnlyWritesTheTemplateAndRunsNothing) {
  QString sql;
  auto db = Connect(false, sql, 3);
  const QString pages = NewTmpDir("pages");
  drive(sql, db.get(), [&](TfrmHTML* f) {
    // The saved template below must still have an empty next image, because one page needs no
    // image links.
    Ctl<QLineEdit>(f, "txtMoveNext")->setText("img/next.gif"); // left from an earlier pass
    Ctl<QAbstractButton>(f, "btnNewTemplate")->click();
    Ctl<QAbstractButton>(f, "btnNext")->click();
    // Unchecking pages is stored as -1 rows per page, and the summary says all data goes to one
    // page.
    Ctl<QCheckBox>(f, "chkPages")->setChecked(false);
    Ctl<QCheckBox>(f, "chkLinkImages")->setChecked(true);
    Ctl<QAbstractButton>(f, "btnNext")->click();
    // Without alternate properties the even snippets are saved for the odd fields as well.
    Ctl<QCheckBox>(f, "chkAltProp")->setChecked(false);
    Ctl<QLineEdit>(f, "txtEvenRows")->setText("<tr class=\"all\">::DATA</tr>");
    Ctl<QAbstractButton>(f, "btnNext")->click();
    Ctl<QLineEdit>(f, "txtTargetLoc")->setText(pages);
    Ctl<QAbstractButton>(f, "btnNext")->click();
    // Save Only writes the template and runs no query, so no box is raised and the target folder
    // stays empty.
    Ctl<QAbstractButton>(f, "btnSaveOnly")->click();
    Ctl<QLineEdit>(f, "txtSaveTemplate")->setText(dir + "/only");
    Ctl<QAbstractButton>(f, "btnNext")->click();
    EXPECT_TRUE(Ctl<QPlainTextEdit>(f, "txtSummary")->toPlainText().contains("All the data will be exported to only one page."));
    Ctl<QAbstractButton>(f, "btnFinish")->click();
    EXPECT_FALSE(f->isVisible());
  });
  EXPECT_EQ(Prompts().AskedTexts(), QStringList());
  EXPECT_EQ(FilesIn(pages), QStringList()) << "no query ran";
  EXPECT_EQ(ReadSetting("LastHET", ""), dir + "/only.het");
  THTMLFmt t;
  t.setTemplateFile(dir + "/only.het");
  ASSERT_TRUE(t.readFromFile());
  EXPECT_EQ(t.getRowsPerPage(), -1);
  EXPECT_EQ(t.getField(THTMLField::OddRow), "<tr class=\"all\">::DATA</tr>") << "the even snippets for all rows";
  EXPECT_EQ(t.getField(THTMLField::OddColumn), t.getField(THTMLField::EvenColumn));
  EXPECT_EQ(t.getField(THTMLField::NextImage), "") << "image links need several pages";

  // The next start offers the template just saved.
  drive(sql, db.get(), [&](TfrmHTML* f) { EXPECT_EQ(Ctl<QLineEdit>(f, "txtTemplateFileName")->text(), dir + "/only.het"); });
}

TEST_F(HtmlWizardSqlite, ExistingTemplatesOnTheWindowsConnectionOrTheirOwn) {
  // The window's connection holds a temporary table no other connection sees.
  auto window = std::make_unique<TDirectDB>(nullptr, "tester", "", NewSqliteDsn(), true);
  // The temporary table exists only on this connection, so a query on it succeeds only when the
  // run uses this very connection.
  ASSERT_TRUE(window->ExecSQL("CREATE TEMPORARY TABLE only_here AS SELECT 1 AS id, 'mine' AS name"));
  window->CloseCursor();
  const QString otherDsn = NewSqliteDsn();
  // The second data source has its own table and is reached as user "other".
  ASSERT_TRUE(ExecOn(otherDsn, "CREATE TABLE there AS SELECT 2 AS id, 'theirs' AS name", "other"));

  // Writes a minimal template with its snippets, target folder, data source, user, ten rows per
  // page and query. Returns the path it was written to.
  auto saveTemplate = [&](const QString& name, const QString& dsn, const QString& user, const QString& query,
                          const QString& pages) {
    THTMLFmt t;
    t.setField(THTMLField::EvenRow, "<tr>::DATA</tr>");
    t.setField(THTMLField::EvenColumn, "<td>::DATA</td>");
    t.setField(THTMLField::OddColumn, "<td>::DATA</td>");
    t.setField(THTMLField::TargetFolder, pages);
    t.setField(THTMLField::DataSource, dsn);
    t.setField(THTMLField::UserId, user);
    t.setRowsPerPage(10);
    t.setQuery(query);
    t.setTemplateFile(dir + '/' + name);
    EXPECT_TRUE(t.writeToFile());
    return t.getTemplateFile();
  };
  const QString minePages = NewTmpDir("pages"), theirPages = NewTmpDir("pages"), failPages = NewTmpDir("pages");
  // mine names the window's own data source and reads the temporary table. theirs names the other
  // data source. failing names the other data source but reads only_here, which that data source
  // lacks.
  const QString mine = saveTemplate("mine.het", window->GetDSN(), "tester", "SELECT id, name FROM only_here", minePages);
  const QString theirs = saveTemplate("theirs.het", otherDsn, "other", "SELECT id, name FROM there", theirPages);
  const QString failing = saveTemplate("fails.het", otherDsn, "other", "SELECT * FROM only_here", failPages);

  // The SQL given to the wizard is "SELECT 'ignored'"; the published rows show that the template's
  // own query is what runs.
  for (const QString& file : {mine, theirs}) {
    Prompts().Clear();
    drive("SELECT 'ignored'", window.get(), [&](TfrmHTML* f) {
      Ctl<QAbstractButton>(f, "btnExistingTemplate")->click();
      Ctl<QLineEdit>(f, "txtTemplateFileName")->setText(file);
      // For an existing template, Next goes straight to the summary with the template's values
      // loaded into the edits. Back stays available.
      Ctl<QAbstractButton>(f, "btnNext")->click();
      EXPECT_EQ(pageName(f), "tbSummary");
      EXPECT_TRUE(Ctl<QAbstractButton>(f, "btnFinish")->isEnabled());
      EXPECT_FALSE(Ctl<QAbstractButton>(f, "btnNext")->isEnabled());
      EXPECT_TRUE(Ctl<QAbstractButton>(f, "btnBack")->isEnabled());
      EXPECT_EQ(Ctl<QLineEdit>(f, "txtTargetLoc")->text(), file == mine ? minePages : theirPages);
      EXPECT_EQ(Ctl<QLineEdit>(f, "txtRecPerPage")->text(), "10");
      Ctl<QAbstractButton>(f, "btnFinish")->click();
    });
    EXPECT_EQ(Prompts().AskedTexts(), QStringList({"The query result is successfully published"}));
  }
  // With one row and ten per page, only pLast.htm is written. Its cells have no spaces because the
  // snippets have none.
  EXPECT_TRUE(ReadTestFile(minePages + "/pLast.htm").contains("<tr><td>1</td><td>mine</td></tr>"));
  EXPECT_TRUE(ReadTestFile(theirPages + "/pLast.htm").contains("<tr><td>2</td><td>theirs</td></tr>"));
  EXPECT_TRUE(window->IsConnected()) << "the borrowed connection is never freed";

  // A run that fails leaves the wizard open on the summary, with the reason in the status bar;
  // Back from there returns to the first page.
  Prompts().Clear();
  // The failing template is read on the other data source, so its query cannot find only_here.
  drive("", window.get(), [&](TfrmHTML* f) {
    Ctl<QAbstractButton>(f, "btnExistingTemplate")->click();
    Ctl<QLineEdit>(f, "txtTemplateFileName")->setText(failing);
    Ctl<QAbstractButton>(f, "btnNext")->click();
    Ctl<QAbstractButton>(f, "btnFinish")->click();
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(pageName(f), "tbSummary");
    // After the failed run the progress label is hidden again, and the status bar carries the
    // error naming the missing table.
    EXPECT_FALSE(Ctl<QLabel>(f, "lblProgress1")->isVisible());
    EXPECT_TRUE(Ctl<QStatusBar>(f, "StatusBar1")->currentMessage().contains("only_here")) << Ctl<QStatusBar>(f, "StatusBar1")->currentMessage().toStdString();
    EXPECT_TRUE(Ctl<QAbstractButton>(f, "btnFinish")->isEnabled()) << "it may be run again";
    // For an existing template, Back from the summary returns directly to the opening page, where
    // Back is disabled.
    Ctl<QAbstractButton>(f, "btnBack")->click();
    EXPECT_EQ(pageName(f), "tbOpening");
    EXPECT_FALSE(Ctl<QAbstractButton>(f, "btnBack")->isEnabled());
  });
  // A failed run raises no box and writes no page.
  EXPECT_EQ(Prompts().AskedTexts(), QStringList());
  EXPECT_EQ(FilesIn(failPages), QStringList());
}

TEST_F(HtmlWizardSqlite, AnExistingTemplateReadsItsOwnDataSource) {
  // Two data sources of other rows; the window and the data source used last are the demo.
  const QString demo = NewSqliteDsn(nullptr, "demo"), copy = NewSqliteDsn(nullptr, "copy");
  ASSERT_TRUE(ExecOn(demo, "CREATE TABLE t AS SELECT 1 AS id, 'demo' AS name"));
  ASSERT_TRUE(ExecOn(copy, "CREATE TABLE t AS SELECT 2 AS id, 'copy' AS name"));
  // The window is connected to demo without a login dialog. The DSN and User settings name demo as
  // the data source used last.
  TDirectDB window(nullptr, "", "", demo, true, TDirectDB::TNoLoginDialog{});
  ASSERT_TRUE(window.IsConnected());
  WriteSetting("DSN", demo);
  WriteSetting("User", "");
  const QString gone = "Korvel Gone Away"; // no such data source
  // Each case writes own.het with its data source and no user. It then checks which login boxes
  // appeared and what was published.
  struct Case {
    const char* what;
    QString dsn;
    QStringList boxes;    // captions of the login boxes (each cancelled)
    QString shownDsn;     // the data source the box showed
    QString published;    // the row on the page; "" when nothing is published
  };
  // The first case needs no box and publishes copy's row, id 2 rather than demo's 1, so the run
  // read the template's data source. The second case shows one box with the missing data source,
  // which is cancelled, and publishes nothing.
  const QList<Case> cases = {
      {"a template of the copy, its values connect: no box", copy, {}, "", "<tr><td>2</td><td>copy</td></tr>"},
      {"a data source that is gone is named in the box", gone, {"ODBC Data Source (HTML publishing)"}, gone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString pages = NewTmpDir("pages");
    THTMLFmt t;
    t.setField(THTMLField::EvenRow, "<tr>::DATA</tr>");
    t.setField(THTMLField::EvenColumn, "<td>::DATA</td>");
    t.setField(THTMLField::OddColumn, "<td>::DATA</td>");
    t.setField(THTMLField::TargetFolder, pages);
    t.setField(THTMLField::DataSource, c.dsn);
    // -1 rows per page gives a single page, so the published row is looked for in pLast.htm.
    t.setRowsPerPage(-1);
    t.setQuery("SELECT id, name FROM t");
    t.setTemplateFile(dir + "/own.het");
    ASSERT_TRUE(t.writeToFile());
    Prompts().Clear();
    // boxes records each login box shown during this case's run, for the caption and data source
    // checks that follow.
    TLoginBoxes boxes(false);
    QString status;
    drive("SELECT id, name FROM t", &window, [&](TfrmHTML* f) {
      Ctl<QAbstractButton>(f, "btnExistingTemplate")->click();
      Ctl<QLineEdit>(f, "txtTemplateFileName")->setText(t.getTemplateFile());
      Ctl<QAbstractButton>(f, "btnNext")->click();
      Ctl<QAbstractButton>(f, "btnFinish")->click();
      status = Ctl<QStatusBar>(f, "StatusBar1")->currentMessage();
    });
    EXPECT_EQ(boxes.captions(), c.boxes);
    if (!c.boxes.isEmpty())
      EXPECT_EQ(boxes.seen[0].dsn, c.shownDsn);
    if (c.published.isEmpty()) {
      // When the connection is refused, the status bar quotes the data source and no page is
      // written.
      EXPECT_TRUE(status.contains("Could not establish connection to the data source \"" + c.dsn + "\".")) << status.toStdString();
      EXPECT_EQ(FilesIn(pages), QStringList());
    } else {
      EXPECT_EQ(Prompts().AskedTexts(), QStringList({"The query result is successfully published"}));
      EXPECT_TRUE(ReadTestFile(pages + "/pLast.htm").contains(c.published.toUtf8()));
    }
  }
}

TEST_F(HtmlWizardSqlite, ARunThatFailsAfterItsTemplateWasSavedKeepsTheWizardOpen) {
  QString sql;
  auto db = Connect(false, sql, 3);
  // A target folder that does not exist makes the run fail after the template has been saved.
  const QString nowhere = dir + "/no/such/folder";
  bool open = false;
  QString page, status;
  drive(sql, db.get(), [&](TfrmHTML* f) {
    Ctl<QAbstractButton>(f, "btnNewTemplate")->click();
    // Three Nexts lead from the opening page through tbTemplate and tbTableProp to tbTargetLoc.
    for (int i = 0; i < 3; ++i)
      Ctl<QAbstractButton>(f, "btnNext")->click();
    Ctl<QLineEdit>(f, "txtTargetLoc")->setText(nowhere);
    Ctl<QAbstractButton>(f, "btnNext")->click();
    Ctl<QAbstractButton>(f, "btnRunAndSave")->click();
    Ctl<QLineEdit>(f, "txtSaveTemplate")->setText(dir + "/kept.het");
    Ctl<QAbstractButton>(f, "btnNext")->click();
    ASSERT_EQ(pageName(f), "tbSummary");
    Ctl<QAbstractButton>(f, "btnFinish")->click();
    // The state is read here because the wizard is destroyed when drive returns.
    open = f->isVisible();
    page = pageName(f);
    status = Ctl<QStatusBar>(f, "StatusBar1")->currentMessage();
  });
  EXPECT_TRUE(open) << "the wizard stays open with the reason";
  EXPECT_EQ(page, "tbSummary");
  EXPECT_FALSE(status.isEmpty());
  EXPECT_TRUE(QFile::exists(dir + "/kept.het")) << "the template was saved before the run";
  // This failure is shown only in the status bar, not in a box.
  EXPECT_EQ(Prompts().AskedTexts(), QStringList());
}

TEST_F(HtmlWizardSqlite, ANewTemplateRunsOnAWindowConnectedByALongConnectionString) {
  // The driver completes the string far beyond what the template's data source field holds.
  QString path;
  NewSqliteDsn(&path);
  TDirectDB window(nullptr, "-1", "-1", "DRIVER=SQLite3;Database=" + path, true);
  ASSERT_TRUE(window.IsConnected());
  // The test needs a data source string longer than 63 bytes in UTF-8. The temporary table then
  // makes the run succeed only on this window's connection.
  ASSERT_GT(window.GetDSN().toUtf8().size(), 63);
  ASSERT_TRUE(window.ExecSQL("CREATE TEMPORARY TABLE only_here AS SELECT 7 AS id"));
  window.CloseCursor();
  const QString pages = NewTmpDir("pages");
  drive("SELECT id FROM only_here", &window, [&](TfrmHTML* f) {
    Ctl<QAbstractButton>(f, "btnNewTemplate")->click();
    for (int i = 0; i < 3; ++i)
      Ctl<QAbstractButton>(f, "btnNext")->click();
    Ctl<QLineEdit>(f, "txtTargetLoc")->setText(pages);
    Ctl<QAbstractButton>(f, "btnNext")->click();
    // Next on tbSaveTemplate keeps the default Run Only and reaches the summary.
    Ctl<QAbstractButton>(f, "btnNext")->click();
    ASSERT_EQ(pageName(f), "tbSummary");
    Ctl<QAbstractButton>(f, "btnFinish")->click();
  });
  EXPECT_EQ(Prompts().AskedTexts(), QStringList({"The query result is successfully published"}));
  // The single row yields only pLast.htm.
  EXPECT_EQ(FilesIn(pages), QStringList({"pLast.htm"}));
}

TEST_F(HtmlWizardSqlite, TheQueryWindowHandsOverItsSqlAndConnection) {
  ResetWorkSettings();
  QPointer<TfrmWork> w = OpenWorkWindow(NewSqliteDsn());
  // The query window connects asynchronously; its button is used only once it reports a
  // connection.
  ASSERT_TRUE(WaitFor([&] { return w->connected; }));
  // The SQL the wizard was opened with.
  auto opened = [&](const std::function<void()>& command) {
    QString sql;
    WhenShown<TfrmHTML>([&](TfrmHTML* f) {
      sql = f->SQL();
      f->reject();
    });
    command();
    return sql;
  };
  // The editor holds two statements separated by a GO line.
  Editor(w)->setText("select 1 as a\nGO\nselect 2 as b");
  // The text holds the terminator: asked first; No opens nothing.
  Prompts().AnswerBox(mrNo);
  Ctl<QToolButton>(w, "btnHTML")->click();
  ASSERT_EQ(Prompts().AskedTexts().size(), 1);
  EXPECT_TRUE(Prompts().AskedTexts()[0].startsWith("A 'GO' is included in your SQL statement."))
      << Prompts().AskedTexts()[0].toStdString();
  Prompts().Clear();
  // Yes opens the wizard with the whole text, GO included.
  Prompts().AnswerBox(mrYes);
  EXPECT_EQ(opened([&] { Ctl<QToolButton>(w, "btnHTML")->click(); }), "select 1 as a\nGO\nselect 2 as b");
  Prompts().Clear();
  Editor(w)->setSelection(2, 0, 2, 13);
  // Calling btnHTMLClick directly behaves like clicking the button.
  EXPECT_EQ(opened([&] { w->btnHTMLClick(); }), "select 2 as b");
  EXPECT_EQ(Prompts().AskedTexts(), QStringList());
  // The query window is closed so it does not outlive the test.
  CloseTestWindow(w);
}

} // namespace
