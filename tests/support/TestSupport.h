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
#include <vector>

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

// A database on each driver of the test command: a fresh SQLite data source and, when a server was
// given, the PostgreSQL test data source (with its login).
struct TDriverSide {
  QString name, user, password, dsn;
  bool pg = false;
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

// Runs the Qt event loop until pred holds or timeoutMs passes; returns pred().
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 10000);
