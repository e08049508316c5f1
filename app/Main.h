#pragma once
// The MDI main window: start-up (settings, debug mode, the ".sql" association, the command line),
// the start-up jobs of its timer, the menus that act on the active query window, the recent-file
// list, the window list, and what is stored when it closes.
#include "app/Cmdlineoptions.h"
#include "platform/Messages.h"
#include "platform/Prompts.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QRect>
#include <QStringList>

class QAction;
class QTimer;
class TfrmWork;

namespace Ui {
class TMainForm;
}

// Whether windows can be shown to a user: a real display, not the offscreen or minimal platform
// (HasRealDisplay). The comparison jobs ask it; tests put a stand-in here.
extern bool (*CanShowWindows)();

class TMainForm : public QMainWindow, public TMessageTarget {
  Q_OBJECT
public:
  // Runs the start-up steps (FormCreate) on the given command line (argument 0 is the program).
  explicit TMainForm(const QStringList& arguments = QCoreApplication::arguments(), QWidget* owner = nullptr);
  ~TMainForm() override;

  // The form's controls, named as its layout names them.
  Ui::TMainForm* ui;

  // The first start (no placement stored): a size that suits the primary screen, centred; the
  // placement that gives within a screen's available area (four fifths of it each way, never
  // less than the designed size unless the area is smaller).
  void FitToScreen();
  static QRect FittedGeometry(const QRect& available, const QSize& designed);
  // Opens the settings store and reads the program-wide settings, the window's placement and the
  // check marks of the result-mode menu items.
  void LoadSettings();
  // Fills the command-line record.
  void ParseCommandLine();
  // The status line shows the hint of the menu item under the mouse.
  void ShowHint(const QString& hint);
  void PaintClientBackground();
  // Enables the items that need a query window; Execute and Cancel follow the run state of the
  // active one. Runs when the active window changes, when windows come and go, and when a run
  // starts or ends.
  void UpdateMenuItems();
  // Opens a new query window captioned "Query - Untitled " and the number of open windows + 1.
  void FileNew();
  // Creates a query window in the MDI area; it connects and opens PendingFileName when shown.
  // Then the caption: the file opened, or the given caption. Failures leave no window.
  TfrmWork* CreateMDIChild(const QString& caption);
  // The query window of the active MDI child, or none.
  TfrmWork* ActiveWork() const;
  // The query windows in the MDI area.
  int QueryWindowCount() const;
  // The check mark of "View Results in Query Tab" (set by each new query window).
  void SetInlineResultsCheck(bool on);

  // ---- Recent files: the items RC1 to RC10 of "Recen&t Files" (position 1 to 10). An item
  // shows its path (an "&" shown as such) and keeps it as its data. Paths are compared exactly.
  // Rebuilds the items from the settings "RecentFile1" to "RecentFile10".
  void LoadRecentFiles();
  // Puts the file at the top of the list and writes the list.
  void AddRecentFile(const QString& fileName);
  // Takes the entry at position (1 to 10) off the list shown; writes nothing.
  void RemoveRecentFile(int position);
  // The paths of the visible items, in order.
  QStringList RecentFiles() const;
  QAction* RC[10] = {};
  // Opens the file of the item at position (1 to 10) in a new query window.
  void RC1Click(int position);

  // Menu commands with a dialog, for the menu and for tests.
  void FileOpenItemClick();
  void FileSaveAsItemClick();
  void mnuInlineClick(bool checked);
  // Printing by the active page of the active query window: the query, the result text (not the
  // grids) or the catalog.
  void FilePrint();
  // The page setup of the program's printer (paper, orientation).
  void FilePrintSetupItemClick();
  // The options dialog, shown modally.
  void Options1Click();
  // Opens the HTML help in the program folder (HelpFileName) with ShowHelpFile.
  void mnuKorvelHelpClick();
  static QString HelpFileName();
  // Opens the help file with the desktop's browser. A missing file, or a desktop that starts no
  // browser for it, gives an error box that says what failed and names the file; false then.
  bool ShowHelpFile(const QString& file);
  // Double click on the empty background: in debug mode, the export template field list, modally.
  void FormDblClick();

  // ---- Commands whose tools come with other parts of the program. Each shows the one box that
  // says the tool is not in this build (acting on the active query window only when there is
  // one, as the finished command will).
  void NewTableWizard1Click();
  void Exporttodatabase1Click();
  void ExportINSERTscripts1Click();
  void QueryPublishasHTMLItemClick();
  void mnuNewQueryWizardClick();
  void mnuExistingQueryWizardClick();
  void DrawERDiagram1Click();
  void DataDiff1Click();
  void mnuAllTablesClick();
  // The export template editor, modal, freed when it closes.
  void EditExportTemplates();

  // ---- The ODBC drivers shipped in the "Drivers" folder.
  // Start-up: finds registered drivers whose library path is wrong (offering to repair them) and,
  // until the drivers have been registered once, offers to register them. In an unattended run it
  // asks nothing and shows nothing: it logs.
  void CheckShippedDrivers();
  // The installer window on the program's ODBC environment, modally; afterwards the setting
  // "ODBCDriversRegistered" is "Yes", whatever was registered.
  void RegisterShippedDrivers();

  TFileRequest dlgOpenFile;
  TFileRequest SaveDialog;

  const TCmdLineOpt& CmdLineOpt() const { return m_cmdLineOpt; }
  bool OpensFirstWindow() const { return m_openFirstWindow; }
  // Whether the start-up jobs have run.
  bool StartupJobsDone() const { return m_jobsDone; }
  // Non-zero when an unattended run ("-a") had a failure; the program's exit status.
  int ExitStatus() const { return m_exitStatus; }
  // Whether the window is to start maximized (setting "LastMax").
  bool StartsMaximized() const { return m_startMaximized; }

  QTimer* tmrMain = nullptr;

  qintptr WndProc(TMessage& msg, bool& handled) override;

protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void FormCreate();
  void FormClose();
  void AskFileAssociation();
  void tmrMainTimer();
  void RunScriptJob();
  void RunTemplateJob(const QString& file, const QString& option, const QString& missingText);
  // "-k" (schema) or "-l" (data): the wizard opens on the template; with "-a" where no window can
  // be shown, the template's comparison runs without one and each failure is reported.
  void RunComparisonJob(const QString& file, bool schema);
  // One line on standard error for a failure of a start-up job; with "-a" the exit status becomes 1.
  void ReportJobFailure(const QString& text);
  void FileExitItemClick();
  void mnuResultTextClick();
  void mnuResultGridClick();
  void HelpAboutItemClick();
  void WindowMenuShow();
  void ConnectMenuCommands();
  // Calls f on the active query window, when there is one.
  template <class F>
  void OnActive(F f);
  void ShowRecentFiles(const QStringList& paths);

  QStringList m_arguments;
  TCmdLineOpt m_cmdLineOpt;
  bool m_openFirstWindow = true;
  bool m_unattended = false; // "-a" or "-q": no start-up question is asked
  bool m_startMaximized = false;
  bool m_jobsDone = false;
  int m_exitStatus = 0;
  QList<QAction*> m_windowItems;
};

// The main window of the run (nullptr before it is created).
extern TMainForm* MainForm;
