#pragma once
// The editing options of the global editor settings (app/PConfig.h) that QScintilla has no
// property for, made to act on one SQL editor through Scintilla messages and the editor's own
// input. ApplyGlobalEditorSettings calls ApplyEditorOptions each time the settings are applied;
// the first call gives the editor a TEditorOptions object (a child of the editor, living as long
// as it) that watches the editor's keys, mouse and notifications and reads the options it was
// last given. Everything runs on the GUI thread.
//
// What each option does here:
// - "Optimal fill" (srOptimalFill): indentation the editor writes (auto indent, block indent,
//   Tab and Backspace in the indentation) is filled with tabs, then spaces; off: spaces only.
//   "Use tab character" (srUseTab) is the Tab key elsewhere: a tab character, else spaces up to
//   the next tab stop.
// - "Group undo" (srGroupUndo): typed characters are undone together; off: one at a time.
// - "Cursor beyond EOF" (srBeyondEof): the view scrolls past the last line, and Down on the last
//   line or a click below it puts the caret below the text (drawn here: the editor has no place
//   for it), on the column where it was with "Cursor beyond EOL", else at the start. The text
//   stays as it is until the user types or pastes there: then line breaks and blanks extend it
//   to the caret. Up, Left, Right, Home, End and Backspace move the caret there; other keys
//   start again from the last line.
// - "Cursor beyond EOL" (srBeyondEol): the caret goes past the end of a line (virtual space).
// - "Keep trailing blanks" (srLeaveTrailSpaces): off, Enter takes the blanks off the end of the
//   line it leaves.
// - "Overwrite blocks" (eoOverwriteBlocks): typed text replaces the selection; off, it goes in at
//   the caret and the selection is let go.
// - "Enable dragging" (eoEnableDragging): selected text can be dragged; off, a press inside the
//   selection lets it go and puts the caret there.
// - "Enable search highlight" (eoEnableSearchHighlight): every match of the last search is marked
//   (HighlightSearchMatches) in the "Search Match" colours.
// - "Enable selection" (eoEnableSelection): off, what the user's keys and mouse select is let go.
// - "Double click line" (eoDblClickLine): a double click selects the whole line, not a word.
// - "Force cut and copy enabled" (eoForceCutCopy): Cut and Copy stay enabled without a selection
//   and then take the caret's line (EditorCut, EditorCopy, CutCopyEnabled).
// - "Persistent blocks" (eoPersistentBlocks): the last block selected stays marked in the
//   selection colours (two indicators) when the caret moves away and the selection goes; Cut,
//   Copy, the Delete key, Indent and Unindent act on it while nothing is selected, until a new
//   block is selected. The marks move with the text.
// One option has no counterpart (NoCounterpartReason): Scintilla never puts the caret inside a
// tab ("Cursor through tabs").
#include "app/PConfig.h"

#include <QList>
#include <QPair>
#include <QString>

class QsciScintilla;

// Gives the editor the global editing options above (the first call sets up its watcher).
void ApplyEditorOptions(QsciScintilla* editor);

// Why an option of the options dialog cannot act ("" when it acts).
QString NoCounterpartReason(TSourceOption option);
QString NoCounterpartReason(TEditorOption option);

// Marks the byte ranges [start, end) as matches of the last search when "Enable search
// highlight" is on; the marks of the search before always go.
void HighlightSearchMatches(QsciScintilla* editor, const QList<QPair<qsizetype, qsizetype>>& byteRanges);
// The indicator that marks search matches.
constexpr int SearchMatchIndicator = 8;
// The indicators that keep a block marked: its background and its text colour.
constexpr int PersistentBlockIndicator = 9;
constexpr int PersistentBlockTextIndicator = 10;

// The kept block ("Persistent blocks" on, nothing selected): its byte range; false without one.
bool KeptBlock(const QsciScintilla* editor, long& start, long& end);
// The caret below the last line ("Cursor beyond EOF"): rows below it and its column; false when
// the caret is in the text.
bool CaretBelowEnd(const QsciScintilla* editor, int& rows, int& column);

// The line break the editor writes.
QString EditorLineBreak(const QsciScintilla* editor);

// Whether Cut and Copy are offered: a selection, or "Force cut and copy enabled".
bool CutCopyEnabled(const QsciScintilla* editor);
// Cut and Copy of the editor: the selection, else (when forced) the caret's line.
void EditorCut(QsciScintilla* editor);
void EditorCopy(QsciScintilla* editor);
