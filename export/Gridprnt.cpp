/*
 * Lays out a TGridModel on printed sheets in thousandths of an inch. The constructor turns the
 * grid's pixel widths into page widths. print finds the last row with data, opens a job on
 * Printer(), then walks bands of rows down the grid and, within each band, sheets of columns
 * across it. PrintSheet draws one sheet and reports the last column and row it finished, which
 * print uses to choose where the next sheet or band starts. Row heights are measured once per
 * print and cached in m_rowHeights.
 */
#include "export/Gridprnt.h"

#include "core/GridModel.h"
#include "export/Forprint.h"

#include <QPrinter>

#include <algorithm>

namespace {

// Header and footer boxes, and a row of one line, are this tall; a wrapped row gets this much
// below its text.
constexpr int LineHeight = 125;
const QColor Silver(192, 192, 192);

} // namespace

TStringGridPrinter::TStringGridPrinter(const TGridModel* g, int maxWidth, int pixelsPerInch,
                                       const QVector<int>& pixelWidths)
    : grid(g), maxColWidth(maxWidth) {
  const int cols = grid ? grid->ColCount() : 0;
  // A resolution of 0 or less falls back to 96 dots per inch.
  const int ppi = pixelsPerInch > 0 ? pixelsPerInch : 96;
  columnWidths.resize(cols);
  for (int i = 0; i < cols; ++i) {
    const int pixels = i < pixelWidths.size() ? pixelWidths[i] : grid->ColWidth(i);
    // The 64-bit product cannot overflow. Example: 150 pixels at 96 ppi gives 150000 / 96 = 1562
    // thousandths, lowered to maxColWidth if that is smaller.
    columnWidths[i] = std::min(int(qint64(pixels) * 1000 / ppi), maxColWidth);
  }
}

TStringGridPrinter::~TStringGridPrinter() = default;

void TStringGridPrinter::SetSheetFont(TCanvas& canvas) { SetFont(canvas, m_fontName, m_fontSize); }

bool TStringGridPrinter::print(const QString& fontName, int fontSize, bool alternateColors, const QString& titleText,
                               const QString& sql) {
  m_error.clear();
  title = titleText;
  sqlText = sql;
  m_fontName = fontName;
  m_fontSize = fontSize;
  m_alternate = alternateColors;
  if (!grid) {
    m_error = QStringLiteral("There is no grid to print.");
    return false;
  }

  // The last row with a cell that is not empty; row 0 is never tested.
  lastRow = 1;
  // Scans upward from the bottom row; a grid with no data below row 0 keeps lastRow at 1.
  for (int r = grid->RowCount() - 1; r >= 1; --r) {
    bool any = false;
    for (int c = 0; c < grid->ColCount() && !any; ++c)
      any = !grid->CellBytes(c, r).isEmpty();
    if (any) {
      lastRow = r;
      break;
    }
  }
  // One slot for each row from 0 to lastRow, all marked unmeasured.
  m_rowHeights.fill(-1, lastRow + 1);

  TPrintJob job(Printer(), title.trimmed().isEmpty() ? QStringLiteral("Korvel") : title.trimmed());
  if (!SetPrinterThousandthsInch(job)) {
    m_error = job.ErrorText();
    return false;
  }
  // Device pixels x 1000 / dots per inch gives page units; for example 5100 pixels at 600 dpi is
  // 8500.
  pageWidth = int(qint64(job.PhysicalWidth()) * 1000 / job.ResolutionX());
  pageHeight = int(qint64(job.PhysicalHeight()) * 1000 / job.ResolutionY());
  // A column wider than the printable width is cut to it, so that every sheet prints a column.
  const int printable = pageWidth - leftMargin - rightMargin;
  // The floor of 1 keeps every width positive even when the margins leave no printable width.
  for (int& w : columnWidths)
    w = std::min(w, std::max(printable, 1));
  TCanvas& canvas = job.Canvas();

  verticalPage = 1;
  horizontalPage = 1;
  // The first sheet's PrintSheet moves titleBlockBottom below the title and SQL block.
  titleBlockBottom = topMargin;
  int firstRow = 1;
  const int cols = grid->ColCount();
  for (;;) {
    int startCol = 0;
    // One less than firstRow means that no row of the band is finished yet.
    int lastFinished = firstRow - 1;
    for (;;) {
      int lastCol = startCol - 1;
      PrintSheet(canvas, startCol, firstRow, lastCol, lastFinished);
      PrintFooter(canvas);
      // The sheet that reached the grid's last column ends the band.
      if (lastCol + 1 >= cols)
        break;
      // If a new page cannot start or be mapped, the loop stops and EndDoc still runs for the
      // pages already drawn.
      if (!job.NewPage() || !SetPrinterThousandthsInch(job))
        break;
      ++horizontalPage;
      startCol = lastCol + 1;
    }
    if (lastFinished >= lastRow)
      break;
    if (!job.NewPage() || !SetPrinterThousandthsInch(job))
      break;
    ++verticalPage;
    horizontalPage = 1;
    // Every sheet of a band finishes the same rows, so the next band starts after them, and always
    // at least one row further down.
    firstRow = std::max(lastFinished + 1, firstRow + 1);
  }
  if (!job.EndDoc()) {
    m_error = job.ErrorText();
    return false;
  }
  return true;
}

void TStringGridPrinter::PrintSheet(TCanvas& canvas, int startCol, int firstRow, int& lastCol, int& lastFinished) {
  const int right = pageWidth - rightMargin;
  const int footerTop = pageHeight - bottomMargin - LineHeight;
  if (verticalPage == 1 && horizontalPage == 1) {
    int y = titleBlockBottom;
    if (!title.trimmed().isEmpty()) {
      SetFont(canvas, m_fontName, 14);
      DrawCellText(canvas, leftMargin, topMargin, right, topMargin + 250, 2, 1, title, false);
      y += topMargin + 250;
    }
    if (!sqlText.trimmed().isEmpty()) {
      SetSheetFont(canvas);
      DrawCellText(canvas, leftMargin, y, right, y + LineHeight, 0, 1, QStringLiteral("Printing results for:"), false);
      SetFont(canvas, QStringLiteral("Courier New"), m_fontSize);
      // The SQL text starts one line under its caption; MeasureWrappedText then sets the box's
      // right and bottom edges from the text.
      TPageRect box{leftMargin, y + LineHeight, right, y + 250};
      MeasureWrappedText(canvas, box, sqlText);
      // The block stays on the paper and leaves room for the header and one row of one line.
      box.Right = std::min(box.Right, right);
      box.Bottom = std::min(box.Bottom, footerTop - 500);
      DrawDataCell(canvas, box.Left, box.Top, box.Right, box.Bottom, false, sqlText);
      y = box.Bottom + LineHeight;
    }
    // Later sheets of band 1 do not redraw the title block, but they put their header at this
    // height so their rows line up with the first sheet.
    titleBlockBottom = y;
  }

  const int headerTop = verticalPage == 1 ? titleBlockBottom : topMargin;
  canvas.Pen.setColor(Qt::black);
  SetSheetFont(canvas);

  int x = leftMargin;
  lastCol = startCol - 1;
  for (int c = startCol; c < columnWidths.size(); ++c) {
    const int cellRight = x + columnWidths[c];
    // The first column of a sheet is always printed (it was cut to the printable width).
    if (cellRight > right && c > startCol)
      break;
    lastCol = c;
    DrawHeaderCell(canvas, x, headerTop, cellRight, headerTop + LineHeight, grid->Cell(c, 0));
    x = cellRight;
  }

  // Data rows begin 250 units below the header box's top.
  int top = headerTop + 250;
  for (int row = firstRow; row <= lastRow; ++row) {
    const int bottom = top + RowHeight(canvas, row);
    // A row that would run into the footer opens the next band, unless it is that band's first
    // row: then it is printed alone, cut at the footer.
    if (bottom > footerTop && row > firstRow)
      return;
    const int drawnBottom = std::min(bottom, footerTop);
    // With alternate colours on, even grid rows (2, 4, ...) are silver.
    const bool silver = m_alternate && row % 2 == 0;
    x = leftMargin;
    for (int c = startCol; c <= lastCol; ++c) {
      DrawDataCell(canvas, x, top, x + columnWidths[c], drawnBottom, silver, grid->Cell(c, row));
      x += columnWidths[c];
    }
    lastFinished = row;
    // The sheet ends when fewer than 250 units would be left between this row's bottom and the
    // bottom margin.
    if (bottom + 250 > pageHeight - bottomMargin)
      return;
    top = bottom;
  }
}

int TStringGridPrinter::RowHeight(TCanvas& canvas, int row) {
  // Heights are cached per row, so every sheet of a band measures each row only once.
  if (m_rowHeights[row] >= 0)
    return m_rowHeights[row];
  int t = LineHeight;
  for (int c = 0; c < columnWidths.size(); ++c) {
    // Empty cells are skipped without measuring them.
    if (grid->CellBytes(c, row).isEmpty())
      continue;
    // Measured from a top of 0 at the column's width, so the resulting bottom is the height of the
    // wrapped text.
    TPageRect r{0, 0, columnWidths[c], 0};
    MeasureWrappedText(canvas, r, grid->Cell(c, row));
    t = std::max(t, r.Bottom);
  }
  // A row whose texts all fit in one line stays LineHeight tall; a taller row gets LineHeight
  // added below its text, so wrapped text 300 units tall gives a 425 row.
  const int height = t == LineHeight ? LineHeight : t + LineHeight;
  m_rowHeights[row] = height;
  return height;
}

void TStringGridPrinter::DrawHeaderCell(TCanvas& canvas, int left, int top, int right, int bottom, const QString& text) {
  // The brush and font colour are saved here and restored at the end, so the data cells that
  // follow are drawn as before.
  const QBrush brush = canvas.Brush;
  const QColor fontColor = canvas.FontColor;
  canvas.Brush = QBrush(Qt::black);
  DrawBox(canvas, left, top, right, bottom);
  canvas.FontColor = Qt::white;
  // With a transparent brush the text does not repaint the black box behind it.
  canvas.Brush = QBrush(Qt::NoBrush);
  DrawCellText(canvas, left, top, right, bottom, 0, 1, text, false);
  canvas.Brush = brush;
  canvas.FontColor = fontColor;
}

void TStringGridPrinter::DrawDataCell(TCanvas& canvas, int left, int top, int right, int bottom, bool silver,
                                      const QString& text) {
  const QBrush brush = canvas.Brush;
  const QPen pen = canvas.Pen;
  // Fill and outline share one colour, so data cells show no border lines.
  const QColor c = silver ? Silver : QColor(Qt::white);
  canvas.Brush = QBrush(c);
  canvas.Pen.setColor(c);
  DrawBox(canvas, left, top, right, bottom);
  canvas.Pen = pen;
  canvas.Brush = QBrush(Qt::NoBrush);
  // With wrap set, DrawCellText ignores both placement codes.
  DrawCellText(canvas, left, top, right, bottom, 0, 0, text, true);
  canvas.Brush = brush;
}

void TStringGridPrinter::PrintFooter(TCanvas& canvas) {
  SetSheetFont(canvas);
  // Centred in a LineHeight-tall box that sits just above the bottom margin.
  DrawCellText(canvas, leftMargin, pageHeight - bottomMargin - LineHeight, pageWidth - rightMargin,
               pageHeight - bottomMargin, 2, 1,
               QStringLiteral("Page ") + QString::number(verticalPage) + u'-' + QString::number(horizontalPage), false);
}
