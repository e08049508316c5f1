// The login dialog and the data source editor it opens, driven headless; the user data sources
// written through the installer library into this program's own data-source file; and real
// connections made through the dialog (SQLite and PostgreSQL).
#include "core/Glob.h"
#include "core/Login.h"
#include "core/OdbcMgr.h"
#include "core/OdbcMgrIni.h"
#include "core/Todbc.h"
#include "platform/Settings.h"
#include "support/FormSupport.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace {

// Whether a form is ready for the test's hands: the login dialog once its database types are in.
bool ready(QWidget* w) {
  // Any other form type counts as ready at once. A login dialog counts as ready only when both
  // hold: its type list has at least one entry and its loading label is hidden.
  if (auto* login = qobject_cast<TfrmLogin*>(w))
    return C<QComboBox>(login, "cmbPluginList")->count() > 0 && !C<QLabel>(login, "lblLoading")->isVisible();
  return true;
}

// Runs fn inside the modal loop of the first visible top-level T, once its activation has run.
template <typename T> void WhenReady(std::function<void(T*)> fn) {
  // The lambda narrows ready's QWidget* parameter to T*, so any form type derived from QWidget can
  // share the one readiness check.
  WhenShown<T>(fn, [](T* t) { return ready(t); });
}

// Holds the outcome of one ShowLogin call. Every string starts as "untouched", so a test can tell
// whether the dialog wrote a field; after Cancel the tests expect the markers to be still there.
struct TLoginResult {
  bool ok = false;
  QString dsn = "untouched", uid = "untouched", pwd = "untouched";
  TConnOptions options;
};

// The drive callback is scheduled before ShowLogin because ShowLogin blocks in the modal loop
// until the dialog closes. Drive must therefore end the dialog itself through Ok, Cancel, Escape
// or the close box, or the call does not return.
TLoginResult runLogin(const QStringList& dataSources, std::function<void(TfrmLogin*)> drive) {
  TLoginResult r;
  // The alias gets the same marker as the strings, so a cancelled login can also be checked for
  // leaving the options alone.
  r.options.pluginAlias = "untouched";
  TfrmLogin dialog;
  WhenReady<TfrmLogin>(drive);
  r.ok = dialog.ShowLogin(dataSources, r.dsn, r.uid, r.pwd, r.options);
  return r;
}

// The values of a data source's own key, by name ("" for a missing value); empty when there is
// no key.
QMap<QString, QString> dsnKey(const QString& dsn) {
  QMap<QString, QString> out;
  TRegistry reg;
  // The key is opened with the create flag off, so a data source that has no key gives an empty
  // map instead of creating one. Tests use this to check exactly what the dialog wrote.
  if (!reg.OpenSubKey(KorvelRegistryKey, dsn, false))
    return out;
  // Each value name is read back as a string, whatever was stored.
  for (const QString& n : reg.GetValueNames())
    out[n] = reg.ReadString(n);
  return out;
}

void setDsnKey(const QString& dsn, const QMap<QString, QString>& values) {
  TRegistry reg;
  // A missing key is created. A failed ASSERT here returns from this helper only, not from the
  // calling test. Values not in the map are left as they are.
  ASSERT_TRUE(reg.OpenSubKey(KorvelRegistryKey, dsn, true));
  for (auto it = values.begin(); it != values.end(); ++it)
    reg.WriteString(it.key(), it.value());
}

QString storeText() {
  QFile f(TRegistry::StoreFileName());
  // Reads the raw store file so tests can search it for a typed password. A missing or unreadable
  // file gives an empty string, which contains nothing.
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Puts the settings the dialog reads into a known state: form mode rather than connection string,
// options group shown, no stored string, and the given data source and user. It also clears
// recorded prompts, so Asked() counts only this test's boxes.
void resetLoginSettings(const QString& dsn = QString(), const QString& user = QString()) {
  OpenSettingsRegistry();
  WriteSetting("DSN", dsn);
  WriteSetting("User", user);
  WriteSetting("UseConnStr", "0");
  WriteSetting("ShowLoginOption", "Yes");
  WriteSetting("ConnString", "");
  Prompts().Clear();
}

// The box shown when Ok, Cancel, Escape or the close box is tried while the data source editor is
// open.
const QString TerminateText = "You must terminate ODBC Driver Manager before proceeding";

} // namespace

TEST(LoginDialog, ConnectionStringMode) {
  resetLoginSettings("Beta");
  WriteSetting("UseConnStr", "1");
  WriteSetting("ConnString", "DSN=Beta;UID=x;");
  // The list is passed unsorted. The combo shows "alpha", "Beta", "beta2", which is an order that
  // ignores case; a case-sensitive order would put "Beta" first.
  const TLoginResult r = runLogin({"beta2", "Beta", "alpha"}, [](TfrmLogin* d) {
    EXPECT_TRUE(C<QPlainTextEdit>(d, "txtConnStr")->isVisible());
    EXPECT_FALSE(C<QComboBox>(d, "cmbDSN")->isVisible());
    EXPECT_FALSE(C<QLineEdit>(d, "txtPWD")->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), C<QPlainTextEdit>(d, "txtConnStr"));
    // The data source box keeps its items sorted, the stored one selected.
    QComboBox* dsn = C<QComboBox>(d, "cmbDSN");
    EXPECT_EQ(dsn->itemText(0), "alpha");
    EXPECT_EQ(dsn->itemText(2), "beta2");
    EXPECT_EQ(dsn->currentText(), "Beta");
    // The string is 10 + 2000 = 2010 characters. It is cut to 1023, so r.dsn is "DSN=Other;"
    // followed by 1013 x's.
    C<QPlainTextEdit>(d, "txtConnStr")->setPlainText("DSN=Other;" + QString(2000, 'x'));
    C<QPushButton>(d, "btnOk")->click();
  });
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.dsn, ("DSN=Other;" + QString(2000, 'x')).left(1023));
  // In connection-string mode the user and password come back as "-1" instead of the form's
  // values.
  EXPECT_EQ(r.uid, "-1");
  EXPECT_EQ(r.pwd, "-1");
  // The DSN setting takes the hidden combo's "Beta", even though the string names Other.
  EXPECT_EQ(ReadSetting("DSN", ""), "Beta"); // from the hidden data source box
  EXPECT_EQ(ReadSetting("UseConnStr", ""), "1");
}

TEST(LoginDialog, DataSourceWithoutKeyAndThePassword) {
  // The name carries this process's id, so it differs from one test process to the next.
  const QString dsn = "Login NoKey " + QString::number(QCoreApplication::applicationPid());
  resetLoginSettings(dsn, "");
  const TLoginResult r = runLogin({dsn}, [](TfrmLogin* d) {
    EXPECT_TRUE(C<QCheckBox>(d, "chkAutoCommit")->isChecked());
    EXPECT_FALSE(C<QCheckBox>(d, "chkServerSideCursor")->isChecked());
    // With no stored user, focus goes to the data source combo. The next test shows that a stored
    // user sends focus to the password instead.
    EXPECT_EQ(QApplication::focusWidget(), C<QComboBox>(d, "cmbDSN")); // the user box is blank
    EXPECT_EQ(C<QComboBox>(d, "cmbPluginList")->itemText(0), "Generic ODBC");
    EXPECT_EQ(C<QComboBox>(d, "cmbPluginList")->currentIndex(), 0);
    C<QLineEdit>(d, "txtUID")->setText("scott");
    C<QLineEdit>(d, "txtPWD")->setText("Tiger-Secret-42");
    C<QPushButton>(d, "btnOk")->click();
  });
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.dsn, dsn);
  EXPECT_EQ(r.uid, "scott");
  EXPECT_EQ(r.pwd, "Tiger-Secret-42");
  EXPECT_TRUE(r.options.autoCommit);
  EXPECT_FALSE(r.options.serverSideCursor);
  EXPECT_EQ(r.options.pluginAlias, "Generic ODBC");
  // After Ok, the new key holds only the type alias. The check boxes' default values are not
  // written.
  EXPECT_EQ(dsnKey(dsn), (QMap<QString, QString>{{"PluginAlias", "Generic ODBC"}}));
  EXPECT_EQ(ReadSetting("User", ""), "scott");
  EXPECT_EQ(ReadSetting("ShowLoginOption", ""), "Yes");
  // The password was handed back in r.pwd but does not appear in the store file.
  EXPECT_FALSE(storeText().contains("Tiger-Secret-42"));
}

TEST(LoginDialog, StoredOptionsAndAliasPerDataSource) {
  resetLoginSettings("Login Stored A", "me");
  // A's empty AutoCommit value is read as on, and its lower-case "sqlite" alias still selects the
  // "SQLite" entry.
  setDsnKey("Login Stored A", {{"AutoCommit", ""}, {"ServerSideCursor", "1"}, {"PluginAlias", "sqlite"}});
  // B's alias matches no type, so the combo falls back to index 0. The last check shows the stored
  // alias itself is kept.
  setDsnKey("Login Stored B", {{"AutoCommit", "0"}, {"ServerSideCursor", "0"}, {"PluginAlias", "No Such Plugin"}});
  const TLoginResult r = runLogin({"Login Stored A", "Login Stored B", "Login Stored C"}, [](TfrmLogin* d) {
    EXPECT_TRUE(C<QCheckBox>(d, "chkAutoCommit")->isChecked()); // an empty value reads as on
    EXPECT_TRUE(C<QCheckBox>(d, "chkServerSideCursor")->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), C<QLineEdit>(d, "txtPWD")); // a user is there
    QComboBox* types = C<QComboBox>(d, "cmbPluginList");
    EXPECT_EQ(types->currentText(), "SQLite");                        // case ignored
    EXPECT_TRUE(Prompts().Asked().isEmpty());                          // set-up writes and asks nothing
    QComboBox* dsn = C<QComboBox>(d, "cmbDSN");
    // setCurrentIndex alone does not emit activated, which Qt emits only for a user's choice. The
    // signal is raised by hand so the dialog's handler runs.
    dsn->setCurrentIndex(1);
    emit dsn->activated(1);
    EXPECT_FALSE(C<QCheckBox>(d, "chkAutoCommit")->isChecked());
    EXPECT_FALSE(C<QCheckBox>(d, "chkServerSideCursor")->isChecked());
    EXPECT_EQ(types->currentIndex(), 0);                               // an unknown alias: Generic ODBC
    // C has no key, so the defaults apply and AutoCommit is on again.
    dsn->setCurrentIndex(2);                                           // no key: the defaults
    emit dsn->activated(2);
    EXPECT_TRUE(C<QCheckBox>(d, "chkAutoCommit")->isChecked());
    C<QPushButton>(d, "btnCancel")->click();
  });
  // Cancel leaves every result field at its marker.
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.dsn, "untouched");
  EXPECT_EQ(r.options.pluginAlias, "untouched");
  EXPECT_EQ(ReadSetting("DSN", ""), "Login Stored A"); // nothing written on Cancel
  // The change made by choosing C was written back to C's new key.
  EXPECT_EQ(dsnKey("Login Stored C").value("AutoCommit"), "1");
  EXPECT_EQ(dsnKey("Login Stored B").value("PluginAlias"), "No Such Plugin");
}

// Turning the server-side cursor on shows a recommendation box, whether the user does it or a
// stored value does; turning it off shows none.
TEST(LoginDialog, ServerSideCursorRecommendation) {
  resetLoginSettings("Login SSC A");
  setDsnKey("Login SSC B", {{"ServerSideCursor", "1"}});
  const TLoginResult r = runLogin({"Login SSC A", "Login SSC B"}, [](TfrmLogin* d) {
    QCheckBox* ssc = C<QCheckBox>(d, "chkServerSideCursor");
    // A click that turns the box on asks once. The new value is in A's key at once, before Ok is
    // pressed.
    ssc->click(); // on by hand
    EXPECT_EQ(Prompts().Asked().size(), 1);
    EXPECT_TRUE(Prompts().Asked().value(0).Text.startsWith("It is recommended that you leave this option off."));
    EXPECT_EQ(dsnKey("Login SSC A").value("ServerSideCursor"), "1");
    ssc->click(); // off: no box
    C<QCheckBox>(d, "chkAutoCommit")->click();
    EXPECT_EQ(Prompts().Asked().size(), 1);
    // Both clicks were written straight away, leaving AutoCommit "0" and ServerSideCursor "0" in
    // A's key.
    EXPECT_EQ(dsnKey("Login SSC A"), (QMap<QString, QString>{{"AutoCommit", "0"}, {"ServerSideCursor", "0"}}));
    QComboBox* dsn = C<QComboBox>(d, "cmbDSN");
    // Loading B's stored "1" turns the box on and shows the recommendation a second time.
    dsn->setCurrentIndex(1); // its stored value turns the box on
    emit dsn->activated(1);
    EXPECT_EQ(Prompts().Asked().size(), 2);
    EXPECT_TRUE(C<QCheckBox>(d, "chkServerSideCursor")->isChecked());
    C<QPushButton>(d, "btnOk")->click();
  });
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.options.serverSideCursor);
  // AutoCommit is true after switching to B, because B's key has no AutoCommit and the default is
  // on.
  EXPECT_TRUE(r.options.autoCommit);
  EXPECT_EQ(r.dsn, "Login SSC B");
}

TEST(LoginDialog, OptionsGroupShownAndHidden) {
  resetLoginSettings();
  // With "No", the dialog opens with the options group hidden and the button showing ">>".
  WriteSetting("ShowLoginOption", "No");
  int shortHeight = 0;
  const TLoginResult r = runLogin({"x"}, [&shortHeight](TfrmLogin* d) {
    QPushButton* options = C<QPushButton>(d, "btnOptions");
    EXPECT_FALSE(C<QGroupBox>(d, "grpBottom")->isVisible());
    EXPECT_EQ(options->text(), "&Options >>");
    shortHeight = d->height();
    options->click();
    // Lets pending layout events resize the dialog before its height is compared.
    QApplication::processEvents();
    EXPECT_TRUE(C<QGroupBox>(d, "grpBottom")->isVisible());
    EXPECT_EQ(options->text(), "&Options <<");
    EXPECT_GT(d->height(), shortHeight);
    C<QPushButton>(d, "btnOk")->click();
  });
  ASSERT_TRUE(r.ok);
  // Ok records that the group was left shown.
  EXPECT_EQ(ReadSetting("ShowLoginOption", ""), "Yes");
}

TEST(LoginDialog, EscapeAndCloseBoxCancel) {
  // The first pass sends Escape to the user box, the second closes the window; both must act as
  // Cancel.
  for (bool escape : {true, false}) {
    // Each pass resets the settings, so the second does not see anything left by the first.
    resetLoginSettings("keep", "kept");
    const TLoginResult r = runLogin({"keep"}, [escape](TfrmLogin* d) {
      C<QLineEdit>(d, "txtUID")->setText("other");
      if (escape) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(C<QLineEdit>(d, "txtUID"), &esc);
      } else {
        d->close();
      }
    });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.uid, "untouched");
    // The edited user "other" is neither returned nor stored.
    EXPECT_EQ(ReadSetting("User", ""), "kept");
  }
}

// While the data source editor is open the dialog cannot close; a data source added there is in
// the list when the editor closes.
TEST(LoginDialog, DataSourceEditorWhileTheDialogIsOpen) {
  resetLoginSettings();
  QString dbPath;
  const QString existing = NewSqliteDsn(&dbPath, "mgr");
  // The id modulo 100000 has at most 5 digits. "Korvel Added " is 13 characters, so the name is at
  // most 18, well under the 33 characters refused below.
  const QString added = "Korvel Added " + QString::number(QCoreApplication::applicationPid() % 100000);
  QStringList listAfter;
  bool closedWhileOpen = false;
  const TLoginResult r = runLogin({existing}, [&](TfrmLogin* d) {
    C<QPushButton>(d, "btnStartOdbcMgr")->click();
    // adminRunning stays true while the editor is open, and the dialog refuses to close in that
    // state.
    EXPECT_TRUE(d->adminRunning);
    TfrmOdbcMgr* mgr = d->OdbcManager();
    ASSERT_TRUE(mgr);
    EXPECT_TRUE(mgr->isVisible());
    // Ok, Cancel, Escape and the close box are refused, each with the box.
    C<QPushButton>(d, "btnOk")->click();
    C<QPushButton>(d, "btnCancel")->click();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(d, &esc);
    d->close();
    // Read straight after close(); the dialog is expected to be still visible.
    closedWhileOpen = !d->isVisible();
    EXPECT_EQ(Prompts().AskedTexts(), QStringList({TerminateText, TerminateText, TerminateText, TerminateText}));

    // A new data source in the editor.
    C<QPushButton>(mgr, "btnNew")->click();
    C<QLineEdit>(mgr, "txtName")->setText(added);
    QComboBox* drivers = C<QComboBox>(mgr, "cmbDriver");
    drivers->setCurrentIndex(drivers->findText("SQLite3"));
    // Attributes are entered one per line as Key=value, using the database file made with the
    // existing source.
    C<QPlainTextEdit>(mgr, "txtAttributes")->setPlainText("Database=" + dbPath + "\nDescription=made in the editor");
    C<QPushButton>(mgr, "btnSave")->click();
    // After Save, the editor has the new data source selected.
    EXPECT_EQ(mgr->CurrentDataSource(), added);
    C<QPushButton>(mgr, "btnClose")->click();
    // Lets the dialog react to the editor closing: adminRunning clears and the new name shows up
    // in its list.
    QApplication::processEvents();
    EXPECT_FALSE(d->adminRunning);
    QComboBox* dsn = C<QComboBox>(d, "cmbDSN");
    for (int i = 0; i < dsn->count(); ++i)
      listAfter << dsn->itemText(i);
    dsn->setCurrentIndex(dsn->findText(added));
    C<QLineEdit>(d, "txtUID")->setText("u");
    // Ok with the new data source chosen makes it r.dsn.
    C<QPushButton>(d, "btnOk")->click();
  });
  EXPECT_FALSE(closedWhileOpen);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(listAfter.contains(added)) << listAfter.join(", ").toStdString();
  EXPECT_TRUE(listAfter.contains(existing));
  EXPECT_EQ(r.dsn, added);
  // The data source works.
  TDirectDB db(nullptr, "u", "", added, true);
  EXPECT_TRUE(db.IsConnected());
  TOdbcInstaller::RemoveUserDataSource(added, nullptr);
}

// ---- The data source store ---------------------------------------------------------------------

TEST(DataSourceStore, DriversAndRoundTrip) {
  // The tests below rely on a driver registered as SQLite3.
  const QStringList drivers = TOdbcInstaller::InstalledDrivers();
  EXPECT_TRUE(drivers.contains("SQLite3")) << drivers.join(", ").toStdString();
  EXPECT_FALSE(TOdbcInstaller::DriverAttribute("SQLite3", "Driver").isEmpty());

  TDataSourceDef def;
  def.Name = "Store Round Trip";
  def.Driver = "SQLite3";
  // The Description holds "=" and ";" and must come back unchanged.
  def.Attributes = {{"Database", TestTmpDir() + "/rt.db"}, {"Description", "a = b; c"}, {"Timeout", "100"}};
  QString error;
  // An empty old name means a new source. Later calls pass the old name to replace it or rename
  // it.
  ASSERT_TRUE(TOdbcInstaller::WriteUserDataSource(def, QString(), &error)) << error.toStdString();
  TDataSourceDef back;
  ASSERT_TRUE(TOdbcInstaller::ReadUserDataSource(def.Name, back));
  EXPECT_EQ(back.Driver, "SQLite3");
  EXPECT_EQ(back.Attributes, def.Attributes);
  QStringList fromManager;
  // The driver manager's own list also shows the new source, so both read the same file.
  TDirectDB::GetDataSourceList(&fromManager);
  EXPECT_TRUE(fromManager.contains(def.Name));

  // Written again with fewer attributes: the old ones are gone. Renamed: the old name is gone.
  def.Attributes = {{"Database", TestTmpDir() + "/rt.db"}};
  // Writing under the same name replaces the attribute list as a whole, so 3 attributes become 1.
  ASSERT_TRUE(TOdbcInstaller::WriteUserDataSource(def, def.Name, &error));
  ASSERT_TRUE(TOdbcInstaller::ReadUserDataSource(def.Name, back));
  EXPECT_EQ(back.Attributes.size(), 1);
  const QString oldName = def.Name;
  def.Name = "Store Renamed";
  // A new def.Name together with the old name moves the entry, and the old name disappears.
  ASSERT_TRUE(TOdbcInstaller::WriteUserDataSource(def, oldName, &error)) << error.toStdString();
  EXPECT_FALSE(TOdbcInstaller::UserDataSources().contains(oldName));
  EXPECT_TRUE(TOdbcInstaller::UserDataSources().contains("Store Renamed"));

  // Everything went to this program's own data-source file.
  QFile f(qEnvironmentVariable("ODBCINI"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("[Store Renamed]"));

  ASSERT_TRUE(TOdbcInstaller::RemoveUserDataSource("Store Renamed", &error));
  EXPECT_FALSE(TOdbcInstaller::UserDataSources().contains("Store Renamed"));
  // Removing a source that is already gone fails.
  EXPECT_FALSE(TOdbcInstaller::RemoveUserDataSource("Store Renamed", &error));
}

TEST(DataSourceStore, InvalidNamesAndAttributesAreRefused) {
  // The refused names are: empty, blank, containing '[' or '=', 33 characters long, with a leading
  // space, or spanning two lines. Each write fails and sets an error.
  for (const QString& name : {QString(""), QString("  "), QString("a[b"), QString("x=y"), QString(33, 'n'),
                              QString(" lead"), QString("two\nlines")}) {
    TDataSourceDef def;
    def.Name = name;
    def.Driver = "SQLite3";
    QString error;
    EXPECT_FALSE(TOdbcInstaller::WriteUserDataSource(def, QString(), &error)) << name.toStdString();
    EXPECT_FALSE(error.isEmpty());
  }
  // Blank lines and spaces around '=' are accepted. A line with no '=', an empty key, a bracketed
  // key, a Driver key, and two keys differing only in case are refused.
  struct Case {
    QString text;
    bool ok;
  } cases[] = {
      {"Database=/tmp/a.db\n\nPort = 5432", true},
      {"no equals sign", false},
      {"=value", false},
      {"[evil]=x", false},
      {"Driver=/lib/other.so", false},
      {"A=1\na=2", false},
  };
  for (const Case& c : cases) {
    QList<QPair<QString, QString>> attributes;
    QString error;
    EXPECT_EQ(TOdbcInstaller::ParseAttributes(c.text, attributes, &error), c.ok) << c.text.toStdString();
    if (!c.ok) {
      // Every refusal names the offending line.
      EXPECT_TRUE(error.startsWith("Line ")) << error.toStdString();
    }
  }
  // A value that would start a section of its own never reaches the file.
  TDataSourceDef def;
  def.Name = "Store Injection";
  def.Driver = "SQLite3";
  // The value holds newlines and a section header. The whole write is refused, so no Injected
  // section appears.
  def.Attributes = {{"Database", "x\n[Injected]\nDriver=SQLite3"}};
  EXPECT_FALSE(TOdbcInstaller::WriteUserDataSource(def, QString(), nullptr));
  EXPECT_FALSE(TOdbcInstaller::UserDataSources().contains("Injected"));
}

TEST(DataSourceStore, EditorRemovesAfterConfirmation) {
  const QString dsn = NewSqliteDsn(nullptr, "rm");
  Prompts().Clear();
  // The editor is not shown; its widgets are driven directly.
  TfrmOdbcMgr mgr;
  QListWidget* list = C<QListWidget>(&mgr, "lstDataSources");
  const auto found = list->findItems(dsn, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  // Selecting the item loads its driver and attributes into the editor fields.
  list->setCurrentItem(found.first());
  EXPECT_EQ(mgr.CurrentDataSource(), dsn);
  EXPECT_TRUE(C<QPlainTextEdit>(&mgr, "txtAttributes")->toPlainText().startsWith("Database="));
  EXPECT_EQ(C<QComboBox>(&mgr, "cmbDriver")->currentText(), "SQLite3");
  // AnswerBox sets the reply to the next confirmation. No keeps the source; Yes removes it from
  // the store and from the list.
  Prompts().AnswerBox(mrNo);
  C<QPushButton>(&mgr, "btnRemove")->click();
  EXPECT_TRUE(TOdbcInstaller::UserDataSources().contains(dsn));
  Prompts().AnswerBox(mrYes);
  C<QPushButton>(&mgr, "btnRemove")->click();
  EXPECT_FALSE(TOdbcInstaller::UserDataSources().contains(dsn));
  EXPECT_TRUE(list->findItems(dsn, Qt::MatchExactly).isEmpty());

  // A bad attribute line is reported and nothing is written.
  Prompts().Clear();
  C<QPushButton>(&mgr, "btnNew")->click();
  C<QLineEdit>(&mgr, "txtName")->setText("Editor Bad");
  C<QPlainTextEdit>(&mgr, "txtAttributes")->setPlainText("Database");
  // Save is called directly so its result can be read. "Database" has no '=', so there is one
  // error box and no write.
  EXPECT_FALSE(mgr.btnSaveClick());
  EXPECT_EQ(Prompts().Asked().size(), 1);
  EXPECT_EQ(Prompts().Asked()[0].Kind, TBoxKind::Error);
  EXPECT_FALSE(TOdbcInstaller::UserDataSources().contains("Editor Bad"));
}

// ---- Connecting through the dialog ----------------------------------------------------------------

TEST(LoginConnect, SqliteThroughTheDialog) {
  const QString dsn = NewSqliteDsn();
  resetLoginSettings(dsn, "");
  // With the handler set, a TDirectDB built without a data source opens the login dialog to get
  // one.
  TDirectDB::LoginHandler = &TfrmLogin::Execute;
  WhenReady<TfrmLogin>([](TfrmLogin* d) {
    C<QComboBox>(d, "cmbPluginList")->setCurrentIndex(C<QComboBox>(d, "cmbPluginList")->findText("SQLite"));
    C<QPushButton>(d, "btnOk")->click();
  });
  // The connection takes the stored data source and the type picked in the dialog.
  TDirectDB db(nullptr, true);
  EXPECT_TRUE(db.IsConnected());
  EXPECT_EQ(db.GetDSN(), dsn);
  EXPECT_EQ(db.GetConnOptions().pluginAlias, "SQLite");

  // Cancelled: not connected.
  WhenReady<TfrmLogin>([](TfrmLogin* d) { C<QPushButton>(d, "btnCancel")->click(); });
  TDirectDB cancelled(nullptr, true);
  EXPECT_FALSE(cancelled.IsConnected());
}

TEST(LoginConnect, PostgresWithUserAndPassword) {
  // The rest of the test runs only when a PostgreSQL server is available.
  KORVEL_REQUIRE_PG();
  const TPgInfo pg = PgInfo();
  resetLoginSettings(pg.Dsn, "");
  TDirectDB::LoginHandler = &TfrmLogin::Execute;
  WhenReady<TfrmLogin>([&pg](TfrmLogin* d) {
    EXPECT_EQ(C<QComboBox>(d, "cmbDSN")->currentText(), pg.Dsn);
    C<QLineEdit>(d, "txtUID")->setText(pg.User);
    C<QLineEdit>(d, "txtPWD")->setText(pg.Password);
    // The unchecked AutoCommit reaches the connection options and is stored as "0" in the data
    // source's key.
    C<QCheckBox>(d, "chkAutoCommit")->setChecked(false);
    C<QPushButton>(d, "btnOk")->click();
  });
  TDirectDB db(nullptr, true);
  EXPECT_TRUE(db.IsConnected());
  EXPECT_FALSE(db.GetConnOptions().autoCommit);
  EXPECT_EQ(ReadSetting("User", ""), pg.User);
  EXPECT_EQ(dsnKey(pg.Dsn).value("AutoCommit"), "0");
  // The password typed in the dialog is absent from the store file.
  EXPECT_FALSE(storeText().contains(pg.Password));
}

TEST(LoginDialog, DataSourceListReadAgainKeepsTheChoiceByName) {
  resetLoginSettings();
  const QString tag = QString::number(QCoreApplication::applicationPid() % 100000);
  const QString chosen = "Korvel Keep M " + tag;
  // "A" sorts before "M", so once it is registered the chosen source moves down one place. The
  // selection must follow the name, not the index.
  const QString before = "Korvel Keep A " + tag; // sorts before the choice once it exists
  RegisterDsn(chosen, {"Driver=SQLite3", "Database=" + TestTmpDir() + "/keep.db"});
  QString current, afterRemoval = "untouched";
  int indexAfterRemoval = 0;
  // An empty list is passed; RefreshDataSources loads the registered sources into the combo.
  runLogin({}, [&](TfrmLogin* d) {
    d->RefreshDataSources();
    QComboBox* dsn = C<QComboBox>(d, "cmbDSN");
    dsn->setCurrentIndex(dsn->findText(chosen));
    ASSERT_EQ(dsn->currentText(), chosen);
    RegisterDsn(before, {"Driver=SQLite3", "Database=" + TestTmpDir() + "/keep2.db"});
    d->RefreshDataSources();
    current = dsn->currentText();
    // A choice that is gone is no choice.
    TOdbcInstaller::RemoveUserDataSource(chosen, nullptr);
    d->RefreshDataSources();
    indexAfterRemoval = dsn->currentIndex();
    afterRemoval = dsn->currentText();
    C<QPushButton>(d, "btnCancel")->click();
  });
  EXPECT_EQ(current, chosen);
  EXPECT_EQ(indexAfterRemoval, -1);
  EXPECT_EQ(afterRemoval, QString());
  // The chosen source was already removed inside the dialog; only the other one remains to clear.
  TOdbcInstaller::RemoveUserDataSource(before, nullptr);
}

// ---- A login asked for with a purpose --------------------------------------------------------------

TEST(LoginDialog, APurposeIsInTheCaptionWithTheDataSourceAskedFor) {
  struct Case {
    const char* what;
    QString purpose, dsn, uid, pwd;
    QString title, shownDsn, shownUser, connStr; // connStr: "" when not in connection-string mode
    QString alias = {}, shownType = {};          // the type coming in; the type shown ("": not checked)
  };
  // Without a purpose the title is plain and the last choice "Beta" is shown in place of the given
  // "alpha". With a purpose, the given source and user are shown, and a connection string loses
  // its PWD pair, so "DSN=alpha;PWD=secret;" shows as "DSN=alpha;".
  const QList<Case> cases = {
      {"an ordinary login shows the last choice", "", "alpha", "", "", "ODBC Data Source", "Beta", "last", ""},
      {"a side of a transfer shows its own data source", "transfer source", "alpha", "", "",
       "ODBC Data Source (transfer source)", "alpha", "last", ""},
      {"and its own user", "transfer target", "beta2", "owner", "pw", "ODBC Data Source (transfer target)", "beta2",
       "owner", ""},
      {"a connection string without its password", "transfer source", "DSN=alpha;PWD=secret;", "-1", "-1",
       "ODBC Data Source (transfer source)", "Beta", "last", "DSN=alpha;"},
      {"nothing known: the last choice", "transfer target", "", "", "", "ODBC Data Source (transfer target)", "Beta",
       "last", ""},
      {"a data source that is not defined is named", "first database", "Gone Away", "", "",
       "ODBC Data Source (first database)", "Gone Away", "last", ""},
      {"with the type its values were kept with", "second database", "alpha", "", "",
       "ODBC Data Source (second database)", "alpha", "last", "", "SQLite", "SQLite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with "Beta" as the last data source and "last" as the user.
    resetLoginSettings("Beta", "last");
    QString title, shownDsn, shownUser, connStr, shownType;
    TfrmLogin dialog;
    // The purpose is set before ShowLogin, which puts it in parentheses in the caption.
    dialog.SetPurpose(c.purpose);
    WhenReady<TfrmLogin>([&](TfrmLogin* d) {
      title = d->windowTitle();
      shownType = C<QComboBox>(d, "cmbPluginList")->currentText();
      shownDsn = C<QComboBox>(d, "cmbDSN")->currentText();
      shownUser = C<QLineEdit>(d, "txtUID")->text();
      if (C<QCheckBox>(d, "chkShowConnStr")->isChecked())
        connStr = C<QPlainTextEdit>(d, "txtConnStr")->toPlainText();
      // Checked in every case, including those that pass a password in.
      EXPECT_TRUE(C<QLineEdit>(d, "txtPWD")->text().isEmpty()) << "a password is never shown";
      C<QPushButton>(d, "btnCancel")->click();
    });
    QString dsn = c.dsn, uid = c.uid, pwd = c.pwd;
    TConnOptions options;
    options.pluginAlias = c.alias;
    EXPECT_FALSE(dialog.ShowLogin({"beta2", "Beta", "alpha"}, dsn, uid, pwd, options));
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(shownDsn, c.shownDsn);
    EXPECT_EQ(shownUser, c.shownUser);
    EXPECT_EQ(connStr, c.connStr);
    // The type is compared only where a case names one.
    if (!c.shownType.isEmpty())
      EXPECT_EQ(shownType, c.shownType);
  }
}

TEST(LoginConnect, ATransferSideAsksOnlyForWhatItsValuesLack) {
  // The last choice in the dialog is another data source.
  const QString sqlite = NewSqliteDsn();
  // The last choice is a different SQLite source, so the test can tell whether the given values or
  // the stored choice were used.
  resetLoginSettings(NewSqliteDsn(), "someone");
  // Values that connect as they stand (no user): no dialog; none is registered, so one would fail.
  TDirectDB::LoginHandler = nullptr;
  TDirectDB given(nullptr, "", "", sqlite, true, TDirectDB::TAskWhenLacking{"transfer source"});
  EXPECT_TRUE(given.IsConnected());
  EXPECT_EQ(given.GetDSN(), sqlite);

  KORVEL_REQUIRE_PG();
  // A template without the password: the dialog says the side and shows its data source and user.
  const TPgInfo pg = PgInfo();
  TDirectDB::LoginHandler = &TfrmLogin::Execute;
  QString title, shownDsn, shownUser;
  WhenReady<TfrmLogin>([&](TfrmLogin* d) {
    title = d->windowTitle();
    shownDsn = C<QComboBox>(d, "cmbDSN")->currentText();
    shownUser = C<QLineEdit>(d, "txtUID")->text();
    C<QLineEdit>(d, "txtPWD")->setText(pg.Password);
    C<QPushButton>(d, "btnOk")->click();
  });
  // The user and data source are given but the password is empty. The dialog opens with those
  // values filled in, and only the password is typed.
  TDirectDB asked(nullptr, pg.User, "", pg.Dsn, true, TDirectDB::TAskWhenLacking{"transfer target"});
  // The handler is cleared so later tests do not inherit it.
  TDirectDB::LoginHandler = nullptr;
  EXPECT_TRUE(asked.IsConnected());
  EXPECT_EQ(title, "ODBC Data Source (transfer target)");
  EXPECT_EQ(shownDsn, pg.Dsn);
  EXPECT_EQ(shownUser, pg.User);
  // Prompts were last cleared by resetLoginSettings, so this checks that the first, password-less
  // try showed no box.
  EXPECT_TRUE(Prompts().Asked().isEmpty()) << "the failed first try shows no box";
}

TEST(LoginConnect, TheStoredConnectionStringKeepsNothingOfAPassword) {
  // A connection string is stored without its password whether or not it connects, and whether
  // or not the drivers could read it one way only (each password holds "Tok").
  TDirectDB::LoginHandler = nullptr;
  const struct {
    const char* conn;
    const char* stored;
  } cases[] = {
      {"DSN=korvel-no-such-source;UID=u;PWD={Tok;x};Timeout=5", "DSN=korvel-no-such-source;UID=u;Timeout=5"},
      {"DSN=korvel-no-such-source;UID=u;PWD={Tok9abc;Tail=Tok9tail", "DSN=korvel-no-such-source;UID=u"},
      {"DSN=korvel-no-such-source;UID=u;PWD={Tok16}x;Tok16c}", "DSN=korvel-no-such-source;UID=u"},
      {"DSN=korvel-no-such-source;UID=u;PWD=Tok\\;z", "DSN=korvel-no-such-source;UID=u"},
      {"DSN=korvel-no-such-source;PWD={Tok;UID=Tok}};Tok};UID=u;Timeout=5;", "DSN=korvel-no-such-source;UID=u;Timeout=5;"},
      {"DSN={korvel-no}};such};PWD={}}Tok}}};UID=u", "DSN={korvel-no}};such};UID=u"},
  };
  // For each string, the stored copy drops the PWD pair. A braced value such as "{Tok;x}" goes
  // whole and ";Timeout=5" stays; "}}" inside braces counts as part of the value. When the value's
  // end cannot be found, as with an unclosed brace or "\;", everything from PWD on is dropped.
  for (const auto& c : cases) {
    resetLoginSettings();
    // "-1" for user and password marks the third argument as a full connection string; the source
    // named in it does not exist, so none connect.
    TDirectDB db(nullptr, "-1", "-1", c.conn, true);
    EXPECT_FALSE(db.IsConnected()) << c.conn;
    EXPECT_EQ(ReadSetting("ConnString", "unset"), QString::fromLatin1(c.stored)) << c.conn;
    EXPECT_FALSE(storeText().contains("Tok")) << c.conn;
  }
}
