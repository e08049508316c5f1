#pragma once
// The query builder's canvas and its table windows.
//
// TRelationCanvas is the builder's scroll box: a workspace whose sub-windows are the table windows
// and whose background shows the join links (lines with "1" at the first table and "M" at the
// second), drawn from the builder's model. A click selects the link under the pointer, a double
// click asks the builder to edit the selected link.
//
// TfrmTable is one table window: a check list of the table's columns (lstMain). A column dragged
// onto a column of another window makes a link; checking a column, closing the window and every
// drop ask the builder to rebuild its SQL (WM_REBUILD_SQL); moving, resizing and scrolling move the
// window's link ends (UpdateRelationPoints, then WM_REPAINT_RELATIONS). Closing only hides the
// window. The data (columns, checks, alias, links) lives in the model's TQueryTable, which the
// window borrows; the builder owns both. GUI thread only.
#include "design/QueryBuilder.h"

#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>

class TfrmTable;
class TfrmWizard;

class TColumnList : public QListWidget {
  Q_OBJECT
public:
  explicit TColumnList(TfrmTable* window);
  static const QString MimeType;
  TfrmTable* Window() const { return m_window; }

protected:
  void startDrag(Qt::DropActions actions) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

private:
  bool accepts(const QMimeData* data, QPoint pos) const;
  TfrmTable* m_window;
};

class TfrmTable : public QMdiSubWindow {
  Q_OBJECT
public:
  TfrmTable(TfrmWizard* builder, TQueryTable* table);

  // Places the window, fills its column list from the table and shows it.
  void Init(const QString& tableName, int left, int top);
  // Recomputes this window's end of each of its links and repaints the links.
  void UpdateRelationPoints();
  // Makes a link from a column dragged out of source and dropped at pos of this window's list.
  void CreateRelationFromDrop(TColumnList* source, QPoint pos);
  // The canvas y of the centre of column index (not clamped).
  int ItemY(int index) const;
  // The caption's height.
  int CaptionHeight() const;

  TQueryTable* Table() const { return m_table; }
  TColumnList* lstMain = nullptr;
  TfrmWizard* Builder() const { return m_builder; }

protected:
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

private:
  TfrmWizard* m_builder;
  TQueryTable* m_table;
  bool m_filling = false;
};

class TRelationCanvas : public QMdiArea {
  Q_OBJECT
public:
  TRelationCanvas(TfrmWizard* builder, QWidget* parent);

protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
  TfrmWizard* m_builder;
};
