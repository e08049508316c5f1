/*
 * Builds the driver installer dialog. It reads the driver list from the program's Drivers folder
 * into owned entries and shows them as checkable list rows in the same order, so a row index and
 * an entry index name the same driver. After loading, the driver manager's list of installed
 * drivers marks matching entries registered. The Install and Remove buttons act on checked rows
 * through the installer library and update each entry's Registered flag, and the delegate repaints
 * the status text from those flags. Error, Info and Ask carry every message; in quiet mode they
 * write to the log instead of showing boxes, and every question is answered No.
 */
#include "app/DrvSetup.h"
#include "ui_DrvSetup.h"

#include "core/Glob.h"
#include "core/OdbcMgrIni.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#include <odbcinst.h>
#include <sqlext.h>

#include <QFileInfo>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// The longest driver list and driver file read; a larger file is refused.
constexpr qint64 MaxDriverListBytes = 1 << 20;
// 16 << 20 is 16,777,216 bytes and limits the driver file that RegisteredDriverPath reads. The
// list limit above, 1 << 20, is 1,048,576 bytes.
constexpr qint64 MaxDriverFileBytes = 16 << 20;
// SQLRemoveDriver takes one off the usage count; a driver registered more than this many times
// over is left with the rest.
constexpr int MaxRemoveTurns = 64;
// Character capacity passed to the installer library for its text outputs. Each buffer is one
// larger and zero-filled, so a full answer still ends in a NUL.
constexpr int InstallerMessageChars = 300;
// After a failed installer call, at most this many error records are fetched.
constexpr int InstallerMaxRecords = 8;

// Draws an entry: its name, then in italics " (Registered)" in green or " (Need to Register)" in
// blue.
class TDriverItemDelegate : public QStyledItemDelegate {
public:
  // The form pointer gives the delegate access to Entries(). The form is also the delegate's Qt
  // parent, so the delegate is deleted with the form.
  TDriverItemDelegate(TfrmDriverInstaller* form) : QStyledItemDelegate(form), m_form(form) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The base class draws the check box and the name first; the status text is then drawn to the
    // right of the name.
    QStyledItemDelegate::paint(painter, option, index);
    const int row = index.row();
    // A row that has no entry gets only the base drawing.
    if (row < 0 || row >= m_form->Entries().size())
      return;
    const TDriverDLLInfo* entry = m_form->Entries().at(row);
    QStyleOptionViewItem o = option;
    // The copy is filled with the row's font and text, so the text rectangle computed from it
    // matches where the base class put the name.
    initStyleOption(&o, index);
    const QWidget* view = option.widget;
    QStyle* style = view ? view->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &o, view);
    // Example: if the text rectangle starts at x = 30 and the name is 80 pixels wide, the status
    // starts at x = 114.
    const int x = textRect.left() + o.fontMetrics.horizontalAdvance(entry->Name) + 4;
    QFont italic = o.font;
    italic.setItalic(true);
    // Saving and restoring the painter keeps the italic font and the colour from leaking into the
    // drawing of other rows.
    painter->save();
    painter->setFont(italic);
    painter->setPen(entry->Registered ? QColor(0, 0x80, 0) : QColor(0, 0, 0xff));
    // The width reaches 200 pixels past the text rectangle's right edge, so the status is not cut
    // off at that edge.
    painter->drawText(QRect(x, textRect.top(), textRect.right() - x + 200, textRect.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      entry->Registered ? QStringLiteral(" (Registered)") : QStringLiteral(" (Need to Register)"));
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Rows are at least 13 pixels high, even when the style would make them lower.
    s.setHeight(qMax(13, s.height()));
    return s;
  }

private:
  TfrmDriverInstaller* m_form;
};

} // namespace

TfrmDriverInstaller::TfrmDriverInstaller(QWidget* owner, bool quietRun)
    : QDialog(owner), ui(new Ui::TfrmDriverInstaller), quiet(quietRun) {
  // The environment must exist before FormCreate loads the list, because ScanInstalledDrivers
  // needs it. If allocation fails, environment stays SQL_NULL_HENV and every entry shows as
  // unregistered.
  AllocEnvironment();
  FormCreate();
}

TfrmDriverInstaller::TfrmDriverInstaller(QWidget* owner, SQLHENV env, bool quietRun)
    : QDialog(owner), ui(new Ui::TfrmDriverInstaller), environment(env), quiet(quietRun) {
  FormCreate();
}

TfrmDriverInstaller::~TfrmDriverInstaller() {
  // The list rows are cleared before the entries are deleted, so no row is left whose painting
  // would read a deleted entry.
  ui->lstDrivers->clear();
  qDeleteAll(m_entries);
  m_entries.clear();
  delete ui;
}

void TfrmDriverInstaller::FormCreate() {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(9);
  ui->lstDrivers->setFont(font);
  // The delegate is set before the list is loaded, so every row is drawn with its status from the
  // first paint.
  ui->lstDrivers->setItemDelegate(new TDriverItemDelegate(this));
  connect(ui->btnInstall, &QPushButton::clicked, this, &TfrmDriverInstaller::btnInstallClick);
  connect(ui->btnRemove, &QPushButton::clicked, this, &TfrmDriverInstaller::btnRemoveClick);
  connect(ui->btnClose, &QPushButton::clicked, this, &TfrmDriverInstaller::btnCloseClick);
  LoadDriverList();
}

void TfrmDriverInstaller::AllocEnvironment() {
  // One environment for every installer that makes its own; it lives until the process ends.
  static SQLHENV own = SQL_NULL_HENV;
  // The static stays SQL_NULL_HENV after a failed allocation, so a later installer tries again.
  if (own == SQL_NULL_HENV) {
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
      Info(QStringLiteral("Most probable cause for this error is an older version of ODBC manager. "
                          "Korvel requires version 3.x for ODBC manager"));
      return;
    }
    // Any setting other than 3, including text that does not parse, selects ODBC 2 behaviour. For
    // example, "3" gives SQL_OV_ODBC3 and "2" or "x" gives SQL_OV_ODBC2.
    const bool three = StrToIntDef(ReadSetting(QStringLiteral("DesiredOdbcVer"), QStringLiteral("2")), 2) == 3;
    // The version is set before the handle is stored, so every later use of the handle sees the
    // chosen version.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(three ? SQL_OV_ODBC3 : SQL_OV_ODBC2), 0);
    own = env;
  }
  environment = own;
}

// ---- Boxes, or log entries when quiet ------------------------------------------------------------

void TfrmDriverInstaller::Error(const QString& text) {
  if (quiet)
    DebugLog(QStringLiteral("ERROR: ") + text);
  else
    ShowError(text);
}

void TfrmDriverInstaller::Info(const QString& text) {
  if (quiet)
    DebugLog(text);
  else
    ShowInfo(text);
}

bool TfrmDriverInstaller::Ask(const QString& text) {
  if (quiet) {
    // Because the answer is false, any step guarded by Ask is skipped in a quiet run. For example,
    // btnRemoveClick removes nothing.
    DebugLog(QStringLiteral("WARNING: ") + text + QStringLiteral(" (not asked in an unattended run)"));
    return false;
  }
  return Confirm(text);
}

// ---- The list -----------------------------------------------------------------------------------

QString TfrmDriverInstaller::DriverFolder() { return ProgramDir() + QStringLiteral("Drivers/"); }

QString TfrmDriverInstaller::DriverListFileName() { return DriverFolder() + QStringLiteral("DriverList.dat"); }

QString TfrmDriverInstaller::DriverFileName() {
  // The installer library's answer to "where would a driver go": the driver file's folder.
  char folder[InstallerMessageChars + 1] = {};
  WORD length = 0;
  DWORD usageCount = 0;
  // ODBC_INSTALL_INQUIRY only asks for the folder and installs nothing. The result is ignored: on
  // failure the buffer stays empty, and the ODBCSYSINI folder is used instead.
  SQLInstallDriverEx("Korvel\0", nullptr, folder, InstallerMessageChars, &length, ODBC_INSTALL_INQUIRY, &usageCount);
  // ODBCINSTINI replaces the file name. Example: the folder "/etc" with no ODBCINSTINI gives
  // "/etc/odbcinst.ini"; with both variables empty and no folder the result is "/odbcinst.ini".
  QString name = qEnvironmentVariable("ODBCINSTINI");
  if (name.isEmpty())
    name = QStringLiteral("odbcinst.ini");
  QString path = QString::fromLocal8Bit(folder);
  if (path.isEmpty())
    path = qEnvironmentVariable("ODBCSYSINI");
  return path + u'/' + name;
}

TDriverDLLInfo* TfrmDriverInstaller::ParseDriverLine(const QString& line) {
  QString text = line;
  // Line ends are stripped so that a CRLF line such as "pg,a.so,b.so\r" gives the setup file
  // "b.so" and not "b.so\r".
  while (text.endsWith(u'\r') || text.endsWith(u'\n'))
    text.chop(1);
  // Empty fields are dropped before the fields are numbered. Example: "pg,,b.so" gives DriverDLL
  // "b.so" and an empty SetupDLL, which CheckDriverFiles then refuses. A line of only commas gives
  // no fields.
  const QStringList fields = text.split(u',', Qt::SkipEmptyParts);
  if (fields.isEmpty())
    return nullptr;
  // The caller owns the returned entry.
  auto* entry = new TDriverDLLInfo;
  entry->Name = QStringLiteral("Korvel ") + fields.at(0);
  entry->DriverDLL = fields.value(1);
  entry->SetupDLL = fields.value(2);
  return entry;
}

bool TfrmDriverInstaller::IsChecked(int index) const {
  // item() gives null for an index outside the list, so such an index counts as unchecked.
  const QListWidgetItem* item = ui->lstDrivers->item(index);
  return item && item->checkState() == Qt::Checked;
}

void TfrmDriverInstaller::SetChecked(int index, bool on) {
  if (QListWidgetItem* item = ui->lstDrivers->item(index))
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void TfrmDriverInstaller::LoadDriverList() {
  const QString listFile = DriverListFileName();
  QByteArray bytes;
  QString error;
  if (!QFileInfo::exists(listFile)) {
    Error(listFile + QStringLiteral(" not found. This file is necessary for the driver installer to figure out the driver names"));
    return;
  }
  if (!ReadFileLimited(listFile, MaxDriverListBytes, bytes, error)) {
    Error(error);
    return;
  }
  // Splitting on LF alone is enough, because ParseDriverLine strips a trailing CR.
  for (const QString& line : QString::fromUtf8(bytes).split(u'\n')) {
    TDriverDLLInfo* entry = ParseDriverLine(line);
    if (!entry)
      continue; // a blank line names no driver
    // An entry whose files are missing is still listed and checked, but InstallSelected skips it
    // because FilesPresent is false. The flag is set only here, once per load.
    entry->FilesPresent = CheckDriverFiles(entry);
    m_entries << entry;
    // Rows are appended in step with m_entries, which keeps row i and entry i paired.
    auto* item = new QListWidgetItem(entry->Name, ui->lstDrivers);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Every row starts checked, and ScanInstalledDrivers then unchecks the registered ones. A
    // fresh dialog therefore preselects only the drivers still to be registered.
    item->setCheckState(Qt::Checked);
  }
  ScanInstalledDrivers();
}

bool TfrmDriverInstaller::CheckDriverFiles(TDriverDLLInfo* entry) {
  // The driver library is checked before the setup library. The first missing one is reported and
  // ends the check, so each entry gets at most one error.
  for (const QString& file : {entry->DriverDLL, entry->SetupDLL}) {
    const QString path = DriverFolder() + file;
    if (file.isEmpty() || !QFileInfo(path).isFile()) {
      Error(path + QStringLiteral(" not found. This file is required for driver registration. Registration for ") +
            entry->Name + QStringLiteral(" ignored"));
      return false;
    }
  }
  return true;
}

void TfrmDriverInstaller::ScanInstalledDrivers() {
  // Without an environment the scan is skipped, and every entry stays unregistered.
  if (environment == SQL_NULL_HENV)
    return;
  SQLCHAR description[1024];
  SQLCHAR attributes[1024];
  SQLSMALLINT descriptionLength = 0, attributesLength = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  // The first call fetches the first driver and each later call fetches the next one. Any result
  // that is not a success, including the end of the list, stops the loop.
  for (;;) {
    const SQLRETURN rc = SQLDrivers(environment, direction, description, sizeof description, &descriptionLength,
                                    attributes, sizeof attributes, &attributesLength);
    if (!SQL_SUCCEEDED(rc))
      break;
    // The description is compared exactly with each entry's Name. A description longer than the
    // buffer is truncated and so matches no entry.
    MarkRegistered(QString::fromUtf8(reinterpret_cast<const char*>(description)));
    direction = SQL_FETCH_NEXT;
  }
}

void TfrmDriverInstaller::MarkRegistered(const QString& description) {
  // Every entry with that name is marked, including duplicate lines in the list.
  for (int i = 0; i < m_entries.size(); ++i)
    if (m_entries.at(i)->Name == description) {
      m_entries.at(i)->Registered = true;
      // The row is unchecked, so a later Install click leaves the driver alone unless the user
      // checks it again.
      SetChecked(i, false);
    }
}

// ---- Paths --------------------------------------------------------------------------------------

QString TfrmDriverInstaller::RegisteredDriverPath(const QString& name) {
  // Read from the driver file itself: the installer library answers lookups from a cache that
  // does not see changes made in the last 20 seconds.
  QByteArray bytes;
  QString error;
  // An empty name or an unreadable driver file gives "", the same result as "no such driver".
  if (name.isEmpty() || !ReadFileLimited(DriverFileName(), MaxDriverFileBytes, bytes, error))
    return QString();
  // Each section header line decides whether the keys that follow belong to the wanted driver.
  bool inSection = false;
  for (const QByteArray& raw : bytes.split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
      continue;
    if (line.startsWith(u'[')) {
      const qsizetype close = line.indexOf(u']');
      // Header names are trimmed and compared without case, so "[ MyDrv ]" matches "mydrv". "[]"
      // and a header without "]" match nothing.
      inSection = close > 0 && line.mid(1, close - 1).trimmed().compare(name, Qt::CaseInsensitive) == 0;
      continue;
    }
    const qsizetype eq = line.indexOf(u'=');
    // The first Driver key of a matching section wins; the key is matched without case. Example:
    // "driver = /p/Drivers/a.so" returns "/p/Drivers/a.so".
    if (inSection && eq > 0 && line.left(eq).trimmed().compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0)
      return line.mid(eq + 1).trimmed();
  }
  return QString();
}

int TfrmDriverInstaller::VerifyDriverPaths(bool repair) {
  // Only registered entries are checked, so unregistered ones never count as wrong.
  int wrong = 0;
  for (TDriverDLLInfo* entry : m_entries)
    if (entry->Registered && !VerifyDriverPath(entry, repair))
      ++wrong;
  return wrong;
}

bool TfrmDriverInstaller::VerifyDriverPath(TDriverDLLInfo* entry, bool repair) {
  try {
    const QString value = RegisteredDriverPath(entry->Name);
    // An unreadable path counts as correct, so it is neither counted nor repaired.
    if (value.isEmpty()) {
      DebugLog(QStringLiteral("Unable to read registry information. Key name = ") + DriverFileName() +
               QStringLiteral(" [") + entry->Name + u']');
      return true;
    }
    // Paths on this system differ by case: they are compared exactly.
    const QString expected = DriverFolder() + entry->DriverDLL;
    // Example: "/p/drivers/a.so" against the expected "/p/Drivers/a.so" counts as wrong.
    if (value == expected)
      return true;
    DebugLog(QStringLiteral("WARNING: Driver setup mismatch. The path should be ") + expected +
             QStringLiteral(", but the value in registry is set to ") + value);
    // The new install is attempted even when removal failed. The result stays false after a
    // successful repair, so VerifyDriverPaths counts the mismatches found, not the ones left.
    if (repair) {
      if (!RemoveDriver(entry))
        DebugLog(QStringLiteral("Trying to fix a broken Driver DLL path but could not remove the existing one"));
      if (InstallDriver(entry))
        entry->Registered = true;
      else
        DebugLog(QStringLiteral("Trying to fix a broken Driver DLL path but could not install the new path"));
    }
    return false;
  } catch (...) {
    return true;
  }
}

// ---- Registering and removing -------------------------------------------------------------------

bool TfrmDriverInstaller::InstallDriver(TDriverDLLInfo* entry) {
  const QString folder = DriverFolder();
  const QString registered = RegisteredDriverPath(entry->Name);
  // The user is asked only when the driver is already registered and the part ExtractPathPart
  // takes from its path differs from the Drivers folder. In a quiet run Ask answers No, so such a
  // driver is left as it is.
  if (!registered.isEmpty()) {
    const QString registeredFolder = ExtractPathPart(registered);
    if (registeredFolder != folder &&
        !Ask(QStringLiteral("The driver for ") + entry->Name + QStringLiteral(" already exist in ") + registeredFolder +
             QStringLiteral(". Do you wish to install a new one this file")))
      return false;
  }
  // The installer library's driver description: key-value texts, each ended by a NUL, and one
  // more NUL at the end.
  QByteArray description;
  // Example: "<name>\0Driver=<folder>a.so\0Setup=<folder>b.so\0CPTimeout=60\0\0", with both
  // library paths built from the Drivers folder.
  for (const QString& part : {entry->Name, QStringLiteral("Driver=") + folder + entry->DriverDLL,
                              QStringLiteral("Setup=") + folder + entry->SetupDLL, QStringLiteral("CPTimeout=60")}) {
    description += part.toUtf8();
    description += '\0';
  }
  description += '\0';
  char pathOut[InstallerMessageChars + 1] = {};
  WORD pathOutLength = 0;
  DWORD usageCount = 0;
  // ODBC_INSTALL_COMPLETE writes the driver entry, and a false result means nothing was
  // registered.
  if (!SQLInstallDriverEx(description.constData(), nullptr, pathOut, InstallerMessageChars, &pathOutLength,
                          ODBC_INSTALL_COMPLETE, &usageCount)) {
    // This fallback text is shown only when the library left no error record.
    if (!ShowInstallerErrors(QStringLiteral("SQLInstallDriverEx")))
      Error(QStringLiteral("An error occurred but could not retrieve further information"));
    // This adds the driver file's name, but only when that file cannot be written.
    ExplainUnwritableDriverFile();
    return false;
  }
  return true;
}

bool TfrmDriverInstaller::RemoveDriver(TDriverDLLInfo* entry) {
  const QByteArray name = entry->Name.toUtf8();
  DWORD usageCount = 0;
  // Each call lowers the usage count by one. Example: a driver registered three times reports
  // counts 2, 1 and 0, so it takes three calls.
  for (int turn = 0; turn < MaxRemoveTurns; ++turn) {
    if (!SQLRemoveDriver(name.constData(), 1, &usageCount)) {
      // A failure after at least one successful call means the driver is already gone, and that
      // counts as removed.
      if (turn > 0)
        break; // gone meanwhile
      ShowInstallerErrors(QStringLiteral("SQLRemoveDriver"));
      ExplainUnwritableDriverFile();
      return false;
    }
    if (usageCount == 0)
      break;
  }
  // The data sources that name the driver go with it.
  for (const QString& dsn : TOdbcInstaller::UserDataSources()) {
    TDataSourceDef def;
    QString error;
    if (TOdbcInstaller::ReadUserDataSource(dsn, def) && def.Driver == entry->Name &&
        !TOdbcInstaller::RemoveUserDataSource(dsn, &error))
      DebugLog(QStringLiteral("WARNING: The data source ") + dsn + QStringLiteral(" of the removed driver ") +
               entry->Name + QStringLiteral(" could not be removed: ") + error);
  }
  return true;
}

bool TfrmDriverInstaller::ShowInstallerErrors(const QString& functionName) {
  bool shown = false;
  // Records are numbered from 1, and the first number that returns nothing ends the loop.
  for (WORD record = 1; record <= InstallerMaxRecords; ++record) {
    DWORD code = 0;
    char message[InstallerMessageChars + 1] = {};
    WORD length = 0;
    const RETCODE rc = SQLInstallerError(record, &code, message, InstallerMessageChars, &length);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
      break;
    // Each record goes through Info separately, so a run that is not quiet shows one box per
    // record.
    Info(QStringLiteral("%1 in function %2").arg(QString::fromUtf8(message), functionName));
    shown = true;
  }
  return shown;
}

void TfrmDriverInstaller::ExplainUnwritableDriverFile() {
  const QString file = DriverFileName();
  const QFileInfo info(file);
  // An existing file must be a regular, writable file. A missing file only needs a writable
  // folder, where the library can create it.
  const bool writable = info.exists() ? info.isFile() && info.isWritable() : QFileInfo(info.absolutePath()).isWritable();
  if (writable)
    return;
  Error(QStringLiteral("The ODBC driver file ") + file +
        QStringLiteral(" cannot be written, so no driver was registered or removed. Registering drivers needs the "
                       "right to change that file: run Korvel as a user who may change it, or point the environment "
                       "variable ODBCSYSINI to a folder of your own."));
}

void TfrmDriverInstaller::InstallSelected() {
  int count = 0;
  for (int i = 0; i < m_entries.size(); ++i) {
    TDriverDLLInfo* entry = m_entries.at(i);
    if (!IsChecked(i) || !entry->FilesPresent)
      continue;
    // A successful install marks the entry registered but leaves its row checked.
    if (InstallDriver(entry)) {
      entry->Registered = true;
      ++count;
    }
  }
  // The summary appears only when at least one install succeeded; each failure has already
  // reported its own error.
  if (count > 0)
    Info(QString::number(count) + QStringLiteral(" driver(s) successfully installed"));
}

void TfrmDriverInstaller::RemoveSelected() {
  int count = 0;
  for (int i = 0; i < m_entries.size(); ++i) {
    if (!IsChecked(i))
      continue;
    TDriverDLLInfo* entry = m_entries.at(i);
    // A driver that could not be removed is still registered.
    if (RemoveDriver(entry)) {
      entry->Registered = false;
      ++count;
    }
  }
  if (count > 0)
    Info(QString::number(count) + QStringLiteral(" driver(s) successfully removed"));
}

void TfrmDriverInstaller::btnInstallClick() {
  InstallSelected();
  // The registered flags changed without any change to the rows' data, so the viewport is
  // repainted to redraw the status texts.
  ui->lstDrivers->viewport()->update();
}

void TfrmDriverInstaller::btnRemoveClick() {
  // This question is asked before anything is removed; in a quiet run the answer is No and nothing
  // is removed.
  if (Ask(QStringLiteral("This will remove all the selected drivers and their associated DNS. Do you want to continue?")))
    RemoveSelected();
  ui->lstDrivers->viewport()->update();
}

void TfrmDriverInstaller::btnCloseClick() { close(); }
