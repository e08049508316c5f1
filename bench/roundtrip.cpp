// The generated round trip at length: the generator of tests/test_roundtrip_gen.cpp
// (tests/support/RoundTripGen.h) over every pair of SQLite, PostgreSQL and MariaDB (the servers
// of the test environment, those given), --rounds rounds of larger tables from --seed (a random
// one, printed, when none is given). Each round makes a table on the source, checks it there,
// moves it by the transfer engine into a table of the same types on the target and checks every
// value there by the target's own means. A failing table is shrunk (columns, then blocks of rows,
// then single rows, dropped while it still fails) and printed as the source's SQL with what did
// not land; the program exits 1 when anything failed.
//   bash scripts/bench.sh roundtrip [--seed N] [--rounds M] [--rows R] [--columns C]
// A seed it prints replays in the test: KORVEL_ROUNDTRIP_SEED=N (for that round's tables the
// bench's own row and column counts apply).
#include "tests/support/RoundTripGen.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

namespace {

using namespace roundtrip;

struct TPairRun {
  QString error; // the set-up failed (not a finding)
  TRun run;
  std::vector<TMismatch> mismatches;
  bool Failed() const { return error.isEmpty() && (!run.ok || run.failedRows != 0 || !mismatches.empty()); }
};

TPairRun Attempt(const TSide& from, const TSide& to, const TTable& t, const QString& dir) {
  TPairRun r;
  const QString source = QStringLiteral("krt_bench_src"), target = QStringLiteral("krt_bench_dst");
  TDirectDB sdb(nullptr, from.user, from.password, from.dsn, true);
  TDirectDB tdb(nullptr, to.user, to.password, to.dsn, true);
  if (!sdb.IsConnected() || !tdb.IsConnected()) {
    r.error = QStringLiteral("cannot connect");
    return r;
  }
  if (!Make(sdb, t, from.kind, source, true, &r.error) || !Make(tdb, t, to.kind, target, false, &r.error))
    return r;
  if (!Check(sdb, t, from.kind, source, &r.error).empty()) {
    r.error = QStringLiteral("the source does not hold the generated values ") + r.error;
    return r;
  }
  r.run = Transfer(from, to, t, source, target, dir);
  r.mismatches = Check(tdb, t, to.kind, target);
  return r;
}

std::vector<int> Upto(size_t n) {
  std::vector<int> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = int(i);
  return v;
}

// Drops columns, then blocks of rows, then single rows, while the table still fails.
TTable Shrink(const TSide& from, const TSide& to, const TTable& t, const QString& dir) {
  TTable best = t;
  auto fails = [&](const TTable& c) { return !c.rows.empty() && Attempt(from, to, c, dir).Failed(); };
  for (size_t c = best.columns.size(); c-- > 0 && best.columns.size() > 1;) {
    std::vector<int> cols = Upto(best.columns.size());
    cols.erase(cols.begin() + int(c));
    const TTable smaller = Subset(best, cols, Upto(best.rows.size()));
    if (fails(smaller))
      best = smaller;
  }
  for (size_t block = std::max<size_t>(best.rows.size() / 2, 1); block >= 1; block /= 2) {
    for (size_t at = 0; at < best.rows.size() && best.rows.size() > 1;) {
      std::vector<int> rows;
      for (size_t r = 0; r < best.rows.size(); ++r)
        if (r < at || r >= at + block)
          rows.push_back(int(r));
      const TTable smaller = Subset(best, Upto(best.columns.size()), rows);
      if (fails(smaller))
        best = smaller;
      else
        at += block;
    }
    if (block == 1)
      break;
  }
  return best;
}

TSide ServerSide(const char* prefix, TKind kind) {
  const QString p = QString::fromLatin1(prefix);
  return {qEnvironmentVariable(qPrintable(p + QStringLiteral("_USER"))),
          qEnvironmentVariable(qPrintable(p + QStringLiteral("_PASSWORD"))),
          qEnvironmentVariable(qPrintable(p + QStringLiteral("_DSN"))), kind};
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  quint64 seed = std::random_device{}() * 65536ull + std::random_device{}();
  int rounds = 10, rows = 200, columns = 12;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    const bool value = i + 1 < args.size();
    if (args.at(i) == QStringLiteral("--seed") && value)
      seed = args.at(++i).toULongLong();
    else if (args.at(i) == QStringLiteral("--rounds") && value)
      rounds = args.at(++i).toInt();
    else if (args.at(i) == QStringLiteral("--rows") && value)
      rows = args.at(++i).toInt();
    else if (args.at(i) == QStringLiteral("--columns") && value)
      columns = args.at(++i).toInt();
  }
  std::printf("seed %llu, %d rounds of %d rows\n", (unsigned long long)seed, rounds, rows);
  std::fflush(stdout);

  QTemporaryDir dir;
  const QString lite = QStringLiteral("DRIVER=SQLite3;Database=") + dir.path();
  std::vector<TSide> sources = {{QStringLiteral("-1"), QStringLiteral("-1"), lite + QStringLiteral("/src.db"), TKind::SQLite}};
  std::vector<TSide> targets = {{QStringLiteral("-1"), QStringLiteral("-1"), lite + QStringLiteral("/dst.db"), TKind::SQLite}};
  for (const TSide& s : {ServerSide("KORVEL_PG", TKind::PostgreSQL), ServerSide("KORVEL_MARIA", TKind::MariaDB)})
    if (!s.dsn.isEmpty()) {
      sources.push_back(s);
      targets.push_back(s);
    }

  int failures = 0;
  for (int round = 0; round < rounds; ++round) {
    int pair = 0;
    for (const TSide& from : sources)
      for (const TSide& to : targets) {
        ++pair;
        const quint64 s = (seed + quint64(round)) * 31 + quint64(pair);
        TGenerator gen(s);
        const TTable t = gen.Table(rows, std::max(columns - ClassCount, 0));
        const TPairRun r = Attempt(from, to, t, dir.path());
        if (!r.error.isEmpty()) {
          std::printf("round %d, %s to %s: %s\n", round, KindName(from.kind), KindName(to.kind), qPrintable(r.error));
          return 2;
        }
        if (!r.Failed())
          continue;
        ++failures;
        std::printf("FAILED round %d (table seed %llu), %s to %s; shrinking...\n", round, (unsigned long long)s,
                    KindName(from.kind), KindName(to.kind));
        std::fflush(stdout);
        const TTable small = Shrink(from, to, t, dir.path());
        const TPairRun again = Attempt(from, to, small, dir.path());
        std::printf("smallest failing table (%zu rows, %zu columns); the transfer %s%s\n", small.rows.size(),
                    small.columns.size(), again.run.ok ? "said it succeeded" : "failed: ",
                    again.run.ok ? "" : qPrintable(again.run.failure));
        std::printf("%s", qPrintable(Script(small, from.kind, QStringLiteral("t"))));
        for (const TMismatch& m : again.mismatches)
          std::printf("  row id %lld column %s: expected %s, got %s\n", (long long)m.id,
                      m.column < 0 ? "(the row)" : qPrintable(ColumnName(m.column)), Shown(m.expected).constData(),
                      Shown(m.got).constData());
        std::fflush(stdout);
      }
  }
  std::printf("%d failing tables\n", failures);
  return failures ? 1 : 0;
}
