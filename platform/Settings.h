#pragma once
// The settings store: string values under a key path such as "SOFTWARE\Orvan\Korvel", with
// subkeys below it ("SOFTWARE\Orvan\Korvel\" + a data source name). Kept as an INI file under the
// XDG config folder (Orvan/Korvel.ini), readable by the user only. Any character may appear in a
// subkey or value name; '/', '\' and '%' are escaped in the file.
#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

class TRegistry {
public:
  TRegistry();
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // Opens the key (a path with '\' between the parts, the first part naming the file's root);
  // with create false a key that does not exist is not opened. Returns whether it is open.
  bool OpenKey(const QString& key, bool create);
  // Opens the subkey called name (taken whole: a '\\' in it does not separate) of parentKey.
  bool OpenSubKey(const QString& parentKey, const QString& name, bool create);
  void CloseKey();
  QString CurrentPath() const { return m_key; }
  bool KeyExists(const QString& key) const;

  // Values of the open key. ReadString gives ok = false when the value is missing or is not a
  // plain string (a list or another type written by hand into the file).
  QString ReadString(const QString& name, bool* ok = nullptr) const;
  bool WriteString(const QString& name, const QString& value);
  bool ValueExists(const QString& name) const;
  bool DeleteValue(const QString& name);
  QStringList GetValueNames() const;
  QStringList GetKeyNames() const;

  // The INI file behind every key (for tests and diagnostics).
  static QString StoreFileName();

private:
  QString group(const QString& key) const;
  bool openGroup(const QString& key, const QString& g, bool create);
  void sync() const;
  QString m_key;
  QString m_group;
  std::unique_ptr<QSettings> m_settings;
  mutable QMutex m_lock;
};
