// The editing options of the options dialog, each on a live SQL editor: what the user's keys and
// mouse do with the option on and with it off, and the box the editor cannot carry out.
#include "app/Confedit.h"
#include "app/EditorOptions.h"
#include "app/Find_Rep.h"
#include "app/PConfig.h"
#include "support/FormSupport.h"
#include "support/TestSupport.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using Sci = QsciScintillaBase;

// Fixture for every case below: each test starts from reset global settings and a fresh SQL
// editor, and TearDown resets them again so that no option set by one case reaches the next.
class EditorOptionsTest : public ::testing::Test {
public: // the cases' steps reach the fixture through a reference to it
  // The settings are reset and applied before the editor is made, so ConfigureSQLEditor sets it up
  // from the defaults plus srAllowUndo; Prompts is cleared so that answers queued by an earlier
  // test are gone.
  void SetUp() override {
    Prompts().Clear();
    EasyEditSettings().Reset();
    EasyEditSettings().SourceOptions.insert(srAllowUndo); // as every start adds it
    EasyEditSettings().Apply();
    editor = std::make_unique<QsciScintilla>();
    ConfigureSQLEditor(editor.get());
    // Sized, shown and focused so that text positions map to viewport points for PointOf and the
    // mouse cases, and so that key clicks reach an editor that can take them.
    editor->resize(500, 200);
    editor->show();
    editor->setFocus();
  }
  void TearDown() override {
    // The editor goes first, so the reset and Apply that follow run with no test editor still
    // open.
    editor.reset();
    EasyEditSettings().Reset();
    EasyEditSettings().Apply();
  }
  // The option on or off in the global settings, applied to every editor.
  static void Source(TSourceOption o, bool on) {
    // The void casts give both branches of the conditional the same type, so insert and remove can
    // share one expression; neither change reaches any editor until Apply runs.
    on ? void(EasyEditSettings().SourceOptions.insert(o)) : void(EasyEditSettings().SourceOptions.remove(o));
    EasyEditSettings().Apply();
  }
  // Same as Source, but for the editor options set rather than the source options set; both live
  // in the one global settings object.
  static void Editor(TEditorOption o, bool on) {
    on ? void(EasyEditSettings().Options.insert(o)) : void(EasyEditSettings().Options.remove(o));
    EasyEditSettings().Apply();
  }
  // Sends a Scintilla message straight to the editor, with both parameters defaulting to zero for
  // messages that take none.
  long S(unsigned int m, unsigned long w = 0, long l = 0) { return editor->SendScintilla(m, w, l); }
  void Type(const QString& text) { QTest::keyClicks(editor.get(), text); }
  void Key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(editor.get(), k, m); }
  // The viewport point of a text position.
  QPoint PointOf(long pos) {
    // One pixel right of the character's left edge and half a line down from its top, so a click
    // lands inside the character cell; with x 40, y 0 and a text height of 16 the point is (41,
    // 8).
    return {int(S(Sci::SCI_POINTXFROMPOSITION, 0, pos)) + 1,
            int(S(Sci::SCI_POINTYFROMPOSITION, 0, pos)) + int(S(Sci::SCI_TEXTHEIGHT, 0)) / 2};
  }
  QString Selected() { return EditorSelectedText(editor.get()); }

  std::unique_ptr<QsciScintilla> editor;
};

TEST_F(EditorOptionsTest, GroupUndoUndoesTypingTogetherOrOneCharacterAtATime) {
  for (const bool on : {true, false}) {
    Source(srGroupUndo, on);
    editor->setText(QString());
    // Emptying the undo history after setText leaves only the typed characters to undo, so one
    // undo shows how the keystrokes were grouped.
    S(Sci::SCI_EMPTYUNDOBUFFER);
    Type(QStringLiteral("abc"));
    editor->undo();
    // Grouped, the three keystrokes form one undo step and the text empties; ungrouped, only the
    // last "c" goes.
    EXPECT_EQ(editor->text(), on ? QString() : QStringLiteral("ab")) << "group undo " << on;
  }
}

TEST_F(EditorOptionsTest, OptimalFillWritesIndentationWithTabs) {
  editor->setTabWidth(4);
  for (const bool on : {true, false}) {
    Source(srOptimalFill, on);
    editor->setText(QStringLiteral("x"));
    // Six columns at a tab width of four: with optimal fill one tab covers columns 0 to 3 and two
    // spaces make up the rest; without it, six spaces.
    editor->setIndentation(0, 6);
    EXPECT_EQ(editor->text(), on ? QStringLiteral("\t  x") : QStringLiteral("      x")) << "optimal fill " << on;
  }
}

TEST_F(EditorOptionsTest, UseTabCharacterIsTheTabKeyAfterText) {
  editor->setTabWidth(4);
  // Optimal fill stays off for the whole loop, so only srUseTab decides between a tab character
  // and spaces.
  Source(srOptimalFill, false);
  for (const bool on : {true, false}) {
    Source(srUseTab, on);
    editor->setText(QStringLiteral("ab"));
    S(Sci::SCI_GOTOPOS, 2);
    // The caret sits at column 2, so Tab reaches the next stop at column 4: one tab character, or
    // the two spaces needed to get there.
    Key(Qt::Key_Tab);
    EXPECT_EQ(editor->text(), on ? QStringLiteral("ab\t") : QStringLiteral("ab  ")) << "use tab " << on;
  }
}

TEST_F(EditorOptionsTest, CursorBeyondEofScrollsPastTheLastLine) {
  QString text;
  for (int i = 0; i < 100; ++i)
    text += QStringLiteral("line %1\n").arg(i);
  editor->setText(text);
  for (const bool on : {true, false}) {
    Source(srBeyondEof, on);
    // Asks for the empty last line at the top of the 200-pixel-high view; only with the option on
    // may the view scroll that far.
    editor->setFirstVisibleLine(100);
    if (on)
      EXPECT_EQ(editor->firstVisibleLine(), 100);
    else
      EXPECT_LT(editor->firstVisibleLine(), 100 - 3) << "the last line stays at the bottom";
  }
}

TEST_F(EditorOptionsTest, CursorBeyondEofPutsTheCaretBelowTheTextUntilTypedThere) {
  const QString text = QStringLiteral("select 1\nfrom t");
  // Each case sets both options, puts the caret at the end of "from t", moves, checks that the
  // move alone left the text unmodified, then types "x"; after holds where that "x" ended up, with
  // any line breaks and blanks the editor added to reach the caret.
  const struct {
    const char* name;
    bool beyondEof;
    bool beyondEol;
    std::function<void(EditorOptionsTest&)> move;
    QString after; // the text once "x" is typed
  } cases[] = {
      {"Down, option off", false, false, [](EditorOptionsTest& t) { t.Key(Qt::Key_Down); }, text + "x"},
      {"Down", true, false, [](EditorOptionsTest& t) { t.Key(Qt::Key_Down); }, text + "\nx"},
      {"Down twice on the column", true, true,
       [](EditorOptionsTest& t) {
         // Column 2 of the last line, which starts at position 9; with srBeyondEol as well, two
         // Down keys keep that column on the empty lines below, so "x" follows two newlines and
         // two spaces.
         t.S(Sci::SCI_GOTOPOS, t.S(Sci::SCI_POSITIONFROMLINE, 1) + 2);
         t.Key(Qt::Key_Down);
         t.Key(Qt::Key_Down);
       },
       text + "\n\n  x"},
      {"Down twice, Up once", true, false,
       [](EditorOptionsTest& t) {
         t.Key(Qt::Key_Down);
         t.Key(Qt::Key_Down);
         t.Key(Qt::Key_Up);
       },
       text + "\nx"},
      {"a click two lines below", true, false,
       [](EditorOptionsTest& t) {
         const long lastStart = t.S(Sci::SCI_POSITIONFROMLINE, 1);
         QPoint at = t.PointOf(lastStart);
         // Two text heights below the middle of the last line's first character is the second line
         // under the text, hence the two newlines before "x" when the option is on.
         at.ry() += 2 * int(t.S(Sci::SCI_TEXTHEIGHT, 0));
         QTest::mouseClick(t.editor->viewport(), Qt::LeftButton, Qt::NoModifier, at);
       },
       text + "\n\nx"},
      {"a click below, option off", false, false,
       [](EditorOptionsTest& t) {
         QPoint at = t.PointOf(t.S(Sci::SCI_POSITIONFROMLINE, 1));
         at.ry() += 2 * int(t.S(Sci::SCI_TEXTHEIGHT, 0));
         QTest::mouseClick(t.editor->viewport(), Qt::LeftButton, Qt::NoModifier, at);
       },
       text + "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Source(srBeyondEof, c.beyondEof);
    Source(srBeyondEol, c.beyondEol);
    editor->setText(text);
    // Cleared here so that the isModified check below proves that moving the caret into the space
    // below the text wrote nothing.
    editor->setModified(false);
    S(Sci::SCI_DOCUMENTEND);
    c.move(*this);
    // Moving there changes nothing.
    EXPECT_EQ(editor->text(), text);
    EXPECT_FALSE(editor->isModified());
    Type(QStringLiteral("x"));
    EXPECT_EQ(editor->text(), c.after);
  }
  // Up back to the last line leaves the text as it was.
  Source(srBeyondEof, true);
  editor->setText(text);
  S(Sci::SCI_DOCUMENTEND);
  Key(Qt::Key_Down);
  // After Down and Up the caret is back on the last line with nothing added, so "y" goes straight
  // after "from t".
  Key(Qt::Key_Up);
  Type(QStringLiteral("y"));
  EXPECT_EQ(editor->text(), text + "y");
}

// Each case selects "def" and then moves the caret to 0, which drops the live selection; with the
// option on the block stays kept and marked, and cut, copy and Delete act on it.
TEST_F(EditorOptionsTest, PersistentBlocksKeepTheBlockForCutCopyAndDelete) {
  const QString text = QStringLiteral("abc def ghi");
  const struct {
    const char* name;
    std::function<void(EditorOptionsTest&)> act;
    QString textAfter;
    QString clipboard;
  } cases[] = {
      {"copy", [](EditorOptionsTest& t) { EditorCopy(t.editor.get()); }, text, "def"},
      {"copy key", [](EditorOptionsTest& t) { t.Key(Qt::Key_C, Qt::ControlModifier); }, text, "def"},
      {"cut", [](EditorOptionsTest& t) { EditorCut(t.editor.get()); }, "abc  ghi", "def"},
      {"delete key", [](EditorOptionsTest& t) { t.Key(Qt::Key_Delete); }, "abc  ghi", "unchanged"},
  };
  for (const bool on : {true, false}) {
    Editor(eoPersistentBlocks, on);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (on ? " on" : " off"));
      // A known marker in the clipboard tells a case that writes nothing (Delete, or any action
      // with the option off) from one that copies.
      QGuiApplication::clipboard()->setText(QStringLiteral("unchanged"));
      editor->setText(text);
      S(Sci::SCI_SETSEL, 4, 7); // "def"
      S(Sci::SCI_GOTOPOS, 0);   // the caret moves away: nothing is selected
      ASSERT_FALSE(editor->hasSelectedText());
      long start = 0, end = 0;
      // KeptBlock reports whether a block is kept and fills start and end with its bounds.
      EXPECT_EQ(KeptBlock(editor.get(), start, end), on);
      // Marked in the selection colours.
      EXPECT_EQ(S(Sci::SCI_INDICATORVALUEAT, PersistentBlockIndicator, 5) != 0, on);
      EXPECT_EQ(S(Sci::SCI_INDICATORVALUEAT, PersistentBlockTextIndicator, 5) != 0, on);
      EXPECT_EQ(CutCopyEnabled(editor.get()), on);
      c.act(*this);
      if (on) {
        EXPECT_EQ(editor->text(), c.textAfter);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard);
      } else {
        // Off, only the clipboard is checked: there is neither a selection nor a kept block for
        // the action to use.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("unchanged"));
      }
    }
  }
  // A new block replaces the kept one; the block moves with the text typed before it.
  Editor(eoPersistentBlocks, true);
  editor->setText(text);
  S(Sci::SCI_SETSEL, 4, 7);
  // The second selection, positions 8 to 11, replaces the first as the kept block.
  S(Sci::SCI_SETSEL, 8, 11); // "ghi"
  S(Sci::SCI_GOTOPOS, 0);
  Type(QStringLiteral("--"));
  long start = 0, end = 0;
  ASSERT_TRUE(KeptBlock(editor.get(), start, end));
  // Typing "--" at position 0 pushes the block two characters on, from 8..11 to 10..13, and its
  // bounds follow, so the slice still reads "ghi".
  EXPECT_EQ(editor->text().mid(int(start), int(end - start)), QStringLiteral("ghi"));
  // Turned off, the mark goes.
  Editor(eoPersistentBlocks, false);
  EXPECT_EQ(S(Sci::SCI_INDICATORVALUEAT, PersistentBlockIndicator, int(start)), 0);
}

TEST_F(EditorOptionsTest, KeepTrailingBlanksOrEnterTakesThemOff) {
  for (const bool on : {true, false}) {
    Source(srLeaveTrailSpaces, on);
    editor->setText(QString());
    Type(QStringLiteral("select 1   "));
    // Return after three trailing blanks: with the option off they are taken from the line being
    // ended, with it on they stay.
    Key(Qt::Key_Return);
    Type(QStringLiteral("x"));
    EXPECT_EQ(editor->text(), on ? QStringLiteral("select 1   \nx") : QStringLiteral("select 1\nx")) << on;
  }
}

TEST_F(EditorOptionsTest, OverwriteBlocksReplacesTheSelectionOrTypesAtTheCaret) {
  for (const bool on : {true, false}) {
    Editor(eoOverwriteBlocks, on);
    editor->setText(QStringLiteral("select old"));
    // The caret sits at 10, the end of the selection, so when the option is off and the selection
    // is simply dropped, "new" lands right after "old".
    S(Sci::SCI_SETSEL, 7, 10); // "old", caret at its end
    Type(QStringLiteral("new"));
    EXPECT_EQ(editor->text(), on ? QStringLiteral("select new") : QStringLiteral("select oldnew")) << on;
    // Either way typing leaves no selection behind.
    EXPECT_FALSE(EditorHasSelection(editor.get()));
  }
}

TEST_F(EditorOptionsTest, EnableDraggingKeepsTheSelectionForADragOrLetsItGo) {
  for (const bool on : {true, false}) {
    Editor(eoEnableDragging, on);
    editor->setText(QStringLiteral("select something from t"));
    S(Sci::SCI_SETSEL, 7, 16);
    // Position 10 lies inside the selection of positions 7 to 16, so the press lands on selected
    // text.
    QTest::mousePress(editor->viewport(), Qt::LeftButton, {}, PointOf(10));
    // On, a press inside the selection may start a drag: the selection stays. Off, the caret goes
    // where the press is.
    EXPECT_EQ(EditorHasSelection(editor.get()), on) << on;
    // Released before the next pass so that no button is held when the options change.
    QTest::mouseRelease(editor->viewport(), Qt::LeftButton, {}, PointOf(10));
  }
}

TEST_F(EditorOptionsTest, SearchHighlightMarksEveryMatch) {
  TfrmFindRep* form = FindRepForm();
  for (const bool on : {true, false}) {
    Editor(eoEnableSearchHighlight, on);
    // "a" stands at positions 0, 4 and 8; position 2 holds "b" and must stay unmarked whether the
    // option is on or off.
    editor->setText(QStringLiteral("a b a c a"));
    S(Sci::SCI_GOTOPOS, 0);
    // ShowFor attaches the find form to this editor; DoFind then searches forward from the caret
    // at 0 and reports whether a match was found.
    form->ShowFor(editor.get(), false);
    C<QComboBox>(form, "cmbFind")->setEditText(QStringLiteral("a"));
    C<QRadioButton>(form, "rdbForward")->setChecked(true);
    ASSERT_TRUE(form->DoFind());
    for (const long pos : {0L, 4L, 8L})
      EXPECT_EQ(S(Sci::SCI_INDICATORVALUEAT, SearchMatchIndicator, pos), on ? 1 : 0) << on << " at " << pos;
    EXPECT_EQ(S(Sci::SCI_INDICATORVALUEAT, SearchMatchIndicator, 2), 0);
  }
  form->hide();
}

TEST_F(EditorOptionsTest, EnableSelectionLetsTheUserSelectOrNot) {
  for (const bool on : {true, false}) {
    Editor(eoEnableSelection, on);
    editor->setText(QStringLiteral("select 1"));
    S(Sci::SCI_GOTOPOS, 0);
    // Three Shift+Right presses from position 0 move the caret to 3; only with selection enabled
    // do they also select "sel".
    for (int i = 0; i < 3; ++i)
      Key(Qt::Key_Right, Qt::ShiftModifier);
    // Lets queued events run before the selection is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(Selected(), on ? QStringLiteral("sel") : QString()) << on;
    EXPECT_EQ(S(Sci::SCI_GETCURRENTPOS), 3) << "the caret moves either way";
  }
}

TEST_F(EditorOptionsTest, DoubleClickSelectsTheLine) {
  for (const bool on : {true, false}) {
    Editor(eoDblClickLine, on);
    editor->setText(QStringLiteral("select something\nfrom t"));
    S(Sci::SCI_GOTOPOS, 9);
    // The editor's notification of a double click at position 9 of line 0 (the offscreen platform
    // does not time clicks reliably enough for the editor to see a double click in them).
    emit editor->SCN_DOUBLECLICK(9, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(Selected(), on ? QStringLiteral("select something\n") : QString()) << on;
  }
}

TEST_F(EditorOptionsTest, ForceCutAndCopyTakesTheCaretsLine) {
  for (const bool on : {true, false}) {
    Editor(eoForceCutCopy, on);
    editor->setText(QStringLiteral("select 1\nselect 2\n"));
    S(Sci::SCI_GOTOPOS, 11); // in the second line, nothing selected
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    EXPECT_EQ(CutCopyEnabled(editor.get()), on);
    Key(Qt::Key_C, Qt::ControlModifier);
    // On, Ctrl+C with nothing selected copies the caret's whole line, newline included.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), on ? QStringLiteral("select 2\n") : QStringLiteral("before")) << on;
    EditorCut(editor.get());
    EXPECT_EQ(editor->text(), on ? QStringLiteral("select 1\n") : QStringLiteral("select 1\nselect 2\n")) << on;
  }
}

// The options dialog: every box acts but one, which is disabled and says why; Ok reaches the
// editors that are open.
TEST_F(EditorOptionsTest, DialogBoxesReachTheOpenEditors) {
  // A fresh dialog, so its boxes show the reset settings from SetUp.
  TfrmConfig dlg;
  const auto box = [&dlg](const char* name) { return C<QCheckBox>(&dlg, name); };
  const struct {
    const char* box;
    bool acts;
  } boxes[] = {{"chkCursorThruTabs", false},   {"chkOptimalFill", true},         {"chkGroupUndo", true},
               {"chkCursorBeyondEOF", true},   {"chkKeepTrailingBlanks", true},  {"chkPersistentBlocks", true},
               {"chkOverwriteBlocks", true},   {"chkEnableDragging", true},      {"chkEnableSearchHighlight", true},
               {"chkEnableSelection", true},   {"chkDoubleClickLine", true},     {"chkForceCutAndCopy", true}};
  for (const auto& b : boxes) {
    // Each box that acts is enabled with no tooltip; the one that does not is disabled and its
    // tooltip carries the reason.
    EXPECT_EQ(box(b.box)->isEnabled(), b.acts) << b.box;
    EXPECT_EQ(box(b.box)->toolTip().isEmpty(), b.acts) << b.box;
  }
  EXPECT_TRUE(box("chkCursorThruTabs")->toolTip().startsWith(QStringLiteral("Not available: ")));
  EXPECT_FALSE(box("chkCursorThruTabs")->isChecked()) << "shown as the editor behaves";

  // Unchecking these two and pressing Ok must change the editor already open: below, typing is
  // undone one character at a time and a selection is no longer replaced.
  box("chkGroupUndo")->setChecked(false);
  box("chkOverwriteBlocks")->setChecked(false);
  ASSERT_TRUE(dlg.btnOkClick());
  EXPECT_TRUE(EasyEditSettings().SourceOptions.contains(srCursorThroughTabs)) << "a disabled box changes nothing";
  editor->setText(QString());
  Type(QStringLiteral("ab"));
  editor->undo();
  // Group undo is off, so undo removes only "b".
  EXPECT_EQ(editor->text(), QStringLiteral("a"));
  S(Sci::SCI_SETSEL, 0, 1);
  // "a" is selected with the caret at 1; overwrite blocks are off, so "c" goes after it rather
  // than replacing it.
  Type(QStringLiteral("c"));
  EXPECT_EQ(editor->text(), QStringLiteral("ac"));
}

// Settings files written while these two boxes did nothing hold them off; the editors then kept
// trailing blanks and replaced selections, and still do.
TEST(EditorOptionsFile, OlderFilesKeepWhatTheEditorsDid) {
  const QString file = TestTmpDir() + QStringLiteral("/older-editor-settings.cfg");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The option lists name neither srLeaveTrailSpaces nor eoOverwriteBlocks.
    f.write("[Editor]\nSourceOptions=srAutoIndent, srGroupUndo\nOptions=eoPaintGutter, eoEnableSelection\n");
  }
  TEasyEditSettings s;
  ASSERT_TRUE(s.LoadFromFile(file));
  // Though absent from the file, both are on after loading it.
  EXPECT_TRUE(s.SourceOptions.contains(srLeaveTrailSpaces));
  EXPECT_TRUE(s.Options.contains(eoOverwriteBlocks));
  // Written again, the file says what the user chose from now on.
  s.SourceOptions.remove(srLeaveTrailSpaces);
  s.Options.remove(eoOverwriteBlocks);
  // Saved through SaveToFile with both removed, the file reloads with both still off, unlike the
  // hand-written one above.
  ASSERT_TRUE(s.SaveToFile(file));
  TEasyEditSettings again;
  ASSERT_TRUE(again.LoadFromFile(file));
  EXPECT_FALSE(again.SourceOptions.contains(srLeaveTrailSpaces));
  EXPECT_FALSE(again.Options.contains(eoOverwriteBlocks));
}

} // namespace
