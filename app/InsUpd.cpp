/*
 * Implements the insert and update row dialogs and the helpers that find a row by its key columns
 * and run a one-row statement. The grid has one row per table column; form row r is grid row r-1
 * and stands for FieldList[r-1], and row 0 is the header. Hidden column 0 holds each row's flags
 * as number text, column 1 the column name, and the value column (2 for insert, 3 for update with
 * the old value in 2) the value typed. Typing, Set NULL, copying and double-clicks set flags and
 * post WM_REBUILD_SQL, whose handler puts GenerateSQL's text in the editor; Run hands that text,
 * or the bound statement when the text is unchanged, to RunRowCommand.
 */
#include "app/InsUpd.h"
#include "ui_InsUpd.h"

#include "app/CellEdit.h"
#include "app/Confedit.h"
#include "core/AutoNumber.h"
#include "core/Glob.h"
#include "core/TableLookup.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"

#include <Qsci/qsciscintilla.h>

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>
#include <QTableWidget>
#include <utility>

namespace {

// Shown in the editor when the dialog opens, until the first rebuild replaces it.
const QStringList UsageTips = {
    QStringLiteral("-- Usage Tips"),
    QStringLiteral("-- "),
    QStringLiteral("-- * Type the value of the field next to it's name."),
    QStringLiteral("-- * Korvel will automatically enclose the values "),
    QStringLiteral("--   with appropriate characters if needed."),
    QStringLiteral("-- * Date and time values will be formatted to use appropriate ODBC"),
    QStringLiteral("--   escape sequence."),
    QStringLiteral("-- * Double click a row to toggle the ignorance. "),
    QStringLiteral("-- * Type $$NULL to insert a null value. This value MUST be in upper case."),
    QStringLiteral("-- * Watch how Korvel generates the SQL for you")};

// Written into the value cell of such rows; the rfAutoNumber and rfGenerated flags, not this text,
// keep them out of the statement.
const QString AutoNumberText = QStringLiteral("Auto Number");
const QString GeneratedText = QStringLiteral("Generated");
// Put in the editor in place of SQL when GenerateSQL cannot build a statement.
const QString ErrorStatement = QStringLiteral("ERROR");
// Compared with getSQLTypeCategory to single out key columns whose value must pass the ODBC
// date-literal check.
constexpr int DateCategory = 2;

// Each record of the connection's error list gets its own error box.
void ShowErrorRecords(TDirectDB* db) {
  for (const TDBErrorRecord& r : db->GetErrorList())
    ShowError(r.message);
}

// Keys that move on to another cell: releasing them marks no row.
bool IsMoveKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab ||
         key == Qt::Key_Escape;
}

} // namespace

// ---- Key values and running ---------------------------------------------------------------------

const QString BrowseAgainText = QStringLiteral(
    "The columns of this table have changed since its rows were browsed. Browse the table again, then repeat "
    "the command. Nothing was changed.");

// The quoted form wraps the column name in single quotes; FillRows lets each form choose.
QString MissingTypeLogLine(const TDBFields* field, bool quoted) {
  const QString q = quoted ? QStringLiteral("'") : QString();
  return QStringLiteral("The datatype specified by field: ") + q + field->FieldName + q +
         QStringLiteral(" should be ") + field->TypeName +
         QStringLiteral(", however this type is not returned by SQLTypeInfo function. This could be a bug in the ODBC "
                        "driver.");
}

// Gives an empty string for KeyOk; the NoTypeRow text gains a sentence when the operation is
// "delete".
QString KeyProblemText(TKeyOutcome outcome, const TKeyProblem& problem, const QString& operation) {
  switch (outcome) {
  case TKeyOutcome::NoKeys:
    return QStringLiteral("No key column was chosen for this table, so the row to ") + operation +
           QStringLiteral(" cannot be found. The statement was not run.");
  case TKeyOutcome::NotADate:
    return QStringLiteral("The key column ") + problem.field + QStringLiteral(" holds '") + problem.value +
           QStringLiteral("', which is not a date, so the row cannot be found by it. The statement was not run.");
  case TKeyOutcome::NoTypeRow:
    return operation == QLatin1String("delete")
               ? QStringLiteral("Invalid datatype returned from ODBC driver or the datatype not found. Cannot proceed "
                                "with the delete operation")
               : QStringLiteral("Invalid datatype returned from ODBC driver or the datatype not found");
  case TKeyOutcome::NotBrowsed:
    return QStringLiteral("The key column ") + problem.field + QStringLiteral(" is not among the browsed columns. ") +
           BrowseAgainText;
  case TKeyOutcome::KeyOk:
    break;
  }
  return QString();
}

// Walks the key columns in PKFieldList order and stops at the first that fails, so on failure keys
// holds only the keys before it. The problem gets each key's name before that key is checked, so
// it names the failing key; only NotADate also fills its value. With keys A and B where B's value
// is not a date, the result is NotADate, keys holds A, and the problem holds B and its value.
TKeyOutcome CollectKeyValues(TDirectDB* db, TDBTableHolder* holder,
                             const std::function<bool(const QString& column, QString& value)>& valueOf,
                             QList<TRowValue>& keys, TKeyProblem* problem) {
  keys.clear();
  if (!holder || !holder->PKFieldList || holder->PKFieldList->isEmpty())
    return TKeyOutcome::NoKeys;
  for (const TPKField* key : *holder->PKFieldList) {
    if (problem)
      *problem = TKeyProblem{key->PKFieldName, QString()};
    const TDBFields* field = nullptr;
    if (holder->FieldList)
      for (const TDBFields* f : *holder->FieldList)
        if (f->FieldName == key->PKFieldName) {
          field = f;
          break;
        }
    const TDBTypeInfo* type = field && db ? db->FindTypeBySQLType(field->SQLType, field->TypeName) : nullptr;
    // A key that is not among FieldList and a key whose type the driver does not list both give
    // NoTypeRow, each with its own log line.
    if (!type) {
      if (field)
        DebugLog(MissingTypeLogLine(field, true));
      else
        DebugLog(QStringLiteral("The key column ") + key->PKFieldName + QStringLiteral(" is not a column of the table."));
      return TKeyOutcome::NoTypeRow;
    }
    QString value;
    if (!valueOf(key->PKFieldName, value))
      return TKeyOutcome::NotBrowsed;
    if (getSQLTypeCategory(field->SQLType) == DateCategory && !IsODBCDateLiteral(ToODBCDateLiteral(value), value)) {
      if (problem)
        problem->value = value;
      return TKeyOutcome::NotADate;
    }
    keys << TRowValue{field, type, value};
  }
  return TKeyOutcome::KeyOk;
}

// Failed means nothing was changed because of an error; Unchanged that the change was not made or
// was rolled back; Changed that it stands, committed or left open in the user's transaction. A
// count of -2 from RunRowStatement is failure: its own message when it gives one, else the
// driver's error records.
TRowRun RunRowCommand(TDirectDB* db, const TRowStatement* statement, const QString& text, const QString& verb,
                      const std::function<void(const QString&)>& note) {
  if (!db)
    return TRowRun::Failed;
  TRowTransaction transaction(db);
  // When the transaction cannot be set up, nothing is run.
  if (!transaction.Ready()) {
    ShowErrorRecords(db);
    ShowError(QStringLiteral("Auto-commit could not be turned off for this command, so it was not run."));
    return TRowRun::Failed;
  }
  QString failure;
  const qint64 rows = RunRowStatement(db, statement, text, &failure);
  if (rows == -2) {
    if (failure.isEmpty())
      ShowErrorRecords(db);
    else
      ShowError(failure);
    return TRowRun::Failed;
  }
  // The count text used by both prompts, e.g. 3 and "updated" give "3 records were updated".
  const QString count = QString::number(rows) + QStringLiteral(" records were ") + verb;
  auto rollBack = [&](const QString& why) {
    if (transaction.Rollback())
      ShowInfo(QStringLiteral("The change was rolled back: ") + why);
    else
      ShowErrorRecords(db);
    return TRowRun::Unchanged;
  };
  // A statement that touched no row is rolled back and reported as Unchanged.
  if (rows == 0) {
    transaction.Rollback();
    ShowInfo(QStringLiteral("No record was ") + verb + u'.');
    return TRowRun::Unchanged;
  }
  if (rows < 0 && note)
    // Nothing to weigh the change against: it stays, as on a driver that counts one row.
    note(UnknownRowCountText);
  // Own means this call opened the transaction: more than one row touched asks whether to keep it,
  // and No rolls back; a failed commit reports Failed.
  if (transaction.Own()) {
    if (rows > 1 && !Confirm(count + QStringLiteral(", where the command meant one. Keep the change?")))
      return rollBack(count + QStringLiteral(", where the command meant one."));
    if (!transaction.Commit()) {
      ShowErrorRecords(db);
      return TRowRun::Failed;
    }
    return TRowRun::Changed;
  }
  // In the user's transaction: the change stays open for the user to commit or roll back.
  if (rows > 1 && Confirm(count + QStringLiteral(". Would you like to roll the change back?"))) {
    if (db->EndTransaction(false)) {
      ShowInfo(QStringLiteral("The change was rolled back."));
      return TRowRun::Unchanged;
    }
    ShowError(QStringLiteral("The change could not be rolled back."));
  }
  return TRowRun::Changed;
}

// ---- The form -----------------------------------------------------------------------------------

TfrmInsertUpdate::TfrmInsertUpdate(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmInsertUpdate) {
  ui->setupUi(this);
  // The grid takes three parts of the splitter's height to the editor's two.
  ui->Splitter1->setStretchFactor(0, 3);
  ui->Splitter1->setStretchFactor(1, 2);
  QTableWidget* grid = ui->grdMain;
  // Double-click is not an edit trigger, so a double-click toggles the row's Ignore flag instead
  // of opening the editor.
  grid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::SelectedClicked);
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
  grid->horizontalHeader()->setStyleSheet(QStringLiteral(
      "QHeaderView::section { background-color: silver; color: black; font-weight: bold; padding: 2px; "
      "border-style: solid; border-width: 1px; border-color: white black black white; }"));
  m_keys = new TCellEditKeys(grid);
  // A press stores the current row (auto-repeats do not) and lets grdMainKeyPress consume Enter. A
  // release marks the row only when the press row is unknown or the same as the current row.
  m_keys->onKey = [this](QKeyEvent* e, bool press) {
    if (press) {
      if (!e->isAutoRepeat())
        m_pressRow = CurrentRow();
      return grdMainKeyPress(e->key());
    }
    // A key whose press moved on to another row (Enter, Tab, an arrow) leaves the row it arrives
    // at as it was: the user did not type there.
    const int pressed = std::exchange(m_pressRow, -1);
    if (pressed >= 1 && pressed != CurrentRow())
      return false;
    grdMainKeyUp(e->key(), e->modifiers());
    return false;
  };
  m_keys->onPaint = [this](QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) {
    const QModelIndex current = ui->grdMain->currentIndex();
    // The view's row is converted to form numbering, where row 0 is the header.
    DrawCell(p, index.column(), index.row() + 1, option.rect, current == index);
  };
  // SelectCell belongs to the subclass; a non-selectable cell sends the cursor to its row's value
  // cell, and the value cell itself is never redirected.
  connect(grid, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
    // A cell that may not be selected hands the focus to the value cell of its row.
    if (row >= 0 && col >= 0 && !SelectCell(col, row + 1) && col != ValueColumn())
      ui->grdMain->setCurrentCell(row, ValueColumn());
  });
  // The viewport's resize events reach eventFilter, so column widths follow the grid's width.
  grid->viewport()->installEventFilter(this);
  connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { grdMainDblClick(); });

  // Object names are given to the menu and its actions so they can be found by name.
  ppmGrid = new QMenu(this);
  ppmGrid->setObjectName(QStringLiteral("ppmGrid"));
  Ignorefield1 = ppmGrid->addAction(QStringLiteral("Ignore field"), this, &TfrmInsertUpdate::Ignorefield1Click);
  Ignorefield1->setObjectName(QStringLiteral("Ignorefield1"));
  SetvaluetoNULL1 =
      ppmGrid->addAction(QStringLiteral("Set value to NULL"), this, &TfrmInsertUpdate::SetvaluetoNULL1Click);
  SetvaluetoNULL1->setObjectName(QStringLiteral("SetvaluetoNULL1"));
  ppmGrid->addSeparator()->setObjectName(QStringLiteral("N1"));
  Copyoriginalvalue1 =
      ppmGrid->addAction(QStringLiteral("Copy existing value"), this, &TfrmInsertUpdate::Copyoriginalvalue1Click);
  Copyoriginalvalue1->setObjectName(QStringLiteral("Copyoriginalvalue1"));
  connect(ppmGrid, &QMenu::aboutToShow, this, &TfrmInsertUpdate::ppmGridPopup);
  connect(grid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { ppmGrid->exec(ui->grdMain->viewport()->mapToGlobal(pos)); });

  connect(ui->btnRun, &QPushButton::clicked, this, &TfrmInsertUpdate::btnRunClick);
  connect(ui->btnClose, &QPushButton::clicked, this, &TfrmInsertUpdate::btnCloseClick);
}

TfrmInsertUpdate::~TfrmInsertUpdate() { delete ui; }

// Keeps the connection, table and the caller's value list, builds the table details, fills the
// grid and runs the dialog modally. Nothing is shown without a connection or table. The table
// object is released after the dialog closes, after which GenerateSQL returns the error text.
void TfrmInsertUpdate::Execute(TDirectDB* conn, TDBPlugin* plug, TDBTableHolder* tableHolder, QStringList* values,
                               const QStringList& names) {
  db = conn;
  holder = tableHolder;
  valueList = values;
  valueNames = names;
  plugin = plug;
  if (!db || !holder)
    return;
  table = std::make_unique<TDBTable>(db, holder, false);
  table->fetchDetails(plugin, false);
  ConfigureSQLEditor(ui->txtMain);
  ui->txtMain->setText(UsageTips.join(u'\n'));
  SetUpColumns();
  FillGrid();
  FocusFirstEditableRow();
  exec();
  table.reset();
}

// ---- Grid access --------------------------------------------------------------------------------

int TfrmInsertUpdate::RowCount() const { return ui->grdMain->rowCount() + 1; }

// Row 0 reads the header caption; a cell with no item reads as empty.
QString TfrmInsertUpdate::Cell(int col, int row) const {
  if (row == 0) {
    const QTableWidgetItem* h = ui->grdMain->horizontalHeaderItem(col);
    return h ? h->text() : QString();
  }
  const QTableWidgetItem* item = ui->grdMain->item(row - 1, col);
  return item ? item->text() : QString();
}

// Items are made on first write; only value-column items are editable, and the flags are set only
// then, so a cell keeps the editability it was made with.
void TfrmInsertUpdate::SetCell(int col, int row, const QString& text) {
  QTableWidget* grid = ui->grdMain;
  if (row == 0) {
    grid->setHorizontalHeaderItem(col, new QTableWidgetItem(text));
    return;
  }
  QTableWidgetItem* item = grid->item(row - 1, col);
  if (!item) {
    item = new QTableWidgetItem;
    item->setFlags(col == ValueColumn() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                        : Qt::ItemIsEnabled);
    grid->setItem(row - 1, col, item);
  }
  item->setText(text);
}

// Non-number text, including an empty cell, reads as 0.
int TfrmInsertUpdate::Flags(int row) const { return Cell(0, row).toInt(); }

void TfrmInsertUpdate::SetFlags(int row, int flags) {
  // The empty check makes a flag value of 0 still be written as "0".
  if (Flags(row) != flags || Cell(0, row).isEmpty())
    SetCell(0, row, QString::number(flags));
}

// E.g. rfEntered with rfKey takes part; adding rfIgnored, rfAutoNumber or rfGenerated keeps the
// row out.
bool TfrmInsertUpdate::TakesPart(int row) const {
  const int f = Flags(row);
  return (f & rfEntered) && !(f & (rfIgnored | rfAutoNumber | rfGenerated));
}

int TfrmInsertUpdate::CurrentRow() const {
  const int r = ui->grdMain->currentRow();
  // In form numbering: grid row 0 is form row 1, and no current cell gives -1.
  return r < 0 ? -1 : r + 1;
}

void TfrmInsertUpdate::SetCurrentCell(int col, int row) { ui->grdMain->setCurrentCell(row - 1, col); }

// Out-of-range rows, including the header row 0, give nullptr.
TDBFields* TfrmInsertUpdate::FieldOfRow(int row) const {
  if (!holder || !holder->FieldList || row < 1 || row > holder->FieldList->size())
    return nullptr;
  return holder->FieldList->at(row - 1);
}

const TDBTypeInfo* TfrmInsertUpdate::TypeRow(const TDBFields* field) const {
  return field && db ? db->FindTypeBySQLType(field->SQLType, field->TypeName) : nullptr;
}

// ---- Set-up ---------------------------------------------------------------------------------------

void TfrmInsertUpdate::SetHeaders(const QStringList& headers, const QList<double>& fractions) {
  QTableWidget* grid = ui->grdMain;
  grid->setColumnCount(int(headers.size()));
  for (int c = 0; c < headers.size(); ++c)
    SetCell(c, 0, headers.at(c));
  // Widths are fractions of the viewport's width; column 0 is hidden unless debug mode is on.
  const int width = grid->viewport()->width();
  for (int c = 0; c < fractions.size(); ++c)
    grid->setColumnWidth(c, int(width * fractions.at(c)));
  grid->setColumnHidden(0, !DebugMode);
}

void TfrmInsertUpdate::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FormResize();
}

// The widths follow the grid's own size, which the layout sets after the form's resize.
bool TfrmInsertUpdate::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->grdMain->viewport() && event->type() == QEvent::Resize)
    FormResize();
  return QDialog::eventFilter(watched, event);
}

// Only once SetHeaders has made columns, so resizes before Execute do nothing.
void TfrmInsertUpdate::FormResize() {
  if (ui->grdMain->columnCount() > 0)
    SetUpColumns();
}

// Each row is cleared, then named, given its old value when asked, and flagged. A row whose type
// the driver does not list stops the fill with an error box.
void TfrmInsertUpdate::FillRows(bool oldValueColumn, bool quotedLogLine) {
  QTableWidget* grid = ui->grdMain;
  const QList<TDBFields*> fields = holder && holder->FieldList ? *holder->FieldList : QList<TDBFields*>();
  grid->setRowCount(int(fields.size()));
  const int vc = ValueColumn();
  // The database numbers a column by the column's own description, not by its type alone.
  const QStringList autoNumbers = holder ? ReadAutoNumberColumns(db, holder->Owner, holder->TableName) : QStringList();
  const bool typesTell = TypeListTellsAutoNumbers(db);
  const QStringList generated = holder ? GeneratedColumns(db, {holder->Owner, holder->TableName}) : QStringList();
  for (int i = 0; i < fields.size(); ++i) {
    const TDBFields* f = fields.at(i);
    const int row = i + 1;
    for (int c = 0; c < grid->columnCount(); ++c)
      SetCell(c, row, QString());
    if (oldValueColumn && valueList)
      if (const int at = ValueIndex(int(i), f->FieldName); at >= 0)
        SetCell(2, row, valueList->at(at));
    SetCell(1, row, f->FieldName);
    const TDBTypeInfo* type = TypeRow(f);
    if (!type) {
      ShowError(QStringLiteral("Invalid datatype returned from ODBC driver or the datatype not found"));
      DebugLog(MissingTypeLogLine(f, quotedLogLine));
      // Keeps rows up to and including the one that failed.
      grid->setRowCount(row); // the remaining columns get no row
      return;
    }
    int flags = 0;
    if (IsAutoNumberColumn(*f, type, typesTell, autoNumbers)) {
      flags |= rfAutoNumber;
      SetCell(vc, row, AutoNumberText);
    }
    if (generated.contains(f->FieldName)) {
      flags |= rfGenerated;
      // Written after the auto-number text, so a column that is both shows "Generated".
      SetCell(vc, row, GeneratedText);
    }
    if (holder->PKFieldList)
      for (const TPKField* k : *holder->PKFieldList)
        if (k->PKFieldName == f->FieldName) {
          flags |= rfKey;
          break;
        }
    SetFlags(row, flags);
  }
}

// With no names the field's position is used when it is inside the list; with names, the name's
// position. Either way -1 means no value.
int TfrmInsertUpdate::ValueIndex(int fieldIndex, const QString& name) const {
  if (!valueList)
    return -1;
  if (valueNames.isEmpty())
    return fieldIndex < valueList->size() ? fieldIndex : -1;
  const int at = int(valueNames.indexOf(name));
  return at < valueList->size() ? at : -1;
}

// Rows that are all auto-numbered or generated leave the current cell where it is.
void TfrmInsertUpdate::FocusFirstEditableRow() {
  for (int row = 1; row < RowCount(); ++row)
    if (!(Flags(row) & (rfAutoNumber | rfGenerated))) {
      SetCurrentCell(ValueColumn(), row);
      return;
    }
}

// An empty or blank answer from the driver falls back to the statement as built.
QString TfrmInsertUpdate::Native(const QString& statement) {
  const QString native = db ? db->NativeSQL(statement) : QString();
  if (!native.trimmed().isEmpty())
    return native;
  DebugLog(QStringLiteral("ODBC driver was not able to compute Native SQL."));
  return statement;
}

// ---- Drawing ----------------------------------------------------------------------------------------

void TfrmInsertUpdate::DrawCell(QPainter* p, int col, int row, const QRect& rect, bool current) {
  // The current cell is drawn yellow; key names bold and underlined; ignored rows struck through,
  // dropping bold and underline; auto and generated values gray.
  p->save();
  p->fillRect(rect, current ? QColor(Qt::yellow) : ui->grdMain->palette().base().color());
  const int flags = Flags(row);
  QFont font = ui->grdMain->font();
  if ((flags & rfKey) && col == 1) {
    font.setBold(true);
    font.setUnderline(true);
  }
  if (flags & rfIgnored) {
    font.setBold(false);
    font.setUnderline(false);
    font.setStrikeOut(true);
  }
  p->setFont(font);
  p->setPen((flags & (rfAutoNumber | rfGenerated)) && col == ValueColumn() ? QColor(Qt::gray) : QColor(Qt::black));
  p->drawText(rect.adjusted(2, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Cell(col, row));
  p->restore();
}

// ---- Events -------------------------------------------------------------------------------------------

void TfrmInsertUpdate::grdMainKeyUp(int key, Qt::KeyboardModifiers modifiers) {
  // Alt-X runs Execute without marking a row.
  if ((modifiers & Qt::AltModifier) || key == Qt::Key_Alt)
    return;
  // Enter, Tab and Escape move on or cancel: they type nothing into the row.
  if (IsMoveKey(key))
    return;
  const int row = CurrentRow();
  // Only the columns from 2 on mark the row: typing on the name or flags column changes nothing.
  if (row < 1 || ui->grdMain->currentColumn() < 2)
    return;
  AddFlag(row, rfEntered);
  // Handled by WndProc, which rebuilds the editor text.
  SendMessage(this, WM_REBUILD_SQL);
}

// Enter moves to the value cell of the next row and is consumed; on the last row it is left to the
// grid.
bool TfrmInsertUpdate::grdMainKeyPress(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter)
    return false;
  const int row = CurrentRow();
  if (row < 1 || row >= RowCount() - 1)
    return false;
  SetCurrentCell(ValueColumn(), row + 1);
  return true;
}

void TfrmInsertUpdate::grdMainDblClick() {
  const int row = CurrentRow();
  // Rows with no column name are not toggled.
  if (row < 1 || Cell(1, row).trimmed().isEmpty())
    return;
  // The XOR toggles: a second double-click clears the Ignore flag again.
  SetFlags(row, Flags(row) ^ rfIgnored);
  ui->grdMain->viewport()->update();
  SendMessage(this, WM_REBUILD_SQL);
}

// Copying the old value exists only where column 3 is the value column, which is the update form.
void TfrmInsertUpdate::ppmGridPopup() { Copyoriginalvalue1->setEnabled(ValueColumn() == 3); }

void TfrmInsertUpdate::Ignorefield1Click() { grdMainDblClick(); }

void TfrmInsertUpdate::SetvaluetoNULL1Click() {
  const int row = CurrentRow();
  if (row < 1)
    return;
  SetCell(ValueColumn(), row, NullValueText);
  AddFlag(row, rfEntered);
  SendMessage(this, WM_REBUILD_SQL);
}

void TfrmInsertUpdate::Copyoriginalvalue1Click() {
  const int row = CurrentRow();
  if (row < 1 || ValueColumn() != 3)
    return;
  // The old value in column 2 goes to the new-value column and the row counts as entered.
  SetCell(3, row, Cell(2, row));
  AddFlag(row, rfEntered);
  SendMessage(this, WM_REBUILD_SQL);
}

// The cell already holds what is being typed (TCellEditKeys).
void TfrmInsertUpdate::btnRunClick() { ExecuteSQL(); }

void TfrmInsertUpdate::btnCloseClick() { accept(); }

void TfrmInsertUpdate::RebuildSQL() { ui->txtMain->setText(GenerateSQL()); }

qintptr TfrmInsertUpdate::WndProc(TMessage& msg, bool& handled) {
  // Only the rebuild message is handled; all others are left to the caller.
  handled = msg.Msg == WM_REBUILD_SQL;
  if (handled)
    RebuildSQL();
  return 0;
}

bool TfrmInsertUpdate::event(QEvent* event) {
  // Posted messages such as WM_REBUILD_SQL are dispatched before the dialog's own handling.
  if (DispatchMessageEvent(event))
    return true;
  return QDialog::event(event);
}

// ---- Running --------------------------------------------------------------------------------------

QString TfrmInsertUpdate::Show(const TRowStatement& built) {
  // The shown text is kept so RunStatement can tell whether the user has edited the editor since.
  statement = built;
  nothingToRun.clear();
  shownText = Native(built.shown);
  return shownText;
}

// The empty statement and the reason make RunStatement refuse while the editor still shows this
// text.
QString TfrmInsertUpdate::ShowNothingToRun(const QString& why) {
  statement = TRowStatement();
  nothingToRun = why;
  shownText = QStringLiteral("-- ") + why;
  return shownText;
}

bool TfrmInsertUpdate::RunStatement(const QString& verb) {
  const QString text = ui->txtMain->text();
  // The editor still shows the nothing-to-run note: only an info box, nothing runs.
  if (!nothingToRun.isEmpty() && text == shownText) {
    ShowInfo(nothingToRun + QStringLiteral(" The statement was not run."));
    return false;
  }
  // The statement shown runs with its values bound; a text the user changed runs as it stands.
  const bool asShown = !statement.IsEmpty() && text == shownText;
  // messageLine receives the note when the driver gives no row count.
  return RunRowCommand(db, asShown ? &statement : nullptr, text, verb, messageLine) == TRowRun::Changed;
}

// Every field's type is checked, also for rows that take no part, and any missing type fails the
// whole build; rows past the grid's rows are skipped.
bool TfrmInsertUpdate::TakingPart(int valueColumn, QList<TRowValue>& values) {
  values.clear();
  for (int i = 0; i < holder->FieldList->size(); ++i) {
    const TDBFields* f = holder->FieldList->at(i);
    const TDBTypeInfo* type = TypeRow(f);
    if (!type) {
      DebugLog(MissingTypeLogLine(f, true));
      return false;
    }
    const int row = i + 1;
    if (row >= RowCount() || !TakesPart(row))
      continue;
    values << TRowValue{f, type, Cell(valueColumn, row)};
  }
  return true;
}

// ---- Insert -----------------------------------------------------------------------------------------

bool TfrmOnlyInsert::SelectCell(int col, int row) { return col == 2 && row >= 1; }

void TfrmOnlyInsert::SetUpColumns() {
  // Column 0 gets no width outside debug mode, where it is hidden anyway.
  SetHeaders({QString(), QStringLiteral("Field Name"), QStringLiteral("Value")}, {DebugMode ? 0.2 : 0.0, 0.2, 0.75});
}

// No old-value column; the log line for a missing type quotes the column name.
void TfrmOnlyInsert::FillGrid() { FillRows(false, true); }

QString TfrmOnlyInsert::GenerateSQL() {
  statement = TRowStatement();
  nothingToRun.clear();
  if (!table || !holder || !holder->FieldList)
    return ErrorStatement;
  QList<TRowValue> values;
  if (!TakingPart(2, values))
    return ErrorStatement;
  if (values.isEmpty())
    return ShowNothingToRun(QStringLiteral("No column has a value to insert."));
  // Values are bound in the statement kept by Show; the editor gets the driver's native form.
  return Show(BuildRowInsert(db->SqlText(), holder->Owner, holder->TableName, values));
}

bool TfrmOnlyInsert::ExecuteSQL() {
  // On success the editor gets a success note, but the typed values and flags stay, ready for
  // another insert.
  if (!RunStatement(QStringLiteral("inserted")))
    return false;
  ui->txtMain->setText(QStringLiteral("--  Successfully inserted a new record"));
  FocusFirstEditableRow();
  return true;
}

// ---- Update ---------------------------------------------------------------------------------------

bool TfrmOnlyUpdate::SelectCell(int col, int row) { return col == 3 && row >= 1; }

void TfrmOnlyUpdate::SetUpColumns() {
  SetHeaders({QString(), QStringLiteral("Field Name"), QStringLiteral("Old Value"), QStringLiteral("New Value")},
             {DebugMode ? 0.2 : 0.0, 0.2, 0.35, 0.4});
}

void TfrmOnlyUpdate::FillGrid() { FillRows(true, false); }

namespace {

// The old value of the column named column: column 2 of its row.
std::function<bool(const QString&, QString&)> OldValues(const TfrmInsertUpdate* form) {
  // The first row whose name matches gives its old value; no such row makes CollectKeyValues
  // report NotBrowsed.
  return [form](const QString& column, QString& value) {
    for (int row = 1; row < form->RowCount(); ++row)
      if (form->Cell(1, row) == column) {
        value = form->Cell(2, row);
        return true;
      }
    return false;
  };
}

} // namespace

QString TfrmOnlyUpdate::GenerateSQL() {
  statement = TRowStatement();
  nothingToRun.clear();
  if (!table || !holder || !holder->FieldList)
    return ErrorStatement;
  QList<TRowValue> set;
  if (!TakingPart(3, set))
    return ErrorStatement;
  QList<TRowValue> keys;
  TKeyProblem problem;
  const TKeyOutcome outcome = CollectKeyValues(db, holder, OldValues(this), keys, &problem);
  // Cleared on each rebuild, so a key message stays only while its problem lasts.
  ui->stbMain->clearMessage();
  if (outcome == TKeyOutcome::NoTypeRow)
    return ErrorStatement;
  // NoKeys still builds the statement, without key conditions; ExecuteSQL refuses to run it.
  if (outcome == TKeyOutcome::NotADate || outcome == TKeyOutcome::NotBrowsed) {
    ui->stbMain->showMessage(KeyProblemText(outcome, problem, QStringLiteral("update")));
    return ErrorStatement;
  }
  if (set.isEmpty())
    return ShowNothingToRun(QStringLiteral("No column has a new value to set."));
  return Show(BuildRowUpdate(db->SqlText(), holder->Owner, holder->TableName, set, keys));
}

// Keys are checked again before any run, also when the user has edited the statement text.
bool TfrmOnlyUpdate::ExecuteSQL() {
  // The row is found by its key columns: without usable ones nothing is run.
  QList<TRowValue> keys;
  TKeyProblem problem;
  const TKeyOutcome outcome = CollectKeyValues(db, holder, OldValues(this), keys, &problem);
  if (outcome != TKeyOutcome::KeyOk) {
    ShowError(KeyProblemText(outcome, problem, QStringLiteral("update")));
    return false;
  }
  if (!RunStatement(QStringLiteral("updated")))
    return false;
  ui->txtMain->setText(QStringLiteral("--  Successfully updated a record"));
  // The new values are written back into the caller's list; the NULL marker becomes an empty
  // string, e.g. a row set to NULL leaves its entry empty.
  if (valueList && holder && holder->FieldList)
    for (int i = 0; i < holder->FieldList->size(); ++i) {
      const int row = i + 1;
      const int at = ValueIndex(i, holder->FieldList->at(i)->FieldName);
      if (row >= RowCount() || at < 0 || !TakesPart(row))
        continue;
      const QString value = Cell(3, row);
      (*valueList)[at] = value == NullValueText ? QString() : value;
    }
  FocusFirstEditableRow();
  return true;
}
