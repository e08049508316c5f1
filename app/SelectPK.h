#pragma once
// TfrmSelectPK: asks for the key columns of a table whose catalog knows none, before one of its
// browsed rows is updated or deleted. The columns chosen become TPKField records of the holder
// (key name empty, sequence -1, their position in the FieldList), which stay until the catalog is
// read again and serve every later edit, delete and script of the table. The holder is borrowed.
#include <QDialog>

class TDBTableHolder;

namespace Ui {
class TfrmSelectPK;
}

class TfrmSelectPK : public QDialog {
  Q_OBJECT
public:
  explicit TfrmSelectPK(QWidget* owner);
  ~TfrmSelectPK() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmSelectPK* ui;

  // Lists the holder's columns unchecked and shows the dialog modally. OK appends a key record
  // per checked column, in list order (the key list is made when absent), and gives true, also
  // when nothing was checked; Cancel changes nothing and gives false.
  bool Execute(TDBTableHolder* holder);
};
