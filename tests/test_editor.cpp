// The SQL editor layer (highlighting scheme, lexer, global settings and their file, the editor
// set-up) and the small dialogs that hold editors or texts: the About box, "Edit SQL", the yes/no
// question, the script and zoom windows; with the result-row record and the column-list helpers.
#include "app/About.h"
#include "app/Confedit.h"
#include "app/EditSQL.h"
#include "app/PConfig.h"
#include "app/ResultRo.h"
#include "app/ScriptW.h"
#include "app/YesNo.h"
#include "app/ZoomStr.h"
#include "core/Glob.h"
#include "core/TodbcRecords.h"
#include "platform/Paths.h"
#include "support/FormSupport.h"
#include "support/PlantedLink.h"
#include "support/TestSupport.h"

#include "KorvelVersion.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>
#include <functional>

#include <sys/stat.h>

namespace {

// Joins "kind:length" for each token the parser returns, dropping whitespace. names[] is indexed
// by the token kind, so its order must follow the kind values. state goes in and out, so a block
// comment left open carries over to the next call.
QString kinds(const TEasyEditorParser& p, const QByteArray& text, int& state) {
  static const char* names[] = {"none", "string", "comment", "ident", "integer", "float", "resword",
                                "punct", "ws", "directive", "param", "scalar"};
  QStringList out;
  for (const auto& t : p.Tokenize(text, state))
    if (t.Kind != twhitespace)
      out << QString::fromLatin1(names[t.Kind]) + ':' + QString::number(t.Length);
  return out.join(' ');
}

// The style Scintilla painted at the start of the first occurrence of what.
int styleOf(QsciScintilla* e, const QString& what) {
  // Scintilla positions are byte offsets, so the search runs on UTF-8 bytes rather than
  // characters.
  const QByteArray all = e->text().toUtf8();
  const int at = int(all.indexOf(what.toUtf8()));
  EXPECT_GE(at, 0) << what.toStdString();
  // Styling the whole document, 0 to -1, first makes the style read back reflect the latest edits.
  e->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
  return int(e->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, at));
}

} // namespace

TEST(EditorScheme, TokenKinds) {
  TEasyEditorParser p;
  struct Case {
    QByteArray text;
    QString expected;
  } cases[] = {
      {"select Name from t", "resword:6 ident:4 resword:4 ident:1"},
      {"SeLeCt str(x)", "resword:6 scalar:3 none:1 ident:1 none:1"},
      {"12 1.5 2e10 7.", "integer:2 float:3 float:4 integer:1 none:1"},
      {"a_b1% _x", "ident:5 ident:2"},
      {"x -- note; here\ny", "ident:1 comment:13 ident:1"},
      {"'it''s' \"q\"\"x\"", "string:7 string:6"},
      {"'open\nnext", "string:5 ident:4"},                    // the end of the line ends a string
      {"where a = ::Name and", "resword:5 ident:1 none:1 param:6 resword:3"},
      {"a;b.c,(d)", "ident:1 none:1 ident:1 none:1 ident:1 none:1 none:1 ident:1 none:1"},
      {"/* one */ x", "comment:9 ident:1"},
      {"ä_ö", "ident:5"},                                     // UTF-8 letters belong to words
  };
  // Lengths are in bytes: "ä_ö" is two two-byte letters around '_', 5 in all. In "7." the digit is
  // an integer of length 1 and the dot is punctuation, and "a_b1%" keeps '%' in the word.
  for (const Case& c : cases) {
    int state = 0;
    EXPECT_EQ(kinds(p, c.text, state), c.expected) << c.text.toStdString();
    // A state of 0 after each case shows no comment was left open.
    EXPECT_EQ(state, 0);
  }
  // A block comment carries over to the next piece of text.
  int state = 0;
  EXPECT_EQ(kinds(p, "x /* open", state), "ident:1 comment:7");
  EXPECT_EQ(state, 1);
  EXPECT_EQ(kinds(p, "still */ y", state), "comment:8 ident:1");
  EXPECT_EQ(state, 0);
  // The sizes of the reserved word list and of the default styles are pinned here.
  EXPECT_EQ(SQLReservedWords().size(), 185);
  EXPECT_EQ(DefaultSQLStyles().size(), 17);
}

TEST(EditorScheme, LexerFollowsBlockCommentsAcrossLinesAndEdits) {
  QsciScintilla editor;
  ConfigureSQLEditor(&editor);
  editor.setText("select a\nfrom t\nwhere b = 'x'\n");
  // styleOf returns the style number, compared directly with the token kind values tresword and
  // tstring.
  EXPECT_EQ(styleOf(&editor, "select"), tresword);
  EXPECT_EQ(styleOf(&editor, "'x'"), tstring);
  EXPECT_EQ(styleOf(&editor, "where"), tresword);
  // Opening a block comment on line 1 turns the following lines into comment.
  editor.insertAt("/* ", 0, 0);
  EXPECT_EQ(styleOf(&editor, "where"), tcomment);
  editor.insertAt(" */", 1, 6);
  EXPECT_EQ(styleOf(&editor, "from"), tcomment);
  EXPECT_EQ(styleOf(&editor, "where"), tresword);
  // Each editor has a lexer of its own on the one shared parser.
  QsciScintilla other;
  ConfigureSQLEditor(&other);
  auto* a = qobject_cast<TSQLLexer*>(editor.lexer());
  auto* b = qobject_cast<TSQLLexer*>(other.lexer());
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  // Each editor gets a different lexer object, while both return the same parser, the one
  // SharedSQLParser gives.
  EXPECT_EQ(a->Parser(), b->Parser());
  EXPECT_EQ(a->Parser(), SharedSQLParser());
}

TEST(EditorScheme, BlockIndentFromTheSetting) {
  struct Case {
    QString stored;
    int indent;
  } cases[] = {{"2", 2}, {"abc", 4}, {"", 4}, {"8", 8}};
  // "abc" and an empty value do not parse as numbers and fall back to 4.
  for (const Case& c : cases) {
    WriteSetting("BlockIndent", c.stored);
    QsciScintilla editor;
    ConfigureSQLEditor(&editor);
    EXPECT_EQ(editor.indentationWidth(), c.indent) << c.stored.toStdString();
  }
  // The setting is put back to 4 so later tests see the default.
  WriteSetting("BlockIndent", "4");
}

// The bootstrap of the About form: first start without a settings file, then a later start.
TEST(EditorSettings, BootstrapFirstRunAndLaterRuns) {
  OpenSettingsRegistry();
  // An empty stored path and a removed file make the About form take the first-start route.
  WriteSetting("EditorSettingsFile45", "");
  const QString file = WritableDir() + "EditorSettings45.cfg";
  QFile::remove(file);
  EasyEditSettings().Reset();
  {
    TfrmAbout about;
    // Building the About form records the file's path in the setting and in SettingsFileName, and
    // writes the file.
    EXPECT_EQ(ReadSetting("EditorSettingsFile45", ""), file);
    EXPECT_EQ(SettingsFileName, file);
    EXPECT_TRUE(QFile::exists(file));
    TEasyEditSettings& g = EasyEditSettings();
    const TEditorStyle* comment = g.FindStyle("tcomment");
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->FontColor, QColor(0, 0x80, 0));
    EXPECT_TRUE(comment->Italic);
    EXPECT_FALSE(comment->Bold);
    const TEditorStyle* param = g.FindStyle("tparam");
    EXPECT_EQ(param->FontColor, QColor(0x80, 0, 0x80));
    EXPECT_TRUE(param->Bold);
    EXPECT_FALSE(param->Italic);
    EXPECT_EQ(g.FindStyle("tnone")->FontColor, QColor(0xff, 0, 0));
    EXPECT_EQ(g.FindStyle("tresword")->FontColor, QColor(0, 0, 0xff));
    EXPECT_TRUE(g.LineNumbersVisible);
    // Styles without a description are left out; eight of the form's styles carry one.
    QStringList described;
    for (const TEditorStyle& s : about.parMain->Styles)
      if (!s.Description.isEmpty())
        described << s.Description;
    EXPECT_EQ(described, QStringList({"Symbols", "Strings", "Comments", "Identifiers", "Integers", "Reserve words",
                                      "Parameters", "Scalar Functions"}));
    // The parser took the global styles; an editor shows them.
    QsciScintilla editor;
    ConfigureSQLEditor(&editor);
    // A new editor takes its colours and fonts from the global settings.
    EXPECT_EQ(editor.lexer()->color(tcomment), QColor(0, 0x80, 0));
    EXPECT_TRUE(editor.lexer()->font(tparam).bold());

    // A change of the global settings, applied, reaches the editor and the file.
    g.FindStyle("tcomment")->FontColor = QColor(0x12, 0x34, 0x56);
    g.FindStyle("tcomment")->Italic = false;
    g.SourceOptions.insert(srBeyondEol);
    g.LineNumbersVisible = false;
    g.Apply();
    EXPECT_EQ(editor.lexer()->color(tcomment), QColor(0x12, 0x34, 0x56));
    // With line numbers off, the number margin is at most 12 pixels wide.
    EXPECT_EQ(editor.marginWidth(0) <= 12, true);
  }
  // A later start keeps what the file holds (no first-run colours, line numbers as stored), but
  // "Cursor beyond EOL" is off again.
  EasyEditSettings().Reset();
  // After Reset, the About form reads the settings back from the file.
  TfrmAbout again;
  TEasyEditSettings& g = EasyEditSettings();
  EXPECT_EQ(g.FindStyle("tcomment")->FontColor, QColor(0x12, 0x34, 0x56));
  EXPECT_FALSE(g.FindStyle("tcomment")->Italic);
  EXPECT_FALSE(g.LineNumbersVisible);
  // srBeyondEol is not kept across starts, although it was applied before; srAllowUndo is.
  EXPECT_FALSE(g.SourceOptions.contains(srBeyondEol));
  EXPECT_TRUE(g.SourceOptions.contains(srAllowUndo));
  EXPECT_EQ(again.parMain->FindStyle("tcomment")->FontColor, QColor(0x12, 0x34, 0x56));
}

namespace {

// A settings file of the given text.
QString SettingsFile(const QByteArray& text) {
  // Each call makes a new temporary directory, so files of different tests never meet.
  const QString file = NewTmpDir("cfg") + "/editor.cfg";
  QFile f(file);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
  return file;
}

} // namespace

TEST(EditorSettings, SettingsFileThatDoesNotParseKeepsDefaults) {
  const QString file = SettingsFile("[Editor]\nFontSize=huge\nTabStops=x\n[Styles]\nsize=1\n1\\Name=tstring\n1\\Color=notacolour\n");
  TEasyEditSettings s;
  const int size = s.Font.pointSize();
  ASSERT_TRUE(s.LoadFromFile(file));
  // Values that do not parse are skipped one by one: the font size and tab width keep their
  // defaults and the colour stays invalid, yet the load reports success.
  EXPECT_EQ(s.Font.pointSize(), size);
  EXPECT_EQ(s.TabWidth(), 4);
  EXPECT_FALSE(s.FindStyle("tstring")->FontColor.isValid());
  // A missing file reports failure.
  EXPECT_FALSE(s.LoadFromFile(file + ".missing"));
}

TEST(EditorSettings, StyleCountIsBoundedByTheGroupsPresent) {
  // A count no file holds: taken as a loop bound it would take hours; only the groups there are
  // read (here 1 and 3).
  const QString file =
      SettingsFile("[Styles]\nsize=2147483647\n1\\Name=tstring\n1\\Color=#102030\n3\\Name=mine\n3\\Color=#405060\n");
  TEasyEditSettings s;
  const int before = int(s.Styles.size());
  ASSERT_TRUE(s.LoadFromFile(file));
  EXPECT_EQ(s.FindStyle("tstring")->FontColor, QColor(0x10, 0x20, 0x30));
  ASSERT_TRUE(s.FindStyle("mine"));
  EXPECT_EQ(s.FindStyle("mine")->FontColor, QColor(0x40, 0x50, 0x60));
  // "tstring" already existed and was updated, so only "mine" adds to the count.
  EXPECT_EQ(int(s.Styles.size()), before + 1);
}

TEST(EditorSettings, SettingsFileIsPrivate) {
  const QString file = NewTmpDir("cfg") + "/new.cfg";
  ASSERT_TRUE(EasyEditSettings().SaveToFile(file));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
  // Owner read and write only: 0600 of the permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(EasyEditSettings().SaveToFile(file)); // written again, it stays so
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// ---- Small dialogs --------------------------------------------------------------------------

TEST(SmallDialogs, AboutShowsTheBuildVersion) {
  TfrmAbout about;
  EXPECT_EQ(about.windowTitle(), "About Korvel");
  // The version label follows the build's version macro.
  EXPECT_EQ(C<QLabel>(&about, "lblVersion")->text(), QString("Version ") + KORVEL_VERSION);
  EXPECT_EQ(C<QLabel>(&about, "lblProduct")->text(), "Korvel");
  EXPECT_TRUE(C<QLabel>(&about, "lblProduct")->font().bold() && C<QLabel>(&about, "lblProduct")->font().italic());
  ASSERT_TRUE(about.synHTML);
  EXPECT_FALSE(about.synHTML->isVisibleTo(&about));
  // The handler presses OK when the dialog appears, ending exec.
  WhenShown<TfrmAbout>([](TfrmAbout* d) { C<QPushButton>(d, "btnOk")->click(); });
  about.exec();
}

TEST(SmallDialogs, EditSQLReturnsTheEditOnlyAfterOk) {
  for (bool ok : {true, false}) {
    TfrmSQL box;
    EXPECT_EQ(box.windowTitle(), "Edit SQL");
    WhenShown<TfrmSQL>([ok](TfrmSQL* d) {
      EXPECT_EQ(C<QTextEdit>(d, "txtMain")->toPlainText(), "select 1");
      C<QTextEdit>(d, "txtMain")->setPlainText("select 2");
      (ok ? C<QPushButton>(d, "btnOK") : C<QPushButton>(d, "btnCancel"))->click();
    });
    // OK returns the edited "select 2"; Cancel returns the original text.
    EXPECT_EQ(box.EditSQL("select 1"), ok ? "select 2" : "select 1");
  }
}

TEST(SmallDialogs, AskYesNoResults) {
  struct Case {
    bool yes;
    bool dontAsk;
    int result;
  } cases[] = {{false, false, 0}, {false, true, 1}, {true, false, 2}, {true, true, 3}};
  // The result adds 2 for Yes and 1 for a checked "Don't ask" box: No alone 0, No with the box 1,
  // Yes alone 2, Yes with the box 3.
  for (const Case& c : cases) {
    TfrmAskYesNo ask;
    WhenShown<TfrmAskYesNo>([c](TfrmAskYesNo* d) {
      C<QCheckBox>(d, "rdbDontAsk")->setChecked(c.dontAsk);
      (c.yes ? C<QPushButton>(d, "btnYes") : C<QPushButton>(d, "btnNo"))->click();
    });
    EXPECT_EQ(ask.Ask("Question?", "", false), c.result);
  }
  // Escape does nothing; the close box gives 0 whatever the check box shows. No is the default
  // button when asked.
  TfrmAskYesNo ask;
  bool escapeKept = false;
  WhenShown<TfrmAskYesNo>([&escapeKept](TfrmAskYesNo* d) {
    EXPECT_TRUE(C<QPushButton>(d, "btnNo")->isDefault());
    EXPECT_EQ(C<QLabel>(d, "lblMessage")->text(), "Really?");
    C<QCheckBox>(d, "rdbDontAsk")->setChecked(true);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(d, &esc);
    // Still visible after Escape means the key was ignored; close then acts as the close box.
    escapeKept = d->isVisible();
    d->close();
  });
  // The close box gives 0 although the box was checked.
  EXPECT_EQ(ask.Ask("Really?", "Caption", true), 0);
  EXPECT_TRUE(escapeKept);
  EXPECT_EQ(ask.windowTitle(), "Caption");
}

TEST(ScriptWindow, CloseButtonReturnsTheEditCloseBoxTheScript) {
  TfrmSQLScript w;
  WhenShown<TfrmSQLScript>([](TfrmSQLScript* d) {
    EXPECT_EQ(d->windowTitle(), "DDL");
    C<QsciScintilla>(d, "txtMain")->setText("create table b (x int)\ncreate index i on b (x)");
    C<QPushButton>(d, "btnClose")->click();
  });
  // The Close button returns the edited text with a newline added at its end.
  EXPECT_EQ(w.ShowScript("DDL", "create table a (x int)"), "create table b (x int)\ncreate index i on b (x)\n");

  TfrmSQLScript w2;
  WhenShown<TfrmSQLScript>([](TfrmSQLScript* d) {
    C<QsciScintilla>(d, "txtMain")->setText("edited");
    d->close();
  });
  // The close box returns the text the window was given.
  EXPECT_EQ(w2.ShowScript("DDL", "create table a (x int)"), "create table a (x int)");
}

TEST(ScriptWindow, SaveAndCopy) {
  Prompts().Clear();
  TfrmSQLScript w;
  C<QsciScintilla>(&w, "txtMain")->setText("create table s (x int)");
  const QString path = NewTmpDir("script") + "/s.sql";
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // A longer old file shows that saving replaces its contents whole rather than overwriting only
    // the start.
    old.write("old content that is longer than the script");
  }
  Prompts().AnswerFile(path);
  C<QPushButton>(&w, "btnSave")->click();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "create table s (x int)\n");
  // Two prompts: the file dialog and the success message.
  ASSERT_EQ(Prompts().Asked().size(), 2);
  EXPECT_EQ(Prompts().Asked()[1].Text, "File successfully saved");

  // Cancelled: nothing more is asked.
  Prompts().Clear();
  C<QPushButton>(&w, "btnSave")->click();
  // With no file answer queued, the dialog is cancelled and is the only prompt.
  EXPECT_EQ(Prompts().AskedTexts(), QStringList({"<file dialog>"}));

  // A file that cannot be written is not reported as saved.
  Prompts().Clear();
  Prompts().AnswerFile(TestTmpDir() + "/no/such/folder/s.sql");
  C<QPushButton>(&w, "btnSave")->click();
  ASSERT_EQ(Prompts().Asked().size(), 2);
  // The second prompt is an error, not the success message.
  EXPECT_EQ(Prompts().Asked()[1].Kind, TBoxKind::Error);

  // A link planted at the chosen name: refused, the link and its file left as they were.
  const planted::TPlantedLink link(NewTmpDir("script") + "/linked.sql");
  ASSERT_TRUE(link.Planted());
  Prompts().Clear();
  Prompts().AnswerFile(link.Path());
  C<QPushButton>(&w, "btnSave")->click();
  ASSERT_EQ(Prompts().Asked().size(), 2);
  EXPECT_EQ(Prompts().Asked()[1].Kind, TBoxKind::Error);
  EXPECT_EQ(Prompts().Asked()[1].Text, QStringLiteral("Cannot write file \"%1\". It is a symbolic link.").arg(link.Path()));
  // An empty Damage means the link and its target are as they were.
  EXPECT_EQ(link.Damage(), QString());

  Prompts().Clear();
  C<QPushButton>(&w, "btnCopy")->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "create table s (x int)");
  // Copy puts the script on the clipboard and says so.
  EXPECT_EQ(Prompts().AskedTexts(), QStringList({"Text copied to clipboard"}));
}

TEST(ZoomWindow, ShowsTheWholeValueReadOnly) {
  TfrmZoom z;
  // More than 5000 characters and a second line, so a cut-off value or a lost line would show.
  const QString value = QString(5000, 'x') + "\nsecond line";
  WhenShown<TfrmZoom>([&value](TfrmZoom* d) {
    EXPECT_EQ(d->windowTitle(), "Zoomed data");
    EXPECT_EQ(C<QTextEdit>(d, "txtMain")->toPlainText(), value);
    EXPECT_TRUE(C<QTextEdit>(d, "txtMain")->isReadOnly());
    d->accept();
  });
  z.showText(value);
}

// ---- Result rows and column lists -------------------------------------------------------------

TEST(ResultRows, ValuesWithinTheColumnCountOnly) {
  Prompts().Clear();
  TResultSetRow row(3);
  row.setValue(2, "third");
  EXPECT_EQ(row.getValue(2), "third");
  EXPECT_EQ(row.getValue(0), "");
  EXPECT_TRUE(Prompts().Asked().isEmpty());
  // 3 is one past the last column and -1 is below the first. The bad get returns an empty string,
  // and the get and the set each report, hence two identical messages.
  for (int bad : {3, -1}) {
    Prompts().Clear();
    EXPECT_EQ(row.getValue(bad), "");
    row.setValue(bad, "x");
    EXPECT_EQ(Prompts().AskedTexts(), QStringList({"Column number is greater than actual columns.",
                                                    "Column number is greater than actual columns."}));
  }
  int node = 0;
  // The row holds a pointer to any object and returns it as given.
  row.setObject(&node);
  EXPECT_EQ(row.getObject(), &node);
}

TEST(ColumnLists, CopyAndCompare) {
  QList<TDBFields*> source;
  for (const char* name : {"b", "A", "c"}) {
    auto* f = new TDBFields;
    f->FieldName = name;
    f->TypeName = "varchar";
    f->Size = 10;
    f->DefaultValue = "'d'";
    source << f;
  }
  TDBFields kept;
  QList<TDBFields*> target{&kept};
  // The copy replaces what target held, here &kept, with three new objects and returns their
  // count.
  EXPECT_EQ(CopyFieldList(&target, &source), 3);
  ASSERT_EQ(target.size(), 3);
  for (int i = 0; i < 3; ++i) {
    // Each entry is a new object, not the source pointer.
    EXPECT_NE(target[i], source[i]);
    EXPECT_EQ(target[i]->FieldName, source[i]->FieldName);
    EXPECT_EQ(target[i]->Size, 10);
    EXPECT_EQ(target[i]->DefaultValue, "'d'");
  }
  // CompareFieldNames ignores case, so "A" sorts before "b" and "c".
  std::sort(target.begin(), target.end(), [](auto* a, auto* b) { return CompareFieldNames(a, b) < 0; });
  EXPECT_EQ(target[0]->FieldName, "A");
  EXPECT_EQ(target[2]->FieldName, "c");
  // After the sources are freed, the copies still read correctly.
  qDeleteAll(source);  // the copies stand alone
  EXPECT_EQ(target[1]->FieldName, "b");
  qDeleteAll(target);

  QList<TDBFields*> empty;
  QList<TDBFields*> some{&kept};
  EXPECT_EQ(CopyFieldList(&some, &empty), 0);
  // An empty source leaves the target empty and returns 0.
  EXPECT_TRUE(some.isEmpty());

  TDBFields a, b;
  a.FieldName = "abc";
  b.FieldName = "ABC";
  // Names that differ only in case compare equal.
  EXPECT_EQ(CompareFieldNames(&a, &b), 0);
  b.FieldName = "abd";
  EXPECT_LT(CompareFieldNames(&a, &b), 0);
  EXPECT_GT(CompareFieldNames(&b, &a), 0);
}
