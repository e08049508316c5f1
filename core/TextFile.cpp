/*
 * Turns file bytes into an editable text and back, keeping what a save needs to write the same
 * bytes again. ReadTextFile reads a size-limited file and hands the bytes to DecodeText, which
 * fills the TTextFormat that EncodeText later follows, so a text decoded and encoded unchanged
 * gives its bytes back. EncodeTextForSave wraps EncodeText and, when Latin-1 cannot hold the text,
 * asks the user whether to switch the format to UTF-8.
 */
#include "core/TextFile.h"

#include "core/Glob.h"
#include "platform/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

bool DecodeText(const QByteArray& bytes, TTextFile& file) {
  // Reset first, so a false return or a Latin-1 fallback carries no format from an earlier file.
  file = TTextFile();
  if (bytes.contains('\0'))
    return false;
  QByteArrayView body(bytes);
  if (body.startsWith("\xEF\xBB\xBF")) {
    file.Format.ByteOrderMark = true;
    body = body.sliced(3);
    // Marks repeated after it go with it: a text cannot begin with one (an editor drops it).
    while (body.startsWith("\xEF\xBB\xBF")) {
      ++file.Format.RepeatedByteOrderMarks;
      body = body.sliced(3);
    }
  }
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  file.Text = utf8.decode(body);
  // On invalid UTF-8 the whole byte array is taken as Latin-1, byte-order marks included, since
  // they are no longer marks; EncodeText then writes those same bytes back.
  if (utf8.hasError()) {
    file.Format.ByteOrderMark = false;
    file.Format.RepeatedByteOrderMarks = 0;
    file.Format.Encoding = TTextEncoding::Latin1;
    file.Text = QString::fromLatin1(bytes);
  }
  file.Format.LineBreak = MostUsedLineBreak(file.Text);
  return true;
}

TLineBreak MostUsedLineBreak(QStringView text) {
  qsizetype lf = 0, crlf = 0, cr = 0;
  const qsizetype n = text.size();
  // The order in which the kinds were first found breaks a tie.
  TLineBreak order[3];
  int kinds = 0;
  // Counts one break of a kind and, on the first of that kind, records the kind in order.
  auto seen = [&](TLineBreak kind, qsizetype& count) {
    if (count++ == 0)
      order[kinds++] = kind;
  };
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c == u'\n') {
      seen(TLineBreak::LF, lf);
    } else if (c == u'\r') {
      if (i + 1 < n && text[i + 1] == u'\n') {
        seen(TLineBreak::CRLF, crlf);
        ++i;
      } else {
        seen(TLineBreak::CR, cr);
      }
    }
  }
  auto count = [&](TLineBreak kind) { return kind == TLineBreak::LF ? lf : kind == TLineBreak::CRLF ? crlf : cr; };
  TLineBreak best = TLineBreak::LF;
  qsizetype most = 0;
  // Only a strictly larger count replaces best, so a tie keeps the kind found first: "a\r\nb\n"
  // gives CRLF with one of each; a text without breaks keeps LF.
  for (int k = 0; k < kinds; ++k)
    if (count(order[k]) > most) {
      most = count(order[k]);
      best = order[k];
    }
  return best;
}

bool ReadTextFile(const QString& fileName, TTextFile& file, QString& error, bool* binary) {
  if (binary)
    *binary = false;
  QByteArray bytes;
  if (!ReadFileLimited(fileName, MaxTextFileBytes, bytes, error))
    return false;
  // The binary flag is set only for a NUL byte, not for a read failure, whose error text comes
  // from ReadFileLimited.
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
  if (format.Encoding == TTextEncoding::Latin1) {
    bool fits = true;
    for (QChar c : text)
      if (c.unicode() > 0xFF) {
        fits = false;
        break;
      }
    if (lossless)
      *lossless = fits;
    return text.toLatin1();
  }
  if (lossless)
    *lossless = true;
  QByteArray out;
  if (format.ByteOrderMark)
    out = QByteArray("\xEF\xBB\xBF").repeated(1 + format.RepeatedByteOrderMarks);
  return out + text.toUtf8();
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
  // The UTF-8 format carries no byte-order mark; format is the caller's, so it stays UTF-8 after
  // this call.
  format.Encoding = TTextEncoding::Utf8;
  format.ByteOrderMark = false;
  format.RepeatedByteOrderMarks = 0;
  bytes = EncodeText(text, format);
  return true;
}

QString Latin1NoticeText(const QString& fileName) {
  return QStringLiteral("The file \"%1\" is not UTF-8 text. It is shown as Latin-1 (ISO 8859-1) and will be saved "
                        "in that encoding.")
      .arg(fileName);
}

QString WorkbookPagePath(const QString& workbookFileName, const QString& pageFileName) {
  // Empty names and an absolute page name come back unchanged; otherwise a page "p.sql" of a
  // workbook in folder W becomes W/p.sql, with W made absolute.
  if (pageFileName.isEmpty() || workbookFileName.isEmpty() || QFileInfo(pageFileName).isAbsolute())
    return pageFileName;
  return QDir(QFileInfo(workbookFileName).absolutePath()).filePath(pageFileName);
}
