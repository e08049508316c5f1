#pragma once
// The data source editor that the login dialog's "ODBC Mgr." opens: lists the user's data sources
// and the installed drivers, and adds, edits and removes user data sources (a driver and
// name=value attributes). Closing it emits finished().

#include <QDialog>

namespace Ui {
class TfrmOdbcMgr;
}

class TfrmOdbcMgr : public QDialog {
  Q_OBJECT
public:
  explicit TfrmOdbcMgr(QWidget* owner = nullptr);
  ~TfrmOdbcMgr() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmOdbcMgr* ui;

  // Reads the data sources and drivers again; selects the named data source when given.
  void LoadDataSources(const QString& select = QString());
  // The data source shown ("" while a new one is being made).
  QString CurrentDataSource() const { return m_current; }
  bool IsModified() const { return m_modified; }

  void btnNewClick();
  // Writes the data source shown; true when it was written.
  bool btnSaveClick();
  void btnRemoveClick();
  void btnCloseClick();

public slots:
  void reject() override;

private:
  void lstDataSourcesChange();
  void cmbDriverChange();
  void ShowDataSource(const QString& name);
  void SetModified(bool on);
  // Asks whether unsaved changes may be dropped; true when there are none or the user agrees.
  bool MayDropChanges();

  QString m_current;
  bool m_modified = false;
  bool m_loading = false;
};
