#pragma once
// Every question or message put to the user goes through one seam, TPrompter. The program installs
// the Qt dialogs (platform/gui/GuiPrompter); tests install a scripted answer queue. Prompts belong
// to the GUI thread: a worker never waits for one. From a worker, a box with only OK is handed to
// the GUI thread, which shows it later (the call returns at once); anything that needs an answer
// is refused, logged, and given the answer of Escape or Cancel.
#include <QString>
#include <QStringList>

class QObject;

// Button results, numbered as the class library numbers its modal results.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

enum class TBoxKind { Error, Information, Confirmation, Warning, Plain };

// Which buttons a box offers.
enum class TBoxButtons { Ok, OkCancel, YesNo, YesNoCancel };

struct TBoxRequest {
  TBoxKind Kind = TBoxKind::Information;
  QString Caption;
  QString Text;
  TBoxButtons Buttons = TBoxButtons::Ok;
  int DefaultResult = mrOk;   // the button that Enter chooses
  int EscapeResult = mrOk;    // what Escape or the close box gives
  QObject* Owner = nullptr;   // the window the box belongs to, or none (centred on the screen)
};

enum class TFileDialogKind { Open, Save, Folder };

struct TFileRequest {
  TFileDialogKind Kind = TFileDialogKind::Open;
  QString Title;
  QString Filter;            // "Description|*.ext;*.ext2|Other|*.*" as the forms give it
  int FilterIndex = 1;       // 1-based, as in the filter text
  QString InitialDir;
  QString FileName;          // proposed name
  QString DefaultExt;        // without its dot
  bool OverwritePrompt = true;
  QObject* Owner = nullptr;
};

struct TFontChoice {
  QString Name;
  int Size = 0;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
};

class TPrompter {
public:
  virtual ~TPrompter() = default;
  // Shows a message box; returns the TModalResult of the button chosen.
  virtual int MessageBox(const TBoxRequest& request) = 0;
  // A file or folder dialog; the empty text when cancelled.
  virtual QString FileDialog(const TFileRequest& request) = 0;
  // The font dialog: true and the choice when accepted.
  virtual bool FontDialog(TFontChoice& font, QObject* owner) = 0;
  // The print dialog for a QPrinter passed as printer; true when the user chose to print.
  virtual bool PrintDialog(QObject* owner, void* printer) = 0;
  // A text typed by the user (the class library's InputQuery): true and the text when accepted.
  virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
  // The hourglass cursor on or off (nothing to do without a screen).
  virtual void SetBusyCursor(bool on) {}
};

// The prompter in force. Without one installed, a headless prompter writes every text to standard
// error and takes the escape answer, so nothing ever waits on a box.
TPrompter& Prompter();
// Installs p (not owned; nullptr puts the headless one back). Returns the previous one.
TPrompter* SetPrompter(TPrompter* p);

// The seam's entry points, for the GUI thread (a worker's call: see above).
int PromptBox(const TBoxRequest& request);
QString PromptFile(const TFileRequest& request);
bool PromptFont(TFontChoice& font, QObject* owner = nullptr);
bool PromptPrint(QObject* owner, void* printer);
bool PromptInput(const QString& caption, const QString& prompt, QString& value);
