/*
 * Holds the shared base of the comparison engines: report helpers, ownership of the A and B
 * connections and plug-ins, and the template and report file classes. A template is read field by
 * field through TTemplateReader, which stops at the first damage. openTemplateSides then turns the
 * two logins into owned connections and plug-ins. Reports are built as lists of lines.
 * TReportFiles writes each list to a temporary file, and the files replace their targets only on
 * commit. prepareReportFolder should run before a report is built, so that a missing folder or a
 * report that cannot be replaced is found before any work is done.
 */
#include "compare/Gendiff.h"

#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/GridModel.h"
#include "core/SqlHtml.h"
#include "core/TemplateSide.h"
#include "core/Todbc.h"
#include "platform/Paths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <tuple>

// prepareReportFolder shows this text when the report cannot be replaced. The jobs also use it
// when an engine gives no reason of its own.
const QString CannotOverwriteText =
    QStringLiteral("Could not overwrite the data file. Make sure it is not opened by any other application");

// toNativeSeparators shows the folder the way the platform writes paths.
QString MissingReportFolderText(const QString& folder) {
  return QStringLiteral("The folder ") + QDir::toNativeSeparators(folder) +
         QStringLiteral(" does not exist. Choose an existing folder for the report.");
}

// These are copied beside each report by copyReportAssets; writeReportHead, for one, links
// DataDiffReport.gif by name.
const QStringList ReportAssetNames = {QStringLiteral("check.gif"),        QStringLiteral("cross.gif"),
                                      QStringLiteral("DataDiffReport.gif"), QStringLiteral("DBDiffReport.gif"),
                                      QStringLiteral("headerBar.gif"),    QStringLiteral("DBDiff.css")};

TGenericDifferentiator::TGenericDifferentiator() = default;
TGenericDifferentiator::~TGenericDifferentiator() = default;

// Codes 2 and 3 put "A" or "B" between the folder part and the name part, so each pivot side gets
// its own file beside the report. Any other code returns the name unchanged, and an empty name
// stays empty.
QString TGenericDifferentiator::getPivotFileName(const QString& fileName, int pivotCode) {
  if (fileName.isEmpty())
    return QString();
  if (pivotCode != 2 && pivotCode != 3)
    return fileName;
  return ExtractPathPart(fileName) + (pivotCode == 2 ? u'A' : u'B') + ExtractNamePart(fileName);
}

// A report name with no folder means the current folder. The trailing "/" lets the asset names be
// appended directly. A failed copy is only logged and does not stop the run.
void TGenericDifferentiator::copyReportAssets() {
  QString target = ExtractPathPart(reportFileName);
  if (target.isEmpty())
    target = QDir::currentPath() + u'/';
  const QString source = ProgramDir() + QStringLiteral("Reports/");
  for (const QString& name : ReportAssetNames) {
    // QFile::copy never replaces an existing file: what the user keeps beside the report stays.
    if (!QFile::copy(source + name, target + name))
      DebugLog(QStringLiteral("The report file ") + name + QStringLiteral(" was not copied to ") + target);
  }
}

// The steps run in order: the folder check first, then the assets, which are copied even when no
// report is named, then the probe. error may be null. ShowError is called only when there is a
// progress window, so an unattended run only logs the text and returns it.
bool TGenericDifferentiator::prepareReportFolder(QString* error) {
  if (!reportFileName.isEmpty()) {
    // A report in a folder that is not there cannot be written, however the file is named.
    const QString folder = QFileInfo(reportFileName).absolutePath();
    if (!QFileInfo(folder).isDir()) {
      const QString text = MissingReportFolderText(folder);
      if (error)
        *error = text;
      if (progressWindow)
        ShowError(text);
      DebugLog(text + QStringLiteral(" (") + reportFileName + u')');
      return false;
    }
  }
  copyReportAssets();
  if (reportFileName.isEmpty())
    return true;
  // The old report is replaced only when the new one has been written; here it is enough that it
  // can be: a temporary file can be made beside it and it is not a folder or a device.
  TSafeFileWriter probe;
  // The probe makes a temporary file beside the report with private access and then cancels it.
  // The existing report is not touched.
  const bool replaceable = probe.open(reportFileName, TFileAccess::Private);
  probe.cancel();
  if (replaceable)
    return true;
  if (error)
    *error = CannotOverwriteText;
  if (progressWindow)
    ShowError(CannotOverwriteText);
  DebugLog(CannotOverwriteText + QStringLiteral(" (") + reportFileName + QStringLiteral(": ") + probe.errorString() +
           u')');
  return false;
}

// A style sheet is linked only when one is named and the built-in style is not chosen; in every
// other case the style is embedded. It always returns true.
bool TGenericDifferentiator::writeHTMLHeader(QStringList& lines) {
  lines << QStringLiteral("<html>") << QStringLiteral("\t<head>") << QStringLiteral("\t\t<title>DB Diff report</title>");
  if (!cssFileName.isEmpty() && !builtInCSS)
    lines << QStringLiteral("<LINK href=\"") + htmlEscape(cssFileName) + QStringLiteral("\" rel=\"stylesheet\" type=\"text/css\">");
  else
    writeBuiltInStyle(lines);
  lines << QStringLiteral("\t</head>") << QString() << QStringLiteral("\t<body>");
  return true;
}

// Password attributes are removed from each DSN before it is escaped. A side with no connection
// shows its nickname with an empty source.
void TGenericDifferentiator::writeSourcesLine(QStringList& lines) const {
  auto source = [](const QString& nickName, const TDirectDB* db) {
    return htmlEscape(nickName) + QStringLiteral(" = ") + htmlEscape(db ? RemovePasswordAttributes(db->GetDSN()) : QString());
  };
  lines << QStringLiteral("<p><b>Data sources:</b> ") + source(nickNameA, connectionA) + QStringLiteral(", ") +
               source(nickNameB, connectionB) + QStringLiteral("</p>");
}

bool TGenericDifferentiator::writeBuiltInStyle(QStringList& lines) {
  lines << QStringLiteral("<style type=\"text/css\">") << QStringLiteral("\tP  {")
        << QStringLiteral("\t\tfont-family : sans-serif; font-size:12px;") << QStringLiteral("\t}")
        << QStringLiteral("\tH1  {}") << QStringLiteral("\tH2  {}") << QStringLiteral("\tH3  {}")
        << QStringLiteral("\tA  {}") << QStringLiteral("\tA:Visited  {}") << QStringLiteral("\tA:Active  {}")
        << QStringLiteral("\tA:Hover  {}") << QStringLiteral("\tBODY  {")
        << QStringLiteral("\t\tfont-family : sans-serif; font-size:12px;") << QStringLiteral("\t\tcolor : Black;")
        << QStringLiteral("\t}")
        << QStringLiteral("    table { border: #CCCCCC solid 1px; background:#CCCCCC; color:#ffffff; width:100%}")
        << QStringLiteral("    caption { background:#000000; color:#ffffff; text-align: center; padding-bottom:10px; "
                          "font-weight:bold }")
        << QStringLiteral("    th { background:#000000; border-bottom: #CCCCCC 1px solid; text-align:center; "
                          "color:#CCFFCC; font-family:sans-serif; font-weight:bold; font-size:12px;}")
        << QStringLiteral("    td { background:#FFFFFF; text-align:left; font-family:sans-serif; color:black; "
                          "font-size:12px;}")
        << QStringLiteral("</style>");
  return true;
}

// Row 0 holds the heads and any empty head is skipped. Cell texts and the title are inserted as
// they are, so callers must escape them. Rows alternate their class, and the first data row (r =
// 1) gets "even". The title, when given, becomes a separate bar table above the grid.
void TGenericDifferentiator::gridToHTML(QStringList& lines, const TGridModel& grid, const QString& className,
                                        const QString& tableAttributes, const QString& title) {
  QString classText = className.trimmed();
  if (!classText.isEmpty())
    classText = QStringLiteral("class=\"") + classText + u'"';
  if (!title.isEmpty())
    lines << QStringLiteral("<table class=\"fadingBar\" ") + tableAttributes +
                 QStringLiteral("><tr><td class=\"fadingBar\">") + title + QStringLiteral("</td></tr></table>");
  lines << QStringLiteral("<table ") + classText + u' ' + tableAttributes + u'>';
  lines << QStringLiteral("\t");
  const int cols = grid.ColCount();
  for (int c = 0; c < cols; ++c) {
    const QString head = grid.Cell(c, 0);
    if (!head.isEmpty())
      lines << QStringLiteral("<th>") + head + QStringLiteral("</th>");
  }
  for (int r = 1; r < grid.RowCount(); ++r) {
    const QString rowClass = (r % 2 == 1) ? QStringLiteral("class=\"even\"") : QStringLiteral("class=\"odd\"");
    lines << QStringLiteral("\t<tr>");
    for (int c = 0; c < cols; ++c)
      lines << QStringLiteral("\t\t<td ") + rowClass + u'>' + grid.Cell(c, r) + QStringLiteral("</td>");
    lines << QStringLiteral("\t</tr>");
  }
  lines << QStringLiteral("</table>");
}

// Makes row 0 the header and leaves dataRows rows below it. For example, 3 results give 4 rows,
// with data in rows 1 to 3.
void TGenericDifferentiator::setGridHeader(TGridModel& grid, const QStringList& heads, int dataRows) {
  grid.SetColCount(int(heads.size()));
  grid.SetRowCount(dataRows + 1);
  for (int c = 0; c < heads.size(); ++c)
    grid.SetCell(c, 0, heads.at(c));
}

// Each frame points only at the name part of its file, so both frame pages must sit beside the
// frameset page. It always returns true.
bool TGenericDifferentiator::writeFrameset(QStringList& lines, const QString& fileA, const QString& fileB) {
  auto frame = [](const QString& file) {
    return QStringLiteral("<frame src=\"") + htmlEscape(ExtractNamePart(file)) +
           QStringLiteral("\" marginwidth=\"10\" marginheight=\"10\" scrolling=\"auto\" frameborder=\"1\">");
  };
  lines << QStringLiteral("<!-- frames -->") << QStringLiteral("<frameset  cols=\"50%,50%\">") << frame(fileA)
        << frame(fileB) << QStringLiteral("</frameset>");
  return true;
}

QString TGenericDifferentiator::sqlToHTML(const QString& sql) { return SqlToHtmlBlock(sql, CurrentSqlHtmlScheme()); }

// Only doubles single quotes and adds no enclosing quotes: "O'Neil" becomes "O''Neil".
QString TGenericDifferentiator::quoteLiteral(const QString& value) {
  QString out = value;
  out.replace(u'\'', QStringLiteral("''"));
  return out;
}

QString TGenericDifferentiator::htmlEscape(const QString& text) { return text.toHtmlEscaped(); }

// The old connection is deleted unless it is the one being set, so passing the current pointer
// keeps it alive. The engine owns whatever it holds.
void TGenericDifferentiator::replaceConnectionA(TDirectDB* db) {
  if (connectionA != db)
    delete connectionA;
  connectionA = db;
}

void TGenericDifferentiator::replaceConnectionB(TDirectDB* db) {
  if (connectionB != db)
    delete connectionB;
  connectionB = db;
}

void TGenericDifferentiator::deleteConnections() {
  replaceConnectionA(nullptr);
  replaceConnectionB(nullptr);
}

// All four A/B pairs are swapped together, so each connection stays with its own nickname, plug-in
// and schema.
void TGenericDifferentiator::swapPivot() {
  std::swap(connectionA, connectionB);
  std::swap(nickNameA, nickNameB);
  std::swap(pluginA, pluginB);
  std::swap(schemaA, schemaB);
}

// A known alias wins. Otherwise the plug-in comes from the connected database's DBMS name. With
// neither, the result is null.
TDBPlugin* TGenericDifferentiator::pluginFor(TDirectDB* db, const QString& alias) {
  TDBPluginCollection* plugins = TDBPluginCollection::getInstance();
  if (TDBPlugin* chosen = alias.isEmpty() ? nullptr : plugins->findByAlias(alias))
    return chosen;
  // "Generic ODBC" (or no choice) at login: the plug-in of the connected database, when loaded.
  return db && db->IsConnected() ? plugins->findByDBName(db->GetDBMSName()) : nullptr;
}

// The held connections and plug-ins are dropped first. Sides are opened in order, A and then B. If
// B fails, A stays connected and owned, and reason holds B's failure text.
bool TGenericDifferentiator::openTemplateSides(const TTemplateLogin& a, const TTemplateLogin& b, QString& reason) {
  deleteConnections();
  pluginA = pluginB = nullptr;
  // Each side with its own values; the dialog, when a side's values lack something, says which.
  for (const auto& [login, purpose, connection, plugin] :
       {std::tuple{&a, &SidePurpose::FirstDatabase, &connectionA, &pluginA},
        std::tuple{&b, &SidePurpose::SecondDatabase, &connectionB, &pluginB}}) {
    const TSideLogin side{login->dsn, login->user, login->password, login->alias};
    std::unique_ptr<TDirectDB> db = ConnectTemplateSide(nullptr, side, *purpose, unattended);
    if (!db->IsConnected()) {
      reason = SideFailureText(*db, unattended);
      DebugLog(reason);
      return false;
    }
    *plugin = pluginFor(db.get(), SideAlias(*db, side));
    *connection = db.release();
  }
  return true;
}

// ---- TTemplateLogin -------------------------------------------------------------------------------

TTemplateLogin TTemplateLogin::of(const TDirectDB* db, TDBPlugin* plugin) {
  // With no connection only the alias is filled. A plug-in's alias is preferred over the
  // connection's own option.
  TTemplateLogin l;
  if (db) {
    l.dsn = db->GetDSN();
    l.user = db->GetUserID();
    l.password = db->GetPassword();
  }
  l.alias = plugin ? plugin->getDBAlias() : db ? db->GetConnOptions().pluginAlias : QString();
  return l;
}

// The order (DSN, user, password, alias) must match read. Both sides of a template use this
// layout, one after the other.
void TTemplateLogin::write(TTemplateWriter& w) const {
  w.writeText(dsn);
  w.writeText(user);
  w.writeText(password);
  w.writeText(alias);
}

// The && chain stops at the first failed field. The reader has already recorded where the damage
// is.
bool TTemplateLogin::read(TTemplateReader& r) {
  return r.readText(dsn, "data source") && r.readText(user, "user") && r.readText(password, "password") &&
         r.readText(alias, "plug-in alias");
}

// ---- TReportFiles -------------------------------------------------------------------------------

bool TReportFiles::add(const QString& fileName, const QStringList& lines) {
  // Each file goes to a temporary beside its target. The target is replaced only by commit, so a
  // failure leaves every old report in place.
  auto writer = std::make_unique<TSafeFileWriter>();
  if (!writer->open(fileName, m_access)) {
    m_error = fileName + QStringLiteral(": ") + writer->errorString();
    return false;
  }
  QByteArray bytes;
  for (const QString& line : lines) {
    bytes += line.toUtf8();
    bytes += "\r\n";
  }
  // A UTF-8 byte-order mark is added only when some byte is non-ASCII; pure ASCII output is left
  // without one. Every line, the last included, ends in CRLF.
  bool ascii = true;
  for (char c : bytes)
    if (uchar(c) >= 0x80) {
      ascii = false;
      break;
    }
  if (!ascii)
    bytes.prepend("\xEF\xBB\xBF");
  if (!writer->write(bytes)) {
    m_error = fileName + QStringLiteral(": ") + writer->errorString();
    return false;
  }
  m_files.push_back(std::move(writer));
  return true;
}

// Files are committed in the order they were added. On the first failure the rest are cancelled;
// files already committed stay replaced. The list is empty afterwards either way.
bool TReportFiles::commit() {
  for (auto& f : m_files) {
    if (!f->commit()) {
      m_error = f->fileName() + QStringLiteral(": ") + f->errorString();
      cancel();
      return false;
    }
  }
  m_files.clear();
  return true;
}

void TReportFiles::cancel() {
  for (auto& f : m_files)
    f->cancel();
  m_files.clear();
}

// ---- TTemplateReader / TTemplateWriter ------------------------------------------------------------

TTemplateReader::TTemplateReader(const QByteArray& bytes) : m_bytes(bytes), m_buffer(std::make_unique<QBuffer>(&m_bytes)) {
  m_buffer->open(QIODevice::ReadOnly);
}

TTemplateReader::~TTemplateReader() = default;

qint64 TTemplateReader::bytesLeft() const { return m_buffer->size() - m_buffer->pos(); }

// Only the first failure is kept, with the position where it happened. The message therefore
// points at the first damaged field and not at whatever followed it.
void TTemplateReader::fail(const QString& why, const char* field) {
  if (m_error.isEmpty())
    m_error = QStringLiteral("The template is damaged at byte %1 (%2): %3")
                  .arg(m_buffer->pos())
                  .arg(QString::fromLatin1(field), why);
}

// After any failure every later read returns false without reading. A caller can run through all
// its fields and test ok() once, as loadTemplate does.
bool TTemplateReader::need(qint64 bytes, const char* field) {
  if (!ok())
    return false;
  if (bytesLeft() < bytes) {
    fail(QStringLiteral("the file ends early"), field);
    return false;
  }
  return true;
}

bool TTemplateReader::readInt(qint32& value, const char* field) {
  return need(4, field) && ReadInt(*m_buffer, value) == 4;
}

bool TTemplateReader::readBool(bool& value, const char* field) {
  return need(4, field) && ReadBool(*m_buffer, value) == 4;
}

bool TTemplateReader::readText(QString& value, const char* field) {
  if (!need(4, field))
    return false;
  const QByteArray head = m_buffer->peek(4);
  // The count is peeked without moving, so it can be checked before ReadLString consumes it. The
  // bytes 05 00 00 00 give 5, and a set top bit gives a negative count.
  const qint32 count = qint32(quint32(quint8(head[0])) | quint32(quint8(head[1])) << 8 |
                              quint32(quint8(head[2])) << 16 | quint32(quint8(head[3])) << 24);
  // A negative count, or one longer than what follows its 4 bytes, means the file is damaged.
  if (count < 0 || qint64(count) > bytesLeft() - 4) {
    fail(QStringLiteral("a text of %1 bytes is longer than the rest of the file").arg(count), field);
    return false;
  }
  const int moved = ReadLString(*m_buffer, value);
  if (moved < 0) {
    // Read with replacement characters, the value would change when the template is saved again.
    fail(QStringLiteral("it holds bytes that are not UTF-8 text"), field);
    return false;
  }
  // The read counts only when the head and all count bytes were consumed.
  return moved == 4 + count;
}

// Rejects counts the rest of the file cannot hold, so a damaged count cannot drive a huge loop.
// For example, 100 tables at 12 bytes each need 1200 bytes left. The product is taken in qint64,
// so it cannot overflow.
bool TTemplateReader::readCount(qint32& value, qint64 minRecordBytes, const char* field) {
  if (!readInt(value, field))
    return false;
  if (value < 0 || qint64(value) * minRecordBytes > bytesLeft()) {
    fail(QStringLiteral("a count of %1 is more than the rest of the file holds").arg(value), field);
    return false;
  }
  return true;
}

// Everything is collected in memory, and nothing reaches the disk until save.
TTemplateWriter::TTemplateWriter() : m_buffer(std::make_unique<QBuffer>(&m_bytes)) { m_buffer->open(QIODevice::WriteOnly); }

TTemplateWriter::~TTemplateWriter() = default;

void TTemplateWriter::writeInt(qint32 value) { WriteInt(*m_buffer, value); }
void TTemplateWriter::writeBool(bool value) { WriteBool(*m_buffer, value); }
void TTemplateWriter::writeText(const QString& value) { WriteLString(*m_buffer, value); }

// The file is written whole or not at all, with private access, because it holds the passwords.
bool TTemplateWriter::save(const QString& fileName, QString& error) {
  return WriteFileAtomic(fileName, m_bytes, TFileAccess::Private, error);
}
