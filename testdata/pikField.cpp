/*
 * Shows one table's column names in a modal list and returns the name selected when it closes.
 * Execute stores the connection, owner and table, fills the list, sets the caption, then runs the
 * dialog. Pick does the same on a dialog of its own.
 */
#include "testdata/pikField.h"
#include "ui_pikField.h"

#include "core/Glob.h"
#include "core/Todbc.h"

#include <QListWidget>

TfrmPickFields::TfrmPickFields(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmPickFields) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  connect(ui->btnClose, &QPushButton::clicked, this, &TfrmPickFields::btnCloseClick);
  connect(ui->lstFields, &QListWidget::itemDoubleClicked, this, &TfrmPickFields::btnCloseClick);
}

TfrmPickFields::~TfrmPickFields() { delete ui; }

QString TfrmPickFields::Execute(TDirectDB* connection, const QString& tableOwner, const QString& tableName,
                               const QString& caption) {
  m_connection = connection;
  m_owner = tableOwner;
  m_table = tableName;
  SetBusy(true);
  // The list fills only while it is empty, so a second Execute on the same dialog keeps the first
  // table's columns.
  if (connection && connection->IsConnected() && ui->lstFields->count() == 0)
    fillList();
  ui->lblTableName->setText(caption);
  SetBusy(false);
  exec();
  QListWidgetItem* item = ui->lstFields->currentItem();
  // Gives the empty text when no item is current or the current one is not selected, however the
  // dialog was closed.
  return item && item->isSelected() ? item->text() : QString();
}

QString TfrmPickFields::Pick(QWidget* owner, TDirectDB* connection, const QString& tableOwner,
                            const QString& tableName, const QString& caption) {
  TfrmPickFields picker(owner);
  return picker.Execute(connection, tableOwner, tableName, caption);
}

void TfrmPickFields::fillList() {
  QStringList names;
  if (m_connection)
    m_connection->getColumnNames(m_owner, m_table, &names);
  // Clearing first keeps a refill from appending the names again.
  ui->lstFields->clear();
  ui->lstFields->addItems(names);
}

void TfrmPickFields::btnCloseClick() { accept(); }
