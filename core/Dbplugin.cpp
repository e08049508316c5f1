/*
 * Loads database plug-in XML files, checks them, and builds catalog queries from their query
 * templates. A TDBPlugin owns the XML parser and the DOM document it loaded, and most lookups walk
 * that DOM again on each call; only the alias, the DBMS name and the code templates are kept after
 * the first read. buildQuery takes the text of a sqlString element, turns the params of its
 * paramList into literals from a symbol table, and puts them in place of the "?" in the SQL's
 * code. Extended nodes are built in two steps: processExtensions makes the level-1 nodes once, and
 * processChildExtensions adds one level-2 child whose SQL keeps row markers for
 * SubstituteRowMarkers to fill in later. TDBPluginCollection is made on first use and loads every
 * kvx*.xml file in the program folder, in name order, keeping those that pass validate.
 */
#include "core/Dbplugin.h"

#include "core/Contalgo.h"
#include "core/Glob.h"
#include "core/SqlLexer.h"
#include "core/Todbc.h"
#include "platform/Paths.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <exception>
#include <vector>

namespace {

// Symbols a param's value attribute may name. A param naming anything else gets no value, so it
// fills no marker in buildQuery.
const QString SymSchema = QStringLiteral("Korvel_SCHEMA");
const QString SymObjName = QStringLiteral("Korvel_OBJNAME");
const QString SymFullObjName = QStringLiteral("Korvel_FULLOBJNAME");
const QString SymParentValue = QStringLiteral("Korvel_PARENTVALUE");
// Stands for a column of a catalog row in a child extension's SQL. It is followed by a
// three-character, 1-based column position: "::DATA::002" is the second column.
const QString RowMarker = QStringLiteral("::DATA::");
const QString MandatoryNodes = QStringLiteral("view, storedProcedure and triggers are mandatory nodes in the plugin");

// The table holds QString pointers, put there by getDDLQuery, buildExtensions and
// processChildExtensions. Without a table or an entry the text is "".
QString symbolText(THashtable* symbols, const QString& name) {
  if (!symbols)
    return QString();
  const auto* text = static_cast<const QString*>(symbols->get(name));
  return text ? *text : QString();
}

// The data of a text or CDATA node, else "".
QString textData(TDOMNode* node) {
  if (!node)
    return QString();
  // Only the first child's own characters are read; an element or comment there gives "".
  const int t = node->getNodeType();
  if (t != TDOMNode::TEXT_NODE && t != TDOMNode::CDATA_SECTION_NODE)
    return QString();
  return static_cast<TDOMCharacterData*>(node)->getData();
}

// The name must match exactly, case included. Any other name gives dtOther, which
// validateExtension reports.
int displayTypeOf(const QString& name) {
  if (name == QLatin1String("Korvel_TreeView"))
    return TExtendedNode::dtTree;
  if (name == QLatin1String("Korvel_ListView"))
    return TExtendedNode::dtList;
  if (name == QLatin1String("Korvel_GridView"))
    return TExtendedNode::dtGrid;
  if (name == QLatin1String("Korvel_TextView"))
    return TExtendedNode::dtText;
  return TExtendedNode::dtOther;
}

bool isNumber(const QString& text) {
  // The whole text must be a decimal number: "12", "-3.5", ".5", "7." and "1e10" match, while "
  // 12", "1,000" and "0x1F" do not. \A and \z stop a trailing line break from matching.
  static const QRegularExpression number(QStringLiteral("\\A[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\z"));
  return number.match(text).hasMatch();
}

} // namespace

// With no suffix, a number is written bare with the prefix before it. Any other value goes in
// single quotes with each ' doubled: o'brien gives 'o''brien'. With a suffix, the value is wrapped
// in prefix and suffix.
QString SqlLiteral(const QString& value, const QString& prefix, const QString& suffix, TSqlLexOptions options) {
  if (suffix.isEmpty()) {
    if (isNumber(value))
      return prefix + value;
    QString v = value;
    if (options.backslashEscapes)
      v.replace(u'\\', QStringLiteral("\\\\"));
    v.replace(u'\'', QStringLiteral("''"));
    return u'\'' + v + u'\'';
  }
  const QChar s = suffix.at(0);
  QString v = value;
  // A prefix that opens an escape literal (E', or any literal where the server reads a backslash
  // as an escape) makes a backslash an escape: it is doubled too.
  TSqlLexer lexer(prefix, 0, options);
  TSqlPart part;
  bool opensEscape = false;
  // Only the last part of the prefix counts. "E'" ends in an escape literal still open, so
  // opensEscape is true; "N'" does not.
  while (lexer.next(part))
    opensEscape = part.kind == TSqlPartKind::EscapeLiteral && !part.closed;
  if (opensEscape)
    v.replace(u'\\', QStringLiteral("\\\\"));
  // Only the suffix's first character is doubled. With prefix "N'" and suffix "'", it's gives
  // N'it''s'.
  v.replace(s, QString(2, s));
  return prefix + v + suffix;
}

// columnText takes a 0-based column position. The result is "" when a value cannot stand inside
// the literal or quoted name that holds its marker.
QString SubstituteRowMarkers(const QString& sql, const std::function<QString(int position)>& columnText,
                             TSqlLexOptions options) {
  const qsizetype markerLength = RowMarker.size() + 3;
  auto valueAt = [&](qsizetype at) {
    bool ok = false;
    // A marker always takes the three characters after it. When they are not a number, column 1
    // (position 0) is used: "::DATA::003" calls columnText(2).
    int number = sql.mid(at + RowMarker.size(), 3).toInt(&ok);
    if (!ok)
      number = 1;
    return columnText ? columnText(number - 1) : QString();
  };
  // The markers of sql[from, to), each replaced by write(value); false when a value cannot be written.
  QString out;
  out.reserve(sql.size());
  auto substitute = [&](qsizetype from, qsizetype to, const std::function<bool(QString&)>& write) {
    qsizetype i = from;
    while (i < to) {
      // The search is cut at the part's end, so a marker never spans two parts.
      const qsizetype at = QStringView(sql).left(to).indexOf(RowMarker, i);
      // A marker whose three characters would run past the part's end is left as text, with the
      // rest of the part.
      if (at < 0 || at + markerLength > to)
        break;
      out += QStringView(sql).mid(i, at - i);
      QString v = valueAt(at);
      if (!write(v))
        return false;
      out += v;
      i = at + markerLength;
    }
    out += QStringView(sql).mid(i, to - i);
    return true;
  };
  TSqlLexer lexer(sql, 0, options);
  TSqlPart part;
  while (lexer.next(part)) {
    bool written = true;
    if (part.isCode()) {
      // In code, a value becomes a literal: a number stays bare, any other text is quoted.
      written = substitute(part.begin, part.end, [options](QString& v) {
        v = SqlLiteral(v, QString(), QString(), options);
        return true;
      });
    } else if (part.isQuoted()) {
      // Inside a literal or quoted name a value is escaped for it.
      out += QStringView(sql).mid(part.begin, part.bodyBegin - part.begin);
      written = substitute(part.bodyBegin, part.bodyEnd,
                           [&](QString& v) { return EscapeInsidePart(sql, part, v); });
      out += QStringView(sql).mid(part.bodyEnd, part.end - part.bodyEnd);
    } else {
      // Markers inside comments are not replaced.
      out += QStringView(sql).mid(part.begin, part.end - part.begin); // comments keep their text
    }
    if (!written)
      return QString();
  }
  return out;
}

// ---- TExtendedNode ------------------------------------------------------------------------------

TExtendedNode::~TExtendedNode() {
  // The children belong to the node. Deleting them deletes their own children in turn.
  while (!children.isEmpty())
    delete children.takeLast();
}

// ---- TDBPlugin ----------------------------------------------------------------------------------

TDBPlugin::TDBPlugin(const QString& fileName) : fileName(fileName) {
  // The parser and the document belong to the plug-in. The document is made with the parser and is
  // deleted before it.
  parser = new TXmlParser;
  document = new TDOMDocument(parser);
  try {
    document->loadFromFile(fileName);
  } catch (...) {
    delete document;
    delete parser;
    throw;
  }
}

TDBPlugin::~TDBPlugin() {
  // Extended nodes point at document elements, so they go before the document.
  clearExtendedNodes();
  if (codeTemplates) {
    qDeleteAll(*codeTemplates);
    delete codeTemplates;
  }
  delete document;
  delete parser;
}

// Returns the first element named name, in document order. start itself is never matched. Without
// recursive, only start's direct children are looked at.
TDOMElement* TDBPlugin::findElement(TDOMNode* start, const QString& name, bool recursive) {
  if (!start)
    return nullptr;
  // Depth first, each element before its children and its children before its next sibling; the
  // path walked is kept in a list of its own, not on the call stack.
  struct TStep {
    TDOMNodeList* list;
    int next;
  };
  std::vector<TStep> path{{start->getChildNodes(), 0}};
  while (!path.empty()) {
    TStep& step = path.back();
    if (step.next >= step.list->getLength()) {
      path.pop_back();
      continue;
    }
    // next moves on before any child list is pushed, so when that list runs out the walk resumes
    // at the following sibling.
    TDOMNode* n = step.list->item(step.next++);
    if (n->getNodeType() != TDOMNode::ELEMENT_NODE)
      continue;
    if (n->getNodeName() == name)
      return static_cast<TDOMElement*>(n);
    if (recursive && n->hasChildNodes())
      path.push_back({n->getChildNodes(), 0});
  }
  return nullptr;
}

// A linear search by exact name. Gives nullptr for a null node or a node without an attribute map.
TDOMAttr* TDBPlugin::getAttribute(TDOMNode* node, const QString& name) {
  if (!node)
    return nullptr;
  TDOMNamedNodeMap* map = node->getAttributes();
  if (!map)
    return nullptr;
  for (int i = 0; i < map->getLength(); ++i) {
    if (map->item(i)->getNodeName() == name)
      return static_cast<TDOMAttr*>(map->item(i));
  }
  return nullptr;
}

QString TDBPlugin::attributeValue(TDOMNode* node, const QString& name) {
  TDOMAttr* a = getAttribute(node, name);
  return a ? a->getNodeValue() : QString();
}

TDOMElement* TDBPlugin::root() const {
  // Only the document's direct children are searched.
  return findElement(document, QStringLiteral("KorvelDatabaseType"), false);
}

// A value is cached once it has been read and is not empty. An empty or missing attribute is read
// again on each call.
QString TDBPlugin::rootAttribute(QString& cache, const QString& name) {
  if (!cache.isEmpty())
    return cache;
  TDOMAttr* a = getAttribute(root(), name);
  if (!a)
    return QString();
  cache = a->getNodeValue();
  return cache;
}

QString TDBPlugin::getDBAlias() {
  return rootAttribute(aliasCache, QStringLiteral("dbAlias"));
}

QString TDBPlugin::getDBName() {
  return rootAttribute(dbNameCache, QStringLiteral("dbName"));
}

QString TDBPlugin::getParameter(const QString& name) {
  // Only the first parameters element in the document is used.
  TDOMElement* params = findElement(document, QStringLiteral("parameters"), true);
  if (!params)
    return QString();
  TDOMNodeList* list = params->getChildNodes();
  for (int i = 0; i < list->getLength(); ++i) {
    TDOMNode* n = list->item(i);
    if (n->getNodeType() != TDOMNode::ELEMENT_NODE || attributeValue(n, QStringLiteral("name")) != name)
      continue;
    // When name is "", an element with no name attribute would match the comparison above; this
    // check passes it over.
    if (!getAttribute(n, QStringLiteral("name")))
      continue;
    if (TDOMAttr* v = getAttribute(n, QStringLiteral("value")))
      return v->getNodeValue();
    // A matching parameter without value is reported, and the search goes on to later parameters
    // of that name.
    ShowError(QStringLiteral("The value attribute of the parameter node is missing in the XML file"));
  }
  return QString();
}

// Support is true only for "yes" exactly, on the first element of that name. A missing element
// gives false.
bool TDBPlugin::viewsSupported() {
  return attributeValue(findElement(document, QStringLiteral("view"), true), QStringLiteral("supported")) ==
         QLatin1String("yes");
}

bool TDBPlugin::triggersSupported() {
  return attributeValue(findElement(document, QStringLiteral("triggers"), true), QStringLiteral("supported")) ==
         QLatin1String("yes");
}

bool TDBPlugin::storedProcDDLSupported() {
  return attributeValue(findElement(document, QStringLiteral("storedProcDDL"), true),
                        QStringLiteral("supported")) == QLatin1String("yes");
}

// Built on the first call and kept until the plug-in is deleted, so the list returned stays valid
// that long. When there is no codeTemplates element, the empty list is kept too, so the log line
// is written once.
const QList<TCodeTemplate*>& TDBPlugin::getCodeTemplates() {
  if (codeTemplates)
    return *codeTemplates;
  codeTemplates = new QList<TCodeTemplate*>;
  TDOMElement* templates = findElement(document, QStringLiteral("codeTemplates"), true);
  if (!templates) {
    DebugLog(QStringLiteral("No code template nodes found in the template"));
    return *codeTemplates;
  }
  TDOMNodeList* list = templates->getChildNodes();
  for (int i = 0; i < list->getLength(); ++i) {
    TDOMNode* n = list->item(i);
    // Every child element becomes a template, whatever its name.
    if (n->getNodeType() != TDOMNode::ELEMENT_NODE)
      continue;
    auto* t = new TCodeTemplate;
    t->caseSensitive = attributeValue(n, QStringLiteral("caseSensitive")) == QLatin1String("true");
    bool ok = false;
    // " 3 " gives 3; "x" or a missing attribute gives 1.
    const int count = attributeValue(n, QStringLiteral("numParams")).trimmed().toInt(&ok);
    t->numParams = ok ? count : 1;
    // The text is taken only when the element's first child is text or CDATA.
    if (TDOMElement* e = findElement(n, QStringLiteral("lookFor"), true))
      t->lookFor = textData(e->getFirstChild());
    if (TDOMElement* e = findElement(n, QStringLiteral("replaceWith"), true))
      t->replaceWith = textData(e->getFirstChild());
    codeTemplates->append(t);
  }
  return *codeTemplates;
}

// ---- Validation ---------------------------------------------------------------------------------

bool TDBPlugin::validate() {
  // The errors are those of the last call. The result is true only when that call added none.
  errors.clear();
  TDOMElement* r = root();
  if (!r) {
    addError(QStringLiteral("Node KorvelDatabaseType MUST be the root element of the plugin"));
    return false;
  }
  // Missing root attributes are all reported, and the check goes on.
  for (const QString& a : {QStringLiteral("dbName"), QStringLiteral("dbAlias"), QStringLiteral("version")}) {
    if (!getAttribute(r, a))
      addError(QStringLiteral("Node KorvelDatabaseType MUST have an attribute name called ") + a);
  }
  if (!r->hasChildNodes()) {
    addError(MandatoryNodes);
    return false;
  }
  bool seenView = false, seenProcs = false, seenTriggers = false;
  // One of the three mandatory sections: its supported attribute and its DDL child with a query.
  auto section = [&](TDOMNode* node, const QString& ddlName, const QString& noSupported, const QString& noDDL,
                     const QString& noQuery) {
    if (!getAttribute(node, QStringLiteral("supported")))
      addError(noSupported);
    // The DDL element must be a direct child of its section.
    TDOMElement* ddl = findElement(node, ddlName, false);
    if (!ddl) {
      addError(noDDL);
      return;
    }
    // The first child node, not just the first child element, must be the query.
    TDOMNode* first = ddl->getFirstChild();
    if (first && first->getNodeType() == TDOMNode::ELEMENT_NODE && first->getNodeName() == QLatin1String("query"))
      validateQuery(static_cast<TDOMElement*>(first));
    else
      addError(noQuery);
  };
  TDOMNodeList* children = r->getChildNodes();
  for (int i = 0; i < children->getLength(); ++i) {
    TDOMNode* c = children->item(i);
    if (c->getNodeType() != TDOMNode::ELEMENT_NODE)
      continue;
    const QString name = c->getNodeName();
    if (name == QLatin1String("view")) {
      seenView = true;
      section(c, QStringLiteral("viewDDL"), QStringLiteral("view node MUST have an attribute name called supported"),
              QStringLiteral("view node MUST have a child node called viewDDL"),
              QStringLiteral("viewDDL node MUST have a child node called query"));
    } else if (name == QLatin1String("storedProcedures")) {
      seenProcs = true;
      section(c, QStringLiteral("storedProcDDL"),
              QStringLiteral("storedProcedure node MUST have an attribute name called supported"),
              QStringLiteral("storedProc node MUST have a child node called storedProcDDL"),
              QStringLiteral("storedProcDDL node MUST have a child node called query"));
    } else if (name == QLatin1String("triggers")) {
      seenTriggers = true;
      section(c, QStringLiteral("triggerDDL"),
              QStringLiteral("triggers node MUST have an attribute name called supported"),
              QStringLiteral("triggers node MUST have a child node called triggerDDL"),
              QStringLiteral("triggerDDL node MUST have a child node called query"));
    } else if (name == QLatin1String("extendedNodes")) {
      // Only direct children named extension are checked here; other children are passed over.
      TDOMNodeList* exts = c->getChildNodes();
      for (int j = 0; j < exts->getLength(); ++j) {
        TDOMNode* e = exts->item(j);
        if (e->getNodeType() == TDOMNode::ELEMENT_NODE && e->getNodeName() == QLatin1String("extension"))
          validateExtension(static_cast<TDOMElement*>(e));
      }
    }
  }
  // A missing section of the three adds the mandatory-nodes error once, however many are missing.
  if (!seenView || !seenProcs || !seenTriggers)
    addError(MandatoryNodes);
  return errors.isEmpty();
}

// Every attribute is checked even after one fails, each problem adding its own error. level must
// be "1" or "2" and each flag "yes" or "no", exactly.
void TDBPlugin::validateExtension(TDOMElement* ext) {
  const QString lead = QStringLiteral("There MUST be an attribute called '%1' in extension node");
  if (TDOMAttr* level = getAttribute(ext, QStringLiteral("level"))) {
    if (level->getNodeValue() != QLatin1String("1") && level->getNodeValue() != QLatin1String("2"))
      addError(QStringLiteral("The level attribute in the extension node must be either 1 or 2"));
  } else {
    addError(lead.arg(QStringLiteral("level")));
  }
  if (!getAttribute(ext, QStringLiteral("name")))
    addError(lead.arg(QStringLiteral("name")));
  if (TDOMAttr* dt = getAttribute(ext, QStringLiteral("displayType"))) {
    if (displayTypeOf(dt->getNodeValue()) == TExtendedNode::dtOther)
      addError(QStringLiteral(
          "displayType MUST either Korvel_TreeView, Korvel_GridView, Korvel_TextView or Korvel_ListView"));
  } else {
    addError(lead.arg(QStringLiteral("displayType")));
  }
  for (const QString& flag : {QStringLiteral("hasChildren"), QStringLiteral("useInDBDiff")}) {
    if (TDOMAttr* a = getAttribute(ext, flag)) {
      if (a->getNodeValue() != QLatin1String("yes") && a->getNodeValue() != QLatin1String("no"))
        addError(flag + QStringLiteral(" MUST either yes or no"));
    } else {
      addError(lead.arg(flag));
    }
  }
  // The query must be a direct child of the extension.
  if (TDOMElement* query = findElement(ext, QStringLiteral("query"), false))
    validateQuery(query);
  else
    addError(QStringLiteral("Extension node MUST have a query node and optionally another extension node"));
}

void TDBPlugin::validateQuery(TDOMElement* query) {
  bool seenSql = false, seenParams = false;
  TDOMNodeList* children = query->getChildNodes();
  for (int i = 0; i < children->getLength(); ++i) {
    TDOMNode* c = children->item(i);
    if (c->getNodeType() != TDOMNode::ELEMENT_NODE)
      continue;
    const QString name = c->getNodeName();
    if (name == QLatin1String("sqlString")) {
      seenSql = true;
    } else if (name == QLatin1String("paramList")) {
      seenParams = true;
      TDOMNodeList* params = c->getChildNodes();
      for (int j = 0; j < params->getLength(); ++j) {
        TDOMNode* p = params->item(j);
        if (p->getNodeType() != TDOMNode::ELEMENT_NODE || p->getNodeName() != QLatin1String("param"))
          continue;
        // Each param lacking any of the four attributes adds one error for each attribute it
        // lacks.
        for (const QString& a : {QStringLiteral("position"), QStringLiteral("datatype"), QStringLiteral("value"),
                                 QStringLiteral("tag")}) {
          if (!getAttribute(p, a))
            addError(a + QStringLiteral(" attribute is missing from param node"));
        }
      }
    } else if (name == QLatin1String("resultSet")) {
    } else if (!name.trimmed().isEmpty()) {
      addError(QStringLiteral("Unexpected node ") + name +
               QStringLiteral(" found. Expected nodes are sqlString, paramList, resultSet"));
    }
  }
  if (!seenParams)
    addError(QStringLiteral("<paramList> is a mandatory element in the query node, which is missing."));
  if (!seenSql)
    addError(QStringLiteral("<sqlstr> is a mandatory element in the query node, which is missing."));
}

// ---- Queries --------------------------------------------------------------------------------------

QString TDBPlugin::buildQuery(TDOMElement* sqlString, THashtable* symbols, TDirectDB* db) {
  // The result is "" when sqlString is null, its first child is not text or CDATA, no paramList
  // sits beside it, or a param's datatype is unknown. Without db every datatype is unknown.
  if (!sqlString)
    return QString();
  TDOMNode* first = sqlString->getFirstChild();
  if (!first || (first->getNodeType() != TDOMNode::TEXT_NODE && first->getNodeType() != TDOMNode::CDATA_SECTION_NODE))
    return QString();
  const QString sql = static_cast<TDOMCharacterData*>(first)->getData();
  // paramList is looked for only among the direct children of sqlString's parent.
  TDOMElement* paramList = findElement(sqlString->getParentNode(), QStringLiteral("paramList"), false);
  if (!paramList) {
    ShowInfo(QStringLiteral("XML file is not in the expected format  - paramList not found for the query"));
    return QString();
  }

  // The SQL and its literals are read as the server reads them.
  const TSqlLexOptions options = db ? SqlLexOptionsFor(db->SqlText().Dialect()) : TSqlLexOptions();
  // The literals for the markers, in the order of the parameters. A parameter whose value is empty
  // fills no marker: the next parameter takes it (plug-ins for drivers without owners rely on it).
  QStringList literals;
  TDOMNodeList* params = paramList->getChildNodes();
  for (int i = 0; i < params->getLength(); ++i) {
    TDOMNode* p = params->item(i);
    if (p->getNodeType() != TDOMNode::ELEMENT_NODE)
      continue;
    const QString datatype = attributeValue(p, QStringLiteral("datatype"));
    const TDBTypeInfo* type = db ? db->FindTypeByName(datatype) : nullptr;
    if (!type) {
      ShowInfo(QStringLiteral("XML file is not in the expected format  - Invalid datatype '") + datatype +
               QStringLiteral("' specified in the XML file"));
      return QString();
    }
    const QString symbol = attributeValue(p, QStringLiteral("value"));
    QString text, value;
    bool known = true;
    if (symbol == SymSchema || symbol == SymObjName || symbol == SymFullObjName) {
      text = symbolText(symbols, symbol);
      value = text;
    } else if (symbol == SymParentValue) {
      text = symbolText(symbols, symbol);
      QString tag = attributeValue(p, QStringLiteral("tag")).trimmed();
      // A tag of one or two characters is zero-padded to three. So with the row marker as parent
      // text, tag "2" gives "::DATA::002", which SubstituteRowMarkers reads as column 2.
      if (tag.size() == 1 || tag.size() == 2)
        tag = tag.rightJustified(3, u'0');
      value = text + tag;
    } else {
      known = false;
    }
    // Only symbols this function knows are reported, and only in debug mode.
    if (known && DebugMode && text.trimmed().isEmpty())
      ShowInfo(QStringLiteral("Parameter ") + symbol + QStringLiteral(" has a NULL Value"));
    if (value.isEmpty())
      continue;
    if (symbol == SymParentValue) {
      // The plug-in's own marker (a tag, or a row marker of the catalog tree): written in the
      // type's quotes as it stands, so that the tree can fill it in later.
      QString v = value;
      // A backslash is not doubled here. The marker stays readable inside the quotes, and
      // SubstituteRowMarkers later escapes the row value for the quoted part it stands in.
      if (!type->literalSuffix.isEmpty())
        v.replace(type->literalSuffix.at(0), QString(2, type->literalSuffix.at(0)));
      literals << type->literalPrefix + v + type->literalSuffix;
    } else {
      literals << SqlLiteral(value, type->literalPrefix, type->literalSuffix, options);
    }
  }

  // One pass over the text: each "?" in the code of the SQL (not in a literal, quoted name or
  // comment) takes the next parameter; a value is never searched for markers.
  QString out;
  out.reserve(sql.size() + 64);
  int next = 0;
  TSqlLexer lexer(sql, 0, options);
  TSqlPart part;
  while (lexer.next(part)) {
    // Literals, quoted names and comments are copied whole, so a "?" inside them stays.
    if (!part.isCode()) {
      out += QStringView(sql).mid(part.begin, part.end - part.begin);
      continue;
    }
    for (qsizetype i = part.begin; i < part.end; ++i) {
      const QChar c = sql.at(i);
      if (c != u'?') {
        out += c;
        continue;
      }
      // Past the last literal, each remaining "?" stays as written. With two literals and three
      // markers, the third stays "?".
      const QString lit = next < literals.size() ? literals.at(next) : QString();
      ++next;
      out += lit.isEmpty() ? QStringLiteral("?") : lit;
    }
  }
  return out;
}

QString TDBPlugin::getDDLQuery(const QString& elementName, const QString& owner, const QString& name, TDirectDB* db) {
  // The first element named elementName anywhere in the document is used, and its own supported
  // attribute must be "yes".
  TDOMElement* ddl = findElement(document, elementName, true);
  if (!ddl || attributeValue(ddl, QStringLiteral("supported")) != QLatin1String("yes"))
    return QString();
  TDOMElement* sqlString = findElement(ddl, QStringLiteral("sqlString"), true);
  if (!sqlString)
    return QString();
  // The full name is owner and name joined by a dot, as in "hr.emp".
  const QString full = owner + u'.' + name;
  THashtable symbols;
  // The table keeps pointers to owner, name and full, which all outlive the buildQuery call.
  // buildQuery only reads them.
  symbols.put(SymSchema, const_cast<QString*>(&owner));
  symbols.put(SymObjName, const_cast<QString*>(&name));
  symbols.put(SymFullObjName, const_cast<QString*>(&full));
  return buildQuery(sqlString, &symbols, db);
}

QString TDBPlugin::getViewDDLQuery(const QString& owner, const QString& name, TDirectDB* db) {
  return getDDLQuery(QStringLiteral("viewDDL"), owner, name, db);
}

QString TDBPlugin::getStoredProcDDLQuery(const QString& owner, const QString& name, TDirectDB* db) {
  return getDDLQuery(QStringLiteral("storedProcDDL"), owner, name, db);
}

QString TDBPlugin::getTriggerDDLQuery(const QString& owner, const QString& name, TDirectDB* db) {
  return getDDLQuery(QStringLiteral("triggerDDL"), owner, name, db);
}

// The level-1 nodes are built once. A filled list is kept until clearExtendedNodes empties it.
void TDBPlugin::processExtensions(TDirectDB* db, const QString& schema, const QString& objectName) {
  if (!findElement(document, QStringLiteral("extendedNodes"), true)) {
    DebugLog(QStringLiteral("No extended nodes found"));
    return;
  }
  if (!extendedNodes.isEmpty()) {
    DebugLog(QStringLiteral(
        "Inside TDBPlugin::processExtenstions. Extended node list is already filled. Will exit the function"));
    return;
  }
  extendedNodes = buildExtensions(db, schema, objectName);
}

// The caller owns the nodes returned. Each child element of the first extendedNodes element
// becomes a level-1 node, whatever its name.
QList<TExtendedNode*> TDBPlugin::buildExtensions(TDirectDB* db, const QString& schema, const QString& objectName) {
  QList<TExtendedNode*> nodes;
  TDOMElement* ext = findElement(document, QStringLiteral("extendedNodes"), true);
  if (!ext)
    return nodes;
  // At level 1 the parent value is "". A PARENTVALUE param then yields only its padded tag.
  const QString parentValue;
  THashtable symbols;
  symbols.put(SymParentValue, const_cast<QString*>(&parentValue));
  symbols.put(SymSchema, const_cast<QString*>(&schema));
  // The full object name is not put here. A param asking for it gets no value, and the next param
  // fills its marker.
  symbols.put(SymObjName, const_cast<QString*>(&objectName));
  TDOMNodeList* list = ext->getChildNodes();
  for (int i = 0; i < list->getLength(); ++i) {
    TDOMNode* e = list->item(i);
    if (e->getNodeType() != TDOMNode::ELEMENT_NODE)
      continue;
    auto* node = new TExtendedNode;
    // A level that is not a number gives 0.
    node->level = attributeValue(e, QStringLiteral("level")).toInt();
    node->name = attributeValue(e, QStringLiteral("name"));
    node->displayType = displayTypeOf(attributeValue(e, QStringLiteral("displayType")));
    node->hasChildren = attributeValue(e, QStringLiteral("hasChildren")) == QLatin1String("yes");
    node->useInDBDiff = attributeValue(e, QStringLiteral("useInDBDiff")) == QLatin1String("yes");
    // The node points into the plug-in's document and stays valid while the plug-in lives.
    node->element = static_cast<TDOMElement*>(e);
    nodes.append(node);
    node->sql = buildQuery(findElement(e, QStringLiteral("sqlString"), true), &symbols, db);
  }
  return nodes;
}

// At most one child is added: the first extension element below the node's element. Once the node
// has children, later calls change nothing.
void TDBPlugin::processChildExtensions(TDirectDB* db, TExtendedNode* node) {
  if (!node) {
    DebugLog(QStringLiteral("ERROR: Inside TDBPlugin::processExtensions. parameter node is NULL"));
    return;
  }
  if (!node->children.isEmpty()) {
    DebugLog(QStringLiteral(
        "Inside TDBPlugin::processExtensions. Level 2 extensions are already processed. No need to add more."));
    return;
  }
  if (!node->element)
    return;
  TDOMElement* e = findElement(node->element, QStringLiteral("extension"), true);
  if (!e)
    return;
  auto* child = new TExtendedNode;
  child->level = attributeValue(e, QStringLiteral("level")).toInt();
  child->name = attributeValue(e, QStringLiteral("name"));
  child->displayType = displayTypeOf(attributeValue(e, QStringLiteral("displayType")));
  child->hasChildren = attributeValue(e, QStringLiteral("hasChildren")) == QLatin1String("yes");
  child->useInDBDiff = attributeValue(e, QStringLiteral("useInDBDiff")) == QLatin1String("yes");
  child->parent = node;
  child->value = node->value;
  node->children.append(child);
  const QString marker = RowMarker;
  THashtable symbols;
  // The parent value is the row marker, so the child's SQL keeps markers like "::DATA::002" to be
  // filled from the selected row. Schema and object name are not in this table, so params naming
  // them fill no marker.
  symbols.put(SymParentValue, const_cast<QString*>(&marker));
  child->sql = buildQuery(findElement(e, QStringLiteral("sqlString"), true), &symbols, db);
}

// Each level-1 node deletes its own children.
void TDBPlugin::clearExtendedNodes() {
  while (!extendedNodes.isEmpty())
    delete extendedNodes.takeLast();
}

// ---- TDBPluginCollection ------------------------------------------------------------------------

TDBPluginCollection::~TDBPluginCollection() {
  qDeleteAll(plugins);
}

// The first call builds the collection and loads the plug-ins. Later calls return the same
// collection.
TDBPluginCollection* TDBPluginCollection::getInstance() {
  // Made on first use and kept until the process ends.
  static TDBPluginCollection* instance = nullptr;
  if (!instance) {
    instance = new TDBPluginCollection;
    instance->loadPlugins();
  }
  return instance;
}

void TDBPluginCollection::loadPlugins() {
  const QString folder = ProgramDir();
  DebugLog(QStringLiteral("Looking for plugin files in: ") + folder);
  QDir dir(folder);
  dir.setNameFilters({QStringLiteral("*.xml")});
  // Hidden and system files are listed too.
  dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
  QStringList names = dir.entryList();
  // Name order, so that the first plug-in of an alias is the same on every machine.
  std::sort(names.begin(), names.end());
  int count = 0;
  for (const QString& name : names) {
    DebugLog(QStringLiteral("File found: ") + name);
    // The "kvx" prefix is matched in any case.
    if (!name.toLower().startsWith(QLatin1String("kvx"))) {
      DebugLog(QStringLiteral("File name ") + name +
               QStringLiteral(" does not start with 'kvx', therefore, is not being considered as a plugin"));
      continue;
    }
    TDBPlugin* plugin = nullptr;
    try {
      plugin = new TDBPlugin(folder + name);
      if (plugin->validate()) {
        plugins.append(plugin);
      } else {
        ShowError(QStringLiteral("Errors found in plugin file ") + name + QStringLiteral("\r\n\r\n") +
                  plugin->getErrors());
        delete plugin;
      }
      // Ownership has passed to the list or the plug-in is gone, so a catch below never deletes
      // it. count covers each file that loaded, valid or not.
      plugin = nullptr;
      ++count;
    } catch (const Exception& e) {
      // When the constructor itself throws, plugin is still nullptr and nothing is deleted.
      delete plugin;
      ShowError(e.Message);
    } catch (const std::exception& e) {
      delete plugin;
      ShowError(QString::fromUtf8(e.what()));
    }
  }
  DebugLog(QStringLiteral("Total plugin files found: ") + QString::number(count));
  if (count == 0)
    DebugLog(QStringLiteral("No plugin files were found in ") + folder +
             QStringLiteral(". This could happen if the XML files are located in a different directory or their "
                            "names does not start with 'kvx'"));
}

int TDBPluginCollection::fillAliases(QStringList* list) {
  // The aliases are appended to what the list already holds. The result is the number of plug-ins,
  // or -1 for a null list.
  if (!list)
    return -1;
  for (TDBPlugin* p : plugins)
    list->append(p->getDBAlias());
  return int(plugins.size());
}

TDBPlugin* TDBPluginCollection::findByAlias(const QString& alias) {
  // An exact, case-sensitive match. The first plug-in in file-name order wins.
  for (TDBPlugin* p : plugins) {
    if (p->getDBAlias() == alias)
      return p;
  }
  return nullptr;
}

TDBPlugin* TDBPluginCollection::findByDBName(const QString& dbmsName) {
  // The plug-in's dbName need only occur in dbmsName, case included: a dbName of "Base" would
  // match "DataBase 9". The first match in file-name order wins, and a plug-in with an empty
  // dbName never matches.
  for (TDBPlugin* p : plugins) {
    const QString name = p->getDBName();
    if (!name.isEmpty() && dbmsName.contains(name))
      return p;
  }
  return nullptr;
}
