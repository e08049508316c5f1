// The ODBC driver installer against this test program's own unixODBC driver file: the driver
// list, registering the shipped drivers and connecting through them, a tampered library path found
// and repaired, removing them with their data sources, a driver file that cannot be written, and
// the start-up check of the main window.
#include "app/DrvSetup.h"
#include "app/Main.h"
#include "core/Glob.h"
#include "core/OdbcMgrIni.h"
#include "core/Todbc.h"
#include "platform/Paths.h"
#include "support/FormSupport.h"
#include "support/TestSupport.h"

#include <odbcinst.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>

namespace {

// Returns the whole file as UTF-8 text, or an empty string when the file cannot be opened, so a
// missing file makes the later `contains` and equality checks fail instead of throwing.
QString FileText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The program folder used by the installer while a test runs (the build's by default).
class TProgramFolder {
public:
  // Keeps the variable's current value in `m_old`, then points `KORVEL_PROGRAM_DIR` at `dir`.
  // `ResetProgramPaths` is called so that the next path lookup uses the new folder.
  explicit TProgramFolder(const QString& dir) : m_old(qEnvironmentVariable("KORVEL_PROGRAM_DIR")) {
    qputenv("KORVEL_PROGRAM_DIR", dir.toUtf8());
    ResetProgramPaths();
  }
  // Writes the saved value back and resets the paths again, so tests that run later see the
  // build's own folder.
  ~TProgramFolder() {
    qputenv("KORVEL_PROGRAM_DIR", m_old.toUtf8());
    ResetProgramPaths();
  }

private:
  QString m_old;
};

// Each test starts with no scripted prompts, an open settings registry, an allocated ODBC
// environment and no "Korvel" drivers in the driver file. `TearDown` removes those drivers again,
// so a test's registrations never reach the next test.
class DriverInstallerTest : public ::testing::Test {
protected:
  void SetUp() override {
    Prompts().Clear();
    OpenSettingsRegistry();
    ASSERT_TRUE(AllocODBCEnvironment());
    // An earlier run can leave drivers registered, and the tests expect every entry to start with
    // `Registered` false and checked.
    ForgetKorvelDrivers();
  }
  void TearDown() override {
    ForgetKorvelDrivers();
    Prompts().Clear();
  }
  // Takes every "Korvel ..." driver out of the driver file.
  static void ForgetKorvelDrivers() {
    // The second argument of `SQLRemoveDriver` is 0, so data sources are kept. Each call lowers
    // the usage count, and the loop repeats while the call succeeds and the count is above zero,
    // at most 10 times. Example: a driver registered twice reports 1 after the first call and 0
    // after the second, and the loop stops.
    for (const QString& d : TOdbcInstaller::InstalledDrivers())
      if (d.startsWith(QStringLiteral("Korvel "))) {
        DWORD usage = 0;
        for (int i = 0; i < 10 && SQLRemoveDriver(d.toUtf8().constData(), 0, &usage) && usage > 0; ++i) {
        }
      }
  }
  // Linear search by entry name; returns -1 when no entry has that name.
  static int IndexOf(const TfrmDriverInstaller& f, const QString& name) {
    for (int i = 0; i < f.Entries().size(); ++i)
      if (f.Entries()[i]->Name == name)
        return i;
    return -1;
  }
};

} // namespace

// The table pins down `ParseDriverLine`. Empty fields are skipped and the first non-empty one gets
// the "Korvel " prefix. The next two become the driver and setup libraries, with blanks inside a
// field kept. A trailing carriage return is dropped, and missing fields come back empty.
TEST(DriverList, LinesOfTheList) {
  struct Case {
    const char* line;
    const char* name;
    const char* driver;
    const char* setup;
  } cases[] = {
      {"Text,drv.so,setup.so", "Korvel Text", "drv.so", "setup.so"},
      {"A, drv.so ,setup.so", "Korvel A", " drv.so ", "setup.so"}, // blanks stay
      {"X,,drv.so", "Korvel X", "drv.so", ""},                    // two commas count as one
      {",,X,drv.so", "Korvel X", "drv.so", ""},                   // leading commas skipped
      {"A,b,c,d,e", "Korvel A", "b", "c"},                        // fields after the third ignored
      {"Only", "Korvel Only", "", ""},
      {"Win,a.so,b.so\r", "Korvel Win", "a.so", "b.so"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TDriverDLLInfo> e(TfrmDriverInstaller::ParseDriverLine(QString::fromLatin1(c.line)));
    ASSERT_TRUE(e) << c.line;
    EXPECT_EQ(e->Name, QString::fromLatin1(c.name)) << c.line;
    EXPECT_EQ(e->DriverDLL, QString::fromLatin1(c.driver)) << c.line;
    EXPECT_EQ(e->SetupDLL, QString::fromLatin1(c.setup)) << c.line;
    EXPECT_FALSE(e->Registered);
  }
  // A line with no non-empty field yields a null pointer. That includes a lone carriage return,
  // because it is stripped before the fields are read.
  for (const char* blank : {"", ",,,", "\r"})
    EXPECT_EQ(TfrmDriverInstaller::ParseDriverLine(QString::fromLatin1(blank)), nullptr) << blank;

  // The shipped list names the system's SQLite3 and PostgreSQL drivers, and the build links them.
  const QString list = FileText(SourceDir() + QStringLiteral("/data/Drivers/DriverList.dat"));
  // The exact text is checked, trailing newline included. Each shipped driver uses the same
  // library as both driver and setup file.
  EXPECT_EQ(list, QStringLiteral("SQLite3,libsqlite3odbc.so,libsqlite3odbc.so\nPostgreSQL,psqlodbcw.so,psqlodbcw.so\n"));
  // These are the files the installer finds, because its driver folder is the build's `Drivers`
  // folder, as the next test asserts.
  for (const char* lib : {"libsqlite3odbc.so", "psqlodbcw.so"})
    EXPECT_TRUE(QFileInfo(BuildDir() + QStringLiteral("/Drivers/") + QString::fromLatin1(lib)).isFile()) << lib;
}

// Starts from an empty program folder: the installer lists nothing and reports the missing list
// once, as an error box.
TEST_F(DriverInstallerTest, MissingListAndLibraries) {
  const QString dir = NewTmpDir(QStringLiteral("program"));
  TProgramFolder program(dir);
  {
    TfrmDriverInstaller f(nullptr, SharedODBCEnvironment);
    EXPECT_TRUE(f.Entries().isEmpty());
    // Exactly one prompt, so no per-library messages follow a missing list.
    ASSERT_EQ(Prompts().Asked().size(), 1);
    EXPECT_EQ(Prompts().Asked()[0].Kind, TBoxKind::Error);
    EXPECT_EQ(Prompts().Asked()[0].Text,
              dir + QStringLiteral("/Drivers/DriverList.dat not found. This file is necessary for the driver installer "
                                   "to figure out the driver names"));
  }
  // A driver whose setup library is missing: named once, passed over by Register.
  ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/Drivers")));
  QFile list(dir + QStringLiteral("/Drivers/DriverList.dat"));
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  // Three lines with a blank one in the middle. "Broken" names a setup library that does not
  // exist, and both entries share one driver library.
  list.write("Broken,libsqlite3odbc.so,nosetup.so\n\nGood,libsqlite3odbc.so,libsqlite3odbc.so\n");
  list.close();
  // A symbolic link to the build's library makes the file present in the temporary folder without
  // copying it.
  ASSERT_TRUE(QFile::link(BuildDir() + QStringLiteral("/Drivers/libsqlite3odbc.so"),
                          dir + QStringLiteral("/Drivers/libsqlite3odbc.so")));
  Prompts().Clear();
  TfrmDriverInstaller f(nullptr, SharedODBCEnvironment);
  ASSERT_EQ(f.Entries().size(), 2) << "the blank line names no driver";
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList{dir + QStringLiteral("/Drivers/nosetup.so not found. This file is required for driver "
                                             "registration. Registration for Korvel Broken ignored")});
  EXPECT_FALSE(f.Entries()[0]->FilesPresent);
  EXPECT_TRUE(f.Entries()[1]->FilesPresent);
  // Unregistered entries start checked even when their files are missing.
  EXPECT_TRUE(f.IsChecked(0) && f.IsChecked(1));
  Prompts().Clear();
  // Clicking the button object checks its connection to the handler as well. "Broken" is skipped
  // without a second message, so the summary counts 1.
  C<QPushButton>(&f, "btnInstall")->click();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"1 driver(s) successfully installed"});
  EXPECT_FALSE(f.Entries()[0]->Registered);
  EXPECT_TRUE(f.Entries()[1]->Registered);
  // An empty path means the name has no section in the driver file.
  EXPECT_TRUE(TfrmDriverInstaller::RegisteredDriverPath(QStringLiteral("Korvel Broken")).isEmpty());
  // Nothing checked: Register says nothing.
  Prompts().Clear();
  f.SetChecked(0, false);
  f.SetChecked(1, false);
  // With nothing checked, not even a "0 driver(s)" summary appears.
  f.btnInstallClick();
  EXPECT_TRUE(Prompts().Asked().isEmpty());
}

// By default the driver folder is the build's `Drivers` folder. The driver file name is built from
// `ODBCSYSINI` and `ODBCINSTINI`, the pair unixODBC reads to locate its driver file.
TEST_F(DriverInstallerTest, RegisterConnectRepairAndRemove) {
  const QString folder = BuildDir() + QStringLiteral("/Drivers/");
  ASSERT_EQ(TfrmDriverInstaller::DriverFolder(), folder);
  EXPECT_EQ(TfrmDriverInstaller::DriverFileName(),
            qEnvironmentVariable("ODBCSYSINI") + u'/' + qEnvironmentVariable("ODBCINSTINI"));
  {
    TfrmDriverInstaller f(nullptr, SharedODBCEnvironment);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Korvel ODBC Installer"));
    ASSERT_EQ(f.Entries().size(), 2);
    EXPECT_EQ(f.Entries()[0]->Name, QStringLiteral("Korvel SQLite3"));
    EXPECT_EQ(f.Entries()[1]->Name, QStringLiteral("Korvel PostgreSQL"));
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(f.IsChecked(i));
      EXPECT_FALSE(f.Entries()[i]->Registered);
      EXPECT_TRUE(f.Entries()[i]->FilesPresent);
    }
    EXPECT_TRUE(Prompts().Asked().isEmpty());
    f.btnInstallClick();
    EXPECT_EQ(Prompts().AskedTexts(), QStringList{"2 driver(s) successfully installed"});
    EXPECT_TRUE(f.Entries()[0]->Registered && f.Entries()[1]->Registered);
  }
  EXPECT_EQ(TfrmDriverInstaller::RegisteredDriverPath(QStringLiteral("Korvel SQLite3")), folder + "libsqlite3odbc.so");
  const QString driverFile = FileText(TfrmDriverInstaller::DriverFileName());
  // The section text is matched exactly, key order included. `Driver` and `Setup` hold absolute
  // paths in the driver folder, followed by `CPTimeout=60` and `UsageCount=1`.
  EXPECT_TRUE(driverFile.contains(QStringLiteral("[Korvel PostgreSQL]\nDriver=") + folder +
                                  QStringLiteral("psqlodbcw.so\nSetup=") + folder +
                                  QStringLiteral("psqlodbcw.so\nCPTimeout=60\nUsageCount=1\n")))
      << driverFile.toStdString();

  // A data source on the registered driver connects and runs a statement.
  QString dbPath;
  // The data source names the registered driver by its section name, so the connection below loads
  // the library through the new registration.
  NewSqliteDsn(&dbPath, QStringLiteral("drv"));
  RegisterDsn(QStringLiteral("Korvel Installed Driver"),
              {QStringLiteral("Driver=Korvel SQLite3"), QStringLiteral("Database=") + dbPath});
  {
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), QStringLiteral("Korvel Installed Driver"), true);
    ASSERT_TRUE(db.IsConnected());
    // `select 6 * 7` returns one row, and column 1, fetched as text into a 64-character buffer,
    // reads "42".
    ASSERT_TRUE(db.ExecSQL(QStringLiteral("select 6 * 7")));
    ASSERT_TRUE(db.Fetch());
    EXPECT_EQ(db.GetData(1, 64, QString()), QStringLiteral("42"));
    db.CloseCursor();
  }
  // The PostgreSQL connection is tried only when a server is available, so only the SQLite driver
  // is required for this test.
  if (PgInfo().Available()) {
    const TPgInfo pg = PgInfo();
    RegisterDsn(QStringLiteral("Korvel Installed PG"),
                {QStringLiteral("Driver=Korvel PostgreSQL"), QStringLiteral("Servername=127.0.0.1"),
                 QStringLiteral("Port=") + pg.Port, QStringLiteral("Database=") + pg.Database});
    TDirectDB db(nullptr, pg.User, pg.Password, QStringLiteral("Korvel Installed PG"), true);
    EXPECT_TRUE(db.IsConnected());
  }

  // Listed again: registered, unchecked.
  {
    // Already registered entries open unchecked. `VerifyDriverPaths(false)` only counts entries
    // whose registered path differs from the driver folder, and here it counts none.
    TfrmDriverInstaller f(nullptr, SharedODBCEnvironment);
    EXPECT_TRUE(f.Entries()[0]->Registered && f.Entries()[1]->Registered);
    EXPECT_FALSE(f.IsChecked(0) || f.IsChecked(1));
    EXPECT_EQ(f.VerifyDriverPaths(false), 0);
  }

  // A library path changed behind the program's back is found, logged and repaired.
  ASSERT_TRUE(SQLWritePrivateProfileString("Korvel SQLite3", "Driver", "/opt/elsewhere/libsqlite3odbc.so",
                                           "ODBCINST.INI"));
  // Debug mode and the log are switched on before the form is built, so the mismatch warning
  // checked after `CloseDebugLog` lands in the log file.
  DebugMode = true;
  OpenDebugLog();
  {
    TfrmDriverInstaller f(nullptr, SharedODBCEnvironment);
    // One mismatch is found, and with `false` the wrong path stays in place, as the next line
    // confirms.
    EXPECT_EQ(f.VerifyDriverPaths(false), 1);
    EXPECT_EQ(TfrmDriverInstaller::RegisteredDriverPath(QStringLiteral("Korvel SQLite3")),
              QStringLiteral("/opt/elsewhere/libsqlite3odbc.so"));
    // Registering over it asks first; No leaves it.
    Prompts().Clear();
    // The scripted No answers the overwrite question. `InstallDriver` then returns false and
    // leaves the foreign path in place. The question names the folder of the existing path.
    Prompts().AnswerBox(mrNo);
    EXPECT_FALSE(f.InstallDriver(f.Entries()[0]));
    EXPECT_EQ(Prompts().AskedTexts(),
              QStringList{"The driver for Korvel SQLite3 already exist in /opt/elsewhere/. Do you wish to install a new "
                          "one this file"});
    Prompts().Clear();
    // With `true` the wrong path is rewritten without asking, and the return value still counts
    // it. The next call therefore finds 0.
    EXPECT_EQ(f.VerifyDriverPaths(true), 1) << "counted also when repaired";
    EXPECT_TRUE(Prompts().Asked().isEmpty());
    EXPECT_EQ(TfrmDriverInstaller::RegisteredDriverPath(QStringLiteral("Korvel SQLite3")), folder + "libsqlite3odbc.so");
    EXPECT_EQ(f.VerifyDriverPaths(false), 0);
  }
  // The log is closed before `FileText` reads it.
  CloseDebugLog();
  DebugMode = false;
  EXPECT_TRUE(FileText(DebugLogFileName())
                  .contains(QStringLiteral("WARNING: Driver setup mismatch. The path should be ") + folder +
                            QStringLiteral("libsqlite3odbc.so, but the value in registry is set to "
                                           "/opt/elsewhere/libsqlite3odbc.so")));

  // Registering an entry twice, then Unregister: gone, and the data sources that named it too.
  TfrmDriverInstaller f(nullptr, SharedODBCEnvironment);
  // The registered path is back in the driver folder, so registering again asks nothing and
  // succeeds.
  ASSERT_TRUE(f.InstallDriver(f.Entries()[0]));
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << "the same folder: no question";
  f.SetChecked(0, true);
  f.SetChecked(1, true);
  // Yes answers the confirmation. Removal also deletes the data sources that name the removed
  // drivers; the PostgreSQL source exists only when a server was available.
  Prompts().AnswerBox(mrYes);
  C<QPushButton>(&f, "btnRemove")->click();
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList({"This will remove all the selected drivers and their associated DNS. Do you want to continue?",
                         "2 driver(s) successfully removed"}));
  EXPECT_FALSE(f.Entries()[0]->Registered || f.Entries()[1]->Registered);
  for (const QString& d : TOdbcInstaller::InstalledDrivers())
    EXPECT_FALSE(d.startsWith(QStringLiteral("Korvel "))) << d.toStdString();
  const QStringList sources = TOdbcInstaller::UserDataSources();
  EXPECT_FALSE(sources.contains(QStringLiteral("Korvel Installed Driver")));
  EXPECT_FALSE(sources.contains(QStringLiteral("Korvel Installed PG")));
  // The list is not empty, so only the sources naming the removed drivers were deleted.
  EXPECT_FALSE(sources.isEmpty()) << "the other data sources stay";
  // Declining the question removes nothing.
  Prompts().Clear();
  // `SQLite3` is registered again before No is answered. The driver stays registered, and
  // `TearDown` removes it.
  ASSERT_TRUE(f.InstallDriver(f.Entries()[0]));
  Prompts().AnswerBox(mrNo);
  f.btnRemoveClick();
  EXPECT_FALSE(TfrmDriverInstaller::RegisteredDriverPath(QStringLiteral("Korvel SQLite3")).isEmpty());
}

// The driver file is moved aside and a folder of the same name takes its place, so every ODBC
// write to it fails. Both are put back at the end of the test.
TEST_F(DriverInstallerTest, DriverFileThatCannotBeWritten) {
  // A folder where the driver file should be: not even root can write it.
  const QString file = TfrmDriverInstaller::DriverFileName();
  const QString saved = file + QStringLiteral(".saved");
  ASSERT_TRUE(QFile::rename(file, saved));
  ASSERT_TRUE(QDir().mkdir(file));
  {
    TfrmDriverInstaller f(nullptr, SharedODBCEnvironment);
    ASSERT_EQ(f.Entries().size(), 2);
    Prompts().Clear();
    f.btnInstallClick();
    const QList<TScriptedPrompter::TAsked> asked = Prompts().Asked();
    // Four prompts, two per driver: an installer error whose text ends with the function name,
    // then an error box naming the driver file.
    ASSERT_EQ(asked.size(), 4) << Prompts().AskedTexts().join(u'|').toStdString();
    for (int i : {0, 2}) {
      EXPECT_TRUE(asked[i].Text.endsWith(QStringLiteral(" in function SQLInstallDriverEx"))) << asked[i].Text.toStdString();
      EXPECT_EQ(asked[i + 1].Kind, TBoxKind::Error);
      EXPECT_TRUE(asked[i + 1].Text.startsWith(QStringLiteral("The ODBC driver file ") + file +
                                               QStringLiteral(" cannot be written")))
          << asked[i + 1].Text.toStdString();
    }
    EXPECT_FALSE(f.Entries()[0]->Registered || f.Entries()[1]->Registered);
  }
  ASSERT_TRUE(QDir().rmdir(file));
  ASSERT_TRUE(QFile::rename(saved, file));
  // With the file restored, `SQLite3` has no section, so the failed attempts left nothing behind.
  EXPECT_TRUE(TfrmDriverInstaller::RegisteredDriverPath(QStringLiteral("Korvel SQLite3")).isEmpty());
}

TEST_F(DriverInstallerTest, StartUpCheck) {
  // Closing the installer or the main form must not end the test application.
  QApplication::setQuitOnLastWindowClosed(false);
  WriteSetting(QStringLiteral("AskAssoc"), QStringLiteral("No"));
  const QString question = QStringLiteral(
      "Your copy of Korvel came with ODBC drivers. You need to register them on your system before they can be used. "
      "It is highly recommended that you register them now. Would you like to proceed?");
  // First start: the question; No registers nothing and asks again next time.
  WriteSetting(QStringLiteral("ODBCDriversRegistered"), QString());
  // The form's timer is stopped right away, so only the explicit `CheckShippedDrivers` calls run
  // the check.
  auto form = std::make_unique<TMainForm>(QStringList{QCoreApplication::applicationFilePath()});
  form->tmrMain->stop();
  Prompts().Clear();
  Prompts().AnswerBox(mrNo);
  // An empty `ODBCDriversRegistered` setting brings the question. No keeps the setting from
  // becoming "Yes", so the question returns on the next start.
  form->CheckShippedDrivers();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{question});
  EXPECT_EQ(ReadSetting(QStringLiteral("ODBCDriversRegistered"), QStringLiteral("No")), QStringLiteral("No"));

  // Yes: the installer window, registered with its button; closing it stores "Yes".
  Prompts().Clear();
  Prompts().AnswerBox(mrYes);
  bool shown = false;
  // The callback runs once the installer window is shown. It checks that the window is modal,
  // registers the drivers and closes the window, which lets `CheckShippedDrivers` return.
  WhenShown<TfrmDriverInstaller>([&](TfrmDriverInstaller* f) {
    shown = true;
    EXPECT_TRUE(f->isModal());
    f->btnInstallClick();
    f->btnCloseClick();
  });
  form->CheckShippedDrivers();
  EXPECT_TRUE(shown);
  EXPECT_EQ(Prompts().AskedTexts(), QStringList({question, "2 driver(s) successfully installed"}));
  // "Yes" is stored only after the installer window has been closed.
  EXPECT_EQ(ReadSetting(QStringLiteral("ODBCDriversRegistered"), QString()), QStringLiteral("Yes"));

  // Later starts ask only about wrong paths ("YES" counts as registered).
  WriteSetting(QStringLiteral("ODBCDriversRegistered"), QStringLiteral("YES"));
  Prompts().Clear();
  form->CheckShippedDrivers();
  EXPECT_TRUE(Prompts().Asked().isEmpty());
  // A stale PostgreSQL path makes the next check count 1 wrong path and ask. Yes repairs the path
  // to the build folder.
  ASSERT_TRUE(SQLWritePrivateProfileString("Korvel PostgreSQL", "Driver", "/old/psqlodbcw.so", "ODBCINST.INI"));
  Prompts().AnswerBox(mrYes);
  form->CheckShippedDrivers();
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList{"1 ODBC driver DLL(s) are refering to an incorrect path. Would you like Korvel to fix this problem?"});
  EXPECT_EQ(TfrmDriverInstaller::RegisteredDriverPath(QStringLiteral("Korvel PostgreSQL")),
            BuildDir() + QStringLiteral("/Drivers/psqlodbcw.so"));
  // The form is closed and destroyed before a new one is built with different arguments.
  form->close();
  form.reset();

  // An unattended run asks nothing and shows nothing, whatever it finds.
  ASSERT_TRUE(SQLWritePrivateProfileString("Korvel PostgreSQL", "Driver", "/old/psqlodbcw.so", "ODBCINST.INI"));
  WriteSetting(QStringLiteral("ODBCDriversRegistered"), QString());
  // With "-a" the check asks nothing and shows nothing. Even with an empty setting and a wrong
  // path, the path stays as it was.
  form = std::make_unique<TMainForm>(QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("-a")});
  form->tmrMain->stop();
  Prompts().Clear();
  form->CheckShippedDrivers();
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << Prompts().AskedTexts().join(u'|').toStdString();
  EXPECT_EQ(TfrmDriverInstaller::RegisteredDriverPath(QStringLiteral("Korvel PostgreSQL")),
            QStringLiteral("/old/psqlodbcw.so"));
  form->close();
}
