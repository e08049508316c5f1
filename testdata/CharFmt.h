#pragma once
// TfrmCharFormat: the editor of the user's own character formats ("Character Formats"). A legend
// of the format characters on the left; on the right a grid of two editable columns, description
// and format, one format per row, with free rows below the last one. "&Ok" writes every row that
// has both a description and a format to the formats file (CharFormats.h) and closes; a grid
// without such a row leaves the file as it was.
//
// GUI thread only.
#include <QDialog>

namespace Ui {
class TfrmCharFormat;
}

// Rows of the grid when it is set up (the heading row is the grid's header), and the lines that
// fit them before each further line adds a row.
constexpr int CharFormatGridRows = 99;
constexpr int CharFormatLinesBeforeGrowth = 96;

class TfrmCharFormat : public QDialog {
  Q_OBJECT
public:
  explicit TfrmCharFormat(QWidget* owner = nullptr);
  ~TfrmCharFormat() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmCharFormat* ui;

  // Sets up the grid, loads the file and shows the dialog modally; true when closed with OK.
  bool Execute();
  // Runs an editor of its own over owner and frees it.
  static bool Edit(QWidget* owner);

  void setupGrid();
  void loadFormats();
  // False (after an error box) when the file could not be written.
  bool saveFormats();

  void btnOkClick();

protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  void fitColumns();
};
