#include "app/Gridsort.h"

#include "core/Glob.h"
#include "core/GridModel.h"

#include <QCollator>
#include <QLocale>
#include <QVector>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

bool IsBlankCell(QByteArrayView cell) {
  for (char c : cell)
    if (static_cast<unsigned char>(c) > ' ')
      return false;
  return true;
}

bool ReadCellNumber(QByteArrayView cell, bool& isInteger, qint64& integer, double& real) {
  isInteger = false;
  integer = 0;
  real = 0.0;
  const QByteArray text = cell.toByteArray().trimmed();
  if (text.isEmpty())
    return false;
  bool ok = false;
  const qint64 whole = text.toLongLong(&ok, 10);
  if (ok) {
    isInteger = true;
    integer = whole;
    real = double(whole);
    return true;
  }
  const double d = text.toDouble(&ok); // the C locale, as drivers write numbers
  if (ok && std::isfinite(d)) {
    real = d;
    return true;
  }
  return false;
}

namespace {

// Three-way comparison of two numbers that may be whole or decimal.
int compareNumbers(const GridDataHolder& a, const GridDataHolder& b) {
  if (a.isInteger && b.isInteger)
    return a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
  const long double x = a.isInteger ? (long double)a.integer : (long double)a.real;
  const long double y = b.isInteger ? (long double)b.integer : (long double)b.real;
  return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace

void TSortGridHelper::sortGrid(TGridModel* grid, int column, int mode, bool ascending) {
  if (!grid || column < 0 || column >= grid->ColCount())
    return;
  const int cols = grid->ColCount();

  // The sorted range ends at the last row that holds a non-blank cell.
  int last = -1;
  for (int r = grid->RowCount() - 1; r >= 0 && last < 0; --r)
    for (int c = 0; c < cols; ++c)
      if (!IsBlankCell(grid->CellBytes(c, r))) {
        last = r;
        break;
      }
  if (last < 0) {
    DebugLog(QStringLiteral("Inside TSortGridHelper::sortGrid(). The whole grid seems to be empty"));
    return;
  }
  if (last < 2)
    return; // the header alone, or one data row: nothing moves

  const bool numeric = mode == 1;
  std::vector<GridDataHolder> rows(static_cast<size_t>(last));
  QCollator collator; // the user's locale; case-sensitive
  collator.setCaseSensitivity(Qt::CaseSensitive);
  std::vector<QCollatorSortKey> keys;
  if (!numeric)
    keys.reserve(size_t(last));
  for (int r = 1; r <= last; ++r) {
    GridDataHolder& h = rows[size_t(r - 1)];
    h.row = r;
    h.sortColumn = column;
    const QByteArrayView cell = grid->CellBytes(column, r);
    h.blank = IsBlankCell(cell);
    if (h.blank)
      continue;
    if (numeric) {
      ReadCellNumber(cell, h.isInteger, h.integer, h.real); // not a number: 0
    } else {
      h.textIndex = int(keys.size());
      keys.push_back(collator.sortKey(QString::fromUtf8(cell)));
    }
  }

  // A strict weak order: blank cells after every other cell and equal among themselves; the
  // direction reverses the value order only.
  auto less = [&](const GridDataHolder& a, const GridDataHolder& b) {
    if (a.blank || b.blank)
      return !a.blank && b.blank;
    const int c = numeric ? compareNumbers(a, b) : keys[size_t(a.textIndex)].compare(keys[size_t(b.textIndex)]);
    return ascending ? c < 0 : c > 0;
  };
  std::stable_sort(rows.begin(), rows.end(), less);

  QVector<int> order;
  order.reserve(last);
  bool moved = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    order.append(rows[i].row);
    moved = moved || rows[i].row != int(i) + 1;
  }
  if (moved)
    grid->PermuteRows(1, order);
}
