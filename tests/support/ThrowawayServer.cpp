/*
 * Runs a database server for one test by calling the driver's script with "start" and a folder,
 * then reads its login from the script's output lines of the form PREFIX_KEY=value. The destructor
 * calls the same script with "stop". Ok() depends on the port alone, so every failed start clears
 * it. NewDatabaseDsn connects through the database the script reported to create a further one,
 * and registers data sources for both. Kill reads the server's process id from its pid file and
 * signals it directly.
 */
#include "support/ThrowawayServer.h"

#include "core/Todbc.h"
#include "support/Statements.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <atomic>
#include <csignal>
#include <sys/types.h>

namespace {
// Counts the servers made in this program, so that each gets its own folder: the second PostgreSQL
// server of process 4242 lands in base/own-pg-4242-2.
std::atomic<int> g_servers{0};
} // namespace

TThrowawayServer::TThrowawayServer(TDriverKind kind) : m_kind(kind) {
  const bool maria = kind == TDriverKind::MariaDB;
  m_script = SourceDir() + (maria ? QStringLiteral("/scripts/maria.sh") : QStringLiteral("/scripts/pg.sh"));
  // The server runs as its own system user: its folder is beside this program's (private) one.
  QString base = qEnvironmentVariable("KORVEL_TEST_TMP");
  if (base.isEmpty())
    base = QDir::tempPath();
  m_dir = QStringLiteral("%1/own-%2-%3-%4")
              .arg(base, maria ? QStringLiteral("maria") : QStringLiteral("pg"))
              .arg(QCoreApplication::applicationPid())
              .arg(++g_servers);
  QProcess start;
  start.start(QStringLiteral("bash"), {m_script, QStringLiteral("start"), m_dir});
  // After a timeout the script is killed, so its exit status is no longer a normal exit and the
  // check below records an error.
  if (!start.waitForFinished(180000)) {
    start.kill();
    start.waitForFinished();
  }
  const QString prefix = maria ? QStringLiteral("KORVEL_MARIA_") : QStringLiteral("KORVEL_PG_");
  for (const QString& line : QString::fromUtf8(start.readAllStandardOutput()).split(u'\n')) {
    // Everything after the first '=' is kept, so a password containing '=' is read whole.
    const QString value = line.section(u'=', 1);
    if (line.startsWith(prefix + QStringLiteral("USER=")))
      m_user = value;
    else if (line.startsWith(prefix + QStringLiteral("PASSWORD=")))
      m_password = value;
    else if (line.startsWith(prefix + QStringLiteral("DATABASE=")))
      m_database = value;
    else if (line.startsWith(prefix + QStringLiteral("PORT=")))
      m_port = value;
  }
  // A missing user counts as a failed start even when the script exits with 0. Clearing the port
  // makes Ok() false.
  if (start.exitStatus() != QProcess::NormalExit || start.exitCode() != 0 || m_user.isEmpty()) {
    m_port.clear();
    m_error = QString::fromUtf8(start.readAllStandardError()).trimmed();
    if (m_error.isEmpty())
      m_error = QStringLiteral("%1 start ended with status %2").arg(m_script).arg(start.exitCode());
  }
}

TThrowawayServer::~TThrowawayServer() {
  QProcess stop;
  stop.start(QStringLiteral("bash"), {m_script, QStringLiteral("stop"), m_dir});
  if (!stop.waitForFinished(60000)) {
    stop.kill();
    stop.waitForFinished();
  }
}

QString TThrowawayServer::NewDatabaseDsn(QString* database) {
  if (!Ok())
    return QString();
  const bool maria = m_kind == TDriverKind::MariaDB;
  // Shared by every server object in the program, so database and data source names never repeat
  // between them.
  static std::atomic<int> counter{0};
  const QString name = QStringLiteral("kvt_own_%1").arg(++counter);
  const QString dsn = QStringLiteral("KT own %1 %2").arg(maria ? QStringLiteral("MariaDB") : QStringLiteral("PG")).arg(counter.load());
  const QStringList at = maria ? QStringList{QStringLiteral("Driver=MariaDB Unicode"), QStringLiteral("SERVER=127.0.0.1"),
                                             QStringLiteral("PORT=") + m_port}
                               : QStringList{QStringLiteral("Driver=PostgreSQL Unicode"), QStringLiteral("Servername=127.0.0.1"),
                                             QStringLiteral("Port=") + m_port};
  // The database the server was made with, to make the new one from.
  RegisterDsn(dsn + QStringLiteral(" first"), at + QStringList{(maria ? QStringLiteral("DATABASE=") : QStringLiteral("Database=")) + m_database});
  {
    // CREATE DATABASE needs an existing connection, so it runs through the database the server was
    // started with.
    TDirectDB db(nullptr, m_user, m_password, dsn + QStringLiteral(" first"), true);
    if (!db.IsConnected() ||
        !ExecAndClose(db, QStringLiteral("CREATE DATABASE ") + name +
                              (maria ? QStringLiteral(" CHARACTER SET utf8mb4") : QStringLiteral(" TEMPLATE template0 ENCODING 'UTF8'"))))
      return QString();
  }
  // The data source for the new database is registered only once CREATE DATABASE has succeeded.
  RegisterDsn(dsn, at + QStringList{(maria ? QStringLiteral("DATABASE=") : QStringLiteral("Database=")) + name});
  if (database)
    *database = name;
  return dsn;
}

bool TThrowawayServer::Kill() {
  // MariaDB's process id is in its pid file; PostgreSQL's first line of postmaster.pid. An
  // immediate shutdown is PostgreSQL's crash (its sessions end at once, nothing is written back).
  const bool maria = m_kind == TDriverKind::MariaDB;
  QFile f(m_dir + (maria ? QStringLiteral("/server.pid") : QStringLiteral("/data/postmaster.pid")));
  if (!f.open(QIODevice::ReadOnly))
    return false;
  // A missing or non-numeric first line gives 0, and the pid > 0 check then returns false rather
  // than calling kill(0, ...), which would signal this program's own process group.
  const pid_t pid = pid_t(QString::fromLatin1(f.readLine()).trimmed().toLongLong());
  return pid > 0 && ::kill(pid, maria ? SIGKILL : SIGQUIT) == 0;
}
