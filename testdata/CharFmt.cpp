/*
 * Runs the character format editor. Execute clears and sizes the grid, fills it from the formats
 * file, centres the dialog on the primary screen and runs it modally. The grid's two columns
 * follow the viewport's width through the dialog's event filter. OK moves the focus off the grid
 * to commit an open cell, then collects the complete rows and writes them; the dialog closes only
 * when that write succeeds.
 */
#include "testdata/CharFmt.h"
#include "ui_CharFmt.h"

#include "core/Glob.h"
#include "testdata/CharFormats.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableWidget>

TfrmCharFormat::TfrmCharFormat(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmCharFormat) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  connect(ui->btnOk, &QPushButton::clicked, this, &TfrmCharFormat::btnOkClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  ui->grdFormats->setWordWrap(false);
  // The columns follow the grid's width.
  ui->grdFormats->viewport()->installEventFilter(this);
  // Row height follows the dialog's font: its line height plus 6 pixels.
  ui->grdFormats->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

TfrmCharFormat::~TfrmCharFormat() { delete ui; }

bool TfrmCharFormat::Execute() {
  // setupGrid clears every cell, so it must run before loadFormats fills them.
  setupGrid();
  loadFormats();
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  return exec() == QDialog::Accepted;
}

bool TfrmCharFormat::Edit(QWidget* owner) {
  TfrmCharFormat editor(owner);
  return editor.Execute();
}

void TfrmCharFormat::setupGrid() {
  QTableWidget* g = ui->grdFormats;
  g->clear();
  g->setColumnCount(2);
  g->setRowCount(CharFormatGridRows);
  g->setHorizontalHeaderLabels({QStringLiteral("Description"), QStringLiteral("Format")});
  g->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  g->verticalHeader()->setVisible(false);
  fitColumns();
}

void TfrmCharFormat::fitColumns() {
  QTableWidget* g = ui->grdFormats;
  const int width = g->viewport()->width();
  // Each column takes 46% of the viewport: 500 pixels give 230 each and leave 40 free.
  g->setColumnWidth(0, width * 46 / 100);
  g->setColumnWidth(1, width * 46 / 100);
}

bool TfrmCharFormat::eventFilter(QObject* watched, QEvent* e) {
  if (watched == ui->grdFormats->viewport() && e->type() == QEvent::Resize)
    fitColumns();
  return QDialog::eventFilter(watched, e);
}

void TfrmCharFormat::loadFormats() {
  QStringList lines;
  QString error;
  if (!ReadFormatLines(lines, error)) {
    // After a read failure the grid keeps its empty rows and the dialog still opens.
    ShowError(error);
    return;
  }
  QTableWidget* g = ui->grdFormats;
  for (int i = 0; i < lines.size(); ++i) {
    // Rows stay free below the last format.
    if (i >= CharFormatLinesBeforeGrowth)
      g->setRowCount(g->rowCount() + 1);
    const TCharFormat f = SplitFormatLine(lines.at(i));
    g->setItem(i, 0, new QTableWidgetItem(f.description));
    g->setItem(i, 1, new QTableWidgetItem(f.format));
  }
}

bool TfrmCharFormat::saveFormats() {
  QTableWidget* g = ui->grdFormats;
  auto text = [g](int row, int column) {
    const QTableWidgetItem* item = g->item(row, column);
    return item ? item->text() : QString();
  };
  QList<TCharFormat> formats;
  for (int row = 0; row < g->rowCount(); ++row) {
    const QString description = text(row, 0);
    const QString format = text(row, 1);
    // Rows missing either text are dropped, and the kept texts are stored untrimmed.
    if (!description.trimmed().isEmpty() && !format.trimmed().isEmpty())
      formats.append({description, format});
  }
  if (formats.isEmpty())
    return true;
  QString error;
  if (!WriteFormatFile(formats, error)) {
    ShowError(error);
    return false;
  }
  return true;
}

void TfrmCharFormat::btnOkClick() {
  // A cell still being edited counts: leaving it commits its text.
  ui->btnOk->setFocus();
  if (saveFormats())
    accept();
}
