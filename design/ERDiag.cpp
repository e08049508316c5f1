/*
 * Implements the entity-relationship diagram dialog. It keeps a TERModel of table boxes and
 * relationships and paints it in diagram units (1000 to the inch), scaled by zoom and screen DPI
 * and shifted by the scroll position. Viewport mouse events become selection, group dragging,
 * rubber-band selection and two-click relationship drawing. Diagrams travel as whole byte buffers:
 * loading reads a size-capped file into memory before parsing, and saving serializes to memory
 * before an atomic write. Tables arrive as WM_ADD_TABLE messages handled in WndProc, and
 * connections opened by Reconnect stay owned by the window until it closes.
 */
#include "design/ERDiag.h"

#include "app/ScriptW.h"
#include "core/Glob.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "design/NewTable.h"
#include "design/TableRef.h"
#include "design/pikTable.h"
#include "export/Forprint.h"
#include "platform/Files.h"
#include "platform/Prompts.h"
#include "ui_ERDiag.h"

#include <QBuffer>
#include <QClipboard>
#include <QColorDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

namespace {

// Cap on a diagram file's size, passed to ReadFileLimited when opening: 256 << 20 is 268,435,456
// bytes.
constexpr qint64 MaxDiagramFile = 256ll << 20;
// Window title prefix; the file name is appended after each successful load or save.
const QString Caption = QStringLiteral("Entity/Relationship diagram - ");

// Colours are stored as a quint32 with red in the lowest byte, green in the next and blue in the
// third, so 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF. ToBGR packs the other way, so
// FromBGR(ToBGR(c)) keeps the RGB of c and drops alpha.
QColor FromBGR(quint32 c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
quint32 ToBGR(const QColor& c) { return quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16; }
// A QRect built from two corners counts both as inside, so a TERRect from 0 to 100 becomes a QRect
// 101 units wide.
QRect ToQRect(const TERRect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)); }

} // namespace

TfrmERDiagram::TfrmERDiagram(QWidget* owner, TDBPlugin* plugin, TDirectDB* db)
    : QDialog(owner), ui(new Ui::TfrmERDiagram) {
  Init(plugin, db);
}

// With no connection, the delayed picker in Init never opens.
TfrmERDiagram::TfrmERDiagram(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmERDiagram) { Init(nullptr, nullptr); }

void TfrmERDiagram::Init(TDBPlugin* plugin, TDirectDB* db) {
  ui->setupUi(this);
  Model.Connection = db;
  Model.Plugin = plugin;
  // The model measures text with the same bold box font that DrawDiagram builds its own measurer
  // from, so sizes computed in the model match the drawing.
  Model.Measure = [this](const QString& s) {
    const QFontMetrics m(BoxFont());
    return QSize(m.horizontalAdvance(s), m.height());
  };
  QStyle* st = style();
  ui->btnExit->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));
  ui->btnSave->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
  ui->btnOpen->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
  ui->btnPrint->setIcon(st->standardIcon(QStyle::SP_FileDialogContentsView));
  ui->btnCopy->setIcon(st->standardIcon(QStyle::SP_FileDialogDetailedView));
  ui->btnArrow->setIcon(st->standardIcon(QStyle::SP_ArrowUp));
  ui->btnAddTable->setIcon(st->standardIcon(QStyle::SP_FileDialogNewFolder));
  ui->btnAddRelation->setIcon(st->standardIcon(QStyle::SP_CommandLink));
  ui->btnZoomIn->setText(QStringLiteral("+"));
  ui->btnZoomOut->setText(QStringLiteral("\u2212"));
  for (QToolButton* b : {ui->btnArrow, ui->btnAddTable, ui->btnAddRelation, ui->btnZoomIn, ui->btnZoomOut})
    b->setFixedSize(31, 31);
  // Panel 0 shows the pointer's diagram coordinates, panel 1 the zoom step count and panel 2
  // messages. A width of 0 here means no fixed width and stretch 1, so panel 2 takes the rest of
  // the bar.
  const int widths[] = {125, 125, 0};
  for (int i = 0; i < 3; ++i) {
    m_panels[i] = new QLabel(this);
    if (widths[i])
      m_panels[i]->setFixedWidth(widths[i]);
    ui->stbMain->addWidget(m_panels[i], widths[i] ? 0 : 1);
  }
  SetBackColor(Model.Settings.BackColor);
  // The scroll-bar values are read only by ScrollOrigin, which treats each step as a hundredth of
  // a viewport. The range 0..10000 therefore reaches up to 100 viewports of diagram, and every
  // change repaints.
  for (QScrollBar* bar : {ui->scrMain->horizontalScrollBar(), ui->scrMain->verticalScrollBar()}) {
    bar->setRange(0, 10000);
    bar->setSingleStep(8);
    connect(bar, &QScrollBar::valueChanged, this, [this] { Repaint(); });
  }
  // The dialog filters the viewport's paint and mouse events instead of subclassing it. Mouse
  // tracking delivers moves with no button held, which the coordinate readout and relationship row
  // highlighting need. The opaque flag fits a paint handler that fills the whole viewport first.
  ui->scrMain->viewport()->installEventFilter(this);
  ui->scrMain->viewport()->setMouseTracking(true);
  ui->scrMain->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  ui->pnlBackColor->installEventFilter(this);
  // The open and save dialogs share extension, filter and owner; only the save one is marked as a
  // save dialog.
  dlgSave.Kind = TFileDialogKind::Save;
  dlgSave.DefaultExt = dlgOpen.DefaultExt = QStringLiteral("ker");
  dlgSave.Filter = dlgOpen.Filter = QStringLiteral("Korvel ER Diagram|*.ker");
  dlgSave.Owner = dlgOpen.Owner = this;

  connect(ui->btnExit, &QToolButton::clicked, this, &QDialog::accept);
  connect(ui->btnSave, &QToolButton::clicked, this, &TfrmERDiagram::SaveDiagram);
  connect(ui->btnOpen, &QToolButton::clicked, this, &TfrmERDiagram::OpenDiagram);
  connect(ui->btnPrint, &QToolButton::clicked, this, &TfrmERDiagram::btnPrintClick);
  connect(ui->btnCopy, &QToolButton::clicked, this, &TfrmERDiagram::CopyToClipboard);
  connect(ui->btnArrow, &QToolButton::clicked, this, &TfrmERDiagram::btnArrowClick);
  connect(ui->btnAddTable, &QToolButton::clicked, this, &TfrmERDiagram::btnAddTableClick);
  connect(ui->btnAddRelation, &QToolButton::clicked, this, &TfrmERDiagram::btnAddRelationClick);
  connect(ui->btnZoomIn, &QToolButton::clicked, this, [this] { Zoom(true); });
  connect(ui->btnZoomOut, &QToolButton::clicked, this, [this] { Zoom(false); });
  connect(ui->Delete1, &QAction::triggered, this, [this] { DeleteSelection(true); });
  connect(ui->DROPTableFromDatabase1, &QAction::triggered, this, &TfrmERDiagram::DropSelectedTables);
  connect(ui->GenerateCREATETABLEStatement1, &QAction::triggered, this, &TfrmERDiagram::GenerateCreateScript);
  connect(ui->CreateNewTable1, &QAction::triggered, this, &TfrmERDiagram::CreateNewTable1Click);
  connect(ui->SelectAll1, &QAction::triggered, this, &TfrmERDiagram::SelectAll);
  connect(ui->SendToBack1, &QAction::triggered, this, &TfrmERDiagram::SendToBack1Click);
  connect(ui->BringToFront1, &QAction::triggered, this, &TfrmERDiagram::BringToFront1Click);
  connect(ui->ppmDumpStateToLog, &QAction::triggered, this, &TfrmERDiagram::DumpState);
  // Toggling any display option copies all three states into the model settings and repaints.
  for (QAction* a : {ui->mnuShowPKFK, ui->mnuShowDataTypes, ui->mnuShowFieldNamesforRelationships})
    connect(a, &QAction::toggled, this, [this] {
      SyncOptions();
      Repaint();
    });
  // The menu is rebuilt on each request from the dialog's own actions; the dump action appears
  // only in debug mode.
  connect(ui->scrMain, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    QMenu menu(this);
    menu.addActions({ui->SendToBack1, ui->BringToFront1, ui->Delete1, ui->SelectAll1});
    menu.addSeparator();
    menu.addActions({ui->CreateNewTable1, ui->GenerateCREATETABLEStatement1, ui->DROPTableFromDatabase1});
    menu.addSeparator();
    QMenu* options = menu.addMenu(QStringLiteral("Options"));
    options->addActions({ui->mnuShowPKFK, ui->mnuShowDataTypes, ui->mnuShowFieldNamesforRelationships});
    if (DebugMode)
      menu.addAction(ui->ppmDumpStateToLog);
    menu.exec(ui->scrMain->mapToGlobal(p));
  });

  // The timeout can only be handled once an event loop runs, such as the one exec() starts in Run.
  // The picker then opens only if a connection is set.
  tmrMain.setSingleShot(true);
  tmrMain.setInterval(500);
  connect(&tmrMain, &QTimer::timeout, this, [this] {
    if (Model.Connection)
      ShowPicker();
  });
  tmrMain.start();
}

TfrmERDiagram::~TfrmERDiagram() {
  // Members are destroyed in reverse declaration order, so m_ownDBs would go before Model.
  // Clearing the model here empties it while the owned connections still exist.
  Model.Clear();
  delete ui;
}

void TfrmERDiagram::Run(QWidget* owner, TDBPlugin* plugin, TDirectDB* db) {
  // Stack-allocated: exec() blocks until the dialog closes, and the window and any connections it
  // opened are destroyed on return.
  TfrmERDiagram w(owner, plugin, db);
  w.exec();
}

// ---- Coordinates --------------------------------------------------------------------------------

double TfrmERDiagram::Scale() const {
  // Gives pixels per diagram unit. Units are 1000 to the inch, so zoom 1 at 96 dpi gives 0.096,
  // and one pixel covers about 10.4 units. A zero or negative dpi falls back to 96.
  const int dpi = ui->scrMain->viewport()->logicalDpiX() > 0 ? ui->scrMain->viewport()->logicalDpiX() : 96;
  return double(Model.Settings.Zoom) * dpi / 1000.0;
}

// Each scroll step is one hundredth of the viewport measured in diagram units. For example, 800 px
// wide at scale 0.096 with the bar at 50 puts the left edge at int(8333.33 * 50 / 100) = 4166.
QPoint TfrmERDiagram::ScrollOrigin() const {
  const double s = Scale();
  const QSize v = ui->scrMain->viewport()->size();
  return {int(v.width() / s * ui->scrMain->horizontalScrollBar()->value() / 100),
          int(v.height() / s * ui->scrMain->verticalScrollBar()->value() / 100)};
}

// Inverse of ToPixel only up to truncation: both round toward zero, so a round trip can drift by
// one unit or one pixel.
QPoint TfrmERDiagram::ToDiagram(QPoint pixel) const {
  const double s = Scale();
  return QPoint(int(pixel.x() / s), int(pixel.y() / s)) + ScrollOrigin();
}

QPoint TfrmERDiagram::ToPixel(QPoint diagram) const {
  const double s = Scale();
  const QPoint v = diagram - ScrollOrigin();
  return {int(v.x() * s), int(v.y() * s)};
}

// ---- Painting -----------------------------------------------------------------------------------

TERDisplayOptions TfrmERDiagram::Options() const {
  // Per-drawing options read straight from the menus and the relationship button. They carry the
  // pointer in diagram units, which TrackRow uses to pick a highlighted row while a relationship
  // is drawn.
  TERDisplayOptions o;
  o.ShowKeys = ui->mnuShowPKFK->isChecked();
  o.ShowDataTypes = ui->mnuShowDataTypes->isChecked();
  o.TrackPointer = ui->btnAddRelation->isChecked();
  o.ShowFieldNames = ui->mnuShowFieldNamesforRelationships->isChecked();
  o.PointerX = m_pointer.x();
  o.PointerY = m_pointer.y();
  return o;
}

// Unlike Options, this stores the menu states in the model settings. SaveToFile writes them and
// LoadFile puts them back into the menus; AddTable also calls it before the model places a table.
void TfrmERDiagram::SyncOptions() {
  Model.Settings.ShowKeys = ui->mnuShowPKFK->isChecked();
  Model.Settings.ShowDataTypes = ui->mnuShowDataTypes->isChecked();
  Model.Settings.ShowFieldNames = ui->mnuShowFieldNamesforRelationships->isChecked();
}

QFont TfrmERDiagram::BoxFont() const {
  // 1000 units to the inch: the screen font of 10 pixels at 96 pixels per inch.
  const int fontSize = int(1000.0 / 96 * 10);
  // Worked through: the text size is 104 units, and 104 * 96 / 72 in integer arithmetic gives 138
  // as the pixel size. This is read as diagram units because the painter is scaled.
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(fontSize * 96 / 72);
  font.setBold(true);
  return font;
}

void TfrmERDiagram::DrawDiagram(QPainter& p) {
  // Extent is rebuilt from zero on each call as the furthest right and bottom box edge.
  // DiagramImage and printing read it after a preliminary draw.
  Model.Extent = QPoint(0, 0);
  const QFont font = BoxFont();
  const QFontMetrics boldMetrics(font);
  const TTextMeasurer measure = [&](const QString& s) {
    return QSize(boldMetrics.horizontalAdvance(s), boldMetrics.height());
  };
  const TERDisplayOptions opt = Options();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);

  // First pass: each box is sized with CalcSize before its rectangle is read, and its grey shadow
  // is drawn 40 units down and right. All shadows come before any line or box, so no shadow lands
  // on a box.
  for (TTableRect* b : Model.Boxes()) {
    b->CalcSize(measure, opt);
    const TERRect r = b->GetRect();
    p.setPen(QColor(192, 192, 192));
    p.setBrush(QColor(192, 192, 192));
    p.drawRect(ToQRect(r).translated(40, 40));
    Model.LastBoxRect = r;
    Model.Extent = QPoint(qMax(Model.Extent.x(), r.right), qMax(Model.Extent.y(), r.bottom));
  }

  QFont plain = font;
  plain.setBold(false);
  // Second pass: a selected relationship gets a solid pen 20 diagram units wide, and the others a
  // dashed width-0 pen, which Qt draws one pixel wide at any zoom. Only Visible segments among the
  // first n returned by CalculateLines are drawn.
  for (TRelationLineCollection* rel : Model.Relations()) {
    const int n = rel->CalculateLines();
    const bool selected = rel == Model.SelectedRelation;
    QPen pen(Qt::black, selected ? 20 : 0, selected ? Qt::SolidLine : Qt::DashLine);
    p.setPen(pen);
    for (int i = 0; i < n; ++i)
      if (rel->Lines[i].Visible)
        p.drawLine(rel->Lines[i].Start, rel->Lines[i].End);
    p.setPen(QPen(Qt::black, 0));
    // The label sits 10 units below the midpoint of the middle segment (Lines[1] when there are
    // three) in an unclipped 40-unit box. Its font is 75% of the plain size, so 138 becomes 103.
    if (opt.ShowFieldNames && !rel->Label().trimmed().isEmpty()) {
      QFont small = plain;
      small.setPixelSize(plain.pixelSize() * 75 / 100);
      p.setFont(small);
      const TRelationLine& l = rel->Lines[n / 2];
      const QPoint c(l.Start.x() + (l.End.x() - l.Start.x()) / 2, l.Start.y() + (l.End.y() - l.Start.y()) / 2);
      p.drawText(QRect(c.x() - 20, c.y() + 10, 40, 10), Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip,
                 rel->Label());
    }
    // The child end is a filled black ellipse and the parent end a white four-point polygon, drawn
    // after the lines so they sit on top.
    p.setBrush(Qt::black);
    p.drawEllipse(ToQRect(rel->ChildMarker()));
    const auto d = rel->ParentMarker();
    p.setBrush(Qt::white);
    p.drawPolygon(d.data(), 4);
  }

  // Third pass draws boxes in Boxes() order, so a later box covers an earlier one and the lines
  // beneath it.
  for (TTableRect* b : Model.Boxes()) {
    const TERRect r = b->GetRect();
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::white);
    p.drawRect(ToQRect(r));
    // The row TrackRow returns is drawn bold red. Otherwise, when keys are shown, a row whose
    // KeyKind has bit 1 set is bold and underlined. Baselines are the row top plus the font
    // ascent, since drawText at a point places the baseline there.
    const int tracked = b->TrackRow(opt);
    for (int i = 0; i < b->ColumnCount(); ++i) {
      const TERRect row = b->RowRect(i);
      QFont f = plain;
      QColor color = Qt::black;
      if (i == tracked) {
        f.setBold(true);
        color = Qt::red;
      } else if (opt.ShowKeys && (b->KeyKind(i) & 1)) {
        f.setBold(true);
        f.setUnderline(true);
      }
      p.setFont(f);
      p.setPen(color);
      p.drawText(QPoint(row.left, row.top + QFontMetrics(f).ascent()), b->RowText(i, opt));
    }
    const TERRect t = b->TitleRect();
    p.setFont(plain);
    const QString title = b->TitleText();
    // A selected box shows its title inverted: white text on a black fill as wide and tall as the
    // title text.
    if (Model.IsSelected(b)) {
      const QFontMetrics fm(plain);
      p.fillRect(QRect(t.left, t.top, fm.horizontalAdvance(title), fm.height()), Qt::black);
      p.setPen(Qt::white);
    } else {
      p.setPen(Qt::black);
    }
    p.drawText(QPoint(t.left, t.top + QFontMetrics(plain).ascent()), title);
    Model.LastBoxRect = r;
  }
}

bool TfrmERDiagram::eventFilter(QObject* watched, QEvent* e) {
  // Any mouse release on the colour swatch opens the colour dialog and is consumed.
  if (watched == ui->pnlBackColor && e->type() == QEvent::MouseButtonRelease) {
    pnlBackColorClick();
    return true;
  }
  // Everything below concerns the viewport only; other watched objects get the default handling.
  if (watched != ui->scrMain->viewport())
    return QDialog::eventFilter(watched, e);
  switch (e->type()) {
  case QEvent::Paint: {
    QPainter p(ui->scrMain->viewport());
    p.fillRect(ui->scrMain->viewport()->rect(), FromBGR(Model.Settings.BackColor));
    // The painter is scaled to pixels per unit and shifted by the scroll origin. DrawDiagram and
    // the band, both in diagram units, therefore land where ToPixel would put them.
    const double s = Scale();
    p.scale(s, s);
    p.translate(-ScrollOrigin());
    DrawDiagram(p);
    // The band is normalized because the drag may run up or left of the press point.
    if (m_band) {
      p.setPen(QPen(Qt::black, 0, Qt::DotLine));
      p.setBrush(Qt::NoBrush);
      p.drawRect(m_bandRect.normalized());
    }
    return true;
  }
  case QEvent::MouseButtonPress: {
    auto* m = static_cast<QMouseEvent*>(e);
    if (m->button() == Qt::RightButton)
      return false; // the popup menu
    scrMainMouseDown(m->position().toPoint(), m->modifiers());
    return true;
  }
  // Moves and releases are always consumed; a release of any button ends a drag or a band.
  case QEvent::MouseMove:
    scrMainMouseMove(static_cast<QMouseEvent*>(e)->position().toPoint());
    return true;
  case QEvent::MouseButtonRelease:
    scrMainMouseUp();
    return true;
  default:
    return QDialog::eventFilter(watched, e);
  }
}

// update() only schedules a paint, and Qt merges pending requests, so several calls in a row cost
// one paint.
void TfrmERDiagram::Repaint() { ui->scrMain->viewport()->update(); }

// ---- Tables -------------------------------------------------------------------------------------

void TfrmERDiagram::AddTable(const QString& owner, const QString& name) {
  SyncOptions();
  const double s = Scale();
  // The model gets the visible width in diagram units: 800 px at scale 0.096 gives 8333.
  Model.AddTable(owner, name, int(ui->scrMain->viewport()->width() / s));
  Repaint();
}

void TfrmERDiagram::ShowPicker() {
  TfrmPickTables picker(this);
  // The picker gets this window as the target for the tables it adds.
  picker.Execute(Model.Connection, this, true);
}

void TfrmERDiagram::btnAddTableClick() {
  if (!Model.Connection) {
    ShowError(QStringLiteral("You are not connected to a database. Cannot add a table"));
    return;
  }
  // A connection that has lost its link is replaced without storing login settings; if the
  // reconnect fails, the click ends with no message.
  if (!Model.Connection->IsConnected() && !Reconnect(QString(), QString(), false))
    return;
  ShowPicker();
}

bool TfrmERDiagram::Reconnect(const QString& dsn, const QString& user, bool storeLogin) {
  // Login settings are written only when asked, and only for non-null strings; a null dsn or user
  // leaves the stored value alone.
  if (storeLogin) {
    if (!dsn.isNull())
      WriteSetting(QStringLiteral("DSN"), dsn);
    if (!user.isNull())
      WriteSetting(QStringLiteral("User"), user);
  }
  // A failed connection is freed by the unique_ptr on return, and the model keeps its old
  // connection. A successful one replaces Model.Connection, while earlier owned ones stay in
  // m_ownDBs until the window closes.
  auto db = std::make_unique<TDirectDB>(this, false);
  if (!db->IsConnected())
    return false;
  db->SetSilent(true);
  Model.Connection = db.get();
  m_ownDBs.push_back(std::move(db));
  return true;
}

// ---- Mouse --------------------------------------------------------------------------------------

void TfrmERDiagram::scrMainMouseDown(QPoint pixel, Qt::KeyboardModifiers mods) {
  // In relationship mode a press only picks the master or detail table; no selection or drag
  // starts.
  if (ui->btnAddRelation->isChecked()) {
    AddRelationClick(pixel);
    return;
  }
  m_mouseDown = true;
  m_press = pixel;
  const QPoint d = ToDiagram(pixel);
  // Pressing an already selected box keeps the selection and snapshots every selected rectangle,
  // so the group moves together. Pressing another box selects it alone, or adds it when Shift is
  // held.
  if (TTableRect* box = Model.FindTableAt(d.x(), d.y())) {
    if (Model.IsSelected(box)) {
      for (TSelectedTable& s : Model.Selection())
        s.Rect = s.Box->GetRect();
    } else {
      if (!(mods & Qt::ShiftModifier))
        Model.Selection().clear();
      Model.Selection().append({box, box->GetRect()});
    }
    Model.SelectedRelation = nullptr;
  } else {
    // On empty space the selection is cleared and a relationship under the pointer is selected. If
    // there is none, a band starts at the press point in diagram units.
    Model.Selection().clear();
    Model.SelectedRelation = Model.FindRelationAt(d.x(), d.y());
    if (!Model.SelectedRelation) {
      m_band = true;
      m_bandRect = QRect(d, d);
    }
  }
  Repaint();
}

void TfrmERDiagram::scrMainMouseMove(QPoint pixel) {
  // Each selected box moves from its snapshot by the total travel in units, so rounding does not
  // accumulate; 48 px at scale 0.096 is 500 units. The early return leaves the pointer readout
  // untouched during a drag.
  if (m_mouseDown && !Model.Selection().isEmpty()) {
    const double s = Scale();
    const QPoint travel(int((pixel.x() - m_press.x()) / s), int((pixel.y() - m_press.y()) / s));
    for (TSelectedTable& e : Model.Selection())
      e.Box->SetRect({e.Rect.left + travel.x(), e.Rect.top + travel.y(), e.Rect.right + travel.x(),
                      e.Rect.bottom + travel.y()});
    Repaint();
    return;
  }
  // Reached with no selection, which includes every band drag, since starting a band clears the
  // selection.
  m_pointer = ToDiagram(pixel);
  SetStatus(0, QStringLiteral("X = %1, Y = %2").arg(m_pointer.x()).arg(m_pointer.y()));
  if (m_band) {
    m_bandRect.setBottomRight(m_pointer);
    Repaint();
  }
  // In relationship mode every box recomputes its highlighted row from the new pointer.
  if (ui->btnAddRelation->isChecked()) {
    const TERDisplayOptions opt = Options();
    for (TTableRect* b : Model.Boxes())
      b->TrackRow(opt);
    Repaint();
  }
}

void TfrmERDiagram::scrMainMouseUp() {
  m_mouseDown = false;
  if (!m_band)
    return;
  // A box joins only when all four edges lie strictly inside the band; boxes touching or crossing
  // it, or already selected, are skipped. The walk runs from the last box down, so new entries are
  // appended in reverse box order.
  const QRect band = m_bandRect.normalized();
  const auto& boxes = Model.Boxes();
  for (qsizetype i = boxes.size() - 1; i >= 0; --i) {
    const TERRect r = boxes[i]->GetRect();
    if (band.left() < r.left && r.left < band.right() && band.top() < r.top && r.top < band.bottom() &&
        band.left() < r.right && r.right < band.right() && band.top() < r.bottom && r.bottom < band.bottom() &&
        !Model.IsSelected(boxes[i]))
      Model.Selection().append({boxes[i], r});
  }
  m_band = false;
  Repaint();
}

void TfrmERDiagram::keyReleaseEvent(QKeyEvent* e) {
  // The user is asked before removal, and the base handler still sees the key.
  if (e->key() == Qt::Key_Delete)
    DeleteSelection(true);
  QDialog::keyReleaseEvent(e);
}

// ---- Zoom, open, save ---------------------------------------------------------------------------

void TfrmERDiagram::Zoom(bool in) {
  float& f = Model.Settings.Zoom;
  // Above 1 the factor moves in steps of 0.125; at or below 1 it is multiplied by 8/7 or 7/8. Each
  // step therefore undoes the opposite one: 1 → 0.875 → 1 and 1 → 1.125 → 1. ZoomSteps counts net
  // steps for panel 1.
  if (in) {
    ++Model.Settings.ZoomSteps;
    f = f >= 1.0f ? f + 0.125f : f * 8.0f / 7.0f;
  } else {
    --Model.Settings.ZoomSteps;
    f = f > 1.0f ? f - 0.125f : f * 0.875f;
  }
  Repaint();
  SetStatus(1, QStringLiteral("Zoom factor ") + QString::number(Model.Settings.ZoomSteps));
}

bool TfrmERDiagram::OpenDiagram() {
  const QString name = PromptFile(dlgOpen);
  // An empty name means the prompt was cancelled.
  if (name.isEmpty())
    return false;
  return LoadFile(name);
}

bool TfrmERDiagram::LoadFile(const QString& fileName) {
  QByteArray bytes;
  QString error;
  if (!ReadFileLimited(fileName, MaxDiagramFile, bytes, error)) {
    ShowMessage(QStringLiteral("Unable to read file ") + fileName);
    return false;
  }
  QBuffer buf(&bytes);
  buf.open(QIODevice::ReadOnly);
  bool ok = false;
  // The callback lets the file's stored DSN and user open a connection through Reconnect, which
  // also stores them as login settings; it yields nullptr when that fails.
  const int n = Model.LoadFromFile(
      buf, [this](const QString& dsn, const QString& user) { return Reconnect(dsn, user) ? Model.Connection : nullptr; },
      &ok);
  // Without blockers, the first setChecked would fire SyncOptions. That would copy the two menus
  // not yet updated back into Settings, overwriting the values just loaded.
  const QSignalBlocker b1(ui->mnuShowPKFK), b2(ui->mnuShowDataTypes), b3(ui->mnuShowFieldNamesforRelationships);
  ui->mnuShowPKFK->setChecked(Model.Settings.ShowKeys);
  ui->mnuShowDataTypes->setChecked(Model.Settings.ShowDataTypes);
  ui->mnuShowFieldNamesforRelationships->setChecked(Model.Settings.ShowFieldNames);
  // The swatch, zoom readout and view follow the model settings even when loading fails; only a
  // successful load takes the file name.
  SetBackColor(Model.Settings.BackColor);
  SetStatus(1, QStringLiteral("Zoom factor ") + QString::number(Model.Settings.ZoomSteps));
  Repaint();
  if (!ok) {
    SetStatus(2, QStringLiteral("Reading ") + QFileInfo(fileName).fileName() +
                     QStringLiteral(" failed. Total bytes read: ") + QString::number(n));
    return false;
  }
  FileName = fileName;
  setWindowTitle(Caption + FileName);
  SetStatus(2, QStringLiteral("Total bytes read: ") + QString::number(n));
  return true;
}

bool TfrmERDiagram::SaveDiagram() {
  QString name = FileName;
  // A diagram that already has a file name is saved over it without a prompt.
  if (name.isEmpty()) {
    name = PromptFile(dlgSave);
    if (name.isEmpty())
      return false;
  }
  return SaveFile(name);
}

bool TfrmERDiagram::SaveFile(const QString& fileName) {
  // The menu states go into the settings first so the file holds them. The save counts as failed
  // when the returned count differs from the buffer size, before the file is touched.
  SyncOptions();
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  const int n = Model.SaveToFile(buf);
  QString error;
  if (n != bytes.size() || !WriteFileAtomic(fileName, bytes, TFileAccess::Public, error)) {
    DebugLog(QStringLiteral("Saving ") + fileName + QStringLiteral(" failed: ") + error);
    // The message depends only on whether a file of that name already exists.
    if (QFileInfo::exists(fileName))
      ShowError(QStringLiteral("Could not overwrite the data file. Make sure it is not opened by any other application"));
    else
      ShowMessage(QStringLiteral("Unable to create file."));
    SetStatus(2, QString());
    return false;
  }
  FileName = fileName;
  setWindowTitle(Caption + FileName);
  SetStatus(2, QStringLiteral("File successfully saved. Total bytes written: ") + QString::number(n));
  return true;
}

// ---- Commands -----------------------------------------------------------------------------------

void TfrmERDiagram::btnAddRelationClick() {
  ui->btnAddRelation->setChecked(true);
  // Entering relationship mode drops any half-chosen master, so the next click starts a new
  // relationship.
  Model.CancelAddRelation();
  setCursor(Qt::PointingHandCursor);
  SetStatus(2, QStringLiteral("Select a table. This will be the master table in the relationship"));
}

void TfrmERDiagram::btnArrowClick() {
  Model.CancelAddRelation();
  unsetCursor();
  SetStatus(2, QString());
  ui->btnArrow->setChecked(true);
  Repaint();
}

void TfrmERDiagram::AddRelationClick(QPoint pixel) {
  const QPoint d = ToDiagram(pixel);
  TTableRect* box = Model.FindTableAt(d.x(), d.y());
  if (!Model.Master()) {
    // A box without a highlighted row offers no column: the click counts as beside it.
    if (!Model.ChooseMaster(box)) {
      ShowInfo(QStringLiteral("Please select the master table for a master detail relationship"));
      return;
    }
    SetStatus(2, QStringLiteral("Select another table. This will be the detail table in the relationship"));
    return;
  }
  // Once a detail is accepted, btnArrowClick leaves relationship mode.
  if (!Model.ChooseDetail(box)) {
    ShowInfo(QStringLiteral("Please select the detail table for a master detail relationship"));
    return;
  }
  btnArrowClick();
}

void TfrmERDiagram::DeleteSelection(bool ask) {
  // Selected boxes take precedence over a selected relationship. ask applies only to boxes; the
  // relationship branch always confirms.
  if (!Model.Selection().isEmpty()) {
    if (ask && !Confirm(QStringLiteral("This will delete the selected table from the model. It will not delete it "
                                       "from the database. Are you sure?")))
      return;
    Model.DeleteSelectedBoxes();
    Repaint();
  } else if (Model.SelectedRelation) {
    if (!Confirm(QStringLiteral("This will delete the selected relationship from the model. Are you sure?")))
      return;
    Model.DeleteRelation(Model.SelectedRelation);
    Model.SelectedRelation = nullptr;
    Repaint();
  }
}

void TfrmERDiagram::DropSelectedTables() {
  if (!Confirm(QStringLiteral("WARNING: This will permanently delete the selected table(s) from the database. You "
                              "cannot UNDO this operation. Are you sure?")))
    return;
  int dropped = 0;
  auto& sel = Model.Selection();
  // Walks from the end so removeAt does not shift entries still to be visited. A table whose DROP
  // fails, or every table when there is no connection, leaves the selection, so
  // DeleteSelection(false) then removes only dropped tables from the model.
  for (qsizetype i = sel.size() - 1; i >= 0; --i) {
    TDBTable* t = sel[i].Box->GetTable();
    if (Model.Connection && Model.Connection->ExecSQL(t->getDropTableScript(false))) {
      ++dropped;
      continue;
    }
    sel.removeAt(i);
    // Each error record the connection reports is shown as a separate message.
    if (Model.Connection)
      for (const TDBErrorRecord& e : Model.Connection->GetErrorList())
        ShowError(e.message);
  }
  DeleteSelection(false);
  if (dropped > 0)
    ShowInfo(QString::number(dropped) + QStringLiteral(" table(s) successfully deleted"));
}

void TfrmERDiagram::GenerateCreateScript() {
  if (Model.Selection().isEmpty()) {
    ShowInfo(QStringLiteral("Please select one or more tables for which you want to generate the script."));
    return;
  }
  TfrmSQLScript script(this);
  script.ShowScript(QStringLiteral("CREATE TABLE statement"), Model.CreateScript());
}

void TfrmERDiagram::CreateNewTable1Click() {
  // With no connection at all, a new one is opened and its login stored; the new-table dialog gets
  // this window as its target.
  if (!Model.Connection && !Reconnect(QString(), QString()))
    return;
  TfrmNewTable::Run(this, Model.Connection, Model.Plugin, this);
}

void TfrmERDiagram::SelectAll() {
  Model.SelectAll();
  Repaint();
}

void TfrmERDiagram::SendToBack1Click() {
  Model.SendToBack();
  Repaint();
}

void TfrmERDiagram::BringToFront1Click() {
  Model.BringToFront();
  Repaint();
}

void TfrmERDiagram::pnlBackColorClick() {
  const QColor c = QColorDialog::getColor(FromBGR(Model.Settings.BackColor), this);
  // An invalid colour means the dialog was cancelled, and the old background stays.
  if (!c.isValid())
    return;
  SetBackColor(ToBGR(c));
  Repaint();
}

void TfrmERDiagram::SetBackColor(quint32 bgr) {
  // The model and swatch change together; callers repaint the viewport themselves.
  Model.Settings.BackColor = bgr;
  QPalette pal = ui->pnlBackColor->palette();
  pal.setColor(QPalette::Window, FromBGR(bgr));
  ui->pnlBackColor->setPalette(pal);
}

QImage TfrmERDiagram::DiagramImage() {
  // Size the boxes first: the extent is that of the latest drawing.
  QImage probe(1, 1, QImage::Format_RGB32);
  {
    QPainter p(&probe);
    DrawDiagram(p);
  }
  // The image is the extent at the current scale plus 10 pixels, so an extent of 5000 by 3000 at
  // 0.096 gives 490 by 298. It starts at the diagram origin, ignores scrolling, and has a white
  // background rather than the chosen one.
  const double s = Scale();
  QImage image(int(Model.Extent.x() * s) + 10, int(Model.Extent.y() * s) + 10, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.scale(s, s);
  DrawDiagram(p);
  return image;
}

void TfrmERDiagram::CopyToClipboard() { QGuiApplication::clipboard()->setImage(DiagramImage()); }

// Prints the diagram at its zoom across as many pages as it needs: each page shows the next
// printable-area-sized piece of the diagram, row by row; the pages carry no background fill.
void TfrmERDiagram::btnPrintClick() {
  // If the print prompt is cancelled or EnsurePrintTarget refuses, printing ends quietly; a failed
  // BeginDoc shows the job's error.
  if (!PromptPrint(this, &Printer()) || !EnsurePrintTarget(this))
    return;
  TPrintJob job(Printer(), windowTitle());
  if (!job.BeginDoc()) {
    ShowMessage(job.ErrorText());
    return;
  }
  // A zero or negative zoom is treated as 1 for printing.
  const double zoom = ZoomFactor() > 0 ? ZoomFactor() : 1.0;
  if (ZoomFactor() != 1.0f)
    qDebug("Zoom factor is not 1");
  QPainter& p = job.Painter();
  // Device pixels per diagram unit (1000 units to the inch) at this zoom, and the printable area
  // in diagram units.
  const double sx = job.ResolutionX() / 1000.0 * zoom;
  const double sy = job.ResolutionY() / 1000.0 * zoom;
  const QRect area = p.viewport();
  // A 600 dpi printer at zoom 1 gives 0.6 device pixels per unit, so a printable area 4800 pixels
  // wide holds 8000 units.
  const double pageWidth = area.width() / sx;
  const double pageHeight = area.height() / sy;
  // The extent as the last drawing measured it: drawn once off the page first.
  {
    QImage scratch(1, 1, QImage::Format_ARGB32);
    QPainter measure(&scratch);
    DrawDiagram(measure);
  }
  // An extent of 12000 units over 8000-unit pages gives int(1.5) + 1 = 2 columns; an exact
  // multiple such as 16000 still adds a third.
  const int across = pageWidth > 0 ? int(Model.Extent.x() / pageWidth) + 1 : 1;
  const int down = pageHeight > 0 ? int(Model.Extent.y() / pageHeight) + 1 : 1;
  for (int j = 0; j < down; ++j)
    for (int k = 0; k < across; ++k) {
      // Each page after the first needs NewPage. The page is scaled to device pixels and shifted
      // by its column and row, inside save and restore so the transforms do not pile up.
      if ((j > 0 || k > 0) && !job.NewPage())
        break;
      p.save();
      p.scale(sx, sy);
      p.translate(-k * pageWidth, -j * pageHeight);
      DrawDiagram(p);
      p.restore();
    }
  if (!job.EndDoc())
    ShowMessage(job.ErrorText());
}

void TfrmERDiagram::DumpState() {
  if (DebugMode)
    DebugLog(Model.DumpState());
}

// The panel must be 0, 1 or 2, the three labels Init creates.
void TfrmERDiagram::SetStatus(int panel, const QString& text) { m_panels[panel]->setText(text); }

QString TfrmERDiagram::StatusText(int panel) const { return m_panels[panel]->text(); }

qintptr TfrmERDiagram::WndProc(TMessage& msg, bool& handled) {
  handled = true;
  // WM_ADD_TABLE carries the owner and table name, unpacked by AddTableRef. Other messages set
  // handled to false so the caller can pass them on, and the return value is 0 in every case.
  if (msg.Msg == WM_ADD_TABLE) {
    const TTableRef t = AddTableRef(msg);
    AddTable(t.Owner, t.Name);
  }
  else if (msg.Msg == WM_REPAINT_DIAGRAM)
    Repaint();
  else
    handled = false;
  return 0;
}

// Message events go to DispatchMessageEvent first; the base dialog handles the event only when
// DispatchMessageEvent returns false.
bool TfrmERDiagram::event(QEvent* e) { return DispatchMessageEvent(e) || QDialog::event(e); }
