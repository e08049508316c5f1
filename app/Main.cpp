/*
 * Main window of the program. It holds the query windows in an MDI area and forwards most menu
 * commands to the active one. It keeps a list of recent files in the settings, and it runs the
 * command-line jobs once, shortly after start. The constructor builds the menus and then calls
 * FormCreate, which loads the settings, reads the command line, settles the file association,
 * fills the recent files and starts tmrMain. When the timer fires, tmrMainTimer runs the jobs and
 * then either closes the program or opens a first query window. PendingFileName is shared state:
 * it is set before CreateMDIChild, taken by the new window and cleared afterwards. Job failures go
 * to standard error through ReportJobFailure, which also sets the exit status in a run that closes
 * by itself.
 */
#include "app/Main.h"
#include "app/Work.h"
#include "ui_Main.h"
#include "ui_Work.h"

#include "app/About.h"
#include "app/Confedit.h"
#include "app/DrvSetup.h"
#include "app/YesNo.h"
#include "compare/DBDiff.h"
#include "compare/DataDiff.h"
#include "compare/DiffJobs.h"
#include "core/Glob.h"
#include "core/RunStatements.h"
#include "core/TextFile.h"
#include "core/Todbc.h"
#include "export/ForDebug.h"
#include "export/Htmlexp.h"
#include "export/Forprint.h"
#include "export/WorkPrint.h"
#include "export/Xferdata.h"
#include "export/ketEdit.h"
#include "platform/Paths.h"
#include "platform/ShownText.h"
#include "platform/gui/GuiPrompter.h"
#include "platform/gui/Shell.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <QStatusTipEvent>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <utility>

// The one main window, created in main; the destructor sets this back to null when it is this
// instance.
TMainForm* MainForm = nullptr;

namespace {

// Asked at most once per start by AskFileAssociation; in an unattended run it is written to the
// debug log instead.
const QString AssociationQuestion = QStringLiteral(
    "The extension SQL is associated with another program. Do you wish to associate it with Korvel?");

// One line of text without line breaks (for standard error, which escapes its controls).
QString oneLine(QString text) {
  // The CR LF pair is replaced before the single characters, so it becomes one space, not two:
  // "a\r\nb" gives "a b".
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(u'\n', u' ');
  text.replace(u'\r', u' ');
  return text.trimmed();
}

// The records of the connection's last diagnostic read, on one line.
QString lastDiagnostics(const TDirectDB& db) {
  // Each record is shown as "state: message", or as the message alone when its SQL state is empty.
  // For example, records ("08001", "no host") and ("", "timeout") give "08001: no host; timeout".
  QStringList parts;
  for (const TDBErrorRecord& r : db.GetErrorList())
    parts << (r.sqlState.isEmpty() ? r.message : r.sqlState + QStringLiteral(": ") + r.message);
  return oneLine(parts.join(QStringLiteral("; ")));
}

} // namespace

// ui is a raw pointer owned here and deleted in the destructor; m_arguments is kept because
// FormCreate parses it twice.
TMainForm::TMainForm(const QStringList& arguments, QWidget* owner) : QMainWindow(owner), ui(new Ui::TMainForm), m_arguments(arguments) {
  ui->setupUi(this);
  setCentralWidget(ui->MDIClient);
  PaintClientBackground();
  // The timer is started at the end of FormCreate and stopped as the first step of its handler, so
  // the jobs run once, about half a second after the event loop begins.
  tmrMain = new QTimer(this);
  tmrMain->setObjectName(QStringLiteral("tmrMain"));
  tmrMain->setInterval(500);
  connect(tmrMain, &QTimer::timeout, this, &TMainForm::tmrMainTimer);

  connect(ui->FileExitItem, &QAction::triggered, this, &TMainForm::FileExitItemClick);
  connect(ui->mnuResultText, &QAction::triggered, this, &TMainForm::mnuResultTextClick);
  connect(ui->mnuResultGrid, &QAction::triggered, this, &TMainForm::mnuResultGridClick);
  connect(ui->HelpAboutItem, &QAction::triggered, this, &TMainForm::HelpAboutItemClick);
  connect(ui->ModifyExportTemplateFile1, &QAction::triggered, this, &TMainForm::EditExportTemplates);
  connect(ui->WindowTileItem, &QAction::triggered, ui->MDIClient, &QMdiArea::tileSubWindows);
  connect(ui->WindowCascadeItem, &QAction::triggered, ui->MDIClient, &QMdiArea::cascadeSubWindows);
  // x grows by each window's width. For example, three minimized windows 160 pixels wide go to x
  // 0, 160 and 320, each with its bottom edge on the bottom of the viewport.
  connect(ui->WindowArrangeItem, &QAction::triggered, this, [this] {
    // The minimized windows in a row along the bottom of the client area.
    int x = 0;
    for (QMdiSubWindow* w : ui->MDIClient->subWindowList())
      if (w->isMinimized()) {
        w->move(x, ui->MDIClient->viewport()->height() - w->height());
        x += w->width();
      }
  });
  connect(ui->WindowMenu, &QMenu::aboutToShow, this, &TMainForm::WindowMenuShow);
  ConnectMenuCommands();
  FormCreate();
}

template <class F>
void TMainForm::OnActive(F f) {
  // Does nothing when there is no current subwindow, when it is hidden, or when it holds a widget
  // other than a query window.
  if (TfrmWork* w = ActiveWork())
    f(w);
}

void TMainForm::ConnectMenuCommands() {
  // Each action wired this way calls OnActive, so the command does nothing when no query window is
  // active. The lambda f is copied into the connection.
  auto on = [this](QAction* a, auto f) { connect(a, &QAction::triggered, this, [this, f] { OnActive(f); }); };
  connect(ui->FileNewItem, &QAction::triggered, this, &TMainForm::FileNew);
  on(ui->NewQueryPage1, [](TfrmWork* w) { w->NewQueryPage(); });
  connect(ui->FileOpenItem, &QAction::triggered, this, &TMainForm::FileOpenItemClick);
  on(ui->OpenFileinExistingConnection1, [](TfrmWork* w) { w->OpenFile(); });
  on(ui->FileSaveItem, [](TfrmWork* w) { w->SaveActivePage(QString()); });
  connect(ui->FileSaveAsItem, &QAction::triggered, this, &TMainForm::FileSaveAsItemClick);
  on(ui->mnuSaveWorkbook, [](TfrmWork* w) { w->SaveWorkbook(); });
  on(ui->mnuSaveWorkbookAs, [](TfrmWork* w) { w->SaveWorkbookAs(); });
  on(ui->mnuDisconnect, [](TfrmWork* w) { w->Disconnect(); });
  on(ui->FileCloseItem, [](TfrmWork* w) { w->CloseWindow(); });

  on(ui->EditUndoItem, [](TfrmWork* w) { w->Undo(); });
  on(ui->EditCutItem, [](TfrmWork* w) { w->CutCommand(); });
  on(ui->EditCopyItem, [](TfrmWork* w) { w->CopyCommand(); });
  on(ui->EditPasteItem, [](TfrmWork* w) { w->PasteCommand(); });
  on(ui->SelectAll1, [](TfrmWork* w) { w->SelectAll(); });
  // Items shown in no menu that carry the second shortcuts of Cut, Copy and Paste.
  on(ui->Cut21, [](TfrmWork* w) { w->CutCommand(); });
  on(ui->Copy21, [](TfrmWork* w) { w->CopyCommand(); });
  on(ui->Paste21, [](TfrmWork* w) { w->PasteCommand(); });
  // Adding these actions to the main window makes their shortcuts work even though they sit in no
  // visible menu.
  addActions({ui->Cut21, ui->Copy21, ui->Paste21});
  on(ui->CommentBlock1, [](TfrmWork* w) { w->CommentBlock(); });
  on(ui->UncommentBlock1, [](TfrmWork* w) { w->UncommentBlock(); });
  on(ui->IndentCode1, [](TfrmWork* w) { w->IndentBlock(false); });
  on(ui->UndentCode1, [](TfrmWork* w) { w->IndentBlock(true); });

  on(ui->ViewQueryItem, [](TfrmWork* w) { w->ui->pgcMain->setCurrentWidget(w->ui->tbQuery); });
  on(ui->ViewResultsItem, [](TfrmWork* w) {
    // While results are shown in the query window, this command leaves the current tab unchanged.
    if (!w->resultsInQueryWindow)
      w->ui->pgcMain->setCurrentWidget(w->ui->tbResult);
  });
  on(ui->ViewCatalogItem, [](TfrmWork* w) { w->ui->pgcMain->setCurrentWidget(w->ui->tbCatalog); });
  on(ui->QueryHistory1, [](TfrmWork* w) { w->ShowHistory(); });
  connect(ui->NewTableWizard1, &QAction::triggered, this, &TMainForm::NewTableWizard1Click);

  connect(ui->FilePrintItem, &QAction::triggered, this, &TMainForm::FilePrint);
  connect(ui->FilePrintSetupItem, &QAction::triggered, this, &TMainForm::FilePrintSetupItemClick);
  on(ui->Find1, [](TfrmWork* w) { w->Find(false); });
  on(ui->SearchAgain1, [](TfrmWork* w) { w->Find(true); });
  on(ui->Replace1, [](TfrmWork* w) { w->ShowReplace(); });
  connect(ui->Options1, &QAction::triggered, this, &TMainForm::Options1Click);

  connect(ui->Exporttodatabase1, &QAction::triggered, this, &TMainForm::Exporttodatabase1Click);
  connect(ui->ExportINSERTscripts1, &QAction::triggered, this, &TMainForm::ExportINSERTscripts1Click);
  connect(ui->QueryPublishasHTMLItem, &QAction::triggered, this, &TMainForm::QueryPublishasHTMLItemClick);
  connect(ui->mnuNewQueryWizard, &QAction::triggered, this, &TMainForm::mnuNewQueryWizardClick);
  connect(ui->mnuExistingQueryWizard, &QAction::triggered, this, &TMainForm::mnuExistingQueryWizardClick);
  connect(ui->DrawERDiagram1, &QAction::triggered, this, &TMainForm::DrawERDiagram1Click);
  connect(ui->DataDiff1, &QAction::triggered, this, &TMainForm::DataDiff1Click);
  connect(ui->mnuAllTables, &QAction::triggered, this, &TMainForm::mnuAllTablesClick);
  connect(ui->mnuKorvelHelp, &QAction::triggered, this, &TMainForm::mnuKorvelHelpClick);
  connect(ui->mnuRegisterODBCDrivers, &QAction::triggered, this, &TMainForm::RegisterShippedDrivers);
  on(ui->mnuRefreshCatalog, [](TfrmWork* w) { w->RefreshCatalog(false); });

  on(ui->QueryExecuteItem, [](TfrmWork* w) { w->btnRunQueryClick(); });
  on(ui->QueryCancelItem, [](TfrmWork* w) { w->btnStopQueryClick(); });
  on(ui->QueryClearWindowItem, [](TfrmWork* w) { w->btnNewClick(); });
  connect(ui->mnuInline, &QAction::triggered, this, &TMainForm::mnuInlineClick);

  // Ten slots, RC[0] to RC[9], named RC1 to RC10; each one passes its 1-based position to
  // RC1Click. The submenu stays disabled until LoadRecentFiles or ShowRecentFiles shows its first
  // slot.
  for (int i = 0; i < 10; ++i) {
    QAction* a = ui->RecentFiles1->addAction(QString());
    a->setObjectName(QStringLiteral("RC%1").arg(i + 1));
    a->setVisible(false);
    connect(a, &QAction::triggered, this, [this, i] { RC1Click(i + 1); });
    RC[i] = a;
  }
  ui->RecentFiles1->menuAction()->setEnabled(false);

  // Filters are pairs of description and pattern, separated by '|'; each dialog record is read by
  // PromptFile.
  dlgOpenFile.Kind = TFileDialogKind::Open;
  dlgOpenFile.Filter = QStringLiteral("SQL Files|*.sql");
  dlgOpenFile.Owner = this;
  SaveDialog.Kind = TFileDialogKind::Save;
  SaveDialog.Filter = QStringLiteral("SQL File|*.sql|Text File|*.txt");
  SaveDialog.Owner = this;

  // Tools > Database Diff > Schema Diff ...
  connect(ui->SchemaDiff1, &QAction::triggered, this, [this] { TfrmDBDiff::Open(this, QString()); });

  // Windows coming and going change what the menus offer.
  ui->MDIClient->viewport()->installEventFilter(this);
}

TMainForm::~TMainForm() {
  // FormDestroy: no menu update while the windows go.
  disconnect(ui->MDIClient, nullptr, this, nullptr);
  ui->MDIClient->viewport()->removeEventFilter(this);
  if (MainForm == this)
    MainForm = nullptr;
  delete ui;
}

void TMainForm::FormCreate() {
  // The order matters. The settings come before the first menu update because the result-mode
  // marks come from them. m_unattended must be known before the association question. The recent
  // files are filled before the full parse of the command line, and the timer starts last, so the
  // jobs see a complete setup.
  DebugMode = false;
  LoadSettings();
  connect(ui->MDIClient, &QMdiArea::subWindowActivated, this, &TMainForm::UpdateMenuItems);
  UpdateMenuItems();

  bool debug = false;
  // Returns the file to open from the arguments, if any, and sets debug when the arguments ask for
  // debug mode.
  PendingFileName = ScanFileArgument(m_arguments, debug);
  if (debug) {
    DebugMode = true;
    OpenDebugLog();
    setWindowTitle(windowTitle() + QStringLiteral("; DEBUG MODE"));
  }
  // The command line is read before the association question so that an unattended run is never
  // held up by it; the record is filled again, as always, at its place below.
  TCmdLineOpt peek;
  ParseCmdLineOptions(m_arguments, peek);
  m_unattended = IsUnattendedRun(peek);
  AskFileAssociation();
  LoadRecentFiles();
  ParseCommandLine();
  tmrMain->start();
}

void TMainForm::LoadSettings() {
  OpenSettingsRegistry();
  LoadProgramSettings();
  // Only "1" means maximized; the stored size and position are then ignored.
  m_startMaximized = ReadSetting(QStringLiteral("LastMax"), QStringLiteral("0")) == QLatin1String("1");
  if (m_startMaximized) {
    setWindowState(windowState() | Qt::WindowMaximized);
  } else {
    const int height = StrToIntDef(ReadSetting(QStringLiteral("LastHeight"), QStringLiteral("0")), 0);
    const int width = StrToIntDef(ReadSetting(QStringLiteral("LastWidth"), QStringLiteral("0")), 0);
    const int left = StrToIntDef(ReadSetting(QStringLiteral("LastLeft"), QStringLiteral("0")), 0);
    const int top = StrToIntDef(ReadSetting(QStringLiteral("LastTop"), QStringLiteral("0")), 0);
    // A value of zero or a missing value counts as not stored, and a dimension stored on its own
    // keeps the current value of the other. For example, LastWidth 900 and LastHeight 0 give
    // resize(900, current height). FitToScreen is used only when neither is stored.
    if (height > 0 || width > 0)
      resize(width > 0 ? width : this->width(), height > 0 ? height : this->height());
    else
      FitToScreen();
    // A coordinate of 0 also counts as not stored: left 0 and top 200 keep the current x and move
    // only to y 200.
    if (left != 0 || top != 0) {
      const QPoint at(left != 0 ? left : x(), top != 0 ? top : y());
      // A placement stored on a screen that is no longer there would hide the window: keep the
      // designed position then.
      bool onScreen = false;
      for (QScreen* s : QGuiApplication::screens()) {
        const QRect visible = s->availableGeometry().intersected(QRect(at, size()));
        // The window counts as on screen when at least 50 by 50 pixels of its rectangle lie in the
        // available area of some screen.
        if (visible.width() >= 50 && visible.height() >= 50)
          onScreen = true;
      }
      // With no screens reported the check cannot be made, so the stored place is used.
      if (onScreen || QGuiApplication::screens().isEmpty())
        move(at);
    }
  }
  // The two marks always disagree; they mirror ResultInGrid as loaded by LoadProgramSettings.
  ui->mnuResultText->setChecked(!Settings().ResultInGrid);
  ui->mnuResultGrid->setChecked(Settings().ResultInGrid);
}

QRect TMainForm::FittedGeometry(const QRect& available, const QSize& designed) {
  // The size is the larger of the designed size and four fifths of the available area, capped at
  // the available area, then centred on it. For example, available 1920x1080 at (0,0) with a
  // designed 800x600 gives 1536x864 at (192,108). A designed width of 2000 is capped to 1920 at
  // offset 0.
  const QSize size = QSize(std::max(designed.width(), available.width() * 4 / 5),
                           std::max(designed.height(), available.height() * 4 / 5))
                         .boundedTo(available.size());
  return QRect(available.topLeft() + QPoint((available.width() - size.width()) / 2, (available.height() - size.height()) / 2),
               size);
}

void TMainForm::FitToScreen() {
  // Nothing stored yet: most of the screen, centred on it, rather than the designed size.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect fitted = FittedGeometry(screen->availableGeometry(), size());
    resize(fitted.size());
    move(fitted.topLeft());
  }
}

// Fills m_cmdLineOpt, which tmrMainTimer, RunScriptJob and CreateMDIChild read, so it must run
// before the timer fires.
void TMainForm::ParseCommandLine() { m_openFirstWindow = ParseCmdLineOptions(m_arguments, m_cmdLineOpt); }

void TMainForm::AskFileAssociation() {
  const QString self = QCoreApplication::applicationFilePath();
  const QString program = FindAssociatedProgram(QStringLiteral("sql"));
  if (m_unattended) {
    // A run without a user in front of it leaves the desktop's associations alone; what would
    // have been asked goes to the debug log.
    if (!program.isEmpty() && !program.toLower().contains(QLatin1String("korvel")) &&
        ReadSetting(QStringLiteral("AskAssoc"), QStringLiteral("Yes")) == QLatin1String("Yes"))
      DebugLog(QStringLiteral("WARNING: ") + AssociationQuestion + QStringLiteral(" (associated with ") + program +
               QStringLiteral("; not asked in an unattended run)"));
    return;
  }
  // When no program holds the extension, Korvel registers itself without asking.
  if (program.isEmpty()) {
    RegisterFileAssociation(QStringLiteral("sql"), self);
    return;
  }
  // The program name is matched case-insensitively as a substring. Any AskAssoc value other than
  // "Yes" means the user chose not to be asked again.
  if (program.toLower().contains(QLatin1String("korvel")) ||
      ReadSetting(QStringLiteral("AskAssoc"), QStringLiteral("Yes")) != QLatin1String("Yes"))
    return;
  TfrmAskYesNo ask(this);
  const int answer = ask.Ask(AssociationQuestion, QString(), false);
  // Traced by value: 2 registers and asks again at the next start, 3 registers and stops asking, 1
  // stops asking without registering, and 0 changes nothing.
  if (answer > 1)
    RegisterFileAssociation(QStringLiteral("sql"), self);
  if (answer == 1 || answer == 3)
    WriteSetting(QStringLiteral("AskAssoc"), QStringLiteral("No"));
}

void TMainForm::ShowHint(const QString& hint) { ui->StatusLine->showMessage(hint); }

// A plain grey backdrop, RGB 0x80 0x80 0x80.
void TMainForm::PaintClientBackground() { ui->MDIClient->setBackground(QBrush(QColor(0x80, 0x80, 0x80))); }

TfrmWork* TMainForm::ActiveWork() const {
  QMdiSubWindow* sub = ui->MDIClient->currentSubWindow();
  if (!sub || sub->isHidden())
    return nullptr;
  // Null when the subwindow holds something other than a query window.
  return qobject_cast<TfrmWork*>(sub->widget());
}

int TMainForm::QueryWindowCount() const {
  int n = 0;
  // Counts by the same rule as ActiveWork: visible subwindows holding a query window. The count
  // gives the number in "Untitled N" captions.
  for (QMdiSubWindow* sub : ui->MDIClient->subWindowList())
    if (!sub->isHidden() && qobject_cast<TfrmWork*>(sub->widget()))
      ++n;
  return n;
}

void TMainForm::UpdateMenuItems() {
  // Any exception is swallowed here, so a menu update can never fail out of a signal or timer
  // slot.
  try {
    const bool any = QueryWindowCount() > 0;
    for (QAction* a : {ui->NewQueryPage1, ui->OpenFileinExistingConnection1, ui->FileSaveItem, ui->FileSaveAsItem,
                       ui->mnuSaveWorkbook, ui->mnuSaveWorkbookAs, ui->mnuDisconnect, ui->FileCloseItem,
                       ui->EditUndoItem, ui->EditCutItem, ui->EditCopyItem, ui->EditPasteItem, ui->SelectAll1,
                       ui->CommentBlock1, ui->UncommentBlock1, ui->IndentCode1, ui->UndentCode1, ui->QueryHistory1,
                       ui->ViewQueryItem, ui->ViewResultsItem, ui->ViewCatalogItem, ui->mnuRefreshCatalog, ui->QueryClearWindowItem,
                       ui->WindowTileItem, ui->WindowCascadeItem, ui->WindowArrangeItem, ui->FilePrintItem,
                       ui->Find1, ui->SearchAgain1, ui->Replace1, ui->NewTableWizard1,
                       ui->QueryExportItem->menuAction(), ui->QueryPublishasHTMLItem, ui->mnuNewQueryWizard,
                       ui->mnuExistingQueryWizard, ui->DrawERDiagram1})
      a->setEnabled(any);
    const TfrmWork* active = ActiveWork();
    // Only the active window's run state counts: Cancel is enabled only while that window runs,
    // and Execute is enabled while any query window exists and the active one is idle.
    const bool running = active && active->running;
    ui->QueryExecuteItem->setEnabled(any && !running);
    ui->QueryCancelItem->setEnabled(running);
  } catch (...) {
  }
}

void TMainForm::SetInlineResultsCheck(bool on) { ui->mnuInline->setChecked(on); }

void TMainForm::mnuInlineClick(bool checked) {
  TfrmWork* w = ActiveWork();
  if (!w || !w->RefuseWhileBusy()) {
    // Nothing to switch (or the run in the window uses its result controls): the mark stays.
    ui->mnuInline->setChecked(!checked);
    return;
  }
  w->SetInlineResults(checked);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->MDIClient->viewport() &&
      (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved))
    QTimer::singleShot(0, this, &TMainForm::UpdateMenuItems);
  // The double-click is handled only in debug mode, and it is consumed.
  if (watched == ui->MDIClient->viewport() && event->type() == QEvent::MouseButtonDblClick && DebugMode) {
    FormDblClick();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- Recent files -------------------------------------------------------------------------------

namespace {

// Settings keys RecentFile1 to RecentFile10.
QString recentSetting(int position) { return QStringLiteral("RecentFile") + QString::number(position); }

// A menu caption that shows the path as it is ("&" is the mnemonic marker otherwise).
QString menuCaption(const QString& path) {
  QString text = path;
  // For example, "R&D.sql" is shown as written instead of underlining D.
  return text.replace(u'&', QLatin1String("&&"));
}

} // namespace

void TMainForm::LoadRecentFiles() {
  QStringList shown;
  for (int n = 1; n <= 10; ++n) {
    const QString path = ReadSetting(recentSetting(n), QString());
    QAction* item = RC[n - 1];
    // Empty and repeated paths hide their slot but keep their position, and only the first slot's
    // visibility decides whether the submenu is enabled.
    if (path.isEmpty() || shown.contains(path)) {
      item->setVisible(false);
      continue;
    }
    shown << path;
    item->setText(menuCaption(path));
    item->setData(path);
    item->setVisible(true);
  }
  ui->RecentFiles1->menuAction()->setEnabled(RC[0]->isVisible());
}

QStringList TMainForm::RecentFiles() const {
  // Paths of the visible slots, in slot order; the item data holds the real path, not the escaped
  // caption.
  QStringList out;
  for (QAction* item : RC)
    if (item->isVisible())
      out << item->data().toString();
  return out;
}

void TMainForm::ShowRecentFiles(const QStringList& paths) {
  for (int i = 0; i < 10; ++i) {
    QAction* item = RC[i];
    // Packs the paths into the first slots in order; any beyond ten are not shown.
    if (i < paths.size()) {
      item->setText(menuCaption(paths.at(i)));
      item->setData(paths.at(i));
      item->setVisible(true);
    } else {
      item->setVisible(false);
    }
  }
  ui->RecentFiles1->menuAction()->setEnabled(RC[0]->isVisible());
}

void TMainForm::AddRecentFile(const QString& fileName) {
  if (fileName.isEmpty())
    return;
  // Moves the name to the top. For example, [a, b, c] plus b gives [b, a, c], and an eleventh
  // entry drops off the end.
  QStringList paths = RecentFiles();
  paths.removeAll(fileName);
  paths.prepend(fileName);
  while (paths.size() > 10)
    paths.removeLast();
  ShowRecentFiles(paths);
  // Values under higher numbers stay as they are.
  for (int i = 0; i < paths.size(); ++i)
    WriteSetting(recentSetting(i + 1), paths.at(i));
}

void TMainForm::RemoveRecentFile(int position) {
  if (position < 1 || position > 10 || !RC[position - 1]->isVisible())
    return;
  // Changes only the menu; the stored settings keep the removed path. For example, removing
  // position 2 from [a, b, c] shows [a, c].
  QStringList paths;
  for (int i = 0; i < 10; ++i)
    if (RC[i]->isVisible() && i != position - 1)
      paths << RC[i]->data().toString();
  ShowRecentFiles(paths);
}

void TMainForm::RC1Click(int position) {
  if (position < 1 || position > 10 || !RC[position - 1]->isVisible())
    return;
  // The file is handed over through PendingFileName, and its menu entry is removed once the window
  // exists.
  PendingFileName = RC[position - 1]->data().toString();
  CreateMDIChild(QStringLiteral("Query - Untitled ") + QString::number(QueryWindowCount() + 1));
  RemoveRecentFile(position);
}

void TMainForm::FileOpenItemClick() {
  const QString name = PromptFile(dlgOpenFile);
  if (name.isEmpty())
    return;
  PendingFileName = name;
  CreateMDIChild(QStringLiteral("Query - ") + name);
  // A while loop because each removal packs the list, so the next entry moves into slot n and has
  // to be checked again.
  for (int n = 1; n <= 10; ++n)
    while (RC[n - 1]->isVisible() && RC[n - 1]->data().toString() == name)
      RemoveRecentFile(n);
}

void TMainForm::FileSaveAsItemClick() {
  TfrmWork* w = ActiveWork();
  if (!w)
    return;
  const QString name = PromptFile(SaveDialog);
  if (name.isEmpty())
    return;
  const QString before = w->currentFileName;
  w->SetQueryFileName(name);
  // The old name is restored only when the save failed and the page still has the given name; a
  // page whose name changed during the save keeps that name.
  if (!w->SaveActivePage(QString()) && w->currentFileName == name) {
    // Nothing was written: the page keeps the name it had.
    w->currentFileName = before;
    w->SetCaption(QString());
  }
}

void TMainForm::WindowMenuShow() {
  for (QAction* a : m_windowItems) {
    ui->WindowMenu->removeAction(a);
    // deleteLater leaves the old items alive until control returns to the event loop; the entries
    // are rebuilt each time the menu opens.
    a->deleteLater();
  }
  m_windowItems.clear();
  const QList<QMdiSubWindow*> windows = ui->MDIClient->subWindowList();
  if (windows.isEmpty())
    return;
  m_windowItems << ui->WindowMenu->addSeparator();
  int n = 0;
  for (QMdiSubWindow* w : windows) {
    QString title = w->windowTitle();
    title.replace(u'&', QLatin1String("&&"));
    // The number before the title is the mnemonic, "&1 Query - a.sql"; '&' in titles is doubled so
    // it shows literally.
    QAction* a = ui->WindowMenu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(title));
    a->setCheckable(true);
    a->setChecked(w == ui->MDIClient->currentSubWindow());
    connect(a, &QAction::triggered, this, [this, w] {
      // The subwindow may have closed since the menu was built; the pointer is only compared here,
      // never dereferenced, until it is found in the list.
      if (ui->MDIClient->subWindowList().contains(w))
        ui->MDIClient->setActiveSubWindow(w);
    });
    m_windowItems << a;
  }
}

void TMainForm::FileNew() {
  CreateMDIChild(QStringLiteral("Query - Untitled ") + QString::number(QueryWindowCount() + 1));
}

TfrmWork* TMainForm::CreateMDIChild(const QString& caption) {
  // The pending name is copied first because the new window takes PendingFileName while it opens.
  // The given caption is used only when no file was pending, and an empty one lets the window name
  // itself after its file.
  const QString pending = PendingFileName;
  QPointer<TfrmWork> w;
  try {
    // The QPointer turns null if the window is deleted during creation; an exception leaves w null
    // and ends up with the pending name cleared.
    w = OpenQueryWindow(ui->MDIClient, this, m_cmdLineOpt);
    if (w) {
      // The window has opened the file by now (or told why it could not): its caption names
      // the file it holds.
      w->SetCaption(pending.isEmpty() ? caption : QString());
    }
  } catch (...) {
  }
  // A window not shown yet (the main window is hidden) opens the file when it is shown.
  if (!w || w->isVisible())
    PendingFileName.clear();
  UpdateMenuItems();
  return w;
}

void TMainForm::tmrMainTimer() {
  // Stopping first makes the jobs run once. They run in a fixed order: driver check, script,
  // export template, HTML template, schema comparison, data comparison, usage text.
  tmrMain->stop();
  SetBusy(true);
  CheckShippedDrivers();
  // A script with nowhere to put its results and a window to show them in runs in that window.
  const TCmdLineOpt& o = m_cmdLineOpt;
  // For example, a query file, data source and user with neither an output file nor auto close run
  // the script in a window. Giving an output file, or asking to close by itself, sends it to
  // RunScriptJob instead.
  const bool scriptInWindow = !o.QueryFile.isEmpty() && o.OutputFile.isEmpty() && !o.AutoClose && !o.DSN.isEmpty() &&
                              !o.UserId.isEmpty();
  try {
    if (!scriptInWindow)
      RunScriptJob();
  } catch (...) {
    DebugLog(QStringLiteral("Query file was not found."));
    ReportJobFailure(QStringLiteral("the script job failed"));
  }
  RunTemplateJob(m_cmdLineOpt.ExportTemplate, QStringLiteral("-x"), QStringLiteral("Korvel export template file not found"));
  RunTemplateJob(m_cmdLineOpt.HTMLTemplate, QStringLiteral("-h"), QStringLiteral("HTML export template file not found"));
  RunComparisonJob(m_cmdLineOpt.SchemaDiffTemplate, true);
  RunComparisonJob(m_cmdLineOpt.DataDiffTemplate, false);
  if (m_cmdLineOpt.ShowUsage) {
    if (m_cmdLineOpt.AutoClose || !HasRealDisplay()) {
      // Nobody is there to close a box, or nobody could see it.
      QTextStream(stdout) << CmdLineUsageText() << Qt::endl;
    } else {
      ShowInfo(CmdLineUsageText());
    }
  }
  SetBusy(false);
  // Set only after every job has finished, including a comparison wizard that was waited on.
  m_jobsDone = true;
  if (m_cmdLineOpt.AutoClose) {
    close();
    return;
  }
  if (scriptInWindow) {
    // The first window connects as given, opens the script and runs it: its statements and their
    // results are shown there, as when it is opened and run by hand.
    if (!QFileInfo::exists(o.QueryFile))
      DebugLog(QStringLiteral("Query file was not found."));
    PendingFileName = o.QueryFile;
    if (TfrmWork* w = CreateMDIChild(QStringLiteral("Query - Untitled ") + QString::number(QueryWindowCount() + 1)))
      w->RunScriptWhenShown();
  } else {
    FileNew();
  }
  // The login from the command line is dropped, so query windows opened later, which receive
  // m_cmdLineOpt, do not connect with it again.
  m_cmdLineOpt.DSN.clear();
  m_cmdLineOpt.UserId.clear();
}

void TMainForm::RunTemplateJob(const QString& file, const QString& option, const QString& missingText) {
  if (file.isEmpty())
    return;
  // Only the "-x" and "-h" options run a job; for any other option the job is only logged. The
  // runner fills failure with the text that is reported.
  if (option == QLatin1String("-x") || option == QLatin1String("-h")) {
    const bool html = option == QLatin1String("-h");
    QString failure;
    if (!QFile::exists(file)) {
      DebugLog(missingText);
      ReportJobFailure(QStringLiteral("the %1 %2 does not exist").arg(QLatin1String(html ? "HTML template" : "export template"), file));
    } else if (!(html ? RunHTMLTemplate(file, failure) : RunExportTemplate(file, this, failure))) {
      ReportJobFailure(failure);
    }
    return;
  }
  if (!QFile::exists(file))
    DebugLog(missingText);
  else
    DebugLog(QStringLiteral("WARNING: The job of the option ") + option +
             QStringLiteral(" is not available in this build; not run: ") + file);
}

// RunComparisonJob calls this pointer, not HasRealDisplay directly, so the display check can be
// replaced.
bool (*CanShowWindows)() = &HasRealDisplay;

void TMainForm::RunComparisonJob(const QString& file, bool schema) {
  if (file.isEmpty())
    return;
  const bool display = CanShowWindows();
  // There are three outcomes. With a user or a display, the wizard opens. A template that does not
  // exist gives an error. A run that closes by itself without a display runs the comparison with
  // no window.
  if (!m_cmdLineOpt.AutoClose || display) {
    // With a user in front of it the wizard opens on the template, as from the menu; with "-a"
    // the program closes once the user has closed it.
    if (QFile::exists(file)) {
      // Busy is cleared while the wizard is open and set again afterwards, because tmrMainTimer
      // clears it only at the end of all jobs.
      SetBusy(false);
      // A run that closes by itself keeps the headless prompter, which answers boxes on standard
      // error: while the wizard is open its boxes go to the user.
      TGuiPrompter userPrompter;
      // Putting the headless prompter in returns the one installed; putting that back returns the
      // headless one, whichever it is: only when the two are the same was none installed.
      TPrompter* const installed = SetPrompter(nullptr);
      TPrompter* const headless = SetPrompter(installed);
      if (installed == headless)
        SetPrompter(&userPrompter);
      if (schema)
        TfrmDBDiff::Open(this, file);
      else
        TfrmDataDiff::Open(this, file);
      // Whatever was in place before goes back after the wizard, whichever case applied.
      SetPrompter(installed);
      SetBusy(true);
      return;
    }
    DebugLog(QStringLiteral("DBDiff template file not found"));
    const QString text = QStringLiteral("the %1 template %2 does not exist")
                             .arg(QLatin1String(schema ? "schema comparison" : "data comparison"), file);
    ReportJobFailure(text);
    if (display && !m_cmdLineOpt.AutoClose)
      ShowError(QStringLiteral("The ") + text.mid(4) + u'.');
    return;
  }
  // Closing by itself with no window to show: the comparison runs without one, and each failure
  // is one line.
  if (!QFile::exists(file))
    DebugLog(QStringLiteral("DBDiff template file not found"));
  // Each entry is one failure line; an empty list means the job succeeded.
  const QStringList failures = schema ? RunSchemaDiffJob(file) : RunDataDiffJob(file);
  for (const QString& failure : failures)
    ReportJobFailure(failure);
}

void TMainForm::RunScriptJob() {
  const TCmdLineOpt& o = m_cmdLineOpt;
  if (o.QueryFile.isEmpty())
    return;
  // A script job needs both a data source and a user; the check comes before the file is read.
  if (o.DSN.isEmpty() || o.UserId.isEmpty()) {
    ReportJobFailure(QStringLiteral("the script %1 is run only with a data source (-d) and a user (-u)").arg(o.QueryFile));
    return;
  }
  TTextFile script;
  QString error;
  if (!ReadTextFile(o.QueryFile, script, error)) {
    DebugLog(QStringLiteral("Query file was not found."));
    ReportJobFailure(QStringLiteral("the script %1 cannot be read: %2").arg(o.QueryFile, error));
    return;
  }
  if (script.Format.Encoding != TTextEncoding::Utf8) {
    // Nobody can be asked how to read it: statements decoded by a guess are not run.
    ReportJobFailure(QStringLiteral("the script %1 is not UTF-8 text; it is not run").arg(o.QueryFile));
    return;
  }
  QString text = script.Text;

  TDirectDB db(o.UserId, o.Password, o.DSN, o.OutputFile);
  // An output file that cannot be opened ends the job before any connection is used.
  if (!db.GetOutputError().isEmpty()) {
    ReportJobFailure(db.GetOutputError());
    return;
  }
  // A failed connection is reported once and the statements are still tried. Each failed statement
  // is reported only while connected, so a lost connection gives no line per statement.
  if (!db.IsConnected())
    ReportJobFailure(QStringLiteral("cannot connect to the data source \"%1\": %2").arg(RemovePasswordAttributes(o.DSN), lastDiagnostics(db)));
  TRunStatements statements(std::move(text), Settings().QueryTerminator, Settings().TermOnNewLine,
                            Settings().TermIsCaseSensitive, db);
  int number = 0;
  // Next splits the text by the configured terminator rules and returns false when no statement is
  // left; number counts from 1.
  for (QString statement; statements.Next(db, nullptr, statement);) {
    ++number;
    const bool ok = db.ExecuteToOutput(statement);
    if (!db.GetOutputError().isEmpty()) {
      // Results that cannot be kept end the run.
      ReportJobFailure(db.GetOutputError());
      return;
    }
    if (!ok && db.IsConnected())
      ReportJobFailure(QStringLiteral("statement %1 of %2 failed: %3").arg(number).arg(o.QueryFile, lastDiagnostics(db)));
  }
  // A failure to close the output file, where kept results may be lost, is reported like any
  // other.
  if (!db.CloseOutputFile())
    ReportJobFailure(db.GetOutputError());
}

void TMainForm::ReportJobFailure(const QString& text) {
  // Every failure is one line starting "korvel: ", with line breaks flattened and controls
  // escaped, and is flushed at once.
  const QByteArray line = "korvel: " + ShownText(oneLine(text), TLineBreaks::Escaped).toUtf8() + '\n';
  std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
  std::fflush(stderr);
  // Exit status 1 is set only in a run that closes by itself; main returns it when the event loop
  // ends with 0.
  if (m_cmdLineOpt.AutoClose)
    m_exitStatus = 1;
}

void TMainForm::EditExportTemplates() {
  TfrmKetEditor editor(this);
  editor.exec();
}

void TMainForm::FileExitItemClick() { close(); }

void TMainForm::mnuResultTextClick() {
  // The two result modes exclude each other; the choice goes both to the live settings and to the
  // stored "0" or "1".
  ui->mnuResultText->setChecked(true);
  ui->mnuResultGrid->setChecked(false);
  Settings().ResultInGrid = false;
  WriteSetting(QStringLiteral("ResultInGrid"), QStringLiteral("0"));
}

void TMainForm::mnuResultGridClick() {
  ui->mnuResultGrid->setChecked(true);
  ui->mnuResultText->setChecked(false);
  Settings().ResultInGrid = true;
  WriteSetting(QStringLiteral("ResultInGrid"), QStringLiteral("1"));
}

void TMainForm::HelpAboutItemClick() {
  // frmAbout is null if it was not created; the command then does nothing.
  if (frmAbout)
    frmAbout->exec();
}

qintptr TMainForm::WndProc(TMessage& msg, bool& handled) {
  // WM_DB_ERRORS is marked handled with result 0; every other message is left unhandled.
  if (msg.Msg == WM_DB_ERRORS) {
    handled = true; // a connection that reports here shows nothing more than its boxes
    return 0;
  }
  handled = false;
  return 0;
}

bool TMainForm::event(QEvent* event) {
  // Dispatched messages are handled first; status tips go to the status line rather than to the
  // default handling.
  if (DispatchMessageEvent(event))
    return true;
  if (event->type() == QEvent::StatusTip) {
    ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QMainWindow::event(event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Every query window is asked first; one that stays keeps the program open.
  ui->MDIClient->closeAllSubWindows();
  if (!ui->MDIClient->subWindowList().isEmpty()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TMainForm::FormClose() {
  CloseDebugLog();
  // When maximized only LastMax is written, so the last normal size and position stay stored for
  // the next start.
  if (isMaximized()) {
    WriteSetting(QStringLiteral("LastMax"), QStringLiteral("1"));
  } else {
    WriteSetting(QStringLiteral("LastMax"), QStringLiteral("0"));
    WriteSetting(QStringLiteral("LastHeight"), QString::number(height()));
    WriteSetting(QStringLiteral("LastWidth"), QString::number(width()));
    WriteSetting(QStringLiteral("LastLeft"), QString::number(x()));
    WriteSetting(QStringLiteral("LastTop"), QString::number(y()));
  }
  WriteSetting(QStringLiteral("MaxErrorsInExport"), QString::number(Settings().MaxErrorsInExport));
}

// ---- Printing, options, help --------------------------------------------------------------------

void TMainForm::FilePrint() {
  TfrmWork* w = ActiveWork();
  if (!w)
    return;
  // What is printed depends on the current tab of the active window: the query text, the text
  // result, or the catalog, which prompts nothing here.
  QWidget* page = w->ui->pgcMain->currentWidget();
  if (page == w->ui->tbQuery) {
    if (PromptPrint(this, &Printer()))
      w->PrintQueryPage();
  } else if (page == w->ui->tbResult) {
    // Results in grid mode cannot be printed; only a text result goes to PrintPlainText.
    if (Settings().ResultInGrid)
      ShowInfo(QStringLiteral("You must display the result in Text in order to print"));
    else if (PromptPrint(this, &Printer()))
      PrintPlainText(w->answerText, QStringLiteral("Query Result"), w);
  } else if (page == w->ui->tbCatalog) {
    w->PrintCatalog();
  }
}

void TMainForm::FilePrintSetupItemClick() {
  QPageSetupDialog dialog(&Printer(), this);
  dialog.exec();
}

void TMainForm::Options1Click() {
  TfrmConfig dialog(this);
  dialog.exec();
}

QString TMainForm::HelpFileName() { return ProgramDir() + QStringLiteral("KorvelHelp.html"); }

void TMainForm::mnuKorvelHelpClick() { ShowHelpFile(HelpFileName()); }

// Returns false after an error box when the file is missing or no browser could open it; the path
// in the box uses native separators.
bool TMainForm::ShowHelpFile(const QString& file) {
  const QString shown = QDir::toNativeSeparators(file);
  if (!QFileInfo(file).isFile()) {
    ShowError(QStringLiteral("Korvel Help cannot be shown: the help file %1 was not found.").arg(shown), this);
    return false;
  }
  if (!ShellOpen(file)) {
    ShowError(QStringLiteral("Korvel Help cannot be shown: no web browser could be started to open %1. "
                             "Open that file with a web browser.")
                  .arg(shown),
              this);
    return false;
  }
  return true;
}

void TMainForm::FormDblClick() {
  // Checked again here as well as in eventFilter, so a call outside debug mode shows nothing.
  if (!DebugMode)
    return;
  TfrmDebug viewer(this);
  viewer.exec();
}

// ---- Tools of other parts of the program ------------------------------------------------------

void TMainForm::NewTableWizard1Click() {
  // The false argument is passed to NewTable unchanged.
  OnActive([](TfrmWork* w) { w->NewTable(false); });
}

void TMainForm::Exporttodatabase1Click() {
  OnActive([](TfrmWork* w) { w->btnExportClick(); });
}

void TMainForm::ExportINSERTscripts1Click() {
  OnActive([](TfrmWork* w) { w->GenerateInsertScripts(); });
}

void TMainForm::QueryPublishasHTMLItemClick() {
  OnActive([](TfrmWork* w) { w->btnHTMLClick(); });
}

void TMainForm::mnuNewQueryWizardClick() {
  OnActive([](TfrmWork* w) { w->RunQueryBuilder(true); });
}

void TMainForm::mnuExistingQueryWizardClick() {
  OnActive([](TfrmWork* w) { w->RunQueryBuilder(false); });
}

void TMainForm::DrawERDiagram1Click() {
  OnActive([](TfrmWork* w) { w->ShowERDiagram(); });
}

void TMainForm::DataDiff1Click() { TfrmDataDiff::Open(this, QString()); }

void TMainForm::mnuAllTablesClick() {
  OnActive([](TfrmWork* w) { w->GenerateDDLForAllTables(); });
}

// ---- Shipped ODBC drivers -------------------------------------------------------------------------

void TMainForm::CheckShippedDrivers() {
  const QString registerQuestion = QStringLiteral(
      "Your copy of Korvel came with ODBC drivers. You need to register them on your system before they can be "
      "used. It is highly recommended that you register them now. Would you like to proceed?");
  // An unattended run asks nothing and shows nothing: the installer only logs.
  TfrmDriverInstaller checker(this, m_unattended);
  // With false the installer only counts drivers whose paths are wrong; with true it corrects
  // them.
  const int wrong = checker.VerifyDriverPaths(false);
  if (wrong > 0) {
    const QString question = QString::number(wrong) +
                             QStringLiteral(" ODBC driver DLL(s) are refering to an incorrect path. Would you like "
                                            "Korvel to fix this problem?");
    if (m_unattended)
      DebugLog(QStringLiteral("WARNING: ") + question + QStringLiteral(" (not asked in an unattended run)"));
    else if (Confirm(question))
      checker.VerifyDriverPaths(true);
  }
  // The setting is compared case-insensitively with "yes"; any other value leads to the
  // registration question.
  if (ReadSetting(QStringLiteral("ODBCDriversRegistered"), QStringLiteral("No")).toLower() == QLatin1String("yes"))
    return;
  if (m_unattended) {
    DebugLog(QStringLiteral("WARNING: ") + registerQuestion + QStringLiteral(" (not asked in an unattended run)"));
    return;
  }
  if (Confirm(registerQuestion))
    RegisterShippedDrivers();
}

void TMainForm::RegisterShippedDrivers() {
  AllocODBCEnvironment();
  {
    // The installer lives in its own block, so it is destroyed when its dialog closes, before the
    // setting is written; the setting keeps the question from being asked at later starts.
    TfrmDriverInstaller installer(this, SharedODBCEnvironment);
    installer.exec();
  }
  WriteSetting(QStringLiteral("ODBCDriversRegistered"), QStringLiteral("Yes"));
}
