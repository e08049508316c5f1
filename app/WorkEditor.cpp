// The query window's editor commands: comment and indent blocks, the caret position, the editor
// popup ppmQuery with its checks of the SQL through the driver, formatting, conversion to program
// code, highlighted copies, and the history window.
#include "app/Work.h"
#include "ui_Work.h"

#include "app/Confedit.h"
#include "app/EditExport.h"
#include "app/EditorOptions.h"
#include "app/PConfig.h"
#include "app/Sql2Code.h"
#include "app/TableTips.h"
#include "app/cmdHist.h"
#include "core/Glob.h"
#include "core/Tidysql.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"
#include "export/ExpToScript.h"
#include "export/Export.h"

#include <Qsci/qsciscintilla.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextBlock>

#include <algorithm>

namespace {

// The lines a block command works on: from the line of the selection start to the line of its
// end (the caret's line alone without a selection). A selection that ends at the start of a
// line includes that line unless endAtLineStartExcluded says otherwise (for a selection over
// more than one line).
void BlockLines(QsciScintilla* editor, bool endAtLineStartExcluded, int& first, int& last) {
  if (EditorHasSelection(editor)) {
    int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
    editor->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    first = lineFrom;
    last = lineTo;
    if (endAtLineStartExcluded && indexTo == 0 && lineTo > lineFrom)
      --last;
  } else {
    int index = 0;
    editor->getCursorPosition(&first, &index);
    last = first;
  }
}

int LineStart(QsciScintilla* editor, int line) {
  return int(editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
}

// A place in the editor as its line and its byte offset in that line.
struct TLinePoint {
  int Line = 0;
  int Column = 0;
};

// The anchor (SCI_GETANCHOR) or the caret (SCI_GETCURRENTPOS) as a line point.
TLinePoint PointOf(QsciScintilla* editor, int which) {
  const int pos = int(editor->SendScintilla(which));
  const int line = int(editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, pos));
  return {line, pos - LineStart(editor, line)};
}

// Comment: "-- " before every line of the block; uncomment: "-- ", else "--", off the start of
// every line that has it. One step of undo; the selection keeps its text (one that began at a
// line start takes in a new marker).
void CommentLines(QsciScintilla* editor, bool comment) {
  int first = 0, last = 0;
  BlockLines(editor, false, first, last);
  TLinePoint anchor = PointOf(editor, QsciScintillaBase::SCI_GETANCHOR);
  TLinePoint caret = PointOf(editor, QsciScintillaBase::SCI_GETCURRENTPOS);
  editor->beginUndoAction();
  for (int line = first; line <= last; ++line) {
    int change = 3;
    if (comment) {
      editor->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, LineStart(editor, line), "-- ");
    } else {
      const QString text = editor->text(line);
      change = text.startsWith(QLatin1String("-- ")) ? -3 : text.startsWith(QLatin1String("--")) ? -2 : 0;
      if (change == 0)
        continue;
      editor->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, LineStart(editor, line), -change);
    }
    for (TLinePoint* p : {&anchor, &caret})
      if (p->Line == line && p->Column > 0)
        p->Column = std::max(0, p->Column + change);
  }
  editor->endUndoAction();
  editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, LineStart(editor, anchor.Line) + anchor.Column,
                        long(LineStart(editor, caret.Line) + caret.Column));
}

QString SelectionOrAll(QsciScintilla* editor) { return EditorSelectionOrAll(editor); }

// Puts a highlighted copy on the clipboard together with the plain text.
void PutOnClipboard(const QStringList& formats, const QString& payload, bool html, const QString& plain) {
  auto* data = new QMimeData;
  if (html)
    data->setHtml(payload);
  for (const QString& format : formats)
    data->setData(format, payload.toUtf8());
  data->setText(plain);
  QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace

// ---- Block commands ----------------------------------------------------------------------------

void TfrmWork::CommentBlock() {
  if (ui->pgcMain->currentWidget() == ui->tbQuery)
    CommentLines(ui->txtQuery, true);
}

void TfrmWork::UncommentBlock() {
  if (ui->pgcMain->currentWidget() == ui->tbQuery)
    CommentLines(ui->txtQuery, false);
}

void TfrmWork::IndentBlock(bool unindent) {
  if (ResultSideActive())
    return;
  QsciScintilla* ed = ui->txtQuery;
  int first = 0, last = 0;
  long blockStart = 0, blockEnd = 0;
  if (KeptBlock(ed, blockStart, blockEnd)) {
    // "Persistent blocks": the kept block's lines.
    first = int(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, blockStart));
    last = int(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, blockEnd));
    if (last > first && blockEnd == LineStart(ed, last))
      --last;
  } else {
    BlockLines(ed, true, first, last);
  }
  ed->beginUndoAction();
  for (int line = first; line <= last; ++line) {
    if (unindent)
      ed->unindent(line);
    else
      ed->indent(line);
  }
  ed->endUndoAction();
}

void TfrmWork::ShowCaretPosition() {
  int line = 0;
  int column = 0;
  if (ResultSideActive()) {
    const int start = answerText->textCursor().selectionStart();
    const QTextBlock block = answerText->document()->findBlock(start);
    line = block.blockNumber();
    column = start - block.position();
  } else if (ui->pgcMain->currentWidget() == ui->tbQuery) {
    QsciScintilla* ed = ui->txtQuery;
    int rowsBelow = 0;
    if (CaretBelowEnd(ed, rowsBelow, column)) {
      line = int(ed->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT)) - 1 + rowsBelow;
    } else {
      // The start of the selection, with the virtual space beyond the end of its line.
      const long selection = long(ed->SendScintilla(QsciScintillaBase::SCI_GETMAINSELECTION));
      const long caret = long(ed->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONNCARET, selection));
      const long anchor = long(ed->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONNANCHOR, selection));
      const long caretSpace = long(ed->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONNCARETVIRTUALSPACE, selection));
      const long anchorSpace = long(ed->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONNANCHORVIRTUALSPACE, selection));
      const bool caretFirst = caret < anchor || (caret == anchor && caretSpace <= anchorSpace);
      const int start = int(caretFirst ? caret : anchor);
      line = int(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start));
      column = int(ed->SendScintilla(QsciScintillaBase::SCI_COUNTCHARACTERS, LineStart(ed, line), start)) +
               int(caretFirst ? caretSpace : anchorSpace);
    }
  } else {
    return;
  }
  SetStatusText(0, QStringLiteral("Line ") + QString::number(line + 1) + QStringLiteral(", Pos ") + QString::number(column));
}

// ---- Checks through the driver ------------------------------------------------------------------

void TfrmWork::CheckSyntax() {
  if (!RefuseWhileBusy())
    return;
  if (!connected && !Connect())
    return;
  const QString text = SelectionOrAll(ui->txtQuery);
  // What a run shows in this mode, so that the driver's messages can be seen.
  const bool grid = Settings().ResultInGrid;
  pgcActiveAnswer->setVisible(grid);
  answerText->setVisible(!grid);

  db->CloseStatement();
  if (!db->Prepare(text)) {
    db->CloseStatement();
    return;
  }
  QList<TDBFields*> columns;
  const bool described = db->DescribeResultColumns(&columns);
  db->CloseStatement();
  if (!described) {
    qDeleteAll(columns);
    ShowError(QStringLiteral("Could not get the result columns"));
    return;
  }
  if (!resultsInQueryWindow)
    ui->pgcMain->setCurrentWidget(ui->tbResult);
  // The listing is text: the result text shows in either mode.
  pgcActiveAnswer->setVisible(false);
  answerText->setVisible(true);
  QStringList lines;
  for (int i = 0; i < columns.size(); ++i) {
    const TDBFields* f = columns.at(i);
    lines << QStringLiteral("Field Number:    ") + QString::number(i + 1)
          << QStringLiteral("Field Name:      ") + f->FieldName
          << QStringLiteral("Type Name:       ") + f->TypeName
          << QStringLiteral("Field Size:      ") + QString::number(f->Size)
          << QStringLiteral("SQL Type Number  ") + QString::number(f->SQLType)
          << QStringLiteral("Is it BLOB:      ") + (f->LongData ? QStringLiteral("YES") : QStringLiteral("NO"))
          << QString(48, u'-') << QString();
  }
  lines << QStringLiteral("Total number of fields:  ") + QString::number(columns.size());
  qDeleteAll(columns);
  answerText->setPlainText(lines.join(u'\n'));
}

void TfrmWork::GetNativeSQL1Click() {
  if (!RefuseWhileBusy())
    return;
  if (!connected && !Connect())
    return;
  QsciScintilla* ed = ui->txtQuery;
  const QString text = ed->text();
  // The driver's failure gives the text back unchanged.
  const QString native = db->NativeSQL(text);
  if (native == text)
    return;
  ed->selectAll();
  ed->replaceSelectedText(native);
}

void TfrmWork::CheckSyntax1Click() { CheckSyntax(); }

// ---- Formatting and copies ----------------------------------------------------------------------

void TfrmWork::ppmFormatSQLClick() {
  EnsureTidySQLKeywords();
  QsciScintilla* ed = ui->txtQuery;
  const QString lineBreak = EditorLineBreak(ed);
  if (EditorHasSelection(ed)) {
    ed->replaceSelectedText(TidySQL(EditorSelectedText(ed), lineBreak));
    return;
  }
  const QString formatted = TidySQL(ed->text(), lineBreak);
  ed->selectAll();
  ed->replaceSelectedText(formatted);
  ed->setCursorPosition(0, 0);
}

void TfrmWork::ConverttoCode1Click() {
  TfrmSql2Code form(this);
  form.doModal(SelectionOrAll(ui->txtQuery).trimmed());
}

QString TfrmWork::GetSelectionAsHTML() { return SelectionAsHTML(ui->txtQuery); }

QString TfrmWork::GetSelectionAsRTF() { return SelectionAsRTF(ui->txtQuery); }

void TfrmWork::HTML1Click() {
  if (!EditorHasSelection(ui->txtQuery))
    return;
  PutOnClipboard({}, GetSelectionAsHTML(), true, EditorSelectedText(ui->txtQuery));
}

void TfrmWork::RichText1Click() {
  if (!EditorHasSelection(ui->txtQuery))
    return;
  PutOnClipboard({QStringLiteral("text/rtf"), QStringLiteral("application/rtf")}, GetSelectionAsRTF(), false,
                 EditorSelectedText(ui->txtQuery));
}

// ---- History ----------------------------------------------------------------------------------

void TfrmWork::ShowHistory() {
  if (history.isEmpty())
    return;
  auto* form = qobject_cast<TfrmCmdHistory*>(historyForm.data());
  if (!form) {
    form = new TfrmCmdHistory(this);
    form->targetWindow = this;
    historyForm = form;
  }
  form->ShowHistory(&history);
}

void TfrmWork::ShowHistory1Click() { ShowHistory(); }

// ---- The popup ----------------------------------------------------------------------------------

void TfrmWork::Cut1Click() { EditorCut(ui->txtQuery); }

void TfrmWork::Copy1Click() { EditorCopy(ui->txtQuery); }

void TfrmWork::Paste1Click() { ui->txtQuery->paste(); }

void TfrmWork::Run1Click() { btnRunQueryClick(); }

void TfrmWork::ShowTableTip1Click() { tableTips->ShowTableTip(); }

void TfrmWork::GenerateInsertScripts1Click() { GenerateInsertScripts(); }

void TfrmWork::GenerateInsertScripts() {
  if (!RefuseWhileBusy())
    return;
  if (!connected && !Connect())
    return;
  OpenDataScriptingWizard(SelectionOrAll(ui->txtQuery), QString());
}

void TfrmWork::OpenDataScriptingWizard(const QString& query, const QString& tableName) {
  if (!RefuseWhileBusy() || !db)
    return;
  TfrmExportToScriptDlg wizard(this);
  wizard.doModal(db.get(), query, tableName);
}

void TfrmWork::PublishToHTML1Click() { btnHTMLClick(); }

void TfrmWork::BuildEditorMenu() {
  ppmQuery = new QMenu(this);
  ppmQuery->setObjectName(QStringLiteral("ppmQuery"));
  auto item = [this](QMenu* menu, const char* name, const QString& caption, void (TfrmWork::*handler)()) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  item(ppmQuery, "Cut1", QStringLiteral("Cut"), &TfrmWork::Cut1Click);
  item(ppmQuery, "Copy1", QStringLiteral("Copy"), &TfrmWork::Copy1Click);
  QMenu* extended = ppmQuery->addMenu(QStringLiteral("Extended Copy"));
  extended->setObjectName(QStringLiteral("ExtendedCopy1"));
  item(extended, "ConverttoCode1", QStringLiteral("Convert to Code"), &TfrmWork::ConverttoCode1Click);
  item(extended, "RichText1", QStringLiteral("Rich Text"), &TfrmWork::RichText1Click);
  item(extended, "HTML1", QStringLiteral("HTML"), &TfrmWork::HTML1Click);
  item(ppmQuery, "Paste1", QStringLiteral("Paste"), &TfrmWork::Paste1Click);
  ppmQuery->addSeparator();
  item(ppmQuery, "ShowHistory1", QStringLiteral("Show History"), &TfrmWork::ShowHistory1Click);
  item(ppmQuery, "ShowTableTip1", QStringLiteral("Show Table Tip"), &TfrmWork::ShowTableTip1Click);
  ppmQuery->addSeparator();
  item(ppmQuery, "ppmFormatSQL", QStringLiteral("Format SQL"), &TfrmWork::ppmFormatSQLClick);
  item(ppmQuery, "Run1", QStringLiteral("Run Query"), &TfrmWork::Run1Click);
  item(ppmQuery, "GenerateInsertScripts1", QStringLiteral("Generate Insert Scripts"),
       &TfrmWork::GenerateInsertScripts1Click);
  item(ppmQuery, "PublishToHTML1", QStringLiteral("Publish To HTML"), &TfrmWork::PublishToHTML1Click);
  item(ppmQuery, "GetNativeSQL1", QStringLiteral("Get Native SQL"), &TfrmWork::GetNativeSQL1Click);
  item(ppmQuery, "CheckSyntax1", QStringLiteral("Check Syntax"), &TfrmWork::CheckSyntax1Click);
  ppmQuery->addSeparator();
  ppmQuery->addAction(pmCommit);
  ppmQuery->addAction(pmRollback);
  connect(ppmQuery, &QMenu::aboutToShow, this, &TfrmWork::ppmQueryPopup);

  // The main window's keys (the block commands' Ctrl+Shift+U among them) come before the
  // editor's own: ConfigureSQLEditor releases them for every SQL editor.

  // The caret position follows the editor and both result texts.
  connect(ui->txtQuery, &QsciScintilla::cursorPositionChanged, this, [this](int, int) { ShowCaretPosition(); });
  connect(ui->txtQuery, &QsciScintilla::selectionChanged, this, &TfrmWork::ShowCaretPosition);
  // A move within the virtual space beyond a line's end changes no position: the editor's
  // update of its view tells of it.
  connect(ui->txtQuery, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
    if (updated & QsciScintillaBase::SC_UPDATE_SELECTION)
      ShowCaretPosition();
  });
  for (QPlainTextEdit* text : {ui->txtAnswer, ui->txtAnswerInline}) {
    connect(text, &QPlainTextEdit::cursorPositionChanged, this, &TfrmWork::ShowCaretPosition);
    connect(text, &QPlainTextEdit::selectionChanged, this, &TfrmWork::ShowCaretPosition);
  }
}

void TfrmWork::ppmQueryPopup() {
  const bool selection = CutCopyEnabled(ui->txtQuery);
  auto action = [this](const char* name) { return ppmQuery->findChild<QAction*>(QString::fromLatin1(name)); };
  for (const char* name : {"Cut1", "Copy1"})
    if (QAction* a = action(name))
      a->setEnabled(selection);
  if (QAction* a = action("ShowHistory1"))
    a->setEnabled(!history.isEmpty());
  if (QAction* a = action("CheckSyntax1"))
    a->setVisible(DebugMode);
  const bool transactions = db && db->IsConnected() && !db->GetConnOptions().autoCommit && !IsBusy();
  pmCommit->setEnabled(transactions);
  pmRollback->setEnabled(transactions);
}

void TfrmWork::ShowEditorMenu(const QPoint& pos) { ppmQuery->exec(ui->txtQuery->mapToGlobal(pos)); }

// ---- How the editors read SQL -------------------------------------------------------------------

void TfrmWork::ShowSessionReading() {
  const TSqlLexOptions reading =
      db && db->IsConnected() ? SqlLexOptionsFor(db->SqlText().Dialect()) : TSqlLexOptions();
  for (QsciScintilla* editor : {ui->txtQuery, ui->txtCatalog})
    if (auto* lexer = qobject_cast<TSQLLexer*>(editor->lexer()))
      lexer->SetReading(reading);
}

TSqlLexOptions TfrmWork::SessionReading() {
  if (db && db->IsConnected())
    db->KnowSessionLiterals();
  ShowSessionReading();
  return db ? SqlLexOptionsFor(db->SqlText().Dialect()) : TSqlLexOptions();
}
