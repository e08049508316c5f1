/*
 * Builds and edits the column map behind the export wizard, and holds the wizard's small page
 * rules. The map is a list of rows: ShowSource fills the source side from the query's columns,
 * ShowTarget fills the target side from a table's columns, and each target fill or move sets every
 * row's use flag again, which Toggle then changes row by row. InsertStatement and FieldRecords
 * read the finished map. The separator, path, table-name and login helpers are pure functions; the
 * recent list goes through ReadSetting and WriteSetting.
 */
#include "export/ExportMap.h"

#include "core/Glob.h"
#include "core/TodbcRecords.h"

#include <sql.h>
#include <sqlext.h>

// Example: a column NAME of type VARCHAR, size 30, gives "NAME - varchar(30)"; a type name of
// "varchar(30)" already ends with ')', so nothing is added.
QString MapColumnText(const TDBFields& column) {
  QString text = column.FieldName + QStringLiteral(" - ") + column.TypeName.toLower();
  switch (column.SQLType) {
  case SQL_CHAR:
  case SQL_VARCHAR:
  case SQL_WCHAR:
  case SQL_WVARCHAR:
    // Some drivers name a declared type with its size already.
    if (!text.endsWith(u')'))
      text += u'(' + QString::number(column.Size) + u')';
    break;
  default:
    break;
  }
  return text;
}

// Example: "NAME - varchar(30)" gives "NAME"; a text without " - " is returned whole.
QString MapColumnName(const QString& text) {
  const qsizetype p = text.indexOf(QStringLiteral(" - "));
  return p < 0 ? text : text.left(p);
}

// Example: INT, LONGVARCHAR, LONGVARBINARY gives true; LONGVARCHAR, INT gives false; an empty list
// gives true.
bool LongColumnsLast(const QList<TDBFields*>& columns) {
  bool seenLong = false;
  for (const TDBFields* c : columns) {
    const bool isLong = c->SQLType == SQL_LONGVARCHAR || c->SQLType == SQL_LONGVARBINARY;
    if (isLong)
      seenLong = true;
    else if (seenLong)
      return false;
  }
  return true;
}

// ---- The map ------------------------------------------------------------------------------------

void TColumnMap::Clear() {
  // Each row is reset to empty texts with its flag off.
  for (TRow& r : m_rows)
    r = TRow();
}

// Never shrinks, so the map keeps at least MinRows rows.
void TColumnMap::Grow(int rows) {
  if (rows > RowCount())
    m_rows.resize(rows);
}

void TColumnMap::ShowSource(const QList<TDBFields*>& columns) {
  QStringList texts;
  for (const TDBFields* c : columns)
    texts << MapColumnText(*c);
  ShowSourceTexts(texts);
}

void TColumnMap::ShowSourceTexts(const QStringList& texts) {
  // Rows are grown first so that every index written below exists.
  Grow(int(texts.size()));
  for (int i = 0; i < texts.size(); ++i)
    m_rows[i].Source = texts.at(i);
}

void TColumnMap::ShowTarget(const QList<TDBFields*>& columns) {
  QStringList texts, names;
  for (const TDBFields* c : columns) {
    texts << MapColumnText(*c);
    names << c->FieldName;
  }
  ShowTargetNamed(texts, names);
}

void TColumnMap::ShowTargetTexts(const QStringList& texts) {
  QStringList names;
  for (const QString& t : texts)
    names << MapColumnName(t);
  ShowTargetNamed(texts, names);
}

void TColumnMap::ShowTargetNamed(const QStringList& texts, const QStringList& names) {
  Grow(int(texts.size()));
  // Runs over every row, not just the new texts, so target cells left by an earlier, longer table
  // are emptied.
  for (int i = 0; i < RowCount(); ++i) {
    m_rows[i].Target = i < texts.size() ? texts.at(i) : QString();
    m_rows[i].TargetName = i < names.size() ? names.at(i) : QString();
  }
  // Flags are set again for every row, so earlier Toggle choices are lost on each target fill.
  SetFlags();
}

void TColumnMap::SetFlags() {
  // On only when the source is not blank and the row has a target.
  for (TRow& r : m_rows)
    r.Use = !r.Source.trimmed().isEmpty() && !r.Target.isEmpty();
}

bool TColumnMap::Toggle(int row) {
  if (row < 0 || row >= RowCount())
    return false;
  TRow& r = m_rows[row];
  if (r.Source.trimmed().isEmpty() || r.Target.trimmed().isEmpty())
    return false;
  r.Use = !r.Use;
  return true;
}

int TColumnMap::MoveUp(int row) {
  // Only the target side moves; the source stays. Example: MoveUp(3) swaps the targets of rows 3
  // and 2 and returns 2.
  if (row <= 0 || row >= RowCount() || m_rows[row].Target.isEmpty())
    return -1;
  std::swap(m_rows[row].Target, m_rows[row - 1].Target);
  std::swap(m_rows[row].TargetName, m_rows[row - 1].TargetName);
  SetFlags();
  return row - 1;
}

int TColumnMap::MoveDown(int row) {
  // Example: targets in rows 0..4 give TargetCount 5, so MoveDown(4) returns -1 and MoveDown(3)
  // swaps rows 3 and 4 and returns 4.
  if (row < 0 || row + 1 >= TargetCount() || m_rows[row].Target.isEmpty())
    return -1;
  std::swap(m_rows[row].Target, m_rows[row + 1].Target);
  std::swap(m_rows[row].TargetName, m_rows[row + 1].TargetName);
  SetFlags();
  return row + 1;
}

int TColumnMap::SourceCount() const {
  // One past the last row with a source, so gaps count. Example: sources in rows 0 and 2 give 3.
  int n = 0;
  for (int i = 0; i < RowCount(); ++i)
    if (!m_rows[i].Source.isEmpty())
      n = i + 1;
  return n;
}

int TColumnMap::TargetCount() const {
  int n = 0;
  for (int i = 0; i < RowCount(); ++i)
    if (!m_rows[i].Target.isEmpty())
      n = i + 1;
  return n;
}

bool TColumnMap::IsIgnored(int row) const {
  const TRow& r = m_rows.at(row);
  return !r.Source.trimmed().isEmpty() && !r.Use;
}

QString TColumnMap::InsertStatement(const TSqlText& sql, const QString& owner, const QString& table) const {
  QStringList names;
  QStringList markers;
  // Rows keep their order, so column i of the statement binds to the i-th used row.
  for (const TRow& r : m_rows) {
    if (!r.Use || r.Target.isEmpty())
      continue;
    names << sql.Name(r.TargetName);
    markers << QStringLiteral("?");
  }
  return QStringLiteral("insert into ") + sql.Name(owner, table) + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
         QStringLiteral(") values(") + markers.join(QStringLiteral(", ")) + u')';
}

QList<TExpField> TColumnMap::FieldRecords() const {
  QList<TExpField> records;
  // Every row up to the last source gives a record, a row without a source included.
  const int n = SourceCount();
  for (int i = 0; i < n; ++i) {
    const TRow& r = m_rows[i];
    TExpField f;
    f.ColumnName = r.Target.isEmpty() ? QString() : r.TargetName;
    f.Transfer = r.Use && !r.Target.isEmpty() ? 1 : 0;
    records << f;
  }
  return records;
}

// ---- Page rules ---------------------------------------------------------------------------------

QString ExpandSeparator(const QString& shown) {
  // The tokens match only after trimming and only in capitals: "{tab}" comes back as it is. A
  // plain separator loses its outer blanks: " ; " becomes ";".
  const QString text = shown.trimmed();
  if (text == QLatin1String("{TAB}"))
    return QStringLiteral("\t");
  if (text == QLatin1String("{SPACE}"))
    return QStringLiteral(" ");
  if (text == QLatin1String("{NONE}"))
    return QString();
  return text;
}

QString SeparatorRefusal(const QString& separator) {
  // An empty separator passes.
  for (const QChar c : separator)
    if (c == u'"' || c == u'\n' || c == u'\r')
      return QStringLiteral("The field separator cannot hold a double quote or a line break: the file could not be "
                            "read back. Choose another separator.");
  return QString();
}

// Example: "out.txt" with "/data" or "/data/" gives "/data/out.txt"; with a blank folder it gives
// "out.txt". Only '/' counts as a folder ending.
QString TextFilePath(const QString& name, const QString& folder) {
  const QString n = name.trimmed();
  const QString f = folder.trimmed();
  if (f.isEmpty())
    return n;
  if (f.endsWith(u'/'))
    return f + n;
  return f + u'/' + n;
}

// Example: "orders", owners used, user "app", SQL_IC_UPPER gives "APP.ORDERS". A name that already
// has a dot keeps its owner, and without a prefix the untrimmed name is kept. Other identifier
// cases leave the case alone.
QString NewTableName(const QString& name, bool usesOwners, const QString& userName, qint16 identifierCase) {
  QString result = name;
  if (usesOwners && !name.trimmed().contains(u'.') && !userName.isEmpty())
    result = userName + u'.' + name.trimmed();
  if (identifierCase == SQL_IC_UPPER)
    result = result.toUpper();
  else if (identifierCase == SQL_IC_LOWER)
    result = result.toLower();
  return result;
}

bool LoginFitsTemplate(const QString& user, const QString& password, const QString& dsn) {
  // Checking stops at the first value that does not fit.
  return FitsTemplateField(TTemplateField::User, user) && FitsTemplateField(TTemplateField::Password, password) &&
         FitsTemplateField(TTemplateField::DataSource, dsn);
}

// ---- Recent templates ---------------------------------------------------------------------------

void TRecentTemplates::Load() {
  // Blank entries are skipped, so gaps in the settings close up.
  Items.clear();
  for (int i = 0; i < MaxEntries; ++i) {
    const QString name = ReadSetting(QStringLiteral("MRFormat") + QString::number(i), QString());
    if (!name.trimmed().isEmpty())
      Items << name;
  }
  const QString last = ReadSetting(QStringLiteral("LastFormat"), QString());
  Last = !last.trimmed().isEmpty() && Items.contains(last) ? last : QString();
}

void TRecentTemplates::Store(const QString& chosen) {
  // A blank choice is not added to the list, but it is still written as "LastFormat".
  if (!chosen.trimmed().isEmpty() && !Items.contains(chosen))
    Items << chosen;
  // Extra items are dropped from the front, where the oldest are.
  while (Items.size() > MaxEntries)
    Items.removeFirst();
  // Every slot is written, and the unused ones are written empty so that no older name stays
  // behind.
  for (int i = 0; i < MaxEntries; ++i)
    WriteSetting(QStringLiteral("MRFormat") + QString::number(i), i < Items.size() ? Items.at(i) : QString());
  WriteSetting(QStringLiteral("LastFormat"), chosen);
  Last = chosen;
}
