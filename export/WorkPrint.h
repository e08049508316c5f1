#pragma once
// The query window's printing: the SQL editor, the result text, a result grid or the browsed rows
// (TfrmWork::PrintQueryPage, PrintResultGrid, PrintBrowsedData, PrintGrid, declared with the
// window), and the catalog report (TfrmWork::PrintCatalog: the wizard of export/PrintWiz, then
// TCatalogReport). Grids go through the options dialog (export/GPrnWiz) and the grid printer
// (export/Gridprnt); texts are printed by the controls that show them. Every print goes to the
// program's printer (export/Forprint): where none exists, a PDF file is asked for.
//
// What printing changes for its own use is put back on every path: the corner cell of a printed
// result grid, the message panel of the catalog report. A job that cannot start or whose pages
// cannot be delivered shows an error box.
//
// The catalog report reads the details of the chosen objects first (through the window's catalog
// reads) and shows its progress in the window's message panel. Meanwhile the window counts as busy
// (a run, a catalog read or a reconnect is refused; closing waits), and a close asked for during
// the report abandons it. GUI thread only.
#include "export/PrintWiz.h"

#include <QString>

class QObject;
class QPlainTextEdit;
class QsciScintilla;
class TfrmWork;

// Prints the text of a plain text control (the result text) as a job titled title, every
// character of it: a line wider than the page is wrapped. False when nothing was printed (no
// target chosen, or a failure, which was shown).
bool PrintPlainText(QPlainTextEdit* edit, const QString& title, QObject* owner);
// Prints an SQL editor's text with its highlighting, every character once: a line is wrapped to
// the page's width and goes on over as many pages as it needs. False as above.
bool PrintEditorText(QsciScintilla* editor, const QString& title, QObject* owner);

// The catalog report of a window for the options given: the title page, the tables, the views,
// the procedures, the data types and the summary that the options ask for, each section on pages
// of its own with the date, the section's heading and the page number. The objects printed are
// the selected ones of the window's catalog collections; the summary counts them all. The report
// does not end with an empty page.
class TCatalogReport {
public:
  TCatalogReport(TfrmWork& window, const TCatPrint& options);
  ~TCatalogReport();
  TCatalogReport(const TCatalogReport&) = delete;
  TCatalogReport& operator=(const TCatalogReport&) = delete;

  // Prints the whole report as one job. False when it did not print: the job could not start or
  // end (ErrorText), or the window was asked to close meanwhile (no error text).
  bool Print();
  QString ErrorText() const { return m_error; }

private:
  struct TState;
  std::unique_ptr<TState> d;
  QString m_error;
};
