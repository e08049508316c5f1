/*
 * Implements the builder's table windows, their column lists and the canvas that hosts them. A
 * column drag carries the source list's address under a private MIME type. The target list accepts
 * it only over an item of a different list, matches that address against the builder's current
 * table windows, asks its own window to add the link and then requests an SQL rebuild. Each window
 * mirrors its TQueryTable: checks go back to Checked, the window rectangle is copied into
 * Geometry, and link ends are recomputed whenever the window moves, resizes or its list scrolls.
 * The canvas draws the links through the builder and passes clicks and double clicks to it.
 */
#include "design/gui/QBTable.h"

#include "design/Wizard.h"
#include "platform/Messages.h"

#include <QCloseEvent>
#include <QDrag>
#include <QIcon>
#include <QPixmap>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

const QString TColumnList::MimeType = QStringLiteral("application/x-korvel-builder-column");

TColumnList::TColumnList(TfrmTable* window) : QListWidget(window), m_window(window) {
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

// Only the current item can be dragged; with none, no drag starts. The link action matches the
// proposed action the target accepts.
void TColumnList::startDrag(Qt::DropActions) {
  QListWidgetItem* item = currentItem();
  if (!item)
    return;
  auto* data = new QMimeData;
  // The source travels as this list's address: drops are only taken inside one builder.
  data->setData(MimeType, QByteArray::number(quintptr(this)));
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  drag->exec(Qt::LinkAction);
}

// A drop is wanted only when it has this format, lands on an item and comes from another list, so
// a column dropped onto its own window makes no link.
bool TColumnList::accepts(const QMimeData* data, QPoint pos) const {
  if (!data->hasFormat(MimeType) || !itemAt(pos))
    return false;
  return quintptr(data->data(MimeType).toULongLong()) != quintptr(this);
}

// Entry is accepted for any drag of this format wherever it is; dragMoveEvent then decides for the
// item under the pointer.
void TColumnList::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasFormat(MimeType))
    e->acceptProposedAction();
  else
    e->ignore();
}

void TColumnList::dragMoveEvent(QDragMoveEvent* e) {
  if (accepts(e->mimeData(), e->position().toPoint()))
    e->acceptProposedAction();
  else
    e->ignore();
}

void TColumnList::dropEvent(QDropEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (!accepts(e->mimeData(), pos)) {
    e->ignore();
    return;
  }
  // The address is only compared with the builder's live windows, never dereferenced. An address
  // that matches no window leaves list null, so no link is made, though the rebuild below is still
  // requested.
  const quintptr source = quintptr(e->mimeData()->data(MimeType).toULongLong());
  TColumnList* list = nullptr;
  for (TfrmTable* w : m_window->Builder()->TableWindows())
    if (quintptr(w->lstMain) == source)
      list = w->lstMain;
  e->acceptProposedAction();
  m_window->CreateRelationFromDrop(list, pos);
  SendMessage(m_window->Builder(), WM_REBUILD_SQL);
}

// ---- TfrmTable --------------------------------------------------------------------------------

TfrmTable::TfrmTable(TfrmWizard* builder, TQueryTable* table)
    : QMdiSubWindow(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_builder(builder), m_table(table) {
  setObjectName(QStringLiteral("frmTable"));
  // Closing must not delete the window: closeEvent only hides it, and the table keeps pointing at
  // it through Window.
  setAttribute(Qt::WA_DeleteOnClose, false);
  QPixmap none(16, 16);
  none.fill(Qt::transparent);
  setWindowIcon(QIcon(none));
  lstMain = new TColumnList(this);
  lstMain->setObjectName(QStringLiteral("lstMain"));
  setWidget(lstMain);
  table->Window = this;
  // m_filling is set during Init so that filling the list neither writes checks back nor sends a
  // rebuild for each item. A row past the end of Checked stores nothing, but the rebuild is still
  // requested.
  connect(lstMain, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (m_filling)
      return;
    const int row = lstMain->row(item);
    if (row >= 0 && row < m_table->Checked.size())
      m_table->Checked[row] = item->checkState() == Qt::Checked;
    SendMessage(m_builder, WM_REBUILD_SQL);
  });
  // Scrolling moves the column centres, so the link ends have to follow.
  connect(lstMain->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdateRelationPoints(); });
}

void TfrmTable::Init(const QString& tableName, int left, int top) {
  setWindowTitle(tableName);
  m_filling = true;
  lstMain->clear();
  for (qsizetype i = 0; i < m_table->Columns.size(); ++i) {
    auto* item = new QListWidgetItem(m_table->Columns.at(i), lstMain);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled |
                   Qt::ItemIsDropEnabled);
    // value() gives false past the end of Checked, so columns without an entry start unchecked.
    item->setCheckState(m_table->Checked.value(i) ? Qt::Checked : Qt::Unchecked);
  }
  m_filling = false;
  // The window gets a fixed 155 by 132 size, and its rectangle is recorded in the model before it
  // is shown.
  setGeometry(left, top, 155, 132);
  m_table->Geometry = geometry();
  show();
}

int TfrmTable::CaptionHeight() const {
  // The list's top in window coordinates, which is the space taken by the title bar and frame
  // above it.
  return lstMain->mapTo(this, QPoint(0, 0)).y();
}

int TfrmTable::ItemY(int index) const {
  const QRect r = lstMain->visualRect(lstMain->model()->index(index, 0));
  // Adds the window's canvas y, the item's centre inside the viewport and the viewport's offset
  // inside the window. For example, a window at y 40 with its viewport 22 down and an item rect at
  // top 16, height 16 gives 40 + 16 + 8 + 22 = 86.
  return y() + r.top() + r.height() / 2 + lstMain->viewport()->mapTo(this, QPoint(0, 0)).y();
}

void TfrmTable::UpdateRelationPoints() {
  m_table->Geometry = geometry();
  const QRect w = geometry();
  // This window is the start of a link when its table is Table1, otherwise the end. A column not
  // found in Columns uses the window's top before ClampItemY is applied.
  for (TRelation* r : m_table->Links) {
    const bool first = r->Table1 == m_table;
    const int index = int(m_table->Columns.indexOf(first ? r->Field1 : r->Field2));
    const int y = TQueryModel::ClampItemY(index < 0 ? w.top() : ItemY(index), w, CaptionHeight());
    if (first) {
      r->StartPoint = TQueryModel::NearerSide(w, y, r->EndPoint);
    } else {
      r->EndPoint = TQueryModel::NearerSide(w, y, r->StartPoint);
    }
  }
  SendMessage(m_builder, WM_REPAINT_RELATIONS);
}

void TfrmTable::CreateRelationFromDrop(TColumnList* sourceList, QPoint pos) {
  if (!sourceList)
    return;
  TfrmTable* source = sourceList->Window();
  QListWidgetItem* target = lstMain->itemAt(pos);
  if (!source || !sourceList->currentItem() || !target)
    return;
  int startX = 0, endX = 0;
  // Both x values come from the two window rectangles, and the y values from the dragged row and
  // the target row.
  TQueryModel::DropEndsX(source->geometry(), geometry(), startX, endX);
  const int startY = source->ItemY(sourceList->currentRow());
  const int endY = ItemY(lstMain->row(target));
  // The dragged-from window becomes table1 and this window table2.
  m_builder->AddRelation(QPoint(startX, startY), QPoint(endX, endY), sourceList->currentItem()->text(),
                         target->text(), source, this);
  SendMessage(m_builder, WM_REPAINT_RELATIONS);
}

void TfrmTable::closeEvent(QCloseEvent* e) {
  // Ignoring the event keeps the window alive. The model closes the table first, and then the SQL
  // and the links are redone from it.
  e->ignore();
  m_builder->Model().CloseTable(m_table);
  hide();
  SendMessage(m_builder, WM_REBUILD_SQL);
  SendMessage(m_builder, WM_REPAINT_RELATIONS);
}

void TfrmTable::moveEvent(QMoveEvent* e) {
  // The base class moves the window first, so geometry() already holds the new position when the
  // link ends are recomputed.
  QMdiSubWindow::moveEvent(e);
  UpdateRelationPoints();
}

void TfrmTable::resizeEvent(QResizeEvent* e) {
  QMdiSubWindow::resizeEvent(e);
  UpdateRelationPoints();
}

// ---- TRelationCanvas --------------------------------------------------------------------------

TRelationCanvas::TRelationCanvas(TfrmWizard* builder, QWidget* parent) : QMdiArea(parent), m_builder(builder) {
  setObjectName(QStringLiteral("scrTables"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setBackground(palette().window());
}

void TRelationCanvas::paintEvent(QPaintEvent* e) {
  // The background is painted first and the links are drawn over it on the viewport. The table
  // windows are child widgets, so they appear above the lines.
  QMdiArea::paintEvent(e);
  QPainter p(viewport());
  m_builder->PaintRelations(p);
}

void TRelationCanvas::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  // The hit test runs before the base handling and its result is not used here.
  m_builder->HitTestRelation(at.x(), at.y());
  QMdiArea::mousePressEvent(e);
}

void TRelationCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
  m_builder->EditSelectedRelation();
  QMdiArea::mouseDoubleClickEvent(e);
}
