#pragma once
// TfrmGridSearch: the search window of the result grids. One instance (frmGridSearch) lives for
// the whole run; it stays on top without blocking and is pointed at a grid each time it is shown.
// The grid is borrowed: when it goes (a new run clears the result tabs), the window searches
// nothing.
//
// A search steps from row to row: from the row after the grid's current cell (Down) or the row
// before it (Up) to the last row, spare rows included, or to the header row; in each row the
// chosen columns from left to right; the first cell that holds the text (or, with "Exact Match",
// equals it) becomes the grid's current cell. The header row and the spare rows below the data
// are not cells of the view: a match there is remembered as the current cell while the view's own
// current cell stays as the search left it, and is shown by selecting the column (header) or
// scrolling to the end (spare rows).
#include <QDialog>
#include <QPersistentModelIndex>
#include <QPointer>

class TResultGrid;

namespace Ui {
class TfrmGridSearch;
}

class TfrmGridSearch : public QDialog {
  Q_OBJECT
public:
  explicit TfrmGridSearch(QWidget* owner = nullptr);
  ~TfrmGridSearch() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmGridSearch* ui;

  // The grid searched (borrowed).
  QPointer<TResultGrid> grid;

  // Remembers the grid, fills the column list and shows the window.
  void ShowFor(TResultGrid* target);
  // One entry per data column, not ticked: the header text (or "Col " and the number when the
  // grid has no header row), 50 blanks and the column number.
  void FillColumns();
  // The column number of an entry of the column list.
  static int EntryColumn(const QString& entry);
  bool FindNext();

  // The grid's current cell as the search sees it (string grid addressing): the cell the last
  // search found while the view still stands where that search left it, else the view's current
  // cell; with no current cell, the header row.
  int CurrentCol() const;
  int CurrentRow() const;

  void btnFindClick();
  void btnCloseClick();
  void chkSearchAllColsClick();

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void MakeCurrent(int col, int row);

  struct {
    QPointer<TResultGrid> grid;
    int col = -1;
    int row = -1;
    QPersistentModelIndex viewCurrent; // the view's current cell when the search set this
  } m_found;
};

// The start-up instance (nullptr before it is created).
extern TfrmGridSearch* frmGridSearch;
// The start-up instance, made on first use when the program entry has not made it.
TfrmGridSearch* GridSearchForm();
