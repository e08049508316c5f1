#pragma once
// The SQL editor layer on QScintilla: the global editor settings that every SQL editor follows
// (font, highlighting styles, editing options, tab stops, line numbers) kept in the editor
// settings file, the highlighting parser that holds the system's SQL scheme (token kinds, reserved
// words, styles), and the lexer that paints one editor with a parser.
//
// One parser (TfrmAbout::parMain) is shared by every SQL editor; each editor gets a lexer of its
// own (a QScintilla lexer serves one editor) that reads the shared parser. Applying the global
// settings (EasyEditSettings().Apply()) restyles every editor and every parser that uses them.
#include "core/SqlHtml.h"

#include <Qsci/qscilexercustom.h>

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

class QsciScintilla;

// Editing options of the source text.
enum TSourceOption {
  srAutoIndent,
  srBackUnindents,
  srUseTab,
  srCursorThroughTabs,
  srOptimalFill,
  srSmartTab,
  srGroupUndo,
  srBeyondEof,
  srBeyondEol,
  srLeaveTrailSpaces,
  srAllowUndo,
  srMoveDownAtLineEnd,
  srMoveUpAtLineBegin,
};

// Options of the editor window.
enum TEditorOption {
  eoPaintGutter,
  eoPersistentBlocks,
  eoOverwriteBlocks,
  eoEnableDragging,
  eoEnableSearchHighlight,
  eoEnableSelection,
  eoDblClickLine,
  eoForceCutCopy,
  eoOverwriteCaret,
  eoShowScrollHint,
};

// One highlighting style. A colour that is not valid means "none" (the editor's default).
struct TEditorStyle {
  QString Name;
  QString Description;
  QColor FontColor;
  QColor Background;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool operator==(const TEditorStyle&) const = default;
};

// The 17 styles of the system's SQL scheme as the scheme stores them, before any settings file.
QList<TEditorStyle> DefaultSQLStyles();

// The global settings of every SQL editor.
class TEasyEditSettings : public QObject {
  Q_OBJECT
public:
  TEasyEditSettings();

  QFont Font;                          // the editor font
  QList<TEditorStyle> Styles;          // the global styles (the SQL scheme's after the bootstrap)
  QSet<TSourceOption> SourceOptions;
  QSet<TEditorOption> Options;
  QString TabStops = QStringLiteral("4");
  bool LineNumbersVisible = false;
  int LineNumbersStart = 1;
  bool LineNumbersOnGutter = false;

  TEditorStyle* FindStyle(const QString& name);
  // The first whole number of TabStops (4 when there is none).
  int TabWidth() const;

  // Reads the settings file (an INI file); false when it does not exist or cannot be read, with
  // the settings unchanged. Values that do not parse keep the current value.
  bool LoadFromFile(const QString& fileName);
  bool SaveToFile(const QString& fileName) const;
  // Puts every setting back to the built-in state.
  void Reset();
  // Applies the settings: every parser and editor that follows them is updated, and the settings
  // file (SettingsFileName, when set) is written.
  void Apply();

signals:
  void Applied();
};

// The one global settings object.
TEasyEditSettings& EasyEditSettings();
// The settings file of the global settings ("" until the start-up sets it).
extern QString SettingsFileName;
// Kept for the settings layout: the settings live in the file only.
extern bool StoreSettingsToRegistry;

// The highlighting parser: the SQL scheme's rules and styles.
class TEasyEditorParser : public QObject {
  Q_OBJECT
public:
  explicit TEasyEditorParser(QObject* parent = nullptr);

  QList<TEditorStyle> Styles;   // one per style, in the scheme's order (token kinds first)
  QSet<QString> ReservedWords;  // upper case
  QSet<QString> ScalarFunctions; // upper case
  QString ParamMarker = QStringLiteral("::");

  // When on, the parser takes the global styles each time they are applied.
  void SetUseGlobalSettings(bool on);
  bool UseGlobalSettings() const { return m_useGlobal; }
  // Takes the styles of the global settings (by name, then by position).
  void TakeGlobalStyles();
  // Copies the rules and styles of another parser.
  void Assign(const TEasyEditorParser& other);
  // Tells the editors painted with this parser to repaint.
  void Changed();

  const TEditorStyle* FindStyle(const QString& name) const;

  // Splits one piece of text into tokens (TokenizeSql with this parser's rules). state carries an
  // unclosed block comment from one piece to the next (0 normal, 1 inside "/*"); it is updated for
  // the end of the text. Each token is reported as its byte length and kind. The text is UTF-8.
  // reading: whose comments, literals and names the text holds (TSqlLexRules::Reading).
  using TToken = TSqlToken;
  QList<TToken> Tokenize(const QByteArray& text, int& state, const TSqlLexOptions& reading = {}) const;
  // The parser's rules and token styles, with the global editor font, for the HTML writer.
  TSqlHtmlScheme HtmlScheme() const;

signals:
  void StylesChanged();

private:
  bool m_useGlobal = false;
};

// The lexer of one editor: paints the text with a parser's scheme and the global font.
class TSQLLexer : public QsciLexerCustom {
  Q_OBJECT
public:
  TSQLLexer(TEasyEditorParser* parser, QObject* parent);

  const char* language() const override;
  QString description(int style) const override;
  void styleText(int start, int end) override;
  QColor defaultColor(int style) const override;
  QColor defaultPaper(int style) const override;
  QFont defaultFont(int style) const override;
  const char* wordCharacters() const override;

  TEasyEditorParser* Parser() const { return m_parser; }
  // Reads the text as the server of a connection reads it (SqlLexOptionsFor of its dialect): the
  // same comments, literals and quoted names as the script splitter; the text is painted again
  // when the reading changes. A server not known until then.
  void SetReading(const TSqlLexOptions& reading);
  const TSqlLexOptions& Reading() const { return m_reading; }
  void SetParser(TEasyEditorParser* parser);
  // Sets every style's colours and font from the parser and the global font.
  void RefreshStyles();

private:
  QPointer<TEasyEditorParser> m_parser;
  TSqlLexOptions m_reading;
};

// Gives an editor the global settings: font, editing options, tab width, line numbers, selection
// colours. ConfigureSQLEditor calls it and reapplies it whenever the global settings are applied.
void ApplyGlobalEditorSettings(QsciScintilla* editor);
