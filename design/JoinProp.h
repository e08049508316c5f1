#pragma once
// TfrmJoinProp ("Join Properties"): sets the join type of one query builder link or deletes it.
// Outer joins are offered only when the driver supports them, SQL-92 joins are on and at most two
// table windows are open; a link that is already outer keeps its type on Ok. The link is the
// builder's (borrowed). GUI thread only.
#include <QDialog>

class TRelation;

namespace Ui {
class TfrmJoinProp;
}

class TfrmJoinProp : public QDialog {
  Q_OBJECT
public:
  explicit TfrmJoinProp(QWidget* owner);
  ~TfrmJoinProp() override;

  Ui::TfrmJoinProp* ui;

  // Sets the dialog up for the link and shows it modally; true.
  bool EditJoin(TRelation* relation, bool leftOuter, bool rightOuter, bool sql92, int openTables);
  bool Changed() const { return changed; }

  void btnOkClick();
  void btnCancelClick();
  void btnDeleteClick();

private:
  TRelation* relation = nullptr;
  bool changed = false;
};
