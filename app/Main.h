#pragma once
// The MDI main window: start-up (settings, debug mode, the ".sql" association, the command line),
// the start-up jobs of its timer, the window list, and what is stored when it closes.
#include "app/Cmdlineoptions.h"
#include "platform/Messages.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QStringList>

class QTimer;

namespace Ui {
class TMainForm;
}

class TMainForm : public QMainWindow, public TMessageTarget {
  Q_OBJECT
public:
  // Runs the start-up steps (FormCreate) on the given command line (argument 0 is the program).
  explicit TMainForm(const QStringList& arguments = QCoreApplication::arguments(), QWidget* owner = nullptr);
  ~TMainForm() override;

  // The form's controls, named as its layout names them.
  Ui::TMainForm* ui;

  // Opens the settings store and reads the program-wide settings, the window's placement and the
  // check marks of the result-mode menu items.
  void LoadSettings();
  // Fills the command-line record.
  void ParseCommandLine();
  // The status line shows the hint of the menu item under the mouse.
  void ShowHint(const QString& hint);
  void PaintClientBackground();
  // Enables the items that need a query window.
  void UpdateMenuItems();
  // Opens a new query window ("Query - Untitled " and its number). The query window is not part
  // of this build yet: the call is logged and nothing opens.
  void FileNew();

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
  void closeEvent(QCloseEvent* event) override;

private:
  void FormCreate();
  void FormClose();
  void AskFileAssociation();
  void tmrMainTimer();
  void RunScriptJob();
  void RunTemplateJob(const QString& file, const QString& option, const QString& missingText);
  // One line on standard error for a failure of a start-up job; with "-a" the exit status becomes 1.
  void ReportJobFailure(const QString& text);
  void FileExitItemClick();
  void mnuResultTextClick();
  void mnuResultGridClick();
  void HelpAboutItemClick();
  void WindowMenuShow();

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
