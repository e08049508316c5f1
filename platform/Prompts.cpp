#include "platform/Prompts.h"

#include "platform/ShownText.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <cstdio>

namespace {

class THeadlessPrompter : public TPrompter {
public:
  int MessageBox(const TBoxRequest& r) override {
    std::fprintf(stderr, "%s: %s\n", ShownText(r.Caption).toUtf8().constData(), ShownText(r.Text).toUtf8().constData());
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
  QCoreApplication* app = QCoreApplication::instance();
  return !app || app->thread() == QThread::currentThread();
}

// A worker never waits for the GUI thread: what it asks there is refused (logged, with the answer
// given when nothing is chosen), and a box that only informs is shown there later.
void refused(const QString& what) {
  qCritical("A worker thread asked the user (%s); nothing was asked.", qUtf8Printable(ShownText(what)));
}

} // namespace

TPrompter& Prompter() { return *g_prompter.load(); }

TPrompter* SetPrompter(TPrompter* p) { return g_prompter.exchange(p ? p : &g_headless); }

int PromptBox(const TBoxRequest& request) {
  // The headless prompter waits for nobody: it answers on any thread, in order with its other lines.
  if (onGuiThread() || &Prompter() == &g_headless)
    return Prompter().MessageBox(request);
  if (request.Buttons != TBoxButtons::Ok) {
    refused(request.Caption + QStringLiteral(": ") + request.Text);
    return request.EscapeResult;
  }
  QPointer<QObject> owner(request.Owner);
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [request, owner] {
        TBoxRequest r = request;
        r.Owner = owner.data();
        Prompter().MessageBox(r);
      },
      Qt::QueuedConnection);
  return request.EscapeResult;
}

QString PromptFile(const TFileRequest& request) {
  if (onGuiThread())
    return Prompter().FileDialog(request);
  refused(request.Title);
  return QString();
}

bool PromptFont(TFontChoice& font, QObject* owner) {
  if (onGuiThread())
    return Prompter().FontDialog(font, owner);
  refused(QStringLiteral("Font"));
  return false;
}

bool PromptPrint(QObject* owner, void* printer) {
  if (onGuiThread())
    return Prompter().PrintDialog(owner, printer);
  refused(QStringLiteral("Print"));
  return false;
}

bool PromptInput(const QString& caption, const QString& prompt, QString& value) {
  if (onGuiThread())
    return Prompter().InputQuery(caption, prompt, value);
  refused(caption + QStringLiteral(": ") + prompt);
  return false;
}
