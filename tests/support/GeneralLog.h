#pragma once
// A MariaDB server's general log, written into its table (mysql.general_log) while a TGeneralLog
// lives on a connection of the test's own; the log's settings are put back after.
#include "core/Todbc.h"
#include "support/Statements.h"

#include <QString>

// The log is the server's: tests that run at once (each in a program of its own) take it one at
// a time, by a lock of the server's own held by the reader's session, so that one's end does not
// turn it off under another.
class TGeneralLog {
public:
  explicit TGeneralLog(TDirectDB& reader) : m_reader(reader) {
    m_locked = FirstValueOf(reader, QStringLiteral("SELECT GET_LOCK('korvel general log', 600)")) == QLatin1String("1");
    if (!m_locked)
      return;
    m_output = FirstValueOf(reader, QStringLiteral("SELECT @@global.log_output"));
    m_on = !m_output.isEmpty() && ExecAndClose(reader, QStringLiteral("SET GLOBAL log_output = 'TABLE'")) &&
           ExecAndClose(reader, QStringLiteral("SET GLOBAL general_log = 1"));
  }
  ~TGeneralLog() {
    if (!m_locked)
      return;
    ExecAndClose(m_reader, QStringLiteral("SET GLOBAL general_log = 0"));
    if (!m_output.isEmpty())
      ExecAndClose(m_reader, QStringLiteral("SET GLOBAL log_output = '%1'").arg(m_output));
    FirstValueOf(m_reader, QStringLiteral("SELECT RELEASE_LOCK('korvel general log')"));
  }
  TGeneralLog(const TGeneralLog&) = delete;
  TGeneralLog& operator=(const TGeneralLog&) = delete;
  // Whether the log is on (the lock taken).
  bool on() const { return m_on; }

private:
  TDirectDB& m_reader;
  bool m_locked = false;
  bool m_on = false;
  QString m_output;
};
