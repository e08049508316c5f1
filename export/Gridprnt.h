#pragma once
// TStringGridPrinter: prints the cells of a string grid (a TGridModel: row 0 the column names,
// data from row 1; column 0 is printed like the others) on as many sheets as its rows and columns
// need, as one job on the program's printer (export/Forprint).
//
// A band is the rows that fit on one page; a band whose columns do not fit across one page goes on
// over further sheets to the right, each with the same rows. Every sheet has the black header row
// and the footer "Page " + band number + "-" + sheet number; the very first sheet also has the
// title (14 points, centred) and, under "Printing results for:", the SQL text in "Courier New".
// Rows are as tall as their longest word-wrapped cell over all columns; with alternate colours the
// even grid rows are silver. Trailing rows whose cells are all empty are not printed (a grid
// without data prints its header and one empty row).
//
// Printing always ends: a column wider than the printable width is cut to it (alone on its sheet);
// a row that would run into the footer goes to the next band, and a row too tall for a page of its
// own is printed alone on it, cut at the footer. No row is drawn twice; the SQL block of the first
// sheet leaves room for the header and one row.
//
// Created for one print and deleted after it; the grid is borrowed and must not change meanwhile.
// GUI thread; the print processes no window messages.
#include <QString>
#include <QVector>

class TCanvas;
class TGridModel;
class TPrintJob;

class TStringGridPrinter {
public:
  // Column widths in thousandths of an inch: the grid's pixel widths (or pixelWidths, one per grid
  // column, when given) x 1000 / pixelsPerInch, lowered to maxColWidth.
  TStringGridPrinter(const TGridModel* grid, int maxColWidth, int pixelsPerInch = 96,
                     const QVector<int>& pixelWidths = QVector<int>());
  ~TStringGridPrinter();
  TStringGridPrinter(const TStringGridPrinter&) = delete;
  TStringGridPrinter& operator=(const TStringGridPrinter&) = delete;

  // Prints the whole grid as one job; an empty SQL text leaves the SQL block out. False when the
  // job could not start or its pages could not be delivered (ErrorText says why).
  bool print(const QString& fontName, int fontSize, bool alternateColors, const QString& title,
             const QString& sqlText);
  QString ErrorText() const { return m_error; }

  // The widths in thousandths of an inch, as the constructor made them.
  const QVector<int>& ColumnWidths() const { return columnWidths; }
  // The last grid row printed (after print).
  int LastRow() const { return lastRow; }

private:
  // Prints one sheet of the band that starts at firstRow, from startCol on; lastCol becomes the
  // last column printed, lastFinished the last row finished.
  void PrintSheet(TCanvas& canvas, int startCol, int firstRow, int& lastCol, int& lastFinished);
  void PrintFooter(TCanvas& canvas);
  void DrawHeaderCell(TCanvas& canvas, int left, int top, int right, int bottom, const QString& text);
  void DrawDataCell(TCanvas& canvas, int left, int top, int right, int bottom, bool silver, const QString& text);
  int RowHeight(TCanvas& canvas, int row);
  void SetSheetFont(TCanvas& canvas);

  QVector<int> columnWidths;
  const TGridModel* grid;
  int topMargin = 500;
  int bottomMargin = 500;
  int leftMargin = 500;
  int horizontalPage = 1;
  int rightMargin = 500;
  int pageHeight = 0;
  int pageWidth = 0;
  int lastRow = 1;
  int maxColWidth = 0;
  int titleBlockBottom = 500;
  QString sqlText;
  QString title;
  int verticalPage = 1;

  QString m_fontName;
  int m_fontSize = 8;
  bool m_alternate = true;
  QVector<int> m_rowHeights; // measured once per print (-1: not yet)
  QString m_error;
};
