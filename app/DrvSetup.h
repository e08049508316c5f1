#pragma once
// The ODBC driver installer: registers the drivers the program ships with the system's driver
// manager under "Korvel " + the name in the driver list, removes them again, and finds registered
// drivers whose library no longer lies in the program's "Drivers" folder (and repairs them).
//
// The driver list "Drivers/DriverList.dat" in the program folder holds one driver per line: its
// name, the file name of its driver library and of its setup library, separated by commas (a field
// is a run of characters other than a comma; empty fields are skipped; blanks stay). The build
// makes the "Drivers" folder point at the driver libraries that the system's packages install.
//
// On unixODBC the drivers are sections of the driver file (odbcinst.ini) that the installer
// library reads and writes: ODBCSYSINI names its folder, else the library's own default. A driver
// is registered with its libraries' full paths in the "Drivers" folder and a connection-pool time
// out of 60 seconds; removing it drops its section whatever its usage count, and then the user
// data sources that name it. Writing needs the right to change the driver file; when that is
// missing the installer library's error is shown with the file's name and nothing changes.
//
// A quiet installer (the start-up check of an unattended run) shows no box and asks nothing: its
// messages go to the debug log and every question is answered No.
#include <sql.h>

#include <QDialog>
#include <QList>
#include <QString>

namespace Ui {
class TfrmDriverInstaller;
}

// One line of the driver list.
class TDriverDLLInfo {
public:
  QString Name;       // "Korvel " + the listed name: the name the driver is registered under
  QString DriverDLL;  // driver library file name
  QString SetupDLL;   // setup library file name
  bool Registered = false;   // the driver manager lists a driver of this name
  bool FilesPresent = false; // both libraries exist in the "Drivers" folder
};

class TfrmDriverInstaller : public QDialog {
  Q_OBJECT
public:
  // With an environment of its own, allocated once and kept until the process ends.
  explicit TfrmDriverInstaller(QWidget* owner = nullptr, bool quiet = false);
  // With the caller's environment (not freed here).
  TfrmDriverInstaller(QWidget* owner, SQLHENV environment, bool quiet = false);
  ~TfrmDriverInstaller() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmDriverInstaller* ui;

  // The environment used to list the registered drivers (SQL_NULL_HENV when none could be made).
  SQLHENV environment = SQL_NULL_HENV;
  bool quiet = false;

  // The entries, in the order of the list (owned).
  const QList<TDriverDLLInfo*>& Entries() const { return m_entries; }
  bool IsChecked(int index) const;
  void SetChecked(int index, bool on);

  // The program's driver folder, ending in '/', and the driver list in it.
  static QString DriverFolder();
  static QString DriverListFileName();
  // The driver file the installer library reads and writes.
  static QString DriverFileName();
  // The entry of one line of the driver list (none for a line without fields).
  static TDriverDLLInfo* ParseDriverLine(const QString& line);
  // The registered library path of a driver, read from the driver file ("" when it has no such
  // driver).
  static QString RegisteredDriverPath(const QString& name);

  void LoadDriverList();
  bool CheckDriverFiles(TDriverDLLInfo* entry);
  void ScanInstalledDrivers();
  void MarkRegistered(const QString& description);
  // The number of registered entries whose library path is wrong (repairing them when asked).
  int VerifyDriverPaths(bool repair);
  // False when the entry's registered library path is not the one in the "Drivers" folder.
  bool VerifyDriverPath(TDriverDLLInfo* entry, bool repair);
  bool InstallDriver(TDriverDLLInfo* entry);
  bool RemoveDriver(TDriverDLLInfo* entry);
  // Shows every error record of the installer library's last call; true when there was one.
  bool ShowInstallerErrors(const QString& functionName);
  void InstallSelected();
  void RemoveSelected();

  void btnInstallClick();
  void btnRemoveClick();
  void btnCloseClick();

private:
  void FormCreate();
  void AllocEnvironment();
  void Error(const QString& text);
  void Info(const QString& text);
  bool Ask(const QString& text);
  // After a failed write: says so with the driver file's name when the file cannot be written.
  void ExplainUnwritableDriverFile();

  QList<TDriverDLLInfo*> m_entries;
};
