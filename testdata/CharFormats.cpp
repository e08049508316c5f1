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
  return {line.left(at).trimmed(), line.mid(at + Separator.size())};
}

QString FormatOfItem(const QString& item) { return SplitFormatLine(item).format; }

QString JoinFormatLine(const QString& description, const QString& format, int blanks) {
  return description + QString(blanks, u' ') + u',' + format;
}

QString UserFormatFile() { return WritableDir() + QLatin1String(FormatFileBaseName); }

QString FormatFileToRead() {
  const QString own = UserFormatFile();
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
  QString text = QString::fromUtf8(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (text.isEmpty())
    return true;
  if (text.endsWith(u'\n'))
    text.chop(1);
  lines = text.split(u'\n');
  for (QString& l : lines)
    if (l.endsWith(u'\r'))
      l.chop(1);
  return true;
}

bool WriteFormatFile(const QList<TCharFormat>& formats, QString& error) {
  QByteArray bytes;
  for (const TCharFormat& f : formats)
    bytes += JoinFormatLine(f.description, f.format).toUtf8() + '\n';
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
