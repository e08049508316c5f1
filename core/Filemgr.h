#pragma once
// Binary field primitives, record family: the fields of the catalog table record and of the
// diagram files. Every field is little-endian at the device's current position:
//   integer   4 bytes, signed 32-bit
//   flag      4 bytes, the integer 1 for true and 0 for false; any non-zero integer reads as true
//   double    8 bytes, IEEE 754
//   text      4-byte byte count n, then the n bytes (UTF-8) without a terminator; a text read
//             ends at the first zero byte among its n bytes (all n are consumed). A negative
//             count, or one larger than the bytes left, reads as the empty text. Bytes that are
//             not UTF-8 are not taken: the call fails (-1) with the empty text, its n bytes
//             consumed, since a text read with replacement characters would be written back
//             changed.
//   point     two integers: x, then y
//   rectangle four integers: left, top, right, bottom (QRect's coordinates, see QRect::setCoords)
// Each function returns the bytes it moved (0 for a field at the end of the file; a failed call
// of the device counts -1). A short read leaves the target unchanged.
#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QString>

int ReadFileInt(QIODevice& f, qint32& value);
int WriteFileInt(QIODevice& f, qint32 value);
int ReadFileBool(QIODevice& f, bool& value);
int WriteFileBool(QIODevice& f, bool value);
int ReadFileDouble(QIODevice& f, double& value);
int WriteFileDouble(QIODevice& f, double value);
int ReadFileString(QIODevice& f, QString& value);
int WriteFileString(QIODevice& f, const QString& value);
int ReadFilePoint(QIODevice& f, QPoint& value);
int WriteFilePoint(QIODevice& f, qint32 x, qint32 y);
int ReadFileRect(QIODevice& f, QRect& value);
int WriteFileRect(QIODevice& f, qint32 left, qint32 top, qint32 right, qint32 bottom);
