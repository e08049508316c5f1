#pragma once
// TResultGrid: the string grid of a result tab (and of the browse pane): a QTableView over a
// TGridModel that keeps the string grid's cell addressing. The grid's fixed row 0 (column names)
// shows as the horizontal header and its fixed column 0 (row numbers) as the vertical header, so
// both stay in place while the cells scroll; the corner cell (0, 0) is not shown. The spare empty
// rows that a result grid keeps below its data are not shown either.
//
// The view learns about rows added to the grid in batches (when the event loop next runs), so a
// fill that appends a million rows pays for no per-row view work.
#include "core/GridModel.h"

#include <QHeaderView>
#include <QPointer>
#include <QTableView>

#include <functional>

// The object each header cell of a data column of a result grid holds once its run is over.
struct TResultGridObject {
  int textWidth = -1;   // fitted text width in characters (-1 until the columns are fitted)
  int sortState = 0;    // 0 not sorted, 1 ascending, 2 descending
  int numericFlag = -1; // -1 not tested yet, 0 text, 1 numeric
};

// The grid's cells without its fixed rows and columns, with those as header data.
class TGridHeaderModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TGridHeaderModel(QObject* parent = nullptr);
  void SetGrid(TGridModel* grid);
  TGridModel* Grid() const { return m_grid; }
  // Rows kept empty below the data that are not shown (result grids keep nine).
  void SetSpareRows(int rows);
  int SpareRows() const { return m_spareRows; }
  // Brings the shown row and column counts up to the grid's (called by itself after changes).
  void Sync();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  int FixedRows() const;
  int FixedCols() const;
  // Grid column of a view column and grid row of a view row.
  int GridCol(int viewCol) const { return viewCol + FixedCols(); }
  int GridRow(int viewRow) const { return viewRow + FixedRows(); }

private:
  int wantedRows() const;
  int wantedCols() const;
  void scheduleSync();
  void gridChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
  void gridReset();

  QPointer<TGridModel> m_grid;
  int m_rows = 0;
  int m_cols = 0;
  int m_spareRows = 0;
  bool m_syncPending = false;
};

// Header of a result grid: draws the sort arrow of the sorted column.
class TResultGridHeader : public QHeaderView {
  Q_OBJECT
public:
  explicit TResultGridHeader(Qt::Orientation orientation, QWidget* parent = nullptr);
  // The column (view column) whose header shows an arrow, and the arrow: 1 down (ascending),
  // 2 up (descending), 0 none.
  void SetSortArrow(int viewCol, int state);
  int SortColumn() const { return m_sortCol; }
  int SortState() const { return m_sortState; }

protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
  int m_sortCol = -1;
  int m_sortState = 0;
};

// The up and down arrows of a sorted column, drawn with their tip at (x, y) and (x, y + 11).
void DrawSortArrowUp(QPainter* painter, int x, int y);
void DrawSortArrowDown(QPainter* painter, int x, int y);

class TResultGrid : public QTableView {
  Q_OBJECT
public:
  explicit TResultGrid(QWidget* parent = nullptr);
  ~TResultGrid() override;

  // The grid's cells (owned by the view unless another model was set with SetGrid).
  TGridModel* Grid() const { return m_header->Grid(); }
  void SetGrid(TGridModel* grid);
  TGridHeaderModel* HeaderModel() const { return m_header; }
  TResultGridHeader* ColumnHeader() const { return m_colHeader; }

  // The grid's tag (a result tab's number).
  int Tag() const { return Grid() ? Grid()->Tag() : 0; }
  void SetSpareRows(int rows) { m_header->SetSpareRows(rows); }
  // Whole-row selection ("selectRowInGrid") or single cells with a focus frame.
  void SetRowSelect(bool on);
  void SetResultFont(const QFont& font);
  // Takes the column widths and the row height from the grid.
  void ApplyColWidths();
  void Sync() { m_header->Sync(); }

  // The grid cell (string grid addressing) of the current cell; (-1, -1) for none.
  int CurrentCol() const;
  int CurrentRow() const;
  // Makes the grid cell (col, row) current (a data cell).
  void SetCurrentCell(int col, int row);
  // The selection as grid columns left..right and rows top..bottom; false when nothing is selected.
  bool Selection(int& left, int& top, int& right, int& bottom) const;
  void SelectCells(int left, int top, int right, int bottom);

  // Double click on a grid cell (col, row in string grid addressing): header cells have row 0,
  // the corner cell is (0, 0); below the last row, the first row past the data. Set by the window
  // that owns the grid.
  std::function<void(TResultGrid*, int col, int row)> onDblClick;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  TGridHeaderModel* m_header;
  TResultGridHeader* m_colHeader;
  TGridModel* m_ownGrid = nullptr;
};
