// The query window's editor commands on a real data source: comment and indent blocks, the caret
// position, the editor popup and its rules, Check Syntax on a prepared statement, native SQL,
// Format SQL, Convert to Code, highlighted copies as HTML and RTF, and the history window.
#include "test_work_shared.h"

#include "app/Main.h"
#include "app/PConfig.h"
#include "app/Sql2Code.h"
#include "app/cmdHist.h"
#include "export/HTMLWiz.h"
#include "support/FormSupport.h"


#include <Qsci/qscilexer.h>

#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QTest>

namespace {

class EditCmdsTest : public ::testing::Test {
protected:
  // Each test starts from cleared prompts, reset settings and debug mode off, on a fresh SQLite
  // database whose table t holds two rows; the row count checked after Check Syntax on a delete
  // relies on those two rows.
  void SetUp() override {
    Prompts().Clear();
    ResetWorkSettings();
    DebugMode = false;
    dsn = NewSqliteDsn(&path, QStringLiteral("edit"));
    ASSERT_TRUE(ExecOn(dsn, QStringLiteral("create table t(id integer, name varchar(20))")));
    ASSERT_TRUE(ExecOn(dsn, QStringLiteral("insert into t values (1,'one'),(2,'two')")));
    w = OpenWorkWindow(dsn);
    ASSERT_TRUE(w->connected);
    // Undo collection is switched on so that the single-undo checks after Comment and Uncomment
    // see the editor's own undo history.
    Ed()->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1);
  }
  // DebugMode is global and the popup test sets it; turning it off again keeps Check Syntax hidden
  // for the next test.
  void TearDown() override {
    DebugMode = false;
    CloseTestWindow(w);
  }
  QsciScintilla* Ed() { return Editor(w); }
  QAction* PopupItem(const char* name) { return Ctl<QAction>(w, name); }
  // Splits on '\n' only, so a trailing newline would show as a last empty entry.
  QStringList Lines() { return Ed()->text().split(u'\n'); }

  QString dsn, path;
  QPointer<TfrmWork> w;
};

// Five short lines, so that block edits on the middle three can be told apart from the untouched
// first and last lines.
const QString FiveLines = QStringLiteral("one\ntwo\nthree\nfour\nfive");

} // namespace

TEST_F(EditCmdsTest, CommentAndUncommentBlocks) {
  struct Case {
    const char* name;
    QString text;
    int lineFrom, indexFrom, lineTo, indexTo; // lineTo < 0: the caret at (lineFrom, indexFrom)
    bool comment;
    QString expected;
  };
  const QList<Case> cases = {
      {"middle of line 2 to middle of line 4", FiveLines, 1, 1, 3, 2, true,
       "one\n-- two\n-- three\n-- four\nfive"},
      {"no selection: the caret's line", FiveLines, 2, 3, -1, 0, true, "one\ntwo\n-- three\nfour\nfive"},
      {"a selection that ends at the start of a line includes it", FiveLines, 0, 0, 2, 0, true,
       "-- one\n-- two\n-- three\nfour\nfive"},
      {"uncomment: --x, -- x, ---x, an indented comment and plain text",
       "--x\n-- x\n---x\n  -- y\nz", 0, 0, 4, 1, false, "x\nx\n-x\n  -- y\nz"},
      {"uncomment the caret's line", "-- a\n-- b", 1, 0, -1, 0, false, "-- a\nb"},
  };
  for (const Case& c : cases) {
    Ed()->setText(c.text);
    // A negative lineTo means a bare caret, which makes the command act on the caret's line alone.
    if (c.lineTo < 0)
      Ed()->setCursorPosition(c.lineFrom, c.indexFrom);
    else
      Ed()->setSelection(c.lineFrom, c.indexFrom, c.lineTo, c.indexTo);
    if (c.comment)
      w->CommentBlock();
    else
      w->UncommentBlock();
    EXPECT_EQ(Ed()->text(), c.expected) << c.name;
    // The block is one step of undo.
    Ed()->undo();
    EXPECT_EQ(Ed()->text(), c.text) << c.name << ": one undo";
  }

  // The selection keeps its text, so that Uncomment can follow Comment.
  Ed()->setText(FiveLines);
  // The selection starts inside "two" and ends inside "four", as in the first case.
  Ed()->setSelection(1, 1, 3, 2);
  w->CommentBlock();
  EXPECT_EQ(Ed()->selectedText(), QStringLiteral("wo\n-- three\n-- fo"));
  w->UncommentBlock();
  EXPECT_EQ(Ed()->text(), FiveLines);
  // Uncomment shrinks the selection back to its first text.
  EXPECT_EQ(Ed()->selectedText(), QStringLiteral("wo\nthree\nfo"));

  // Only on the Query tab.
  Ed()->setText(FiveLines);
  Ed()->setCursorPosition(0, 0);
  // With the Catalog tab current, CommentBlock leaves the text as it was; the Query tab is put
  // back afterwards.
  Ctl<QTabWidget>(w, "pgcMain")->setCurrentWidget(Ctl<QWidget>(w, "tbCatalog"));
  w->CommentBlock();
  EXPECT_EQ(Ed()->text(), FiveLines);
  Ctl<QTabWidget>(w, "pgcMain")->setCurrentWidget(Ctl<QWidget>(w, "tbQuery"));
}

TEST_F(EditCmdsTest, IndentAndUndentByTheBlockIndent) {
  Ed()->setIndentationsUseTabs(false);
  // The width comes from the fixture's reset settings; spaces rather than tabs are set so lines
  // compare as plain text.
  EXPECT_EQ(Ed()->indentationWidth(), 4) << "the setting BlockIndent, 4 by default";
  Ed()->setText(FiveLines);
  Ed()->setSelection(1, 1, 3, 0); // ends at the start of line 4: that line stays
  w->IndentBlock(false);
  EXPECT_EQ(Lines(), QStringList({"one", "    two", "    three", "four", "five"}));
  w->IndentBlock(false);
  // A second indent followed by an undent returns to one level.
  w->IndentBlock(true);
  EXPECT_EQ(Lines(), QStringList({"one", "    two", "    three", "four", "five"}));
  Ed()->setCursorPosition(2, 0);
  w->IndentBlock(true);
  EXPECT_EQ(Lines(), QStringList({"one", "    two", "three", "four", "five"}));
  // Not on the result side.
  Ctl<QTabWidget>(w, "pgcMain")->setCurrentWidget(Ctl<QWidget>(w, "tbResult"));
  // On the Result tab IndentBlock leaves the editor text unchanged.
  w->IndentBlock(false);
  EXPECT_EQ(Lines(), QStringList({"one", "    two", "three", "four", "five"}));
}

TEST_F(EditCmdsTest, CaretPositionInTheFirstPanel) {
  Ed()->setText(QStringLiteral("select 1\n\u00e9t\u00e9 x\nfrom t"));
  Ed()->setCursorPosition(2, 0);
  // Lines count from 1, positions from 0.
  EXPECT_EQ(w->StatusText(0), QStringLiteral("Line 3, Pos 0"));
  Ed()->setCursorPosition(1, 4); // after two accented letters: characters, not bytes
  // In "été x", index 4 lies past "été " counted in characters; counted in UTF-8 bytes the same
  // point would be 6.
  EXPECT_EQ(w->StatusText(0), QStringLiteral("Line 2, Pos 4"));
  // A selection counts from its start.
  Ed()->setSelection(2, 3, 0, 2);
  EXPECT_EQ(w->StatusText(0), QStringLiteral("Line 1, Pos 2"));

  // The result text on the Result tab.
  Ctl<QTabWidget>(w, "pgcMain")->setCurrentWidget(Ctl<QWidget>(w, "tbResult"));
  w->answerText->setPlainText(QStringLiteral("a\nbcd\nef"));
  QTextCursor cursor = w->answerText->textCursor();
  // In "a\nbcd\nef", position 4 counts 'a', the break, 'b' and 'c', so the caret sits on the
  // second line after two characters.
  cursor.setPosition(4); // "bc|d"
  w->answerText->setTextCursor(cursor);
  EXPECT_EQ(w->StatusText(0), QStringLiteral("Line 2, Pos 2"));
}

TEST_F(EditCmdsTest, CaretPositionCountsTheSpaceBeyondTheLinesEnd) {
  EasyEditSettings().SourceOptions.insert(srBeyondEol);
  EasyEditSettings().Apply();
  Ed()->setText(QStringLiteral("select name from customers\nx"));
  Ed()->setFocus();
  Ed()->setCursorPosition(0, 26);
  EXPECT_EQ(w->StatusText(0), QStringLiteral("Line 1, Pos 26"));
  // With srBeyondEol set, each Right press past the end moves into virtual space: 26 + 4 = 30.
  for (int i = 0; i < 4; ++i)
    QTest::keyClick(Ed(), Qt::Key_Right);
  Ed()->viewport()->repaint(); // the editor tells of the move when it draws it
  EXPECT_EQ(w->StatusText(0), QStringLiteral("Line 1, Pos 30"));
  // Below the last line ("Cursor beyond EOF"): its row and column.
  EasyEditSettings().SourceOptions.insert(srBeyondEof);
  EasyEditSettings().Apply();
  Ed()->setCursorPosition(1, 1);
  // Down from the last line "x" reaches a virtual third line and keeps column 1, because
  // srBeyondEof is set.
  QTest::keyClick(Ed(), Qt::Key_Down);
  EXPECT_EQ(w->StatusText(0), QStringLiteral("Line 3, Pos 1"));
  // Both options are removed and applied again, so the caret no longer moves beyond the text.
  EasyEditSettings().SourceOptions.remove(srBeyondEol);
  EasyEditSettings().SourceOptions.remove(srBeyondEof);
  EasyEditSettings().Apply();
}

TEST_F(EditCmdsTest, IndentAndUnindentActOnTheKeptBlock) {
  EasyEditSettings().Options.insert(eoPersistentBlocks);
  EasyEditSettings().Apply();
  Ed()->setIndentationsUseTabs(false);
  Ed()->setText(FiveLines);
  Ed()->setSelection(1, 1, 3, 0);
  // Moving the caret drops Scintilla's selection, yet with eoPersistentBlocks the block from (1,1)
  // to (3,0) is remembered.
  Ed()->setCursorPosition(4, 2); // the caret moves away; the block stays
  ASSERT_FALSE(Ed()->hasSelectedText());
  w->IndentBlock(false);
  EXPECT_EQ(Lines(), QStringList({"one", "    two", "    three", "four", "five"}));
  w->IndentBlock(true);
  // Undent on the same kept block restores the five lines.
  EXPECT_EQ(Lines(), FiveLines.split(u'\n'));
  // Off: the caret's line.
  EasyEditSettings().Options.remove(eoPersistentBlocks);
  EasyEditSettings().Apply();
  Ed()->setCursorPosition(4, 2);
  // Without persistent blocks the old block is forgotten and the caret's line, "five", is
  // indented.
  w->IndentBlock(false);
  EXPECT_EQ(Lines(), QStringList({"one", "two", "three", "four", "    five"}));
}

TEST_F(EditCmdsTest, ThePopupAndItsRules) {
  QStringList items;
  // Separators are recorded as "-" so the expected list shows where the menu's groups break.
  for (QAction* a : w->ppmQuery->actions())
    items << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(items, QStringList({"Cut", "Copy", "Extended Copy", "Paste", "-", "Show History", "Show Table Tip", "-",
                                "Format SQL", "Run Query", "Generate Insert Scripts", "Publish To HTML", "Get Native SQL",
                                "Check Syntax", "-", "Commit Transaction", "Rollback Transaction"}));
  QStringList extended;
  // Extended Copy holds a submenu of its own, found by object name under the popup.
  for (QAction* a : Ctl<QMenu>(w->ppmQuery, "ExtendedCopy1")->actions())
    extended << a->text();
  EXPECT_EQ(extended, QStringList({"Convert to Code", "Rich Text", "HTML"}));

  Ed()->setText(QStringLiteral("select 1"));
  // The enabling rules are applied by ppmQueryPopup, called directly instead of opening the menu.
  w->ppmQueryPopup();
  // Nothing is selected after setText, so Cut and Copy start disabled.
  EXPECT_FALSE(PopupItem("Cut1")->isEnabled());
  EXPECT_FALSE(PopupItem("Copy1")->isEnabled());
  EXPECT_FALSE(PopupItem("ShowHistory1")->isEnabled()) << "nothing run yet";
  EXPECT_FALSE(PopupItem("CheckSyntax1")->isVisible()) << "debug mode only";
  EXPECT_FALSE(PopupItem("pmCommit")->isEnabled()) << "auto-commit is on";
  EXPECT_FALSE(PopupItem("pmRollback")->isEnabled());

  // One finished run fills the history, selectAll gives a selection and DebugMode shows Check
  // Syntax, so the second pass finds each of these items on.
  ASSERT_TRUE(RunScript(w, QStringLiteral("select 1")));
  Ed()->selectAll();
  DebugMode = true;
  w->ppmQueryPopup();
  EXPECT_TRUE(PopupItem("Cut1")->isEnabled());
  EXPECT_TRUE(PopupItem("Copy1")->isEnabled());
  EXPECT_TRUE(PopupItem("ShowHistory1")->isEnabled());
  EXPECT_TRUE(PopupItem("CheckSyntax1")->isVisible());

  // "Publish To HTML" opens the Web Publishing Wizard on the editor's text.
  Ed()->setText(QStringLiteral("select 3 as x"));
  QString published;
  // The handler runs when the wizard appears; it keeps the SQL the wizard was handed and rejects
  // it.
  WhenShown<TfrmHTML>([&](TfrmHTML* f) {
    published = f->SQL();
    f->reject();
  });
  PopupItem("PublishToHTML1")->trigger();
  EXPECT_EQ(published, QStringLiteral("select 3 as x"));

  // The items that act on the editor.
  Ed()->setText(QStringLiteral("select 2"));
  Ed()->selectAll();
  PopupItem("Copy1")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("select 2"));
  // Cut after Copy empties the editor while the clipboard keeps "select 2" for Paste.
  PopupItem("Cut1")->trigger();
  EXPECT_TRUE(Ed()->text().isEmpty());
  PopupItem("Paste1")->trigger();
  EXPECT_EQ(Ed()->text(), QStringLiteral("select 2"));
  // Run works in the background; once running clears, the history can be read, and history.first()
  // is the newest entry.
  PopupItem("Run1")->trigger();
  ASSERT_TRUE(WaitFor([&] { return !w->running; }));
  EXPECT_EQ(w->history.first(), QStringLiteral("select 2"));
}

TEST_F(EditCmdsTest, CheckSyntaxListsTheColumnsWithoutRunning) {
  // Inline results off puts the window in grid mode, which is why the listing's visibility is
  // checked below.
  w->SetInlineResults(false);
  Ed()->setText(QStringLiteral("select id, name from t where id > 0"));
  w->CheckSyntax();
  EXPECT_EQ(Ctl<QTabWidget>(w, "pgcMain")->currentWidget(), Ctl<QWidget>(w, "tbResult"));
  EXPECT_TRUE(w->answerText->isVisibleTo(w)) << "the listing shows in grid mode too";
  const QStringList lines = AnswerLines(w);
  // Each field takes eight lines: six attribute lines, a rule of 48 dashes and a blank. Two fields
  // give 16 lines and the total line makes 17, and the second field starts at index 8.
  ASSERT_EQ(lines.size(), 17) << w->answerText->toPlainText().toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("Field Number:    1"));
  EXPECT_EQ(lines[1], QStringLiteral("Field Name:      id"));
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Type Name:       ")));
  EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Field Size:      ")));
  EXPECT_EQ(lines[4], QStringLiteral("SQL Type Number  4"));
  EXPECT_EQ(lines[5], QStringLiteral("Is it BLOB:      NO"));
  EXPECT_EQ(lines[6], QString(48, u'-'));
  EXPECT_EQ(lines[7], QString());
  EXPECT_EQ(lines[8], QStringLiteral("Field Number:    2"));
  EXPECT_EQ(lines[9], QStringLiteral("Field Name:      name"));
  EXPECT_EQ(lines[16], QStringLiteral("Total number of fields:  2"));
  // A successful check asks nothing.
  EXPECT_TRUE(Prompts().Asked().isEmpty());

  // A statement without result columns is not run: the box, and the rows are still there.
  Ed()->setText(QStringLiteral("delete from t"));
  w->CheckSyntax();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList(QStringLiteral("Could not get the result columns")));
  // The count is still the two rows from SetUp, so the delete was prepared but not run.
  EXPECT_EQ(QueryValue(dsn, QStringLiteral("select count(*) from t")), QStringLiteral("2"));

  // A statement the driver cannot prepare: its error in the messages, nothing else.
  Prompts().Clear();
  // The check before may have switched to Result; setting the Query tab first lets the tab check
  // below show that a failed prepare does not switch.
  Ctl<QTabWidget>(w, "pgcMain")->setCurrentWidget(Ctl<QWidget>(w, "tbQuery"));
  Ed()->setText(QStringLiteral("select nosuch from t"));
  w->CheckSyntax();
  EXPECT_TRUE(Prompts().Asked().isEmpty());
  EXPECT_EQ(Ctl<QTabWidget>(w, "pgcMain")->currentWidget(), Ctl<QWidget>(w, "tbQuery"));
  // The driver's error text names the unknown column.
  EXPECT_TRUE(w->messagesText->toPlainText().contains(QStringLiteral("nosuch"))) << w->messagesText->toPlainText().toStdString();

  // The main statement is free again after each: the window runs a script.
  ASSERT_TRUE(RunScript(w, QStringLiteral("select name from t order by id")));
  EXPECT_EQ(ResultGridModel(w, 1)->Cell(1, 2), QStringLiteral("two"));
}

// (The SQLite3 driver gives the text back as it is, and writes into the input buffer past the
// text: the run stays clean under the address sanitizer.)
TEST_F(EditCmdsTest, NativeSqlOfTheWholeText) {
  Ed()->setText(QStringLiteral("select {fn ucase(name)} from t"));
  // Only the first six characters, "select", are selected, yet the command converts the whole
  // text.
  Ed()->setSelection(0, 0, 0, 6);
  w->GetNativeSQL1Click();
  // The expected text comes from a separate direct connection on the same DSN, so the check holds
  // whatever the driver returns for the escape.
  const QString expected = [&] {
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), dsn, true);
    return db.NativeSQL(QStringLiteral("select {fn ucase(name)} from t"));
  }();
  // A non-empty result keeps the comparison from passing on two empty strings.
  EXPECT_FALSE(expected.isEmpty());
  EXPECT_EQ(Ed()->text(), expected) << "the whole text, selection or not";
}

TEST_F(EditCmdsTest, FormatSqlSelectionOrWholeText) {
  Ed()->setText(QStringLiteral("-- keep\nselect a, 'x, from y' from t where a = 1 and b = 2"));
  Ed()->setSelection(1, 0, 1, 52);
  PopupItem("ppmFormatSQL")->trigger();
  EXPECT_EQ(Ed()->text(), QStringLiteral("-- keep\nSELECT a,\n\t 'x, from y' \nFROM t \nWHERE a = 1 \n\tAND b = 2\n"));

  Ed()->setText(QStringLiteral("select 1 from t"));
  // With only a caret, the whole text is formatted.
  Ed()->setCursorPosition(0, 10);
  PopupItem("ppmFormatSQL")->trigger();
  EXPECT_EQ(Ed()->text(), QStringLiteral("SELECT 1 \nFROM t\n"));
  int line = -1, index = -1;
  // After formatting the whole text the caret is at (0,0) and nothing is selected.
  Ed()->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(Ed()->hasSelectedText());
}

TEST_F(EditCmdsTest, ConvertToCodeGetsTheTrimmedText) {
  QString shown;
  // The handler copies the generated code out of the dialog and closes it with its Close button.
  WhenShown<TfrmSql2Code>([&](TfrmSql2Code* f) {
    shown = Ctl<QPlainTextEdit>(f, "txtAnswer")->toPlainText();
    Ctl<QAbstractButton>(f, "btnClose")->click();
  });
  Ed()->setText(QStringLiteral("\n  select *\nfrom t  \n\n"));
  PopupItem("ConverttoCode1")->trigger();
  // The whole text is trimmed first, so the leading break and spaces and the trailing spaces and
  // blank lines go. The first line assigns sqlstr and ends with & vbCrLf, and the last appends to
  // sqlstr.
  EXPECT_EQ(shown, QStringLiteral("sqlstr = \"select *\" & vbCrLf\nsqlstr = sqlstr & \"from t\""));
}

TEST_F(EditCmdsTest, HighlightedCopiesAsHtmlAndRtf) {
  QsciLexer* lexer = Ed()->lexer();
  ASSERT_NE(lexer, nullptr);
  // The keyword and literal colours must differ, or the span checks below could not tell a keyword
  // from a string.
  const QColor keyword = lexer->color(tresword);
  const QColor literal = lexer->color(tstring);
  ASSERT_NE(keyword, literal);
  Ed()->setText(QStringLiteral("select 'a<b & \u00e9{}' from t\nwhere 1"));

  // Nothing without a selection.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  // Without a selection both commands leave "before" on the clipboard.
  w->HTML1Click();
  w->RichText1Click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  EXPECT_TRUE(w->GetSelectionAsHTML().isEmpty());

  Ed()->selectAll();
  const QString html = w->GetSelectionAsHTML();
  EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
  const QString keywordSpan = QStringLiteral("<span style=\"color: ") + keyword.name();
  // The keyword span is accepted with or without font-weight, so the check holds whether or not
  // the keyword style is bold.
  EXPECT_TRUE(html.contains(keywordSpan + QStringLiteral("; font-weight: bold\">select</span>")) ||
              html.contains(keywordSpan + QStringLiteral("\">select</span>")))
      << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("<span style=\"color: ") + literal.name()));
  EXPECT_TRUE(html.contains(QStringLiteral("'a&lt;b &amp; \u00e9{}'")));
  EXPECT_TRUE(html.contains(QStringLiteral("</span> t\n<span"))) << "the line break stays in the <pre> block";
  w->HTML1Click();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasHtml());
  // The clipboard carries both the HTML, identical to GetSelectionAsHTML, and the plain selected
  // text.
  EXPECT_EQ(data->html(), html);
  EXPECT_EQ(data->text(), Ed()->selectedText());

  const QString rtf = w->GetSelectionAsRTF();
  EXPECT_TRUE(rtf.startsWith(QStringLiteral("{\\rtf1")));
  EXPECT_TRUE(rtf.trimmed().endsWith(u'}'));
  // The colour table entry for the keyword colour, its components written in decimal.
  const QString keywordColor =
      QStringLiteral("\\red%1\\green%2\\blue%3;").arg(keyword.red()).arg(keyword.green()).arg(keyword.blue());
  EXPECT_TRUE(rtf.contains(keywordColor)) << rtf.toStdString();
  EXPECT_TRUE(rtf.contains(QStringLiteral("'a<b & \\u233?\\{\\}'"))) << "braces escaped, non-ASCII as \\u";
  EXPECT_TRUE(rtf.contains(QStringLiteral("\\par\n"))) << "the line break";
  // Braces balance.
  int depth = 0;
  // A backslash skips the next character, so escaped braces such as \{ are not counted; the depth
  // must never drop below zero and must end at zero.
  for (int i = 0; i < rtf.size(); ++i) {
    if (rtf.at(i) == u'\\') {
      ++i;
      continue;
    }
    depth += rtf.at(i) == u'{' ? 1 : rtf.at(i) == u'}' ? -1 : 0;
    EXPECT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);
  w->RichText1Click();
  data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  // The RTF is stored under the text/rtf type and read back as UTF-8.
  EXPECT_EQ(QString::fromUtf8(data->data(QStringLiteral("text/rtf"))), rtf);
  EXPECT_EQ(data->text(), Ed()->selectedText());
}

TEST_F(EditCmdsTest, HistoryWindowShowsAndRunsAgain) {
  // Nothing run: nothing to show.
  w->ShowHistory();
  // With an empty history, Show History creates no window at all.
  EXPECT_TRUE(w->historyForm.isNull());

  for (const char* sql : {"select 'first' as v", "select 'second' as v", "select 'third' as v"})
    ASSERT_TRUE(RunScript(w, QString::fromLatin1(sql)));
  w->ShowHistory();
  // historyForm is a guarded pointer, so the cast also checks that the window was made.
  auto* form = qobject_cast<TfrmCmdHistory*>(w->historyForm.data());
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->isModal());
  // The window is modeless and stays on top, so the query window can run entries while it is open.
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Command History"));
  QStringList numbers;
  for (int i = 0; i < Ctl<QComboBox>(form, "cmbCmdNumber")->count(); ++i)
    numbers << Ctl<QComboBox>(form, "cmbCmdNumber")->itemText(i);
  // Entries are numbered from 1 with the newest first, which is why the editor shows "select
  // 'third' as v".
  EXPECT_EQ(numbers, QStringList({"1", "2", "3"}));
  EXPECT_EQ(Ctl<QsciScintilla>(form, "txtMain")->text(), QStringLiteral("select 'third' as v"));

  // Entry 2, run again: its result, no new history entry, the window stays open.
  Ctl<QComboBox>(form, "cmbCmdNumber")->setCurrentIndex(1);
  // Qt emits activated only on a user's choice, not on setCurrentIndex, so the signal is emitted
  // by hand to load entry 2.
  emit Ctl<QComboBox>(form, "cmbCmdNumber")->activated(1);
  EXPECT_EQ(Ctl<QsciScintilla>(form, "txtMain")->text(), QStringLiteral("select 'second' as v"));
  Ctl<QAbstractButton>(form, "btnRunAgain")->click();
  ASSERT_TRUE(WaitFor([&] { return !w->running; }));
  EXPECT_EQ(ResultGridModel(w, 1)->Cell(1, 1), QStringLiteral("second"));
  // Running an entry again leaves three entries, with "third" still first.
  EXPECT_EQ(w->history.size(), 3);
  EXPECT_EQ(w->history.first(), QStringLiteral("select 'third' as v"));
  EXPECT_TRUE(form->isVisible());

  // An index the history does not hold is ignored.
  SendMessage(w, WM_RUN_HISTORY_ENTRY, 7, 0);
  // The history holds three entries, so index 7 is out of range and nothing starts.
  EXPECT_FALSE(w->running);

  // Copy: the whole entry, the caret back in place, no selection.
  Ctl<QsciScintilla>(form, "txtMain")->setCursorPosition(0, 7);
  // Copy takes the whole entry although the caret sits at column 7, then puts the caret back there
  // with no selection.
  Ctl<QAbstractButton>(form, "btnCopy2Clipboard")->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("select 'second' as v"));
  int line = -1, index = -1;
  Ctl<QsciScintilla>(form, "txtMain")->getCursorPosition(&line, &index);
  EXPECT_EQ(index, 7);
  EXPECT_FALSE(Ctl<QsciScintilla>(form, "txtMain")->hasSelectedText());

  // Close hides; the next Show History shows the same window, filled again.
  Ctl<QAbstractButton>(form, "btnClose")->click();
  EXPECT_FALSE(form->isVisible());
  ASSERT_TRUE(RunScript(w, QStringLiteral("select 'fourth' as v")));
  w->ShowHistory1Click();
  // Show History reuses the hidden window instead of making a new one.
  EXPECT_EQ(w->historyForm.data(), form);
  EXPECT_TRUE(form->isVisible());
  // It is refilled on showing, now listing four entries with "fourth" as the newest.
  EXPECT_EQ(Ctl<QComboBox>(form, "cmbCmdNumber")->count(), 4);
  EXPECT_EQ(Ctl<QsciScintilla>(form, "txtMain")->text(), QStringLiteral("select 'fourth' as v"));
}

TEST_F(EditCmdsTest, MaxHistoryBelowOneKeepsOne) {
  // A MaxHistory of 0 still keeps one entry.
  WriteSetting(QStringLiteral("MaxHistory"), QStringLiteral("0"));
  ASSERT_TRUE(RunScript(w, QStringLiteral("select 1")));
  ASSERT_TRUE(RunScript(w, QStringLiteral("select 2")));
  // Only the later run remains.
  EXPECT_EQ(w->history, QStringList(QStringLiteral("select 2")));
}

TEST_F(EditCmdsTest, CheckSyntaxOnPostgreSql) {
  KORVEL_REQUIRE_PG();
  const TPgInfo pg = PgInfo();
  QPointer<TfrmWork> pgw = OpenWorkWindow(pg.Dsn, pg.User, pg.Password);
  ASSERT_TRUE(pgw->connected);
  Editor(pgw)->setText(QStringLiteral("select 1::int4 as a, 'x'::varchar(12) as b, 'long'::text as c"));
  pgw->CheckSyntax();
  const QStringList lines = AnswerLines(pgw);
  // Three fields at eight lines each, plus the total line, give 25; field 2's type name is at 8 +
  // 2 = 10.
  ASSERT_EQ(lines.size(), 25) << pgw->answerText->toPlainText().toStdString();
  EXPECT_EQ(lines[1], QStringLiteral("Field Name:      a"));
  EXPECT_EQ(lines[2], QStringLiteral("Type Name:       int4"));
  EXPECT_EQ(lines[10], QStringLiteral("Type Name:       varchar"));
  EXPECT_EQ(lines[24], QStringLiteral("Total number of fields:  3"));
  // The window runs a script on the statement afterwards.
  ASSERT_TRUE(RunScript(pgw, QStringLiteral("select 41 + 1")));

  EXPECT_EQ(ResultGridModel(pgw, 1)->Cell(1, 1), QStringLiteral("42"));
  CloseTestWindow(pgw);
}

// The main window's Edit and View items reach the active query window, also by their keys.
TEST(EditMenu, ItemsAndKeysReachTheActiveWindow) {
  // Keeps the application running when the main form closes at the end.
  QApplication::setQuitOnLastWindowClosed(false);
  Prompts().Clear();
  ResetWorkSettings();
  WriteSetting(QStringLiteral("AskAssoc"), QStringLiteral("No"));
  const QString dsn = NewSqliteDsn(nullptr, QStringLiteral("menu"));
  // The arguments carry the SQLite DSN after -d and the user after -u, as a command line would.
  auto form = std::make_unique<TMainForm>(
      QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("-d") + dsn, QStringLiteral("-utester")});
  form->tmrMain->stop();
  form->resize(900, 700);
  form->show();
  auto item = [&](const char* name) { return Ctl<QAction>(form.get(), name); };
  EXPECT_EQ(item("CommentBlock1")->shortcut(), QKeySequence(QStringLiteral("Ctrl+B")));
  EXPECT_EQ(item("UncommentBlock1")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+B")));
  EXPECT_EQ(item("IndentCode1")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+I")));
  EXPECT_EQ(item("UndentCode1")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+U")));
  EXPECT_EQ(item("QueryHistory1")->text(), QStringLiteral("&Query History"));

  // New opens a query window; processing events lets it become the active one.
  item("FileNewItem")->trigger();
  QCoreApplication::processEvents();
  QPointer<TfrmWork> w = form->ActiveWork();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->connected);
  QsciScintilla* ed = Editor(w);
  ed->setIndentationsUseTabs(false);
  ed->setText(QStringLiteral("select 1"));
  QApplication::setActiveWindow(form.get());
  ed->setFocus();
  // The key clicks below go to the editor only once it holds focus; the wait allows up to 2000 ms
  // for focus to arrive.
  ASSERT_TRUE(WaitFor([&] { return ed->hasFocus(); }, 2000));
  QTest::keyClick(ed, Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(ed->text(), QStringLiteral("-- select 1"));
  QTest::keyClick(ed, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(ed->text(), QStringLiteral("select 1"));
  // The indent key adds four spaces because tabs are off for this editor.
  QTest::keyClick(ed, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(ed->text(), QStringLiteral("    select 1"));
  QTest::keyClick(ed, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(ed->text(), QStringLiteral("select 1")) << "the menu's key, not the editor's upper case";

  item("QueryHistory1")->trigger();
  // Before any run, the history command creates no window.
  EXPECT_TRUE(w->historyForm.isNull()) << "nothing run yet";
  item("QueryExecuteItem")->trigger();
  ASSERT_TRUE(WaitFor([&] { return !w->running; }));
  item("QueryHistory1")->trigger();
  ASSERT_FALSE(w->historyForm.isNull());
  EXPECT_TRUE(w->historyForm->isVisible());

  w->SetEditorModified(false);
  form->close();
  // Delivers pending deferred deletes before the form is destroyed at the end of the scope.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
