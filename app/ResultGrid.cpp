/*
 * Shows a TGridModel in a Qt table view. TGridHeaderModel hides the grid's fixed first row and
 * column, turning them into the view's column and row headers, and leaves out a number of spare
 * rows at the grid's end. It copies the grid's changes into row and column insertions, removals,
 * resets and data changes. Added rows are coalesced into one queued Sync, so the model's counts
 * can lag the grid until the event loop runs. TResultGrid puts that model behind a QTableView with
 * a sort-arrow header and reports double clicks as grid cells through onDblClick.
 */
#include "app/ResultGrid.h"

#include <QAbstractButton>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionHeader>

#include <algorithm>

// ---- TGridHeaderModel --------------------------------------------------------------------------

TGridHeaderModel::TGridHeaderModel(QObject* parent) : QAbstractTableModel(parent) {}

// The whole switch sits inside one model reset, so the view never sees counts of the old grid
// together with cells of the new one.
void TGridHeaderModel::SetGrid(TGridModel* grid) {
  beginResetModel();
  if (m_grid)
    disconnect(m_grid, nullptr, this, nullptr);
  m_grid = grid;
  // Counts are zeroed first, so a null grid leaves an empty model.
  m_rows = 0;
  m_cols = 0;
  if (grid) {
    // Added rows and columns are shown in batches, when the event loop next runs; removals and
    // resets at once, so that the view never shows rows that are gone for good.
    connect(grid, &QAbstractItemModel::rowsInserted, this, &TGridHeaderModel::scheduleSync);
    connect(grid, &QAbstractItemModel::columnsInserted, this, [this] { Sync(); });
    connect(grid, &QAbstractItemModel::rowsRemoved, this, [this] { Sync(); });
    connect(grid, &QAbstractItemModel::columnsRemoved, this, [this] { Sync(); });
    connect(grid, &QAbstractItemModel::modelReset, this, &TGridHeaderModel::gridReset);
    connect(grid, &QAbstractItemModel::layoutChanged, this, &TGridHeaderModel::gridReset);
    connect(grid, &QAbstractItemModel::dataChanged, this, &TGridHeaderModel::gridChanged);
    connect(grid, &QObject::destroyed, this, [this] {
      beginResetModel();
      m_rows = m_cols = 0;
      endResetModel();
    });
    m_rows = wantedRows();
    m_cols = wantedCols();
  }
  endResetModel();
}

void TGridHeaderModel::SetSpareRows(int rows) {
  // A negative count is taken as 0; Sync then adds or removes the rows this changes at once.
  m_spareRows = std::max(rows, 0);
  Sync();
}

// Only one fixed row or column is used as a header; a grid with more still hides just one, and the
// rest show as ordinary cells.
int TGridHeaderModel::FixedRows() const { return m_grid ? std::clamp(m_grid->FixedRows(), 0, 1) : 0; }

int TGridHeaderModel::FixedCols() const { return m_grid ? std::clamp(m_grid->FixedCols(), 0, 1) : 0; }

int TGridHeaderModel::wantedRows() const {
  // For example, 10 grid rows with 1 fixed and 2 spare give 7 view rows; the result never drops
  // below 0.
  return m_grid ? std::max(0, m_grid->RowCount() - FixedRows() - m_spareRows) : 0;
}

int TGridHeaderModel::wantedCols() const { return m_grid ? std::max(0, m_grid->ColCount() - FixedCols()) : 0; }

void TGridHeaderModel::scheduleSync() {
  // Many rowsInserted signals in one pass of the event loop lead to a single queued Sync.
  if (m_syncPending)
    return;
  m_syncPending = true;
  QMetaObject::invokeMethod(this, &TGridHeaderModel::Sync, Qt::QueuedConnection);
}

void TGridHeaderModel::Sync() {
  // The flag is cleared first, so a row insertion during this call schedules a fresh Sync.
  m_syncPending = false;
  // Columns are brought up to date before rows. Each side changes only by the difference: 3 shown
  // and 5 wanted insert columns 3 to 4.
  const int cols = wantedCols();
  if (cols > m_cols) {
    beginInsertColumns(QModelIndex(), m_cols, cols - 1);
    m_cols = cols;
    endInsertColumns();
  } else if (cols < m_cols) {
    beginRemoveColumns(QModelIndex(), cols, m_cols - 1);
    m_cols = cols;
    endRemoveColumns();
  }
  const int rows = wantedRows();
  if (rows > m_rows) {
    beginInsertRows(QModelIndex(), m_rows, rows - 1);
    m_rows = rows;
    endInsertRows();
  } else if (rows < m_rows) {
    beginRemoveRows(QModelIndex(), rows, m_rows - 1);
    m_rows = rows;
    endRemoveRows();
  }
}

void TGridHeaderModel::gridReset() {
  beginResetModel();
  m_rows = wantedRows();
  m_cols = wantedCols();
  // A Sync still queued will find the counts already equal and do nothing.
  m_syncPending = false;
  endResetModel();
}

void TGridHeaderModel::gridChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
  if (!topLeft.isValid() || !bottomRight.isValid())
    return;
  // The edges are in grid coordinates. The view's rows and columns start after the fixed ones.
  const int fr = FixedRows(), fc = FixedCols();
  // A change that touches the fixed row refreshes every column header, whatever columns it spans.
  if (topLeft.row() < fr && m_cols > 0)
    emit headerDataChanged(Qt::Horizontal, 0, m_cols - 1);
  if (topLeft.column() < fc && m_rows > 0) {
    // With 1 fixed row and fixed column, a change to grid rows 0 to 4 in column 0 refreshes row
    // headers 0 to 3, capped at the last shown row.
    const int first = std::max(topLeft.row() - fr, 0);
    const int last = std::min(bottomRight.row() - fr, m_rows - 1);
    if (first <= last)
      emit headerDataChanged(Qt::Vertical, first, last);
  }
  // Cells of rows not shown yet are taken up by the next Sync.
  const int r0 = std::max(topLeft.row() - fr, 0), r1 = std::min(bottomRight.row() - fr, m_rows - 1);
  // The range is clipped to what is shown. Rows past m_rows are left out, and once they are
  // inserted the view reads them fresh.
  const int c0 = std::max(topLeft.column() - fc, 0), c1 = std::min(bottomRight.column() - fc, m_cols - 1);
  if (r0 <= r1 && c0 <= c1)
    emit dataChanged(index(r0, c0), index(r1, c1), {Qt::DisplayRole});
}

int TGridHeaderModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int TGridHeaderModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_cols; }

QVariant TGridHeaderModel::data(const QModelIndex& index, int role) const {
  if (!m_grid || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
    return QVariant();
  // The grid's bytes are read as UTF-8, for display and edit roles alike.
  return QString::fromUtf8(m_grid->CellBytes(GridCol(index.column()), GridRow(index.row())));
}

QVariant TGridHeaderModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (!m_grid || role != Qt::DisplayRole)
    return QVariant();
  if (orientation == Qt::Horizontal)
    return FixedRows() > 0 ? m_grid->Cell(GridCol(section), 0) : QString::number(section + 1);
  if (FixedCols() > 0)
    return m_grid->Cell(0, GridRow(section));
  return QString::number(section + 1);
}

Qt::ItemFlags TGridHeaderModel::flags(const QModelIndex& index) const {
  // Cells can be selected but not edited.
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---- Arrows and header -------------------------------------------------------------------------

void DrawSortArrowUp(QPainter* painter, int x, int y) {
  // The arrow fills 12 pixels down from y: the triangle's tip at y, then a shaft down to y + 11.
  painter->save();
  painter->setPen(QPen(Qt::black, 1));
  painter->setBrush(Qt::black);
  painter->drawLine(x, y + 3, x, y + 11);
  const QPoint tri[3] = {QPoint(x - 2, y + 6), QPoint(x + 2, y + 6), QPoint(x, y)};
  painter->drawPolygon(tri, 3);
  painter->restore();
}

void DrawSortArrowDown(QPainter* painter, int x, int y) {
  // This is the mirror of the up arrow: the shaft from y to y + 8, then the tip at y + 11.
  painter->save();
  painter->setPen(QPen(Qt::black, 1));
  painter->setBrush(Qt::black);
  painter->drawLine(x, y, x, y + 8);
  const QPoint tri[3] = {QPoint(x - 2, y + 5), QPoint(x + 2, y + 5), QPoint(x, y + 11)};
  painter->drawPolygon(tri, 3);
  painter->restore();
}

TResultGridHeader::TResultGridHeader(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent) {
  setSectionsClickable(true);
  setHighlightSections(false);
}

void TResultGridHeader::SetSortArrow(int viewCol, int state) {
  m_sortCol = viewCol;
  m_sortState = state;
  viewport()->update();
}

void TResultGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (!rect.isValid())
    return;
  // Only the style's section frame is drawn (CE_HeaderSection). The label is painted by hand
  // below, so it can start after the arrow.
  QStyleOptionHeader opt;
  opt.initFrom(this);
  opt.rect = rect;
  opt.section = logicalIndex;
  opt.orientation = orientation();
  opt.state |= QStyle::State_Raised;
  if (isEnabled())
    opt.state |= QStyle::State_Enabled;
  const int count = this->count();
  // The position tells the style which section is an edge, for the rounding and borders it may
  // draw there.
  opt.position = count == 1 ? QStyleOptionHeader::OnlyOneSection
                 : logicalIndex == 0 ? QStyleOptionHeader::Beginning
                 : logicalIndex == count - 1 ? QStyleOptionHeader::End
                                             : QStyleOptionHeader::Middle;
  painter->save();
  style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
  const QString text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
  // The text begins 12 pixels in, leaving room for the sort arrow.
  const QRect textRect = rect.adjusted(12, 0, -2, 0);
  painter->setPen(palette().color(QPalette::ButtonText));
  painter->setFont(font());
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                    fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
  painter->restore();
  if (logicalIndex == m_sortCol) {
    // The 12-pixel arrow is centred vertically. In a 22-pixel header, top is rect.top() + 5.
    const int top = rect.top() + std::max(0, (rect.height() - 12) / 2);
    // State 1 draws the down arrow and 2 the up arrow. Any other state draws none.
    if (m_sortState == 1)
      DrawSortArrowDown(painter, rect.left() + 6, top);
    else if (m_sortState == 2)
      DrawSortArrowUp(painter, rect.left() + 6, top);
  }
}

// ---- TResultGrid -------------------------------------------------------------------------------

TResultGrid::TResultGrid(QWidget* parent) : QTableView(parent) {
  m_header = new TGridHeaderModel(this);
  m_colHeader = new TResultGridHeader(Qt::Horizontal, this);
  setHorizontalHeader(m_colHeader);
  // The view's own empty grid stands in whenever no grid is set, so the header model always has a
  // grid to read.
  m_ownGrid = new TGridModel(this);
  m_header->SetGrid(m_ownGrid);
  setModel(m_header);

  setWordWrap(false);
  setCornerButtonEnabled(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setMinimumSectionSize(8);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(8);
  verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
  horizontalHeader()->setFixedHeight(22);
  // Selected cells: yellow with black text.
  QPalette p = palette();
  // Both active and inactive groups are set, so the selection stays yellow when the view loses
  // focus.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(g, QPalette::Highlight, QColor(Qt::yellow));
    p.setColor(g, QPalette::HighlightedText, QColor(Qt::black));
  }
  setPalette(p);
  SetRowSelect(false);

  // Column headers report grid row 0, the fixed row, with the grid column.
  connect(horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, [this](int section) {
    if (onDblClick)
      onDblClick(this, m_header->GridCol(section), 0);
  });
  connect(verticalHeader(), &QHeaderView::sectionDoubleClicked, this, [this](int section) {
    if (onDblClick)
      onDblClick(this, 0, m_header->GridRow(section));
  });
  // A double click on this button (the corner button enabled above) is caught in eventFilter and
  // reported as cell 0, 0.
  if (auto* corner = findChild<QAbstractButton*>())
    corner->installEventFilter(this);
  ApplyColWidths();
}

TResultGrid::~TResultGrid() {
  // The header model lets go of the grid before the grid (a child of this view) goes.
  m_header->SetGrid(nullptr);
}

void TResultGrid::SetGrid(TGridModel* grid) {
  // A null grid falls back to the view's own grid instead of leaving the model empty.
  m_header->SetGrid(grid ? grid : m_ownGrid);
  ApplyColWidths();
}

void TResultGrid::SetRowSelect(bool on) {
  setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  // Contiguous selection is kept in both modes, so a selection stays one rectangle.
  setSelectionMode(QAbstractItemView::ContiguousSelection);
}

void TResultGrid::SetResultFont(const QFont& font) {
  setFont(font);
  horizontalHeader()->setFont(font);
  verticalHeader()->setFont(font);
}

void TResultGrid::ApplyColWidths() {
  TGridModel* g = Grid();
  if (!g)
    return;
  // Rows are at least 8 pixels high, the same as the header's minimum section size.
  verticalHeader()->setDefaultSectionSize(std::max(g->DefaultRowHeight(), 8));
  const int fc = m_header->FixedCols();
  // View column c takes the width of grid column c + fc; with a fixed column, view column 0 takes
  // grid column 1's width.
  for (int c = 0; c < m_header->columnCount(); ++c)
    setColumnWidth(c, g->ColWidth(c + fc));
  if (fc > 0)
    verticalHeader()->setMinimumWidth(std::min(g->ColWidth(0), 200));
}

int TResultGrid::CurrentCol() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? m_header->GridCol(i.column()) : -1;
}

int TResultGrid::CurrentRow() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? m_header->GridRow(i.row()) : -1;
}

void TResultGrid::SetCurrentCell(int col, int row) {
  // Sync first, so that rows still waiting for a queued Sync can be reached.
  m_header->Sync();
  // With 1 fixed row and column, grid cell (2, 5) is view index row 4, column 1. A cell outside
  // the shown range leaves the current cell as it was.
  const QModelIndex i = m_header->index(row - m_header->FixedRows(), col - m_header->FixedCols());
  if (i.isValid())
    setCurrentIndex(i);
}

bool TResultGrid::Selection(int& left, int& top, int& right, int& bottom) const {
  const QItemSelection sel = selectionModel() ? selectionModel()->selection() : QItemSelection();
  if (sel.isEmpty())
    return false;
  // The result is the bounding box of every selected range, turned into grid coordinates.
  int l = INT_MAX, t = INT_MAX, r = -1, b = -1;
  for (const QItemSelectionRange& range : sel) {
    l = std::min(l, range.left());
    t = std::min(t, range.top());
    r = std::max(r, range.right());
    b = std::max(b, range.bottom());
  }
  left = m_header->GridCol(l);
  right = m_header->GridCol(r);
  top = m_header->GridRow(t);
  bottom = m_header->GridRow(b);
  return true;
}

void TResultGrid::SelectCells(int left, int top, int right, int bottom) {
  m_header->Sync();
  const QModelIndex tl = m_header->index(top - m_header->FixedRows(), left - m_header->FixedCols());
  const QModelIndex br = m_header->index(bottom - m_header->FixedRows(), right - m_header->FixedCols());
  // If either corner is outside the shown cells, the selection is cleared instead of being cut
  // down.
  if (!tl.isValid() || !br.isValid()) {
    selectionModel()->clearSelection();
    return;
  }
  selectionModel()->select(QItemSelection(tl, br), QItemSelectionModel::ClearAndSelect);
}

bool TResultGrid::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick && qobject_cast<QAbstractButton*>(watched)) {
    if (onDblClick)
      onDblClick(this, 0, 0);
    // The event is used up even without a handler, so the corner button never gets the double
    // click.
    return true;
  }
  return QTableView::eventFilter(watched, event);
}

void TResultGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const QModelIndex i = indexAt(at);
  // Without a handler, a click on a cell also skips the branch below and reaches the base class.
  if (i.isValid() && onDblClick) {
    onDblClick(this, m_header->GridCol(i.column()), m_header->GridRow(i.row()));
    return;
  }
  // Below the last row: the first row past the data (all its cells empty).
  const int col = columnAt(at.x());
  const int rows = m_header->rowCount();
  // The row past the data is reported only for clicks below the last row's bottom edge, or
  // anywhere in a column when there are no rows.
  if (onDblClick && col >= 0 && (rows == 0 || at.y() > rowViewportPosition(rows - 1) + rowHeight(rows - 1))) {
    onDblClick(this, m_header->GridCol(col), m_header->GridRow(rows));
    return;
  }
  QTableView::mouseDoubleClickEvent(event);
}
