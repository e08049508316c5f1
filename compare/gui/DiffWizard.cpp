/*
 * The wizard dialog shared by the comparisons: it finds its widgets by object name, binds them to
 * a TGenericDifferentiator engine, and drives the connection, template and run pages.
 * bindCommonControls must run before any other method, since every handler uses the found pointers
 * and m_engine. Connecting or disconnecting a side replaces the engine's connection and plug-in
 * for that side, and the side's label, button and user list show what the engine holds. A run goes
 * through runComparison, which turns Cancel into a Stop button and disables the pages; a close
 * asked for meanwhile is held in m_closePending and carried out after the run.
 */
#include "compare/gui/DiffWizard.h"

#include "compare/Gendiff.h"
#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/Todbc.h"
#include "platform/gui/Shell.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>

namespace {

// The first entry of each side's user list; takeConnections turns index 0 into an empty schema, so
// this entry means no schema filter.
const QString AllUsers = QStringLiteral("<All Users>");
// The Cancel button's caption doubles as its state: while it reads this, a click stops the engine
// instead of closing, and runComparison reads it to see whether the run was stopped.
const QString StopCaption = QStringLiteral("Stop!");
const QString CloseCaption = QStringLiteral("&Close");
// connectSide compares a side button's text with this to choose between disconnecting and
// connecting.
const QString DisconnectCaption = QStringLiteral("Disconnect");

// Looks up a child by object name; a missing name gives null, and bindCommonControls uses most
// results without a check, so the form must hold every name bound there.
template <typename T> T* Find(QObject* form, const char* name) { return form->findChild<T*>(QLatin1String(name)); }

} // namespace

// The filter and extension are the defaults browseInto uses when it is given no filter.
TDiffWizard::TDiffWizard(QWidget* owner, const QString& templateFilter, const QString& templateExtension)
    : QDialog(owner), m_templateFilter(templateFilter), m_templateExtension(templateExtension) {}

void TDiffWizard::bindCommonControls(TGenericDifferentiator* engine) {
  m_engine = engine;
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  pgMain = Find<QStackedWidget>(this, "pgMain");
  btnCancel = Find<QPushButton>(this, "btnCancel");
  btnBack = Find<QPushButton>(this, "btnBack");
  btnNext = Find<QPushButton>(this, "btnNext");
  btnFinish = Find<QPushButton>(this, "btnFinish");
  btnNewTemplate = Find<QToolButton>(this, "btnNewTemplate");
  btnExistingTemplate = Find<QToolButton>(this, "btnExistingTemplate");
  txtTemplateFileName = Find<QLineEdit>(this, "txtTemplateFileName");
  btnBrowseTemplate = Find<QPushButton>(this, "btnBrowseTemplate");
  btnRunOnly = Find<QToolButton>(this, "btnRunOnly");
  btnRunAndSave = Find<QToolButton>(this, "btnRunAndSave");
  btnSaveOnly = Find<QToolButton>(this, "btnSaveOnly");
  txtSaveTemplate = Find<QLineEdit>(this, "txtSaveTemplate");
  btnBrowse2 = Find<QPushButton>(this, "btnBrowse2");
  chkAutoClose = Find<QCheckBox>(this, "chkAutoClose");
  imgConnected = Find<QLabel>(this, "imgConnected");
  imgNotConnected = Find<QLabel>(this, "imgNotConnected");
  // Index 0 is side A and index 1 side B; side(true) picks index 0.
  m_sides[0] = {Find<QLabel>(this, "lblStatusA"), Find<QPushButton>(this, "btnConnA"), Find<QComboBox>(this, "cmbUsersA"),
                 Find<QLineEdit>(this, "txtNickNameA")};
  m_sides[1] = {Find<QLabel>(this, "lblStatusB"), Find<QPushButton>(this, "btnConnB"), Find<QComboBox>(this, "cmbUsersB"),
                 Find<QLineEdit>(this, "txtNickNameB")};

  // These two label pixmaps are reused as the side buttons' icons, so changing them changes how
  // both states look on the buttons.
  imgConnected->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(16, 16));
  imgNotConnected->setPixmap(style()->standardIcon(QStyle::SP_DialogCancelButton).pixmap(16, 16));
  // Every side starts showing "not connected".
  for (const TSide& s : m_sides)
    s.button->setIcon(QIcon(imgNotConnected->pixmap()));

  connect(btnCancel, &QPushButton::clicked, this, &TDiffWizard::btnCancelClick);
  connect(m_sides[0].button, &QPushButton::clicked, this, &TDiffWizard::btnConnAClick);
  connect(m_sides[1].button, &QPushButton::clicked, this, &TDiffWizard::btnConnBClick);
  connect(btnBrowseTemplate, &QPushButton::clicked, this, [this] { browseInto(txtTemplateFileName, TFileDialogKind::Open); });
  // The template to save may be a new file.
  connect(btnBrowse2, &QPushButton::clicked, this, [this] { browseInto(txtSaveTemplate, TFileDialogKind::Save); });
  // Each group acts like radio buttons; the callback then updates which fields the choice shows.
  groupSpeedButtons({btnNewTemplate, btnExistingTemplate}, [this] { btnExistingTemplateClick(); });
  groupSpeedButtons({btnRunOnly, btnRunAndSave, btnSaveOnly}, [this] { btnRunOnlyClick(); });
}

// Each button's handler holds its own copy of the list; only a click that checks a button unchecks
// the others, while the callback runs on every click.
void TDiffWizard::groupSpeedButtons(std::initializer_list<QToolButton*> buttons, const std::function<void()>& after) {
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
}

// A non-empty name selects "existing template"; the browse button shows only for an existing
// template with browseShown set. The name itself is not put into the edit here. Returns exec's
// result.
int TDiffWizard::execOnTemplatePage(const QString& templateFileName, bool browseShown) {
  const bool existing = !templateFileName.isEmpty();
  btnNewTemplate->setChecked(!existing);
  btnExistingTemplate->setChecked(existing);
  txtTemplateFileName->setVisible(existing);
  btnBrowseTemplate->setVisible(existing && browseShown);
  pgMain->setCurrentIndex(0);
  // Centres the dialog: for example an available centre of (960,520) and a rect centre of
  // (300,200) move the top-left corner to (660,320).
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  return exec();
}

// An event DispatchMessageEvent takes never reaches QDialog.
bool TDiffWizard::event(QEvent* e) {
  if (DispatchMessageEvent(e))
    return true;
  return QDialog::event(e);
}

// ---- Connections ----------------------------------------------------------------------------------

TDiffWizard::TSide TDiffWizard::side(bool first) const { return m_sides[first ? 0 : 1]; }

// An empty text for no connection.
QString TDiffWizard::displayName(TDirectDB* db) {
  // A connection string is shown without its password.
  return db ? RemovePasswordAttributes(db->GetDSN()) : QString();
}

void TDiffWizard::btnConnAClick() { connectSide(true); }
void TDiffWizard::btnConnBClick() { connectSide(false); }

// Toggles a side: a button reading "Disconnect" drops the side's connection (replaceConnection
// deletes it) and its plug-in; otherwise a new connection is made and becomes the side's only if
// it connects.
void TDiffWizard::connectSide(bool first) {
  // Clicks are ignored while mustWait says so.
  if (mustWait())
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
  // A connection that did not open is deleted here; the side's previous connection stays in the
  // engine.
  if (!db->IsConnected()) {
    delete db;
    SetBusy(false);
    s.status->setText(QStringLiteral("Not connected"));
    return;
  }
  showConnection(first, db);
  // The plug-in comes from the alias chosen at login, else from the connected database's type, and
  // may be null.
  TDBPlugin* plugin = TGenericDifferentiator::pluginFor(db, db->GetConnOptions().pluginAlias);
  if (first) {
    m_engine->replaceConnectionA(db);
    m_engine->setPluginA(plugin);
  } else {
    m_engine->replaceConnectionB(db);
    m_engine->setPluginB(plugin);
  }
  SetBusy(false);
}

// load is the engine's template reader; it fills reason on failure. False after an error box for
// an empty or missing name or a failed read.
bool TDiffWizard::readTemplate(const std::function<bool(const QString&, QString&)>& load) {
  const QString name = txtTemplateFileName->text().trimmed();
  if (name.isEmpty()) {
    ShowError(QStringLiteral("No template file specified."));
    txtTemplateFileName->setFocus();
    return false;
  }
  // Folders and missing paths are both rejected here.
  if (!QFileInfo(name).isFile()) {
    ShowError(QStringLiteral("Template file does not exist. Make sure the name and path is correct"));
    return false;
  }
  SetBusy(true);
  QString reason;
  const bool read = load(name, reason);
  SetBusy(false);
  // Whatever the read left, each side shows what it holds now.
  showSides();
  if (!read) {
    ShowError(QStringLiteral("Error - cannot proceed. Reason: ") + reason);
    return false;
  }
  return true;
}

// Copies the page's choices into the engine; false, with nothing copied, unless both sides are
// open.
bool TDiffWizard::takeConnections() {
  // A side counts only while its connection is open: a side that failed is not compared.
  TDirectDB* a = m_engine->getConnectionA();
  TDirectDB* b = m_engine->getConnectionB();
  if (!a || !b || !a->IsConnected() || !b->IsConnected()) {
    ShowInfo(QStringLiteral("You must establish database connection to both databases before proceeding"));
    return false;
  }
  // Index 0 (All Users) or -1 (an empty list) gives an empty schema; with owners SYS and HR, index
  // 2 gives "HR".
  auto user = [](const QComboBox* box) { return box->currentIndex() < 1 ? QString() : box->currentText(); };
  m_engine->setSchemaA(user(m_sides[0].users));
  m_engine->setSchemaB(user(m_sides[1].users));
  m_engine->setNickNameA(m_sides[0].nickName->text());
  m_engine->setNickNameB(m_sides[1].nickName->text());
  return true;
}

// Rebuilds both sides from the engine, so a side whose connection closed is shown as not
// connected.
void TDiffWizard::showSides() {
  for (bool first : {true, false}) {
    TDirectDB* db = first ? m_engine->getConnectionA() : m_engine->getConnectionB();
    if (db && db->IsConnected())
      showConnection(first, db);
    else
      showNotConnected(first);
  }
}

// The user list is refilled on every call, so an earlier choice is lost and All Users is selected.
void TDiffWizard::showConnection(bool first, TDirectDB* db) {
  const TSide s = side(first);
  db->SetSilent(true);
  s.status->setText(QStringLiteral("Connected to ") + displayName(db));
  s.button->setIcon(QIcon(imgConnected->pixmap()));
  s.button->setText(DisconnectCaption);
  QStringList owners;
  db->GetOwnerList(&owners);
  s.users->clear();
  s.users->addItem(AllUsers);
  s.users->addItems(owners);
  s.users->setCurrentIndex(0);
}

void TDiffWizard::showNotConnected(bool first) {
  const TSide s = side(first);
  s.status->setText(QStringLiteral("Not connected"));
  s.button->setIcon(QIcon(imgNotConnected->pixmap()));
  if (s.button->text() == DisconnectCaption)
    s.button->setText(QStringLiteral("Establish connection"));
  s.users->clear();
}

// Ten lines for the summary page, the empty strings being blank lines; an empty schema is shown as
// "All Users".
QStringList TDiffWizard::summaryHead() const {
  const TGenericDifferentiator& e = *m_engine;
  auto user = [](const QString& schema) { return schema.isEmpty() ? QStringLiteral("All Users") : schema; };
  QStringList s;
  s << QStringLiteral("Below is a summary of the comparision step. If you want to change any settings, click the back "
                      "button and modify the options")
    << QString()
    << QStringLiteral("First database: (") + displayName(e.getConnectionA()) + QStringLiteral(") - ") + e.getNickNameA()
    << QStringLiteral("Second database: (") + displayName(e.getConnectionB()) + QStringLiteral(") - ") + e.getNickNameB()
    << QString() << QStringLiteral("First database user: ") + user(e.getSchemaA())
    << QStringLiteral("Second database user: ") + user(e.getSchemaB()) << QString() << QString()
    << QStringLiteral("Items to compare:");
  return s;
}

// ---- Template and run pages ---------------------------------------------------------------------

void TDiffWizard::btnExistingTemplateClick() {
  // Unlike execOnTemplatePage, this shows the browse button whenever an existing template is
  // chosen.
  const bool existing = btnExistingTemplate->isChecked();
  txtTemplateFileName->setVisible(existing);
  btnBrowseTemplate->setVisible(existing);
}

void TDiffWizard::btnRunOnlyClick() {
  // Both "run and save" and "save only" need a template name to save to.
  const bool save = !btnRunOnly->isChecked();
  txtSaveTemplate->setVisible(save);
  btnBrowse2->setVisible(save);
}

// With no filter, the wizard's template filter and extension are used; a given filter goes with
// the given extension.
void TDiffWizard::browseInto(QLineEdit* edit, TFileDialogKind kind, const QString& filter, const QString& extension) {
  TFileRequest r;
  r.Kind = kind;
  r.Filter = filter.isEmpty() ? m_templateFilter : filter;
  r.DefaultExt = filter.isEmpty() ? m_templateExtension : extension;
  r.OverwritePrompt = false; // Finish asks before a template is replaced
  r.Owner = this;
  const QString name = PromptFile(r);
  if (!name.isEmpty())
    edit->setText(name);
}

// Next and Finish are disabled whether a run starts or ends; runComparison leaves them so.
void TDiffWizard::setRunning(bool on) {
  m_running = on;
  pgMain->setEnabled(!on);
  btnBack->setEnabled(!on);
  btnNext->setEnabled(false);
  btnFinish->setEnabled(false);
}

void TDiffWizard::runComparison(const QString& reportFileName, const std::function<bool()>& run,
                                const std::function<QString()>& lastError) {
  // Declining to overwrite returns before anything runs; no report name skips the question.
  if (!reportFileName.isEmpty() && QFile::exists(reportFileName) &&
      !Confirm(reportFileName + QStringLiteral(" already exist. Do you wish to overwrite it?")))
    return;
  btnCancel->setText(StopCaption);
  setRunning(true);
  // run returns only when the run ends; a Stop click during it calls stop and sets the Close
  // caption, which the checks below read.
  const bool ok = run();
  setRunning(false);
  btnNext->setEnabled(false);
  if (ok) {
    // A run that the user stopped offers no browser and does not close by itself.
    if (btnCancel->text() == StopCaption && !reportFileName.isEmpty() &&
        Confirm(QStringLiteral("Done generating report. Would you like open a browser to view the result file?")))
      ShellOpen(reportFileName);
    if (chkAutoClose->isChecked() && btnCancel->text() == StopCaption)
      m_closePending = true;
  } else if (!lastError().isEmpty()) {
    ShowError(lastError());
  } else {
    ShowInfo(QStringLiteral("An error occurred while creating the Database Diff Report. Run Korvel in debug mode and "
                            "check the contents of debug.log file for details"));
  }
  btnFinish->setEnabled(false);
  btnCancel->setText(CloseCaption);
  // Closes with Accepted if auto-close was set or a close was asked for during the run.
  closeIfPending(QDialog::Accepted);
}

// Calls QDialog::done directly, so the mustWait check in done is skipped; the flag is cleared
// first so it fires once.
void TDiffWizard::closeIfPending(int result) {
  if (!m_closePending)
    return;
  m_closePending = false;
  QDialog::done(result);
}

// While the caption reads Stop!, the click only asks the engine to stop; the dialog stays open.
void TDiffWizard::btnCancelClick() {
  if (btnCancel->text() == StopCaption) {
    m_engine->stop();
    btnCancel->setText(CloseCaption);
    return;
  }
  reject();
}

// Rejecting (Escape included) goes through done so that it too waits for a run.
void TDiffWizard::reject() { done(QDialog::Rejected); }

void TDiffWizard::done(int result) {
  // Closing waits for a run: the wizard closes once the run has ended.
  if (mustWait()) {
    m_closePending = true;
    closeWhileBusy();
    return;
  }
  QDialog::done(result);
}

// A window close during a run is refused for now and carried out by closeIfPending when the run
// ends.
void TDiffWizard::closeEvent(QCloseEvent* e) {
  if (mustWait()) {
    m_closePending = true;
    closeWhileBusy();
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}
