#pragma once
// HTML publishing: THTMLFmt, the HTML export template kept in a ".het" file, and TXFerHTMLData,
// which runs one: it executes the template's query and writes the result as linked static pages,
// each the header include file, a header row, the page's rows, a spacer row, a navigation row
// (links to the first, previous, next and last page, as text or images) and the footer include
// file. The HTML report wizard (HTMLWiz) builds, saves and runs templates; the start-up job "-h"
// runs one unattended through RunHTMLTemplate.
//
// The ".het" file is a fixed block of BlockSize bytes followed by the query text: NUL-padded UTF-8
// character fields at fixed offsets (THTMLField), a reserved area, the rows per page and the
// query's length as little-endian 32-bit integers. No magic number, version or checksum. The
// reader never trusts the length: a file shorter than the block or than the length says is a
// failed read with a message, and the template is left as it was. The writer writes the whole
// file anew through a temporary file, mode 0600 (a template holds a password in the clear).
//
// Pages: the prefix, "p", the page number and ".htm" in the target folder; the last page is the
// prefix and "pLast.htm" (the only page when rows per page is -1, or when the result has no rows).
// A page is committed only when the writer knows whether the next page is the last, so the page
// before the last links to "pLast.htm" and every link names a file the run wrote. Each page goes
// to a temporary file (mode 0600: pages hold data) as its rows are read, in chunks of a fixed size,
// and is renamed into place once finished, under its number or, when no row follows it, as the
// last page: memory holds a chunk of each of the two pages open, however many rows a page has. A
// page whose rows could not all be read is not written; the pages before it are, the one just
// before it under its number, without links to later pages.
//
// Values and column names are HTML-escaped (& < > ") as they go into a page; snippets, include
// files and image paths go in as the user wrote them. A snippet marks its content with "::DATA"
// in any case; the first marker is replaced and the rest of the snippet keeps its case.
//
// Rows are read through the shared TRowReader on the connection's main statement; a value is read
// up to MaxValueLength bytes under the piece rules of TDirectDB::GetData, NULL as the empty text;
// the query asks the server for no more of a long text or binary value (TDirectDB::ShownQuery).
// Everything runs on the GUI thread; pending messages run between pages.
#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <memory>

class QObject;
class TDirectDB;
class TRowReader;
class TSafeFileWriter;

// The character fields of the template block, by their offsets.
enum class THTMLField : int {
  HeaderFile = 0,       // path of the file whose lines open every page
  FooterFile = 512,     // path of the file whose text closes every page
  HeaderCell = 1024,    // wraps one column name
  EvenRow = 1536,       // wraps the cells of rows 0, 2, 4, ... of a page
  OddRow = 2048,        // wraps the cells of rows 1, 3, 5, ...
  EvenColumn = 2560,    // wraps the values of columns 0, 2, 4, ...
  OddColumn = 3072,     // wraps the values of columns 1, 3, 5, ...
  TargetFolder = 3584,  // the folder the pages go to
  FirstImage = 4096,    // image of the first-page link, relative to the target folder; empty: text
  PreviousImage = 4352,
  NextImage = 4608,
  LastImage = 4864,
  FilePrefix = 5120,    // the pages' file names begin with it (may be empty)
  UserId = 5152,
  Password = 5216,      // in plain text
  DataSource = 5280,
};

class THTMLFmt {
public:
  static constexpr int BlockSize = 6312;
  static constexpr int ReservedOffset = 5344;  // 960 bytes, zero
  static constexpr int RowsPerPageOffset = 6304;
  static constexpr int QueryLengthOffset = 6308;
  // No template is larger than this; a bigger file is refused before it is read.
  static constexpr qint64 MaxFileSize = 64ll * 1024 * 1024;

  // A new template: the block all zero, no file name, no query.
  THTMLFmt();

  void setTemplateFile(const QString& name) { m_fileName = name; }
  QString getTemplateFile() const { return m_fileName; }
  // Loads block and query from the file named by the template. False (the template unchanged,
  // the debug log and getLastError saying why) when the name is blank, the file is missing, not
  // a regular file, too large, shorter than its block or its query length, or when a field or the
  // query holds bytes that are not UTF-8 text (the message names the field).
  bool readFromFile();
  // Writes block and query to that file, replacing it whole (mode 0600). False on an empty name,
  // a field set to a value longer than it holds (nothing is cut on its way into a file; the file
  // is left as it was) or a failed write.
  bool writeToFile();
  QString getLastError() const { return m_lastError; }

  // Width of a field in bytes, its terminator included (512, 256, 32 or 64).
  static int fieldWidth(THTMLField field);
  // Empty when value's UTF-8 fits the field whole (its width less one byte); else the message
  // saying so, naming the field by caption (or by its own name when caption is empty).
  static QString fieldTooLong(THTMLField field, const QString& value, const QString& caption = QString());
  QString getField(THTMLField field) const;
  // A value longer than the field keeps the longest start of it that ends on a character
  // boundary, and makes writeToFile fail until the field is set to a value that fits.
  void setField(THTMLField field, const QString& value);
  // Rows per page; -1 puts all rows on one page.
  qint32 getRowsPerPage() const;
  void setRowsPerPage(qint32 rows);
  QString getQuery() const { return m_query; }
  void setQuery(const QString& sql) { m_query = sql; }
  // The block exactly as it is stored (the query length as of the last read or write).
  const std::array<char, BlockSize>& block() const { return m_block; }

private:
  bool fail(const QString& debugText, const QString& reason);

  std::array<char, BlockSize> m_block{};
  QString m_fileName;
  QString m_query;
  QString m_lastError;
  std::map<THTMLField, QString> m_tooLong; // the fields set to a longer value, with the message
};

// The default include files the wizard writes where the named files do not exist, and what a
// blank include file name stands for: lines of text, each followed by CR LF.
QByteArray DefaultHeaderText();
QByteArray DefaultFooterText();

class TXFerHTMLData {
public:
  // Values are read up to this many bytes (a longer value may come whole up to its next piece).
  static constexpr int MaxValueLength = 516;
  // Include files larger than this are refused.
  static constexpr qint64 MaxIncludeSize = 16ll * 1024 * 1024;

  // The window receives WM_JOB_STATUS (wParam 0, a status text) and may be none.
  explicit TXFerHTMLData(QObject* progressWindow);
  ~TXFerHTMLData();
  TXFerHTMLData(const TXFerHTMLData&) = delete;
  TXFerHTMLData& operator=(const TXFerHTMLData&) = delete;

  // How an own connection is made (core/TemplateSide): with the template's data source, user and
  // password; attended, the login dialog ("HTML publishing") asks only when they do not connect;
  // unattended, it never shows.
  void SetUnattended(bool on) { m_unattended = on; }

  // Runs the template (copied). With a connection, its main statement runs the query and its
  // cursor is closed at the end; the connection is never freed here. Without one, the writer
  // connects the template's own side (SetUnattended) and frees that connection before it returns. True when every page was written and every value read.
  bool publish(const THTMLFmt& fmt, TDirectDB* connection);

  // ---- What the run did
  // Why the run failed, in one text; empty after a success.
  QString getLastError() const { return m_failure; }
  // The pages written, in order, as full paths.
  const QStringList& getPageFiles() const { return m_pages; }
  qint64 getRowCount() const { return m_rowCount; }

private:
  struct TSnippet;
  struct TPage;

  bool checkTemplate();
  // The header's lines and the footer's text, each line ended by CR LF; the built-in texts for a
  // blank file name.
  bool loadHeader();
  bool appendFooter();
  bool readInclude(THTMLField field, const char* what, QByteArray& text);
  bool writePages();
  // Reads the rows of one page into its file, in chunks; more: a fetched row is pending for the
  // next page. False when a row could not be fetched or written.
  bool appendRows(TPage& page, bool& more);
  bool fetch(bool& got);
  // Opens the page's temporary file, named as the last page until finishPage says otherwise, and
  // writes the header include file and the header row.
  bool openPage(TPage& page);
  // Names the page by its number when a next page follows or numbered is set (the page before one
  // whose rows could not all be read, named by the Next link of the page before it, linking to no
  // page after it), adds the spacer and navigation rows and the footer, and commits the page.
  bool finishPage(TPage& page, bool hasNext, bool nextIsLast, bool numbered);
  QByteArray navigationRow(int page, bool hasNext, bool nextIsLast) const;
  QString pageFileName(int page) const;
  QString lastPageFileName() const;
  QString pagePath(const QString& fileName) const;
  bool failure(const QString& text);
  void status(const QString& text);
  void pump();

  QPointer<QObject> m_progress;
  bool m_unattended = false;
  THTMLFmt m_fmt;
  TDirectDB* m_db = nullptr;
  QStringList m_columnNames;
  QByteArray m_header;      // the header include file's lines, each ended by CR LF
  QByteArray m_footer;      // the footer include file's text, ended by CR LF
  QByteArray m_headerRow;
  std::array<QByteArray, 4> m_links; // first, previous, next, last
  std::unique_ptr<TSnippet[]> m_snippets;
  std::unique_ptr<TRowReader> m_reader;
  QString m_prefix;
  qint64 m_rowsPerPage = 0;
  qint64 m_rowCount = 0;
  qint64 m_failedValues = 0;
  QStringList m_pages;
  QString m_failure;
  QElapsedTimer m_pump;
};

// The start-up job "-h": reads the template file and publishes it unattended, without a window.
// False with failure (one line naming the template and what went wrong) when the template cannot
// be read or the run failed.
bool RunHTMLTemplate(const QString& fileName, QString& failure);
