#pragma once
// TGridModel: the cells of a string grid (result grids, the browse grid) as a compact table model.
//
// Cells are addressed as the string grid addresses them: Cell(col, row), row 0 the header row,
// and the model's index (row, column) is the same cell. Cell texts are kept as UTF-8 bytes, one
// byte arena per block of 1024 rows of a column with an end offset per cell; a QString is made only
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
  static constexpr int BlockShift = 10;
  static constexpr int BlockRows = 1 << BlockShift;

  struct Block {
    std::vector<char> bytes;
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
