/*
 * A multi-page export wizard that takes the source query's result either to a text file or into a
 * table (existing or new, in the source database or another one), by way of a template that is
 * saved, run, or both. Next and Back dispatch on the current page, and each Next step validates
 * that page's input before moving on. The pages share several pieces of state: the prepared source
 * statement, the described source and target column lists, the column map drawn in the grid, the
 * target connection and the generated CREATE and INSERT statements. Start must come first: it
 * allocates the source statement, runs the dialog modally, and afterwards frees the statement and
 * drops the target connection. Finish writes the template (a temporary file for run-only), then
 * runs it through TXFerData unless save-only is chosen, and Cancel can stop a run in progress.
 */
#include "export/Export.h"
#include "ui_Export.h"

#include "app/Confedit.h"
#include "app/EditSQL.h"
#include "core/DeclaredTypes.h"
#include "core/Glob.h"
#include "core/TableLookup.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"
#include "export/Createtablegen.h"
#include "export/Xferdata.h"

#include <Qsci/qsciscintilla.h>

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTemporaryFile>

#include <sqlext.h>

namespace {

// Heads each of the three summary variants that ShowSummary builds.
const QString SummaryTitle = QStringLiteral("------------Summary Information------------");
// Shown when ReadSourceColumns finds described source columns that LongColumnsLast rejects.
const QString LongColumnsText =
    QStringLiteral("ODBC requires that all the fields that has a LONG data type must be at the end of the select "
                   "statement. Please reorder the fields and run export again. ");

// Draws the map's cells: the current cell navy on white text, a switched-off row struck out, a row
// without a source column in silver.
class TMapDelegate : public QStyledItemDelegate {
public:
  // Keeps the dialog's map by reference, so each paint reads the map's current rows rather than a
  // snapshot.
  TMapDelegate(const TColumnMap& map, QTableWidget* grid) : QStyledItemDelegate(grid), m_map(map), m_grid(grid) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = index.row();
    // Selection is off in the grid, so this highlight is the only marker of the current cell; the
    // currentCellChanged connection in the constructor repaints the viewport so the old highlight
    // is cleared.
    const bool current = row == m_grid->currentRow() && index.column() == m_grid->currentColumn();
    painter->save();
    painter->fillRect(option.rect, current ? QColor(Qt::darkBlue) : option.palette.base().color());
    QFont font = option.font;
    QColor pen = current ? QColor(Qt::white) : QColor(Qt::black);
    // The guard keeps grid rows beyond the map's row count from being looked up in the map; such
    // rows are drawn with the plain font and pen.
    if (row < m_map.RowCount()) {
      if (m_map.IsIgnored(row))
        font.setStrikeOut(true);
      // The current cell keeps white text on navy even when its row has no source, so the
      // highlight stays readable.
      if (m_map.Row(row).Source.isEmpty() && !current)
        pen = QColor(192, 192, 192);
    }
    painter->setFont(font);
    painter->setPen(pen);
    painter->drawText(option.rect.adjusted(2, 2, -1, -1), Qt::AlignLeft | Qt::AlignTop,
                      index.data(Qt::DisplayRole).toString());
    // The save/restore pair keeps this cell's font and pen from carrying over into later paints.
    painter->restore();
  }

private:
  const TColumnMap& m_map;
  QTableWidget* m_grid;
};

} // namespace

TfrmExport::TfrmExport(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmExport) {
  ui->setupUi(this);
  // dlgSave picks the text export file for btnBrowseClick; dlgOpen picks a template file, either
  // for the existing-template combo or for the save-as field.
  dlgSave.Kind = TFileDialogKind::Save;
  dlgSave.DefaultExt = QStringLiteral("txt");
  dlgSave.Filter = QStringLiteral("Text Files|*.txt");
  dlgSave.Title = QStringLiteral("Export File Name");
  dlgSave.Owner = this;
  dlgOpen.Kind = TFileDialogKind::Open;
  dlgOpen.DefaultExt = QStringLiteral("ket");
  dlgOpen.Filter = QStringLiteral("Korvel Export Template (*.ket)|*.ket");
  dlgOpen.Title = QStringLiteral("Export Template File");
  dlgOpen.Owner = this;

  ConfigureSQLEditor(ui->txtInsertQuery);
  // The debug button stays hidden; its handler writes the table template to the save-as name.
  ui->btnDebug->hide();
  // The combo text is passed through ExpandSeparator before it is checked against the template and
  // stored, so the braced entries are not written as typed.
  ui->cmbFieldSeparator->addItems({QStringLiteral(","), QStringLiteral(";"), QStringLiteral("|"),
                                   QStringLiteral("{TAB}"), QStringLiteral("{SPACE}"), QStringLiteral("{NONE}")});
  ui->btnUp->setArrowType(Qt::UpArrow);
  ui->btnDown->setArrowType(Qt::DownArrow);

  QTableWidget* grid = ui->grdMap;
  // Three columns: source, target, and a Y/N use flag that is visible only in DebugMode.
  grid->setColumnCount(3);
  grid->setRowCount(TColumnMap::MinRows);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::NoSelection);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid->setColumnWidth(0, 161);
  // In debug mode column 1 gives 10 pixels to column 2, so 161+151+10 and 161+161+0 both come to
  // the 322 that the fixed width below relies on.
  grid->setColumnWidth(1, DebugMode ? 151 : 161);
  grid->setColumnWidth(2, DebugMode ? 10 : 0);
  grid->setColumnHidden(2, !DebugMode);
  grid->setItemDelegate(new TMapDelegate(map, grid));
  // Each row is the font height plus 6 pixels, which leaves room for the delegate's 2-pixel inset
  // at the top.
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
  grid->setShowGrid(true);
  // The columns take 322 pixels in either mode.
  grid->setFixedWidth(322 + grid->verticalScrollBar()->sizeHint().width() + 2 * grid->frameWidth());
  ui->layMap->addStretch(1);
  // Lines the source-columns caption up with the first grid column plus the grid's left frame.
  ui->lblSourceColumns->setMinimumWidth(161 + grid->frameWidth());
  ui->lblDoubleClick->setStyleSheet(QStringLiteral("font-weight: bold"));

  connect(ui->btnNext, &QPushButton::clicked, this, &TfrmExport::btnNextClick);
  connect(ui->btnBack, &QPushButton::clicked, this, &TfrmExport::btnBackClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &TfrmExport::btnCancelClick);
  connect(ui->btnFinish, &QPushButton::clicked, this, &TfrmExport::btnFinishClick);
  // Each group of speed buttons has at most one down; all may be up.
  for (QToolButton* b : {ui->btnNewTemplate, ui->btnExistingTemplate})
    connect(b, &QToolButton::clicked, this, [this, b](bool down) {
      // Pressing one template button releases the other; releasing a button leaves both up, which
      // NextFromOpening refuses.
      if (down)
        (b == ui->btnNewTemplate ? ui->btnExistingTemplate : ui->btnNewTemplate)->setChecked(false);
      btnExistingTemplateClick(b->property("tag").toInt());
    });
  // The three run/save buttons behave the same way, and btnRunOnlyClick then shows or hides the
  // template-name controls to match.
  for (QToolButton* b : {ui->btnRunOnly, ui->btnSaveOnly, ui->btnRunAndSave})
    connect(b, &QToolButton::clicked, this, [this, b](bool down) {
      if (down)
        for (QToolButton* other : {ui->btnRunOnly, ui->btnSaveOnly, ui->btnRunAndSave})
          if (other != b)
            other->setChecked(false);
      btnRunOnlyClick();
    });
  // Tag 1 puts the chosen file into the existing-template combo; tag 2 (btnBrowse2) puts it into
  // the save-as field.
  connect(ui->btnBrowseTemplate, &QPushButton::clicked, this, [this] { btnBrowseTemplateClick(1); });
  connect(ui->btnBrowse2, &QPushButton::clicked, this, [this] { btnBrowseTemplateClick(2); });
  for (QRadioButton* r : {ui->rdbTextFile, ui->rdbExistingCurrent, ui->rdbNewCurrent, ui->rdbExistingOther,
                          ui->rdbNewOther})
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on)
        rdbTextFileClick();
    });
  connect(ui->btnBrowse, &QPushButton::clicked, this, &TfrmExport::btnBrowseClick);
  connect(ui->btnModifyQuery, &QPushButton::clicked, this, &TfrmExport::btnModifyQueryClick);
  connect(ui->btnDebug, &QToolButton::clicked, this, &TfrmExport::btnDebugClick);
  connect(ui->grdMap, &QTableWidget::cellDoubleClicked, this, &TfrmExport::grdMapDblClick);
  // The whole viewport is repainted on each move of the current cell, because the delegate's
  // highlight depends on it.
  connect(ui->grdMap, &QTableWidget::currentCellChanged, ui->grdMap->viewport(), qOverload<>(&QWidget::update));
  connect(ui->btnUp, &QToolButton::clicked, this, &TfrmExport::btnUpClick);
  connect(ui->btnDown, &QToolButton::clicked, this, &TfrmExport::btnDownClick);
}

// The two column lists own their described columns and are freed here; the target connection is
// dropped before the widgets are deleted.
TfrmExport::~TfrmExport() {
  qDeleteAll(sourceColumns);
  qDeleteAll(targetColumns);
  target.reset();
  delete ui;
}

// The login is stored so that templates can record it; the dialog is not shown at all without a
// connected source or a statement handle.
void TfrmExport::Start(const QString& query, const QString& userID, const QString& password, const QString& dsn,
                       TDirectDB* connection) {
  sql = query;
  sourceUser = userID;
  sourcePassword = password;
  sourceDsn = dsn;
  source = connection;
  if (!source || !source->IsConnected())
    return;
  // sourceStatement is reused by PreparedInputQuery and the column description; on failure the
  // error text is fetched from the connection handle and the statement is reset to null.
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, source->GetHDBC(), &sourceStatement))) {
    source->GetErrorText(SQL_HANDLE_DBC, source->GetHDBC());
    sourceStatement = SQL_NULL_HSTMT;
    return;
  }
  // Start state: the opening page, Back and Finish off, and the existing-template and table-name
  // controls hidden until the matching choice is made.
  ui->pgcMain->setCurrentWidget(ui->tbOpening);
  ui->btnBack->setEnabled(false);
  ui->btnFinish->setEnabled(false);
  ui->cmbTemplate->hide();
  ui->btnBrowseTemplate->hide();
  ui->lblTableName->hide();
  ui->txtTableName->hide();
  // Brings the template-name controls into line with the run/save buttons' initial state.
  btnRunOnlyClick();
  ui->btnModifyQuery->hide();
  LoadRecentTemplates();
  // exec blocks until the dialog closes; afterwards the statement is freed and the target is
  // dropped, so a later Start begins without a connection.
  exec();
  SQLFreeHandle(SQL_HANDLE_STMT, sourceStatement);
  sourceStatement = SQL_NULL_HSTMT;
  target.reset();
  targetConnected = false;
}

// ---- Page flow ----------------------------------------------------------------------------------

int TfrmExport::GetExportOption() const {
  // The radios are checked in a fixed order; when none of the first four is checked, the result is
  // OptionNewOther.
  if (ui->rdbTextFile->isChecked())
    return OptionTextFile;
  if (ui->rdbExistingCurrent->isChecked())
    return OptionExistingCurrent;
  if (ui->rdbNewCurrent->isChecked())
    return OptionNewCurrent;
  if (ui->rdbExistingOther->isChecked())
    return OptionExistingOther;
  return OptionNewOther;
}

void TfrmExport::ShowPage(QWidget* page) { ui->pgcMain->setCurrentWidget(page); }

bool TfrmExport::SaveOnlyDown() const { return ui->btnSaveOnly->isChecked(); }
bool TfrmExport::RunOnlyDown() const { return ui->btnRunOnly->isChecked(); }
bool TfrmExport::RunAndSaveDown() const { return ui->btnRunAndSave->isChecked(); }

// Ignored during a run. The summary page has no entry here because Next is disabled there.
void TfrmExport::btnNextClick() {
  if (running)
    return;
  QWidget* page = ui->pgcMain->currentWidget();
  if (page == ui->tbOpening)
    NextFromOpening();
  else if (page == ui->tbSelectOption)
    NextFromSelectOption();
  else if (page == ui->tbTextFile)
    NextFromTextFile();
  else if (page == ui->tbInsertQuery)
    NextFromInsertQuery();
  else if (page == ui->tbPickTable)
    NextFromPickTable();
  else if (page == ui->tbMapCols)
    NextFromMapCols();
  else if (page == ui->tbSaveTmp)
    NextFromSaveTmp();
}

// An existing template skips straight to the summary once its file exists and the recent list is
// stored; a new template goes on to the option page.
void TfrmExport::NextFromOpening() {
  if (!ui->btnNewTemplate->isChecked() && !ui->btnExistingTemplate->isChecked()) {
    ShowError(QStringLiteral("Please select either a new or existing template"));
    return;
  }
  if (ui->btnExistingTemplate->isChecked()) {
    const QString name = ui->cmbTemplate->currentText().trimmed();
    if (name.isEmpty()) {
      ShowError(QStringLiteral("Please provide the template file name"));
      return;
    }
    if (!QFileInfo(name).isFile()) {
      ShowError(QStringLiteral("Invalid path for template file name"));
      return;
    }
    StoreRecentTemplates();
    if (!ShowSummary())
      return;
    ui->btnBack->setEnabled(true);
    ui->btnFinish->setEnabled(true);
    ui->btnNext->setEnabled(false);
    ShowPage(ui->tbSummary);
    return;
  }
  ui->btnBack->setEnabled(true);
  ShowPage(ui->tbSelectOption);
}

// Prepares and describes the source query only once; later passes reuse the described columns and
// only clear the map. The logged flag governs only the two debug lines, while the long-column
// refusal is logged and shown on every call.
bool TfrmExport::ReadSourceColumns(bool logged) {
  if (prepared) {
    ClearMap();
  } else {
    if (!PreparedInputQuery()) {
      if (logged)
        DebugLog(QStringLiteral("PreparedInputQuery failed"));
      return false;
    }
    if (!GetColumnsFromInputQuery()) {
      if (logged)
        DebugLog(QStringLiteral("GetColumnsFromInputQuery returned false"));
      // Described again at the next pass.
      prepared = false;
      return false;
    }
  }
  // Checked on every pass, including reuse, so the map is filled only when the long-typed columns
  // come last.
  if (!LongColumnsLast(sourceColumns)) {
    DebugLog(QStringLiteral("Some fields are after the long datatypes"));
    ShowError(LongColumnsText);
    return false;
  }
  ShowSourceColumns();
  return true;
}

void TfrmExport::NextFromTextFile() {
  // Said on the page where the name is typed, not a page later; a path or separator the template
  // cannot hold whole is refused rather than cut (a cut path would name another file).
  if (ui->txtFileName->text().trimmed().isEmpty()) {
    ShowInfo(QStringLiteral("Please provide the file name"));
    return;
  }
  // The path is the name and folder joined together. The first non-empty refusal (output-file
  // length, then delimiter length, then SeparatorRefusal) is shown, and focus goes to the field it
  // concerns.
  const QString path = TextFilePath(ui->txtFileName->text(), ui->txtFileLocation->text());
  if (const QString said = TemplateFieldTooLong(TTemplateField::OutputFile, path); !said.isEmpty()) {
    ShowInfo(said + QStringLiteral(" Choose a shorter name or folder."));
    ui->txtFileName->setFocus();
    return;
  }
  const QString separator = ExpandSeparator(ui->cmbFieldSeparator->currentText());
  QString said = TemplateFieldTooLong(TTemplateField::Delimiter, separator);
  if (said.isEmpty())
    said = SeparatorRefusal(separator);
  if (!said.isEmpty()) {
    ShowInfo(said);
    ui->cmbFieldSeparator->setFocus();
    return;
  }
  ShowPage(ui->tbSaveTmp);
}

// The owner is checked before the name, and only the first refusal is shown.
bool TfrmExport::TableFitsTemplate(const QString& owner, const QString& name) {
  QString said = TemplateFieldTooLong(TTemplateField::Owner, owner);
  if (said.isEmpty())
    said = TemplateFieldTooLong(TTemplateField::Table, name);
  if (said.isEmpty())
    return true;
  ShowInfo(said);
  return false;
}

void TfrmExport::TypedTableParts(QString& owner, QString& name) const {
  // The new table as typed: a name, or owner and name with a "." between them where the target
  // has owners (as the CREATE TABLE statement reads it).
  const QString typed = ui->txtTableName->text().trimmed();
  const bool qualified = target && target->UsesOwners() && typed.contains(u'.');
  owner = qualified ? ExtractOwnerName(typed) : QString();
  // For example, "a.b" on a target that uses owners is split by ExtractOwnerName and
  // ExtractObjectName; otherwise owner is empty and name is the whole typed text, dots included.
  name = qualified ? ExtractObjectName(typed) : typed;
}

void TfrmExport::NextFromMapCols() {
  // Every target column name the template records must fit its field record whole.
  for (const TExpField& f : map.FieldRecords())
    if (const QString said = TemplateFieldTooLong(TTemplateField::Column, f.ColumnName); !said.isEmpty()) {
      ShowInfo(said);
      return;
    }
  ShowPage(ui->tbSaveTmp);
}

// Three routes. Text goes straight to its page. Existing tables connect the target, which fills
// the table list. New tables need a name, read the source columns before connecting, rebuild the
// name, and show an editable CREATE statement.
void TfrmExport::NextFromSelectOption() {
  ui->btnBack->setEnabled(true);
  ui->btnNext->setEnabled(true);
  ui->btnFinish->setEnabled(false);
  const int option = GetExportOption();
  if (option == OptionTextFile) {
    ShowPage(ui->tbTextFile);
    return;
  }
  if (option == OptionExistingCurrent || option == OptionExistingOther) {
    if (!OpenTargetWhenNeeded()) {
      DebugLog(QStringLiteral("Connection to 2nd DB failed."));
      return;
    }
    ShowPage(ui->tbPickTable);
    return;
  }
  if (ui->txtTableName->text().trimmed().isEmpty()) {
    ShowInfo(QStringLiteral("Please provide the table name"));
    return;
  }
  if (!ReadSourceColumns(true))
    return;
  if (!OpenTargetWhenNeeded()) {
    DebugLog(QStringLiteral("Connection to 2nd DB failed."));
    return;
  }
  // The user's own schema, when the target has one, holds a new table without an owner.
  QString owner = target->GetDBUserName();
  if (target->UsesOwners() && !owner.isEmpty()) {
    QStringList owners;
    // If the owner list cannot be read or lacks the login's user, the owner is cleared, and
    // NewTableName then gets an empty owner.
    if (!target->GetOwnerList(&owners) || !owners.contains(owner, Qt::CaseInsensitive))
      owner.clear();
  }
  // The typed name is rebuilt from the target's owner use, the owner found above and the
  // identifier case, then written back so the user sees it.
  ui->txtTableName->setText(
      NewTableName(ui->txtTableName->text(), target->UsesOwners(), owner, target->GetIdentifierCase()));
  // BuildCreateTable may shorten the name in the field, and tells the user when it does, before
  // TypedTableParts reads it below.
  createStatement = BuildCreateTable();
  // The table is created only after this page: a name the template cannot hold is refused first.
  QString newOwner, newName;
  TypedTableParts(newOwner, newName);
  if (!TableFitsTemplate(newOwner, newName)) {
    ui->txtTableName->setFocus();
    return;
  }
  // The statement can be edited on the next page; NextFromInsertQuery executes whatever text is
  // there.
  ui->txtInsertQuery->setText(createStatement);
  ShowPage(ui->tbInsertQuery);
}

void TfrmExport::NextFromInsertQuery() {
  // The edited text replaces the generated statement; if executing it on the target fails, the
  // page stays.
  createStatement = ui->txtInsertQuery->text();
  if (!CreateTargetTable())
    return;
  ui->lstTables->clear();
  QString owner, name;
  TypedTableParts(owner, name);
  // The new table becomes the only list entry, so SelectedTableParts and SelectedTable now return
  // it.
  AddTableItem(owner, name);
  ui->lstTables->setCurrentRow(0);
  // Selected as well as made current, because SelectedTableParts reads selectedItems.
  ui->lstTables->item(0)->setSelected(true);
  // The map page is shown even when the target columns cannot be read; the map then holds only the
  // source side.
  if (GetTargetColumns())
    ShowTargetColumns();
  ShowPage(ui->tbMapCols);
}

void TfrmExport::NextFromPickTable() {
  if (SelectedTable().isEmpty()) {
    ShowInfo(QStringLiteral("Please select a target table."));
    return;
  }
  QString owner, name;
  SelectedTableParts(owner, name);
  // The template limits are checked before the source query is prepared or described.
  if (!TableFitsTemplate(owner, name))
    return;
  if (!ReadSourceColumns(false))
    return;
  if (GetTargetColumns())
    ShowTargetColumns();
  ShowPage(ui->tbMapCols);
}

void TfrmExport::NextFromSaveTmp() {
  if (!RunOnlyDown() && !SaveOnlyDown() && !RunAndSaveDown()) {
    ShowError(QStringLiteral("Please select an option before proceeding"));
    return;
  }
  // A template name is needed unless the template is for this run only.
  if (!RunOnlyDown() && ui->txtSaveTemplate->text().trimmed().isEmpty()) {
    ShowError(QStringLiteral("Please specify a name for template file"));
    return;
  }
  // The INSERT statement is built from the map only on table routes, and here, so that the summary
  // can show it and Modify Query can edit it.
  if (GetExportOption() != OptionTextFile)
    BuildInsertStatement();
  if (!ShowSummary())
    return;
  ui->btnBack->setEnabled(true);
  ui->btnFinish->setEnabled(true);
  ui->btnNext->setEnabled(false);
  ShowPage(ui->tbSummary);
}

void TfrmExport::btnBackClick() {
  if (running)
    return;
  QWidget* page = ui->pgcMain->currentWidget();
  // Text, pick-table and CREATE pages all go back to the option page; the map page goes back to
  // the table list.
  if (page == ui->tbTextFile || page == ui->tbPickTable || page == ui->tbInsertQuery) {
    ShowPage(ui->tbSelectOption);
  } else if (page == ui->tbMapCols) {
    ShowPage(ui->tbPickTable);
  } else if (page == ui->tbSaveTmp) {
    ui->btnFinish->setEnabled(false);
    ui->btnBack->setEnabled(true);
    ui->btnNext->setEnabled(true);
    // With an existing template, the save page was reached from the opening page, where Back has
    // nothing before it.
    if (ui->btnExistingTemplate->isChecked()) {
      ui->btnBack->setEnabled(false);
      ShowPage(ui->tbOpening);
    } else {
      ShowPage(GetExportOption() == OptionTextFile ? ui->tbTextFile : ui->tbMapCols);
    }
  } else if (page == ui->tbSummary) {
    ShowPage(ui->tbSaveTmp);
  } else if (page == ui->tbSelectOption) {
    ui->btnBack->setEnabled(false);
    ui->btnFinish->setEnabled(false);
    ui->btnNext->setEnabled(true);
    ShowPage(ui->tbOpening);
  }
}

// Rebuilds the summary from scratch on each call. It returns false only on the text route when the
// file name or separator is missing, after showing a message.
bool TfrmExport::ShowSummary() {
  ui->btnModifyQuery->hide();
  ui->lblProgress1->clear();
  ui->lblProgress2->clear();
  ui->txtSummary->clear();
  QStringList lines;
  if (ui->btnExistingTemplate->isChecked()) {
    TExpFmt fmt(ui->cmbTemplate->currentText().trimmed(), TExpFmt::KindTable);
    fmt.ReadFromFile();
    lines << SummaryTitle << QStringLiteral("Export based on pre-existing template.") << QString()
          << QStringLiteral("Select query:") << QStringLiteral("-------------") << fmt.GetSourceSQL();
  } else if (GetExportOption() == OptionTextFile) {
    lines << SummaryTitle << QStringLiteral("Export to: Text File");
    if (ui->txtFileName->text().trimmed().isEmpty()) {
      ShowInfo(QStringLiteral("Please provide the file name"));
      return false;
    }
    // textFilePath is set here and later written into the text template by SaveTemplate.
    textFilePath = TextFilePath(ui->txtFileName->text(), ui->txtFileLocation->text());
    lines << QStringLiteral("File Name: ") + textFilePath;
    if (ui->cmbFieldSeparator->currentText().trimmed().isEmpty()) {
      ShowInfo(QStringLiteral("Please select the value for field separtor"));
      return false;
    }
    lines << QStringLiteral("Field Separator: ") + ui->cmbFieldSeparator->currentText() << QStringLiteral("Note:")
          << (ui->chkIncludeFieldTitles->isChecked() ? QStringLiteral("First line will contain column headings.")
                                                     : QStringLiteral("First line will not contain column headings."))
          << (ui->chkFixedLength->isChecked() ? QStringLiteral("All columns size will be set to its field size.")
                                              : QStringLiteral("All columns will be trimed to fit the data."));
  } else {
    // Indexed directly by GetExportOption's value.
    static const char* const targets[] = {"", "", "Existing table in current database.", "New table in current database.",
                                          "Existing table in another database.", "New table in another database."};
    lines << SummaryTitle << QStringLiteral("Export to: ") + QLatin1String(targets[GetExportOption()]);
    // The data source line, with its password attributes removed, is added for options from
    // OptionExistingOther on, provided a target is open.
    if (GetExportOption() >= OptionExistingOther && target)
      lines << QStringLiteral("Target data source: ") + RemovePasswordAttributes(target->GetDSN());
    lines << QStringLiteral("Target table name: ") + SelectedTable() << QStringLiteral("SQL query for insert:")
          << QString() << insertStatement << QString()
          << QStringLiteral("You can change the SQL string if necessary by clicking the button below.");
    ui->btnModifyQuery->show();
  }
  ui->txtSummary->setPlainText(lines.join(u'\n'));
  return true;
}

void TfrmExport::btnModifyQueryClick() {
  TfrmSQL box(this);
  // Whatever the editor returns replaces insertStatement, and the summary is rebuilt to show it.
  insertStatement = box.EditSQL(insertStatement);
  ShowSummary();
}

// ---- Templates and the run ----------------------------------------------------------------------

bool TfrmExport::NamesFitTemplate() {
  // The source login is always checked and the target login only on table routes; one message
  // covers either, and it gives the limit as ValueWidth - 1 bytes.
  bool fits = LoginFitsTemplate(sourceUser, sourcePassword, sourceDsn);
  if (fits && GetExportOption() != OptionTextFile)
    fits = LoginFitsTemplate(targetUser, targetPassword, targetDsn);
  if (!fits)
    ShowError(QStringLiteral("The login of a data source (its user id, password or connection string) is longer "
                             "than an export template can hold (%1 bytes). Use a data source name instead.")
                  .arg(TExpFmt::ValueWidth - 1));
  return fits;
}

QString TfrmExport::SelectedTable() const {
  const QList<QListWidgetItem*> selected = ui->lstTables->selectedItems();
  // The first selected item's display text: "owner.name", or just the name when there is no owner.
  return selected.isEmpty() ? QString() : selected.first()->text();
}

bool TfrmExport::WriteTableTemplate(const QString& fileName) {
  QString owner, table;
  // Owner and table come from the list item's data roles, not from its text; with nothing selected
  // both stay empty.
  SelectedTableParts(owner, table);
  TExpFmt fmt(fileName, TExpFmt::KindTable);
  fmt.SetTableTransfer(sourceUser, sourcePassword, sourceDsn, targetUser, targetPassword, targetDsn, table, owner, sql,
                       insertStatement);
  fmt.SetTargetFields(map.FieldRecords());
  if (!fmt.WriteToFile()) {
    ShowError(fmt.GetLastError());
    return false;
  }
  return true;
}

bool TfrmExport::SaveTemplate() {
  // An existing template is run as it is, so there is nothing to write.
  if (ui->btnExistingTemplate->isChecked())
    return true;
  QString fileName = ui->txtSaveTemplate->text().trimmed();
  if (RunOnlyDown()) {
    // A file of this run's own, private, in the temporary folder.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/fmtTemp-XXXXXX.ket"));
    // Auto-removal is off so the file outlives this object and RunTemplate can read it;
    // runOnlyFile keeps the name so btnFinishClick can delete it.
    file.setAutoRemove(false);
    if (!file.open()) {
      ShowError(QStringLiteral("Cannot create a temporary template: ") + file.errorString());
      return false;
    }
    fileName = file.fileName();
    runOnlyFile = fileName;
  } else if (fileName.isEmpty()) {
    ShowError(QStringLiteral("Please specify the template file name"));
    return false;
  }
  // Checked after the temporary file exists; on failure btnFinishClick removes that file.
  if (!NamesFitTemplate())
    return false;
  if (GetExportOption() == OptionTextFile) {
    TExpFmt fmt(fileName, TExpFmt::KindText);
    fmt.SetTextExport(sourceUser, sourcePassword, sourceDsn, textFilePath, ExpandSeparator(ui->cmbFieldSeparator->currentText()),
                      ui->chkFixedLength->isChecked(), ui->chkIncludeFieldTitles->isChecked(), sql,
                      ui->chkReplaceNulls->isChecked() ? 1 : 0);
    if (!fmt.WriteToFile()) {
      ShowError(fmt.GetLastError());
      return false;
    }
    return true;
  }
  return WriteTableTemplate(fileName);
}

bool TfrmExport::RunTemplate() {
  // The file is the chosen existing template, else this run's temporary file, else the save-as
  // name.
  QString fileName;
  if (ui->btnExistingTemplate->isChecked())
    fileName = ui->cmbTemplate->currentText().trimmed();
  else if (!runOnlyFile.isEmpty())
    fileName = runOnlyFile;
  else
    fileName = ui->txtSaveTemplate->text().trimmed();
  if (!QFileInfo(fileName).isFile())
    return false;
  TExpFmt fmt(fileName, TExpFmt::KindTable);
  if (!fmt.ReadFromFile())
    return false;
  TXFerData run(this);
  // transfer points at the local run only while it lasts, so btnCancelClick can call Stop; it is
  // cleared before run goes out of scope.
  transfer = &run;
  // Cancel may have come while the run was being set up.
  if (cancelledRun)
    run.Stop();
  const bool ok = run.Transfer(&fmt);
  transfer = nullptr;
  // The status bar gives the error log's name, or the reason it could not be written.
  ui->stbMain->showMessage(run.GetErrorLogProblem().isEmpty()
                               ? QStringLiteral("Error log: ") + run.GetErrorLogName()
                               : QStringLiteral("The error log %1 could not be written: %2")
                                     .arg(run.GetErrorLogName(), run.GetErrorLogProblem()));
  return ok;
}

void TfrmExport::SetRunning(bool on) {
  running = on;
  // Next stays off after a run too, since runs start only from the summary page.
  ui->btnNext->setEnabled(false);
  ui->btnBack->setEnabled(!on);
  ui->btnFinish->setEnabled(!on);
  ui->btnModifyQuery->setEnabled(!on);
  SetBusy(on);
}

void TfrmExport::btnFinishClick() {
  if (running)
    return;
  ui->btnModifyQuery->hide();
  // On a failed save, the run-only file (if one was made) is removed and its name cleared.
  if (!SaveTemplate()) {
    if (!runOnlyFile.isEmpty())
      QFile::remove(runOnlyFile);
    runOnlyFile.clear();
    return;
  }
  if (SaveOnlyDown()) {
    ShowInfo(QStringLiteral("Template file successfully saved."));
    accept();
    return;
  }
  // Cleared before the run so an earlier cancel does not stop it; btnCancelClick sets it if
  // reached while running is set.
  cancelledRun = false;
  SetRunning(true);
  const bool ok = RunTemplate();
  // Only the file this run created goes.
  if (!runOnlyFile.isEmpty())
    QFile::remove(runOnlyFile);
  runOnlyFile.clear();
  // Success turns Cancel into Close; the failure message is skipped when the user cancelled.
  if (ok)
    ui->btnCancel->setText(QStringLiteral("Close"));
  else if (!cancelledRun)
    ShowInfo(QStringLiteral("An error occurred in export. Please refer to .ERR file for details."));
  SetRunning(false);
  // closeAfterRun is set by a cancel during the run or by a status message with WParam 2; the
  // dialog result follows ok.
  if (closeAfterRun)
    done(ok ? QDialog::Accepted : QDialog::Rejected);
}

// Handles only WM_JOB_STATUS: WParam 1 updates the progress label, and WParam 2 shows the text and
// closes the dialog once the run ends. Any other message is reported as unhandled.
qintptr TfrmExport::WndProc(TMessage& msg, bool& handled) {
  if (msg.Msg != WM_JOB_STATUS) {
    handled = false;
    return 0;
  }
  if (msg.WParam == 1) {
    ui->lblProgress2->setText(msg.Text);
  } else if (msg.WParam == 2) {
    ShowInfo(msg.Text);
    closeAfterRun = true;
  }
  return 0;
}

bool TfrmExport::event(QEvent* e) {
  // Message events go through DispatchMessageEvent first; everything else goes to QDialog.
  if (DispatchMessageEvent(e))
    return true;
  return QDialog::event(e);
}

void TfrmExport::btnCancelClick() {
  // During a run, Cancel only asks the transfer to stop and marks the dialog to close;
  // btnFinishClick closes it after RunTemplate returns.
  if (running) {
    if (transfer)
      transfer->Stop();
    cancelledRun = true;
    closeAfterRun = true;
    return;
  }
  QDialog::reject();
}

// Escape and other rejects go through btnCancelClick, so none of them can close the dialog
// mid-run.
void TfrmExport::reject() { btnCancelClick(); }

void TfrmExport::closeEvent(QCloseEvent* event) {
  // A window close during a run is ignored and treated as Cancel.
  if (running) {
    event->ignore();
    btnCancelClick();
    return;
  }
  QDialog::closeEvent(event);
}

void TfrmExport::btnDebugClick() { WriteTableTemplate(ui->txtSaveTemplate->text().trimmed()); }

// ---- Other handlers -----------------------------------------------------------------------------

void TfrmExport::btnExistingTemplateClick(int tag) {
  // Pressing the new-template button checks the source query. An empty query unchecks it with an
  // error; a query whose trimmed start is not "select" (any case) asks first, and a refusal
  // unchecks it.
  if (tag == 1 && ui->btnNewTemplate->isChecked()) {
    if (sql.isEmpty()) {
      ShowError(QStringLiteral("Before creating a new template, you must have a SELECT \nstatement in the query window. "
                               "Close the export wizard and first write a \nSELECT query."));
      ui->btnNewTemplate->setChecked(false);
    } else if (sql.trimmed().left(6).toLower() != QLatin1String("select") &&
               !Confirm(QStringLiteral("You should only export data based on a result from a SELECT query.\nIf you try "
                                       "run export routines on a query that manipulates data,\nthe source database "
                                       "will get updated but nothing will be transfered\nto the target. Do you wish "
                                       "to continue?"))) {
      ui->btnNewTemplate->setChecked(false);
    }
  }
  // The template combo and its browse button are visible only while the existing-template button
  // is down.
  const bool existing = ui->btnExistingTemplate->isChecked();
  ui->cmbTemplate->setVisible(existing);
  ui->btnBrowseTemplate->setVisible(existing);
}

void TfrmExport::btnBrowseTemplateClick(int tag) {
  const QString file = PromptFile(dlgOpen);
  if (file.isEmpty())
    return;
  if (tag == 1)
    ui->cmbTemplate->setCurrentText(file);
  else
    ui->txtSaveTemplate->setText(file);
}

void TfrmExport::btnBrowseClick() {
  const QString file = PromptFile(dlgSave);
  if (file.isEmpty())
    return;
  // The path is split into name and folder, which TextFilePath joins again later.
  ui->txtFileName->setText(ExtractNamePart(file));
  ui->txtFileLocation->setText(ExtractPathPart(file));
}

void TfrmExport::btnRunOnlyClick() {
  // The template-name controls show only when the template will be saved.
  const bool named = RunAndSaveDown() || SaveOnlyDown();
  ui->lblTemplate->setVisible(named);
  ui->txtSaveTemplate->setVisible(named);
  ui->btnBrowse2->setVisible(named);
}

void TfrmExport::rdbTextFileClick() {
  const int option = GetExportOption();
  const bool named = option == OptionNewCurrent || option == OptionNewOther;
  // Moves the table-name label and field to just after the checked new-table radio; inserting the
  // field and then the label at the same index puts the label first.
  if (named) {
    // The name goes under the option it belongs to.
    auto* layout = static_cast<QBoxLayout*>(ui->grpExportOption->layout());
    layout->removeWidget(ui->lblTableName);
    layout->removeWidget(ui->txtTableName);
    QRadioButton* after = option == OptionNewCurrent ? ui->rdbNewCurrent : ui->rdbNewOther;
    const int at = layout->indexOf(after) + 1;
    layout->insertWidget(at, ui->txtTableName);
    layout->insertWidget(at, ui->lblTableName);
  }
  ui->lblTableName->setVisible(named);
  ui->txtTableName->setVisible(named);
}

void TfrmExport::LoadRecentTemplates() {
  recent.Load();
  ui->cmbTemplate->clear();
  ui->cmbTemplate->addItems(recent.Items);
  // The last-used template is made current; when it is not in the list, findText gives -1 and
  // nothing is current.
  if (!recent.Last.isEmpty())
    ui->cmbTemplate->setCurrentIndex(ui->cmbTemplate->findText(recent.Last));
}

void TfrmExport::StoreRecentTemplates() {
  // The current text, even one typed but not in the list, goes to Store, and is restored after the
  // combo is refilled from the stored list.
  const QString chosen = ui->cmbTemplate->currentText();
  recent.Items.clear();
  for (int i = 0; i < ui->cmbTemplate->count(); ++i)
    recent.Items << ui->cmbTemplate->itemText(i);
  recent.Store(chosen);
  ui->cmbTemplate->clear();
  ui->cmbTemplate->addItems(recent.Items);
  ui->cmbTemplate->setCurrentText(chosen);
}

// ---- The table route ----------------------------------------------------------------------------

bool TfrmExport::OpenTargetWhenNeeded() {
  // The connection is reused while the option is unchanged. Switching option drops it, because
  // current-database and other-database options connect differently; for example, going from
  // ExistingCurrent to NewOther reconnects through the login prompt.
  const int option = GetExportOption();
  if (target && targetOption != option) {
    target.reset();
    targetConnected = false;
  }
  if (targetConnected)
    return true;
  targetOption = option;
  SetBusy(true);
  if (!ConnectTarget()) {
    SetBusy(false);
    return false;
  }
  // Only the existing-table options need the table list.
  if (option == OptionExistingCurrent || option == OptionExistingOther)
    FillTableList();
  SetBusy(false);
  return true;
}

bool TfrmExport::ConnectTarget() {
  target.reset();
  targetConnected = false;
  // Another data source: the login dialog asks, saying it is for the target.
  if (targetOption == OptionExistingOther || targetOption == OptionNewOther)
    target = std::make_unique<TDirectDB>(this, QString(), QString(), QString(), false,
                                         TDirectDB::TAskWhenLacking{TXFerData::TargetPurpose});
  else
    target = std::make_unique<TDirectDB>(this, sourceUser, sourcePassword, sourceDsn, false,
                                         TDirectDB::TNoLoginDialog{});
  if (!target->IsConnected()) {
    DebugLog(QStringLiteral("Could not establish connection to second db."));
    target.reset();
    return false;
  }
  targetConnected = true;
  // The login is read back from the connection so that templates record what was actually used.
  targetUser = target->GetUserID();
  targetPassword = target->GetPassword();
  targetDsn = target->GetDSN();
  DebugLog(QStringLiteral("Connection to second db established."));
  return true;
}

void TfrmExport::FillTableList() {
  ui->lstTables->clear();
  QList<TDBTableHolder*> tables;
  // The table holders are owned here and deleted once their list items exist.
  target->GetTableHolderList(KindTable, &tables, QString(), QString());
  for (TDBTableHolder* t : tables)
    AddTableItem(t->Owner.trimmed(), t->TableName);
  qDeleteAll(tables);
}

void TfrmExport::AddTableItem(const QString& owner, const QString& name) {
  // For example, owner "s" and name "t" show as "s.t", while an empty owner shows just "t". The
  // parts are also kept in data roles, so the text is never split again.
  auto* item = new QListWidgetItem(owner.isEmpty() ? name : owner + u'.' + name, ui->lstTables);
  item->setData(Qt::UserRole, owner);
  item->setData(Qt::UserRole + 1, name);
}

bool TfrmExport::SelectedTableParts(QString& owner, QString& name) const {
  const QList<QListWidgetItem*> selected = ui->lstTables->selectedItems();
  if (selected.isEmpty())
    return false;
  owner = selected.first()->data(Qt::UserRole).toString();
  name = selected.first()->data(Qt::UserRole + 1).toString();
  return true;
}

bool TfrmExport::PreparedInputQuery() {
  // Counts every attempt, successful or not.
  ++prepareCount;
  prepared = source->Prepare(sql, sourceStatement);
  return prepared;
}

bool TfrmExport::GetColumnsFromInputQuery() {
  qDeleteAll(sourceColumns);
  sourceColumns.clear();
  // A query that describes zero columns also counts as a failure; the previous columns are freed
  // first.
  return source->DescribeResultColumns(&sourceColumns, sourceStatement) && !sourceColumns.isEmpty();
}

void TfrmExport::ShowSourceColumns() {
  map.ShowSource(sourceColumns);
  RefreshMap();
}

bool TfrmExport::GetTargetColumns() {
  qDeleteAll(targetColumns);
  targetColumns.clear();
  QString owner, name;
  // Returns false when there is no target, nothing is selected, or the column info cannot be read.
  if (!target || !SelectedTableParts(owner, name) || !target->getColumnInfo(owner, name, &targetColumns))
    return false;
  // The columns whose values the server computes take none: the map leaves them out.
  const QStringList generated = GeneratedColumns(target.get(), {owner, name});
  // Walks backwards so that takeAt leaves the indices still to be visited unchanged.
  for (qsizetype i = targetColumns.size() - 1; i >= 0; --i)
    if (generated.contains(targetColumns.at(i)->FieldName))
      delete targetColumns.takeAt(i);
  return true;
}

void TfrmExport::ShowTargetColumns() {
  map.ShowTarget(targetColumns);
  RefreshMap();
}

void TfrmExport::ClearMap() {
  map.Clear();
  RefreshMap();
}

void TfrmExport::RefreshMap() {
  QTableWidget* grid = ui->grdMap;
  // The grid rows follow the map. Cell items are created once and then reused, and the third
  // column is blank for rows with neither source nor target, Y or N otherwise.
  grid->setRowCount(map.RowCount());
  for (int r = 0; r < map.RowCount(); ++r) {
    const TColumnMap::TRow& row = map.Row(r);
    const QString texts[3] = {row.Source, row.Target,
                              row.Source.isEmpty() && row.Target.isEmpty() ? QString()
                                                                          : QString(row.Use ? u'Y' : u'N')};
    for (int c = 0; c < 3; ++c) {
      QTableWidgetItem* item = grid->item(r, c);
      if (!item)
        grid->setItem(r, c, item = new QTableWidgetItem);
      item->setText(texts[c]);
    }
  }
  grid->viewport()->update();
}

void TfrmExport::grdMapDblClick() {
  // The current row is -1 when there is no current cell; Toggle's result decides whether anything
  // is redrawn.
  if (map.Toggle(ui->grdMap->currentRow()))
    RefreshMap();
}

void TfrmExport::btnUpClick() { MoveTargetColumn(true); }

void TfrmExport::btnDownClick() { MoveTargetColumn(false); }

void TfrmExport::MoveTargetColumn(bool up) {
  if (ui->grdMap->currentColumn() != 1) {
    ShowInfo(QStringLiteral("You can only move the fields in the target column"));
    return;
  }
  const int current = ui->grdMap->currentRow();
  // The map returns the entry's new row, or a negative value when nothing moved; the current cell
  // follows the moved entry.
  const int row = up ? map.MoveUp(current) : map.MoveDown(current);
  if (row >= 0)
    ui->grdMap->setCurrentCell(row, 1);
  RefreshMap();
}

QString TfrmExport::BuildCreateTable() {
  TCreateTableGenerator generator(target.get());
  // The source's dialect and the declared types of its query go to the generator only when a
  // source connection exists.
  if (source) {
    generator.SetSource(TSqlDialect::ServerForDBMS(source->GetDBMSName()));
    generator.SetSourceTypes(ReadSourceTypes(source, sql, sourceColumns));
  }
  bool cut = false;
  // TableName may shorten the typed name; the shortened name is written back, the user is told,
  // and it is used for the statement.
  const QString name = generator.TableName(ui->txtTableName->text(), &cut);
  if (cut) {
    ui->txtTableName->setText(name);
    ShowInfo(QStringLiteral("Length for the table name you specified was greater than what is allowed. "
                            "The name has been truncated to: ") +
             name);
  }
  return generator.generate(name, sourceColumns);
}

// False without a target connection.
bool TfrmExport::CreateTargetTable() { return target && target->ExecuteToOutput(createStatement); }

void TfrmExport::BuildInsertStatement() {
  QString owner, name;
  SelectedTableParts(owner, name);
  // Built from the map with the target's SQL text, or a default TSqlText when there is no target;
  // with nothing selected, owner and name are empty.
  insertStatement = map.InsertStatement(target ? target->SqlText() : TSqlText(), owner, name);
}
