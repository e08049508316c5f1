#pragma once
// The common set-up of every SQL editor of the system.
class QsciScintilla;
class TEasyEditorParser;

// Gives the editor the global editor settings (and keeps it following them), a lexer of its own
// on the shared SQL highlighting parser, scroll bars shown only when needed, the Tab key inserted
// into the text, and the block indent of the setting "BlockIndent" (4 when it is not a number).
void ConfigureSQLEditor(QsciScintilla* editor);

// The shared SQL highlighting parser: the About form's parMain, or, before that form exists (a
// tool run without the main program), one of this unit's that follows the global settings.
TEasyEditorParser* SharedSQLParser();
