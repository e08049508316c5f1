/*
 * Exercises the platform layer the rest of the program stands on: a key-and-value store kept in a
 * file, messages sent or posted to an object on its own thread, message boxes asked from worker
 * threads, escaping of text before it is shown, the program folder taken from the environment, and
 * fonts for Chinese and Japanese. The Registry tests share one store file. The prompt and path
 * tests change process-wide state, the Prompts() recorder and an environment variable, and each
 * puts it back before it ends so later tests start from the default.
 */
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/Prompts.h"
#include "platform/Settings.h"
#include "platform/ShownText.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QThread>

#include <chrono>
#include <future>
#include <thread>
#include <utility>

namespace {

// Names holding a slash, backslash, percent sign, comma or non-ASCII text must each come back
// unchanged, and so must values holding commas, equals signs, semicolons and quotes.
TEST(Registry, ValuesAndSubkeysSurviveAnyName) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("SOFTWARE\\Orvan\\Korvel"), true));
  const QStringList names = {QStringLiteral("QueryTerminator"), QStringLiteral("U_my/dsn"),
                             QStringLiteral("U_back\\slash"), QStringLiteral("U_100%"),
                             QStringLiteral("U_Grüße € 漢字"), QStringLiteral("U_a, b")};
  for (const QString& n : names)
    EXPECT_TRUE(reg.WriteString(n, n + QStringLiteral(" value, with = signs; and \"quotes\"")));
  // A second object opens the key without creating it (false) and reads what the first wrote, so
  // the values reached the store and were not only held by the first object.
  TRegistry again;
  ASSERT_TRUE(again.OpenKey(QStringLiteral("SOFTWARE\\Orvan\\Korvel"), false));
  for (const QString& n : names) {
    bool ok = false;
    EXPECT_EQ(again.ReadString(n, &ok), n + QStringLiteral(" value, with = signs; and \"quotes\"")) << n.toStdString();
    EXPECT_TRUE(ok);
  }
  // Sub-key names must stay as given: "e%2Ff" must not come back as "e/f", and a slash or
  // backslash must not start a deeper key.
  for (const QString& dsn : {QStringLiteral("a/b"), QStringLiteral("c\\d"), QStringLiteral("e%2Ff")}) {
    TRegistry sub;
    ASSERT_TRUE(sub.OpenSubKey(QStringLiteral("SOFTWARE\\Orvan\\Korvel"), dsn, true));
    sub.WriteString(QStringLiteral("PluginAlias"), dsn);
  }
  // `again` was opened before these sub-keys were written, yet its list shows them.
  EXPECT_TRUE(again.GetKeyNames().contains(QStringLiteral("a/b")));
  EXPECT_TRUE(again.GetKeyNames().contains(QStringLiteral("c\\d")));
  EXPECT_TRUE(again.GetKeyNames().contains(QStringLiteral("e%2Ff")));
  TRegistry sub;
  ASSERT_TRUE(sub.OpenSubKey(QStringLiteral("SOFTWARE\\Orvan\\Korvel"), QStringLiteral("e%2Ff"), false));
  EXPECT_EQ(sub.ReadString(QStringLiteral("PluginAlias")), QStringLiteral("e%2Ff"));
  // With create set to false, a key that does not exist cannot be opened.
  EXPECT_FALSE(sub.OpenKey(QStringLiteral("SOFTWARE\\Orvan\\Korvel\\missing"), false));

  // Masking the store file's permissions with every group and other bit must leave an empty set,
  // so only the owner may read or write it.
  QFile f(TRegistry::StoreFileName());
  EXPECT_EQ(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                               QFileDevice::WriteOther),
            QFileDevice::Permissions());
}

TEST(Registry, ValueThatIsNotAStringIsUnreadable) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("SOFTWARE\\Orvan\\Korvel"), true));
  reg.WriteString(QStringLiteral("Plain"), QStringLiteral("x"));
  // The key is closed before the file is edited by hand and opened again afterwards, so the read
  // below sees the edited text.
  reg.CloseKey();
  // A list written into the file by hand is not a string value.
  QFile f(TRegistry::StoreFileName());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray text = f.readAll();
  f.close();
  // The edit gives the value commas, so the file now holds a list where a string was.
  text.replace("Plain=x", "Plain=x, y, z");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
  f.close();
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("SOFTWARE\\Orvan\\Korvel"), false));
  // ok starts true so the check shows that ReadString itself set it to false while returning an
  // empty string.
  bool ok = true;
  EXPECT_EQ(reg.ReadString(QStringLiteral("Plain"), &ok), QString());
  EXPECT_FALSE(ok);
}

// Records each message it gets and whether WndProc ran on the object's own thread. event() offers
// each event to DispatchMessageEvent first and hands the rest to QObject. The result WParam * 10
// lets a test see what a send returned; for example, WParam 4 gives 40.
class TReceiver : public QObject, public TMessageTarget {
public:
  QList<TMessage> Got;
  QList<bool> OnOwnThread;
  bool event(QEvent* e) override { return DispatchMessageEvent(e) || QObject::event(e); }
  qintptr WndProc(TMessage& m, bool& handled) override {
    Got << m;
    OnOwnThread << (QThread::currentThread() == thread());
    return m.WParam * 10;
  }
};

TEST(Messages, SendIsDirectOnOwnThreadAndAPostFromAWorker) {
  TReceiver r;
  // On the receiver's own thread the send calls WndProc at once and returns its result.
  EXPECT_EQ(SendMessage(&r, WM_DB_ERRORS, 4, 0), 40);
  ASSERT_EQ(r.Got.size(), 1);

  // The main thread waits for the worker without serving its events: the worker is not held.
  qintptr fromWorker = -1;
  std::promise<void> finished;
  std::future<void> ended = finished.get_future();
  // From a worker, both the send and the post are only queued. The send returns 0 rather than
  // WndProc's result, and both messages run later on the receiver's thread once its events are
  // served.
  std::thread worker([&] {
    fromWorker = SendMessage(&r, WM_PROGRESS_TEXT, 2, 0, QStringLiteral("detail"));
    PostMessage(&r, WM_STATEMENT_DONE, 1, 0, QStringLiteral("posted text"));
    finished.set_value();
  });
  // The main thread waits up to 10 seconds without serving events; if the worker's send waited for
  // the receiver, the future would not be ready in time.
  const bool notHeld = ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  EXPECT_TRUE(WaitFor([&] { return r.Got.size() == 3; })); // lets a held worker go before it is joined
  worker.join();
  EXPECT_TRUE(notHeld) << "the worker's SendMessage waited for the receiver's thread";
  EXPECT_EQ(fromWorker, 0);
  ASSERT_EQ(r.Got.size(), 3);
  EXPECT_EQ(r.Got[1].Msg, WM_PROGRESS_TEXT);
  EXPECT_EQ(r.Got[1].Text, QStringLiteral("detail"));
  EXPECT_EQ(r.Got[2].Msg, WM_STATEMENT_DONE);
  EXPECT_EQ(r.Got[2].Text, QStringLiteral("posted text"));
  // Every message, the worker's included, ran on the receiver's thread.
  for (bool own : r.OnOwnThread)
    EXPECT_TRUE(own);
  // Pins the message's number at 1024 plus 2013.
  EXPECT_EQ(WM_STATEMENT_DONE, 1024u + 2013u);
}

TEST(Prompts, AWorkerNeverWaitsForABox) {
  // A worker's box: one that only informs is shown later by the GUI thread; a question is not asked
  // (the answer of Escape). The worker ends while the GUI thread serves no events.
  Prompts().Clear();
  Prompts().AnswerBox(mrYes);
  QThread* shownOn = nullptr;
  // Notes the thread on which a box is shown; the information box gets mrNone as its answer.
  Prompts().OnBox = [&](const TBoxRequest&) {
    shownOn = QThread::currentThread();
    return int(mrNone);
  };
  int answers[2] = {0, 0};
  QThread* worker = QThread::create([&] {
    TBoxRequest r;
    r.Kind = TBoxKind::Confirmation;
    r.Caption = QStringLiteral("Confirm");
    r.Text = QStringLiteral("Go on?");
    r.Buttons = TBoxButtons::YesNo;
    r.EscapeResult = mrNo;
    answers[0] = PromptBox(r);
    r.Kind = TBoxKind::Information;
    r.Caption = QStringLiteral("Information");
    r.Text = QStringLiteral("Done.");
    r.Buttons = TBoxButtons::Ok;
    r.EscapeResult = mrOk;
    answers[1] = PromptBox(r);
  });
  worker->start();
  // The worker must end without the GUI thread serving events; after a minute the test gives up.
  ASSERT_TRUE(worker->wait(60000)) << "the worker waited for the GUI thread";
  delete worker;
  EXPECT_EQ(answers[0], mrNo) << "a question from a worker is refused";
  EXPECT_EQ(answers[1], mrOk);
  // Until the GUI thread serves events nothing has been shown. WaitFor then lets the queued
  // information box show, and only its text appears, on the application's thread.
  EXPECT_EQ(Prompts().AskedTexts(), QStringList()) << "nothing shown before the GUI thread serves its events";
  ASSERT_TRUE(WaitFor([&] { return !Prompts().AskedTexts().isEmpty(); }));
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{QStringLiteral("Done.")});
  EXPECT_EQ(shownOn, QCoreApplication::instance()->thread());
  Prompts().Clear();
}

TEST(ShownText, ControlsAndBidirectionalFormattingAreEscaped) {
  const struct {
    const char16_t* in;
    const char* kept; // line breaks and tabs kept
    const char* oneLine; // line breaks and tabs escaped too
  } cases[] = {
      {u"plain \u00e9\u00a0\u4e2d", "plain \u00e9\u00a0\u4e2d", "plain \u00e9\u00a0\u4e2d"},
      {u"a\x01" u"b\x1f\x7f", "a\\x01b\\x1F\\x7F", "a\\x01b\\x1F\\x7F"},
      {u"a\nb\r\tc", "a\nb\r\tc", "a\\x0Ab\\x0D\\x09c"},
      // C1 controls: CSI, NEL, the first and the last.
      {u"a\u009b31mb\u0085c\u0080\u009f", "a\\u009B31mb\\u0085c\\u0080\\u009F",
       "a\\u009B31mb\\u0085c\\u0080\\u009F"},
      // Embeddings, overrides and isolates; their neighbours stay.
      {u"\u202a\u202b\u202c\u202d\u202e", "\\u202A\\u202B\\u202C\\u202D\\u202E",
       "\\u202A\\u202B\\u202C\\u202D\\u202E"},
      {u"\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069", "\\u2066\\u2067\\u2068\\u2069"},
      {u"\u2029\u202f\u2065\u206a", "\u2029\u202f\u2065\u206a", "\u2029\u202f\u2065\u206a"},
  };
  for (const auto& c : cases) {
    const QString in = QString::fromUtf16(c.in);
    EXPECT_EQ(ShownText(in), QString::fromUtf8(c.kept)) << in.toStdString();
    EXPECT_EQ(ShownText(in, TLineBreaks::Escaped), QString::fromUtf8(c.oneLine)) << in.toStdString();
  }
}

// ResetProgramPaths follows each change of the variable so the paths are read again; the folder
// comes back with a trailing slash added.
TEST(Paths, EnvironmentOverridesProgramFolder) {
  const QString d = NewTmpDir(QStringLiteral("prog"));
  qputenv("KORVEL_PROGRAM_DIR", d.toUtf8());
  ResetProgramPaths();
  EXPECT_EQ(ProgramDir(), d + u'/');
  EXPECT_TRUE(WritableDir().endsWith(u'/'));
  // The variable is removed and the paths reset so later tests see the default program folder.
  qunsetenv("KORVEL_PROGRAM_DIR");
  ResetProgramPaths();
}


TEST(Fonts, ChineseAndJapaneseTextIsDrawnWithGlyphs) {
  // Values in Chinese and Japanese are shown in glyphs, not boxes: a font that covers them is on
  // the machine (the run and test commands install it).
  for (const auto& [system, sample] : {std::pair{QFontDatabase::SimplifiedChinese, QStringLiteral("汉字")},
                                       std::pair{QFontDatabase::TraditionalChinese, QStringLiteral("漢字")},
                                       std::pair{QFontDatabase::Japanese, QStringLiteral("ひらがなカタカナ")}}) {
    // For each writing system, the first font family listed must have a glyph for every character
    // of its sample; an empty family list fails at once.
    const QStringList families = QFontDatabase::families(system);
    ASSERT_FALSE(families.isEmpty()) << "no font for writing system " << int(system);
    const QRawFont raw = QRawFont::fromFont(QFont(families.first()));
    for (QChar c : sample)
      EXPECT_TRUE(raw.supportsCharacter(c)) << families.first().toStdString() << " lacks U+" << std::hex << int(c.unicode());
  }
}

} // namespace
