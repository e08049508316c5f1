#pragma once
// TfrmSPWizard ("Stored Procedure Wizard"): calls one stored procedure of a query window's data
// source.
//
// doModal builds an ODBC call escape from the procedure's parameters in the catalog, lets the user
// type the input values (in the parameter grid; "$$NULL" for a NULL) and edit the call text,
// prepares and binds the call on the borrowed connection's main statement and executes it on a
// ManualThread (task SPThreadTwo). WM_STATEMENT_DONE brings the outcome back to the GUI thread:
// the first result set goes into the result grid and the output values into the parameter grid, in
// red. One call at a time: while one runs, Execute starts nothing and the wizard does not close.
// The connection and the procedure collection are borrowed; the parameter records, their bound
// buffers and the task live for one doModal. GUI thread only, except executeCall (the worker).
#include "core/QueryParam.h"
#include "design/MThreads.h"
#include "platform/Messages.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <vector>

class TDBProcCollection;
class TDBProcs;
class TDirectDB;
class TfrmSPWizard;

namespace Ui {
class TfrmSPWizard;
}

// One row of the parameter grid.
struct SPGridContent {
  QString name;
  QString typeName = QStringLiteral("unknown");
  qint16 kind = 1;
  qint16 sqlType = 0;
  QString value;
  bool output = false; // the value shown came back from the data source
};

// The wizard's task: executes the prepared call.
class SPThreadTwo : public ManualThreadTask {
public:
  explicit SPThreadTwo(TfrmSPWizard* wizard);
  void run() override;

private:
  TfrmSPWizard* wizard;
};

class TfrmSPWizard : public QDialog, public TMessageTarget {
  Q_OBJECT
public:
  // The largest value buffer bound for one parameter.
  static constexpr qint64 MaxValueBuffer = 1 << 20;

  explicit TfrmSPWizard(QWidget* owner);
  ~TfrmSPWizard() override;

  Ui::TfrmSPWizard* ui;

  // Shows the wizard modally for the procedure; an information box when it is not in procs.
  void doModal(const QString& owner, const QString& procName, TDirectDB* db, TDBProcCollection* procs);
  void execute();
  // The worker's part: executes the prepared statement and posts WM_STATEMENT_DONE here.
  void executeCall();
  // The call text for the procedure (creates the parameter records and the rows).
  QString buildCallText(TDBProcs* proc);
  QString convertValue(int index, const QString& value) const;
  bool IsRunning() const { return running; }
  const std::vector<SPGridContent>& Rows() const { return rows; }
  // Types the value of parameter row index (as the grid does).
  void SetValue(int index, const QString& value);

  void btnExecuteClick() { execute(); }
  void btnCloseClick();

  qintptr WndProc(TMessage& msg, bool& handled) override;

protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void reject() override;

private:
  void statementDone(int wParam, const QString& text);
  void showResults();
  void showRows();
  void layoutGrid();

  TDirectDB* db = nullptr;
  TDBProcCollection* procs = nullptr;
  QString procName;
  std::unique_ptr<SPThreadTwo> task;
  std::vector<std::unique_ptr<TQueryParam>> params;
  std::vector<SPGridContent> rows;
  bool running = false;
  bool filling = false;
};
