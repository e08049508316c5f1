#pragma once
// The login dialog: a data source with user id and password, or a complete connection string;
// the connection options; and the database type (a plug-in alias or "Generic ODBC"). It remembers
// the last choices in the settings (the password never) and keeps the options and the database
// type per data source. "ODBC Mgr." opens the data source editor; while that is open the dialog
// cannot be closed, and its data source list is read again when the editor closes.
#include "core/Todbc.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class TfrmOdbcMgr;

namespace Ui {
class TfrmLogin;
}

class TfrmLogin : public QDialog {
  Q_OBJECT
public:
  explicit TfrmLogin(QWidget* owner = nullptr);
  ~TfrmLogin() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmLogin* ui;

  // Runs the dialog modally. True after Ok with the outputs filled: in connection-string mode
  // dsn is the connection string and userID and password are both "-1"; otherwise the texts of
  // the data source, user and password boxes. False after Cancel, Escape or the close box, with
  // the outputs untouched. With a purpose (SetPurpose) and a dsn coming in, the dialog shows that
  // data source (or connection string, without its password), the user and the database type
  // (options.pluginAlias, when not empty) coming in, in place of the last ones chosen; a data
  // source that is not defined is named first in the list.
  bool ShowLogin(const QStringList& dataSources, QString& dsn, QString& userID, QString& password,
                 TConnOptions& options);
  // The login dialog as TDirectDB asks for it (TDirectDB::LoginHandler): creates the dialog over
  // the active window with the purpose of the login (TDirectDB::LoginPurpose), runs ShowLogin and
  // frees it.
  static bool Execute(const QStringList& dataSources, QString& dsn, QString& userID, QString& password,
                      TConnOptions& options);

  // What the login is for ("transfer source", "transfer target"; "" for an ordinary login): the
  // caption says it, "ODBC Data Source (transfer source)".
  void SetPurpose(const QString& purpose);

  void ShowOptions(bool hide);
  void SetConnStrMode(bool on);
  void LoadDatabaseTypes();
  void RefreshDataSources();
  // Opens the data source editor (in place of the system's ODBC administrator).
  void RunODBCAdministrator();
  // The data source editor while it is open.
  TfrmOdbcMgr* OdbcManager() const;

  QString storedAlias;
  bool adminRunning = false;

  // The largest connection string the dialog returns.
  static constexpr int MaxConnStrLength = 1023;

public slots:
  void reject() override;

protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void btnOkClick();
  void btnCancelClick();
  void btnOptionsClick();
  void btnStartOdbcMgrClick();
  void chkShowConnStrClick();
  void cmbDSNClick();
  void chkAutoCommitClick(QCheckBox* box);
  void txtConnStrChange();
  void FormActivate();
  // Sets the option boxes and storedAlias from the data source's key; without a key, when
  // resetMissing, auto-commit on, server-side cursor off and no stored alias.
  void ReadDataSourceOptions(const QString& dsn, bool resetMissing);
  void SelectStoredAlias();
  void FillDataSources(const QStringList& dataSources);

  bool m_shown = false;
  QString m_purpose;
  int m_optionsTag = 0;
  QPointer<TfrmOdbcMgr> m_odbcMgr;
};
