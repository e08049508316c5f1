/*
 * Tests the shared helper layer: stored settings and how they load, the debug log, message boxes
 * and file dialogs that go through a prompter, version and error-text queries, SQL script
 * splitting and comment stripping, date literals, text and path helpers, the shell file
 * association and a length-prefixed string reader. Most tests clear the recording prompter
 * returned by Prompts(), or swap in their own, so that boxes are captured instead of shown, and
 * many then check that nothing was asked. Tests that change process-wide state reset it at their
 * end or in TearDown, so later tests see the defaults. That state includes Settings(),
 * PaintWhileFetching, DebugMode, the default QLocale and the active prompter. The splitting tests
 * check the one-call splitters, driven in a loop by splitAll, against the one-pass
 * TStatementSplitter.
 */
#include "core/Glob.h"
#include "core/SqlScript.h"
#include "platform/Settings.h"
#include "platform/gui/GuiPrompter.h"
#include "support/PlantedLink.h"
#include "support/TestSupport.h"

#include "KorvelVersion.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// ---- Settings -------------------------------------------------------------------------------

class GlobSettings : public ::testing::Test {
protected:
  // Clears recorded prompts and then deletes every stored value. Without this, a value written by
  // an earlier test would stand in for a default that these tests expect. OpenSettingsRegistry
  // comes before SettingsRegistry so that the key being emptied is an open one.
  void SetUp() override {
    Prompts().Clear();
    OpenSettingsRegistry();
    TRegistry* r = SettingsRegistry();
    for (const QString& n : r->GetValueNames())
      r->DeleteValue(n);
  }
  // Rewrites the store file by hand (as a user editing it would) and opens the key again.
  static void editStore(const QByteArray& from, const QByteArray& to) {
    QFile f(TRegistry::StoreFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    // Guards against a store layout that differs from what the test assumes. Without it, replace()
    // would leave the file unchanged, and a later check for the default could pass for the wrong
    // reason.
    ASSERT_TRUE(text.contains(from)) << text.constData();
    text.replace(from, to);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    // Reopens the key after the edit so that the next ReadSetting goes through the hand-edited
    // text.
    OpenSettingsRegistry();
  }
};

// Only a non-empty plain string counts as a stored value. A missing, empty, list-shaped or
// byte-array value all give the caller's default, and none of them raises a box.
TEST_F(GlobSettings, ReadGivesDefaultForMissingEmptyAndNonStringValues) {
  EXPECT_EQ(ReadSetting("Missing", "def"), "def");
  WriteSetting("Plain", "value");
  EXPECT_EQ(ReadSetting("Plain", "def"), "value");
  WriteSetting("Empty", "");
  EXPECT_EQ(ReadSetting("Empty", "def"), "def");
  WriteSetting("Listed", "x");
  // A comma-separated line in the store is not a plain string value, so reading it falls back to
  // the default.
  editStore("Listed=x", "Listed=x, y, z");
  EXPECT_EQ(ReadSetting("Listed", "def"), "def");
  WriteSetting("Bytes", "abc");
  // The "@ByteArray(...)" form makes the value a byte array rather than a string, so it also reads
  // as the default.
  editStore("Bytes=abc", "Bytes=@ByteArray(abc)");
  EXPECT_EQ(ReadSetting("Bytes", "def"), "def");
  EXPECT_TRUE(Prompts().Asked().isEmpty());
}

TEST_F(GlobSettings, LoadTakesDefaultsWhenNothingIsStored) {
  Settings() = TProgramSettings{};
  Settings().BrowseCount = 7; // something LoadProgramSettings must overwrite
  LoadProgramSettings();
  const TProgramSettings& s = Settings();
  EXPECT_EQ(s.QueryTerminator, "GO");
  EXPECT_EQ(s.ParamChar, "::");
  EXPECT_FALSE(s.ParseComments);
  EXPECT_EQ(s.BrowseCount, 100);
  EXPECT_EQ(s.ResultSetCount, -1);
  EXPECT_EQ(s.MaxErrorsInExport, 100);
  EXPECT_EQ(s.ScreenPaintRate, 50);
  // PaintWhileFetching is a separate global, not a TProgramSettings field. It is derived from the
  // paint rate: the default rate of 50 leaves it on.
  EXPECT_TRUE(PaintWhileFetching);
  EXPECT_FALSE(s.SelectRowInGrid);
  EXPECT_TRUE(s.ShowWarnings);
  EXPECT_FALSE(s.WriteSQLInResult);
  EXPECT_TRUE(s.StickyTips);
  EXPECT_TRUE(s.EnableSQL92);
  EXPECT_FALSE(s.RightAlignNums);
  EXPECT_TRUE(s.TermOnNewLine);
  EXPECT_FALSE(s.TermIsCaseSensitive);
  EXPECT_TRUE(s.ResultInGrid);
  EXPECT_EQ(s.ResultsetFontName, "Courier New");
  EXPECT_EQ(s.ResultsetFontSize, 8);
}

TEST_F(GlobSettings, LoadReadsEveryValueWithItsOwnWords) {
  // Each stored word differs from that flag's default, so a value the loader ignored would show
  // up. The true word varies from flag to flag: some flags take only "Yes", others only "1".
  // SelectRowInGrid is stored under the name "selectRowInGrid" and set by "true". Anything else,
  // such as "yes", "No" or "0", reads as false.
  const QList<QPair<const char*, const char*>> stored = {
      {"QueryTerminator", ";"}, {"ParamChar", "@"}, {"ParseComments", "Yes"}, {"BrowseCount", "25"},
      {"ResultSetCount", "1000"}, {"MaxErrorsInExport", "3"}, {"ScreenPaintRate", "0"},
      {"selectRowInGrid", "true"}, {"ShowWarnings", "yes"}, // "yes" is not "Yes"
      {"WriteSQLInResult", "Yes"}, {"StickyTips", "No"}, {"EnableSQL92", "1"}, // "1" is not "Yes"
      {"RightAlignNums", "1"}, {"TermOnNewLine", "0"}, {"TermIsCaseSensitive", "1"}, {"ResultInGrid", "Yes"},
      {"ResultsetFontName", "DejaVu Sans Mono"}, {"ResultsetFontSize", "11"}};
  for (const auto& [n, v] : stored)
    WriteSetting(n, v);
  LoadProgramSettings();
  const TProgramSettings& s = Settings();
  EXPECT_EQ(s.QueryTerminator, ";");
  EXPECT_EQ(s.ParamChar, "@");
  EXPECT_TRUE(s.ParseComments);
  EXPECT_EQ(s.BrowseCount, 25);
  EXPECT_EQ(s.ResultSetCount, 1000);
  EXPECT_EQ(s.MaxErrorsInExport, 3);
  EXPECT_EQ(s.ScreenPaintRate, 0);
  // A stored paint rate of 0 also turns PaintWhileFetching off.
  EXPECT_FALSE(PaintWhileFetching);
  EXPECT_TRUE(s.SelectRowInGrid);
  EXPECT_FALSE(s.ShowWarnings);
  EXPECT_TRUE(s.WriteSQLInResult);
  EXPECT_FALSE(s.StickyTips);
  EXPECT_FALSE(s.EnableSQL92);
  EXPECT_TRUE(s.RightAlignNums);
  EXPECT_FALSE(s.TermOnNewLine);
  EXPECT_TRUE(s.TermIsCaseSensitive);
  EXPECT_FALSE(s.ResultInGrid); // only "1" is true
  EXPECT_EQ(s.ResultsetFontName, "DejaVu Sans Mono");
  EXPECT_EQ(s.ResultsetFontSize, 11);
  // Settings() and PaintWhileFetching outlive the test, and the fixture's SetUp empties only the
  // store, so both are put back to their defaults here.
  Settings() = TProgramSettings{};
  PaintWhileFetching = true;
}

// A number that fails to parse as an int takes the field's default and raises no box.
TEST_F(GlobSettings, EveryNumberThatDoesNotParseTakesItsDefault) {
  const QList<QPair<const char*, int TProgramSettings::*>> numbers = {
      {"BrowseCount", &TProgramSettings::BrowseCount},
      {"ResultSetCount", &TProgramSettings::ResultSetCount},
      {"MaxErrorsInExport", &TProgramSettings::MaxErrorsInExport},
      {"ScreenPaintRate", &TProgramSettings::ScreenPaintRate},
      {"ResultsetFontSize", &TProgramSettings::ResultsetFontSize}};
  // Reads the expected values from a default-built TProgramSettings, so the test follows any
  // change to the defaults.
  const TProgramSettings defaults;
  // Each bad form is tried on its own: letters, trailing junk, a value above the int range
  // (9999999999 is more than 2147483647), a fraction and a lone blank.
  for (const char* bad : {"abc", "12x", "9999999999", "1.5", " "}) {
    for (const auto& [name, field] : numbers) {
      WriteSetting(name, bad);
      // Planting 12345 makes a loader that leaves the field untouched fail the check, instead of
      // passing by chance on an earlier value.
      Settings().*field = 12345;
    }
    LoadProgramSettings();
    for (const auto& [name, field] : numbers)
      EXPECT_EQ(Settings().*field, defaults.*field) << name << " = '" << bad << "'";
  }
  EXPECT_TRUE(Prompts().Asked().isEmpty());
  // Puts the in-memory settings back to their defaults for the tests that follow.
  Settings() = TProgramSettings{};
}

// ---- Debug log -------------------------------------------------------------------------------

QByteArray readLog() {
  // Gives an empty array when the log does not exist.
  QFile f(DebugLogFileName());
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class GlobDebugLog : public ::testing::Test {
protected:
  // The log's date and time text follows the default locale, which EntryLine and the DateTimeToStr
  // expectations take to be US English (m/d/yy, h:mm:ss AM). The log is closed and deleted first
  // so that each test starts without one.
  void SetUp() override {
    Prompts().Clear();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    CloseDebugLog();
    QFile::remove(DebugLogFileName());
  }
  // Turns debug mode off, deletes the log and restores the C locale, so that no log and no locale
  // setting leak into later tests.
  void TearDown() override {
    CloseDebugLog();
    DebugMode = false;
    QFile::remove(DebugLogFileName());
    QLocale::setDefault(QLocale::c());
  }
};

// The line that each successful OpenDebugLog writes first, before any entry.
const QString Banner = QStringLiteral("################### NEW DEBUG STARTED ##################");
// An entry: the user's short date, optionally a blank and the long time, "; ", the text.
const QRegularExpression EntryLine(QStringLiteral(R"(^(\d{1,2}/\d{1,2}/\d{2})( \d{1,2}:\d{2}:\d{2} [AP]M)?; (.*)$)"));

// Returns the text part of every entry. The whole log must end in CR LF, and each line must match
// EntryLine; otherwise a marker string takes that place, so a failed comparison prints something
// readable. For example, "3/5/04 2:07:09 PM; hi\r\n" gives {"hi"}.
QStringList entryTexts(const QByteArray& log) {
  QStringList texts;
  const QString all = QString::fromUtf8(log);
  if (!all.endsWith(QStringLiteral("\r\n")))
    return {QStringLiteral("<log does not end in CR LF>")};
  // Drops the final CR LF before splitting; otherwise split would add an empty last element, which
  // would then be reported as malformed.
  for (const QString& line : all.chopped(2).split(QStringLiteral("\r\n"))) {
    const auto m = EntryLine.match(line);
    texts << (m.hasMatch() ? m.captured(3) : QStringLiteral("<malformed: ") + line + u'>');
  }
  return texts;
}

// The time is left out only when the time of day is exactly zero. One second past midnight still
// prints, as "12:00:01 AM".
TEST_F(GlobDebugLog, DateTimeTextLeavesTheTimeOutAtMidnight) {
  const QDate d(2004, 3, 5);
  EXPECT_EQ(DateTimeToStr(QDateTime(d, QTime(0, 0))), "3/5/04");
  EXPECT_EQ(DateTimeToStr(QDateTime(d, QTime(14, 7, 9))), "3/5/04 2:07:09 PM");
  EXPECT_EQ(DateTimeToStr(QDateTime(d, QTime(0, 0, 1))), "3/5/04 12:00:01 AM");
}

// With DebugMode off, OpenDebugLog neither opens nor creates the file. DebugLog always hands its
// text back, so a caller can pass it on whether or not anything was logged.
TEST_F(GlobDebugLog, NothingIsWrittenOutsideDebugModeOrWithoutAnOpenLog) {
  DebugMode = false;
  OpenDebugLog();
  EXPECT_FALSE(IsDebugLogOpen());
  EXPECT_EQ(DebugLog("quiet"), "quiet");
  EXPECT_FALSE(QFile::exists(DebugLogFileName()));

  DebugMode = true; // on, but the log was never opened
  EXPECT_EQ(DebugLog("lost"), "lost");
  EXPECT_FALSE(QFile::exists(DebugLogFileName()));
  EXPECT_TRUE(Prompts().Asked().isEmpty());
}

// Checks that an entry written after close is dropped, and that reopening appends a new banner
// after the old content instead of truncating the file.
TEST_F(GlobDebugLog, EntriesAreAppendedAcrossRuns) {
  DebugMode = true;
  OpenDebugLog();
  ASSERT_TRUE(IsDebugLogOpen());
  // Brackets the write with two clock readings. The entry's stamp must equal the text of one of
  // them, which allows for the write landing just before or just after a second boundary.
  const QDateTime before = QDateTime::currentDateTime();
  EXPECT_EQ(DebugLog("ERROR: Inside Test, first"), "ERROR: Inside Test, first");
  const QDateTime after = QDateTime::currentDateTime();
  CloseDebugLog();
  EXPECT_FALSE(IsDebugLogOpen());
  DebugLog("after close");

  const QByteArray first = readLog();
  EXPECT_EQ(entryTexts(first), QStringList({Banner, "ERROR: Inside Test, first"}));
  // The entry's date and time are the moment it was written.
  const QString stamp = QString::fromUtf8(first).split(QStringLiteral("\r\n")).at(1).section(QStringLiteral("; "), 0, 0);
  EXPECT_TRUE(stamp == DateTimeToStr(before) || stamp == DateTimeToStr(after)) << stamp.toStdString();

  OpenDebugLog(); // a second run
  // The text holds a multi-byte UTF-8 sequence and double quotes; both must come back unchanged,
  // read as UTF-8.
  DebugLog(QString::fromUtf8("multi\xc3\xa9 \"text\""));
  CloseDebugLog();
  const QByteArray second = readLog();
  // Appending means the first run's bytes survive exactly as a prefix of the second run's log.
  EXPECT_TRUE(second.startsWith(first));
  EXPECT_EQ(entryTexts(second), QStringList({Banner, "ERROR: Inside Test, first", Banner, QString::fromUtf8("multi\xc3\xa9 \"text\"")}));
  EXPECT_TRUE(Prompts().Asked().isEmpty());
}

// Eight threads each write 300 entries while sharing one open log.
TEST_F(GlobDebugLog, EntriesOfSeveralThreadsStayWhole) {
  DebugMode = true;
  OpenDebugLog();
  constexpr int Threads = 8, PerThread = 300;
  std::vector<std::thread> workers;
  for (int t = 0; t < Threads; ++t)
    workers.emplace_back([t] {
      for (int i = 0; i < PerThread; ++i)
        DebugLog(QStringLiteral("worker %1 entry %2 ").arg(t).arg(i) + QString(40 + (i % 50), u'x'));
    });
  for (auto& w : workers)
    w.join();
  CloseDebugLog();
  const QStringList texts = entryTexts(readLog());
  // The count is 1 + 8 * 300 = 2401: the banner plus every entry, each on its own line.
  ASSERT_EQ(texts.size(), 1 + Threads * PerThread);
  EXPECT_EQ(texts.first(), Banner);
  QSet<QString> seen;
  for (const QString& t : texts.mid(1)) {
    EXPECT_TRUE(t.startsWith(QStringLiteral("worker "))) << t.toStdString();
    seen.insert(t);
  }
  // Every entry must appear exactly once: none lost, none duplicated.
  EXPECT_EQ(seen.size(), Threads * PerThread);
}

TEST_F(GlobDebugLog, AFailedWriteShowsTheBoxAndReturnsTheText) {
  // A file size limit of 0 bytes makes every write fail (EFBIG, the signal ignored) while the file
  // itself can be opened: the disk is "full" for this process only.
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  // Keeps the previous SIGXFSZ disposition so that it can be restored. With the signal ignored, an
  // over-limit write fails with an error instead of killing the process.
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &before), 0);
  struct rlimit limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  // Lowers only the soft limit and keeps the hard limit. This lets the saved limits be put back
  // without privileges.
  const struct rlimit none = {0, limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
  DebugMode = true;
  OpenDebugLog(); // the banner cannot be written
  // Records whether the log opened before the limits are restored; this is checked later.
  const bool opened = IsDebugLogOpen();
  EXPECT_EQ(DebugLog("text"), "text");
  CloseDebugLog();
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ::sigaction(SIGXFSZ, &before, nullptr);
  // The ASSERTs come only after the limit and the signal handler are restored. A failing ASSERT
  // returns from the test, and returning with the 0-byte limit in place would break every later
  // file write in the process.
  ASSERT_TRUE(opened);
  // Two boxes are expected: one for the banner that fails at open, and one for the entry that
  // fails.
  ASSERT_EQ(Prompts().Asked().size(), 2);
  for (const auto& a : Prompts().Asked()) {
    EXPECT_EQ(a.Text, "Error writing to debug.log");
    EXPECT_EQ(a.Caption, "Information");
  }
}

// A symbolic link at the log's path is refused at open, before any line is written. DebugLog still
// returns its text, the link reports no damage, and exactly one box names the reason.
TEST_F(GlobDebugLog, ALinkPlantedAtTheLogIsRefusedFromTheFirstLine) {
  const planted::TPlantedLink link(DebugLogFileName());
  ASSERT_TRUE(link.Planted());
  DebugMode = true;
  OpenDebugLog();
  EXPECT_FALSE(IsDebugLogOpen());
  EXPECT_EQ(DebugLog("text"), "text");
  CloseDebugLog();
  EXPECT_EQ(link.Damage(), QString());
  ASSERT_EQ(Prompts().Asked().size(), 1);
  EXPECT_EQ(Prompts().Asked()[0].Text, "Cannot open debug.log. It is a symbolic link.");

  // A log that exists is appended to and made private: it holds statements and data.
  QFile::remove(DebugLogFileName());
  ASSERT_TRUE(WriteTestFile(DebugLogFileName(), "old entry\r\n"));
  // Gives the old log a looser mode first. The 0600 check then shows that opening tightens the
  // mode, not just that a new file was created private.
  ASSERT_EQ(::chmod(QFile::encodeName(DebugLogFileName()).constData(), 0644), 0);
  OpenDebugLog();
  EXPECT_TRUE(IsDebugLogOpen());
  CloseDebugLog();
  EXPECT_TRUE(readLog().startsWith("old entry\r\n"));
  EXPECT_EQ(FileMode(DebugLogFileName()), 0600);
}

// ---- Message boxes and small platform queries ---------------------------------------------------

TEST(GlobBoxes, CaptionsKindsAndButtons) {
  // Records every box request instead of showing it.
  Prompts().Clear();
  QList<TBoxRequest> seen;
  // OnBox sees all six boxes, including the two that AnswerBox answers; a queued answer takes
  // precedence over OnBox's return value. mrNone stands for "no answer", which Confirm maps to the
  // box's escape result.
  Prompts().OnBox = [&](const TBoxRequest& r) {
    seen << r;
    return mrNone;
  };
  ShowError("e\nline 2");
  ShowInfo("i");
  ShowMessage("m");
  EXPECT_FALSE(Confirm("c?")); // no answer: the escape answer, No
  Prompts().AnswerBox(mrYes);
  EXPECT_TRUE(Confirm("c?"));
  Prompts().AnswerBox(mrNo);
  EXPECT_FALSE(Confirm("c?"));
  ASSERT_EQ(seen.size(), 6);
  struct {
    TBoxKind kind;
    const char* caption;
    const char* text;
    TBoxButtons buttons;
    int def, esc;
  } const expected[] = {{TBoxKind::Error, "Error", "e\nline 2", TBoxButtons::Ok, mrOk, mrOk},
                        {TBoxKind::Information, "Information", "i", TBoxButtons::Ok, mrOk, mrOk},
                        {TBoxKind::Plain, "Korvel", "m", TBoxButtons::Ok, mrOk, mrOk},
                        {TBoxKind::Confirmation, "Confirm", "c?", TBoxButtons::YesNo, mrYes, mrNo}};
  // Only the first four requests are checked; the last two confirmations repeat the fourth.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(seen[i].Kind, expected[i].kind) << i;
    EXPECT_EQ(seen[i].Caption, expected[i].caption) << i;
    EXPECT_EQ(seen[i].Text, expected[i].text) << i;
    EXPECT_EQ(seen[i].Buttons, expected[i].buttons) << i;
    EXPECT_EQ(seen[i].DefaultResult, expected[i].def) << i;
    EXPECT_EQ(seen[i].EscapeResult, expected[i].esc) << i;
    // No owner is set, because none of these calls names a parent widget.
    EXPECT_EQ(seen[i].Owner, nullptr) << i;
  }
  Prompts().Clear();
}

// Presses key on the next modal box, after recording its buttons and caption.
void pressOnNextBox(int key, QStringList* buttons, QString* caption, QString* defaultText) {
  // A zero-delay timer fires once the modal box runs its own event loop. If no box is active yet,
  // the helper reschedules itself until one is.
  QTimer::singleShot(0, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      pressOnNextBox(key, buttons, caption, defaultText);
      return;
    }
    for (QAbstractButton* b : box->buttons())
      *buttons << b->text();
    *caption = box->windowTitle();
    *defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
    // Escape is sent as a real key event, so the box itself picks its escape button. Any other key
    // clicks the default button, which is what Enter would do.
    if (key == Qt::Key_Escape) {
      QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(box, &esc);
    } else {
      box->defaultButton()->click();
    }
  });
}

// Drives the real GUI prompter against real message boxes, using scheduled key presses.
TEST(GlobBoxes, TheRealConfirmBoxAnswersNoToEscapeAndYesToEnter) {
  TGuiPrompter gui;
  // SetPrompter returns the previous prompter, which is restored before the checks so that later
  // tests get it back.
  TPrompter* old = SetPrompter(&gui);
  QStringList buttons;
  QString caption, def;
  // The press has to be scheduled before Confirm, because Confirm blocks inside the box's modal
  // loop until the box is answered.
  pressOnNextBox(Qt::Key_Escape, &buttons, &caption, &def);
  const bool escaped = Confirm("Really?");
  QStringList buttons2;
  QString caption2, def2;
  pressOnNextBox(Qt::Key_Return, &buttons2, &caption2, &def2);
  const bool entered = Confirm("Really?");
  QStringList buttons3;
  QString caption3, def3;
  pressOnNextBox(Qt::Key_Return, &buttons3, &caption3, &def3);
  ShowError("Bad");
  SetPrompter(old);

  EXPECT_FALSE(escaped);
  EXPECT_TRUE(entered);
  EXPECT_EQ(caption, "Confirm");
  EXPECT_EQ(buttons.size(), 2);
  // Button texts carry "&" mnemonic markers, so the check compares against those exact texts.
  EXPECT_TRUE(buttons.contains("&Yes") && buttons.contains("&No")) << buttons.join(',').toStdString();
  EXPECT_EQ(def, "&Yes");
  EXPECT_EQ(caption3, "Error");
  // An error box offers a single OK button.
  EXPECT_EQ(buttons3, QStringList{"OK"});
}

// Each "label|patterns" pair becomes "label (patterns)". Patterns separated by ';' are joined with
// spaces, and "*.*" becomes "*". The label is kept as written, so a label that already has
// parentheses gets them a second time. An empty text gives no filters, and so does a label without
// patterns.
TEST(GlobGuiPrompter, FilterTextBecomesNameFilters) {
  const struct {
    const char* in;
    QStringList out;
  } cases[] = {
      {"SQL Files (*.sql)|*.sql|All Files(*.*)|*.*", {"SQL Files (*.sql) (*.sql)", "All Files(*.*) (*)"}},
      {"Templates|*.ket;*.het", {"Templates (*.ket *.het)"}},
      {"", {}},
      {"Dangling", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TGuiPrompter::TranslateFilter(c.in), c.out) << c.in;
}

// Reads the file dialog's setup while it is showing, then cancels it.
TEST(GlobGuiPrompter, FileDialogIsSetUpFromTheRequest) {
  const QString dir = NewTmpDir("dlg");
  // Creates an .sql file so the folder holds a file that matches the first filter.
  QFile(dir + "/a.sql").open(QIODevice::WriteOnly);
  TGuiPrompter gui;
  TFileRequest r;
  r.Title = "Open Query";
  r.Filter = "SQL Files|*.sql|All Files|*.*";
  // FilterIndex counts from 1, so 2 selects the second filter, "All Files".
  r.FilterIndex = 2;
  r.InitialDir = dir;
  QStringList filters;
  QString selectedFilter, title, shownDir;
  bool acceptsOpen = false;
  // The std::function captures itself by reference, so it can reschedule itself every 5 ms until
  // the file dialog becomes the active modal widget.
  std::function<void()> inspect = [&] {
    auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dlg) {
      QTimer::singleShot(5, inspect);
      return;
    }
    filters = dlg->nameFilters();
    selectedFilter = dlg->selectedNameFilter();
    title = dlg->windowTitle();
    shownDir = dlg->directory().absolutePath();
    acceptsOpen = dlg->acceptMode() == QFileDialog::AcceptOpen && dlg->fileMode() == QFileDialog::ExistingFile;
    // Rejecting the dialog ends FileDialog's modal wait, and FileDialog then returns an empty
    // name.
    dlg->reject();
  };
  QTimer::singleShot(0, inspect);
  EXPECT_EQ(gui.FileDialog(r), ""); // cancelled
  // These labels have no parentheses, so each gets its pattern list added only once.
  EXPECT_EQ(filters, QStringList({"SQL Files (*.sql)", "All Files (*)"}));
  EXPECT_EQ(selectedFilter, "All Files (*)");
  EXPECT_EQ(title, "Open Query");
  EXPECT_EQ(shownDir, QDir(dir).absolutePath());
  EXPECT_TRUE(acceptsOpen);
}

// GetVersionString always returns the value's full length. It copies at most size-1 characters and
// ends them with a zero byte. When given a packed pointer, it also stores up to four dot-separated
// parts there, one byte each.
TEST(GlobPlatform, VersionOfTheProgramItselfFollowsTheBufferRules) {
  const QByteArray version = KORVEL_VERSION;
  const QString self = QCoreApplication::applicationFilePath();
  char buf[260];
  // Filling the buffer with 'Z' makes both an untouched buffer and a missing terminator visible.
  std::memset(buf, 'Z', sizeof buf);
  EXPECT_EQ(GetVersionString(self, "FileVersion", buf, 260), version.size());
  EXPECT_STREQ(buf, version.constData());

  char small[3];
  std::memset(small, 'Z', sizeof small);
  // With room for 3, two characters and the terminator are written, yet the return value is still
  // the full length. A caller can use that to size a second call.
  EXPECT_EQ(GetVersionString(self, "FileVersion", small, 3), version.size());
  EXPECT_EQ(QByteArray(small, 3), version.left(2) + '\0');

  // Starts at 77 so that an unwritten value cannot pass as the expected one.
  quint32 packed = 77;
  GetVersionString(self, "FileVersion", nullptr, 0, &packed);
  const QStringList parts = QString::fromLatin1(version).split(u'.');
  quint32 expected = 0;
  // The first part goes in the top byte, each part is masked to 8 bits, and missing parts are 0.
  // For example, "1.2.3" packs to 0x01020300.
  for (int i = 0; i < 4; ++i)
    expected = (expected << 8) | (i < parts.size() ? parts[i].toUInt() & 0xFF : 0);
  EXPECT_EQ(packed, expected);

  // Files without version values, and values we do not have.
  for (const auto& [file, value] : {QPair<QString, QString>{"/bin/sh", "FileVersion"},
                                    {"/no/such/file", "FileVersion"},
                                    {self, "CompanyName"}}) {
    std::memset(buf, 'Z', sizeof buf);
    packed = 77;
    // Three cases: a file without version data, a missing file, and a value name that is not
    // stored. Each returns 0, leaves the buffer untouched and sets packed to 0, not leaving it at
    // 77.
    EXPECT_EQ(GetVersionString(file, value, buf, 260, &packed), 0) << file.toStdString();
    EXPECT_EQ(buf[0], 'Z');
    EXPECT_EQ(packed, 0u);
  }
}

// Reads errno at the time of the call and appends CR LF to the system's message.
TEST(GlobPlatform, LastErrorTextIsTheSystemMessageWithALineBreak) {
  errno = ENOENT;
  EXPECT_EQ(GetLastErrorText(), QString::fromLocal8Bit(std::strerror(ENOENT)) + "\r\n");
}

// ---- SQL script and literal utilities ---------------------------------------------------------

// The callers' loop: split until both parts are empty, skipping blank statements.
QStringList splitAll(QString script, bool byLine, bool caseSensitive) {
  QStringList out;
  // The guard stops the loop after 1000 calls, so a splitter that never shrinks the script fails
  // the test instead of hanging it.
  for (int guard = 0; guard < 1000; ++guard) {
    const QString s = byLine ? SplitAtTerminatorLine(script, caseSensitive) : SplitAtTerminator(script, caseSensitive);
    // Stops only when both the statement and the rest are empty. An empty statement with text
    // still left, such as one from a leading terminator, keeps the loop going.
    if (s.isEmpty() && script.isEmpty())
      break;
    if (!s.trimmed().isEmpty())
      out << s;
  }
  return out;
}

// One splitting case: the terminator, the script, the case rule and the statements expected from
// splitAll.
struct TSplitCase {
  const char* term;
  const char* script;
  bool caseSensitive;
  QStringList statements;
};

TEST(GlobSql, SplitAtTerminatorFindsWholeWordsOutsideLiteralsAndComments) {
  // The terminator matches only as a whole word, and only outside quoted strings, quoted names and
  // comments. Matching ignores case unless case-sensitive mode is on. A doubled quote stays inside
  // its string. An unclosed comment or string swallows the rest of the script, terminators
  // included. An empty terminator never splits.
  const TSplitCase cases[] = {
      {"GO", "SELECT 1 go SELECT 2", false, {"SELECT 1", "SELECT 2"}},
      {"GO", "SELECT 1 go SELECT 2", true, {"SELECT 1 go SELECT 2"}},
      {"GO", "SELECT * FROM categories GO\r\nSELECT gopher FROM ago", false,
       {"SELECT * FROM categories", "SELECT gopher FROM ago"}},
      {"GO", "SELECT 'a GO b', \"GO\" GO SELECT 2", false, {"SELECT 'a GO b', \"GO\"", "SELECT 2"}},
      {"GO", "SELECT 'it''s' GO SELECT 2", false, {"SELECT 'it''s'", "SELECT 2"}},
      {"GO", "SELECT 1 -- go on\nGO\nSELECT 2", false, {"SELECT 1 -- go on", "SELECT 2"}},
      {"GO", "SELECT 1 /* go\n go */ GO SELECT 2 /* unclosed GO", false, {"SELECT 1 /* go\n go */", "SELECT 2 /* unclosed GO"}},
      {"GO", "SELECT 'unclosed GO SELECT 2", false, {"SELECT 'unclosed GO SELECT 2"}},
      {";", "SELECT 1;SELECT ';';SELECT 3;", false, {"SELECT 1", "SELECT ';'", "SELECT 3"}},
      {"GO", "GO GO SELECT 1 GO", false, {"SELECT 1"}},
      {"", "SELECT 1 GO SELECT 2", false, {"SELECT 1 GO SELECT 2"}},
  };
  for (const auto& c : cases) {
    // The splitters read the terminator from Settings(), so each case sets it there, and the test
    // resets Settings() at its end.
    Settings().QueryTerminator = c.term;
    EXPECT_EQ(splitAll(c.script, false, c.caseSensitive), c.statements) << c.script;
  }
  // One call: both parts trimmed when found; the script whole and untrimmed when not.
  Settings().QueryTerminator = "GO";
  // When a terminator is found, the statement and the rest both come back trimmed. When none is
  // found, the whole script is returned untrimmed and the script is emptied; a further call then
  // returns an empty string.
  QString script = "  SELECT 1\r\n GO \r\n SELECT 2 \r\n";
  EXPECT_EQ(SplitAtTerminator(script, false), "SELECT 1");
  EXPECT_EQ(script, "SELECT 2");
  script = "  SELECT 1 \r\n";
  EXPECT_EQ(SplitAtTerminator(script, false), "  SELECT 1 \r\n");
  EXPECT_EQ(script, "");
  EXPECT_EQ(SplitAtTerminator(script, false), "");
  Settings() = TProgramSettings{};
}

// In line mode, a terminator counts only when it is alone on its line, apart from blanks and tabs.
// A lone CR counts as a line break. The returned statement's lines each end in CR LF, its last
// line included. "GO;" is not a terminator line, and neither is a line inside a block comment or a
// string. A quote inside a "--" comment does not start a string.
TEST(GlobSql, SplitAtTerminatorLineNeedsTheTerminatorAloneOnAPlainLine) {
  const TSplitCase cases[] = {
      {"GO", "SELECT 1\r\nGO\r\nSELECT 2", false, {"SELECT 1\r\n", "SELECT 2\r\n"}},
      {"GO", "SELECT 1\n  go \t\nSELECT 2\n", false, {"SELECT 1\r\n", "SELECT 2\r\n"}},
      {"GO", "SELECT 1\n  go\nSELECT 2\n", true, {"SELECT 1\r\n  go\r\nSELECT 2\r\n"}},
      {"GO", "SELECT 1\nGO;\nSELECT 2", false, {"SELECT 1\r\nGO;\r\nSELECT 2\r\n"}},
      {"GO", "GO\nSELECT 1\nGO\nGO\nSELECT 2\rGO", false, {"SELECT 1\r\n", "SELECT 2\r\n"}},
      {"GO", "SELECT 1 /*\nGO\n*/\nGO\nSELECT 2", false, {"SELECT 1 /*\r\nGO\r\n*/\r\n", "SELECT 2\r\n"}},
      {"GO", "SELECT 'a\nGO\nb'\nGO\nSELECT 2", false, {"SELECT 'a\r\nGO\r\nb'\r\n", "SELECT 2\r\n"}},
      {"GO", "SELECT 1 -- note 'x\nGO\nSELECT 2", false, {"SELECT 1 -- note 'x\r\n", "SELECT 2\r\n"}},
  };
  for (const auto& c : cases) {
    Settings().QueryTerminator = c.term;
    EXPECT_EQ(splitAll(c.script, true, c.caseSensitive), c.statements) << c.script;
  }
  Settings().QueryTerminator = "GO";
  QString script = "SELECT 1\nGO\nSELECT 2";
  // The next call starts at the terminator line. splitAll's results above show that this line adds
  // no non-blank statement.
  EXPECT_EQ(SplitAtTerminatorLine(script, false), "SELECT 1\r\n");
  EXPECT_EQ(script, "GO\r\nSELECT 2\r\n"); // the terminator line heads the rest
  script = "a\nb";
  // With no terminator line, the whole text comes back with each line ended by CR LF, and the
  // script is emptied.
  EXPECT_EQ(SplitAtTerminatorLine(script, false), "a\r\nb\r\n");
  EXPECT_EQ(script, "");
  Settings() = TProgramSettings{};
}

// The statements a run cuts from a script in one pass (TStatementSplitter).
QStringList splitInOnePass(const QString& script, bool byLine, bool caseSensitive) {
  // The terminator is taken from Settings() when the splitter is built.
  TStatementSplitter splitter(script, Settings().QueryTerminator, byLine, caseSensitive);
  QStringList out;
  // next() fills s and returns false once no statement is left.
  for (QString s; splitter.next(s);)
    out << s;
  return out;
}

// Statements with their line breaks as LF and no line break at their end: where two splitters
// cut alike though one keeps the script's line breaks and the other joins lines with CR LF.
QStringList cutsOnly(QStringList statements) {
  for (QString& s : statements) {
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // CR LF must be turned into LF before lone CRs are replaced; in the other order, each CR LF
    // would become two LFs.
    s.replace(u'\r', u'\n');
    while (s.endsWith(u'\n'))
      s.chop(1);
  }
  return statements;
}

// The splitters understand more quoting forms: strings with backslash escapes (E'...'),
// dollar-quoted bodies with or without a tag, block comments that nest, bracketed names, and an
// apostrophe inside a "--" comment. A terminator inside any of these does not end the statement.
// Both the one-pass and the one-call splitters must agree.
TEST(GlobSql, StatementsEndWhereTheServerSeesThemEnd) {
  struct TCase {
    const char* term;
    QString script;
    bool byLine;
    QStringList statements;
  };
  const TCase cases[] = {
      {"GO", "SELECT E'it\\'s'\nGO\nSELECT 2", true, {"SELECT E'it\\'s'\r\n", "SELECT 2\r\n"}},
      {"GO", "SELECT E'it\\'s' GO SELECT 2", false, {"SELECT E'it\\'s'", "SELECT 2"}},
      {"GO", "SELECT $$\nGO\n$$\nGO\nSELECT 2", true, {"SELECT $$\r\nGO\r\n$$\r\n", "SELECT 2\r\n"}},
      {"GO", "DO $body$ BEGIN PERFORM 'go'; END $body$ go SELECT 2", false,
       {"DO $body$ BEGIN PERFORM 'go'; END $body$", "SELECT 2"}},
      {";", "SELECT $x$;$x$; SELECT E'\\';'; SELECT 3", false, {"SELECT $x$;$x$", "SELECT E'\\';'", "SELECT 3"}},
      {"GO", "SELECT 1 /* a /*\nGO\n*/ still */\nGO\nSELECT 2", true,
       {"SELECT 1 /* a /*\r\nGO\r\n*/ still */\r\n", "SELECT 2\r\n"}},
      {"GO", "SELECT [go] FROM t GO SELECT 2", false, {"SELECT [go] FROM t", "SELECT 2"}},
      {"GO", "SELECT 1 -- it's\nGO\nSELECT 'x'", true, {"SELECT 1 -- it's\r\n", "SELECT 'x'\r\n"}},
      {"GO", "SELECT 1 -- it's\nGO SELECT 2", false, {"SELECT 1 -- it's", "SELECT 2"}},
  };
  for (const TCase& c : cases) {
    Settings().QueryTerminator = c.term;
    // The one-call splitters join a statement's lines with CR LF; a run keeps the script's own
    // line breaks (these scripts hold LF only).
    if (c.byLine)
      EXPECT_EQ(cutsOnly(splitInOnePass(c.script, true, false)), cutsOnly(c.statements)) << c.script.toStdString();
    else
      EXPECT_EQ(splitInOnePass(c.script, false, false), c.statements) << c.script.toStdString();
    // The one-call splitters must produce exactly the expected texts, CR LF endings included.
    EXPECT_EQ(splitAll(c.script, c.byLine, false), c.statements) << c.script.toStdString();
  }
  Settings() = TProgramSettings{};
}

// A one-pass run returns each statement with its own line breaks (LF, CR LF or a lone CR),
// including those inside string literals. The one-call splitters would rewrite these as CR LF.
TEST(GlobSql, ARunKeepsEveryLineBreakOfItsStatements) {
  struct TCase {
    QString script;
    bool byLine;
    QStringList statements;
  };
  // In the third case, the closing terminator line leaves nothing after it, so exactly one
  // statement results.
  const TCase cases[] = {
      {"insert into t values ('line1\nline2')\r\nGO\r\nselect 1\r\n", true,
       {"insert into t values ('line1\nline2')\r\n", "select 1\r\n"}},
      {"insert into t values ('a\r\nb')\nGO\nselect\r\n2", true, {"insert into t values ('a\r\nb')\n", "select\r\n2"}},
      {"insert into t values ('a\rb')\rGO\r", true, {"insert into t values ('a\rb')\r"}},
      {"insert into t values ('a\nb') GO select '\r\n'", false, {"insert into t values ('a\nb')", "select '\r\n'"}},
  };
  Settings().QueryTerminator = "GO";
  for (const TCase& c : cases)
    EXPECT_EQ(splitInOnePass(c.script, c.byLine, false), c.statements) << c.script.toStdString();
  Settings() = TProgramSettings{};
}

// 16 scripts, 3 terminators, 2 modes and 2 case rules give 192 comparisons between the one-pass
// splitter and the one-call splitters.
TEST(GlobSql, OnePassCutsAsTheOneCallSplittersDo) {
  // The scripts of the one-call splitters' own cases, both ways, both case rules.
  const QString scripts[] = {
      "SELECT 1 go SELECT 2",
      "SELECT * FROM categories GO\r\nSELECT gopher FROM ago",
      "SELECT 'a GO b', \"GO\" GO SELECT 2",
      "SELECT 1 -- go on\nGO\nSELECT 2",
      "SELECT 1 /* go\n go */ GO SELECT 2 /* unclosed GO",
      "SELECT 'unclosed GO SELECT 2",
      "GO GO SELECT 1 GO",
      "  SELECT 1\r\n GO \r\n SELECT 2 \r\n",
      "  SELECT 1 \r\n",
      "SELECT 1\n  go \t\nSELECT 2\n",
      "SELECT 1\nGO;\nSELECT 2",
      "GO\nSELECT 1\nGO\nGO\nSELECT 2\rGO",
      "SELECT 'a\nGO\nb'\nGO\nSELECT 2",
      "\n\nGO\n\n",
      "GO",
      "",
  };
  for (const char* term : {"GO", ";", ""}) {
    Settings().QueryTerminator = term;
    for (const QString& s : scripts)
      for (bool byLine : {false, true})
        for (bool cs : {false, true})
          EXPECT_EQ(byLine ? cutsOnly(splitInOnePass(s, byLine, cs)) : splitInOnePass(s, byLine, cs),
                    byLine ? cutsOnly(splitAll(s, byLine, cs)) : splitAll(s, byLine, cs))
              << term << " / " << s.toStdString() << " / " << byLine << cs;
  }
  Settings() = TProgramSettings{};
}

TEST(GlobSql, CommentStripping) {
  const struct {
    const char* in;
    const char* out;
  } sqlCases[] = {
      {"SELECT 1 /* c */ FROM t -- x", "SELECT 1  FROM t \r\n"},
      {"SELECT '--not', \"/*no*/\" FROM t -- yes", "SELECT '--not', \"/*no*/\" FROM t \r\n"},
      {"a /* unclosed\nb", "a \r\n"},
      {"a /*/ b */ c", "a  c\r\n"},  // the star of "/*" does not close it
      {"a /* x /* y */ z */ b", "a  b\r\n"}, // block comments nest
      {"a /* x\ny */ b\nc", "a  b\r\nc\r\n"},
      {"a -- /* not a block\nb */ c", "a \r\nb */ c\r\n"},
      {"x 'unclosed -- kept", "x 'unclosed -- kept\r\n"},
      {"SELECT E'it\\'s -- kept' -- gone", "SELECT E'it\\'s -- kept' \r\n"},
      {"SELECT $$ /* kept */ $$, $f$ -- kept\n$f$ /* gone */", "SELECT $$ /* kept */ $$, $f$ -- kept\r\n$f$ \r\n"},
      {"SELECT [a--b], `c/*d` -- gone", "SELECT [a--b], `c/*d` \r\n"},
      {"", ""},
  };
  for (const auto& c : sqlCases)
    EXPECT_EQ(StripSQLComments(c.in), c.out) << c.in;
  // Each single pass reads literals as the whole stripping does and removes its own kind only.
  EXPECT_EQ(StripBlockComments("a '/*' b */ c /* unclosed"), "a '/*' b */ c ");
  EXPECT_EQ(StripBlockComments("a -- /* x\n*/ b /* c */"), "a -- /* x\n*/ b ");
  EXPECT_EQ(StripBlockComments("no comment"), "no comment");
  // StripLineComments takes the comment marker as a parameter and, like the full strip, ends each
  // line with CR LF. A marker inside quotes is kept.
  EXPECT_EQ(StripLineComments("x -- y\r\nz\n'--'", "--"), "x \r\nz\r\n'--'\r\n");
  EXPECT_EQ(StripLineComments("/* -- */ x -- y", "--"), "/* -- */ x \r\n");
  EXPECT_EQ(StripLineComments("a # b\n'#' c # d", "#"), "a \r\n'#' c \r\n");
  // An apostrophe inside a "#" comment does not start a string, so the next line is still read and
  // stripped.
  EXPECT_EQ(StripLineComments("a # it's\nb # c", "#"), "a \r\nb \r\n");
}

// DateTimeToCommaText writes year, month, day, hour, minute, second and millisecond without
// padding. CommaTextToDateTime accepts commas or blanks as separators, quoted numbers and extra
// trailing fields. An empty or blank text gives 1 January 1990 without a box. An impossible date
// or time, fewer than seven fields, or a non-number gives the same date but with one error box.
TEST(GlobSql, CommaTextDates) {
  const QDateTime v(QDate(2004, 3, 5), QTime(14, 7, 9, 250));
  EXPECT_EQ(DateTimeToCommaText(v), "2004,3,5,14,7,9,250");
  const QDateTime jan1990(QDate(1990, 1, 1), QTime(0, 0));
  const struct {
    const char* in;
    QDateTime out;
    bool box;
  } cases[] = {
      {"2004,3,5,14,7,9,250", v, false},
      {" 2004 3 5 14 7 9 250 ", v, false},
      {"\"2004\", 3 ,5,14,7,9,250,extra", v, false},
      {"", jan1990, false},
      {"   ", jan1990, false},
      {"2004,2,30,0,0,0,0", jan1990, true},
      {"2004,3,5,24,0,0,0", jan1990, true},
      {"2004,3,5", jan1990, true},
      {"x,1,1,0,0,0,0", jan1990, true},
  };
  // Clears the prompter for each case so that the box count belongs to that input alone.
  for (const auto& c : cases) {
    Prompts().Clear();
    EXPECT_EQ(CommaTextToDateTime(c.in), c.out) << c.in;
    if (c.box) {
      ASSERT_EQ(Prompts().Asked().size(), 1) << c.in;
      EXPECT_EQ(Prompts().Asked()[0].Text, "Date conversion error. The date is set to January 1, 1990");
      EXPECT_EQ(Prompts().Asked()[0].Kind, TBoxKind::Error);
    } else {
      EXPECT_TRUE(Prompts().Asked().isEmpty()) << c.in;
    }
  }
  Prompts().Clear();
}

// Midnight gives a {d '...'} literal. Any other time gives {ts '...'}, with three millisecond
// digits only when the milliseconds are non-zero. The year is not padded, so year 987 prints as
// "987".
TEST(GlobSql, OdbcLiterals) {
  const QDate d(2004, 3, 5);
  const struct {
    QDateTime in;
    const char* out;
  } cases[] = {
      {QDateTime(d, QTime(0, 0)), "{d '2004-03-05'}"},
      {QDateTime(d, QTime(0, 0, 1)), "{ts '2004-03-05 00:00:01'}"},
      {QDateTime(d, QTime(14, 7, 9)), "{ts '2004-03-05 14:07:09'}"},
      {QDateTime(d, QTime(14, 7, 9, 250)), "{ts '2004-03-05 14:07:09.250'}"},
      {QDateTime(d, QTime(0, 0, 0, 5)), "{ts '2004-03-05 00:00:00.005'}"},
      {QDateTime(QDate(987, 11, 20), QTime(0, 0)), "{d '987-11-20'}"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DateTimeToODBCLiteral(c.in), c.out) << c.out;

  // Text in the locale's short date form, with or without a time, is reformatted. Text that starts
  // out ISO-like is wrapped exactly as written. Anything else, including text that carries quotes
  // or trailing words, comes back unchanged. The locale is set to US English so that "3/5/04"
  // reads as 5 March 2004.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const struct {
    const char* in;
    const char* out;
  } texts[] = {
      {"3/5/2004", "{d '2004-03-05'}"},
      {"3/5/04", "{d '2004-03-05'}"},
      {"3/5/2004 2:07:09 PM", "{ts '2004-03-05 14:07:09'}"},
      {"3/5/2004 14:07", "{ts '2004-03-05 14:07:00'}"},
      {"2004-03-05 10:00", "{ts '2004-03-05 10:00'}"},
      {"2004-3-5T10:00:01.5", "{ts '2004-3-5T10:00:01.5'}"},
      {"2004-03-05'}; DROP TABLE t; --", "2004-03-05'}; DROP TABLE t; --"},
      {"2004-03-05 10:00 or 1=1", "2004-03-05 10:00 or 1=1"},
      {"abcd-efgh", "abcd-efgh"},
      {"abc", "abc"},
      {"2004-", "2004-"},
      {"13/45/2004", "13/45/2004"},
  };
  for (const auto& c : texts)
    EXPECT_EQ(ToODBCDateLiteral(c.in), c.out) << c.in;
  QLocale::setDefault(QLocale::c());
}

// ---- Text and path utilities -------------------------------------------------------------------

TEST(GlobText, Padding) {
  // PadRight cuts longer text down to the width and pads shorter text; a width of zero or less
  // gives an empty string. PadLeft pads but never cuts. PadRightIfShorter only pads.
  const struct {
    QString got, want;
  } cases[] = {
      {PadRight("abcde", 3), "abc"},         {PadRight("ab", 4), "ab  "},
      {PadRight("ab", 4, u'.'), "ab.."},     {PadRight("ab", 0), ""},
      {PadRight("ab", -2), ""},              {PadLeft("abcde", 3), "abcde"},
      {PadLeft("7", 2, u'0'), "07"},         {PadLeft("", 2, u'0'), "00"},
      {PadRightIfShorter("abcde", 3), "abcde"}, {PadRightIfShorter("id", 5), "id   "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.got, c.want);
}

// The owner and object names split at the first dot, so "db.dbo.orders" has the object
// "dbo.orders". GetToken counts from 1; an index of 0 or past the end gives an empty string.
// ReplaceN restarts its search at the start each round, so the inserted text can match again: "x"
// becomes "xx", "xxx" and then "xxxx" over 3 rounds. ReplaceFirstNoCase returns the whole text
// lower-cased, with the replacement inserted as given, even when nothing matched.
TEST(GlobText, NamesTokensAndReplacing) {
  const struct {
    QString got, want;
  } cases[] = {
      {ExtractOwnerName("dbo.orders"), "dbo"},
      {ExtractObjectName("dbo.orders"), "orders"},
      {ExtractOwnerName("orders"), ""},
      {ExtractObjectName("orders"), "orders"},
      {ExtractObjectName("db.dbo.orders"), "dbo.orders"},
      {GetToken("a;b;c", ";", 1), "a"},
      {GetToken("a;b;c", ";", 2), "b"},
      {GetToken("a;b;c", ";", 3), "c"},
      {GetToken("a;b;c", ";", 4), ""},
      {GetToken("a;b;c", ";", 0), ""},
      {GetToken("a;;c", ";", 2), ""},
      {GetToken("a;;c", ";", 3), "c"},
      {GetToken("a<>b<>c", "<>", 2), "b"},
      {GetToken("abc", ";", 1), "abc"},
      {ReplaceChar("a\r\nb\n", u'\n', u' '), "a\r b "},
      {ReplaceFirst("a-b-c", "-", "+"), "a+b-c"},
      {ReplaceFirst("abc", "x", "+"), "abc"},
      {ReplaceFirst("abc", "", "+"), "abc"},
      {ReplaceN("a-b-c-d", "-", "+", 2), "a+b+c-d"},
      {ReplaceN("a-b", "-", "+", 5), "a+b"},
      {ReplaceN("a-b", "-", "+", 0), "a-b"},
      {ReplaceN("x", "x", "xx", 3), "xxxx"},
      {ReplaceFirstNoCase("Hello <TD>World</TD>", "<td>", "<TH>"), "hello <TH>world</td>"},
      {ReplaceFirstNoCase("MiXeD", "zz", "y"), "mixed"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.got, c.want) << c.want.toStdString();
}

// Only bracketed groups at the very start are removed; text that does not begin with a closed
// "[...]" group is unchanged. By default at most four groups go, so "[1]..[5] text" keeps "[5]
// text". Last11Chars trims the text, then keeps at most its last 11 characters.
TEST(GlobText, DriverMessagesAndShortTexts) {
  const struct {
    QString got, want;
  } cases[] = {
      {StripBracketPrefix("[unixODBC][Driver][SQLite] no such table"), " no such table"},
      {StripBracketPrefix("[1][2][3][4][5] text"), "[5] text"},
      {StripBracketPrefix("plain text"), "plain text"},
      {StripBracketPrefix("[open only"), "[open only"},
      {StripBracketPrefix("value [x] rest"), "value [x] rest"},
      {StripBracketPrefix("[a][b] c", 3), "[b] c"},
      {StripBracketPrefix("[unixODBC]ERROR: column \"price[eur]\" does not exist"),
       "ERROR: column \"price[eur]\" does not exist"},
      {StripBracketPrefix("[a] [b] c [d] e", 1), " c [d] e"},
      {StripBracketPrefix("[a]b]c"), "b]c"},
      {Last11Chars("  2004-03-05 "), "2004-03-05"},
      {Last11Chars("abcdefghijklmnop"), "fghijklmnop"},
      {Last11Chars(" x "), "x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.got, c.want) << c.want.toStdString();
}

// ExtractPathPart keeps the trailing slash. EnsureExtension appends ".ext" unless the name already
// ends with it, ignoring case. A dot in a directory name does not count, and a different extension
// gets ".ext" added after it.
TEST(GlobText, FileNames) {
  const struct {
    QString got, want;
  } cases[] = {
      {ExtractPathPart("/home/u/q.sql"), "/home/u/"},
      {ExtractPathPart("q.sql"), ""},
      {ExtractNamePart("/home/u/q.sql"), "q.sql"},
      {ExtractNamePart("q.sql"), "q.sql"},
      {ExtractNamePart("/home/u/"), ""},
      {EnsureExtension("book", "kwb"), "book.kwb"},
      {EnsureExtension("book.KWB", "kwb"), "book.KWB"},
      {EnsureExtension("/a.kwb.d/book", "kwb"), "/a.kwb.d/book"},
      {EnsureExtension("book.sql", "kwb"), "book.sql.kwb"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.got, c.want) << c.want.toStdString();
}

// ---- Shell: the ".sql" association and the two dialogs ---------------------------------------

QString readText(const QString& fileName) {
  // Gives an empty string when the file cannot be opened.
  QFile f(fileName);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeText(const QString& fileName, const QString& text) {
  // Creates the parent folders first, since the XDG test folders may not hold them yet.
  QDir().mkpath(QFileInfo(fileName).absolutePath());
  QFile f(fileName);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text.toUtf8());
}

TEST(GlobShell, SqlAssociationRoundTripKeepsTheUsersOtherDefaults) {
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  const QString data = qEnvironmentVariable("XDG_DATA_HOME");
  // Both XDG folders must lie inside the test's temporary tree, so this test never edits the real
  // user's configuration.
  ASSERT_TRUE(config.startsWith(TestTmpDir()) && data.startsWith(TestTmpDir()));
  const QString mimeapps = config + "/mimeapps.list";
  const QString desktop = data + "/applications/korvel.desktop";
  QFile::remove(mimeapps);
  QFile::remove(desktop);

  // With neither file present, no program is found.
  EXPECT_EQ(FindAssociatedProgram("sql"), "");
  writeText(mimeapps, "[Added Associations]\napplication/sql=other.desktop;\n\n[Default Applications]\n"
                      "text/plain=editor.desktop;\napplication/sql=other.desktop;\n[Other]\nx=y\n");
  // The Exec line quotes a path that contains a blank and passes "%f". The lookup must return the
  // bare program path, without quotes or arguments.
  writeText(data + "/applications/other.desktop",
            "[Desktop Entry]\nType=Application\nName=Other\nExec=\"/usr/bin/other tool\" \"%f\"\n");
  EXPECT_EQ(FindAssociatedProgram("sql"), "/usr/bin/other tool");

  // Paths with blanks, quotes, '$', a backtick, a backslash and '%' must survive the write and
  // come back unchanged from the lookup.
  for (const QString& program : {QStringLiteral("/opt/My Korvel/korvel"), QStringLiteral("/tmp/odd \"$x`\\ 100%/korvel")}) {
    RegisterFileAssociation("sql", program);
    EXPECT_EQ(FindAssociatedProgram("sql"), program);
  }
  RegisterFileAssociation("sql", "/opt/My Korvel/korvel");
  // The generated Exec line quotes the program and passes the file as an unquoted %f.
  EXPECT_TRUE(readText(desktop).contains("\nExec=\"/opt/My Korvel/korvel\" %f\n")) << readText(desktop).toStdString();
  EXPECT_TRUE(readText(desktop).contains("\nMimeType=application/sql;\n"));
  // Only the application/sql line under [Default Applications] changes. The added associations,
  // the other defaults, the blank line and the other groups are all kept byte for byte.
  EXPECT_EQ(readText(mimeapps), "[Added Associations]\napplication/sql=other.desktop;\n\n[Default Applications]\n"
                                "text/plain=editor.desktop;\napplication/sql=korvel.desktop;\n[Other]\nx=y\n");

  // A fresh file gets the group; extensions without a MIME type are not associated.
  QFile::remove(mimeapps);
  RegisterFileAssociation("sql", "/usr/bin/korvel");
  EXPECT_EQ(readText(mimeapps), "[Default Applications]\napplication/sql=korvel.desktop;\n");
  // "xyz" has no MIME type, so the file stays unchanged and the lookup finds nothing.
  RegisterFileAssociation("xyz", "/usr/bin/korvel");
  EXPECT_EQ(readText(mimeapps), "[Default Applications]\napplication/sql=korvel.desktop;\n");
  EXPECT_EQ(FindAssociatedProgram("xyz"), "");
  // The extension is matched without regard to case.
  EXPECT_EQ(FindAssociatedProgram("SQL"), "/usr/bin/korvel");
}

// Records the file requests put to it.
class TFileRecorder : public TScriptedPrompter {
public:
  // Every file request, in order, before the scripted prompter answers it from its queue.
  QList<TFileRequest> Requests;
  QString FileDialog(const TFileRequest& r) override {
    Requests << r;
    return TScriptedPrompter::FileDialog(r);
  }
};

// BrowseForFolder returns the answer only when it names a folder, and an empty string otherwise.
// PromptOpenFile trims its filter; a blank filter becomes "All Files(*.*)|*.*" with index 1.
TEST(GlobShell, FolderPickerAndOpenDialog) {
  TFileRecorder rec;
  TPrompter* old = SetPrompter(&rec);
  const QString dir = NewTmpDir("browse");
  writeText(dir + "/file.txt", "x");
  rec.AnswerFile(dir);
  // Answers are used in the order queued: the first three go to the three folder picks.
  rec.AnswerFile(dir + "/file.txt"); // not a folder
  rec.AnswerFile("");                // cancelled
  const QString chosen = BrowseForFolder(nullptr, "Pick a folder");
  const QString notAFolder = BrowseForFolder(nullptr, "Pick");
  const QString cancelled = BrowseForFolder(nullptr, "Pick");
  rec.AnswerFile(dir + "/file.txt");
  const QString opened = PromptOpenFile(nullptr, "  ");
  // No answer is queued for this call; only the request it makes is checked.
  PromptOpenFile(nullptr, " SQL|*.sql ");
  SetPrompter(old);

  EXPECT_EQ(chosen, dir);
  EXPECT_EQ(notAFolder, "");
  EXPECT_EQ(cancelled, "");
  EXPECT_EQ(opened, dir + "/file.txt");
  // Five requests: three folder picks and then two open dialogs.
  ASSERT_EQ(rec.Requests.size(), 5);
  EXPECT_EQ(rec.Requests[0].Kind, TFileDialogKind::Folder);
  EXPECT_EQ(rec.Requests[0].Title, "Pick a folder");
  EXPECT_EQ(rec.Requests[3].Kind, TFileDialogKind::Open);
  EXPECT_EQ(rec.Requests[3].Filter, "All Files(*.*)|*.*");
  EXPECT_EQ(rec.Requests[3].FilterIndex, 1);
  EXPECT_EQ(rec.Requests[4].Filter, "SQL|*.sql");
}

// ReadLString reads a 32-bit length, low byte first, and then that many bytes. It returns 4 plus
// the length when the text is valid UTF-8 up to its first zero byte; otherwise it returns -1 and
// clears the value. For example, a 5-byte text returns 9.
TEST(GlobFields, ATextIsTakenOnlyWhenItIsUtf8) {
  struct Case {
    const char* what;
    QByteArray bytes; // the text's bytes
    int result;       // what the reader returns
    QString value;
  };
  // In the third case, bytes after the zero byte are ignored even though they are not UTF-8, and
  // the result 8 still counts all four text bytes.
  const QList<Case> cases = {
      {"UTF-8", "caf\xc3\xa9", 9, QString::fromUtf8("caf\xc3\xa9")},
      {"Latin-1", "caf\xe9", -1, QString()},
      {"UTF-8 up to its zero byte, other bytes after it", QByteArray("ab\0\xe9", 4), 8, "ab"},
      {"a sequence cut short", "caf\xc3", -1, QString()},
  };
  for (const Case& c : cases) {
    QByteArray bytes(4, '\0');
    // One length byte is enough here, because every case is shorter than 256 bytes.
    bytes[0] = char(c.bytes.size());
    bytes += c.bytes;
    bytes += QByteArray("\x07\0\0\0", 4);
    QBuffer b(&bytes);
    b.open(QIODevice::ReadOnly);
    QString value = "old";
    // The value starts as "old", so a failed read that left it untouched would show up.
    EXPECT_EQ(ReadLString(b, value), c.result) << c.what;
    EXPECT_EQ(value, c.value) << c.what;
    qint32 next = 0;
    EXPECT_EQ(ReadInt(b, next), 4) << c.what;
    EXPECT_EQ(next, 7) << c.what << ": the text's bytes are read past either way";
  }
}

} // namespace
