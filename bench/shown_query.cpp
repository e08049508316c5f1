// Shown-query benchmark: what a MariaDB query of a few rows costs read as the query window reads
// it (TDirectDB::ExecShown, which describes the query to find FLOAT columns, whose values it reads
// as the doubles they hold) against the same query run as it is written (ExecSQL), both read to
// their end through TRowReader. Queries with and without a FLOAT column; the two ways run
// interleaved, rounds of many queries each; it prints the minimum and median microseconds a query
// takes each way and their difference, and the load average around them.
//
// Run with the test environment's ODBC set-up and KORVEL_MARIA_DSN, KORVEL_MARIA_USER and
// KORVEL_MARIA_PASSWORD set (as scripts/test.sh sets them), e.g.
//   build/bench/bench_shown_query [queries [rounds]]
#include "core/Glob.h"
#include "core/Todbc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double LoadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

// Runs sql count times the one way or the other and reads every row; microseconds per query.
double PerQuery(TDirectDB& db, const QString& sql, int count, bool shown) {
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < count; ++i) {
    const bool ok = shown ? db.ExecShown(sql) : db.ExecSQL(sql);
    if (!ok) {
      fprintf(stderr, "the query failed: %s\n", qPrintable(db.GetErrorList().value(0).message));
      return -1;
    }
    SQLSMALLINT n = 0;
    SQLNumResultCols(db.GetHSTMT(), &n);
    TRowReader reader(&db, 4096, db.GetHSTMT());
    reader.Begin(n);
    while (reader.Fetch())
      for (int c = 1; c <= n; ++c)
        reader.Value(c);
    db.CloseCursor();
  }
  return t.nsecsElapsed() / 1e3 / count;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
  QTemporaryDir tmp;
  qputenv("XDG_CONFIG_HOME", (tmp.path() + QStringLiteral("/config")).toUtf8());
  QCoreApplication app(argc, argv);
  const int count = argc > 1 ? std::max(atoi(argv[1]), 1) : 500;
  const int rounds = argc > 2 ? std::max(atoi(argv[2]), 1) : 7;
  const QString dsn = qEnvironmentVariable("KORVEL_MARIA_DSN");
  if (dsn.isEmpty()) {
    fprintf(stderr, "KORVEL_MARIA_DSN is not set\n");
    return 1;
  }
  TDirectDB db(nullptr, qEnvironmentVariable("KORVEL_MARIA_USER"), qEnvironmentVariable("KORVEL_MARIA_PASSWORD"), dsn,
               true);
  if (!db.IsConnected()) {
    fprintf(stderr, "no connection to %s\n", qPrintable(dsn));
    return 1;
  }
  db.ExecSQL(QStringLiteral("DROP TABLE IF EXISTS bench_shown"));
  db.ExecSQL(QStringLiteral("CREATE TABLE bench_shown (id int PRIMARY KEY, name varchar(40), score double, f float)"));
  db.ExecSQL(QStringLiteral("INSERT INTO bench_shown SELECT seq, concat('name ', seq), seq / 7, seq / 3 FROM seq_1_to_20"));
  db.CloseCursor();
  const struct {
    const char* label;
    const char* sql;
  } queries[] = {
      {"no FLOAT", "SELECT id, name, score FROM bench_shown WHERE id <= 10"},
      {"a FLOAT", "SELECT id, name, f FROM bench_shown WHERE id <= 10"},
  };
  printf("%d queries a round, %d rounds, load %.2f\n", count, rounds, LoadAverage());
  for (const auto& q : queries) {
    const QString sql = QString::fromLatin1(q.sql);
    std::vector<double> shown, plain;
    for (int r = 0; r < rounds; ++r) {
      plain.push_back(PerQuery(db, sql, count, false));
      shown.push_back(PerQuery(db, sql, count, true));
    }
    printf("%-9s as written: min %7.1f us, median %7.1f us; shown: min %7.1f us, median %7.1f us; "
           "shown less written: %+7.1f us (median)\n",
           q.label, *std::min_element(plain.begin(), plain.end()), Median(plain),
           *std::min_element(shown.begin(), shown.end()), Median(shown), Median(shown) - Median(plain));
  }
  printf("load %.2f\n", LoadAverage());
  db.ExecSQL(QStringLiteral("DROP TABLE bench_shown"));
  return 0;
}
