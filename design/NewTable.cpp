/*
 * Builds a CREATE TABLE statement from a grid where each row describes one column, and runs it on
 * the connection. Cell edits, table-name changes and most cursor moves call BuildScript, which
 * reads every grid row through Rows, passes them to BuildCreateTableScript and updates the status
 * bar, m_ready and the editor text. Two hidden combo boxes are laid over the current cell when it
 * enters the Data Type or Null column, and they write their pick back when activated. m_building
 * keeps itemChanged from rebuilding while the grid is filled or cleared in code. Cursor jumps
 * asked for inside the grid's own signal are posted as WM_MOVE_GRID_CURSOR and carried out by
 * WndProc.
 */
#include "design/NewTable.h"

#include "app/Confedit.h"
#include "core/Glob.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "design/NewTableScript.h"
#include "design/TableRef.h"
#include "ui_NewTable.h"

#include <QComboBox>
#include <algorithm>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyledItemDelegate>

namespace {

// The grid opens with this many rows. BuildScript, cmbNullExit and the Down key each append a row
// once the cursor reaches the last one, and SetUpGrid cuts the grid back to this count.
constexpr int StartRows = 9; // below the title row
// Shown when the table name is blank. BuildScript also compares the status bar against this text,
// so that only this message is cleared once a name is typed and other hints stay.
const QString NoNameText = QStringLiteral("Table Name is empty. Cannot proceed");

// Size, precision and scale take digits only.
class TDigitsDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Keeps the default editor and, when it is a line edit, lets it hold only digits; \d* also
  // accepts an empty text, so a value can be erased.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
      edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edit));
    return w;
  }
};

} // namespace

TfrmNewTable::TfrmNewTable(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmNewTable) {
  ui->setupUi(this);
  QStyle* st = style();
  ui->btnClose->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));
  ui->btnCreateTable->setIcon(st->standardIcon(QStyle::SP_DialogApplyButton));
  ui->btnCopyToClipboard->setIcon(st->standardIcon(QStyle::SP_FileDialogDetailedView));
  ui->grdMain->setHorizontalHeaderLabels({});
  ui->grdMain->verticalHeader()->hide();
  ui->grdMain->verticalHeader()->setDefaultSectionSize(20);
  auto* digits = new TDigitsDelegate(ui->grdMain);
  for (int c : {colSize, colPrecision, colScale})
    ui->grdMain->setItemDelegateForColumn(c, digits);
  // eventFilter watches the grid's key presses so that it can grow the grid by a row on Down at
  // the last row.
  ui->grdMain->installEventFilter(this);
  ui->cmbDataTypes->hide();
  ui->cmbNull->hide();
  ui->Splitter1->setStretchFactor(1, 1);

  // Closing accepts the dialog, which ends exec in Execute; Execute then returns m_created, not
  // the dialog code.
  connect(ui->btnClose, &QToolButton::clicked, this, &QDialog::accept);
  connect(ui->btnCreateTable, &QToolButton::clicked, this, &TfrmNewTable::btnCreateTableClick);
  connect(ui->btnCopyToClipboard, &QToolButton::clicked, this, &TfrmNewTable::btnCopyToClipboardClick);
  connect(ui->Executescript1, &QAction::triggered, this, &TfrmNewTable::btnCreateTableClick);
  connect(ui->DeleteRow1, &QAction::triggered, this, &TfrmNewTable::DeleteRow1Click);
  connect(ui->Startover1, &QAction::triggered, this, &TfrmNewTable::Startover1Click);
  // The menu is built on each request from the form's own actions. The position arrives in
  // viewport coordinates, hence the viewport's mapToGlobal.
  connect(ui->grdMain, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    QMenu menu(this);
    menu.addAction(ui->DeleteRow1);
    menu.addAction(ui->Startover1);
    menu.addSeparator();
    menu.addAction(ui->Executescript1);
    menu.exec(ui->grdMain->viewport()->mapToGlobal(p));
  });
  connect(ui->grdMain, &QTableWidget::currentCellChanged, this,
          [this](int row, int column, int, int) { grdMainSelectCell(row, column); });
  // itemChanged also fires on text set in code. While m_building is set the handler skips the
  // rebuild, so a whole-grid fill or a row wipe rebuilds only once, at its end.
  connect(ui->grdMain, &QTableWidget::itemChanged, this, [this] {
    if (!m_building)
      BuildScript();
  });
  // btnCreateTableClick blocks this signal while it clears the name, so that reset shows no
  // empty-name message.
  connect(ui->txtTableName, &QLineEdit::textChanged, this, [this] { BuildScript(); });
  connect(ui->cmbDataTypes, &QComboBox::activated, this, &TfrmNewTable::cmbDataTypesExit);
  connect(ui->cmbNull, &QComboBox::activated, this, &TfrmNewTable::cmbNullExit);
}

TfrmNewTable::~TfrmNewTable() { delete ui; }

// The dialog lives on the stack and is destroyed when Execute returns.
bool TfrmNewTable::Run(QWidget* owner, TDirectDB* db, TDBPlugin* plugin, QObject* diagram) {
  TfrmNewTable dialog(owner);
  return dialog.Execute(db, plugin, diagram);
}

// Resets m_ready and m_created so each call starts not ready. Fills the Null combo with a blank,
// null and not null, and the type combo with the connection's type names sorted; with no
// connection the type list is empty. Returns true when any Create during this exec succeeded, even
// if a later one failed.
bool TfrmNewTable::Execute(TDirectDB* db, TDBPlugin* plugin, QObject* diagram) {
  ConfigureSQLEditor(ui->txtMain);
  m_db = db;
  m_plugin = plugin;
  m_diagram = diagram;
  m_ready = false;
  m_created = false;
  ui->cmbNull->clear();
  ui->cmbNull->addItems({QStringLiteral(" "), QStringLiteral("null"), QStringLiteral("not null")});
  QStringList types;
  if (db)
    for (const TDBTypeInfo& t : db->GetTypeList())
      types << t.typeName;
  types.sort();
  ui->cmbDataTypes->clear();
  ui->cmbDataTypes->addItems(types);
  SetUpGrid();
  exec();
  return m_created;
}

// Clears the grid back to StartRows empty rows and sets the headers again, because clear drops the
// header labels too. Widths are shares of the viewport width, or of 567 px while the viewport is
// 100 px or narrower: Field Name then gets int(567 × 0.2) = 113 px and Size int(567 × 0.08) = 45
// px.
void TfrmNewTable::SetUpGrid() {
  m_building = true;
  QTableWidget* g = ui->grdMain;
  g->clear();
  g->setColumnCount(ColumnCount);
  g->setRowCount(StartRows);
  g->setHorizontalHeaderLabels({QStringLiteral("Field Name"), QStringLiteral("Data Type"), QStringLiteral("Size"),
                                QStringLiteral("Precision"), QStringLiteral("Scale"), QStringLiteral("Default"),
                                QStringLiteral("Null")});
  const double widths[] = {0.2, 0.2, 0.08, 0.1, 0.08, 0.2, 0.093};
  const int w = g->viewport()->width() > 100 ? g->viewport()->width() : 567;
  for (int c = 0; c < ColumnCount; ++c)
    g->setColumnWidth(c, int(w * widths[c]));
  // Moving the cursor can run grdMainSelectCell, which calls BuildScript directly; m_building does
  // not cover that path.
  g->setCurrentCell(0, 0);
  m_building = false;
}

QString TfrmNewTable::Cell(int row, int column) const {
  const QTableWidgetItem* item = ui->grdMain->item(row, column);
  return item ? item->text() : QString();
}

// Creates the item on first write. The text is set once the item is in the grid, so the change
// reaches itemChanged and rebuilds the script unless m_building is set.
void TfrmNewTable::SetCell(int row, int column, const QString& text) {
  QTableWidgetItem* item = ui->grdMain->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    ui->grdMain->setItem(row, column, item);
  }
  item->setText(text);
}

const TDBTypeInfo* TfrmNewTable::GetDataTypeStruct(const QString& typeName) const {
  return ::GetDataTypeStruct(m_db, typeName);
}

// Returns every grid row, blank ones included; BuildCreateTableScript stops at the first row
// without a name.
QList<TNewTableRow> TfrmNewTable::Rows() const {
  QList<TNewTableRow> rows;
  for (int r = 0; r < ui->grdMain->rowCount(); ++r)
    rows.append({Cell(r, colName), Cell(r, colType), Cell(r, colSize), Cell(r, colPrecision), Cell(r, colScale),
                 Cell(r, colDefault), Cell(r, colNull)});
  return rows;
}

// Keeps a blank row below the cursor by appending one when the current row is the last. NoName
// shows NoNameText and clears m_ready; Incomplete clears m_ready only; Unknown changes nothing.
// Built writes the script and sets m_ready when a column line was written. Built never clears
// m_ready, so a Built script with no columns keeps the previous value.
void TfrmNewTable::BuildScript() {
  QTableWidget* g = ui->grdMain;
  if (g->currentRow() == g->rowCount() - 1)
    g->insertRow(g->rowCount());
  const TNewTableScript s = BuildCreateTableScript(ui->txtTableName->text(), Rows(), m_db);
  if (s.Outcome != TNewTableScript::NoName && ui->stBar->currentMessage() == NoNameText)
    ui->stBar->clearMessage(); // a name has been typed
  switch (s.Outcome) {
  case TNewTableScript::NoName:
    ui->stBar->showMessage(NoNameText);
    m_ready = false;
    return;
  case TNewTableScript::Incomplete:
    m_ready = false;
    return;
  case TNewTableScript::Unknown:
    return;
  case TNewTableScript::Built:
    break;
  }
  if (s.WroteColumn)
    m_ready = true;
  // Replaces the editor's text, including any changes typed into it by hand.
  ui->txtMain->setText(s.Script);
}

// Lays the combo over the cell, 2 px wider, by mapping the cell's viewport rectangle into the
// dialog's coordinates. It preselects the entry equal to the cell's text; with no match the combo
// keeps its current entry.
void TfrmNewTable::PlaceCombo(QComboBox* combo, int row, int column) {
  const QRect cell = ui->grdMain->visualRect(ui->grdMain->model()->index(row, column));
  const QPoint at = ui->grdMain->viewport()->mapTo(this, cell.topLeft());
  combo->setGeometry(at.x(), at.y(), cell.width() + 2, combo->sizeHint().height());
  const int i = combo->findText(Cell(row, column));
  if (i >= 0)
    combo->setCurrentIndex(i);
  combo->show();
  combo->raise();
  combo->setFocus();
}

// Runs on every change of current cell and hides both combos and the last hint first, so at most
// one combo shows. An empty or unlisted type in a Size cell returns before BuildScript.
void TfrmNewTable::grdMainSelectCell(int row, int column) {
  ui->cmbDataTypes->hide();
  ui->cmbNull->hide();
  // A hint belongs to the cell it was shown for.
  ui->stBar->clearMessage();
  if (row < 0 || column < 0)
    return;
  switch (column) {
  case colType:
    PlaceCombo(ui->cmbDataTypes, row, column);
    break;
  case colSize: {
    const TDBTypeInfo* t = GetDataTypeStruct(Cell(row, colType));
    if (!t)
      return;
    // Example: create parameters of "max length" contain "leng" once lower-cased, so the hint is
    // shown. Otherwise the cursor move is posted and carried out by WndProc after this handler has
    // returned; WParam carries the column and LParam the row.
    if (t->createParams.toLower().contains(QLatin1String("leng")))
      ui->stBar->showMessage(QStringLiteral("Max length: ") + QString::number(t->columnSize));
    else
      PostMessage(this, WM_MOVE_GRID_CURSOR, colDefault, row); // the size does not apply
    break;
  }
  case colPrecision:
  case colScale:
    // Precision and scale are not written when Size holds text, so the cursor passes them by.
    if (!Cell(row, colSize).isEmpty())
      PostMessage(this, WM_MOVE_GRID_CURSOR, colDefault, row);
    break;
  case colNull:
    PlaceCombo(ui->cmbNull, row, column);
    break;
  default:
    break;
  }
  BuildScript();
}

// Runs when a type is picked. A row without a field name takes no type, so its type cell is
// emptied. Otherwise the type is written, which rebuilds the script through itemChanged, and the
// cursor goes to the first cell that the type asks for.
void TfrmNewTable::cmbDataTypesExit() {
  const int row = ui->grdMain->currentRow();
  ui->cmbDataTypes->hide();
  if (row < 0)
    return;
  if (Cell(row, colName).trimmed().isEmpty()) {
    SetCell(row, colType, QString());
    ui->grdMain->setFocus();
    return;
  }
  const QString type = ui->cmbDataTypes->currentText();
  SetCell(row, colType, type);
  ui->grdMain->setFocus();
  const TDBTypeInfo* t = GetDataTypeStruct(type);
  if (!t)
    return;
  const QString params = t->createParams.toLower();
  // Example: create parameters "precision,scale" contain "prec" but not "leng", so the cursor goes
  // to Precision. Setting the cell runs grdMainSelectCell for it.
  const int next = params.contains(QLatin1String("leng"))   ? colSize
                   : params.contains(QLatin1String("prec")) ? colPrecision
                                                            : colDefault;
  ui->grdMain->setCurrentCell(row, next);
}

// Writes the choice only on a row that has a field name, then moves to the next row's Field Name,
// appending a row when there is none. The blank first entry writes a space, which
// BuildCreateTableScript treats as no null clause.
void TfrmNewTable::cmbNullExit() {
  const int row = ui->grdMain->currentRow();
  ui->cmbNull->hide();
  if (row < 0)
    return;
  SetCell(row, colNull, Cell(row, colName).trimmed().isEmpty() ? QString() : ui->cmbNull->currentText());
  if (row + 1 >= ui->grdMain->rowCount())
    ui->grdMain->insertRow(ui->grdMain->rowCount());
  ui->grdMain->setCurrentCell(row + 1, colName);
  ui->grdMain->setFocus();
}

namespace {

// The names a table typed as text may have been created under: as typed, without the quote
// characters around it (a quote doubled inside), and folded to lower and upper case (a bare name
// on a server that folds).
QStringList CreatedNameCandidates(TDirectDB* db, const QString& typed) {
  // Example with a quote of ": typed "My""T" adds My"T, then the lower- and upper-case forms of
  // the typed text. Duplicates are dropped, so the text abc yields abc and ABC. The length check
  // keeps a text made only of the two quotes from being stripped to nothing.
  QStringList names{typed};
  const QString q = db ? db->GetQuoteChar().trimmed() : QString();
  if (!q.isEmpty() && typed.size() > 2 * q.size() && typed.startsWith(q) && typed.endsWith(q))
    names << typed.mid(q.size(), typed.size() - 2 * q.size()).replace(q + q, q);
  names << typed.toLower() << typed.toUpper();
  names.removeDuplicates();
  return names;
}

// Owner and name of every table or view named exactly one of names.
QList<TTableRef> TablesNamed(TDirectDB* db, const QStringList& names) {
  QList<TTableRef> tables;
  for (const QString& name : names) {
    QList<TDBTableHolder*> found;
    // The name is escaped as a search pattern so that wildcard characters in it match only
    // themselves, and only exact matches are kept. FreeRecords runs for each name, whether or not
    // the lookup succeeded.
    if (db && !name.isEmpty() &&
        db->GetTableHolderList(KindTableAndView, &found, QString(), db->EscapeSearchPattern(name)))
      for (const TDBTableHolder* h : found)
        if (h->TableName == name)
          tables.append(TTableRef{h->Owner, h->TableName});
    FreeRecords(&found);
  }
  return tables;
}

} // namespace

// Needs m_ready. The editor's text runs as it stands, hand edits included. On failure every
// connection error is shown and the dialog keeps its state. On success the grid is reset before
// the editor is cleared, because the reset's cursor move can rebuild a script from the table name,
// which is still set.
void TfrmNewTable::btnCreateTableClick() {
  if (!m_ready) {
    ShowError(QStringLiteral("More information required."));
    return;
  }
  // The new table is looked up by owner and exact name: the one that exists after the statement
  // and did not before.
  const QStringList names = CreatedNameCandidates(m_db, ui->txtTableName->text().trimmed());
  // Listing the tables before the statement runs lets the table that appears afterwards be told
  // apart from one that already existed.
  const QList<TTableRef> before = m_diagram ? TablesNamed(m_db, names) : QList<TTableRef>();
  if (!m_db || !m_db->ExecSQL(ui->txtMain->text())) {
    if (m_db)
      for (const TDBErrorRecord& e : m_db->GetErrorList())
        ShowError(e.message);
    return;
  }
  ShowInfo(QStringLiteral("Table successfully created"));
  SetUpGrid();
  ui->txtMain->clear();
  m_created = true;
  // Only the first new table found is sent; when none is new, nothing is sent.
  if (m_diagram)
    for (const TTableRef& t : TablesNamed(m_db, names)) {
      const bool old = std::any_of(before.begin(), before.end(),
                                   [&](const TTableRef& b) { return b.Owner == t.Owner && b.Name == t.Name; });
      if (!old) {
        SendAddTable(m_diagram, t);
        break;
      }
    }
  // The blocker silences textChanged while the name is cleared and is lifted at the end of the
  // scope.
  const QSignalBlocker quiet(ui->txtTableName);
  ui->txtTableName->clear();
}

// Copies the whole script, whatever part is selected, then puts the cursor back where it was.
void TfrmNewTable::btnCopyToClipboardClick() {
  int line = 0, index = 0;
  ui->txtMain->getCursorPosition(&line, &index);
  ui->txtMain->selectAll();
  ui->txtMain->copy();
  ui->txtMain->setCursorPosition(line, index);
}

// Blanks the current row instead of removing it, so the row count stays. The cell writes run under
// m_building and are followed by one rebuild.
void TfrmNewTable::DeleteRow1Click() {
  const int row = ui->grdMain->currentRow();
  if (row < 0)
    return;
  m_building = true;
  for (int c = 0; c < ColumnCount; ++c)
    SetCell(row, c, QString());
  m_building = false;
  ui->grdMain->setCurrentCell(row, colName);
  BuildScript();
}

// Resets only the grid; the table name stays.
void TfrmNewTable::Startover1Click() {
  SetUpGrid();
  BuildScript();
}

// Handles the two messages the dialog posts to itself and reports any other as unhandled.
// WM_MOVE_GRID_CURSOR carries the column in WParam and the row in LParam.
qintptr TfrmNewTable::WndProc(TMessage& msg, bool& handled) {
  handled = true;
  if (msg.Msg == WM_REBUILD_SQL)
    BuildScript();
  else if (msg.Msg == WM_MOVE_GRID_CURSOR)
    ui->grdMain->setCurrentCell(int(msg.LParam), int(msg.WParam));
  else
    handled = false;
  return 0;
}

// Each event goes to DispatchMessageEvent first; only what it does not take reaches QDialog.
bool TfrmNewTable::event(QEvent* e) { return DispatchMessageEvent(e) || QDialog::event(e); }

// Appends the row before the grid handles the key, so the cursor can move into it. The event is
// not consumed.
bool TfrmNewTable::eventFilter(QObject* watched, QEvent* e) {
  if (watched == ui->grdMain && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Down && ui->grdMain->currentRow() == ui->grdMain->rowCount() - 1)
      ui->grdMain->insertRow(ui->grdMain->rowCount());
  }
  return QDialog::eventFilter(watched, e);
}
