/*
 * Turns the dialog's grid rows into CREATE TABLE text without touching any widget. Types come from
 * the connection's type list, names and text literals come from its TSqlText, and the outcome
 * tells the dialog whether the script can run.
 */
#include "design/NewTableScript.h"

#include "core/Glob.h"
#include "core/Todbc.h"

// Matches case-sensitively; with no connection the result is null.
const TDBTypeInfo* GetDataTypeStruct(TDirectDB* db, const QString& typeName) {
  if (db)
    for (const TDBTypeInfo& t : db->GetTypeList())
      if (t.typeName == typeName)
        return &t;
  DebugLog(QStringLiteral("GetDataTypeStruct returned null"));
  return nullptr;
}

QString DefaultLiteral(const QString& value, const TDBTypeInfo& type, const TSqlText& sql) {
  const QString& prefix = type.literalPrefix;
  const QString& suffix = type.literalSuffix;
  if (prefix.trimmed().isEmpty())
    return value;
  // Example with an apostrophe as prefix and suffix: 'abc' is returned as typed, while abc becomes
  // sql.Literal of it.
  if (value.size() >= prefix.size() + suffix.size() && value.startsWith(prefix) && value.endsWith(suffix) &&
      value.size() > 1)
    return value;
  // A text literal is the driver's own: the quote doubled, and backslashes as the server reads them.
  if (prefix == QStringLiteral("'") && suffix == QStringLiteral("'"))
    return sql.Literal(value);
  // Example with prefix X' and suffix ': a value of 0A becomes X'0A'.
  QString inner = value;
  if (!suffix.isEmpty())
    inner.replace(suffix, suffix + suffix);
  return prefix + inner + suffix;
}

namespace {

// The table's name as the statement writes it: a name the user wrote as one quoted identifier
// (between the driver's quote characters, a quote inside doubled) stays as typed; any other text
// is the name itself, quoted when it needs.
QString TableNameText(const QString& typed, const TSqlText& sql) {
  // Example with a quote of ": "a""b" stays as typed, because its inner text holds only doubled
  // quotes, while "a"b" goes to sql.Name whole.
  const QString q = sql.Dialect().quoteChar.trimmed();
  if (!q.isEmpty() && typed.size() > 2 * q.size() && typed.startsWith(q) && typed.endsWith(q)) {
    const QString inner = typed.mid(q.size(), typed.size() - 2 * q.size());
    if (QString(inner).remove(q + q).indexOf(q) < 0)
      return typed;
  }
  return sql.Name(typed);
}

} // namespace

// A row without a field name ends the column list. A named row with no type, or with a type the
// connection does not list, stops the build with no script, so without a connection every named
// row is Unknown. Size wins over Precision and Scale, which need both values and a type whose
// parameters do not mention a length. Example: id, numeric, precision 10, scale 2, not null gives
// the quoted name, then numeric(10, 2) not null.
TNewTableScript BuildCreateTableScript(const QString& tableName, const QList<TNewTableRow>& rows, TDirectDB* db) {
  TNewTableScript out;
  if (tableName.trimmed().isEmpty())
    return out;
  const TSqlText sql = db ? db->SqlText() : TSqlText();
  QStringList lines{QStringLiteral("create table ") + TableNameText(tableName.trimmed(), sql) + u'('};
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const TNewTableRow& r = rows[i];
    if (r.Name.trimmed().isEmpty())
      break;
    if (r.Type.trimmed().isEmpty()) {
      out.Outcome = TNewTableScript::Incomplete;
      return out;
    }
    const TDBTypeInfo* type = GetDataTypeStruct(db, r.Type);
    if (!type) {
      out.Outcome = TNewTableScript::Unknown;
      return out;
    }
    QString line = u'\t' + sql.Name(r.Name) + u'\t' + r.Type;
    if (!r.Size.trimmed().isEmpty())
      line += u'(' + r.Size + u')';
    else if (!r.Precision.trimmed().isEmpty() && !r.Scale.trimmed().isEmpty() &&
             !type->createParams.toLower().contains(QLatin1String("leng")))
      line += u'(' + r.Precision + QStringLiteral(", ") + r.Scale + u')';
    if (!r.Default.trimmed().isEmpty())
      line += QStringLiteral(" default ") + DefaultLiteral(r.Default, *type, sql);
    if (!r.Null.trimmed().isEmpty())
      line += u' ' + r.Null;
    // A comma is added only when another named row follows, so the last column line has none.
    if (i + 1 < rows.size() && !rows[i + 1].Name.trimmed().isEmpty())
      line += u',';
    lines << line;
    out.WroteColumn = true;
  }
  lines << QStringLiteral(")");
  out.Outcome = TNewTableScript::Built;
  out.Script = lines.join(u'\n');
  return out;
}
