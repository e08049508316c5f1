#include "core/RunStatements.h"

#include "core/Ctparser.h"
#include "core/Todbc.h"

#include <utility>

TRunStatements::TRunStatements(QString script, const QString& terminator, bool onNewLine, bool caseSensitive,
                               const TDirectDB& db)
    : splitter(std::move(script), terminator, onNewLine, caseSensitive, SqlLexOptionsFor(db.SqlText().Dialect())) {}

bool TRunStatements::Next(TDirectDB& db, TDBPlugin* plugin, QString& statement) {
  if (!last.isEmpty() && MayChangeSqlMode(last, splitter.options())) {
    db.ReadSessionLiterals();
    splitter.readRestWith(SqlLexOptionsFor(db.SqlText().Dialect()));
  }
  QString piece;
  if (!splitter.next(piece)) {
    last.clear();
    statement.clear();
    return false;
  }
  statement = ApplyCodeTemplates(piece, plugin, splitter.options());
  last = statement;
  return true;
}
