/*
 * Runs the catalogue-printing wizard over a TCatPrint options record and the table and procedure
 * collections. Execute copies the options into check boxes, and btnFinishClick copies them back.
 * The pages go in this order: select, an optional title page, one pick page per chosen kind
 * (m_kind 0 tables, 1 views, 2 procedures), then the summary. Picking flips the Selected flag on
 * the collection entries at once and rebuilds both lists from those flags. That means a selection
 * made here stays in place even when the dialog is cancelled.
 */
#include "export/PrintWiz.h"

#include "core/Glob.h"
#include "core/Tdbobjects.h"
#include "core/TodbcRecords.h"
#include "ui_PrintWiz.h"


namespace {

// An entry with no owner shows as the bare name, and SplitEntry reads it back with an empty owner.
QString EntryText(const QString& owner, const QString& name) { return owner.isEmpty() ? name : owner + u'.' + name; }

// The split happens at the first dot, so "dbo.a.b" gives owner "dbo" and name "a.b".
void SplitEntry(const QString& entry, QString& owner, QString& name) {
  const qsizetype dot = entry.indexOf(u'.');
  if (dot < 0) {
    owner.clear();
    name = entry;
  } else {
    owner = entry.left(dot);
    name = entry.mid(dot + 1);
  }
}

} // namespace

TfrmPrintWiz::TfrmPrintWiz(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmPrintWiz) {
  ui->setupUi(this);
  QFont courier(QStringLiteral("Courier"));
  courier.setStyleHint(QFont::TypeWriter);
  ui->txtSummary->setFont(courier);
  connect(ui->btnNext, &QPushButton::clicked, this, &TfrmPrintWiz::btnNextClick);
  connect(ui->btnBack, &QPushButton::clicked, this, &TfrmPrintWiz::btnBackClick);
  connect(ui->btnFinish, &QPushButton::clicked, this, &TfrmPrintWiz::btnFinishClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->btnSelectOne, &QPushButton::clicked, this, &TfrmPrintWiz::btnSelectOneClick);
  connect(ui->btnUnSelectOne, &QPushButton::clicked, this, &TfrmPrintWiz::btnUnSelectOneClick);
  connect(ui->btnSelectAll, &QPushButton::clicked, this, &TfrmPrintWiz::btnSelectAllClick);
  connect(ui->btnUnSelectAll, &QPushButton::clicked, this, &TfrmPrintWiz::btnUnSelectAllClick);
  connect(ui->lstAvailable, &QListWidget::itemDoubleClicked, this, &TfrmPrintWiz::lstAvailableDblClick);
  connect(ui->lstSelected, &QListWidget::itemDoubleClicked, this, &TfrmPrintWiz::lstSelectedDblClick);
  connect(ui->chkPrintTables, &QCheckBox::clicked, this, &TfrmPrintWiz::chkPrintTablesClick);
  connect(ui->chkPrintViews, &QCheckBox::clicked, this, &TfrmPrintWiz::chkPrintViewsClick);
}

TfrmPrintWiz::~TfrmPrintWiz() { delete ui; }

// The pointers stay held after the dialog closes. Finish writes into options, and picking writes
// into the collections' Selected flags. Returns true only when Finish accepted the dialog.
bool TfrmPrintWiz::Execute(TCatPrint& options, TDBTableCollection& tables, TDBProcCollection& procedures) {
  m_options = &options;
  m_tables = &tables;
  m_procedures = &procedures;
  ui->chkPrintTables->setChecked(options.Tables);
  ui->chkTabColumns->setChecked(options.TableColumns);
  ui->chkTabIndex->setChecked(options.TableIndexes);
  ui->chkPrintViews->setChecked(options.Views);
  ui->chkViewColumns->setChecked(options.ViewColumns);
  ui->chkStoredProcs->setChecked(options.Procedures);
  ui->chkDataTypes->setChecked(options.DataTypes);
  ui->chkPrintTitle->setChecked(options.TitlePage);
  ui->chkPrintSummary->setChecked(options.Summary);
  ui->chkNewPage->setChecked(options.NewPage);
  ui->chkSortColumns->setChecked(options.SortColumns);
  // Each detail box is enabled only while its parent kind is on, the same rule chkPrintTablesClick
  // and chkPrintViewsClick apply later.
  ui->chkTabColumns->setEnabled(options.Tables);
  ui->chkTabIndex->setEnabled(options.Tables);
  ui->chkViewColumns->setEnabled(options.Views);
  ui->txtCompanyName->setText(options.CompanyName);
  QString remarks = options.Remarks;
  // Remarks are stored with CR LF line ends, the text box works with LF, and btnFinishClick
  // converts them back.
  remarks.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  ui->txtRemarks->setPlainText(remarks);
  ui->pgcMain->setCurrentWidget(ui->tbSelect);
  ui->btnBack->setEnabled(false);
  ui->btnFinish->setEnabled(false);
  ui->btnNext->setEnabled(true);
  return exec() == QDialog::Accepted;
}

// ---- Navigation ---------------------------------------------------------------------------------

void TfrmPrintWiz::btnBackClick() {
  ui->pgcMain->setCurrentWidget(ui->tbSelect);
  ui->btnBack->setEnabled(false);
  ui->btnFinish->setEnabled(false);
  ui->btnNext->setEnabled(true);
}

// Example: with tables and procedures chosen and no title, Next goes select, then pick 0, then
// pick 2, then the summary. On the summary page Next is disabled, so no branch is needed for it.
void TfrmPrintWiz::btnNextClick() {
  ui->btnBack->setEnabled(true);
  const bool tables = ui->chkPrintTables->isChecked();
  const bool views = ui->chkPrintViews->isChecked();
  const bool procs = ui->chkStoredProcs->isChecked();
  QWidget* page = ui->pgcMain->currentWidget();
  // The pick page of the first kind chosen from `from` on, else the summary.
  auto pickFrom = [&](int from) {
    if (from <= 0 && tables)
      GoToPick(0);
    else if (from <= 1 && views)
      GoToPick(1);
    else if (from <= 2 && procs)
      GoToPick(2);
    else
      GoToSummary();
  };
  if (page == ui->tbSelect) {
    if (ui->chkPrintTitle->isChecked()) {
      ui->pgcMain->setCurrentWidget(ui->tbTitle);
    } else if (tables || views || procs) {
      pickFrom(0);
    } else if (ui->chkDataTypes->isChecked()) {
      GoToSummary();
    } else {
      ShowInfo(QStringLiteral(
          "Nothing to print. Please select either TABLES, VIEWS, STORED PROCEDURES or DATA TYPES to print."));
      // Back was enabled at the top of this method, so it is switched off again while the wizard
      // stays on the select page.
      ui->btnBack->setEnabled(false);
    }
  } else if (page == ui->tbTitle) {
    pickFrom(0);
  } else if (page == ui->tbPickEntity) {
    // m_kind is the kind the pick page is showing, so the search resumes at the next kind.
    pickFrom(m_kind + 1);
  }
}

// FillLists reads m_kind, so m_kind has to be set first.
void TfrmPrintWiz::GoToPick(int kind) {
  m_kind = kind;
  FillLists();
  ui->pgcMain->setCurrentWidget(ui->tbPickEntity);
}

void TfrmPrintWiz::GoToSummary() {
  ui->btnFinish->setEnabled(true);
  ui->btnNext->setEnabled(false);
  ui->btnBack->setEnabled(true);
  WriteSummary();
  ui->pgcMain->setCurrentWidget(ui->tbSummary);
}

// The summary lists only the check box choices, not the objects picked. With tables on and both
// table details off, it shows "Only table names".
void TfrmPrintWiz::WriteSummary() {
  QStringList lines;
  lines << QStringLiteral("--------- Print Summary ----------") << QStringLiteral("Following items will be printed:");
  if (ui->chkPrintTitle->isChecked())
    lines << QStringLiteral("   Title page.");
  if (ui->chkPrintSummary->isChecked())
    lines << QStringLiteral("   Summary page.");
  if (ui->chkNewPage->isChecked())
    lines << QStringLiteral("   New page after every entity.");
  if (ui->chkTabColumns->isChecked())
    lines << QStringLiteral("   Table names with column detail.");
  if (ui->chkTabIndex->isChecked())
    lines << QStringLiteral("   Tables names with index detail.");
  else if (ui->chkPrintTables->isChecked() && !ui->chkTabColumns->isChecked())
    lines << QStringLiteral("   Only table names.");
  if (ui->chkViewColumns->isChecked())
    lines << QStringLiteral("   View names with column detail.");
  else if (ui->chkPrintViews->isChecked())
    lines << QStringLiteral("   Only view names.");
  if (ui->chkStoredProcs->isChecked())
    lines << QStringLiteral("   Stored procedure detail. ");
  if (ui->chkDataTypes->isChecked())
    lines << QStringLiteral("   Data Type.");
  ui->txtSummary->setPlainText(lines.join(u'\n'));
}

void TfrmPrintWiz::btnFinishClick() {
  TCatPrint& o = *m_options;
  o.Tables = ui->chkPrintTables->isChecked();
  o.TableColumns = ui->chkTabColumns->isChecked();
  o.TableIndexes = ui->chkTabIndex->isChecked();
  o.Views = ui->chkPrintViews->isChecked();
  o.ViewColumns = ui->chkViewColumns->isChecked();
  o.Procedures = ui->chkStoredProcs->isChecked();
  o.DataTypes = ui->chkDataTypes->isChecked();
  o.TitlePage = ui->chkPrintTitle->isChecked();
  o.Summary = ui->chkPrintSummary->isChecked();
  o.NewPage = ui->chkNewPage->isChecked();
  o.SortColumns = ui->chkSortColumns->isChecked();
  o.CompanyName = ui->txtCompanyName->text();
  // Joining the lines with CR LF turns the box text "a", "b" into "a\r\nb". accept then makes
  // Execute return true.
  o.Remarks = ui->txtRemarks->toPlainText().split(u'\n').join(QStringLiteral("\r\n"));
  accept();
}

void TfrmPrintWiz::chkPrintTablesClick() {
  // Ticking tables also re-ticks both detail boxes, even ones the user had cleared before.
  const bool on = ui->chkPrintTables->isChecked();
  for (QCheckBox* c : {ui->chkTabColumns, ui->chkTabIndex}) {
    c->setChecked(on);
    c->setEnabled(on);
  }
}

void TfrmPrintWiz::chkPrintViewsClick() {
  const bool on = ui->chkPrintViews->isChecked();
  ui->chkViewColumns->setChecked(on);
  ui->chkViewColumns->setEnabled(on);
}

// ---- Picking objects ----------------------------------------------------------------------------

void TfrmPrintWiz::FillLists() {
  // Both lists are rebuilt from the Selected flags. Tables and views share one collection and are
  // told apart by the holder's Kind matching m_kind.
  ui->lstAvailable->clear();
  ui->lstSelected->clear();
  static const char* const captions[3] = {"Please select the tables that you wish to print",
                                          "Please select the Views that you wish to print",
                                          "Please select the procedure that wish to print"};
  // clamp keeps the caption index within 0..2.
  ui->lblEntity->setText(QString::fromLatin1(captions[std::clamp(m_kind, 0, 2)]));
  if (m_kind == 2) {
    if (!m_procedures)
      return;
    for (TDBProcs* p : m_procedures->items)
      (p->Selected ? ui->lstSelected : ui->lstAvailable)->addItem(EntryText(p->Owner, p->ProcName));
    return;
  }
  if (!m_tables)
    return;
  for (TDBTable* t : m_tables->items) {
    TDBTableHolder* h = t->getHolder();
    // Tables without a holder appear in neither list.
    if (!h || h->Kind != m_kind)
      continue;
    (h->Selected ? ui->lstSelected : ui->lstAvailable)->addItem(EntryText(h->Owner, h->TableName));
  }
}

// Every holder whose owner and name match flips, whatever its kind.
void TfrmPrintWiz::ToggleTable(const QString& entry, bool refill) {
  QString owner, name;
  SplitEntry(entry, owner, name);
  if (m_tables)
    for (TDBTable* t : m_tables->items)
      if (TDBTableHolder* h = t->getHolder(); h && h->TableName == name && h->Owner == owner)
        h->Selected = !h->Selected;
  // Passing refill as false lets MoveAll flip many entries and rebuild the lists only once.
  if (refill)
    FillLists();
}

void TfrmPrintWiz::ToggleProcedure(const QString& entry, bool refill) {
  QString owner, name;
  SplitEntry(entry, owner, name);
  if (m_procedures)
    for (TDBProcs* p : m_procedures->items)
      if (p->ProcName == name && p->Owner == owner)
        p->Selected = !p->Selected;
  if (refill)
    FillLists();
}

void TfrmPrintWiz::Toggle(const QString& entry, bool refill) {
  if (m_kind == 2)
    ToggleProcedure(entry, refill);
  else
    ToggleTable(entry, refill);
}

// Toggling rebuilds both lists, so the row is restored by index. Example: moving row 2 of 3 leaves
// 2 rows, and row 1 becomes current.
void TfrmPrintWiz::MoveOne(bool fromAvailable) {
  QListWidget* list = fromAvailable ? ui->lstAvailable : ui->lstSelected;
  const int index = list->currentRow();
  if (QListWidgetItem* item = list->currentItem())
    Toggle(item->text(), true);
  list = fromAvailable ? ui->lstAvailable : ui->lstSelected;
  if (list->count() > 0)
    list->setCurrentRow(index < list->count() ? index : list->count() - 1);
}

// Entries are flipped without refilling, so the list keeps its rows while it is walked by index.
// FillLists then rebuilds both lists once.
void TfrmPrintWiz::MoveAll(bool fromAvailable) {
  QListWidget* list = fromAvailable ? ui->lstAvailable : ui->lstSelected;
  for (int i = 0; i < list->count(); ++i) {
    list->setCurrentRow(i);
    Toggle(list->item(i)->text(), false);
  }
  FillLists();
}

void TfrmPrintWiz::btnSelectOneClick() { MoveOne(true); }
void TfrmPrintWiz::btnUnSelectOneClick() { MoveOne(false); }
void TfrmPrintWiz::btnSelectAllClick() { MoveAll(true); }
void TfrmPrintWiz::btnUnSelectAllClick() { MoveAll(false); }
// This relies on the double-click having made the clicked item current, which MoveOne moves.
void TfrmPrintWiz::lstAvailableDblClick() { btnSelectOneClick(); }
void TfrmPrintWiz::lstSelectedDblClick() { btnUnSelectOneClick(); }
