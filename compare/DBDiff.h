#pragma once
// TfrmDBDiff: the schema comparison wizard ("Database Diff"). Six pages: a new or an existing
// template; the two connections with their nicknames and schemas; the objects and options to
// compare with the report file; the HTML options; a summary; run and/or save the template.
//
// The wizard owns one TDifferentiator, and with it both connections; both end with the wizard. A
// run happens inside the Finish handler on the GUI thread: while it pumps messages only the Stop
// button acts (every other control is disabled) and closing the wizard waits until the run has
// ended. Progress arrives as WM_PROGRESS_TEXT from the engine and from the wizard's own connections.
#include "compare/gui/DiffWizard.h"

#include <memory>

class QListWidget;
class TDifferentiator;
class TDirectDB;

namespace Ui {
class TfrmDBDiff;
}

class TfrmDBDiff : public TDiffWizard {
  Q_OBJECT
public:
  explicit TfrmDBDiff(QWidget* owner = nullptr);
  ~TfrmDBDiff() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmDBDiff* ui;

  // A given connection becomes connection A (the wizard owns it from then on); the template name
  // goes into the template box. Unless noDialog, shows the template page (Existing down when a
  // name is given) and runs the wizard modally; returns the dialog's result.
  int doModal(TDirectDB* connection, const QString& templateFileName, bool noDialog);
  // Creates the wizard over owner, runs it on the template (or none) and frees it.
  static void Open(QWidget* owner, const QString& templateFileName);

  TDifferentiator* engine() const { return m_engine.get(); }

  // The page handlers, named as the layout's buttons.
  void btnBackClick();
  void btnNextClick();
  void btnFinishClick();
  void btnBrowse3Click();
  void chkPrimaryObjClick();
  void chkDetailOptionsClick();
  // Copies the check states of the option lists into the engine's options.
  void saveOptions();

  qintptr WndProc(TMessage& msg, bool& handled) override;

private:
  void showPage(QWidget* page);
  void fillPrimaryOptions();
  void fillDetailOptions();
  void prepareHTMLPage();
  void writeSummary();
  void selectSchema(QComboBox* box, const QString& schema);

  std::unique_ptr<TDifferentiator> m_engine;
};
