#include "app/TQueryThread.h"

#include "core/RunStatements.h"
#include "core/SerialWorker.h"
#include "core/Todbc.h"

#include "platform/Messages.h"

#include <QCoreApplication>
#include <QPointer>

Q_LOGGING_CATEGORY(lcQueryTrace, "korvel.query", QtWarningMsg)

namespace {

// Lives on the GUI thread as long as the connection's thread: hands each message posted to it to
// the window, when the window still exists.
class TStatementRelay : public QObject {
public:
  explicit TStatementRelay(QObject* target) : window(target) {}
  bool event(QEvent* e) override {
    if (e->type() != TMessageEvent::eventType())
      return QObject::event(e);
    if (window) {
      TMessageEvent copy(static_cast<TMessageEvent*>(e)->Message);
      QCoreApplication::sendEvent(window.data(), &copy);
    }
    return true;
  }

private:
  QPointer<QObject> window;
};

} // namespace

struct TQueryConnection::TState {
  TDirectDB* db = nullptr;
  QObject* relay = nullptr;
  std::shared_ptr<TRunStatements> run; // the rest of the run's script
  TDBPlugin* plugin = nullptr;
  int rowLimit = -1;

  void Execute(const QString& statement) {
    qCDebug(lcQueryTrace).noquote() << statement;
    db->ExecuteAsync(statement, relay, true, ShownValueBytes, rowLimit);
  }
};

TQueryConnection::TQueryConnection(TDirectDB* db, QObject* window)
    : state(std::make_shared<TState>()), worker(std::make_unique<TSerialWorker>()) {
  state->db = db;
  state->relay = new TStatementRelay(window);
}

TQueryConnection::~TQueryConnection() {
  // The relay goes after every message the jobs posted to it (posted after them, it is handled
  // after them).
  worker->Post([s = state] {
    s->run.reset();
    s->relay->deleteLater();
  });
  TSerialWorker::Retire(std::move(worker));
}

void TQueryConnection::Start(std::unique_ptr<TRunStatements> run, const QString& first, TDBPlugin* plugin, int rowLimit) {
  worker->Post([s = state, given = std::shared_ptr<TRunStatements>(std::move(run)), first, plugin, rowLimit] {
    s->run = given;
    s->plugin = plugin;
    s->rowLimit = rowLimit;
    s->Execute(first);
  });
}

void TQueryConnection::GoOn(bool stop) {
  worker->Post([s = state, stop] {
    s->db->CloseCursor();
    QString next;
    if (!stop && s->run && s->run->Next(*s->db, s->plugin, next)) {
      s->Execute(next);
      return;
    }
    s->run.reset();
    PostMessage(s->relay, WM_QUERY_FINISHED);
  });
}

void TQueryConnection::Call(const std::function<void()>& job) {
  worker->Run(job);
  // What the job said (its diagnostics) was posted to this thread; a job that ended before the
  // wait began left it queued. The caller reads the window right after: deliver it first.
  QCoreApplication::sendPostedEvents(nullptr, TMessageEvent::eventType());
}

void TQueryConnection::Free(std::unique_ptr<TDirectDB> connection) {
  worker->Post([held = std::shared_ptr<TDirectDB>(std::move(connection))]() mutable { held.reset(); });
}
