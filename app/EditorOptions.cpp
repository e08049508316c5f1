#include "app/EditorOptions.h"

#include <Qsci/qsciscintilla.h>

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

using Sci = QsciScintillaBase;

long sci(const QsciScintilla* e, unsigned int message, unsigned long w = 0, long l = 0) {
  return e->SendScintilla(message, w, l);
}

bool HasSelection(const QsciScintilla* e) { return sci(e, Sci::SCI_GETSELECTIONEMPTY) == 0; }

// The options of one editor as last applied, and the watcher of its input.
class TEditorOptions : public QObject {
public:
  explicit TEditorOptions(QsciScintilla* editor) : QObject(editor), m_editor(editor) {
    setObjectName(QStringLiteral("korvelEditorOptions"));
    editor->installEventFilter(this);
    editor->viewport()->installEventFilter(this);
    connect(editor, &QsciScintillaBase::SCN_CHARADDED, this, &TEditorOptions::CharAdded);
    connect(editor, &QsciScintillaBase::SCN_DOUBLECLICK, this, &TEditorOptions::DoubleClicked);
    connect(editor, &QsciScintilla::selectionChanged, this, &TEditorOptions::SelectionChanged);
  }

  bool useTab = false;
  bool optimalFill = false;
  bool groupUndo = true;
  bool keepTrailingBlanks = true;
  bool overwriteBlocks = true;
  bool dragging = true;
  bool searchHighlight = true;
  bool selection = true;
  bool doubleClickLine = false;
  bool forceCutCopy = false;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only keys and the mouse matter here. Other events also come while the editor is being
    // destroyed, when it is no longer a QsciScintilla and must not be taken for one.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseMove)
      return false;
    QsciScintilla* e = m_editor;
    if (!e)
      return false;
    switch (type) {
    case QEvent::KeyPress:
      if (watched == e)
        return KeyPressed(static_cast<QKeyEvent*>(event));
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      if (watched == e->viewport()) {
        m_userInput = true;
        if (event->type() == QEvent::MouseButtonPress)
          MousePressed(static_cast<QMouseEvent*>(event));
      }
      break;
    default:
      break;
    }
    return false;
  }

private:
  // True when the key was handled here.
  bool KeyPressed(QKeyEvent* key) {
    QsciScintilla* e = m_editor;
    m_userInput = true;
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (forceCutCopy && !HasSelection(e)) {
      if (key->matches(QKeySequence::Copy)) {
        EditorCopy(e);
        return true;
      }
      if (key->matches(QKeySequence::Cut)) {
        EditorCut(e);
        return true;
      }
    }
    const bool typing = !key->text().isEmpty() && key->text().at(0).isPrint() &&
                        !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!overwriteBlocks && HasSelection(e) && (typing || enter))
      sci(e, Sci::SCI_SETEMPTYSELECTION, sci(e, Sci::SCI_GETCURRENTPOS));
    if (key->key() == Qt::Key_Tab && mods == Qt::NoModifier && useTab != optimalFill)
      return TabTyped();
    return false;
  }

  // The Tab key away from the indentation (or without smart tab) inserts a tab character or
  // spaces by "Use tab character", whatever fills the indentation.
  bool TabTyped() {
    QsciScintilla* e = m_editor;
    const long anchor = sci(e, Sci::SCI_GETANCHOR);
    const long caret = sci(e, Sci::SCI_GETCURRENTPOS);
    const long line = sci(e, Sci::SCI_LINEFROMPOSITION, caret);
    if (sci(e, Sci::SCI_LINEFROMPOSITION, anchor) != line)
      return false; // a block over lines is indented
    const long column = sci(e, Sci::SCI_GETCOLUMN, caret);
    const long indentColumn = sci(e, Sci::SCI_GETCOLUMN, sci(e, Sci::SCI_GETLINEINDENTPOSITION, line));
    if (anchor == caret && column <= indentColumn && sci(e, Sci::SCI_GETTABINDENTS))
      return false; // the indentation: the editor indents it
    const long width = std::max(1L, sci(e, Sci::SCI_GETTABWIDTH));
    const QByteArray fill = useTab ? QByteArray("\t") : QByteArray(int(width - column % width), ' ');
    e->SendScintilla(Sci::SCI_REPLACESEL, fill.constData());
    return true;
  }

  void MousePressed(QMouseEvent* mouse) {
    QsciScintilla* e = m_editor;
    if (dragging || mouse->button() != Qt::LeftButton || mouse->modifiers() != Qt::NoModifier || !HasSelection(e))
      return;
    const QPoint at = mouse->position().toPoint();
    const long pos = sci(e, Sci::SCI_POSITIONFROMPOINTCLOSE, at.x(), at.y());
    if (pos >= sci(e, Sci::SCI_GETSELECTIONSTART) && pos < sci(e, Sci::SCI_GETSELECTIONEND))
      // No drag starts from a press outside a selection: the caret goes where the press is.
      sci(e, Sci::SCI_SETEMPTYSELECTION, pos);
  }

  void CharAdded(int ch) {
    QsciScintilla* e = m_editor;
    if (!e)
      return;
    if (!groupUndo) {
      // An empty undo group ends the typing that the next character would be added to.
      sci(e, Sci::SCI_BEGINUNDOACTION);
      sci(e, Sci::SCI_ENDUNDOACTION);
    }
    if (!keepTrailingBlanks && (ch == '\n' || ch == '\r')) {
      const long line = sci(e, Sci::SCI_LINEFROMPOSITION, sci(e, Sci::SCI_GETCURRENTPOS)) - 1;
      if (line < 0)
        return;
      const long start = sci(e, Sci::SCI_POSITIONFROMLINE, line);
      const long end = sci(e, Sci::SCI_GETLINEENDPOSITION, line);
      long blank = end;
      while (blank > start) {
        const long c = sci(e, Sci::SCI_GETCHARAT, blank - 1);
        if (c != ' ' && c != '\t')
          break;
        --blank;
      }
      if (blank < end)
        sci(e, Sci::SCI_DELETERANGE, blank, end - blank);
    }
  }

  void DoubleClicked(int position, int line) {
    Q_UNUSED(position);
    if (!doubleClickLine || !selection)
      return;
    // After the editor has finished its own handling of the click (a word).
    QTimer::singleShot(0, this, [this, line] {
      QsciScintilla* e = m_editor;
      if (!e || line >= sci(e, Sci::SCI_GETLINECOUNT))
        return;
      const long start = sci(e, Sci::SCI_POSITIONFROMLINE, line);
      const long next = line + 1 < sci(e, Sci::SCI_GETLINECOUNT) ? sci(e, Sci::SCI_POSITIONFROMLINE, line + 1)
                                                                 : sci(e, Sci::SCI_GETLINEENDPOSITION, line);
      sci(e, Sci::SCI_SETSEL, start, next);
    });
  }

  void SelectionChanged() {
    if (selection || !m_userInput || !m_editor)
      return;
    m_userInput = false;
    // Let go once the editor has finished with the key or the mouse (it may still extend it).
    QTimer::singleShot(0, this, [this] {
      QsciScintilla* e = m_editor;
      if (e && !selection && HasSelection(e))
        sci(e, Sci::SCI_SETEMPTYSELECTION, sci(e, Sci::SCI_GETCURRENTPOS));
    });
  }

  QPointer<QsciScintilla> m_editor;
  bool m_userInput = false;
};

TEditorOptions* OptionsOf(const QsciScintilla* editor) {
  return editor ? editor->findChild<TEditorOptions*>(QStringLiteral("korvelEditorOptions"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

void SetUpSearchIndicator(QsciScintilla* e) {
  QColor color(0, 0xff, 0);
  for (const TEditorStyle& s : EasyEditSettings().Styles)
    if (s.Name == QLatin1String("Search Match")) {
      if (s.FontColor.isValid())
        color = s.FontColor;
      else if (s.Background.isValid())
        color = s.Background;
    }
  sci(e, Sci::SCI_INDICSETSTYLE, SearchMatchIndicator, Sci::INDIC_STRAIGHTBOX);
  e->SendScintilla(Sci::SCI_INDICSETFORE, SearchMatchIndicator, color);
  sci(e, Sci::SCI_INDICSETALPHA, SearchMatchIndicator, 90);
  sci(e, Sci::SCI_INDICSETOUTLINEALPHA, SearchMatchIndicator, 255);
  sci(e, Sci::SCI_INDICSETUNDER, SearchMatchIndicator, 1);
}

void ClearSearchMarks(QsciScintilla* e) {
  sci(e, Sci::SCI_SETINDICATORCURRENT, SearchMatchIndicator);
  sci(e, Sci::SCI_INDICATORCLEARRANGE, 0, sci(e, Sci::SCI_GETLENGTH));
}

} // namespace

void ApplyEditorOptions(QsciScintilla* editor) {
  if (!editor)
    return;
  TEditorOptions* o = OptionsOf(editor);
  if (!o)
    o = new TEditorOptions(editor);
  const TEasyEditSettings& g = EasyEditSettings();
  o->useTab = g.SourceOptions.contains(srUseTab);
  o->optimalFill = g.SourceOptions.contains(srOptimalFill);
  o->groupUndo = g.SourceOptions.contains(srGroupUndo);
  o->keepTrailingBlanks = g.SourceOptions.contains(srLeaveTrailSpaces);
  o->overwriteBlocks = g.Options.contains(eoOverwriteBlocks);
  o->dragging = g.Options.contains(eoEnableDragging);
  o->searchHighlight = g.Options.contains(eoEnableSearchHighlight);
  o->selection = g.Options.contains(eoEnableSelection);
  o->doubleClickLine = g.Options.contains(eoDblClickLine);
  o->forceCutCopy = g.Options.contains(eoForceCutCopy);

  // The indentation's fill; the Tab key elsewhere follows "Use tab character" (above).
  sci(editor, Sci::SCI_SETUSETABS, o->optimalFill ? 1 : 0);
  sci(editor, Sci::SCI_SETENDATLASTLINE, g.SourceOptions.contains(srBeyondEof) ? 0 : 1);
  SetUpSearchIndicator(editor);
  if (!o->searchHighlight)
    ClearSearchMarks(editor);
  if (!o->selection && HasSelection(editor))
    sci(editor, Sci::SCI_SETEMPTYSELECTION, sci(editor, Sci::SCI_GETCURRENTPOS));
}

QString NoCounterpartReason(TSourceOption option) {
  if (option == srCursorThroughTabs)
    return QStringLiteral("Not available: the editor never puts the caret inside a tab; it steps over a tab as one "
                          "character.");
  return QString();
}

QString NoCounterpartReason(TEditorOption option) {
  if (option == eoPersistentBlocks)
    return QStringLiteral("Not available: the editor keeps one selection, which always ends at the caret, so a block "
                          "cannot stay marked while the caret moves away from it.");
  return QString();
}

void HighlightSearchMatches(QsciScintilla* editor, const QList<QPair<qsizetype, qsizetype>>& byteRanges) {
  if (!editor)
    return;
  ClearSearchMarks(editor);
  const TEditorOptions* o = OptionsOf(editor);
  if (!o || !o->searchHighlight)
    return;
  for (const auto& [start, end] : byteRanges)
    if (end > start)
      sci(editor, Sci::SCI_INDICATORFILLRANGE, start, long(end - start));
}

bool CutCopyEnabled(const QsciScintilla* editor) {
  if (!editor)
    return false;
  const TEditorOptions* o = OptionsOf(editor);
  return HasSelection(editor) || (o && o->forceCutCopy);
}

void EditorCut(QsciScintilla* editor) {
  if (!editor || editor->isReadOnly())
    return;
  if (HasSelection(editor))
    editor->cut();
  else if (CutCopyEnabled(editor))
    sci(editor, Sci::SCI_LINECUT);
}

void EditorCopy(QsciScintilla* editor) {
  if (!editor)
    return;
  if (HasSelection(editor))
    editor->copy();
  else if (CutCopyEnabled(editor))
    sci(editor, Sci::SCI_LINECOPY);
}
