#pragma once
// The catalog object model: TDBTable wraps one table record (TDBTableHolder) with the connection it
// reads through, fills it on first need, writes its DDL scripts and its binary record; the two
// collections are the owning lists of a window's (or a tool's) catalog.
#include "core/SqlText.h"
#include "core/TodbcRecords.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <vector>

class QIODevice;
class TDirectDB;
class TDBPlugin;
class TfrmBDFilter;

class TDBTable {
public:
  // A table with a new empty holder of its own, to be filled by name.
  explicit TDBTable(TDirectDB* db);
  // A table over an existing holder, taken as filled; ownsHolder: the table frees it.
  TDBTable(TDirectDB* db, TDBTableHolder* holder, bool ownsHolder);
  ~TDBTable();
  TDBTable(const TDBTable&) = delete;
  TDBTable& operator=(const TDBTable&) = delete;

  TDBTableHolder* getHolder() const { return holder; }
  TDirectDB* getDB() const { return db; }

  // The browse filter form, owned by the table (setting one hands it over; the caller frees a
  // previous one first). The form is a window of the program; this unit knows it only as a QObject.
  template <class F = TfrmBDFilter>
  F* getFilterForm() const { return static_cast<F*>(filterForm.data()); }
  template <class F = TfrmBDFilter>
  void setFilterForm(F* form) { filterForm = form; }

  // Owner + "." + TableName when the trimmed owner is not empty, else TableName; not quoted. For
  // showing only: statements take the owner and the name apart (getQuotedName).
  QString getQualifiedName() const;
  QString getName() const;
  // The table's name as statements write it: owner and name quoted apart by the connection's
  // TSqlText.
  QString getQuotedName() const;
  // The connection's TSqlText (the default dialect without a connection).
  TSqlText sqlText() const;
  // Splits a qualified name at its first "." as the connection's owner support says. Only for
  // callers that hold nothing but a qualified name; a "." in an owner or a name is taken wrongly.
  void splitOwnerName(const QString& qualifiedName, QString& owner, QString& name) const;

  // Looks the table up in the catalog unless it was found already, then reads the details when
  // asked. fillByName splits its name as splitOwnerName does; fill takes owner and name apart.
  void fillByName(TDBPlugin* plugin, const QString& qualifiedName, bool withDetails);
  void fill(TDBPlugin* plugin, const QString& owner, const QString& name, bool withDetails);
  // Keys (once per holder), then columns and indexes (again on refresh).
  void fetchDetails(TDBPlugin* plugin, bool refresh);
  // Triggers through the plug-in's trigger query (on the main statement).
  void fetchTriggers(TDBPlugin* plugin, bool refresh);
  TTrigger* findTrigger(const QString& name, const QString& type) const;
  bool isPKColumn(const QString& column) const;
  bool isFKColumn(const QString& column) const;
  // Frees the five detail lists with their records; the keys count as not read afterwards.
  void clearDetails();

  // ---- DDL ----
  QString getCreateTableScript(TDirectDB* conn, TDBPlugin* plugin, bool withComments);
  QString getColumnDefinition(TDBFields* field);
  QString getPrimaryKeyScript();
  QString getIndexScript(bool withComments);
  QString getDropTableScript(bool withComment);
  // The quoted column names joined by ", "; without withAutoIncrement, the columns the database
  // numbers itself (core/AutoNumber.h) left out.
  QString getColumnList(bool withAutoIncrement);
  QString getViewDDL(TDBPlugin* plugin);

  // ---- The binary table record ----
  // Writes the holder's record at the device's position; returns the bytes written.
  int writeDBTable(QIODevice& file);
  // Reads a record into the holder; returns the bytes read. Throws Exception (core/ORVExcep.h) on
  // a record that does not begin as expected or does not fit in what is left of the device.
  int readDBTable(QIODevice& file);
  int writeTDBFields(QIODevice& file, const TDBFields* field);
  int writeTDBIndex(QIODevice& file, const TDBIndex* index);
  int writeTPKField(QIODevice& file, const TPKField* pk);
  int writeTFKField(QIODevice& file, const TFKField* fk);
  int readTDBFields(QIODevice& file, TDBFields* field);
  int readTDBIndex(QIODevice& file, TDBIndex* index);
  int readTPKField(QIODevice& file, TPKField* pk);
  int readTFKField(QIODevice& file, TFKField* fk);

  QString reportText; // the schema comparison's

private:
  // The FOREIGN KEY clauses of the keys of more than one column.
  QStringList foreignKeyClauses() const;
  bool inCompositeForeignKey(const QString& column) const;

  // The column types as the server writes them, where its driver's catalog loses part of them
  // (MariaDB; PostgreSQL's numeric without precision, which psqlODBC describes as numeric(28,6));
  // read once, by column name. Empty on other servers.
  struct TServerType {
    QString type;
    bool autoIncrement = false;
    bool nullable = true;
  };
  const QHash<QString, TServerType>& serverTypes();
  QHash<QString, TServerType> serverTypeCache;
  bool serverTypesRead = false;

  TDirectDB* db = nullptr;
  TDBTableHolder* holder = nullptr;
  QPointer<QObject> filterForm;
  bool ownsHolder = true;
  bool filled = false;
};

// A column name between the driver's quote characters, a quote inside it doubled (a "." in it is
// part of the name); unchanged when the driver does not quote (TSqlText::QuotedName).
QString QuoteColumnName(TDirectDB* db, const QString& name);

// Text for the rest of a "--" comment line: a backslash, a line break or another control or line
// separator character is written as an escape (a backslash doubled; "\n", "\r", "\t"; others as
// a backslash, "u" and four hex digits), so that the comment stays one line whatever a name holds.
QString SqlCommentText(const QString& text);

// The display text of a column's data type: the type name and its size suffix, or "ERROR" when the
// connection's type list has no row for it.
QString getDataTypeText(const TDBFields* field, TDirectDB* db);

// The tables in an order a script that creates them all can run in: each after the tables its
// foreign keys reference, else in the order given (tables whose references go round in a circle
// keep that order among themselves). The keys must have been read (fetchDetails).
std::vector<TDBTable*> TablesInCreateOrder(const std::vector<TDBTable*>& tables);

class TDBTableCollection {
public:
  TDBTableCollection() = default;
  virtual ~TDBTableCollection();
  TDBTableCollection(const TDBTableCollection&) = delete;
  TDBTableCollection& operator=(const TDBTableCollection&) = delete;

  virtual void clear();
  int add(TDBTable* table);
  int getCount() const { return int(items.size()); }
  TDBTable* getItem(int index) const { return items.at(size_t(index)); } // std::out_of_range
  // The table whose getQualifiedName() is qualifiedName (a caption; nothing is split).
  TDBTable* findTable(const QString& qualifiedName) const;
  // The table of that owner (blank: none) and name, compared exactly.
  TDBTable* findTable(const QString& owner, const QString& name) const;
  TDBTable* findTableByOwnerAndName(const QString& owner, const QString& name) const;
  TDBTableHolder* findHolder(const QString& qualifiedName) const;

  std::vector<TDBTable*> items;
};

class TDBProcCollection {
public:
  TDBProcCollection() = default;
  virtual ~TDBProcCollection();
  TDBProcCollection(const TDBProcCollection&) = delete;
  TDBProcCollection& operator=(const TDBProcCollection&) = delete;

  virtual void clear();
  int add(TDBProcs* proc);
  int getCount() const { return int(items.size()); }
  TDBProcs* getItem(int index) const { return items.at(size_t(index)); } // std::out_of_range
  TDBProcs* findProc(const QString& owner, const QString& name) const;

  std::vector<TDBProcs*> items;
};
