#pragma once
// The prompter of the running program: every box and dialog of the prompt seam shown with Qt
// Widgets. The program installs one with SetPrompter at start-up.
#include "platform/Prompts.h"

#include <QFont>
#include <QString>
#include <QStringList>

class QWidget;

// Whether boxes can be seen: not on the offscreen or minimal platform. Asked before the
// application runs, it reads the platform the environment names, else whether an X11 or Wayland
// display is there; once it runs, the platform it runs on (a "-platform" argument included).
bool HasRealDisplay();

// A font choice as a font, and back (size 0: the font's default size).
QFont FontOfChoice(const TFontChoice& choice);
TFontChoice ChoiceOfFont(const QFont& font);

class TGuiPrompter : public TPrompter {
public:
  int MessageBox(const TBoxRequest& request) override;
  QString FileDialog(const TFileRequest& request) override;
  bool FontDialog(TFontChoice& font, QObject* owner) override;
  bool PrintDialog(QObject* owner, void* printer) override;
  bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
  void SetBusyCursor(bool on) override;

  // "Description|*.a;*.b|Other|*.*" as Qt's name filters ("Description (*.a *.b)", "Other (*)").
  static QStringList TranslateFilter(const QString& filter);
  // The window a dialog belongs to: the owner's window when the owner is a widget, else none.
  static QWidget* OwnerWindow(QObject* owner);
};
