#pragma once
// Code templates of a database plug-in: statement patterns that are rewritten into the DBMS's own
// syntax before a statement runs ("DESC $t" into a query on the catalog, for instance).
#include "core/SqlLexer.h"

#include <QString>

class TDBPlugin;

// One template of a plug-in's "codeTemplates" element.
class TCodeTemplate {
public:
  bool caseSensitive = false; // the attribute caseSensitive is exactly "true"
  int numParams = 1;          // numParams; 1 when absent or not a number (not used for matching)
  QString lookFor;            // the pattern, tokens separated by blanks; "$name" tokens are parameters
  QString replaceWith;        // the text the statement becomes, holding the parameters' names
};

// The statement rewritten by the first of the plug-in's templates whose first look-for token
// begins it (without regard to case); unchanged without a plug-in or when no template applies.
// options: how the server that runs the statement reads literals (SqlLexOptionsFor).
QString ApplyCodeTemplates(const QString& statement, TDBPlugin* plugin, TSqlLexOptions options = {});

// The replacement text with each "$" parameter of lookFor put in place by the statement's token
// at its position; the statement unchanged when the tokens do not match pairwise. The parameters
// go in in one pass over whole "$names" of the replacement (its first such name for each
// parameter); inside a literal or quoted name of the replacement a token is escaped for it
// ("DESC o'brien" into '$t' gives 'o''brien'; a backslash doubled too in a literal of a server
// that reads it as an escape: options), and a comment holds no names.
QString SubstituteCodeTemplate(const QString& statement, const QString& lookFor, const QString& replaceWith,
                               int numParams, bool caseSensitive, TSqlLexOptions options = {});
