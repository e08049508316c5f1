// The ER diagram model headless: key pairing (composite keys, a table related to itself, case),
// detaching and deleting boxes, orphans, sizing, routing (sides, slots, segments, markers, hit
// tests) and the ".ker" file (bytes built here, round trips, truncated and hostile files), on
// hand-made tables and on the catalogs of real SQLite and PostgreSQL schemas.
#include "core/Filemgr.h"
#include "core/Glob.h"
#include "core/ORVExcep.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "design/ERComp.h"
#include "design/ERModel.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDataStream>
#include <algorithm>
#include <cmath>
#include <memory>

namespace {

struct TFk {
  QString own, table, column;
};

// A box over a hand-made table: columns, primary-key columns and foreign keys.
TTableRect* MakeBox(const QString& name, TERRect r, const QStringList& cols, const QStringList& pks,
                    const QList<TFk>& fks = {}) {
  // The box starts at r's top-left corner, and SetRect then gives it r's full size.
  auto* box = new TTableRect(nullptr, r.left, r.top);
  box->SetRect(r);
  auto* t = new TDBTable(nullptr);
  TDBTableHolder* h = t->getHolder();
  h->TableName = name;
  // Columns are always given a list, but the key lists below are only created when there are
  // entries, so an empty key list stays null.
  h->FieldList = new QList<TDBFields*>;
  for (const QString& c : cols) {
    auto* f = new TDBFields;
    f->FieldName = c;
    h->FieldList->append(f);
  }
  if (!pks.isEmpty()) {
    // With no primary-key columns the list stays null, as PkCount expects.
    h->PKFieldList = new QList<TPKField*>;
    for (const QString& c : pks) {
      auto* pk = new TPKField;
      pk->PKFieldName = c;
      h->PKFieldList->append(pk);
    }
  }
  if (!fks.isEmpty()) {
    h->FKFieldList = new QList<TFKField*>;
    for (const TFk& k : fks) {
      auto* fk = new TFKField;
      fk->FKColumnName = k.own;
      fk->PKTableName = k.table;
      fk->PKColumnName = k.column;
      h->FKFieldList->append(fk);
    }
  }
  box->SetTable(t);
  return box;
}

// FkCount and PkCount read a null list as zero, because MakeBox leaves empty key lists null.
int FkCount(TTableRect* b) {
  auto* l = b->GetTable()->getHolder()->FKFieldList;
  return l ? int(l->size()) : 0;
}
int PkCount(TTableRect* b) {
  auto* l = b->GetTable()->getHolder()->PKFieldList;
  return l ? int(l->size()) : 0;
}

class ERModel : public ::testing::Test {
protected:
  // Questions are cleared before each test, so a test's checks on Prompts() see only the questions
  // it raised itself.
  void SetUp() override { Prompts().Clear(); }
};

} // namespace

// ---- Key pairing -------------------------------------------------------------------------------

TEST_F(ERModel, CompositeKeyPairsLastMatchFirstThenTheRestThenThrows) {
  TERModel m;
  TTableRect* p = MakeBox("P", {0, 0, 100, 100}, {"a", "b"}, {"a", "b"});
  TTableRect* c = MakeBox("C", {500, 0, 600, 100}, {"x", "y"}, {}, {{"x", "P", "a"}, {"y", "P", "b"}});
  m.AddBox(p);
  m.AddBox(c); // both foreign-key entries are offered: two relationships
  ASSERT_EQ(m.Relations().size(), 2);
  // Pairing takes the parent's last key entry first, so b pairs with y; then a pairs with x.
  EXPECT_EQ(m.Relations()[0]->PK->PKFieldName, "b");
  EXPECT_EQ(m.Relations()[0]->FK->FKColumnName, "y");
  EXPECT_EQ(m.Relations()[1]->PK->PKFieldName, "a");
  EXPECT_EQ(m.Relations()[1]->FK->FKColumnName, "x");
  EXPECT_EQ(p->Relations().size(), 2);
  EXPECT_EQ(c->Relations().size(), 2);
  // Both key entries of P are now used, so building one more pairing of the same two boxes must
  // throw before anything joins a box's list.
  try {
    TRelationLineCollection third(p, c);
    FAIL() << "a third pairing must throw";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Parent field is NULL");
  }
  EXPECT_EQ(p->Relations().size(), 2) << "a refused pairing joins no list";
}

TEST_F(ERModel, PairingComparesTheParentNameExactly) {
  // Only the exact parent name pairs; a name that differs only in case, or another table's name,
  // makes the constructor throw.
  struct TCase {
    const char* name;
    QString refTable;
    bool pairs;
  } cases[] = {{"same name", "Orders", true}, {"differs in case", "orders", false}, {"other table", "Items", false}};
  for (const TCase& k : cases) {
    std::unique_ptr<TTableRect> p(MakeBox("Orders", {0, 0, 100, 100}, {"id"}, {"id"}));
    std::unique_ptr<TTableRect> c(MakeBox("Lines", {0, 0, 100, 100}, {"oid"}, {}, {{"oid", k.refTable, "id"}}));
    // paired starts true and only the exception clears it, so a constructor that returns counts as
    // a pairing.
    bool paired = true;
    try {
      TRelationLineCollection r(p.get(), c.get());
    } catch (const Exception&) {
      paired = false;
    }
    EXPECT_EQ(paired, k.pairs) << k.name;
  }
}

TEST_F(ERModel, SelfRelatedTableDeletesConsistently) {
  TERModel m;
  // boss refers to Emp's own id, so one box is both parent and child of its only relationship.
  TTableRect* e = MakeBox("Emp", {0, 0, 1000, 800}, {"id", "boss"}, {"id"}, {{"boss", "Emp", "id"}});
  m.AddBox(e);
  ASSERT_EQ(m.Relations().size(), 1);
  EXPECT_EQ(e->Relations().size(), 2) << "stands twice in its one box";
  // CalculateLines returns the number of segments it routed; a table related to itself gets one.
  EXPECT_EQ(m.Relations()[0]->CalculateLines(), 1);
  const TRelationLine& l = m.Relations()[0]->Lines[0];
  EXPECT_EQ(l.Start, l.End) << "both ends take the same slot";
  // Deleting through the selection must remove the box and its relationship together, leaving
  // neither a dangling line nor an orphan entry.
  m.Selection().append(TSelectedTable{e, e->GetRect()});
  m.DeleteSelectedBoxes();
  EXPECT_TRUE(m.Boxes().isEmpty());
  EXPECT_TRUE(m.Relations().isEmpty());
  EXPECT_EQ(m.Orphans().Count(), 0) << "a self-related box waits for nothing";
}

TEST_F(ERModel, DetachingUndoesModelKeysAndKeepsDatabaseKeys) {
  TERModel m;
  // P's database key is id only; code is a plain column until a drawn relationship uses it.
  TTableRect* p = MakeBox("P", {0, 0, 100, 100}, {"id", "code"}, {"id"});
  TTableRect* c = MakeBox("C", {500, 0, 600, 100}, {"pid", "c1", "c2"}, {}, {{"pid", "P", "id"}});
  m.AddBox(p);
  m.AddBox(c);
  ASSERT_EQ(m.Relations().size(), 1);
  // Two relationships drawn on the model-only key "code".
  for (const char* col : {"c1", "c2"}) {
    // Index 1 of P's columns is code; ChooseMaster and then ChooseDetail draw a relationship from
    // each box's current column, and both must accept.
    p->SetCurrentColumn(p->GetTable()->getHolder()->FieldList->at(1));
    ASSERT_TRUE(m.ChooseMaster(p));
    // The detail column is found by name, c1 on the first pass and c2 on the second.
    c->SetCurrentColumn(*std::find_if(c->GetTable()->getHolder()->FieldList->begin(),
                                      c->GetTable()->getHolder()->FieldList->end(),
                                      [&](TDBFields* f) { return f->FieldName == col; }));
    ASSERT_TRUE(m.ChooseDetail(c));
  }
  // Three relationships: the database one on id plus the two drawn on code.
  ASSERT_EQ(m.Relations().size(), 3);
  EXPECT_EQ(PkCount(p), 2) << "one model-only entry shared by both";
  // A model-only key is shown with the same PK mark as a database key.
  EXPECT_EQ(p->RowText(1, {}), "code  (PK)");
  // Drawing the same one again leaves no trace.
  p->SetCurrentColumn(p->GetTable()->getHolder()->FieldList->at(1));
  m.ChooseMaster(p);
  m.ChooseDetail(c);
  EXPECT_EQ(m.Relations().size(), 3);
  // c holds pid plus the drawn c1 and c2; the repeated drawing added nothing.
  EXPECT_EQ(FkCount(c), 3);

  // Index 1 and 2 are the drawn relationships; deleting index 1 moves the other one into index 1,
  // so the second call removes it too.
  m.DeleteRelation(m.Relations()[1]);
  EXPECT_EQ(PkCount(p), 2) << "still used by the other";
  m.DeleteRelation(m.Relations()[1]);
  EXPECT_EQ(PkCount(p), 1) << "the last one removes the model-only key";
  // Index 0 is the database relationship on id.
  m.DeleteRelation(m.Relations()[0]);
  EXPECT_EQ(PkCount(p), 1) << "a database key stays";
  EXPECT_EQ(FkCount(c), 0) << "the child's entry goes with its relationship";
}

TEST_F(ERModel, DeletedParentComesBackAndFindsItsWaitingChild) {
  TERModel m;
  TTableRect* p = MakeBox("P", {0, 0, 100, 100}, {"id"}, {"id"});
  TTableRect* c = MakeBox("C", {500, 0, 600, 100}, {"pid"}, {}, {{"pid", "P", "id"}});
  m.AddBox(c); // the child first: it waits for P
  // The child's key names P, which is not in the model yet, so C is queued as P's orphan.
  EXPECT_EQ(m.Orphans().Count(), 1);
  m.AddBox(p);
  ASSERT_EQ(m.Relations().size(), 1);
  EXPECT_EQ(m.Orphans().Count(), 0);
  // The selected relationship is about to lose its parent, so deletion must clear
  // SelectedRelation.
  m.SelectedRelation = m.Relations()[0];
  m.DeleteATable(p);
  EXPECT_TRUE(m.Relations().isEmpty());
  EXPECT_EQ(m.SelectedRelation, nullptr);
  EXPECT_EQ(FkCount(c), 1) << "the database foreign key survives its parent's box";
  ASSERT_EQ(m.Orphans().Count(), 1);
  // A new box with the same name finds the orphan entry left by the deletion and pairs again with
  // C.
  m.AddBox(MakeBox("P", {0, 0, 100, 100}, {"id"}, {"id"}));
  EXPECT_EQ(m.Relations().size(), 1) << "joined again";
}

TEST_F(ERModel, Orphans) {
  TOrphanCollection o;
  std::unique_ptr<TTableRect> a(MakeBox("A", {}, {}, {})), b(MakeBox("B", {}, {}, {}));
  bool found = true;
  // Looking up a key that was never added returns an empty list and sets found to false.
  EXPECT_TRUE(o.TakeDependents("s", "X", &found).isEmpty());
  EXPECT_FALSE(found);
  // a and b under the same owner and name share one entry.
  o.AddOrphan("s", "X", a.get());
  o.AddOrphan("s", "X", b.get());
  o.AddOrphan("s", "x", a.get());
  o.AddOrphan("s.X", "", a.get());
  EXPECT_EQ(o.Count(), 3) << "names compared exactly, owner and name apart";
  // Removing the only two dependents of "s","X" empties that entry but does not drop it.
  o.RemoveTable(a.get());
  o.RemoveTable(b.get());
  EXPECT_EQ(o.Count(), 3) << "emptied orphans stay";
  // The emptied entry is still found, so found is true, and taking it removes it, 3 to 2.
  EXPECT_TRUE(o.TakeDependents("s", "X", &found).isEmpty());
  EXPECT_TRUE(found);
  EXPECT_EQ(o.Count(), 2);
}

TEST_F(ERModel, SizingRowsAndMarks) {
  // Only the corner of this 5 by 5 rect survives, because CalcSize sets the size from the text.
  std::unique_ptr<TTableRect> b(MakeBox("T", {100, 200, 105, 205}, {"id", "name_long", "ref"}, {"id", "ref"},
                                        {{"ref", "U", "id"}, {"name_long", "U", "x"}}));
  // Each text measures 10 per character wide and 100 high, so every expected size can be traced by
  // hand.
  TTextMeasurer measure = [](const QString& s) { return QSize(10 * int(s.size()), 100); };
  TERDisplayOptions opt;
  b->CalcSize(measure, opt);
  // The width is the longest name with the widest mark, "name_long  (PK/FK)" at 18 characters, so
  // 180 plus 50 gives a right edge of 330, even though name_long itself shows only (FK); the
  // height is 25 plus three rows of 125, so the bottom is 600.
  EXPECT_EQ(b->GetRect(), (TERRect{100, 200, 100 + 10 * int(QString("name_long  (PK/FK)").size()) + 50, 200 + 25 + 3 * 125}));
  EXPECT_EQ(b->RowText(0, opt), "id  (PK)");
  EXPECT_EQ(b->RowText(1, opt), "name_long  (FK)");
  EXPECT_EQ(b->RowText(2, opt), "ref  (PK/FK)");
  opt.ShowKeys = false;
  EXPECT_EQ(b->RowText(2, opt), "ref");
  // Row 1 starts 25 in from the left edge (125) and 25 plus one 125-row below the top (350), and
  // is 100 high.
  EXPECT_EQ(b->RowRect(1), (TERRect{125, 350, b->GetRect().right - 25, 450}));
  opt.TrackPointer = true;
  opt.PointerX = 130;
  opt.PointerY = 400;
  // The pointer at y 400 falls inside row 1 (350 to 450), so tracking selects row 1 and makes
  // name_long the current column.
  EXPECT_EQ(b->TrackRow(opt), 1);
  EXPECT_EQ(b->GetCurrentColumn()->FieldName, "name_long");
  std::unique_ptr<TTableRect> empty(MakeBox("E", {0, 0, 5, 5}, {}, {}));
  empty->CalcSize(measure, opt);
  // With no rows only the fixed 50 by 25 is left, measured from the same corner.
  EXPECT_EQ(empty->GetRect(), (TERRect{0, 0, 50, 25}));
}

// ---- Routing -----------------------------------------------------------------------------------

TEST_F(ERModel, RoutingSidesSegmentsAndMarkers) {
  struct TCase {
    const char* name;
    TERRect parent, child;
    QList<TRelationLine> lines;
    TERRect dot;
    QPoint diamondTip;
  } cases[] = {
      {"side by side, one horizontal", {0, 0, 1000, 800}, {2000, 0, 3000, 800},
       {{{1000, 400}, {2000, 400}, true}}, {1920, 360, 2000, 440}, {1080, 400}},
      {"straight below, one vertical", {0, 0, 1000, 800}, {0, 2000, 1000, 2800},
       {{{500, 800}, {500, 2000}, true}}, {460, 1920, 540, 2000}, {500, 880}},
      {"right and down, sideways route", {0, 0, 1000, 800}, {2000, 1000, 3000, 1800},
       {{{1000, 400}, {1500, 400}, true}, {{1500, 400}, {1500, 1400}, true}, {{1500, 1400}, {2000, 1400}, true}},
       {1920, 1360, 2000, 1440}, {1080, 400}},
      {"far below, vertical route", {0, 0, 1000, 800}, {300, 3000, 1300, 3800},
       {{{500, 800}, {500, 1900}, true}, {{500, 1900}, {800, 1900}, true}, {{800, 1900}, {800, 3000}, true}},
       {760, 2920, 840, 3000}, {500, 880}},
      {"child above, line runs up", {0, 2000, 1000, 2800}, {0, 0, 1000, 800},
       {{{500, 2000}, {500, 800}, true}}, {460, 800, 540, 880}, {500, 1920}},
  };
  // In the sideways case the parent's middle is y 400, the child's middle is y 1400, and the gap
  // between x 1000 and 2000 is crossed at x 1500, which gives three segments. The child marker is
  // an 80-unit square ending at the child's edge, and the diamond's tip lies 80 past the parent's
  // edge.
  for (const TCase& k : cases) {
    TERModel m;
    m.AddBox(MakeBox("P", k.parent, {"id"}, {"id"}));
    m.AddBox(MakeBox("C", k.child, {"pid"}, {}, {{"pid", "P", "id"}}));
    ASSERT_EQ(m.Relations().size(), 1) << k.name;
    TRelationLineCollection* r = m.Relations()[0];
    EXPECT_EQ(r->CalculateLines(), k.lines.size()) << k.name;
    // Lines always holds five segments; for any segment past the expected ones, only its visible
    // flag is checked, and it must be false.
    for (int i = 0; i < 5; ++i) {
      const TRelationLine want = i < k.lines.size() ? k.lines[i] : TRelationLine{r->Lines[i].Start, r->Lines[i].End, false};
      EXPECT_EQ(r->Lines[i], want) << k.name << " segment " << i;
    }
    EXPECT_EQ(r->ChildMarker(), k.dot) << k.name;
    EXPECT_EQ(r->ParentMarker()[2], k.diamondTip) << k.name;
  }
}

TEST_F(ERModel, SlotsFillFromTheMiddleThenTheMidpoint) {
  TERModel m;
  m.AddBox(MakeBox("P", {0, 0, 800, 800}, {"id"}, {"id"}));
  // The parent's right side is 800 high with slots at multiples of 100. The slots fill from the
  // middle outward (400, 300, 500, 200, 600, 100, 700); once all seven are taken, the eighth
  // relationship starts at the midpoint, 400.
  const int expectedY[] = {400, 300, 500, 200, 600, 100, 700, 400};
  for (int i = 0; i < 8; ++i)
    m.AddBox(MakeBox(QString("C%1").arg(i), {5000, i * 10, 5800, 800 + i * 10}, {"pid"}, {}, {{"pid", "P", "id"}}));
  ASSERT_EQ(m.Relations().size(), 8);
  m.RouteAll();
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(m.Relations()[i]->Lines[0].Start, QPoint(800, expectedY[i])) << "relationship " << i;
  const TTableRect* p = m.Boxes()[0];
  // The slot numbers match the y values above divided by 100, given in the order the relationships
  // took them.
  const int order[] = {4, 3, 5, 2, 6, 1, 7};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(p->Slot(sideRight, order[i]), m.Relations()[i]) << "slot " << order[i];
  // Routing again must keep each relationship in the slot it already holds, not assign the slots
  // afresh.
  m.RouteAll();
  EXPECT_EQ(m.Relations()[0]->Lines[0].Start, QPoint(800, 400)) << "slots stay from paint to paint";
}

TEST_F(ERModel, HitTestAndDistance) {
  TERModel m;
  // This is the sideways route from the routing cases: (1000,400) to (1500,400) to (1500,1400) to
  // (2000,1400).
  m.AddBox(MakeBox("P", {0, 0, 1000, 800}, {"id"}, {"id"}));
  m.AddBox(MakeBox("C", {2000, 1000, 3000, 1800}, {"pid"}, {}, {{"pid", "P", "id"}}));
  m.RouteAll();
  struct TCase {
    QPoint at;
    bool hit;
  } cases[] = {{{1200, 400}, true}, {{1200, 424}, true}, {{1200, 425}, false}, {{1524, 900}, true},
               {{1526, 900}, false}, {{1999, 1400}, true}, {{900, 400}, false}};
  // A point 24 units off a segment hits and one 25 units off misses, whether the segment is
  // horizontal (y 424 and 425) or vertical (x 1524 and 1526). The segment's end at x 1999 still
  // hits, and a point inside the parent box beyond the line's start does not.
  for (const TCase& k : cases)
    EXPECT_EQ(m.FindRelationAt(k.at.x(), k.at.y()) != nullptr, k.hit) << k.at.x() << "," << k.at.y();
  // An invisible segment left from an earlier route does not count.
  TRelationLineCollection* r = m.Relations()[0];
  // Segment 3 is past the three the route uses; here it is given far-off points and marked
  // invisible.
  r->Lines[3] = {{5000, 5000}, {6000, 5000}, false};
  EXPECT_FALSE(r->HitTest(5500, 5000));
  // Squaring 100000 gives 1e10, which does not fit in 32 bits; the root of 2e10 is 141421.36. The
  // second case is the 3-4-5 triangle scaled by 10000.
  EXPECT_EQ(Distance({0, 0}, {100000, 100000}), 141421) << "64-bit squares";
  EXPECT_EQ(Distance({0, 0}, {-30000, -40000}), 50000);
}

TEST_F(ERModel, PlacementAndOrder) {
  TERModel m;
  m.AddBox(MakeBox("A", {0, 0, 10, 10}, {"id", "name"}, {"id"}));
  // The first box placed in a view 7000 wide lands at 225, 225.
  m.PlaceBox(m.Boxes()[0], 7000);
  EXPECT_EQ(m.Boxes()[0]->GetRect().left, 225);
  EXPECT_EQ(m.Boxes()[0]->GetRect().top, 225);
  m.AddBox(MakeBox("B", {0, 0, 10, 10}, {"id"}, {}));
  m.PlaceBox(m.Boxes()[1], 7000);
  EXPECT_EQ(m.Boxes()[1]->GetRect().top, 225) << "the same row while it has room";
  // The second box stays on the first row, at least BoxGap to the right of the first.
  EXPECT_GE(m.Boxes()[1]->GetRect().left, m.Boxes()[0]->GetRect().right + TERModel::BoxGap);
  m.Clear();
  m.AddBox(MakeBox("A", {0, 0, 10, 10}, {}, {}));
  m.AddBox(MakeBox("B", {0, 0, 10, 10}, {}, {}));
  m.AddBox(MakeBox("C", {0, 0, 10, 10}, {}, {}));
  // Only the box, not the rect, of a selection entry matters to BringToFront here.
  m.Selection().append(TSelectedTable{m.Boxes()[0], {}});
  m.BringToFront();
  EXPECT_EQ(m.Boxes()[2]->QualifiedName(), "A");
  EXPECT_EQ(m.Boxes()[0]->QualifiedName(), "C");
  // The selection now points at C, which is already first in the list, so SendToBack leaves the
  // order as it is.
  m.Selection()[0].Box = m.Boxes()[0];
  m.SendToBack(); // already at the back
  EXPECT_EQ(m.Boxes()[0]->QualifiedName(), "C");
}

namespace {

// Whether two footprints overlap (touching counts).
bool Overlap(const TERRect& a, const TERRect& b) {
  // Edges are inclusive, so placement must leave a real gap between boxes rather than let them
  // share an edge.
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Every pair of boxes apart, and no line through a box it does not join.
void ExpectTidy(const TERModel& m, const std::string& what) {
  for (int i = 0; i < m.Boxes().size(); ++i)
    for (int j = i + 1; j < m.Boxes().size(); ++j)
      EXPECT_FALSE(Overlap(m.Boxes()[i]->Footprint(), m.Boxes()[j]->Footprint()))
          << what << ": " << m.Boxes()[i]->Name().toStdString() << " and " << m.Boxes()[j]->Name().toStdString();
  // A line is checked against every box except its own parent and child, which it must touch.
  for (const TRelationLineCollection* r : m.Relations())
    for (const TTableRect* b : m.Boxes())
      if (b != r->Parent && b != r->Child)
        EXPECT_FALSE(r->Crosses(b->Footprint()))
            << what << ": " << r->Parent->Name().toStdString() << "->" << r->Child->Name().toStdString()
            << " runs through " << b->Name().toStdString();
}

} // namespace

// A shop's eight tables added one by one, at the widths a view may have: no box overlaps another
// and no relationship line runs through a box it does not join.
TEST_F(ERModel, PlacedBoxesKeepApartAndLinesKeepOffOtherBoxes) {
  const QList<TFk> none;
  struct TTable {
    const char* name;
    QStringList cols, pks;
    QList<TFk> fks;
  };
  // Some children come before their parents (products before categories and suppliers, orders
  // before employees), so orphans must pair as the parents arrive. The eight relationships are two
  // each from products, orders and order_lines, plus employees to itself and shipments to orders.
  const QList<TTable> shop = {
      {"customers", {"id", "name", "city", "country"}, {"id"}, none},
      {"products", {"id", "title", "price", "category_id", "supplier_id"}, {"id"},
       {{"category_id", "categories", "id"}, {"supplier_id", "suppliers", "id"}}},
      {"categories", {"id", "name"}, {"id"}, none},
      {"orders", {"id", "customer_id", "employee_id", "placed"}, {"id"},
       {{"customer_id", "customers", "id"}, {"employee_id", "employees", "id"}}},
      {"order_lines", {"order_id", "product_id", "qty", "price"}, {"order_id", "product_id"},
       {{"order_id", "orders", "id"}, {"product_id", "products", "id"}}},
      {"suppliers", {"id", "name", "country"}, {"id"}, none},
      {"employees", {"id", "name", "boss_id"}, {"id"}, {{"boss_id", "employees", "id"}}},
      {"shipments", {"id", "order_id", "sent"}, {"id"}, {{"order_id", "orders", "id"}}},
  };
  // Three view widths, the narrowest forcing boxes onto more rows.
  for (int width : {3000, 9375, 20000}) {
    TERModel m;
    for (const TTable& t : shop) {
      TTableRect* box = MakeBox(t.name, {0, 0, 10, 10}, t.cols, t.pks, t.fks);
      m.AddBox(box);
      m.PlaceBox(box, width);
    }
    ASSERT_EQ(m.Relations().size(), 8);
    m.RouteAll();
    ExpectTidy(m, "view " + std::to_string(width));
  }
}

// ---- The file ----------------------------------------------------------------------------------

namespace {

// The header of a diagram file, built field by field as the format says.
QByteArray Header(double version, const QString& dsn, const QString& user, qint32 zoomSteps, double zoom) {
  QByteArray b;
  QDataStream s(&b, QIODevice::WriteOnly);
  // Numbers are little-endian, and the version and zoom are written as 8-byte doubles.
  s.setByteOrder(QDataStream::LittleEndian);
  s.setFloatingPointPrecision(QDataStream::DoublePrecision);
  // A string is its UTF-8 byte count as a 32-bit integer followed by the raw bytes, with no
  // terminator.
  auto text = [&](const QString& t) {
    const QByteArray u = t.toUtf8();
    s << qint32(u.size());
    s.writeRawData(u.constData(), int(u.size()));
  };
  // The version comes first, then tags 100 to 107, each followed by its value.
  s << version << qint32(100) << qint32(14737600) << qint32(101);
  text(dsn);
  s << qint32(102);
  text(user);
  s << qint32(103) << qint32(1) << qint32(104) << qint32(0) << qint32(105) << qint32(0) << qint32(106) << zoomSteps
    << qint32(107) << zoom;
  return b;
}

// Each value becomes four little-endian bytes, to be appended after Header.
QByteArray Ints(std::initializer_list<qint32> values) {
  QByteArray b;
  QDataStream s(&b, QIODevice::WriteOnly);
  s.setByteOrder(QDataStream::LittleEndian);
  for (qint32 v : values)
    s << v;
  return b;
}

QByteArray Save(const TERModel& m) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  // SaveToFile returns the number of bytes it wrote, which must match what reached the buffer.
  const int n = m.SaveToFile(buf);
  EXPECT_EQ(n, bytes.size());
  return bytes;
}

int Load(TERModel& m, const QByteArray& bytes, bool* ok) {
  QBuffer buf;
  buf.setData(bytes);
  buf.open(QIODevice::ReadOnly);
  // The login callback always returns nullptr, so a file naming another data source can never
  // reconnect. The result is the count that tests compare with the bytes given.
  return m.LoadFromFile(buf, [](const QString&, const QString&) { return nullptr; }, ok);
}

class ERFile : public ::testing::Test {
protected:
  void SetUp() override {
    Prompts().Clear();
    // Each test gets a new SQLite data source, opened without a login dialog.
    dsn = NewSqliteDsn(nullptr, QStringLiteral("er"));
    db = std::make_unique<TDirectDB>(nullptr, QString(), QString(), dsn, true, TDirectDB::TNoLoginDialog{});
    ASSERT_TRUE(db->IsConnected());
  }
  QString dsn;
  std::unique_ptr<TDirectDB> db;
};

} // namespace

TEST_F(ERFile, EmptyDiagramIsTheHeaderAndTwoEmptyBlocks) {
  TERModel m;
  m.Connection = db.get();
  // After the header come two blocks, tagged 108 120 and 109 550, each with a count of 0.
  const QByteArray expected = Header(3.7, dsn, db->GetUserID(), 0, 1.0) + Ints({108, 120, 0, 109, 550, 0});
  EXPECT_EQ(Save(m), expected);
  TERModel r;
  r.Connection = db.get();
  bool ok = false;
  // The load must consume every byte and, since the data source and user match the connection, ask
  // no question.
  EXPECT_EQ(Load(r, expected, &ok), expected.size());
  EXPECT_TRUE(ok);
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << "same data source and user: no question";
}

// A well-formed diagram whose parent has thousands of key entries, with a foreign key to each in
// the child, is saved and read back whole: every pair once, as it was.
TEST_F(ERFile, ThousandsOfKeyEntriesReadBackEveryPairOnce) {
  constexpr int K = 3000;
  QStringList cols;
  QList<TFk> fks;
  for (int i = 0; i < K; ++i) {
    cols << QStringLiteral("c%1").arg(i);
    fks.append({QStringLiteral("r%1").arg(i), QStringLiteral("P"), QStringLiteral("c%1").arg(i)});
  }
  TERModel m;
  m.Connection = db.get();
  // Every column of P is also a key entry, so P has 3000 key entries.
  m.AddBox(MakeBox("P", {0, 0, 100, 100}, cols, cols));
  m.AddBox(MakeBox("C", {500, 0, 600, 100}, {}, {}, fks));
  ASSERT_EQ(m.Relations().size(), K);
  m.RouteAll();
  const QByteArray bytes = Save(m);

  TERModel r;
  r.Connection = db.get();
  bool ok = false;
  EXPECT_EQ(Load(r, bytes, &ok), bytes.size());
  ASSERT_TRUE(ok);
  ASSERT_EQ(r.Relations().size(), K);
  QSet<QString> labels;
  for (const TRelationLineCollection* rel : r.Relations()) {
    // Each relationship read back pairs a key entry with the foreign key that names that same
    // column.
    EXPECT_EQ(rel->PK->PKFieldName, rel->FK->PKColumnName);
    labels << rel->Label();
  }
  EXPECT_EQ(labels.size(), K) << "every key paired once";
  // A sample every 500 relationships checks that the order read back matches the saved order.
  for (int i = 0; i < K; i += 500)
    EXPECT_EQ(r.Relations()[i]->Label(), m.Relations()[i]->Label()) << i;
}

TEST_F(ERFile, SqliteSchemaRoundTrip) {
  // lines has a two-column key to orders, orders refers to customer, and emp refers to itself.
  for (const char* sql :
       {"create table customer (id integer primary key, name varchar(40))",
        "create table orders (k integer, id integer, cust integer references customer(id), primary key (k, id))",
        "create table lines (n integer primary key, ok integer, oid integer, foreign key (ok, oid) references orders(k, id))",
        "create table emp (id integer primary key, boss integer references emp(id))"})
    ASSERT_TRUE(db->ExecSQL(sql)) << sql;
  TERModel m;
  m.Connection = db.get();
  // lines is added before orders, so it waits as an orphan until orders arrives.
  for (const char* t : {"lines", "customer", "orders", "emp"})
    ASSERT_TRUE(m.AddTable(QString(), t, 7000)) << t;
  // A table already in the model is refused with nullptr.
  EXPECT_EQ(m.AddTable(QString(), "orders", 7000), nullptr) << "one box per table";
  EXPECT_EQ(m.Boxes()[0]->GetRect().left, 225);
  // lines -> orders (two columns), orders -> customer, emp -> emp.
  EXPECT_EQ(m.Relations().size(), 4);
  EXPECT_EQ(m.Orphans().Count(), 0);
  // The settings are moved off their defaults so the round trip shows they are written; 0.875 is
  // exact in binary, so the float comparison holds.
  m.Settings.ShowDataTypes = true;
  m.Settings.ZoomSteps = -1;
  m.Settings.Zoom = 0.875f;
  m.Settings.BackColor = 0x00112233;
  // A box is moved by hand so its position is not the one placement would give it again.
  m.Boxes()[1]->SetRect({3000, 4000, 3600, 4400});
  m.RouteAll();
  const QByteArray bytes = Save(m);

  TERModel r;
  r.Connection = db.get();
  bool ok = false;
  EXPECT_EQ(Load(r, bytes, &ok), bytes.size());
  ASSERT_TRUE(ok);
  ASSERT_EQ(r.Boxes().size(), m.Boxes().size());
  for (int i = 0; i < m.Boxes().size(); ++i) {
    EXPECT_EQ(r.Boxes()[i]->QualifiedName(), m.Boxes()[i]->QualifiedName());
    EXPECT_EQ(r.Boxes()[i]->GetRect(), m.Boxes()[i]->GetRect());
    EXPECT_EQ(r.Boxes()[i]->ColumnCount(), m.Boxes()[i]->ColumnCount());
  }
  ASSERT_EQ(r.Relations().size(), m.Relations().size());
  for (int i = 0; i < m.Relations().size(); ++i) {
    EXPECT_EQ(r.Relations()[i]->Label(), m.Relations()[i]->Label());
    EXPECT_EQ(r.Relations()[i]->Lines, m.Relations()[i]->Lines);
  }
  EXPECT_EQ(r.Settings.BackColor, 0x00112233u);
  EXPECT_TRUE(r.Settings.ShowDataTypes);
  EXPECT_EQ(r.Settings.ZoomSteps, -1);
  EXPECT_EQ(r.Settings.Zoom, 0.875f);
  // Saving the loaded model must reproduce the file byte for byte.
  EXPECT_EQ(Save(r), bytes) << "saved again, byte for byte";
}

TEST_F(ERFile, TruncatedAndHostileFilesLeaveTheModelConsistent) {
  ASSERT_TRUE(db->ExecSQL("create table p (id integer primary key)"));
  ASSERT_TRUE(db->ExecSQL("create table c (pid integer references p(id))"));
  TERModel m;
  m.Connection = db.get();
  m.AddTable(QString(), "p", 7000);
  m.AddTable(QString(), "c", 7000);
  m.RouteAll();
  const QByteArray good = Save(m);
  // Every truncation: no crash, no fault reported as success, nothing dangling.
  for (int len = 0; len < good.size(); len += 3) {
    TERModel r;
    r.Connection = db.get();
    r.AddTable(QString(), "p", 7000);
    // p's box is selected first, so a failed load must not leave the selection or any relationship
    // pointing at a box that is gone.
    r.Selection().append(TSelectedTable{r.Boxes()[0], {}});
    bool ok = true;
    Load(r, good.left(len), &ok);
    EXPECT_FALSE(ok) << "cut at " << len;
    for (const TSelectedTable& s : r.Selection())
      EXPECT_TRUE(r.Boxes().contains(s.Box)) << "cut at " << len;
    for (TRelationLineCollection* rel : r.Relations())
      EXPECT_TRUE(r.Boxes().contains(rel->Parent) && r.Boxes().contains(rel->Child)) << "cut at " << len;
  }
  const int headerSize = int(Header(3.7, dsn, db->GetUserID(), 0, 1.0).size());
  // The cases are: version 3.6 is refused; overwriting the tag that follows the value of tag 103
  // (tag 104) is still read; a box count of 0x7fffffff must fail; a box record whose tag after
  // four values is 202 fails; and two relationships between unknown boxes must each consume their
  // five segments, so the second one and the end of the file are still read in step.
  struct TCase {
    const char* name;
    QByteArray bytes;
    bool ok;
    QString box;
  } cases[] = {
      {"older version refused", Header(3.6, dsn, db->GetUserID(), 0, 1.0) + good.mid(headerSize), false, ""},
      {"header tags are not checked",
       [&] { QByteArray b = good; b.replace(8 + 4 + 4 + 4 + 4 + dsn.toUtf8().size() + 4 + 4 + db->GetUserID().toUtf8().size() + 4 + 4, 4, Ints({0})); return b; }(),
       true, "the header tag of show data types may be anything"},
      {"huge box count", Header(3.7, dsn, db->GetUserID(), 0, 1.0) + Ints({108, 120, 0x7fffffff}), false, ""},
      {"second tag 202", Header(3.7, dsn, db->GetUserID(), 0, 1.0) + Ints({108, 120, 1, 200, 1, 2, 3, 4, 202, 0, 0, 0, 0, 0, 0, 0, 0}), false, ""},
      {"relation to an unknown box consumes its segments",
       Header(3.7, dsn, db->GetUserID(), 0, 1.0) + Ints({108, 120, 0, 109, 550, 2, 551, 1}) + "x" + Ints({552, 1}) + "y" +
           [] { QByteArray s; for (int i = 0; i < 5; ++i) s += Ints({575, 0, 0, 576, 0, 0, 577, 0}); return s; }() +
           Ints({551, 1}) + "z" + Ints({552, 1}) + "w" +
           [] { QByteArray s; for (int i = 0; i < 5; ++i) s += Ints({575, 0, 0, 576, 0, 0, 577, 0}); return s; }(),
       true, ""},
  };
  for (const TCase& k : cases) {
    Prompts().Clear();
    TERModel r;
    r.Connection = db.get();
    // ok starts at the opposite of the expected result, so a Load that never sets it fails the
    // check.
    bool ok = !k.ok;
    Load(r, k.bytes, &ok);
    EXPECT_EQ(ok, k.ok) << k.name;
  }
  Prompts().Clear();
  TERModel newer;
  newer.Connection = db.get();
  bool ok = false;
  // Version 3.8 gets exactly one incompatibility question and is then read as usual.
  Load(newer, Header(3.8, dsn, db->GetUserID(), 0, 1.0) + good.mid(headerSize), &ok);
  EXPECT_TRUE(ok) << "a newer version is read on";
  EXPECT_EQ(Prompts().AskedTexts(),
            QStringList{"The file version of this .KER file is incompatible with this version of Korvel."});
}

TEST_F(ERFile, AnotherDataSourceReconnectsOrLeavesTheDiagram) {
  TERModel m;
  m.Connection = db.get();
  // The header names another data source and user, which differ from the fixture's connection.
  const QByteArray other = Header(3.7, "elsewhere", "someone", 0, 1.0) + Ints({108, 120, 0, 109, 550, 0});
  m.AddBox(MakeBox("kept", {0, 0, 10, 10}, {}, {}));
  QStringList asked;
  QBuffer buf;
  buf.setData(other);
  buf.open(QIODevice::ReadOnly);
  bool ok = true;
  // The callback records the data source and user it is asked for, and refuses the login by
  // returning nullptr.
  m.LoadFromFile(buf, [&](const QString& d, const QString& u) { asked << d << u; return nullptr; }, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(asked, (QStringList{"elsewhere", "someone"}));
  EXPECT_EQ(m.Boxes().size(), 1) << "a failed login replaces nothing";
  EXPECT_EQ(m.Connection, db.get());
}

TEST_F(ERFile, AConnectionStringIsWrittenWithoutItsPassword) {
  // Connected by a connection string whose password the drivers could read two ways: the file
  // holds none of it, and the same connection reads the file back without a new login.
  TDirectDB byString(nullptr, "-1", "-1", "DSN=" + dsn + ";PWD={Tok9abc;Tail=Tok9tail", true,
                     TDirectDB::TNoLoginDialog{});
  ASSERT_TRUE(byString.IsConnected());
  TERModel m;
  m.Connection = &byString;
  m.AddBox(MakeBox("kept", {0, 0, 10, 10}, {}, {}));
  const QByteArray bytes = Save(m);
  // No part of the password value may reach the file, though the data source name must.
  EXPECT_FALSE(bytes.contains("Tok")) << bytes.toStdString();
  EXPECT_TRUE(bytes.contains(dsn.toUtf8()));
  TERModel r;
  r.Connection = &byString;
  QBuffer buf;
  buf.setData(bytes);
  buf.open(QIODevice::ReadOnly);
  bool ok = false;
  QStringList asked;
  // Reading the file back on the same connection must not call the login callback.
  r.LoadFromFile(buf, [&](const QString& d, const QString& u) { asked << d << u; return nullptr; }, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(asked, QStringList()) << "the same connection";
  EXPECT_EQ(r.Boxes().size(), 1);
}

TEST_F(ERFile, AFileHoldingTheWholeStringOpensInTheSameSourceWithoutALogin) {
  // Written before passwords were removed from it: the file holds the password the connection
  // logged in with, or one in another form.
  TDirectDB byString(nullptr, "-1", "-1", "DSN=" + dsn + ";PWD={se;cret}", true, TDirectDB::TNoLoginDialog{});
  ASSERT_TRUE(byString.IsConnected());
  // The file holds either the connection's full DSN or that DSN with a different password
  // appended; both must count as the same source.
  for (const QString& written : {byString.GetDSN(), byString.GetDSN() + ";Password=other"}) {
    TERModel r;
    r.Connection = &byString;
    QBuffer buf;
    buf.setData(Header(3.7, written, byString.GetUserID(), 0, 1.0) + Ints({108, 120, 0, 109, 550, 0}));
    buf.open(QIODevice::ReadOnly);
    bool ok = false;
    QStringList asked;
    r.LoadFromFile(buf, [&](const QString& d, const QString& u) { asked << d << u; return nullptr; }, &ok);
    EXPECT_TRUE(ok) << written.toStdString();
    EXPECT_EQ(asked, QStringList()) << written.toStdString();
    EXPECT_EQ(r.Connection, &byString);
    EXPECT_TRUE(Prompts().Asked().isEmpty()) << "opens without any question";
  }
}

TEST(ERFilePg, PostgresSchemaRelationsSavedAndReopened) {
  KORVEL_REQUIRE_PG();
  const QString dsn = NewPgDatabaseDsn(QStringLiteral("er"));
  ASSERT_FALSE(dsn.isEmpty());
  const TPgInfo pg = PgInfo();
  TDirectDB db(nullptr, pg.User, pg.Password, dsn, true, TDirectDB::TNoLoginDialog{});
  ASSERT_TRUE(db.IsConnected());
  for (const char* sql :
       {"create table dept (id integer primary key, name varchar(30))",
        "create table emp (id integer primary key, dept integer references dept(id), boss integer references emp(id))",
        "create table proj (a integer, b integer, primary key (a, b))",
        "create table work (emp integer references emp(id), pa integer, pb integer, foreign key (pa, pb) references proj(a, b))"})
    ASSERT_TRUE(db.ExecSQL(sql)) << sql;
  TERModel m;
  m.Connection = &db;
  // The tables come in this order so that work and emp wait for their parents.
  for (const char* t : {"work", "emp", "dept", "proj"})
    ASSERT_TRUE(m.AddTable("public", t, 7000)) << t;
  QStringList labels;
  // Each label reads parent, then the relationship's own Label, then child; sorting makes the
  // comparison independent of pairing order.
  for (auto* r : m.Relations())
    labels << r->Parent->GetTable()->getName() + ":" + r->Label() + ":" + r->Child->GetTable()->getName();
  labels.sort();
  // There are five relationships: two single-column references from emp, one from work to emp, and
  // the two-column key from work to proj counted once per column.
  EXPECT_EQ(labels, (QStringList{"dept:id = dept:emp", "emp:id = boss:emp", "emp:id = emp:work", "proj:a = pa:work",
                                 "proj:b = pb:work"}));
  EXPECT_EQ(m.Orphans().Count(), 0);
  m.RouteAll();
  const QByteArray bytes = Save(m);
  TERModel r;
  r.Connection = &db;
  bool ok = false;
  Load(r, bytes, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(r.Relations().size(), m.Relations().size());
  // After the reload, saving again must give the same bytes as the first save.
  EXPECT_EQ(Save(r), bytes);
}
