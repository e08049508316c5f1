/*
 * Drives the data comparison wizard: page handlers move the user from a template or new
 * connections through a common-table fetch, table and column choice, and report options to a
 * summary and a run or template save. The comparer held in m_engine owns both connections and
 * every TDFTableHolder. The table list, the field list and m_current are views onto those holders,
 * and holderFor links a list item to its holder. The flags m_fetching, m_running and m_fetchStop
 * guard the handlers while a fetch or a run pumps messages on the GUI thread.
 */
#include "compare/DataDiff.h"
#include "ui_DataDiff.h"

#include "compare/DataDiffEngine.h"
#include "core/Glob.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "platform/Paths.h"
#include "platform/Prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QListWidget>
#include <QPainter>
#include <QSet>
#include <QSignalBlocker>

namespace {

// The file dialog filter handed to the base wizard, together with the default suffix "ddt".
const QString TemplateFilter = QStringLiteral("Korvel Data-Diff Template (*.ddt)|*.ddt");
// Shown by toggleField whenever no field row of the current table applies.
const QString SelectFieldText = QStringLiteral("Select a field for which you wish to change this option");
// Where an item of the table list keeps the table's owner and name.
constexpr int OwnerRole = Qt::UserRole;
// The name is kept apart from the display text, so holderFor never has to split a qualified name
// back into owner and name.
constexpr int NameRole = Qt::UserRole + 1;

// Whether two tables have the same column names in the same order (case ignored); a table whose
// columns cannot be read matches.
bool sameColumns(TDBTable* a, TDBTable* b) {
  // Column lists are filled lazily: a holder without a FieldList gets an empty list, which
  // FillColumnInformation then fills. A list that already exists is reused as it is on later
  // calls, with no new catalog query.
  for (TDBTable* t : {a, b}) {
    TDBTableHolder* h = t->getHolder();
    if (!h->FieldList) {
      h->FieldList = new QList<TDBFields*>;
      t->getDB()->FillColumnInformation(h);
    }
  }
  const QList<TDBFields*>* fa = a->getHolder()->FieldList;
  const QList<TDBFields*>* fb = b->getHolder()->FieldList;
  // An empty list counts as a match. This covers a side whose columns could not be read, so with A
  // = (ID, NAME) and B = () the pair is listed.
  if (fa->isEmpty() || fb->isEmpty())
    return true;
  if (fa->size() != fb->size())
    return false;
  // Names are compared position by position with case folded: (ID, Name) matches (id, NAME), but
  // (ID, Name) does not match (Name, ID).
  for (qsizetype i = 0; i < fa->size(); ++i) {
    if (fa->at(i)->FieldName.toLower() != fb->at(i)->FieldName.toLower()) {
      DebugLog(QStringLiteral("Inside data diff shema match: ") + a->getQualifiedName() + u'.' + fa->at(i)->FieldName +
               QStringLiteral(" does not match with ") + b->getQualifiedName() + u'.' + fb->at(i)->FieldName);
      return false;
    }
  }
  return true;
}

} // namespace

// The comparer exists before the controls are bound, because bindCommonControls is handed it.
TfrmDataDiff::TfrmDataDiff(QWidget* owner)
    : TDiffWizard(owner, TemplateFilter, QStringLiteral("ddt")), ui(new Ui::TfrmDataDiff),
      m_engine(std::make_unique<TDataDifferentiator>()) {
  ui->setupUi(this);
  bindCommonControls(m_engine.get());
  {
    // A key: a ring with a bit.
    QPixmap key(16, 16);
    // The pixmap's pixels start undefined, so it is cleared before drawing.
    key.fill(Qt::transparent);
    QPainter p(&key);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xB8, 0x86, 0x0B), 2));
    // The ring sits on the left, the shank runs right from it, and the two short strokes are the
    // bit.
    p.drawEllipse(QRectF(1.5, 4.5, 6, 6));
    p.drawLine(QPointF(7.5, 7.5), QPointF(14.5, 7.5));
    p.drawLine(QPointF(12.5, 7.5), QPointF(12.5, 10.5));
    p.drawLine(QPointF(14.5, 7.5), QPointF(14.5, 10.5));
    p.end();
    ui->imgKey->setPixmap(key);
  }
  // The same pixmap marks key columns in fillFields.
  ui->btnTogglePk->setIcon(QIcon(ui->imgKey->pixmap()));
  ui->pgMain->setCurrentWidget(ui->tbTemplate);

  connect(ui->btnBack, &QPushButton::clicked, this, &TfrmDataDiff::btnBackClick);
  connect(ui->btnNext, &QPushButton::clicked, this, &TfrmDataDiff::btnNextClick);
  connect(ui->btnFinish, &QPushButton::clicked, this, &TfrmDataDiff::btnFinishClick);
  connect(ui->btnTogglePk, &QPushButton::clicked, this, &TfrmDataDiff::btnTogglePkClick);
  connect(ui->btnToggleField, &QPushButton::clicked, this, &TfrmDataDiff::btnToggleFieldClick);
  connect(ui->btnFetchTableStop, &QPushButton::clicked, this, &TfrmDataDiff::btnFetchTableStopClick);
  connect(ui->lstTables, &QListWidget::itemClicked, this, &TfrmDataDiff::lstTablesClick);
  // Keyboard moves load a table just as clicks do. A repeated click only rebuilds the field list,
  // because holderFor finds the same holder and its fields are already loaded.
  connect(ui->lstTables, &QListWidget::currentRowChanged, this, &TfrmDataDiff::lstTablesClick);
  // fillFields blocks this signal while it rebuilds the list and calls updateFieldStatus itself
  // afterwards.
  connect(ui->lstFields, &QListWidget::currentRowChanged, this, &TfrmDataDiff::updateFieldStatus);
  connect(ui->lstFields, &QListWidget::itemDoubleClicked, this, &TfrmDataDiff::btnToggleFieldClick);

}

TfrmDataDiff::~TfrmDataDiff() {
  // m_current points into the comparer's tables, which the reset below frees.
  m_current = nullptr;
  m_engine.reset(); // the comparer, its tables and both connections end with the wizard
  delete ui;
}

void TfrmDataDiff::Open(QWidget* owner, const QString& templateFileName) {
  // The wizard lives on the stack and its dialog result is dropped.
  TfrmDataDiff wizard(owner);
  wizard.doModal(templateFileName, false);
}

int TfrmDataDiff::doModal(const QString& templateFileName, bool noDialog) {
  ui->txtTemplateFileName->setText(templateFileName);
  // With noDialog only the template box is filled, and Rejected comes back without any page shown.
  if (noDialog)
    return QDialog::Rejected;
  // Browse shows once Existing is clicked.
  return execOnTemplatePage(templateFileName, false);
}

// ---- Messages -------------------------------------------------------------------------------------

qintptr TfrmDataDiff::WndProc(TMessage& msg, bool& handled) {
  if (msg.Msg != WM_PROGRESS_TEXT) {
    handled = false;
    return 0;
  }
  // WParam 1 sets the main progress line and 2 the detail line. Any other value changes no label.
  if (msg.WParam == 1)
    ui->lblProgress->setText(msg.Text);
  else if (msg.WParam == 2)
    ui->lblProgressDetails->setText(msg.Text);
  return 0;
}

// ---- Pages ----------------------------------------------------------------------------------------

void TfrmDataDiff::showPage(QWidget* page) { ui->pgMain->setCurrentWidget(page); }

void TfrmDataDiff::btnNextClick() {
  // The fetch and the run pump messages, so without this guard a second click could re-enter a
  // handler mid-step.
  if (m_running || m_fetching)
    return;
  QWidget* page = ui->pgMain->currentWidget();
  TDataDifferentiator& e = *m_engine;
  if (page == ui->tbTemplate) {
    // This becomes true only after an existing template loads. btnBackClick uses it to send
    // Summary back to the template page.
    m_templateLoaded = false;
    if (ui->btnExistingTemplate->isChecked()) {
      m_current = nullptr;
      ui->lstFields->clear();
      // On a failed read the wizard stays on the template page.
      if (!readTemplate([&e](const QString& name, QString& reason) { return e.loadTemplate(name, reason); }))
        return;
      // The template's values are copied into the later pages' controls, so going back shows them.
      ui->txtNickNameA->setText(e.getNickNameA());
      ui->txtNickNameB->setText(e.getNickNameB());
      ui->chkBothDb->setChecked(e.getBothDirections());
      ui->txtOutputFileName->setText(e.getReportFileName());
      ui->txtCSSFileName->setText(e.getCSSFileName());
      ui->rdbBuiltInCSS->setChecked(e.getBuiltInCSS());
      ui->rdbCustomCSS->setChecked(!e.getBuiltInCSS());
      writeSummary();
      showPage(ui->tbSummary);
      m_templateLoaded = true;
    } else {
      showPage(ui->tbConnectParam);
    }
    ui->btnBack->setEnabled(true);
  } else if (page == ui->tbConnectParam) {
    if (!takeConnections())
      return;
    showPage(ui->tbObjectFilter);
  } else if (page == ui->tbObjectFilter) {
    // The default report location: in the program's writable folder.
    const QString reports = WritableDir() + QStringLiteral("Reports");
    // A report name the user has typed or a template brought is kept; only an empty box gets the
    // default.
    if (ui->txtOutputFileName->text().trimmed().isEmpty())
      ui->txtOutputFileName->setText(reports + QStringLiteral("/DataDiffReport.htm"));
    // A failed mkpath only warns; the wizard still moves on.
    if (!QDir(reports).exists() && !QDir().mkpath(reports))
      ShowError(QStringLiteral("Could not create Reports directory. You may not have enough permission"));
    // The output table name is reset to DDResult on every pass through this page.
    ui->txtOutputTableName->setText(QStringLiteral("DDResult"));
    showPage(ui->tbSelectOptions);
    ui->lstTables->clear();
    ui->lstFields->clear();
    // While m_current is null, toggling a field shows SelectFieldText rather than touching a freed
    // or stale holder.
    m_current = nullptr;
    m_fetching = true;
    m_fetchStop = false;
    ui->btnBack->setEnabled(false);
    ui->btnNext->setEnabled(false);
    ui->pnlFetchTableStatus->setVisible(true);
    ui->lblFieldStatus->setText(QStringLiteral("Fetching common tables. Please wait..."));
    // Because messages are pumped, the Stop button can set m_fetchStop between tables.
    SetBusy(true); // pumps messages
    if (ui->chkFetchTables->isChecked())
      fetchCommonTables(KindTable);
    // Views are skipped once the table fetch was stopped.
    if (ui->chkFetchViews->isChecked() && !m_fetchStop)
      fetchCommonTables(KindView);
    SetBusy(false);
    ui->lblFieldStatus->clear();
    m_fetching = false;
    ui->pnlFetchTableStatus->setVisible(false);
    ui->btnBack->setEnabled(true);
    ui->btnNext->setEnabled(true);
    // A close requested during the fetch, which stopped it through closeWhileBusy, is carried out
    // now with Rejected.
    closeIfPending(QDialog::Rejected);
  } else if (page == ui->tbSelectOptions) {
    if (!takeTableChoice())
      return;
    // The both-directions choice is written here only once takeTableChoice accepts the page.
    e.setBothDirections(ui->chkBothDb->isChecked());
    showPage(ui->tbHTMLOptions);
  } else if (page == ui->tbHTMLOptions) {
    if (ui->chkOutputHtml->isChecked() && ui->txtOutputFileName->text().trimmed().isEmpty()) {
      ShowError(QStringLiteral("You must provide a file name for HTML output"));
      return;
    }
    if (ui->chkOutputTable->isChecked() && ui->txtOutputTableName->text().trimmed().isEmpty()) {
      ShowError(QStringLiteral("You must provide an table name for output"));
      return;
    }
    // An unchecked output is given an empty name.
    e.setReportFileName(ui->chkOutputHtml->isChecked() ? ui->txtOutputFileName->text() : QString());
    e.setOutputTableName(ui->chkOutputTable->isChecked() ? ui->txtOutputTableName->text() : QString());
    e.setBuiltInCSS(ui->rdbBuiltInCSS->isChecked());
    e.setCSSFileName(ui->txtCSSFileName->text());
    writeSummary();
    showPage(ui->tbSummary);
  } else if (page == ui->tbSummary) {
    showPage(ui->tbRunSave);
    // On the last page Next is off and Finish is on; btnBackClick swaps them back.
    ui->btnNext->setEnabled(false);
    ui->btnFinish->setEnabled(true);
    ui->lblProgress->clear();
    ui->lblProgressDetails->clear();
  }
}

void TfrmDataDiff::btnBackClick() {
  if (m_running || m_fetching)
    return;
  QWidget* page = ui->pgMain->currentWidget();
  if (page == ui->tbConnectParam) {
    showPage(ui->tbTemplate);
    ui->btnBack->setEnabled(false);
  } else if (page == ui->tbObjectFilter) {
    showPage(ui->tbConnectParam);
  } else if (page == ui->tbSelectOptions) {
    showPage(ui->tbObjectFilter);
  } else if (page == ui->tbHTMLOptions) {
    showPage(ui->tbSelectOptions);
  } else if (page == ui->tbSummary) {
    // A summary reached straight from a template returns to the template page, because the pages
    // in between were never filled.
    if (m_templateLoaded) {
      showPage(ui->tbTemplate);
      ui->btnBack->setEnabled(false);
    } else {
      showPage(ui->tbHTMLOptions);
    }
  } else if (page == ui->tbRunSave) {
    showPage(ui->tbSummary);
    ui->btnNext->setEnabled(true);
    ui->btnFinish->setEnabled(false);
  }
}

// ---- Common tables --------------------------------------------------------------------------------

void TfrmDataDiff::fetchCommonTables(int kind) {
  TDataDifferentiator& e = *m_engine;
  TDirectDB* a = e.getConnectionA();
  TDirectDB* b = e.getConnectionB();
  // With either connection missing nothing is fetched and no message is shown.
  if (!a || !b)
    return;
  ProcessMessages();
  const QString filter = ui->txtObjectNameFilter->text().trimmed();
  // The filter becomes a prefix pattern: "EMP" gives "EMP%", and an empty filter gives no pattern.
  const QString pattern = filter.isEmpty() ? QString() : filter + u'%';
  TDBTableCollection tablesA, tablesB;
  a->FillTableCollection(kind, &tablesA, e.getSchemaA(), pattern);
  ProcessMessages();
  b->FillTableCollection(kind, &tablesB, e.getSchemaB(), pattern);
  // B's tables by the owner and name a table of A is looked up with: its own owner and name, or
  // with B's schema chosen that schema and the name; on a side without owners the name alone. The
  // first of a name wins.
  auto ownerOf = [](const QString& owner) { return owner.trimmed().isEmpty() ? QString() : owner; };
  QHash<std::pair<QString, QString>, TDBTable*> inB;
  // B is walked backwards and QHash::insert replaces an existing key. Of two B tables with the
  // same key, the one met first in B's order is therefore inserted last and kept.
  for (auto it = tablesB.items.rbegin(); it != tablesB.items.rend(); ++it)
    inB.insert({b->UsesOwners() ? ownerOf((*it)->getHolder()->Owner) : QString(), (*it)->getName()}, *it);
  for (TDBTable* t : tablesA.items) {
    if (m_fetchStop)
      break;
    QString owner;
    if (b->UsesOwners())
      owner = e.getSchemaB().isEmpty() ? ownerOf(t->getHolder()->Owner) : e.getSchemaB();
    TDBTable* partner = inB.value({owner, t->getName()});
    if (!partner)
      continue;
    // Only pairs whose columns match are listed, and each shows A's qualified name.
    if (sameColumns(t, partner)) {
      auto* item = new QListWidgetItem(t->getQualifiedName(), ui->lstTables);
      // The owner and the name as A's catalog gave them: the table's holder keeps them apart.
      item->setData(OwnerRole, t->getHolder()->Owner);
      item->setData(NameRole, t->getName());
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
    // Messages are pumped after each table, so a Stop click is seen on the next pass.
    ProcessMessages();
  }
  // A fetch the user stopped has not looked at every table: it does not say that none is common.
  if (ui->lstTables->count() == 0 && !m_fetchStop)
    ShowError(QStringLiteral("No tables found in the two databases where the schema matches. You can only run Data Diff "
                             "on tables where table design is identical"));
}

// Read between tables by fetchCommonTables and before the view fetch in btnNextClick.
void TfrmDataDiff::btnFetchTableStopClick() { m_fetchStop = true; }

// ---- Tables and fields ----------------------------------------------------------------------------

TDFTableHolder* TfrmDataDiff::holderFor(const QListWidgetItem* item) {
  // The scratch holder exists only so that setCatalogName forms owner, name and tableName the same
  // way it does for the stored holders.
  TDFTableHolder table;
  table.setCatalogName(item->data(OwnerRole).toString(), item->data(NameRole).toString());
  // First, a holder already bound to this owner and name is looked for.
  for (TDFTableHolder* h : m_engine->getTables())
    if (h->hasCatalogName() && h->owner == table.owner && h->name == table.name)
      return h;
  // A holder of a template read before has only its text: the first of that text is this table's.
  for (TDFTableHolder* h : m_engine->getTables()) {
    if (!h->hasCatalogName() && h->tableName == table.tableName) {
      h->setCatalogName(table.owner, table.name);
      return h;
    }
  }
  // The new holder is appended to the comparer's tables, which own it.
  auto* h = new TDFTableHolder;
  h->setCatalogName(table.owner, table.name);
  m_engine->getTables() << h;
  return h;
}

void TfrmDataDiff::lstTablesClick() {
  if (m_fetching)
    return;
  const QListWidgetItem* item = ui->lstTables->currentItem();
  // Without a current item the field list is left as it was.
  if (!item)
    return;
  SetBusy(true);
  TDFTableHolder* h = holderFor(item);
  m_current = h;
  // Columns are loaded once per holder, so key and selection toggles survive switching tables.
  if (h->fields.isEmpty())
    m_engine->loadTableFields(h);
  fillFields();
  SetBusy(false);
}

void TfrmDataDiff::fillFields() {
  // The current row is remembered so it can be restored after the list is rebuilt, when it is
  // still in range.
  const int row = ui->lstFields->currentRow();
  QSignalBlocker block(ui->lstFields);
  ui->lstFields->clear();
  if (!m_current) {
    updateFieldStatus();
    return;
  }
  // A blank icon keeps non-key names aligned with the key names.
  QPixmap none(16, 16);
  none.fill(Qt::transparent);
  for (const TDFTableField* f : m_current->fields) {
    auto* item = new QListWidgetItem(f->fieldName, ui->lstFields);
    QFont font = ui->lstFields->font();
    // A key is underlined beside the key picture; a column left out is struck out in silver.
    font.setUnderline(f->isKey && f->selected);
    font.setStrikeOut(!f->selected);
    item->setFont(font);
    item->setIcon(QIcon(f->isKey ? ui->imgKey->pixmap() : none));
    if (!f->selected)
      item->setForeground(QColor(0xC0, 0xC0, 0xC0));
  }
  if (row >= 0 && row < ui->lstFields->count())
    ui->lstFields->setCurrentRow(row);
  updateFieldStatus();
}

void TfrmDataDiff::updateFieldStatus() {
  const int row = ui->lstFields->currentRow();
  // The row must also fall inside the holder's fields, which the list mirrors one to one.
  if (!m_current || row < 0 || row >= m_current->fields.size()) {
    ui->lblFieldStatus->clear();
    return;
  }
  const TDFTableField* f = m_current->fields.at(row);
  ui->lblFieldStatus->setText(QStringLiteral("Field: ") + f->fieldName +
                              (f->isKey ? QStringLiteral(" - Primary Key") : QString()) +
                              (f->selected ? QString() : QStringLiteral(" (Ignored)")));
}

void TfrmDataDiff::toggleField(bool key) {
  const int row = ui->lstFields->currentRow();
  if (m_fetching || !m_current || row < 0 || row >= m_current->fields.size()) {
    ShowError(SelectFieldText);
    return;
  }
  TDFTableField* f = m_current->fields[row];
  // A key toggled off the column set keeps its key icon but loses the underline, since fillFields
  // underlines only selected keys.
  if (key)
    f->isKey = !f->isKey;
  else
    f->selected = !f->selected;
  fillFields();
}

void TfrmDataDiff::btnTogglePkClick() { toggleField(true); }
void TfrmDataDiff::btnToggleFieldClick() { toggleField(false); }

bool TfrmDataDiff::takeTableChoice() {
  // A checked table that was never opened gets its holder, with its columns, now.
  QSet<const TDFTableHolder*> checked;
  // Only checked items get a holder and their columns here.
  for (int i = 0; i < ui->lstTables->count(); ++i) {
    if (ui->lstTables->item(i)->checkState() != Qt::Checked)
      continue;
    TDFTableHolder* h = holderFor(ui->lstTables->item(i));
    if (h->fields.isEmpty())
      m_engine->loadTableFields(h);
    checked.insert(h);
  }
  // Every holder's selection is rewritten, so tables a template selected but the user left
  // unchecked become unselected.
  for (TDFTableHolder* h : m_engine->getTables())
    h->selected = checked.contains(h);
  for (const TDFTableHolder* h : m_engine->getTables()) {
    if (!h->selected || TDataDifferentiator::countSelectedKeys(h) > 0)
      continue;
    // Answering yes keeps the page open so a key can be chosen. Answering no goes on to the next
    // keyless table.
    if (Confirm(QStringLiteral("No primary key is defined on table [") + h->tableName +
                QStringLiteral("]. Although not required, we strongly recommend that you selected at least one field "
                               "as primary key. Would you like to add one? ")))
      return false;
  }
  // This check follows the key prompts, which run only for checked tables, so an empty choice
  // reaches it without any prompt.
  if (checked.isEmpty()) {
    ShowError(QStringLiteral("No tables are selected for data comparison. You must select at least one table"));
    return false;
  }
  return true;
}

void TfrmDataDiff::writeSummary() {
  QStringList s = summaryHead();
  // Only selected tables are listed, each with its columns, key marks and ignored marks.
  for (const TDFTableHolder* h : m_engine->getTables()) {
    if (!h->selected)
      continue;
    s << QString() << h->tableName;
    for (const TDFTableField* f : h->fields)
      s << u'\t' + f->fieldName + (f->isKey ? QStringLiteral(" - Primary Key") : QString()) +
               (f->selected ? QString() : QStringLiteral(" (Ingored)"));
    s << QStringLiteral("----------------------------------");
  }
  ui->txtSummary->setPlainText(s.join(u'\n'));
}

// ---- Run page -------------------------------------------------------------------------------------

void TfrmDataDiff::btnFinishClick() {
  if (m_running || m_fetching)
    return;
  // Both the run-and-save and the save-only choices write the template first.
  if (ui->btnRunAndSave->isChecked() || ui->btnSaveOnly->isChecked()) {
    QString name = ui->txtSaveTemplate->text().trimmed();
    if (name.isEmpty()) {
      ShowError(QStringLiteral("Please specify the template file name"));
      return;
    }
    // The name is completed before the question, so that the file asked about is the one written.
    if (QFileInfo(name).suffix().isEmpty()) {
      // "mine" becomes "mine.ddt", while "mine.old" is left alone.
      name += QStringLiteral(".ddt");
      ui->txtSaveTemplate->setText(name);
    }
    if (QFile::exists(name) && !Confirm(QStringLiteral("Template file exists. Would you like to overwrite?")))
      return;
    if (!m_engine->saveTemplate(name))
      return; // the box has said why; a run of a half-saved setup waits for the user
  }
  // Save-only ends here, leaving the wizard open.
  if (ui->btnSaveOnly->isChecked())
    return;
  // The report name, the run and its error text are handed to the base wizard's runner.
  runComparison(m_engine->getReportFileName(), [this] { return m_engine->run(this); },
                [this] { return m_engine->lastError(); });
}
