// Searching in a query window: the find and replace window over the SQL editor (options, Replace
// All with its count and prompts, remembered texts), the grid search over a result grid (up and
// down, header and spare rows), and the find dialog over the result text.
#include "test_work_shared.h"

#include "app/Confedit.h"
#include "app/Find_Rep.h"
#include "app/GridSrch.h"
#include "platform/gui/FindDialog.h"


#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

namespace {

struct TOptions {
  bool caseSensitive = false;
  bool wholeWord = false;
  bool regex = false;
  bool back = false;
  bool prompt = false;
};

class FindReplaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    Prompts().Clear();
    editor = std::make_unique<QsciScintilla>();
    ConfigureSQLEditor(editor.get());
    editor->resize(500, 300);
    editor->show();
    form = FindRepForm();
  }
  void TearDown() override {
    form->hide();
    Prompts().Clear();
  }
  void Set(const QString& find, const QString& replace, const TOptions& o) {
    form->ShowFor(editor.get(), true);
    Ctl<QComboBox>(form, "cmbFind")->setEditText(find);
    Ctl<QComboBox>(form, "cmbReplace")->setEditText(replace);
    Ctl<QCheckBox>(form, "chkCaseSensitive")->setChecked(o.caseSensitive);
    Ctl<QCheckBox>(form, "chkWholeWord")->setChecked(o.wholeWord);
    Ctl<QCheckBox>(form, "chkRegExpression")->setChecked(o.regex);
    (o.back ? Ctl<QRadioButton>(form, "rdbBack") : Ctl<QRadioButton>(form, "rdbForward"))->setChecked(true);
    Ctl<QCheckBox>(form, "chkPrompt")->setChecked(o.prompt);
  }
  // The editor's text with the caret at the start, or at the end.
  void Text(const QString& text, bool caretAtEnd = false) {
    editor->setText(text);
    const int pos = caretAtEnd ? int(editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH)) : 0;
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, pos);
  }
  // The selection as character positions "start-end".
  QString Selection() {
    int l1, i1, l2, i2;
    editor->getSelection(&l1, &i1, &l2, &i2);
    const QString before = editor->text();
    const auto pos = [&](int line, int index) {
      return IndexOfUtf8Offset(before, editor->positionFromLineIndex(line, index));
    };
    return QStringLiteral("%1-%2").arg(pos(l1, i1)).arg(pos(l2, i2));
  }
  std::unique_ptr<QsciScintilla> editor;
  TfrmFindRep* form = nullptr;
};

} // namespace

TEST_F(FindReplaceTest, FindStepsThroughTheMatchesAsTheOptionsSay) {
  const QString sql = QStringLiteral("select Name from names where name = 'NAME'");
  struct Case {
    const char* name;
    QString find;
    TOptions options;
    QStringList matches; // each Find in turn, until nothing more is found
  };
  const QList<Case> cases = {
      {"plain", "name", {}, {"7-11", "17-21", "29-33", "37-41"}},
      {"case sensitive", "name", {true}, {"17-21", "29-33"}},
      {"whole words", "name", {false, true}, {"7-11", "29-33", "37-41"}},
      {"whole words, case sensitive", "NAME", {true, true}, {"37-41"}},
      {"regular expression", "n[a-z]+s\\b", {false, false, true}, {"17-22"}},
      {"back from the end", "name", {false, false, false, true}, {"37-41", "29-33", "17-21", "7-11"}},
      {"back, whole words", "name", {false, true, false, true}, {"37-41", "29-33", "7-11"}},
      {"nothing there", "nosuch", {}, {}},
  };
  for (const Case& c : cases) {
    Text(sql, c.options.back);
    Set(c.find, QString(), c.options);
    QStringList found;
    for (int i = 0; i < 10 && form->DoFind(); ++i)
      found << Selection();
    EXPECT_EQ(found, c.matches) << c.name;
    EXPECT_TRUE(Prompts().Asked().isEmpty()) << c.name;
  }

  // The find button says when nothing more is found; an empty text is refused.
  form->btnFindClick();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"No more occurences of nosuch were found"});
  Prompts().Clear();
  Ctl<QComboBox>(form, "cmbFind")->setEditText(QString());
  EXPECT_FALSE(form->DoFind());
  ASSERT_EQ(Prompts().Asked().size(), 1);
  EXPECT_EQ(Prompts().Asked()[0].Text, QStringLiteral("Nothing to find"));
  EXPECT_EQ(Prompts().Asked()[0].Kind, TBoxKind::Error);
  // A regular expression that does not compile is named once, with no "No more" box after it.
  Prompts().Clear();
  Set(QStringLiteral("a(b"), QString(), {false, false, true});
  form->btnFindClick();
  ASSERT_EQ(Prompts().Asked().size(), 1);
  EXPECT_TRUE(Prompts().Asked()[0].Text.startsWith(QStringLiteral("Regex error occurred at position")));
}

TEST_F(FindReplaceTest, ReplaceAllEndsAndCounts) {
  struct Case {
    const char* name;
    QString text;
    bool caretAtEnd;
    QString find, replace;
    TOptions options;
    QList<int> answers; // to the prompts, in turn
    QString result;
    int count;
  };
  const QList<Case> cases = {
      {"plain", "name, Name, names", false, "name", "id", {}, {}, "id, id, ids", 3},
      {"whole words with case", "name, Name, names", false, "name", "id", {true, true}, {}, "id, Name, names", 1},
      {"the replacement holds the text", "aaa", false, "a", "ba", {}, {}, "bababa", 3},
      {"the same backwards", "aaa", true, "a", "ba", {false, false, false, true}, {}, "bababa", 3},
      {"a pattern that matches empty text", "axxbx", false, "x*", "-", {false, false, true}, {}, "a-b-", 2},
      // Backwards, a run is found from its end: each try takes the match that starts last.
      {"empty matches backwards", "axxbx", true, "x*", "-", {false, false, true, true}, {}, "a--b-", 3},
      {"from the caret on only", "a a a", true, "a", "b", {}, {}, "a a a", 0},
      {"prompts: yes, no, yes", "a a a", false, "a", "b", {false, false, false, false, true}, {mrYes, mrNo, mrYes},
       "b a b", 3},
      {"prompts backwards: no, yes, no", "a a a", true, "a", "b", {false, false, false, true, true}, {mrNo, mrYes, mrNo},
       "a b a", 3},
      {"a declined match that overlaps the next", "aaa", false, "aa", "X", {false, false, false, false, true},
       {mrNo, mrYes}, "aX", 2},
      {"replacing by nothing", "x1x2x3", false, "x", "", {}, {}, "123", 3},
      {"multi-byte text", "é-é-é", false, "é", "ee", {}, {}, "ee-ee-ee", 3},
  };
  for (const Case& c : cases) {
    Prompts().Clear();
    for (int a : c.answers)
      Prompts().AnswerBox(a);
    Text(c.text, c.caretAtEnd);
    Set(c.find, c.replace, c.options);
    EXPECT_EQ(form->ReplaceAll(), c.count) << c.name;
    EXPECT_EQ(editor->text(), c.result) << c.name;
    EXPECT_EQ(Prompts().Asked().size(), c.answers.size()) << c.name;
  }

  // The question names the text and its replacement; the summary counts every match found.
  Prompts().Clear();
  Prompts().AnswerBox(mrYes);
  Prompts().AnswerBox(mrNo);
  Prompts().AnswerBox(mrYes);
  Text(QStringLiteral("one two one two one"));
  Set(QStringLiteral("one"), QStringLiteral("1"), {false, false, false, false, true});
  form->btnReplaceAllClick();
  EXPECT_EQ(editor->text(), QStringLiteral("1 two one two 1"));
  EXPECT_EQ(Prompts().AskedTexts(), QStringList({"Would you like to replace this occurence of one to 1",
                                                 "Would you like to replace this occurence of one to 1",
                                                 "Would you like to replace this occurence of one to 1",
                                                 "3 occurences of one were replaced by 1"}));
  // One undo takes the whole Replace All back.
  editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1);
  editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
  Prompts().Clear();
  Text(QStringLiteral("x x x"));
  editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
  Set(QStringLiteral("x"), QStringLiteral("y"), {});
  EXPECT_EQ(form->ReplaceAll(), 3);
  editor->undo();
  EXPECT_EQ(editor->text(), QStringLiteral("x x x"));
}

TEST_F(FindReplaceTest, ReplaceStepsAndTheCurrentMatch) {
  // Replace on a found match replaces it and finds the next.
  Text(QStringLiteral("n n n"));
  Set(QStringLiteral("n"), QStringLiteral("mm"), {});
  ASSERT_TRUE(form->DoFind());
  EXPECT_EQ(Selection(), QStringLiteral("0-1"));
  EXPECT_TRUE(form->ReplaceAndFindNext());
  EXPECT_EQ(editor->text(), QStringLiteral("mm n n"));
  EXPECT_EQ(Selection(), QStringLiteral("3-4"));
  // Replace All from there: the current match goes without a question and is not counted.
  Prompts().AnswerBox(mrYes);
  Ctl<QCheckBox>(form, "chkPrompt")->setChecked(true);
  EXPECT_EQ(form->ReplaceAll(), 1);
  EXPECT_EQ(editor->text(), QStringLiteral("mm mm mm"));
  EXPECT_EQ(Prompts().Asked().size(), 1);
  // Nothing more: Replace says so.
  Prompts().Clear();
  form->btnReplaceClick();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"No more occurences of n were found"});

  // Find mode leaves the replace controls visible but off; replace mode turns them on.
  form->ShowFor(editor.get(), false);
  EXPECT_FALSE(form->replaceMode);
  for (QWidget* w : {static_cast<QWidget*>(Ctl<QComboBox>(form, "cmbReplace")), static_cast<QWidget*>(Ctl<QPushButton>(form, "btnReplace")),
                     static_cast<QWidget*>(Ctl<QPushButton>(form, "btnReplaceAll")), static_cast<QWidget*>(Ctl<QCheckBox>(form, "chkPrompt")),
                     static_cast<QWidget*>(Ctl<QLabel>(form, "lblReplace"))}) {
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
  }
  form->ShowFor(editor.get(), true);
  EXPECT_TRUE(Ctl<QPushButton>(form, "btnReplaceAll")->isEnabled());
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Find/Replace"));
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(form->isModal());

  // An editor that goes leaves nothing to search.
  editor.reset();
  EXPECT_FALSE(form->DoFind());
  EXPECT_EQ(form->ReplaceAll(), 0);
}

// The window stays on top: a box that belonged to anything else would open behind it.
TEST_F(FindReplaceTest, ResultBoxesBelongToTheFindWindow) {
  QList<QObject*> owners;
  QStringList texts;
  Prompts().OnBox = [&](const TBoxRequest& r) {
    owners << r.Owner;
    texts << r.Text;
    return int(mrNone);
  };
  Text(QStringLiteral("a b a"));
  Set(QStringLiteral("a"), QStringLiteral("c"), {});
  Ctl<QPushButton>(form, "btnReplaceAll")->click();
  Text(QStringLiteral("xyz"));
  Ctl<QPushButton>(form, "btnFind")->click();
  Set(QStringLiteral("x"), QStringLiteral("y"), {.prompt = true});
  Prompts().AnswerBox(mrNo);
  Ctl<QPushButton>(form, "btnReplaceAll")->click();
  Set(QString(), QString(), {});
  Ctl<QPushButton>(form, "btnFind")->click();
  Prompts().OnBox = nullptr;
  ASSERT_EQ(texts.size(), 5) << texts.join(u'|').toStdString();
  EXPECT_EQ(texts[0], QStringLiteral("2 occurences of a were replaced by c"));
  EXPECT_EQ(texts[1], QStringLiteral("No more occurences of a were found"));
  EXPECT_EQ(texts[4], QStringLiteral("Nothing to find"));
  for (int i = 0; i < owners.size(); ++i)
    EXPECT_EQ(owners[i], form) << texts[i].toStdString();
}

TEST_F(FindReplaceTest, ComboBoxesRememberTwentyTexts) {
  form->ShowFor(editor.get(), true);
  QComboBox* find = Ctl<QComboBox>(form, "cmbFind");
  find->clear();
  for (int i = 1; i <= 21; ++i)
    TfrmFindRep::RememberText(find, QStringLiteral("text %1").arg(i));
  EXPECT_EQ(find->count(), 20);
  EXPECT_EQ(find->itemText(0), QStringLiteral("text 21"));
  EXPECT_EQ(find->itemText(19), QStringLiteral("text 2"));
  // A text already there (ignoring case) is not added again.
  TfrmFindRep::RememberText(find, QStringLiteral("TEXT 5"));
  EXPECT_EQ(find->count(), 20);
  EXPECT_EQ(find->itemText(0), QStringLiteral("text 21"));

  // Enter in the find box remembers the text and finds.
  Text(QStringLiteral("select needle"));
  find->setEditText(QStringLiteral("needle"));
  QTest::keyClick(find->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(find->itemText(0), QStringLiteral("needle"));
  EXPECT_EQ(editor->selectedText(), QStringLiteral("needle"));
  // Enter in the replace box remembers its text and replaces.
  Ctl<QComboBox>(form, "cmbReplace")->setEditText(QStringLiteral("pin"));
  QTest::keyClick(Ctl<QComboBox>(form, "cmbReplace")->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(Ctl<QComboBox>(form, "cmbReplace")->itemText(0), QStringLiteral("pin"));
  EXPECT_EQ(editor->text(), QStringLiteral("select pin"));
}

// ---- The query window's commands ---------------------------------------------------------------

namespace {

class WorkSearchTest : public ::testing::Test {
protected:
  void SetUp() override {
    Prompts().Clear();
    ResetWorkSettings();
    dsn = NewSqliteDsn(nullptr, QStringLiteral("search"));
    w = OpenWorkWindow(dsn);
    ASSERT_TRUE(w->connected);
    w->SetInlineResults(false);
  }
  void TearDown() override {
    if (frmFindRep)
      frmFindRep->hide();
    if (frmGridSearch)
      frmGridSearch->hide();
    CloseTestWindow(w);
    Settings().ResultInGrid = true;
  }
  QString dsn;
  QPointer<TfrmWork> w;
};

} // namespace

TEST_F(WorkSearchTest, EditMenuCommandsPickTheirTargetByTab) {
  // Query tab: the find and replace window on the editor.
  Ctl<QTabWidget>(w, "pgcMain")->setCurrentWidget(Ctl<QWidget>(w, "tbQuery"));
  Editor(w)->setText(QStringLiteral("select 1 as one, 2 as two, 1 as three"));
  w->Find(false);
  ASSERT_TRUE(frmFindRep && frmFindRep->isVisible());
  EXPECT_EQ(frmFindRep->editor, Editor(w));
  EXPECT_FALSE(Ctl<QPushButton>(frmFindRep, "btnReplace")->isEnabled());
  Ctl<QComboBox>(frmFindRep, "cmbFind")->setEditText(QStringLiteral("1"));
  frmFindRep->hide();
  // Search Again searches on without showing the window.
  w->Find(true);
  EXPECT_FALSE(frmFindRep->isVisible());
  EXPECT_EQ(Editor(w)->selectedText(), QStringLiteral("1"));
  w->Find(true);
  w->Find(true);
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"No more occurences of 1 were found"});
  // Replace is for the editor only.
  w->ShowReplace();
  EXPECT_TRUE(Ctl<QPushButton>(frmFindRep, "btnReplace")->isEnabled());
  Prompts().Clear();
  Ctl<QTabWidget>(w, "pgcMain")->setCurrentWidget(Ctl<QWidget>(w, "tbCatalog"));
  w->ShowReplace();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"You can only replace text in SQL Query"});

  // Results in text: the find dialog over the result text.
  Settings().ResultInGrid = false;
  ASSERT_TRUE(RunScript(w, QStringLiteral("select 'alpha beta alpha' as v\nGO\nselect 'alpha' as w")));
  EXPECT_EQ(Ctl<QTabWidget>(w, "pgcMain")->currentWidget(), Ctl<QWidget>(w, "tbResult"));
  Prompts().Clear();
  w->Find(false);
  ASSERT_NE(w->FindDialog1, nullptr);
  EXPECT_TRUE(w->FindDialog1->isVisible());
  w->FindDialog1->SetFindText(QStringLiteral("ALPHA"));
  w->FindDialog1->btnFindNext->click();
  EXPECT_FALSE(w->FindDialog1->isVisible()) << "a match closes the dialog";
  const QString all = w->answerText->toPlainText();
  QTextCursor c = w->answerText->textCursor();
  EXPECT_EQ(c.selectedText(), QStringLiteral("alpha"));
  const int first = c.selectionStart();
  EXPECT_EQ(first, all.indexOf(QStringLiteral("alpha")));
  // Search Again goes on after the selection, ignoring case; at the end nothing happens.
  QList<int> starts{first};
  for (int i = 0; i < 5; ++i) {
    w->Find(true);
    starts << w->answerText->textCursor().selectionStart();
  }
  const int n = int(all.count(QStringLiteral("alpha"), Qt::CaseInsensitive));
  ASSERT_EQ(n, 3) << all.toStdString();
  for (int i = 1; i < n; ++i)
    EXPECT_GT(starts[i], starts[i - 1]) << i;
  EXPECT_EQ(starts.last(), starts[n - 1]) << "stays on the last one";
  EXPECT_TRUE(Prompts().Asked().isEmpty());
  // The query tab never reaches the text search.
  Ctl<QTabWidget>(w, "pgcMain")->setCurrentWidget(Ctl<QWidget>(w, "tbQuery"));
  w->FindInResultText();
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList{"Program should never come here. If you see this message, please report to the developer"});
}

TEST_F(WorkSearchTest, GridSearchFromTheResultSide) {
  ASSERT_TRUE(RunScript(w, QStringLiteral("select 'ab' as c1, 'x' as c2 union all select 'xABy', 'ab' union all "
                                          "select 'y', 'AB'")));
  ASSERT_EQ(Ctl<QTabWidget>(w, "pgcMain")->currentWidget(), Ctl<QWidget>(w, "tbResult"));
  w->Find(false);
  ASSERT_TRUE(frmGridSearch && frmGridSearch->isVisible());
  TResultGrid* grid = frmGridSearch->grid;
  ASSERT_EQ(grid, w->GetActiveResultGrid());
  QListWidget* list = Ctl<QListWidget>(frmGridSearch, "lstMain");
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("c1") + QString(50, u' ') + QStringLiteral("1"));
  EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(TfrmGridSearch::EntryColumn(list->item(1)->text()), 2);

  // Each Find moves to the next row that holds the text in a ticked column.
  Ctl<QComboBox>(frmGridSearch, "cmbSearch")->setEditText(QStringLiteral("ab"));
  list->item(1)->setCheckState(Qt::Checked);
  frmGridSearch->btnFindClick();
  EXPECT_EQ(QPair(grid->CurrentCol(), grid->CurrentRow()), QPair(2, 2));
  frmGridSearch->btnFindClick();
  EXPECT_EQ(QPair(grid->CurrentCol(), grid->CurrentRow()), QPair(2, 3)) << "AB, ignoring case";
  Prompts().Clear();
  frmGridSearch->btnFindClick();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"No more occurences found"});
  // Every column, with Enter in the text box.
  Ctl<QCheckBox>(frmGridSearch, "chkSearchAllCols")->setChecked(true);
  EXPECT_FALSE(list->isEnabled());
  grid->setCurrentIndex(QModelIndex());
  QTest::keyClick(Ctl<QComboBox>(frmGridSearch, "cmbSearch")->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(QPair(grid->CurrentCol(), grid->CurrentRow()), QPair(1, 1));
  EXPECT_EQ(Ctl<QComboBox>(frmGridSearch, "cmbSearch")->itemText(0), QStringLiteral("ab"));
  // Search Again on the result side shows the window for the grid again.
  frmGridSearch->hide();
  w->Find(true);
  EXPECT_TRUE(frmGridSearch->isVisible());
  EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked) << "the column list is filled again";

  // A new run in grid mode closes the window.
  ASSERT_TRUE(RunScript(w, QStringLiteral("select 1")));
  EXPECT_FALSE(frmGridSearch->isVisible());
  // The messages tab holds no grid: nothing to search.
  w->pgcActiveAnswer->setCurrentWidget(Ctl<QWidget>(w, "tbMessages"));
  w->Find(false);
  EXPECT_FALSE(frmGridSearch->isVisible());
}

TEST(GridSearch, StepsRowByRowUpAndDown) {
  Prompts().Clear();
  // A result grid: header row, row numbers in column 0, three data rows, nine spare rows.
  TResultGrid grid;
  TGridModel* g = grid.Grid();
  g->SetFixedRows(1);
  g->SetFixedCols(1);
  g->SetColCount(3);
  g->SetRowCount(13);
  grid.SetSpareRows(9);
  const QStringList header = {"", "name", "xab note"};
  const QList<QStringList> rows = {{"1", "ab", "ab"}, {"2", "xABy", "x"}, {"3", "Ab", ""}};
  for (int c = 0; c < 3; ++c)
    g->SetCell(c, 0, header[c]);
  for (int r = 0; r < rows.size(); ++r)
    for (int c = 0; c < 3; ++c)
      g->SetCell(c, r + 1, rows[r][c]);
  grid.resize(400, 300);
  grid.show();
  TfrmGridSearch* form = GridSearchForm();
  form->ShowFor(&grid);
  Ctl<QCheckBox>(form, "chkSearchAllCols")->setChecked(true);

  struct Step {
    const char* name;
    QString text;
    bool exact, caseSensitive, down;
    int startCol, startRow;       // the current cell first (-1: none)
    QList<QPair<int, int>> found; // each Find in turn until nothing is found
    bool more = false;            // more finds follow the ones listed
  };
  const QList<Step> steps = {
      {"contains, down from no current cell", "ab", false, false, true, -1, -1, {{1, 1}, {1, 2}, {1, 3}}},
      {"exact, down: xABy does not equal", "ab", true, false, true, -1, -1, {{1, 1}, {1, 3}}},
      {"case sensitive", "ab", true, true, true, -1, -1, {{1, 1}}},
      {"one match per row: the second cell of row 1 is passed over", "ab", true, false, true, 1, 1, {{1, 3}}},
      {"up from row 1 looks at the header", "ab", false, false, false, 1, 1, {{2, 0}}},
      {"up through the rows to the header", "x", false, false, false, 1, 3, {{1, 2}, {2, 0}}},
      {"down from the header again", "x", false, false, true, 1, 2, {}},
      {"an empty text never matches a part", "", false, false, true, -1, -1, {}},
      {"an exact empty text finds empty cells, spare rows too", "", true, false, true, 1, 2, {{2, 3}, {1, 4}, {1, 5}},
       true},
  };
  for (const Step& s : steps) {
    Ctl<QComboBox>(form, "cmbSearch")->setEditText(s.text);
    Ctl<QCheckBox>(form, "chkExactMatch")->setChecked(s.exact);
    Ctl<QCheckBox>(form, "chkCaseSensitive")->setChecked(s.caseSensitive);
    (s.down ? Ctl<QRadioButton>(form, "rdbDown") : Ctl<QRadioButton>(form, "rdbUp"))->setChecked(true);
    if (s.startRow < 0)
      grid.setCurrentIndex(QModelIndex());
    else
      grid.SetCurrentCell(s.startCol, s.startRow);
    QList<QPair<int, int>> found;
    for (int i = 0; i < 5 && form->FindNext(); ++i)
      found << QPair(form->CurrentCol(), form->CurrentRow());
    EXPECT_EQ(s.more ? found.mid(0, s.found.size()) : found, s.found) << s.name;
  }

  // Down from the last spare row, and up from the header, find nothing and say nothing.
  Ctl<QComboBox>(form, "cmbSearch")->setEditText(QStringLiteral(""));
  Ctl<QCheckBox>(form, "chkExactMatch")->setChecked(true);
  Ctl<QRadioButton>(form, "rdbDown")->setChecked(true);
  grid.setCurrentIndex(QModelIndex());
  int steps2 = 0;
  while (form->FindNext() && steps2 < 50)
    ++steps2;
  EXPECT_EQ(form->CurrentRow(), g->RowCount() - 1) << "ends on the last spare row";
  EXPECT_FALSE(form->FindNext());
  // A header match selects the column and keeps the view without a current cell.
  Ctl<QComboBox>(form, "cmbSearch")->setEditText(QStringLiteral("note"));
  Ctl<QCheckBox>(form, "chkExactMatch")->setChecked(false);
  Ctl<QRadioButton>(form, "rdbUp")->setChecked(true);
  grid.SetCurrentCell(1, 1);
  ASSERT_TRUE(form->FindNext());
  EXPECT_FALSE(grid.currentIndex().isValid());
  EXPECT_TRUE(grid.selectionModel()->isColumnSelected(1, QModelIndex()));
  EXPECT_EQ(QPair(form->CurrentCol(), form->CurrentRow()), QPair(2, 0));
  // The user moving in the grid puts the search where the view is.
  grid.SetCurrentCell(1, 2);
  EXPECT_EQ(QPair(form->CurrentCol(), form->CurrentRow()), QPair(1, 2));
  form->hide();
}
