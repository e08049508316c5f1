#include "platform/ThreadHandOff.h"

#ifdef KORVEL_THREAD_SANITIZER

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);

namespace {

// One point for every queue: Qt's lock of the receiving thread's queue orders each post before
// every later delivery on that thread, whatever the event.
char handOffPoint;

// Sees each event the main thread delivers, before its receiver does.
class TTakeOverFilter : public QObject {
public:
  bool eventFilter(QObject*, QEvent*) override {
    TakeOver();
    return false;
  }
};

void installTakeOver() {
  QCoreApplication* app = QCoreApplication::instance();
  app->installEventFilter(new TTakeOverFilter);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installTakeOver)

void HandOff() { __tsan_release(&handOffPoint); }
void TakeOver() { __tsan_acquire(&handOffPoint); }

#else

void HandOff() {}
void TakeOver() {}

#endif
