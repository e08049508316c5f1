/*
 * Holds the editor settings that all SQL editors share, and carries them into QScintilla.
 * TEasyEditSettings keeps the font, tab stops, two option sets, the line-number settings and a
 * list of named styles, and reads and writes them as an INI file; Apply emits Applied and then
 * writes them to SettingsFileName. EasyEditSettings hands out the one process-wide instance.
 * TEasyEditorParser keeps its own styles, reserved words, scalar functions and parameter marker,
 * and tokenizes text with them. TSQLLexer maps the parser's first TokenKindCount styles onto
 * QScintilla style numbers and colours the text line by line, passing a lexer state from each line
 * to the next; ApplyGlobalEditorSettings pushes the shared settings onto one editor.
 */
#include "app/PConfig.h"

#include "app/EditorOptions.h"

#include "platform/Files.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPalette>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>

// Where Apply writes the settings; while it is empty, Apply saves nothing.
QString SettingsFileName;
bool StoreSettingsToRegistry = false;

namespace {

// Entry k names token kind k, and k is also the QScintilla style number the lexer uses for that
// kind. DefaultSQLStyles lists its first twelve styles in this same order, because the lexer and
// HtmlScheme find a kind's style by its position.
const char* const kTokenStyleNames[TokenKindCount] = {
    "tnone", "tstring", "tcomment", "tident", "tinteger", "tfloat",
    "tresword", "tpunctuation", "twhitespace", "tdirective", "tparam", "tscalerfunc"};

// Position i names the option whose enum value is i. optionText and optionSet convert by this
// position, so reordering the names changes what an existing file means.
const char* const kSourceOptionNames[] = {
    "srAutoIndent", "srBackUnindents", "srUseTab", "srCursorThroughTabs", "srOptimalFill",
    "srSmartTab", "srGroupUndo", "srBeyondEof", "srBeyondEol", "srLeaveTrailSpaces",
    "srAllowUndo", "srMoveDownAtLineEnd", "srMoveUpAtLineBegin"};
const char* const kEditorOptionNames[] = {
    "eoPaintGutter", "eoPersistentBlocks", "eoOverwriteBlocks", "eoEnableDragging",
    "eoEnableSearchHighlight", "eoEnableSelection", "eoDblClickLine", "eoForceCutCopy",
    "eoOverwriteCaret", "eoShowScrollHint"};

// An invalid QColor means "no colour". SaveToFile writes it as an empty string, and the lexer then
// falls back to black text or white paper.
TEditorStyle style(const char* name, QColor fore, QColor back = QColor(), bool bold = false,
                   bool italic = false) {
  TEditorStyle s;
  s.Name = QString::fromLatin1(name);
  s.FontColor = fore;
  s.Background = back;
  s.Bold = bold;
  s.Italic = italic;
  return s;
}

// Without an application object (qApp null), the default palette stands in, so the defaults can
// still be built.
QPalette systemPalette() { return qApp ? QApplication::palette() : QPalette(); }

// Writes the names in table order, whatever the set's order: {srUseTab, srAutoIndent} gives
// "srAutoIndent,srUseTab". Enum values at or beyond N are never written.
template <typename E, size_t N>
QString optionText(const QSet<E>& set, const char* const (&names)[N]) {
  QStringList out;
  for (size_t i = 0; i < N; ++i)
    if (set.contains(E(i)))
      out << QString::fromLatin1(names[i]);
  return out.join(u',');
}

// Each comma-separated part is trimmed and matched exactly. Unknown names are dropped and repeats
// collapse, so " srUseTab, bogus,srUseTab" gives {srUseTab}.
template <typename E, size_t N>
QSet<E> optionSet(const QString& text, const char* const (&names)[N]) {
  QSet<E> out;
  for (const QString& part : text.split(u',', Qt::SkipEmptyParts))
    for (size_t i = 0; i < N; ++i)
      if (part.trimmed() == QLatin1String(names[i]))
        out.insert(E(i));
  return out;
}

// The settings file's layout of the options: 2 since every option acts on the editors.
constexpr int OptionsVersion = 2;

} // namespace

// The selection colours come from the system palette at call time, so they follow the desktop
// theme. "tpunctuation" has no colour and is drawn in the lexer's black.
QList<TEditorStyle> DefaultSQLStyles() {
  const QColor black(0, 0, 0), navy(0, 0, 0x80), green(0, 0x80, 0), blue(0, 0, 0xff),
      purple(0x80, 0, 0x80), teal(0, 0x80, 0x80), lime(0, 0xff, 0);
  const QPalette pal = systemPalette();
  QList<TEditorStyle> s;
  s << style("tnone", black) << style("tstring", navy) << style("tcomment", green, QColor(), false, true)
    << style("tident", black) << style("tinteger", black) << style("tfloat", black)
    << style("tresword", blue, QColor(), true) << style("tpunctuation", QColor())
    << style("twhitespace", black) << style("tdirective", green)
    << style("tparam", purple, QColor(), true) << style("tscalerfunc", teal)
    << style("Active Selection", pal.color(QPalette::Active, QPalette::HighlightedText),
             pal.color(QPalette::Active, QPalette::Highlight))
    << style("Inactive Selection", QColor(), pal.color(QPalette::Button))
    << style("Search Match", lime, black)
    << style("Disabled Color", pal.color(QPalette::Button))
    << style("ReadOnly Color", pal.color(QPalette::Button));
  return s;
}

// ---- TEasyEditSettings -----------------------------------------------------------------------

TEasyEditSettings::TEasyEditSettings() { Reset(); }

// The system fixed-width font can carry a pixel size only, in which case pointSize() is -1; 10
// points are used then.
void TEasyEditSettings::Reset() {
  Font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (Font.pointSize() <= 0)
    Font.setPointSize(10);
  Styles = DefaultSQLStyles();
  // Typed text replaces the selection and lines keep their trailing blanks, as editors do.
  SourceOptions = {srAutoIndent, srBackUnindents, srSmartTab, srGroupUndo, srCursorThroughTabs, srLeaveTrailSpaces};
  Options = {eoPaintGutter, eoEnableSelection, eoEnableDragging, eoEnableSearchHighlight, eoOverwriteBlocks};
  TabStops = QStringLiteral("4");
  LineNumbersVisible = false;
  LineNumbersStart = 1;
  LineNumbersOnGutter = false;
}

TEditorStyle* TEasyEditSettings::FindStyle(const QString& name) {
  for (TEditorStyle& s : Styles)
    if (s.Name == name)
      return &s;
  return nullptr;
}

// Returns the first number in 1 to 64, splitting on blanks, commas and semicolons. For example,
// "0, 8 16" skips 0 and gives 8; text with no valid number gives 4.
int TEasyEditSettings::TabWidth() const {
  const QStringList parts = TabStops.split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts);
  for (const QString& p : parts) {
    bool ok = false;
    const int v = p.toInt(&ok);
    if (ok && v > 0 && v <= 64)
      return v;
  }
  return 4;
}

// Lays the file over the current values, without calling Reset: keys that are missing leave their
// fields as they were. It returns false only when the file cannot be opened or read as INI.
bool TEasyEditSettings::LoadFromFile(const QString& fileName) {
  if (fileName.isEmpty() || !QFileInfo(fileName).isFile() || !QFileInfo(fileName).isReadable())
    return false;
  QSettings ini(fileName, QSettings::IniFormat);
  if (ini.status() != QSettings::NoError)
    return false;
  ini.beginGroup(QStringLiteral("Editor"));
  const QString family = ini.value(QStringLiteral("FontName")).toString();
  if (!family.isEmpty())
    Font.setFamily(family);
  bool ok = false;
  const int size = ini.value(QStringLiteral("FontSize")).toString().toInt(&ok);
  // A size outside 1 to 199 is ignored and the current size stays.
  if (ok && size > 0 && size < 200)
    Font.setPointSize(size);
  if (ini.contains(QStringLiteral("TabStops")))
    TabStops = ini.value(QStringLiteral("TabStops")).toString();
  // Files written before "Keep trailing blanks" and "Overwrite blocks" acted hold them off while
  // the editors kept blanks and replaced selections: they read as on.
  const bool beforeOptionsActed = ini.value(QStringLiteral("OptionsVersion")).toString().toInt() < OptionsVersion;
  if (ini.contains(QStringLiteral("SourceOptions"))) {
    // QSettings reads an unquoted "a,b" as a list of strings; joining it again gives optionSet the
    // text it splits.
    SourceOptions = optionSet<TSourceOption>(ini.value(QStringLiteral("SourceOptions")).toStringList().join(u','), kSourceOptionNames);
    if (beforeOptionsActed)
      SourceOptions.insert(srLeaveTrailSpaces);
  }
  if (ini.contains(QStringLiteral("Options"))) {
    Options = optionSet<TEditorOption>(ini.value(QStringLiteral("Options")).toStringList().join(u','), kEditorOptionNames);
    if (beforeOptionsActed)
      Options.insert(eoOverwriteBlocks);
  }
  if (ini.contains(QStringLiteral("LineNumbers")))
    LineNumbersVisible = ini.value(QStringLiteral("LineNumbers")).toBool();
  // A missing or non-numeric start fails toInt and keeps the current start.
  const int start = ini.value(QStringLiteral("LineNumbersStart")).toString().toInt(&ok);
  if (ok)
    LineNumbersStart = start;
  if (ini.contains(QStringLiteral("LineNumbersOnGutter")))
    LineNumbersOnGutter = ini.value(QStringLiteral("LineNumbersOnGutter")).toBool();
  ini.endGroup();

  // The styles are the groups the file holds: a count beyond them ("size=10000000") reads no
  // more than those.
  ini.beginGroup(QStringLiteral("Styles"));
  const QStringList groups = ini.childGroups();
  ini.endGroup();
  // n is the array's "size" key. Only groups that exist and are numbered 1 to n are read, in
  // ascending order. For example, groups "1", "3" and "x" with size=2 read only group 1.
  const int n = ini.beginReadArray(QStringLiteral("Styles"));
  QList<int> present;
  for (const QString& g : groups) {
    const int number = g.toInt(&ok);
    if (ok && number >= 1 && number <= n)
      present << number;
  }
  std::sort(present.begin(), present.end());
  for (const int number : present) {
    ini.setArrayIndex(number - 1);
    const QString name = ini.value(QStringLiteral("Name")).toString();
    if (name.isEmpty())
      continue;
    TEditorStyle* s = FindStyle(name);
    // A style with a name the list does not hold is appended. Known names overwrite the matching
    // default in place.
    if (!s) {
      TEditorStyle added;
      added.Name = name;
      Styles.append(added);
      s = &Styles.last();
    }
    s->Description = ini.value(QStringLiteral("Description")).toString();
    // An empty or unparsable colour gives an invalid QColor, which means "no colour".
    s->FontColor = QColor(ini.value(QStringLiteral("Color")).toString());
    s->Background = QColor(ini.value(QStringLiteral("Background")).toString());
    s->Bold = ini.value(QStringLiteral("Bold")).toBool();
    s->Italic = ini.value(QStringLiteral("Italic")).toBool();
    s->Underline = ini.value(QStringLiteral("Underline")).toBool();
  }
  ini.endArray();
  return true;
}

// The file is first created with owner-only read and write, then made private. It is cleared,
// written in full and synced. The result is whether QSettings reports no error after the sync.
bool TEasyEditSettings::SaveToFile(const QString& fileName) const {
  if (fileName.isEmpty())
    return false;
  // Created private to the user; a rewrite keeps the mode of the file it replaces.
  if (!QFileInfo::exists(fileName)) {
    QFile created(fileName);
    if (created.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
      created.close();
  }
  MakeFilePrivate(fileName);
  QSettings ini(fileName, QSettings::IniFormat);
  // Clearing drops keys that are no longer written, so the file holds just the current settings.
  ini.clear();
  ini.beginGroup(QStringLiteral("Editor"));
  ini.setValue(QStringLiteral("FontName"), Font.family());
  ini.setValue(QStringLiteral("FontSize"), QString::number(Font.pointSize()));
  ini.setValue(QStringLiteral("TabStops"), TabStops);
  ini.setValue(QStringLiteral("SourceOptions"), optionText(SourceOptions, kSourceOptionNames));
  ini.setValue(QStringLiteral("Options"), optionText(Options, kEditorOptionNames));
  ini.setValue(QStringLiteral("OptionsVersion"), QString::number(OptionsVersion));
  ini.setValue(QStringLiteral("LineNumbers"), LineNumbersVisible);
  ini.setValue(QStringLiteral("LineNumbersStart"), QString::number(LineNumbersStart));
  ini.setValue(QStringLiteral("LineNumbersOnGutter"), LineNumbersOnGutter);
  ini.endGroup();
  // Array index i is stored as group i + 1 together with a "size" key, which is what
  // LoadFromFile's range check reads back.
  ini.beginWriteArray(QStringLiteral("Styles"), int(Styles.size()));
  for (int i = 0; i < Styles.size(); ++i) {
    const TEditorStyle& s = Styles.at(i);
    ini.setArrayIndex(i);
    ini.setValue(QStringLiteral("Name"), s.Name);
    ini.setValue(QStringLiteral("Description"), s.Description);
    // An invalid colour is written as an empty string and reads back as invalid.
    ini.setValue(QStringLiteral("Color"), s.FontColor.isValid() ? s.FontColor.name() : QString());
    ini.setValue(QStringLiteral("Background"), s.Background.isValid() ? s.Background.name() : QString());
    ini.setValue(QStringLiteral("Bold"), s.Bold);
    ini.setValue(QStringLiteral("Italic"), s.Italic);
    ini.setValue(QStringLiteral("Underline"), s.Underline);
  }
  ini.endArray();
  ini.sync();
  return ini.status() == QSettings::NoError;
}

void TEasyEditSettings::Apply() {
  // Listeners refresh before the file is written. A parser that follows the shared styles and each
  // lexer therefore recolour even when SettingsFileName is empty.
  emit Applied();
  if (!SettingsFileName.isEmpty())
    SaveToFile(SettingsFileName);
}

TEasyEditSettings& EasyEditSettings() {
  // Created on the first call; every caller shares this one instance.
  static TEasyEditSettings* settings = new TEasyEditSettings; // lives until the process ends
  return *settings;
}

// ---- TEasyEditorParser -----------------------------------------------------------------------

TEasyEditorParser::TEasyEditorParser(QObject* parent) : QObject(parent) {
  // A new parser starts from the defaults, not from the shared styles. TakeGlobalStyles copies
  // those only when Applied fires.
  Styles = DefaultSQLStyles();
  for (const QString& w : SQLReservedWords())
    ReservedWords.insert(w);
  ScalarFunctions.insert(QStringLiteral("STR"));
}

// Calling it with the current value does nothing, so the connection is never made twice. Turning
// it on does not copy the shared styles at once; they arrive with the next Apply.
void TEasyEditorParser::SetUseGlobalSettings(bool on) {
  if (on == m_useGlobal)
    return;
  m_useGlobal = on;
  if (on)
    connect(&EasyEditSettings(), &TEasyEditSettings::Applied, this, &TEasyEditorParser::TakeGlobalStyles);
  else
    disconnect(&EasyEditSettings(), &TEasyEditSettings::Applied, this, &TEasyEditorParser::TakeGlobalStyles);
}

// Each style is matched in the shared list by name, or else by the same position, and keeps its
// own name. For example, a parser style "X" at index 2 that the shared list lacks takes the shared
// style at index 2. Styles past the shared list's end with no match stay as they are.
void TEasyEditorParser::TakeGlobalStyles() {
  TEasyEditSettings& g = EasyEditSettings();
  for (int i = 0; i < Styles.size(); ++i) {
    const TEditorStyle* src = g.FindStyle(Styles.at(i).Name);
    if (!src && i < g.Styles.size())
      src = &g.Styles.at(i);
    if (src) {
      const QString name = Styles.at(i).Name;
      Styles[i] = *src;
      Styles[i].Name = name;
    }
  }
  Changed();
}

// Copies the styles and word lists but not whether the other parser follows the shared settings.
void TEasyEditorParser::Assign(const TEasyEditorParser& other) {
  Styles = other.Styles;
  ReservedWords = other.ReservedWords;
  ScalarFunctions = other.ScalarFunctions;
  ParamMarker = other.ParamMarker;
  Changed();
}

void TEasyEditorParser::Changed() { emit StylesChanged(); }

const TEditorStyle* TEasyEditorParser::FindStyle(const QString& name) const {
  for (const TEditorStyle& s : Styles)
    if (s.Name == name)
      return &s;
  return nullptr;
}

// state carries what is still open at the end of the text (for example, a block comment) into the
// next call, and TokenizeSql updates it in place.
QList<TEasyEditorParser::TToken> TEasyEditorParser::Tokenize(const QByteArray& text, int& state,
                                                             const TSqlLexOptions& reading) const {
  TSqlLexRules rules;
  rules.Reading = reading;
  rules.ReservedWords = ReservedWords;
  rules.ScalarFunctions = ScalarFunctions;
  rules.ParamMarker = ParamMarker;
  return TokenizeSql(rules, text, state);
}

// Token styles are taken by position for the first TokenKindCount kinds. The font family and size
// come from the shared settings, not from the parser.
TSqlHtmlScheme TEasyEditorParser::HtmlScheme() const {
  TSqlHtmlScheme scheme;
  scheme.Rules.ReservedWords = ReservedWords;
  scheme.Rules.ScalarFunctions = ScalarFunctions;
  scheme.Rules.ParamMarker = ParamMarker;
  for (int k = 0; k < TokenKindCount && k < Styles.size(); ++k) {
    const TEditorStyle& s = Styles.at(k);
    TTokenStyle& t = scheme.Styles[size_t(k)];
    t.Color = s.FontColor.isValid() ? s.FontColor.name() : QString();
    t.Background = s.Background.isValid() ? s.Background.name() : QString();
    t.Bold = s.Bold;
    t.Italic = s.Italic;
    t.Underline = s.Underline;
  }
  scheme.FontFamily = EasyEditSettings().Font.family();
  scheme.FontPointSize = EasyEditSettings().Font.pointSize();
  return scheme;
}

// ---- TSQLLexer -------------------------------------------------------------------------------

TSQLLexer::TSQLLexer(TEasyEditorParser* parser, QObject* parent) : QsciLexerCustom(parent), m_parser(parser) {
  // Both a shared Apply and a change to the parser's styles reload the style table.
  connect(&EasyEditSettings(), &TEasyEditSettings::Applied, this, &TSQLLexer::RefreshStyles);
  if (m_parser)
    connect(m_parser, &TEasyEditorParser::StylesChanged, this, &TSQLLexer::RefreshStyles);
  RefreshStyles();
}

void TSQLLexer::SetParser(TEasyEditorParser* parser) {
  if (m_parser)
    disconnect(m_parser, nullptr, this, nullptr);
  m_parser = parser;
  if (m_parser)
    connect(m_parser, &TEasyEditorParser::StylesChanged, this, &TSQLLexer::RefreshStyles);
  RefreshStyles();
  if (editor())
    editor()->recolor();
}

// Recolours only on an actual change, since a recolour restyles the whole document.
void TSQLLexer::SetReading(const TSqlLexOptions& reading) {
  if (reading == m_reading)
    return;
  m_reading = reading;
  if (editor())
    editor()->recolor();
}

const char* TSQLLexer::language() const { return "SQL"; }

// Style numbers outside the token kinds have no description. Inside them, the parser's description
// wins over the token name.
QString TSQLLexer::description(int style) const {
  if (style < 0 || style >= TokenKindCount)
    return QString();
  if (m_parser && style < m_parser->Styles.size() && !m_parser->Styles.at(style).Description.isEmpty())
    return m_parser->Styles.at(style).Description;
  return QString::fromLatin1(kTokenStyleNames[style]);
}

const char* TSQLLexer::wordCharacters() const {
  return "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_%";
}

// Uses the parser's colour when it is valid, and black otherwise, including when there is no
// parser.
QColor TSQLLexer::defaultColor(int style) const {
  if (m_parser && style >= 0 && style < TokenKindCount && style < m_parser->Styles.size() &&
      m_parser->Styles.at(style).FontColor.isValid())
    return m_parser->Styles.at(style).FontColor;
  return QColor(Qt::black);
}

QColor TSQLLexer::defaultPaper(int style) const {
  if (m_parser && style >= 0 && style < TokenKindCount && style < m_parser->Styles.size() &&
      m_parser->Styles.at(style).Background.isValid())
    return m_parser->Styles.at(style).Background;
  return QColor(Qt::white);
}

// Every style shares the shared font. Only bold, italic and underline vary with the parser's
// style.
QFont TSQLLexer::defaultFont(int style) const {
  QFont f = EasyEditSettings().Font;
  if (m_parser && style >= 0 && style < TokenKindCount && style < m_parser->Styles.size()) {
    const TEditorStyle& s = m_parser->Styles.at(style);
    f.setBold(s.Bold);
    f.setItalic(s.Italic);
    f.setUnderline(s.Underline);
  }
  return f;
}

// Sets colour, paper and font for each token kind again, so QScintilla picks up values that
// changed since the last call.
void TSQLLexer::RefreshStyles() {
  setDefaultFont(EasyEditSettings().Font);
  setDefaultColor(QColor(Qt::black));
  setDefaultPaper(QColor(Qt::white));
  for (int style = 0; style < TokenKindCount; ++style) {
    setColor(defaultColor(style), style);
    setPaper(defaultPaper(style), style);
    setFont(defaultFont(style), style);
  }
}

void TSQLLexer::styleText(int start, int end) {
  QsciScintilla* ed = editor();
  if (!ed || !m_parser || end <= start)
    return;
  const int length = int(ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
  // QScintilla may ask for a range past the text; it is cut to the document length.
  end = qMin(end, length);
  int line = int(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start));
  // The line of the range's last character. For an empty range at start, start itself is used.
  const int lastLineOfRange = int(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, qMax(start, end - 1)));
  const int lineCount = int(ed->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT));
  // A direct pointer into the document's bytes; fromRawData below wraps it without copying.
  const char* doc = static_cast<const char*>(ed->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
  if (!doc)
    return;
  // The first line starts from state 0; any other line starts from the state stored on the line
  // above.
  int state = line > 0 ? int(ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, line - 1)) : 0;
  for (; line < lineCount; ++line) {
    const int from = int(ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
    // The last line has no next line, so it ends at the document length.
    const int to = line + 1 < lineCount ? int(ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line + 1)) : length;
    const int oldState = int(ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, line));
    startStyling(from);
    const QByteArray text = QByteArray::fromRawData(doc + from, to - from);
    for (const TEasyEditorParser::TToken& t : m_parser->Tokenize(text, state, m_reading))
      setStyling(t.Length, int(t.Kind));
    // Stored so that a later call starting at the next line resumes from this state.
    ed->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, line, state);
    // Past the range asked for, go on only while a block comment's opening or closing changed
    // what the following lines are.
    if (line >= lastLineOfRange && state == oldState)
      break;
  }
}

// ---- Editors ---------------------------------------------------------------------------------

void ApplyGlobalEditorSettings(QsciScintilla* editor) {
  // A null editor is ignored.
  if (!editor)
    return;
  const TEasyEditSettings& g = EasyEditSettings();
  editor->setFont(g.Font);
  editor->setMarginsFont(g.Font);
  editor->setAutoIndent(g.SourceOptions.contains(srAutoIndent));
  editor->setBackspaceUnindents(g.SourceOptions.contains(srBackUnindents));
  editor->setTabIndents(g.SourceOptions.contains(srSmartTab));
  editor->setTabWidth(g.TabWidth());
  // With srBeyondEol, the caret can move into virtual space past the end of a line.
  editor->SendScintilla(QsciScintillaBase::SCI_SETVIRTUALSPACEOPTIONS,
                        g.SourceOptions.contains(srBeyondEol) ? QsciScintillaBase::SCVS_USERACCESSIBLE
                                                             : QsciScintillaBase::SCVS_NONE);
  // Without srAllowUndo, the editor records no undo steps.
  editor->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, g.SourceOptions.contains(srAllowUndo) ? 1 : 0);
  editor->setOverwriteMode(g.Options.contains(eoOverwriteCaret));
  // The gutter: line numbers when they are on, else a narrow empty gutter when it is painted.
  editor->setMarginType(0, QsciScintilla::NumberMargin);
  if (g.LineNumbersVisible) {
    editor->setMarginLineNumbers(0, true);
    // Wide enough for five digits.
    editor->setMarginWidth(0, QStringLiteral("00000"));
  } else {
    editor->setMarginLineNumbers(0, false);
    // A 12-pixel blank gutter when eoPaintGutter is set, and none otherwise.
    editor->setMarginWidth(0, g.Options.contains(eoPaintGutter) ? 12 : 0);
  }
  // Margin 1 is hidden.
  editor->setMarginWidth(1, 0);
  for (const TEditorStyle& s : g.Styles) {
    // Only "Active Selection" is applied here, and each of its colours only when it is valid.
    if (s.Name == QLatin1String("Active Selection")) {
      if (s.FontColor.isValid())
        editor->setSelectionForegroundColor(s.FontColor);
      if (s.Background.isValid())
        editor->setSelectionBackgroundColor(s.Background);
    }
  }
  // The options without a QScintilla property (tab fill, undo grouping, blocks, dragging, ...).
  ApplyEditorOptions(editor);
}
