/*
 * Wraps the ODBC installer library so that the editor can list drivers and user data sources and
 * read, write and remove them. The library's answers come as lists of zero-terminated texts;
 * profileString fetches them into buffers that grow until they fit, and splitList turns them into
 * string lists. Every data source access runs inside a TUserMode, so only user-level entries in
 * ODBC.INI are touched. Names, drivers and attributes are checked before anything is written.
 * Failures reach the caller as an optional error text, with the library's own messages appended by
 * InstallerErrorText.
 */
#include "core/OdbcMgrIni.h"

#include <odbcinst.h>

#include <QByteArray>

namespace {

// Puts the installer library into user mode for one operation and back into its previous mode.
class TUserMode {
public:
  // If the current mode cannot be read, ODBC_BOTH_DSN is restored when the object is destroyed.
  TUserMode() {
    if (!SQLGetConfigMode(&m_old))
      m_old = ODBC_BOTH_DSN;
    SQLSetConfigMode(ODBC_USER_DSN);
  }
  ~TUserMode() { SQLSetConfigMode(m_old); }

private:
  UWORD m_old = ODBC_BOTH_DSN;
};

// A list of zero-terminated texts ending in an empty one.
QStringList splitList(const QByteArray& buffer, int used) {
  QStringList out;
  const char* p = buffer.constData();
  // A positive used limits the scan to the bytes the library reported; zero or less scans the
  // whole buffer, which relies on the zero fill from profileString.
  const char* end = p + qMin<qsizetype>(used > 0 ? used : buffer.size(), buffer.size());
  // The scan ends at the first empty text, the list's terminator, or at end. For "A\0B\0\0" it
  // yields A and B.
  while (p < end && *p) {
    const QString item = QString::fromUtf8(p);
    out << item;
    p += qstrlen(p) + 1;
  }
  return out;
}

// SQLGetPrivateProfileString with a buffer that grows until the answer fits.
QByteArray profileString(const char* section, const char* key, const char* file, int* used) {
  // The sizes tried are 4096, 16384, 65536, 262144, 1048576 and 4194304. An answer of size-2 or
  // more bytes is treated as cut off and retried in the next size; past the last size, an empty
  // buffer with used 0 is returned.
  for (int size = 4096; size <= (1 << 22); size *= 4) {
    QByteArray buffer(size, '\0');
    const int n = SQLGetPrivateProfileString(section, key, "", buffer.data(), size, file);
    if (n < size - 2) {
      *used = n;
      return buffer;
    }
  }
  *used = 0;
  return QByteArray();
}

bool isValidText(const QString& text) {
  for (QChar c : text)
    if (c == u'\n' || c == u'\r' || c.unicode() == 0)
      return false;
  return true;
}

} // namespace

QStringList TOdbcInstaller::InstalledDrivers() {
  // The buffer length passed to the library is a WORD, so it is capped at 65535. The third pass,
  // at 65536, returns whatever it got, even a list that may be cut off.
  for (int size = 4096; size <= (1 << 20); size *= 4) {
    QByteArray buffer(size, '\0');
    WORD out = 0;
    if (!SQLGetInstalledDrivers(buffer.data(), WORD(qMin(size, 65535)), &out))
      return {};
    if (out < qMin(size, 65535) - 2)
      return splitList(buffer, out);
    if (size >= 65535)
      return splitList(buffer, out);
  }
  return {};
}

QString TOdbcInstaller::DriverAttribute(const QString& driver, const QString& key) {
  if (driver.isEmpty() || key.isEmpty())
    return QString();
  int used = 0;
  const QByteArray v = profileString(driver.toUtf8().constData(), key.toUtf8().constData(), "ODBCINST.INI", &used);
  return QString::fromUtf8(v.constData());
}

QStringList TOdbcInstaller::UserDataSources() {
  TUserMode mode;
  int used = 0;
  // With neither a section nor a key, the answer is the list of section names in ODBC.INI. The
  // ODBC and ODBC Data Sources sections are skipped as not being data sources.
  const QByteArray list = profileString(nullptr, nullptr, "ODBC.INI", &used);
  QStringList out;
  for (const QString& s : splitList(list, used))
    if (s != QLatin1String("ODBC") && s != QLatin1String("ODBC Data Sources"))
      out << s;
  return out;
}

bool TOdbcInstaller::ReadUserDataSource(const QString& name, TDataSourceDef& def) {
  if (!UserDataSources().contains(name))
    return false;
  TUserMode mode;
  const QByteArray section = name.toUtf8();
  int used = 0;
  // A null key lists the section's keys. Each value is then read on its own; "Driver", in any
  // case, becomes def.Driver, and the rest keep their order as attributes.
  const QByteArray keys = profileString(section.constData(), nullptr, "ODBC.INI", &used);
  def = TDataSourceDef();
  def.Name = name;
  for (const QString& key : splitList(keys, used)) {
    int n = 0;
    const QByteArray value = profileString(section.constData(), key.toUtf8().constData(), "ODBC.INI", &n);
    const QString text = QString::fromUtf8(value.constData());
    if (key.compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0)
      def.Driver = text;
    else
      def.Attributes.append({key, text});
  }
  return true;
}

bool TOdbcInstaller::IsValidName(const QString& name, QString* error) {
  auto fail = [error](const QString& why) {
    if (error)
      *error = why;
    return false;
  };
  if (name.trimmed().isEmpty())
    return fail(QStringLiteral("The data source needs a name."));
  if (name != name.trimmed())
    return fail(QStringLiteral("A data source name cannot begin or end with a blank."));
  // A blank-only name is caught by the first check, so the blank check only sees names with text
  // inside.
  if (name.size() > 32)
    return fail(QStringLiteral("A data source name has at most 32 characters."));
  // Each character is checked against this list and against any control character below a blank.
  static const QString invalid = QStringLiteral("[]{}(),;?*=!@\\");
  for (QChar c : name)
    if (invalid.contains(c) || c < u' ')
      return fail(QStringLiteral("A data source name cannot contain any of [ ] { } ( ) , ; ? * = ! @ \\."));
  return true;
}

bool TOdbcInstaller::ParseAttributes(const QString& text, QList<QPair<QString, QString>>& attributes, QString* error) {
  attributes.clear();
  const QStringList lines = text.split(u'\n');
  for (int i = 0; i < lines.size(); ++i) {
    QString line = lines.at(i);
    if (line.endsWith(u'\r'))
      line.chop(1);
    if (line.trimmed().isEmpty())
      continue;
    const int eq = int(line.indexOf(u'='));
    const QString key = eq < 0 ? line.trimmed() : line.left(eq).trimmed();
    const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
    QString why;
    if (eq < 0)
      why = QStringLiteral("it has no \"=\"");
    else if (key.isEmpty())
      why = QStringLiteral("the name before \"=\" is empty");
    else if (key.startsWith(u'[') || key.startsWith(u';') || key.startsWith(u'#'))
      why = QStringLiteral("a name cannot begin with [ ; or #");
    else if (key.compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0)
      why = QStringLiteral("the driver is chosen in the driver list");
    else if (!isValidText(value))
      why = QStringLiteral("the value holds a control character");
    if (!why.isEmpty()) {
      if (error)
        *error = QStringLiteral("Line %1: %2.").arg(i + 1).arg(why);
      return false;
    }
    // Keys are compared without case, so "port" after "Port" is reported as given twice.
    for (const auto& a : attributes)
      if (a.first.compare(key, Qt::CaseInsensitive) == 0) {
        if (error)
          *error = QStringLiteral("Line %1: \"%2\" is given twice.").arg(i + 1).arg(key);
        return false;
      }
    attributes.append({key, value});
  }
  return true;
}

QString TOdbcInstaller::FormatAttributes(const QList<QPair<QString, QString>>& attributes) {
  QStringList lines;
  for (const auto& a : attributes)
    lines << a.first + u'=' + a.second;
  return lines.join(u'\n');
}

QString TOdbcInstaller::InstallerErrorText() {
  QStringList texts;
  // At most eight messages are read; the loop stops at the first record number that gives no
  // message.
  for (WORD i = 1; i <= 8; ++i) {
    DWORD code = 0;
    char message[SQL_MAX_MESSAGE_LENGTH + 1] = {0};
    WORD len = 0;
    const RETCODE rc = SQLInstallerError(i, &code, message, sizeof message, &len);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
      break;
    texts << QString::fromUtf8(message);
  }
  return texts.join(u'\n');
}

bool TOdbcInstaller::WriteUserDataSource(const TDataSourceDef& def, const QString& oldName, QString* error) {
  auto fail = [error](const QString& why) {
    if (error)
      *error = why;
    return false;
  };
  if (!IsValidName(def.Name, error))
    return false;
  if (def.Driver.trimmed().isEmpty())
    return fail(QStringLiteral("Choose the driver of the data source."));
  if (!isValidText(def.Driver) || def.Driver.contains(u'[') || def.Driver.contains(u']'))
    return fail(QStringLiteral("The driver name is not valid."));
  // These checks repeat ParseAttributes' rules, because def may come from anywhere and a key with
  // "=" or a line break would change the INI layout.
  for (const auto& a : def.Attributes) {
    if (a.first.trimmed().isEmpty() || a.first.contains(u'=') || !isValidText(a.first) || !isValidText(a.second) ||
        a.first.startsWith(u'[') || a.first.startsWith(u';') || a.first.startsWith(u'#') ||
        a.first.compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0)
      return fail(QStringLiteral("The attribute \"%1\" is not valid.").arg(a.first));
  }
  const bool rename = !oldName.isEmpty() && oldName != def.Name;
  if (rename && UserDataSources().contains(def.Name))
    return fail(QStringLiteral("A data source named \"%1\" exists already.").arg(def.Name));
  {
    TUserMode mode;
    const QByteArray name = def.Name.toUtf8();
    if (!SQLWriteDSNToIni(name.constData(), def.Driver.toUtf8().constData())) {
      const QString why = InstallerErrorText();
      return fail(QStringLiteral("The data source could not be written.") + (why.isEmpty() ? QString() : u'\n' + why));
    }
    for (const auto& a : def.Attributes) {
      if (!SQLWritePrivateProfileString(name.constData(), a.first.toUtf8().constData(), a.second.toUtf8().constData(),
                                        "ODBC.INI")) {
        const QString why = InstallerErrorText();
        return fail(QStringLiteral("The attribute \"%1\" could not be written.").arg(a.first) +
                    (why.isEmpty() ? QString() : u'\n' + why));
      }
    }
  }
  // A rename writes the new data source first and removes the old one only afterwards. If that
  // removal fails, the new entry stays written while false is returned.
  if (rename && UserDataSources().contains(oldName))
    return RemoveUserDataSource(oldName, error);
  return true;
}

bool TOdbcInstaller::RemoveUserDataSource(const QString& name, QString* error) {
  // The name must be in the user's list first, so a name not listed there is reported as such
  // instead of reaching the library.
  if (!UserDataSources().contains(name)) {
    if (error)
      *error = QStringLiteral("There is no user data source named \"%1\".").arg(name);
    return false;
  }
  TUserMode mode;
  if (!SQLRemoveDSNFromIni(name.toUtf8().constData())) {
    if (error) {
      const QString why = InstallerErrorText();
      *error = QStringLiteral("The data source could not be removed.") + (why.isEmpty() ? QString() : u'\n' + why);
    }
    return false;
  }
  return true;
}
