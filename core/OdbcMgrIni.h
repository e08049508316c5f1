#pragma once
// The user's ODBC data sources and the installed drivers, read and written through the ODBC
// installer library (odbcinst). Only user data sources are written: the file the driver manager
// reads for the user (ODBCINI when it is set, else ~/.odbc.ini); system data sources are never
// touched.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// One data source: its name, its driver and its other attributes in file order.
struct TDataSourceDef {
  QString Name;
  QString Driver;
  QList<QPair<QString, QString>> Attributes; // every key but "Driver"
};

class TOdbcInstaller {
public:
  // The names of the installed drivers (ODBCINST.INI), in the file's order.
  static QStringList InstalledDrivers();
  // One value of a driver's section in ODBCINST.INI ("" when missing).
  static QString DriverAttribute(const QString& driver, const QString& key);
  // The names of the user data sources, in the file's order.
  static QStringList UserDataSources();
  // Reads one user data source; false when there is none of that name.
  static bool ReadUserDataSource(const QString& name, TDataSourceDef& def);
  // Writes a user data source, replacing one of the same name; when oldName is another existing
  // data source, that one is removed afterwards (a rename). False with a reason in error when the
  // name, driver or an attribute is not valid, or the installer library fails.
  static bool WriteUserDataSource(const TDataSourceDef& def, const QString& oldName, QString* error);
  static bool RemoveUserDataSource(const QString& name, QString* error);

  // Parses "key=value" lines into attributes (blank lines skipped). False with the line's number
  // and the reason in error for a line that is not a valid attribute.
  static bool ParseAttributes(const QString& text, QList<QPair<QString, QString>>& attributes, QString* error);
  static QString FormatAttributes(const QList<QPair<QString, QString>>& attributes);
  // Whether a data source name can be written: not blank, at most 32 characters, none of []{}(),;?*=!@ and the backslash,
  // and no line break.
  static bool IsValidName(const QString& name, QString* error);
  // The installer library's error records as one text ("" when none).
  static QString InstallerErrorText();
};
