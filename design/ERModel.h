#pragma once
// TERModel: everything an ER diagram window holds besides its widgets: the boxes (owned, in
// drawing order: first at the back), the relationships (owned), the tables waiting for a parent,
// the selection and the selected relationship, the settings that a diagram file carries, and the
// bookkeeping when boxes come and go. The window (design/ERDiag) paints it and forwards the
// pointer; this unit is QtCore only, so the whole of it runs headless.
//
// The diagram file (".ker", version 3.7) is written by SaveToFile and read by LoadFromFile. The
// reader bounds every length and count by the bytes left, always consumes a relationship's segment
// records, and on a failure keeps what it read (boxes, relationships) with the selection, selected
// relationship and orphans emptied, so nothing points at a freed box. The file names its data
// source without a password: a connection string is written as RemovePasswordAttributes leaves it,
// and the file's string and the connection's are compared in that form (a file written before
// holds the whole string, and opens in the same data source's window without a login). The
// connection is borrowed.
#include "design/ERComp.h"

#include <QIODevice>
#include <QList>
#include <QString>
#include <functional>

class TDBPlugin;
class TDirectDB;

// The settings a diagram file carries besides its boxes and relationships.
struct TERSettings {
  quint32 BackColor = 14737600; // 0x00BBGGRR: red 192, green 224, blue 224
  bool ShowKeys = true;
  bool ShowDataTypes = false;
  bool ShowFieldNames = false;
  qint32 ZoomSteps = 0;
  float Zoom = 1.0f;
};

class TERModel {
public:
  static constexpr double Version = 3.7;

  TERModel() = default;
  ~TERModel();
  TERModel(const TERModel&) = delete;
  TERModel& operator=(const TERModel&) = delete;

  TDirectDB* Connection = nullptr; // borrowed
  TDBPlugin* Plugin = nullptr;     // borrowed, may be none
  TERSettings Settings;

  const QList<TTableRect*>& Boxes() const { return m_boxes; }
  const QList<TRelationLineCollection*>& Relations() const { return m_relations; }
  const TOrphanCollection& Orphans() const { return m_orphans; }
  QList<TSelectedTable>& Selection() { return m_selection; }
  TRelationLineCollection* SelectedRelation = nullptr;
  // The last box rectangle and the extent (largest right and bottom) of the latest paint.
  TERRect LastBoxRect{50, 50, 50, 50};
  QPoint Extent;

  // Measures text for sizing boxes before they are first painted (the window sets the measurer
  // it paints with); without one a line is taken as 70 units a character and 140 high.
  TTextMeasurer Measure;

  // ---- Adding tables
  // Adds a box for the table (owner and name as the catalog gives them, kept apart) unless the
  // diagram has one, and places it (PlaceBox); viewWidth is the view's width in diagram units.
  // Returns the new box or none.
  TTableRect* AddTable(const QString& owner, const QString& name, int viewWidth);
  // Appends a box whose table is already set (files, tests) and joins its relationships.
  void AddBox(TTableRect* box);
  // Moves a box of the diagram to the first free place, row by row from the top left within the
  // view's width (then in rows two, four and eight times as wide): its footprint (title included)
  // keeps a gap to every other box, none of its relationship lines runs through another box and
  // no line of the diagram runs through it. When no place within reach satisfies the lines, the
  // first place free of boxes is taken.
  void PlaceBox(TTableRect* box, int viewWidth);
  // Sizes every box with the measurer and the settings' options.
  void SizeBoxes();
  // Whether a relationship line runs through a box that is neither its parent nor its child.
  bool LineThroughForeignBox() const;
  void BuildRelations(TTableRect* box);
  void DeleteATable(TTableRect* box);
  void DeleteRelation(TRelationLineCollection* relation, bool keepDatabaseFK = false);
  void Clear();

  // ---- Looking up (diagram units)
  TTableRect* FindTableAt(int x, int y) const;
  TRelationLineCollection* FindRelationAt(int x, int y) const;
  // By the qualified name as the diagram file writes it (whole, never split).
  TTableRect* FindTable(const QString& qualifiedName) const;
  // By owner and exact name; the owner counts only when the connection has owners.
  TTableRect* FindTableByName(const QString& owner, const QString& name) const;
  bool IsSelected(const TTableRect* box) const;

  // Routes every relationship in list order (the window does it at each paint).
  void RouteAll();

  // ---- Commands
  void SelectAll();
  // Removes the selected boxes (last selected first); returns whether there were any.
  bool DeleteSelectedBoxes();
  void SendToBack();
  void BringToFront();
  // Add-relation mode: the master, then the detail; each uses the box's current column. False when
  // the box has no current column (the click counts as beside the box).
  bool ChooseMaster(TTableRect* box);
  bool ChooseDetail(TTableRect* box);
  void CancelAddRelation();
  TTableRect* Master() const { return m_master; }
  // The state dump of the debug log.
  QString DumpState() const;
  // The CREATE TABLE scripts of the selected tables, in selection order.
  QString CreateScript() const;

  // ---- The file
  int SaveToFile(QIODevice& file) const;
  // Asked when the file's connection differs: the file's data source and user, returns the
  // connection to use (owned by the caller) or none when the login failed.
  using TReconnect = std::function<TDirectDB*(const QString& dsn, const QString& user)>;
  // Reads a diagram; returns the bytes read. ok is false when the read stopped on a fault (the
  // message box has told the user) or was refused.
  int LoadFromFile(QIODevice& file, const TReconnect& reconnect, bool* ok = nullptr);

  static constexpr int BoxGap = 400; // between boxes placed by PlaceBox

private:
  // The owner as table look-ups compare it: none when the connection has no owners.
  QString OwnerKey(const QString& owner) const;
  // Whether box may stand at r: no other footprint within the gap; with lines, no line through it
  // and none of its lines through another box.
  bool FreeAt(TTableRect* box, const TERRect& r, bool withLines, int* skipTo);
  int ReadTableCollection(QIODevice& file);
  int ReadLineCollection(QIODevice& file);

  QList<TTableRect*> m_boxes;
  QList<TRelationLineCollection*> m_relations;
  TOrphanCollection m_orphans;
  QList<TSelectedTable> m_selection;
  TTableRect* m_master = nullptr;
  TPKField* m_masterPK = nullptr;
  bool m_masterPKIsNew = false;
};
