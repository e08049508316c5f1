/*
 * Prints pages to the system printer or into a PDF file. One shared QPrinter is the target, and
 * EnsurePrintTarget asks for a PDF file when neither a printer nor a file is set. A TPrintJob
 * opens on that printer, starts painting with BeginDoc, adds pages with NewPage and finishes with
 * EndDoc or Abort; for PDF it paints on a QPdfWriter whose bytes go through a safe writer that is
 * committed only by EndDoc. TCanvas wraps the job's painter with a pen, brush and font. The page
 * helpers scale the painter to thousandths of an inch and set PointScale, which SetFontSize uses
 * to turn points into font pixels.
 */
#include "export/Forprint.h"

#include "platform/Files.h"
#include "platform/Prompts.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QIODevice>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

// Stays 0 until SetPrinterThousandthsInch sets it to 1000 / horizontal resolution; SetFontSize
// falls back when it is 0.
float PointScale = 0.0f;

namespace {

QPrinter* g_printer = nullptr;

void FreePrinter() {
  delete g_printer;
  g_printer = nullptr;
}

// Line breaks as the text layout takes them: CR LF and a lone CR become LF.
QString Lines(const QString& text) {
  if (!text.contains(u'\r'))
    return text;
  QString t = text;
  // CR LF is replaced first, so that a pair becomes one LF and not two.
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  t.replace(u'\r', u'\n');
  return t;
}

// One line for TextOut: line breaks show as blanks.
QString OneLine(const QString& text) {
  if (!text.contains(u'\r') && !text.contains(u'\n'))
    return text;
  QString t = text;
  t.replace(u'\r', u' ');
  t.replace(u'\n', u' ');
  return t;
}

constexpr int WrapFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs;

} // namespace

QPrinter& Printer() {
  // Made on first use; it is freed at application exit only when an application object exists at
  // that moment.
  if (!g_printer) {
    g_printer = new QPrinter(QPrinter::HighResolution);
    if (QCoreApplication::instance())
      qAddPostRoutine(&FreePrinter);
  }
  return *g_printer;
}

void PrintToPdfFile(const QString& fileName) {
  Printer().setOutputFormat(QPrinter::PdfFormat);
  Printer().setOutputFileName(fileName);
}

bool EnsurePrintTarget(QObject* owner) {
  QPrinter& p = Printer();
  // A named printer, or a PDF target with a file, needs no question; otherwise the user picks a
  // PDF file, and a cancelled dialog gives false.
  if (p.outputFormat() == QPrinter::NativeFormat && !p.printerName().isEmpty())
    return true;
  if (p.outputFormat() == QPrinter::PdfFormat && !p.outputFileName().isEmpty())
    return true;
  TFileRequest r;
  r.Kind = TFileDialogKind::Save;
  r.Title = QStringLiteral("Print to PDF File");
  r.Filter = QStringLiteral("PDF Files (*.pdf)|*.pdf");
  r.DefaultExt = QStringLiteral("pdf");
  r.Owner = owner;
  const QString file = PromptFile(r);
  if (file.isEmpty())
    return false;
  PrintToPdfFile(file);
  return true;
}

// ---- Canvas -------------------------------------------------------------------------------------

TCanvas::TCanvas(QPainter& painter) : Pen(Qt::black, 1), Brush(Qt::white), m_painter(painter) {
  Font = QFont(QStringLiteral("Arial"));
  Font.setPixelSize(100);
  Font.setHintingPreference(QFont::PreferNoHinting);
}

// Text is drawn in FontColor with no fill; shapes use Pen and Brush.
void TCanvas::Apply(bool forText) {
  if (forText) {
    m_painter.setFont(Font);
    m_painter.setPen(QPen(FontColor));
    m_painter.setBrush(Qt::NoBrush);
  } else {
    m_painter.setPen(Pen);
    m_painter.setBrush(Brush);
  }
}

void TCanvas::TextOut(int x, int y, const QString& text) {
  Apply(true);
  // y is the top of the text, while drawText takes the baseline, so the font's ascent is added.
  m_painter.drawText(QPointF(x, y + QFontMetrics(Font, m_painter.device()).ascent()), OneLine(text));
}

int TCanvas::TextWidth(const QString& text) { return QFontMetrics(Font, m_painter.device()).horizontalAdvance(OneLine(text)); }

// The text is not used: the height is the font's line height.
int TCanvas::TextHeight(const QString&) { return QFontMetrics(Font, m_painter.device()).height(); }

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
  Apply(false);
  m_painter.drawRect(QRectF(left, top, right - left, bottom - top));
}

void TCanvas::Line(int x1, int y1, int x2, int y2) {
  Apply(false);
  m_painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void TCanvas::DrawWrapped(const TPageRect& r, const QString& text) {
  Apply(true);
  // A box of negative width or height is clamped to zero.
  const QRect box(r.Left, r.Top, std::max(0, r.Right - r.Left), std::max(0, r.Bottom - r.Top));
  // The clip is saved and restored so that it does not limit later drawing.
  m_painter.save();
  m_painter.setClipRect(box, Qt::IntersectClip);
  m_painter.drawText(box, WrapFlags, Lines(text));
  m_painter.restore();
}

TPageRect TCanvas::MeasureWrapped(const TPageRect& r, const QString& text) {
  Apply(true);
  // Measured by the painter that draws, so that a measured text wraps where it is drawn.
  const QRect b = m_painter.boundingRect(QRect(r.Left, r.Top, std::max(0, r.Right - r.Left), 0), WrapFlags, Lines(text));
  TPageRect out = r;
  out.Right = r.Left + b.width();
  out.Bottom = r.Top + b.height();
  return out;
}

// ---- Print job ----------------------------------------------------------------------------------

namespace {

// The PDF file of a job as a device: the bytes go through a safe writer (a private temporary
// file renamed over the target when the job ends).
class TSafeFileDevice : public QIODevice {
public:
  bool openFile(const QString& fileName) {
    // The private file is opened first; the device opens only when that succeeds.
    if (!writer.open(fileName, TFileAccess::Private))
      return false;
    return QIODevice::open(QIODevice::WriteOnly);
  }
  TSafeFileWriter writer;

protected:
  qint64 readData(char*, qint64) override { return -1; }
  // A write that succeeds reports the whole size; a failure reports -1.
  qint64 writeData(const char* data, qint64 size) override { return writer.write(data, size) ? size : -1; }
};

} // namespace

struct TPrintJob::TPdf {
  // The file is declared before the writer, so the writer, which writes into it, is destroyed
  // first.
  TSafeFileDevice file;
  std::unique_ptr<QPdfWriter> writer;
};

TPrintJob::TPrintJob(QPrinter& printer, const QString& title) : m_printer(printer), m_title(title) {}

TPrintJob::~TPrintJob() {
  // A job left open is aborted, so an uncommitted PDF is never kept.
  if (m_open)
    Abort();
}

QPagedPaintDevice* TPrintJob::Device() const {
  if (m_pdf)
    return m_pdf->writer.get();
  return &m_printer;
}

bool TPrintJob::Painting() const { return m_open && m_painter && m_painter->isActive(); }

QString TPrintJob::TargetName() const {
  if (m_printer.outputFormat() == QPrinter::PdfFormat)
    return m_printer.outputFileName();
  return m_printer.printerName();
}

bool TPrintJob::Open() {
  if (m_open)
    return true;
  m_error.clear();
  if (m_printer.outputFormat() == QPrinter::PdfFormat) {
    const QString file = m_printer.outputFileName();
    if (file.isEmpty()) {
      m_error = QStringLiteral("There is no printer, and no PDF file was chosen to print into.");
      return false;
    }
    auto pdf = std::make_unique<TPdf>();
    if (!pdf->file.openFile(file)) {
      m_error = pdf->file.writer.errorString();
      return false;
    }
    pdf->writer = std::make_unique<QPdfWriter>(&pdf->file);
    pdf->writer->setResolution(PdfResolution);
    const QPageLayout layout = m_printer.pageLayout();
    // Zero margins, as setFullPage does on the printer route, so both routes draw over the full
    // page.
    pdf->writer->setPageLayout(QPageLayout(layout.pageSize(), layout.orientation(), QMarginsF(0, 0, 0, 0)));
    pdf->writer->setTitle(m_title);
    pdf->writer->setCreator(QStringLiteral("Korvel"));
    m_resX = m_resY = PdfResolution;
    const QRect full = pdf->writer->pageLayout().fullRectPixels(PdfResolution);
    m_physWidth = full.width();
    m_physHeight = full.height();
    m_pdf = std::move(pdf);
  } else {
    m_printer.setFullPage(true);
    m_printer.setDocName(m_title);
    m_resX = m_resY = m_printer.resolution();
    const QRect full = m_printer.pageLayout().fullRectPixels(m_resX);
    m_physWidth = full.width();
    m_physHeight = full.height();
  }
  m_open = true;
  // Pages count from 1; NewPage adds one for each page it starts.
  m_page = 1;
  return true;
}

bool TPrintJob::BeginDoc() {
  if (!Open())
    return false;
  if (m_painter)
    return true;
  m_painter = std::make_unique<QPainter>();
  if (!m_painter->begin(Device())) {
    // The target's name is read before Abort clears the job, for the message.
    const QString target = TargetName();
    Abort();
    m_error = QStringLiteral("The printer could not start printing") +
              (target.isEmpty() ? QStringLiteral(".") : QStringLiteral(" on ") + target + u'.');
    return false;
  }
  m_canvas = std::make_unique<TCanvas>(*m_painter);
  return true;
}

bool TPrintJob::NewPage() {
  if (!m_open || !m_painter || !m_painter->isActive())
    return false;
  if (!Device()->newPage())
    return false;
  ++m_page;
  return true;
}

bool TPrintJob::EndDoc() {
  if (!m_open)
    return m_error.isEmpty();
  m_open = false;
  bool ok = true;
  if (m_painter && m_painter->isActive())
    ok = m_painter->end();
  m_canvas.reset();
  m_painter.reset();
  if (m_pdf) {
    // The writer goes before the device it writes into, and the device is closed before the safe
    // writer commits the file over its target.
    m_pdf->writer.reset();
    m_pdf->file.close();
    if (!m_pdf->file.writer.commit()) {
      m_error = m_pdf->file.writer.errorString();
      ok = false;
    }
    m_pdf.reset();
  } else if (!ok) {
    m_error = QStringLiteral("The printer did not take the pages of ") + m_title + u'.';
  }
  return ok;
}

void TPrintJob::Abort() {
  m_open = false;
  // The printer is aborted only on the printer route while painting; a PDF is dropped by
  // cancelling its safe writer.
  if (!m_pdf && m_painter && m_painter->isActive())
    m_printer.abort();
  if (m_painter && m_painter->isActive())
    m_painter->end();
  m_canvas.reset();
  m_painter.reset();
  if (m_pdf) {
    m_pdf->writer.reset();
    m_pdf->file.close();
    m_pdf->file.writer.cancel();
    m_pdf.reset();
  }
}

// ---- Page helpers -------------------------------------------------------------------------------

bool SetPrinterThousandthsInch(TPrintJob& job) {
  // Starts the document when painting has not begun.
  if (!job.Painting() && !job.BeginDoc())
    return false;
  QPainter& p = job.Painter();
  p.resetTransform();
  // Example: at 600 dpi the scale is 0.6, so one unit is 1/1000 inch, and PointScale becomes 1000
  // / 600.
  p.scale(job.ResolutionX() / 1000.0, job.ResolutionY() / 1000.0);
  job.Canvas().PixelsPerInchY = job.ResolutionY();
  PointScale = 1000.0f / float(job.ResolutionX());
  return true;
}

void SetFontSize(TCanvas& canvas, int points) {
  const float scale = PointScale > 0 ? PointScale : 1000.0f / float(canvas.PixelsPerInchY);
  const int size = int(float(points) * scale);
  // Example: 10 points with PointScale 1000/600 gives size 16; with 600 dpi, (16 * 600 * 2 / 72 +
  // 1) / 2 = (266 + 1) / 2 = 133 pixels.
  const int pixels = int(qint64(size) * canvas.PixelsPerInchY * 2 / 72 + 1) / 2; // rounded, as MulDiv
  // The size is never below 1 pixel.
  canvas.Font.setPixelSize(std::max(1, pixels));
}

void SetFont(TCanvas& canvas, const QString& family, int points, bool bold, bool italic, bool underline) {
  canvas.Font.setFamily(family);
  canvas.Font.setBold(bold);
  canvas.Font.setItalic(italic);
  canvas.Font.setUnderline(underline);
  SetFontSize(canvas, points);
}

void MeasureWrappedText(TCanvas& canvas, TPageRect& rect, const QString& text) {
  rect = canvas.MeasureWrapped(rect, text);
}

void DrawCellText(TCanvas& canvas, int left, int top, int right, int bottom, int horizontal, int vertical,
                  const QString& text, bool wrap) {
  if (wrap) {
    canvas.DrawWrapped(TPageRect{left, top, right, bottom}, text);
    return;
  }
  const int w = canvas.TextWidth(text);
  const int h = canvas.TextHeight(text);
  int dx, dy;
  switch (horizontal) {
  // 2 centers the text in the cell and 1 puts it against the right edge. Example: a cell from 0 to
  // 1000 and text 400 wide gives dx 300 centered and 600 right-aligned.
  case 2:
    dx = (right - left) / 2 - w / 2;
    break;
  case 1:
    dx = right - w - left;
    break;
  default:
    dx = left / 100;
  }
  switch (vertical) {
  // Vertically the codes are the other way round: 1 centers and 2 puts the text on the bottom
  // edge.
  case 1:
    dy = (bottom - top) / 2 - h / 2;
    break;
  case 2:
    dy = bottom - h - top;
    break;
  default:
    dy = top / 100;
  }
  canvas.TextOut(left + dx, top + dy, text);
}

void DrawBox(TCanvas& canvas, int left, int top, int right, int bottom) { canvas.Rectangle(left, top, right, bottom); }
