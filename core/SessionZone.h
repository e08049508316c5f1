#pragma once
// A session that reads and writes date-time values in UTC while a run lasts, its own zone put
// back after. A zone whose clocks go back names one local time for two instants: MariaDB shows a
// TIMESTAMP (an instant) in its session's zone and reads a date-time into one in that zone, so in
// the repeated hour one of the two lands an hour off; PostgreSQL writes the instants inside an
// array, a range or a row in its session's zone, which two sessions of different zones write two
// ways. UTC has no such hour. A PostgreSQL session also writes intervals in the default
// IntervalStyle meanwhile, its own put back after: two sessions of different styles write one
// interval two ways.
//
// The transfer (MariaDB TIMESTAMPs moved between sessions) and the data comparison (instants
// inside PostgreSQL's arrays and ranges, a MariaDB TIMESTAMP against a column without a zone) read
// through it; the INSERT script sets its session, and its script's, to UTC by statements of its own
// (export/ExpToScriptGen). What a session shows its user (grids, -q, HTML pages, the text export)
// stays in the session's zone, as the server's own client shows it.
//
// Same thread as the connection.
#include <QByteArray>

class TDirectDB;

class TUtcSession {
public:
  // Sets db's session to UTC where db is a MariaDB or PostgreSQL connection and its zone can be
  // read (else nothing is changed; the failure goes to the debug log).
  explicit TUtcSession(TDirectDB* db);
  // Puts the session's zone back, where its connection still stands.
  ~TUtcSession();
  TUtcSession(const TUtcSession&) = delete;
  TUtcSession& operator=(const TUtcSession&) = delete;
  // Whether the session reads in UTC now.
  bool on() const { return m_db != nullptr; }

private:
  TDirectDB* m_db = nullptr;
  bool m_maria = false;
  QByteArray m_zone;
  QByteArray m_style; // PostgreSQL's IntervalStyle to put back; empty where it was not changed
};
