#pragma once
// The About box, created at start-up and kept for the whole run. Besides showing the product and
// its version it holds the shared parts of every SQL editor: the SQL highlighting parser parMain,
// a hidden editor synHTML that the report writers use as a scratch buffer, and the editor
// settings bootstrap.

#include <QDialog>

class QsciScintilla;
class TEasyEditorParser;

namespace Ui {
class TfrmAbout;
}

class TfrmAbout : public QDialog {
  Q_OBJECT
public:
  explicit TfrmAbout(QWidget* owner = nullptr);
  ~TfrmAbout() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmAbout* ui;

  // The product's web page that the link opens.
  static QString WebAddress();

  TEasyEditorParser* parMain = nullptr;
  QsciScintilla* synHTML = nullptr;

  // The editor settings bootstrap: finds (or names) the editor settings file, reads it, sets up
  // the system's highlighting scheme on the global styles and applies them.
  void LoadEditorSettings();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void FormCreate();
  void btnOkClick();
  void lblWebClick();
  void PaintBanner();
};

// The start-up instance (nullptr before it is created).
extern TfrmAbout* frmAbout;
