#pragma once
// TCellEditKeys: the key events of an editable QTableWidget as a string grid reports them. A
// string grid's in-place editor hands its keys to the grid, so a handler of the grid's key
// events sees every key typed into a cell and finds the text typed so far in the cell. A
// QTableWidget edits in an editor widget of its own that keeps the text until the edit ends;
// this delegate watches those editors and the table itself and, before a key reaches the
// handler, puts the editor's text into the cell.
//
// The delegate belongs to the table it is set on (parent). GUI thread only.
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

class QKeyEvent;
class QTableWidget;

class TCellEditKeys : public QStyledItemDelegate {
  Q_OBJECT
public:
  // Sets itself as the table's delegate and watches the table.
  explicit TCellEditKeys(QTableWidget* table);

  // A key pressed (press) or released in the table or in one of its cell editors. Return true
  // to swallow the event.
  std::function<bool(QKeyEvent* event, bool press)> onKey;
  // Paints a cell in place of the standard painting when set.
  std::function<void(QPainter*, const QStyleOptionViewItem&, const QModelIndex&)> onPaint;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Leaves an open editor alone when the cell already holds its text (the cell took it from the
  // editor), so that the caret stays where the user is typing.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QTableWidget* m_table;
  mutable QPointer<QLineEdit> m_editor; // the editor open last

};
