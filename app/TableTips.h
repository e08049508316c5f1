#pragma once
// Table tips of the query window's SQL editor: the small list lstTables that pops up just below
// the editor's caret with the catalog's tables (table view, light yellow, sorted) or with the
// columns of one table (column view, light cyan, in catalog order), and puts the chosen names into
// the editor at the place the caret had when the list appeared.
//
// Keys: Ctrl+Space in the editor (or the editor popup's "Show Table Tip") shows the list; a list
// that holds entries comes back as it was (the setting "StickyTips", on in practice) while the
// editor keeps the focus, an empty one is filled with the tables and takes the focus. While it is
// visible the editor's Up and Down move the list's selection, F2 switches between the views, Esc
// hides it, typed characters still reach the editor and every other key of the editor is held
// back. Enter or a double click in the list inserts the selected names, joined by ", ", each
// written through the connection's TSqlText (owner and table quoted apart, as they need).
//
// The tables come from the window's catalog (TfrmWork::tableCollection); when it holds none the
// user is asked whether to read it (a catalog read of app/CatalogTree). The columns of a table
// are read again from the data source each time the column view is filled. Those reads run on
// this thread and let the window's events in as they go (see TCatalogRead): the window stays
// usable, and a tip command that arrives meanwhile is refused with the window's busy box.
//
// The list (TfrmWork::lstTables) and the view state (TfrmWork::tipShowsFields, tipCaretPos,
// tipSelectedIndex) are the window's; this object is made by the window once its controls exist,
// configures the list and takes the editor's and the list's events. GUI thread only.
#include <QColor>
#include <QObject>

class QAction;
class QKeyEvent;
class QListWidget;
class QMenu;
class QsciScintilla;
class TfrmWork;

class TTableTips : public QObject {
  Q_OBJECT
public:
  explicit TTableTips(TfrmWork& window);
  ~TTableTips() override;

  static constexpr int TipWidth = 185;
  static constexpr int TipHeight = 113;
  static constexpr int EntryHeight = 16;
  // Where the list goes: this far right of the caret, just below the caret's line.
  static constexpr int CaretOffsetX = 18;
  static QColor TableViewColor() { return QColor(255, 255, 204); }
  static QColor ColumnViewColor() { return QColor(204, 255, 255); }
  static const QString FetchCatalogQuestion;

  // Ctrl+Space in the editor, the popup's "Show Table Tip".
  void ShowTableTip();
  // Puts the list below the caret and shows it; the insertion point becomes the editor's
  // selection start and no entry counts as moved to.
  void PlaceTableTip();
  // Table view, filled, with the focus.
  void OpenTableTip();
  // The catalog's tables (asks to read the catalog when the window holds none).
  void FillTableTipTables();
  // The columns of the focused entry's table, read again; nothing without a focused entry or
  // for a name the catalog does not know.
  void FillTableTipFields();
  // Hides the list and inserts the selected entries at the saved caret position.
  void InsertTableTipSelection();
  // F2: table view to column view and back; only while the list is visible.
  void ToggleTableTipView();
  // A key pressed in the editor while the list is visible; true when the editor must not see it.
  bool TableTipKeyDown(const QKeyEvent& event);
  // Whether the list is on screen.
  bool TipVisible() const;

  // ---- Events
  // A key pressed in the editor; true when it was used up here.
  bool txtQueryKeyDown(const QKeyEvent& event);
  void txtQueryClick();
  void lstTablesKeyUp(int key);
  void lstTablesDblClick();
  void ShowFields1Click();
  void ShowTables1Click();
  void ToggleTableFieldView1Click();

  // The list's popup menu and its items ("Show Fields" and "Show Tables" are hidden).
  QMenu* ppmTableList = nullptr;
  QAction* ShowFields1 = nullptr;
  QAction* ShowTables1 = nullptr;
  QAction* ToggleTableFieldView1 = nullptr;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Hides the list and gives the editor the focus.
  void HideTableTip();
  // While a catalog read goes on (the tips' own, whose pumping lets the user's keys in, or the
  // catalog browser's) the collection may be half filled and no second read may start: the
  // window's busy box, and true. The view and its entries stay as they are.
  bool RefusedWhileReading();
  // New entries, with the view's colour and picture (columns: column view); no entry counts as
  // moved to, the focus mark is on the first.
  // One entry of the list: the text shown and the name it stands for (a table by owner and name
  // apart, a column by its name).
  struct TEntry {
    QString text, owner, name;
  };
  void Refill(const QList<TEntry>& entries, bool columns);
  QsciScintilla* Editor() const;

  TfrmWork& w;
  QListWidget* m_list;
  int m_keyPressed = 0;   // Enter or Esc pressed in the list, waiting for its release
};
