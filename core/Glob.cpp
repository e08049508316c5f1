#include "core/Glob.h"

#include "core/SqlScript.h"

#include "KorvelVersion.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Prompts.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <mutex>

// ---- Program-wide values ----------------------------------------------------------------------

bool DebugMode = false;
bool PaintWhileFetching = true;
const QString CapabilityNotSupportedText = QStringLiteral("Capablity not supported by driver.");
QString PendingFileName;

// ---- Settings -------------------------------------------------------------------------------

namespace {

TRegistry* g_registry = nullptr;
std::once_flag g_registryOnce;
QMutex g_registryOpenLock;

void createRegistry() {
  std::call_once(g_registryOnce, [] {
    // Lives until the process ends.
    g_registry = new TRegistry;
    g_registry->OpenKey(KorvelRegistryKey, true);
  });
}

} // namespace

TRegistry* SettingsRegistry() {
  createRegistry();
  return g_registry;
}

void OpenSettingsRegistry() {
  createRegistry();
  QMutexLocker l(&g_registryOpenLock);
  // Opening again re-reads the store (another run may have changed it).
  g_registry->OpenKey(KorvelRegistryKey, true);
}

QString ReadSetting(const QString& name, const QString& def) {
  try {
    bool ok = false;
    const QString value = SettingsRegistry()->ReadString(name, &ok);
    if (!ok || value.isEmpty())
      return def;
    return value;
  } catch (...) {
    return def;
  }
}

void WriteSetting(const QString& name, const QString& value) {
  try {
    SettingsRegistry()->WriteString(name, value);
  } catch (...) {
  }
}

int StrToIntDef(const QString& text, int def) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok, 10);
  return ok ? v : def;
}

TProgramSettings& Settings() {
  static TProgramSettings s;
  return s;
}

void LoadProgramSettings() {
  TProgramSettings& s = Settings();
  const TProgramSettings d; // the defaults
  auto yes = [](const QString& name, const char* def) {
    return ReadSetting(name, QString::fromLatin1(def)) == QStringLiteral("Yes");
  };
  auto one = [](const QString& name, const char* def) {
    return ReadSetting(name, QString::fromLatin1(def)) == QStringLiteral("1");
  };
  auto number = [](const QString& name, int def) {
    return StrToIntDef(ReadSetting(name, QString::number(def)), def);
  };
  s.QueryTerminator = ReadSetting(QStringLiteral("QueryTerminator"), d.QueryTerminator);
  s.ParamChar = ReadSetting(QStringLiteral("ParamChar"), d.ParamChar);
  s.ParseComments = yes(QStringLiteral("ParseComments"), "No");
  s.BrowseCount = number(QStringLiteral("BrowseCount"), d.BrowseCount);
  s.ResultSetCount = number(QStringLiteral("ResultSetCount"), d.ResultSetCount);
  s.MaxErrorsInExport = number(QStringLiteral("MaxErrorsInExport"), d.MaxErrorsInExport);
  s.ScreenPaintRate = number(QStringLiteral("ScreenPaintRate"), d.ScreenPaintRate);
  PaintWhileFetching = s.ScreenPaintRate > 0;
  s.SelectRowInGrid = ReadSetting(QStringLiteral("selectRowInGrid"), QStringLiteral("0")) != QStringLiteral("0");
  s.ShowWarnings = yes(QStringLiteral("ShowWarnings"), "Yes");
  s.WriteSQLInResult = yes(QStringLiteral("WriteSQLInResult"), "No");
  s.StickyTips = yes(QStringLiteral("StickyTips"), "Yes");
  s.EnableSQL92 = yes(QStringLiteral("EnableSQL92"), "Yes");
  s.RightAlignNums = one(QStringLiteral("RightAlignNums"), "0");
  s.TermOnNewLine = one(QStringLiteral("TermOnNewLine"), "1");
  s.TermIsCaseSensitive = one(QStringLiteral("TermIsCaseSensitive"), "0");
  s.ResultInGrid = one(QStringLiteral("ResultInGrid"), "1");
  s.ResultsetFontName = ReadSetting(QStringLiteral("ResultsetFontName"), d.ResultsetFontName);
  s.ResultsetFontSize = number(QStringLiteral("ResultsetFontSize"), d.ResultsetFontSize);
}

// ---- Debug log -------------------------------------------------------------------------------

namespace {

QMutex g_logLock;       // serialises the writes of entries (and opening and closing)
QFile* g_logFile = nullptr;

// The locale's format without its time-zone fields.
QString withoutTimeZone(const QString& format) {
  QString out;
  bool quoted = false;
  for (QChar c : format) {
    if (c == u'\'')
      quoted = !quoted;
    if (!quoted && c == u't')
      continue;
    out += c;
  }
  return out.trimmed();
}

QString longTimeFormat() { return withoutTimeZone(QLocale().timeFormat(QLocale::LongFormat)); }

} // namespace

QString DateTimeToStr(const QDateTime& value) {
  const QLocale loc;
  QString text = loc.toString(value.date(), loc.dateFormat(QLocale::ShortFormat));
  if (value.time() != QTime(0, 0, 0, 0))
    text += u' ' + loc.toString(value.time(), longTimeFormat());
  return text;
}

QString DebugLogFileName() { return WritableDir() + QStringLiteral("debug.log"); }

bool IsDebugLogOpen() {
  QMutexLocker l(&g_logLock);
  return g_logFile != nullptr;
}

void OpenDebugLog() {
  if (!DebugMode)
    return;
  QString reason;
  {
    QMutexLocker l(&g_logLock);
    if (g_logFile)
      return;
    auto* f = new QFile;
    // Append: every entry, the first included, goes to the end; existing content is kept.
    // The log can hold statements and data: private to the user, also when it existed before,
    // and never opened through a symbolic link.
    if (OpenAppendFile(*f, DebugLogFileName(), AppendUnbuffered, reason))
      g_logFile = f;
    else
      delete f;
  }
  if (!reason.isEmpty()) {
    // Debug mode stays on; its entries are lost. The box is shown outside the lock.
    ShowInfo(QStringLiteral("Cannot open debug.log. %1").arg(reason));
    return;
  }
  DebugLog(QStringLiteral("################### NEW DEBUG STARTED ##################"));
}

void CloseDebugLog() {
  QMutexLocker l(&g_logLock);
  if (!g_logFile)
    return;
  g_logFile->close();
  delete g_logFile;
  g_logFile = nullptr;
}

QString DebugLog(const QString& text) {
  if (!DebugMode)
    return text;
  bool failed = false;
  {
    QMutexLocker l(&g_logLock);
    if (!g_logFile)
      return text;
    const QByteArray entry =
        (DateTimeToStr(QDateTime::currentDateTime()) + QStringLiteral("; ") + text + QStringLiteral("\r\n")).toUtf8();
    failed = g_logFile->write(entry) < 0;
  }
  // The box is shown outside the lock: the GUI thread may be logging while it is asked.
  if (failed)
    ShowInfo(QStringLiteral("Error writing to debug.log"));
  return text;
}

// ---- Message boxes ---------------------------------------------------------------------------

namespace {
int box(TBoxKind kind, const QString& caption, const QString& text, TBoxButtons buttons, int def, int esc,
        QObject* owner = nullptr) {
  TBoxRequest r;
  r.Kind = kind;
  r.Caption = caption;
  r.Text = text;
  r.Buttons = buttons;
  r.DefaultResult = def;
  r.EscapeResult = esc;
  r.Owner = owner;
  return PromptBox(r);
}
} // namespace

void ShowError(const QString& text, QObject* owner) {
  box(TBoxKind::Error, QStringLiteral("Error"), text, TBoxButtons::Ok, mrOk, mrOk, owner);
}

void ShowInfo(const QString& text, QObject* owner) {
  box(TBoxKind::Information, QStringLiteral("Information"), text, TBoxButtons::Ok, mrOk, mrOk, owner);
}

bool Confirm(const QString& text, QObject* owner) {
  return box(TBoxKind::Confirmation, QStringLiteral("Confirm"), text, TBoxButtons::YesNo, mrYes, mrNo, owner) == mrYes;
}

void ShowMessage(const QString& text) {
  box(TBoxKind::Plain, QStringLiteral("Korvel"), text, TBoxButtons::Ok, mrOk, mrOk);
}

void SetBusy(bool on) {
  // The cursor belongs to the GUI thread; a worker (a connection it opens) leaves it alone.
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() != app->thread())
    return;
  Prompter().SetBusyCursor(on);
  ProcessMessages();
}

void ProcessMessages() {
  if (QCoreApplication::instance())
    QCoreApplication::processEvents();
}

QString GetLastErrorText() {
  const int code = errno;
  char buf[512];
  buf[0] = 0;
  // The GNU form returns the text (in buf or a static string).
  const char* text = strerror_r(code, buf, sizeof buf);
  return QString::fromLocal8Bit(text ? text : "") + QStringLiteral("\r\n");
}

namespace {

// One number of a version text: decimal, octal with a leading 0, hexadecimal with "0x".
bool parseVersionNumber(const QString& part, quint32& out) {
  const QString t = part.trimmed();
  if (t.isEmpty())
    return false;
  bool ok = false;
  const qulonglong v = t.toULongLong(&ok, 0);
  if (!ok)
    return false;
  out = quint32(v);
  return true;
}

quint32 packVersion(const QString& text) {
  quint32 packed = 0;
  int read = 0;
  const QStringList parts = text.split(QRegularExpression(QStringLiteral("[.,]")));
  for (const QString& p : parts) {
    if (read == 4)
      break;
    quint32 n = 0;
    if (!parseVersionNumber(p, n))
      break;
    packed = (packed << 8) + (n & 0xFF);
    ++read;
  }
  for (; read < 4; ++read)
    packed <<= 8;
  return packed;
}

} // namespace

int GetVersionString(const QString& fileName, const QString& valueName, char* buffer, int capacity,
                     quint32* packedVersion) {
  if (packedVersion)
    *packedVersion = 0;
  // Only the program's own binary carries version values: the build's version.
  if (!QCoreApplication::instance() || fileName.isEmpty())
    return 0;
  const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
  const QString asked = QFileInfo(fileName).canonicalFilePath();
  if (asked.isEmpty() || asked != self)
    return 0;
  if (valueName != QStringLiteral("FileVersion"))
    return 0;
  const QByteArray value = QByteArrayLiteral(KORVEL_VERSION);
  if (buffer && capacity > 0) {
    const int n = qMin<int>(value.size(), capacity - 1);
    std::memcpy(buffer, value.constData(), size_t(n));
    buffer[n] = 0;
    buffer[capacity - 1] = 0;
  }
  if (packedVersion)
    *packedVersion = packVersion(QString::fromLatin1(value));
  return int(value.size());
}

// ---- SQL script and literal utilities ---------------------------------------------------------

namespace {

// Trim as the class library trims: characters at or below blank at both ends.
QString trimCtl(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s.at(b).unicode() <= 32)
    ++b;
  while (e > b && s.at(e - 1).unicode() <= 32)
    --e;
  return s.mid(b, e - b);
}

} // namespace

QString SplitAtTerminator(QString& script, bool caseSensitive) {
  if (script.isEmpty())
    return QString();
  const QString term = Settings().QueryTerminator;
  const qsizetype found = FindTerminator(script, 0, term, caseSensitive);
  if (found < 0) {
    QString all = script;
    script.clear();
    return all;
  }
  const QString statement = trimCtl(script.left(found));
  script = trimCtl(script.mid(found + term.size()));
  return statement;
}

QString SplitAtTerminatorLine(QString& script, bool caseSensitive) {
  if (script.isEmpty())
    return QString();
  const QString term = Settings().QueryTerminator;
  // A terminator on the first line is skipped; the statement runs to the next terminator line,
  // which heads the rest of the script.
  qsizetype from = 0;
  qsizetype at = FindTerminatorLine(script, 0, term, caseSensitive);
  if (at == 0) {
    from = NextLineStart(script, LineEnd(script, 0));
    at = FindTerminatorLine(script, from, term, caseSensitive);
  }
  const qsizetype end = at < 0 ? script.size() : at;
  const QString statement = JoinLines(script, from, end);
  script = JoinLines(script, end, script.size());
  return statement;
}

QString StripSQLComments(const QString& text) {
  const QString kept = RemoveSqlComments(text, true, true);
  return JoinLines(kept, 0, kept.size());
}

QString StripBlockComments(const QString& text) { return RemoveSqlComments(text, true, false); }

QString StripLineComments(const QString& text, const QString& marker) { return CutLinesAtMarker(text, marker); }

QString DateTimeToCommaText(const QDateTime& value) {
  const QDate d = value.date();
  const QTime t = value.time();
  return QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
      .arg(d.year())
      .arg(d.month())
      .arg(d.day())
      .arg(t.hour())
      .arg(t.minute())
      .arg(t.second())
      .arg(t.msec());
}

namespace {

// Comma text as the class library splits it: items separated by commas or blanks; an item may
// be double-quoted ("" inside for a quote).
QStringList splitCommaText(const QString& text) {
  QStringList items;
  const qsizetype n = text.size();
  qsizetype p = 0;
  auto blank = [&](qsizetype i) { return i < n && text.at(i).unicode() >= 1 && text.at(i).unicode() <= 32; };
  while (blank(p))
    ++p;
  while (p < n) {
    QString item;
    if (text.at(p) == u'"') {
      ++p;
      while (p < n) {
        if (text.at(p) == u'"') {
          if (p + 1 < n && text.at(p + 1) == u'"') {
            item += u'"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text.at(p++);
      }
    } else {
      const qsizetype b = p;
      while (p < n && text.at(p).unicode() > 32 && text.at(p) != u',')
        ++p;
      item = text.mid(b, p - b);
    }
    items << item;
    while (blank(p))
      ++p;
    if (p < n && text.at(p) == u',') {
      if (p + 1 == n)
        items << QString();
      do
        ++p;
      while (blank(p));
    }
  }
  return items;
}

QDateTime defaultDate() { return QDateTime(QDate(1990, 1, 1), QTime(0, 0, 0, 0)); }

} // namespace

QDateTime CommaTextToDateTime(const QString& text) {
  if (trimCtl(text).isEmpty())
    return defaultDate();
  const QStringList items = splitCommaText(text);
  bool ok = items.size() >= 7;
  int v[7] = {};
  for (int i = 0; ok && i < 7; ++i)
    v[i] = items.at(i).toInt(&ok, 10);
  QDate date;
  QTime time;
  if (ok) {
    date = QDate(v[0], v[1], v[2]);
    time = QTime(v[3], v[4], v[5], v[6]);
    ok = date.isValid() && time.isValid() && v[0] >= 1;
  }
  if (!ok) {
    ShowError(QStringLiteral("Date conversion error. The date is set to January 1, 1990"));
    return defaultDate();
  }
  return QDateTime(date, time);
}

QString DateTimeToODBCLiteral(const QDateTime& value) {
  const QDate d = value.date();
  const QTime t = value.time();
  auto two = [](int n) { return PadLeft(QString::number(n), 2, u'0'); };
  const QString date = QString::number(d.year()) + u'-' + two(d.month()) + u'-' + two(d.day());
  if (t.hour() == 0 && t.minute() == 0 && t.second() == 0 && t.msec() == 0)
    return QStringLiteral("{d '") + date + QStringLiteral("'}");
  QString time = two(t.hour()) + u':' + two(t.minute()) + u':' + two(t.second());
  if (t.msec() != 0)
    time += u'.' + PadLeft(QString::number(t.msec()), 3, u'0');
  return QStringLiteral("{ts '") + date + u' ' + time + QStringLiteral("'}");
}

namespace {

// A date-time typed in the user's formats: a date, a date and a time, or a time alone (on the
// class library's day zero, 1899-12-30).
bool userTextToDateTime(const QString& input, QDateTime& out) {
  const QLocale loc;
  const QString text = input.trimmed();
  if (text.isEmpty())
    return false;
  const QString shortDate = loc.dateFormat(QLocale::ShortFormat);
  QStringList dateFormats;
  if (shortDate.contains(QStringLiteral("yyyy")))
    dateFormats << shortDate;
  else {
    QString four = shortDate;
    four.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    dateFormats << four << shortDate;
  }
  QStringList timeFormats{longTimeFormat(), withoutTimeZone(loc.timeFormat(QLocale::ShortFormat)),
                          QStringLiteral("H:mm:ss"), QStringLiteral("H:mm")};
  timeFormats.removeDuplicates();

  auto fixYear = [](QDate d, const QString& format) {
    // A two-digit year falls within 50 years of today.
    if (!format.contains(QStringLiteral("yyyy"))) {
      const int now = QDate::currentDate().year();
      int y = d.year() % 100;
      int century = now - now % 100;
      int full = century + y;
      if (full > now + 49)
        full -= 100;
      else if (full < now - 50)
        full += 100;
      d = QDate(full, d.month(), d.day());
    }
    return d;
  };

  for (const QString& df : dateFormats) {
    const QDate d = loc.toDate(text, df);
    if (d.isValid()) {
      out = QDateTime(fixYear(d, df), QTime(0, 0));
      return true;
    }
    for (const QString& tf : timeFormats) {
      const QDateTime dt = loc.toDateTime(text, df + u' ' + tf);
      if (dt.isValid()) {
        out = QDateTime(fixYear(dt.date(), df), dt.time());
        return true;
      }
    }
  }
  for (const QString& tf : timeFormats) {
    const QTime t = loc.toTime(text, tf);
    if (t.isValid()) {
      out = QDateTime(QDate(1899, 12, 30), t);
      return true;
    }
  }
  return false;
}

} // namespace

QString ToODBCDateLiteral(const QString& text) {
  QDateTime value;
  if (userTextToDateTime(text, value))
    return DateTimeToODBCLiteral(value);
  // An ISO-like date and time that the user's format does not read goes into the literal as it
  // stands; any other text never does.
  static const QRegularExpression isoLike(
      QStringLiteral("\\A[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([ T][0-9]{1,2}(:[0-9]{1,2}(:[0-9]{1,2}(\\.[0-9]{1,9})?)?)?)?\\z"));
  if (text.size() > 5 && text.at(4) == u'-' && isoLike.match(text).hasMatch())
    return QStringLiteral("{ts '") + text + QStringLiteral("'}");
  return text;
}

// ---- UTF-8 bytes ------------------------------------------------------------------------------

int Utf8CompleteLen(const char* p, int len) {
  int i = len - 1;
  int back = 0;
  while (i >= 0 && back < 4 && (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80) {
    --i;
    ++back;
  }
  if (i < 0)
    return len;
  const unsigned char lead = static_cast<unsigned char>(p[i]);
  int need = 1;
  if (lead >= 0xF0)
    need = 4;
  else if (lead >= 0xE0)
    need = 3;
  else if (lead >= 0xC0)
    need = 2;
  else
    return len; // ASCII lead: complete (stray continuation bytes are left as they are)
  return (len - i) < need ? i : len;
}

int Utf8Chars(const char* p, int len) {
  int n = 0;
  for (int i = 0; i < len; ++i)
    n += (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80;
  return n;
}

int AppendPadded(QByteArray& line, const char* p, int len, int width) {
  int i = 0;
  int chars = 0;
  // Runs of ASCII eight bytes at a time, then byte by byte.
  while (i + 8 <= len && chars + 8 <= width) {
    quint64 w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull)
      break;
    i += 8;
    chars += 8;
  }
  for (; i < len; ++i) {
    if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) {
      if (chars == width)
        break;
      ++chars;
    }
  }
  const int pad = chars < width ? width - chars : 0;
  const qsizetype at = line.size();
  line.resize(at + i + pad);
  char* out = line.data() + at;
  if (i > 0) // an empty value may come without bytes (a null pointer)
    std::memcpy(out, p, size_t(i));
  std::memset(out + i, ' ', size_t(pad));
  return i;
}

// ---- Text, path and shell utilities -----------------------------------------------------------

QString PadRight(const QString& text, int width, QChar pad) {
  if (width <= 0)
    return QString();
  return (text + QString(width, pad)).left(width);
}

QString PadRightIfShorter(const QString& text, int width, QChar pad) {
  return text.size() < width ? PadRight(text, width, pad) : text;
}

QString PadLeft(const QString& text, int width, QChar pad) {
  if (text.size() < width)
    return QString(width - text.size(), pad) + text;
  return text;
}

QString ExtractOwnerName(const QString& qualifiedName) {
  const qsizetype p = qualifiedName.indexOf(u'.');
  return p < 0 ? QString() : qualifiedName.left(p);
}

QString ExtractObjectName(const QString& qualifiedName) {
  const qsizetype p = qualifiedName.indexOf(u'.');
  return p < 0 ? qualifiedName : qualifiedName.mid(p + 1);
}

QString GetToken(const QString& text, const QString& delimiter, int n) {
  if (n <= 0)
    return QString();
  if (delimiter.isEmpty())
    return n == 1 ? text : QString();
  qsizetype start = 0;
  for (int i = 1;; ++i) {
    const qsizetype p = text.indexOf(delimiter, start);
    if (i == n)
      return p < 0 ? text.mid(start) : text.mid(start, p - start);
    if (p < 0)
      return QString();
    start = p + delimiter.size();
  }
}

QString ReplaceChar(const QString& text, QChar from, QChar to) {
  QString out = text;
  out.replace(from, to);
  return out;
}

QString ReplaceFirst(const QString& text, const QString& find, const QString& replacement) {
  if (find.isEmpty())
    return text;
  const qsizetype p = text.indexOf(find);
  if (p < 0)
    return text;
  QString out = text;
  out.replace(p, find.size(), replacement);
  return out;
}

QString ReplaceN(const QString& text, const QString& find, const QString& replacement, int n) {
  QString out = text;
  for (int i = 0; i < n; ++i) {
    if (find.isEmpty() || !out.contains(find))
      break;
    out = ReplaceFirst(out, find, replacement);
  }
  return out;
}

QString ReplaceFirstNoCase(const QString& text, const QString& find, const QString& replacement) {
  return ReplaceFirst(text.toLower(), find.toLower(), replacement);
}

QString StripBracketPrefix(const QString& message, int depth) {
  // Only the prefixes that open the message (driver manager, driver, data source); a bracket
  // later in the text belongs to it.
  qsizetype at = 0;
  while (depth <= 3) {
    qsizetype open = at;
    while (open < message.size() && message.at(open) == u' ')
      ++open;
    if (open >= message.size() || message.at(open) != u'[')
      break;
    const qsizetype close = message.indexOf(u']', open);
    if (close < 0)
      break;
    at = close + 1;
    ++depth;
  }
  return message.mid(at);
}

QString Last11Chars(const QString& text) { return trimCtl(text.right(11)); }

QString ExtractPathPart(const QString& path) {
  const qsizetype p = path.lastIndexOf(u'/');
  return p < 0 ? QString() : path.left(p + 1);
}

QString ExtractNamePart(const QString& path) {
  const qsizetype p = path.lastIndexOf(u'/');
  return p < 0 ? path : path.mid(p + 1);
}

QString EnsureExtension(const QString& fileName, const QString& extension) {
  if (fileName.contains(u'.' + extension, Qt::CaseInsensitive))
    return fileName;
  return fileName + u'.' + extension;
}

// The association of a file extension lives in the XDG places: a desktop entry
// "korvel.desktop" among the user's applications and the default application of the
// extension's MIME type in the user's mimeapps.list.
namespace {

const QString DesktopFileName = QStringLiteral("korvel.desktop");
const QString DefaultAppsGroup = QStringLiteral("[Default Applications]");

QString mimeTypeOf(const QString& extension) {
  if (extension.compare(QStringLiteral("sql"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("application/sql");
  return QString();
}

QString xdgDir(const char* var, const QString& fallback) {
  QString base = qEnvironmentVariable(var);
  if (base.isEmpty() || !QDir::isAbsolutePath(base))
    base = QDir::homePath() + fallback;
  return base;
}

QString configHome() { return xdgDir("XDG_CONFIG_HOME", QStringLiteral("/.config")); }
QString dataHome() { return xdgDir("XDG_DATA_HOME", QStringLiteral("/.local/share")); }
QString mimeAppsFile() { return configHome() + QStringLiteral("/mimeapps.list"); }

QStringList readLines(const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return QString::fromUtf8(f.readAll()).split(u'\n');
}

// The value of key in group of a desktop-style file (the first one found).
QString keyFileValue(const QString& fileName, const QString& group, const QString& key) {
  bool inGroup = false;
  for (QString line : readLines(fileName)) {
    line = line.trimmed();
    if (line.startsWith(u'[')) {
      inGroup = line == group;
      continue;
    }
    if (!inGroup || line.startsWith(u'#'))
      continue;
    const qsizetype eq = line.indexOf(u'=');
    if (eq > 0 && line.left(eq).trimmed() == key)
      return line.mid(eq + 1).trimmed();
  }
  return QString();
}

// Undoes the string escapes of a desktop entry value (\s \n \t \r \\).
QString unescapeDesktopString(const QString& v) {
  QString out;
  for (qsizetype i = 0; i < v.size(); ++i) {
    if (v.at(i) == u'\\' && i + 1 < v.size()) {
      const QChar c = v.at(++i);
      out += c == u's' ? QChar(u' ') : c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t') : c == u'r' ? QChar(u'\r') : c;
    } else {
      out += v.at(i);
    }
  }
  return out;
}

// The program path as a quoted argument of an Exec line, escaped twice: first as a quoted
// argument ("\"", "`", "$", "\" take a backslash; "%" is doubled), then as a string value.
QString execArgument(const QString& path) {
  QString arg = QStringLiteral("\"");
  for (QChar c : path) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
      arg += u'\\';
    if (c == u'%')
      arg += u'%';
    arg += c;
  }
  arg += u'"';
  QString escaped;
  for (QChar c : arg) {
    if (c == u'\\')
      escaped += QStringLiteral("\\\\");
    else if (c == u'\n')
      escaped += QStringLiteral("\\n");
    else if (c == u'\t')
      escaped += QStringLiteral("\\t");
    else if (c == u'\r')
      escaped += QStringLiteral("\\r");
    else
      escaped += c;
  }
  return escaped;
}

// The program of an Exec line, cleaned as the registry's open commands are: cut at the first
// field code, one leading and one trailing quote dropped, then trailing blanks, line feeds and
// quotes.
QString programOfExec(const QString& execValue) {
  const QString exec = unescapeDesktopString(execValue);
  // Cut at the first "%" that is not a literal "%%".
  QString s;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    if (exec.at(i) == u'%') {
      if (i + 1 < exec.size() && exec.at(i + 1) == u'%') {
        s += u'%';
        ++i;
        continue;
      }
      break;
    }
    s += exec.at(i);
  }
  const bool quoted = s.startsWith(u'"');
  if (quoted)
    s.remove(0, 1);
  if (s.endsWith(u'"'))
    s.chop(1);
  while (!s.isEmpty() && (s.endsWith(u' ') || s.endsWith(u'\n') || s.endsWith(u'"')))
    s.chop(1);
  if (quoted) {
    // Undo the backslash escapes of a quoted argument.
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
      if (s.at(i) == u'\\' && i + 1 < s.size())
        ++i;
      out += s.at(i);
    }
    s = out;
  }
  return s;
}

QString findDesktopFile(const QString& name) {
  QStringList dirs{dataHome()};
  QString sys = qEnvironmentVariable("XDG_DATA_DIRS");
  if (sys.isEmpty())
    sys = QStringLiteral("/usr/local/share:/usr/share");
  for (const QString& d : sys.split(u':', Qt::SkipEmptyParts))
    dirs << d;
  for (const QString& d : dirs) {
    const QString f = d + QStringLiteral("/applications/") + name;
    if (QFileInfo(f).isFile())
      return f;
  }
  return QString();
}

bool writeWhole(const QString& fileName, const QByteArray& data) {
  QDir().mkpath(QFileInfo(fileName).absolutePath());
  QSaveFile f(fileName);
  if (!f.open(QIODevice::WriteOnly))
    return false;
  f.write(data);
  return f.commit();
}

} // namespace

QString FindAssociatedProgram(const QString& extension) {
  try {
    const QString mime = mimeTypeOf(extension);
    if (mime.isEmpty())
      return QString();
    const QString apps = keyFileValue(mimeAppsFile(), DefaultAppsGroup, mime);
    const QString desktop = apps.section(u';', 0, 0).trimmed();
    if (desktop.isEmpty() || desktop.contains(u'/'))
      return QString();
    const QString file = findDesktopFile(desktop);
    if (file.isEmpty())
      return QString();
    return programOfExec(keyFileValue(file, QStringLiteral("[Desktop Entry]"), QStringLiteral("Exec")));
  } catch (...) {
    return QString();
  }
}

void RegisterFileAssociation(const QString& extension, const QString& programPath) {
  try {
    const QString mime = mimeTypeOf(extension);
    if (mime.isEmpty())
      return;
    const QString desktop = QStringLiteral("[Desktop Entry]\n"
                                           "Type=Application\n"
                                           "Name=Korvel\n"
                                           "Exec=") +
                            execArgument(programPath) + QStringLiteral(" %f\n") + QStringLiteral("MimeType=") + mime +
                            QStringLiteral(";\nTerminal=false\nNoDisplay=true\n");
    if (!writeWhole(dataHome() + QStringLiteral("/applications/") + DesktopFileName, desktop.toUtf8()))
      return;

    // Set the default of the MIME type, keeping every other line of the file.
    QStringList lines = readLines(mimeAppsFile());
    if (!lines.isEmpty() && lines.last().isEmpty())
      lines.removeLast();
    const QString entry = mime + u'=' + DesktopFileName + u';';
    qsizetype groupAt = -1, keyAt = -1, groupEnd = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const QString t = lines.at(i).trimmed();
      if (t.startsWith(u'[')) {
        if (groupAt >= 0 && groupEnd == lines.size() && i > groupAt) {
          groupEnd = i;
          break;
        }
        if (t == DefaultAppsGroup)
          groupAt = i;
        continue;
      }
      if (groupAt >= 0 && keyAt < 0) {
        const qsizetype eq = t.indexOf(u'=');
        if (eq > 0 && t.left(eq).trimmed() == mime)
          keyAt = i;
      }
    }
    if (groupAt >= 0)
      while (groupEnd - 1 > groupAt && lines.at(groupEnd - 1).trimmed().isEmpty())
        --groupEnd; // a new line goes after the group's last line, before blank lines
    if (keyAt >= 0)
      lines[keyAt] = entry;
    else if (groupAt >= 0)
      lines.insert(groupEnd, entry);
    else
      lines << DefaultAppsGroup << entry;
    writeWhole(mimeAppsFile(), (lines.join(u'\n') + u'\n').toUtf8());
  } catch (...) {
  }
}

QString BrowseForFolder(QObject* owner, const QString& title) {
  TFileRequest r;
  r.Kind = TFileDialogKind::Folder;
  r.Title = title;
  r.Owner = owner;
  const QString chosen = PromptFile(r);
  if (chosen.isEmpty() || !QFileInfo(chosen).isDir())
    return QString();
  return chosen;
}

QString PromptOpenFile(QObject* owner, const QString& filter) {
  TFileRequest r;
  r.Kind = TFileDialogKind::Open;
  r.Filter = filter.trimmed();
  if (r.Filter.isEmpty())
    r.Filter = QStringLiteral("All Files(*.*)|*.*");
  r.FilterIndex = 1;
  r.Owner = owner;
  return PromptFile(r);
}

// ---- Binary field primitives, template family ------------------------------------------------

namespace {

qint64 bytesLeft(QIODevice& f) { return f.isSequential() ? f.bytesAvailable() : f.size() - f.pos(); }

// Reads the 4-byte count of a text. Returns the bytes read; count is -1 when the count is not
// usable (short read, negative, or more than the bytes left).
int readCount(QIODevice& f, qint64& count) {
  count = -1;
  qint32 n = 0;
  const int got = ReadInt(f, n);
  if (got != 4)
    return got;
  if (n >= 0 && n <= bytesLeft(f))
    count = n;
  return got;
}

} // namespace

int ReadInt(QIODevice& f, qint32& value) {
  char buf[4];
  const qint64 n = f.read(buf, 4);
  if (n == 4)
    value = qFromLittleEndian<qint32>(buf);
  return int(n);
}

int WriteInt(QIODevice& f, qint32 value) {
  char buf[4];
  qToLittleEndian<qint32>(value, buf);
  return int(f.write(buf, 4));
}

int ReadBool(QIODevice& f, bool& value) {
  qint32 v = 0;
  const int n = ReadInt(f, v);
  if (n == 4)
    value = v != 0;
  return n;
}

int WriteBool(QIODevice& f, bool value) { return WriteInt(f, value ? 1 : 0); }

int ReadLString(QIODevice& f, QString& value) {
  value.clear();
  qint64 count = 0;
  const int got = readCount(f, count);
  if (got != 4 || count <= 0)
    return got;
  const QByteArray bytes = f.read(count);
  const qsizetype zero = bytes.indexOf('\0');
  const QByteArrayView text(bytes.constData(), zero < 0 ? bytes.size() : zero);
  // Bytes that are not UTF-8 text are not taken (the call fails, its bytes read past): read with
  // replacement characters, the value would change when written back.
  if (!text.isValidUtf8())
    return -1;
  value = QString::fromUtf8(text);
  return got + int(bytes.size());
}

int WriteLString(QIODevice& f, const QString& value) {
  const QByteArray bytes = value.toUtf8();
  const int n = WriteInt(f, qint32(bytes.size()));
  if (n != 4 || bytes.isEmpty())
    return n;
  return n + int(f.write(bytes));
}

int ReadCString(QIODevice& f, char* field, int capacity) {
  if (field && capacity > 0)
    std::memset(field, 0, size_t(capacity));
  qint64 count = 0;
  const int got = readCount(f, count);
  if (got != 4 || count <= 0)
    return got;
  // The text is cut to the field (with room for its zero); the rest of its bytes are skipped.
  const qint64 fits = (field && capacity > 0) ? qMin<qint64>(count, capacity - 1) : 0;
  qint64 moved = 0;
  if (fits > 0) {
    const qint64 n = f.read(field, fits);
    if (n < 0)
      return got - 1;
    moved += n;
  }
  if (count > fits) {
    const qint64 skipped = f.skip(count - fits);
    if (skipped > 0)
      moved += skipped;
  }
  return got + int(moved);
}

int WriteCString(QIODevice& f, const char* field) {
  const qint32 len = field ? qint32(std::strlen(field)) : 0;
  const int n = WriteInt(f, len);
  if (n != 4 || len == 0)
    return n;
  return n + int(f.write(field, len));
}
