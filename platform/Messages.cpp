#include "platform/Messages.h"

#include <QCoreApplication>
#include <QThread>


QEvent::Type TMessageEvent::eventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

bool TMessageTarget::DispatchMessageEvent(QEvent* e) {
  if (e->type() != TMessageEvent::eventType())
    return false;
  auto* me = static_cast<TMessageEvent*>(e);
  bool handled = true;
  me->Message.Result = WndProc(me->Message, handled);
  me->setAccepted(handled);
  return true;
}

static qintptr deliver(QObject* to, TMessage& m) {
  TMessageEvent ev(m);
  QCoreApplication::sendEvent(to, &ev);
  m.Result = ev.Message.Result;
  return m.Result;
}

qintptr SendMessage(QObject* to, unsigned msg, qintptr wParam, qintptr lParam, const QString& text) {
  if (!to)
    return 0;
  TMessage m{msg, wParam, lParam, text, 0};
  if (to->thread() == QThread::currentThread())
    return deliver(to, m);
  QPointer<QObject> guard(to);
  qintptr result = 0;
  QMetaObject::invokeMethod(
      to,
      [&] {
        if (guard)
          result = deliver(guard.data(), m);
      },
      Qt::BlockingQueuedConnection);
  return result;
}

bool PostMessage(QObject* to, unsigned msg, qintptr wParam, qintptr lParam, const QString& text) {
  if (!to)
    return false;
  QCoreApplication::postEvent(to, new TMessageEvent(TMessage{msg, wParam, lParam, text, 0}));
  return true;
}

