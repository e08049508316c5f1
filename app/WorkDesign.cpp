// The query window's commands that open the design tools: the query builder (kept between uses)
// and the stored procedure wizard.
#include "app/CatalogTree.h"
#include "app/Work.h"
#include "ui_Work.h"

#include "core/Glob.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"
#include "design/Wizard.h"
#include "design/spWizard.h"

#include <Qsci/qsciscintilla.h>

// With newBuilder set, the kept builder is deleted first; otherwise the same builder form is
// reused between calls.
void TfrmWork::RunQueryBuilder(bool newBuilder) {
  if (!RefuseWhileBusy())
    return;
  if (!connected && !Connect())
    return;
  SetBusy(true);
  // The builder works from tableCollection, so an empty catalog prompts a fetch; if that is
  // declined, the builder still opens with no tables.
  if (tableCollection.getCount() == 0 &&
      Confirm(QStringLiteral("You must retrieve the catalog information before invoking the SQL Query Wizard. "
                             "Would you like to fetch the catalog?")))
    RefreshCatalog(true);
  SetBusy(false);
  if (newBuilder && wizardForm)
    delete wizardForm.data();
  if (!wizardForm)
    wizardForm = new TfrmWizard(this, db.get());
  auto* builder = static_cast<TfrmWizard*>(wizardForm.data());
  const QString sql = builder->Execute(&tableCollection);
  // An empty result leaves the editor unchanged; otherwise it replaces the selection in txtQuery.
  if (!sql.isEmpty())
    ui->txtQuery->replaceSelectedText(sql);
}

void TfrmWork::RunProcedure() {
  QTreeWidgetItem* node = ui->trvCatalog->currentItem();
  // Only direct children of the procedures node are run; the node itself and other nodes do
  // nothing.
  if (!node || !node->parent() || node->parent() != catalogTree->GetProceduresNode())
    return;
  RunProcedureNamed(node->text(0));
}

void TfrmWork::RunProcedureNamed(const QString& nodeText) {
  if (!RefuseWhileBusy() || !db)
    return;
  TDBProcs* proc = db->GetProcFromList(&procCollection, nodeText);
  // Parameter details are fetched only once, while ParamList is still empty; a name not found
  // gives null, and the wizard still opens.
  if (proc && !proc->ParamList)
    db->FillProcedureDetail(proc);
  // When the driver uses owners, the node text is split into owner and object name; otherwise the
  // whole text is the name and the owner stays empty.
  const bool owners = db->UsesOwners();
  const QString owner = owners ? ExtractOwnerName(nodeText) : QString();
  const QString name = owners ? ExtractObjectName(nodeText) : nodeText;
  TfrmSPWizard wizard(this);
  wizard.doModal(owner, name, db.get(), &procCollection);
}
