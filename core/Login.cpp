/*
 * Collects either a data source, user and password or a whole connection string, plus the
 * auto-commit and server-side cursor options and a database type. ShowLogin fills the controls
 * from the stored settings, or from the values passed in when a purpose and dsn are given, runs
 * the dialog modally, then fills the outputs and writes the settings. Options are kept per data
 * source under a registry key: ReadDataSourceOptions reads them, the check boxes write them when
 * toggled, and Ok writes the alias. m_shown keeps the handlers quiet while ShowLogin sets up the
 * boxes. While the ODBC manager is open, adminRunning blocks both Ok and closing.
 */
#include "core/Login.h"
#include "ui_Login.h"

#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/OdbcMgr.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QCollator>
#include <QKeyEvent>
#include <QTimer>

namespace {

// Always the first entry of cmbPluginList, so SelectStoredAlias falls back to it at index 0 when
// no stored alias matches.
const QString GenericOdbc = QStringLiteral("Generic ODBC");

// The "1"/"0" form that ShowLogin and ReadDataSourceOptions compare against.
QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// Case-insensitive locale order; being stable, names that compare equal (such as "abc" and "ABC")
// keep their incoming order.
QStringList sortedNames(QStringList names) {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(names.begin(), names.end(),
                   [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  return names;
}

} // namespace

TfrmLogin::TfrmLogin(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmLogin) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // With a fixed-size constraint the dialog shrinks and grows to its layout when grpBottom or the
  // connection string box is shown or hidden.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  ui->txtConnStr->setVisible(false);
  ui->lblLoading->setVisible(false);
  QFont courier(QStringLiteral("Courier New"));
  courier.setStyleHint(QFont::TypeWriter);
  ui->txtConnStr->setFont(courier);
  // Room for four lines of text plus a 12-pixel margin.
  ui->txtConnStr->setFixedHeight(ui->txtConnStr->fontMetrics().lineSpacing() * 4 + 12);
  // chkAutoCommitClick reads these tags to tell which box fired; only tag 1 (server-side cursor)
  // shows the advice.
  ui->chkServerSideCursor->setProperty("tag", 1);
  ui->chkAutoCommit->setProperty("tag", 0);

  connect(ui->btnOk, &QPushButton::clicked, this, &TfrmLogin::btnOkClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &TfrmLogin::btnCancelClick);
  connect(ui->btnOptions, &QPushButton::clicked, this, &TfrmLogin::btnOptionsClick);
  connect(ui->btnStartOdbcMgr, &QPushButton::clicked, this, &TfrmLogin::btnStartOdbcMgrClick);
  connect(ui->chkShowConnStr, &QCheckBox::clicked, this, &TfrmLogin::chkShowConnStrClick);
  connect(ui->cmbDSN, &QComboBox::activated, this, &TfrmLogin::cmbDSNClick);
  // toggled also fires on setChecked from ReadDataSourceOptions; the handler's m_shown check keeps
  // such changes out of the registry during setup.
  connect(ui->chkServerSideCursor, &QCheckBox::toggled, this, [this] { chkAutoCommitClick(ui->chkServerSideCursor); });
  connect(ui->chkAutoCommit, &QCheckBox::toggled, this, [this] { chkAutoCommitClick(ui->chkAutoCommit); });
  connect(ui->txtConnStr, &QPlainTextEdit::textChanged, this, &TfrmLogin::txtConnStrChange);
}

TfrmLogin::~TfrmLogin() {
  // The QPointer is null once the manager has closed and deleted itself, so only a manager that is
  // still open is deleted here, while ui still exists.
  if (m_odbcMgr)
    delete m_odbcMgr.data();
  delete ui;
}

bool TfrmLogin::Execute(const QStringList& dataSources, QString& dsn, QString& userID, QString& password,
                        TConnOptions& options) {
  TfrmLogin dialog(QApplication::activeWindow());
  dialog.SetPurpose(TDirectDB::LoginPurpose());
  return dialog.ShowLogin(dataSources, dsn, userID, password, options);
}

void TfrmLogin::SetPurpose(const QString& purpose) {
  m_purpose = purpose;
  // For example, the purpose "transfer target" gives the caption "ODBC Data Source (transfer
  // target)".
  setWindowTitle(purpose.isEmpty() ? QStringLiteral("ODBC Data Source")
                                   : QStringLiteral("ODBC Data Source (") + purpose + u')');
}

bool TfrmLogin::ShowLogin(const QStringList& dataSources, QString& dsn, QString& userID, QString& password,
                          TConnOptions& options) {
  adminRunning = false;
  // Keeps cmbDSNClick and chkAutoCommitClick from acting on the changes made below.
  m_shown = false;
  QString shownDsn = ReadSetting(QStringLiteral("DSN"), QString());
  QString shownUser = ReadSetting(QStringLiteral("User"), QString());
  QString connStr = ReadSetting(QStringLiteral("ConnString"), QStringLiteral("DSN=MS Access Database;"));
  bool connStrMode = ReadSetting(QStringLiteral("UseConnStr"), QStringLiteral("0")) == QLatin1String("1");
  // The values passed in are used only when a purpose is set and dsn is not blank.
  const bool asked = !m_purpose.isEmpty() && !dsn.trimmed().isEmpty();
  if (asked) {
    // The connection asked for, not the last one chosen.
    connStrMode = userID == QLatin1String("-1") && password == QLatin1String("-1");
    if (connStrMode) {
      connStr = RemovePasswordAttributes(dsn);
    } else {
      shownDsn = dsn;
      if (!userID.isEmpty())
        shownUser = userID;
    }
  }
  ui->txtConnStr->setPlainText(connStr);
  if (connStrMode) {
    ui->chkShowConnStr->setChecked(true);
    SetConnStrMode(true);
  }
  // resetMissing false: a source with no key leaves the boxes as they are.
  ReadDataSourceOptions(shownDsn, false);
  // The database type the asked-for values were kept with, over the one stored for the source.
  if (asked && !options.pluginAlias.isEmpty())
    storedAlias = options.pluginAlias;

  FillDataSources(dataSources);
  // A data source asked for that is not defined is still named: first in the list, chosen.
  if (asked && !connStrMode && ui->cmbDSN->findText(shownDsn, Qt::MatchExactly) < 0)
    ui->cmbDSN->insertItem(0, shownDsn);
  const int at = ui->cmbDSN->findText(shownDsn, Qt::MatchExactly);
  // An index of -1 (an empty or unlisted name) leaves no source chosen.
  ui->cmbDSN->setCurrentIndex(at);
  ui->txtUID->setText(shownUser);
  ui->txtPWD->clear();
  // The argument means hide, so a stored "Yes" shows the options.
  ShowOptions(ReadSetting(QStringLiteral("ShowLoginOption"), QStringLiteral("Yes")) != QLatin1String("Yes"));

  m_shown = true;
  // Blocks until the dialog closes; showing it triggers FormActivate, which loads the database
  // types.
  const int result = exec();
  m_shown = false;
  if (result != QDialog::Accepted)
    return false;

  if (ui->chkShowConnStr->isChecked()) {
    // Cut to the same limit that txtConnStrChange enforces while typing.
    dsn = ui->txtConnStr->toPlainText().left(MaxConnStrLength);
    userID = QStringLiteral("-1");
    password = QStringLiteral("-1");
  } else {
    dsn = ui->cmbDSN->currentText();
    userID = ui->txtUID->text();
    password = ui->txtPWD->text();
  }
  options.autoCommit = ui->chkAutoCommit->isChecked();
  options.serverSideCursor = ui->chkServerSideCursor->isChecked();
  options.pluginAlias = ui->cmbPluginList->currentText();
  // The combo's text is stored even in connection-string mode; the password is never stored.
  WriteSetting(QStringLiteral("DSN"), ui->cmbDSN->currentText());
  WriteSetting(QStringLiteral("User"), ui->txtUID->text());
  // isVisibleTo rather than isVisible, because the dialog is already hidden once exec has
  // returned.
  WriteSetting(QStringLiteral("ShowLoginOption"), ui->grpBottom->isVisibleTo(this) ? QStringLiteral("Yes") : QStringLiteral("No"));
  return true;
}

void TfrmLogin::FillDataSources(const QStringList& dataSources) {
  ui->cmbDSN->clear();
  ui->cmbDSN->addItems(sortedNames(dataSources));
}

void TfrmLogin::ReadDataSourceOptions(const QString& dsn, bool resetMissing) {
  TRegistry reg;
  if (!dsn.isEmpty() && reg.OpenSubKey(KorvelRegistryKey, dsn, false)) {
    // Both values are read before either box changes: a change writes both boxes to the key.
    const QString autoCommit = reg.ReadString(QStringLiteral("AutoCommit"));
    const QString serverSide = reg.ReadString(QStringLiteral("ServerSideCursor"));
    storedAlias = reg.ReadString(QStringLiteral("PluginAlias"));
    reg.CloseKey();
    // An empty value counts as on, the same default used for a source with no key.
    ui->chkAutoCommit->setChecked(autoCommit.isEmpty() || autoCommit == QLatin1String("1"));
    ui->chkServerSideCursor->setChecked(serverSide == QLatin1String("1"));
  } else if (resetMissing) {
    ui->chkAutoCommit->setChecked(true);
    ui->chkServerSideCursor->setChecked(false);
    storedAlias.clear();
  }
}

void TfrmLogin::SelectStoredAlias() {
  if (ui->cmbPluginList->count() == 0)
    return;
  int at = 0;
  if (!storedAlias.trimmed().isEmpty()) {
    // MatchFixedString compares without case; an unknown alias falls back to the first entry.
    at = ui->cmbPluginList->findText(storedAlias, Qt::MatchFixedString); // case ignored
    if (at < 0)
      at = 0;
  }
  ui->cmbPluginList->setCurrentIndex(at);
}

void TfrmLogin::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Activation may come later (or, without a window system, not at all): act once shown too.
  QTimer::singleShot(0, this, [this] {
    if (isVisible())
      FormActivate();
  });
}

void TfrmLogin::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // FormActivate may run both from here and from the timer; only the first run loads the types,
  // later runs just move the focus.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
    FormActivate();
}

void TfrmLogin::FormActivate() {
  if (ui->chkShowConnStr->isChecked())
    ui->txtConnStr->setFocus();
  else if (ui->txtUID->text().trimmed().isEmpty())
    ui->cmbDSN->setFocus();
  else
    ui->txtPWD->setFocus();
  // The list is empty only before the first load, so the types are loaded once per dialog.
  if (ui->cmbPluginList->count() == 0)
    LoadDatabaseTypes();
}

void TfrmLogin::LoadDatabaseTypes() {
  SetBusy(true);
  ui->lblLoading->setVisible(true);
  // Lets lblLoading paint before loading the plug-ins blocks the thread.
  ProcessMessages();
  ui->cmbPluginList->clear();
  ui->cmbPluginList->addItem(GenericOdbc);
  QStringList aliases;
  // A thrown error is logged and the Generic ODBC entry stays available.
  try {
    if (TDBPluginCollection* plugins = TDBPluginCollection::getInstance())
      plugins->fillAliases(&aliases);
  } catch (const std::exception& e) {
    DebugLog(QStringLiteral("ERROR: Inside TfrmLogin::LoadDatabaseTypes, ") + QString::fromUtf8(e.what()));
  }
  ui->cmbPluginList->addItems(aliases);
  SelectStoredAlias();
  SetBusy(false);
  ui->lblLoading->setVisible(false);
}

void TfrmLogin::cmbDSNClick() {
  if (!m_shown)
    return;
  // resetMissing true: a source with no key gets the defaults instead of keeping the previous
  // source's settings.
  ReadDataSourceOptions(ui->cmbDSN->currentText(), true);
  SelectStoredAlias();
}

void TfrmLogin::chkAutoCommitClick(QCheckBox* box) {
  if (!m_shown)
    return;
  if (ui->chkServerSideCursor->isChecked() && box->property("tag").toInt() == 1)
    ShowInfo(QStringLiteral(
        "It is recommended that you leave this option off. Turning this option on may affect the speed of data "
        "returned from the server. However, some implementation of ODBC driver requires that you use server side "
        "cursor in order to open multiple ODBC statements on the data source. If you are not sure and the program "
        "is working fine, leave this option off."));
  const QString dsn = ui->cmbDSN->currentText();
  if (dsn.isEmpty())
    return; // no data source: nothing to keep the options under
  TRegistry reg;
  // true creates the key when it is missing. Both boxes are written, which is why
  // ReadDataSourceOptions reads both values before setting either box.
  if (reg.OpenSubKey(KorvelRegistryKey, dsn, true)) {
    reg.WriteString(QStringLiteral("AutoCommit"), flag(ui->chkAutoCommit->isChecked()));
    reg.WriteString(QStringLiteral("ServerSideCursor"), flag(ui->chkServerSideCursor->isChecked()));
  }
}

void TfrmLogin::btnOkClick() {
  // The dialog cannot close while the ODBC manager is open; the finished handler clears this flag.
  if (adminRunning) {
    ShowError(QStringLiteral("You must terminate ODBC Driver Manager before proceeding"));
    return;
  }
  const QString dsn = ui->cmbDSN->currentText();
  if (!dsn.isEmpty()) {
    TRegistry reg;
    if (reg.OpenSubKey(KorvelRegistryKey, dsn, true))
      reg.WriteString(QStringLiteral("PluginAlias"), ui->cmbPluginList->currentText());
  }
  WriteSetting(QStringLiteral("UseConnStr"), flag(ui->chkShowConnStr->isChecked()));
  accept();
}

void TfrmLogin::btnCancelClick() { reject(); }

// Overrides reject so that Escape and the close box are blocked too, not only Cancel.
void TfrmLogin::reject() {
  if (adminRunning) {
    ShowError(QStringLiteral("You must terminate ODBC Driver Manager before proceeding"));
    return;
  }
  QDialog::reject();
}

void TfrmLogin::ShowOptions(bool hide) {
  ui->grpBottom->setVisible(!hide);
  if (hide) {
    ui->btnOptions->setText(QStringLiteral("&Options >>"));
    // m_optionsTag records the current state so btnOptionsClick can toggle it: 1 means shown.
    m_optionsTag = 0;
  } else {
    ui->btnOptions->setText(QStringLiteral("&Options <<"));
    m_optionsTag = 1;
  }
  ui->btnOptions->setProperty("tag", m_optionsTag);
  // Makes the fixed-size layout resize the dialog right away.
  layout()->activate();
}

void TfrmLogin::btnOptionsClick() { ShowOptions(m_optionsTag == 1); }

void TfrmLogin::SetConnStrMode(bool on) {
  ui->lblDataSourceName->setVisible(!on);
  ui->lblUid->setVisible(!on);
  ui->lblPwd->setVisible(!on);
  ui->cmbDSN->setVisible(!on);
  ui->txtUID->setVisible(!on);
  ui->txtPWD->setVisible(!on);
  ui->txtConnStr->setVisible(on);
}

void TfrmLogin::chkShowConnStrClick() {
  SetConnStrMode(ui->chkShowConnStr->isChecked());
  if (ui->chkShowConnStr->isChecked())
    ui->txtConnStr->setFocus();
  else
    ui->cmbDSN->setFocus();
}

void TfrmLogin::txtConnStrChange() {
  const QString text = ui->txtConnStr->toPlainText();
  if (text.size() <= MaxConnStrLength)
    return;
  // Blocks signals so that setPlainText does not call this slot again.
  QSignalBlocker block(ui->txtConnStr);
  // For example, pasting 1100 characters keeps the first 1023, with the cursor at the end.
  ui->txtConnStr->setPlainText(text.left(MaxConnStrLength));
  ui->txtConnStr->moveCursor(QTextCursor::End);
}

void TfrmLogin::btnStartOdbcMgrClick() {
  // Only one manager at a time; a second click brings the open one to the front.
  if (m_odbcMgr) {
    m_odbcMgr->raise();
    m_odbcMgr->activateWindow();
    return;
  }
  adminRunning = true;
  RunODBCAdministrator();
}

void TfrmLogin::RunODBCAdministrator() {
  auto* manager = new TfrmOdbcMgr(this);
  // The manager deletes itself when closed, which sets m_odbcMgr back to null.
  manager->setAttribute(Qt::WA_DeleteOnClose);
  m_odbcMgr = manager;
  // Any error while reading the sources is swallowed so that adminRunning is always cleared;
  // otherwise the dialog could never be closed.
  connect(manager, &QDialog::finished, this, [this] {
    try {
      RefreshDataSources();
    } catch (...) {
    }
    adminRunning = false;
  });
  manager->show();
}

void TfrmLogin::RefreshDataSources() {
  // The choice is kept by name: sources added or removed meanwhile move the others in the list.
  const QString chosen = ui->cmbDSN->currentIndex() >= 0 ? ui->cmbDSN->currentText() : QString();
  QStringList list;
  TDirectDB::GetDataSourceList(&list);
  FillDataSources(list);
  // An empty choice, or a name that has gone from the new list, gives -1 (no source chosen).
  ui->cmbDSN->setCurrentIndex(chosen.isEmpty() ? -1 : ui->cmbDSN->findText(chosen, Qt::MatchExactly));
}

TfrmOdbcMgr* TfrmLogin::OdbcManager() const { return m_odbcMgr.data(); }
