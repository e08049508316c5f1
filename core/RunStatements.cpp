#include "core/RunStatements.h"

#include "core/Ctparser.h"
#include "core/Todbc.h"

#include <utility>

namespace {
// The connection's reading of scripts, its session's modes read first where they never were.
TSqlLexOptions knownOptions(TDirectDB& db) {
  db.KnowSessionLiterals();
  return SqlLexOptionsFor(db.SqlText().Dialect());
}
} // namespace

TRunStatements::TRunStatements(QString script, const QString& terminator, bool onNewLine, bool caseSensitive,
                               TDirectDB& db, bool stripComments)
    : splitter(std::move(script), terminator, onNewLine, caseSensitive, knownOptions(db)),
      stripComments(stripComments) {}

bool TRunStatements::Next(TDirectDB& db, TDBPlugin* plugin, QString& statement) {
  // A statement may change the modes in ways no reading of its text foresees (a COMMIT that ends
  // a SET LOCAL, a function that calls set_config, a name quoted as `sql_mode`): whenever the
  // next statement is read otherwise in another mode, the modes are read again first.
  if (!last.isEmpty() && (MaySetReadingMode(last, splitter.options()) || splitter.nextDependsOnModes())) {
    db.ReadSessionLiterals();
    splitter.readRestWith(SqlLexOptionsFor(db.SqlText().Dialect()));
  }
  QString piece;
  if (!splitter.next(piece)) {
    last.clear();
    statement.clear();
    return false;
  }
  if (stripComments)
    piece = RemoveSqlComments(piece, true, true, splitter.options());
  statement = ApplyCodeTemplates(piece, plugin, splitter.options());
  last = statement;
  return true;
}
