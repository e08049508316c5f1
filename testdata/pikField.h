#pragma once
// TfrmPickFields: the column picker of the test data wizard ("List of fields"). It lists the
// columns of one table of a connection; the column selected when the dialog closes, however it
// was closed, is the answer (the empty text when none is selected).
//
// The connection is borrowed. GUI thread only.
#include <QDialog>

class TDirectDB;

namespace Ui {
class TfrmPickFields;
}

class TfrmPickFields : public QDialog {
  Q_OBJECT
public:
  explicit TfrmPickFields(QWidget* owner = nullptr);
  ~TfrmPickFields() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmPickFields* ui;

  // Shows the columns of the table (owner and name apart; shown as caption) modally; the chosen
  // column name, or the empty text.
  QString Execute(TDirectDB* connection, const QString& tableOwner, const QString& tableName, const QString& caption);
  // Runs a picker of its own over owner and frees it.
  static QString Pick(QWidget* owner, TDirectDB* connection, const QString& tableOwner, const QString& tableName,
                      const QString& caption);
  // Fills the list with the table's column names.
  void fillList();

  // "&Close" and a double click in the list.
  void btnCloseClick();

private:
  TDirectDB* m_connection = nullptr;
  QString m_owner;
  QString m_table;
};
