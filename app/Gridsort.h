#pragma once
// Sorting the data rows of a string grid by one column, as numbers or as text, ascending or
// descending, with blank cells last in both directions. Row 0 (the header) and the empty rows
// below the last row that holds anything keep their place.
#include <QByteArrayView>

class TGridModel;

// One data row during a sort: the row it came from and the sort column's cell, read once.
struct GridDataHolder {
  int row = 0;          // the grid row the holder stands for
  int sortColumn = -1;  // the column sorted by (-1 until set)
  bool blank = false;   // the cell is blank after trimming
  bool isInteger = false;
  qint64 integer = 0;   // numeric mode: the value when it reads as a whole number
  double real = 0.0;    // numeric mode: the value otherwise (0 when it does not read as a number)
  int textIndex = -1;   // text mode: index of the cell's collation key
};

class TSortGridHelper {
public:
  // Mode 1 compares the column's cells as numbers (64-bit whole numbers, else decimals; text that
  // is no number counts as 0); any other mode compares them as text with the user's locale-aware,
  // case-sensitive collation. Rows comparing equal keep their order. Blank cells go last in both
  // directions. A grid without any non-blank cell writes a debug log line and stays as it is.
  void sortGrid(TGridModel* grid, int column, int mode, bool ascending);
};

// Whether the cell text is blank after trimming.
bool IsBlankCell(QByteArrayView cell);
// The cell as a number: true and the value when it reads as a 64-bit whole number (isInteger) or
// as a decimal number (the C locale's form, as drivers write numbers).
bool ReadCellNumber(QByteArrayView cell, bool& isInteger, qint64& integer, double& real);
