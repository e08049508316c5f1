#pragma once
// TfrmDataDiff: the data comparison wizard ("Data Diff Wizard"). Seven pages: a new or an existing
// template; the two connections with their nicknames and schemas; the filter of the common-table
// fetch; the tables with their columns and key columns; the report options; a summary; run and/or
// save the template (.ddt).
//
// The wizard owns one TDataDifferentiator (the comparer), and with it both connections and every
// table holder the user touched or a template brought; all end with the wizard. The common-table
// fetch and a run happen inside button handlers on the GUI thread and pump messages: during the
// fetch the table list ignores clicks and "Stop !" ends the fetch; during a run only the Stop button
// acts (every other control is disabled) and closing the wizard waits until the run has ended.
// Progress arrives as WM_PROGRESS_TEXT from the comparer.
#include "compare/gui/DiffWizard.h"

#include <memory>

class QListWidgetItem;
class TDataDifferentiator;
class TDFTableHolder;
class TDirectDB;

namespace Ui {
class TfrmDataDiff;
}

class TfrmDataDiff : public TDiffWizard {
  Q_OBJECT
public:
  explicit TfrmDataDiff(QWidget* owner = nullptr);
  ~TfrmDataDiff() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmDataDiff* ui;

  // The template name goes into the template box. Unless noDialog, shows the template page
  // (Existing down when a name is given) and runs the wizard modally; returns the dialog's result.
  int doModal(const QString& templateFileName, bool noDialog);
  // Creates the wizard over owner, runs it on the template (or none) and frees it.
  static void Open(QWidget* owner, const QString& templateFileName);

  TDataDifferentiator* engine() const { return m_engine.get(); }
  bool isFetching() const { return m_fetching; }
  TDFTableHolder* currentHolder() const { return m_current; }

  // The page handlers, named as the layout's buttons.
  void btnBackClick();
  void btnNextClick();
  void btnFinishClick();
  void btnTogglePkClick();
  void btnToggleFieldClick();
  void btnFetchTableStopClick();
  void lstTablesClick();

  // The tables of both sides whose columns have the same names, of one object kind, into the table
  // list (A's names).
  void fetchCommonTables(int kind);

  qintptr WndProc(TMessage& msg, bool& handled) override;

protected:
  // Closing waits for the common-table fetch too, which it stops.
  bool mustWait() const override { return m_running || m_fetching; }
  void closeWhileBusy() override { m_fetchStop = true; }

private:
  void showPage(QWidget* page);
  void fillFields();
  void updateFieldStatus();
  void toggleField(bool key);
  // The holder of a table-list item's table (its owner and name) among the comparer's tables,
  // appended (not selected) when missing.
  TDFTableHolder* holderFor(const QListWidgetItem* item);
  // Copies the checks of the table list into the holders; false when the page must stay.
  bool takeTableChoice();
  void writeSummary();

  std::unique_ptr<TDataDifferentiator> m_engine;
  TDFTableHolder* m_current = nullptr;
  bool m_fetching = false;
  bool m_fetchStop = false;
  bool m_templateLoaded = false;
};
