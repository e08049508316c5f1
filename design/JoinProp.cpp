/*
 * Dialog that sets the join type of one query-builder link, or deletes the link. EditJoin enables
 * the outer choices as allowed, checks the current type, fills in the labels and runs the dialog
 * modally. Ok writes type 1 (inner), 2 (left) or 3 (right), and Delete marks the link deleted
 * after a confirmation; both set changed, which the caller reads with Changed() once EditJoin
 * returns. Cancel leaves the link as it was.
 */
#include "design/JoinProp.h"
#include "ui_JoinProp.h"

#include "core/Glob.h"
#include "design/QueryBuilder.h"

#include <QPushButton>

TfrmJoinProp::TfrmJoinProp(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmJoinProp) {
  ui->setupUi(this);
  // Only a title bar and close button.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  ui->stbMain->setSizeGripEnabled(false);
  connect(ui->btnOk, &QPushButton::clicked, this, &TfrmJoinProp::btnOkClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &TfrmJoinProp::btnCancelClick);
  connect(ui->btnDelete, &QPushButton::clicked, this, &TfrmJoinProp::btnDeleteClick);
}

TfrmJoinProp::~TfrmJoinProp() { delete ui; }

bool TfrmJoinProp::EditJoin(TRelation* r, bool leftOuter, bool rightOuter, bool sql92, int openTables) {
  relation = r;
  ui->rdbLeft->setEnabled(leftOuter);
  ui->rdbRight->setEnabled(rightOuter);
  // These checks override leftOuter and rightOuter; when both apply, the second message replaces
  // the first on the status bar.
  if (!sql92) {
    ui->stbMain->showMessage(QStringLiteral("Enable SQL92 in Edit->Option to use LEFT, RIGHT JOIN"));
    ui->rdbLeft->setEnabled(false);
    ui->rdbRight->setEnabled(false);
  }
  if (openTables > 2) {
    ui->stbMain->showMessage(QStringLiteral("Only two tables are allowed for LEFT, RIGHT JOIN"));
    ui->rdbLeft->setEnabled(false);
    ui->rdbRight->setEnabled(false);
  }
  const int type = r->GetJoinType();
  (type == 1 ? ui->rdbInner : type == 2 ? ui->rdbLeft : ui->rdbRight)->setChecked(true);
  const QString t1 = r->GetTable1()->TableName, t2 = r->GetTable2()->TableName;
  ui->lblLeftField->setText(t1 + u'(' + r->GetField1() + u')');
  ui->lblRightField->setText(t2 + u'(' + r->GetField2() + u')');
  ui->lblLeft->setText(
      QStringLiteral("Include ALL rows from '%1' and only those rows from '%2' where the joined fields are equal.")
          .arg(t1, t2));
  // The arguments are swapped, so here the second table is the one whose rows are all kept.
  ui->lblRight->setText(
      QStringLiteral("Include ALL rows from %1 and only those rows from %2 where the joined fields are equal")
          .arg(t2, t1));
  exec();
  // Always true whatever button closed the dialog; Changed() tells whether the link was edited.
  return true;
}

void TfrmJoinProp::btnOkClick() {
  // Same mapping as in EditJoin: inner 1, left 2, otherwise right 3.
  relation->JoinType = ui->rdbInner->isChecked() ? 1 : ui->rdbLeft->isChecked() ? 2 : 3;
  changed = true;
  accept();
}

void TfrmJoinProp::btnCancelClick() { reject(); }

void TfrmJoinProp::btnDeleteClick() {
  if (!Confirm(QStringLiteral("This will remove the relationship between ") + relation->GetTable1()->TableName +
               QStringLiteral(" and ") + relation->GetTable2()->TableName + QStringLiteral(". Are you sure?")))
    return;
  // The link is only marked; the builder that owns it acts on the mark.
  relation->MarkDeleted();
  changed = true;
  accept();
}
