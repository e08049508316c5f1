#include "app/Main.h"
#include "app/Work.h"
#include "ui_Main.h"

#include "app/About.h"
#include "app/YesNo.h"
#include "core/Glob.h"
#include "core/Todbc.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStatusTipEvent>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

TMainForm* MainForm = nullptr;

namespace {

const QString AssociationQuestion = QStringLiteral(
    "The extension SQL is associated with another program. Do you wish to associate it with Korvel?");

// One line of text without line breaks (for standard error).
QString oneLine(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(u'\n', u' ');
  text.replace(u'\r', u' ');
  return text.trimmed();
}

// The records of the connection's last diagnostic read, on one line.
QString lastDiagnostics(const TDirectDB& db) {
  QStringList parts;
  for (const TDBErrorRecord& r : db.GetErrorList())
    parts << (r.sqlState.isEmpty() ? r.message : r.sqlState + QStringLiteral(": ") + r.message);
  return oneLine(parts.join(QStringLiteral("; ")));
}

} // namespace

TMainForm::TMainForm(const QStringList& arguments, QWidget* owner) : QMainWindow(owner), ui(new Ui::TMainForm), m_arguments(arguments) {
  ui->setupUi(this);
  setCentralWidget(ui->MDIClient);
  PaintClientBackground();
  tmrMain = new QTimer(this);
  tmrMain->setObjectName(QStringLiteral("tmrMain"));
  tmrMain->setInterval(500);
  connect(tmrMain, &QTimer::timeout, this, &TMainForm::tmrMainTimer);

  connect(ui->FileExitItem, &QAction::triggered, this, &TMainForm::FileExitItemClick);
  connect(ui->mnuResultText, &QAction::triggered, this, &TMainForm::mnuResultTextClick);
  connect(ui->mnuResultGrid, &QAction::triggered, this, &TMainForm::mnuResultGridClick);
  connect(ui->HelpAboutItem, &QAction::triggered, this, &TMainForm::HelpAboutItemClick);
  connect(ui->WindowTileItem, &QAction::triggered, ui->MDIClient, &QMdiArea::tileSubWindows);
  connect(ui->WindowCascadeItem, &QAction::triggered, ui->MDIClient, &QMdiArea::cascadeSubWindows);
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
  FormCreate();
}

TMainForm::~TMainForm() {
  // FormDestroy: no menu update while the windows go.
  disconnect(ui->MDIClient, nullptr, this, nullptr);
  if (MainForm == this)
    MainForm = nullptr;
  delete ui;
}

void TMainForm::FormCreate() {
  DebugMode = false;
  LoadSettings();
  connect(ui->MDIClient, &QMdiArea::subWindowActivated, this, &TMainForm::UpdateMenuItems);
  UpdateMenuItems();

  bool debug = false;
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
  // The recent-file list joins here (LoadRecentFiles) with the query window.
  ParseCommandLine();
  tmrMain->start();
}

void TMainForm::LoadSettings() {
  OpenSettingsRegistry();
  LoadProgramSettings();
  m_startMaximized = ReadSetting(QStringLiteral("LastMax"), QStringLiteral("0")) == QLatin1String("1");
  if (m_startMaximized) {
    setWindowState(windowState() | Qt::WindowMaximized);
  } else {
    const int height = StrToIntDef(ReadSetting(QStringLiteral("LastHeight"), QStringLiteral("0")), 0);
    const int width = StrToIntDef(ReadSetting(QStringLiteral("LastWidth"), QStringLiteral("0")), 0);
    const int left = StrToIntDef(ReadSetting(QStringLiteral("LastLeft"), QStringLiteral("0")), 0);
    const int top = StrToIntDef(ReadSetting(QStringLiteral("LastTop"), QStringLiteral("0")), 0);
    if (height > 0 || width > 0)
      resize(width > 0 ? width : this->width(), height > 0 ? height : this->height());
    if (left != 0 || top != 0) {
      const QPoint at(left != 0 ? left : x(), top != 0 ? top : y());
      // A placement stored on a screen that is no longer there would hide the window: keep the
      // designed position then.
      bool onScreen = false;
      for (QScreen* s : QGuiApplication::screens()) {
        const QRect visible = s->availableGeometry().intersected(QRect(at, size()));
        if (visible.width() >= 50 && visible.height() >= 50)
          onScreen = true;
      }
      if (onScreen || QGuiApplication::screens().isEmpty())
        move(at);
    }
  }
  ui->mnuResultText->setChecked(!Settings().ResultInGrid);
  ui->mnuResultGrid->setChecked(Settings().ResultInGrid);
}

void TMainForm::ParseCommandLine() { m_openFirstWindow = ParseCmdLineOptions(m_arguments, m_cmdLineOpt); }

void TMainForm::AskFileAssociation() {
  const QString self = QCoreApplication::applicationFilePath();
  const QString program = FindAssociatedProgram(QStringLiteral("sql"));
  if (program.isEmpty()) {
    RegisterFileAssociation(QStringLiteral("sql"), self);
    return;
  }
  if (program.toLower().contains(QLatin1String("korvel")) ||
      ReadSetting(QStringLiteral("AskAssoc"), QStringLiteral("Yes")) != QLatin1String("Yes"))
    return;
  if (m_unattended) {
    DebugLog(QStringLiteral("WARNING: ") + AssociationQuestion + QStringLiteral(" (associated with ") + program +
             QStringLiteral("; not asked in an unattended run)"));
    return;
  }
  TfrmAskYesNo ask(this);
  const int answer = ask.Ask(AssociationQuestion, QString(), false);
  if (answer > 1)
    RegisterFileAssociation(QStringLiteral("sql"), self);
  if (answer == 1 || answer == 3)
    WriteSetting(QStringLiteral("AskAssoc"), QStringLiteral("No"));
}

void TMainForm::ShowHint(const QString& hint) { ui->StatusLine->showMessage(hint); }

void TMainForm::PaintClientBackground() { ui->MDIClient->setBackground(QBrush(QColor(0x80, 0x80, 0x80))); }

void TMainForm::UpdateMenuItems() {
  const bool any = !ui->MDIClient->subWindowList().isEmpty();
  for (QAction* a : {ui->WindowTileItem, ui->WindowCascadeItem, ui->WindowArrangeItem})
    a->setEnabled(any);
}

void TMainForm::WindowMenuShow() {
  for (QAction* a : m_windowItems) {
    ui->WindowMenu->removeAction(a);
    a->deleteLater();
  }
  m_windowItems.clear();
  const QList<QMdiSubWindow*> windows = ui->MDIClient->subWindowList();
  if (windows.isEmpty())
    return;
  m_windowItems << ui->WindowMenu->addSeparator();
  int n = 0;
  for (QMdiSubWindow* w : windows) {
    QAction* a = ui->WindowMenu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(w->windowTitle()));
    a->setCheckable(true);
    a->setChecked(w == ui->MDIClient->activeSubWindow());
    connect(a, &QAction::triggered, this, [this, w] {
      if (ui->MDIClient->subWindowList().contains(w))
        ui->MDIClient->setActiveSubWindow(w);
    });
    m_windowItems << a;
  }
}

void TMainForm::FileNew() {
  // A new query window, captioned "Query - Untitled " and its number; it connects and opens
  // PendingFileName when first shown.
  OpenQueryWindow(this);
}

void TMainForm::tmrMainTimer() {
  tmrMain->stop();
  SetBusy(true);
  // The check of the ODBC drivers shipped in the "Drivers" folder (CheckShippedDrivers) runs here
  // first; it arrives with the driver installer.
  try {
    RunScriptJob();
  } catch (...) {
    DebugLog(QStringLiteral("Query file was not found."));
    ReportJobFailure(QStringLiteral("the script job failed"));
  }
  RunTemplateJob(m_cmdLineOpt.ExportTemplate, QStringLiteral("-x"), QStringLiteral("Korvel export template file not found"));
  RunTemplateJob(m_cmdLineOpt.HTMLTemplate, QStringLiteral("-h"), QStringLiteral("HTML export template file not found"));
  RunTemplateJob(m_cmdLineOpt.SchemaDiffTemplate, QStringLiteral("-k"), QStringLiteral("DBDiff template file not found"));
  RunTemplateJob(m_cmdLineOpt.DataDiffTemplate, QStringLiteral("-l"), QStringLiteral("DBDiff template file not found"));
  if (m_cmdLineOpt.ShowUsage) {
    if (m_cmdLineOpt.AutoClose) {
      // Nobody is there to close a box.
      QTextStream(stdout) << CmdLineUsageText() << Qt::endl;
    } else {
      ShowInfo(CmdLineUsageText());
    }
  }
  SetBusy(false);
  m_jobsDone = true;
  if (m_cmdLineOpt.AutoClose) {
    close();
    return;
  }
  FileNew();
  m_cmdLineOpt.DSN.clear();
  m_cmdLineOpt.UserId.clear();
}

void TMainForm::RunTemplateJob(const QString& file, const QString& option, const QString& missingText) {
  if (file.isEmpty())
    return;
  if (!QFile::exists(file))
    DebugLog(missingText);
  else
    DebugLog(QStringLiteral("WARNING: The job of the option ") + option +
             QStringLiteral(" is not available in this build; not run: ") + file);
}

void TMainForm::RunScriptJob() {
  const TCmdLineOpt& o = m_cmdLineOpt;
  if (o.QueryFile.isEmpty())
    return;
  if (o.DSN.isEmpty() || o.UserId.isEmpty()) {
    ReportJobFailure(QStringLiteral("the script %1 is run only with a data source (-d) and a user (-u)").arg(o.QueryFile));
    return;
  }
  QFile file(o.QueryFile);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    DebugLog(QStringLiteral("Query file was not found."));
    ReportJobFailure(QStringLiteral("the script %1 cannot be read: %2").arg(o.QueryFile, file.errorString()));
    return;
  }
  QString text = QString::fromUtf8(file.readAll());
  file.close();
  if (text.endsWith(u'\n'))
    text.chop(1); // the lines joined with line breaks

  TDirectDB db(o.UserId, o.Password, o.DSN, o.OutputFile);
  if (!db.IsConnected())
    ReportJobFailure(QStringLiteral("cannot connect to the data source \"%1\": %2").arg(o.DSN, lastDiagnostics(db)));
  const bool onNewLine = Settings().TermOnNewLine;
  const bool caseSensitive = Settings().TermIsCaseSensitive;
  int number = 0;
  for (;;) {
    const QString before = text;
    const QString statement = onNewLine ? SplitAtTerminatorLine(text, caseSensitive) : SplitAtTerminator(text, caseSensitive);
    if (statement.isEmpty() && text.isEmpty())
      break;
    if (statement.trimmed().isEmpty()) {
      if (text == before)
        break; // nothing was taken off: the rest holds no statement
      continue;
    }
    ++number;
    if (!db.ExecuteToOutput(statement) && db.IsConnected())
      ReportJobFailure(QStringLiteral("statement %1 of %2 failed: %3").arg(number).arg(o.QueryFile, lastDiagnostics(db)));
  }
}

void TMainForm::ReportJobFailure(const QString& text) {
  const QByteArray line = "korvel: " + oneLine(text).toUtf8() + '\n';
  std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
  std::fflush(stderr);
  if (m_cmdLineOpt.AutoClose)
    m_exitStatus = 1;
}

void TMainForm::FileExitItemClick() { close(); }

void TMainForm::mnuResultTextClick() {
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
  if (frmAbout)
    frmAbout->exec();
}

qintptr TMainForm::WndProc(TMessage& msg, bool& handled) {
  if (msg.Msg == WM_DB_ERRORS) {
    handled = true; // a connection that reports here shows nothing more than its boxes
    return 0;
  }
  handled = false;
  return 0;
}

bool TMainForm::event(QEvent* event) {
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
