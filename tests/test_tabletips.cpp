// Table tips of the SQL editor on real catalogs (SQLite and PostgreSQL): the fetch question, the
// table and column views, the editor's keys while the list is up, insertion at the saved caret,
// the list's popup, sticky content and the drawing of the entries.
#include "test_work_shared.h"

#include "app/CatalogTree.h"
#include "app/TableTips.h"
#include "app/WorkImages.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTimer>

namespace {

// The completion list and the tips object of the work window, reached through its members.
QListWidget* List(TfrmWork* w) { return w->lstTables; }
TTableTips* Tips(TfrmWork* w) { return w->tableTips.get(); }

// The texts of all entries in row order, which is what the list shows after a view change.
QStringList Entries(TfrmWork* w) {
  QStringList out;
  for (int i = 0; i < List(w)->count(); ++i)
    out << List(w)->item(i)->text();
  return out;
}
// Only the selected entries' texts, in row order, not in the order they were selected.
QStringList SelectedEntries(TfrmWork* w) {
  QStringList out;
  for (int i = 0; i < List(w)->count(); ++i)
    if (List(w)->item(i)->isSelected())
      out << List(w)->item(i)->text();
  return out;
}
// The list's base colour tells the views apart: (255, 255, 204) in the table view and (204, 255,
// 255) in the column view, as the tests expect.
QColor ListColour(TfrmWork* w) { return List(w)->palette().color(QPalette::Base); }
// Row of the first entry whose text matches exactly, or -1 when none does.
int Row(TfrmWork* w, const QString& entry) {
  const auto found = List(w)->findItems(entry, Qt::MatchExactly);
  return found.isEmpty() ? -1 : List(w)->row(found.first());
}

// Each test gets a fresh SQLite database with a mixed-case table name, a name with a blank and a
// view, plus a work window connected to it with the editor focused.
class TableTipsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Recorded prompts and settings are reset so that answers and sticky options from an earlier
    // test do not carry over.
    Prompts().Clear();
    ResetWorkSettings();
    dsn = NewSqliteDsn(&path, QStringLiteral("tips"));
    for (const char* sql : {"create table \"Zeta\" (z1 integer, z2 text)",
                            "create table alpha (id integer primary key, name varchar(20), note text)",
                            "create table \"order item\" (id integer, qty integer)",
                            "create view \"big spenders\" as select id, name from alpha"})
      ASSERT_TRUE(ExecOn(dsn, QString::fromUtf8(sql))) << sql;
    w = OpenWorkWindow(dsn);
    ASSERT_TRUE(w->connected);
    // The window is made active and focus is awaited for up to two seconds, since several tests
    // check which widget holds the focus and focus changes arrive through the event loop.
    QApplication::setActiveWindow(w);
    Ed()->setFocus();
    ASSERT_TRUE(WaitFor([this] { return Ed()->hasFocus(); }, 2000));
  }
  // TearDown also runs after a failed assertion, so the window is closed in every case.
  void TearDown() override { CloseTestWindow(w); }

  QsciScintilla* Ed() { return Editor(w); }
  void Key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(target, key, modifiers);
  }
  // Ctrl+Space is sent to the editor; it is the key the tests use to open the list.
  void CtrlSpace() { Key(Ed(), Qt::Key_Space, Qt::ControlModifier); }
  // The list opened the first time: the catalog read on Yes. The editor gets the focus back.
  void OpenWithCatalog() {
    // Answers the fetch question with Yes, so the catalog is read once for the rest of the test.
    Prompts().AnswerBox(mrYes);
    CtrlSpace();
    ASSERT_EQ(Entries(w), Tables);
    // Cleared so that later checks see only questions asked afterward.
    Prompts().Clear();
  }
  // Scintilla positions are byte offsets; the test texts are ASCII, so these offsets match
  // character indexes.
  int CaretPos() { return int(Ed()->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)); }
  void SetCaret(int pos) { Ed()->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, pos); }

  // The expected table view: a case-insensitive sort puts "Zeta" last, although a capital would
  // sort first by code.
  const QStringList Tables = {"alpha", "big spenders", "order item", "Zeta"};
  QString dsn, path;
  QPointer<TfrmWork> w;
};

} // namespace

TEST_F(TableTipsTest, WithoutACatalogCtrlSpaceAsksAndNoLeavesAnEmptyListAtTheCaret) {
  Ed()->setText(QStringLiteral("select *\nfrom "));
  // "select *\nfrom " is 8 + 1 + 5 = 14 characters, so the caret stands at the end of the text.
  SetCaret(14);
  CtrlSpace();
  ASSERT_EQ(Prompts().Asked().size(), 1);
  EXPECT_EQ(Prompts().Asked().first().Text, TTableTips::FetchCatalogQuestion);
  EXPECT_EQ(Prompts().Asked().first().Kind, TBoxKind::Confirmation);
  EXPECT_EQ(w->tableCollection.getCount(), 0) << "No reads nothing";
  EXPECT_TRUE(List(w)->isVisible());
  EXPECT_EQ(List(w)->count(), 0);
  // The list opens at a fixed 185 by 113 pixels even when it has no entries.
  EXPECT_EQ(List(w)->size(), QSize(185, 113));
  EXPECT_FALSE(w->tipShowsFields);
  EXPECT_EQ(w->tipCaretPos, 14);
  EXPECT_EQ(w->tipSelectedIndex, -1);
  // The table view's colour is used even for an empty list.
  EXPECT_EQ(ListColour(w), QColor(255, 255, 204));
  EXPECT_EQ(Ed()->text(), QStringLiteral("select *\nfrom ")) << "Ctrl+Space types nothing";

  // Just below the caret's line, 18 pixels right of the caret.
  const int x = int(Ed()->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, 14L));
  const int y = int(Ed()->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, 14L));
  const QPoint caret = Ed()->viewport()->mapTo(List(w)->parentWidget(), QPoint(x, y));
  EXPECT_EQ(List(w)->x(), caret.x() + 18);
  const int lineHeight = int(Ed()->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 1));
  // The list's top lies between one and two line heights below the top of the caret's line, so it
  // does not cover the line being typed.
  EXPECT_GE(List(w)->y(), caret.y() + lineHeight);
  EXPECT_LE(List(w)->y(), caret.y() + 2 * lineHeight);
  EXPECT_FALSE(Ed()->isAncestorOf(List(w))) << "over the window, not inside the editor";

  // An empty list is not sticky: the next Ctrl+Space asks again.
  Key(List(w), Qt::Key_Escape);
  EXPECT_FALSE(List(w)->isVisible());
  EXPECT_TRUE(Ed()->hasFocus());
  Prompts().Clear();
  CtrlSpace();
  // Only the fetch question again, and nothing else.
  EXPECT_EQ(Prompts().AskedTexts(), QStringList({TTableTips::FetchCatalogQuestion}));
}

TEST_F(TableTipsTest, YesReadsTheCatalogAndListsEveryTableSortedAndStaysAsItWas) {
  Prompts().AnswerBox(mrYes);
  CtrlSpace();
  EXPECT_EQ(Prompts().Asked().size(), 1);
  // All four objects, including the view, land in the table collection.
  EXPECT_EQ(w->tableCollection.getCount(), 4);
  EXPECT_EQ(Entries(w), Tables) << "tables and views, sorted without regard to case";
  EXPECT_EQ(ListColour(w), QColor(255, 255, 204));
  EXPECT_TRUE(List(w)->hasFocus()) << "a list opened in table view takes the focus";
  EXPECT_TRUE(SelectedEntries(w).isEmpty());

  // Sticky: shown again as it was, without asking or reading, the editor keeping the focus.
  Key(List(w), Qt::Key_Escape);
  EXPECT_FALSE(List(w)->isVisible());
  Prompts().Clear();
  // The expected 7 below is the text's length after this append, with the caret moved to the end.
  Ed()->append(QStringLiteral("select "));
  SetCaret(Ed()->length());
  CtrlSpace();
  EXPECT_TRUE(Prompts().Asked().isEmpty());
  EXPECT_TRUE(List(w)->isVisible());
  EXPECT_EQ(Entries(w), Tables);
  // A sticky reopen leaves the focus in the editor, unlike the first opening, where the list took
  // it.
  EXPECT_TRUE(Ed()->hasFocus());
  EXPECT_EQ(w->tipCaretPos, 7) << "the place is taken anew";
}

TEST_F(TableTipsTest, EnterOrADoubleClickInTheListInsertsAtTheSavedCaret) {
  struct Case {
    const char* name;
    QStringList select;
    bool doubleClick; // on the first of select; else Enter
    QString expected;
  };
  // There are two blanks after "from", and caret 14 sits between them, so an inserted "alpha"
  // gives "from alpha where".
  const QString text = QStringLiteral("select * from  where 1 = 1");
  // Names as the connection writes them: a name with a blank quoted.
  const TSqlText& sql = w->db->SqlText();
  // In the first case "order item" is selected before "alpha", but the names are inserted in list
  // order, joined by a comma and a blank.
  const Case cases[] = {
      {"two entries joined in list order", {"order item", "alpha"}, false,
       "select * from alpha, " + sql.Name("order item") + " where 1 = 1"},
      {"one entry", {"Zeta"}, false, "select * from " + sql.Name("Zeta") + " where 1 = 1"},
      {"nothing selected", {}, false, "select * from  where 1 = 1"},
      {"a double click takes the clicked entry", {"big spenders"}, true,
       "select * from " + sql.Name("big spenders") + " where 1 = 1"},
  };
  // Pins that on SQLite only the name with a blank is quoted, in double quotes.
  EXPECT_EQ(cases[0].expected, "select * from alpha, \"order item\" where 1 = 1");
  OpenWithCatalog();
  for (const Case& c : cases) {
    // The list is hidden first so that each Ctrl+Space reopens it as a sticky list, with the caret
    // saved again at 14.
    Key(List(w), Qt::Key_Escape);
    Ed()->setText(text);
    SetCaret(14);
    CtrlSpace();
    ASSERT_TRUE(List(w)->isVisible()) << c.name;
    // The caret moves away before the choice; the names still go where it was.
    SetCaret(3);
    List(w)->clearSelection();
    for (const QString& entry : c.select)
      List(w)->item(Row(w, entry))->setSelected(true);
    if (c.doubleClick) {
      QListWidgetItem* item = List(w)->item(Row(w, c.select.first()));
      const QPoint at = List(w)->visualItemRect(item).center();
      // A double click as the window system delivers it: press, release, double click.
      QTest::mouseClick(List(w)->viewport(), Qt::LeftButton, Qt::NoModifier, at);
      QTest::mouseDClick(List(w)->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    } else {
      List(w)->setFocus();
      Key(List(w), Qt::Key_Return);
    }
    EXPECT_EQ(Ed()->text(), c.expected) << c.name;
    if (!c.select.isEmpty()) {
      // Runs the edited statement on the database; only cases that insert names are run, since
      // "from  where" names no table.
      EXPECT_TRUE(ExecOn(dsn, Ed()->text())) << c.name << ": the inserted names make valid SQL";
    }
    EXPECT_FALSE(List(w)->isVisible()) << c.name;
    EXPECT_TRUE(Ed()->hasFocus()) << c.name;
    // With nothing selected, the text and caret stay as they were, at 3; otherwise the caret ends
    // right after the inserted names, where " where" begins.
    if (c.select.isEmpty())
      EXPECT_EQ(CaretPos(), 3) << c.name << ": the caret stays where it was";
    else
      EXPECT_EQ(CaretPos(), c.expected.indexOf(QStringLiteral(" where"))) << c.name << ": after the names";
  }

  // The saved place is kept inside the text when the text got shorter meanwhile.
  Key(List(w), Qt::Key_Escape);
  Ed()->setText(QStringLiteral("select * from t where x = 1"));
  SetCaret(Ed()->length());
  CtrlSpace();
  // The new text is 5 characters, shorter than the saved end-of-text caret, so the names go at the
  // end of the text.
  Ed()->setText(QStringLiteral("from "));
  List(w)->clearSelection();
  List(w)->item(0)->setSelected(true);
  List(w)->setFocus();
  // Key_Enter, the keypad key, inserts just like Return.
  Key(List(w), Qt::Key_Enter);
  EXPECT_EQ(Ed()->text(), QStringLiteral("from alpha"));
}

TEST_F(TableTipsTest, EditorKeysMoveTheSelectionWhileCharactersStillType) {
  OpenWithCatalog();
  Key(List(w), Qt::Key_Escape);
  Ed()->setText(QStringLiteral("select 1\nfrom "));
  SetCaret(Ed()->length());
  // Selected before: the first Down deselects every entry.
  List(w)->item(2)->setSelected(true);
  List(w)->item(3)->setSelected(true);
  CtrlSpace();
  ASSERT_TRUE(Ed()->hasFocus());
  // Recorded to show that the arrow keys below move only the list's selection.
  const int caret = CaretPos();

  struct Step {
    Qt::Key key;
    QStringList selected;
    int index;
  };
  // Up on the first entry and Down on the last stay put; each step leaves exactly one entry
  // selected.
  const Step steps[] = {{Qt::Key_Down, {"alpha"}, 0},     {Qt::Key_Down, {"big spenders"}, 1},
                        {Qt::Key_Up, {"alpha"}, 0},       {Qt::Key_Up, {"alpha"}, 0},
                        {Qt::Key_Down, {"big spenders"}, 1}, {Qt::Key_Down, {"order item"}, 2},
                        {Qt::Key_Down, {"Zeta"}, 3},      {Qt::Key_Down, {"Zeta"}, 3}};
  int n = 0;
  for (const Step& s : steps) {
    Key(Ed(), s.key);
    EXPECT_EQ(SelectedEntries(w), s.selected) << "step " << n;
    EXPECT_EQ(w->tipSelectedIndex, s.index) << "step " << n;
    EXPECT_EQ(List(w)->currentRow(), s.index) << "step " << n << ": the entry moved to has the focus mark";
    EXPECT_EQ(CaretPos(), caret) << "step " << n << ": the editor's caret stays";
    ++n;
  }

  // Characters reach the editor; the editor's other keys are held back.
  QTest::keyClicks(Ed(), QStringLiteral("z "));
  EXPECT_EQ(Ed()->text(), QStringLiteral("select 1\nfrom z "));
  // None of these keys changes the text or the caret, which stays 2 past its start, after "z ".
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Left, Qt::Key_Home, Qt::Key_Delete, Qt::Key_Tab}) {
    Key(Ed(), key);
    EXPECT_EQ(Ed()->text(), QStringLiteral("select 1\nfrom z ")) << key;
    EXPECT_EQ(CaretPos(), caret + 2) << key;
  }
  // Ctrl+A would select all the text if the editor received it.
  Key(Ed(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_FALSE(Ed()->hasSelectedText()) << "the editor's own Ctrl keys too";
  EXPECT_TRUE(List(w)->isVisible());
  EXPECT_EQ(SelectedEntries(w), QStringList({"Zeta"})) << "Enter in the editor inserts nothing";

  // Escape in the editor hides the list and keeps the focus in the editor.
  Key(Ed(), Qt::Key_Escape);
  EXPECT_FALSE(List(w)->isVisible());
  EXPECT_TRUE(Ed()->hasFocus());
  // Hidden again: the editor's keys are its own.
  Key(Ed(), Qt::Key_Backspace);
  EXPECT_EQ(Ed()->text(), QStringLiteral("select 1\nfrom z"));
  Key(Ed(), Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(List(w)->isVisible()) << "Ctrl with any other modifier opens it";
}

TEST_F(TableTipsTest, F2ShowsTheFocusedTablesColumnsReadAgainAndF2AgainTheTables) {
  OpenWithCatalog();
  Key(List(w), Qt::Key_Escape);
  CtrlSpace();
  // Three Downs from no selection go to alpha, big spenders and then order item.
  for (int i = 0; i < 3; ++i)
    Key(Ed(), Qt::Key_Down);
  ASSERT_EQ(SelectedEntries(w), QStringList({"order item"}));
  Key(Ed(), Qt::Key_F2);
  EXPECT_TRUE(w->tipShowsFields);
  // Columns appear in the table's catalog order, not sorted.
  EXPECT_EQ(Entries(w), QStringList({"id", "qty"})) << "catalog order";
  EXPECT_EQ(ListColour(w), QColor(204, 255, 255));
  EXPECT_EQ(w->tipSelectedIndex, -1) << "new entries: none moved to";
  EXPECT_TRUE(Ed()->hasFocus());

  // A column added now shows only once the columns are read again.
  ASSERT_TRUE(ExecOn(dsn, QStringLiteral("alter table \"order item\" add column price real")));
  // F2 back to the tables uses the kept table list, without asking or reading.
  Key(Ed(), Qt::Key_F2);
  EXPECT_FALSE(w->tipShowsFields);
  EXPECT_EQ(Entries(w), Tables);
  EXPECT_EQ(ListColour(w), QColor(255, 255, 204));
  EXPECT_TRUE(Prompts().Asked().isEmpty());
  // F2 in the list itself, on the entry it has the focus mark on.
  List(w)->setFocus();
  List(w)->setCurrentRow(Row(w, QStringLiteral("order item")));
  Key(List(w), Qt::Key_F2);
  EXPECT_EQ(Entries(w), QStringList({"id", "qty", "price"})) << "the columns are read again";
  Key(List(w), Qt::Key_F2);
  EXPECT_EQ(Entries(w), Tables);

  // A view has columns too; a table gone from the catalog changes nothing.
  List(w)->setCurrentRow(Row(w, QStringLiteral("big spenders")));
  Key(List(w), Qt::Key_F2);
  EXPECT_EQ(Entries(w), QStringList({"id", "name"}));
  Key(List(w), Qt::Key_F2);
  // An entry with no table behind it: F2 on it leaves the table view and its five entries as they
  // are.
  List(w)->addItem(QStringLiteral("no such table"));
  List(w)->setCurrentRow(List(w)->count() - 1);
  Key(List(w), Qt::Key_F2);
  EXPECT_EQ(Entries(w).size(), 5);
  EXPECT_EQ(ListColour(w), QColor(255, 255, 204));
  EXPECT_TRUE(Prompts().Asked().isEmpty());

  // Hidden, F2 does nothing.
  Key(List(w), Qt::Key_Escape);
  const QStringList before = Entries(w);
  // Called directly because the hidden list cannot receive F2.
  Tips(w)->ToggleTableTipView();
  EXPECT_EQ(Entries(w), before);
}

TEST_F(TableTipsTest, PopupItemsAndTheEditorPopup) {
  Prompts().AnswerBox(mrYes);
  // The menu action opens the list like Ctrl+Space, asking the fetch question first.
  Ctl<QAction>(w, "ShowTableTip1")->trigger();
  EXPECT_TRUE(List(w)->isVisible());
  EXPECT_EQ(Entries(w), Tables);

  QMenu* menu = Ctl<QMenu>(List(w), "ppmTableList");
  QStringList captions;
  QList<bool> shown;
  for (QAction* a : menu->actions()) {
    captions << a->text();
    shown << a->isVisible();
  }
  // Three items, of which only the toggle is visible; the toggle carries F2.
  EXPECT_EQ(captions, QStringList({"Show Fields", "Show Tables", "Toggle Table/Field View"}));
  EXPECT_EQ(shown, QList<bool>({false, false, true}));
  EXPECT_EQ(Tips(w)->ToggleTableFieldView1->shortcut(), QKeySequence(Qt::Key_F2));

  // The hidden items (a hidden item cannot be chosen: their handlers are called).
  Tips(w)->ShowTables1Click();
  EXPECT_EQ(Entries(w), Tables) << "already the table view";
  List(w)->setCurrentRow(Row(w, QStringLiteral("alpha")));
  Tips(w)->ShowFields1Click();
  EXPECT_EQ(Entries(w), QStringList({"id", "name", "note"}));
  EXPECT_TRUE(w->tipShowsFields);
  Tips(w)->ShowFields1Click();
  EXPECT_EQ(Entries(w), QStringList({"id", "name", "note"})) << "already the column view";
  Tips(w)->ShowTables1Click();
  EXPECT_EQ(Entries(w), Tables);
  Tips(w)->ToggleTableFieldView1->trigger();
  EXPECT_EQ(Entries(w), QStringList({"id", "name", "note"})) << "the focus mark is on the first entry";
  // One question in all: every later view change uses the catalog read at the start.
  EXPECT_EQ(Prompts().Asked().size(), 1) << "asked once, at the start";
}

TEST_F(TableTipsTest, TheWindowTurnsWhileTheTipsReadTheCatalogAndTipCommandsWaitForTheRead) {
  Ed()->setText(QStringLiteral("select * from "));
  SetCaret(14);
  // Posted before Ctrl+Space: it runs only when the read lets the window's events in.
  bool ranDuringRead = false;
  QStringList duringRead;
  // Posted with zero delay, the lambda runs inside the read's event processing: it records whether
  // a read is active, types x, presses F2 and asks for the columns.
  QTimer::singleShot(0, w, [&] {
    ranDuringRead = w->catalogTree->ActiveRead() != nullptr;
    QTest::keyClicks(Ed(), QStringLiteral("x"));
    Key(Ed(), Qt::Key_F2);
    Tips(w)->ShowFields1Click();
    duringRead = Entries(w);
  });
  Prompts().AnswerBox(mrYes);
  CtrlSpace();
  EXPECT_TRUE(ranDuringRead) << "the window's events run while the catalog is read";
  EXPECT_TRUE(duringRead.isEmpty()) << "nothing shown from a half-read catalog";
  EXPECT_EQ(Ed()->text(), QStringLiteral("select * from x")) << "typing goes on meanwhile";
  // Each of the two tip commands made during the read gets the busy message, after the fetch
  // question.
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList({TTableTips::FetchCatalogQuestion, TfrmWork::BusyText, TfrmWork::BusyText}))
      << "the tip commands that came during the read are refused";
  // When the read ends, the list shows the full table view, untouched by the refused commands.
  EXPECT_EQ(Entries(w), Tables);
  EXPECT_FALSE(w->tipShowsFields);
  EXPECT_EQ(ListColour(w), QColor(255, 255, 204));
  // ActiveRead is null again once the read has finished.
  EXPECT_EQ(w->catalogTree->ActiveRead(), nullptr);

  // The same for the columns, read again on F2.
  Prompts().Clear();
  List(w)->setCurrentRow(Row(w, QStringLiteral("alpha")));
  // The second lambda presses F2 in the list while the column read started by the F2 below is
  // running.
  QTimer::singleShot(0, w, [&] {
    ranDuringRead = w->catalogTree->ActiveRead() != nullptr;
    Key(List(w), Qt::Key_F2);
  });
  // Reset here, after posting, because the first part left it true; the posted lambda cannot run
  // before the F2 below lets events in.
  ranDuringRead = false;
  Key(List(w), Qt::Key_F2);
  EXPECT_TRUE(ranDuringRead);
  // Only the inner F2 is refused; the outer one completes into alpha's column view.
  EXPECT_EQ(Prompts().AskedTexts(), QStringList({TfrmWork::BusyText}));
  EXPECT_TRUE(w->tipShowsFields);
  EXPECT_EQ(Entries(w), QStringList({"id", "name", "note"}));
}

TEST_F(TableTipsTest, AWindowClosedWhileTheTipsReadTheCatalogClosesWhenTheReadEnds) {
  // Two passes: a close during the table read, then a close during a column read on a fresh
  // window.
  for (const bool columns : {false, true}) {
    SCOPED_TRACE(columns ? "columns" : "tables");
    if (columns) {
      OpenWithCatalog();
      List(w)->setCurrentRow(Row(w, QStringLiteral("alpha")));
    }
    w->SetEditorModified(false);
    bool closed = false;
    // The close is posted so that it arrives while the read is running; closed records that a read
    // was active at that moment.
    QTimer::singleShot(0, w, [&] {
      closed = w->catalogTree->ActiveRead() != nullptr;
      w->close();
    });
    // QPointer turns null when the window is deleted, so the window's lifetime can be watched.
    QPointer<TfrmWork> window = w.data();
    if (columns) {
      Key(List(w), Qt::Key_F2);
      ASSERT_FALSE(window.isNull()) << "the window waits for the read";
      EXPECT_EQ(Entries(w), QStringList({"id", "name", "note"}));
    } else {
      Prompts().AnswerBox(mrYes);
      CtrlSpace();
      ASSERT_FALSE(window.isNull()) << "the window waits for the read";
      EXPECT_EQ(Entries(w), Tables);
    }
    EXPECT_TRUE(closed) << "the close came during the read";
    // DeferredDelete events are sent by hand inside the wait so that a deletion posted for the
    // window can happen; the loop ends once the window is gone.
    EXPECT_TRUE(WaitFor([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return window.isNull();
    })) << "the window closes once the read has ended";
    if (!columns) {
      // The first pass closed the window, so the second pass gets a new one set up as in SetUp,
      // and TearDown closes it afterward.
      w = OpenWorkWindow(dsn);
      ASSERT_TRUE(w->connected);
      QApplication::setActiveWindow(w);
      Ed()->setFocus();
      ASSERT_TRUE(WaitFor([this] { return Ed()->hasFocus(); }, 2000));
    }
  }
}

TEST_F(TableTipsTest, AClickIntoTheEditorHidesTheList) {
  OpenWithCatalog();
  ASSERT_TRUE(List(w)->isVisible());
  // A click near the top left of the editor's text area.
  QTest::mouseClick(Ed()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 5));
  EXPECT_FALSE(List(w)->isVisible());
  EXPECT_TRUE(Ed()->hasFocus());
}

TEST_F(TableTipsTest, WithoutStickyTipsCtrlSpaceOpensTheTableViewAgain) {
  OpenWithCatalog();
  // The column view of the first entry, alpha, is opened and then hidden.
  List(w)->setCurrentRow(0);
  Key(List(w), Qt::Key_F2);
  ASSERT_TRUE(w->tipShowsFields);
  Key(List(w), Qt::Key_Escape);
  // Sticky: reopening shows the columns again.
  CtrlSpace();
  EXPECT_TRUE(w->tipShowsFields) << "sticky: the columns again";
  EXPECT_EQ(Entries(w), QStringList({"id", "name", "note"}));
  Key(Ed(), Qt::Key_Escape);

  // With StickyTips off, Ctrl+Space starts again from the table view and the list takes the focus
  // as on a first opening; the catalog already read is reused.
  Settings().StickyTips = false;
  CtrlSpace();
  EXPECT_FALSE(w->tipShowsFields);
  EXPECT_EQ(Entries(w), Tables);
  EXPECT_TRUE(List(w)->hasFocus());
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << "the catalog is there";
}

TEST_F(TableTipsTest, EntriesAreDrawnInTheViewsColourWithTheirPicture) {
  OpenWithCatalog();
  // The second entry is selected so that the highlight colour can be checked.
  List(w)->item(1)->setSelected(true);
  // The expected picture is a 16 by 16 square in the background colour with the view's image
  // painted over it, in the same format as the grabbed shot.
  auto expectedPicture = [](int image, const QColor& back) {
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(back);
    QPainter p(&img);
    MainImage(image).paint(&p, QRect(0, 0, 16, 16));
    return img;
  };
  struct View {
    const char* name;
    QColor colour;
    int picture;
  };
  // The editor has the focus (no focus frame on the list's entry).
  Ed()->setFocus();
  // The tables pass runs first; at its end the view is toggled so that the columns pass checks
  // alpha's columns.
  for (const View& v : {View{"tables", QColor(255, 255, 204), imgTipTable},
                        View{"columns", QColor(204, 255, 255), imgTipColumn}}) {
    const QImage shot = List(w)->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect first = List(w)->visualItemRect(List(w)->item(0));
    // Each entry is exactly 16 pixels high, the picture's height.
    EXPECT_EQ(first.height(), 16) << v.name;
    // A pixel near the right edge, at mid-height, of the unselected first entry has the view's
    // colour.
    EXPECT_EQ(QColor(shot.pixel(first.right() - 3, first.top() + 8)), v.colour) << v.name << ": the entry's rectangle";
    EXPECT_EQ(QColor(shot.pixel(0, first.top() + 8)), v.colour) << v.name << ": left of the picture";
    // The picture starts 1 pixel in from the entry's left edge, at its top.
    EXPECT_EQ(shot.copy(first.left() + 1, first.top(), 16, 16), expectedPicture(v.picture, v.colour))
        << v.name << ": the picture 1 pixel in, at the top";
    // The highlight check runs only while a second entry exists and is selected.
    if (List(w)->count() > 1 && List(w)->item(1)->isSelected()) {
      const QRect second = List(w)->visualItemRect(List(w)->item(1));
      EXPECT_EQ(QColor(shot.pixel(second.right() - 3, second.top() + 8)),
                List(w)->palette().color(QPalette::Active, QPalette::Highlight))
          << v.name << ": a selected entry";
    }
    // Text lies right of the picture.
    bool text = false;
    // Scans from 22 pixels in, past the picture, up to 60 pixels in; any pixel that differs from
    // the background counts as text.
    for (int x = first.left() + 22; x < first.left() + 60 && !text; ++x)
      for (int y = first.top() + 2; y < first.bottom() && !text; ++y)
        text = QColor(shot.pixel(x, y)) != v.colour;
    EXPECT_TRUE(text) << v.name;
    // Row 0 becomes current without touching the selection, so the toggle shows alpha's columns.
    List(w)->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    Tips(w)->ToggleTableTipView();
    // The column view's entries are new and unselected, so the second one is selected again for
    // the highlight check.
    List(w)->item(1)->setSelected(true);
  }
}

// ---- PostgreSQL: owners qualify the names ------------------------------------------------------

TEST(TableTipsPgTest, QualifiedNamesFromEverySchemaAndTheirColumns) {
  KORVEL_REQUIRE_PG();
  Prompts().Clear();
  ResetWorkSettings();
  const QString dsn = NewPgDatabaseDsn(QStringLiteral("tips"));
  ASSERT_FALSE(dsn.isEmpty());
  const TPgInfo pg = PgInfo();
  // A schema with a table and a view, plus a public table whose mixed-case name with a blank needs
  // quotes.
  for (const char* sql : {"create schema shop", "create table shop.customer (id int primary key, \"full name\" text)",
                          "create table public.\"Line Item\" (line int, sku varchar(12), qty int)",
                          "create view shop.v_names as select \"full name\" from shop.customer"})
    ASSERT_TRUE(ExecOn(dsn, QString::fromUtf8(sql), pg.User, pg.Password)) << sql;
  WriteSetting(QStringLiteral("U_") + dsn, QString());
  QPointer<TfrmWork> w = OpenWorkWindow(dsn, pg.User, pg.Password);
  ASSERT_TRUE(w->connected);
  QApplication::setActiveWindow(w);
  Editor(w)->setText(QStringLiteral("select * from "));
  Editor(w)->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 14);
  Editor(w)->setFocus();
  ASSERT_TRUE(WaitFor([&] { return Editor(w)->hasFocus(); }, 2000));

  Prompts().AnswerBox(mrYes);
  QTest::keyClick(Editor(w), Qt::Key_Space, Qt::ControlModifier);
  const QStringList entries = Entries(w);
  // Entries are qualified as owner.name, without quotes even where the name needs them.
  for (const char* name : {"shop.customer", "public.Line Item", "shop.v_names"})
    EXPECT_TRUE(entries.contains(QString::fromUtf8(name))) << name;
  EXPECT_TRUE(entries.contains(QStringLiteral("pg_catalog.pg_class"))) << "system tables are tables of the catalog";
  QStringList sorted = entries;
  // Case-insensitive order with ties broken by the case-sensitive comparison; the list must
  // already be in this order.
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  EXPECT_EQ(entries, sorted);
  // Every object in the table collection has its own entry.
  EXPECT_EQ(entries.size(), w->tableCollection.getCount());

  List(w)->setCurrentRow(Row(w, QStringLiteral("public.Line Item")));
  QTest::keyClick(List(w), Qt::Key_F2);
  // Columns come in catalog order here too.
  EXPECT_EQ(Entries(w), QStringList({"line", "sku", "qty"}));
  QTest::keyClick(List(w), Qt::Key_F2);
  List(w)->setCurrentRow(Row(w, QStringLiteral("shop.customer")));
  QTest::keyClick(List(w), Qt::Key_F2);
  EXPECT_EQ(Entries(w), QStringList({"id", "full name"}));
  // The second entry is "full name"; Return inserts it quoted at the caret saved at 14.
  List(w)->item(1)->setSelected(true);
  QTest::keyClick(List(w), Qt::Key_Return);
  EXPECT_EQ(Editor(w)->text(), QStringLiteral("select * from \"full name\""));

  Editor(w)->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 14);
  QTest::keyClick(Editor(w), Qt::Key_Space, Qt::ControlModifier);
  // F2 in the editor goes from the sticky column view back to the tables, shown from the kept
  // list.
  QTest::keyClick(Editor(w), Qt::Key_F2);
  EXPECT_EQ(Entries(w), entries) << "from the column view back to the tables, not read again";
  List(w)->item(Row(w, QStringLiteral("shop.customer")))->setSelected(true);
  List(w)->setFocus();
  QTest::keyClick(List(w), Qt::Key_Return);
  // The caret saved with Ctrl+Space was 14, in front of the column name already there, so the
  // table name lands right before it.
  EXPECT_EQ(Editor(w)->text(), QStringLiteral("select * from shop.customer\"full name\""))
      << "at the caret the list was placed with";
  // A table whose name needs quotes, with its owner: the statement runs.
  Editor(w)->setText(QStringLiteral("select * from "));
  Editor(w)->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 14);
  QTest::keyClick(Editor(w), Qt::Key_Space, Qt::ControlModifier);
  List(w)->clearSelection();
  List(w)->item(Row(w, QStringLiteral("public.Line Item")))->setSelected(true);
  List(w)->setFocus();
  QTest::keyClick(List(w), Qt::Key_Return);
  // The owner and the name are quoted through the connection's QuoteName.
  EXPECT_EQ(Editor(w)->text(), "select * from " + w->db->QuoteName("public", "Line Item"));
  EXPECT_TRUE(ExecOn(dsn, Editor(w)->text(), pg.User, pg.Password)) << Editor(w)->text().toStdString();
  // One question in the whole test, because the catalog was read only once.
  EXPECT_EQ(Prompts().Asked().size(), 1);
  CloseTestWindow(w);
}
