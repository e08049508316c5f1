#pragma once
// A window that records the tables handed to it as WM_ADD_TABLE (wParam 0, owner and name apart,
// the qualified name as the message's text), as the table picker and the create-table dialog hand
// them to a diagram.
#include "design/TableRef.h"
#include "platform/Messages.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>

class TTableTarget : public QObject, public TMessageTarget {
public:
  QStringList added;        // the messages' texts
  QList<TTableRef> tables;  // owner and name as handed over
  qintptr WndProc(TMessage& msg, bool& handled) override {
    handled = msg.Msg == WM_ADD_TABLE;
    if (handled) {
      EXPECT_EQ(msg.WParam, 0);
      added << msg.Text;
      tables << AddTableRef(msg);
    }
    return 0;
  }
  bool event(QEvent* e) override { return DispatchMessageEvent(e) || QObject::event(e); }
};
