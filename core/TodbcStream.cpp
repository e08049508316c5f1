// Rows a block at a time on the drivers that keep a whole result unless asked: the per-driver
// corrections of TStreamedQuery. The contract is in Todbc.h.
#include "core/SqlLexer.h"
#include "core/Todbc.h"

namespace {

inline bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// psqlODBC's own connection attribute for its UseDeclareFetch option.
constexpr SQLINTEGER PsqlUseDeclareFetch = 65539;

// Whether sql ends inside a line comment: psqlODBC writes its cursor's statement around the query on
// the same line, and the comment would take in what follows the query.
bool EndsInLineComment(const QString& sql, const TSqlLexOptions& options) {
  TSqlLexer lexer(sql, 0, options);
  TSqlPart part, last;
  bool any = false;
  while (lexer.next(part)) {
    last = part;
    any = true;
  }
  return any && last.kind == TSqlPartKind::LineComment && !sql.endsWith(u'\n');
}

} // namespace

TStreamedQuery::TStreamedQuery(TDirectDB* owner, const QString& sql) : db(owner) {
  if (!db || !db->connected || !db->declareFetch)
    return;
  const TSqlLexOptions options = SqlLexOptionsFor(db->sqlText.Dialect());
  if (!IsReadingQuery(sql, options) || EndsInLineComment(sql, options))
    return;
  // A data source with UseDeclareFetch=1 has every query read so already: left as it is.
  SQLINTEGER current = 0;
  if (!Ok(SQLGetConnectAttr(db->hdbc, PsqlUseDeclareFetch, &current, 0, nullptr)) || current != 0)
    return;
  on = Ok(SQLSetConnectAttr(db->hdbc, PsqlUseDeclareFetch, reinterpret_cast<SQLPOINTER>(SQLLEN(1)), 0));
}

TStreamedQuery::~TStreamedQuery() {
  // The driver decides at execution whether a statement has a cursor: switched off again, it
  // leaves the executed query as it is and every statement after it as before.
  if (on)
    SQLSetConnectAttr(db->hdbc, PsqlUseDeclareFetch, reinterpret_cast<SQLPOINTER>(SQLLEN(0)), 0);
}
