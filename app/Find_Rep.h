#pragma once
// TfrmFindRep: the find and replace window of the SQL editors. One instance (frmFindRep) lives for
// the whole run; it stays on top without blocking and is pointed at an editor each time it is
// shown or asked to find again. The editor is borrowed: when it goes, the window searches nothing.
//
// A search starts at the caret (the end of the selection going forward, its start going back)
// and never wraps; a match is selected, with the caret at its far end in the search direction, and
// is the window's "last match" while the editor's selection still covers exactly it. Replacing
// puts the caret past the inserted text in the search direction, so that a search never looks
// into text it has just inserted and Replace All always ends.
//
// Both combo boxes remember up to 20 texts, newest first.
//
// The query window's search commands (TfrmWork::Find, ShowReplace, SearchResultGrid,
// FindInResultText) are defined in this unit's source.
#include "core/TextSearch.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QsciScintilla;

namespace Ui {
class TfrmFindRep;
}

class TfrmFindRep : public QDialog {
  Q_OBJECT
public:
  explicit TfrmFindRep(QWidget* owner = nullptr);
  ~TfrmFindRep() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmFindRep* ui;

  // The editor searched (borrowed) and whether the window was shown to replace.
  QPointer<QsciScintilla> editor;
  bool replaceMode = false;

  // Remembers the editor and the mode, enables the replace controls in replace mode (disabled but
  // visible in find mode) and shows the window.
  void ShowFor(QsciScintilla* target, bool replace);
  // Remembers the editor and searches it with the window's current text and options, shown or not.
  bool FindNext(QsciScintilla* target);
  // One search from the caret; a match is selected. "Nothing to find" for an empty text.
  bool DoFind();
  // Replaces the selection (when there is one) by the replacement text, then searches on.
  bool ReplaceAndFindNext();
  // Replaces every match from the caret on in the search direction (asking first about each when
  // the prompt box is ticked); returns the number of matches found on the way.
  int ReplaceAll();

  // The options of the window's controls.
  TSearchOptions SearchOptions() const;
  // Whether the last DoFind failed on a regular expression that does not compile (its error box
  // has been shown).
  bool LastPatternInvalid() const { return m_patternInvalid; }

  // Puts text at the top of the combo box's list unless the list holds it already (ignoring
  // case); the list keeps at most 20 texts.
  static void RememberText(QComboBox* combo, const QString& text);
  static constexpr int MaxRememberedTexts = 20;

  void btnFindClick();
  void btnReplaceClick();
  void btnReplaceAllClick();
  void btnCloseClick();

  // The "No more occurences of ..." box, unless the failure was a pattern error already shown.
  // Every box of the window belongs to it (it opens over the window, which stays on top); while
  // the window is hidden (Find Next) the box belongs to the editor's window.
  void ReportNotFound();

protected:
  void showEvent(QShowEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Marks every match of the search in the editor (when its search highlight is on).
  void MarkMatches(const TTextSearch& search, const QString& text);
  static constexpr int MaxMarkedMatches = 10000;
  void SelectMatch(qsizetype startByte, qsizetype endByte);
  bool HoldsLastMatch() const;

  bool m_patternInvalid = false;
  QPointer<QsciScintilla> m_matchEditor;
  qsizetype m_matchStart = -1;
  qsizetype m_matchEnd = -1;
};

// The start-up instance (nullptr before it is created).
extern TfrmFindRep* frmFindRep;
// The start-up instance, made on first use when the program entry has not made it (a query
// window on its own, as tests use it).
TfrmFindRep* FindRepForm();
