#include "core/TextFile.h"

#include "core/Glob.h"
#include "platform/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

bool DecodeText(const QByteArray& bytes, TTextFile& file, bool keepLineBreaks) {
  file = TTextFile();
  if (bytes.contains('\0'))
    return false;
  QByteArrayView body(bytes);
  if (body.startsWith("\xEF\xBB\xBF")) {
    file.Format.ByteOrderMark = true;
    body = body.sliced(3);
  }
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(body);
  if (utf8.hasError()) {
    file.Format.ByteOrderMark = false;
    file.Format.Encoding = TTextEncoding::Latin1;
    text = QString::fromLatin1(bytes);
  }

  // The first line break found is the file's; every one becomes "\n".
  qsizetype at = 0;
  while (at < text.size() && text.at(at) != u'\n' && text.at(at) != u'\r')
    ++at;
  if (at < text.size()) {
    if (text.at(at) == u'\n')
      file.Format.LineBreak = TLineBreak::LF;
    else if (at + 1 < text.size() && text.at(at + 1) == u'\n')
      file.Format.LineBreak = TLineBreak::CRLF;
    else
      file.Format.LineBreak = TLineBreak::CR;
  }
  if (keepLineBreaks) {
    file.Text = text;
    file.Exact = true;
    return true;
  }
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(u'\r', u'\n');
  file.Text = text;
  file.Exact = EncodeText(file.Text, file.Format) == bytes;
  return true;
}

bool ReadScriptFile(const QString& fileName, TTextFile& file, QString& error) {
  QByteArray bytes;
  if (!ReadFileLimited(fileName, MaxTextFileBytes, bytes, error))
    return false;
  if (!DecodeText(bytes, file, true)) {
    error = QStringLiteral("\"%1\" holds NUL bytes: it is a binary file, not a text file, and is not opened.")
                .arg(fileName);
    return false;
  }
  return true;
}

bool ReadTextFile(const QString& fileName, TTextFile& file, QString& error, bool* binary) {
  if (binary)
    *binary = false;
  QByteArray bytes;
  if (!ReadFileLimited(fileName, MaxTextFileBytes, bytes, error))
    return false;
  if (!DecodeText(bytes, file)) {
    if (binary)
      *binary = true;
    error = QStringLiteral("\"%1\" holds NUL bytes: it is a binary file, not a text file, and is not opened.")
                .arg(fileName);
    return false;
  }
  return true;
}

QByteArray EncodeText(const QString& text, const TTextFormat& format, bool* lossless) {
  QString t = text;
  if (format.LineBreak == TLineBreak::CRLF)
    t.replace(u'\n', QLatin1String("\r\n"));
  else if (format.LineBreak == TLineBreak::CR)
    t.replace(u'\n', u'\r');
  if (format.Encoding == TTextEncoding::Latin1) {
    bool fits = true;
    for (QChar c : t)
      if (c.unicode() > 0xFF) {
        fits = false;
        break;
      }
    if (lossless)
      *lossless = fits;
    return t.toLatin1();
  }
  if (lossless)
    *lossless = true;
  QByteArray out = format.ByteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray();
  return out + t.toUtf8();
}

bool EncodeTextForSave(const QString& fileName, const QString& text, TTextFormat& format, QByteArray& bytes) {
  bool lossless = true;
  bytes = EncodeText(text, format, &lossless);
  if (lossless)
    return true;
  if (!Confirm(QStringLiteral("\"%1\" is stored as Latin-1, which cannot hold every character of the text. Do you "
                              "wish to save it as UTF-8?")
                   .arg(fileName)))
    return false;
  format.Encoding = TTextEncoding::Utf8;
  format.ByteOrderMark = false;
  bytes = EncodeText(text, format);
  return true;
}

QString Latin1NoticeText(const QString& fileName) {
  return QStringLiteral("The file \"%1\" is not UTF-8 text. It is shown as Latin-1 (ISO 8859-1) and will be saved "
                        "in that encoding.")
      .arg(fileName);
}

QString WorkbookPagePath(const QString& workbookFileName, const QString& pageFileName) {
  if (pageFileName.isEmpty() || workbookFileName.isEmpty() || QFileInfo(pageFileName).isAbsolute())
    return pageFileName;
  return QDir(QFileInfo(workbookFileName).absolutePath()).filePath(pageFileName);
}
