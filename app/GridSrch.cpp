/*
 * Implements the result-grid search window: GridSearchForm makes the one shared instance, ShowFor
 * points it at a grid and lists that grid's data columns, and each search (Find button or Enter in
 * the text box) steps through rows and chosen columns of the grid's model. MakeCurrent shows the
 * match and stores it in m_found together with the view's current index at that moment. While the
 * view's current index has not changed since then, CurrentCol and CurrentRow report the stored
 * cell, so the next search goes on from a header or spare-row match that the view itself cannot
 * hold as a cell.
 */
#include "app/GridSrch.h"
#include "ui_GridSrch.h"

#include "app/Find_Rep.h"
#include "app/Main.h"
#include "app/ResultGrid.h"
#include "core/Glob.h"
#include "core/GridModel.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>

TfrmGridSearch* frmGridSearch = nullptr;

// Made on first call with the main form as owner; the destructor resets frmGridSearch, so a later
// call makes a new window.
TfrmGridSearch* GridSearchForm() {
  if (!frmGridSearch)
    frmGridSearch = new TfrmGridSearch(MainForm); // lives until the process ends
  return frmGridSearch;
}

TfrmGridSearch::TfrmGridSearch(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmGridSearch) {
  ui->setupUi(this);
  // A tool window that floats over the grid without blocking it, so the user can keep working in
  // the grid between searches.
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(false);
  connect(ui->btnFind, &QPushButton::clicked, this, &TfrmGridSearch::btnFindClick);
  connect(ui->btnClose, &QPushButton::clicked, this, &TfrmGridSearch::btnCloseClick);
  connect(ui->chkSearchAllCols, &QCheckBox::toggled, this, &TfrmGridSearch::chkSearchAllColsClick);
  // Enter in the text box is handled by eventFilter, which remembers the text and searches.
  ui->cmbSearch->lineEdit()->installEventFilter(this);
}

TfrmGridSearch::~TfrmGridSearch() {
  if (frmGridSearch == this)
    frmGridSearch = nullptr;
  delete ui;
}

void TfrmGridSearch::ShowFor(TResultGrid* target) {
  grid = target;
  FillColumns();
  show();
  raise();
  activateWindow();
}

void TfrmGridSearch::FillColumns() {
  ui->lstMain->clear();
  if (!grid || !grid->Grid())
    return;
  const TGridModel* g = grid->Grid();
  for (int col = g->FixedCols(); col < g->ColCount(); ++col) {
    // Without a header row the caption is the model column number, fixed columns included, e.g.
    // "Col 2" for the first data column when FixedCols is 1.
    const QString caption = g->FixedRows() > 0 ? g->Cell(col, 0) : QStringLiteral("Col ") + QString::number(col);
    // The 50 blanks keep the caption apart from the number at the end, which EntryColumn reads
    // back from the last characters of the entry text.
    auto* item = new QListWidgetItem(caption + QString(50, u' ') + QString::number(col), ui->lstMain);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
}

// For "Name" followed by 50 blanks and "3", the tail trims to "3" and gives 3; a tail that is not
// a number gives the default -1.
int TfrmGridSearch::EntryColumn(const QString& entry) { return StrToIntDef(Last11Chars(entry).trimmed(), -1); }

int TfrmGridSearch::CurrentCol() const {
  if (!grid)
    return -1;
  // An invalid stored index also matches an invalid current index, so after a header or spare-row
  // match, which clears the view's current index, the stored cell holds until the user picks a
  // cell.
  if (m_found.grid == grid && grid->currentIndex() == QModelIndex(m_found.viewCurrent))
    return m_found.col;
  return grid->CurrentCol();
}

int TfrmGridSearch::CurrentRow() const {
  if (!grid)
    return -1;
  if (m_found.grid == grid && grid->currentIndex() == QModelIndex(m_found.viewCurrent))
    return m_found.row;
  const int row = grid->CurrentRow();
  // With no current cell the search counts as standing on the header row, so Down starts at row 1.
  return row < 0 ? 0 : row;
}

bool TfrmGridSearch::FindNext() {
  if (!grid || !grid->Grid())
    return false;
  grid->Sync();
  const TGridModel* g = grid->Grid();
  const bool caseSensitive = ui->chkCaseSensitive->isChecked();
  const bool exact = ui->chkExactMatch->isChecked();
  // Without case sensitivity both the text and each decoded cell are lowered; with it, the raw
  // UTF-8 bytes are compared and no cell is decoded.
  const QString text = caseSensitive ? ui->cmbSearch->currentText() : ui->cmbSearch->currentText().toLower();
  const QByteArray utf8 = text.toUtf8();

  QList<int> columns;
  if (ui->chkSearchAllCols->isChecked()) {
    for (int col = g->FixedCols(); col < g->ColCount(); ++col)
      columns << col;
  } else {
    for (int i = 0; i < ui->lstMain->count(); ++i) {
      const QListWidgetItem* item = ui->lstMain->item(i);
      const int col = EntryColumn(item->text());
      // Entries that are unticked, or whose number is not a column of the grid as it is now, are
      // left out.
      if (item->checkState() == Qt::Checked && col >= 0 && col < g->ColCount())
        columns << col;
    }
  }

  const bool down = ui->rdbDown->isChecked();
  // Down from the last row, or Up from row 0, gives a start outside the rows and the search fails
  // at once.
  const int start = CurrentRow() + (down ? 1 : -1);
  if (start < 0 || start >= g->RowCount() || columns.isEmpty())
    return false;
  const auto matches = [&](int col, int row) {
    const QByteArrayView cell = g->CellBytes(col, row);
    if (caseSensitive) {
      if (exact)
        return cell == QByteArrayView(utf8);
      // An empty text never matches in "contains" mode; in exact mode it matches empty cells.
      return !utf8.isEmpty() && cell.indexOf(QByteArrayView(utf8)) >= 0;
    }
    const QString lower = QString::fromUtf8(cell).toLower();
    return exact ? lower == text : !text.isEmpty() && lower.contains(text);
  };
  // Going Up the loop reaches row 0, so header captions can match; going Down it runs to RowCount,
  // spare rows included.
  for (int row = start; down ? row < g->RowCount() : row >= 0; row += down ? 1 : -1)
    for (int col : columns)
      if (matches(col, row)) {
        MakeCurrent(col, row);
        return true;
      }
  return false;
}

void TfrmGridSearch::MakeCurrent(int col, int row) {
  TGridHeaderModel* view = grid->HeaderModel();
  const int shownRows = view->rowCount();
  // Model indexes of the view leave out the fixed columns and rows: with one fixed row, grid row 1
  // is view row 0.
  const int viewCol = col - view->FixedCols();
  const int viewRow = row - view->FixedRows();
  if (viewRow >= 0 && viewRow < shownRows) {
    grid->SetCurrentCell(col, row);
    grid->scrollTo(grid->currentIndex());
  } else {
    // The header row or a spare row: not a cell of the view.
    grid->selectionModel()->clear();
    // With the current index cleared, the view holds no cell, and m_found below stores an invalid
    // index, which CurrentRow compares against.
    grid->selectionModel()->clearCurrentIndex();
    if (viewRow < 0) {
      const QModelIndex top = view->index(0, viewCol);
      if (top.isValid()) {
        grid->selectionModel()->select(top, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Columns);
        grid->scrollTo(top, QAbstractItemView::PositionAtTop);
      }
    } else {
      // A spare row has no view row to scroll to, so the view goes to its end.
      grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    }
  }
  m_found.grid = grid;
  m_found.col = col;
  m_found.row = row;
  // Taken after the move, so CurrentCol and CurrentRow can tell whether the user has moved the
  // view's current cell since.
  m_found.viewCurrent = grid->currentIndex();
}

void TfrmGridSearch::btnFindClick() {
  if (!FindNext())
    ShowInfo(QStringLiteral("No more occurences found"));
}

void TfrmGridSearch::btnCloseClick() { close(); }

void TfrmGridSearch::chkSearchAllColsClick() { ui->lstMain->setEnabled(!ui->chkSearchAllCols->isChecked()); }

void TfrmGridSearch::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The text is selected so typing replaces the previous search.
  ui->cmbSearch->setFocus();
  ui->cmbSearch->lineEdit()->selectAll();
}

bool TfrmGridSearch::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->cmbSearch->lineEdit() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // The text goes to the top of the combo's remembered list before searching; returning true
      // keeps the key from reaching the dialog.
      TfrmFindRep::RememberText(ui->cmbSearch, ui->cmbSearch->currentText());
      btnFindClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
