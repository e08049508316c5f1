/*
 * The query builder dialog, a view over one TQueryModel. Tables arrive as WM_ADD_TABLE messages
 * and AddTable reads their columns, adds a model table and a TfrmTable window on the canvas, then
 * makes foreign-key links. The three QTableWidget grids mirror the model's grids through
 * showGrids; criteria value cells are typed directly, and the other cells are edited through combo
 * boxes laid over them. Each change that completes a criterion, aggregate or group-by entry calls
 * rebuildSQL, which has the model build the statement from scratch and puts it in the editor.
 * Execute returns the editor's text when the dialog is accepted.
 */
#include "design/Wizard.h"
#include "ui_Wizard.h"

#include "app/Confedit.h"
#include "core/Glob.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "design/JoinProp.h"
#include "design/TableRef.h"
#include "design/gui/QBTable.h"
#include "design/pikTable.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>

#include <Qsci/qsciscintilla.h>

TfrmWizard::TfrmWizard(QWidget* owner, TDirectDB* connection) : QDialog(owner), ui(new Ui::TfrmWizard), db(connection) {
  setUp();
}

// Without a connection, tables get no columns, every criteria column gets the default type row,
// and no foreign-key links are made.
TfrmWizard::TfrmWizard(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmWizard) { setUp(); }

TfrmWizard::~TfrmWizard() {
  // The table windows go with the canvas; the model frees the tables and links after them.
  delete scrTables;
  scrTables = nullptr;
  delete ui;
}

void TfrmWizard::setUp() {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  // Resizing comes first so that rect() is already the final size when the window is centred.
  resize(580, 490);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  ConfigureSQLEditor(ui->txtQuery);
  QFont courier(QStringLiteral("Courier New"));
  courier.setStyleHint(QFont::Monospace);
  ui->txtQuery->setFont(courier);
  scrTables = new TRelationCanvas(this, ui->pnlTables);
  ui->pnlTables->layout()->addWidget(scrTables);
  ui->pgMain->tabBar()->setMinimumWidth(0);
  ui->pgMain->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 80px; }"));
  ui->splMain->setSizes({175, 122, 180});
  // The quoting is set before any table is added, so every name in the statement is written the
  // connection's way.
  if (db)
    model.SetSqlText(db->SqlText());
  model.SetSQL92(Settings().EnableSQL92);

  // setUpGrid sets a grid's column count before calling showGrids, so each call fills the grids
  // set up so far and skips those still at zero columns.
  setUpGrid(ui->grdCriteria, model.Criteria, 85, 145);
  setUpGrid(ui->grdAggregate, model.Aggregate, 85, 145);
  setUpGrid(ui->grdGroupBy, model.GroupBy, 85, 185);
  // The combos are children of the grids' viewports, so a cell's visualRect can be used directly
  // as a combo's geometry.
  cmbCriteria = new QComboBox(ui->grdCriteria->viewport());
  cmbAggregate = new QComboBox(ui->grdAggregate->viewport());
  cmbGroupBy = new QComboBox(ui->grdGroupBy->viewport());
  cmbCriteria->setObjectName(QStringLiteral("cmbCriteria"));
  cmbAggregate->setObjectName(QStringLiteral("cmbAggregate"));
  cmbGroupBy->setObjectName(QStringLiteral("cmbGroupBy"));
  for (QComboBox* c : {cmbCriteria, cmbAggregate, cmbGroupBy}) {
    c->hide();
    c->installEventFilter(this);
    connect(c, &QComboBox::activated, this, [this, c] { comboChosen(c); });
  }
  connect(ui->grdCriteria, &QTableWidget::currentCellChanged, this,
          [this](int row, int col) { criteriaCellSelected(row, col); });
  connect(ui->grdAggregate, &QTableWidget::currentCellChanged, this,
          [this](int row, int col) { aggregateCellSelected(row, col); });
  connect(ui->grdGroupBy, &QTableWidget::currentCellChanged, this,
          [this](int row, int col) { groupByCellSelected(row, col); });
  // The showingGrids guard drops the echoes caused by showGrids writing items. The label column is
  // never stored. A rebuild happens only for a value row whose column already has a field in row 0
  // and an operator in row 1.
  connect(ui->grdCriteria, &QTableWidget::cellChanged, this, [this](int row, int col) {
    if (showingGrids || col == 0)
      return;
    // The item is there because showGrids creates every cell's item.
    model.Criteria.SetCell(col, row, ui->grdCriteria->item(row, col)->text());
    if (row >= 2 && !model.Criteria.Cell(col, 0).trimmed().isEmpty() && !model.Criteria.Cell(col, 1).isEmpty())
      rebuildSQL();
  });
  ui->grdCriteria->installEventFilter(this);
  // Scrolling hides that grid's combo, because its geometry was fixed from the cell's place when
  // it was shown.
  for (QTableWidget* g : {ui->grdCriteria, ui->grdAggregate, ui->grdGroupBy})
    for (QScrollBar* bar : {g->horizontalScrollBar(), g->verticalScrollBar()})
      connect(bar, &QScrollBar::valueChanged, this, [this, g] {
        for (QComboBox* c : {cmbCriteria, cmbAggregate, cmbGroupBy})
          if (c->parentWidget() == g->viewport())
            c->hide();
      });
  connect(ui->btnAddTable, &QToolButton::clicked, this, &TfrmWizard::btnAddTableClick);
  connect(ui->btnClose, &QToolButton::clicked, this, &TfrmWizard::btnCloseClick);
  connect(ui->btnDebug, &QPushButton::clicked, this, &TfrmWizard::btnDebugClick);
  ui->btnDebug->setVisible(false);
  ui->pgMain->setCurrentWidget(ui->tbCriteria);

  // The timer opens the picker 350 ms after the first show; btnAddTableClick stops it, so it fires
  // once.
  tmrMain = new QTimer(this);
  tmrMain->setInterval(350);
  connect(tmrMain, &QTimer::timeout, this, &TfrmWizard::btnAddTableClick);
}

void TfrmWizard::setUpGrid(QTableWidget* grid, const TGridText& text, int firstWidth, int otherWidth) {
  grid->setColumnCount(text.ColCount());
  grid->setRowCount(text.RowCount());
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(18);
  grid->setColumnWidth(0, firstWidth);
  for (int c = 1; c < text.ColCount(); ++c)
    grid->setColumnWidth(c, otherWidth);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  // Only the criteria grid is typed into; aggregate and group-by cells change only through their
  // combos.
  grid->setEditTriggers(grid == ui->grdCriteria ? QAbstractItemView::AllEditTriggers
                                                : QAbstractItemView::NoEditTriggers);
  showGrids();
}

// Copies the model's texts into the widgets, creating any missing item. Column 0 becomes a
// read-only label on the button colour. A text is set only when it differs, and the row count
// follows the model so that added OR rows and tidied rows show.
void TfrmWizard::showGrids() {
  showingGrids = true;
  auto show = [](QTableWidget* grid, const TGridText& text) {
    if (grid->columnCount() == 0)
      return;
    grid->setRowCount(text.RowCount());
    for (int c = 0; c < text.ColCount(); ++c)
      for (int r = 0; r < text.RowCount(); ++r) {
        QTableWidgetItem* item = grid->item(r, c);
        if (!item) {
          item = new QTableWidgetItem;
          grid->setItem(r, c, item);
        }
        if (c == 0) {
          item->setFlags(Qt::ItemIsEnabled);
          item->setBackground(grid->palette().button());
        }
        if (item->text() != text.Cell(c, r))
          item->setText(text.Cell(c, r));
      }
  };
  show(ui->grdCriteria, model.Criteria);
  show(ui->grdAggregate, model.Aggregate);
  show(ui->grdGroupBy, model.GroupBy);
  showingGrids = false;
}

// The collection is what the picker offers and where foreign keys are looked up. Closing the
// window any way other than btnClose (accept) returns an empty string.
QString TfrmWizard::Execute(TDBTableCollection* tables) {
  collection = tables;
  const int result = exec();
  return result == QDialog::Accepted ? SQLText() : QString();
}

void TfrmWizard::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Selecting the first value cell hides any combo, since value rows have none.
  ui->grdCriteria->setCurrentCell(2, 1);
  // The picker opens by itself the first time only; a kept builder shown again does not.
  if (!shownOnce) {
    shownOnce = true;
    tmrMain->start();
  }
}

void TfrmWizard::hideEvent(QHideEvent* e) {
  tmrMain->stop();
  cmbCriteria->hide();
  cmbAggregate->hide();
  cmbGroupBy->hide();
  QDialog::hideEvent(e);
}

// One picker is made on first use and kept; it is given this window and the collection.
void TfrmWizard::btnAddTableClick() {
  tmrMain->stop();
  if (!picker)
    picker = new TfrmPickTables(this);
  picker->ExecuteForCollection(collection, this, false);
}

void TfrmWizard::btnCloseClick() { accept(); }

void TfrmWizard::btnDebugClick() {
  model.TidyGrids();
  showGrids();
}

bool TfrmWizard::AddTable(const QString& owner, const QString& name) {
  // The first window goes at (25, 25), and each later one 20 px right of the last window in the
  // list, at its top: a last window at left 25, width 150 gives left 195.
  int left = 25, top = 25;
  if (!windows.isEmpty()) {
    const QRect last = windows.last()->geometry();
    left = last.left() + last.width() + 20;
    top = last.top();
  }
  // The columns of exactly this table: owner and name apart.
  QStringList columns;
  if (db) {
    TDBTableHolder holder;
    holder.Owner = owner;
    holder.TableName = name;
    db->FillColumnInformation(&holder);
    if (holder.FieldList)
      for (const TDBFields* f : *holder.FieldList)
        columns << f->FieldName;
    // The column names have been copied out, so the holder's details can be released.
    ClearHolderDetails(&holder);
  }
  TQueryTable* table = model.AddTable(owner, name, columns);
  auto* w = new TfrmTable(this, table);
  scrTables->addSubWindow(w);
  windows << w;
  w->Init(table->TableName, left, top);
  // The title is the model's caption, the display name with the alias the model gave in
  // parentheses.
  w->setWindowTitle(table->Caption());
  // Foreign keys are checked again after every added table; the model does not remake a link that
  // is already there.
  AddForeignKeyRelations();
  return true;
}

TfrmTable* TfrmWizard::WindowOf(const TQueryTable* table) const {
  for (TfrmTable* w : windows)
    if (w->Table() == table)
      return w;
  return nullptr;
}

TRelation* TfrmWizard::AddRelation(QPoint start, QPoint end, const QString& field1, const QString& field2,
                                   TfrmTable* table1, TfrmTable* table2) {
  TRelation* r = model.AddRelation(start, end, field1, field2, table1->Table(), table2->Table());
  // SendMessage to this window is handled before it returns, so the statement is rebuilt before
  // the link is handed back.
  SendMessage(this, WM_REBUILD_SQL);
  return r;
}

void TfrmWizard::AddForeignKeyRelations() {
  // The collection exists only once Execute has been called.
  if (!collection || !db)
    return;
  const QList<TRelation*> made =
      model.AddForeignKeyRelations([this](const QString& owner, const QString& name) -> const QList<TFKField*>* {
    // The lookup finds the table in the collection, fills its key information only while its
    // foreign-key list is missing or empty, and returns the holder's own list.
    TDBTable* t = collection->findTableByOwnerAndName(owner, name);
    if (!t)
      return nullptr;
    TDBTableHolder* h = t->getHolder();
    if (!h->FKFieldList || h->FKFieldList->isEmpty())
      db->FillKeyInformation(h, true, true);
    for (const TFKField* fk : h->FKFieldList ? *h->FKFieldList : QList<TFKField*>())
      DebugLog(QStringLiteral("Table name = ") + fk->PKTableName + QStringLiteral(" Table owner = ") +
               fk->PKTableOwner + QStringLiteral(" Field name = ") + fk->PKColumnName);
    return h->FKFieldList;
  });
  // The parent's end is placed against the new link's provisional end, then the child's against
  // the parent's, then the parent's once more against where the child's end really is.
  for (TRelation* r : made) {
    TfrmTable* parent = WindowOf(r->GetTable1());
    TfrmTable* child = WindowOf(r->GetTable2());
    for (TfrmTable* w : {parent, child, parent})
      if (w)
        w->UpdateRelationPoints();
  }
  // The statement is rebuilt only when some link was made.
  if (!made.isEmpty())
    SendMessage(this, WM_REBUILD_SQL);
}

// Each live link is drawn as 4x4 squares at both ends and a polyline running 10 px horizontally
// out of each end. For ends at x 100 and 300 the points are 100, 110, 290 and 300; when the start
// is not left of the end, the stubs point the other way (-10). A selected link is drawn 2 px wide.
void TfrmWizard::PaintRelations(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, false);
  for (const auto& r : model.Relations()) {
    if (r->IsDeleted())
      continue;
    const QPoint s = r->StartPoint, e = r->EndPoint;
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    p.drawRect(QRect(s.x() - 2, s.y() - 2, 4, 4));
    p.drawRect(QRect(e.x() - 2, e.y() - 2, 4, 4));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, r->Selected ? 2 : 1));
    const int stub = s.x() < e.x() ? 10 : -10;
    // "1" above the line by the first table, "M" below it by the second, so that the two never
    // cover each other when the windows stand close.
    const QFontMetrics fm = p.fontMetrics();
    const int oneW = fm.horizontalAdvance(u'1'), mW = fm.horizontalAdvance(u'M');
    p.drawText(QPoint(stub > 0 ? s.x() + 3 : s.x() - 3 - oneW, s.y() - 3), QStringLiteral("1"));
    p.drawText(QPoint(stub > 0 ? e.x() - 3 - mW : e.x() + 3, e.y() + 3 + fm.ascent()), QStringLiteral("M"));
    const QPoint pts[4] = {s, QPoint(s.x() + stub, s.y()), QPoint(e.x() - stub, e.y()), e};
    p.drawPolyline(pts, 4);
  }
}

// The canvas is repainted after every hit test, because the model clears every selection even when
// nothing is hit.
TRelation* TfrmWizard::HitTestRelation(int x, int y) {
  TRelation* hit = model.HitTestRelation(x, y);
  scrTables->viewport()->update();
  return hit;
}

// Only the first selected live link is edited. Outer joins are offered as far as the driver
// supports them, and the statement and drawing are refreshed afterwards.
void TfrmWizard::EditSelectedRelation() {
  for (const auto& r : model.Relations()) {
    if (!r->Selected || r->IsDeleted())
      continue;
    auto* dialog = new TfrmJoinProp(this);
    dialog->EditJoin(r.get(), db && db->SupportsLeftOuterJoin(), db && db->SupportsRightOuterJoin(),
                     Settings().EnableSQL92, model.OpenTableCount());
    SendMessage(this, WM_REBUILD_SQL);
    SendMessage(this, WM_REPAINT_RELATIONS);
    return;
  }
}

// ---- Criteria types and the statement ---------------------------------------------------------

bool TfrmWizard::GetCriteriaColumnType(TDBTypeInfo& row, int col) {
  // The field comes from row 0 of the column. A field that no open table's alias and column match
  // is reported to the user.
  const QString field = model.Criteria.Cell(col, 0).trimmed();
  if (field.isEmpty())
    return false;
  const TQueryTable* table = nullptr;
  QString column;
  if (!model.ResolveField(field, table, column)) {
    const QString text = QStringLiteral("Field: ") + field + QStringLiteral(" is not found in any table.");
    DebugLog(text);
    ShowError(text);
    return false;
  }
  // The column's catalog row, read by owner and table name apart, and its type row.
  bool found = false;
  if (db) {
    TDBTableHolder holder;
    holder.Owner = table->Owner;
    holder.TableName = table->Name;
    db->FillColumnInformation(&holder);
    const TDBFields* f = nullptr;
    if (holder.FieldList)
      for (const TDBFields* c : *holder.FieldList)
        if (c->FieldName == column) {
          f = c;
          break;
        }
    if (f)
      for (const TDBTypeInfo& t : db->GetTypeList())
        if (t.typeName.compare(f->TypeName, Qt::CaseInsensitive) == 0 || t.sqlType == f->SQLType) {
          row = t;
          found = true;
          break;
        }
    ClearHolderDetails(&holder);
  }
  if (!found)
    DebugLog(QStringLiteral("Could not get data type from ") + table->TableName + u'.' + column);
  return found;
}

// Runs each time an operator cell is selected, reading the catalog again. It stores the column's
// type row before returning, so ValueLiteral writes values for that type. Searchable 0 gives an
// empty combo and a message.
QStringList TfrmWizard::FillOperatorList(int col) {
  TDBTypeInfo row;
  if (!GetCriteriaColumnType(row, col)) {
    DebugLog(QStringLiteral("Could not get the datatype of the field. Filling the list with defaults."));
    row = TQueryModel::DefaultTypeRow();
  }
  model.SetCriteriaType(col, row);
  if (row.searchable == 0) {
    ShowInfo(QStringLiteral("This column cannot appear in the WHERE clause."));
    return {};
  }
  return TQueryModel::OperatorList(row.searchable);
}

bool TfrmWizard::BuildSQL(QStringList& lines) {
  SetBusy(true);
  // The SQL-92 setting is read again on every build, so a change applies to the next statement.
  model.SetSQL92(Settings().EnableSQL92);
  const bool ok = model.BuildSQL(lines);
  // The model tidies the grids while building, so the widgets are refreshed to show moved or
  // removed columns.
  showGrids();
  SetBusy(false);
  return ok;
}

QString TfrmWizard::SQLText() const { return ui->txtQuery->text(); }

// Inserts sql at the cursor or over the selection. A line break goes before it when text on the
// line before the insertion point is not blank, and after it when text past the end is not blank.
void TfrmWizard::PasteInto(QsciScintilla* editor, const QString& sql) {
  int line = 0, index = 0, endLine = 0, endIndex = 0;
  if (editor->hasSelectedText()) {
    editor->getSelection(&line, &index, &endLine, &endIndex);
  } else {
    editor->getCursorPosition(&line, &index);
    endLine = line;
    endIndex = index;
  }
  const QString eol = editor->eolMode() == QsciScintilla::EolWindows ? QStringLiteral("\r\n")
                      : editor->eolMode() == QsciScintilla::EolMac   ? QStringLiteral("\r")
                                                                     : QStringLiteral("\n");
  // The text of the line before the insertion point and after its end (positions are bytes).
  const QByteArray startLine = editor->text(line).toUtf8(), lastLine = editor->text(endLine).toUtf8();
  const QString before = QString::fromUtf8(startLine.left(index));
  const QString after = QString::fromUtf8(lastLine.mid(endIndex));
  const QString text = (before.trimmed().isEmpty() ? QString() : eol) + sql + (after.trimmed().isEmpty() ? QString() : eol);
  // The start is taken before inserting, and the cursor ends at that start plus the inserted
  // text's UTF-8 length.
  const int start = editor->positionFromLineIndex(line, index);
  if (editor->hasSelectedText())
    editor->replaceSelectedText(text);
  else
    editor->insert(text);
  // The cursor after the statement.
  int l = 0, i = 0;
  editor->lineIndexFromPosition(start + int(text.toUtf8().size()), &l, &i);
  editor->setCursorPosition(l, i);
}

void TfrmWizard::rebuildSQL() {
  QStringList lines;
  if (!BuildSQL(lines)) {
    // Nothing stale to paste: the editor says why there is no statement.
    const QString why = model.LastError().simplified();
    ui->txtQuery->setText(QStringLiteral("-- ") + why);
    ShowError(why);
    return;
  }
  QString text = lines.join(QStringLiteral("\r\n"));
  // The native form is the driver's translation of the joined statement.
  if (ui->chkShowNative->isChecked() && db)
    text = db->NativeSQL(text);
  ui->txtQuery->setText(text);
}

// ---- Grids and their combo boxes --------------------------------------------------------------

QStringList TfrmWizard::fieldList(bool checkedOnly) const {
  QStringList items;
  for (const auto& t : model.Tables()) {
    if (t->Closed)
      continue;
    for (qsizetype i = 0; i < t->Columns.size(); ++i)
      if (!checkedOnly || t->Checked.value(i))
        items << t->Alias + u'.' + t->Columns.at(i);
  }
  return items;
}

// The combo gets the cell's current text when it is in the list, else index -1 (nothing shown).
// Row and column are kept as properties for comboChosen and comboLeft.
void TfrmWizard::placeCombo(QComboBox* combo, QTableWidget* grid, int row, int col, const QStringList& items) {
  const QRect cell = grid->visualRect(grid->model()->index(row, col));
  combo->blockSignals(true);
  combo->clear();
  combo->addItems(items);
  const QString current = grid->item(row, col) ? grid->item(row, col)->text() : QString();
  combo->setCurrentIndex(int(items.indexOf(current)));
  combo->blockSignals(false);
  combo->setGeometry(cell.left() + 2, cell.top(), cell.width(), combo->sizeHint().height());
  combo->setProperty("row", row);
  combo->setProperty("col", col);
  combo->show();
  combo->raise();
}

// Combos cover only the field row (0) and operator row (1); the list of fields starts with " " so
// that a field can be cleared.
void TfrmWizard::criteriaCellSelected(int row, int col) {
  comboLeft(cmbCriteria); // selecting another cell leaves the combo
  if (col < 1 || row > 1 || row < 0) {
    cmbCriteria->hide();
    return;
  }
  if (row == 0)
    placeCombo(cmbCriteria, ui->grdCriteria, row, col, QStringList{QStringLiteral(" ")} + fieldList(false));
  else
    placeCombo(cmbCriteria, ui->grdCriteria, row, col, FillOperatorList(col));
}

void TfrmWizard::aggregateCellSelected(int row, int col) {
  comboLeft(cmbAggregate);
  if (col < 1 || row > 1 || row < 0) {
    cmbAggregate->hide();
    return;
  }
  placeCombo(cmbAggregate, ui->grdAggregate, row, col,
             row == 0 ? QStringList{QStringLiteral(" ")} + fieldList(false)
                      : QStringList{"AVG", "COUNT", "MAX", "MIN", "SUM"});
}

// Group-by has one combo, in column 1 of any row, offering only checked columns.
void TfrmWizard::groupByCellSelected(int row, int col) {
  comboLeft(cmbGroupBy);
  if (col != 1 || row < 0) {
    cmbGroupBy->hide();
    return;
  }
  placeCombo(cmbGroupBy, ui->grdGroupBy, row, col, fieldList(true));
}

// In the criteria grid, a choice is written now only when the other row of that column (field or
// operator) is already filled; otherwise it waits for comboLeft. An aggregate choice is always
// written but rebuilds only when both rows are set, and a group-by choice always rebuilds.
void TfrmWizard::comboChosen(QComboBox* combo) {
  const int row = combo->property("row").toInt(), col = combo->property("col").toInt();
  const QString text = combo->currentText();
  if (combo == cmbCriteria) {
    const int other = row == 0 ? 1 : 0;
    if (model.Criteria.Cell(col, other).trimmed().isEmpty())
      return; // written when the combo is left
    model.Criteria.SetCell(col, row, text);
    showGrids();
    rebuildSQL();
  } else if (combo == cmbAggregate) {
    model.Aggregate.SetCell(col, row, text);
    showGrids();
    if (!model.Aggregate.Cell(col, row == 0 ? 1 : 0).trimmed().isEmpty())
      rebuildSQL();
  } else {
    model.GroupBy.SetCell(col, row, text);
    showGrids();
    rebuildSQL();
  }
}

// A hidden combo has nothing pending, so leaving twice writes once. The group-by combo's text is
// not written here. An aggregate column with a blank field also loses its function.
void TfrmWizard::comboLeft(QComboBox* combo) {
  if (!combo->isVisible())
    return;
  const int row = combo->property("row").toInt(), col = combo->property("col").toInt();
  const QString text = combo->currentText();
  if (combo == cmbCriteria) {
    model.Criteria.SetCell(col, row, text);
  } else if (combo == cmbAggregate) {
    model.Aggregate.SetCell(col, row, text);
    if (model.Aggregate.Cell(col, 0).trimmed().isEmpty())
      model.Aggregate.SetCell(col, 1, QString());
  }
  combo->hide();
  showGrids();
}

bool TfrmWizard::eventFilter(QObject* watched, QEvent* e) {
  // A focus loss while the combo's own list is open is ignored. Otherwise the leave is deferred
  // through a zero timer until the current event is done.
  if ((watched == cmbCriteria || watched == cmbAggregate || watched == cmbGroupBy) && e->type() == QEvent::FocusOut) {
    auto* combo = static_cast<QComboBox*>(watched);
    if (!combo->view()->isVisible())
      QTimer::singleShot(0, this, [this, combo] { comboLeft(combo); });
  }
  if (watched == ui->grdCriteria && e->type() == QEvent::KeyPress) {
    // A key in the last value row adds a row for another value.
    const int row = ui->grdCriteria->currentRow();
    auto* key = static_cast<QKeyEvent*>(e);
    // Typing a character in the last value row labels the row after it OrLabel; the key is not
    // consumed and still reaches the grid.
    if (row >= 2 && row == model.Criteria.RowCount() - 1 && !key->text().isEmpty()) {
      model.Criteria.SetCell(0, row + 1, TQueryModel::OrLabel);
      showGrids();
    }
  }
  return QDialog::eventFilter(watched, e);
}

// Message events are handled first by DispatchMessageEvent; anything else goes to QDialog.
bool TfrmWizard::event(QEvent* e) {
  if (DispatchMessageEvent(e))
    return true;
  return QDialog::event(e);
}

qintptr TfrmWizard::WndProc(TMessage& msg, bool& handled) {
  switch (msg.Msg) {
  case WM_REPAINT_RELATIONS:
    scrTables->viewport()->update();
    return 0;
  // The busy state is ended here, after the table is added.
  case WM_ADD_TABLE: {
    const TTableRef t = AddTableRef(msg);
    AddTable(t.Owner, t.Name);
    SetBusy(false);
    return 0;
  }
  case WM_REBUILD_SQL:
    rebuildSQL();
    return 0;
  default:
    // Any other message is reported as not handled.
    handled = false;
    return 0;
  }
}
