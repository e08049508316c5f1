// Korvel: the program's entry. Creates the forms that live for the whole run (the main window,
// the About box that holds the shared SQL editor parts, the grid search and the find and replace
// windows), installs the Qt prompter and the
// login dialog, and runs the event loop.
#include "app/About.h"
#include "app/Find_Rep.h"
#include "app/GridSrch.h"
#include "app/Main.h"
#include "core/Glob.h"
#include "core/Login.h"
#include "core/Todbc.h"
#include "KorvelVersion.h"
#include "platform/gui/GuiPrompter.h"

#include <QApplication>

#include <cstdio>
#include <exception>

namespace {

// An exception that leaves an event handler is shown and the event loop goes on.
class TKorvelApplication : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      ShowError(QString::fromUtf8(e.what()));
    } catch (...) {
      ShowError(QStringLiteral("Unknown error"));
    }
    return false;
  }
};

TCmdLineOpt commandLine(int argc, char** argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i)
    args << QString::fromLocal8Bit(argv[i]);
  TCmdLineOpt opt;
  ParseCmdLineOptions(args, opt);
  return opt;
}

// In a run that closes by itself, standard error carries only the failures of its jobs: the
// toolkit's own notes go to the debug log (in debug mode); fatal ones still reach standard error.
void unattendedMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) {
    const QByteArray text = message.toLocal8Bit() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    return;
  }
  DebugLog(QStringLiteral("Qt: ") + message);
}

} // namespace

int main(int argc, char** argv) {
  // A run that closes by itself needs no screen: without a display it runs on the offscreen
  // platform, so that it also works from a terminal or a scheduled job.
  const TCmdLineOpt options = commandLine(argc, argv);
  const bool unattended = options.AutoClose;
  if (unattended) {
    qInstallMessageHandler(unattendedMessageHandler);
    if (!HasRealDisplay())
      qputenv("QT_QPA_PLATFORM", "offscreen");
  } else if (options.ShowUsage && !HasRealDisplay()) {
    // Asked from a terminal without a screen: the usage text where it can be read.
    const QByteArray usage = CmdLineUsageText().toLocal8Bit() + '\n';
    std::fwrite(usage.constData(), 1, size_t(usage.size()), stdout);
    return 0;
  }

  TKorvelApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Korvel"));
  QApplication::setApplicationVersion(QStringLiteral(KORVEL_VERSION));

  // A run that closes by itself never waits on a box: it keeps the headless prompter, which
  // writes every text to standard error and takes the box's escape answer.
  TGuiPrompter prompter;
  if (!unattended)
    SetPrompter(&prompter);
  TDirectDB::LoginHandler = &TfrmLogin::Execute;

  try {
    MainForm = new TMainForm(QApplication::arguments());
    frmAbout = new TfrmAbout(MainForm);
    // The single-instance tool windows of the query windows.
    frmGridSearch = new TfrmGridSearch(MainForm);
    frmFindRep = new TfrmFindRep(MainForm);
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
    return 1;
  }
  if (MainForm->StartsMaximized())
    MainForm->showMaximized();
  else
    MainForm->show();
  const int rc = app.exec();
  const int status = MainForm->ExitStatus();
  delete MainForm;
  SetPrompter(nullptr);
  return rc != 0 ? rc : status;
}
