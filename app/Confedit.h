#pragma once
// The SQL editors' common set-up, and TfrmConfig, the options dialog that edits the program-wide
// settings, the highlighting styles of the SQL editors and the editor options.
//
// TfrmConfig is created, shown modally and freed by the main window's options command. Ok checks
// every number first (a value that does not parse is named in an error box and nothing is
// stored), then writes every setting to the settings store and to the settings in memory, and the
// styles and options into the global editor settings, which every SQL editor follows at once;
// Cancel writes nothing. The styles are edited on the dialog's own copy of the shared parser, so
// Cancel leaves the editors as they were.
#include <QDialog>
#include <QFont>
#include <QString>

class QComboBox;
class QLineEdit;
class QsciScintilla;
class TEasyEditorParser;

// Gives the editor the global editor settings (and keeps it following them), a lexer of its own
// on the shared SQL highlighting parser, scroll bars shown only when needed, the Tab key inserted
// into the text, and the block indent of the setting "BlockIndent" (4 when it is not a number).
void ConfigureSQLEditor(QsciScintilla* editor);

// The selection as Scintilla holds it. QScintilla's own flag (hasSelectedText) stays set after
// text typed over a selection has replaced it; an empty selection is no selection, so every
// command that takes "the selection, else the whole text" asks these. ConfigureSQLEditor also
// puts QScintilla's flag right again after each change of the text.
bool EditorHasSelection(const QsciScintilla* editor);
// The selected text ("" without a selection).
QString EditorSelectedText(const QsciScintilla* editor);
// The selected text, else the whole text.
QString EditorSelectionOrAll(const QsciScintilla* editor);

// The shared SQL highlighting parser: the About form's parMain, or, before that form exists (a
// tool run without the main program), one of this unit's that follows the global settings.
TEasyEditorParser* SharedSQLParser();

namespace Ui {
class TfrmConfig;
}

class TfrmConfig : public QDialog {
  Q_OBJECT
public:
  explicit TfrmConfig(QWidget* owner = nullptr);
  ~TfrmConfig() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmConfig* ui;

  // The result-set font chosen (label and font dialog).
  QFont resultFont;
  // Set while the element controls are being filled.
  bool loadingElement = false;
  // The dialog's own highlighting parser: copies of the shared scheme's styles and rules.
  TEasyEditorParser* parMain = nullptr;

  void LoadEditorOptions();
  void LoadEditorElements();
  // Shows the colours and attributes of the element selected in the list.
  void ShowElement();
  // The selected element takes the colours and attributes of the controls; the sample takes the
  // font name and size.
  void UpdateElement();
  void SaveEditorElements();
  void SaveEditorOptions();

  // Ok: checks, stores, applies and closes; false (the dialog stays open) when a number does not
  // parse.
  bool btnOkClick();
  void btnCancelClick();
  void btnChangeFontClick();
  void chkOdbc30Click(bool checked);
  void chkShowMessageClick(bool checked);

  // The colour chosen in a colour box (invalid for "None").
  static QColor SelectedColor(const QComboBox* box);
  // Selects the colour in a colour box, adding it as "Custom" when the box does not list it.
  static void SelectColor(QComboBox* box, const QColor& color);

private:
  void FormCreate();
  void ShowResultFont();
  // The first number field whose text does not parse: its caption, or empty when all parse.
  QString InvalidNumberField() const;
};
