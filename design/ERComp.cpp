/*
 * Implements the objects of an ER diagram: table boxes, the relationships between them and the
 * list of boxes waiting for a parent. A box owns a copy of a catalog table, sizes itself and lays
 * out its rows through an injected text measurer, and hands out attachment slots on its sides. A
 * relationship asks a TKeyMatcher for a primary-key and foreign-key pair, then joins both boxes'
 * relation lists. CalculateLines asks each end box for an attachment point and routes the line in
 * one or three axis-aligned segments; the markers, the crossing test and the hit test all read
 * that route. Boxes and segments are saved as tagged fields and read back in the same tag order.
 */
#include "design/ERComp.h"

#include "core/Filemgr.h"
#include "core/Glob.h"
#include "core/ORVExcep.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"

#include <QtMath>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Thrown by every read that meets a wrong tag or a short field.
const QString FormatError = QStringLiteral(
    "ERROR: File is not in the expected format. Read FAILED. Run Korvel in debug mode to get further "
    "information.");

// These helpers return null when the box, its table or the table's holder is missing, so every
// caller tests the result. Columns alone expects a non-null box.
QList<TPKField*>* PKList(TTableRect* box) {
  return box && box->GetTable() && box->GetTable()->getHolder() ? box->GetTable()->getHolder()->PKFieldList : nullptr;
}
QList<TFKField*>* FKList(TTableRect* box) {
  return box && box->GetTable() && box->GetTable()->getHolder() ? box->GetTable()->getHolder()->FKFieldList : nullptr;
}
const QList<TDBFields*>* Columns(const TTableRect* box) {
  return box->GetTable() && box->GetTable()->getHolder() ? box->GetTable()->getHolder()->FieldList : nullptr;
}

// The bytes read count toward the running total even when the check fails. A read shorter than 4
// bytes or a different tag is logged with the value found and then throws.
void ExpectTag(QIODevice& file, int& total, qint32 expected, const QString& logText) {
  qint32 tag = 0;
  const int n = ReadFileInt(file, tag);
  total += n;
  if (n != 4 || tag != expected) {
    DebugLog(logText + QString::number(tag));
    throw Exception(FormatError);
  }
}

} // namespace

// Works in 64 bits so that large coordinate differences can be squared, then truncates the result:
// (0,0) to (3,4) gives 5, and (0,0) to (1,1) gives 1.
int Distance(QPoint a, QPoint b) {
  const qint64 dx = qint64(b.x()) - a.x();
  const qint64 dy = qint64(b.y()) - a.y();
  const double sq = std::fabs(double(dx * dx + dy * dy));
  return int(std::sqrt(sq));
}

// ---- TTableRect ------------------------------------------------------------------------------

TTableRect::TTableRect(TDirectDB* db, int x, int y) : m_db(db), m_rect{x, y, x + 5, y + 5}, m_start(x, y) {}

// Only the table is freed here; the relationships in the list and in the slots are only referred
// to.
TTableRect::~TTableRect() { delete m_table; }

void TTableRect::LoadTable(const QString& owner, const QString& name, TDBPlugin* plugin) {
  auto* table = new TDBTable(m_db);
  table->fill(plugin, owner, name, true);
  SetTable(table);
}

// Handing in the current table returns at once, so the table is not freed while it is kept.
void TTableRect::SetTable(TDBTable* table) {
  if (table == m_table)
    return;
  delete m_table;
  m_table = table;
  // The current column points into the old table's field list, so it cannot outlive that table.
  m_currentColumn = nullptr;
}

QString TTableRect::QualifiedName() const { return m_table ? m_table->getQualifiedName() : QString(); }

QString TTableRect::Owner() const {
  return m_table && m_table->getHolder() ? m_table->getHolder()->Owner : QString();
}

QString TTableRect::Name() const { return m_table ? m_table->getName() : QString(); }

int TTableRect::ColumnCount() const {
  const auto* cols = Columns(this);
  return cols ? int(cols->size()) : 0;
}

int TTableRect::KeyKind(int column) const {
  const auto* cols = Columns(this);
  if (!cols || column < 0 || column >= cols->size())
    return 0;
  const QString& name = cols->at(column)->FieldName;
  // The bits are OR'd: a column that is both a primary and a foreign key gives 1|2 = 3. An index
  // out of range gives 0.
  return (m_table->isPKColumn(name) ? 1 : 0) | (m_table->isFKColumn(name) ? 2 : 0);
}

QString TTableRect::RowText(int column, const TERDisplayOptions& options) const {
  const auto* cols = Columns(this);
  if (!cols || column < 0 || column >= cols->size())
    return QString();
  const TDBFields* f = cols->at(column);
  QString text = f->FieldName;
  if (options.ShowDataTypes)
    text += QStringLiteral(":  ") + getDataTypeText(f, m_db);
  if (options.ShowKeys) {
    // Indexed by KeyKind, so the entries follow its 0 to 3 order.
    static const char* const marks[] = {"", "  (PK)", "  (FK)", "  (PK/FK)"};
    text += QLatin1String(marks[KeyKind(column)]);
  }
  return text;
}

// Does no range or null check; CalcSize calls it only for indexes below ColumnCount. Using the
// widest mark for every column means a change of keys never makes the box too narrow.
QString TTableRect::SizingText(int column, const TERDisplayOptions& options) const {
  const auto* cols = Columns(this);
  const TDBFields* f = cols->at(column);
  QString text = f->FieldName;
  if (options.ShowDataTypes)
    text += QStringLiteral(":  ") + getDataTypeText(f, m_db);
  if (options.ShowKeys)
    text += QStringLiteral("  (PK/FK)"); // the widest mark, whatever the keys
  return text;
}

// Example: two columns measuring 300 and 420 wide and 100 high give right = left + 470, row height
// 100 and bottom = top + 25 + 2 × 125 = top + 275. With no columns the box is 50 wide and 25 high.
void TTableRect::CalcSize(const TTextMeasurer& measure, const TERDisplayOptions& options) {
  m_rect.right = m_rect.left + Padding;
  m_rect.bottom = m_rect.top + RowGap;
  m_rowHeight = 0;
  const int n = ColumnCount();
  for (int i = 0; i < n; ++i) {
    const QSize size = measure(SizingText(i, options));
    if (m_rect.left + size.width() + Padding > m_rect.right)
      m_rect.right = m_rect.left + size.width() + Padding;
    if (size.height() > m_rowHeight)
      m_rowHeight = size.height();
  }
  m_rect.bottom = m_rect.top + RowGap + n * (m_rowHeight + RowGap);
}

TERRect TTableRect::RowRect(int column) const {
  // Row i starts one gap below the top plus i steps of row height and gap, and it is inset by half
  // the padding on each side. Example: with row height 100, row 1 starts at top + 150.
  const int top = m_rect.top + RowGap + column * (m_rowHeight + RowGap);
  return {m_rect.left + Padding / 2, top, m_rect.right - Padding / 2, top + m_rowHeight};
}

// Depends on CalcSize having set the row height. The comparisons are strict, so a pointer exactly
// on a row edge hits nothing and leaves the current column unchanged.
int TTableRect::TrackRow(const TERDisplayOptions& options) {
  if (!options.TrackPointer)
    return -1;
  const auto* cols = Columns(this);
  for (int i = 0; i < ColumnCount(); ++i) {
    const TERRect r = RowRect(i);
    if (r.left < options.PointerX && options.PointerX < r.right && r.top < options.PointerY &&
        options.PointerY < r.bottom) {
      m_currentColumn = cols->at(i);
      return i;
    }
  }
  return -1;
}

// The title sits one gap and one row above the box: with top 1000 and row height 100 it spans 875
// to 1000.
TERRect TTableRect::TitleRect() const { return {m_rect.left, m_rect.top - RowGap - m_rowHeight, m_rect.right, m_rect.top}; }

QString TTableRect::TitleText() const {
  QString text = m_table ? m_table->getName() : QString();
  if (DebugMode)
    text += QStringLiteral(" (%1, %2)").arg(m_rect.left).arg(m_rect.top);
  return text;
}

TERRect TTableRect::Footprint() const { return {m_rect.left, TitleRect().top, m_rect.right, m_rect.bottom}; }

// Edges do not count, and the title area above the box is not part of the test; Footprint covers
// the title.
bool TTableRect::ContainsPoint(int x, int y) const {
  return m_rect.left < x && x < m_rect.right && m_rect.top < y && y < m_rect.bottom;
}

int TTableRect::AddRelation(TRelationLineCollection* relation) {
  m_relations.append(relation);
  return int(m_relations.size());
}

// The first branch handles the parent side and the second the child side. A self-related
// relationship is listed twice on one box, so two calls detach it: the first takes the parent
// branch, and the flag set there sends the second to the child branch.
int TTableRect::DeleteARelation(TRelationLineCollection* relation, bool keepDatabaseFK) {
  // A self-related box is the parent at the first detaching and the child at the second.
  if (relation->Parent == this && !relation->ParentDetached) {
    // The flag is set before counting so that this relationship counts itself even once it is
    // marked detached.
    relation->ParentDetached = true;
    int dependents = 0;
    for (TRelationLineCollection* r : m_relations)
      if (r->Parent == this && r->PK && relation->PK && r->PK->PKFieldName == relation->PK->PKFieldName &&
          (r == relation || !r->ParentDetached))
        ++dependents;
    // A self-related relationship stands twice in the list: count it once.
    if (relation->Child == this && m_relations.count(relation) > 1)
      --dependents;
    if (dependents == 0 && DebugMode)
      DebugLog(QStringLiteral("WARNING: Inside TTableRect::DeleteARelation. Total dependents of this primary key is 0 "
                              "but got a message to delete a relationship"));
    // Only a key entry the diagram added, and that no other live relationship on the same key
    // column uses, is removed from the holder's list and freed. Key entries read from the database
    // stay.
    if (dependents == 1 && relation->PK && relation->PK->ModelOnly) {
      QList<TPKField*>* list = PKList(this);
      const qsizetype at = list ? list->indexOf(relation->PK) : -1;
      if (at < 0) {
        DebugLog(QStringLiteral("ERROR: Inside TTableRect::DeleteARelation, index for primary key field is less than 0"));
      } else {
        list->removeAt(at);
        // Other relationships drawn on the same column share the entry.
        delete relation->PK;
      }
    }
    // Cleared in every parent case, so Label returns empty text from now on.
    relation->PK = nullptr;
  } else if (relation->Child == this) {
    // A model-only foreign key is always removed. A database foreign key is removed unless
    // keepDatabaseFK is set.
    if (relation->FK && !(keepDatabaseFK && !relation->FK->ModelOnly)) {
      QList<TFKField*>* list = FKList(this);
      const qsizetype at = list ? list->indexOf(relation->FK) : -1;
      if (at < 0) {
        DebugLog(QStringLiteral("ERROR: Inside TTableRect::DeleteARelation, index for foreign key field is less than 0"));
      } else {
        list->removeAt(at);
        delete relation->FK;
      }
    }
    relation->FK = nullptr;
  } else {
    ShowInfo(QStringLiteral("ERROR: Inside TTableRect::DeleteARelation()"));
  }
  // removeOne drops a single occurrence, so a self-related relationship stays listed until its
  // second call.
  m_relations.removeOne(relation);
  return int(m_relations.size());
}

QPoint TTableRect::GetCenter() const {
  // Integer halves truncate: a box from 0 to 5 has its center x at 2.
  return {m_rect.left + (m_rect.right - m_rect.left) / 2, m_rect.top + (m_rect.bottom - m_rect.top) / 2};
}

TERSide TTableRect::GetNearestSide(QPoint target, QPoint& midpoint) const {
  const QPoint c = GetCenter();
  // In the order of preference among equal distances.
  const std::pair<TERSide, QPoint> sides[] = {{sideTop, {c.x(), m_rect.top}},
                                              {sideLeft, {m_rect.left, c.y()}},
                                              {sideRight, {m_rect.right, c.y()}},
                                              {sideBottom, {c.x(), m_rect.bottom}}};
  // Only a strictly shorter distance replaces the best side, so a tie keeps the earlier side in
  // the array: top, then left, right, bottom.
  int best = 0;
  int bestDistance = Distance(sides[0].second, target);
  for (int i = 1; i < 4; ++i) {
    const int d = Distance(sides[i].second, target);
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  midpoint = sides[best].second;
  return sides[best].first;
}

QPoint TTableRect::GetAttachPoint(TRelationLineCollection* relation, QPoint target) {
  // Clearing this relationship's old slots first stops a re-route from holding two slots.
  for (auto& side : m_slots)
    for (auto& slot : side)
      if (slot == relation)
        slot = nullptr;
  QPoint mid;
  const TERSide side = GetNearestSide(target, mid);
  // Fills the middle slot first and then alternates outward; slots 0 and 8 are never handed out.
  // Example: on a top side 800 wide, slot 4 lands at left + 400 and slot 3 at left + 300.
  static const int order[] = {4, 3, 5, 2, 6, 1, 7};
  const int width = m_rect.right - m_rect.left, height = m_rect.bottom - m_rect.top;
  for (int s : order) {
    if (m_slots[side][s])
      continue;
    m_slots[side][s] = relation;
    if (side == sideTop || side == sideBottom)
      return {m_rect.left + s * width / 8, mid.y()};
    return {mid.x(), m_rect.top + s * height / 8};
  }
  // When all seven slots on that side are taken, the side's midpoint is returned and no slot is
  // reserved.
  return mid;
}

// Expects a table to be set. Returns the bytes written, in the same tag order that Read checks.
int TTableRect::Write(QIODevice& file) const {
  int n = WriteFileInt(file, 200);
  n += WriteFileRect(file, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom);
  n += WriteFileInt(file, 201);
  n += WriteFilePoint(file, m_start.x(), m_start.y());
  n += WriteFileInt(file, 203);
  n += m_table->writeDBTable(file);
  return n;
}

int TTableRect::Read(QIODevice& file) {
  int total = 0;
  ExpectTag(file, total, 200, QStringLiteral("ERROR: Expected field is TABLE_RECT_COORD but read "));
  QRect r;
  total += ReadFileRect(file, r);
  m_rect = {r.left(), r.top(), r.right(), r.bottom()};
  ExpectTag(file, total, 201, QStringLiteral("ERROR: Expected field is KFA_TABLE_START_PT but read "));
  total += ReadFilePoint(file, m_start);
  // 32 bytes are the two 4-byte tags, the 16-byte rectangle and the 8-byte point. Anything less
  // means the file was cut short.
  if (total != 4 + 16 + 4 + 8)
    throw Exception(FormatError);
  ExpectTag(file, total, 203, QStringLiteral("ERROR: Expected field is KFA_TABLE_FIELD_DETAIL but read "));
  // The new table replaces the box's table only after it has been read in full. On a throw the new
  // table is freed and the box keeps its old one.
  auto* table = new TDBTable(m_db);
  try {
    total += table->readDBTable(file);
  } catch (...) {
    delete table;
    throw;
  }
  SetTable(table);
  return total;
}

// ---- TRelationLine ----------------------------------------------------------------------------

int TRelationLine::Write(QIODevice& file) const {
  return WriteFileInt(file, 575) + WriteFilePoint(file, Start.x(), Start.y()) + WriteFileInt(file, 576) +
         WriteFilePoint(file, End.x(), End.y()) + WriteFileInt(file, 577) + WriteFileBool(file, Visible);
}

// Only the first tag is compared; the other two are read and only counted toward the length.
int TRelationLine::Read(QIODevice& file) {
  int total = 0;
  ExpectTag(file, total, 575,
            QStringLiteral("ERROR: Inside TRelationLine::Read, expected field is StartPoint, but found "));
  qint32 tag = 0;
  total += ReadFilePoint(file, Start);
  total += ReadFileInt(file, tag);
  total += ReadFilePoint(file, End);
  total += ReadFileInt(file, tag);
  total += ReadFileBool(file, Visible);
  // The 32 bytes are three 4-byte tags, two 8-byte points and the flag, which therefore takes 4
  // bytes.
  if (total != 32) // a segment cut short
    throw Exception(FormatError);
  return total;
}

// ---- TRelationLineCollection ------------------------------------------------------------------

TKeyMatcher::TKeyMatcher(TTableRect* parent, TTableRect* child) {
  QList<TPKField*>* P = PKList(parent);
  QList<TFKField*>* F = FKList(child);
  // When either key list is missing, the matcher stays empty and Next returns false at once.
  if (!P || !F)
    return;
  const QString parentName = parent->GetTable()->getName();
  // Foreign keys are matched to the parent by table name alone and grouped by the key column they
  // reference.
  for (TFKField* fk : *F)
    if (fk->PKTableName == parentName)
      m_refs[fk->PKColumnName].append(fk);
  // Of several entries for one key column only the last can be the one taken: the earlier ones
  // offer the same pairs.
  QSet<QString> seen;
  // Walking backwards keeps only the last entry of each key column, last first. Example: key
  // entries [id, code, id] give [id (the third entry), code], provided both columns are
  // referenced.
  for (qsizetype i = P->size() - 1; i >= 0; --i) {
    TPKField* pk = P->at(i);
    if (m_refs.contains(pk->PKFieldName) && !seen.contains(pk->PKFieldName)) {
      seen.insert(pk->PKFieldName);
      m_keys.push_back(pk);
    }
  }
  // Pairs already drawn between these two boxes start out marked as used.
  for (const TRelationLineCollection* r : parent->Relations())
    if (r->Parent == parent && r->Child == child && r->PK && r->FK)
      m_used.insert(PairKey(r->PK->PKFieldName, r->FK->FKColumnName));
}

QString TKeyMatcher::PairKey(const QString& pkColumn, const QString& fkColumn) {
  // The length first: no two different pairs give the same text.
  return QString::number(pkColumn.size()) + u':' + pkColumn + fkColumn;
}

// Resumes where the previous call stopped. A pair it returns is marked used, so the next call
// skips it and moves on; each position is therefore passed only once over the matcher's life.
bool TKeyMatcher::Next(TPKField*& pk, TFKField*& fk) {
  while (m_key < m_keys.size()) {
    TPKField* key = m_keys[m_key];
    const QList<TFKField*>& refs = m_refs[key->PKFieldName];
    while (m_ref < refs.size()) {
      TFKField* ref = refs.at(m_ref);
      const QString pair = PairKey(key->PKFieldName, ref->FKColumnName);
      if (m_used.contains(pair)) {
        ++m_ref;
        continue;
      }
      m_used.insert(pair);
      pk = key;
      fk = ref;
      return true;
    }
    ++m_key;
    m_ref = 0;
  }
  return false;
}

TRelationLineCollection::TRelationLineCollection(TTableRect* parent, TTableRect* child, TKeyMatcher* matcher)
    : Parent(parent), Child(child) {
  // When no matcher is given, a temporary one is built and freed on return.
  std::unique_ptr<TKeyMatcher> own;
  if (!matcher) {
    own = std::make_unique<TKeyMatcher>(parent, child);
    matcher = own.get();
  }
  TPKField* pk = nullptr;
  TFKField* fk = nullptr;
  if (matcher->Next(pk, fk)) {
    PK = pk;
    FK = fk;
  }
  // Throwing here, before the relation lists are touched, means no box refers to a relationship
  // that failed.
  if (!PK) {
    DebugLog(QStringLiteral("Parent Field is NULL"));
    if (DebugMode)
      ShowMessage(QStringLiteral("Cannot add this relationship. This could happen if this relationship already exists."));
    throw Exception(QStringLiteral("Parent field is NULL"));
  }
  // A self-related relationship is appended twice to the same box.
  parent->AddRelation(this);
  child->AddRelation(this);
}

int TRelationLineCollection::CalculateLines() {
  // Each end reserves a slot on the side facing the center of the other box.
  const QPoint p1 = Parent->GetAttachPoint(this, Child->GetCenter());
  const QPoint p2 = Child->GetAttachPoint(this, Parent->GetCenter());
  // Hiding all five first keeps segments from an earlier route from being drawn. Segments 3 and 4
  // are never set by this routing.
  for (TRelationLine& l : Lines)
    l.Visible = false;
  if (p1.x() == p2.x() || p1.y() == p2.y()) {
    Lines[0] = {p1, p2, true};
    return 1;
  }
  // Example: a parent point (1000,500) on a right edge and a child point (2000,900) give m =
  // (1500,700). The route then runs horizontally to (1500,500), vertically to (1500,900) and
  // horizontally on to (2000,900).
  const QPoint m(p1.x() + (p2.x() - p1.x()) / 2, p1.y() + (p2.y() - p1.y()) / 2);
  const TERRect pr = Parent->GetRect();
  if (p1.x() == pr.right || p1.x() == pr.left) {
    Lines[0] = {p1, {m.x(), p1.y()}, true};
    Lines[1] = {{m.x(), p1.y()}, {m.x(), p2.y()}, true};
    Lines[2] = {{m.x(), p2.y()}, p2, true};
  } else {
    Lines[0] = {p1, {p1.x(), m.y()}, true};
    Lines[1] = {{p1.x(), m.y()}, {p2.x(), m.y()}, true};
    Lines[2] = {{p2.x(), m.y()}, p2, true};
  }
  return 3;
}

bool TRelationLineCollection::Crosses(const TERRect& r) const {
  for (const TRelationLine& l : Lines) {
    if (!l.Visible)
      continue;
    // Segments are horizontal or vertical: a segment runs through the inside when its line lies
    // strictly between two sides and its span overlaps the other two.
    const int x1 = qMin(l.Start.x(), l.End.x()), x2 = qMax(l.Start.x(), l.End.x());
    const int y1 = qMin(l.Start.y(), l.End.y()), y2 = qMax(l.Start.y(), l.End.y());
    // Adding one to a zero-length span lets that span count as overlapping. Example: a vertical
    // segment at x = 500 from y 0 to 1000 crosses the rectangle 400..600 × 200..300, but the same
    // segment at x = 400 lies on the left edge and does not.
    if (x1 < r.right && r.left < x2 + (x1 == x2) && y1 < r.bottom && r.top < y2 + (y1 == y2) &&
        (x1 != x2 || (r.left < x1 && x1 < r.right)) && (y1 != y2 || (r.top < y1 && y1 < r.bottom)))
      return true;
  }
  return false;
}

// Depends on CalculateLines, which makes segment 1 visible only for a three-segment route.
int TRelationLineCollection::UsedSegments() const { return Lines[1].Visible ? 3 : 1; }

bool TRelationLineCollection::HitTest(int x, int y) const {
  for (const TRelationLine& l : Lines) {
    if (!l.Visible)
      continue;
    QPoint p = l.Start, q = l.End;
    // Segments are axis-aligned, so swapping makes p the lower end on both axes.
    if (q.x() < p.x() || q.y() < p.y())
      std::swap(p, q);
    // Allows a 25-unit tolerance around each visible segment, with strict bounds.
    if (p.x() - 25 < x && x < q.x() + 25 && p.y() - 25 < y && y < q.y() + 25)
      return true;
  }
  return false;
}

QString TRelationLineCollection::Label() const {
  if (!PK || !FK)
    return QString();
  return PK->PKFieldName + QStringLiteral(" = ") + FK->FKColumnName;
}

TERRect TRelationLineCollection::ChildMarker() const {
  // Takes the last used segment; its end is the child's attachment point.
  const TRelationLine& l = Lines[UsedSegments() - 1];
  const QPoint s = l.Start, e = l.End;
  if (s.x() == e.x()) {
    if (e.y() > s.y())
      return {e.x() - 40, e.y() - 80, e.x() + 40, e.y()};
    return {e.x() - 40, e.y(), e.x() + 40, e.y() + 80};
  }
  if (e.x() > s.x())
    return {e.x() - 80, e.y() - 40, e.x(), e.y() + 40};
  return {e.x(), e.y() - 40, e.x() + 80, e.y() + 40};
}

std::array<QPoint, 4> TRelationLineCollection::ParentMarker() const {
  // Example: a first segment running right from (100,100) gives the diamond (100,100), (140,60),
  // (180,100), (140,140).
  const QPoint a = Lines[0].Start, b = Lines[0].End;
  const int x = a.x(), y = a.y();
  if (a.x() == b.x()) {
    if (b.y() > a.y())
      return {a, QPoint(x - 40, y + 40), QPoint(x, y + 80), QPoint(x + 40, y + 40)};
    return {a, QPoint(x - 40, y - 40), QPoint(x, y - 80), QPoint(x + 40, y - 40)};
  }
  if (b.x() > a.x())
    return {a, QPoint(x + 40, y - 40), QPoint(x + 80, y), QPoint(x + 40, y + 40)};
  return {a, QPoint(x - 40, y - 40), QPoint(x - 80, y), QPoint(x - 40, y + 40)};
}

int TRelationLineCollection::WriteSegments(QIODevice& file) const {
  int n = 0;
  // All five segments are written, hidden ones included, so ReadSegments always reads five.
  for (const TRelationLine& l : Lines)
    n += l.Write(file);
  return n;
}

int TRelationLineCollection::ReadSegments(QIODevice& file) {
  int n = 0;
  for (TRelationLine& l : Lines)
    n += l.Read(file);
  return n;
}

// ---- TOrphanCollection --------------------------------------------------------------------------

void TOrphanCollection::AddOrphan(const QString& owner, const QString& name, TTableRect* box) {
  // Boxes waiting for the same owner and name share one entry. Adding the same box twice lists it
  // twice.
  for (TOrphan& o : m_items)
    if (o.Name == name && o.Owner == owner) {
      o.Waiting.append(box);
      return;
    }
  m_items.append({owner, name, {box}});
}

void TOrphanCollection::RemoveTable(TTableRect* box) {
  // Entries whose list of waiting boxes becomes empty are kept.
  for (TOrphan& o : m_items)
    o.Waiting.removeAll(box);
}

QList<TTableRect*> TOrphanCollection::TakeDependents(const QString& owner, const QString& name, bool* found) {
  for (qsizetype i = 0; i < m_items.size(); ++i)
    if (m_items[i].Name == name && m_items[i].Owner == owner) {
      // The list is copied before the entry is removed, so the caller gets the boxes after the
      // entry is gone.
      QList<TTableRect*> waiting = m_items[i].Waiting;
      m_items.removeAt(i);
      if (found)
        *found = true;
      return waiting;
    }
  if (found)
    *found = false;
  return {};
}
