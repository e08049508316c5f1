// TDataDifferentiator: the data comparison template (.ddt). A sequence of binary fields (4-byte
// little-endian integers and flags, texts as a byte count and UTF-8 bytes), without a signature:
//   A's data source, user, password, plug-in alias; the same four for B; both directions, case
//   sensitive (flags); style sheet (text); match schema (flag); nickname A, nickname B, report
//   file, output table, schema A, schema B (texts); built-in style sheet (flag); the table count,
//   and per table: selected (flag), name (text), column count, and per column: key, selected
//   (flags), name (text).
// The file holds the passwords as they are: it is written with mode 0600.
#include "compare/DataDiffEngine.h"

#include "core/Glob.h"
#include "core/Todbc.h"

#include <memory>

namespace {

// Templates are small; a file beyond this is not one.
constexpr qint64 MaxTemplateBytes = 64 * 1024 * 1024;
// The least bytes of one table record (a flag, an empty name, a column count) and of one column
// record (two flags, an empty name).
constexpr qint64 MinTableRecord = 12;
constexpr qint64 MinColumnRecord = 12;

} // namespace

bool TDataDifferentiator::saveTemplate(const QString& fileName) {
  TTemplateWriter w;
  TTemplateLogin::of(connectionA, pluginA).write(w);
  TTemplateLogin::of(connectionB, pluginB).write(w);
  w.writeBool(bothDirections);
  w.writeBool(caseSensitive);
  w.writeText(cssFileName);
  w.writeBool(matchSchema);
  w.writeText(nickNameA);
  w.writeText(nickNameB);
  w.writeText(reportFileName);
  w.writeText(outputTableName);
  w.writeText(schemaA);
  w.writeText(schemaB);
  w.writeBool(builtInCSS);
  w.writeInt(qint32(tables.size()));
  for (const TDFTableHolder* t : tables) {
    w.writeBool(t->selected);
    w.writeText(t->tableName);
    w.writeInt(qint32(t->fields.size()));
    for (const TDFTableField* f : t->fields) {
      w.writeBool(f->isKey);
      w.writeBool(f->selected);
      w.writeText(f->fieldName);
    }
  }
  QString error;
  if (!w.save(fileName, error)) {
    DebugLog(QStringLiteral("ERROR: The DataDiff template was not saved: ") + error);
    ShowMessage(QStringLiteral("Unable to create template file for DataDiff wizard. File name is ") + fileName +
                QStringLiteral("\n") + error);
    return false;
  }
  return true;
}

bool TDataDifferentiator::loadTemplate(const QString& fileName, QString& errorText) {
  QByteArray bytes;
  QString error;
  if (!ReadFileLimited(fileName, MaxTemplateBytes, bytes, error)) {
    errorText = QStringLiteral("Unable to open file ") + fileName + QStringLiteral(" for reading");
    DebugLog(errorText + QStringLiteral(": ") + error);
    ShowMessage(errorText);
    return false;
  }

  // Everything is read into locals first: a damaged file changes nothing.
  TTemplateReader r(bytes);
  TTemplateLogin a, b;
  a.read(r);
  b.read(r);
  bool both = false, caseSens = false, schemaMatch = false, builtIn = false;
  QString css, nickA, nickB, report, outputTable, ownerA, ownerB;
  r.readBool(both, "both directions");
  r.readBool(caseSens, "case sensitive");
  r.readText(css, "style sheet");
  r.readBool(schemaMatch, "match schema");
  r.readText(nickA, "nickname A");
  r.readText(nickB, "nickname B");
  r.readText(report, "report file");
  r.readText(outputTable, "output table");
  r.readText(ownerA, "schema A");
  r.readText(ownerB, "schema B");
  r.readBool(builtIn, "built-in style sheet");
  qint32 tableCount = 0;
  r.readCount(tableCount, MinTableRecord, "table count");
  std::vector<std::unique_ptr<TDFTableHolder>> read;
  for (qint32 i = 0; r.ok() && i < tableCount; ++i) {
    auto t = std::make_unique<TDFTableHolder>();
    r.readBool(t->selected, "table");
    r.readText(t->tableName, "table name");
    qint32 columns = 0;
    r.readCount(columns, MinColumnRecord, "column count");
    for (qint32 j = 0; r.ok() && j < columns; ++j) {
      auto* f = new TDFTableField;
      t->fields << f;
      r.readBool(f->isKey, "column");
      r.readBool(f->selected, "column");
      r.readText(f->fieldName, "column name");
    }
    read.push_back(std::move(t));
  }
  if (!r.ok()) {
    errorText = QStringLiteral("The file ") + fileName + QStringLiteral(" is not a Data-Diff template. ") + r.error();
    DebugLog(QStringLiteral("ERROR: ") + errorText);
    return false;
  }

  bothDirections = both;
  caseSensitive = caseSens;
  cssFileName = css;
  matchSchema = schemaMatch;
  nickNameA = nickA;
  nickNameB = nickB;
  reportFileName = report;
  outputTableName = outputTable;
  schemaA = ownerA;
  schemaB = ownerB;
  builtInCSS = builtIn;
  // The template's tables replace the ones held.
  clearResults();
  clearTables();
  for (auto& t : read)
    tables << t.release();

  return openTemplateSides(a, b, errorText);
}
