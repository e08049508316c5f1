/*
 * Holds the cells of a result grid as UTF-8 bytes for a Qt table view, column by column in blocks
 * of BlockRows rows. Each block packs its cells end to end in an Arena with one end offset per
 * cell, and becomes a vector of separate strings only when a cell other than its last is
 * rewritten; Store keeps at most one such loose block per column and packs the previous one again
 * first. Rows at or past a column's count read as empty, so a fill only appends and empty tails
 * take no storage. Cells may also carry an opaque pointer, kept in a hash keyed by column and row,
 * which the model never frees.
 */
#include "core/GridModel.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

// ---- Arena -----------------------------------------------------------------------------------

TGridModel::Arena& TGridModel::Arena::operator=(const Arena& other) {
  if (&other == this)
    return *this;
  // Clearing the size first keeps reallocate from copying old bytes that are about to be
  // overwritten anyway.
  m_size = 0;
  if (other.m_size > m_capacity)
    reallocate(other.m_size);
  if (other.m_size)
    std::memcpy(m_data.get(), other.m_data.get(), other.m_size);
  m_size = other.m_size;
  // The copied-into memory counts as not yet prepared, so Prepare starts again from the arena's
  // beginning.
  m_ready = 0;
  return *this;
}

// Moves to a new buffer of capacity bytes, carrying over the first m_size bytes; zero frees the
// buffer. New memory is untouched, hence m_ready goes back to 0.
void TGridModel::Arena::reallocate(size_t capacity) {
  if (capacity == 0) {
    m_data.reset();
    m_capacity = 0;
    m_ready = 0;
    return;
  }
  std::unique_ptr<char[]> fresh(new char[capacity]);
  if (m_size)
    std::memcpy(fresh.get(), m_data.get(), m_size);
  m_data = std::move(fresh);
  m_capacity = capacity;
  m_ready = 0;
}

void TGridModel::Arena::Prepare(size_t end) {
  // Fresh memory would fault in page by page as the values arrive; a large arena asks for the
  // next stretch at once instead, shortly before it is written (so that it is still cached).
  constexpr size_t Small = 16 * 1024, Ahead = 64 * 1024;
  // A small arena counts as ready at once; no pages are requested for it.
  if (m_capacity < Small) {
    m_ready = m_capacity;
    return;
  }
  // Example: a 1 MiB arena with m_ready 0 and end 100 gives target 65,636; a later call continues
  // from m_ready.
  const size_t target = std::min(m_capacity, std::max(end, m_ready) + Ahead);
#ifdef MADV_POPULATE_WRITE
  static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t base = uintptr_t(m_data.get());
  const uintptr_t from = (base + m_ready) & ~(page - 1);
  const uintptr_t to = (base + target + page - 1) & ~(page - 1);
  // Both ends are rounded inward (first up, limit down) so a partial page at either edge, which
  // may be shared with other memory, is never requested.
  const uintptr_t limit = (base + m_capacity) & ~(page - 1); // whole pages of the arena only
  const uintptr_t first = std::max(from, (base + page - 1) & ~(page - 1));
  // A kernel without the request says so once; the pages then fault in as they are written.
  static std::atomic<bool> unsupported{false};
  // Only EINVAL marks the request unsupported for the rest of the run; any other failure leaves it
  // to be tried again next call.
  if (std::min(to, limit) > first && !unsupported.load(std::memory_order_relaxed) &&
      madvise(reinterpret_cast<void*>(first), std::min(to, limit) - first, MADV_POPULATE_WRITE) != 0 && errno == EINVAL)
    unsupported.store(true, std::memory_order_relaxed);
#endif
  // m_ready moves on even when nothing was requested, so the same stretch is not asked for again.
  m_ready = target;
}

// ---- Block -----------------------------------------------------------------------------------

TGridModel::Block::~Block() { delete loose; }

// Packed cells are found from the end offsets: for "ab", "", "cde" bytes holds "abcde" and ends
// [2,2,5], so cell 2 starts at 2 and is 3 bytes long.
QByteArrayView TGridModel::Block::Get(int i) const {
  if (loose) {
    const std::string& s = (*loose)[size_t(i)];
    return QByteArrayView(s.data(), qsizetype(s.size()));
  }
  const quint32 start = i ? ends[size_t(i) - 1] : 0;
  return QByteArrayView(bytes.data() + start, qsizetype(ends[size_t(i)] - start));
}

// A packed block records each cell's end as a 32-bit offset after appending its bytes.
void TGridModel::Block::Append(QByteArrayView v) {
  if (loose) {
    loose->emplace_back(v.data(), size_t(v.size()));
    return;
  }
  bytes.append(v.data(), size_t(v.size()));
  ends.push_back(quint32(bytes.size()));
}

// Gives each cell its own string so that a cell in the middle can change size without moving the
// cells after it.
void TGridModel::Block::MakeLoose() {
  if (loose)
    return;
  auto* l = new std::vector<std::string>();
  l->reserve(size_t(BlockRows));
  for (int i = 0; i < int(ends.size()); ++i) {
    QByteArrayView v = Get(i);
    l->emplace_back(v.data(), size_t(v.size()));
  }
  loose = l;
  // Swapping with empty objects frees the packed memory instead of keeping its capacity.
  Arena().swap(bytes);
  std::vector<quint32>().swap(ends);
}

// Packs a loose block again, reserving the exact byte and cell totals so each part is allocated
// once.
void TGridModel::Block::Compact() {
  if (!loose)
    return;
  size_t total = 0;
  for (const std::string& s : *loose)
    total += s.size();
  // loose is cleared before the appends so that Append writes into the packed form.
  std::vector<std::string>* l = loose;
  loose = nullptr;
  bytes.clear();
  bytes.reserve(total);
  ends.clear();
  ends.reserve(l->size());
  for (const std::string& s : *l)
    Append(QByteArrayView(s.data(), qsizetype(s.size())));
  delete l;
}

// ---- Model -----------------------------------------------------------------------------------

TGridModel::TGridModel(QObject* parent) : QAbstractTableModel(parent) {}

TGridModel::~TGridModel() = default;

// Packs the column's loose block, if any, and records that none is loose.
void TGridModel::CompactLoose(Column& c) {
  if (c.looseBlock >= 0 && c.looseBlock < int(c.blocks.size()))
    c.blocks[size_t(c.looseBlock)]->Compact();
  c.looseBlock = -1;
}

// Cuts a column to rows cells. Example: rows = BlockRows + 3 keeps two blocks and cuts the second
// to 3 offsets and the bytes up to its third cell's end; rows = 0 drops every block.
void TGridModel::TruncateColumn(Column& c, int rows) {
  if (rows >= c.count)
    return;
  CompactLoose(c);
  const int keepBlocks = (rows + BlockRows - 1) / BlockRows;
  c.blocks.resize(size_t(keepBlocks));
  const int inLast = rows - (keepBlocks - 1) * BlockRows;
  // A kept last block that was full needs no trimming.
  if (keepBlocks > 0 && inLast < BlockRows) {
    Block& b = *c.blocks.back();
    b.ends.resize(size_t(inLast));
    b.bytes.resize(inLast ? b.ends.back() : 0);
  }
  c.count = rows;
}

inline bool TGridModel::AppendNext(Column& c, int row, QByteArrayView v) {
  // The next row of a column filled row by row, into room left in its last block: the common
  // case of a fill, kept short.
  if (row != c.count || v.isEmpty() || c.blocks.empty())
    return false;
  Block& last = *c.blocks.back();
  if (last.loose || last.ends.size() >= size_t(BlockRows))
    return false;
  last.bytes.append(v.data(), size_t(v.size()));
  last.ends.push_back(quint32(last.bytes.size()));
  c.count = row + 1;
  return true;
}

// Writes one cell: past the column's count it appends, inside it replaces. Columns out of range
// and negative rows are ignored; rows past m_rowCount are not checked here.
void TGridModel::Store(int col, int row, QByteArrayView v) {
  if (col < 0 || col >= m_colCount || row < 0)
    return;
  Column& c = m_cols[size_t(col)];
  if (row >= c.count) {
    if (v.isEmpty())
      return; // rows beyond the written ones are empty already
    if (AppendNext(c, row, v))
      return;
    // Each missing row gets an empty cell and only the target row gets v; with count 3 and row 5,
    // rows 3 and 4 become empty and count ends at 6.
    while (c.count <= row) {
      if (c.blocks.empty() || c.blocks.back()->Count() == BlockRows) {
        // A new block's arena starts at about the size of the one just filled (the rows of a
        // result are much alike), so that it seldom grows by copying; a full arena gives back
        // what it holds beyond a little slack.
        size_t expected = 0;
        if (!c.blocks.empty() && !c.blocks.back()->loose) {
          Arena& full = c.blocks.back()->bytes;
          expected = full.size();
          // Example: a full arena holding 1,600 bytes is shrunk only when its capacity exceeds
          // 1,764; the next arena then reserves 1,650.
          if (full.capacity() > expected + expected / 16 + 64)
            full.shrink_to_fit();
        }
        // A column's first block grows with its rows, so that a short result stays small.
        const bool first = c.blocks.empty();
        c.blocks.push_back(std::make_unique<Block>());
        c.blocks.back()->ends.reserve(size_t(first ? FirstBlockRows : BlockRows));
        if (expected > 0)
          c.blocks.back()->bytes.reserve(expected + expected / 32);
      }
      c.blocks.back()->Append(c.count == row ? v : QByteArrayView());
      ++c.count;
    }
    return;
  }
  // The shift and mask rely on BlockRows being 2 to the power BlockShift.
  const int bi = row >> BlockShift;
  const int i = row & (BlockRows - 1);
  Block& b = *c.blocks[size_t(bi)];
  // An unchanged value costs nothing and leaves the block packed.
  if (b.Get(i) == v)
    return;
  // Only a block's last cell can be resized in place, since no bytes follow it in the arena; this
  // holds for a full block as well.
  if (!b.loose && i == int(b.ends.size()) - 1) {
    // the last cell written: replace the tail of the arena
    const quint32 start = i ? b.ends[size_t(i) - 1] : 0;
    b.bytes.resize(start);
    b.ends.pop_back();
    b.Append(v);
    return;
  }
  // Any other rewrite makes the block loose; the column's earlier loose block is packed first so
  // that at most one stays loose.
  if (c.looseBlock != bi) {
    CompactLoose(c);
    b.MakeLoose();
    c.looseBlock = bi;
  }
  (*b.loose)[size_t(i)].assign(v.data(), size_t(v.size()));
}

// Negative counts become 0; removed columns lose their cells, widths and objects.
void TGridModel::SetColCount(int count) {
  count = std::max(count, 0);
  if (count == m_colCount)
    return;
  if (count > m_colCount) {
    beginInsertColumns(QModelIndex(), m_colCount, count - 1);
    m_cols.resize(size_t(count));
    // A width of -1 means the default width (see ColWidth).
    m_colWidths.resize(count, -1);
    m_colCount = count;
    endInsertColumns();
  } else {
    beginRemoveColumns(QModelIndex(), count, m_colCount - 1);
    m_cols.resize(size_t(count));
    m_colWidths.resize(count);
    for (auto it = m_objects.begin(); it != m_objects.end();) {
      // An object's key holds its column in the high 32 bits and its row in the low 32.
      if (int(it.key() >> 32) >= count)
        it = m_objects.erase(it);
      else
        ++it;
    }
    m_colCount = count;
    endRemoveColumns();
  }
}

// The grid keeps at least one row. Growing touches no storage, since rows past a column's count
// already read as empty.
void TGridModel::SetRowCount(int count) {
  count = std::max(count, 1);
  if (count == m_rowCount)
    return;
  if (count > m_rowCount) {
    beginInsertRows(QModelIndex(), m_rowCount, count - 1);
    m_rowCount = count;
    endInsertRows();
  } else {
    beginRemoveRows(QModelIndex(), count, m_rowCount - 1);
    for (Column& c : m_cols)
      TruncateColumn(c, count);
    for (auto it = m_objects.begin(); it != m_objects.end();) {
      if (int(it.key() & 0xffffffffu) >= count)
        it = m_objects.erase(it);
      else
        ++it;
    }
    m_rowCount = count;
    endRemoveRows();
  }
}

// The view points into the block's memory and is valid only until that column is written again.
QByteArrayView TGridModel::CellBytes(int col, int row) const {
  if (col < 0 || col >= m_colCount || row < 0)
    return {};
  const Column& c = m_cols[size_t(col)];
  if (row >= c.count)
    return {};
  return c.blocks[size_t(row >> BlockShift)]->Get(row & (BlockRows - 1));
}

QString TGridModel::Cell(int col, int row) const {
  const QByteArrayView v = CellBytes(col, row);
  // An empty cell gives a null QString, so empty and never-written cells look alike.
  return v.isEmpty() ? QString() : QString::fromUtf8(v);
}

void TGridModel::SetCell(int col, int row, const QString& text) {
  SetCellBytes(col, row, text.toUtf8());
}

// Unlike Store, rows at or past m_rowCount are refused here.
void TGridModel::SetCellBytes(int col, int row, QByteArrayView utf8) {
  if (col < 0 || col >= m_colCount || row < 0 || row >= m_rowCount)
    return;
  Store(col, row, utf8);
  const QModelIndex ix = index(row, col);
  emit dataChanged(ix, ix);
}

// cells[0] belongs to column firstCol; columns outside 0 .. m_colCount-1 are skipped.
void TGridModel::SetRowBytes(int row, const QByteArrayView* cells, int count, int firstCol) {
  if (row < 0 || row >= m_rowCount || count <= 0)
    return;
  const int to = std::min(firstCol + count, m_colCount);
  for (int col = std::max(firstCol, 0); col < to; ++col) {
    const QByteArrayView v = cells[col - firstCol];
    // The short append path is tried first, so a row-by-row fill skips Store's checks.
    if (!AppendNext(m_cols[size_t(col)], row, v))
      Store(col, row, v);
  }
  // A fill that blocks the signals tells its listeners once at the end: the change is not even
  // described then.
  if (signalsBlocked())
    return;
  const int last = std::min(firstCol + count, m_colCount) - 1;
  if (last >= firstCol)
    emit dataChanged(index(row, firstCol), index(row, last));
}

// Adds one row at the bottom; columns out of range are dropped by Store, and the row count grows
// after the cells are stored.
void TGridModel::AppendRowBytes(const QByteArrayView* cells, int count, int firstCol) {
  const int row = m_rowCount;
  beginInsertRows(QModelIndex(), row, row);
  for (int i = 0; i < count; ++i)
    Store(firstCol + i, row, cells[i]);
  ++m_rowCount;
  endInsertRows();
}

// Drops every cell but keeps the row and column counts, the widths and the objects.
void TGridModel::ClearCells() {
  bool any = false;
  for (Column& c : m_cols) {
    any = any || c.count > 0;
    c.blocks.clear();
    c.count = 0;
    c.looseBlock = -1;
  }
  // Listeners hear of the clear only when some column held cells.
  if (any && m_colCount > 0)
    emit dataChanged(index(0, 0), index(m_rowCount - 1, m_colCount - 1));
}

// Replaces all cells with a copy of source's inside a model reset; the new columns are built aside
// and moved in whole.
void TGridModel::CopyCellsFrom(const TGridModel& source) {
  if (&source == this)
    return;
  beginResetModel();
  std::vector<Column> cols(size_t(source.m_colCount));
  for (size_t i = 0; i < cols.size(); ++i) {
    const Column& from = source.m_cols[i];
    Column& to = cols[i];
    to.blocks.reserve(from.blocks.size());
    for (const auto& b : from.blocks) {
      auto copy = std::make_unique<Block>();
      // Loose blocks are copied packed; packed ones copy their arena through Arena's assignment.
      if (b->loose) {
        for (const std::string& cell : *b->loose)
          copy->Append(QByteArrayView(cell.data(), qsizetype(cell.size())));
      } else {
        copy->bytes = b->bytes;
        copy->ends = b->ends;
      }
      to.blocks.push_back(std::move(copy));
    }
    to.count = from.count;
  }
  m_cols = std::move(cols);
  m_colCount = source.m_colCount;
  m_rowCount = source.m_rowCount;
  // Existing columns keep their widths; added ones take the default.
  m_colWidths.resize(m_colCount, -1);
  // Objects of cells that are gone are dropped (their owner frees them), as a shrinking grid does.
  for (auto it = m_objects.begin(); it != m_objects.end();) {
    if (int(it.key() >> 32) >= m_colCount || int(it.key() & 0xffffffffu) >= m_rowCount)
      it = m_objects.erase(it);
    else
      ++it;
  }
  endResetModel();
}

// Row first + i takes the old row order[i], other rows stay put; with first 2 and order {4,2,3},
// row 2 gets old row 4, row 3 old row 2 and row 4 old row 3. Each column is rebuilt packed.
void TGridModel::PermuteRows(int first, const QVector<int>& order) {
  if (order.isEmpty() || first < 0)
    return;
  const int n = int(order.size());
  for (Column& c : m_cols) {
    CompactLoose(c);
    Column nc;
    auto put = [&nc](QByteArrayView v) {
      if (nc.blocks.empty() || nc.blocks.back()->Count() == BlockRows) {
        if (!nc.blocks.empty())
          nc.blocks.back()->bytes.shrink_to_fit();
        nc.blocks.push_back(std::make_unique<Block>());
        nc.blocks.back()->ends.reserve(size_t(BlockRows));
      }
      nc.blocks.back()->Append(v);
      ++nc.count;
    };
    auto get = [&c](int row) -> QByteArrayView {
      if (row < 0 || row >= c.count)
        return {};
      return c.blocks[size_t(row >> BlockShift)]->Get(row & (BlockRows - 1));
    };
    // The range may reach past the column's count; rows read from there come out empty.
    const int total = std::max(c.count, first + n);
    for (int r = 0; r < total; ++r) {
      if (r < first || r >= first + n)
        put(get(r));
      else
        put(get(order[r - first]));
    }
    // drop trailing empty cells so that rows below stay free
    int keep = nc.count;
    // Trailing empty cells are trimmed so that count stays at the last non-empty row, as Store
    // expects.
    while (keep > 0) {
      const QByteArrayView v = nc.blocks[size_t((keep - 1) >> BlockShift)]->Get((keep - 1) & (BlockRows - 1));
      if (!v.isEmpty())
        break;
      --keep;
    }
    TruncateColumn(nc, keep);
    if (!nc.blocks.empty())
      nc.blocks.back()->bytes.shrink_to_fit();
    c.blocks = std::move(nc.blocks);
    c.count = nc.count;
    c.looseBlock = -1;
  }
  // Objects outside the range stay where they are; inside it an object survives only when its row
  // is named in order, and it moves with its cell.
  if (!m_objects.isEmpty()) {
    QHash<quint64, void*> moved;
    for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it) {
      const int row = int(it.key() & 0xffffffffu);
      if (row < first || row >= first + n)
        moved.insert(it.key(), it.value());
    }
    for (int i = 0; i < n; ++i)
      for (int col = 0; col < m_colCount; ++col) {
        const quint64 from = (quint64(quint32(col)) << 32) | quint32(order[i]);
        auto it = m_objects.constFind(from);
        if (it != m_objects.cend())
          moved.insert((quint64(quint32(col)) << 32) | quint32(first + i), it.value());
      }
    m_objects = moved;
  }
  // The reported range is cut at m_rowCount, since order may reach past the grid.
  if (m_colCount > 0)
    emit dataChanged(index(first, 0), index(std::min(first + n, m_rowCount) - 1, m_colCount - 1));
}

// Out-of-range columns give 0; a negative stored width gives m_defaultColWidth.
int TGridModel::ColWidth(int col) const {
  if (col < 0 || col >= m_colCount)
    return 0;
  const int w = m_colWidths[col];
  return w < 0 ? m_defaultColWidth : w;
}

void TGridModel::SetColWidth(int col, int pixels) {
  if (col >= 0 && col < m_colCount)
    m_colWidths[col] = pixels;
}

void* TGridModel::Object(int col, int row) const {
  // Column and row are cast to quint32 before packing, so the same key is built here, in SetObject
  // and in the loops that scan keys.
  return m_objects.value((quint64(quint32(col)) << 32) | quint32(row), nullptr);
}

// A null object removes the entry instead of storing null.
void TGridModel::SetObject(int col, int row, void* object) {
  const quint64 key = (quint64(quint32(col)) << 32) | quint32(row);
  if (object)
    m_objects.insert(key, object);
  else
    m_objects.remove(key);
}

QList<std::tuple<int, int, void*>> TGridModel::Objects() const {
  QList<std::tuple<int, int, void*>> out;
  for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it)
    out.append({int(it.key() >> 32), int(it.key() & 0xffffffffu), it.value()});
  return out;
}

// An estimate of the heap held by the cells, counting capacities rather than sizes.
qint64 TGridModel::MemoryUsed() const {
  qint64 total = 0;
  for (const Column& c : m_cols) {
    total += qint64(c.blocks.capacity() * sizeof(void*));
    for (const auto& b : c.blocks) {
      total += qint64(sizeof(Block) + b->bytes.capacity() + b->ends.capacity() * sizeof(quint32));
      if (b->loose) {
        total += qint64(b->loose->capacity() * sizeof(std::string));
        for (const std::string& s : *b->loose)
          total += s.capacity() > 15 ? qint64(s.capacity()) + 1 : 0;
      }
    }
  }
  return total;
}

// A flat table: only the invisible root has rows and columns.
int TGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rowCount; }

int TGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_colCount; }

// Display and edit roles both give the cell's text; other roles give an empty QVariant.
QVariant TGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
    return QVariant();
  return Cell(index.column(), index.row());
}

bool TGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole)
    return false;
  SetCell(index.column(), index.row(), value.toString());
  return true;
}

// ItemIsEditable is not set, so views open no editors; setData still changes cells when it is
// called directly.
Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid())
    return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
