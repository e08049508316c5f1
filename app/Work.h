#pragma once
// TfrmWork: the query window, an MDI child of the main window. A SQL editor with query pages,
// result grids and text, a messages pane and a catalog browser, all working through one ODBC
// connection (TDirectDB) that the window owns and whose diagnostics it lists.
//
// A run: the text (passed, the editor's selection or the whole editor) loses its comments when
// "ParseComments" says so, is recorded in the history, has its parameter markers replaced through
// the parameter dialog, and is split at the query terminator into statements that pass through
// the plug-in's code templates, one at a time as the run reaches them. The connection's thread
// (TQueryConnection) cuts and executes them on the connection's main statement; after each the
// window shows the statement's results on the GUI thread and then lets the thread go on. Stop
// cancels the statement in flight; the following statements still run.
//
// While a run (or a fetch of rows on the main statement) is in progress the window refuses what
// would free or reuse what the run uses: switching or deleting a page, disconnecting,
// reconnecting, browsing, catalog reads on the main statement. Closing the window then asks about
// text not saved first, and only on Yes cancels the run and closes the window once the run has
// finished. The GUI thread never waits for the worker.
//
// Query pages: only the live page sits in the editor and the result controls; every other page
// waits in a TQuerySet (its text, its result text or messages, copies of its result grids). A
// workbook ("*.kwb") holds the pages as text lines ended by CR LF, for each page in order:
// "-- KORVEL_QUERYSET_START", "-- KORVEL_QUERYSET_FILENAME=" and the page's file name (nothing for
// none), then the page's lines followed by one empty line, or, for a page with a file of its own,
// "Data will be read from " and the file name (the file holds the page's text).
//
// Opening one from the main window: OpenQueryWindow (below).
#include "app/Cmdlineoptions.h"
#include "core/RunStatements.h"
#include "core/Tdbobjects.h"
#include "core/TextFile.h"
#include "platform/Messages.h"
#include "platform/Prompts.h"

#include <QDateTime>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class QMdiArea;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QTimer;
class QTreeWidgetItem;
class QAction;
class TQueryConnection;
class TCatalogExtensions;
class TCatalogInfo;
class TCatalogTasks;
class TCatalogTree;
class TTableTips;
class TDBPlugin;
class TDirectDB;
struct TDBErrorRecord;
class TfrmParam;
class TGridModel;
class TMainForm;
class TResultGrid;
class TResultSetRow;
struct TCatPrint;

namespace Ui {
class TfrmWork;
}

// One query page as stored while another page is live.
class TQuerySet {
public:
  explicit TQuerySet(const QString& name) : fileName(name) {}
  ~TQuerySet();
  TQuerySet(const TQuerySet&) = delete;
  TQuerySet& operator=(const TQuerySet&) = delete;
  void setFileName(const QString& name) { fileName = name; }
  QString getFileName() const { return fileName; }

  QString fileName;
  QString queryText; // as the editor held it: every line break as it was
  QStringList resultText;
  QList<TGridModel*> gridCopies; // owned
  int pageNumber = 0;
  // Whether the page's text was changed since it was opened or saved (kept while the page waits,
  // so that closing the window still asks about it).
  bool modified = false;
  // How the page's file stores its text (encoding, line breaks): what saving writes back.
  TTextFormat format;
};

class TfrmWork : public QWidget, public TMessageTarget {
  Q_OBJECT
public:
  // Creates the window (FormCreate); it connects and opens its first page when first shown
  // (FormShow). cmdLine is copied; mainForm may be none (a window on its own).
  TfrmWork(QWidget* owner, const TCmdLineOpt& cmdLine, TMainForm* mainForm);
  ~TfrmWork() override;
  // Runs the editor's script as Execute does once the window has connected and opened its file
  // (now when it has been shown): the start-up script that has no output file.
  void RunScriptWhenShown();

  // The form's controls, named as its layout names them. Besides: the status bar's four panels,
  // the animation timer, the table tip list and the two transaction commands of the editor popup.
  Ui::TfrmWork* ui;
  QLabel* stbPanels[4] = {};
  QTimer* tmrWorld = nullptr;
  class QListWidget* lstTables = nullptr;
  QAction* pmCommit = nullptr;
  QAction* pmRollback = nullptr;
  // The four frames of the running icon and the two auto-commit lights.
  QPixmap imgQuery[4];
  QPixmap imgGreenLight;
  QPixmap imgRedLight;

  // ---- Fields
  TCmdLineOpt cmdLine;
  QList<TQuerySet*> querySets;
  QString currentFileName;
  int runningFrame = 0;
  int currentQuerySet = -1;
  int querySetCounter = 0;
  QString tipTableName;
  int tipCaretPos = 0;
  int tipSelectedIndex = -1;
  QDateTime queryStartTime;
  TDBPlugin* plugin = nullptr; // borrowed from the plug-in collection
  bool tipShowsFields = false;
  QString workbookFileName;
  // How the live page's file and the workbook store their text (see TQuerySet::format).
  TTextFormat currentFileFormat;
  TTextFormat workbookFormat;
  TDBTableCollection tableCollection;
  TDBProcCollection procCollection;
  QStringList history;    // newest first
  QStringList statements; // of the last run
  bool connected = false;
  bool catalogNotLoaded = true;
  std::unique_ptr<TDirectDB> db;
  TMainForm* mainForm = nullptr;
  QPointer<QWidget> historyForm; // kept history window (owned)
  TfrmParam* paramForm = nullptr; // kept parameter dialog (owned)
  QPointer<QWidget> wizardForm;  // kept query builder (owned)
  QTreeWidgetItem* proceduresNode = nullptr;
  QTreeWidgetItem* tablesNode = nullptr;
  QTreeWidgetItem* viewsNode = nullptr;
  QTreeWidgetItem* systemTablesNode = nullptr;
  int browseSortColumn = -1;
  bool browseSortAscending = true;
  int appendedLines = 0;
  QList<TResultSetRow*> resultSetRows; // owned
  bool inlineResultActive = false;
  // The thread of the connection (db): the runs' statements, the window's transaction and the
  // connection's end go through it (app/TQueryThread.h); while connected.
  std::unique_ptr<TQueryConnection> queryConnection;
  QPlainTextEdit* answerText = nullptr;
  QPlainTextEdit* messagesText = nullptr;
  QTabWidget* pgcActiveAnswer = nullptr;
  bool resultsInQueryWindow = false;

  // Run state beyond the fields above: a run from QueryStarted to QueryFinished; a fetch of rows
  // outside a run (browsing, a catalog read) sets fetchInProgress; a close asked for during
  // either waits for its end.
  bool running = false;
  bool fetchInProgress = false;
  bool closePending = false;
  // Whether a run or a fetch is in progress.
  bool IsBusy() const { return running || fetchInProgress; }
  // For requests refused while busy: the information box BusyText, then false; true when idle.
  bool RefuseWhileBusy();
  static const QString BusyText;
  // The question of a close asked for while busy.
  static const QString StopAndCloseText;

  // ---- Lifecycle and connection
  void FormCreate();
  void FormShow();
  // Whether the window may close (asks the closing questions).
  bool FormCloseQuery();
  void FormClose();
  void FormDestroy();
  bool Connect();
  void Disconnect();
  // Frees the connection on its thread (after what was given to it) and lets the thread go.
  void LetConnectionGo();
  // Commits or rolls back the window's transaction on the connection's thread.
  bool EndTransaction(bool commit);
  // Closes the window (its MDI frame when it has one).
  void CloseWindow();
  // Whether the editor's text changed since the page was opened or saved (followed through the
  // editor's change notifications, which do not depend on its undo settings).
  bool EditorModified() const;
  void SetEditorModified(bool on);

  // ---- Caption, indicators, transactions
  QString SetCaption(const QString& text);
  // The result tab whose tag is number, or none.
  QWidget* FindResultTab(int number) const;
  void cmbQueriesDrawItem();
  void tmrWorldTimer();
  void stbMainDrawPanel();
  // The editors read SQL as the connection's server and session do (none: every server's tokens).
  void ShowSessionReading();
  // The same, the session's modes read first where they never were; the reading for a run.
  TSqlLexOptions SessionReading();
  void pmCommitClick();
  void pmRollbackClick();
  void SetStatusText(int panel, const QString& text);
  QString StatusText(int panel) const;

  // ---- The run
  void btnRunQueryClick();
  void btnStopQueryClick();
  void RunQuery(const QString& text = QString());
  void SubmitStatements(const QString& script);
  void QueryStarted();
  void QueryFinished();
  // "Execution time: " + hours:minutes:seconds.milliseconds (the milliseconds in three digits).
  static QString ExecutionTimeText(qint64 ms);
  // outcome: 0 success, 1 success with information, 2 error.
  void StatementDone(int outcome);
  void CancelQuery();
  // Publish as HTML: the editor's selection (else the whole text) in the HTML report wizard, on
  // this window's connection (connected first when it is not).
  void btnHTMLClick();

  // ---- Results
  void ShowResults();
  bool FillGrid(int columns);
  bool FillText(int columns);
  static QString PadText(const QString& text, int width, QChar fill = u' ');
  TResultGrid* NewResultTab();
  void ClearResultTabs();
  void FreeGridObjects(TGridModel* grid);
  void SetupResultGrids();
  void ShowFirstResult();
  // The first result grid on a tab.
  static TResultGrid* GridOfTab(QWidget* tab);
  // Double click on cell (col, row) of a result grid: sorting by a header, fitting the columns
  // from the corner cell.
  void ResultGridDblClick(TResultGrid* grid, int col, int row);
  static bool IsNumericColumn(int column, const TGridModel* grid);

  // ---- Messages and history
  void AppendLine(const QString& text);
  // The records a WM_DB_ERRORS or WM_DB_WARNINGS carried, to the messages.
  void ShowErrors(const QList<TDBErrorRecord>& records);
  void ShowInfo(const QList<TDBErrorRecord>& records);
  void AddToHistory(const QString& sql);
  // Writes the lines held back by the batch update of the result text.
  void FlushAnswerText();

  // ---- Query pages and workbooks
  // Pages are switched, added, deleted and loaded only while no run or fetch is in progress
  // (the live page's results are what a run fills).
  TQuerySet* NewQuerySet(const QString& fileName);
  // Stores the live page (editor, result grids, messages or result text, file name) into the
  // page at index; RestoreQuerySet makes the page at index live.
  void SaveQuerySet(int index);
  void RestoreQuerySet(int index);
  void DeleteQuerySet(int index);
  void ClearQuerySets();
  // The target takes the source's row and column counts and cell texts (not its objects).
  static void CopyGrid(const TGridModel* source, TGridModel* target);
  void NewQueryPage();
  // A page chosen in the page list.
  void cmbQueriesClick(int index);
  // A ".sql" file (or any other) into the editor, a ".kwb" file as a workbook; text not saved is
  // replaced only when the user agrees.
  void OpenFile();
  // The one way a file becomes the live page's text (File Open here and in the main window, the
  // recent files, the file named on the command line): the editor holds the file's text as read,
  // every line break as the file has it, so that a run sends it and a save writes it back
  // unchanged. False with the error text when the file cannot be read; the page is then as it was.
  bool LoadQueryFile(const QString& fileName, QString& error);
  // The live page's text set whole (no line break changed) and the format of its file; a line
  // the user adds gets the line break the file uses most.
  void ShowQueryText(const QString& text, const TTextFormat& format);
  // Saves what the active tab shows: the query text, or the result text in text mode. Returns
  // whether a file was written.
  bool SaveActivePage(const QString& fileName);
  void SetQueryFileName(const QString& name);
  void LoadWorkbook(const QString& fileName);
  // Whether a file is opened as a workbook (its pages) rather than as one page's text.
  static bool IsWorkbookName(const QString& fileName);
  // False when no workbook was written (the file dialog cancelled or a write failed).
  bool SaveWorkbook();
  bool SaveWorkbookAs();
  // Whether the live page or any waiting page holds text not saved.
  bool AnyPageModified() const;
  void btnNewClick();
  void btnOpenClick();
  void btnSaveClick();
  void btnSaveWorkbookClick();
  void btnClearQueriesClick();
  // The window's file dialogs.
  TFileRequest dlgOpenFile;
  TFileRequest dlgSaveFile;
  TFileRequest dlgSaveResult;
  TFileRequest dlgSaveWorkbook;

  // ---- Inline results and result grid commands
  void SetInlineResults(bool value);
  // The Result tab is the active page, or (with results in the Query tab) the inline result
  // panel was entered after the last click into the editor.
  bool ResultSideActive() const;
  TResultGrid* GetActiveResultGrid() const;
  TResultGrid* AutoSizeColumns(TResultGrid* grid);
  // The grid's selected cells as tab-separated lines (the header line first when every data
  // column is selected) on the clipboard.
  void CopyGridSelection(TResultGrid* grid);
  void CopyResultSelection();
  bool SelectGridRow();
  bool SelectGridColumn();
  // Every data cell of the active result tab's grid; false on the messages tab.
  bool SelectGridDataArea();
  // The popup menu of every result grid and its items.
  QMenu* ppmResultGrid = nullptr;
  QAction* Resizecolumnstofittext1 = nullptr;
  QAction* Copytoclipboard3 = nullptr;
  QAction* Copyentirerow1 = nullptr;
  QAction* Copyentirecolumn1 = nullptr;
  QAction* Copyentiregrid1 = nullptr;
  QAction* Zoom2 = nullptr;
  void Resizecolumnstofittext1Click();
  void Copytoclipboard3Click();
  void Copyentirerow1Click();
  void Copyentirecolumn1Click();
  void Copyentiregrid1Click();
  void Zoom2Click();

  // ---- Edit commands (the main window's Edit menu)
  void CutCommand();
  void CopyCommand();
  void PasteCommand();
  void Undo();
  void SelectAll();

  // ---- Editor commands and the editor popup ppmQuery (WorkEditor.cpp)
  // Query tab only: "-- " before each line of the selection (the caret's line without one);
  // Uncomment takes "-- ", else "--", off the start of each.
  void CommentBlock();
  void UncommentBlock();
  // Unless the result side is active: the selected lines in or out by the editor's block indent.
  void IndentBlock(bool unindent);
  // "Line " + line (from 1) + ", Pos " + column (from 0) of the selection start in the first
  // status panel: of the result text on the result side, else of the editor on the Query tab.
  void ShowCaretPosition();
  // Prepares the selection (or the whole text) without running it and lists its result columns
  // in the result text; the main statement is closed again on every path.
  void CheckSyntax();
  // The editor's selection highlighted as HTML or RTF; empty without a selection.
  QString GetSelectionAsHTML();
  QString GetSelectionAsRTF();
  // Opens (the first time creates) the history window; nothing while the history is empty.
  void ShowHistory();
  QMenu* ppmQuery = nullptr;
  // Enables the popup's items for the present state (each time it opens).
  void ppmQueryPopup();
  void Cut1Click();
  void Copy1Click();
  void Paste1Click();
  void ConverttoCode1Click();
  void RichText1Click();
  void HTML1Click();
  void ShowHistory1Click();
  void ShowTableTip1Click();
  void ppmFormatSQLClick();
  void Run1Click();
  void GenerateInsertScripts1Click();
  // The data scripting wizard for the editor's SQL (the selection, else the whole text), after
  // connecting when the window is not connected.
  void GenerateInsertScripts();
  // The data scripting wizard on the window's connection for a query and a target table (empty
  // for a query of the editor); refused while a run or a fetch uses the connection.
  void OpenDataScriptingWizard(const QString& query, const QString& tableName);
  void PublishToHTML1Click();
  // The data export wizard for the editor's SQL (button btnExport, Query > Export > Export to
  // external database), after connecting when the window is not connected.
  void btnExportClick();
  void GetNativeSQL1Click();
  void CheckSyntax1Click();

  // ---- Search (defined in Find_Rep.cpp). Find picks the target by the active tab: the grid
  // search on the result side in grid mode, the find dialog over the result text on other tabs,
  // the find and replace window on the Query tab (again: search on without showing it).
  void Find(bool again);
  void ShowReplace();
  void SearchResultGrid();
  void FindInResultText();
  void FindDialog1Find();
  class TFindDialog* FindDialog1 = nullptr; // made on first use

  // ---- Catalog browser: the tree (app/CatalogTree: loading, finders, details), the information
  // panes (app/CatalogInfo) and the plug-in categories (app/CatalogExtensions). Made with the
  // window. The entry points below are the ones other parts of the program use; they are
  // defined in app/CatalogTree.cpp.
  std::unique_ptr<TCatalogTree> catalogTree;
  std::unique_ptr<TCatalogInfo> catalogInfo;
  std::unique_ptr<TCatalogExtensions> catalogExtensions;
  // Reads the whole catalog (when force is set or the Catalog tab is active); false when it did
  // not run or a part failed.
  bool RefreshCatalog(bool force);
  void ResetCatalogTree();
  void ClearTableCollection();
  void ClearProcCollection();
  void RemoveExtensionCategories();
  QTreeWidgetItem* CatalogRoot() const;
  QTreeWidgetItem* CatalogCategory(const QString& caption) const;
  // The table, system-table or view node at or above node; none elsewhere.
  QTreeWidgetItem* GetTableNode(QTreeWidgetItem* node);
  // 0 root or category; 1 table, 2 view, 3 system table, 4 procedure, 5 data type, 6 plug-in row.
  int GetCatalogObjectKind(QTreeWidgetItem* node);
  // Columns and indexes of every table of kind (KindTableAndView: all), or of the selected ones.
  void FillAllTableDetails(bool onlySelected, int kind);
  void FillAllProcedureDetails(bool onlySelected);
  // 1 grid, 2 list, 3 text.
  void ShowCatalogPane(int pane);
  // The test data wizard for the selected table (a table node or one of its children), on the
  // window's connection; nothing when no table is selected.
  void GenerateTestData();

  // The editor's table tips (app/TableTips: lstTables and the tip* fields above). Made with the
  // window.
  std::unique_ptr<TTableTips> tableTips;

  // ---- Table data (app/TableData.cpp): a catalog table's rows in the grid pane, its browse
  // filter, and the row commands on the selected catalog node's table. Each is refused (the busy
  // box) while a run or a fetch uses the connection.
  // Browses the table or view of that qualified name; true when a WHERE clause was added.
  bool browseData(const QString& tableName);
  void ApplyFilter();
  void ClearFilter();
  // Whether the table has key columns (read, or chosen in TfrmSelectPK when it has none).
  bool PrepareRowEdit();
  void InsertRecord();
  void UpdateRecord();
  void DeleteRecord();

  // ---- Catalog tasks (app/CatalogTasks.cpp): the popups of the tree, the grid pane and the text
  // pane, the Catalog toolbar, and the tasks they start on the selected catalog object.
  std::unique_ptr<TCatalogTasks> catalogTasks;
  // The create-table dialog; askReload: offer to read the catalog again when a table was made.
  void NewTable(bool askReload);
  void GenerateDDLForAllTables();
  void ShowCreateTableScript();
  void GenerateInsertIntoStatements();
  void RunProcedure();
  // "Print Data ...": the grid pane's rows through the grid printing.
  void PrintData1Click();

  // ---- Tools of the query window (app/WorkTools.cpp). A tool borrows the window's connection
  // (connected first when it is not) and is refused while a run or a fetch uses it. The export
  // and HTML wizards' commands, btnExportClick and btnHTMLClick, are declared above.
  // The visual query builder: a new one, or the kept one with its previous design; its SQL
  // replaces the editor's selection.
  void RunQueryBuilder(bool newBuilder);
  void ShowERDiagram();

  // ---- Printing (export/WorkPrint.cpp): the Query tab's page (the editor, or the inline result
  // text or grid when the inline results were entered last), a result grid or the browsed rows
  // through the grid print dialog, the catalog report through its wizard. pnlMessage shows the
  // report's progress (made on first use; hidden otherwise).
  void PrintQueryPage();
  void PrintResultGrid(bool askForPrinter);
  void PrintBrowsedData(bool askForPrinter);
  void PrintGrid(TResultGrid* grid, const QString& sql, bool askForPrinter);
  void mnuPrintGridClick();
  void PrintCatalog();
  bool RunCatalogPrintWizard(TCatPrint& options);
  void ShowPrintStatus(const QString& text);
  QAction* mnuPrintGrid = nullptr;
  QLabel* pnlMessage = nullptr;

  qintptr WndProc(TMessage& msg, bool& handled) override;

  // The connection's name as the window shows it: the data source name, or a connection string
  // without its password attributes.
  QString DisplayDSN() const;

protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void BuildPictures();
  void BuildResultGridMenu();
  void BuildEditorMenu();
  void FocusChanged(QWidget* now);
  void SetMainMenuRunState(bool running);
  QMdiArea* MdiArea() const;
  void ShowEditorMenu(const QPoint& pos);
  QString TakeRunText(const QString& text, bool& fromEditor) const;
  // Grid or text mode: fixed for a run when it starts (switching meanwhile applies to the next
  // run), else the setting.
  bool GridMode() const;

  QMetaObject::Connection m_focusConnection;
  bool m_shown = false;
  bool m_runWhenShown = false; // RunScriptWhenShown before the window was shown
  bool m_batching = false;
  bool m_editorModified = false;
  bool m_abortRun = false;     // the run ends after the statement in flight (the window closes)
  bool m_stoppedByUser = false; // Stop was pressed during the statement in flight
  bool m_runInGrid = true;
  // While StatementDone reads results (and lets messages run): where a destruction of the window
  // leaves the connection and the worker, so that they outlive the reading on the stack.
  struct TOrphanedRun;
  TOrphanedRun* m_orphanedRun = nullptr;
  QStringList m_pendingLines;
};

// Opens a new query window in the main window's MDI area and shows it (it then connects and
// opens fileName, or an empty page when fileName is empty). The window copies the main window's
// command-line record; it is captioned "Query - Untitled " and its number until it has
// connected. For the main window's New Connection, its first query window and "Open File In
// New Connection".
TfrmWork* OpenQueryWindow(TMainForm* mainForm, const QString& fileName = QString());
// The same for any MDI area, with the command-line record given.
TfrmWork* OpenQueryWindow(QMdiArea* area, TMainForm* mainForm, const TCmdLineOpt& cmdLine,
                          const QString& fileName = QString());
