#pragma once
// Test support: every test program gets a QApplication on the offscreen platform, its own settings
// folder, its own ODBC files (user data sources, driver file, system data sources), a writable
// folder, and the scripted prompter below in place of every dialog. Databases are real: fresh
// SQLite files, and the PostgreSQL server that scripts/test.sh starts.
#include "platform/Prompts.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

class TDirectDB;

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Answers prompts from a queue and records every one asked. With the queue empty a box gets its
// escape answer and a file dialog the empty text; a test asserts on Asked() for what it expects.
class TScriptedPrompter : public TPrompter {
public:
  struct TAsked {
    QString Caption;
    QString Text;
    TBoxKind Kind = TBoxKind::Information;
  };
  void AnswerBox(int result) { m_boxAnswers << result; }
  void AnswerFile(const QString& path) { m_fileAnswers << path; }
  void AnswerInput(const QString& text) { m_inputAnswers << text; }
  // The next print dialog is confirmed (true) or cancelled; the next font dialog chooses font.
  void AnswerPrint(bool print) { m_printAnswers << print; }
  void AnswerFont(const TFontChoice& font) { m_fontAnswers << font; }
  // Called for every box before the queue is consulted; returning a result other than mrNone
  // answers it (for boxes whose order is not fixed).
  std::function<int(const TBoxRequest&)> OnBox;

  const QList<TAsked>& Asked() const { return m_asked; }
  QStringList AskedTexts() const;
  void Clear();

  int MessageBox(const TBoxRequest& request) override;
  QString FileDialog(const TFileRequest& request) override;
  bool FontDialog(TFontChoice& font, QObject* owner) override;
  bool PrintDialog(QObject* owner, void* printer) override;
  bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;

private:
  QList<int> m_boxAnswers;
  QStringList m_fileAnswers;
  QStringList m_inputAnswers;
  QList<bool> m_printAnswers;
  QList<TFontChoice> m_fontAnswers;
  QList<TAsked> m_asked;
};

// The prompter installed for the whole test program; tests call Clear() in their set-up.
TScriptedPrompter& Prompts();

// This program's private temporary folder (removed at exit), ending without '/'.
QString TestTmpDir();
// A new empty subfolder of it.
QString NewTmpDir(const QString& hint = QStringLiteral("d"));
// The bytes of a file ("<missing>" when it cannot be read); a file made anew with bytes (false
// when it cannot be written); the names of the files in a folder, sorted; a file's permission
// bits (-1 when it is not there).
QByteArray ReadTestFile(const QString& path);
bool WriteTestFile(const QString& path, const QByteArray& bytes);
QStringList FilesIn(const QString& dir);
int FileMode(const QString& path);
// The DOM a real browser engine (headless chromium, a fresh profile, no network services) builds
// from a local file, serialised; empty when no browser is installed (error says why) or it fails.
QString BrowserDom(const QString& path, QString* error = nullptr);
// The source tree and the build tree.
QString SourceDir();
QString BuildDir();

// Writes a user data source into this program's own data-source file.
void RegisterDsn(const QString& name, const QStringList& keyValues);
// A fresh SQLite database file with a user data source for it (driver "SQLite3"); the name is
// unique in this program. Returns the data source name; the file path goes to dbPath.
QString NewSqliteDsn(QString* dbPath = nullptr, const QString& hint = QStringLiteral("t"));

// The PostgreSQL data source from the test command, if any.
struct TPgInfo {
  QString Dsn, User, Password, Database, Port;
  bool Available() const { return !Dsn.isEmpty(); }
};
TPgInfo PgInfo();
// The test database again through a data source that reads rows from a cursor, 2,000 at a time
// (UseDeclareFetch=1, Fetch=2000): the setting a user picks for results larger than memory, and
// the one way PostgreSQL's rows can fail part way through a fetch. "" without a server.
QString PgBlockFetchDsn();
// Whether the test command promised a server (then a missing one fails instead of skipping).
bool PgRequired();
// A new empty database on the PostgreSQL test server, owned by the test user, with a user data
// source for it (as the test command writes its own); dropped when the test program ends. Returns
// the data source name, "" without a server; the database name goes to database.
QString NewPgDatabaseDsn(const QString& hint = QStringLiteral("db"), QString* database = nullptr);

// The MariaDB data source from the test command, if any (MariaDB Connector/ODBC, default settings).
struct TMariaInfo {
  QString Dsn, User, Password, Database, Port;
  bool Available() const { return !Dsn.isEmpty(); }
};
TMariaInfo MariaInfo();
bool MariaRequired();
// A new empty database on the MariaDB test server, with a user data source for it; dropped when the
// test program ends. Returns the data source name, "" without a server; the database name goes to
// database.
QString NewMariaDatabaseDsn(const QString& hint = QStringLiteral("db"), QString* database = nullptr);
// A further data source for a database of the MariaDB test server, with keyValues added to the
// driver's default settings (an initial statement, say). The name is unique in this program.
QString MariaDsnWith(const QString& database, const QStringList& keyValues);
// Plants a time zone of the MariaDB test server whose clocks go back, "Korvel/Fold": +01:00, then
// +02:00 from 2024-03-31 01:00 UTC, and +01:00 again from 2024-10-27 01:00 UTC (02:30 local that
// day is 00:30 and 01:30 UTC). Through db, a connection to the server; false where it could not.
bool PlantMariaFoldZone(TDirectDB& db);

// The drivers of the test command. Tests that differ by driver say which one they mean: a test
// that asks "PostgreSQL or not" would take the next driver for SQLite.
enum class TDriverKind { SQLite, PostgreSQL, MariaDB };
// "SQLite", "PostgreSQL", "MariaDB": for test names and failure messages.
std::string DriverKindName(TDriverKind kind);
// Every kind, for parameterised tests (a server the test command did not start is skipped by
// KORVEL_REQUIRE_DRIVER).
inline std::vector<TDriverKind> AllDriverKinds() {
  return {TDriverKind::SQLite, TDriverKind::PostgreSQL, TDriverKind::MariaDB};
}
// Whether the test command gave the server of kind (SQLite is always there).
bool DriverAvailable(TDriverKind kind);

// A database on each driver of the test command: a fresh SQLite data source and, for each server
// given, its test data source (with its login).
struct TDriverSide {
  QString name, user, password, dsn;
  TDriverKind kind = TDriverKind::SQLite;
  bool is(TDriverKind k) const { return kind == k; }
};
std::vector<TDriverSide> DriverSides();

// In a test body: skips when no PostgreSQL was given, fails when it was promised but is missing.
#define KORVEL_REQUIRE_PG()                                                                    \
  do {                                                                                         \
    if (!PgInfo().Available()) {                                                               \
      if (PgRequired())                                                                        \
        FAIL() << "PostgreSQL was promised (KORVEL_PG_REQUIRED) but KORVEL_PG_DSN is not set"; \
      GTEST_SKIP() << "no PostgreSQL data source";                                             \
    }                                                                                          \
  } while (0)

// In a test body: skips when no MariaDB was given, fails when it was promised but is missing.
#define KORVEL_REQUIRE_MARIA()                                                                    \
  do {                                                                                            \
    if (!MariaInfo().Available()) {                                                               \
      if (MariaRequired())                                                                        \
        FAIL() << "MariaDB was promised (KORVEL_MARIA_REQUIRED) but KORVEL_MARIA_DSN is not set"; \
      GTEST_SKIP() << "no MariaDB data source";                                                   \
    }                                                                                             \
  } while (0)

// In a test body: KORVEL_REQUIRE_PG or KORVEL_REQUIRE_MARIA for the server of kind (nothing for
// SQLite).
#define KORVEL_REQUIRE_DRIVER(kind)          \
  do {                                       \
    if ((kind) == TDriverKind::PostgreSQL)   \
      KORVEL_REQUIRE_PG();                   \
    else if ((kind) == TDriverKind::MariaDB) \
      KORVEL_REQUIRE_MARIA();                \
  } while (0)

// Runs the Qt event loop until pred holds or timeoutMs passes; returns pred().
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 10000);
