/*
 * Turns a grid of criteria into a WHERE clause for one table's browse. Selecting a cell in row 0
 * or 1 lays the drop-down over it (PlaceCombo), listing field names or the operators the column's
 * type allows; value rows are typed in. Committing the drop-down, or releasing a key on a value
 * row, sends WM_REBUILD_SQL, which WndProc answers with RebuildSQL; that calls BuildFilter and
 * puts the clause into the editor. accept runs BuildFilter again and keeps the dialog open when a
 * value cannot be written. m_comboCol and m_comboRow tie the drop-down to its cell, and holder is
 * replaced in Execute.
 */
#include "app/BDFilter.h"
#include "ui_BDFilter.h"

#include "app/CellEdit.h"
#include "app/Confedit.h"
#include "core/Glob.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"
#include "export/ExpToScriptGen.h"

#include <Qsci/qsciscintilla.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTableWidget>

namespace {

constexpr int LabelWidth = 85;
constexpr int CriteriaWidth = 145;

const QString StartsWith = QStringLiteral("Starts with");
const QString EndsWith = QStringLiteral("Ends with");
const QString Contains = QStringLiteral("Contains");


// Hides the drop-down over the grid. Its focus goes back to the grid first: a hidden focus widget
// hands focus on as a Tab would, and the grid would take that as a move to the next cell.
void HideCombo(QComboBox* combo, QTableWidget* grid) {
  if (combo->hasFocus())
    grid->setFocus();
  combo->hide();
}

} // namespace

// The label shown in column 0 of every value row added after the first.
const QString TfrmBDFilter::OrLabel = QStringLiteral("          OR");

TfrmBDFilter::TfrmBDFilter(QWidget* owner, TDirectDB* conn) : QDialog(owner), ui(new Ui::TfrmBDFilter), db(conn) {
  ui->setupUi(this);
  ui->Splitter1->setStretchFactor(0, 1);
  ui->Splitter1->setStretchFactor(1, 1);
  QTableWidget* grid = ui->grdMain;
  grid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
  // Row height is the font height plus 8 pixels, so a cell can hold text or the drop-down laid
  // over it.
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
  m_keys = new TCellEditKeys(grid);
  // A printable key press may add an OR row, and any key release may rebuild the clause; returning
  // false lets the grid still handle the key.
  m_keys->onKey = [this](QKeyEvent* e, bool press) {
    if (press) {
      if (!e->text().isEmpty() && e->text().at(0).isPrint())
        grdMainKeyPress();
    } else {
      grdMainKeyUp();
    }
    return false;
  };
  connect(grid, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
    if (row >= 0 && col >= 0)
      grdMainSelectCell(col, row);
  });
  // The drop-down lies over the cell it edits.
  ui->cmbCriteria->setParent(grid->viewport());
  ui->cmbCriteria->hide();
  ui->cmbCriteria->installEventFilter(this);
  // Only a choice the user makes commits the value; a focus-out while the list is closed commits
  // through eventFilter.
  connect(ui->cmbCriteria, &QComboBox::activated, this, [this](int) { cmbCriteriaExit(); });
  connect(ui->btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->Button1, &QPushButton::clicked, this, &TfrmBDFilter::Button1Click);
  FormCreate();
  ResetGrid();
}

TfrmBDFilter::~TfrmBDFilter() { delete ui; }

void TfrmBDFilter::FormCreate() { ConfigureSQLEditor(ui->txtMain); }

bool TfrmBDFilter::Execute(TDBTableHolder* newHolder) {
  // A holder for a table of the same name keeps the existing criteria; a null holder, a first call
  // or another name resets the grid, and the new holder replaces the old in each case.
  if (!holder || !newHolder || holder->TableName != newHolder->TableName) {
    ResetGrid();
    holder = newHolder;
  }
  return exec() == QDialog::Accepted;
}

QString TfrmBDFilter::GetFilter(const QString& tableName) {
  QString own;
  if (holder)
    own = db && db->UsesOwners() && !holder->Owner.isEmpty() ? holder->Owner + u'.' + holder->TableName
                                                               : holder->TableName;
  if (holder && own == tableName)
    return ui->txtMain->text();
  // A request for any other table, or one made with no holder, drops the criteria and the editor
  // text.
  ResetGrid();
  ui->txtMain->clear();
  return QString();
}

// ---- The criteria grid ----------------------------------------------------------------------

QString TfrmBDFilter::Cell(int col, int row) const {
  const QTableWidgetItem* item = ui->grdMain->item(row, col);
  return item ? item->text() : QString();
}

void TfrmBDFilter::SetCell(int col, int row, const QString& text) {
  QTableWidget* grid = ui->grdMain;
  QTableWidgetItem* item = grid->item(row, col);
  // Flags are set only when the item is created; an existing item keeps them and only its text
  // changes.
  if (!item) {
    item = new QTableWidgetItem;
    // Column 0 labels the rows; names and operators are chosen in the drop-down; values are typed.
    if (col == 0) {
      item->setFlags(Qt::ItemIsEnabled);
      item->setBackground(palette().button());
    } else if (row < 2) {
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    } else {
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    }
    grid->setItem(row, col, item);
  }
  item->setText(text);
}

void TfrmBDFilter::ResetGrid() {
  QTableWidget* grid = ui->grdMain;
  // The drop-down is hidden and detached from its cell first, so that a later commit cannot write
  // into the new grid.
  HideCombo(ui->cmbCriteria, grid);
  m_comboCol = m_comboRow = -1;
  grid->clearContents();
  grid->setColumnCount(CriteriaColumns + 1);
  grid->setRowCount(3);
  const QString labels[3] = {QStringLiteral("Field Name"), QStringLiteral("Operator"), QStringLiteral("Value")};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col <= CriteriaColumns; ++col)
      SetCell(col, row, col == 0 ? labels[row] : QString());
  grid->setColumnWidth(0, LabelWidth);
  for (int col = 1; col <= CriteriaColumns; ++col)
    grid->setColumnWidth(col, CriteriaWidth);
}

const QStringList& TfrmBDFilter::OperatorTexts() {
  // The order matters: OperatorsOffered slices this list, with indices 0 to 4 holding the
  // comparisons and 5 to 7 the three "like" operators.
  static const QStringList texts = {QStringLiteral("Equals"),
                                    QStringLiteral("Less than"),
                                    QStringLiteral("Less than or equals"),
                                    QStringLiteral("Greater than"),
                                    QStringLiteral("Greater than or equals"),
                                    StartsWith,
                                    EndsWith,
                                    Contains};
  return texts;
}

QString TfrmBDFilter::OperatorClause(const QString& text) {
  if (text == QLatin1String("Less than"))
    return QStringLiteral(" < ");
  if (text == QLatin1String("Less than or equals"))
    return QStringLiteral(" <= ");
  if (text == QLatin1String("Greater than"))
    return QStringLiteral(" > ");
  if (text == QLatin1String("Greater than or equals"))
    return QStringLiteral(" >= ");
  if (text == QLatin1String("Between"))
    return QStringLiteral(" between ");
  if (text == StartsWith || text == EndsWith || text == Contains)
    return QStringLiteral(" like ");
  // "Equals", an empty cell and any other unknown text all write " = ".
  return QStringLiteral(" = ");
}

const TDBTypeInfo* TfrmBDFilter::TypeRow(int col) const {
  const QString name = Cell(col, 0);
  if (name.trimmed().isEmpty() || !holder || !holder->FieldList || !db)
    return nullptr;
  // The first field with exactly this name decides; its type is looked up through the connection
  // by SQL type and type name.
  for (const TDBFields* f : *holder->FieldList)
    if (f->FieldName == name)
      return db->FindTypeBySQLType(f->SQLType, f->TypeName);
  return nullptr;
}

QStringList TfrmBDFilter::OperatorsOffered(int searchable) {
  const QStringList& all = OperatorTexts();
  switch (searchable) {
  case 0:
    return {};
  case 1:
    // Code 1 gives "Starts with", "Ends with" and "Contains"; code 2 gives "Equals" through
    // "Greater than or equals".
    return all.mid(5, 3);
  case 2:
    return all.mid(0, 5);
  default:
    return all;
  }
}

QStringList TfrmBDFilter::OperatorsFor(int col) {
  const TDBTypeInfo* type = TypeRow(col);
  if (!type) {
    // A column whose type the driver does not list offers every operator.
    DebugLog(QStringLiteral("Could not get the datatype of the field. Filling the list with defaults."));
    return OperatorTexts();
  }
  // A code of 0 shows the message and gives an empty list, so the drop-down offers nothing.
  if (type->searchable == 0)
    ShowMessage(QStringLiteral("This column cannot appear in the WHERE clause."));
  return OperatorsOffered(type->searchable);
}

TSqlText TfrmBDFilter::Writer() const { return db ? db->SqlText() : TSqlText(); }

QString TfrmBDFilter::ValueText(const TDBTypeInfo* type, const QString& operatorText, const QString& value) const {
  const TSqlText sql = Writer();
  // The wildcards are added and escaped first, then the whole pattern is quoted and followed by
  // the escape clause.
  if (operatorText == StartsWith)
    return sql.Literal(TSqlText::LikeStartsWith(value)) + TSqlText::LikeEscapeClause();
  if (operatorText == EndsWith)
    return sql.Literal(TSqlText::LikeEndsWith(value)) + TSqlText::LikeEscapeClause();
  if (operatorText == Contains)
    return sql.Literal(TSqlText::LikeContains(value)) + TSqlText::LikeEscapeClause();
  // A type whose literals need no prefix or suffix takes a plain number bare; any other value is a
  // text literal, which the server converts to the column's type.
  // A binary column's value, typed in the hex digits the grid shows, is the hex literal of its bytes.
  auto one = [&](const QString& v) {
    // A hex literal is tried first; when that fails, a type with a literal prefix or suffix gets a
    // quoted literal and any other value goes through Value, which leaves a plain number bare.
    if (QString hex; type && HexValueLiteral(sql, type->sqlType, type, v, hex))
      return hex;
    return type && (!type->literalPrefix.isEmpty() || !type->literalSuffix.isEmpty()) ? sql.Literal(v) : sql.Value(v);
  };
  if (operatorText == QLatin1String("Between")) {
    // "low and high": each bound written on its own.
    static const QRegularExpression and_(QStringLiteral("\\s+and\\s+"), QRegularExpression::CaseInsensitiveOption);
    // "1 AND 5" splits into "1" and "5" and gives one("1") + " and " + one("5"); any other number
    // of parts treats the whole text as one value.
    const QStringList bounds = value.trimmed().split(and_);
    if (bounds.size() == 2)
      return one(bounds.at(0)) + QStringLiteral(" and ") + one(bounds.at(1));
  }
  return one(value);
}

int TfrmBDFilter::BuildFilter(QString& text) {
  text.clear();
  m_refusal.clear();
  int written = 0;
  for (int col = 1; col <= CriteriaColumns; ++col) {
    const QString name = Cell(col, 0);
    // The first criteria column without a name ends the scan, so columns to its right are ignored
    // even when they are filled.
    if (name.trimmed().isEmpty())
      break;
    const QString operatorText = Cell(col, 1);
    const QString clause = OperatorClause(operatorText);
    const TDBTypeInfo* type = TypeRow(col);
    QString term;
    int values = 0;
    for (int row = 2; row < ui->grdMain->rowCount(); ++row) {
      const QString value = Cell(col, row);
      if (value.trimmed().isEmpty())
        continue;
      if (!type) {
        ShowMessage(QStringLiteral("Column datatype not set."));
        ShowMessage(QStringLiteral("Column datatype not set."));
      }
      // The " or " comes before every value but the first, including a value answered by a byte
      // condition.
      if (values++ > 0)
        term += QStringLiteral(" or ");
      // A binary column's bytes are looked for by the server's byte functions, not by LIKE.
      if (QString condition, why;
          type && (operatorText == StartsWith || operatorText == EndsWith || operatorText == Contains)) {
        const THexMatch match = operatorText == Contains     ? THexMatch::Contains
                                : operatorText == StartsWith ? THexMatch::StartsWith
                                                             : THexMatch::EndsWith;
        // When the byte condition cannot be built: with a reason, the whole clause is refused with
        // -1; without one, the value falls through to the ordinary LIKE comparison below.
        if (HexMatchCondition(Writer(), type->sqlType, type, Writer().Name(name), name, match, value, condition, why)) {
          term += condition;
          continue;
        }
        if (!why.isEmpty()) {
          m_refusal = why;
          text.clear();
          return -1;
        }
      }
      term += Writer().Name(name) + clause + ValueText(type, operatorText, value);
    }
    // A column without values has nothing to compare: it is left out (its "()" would not run).
    if (values == 0)
      continue;
    if (written > 0)
      text += u'\n';
    // Two columns give "where (A = 1 or A = 2)", a new line, then "\tand (B like ...)".
    text += (written == 0 ? QStringLiteral("where (") : QStringLiteral("\tand (")) + term + u')';
    ++written;
  }
  return written;
}

// ---- Handlers -----------------------------------------------------------------------------------

void TfrmBDFilter::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

// Row 2, column 1 is the first value cell; selecting it also hides the drop-down through
// grdMainSelectCell.
void TfrmBDFilter::FormActivate() { ui->grdMain->setCurrentCell(2, 1); }

void TfrmBDFilter::PlaceCombo(int col, int row) {
  QComboBox* combo = ui->cmbCriteria;
  QStringList items;
  if (row == 0) {
    // The blank first entry lets a field name be cleared.
    items << QStringLiteral(" ");
    if (holder && holder->FieldList)
      for (const TDBFields* f : *holder->FieldList)
        items << f->FieldName;
  } else {
    items = OperatorsFor(col);
  }
  combo->clear();
  combo->addItems(items);
  // A cell whose text is not in the list gives -1, so no entry is selected.
  const int current = items.indexOf(Cell(col, row));
  combo->setCurrentIndex(current);
  const QRect cell = ui->grdMain->visualRect(ui->grdMain->model()->index(row, col));
  // Moved 2 pixels right, and never shorter than the combo's own preferred height.
  combo->setGeometry(cell.left() + 2, cell.top(), cell.width(), std::max(cell.height(), combo->sizeHint().height()));
  m_comboCol = col;
  m_comboRow = row;
  combo->show();
  combo->raise();
  combo->setFocus();
}

void TfrmBDFilter::grdMainSelectCell(int col, int row) {
  if (col < 1)
    return;
  // Moving to another cell commits the drop-down's value to the cell it was editing before it is
  // placed again.
  if (ui->cmbCriteria->isVisible() && (col != m_comboCol || row != m_comboRow))
    cmbCriteriaExit();
  if (row <= 1)
    PlaceCombo(col, row);
  else
    HideCombo(ui->cmbCriteria, ui->grdMain);
}

void TfrmBDFilter::cmbCriteriaExit() {
  QComboBox* combo = ui->cmbCriteria;
  // Returns when the drop-down is tied to no name or operator cell; this also makes repeat calls
  // do nothing.
  if (m_comboCol < 1 || m_comboRow < 0 || m_comboRow > 1)
    return;
  const int col = m_comboCol;
  SetCell(col, m_comboRow, combo->currentText());
  // Cleared before HideCombo: hiding moves focus to the grid, and the focus-out it causes would
  // otherwise commit a second time.
  m_comboCol = m_comboRow = -1;
  HideCombo(combo, ui->grdMain);
  // A changed name or operator shows in the clause at once when the column has what it needs.
  if (!Cell(col, 0).trimmed().isEmpty() && !Cell(col, 1).isEmpty())
    for (int row = 2; row < ui->grdMain->rowCount(); ++row)
      if (!Cell(col, row).trimmed().isEmpty()) {
        SendMessage(this, WM_REBUILD_SQL);
        break;
      }
}

bool TfrmBDFilter::eventFilter(QObject* watched, QEvent* event) {
  // Opening the popup list also takes focus, so a focus-out while the list is visible is not a
  // commit.
  if (watched == ui->cmbCriteria && event->type() == QEvent::FocusOut && !ui->cmbCriteria->view()->isVisible() &&
      ui->cmbCriteria->isVisible())
    cmbCriteriaExit();
  return QDialog::eventFilter(watched, event);
}

void TfrmBDFilter::grdMainKeyPress() {
  QTableWidget* grid = ui->grdMain;
  const int row = grid->currentRow();
  // Typing on the last row, when it is a value row, appends an OR row, so a blank value row always
  // follows.
  if (row >= 2 && row == grid->rowCount() - 1) {
    grid->insertRow(row + 1);
    for (int col = 0; col <= CriteriaColumns; ++col)
      SetCell(col, row + 1, col == 0 ? OrLabel : QString());
  }
}

void TfrmBDFilter::grdMainKeyUp() {
  QTableWidget* grid = ui->grdMain;
  const int row = grid->currentRow();
  const int col = grid->currentColumn();
  // The name and operator are checked untrimmed here, unlike in cmbCriteriaExit.
  if (row >= 2 && col >= 1 && !Cell(col, 0).isEmpty() && !Cell(col, 1).isEmpty())
    SendMessage(this, WM_REBUILD_SQL);
}

void TfrmBDFilter::Button1Click() {
  ResetGrid();
  ui->txtMain->clear();
}

void TfrmBDFilter::accept() {
  // A value the clause cannot hold is said when the dialog would close with it, not at every key.
  if (QString text; BuildFilter(text) < 0) {
    ShowMessage(m_refusal);
    return;
  }
  QDialog::accept();
}

void TfrmBDFilter::RebuildSQL() {
  QString text;
  // Zero columns or a refusal leave the editor as it is, so hand edits survive incomplete
  // criteria.
  if (BuildFilter(text) > 0)
    ui->txtMain->setText(text);
}

qintptr TfrmBDFilter::WndProc(TMessage& msg, bool& handled) {
  // Every other message is reported as unhandled.
  handled = msg.Msg == WM_REBUILD_SQL;
  if (handled)
    RebuildSQL();
  return 0;
}

bool TfrmBDFilter::event(QEvent* event) {
  // A message event taken by DispatchMessageEvent skips the dialog's own handling.
  if (DispatchMessageEvent(event))
    return true;
  return QDialog::event(event);
}
