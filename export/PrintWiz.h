#pragma once
// TfrmPrintWiz, "Print Wizard": chooses what the catalog report prints (export/WorkPrint): the
// sections and their detail, the format options, the title page texts, and which tables, views and
// procedures. It edits a TCatPrint record and the selected flags of the query window's catalog
// records directly: a selection made in the wizard stays on the records, also after Cancel (and is
// what the wizard shows as selected next time); Cancel leaves the record as it was.
//
// Pages, without tabs: the options (tbSelect), the title page texts (tbTitle, only with "Print
// Title Page"), one pick page per kind of object chosen (tbPickEntity: tables, views, procedures),
// the summary (tbSummary, where Finish becomes available). Back always returns to the options.
#include <QDialog>
#include <QString>

class TDBProcCollection;
class TDBTableCollection;

namespace Ui {
class TfrmPrintWiz;
}

// The options of one catalog print.
struct TCatPrint {
  QString CompanyName;
  QString Remarks; // the lines of the remarks, joined by CR LF
  bool Tables = false;
  bool TableColumns = false;
  bool TableIndexes = false;
  bool Views = false;
  bool ViewColumns = false;
  bool Procedures = false;
  bool DataTypes = false;
  bool TitlePage = false;
  bool Summary = false;
  bool NewPage = false; // a new page after every object
  bool SortColumns = false;
};

class TfrmPrintWiz : public QDialog {
  Q_OBJECT
public:
  explicit TfrmPrintWiz(QWidget* owner = nullptr);
  ~TfrmPrintWiz() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmPrintWiz* ui;

  // Shows the options (from the record) modally; true when the user finished with Finish, which
  // has copied the options into the record. The record and the collections are borrowed.
  bool Execute(TCatPrint& options, TDBTableCollection& tables, TDBProcCollection& procedures);

  void btnNextClick();
  void btnBackClick();
  void btnFinishClick();
  void btnSelectOneClick();
  void btnUnSelectOneClick();
  void btnSelectAllClick();
  void btnUnSelectAllClick();
  void lstAvailableDblClick();
  void lstSelectedDblClick();
  void chkPrintTablesClick();
  void chkPrintViewsClick();

  // The entry text is owner "." name (the first "." splits; none: an empty owner). Inverts the
  // selected flag of every table or view (of any kind), respectively procedure, with exactly that
  // owner and name; with refill the lists are filled again.
  void ToggleTable(const QString& entry, bool refill);
  void ToggleProcedure(const QString& entry, bool refill);

  // The kind shown on the pick page: 0 tables, 1 views, 2 procedures.
  int EntityKind() const { return m_kind; }

private:
  void GoToPick(int kind);
  void GoToSummary();
  void FillLists();
  void WriteSummary();
  void MoveOne(bool fromAvailable);
  void MoveAll(bool fromAvailable);
  void Toggle(const QString& entry, bool refill);

  TCatPrint* m_options = nullptr;
  TDBTableCollection* m_tables = nullptr;
  TDBProcCollection* m_procedures = nullptr;
  int m_kind = 0;
};
