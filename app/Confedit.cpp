/*
 * Sets up each SQL editor and runs the options dialog. ConfigureSQLEditor gives an editor a lexer
 * on the shared parser, frees the menu's keys and follows the global editor settings. The
 * selection helpers ask Scintilla itself whether text is selected. TfrmConfig fills its controls
 * from the settings and a private copy of the shared parser. Ok validates first, then writes the
 * store, the in-memory settings and the global editor settings, and calls Apply last so every
 * editor updates once.
 */
#include "app/Confedit.h"
#include "ui_Confedit.h"

#include "app/About.h"
#include "app/EditorOptions.h"
#include "app/PConfig.h"
#include "core/Glob.h"
#include "platform/Prompts.h"
#include "platform/gui/GuiPrompter.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

// The About form's parser is checked on every call, so it is returned as soon as it exists. The
// fallback is built at most once, on the first call that finds no such parser, and stays alive
// after that.
TEasyEditorParser* SharedSQLParser() {
  if (frmAbout && frmAbout->parMain)
    return frmAbout->parMain;
  static TEasyEditorParser* fallback = [] {
    auto* p = new TEasyEditorParser; // lives until the process ends
    p->SetUseGlobalSettings(true);
    p->TakeGlobalStyles();
    return p;
  }();
  return fallback;
}

namespace {

// The shortcuts of the main window's menus. An editor would take a key it has a command for
// before the menu sees it, so it gives these up (its clipboard, undo and select-all keys do what
// the menu does and stay its own).
const QKeyCombination MenuKeys[] = {
    Qt::CTRL | Qt::ALT | Qt::Key_N, Qt::CTRL | Qt::Key_N,   Qt::CTRL | Qt::ALT | Qt::Key_O,
    Qt::CTRL | Qt::Key_O,           Qt::CTRL | Qt::Key_S,   Qt::CTRL | Qt::SHIFT | Qt::Key_S,
    Qt::CTRL | Qt::Key_P,           Qt::CTRL | Qt::Key_B,   Qt::CTRL | Qt::SHIFT | Qt::Key_B,
    Qt::CTRL | Qt::SHIFT | Qt::Key_I, Qt::CTRL | Qt::SHIFT | Qt::Key_U, Qt::CTRL | Qt::Key_F,
    Qt::Key_F3,                     Qt::CTRL | Qt::Key_R,   Qt::ALT | Qt::Key_Y,
    Qt::ALT | Qt::Key_R,            Qt::ALT | Qt::Key_C,    Qt::Key_F5,
    Qt::ALT | Qt::Key_T,            Qt::ALT | Qt::Key_X,    Qt::SHIFT | Qt::ALT | Qt::Key_W,
    Qt::Key_F1};

// A command whose primary or alternate key equals a menu shortcut loses that binding, which lets
// the key reach the menu. Key 0 means unbound, so the key != 0 test keeps unbound commands from
// matching anything.
void releaseMenuKeys(QsciScintilla* editor) {
  const auto isMenuKey = [](int key) {
    for (const QKeyCombination k : MenuKeys)
      if (key != 0 && k.toCombined() == key)
        return true;
    return false;
  };
  for (QsciCommand* command : editor->standardCommands()->commands()) {
    if (isMenuKey(command->key()))
      command->setKey(0);
    if (isMenuKey(command->alternateKey()))
      command->setAlternateKey(0);
  }
}

} // namespace

// SCI_GETSELECTIONEMPTY is 0 only when some range holds text, so an empty selection reads as none.
// A null editor also reads as none.
bool EditorHasSelection(const QsciScintilla* editor) {
  return editor && editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEMPTY) == 0;
}

QString EditorSelectedText(const QsciScintilla* editor) {
  if (!EditorHasSelection(editor))
    return QString();
  // The length with the terminating NUL first, then the bytes.
  const long size = editor->SendScintilla(QsciScintillaBase::SCI_GETSELTEXT, 0UL, static_cast<void*>(nullptr));
  // A size of 1 is just the terminator, so there is no text to fetch.
  if (size <= 1)
    return QString();
  QByteArray bytes(size, '\0');
  editor->SendScintilla(QsciScintillaBase::SCI_GETSELTEXT, 0UL, static_cast<void*>(bytes.data()));
  // Selecting "abc" gives a size of 4. The buffer receives "abc" plus a NUL, and truncating to 3
  // drops the NUL.
  bytes.truncate(size - 1);
  // ConfigureSQLEditor switches its editors to UTF-8. Any other editor is read as Latin-1.
  return editor->isUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

QString EditorSelectionOrAll(const QsciScintilla* editor) {
  if (!editor)
    return QString();
  return EditorHasSelection(editor) ? EditorSelectedText(editor) : editor->text();
}

void ConfigureSQLEditor(QsciScintilla* editor) {
  if (!editor)
    return;
  // Typing over a selection empties it without QScintilla hearing of it: once the change is
  // done, an empty selection is set again, which tells QScintilla (its selection flag, the
  // copyAvailable and selectionChanged signals).
  QObject::connect(editor, &QsciScintilla::textChanged, editor, [editor] {
    // The fix is deferred with a zero-delay timer so it runs after the current change has been
    // handled. It re-checks the condition because the state may be corrected in the meantime.
    // Setting an empty selection at the current position leaves the caret where it is.
    if (editor->hasSelectedText() && !EditorHasSelection(editor))
      QTimer::singleShot(0, editor, [editor] {
        if (editor->hasSelectedText() && !EditorHasSelection(editor))
          editor->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION,
                                editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
      });
  });
  // The menu keys are released before the lexer and settings are applied.
  releaseMenuKeys(editor);
  editor->setUtf8(true);
  editor->setEolMode(QsciScintilla::EolUnix);
  // Each editor gets a new lexer, but all of them read the same shared parser, so a style change
  // there reaches every editor.
  editor->setLexer(new TSQLLexer(SharedSQLParser(), editor));
  ApplyGlobalEditorSettings(editor);
  // The editor is the connection's context object, so Qt drops the connection when the editor is
  // destroyed.
  QObject::connect(&EasyEditSettings(), &TEasyEditSettings::Applied, editor,
                   [editor] { ApplyGlobalEditorSettings(editor); });
  // Scroll bars only when the text needs them.
  editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The scroll width starts at 1 pixel and, with tracking on, grows to the widest line displayed.
  // The horizontal bar therefore appears only once some line is wider than the view.
  editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
  editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1);
  // Ok writes "BlockIndent" as typed. Text such as "abc" falls back to 4 here.
  editor->setIndentationWidth(StrToIntDef(ReadSetting(QStringLiteral("BlockIndent"), QStringLiteral("4")), 4));
}

// ---- TfrmConfig ---------------------------------------------------------------------------------

namespace {

// The sample editor of the options dialog: the dialog's parser with a font of its own.
class TSampleLexer : public TSQLLexer {
public:
  TSampleLexer(TEasyEditorParser* parser, QObject* parent) : TSQLLexer(parser, parent) {}
  // RefreshStyles makes the sample redraw with the new font at once.
  void SetSampleFont(const QFont& font) {
    m_font = font;
    m_hasFont = true;
    RefreshStyles();
  }
  // Only the family and the point size are replaced, so the base style's bold and italic stay.
  // Before the first SetSampleFont, the base font is used unchanged.
  QFont defaultFont(int style) const override {
    QFont f = TSQLLexer::defaultFont(style);
    if (m_hasFont) {
      f.setFamily(m_font.family());
      f.setPointSize(m_font.pointSize());
    }
    return f;
  }

private:
  QFont m_font;
  bool m_hasFont = false;
};

// The sample covers a line comment, a block comment, keywords, a string, a number and a parameter
// after "::", the default marker FormCreate falls back to.
const char* const SampleText = "-- Line Comment\n"
                               "/* Multi-line comments */\n"
                               "select * from countries\n"
                               "where name like '%land'\n"
                               "or population > 100000000\n"
                               "or continent = ::TypeContinentName";

struct TNamedColor {
  const char* name;
  QColor color;
};

// The sixteen fixed colours offered in both colour boxes.
QList<TNamedColor> standardColors() {
  return {{"Black", QColor(0, 0, 0)},         {"Maroon", QColor(0x80, 0, 0)},    {"Green", QColor(0, 0x80, 0)},
          {"Olive", QColor(0x80, 0x80, 0)},   {"Navy", QColor(0, 0, 0x80)},      {"Purple", QColor(0x80, 0, 0x80)},
          {"Teal", QColor(0, 0x80, 0x80)},    {"Gray", QColor(0x80, 0x80, 0x80)}, {"Silver", QColor(0xc0, 0xc0, 0xc0)},
          {"Red", QColor(0xff, 0, 0)},        {"Lime", QColor(0, 0xff, 0)},      {"Yellow", QColor(0xff, 0xff, 0)},
          {"Blue", QColor(0, 0, 0xff)},       {"Fuchsia", QColor(0xff, 0, 0xff)}, {"Aqua", QColor(0, 0xff, 0xff)},
          {"White", QColor(0xff, 0xff, 0xff)}};
}

// Read from the application palette at the time of the call, so the colours follow the current
// theme.
QList<TNamedColor> systemColors() {
  const QPalette p = QApplication::palette();
  return {{"Window", p.color(QPalette::Window)},
          {"Window Text", p.color(QPalette::WindowText)},
          {"Base", p.color(QPalette::Base)},
          {"Text", p.color(QPalette::Text)},
          {"Button Face", p.color(QPalette::Button)},
          {"Button Text", p.color(QPalette::ButtonText)},
          {"Highlight", p.color(QPalette::Highlight)},
          {"Highlight Text", p.color(QPalette::HighlightedText)},
          {"Info Background", p.color(QPalette::ToolTipBase)},
          {"Info Text", p.color(QPalette::ToolTipText)}};
}

// An invalid colour gives a transparent swatch with no frame. The frame rectangle is shrunk by one
// pixel because a one-pixel pen on the full 16×12 rectangle would draw past its right and bottom
// edges.
QIcon swatch(const QColor& color) {
  QPixmap pm(16, 12);
  pm.fill(color.isValid() ? color : QColor(Qt::transparent));
  if (color.isValid()) {
    QPainter painter(&pm);
    painter.setPen(Qt::black);
    painter.drawRect(pm.rect().adjusted(0, 0, -1, -1));
  }
  return QIcon(pm);
}

void fillColorBox(QComboBox* box, const QList<TNamedColor>& colors) {
  box->clear();
  // "None" is always item 0 and carries an invalid QColor, which is what SelectedColor returns for
  // it.
  box->addItem(swatch(QColor()), QStringLiteral("None"), QColor());
  for (const TNamedColor& c : colors)
    box->addItem(swatch(c.color), QString::fromLatin1(c.name), c.color);
}

// Spaces around the number are allowed, so " 12 " passes. "1.5" and "" fail.
bool isWholeNumber(const QString& text) {
  bool ok = false;
  text.trimmed().toInt(&ok);
  return ok;
}

// The store spells some flags "Yes"/"No" and others "1"/"0". Ok picks the spelling for each key.
const QString yesNo(bool on) { return on ? QStringLiteral("Yes") : QStringLiteral("No"); }
const QString oneZero(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// The check boxes of the "Editor Options" page and the options they stand for.
struct TSourceBox {
  // Pointers to members of the form let one table drive both loading and saving of the boxes.
  QCheckBox* Ui::TfrmConfig::*box;
  TSourceOption option;
};
struct TEditorBox {
  QCheckBox* Ui::TfrmConfig::*box;
  TEditorOption option;
};
const TSourceBox SourceBoxes[] = {
    {&Ui::TfrmConfig::chkAutoIndent, srAutoIndent},         {&Ui::TfrmConfig::chkBackspaceUnindents, srBackUnindents},
    {&Ui::TfrmConfig::chkUseTabCharacter, srUseTab},        {&Ui::TfrmConfig::chkCursorThruTabs, srCursorThroughTabs},
    {&Ui::TfrmConfig::chkOptimalFill, srOptimalFill},       {&Ui::TfrmConfig::chkSmartTab, srSmartTab},
    {&Ui::TfrmConfig::chkGroupUndo, srGroupUndo},           {&Ui::TfrmConfig::chkCursorBeyondEOF, srBeyondEof},
    {&Ui::TfrmConfig::chkCursorBeyondEOL, srBeyondEol},     {&Ui::TfrmConfig::chkKeepTrailingBlanks, srLeaveTrailSpaces},
};
// chkInsertMode stands for eoOverwriteCaret, so a checked box saves overwrite mode.
const TEditorBox EditorBoxes[] = {
    {&Ui::TfrmConfig::chkShowGutter, eoPaintGutter},
    {&Ui::TfrmConfig::chkPersistentBlocks, eoPersistentBlocks},
    {&Ui::TfrmConfig::chkOverwriteBlocks, eoOverwriteBlocks},
    {&Ui::TfrmConfig::chkEnableDragging, eoEnableDragging},
    {&Ui::TfrmConfig::chkEnableSearchHighlight, eoEnableSearchHighlight},
    {&Ui::TfrmConfig::chkEnableSelection, eoEnableSelection},
    {&Ui::TfrmConfig::chkDoubleClickLine, eoDblClickLine},
    {&Ui::TfrmConfig::chkForceCutAndCopy, eoForceCutCopy},
    {&Ui::TfrmConfig::chkInsertMode, eoOverwriteCaret},
};

} // namespace

// FormCreate runs before any connection, so filling the controls triggers none of the slots below.
TfrmConfig::TfrmConfig(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmConfig) {
  ui->setupUi(this);
  // A dialog frame with a title and a close button only.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  FormCreate();
  connect(ui->btnOk, &QPushButton::clicked, this, &TfrmConfig::btnOkClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &TfrmConfig::btnCancelClick);
  connect(ui->btnChangeFont, &QToolButton::clicked, this, &TfrmConfig::btnChangeFontClick);
  connect(ui->chkOdbc30, &QCheckBox::clicked, this, &TfrmConfig::chkOdbc30Click);
  connect(ui->chkShowMessage, &QCheckBox::clicked, this, &TfrmConfig::chkShowMessageClick);
  connect(ui->lstFEditor, &QListWidget::currentRowChanged, this, &TfrmConfig::ShowElement);
  for (QComboBox* box : {ui->cmbFFColor, ui->cmbFBColor, ui->cmbFFontName})
    connect(box, &QComboBox::currentIndexChanged, this, &TfrmConfig::UpdateElement);
  connect(ui->cmbFFontSize, &QComboBox::currentTextChanged, this, &TfrmConfig::UpdateElement);
  for (QCheckBox* box : {ui->chkFBold, ui->chkFItalic, ui->chkFUnderline})
    connect(box, &QCheckBox::toggled, this, &TfrmConfig::UpdateElement);
}

TfrmConfig::~TfrmConfig() { delete ui; }

void TfrmConfig::FormCreate() {
  TProgramSettings& s = Settings();
  ui->txtNumHistory->setText(ReadSetting(QStringLiteral("MaxHistory"), QStringLiteral("10")));
  ui->txtNumRec4Browsing->setText(QString::number(s.BrowseCount));
  ui->txtNumRec4Query->setText(QString::number(s.ResultSetCount));
  // A blank marker is replaced in the in-memory settings as soon as the dialog opens, whether or
  // not Ok follows.
  if (s.ParamChar.trimmed().isEmpty())
    s.ParamChar = QStringLiteral("::");
  ui->txtParamString->setText(s.ParamChar);
  ui->txtMaxErrorsInExport->setText(QString::number(s.MaxErrorsInExport));
  ui->txtScreenPaintRate->setText(QString::number(s.ScreenPaintRate));
  ui->chkWriteSQLInResult->setChecked(s.WriteSQLInResult);
  ui->chkStickyTips->setChecked(true);
  ui->chkSQL92->setChecked(s.EnableSQL92);
  // The box is checked only when the setting parses to 3. A missing or non-numeric value counts as
  // 2.
  ui->chkOdbc30->setChecked(StrToIntDef(ReadSetting(QStringLiteral("DesiredOdbcVer"), QStringLiteral("2")), 2) == 3);

  resultFont = QFont(ReadSetting(QStringLiteral("ResultsetFontName"), QStringLiteral("Courier New")));
  const int size = StrToIntDef(ReadSetting(QStringLiteral("ResultsetFontSize"), QStringLiteral("8")), 8);
  // A size of 0 or less, or one that does not parse, becomes 8.
  resultFont.setPointSize(size > 0 ? size : 8);
  ShowResultFont();
  ui->chkRightAlign->setChecked(s.RightAlignNums);
  ui->chkShowMessage->setChecked(s.ShowWarnings);
  ui->chkParseComments->setChecked(s.ParseComments);
  ui->chkFullRow->setChecked(s.SelectRowInGrid);
  ui->txtQueryTerm->setText(s.QueryTerminator);
  ui->chkTermOnNewLine->setChecked(s.TermOnNewLine);
  ui->chkTermCaseSensitive->setChecked(s.TermIsCaseSensitive);
  // Any non-zero number checks the box. Text that does not parse falls back to 1, which also
  // checks it.
  ui->chkIndexInDDL->setChecked(StrToIntDef(ReadSetting(QStringLiteral("CreateIndexInDDL"), QStringLiteral("1")), 1) != 0);

  ui->pgcMain->setCurrentWidget(ui->tbGeneral);
  LoadEditorOptions();
  // The flag keeps UpdateElement from writing the half-filled controls into parMain while the
  // element controls are being filled.
  loadingElement = true;
  LoadEditorElements();
  loadingElement = false;
}

void TfrmConfig::ShowResultFont() {
  ui->lblFontNameSize->setFont(resultFont);
  // The label is drawn in the chosen font and reads, for example, "Courier New (8)".
  ui->lblFontNameSize->setText(resultFont.family() + QStringLiteral(" (") + QString::number(resultFont.pointSize()) +
                               QStringLiteral(")"));
}

// A box whose option the editor cannot carry out is shown disabled and unchecked, with the
// reason as its tool tip; Ok leaves the stored option as it was.
template <typename TOption>
void ShowOptionBox(QCheckBox* box, TOption option, bool on) {
  // An empty reason means the editor supports the option. Only then can the box be enabled and
  // checked.
  const QString reason = NoCounterpartReason(option);
  box->setEnabled(reason.isEmpty());
  box->setToolTip(reason);
  box->setChecked(on && reason.isEmpty());
}

void TfrmConfig::LoadEditorOptions() {
  const TEasyEditSettings& g = EasyEditSettings();
  for (const TSourceBox& b : SourceBoxes)
    ShowOptionBox(ui->*b.box, b.option, g.SourceOptions.contains(b.option));
  for (const TEditorBox& b : EditorBoxes)
    ShowOptionBox(ui->*b.box, b.option, g.Options.contains(b.option));
  ui->chkInsertMode->setChecked(false); // written on Ok, never loaded
  ui->chkLineNumbersInGutter->setChecked(g.LineNumbersVisible);
  ui->txtBlockIndent->setText(ReadSetting(QStringLiteral("BlockIndent"), QStringLiteral("4")));
  ui->txtTabStops->setText(g.TabStops);
}

void TfrmConfig::LoadEditorElements() {
  parMain = new TEasyEditorParser(this);
  // Assign copies the shared parser's styles into a private parser. Edits made in the dialog
  // therefore reach the editors only when Ok saves them.
  parMain->Assign(*SharedSQLParser());
  auto* lexer = new TSampleLexer(parMain, ui->txtFSample);
  ui->txtFSample->setUtf8(true);
  ui->txtFSample->setLexer(lexer);
  ApplyGlobalEditorSettings(ui->txtFSample);
  ui->txtFSample->setText(QString::fromLatin1(SampleText));

  fillColorBox(ui->cmbFFColor, standardColors());
  // The background box lists the system colours as well, while the foreground box offers only the
  // standard sixteen.
  fillColorBox(ui->cmbFBColor, standardColors() + systemColors());
  ui->lstFEditor->clear();
  // Styles without a description are not listed. ShowElement and UpdateElement find a style by
  // this text, so of two styles with the same description only the first is ever edited.
  for (const TEditorStyle& style : parMain->Styles)
    if (!style.Description.isEmpty())
      ui->lstFEditor->addItem(style.Description);
  ui->lstFEditor->setCurrentRow(0);

  ui->cmbFFontName->clear();
  ui->cmbFFontName->addItems(QFontDatabase::families());
  const QFont& font = EasyEditSettings().Font;
  // A family the font database does not list is added, so the findText call below never returns
  // -1.
  if (ui->cmbFFontName->findText(font.family()) < 0)
    ui->cmbFFontName->addItem(font.family());
  ShowElement();
  ui->cmbFFontName->setCurrentIndex(ui->cmbFFontName->findText(font.family()));
  ui->cmbFFontSize->setCurrentText(QString::number(font.pointSize()));
  lexer->SetSampleFont(font);
}

void TfrmConfig::ShowElement() {
  // The previous value is restored rather than cleared, because LoadEditorElements calls this
  // while the flag is already set. Setting the boxes fires UpdateElement, which returns early
  // while the flag is set.
  const bool wasLoading = loadingElement;
  loadingElement = true;
  const QListWidgetItem* item = ui->lstFEditor->currentItem();
  if (item && parMain)
    for (const TEditorStyle& style : parMain->Styles)
      if (style.Description == item->text()) {
        // A colour no box item matches is added as "Custom" and selected.
        SelectColor(ui->cmbFFColor, style.FontColor);
        SelectColor(ui->cmbFBColor, style.Background);
        ui->chkFBold->setChecked(style.Bold);
        ui->chkFItalic->setChecked(style.Italic);
        ui->chkFUnderline->setChecked(style.Underline);
        break;
      }
  loadingElement = wasLoading;
}

void TfrmConfig::UpdateElement() {
  if (loadingElement || !parMain)
    return;
  // Only the element whose description matches the list's current item changes. With no current
  // item, only the sample font is updated.
  if (const QListWidgetItem* item = ui->lstFEditor->currentItem())
    for (TEditorStyle& style : parMain->Styles)
      if (style.Description == item->text()) {
        style.FontColor = SelectedColor(ui->cmbFFColor);
        style.Background = SelectedColor(ui->cmbFBColor);
        style.Bold = ui->chkFBold->isChecked();
        style.Italic = ui->chkFItalic->isChecked();
        style.Underline = ui->chkFUnderline->isChecked();
        break;
      }
  QFont font(ui->cmbFFontName->currentText());
  // The size text " 12" gives 12. "abc" gives the fallback 10, and "0" is raised to 1.
  font.setPointSize(qMax(1, StrToIntDef(ui->cmbFFontSize->currentText().trimmed(), 10)));
  if (auto* lexer = dynamic_cast<TSampleLexer*>(ui->txtFSample->lexer()))
    lexer->SetSampleFont(font);
  parMain->Changed();
}

QColor TfrmConfig::SelectedColor(const QComboBox* box) { return box->currentData().value<QColor>(); }

// Two invalid colours match, which selects "None". Valid colours are compared by rgb(), which
// ignores alpha.
void TfrmConfig::SelectColor(QComboBox* box, const QColor& color) {
  for (int i = 0; i < box->count(); ++i) {
    const QColor c = box->itemData(i).value<QColor>();
    if (c.isValid() == color.isValid() && (!c.isValid() || c.rgb() == color.rgb())) {
      box->setCurrentIndex(i);
      return;
    }
  }
  // A later call with the same colour finds this entry, so a repeated colour does not add a second
  // "Custom".
  box->addItem(swatch(color), QStringLiteral("Custom"), color);
  box->setCurrentIndex(box->count() - 1);
}

void TfrmConfig::SaveEditorElements() {
  TEasyEditSettings& g = EasyEditSettings();
  g.Font.setFamily(ui->cmbFFontName->currentText());
  // Uses the same rule as the sample font, so the saved font matches what the sample showed.
  g.Font.setPointSize(qMax(1, StrToIntDef(ui->cmbFFontSize->currentText().trimmed(), 10)));
  // Styles are matched to the global list by Name, not by the description shown in the list. A
  // style the global list lacks is appended.
  for (const TEditorStyle& style : parMain->Styles) {
    if (TEditorStyle* global = g.FindStyle(style.Name))
      *global = style;
    else
      g.Styles.append(style);
  }
  g.TabStops = ui->txtTabStops->text();
}

void TfrmConfig::SaveEditorOptions() {
  TEasyEditSettings& g = EasyEditSettings();
  // The old sets are copied before they are rebuilt, so an option the editor cannot carry out
  // keeps its previous on/off state instead of taking the disabled box's unchecked state.
  const QSet<TSourceOption> sourceBefore = g.SourceOptions;
  const QSet<TEditorOption> editorBefore = g.Options;
  // srAllowUndo is always on and has no box.
  g.SourceOptions = {srAllowUndo};
  for (const TSourceBox& b : SourceBoxes)
    if (NoCounterpartReason(b.option).isEmpty() ? (ui->*b.box)->isChecked() : sourceBefore.contains(b.option))
      g.SourceOptions.insert(b.option);
  g.Options.clear();
  for (const TEditorBox& b : EditorBoxes)
    if (NoCounterpartReason(b.option).isEmpty() ? (ui->*b.box)->isChecked() : editorBefore.contains(b.option))
      g.Options.insert(b.option);
  g.LineNumbersVisible = ui->chkLineNumbersInGutter->isChecked();
  // Turning line numbers on also starts them at 1 and puts them in the gutter. Turning them off
  // leaves those two values as they were.
  if (g.LineNumbersVisible) {
    g.LineNumbersStart = 1;
    g.LineNumbersOnGutter = true;
  }
}

QString TfrmConfig::InvalidNumberField() const {
  // The other numbers are stored as typed and read with their fallbacks; the refresh rate has
  // none, so text that is not a number stops Ok.
  if (!isWholeNumber(ui->txtScreenPaintRate->text()))
    return QStringLiteral("Screen refresh rate");
  return QString();
}

bool TfrmConfig::btnOkClick() {
  // Every number first: a value that does not parse stops Ok before anything is stored.
  const QString invalid = InvalidNumberField();
  if (!invalid.isEmpty()) {
    ShowError(QStringLiteral("\"") + invalid + QStringLiteral("\" must be a whole number. Nothing was stored."));
    return false;
  }
  TProgramSettings& s = Settings();
  // The replacement ";" is put back into the box, so the store and memory below both receive ";".
  if (ui->txtQueryTerm->text().trimmed().isEmpty()) {
    ShowInfo(QStringLiteral("You have left the Query Terminator field empty. \nIt will be switched to a semi-colon"));
    ui->txtQueryTerm->setText(QStringLiteral(";"));
  }
  // Fallbacks per field: refresh rate 0 (already checked to parse), browse count 100, result-set
  // count -1. The store receives the text as typed while memory holds the parsed value, so "abc"
  // typed as the browse count is stored as "abc" and used as 100.
  const auto number = [](const QLineEdit* e, int fallback) { return StrToIntDef(e->text(), fallback); };
  s.QueryTerminator = ui->txtQueryTerm->text();
  s.ScreenPaintRate = number(ui->txtScreenPaintRate, 0);
  // Painting during a fetch is on only for a rate above 0.
  PaintWhileFetching = s.ScreenPaintRate > 0;

  WriteSetting(QStringLiteral("QueryTerminator"), ui->txtQueryTerm->text());
  WriteSetting(QStringLiteral("MaxHistory"), ui->txtNumHistory->text());
  WriteSetting(QStringLiteral("BrowseCount"), ui->txtNumRec4Browsing->text());
  WriteSetting(QStringLiteral("ResultSetCount"), ui->txtNumRec4Query->text());
  WriteSetting(QStringLiteral("ScreenPaintRate"), ui->txtScreenPaintRate->text());
  WriteSetting(QStringLiteral("BlockIndent"), ui->txtBlockIndent->text());
  s.ParamChar = ui->txtParamString->text();
  WriteSetting(QStringLiteral("ParamChar"), s.ParamChar);
  s.BrowseCount = number(ui->txtNumRec4Browsing, 100);
  s.ResultSetCount = number(ui->txtNumRec4Query, -1);

  const struct {
    const char* name;
    const QCheckBox* box;
    bool* value;
    bool yesNoWords;
  } flags[] = {{"ParseComments", ui->chkParseComments, &s.ParseComments, true},
               {"EnableSQL92", ui->chkSQL92, &s.EnableSQL92, true},
               {"RightAlignNums", ui->chkRightAlign, &s.RightAlignNums, false},
               {"TermOnNewLine", ui->chkTermOnNewLine, &s.TermOnNewLine, false},
               {"selectRowInGrid", ui->chkFullRow, &s.SelectRowInGrid, false},
               {"TermIsCaseSensitive", ui->chkTermCaseSensitive, &s.TermIsCaseSensitive, false},
               {"ShowWarnings", ui->chkShowMessage, &s.ShowWarnings, true},
               {"WriteSQLInResult", ui->chkWriteSQLInResult, &s.WriteSQLInResult, true},
               {"StickyTips", ui->chkStickyTips, &s.StickyTips, true}};
  // Each flag goes to the store and to its in-memory field in the same step, so the two cannot
  // disagree.
  for (const auto& f : flags) {
    const bool on = f.box->isChecked();
    WriteSetting(QString::fromLatin1(f.name), f.yesNoWords ? yesNo(on) : oneZero(on));
    *f.value = on;
  }

  WriteSetting(QStringLiteral("DesiredOdbcVer"), ui->chkOdbc30->isChecked() ? QStringLiteral("3") : QStringLiteral("2"));
  WriteSetting(QStringLiteral("ResultsetFontName"), resultFont.family());
  WriteSetting(QStringLiteral("ResultsetFontSize"), QString::number(resultFont.pointSize()));
  WriteSetting(QStringLiteral("CreateIndexInDDL"), oneZero(ui->chkIndexInDDL->isChecked()));
  // The box is set from the value the store now returns for CreateIndexInDDL.
  ui->chkIndexInDDL->setChecked(StrToIntDef(ReadSetting(QStringLiteral("CreateIndexInDDL"), QStringLiteral("1")), 1) != 0);
  // Unlike the fields above, the parsed number is stored here, so "abc" is saved as "100".
  s.MaxErrorsInExport = number(ui->txtMaxErrorsInExport, 100);
  WriteSetting(QStringLiteral("MaxErrorsInExport"), QString::number(s.MaxErrorsInExport));
  s.ResultsetFontName = resultFont.family();
  s.ResultsetFontSize = resultFont.pointSize();

  // Both saves come before the single Apply below, so each editor receives styles and options
  // together.
  SaveEditorElements();
  SaveEditorOptions();
  // Every editor and the shared parser follow the global settings now.
  EasyEditSettings().Apply();
  accept();
  return true;
}

void TfrmConfig::btnCancelClick() { reject(); }

void TfrmConfig::btnChangeFontClick() {
  TFontChoice choice = ChoiceOfFont(resultFont);
  // A cancelled font prompt leaves the result font unchanged.
  if (!PromptFont(choice, this))
    return;
  // A prompt that returns no size keeps the current point size.
  if (choice.Size <= 0)
    choice.Size = resultFont.pointSize();
  resultFont = FontOfChoice(choice);
  ShowResultFont();
}

void TfrmConfig::chkOdbc30Click(bool checked) {
  // The message only informs the user. The box keeps whatever state was clicked.
  if (checked)
    ShowInfo(QStringLiteral("Checking this option requires you to restart Korvel. In addition, Korvel won't work with "
                            "older ODBC drivers that are not ODBC 3.0 compliant."));
}

void TfrmConfig::chkShowMessageClick(bool checked) {
  if (!checked)
    ShowInfo(QStringLiteral("It is recommended that you leave this option on. This option is neccessary to display "
                            "messages generated by PRINT and RAISE ERROR statements in MS SQL Server and Sybase."));
}
