// TDifferentiator: the schema comparison template (.kdt). A sequence of binary fields (4-byte
// little-endian integers and flags, texts as a byte count and UTF-8 bytes), without a signature:
//   A's data source, user, password, plug-in alias; the same four for B; case sensitive (flag);
//   style sheet, footer, header, match image, unmatch image (texts); match schema (flag);
//   nickname A, nickname B, report file, schema A, schema B (texts); reserved, both directions
//   (flags); the option count, and per option: enabled, reserved (flags), name (text), detail
//   count, and per detail: enabled (flag), name (text).
// The file holds the passwords as they are: it is written with mode 0600.
#include "compare/DBDiffEngine.h"

#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/Todbc.h"

namespace {

// Templates are small; a file beyond this is not one.
constexpr qint64 MaxTemplateBytes = 16 * 1024 * 1024;
// The least bytes of one option record (two flags, an empty name, a detail count) and of one
// detail record (a flag, an empty name).
constexpr qint64 MinOptionRecord = 16;
constexpr qint64 MinDetailRecord = 8;

} // namespace

bool TDifferentiator::saveTemplate(const QString& fileName) {
  TTemplateWriter w;
  TTemplateLogin::of(connectionA, pluginA).write(w);
  TTemplateLogin::of(connectionB, pluginB).write(w);
  w.writeBool(caseSensitive);
  w.writeText(cssFileName);
  w.writeText(footerFileName);
  w.writeText(headerFileName);
  w.writeText(matchImageFileName);
  w.writeText(unmatchImageFileName);
  w.writeBool(matchSchema);
  w.writeText(nickNameA);
  w.writeText(nickNameB);
  w.writeText(reportFileName);
  w.writeText(schemaA);
  w.writeText(schemaB);
  w.writeBool(reserved);
  w.writeBool(bothDirections);
  w.writeInt(qint32(optionList.size()));
  for (const TDBDiffPrimaryObjects* o : optionList) {
    w.writeBool(o->enabled);
    w.writeBool(o->reserved);
    w.writeText(o->name);
    w.writeInt(qint32(o->detailOptions.size()));
    for (const TDBDiffDetailOption* d : o->detailOptions) {
      w.writeBool(d->enabled);
      w.writeText(d->name);
    }
  }
  QString error;
  if (!w.save(fileName, error)) {
    DebugLog(QStringLiteral("ERROR: The DBDiff template was not saved: ") + error);
    ShowMessage(QStringLiteral("Unable to create file.") + QStringLiteral("\n") + error);
    return false;
  }
  return true;
}

bool TDifferentiator::loadTemplate(const QString& fileName, QString& reason) {
  QByteArray bytes;
  QString error;
  if (!ReadFileLimited(fileName, MaxTemplateBytes, bytes, error)) {
    reason = QStringLiteral("Unable to read file ") + fileName;
    DebugLog(reason + QStringLiteral(": ") + error);
    ShowMessage(reason);
    return false;
  }

  // Everything is read into locals first: a damaged file changes nothing.
  TTemplateReader r(bytes);
  TTemplateLogin a, b;
  a.read(r);
  b.read(r);
  bool caseSens = false, schemaMatch = false, reservedFlag = false, both = false;
  QString css, footer, header, matchImage, unmatchImage, nickA, nickB, report, ownerA, ownerB;
  r.readBool(caseSens, "case sensitive");
  r.readText(css, "style sheet");
  r.readText(footer, "footer file");
  r.readText(header, "header file");
  r.readText(matchImage, "match image");
  r.readText(unmatchImage, "unmatch image");
  r.readBool(schemaMatch, "match schema");
  r.readText(nickA, "nickname A");
  r.readText(nickB, "nickname B");
  r.readText(report, "report file");
  r.readText(ownerA, "schema A");
  r.readText(ownerB, "schema B");
  r.readBool(reservedFlag, "reserved");
  r.readBool(both, "both directions");
  qint32 optionCount = 0;
  r.readCount(optionCount, MinOptionRecord, "option count");
  QList<TDBDiffPrimaryObjects*> options;
  for (qint32 i = 0; r.ok() && i < optionCount; ++i) {
    auto* o = new TDBDiffPrimaryObjects;
    options << o;
    r.readBool(o->enabled, "option");
    r.readBool(o->reserved, "option");
    r.readText(o->name, "option name");
    qint32 details = 0;
    r.readCount(details, MinDetailRecord, "detail count");
    for (qint32 j = 0; r.ok() && j < details; ++j) {
      auto* d = new TDBDiffDetailOption;
      o->detailOptions << d;
      r.readBool(d->enabled, "detail option");
      r.readText(d->name, "detail option name");
    }
  }
  if (!r.ok()) {
    qDeleteAll(options);
    reason = QStringLiteral("The file ") + fileName + QStringLiteral(" is not a DB-Diff template. ") + r.error();
    DebugLog(QStringLiteral("ERROR: ") + reason);
    return false;
  }

  caseSensitive = caseSens;
  cssFileName = css;
  footerFileName = footer;
  headerFileName = header;
  matchImageFileName = matchImage;
  unmatchImageFileName = unmatchImage;
  matchSchema = schemaMatch;
  nickNameA = nickA;
  nickNameB = nickB;
  reportFileName = report;
  schemaA = ownerA;
  schemaB = ownerB;
  reserved = reservedFlag;
  bothDirections = both;
  // The template's options replace the ones held.
  clearOptions();
  optionList = options;

  // A side that did not connect is left unset: it is not compared until it is connected again.
  return openTemplateSides(a, b, reason);
}
