#include "app/EditorOptions.h"

#include <Qsci/qsciscintilla.h>

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

using Sci = QsciScintillaBase;

long sci(const QsciScintilla* e, unsigned int message, unsigned long w = 0, long l = 0) {
  return e->SendScintilla(message, w, l);
}

bool HasSelection(const QsciScintilla* e) { return sci(e, Sci::SCI_GETSELECTIONEMPTY) == 0; }

// The colours of the selection: the "Active Selection" style, else the palette's.
void SelectionColors(const QsciScintilla* e, QColor& text, QColor& background) {
  text = e->palette().color(QPalette::HighlightedText);
  background = e->palette().color(QPalette::Highlight);
  for (const TEditorStyle& s : EasyEditSettings().Styles)
    if (s.Name == QLatin1String("Active Selection")) {
      if (s.FontColor.isValid())
        text = s.FontColor;
      if (s.Background.isValid())
        background = s.Background;
    }
}

// The kept block's range, by its background indicator; false without one.
bool MarkedBlock(const QsciScintilla* e, long& start, long& end) {
  const long length = sci(e, Sci::SCI_GETLENGTH);
  start = sci(e, Sci::SCI_INDICATORVALUEAT, PersistentBlockIndicator, 0)
              ? 0
              : sci(e, Sci::SCI_INDICATOREND, PersistentBlockIndicator, 0);
  if (start < 0 || start >= length || !sci(e, Sci::SCI_INDICATORVALUEAT, PersistentBlockIndicator, start))
    return false;
  end = sci(e, Sci::SCI_INDICATOREND, PersistentBlockIndicator, start);
  return end > start;
}

void ClearBlockMarks(QsciScintilla* e) {
  const long length = sci(e, Sci::SCI_GETLENGTH);
  for (int indicator : {PersistentBlockIndicator, PersistentBlockTextIndicator}) {
    sci(e, Sci::SCI_SETINDICATORCURRENT, indicator);
    sci(e, Sci::SCI_INDICATORCLEARRANGE, 0, length);
  }
}

void MarkBlock(QsciScintilla* e, long start, long end) {
  ClearBlockMarks(e);
  for (int indicator : {PersistentBlockIndicator, PersistentBlockTextIndicator}) {
    sci(e, Sci::SCI_SETINDICATORCURRENT, indicator);
    sci(e, Sci::SCI_INDICATORFILLRANGE, start, end - start);
  }
}

void SetUpBlockIndicators(QsciScintilla* e) {
  QColor text, background;
  SelectionColors(e, text, background);
  sci(e, Sci::SCI_INDICSETSTYLE, PersistentBlockIndicator, Sci::INDIC_STRAIGHTBOX);
  e->SendScintilla(Sci::SCI_INDICSETFORE, PersistentBlockIndicator, background);
  sci(e, Sci::SCI_INDICSETALPHA, PersistentBlockIndicator, 255);
  sci(e, Sci::SCI_INDICSETOUTLINEALPHA, PersistentBlockIndicator, 255);
  sci(e, Sci::SCI_INDICSETUNDER, PersistentBlockIndicator, 1);
  sci(e, Sci::SCI_INDICSETSTYLE, PersistentBlockTextIndicator, Sci::INDIC_TEXTFORE);
  e->SendScintilla(Sci::SCI_INDICSETFORE, PersistentBlockTextIndicator, text);
}

void DeleteKeptBlock(QsciScintilla* e);

// The options of one editor as last applied, and the watcher of its input.
class TEditorOptions : public QObject {
public:
  explicit TEditorOptions(QsciScintilla* editor) : QObject(editor), m_editor(editor), m_watched(editor) {
    setObjectName(QStringLiteral("korvelEditorOptions"));
    editor->installEventFilter(this);
    editor->viewport()->installEventFilter(this);
    connect(editor, &QsciScintillaBase::SCN_CHARADDED, this, &TEditorOptions::CharAdded);
    connect(editor, &QsciScintillaBase::SCN_DOUBLECLICK, this, &TEditorOptions::DoubleClicked);
    connect(editor, &QsciScintilla::selectionChanged, this, &TEditorOptions::SelectionChanged);
    // The caret below the last line: drawn here, as the editor has no place for it.
    m_caret = new QWidget(editor->viewport());
    m_caret->setObjectName(QStringLiteral("korvelCaretBelowEnd"));
    m_caret->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_caret->setAutoFillBackground(true);
    m_caret->hide();
    m_blink.setParent(this);
    connect(&m_blink, &QTimer::timeout, this, [this] {
      if (m_rowsBelow > 0 && m_editor && m_caret && m_editor->hasFocus())
        m_caret->setVisible(!m_caret->isVisible());
    });
    connect(editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) {
      if (m_rowsBelow > 0 && m_editor)
        PlaceCaretBelowEnd();
    });
    connect(editor, &QsciScintilla::textChanged, this, [this] {
      if (!m_extending)
        LeaveBelowEnd();
    });
    // The caret moved by anything else (a command, a search) ends the place below the text.
    connect(editor, &QsciScintilla::cursorPositionChanged, this, [this](int, int) {
      if (m_rowsBelow > 0 && m_editor && sci(m_editor, Sci::SCI_GETCURRENTPOS) != m_parkedAt)
        LeaveBelowEnd();
    });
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
  bool beyondEof = false;
  bool beyondEol = false;
  bool persistentBlocks = false;

  // The caret below the last line: rows below it (0: the caret is in the text) and its column.
  int RowsBelowEnd() const { return m_rowsBelow; }
  // Without "Cursor beyond EOL" the caret stands at the start of the row below (the row is empty);
  // the column it came from is kept for the way back.
  int ColumnBelowEnd() const { return beyondEol ? m_columnBelow : 0; }
  void LeaveBelowEnd() {
    if (m_rowsBelow == 0)
      return;
    m_rowsBelow = 0;
    m_blink.stop();
    if (m_caret)
      m_caret->hide();
    if (m_editor)
      sci(m_editor, Sci::SCI_SETCARETSTYLE, m_caretStyle);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only keys and the mouse matter here. Other events also come while the editor is being
    // destroyed, when it is no longer a QsciScintilla and must not be taken for one.
    const QEvent::Type type = event->type();
    if ((type == QEvent::FocusIn || type == QEvent::FocusOut) && watched == m_watched && m_rowsBelow > 0 &&
        m_caret) {
      m_caret->setVisible(type == QEvent::FocusIn);
      return false;
    }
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
          return MousePressed(static_cast<QMouseEvent*>(event));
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
    if (beyondEof && BelowEndKey(key, mods))
      return true;
    long blockStart = 0, blockEnd = 0;
    const bool keptBlock = KeptBlock(e, blockStart, blockEnd);
    // The kept block is what these keys act on until a new block is made.
    if (keptBlock && key->key() == Qt::Key_Delete && mods == Qt::NoModifier && !e->isReadOnly()) {
      DeleteKeptBlock(e);
      return true;
    }
    if ((forceCutCopy || keptBlock) && !HasSelection(e)) {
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

  // True when the press was handled here (the caret put below the last line).
  bool MousePressed(QMouseEvent* mouse) {
    QsciScintilla* e = m_editor;
    const QPoint at = mouse->position().toPoint();
    if (beyondEof && mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier) {
      const long lastLine = sci(e, Sci::SCI_GETLINECOUNT) - 1;
      const long lastStart = sci(e, Sci::SCI_POSITIONFROMLINE, lastLine);
      const long top = sci(e, Sci::SCI_POINTYFROMPOSITION, 0, lastStart);
      const long height = std::max(1L, sci(e, Sci::SCI_TEXTHEIGHT, lastLine));
      if (at.y() >= top + height) {
        const long left = sci(e, Sci::SCI_POINTXFROMPOSITION, 0, lastStart);
        const long space = std::max(1L, long(e->SendScintilla(Sci::SCI_TEXTWIDTH, Sci::STYLE_DEFAULT, " ")));
        const int column = beyondEol ? int(std::max(0L, (at.x() - left + space / 2) / space)) : 0;
        e->setFocus(Qt::MouseFocusReason);
        EnterBelowEnd(int((at.y() - top) / height), column);
        return true;
      }
      LeaveBelowEnd();
    }
    if (dragging || mouse->button() != Qt::LeftButton || mouse->modifiers() != Qt::NoModifier || !HasSelection(e))
      return false;
    const long pos = sci(e, Sci::SCI_POSITIONFROMPOINTCLOSE, at.x(), at.y());
    if (pos >= sci(e, Sci::SCI_GETSELECTIONSTART) && pos < sci(e, Sci::SCI_GETSELECTIONEND))
      // No drag starts from a press outside a selection: the caret goes where the press is.
      sci(e, Sci::SCI_SETEMPTYSELECTION, pos);
    return false;
  }

  // ---- The caret below the last line ("Cursor beyond EOF")

  // The caret's column on its line, the virtual space after the line's end included.
  long CaretColumn() const {
    QsciScintilla* e = m_editor;
    const long caret = sci(e, Sci::SCI_GETCURRENTPOS);
    return sci(e, Sci::SCI_GETCOLUMN, caret) +
           sci(e, Sci::SCI_GETSELECTIONNCARETVIRTUALSPACE, sci(e, Sci::SCI_GETMAINSELECTION));
  }

  // Moves below the last line: the text stays as it is until the user types there.
  void EnterBelowEnd(int rows, int column) {
    QsciScintilla* e = m_editor;
    const long lastLine = sci(e, Sci::SCI_GETLINECOUNT) - 1;
    const int onScreen = int(std::max(2L, sci(e, Sci::SCI_LINESONSCREEN)));
    rows = std::clamp(rows, 1, onScreen - 1);
    if (m_rowsBelow == 0) {
      m_caretStyle = sci(e, Sci::SCI_GETCARETSTYLE);
      // The editor's caret waits, hidden, at the end of the text.
      m_parkedAt = sci(e, Sci::SCI_GETLINEENDPOSITION, lastLine);
      sci(e, Sci::SCI_SETEMPTYSELECTION, m_parkedAt);
      sci(e, Sci::SCI_SETCARETSTYLE, Sci::CARETSTYLE_INVISIBLE);
    }
    m_rowsBelow = rows;
    m_columnBelow = std::max(0, column);
    // The rows below the text come into view (the view may scroll past the last line).
    const long wantedFirst = lastLine + rows - onScreen + 1;
    if (sci(e, Sci::SCI_GETFIRSTVISIBLELINE) < wantedFirst)
      sci(e, Sci::SCI_SETFIRSTVISIBLELINE, wantedFirst);
    PlaceCaretBelowEnd();
    if (m_caret)
      m_caret->show();
    m_blink.start(int(std::max(100L, sci(e, Sci::SCI_GETCARETPERIOD))));
    // The status bar's position follows the caret.
    const int line = int(lastLine);
    emit e->cursorPositionChanged(line, 0);
  }

  void PlaceCaretBelowEnd() {
    QsciScintilla* e = m_editor;
    if (!e || !m_caret)
      return;
    const long lastLine = sci(e, Sci::SCI_GETLINECOUNT) - 1;
    const long lastStart = sci(e, Sci::SCI_POSITIONFROMLINE, lastLine);
    const long height = std::max(1L, sci(e, Sci::SCI_TEXTHEIGHT, lastLine));
    const long space = std::max(1L, long(e->SendScintilla(Sci::SCI_TEXTWIDTH, Sci::STYLE_DEFAULT, " ")));
    const long x = sci(e, Sci::SCI_POINTXFROMPOSITION, 0, lastStart) + ColumnBelowEnd() * space;
    const long y = sci(e, Sci::SCI_POINTYFROMPOSITION, 0, lastStart) + m_rowsBelow * height;
    QPalette palette = m_caret->palette();
    const long fore = sci(e, Sci::SCI_GETCARETFORE);
    palette.setColor(QPalette::Window, QColor(int(fore & 0xff), int((fore >> 8) & 0xff), int((fore >> 16) & 0xff)));
    m_caret->setPalette(palette);
    m_caret->setGeometry(int(x), int(y), int(std::max(1L, sci(e, Sci::SCI_GETCARETWIDTH))), int(height));
  }

  // The text grows to the caret: line breaks, then blanks up to its column.
  void ExtendToCaret() {
    QsciScintilla* e = m_editor;
    const int rows = m_rowsBelow;
    const int column = ColumnBelowEnd();
    LeaveBelowEnd();
    const QByteArray fill = EditorLineBreak(e).toLatin1().repeated(rows) + QByteArray(column, ' ');
    const long end = sci(e, Sci::SCI_GETLENGTH);
    m_extending = true;
    e->SendScintilla(Sci::SCI_INSERTTEXT, end, fill.constData());
    sci(e, Sci::SCI_GOTOPOS, end + fill.size());
    m_extending = false;
  }

  // A key while "Cursor beyond EOF" is on: true when handled here.
  bool BelowEndKey(QKeyEvent* key, Qt::KeyboardModifiers mods) {
    QsciScintilla* e = m_editor;
    const int k = key->key();
    if (m_rowsBelow == 0) {
      // Down on the last line, nothing selected: below it.
      if (k != Qt::Key_Down || mods != Qt::NoModifier || HasSelection(e))
        return false;
      const long caret = sci(e, Sci::SCI_GETCURRENTPOS);
      if (sci(e, Sci::SCI_LINEFROMPOSITION, caret) != sci(e, Sci::SCI_GETLINECOUNT) - 1)
        return false;
      EnterBelowEnd(1, int(CaretColumn()));
      return true;
    }
    if (k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta)
      return false;
    if (mods == Qt::NoModifier) {
      switch (k) {
      case Qt::Key_Down:
        EnterBelowEnd(m_rowsBelow + 1, m_columnBelow);
        return true;
      case Qt::Key_Up:
      case Qt::Key_Backspace:
        if (k == Qt::Key_Backspace && ColumnBelowEnd() > 0) {
          EnterBelowEnd(m_rowsBelow, ColumnBelowEnd() - 1);
        } else if (m_rowsBelow > 1) {
          EnterBelowEnd(m_rowsBelow - 1, m_columnBelow);
        } else {
          // Back on the last line, at the column where that line allows it.
          const int column = m_columnBelow;
          LeaveBelowEnd();
          const long lastLine = sci(e, Sci::SCI_GETLINECOUNT) - 1;
          const long end = sci(e, Sci::SCI_GETLINEENDPOSITION, lastLine);
          const long at = k == Qt::Key_Backspace ? end : std::min(sci(e, Sci::SCI_FINDCOLUMN, lastLine, column), end);
          sci(e, Sci::SCI_SETEMPTYSELECTION, at);
          const long beyond = column - sci(e, Sci::SCI_GETCOLUMN, at);
          if (k == Qt::Key_Up && beyondEol && beyond > 0) {
            sci(e, Sci::SCI_SETSELECTIONNCARETVIRTUALSPACE, 0, beyond);
            sci(e, Sci::SCI_SETSELECTIONNANCHORVIRTUALSPACE, 0, beyond);
          }
        }
        return true;
      case Qt::Key_Left:
        EnterBelowEnd(m_rowsBelow, std::max(0, ColumnBelowEnd() - 1));
        return true;
      case Qt::Key_Right:
        if (beyondEol)
          EnterBelowEnd(m_rowsBelow, m_columnBelow + 1);
        return true;
      case Qt::Key_Home:
      case Qt::Key_End:
        EnterBelowEnd(m_rowsBelow, 0);
        return true;
      default:
        break;
      }
    }
    const bool typing = !key->text().isEmpty() && key->text().at(0).isPrint() &&
                        !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
    if (!e->isReadOnly() && (typing || enter || k == Qt::Key_Tab || key->matches(QKeySequence::Paste))) {
      // Typed there: the text is extended and the key goes on as at the end of the text.
      ExtendToCaret();
      return false;
    }
    // Any other key starts from the last line.
    LeaveBelowEnd();
    return false;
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
    // A new block replaces the kept one.
    if (persistentBlocks && m_editor && HasSelection(m_editor))
      MarkBlock(m_editor, sci(m_editor, Sci::SCI_GETSELECTIONSTART), sci(m_editor, Sci::SCI_GETSELECTIONEND));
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
  // The editor as the object events come from: compared without taking it for a QsciScintilla,
  // which it no longer is while it is being destroyed (focus events still come then).
  const QObject* m_watched = nullptr;
  bool m_userInput = false;
  int m_rowsBelow = 0;
  int m_columnBelow = 0;
  long m_caretStyle = Sci::CARETSTYLE_LINE;
  long m_parkedAt = 0;     // where the editor's own caret waits meanwhile
  bool m_extending = false; // the text is being extended to the caret
  QPointer<QWidget> m_caret;
  QTimer m_blink;
};

void DeleteKeptBlock(QsciScintilla* e) {
  long start = 0, end = 0;
  if (!MarkedBlock(e, start, end))
    return;
  sci(e, Sci::SCI_DELETERANGE, start, end - start);
  ClearBlockMarks(e);
  sci(e, Sci::SCI_GOTOPOS, start);
}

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
  o->beyondEof = g.SourceOptions.contains(srBeyondEof);
  o->beyondEol = g.SourceOptions.contains(srBeyondEol);
  o->persistentBlocks = g.Options.contains(eoPersistentBlocks);

  // The indentation's fill; the Tab key elsewhere follows "Use tab character" (above).
  sci(editor, Sci::SCI_SETUSETABS, o->optimalFill ? 1 : 0);
  sci(editor, Sci::SCI_SETENDATLASTLINE, g.SourceOptions.contains(srBeyondEof) ? 0 : 1);
  SetUpSearchIndicator(editor);
  SetUpBlockIndicators(editor);
  if (!o->persistentBlocks)
    ClearBlockMarks(editor);
  if (!o->beyondEof)
    o->LeaveBelowEnd();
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

QString NoCounterpartReason(TEditorOption) { return QString(); }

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

bool KeptBlock(const QsciScintilla* editor, long& start, long& end) {
  const TEditorOptions* o = OptionsOf(editor);
  return o && o->persistentBlocks && !HasSelection(editor) && MarkedBlock(editor, start, end);
}

bool CaretBelowEnd(const QsciScintilla* editor, int& rows, int& column) {
  const TEditorOptions* o = OptionsOf(editor);
  rows = o ? o->RowsBelowEnd() : 0;
  column = o ? o->ColumnBelowEnd() : 0;
  return rows > 0;
}

bool CutCopyEnabled(const QsciScintilla* editor) {
  if (!editor)
    return false;
  const TEditorOptions* o = OptionsOf(editor);
  long start = 0, end = 0;
  return HasSelection(editor) || (o && o->forceCutCopy) || KeptBlock(editor, start, end);
}

void EditorCut(QsciScintilla* editor) {
  if (!editor || editor->isReadOnly())
    return;
  long start = 0, end = 0;
  if (HasSelection(editor)) {
    editor->cut();
  } else if (KeptBlock(editor, start, end)) {
    sci(editor, Sci::SCI_COPYRANGE, start, end);
    DeleteKeptBlock(editor);
  } else if (CutCopyEnabled(editor)) {
    sci(editor, Sci::SCI_LINECUT);
  }
}

void EditorCopy(QsciScintilla* editor) {
  if (!editor)
    return;
  long start = 0, end = 0;
  if (HasSelection(editor))
    editor->copy();
  else if (KeptBlock(editor, start, end))
    sci(editor, Sci::SCI_COPYRANGE, start, end);
  else if (CutCopyEnabled(editor))
    sci(editor, Sci::SCI_LINECOPY);
}

QString EditorLineBreak(const QsciScintilla* editor) {
  switch (editor->eolMode()) {
  case QsciScintilla::EolWindows:
    return QStringLiteral("\r\n");
  case QsciScintilla::EolMac:
    return QStringLiteral("\r");
  default:
    return QStringLiteral("\n");
  }
}
