// The generated round trip at length: the generator and the paths of tests/test_roundtrip_gen.cpp
// (tests/support/RoundTripGen.h) over every pair of SQLite, PostgreSQL and MariaDB (the servers of
// the test environment, those given), --rounds rounds of larger tables from --seed (a random one,
// printed, when none is given). Each round makes a table on the source, checks it there, and sends
// it through every path (--paths: a comma-separated list of path numbers or parts of their names;
// the program lists them at its start), each checked by the target's own means. A failing table is
// shrunk for its path (columns, then blocks of rows, then single rows, dropped while it still
// fails) and printed as the source's SQL with what did not land; the program exits 1 when anything
// failed.
//   bash scripts/bench.sh roundtrip [--seed N] [--rounds M] [--rows R] [--columns C] [--paths P]
// A seed it prints replays in the test: KORVEL_ROUNDTRIP_SEED=N (for that round's tables the
// bench's own row and column counts apply). Then the same rounds of the type families
// (tests/support/RoundTripFamilies.h), --rows / 20 values of each, in sessions of random settings.
#include "tests/support/RoundTripFamilies.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

namespace {

using namespace roundtrip;

struct TAttempt {
  QString error; // the set-up failed (not a finding)
  TPathOutcome outcome;
  bool Failed() const { return error.isEmpty() && outcome.Failed(); }
};

// Makes the table on from, checks it there and sends it through path; the path's random choices
// come from a generator of the table's seed, so that a shrunk table meets the same kind of them.
TAttempt Attempt(const TPath& path, const TSide& from, const TSide& to, const TTable& t, quint64 seed,
                 const TTools& tools) {
  TAttempt r;
  const QString source = QStringLiteral("krt_bench_src");
  {
    TDirectDB sdb(nullptr, from.user, from.password, from.dsn, true);
    if (!sdb.IsConnected()) {
      r.error = QStringLiteral("cannot connect");
      return r;
    }
    if (!Make(sdb, t, from.kind, source, true, &r.error))
      return r;
    if (!Check(sdb, t, from.kind, source, &r.error).empty()) {
      r.error = QStringLiteral("the source does not hold the generated values ") + r.error;
      return r;
    }
  }
  TGenerator gen(seed ^ 0x5bd1e995u);
  r.outcome = path.run({from, to, t, source, QStringLiteral("krt_bench_dst"), tools, gen});
  return r;
}

std::vector<int> Upto(size_t n) {
  std::vector<int> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = int(i);
  return v;
}

// Drops columns, then blocks of rows, then single rows, while the table still fails.
TTable Shrink(const TPath& path, const TSide& from, const TSide& to, const TTable& t, quint64 seed,
              const TTools& tools) {
  TTable best = t;
  auto fails = [&](const TTable& c) { return !c.rows.empty() && Attempt(path, from, to, c, seed, tools).Failed(); };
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

// A user data source in the environment's data-source file (the bench's own, from test-env.sh).
bool Register(const QString& name, const QStringList& keyValues) {
  QFile f(qEnvironmentVariable("ODBCINI"));
  if (!f.open(QIODevice::Append | QIODevice::Text))
    return false;
  QByteArray text = "\n[" + name.toUtf8() + "]\n";
  for (const QString& kv : keyValues)
    text += kv.toUtf8() + '\n';
  return f.write(text) == text.size() && f.flush();
}

// The test environment's server of prefix, and a fresh database on it for the targets (a copy
// takes its source's name, as the data comparison pairs tables).
bool ServerSides(const char* prefix, TKind kind, std::vector<TSide>& sources, std::vector<TSide>& targets) {
  const QString p = QString::fromLatin1(prefix);
  auto env = [&p](const char* what) { return qEnvironmentVariable(qPrintable(p + QString::fromLatin1(what))); };
  const TSide s{env("_USER"), env("_PASSWORD"), env("_DSN"), kind, env("_DATABASE")};
  if (s.dsn.isEmpty())
    return true;
  TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
  const QString database = QStringLiteral("krt_bench_target");
  QString error;
  if (!Exec(db, QStringLiteral("DROP DATABASE IF EXISTS ") + database, &error) ||
      !Exec(db, QStringLiteral("CREATE DATABASE ") + database, &error)) {
    std::printf("%s\n", qPrintable(error));
    return false;
  }
  const QString name = QStringLiteral("Korvel Bench %1").arg(KindName(kind));
  const bool pg = kind == TKind::PostgreSQL;
  if (!Register(name, {pg ? QStringLiteral("Driver=PostgreSQL Unicode") : QStringLiteral("Driver=MariaDB Unicode"),
                       (pg ? QStringLiteral("Servername=127.0.0.1") : QStringLiteral("SERVER=127.0.0.1")),
                       (pg ? QStringLiteral("Port=") : QStringLiteral("PORT=")) + env("_PORT"),
                       (pg ? QStringLiteral("Database=") : QStringLiteral("DATABASE=")) + database}))
    return false;
  sources.push_back(s);
  targets.push_back({s.user, s.password, name, kind, database});
  return true;
}

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv); // the script generator lets the message loop run
  quint64 seed = std::random_device{}() * 65536ull + std::random_device{}();
  int rounds = 10, rows = 200, columns = 12;
  QStringList only;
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
    else if (args.at(i) == QStringLiteral("--paths") && value)
      only = args.at(++i).split(u',', Qt::SkipEmptyParts);
  }
  std::vector<const TPath*> paths;
  for (size_t p = 0; p < Paths().size(); ++p) {
    const QString name = QString::fromLatin1(Paths()[p].name);
    bool chosen = only.isEmpty();
    for (const QString& o : only)
      chosen = chosen || o == QString::number(p + 1) || name.contains(o, Qt::CaseInsensitive);
    std::printf("%s path %zu: %s\n", chosen ? "  " : "(skipped)", p + 1, Paths()[p].name);
    if (chosen)
      paths.push_back(&Paths()[p]);
  }
  std::printf("seed %llu, %d rounds of %d rows\n", (unsigned long long)seed, rounds, rows);
  std::fflush(stdout);

  QTemporaryDir dir;
  const TTools tools{dir.path(), QCoreApplication::applicationDirPath() + QStringLiteral("/../korvel")};
  std::vector<TSide> sources, targets;
  for (const char* file : {"src", "dst"}) {
    const QString name = QStringLiteral("Korvel Bench SQLite %1").arg(QString::fromLatin1(file));
    const QString path = dir.path() + QStringLiteral("/%1.db").arg(QString::fromLatin1(file));
    if (!Register(name, {QStringLiteral("Driver=SQLite3"), QStringLiteral("Database=") + path}))
      return 2;
    (file[0] == 's' ? sources : targets).push_back({QStringLiteral("anyone"), QString(), name, TKind::SQLite, path});
  }
  if (!ServerSides("KORVEL_PG", TKind::PostgreSQL, sources, targets) ||
      !ServerSides("KORVEL_MARIA", TKind::MariaDB, sources, targets))
    return 2;

  int failures = 0;
  for (int round = 0; round < rounds; ++round) {
    int pair = 0;
    for (const TSide& from : sources)
      for (const TSide& to : targets) {
        ++pair;
        const quint64 s = (seed + quint64(round)) * 31 + quint64(pair);
        TGenerator gen(s);
        const TTable t = gen.Table(rows, std::max(columns - ClassCount, 0));
        for (const TPath* path : paths) {
          if (!path->applies(from.kind, to.kind))
            continue;
          const TAttempt r = Attempt(*path, from, to, t, s, tools);
          if (!r.error.isEmpty()) {
            std::printf("round %d, %s to %s: %s\n", round, KindName(from.kind), KindName(to.kind), qPrintable(r.error));
            return 2;
          }
          if (!r.Failed())
            continue;
          ++failures;
          std::printf("FAILED round %d (table seed %llu), %s to %s, %s; shrinking...\n", round, (unsigned long long)s,
                      KindName(from.kind), KindName(to.kind), path->name);
          std::fflush(stdout);
          const TTable small = Shrink(*path, from, to, t, s, tools);
          const TAttempt again = Attempt(*path, from, to, small, s, tools);
          std::printf("smallest failing table (%zu rows, %zu columns): %s\n", small.rows.size(), small.columns.size(),
                      qPrintable(again.outcome.wrong.left(2000)));
          std::printf("%s", qPrintable(Script(small, from.kind, QStringLiteral("t"))));
          for (const TMismatch& m : again.outcome.mismatches)
            std::printf("  row id %lld column %s: expected %s, got %s\n", (long long)m.id,
                        m.column < 0 ? "(the row)" : qPrintable(ColumnName(m.column)), Shown(m.expected).constData(),
                        Shown(m.got).constData());
          std::fflush(stdout);
        }
      }
  }
  // The type families: each round's tables into the picked types and into the tables Korvel
  // creates, through sessions of random settings (registered data sources of the same databases).
  int sessions = 0;
  auto session = [&](const TSide& side, int variant) {
    const QStringList keys = SessionKeys(side.kind, variant);
    if (keys.isEmpty())
      return side;
    TSide s = side;
    s.dsn = QStringLiteral("Korvel Bench session %1").arg(++sessions);
    const bool pg = side.kind == TKind::PostgreSQL;
    const QString port = qEnvironmentVariable(pg ? "KORVEL_PG_PORT" : "KORVEL_MARIA_PORT");
    if (!Register(s.dsn, QStringList{pg ? QStringLiteral("Driver=PostgreSQL Unicode") : QStringLiteral("Driver=MariaDB Unicode"),
                                     pg ? QStringLiteral("Servername=127.0.0.1") : QStringLiteral("SERVER=127.0.0.1"),
                                     (pg ? QStringLiteral("Port=") : QStringLiteral("PORT=")) + port,
                                     (pg ? QStringLiteral("Database=") : QStringLiteral("DATABASE=")) + side.database} +
                             keys))
      return side;
    return s;
  };
  for (int round = 0; round < rounds; ++round) {
    int pair = 0;
    for (const TSide& from : sources)
      for (const TSide& to : targets)
        for (bool strict : {false, true}) {
          if (strict && from.kind != TKind::SQLite)
            continue;
          ++pair;
          const quint64 s = (seed + quint64(round)) * 37 + quint64(pair);
          TGenerator gen(s);
          const TFamilySides sides{from, to, session(from, int(gen.Below(SessionVariants))),
                                   session(to, int(gen.Below(SessionVariants)))};
          int n = 0;
          for (const TFamilyRound& r : FamilyRounds(gen, from.kind, to.kind, strict, std::max(rows / 20, 2))) {
            const QString source = QStringLiteral("krf_bench%1").arg(++n);
            std::vector<std::pair<const char*, TFamilyOutcome>> outcomes;
            outcomes.push_back({r.created ? "into the table Korvel creates" : "into the picked types",
                                RunFamilyTransfer(sides, r, source, source + QStringLiteral("_t"), tools)});
            if (from.kind == to.kind && r.created)
              outcomes.push_back({"the INSERT script run back", RunFamilyScript(sides, r, source, source + QStringLiteral("_s"))});
            for (const auto& [path, o] : outcomes) {
              if (!o.Failed())
                continue;
              ++failures;
              std::printf("FAILED families round %d (seed %llu), %s to %s (sessions %s / %s), %s: %s\n", round,
                          (unsigned long long)s, KindName(from.kind), KindName(to.kind), qPrintable(sides.transferFrom.dsn),
                          qPrintable(sides.transferTo.dsn), path, qPrintable(o.wrong.left(2000)));
              for (const QString& m : o.mismatches)
                std::printf("  %s\n", qPrintable(m.left(400)));
              std::fflush(stdout);
            }
          }
        }
  }
  std::printf("seed %llu: %d failing tables\n", (unsigned long long)seed, failures);
  return failures ? 1 : 0;
}
