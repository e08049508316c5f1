#include "platform/Prompts.h"

#include "platform/ShownText.h"

#include <QCoreApplication>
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

// Runs f on the GUI thread and waits for it.
template <typename F> auto onGuiThread(F f) -> decltype(f()) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || app->thread() == QThread::currentThread())
    return f();
  decltype(f()) result{};
  QMetaObject::invokeMethod(app, [&] { result = f(); }, Qt::BlockingQueuedConnection);
  return result;
}

} // namespace

TPrompter& Prompter() { return *g_prompter.load(); }

TPrompter* SetPrompter(TPrompter* p) { return g_prompter.exchange(p ? p : &g_headless); }

int PromptBox(const TBoxRequest& request) {
  return onGuiThread([&] { return Prompter().MessageBox(request); });
}

QString PromptFile(const TFileRequest& request) {
  return onGuiThread([&] { return Prompter().FileDialog(request); });
}

bool PromptFont(TFontChoice& font, QObject* owner) {
  return onGuiThread([&] { return Prompter().FontDialog(font, owner); });
}

bool PromptPrint(QObject* owner, void* printer) {
  return onGuiThread([&] { return Prompter().PrintDialog(owner, printer); });
}

bool PromptInput(const QString& caption, const QString& prompt, QString& value) {
  return onGuiThread([&] { return Prompter().InputQuery(caption, prompt, value); });
}
