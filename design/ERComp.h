#pragma once
// The objects of an ER diagram: table boxes (TTableRect), the relationships drawn between them
// (TRelationLineCollection, five TRelationLine segments each), the tables waiting for a parent that
// is not in the diagram (TOrphanCollection) and a selection entry (TSelectedTable).
//
// Coordinates are integers in diagram units: 1000 to the inch at zoom 1, y downwards. A box owns
// its TDBTable, an in-memory copy of the catalog record that the diagram edits (relationships the
// user draws add key entries marked ModelOnly; deleting a relationship removes entries); nothing
// here touches the database. Boxes and relationships are owned by the diagram (TERModel); a box's
// relation list and its 36 slots only refer to relationships. Text is measured through an injected
// measurer, so sizing, row layout, routing and hit tests run headless. GUI thread only.
#include <QIODevice>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QHash>
#include <QSet>
#include <array>
#include <functional>
#include <utility>
#include <vector>

class TDBFields;
class TDBPlugin;
class TDBTable;
class TDirectDB;
class TFKField;
class TPKField;
class TRelationLineCollection;

// Measures one line of text in diagram units with the font the caller has set.
using TTextMeasurer = std::function<QSize(const QString& text)>;

// The options in force during one paint, filled by the window for every box.
struct TERDisplayOptions {
  bool ShowKeys = true;        // "Show PK/FK"
  bool ShowDataTypes = false;  // "Show Data Types"
  bool TrackPointer = false;   // add-relation mode: the row under the pointer is highlighted
  bool ShowFieldNames = false; // "Show Field Names for Relationships"
  int PointerX = 0, PointerY = 0;
};

// Integer rectangle by its four edges (no QRect off-by-one: right and bottom are the edges).
struct TERRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const TERRect&) const = default;
};

enum TERSide { sideLeft = 0, sideRight = 1, sideTop = 2, sideBottom = 3 };

// The square root of |dx^2 + dy^2| computed in 64 bits, truncated.
int Distance(QPoint a, QPoint b);

class TTableRect {
public:
  static constexpr int SlotCount = 9;
  static constexpr int Padding = 50; // the box is this much wider than its widest line
  static constexpr int RowGap = 25;

  TTableRect(TDirectDB* db, int x, int y);
  ~TTableRect();
  TTableRect(const TTableRect&) = delete;
  TTableRect& operator=(const TTableRect&) = delete;

  // Replaces the table by a new one filled from the catalog by owner and name (kept apart), with
  // its details.
  void LoadTable(const QString& owner, const QString& name, TDBPlugin* plugin);
  // Hands the box a table (owned from now on); the old one is freed.
  void SetTable(TDBTable* table);
  TDBTable* GetTable() const { return m_table; }
  TDirectDB* GetDB() const { return m_db; }
  // Owner "." name, for display and the diagram file only; never split again.
  QString QualifiedName() const;
  QString Owner() const;
  QString Name() const;

  // Sets right, bottom and the row height from the columns (measured bold).
  void CalcSize(const TTextMeasurer& measure, const TERDisplayOptions& options);
  int RowHeight() const { return m_rowHeight; }
  // The text of a column's row and of its sizing line.
  QString RowText(int column, const TERDisplayOptions& options) const;
  QString SizingText(int column, const TERDisplayOptions& options) const;
  // Row i's rectangle after CalcSize.
  TERRect RowRect(int column) const;
  // The keys of a column: 0 none, 1 PK, 2 FK, 3 both.
  int KeyKind(int column) const;
  // The row under the tracked pointer, or -1; it becomes the current column.
  int TrackRow(const TERDisplayOptions& options);
  int ColumnCount() const;
  // The title's rectangle above the box and its text (debug mode adds the position).
  TERRect TitleRect() const;
  QString TitleText() const;
  // What the box covers on the diagram: its rectangle with the title above it.
  TERRect Footprint() const;

  bool ContainsPoint(int x, int y) const;
  TERRect GetRect() const { return m_rect; }
  void SetRect(const TERRect& r) { m_rect = r; }
  QPoint StartPoint() const { return m_start; }
  TDBFields* GetCurrentColumn() const { return m_currentColumn; }
  void SetCurrentColumn(TDBFields* column) { m_currentColumn = column; }

  const QList<TRelationLineCollection*>& Relations() const { return m_relations; }
  int AddRelation(TRelationLineCollection* relation);
  // Detaches a relationship from this box (keys undone as the diagram's rules say); returns the
  // entries left in the relation list. keepDatabaseFK: a child keeps a foreign-key entry that came
  // from the database (its parent box is going away, not the key).
  int DeleteARelation(TRelationLineCollection* relation, bool keepDatabaseFK = false);

  // ---- Routing
  QPoint GetCenter() const;
  TERSide GetNearestSide(QPoint target, QPoint& midpoint) const;
  // Frees the relationship's slots on this box and takes a slot on the side nearest the target.
  QPoint GetAttachPoint(TRelationLineCollection* relation, QPoint target);
  TRelationLineCollection* Slot(TERSide side, int index) const { return m_slots[side][index]; }

  // ---- File: tag 200 and the rectangle, 201 and the start point, 203 and the table record.
  int Write(QIODevice& file) const;
  // Throws Exception on a wrong tag or a damaged table record.
  int Read(QIODevice& file);

private:
  TDirectDB* m_db = nullptr;
  TDBTable* m_table = nullptr;
  TERRect m_rect;
  QPoint m_start;
  int m_rowHeight = 0;
  TDBFields* m_currentColumn = nullptr;
  QList<TRelationLineCollection*> m_relations;
  std::array<std::array<TRelationLineCollection*, SlotCount>, 4> m_slots{};
};

struct TRelationLine {
  QPoint Start, End;
  bool Visible = false;
  int Write(QIODevice& file) const;
  // Throws Exception when the first tag is not 575.
  int Read(QIODevice& file);
  bool operator==(const TRelationLine&) const = default;
};

// Pairs a parent box's primary-key entries with the child's foreign-key entries that reference the
// parent, as a new relationship between the two takes them: the last key entry (in list order)
// that still has a foreign key to pair, with the first such foreign key. A pair already used by a
// relationship between the two boxes (same key column and foreign-key column) is skipped. The
// foreign keys are looked up by the key column they reference, and a matcher remembers how far it
// has come: while relationships between the two boxes are only added (reading a diagram, adding a
// box), every pairing costs constant time on average, so reading a diagram stays linear in its
// size. Valid while neither box's key lists change nor a relationship between them goes away.
class TKeyMatcher {
public:
  TKeyMatcher(TTableRect* parent, TTableRect* child);
  // The next pair not yet used, marked used; false when none is left.
  bool Next(TPKField*& pk, TFKField*& fk);

private:
  static QString PairKey(const QString& pkColumn, const QString& fkColumn);
  std::vector<TPKField*> m_keys;               // last entry of each key column, last first
  QHash<QString, QList<TFKField*>> m_refs;     // foreign keys by the key column they reference
  QSet<QString> m_used;                        // key column and foreign-key column pairs taken
  size_t m_key = 0;
  qsizetype m_ref = 0;
};

class TRelationLineCollection {
public:
  static constexpr int SegmentCount = 5;
  // Pairs the keys (through matcher when given, kept by the caller across several relationships
  // between the same boxes); on success joins both boxes' relation lists (parent first). Throws
  // Exception("Parent field is NULL") when no new pair is found.
  TRelationLineCollection(TTableRect* parent, TTableRect* child, TKeyMatcher* matcher = nullptr);

  TTableRect* Parent = nullptr;
  TTableRect* Child = nullptr;
  TPKField* PK = nullptr;
  TFKField* FK = nullptr;
  std::array<TRelationLine, SegmentCount> Lines{};
  bool ParentDetached = false; // set once detached from its parent box

  // Routes the line; returns the segments used (1 or 3).
  int CalculateLines();
  // Whether a visible segment runs through the inside of r.
  bool Crosses(const TERRect& r) const;
  int UsedSegments() const;
  bool HitTest(int x, int y) const;
  // "PK column = FK column"; empty without keys.
  QString Label() const;
  // The black dot at the child end and the white diamond at the parent end (four vertices, the
  // attachment point first), from the current route.
  TERRect ChildMarker() const;
  std::array<QPoint, 4> ParentMarker() const;

  // Parent and child names are written by the diagram; these are the five segments.
  int WriteSegments(QIODevice& file) const;
  int ReadSegments(QIODevice& file);
};

class TOrphanCollection {
public:
  // The parent a box waits for, by owner and name (apart).
  struct TOrphan {
    QString Owner;
    QString Name;
    QList<TTableRect*> Waiting;
    QString DisplayName() const { return Owner.isEmpty() ? Name : Owner + u'.' + Name; }
  };
  void AddOrphan(const QString& owner, const QString& name, TTableRect* box);
  void RemoveTable(TTableRect* box);
  // Removes the first orphan of that owner and name and returns its waiting boxes; found says
  // whether there was one.
  QList<TTableRect*> TakeDependents(const QString& owner, const QString& name, bool* found = nullptr);
  int Count() const { return int(m_items.size()); }
  const QList<TOrphan>& Items() const { return m_items; }
  void Clear() { m_items.clear(); }

private:
  QList<TOrphan> m_items;
};

struct TSelectedTable {
  TTableRect* Box = nullptr;
  TERRect Rect; // the box's rectangle when selected or last pressed
};
