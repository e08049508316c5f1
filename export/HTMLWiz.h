#pragma once
// TfrmHTML, the Web Publishing Wizard: publishes the query of a query window as linked HTML pages.
// The user picks an existing HTML export template (".het") or builds a new one page by page
// (include files and page size, the snippets of header cells, rows and columns, link images,
// target folder and file prefix), chooses to run it, save it, or both, and finishes; the run is a
// TXFerHTMLData with the wizard as its progress window (WM_JOB_STATUS updates lblProgress2).
//
// The query window makes the wizard with itself as owner, calls Execute with its SQL and its
// connection, and frees it when Execute returns. The connection is borrowed: a run uses it when
// the template names the same data source and user id, else the writer opens (and frees) the
// template's own side, asking only for what its login lacks ("HTML publishing"). A run that
// fails leaves the wizard open on its summary with the reason in the status bar, also when its
// template was saved first.
// The setting "LastHET" names the last template saved and preselects it at the next start.
//
// One run at a time: while it is in progress Finish starts nothing and the wizard does not close.
// Everything runs on the GUI thread.
#include "export/Htmlexp.h"
#include "platform/Messages.h"
#include "platform/Prompts.h"

#include <QDialog>

class QAbstractButton;
class QWidget;
class TDirectDB;

namespace Ui {
class TfrmHTML;
}

class TfrmHTML : public QDialog, public TMessageTarget {
  Q_OBJECT
public:
  explicit TfrmHTML(QWidget* owner = nullptr);
  ~TfrmHTML() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmHTML* ui;
  TFileRequest dlgOpenTemplate;
  TFileRequest dlgOpenInclude;
  TFileRequest dlgSaveTemplate;

  // Prepares the pages for sql and the connection (borrowed) and shows the wizard modally.
  void Execute(const QString& sql, TDirectDB* connection);

  // ---- Handlers, named as the form binds them
  void btnNextClick();
  void btnBackClick();
  void btnCloseClick();
  void btnFinishClick();
  // For btnNewTemplate and btnExistingTemplate.
  void btnExistingTemplateClick(QAbstractButton* sender);
  void btnBrowseTemplateFileClick();
  // For btnHeaderBrowse (tag 1) and btnFooterBrowse (tag 2).
  void btnHeaderBrowseClick(QAbstractButton* sender);
  void btnBrowseTargetLocClick();
  // For the three save buttons.
  void btnRunOnlyClick(QAbstractButton* sender);
  void btnSaveTmplateBrowsClick();
  void chkPagesClick();
  void chkAltPropClick();
  void btnViewSQLClick();

  // ---- Inner operations
  // Moves one page on (forward) or back.
  void ChangePage(bool forward);
  void SetDefaults();
  // Writes the default include files where the named ones do not exist.
  void CreateIncludeFiles();
  void TemplateToForm();
  void FormToTemplate();
  void ShowSummary();

  const THTMLFmt& Template() const { return m_template; }
  QString SQL() const { return m_sql; }
  bool Running() const { return m_running; }

  qintptr WndProc(TMessage& msg, bool& handled) override;

protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

public slots:
  void reject() override;

private:
  void ShowPage(QWidget* page);
  // Whether the edit's text fits the template's field; else says so, shows its tab and focuses it.
  bool CheckFits(class QLineEdit* edit, THTMLField field, QWidget* tab = nullptr);
  // A snippet that must hold "::DATA" and does not: the error box, its tab shown, its edit focused.
  bool CheckSnippet(class QLineEdit* edit, const QString& message, QWidget* tab);
  void EnableButtons(bool back, bool next, bool finish);
  bool ImagesWanted() const;

  THTMLFmt m_template;
  QString m_sql;
  QString m_userId;
  QString m_password;
  QString m_dsn;
  TDirectDB* m_connection = nullptr; // borrowed
  bool m_running = false;
};
