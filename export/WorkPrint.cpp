/*
 * Prints for the query window: plain text, editor text with its own page layout, result or browsed
 * grids, and the catalog report chosen in the print wizard. Each print opens a TPrintJob on the
 * shared Printer(), draws with the hourglass on, and ends the document, showing the job's error
 * text when a step fails. TCatalogReport keeps its work in TState, which prints the sections in a
 * fixed order: title, tables, views, procedures, data types, summary. Pages are started only when
 * something is drawn on them. The window counts as busy for the whole report. The report is
 * abandoned when the window goes away or is asked to close, and a close asked for meanwhile runs
 * afterwards.
 */
#include "export/WorkPrint.h"

#include "app/ResultGrid.h"
#include "app/Work.h"
#include "core/Glob.h"
#include "core/GridModel.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "export/Forprint.h"
#include "export/GPrnWiz.h"
#include "export/Gridprnt.h"
#include "export/Kvlcfg.h"
#include "platform/Prompts.h"

#include <Qsci/qsciprinter.h>
#include <Qsci/qsciscintilla.h>

#include <QCollator>
#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// Switches the hourglass on for its lifetime.
struct TBusy {
  TBusy() { SetBusy(true); }
  ~TBusy() { SetBusy(false); }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;
};

// An empty error text shows nothing.
void ShowJobError(const QString& text) {
  if (!text.isEmpty())
    ShowError(text);
}

// The editor pack's printer, turned to a job of ours: its pages are the job's pages, each with
// half an inch of margin.
//
// The pages are laid out here, not by the pack's own loop: the editor's page formatter says where
// a page ends, but on a page that starts inside a wrapped line it counts the part of that line
// printed on the pages before once more, and a loop that goes on from there skips as much text.
// So where a page starts inside a line, where it ends is measured from the line's start instead:
// the height of the line's part already printed is the least height that reaches the page's
// start, and that height plus the page's holds just what the page holds.
class TEditorPrinter : public QsciPrinter {
public:
  // The job is borrowed and must outlive the printer; new pages and the page size come from it.
  explicit TEditorPrinter(TPrintJob& job) : m_job(job) {}
  bool newPage() override { return m_job.NewPage(); }
  void formatPage(QPainter&, bool, QRect& area, int) override {
    // Half the resolution in each direction is half an inch; at 600 dots per inch the area is
    // inset by 300 dots on every side.
    const int mx = m_job.ResolutionX() / 2;
    const int my = m_job.ResolutionY() / 2;
    area = QRect(mx, my, m_job.PhysicalWidth() - 2 * mx, m_job.PhysicalHeight() - 2 * my);
  }
  // Prints the editor's lines from to to (-1: from the first, to the last), every character once.
  // False when nothing was printed, a new page could not be started, or a page took no text.
  int printRange(QsciScintillaBase* editor, QPainter& painter, int from = -1, int to = -1) override {
    if (!editor)
      return false;
    long end = editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    // from 0 and from -1 both start at position 0; a larger from starts at that line's first
    // position.
    long pos = from > 0 ? editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, from) : 0;
    if (to >= 0)
      end = std::min(end, long(editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, to + 1)));
    if (pos >= end)
      return false;
    // Applies the pack's magnification and wrap settings to the formatting below.
    editor->SendScintilla(QsciScintillaBase::SCI_SETPRINTMAGNIFICATION, magnification());
    editor->SendScintilla(QsciScintillaBase::SCI_SETPRINTWRAPMODE, long(wrapMode()));
    // The first page is the one the job already has open; each later page is asked of the job
    // first.
    for (int page = 1; pos < end; ++page) {
      if (page > 1 && !newPage())
        return false;
      QRect area;
      formatPage(painter, true, area, page);
      // Draws the page; said is where the formatter puts the page's end, which PageEnd corrects
      // when pos is inside a wrapped line.
      const long said = Format(editor, painter, true, area, pos, end);
      const long next = PageEnd(editor, painter, area, pos, end, said);
      // A page that advances nothing would repeat forever, so the run stops there.
      if (next <= pos)
        return false; // not even one line fits on a page
      pos = next;
    }
    return true;
  }

private:
  // With draw false the range is only measured; the result is the position after the last
  // character that fits in the area.
  static long Format(QsciScintillaBase* editor, QPainter& painter, bool draw, const QRect& area, long from, long to) {
    return editor->SendScintilla(QsciScintillaBase::SCI_FORMATRANGE, draw ? 1UL : 0UL, &painter, area, from, to);
  }
  // Where the page that starts at pos ends; said is what the formatter returned for it.
  static long PageEnd(QsciScintillaBase* editor, QPainter& painter, const QRect& area, long pos, long end, long said) {
    const long line = editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, pos);
    const long lineStart = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    // A page that starts at a line's start needs no correction.
    if (pos == lineStart)
      return said;
    // How far the text reaches from the line's start in a box of this height.
    auto reach = [&](int height) {
      return Format(editor, painter, false, QRect(area.left(), area.top(), area.width(), height), lineStart, end);
    };
    // The cap, a quarter of int's range, keeps high * 2 and high + area.height() from overflowing.
    constexpr int MaxHeight = std::numeric_limits<int>::max() / 4;
    // Doubling grows high until a box that tall reaches pos; a 1000 high area that already reaches
    // past pos keeps high at 1000.
    int high = std::max(area.height(), 1);
    while (reach(high) < pos && high < MaxHeight)
      high = std::min(MaxHeight, high * 2);
    int low = 0; // reaches no further than the line's start
    // Binary search for the least height that reaches pos; low always falls short of it, high
    // always reaches it or is the cap.
    while (high - low > 1) {
      const int mid = low + (high - low) / 2;
      (reach(mid) >= pos ? high : low) = mid;
    }
    // The page ends where a box of that least height plus one page reaches: if 240 reaches pos and
    // the page is 1000 high, the end is reach(1240).
    return reach(std::min(MaxHeight, high + area.height()));
  }

  TPrintJob& m_job;
};

} // namespace

bool PrintPlainText(QPlainTextEdit* edit, const QString& title, QObject* owner) {
  // A null control or a failed EnsurePrintTarget returns false before any job is opened.
  if (!edit || !EnsurePrintTarget(owner))
    return false;
  TPrintJob job(Printer(), title);
  if (!job.Open()) {
    ShowJobError(job.ErrorText());
    return false;
  }
  {
    TBusy busy;
    // The control shows its lines unwrapped, as columns; on paper a line wider than the page is
    // wrapped (at a blank where it has one), or what passes the page's edge would be lost.
    const std::unique_ptr<QTextDocument> doc(edit->document()->clone());
    // The wrap mode is changed on the clone only, so the control keeps its unwrapped columns.
    QTextOption option = doc->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc->setDefaultTextOption(option);
    // QTextDocument::print paginates the text on the job's device itself.
    doc->print(job.Device());
  }
  if (!job.EndDoc()) {
    ShowJobError(job.ErrorText());
    return false;
  }
  return true;
}

bool PrintEditorText(QsciScintilla* editor, const QString& title, QObject* owner) {
  if (!editor || !EnsurePrintTarget(owner))
    return false;
  TPrintJob job(Printer(), title);
  // BeginDoc starts the document whose painter printRange draws on.
  if (!job.BeginDoc()) {
    ShowJobError(job.ErrorText());
    return false;
  }
  {
    TBusy busy;
    TEditorPrinter pages(job);
    // The printRange result is not checked; EndDoc below decides the outcome.
    pages.printRange(editor, job.Painter());
  }
  if (!job.EndDoc()) {
    ShowJobError(job.ErrorText());
    return false;
  }
  return true;
}

// ---- The query window's print commands ----------------------------------------------------------

void TfrmWork::PrintQueryPage() {
  // A result shown inline prints as plain text, or as its grid when results go to a grid;
  // otherwise the query editor's text prints under the window title.
  if (inlineResultActive && !Settings().ResultInGrid)
    PrintPlainText(answerText, QStringLiteral("Query Result"), this);
  else if (inlineResultActive)
    PrintResultGrid(false);
  else
    PrintEditorText(findChild<QsciScintilla*>(QStringLiteral("txtQuery")), windowTitle(), this);
}

void TfrmWork::PrintResultGrid(bool askForPrinter) {
  TResultGrid* view = GetActiveResultGrid();
  if (!view || !view->Grid())
    return;
  if (!RefuseWhileBusy())
    return;
  // The header of column 0 prints as "Rec. #"; the corner keeps the result's SQL, which is put
  // back whatever happens.
  struct TCorner {
    // The grid is guarded, so the restore is skipped if the grid is destroyed during printing.
    QPointer<TGridModel> grid;
    QString kept;
    ~TCorner() {
      if (grid)
        grid->SetCell(0, 0, kept);
    }
  } corner{view->Grid(), view->Grid()->Cell(0, 0)};
  // The corner's old text, trimmed, is what prints as the SQL.
  corner.grid->SetCell(0, 0, QStringLiteral("Rec. #"));
  PrintGrid(view, corner.kept.trimmed(), askForPrinter);
}

void TfrmWork::PrintBrowsedData(bool askForPrinter) {
  if (!RefuseWhileBusy())
    return;
  PrintGrid(findChild<TResultGrid*>(QStringLiteral("grdCatalog")), db ? db->GetLastSQL().trimmed() : QString(),
            askForPrinter);
}

void TfrmWork::PrintGrid(TResultGrid* view, const QString& sql, bool askForPrinter) {
  if (!view || !view->Grid())
    return;
  // The wizard and the printer prompt run their own message loops, in which the view can be
  // destroyed; alive is checked before the grid is used.
  QPointer<TResultGrid> alive(view);
  TfrmGridPrintWizard dialog(this);
  if (dialog.exec() != QDialog::Accepted)
    return;
  if (askForPrinter && !PromptPrint(this, &Printer()))
    return;
  if (!EnsurePrintTarget(this) || !alive || !alive->Grid())
    return;
  TBusy busy;
  const KorvelConfiguration& config = KorvelConfiguration::getInstance();
  // The widths the grid shows; a column the view does not show prints as wide as the grid keeps it.
  const TGridModel* grid = view->Grid();
  QVector<int> widths(grid->ColCount());
  for (int c = 0; c < grid->ColCount(); ++c) {
    // Fixed columns have no view column; the others are offset by the fixed count, so with 1 fixed
    // column grid column 3 is view column 2. A hidden or zero width falls back to the grid's own.
    const int shown = c < grid->FixedCols() ? 0 : view->columnWidth(c - grid->FixedCols());
    widths[c] = shown > 0 ? shown : grid->ColWidth(c);
  }
  // The configured maximum times 1000, clamped so the int conversion cannot overflow: 2.5 gives
  // 2500, a negative value gives 0.
  const double maxWidth = std::clamp(config.getMaxColWidth() * 1000.0, 0.0, 1.0e9);
  TStringGridPrinter printer(grid, int(maxWidth), view->logicalDpiX(), widths);
  // The SQL is printed only when the configuration asks for it.
  if (!printer.print(config.getFontName(), config.getFontSize(), config.getAlternateColor(), dialog.getTitle(),
                     config.getPrintSQL() ? sql : QString()))
    ShowJobError(printer.ErrorText());
}

void TfrmWork::mnuPrintGridClick() { PrintResultGrid(true); }

void TfrmWork::PrintData1Click() { PrintBrowsedData(true); }

// ---- Catalog report: the command and the message panel ----------------------------------------

bool TfrmWork::RunCatalogPrintWizard(TCatPrint& options) {
  // The wizard starts with every section and option on; company name and remarks start empty.
  options.Tables = options.TableColumns = options.TableIndexes = true;
  options.Views = options.ViewColumns = options.Procedures = options.DataTypes = true;
  options.TitlePage = options.Summary = options.NewPage = options.SortColumns = true;
  TfrmPrintWiz wizard(this);
  return wizard.Execute(options, tableCollection, procCollection);
}

void TfrmWork::ShowPrintStatus(const QString& text) {
  // Blank text hides and clears the panel; this is how the report's status is taken down.
  if (text.trimmed().isEmpty()) {
    if (pnlMessage) {
      pnlMessage->clear();
      pnlMessage->hide();
    }
    return;
  }
  // The panel is made once, on first use, as a child of the window.
  if (!pnlMessage) {
    pnlMessage = new QLabel(this);
    pnlMessage->setObjectName(QStringLiteral("pnlMessage"));
    pnlMessage->setFrameShape(QFrame::Panel);
    pnlMessage->setFrameShadow(QFrame::Raised);
    pnlMessage->setLineWidth(2);
    pnlMessage->setAlignment(Qt::AlignCenter);
    pnlMessage->setAutoFillBackground(true);
    pnlMessage->setWordWrap(true);
    pnlMessage->resize(360, 56);
    pnlMessage->hide();
  }
  // Only a hidden panel is centred, so texts shown one after another do not move it: an 800 by 600
  // window puts the 360 by 56 panel at (220, 272).
  if (pnlMessage->isHidden()) {
    pnlMessage->move(width() / 2 - pnlMessage->width() / 2, height() / 2 - pnlMessage->height() / 2);
    pnlMessage->show();
    pnlMessage->raise();
  }
  pnlMessage->setText(text);
  // Lets the panel paint during long work on the GUI thread; other events, close requests among
  // them, can run here too.
  ProcessMessages();
}

void TfrmWork::PrintCatalog() {
  if (!RefuseWhileBusy())
    return;
  TCatPrint options;
  if (!RunCatalogPrintWizard(options))
    return;
  // The guard takes the status panel down on every return, if the window still exists.
  QPointer<TfrmWork> self(this);
  struct TStatus {
    QPointer<TfrmWork> w;
    ~TStatus() {
      if (w)
        w->ShowPrintStatus(QString());
    }
  } status{self};
  ShowPrintStatus(QStringLiteral("Initializing print job"));
  // ShowPrintStatus ran the message loop, so the window may be gone by now.
  if (!self || !EnsurePrintTarget(this))
    return;
  TCatalogReport report(*this, options);
  if (!report.Print())
    ShowJobError(report.ErrorText());
}

// ---- Catalog report: the pages -------------------------------------------------------------------

namespace {

// Page coordinates are in the units SetPrinterThousandthsInch sets. Text runs from x 1000 to 7500,
// sections start at y 1000, a row below 10000 goes to a new page, and the footer rule sits at
// 10100.
constexpr int TextLeft = 1000;
constexpr int TextRight = 7500;
constexpr int SectionTop = 1000;
constexpr int PageBreakY = 10000;
constexpr int FooterRuleY = 10100;

QString YesNo(bool value) { return value ? QStringLiteral("Yes") : QStringLiteral("No"); }

// Codes 0 and 1 are No and Yes; any other code is Unknown.
QString NullableText(int code) {
  switch (code) {
  case 0:
    return QStringLiteral("No");
  case 1:
    return QStringLiteral("Yes");
  default:
    return QStringLiteral("Unknown");
  }
}

// Codes 1 to 5 name the parameter kinds; 0 and any other code give Unknown.
QString ParameterKindText(int kind) {
  switch (kind) {
  case 1:
    return QStringLiteral("Input");
  case 2:
    return QStringLiteral("Input/Output");
  case 3:
    return QStringLiteral("Result Column");
  case 4:
    return QStringLiteral("Output");
  case 5:
    return QStringLiteral("Return Value");
  default:
    return QStringLiteral("Unknown");
  }
}

// Codes 0, 1 and 2 limit searching; any other code means full use in WHERE.
QString SearchableText(int code) {
  switch (code) {
  case 0:
    return QStringLiteral("Cannot be use in WHERE clause");
  case 1:
    return QStringLiteral("Yes, but only with LIKE predicate");
  case 2:
    return QStringLiteral("Yes, but not with LIKE predicate");
  default:
    return QStringLiteral("Yes, can be used in the WHERE clause");
  }
}

// The canvas's font and pen, put back when the scope ends.
struct TSaveCanvas {
  // Copies the font, pen and font colour, so a section's changes do not carry over into later
  // drawing.
  explicit TSaveCanvas(TCanvas& c) : canvas(c), font(c.Font), pen(c.Pen), fontColor(c.FontColor) {}
  ~TSaveCanvas() {
    canvas.Font = font;
    canvas.Pen = pen;
    canvas.FontColor = fontColor;
  }
  TCanvas& canvas;
  QFont font;
  QPen pen;
  QColor fontColor;
};

} // namespace

struct TCatalogReport::TState {
  // The options are copied, so the report keeps what was chosen; the job prints on the shared
  // printer under the title Catalog.
  TState(TfrmWork& window, const TCatPrint& options) : w(window), self(&window), o(options), job(Printer(), QStringLiteral("Catalog")) {}

  TfrmWork& w;
  QPointer<TfrmWork> self;
  TCatPrint o;
  TPrintJob job;
  QString databaseName;
  // pagePending means a page is wanted but not yet started; abandoned is set once and never
  // cleared, so the report stays stopped.
  bool pagePending = false;
  bool abandoned = false;

  // The window is still there and not asked to close.
  bool Alive() {
    // A close request counts as gone even while the window still exists.
    if (!self || w.closePending)
      abandoned = true;
    return !abandoned;
  }
  void Status(const QString& text) {
    if (self)
      w.ShowPrintStatus(text);
  }

  // The canvas of the page being drawn; a page asked for by NewReportPage starts now, so that the
  // report never ends with an empty page.
  TCanvas& Canvas() {
    if (pagePending) {
      pagePending = false;
      // The page units are set again on each new page, as Print sets them for the first one.
      if (job.NewPage())
        SetPrinterThousandthsInch(job);
    }
    return job.Canvas();
  }
  void NewReportPage() { pagePending = true; }

  // ---- Page furniture
  void PrintPageHeader(int y, const QString& title, bool continued) {
    // With y = 1000, the date fills 1000 to 1200, the title 1100 to 1600 and the rule sits at
    // 1500; callers then move y on by 600.
    TCanvas& c = Canvas();
    TSaveCanvas saved(c);
    SetFont(c, QStringLiteral("Times New Roman"), 9, false, true);
    DrawCellText(c, TextLeft, y, TextRight, y + 200, 0, 1, QLocale().toString(QDate::currentDate(), QStringLiteral("MMMM dd, yyyy")),
                 false);
    SetFont(c, QStringLiteral("Arial"), 12, true, true);
    DrawCellText(c, TextLeft, y + 100, TextRight, y + 600, 0, 1,
                 continued ? title + QStringLiteral("     Continued...") : title, false);
    c.Pen.setWidth(7);
    c.Line(TextLeft, y + 500, TextRight, y + 500);
  }
  void PrintPageFooter() {
    TCanvas& c = Canvas();
    TSaveCanvas saved(c);
    SetFont(c, QStringLiteral("Arial"), 10);
    c.Pen.setWidth(7);
    c.Line(TextLeft, FooterRuleY, TextRight, FooterRuleY);
    DrawCellText(c, 6000, 10150, 7500, 10500, 1, 1, QStringLiteral("Page ") + QString::number(job.PageNumber()), false);
  }
  // Before a row of a list: a y past the break line goes on on a new page under the list's
  // header (continued) and its column headings. Returns the y of the row.
  template <class Headings>
  int Break(int y, const QString& title, Headings headings, int headingGap = 300) {
    // A row at 10200 prints the footer, asks for a page, puts the header at 1000 and the headings
    // at 1600, and returns 1900 with the default gap of 300.
    if (y <= PageBreakY)
      return y;
    PrintPageFooter();
    NewReportPage();
    y = SectionTop;
    PrintPageHeader(y, title, true);
    y += 600;
    headings(y);
    return y + headingGap;
  }

  // ---- Headings and rows
  void Headings(int y, std::initializer_list<std::pair<int, const char*>> columns) {
    TCanvas& c = Canvas();
    TSaveCanvas saved(c);
    SetFont(c, QStringLiteral("Arial"), 8, true, false, true);
    for (const auto& [x, text] : columns)
      c.TextOut(x, y, QString::fromLatin1(text));
  }
  void Row(int y, std::initializer_list<std::pair<int, QString>> cells) {
    TCanvas& c = Canvas();
    TSaveCanvas saved(c);
    SetFont(c, QStringLiteral("Arial"), 8);
    for (const auto& [x, text] : cells)
      c.TextOut(x, y, text);
  }
  void PrintFieldHeader(int y) { Headings(y, {{1000, "Name"}, {3500, "Data Type"}, {5000, "Size"}, {7000, "Nullable"}}); }
  void PrintFieldRow(int y, const TDBFields& f) {
    Row(y, {{1000, f.FieldName}, {3500, f.TypeName}, {5000, QString::number(f.Size)}, {7000, YesNo(f.Nullable)}});
  }
  void PrintIndexHeader(int y) {
    Headings(y, {{1000, "Name"}, {3000, "Columns"}, {5500, "Unique"}, {6250, "Ascending"}, {7000, "Pages"}});
  }
  void PrintIndexRow(int y, const TDBIndex& i) {
    Row(y, {{1000, i.IndexName}, {3000, i.Columns}, {5500, YesNo(i.Unique)}, {6250, YesNo(i.Ascending)},
            {7000, QString::number(i.Pages)}});
  }
  void PrintParameterHeader(int y) {
    Headings(y, {{1000, "Parameter"}, {2500, "Data Type"}, {4000, "Type"}, {5500, "Size"}, {6500, "Nullable"}});
  }
  void PrintParameterRow(int y, const TDBProcFields& p) {
    Row(y, {{1000, p.ParamName}, {2500, p.TypeName}, {4000, ParameterKindText(p.ParamType)},
            {5500, QString::number(p.ColumnSize)}, {6500, NullableText(p.Nullable)}});
  }
  void PrintDataTypeHeader(int y) {
    Headings(y, {{1000, "Name"}, {2500, "Max Size"}, {3200, "Auto Increment"}, {4200, "Nullable"}, {5000, "Searchable"}});
  }
  void PrintDataTypeRow(int y, const TDBTypeInfo& t) {
    Row(y, {{1000, t.typeName}, {2500, QString::number(t.columnSize)}, {3200, YesNo(t.autoUnique != 0)},
            {4200, NullableText(t.nullable)}, {5000, SearchableText(t.searchable)}});
  }

  // ---- Sections
  void PrintTitlePage() {
    if (!o.TitlePage)
      return;
    TCanvas& c = Canvas();
    TSaveCanvas saved(c);
    SetFont(c, QStringLiteral("Times New Roman"), 18, true, true);
    DrawCellText(c, 2000, 4800, 6500, 5300, 2, 1, QStringLiteral("Database schema"), false);
    SetFontSize(c, 14);
    DrawCellText(c, 2000, 5200, 6500, 5500, 2, 1, QStringLiteral("For: ") + databaseName, false);
    SetFont(c, QStringLiteral("Arial"), 12, false, false, true);
    // Blank remarks print neither the Remarks caption nor the body; a blank company name prints no
    // company line.
    const bool remarks = !o.Remarks.trimmed().isEmpty();
    if (!o.CompanyName.trimmed().isEmpty())
      DrawCellText(c, 1000, 7500, 7500, 8000, 0, 1, QStringLiteral("Company Name: ") + o.CompanyName, false);
    if (remarks)
      DrawCellText(c, 1000, 8000, 7500, 8300, 0, 1, QStringLiteral("Remarks"), false);
    SetFont(c, QStringLiteral("Arial"), 8);
    // The remarks are drawn with wrapping, in a box from 8300 down to 10500.
    if (remarks)
      DrawCellText(c, 1000, 8300, 7500, 10500, 0, 0, o.Remarks, true);
    // The next section begins on its own page, which starts only when that section draws.
    NewReportPage();
  }

  // The catalog's details are read through the window, which must not count as busy meanwhile.
  template <class Read> void ReadDetails(Read read) {
    // While reading, the window is not busy, so the fill methods run; busy is set back only if the
    // window survived.
    w.fetchInProgress = false;
    read();
    if (self)
      w.fetchInProgress = true;
  }

  void PrintTable(int kind) {
    // A kind that is switched off prints nothing and reads nothing.
    if ((kind == KindTable && !o.Tables) || (kind == KindView && !o.Views))
      return;
    ReadDetails([&] { w.FillAllTableDetails(true, kind); });
    // Reading can take long; the section stops if the window is gone or asked to close.
    if (!Alive())
      return;
    QList<TDBTable*> objects;
    // Only objects of this kind that are marked selected are printed, in the collection's order.
    for (TDBTable* t : w.tableCollection.items)
      if (TDBTableHolder* h = t->getHolder(); h && h->Kind == kind && h->Selected)
        objects << t;
    TCanvas& canvas = Canvas();
    TSaveCanvas saved(canvas);
    int y = SectionTop;
    SetFont(canvas, QStringLiteral("Arial"), 12);
    const bool columns = kind == KindTable ? o.TableColumns : o.ViewColumns;
    const bool indexes = kind == KindTable && o.TableIndexes;
    // Without columns or indexes only a list of names is printed, broken across pages with no
    // headings and a gap of 0.
    if (!columns && !indexes) {
      const QString title = QStringLiteral("List of Tables");
      PrintPageHeader(y, title, false);
      y += 600;
      for (TDBTable* t : objects) {
        y = Break(y, title, [](int) {}, 0);
        Canvas().TextOut(TextLeft, y, t->getHolder()->TableName);
        y += 200;
      }
      PrintPageFooter();
      NewReportPage();
      return;
    }
    // The comparison ignores case, so "Amount" and "address" sort as address, Amount.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (TDBTable* t : objects) {
      TDBTableHolder* h = t->getHolder();
      if (columns && h->FieldList) {
        const QString title = QStringLiteral("Field list for: ") + h->TableName;
        PrintPageHeader(y, title, false);
        y += 600;
        PrintFieldHeader(y);
        y += 300;
        // Sorted for the print only: the catalog keeps its order.
        QList<TDBFields*> fields = *h->FieldList;
        if (o.SortColumns)
          std::stable_sort(fields.begin(), fields.end(), [&](const TDBFields* a, const TDBFields* b) {
            return collator.compare(a->FieldName, b->FieldName) < 0;
          });
        for (const TDBFields* f : fields) {
          y = Break(y, title, [this](int hy) { PrintFieldHeader(hy); });
          PrintFieldRow(y, *f);
          y += 200;
        }
        // With NewPage every field list ends its own page; without it, the next list follows below
        // on the same page.
        if (o.NewPage) {
          PrintPageFooter();
          y = SectionTop;
          NewReportPage();
        }
      }
      if (indexes && h->IndexList) {
        const QString title = QStringLiteral("Index list for: ") + h->TableName;
        PrintPageHeader(y, title, false);
        y += 600;
        PrintIndexHeader(y);
        // The first index row sits 400 below the headings; rows after a break sit 300 below.
        y += 400;
        for (const TDBIndex* i : *h->IndexList) {
          y = Break(y, title, [this](int hy) { PrintIndexHeader(hy); });
          PrintIndexRow(y, *i);
          y += 200;
        }
        if (o.NewPage) {
          PrintPageFooter();
          NewReportPage();
          y = SectionTop;
        }
      }
    }
    // Without NewPage the section gets one footer at its end, and the next section gets a fresh
    // page.
    if (!o.NewPage) {
      PrintPageFooter();
      NewReportPage();
    }
  }

  void PrintProcedures() {
    if (!o.Procedures)
      return;
    ReadDetails([&] { w.FillAllProcedureDetails(true); });
    if (!Alive())
      return;
    int y = SectionTop;
    for (TDBProcs* p : w.procCollection.items) {
      // Unselected procedures and those without a parameter list are skipped.
      if (!p->Selected || !p->ParamList)
        continue;
      const QString title = QStringLiteral("Parameter list for: ") + p->ProcName;
      PrintPageHeader(y, title, false);
      y += 600;
      PrintParameterHeader(y);
      y += 300;
      for (const TDBProcFields* f : *p->ParamList) {
        y = Break(y, title, [this](int hy) { PrintParameterHeader(hy); });
        PrintParameterRow(y, *f);
        y += 200;
      }
      if (o.NewPage) {
        PrintPageFooter();
        y = SectionTop;
        NewReportPage();
      }
    }
    if (!o.NewPage) {
      PrintPageFooter();
      NewReportPage();
    }
  }

  void PrintDataTypes() {
    if (!o.DataTypes)
      return;
    const QString title = QStringLiteral("Supported data types: ");
    int y = SectionTop;
    PrintPageHeader(y, title, false);
    y += 600;
    PrintDataTypeHeader(y);
    y += 300;
    // Without a connection object the header and footer still print, with no rows.
    if (w.db)
      for (const TDBTypeInfo& t : w.db->GetTypeList()) {
        y = Break(y, title, [this](int hy) { PrintDataTypeHeader(hy); });
        PrintDataTypeRow(y, t);
        y += 200;
      }
    PrintPageFooter();
    NewReportPage();
  }

  void PrintSummaryPage() {
    if (!o.Summary)
      return;
    // Every object with a holder is counted, selected or not; any kind other than a table counts
    // as a view.
    int tables = 0, views = 0;
    for (TDBTable* t : w.tableCollection.items)
      if (TDBTableHolder* h = t->getHolder())
        (h->Kind == KindTable ? tables : views) += 1;
    TCanvas& c = Canvas();
    TSaveCanvas saved(c);
    SetFont(c, QStringLiteral("Arial"), 10, true);
    c.Pen.setWidth(7);
    int y = SectionTop;
    PrintPageHeader(y, QStringLiteral("Database summary for: ") + databaseName, false);
    y += 600;
    const QStringList labels = {QStringLiteral("Database Name:"), QStringLiteral("Total Tables:"),
                                QStringLiteral("Total Views:"), QStringLiteral("Total Procedures:")};
    const QStringList values = {databaseName, QString::number(tables), QString::number(views),
                                QString::number(w.procCollection.getCount())};
    for (int i = 0; i < labels.size(); ++i)
      c.TextOut(1000, y + 200 * i, labels[i]);
    SetFont(c, QStringLiteral("Arial"), 10);
    for (int i = 0; i < values.size(); ++i)
      c.TextOut(3000, y + 200 * i, values[i]);
    // No page is asked for after the summary, so the report ends on this page.
    PrintPageFooter();
  }
};

TCatalogReport::TCatalogReport(TfrmWork& window, const TCatPrint& options) : d(std::make_unique<TState>(window, options)) {}

TCatalogReport::~TCatalogReport() = default;

bool TCatalogReport::Print() {
  TState& s = *d;
  TfrmWork& w = s.w;
  m_error.clear();
  if (!w.RefuseWhileBusy())
    return false;
  // The window counts as busy until the report ends; a close asked for meanwhile happens then.
  struct THold {
    QPointer<TfrmWork> w;
    // fetchInProgress marks the window busy for the whole report; the destructor clears it on
    // every return.
    explicit THold(TfrmWork& window) : w(&window) { w->fetchInProgress = true; }
    ~THold() {
      if (!w)
        return;
      w->fetchInProgress = false;
      if (w->closePending) {
        TfrmWork* p = w;
        // The close runs from the event loop after the report's stack has unwound, and only if it
        // is still wanted and the window is not busy by then.
        QTimer::singleShot(0, p, [p] {
          if (p->closePending && !p->IsBusy())
            p->CloseWindow();
        });
      }
    }
  } hold(w);

  // Without a connection the database name is empty, and the title and summary show it blank.
  s.databaseName = w.db && w.connected ? w.db->GetDatabaseName() : QString();
  // The units must be set before the first drawing; a failure here ends the report with the job's
  // error.
  if (!SetPrinterThousandthsInch(s.job)) {
    m_error = s.job.ErrorText();
    return false;
  }
  s.Status(QStringLiteral("Printing title page"));
  // Each section runs only while the window is alive; its status text is shown either way.
  if (s.Alive())
    s.PrintTitlePage();
  s.Status(QStringLiteral("Retrieving data for tables. Please wait..."));
  if (s.Alive())
    s.PrintTable(KindTable);
  s.Status(QStringLiteral("Retrieving data for views. Please wait..."));
  if (s.Alive())
    s.PrintTable(KindView);
  s.Status(QStringLiteral("Retrieving data for procedures. Please wait..."));
  if (s.Alive())
    s.PrintProcedures();
  s.Status(QStringLiteral("Retrieving data types for the data source. Please wait..."));
  if (s.Alive())
    s.PrintDataTypes();
  if (s.Alive())
    s.PrintSummaryPage();
  // An abandoned report aborts the job and returns false with m_error left empty.
  if (!s.Alive()) {
    s.job.Abort();
    return false;
  }
  if (!s.job.EndDoc()) {
    m_error = s.job.ErrorText();
    return false;
  }
  return true;
}
