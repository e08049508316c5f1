/*
 * Implements the data source editor as a small state machine over the user data sources that
 * TOdbcInstaller reads and writes. m_current names the data source shown, or is empty for a new
 * one. m_modified tracks unsaved edits, and m_loading silences the change handlers while the code
 * fills the controls itself. Selecting another row, New and Close each ask MayDropChanges before
 * replacing what is shown. Save and Remove reset that state and call LoadDataSources, whose row
 * selection shows the data source through lstDataSourcesChange.
 */
#include "core/OdbcMgr.h"
#include "ui_OdbcMgr.h"

#include "core/Glob.h"
#include "core/OdbcMgrIni.h"

#include <QFontDatabase>

// The handlers are connected before LoadDataSources runs, so its first selection already goes
// through lstDataSourcesChange, or through btnNewClick when there are no data sources.
TfrmOdbcMgr::TfrmOdbcMgr(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmOdbcMgr) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  ui->txtAttributes->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  ui->txtAttributes->setPlaceholderText(QStringLiteral("Database=/path/to/file.db\nServername=localhost\nPort=5432"));
  QFont small = ui->lblDriverFile->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  ui->lblDriverFile->setFont(small);
  ui->lblDriverFile->setStyleSheet(QStringLiteral("color: palette(mid);"));
  ui->lblFile->setFont(small);
  ui->lblFile->setStyleSheet(QStringLiteral("color: palette(mid);"));
  // The label only reports where the data sources are kept; no path is passed to the installer
  // calls.
  const QString file = qEnvironmentVariable("ODBCINI");
  ui->lblFile->setText(QStringLiteral("Kept in ") + (file.isEmpty() ? QStringLiteral("~/.odbc.ini") : file));

  connect(ui->lstDataSources, &QListWidget::currentRowChanged, this, &TfrmOdbcMgr::lstDataSourcesChange);
  connect(ui->cmbDriver, &QComboBox::currentIndexChanged, this, &TfrmOdbcMgr::cmbDriverChange);
  // textEdited fires only on user typing, so ShowDataSource's setText never marks the form
  // modified. textChanged also fires on setPlainText and clear, hence the m_loading check on the
  // next connection.
  connect(ui->txtName, &QLineEdit::textEdited, this, [this] { SetModified(true); });
  connect(ui->txtAttributes, &QPlainTextEdit::textChanged, this, [this] {
    if (!m_loading)
      SetModified(true);
  });
  connect(ui->btnNew, &QPushButton::clicked, this, &TfrmOdbcMgr::btnNewClick);
  connect(ui->btnSave, &QPushButton::clicked, this, &TfrmOdbcMgr::btnSaveClick);
  connect(ui->btnRemove, &QPushButton::clicked, this, &TfrmOdbcMgr::btnRemoveClick);
  connect(ui->btnClose, &QPushButton::clicked, this, &TfrmOdbcMgr::btnCloseClick);
  LoadDataSources();
}

TfrmOdbcMgr::~TfrmOdbcMgr() { delete ui; }

// The driver chosen before the reload is kept by its text; if it is gone, findText gives -1 and
// qMax falls back to the first driver. m_loading covers only the clearing and refilling, so the
// setCurrentItem below does run lstDataSourcesChange.
void TfrmOdbcMgr::LoadDataSources(const QString& select) {
  m_loading = true;
  const QString driver = ui->cmbDriver->currentText();
  ui->cmbDriver->clear();
  ui->cmbDriver->addItems(TOdbcInstaller::InstalledDrivers());
  ui->cmbDriver->setCurrentIndex(qMax(0, ui->cmbDriver->findText(driver)));
  ui->lstDataSources->clear();
  ui->lstDataSources->addItems(TOdbcInstaller::UserDataSources());
  m_loading = false;
  QString name = select;
  if (name.isEmpty() && ui->lstDataSources->count() > 0)
    name = ui->lstDataSources->item(0)->text();
  const QList<QListWidgetItem*> found = name.isEmpty() ? QList<QListWidgetItem*>()
                                                       : ui->lstDataSources->findItems(name, Qt::MatchExactly);
  if (!found.isEmpty())
    ui->lstDataSources->setCurrentItem(found.first()); // shows it
  else
    btnNewClick();
}

// Shows the newly selected row, unless the user keeps unsaved changes, in which case the previous
// row is selected again.
void TfrmOdbcMgr::lstDataSourcesChange() {
  if (m_loading)
    return;
  QListWidgetItem* item = ui->lstDataSources->currentItem();
  // The same-name guard also stops the restore below, and a reload that reselects the shown row,
  // from showing it again.
  if (!item || item->text() == m_current)
    return;
  if (!MayDropChanges()) {
    // Back to the data source being edited.
    m_loading = true;
    const QList<QListWidgetItem*> found = ui->lstDataSources->findItems(m_current, Qt::MatchExactly);
    // While a new data source is being edited, m_current is empty and nothing matches, so the list
    // is left with no current row.
    ui->lstDataSources->setCurrentItem(found.isEmpty() ? nullptr : found.first());
    m_loading = false;
    return;
  }
  ShowDataSource(item->text());
}

// When the read fails, for instance when the name is no longer listed, the form keeps its previous
// content and state.
void TfrmOdbcMgr::ShowDataSource(const QString& name) {
  TDataSourceDef def;
  if (!TOdbcInstaller::ReadUserDataSource(name, def))
    return;
  m_loading = true;
  m_current = name;
  ui->txtName->setText(def.Name);
  int at = ui->cmbDriver->findText(def.Driver);
  if (at < 0 && !def.Driver.isEmpty()) {
    ui->cmbDriver->addItem(def.Driver); // a driver given by its file, or one no longer installed
    at = ui->cmbDriver->count() - 1;
  }
  // An empty driver leaves at at -1, so no driver is selected.
  ui->cmbDriver->setCurrentIndex(at);
  ui->txtAttributes->setPlainText(TOdbcInstaller::FormatAttributes(def.Attributes));
  ui->grpDetails->setTitle(QStringLiteral("Data source \"%1\"").arg(name));
  ui->btnRemove->setEnabled(true);
  m_loading = false;
  // This call runs with m_loading already false and so sets the modified flag; the
  // SetModified(false) that follows clears it again.
  cmbDriverChange();
  SetModified(false);
}

// DriverAttribute looks up the driver's "Driver" key in ODBCINST.INI, which holds its file, and
// the label is empty when there is none. This also fires while LoadDataSources refills the list,
// where m_loading keeps the flag untouched.
void TfrmOdbcMgr::cmbDriverChange() {
  const QString driver = ui->cmbDriver->currentText();
  const QString file = TOdbcInstaller::DriverAttribute(driver, QStringLiteral("Driver"));
  ui->lblDriverFile->setText(file.isEmpty() ? QString() : file);
  if (!m_loading)
    SetModified(true);
}

void TfrmOdbcMgr::SetModified(bool on) {
  m_modified = on;
  // Save stays enabled for a new data source even without edits; a still-empty name is then
  // refused with an error by the installer's checks.
  ui->btnSave->setEnabled(on || m_current.isEmpty());
}

bool TfrmOdbcMgr::MayDropChanges() {
  if (!m_modified)
    return true;
  const QString what = m_current.isEmpty() ? QStringLiteral("the new data source")
                                           : QStringLiteral("the data source \"%1\"").arg(m_current);
  // Confirm is used here and below only by its result: true means the user agreed.
  return Confirm(QStringLiteral("The changes to %1 are not saved. Do you want to drop them?").arg(what));
}

void TfrmOdbcMgr::btnNewClick() {
  if (!MayDropChanges())
    return;
  m_loading = true;
  m_current.clear();
  ui->lstDataSources->setCurrentItem(nullptr);
  ui->lstDataSources->clearSelection();
  ui->txtName->clear();
  ui->txtAttributes->clear();
  // The current driver is kept when one is selected, so several data sources can be made for the
  // same driver in a row.
  if (ui->cmbDriver->count() > 0 && ui->cmbDriver->currentIndex() < 0)
    ui->cmbDriver->setCurrentIndex(0);
  ui->grpDetails->setTitle(QStringLiteral("New data source"));
  ui->btnRemove->setEnabled(false);
  m_loading = false;
  cmbDriverChange();
  SetModified(false);
  ui->txtName->setFocus();
}

bool TfrmOdbcMgr::btnSaveClick() {
  TDataSourceDef def;
  def.Name = ui->txtName->text();
  def.Driver = ui->cmbDriver->currentText();
  QString error;
  if (!TOdbcInstaller::ParseAttributes(ui->txtAttributes->toPlainText(), def.Attributes, &error)) {
    ShowError(error);
    ui->txtAttributes->setFocus();
    return false;
  }
  // Only a new data source is checked here. For a rename, WriteUserDataSource itself refuses a
  // name that exists already, and saving under the same name simply rewrites it.
  if (m_current.isEmpty() && TOdbcInstaller::UserDataSources().contains(def.Name) &&
      !Confirm(QStringLiteral("A data source named \"%1\" exists already. Do you want to replace it?").arg(def.Name)))
    return false;
  if (!TOdbcInstaller::WriteUserDataSource(def, m_current, &error)) {
    ShowError(error);
    return false;
  }
  // Clearing both fields first means the reload's selection of def.Name passes the same-name guard
  // without a prompt and shows the data source as written.
  m_modified = false;
  m_current.clear();
  LoadDataSources(def.Name);
  return true;
}

void TfrmOdbcMgr::btnRemoveClick() {
  if (m_current.isEmpty())
    return;
  if (!Confirm(QStringLiteral("Do you want to remove the data source \"%1\"?").arg(m_current)))
    return;
  QString error;
  if (!TOdbcInstaller::RemoveUserDataSource(m_current, &error)) {
    ShowError(error);
    return;
  }
  m_modified = false;
  m_current.clear();
  LoadDataSources();
}

// This goes through reject, so Close asks about unsaved changes in the same way.
void TfrmOdbcMgr::btnCloseClick() { reject(); }

// As QDialog routes the Esc key and the window's close button through reject, all three ways of
// leaving the dialog ask MayDropChanges first.
void TfrmOdbcMgr::reject() {
  if (!MayDropChanges())
    return;
  QDialog::reject();
}
