#pragma once
// TTableRef: a table as the catalog names it, owner and name apart, as the table picker and the
// create-table dialog hand it to a diagram or the query builder in WM_ADD_TABLE.
//
// The message's LParam points at a TTableRef that lives until SendMessage returns (the receiver
// copies it); the message's text is the qualified name for logs and display only, never split
// again. A WM_ADD_TABLE without a TTableRef names a table without owner by its text.
#include "platform/Messages.h"

#include <QString>

struct TTableRef {
  QString Owner; // empty when the driver gives none
  QString Name;

  // Owner "." name, or the name alone: for display only.
  QString DisplayName() const { return Owner.trimmed().isEmpty() ? Name : Owner + u'.' + Name; }
};

// Hands the table to a window as WM_ADD_TABLE (wParam 0) and returns the window's result.
inline qintptr SendAddTable(QObject* to, const TTableRef& table) {
  return SendMessage(to, WM_ADD_TABLE, 0, reinterpret_cast<qintptr>(&table), table.DisplayName());
}

// The table a WM_ADD_TABLE message carries.
inline TTableRef AddTableRef(const TMessage& msg) {
  if (msg.LParam)
    return *reinterpret_cast<const TTableRef*>(msg.LParam);
  return TTableRef{QString(), msg.Text};
}
