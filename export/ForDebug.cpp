/*
 * Shows an export template's values as text in a dialog. Button3 reads the file named in
 * txtKetFile, takes its transfer values and lists them in txtAnswer, one per line; Button2 closes
 * the dialog and Button1 does nothing. Outside DebugMode, passwords are masked and data-source
 * strings lose their password attributes.
 */
#include "export/ForDebug.h"
#include "ui_ForDebug.h"

#include "core/Glob.h"
#include "core/Todbc.h"
#include "export/XferdataFmt.h"

#include <QFileInfo>

// Wires the three buttons. The dialog owns ui and deletes it in its destructor.
TfrmDebug::TfrmDebug(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmDebug) {
  ui->setupUi(this);
  connect(ui->Button3, &QPushButton::clicked, this, &TfrmDebug::Button3Click);
  connect(ui->Button1, &QPushButton::clicked, this, &TfrmDebug::Button1Click);
  connect(ui->Button2, &QPushButton::clicked, this, &TfrmDebug::Button2Click);
}

TfrmDebug::~TfrmDebug() { delete ui; }

void TfrmDebug::Button3Click() {
  const QString fileName = ui->txtKetFile->text();
  // A missing file ends with a message before any read is tried.
  if (!QFileInfo::exists(fileName)) {
    ShowInfo(QStringLiteral("File does not exist"));
    return;
  }
  TExpFmt fmt(fileName, TExpFmt::KindTable);
  if (!fmt.ReadFromFile()) {
    ShowInfo(QStringLiteral("Error reading the KET file"));
    return;
  }
  QString user, password, dsn, targetUser, targetPassword, targetDsn, table, owner, sourceSQL, targetSQL;
  fmt.GetTransferInfo(user, password, dsn, targetUser, targetPassword, targetDsn, table, owner, sourceSQL, targetSQL);
  // A template read as a text template has no target login, so those three values are cleared and
  // shown empty.
  if (fmt.GetKind() == TExpFmt::KindText) {
    targetUser.clear();
    targetPassword.clear();
    targetDsn.clear();
  }
  // Outside debug mode a password is not shown, not even its length, nor the password of a data
  // source given as a connection string.
  auto shown = [](const QString& secret) { return DebugMode || secret.isEmpty() ? secret : QStringLiteral("********"); };
  auto shownSource = [](const QString& source) { return DebugMode ? source : RemovePasswordAttributes(source); };
  // The " " lines leave a gap between the login values and the two statements, and each statement
  // stands on the lines below its own label.
  ui->txtAnswer->setPlainText(QStringList{QStringLiteral("Source UID: ") + user,
                                          QStringLiteral("Source PWD: ") + shown(password),
                                          QStringLiteral("Source DSN: ") + shownSource(dsn),
                                          QStringLiteral("Target UID: ") + targetUser,
                                          QStringLiteral("Target PWD: ") + shown(targetPassword),
                                          QStringLiteral("Target DSN: ") + shownSource(targetDsn),
                                          QStringLiteral("Output Table: ") + table,
                                          QStringLiteral("Output Owner: ") + owner,
                                          QStringLiteral(" "),
                                          QStringLiteral("Source SQL: "),
                                          sourceSQL,
                                          QStringLiteral(" "),
                                          QStringLiteral("Target SQL: "),
                                          targetSQL}
                                  .join(u'\n'));
}

void TfrmDebug::Button1Click() {}

void TfrmDebug::Button2Click() { close(); }
