#pragma once
// TGridModel: the cells of a string grid (result grids, the browse grid) as a compact table model.
//
// Cells are addressed as the string grid addresses them: Cell(col, row), row 0 the header row,
// and the model's index (row, column) is the same cell. Cell texts are kept as UTF-8 bytes, one
// byte arena per block of 4096 rows of a column with an end offset per cell; a QString is made only
// in data() and Cell(). Rows beyond the last one written are empty and cost nothing, so a grid
// that keeps spare empty rows below its data stays cheap. Writing the cells of a grid row by row
// (the fill of a result) appends; rewriting cells elsewhere is supported and costs a block rebuild
// now and then.
//
// Each cell may also carry an object pointer (not owned), as the string grid's Objects do.
#include <QAbstractTableModel>
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QVector>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

class TGridModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TGridModel(QObject* parent = nullptr);
  ~TGridModel() override;

  // ---- The string grid's interface
  int ColCount() const { return m_colCount; }
  int RowCount() const { return m_rowCount; }
  // The row count never goes below 1 (the header row). Cells of removed rows or columns are gone.
  void SetColCount(int count);
  void SetRowCount(int count);
  QString Cell(int col, int row) const;
  // The cell's bytes; valid until the next change of the model.
  QByteArrayView CellBytes(int col, int row) const;
  void SetCell(int col, int row, const QString& text);
  void SetCellBytes(int col, int row, QByteArrayView utf8);
  // Writes count cells of one row from column firstCol on, with a single change notification.
  void SetRowBytes(int row, const QByteArrayView* cells, int count, int firstCol = 0);
  // Appends one row holding the given cells (the other cells of the row empty).
  void AppendRowBytes(const QByteArrayView* cells, int count, int firstCol = 0);
  // Every cell becomes empty; column and row counts and widths stay.
  void ClearCells();
  // Takes the row and column counts and every cell text of source (one model reset); cell
  // objects, column widths and the fixed rows and columns are not copied.
  void CopyCellsFrom(const TGridModel& source);
  // Reorders rows in one pass: row first + i receives what row order[i] held (order is a
  // permutation of the rows first .. first + order.size() - 1); cells and objects move together.
  void PermuteRows(int first, const QVector<int>& order);

  int ColWidth(int col) const;
  void SetColWidth(int col, int pixels);
  int DefaultColWidth() const { return m_defaultColWidth; }
  void SetDefaultColWidth(int pixels) { m_defaultColWidth = pixels; }
  int DefaultRowHeight() const { return m_defaultRowHeight; }
  void SetDefaultRowHeight(int pixels) { m_defaultRowHeight = pixels; }
  int FixedRows() const { return m_fixedRows; }
  void SetFixedRows(int rows) { m_fixedRows = rows; }
  int FixedCols() const { return m_fixedCols; }
  void SetFixedCols(int cols) { m_fixedCols = cols; }
  int Tag() const { return m_tag; }
  void SetTag(int tag) { m_tag = tag; }

  void* Object(int col, int row) const;
  void SetObject(int col, int row, void* object);
  // Every (col, row, object) with an object, for the caller that frees them.
  QList<std::tuple<int, int, void*>> Objects() const;

  // Bytes held for the cells (arenas, offsets and spare capacity).
  qint64 MemoryUsed() const;

  // ---- QAbstractTableModel
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
  static constexpr int BlockShift = 12;
  static constexpr int BlockRows = 1 << BlockShift;
  static constexpr int FirstBlockRows = 1024;

  // The bytes of a block: a growable buffer (the part of std::vector<char> that a block uses)
  // whose append copies a short value in place and leaves spare capacity uninitialised.
  class Arena {
  public:
    Arena() = default;
    Arena(const Arena& other) { *this = other; }
    Arena& operator=(const Arena& other);
    Arena(Arena&& other) noexcept { swap(other); }
    Arena& operator=(Arena&& other) noexcept {
      swap(other);
      return *this;
    }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    const char* data() const { return m_data.get(); }
    void reserve(size_t n) {
      if (n > m_capacity)
        reallocate(n);
    }
    // Only shrinks (a larger n is ignored).
    void resize(size_t n) { m_size = std::min(n, m_size); }
    void clear() { m_size = 0; }
    void shrink_to_fit() {
      if (m_capacity != m_size)
        reallocate(m_size);
    }
    void swap(Arena& other) noexcept {
      std::swap(m_data, other.m_data);
      std::swap(m_size, other.m_size);
      std::swap(m_capacity, other.m_capacity);
      std::swap(m_ready, other.m_ready);
    }
    void append(const char* p, size_t n) {
      if (n == 0)
        return;
      if (m_capacity - m_size < n)
        reallocate(m_size + std::max(m_size, n)); // as std::vector grows
      if (m_size + n > m_ready)
        Prepare(m_size + n);
      char* to = m_data.get() + m_size;
      if (n <= 32) {
        // two overlapping moves cover any length up to twice their width
        if (n >= 16) {
          std::memcpy(to, p, 16);
          std::memcpy(to + n - 16, p + n - 16, 16);
        } else if (n >= 8) {
          std::memcpy(to, p, 8);
          std::memcpy(to + n - 8, p + n - 8, 8);
        } else if (n >= 4) {
          std::memcpy(to, p, 4);
          std::memcpy(to + n - 4, p + n - 4, 4);
        } else {
          for (size_t i = 0; i < n; ++i)
            to[i] = p[i];
        }
      } else {
        std::memcpy(to, p, n);
      }
      m_size += n;
    }

  private:
    void reallocate(size_t capacity);
    // Makes the pages up to end, and a stretch beyond, present in one call.
    void Prepare(size_t end);
    std::unique_ptr<char[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
    size_t m_ready = 0; // the bytes before this are known to be in present pages
  };

  struct Block {
    Arena bytes;
    std::vector<quint32> ends;       // end offset of each cell written, in row order
    std::vector<std::string>* loose = nullptr; // while cells are rewritten out of order
    ~Block();
    int Count() const { return loose ? int(loose->size()) : int(ends.size()); }
    QByteArrayView Get(int i) const;
    void Append(QByteArrayView v);
    void MakeLoose();
    void Compact();
  };
  struct Column {
    std::vector<std::unique_ptr<Block>> blocks;
    int count = 0;     // rows materialised (row >= count is empty)
    int looseBlock = -1;
  };

  void Store(int col, int row, QByteArrayView v);
  // Store's case of a non-empty value in the row after a column's last one, when its last block
  // has room; false (nothing done) otherwise.
  static bool AppendNext(Column& c, int row, QByteArrayView v);
  void TruncateColumn(Column& c, int rows);
  void CompactLoose(Column& c);

  std::vector<Column> m_cols;
  int m_colCount = 0;
  int m_rowCount = 1;
  QVector<int> m_colWidths;
  int m_defaultColWidth = 64;
  int m_defaultRowHeight = 24;
  int m_fixedRows = 1;
  int m_fixedCols = 0;
  int m_tag = 0;
  QHash<quint64, void*> m_objects;
};
