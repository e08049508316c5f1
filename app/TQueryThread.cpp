#include "app/TQueryThread.h"

#include "core/Glob.h"
#include "core/Todbc.h"

#include "platform/Messages.h"

#include <QCoreApplication>
#include <QPointer>

Q_LOGGING_CATEGORY(lcQueryTrace, "korvel.query", QtWarningMsg)

namespace {

// Lives on the GUI thread as long as the worker: hands each message posted to it to the window,
// when the window still exists.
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

MainQueryThread::MainQueryThread(TDirectDB* connection, const QString& first, QObject* target)
    : db(connection), statement(first), relay(new TStatementRelay(target)), rowLimit(Settings().ResultSetCount) {
  setObjectName(QStringLiteral("MainQueryThread"));
  connect(this, &QThread::finished, relay, &QObject::deleteLater);
  connect(this, &QThread::finished, this, &QObject::deleteLater);
}

MainQueryThread::~MainQueryThread() = default;

void MainQueryThread::GoAhead(const QString& next) {
  statement = next;
  goAhead.release();
}

void MainQueryThread::Abort() {
  aborted = true;
  goAhead.release();
}

void MainQueryThread::AdoptConnection(TDirectDB* connection) {
  QMutexLocker l(&endLock);
  if (ended)
    delete connection;
  else
    adopted = connection;
}

void MainQueryThread::run() {
  for (QString current = statement; !aborted && !current.isEmpty();) {
    qCDebug(lcQueryTrace).noquote() << current;
    db->ExecuteAsync(current, relay, true, ShownValueBytes, rowLimit);
    goAhead.acquire();
    if (aborted)
      break; // an abort raises the go-ahead without a statement
    current = statement;
  }
  QMutexLocker l(&endLock);
  ended = true;
  delete adopted;
  adopted = nullptr;
}
