#pragma once
// The SQL editor's selection as highlighted text for other programs: HTML (a <pre> block whose
// highlighted runs are <span>s with their colours and font styles) and RTF (a colour table and
// the runs with their colours and font styles). Both are written from the styles the editor's
// lexer gave the text and from the lexer's colours and fonts, as the user sees them.
//
// GUI thread; the editor is only read (its text is styled first where it is not yet).
#include <QList>
#include <QString>

class QsciScintilla;

// One stretch of text in one lexer style.
struct TStyledRun {
  QString Text;
  int Style = 0;
};

// The text from byte position start to end of the editor cut into runs of one style.
QList<TStyledRun> StyledRuns(QsciScintilla* editor, int start, int end);

// The editor's selection as a complete HTML document (UTF-8 declared); empty without a selection.
QString SelectionAsHTML(QsciScintilla* editor);
// The editor's selection as an RTF document; empty without a selection.
QString SelectionAsRTF(QsciScintilla* editor);
