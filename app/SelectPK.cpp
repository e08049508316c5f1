/*
 * Fills a checkable list with the holder's column names and shows it modally. On OK, each checked
 * row becomes a key record on the holder. Execute is the only entry point.
 */
#include "app/SelectPK.h"
#include "ui_SelectPK.h"

#include "core/TodbcRecords.h"

#include <QListWidget>

TfrmSelectPK::TfrmSelectPK(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmSelectPK) {
  ui->setupUi(this);
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
  connect(ui->btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmSelectPK::~TfrmSelectPK() { delete ui; }

bool TfrmSelectPK::Execute(TDBTableHolder* holder) {
  if (!holder)
    return false;
  QListWidget* list = ui->lstMain;
  list->clear();
  if (holder->FieldList)
    for (const TDBFields* f : *holder->FieldList) {
      auto* item = new QListWidgetItem(f->FieldName, list);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
  if (exec() != QDialog::Accepted)
    return false;
  if (!holder->PKFieldList)
    holder->PKFieldList = new QList<TPKField*>;
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->checkState() != Qt::Checked)
      continue;
    auto* key = new TPKField;
    key->PKFieldName = list->item(i)->text();
    key->KeySeq = -1;
    // The row index equals the column's position in FieldList, because the list was filled from
    // FieldList in order and nothing reorders it in between.
    key->FieldIndex = i;
    key->ModelOnly = false;
    holder->PKFieldList->append(key);
  }
  return true;
}
