#pragma once
// A database server of one test's own, started by the test command's own scripts (scripts/maria.sh,
// scripts/pg.sh) in a folder beside the test program's, and stopped, its folder removed, with the
// object: for faults that reach a whole server (a global setting changed, the server stopped),
// which the shared test servers, used by the programs running beside, must never see. Starting
// one takes seconds: only the tests of such faults make one.
#include "support/TestSupport.h"

#include <QString>

class TThrowawayServer {
public:
  // Starts a server of kind (MariaDB or PostgreSQL); Ok() tells whether it runs, Error() why not.
  explicit TThrowawayServer(TDriverKind kind);
  ~TThrowawayServer();
  TThrowawayServer(const TThrowawayServer&) = delete;
  TThrowawayServer& operator=(const TThrowawayServer&) = delete;

  bool Ok() const { return !m_port.isEmpty(); }
  QString Error() const { return m_error; }
  TDriverKind Kind() const { return m_kind; }
  // Its port on 127.0.0.1, and the test user's login (who may make databases).
  QString Port() const { return m_port; }
  QString User() const { return m_user; }
  QString Password() const { return m_password; }
  // A new empty database on it with a user data source for it; "" when it cannot be made. The
  // database name goes to database.
  QString NewDatabaseDsn(QString* database = nullptr);
  // Stops the server at once, as a crash would (its sessions end without a word); false when
  // it was not running.
  bool Kill();

private:
  TDriverKind m_kind;
  QString m_dir, m_script, m_port, m_user, m_password, m_database, m_error;
};
