#pragma once
// Program-wide services: the settings store and the settings kept in memory, the debug log, the
// standard message boxes, busy cursor and message pump, SQL script and literal utilities, text,
// path and shell utilities, and the template family of binary field primitives.
//
// Texts are QString; files and ODBC see them as UTF-8. Positions are 1-based where a function
// speaks of positions.
#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QIODevice>
#include <QString>
#include <QStringList>

class QObject;
class TRegistry;

// ---- Settings -------------------------------------------------------------------------------

// The key every setting lives under, and the per-data-source subkeys below it.
inline const QString KorvelRegistryKey = QStringLiteral("SOFTWARE\\Orvan\\Korvel");

// The one store object for the whole run, opened on KorvelRegistryKey (created when missing) by
// OpenSettingsRegistry, which LoadSettings calls first. Never freed before the process ends.
TRegistry* SettingsRegistry();
void OpenSettingsRegistry();

// The value `name` of the settings key; `def` when missing, empty or unreadable. Never raises.
QString ReadSetting(const QString& name, const QString& def);
// Writes the value `name`; failures are ignored.
void WriteSetting(const QString& name, const QString& value);

// Decimal text to a number with a default for text that does not parse.
int StrToIntDef(const QString& text, int def);

// The program-wide settings, read at start-up by LoadProgramSettings (the main window's
// LoadSettings) and written by the options dialog together with the store.
struct TProgramSettings {
  QString QueryTerminator = QStringLiteral("GO");
  QString ParamChar = QStringLiteral("::");
  bool ParseComments = false;       // "Yes"/"No"
  int BrowseCount = 100;
  int ResultSetCount = -1;          // -1: no limit
  int MaxErrorsInExport = 100;
  int ScreenPaintRate = 50;
  bool SelectRowInGrid = false;     // "selectRowInGrid": true for any text but "0"
  bool ShowWarnings = true;         // "Yes"/"No"
  bool WriteSQLInResult = false;    // "Yes"/"No"
  bool StickyTips = true;           // "Yes"/"No"
  bool EnableSQL92 = true;          // "Yes"/"No"
  bool RightAlignNums = false;      // "1"/"0"
  bool TermOnNewLine = true;        // "1"/"0"
  bool TermIsCaseSensitive = false; // "1"/"0"
  bool ResultInGrid = true;         // "1"/"0"
  QString ResultsetFontName = QStringLiteral("Courier New");
  int ResultsetFontSize = 8;
};
TProgramSettings& Settings();
// Reads every program-wide setting from the store (text that does not parse takes its default).
void LoadProgramSettings();

extern bool DebugMode;
extern bool PaintWhileFetching;
extern const QString CapabilityNotSupportedText; // "Capablity not supported by driver."
// The file the command line asks the first query window to open.
extern QString PendingFileName;

// ---- Debug log -------------------------------------------------------------------------------

// Opens "debug.log" in the program folder (the writable folder when that is read-only) for
// appending and writes the banner entry; does nothing unless DebugMode is on.
void OpenDebugLog();
void CloseDebugLog();
bool IsDebugLogOpen();
QString DebugLogFileName();
// Appends an entry (date and time, "; ", text, "\r\n") in debug mode; returns text unchanged.
// Safe from any thread.
QString DebugLog(const QString& text);
// The date-time text of an entry: the short date format, a blank and the long time format; the
// time part is left out at exactly midnight.
QString DateTimeToStr(const QDateTime& value);

// ---- Message boxes ---------------------------------------------------------------------------

// A box with an owner opens over that window (a window that stays on top keeps its boxes above
// it); one without belongs to no window.
void ShowError(const QString& text, QObject* owner = nullptr);
void ShowInfo(const QString& text, QObject* owner = nullptr);
bool Confirm(const QString& text, QObject* owner = nullptr);
// The plain box captioned with the application title "Korvel" (OK only).
void ShowMessage(const QString& text);
void SetBusy(bool on);
void ProcessMessages();
// Pending messages for a long loop on the GUI thread, run by time rather than per step: the loop
// asks Due() once per step and, when it is due, shows its progress and calls Pump(). A loop that
// pumped per step would spend a long read in the event loop; one that never pumps freezes the
// window and ignores Stop.
class TMessagePump {
public:
  static constexpr int DefaultIntervalMs = 30;
  explicit TMessagePump(int intervalMs = DefaultIntervalMs) : m_interval(intervalMs) { m_clock.start(); }
  bool Due() const { return m_clock.elapsed() >= m_interval; }
  void Pump() {
    ProcessMessages();
    m_clock.restart();
  }
  // Pumps when due; returns whether it did.
  bool Tick() {
    if (!Due())
      return false;
    Pump();
    return true;
  }

private:
  QElapsedTimer m_clock;
  int m_interval;
};
QString GetLastErrorText();
// The version text of a file of ours ("FileVersion": the build's version for the program itself);
// returns its length, 0 when the file has none. buffer/capacity as the About box passes them.
int GetVersionString(const QString& fileName, const QString& valueName, char* buffer, int capacity,
                     quint32* packedVersion = nullptr);

// ---- SQL script and literal utilities ---------------------------------------------------------

QString SplitAtTerminator(QString& script, bool caseSensitive);
QString SplitAtTerminatorLine(QString& script, bool caseSensitive);
QString StripSQLComments(const QString& text);
QString StripBlockComments(const QString& text);
QString StripLineComments(const QString& text, const QString& marker);
QString DateTimeToCommaText(const QDateTime& value);
QDateTime CommaTextToDateTime(const QString& text);
QString DateTimeToODBCLiteral(const QDateTime& value);
QString ToODBCDateLiteral(const QString& text);

// ---- Text, path and shell utilities -----------------------------------------------------------

QString PadRight(const QString& text, int width, QChar pad = u' ');
QString PadRightIfShorter(const QString& text, int width, QChar pad = u' ');
QString PadLeft(const QString& text, int width, QChar pad = u' ');
// The parts of a text before and after its first ".". Never for a catalog object: its owner and
// name stay apart from the catalog read to the statement, since either may hold a ".".
QString ExtractOwnerName(const QString& qualifiedName);
QString ExtractObjectName(const QString& qualifiedName);
QString GetToken(const QString& text, const QString& delimiter, int n);
QString ReplaceChar(const QString& text, QChar from, QChar to);
QString ReplaceFirst(const QString& text, const QString& find, const QString& replacement);
QString ReplaceN(const QString& text, const QString& find, const QString& replacement, int n);
QString ReplaceFirstNoCase(const QString& text, const QString& find, const QString& replacement);
QString StripBracketPrefix(const QString& message, int depth = 0);
QString Last11Chars(const QString& text);
// Paths use '/' on this system.
QString ExtractPathPart(const QString& path);
QString ExtractNamePart(const QString& path);
QString EnsureExtension(const QString& fileName, const QString& extension);
QString FindAssociatedProgram(const QString& extension);
void RegisterFileAssociation(const QString& extension, const QString& programPath);
QString BrowseForFolder(QObject* owner, const QString& title);
QString PromptOpenFile(QObject* owner, const QString& filter);

// ---- UTF-8 bytes ------------------------------------------------------------------------------
// Values read from drivers and written to files stay UTF-8 bytes; these measure and cut them.

// Length of p[0..len) without an incomplete UTF-8 sequence at its end (a value cut by a buffer).
int Utf8CompleteLen(const char* p, int len);
// Characters (code points) in UTF-8 bytes.
int Utf8Chars(const char* p, int len);
// Appends the value cut or filled with blanks to width characters; returns the bytes of p used
// (less than len when the value was cut).
int AppendPadded(QByteArray& line, const char* p, int len, int width);

// ---- Binary field primitives, template family ------------------------------------------------
// Each returns the bytes it moved (see Filemgr.h); -1 for a failed call or a text not UTF-8.

int ReadInt(QIODevice& f, qint32& value);
int WriteInt(QIODevice& f, qint32 value);
int ReadBool(QIODevice& f, bool& value);
int WriteBool(QIODevice& f, bool value);
int ReadLString(QIODevice& f, QString& value);
int WriteLString(QIODevice& f, const QString& value);
// A text to or from a fixed character field of capacity bytes (zero-terminated).
int ReadCString(QIODevice& f, char* field, int capacity);
int WriteCString(QIODevice& f, const char* field);
