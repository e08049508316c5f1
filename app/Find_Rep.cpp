/*
 * Runs the non-modal Find and Replace window over one QsciScintilla editor at a time, along with
 * the query window's search commands, which send a search to that window, to the result grid's
 * search or to a find dialog over the result text. The search works on the editor's text as a
 * QString, while Scintilla counts UTF-8 bytes, so positions are converted both ways. DoFind
 * selects the next match and marks all matches. ReplaceAndFindNext overwrites the selection and
 * searches on. ReplaceAll repeats that inside one undo action. The last selected match, with its
 * editor and byte range, is remembered so that Replace can tell whether it is still selected.
 */
#include "app/Find_Rep.h"
#include "ui_Find_Rep.h"

#include "app/EditorOptions.h"
#include "app/GridSrch.h"
#include "app/Main.h"
#include "app/ResultGrid.h"
#include "app/Work.h"
#include "ui_Work.h"
#include "core/Glob.h"
#include "platform/gui/FindDialog.h"

#include <Qsci/qsciscintilla.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextCursor>

// The single Find and Replace window. FindRepForm makes it on first use, and the destructor resets
// it to null, so a later call makes a new one.
TfrmFindRep* frmFindRep = nullptr;

TfrmFindRep* FindRepForm() {
  if (!frmFindRep)
    frmFindRep = new TfrmFindRep(MainForm); // lives until the process ends
  return frmFindRep;
}

namespace {

// Returns Scintilla's answers as qsizetype, the type in which the byte offsets here are kept.
qsizetype sci(QsciScintilla* e, unsigned int message, unsigned long w = 0, long l = 0) {
  return qsizetype(e->SendScintilla(message, w, l));
}

} // namespace

TfrmFindRep::TfrmFindRep(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmFindRep) {
  ui->setupUi(this);
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  // The window is not modal, so the user can edit, or switch to another editor, while it is open.
  // ReplaceAll checks for that.
  setModal(false);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  connect(ui->btnFind, &QPushButton::clicked, this, &TfrmFindRep::btnFindClick);
  connect(ui->btnReplace, &QPushButton::clicked, this, &TfrmFindRep::btnReplaceClick);
  connect(ui->btnReplaceAll, &QPushButton::clicked, this, &TfrmFindRep::btnReplaceAllClick);
  connect(ui->btnClose, &QPushButton::clicked, this, &TfrmFindRep::btnCloseClick);
  // Enter in either combo box's line edit reaches eventFilter before the combo box takes it.
  ui->cmbFind->lineEdit()->installEventFilter(this);
  ui->cmbReplace->lineEdit()->installEventFilter(this);
}

TfrmFindRep::~TfrmFindRep() {
  // Only a pointer to this window is cleared, so deleting some other instance leaves the global as
  // it is.
  if (frmFindRep == this)
    frmFindRep = nullptr;
  delete ui;
}

void TfrmFindRep::ShowFor(QsciScintilla* target, bool replace) {
  editor = target;
  replaceMode = replace;
  // In Find mode the replace controls stay visible but disabled. eventFilter checks btnReplace's
  // enabled state for this reason.
  for (QWidget* w : {static_cast<QWidget*>(ui->lblReplace), static_cast<QWidget*>(ui->cmbReplace),
                     static_cast<QWidget*>(ui->chkPrompt), static_cast<QWidget*>(ui->btnReplace),
                     static_cast<QWidget*>(ui->btnReplaceAll)})
    w->setEnabled(replace);
  show();
  raise();
  activateWindow();
  ui->cmbFind->setFocus();
}

// Find again without showing the window: it uses whatever search settings are left in its
// controls.
bool TfrmFindRep::FindNext(QsciScintilla* target) {
  editor = target;
  return DoFind();
}

TSearchOptions TfrmFindRep::SearchOptions() const {
  TSearchOptions o;
  o.Text = ui->cmbFind->currentText();
  o.Backward = ui->rdbBack->isChecked();
  o.CaseSensitive = ui->chkCaseSensitive->isChecked();
  o.WholeWords = ui->chkWholeWord->isChecked();
  o.RegularExpression = ui->chkRegExpression->isChecked();
  return o;
}

bool TfrmFindRep::DoFind() {
  m_patternInvalid = false;
  if (ui->cmbFind->currentText().isEmpty()) {
    // m_patternInvalid marks an error already shown, so ReportNotFound adds no second message box.
    m_patternInvalid = true; // told: no second box
    ShowError(QStringLiteral("Nothing to find"), this);
    return false;
  }
  if (!editor)
    return false;
  const TTextSearch search(SearchOptions());
  if (!search.IsValid()) {
    m_patternInvalid = true;
    ShowError(search.ErrorText(), this);
    return false;
  }
  const QString text = editor->text();
  const bool back = search.Options().Backward;
  // A forward search starts at the selection's end and a backward one at its start, so a match
  // that is already selected is stepped over. With nothing selected, both are the caret.
  const qsizetype fromByte = sci(editor, back ? QsciScintillaBase::SCI_GETSELECTIONSTART : QsciScintillaBase::SCI_GETSELECTIONEND);
  // Scintilla's byte offset becomes a QString index. For example, in "é a" byte 3 is index 2,
  // because é is two bytes but one UTF-16 unit.
  const TTextMatch m = search.Find(text, IndexOfUtf8Offset(text, fromByte));
  // All matches are marked even when none follows the start point, so marks from an earlier search
  // are always replaced.
  MarkMatches(search, text);
  if (!m.Found())
    return false;
  const qsizetype start = Utf8Offset(text, m.Start);
  // The match's length in bytes is measured on the matched slice alone.
  SelectMatch(start, start + Utf8Offset(QStringView(text).mid(m.Start), m.Length));
  return true;
}

void TfrmFindRep::MarkMatches(const TTextSearch& search, const QString& text) {
  // Every match in the text, as byte ranges (counted on from the last one).
  QList<QPair<qsizetype, qsizetype>> ranges;
  qsizetype at = 0, atByte = 0;
  // At most MaxMarkedMatches ranges are marked, and the rest of the text stays unmarked.
  while (ranges.size() < MaxMarkedMatches) {
    const TTextMatch m = search.FindForward(text, at);
    // An empty match would leave at where it is, so it ends the walk, and any later matches stay
    // unmarked.
    if (!m.Found() || m.Length <= 0)
      break;
    // Only the stretch since the last match is counted and then added to atByte, so the text is
    // walked once. For example, "é" in "xéyé" gives [1,3), then at=2 and atByte=3, then 3+1=4
    // gives [4,6).
    const qsizetype start = atByte + Utf8Offset(QStringView(text).mid(at, m.Start - at), m.Start - at);
    const qsizetype end = start + Utf8Offset(QStringView(text).mid(m.Start, m.Length), m.Length);
    ranges.append({start, end});
    at = m.Start + m.Length;
    atByte = end;
  }
  HighlightSearchMatches(editor, ranges);
}

void TfrmFindRep::SelectMatch(qsizetype startByte, qsizetype endByte) {
  const bool back = ui->rdbBack->isChecked();
  const int line = int(sci(editor, QsciScintillaBase::SCI_LINEFROMPOSITION, startByte));
  editor->ensureLineVisible(line);
  // The caret at the far end in the search direction: the next search goes on from there.
  if (back)
    sci(editor, QsciScintillaBase::SCI_SETSEL, endByte, startByte);
  else
    sci(editor, QsciScintillaBase::SCI_SETSEL, startByte, endByte);
  // SCROLLRANGE takes the secondary end first and the caret end second, so the caret end wins when
  // the match is wider than the view.
  sci(editor, QsciScintillaBase::SCI_SCROLLRANGE, back ? endByte : startByte, back ? startByte : endByte);
  // Recorded for HoldsLastMatch.
  m_matchEditor = editor;
  m_matchStart = startByte;
  m_matchEnd = endByte;
}

bool TfrmFindRep::HoldsLastMatch() const {
  // This is false after a search in another editor or after a replace, which sets the range to -1.
  // It is also false once the selection no longer equals the range.
  if (!editor || m_matchEditor != editor || m_matchStart < 0)
    return false;
  return sci(editor, QsciScintillaBase::SCI_GETSELECTIONSTART) == m_matchStart &&
         sci(editor, QsciScintillaBase::SCI_GETSELECTIONEND) == m_matchEnd;
}

bool TfrmFindRep::ReplaceAndFindNext() {
  if (!editor)
    return false;
  m_patternInvalid = false;
  if (HoldsLastMatch())
    sci(editor, QsciScintillaBase::SCI_SETSEL, m_matchStart, m_matchEnd);
  const qsizetype start = sci(editor, QsciScintillaBase::SCI_GETSELECTIONSTART);
  const qsizetype end = sci(editor, QsciScintillaBase::SCI_GETSELECTIONEND);
  // Any non-empty selection is replaced, whether or not it is a match.
  if (end > start) {
    const QByteArray with = ui->cmbReplace->currentText().toUtf8();
    sci(editor, QsciScintillaBase::SCI_SETTARGETSTART, start);
    sci(editor, QsciScintillaBase::SCI_SETTARGETEND, end);
    // The length is given explicitly, so the UTF-8 bytes go in exactly as counted.
    editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, with.size(), with.constData());
    // Past the inserted text in the search direction.
    const qsizetype caret = ui->rdbBack->isChecked() ? start : start + with.size();
    sci(editor, QsciScintillaBase::SCI_SETEMPTYSELECTION, caret);
    m_matchStart = m_matchEnd = -1;
  }
  // The search runs even when nothing was selected, so a first Replace click only finds and
  // selects a match.
  return DoFind();
}

int TfrmFindRep::ReplaceAll() {
  if (!editor)
    return 0;
  const QString findText = ui->cmbFind->currentText();
  const QString replaceText = ui->cmbReplace->currentText();
  const bool back = ui->rdbBack->isChecked();
  int count = 0;
  // target stops the loop if the window is pointed at another editor, or if the editor is
  // destroyed while the confirmation box is open.
  QPointer<QsciScintilla> target = editor;
  // All replacements become one undo step, and endUndoAction runs only while the editor still
  // exists.
  target->beginUndoAction();
  // Each turn leaves the caret past what it looked at: beyond the inserted text, or one character
  // into a declined match. The walk only advances, so it ends.
  while (editor == target && ReplaceAndFindNext()) {
    // Each match found is counted before the prompt, so declined matches count too. The accepted
    // match is replaced on the next turn, in ReplaceAndFindNext.
    ++count;
    if (ui->chkPrompt->isChecked() &&
        !Confirm(QStringLiteral("Would you like to replace this occurence of ") + findText + QStringLiteral(" to ") +
                     replaceText,
                 this)) {
      if (editor != target)
        break;
      const qsizetype start = sci(editor, QsciScintillaBase::SCI_GETSELECTIONSTART);
      const qsizetype end = sci(editor, QsciScintillaBase::SCI_GETSELECTIONEND);
      // The caret steps one whole character, not one byte, so the same match is not found again,
      // while a match that overlaps it still can be.
      const qsizetype caret = back ? sci(editor, QsciScintillaBase::SCI_POSITIONBEFORE, end)
                                   : sci(editor, QsciScintillaBase::SCI_POSITIONAFTER, start);
      sci(editor, QsciScintillaBase::SCI_SETEMPTYSELECTION, caret);
      m_matchStart = m_matchEnd = -1;
    }
  }
  if (target)
    target->endUndoAction();
  return count;
}

void TfrmFindRep::RememberText(QComboBox* combo, const QString& text) {
  if (!combo || text.isEmpty())
    return;
  // The duplicate check ignores case, so "select" is not added while "SELECT" is listed, and the
  // existing entry is not moved up.
  for (int i = 0; i < combo->count(); ++i)
    if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
      return;
  combo->insertItem(0, text);
  // Entries are kept newest first, and the oldest drop off beyond MaxRememberedTexts.
  while (combo->count() > MaxRememberedTexts)
    combo->removeItem(combo->count() - 1);
  combo->setCurrentIndex(0);
}

void TfrmFindRep::ReportNotFound() {
  if (!m_patternInvalid)
    ShowInfo(QStringLiteral("No more occurences of ") + ui->cmbFind->currentText() + QStringLiteral(" were found"),
             isVisible() ? static_cast<QWidget*>(this) : editor.data());
}

void TfrmFindRep::btnFindClick() {
  if (!DoFind())
    ReportNotFound();
}

void TfrmFindRep::btnReplaceClick() {
  if (!ReplaceAndFindNext())
    ReportNotFound();
}

void TfrmFindRep::btnReplaceAllClick() {
  const int count = ReplaceAll();
  // DoFind has already shown the error, so no count is reported.
  if (m_patternInvalid)
    return;
  ShowInfo(QString::number(count) + QStringLiteral(" occurences of ") + ui->cmbFind->currentText() +
               QStringLiteral(" were replaced by ") + ui->cmbReplace->currentText(),
           this);
}

void TfrmFindRep::btnCloseClick() { close(); }

void TfrmFindRep::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ui->cmbFind->setFocus();
  ui->cmbFind->lineEdit()->selectAll();
}

void TfrmFindRep::keyReleaseEvent(QKeyEvent* event) {
  // Escape closes the window when the key is released.
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyReleaseEvent(event);
}

bool TfrmFindRep::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Enter stores the text in its list, then finds or replaces. It is consumed even in Find mode,
    // where the replace box does nothing.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (watched == ui->cmbFind->lineEdit()) {
        RememberText(ui->cmbFind, ui->cmbFind->currentText());
        btnFindClick();
        return true;
      }
      if (watched == ui->cmbReplace->lineEdit()) {
        RememberText(ui->cmbReplace, ui->cmbReplace->currentText());
        if (ui->btnReplace->isEnabled())
          btnReplaceClick();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

// ---- The query window's search commands -------------------------------------------------------

void TfrmWork::Find(bool again) {
  // Where the search goes: the grid side goes to the grid search window; any page but the query
  // page goes to the find dialog over the result text, or searches at once when searching again;
  // the query page goes to the Find and Replace window.
  if (ResultSideActive() && Settings().ResultInGrid) {
    SearchResultGrid();
    return;
  }
  if (ui->pgcMain->currentWidget() != ui->tbQuery) {
    if (again) {
      FindInResultText();
      return;
    }
    // The find dialog is made once and kept, and its Find signal searches the result text.
    if (!FindDialog1) {
      FindDialog1 = new TFindDialog(this);
      connect(FindDialog1, &TFindDialog::Find, this, &TfrmWork::FindDialog1Find);
    }
    FindDialog1->Execute();
    return;
  }
  TfrmFindRep* f = FindRepForm();
  if (!again) {
    f->ShowFor(ui->txtQuery, false);
    return;
  }
  // Find again reuses the window's last settings without showing it.
  if (!f->FindNext(ui->txtQuery))
    f->ReportNotFound();
}

void TfrmWork::ShowReplace() {
  if (ui->pgcMain->currentWidget() == ui->tbQuery)
    FindRepForm()->ShowFor(ui->txtQuery, true);
  else
    ::ShowInfo(QStringLiteral("You can only replace text in SQL Query"));
}

void TfrmWork::SearchResultGrid() {
  QWidget* tab = pgcActiveAnswer ? pgcActiveAnswer->currentWidget() : nullptr;
  // Tabs without a positive Tag property are not searched.
  if (!tab || tab->property("Tag").toInt() <= 0)
    return;
  if (TResultGrid* grid = GridOfTab(tab))
    GridSearchForm()->ShowFor(grid);
}

void TfrmWork::FindDialog1Find() { FindInResultText(); }

void TfrmWork::FindInResultText() {
  if (ui->pgcMain->currentWidget() == ui->tbQuery) {
    ::ShowInfo(QStringLiteral("Program should never come here. If you see this message, please report to the developer"));
    return;
  }
  const QString what = FindDialog1 ? FindDialog1->FindText() : QString();
  if (what.isEmpty() || !answerText)
    return;
  const QTextCursor current = answerText->textCursor();
  // The search goes on after the current selection, else from the top. Without a further match
  // nothing happens: there is no wrap and no message.
  const int from = current.hasSelection() ? current.selectionEnd() : 0;
  const QTextCursor found = answerText->document()->find(what, from);
  if (found.isNull())
    return;
  // A hit closes the find dialog and gives this window the focus, and the next search goes on from
  // the new selection.
  activateWindow();
  setFocus();
  FindDialog1->CloseDialog();
  answerText->setTextCursor(found);
  answerText->ensureCursorVisible();
}
