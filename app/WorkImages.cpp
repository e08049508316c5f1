/*
 * Builds the main image list: the first call to MainImage paints an icon for every index from 0 to
 * ImageCount - 1 and caches them, and later calls return references to those cached icons. make
 * renders one index at 16 and at 32 pixels by scaling the painter, so paint and its helpers always
 * draw on a 16 x 16 grid. paint chooses a picture by index. folder, grid, letter, shape, bolt and
 * document are shared drawings that several indexes reuse with different colours.
 */
#include "app/WorkImages.h"

#include <QPainter>
#include <QPixmap>

#include <array>

namespace {

// Each picture is drawn on a 16 x 16 grid and painted at 16 and 32 pixels.
void folder(QPainter& p, const QColor& c) {
  // The tab is drawn first and slightly darker. The body drawn next starts at y 5.0, so it covers
  // the lower part of the tab, which spans 3.5 to 6.5.
  p.setPen(QPen(c.darker(170), 0.8));
  p.setBrush(c.darker(115));
  p.drawRoundedRect(QRectF(1.5, 3.5, 6, 3), 1, 1);
  p.setBrush(c);
  p.drawRoundedRect(QRectF(1.5, 5.0, 13, 8.5), 1, 1);
}

// Draws a white sheet with a 3-unit header band in colour head. Two row lines and two column lines
// divide the area below the header into a 3 x 3 table. When lens is set, a magnifier is added over
// the lower right.
void grid(QPainter& p, const QColor& head, bool lens) {
  const QRectF r(1.5, 2.5, 13, 11);
  p.setPen(QPen(QColor(70, 80, 95), 0.8));
  p.setBrush(Qt::white);
  p.drawRect(r);
  p.setBrush(head);
  p.drawRect(QRectF(1.5, 2.5, 13, 3));
  p.setPen(QPen(QColor(150, 160, 175), 0.7));
  // The lines at 8.5 and 11.0 split the body from 5.5 to 13.5 into three bands.
  for (double y : {8.5, 11.0})
    p.drawLine(QPointF(2, y), QPointF(14, y));
  p.drawLine(QPointF(6.0, 5.5), QPointF(6.0, 13.5));
  p.drawLine(QPointF(10.0, 5.5), QPointF(10.0, 13.5));
  if (lens) {
    p.setPen(QPen(QColor(40, 40, 40), 1.3));
    // The fill has alpha 200, so the grid lines still show faintly through the lens.
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(QPointF(10.5, 10.0), 3.0, 3.0);
    p.drawLine(QPointF(12.6, 12.1), QPointF(15.0, 14.5));
  }
}

// Draws a rounded badge in colour back with bold white text centred in it. size is a pixel size in
// grid units, so 11 becomes 22 px in the 32-pixel picture.
void letter(QPainter& p, const QRectF& r, const QColor& back, const QString& text, double size) {
  p.setPen(QPen(back.darker(150), 0.8));
  p.setBrush(back);
  p.drawRoundedRect(r, 2, 2);
  // The painter keeps this font after the call. make uses a new painter for each pixmap, so the
  // font does not carry over to the other size.
  QFont f = p.font();
  f.setPixelSize(int(size));
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(r, Qt::AlignCenter, text);
}

// A closed shape through the points, outlined in line and filled with fill.
void shape(QPainter& p, const QPolygonF& points, const QColor& line, const QColor& fill) {
  p.setPen(QPen(line, 0.8));
  p.setBrush(fill);
  p.drawPolygon(points);
}

// When kind is empty, only the bolt is drawn. Otherwise a 7 x 7 lettered badge is added in the
// lower-right corner.
void bolt(QPainter& p, const QColor& badge, const QString& kind) {
  shape(p,
        {QPointF(7.5, 0.5), QPointF(2.5, 8.5), QPointF(6.0, 8.5), QPointF(4.0, 15.5), QPointF(10.5, 6.5),
         QPointF(7.0, 6.5), QPointF(9.5, 0.5)},
        QColor(150, 110, 0), QColor(255, 205, 40));
  if (!kind.isEmpty())
    letter(p, QRectF(8.5, 8.5, 7, 7), badge, kind, 6);
}

void document(QPainter& p) {
  shape(p, {QPointF(3.5, 1.5), QPointF(10.0, 1.5), QPointF(13.5, 5.0), QPointF(13.5, 14.5), QPointF(3.5, 14.5)},
        QColor(90, 90, 100), Qt::white);
  p.setPen(QPen(QColor(60, 110, 190), 0.9));
  // Four text lines are drawn. The first, at y 6.5, is under 7 and so ends at 9.5; the others end
  // at 11.5.
  for (double y : {6.5, 8.5, 10.5, 12.5})
    p.drawLine(QPointF(5.5, y), QPointF(y < 7 ? 9.5 : 11.5, y));
}

void paint(QPainter& p, int index) {
  // Antialiasing is set before anything is drawn, because every picture uses fractional
  // coordinates and thin pens.
  p.setRenderHint(QPainter::Antialiasing);
  switch (index) {
  // Draws a cylinder. The penless rect fills the body over the outlined rect's bottom edge and the
  // bottom ellipse's upper arc, leaving only the outer outline and the lower curve. The lighter
  // top ellipse is then drawn as the lid.
  case imgDataSource: {
    const QColor c(60, 120, 200);
    p.setPen(QPen(c.darker(160), 0.8));
    p.setBrush(c);
    p.drawRect(QRectF(2.5, 3.5, 11, 9));
    p.drawEllipse(QRectF(2.5, 10.0, 11, 5));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(3.0, 4.0, 10, 9));
    p.setPen(QPen(c.darker(160), 0.8));
    p.setBrush(c.lighter(150));
    p.drawEllipse(QRectF(2.5, 1.0, 11, 5));
    break;
  }
  case imgListRow:
    p.setPen(QPen(QColor(80, 110, 150), 0.8));
    p.setBrush(QColor(200, 220, 245));
    p.drawRoundedRect(QRectF(3.5, 4.5, 9, 7), 1.5, 1.5);
    break;
  case imgCategory:
    folder(p, QColor(240, 200, 80));
    break;
  case imgDataTypes:
    folder(p, QColor(150, 200, 120));
    break;
  case imgTable:
  // A table tip uses the same picture as a table.
  case imgTipTable:
    grid(p, QColor(70, 130, 210), false);
    break;
  case imgView:
    grid(p, QColor(60, 170, 160), true);
    break;
  case imgProcedure:
    letter(p, QRectF(1.5, 1.5, 13, 13), QColor(130, 90, 180), QStringLiteral("f"), 11);
    break;
  case imgExtensionRow:
    shape(p, {QPointF(8, 2), QPointF(14, 8), QPointF(8, 14), QPointF(2, 8)}, QColor(170, 90, 20), QColor(245, 150, 60));
    break;
  case imgColumn:
  // A column tip uses the same picture as a column.
  case imgTipColumn:
    p.setPen(QPen(QColor(70, 90, 120), 0.8));
    p.setBrush(QColor(120, 160, 210));
    p.drawRect(QRectF(5.5, 1.5, 5, 13));
    p.setBrush(QColor(70, 110, 170));
    p.drawRect(QRectF(5.5, 1.5, 5, 3));
    break;
  case imgSubfolder:
    folder(p, QColor(200, 200, 200));
    break;
  case imgDataType:
    letter(p, QRectF(1.5, 2.5, 13, 11), QColor(100, 160, 90), QStringLiteral("T"), 10);
    break;
  case imgFilteredBrowse:
    shape(p,
          {QPointF(1.5, 2.5), QPointF(14.5, 2.5), QPointF(9.5, 8.5), QPointF(9.5, 14.5), QPointF(6.5, 12.5),
           QPointF(6.5, 8.5)},
          QColor(40, 90, 160), QColor(90, 150, 230));
    break;
  case imgViews:
    folder(p, QColor(110, 200, 190));
    break;
  case imgProcedures:
    folder(p, QColor(185, 150, 220));
    break;
  case imgScript:
  // Index 1 also gets the document picture.
  case 1:
    document(p);
    break;
  case imgTriggerInsert:
    bolt(p, QColor(40, 150, 60), QStringLiteral("I"));
    break;
  case imgTriggerUpdate:
    bolt(p, QColor(220, 130, 20), QStringLiteral("U"));
    break;
  case imgTriggerDelete:
    bolt(p, QColor(200, 50, 50), QStringLiteral("D"));
    break;
  case imgPluginCategory: {
    folder(p, QColor(245, 165, 80));
    p.setPen(QPen(QColor(150, 80, 10), 0.8));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 9.5), 2.2, 2.2);
    break;
  }
  case imgCatalogTab:
    grid(p, QColor(240, 200, 80), false);
    break;
  // Any index without a case of its own, such as 10, 17 or 18, gets a grey circle.
  default:
    p.setPen(QPen(QColor(120, 120, 120), 0.8));
    p.setBrush(QColor(215, 215, 215));
    p.drawEllipse(QPointF(8, 8), 4, 4);
    break;
  }
}

// Each pass paints on a transparent pixmap of side size, scaled by size / 16. At 32 the factor is
// 2, so the grid point (8, 8) lands on pixel (16, 16).
QIcon make(int index) {
  QIcon icon;
  for (int size : {16, 32}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.scale(size / 16.0, size / 16.0);
    paint(p, index);
    // The painter is ended before the pixmap goes into the icon, so the painting is complete when
    // it is added.
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

} // namespace

const QIcon& MainImage(int index) {
  // These statics live for the whole process. made is set once, and the loop fills all ImageCount
  // entries on that first call.
  static std::array<QIcon, ImageCount> images;
  static bool made = false;
  static const QIcon none;
  if (!made) {
    made = true;
    for (int i = 0; i < ImageCount; ++i)
      images[size_t(i)] = make(i);
  }
  // An out-of-range index returns a reference to a static empty icon, so the caller always
  // receives a valid reference.
  if (index < 0 || index >= ImageCount)
    return none;
  return images[size_t(index)];
}
