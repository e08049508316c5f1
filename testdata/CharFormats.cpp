/*
 * Splits and joins the "description, blanks, comma, format" lines of the formats file, chooses
 * which file to read, and reads or writes it. Reading caps the file size and splits the UTF-8 text
 * into lines itself. Writing joins every format with 70 blanks and CR LF and replaces the user's
 * file. PredefinedFormatItems puts the four built-in items first and appends the file's non-blank
 * lines.
 */
#include "testdata/CharFormats.h"

#include "core/Glob.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#include <QFileInfo>

namespace {

const QString Separator = QString(FormatSplitBlanks, u' ') + u',';

} // namespace

TCharFormat SplitFormatLine(const QString& line) {
  const qsizetype at = line.indexOf(Separator);
  if (at < 0)
    return {QString(), line};
  // For "SSN" followed by 70 blanks, the match starts at the last 25 blanks, offset 48. The left
  // part trims to "SSN", and the format after the comma is kept untrimmed.
  return {line.left(at).trimmed(), line.mid(at + Separator.size())};
}

QString FormatOfItem(const QString& item) { return SplitFormatLine(item).format; }

QString JoinFormatLine(const QString& description, const QString& format, int blanks) {
  return description + QString(blanks, u' ') + u',' + format;
}

QString UserFormatFile() { return WritableDir() + QLatin1String(FormatFileBaseName); }

QString FormatFileToRead() {
  const QString own = UserFormatFile();
  // An existing user file wins even when it is empty.
  return QFileInfo::exists(own) ? own : ProgramDir() + QLatin1String(FormatFileBaseName);
}

bool ReadFormatLines(QStringList& lines, QString& error) {
  lines.clear();
  const QString name = FormatFileToRead();
  if (!QFileInfo::exists(name))
    return true;
  QByteArray bytes;
  if (!ReadFileLimited(name, MaxFormatFileBytes, bytes, error))
    return false;
  // Lines end with LF or CR LF: one CR before the LF belongs to the line end, any other CR to the
  // line (a format may end in CR, which the writer's CR LF keeps).
  const QString text = QString::fromUtf8(bytes);
  qsizetype start = 0;
  while (start < text.size()) {
    const qsizetype lf = text.indexOf(u'\n', start);
    if (lf < 0) {
      lines << text.mid(start);
      break;
    }
    // The lf > start check keeps an empty line from looking before its start; "a\r\n\r\nb" gives
    // "a", "" and "b".
    const qsizetype end = lf > start && text.at(lf - 1) == u'\r' ? lf - 1 : lf;
    lines << text.mid(start, end - start);
    start = lf + 1;
  }
  return true;
}

bool WriteFormatFile(const QList<TCharFormat>& formats, QString& error) {
  QByteArray bytes;
  for (const TCharFormat& f : formats)
    bytes += JoinFormatLine(f.description, f.format).toUtf8() + "\r\n";
  return WriteFileAtomic(UserFormatFile(), bytes, TFileAccess::Public, error);
}

QStringList PredefinedFormatItems() {
  QStringList items{
      JoinFormatLine(CustomFormatText, CustomFormatText, FormatItemBlanks),
      JoinFormatLine(QStringLiteral("Social Security Number"), QStringLiteral("###-##-####"), FormatItemBlanks),
      JoinFormatLine(QStringLiteral("US Telephone Number"), QStringLiteral("(###) ###-####"), FormatItemBlanks),
      JoinFormatLine(QStringLiteral("DUNS Number"), QStringLiteral("#########"), FormatItemBlanks),
  };
  QStringList lines;
  QString error;
  if (!ReadFormatLines(lines, error))
    DebugLog(error);
  for (const QString& l : lines)
    if (!l.trimmed().isEmpty())
      items << l;
  return items;
}
