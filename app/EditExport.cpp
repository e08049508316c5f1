/*
 * Turns a selected byte range of a QScintilla editor into HTML or RTF text that keeps the lexer's
 * highlighting. StyledRuns is the shared core: it makes the lexer style the text up to the end of
 * the range, then walks the range byte by byte and cuts it wherever the style number changes. Each
 * exporter looks up every run's colour, background and font flags through LookOf and compares them
 * with the defaults from DefaultLook. HTML writes only what differs from those defaults; RTF gives
 * every run a colour from a table it builds while writing.
 */
#include "app/EditExport.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QFont>

namespace {

// A default-built QColor is invalid, and the exporters check isValid before writing a colour.
struct TLook {
  QColor Color;
  QColor Paper;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
};

// How a style looks in the editor.
TLook LookOf(QsciScintilla* editor, int style) {
  TLook look;
  // Without a lexer every style looks the same: palette text on the palette base, with no font
  // flags.
  if (QsciLexer* lexer = editor->lexer()) {
    look.Color = lexer->color(style);
    look.Paper = lexer->paper(style);
    const QFont f = lexer->font(style);
    look.Bold = f.bold();
    look.Italic = f.italic();
    look.Underline = f.underline();
  } else {
    look.Color = editor->palette().color(QPalette::Text);
    look.Paper = editor->palette().color(QPalette::Base);
  }
  return look;
}

// The font of the whole text, and its default colours.
TLook DefaultLook(QsciScintilla* editor, QFont* font) {
  TLook look;
  if (QsciLexer* lexer = editor->lexer()) {
    *font = lexer->defaultFont();
    look.Color = lexer->defaultColor();
    look.Paper = lexer->defaultPaper();
  } else {
    *font = editor->font();
    look.Color = editor->palette().color(QPalette::Text);
    look.Paper = editor->palette().color(QPalette::Base);
  }
  return look;
}

bool SelectionRange(QsciScintilla* editor, int& start, int& end) {
  if (!editor || !editor->hasSelectedText())
    return false;
  // These are byte offsets in the document. Scintilla's selection start is the smaller end,
  // whichever way the user selected.
  start = int(editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
  end = int(editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
  // An empty selection gives false, so both exporters return an empty string.
  return end > start;
}

QString HtmlEscaped(const QString& text) {
  QString out;
  out.reserve(text.size() + text.size() / 8);
  for (const QChar c : text) {
    switch (c.unicode()) {
    case '&': out += QStringLiteral("&amp;"); break;
    case '<': out += QStringLiteral("&lt;"); break;
    case '>': out += QStringLiteral("&gt;"); break;
    case '"': out += QStringLiteral("&quot;"); break;
    // A CR is dropped, so CRLF line ends become single line feeds inside the <pre> block.
    case '\r': break; // the line feed ends the line
    default: out += c;
    }
  }
  return out;
}

// The colour is written as "#rrggbb", without alpha.
QString CssColor(const QColor& c) { return c.name(QColor::HexRgb); }

QString RtfEscaped(const QString& text) {
  QString out;
  out.reserve(text.size() + text.size() / 8);
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    // Backslash and braces are RTF control characters, so each is written after a backslash.
    if (u == '\\' || u == '{' || u == '}') {
      out += u'\\';
      out += c;
    } else if (u == '\n') {
      out += QStringLiteral("\\par\n");
    } else if (u == '\r') {
      // the line feed ends the line
    } else if (u == '\t') {
      out += QStringLiteral("\\tab ");
    } else if (u < 0x80) {
      out += c;
    } else {
      // RTF counts in signed 16-bit units; "?" for readers without Unicode.
      out += QStringLiteral("\\u") + QString::number(qint16(u)) + u'?';
    }
  }
  return out;
}

} // namespace

QList<TStyledRun> StyledRuns(QsciScintilla* editor, int start, int end) {
  QList<TStyledRun> runs;
  if (!editor)
    return runs;
  const int length = int(editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
  // Example: start = -5 and end = 3 on a 10-byte text give the range 0..3. An end before start is
  // raised to start, which gives no runs.
  start = qBound(0, start, length);
  end = qBound(start, end, length);
  // Style what is not styled yet (the lexer styles from the start of the text).
  editor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, end);
  // The pointer reads the document's bytes directly. Each run is copied out with fromUtf8 while it
  // is still valid.
  const char* doc = static_cast<const char*>(editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
  if (!doc)
    return runs;
  int runStart = start;
  int runStyle = -1;
  // pos reaches end with the style -2, which no real style equals, so the last run is always
  // closed. Example: styles 1,1,2,2,2 over 0..5 give runs [0,2) in style 1 and [2,5) in style 2.
  for (int pos = start; pos <= end; ++pos) {
    const int style = pos < end ? int(editor->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, pos)) : -2;
    // pos > start keeps the loop from writing an empty run under the starting style of -1.
    if (pos > start && style != runStyle) {
      // A style changes only between characters, never inside one.
      runs.append({QString::fromUtf8(doc + runStart, pos - runStart), runStyle});
      runStart = pos;
    }
    runStyle = style;
  }
  return runs;
}

QString SelectionAsHTML(QsciScintilla* editor) {
  int start = 0, end = 0;
  if (!SelectionRange(editor, start, end))
    return QString();
  QFont font;
  const TLook base = DefaultLook(editor, &font);
  QString html = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>SQL</title>\n</head>\n<body>\n");
  // The size falls back to 10 points when pointSize is not positive, as it is for a font sized in
  // pixels.
  html += QStringLiteral("<pre style=\"font-family: '%1', monospace; font-size: %2pt; color: %3; background-color: %4\">")
              .arg(HtmlEscaped(font.family()))
              .arg(font.pointSize() > 0 ? font.pointSize() : 10)
              .arg(CssColor(base.Color), CssColor(base.Paper));
  for (const TStyledRun& run : StyledRuns(editor, start, end)) {
    const TLook look = LookOf(editor, run.Style);
    QStringList css;
    // A run that matches the defaults in every respect is written as bare escaped text, without a
    // span.
    if (look.Color.isValid() && look.Color != base.Color)
      css << QStringLiteral("color: ") + CssColor(look.Color);
    if (look.Paper.isValid() && look.Paper != base.Paper)
      css << QStringLiteral("background-color: ") + CssColor(look.Paper);
    if (look.Bold)
      css << QStringLiteral("font-weight: bold");
    if (look.Italic)
      css << QStringLiteral("font-style: italic");
    if (look.Underline)
      css << QStringLiteral("text-decoration: underline");
    if (css.isEmpty())
      html += HtmlEscaped(run.Text);
    else
      html += QStringLiteral("<span style=\"") + css.join(QStringLiteral("; ")) + QStringLiteral("\">") +
              HtmlEscaped(run.Text) + QStringLiteral("</span>");
  }
  html += QStringLiteral("</pre>\n</body>\n</html>\n");
  return html;
}

QString SelectionAsRTF(QsciScintilla* editor) {
  int start = 0, end = 0;
  if (!SelectionRange(editor, start, end))
    return QString();
  QFont font;
  const TLook base = DefaultLook(editor, &font);
  const QList<TStyledRun> runs = StyledRuns(editor, start, end);

  // The colour table: index 0 is the reader's default; ours count from 1.
  QList<QRgb> colors;
  // Each colour is stored once, and its index counts from 1 because the table begins with an empty
  // default entry. Example: base black becomes 1 and blue becomes 2; a second blue run reuses 2.
  auto colorIndex = [&colors](const QColor& c) {
    // Alpha is masked off, so colours that differ only in alpha share one entry.
    const QRgb rgb = c.rgb() & 0xFFFFFF;
    qsizetype i = colors.indexOf(rgb);
    if (i < 0) {
      colors.append(rgb);
      i = colors.size() - 1;
    }
    return int(i) + 1;
  };
  // The base colour is added first, so it is always \cf1.
  const int baseColor = colorIndex(base.Color.isValid() ? base.Color : QColor(Qt::black));
  QString body;
  for (const TStyledRun& run : runs) {
    const TLook look = LookOf(editor, run.Style);
    // Every run names a colour; a run whose colour is invalid takes the base colour.
    QString group = QStringLiteral("{\\cf") + QString::number(look.Color.isValid() ? colorIndex(look.Color) : baseColor);
    if (look.Paper.isValid() && look.Paper != base.Paper)
      group += QStringLiteral("\\chcbpat") + QString::number(colorIndex(look.Paper));
    if (look.Bold)
      group += QStringLiteral("\\b");
    if (look.Italic)
      group += QStringLiteral("\\i");
    if (look.Underline)
      group += QStringLiteral("\\ul");
    body += group + u' ' + RtfEscaped(run.Text) + u'}';
  }

  // The header is built after the body, because the colour table is complete only once every run
  // has been written.
  QString rtf = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl{\\f0\\fmodern\\fcharset0 ") +
                RtfEscaped(font.family()) + QStringLiteral(";}}\n{\\colortbl ;");
  for (const QRgb rgb : colors)
    rtf += QStringLiteral("\\red%1\\green%2\\blue%3;").arg(qRed(rgb)).arg(qGreen(rgb)).arg(qBlue(rgb));
  // RTF gives font sizes in half-points, so 10 points becomes \fs20.
  rtf += QStringLiteral("}\n\\f0\\fs") + QString::number(2 * (font.pointSize() > 0 ? font.pointSize() : 10)) + u' ';
  rtf += body;
  rtf += QStringLiteral("\n}\n");
  return rtf;
}
