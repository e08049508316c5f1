#include "app/CellEdit.h"

#include <QKeyEvent>
#include <QTableWidget>

TCellEditKeys::TCellEditKeys(QTableWidget* table) : QStyledItemDelegate(table), m_table(table) {
  table->setItemDelegate(this);
  table->installEventFilter(this);
}

QWidget* TCellEditKeys::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  if (editor)
    editor->installEventFilter(const_cast<TCellEditKeys*>(this));
  m_editor = qobject_cast<QLineEdit*>(editor);
  return editor;
}

void TCellEditKeys::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (onPaint)
    onPaint(painter, option, index);
  else
    QStyledItemDelegate::paint(painter, option, index);
}

void TCellEditKeys::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* edit = qobject_cast<QLineEdit*>(editor); edit && edit->text() == index.data(Qt::EditRole).toString())
    return;
  QStyledItemDelegate::setEditorData(editor, index);
}

bool TCellEditKeys::eventFilter(QObject* watched, QEvent* event) {
  const bool press = event->type() == QEvent::KeyPress;
  if ((press || event->type() == QEvent::KeyRelease) && onKey) {
    // The text typed so far goes into the cell before the handler looks at it (a press has not
    // changed the text yet; the release that follows sees it). The first key of an edit reaches
    // the table, which hands it to the editor it opens.
    QLineEdit* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit && m_editor && m_editor->isVisible())
      edit = m_editor;
    if (edit)
      if (QTableWidgetItem* item = m_table->currentItem(); item && item->text() != edit->text())
        item->setText(edit->text());
    if (watched == m_table || qobject_cast<QLineEdit*>(watched)) {
      if (onKey(static_cast<QKeyEvent*>(event), press))
        return true;
    }
  }
  // The table's own events are only watched; the editors' go on to the delegate's handling.
  if (watched == m_table)
    return false;
  return QStyledItemDelegate::eventFilter(watched, event);
}
