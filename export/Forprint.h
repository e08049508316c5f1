#pragma once
// Printing pages: the program's printer, a print job that draws on it (or into a PDF file), and the
// page helpers that put a page into thousandths of an inch and draw cell texts and boxes in it.
// The result grid printer (export/Gridprnt) and the catalog report (export/WorkPrint) lay out
// every page with these.
//
// Page coordinates: after SetPrinterThousandthsInch, one unit is 1/1000 inch, x to the right and
// y downwards from the top left corner of the paper (not of the printable area); a US letter sheet
// is 8500 x 11000. Fonts are sized in points through SetFontSize, which scales by PointScale as
// the page layouts expect.
//
// The printer: Printer() is the one QPrinter of the run; the print dialog and Print Setup change
// it. A job whose printer writes a PDF file (the print dialog's "Print to File (PDF)", or the
// file asked for where no printer exists) paints into a private temporary file beside the target
// that replaces it only when the job ends well; a job that fails or is abandoned leaves the target
// untouched. Tests point the printer at a PDF file with PrintToPdfFile and print without dialogs.
//
// Everything here runs on the GUI thread.
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QString>

#include <memory>

class QObject;
class QPagedPaintDevice;
class QPainter;
class QPrinter;

// The program's printer (created on first use, freed with the application).
QPrinter& Printer();
// Every later print goes into this PDF file until the print dialog changes the printer.
void PrintToPdfFile(const QString& fileName);
// Where the printer has nowhere to print (no printer exists and no PDF file was chosen): asks for
// a PDF file to print into. False when the user cancels.
bool EnsurePrintTarget(QObject* owner);
// The resolution of the PDF files the jobs write, in dots per inch.
constexpr int PdfResolution = 600;

// A rectangle in page units, edges as the page layouts give them (right and bottom exclusive).
struct TPageRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

// The drawing state of a page as the page functions use it: a font with its colour, a pen and a
// brush (Qt::NoBrush is a transparent brush), applied to the job's painter by every operation.
// Copy the fields to save them and assign them back to restore them.
class TCanvas {
public:
  explicit TCanvas(QPainter& painter);

  QFont Font;
  QColor FontColor = Qt::black;
  QPen Pen;
  QBrush Brush;
  // The device's vertical resolution, which turns a font size into page units (set by
  // SetPrinterThousandthsInch).
  int PixelsPerInchY = 1000;

  QPainter& Painter() { return m_painter; }
  // The text with its top left corner at (x, y), on one line, not clipped.
  void TextOut(int x, int y, const QString& text);
  int TextWidth(const QString& text);
  int TextHeight(const QString& text);
  // A box filled with the brush and outlined with the pen.
  void Rectangle(int left, int top, int right, int bottom);
  void Line(int x1, int y1, int x2, int y2);
  // Word-wrapped text in the rectangle from its top left corner, clipped to it.
  void DrawWrapped(const TPageRect& r, const QString& text);
  // The extent of the text wrapped at word boundaries within r's width (see MeasureWrappedText).
  TPageRect MeasureWrapped(const TPageRect& r, const QString& text);

private:
  void Apply(bool forText);
  QPainter& m_painter;
};

// One print job on the program's printer (or another QPrinter): from BeginDoc to EndDoc. The job
// titles the document. Destroying a job that has not ended abandons it.
class TPrintJob {
public:
  explicit TPrintJob(QPrinter& printer, const QString& title = QString());
  ~TPrintJob();
  TPrintJob(const TPrintJob&) = delete;
  TPrintJob& operator=(const TPrintJob&) = delete;

  // Opens the device (the printer, or the PDF file) without drawing on it, for controls that
  // paint their own pages (Device()). False and ErrorText() when it cannot start.
  bool Open();
  // Opens the device and begins painting on it; page 1 starts.
  bool BeginDoc();
  bool Printing() const { return m_open; }
  // Whether the job's own painter draws on the device (BeginDoc).
  bool Painting() const;
  // A new page; the page's coordinates are device pixels again until mapped.
  bool NewPage();
  // Ends the job: the pages go to the printer, or the PDF file replaces its target. False and
  // ErrorText() when that failed.
  bool EndDoc();
  // Drops the job: nothing more is printed and a PDF target stays as it was.
  void Abort();
  QString ErrorText() const { return m_error; }
  // The page being drawn, from 1.
  int PageNumber() const { return m_page; }

  QPagedPaintDevice* Device() const;
  QPainter& Painter() { return *m_painter; }
  TCanvas& Canvas() { return *m_canvas; }
  // Dots per inch of the device, and the paper's size in device pixels.
  int ResolutionX() const { return m_resX; }
  int ResolutionY() const { return m_resY; }
  int PhysicalWidth() const { return m_physWidth; }
  int PhysicalHeight() const { return m_physHeight; }
  // Where the pages go: the PDF file, or the printer's name.
  QString TargetName() const;

private:
  struct TPdf;
  QPrinter& m_printer;
  QString m_title;
  std::unique_ptr<TPdf> m_pdf;
  std::unique_ptr<QPainter> m_painter;
  std::unique_ptr<TCanvas> m_canvas;
  QString m_error;
  bool m_open = false;
  int m_page = 0;
  int m_resX = 0;
  int m_resY = 0;
  int m_physWidth = 0;
  int m_physHeight = 0;
};

// The point scale: 0 until the first SetPrinterThousandthsInch, then 1000 / the device's
// horizontal dots per inch. A font of p points is selected by giving it the size p x PointScale
// (truncated), as SetFontSize does.
extern float PointScale;

// Begins the job when it is not printing yet, then maps the page: page units of 1/1000 inch from
// the paper's corner, and the point scale. Called again after every new page. False when the job
// could not start (its ErrorText says why).
bool SetPrinterThousandthsInch(TPrintJob& job);
// The canvas font's size in points: the size p x PointScale truncated, which a font takes as
// size x the device's dots per inch / 72 page units (so p points, give or take the truncation).
void SetFontSize(TCanvas& canvas, int points);
// Family, size in points and style of the canvas font at once.
void SetFont(TCanvas& canvas, const QString& family, int points, bool bold = false, bool italic = false,
             bool underline = false);
// Measures the text broken into lines at word boundaries within rect's width in the canvas font:
// left and top stay, right and bottom become the text's extent (a word wider than the rectangle
// widens it). Nothing is drawn.
void MeasureWrappedText(TCanvas& canvas, TPageRect& rect, const QString& text);
// The text in the box (left, top, right, bottom). Wrapped: word-wrapped from the box's top left
// corner and clipped to it, both codes ignored. Not wrapped: one line, not clipped, placed by the
// codes: horizontal 1 right, 2 centre, any other left inset by left / 100; vertical 1 centre,
// 2 bottom, any other top inset by top / 100 (integer arithmetic throughout).
void DrawCellText(TCanvas& canvas, int left, int top, int right, int bottom, int horizontal, int vertical,
                  const QString& text, bool wrap);
// A box with the canvas's pen and brush.
void DrawBox(TCanvas& canvas, int left, int top, int right, int bottom);
