#pragma once
// The query window's image list (imgMain): the pictures of the catalog tree's nodes, of the rows
// of the catalog's list pane and of the window's tabs, addressed by index as the window's parts
// address them. Painted once per process, on the GUI thread, the first time one is asked for.
#include <QIcon>

// The indexes that have a meaning of their own; every other index up to ImageCount - 1 gives a
// plain neutral picture.
enum TMainImage : int {
  imgDataSource = 0,      // the catalog root
  imgListRow = 2,         // every row of the catalog's list pane
  imgCategory = 3,        // "Tables", "System Tables"
  imgDataTypes = 4,       // "Supported Data Types"
  imgTable = 5,           // a table or system table
  imgView = 6,
  imgProcedure = 7,
  imgExtensionRow = 8,    // a row of a plug-in category
  imgColumn = 9,          // a column or an index
  imgSubfolder = 11,      // "Fields", "Indices", "Triggers", "Browse Data"
  imgDataType = 12,
  imgFilteredBrowse = 13, // "Browse Data" while a browse filter is in force
  imgViews = 14,
  imgProcedures = 15,     // "Procedures"; a trigger of no known kind
  imgScript = 16,         // "View DDL", "Procedure Script"
  imgTriggerInsert = 19,
  imgTriggerUpdate = 20,
  imgTriggerDelete = 21,
  imgPluginCategory = 22,
  imgTipTable = 23,       // an entry of the editor's table tip: a table
  imgTipColumn = 24,      // ... a column
  imgCatalogTab = 25,
  ImageCount = 26
};

// The picture at index; an empty icon for an index outside the list.
const QIcon& MainImage(int index);
