#include "compare/DataDiff.h"
#include "ui_DataDiff.h"

#include "compare/DataDiffEngine.h"
#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "platform/Paths.h"
#include "platform/Prompts.h"
#include "platform/gui/Shell.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>

#include <functional>

namespace {

const QString AllUsers = QStringLiteral("<All Users>");
const QString StopCaption = QStringLiteral("Stop!");
const QString CloseCaption = QStringLiteral("&Close");
const QString DisconnectCaption = QStringLiteral("Disconnect");
const QString TemplateFilter = QStringLiteral("Korvel Data-Diff Template (*.ddt)|*.ddt");
const QString SelectFieldText = QStringLiteral("Select a field for which you wish to change this option");

// A file dialog of the wizard; the chosen name goes into the edit (nothing on cancel).
void browseInto(QWidget* owner, QLineEdit* edit, TFileDialogKind kind) {
  TFileRequest r;
  r.Kind = kind;
  r.Filter = TemplateFilter;
  r.DefaultExt = QStringLiteral("ddt");
  r.OverwritePrompt = false; // Finish asks before a template is replaced
  r.Owner = owner;
  const QString name = PromptFile(r);
  if (!name.isEmpty())
    edit->setText(name);
}

// Whether two tables have the same column names in the same order (case ignored); a table whose
// columns cannot be read matches.
bool sameColumns(TDBTable* a, TDBTable* b) {
  for (TDBTable* t : {a, b}) {
    TDBTableHolder* h = t->getHolder();
    if (!h->FieldList) {
      h->FieldList = new QList<TDBFields*>;
      t->getDB()->FillColumnInformation(h);
    }
  }
  const QList<TDBFields*>* fa = a->getHolder()->FieldList;
  const QList<TDBFields*>* fb = b->getHolder()->FieldList;
  if (fa->isEmpty() || fb->isEmpty())
    return true;
  if (fa->size() != fb->size())
    return false;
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

TfrmDataDiff::TfrmDataDiff(QWidget* owner)
    : QDialog(owner), ui(new Ui::TfrmDataDiff), m_engine(std::make_unique<TDataDifferentiator>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  ui->imgConnected->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(16, 16));
  ui->imgNotConnected->setPixmap(style()->standardIcon(QStyle::SP_DialogCancelButton).pixmap(16, 16));
  {
    // A key: a ring with a bit.
    QPixmap key(16, 16);
    key.fill(Qt::transparent);
    QPainter p(&key);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xB8, 0x86, 0x0B), 2));
    p.drawEllipse(QRectF(1.5, 4.5, 6, 6));
    p.drawLine(QPointF(7.5, 7.5), QPointF(14.5, 7.5));
    p.drawLine(QPointF(12.5, 7.5), QPointF(12.5, 10.5));
    p.drawLine(QPointF(14.5, 7.5), QPointF(14.5, 10.5));
    p.end();
    ui->imgKey->setPixmap(key);
  }
  ui->btnTogglePk->setIcon(QIcon(ui->imgKey->pixmap()));
  ui->btnConnA->setIcon(QIcon(ui->imgNotConnected->pixmap()));
  ui->btnConnB->setIcon(QIcon(ui->imgNotConnected->pixmap()));
  ui->pgMain->setCurrentWidget(ui->tbTemplate);

  connect(ui->btnBack, &QPushButton::clicked, this, &TfrmDataDiff::btnBackClick);
  connect(ui->btnNext, &QPushButton::clicked, this, &TfrmDataDiff::btnNextClick);
  connect(ui->btnFinish, &QPushButton::clicked, this, &TfrmDataDiff::btnFinishClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &TfrmDataDiff::btnCancelClick);
  connect(ui->btnConnA, &QPushButton::clicked, this, &TfrmDataDiff::btnConnAClick);
  connect(ui->btnConnB, &QPushButton::clicked, this, &TfrmDataDiff::btnConnBClick);
  connect(ui->btnBrowseTemplate, &QPushButton::clicked, this, &TfrmDataDiff::btnBrowseTemplateClick);
  connect(ui->btnBrowse2, &QPushButton::clicked, this, &TfrmDataDiff::btnBrowse2Click);
  connect(ui->btnTogglePk, &QPushButton::clicked, this, &TfrmDataDiff::btnTogglePkClick);
  connect(ui->btnToggleField, &QPushButton::clicked, this, &TfrmDataDiff::btnToggleFieldClick);
  connect(ui->btnFetchTableStop, &QPushButton::clicked, this, &TfrmDataDiff::btnFetchTableStopClick);
  connect(ui->lstTables, &QListWidget::itemClicked, this, &TfrmDataDiff::lstTablesClick);
  connect(ui->lstTables, &QListWidget::currentRowChanged, this, &TfrmDataDiff::lstTablesClick);
  connect(ui->lstFields, &QListWidget::currentRowChanged, this, &TfrmDataDiff::updateFieldStatus);
  connect(ui->lstFields, &QListWidget::itemDoubleClicked, this, &TfrmDataDiff::btnToggleFieldClick);

  // Speed buttons: pressing one raises the others of its group; a pressed one may be raised again.
  auto group = [this](std::initializer_list<QToolButton*> buttons, std::function<void()> after) {
    QList<QToolButton*> all(buttons);
    for (QToolButton* b : all)
      connect(b, &QToolButton::clicked, this, [all, b, after](bool checked) {
        if (checked)
          for (QToolButton* other : all)
            if (other != b)
              other->setChecked(false);
        if (after)
          after();
      });
  };
  group({ui->btnNewTemplate, ui->btnExistingTemplate}, [this] { btnExistingTemplateClick(); });
  group({ui->btnRunOnly, ui->btnRunAndSave, ui->btnSaveOnly}, [this] { btnRunOnlyClick(); });
}

TfrmDataDiff::~TfrmDataDiff() {
  m_current = nullptr;
  m_engine.reset(); // the comparer, its tables and both connections end with the wizard
  delete ui;
}

void TfrmDataDiff::Open(QWidget* owner, const QString& templateFileName) {
  TfrmDataDiff wizard(owner);
  wizard.doModal(templateFileName, false);
}

int TfrmDataDiff::doModal(const QString& templateFileName, bool noDialog) {
  ui->txtTemplateFileName->setText(templateFileName);
  if (noDialog)
    return QDialog::Rejected;
  const bool existing = !templateFileName.isEmpty();
  ui->btnNewTemplate->setChecked(!existing);
  ui->btnExistingTemplate->setChecked(existing);
  ui->txtTemplateFileName->setVisible(existing);
  ui->btnBrowseTemplate->setVisible(false); // until Existing is clicked
  showPage(ui->tbTemplate);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  return exec();
}

// ---- Messages -------------------------------------------------------------------------------------

bool TfrmDataDiff::event(QEvent* e) {
  if (DispatchMessageEvent(e))
    return true;
  return QDialog::event(e);
}

qintptr TfrmDataDiff::WndProc(TMessage& msg, bool& handled) {
  if (msg.Msg != WM_PROGRESS_TEXT) {
    handled = false;
    return 0;
  }
  if (msg.WParam == 1)
    ui->lblProgress->setText(msg.Text);
  else if (msg.WParam == 2)
    ui->lblProgressDetails->setText(msg.Text);
  return 0;
}

// ---- Pages ----------------------------------------------------------------------------------------

void TfrmDataDiff::showPage(QWidget* page) { ui->pgMain->setCurrentWidget(page); }

void TfrmDataDiff::btnNextClick() {
  if (m_running || m_fetching)
    return;
  QWidget* page = ui->pgMain->currentWidget();
  TDataDifferentiator& e = *m_engine;
  if (page == ui->tbTemplate) {
    m_templateLoaded = false;
    if (ui->btnExistingTemplate->isChecked()) {
      const QString name = ui->txtTemplateFileName->text().trimmed();
      if (name.isEmpty()) {
        ShowError(QStringLiteral("No template file specified."));
        ui->txtTemplateFileName->setFocus();
        return;
      }
      if (!QFileInfo(name).isFile()) {
        ShowError(QStringLiteral("Template file does not exist. Make sure the name and path is correct"));
        return;
      }
      SetBusy(true);
      QString reason;
      const bool read = e.loadTemplate(name, reason);
      SetBusy(false);
      m_current = nullptr;
      ui->lstFields->clear();
      // Whatever the read left, each side shows what it holds now.
      for (bool first : {true, false}) {
        TDirectDB* db = first ? e.getConnectionA() : e.getConnectionB();
        if (db && db->IsConnected())
          showConnection(first, db);
        else
          showNotConnected(first);
      }
      if (!read) {
        ShowError(QStringLiteral("Error - cannot proceed. Reason: ") + reason);
        return;
      }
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
    TDirectDB* a = e.getConnectionA();
    TDirectDB* b = e.getConnectionB();
    if (!a || !b || !a->IsConnected() || !b->IsConnected()) {
      ShowInfo(QStringLiteral("You must establish database connection to both databases before proceeding"));
      return;
    }
    e.setSchemaA(ui->cmbUsersA->currentIndex() < 1 ? QString() : ui->cmbUsersA->currentText());
    e.setSchemaB(ui->cmbUsersB->currentIndex() < 1 ? QString() : ui->cmbUsersB->currentText());
    e.setNickNameA(ui->txtNickNameA->text());
    e.setNickNameB(ui->txtNickNameB->text());
    showPage(ui->tbObjectFilter);
  } else if (page == ui->tbObjectFilter) {
    // The default report location: in the program's writable folder.
    const QString reports = WritableDir() + QStringLiteral("Reports");
    if (ui->txtOutputFileName->text().trimmed().isEmpty())
      ui->txtOutputFileName->setText(reports + QStringLiteral("/DataDiffReport.htm"));
    if (!QDir(reports).exists() && !QDir().mkpath(reports))
      ShowError(QStringLiteral("Could not create Reports directory. You may not have enough permission"));
    ui->txtOutputTableName->setText(QStringLiteral("DDResult"));
    showPage(ui->tbSelectOptions);
    ui->lstTables->clear();
    ui->lstFields->clear();
    m_current = nullptr;
    m_fetching = true;
    m_fetchStop = false;
    ui->btnBack->setEnabled(false);
    ui->btnNext->setEnabled(false);
    ui->pnlFetchTableStatus->setVisible(true);
    ui->lblFieldStatus->setText(QStringLiteral("Fetching common tables. Please wait..."));
    SetBusy(true); // pumps messages
    if (ui->chkFetchTables->isChecked())
      fetchCommonTables(KindTable);
    if (ui->chkFetchViews->isChecked() && !m_fetchStop)
      fetchCommonTables(KindView);
    SetBusy(false);
    ui->lblFieldStatus->clear();
    m_fetching = false;
    ui->pnlFetchTableStatus->setVisible(false);
    ui->btnBack->setEnabled(true);
    ui->btnNext->setEnabled(true);
    if (m_closePending) {
      m_closePending = false;
      QDialog::done(QDialog::Rejected);
    }
  } else if (page == ui->tbSelectOptions) {
    if (!takeTableChoice())
      return;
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
    e.setReportFileName(ui->chkOutputHtml->isChecked() ? ui->txtOutputFileName->text() : QString());
    e.setOutputTableName(ui->chkOutputTable->isChecked() ? ui->txtOutputTableName->text() : QString());
    e.setBuiltInCSS(ui->rdbBuiltInCSS->isChecked());
    e.setCSSFileName(ui->txtCSSFileName->text());
    writeSummary();
    showPage(ui->tbSummary);
  } else if (page == ui->tbSummary) {
    showPage(ui->tbRunSave);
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

// ---- Connections ----------------------------------------------------------------------------------

TfrmDataDiff::TSide TfrmDataDiff::side(bool first) const {
  return first ? TSide{ui->lblStatusA, ui->btnConnA, ui->cmbUsersA} : TSide{ui->lblStatusB, ui->btnConnB, ui->cmbUsersB};
}

QString TfrmDataDiff::displayName(TDirectDB* db) const {
  // A connection string is shown without its password.
  return db ? RemovePasswordAttributes(db->GetDSN()) : QString();
}

void TfrmDataDiff::btnConnAClick() { connectSide(true); }
void TfrmDataDiff::btnConnBClick() { connectSide(false); }

void TfrmDataDiff::connectSide(bool first) {
  if (m_running || m_fetching)
    return;
  const TSide s = side(first);
  if (s.button->text() == DisconnectCaption) {
    if (first) {
      m_engine->replaceConnectionA(nullptr);
      m_engine->setPluginA(nullptr);
    } else {
      m_engine->replaceConnectionB(nullptr);
      m_engine->setPluginB(nullptr);
    }
    showNotConnected(first);
    s.button->setText(QStringLiteral("Establish connection"));
    return;
  }
  s.status->setText(QStringLiteral("Connecting..."));
  SetBusy(true);
  auto* db = new TDirectDB(this, false);
  if (!db->IsConnected()) {
    delete db;
    SetBusy(false);
    s.status->setText(QStringLiteral("Not connected"));
    return;
  }
  showConnection(first, db);
  TDBPlugin* plugin = TDBPluginCollection::getInstance()->findByAlias(db->GetConnOptions().pluginAlias);
  if (first) {
    m_engine->replaceConnectionA(db);
    m_engine->setPluginA(plugin);
  } else {
    m_engine->replaceConnectionB(db);
    m_engine->setPluginB(plugin);
  }
  SetBusy(false);
}

void TfrmDataDiff::showConnection(bool first, TDirectDB* db) {
  const TSide s = side(first);
  db->SetSilent(true);
  s.status->setText(QStringLiteral("Connected to ") + displayName(db));
  s.button->setIcon(QIcon(ui->imgConnected->pixmap()));
  s.button->setText(DisconnectCaption);
  QStringList owners;
  db->GetOwnerList(&owners);
  s.users->clear();
  s.users->addItem(AllUsers);
  s.users->addItems(owners);
  s.users->setCurrentIndex(0);
}

void TfrmDataDiff::showNotConnected(bool first) {
  const TSide s = side(first);
  s.status->setText(QStringLiteral("Not connected"));
  s.button->setIcon(QIcon(ui->imgNotConnected->pixmap()));
  if (s.button->text() == DisconnectCaption)
    s.button->setText(QStringLiteral("Establish connection"));
  s.users->clear();
}

// ---- Common tables --------------------------------------------------------------------------------

void TfrmDataDiff::fetchCommonTables(int kind) {
  TDataDifferentiator& e = *m_engine;
  TDirectDB* a = e.getConnectionA();
  TDirectDB* b = e.getConnectionB();
  if (!a || !b)
    return;
  ProcessMessages();
  const QString filter = ui->txtObjectNameFilter->text().trimmed();
  const QString pattern = filter.isEmpty() ? QString() : filter + u'%';
  TDBTableCollection tablesA, tablesB;
  a->FillTableCollection(kind, &tablesA, e.getSchemaA(), pattern);
  ProcessMessages();
  b->FillTableCollection(kind, &tablesB, e.getSchemaB(), pattern);
  // B's tables by the name a table of A is looked up with: the qualified name, or with B's schema
  // chosen the owner and name; on a side without owners the name alone. The first of a name wins.
  QHash<QString, TDBTable*> inB;
  for (auto it = tablesB.items.rbegin(); it != tablesB.items.rend(); ++it)
    inB.insert(b->UsesOwners() ? (*it)->getQualifiedName() : (*it)->getName(), *it);
  for (TDBTable* t : tablesA.items) {
    if (m_fetchStop)
      break;
    QString key;
    if (!b->UsesOwners())
      key = t->getName();
    else if (e.getSchemaB().isEmpty())
      key = t->getQualifiedName();
    else
      key = e.getSchemaB() + u'.' + t->getName();
    TDBTable* partner = inB.value(key);
    if (!partner)
      continue;
    if (sameColumns(t, partner)) {
      auto* item = new QListWidgetItem(t->getQualifiedName(), ui->lstTables);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
    ProcessMessages();
  }
  // A fetch the user stopped has not looked at every table: it does not say that none is common.
  if (ui->lstTables->count() == 0 && !m_fetchStop)
    ShowError(QStringLiteral("No tables found in the two databases where the schema matches. You can only run Data Diff "
                             "on tables where table design is identical"));
}

void TfrmDataDiff::btnFetchTableStopClick() { m_fetchStop = true; }

// ---- Tables and fields ----------------------------------------------------------------------------

TDFTableHolder* TfrmDataDiff::holderFor(const QString& tableName) {
  for (TDFTableHolder* h : m_engine->getTables())
    if (h->tableName == tableName)
      return h;
  auto* h = new TDFTableHolder;
  h->tableName = tableName;
  m_engine->getTables() << h;
  return h;
}

void TfrmDataDiff::lstTablesClick() {
  if (m_fetching)
    return;
  const QListWidgetItem* item = ui->lstTables->currentItem();
  if (!item)
    return;
  SetBusy(true);
  TDFTableHolder* h = holderFor(item->text());
  m_current = h;
  if (h->fields.isEmpty())
    m_engine->loadTableFields(h);
  fillFields();
  SetBusy(false);
}

void TfrmDataDiff::fillFields() {
  const int row = ui->lstFields->currentRow();
  QSignalBlocker block(ui->lstFields);
  ui->lstFields->clear();
  if (!m_current) {
    updateFieldStatus();
    return;
  }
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
  if (key)
    f->isKey = !f->isKey;
  else
    f->selected = !f->selected;
  fillFields();
}

void TfrmDataDiff::btnTogglePkClick() { toggleField(true); }
void TfrmDataDiff::btnToggleFieldClick() { toggleField(false); }

bool TfrmDataDiff::takeTableChoice() {
  QStringList checked;
  for (int i = 0; i < ui->lstTables->count(); ++i)
    if (ui->lstTables->item(i)->checkState() == Qt::Checked)
      checked << ui->lstTables->item(i)->text();
  // A checked table that was never opened gets its holder, with its columns, now.
  for (const QString& name : checked) {
    TDFTableHolder* h = holderFor(name);
    if (h->fields.isEmpty())
      m_engine->loadTableFields(h);
  }
  const QSet<QString> names(checked.begin(), checked.end());
  for (TDFTableHolder* h : m_engine->getTables())
    h->selected = names.contains(h->tableName);
  for (const TDFTableHolder* h : m_engine->getTables()) {
    if (!h->selected || TDataDifferentiator::countSelectedKeys(h) > 0)
      continue;
    if (Confirm(QStringLiteral("No primary key is defined on table [") + h->tableName +
                QStringLiteral("]. Although not required, we strongly recommend that you selected at least one field "
                               "as primary key. Would you like to add one? ")))
      return false;
  }
  if (checked.isEmpty()) {
    ShowError(QStringLiteral("No tables are selected for data comparison. You must select at least one table"));
    return false;
  }
  return true;
}

void TfrmDataDiff::writeSummary() {
  const TDataDifferentiator& e = *m_engine;
  QStringList s;
  s << QStringLiteral("Below is a summary of the comparision step. If you want to change any settings, click the back "
                      "button and modify the options")
    << QString()
    << QStringLiteral("First database: (") + displayName(e.getConnectionA()) + QStringLiteral(") - ") + e.getNickNameA()
    << QStringLiteral("Second database: (") + displayName(e.getConnectionB()) + QStringLiteral(") - ") + e.getNickNameB()
    << QString()
    << QStringLiteral("First database user: ") + (e.getSchemaA().isEmpty() ? QStringLiteral("All Users") : e.getSchemaA())
    << QStringLiteral("Second database user: ") + (e.getSchemaB().isEmpty() ? QStringLiteral("All Users") : e.getSchemaB())
    << QString() << QString() << QStringLiteral("Items to compare:");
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

void TfrmDataDiff::btnRunOnlyClick() {
  const bool save = !ui->btnRunOnly->isChecked();
  ui->txtSaveTemplate->setVisible(save);
  ui->btnBrowse2->setVisible(save);
}

void TfrmDataDiff::btnExistingTemplateClick() {
  const bool existing = ui->btnExistingTemplate->isChecked();
  ui->txtTemplateFileName->setVisible(existing);
  ui->btnBrowseTemplate->setVisible(existing);
}

void TfrmDataDiff::btnBrowseTemplateClick() { browseInto(this, ui->txtTemplateFileName, TFileDialogKind::Open); }

void TfrmDataDiff::btnBrowse2Click() { browseInto(this, ui->txtSaveTemplate, TFileDialogKind::Save); }

void TfrmDataDiff::setRunning(bool on) {
  m_running = on;
  ui->pgMain->setEnabled(!on);
  ui->btnBack->setEnabled(!on);
  ui->btnNext->setEnabled(false);
  ui->btnFinish->setEnabled(false);
}

void TfrmDataDiff::btnFinishClick() {
  if (m_running || m_fetching)
    return;
  if (ui->btnRunAndSave->isChecked() || ui->btnSaveOnly->isChecked()) {
    QString name = ui->txtSaveTemplate->text().trimmed();
    if (name.isEmpty()) {
      ShowError(QStringLiteral("Please specify the template file name"));
      return;
    }
    // The name is completed before the question, so that the file asked about is the one written.
    if (QFileInfo(name).suffix().isEmpty()) {
      name += QStringLiteral(".ddt");
      ui->txtSaveTemplate->setText(name);
    }
    if (QFile::exists(name) && !Confirm(QStringLiteral("Template file exists. Would you like to overwrite?")))
      return;
    m_engine->saveTemplate(name);
  }
  if (ui->btnSaveOnly->isChecked())
    return;
  const QString report = m_engine->getReportFileName();
  if (!report.isEmpty() && QFile::exists(report) &&
      !Confirm(report + QStringLiteral(" already exist. Do you wish to overwrite it?")))
    return;
  ui->btnCancel->setText(StopCaption);
  setRunning(true);
  const bool ok = m_engine->run(this);
  setRunning(false);
  ui->btnNext->setEnabled(false);
  if (ok) {
    if (ui->btnCancel->text() == StopCaption && !report.isEmpty() &&
        Confirm(QStringLiteral("Done generating report. Would you like open a browser to view the result file?")))
      ShellOpen(report);
    if (ui->chkAutoClose->isChecked() && ui->btnCancel->text() == StopCaption)
      m_closePending = true;
  } else if (!m_engine->lastError().isEmpty()) {
    ShowError(m_engine->lastError());
  } else {
    ShowInfo(QStringLiteral("An error occurred while creating the Database Diff Report. Run Korvel in debug mode and "
                            "check the contents of debug.log file for details"));
  }
  ui->btnFinish->setEnabled(false);
  ui->btnCancel->setText(CloseCaption);
  if (m_closePending) {
    m_closePending = false;
    QDialog::done(QDialog::Accepted);
  }
}

void TfrmDataDiff::btnCancelClick() {
  if (ui->btnCancel->text() == StopCaption) {
    m_engine->stop();
    ui->btnCancel->setText(CloseCaption);
    return;
  }
  reject();
}

void TfrmDataDiff::reject() { done(QDialog::Rejected); }

void TfrmDataDiff::done(int result) {
  // Closing waits for a run or a fetch: the wizard closes once it has ended.
  if (m_running || m_fetching) {
    m_closePending = true;
    m_fetchStop = true;
    return;
  }
  QDialog::done(result);
}

void TfrmDataDiff::closeEvent(QCloseEvent* e) {
  if (m_running || m_fetching) {
    m_closePending = true;
    m_fetchStop = true;
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}
