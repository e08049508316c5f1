#include "platform/Prompts.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <cstdio>

namespace {

class THeadlessPrompter : public TPrompter {
public:
  int MessageBox(const TBoxRequest& r) override {
    std::fprintf(stderr, "%s: %s\n", r.Caption.toUtf8().constData(), r.Text.toUtf8().constData());
    return r.EscapeResult;
  }
  QString FileDialog(const TFileRequest&) override { return QString(); }
  bool FontDialog(TFontChoice&, QObject*) override { return false; }
  bool PrintDialog(QObject*, void*) override { return false; }
  bool InputQuery(const QString&, const QString&, QString&) override { return false; }
};

THeadlessPrompter g_headless;
std::atomic<TPrompter*> g_prompter{&g_headless};

bool onGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return !app || app->thread() == QThread::currentThread();
}

// A dialog asked on a worker: not shown (nobody may wait for it there), answered as cancelled.
void refusedOnWorker(const char* dialog) {
  qWarning("A %s dialog was asked for on a worker thread; it is answered as cancelled.", dialog);
}

} // namespace

TPrompter& Prompter() { return *g_prompter.load(); }

TPrompter* SetPrompter(TPrompter* p) { return g_prompter.exchange(p ? p : &g_headless); }

int PromptBox(const TBoxRequest& request) {
  if (onGuiThread())
    return Prompter().MessageBox(request);
  // The box travels as a copy; its owner may be gone by the time it is shown.
  QPointer<QObject> owner(request.Owner);
  TBoxRequest shown = request;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [shown, owner]() mutable {
        shown.Owner = owner.data();
        Prompter().MessageBox(shown);
      },
      Qt::QueuedConnection);
  return request.EscapeResult;
}

QString PromptFile(const TFileRequest& request) {
  if (onGuiThread())
    return Prompter().FileDialog(request);
  refusedOnWorker("file");
  return QString();
}

bool PromptFont(TFontChoice& font, QObject* owner) {
  if (onGuiThread())
    return Prompter().FontDialog(font, owner);
  refusedOnWorker("font");
  return false;
}

bool PromptPrint(QObject* owner, void* printer) {
  if (onGuiThread())
    return Prompter().PrintDialog(owner, printer);
  refusedOnWorker("print");
  return false;
}

bool PromptInput(const QString& caption, const QString& prompt, QString& value) {
  if (onGuiThread())
    return Prompter().InputQuery(caption, prompt, value);
  refusedOnWorker("input");
  return false;
}
