#pragma once
// TDifferentiator: the schema comparison of two ODBC data sources A and B into an HTML report.
//
// It reads both catalogs (tables, views, stored procedures; details one object at a time), pairs
// each object of A with its counterpart in B by name (and owner, with the match-schema flag), makes
// the comparisons of one pair (columns with foreign keys, indexes, triggers; view columns and DDL;
// procedure parameters and DDL; the plug-ins' extension rows) and writes one report per pass: a run
// in both directions makes a second pass with B as the pivot and joins the two in a frameset.
// The options that govern what is compared are a list of primary options with detail options,
// built once from plug-in A's capabilities or read from a template (.kdt).
//
// The engine owns both connections from the moment they are set until it is destroyed, and the six
// catalog collections. It runs on the GUI thread, synchronously, and pumps messages between steps:
// the progress receiver (the wizard) gets WM_PROGRESS_TEXT, and stop() from its Stop button ends the
// run early. No widgets are used: the engine runs headless (tests, benchmarks).
//
// Result codes of one comparison: 1 every compared property matches, 0 a difference counts against
// the object, 2 not compared (option off, something needed missing, or a stop). Cells of the result
// grids hold one of four HTML values: match, mismatch, N/A, skipped.
#include "compare/Gendiff.h"
#include "core/Tdbobjects.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class TExtendedNode;
class TGridModel;

class TDBDiffDetailOption {
public:
  bool enabled = false;
  QString name;
};

class TDBDiffPrimaryObjects {
public:
  TDBDiffPrimaryObjects() = default;
  ~TDBDiffPrimaryObjects() { qDeleteAll(detailOptions); }
  TDBDiffPrimaryObjects(const TDBDiffPrimaryObjects&) = delete;
  TDBDiffPrimaryObjects& operator=(const TDBDiffPrimaryObjects&) = delete;

  bool enabled = false;
  bool reserved = false; // never set by the system; kept in templates
  QString name;
  QList<TDBDiffDetailOption*> detailOptions; // owned
};

// The option and detail names, as the option list and templates spell them.
namespace DBDiffOption {
inline const QString Tables = QStringLiteral("Tables");
inline const QString Views = QStringLiteral("Views");
inline const QString StoredProcedures = QStringLiteral("Stored Procedures");
inline const QString Extensions = QStringLiteral("Database Specific Extensions");
inline const QString FieldNames = QStringLiteral("Field names");
inline const QString FieldDataTypes = QStringLiteral("Field data types");
inline const QString Nullability = QStringLiteral("Nullability");
inline const QString DefaultValue = QStringLiteral("Default Value");
inline const QString Indexes = QStringLiteral("Indexes");
inline const QString ForeignKeys = QStringLiteral("Foreign key relationships");
inline const QString Triggers = QStringLiteral("Triggers");
inline const QString CompareDDL = QStringLiteral("Compare DDL script");
inline const QString ShowDDL = QStringLiteral("Show DDL if doesn't match");
inline const QString Parameters = QStringLiteral("Parameters");
inline const QString ParameterType = QStringLiteral("Parameter type");
inline const QString ProcedureScript = QStringLiteral("Procedure script");
} // namespace DBDiffOption

// Result codes of one comparison.
enum : int { DiffMismatch = 0, DiffMatch = 1, DiffNotCompared = 2 };

// Progress steps of one pass.
enum : int { StepFetchTables = 0, StepFetchViews, StepFetchProcs, StepTables, StepViews, StepProcs, StepCount };

class TDifferentiator : public TGenericDifferentiator {
public:
  TDifferentiator();
  ~TDifferentiator();
  TDifferentiator(const TDifferentiator&) = delete;
  TDifferentiator& operator=(const TDifferentiator&) = delete;

  // ---- Options
  QList<TDBDiffPrimaryObjects*>& getOptionList() { return optionList; }
  // Builds the option list when it is empty (every option enabled; the plug-in details only when
  // plug-in A is set and has the capability). A filled list is left as it is.
  void buildOptionList();
  // Frees every option.
  void clearOptions();
  // The first option named primary decides: off gives false; on with a blank detail gives true; on
  // with a detail of exactly that name gives the detail's flag; otherwise later options of the same
  // name are tried, and false when none is left.
  bool isOptionEnabled(const QString& primary, const QString& detail) const;

  QString getMatchImageFileName() const { return matchImageFileName; }
  void setMatchImageFileName(const QString& s) { matchImageFileName = s; }
  QString getUnmatchImageFileName() const { return unmatchImageFileName; }
  void setUnmatchImageFileName(const QString& s) { unmatchImageFileName = s; }
  bool getReserved() const { return reserved; }
  void setReserved(bool on) { reserved = on; }
  bool isSecondPass() const { return secondPass; }


  // The cell texts (set at the start of each pass).
  QString matchCell() const { return matchCellText; }
  QString mismatchCell() const { return mismatchCellText; }
  QString naCell() const { return naCellText; }
  QString skippedCell() const { return skippedCellText; }
  // The summary cell of a result code: 1 match, 0 mismatch, 2 N/A.
  QString resultCell(int result) const;

  // ---- Catalogs
  TDBTableCollection& tablesA() { return tableCollectionA; }
  TDBTableCollection& tablesB() { return tableCollectionB; }
  TDBTableCollection& viewsA() { return viewCollectionA; }
  TDBTableCollection& viewsB() { return viewCollectionB; }
  TDBProcCollection& procsA() { return procCollectionA; }
  TDBProcCollection& procsB() { return procCollectionB; }
  void fetchTables();
  void fetchViews();
  void fetchProcedures();
  // Rebuilds the look-ups of B's objects by comparison name (each fetch does it for its kind; call
  // it again after changing the case-sensitive or match-schema flag).
  void indexCatalogsOfB();
  // The counterpart in B of an object of A, or none (the pairing rules of the flags).
  TDBTable* findTableInB(TDBTable* tableA);
  TDBTable* findViewInB(TDBTable* viewA);
  TDBProcs* findProcInB(TDBProcs* procA);
  // The names objects are paired by.
  QString comparisonName(const TDBTable* table) const;
  QString comparisonName(const TDBProcs* proc) const;

  // Whether a side's catalog is read in bulk (on by default): the columns of all tables and views
  // of an owner in one call, grouped by table, before the pairs are compared, and of the keys only
  // what the report shows. Off, every object is read on its own as it is compared, as the object
  // views read it; the report is the same either way.
  bool getBulkCatalog() const { return bulkCatalog; }
  void setBulkCatalog(bool on) { bulkCatalog = on; }
  // Fills the column list of every object of the collection from the catalog of db, one call per
  // owner; returns how many objects got theirs. An owner whose call the driver refuses (or that
  // breaks off) is left to the per-object reading.
  int readColumnsInBulk(TDirectDB* db, TDBTableCollection& objects);
  // Fills the index lists (indexes on) and the foreign keys (foreignKeys on) of every table of the
  // collection from two catalog queries per owner, with the records the per-table calls make;
  // returns how many tables got theirs. Only on psqlODBC (see catalogQueriesApply), and only for
  // tables whose columns the bulk read filled; an owner whose queries fail is left to the
  // per-table reading.
  int readKeysInBulk(TDirectDB* db, TDBTableCollection& tables, bool foreignKeys, bool indexes);
  // Whether readKeysInBulk reads the catalog of db: PostgreSQL through psqlODBC.
  static bool catalogQueriesApply(TDirectDB* db);

  // ---- Progress and stop
  // Sends "percent:text" (wParam 2) for step s at q percent of it, then pumps messages.
  void reportProgress(int step, int percent, const QString& text);
  // The percentage reportProgress would send.
  int progressPercent(int step, int percent) const;
  // Sends a headline (wParam 1), then pumps messages.
  void reportHeadline(const QString& text);

  // ---- Run and report
  // Runs the comparison with the given progress receiver (or none): one pass into the report file,
  // or two passes and the frameset. True when the report was written, also after a stop (then
  // nothing replaces an earlier report); false when the run was refused or a file could not be
  // written (see lastError).
  bool run(QObject* progressWindow);
  // Fills lines with one pass's document; true.
  bool writeReport(QStringList& lines);
  void writeObjectSummary(QStringList& lines);
  void writeTableSummary(QStringList& lines);
  void writeViewSummary(QStringList& lines);
  void writeProcSummary(QStringList& lines);
  void writeTableDetails(QStringList& lines);
  void writeViewDetails(QStringList& lines);
  void writeProcDetails(QStringList& lines);
  static void writeGoToTop(QStringList& lines);
  static QString getTableAnchor(const TDBTable* table);
  static QString getProcAnchor(const TDBProcs* proc);
  // Why the last run returned false ("" after a refused run that logged its reason only).
  QString lastError() const { return lastErrorText; }
  // Whether the last run was stopped (nothing was saved then).
  bool wasStopped() const { return stoppedRun; }

  // ---- Comparisons of one pair (each appends its grid to A's report text)
  int compareColumns(TDBTable* tableA, TDBTable* tableB);
  int compareIndexes(TDBTable* tableA, TDBTable* tableB);
  int compareTriggers(TDBTable* tableA, TDBTable* tableB);
  int compareViewColumns(TDBTable* viewA, TDBTable* viewB);
  // The DDL cell of a view pair.
  QString compareViewDDL(TDBTable* viewA, TDBTable* viewB);
  int compareProcParameters(TDBProcs* procA, TDBProcs* procB);
  // The DDL cell of a procedure pair.
  QString compareProcDDL(TDBProcs* procA, TDBProcs* procB);
  void compareExtensions(QStringList& lines);
  void compareExtensionNode(QStringList& lines, TExtendedNode* node);

  // ---- Templates
  // Writes the settings, both sides' logins and the options. False (after a box) when the file
  // cannot be written; an earlier file stays as it was.
  bool saveTemplate(const QString& fileName);
  // Reads a template: on a bad file nothing changes and reason says why. Otherwise the settings
  // and options replace the engine's, the two connections are opened anew, each with its own
  // login (openTemplateSides: the dialog only for what a side's values lack); true when both are
  // open, else reason names the side that failed, whose connection is left unset.
  bool loadTemplate(const QString& fileName, QString& reason);

private:
  // A summary's first cell: the name linking to its detail block.
  static QString linkCell(const QString& anchor, const QString& name);
  // A summary row of an object missing in B: Exists mismatch, N/A in the other cells.
  void setMissingRow(TGridModel& grid, int row) const;
  // "<p>This <what> does not exist in <nickname B>.</p>"
  QString notInB(const QString& what) const;
  // A summary grid in the report: in a paragraph, followed by the "Go to top" line.
  static void addSummaryGrid(QStringList& lines, const TGridModel& grid, const QString& caption);
  // The owner filter of a side: the schema, or "" (all owners) when it is blank.
  static QString ownerFilter(const QString& schema);
  // Fills both sides' collections with the objects of one kind.
  void fetchTableKind(int kind, TDBTableCollection& a, TDBTableCollection& b);
  // Records and logs why the report files could not be written, drops them; false.
  bool failedWrite(TReportFiles& files);
  // The DDL cell of a pair: match when the two scripts are equal; else mismatch, and the two
  // scripts highlighted in A's report text when showOn.
  QString ddlCell(const QString& ddlA, const QString& ddlB, bool showOn, const QString& label, QString& reportText);
  // The foreign keys of one table (SQLForeignKeys takes one table), into its holder, unless the
  // bulk read filled them.
  void readForeignKeys(TDirectDB* db, TDBTableHolder* holder);
  // Whether the foreign keys of a side are read: with a plug-in its FetchParentRelationship
  // parameter decides, without one they are.
  static bool readsParents(TDBPlugin* plugin);
  // The columns of one object: from the bulk read when it had them, else read now.
  void readColumns(TDirectDB* db, TDBTableHolder* holder);
  // The stop test: true (after the log line) when a stop was requested.
  bool stopTest();
  // Appends the grid, wrapped in "<p>" ... "</p>", to a report text.
  void appendGrid(QString& reportText, const TGridModel& grid, const QString& caption);
  bool namesEqual(const QString& a, const QString& b) const;
  QString pairingKey(const QString& name) const;
  void buildPairingIndex(const TDBTableCollection& b, QHash<QString, int>& index) const;
  void setCellTexts();
  QString detailHeading(const QString& anchor, const QString& label, const QString& name) const;

  QList<TDBDiffPrimaryObjects*> optionList; // owned
  QString matchCellText;
  QString matchImageFileName;
  QString unmatchImageFileName;
  QString naCellText;
  QString mismatchCellText;
  TDBProcCollection procCollectionA;
  TDBProcCollection procCollectionB;
  TDBTableCollection tableCollectionA;
  TDBTableCollection tableCollectionB;
  bool reserved = false;
  bool secondPass = false;
  TDBTableCollection viewCollectionA;
  TDBTableCollection viewCollectionB;
  int progressWeights[StepCount] = {5, 5, 5, 40, 20, 25};

  // Beyond the description: the pairing look-ups of B (comparison name -> first position in B's
  // collection), rebuilt after each fetch, and the outcome of the last run.
  QHash<QString, int> tableIndexB;
  QHash<QString, int> viewIndexB;
  QHash<QString, int> procIndexB;
  QString lastErrorText;
  bool stoppedRun = false;
  bool bulkCatalog = true;
  // The holders of this pass whose columns the bulk read filled.
  QSet<const TDBTableHolder*> columnsRead;
  // The holders of this pass whose foreign keys the bulk read filled.
  QSet<const TDBTableHolder*> foreignKeysRead;
};
