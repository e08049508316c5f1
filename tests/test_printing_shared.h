#pragma once
// Helpers of the printing tests: the program's printer pointed at a fresh PDF file on US letter
// paper, and the PDF read back with poppler's tools: its page count and title (pdfinfo), its text
// per page, its words with their boxes in thousandths of an inch (pdftotext), a page as an image
// (pdftoppm).
#include "export/Forprint.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

// A new PDF file path (not created yet) that every print goes into, on letter paper, portrait.
inline QString PrintToNewPdf(const QString& hint = QStringLiteral("print")) {
  const QString path = NewTmpDir(hint) + u'/' + hint + QStringLiteral(".pdf");
  Printer().setPageSize(QPageSize(QPageSize::Letter));
  Printer().setPageOrientation(QPageLayout::Portrait);
  PrintToPdfFile(path);
  return path;
}

// The standard output of a poppler tool.
inline QByteArray Poppler(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return QByteArray();
  }
  return p.readAllStandardOutput();
}

// A field of pdfinfo ("Pages", "Title", "Page size").
inline QString PdfInfo(const QString& pdf, const QString& field) {
  const QString out = QString::fromUtf8(Poppler(QStringLiteral("pdfinfo"), {pdf}));
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(field) + QStringLiteral(":\\s*(.*)$"),
                         QRegularExpression::MultilineOption)
          .match(out);
  return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

inline int PdfPages(const QString& pdf) {
  if (!QFile::exists(pdf))
    return 0;
  return PdfInfo(pdf, QStringLiteral("Pages")).toInt();
}

// The text of one page (from 1), lines in reading order; with layout, laid out as on the page.
inline QString PdfText(const QString& pdf, int page, bool layout = false) {
  QStringList args = {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page)};
  if (layout)
    args << QStringLiteral("-layout");
  args << pdf << QStringLiteral("-");
  return QString::fromUtf8(Poppler(QStringLiteral("pdftotext"), args));
}

// The text of every page, page 1 first.
inline QStringList PdfPageTexts(const QString& pdf) {
  QStringList pages;
  for (int p = 1, n = PdfPages(pdf); p <= n; ++p)
    pages << PdfText(pdf, p);
  return pages;
}

// One word of a page with its box in thousandths of an inch from the paper's top left corner.
struct TPdfWord {
  QString Text;
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

inline QList<TPdfWord> PdfWords(const QString& pdf, int page) {
  const QByteArray html = Poppler(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"),
                                                                 QString::number(page), QStringLiteral("-l"),
                                                                 QString::number(page), pdf, QStringLiteral("-")});
  QList<TPdfWord> words;
  QXmlStreamReader xml(html);
  auto units = [](const QStringView points) { return int(points.toDouble() * 1000.0 / 72.0 + 0.5); };
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("word"))
      continue;
    TPdfWord w;
    const QXmlStreamAttributes a = xml.attributes();
    w.Left = units(a.value(QLatin1String("xMin")));
    w.Top = units(a.value(QLatin1String("yMin")));
    w.Right = units(a.value(QLatin1String("xMax")));
    w.Bottom = units(a.value(QLatin1String("yMax")));
    w.Text = xml.readElementText();
    words << w;
  }
  return words;
}

// The words of a page that read text; none: an empty list.
inline QList<TPdfWord> FindWords(const QList<TPdfWord>& words, const QString& text) {
  QList<TPdfWord> out;
  for (const TPdfWord& w : words)
    if (w.Text == text)
      out << w;
  return out;
}

// A page rendered at dpi dots per inch (one dot per 1000 / dpi thousandths).
inline QImage PdfPageImage(const QString& pdf, int page, int dpi = 100) {
  const QString prefix = NewTmpDir(QStringLiteral("png")) + QStringLiteral("/page");
  Poppler(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                       QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                       QString::number(page), QStringLiteral("-singlefile"), pdf, prefix});
  return QImage(prefix + QStringLiteral(".png"));
}
