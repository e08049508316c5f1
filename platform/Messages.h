#pragma once
// Window messages between the system's windows and threads.
//
// A receiver is any QObject whose event() handles TMessageEvent (or a TMessageTarget, which
// forwards to WndProc). SendMessage is a direct call when the receiver lives on the calling thread;
// from any other thread it is a post, so that a worker never waits for the receiver's thread (which
// may itself be waiting for the worker). PostMessage queues the message. What a message says
// travels with it, the text and Data (the receiver owns its copy): a receiver of a message from
// another thread reads nothing of the sender's live state, and an LParam that points at something
// is for the receiver's own thread only.
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>


constexpr unsigned WM_USER = 1024;
constexpr unsigned WM_REPAINT_DIAGRAM = WM_USER + 1000;
constexpr unsigned WM_DB_ERRORS = WM_USER + 2000;
constexpr unsigned WM_APPEND_LINE = WM_USER + 2001;
constexpr unsigned WM_QUERY_STARTED = WM_USER + 2002;
constexpr unsigned WM_QUERY_FINISHED = WM_USER + 2003;
constexpr unsigned WM_PROGRESS_TEXT = WM_USER + 2004;
constexpr unsigned WM_JOB_STATUS = WM_USER + 2005;
constexpr unsigned WM_REPAINT_RELATIONS = WM_USER + 2006;
constexpr unsigned WM_ADD_TABLE = WM_USER + 2007;
constexpr unsigned WM_REBUILD_SQL = WM_USER + 2008;
constexpr unsigned WM_RUN_HISTORY_ENTRY = WM_USER + 2009;
constexpr unsigned WM_DB_WARNINGS = WM_USER + 2010;
constexpr unsigned WM_MOVE_GRID_CURSOR = WM_USER + 2011;
constexpr unsigned WM_SHOW_FIRST_RESULT = WM_USER + 2012;
constexpr unsigned WM_STATEMENT_DONE = WM_USER + 2013;

// One message. Text stands for an lParam that points at a string; LParam for a number.
struct TMessage {
  unsigned Msg = 0;
  qintptr WParam = 0;
  qintptr LParam = 0;
  QString Text;
  qintptr Result = 0;
  // A copy of what the message is about, taken when it was said (the diagnostic records of
  // WM_DB_ERRORS and WM_DB_WARNINGS: core/Todbc.h DiagnosticRecords).
  QVariant Data;
};

class TMessageEvent : public QEvent {
public:
  explicit TMessageEvent(const TMessage& m) : QEvent(eventType()), Message(m) {}
  static QEvent::Type eventType();
  TMessage Message;
};

// Convenience base for receivers: implement WndProc and call DispatchMessageEvent from event().
class TMessageTarget {
public:
  virtual ~TMessageTarget() = default;
  // Returns the message result; set handled = false for messages the receiver does not know.
  virtual qintptr WndProc(TMessage& msg, bool& handled) = 0;
  // For use in event(): returns true when e was a message and has been handled.
  bool DispatchMessageEvent(QEvent* e);
};

// Sends msg to the receiver and returns its result (0 when the receiver is gone or does not
// handle it). From another thread than the receiver's it posts msg instead and returns 0 at once:
// it never blocks.
qintptr SendMessage(QObject* to, unsigned msg, qintptr wParam = 0, qintptr lParam = 0,
                    const QString& text = QString());
qintptr SendMessage(QObject* to, const TMessage& msg);
// Queues msg for the receiver; false when there is no receiver.
bool PostMessage(QObject* to, unsigned msg, qintptr wParam = 0, qintptr lParam = 0,
                 const QString& text = QString());
bool PostMessage(QObject* to, const TMessage& msg);

