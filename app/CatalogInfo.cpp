/*
 * Fills the information pane beside the catalog tree. Every change of the tree's current item goes
 * through trvCatalogChanging, which first picks one of three panes by the node's caption and then,
 * by the node's depth and its category ancestor, calls the matching Show routine. List routines
 * clear and refill lstCatalog through BeginList and AddListRow. Script routines ask the plug-in
 * for a DDL query and run it on the tree's connection. Reads from the server sit inside a
 * TCatalogRead scope, which may refuse the read and reports the driver's errors afterwards; double
 * clicks on the grid pane's header sort the browsed rows.
 */
#include "app/CatalogInfo.h"
#include "ui_Work.h"

#include "app/CatalogExtensions.h"
#include "app/CatalogTasks.h"
#include "app/CatalogTree.h"
#include "app/Gridsort.h"
#include "app/ResultGrid.h"
#include "app/Work.h"
#include "app/WorkImages.h"
#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/GridModel.h"
#include "core/Tdbobjects.h"
#include "core/Todbc.h"

#include <Qsci/qsciscintilla.h>

#include <QHeaderView>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

// Sets the list pane up for read-only, whole-row display with a stretched last column. It also
// wires the grid's double click and the tree's current-item change to this object.
TCatalogInfo::TCatalogInfo(TfrmWork& window) : w(window) {
  Ui::TfrmWork* ui = w.ui;
  QTableWidget* list = ui->lstCatalog;
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setShowGrid(true);
  list->verticalHeader()->hide();
  list->horizontalHeader()->setHighlightSections(false);
  list->horizontalHeader()->setStretchLastSection(true);
  list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
  list->setIconSize(QSize(16, 16));
  ui->grdCatalog->Grid()->SetDefaultRowHeight(18);
  ui->grdCatalog->onDblClick = [this](TResultGrid*, int col, int row) { grdCatalogDblClick(col, row); };
  // m_context is the receiver, so Qt drops this connection when m_context is destroyed with this
  // object, and the lambda never runs on a destroyed pane.
  QObject::connect(ui->trvCatalog, &QTreeWidget::currentItemChanged, &m_context,
                   [this](QTreeWidgetItem* current, QTreeWidgetItem*) { trvCatalogChanging(current); });
}

void TCatalogInfo::ShowCatalogPane(int pane) {
  Ui::TfrmWork* ui = w.ui;
  // Hide first, then show, so that the pane area never holds two panes at once.
  if (pane != 1)
    ui->grdCatalog->hide();
  if (pane != 2)
    ui->lstCatalog->hide();
  if (pane != 3)
    ui->txtCatalog->hide();
  // A pane value other than 1 or 2 ends with the text pane shown: ShowCatalogPane(0) hides all
  // three and then shows txtCatalog.
  QWidget* shown = pane == 1 ? static_cast<QWidget*>(ui->grdCatalog)
                 : pane == 2 ? static_cast<QWidget*>(ui->lstCatalog)
                             : static_cast<QWidget*>(ui->txtCatalog);
  shown->show();
}

// ---- Dispatch -----------------------------------------------------------------------------------

void TCatalogInfo::trvCatalogChanging(QTreeWidgetItem* node) {
  TCatalogTree* tree = w.catalogTree.get();
  // Selection changes that arrive while the tree reports Rebuilding are ignored, so no pane reads
  // a half-built tree.
  if (!node || !tree || tree->Rebuilding())
    return;
  // Every branch below falls through to the closing SetBusy(false); a return added in between
  // would leave the window busy.
  SetBusy(true);
  bool fetchParents = true;
  bool fetchDependents = true;
  // Without a plug-in both key fetches stay on. With one, only a value equal to "yes" in any
  // letter case turns a fetch on; "true", "1" or an empty value turns it off.
  if (w.plugin) {
    fetchParents = w.plugin->getParameter(QStringLiteral("FetchParentRelationship")).toLower() == QLatin1String("yes");
    fetchDependents =
        w.plugin->getParameter(QStringLiteral("FetchDependentRelationship")).toLower() == QLatin1String("yes");
  }
  const QString caption = node->text(0);
  // The pane is chosen by caption before the depth is examined, so a trigger node, whose caption
  // is not a text caption, first gets the list pane here.
  w.ui->btnTasks->setVisible(caption == CatalogCaption::BrowseData);
  if (caption == CatalogCaption::BrowseData)
    ShowCatalogPane(1);
  else if (caption == CatalogCaption::ViewDDL || caption == CatalogCaption::ProcedureScript)
    ShowCatalogPane(3);
  else
    ShowCatalogPane(2);

  // Depth 0 is the data source root and depth 1 a category. Depth 2 is an object such as a table
  // under Tables, depth 3 an entry under it such as "Browse Data", and depth 4 an entry inside one
  // of its folders, such as a column under Fields.
  const int level = TCatalogTree::Level(node);
  QTreeWidgetItem* tables = tree->GetTablesNode();
  QTreeWidgetItem* views = tree->GetViewsNode();
  QTreeWidgetItem* systemTables = tree->GetSystemTablesNode();
  QTreeWidgetItem* procedures = tree->GetProceduresNode();
  // Views and system tables count as tables for keys, browsing and DDL. A null category, as for a
  // node without a grandparent, never matches.
  auto isTableCategory = [&](QTreeWidgetItem* c) { return c && (c == tables || c == views || c == systemTables); };

  if (level == 0) {
    TCatalogRead read(w);
    // When the read is refused, the list pane is shown but not refilled, so it keeps its last
    // rows.
    if (!read.Refused())
      ShowDataSourceInfo();
  } else if (level == 1) {
    static const QStringList fixed = {CatalogCaption::Tables, CatalogCaption::SystemTables, CatalogCaption::Views,
                                      CatalogCaption::Procedures, CatalogCaption::DataTypes};
    // The fixed categories fill no pane themselves. Any other caption at depth 1 is a plug-in
    // category, and pending events are processed before its query runs.
    if (!fixed.contains(caption)) {
      ProcessMessages();
      if (w.catalogExtensions)
        w.catalogExtensions->ExpandExtensionCategory(node);
    }
  } else if (level == 2) {
    QTreeWidgetItem* category = node->parent();
    if (isTableCategory(category)) {
      TDBTableHolder* holder = tree->HolderOfNode(node);
      // Keys are read only once per table. The error count taken before FillKeyInformation
      // isolates failures of this call from errors the same read already recorded.
      if (holder && holder->KeysPending) {
        TCatalogRead read(w);
        if (!read.Refused()) {
          const int errors = read.ErrorCount();
          w.db->FillKeyInformation(holder, fetchParents, fetchDependents);
          if (read.ErrorCount() != errors) {
            holder->KeysPending = true; // read again on the next selection
            read.ShowFailure();
          }
        }
      }
      // Runs even after a failed key read, with whatever the holder holds; a null holder shows
      // "Table not found".
      ShowTableInfo(holder);
    } else if (category == procedures) {
      TDBProcs* proc = tree->ProcOfNode(node);
      // The procedure's details are filled before the pane reads its parameter list;
      // ShowProcedureInfo shows nothing for a null procedure or one without a parameter list.
      tree->FillProcedureDetail(proc, true);
      ShowProcedureInfo(proc);
    } else if (category == tree->GetDataTypesNode()) {
      ShowDataTypeInfo(caption);
    } else if (TCatalogTree::NodeRow(node) && w.catalogExtensions) {
      w.catalogExtensions->AddExtendedDetail(node);
    }
  } else if (level == 3) {
    QTreeWidgetItem* object = node->parent();
    QTreeWidgetItem* category = object->parent();
    if (isTableCategory(category)) {
      if (caption == CatalogCaption::BrowseData)
        BrowseDataSelected(node);
      else if (caption == CatalogCaption::ViewDDL)
        ShowScript(object, false);
    } else if (category == procedures && caption == CatalogCaption::ProcedureScript) {
      ShowScript(object, true);
    }
  } else if (level == 4) {
    QTreeWidgetItem* folder = node->parent();
    QTreeWidgetItem* object = folder->parent();
    QTreeWidgetItem* category = object->parent();
    const QString table = object->text(0);
    TDBTableHolder* holder = tree->HolderOfNode(object);
    const QString kind = folder->text(0);
    // A view has only columns here, so any depth-4 node under a view is treated as a column
    // whatever its folder.
    if (category == views) {
      ShowFieldInfo(table, holder, caption);
    } else if (category == tables || category == systemTables) {
      if (kind == CatalogCaption::Fields) {
        ShowFieldInfo(table, holder, caption);
      } else if (kind == CatalogCaption::Indices) {
        ShowIndexInfo(table, holder, caption);
      } else if (kind == CatalogCaption::Triggers && category == tables) {
        // Switches to the text pane because the caption-based choice above picked the list pane
        // for a trigger. Triggers are shown only under Tables, not System Tables.
        ShowCatalogPane(3);
        fetchTriggerDDL(holder, caption);
      }
    }
  }
  SetBusy(false);
}

void TCatalogInfo::BrowseDataSelected(QTreeWidgetItem* node) {
  // browseData reports whether a filter is in force. The icon swap and viewport update show that
  // at once.
  const bool filtered = w.browseData(node->parent()->text(0));
  node->setIcon(0, MainImage(filtered ? imgFilteredBrowse : imgSubfolder));
  w.ui->trvCatalog->viewport()->update();
}

// ---- List panes -----------------------------------------------------------------------------------

void TCatalogInfo::BeginList(std::initializer_list<std::pair<QString, int>> columns) {
  QTableWidget* list = w.ui->lstCatalog;
  list->clear();
  list->setRowCount(0);
  list->setColumnCount(int(columns.size()));
  QStringList labels;
  for (const auto& c : columns)
    labels << c.first;
  list->setHorizontalHeaderLabels(labels);
  int i = 0;
  for (const auto& c : columns)
    list->setColumnWidth(i++, c.second);
}

// Appends one row. Cells beyond the column count are dropped, and missing cells stay empty.
void TCatalogInfo::AddListRow(const QStringList& cells) {
  QTableWidget* list = w.ui->lstCatalog;
  const int row = list->rowCount();
  list->insertRow(row);
  const QFontMetrics fm(list->font());
  for (int c = 0; c < cells.size() && c < list->columnCount(); ++c) {
    auto* item = new QTableWidgetItem(cells.at(c));
    if (c == 0)
      item->setIcon(MainImage(imgListRow));
    list->setItem(row, c, item);
    // A label column widens to its longest label (the last column stretches anyway).
    if (c < list->columnCount() - 1) {
      // The first column also reserves the icon width plus 16 pixels; other columns reserve 12.
      // For example, a 100-pixel label in column 0 with 16-pixel icons needs 132, so a 130-wide
      // column grows to 132.
      const int needed = fm.horizontalAdvance(cells.at(c)) + (c == 0 ? list->iconSize().width() + 16 : 12);
      if (needed > list->columnWidth(c))
        list->setColumnWidth(c, needed);
    }
  }
}

static QString yesNo(bool yes) { return yes ? QStringLiteral("Yes") : QStringLiteral("No"); }

void TCatalogInfo::ShowDataSourceInfo() {
  TDirectDB* db = w.catalogTree->Connection();
  // Without a connection this returns before BeginList, so the list keeps its previous rows.
  if (!db)
    return;
  BeginList({{QStringLiteral("Variable"), 170}, {QStringLiteral("Value"), 350}});
  const quint16 statements = db->GetMaxStatements();
  AddListRow({QStringLiteral("Supported ODBC version."), db->GetODBCVersionText()});
  AddListRow({QStringLiteral("Max statements per connection"),
              statements == 0 ? QStringLiteral("Unlimited") : QString::number(statements)});
  AddListRow({QStringLiteral("DBMS Name."), db->GetDBMSName()});
  AddListRow({QStringLiteral("DBMS Version."), db->GetDBMSVersion()});
  AddListRow({QStringLiteral("Database Name."), db->GetDatabaseName()});
  AddListRow({QStringLiteral("Driver Name."), db->GetDriverName()});
  AddListRow({QStringLiteral("Driver version."), db->GetDriverVersion()});
  AddListRow({QStringLiteral("Korvel plugin."), w.plugin ? w.plugin->getDBAlias() + QStringLiteral(" (") +
                                                               w.plugin->getFileName() + u')'
                                                         : QStringLiteral("None")});
}

// FindHolder matches the caption whole; no match reaches the null branch below.
void TCatalogInfo::ShowTableInfo(const QString& caption) { ShowTableInfo(w.catalogTree->FindHolder(caption)); }

void TCatalogInfo::ShowTableInfo(const TDBTableHolder* holder) {
  if (!holder) {
    ::ShowInfo(QStringLiteral("Table not found"));
    return;
  }
  BeginList({{QStringLiteral("Variable"), 130}, {QStringLiteral("Value"), 350}});
  AddListRow({QStringLiteral("Table Name"), holder->TableName});
  AddListRow({QStringLiteral("Remarks"), holder->Remarks});
  AddListRow({QStringLiteral("Primary Key"), holder->PKText});
  AddListRow({QStringLiteral("Foreign Key(s)"), holder->FKText});
  AddListRow({QStringLiteral("Dependent Table(s)"), holder->RefByText});
}

void TCatalogInfo::ShowFieldInfo(const QString& tableCaption, const QString& columnName) {
  ShowFieldInfo(tableCaption, w.catalogTree->FindHolder(tableCaption), columnName);
}

void TCatalogInfo::ShowFieldInfo(const QString& tableCaption, TDBTableHolder* holder, const QString& columnName) {
  // The list is cleared before the lookup, so an unknown column leaves an empty list with headers
  // rather than the previous object's rows.
  BeginList({{QStringLiteral("Variable"), 130}, {QStringLiteral("Value"), 350}});
  TDirectDB* db = w.catalogTree->Connection();
  const TDBFields* f = db && holder ? db->GetFieldFromList(holder, columnName) : nullptr;
  if (!f)
    return;
  AddListRow({QStringLiteral("Table Name"), tableCaption});
  AddListRow({QStringLiteral("Column Name"), columnName});
  AddListRow({QStringLiteral("Data Type"), f->TypeName});
  AddListRow({QStringLiteral("Size"), QString::number(f->Size)});
  AddListRow({QStringLiteral("Null Allowed"), yesNo(f->Nullable)});
  AddListRow({QStringLiteral("Default"), f->DefaultValue});
}

void TCatalogInfo::ShowIndexInfo(const QString& tableCaption, const QString& indexName) {
  ShowIndexInfo(tableCaption, w.catalogTree->FindHolder(tableCaption), indexName);
}

void TCatalogInfo::ShowIndexInfo(const QString& tableCaption, TDBTableHolder* holder, const QString& indexName) {
  // As with fields, the list is cleared first, so a missing index shows an empty list and only
  // writes the debug log.
  BeginList({{QStringLiteral("Variable"), 130}, {QStringLiteral("Value"), 350}});
  TDirectDB* db = w.catalogTree->Connection();
  const TDBIndex* ix = db && holder ? db->GetIndexFromList(holder, indexName) : nullptr;
  if (!ix) {
    DebugLog(QStringLiteral("GetIndexFromList returned a NULL. "));
    return;
  }
  // The first row names the table the index belongs to (the index's own name is the node).
  AddListRow({QStringLiteral("Table Name"), tableCaption});
  AddListRow({QStringLiteral("Columns"), ix->Columns});
  AddListRow({QStringLiteral("Unique"), yesNo(ix->Unique)});
  AddListRow({QStringLiteral("Descending"), yesNo(!ix->Ascending)});
  AddListRow({QStringLiteral("Pages"), QString::number(ix->Pages)});
}

// Maps the driver's parameter-type code to a label; 0, negative values and anything above 5 read
// "Unknown".
QString TCatalogInfo::ParamTypeText(int type) {
  switch (type) {
  case 1: return QStringLiteral("Input");
  case 2: return QStringLiteral("Input/Output");
  case 3: return QStringLiteral("Result Column");
  case 4: return QStringLiteral("Output");
  case 5: return QStringLiteral("Return Value");
  default: return QStringLiteral("Unknown");
  }
}

// Only 0 and 1 have labels; any other code, such as 2, reads "Unknown".
QString TCatalogInfo::NullableText(int nullable) {
  switch (nullable) {
  case 0: return QStringLiteral("Not Allowed");
  case 1: return QStringLiteral("Allowed");
  default: return QStringLiteral("Unknown");
  }
}

// Codes 0 to 2 get their own texts; every other value, including negative ones, gets the
// full-support text.
QString TCatalogInfo::SearchableText(int searchable) {
  switch (searchable) {
  case 0: return QStringLiteral("Cannot be use in WHERE clause");
  case 1: return QStringLiteral("Yes, but only with LIKE predicate");
  case 2: return QStringLiteral("Yes, but not with LIKE predicate");
  default: return QStringLiteral("Yes, can be used in the WHERE clause");
  }
}

void TCatalogInfo::ShowProcedureInfo(const QString& caption) {
  TDirectDB* db = w.catalogTree->Connection();
  // The procedure is looked up by caption in the window's procedure collection; without a
  // connection nothing is shown.
  ShowProcedureInfo(db ? db->GetProcFromList(&w.procCollection, caption) : nullptr);
}

void TCatalogInfo::ShowProcedureInfo(const TDBProcs* proc) {
  if (!proc || !proc->ParamList)
    return;
  BeginList({{QStringLiteral("Parameter Name"), 130},
             {QStringLiteral("Type"), 110},
             {QStringLiteral("Data Type"), 80},
             {QStringLiteral("Size"), 60},
             {QStringLiteral("Null Values"), 60}});
  for (const TDBProcFields* p : *proc->ParamList) {
    // A parameter named CapabilityNotSupportedText is a placeholder and fills only the first cell
    // of its row.
    if (p->ParamName == CapabilityNotSupportedText)
      AddListRow({p->ParamName});
    else
      AddListRow({p->ParamName, ParamTypeText(p->ParamType), p->TypeName, QString::number(p->ColumnSize),
                  NullableText(p->Nullable)});
  }
}

void TCatalogInfo::ShowDataTypeInfo(const QString& caption) {
  TDirectDB* db = w.catalogTree->Connection();
  const TDBTypeInfo* type = nullptr;
  // Linear search by exact type name; the first match wins. The pointer refers into the
  // connection's list and is used only within this call.
  if (db)
    for (const TDBTypeInfo& t : db->GetTypeList())
      if (t.typeName == caption) {
        type = &t;
        break;
      }
  if (!type) {
    ::ShowInfo(QStringLiteral("Data type not found"));
    return;
  }
  BeginList({{QStringLiteral("Parameter"), 130}, {QStringLiteral("Value"), 220}});
  AddListRow({QStringLiteral("Type name"), type->typeName});
  AddListRow({QStringLiteral("Type size"), QString::number(type->columnSize)});
  // Any nonzero flag counts as Yes.
  AddListRow({QStringLiteral("Auto increment"), yesNo(type->autoUnique != 0)});
  AddListRow({QStringLiteral("Nullable"), yesNo(type->nullable != 0)});
  AddListRow({QStringLiteral("Prefix"), type->literalPrefix});
  AddListRow({QStringLiteral("Suffix"), type->literalSuffix});
  AddListRow({QStringLiteral("Min scale"), QString::number(type->minScale)});
  AddListRow({QStringLiteral("Max scale"), QString::number(type->maxScale)});
  AddListRow({QStringLiteral("Create param"), type->createParams});
  AddListRow({QStringLiteral("Searchable"), SearchableText(type->searchable)});
}

// ---- Text panes -----------------------------------------------------------------------------------

void TCatalogInfo::fetchTriggerDDL(const QString& tableCaption, const QString& triggerName) {
  fetchTriggerDDL(w.catalogTree->FindHolder(tableCaption), triggerName);
}

void TCatalogInfo::fetchTriggerDDL(const TDBTableHolder* holder, const QString& triggerName) {
  if (!holder) {
    DebugLog(QStringLiteral("ERROR: Inside TfrmWork::fetchTriggerDDL. The dbTable object is NULL. Could not find "
                            "table in the TableList"));
    return;
  }
  // With no trigger list, or no trigger of that name, the text pane keeps whatever it showed
  // before.
  if (!holder->TriggerList)
    return;
  for (const TTrigger* t : *holder->TriggerList)
    if (t->TriggerName == triggerName) {
      w.ui->txtCatalog->setText(t->Body);
      return;
    }
}

void TCatalogInfo::ShowViewDDL(const QString& caption) {
  const TDBTableHolder* h = w.catalogTree->FindHolder(caption);
  // When the view is not found, an empty owner and the caption itself are passed as the name.
  ShowScript(h ? h->Owner : QString(), h ? h->TableName : caption, false);
}

void TCatalogInfo::ShowProcedureScript(const QString& caption) {
  TDirectDB* db = w.catalogTree->Connection();
  const TDBProcs* p = db ? db->GetProcFromList(&w.procCollection, caption) : nullptr;
  ShowScript(p ? p->Owner : QString(), p ? p->ProcName : caption, true);
}

void TCatalogInfo::ShowScript(QTreeWidgetItem* object, bool procedure) {
  QString owner, name;
  // NodeObject supplies the owner and name stored with the node. Nodes without them fall back to
  // looking the object up by caption.
  if (!TCatalogTree::NodeObject(object, &owner, &name)) {
    if (object)
      procedure ? ShowProcedureScript(object->text(0)) : ShowViewDDL(object->text(0));
    return;
  }
  ShowScript(owner, name, procedure);
}

void TCatalogInfo::ShowScript(const QString& objectOwner, const QString& objectName, bool procedure) {
  QString name = objectName;
  // Procedure names ending in ";1" lose that suffix before the query is built, e.g. "GetOrders;1"
  // becomes "GetOrders".
  if (procedure && name.endsWith(QLatin1String(";1")))
    name.chop(2);
  QsciScintilla* text = w.ui->txtCatalog;
  if (!w.plugin) {
    text->setText(QStringLiteral("-- Plug-in not available. Cannot retrieve the DDL script"));
    return;
  }
  TDirectDB* db = w.catalogTree->Connection();
  if (!db)
    return;
  // The owner reaches the plug-in only when the connection uses owners; otherwise an empty owner
  // is passed.
  const QString owner = db->UsesOwners() ? objectOwner : QString();
  const QString query = procedure ? w.plugin->getStoredProcDDLQuery(owner, name, db)
                                  : w.plugin->getViewDDLQuery(owner, name, db);
  if (query.trimmed().isEmpty()) {
    text->setText(QStringLiteral("-- Either this feature is not supported by the backend database or an error "
                                 "occurred in parsing the XML plugin file."));
    return;
  }
  TCatalogRead read(w);
  if (read.Refused())
    return;
  // The same fetch serves views and procedures. The pane is set to the fetched text before any
  // failure is reported.
  const QString ddl = db->fetchViewDDL(query);
  text->setText(ddl);
  read.ShowFailure();
}

// ---- Grid pane ------------------------------------------------------------------------------------

bool TCatalogInfo::IsBrowseColumnText(int column) {
  // Grid column indexes are matched one-to-one with the table's field list. A column outside that
  // list, or a node not under a table, sorts as text.
  QTreeWidgetItem* table = w.catalogTree->GetTableNode(w.ui->trvCatalog->currentItem());
  if (!table)
    return true;
  TDBTable* t = w.catalogTree->TableOfNode(table);
  const QList<TDBFields*>* fields = t && t->getHolder() ? t->getHolder()->FieldList : nullptr;
  if (!fields || column < 0 || column >= fields->size())
    return true;
  const qint16 type = fields->at(column)->SQLType;
  // These are the type codes the pane treats as numeric or bit; any other code sorts as text.
  const bool numeric = type == -7 || type == -6 || type == -5 || (type >= 2 && type <= 8);
  return !numeric;
}

void TCatalogInfo::grdCatalogDblClick(int col, int row) {
  TResultGrid* view = w.ui->grdCatalog;
  TGridModel* grid = view->Grid();
  if (!grid || col < 0)
    return;
  // A data row: the row editor (an empty row inserts, any other updates).
  if (row > 0) {
    if (w.catalogTasks && w.GetTableNode(w.ui->trvCatalog->currentItem()))
      w.catalogTasks->EditRow(col, row);
    return;
  }
  const int previous = w.browseSortColumn;
  // Clicking the same column again, or sorting for the first time, or with a remembered column no
  // longer in the grid, flips the direction. For example, with ascending false, clicking column 2
  // sorts ascending, clicking it again sorts descending, and clicking column 3 then sorts
  // ascending.
  if (previous == -1 || previous >= grid->ColCount() || previous == col)
    w.browseSortAscending = !w.browseSortAscending;
  else
    w.browseSortAscending = true; // the previous column's arrow goes with the new one below
  w.browseSortColumn = col;
  SetBusy(true);
  // Sort mode 0 compares as text and 1 as numbers, chosen by IsBrowseColumnText.
  TSortGridHelper().sortGrid(grid, col, IsBrowseColumnText(col) ? 0 : 1, w.browseSortAscending);
  // Header sections exclude fixed columns: grid column 3 with one fixed column is section 2. Arrow
  // 1 marks ascending and 2 descending.
  view->ColumnHeader()->SetSortArrow(col - grid->FixedCols(), w.browseSortAscending ? 1 : 2);
  SetBusy(false);
}
