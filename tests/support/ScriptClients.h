#pragma once
// A script run back by a program of its own, as a user runs one: the korvel program's unattended
// run (-q, the script cut at lines that hold the terminator GO alone) and each server's own
// command-line client (mariadb, psql, sqlite3) on a database of the test servers. Each run is a
// new session; it reads the script from a file and ends within the timeout (a hang reads as exit
// code -1). What a client is told: the script is UTF-8 text; the mariadb client and psql stop at
// the first failing statement; the mariadb client reads its named commands on every line, so that
// a line "GO" alone sends the statement (sqlite3 reads such a line as the end of a statement too);
// psql, which has no such command, is given ";" for each.
#include "app/Cmdlineoptions.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>

namespace scriptclients {

struct TClientRun {
  int exitCode = -1;
  QString out, err;
  // What a failure message shows.
  std::string Shown() const { return "exit " + std::to_string(exitCode) + ": " + err.left(2000).toStdString(); }
};

inline QString WriteScript(const QString& dir, const QByteArray& script) {
  const QString path = dir + QStringLiteral("/script.sql");
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(script) != script.size())
    ADD_FAILURE() << "the script could not be written to " << path.toStdString();
  return path;
}

// Runs program in dir with env, its standard input read from the file input (when given); a run
// that has not ended after timeoutMs is killed and reads as exit code -1.
inline TClientRun RunProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                             const QString& dir, const QString& input = QString(), int timeoutMs = 120000) {
  TClientRun r;
  QProcess p;
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(dir);
  if (!input.isEmpty())
    p.setStandardInputFile(input);
  p.start(program, args);
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

// korvel -q on a data source, with settings of its own: the terminator GO alone on its line.
inline TClientRun RunKorvel(const QString& dsn, const QString& user, const QString& password, const QByteArray& script) {
  const QString dir = NewTmpDir(QStringLiteral("korvelq"));
  {
    QSettings settings(dir + QStringLiteral("/config/Orvan/Korvel.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("SOFTWARE/Orvan/Korvel/.exists"), QStringLiteral("1"));
    settings.setValue(QStringLiteral("SOFTWARE/Orvan/Korvel/QueryTerminator"), QStringLiteral("GO"));
    settings.setValue(QStringLiteral("SOFTWARE/Orvan/Korvel/TermOnNewLine"), QStringLiteral("1"));
  }
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
  e.insert(QStringLiteral("KORVEL_WRITABLE_DIR"), dir);
  e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  e.insert(QString::fromLatin1(KorvelPasswordVariable), password);
  return RunProgram(BuildDir() + QStringLiteral("/korvel"),
                    {QStringLiteral("-d") + dsn, QStringLiteral("-u") + user, QStringLiteral("-q") + WriteScript(dir, script),
                     QStringLiteral("-o") + dir + QStringLiteral("/out.txt"), QStringLiteral("-a")},
                    e, dir);
}

// The mariadb client on a database of the MariaDB test server; initCommand (when given) runs
// first in its session.
inline TClientRun RunMariaClient(const QString& database, const QByteArray& script, const QString& initCommand = {}) {
  const TMariaInfo m = MariaInfo();
  const QString dir = NewTmpDir(QStringLiteral("mariacli"));
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert(QStringLiteral("MYSQL_PWD"), m.Password);
  QStringList args{QStringLiteral("--no-defaults"), QStringLiteral("--protocol=TCP"), QStringLiteral("-h127.0.0.1"),
                   QStringLiteral("-P") + m.Port, QStringLiteral("-u") + m.User,
                   QStringLiteral("--default-character-set=utf8mb4"), QStringLiteral("--named-commands")};
  if (!initCommand.isEmpty())
    args << QStringLiteral("--init-command=") + initCommand;
  args << database;
  return RunProgram(QStringLiteral("mariadb"), args, e, dir, WriteScript(dir, script));
}

// The script with every line that holds GO alone made ";".
inline QByteArray SemicolonsForGo(const QByteArray& script) {
  QList<QByteArray> lines = script.split('\n');
  for (QByteArray& line : lines)
    if (line.trimmed() == "GO")
      line = line.endsWith('\r') ? ";\r" : ";";
  return lines.join('\n');
}

// psql on a database of the PostgreSQL test server.
inline TClientRun RunPsql(const QString& database, const QByteArray& script) {
  const TPgInfo pg = PgInfo();
  const QString dir = NewTmpDir(QStringLiteral("psql"));
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert(QStringLiteral("PGPASSWORD"), pg.Password);
  e.insert(QStringLiteral("PGCLIENTENCODING"), QStringLiteral("UTF8"));
  return RunProgram(QStringLiteral("psql"),
                    {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                     QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), pg.Port,
                     QStringLiteral("-U"), pg.User, QStringLiteral("-d"), database, QStringLiteral("-f"),
                     WriteScript(dir, SemicolonsForGo(script))},
                    e, dir);
}

// sqlite3 on a database file; it stops at the first failing statement.
inline TClientRun RunSqlite3(const QString& file, const QByteArray& script) {
  const QString dir = NewTmpDir(QStringLiteral("sqlite3"));
  return RunProgram(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), file}, QProcessEnvironment::systemEnvironment(),
                    dir, WriteScript(dir, script));
}

} // namespace scriptclients
