#include "compare/DBDiff.h"
#include "ui_DBDiff.h"

#include "compare/DBDiffEngine.h"
#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/Todbc.h"
#include "platform/Paths.h"
#include "platform/Prompts.h"
#include "platform/gui/Shell.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>

#include <functional>

namespace {

const QString AllUsers = QStringLiteral("<All Users>");
const QString StopCaption = QStringLiteral("Stop!");
const QString CloseCaption = QStringLiteral("&Close");
const QString DisconnectCaption = QStringLiteral("Disconnect");
const QString TemplateFilter = QStringLiteral("Korvel DB-Diff Template (*.kdt)|*.kdt");

QString yesNo(bool on) { return on ? QStringLiteral("Yes") : QStringLiteral("No"); }

} // namespace

TfrmDBDiff::TfrmDBDiff(QWidget* owner)
    : QDialog(owner), ui(new Ui::TfrmDBDiff), m_engine(std::make_unique<TDifferentiator>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  ui->imgConnected->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(16, 16));
  ui->imgNotConnected->setPixmap(style()->standardIcon(QStyle::SP_DialogCancelButton).pixmap(16, 16));
  ui->btnConnA->setIcon(QIcon(ui->imgNotConnected->pixmap()));
  ui->btnConnB->setIcon(QIcon(ui->imgNotConnected->pixmap()));
  ui->pgMain->setCurrentWidget(ui->tbTemplate);

  connect(ui->btnBack, &QPushButton::clicked, this, &TfrmDBDiff::btnBackClick);
  connect(ui->btnNext, &QPushButton::clicked, this, &TfrmDBDiff::btnNextClick);
  connect(ui->btnFinish, &QPushButton::clicked, this, &TfrmDBDiff::btnFinishClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &TfrmDBDiff::btnCancelClick);
  connect(ui->btnConnA, &QPushButton::clicked, this, &TfrmDBDiff::btnConnAClick);
  connect(ui->btnConnB, &QPushButton::clicked, this, &TfrmDBDiff::btnConnBClick);
  connect(ui->btnBrowseTemplate, &QPushButton::clicked, this, &TfrmDBDiff::btnBrowseTemplateClick);
  connect(ui->btnBrowse2, &QPushButton::clicked, this, &TfrmDBDiff::btnBrowse2Click);
  connect(ui->btnBrowse3, &QPushButton::clicked, this, &TfrmDBDiff::btnBrowse3Click);
  connect(ui->chkPrimaryObj, &QListWidget::itemClicked, this, &TfrmDBDiff::chkPrimaryObjClick);
  connect(ui->chkPrimaryObj, &QListWidget::currentRowChanged, this, &TfrmDBDiff::chkPrimaryObjClick);
  connect(ui->chkDetailOptions, &QListWidget::itemChanged, this, &TfrmDBDiff::chkDetailOptionsClick);
  connect(ui->chkPrimaryObj, &QListWidget::itemChanged, this, [this] { saveOptions(); });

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

TfrmDBDiff::~TfrmDBDiff() {
  m_engine.reset(); // the engine and both connections end with the wizard
  delete ui;
}

void TfrmDBDiff::Open(QWidget* owner, const QString& templateFileName) {
  TfrmDBDiff wizard(owner);
  wizard.doModal(nullptr, templateFileName, false);
}

int TfrmDBDiff::doModal(TDirectDB* connection, const QString& templateFileName, bool noDialog) {
  if (connection) {
    m_engine->replaceConnectionA(connection);
    showConnection(true, connection);
  }
  ui->txtTemplateFileName->setText(templateFileName);
  if (noDialog)
    return QDialog::Rejected;
  const bool existing = !templateFileName.isEmpty();
  ui->btnNewTemplate->setChecked(!existing);
  ui->btnExistingTemplate->setChecked(existing);
  btnExistingTemplateClick();
  showPage(ui->tbTemplate);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  return exec();
}

// ---- Messages -------------------------------------------------------------------------------------

bool TfrmDBDiff::event(QEvent* e) {
  if (DispatchMessageEvent(e))
    return true;
  return QDialog::event(e);
}

qintptr TfrmDBDiff::WndProc(TMessage& msg, bool& handled) {
  if (msg.Msg != WM_PROGRESS_TEXT) {
    handled = false;
    return 0;
  }
  if (msg.WParam == 1) {
    ui->lblProgress->setText(msg.Text);
  } else if (msg.WParam == 2) {
    const qsizetype colon = msg.Text.indexOf(u':');
    if (colon <= 0) {
      ui->lblProgress->setText(msg.Text);
    } else {
      bool ok = false;
      const int percent = msg.Text.left(colon).trimmed().toInt(&ok);
      ui->pbProgress->setValue(ok ? qBound(0, percent, 100) : 50);
      ui->lblProgress->setText(msg.Text.mid(colon + 1));
    }
  }
  return 0;
}

// ---- Pages ----------------------------------------------------------------------------------------

void TfrmDBDiff::showPage(QWidget* page) { ui->pgMain->setCurrentWidget(page); }

void TfrmDBDiff::btnNextClick() {
  if (m_running)
    return;
  QWidget* page = ui->pgMain->currentWidget();
  if (page == ui->tbTemplate) {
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
      const bool read = m_engine->loadTemplate(name, reason);
      SetBusy(false);
      // Whatever the read left, each side shows what it holds now.
      for (bool first : {true, false}) {
        TDirectDB* db = first ? m_engine->getConnectionA() : m_engine->getConnectionB();
        if (db && db->IsConnected())
          showConnection(first, db);
        else
          showNotConnected(first);
      }
      if (!read) {
        ShowError(QStringLiteral("Error - cannot proceed. Reason: ") + reason);
        return;
      }
      selectSchema(ui->cmbUsersA, m_engine->getSchemaA());
      selectSchema(ui->cmbUsersB, m_engine->getSchemaB());
      ui->txtNickNameA->setText(m_engine->getNickNameA());
      ui->txtNickNameB->setText(m_engine->getNickNameB());
    }
    showPage(ui->tbConnectParam);
    ui->btnBack->setEnabled(true);
  } else if (page == ui->tbConnectParam) {
    // A side counts only while its connection is open: a side that failed is not compared.
    TDirectDB* a = m_engine->getConnectionA();
    TDirectDB* b = m_engine->getConnectionB();
    if (!a || !b || !a->IsConnected() || !b->IsConnected()) {
      ShowInfo(QStringLiteral("You must establish database connection to both databases before proceeding"));
      return;
    }
    m_engine->setSchemaA(ui->cmbUsersA->currentIndex() < 1 ? QString() : ui->cmbUsersA->currentText());
    m_engine->setSchemaB(ui->cmbUsersB->currentIndex() < 1 ? QString() : ui->cmbUsersB->currentText());
    m_engine->setNickNameA(ui->txtNickNameA->text());
    m_engine->setNickNameB(ui->txtNickNameB->text());
    m_engine->buildOptionList();
    fillPrimaryOptions();
    // The default report location: in the program's writable folder (the program folder when it
    // may be written to).
    const QString reports = WritableDir() + QStringLiteral("Reports");
    if (ui->txtReportFileName->text().trimmed().isEmpty())
      ui->txtReportFileName->setText(reports + QStringLiteral("/DbDiffReport.htm"));
    if (!QDir(reports).exists() && !QDir().mkpath(reports))
      ShowError(QStringLiteral("Could not create Reports directory. You may not have enough permission"));
    showPage(ui->tbSelectOptions);
  } else if (page == ui->tbSelectOptions) {
    saveOptions();
    m_engine->setReportFileName(ui->txtReportFileName->text());
    m_engine->setCaseSensitive(ui->chkCaseSensitive->isChecked());
    m_engine->setBothDirections(ui->chkBothDb->isChecked());
    m_engine->setMatchSchema(ui->chkMatchSchema->isChecked());
    prepareHTMLPage();
    showPage(ui->tbHTMLOptions);
  } else if (page == ui->tbHTMLOptions) {
    m_engine->setCSSFileName(ui->txtCSSFileName->text().trimmed());
    m_engine->setBuiltInCSS(ui->rdbBuiltInCSS->isChecked());
    auto cell = [this](int row) {
      const QTableWidgetItem* i = ui->grdExtAttr->item(row, 1);
      return i ? i->text() : QString();
    };
    m_engine->setHeaderFileName(cell(0));
    m_engine->setFooterFileName(cell(1));
    m_engine->setMatchImageFileName(cell(2));
    m_engine->setUnmatchImageFileName(cell(3));
    writeSummary();
    showPage(ui->tbSummary);
  } else if (page == ui->tbSummary) {
    showPage(ui->tbRunSave);
    ui->btnNext->setEnabled(false);
    ui->btnFinish->setEnabled(true);
    ui->lblProgress->clear();
  }
}

void TfrmDBDiff::btnBackClick() {
  if (m_running)
    return;
  QWidget* page = ui->pgMain->currentWidget();
  if (page == ui->tbConnectParam) {
    showPage(ui->tbTemplate);
    ui->btnBack->setEnabled(false);
  } else if (page == ui->tbSelectOptions) {
    showPage(ui->tbConnectParam);
  } else if (page == ui->tbHTMLOptions) {
    showPage(ui->tbSelectOptions);
  } else if (page == ui->tbSummary) {
    showPage(ui->tbHTMLOptions);
  } else if (page == ui->tbRunSave) {
    showPage(ui->tbSummary);
    ui->btnNext->setEnabled(true);
    ui->btnFinish->setEnabled(false);
  }
}

void TfrmDBDiff::selectSchema(QComboBox* box, const QString& schema) {
  const int at = schema.isEmpty() ? -1 : box->findText(schema, Qt::MatchExactly);
  if (at >= 0)
    box->setCurrentIndex(at);
}

// ---- Connections ----------------------------------------------------------------------------------

TfrmDBDiff::TSide TfrmDBDiff::side(bool first) const {
  return first ? TSide{ui->lblStatusA, ui->btnConnA, ui->cmbUsersA} : TSide{ui->lblStatusB, ui->btnConnB, ui->cmbUsersB};
}

QString TfrmDBDiff::displayName(TDirectDB* db) const {
  // A connection string is shown without its password.
  return RemovePasswordAttributes(db->GetDSN());
}

void TfrmDBDiff::btnConnAClick() { connectSide(true); }
void TfrmDBDiff::btnConnBClick() { connectSide(false); }

void TfrmDBDiff::connectSide(bool first) {
  if (m_running)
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
    s.status->setText(QStringLiteral("Not connected"));
    SetBusy(false);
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

void TfrmDBDiff::showConnection(bool first, TDirectDB* db) {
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

void TfrmDBDiff::showNotConnected(bool first) {
  const TSide s = side(first);
  s.status->setText(QStringLiteral("Not connected"));
  s.button->setIcon(QIcon(ui->imgNotConnected->pixmap()));
  if (s.button->text() == DisconnectCaption)
    s.button->setText(QStringLiteral("Establish connection"));
  s.users->clear();
}

// ---- Options --------------------------------------------------------------------------------------

void TfrmDBDiff::fillPrimaryOptions() {
  QSignalBlocker block(ui->chkPrimaryObj);
  ui->chkPrimaryObj->clear();
  for (const TDBDiffPrimaryObjects* o : m_engine->getOptionList()) {
    auto* item = new QListWidgetItem(o->name, ui->chkPrimaryObj);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(o->enabled ? Qt::Checked : Qt::Unchecked);
  }
  if (ui->chkPrimaryObj->count() > 0)
    ui->chkPrimaryObj->setCurrentRow(0);
  fillDetailOptions();
}

void TfrmDBDiff::fillDetailOptions() {
  QSignalBlocker block(ui->chkDetailOptions);
  ui->chkDetailOptions->clear();
  const int row = ui->chkPrimaryObj->currentRow();
  const QList<TDBDiffPrimaryObjects*>& options = m_engine->getOptionList();
  if (row < 0 || row >= options.size())
    return;
  for (const TDBDiffDetailOption* d : options.at(row)->detailOptions) {
    auto* item = new QListWidgetItem(d->name, ui->chkDetailOptions);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(d->enabled ? Qt::Checked : Qt::Unchecked);
  }
}

void TfrmDBDiff::chkPrimaryObjClick() { fillDetailOptions(); }

void TfrmDBDiff::chkDetailOptionsClick() { saveOptions(); }

void TfrmDBDiff::saveOptions() {
  if (ui->chkDetailOptions->isSortingEnabled())
    ShowInfo(QStringLiteral("ERROR: Inside TfrmDBDiff::saveOptions. The chkDetailOptions is sorted."));
  const QListWidgetItem* selected = ui->chkPrimaryObj->currentItem();
  const QString selectedName = selected ? selected->text() : QString();
  const QList<TDBDiffPrimaryObjects*>& options = m_engine->getOptionList();
  for (int i = 0; i < options.size(); ++i) {
    TDBDiffPrimaryObjects* o = options.at(i);
    if (selected && o->name == selectedName)
      for (int j = 0; j < o->detailOptions.size() && j < ui->chkDetailOptions->count(); ++j)
        o->detailOptions.at(j)->enabled = ui->chkDetailOptions->item(j)->checkState() == Qt::Checked;
    if (i < ui->chkPrimaryObj->count())
      o->enabled = ui->chkPrimaryObj->item(i)->checkState() == Qt::Checked;
  }
}

void TfrmDBDiff::prepareHTMLPage() {
  QTableWidget* g = ui->grdExtAttr;
  g->setColumnCount(2);
  g->setRowCount(4);
  g->setColumnWidth(0, g->width() * 30 / 100);
  g->setColumnWidth(1, g->width() * 66 / 100);
  const char* names[] = {"Header file", "Footer file", "Match image", "Unmatch image"};
  for (int r = 0; r < 4; ++r) {
    auto* head = new QTableWidgetItem(QString::fromLatin1(names[r]));
    head->setFlags(head->flags() & ~Qt::ItemIsEditable);
    g->setItem(r, 0, head);
    if (!g->item(r, 1))
      g->setItem(r, 1, new QTableWidgetItem);
  }
  const QString match = m_engine->getMatchImageFileName();
  const QString unmatch = m_engine->getUnmatchImageFileName();
  g->item(2, 1)->setText(match.trimmed().isEmpty() ? QStringLiteral("check.gif") : match);
  g->item(3, 1)->setText(unmatch.trimmed().isEmpty() ? QStringLiteral("cross.gif") : unmatch);
}

void TfrmDBDiff::writeSummary() {
  const TDifferentiator& e = *m_engine;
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
  for (const TDBDiffPrimaryObjects* o : m_engine->getOptionList()) {
    s << o->name + QStringLiteral(" - ") + yesNo(o->enabled);
    if (o->enabled)
      for (const TDBDiffDetailOption* d : o->detailOptions)
        s << u'\t' + d->name + QStringLiteral(" - ") + yesNo(d->enabled);
    s << QString();
  }
  ui->txtSummary->setPlainText(s.join(u'\n'));
}

// ---- Run page -------------------------------------------------------------------------------------

void TfrmDBDiff::btnRunOnlyClick() {
  const bool save = !ui->btnRunOnly->isChecked();
  ui->txtSaveTemplate->setVisible(save);
  ui->btnBrowse2->setVisible(save);
}

void TfrmDBDiff::btnExistingTemplateClick() {
  const bool existing = ui->btnExistingTemplate->isChecked();
  ui->txtTemplateFileName->setVisible(existing);
  ui->btnBrowseTemplate->setVisible(existing);
}

namespace {

// A file dialog of the wizard; the chosen name goes into the edit (nothing on cancel).
void browseInto(QWidget* owner, QLineEdit* edit, TFileDialogKind kind, const QString& filter, const QString& ext) {
  TFileRequest r;
  r.Kind = kind;
  r.Filter = filter;
  r.DefaultExt = ext;
  r.OverwritePrompt = false; // Finish asks before a template is replaced
  r.Owner = owner;
  const QString name = PromptFile(r);
  if (!name.isEmpty())
    edit->setText(name);
}

} // namespace

void TfrmDBDiff::btnBrowseTemplateClick() {
  browseInto(this, ui->txtTemplateFileName, TFileDialogKind::Open, TemplateFilter, QStringLiteral("kdt"));
}

void TfrmDBDiff::btnBrowse2Click() {
  // The template to save may be a new file.
  browseInto(this, ui->txtSaveTemplate, TFileDialogKind::Save, TemplateFilter, QStringLiteral("kdt"));
}

void TfrmDBDiff::btnBrowse3Click() {
  browseInto(this, ui->txtCSSFileName, TFileDialogKind::Open, QStringLiteral("Style Sheet (*.css)|*.css"),
             QStringLiteral("css"));
}

void TfrmDBDiff::setRunning(bool on) {
  m_running = on;
  ui->pgMain->setEnabled(!on);
  ui->btnBack->setEnabled(!on);
  ui->btnNext->setEnabled(false);
  ui->btnFinish->setEnabled(false);
}

void TfrmDBDiff::btnFinishClick() {
  if (m_running)
    return;
  const bool save = ui->btnRunAndSave->isChecked() || ui->btnSaveOnly->isChecked();
  if (save) {
    const QString name = ui->txtSaveTemplate->text().trimmed();
    if (name.isEmpty()) {
      ShowError(QStringLiteral("Please specify the template file name"));
      return;
    }
    if (QFile::exists(name) && !Confirm(QStringLiteral("Template file exists. Would you like to overwrite?")))
      return;
    m_engine->saveTemplate(name);
  }
  if (ui->btnSaveOnly->isChecked())
    return;
  const QString report = ui->txtReportFileName->text();
  if (QFile::exists(report) &&
      !Confirm(report + QStringLiteral(" already exist. Do you wish to overwrite it?")))
    return;
  ui->btnCancel->setText(StopCaption);
  setRunning(true);
  const bool ok = m_engine->run(this);
  setRunning(false);
  ui->btnNext->setEnabled(false);
  if (ok) {
    if (ui->btnCancel->text() == StopCaption &&
        Confirm(QStringLiteral("Done generating report. Would you like open a browser to view the result file?")))
      ShellOpen(ui->txtReportFileName->text());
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

void TfrmDBDiff::btnCancelClick() {
  if (ui->btnCancel->text() == StopCaption) {
    m_engine->stop();
    ui->btnCancel->setText(CloseCaption);
    return;
  }
  reject();
}

void TfrmDBDiff::reject() { done(QDialog::Rejected); }

void TfrmDBDiff::done(int result) {
  // Closing waits for a run: the wizard closes once the run has ended.
  if (m_running) {
    m_closePending = true;
    return;
  }
  QDialog::done(result);
}

void TfrmDBDiff::closeEvent(QCloseEvent* e) {
  if (m_running) {
    m_closePending = true;
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}
