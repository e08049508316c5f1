// The query window's commands that hand its SQL or its connection to a tool of another part of
// the program: the data export wizard, the HTML report wizard, the visual query builder and the
// entity-relationship diagram. Each tool borrows the window's connection (connecting first when
// the window is not connected) and never frees it; none starts while a run or a fetch uses the
// connection.
#include "app/Work.h"
#include "ui_Work.h"

#include "app/Confedit.h"
#include "core/Glob.h"
#include "design/ERDiag.h"
#include "export/Export.h"
#include "export/HTMLWiz.h"
#include "core/Todbc.h"
#include "design/Wizard.h"

#include <Qsci/qsciscintilla.h>

#include <QPlainTextEdit>

namespace {

// ---- The tools, called with what each receives; a tool not in this build says so.

// The data export wizard on the window's connection and its login values.
void StartExportWizard(TfrmWork& w, const QString& sql) {
  if (!w.db)
    return;
  TfrmExport wizard(&w);
  wizard.Start(sql, w.db->GetUserID(), w.db->GetPassword(), w.db->GetDSN(), w.db.get());
}

// The Web Publishing Wizard on the window's connection.
void ExecuteHTMLWizard(TfrmWork& w, const QString& sql) {
  TfrmHTML wizard(&w);
  wizard.Execute(sql, w.db.get());
}

// TfrmWizard::Execute(table collection) of the builder kept in wizardForm (a new one first when
// newBuilder is set or none is kept): the SQL built, empty when the builder was not closed with OK.
QString ExecuteQueryBuilder(TfrmWork& w, bool newBuilder) {
  if (newBuilder && w.wizardForm)
    delete w.wizardForm.data();
  if (!w.wizardForm)
    w.wizardForm = new TfrmWizard(&w, w.db.get());
  return static_cast<TfrmWizard*>(w.wizardForm.data())->Execute(&w.tableCollection);
}

// TfrmERDiagram(window, plug-in, connection), shown modally.
void ShowERDiagramWindow(TfrmWork& w) { TfrmERDiagram::Run(&w, w.plugin, w.db.get()); }

// The SQL of a tool command: the editor's selection, else its whole text. A text holding the
// query terminator is confirmed first (a tool takes one statement). False when the window could
// not connect or the user declined.
bool TakeToolSQL(TfrmWork& w, QString& sql) {
  if (!w.connected && !w.Connect())
    return false;
  sql = EditorSelectionOrAll(w.ui->txtQuery);
  const QString terminator = Settings().QueryTerminator;
  if (!terminator.isEmpty() && sql.contains(terminator, Qt::CaseSensitive) &&
      !Confirm(QStringLiteral("A '") + terminator +
               QStringLiteral("' is included in your SQL statement. Even though this is a query terminator, it  won't "
                              "have any affect on the SQL statement that is used for exporting \ndata. You can only "
                              "export one statement at a time. Do you wish to continue?")))
    return false;
  return true;
}

} // namespace

void TfrmWork::btnExportClick() {
  QString sql;
  if (!RefuseWhileBusy() || !TakeToolSQL(*this, sql))
    return;
  answerText->clear();
  StartExportWizard(*this, sql);
}

void TfrmWork::btnHTMLClick() {
  QString sql;
  if (!RefuseWhileBusy() || !TakeToolSQL(*this, sql))
    return;
  answerText->clear();
  ExecuteHTMLWizard(*this, sql);
}

void TfrmWork::RunQueryBuilder(bool newBuilder) {
  if (!RefuseWhileBusy() || (!connected && !Connect()))
    return;
  SetBusy(true);
  if (tableCollection.getCount() == 0 &&
      Confirm(QStringLiteral("You must retrieve the catalog information before invoking the SQL Query Wizard. Would "
                             "you like to fetch the catalog?")))
    RefreshCatalog(true);
  SetBusy(false);
  const QString sql = ExecuteQueryBuilder(*this, newBuilder);
  if (!sql.isEmpty())
    TfrmWizard::PasteInto(ui->txtQuery, sql);
}

void TfrmWork::ShowERDiagram() {
  if (!RefuseWhileBusy() || (!connected && !Connect()))
    return;
  ShowERDiagramWindow(*this);
  // The diagram's catalog reads name each object in the status bar; the last name goes with it.
  if (StatusText(3).startsWith(QLatin1String("Retrieving info for: ")))
    SetStatusText(3, QString());
}
