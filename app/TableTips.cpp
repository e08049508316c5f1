#include "app/TableTips.h"
#include "ui_Work.h"

#include "app/CatalogTree.h"
#include "app/Work.h"
#include "app/WorkImages.h"
#include "core/Glob.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

const QString TTableTips::FetchCatalogQuestion =
    QStringLiteral("You must retrieve the catalog information before displaying the quick help. Would you like to "
                   "fetch the catalog?");

namespace {

// The list's property that says whether its entries are columns (the picture each entry gets).
constexpr char ColumnsProperty[] = "tipColumns";
// Each entry keeps the owner and name it stands for apart; its text is for display.
constexpr int OwnerRole = Qt::UserRole + 10;
constexpr int NameRole = Qt::UserRole + 11;

// One entry of the list: its rectangle in the list's colour (the selection's colour when
// selected), the view's picture 1 pixel in from the left edge at the top, the name 22 pixels in
// and 2 pixels down; every entry is EntryHeight high.
class TTipEntryDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    // The editor moves the selection while it keeps the focus: selected entries look the same
    // whether the list has the focus or not.
    const QPalette& pal = option.palette;
    p->save();
    p->fillRect(r, selected ? pal.color(QPalette::Active, QPalette::Highlight) : pal.color(QPalette::Base));
    const bool columns = option.widget && option.widget->property(ColumnsProperty).toBool();
    MainImage(columns ? imgTipColumn : imgTipTable).paint(p, QRect(r.left() + 1, r.top(), 16, 16));
    p->setFont(option.font);
    p->setPen(selected ? pal.color(QPalette::Active, QPalette::HighlightedText) : pal.color(QPalette::Text));
    p->drawText(QRect(r.left() + 22, r.top() + 2, std::max(0, r.width() - 22), std::max(0, r.height() - 2)),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
    if (option.state & QStyle::State_HasFocus) {
      QStyleOptionFocusRect focus;
      focus.QStyleOption::operator=(option);
      focus.rect = r;
      focus.backgroundColor = selected ? pal.color(QPalette::Active, QPalette::Highlight) : pal.color(QPalette::Base);
      const QWidget* widget = option.widget;
      (widget ? widget->style() : QApplication::style())->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p, widget);
    }
    p->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return QSize(option.rect.width(), TTableTips::EntryHeight);
  }
};

// Whether a key press brings a character that the editor types (no command key with it).
bool IsTypedCharacter(const QKeyEvent& e) {
  if (e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
    return false;
  const QString text = e.text();
  if (text.isEmpty())
    return false;
  for (const char32_t c : text.toUcs4())
    if (!QChar::isPrint(c))
      return false;
  return true;
}

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

} // namespace

TTableTips::TTableTips(TfrmWork& window) : w(window), m_list(window.lstTables) {
  m_list->resize(TipWidth, TipHeight);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setUniformItemSizes(true);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_list->setItemDelegate(new TTipEntryDelegate(m_list));
  m_list->setAutoFillBackground(true);
  m_list->hide();

  ppmTableList = new QMenu(m_list);
  ppmTableList->setObjectName(QStringLiteral("ppmTableList"));
  auto item = [this](const char* name, const QString& caption, void (TTableTips::*handler)()) {
    QAction* a = ppmTableList->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  ShowFields1 = item("ShowFields1", QStringLiteral("Show Fields"), &TTableTips::ShowFields1Click);
  ShowFields1->setVisible(false);
  ShowTables1 = item("ShowTables1", QStringLiteral("Show Tables"), &TTableTips::ShowTables1Click);
  ShowTables1->setVisible(false);
  ToggleTableFieldView1 =
      item("ToggleTableFieldView1", QStringLiteral("Toggle Table/Field View"), &TTableTips::ToggleTableFieldView1Click);
  ToggleTableFieldView1->setShortcut(QKeySequence(Qt::Key_F2));
  ToggleTableFieldView1->setShortcutContext(Qt::WidgetShortcut);
  m_list->addAction(ToggleTableFieldView1);
  m_list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_list, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { ppmTableList->exec(m_list->viewport()->mapToGlobal(pos)); });
  connect(m_list, &QListWidget::itemDoubleClicked, this, &TTableTips::lstTablesDblClick);

  m_list->installEventFilter(this);
  Editor()->installEventFilter(this);
  Editor()->viewport()->installEventFilter(this);
}

TTableTips::~TTableTips() = default;

QsciScintilla* TTableTips::Editor() const { return w.ui->txtQuery; }

bool TTableTips::TipVisible() const { return m_list->isVisible(); }

bool TTableTips::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == Editor()) {
    if (type == QEvent::KeyPress)
      return txtQueryKeyDown(*static_cast<QKeyEvent*>(event));
  } else if (watched == Editor()->viewport()) {
    if (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
      txtQueryClick();
  } else if (watched == m_list && (type == QEvent::KeyPress || type == QEvent::KeyRelease)) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!IsEnter(key->key()) && key->key() != Qt::Key_Escape)
      return false;
    // Enter and Esc act when they are let go, and only when they were pressed in the list (the
    // Enter that answered a question before the list took the focus is not one).
    if (type == QEvent::KeyPress) {
      m_keyPressed = key->key();
    } else if (!key->isAutoRepeat() && m_keyPressed == key->key()) {
      m_keyPressed = 0;
      lstTablesKeyUp(key->key());
    }
    return true;
  }
  return false;
}

// ---- Showing and placing ------------------------------------------------------------------------

void TTableTips::ShowTableTip() {
  PlaceTableTip();
  if (Settings().StickyTips && m_list->count() > 0) {
    // Shown again as it was; the editor goes on typing.
    Editor()->setFocus();
    return;
  }
  OpenTableTip();
}

void TTableTips::PlaceTableTip() {
  QsciScintilla* ed = Editor();
  const long caret = long(ed->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
  const int x = int(ed->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, caret));
  const int y = int(ed->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, caret));
  const int line = int(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, caret));
  const int lineHeight = int(ed->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, line));
  QWidget* area = m_list->parentWidget();
  const QPoint at = ed->viewport()->mapTo(area, QPoint(x, y));
  // Below the caret's line; above it where the list would leave the area at the bottom, and
  // moved in where it would leave it at the right.
  int left = at.x() + CaretOffsetX;
  int top = at.y() + lineHeight + 2;
  if (top + TipHeight > area->height())
    top = std::max(0, at.y() - TipHeight - 2);
  if (left + TipWidth > area->width())
    left = std::max(0, area->width() - TipWidth);
  m_list->setGeometry(left, top, TipWidth, TipHeight);
  m_list->show();
  m_list->raise();
  w.tipCaretPos = int(ed->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
  w.tipSelectedIndex = -1;
}

void TTableTips::OpenTableTip() {
  if (RefusedWhileReading())
    return;
  w.tipShowsFields = false;
  FillTableTipTables();
  m_list->setFocus();
}

bool TTableTips::RefusedWhileReading() {
  if (!w.catalogTree || !w.catalogTree->ActiveRead())
    return false;
  w.RefuseWhileBusy();
  return true;
}

void TTableTips::HideTableTip() {
  m_list->hide();
  Editor()->setFocus();
}

// ---- Filling ------------------------------------------------------------------------------------

void TTableTips::Refill(const QList<TEntry>& entries, bool columns) {
  m_list->setProperty(ColumnsProperty, columns);
  QPalette pal = m_list->palette();
  pal.setColor(QPalette::Base, columns ? ColumnViewColor() : TableViewColor());
  m_list->setPalette(pal);
  m_list->clear();
  for (const TEntry& e : entries) {
    auto* item = new QListWidgetItem(e.text, m_list);
    item->setData(OwnerRole, e.owner);
    item->setData(NameRole, e.name);
  }
  // The old index named an entry of the old content.
  w.tipSelectedIndex = -1;
  if (m_list->count() > 0)
    m_list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
}

void TTableTips::FillTableTipTables() {
  if (RefusedWhileReading())
    return;
  if (w.tableCollection.getCount() == 0 && Confirm(FetchCatalogQuestion))
    w.RefreshCatalog(true);
  QList<TEntry> names;
  names.reserve(w.tableCollection.getCount());
  for (const TDBTable* table : w.tableCollection.items)
    if (const TDBTableHolder* h = table->getHolder())
      names.append({table->getQualifiedName(), h->Owner, h->TableName});
  std::sort(names.begin(), names.end(), [](const TEntry& a, const TEntry& b) {
    const int c = a.text.compare(b.text, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a.text < b.text;
  });
  Refill(names, false);
}

void TTableTips::FillTableTipFields() {
  QListWidgetItem* focused = m_list->currentItem();
  if (!focused || RefusedWhileReading())
    return;
  const QString owner = focused->data(OwnerRole).toString(), name = focused->data(NameRole).toString();
  auto holderOf = [&]() -> const TDBTableHolder* {
    const TDBTable* t = w.tableCollection.findTableByOwnerAndName(owner, name);
    return t ? t->getHolder() : nullptr;
  };
  if (!holderOf())
    return;
  if (w.catalogTree)
    w.catalogTree->FillColumnInformation(focused->text(), false);
  QList<TEntry> columns;
  // Looked up again: the read lets the window's events run.
  if (const TDBTableHolder* holder = holderOf(); holder && holder->FieldList)
    for (const TDBFields* f : *holder->FieldList)
      columns.append({f->FieldName, QString(), f->FieldName});
  Refill(columns, true);
}

// ---- Using the list -----------------------------------------------------------------------------

void TTableTips::InsertTableTipSelection() {
  HideTableTip();
  // Each name as the connection writes it: a table's owner and name quoted apart, a column's name.
  const TSqlText sql = w.db ? w.db->SqlText() : TSqlText();
  QStringList names;
  for (int i = 0; i < m_list->count(); ++i)
    if (const QListWidgetItem* item = m_list->item(i); item->isSelected())
      names << sql.Name(item->data(OwnerRole).toString(), item->data(NameRole).toString());
  if (names.isEmpty())
    return;
  QsciScintilla* ed = Editor();
  // The place saved when the list appeared, kept inside the text and on a character boundary.
  long pos = std::clamp<long>(w.tipCaretPos, 0, long(ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH)));
  if (pos > 0)
    pos = long(ed->SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER,
                                 ed->SendScintilla(QsciScintillaBase::SCI_POSITIONBEFORE, pos)));
  ed->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, pos);
  ed->replaceSelectedText(names.join(QStringLiteral(", ")));
}

void TTableTips::ToggleTableTipView() {
  if (!TipVisible() || RefusedWhileReading())
    return;
  if (w.tipShowsFields) {
    w.tipShowsFields = false;
    FillTableTipTables();
  } else {
    w.tipShowsFields = true;
    FillTableTipFields();
  }
}

bool TTableTips::TableTipKeyDown(const QKeyEvent& event) {
  const int key = event.key();
  const int last = m_list->count() - 1;
  int& index = w.tipSelectedIndex;
  if ((key == Qt::Key_Up && index > 0 && index <= last) || (key == Qt::Key_Down && index < last)) {
    if (index < 0)
      m_list->clearSelection();
    else
      m_list->item(index)->setSelected(false);
    index += key == Qt::Key_Up ? -1 : 1;
    QListWidgetItem* entry = m_list->item(index);
    entry->setSelected(true);
    // The entry moved to is the one that F2 opens.
    m_list->setCurrentItem(entry, QItemSelectionModel::NoUpdate);
    m_list->scrollToItem(entry);
    return true;
  }
  if (key == Qt::Key_F2) {
    ToggleTableTipView();
    return true;
  }
  if (key == Qt::Key_Escape) {
    HideTableTip();
    return false;
  }
  return !IsTypedCharacter(event);
}

// ---- Events -------------------------------------------------------------------------------------

bool TTableTips::txtQueryKeyDown(const QKeyEvent& event) {
  if (TipVisible())
    return TableTipKeyDown(event);
  if (event.key() == Qt::Key_Space && (event.modifiers() & Qt::ControlModifier)) {
    ShowTableTip();
    return true;
  }
  return false;
}

void TTableTips::txtQueryClick() {
  if (TipVisible())
    HideTableTip();
}

void TTableTips::lstTablesKeyUp(int key) {
  if (IsEnter(key))
    InsertTableTipSelection();
  else if (key == Qt::Key_Escape)
    HideTableTip();
}

void TTableTips::lstTablesDblClick() { InsertTableTipSelection(); }

void TTableTips::ShowFields1Click() {
  if (w.tipShowsFields || RefusedWhileReading())
    return;
  w.tipShowsFields = true;
  FillTableTipFields();
}

void TTableTips::ShowTables1Click() {
  if (!w.tipShowsFields || RefusedWhileReading())
    return;
  w.tipShowsFields = false;
  FillTableTipTables();
}

void TTableTips::ToggleTableFieldView1Click() { ToggleTableTipView(); }
