#pragma once
// The export template editor: opens a ".ket" file, shows its connection values and SQL for editing
// and writes it back (in the current layout, with the table, owner and field records it was read
// with). A template replaces the one being edited only when it was read whole; a value longer than
// its field of the template is refused at Save, in its field, and nothing is written. A modal
// dialog the main window opens from its Tools menu and frees when it closes.
#include "export/XferdataFmt.h"
#include "platform/Prompts.h"

#include <QDialog>

class QLineEdit;

#include <memory>

namespace Ui {
class TfrmKetEditor;
}

class TfrmKetEditor : public QDialog {
  Q_OBJECT
public:
  explicit TfrmKetEditor(QWidget* owner = nullptr);
  ~TfrmKetEditor() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmKetEditor* ui;
  TFileRequest dlgOpen;

  void btnLoadFileClick();
  void btnSaveFileClick();
  void btnCloseClick();
  // The template being edited; none until one has been read.
  const TExpFmt* Template() const { return m_fmt.get(); }

protected:
  void showEvent(QShowEvent* event) override;

private:
  void FormCreate();
  // The first field of the shown page whose text the template cannot hold whole (or, for the
  // field separator, cannot stand between values), with the message saying so; nullptr when all fit.
  QLineEdit* FieldTooLong(QString& said) const;

  std::unique_ptr<TExpFmt> m_fmt;
  // Of a table template, kept from loading to saving: the editor does not show them.
  QString m_table;
  QString m_owner;
};
