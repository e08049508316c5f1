#include "export/Htmlexp.h"

#include "core/Glob.h"
#include "core/RowPages.h"
#include "core/TemplateSide.h"
#include "core/Todbc.h"
#include "export/Xferdata.h"
#include "export/XferdataFmt.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/ShownText.h"

#include <QFileInfo>
#include <QUrl>
#include <QtEndian>

#include <cstring>
#include <limits>

namespace {

// A page's rows are handed to its file in chunks of about this size.
constexpr qsizetype FlushSize = 256 * 1024;
// Pending messages run at most this often between pages.
constexpr qint64 PumpIntervalMs = 25;

const QByteArray Marker = QByteArrayLiteral("::data");
const QByteArray LineEnd = QByteArrayLiteral("\r\n");
const QByteArray SpacerRow = QByteArrayLiteral("<tr> <td>&nbsp; </td></tr> \r\n");
const QByteArray NoRecordsRow = QByteArrayLiteral("<tr><td>Query did not return any records </td><tr>\r\n");

// The text split into lines at CR LF, LF or CR, as a list of lines reads a file: a break at the
// very end starts no further line.
QList<QByteArrayView> splitLines(QByteArrayView text) {
  QList<QByteArrayView> lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n')
      continue;
    lines << text.sliced(start, i - start);
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      ++i;
    start = i + 1;
  }
  if (start < text.size())
    lines << text.sliced(start);
  return lines;
}

QByteArray joinLines(const QList<QByteArrayView>& lines) {
  QByteArray out;
  for (const QByteArrayView& line : lines) {
    out += line;
    out += LineEnd;
  }
  return out;
}

// The bytes of the UTF-8 character that text begins with (its first byte 0x80 or more), 0 where
// they are no such character (a stray or cut sequence, an overlong form, a surrogate, past U+10FFFF).
qsizetype Utf8CharBytes(QByteArrayView text) {
  const uchar c = uchar(text[0]);
  const qsizetype bytes = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (bytes == 0 || text.size() < bytes)
    return 0;
  // The second byte's range, narrower after E0, ED, F0 and F4.
  const uchar low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
  const uchar high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
  if (uchar(text[1]) < low || uchar(text[1]) > high)
    return 0;
  for (qsizetype k = 2; k < bytes; ++k)
    if ((uchar(text[k]) & 0xC0) != 0x80)
      return 0;
  return bytes;
}

// The code point of a whole UTF-8 character of two to four bytes (Utf8CharBytes).
char32_t CodePoint(QByteArrayView c) {
  char32_t u = uchar(c[0]) & (c.size() == 2 ? 0x1F : c.size() == 3 ? 0x0F : 0x07);
  for (qsizetype k = 1; k < c.size(); ++k)
    u = (u << 6) | (uchar(c[k]) & 0x3F);
  return u;
}

// Appends the text with & < > " as entities, and each byte a page may not carry or a browser does
// not show as a message writes it ("\x" and two hex digits): a control byte but a tab or a line
// break (a NUL among them), DEL, a byte that is no part of UTF-8, and each byte of a C1 control or
// of a bidirectional embedding, override or isolate, which messages escape too.
void appendEscaped(QByteArray& out, QByteArrayView value) {
  static const char digits[] = "0123456789ABCDEF";
  qsizetype start = 0;
  for (qsizetype i = 0; i < value.size();) {
    const uchar c = uchar(value[i]);
    const char* entity = nullptr;
    qsizetype bytes = 1;
    switch (c) {
    case '&':
      entity = "&amp;";
      break;
    case '<':
      entity = "&lt;";
      break;
    case '>':
      entity = "&gt;";
      break;
    case '"':
      entity = "&quot;";
      break;
    case '\t':
    case '\n':
    case '\r':
      break;
    default:
      if (c >= 0x80)
        bytes = Utf8CharBytes(value.sliced(i));
      if (c >= 0x20 && c != 0x7F && bytes > 0 && !(bytes > 1 && IsHiddenControl(CodePoint(value.sliced(i, bytes)))))
        break;
      out.append(value.data() + start, i - start);
      out.append('\\').append('x').append(digits[c >> 4]).append(digits[c & 0xF]);
      start = ++i;
      continue;
    }
    if (entity) {
      out.append(value.data() + start, i - start);
      out.append(entity);
      start = i + 1;
    }
    i += bytes;
  }
  out.append(value.data() + start, value.size() - start);
}

} // namespace

// ---- The template -------------------------------------------------------------------------------

THTMLFmt::THTMLFmt() = default;

int THTMLFmt::fieldWidth(THTMLField field) {
  const int offset = int(field);
  if (offset < int(THTMLField::FirstImage))
    return 512;
  if (offset < int(THTMLField::FilePrefix))
    return 256;
  if (offset == int(THTMLField::FilePrefix))
    return 32;
  return 64;
}

namespace {

// Every character field of the block, with the name a message gives it.
const struct {
  THTMLField field;
  const char* caption;
} HTMLFields[] = {{THTMLField::HeaderFile, "header file"},
                  {THTMLField::FooterFile, "footer file"},
                  {THTMLField::HeaderCell, "table header property"},
                  {THTMLField::EvenRow, "row property"},
                  {THTMLField::OddRow, "row property"},
                  {THTMLField::EvenColumn, "column property"},
                  {THTMLField::OddColumn, "column property"},
                  {THTMLField::TargetFolder, "target location"},
                  {THTMLField::FirstImage, "image file"},
                  {THTMLField::PreviousImage, "image file"},
                  {THTMLField::NextImage, "image file"},
                  {THTMLField::LastImage, "image file"},
                  {THTMLField::FilePrefix, "HTML file prefix"},
                  {THTMLField::UserId, "user id"},
                  {THTMLField::Password, "password"},
                  {THTMLField::DataSource, "data source"}};

QString fieldCaption(THTMLField field) {
  for (const auto& f : HTMLFields)
    if (f.field == field)
      return QLatin1String(f.caption);
  return QString();
}

} // namespace

QString THTMLFmt::fieldTooLong(THTMLField field, const QString& value, const QString& caption) {
  const int limit = fieldWidth(field) - 1;
  if (value.toUtf8().size() <= limit)
    return QString();
  const QString what = caption.isEmpty() ? fieldCaption(field) : caption;
  return QStringLiteral("The %1 is longer than an HTML template can hold (%2 bytes).").arg(what).arg(limit);
}

QString THTMLFmt::getField(THTMLField field) const { return TemplateField(m_block.data(), int(field), fieldWidth(field)); }

void THTMLFmt::setField(THTMLField field, const QString& value) {
  if (SetTemplateField(m_block.data(), int(field), fieldWidth(field), value))
    m_tooLong.erase(field);
  else
    m_tooLong[field] = fieldTooLong(field, value);
}

qint32 THTMLFmt::getRowsPerPage() const { return qFromLittleEndian<qint32>(m_block.data() + RowsPerPageOffset); }

void THTMLFmt::setRowsPerPage(qint32 rows) { qToLittleEndian<qint32>(rows, m_block.data() + RowsPerPageOffset); }

bool THTMLFmt::fail(const QString& debugText, const QString& reason) {
  DebugLog(debugText);
  m_lastError = DebugLog(reason);
  return false;
}

bool THTMLFmt::readFromFile() {
  m_lastError.clear();
  if (m_fileName.trimmed().isEmpty() || !QFileInfo::exists(m_fileName))
    return fail(QStringLiteral("Either the HTML template file name is empty or the file does not exist. Cannot read"),
                m_fileName.trimmed().isEmpty() ? QStringLiteral("No HTML template file was named.")
                                               : QStringLiteral("The HTML template file \"%1\" does not exist.").arg(m_fileName));
  const QString readFailure = QStringLiteral("Unexpected number of bytes read from the file. Inside THTMLFmt::readFromFile");
  QByteArray bytes;
  QString error;
  if (!ReadFileLimited(m_fileName, MaxFileSize, bytes, error))
    return fail(readFailure, error);
  if (bytes.size() < BlockSize)
    return fail(readFailure, QStringLiteral("The HTML template file \"%1\" is damaged: it holds %2 bytes, fewer than its "
                                            "block of %3.")
                                 .arg(m_fileName)
                                 .arg(bytes.size())
                                 .arg(BlockSize));
  const quint32 length = qFromLittleEndian<quint32>(bytes.constData() + QueryLengthOffset);
  const qint64 left = bytes.size() - BlockSize;
  if (qint64(length) > left)
    return fail(readFailure, QStringLiteral("The HTML template file \"%1\" is damaged: its query length %2 is larger than "
                                            "the %3 bytes left.")
                                 .arg(m_fileName)
                                 .arg(length)
                                 .arg(left));
  // A field or query that is not UTF-8 (an older file's accented Latin-1 value) could be neither
  // used nor saved again as it is: the file is refused, naming it.
  const auto notText = [&](const QString& what) {
    return fail(readFailure, QStringLiteral("The HTML template file \"%1\" cannot be read: its %2 holds bytes that are "
                                            "not UTF-8 text.")
                                 .arg(m_fileName, what));
  };
  for (const auto& f : HTMLFields)
    if (!TemplateFieldIsText(bytes.constData(), int(f.field), fieldWidth(f.field)))
      return notText(QLatin1String(f.caption));
  if (!TemplateTextIsUtf8(bytes.constData() + BlockSize, length))
    return notText(QStringLiteral("query"));
  std::memcpy(m_block.data(), bytes.constData(), size_t(BlockSize));
  m_query = TemplateText(bytes.constData() + BlockSize, length);
  m_tooLong.clear();
  return true;
}

bool THTMLFmt::writeToFile() {
  m_lastError.clear();
  if (m_fileName.isEmpty()) {
    m_lastError = DebugLog(QStringLiteral("File name for HTML Export template is empty. Cannot save."));
    return false;
  }
  // A cut path names another file, a cut login another data source: the file is not written.
  if (!m_tooLong.empty()) {
    m_lastError = DebugLog(m_tooLong.begin()->second + QStringLiteral(" The template \"%1\" was not written.").arg(m_fileName));
    return false;
  }
  const QByteArray query = m_query.toUtf8();
  qToLittleEndian<quint32>(quint32(query.size()), m_block.data() + QueryLengthOffset);
  QByteArray bytes(m_block.data(), BlockSize);
  bytes += query;
  QString error;
  if (!WriteFileAtomic(m_fileName, bytes, TFileAccess::Private, error)) {
    m_lastError = DebugLog(error);
    return false;
  }
  return true;
}

QByteArray DefaultHeaderText() {
  return QByteArrayLiteral("<html>\r\n"
                           "<head>\r\n"
                           "<title>SQL query result</title>\r\n"
                           "</head>\r\n"
                           "<body bgcolor=\"#FFFFFF\">\r\n"
                           "<div align=\"center\"><center>\r\n"
                           "<table border=\"0\" cellpadding=\"2\"> \r\n"
                           "<!-- Note, this file must always end with the beginning of table tag -->\r\n");
}

QByteArray DefaultFooterText() {
  return QByteArrayLiteral("<!-- This file must always start </table> tag. -->\r\n"
                           "</table></center></div></body></html>\r\n");
}

// ---- The writer -----------------------------------------------------------------------------------

// A snippet split at its first marker: the text before it and after it. Without a marker the
// snippet stands alone and its content is dropped; an empty snippet yields nothing.
struct TXFerHTMLData::TSnippet {
  QByteArray before, after;
  bool marker = false;

  void set(const QString& snippet) {
    const QByteArray bytes = snippet.toUtf8();
    const qsizetype at = bytes.toLower().indexOf(Marker); // ASCII case only: positions stay
    marker = at >= 0;
    before = marker ? bytes.left(at) : bytes;
    after = marker ? bytes.mid(at + Marker.size()) : QByteArray();
  }
  void fill(QByteArray& out, QByteArrayView value) const {
    out += before;
    if (marker) {
      appendEscaped(out, value);
      out += after;
    }
  }
};

// One page being written: its file, open from its first row, and what has not been handed to it yet.
struct TXFerHTMLData::TPage {
  int number = 0;
  QByteArray buffer;
  std::unique_ptr<TSafeFileWriter> out;
};

namespace {
enum { HeaderCell, EvenRow, OddRow, EvenColumn, OddColumn, SnippetCount };
enum { FirstLink, PreviousLink, NextLink, LastLink };
} // namespace

TXFerHTMLData::TXFerHTMLData(QObject* progressWindow)
    : m_progress(progressWindow), m_snippets(std::make_unique<TSnippet[]>(SnippetCount)) {}

TXFerHTMLData::~TXFerHTMLData() = default;

bool TXFerHTMLData::failure(const QString& text) {
  DebugLog(text);
  if (m_failure.isEmpty())
    m_failure = text;
  return false;
}

void TXFerHTMLData::status(const QString& text) {
  if (m_progress)
    SendMessage(m_progress.data(), WM_JOB_STATUS, 0, 0, text);
}

void TXFerHTMLData::pump() {
  if (m_pump.isValid() && m_pump.elapsed() < PumpIntervalMs)
    return;
  ProcessMessages();
  m_pump.start();
}

bool TXFerHTMLData::publish(const THTMLFmt& fmt, TDirectDB* connection) {
  m_fmt = fmt;
  m_failure.clear();
  m_pages.clear();
  m_columnNames.clear();
  m_rowCount = 0;
  m_failedValues = 0;
  if (!checkTemplate() || !loadHeader() || !appendFooter())
    return false;

  std::unique_ptr<TDirectDB> own;
  if (connection) {
    if (!connection->IsConnected())
      return failure(QStringLiteral("Database connection has not been established"));
    m_db = connection;
  } else {
    status(QStringLiteral("Establishing database connection."));
    // The template's own data source and login; the dialog asks only for what they lack.
    const TSideLogin side{m_fmt.getField(THTMLField::DataSource), m_fmt.getField(THTMLField::UserId),
                          m_fmt.getField(THTMLField::Password), QString()};
    own = ConnectTemplateSide(nullptr, side, SidePurpose::HtmlPublishing, m_unattended);
    if (!own->IsConnected())
      return failure(QStringLiteral("Could not establish connection to the data source \"%1\". %2")
                         .arg(RemovePasswordAttributes(own->GetDSN()), TXFerData::DiagnosticText(own.get())));
    m_db = own.get();
  }

  bool ok = false;
  // MariaDB's rows of a keyed table a page at a time, in one snapshot (core/RowPages.h); they end
  // after the cursor.
  std::unique_ptr<TRowPages> pages;
  if (!m_db->ExecShown(m_fmt.getQuery(), MaxValueLength, &pages)) {
    failure(QStringLiteral("The query failed. ") + TXFerData::DiagnosticText(m_db));
  } else {
    const int columns = m_db->NumResultCols();
    if (columns < 1) {
      DebugLog(QStringLiteral("The query did not return any data"));
      failure(columns < 0 ? QStringLiteral("The query did not return any data. ") + TXFerData::DiagnosticText(m_db)
                          : QStringLiteral("The query did not return any data"));
    } else {
      m_headerRow = QByteArrayLiteral("<tr>");
      for (int c = 1; c <= columns; ++c) {
        SQLLEN size = 0;
        QString name;
        m_db->GetColumnHeader(c, size, name);
        m_columnNames << name;
        m_snippets[HeaderCell].fill(m_headerRow, name.toUtf8());
      }
      m_headerRow += QByteArrayLiteral("</tr>") + LineEnd;
      m_reader = std::make_unique<TRowReader>(m_db, MaxValueLength);
      m_reader->errorPrefix = "A value of the published query could not be read.";
      m_reader->SetPages(pages.get());
      m_reader->Begin(columns);
      ok = writePages();
      m_reader.reset(); // unbinds the columns before the cursor closes
      if (ok && m_failedValues > 0)
        ok = failure(QStringLiteral("%1 value(s) could not be read; their cells show \"Error\".").arg(m_failedValues));
    }
  }
  m_db->CloseCursor();
  m_db = nullptr;
  return ok;
}

bool TXFerHTMLData::checkTemplate() {
  const qint32 rows = m_fmt.getRowsPerPage();
  if (rows != -1 && rows < 1)
    return failure(QStringLiteral("The number of rows per page is %1: it must be at least 1, or -1 for all rows on one "
                                  "page.")
                       .arg(rows));
  m_rowsPerPage = rows == -1 ? std::numeric_limits<qint64>::max() : rows;
  m_prefix = m_fmt.getField(THTMLField::FilePrefix);
  if (m_prefix.contains(u'/') || m_prefix.contains(u'\\') || m_prefix.contains(QLatin1String("..")))
    return failure(QStringLiteral("The file prefix \"%1\" may not hold a path separator or \"..\".").arg(m_prefix));

  static constexpr THTMLField fields[SnippetCount] = {THTMLField::HeaderCell, THTMLField::EvenRow, THTMLField::OddRow,
                                                     THTMLField::EvenColumn, THTMLField::OddColumn};
  for (int i = 0; i < SnippetCount; ++i)
    m_snippets[i].set(m_fmt.getField(fields[i]));

  struct TLink {
    THTMLField image;
    const char* alt;
    const char* ending;
    const char* text;
  };
  static constexpr TLink links[4] = {
      {THTMLField::FirstImage, "First page", "\" border=\"0\"> </a> ", "First page </a> |"},
      {THTMLField::PreviousImage, "Prev page", "\" border=\"0\" > </a> ", "Prev page </a> |"},
      {THTMLField::NextImage, "Next page", "\" border=\"0\" > </a> ", "Next page </a> |"},
      {THTMLField::LastImage, "Last page", "\" border=\"0\" > </a> ", "Last page </a> |"},
  };
  for (int i = 0; i < 4; ++i) {
    const QString image = m_fmt.getField(links[i].image);
    m_links[i] = image.trimmed().isEmpty()
                     ? QByteArray(links[i].text)
                     : QByteArrayLiteral("<img src=\"") + image.toUtf8() + "\" alt=\"" + links[i].alt + links[i].ending;
  }
  return true;
}

bool TXFerHTMLData::readInclude(THTMLField field, const char* what, QByteArray& text) {
  const QString path = m_fmt.getField(field);
  if (path.trimmed().isEmpty())
    return true; // the built-in text
  QByteArray bytes;
  QString error;
  if (!ReadFileLimited(path, MaxIncludeSize, bytes, error)) {
    DebugLog(QStringLiteral("Could not find HTML %1 file").arg(QLatin1String(what)));
    return failure(QStringLiteral("Could not read the HTML %1 file \"%2\". %3").arg(QLatin1String(what), path, error));
  }
  const QList<QByteArrayView> lines = splitLines(bytes);
  // The footer's whole text is one entry of the page: an empty file still ends in CR LF.
  text = lines.isEmpty() && field == THTMLField::FooterFile ? LineEnd : joinLines(lines);
  return true;
}

bool TXFerHTMLData::loadHeader() {
  m_header = DefaultHeaderText();
  return readInclude(THTMLField::HeaderFile, "header", m_header);
}

bool TXFerHTMLData::appendFooter() {
  m_footer = DefaultFooterText();
  return readInclude(THTMLField::FooterFile, "footer", m_footer);
}

QString TXFerHTMLData::pageFileName(int page) const { return m_prefix + QStringLiteral("p%1.htm").arg(page); }

QString TXFerHTMLData::lastPageFileName() const { return m_prefix + QStringLiteral("pLast.htm"); }

QString TXFerHTMLData::pagePath(const QString& fileName) const {
  const QString folder = m_fmt.getField(THTMLField::TargetFolder);
  return folder.isEmpty() ? fileName : folder + u'/' + fileName;
}

QByteArray TXFerHTMLData::navigationRow(int page, bool hasNext, bool nextIsLast) const {
  auto link = [](const QString& fileName, const QByteArray& text) {
    return QByteArrayLiteral(" <a href=\"") + QUrl::toPercentEncoding(fileName) + "\">" + text;
  };
  QByteArray row = QByteArrayLiteral("<tr><td align=\"center\" colspan=\"") + QByteArray::number(m_columnNames.size()) + "\"> ";
  if (page != 1) {
    row += link(pageFileName(1), m_links[FirstLink]);
    row += link(pageFileName(page - 1), m_links[PreviousLink]);
  }
  if (hasNext) {
    row += link(nextIsLast ? lastPageFileName() : pageFileName(page + 1), m_links[NextLink]);
    row += link(lastPageFileName(), m_links[LastLink]);
  }
  return row + QByteArrayLiteral("</td></tr>") + LineEnd;
}

bool TXFerHTMLData::fetch(bool& got) {
  const SQLRETURN rc = m_reader->FetchRow();
  got = rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
  if (rc == SQL_SUCCESS_WITH_INFO)
    DebugLog(m_db->GetWarningText(SQL_HANDLE_STMT, m_db->GetHSTMT()));
  if (got || rc == SQL_NO_DATA)
    return true;
  return failure(QStringLiteral("Record number %1 could not be fetched. ").arg(m_rowCount + 1) +
                 m_db->GetErrorText(SQL_HANDLE_STMT, m_db->GetHSTMT()));
}

bool TXFerHTMLData::appendRows(TPage& page, bool& more) {
  const int columns = int(m_columnNames.size());
  QByteArray& out = page.buffer;
  for (qint64 j = 0;; ++j) {
    const TSnippet& row = m_snippets[(j & 1) ? OddRow : EvenRow];
    out += row.before;
    if (row.marker) {
      for (int c = 0; c < columns; ++c) {
        bool failed = false;
        const QByteArrayView value = m_reader->Value(c + 1, nullptr, &failed);
        if (failed)
          ++m_failedValues;
        m_snippets[(c & 1) ? OddColumn : EvenColumn].fill(out, value.trimmed());
      }
      out += row.after;
    }
    out += LineEnd;
    ++m_rowCount;
    if (out.size() >= FlushSize) {
      if (!page.out->write(out))
        return failure(page.out->errorString());
      out.resize(0);
    }
    bool got = false;
    if (!fetch(got))
      return false;
    if (!got) {
      more = false;
      return true;
    }
    if (j + 1 >= m_rowsPerPage) {
      more = true;
      return true;
    }
  }
}

bool TXFerHTMLData::openPage(TPage& page) {
  page.out = std::make_unique<TSafeFileWriter>();
  page.out->setSynced(false); // thousands of pages: one disk sync each would cost seconds
  // Every page may be the last until a row after its own is read; finishPage names it otherwise.
  if (!page.out->open(pagePath(lastPageFileName()), TFileAccess::Private) || !page.out->write(m_header) ||
      !page.out->write(m_headerRow))
    return failure(page.out->errorString());
  return true;
}

bool TXFerHTMLData::finishPage(TPage& page, bool hasNext, bool nextIsLast, bool numbered) {
  if ((hasNext || numbered) && !page.out->setTarget(pagePath(pageFileName(page.number))))
    return failure(page.out->errorString());
  page.buffer += SpacerRow;
  page.buffer += navigationRow(page.number, hasNext, nextIsLast);
  page.buffer += m_footer;
  page.out->write(page.buffer);
  page.buffer = QByteArray();
  if (!page.out->commit())
    return failure(page.out->errorString());
  m_pages << page.out->fileName();
  page.out.reset();
  return true;
}

bool TXFerHTMLData::writePages() {
  bool got = false;
  if (!fetch(got))
    return false;
  if (!got) {
    // No rows: one last page between the include files, without header or navigation rows.
    TSafeFileWriter out;
    const QString path = pagePath(lastPageFileName());
    if (!out.open(path, TFileAccess::Private) || !out.write(m_header) || !out.write(NoRecordsRow) ||
        !out.write(m_footer) || !out.commit())
      return failure(out.errorString());
    m_pages << path;
    return true;
  }

  auto begin = [this](TPage& page) {
    status(QStringLiteral("Processing page number ") + QString::number(page.number));
    pump();
  };
  TPage current;
  current.number = 1;
  begin(current);
  bool more = false;
  if (!openPage(current) || !appendRows(current, more))
    return false;
  while (more) {
    // The next page's rows go to its file before this page is finished: its Next link must know
    // whether the next page is the last. Two pages are open at a time, neither held in memory.
    TPage next;
    next.number = current.number + 1;
    begin(next);
    bool nextMore = false;
    if (!openPage(next) || !appendRows(next, nextMore)) {
      // The next page is not written (its temporary file goes); this one is, and the run fails.
      next.out.reset();
      finishPage(current, false, false, true);
      return false;
    }
    if (!finishPage(current, true, !nextMore, false))
      return false;
    current = std::move(next);
    more = nextMore;
  }
  return finishPage(current, false, false, false);
}

// ---- The start-up job -----------------------------------------------------------------------------

bool RunHTMLTemplate(const QString& fileName, QString& failure) {
  THTMLFmt fmt;
  fmt.setTemplateFile(fileName);
  if (!fmt.readFromFile()) {
    failure = QStringLiteral("the HTML template %1 cannot be read: %2").arg(fileName, fmt.getLastError());
    return false;
  }
  TXFerHTMLData run(nullptr);
  run.SetUnattended(true);
  if (run.publish(fmt, nullptr))
    return true;
  failure = QStringLiteral("the HTML template %1 failed: %2").arg(fileName, run.getLastError());
  return false;
}
