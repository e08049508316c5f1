/*
 * Keeps the query designer's state without widgets and turns it into a SELECT statement.
 * TQueryModel owns the table windows (closed ones stay listed, so their aliases stay taken), the
 * relations between them, and three TGridText grids whose column 0 holds captions: criteria,
 * aggregates, and group-by fields in column 1. BuildSQL first compacts the grids, then joins the
 * select list, FROM, WHERE and GROUP BY texts made by the Build helpers. Every identifier passes
 * through sqlText, set by SetQuoting. Geometry helpers place and hit-test the link lines.
 */
#include "design/QueryBuilder.h"

#include "core/Glob.h"
#include "export/ExpToScriptGen.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <cmath>

const QString TQueryModel::OrLabel = QStringLiteral("          OR");

// ---- TGridText --------------------------------------------------------------------------------

QString TGridText::Cell(int col, int row) const {
  // Outside the columns, or below a column's stored entries, a cell reads as empty.
  if (col < 0 || col >= cols || row < 0)
    return QString();
  const QStringList& c = cells[size_t(col)];
  return row < c.size() ? c.at(row) : QString();
}

// Writing grows the shared rowCount and pads the column with empty strings; writes out of range
// are ignored.
void TGridText::SetCell(int col, int row, const QString& text) {
  if (col < 0 || col >= cols || row < 0)
    return;
  if (row >= rowCount)
    rowCount = row + 1;
  QStringList& c = cells[size_t(col)];
  while (c.size() <= row)
    c.append(QString());
  c[row] = text;
}

QStringList TGridText::Column(int col) const {
  QStringList out;
  for (int r = 0; r < rowCount; ++r)
    out << Cell(col, r);
  return out;
}

// Replaces the whole column. rowCount only grows, so a shorter list leaves the rows below it
// reading empty.
void TGridText::SetColumn(int col, const QStringList& texts) {
  if (col < 0 || col >= cols)
    return;
  cells[size_t(col)] = texts;
  if (texts.size() > rowCount)
    rowCount = int(texts.size());
}

// Whitespace-only cells count as blank.
bool TGridText::ColumnBlank(int col, int fromRow) const {
  for (int r = fromRow; r < rowCount; ++r)
    if (!Cell(col, r).trimmed().isEmpty())
      return false;
  return true;
}

// ---- The model --------------------------------------------------------------------------------

TQueryModel::TQueryModel() {
  // For criteria, row 0 is the field, row 1 the operator and the rows from 2 on hold the values,
  // the layout CreateWhereClause reads; aggregates take the field in row 0 and the function in row
  // 1.
  Criteria.SetColumn(0, {QStringLiteral("Field Name"), QStringLiteral("Operator"), QStringLiteral("Value")});
  Aggregate.SetColumn(0, {QStringLiteral("Field Name"), QStringLiteral("Function Name")});
  GroupBy.SetCell(0, 0, QStringLiteral("Field Name"));
  // One optional type row per criteria column, kept in step with the columns by TidyGrids.
  criteriaTypes.resize(GridColumns);
}

TQueryModel::~TQueryModel() = default;

// Starts from a fresh dialect, so every other setting takes its default.
void TQueryModel::SetQuoting(const QString& q, bool owners) {
  TSqlDialect d;
  d.quoteChar = q;
  d.usesOwners = owners;
  sqlText = TSqlText(d);
}

QString TQueryModel::Q(const TQueryTable& t) const {
  // The owner is written only when it is not blank and the dialect uses owners.
  if (t.Owner.trimmed().isEmpty() || !sqlText.Dialect().usesOwners)
    return sqlText.QuotedName(t.Name);
  return sqlText.QuotedName(t.Owner) + u'.' + sqlText.QuotedName(t.Name);
}

QString TQueryModel::QI(const QString& ident) const { return sqlText.QuotedName(ident); }

// Splits alias.column against the open tables and takes the first table whose alias is followed by
// a dot and whose column list holds the rest, compared case-sensitively. Example with aliases T
// and T1: for T1.id, T is passed over because the character after it is 1, not a dot.
bool TQueryModel::ResolveField(const QString& field, const TQueryTable*& table, QString& column) const {
  for (const auto& t : tables) {
    if (t->Closed || !field.startsWith(t->Alias) || field.size() <= t->Alias.size() ||
        field.at(t->Alias.size()) != u'.')
      continue;
    const QString rest = field.mid(t->Alias.size() + 1);
    if (t->Columns.contains(rest)) {
      table = t.get();
      column = rest;
      return true;
    }
  }
  return false;
}

QString TQueryModel::ColumnRef(const QString& field) const {
  const TQueryTable* table = nullptr;
  QString column;
  if (ResolveField(field, table, column))
    return QI(table->Alias) + u'.' + QI(column);
  return QI(field); // not a column of an open table: one name as it stands
}

// Keeps the table name when no listed table has that name and no alias equals it, ignoring case.
// Otherwise it adds the lowest free number, starting at the count of tables with the same name.
// Example: with two ORDERS tables it tries ORDERS2, then ORDERS3; with none, but an alias orders
// taken, it tries ORDERS1. Closed tables count.
QString TQueryModel::MakeAlias(const QString& base) const {
  auto taken = [this](const QString& alias) {
    for (const auto& t : tables)
      if (t->Alias.compare(alias, Qt::CaseInsensitive) == 0)
        return true;
    return false;
  };
  int same = 0;
  for (const auto& t : tables)
    if (t->Name == base)
      ++same;
  if (same == 0 && !taken(base))
    return base;
  for (int n = same > 0 ? same : 1;; ++n)
    if (!taken(base + QString::number(n)))
      return base + QString::number(n);
}

TQueryTable* TQueryModel::AddTable(const QString& owner, const QString& name, const QStringList& columns) {
  auto t = std::make_unique<TQueryTable>();
  t->Owner = owner;
  t->Name = name;
  // TableName carries owner.name when an owner is given; Q builds the written form from Owner and
  // Name instead.
  t->TableName = owner.trimmed().isEmpty() ? name : owner + u'.' + name;
  t->Alias = MakeAlias(name);
  t->Columns = columns;
  // Checked runs parallel to Columns, with every column starting unchecked.
  for (qsizetype i = 0; i < columns.size(); ++i)
    t->Checked << false;
  tables.push_back(std::move(t));
  // The table lives in a unique_ptr, so the returned pointer stays valid as more tables are added.
  return tables.back().get();
}

TQueryTable* TQueryModel::FindByAlias(const QString& alias) const {
  for (const auto& t : tables)
    if (t->Alias == alias)
      return t.get();
  return nullptr;
}

int TQueryModel::OpenTableCount() const {
  int n = 0;
  for (const auto& t : tables)
    n += t->Closed ? 0 : 1;
  return n;
}

// The window stays in the list and keeps its alias, but drops out of every statement. Its links
// are marked deleted, so IsJoin refuses them.
void TQueryModel::CloseTable(TQueryTable* table) {
  for (TRelation* r : table->Links)
    r->MarkDeleted();
  table->Closed = true;
}

TRelation* TQueryModel::AddRelation(QPoint start, QPoint end, const QString& field1,
                                    const QString& field2, TQueryTable* table1, TQueryTable* table2) {
  auto r = std::make_unique<TRelation>();
  // Ids follow the last relation's, so deleted relations keep their numbers and no id is given
  // twice.
  r->Id = relations.empty() ? 1 : relations.back()->Id + 1;
  r->StartPoint = start;
  r->EndPoint = end;
  r->Field1 = field1;
  r->Field2 = field2;
  r->Table1 = table1;
  r->Table2 = table2;
  relations.push_back(std::move(r));
  TRelation* made = relations.back().get();
  table1->Links << made;
  // A link of a table with itself is listed once in its Links.
  if (table2 != table1)
    table2->Links << made;
  return made;
}

int TQueryModel::LiveRelationCount() const {
  int n = 0;
  for (const auto& r : relations)
    n += r->Deleted ? 0 : 1;
  return n;
}

// For each open child, keys gives its foreign-key fields, or null. Each field links to the open
// parent with that exact name and owner whose alias is its own name, so a numbered copy of the
// parent is never chosen. A live link between the same aliases and columns is not added again. New
// links run from parent to child, with placeholder ends at (20, 20) and (40, 40).
QList<TRelation*> TQueryModel::AddForeignKeyRelations(const TKeyLookup& keys) {
  QList<TRelation*> made;
  if (tables.size() < 2)
    return made;
  for (size_t i = 0; i < tables.size(); ++i) {
    TQueryTable* child = tables[i].get();
    if (child->Closed)
      continue;
    const QList<TFKField*>* fks = keys(child->Owner, child->Name);
    if (!fks)
      continue;
    for (const TFKField* fk : *fks) {
      const QString parentOwner = fk->PKTableOwner.trimmed();
      TQueryTable* parent = nullptr;
      for (const auto& t : tables)
        if (!t->Closed && t->Name == fk->PKTableName && t->Owner.trimmed() == parentOwner && t->Alias == t->Name) {
          parent = t.get();
          break;
        }
      if (!parent)
        continue;
      bool exists = false;
      for (const auto& r : relations)
        if (!r->Deleted && r->Table1->Alias == parent->Alias && r->Table2->Alias == child->Alias &&
            r->Field1 == fk->PKColumnName && r->Field2 == fk->FKColumnName)
          exists = true;
      if (!exists)
        made << AddRelation(QPoint(20, 20), QPoint(40, 40), fk->PKColumnName, fk->FKColumnName,
                            parent, child);
    }
  }
  return made;
}

// ---- Geometry ---------------------------------------------------------------------------------

int TQueryModel::ClampItemY(int y, const QRect& w, int captionHeight) {
  // Example with a window at top 100, height 200 and a caption of 18: y 350 becomes 295 and y 50
  // becomes 113.
  if (y > w.top() + w.height())
    return w.top() + w.height() - 5;
  if (y < w.top())
    return w.top() + captionHeight - 5;
  return y;
}

// Picks the point 2 px outside the left or right edge, at height y, that is closer to other.
// Squared distances are kept in qint64 so large coordinates cannot overflow, and a tie goes to the
// right side.
QPoint TQueryModel::NearerSide(const QRect& w, int y, QPoint other) {
  const QPoint left(w.left() - 2, y);
  const QPoint right(w.left() + w.width() + 2, y);
  auto d2 = [other](QPoint p) {
    const qint64 dx = p.x() - other.x(), dy = p.y() - other.y();
    return dx * dx + dy * dy;
  };
  return d2(left) < d2(right) ? left : right;
}

// Compares the two windows' centres. Example: s at left 0, width 100 and t at left 300, width 100
// have centres 50 and 350, so the line runs from x 102 to x 298.
void TQueryModel::DropEndsX(const QRect& s, const QRect& t, int& startX, int& endX) {
  if (s.left() + s.width() / 2 < t.left() + t.width() / 2) {
    startX = s.left() + s.width() + 2;
    endX = t.left() - 2;
  } else {
    startX = s.left() - 2;
    endX = t.left() + t.width() + 2;
  }
}

// Clears every selection, then tries links newest first. A link is hit when the click lies
// strictly between its end x values and within 4 px of its line. A vertical link never passes the
// first test, which also keeps the divisor from being zero. Example: ends (0, 0) and (100, 0) and
// a click at (50, 3) give |0 − 100 × 3| / 100 = 3, a hit.
TRelation* TQueryModel::HitTestRelation(int px, int py) {
  for (const auto& r : relations)
    r->Selected = false;
  for (auto it = relations.rbegin(); it != relations.rend(); ++it) {
    TRelation* r = it->get();
    const double x1 = r->StartPoint.x(), y1 = r->StartPoint.y();
    const double x2 = r->EndPoint.x(), y2 = r->EndPoint.y();
    if (!((x1 < px && px < x2) || (x2 < px && px < x1)))
      continue;
    // Distance from the click to the straight line through both ends.
    const double dx = x2 - x1, dy = y2 - y1;
    const double d = std::fabs(dy * (px - x1) - dx * (py - y1)) / std::sqrt(dx * dx + dy * dy);
    if (d < 4) {
      r->Selected = true;
      return r;
    }
  }
  return nullptr;
}

// ---- Criteria types and operators -------------------------------------------------------------

const TDBTypeInfo* TQueryModel::CriteriaType(int col) const {
  // Null for a column outside the grid or for one with no type row.
  if (col < 0 || size_t(col) >= criteriaTypes.size() || !criteriaTypes[size_t(col)])
    return nullptr;
  return &*criteriaTypes[size_t(col)];
}

void TQueryModel::SetCriteriaType(int col, const TDBTypeInfo& row) {
  if (col >= 0 && size_t(col) < criteriaTypes.size())
    criteriaTypes[size_t(col)] = row;
}

TDBTypeInfo TQueryModel::DefaultTypeRow() {
  TDBTypeInfo row;
  // A searchable value of 3 offers every operator in OperatorList.
  row.searchable = 3;
  return row;
}

// Follows the ODBC searchable values: 0 gives no operators, 1 the LIKE forms only, 2 everything
// but LIKE, and any other value all eight. Between is not offered here, though OperatorText and
// ValueLiteral handle it.
QStringList TQueryModel::OperatorList(int searchable) {
  using namespace QueryOps;
  switch (searchable) {
  case 0:
    return {};
  case 1:
    return {StartsWith, EndsWith, Contains};
  case 2:
    return {Equals, LessThan, LessOrEquals, GreaterThan, GreaterOrEquals};
  default:
    return {Equals, LessThan, LessOrEquals, GreaterThan, GreaterOrEquals, StartsWith, EndsWith, Contains};
  }
}

QString TQueryModel::OperatorText(int col) const {
  using namespace QueryOps;
  // Equals, a blank or any unknown operator writes =. The three LIKE forms share one keyword;
  // their patterns come from ValueLiteral.
  const QString op = Criteria.Cell(col, 1);
  if (op == LessThan)
    return QStringLiteral(" < ");
  if (op == LessOrEquals)
    return QStringLiteral(" <= ");
  if (op == GreaterThan)
    return QStringLiteral(" > ");
  if (op == GreaterOrEquals)
    return QStringLiteral(" >= ");
  if (op == Between)
    return QStringLiteral(" between ");
  if (op == StartsWith || op == EndsWith || op == Contains)
    return QStringLiteral(" like ");
  return QStringLiteral(" = ");
}

namespace {

// A date, time or timestamp typed by the user as an ODBC escape: in the user's date format, as
// yyyy-mm-dd with an optional time, or already as a valid escape. Empty when it is none of these.
QString DateEscape(const QString& typed) {
  const QString text = typed.trimmed();
  // Accepts {d '...'}, {t '...'} and {ts '...'} in any case, with the quoted part holding only
  // digits, colons, dots, spaces and dashes.
  static const QRegularExpression escape(QStringLiteral("\\A\\{\\s*(d|t|ts)\\s+'([0-9:. -]*)'\\s*\\}\\z"),
                                         QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = escape.match(text);
  if (m.hasMatch())
    return text;
  const QString converted = ToODBCDateLiteral(text);
  // A result equal to the input, or one not in escape form, counts as no date.
  if (converted == text || !escape.match(converted).hasMatch())
    return QString();
  return converted;
}

// "low and high" of a Between value; false when it does not hold " and ".
bool SplitBetween(const QString& typed, QString& low, QString& high) {
  // Splits at the first whitespace-bounded and, in any case. Example: "1 AND 10" gives 1 and 10,
  // while "1 and 2 and 3" gives 1 and "2 and 3".
  static const QRegularExpression andWord(QStringLiteral("\\s+and\\s+"), QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = andWord.match(typed);
  if (!m.hasMatch())
    return false;
  low = typed.left(m.capturedStart()).trimmed();
  high = typed.mid(m.capturedEnd()).trimmed();
  return !low.isEmpty() && !high.isEmpty();
}

} // namespace

QString TQueryModel::ValueLiteral(int col, const QString& typed, bool* ok, QString* error) const {
  if (ok)
    *ok = true;
  auto refuse = [&](const QString& why) {
    if (ok)
      *ok = false;
    if (error)
      *error = why;
    return QString();
  };
  const QString op = Criteria.Cell(col, 1);
  const TDBTypeInfo* t = CriteriaType(col);
  // One value as the column's type writes it.
  auto single = [&](const QString& value, bool* fine) -> QString {
    *fine = true;
    if (t && getSQLTypeCategory(t->sqlType) == 2) {
      const QString escape = DateEscape(value);
      if (escape.isEmpty()) {
        *fine = false;
        return QString();
      }
      return escape;
    }
    // A binary column's value, typed in the hex digits the grid shows, is the hex literal of its
    // bytes (its LIKE operators are conditions of their own, HexMatchCondition).
    if (QString hex; t && op != QueryOps::StartsWith && op != QueryOps::EndsWith && op != QueryOps::Contains &&
                     HexValueLiteral(sqlText, t->sqlType, t, value.trimmed(), hex))
      return hex;
    const QString prefix = t ? t->literalPrefix : QString();
    const QString suffix = t ? t->literalSuffix : QString();
    if (prefix.isEmpty())
      return sqlText.Value(value.trimmed()); // a plain number bare, anything else as text
    QString inner = value;
    // The +1 keeps '' (two apostrophes) from being taken as a wrapped empty value; 'abc' gives
    // inner abc.
    if (value.size() >= prefix.size() + suffix.size() + 1 && value.startsWith(prefix) && value.endsWith(suffix))
      inner = value.mid(prefix.size(), value.size() - prefix.size() - suffix.size()); // typed as a literal
    if (op == QueryOps::StartsWith)
      return sqlText.Literal(TSqlText::LikeStartsWith(inner)) + TSqlText::LikeEscapeClause();
    if (op == QueryOps::EndsWith)
      return sqlText.Literal(TSqlText::LikeEndsWith(inner)) + TSqlText::LikeEscapeClause();
    if (op == QueryOps::Contains)
      return sqlText.Literal(TSqlText::LikeContains(inner)) + TSqlText::LikeEscapeClause();
    return sqlText.Literal(inner);
  };
  const QString dateHint = QStringLiteral(" is not a date in your date format, as yyyy-mm-dd [hh:mm:ss] or as "
                                          "{d 'yyyy-mm-dd'}; the query was not built.");
  // Between needs both halves, and each is written as a single value. The first half that fails is
  // named in the error.
  if (op == QueryOps::Between) {
    QString low, high;
    if (!SplitBetween(typed, low, high))
      return refuse(QStringLiteral("Between takes two values, low and high: ") + typed);
    bool ok1 = false, ok2 = false;
    const QString a = single(low, &ok1), b = single(high, &ok2);
    if (!ok1)
      return refuse(low + dateHint);
    if (!ok2)
      return refuse(high + dateHint);
    return a + QStringLiteral(" and ") + b;
  }
  bool fine = false;
  const QString v = single(typed, &fine);
  return fine ? v : refuse(typed + dateHint);
}

// ---- The statement ----------------------------------------------------------------------------

void TQueryModel::TidyGrids() {
  // Non-blank columns from 1 on move left in order, and criteria type rows move with them.
  // Example: criteria columns 1 blank, 2 A, 3 blank, 4 B end as 1 A and 2 B, with 3 and 4 emptied.
  // Group-by fields are then packed to the top of column 1 in order.
  auto tidyColumns = [](TGridText& g, std::vector<std::optional<TDBTypeInfo>>* types) {
    int to = 1;
    for (int c = 1; c < g.ColCount(); ++c) {
      if (g.ColumnBlank(c))
        continue;
      if (to != c) {
        g.SetColumn(to, g.Column(c));
        if (types)
          (*types)[size_t(to)] = (*types)[size_t(c)];
      }
      ++to;
    }
    for (int c = to; c < g.ColCount(); ++c) {
      // Columns from to onward are emptied when they still hold text, as the source of a move
      // does, or a type row.
      if (!g.ColumnBlank(c) || (types && (*types)[size_t(c)])) {
        g.SetColumn(c, {});
        if (types)
          (*types)[size_t(c)].reset();
      }
    }
  };
  // A blank column keeps no type row: the row belongs to the field that was there.
  for (int c = 1; c < Criteria.ColCount(); ++c)
    if (Criteria.ColumnBlank(c))
      criteriaTypes[size_t(c)].reset();
  tidyColumns(Criteria, &criteriaTypes);
  tidyColumns(Aggregate, nullptr);
  QStringList groups;
  for (int r = 0; r < GroupBy.RowCount(); ++r)
    if (!GroupBy.Cell(1, r).trimmed().isEmpty())
      groups << GroupBy.Cell(1, r);
  for (int r = 0; r < GroupBy.RowCount(); ++r)
    GroupBy.SetCell(1, r, r < groups.size() ? groups.at(r) : QString());
}

// Lists every checked column of every open table, in table then column order; a missing Checked
// entry reads as false. Returns the item count. With no items and the keyword, text is "select "
// alone.
int TQueryModel::BuildSelectList(QString& text, bool withKeyword) const {
  QStringList items;
  for (const auto& t : tables) {
    if (t->Closed)
      continue;
    for (qsizetype i = 0; i < t->Columns.size(); ++i)
      if (t->Checked.value(i))
        items << QI(t->Alias) + u'.' + QI(t->Columns.at(i));
  }
  text = (withKeyword ? QStringLiteral("select ") : QString()) + items.join(QStringLiteral(", "));
  return int(items.size());
}

// Pairs each aggregate column's field and function, skipping columns that lack either. The
// function is written as typed around ColumnRef, so T.id with count gives count over the quoted
// alias and column.
int TQueryModel::BuildAggregateList(QString& text) const {
  QStringList items;
  for (int c = 1; c < Aggregate.ColCount(); ++c) {
    const QString field = Aggregate.Cell(c, 0).trimmed();
    const QString fn = Aggregate.Cell(c, 1).trimmed();
    if (!field.isEmpty() && !fn.isEmpty())
      items << fn + u'(' + ColumnRef(field) + u')';
  }
  text = items.join(QStringLiteral(", "));
  return int(items.size());
}

// With fromSelectList it groups by every checked column. Otherwise it takes the rows of column 1
// down to the first blank one, at most GroupByRows. The text is empty when nothing is grouped.
int TQueryModel::BuildGroupBy(QString& text, bool fromSelectList) const {
  if (fromSelectList) {
    QString list;
    const int n = BuildSelectList(list, false);
    text = n > 0 ? QStringLiteral("Group By ") + list : QString();
    return n;
  }
  QStringList items;
  for (int r = 0; r < GroupByRows; ++r) {
    const QString cell = GroupBy.Cell(1, r).trimmed();
    if (cell.isEmpty())
      break;
    items << ColumnRef(cell);
  }
  text = items.isEmpty() ? QString() : QStringLiteral("Group By ") + items.join(QStringLiteral(", "));
  return int(items.size());
}

int TQueryModel::BuildTableList(QString& text) const {
  QStringList items;
  for (const auto& t : tables)
    if (!t->Closed)
      items << Q(*t) + u' ' + QI(t->Alias);
  // With no open table the text is "from " alone.
  text = QStringLiteral("from ") + items.join(QStringLiteral(", "));
  return int(items.size());
}

// A live link between two open windows. A link of a window with itself (a table referencing
// itself) would need the table twice; it joins nothing and is left out of the statement.
static bool IsJoin(const TRelation& r) {
  // Only live links between two different open tables join anything.
  return !r.Deleted && r.Table1 != r.Table2 && !r.Table1->Closed && !r.Table2->Closed;
}

// The joined FROM text. Links are taken in order, each joining one new table to the tables joined
// so far; a link between two tables already joined adds its condition to the last ON; links that
// touch none of the joined tables start a further join, written after a comma, as are tables that
// take part in no link. A join that holds an outer link is written in the ODBC outer-join escape
// without parentheses, any other with one balanced pair per join.
int TQueryModel::BuildJoinedFrom(QString& text) const {
  struct TStep {
    QString joinText;
    QString tableText; // Q(table) + " " + Q(alias)
    QStringList conditions;
  };
  QList<TRelation*> pending;
  for (const auto& r : relations)
    if (IsJoin(*r))
      pending << r.get();
  QList<const TQueryTable*> joined;
  QStringList parts;
  int count = 0;
  auto tableText = [this](const TQueryTable* t) { return Q(*t) + u' ' + QI(t->Alias); };
  // Join type 3 is a right outer join, 2 a left outer join, and any other value an inner join.
  auto joinText = [](int type) {
    return type == 3 ? QStringLiteral(" RIGHT OUTER JOIN ")
                     : type == 2 ? QStringLiteral(" LEFT OUTER JOIN ") : QStringLiteral(" INNER JOIN ");
  };
  while (!pending.isEmpty()) {
    // One connected join: start with the first pending link, then keep taking the first link
    // that touches a table of it.
    QString first;
    QList<TStep> steps;
    bool outer = false;
    // Each group starts with its first pending link: Table1 heads the text and Table2 is the first
    // join.
    TRelation* r = pending.takeFirst();
    first = tableText(r->Table1);
    auto condition = [this](const TRelation* l) {
      return QI(l->Table1->Alias) + u'.' + QI(l->Field1) + QStringLiteral(" = ") + QI(l->Table2->Alias) +
             u'.' + QI(l->Field2);
    };
    joined << r->Table1 << r->Table2;
    steps << TStep{joinText(r->JoinType), tableText(r->Table2), {condition(r)}};
    outer = r->JoinType == 2 || r->JoinType == 3;
    ++count;
    // The scan restarts from the front after every take, so links join in list order among those
    // touching the group. It ends after a pass that takes nothing.
    for (bool took = true; took;) {
      took = false;
      for (qsizetype i = 0; i < pending.size(); ++i) {
        TRelation* l = pending.at(i);
        const bool has1 = joined.contains(l->Table1), has2 = joined.contains(l->Table2);
        if (!has1 && !has2)
          continue;
        pending.removeAt(i);
        if (has1 && has2) {
          // When both tables are already joined, the condition goes on the last step's ON,
          // whichever step the tables joined at.
          steps.last().conditions << condition(l);
        } else {
          const TQueryTable* fresh = has1 ? l->Table2 : l->Table1;
          steps << TStep{joinText(l->JoinType), tableText(fresh), {condition(l)}};
          joined << fresh;
          outer = outer || l->JoinType == 2 || l->JoinType == 3;
        }
        ++count;
        took = true;
        break;
      }
    }
    QString body = first;
    for (qsizetype i = 0; i < steps.size(); ++i) {
      const TStep& s = steps.at(i);
      const QString join = s.joinText + s.tableText + QStringLiteral(" ON ") +
                           s.conditions.join(QStringLiteral(" AND "));
      // Example of two inner links, T1–T2 then T2–T3: ((T1 a INNER JOIN T2 b ON …) followed by a
      // line break and INNER JOIN T3 c ON …) . When the group holds an outer link, the same steps
      // run in sequence inside {oj … } with no parentheses.
      if (outer)
        body += (i == 0 ? QString() : QStringLiteral("\r\n\t")) + join;
      else if (i == 0)
        body = u'(' + body + join + QStringLiteral(") ");
      else
        body = u'(' + body + QStringLiteral("\r\n\t") + join + QStringLiteral(") ");
    }
    parts << (outer ? QStringLiteral("{oj ") + body + QStringLiteral(" }") : body);
  }
  for (const auto& t : tables)
    if (!t->Closed && !joined.contains(t.get()))
      parts << tableText(t.get());
  text = QStringLiteral("from ") + parts.join(QStringLiteral(", "));
  // Returns the number of links used, counting those merged into an ON.
  return count;
}

// Without joins in FROM, each join link comes first as an equality, joined by and. Each criteria
// column from 1 up to the first blank field then adds one parenthesised group of its non-blank
// values from row 2 down, joined by or. Returns the condition count; 0 with empty text when a
// column with values has no type row; -1 with empty text and error when a value cannot be written.
int TQueryModel::CreateWhereClause(QString& text, bool joinsInFrom, QString* error) const {
  QString result;
  int written = 0;
  if (!joinsInFrom) {
    for (const auto& r : relations) {
      if (!IsJoin(*r))
        continue;
      result += (written == 0 ? QStringLiteral("where ") : QStringLiteral("\n\tand ")) + QI(r->Table1->Alias) +
                u'.' + QI(r->Field1) + QStringLiteral(" = ") + QI(r->Table2->Alias) + u'.' + QI(r->Field2);
      ++written;
    }
  }
  for (int c = 1; c < Criteria.ColCount(); ++c) {
    const QString field = Criteria.Cell(c, 0).trimmed();
    if (field.isEmpty())
      break;
    QStringList values;
    for (int r = 2; r < Criteria.RowCount(); ++r)
      if (!Criteria.Cell(c, r).trimmed().isEmpty())
        values << Criteria.Cell(c, r);
    if (values.isEmpty())
      continue; // a field without a value writes nothing
    if (!CriteriaType(c)) {
      DebugLog(QStringLiteral("ERROR: Inside Wizard::createWhereClause(). Datatype for column number ") +
               QString::number(c) + QStringLiteral(" is null. "));
      text.clear();
      return 0;
    }
    QString group = written == 0 ? QStringLiteral("where (") : QStringLiteral("\tand (");
    for (qsizetype i = 0; i < values.size(); ++i) {
      bool ok = true;
      QString why;
      // A binary column's bytes are looked for by the server's byte functions, not by LIKE.
      const QString op = Criteria.Cell(c, 1);
      // HexMatchCondition may write a LIKE condition itself. When it declines without a reason,
      // the value falls through to an ordinary LIKE; a reason ends the build.
      if (QString condition; op == QueryOps::StartsWith || op == QueryOps::EndsWith || op == QueryOps::Contains) {
        const THexMatch match = op == QueryOps::Contains     ? THexMatch::Contains
                                : op == QueryOps::StartsWith ? THexMatch::StartsWith
                                                             : THexMatch::EndsWith;
        const TDBTypeInfo* t = CriteriaType(c);
        if (HexMatchCondition(sqlText, t->sqlType, t, ColumnRef(field), field, match, values.at(i), condition, why)) {
          group += (i ? QStringLiteral(" or ") : QString()) + condition;
          continue;
        }
        if (!why.isEmpty()) {
          if (error)
            *error = why;
          text.clear();
          return -1;
        }
      }
      const QString literal = ValueLiteral(c, values.at(i), &ok, &why);
      if (!ok) {
        if (error)
          *error = why;
        text.clear();
        return -1;
      }
      group += (i ? QStringLiteral(" or ") : QString()) + ColumnRef(field) + OperatorText(c) + literal;
    }
    // Each group after the first goes on its own line, taking its tab and and from the group's
    // prefix.
    result = result.isEmpty() ? group + u')' : result + u'\n' + group + u')';
    ++written;
  }
  text = result;
  return written;
}

// Appends to the lines rather than replacing them: select, from, where only when a condition was
// written, and group by, which may be empty. With aggregates, the select list gains them and
// groups by every checked column, ignoring the group-by grid. The joined FROM is used only when
// sql92 is set and a join link exists, and WHERE then leaves the links out. On a refused value
// nothing is appended, lastError holds the reason and the result is false.
bool TQueryModel::BuildSQL(QStringList& lines) {
  // TidyGrids rewrites the model's grids before anything is read from them.
  TidyGrids();
  lastError.clear();
  QString select;
  const int n = BuildSelectList(select, true);
  QString aggregates;
  const int a = BuildAggregateList(aggregates);
  QString groupBy;
  if (a > 0) {
    select = n > 0 ? select + QStringLiteral(", ") + aggregates : QStringLiteral("select ") + aggregates;
    BuildGroupBy(groupBy, true);
  } else {
    BuildGroupBy(groupBy, false);
  }
  QString from;
  bool anyJoin = false;
  for (const auto& r : relations)
    anyJoin = anyJoin || IsJoin(*r);
  if (sql92 && anyJoin)
    BuildJoinedFrom(from);
  else
    BuildTableList(from);
  QString where;
  const int w = CreateWhereClause(where, sql92, &lastError);
  if (w < 0)
    return false;
  lines << select << from;
  if (w > 0)
    lines << where;
  lines << groupBy;
  return true;
}
