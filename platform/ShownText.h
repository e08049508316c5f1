#pragma once
// Text as a message shows it: standard error, an error log, a failure text, a box. A value or a
// server's diagnostic quoted in a message may carry characters a terminal runs or that reorder
// what follows them; a message carries each of them escaped instead, so that what it says is what
// a reader sees. Every writer of a message that may quote such text escapes it here.
//
// Escaped: the C0 controls and DEL as "\x" and two hex digits (line breaks and tabs only where the
// caller keeps them); the C1 controls (U+0080 to U+009F) and the bidirectional embeddings,
// overrides and isolates (U+202A to U+202E, U+2066 to U+2069) as "\u" and four hex digits.
#include <QString>

// Whether c is escaped in a message beside the C0 controls and DEL: a C1 control or a
// bidirectional embedding, override or isolate.
bool IsHiddenControl(char32_t c);

enum class TLineBreaks { Escaped, Kept };

// The text with the characters above escaped; line breaks (CR, LF) and tabs stay where kept.
QString ShownText(const QString& text, TLineBreaks lineBreaks = TLineBreaks::Kept);
