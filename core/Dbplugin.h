#pragma once
// Database plug-ins: XML files "kvx*.xml" in the program folder that describe one kind of DBMS
// (its name and alias, the queries for the DDL of views, procedures and triggers, extra categories
// of the catalog tree, free-form parameters and code templates), and the process-wide collection
// of the valid ones.
#include "core/Ctparser.h"
#include "core/PWrapper.h"
#include "core/SqlLexer.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class TDirectDB;
class THashtable;

// One extension of the catalog tree: a level-1 category or the level-2 child row kind of one.
class TExtendedNode {
public:
  enum { dtTree = 0, dtList = 1, dtGrid = 2, dtText = 3, dtOther = 4 };

  TExtendedNode() = default;
  ~TExtendedNode();
  TExtendedNode(const TExtendedNode&) = delete;
  TExtendedNode& operator=(const TExtendedNode&) = delete;

  int getLevel() const { return level; }
  QString getName() const { return name; }
  QString getValue() const { return value; }
  void setValue(const QString& v) { value = v; }
  QString getSQL() const { return sql; }
  int getDisplayType() const { return displayType; }
  TExtendedNode* getParent() const { return parent; }
  const QList<TExtendedNode*>& getChildren() const { return children; }
  bool getHasChildren() const { return hasChildren; }
  bool getUseInDBDiff() const { return useInDBDiff; }
  TDOMElement* getElement() const { return element; }

private:
  friend class TDBPlugin;
  int level = 0;
  QString name;
  QString value;
  QString sql;
  int displayType = dtOther;
  TExtendedNode* parent = nullptr;
  QList<TExtendedNode*> children; // owned
  bool hasChildren = false;
  bool useInDBDiff = false;
  TDOMElement* element = nullptr;  // borrowed from the plug-in's document; none at level 2
};

class TDBPlugin {
public:
  // Loads the file; throws Exception when it is missing or cannot be read as XML.
  explicit TDBPlugin(const QString& fileName);
  ~TDBPlugin();
  TDBPlugin(const TDBPlugin&) = delete;
  TDBPlugin& operator=(const TDBPlugin&) = delete;

  QString getDBAlias();
  QString getDBName();
  QString getFileName() const { return fileName; }
  // The value of the child of "parameters" named name; "" when there is none.
  QString getParameter(const QString& name);
  bool viewsSupported();
  bool triggersSupported();
  bool storedProcDDLSupported();
  const QList<TExtendedNode*>& getExtendedNodes() const { return extendedNodes; }
  const QList<TCodeTemplate*>& getCodeTemplates();
  bool validate();
  QString getErrors() const { return errors; }

  // ---- Queries and extension nodes
  // The SQL of a sqlString element with its "?" markers replaced by the parameters of the query's
  // paramList, the values taken from symbols (name -> const QString*); "" when it cannot be built.
  // A "?" in a literal, quoted name or comment of the SQL is text, not a marker. The SQL is read,
  // and the values are written, as the server of db reads literals (a backslash escapes in every
  // literal of MariaDB's, unless its session says otherwise).
  QString buildQuery(TDOMElement* sqlString, THashtable* symbols, TDirectDB* db);
  QString getViewDDLQuery(const QString& owner, const QString& name, TDirectDB* db);
  QString getStoredProcDDLQuery(const QString& owner, const QString& name, TDirectDB* db);
  QString getTriggerDDLQuery(const QString& owner, const QString& name, TDirectDB* db);
  // Builds the level-1 nodes once (until clearExtendedNodes).
  void processExtensions(TDirectDB* db, const QString& schema, const QString& objectName);
  // The same level-1 nodes, built anew and owned by the caller: for a window whose catalog tree
  // must not refer to the shared list that a reload in another window rebuilds. The nodes refer
  // to the plug-in's document, which lives as long as the plug-in.
  QList<TExtendedNode*> buildExtensions(TDirectDB* db, const QString& schema, const QString& objectName);
  // Builds the level-2 child of a level-1 node once.
  void processChildExtensions(TDirectDB* db, TExtendedNode* node);
  void clearExtendedNodes();

  // ---- Tree helpers
  // With recursive false the first child element of start named name; with recursive true the
  // first element named name in a depth-first search of start's subtree in document order (start
  // itself not included).
  static TDOMElement* findElement(TDOMNode* start, const QString& name, bool recursive);
  // The attribute node name of an element, nullptr when absent or node is not an element.
  static TDOMAttr* getAttribute(TDOMNode* node, const QString& name);
  // The attribute's value, "" when absent.
  static QString attributeValue(TDOMNode* node, const QString& name);

private:
  TDOMElement* root() const;
  QString rootAttribute(QString& cache, const QString& name);
  QString getDDLQuery(const QString& elementName, const QString& owner, const QString& name, TDirectDB* db);
  void validateQuery(TDOMElement* query);
  void validateExtension(TDOMElement* extension);
  void addError(const QString& line) { errors += line + QStringLiteral("\r\n"); }

  QString fileName;
  QString aliasCache;
  QString dbNameCache;
  TDOMDocument* document = nullptr;
  TXmlParser* parser = nullptr;
  QList<TExtendedNode*> extendedNodes;
  QList<TCodeTemplate*>* codeTemplates = nullptr;
  QString errors;
};

// The process-wide list of valid plug-ins, read from the program folder on first use.
class TDBPluginCollection {
public:
  // The program's one collection, made and loaded on the first call and kept until the process
  // ends.
  static TDBPluginCollection* getInstance();
  // An empty collection of its own (a tool or test that reads a folder apart); frees its plug-ins.
  TDBPluginCollection() = default;
  ~TDBPluginCollection();
  TDBPluginCollection(const TDBPluginCollection&) = delete;
  TDBPluginCollection& operator=(const TDBPluginCollection&) = delete;
  // Reads every "kvx*.xml" of the program folder (in name order) and keeps the valid ones.
  void loadPlugins();
  // Appends the alias of every plug-in to list; the number of plug-ins, -1 when list is null.
  int fillAliases(QStringList* list);
  TDBPlugin* findByAlias(const QString& alias);
  // The first plug-in whose DBMS name occurs in dbmsName (case-sensitive); an empty name never
  // matches.
  TDBPlugin* findByDBName(const QString& dbmsName);
  const QList<TDBPlugin*>& getPlugins() const { return plugins; }

private:
  QList<TDBPlugin*> plugins;
};

// Writes value as a literal of a type with the given literal prefix and suffix: the suffix
// character doubled inside it, and each backslash too when the prefix opens an escape literal
// (E', or any literal on a server that reads a backslash as an escape: options). A value for a
// type without a suffix is written bare when it is a number and as a quoted string otherwise, so
// that no value can change the statement around it.
QString SqlLiteral(const QString& value, const QString& prefix, const QString& suffix, TSqlLexOptions options = {});

// Replaces each row marker "::DATA::" + three characters (the column number from 1; not a number
// counts as 1) in one left-to-right pass by the value of that column (columnText gets the 0-based
// position). Inside a literal or quoted name of the SQL the value is escaped for it; in code it
// is written as SqlLiteral without prefix and suffix; markers in comments stay as they are.
// Replaced text is not searched again. The SQL is read by the shared lexer (core/SqlLexer.h) with
// the options of the connection's server (SqlLexOptionsFor), so that a value in a literal of a
// server that reads a backslash as an escape has its backslashes doubled.
// Returns the empty text when a value cannot stand where its marker is (a value holding "$" in a
// dollar-quoted body).
QString SubstituteRowMarkers(const QString& sql, const std::function<QString(int position)>& columnText,
                             TSqlLexOptions options = {});
