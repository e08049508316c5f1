/*
 * Keeps an ER diagram's state: table boxes in drawing order, relationship line collections, child
 * boxes whose parent table is not in the diagram yet (orphans), the selection, and the master
 * chosen in add-relation mode. A new table goes through AddTable, then AddBox, then
 * BuildRelations, which links its foreign keys to parents already present, files the rest as
 * orphans and links children that were waiting for it; PlaceBox then sizes every box and searches
 * a grid of positions with FreeAt. Deleting a table removes its relationships first and returns
 * database-backed children to the orphans. SaveToFile and LoadFromFile share one field order:
 * tagged settings, then boxes, then relationships by qualified name.
 */
#include "design/ERModel.h"

#include "core/Filemgr.h"
#include "core/Glob.h"
#include "core/ORVExcep.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"

#include <QStringList>
#include <QtAlgorithms>
#include <cmath>
#include <map>
#include <memory>

namespace {
const QString FormatError = QStringLiteral(
    "ERROR: File is not in the expected format. Read FAILED. Run Korvel in debug mode to get further "
    "information.");
}

TERModel::~TERModel() {
  // CancelAddRelation runs first because it frees a pending key made only for the model, which no
  // table's key list holds yet and which Clear does not touch.
  CancelAddRelation();
  Clear();
}

void TERModel::Clear() {
  // The selection and the selected relationship are emptied before anything is freed, so neither
  // points at a deleted object.
  m_selection.clear();
  SelectedRelation = nullptr;
  m_orphans.Clear();
  // Relationships are freed before the boxes they join.
  qDeleteAll(m_relations);
  m_relations.clear();
  qDeleteAll(m_boxes);
  m_boxes.clear();
}

// ---- Adding and removing ------------------------------------------------------------------------

TTableRect* TERModel::AddTable(const QString& owner, const QString& name, int viewWidth) {
  // An owner is compared only when the connection uses owners, so "" and "dbo" both match an
  // existing box of that name on a connection without owners.
  if (FindTableByName(owner, name))
    return nullptr;
  SetBusy(true);
  auto* box = new TTableRect(Connection, 225, 225);
  box->LoadTable(owner, name, Plugin);
  DebugLog(QStringLiteral("Received a message to add ") + (owner.isEmpty() ? name : owner + u'.' + name) +
           QStringLiteral(" and added ") + box->QualifiedName());
  // AddBox runs before PlaceBox so the new box's relationship lines already exist when PlaceBox
  // checks lines against boxes.
  AddBox(box);
  PlaceBox(box, viewWidth);
  SetBusy(false);
  return box;
}

void TERModel::AddBox(TTableRect* box) {
  m_boxes.append(box);
  BuildRelations(box);
}

void TERModel::SizeBoxes() {
  TERDisplayOptions o;
  o.ShowKeys = Settings.ShowKeys;
  o.ShowDataTypes = Settings.ShowDataTypes;
  const TTextMeasurer measure =
      Measure ? Measure : TTextMeasurer([](const QString& t) { return QSize(70 * int(t.size()), 140); });
  for (TTableRect* b : m_boxes)
    b->CalcSize(measure, o);
}

bool TERModel::LineThroughForeignBox() const {
  // Compares every relationship with every box and returns at the first crossing found.
  for (const TRelationLineCollection* r : m_relations)
    for (const TTableRect* b : m_boxes)
      if (b != r->Parent && b != r->Child && r->Crosses(b->Footprint()))
        return true;
  return false;
}

bool TERModel::FreeAt(TTableRect* box, const TERRect& r, bool withLines, int* skipTo) {
  // The footprint reaches above the box rectangle by the title height, so the test moves the title
  // along with r.
  const int titleHeight = box->GetRect().top - box->Footprint().top;
  const TERRect f{r.left, r.top - titleHeight, r.right, r.bottom};
  for (const TTableRect* b : m_boxes) {
    if (b == box)
      continue;
    const TERRect o = b->Footprint();
    // Boxes count as overlapping when they come within BoxGap of each other on both axes, not only
    // when they touch.
    if (f.left < o.right + BoxGap && o.left < f.right + BoxGap && f.top < o.bottom + BoxGap &&
        o.top < f.bottom + BoxGap) {
      if (skipTo)
        *skipTo = o.right + BoxGap + 1;
      return false;
    }
  }
  if (!withLines)
    return true;
  // The line test moves the box to r and reroutes every line; on failure the box is left there,
  // and PlaceBox sets its final place afterwards.
  box->SetRect(r);
  RouteAll();
  // Every line against every box while that is cheap; on large diagrams the lines that can have
  // moved (those of the box and of its neighbours) and every line against the box.
  const bool all = qint64(m_relations.size()) * m_boxes.size() <= 50000;
  QSet<const TTableRect*> near{box};
  if (!all)
    for (const TRelationLineCollection* l : box->Relations())
      near << l->Parent << l->Child;
  for (const TRelationLineCollection* l : m_relations) {
    // Unmoved lines are tested only against the box being placed, since their routes are the same
    // as before.
    const bool moved = all || near.contains(l->Parent) || near.contains(l->Child);
    for (const TTableRect* b : m_boxes)
      if ((moved || b == box) && b != l->Parent && b != l->Child && l->Crosses(b->Footprint()))
        return false;
  }
  return true;
}

void TERModel::PlaceBox(TTableRect* box, int viewWidth) {
  // Sizing first makes w, h and the title height reflect the current settings and measurer.
  SizeBoxes();
  const TERRect size = box->GetRect();
  const int w = size.right - size.left, h = size.bottom - size.top;
  const int titleHeight = size.top - box->Footprint().top;
  constexpr int Origin = 225, Step = 250;
  int lowest = Origin;
  for (const TTableRect* b : m_boxes)
    if (b != box)
      lowest = qMax(lowest, b->GetRect().bottom);
  // Below every box a row is free of boxes; a few rows more give lines room.
  const int lastTop = lowest + BoxGap + titleHeight + 4 * (h + BoxGap + titleHeight);
  TERRect firstFree{};
  bool haveFree = false;
  // Within the view's width first; when lines leave no place there, rows twice, four and eight
  // times as wide.
  const int width = qMax(viewWidth, Origin + w + BoxGap);
  // widen takes the values 1, 2, 4 and 8.
  for (int widen = 1; widen <= 8; widen *= 2) {
    const int limit = width * widen; // a row holds boxes whose right edge is within
    for (int top = Origin; top <= lastTop; top += Step)
      for (int left = Origin; left + w <= limit;) {
        const TERRect r{left, top, left + w, top + h};
        int skipTo = left + Step;
        // The cheap box-only test runs first; the line test runs only at places that are already
        // free of boxes.
        if (!FreeAt(box, r, false, &skipTo)) {
          // qMax keeps the step at least Step when the blocking box ends before left + Step.
          left = qMax(left + Step, skipTo);
          continue;
        }
        // The first box-free place is kept as the fallback for when no place also satisfies the
        // lines.
        if (!haveFree) {
          firstFree = r;
          haveFree = true;
        }
        // On success the box is already at r with every line routed, because FreeAt moved it
        // there.
        if (FreeAt(box, r, true, nullptr))
          return;
        left += Step;
      }
  }
  // When not even a box-free place was found, the box goes one step below the last row searched.
  box->SetRect(haveFree ? firstFree : TERRect{Origin, lastTop + Step, Origin + w, lastTop + Step + h});
  RouteAll();
}

QString TERModel::OwnerKey(const QString& owner) const {
  // Empty when there is no connection, when the connection has no owners, or when the owner is
  // blank (for example "  "); otherwise the owner as given, untrimmed.
  return Connection && Connection->UsesOwners() ? owner.trimmed().isEmpty() ? QString() : owner : QString();
}

void TERModel::BuildRelations(TTableRect* box) {
  // One matcher per pair of boxes for the whole call: a child with many keys to one parent pairs
  // them in linear time.
  std::map<std::pair<TTableRect*, TTableRect*>, std::unique_ptr<TKeyMatcher>> matchers;
  auto make = [&](TTableRect* parent, TTableRect* child) {
    // The map owns each matcher and frees all of them when the call returns.
    auto& m = matchers[{parent, child}];
    if (!m)
      m = std::make_unique<TKeyMatcher>(parent, child);
    try {
      m_relations.append(new TRelationLineCollection(parent, child, m.get()));
      return true;
    } catch (const Exception& e) {
      DebugLog(QStringLiteral("An exception was caught. Message is: ") + e.Message);
      return false;
    }
  };
  TDBTableHolder* h = box->GetTable() ? box->GetTable()->getHolder() : nullptr;
  if (h && h->FKFieldList) {
    const QList<TFKField*> fks = *h->FKFieldList;
    for (TFKField* fk : fks) {
      if (TTableRect* parent = FindTableByName(fk->PKTableOwner, fk->PKTableName)) {
        // The first relationship that fails ends the whole call, including the claiming of waiting
        // children below.
        if (!make(parent, box))
          return;
      } else {
        // The child waits under the parent's owner key and name until a box of that table arrives.
        m_orphans.AddOrphan(OwnerKey(fk->PKTableOwner), fk->PKTableName, box);
      }
    }
  }
  // Children that named this table as parent are taken out of the orphan list and linked as its
  // children, stopping at the first that fails.
  const QList<TTableRect*> waiting = m_orphans.TakeDependents(OwnerKey(box->Owner()), box->Name());
  for (TTableRect* child : waiting)
    if (!make(box, child))
      break;
}

void TERModel::DeleteRelation(TRelationLineCollection* relation, bool keepDatabaseFK) {
  // Both ends drop the relationship, passing keepDatabaseFK, before it leaves the list and is
  // freed.
  relation->Parent->DeleteARelation(relation, keepDatabaseFK);
  relation->Child->DeleteARelation(relation, keepDatabaseFK);
  const qsizetype at = m_relations.indexOf(relation);
  if (at < 0) {
    ShowMessage(QStringLiteral("Index is -1"));
    return;
  }
  m_relations.removeAt(at);
  if (SelectedRelation == relation)
    SelectedRelation = nullptr;
  delete relation;
}

void TERModel::DeleteATable(TTableRect* box) {
  if (!m_boxes.contains(box)) {
    ShowMessage(QStringLiteral("Table does not exist in the collection"));
    return;
  }
  // One removal can shorten the list by two (a table related to itself): take the last each time.
  while (!box->Relations().isEmpty()) {
    TRelationLineCollection* r = box->Relations().last();
    // Counts as from the database when it has a key that was not created only in the model.
    const bool fromDatabase = r->PK && !r->PK->ModelOnly;
    // Only relationships where this box is the parent are re-filed: the child waits for a table of
    // this owner key and name, so adding it again relinks them through BuildRelations.
    if (r->Child != box && fromDatabase)
      m_orphans.AddOrphan(OwnerKey(box->Owner()), box->Name(), r->Child);
    // The child keeps the foreign key it read from the database, so that the line comes back
    // when the parent is added again.
    DeleteRelation(r, true);
  }
  // A pending master that is this box is cancelled so m_master does not point at the freed box.
  if (m_master == box)
    CancelAddRelation();
  // Removes the box from the orphan entries before it is freed.
  m_orphans.RemoveTable(box);
  m_boxes.removeOne(box);
  // Walks backwards so removeAt does not skip the entry after a removed one.
  for (qsizetype i = m_selection.size() - 1; i >= 0; --i)
    if (m_selection[i].Box == box)
      m_selection.removeAt(i);
  delete box;
}

// ---- Looking up ---------------------------------------------------------------------------------

TTableRect* TERModel::FindTableAt(int x, int y) const {
  // Searches from the end of the list, which is drawn last and so lies on top, so the topmost box
  // under the point wins.
  for (qsizetype i = m_boxes.size() - 1; i >= 0; --i)
    if (m_boxes[i]->ContainsPoint(x, y))
      return m_boxes[i];
  return nullptr;
}

TRelationLineCollection* TERModel::FindRelationAt(int x, int y) const {
  // Searches relationships in reverse list order, like FindTableAt, and returns the first whose
  // HitTest accepts the point.
  for (qsizetype i = m_relations.size() - 1; i >= 0; --i)
    if (m_relations[i]->HitTest(x, y))
      return m_relations[i];
  return nullptr;
}

TTableRect* TERModel::FindTable(const QString& qualifiedName) const {
  for (TTableRect* b : m_boxes)
    if (b->QualifiedName() == qualifiedName)
      return b;
  return nullptr;
}

TTableRect* TERModel::FindTableByName(const QString& owner, const QString& name) const {
  const QString key = OwnerKey(owner);
  for (TTableRect* b : m_boxes)
    if (b->Name() == name && (key.isEmpty() || OwnerKey(b->Owner()) == key))
      return b;
  return nullptr;
}

bool TERModel::IsSelected(const TTableRect* box) const {
  for (const TSelectedTable& s : m_selection)
    if (s.Box == box)
      return true;
  return false;
}

void TERModel::RouteAll() {
  for (TRelationLineCollection* r : m_relations)
    r->CalculateLines();
}

// ---- Commands -----------------------------------------------------------------------------------

void TERModel::SelectAll() {
  m_selection.clear();
  for (TTableRect* b : m_boxes)
    m_selection.append({b, b->GetRect()});
}

bool TERModel::DeleteSelectedBoxes() {
  if (m_selection.isEmpty())
    return false;
  while (!m_selection.isEmpty()) {
    // The entry is taken off before the delete; DeleteATable also removes any other entries for
    // the same box, so the loop ends when the list is empty.
    TTableRect* box = m_selection.takeLast().Box;
    DeleteATable(box);
  }
  return true;
}

void TERModel::SendToBack() {
  if (m_selection.isEmpty())
    return;
  // Only the first selected box moves, and it swaps places with the back box: selecting C in [A,
  // B, C] gives [C, B, A].
  const qsizetype at = m_boxes.indexOf(m_selection.first().Box);
  if (at > 0)
    m_boxes.swapItemsAt(at, 0);
}

void TERModel::BringToFront() {
  if (m_selection.isEmpty())
    return;
  const qsizetype at = m_boxes.indexOf(m_selection.first().Box);
  // Swaps the first selected box with the front box; nothing happens when it is already last or
  // not in the list.
  if (at >= 0 && at != m_boxes.size() - 1)
    m_boxes.swapItemsAt(at, m_boxes.size() - 1);
}

void TERModel::CancelAddRelation() {
  // The key is freed only when it was created here and no table's key list has taken it.
  if (m_masterPKIsNew)
    delete m_masterPK;
  m_master = nullptr;
  m_masterPK = nullptr;
  m_masterPKIsNew = false;
}

bool TERModel::ChooseMaster(TTableRect* box) {
  if (!box || !box->GetCurrentColumn() || !box->GetTable())
    return false;
  // Cancelling first frees an earlier pending key and leaves m_masterPK empty, which the search
  // below relies on.
  CancelAddRelation();
  TDBTableHolder* h = box->GetTable()->getHolder();
  // A table with no key list gets an empty one, so ChooseDetail can always append to the master's
  // list.
  if (!h->PKFieldList)
    h->PKFieldList = new QList<TPKField*>;
  const QString column = box->GetCurrentColumn()->FieldName;
  for (TPKField* pk : *h->PKFieldList)
    if (pk->PKFieldName == column) {
      m_masterPK = pk;
      break;
    }
  // No key exists on the chosen column: a model-only key is made and owned here until ChooseDetail
  // hands it to the table.
  if (!m_masterPK) {
    m_masterPK = new TPKField;
    m_masterPK->PKFieldName = column;
    m_masterPK->ModelOnly = true;
    m_masterPKIsNew = true;
  }
  m_master = box;
  return true;
}

bool TERModel::ChooseDetail(TTableRect* box) {
  if (!m_master || !box || !box->GetCurrentColumn() || !box->GetTable())
    return false;
  // Relies on ChooseMaster having succeeded: m_master then has a table, and its holder a key list.
  TDBTableHolder* mh = m_master->GetTable()->getHolder();
  TDBTableHolder* dh = box->GetTable()->getHolder();
  DebugLog(QStringLiteral("Parent Table field name = ") + m_masterPK->PKFieldName);
  // From here the master's key list holds the key, so CancelAddRelation must no longer free it.
  const bool appendedPK = !mh->PKFieldList->contains(m_masterPK);
  if (appendedPK)
    mh->PKFieldList->append(m_masterPK);
  m_masterPKIsNew = false;
  if (!dh->FKFieldList)
    dh->FKFieldList = new QList<TFKField*>;
  // A model-only foreign key from the current column to the master's owner, table and key column.
  auto* fk = new TFKField;
  fk->FKColumnName = box->GetCurrentColumn()->FieldName;
  fk->PKTableOwner = mh->Owner;
  fk->PKTableName = mh->TableName;
  fk->PKColumnName = m_masterPK->PKFieldName;
  fk->ModelOnly = true;
  DebugLog(QStringLiteral("Child Table field name = ") + fk->FKColumnName);
  dh->FKFieldList->append(fk);
  try {
    // The new relationship is built without a key matcher, unlike in BuildRelations and
    // ReadLineCollection.
    m_relations.append(new TRelationLineCollection(m_master, box));
  } catch (const Exception& e) {
    // On failure the foreign key is taken back and freed, and so is the key if this call appended
    // it.
    dh->FKFieldList->removeOne(fk);
    delete fk;
    if (appendedPK) {
      mh->PKFieldList->removeOne(m_masterPK);
      delete m_masterPK;
    }
    DebugLog(QStringLiteral("An exception was caught. Message is: ") + e.Message);
  }
  // Add-relation mode ends whether or not the relationship was built, and the result is true in
  // both cases.
  m_master = nullptr;
  m_masterPK = nullptr;
  return true;
}

QString TERModel::CreateScript() const {
  QStringList scripts;
  for (const TSelectedTable& s : m_selection)
    scripts << s.Box->GetTable()->getCreateTableScript(Connection, Plugin, false);
  return scripts.join(QStringLiteral("\n\n\n"));
}

QString TERModel::DumpState() const {
  // Lists each selected table's fields, keys and relationships, then the orphan entries, with CRLF
  // line ends.
  const QString nl = QStringLiteral("\r\n");
  QString t = QStringLiteral("--------------   E/R DIAGRAM STATE DUMP STARTED ---------------") + nl;
  for (const TSelectedTable& s : m_selection) {
    TDBTable* table = s.Box->GetTable();
    TDBTableHolder* h = table->getHolder();
    t += QStringLiteral("Table name: ") + table->getQualifiedName() + nl;
    const int nf = h->FieldList ? int(h->FieldList->size()) : 0;
    t += QStringLiteral("Total fields: ") + QString::number(nf) + nl + QStringLiteral("Fields are:") + nl;
    for (int i = 0; i < nf; ++i) {
      const TDBFields* f = h->FieldList->at(i);
      t += f->FieldName + QStringLiteral(" ") + getDataTypeText(f, Connection) +
           (f->ModelOnly ? QStringLiteral(" exists only in model ") : QStringLiteral(" exists in model and database ")) + nl;
    }
    t += QStringLiteral("------ PRIMARY KEYS -------") + nl;
    if (!h->PKFieldList) {
      t += QStringLiteral("There are no Primary keys in this table. PKFieldList is NULL") + nl;
    } else {
      t += QStringLiteral("Total fields in primary key list is ") + QString::number(h->PKFieldList->size()) + nl;
      for (const TPKField* pk : *h->PKFieldList)
        t += pk->PKFieldName + QStringLiteral(", pkName = ") + pk->KeyName + nl;
    }
    t += QStringLiteral("------ FOREIGN KEYS -------") + nl;
    if (!h->FKFieldList) {
      t += QStringLiteral("There are no foreign keys in this table. FKFieldList is NULL") + nl;
    } else {
      t += QStringLiteral("Total fields in foreign key list is ") + QString::number(h->FKFieldList->size()) + nl;
      for (const TFKField* fk : *h->FKFieldList)
        t += fk->FKColumnName + QStringLiteral(" references ") + fk->PKTableName + u'(' + fk->PKColumnName + u')' + nl;
    }
    t += QStringLiteral("------ RELATIONSHIPS -------") + nl;
    const auto& rels = s.Box->Relations();
    if (rels.isEmpty()) {
      t += QStringLiteral("There are no relationships. Relation list is NULL") + nl;
    } else {
      t += QStringLiteral("There are ") + QString::number(rels.size()) + QStringLiteral(" relationships in this table") + nl;
      int n = 0;
      for (const TRelationLineCollection* r : rels)
        t += QStringLiteral("Relation # ") + QString::number(++n) + QStringLiteral(": Parent field = ") +
             r->Parent->QualifiedName() + u'(' + (r->PK ? r->PK->PKFieldName : QString()) +
             QStringLiteral(") <--> Child field = ") + r->Child->QualifiedName() + u'(' +
             (r->FK ? r->FK->FKColumnName : QString()) + u')' + nl;
    }
  }
  t += QStringLiteral("------ Orphan tables -------") + nl;
  if (m_orphans.Count() == 0) {
    t += QStringLiteral("There are no tables in Orphan list. This list is NULL") + nl;
  } else {
    t += QStringLiteral("There are ") + QString::number(m_orphans.Count()) + QStringLiteral(" tables in orphan list") + nl;
    for (const auto& o : m_orphans.Items()) {
      t += QStringLiteral("Following table(s) depend on ") + o.DisplayName() + QStringLiteral(" --> ");
      for (const TTableRect* b : o.Waiting)
        t += b->QualifiedName() + QStringLiteral(", ");
      t += nl;
    }
  }
  return t;
}

// ---- The file -----------------------------------------------------------------------------------

int TERModel::SaveToFile(QIODevice& file) const {
  // Returns the total number of bytes written; each setting follows a tag from 100 to 107, while
  // 108 and 109 are bare section markers.
  int n = WriteFileDouble(file, Version);
  n += WriteFileInt(file, 100) + WriteFileInt(file, qint32(Settings.BackColor));
  n += WriteFileInt(file, 101) +
       WriteFileString(file, Connection ? RemovePasswordAttributes(Connection->GetDSN()) : QString());
  n += WriteFileInt(file, 102) + WriteFileString(file, Connection ? Connection->GetUserID() : QString());
  n += WriteFileInt(file, 103) + WriteFileBool(file, Settings.ShowKeys);
  n += WriteFileInt(file, 104) + WriteFileBool(file, Settings.ShowDataTypes);
  n += WriteFileInt(file, 105) + WriteFileBool(file, Settings.ShowFieldNames);
  n += WriteFileInt(file, 106) + WriteFileInt(file, Settings.ZoomSteps);
  n += WriteFileInt(file, 107) + WriteFileDouble(file, double(Settings.Zoom));
  n += WriteFileInt(file, 108);
  // Tag 120 and the box count, then each box's own record.
  n += WriteFileInt(file, 120) + WriteFileInt(file, qint32(m_boxes.size()));
  for (const TTableRect* b : m_boxes)
    n += b->Write(file);
  n += WriteFileInt(file, 109);
  // Tag 550 and the count, then for each relationship tag 551 with the parent's name, tag 552 with
  // the child's name, and its segments.
  n += WriteFileInt(file, 550) + WriteFileInt(file, qint32(m_relations.size()));
  for (const TRelationLineCollection* r : m_relations) {
    n += WriteFileInt(file, 551) + WriteFileString(file, r->Parent->QualifiedName());
    n += WriteFileInt(file, 552) + WriteFileString(file, r->Child->QualifiedName());
    n += r->WriteSegments(file);
  }
  return n;
}

int TERModel::LoadFromFile(QIODevice& file, const TReconnect& reconnect, bool* ok) {
  if (ok)
    *ok = false;
  int total = 0;
  qint32 tag = 0;
  double version = 0;
  // The version must be a full 8 bytes and finite, or nothing else is read.
  if (ReadFileDouble(file, version) != 8 || !std::isfinite(version)) {
    ShowInfo(FormatError);
    return 0;
  }
  total += 8;
  // The 1e-9 tolerance absorbs rounding of the stored double; older files are refused, while newer
  // ones get a warning and are read on.
  if (version < Version - 1e-9) {
    ShowInfo(QStringLiteral("This file is either corrupted or is was created with the BETA version of Korvel, which is "
                            "not compatible"));
    return total;
  }
  if (version > Version + 1e-9)
    ShowInfo(QStringLiteral("The file version of this .KER file is incompatible with this version of Korvel."));
  // Settings go into a copy and take effect only after the connection question is settled, so a
  // refused login leaves them unchanged.
  TERSettings s = Settings;
  qint32 color = 0;
  QString dsn, user;
  total += ReadFileInt(file, tag) + ReadFileInt(file, color);
  total += ReadFileInt(file, tag) + ReadFileString(file, dsn);
  total += ReadFileInt(file, tag) + ReadFileString(file, user);

  // A file saved before passwords were removed holds the whole string: both are compared without.
  if (!Connection || RemovePasswordAttributes(dsn) != RemovePasswordAttributes(Connection->GetDSN())) {
    TDirectDB* db = reconnect ? reconnect(dsn, user) : nullptr;
    if (!db)
      return total;
    Connection = db;
  } else if (user != Connection->GetUserID()) {
    if (Confirm(QStringLiteral("The user id used to create this ER Diagram previously was ") + user +
                QStringLiteral(", which is not same as the current user. Would you like to re-establish your "
                               "database connection using appropriate user?"))) {
      TDirectDB* db = reconnect ? reconnect(dsn, user) : nullptr;
      if (!db)
        return total;
      Connection = db;
    }
  }
  s.BackColor = quint32(color);
  total += ReadFileInt(file, tag) + ReadFileBool(file, s.ShowKeys);
  total += ReadFileInt(file, tag) + ReadFileBool(file, s.ShowDataTypes);
  total += ReadFileInt(file, tag) + ReadFileBool(file, s.ShowFieldNames);
  total += ReadFileInt(file, tag) + ReadFileInt(file, s.ZoomSteps);
  double zoom = 1.0;
  total += ReadFileInt(file, tag) + ReadFileDouble(file, zoom);
  // A zoom the window cannot draw (damaged file) falls back to 1.
  s.Zoom = std::isfinite(zoom) && zoom > 0.01 && zoom < 100 ? float(zoom) : 1.0f;
  Settings = s;

  // A format fault thrown by either reader is shown to the user and leaves ok false.
  try {
    total += ReadFileInt(file, tag);
    total += ReadTableCollection(file);
    total += ReadFileInt(file, tag);
    total += ReadLineCollection(file);
    if (ok)
      *ok = true;
  } catch (const Exception& e) {
    ShowInfo(e.Message);
  }
  return total;
}

int TERModel::ReadTableCollection(QIODevice& file) {
  int total = 0;
  qint32 tag = 0, count = 0;
  const int n = ReadFileInt(file, tag);
  total += n;
  // Only this tag is checked; the other tags in the file are read but not compared.
  if (n != 4 || tag != 120) {
    DebugLog(QStringLiteral("Expected TABLE_COUNT. But received a ") + QString::number(tag) +
             QStringLiteral(". Cannot continue with further parsing. An exception will be raised."));
    throw Exception(FormatError);
  }
  if (ReadFileInt(file, count) != 4)
    throw Exception(FormatError);
  total += 4;
  // The current diagram is cleared only once the count tag has proved valid.
  CancelAddRelation();
  Clear();
  // A box record takes at least its three tags, rectangle and point: more than the bytes left
  // cannot be a count.
  if (count < 0 || qint64(count) * 40 > file.bytesAvailable())
    throw Exception(FormatError);
  for (qint32 i = 0; i < count; ++i) {
    auto* box = new TTableRect(Connection, 100, 100);
    try {
      total += box->Read(file);
    } catch (...) {
      // The box that failed is freed before rethrowing; boxes already appended stay in the
      // diagram.
      delete box;
      throw;
    }
    m_boxes.append(box);
  }
  return total;
}

int TERModel::ReadLineCollection(QIODevice& file) {
  int total = 0;
  qint32 tag = 0, count = 0;
  if (ReadFileInt(file, tag) != 4 || ReadFileInt(file, count) != 4)
    throw Exception(FormatError);
  total += 8;
  // Each relationship needs at least 16 bytes: a count of 100 needs 1600 bytes left.
  if (count < 0 || qint64(count) * 16 > file.bytesAvailable())
    throw Exception(FormatError);
  // Boxes by the names the file writes (the first of a name, as FindTable takes it) and one key
  // matcher per pair of boxes: each relationship is found in constant time.
  QHash<QString, TTableRect*> byName;
  // Walking backwards lets the earliest box of a name be inserted last, so it is the one kept.
  for (qsizetype i = m_boxes.size() - 1; i >= 0; --i)
    byName.insert(m_boxes[i]->QualifiedName(), m_boxes[i]);
  std::map<std::pair<TTableRect*, TTableRect*>, std::unique_ptr<TKeyMatcher>> matchers;
  for (qint32 i = 0; i < count; ++i) {
    QString parentName, childName;
    total += ReadFileInt(file, tag) + ReadFileString(file, parentName);
    total += ReadFileInt(file, tag) + ReadFileString(file, childName);
    TTableRect* parent = byName.value(parentName);
    TTableRect* child = byName.value(childName);
    // A relationship naming an unknown box is skipped, but its segment records are still read.
    if (!parent || !child) {
      DebugLog(QStringLiteral("ERROR: Inside TfrmERDiagram::ReadLineCollection. Either the parent or child table is NULL"));
      TRelationLine skipped[TRelationLineCollection::SegmentCount];
      for (TRelationLine& l : skipped) // keep the reader in step
        total += l.Read(file);
      continue;
    }
    auto& matcher = matchers[{parent, child}];
    if (!matcher)
      matcher = std::make_unique<TKeyMatcher>(parent, child);
    auto* r = new TRelationLineCollection(parent, child, matcher.get());
    m_relations.append(r);
    total += r->ReadSegments(file);
  }
  return total;
}
