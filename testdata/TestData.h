#pragma once
// TfrmTestData: the test data wizard ("Test data generation"). The query window opens it for one
// table with its own connection (Execute, or Open for the whole create-run-free round), which the
// wizard borrows and never frees. Four pages: a new or an existing template; the rule of every
// column, shown column by column with the column list on the left; the run options; and the last
// page, which runs, runs and saves, or only saves the template, with a summary and, during a run,
// its progress and Cancel.
//
// The wizard owns the table's column and index records, one rule per column (TTDFieldInfo, built
// from the catalog by BuildDefaultRules) and the run options, and the engine (TGenData, made when
// the user first leaves the first page) over them. A run happens on the engine's worker
// (TGenDataThread) on a connection of the engine's own, opened from the login of the borrowed
// connection, or, with an existing template, from the template's own login: the first page
// connects the template's data source ("test data target"), the login dialog asking only for what
// the template lacks, and the rows go there. It reports with WM_JOB_STATUS, which the wizard handles on the GUI thread. While a
// run is in progress every control but Cancel is disabled, nothing the run reads changes, and a
// request to close is kept until the run has ended (TGenDataThread::runEnded).
//
// Only a saved template is written to disk ("Run Only" writes nothing); templates are created
// with mode 0600 by the engine.
#include "platform/Messages.h"
#include "testdata/Tfinfo.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPointer>

#include <memory>

class QListWidgetItem;
class TDBFields;
class TDBIndex;
class TDirectDB;
class TGenData;
class TGenDataThread;

namespace Ui {
class TfrmTestData;
}

class TfrmTestData : public QDialog, public TMessageTarget {
  Q_OBJECT
public:
  explicit TfrmTestData(QWidget* owner = nullptr);
  ~TfrmTestData() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmTestData* ui;

  // Reads the columns and indexes of the table (owner and name apart, as the catalog gives them) on
  // the borrowed connection, builds the default rules, shows the wizard modally and returns when it
  // closes (the dialog's result).
  int Execute(const QString& tableOwner, const QString& tableName, TDirectDB* connection);
  // The same for a table given as one text: split at its first "." where the driver has owners.
  // Callers that hold owner and name apart use the call above.
  int Execute(const QString& table, TDirectDB* connection);
  // The query window's one call: a wizard over owner for the table, freed when it closes.
  static void Open(QWidget* owner, const QString& tableOwner, const QString& tableName, TDirectDB* connection);
  static void Open(QWidget* owner, const QString& table, TDirectDB* connection);

  // What the wizard holds.
  const QList<TTDFieldInfo*>& rules() const { return m_rules; }
  const TDGOptions& options() const { return m_options; }
  const QList<TDBFields*>& columns() const { return m_columns; }
  TGenData* engine() const { return m_engine.get(); }
  QString table() const { return m_table; }
  int currentColumn() const { return m_current; }
  bool isRunning() const { return m_running; }

  // Pages.
  void btnNextClick();
  void btnBackClick();
  void btnGenerateClick();
  void btnCloseClick();
  void btnCancelClick();
  // The column list: a click on another column saves the shown rule first; a double click
  // excludes the column from the INSERT or takes it back.
  void lstMainClick();
  void lstMainDblClick(QListWidgetItem* item);
  // The rule page.
  void btnRandomClick();
  void cmbPredefinedClick();
  void btnNewFormatClick();
  void chkStringMustBeUniqueClick();
  void rdbIntFormatRangeClick();
  void chkAutoNumberClick();
  void rdbPKCharNumericClick();
  void chkPKDateIncTimeClick();
  void rdbSequencialReadClick();
  void btnBrowseClick();
  void btnBrowseTablesClick();
  void btnBrowseFieldsClick();
  // The other pages.
  void btnNewTemplateClick();
  void btnBrowseTemplateFileClick();
  void chkTransactionClick();
  void chkRunIntermQueryClick();
  void btnRunOnlyClick();
  void btnBrowse2Click();
  void btnDebugClick();

  // Shows the rule of the column at index on the rule page.
  void showFormat(int index);
  // Takes the shown rule from the rule page; false (after a box naming the fault) when an entry is
  // not valid: the user stays on the column.
  bool saveFormat();
  void showOptions();
  void saveOptions();
  void fillSummary();
  // The "Pre-Defined Formats:" list, built again after the format editor closed with OK.
  void loadPredefinedFormats();
  void selectPredefinedFormat(const QString& format);
  // The column list (true) or the picture (false) on the left panel.
  void showFieldList(bool list);

  qintptr WndProc(TMessage& msg, bool& handled) override;

public slots:
  void reject() override;
  void done(int result) override;

protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  void changePage(bool forward);
  bool leaveTemplatePage();
  void showPage(QWidget* page);
  void selectColumn(int index);
  void fillFieldsInList();
  void setRunning(bool on);
  void showProgressRow(bool on);
  void runEnded();
  void freeLists();
  void setInputMethodsAvailability(const TTDFieldInfo& rule);
  // "Table Name:" of the another-table page: shows owner and name (kept apart) as one text.
  void showSourceTable(const QString& owner, const QString& name);
  // The table "Table Name:" names: the one shown by showSourceTable while the text is unchanged,
  // else the text looked up in the catalog (FindTableNamedBy). False after an error box when the
  // text names no table or more than one.
  bool sourceTable(QString& owner, QString& name);

  QString m_table;   // owner.name as shown
  QString m_owner;   // owner and name apart
  QString m_name;
  // The source table of the another-table page, owner and name apart as the catalog or the rule
  // gave them; they stand for "Table Name:" while it shows their text.
  QString m_sourceOwner;
  QString m_sourceName;
  TDirectDB* m_connection = nullptr;
  QList<TDBFields*> m_columns;
  QList<TTDFieldInfo*> m_rules;
  QList<TDBIndex*> m_indexes;
  std::unique_ptr<TGenData> m_engine;
  TDGOptions m_options;
  int m_current = -1;
  int m_progress = 0;
  QDateTime m_startTime;
  QPointer<TGenDataThread> m_thread;
  bool m_running = false;
  bool m_closePending = false;
  int m_closeResult = QDialog::Rejected;
  // The controls disabled for a run, enabled again when it has ended.
  QList<QPointer<QWidget>> m_heldControls;
};
