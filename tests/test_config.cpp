// The options dialog: what it shows when it opens, what Ok stores (the exact words of every flag,
// numbers, texts) and puts into memory, what it refuses, and that Cancel writes nothing; the
// editor styles and options reach every open editor on Ok and stay as they were on Cancel.
#include "app/About.h"
#include "app/Confedit.h"
#include "app/PConfig.h"
#include "core/Glob.h"
#include "platform/Settings.h"
#include "support/FormSupport.h"
#include "support/TestSupport.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>

#include <functional>

namespace {

// Fixture for the options dialog tests; every test starts from the same stored values and the same
// in-memory program settings, because both are shared across the whole run.
class ConfigTest : public ::testing::Test {
protected:
  // Deleting the named values comes before LoadProgramSettings, so the values loaded next come
  // from a store that lacks them; in the other order, a value stored by a previous test would be
  // loaded into memory.
  void SetUp() override {
    Prompts().Clear();
    OpenSettingsRegistry();
    // The function-local static makes the start-up form once per process, on the first SetUp, and
    // publishes it through frmAbout; later tests reuse it and it is never deleted, so the editor
    // settings it carries persist between tests and must be restored by hand.
    static TfrmAbout* about = [] {
      auto* a = new TfrmAbout; // the start-up form: the shared parser and the editor settings
      frmAbout = a;
      return a;
    }();
    (void)about;
    // A fresh start's settings.
    for (const char* name : {"MaxHistory", "BrowseCount", "ResultSetCount", "ParamChar", "MaxErrorsInExport",
                             "ScreenPaintRate", "WriteSQLInResult", "StickyTips", "EnableSQL92", "DesiredOdbcVer",
                             "ResultsetFontName", "ResultsetFontSize", "RightAlignNums", "ShowWarnings",
                             "ParseComments", "selectRowInGrid", "QueryTerminator", "TermOnNewLine",
                             "TermIsCaseSensitive", "CreateIndexInDDL", "BlockIndent"})
      SettingsRegistry()->DeleteValue(QString::fromLatin1(name));
    // Loads memory from the store just cleaned, so Settings() matches a fresh start before each
    // test changes it.
    LoadProgramSettings();
  }
  // Clears recorded prompts so one test's boxes never show up in another's expectations.
  void TearDown() override { Prompts().Clear(); }
  // Reads the whole store file; an unreadable or absent file gives an empty array, so a
  // before/after comparison still works when nothing was ever written.
  QByteArray StoreBytes() {
    QFile f(TRegistry::StoreFileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Forwards the dialog and the object name to C and returns its result typed as T*, to keep the
  // lookups in the tests short.
  template <class T>
  T* Ctl(TfrmConfig& d, const char* name) {
    return C<T>(&d, name);
  }
};

} // namespace

// Mixes two sources on purpose: some values are set only in memory (BrowseCount 250,
// ResultSetCount 40), others only in the store (MaxHistory 25, font name and size), so the test
// shows which source each control reads.
TEST_F(ConfigTest, OpensWithTheSettings) {
  Settings().BrowseCount = 250;
  Settings().ResultSetCount = 40;
  // Two spaces count as a blank parameter marker; opening the dialog replaces it with :: both in
  // the field and in memory.
  Settings().ParamChar = QStringLiteral("  ");
  Settings().QueryTerminator = QStringLiteral(" go ");
  Settings().ShowWarnings = false;
  Settings().SelectRowInGrid = true;
  Settings().StickyTips = false;
  WriteSetting(QStringLiteral("StickyTips"), QStringLiteral("No"));
  WriteSetting(QStringLiteral("DesiredOdbcVer"), QStringLiteral("3"));
  WriteSetting(QStringLiteral("CreateIndexInDDL"), QStringLiteral("abc"));
  WriteSetting(QStringLiteral("ResultsetFontName"), QStringLiteral("DejaVu Sans Mono"));
  WriteSetting(QStringLiteral("ResultsetFontSize"), QStringLiteral("11"));
  WriteSetting(QStringLiteral("MaxHistory"), QStringLiteral("25"));
  EasyEditSettings().LineNumbersVisible = true;
  EasyEditSettings().Options.insert(eoOverwriteCaret);
  EasyEditSettings().TabStops = QStringLiteral("3 6");

  // The stored StickyTips "No" and the non-numeric CreateIndexInDDL "abc" are there to show that
  // the first box ignores the store and that text that is no number counts as 1.
  TfrmConfig d;
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Configuration"));
  EXPECT_EQ(Ctl<QTabWidget>(d, "pgcMain")->currentWidget()->objectName(), QStringLiteral("tbGeneral"));
  // txtMaxErrorsInExport 100, txtScreenPaintRate 50 and txtBlockIndent 4 come from the deleted
  // values, so they show the defaults of a fresh start.
  const struct {
    const char* edit;
    QString text;
  } edits[] = {{"txtNumHistory", "25"},     {"txtNumRec4Browsing", "250"}, {"txtNumRec4Query", "40"},
               {"txtParamString", "::"},    {"txtMaxErrorsInExport", "100"}, {"txtScreenPaintRate", "50"},
               {"txtQueryTerm", " go "},    {"txtBlockIndent", "4"},       {"txtTabStops", "3 6"}};
  // Streaming the field name makes a failure name the control whose text differed.
  for (const auto& e : edits)
    EXPECT_EQ(Ctl<QLineEdit>(d, e.edit)->text(), e.text) << e.edit;
  EXPECT_EQ(Settings().ParamChar, QStringLiteral("::")) << "a blank marker becomes :: in memory at once";
  // Input limits: at most 4 characters for the history count, 10 for the terminator.
  EXPECT_EQ(Ctl<QLineEdit>(d, "txtNumHistory")->maxLength(), 4);
  EXPECT_EQ(Ctl<QLineEdit>(d, "txtQueryTerm")->maxLength(), 10);
  const struct {
    const char* box;
    bool checked;
  } boxes[] = {{"chkStickyTips", true}, // always, whatever is stored
               {"chkOdbc30", true},     {"chkIndexInDDL", true}, // text that is no number counts as 1
               {"chkShowMessage", false}, {"chkFullRow", true},  {"chkTermOnNewLine", true},
               {"chkSQL92", true},      {"chkWriteSQLInResult", false}, {"chkInsertMode", false}, // never loaded
               {"chkLineNumbersInGutter", true}};
  // chkInsertMode stays unchecked although eoOverwriteCaret was inserted, because that option is
  // never loaded into the box.
  for (const auto& b : boxes)
    EXPECT_EQ(Ctl<QCheckBox>(d, b.box)->isChecked(), b.checked) << b.box;
  // The result-set font label joins the stored name and size as "name (size)".
  EXPECT_EQ(Ctl<QLabel>(d, "lblFontNameSize")->text(), QStringLiteral("DejaVu Sans Mono (11)"));
  // Right-to-left layout puts the caption on the left and the box on the right.
  EXPECT_EQ(Ctl<QCheckBox>(d, "chkRightAlign")->layoutDirection(), Qt::RightToLeft) << "caption left, box right";
  EXPECT_EQ(Ctl<QLineEdit>(d, "txtNumRec4Query")->toolTip(),
            QStringLiteral("Number of record to display in as a result of a query. -1 means no limit."));

  // The editor page lists the described styles; the first is shown.
  QListWidget* elements = Ctl<QListWidget>(d, "lstFEditor");
  // Collects the item texts in order, so a reordered or missing style fails the comparison.
  QStringList listed;
  for (int i = 0; i < elements->count(); ++i)
    listed << elements->item(i)->text();
  EXPECT_EQ(listed, QStringList({"Symbols", "Strings", "Comments", "Identifiers", "Integers", "Reserve words",
                                 "Parameters", "Scalar Functions"}));
  EXPECT_EQ(elements->currentRow(), 0);
  EXPECT_EQ(Ctl<QComboBox>(d, "cmbFFontName")->currentText(), EasyEditSettings().Font.family());
  EXPECT_EQ(Ctl<QComboBox>(d, "cmbFFontSize")->currentText(), QString::number(EasyEditSettings().Font.pointSize()));
  // Row 2 is Comments, whose default is green foreground (0, 0x80, 0), shown as "Green", with
  // italic checked.
  elements->setCurrentRow(2);
  EXPECT_EQ(TfrmConfig::SelectedColor(Ctl<QComboBox>(d, "cmbFFColor")), QColor(0, 0x80, 0)) << "comments";
  EXPECT_EQ(Ctl<QComboBox>(d, "cmbFFColor")->currentText(), QStringLiteral("Green"));
  EXPECT_TRUE(Ctl<QCheckBox>(d, "chkFItalic")->isChecked());
  // The sample editor shows a text whose first line is a comment.
  EXPECT_TRUE(Ctl<QsciScintilla>(d, "txtFSample")->text().startsWith(QStringLiteral("-- Line Comment\n")));

  // The font button asks with the font shown; a dialog cancelled keeps it.
  Prompts().Clear();
  // Recorded prompts stand in for the font dialog; since it returns no choice here, resultFont
  // keeps the name and size that were loaded.
  d.btnChangeFontClick();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"<font dialog>"});
  EXPECT_EQ(d.resultFont.family(), QStringLiteral("DejaVu Sans Mono"));
  EXPECT_EQ(d.resultFont.pointSize(), 11);

  // Cancel keeps the blank marker replaced.
  d.btnCancelClick();
  // Cancel restores nothing in memory, so the :: written when the dialog opened stays.
  EXPECT_EQ(Settings().ParamChar, QStringLiteral("::"));
  // Removes the option this test added to the shared editor settings, which outlive the test.
  EasyEditSettings().Options.remove(eoOverwriteCaret);
}

// Flips every box from its fresh-start state and changes every field, so every stored word differs
// from the default and a mix-up between two settings would show.
TEST_F(ConfigTest, OkStoresEveryValueWithItsWords) {
  TfrmConfig d;
  const struct {
    const char* edit;
    const char* text;
  } edits[] = {{"txtNumHistory", "12"},        {"txtNumRec4Browsing", "300"}, {"txtNumRec4Query", "-1"},
               {"txtParamString", "&&"},       {"txtMaxErrorsInExport", "7"}, {"txtScreenPaintRate", "0"},
               {"txtQueryTerm", " END "},      {"txtBlockIndent", "2"},       {"txtTabStops", "8"}};
  // setText and setChecked emit no click, so none of the explanation boxes tied to clicks are
  // raised here.
  for (const auto& e : edits)
    Ctl<QLineEdit>(d, e.edit)->setText(QString::fromLatin1(e.text));
  // Every box the other way round from a fresh start.
  for (const char* box : {"chkWriteSQLInResult", "chkStickyTips", "chkSQL92", "chkOdbc30", "chkRightAlign",
                          "chkShowMessage", "chkParseComments", "chkFullRow", "chkTermOnNewLine",
                          "chkTermCaseSensitive", "chkIndexInDDL"})
    Ctl<QCheckBox>(d, box)->setChecked(!Ctl<QCheckBox>(d, box)->isChecked());
  // A true return and Accepted mean all checks passed; an empty prompt list shows Ok raised no box
  // for these values.
  ASSERT_TRUE(d.btnOkClick());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_TRUE(Prompts().Asked().isEmpty());

  // Flags are stored in different words per setting: ParseComments, EnableSQL92, ShowWarnings,
  // WriteSQLInResult and StickyTips use Yes/No; RightAlignNums, TermOnNewLine, selectRowInGrid,
  // TermIsCaseSensitive and CreateIndexInDDL use 1/0; checking chkOdbc30 stores 3. The font name
  // Courier New and size 8 are stored although the font was never changed.
  const struct {
    const char* name;
    const char* stored;
  } stored[] = {{"QueryTerminator", " END "},   {"MaxHistory", "12"},          {"BrowseCount", "300"},
                {"ResultSetCount", "-1"},       {"ScreenPaintRate", "0"},      {"BlockIndent", "2"},
                {"ParamChar", "&&"},            {"ParseComments", "Yes"},      {"EnableSQL92", "No"},
                {"RightAlignNums", "1"},        {"TermOnNewLine", "0"},        {"selectRowInGrid", "1"},
                {"TermIsCaseSensitive", "1"},   {"ShowWarnings", "No"},        {"WriteSQLInResult", "Yes"},
                {"StickyTips", "No"},           {"DesiredOdbcVer", "3"},       {"ResultsetFontName", "Courier New"},
                {"ResultsetFontSize", "8"},     {"CreateIndexInDDL", "0"},     {"MaxErrorsInExport", "7"}};
  // The "<missing>" fallback tells a value that was never written apart from one written empty.
  for (const auto& s : stored)
    EXPECT_EQ(ReadSetting(QString::fromLatin1(s.name), QStringLiteral("<missing>")), QString::fromLatin1(s.stored))
        << s.name;

  const TProgramSettings& m = Settings();
  EXPECT_EQ(m.QueryTerminator, QStringLiteral(" END "));
  EXPECT_EQ(m.ParamChar, QStringLiteral("&&"));
  EXPECT_EQ(m.BrowseCount, 300);
  EXPECT_EQ(m.ResultSetCount, -1);
  EXPECT_EQ(m.MaxErrorsInExport, 7);
  EXPECT_EQ(m.ScreenPaintRate, 0);
  // With a refresh rate of 0, the global PaintWhileFetching is expected to be false.
  EXPECT_FALSE(PaintWhileFetching);
  EXPECT_TRUE(m.ParseComments);
  EXPECT_FALSE(m.EnableSQL92);
  EXPECT_TRUE(m.RightAlignNums);
  EXPECT_FALSE(m.TermOnNewLine);
  EXPECT_TRUE(m.SelectRowInGrid);
  EXPECT_TRUE(m.TermIsCaseSensitive);
  EXPECT_FALSE(m.ShowWarnings);
  EXPECT_TRUE(m.WriteSQLInResult);
  EXPECT_FALSE(m.StickyTips);
  // Ok reloads this box from the stored "0", so it is unchecked afterwards.
  EXPECT_FALSE(Ctl<QCheckBox>(d, "chkIndexInDDL")->isChecked()) << "set again from the stored value";
  EXPECT_EQ(EasyEditSettings().TabStops, QStringLiteral("8"));

  // The same dialog opened again shows what was stored; Ok without changes stores the same, but
  // for "Sticky catalog tip", which opens checked whatever is stored.
  TfrmConfig again;
  EXPECT_EQ(Ctl<QLineEdit>(again, "txtQueryTerm")->text(), QStringLiteral(" END "));
  EXPECT_FALSE(Ctl<QCheckBox>(again, "chkShowMessage")->isChecked());
  const QByteArray before = StoreBytes();
  ASSERT_TRUE(again.btnOkClick());
  // Comparing the whole file shows Ok without changes rewrites every value unchanged except
  // StickyTips, which goes from No to Yes because its box always opens checked.
  EXPECT_EQ(QString::fromUtf8(StoreBytes()), QString::fromUtf8(before).replace("StickyTips=No", "StickyTips=Yes"));
  // Back to a fresh start for the other tests.
  EasyEditSettings().TabStops = QStringLiteral("4");
}

// Each case gives one field the text abc in a fresh dialog; Ok must accept it silently, store
// either the text or a fallback, and use the fallback.
TEST_F(ConfigTest, NumbersThatDoNotParseFallBackAndOnlyTheRefreshRateIsRefused) {
  // Stored as typed (or as the fallback), used with the fallback.
  const struct {
    const char* field;
    const char* setting;
    const char* stored;
    // A null std::function marks the settings whose in-memory value the test does not check
    // (history count, block indent).
    std::function<int()> inMemory;
    int used;
  } cases[] = {
      {"txtNumHistory", "MaxHistory", "abc", nullptr, 0},
      {"txtNumRec4Browsing", "BrowseCount", "abc", [] { return Settings().BrowseCount; }, 100},
      {"txtNumRec4Query", "ResultSetCount", "abc", [] { return Settings().ResultSetCount; }, -1},
      {"txtMaxErrorsInExport", "MaxErrorsInExport", "100", [] { return Settings().MaxErrorsInExport; }, 100},
      {"txtBlockIndent", "BlockIndent", "abc", nullptr, 0},
  };
  // A fresh dialog and cleared prompts per case keep one field's abc from affecting another.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    Prompts().Clear();
    TfrmConfig d;
    Ctl<QLineEdit>(d, c.field)->setText(QStringLiteral("abc"));
    EXPECT_TRUE(d.btnOkClick());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
    // MaxErrorsInExport stores its fallback 100 instead of abc; the other four store abc as typed.
    EXPECT_EQ(ReadSetting(QString::fromLatin1(c.setting), QString()), QString::fromLatin1(c.stored));
    if (c.inMemory)
      EXPECT_EQ(c.inMemory(), c.used);
  }
  // A history count and a block indent of abc are read with their fallbacks where they are used.
  {
    // With the stored block indent abc, a new editor is still configured with an indentation width
    // of 4.
    QsciScintilla editor;
    ConfigureSQLEditor(&editor);
    EXPECT_EQ(editor.indentationWidth(), 4);
  }
  // The editor font size: 10.
  Prompts().Clear();
  {
    // Saves the editor font so the size change can be undone; Apply afterwards pushes the restored
    // font to open editors.
    const QFont font = EasyEditSettings().Font;
    TfrmConfig d;
    // A size that is no number makes Ok use 10 points, without a prompt.
    Ctl<QComboBox>(d, "cmbFFontSize")->setEditText(QStringLiteral("big"));
    EXPECT_TRUE(d.btnOkClick());
    EXPECT_TRUE(Prompts().Asked().isEmpty());
    EXPECT_EQ(EasyEditSettings().Font.pointSize(), 10);
    EasyEditSettings().Font = font;
    EasyEditSettings().Apply();
  }

  // The refresh rate has no fallback: Ok stops before anything is stored.
  Prompts().Clear();
  // The store snapshot and the terminator STOP show that a refused Ok stores nothing and changes
  // nothing in memory, not even values checked before the refresh rate.
  const QByteArray before = StoreBytes();
  TfrmConfig d;
  Ctl<QLineEdit>(d, "txtQueryTerm")->setText(QStringLiteral("STOP"));
  Ctl<QLineEdit>(d, "txtScreenPaintRate")->setText(QStringLiteral("abc"));
  EXPECT_FALSE(d.btnOkClick());
  // Ok returned false, so the dialog stays open and the result is not Accepted.
  EXPECT_NE(d.result(), QDialog::Accepted);
  ASSERT_EQ(Prompts().Asked().size(), 1);
  EXPECT_EQ(Prompts().Asked()[0].Kind, TBoxKind::Error);
  EXPECT_EQ(Prompts().Asked()[0].Text,
            QStringLiteral("\"Screen refresh rate\" must be a whole number. Nothing was stored."));
  EXPECT_EQ(StoreBytes(), before);
  // GO is the terminator in memory after a fresh start, so STOP never reached it.
  EXPECT_EQ(Settings().QueryTerminator, QStringLiteral("GO")) << "not even the terminator in memory";
}

// Changes fields, boxes and a style colour, clicks the two boxes that explain themselves, then
// cancels; store, memory and styles must be as before.
TEST_F(ConfigTest, CancelWritesNothingAndQuestionsOnTheWay) {
  const QByteArray before = StoreBytes();
  // Copies by value, so later comparisons use the state before the dialog opened.
  const TProgramSettings memory = Settings();
  const TEasyEditSettings& g = EasyEditSettings();
  const QList<TEditorStyle> styles = g.Styles;
  {
    TfrmConfig d;
    Ctl<QLineEdit>(d, "txtNumRec4Browsing")->setText(QStringLiteral("5"));
    Ctl<QLineEdit>(d, "txtQueryTerm")->setText(QStringLiteral(";"));
    Ctl<QLineEdit>(d, "txtBlockIndent")->setText(QStringLiteral("8"));
    Ctl<QCheckBox>(d, "chkLineNumbersInGutter")->setChecked(!g.LineNumbersVisible);
    Ctl<QListWidget>(d, "lstFEditor")->setCurrentRow(2);
    TfrmConfig::SelectColor(Ctl<QComboBox>(d, "cmbFFColor"), QColor(0xff, 0, 0));
    // Turning ODBC 3 on and warnings off explains each.
    Ctl<QCheckBox>(d, "chkOdbc30")->setChecked(false);
    Ctl<QCheckBox>(d, "chkOdbc30")->click();
    Ctl<QCheckBox>(d, "chkShowMessage")->setChecked(true);
    Ctl<QCheckBox>(d, "chkShowMessage")->click();
    // The second click turns warnings back on, which raises no box, so exactly two texts are
    // recorded, in click order.
    Ctl<QCheckBox>(d, "chkShowMessage")->click(); // back on: no box
    EXPECT_EQ(Prompts().AskedTexts(),
              QStringList({"Checking this option requires you to restart Korvel. In addition, Korvel won't work with "
                           "older ODBC drivers that are not ODBC 3.0 compliant.",
                           "It is recommended that you leave this option on. This option is neccessary to display "
                           "messages generated by PRINT and RAISE ERROR statements in MS SQL Server and Sybase."}));
    d.btnCancelClick();
    EXPECT_EQ(d.result(), QDialog::Rejected);
  }
  EXPECT_EQ(StoreBytes(), before);
  EXPECT_EQ(Settings().BrowseCount, memory.BrowseCount);
  EXPECT_EQ(Settings().QueryTerminator, memory.QueryTerminator);
  EXPECT_EQ(EasyEditSettings().Styles, styles);
}

// A terminator of only spaces counts as empty: Ok explains it in a box, then stores and uses a
// semicolon.
TEST_F(ConfigTest, BlankTerminatorBecomesASemicolon) {
  TfrmConfig d;
  Ctl<QLineEdit>(d, "txtQueryTerm")->setText(QStringLiteral("   "));
  ASSERT_TRUE(d.btnOkClick());
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList{"You have left the Query Terminator field empty. \nIt will be switched to a semi-colon"});
  EXPECT_EQ(ReadSetting(QStringLiteral("QueryTerminator"), QString()), QStringLiteral(";"));
  EXPECT_EQ(Settings().QueryTerminator, QStringLiteral(";"));
}

// An editor made before the dialog opens must get the styles and options on Ok and keep its own on
// Cancel.
TEST_F(ConfigTest, EditorStylesAndOptionsReachOpenEditors) {
  TEasyEditSettings& g = EasyEditSettings();
  const QList<TEditorStyle> styles = g.Styles;
  const auto options = g.Options;
  const auto sourceOptions = g.SourceOptions;
  const bool lineNumbers = g.LineNumbersVisible;
  QsciScintilla editor;
  ConfigureSQLEditor(&editor);
  g.LineNumbersVisible = true;
  // Apply reaches editors already configured, so line numbers turn on in margin 0 of this one.
  g.Apply();
  ASSERT_TRUE(editor.marginLineNumbers(0));

  // Cancel: a colour changed in the dialog never reaches the editor.
  {
    TfrmConfig d;
    Ctl<QListWidget>(d, "lstFEditor")->setCurrentRow(2); // Comments
    TfrmConfig::SelectColor(Ctl<QComboBox>(d, "cmbFFColor"), QColor(0xff, 0, 0));
    // The dialog's sample uses its own copy of the styles, so the red shows there while the open
    // editor stays green.
    EXPECT_EQ(Ctl<QsciScintilla>(d, "txtFSample")->lexer()->color(tcomment), QColor(0xff, 0, 0)) << "the sample shows it";
    d.btnCancelClick();
  }
  EXPECT_EQ(editor.lexer()->color(tcomment), QColor(0, 0x80, 0));

  // Ok: the colour, the attributes, line numbers off, the block indent for editors made later.
  {
    TfrmConfig d;
    Ctl<QListWidget>(d, "lstFEditor")->setCurrentRow(2);
    TfrmConfig::SelectColor(Ctl<QComboBox>(d, "cmbFFColor"), QColor(0xff, 0, 0));
    Ctl<QCheckBox>(d, "chkFBold")->setChecked(true);
    // Switching to row 5, Reserve words, keeps the red and bold set for Comments, as the checks
    // after Ok show.
    Ctl<QListWidget>(d, "lstFEditor")->setCurrentRow(5); // Reserve words
    TfrmConfig::SelectColor(Ctl<QComboBox>(d, "cmbFBColor"), QColor(0xff, 0xff, 0));
    Ctl<QCheckBox>(d, "chkLineNumbersInGutter")->setChecked(false);
    Ctl<QCheckBox>(d, "chkInsertMode")->setChecked(true);
    Ctl<QCheckBox>(d, "chkCursorBeyondEOL")->setChecked(true);
    Ctl<QCheckBox>(d, "chkAutoIndent")->setChecked(false);
    // The block indent of 2 is checked on an editor made after Ok.
    Ctl<QLineEdit>(d, "txtBlockIndent")->setText(QStringLiteral("2"));
    ASSERT_TRUE(d.btnOkClick());
  }
  EXPECT_EQ(editor.lexer()->color(tcomment), QColor(0xff, 0, 0));
  EXPECT_TRUE(editor.lexer()->font(tcomment).bold());
  EXPECT_EQ(editor.lexer()->paper(tresword), QColor(0xff, 0xff, 0));
  EXPECT_FALSE(editor.marginLineNumbers(0));
  // Checking chkInsertMode is expected to put open editors into overwrite mode, and unchecking
  // chkAutoIndent turns auto-indent off.
  EXPECT_TRUE(editor.overwriteMode());
  EXPECT_FALSE(editor.autoIndent());
  // Ok rebuilds the option sets from the boxes: srAllowUndo is always added, and options with no
  // box (srMoveDownAtLineEnd, eoShowScrollHint) end up cleared.
  EXPECT_TRUE(g.SourceOptions.contains(srBeyondEol));
  EXPECT_TRUE(g.SourceOptions.contains(srAllowUndo)) << "always";
  EXPECT_FALSE(g.SourceOptions.contains(srMoveDownAtLineEnd)) << "no box for it: cleared";
  EXPECT_FALSE(g.Options.contains(eoShowScrollHint)) << "no box for it: cleared";
  QsciScintilla later;
  ConfigureSQLEditor(&later);
  // The new editor is configured with the stored block indent of 2.
  EXPECT_EQ(later.indentationWidth(), 2);
  // "Insert mode" opens unchecked again.
  TfrmConfig d;
  // The box is never loaded from the options, so it opens unchecked although overwrite mode is now
  // on.
  EXPECT_FALSE(Ctl<QCheckBox>(d, "chkInsertMode")->isChecked());

  // Restores the shared editor settings and applies them, so the editors and later tests see the
  // state from before this test.
  g.Styles = styles;
  g.Options = options;
  g.SourceOptions = sourceOptions;
  g.LineNumbersVisible = lineNumbers;
  g.Apply();
}
