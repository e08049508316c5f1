#pragma once
// TfrmSPWizard ("Stored Procedure Wizard"): calls one stored procedure of a query window's data
// source.
//
// doModal builds the call text from the procedure's parameters in the catalog, lets the user
// type the input values (in the parameter grid; "$$NULL" for a NULL) and edit the call text,
// prepares and binds the call on the borrowed connection's main statement and executes it on a
// ManualThread (task SPThreadTwo). WM_STATEMENT_DONE brings the outcome back to the GUI thread:
// the first result set goes into the result grid and the output values into the parameter grid, in
// red.
//
// The call text is the one the connected driver runs: the ODBC call escape ("{call owner.name(?)}",
// "{?=call ...}" with a return value), owner and name quoted apart through the connection's
// TSqlText. On PostgreSQL a procedure is run with "CALL owner.name(?)" and a function with a return
// value with "SELECT owner.name(?)" (psqlODBC refuses "{?=call}"): the return value then comes
// back as the first column of the result and is shown in its parameter row; a function that gives
// rows and no output value runs as "SELECT * FROM owner.name(?)", and so does a function with an
// output value of a date, time or uuid type (its input and input/output values as the markers):
// its output values then come back as the columns of its one row. A call that is a query is read
// through TDirectDB::ShownQuery, as the query window reads results: dates and times as the server
// writes them (infinity, years past 9999, BC), not as psqlODBC's date structure holds them; for the
// same reason a date or time input value goes to PostgreSQL as text, which the server reads. A
// procedure's output values come through the driver's reading. Input values are
// bound whole (up to MaxValueBuffer bytes); output values get buffers sized from the parameter's
// column size (at least OutputBuffer bytes, at most MaxValueBuffer), and a value longer than its
// buffer is shown marked as cut, with the status bar saying how much came back. One call at a time: while one runs, Execute starts nothing and the wizard does not close.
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
  bool cut = false;    // the value came back longer than its buffer: only its start is shown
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
  // The least buffer for a value that comes back (drivers report small sizes for unbounded text).
  static constexpr qint64 OutputBuffer = 1 << 16;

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
  // The statement part of the call text (no comments), as the connected driver runs it; outputsRow
  // (when given) says whether it is a select whose row holds the output values.
  QString CallStatement(TDBProcs* proc, bool returnValue, const QString& markers, bool parens,
                        bool* outputsRow = nullptr) const;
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
  bool eventFilter(QObject* watched, QEvent* e) override;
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
  QString callStatement;  // the statement buildCallText wrote
  QString shownCallText;  // the editor's text right after it was given the call text
  QString cutMessage; // the status text after a call whose values were cut
  bool returnInResult = false; // the running call brings its return value as a result column
  bool outputsInResult = false; // the running call brings its output values as its result's row
  bool outputsAsRow = false;    // callStatement is a select whose row holds the output values
};
