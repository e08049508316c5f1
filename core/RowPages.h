#pragma once
// A MariaDB result read a page of rows at a time. MariaDB Connector/ODBC stores a statement's whole
// result in client memory when it executes (see TStreamedQuery in core/Todbc.h): a bulk reader of
// a large table would hold every row. Where a statement's rows can be read in pages without
// changing what it means, Korvel runs the pages itself, one after the other on the same statement,
// and the reader hands their rows out as one result, so that the driver holds one page at most.
//
// Which statements: on a MariaDB connection, a plain select of one table's columns
// (OrderedTableSelect of core/LongValues.h: column names or "*", FROM the table), perhaps with a
// WHERE whose condition says the same of a row however often it is read (TTableSelect's
// whereOnlyColumns: the table's columns, literals, operators, parentheses and a few words; no
// function such as NOW(), RAND(), SLEEP() or a stored one, no user's variable, parameter or
// subquery, which each page would run again), with no ORDER BY or one of exactly the key's columns
// in the key's order, each ascending, nothing else. The
// table: an InnoDB base table of the connection's database with a primary key, else a unique key
// of NOT NULL columns, whole (MariaKeyedTable), kept in order by its index (a B-tree: a long unique
// key's hash has no order to read pages by), and every key column among the statement's columns,
// so that the key of the last row read is at hand. Each key column is an integer, a binary or
// varbinary string (its bytes' order), or a char or varchar text in utf8mb4, the session's
// characters both ways (client, connection and results): the text read back is the value's own,
// and bound back it takes the column's collation (a column's collation outranks a parameter's),
// by which ORDER BY sorts too, so that "after the last row" follows the pages' order under any
// collation, case- or accent-insensitive ones too (the unique key holds no two values that
// compare equal). Left out: a char column of a NO PAD collation (its values are read back without
// their trailing blanks, and there "a" and "a " are two values), a text in another character set
// (its text need not come back as the same value). The
// pages read one snapshot: only in auto-commit, outside any transaction the session began, they run
// in a read-only transaction begun WITH CONSISTENT SNAPSHOT at REPEATABLE READ (TApartSnapshot),
// which ends (nothing written) when the pages are done with, auto-commit and the isolation put
// back. Nor where the session cuts a select's rows (@@sql_select_limit set: the statement's rows are
// its first so many, which the pages' LIMIT would undo): the statement is read whole as it runs.
// The session's other settings leave the pages' rows those of the statement (they read in the same
// session, the same values in the same form). Any other statement, table or server, or a
// transaction already open, reads as before.
//
// Where the caller reads the statement through a query of its own that has the server write each
// value whole (ExactSelect of core/ValueIO.h: a WITH over the statement whose select list reads
// some columns through an expression), the pages read each column through the same expression over
// the table's column (ExactColumn), named as the rewrite names it, so that their rows and the
// result's description are the rewrite's (a key column, an integer, is read as it is). And where a
// table's long values are read apart from its rows (TApartPlan of core/LongValues.h), the pages
// read the plan's reading query (its columns, lengths and locator) in the snapshot the caller began
// for the plan (TApartSnapshot): one snapshot for the pages and the slices, which the caller ends
// after both (a reading query that keeps the statement's condition, only where each page reads the
// condition alike, as above).
//
// The pages: SELECT the statement's columns FROM the table [WHERE (its condition as written)]
// ORDER BY the key LIMIT ?, then the same with WHERE [(its condition) AND] the key after the last
// row's (a composite key as k1 >= ? AND (k1 > ? OR k1 = ? AND k2 > ? ...), which the key's index
// serves) ORDER BY the key LIMIT ?. Names are written by the connection's quoting service; the
// key's values and the page's rows are bound (a text as its UTF-8 bytes, SQL_C_CHAR, a binary
// string as its bytes, SQL_C_BINARY, each in a buffer of its column's most bytes). A page of fewer
// rows than asked for is the last.
//
// A page's rows: the driver holds a page whole, so that a page is to hold about PageBytes. The
// server's estimate of a row's bytes (the table's statistics) may be stale or an average over rows
// of very different lengths: the first page, which nothing read yet sizes, takes no more rows than
// the columns' declared most bytes allow (a value the server cuts for a reader that keeps only its
// start counted as cut; a column of no bounded length, or read through an expression that says
// none, leaves MinPageRows), where that is fewer than the estimate's. Each later page's rows follow
// the largest row of the page before, as the reader tells its rows' bytes (RowBytes), not their
// average, which a few long rows among short ones would defeat: the page after one holding a long
// row is short, and the pages grow back once a page holds short rows alone, so that one long row
// does not make every later page short (a page that begins a run of long rows after short ones
// holds no more rows than the short ones gave it). Where the reader told nothing of a page, the
// next takes the estimate's rows. A reader that reads only a few rows asks for no more (ReadAtMost).
//
// The key of a full page's last row is held as it was read; a row whose key is not known (the row
// failed, its key came NULL or not as an integer's digits, longer than its column holds, or cut by
// a reader that keeps only the start of a value) ends the pages there, aloud: the next page fails,
// the reason among the statement's diagnostics, where a reader reads a failed fetch's (the server
// raises it, SIGNAL), so that no row is skipped or read twice.
//
// Same thread as the connection. Made before the statement runs; it must outlive the reading of its
// rows, and the reader (TRowReader::SetPages, or Fetch) asks it for each further page. Destroy it
// before the statement is freed (it unbinds what Execute and the pages bound).
#include "core/ValueIO.h"

#include <sql.h>
#include <sqlext.h>

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <functional>
#include <memory>
#include <vector>

class TApartSnapshot;
class TDBFields;
class TDirectDB;
struct TApartPlan;
struct TMariaKeyedTable;
struct TTableName;

class TRowPages {
public:
  // How a column of a statement is read: its select list item for the column i (from 0) of the
  // result, given the table's column (its quoted name); "" for the column as it is.
  using TRead = std::function<QString(qsizetype, const QString&)>;

  // Rows of a page at most, and fewer where the table's rows are long, so that a page holds about
  // PageBytes (see the top), though never fewer than MinPageRows.
  static constexpr int PageRows = 5000;
  static constexpr qint64 PageBytes = 4 * 1024 * 1024;
  static constexpr int MinPageRows = 16;

  // sql: the user's statement; run: the text the caller would run for it (paging applies only where
  // it is sql itself). pageRows: the rows of a page (0: as the table's rows say, see PageRows).
  // keptBytes (each constructor): the reader keeps only a value's first keptBytes bytes (0: it
  // reads values whole); a table whose key columns may hold a longer text or binary string is not
  // paged.
  TRowPages(TDirectDB* db, const QString& sql, const QString& run, int pageRows = 0, qint64 keptBytes = 0);
  // The same where run is sql itself or ExactSelect's rewrite of it (columns: sql's, as described;
  // withClass and target as given to ExactSelect): the pages read each column as ExactSelect reads
  // it. Any other run is not paged. known (each constructor that takes it): what was read of the
  // table for the same statement (a plan's, TApartPlan::keyed, though the plan failed), not read again.
  TRowPages(TDirectDB* db, const QString& sql, const QString& run, const QList<TDBFields*>& columns, bool withClass,
            TValueServer target = TValueServer::Other, int pageRows = 0, qint64 keptBytes = 0,
            const TMariaKeyedTable* known = nullptr);
  // The same where run is a rewrite of sql that reads its column i as read says, of count columns
  // (TDirectDB::ShownQuery's, which gives read with the rewrite).
  TRowPages(TDirectDB* db, const QString& sql, const QString& run, const TRead& read, qsizetype count,
            int pageRows = 0, qint64 keptBytes = 0, const TMariaKeyedTable* known = nullptr);
  // The reading query of plan (MariaDB's), in snapshot, which the caller began for the plan's
  // slices (its own, MariaSnapshot) and ends after the pages are done with.
  TRowPages(TDirectDB* db, const TApartPlan& plan, const TApartSnapshot& snapshot, int pageRows = 0,
            qint64 keptBytes = 0);
  // A select the caller writes of table's columns, for a table whose statement is its own (the data
  // comparison's): list, the result's columns as the select list has them; names, per result
  // column, the table's column it reads as it is, "" for one read through an expression (a key
  // column must be read as it is).
  TRowPages(TDirectDB* db, const TTableName& table, const QStringList& list, const QStringList& names,
            int pageRows = 0);
  ~TRowPages();
  TRowPages(const TRowPages&) = delete;
  TRowPages& operator=(const TRowPages&) = delete;

  // Whether the rows are read in pages (the snapshot then holds).
  bool on() const { return m_on; }
  // A page failed to run (said once, as the fetch's failure): the rows end there.
  bool failed() const { return m_broken; }
  // The rows of the page that ran last, before Execute the first page's (while on).
  int PageSize() const { return m_pageRows; }
  // The reader reads no more than rows rows (the row past a limit among them): before Execute, the
  // first page asks for no more where that is at most a row more than its rows.
  void ReadAtMost(qint64 rows);
  // The first page's statement text (while on).
  const QString& FirstPage() const { return m_first; }
  // Runs the first page on stmt, its page size bound; the driver's return code. With bindKey, the
  // key's columns are bound (SQLBindCol) for Fetch, which reads the rows' key from them: for a
  // reader that reads every value with SQLGetData, none bound.
  SQLRETURN Execute(SQLHSTMT stmt, bool bindKey = false);
  // SQLFetch of the pages' rows, run on the statement Execute bound the key on: at the end of a
  // page's rows the next page runs, so that the pages' rows come as one result. SQL_NO_DATA after
  // the last page's rows; a page that fails to run is SQL_ERROR, with the statement's diagnostics,
  // and SQL_NO_DATA follows.
  SQLRETURN Fetch(SQLHSTMT stmt);

  // For the reader: a row of the current page was handed out; value(column, null, whole) reads its
  // value of a result column (from 1) as the driver hands it as text (a binary string: its bytes),
  // whole false where the reader kept only its start or failed to read it. Only a full page's last
  // row's key is read.
  template <class F>
  void Row(F&& value) {
    if (++m_rowsInPage != m_pageRows)
      return;
    m_keyLost = false;
    for (size_t k = 0; k < m_keyColumns.size() && !m_keyLost; ++k) {
      bool null = false, whole = true;
      const QByteArrayView v = value(m_keyColumns[k], null, whole);
      KeepKey(k, v, null, whole);
    }
  }
  // For the reader: the bytes of the values of the row it handed out last, as the driver handed
  // them (a NULL none), told once per row before the next row is fetched: the next pages' rows
  // follow them.
  void RowBytes(qint64 bytes) {
    m_largest = std::max(m_largest, bytes);
    m_measured = true;
  }
  // For the reader: a row of the current page failed (its key is not known).
  void RowFailed() {
    if (++m_rowsInPage == m_pageRows)
      Lost(LostFailed);
  }
  // For the reader, at the end of a page's rows: runs the next page on stmt, whose columns stay
  // bound. SQL_NO_DATA when the page was the last, SQL_ERROR (the statement's diagnostics, or a
  // logged reason) when the next one cannot run, SQL_NO_DATA after that.
  SQLRETURN Next(SQLHSTMT stmt);

private:
  // Plans the pages and begins the snapshot, or takes the caller's (on() says whether both came about).
  void Begin(const TTableName& table, const QStringList& list, const QStringList& names, const QStringList& orderBy,
             const TRead& read = {}, qsizetype count = -1, const TApartSnapshot* shared = nullptr,
             const TMariaKeyedTable* known = nullptr);
  // The pages of sql, a statement as the first constructor takes it, whose columns are read as read
  // says (of count columns, -1 any).
  void BeginSelect(const QString& sql, const TRead& read = {}, qsizetype count = -1,
                   const TMariaKeyedTable* known = nullptr);
  // The pages' statements of a select of list from table (names: see the constructor; empty for
  // "*"), its columns read as read says (count of them, -1 any), with orderBy (empty, or the
  // key's); false where it is not to be paged. keyed gets the table as read (known, where it is of table).
  bool Plan(const TTableName& table, QStringList list, const QStringList& names, const QStringList& orderBy, const TRead& read,
            qsizetype count, TMariaKeyedTable& keyed, const TMariaKeyedTable* known);
  // Binds the parameters of the next page's statement.
  bool BindNext(SQLHSTMT stmt);
  // The rows of the next page, from the rows read as the reader told them.
  int NextPageRows() const;
  // rows, or fewer where the reader reads fewer (ReadAtMost).
  int AtMost(int rows) const;
  // Why the key of a page's last row is not known.
  enum TLost { LostFailed, LostValue, LostLong, LostCut };
  void Lost(TLost why) {
    m_keyLost = true;
    m_lostWhy = why;
  }
  // Holds v, the last row's value of key column k (null, whole: see Row), or tells it lost.
  void KeepKey(size_t k, QByteArrayView v, bool null, bool whole);
  // Ends the pages on stmt with the reason the key is lost among its diagnostics.
  void Fail(SQLHSTMT stmt);

  TDirectDB* m_db;
  bool m_on = false;
  bool m_ownSelect = false;   // the select is the caller's own (a table's), not a user's statement
  int m_pageRows = 0;
  bool m_fixedRows = false;   // the caller gave the pages' rows
  int m_estimateRows = 0;     // the rows of a page as the server's estimate of a row's bytes says
  qint64 m_rowOverhead = 0;   // the driver's bytes of a row held besides its values
  qint64 m_largest = 0;       // the bytes of the current page's largest row, as the reader told them
  bool m_measured = false;    // the reader told the bytes of a row of the current page
  int m_firstRows = 0;        // the first page's rows
  qint64 m_atMost = 0;        // the rows the reader reads at most (0: all)
  qint64 m_rowsRead = 0;      // the rows of the pages before the current one
  qint64 m_keptBytes = 0;
  std::unique_ptr<TApartSnapshot> m_snapshot;
  QString m_first;     // the first page's text
  QString m_next;      // a further page's text
  QString m_where;     // the statement's condition as written (empty: none)
  QStringList m_whereNames; // the names it holds, each to be a column of the table
  std::vector<int> m_keyColumns; // per key column, its result column (from 1)
  std::vector<char> m_kinds;     // per key column: its TApartKey kind ('i', 'u', 's', 'b')
  std::vector<SQLBIGINT> m_keySigned;     // the last row's key (signed columns)
  std::vector<SQLUBIGINT> m_keyUnsigned;  // (unsigned columns)
  std::vector<std::vector<char>> m_keyBytes; // (texts and binary strings: the column's most bytes, and a NUL)
  std::vector<SQLLEN> m_keyLengths; // per key column: the bytes of its value held (bound with it)
  std::vector<SQLLEN> m_keyRead; // per key column bound (Execute's bindKey): its indicator
  SQLHSTMT m_boundOn = SQL_NULL_HSTMT; // the statement whose columns are bound, unbound at the end
  // Per parameter of the next page's statement (the limit last): the key column it takes.
  std::vector<int> m_nextParams;
  SQLINTEGER m_limit = 0;
  SQLLEN m_limitLength = 0;
  qint64 m_rowsInPage = 0;
  bool m_keyLost = false;  // the key of the page's last row is not known
  TLost m_lostWhy = LostFailed;
  bool m_broken = false;   // the next page failed to run
  bool m_nextReady = false; // the next page's statement is prepared on the statement
  SQLHSTMT m_nextOn = SQL_NULL_HSTMT;
};
