/*
 * Reads and writes the record family's little-endian fields on a QIODevice, each call returning
 * the bytes it moved. Integers, flags and texts pass straight to Glob's template-family functions,
 * doubles travel as their 64-bit pattern, and points and rectangles are read as successive
 * integers.
 */
#include "core/Filemgr.h"

#include "core/Glob.h"

#include <QtEndian>
#include <cstring>

// The integer, flag and text fields share their encoding with the template family in Glob.

int ReadFileInt(QIODevice& f, qint32& value) { return ReadInt(f, value); }

int WriteFileInt(QIODevice& f, qint32 value) { return WriteInt(f, value); }

int ReadFileBool(QIODevice& f, bool& value) { return ReadBool(f, value); }

int WriteFileBool(QIODevice& f, bool value) { return WriteBool(f, value); }

int ReadFileDouble(QIODevice& f, double& value) {
  char buf[8];
  const qint64 n = f.read(buf, 8);
  if (n == 8) {
    // The eight bytes are taken as a little-endian bit pattern and copied bit for bit into the
    // double, so the stored value comes back identical on any host byte order.
    const quint64 bits = qFromLittleEndian<quint64>(buf);
    std::memcpy(&value, &bits, sizeof value);
  }
  return int(n);
}

int WriteFileDouble(QIODevice& f, double value) {
  quint64 bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  char buf[8];
  qToLittleEndian<quint64>(bits, buf);
  return int(f.write(buf, 8));
}

int ReadFileString(QIODevice& f, QString& value) { return ReadLString(f, value); }

int WriteFileString(QIODevice& f, const QString& value) { return WriteLString(f, value); }

int ReadFilePoint(QIODevice& f, QPoint& value) {
  // x and y start as the current coordinates only to give ReadFileInt targets; the point changes
  // only when both reads got 4 bytes.
  qint32 x = value.x(), y = value.y();
  const int a = ReadFileInt(f, x);
  const int b = ReadFileInt(f, y);
  if (a == 4 && b == 4)
    value = QPoint(x, y);
  return a + b;
}

int WriteFilePoint(QIODevice& f, qint32 x, qint32 y) { return WriteFileInt(f, x) + WriteFileInt(f, y); }

int ReadFileRect(QIODevice& f, QRect& value) {
  // Seeded with the current coordinates; setCoords runs only if all four reads were whole, so a
  // file ending after two integers returns 4+4+0+0 = 8 and leaves the rectangle unchanged.
  qint32 v[4] = {value.left(), value.top(), value.right(), value.bottom()};
  int total = 0;
  bool whole = true;
  for (qint32& c : v) {
    const int n = ReadFileInt(f, c);
    total += n;
    whole = whole && n == 4;
  }
  if (whole)
    value.setCoords(v[0], v[1], v[2], v[3]);
  return total;
}

int WriteFileRect(QIODevice& f, qint32 left, qint32 top, qint32 right, qint32 bottom) {
  return WriteFileInt(f, left) + WriteFileInt(f, top) + WriteFileInt(f, right) + WriteFileInt(f, bottom);
}
