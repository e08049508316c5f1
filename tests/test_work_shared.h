#pragma once
// Helpers of the query window tests: a real window on a real data source, run to the end of a
// script, the result grids and lines it shows.
#include "app/Params.h"
#include "app/ResultGrid.h"
#include "app/Work.h"
#include "core/Glob.h"
#include "core/GridModel.h"
#include "core/Todbc.h"
#include "support/TestSupport.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <ostream>

// Readable texts in test failures.
// The program-wide settings as a fresh start has them, with the tests' choices.
inline void ResetWorkSettings() {
  Settings() = TProgramSettings();
  Settings().ResultInGrid = true;
  Settings().ScreenPaintRate = 50;
  WriteSetting(QStringLiteral("MaxHistory"), QStringLiteral("10"));
}

// A control of a form by its name in the form's layout.
template <class T>
T* Ctl(QObject* form, const char* name) {
  T* c = form ? form->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  EXPECT_NE(c, nullptr) << name;
  return c;
}
inline QsciScintilla* Editor(TfrmWork* w) { return Ctl<QsciScintilla>(w, "txtQuery"); }

// A query window connected through the command-line values (no login dialog), shown.
inline TfrmWork* OpenWorkWindow(const QString& dsn, const QString& user = QStringLiteral("tester"),
                                const QString& password = QString()) {
  TCmdLineOpt opt;
  opt.DSN = dsn;
  opt.UserId = user;
  opt.Password = password;
  auto* w = new TfrmWork(nullptr, opt, nullptr);
  w->resize(900, 640);
  w->show();
  return w;
}

// Runs sql from the editor as the Execute button does and waits for the run's end.
inline bool RunScript(TfrmWork* w, const QString& sql, int timeoutMs = 120000) {
  Editor(w)->setText(sql);
  w->btnRunQueryClick();
  return WaitFor([w] { return !w->running; }, timeoutMs);
}

inline QStringList MessageLines(TfrmWork* w) { return w->messagesText->toPlainText().split(u'\n'); }
inline QStringList AnswerLines(TfrmWork* w) { return w->answerText->toPlainText().split(u'\n'); }

// The grid of result tab n, or none.
inline TGridModel* ResultGridModel(TfrmWork* w, int n) {
  TResultGrid* g = TfrmWork::GridOfTab(w->FindResultTab(n));
  return g ? g->Grid() : nullptr;
}
inline int ResultTabCount(TfrmWork* w) { return w->pgcActiveAnswer->count() - 1; }
// Data rows of a result grid (it keeps nine empty rows below them).
inline int DataRows(TGridModel* g) { return g ? g->RowCount() - 10 : -1; }

// Closes the window and waits until it is gone; false when it stays.
inline bool CloseAndWait(QPointer<TfrmWork> w, int timeoutMs = 20000) {
  if (!w)
    return true;
  w->close();
  return WaitFor(
      [&w] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w.isNull();
      },
      timeoutMs);
}

// Asks the window to close, its text counted as saved and the commit question answered; true when
// the window stays open.
inline bool CloseAnsweringCommit(const QPointer<TfrmWork>& w, int answer) {
  w->SetEditorModified(false);
  Prompts().Clear();
  Prompts().AnswerBox(answer);
  w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return !w.isNull();
}

// Closes a test's window without the saving questions (answered No) and forgets the login dialog.
inline void CloseTestWindow(QPointer<TfrmWork>& w) {
  if (w) {
    w->SetEditorModified(false);
    // A run still going is stopped; no commit.
    Prompts().OnBox = [](const TBoxRequest& box) {
      return int(box.Text == TfrmWork::StopAndCloseText ? mrYes : mrNo);
    };
    EXPECT_TRUE(CloseAndWait(w));
    Prompts().OnBox = nullptr;
  }
  TDirectDB::LoginHandler = nullptr;
}

// A value of column 1 of a one-value query on a connection of its own.
inline QString QueryValue(const QString& dsn, const QString& sql, const QString& user = QStringLiteral("tester"),
                          const QString& password = QString()) {
  TDirectDB db(nullptr, user, password, dsn, true);
  if (!db.IsConnected() || !db.ExecSQL(sql) || !db.Fetch())
    return QStringLiteral("<none>");
  const QString v = db.GetData(1, 1024, QStringLiteral("NULL"));
  db.CloseCursor();
  return v;
}

inline bool ExecOn(const QString& dsn, const QString& sql, const QString& user = QStringLiteral("tester"),
                   const QString& password = QString()) {
  TDirectDB db(nullptr, user, password, dsn, true);
  return db.IsConnected() && db.ExecSQL(sql);
}

// Calls f every intervalMs on the GUI thread (also inside the window's own message pumps) until
// it returns true; the timer belongs to the returned object.
inline QTimer* Every(int intervalMs, std::function<bool()> f) {
  auto* t = new QTimer;
  t->setInterval(intervalMs);
  QObject::connect(t, &QTimer::timeout, t, [t, f] {
    if (f())
      t->stop();
  });
  t->start();
  return t;
}

// The login dialog as the tests answer it: the values below, or a cancel.
struct TTestLogin {
  static inline QString Dsn, User, Password;
  static inline bool AutoCommit = true;
  static inline bool Cancel = false;
  static inline int Calls = 0;
  static bool Handler(const QStringList&, QString& dsn, QString& user, QString& password, TConnOptions& options) {
    ++Calls;
    if (Cancel)
      return false;
    dsn = Dsn;
    user = User;
    password = Password;
    options.autoCommit = AutoCommit;
    options.pluginAlias = QStringLiteral("Generic ODBC");
    return true;
  }
  static void Use(const QString& d, const QString& u, const QString& p, bool autoCommit) {
    Dsn = d;
    User = u;
    Password = p;
    AutoCommit = autoCommit;
    Cancel = false;
    Calls = 0;
    TDirectDB::LoginHandler = &Handler;
  }
};

// A window that logs in through the login dialog (auto-commit as asked).
inline TfrmWork* OpenLoginWindow() {
  auto* w = new TfrmWork(nullptr, TCmdLineOpt(), nullptr);
  w->resize(900, 640);
  w->show();
  return w;
}

// The parameter dialog while it is shown modally.
inline TfrmParam* ActiveParamDialog() { return qobject_cast<TfrmParam*>(QApplication::activeModalWidget()); }
