#pragma once
// What the benchmark programs share: the table of 1,000,000 rows they read (integer,
// varchar(40), numeric(12,2), timestamp) on SQLite and on PostgreSQL, a hash to compare the values
// two ways read, and best-of timing.
#include "core/Todbc.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <sys/resource.h>

namespace bench {

// FNV-1a over the values of a result, row by row, with a separator, so that the ways can be
// compared.
struct THash {
  quint64 h = 1469598103934665603ull;
  void Add(const char* p, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i) {
      h ^= static_cast<unsigned char>(p[i]);
      h *= 1099511628211ull;
    }
    h ^= 0xff;
    h *= 1099511628211ull;
  }
};

inline double Best(int runs, const std::function<void()>& body) {
  double best = 1e99;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    body();
    best = std::min(best, t.nsecsElapsed() / 1e9);
  }
  return best;
}

// A query on a statement of its own with its four columns bound as text of up to 1023 bytes.
struct TBoundQuery {
  SQLHSTMT st = SQL_NULL_HSTMT;
  char buf[4][1024];
  SQLLEN ind[4];
  TBoundQuery(TDirectDB& db, const QString& sql) {
    SQLAllocHandle(SQL_HANDLE_STMT, db.GetHDBC(), &st);
    const QByteArray text = sql.toUtf8();
    SQLExecDirect(st, (SQLCHAR*)text.constData(), SQL_NTS);
    for (int i = 0; i < 4; ++i)
      SQLBindCol(st, SQLUSMALLINT(i + 1), SQL_C_CHAR, buf[i], sizeof(buf[i]), &ind[i]);
  }
  ~TBoundQuery() { SQLFreeHandle(SQL_HANDLE_STMT, st); }
  TBoundQuery(const TBoundQuery&) = delete;
  TBoundQuery& operator=(const TBoundQuery&) = delete;
  bool Fetch() { return SQL_SUCCEEDED(SQLFetch(st)); }
};

// The PostgreSQL server of the test command, for psql.
struct TPg {
  QString host = QStringLiteral("127.0.0.1"), port, user, password, database;
  bool Available() const { return !port.isEmpty(); }
  // The values scripts/pg.sh gives (KORVEL_PG_PORT, _USER, _PASSWORD, _DATABASE).
  static TPg FromEnvironment() {
    TPg pg;
    pg.port = qEnvironmentVariable("KORVEL_PG_PORT");
    pg.user = qEnvironmentVariable("KORVEL_PG_USER", QStringLiteral("korvel"));
    pg.password = qEnvironmentVariable("KORVEL_PG_PASSWORD");
    pg.database = qEnvironmentVariable("KORVEL_PG_DATABASE", QStringLiteral("korvel_test"));
    return pg;
  }
  // Runs psql with a command (and any options before it); the password through the environment.
  bool Psql(const QString& command, const QStringList& options = {}) const {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("PGPASSWORD"), password);
    p.setProcessEnvironment(e);
    p.start(QStringLiteral("psql"), QStringList{QStringLiteral("-h"), host, QStringLiteral("-p"), port, QStringLiteral("-U"),
                                                user, QStringLiteral("-d"), database, QStringLiteral("-q")} +
                                        options + QStringList{QStringLiteral("-c"), command});
    p.waitForFinished(-1);
    return p.exitCode() == 0;
  }
  QString Args() const { return QStringLiteral("-h %1 -p %2 -U %3 -d %4 -q").arg(host, port, user, database); }
};

// The block-cursor loop, the floor of every reader: the query on a statement of its own, every
// column bound once as text of up to width - 1 bytes into arrays of blockRows rows, row-wise (one
// record per row) or column-wise (one array per column), one SQLFetch per block. Hashes the values
// as THash does, row by row.
struct TBlockLoop {
  qint64 rows = 0;
  quint64 hash = 0;
  bool ok = false;
};
inline TBlockLoop RunBlockLoop(TDirectDB& db, const QString& sql, bool rowWise, int blockRows = 500, int width = 1024) {
  TBlockLoop out;
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, db.GetHDBC(), &st)))
    return out;
  const QByteArray text = sql.toUtf8();
  SQLSMALLINT n = 0;
  if (!SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)text.constData(), SQL_NTS)) || !SQL_SUCCEEDED(SQLNumResultCols(st, &n)) ||
      n <= 0) {
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return out;
  }
  const size_t cols = size_t(n), rows = size_t(blockRows), w = size_t(width);
  // row-wise: the values of a row, then its indicators; column-wise: the value arrays, then the
  // indicator arrays
  const size_t record = (cols * w + 7) / 8 * 8 + cols * sizeof(SQLLEN);
  std::unique_ptr<char[]> memory(new char[rowWise ? record * rows : cols * rows * (w + sizeof(SQLLEN))]);
  char* values = memory.get();
  auto* indicators = reinterpret_cast<SQLLEN*>(values + (rowWise ? (cols * w + 7) / 8 * 8 : cols * rows * w));
  SQLULEN fetched = 0;
  SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(rowWise ? record : SQL_BIND_BY_COLUMN), 0);
  SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(rows)), 0);
  SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  for (size_t c = 0; c < cols; ++c) {
    if (rowWise)
      SQLBindCol(st, SQLUSMALLINT(c + 1), SQL_C_CHAR, values + c * w, SQLLEN(w), indicators + c);
    else
      SQLBindCol(st, SQLUSMALLINT(c + 1), SQL_C_CHAR, values + c * rows * w, SQLLEN(w), indicators + c * rows);
  }
  THash h;
  SQLRETURN rc;
  while (SQL_SUCCEEDED(rc = SQLFetch(st))) {
    for (size_t r = 0; r < size_t(fetched); ++r) {
      for (size_t c = 0; c < cols; ++c) {
        const char* v = rowWise ? values + r * record + c * w : values + (c * rows + r) * w;
        const SQLLEN ind = rowWise ? *reinterpret_cast<const SQLLEN*>(reinterpret_cast<const char*>(indicators + c) + r * record)
                                   : indicators[c * rows + r];
        h.Add(v, ind == SQL_NULL_DATA ? 0 : qsizetype(std::min<SQLLEN>(ind, SQLLEN(w) - 1)));
      }
      ++out.rows;
    }
  }
  out.ok = rc == SQL_NO_DATA;
  out.hash = h.h;
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return out;
}

// CPU seconds of this process (or of its finished children).
inline double CpuSeconds(bool children = false) {
  rusage u{};
  getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Best of runs in wall-clock seconds and, apart, in CPU seconds (of this process, or of the child
// processes the body ran): on a busy machine the CPU figure is the steadier one.
struct TTimes {
  double wall = 1e99, cpu = 1e99;
};
inline TTimes BestTimes(int runs, const std::function<void()>& body, bool children = false) {
  TTimes best;
  for (int i = 0; i < runs; ++i) {
    const double cpu0 = CpuSeconds(children);
    QElapsedTimer t;
    t.start();
    body();
    best.wall = std::min(best.wall, t.nsecsElapsed() / 1e9);
    best.cpu = std::min(best.cpu, CpuSeconds(children) - cpu0);
  }
  return best;
}

struct TTarget {
  QString name;
  QString user, password, dsn; // as the constructors take them
  QStringList isqlArgs;
  QString table;
};

// The options of the benchmark programs.
struct TArgs {
  int rows = 1000000, runs = 3, rowByRowRows = -1;
  bool sqliteOnly = false, textOnly = false;
  explicit TArgs(const QStringList& args) {
    for (int i = 1; i < args.size(); ++i) {
      const QString& a = args[i];
      const bool value = i + 1 < args.size();
      if (a == QStringLiteral("--rows") && value)
        rows = args[++i].toInt();
      else if (a == QStringLiteral("--runs") && value)
        runs = args[++i].toInt();
      else if (a == QStringLiteral("--row-by-row-rows") && value)
        rowByRowRows = args[++i].toInt();
      else if (a == QStringLiteral("--sqlite-only"))
        sqliteOnly = true;
      else if (a == QStringLiteral("--text-only"))
        textOnly = true;
    }
    if (rowByRowRows < 0 || rowByRowRows > rows)
      rowByRowRows = rows;
  }
};

// Makes the table of rows rows (kept on PostgreSQL when it already has them).
inline bool Prepare(const TTarget& t, int rows) {
  TDirectDB db(nullptr, t.user, t.password, t.dsn, true);
  if (!db.IsConnected()) {
    fprintf(stderr, "%s: cannot connect\n", qPrintable(t.name));
    return false;
  }
  const bool pg = db.GetDBMSName() == QStringLiteral("PostgreSQL");
  if (pg && db.ExecSQL(QStringLiteral("SELECT count(*) FROM %1").arg(t.table)) && db.Fetch() &&
      db.GetData(1, 100, QString()).toInt() == rows) {
    db.CloseCursor();
    return true;
  }
  db.CloseCursor();
  db.ExecSQL(QStringLiteral("DROP TABLE %1").arg(t.table));
  db.CloseCursor();
  bool ok = db.ExecSQL(QStringLiteral("CREATE TABLE %1 (id integer, name varchar(40), amount numeric(12,2), "
                                      "stamp timestamp)")
                           .arg(t.table));
  db.CloseCursor();
  const QString letters = QStringLiteral("'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN'");
  if (pg)
    ok = ok && db.ExecSQL(QStringLiteral("INSERT INTO %1 SELECT x, 'name ' || x || ' ' || substr(%2, 1, x % 25 + 1), "
                                         "(x * 37 % 10000000) / 100.0, timestamp '2024-01-01' + x * interval '1 second' "
                                         "FROM generate_series(1, %3) x")
                                  .arg(t.table, letters)
                                  .arg(rows));
  else
    ok = ok && db.ExecSQL(QStringLiteral("INSERT INTO %1 WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                         "WHERE x < %3) SELECT x, 'name ' || x || ' ' || substr(%2, 1, x % 25 + 1), "
                                         "(x * 37 % 10000000) / 100.0, datetime(1704067200 + x, 'unixepoch') FROM c")
                                  .arg(t.table, letters)
                                  .arg(rows));
  db.CloseCursor();
  if (!ok)
    fprintf(stderr, "%s: cannot fill the table\n", qPrintable(t.name));
  return ok;
}

// The machine's load average (1, 5 and 15 minutes) as /proc/loadavg gives it: printed beside every
// figure, since these machines are shared.
inline QString LoadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly))
    return QStringLiteral("?");
  return QString::fromLatin1(f.readAll()).section(u' ', 0, 2);
}

inline double Median(std::vector<double> v) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double Min(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

} // namespace bench
