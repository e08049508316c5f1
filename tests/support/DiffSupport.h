#pragma once
// What the comparison engines' tests share: a report's text and bytes as written, a file written
// whole, and a receiver that records the progress texts a run sends (headlines and details).
#include "platform/Messages.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace diff {

// A file's text without its UTF-8 byte-order mark; "" when it cannot be read.
inline QString ReadText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return QString();
  QByteArray b = f.readAll();
  if (b.startsWith("\xEF\xBB\xBF"))
    b.remove(0, 3);
  return QString::fromUtf8(b);
}

// A file's bytes; empty when it cannot be read.
inline QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes bytes as a file's whole content; a file that cannot be opened fails the test.
inline void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Records the progress texts sent to it; may request a stop when a detail arrives.
class TProgressLog : public QObject {
public:
  QStringList headlines, details;
  std::function<void(const QString&)> onDetail;
  bool event(QEvent* e) override {
    if (e->type() != TMessageEvent::eventType())
      return QObject::event(e);
    const TMessage& m = static_cast<TMessageEvent*>(e)->Message;
    if (m.Msg == WM_PROGRESS_TEXT && m.WParam == 1)
      headlines << m.Text;
    if (m.Msg == WM_PROGRESS_TEXT && m.WParam == 2) {
      details << m.Text;
      if (onDetail)
        onDetail(m.Text);
    }
    return true;
  }
};

} // namespace diff
