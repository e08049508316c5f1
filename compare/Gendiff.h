#pragma once
// TGenericDifferentiator: what the schema comparison (TDifferentiator) and the data comparison share.
// It holds the two sides A and B (connection, plug-in, schema filter, nickname), the run options, the
// report file and style settings, the stop flag and the receiver of progress texts, and it offers
// the report helpers both engines write with: the per-pivot file names, the report folder and its
// assets, the HTML head with a linked or built-in style sheet, a grid as an HTML table, the frameset
// of a run in both directions, SQL as highlighted HTML, literal quoting, the stop request and the
// exchange of the two sides.
//
// Ownership: the base frees only its texts. The connections belong to the engine that holds them
// (its destructor deletes both); plug-ins belong to the process-wide collection; the progress
// receiver is borrowed. Everything runs on the GUI thread; a run pumps messages (ProcessMessages)
// between steps, which is how a Stop button reaches stop(). Progress goes to the receiver as
// WM_PROGRESS_TEXT (SendMessage; wParam 1 a headline, 2 "percent:text"); questions and errors go
// through the prompter seam. Nothing here uses widgets.
//
// Report texts: the helpers write markup as given. Names and values that come from a database or a
// user go through htmlEscape before they become part of a line; the markup the report makes
// stays as it is.
//
// Files: a report is written to temporary files beside its targets and renamed over them only when
// the whole run has been written (TReportFiles), so a failed or stopped run leaves the previous
// report as it was. Reports hold names and row values, so they are private files: created 0600,
// kept 0600 when a run replaces them, and a target that is a symbolic link is replaced by the
// report rather than written through. Templates are read whole and bounded (TTemplateReader) and
// written atomically with mode 0600 (TTemplateWriter), since they hold passwords.
#include "platform/Files.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QBuffer;
class QObject;
class TDirectDB;
class TDBPlugin;
class TGridModel;

// The error text of a report that cannot be replaced.
extern const QString CannotOverwriteText; // "Could not overwrite the data file. Make sure it is not opened by any other application"
// The error text of a report whose folder is not there: "The folder " + folder + " does not exist. ..."
QString MissingReportFolderText(const QString& folder);
// The six files copied beside every report, in copy order.
extern const QStringList ReportAssetNames;

class TTemplateReader;
class TTemplateWriter;

// The login of one side as a comparison template keeps it: data source (or connection string),
// user, password and plug-in alias, four texts in that order.
struct TTemplateLogin {
  QString dsn, user, password, alias;
  // The side's login; the alias of the plug-in the side compares with (else the one chosen at
  // login), so that a template saved again keeps it.
  static TTemplateLogin of(const TDirectDB* db, TDBPlugin* plugin);
  void write(TTemplateWriter& w) const;
  bool read(TTemplateReader& r);
};

class TGenericDifferentiator {
public:
  TGenericDifferentiator();
  ~TGenericDifferentiator();
  TGenericDifferentiator(const TGenericDifferentiator&) = delete;
  TGenericDifferentiator& operator=(const TGenericDifferentiator&) = delete;

  // ---- Settings
  TDirectDB* getConnectionA() const { return connectionA; }
  void setConnectionA(TDirectDB* db) { connectionA = db; }
  TDirectDB* getConnectionB() const { return connectionB; }
  void setConnectionB(TDirectDB* db) { connectionB = db; }
  // Replaces a side's connection, deleting the old one: for the engines, which own both.
  void replaceConnectionA(TDirectDB* db);
  void replaceConnectionB(TDirectDB* db);
  TDBPlugin* getPluginA() const { return pluginA; }
  TDBPlugin* getPluginB() const { return pluginB; }
  void setPluginA(TDBPlugin* p) { pluginA = p; }
  void setPluginB(TDBPlugin* p) { pluginB = p; }
  QString getSchemaA() const { return schemaA; }
  void setSchemaA(const QString& s) { schemaA = s; }
  QString getSchemaB() const { return schemaB; }
  void setSchemaB(const QString& s) { schemaB = s; }
  QString getNickNameA() const { return nickNameA; }
  void setNickNameA(const QString& s) { nickNameA = s; }
  QString getNickNameB() const { return nickNameB; }
  void setNickNameB(const QString& s) { nickNameB = s; }
  QString getReportFileName() const { return reportFileName; }
  void setReportFileName(const QString& s) { reportFileName = s; }
  bool getBothDirections() const { return bothDirections; }
  void setBothDirections(bool on) { bothDirections = on; }
  bool getCaseSensitive() const { return caseSensitive; }
  void setCaseSensitive(bool on) { caseSensitive = on; }
  bool getMatchSchema() const { return matchSchema; }
  void setMatchSchema(bool on) { matchSchema = on; }
  bool getBuiltInCSS() const { return builtInCSS; }
  void setBuiltInCSS(bool on) { builtInCSS = on; }
  QString getCSSFileName() const { return cssFileName; }
  void setCSSFileName(const QString& s) { cssFileName = s; }
  QString getHeaderFileName() const { return headerFileName; }
  void setHeaderFileName(const QString& s) { headerFileName = s; }
  QString getFooterFileName() const { return footerFileName; }
  void setFooterFileName(const QString& s) { footerFileName = s; }
  bool isStopRequested() const { return stopRequested; }
  // A run without a user in front of it: a template's sides connect with exactly the login the
  // template holds (no login dialog), and a side that fails says why with the driver's words.
  bool isUnattended() const { return unattended; }
  void setUnattended(bool on) { unattended = on; }
  // The plug-in a side compares with: the one of the alias chosen at login or kept in a template,
  // else the loaded plug-in made for the connected database; none when neither is there.
  static TDBPlugin* pluginFor(TDirectDB* db, const QString& alias);
  QObject* getProgressWindow() const { return progressWindow.data(); }

  // ---- Report helpers
  // The report name of one pass: pivot code 2 puts "A" before the file-name part, 3 puts "B"; any
  // other code gives the name unchanged; an empty name stays empty.
  static QString getPivotFileName(const QString& fileName, int pivotCode);
  // Checks that the report's folder exists, copies the assets and checks that the report can be
  // replaced (an existing report is not deleted: it is replaced when the run has been written).
  // False after the error box (when a progress receiver is set) and a debug-log line; error, when
  // given, gets the box's text.
  bool prepareReportFolder(QString* error = nullptr);
  // Copies the six assets from the program's "Reports" folder into the report's folder; a file
  // already there stays as it is; failures are ignored.
  void copyReportAssets();
  // "<html>", the head with the title "DB Diff report" and the style sheet, "\t<body>".
  bool writeHTMLHeader(QStringList& lines);
  static bool writeBuiltInStyle(QStringList& lines);
  // The line under a report's heading that names the data sources compared: "<p><b>Data
  // sources:</b> " nickname A " = " data source A ", " nickname B " = " data source B "</p>" (a
  // connection string without its password).
  void writeSourcesLine(QStringList& lines) const;
  // The grid (row 0 the column headers) as an HTML table, with an optional title bar. Cells and the
  // title are written as they stand.
  static void gridToHTML(QStringList& lines, const TGridModel& grid, const QString& className,
                         const QString& tableAttributes, const QString& title);
  // Makes a result grid: the columns named in row 0, and dataRows empty rows below.
  static void setGridHeader(TGridModel& grid, const QStringList& heads, int dataRows);
  // The five lines of the frameset page that shows the two pass files side by side.
  static bool writeFrameset(QStringList& lines, const QString& fileA, const QString& fileB);
  // The SQL as a highlighted "<PRE>" block in the program's SQL scheme (escaped).
  static QString sqlToHTML(const QString& sql);
  // Every single quote doubled.
  static QString quoteLiteral(const QString& value);
  // & < > and " as entities.
  static QString htmlEscape(const QString& text);
  void stop() { stopRequested = true; }
  // Exchanges connections, nicknames, plug-ins and schemas of A and B.
  void swapPivot();

protected:
  // Deletes both connections (the engines' destructors).
  void deleteConnections();
  // Opens both sides of a template anew, A then B, deleting the old connections first: each with
  // its own login as the template keeps it (core/TemplateSide), the login dialog asking only for
  // what a side's values lack, "first database" or "second database", unless the run is
  // unattended. A side that connects becomes the side's connection, with the plug-in of its alias
  // (or of the type chosen in the dialog). The first side that does not connect ends the opening
  // (a later side is not tried) and is left unset: false, with reason naming its data source.
  bool openTemplateSides(const TTemplateLogin& a, const TTemplateLogin& b, QString& reason);

  bool bothDirections = false;
  bool caseSensitive = false;
  bool stopRequested = false;
  QString cssFileName;
  TDirectDB* connectionA = nullptr;
  TDirectDB* connectionB = nullptr;
  QString footerFileName;
  QString headerFileName;
  bool matchSchema = false;
  QString nickNameA;
  QString nickNameB;
  QString reportFileName;
  QPointer<QObject> progressWindow;
  TDBPlugin* pluginA = nullptr;
  TDBPlugin* pluginB = nullptr;
  QString schemaA;
  QString schemaB;
  QString skippedCellText;
  bool builtInCSS = false;
  bool unattended = false;
};

// The files of one report run, written to temporary files and put in place together at the end.
// Each file's lines are written as UTF-8, each line followed by CR LF; a file holding text beyond
// ASCII begins with a byte order mark so that a browser reads it as UTF-8.
class TReportFiles {
public:
  explicit TReportFiles(TFileAccess access = TFileAccess::Private) : m_access(access) {}
  // Writes one file's temporary copy. False (see errorString) when it cannot be written.
  bool add(const QString& fileName, const QStringList& lines);
  // Renames every temporary copy over its target, in the order added. False at the first failure.
  bool commit();
  // Drops every temporary copy; the targets stay as they were.
  void cancel();
  QString errorString() const { return m_error; }

private:
  TFileAccess m_access;
  std::vector<std::unique_ptr<TSafeFileWriter>> m_files;
  QString m_error;
};

// The bytes of a template file with the bounds checked at every field: an integer or flag needs
// four bytes left, a text's byte count may not run past the end, a count of records may not promise
// more records than the bytes left can hold, a text must be UTF-8 (read with replacement
// characters it would change when saved again). The first failure stops the reading (every later
// call fails too) and names the field.
class TTemplateReader {
public:
  explicit TTemplateReader(const QByteArray& bytes);
  ~TTemplateReader();
  bool readInt(qint32& value, const char* field);
  bool readBool(bool& value, const char* field);
  bool readText(QString& value, const char* field);
  // A record count: not negative, and count x minRecordBytes not more than the bytes left.
  bool readCount(qint32& value, qint64 minRecordBytes, const char* field);
  bool ok() const { return m_error.isEmpty(); }
  QString error() const { return m_error; }
  qint64 bytesLeft() const;

private:
  bool need(qint64 bytes, const char* field);
  void fail(const QString& why, const char* field);
  QByteArray m_bytes;
  std::unique_ptr<QBuffer> m_buffer;
  QString m_error;
};

// Template fields gathered in memory and written in one atomic, private (0600) file write.
class TTemplateWriter {
public:
  TTemplateWriter();
  ~TTemplateWriter();
  void writeInt(qint32 value);
  void writeBool(bool value);
  void writeText(const QString& value);
  bool save(const QString& fileName, QString& error);
  const QByteArray& bytes() const { return m_bytes; }

private:
  QByteArray m_bytes;
  std::unique_ptr<QBuffer> m_buffer;
};
