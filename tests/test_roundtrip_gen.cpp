// Generated round trips: for every pair of drivers, a table made from a fixed seed (one column of
// every value class and random further ones, random values of every class and length, NULLs, long
// values between short ones, rows in random order) is made on the source, every value checked
// there, and moved by the transfer engine into an existing table of the same types on the target;
// the source's text export is read back; its INSERT script is run on a database of its own driver;
// the copy is compared with the source (no differences) and again after one byte or digit was
// changed in some of its rows (exactly those rows are reported). Every value must land exactly,
// checked by the target server's own means; a mismatch names the seed, pair, row, column, expected
// and got. `bash scripts/bench.sh roundtrip` runs the same generator (transfer path) at length with
// random seeds and shrinks what fails.
//
// KORVEL_ROUNDTRIP_SEED replaces the fixed seed (to replay one the bench printed).
#include "compare/DataDiffEngine.h"
#include "core/Glob.h"
#include "export/ExpToScriptGen.h"
#include "support/RoundTripGen.h"
#include "support/TestSupport.h"

#include <QRegularExpression>

#include <memory>
#include <set>

namespace {

using namespace roundtrip;

constexpr quint64 FixedSeed = 20261214;
constexpr int Rows = 60, ExtraColumns = 6;

quint64 seed() {
  bool ok = false;
  const quint64 s = qEnvironmentVariable("KORVEL_ROUNDTRIP_SEED").toULongLong(&ok);
  return ok ? s : FixedSeed;
}

TSide side(const TDriverSide& d) {
  return {d.user, d.password, d.dsn,
          d.is(TDriverKind::SQLite) ? TKind::SQLite : d.is(TDriverKind::PostgreSQL) ? TKind::PostgreSQL : TKind::MariaDB};
}

std::string describe(const std::vector<TMismatch>& found, const TTable& t, size_t max = 12) {
  std::string s;
  for (size_t i = 0; i < found.size() && i < max; ++i) {
    const TMismatch& m = found[i];
    s += "  row id " + std::to_string(m.id) +
         (m.column < 0 ? std::string(" (the row)")
                       : " column c" + std::to_string(m.column) + " (" + ClassName(t.columns[m.column].cls) + ")") +
         ": expected " + Shown(m.expected).toStdString() + ", got " + Shown(m.got).toStdString() + "\n";
  }
  if (found.size() > max)
    s += "  … " + std::to_string(found.size() - max) + " more\n";
  return s;
}

// A fresh database of the driver of d: the targets of the moves, so that source and target tables
// share their name (as the data comparison pairs them) also on one server.
TDriverSide freshDatabase(const TDriverSide& d) {
  TDriverSide t = d;
  t.dsn = d.is(TDriverKind::SQLite)       ? NewSqliteDsn(nullptr, QStringLiteral("rt"))
          : d.is(TDriverKind::PostgreSQL) ? NewPgDatabaseDsn(QStringLiteral("rt"))
                                          : NewMariaDatabaseDsn(QStringLiteral("rt"));
  return t;
}

// The data comparison of table on a against the same table on b, keyed by id: the ids of the rows
// it reports (with their status), or the failure.
std::vector<std::string> compared(const TSide& a, const TSide& b, const QString& table, std::set<qint64>* ids) {
  auto e = std::make_unique<TDataDifferentiator>();
  e->setConnectionA(new TDirectDB(nullptr, a.user, a.password, a.dsn, true));
  e->setConnectionB(new TDirectDB(nullptr, b.user, b.password, b.dsn, true));
  auto* h = new TDFTableHolder;
  h->tableName = table;
  h->selected = true;
  e->getTables() << h;
  e->loadTableFields(h);
  for (TDFTableField* f : h->fields)
    f->isKey = f->fieldName == QStringLiteral("id");
  QStringList lines;
  std::vector<std::string> out;
  if (!e->compareTables(QString(), lines))
    out.push_back("the comparison failed: " + e->lastError().toStdString());
  static const QRegularExpression id(QStringLiteral("id = (-?\\d+)"));
  for (const TDFResultRecord* r : e->getResults()) {
    // Values longer than the comparison's limit are compared up to it and said so: no difference.
    if (TDataDifferentiator::statusText(r) == QStringLiteral("Compared in part"))
      continue;
    QString d;
    for (const TDFDetailResultRecord* x : r->details)
      d += x->fieldName + u':' + x->valueA.left(60) + u'/' + x->valueB.left(60) + u' ';
    out.push_back((TDataDifferentiator::statusText(r) + u'|' + r->keyClause + u'|' + d + r->errorText).toStdString());
    const QRegularExpressionMatch m = id.match(r->keyClause);
    if (m.hasMatch() && TDataDifferentiator::statusText(r) == QStringLiteral("Partial Match"))
      ids->insert(m.captured(1).toLongLong());
  }
  return out;
}

// A value changed in one byte (a blob's, or a text's away from its ends, which the comparison
// trims) or one digit (an integer's or decimal's last); nothing where the value has no such place.
TValue planted(const TColumn& c, const TValue& v) {
  if (!v)
    return TValue();
  QByteArray w = *v;
  switch (c.cls) {
  case TClass::Int:
  case TClass::Numeric: {
    char& d = w[w.size() - 1];
    d = d > '0' ? char(d - 1) : char(d + 1);
    return w;
  }
  case TClass::Blob:
    if (w.isEmpty())
      return TValue();
    w[w.size() / 2] = char(w[w.size() / 2] ^ 0x01);
    return w;
  case TClass::Varchar:
  case TClass::Text:
    for (qsizetype i = 1; i + 1 < w.size(); ++i)
      if (QChar::isLetterOrNumber(uchar(w[i])) && uchar(w[i]) < 0x80) {
        w[i] = w[i] == 'q' ? 'Q' : 'q';
        return w;
      }
    return TValue();
  default:
    return TValue();
  }
}

} // namespace

TEST(RoundTripGen, EveryGeneratedValueLandsExactlyOnEveryPairAndPath) {
  const quint64 base = seed();
  // Targets of their own: a SQLite file is not read and written by two connections at once.
  const std::vector<TDriverSide> sources = DriverSides();
  std::vector<TDriverSide> targets;
  for (const TDriverSide& d : sources)
    targets.push_back(freshDatabase(d));
  int pair = 0;
  for (const TDriverSide& f : sources)
    for (const TDriverSide& g : targets) {
      ++pair;
      const TSide from = side(f), to = side(g);
      const quint64 s = base * 31 + quint64(pair);
      SCOPED_TRACE(std::string(KindName(from.kind)) + " to " + KindName(to.kind) + ", seed " + std::to_string(s));
      TGenerator gen(s);
      const TTable t = gen.Table(Rows, ExtraColumns);
      const QString source = QStringLiteral("krt%1").arg(pair), target = source;
      TDirectDB sdb(nullptr, from.user, from.password, from.dsn, true);
      TDirectDB tdb(nullptr, to.user, to.password, to.dsn, true);
      ASSERT_TRUE(sdb.IsConnected() && tdb.IsConnected());
      QString error;
      ASSERT_TRUE(Make(sdb, t, from.kind, source, true, &error)) << error.toStdString();
      const std::vector<TMismatch> made = Check(sdb, t, from.kind, source, &error);
      ASSERT_TRUE(made.empty()) << "the source does not hold the generated values " << error.toStdString() << "\n"
                                << describe(made, t);
      ASSERT_TRUE(Make(tdb, t, to.kind, target, false, &error)) << error.toStdString();

      const TRun run = Transfer(from, to, t, source, target, NewTmpDir(QStringLiteral("rt")));
      EXPECT_TRUE(run.ok) << run.failure.toStdString();
      EXPECT_EQ(run.failedRows, 0);
      const std::vector<TMismatch> landed = Check(tdb, t, to.kind, target, &error);
      EXPECT_TRUE(landed.empty()) << "transfer: " << error.toStdString() << "\n" << describe(landed, t);

      // The text export of the source table, read back (once per source).
      if (to.kind == TKind::SQLite) {
        const QString file = NewTmpDir(QStringLiteral("rtx")) + QStringLiteral("/export.txt");
        const TRun exported = TextExport(from, t, source, file, QStringLiteral("\x1f"));
        EXPECT_TRUE(exported.ok) << exported.failure.toStdString();
        const std::vector<TMismatch> read = CheckExport(ReadTestFile(file), t, '\x1f');
        EXPECT_TRUE(read.empty()) << "text export:\n" << describe(read, t);
      }

      // The INSERT script of the source table, run statement by statement on a database of the
      // source's driver as the query window runs a script (a script writes binary values as
      // literals of its source's database).
      if (from.kind == to.kind) {
      const QString scripted = QStringLiteral("krs%1").arg(pair);
      ASSERT_TRUE(Make(tdb, t, to.kind, scripted, false, &error)) << error.toStdString();
      TExportToScript settings;
      settings.SetQuery(QStringLiteral("SELECT * FROM %1").arg(source));
      settings.SetTableName(scripted);
      TScriptText text;
      EXPECT_EQ(GenerateInsertScript(settings, &sdb, text, nullptr), int(t.rows.size()));
      QString rest = QString::fromUtf8(text.Text());
      while (!rest.isEmpty()) {
        const QString piece = StripSQLComments(SplitAtTerminatorLine(rest, false)).trimmed();
        if (!piece.isEmpty()) {
          EXPECT_TRUE(Exec(tdb, piece, &error)) << error.toStdString();
        }
      }
      const std::vector<TMismatch> replayed = Check(tdb, t, to.kind, scripted, &error);
      EXPECT_TRUE(replayed.empty()) << "INSERT script: " << error.toStdString() << "\n" << describe(replayed, t);
      }

      if (!landed.empty() || !run.ok)
        continue;

      // The copy compares equal; with one byte or digit changed in some of its rows, each of those
      // rows is reported, and no other.
      std::set<qint64> ids;
      const std::vector<std::string> same = compared(from, to, source, &ids);
      EXPECT_EQ(same, std::vector<std::string>()) << "comparison of the copy";
      std::set<qint64> changed;
      for (const TRow& r : t.rows) {
        if (changed.size() == 6 || gen.Below(4) != 0)
          continue;
        const size_t c = gen.Below(t.columns.size());
        const TValue v = planted(t.columns[c], r.cells[c]);
        if (!v)
          continue;
        ASSERT_TRUE(Exec(tdb,
                         QStringLiteral("UPDATE %1 SET %2 = %3 WHERE id = %4")
                             .arg(target, ColumnName(int(c)), Literal(t.columns[c], v, to.kind))
                             .arg(r.id),
                         &error))
            << error.toStdString();
        changed.insert(r.id);
      }
      ids.clear();
      const std::vector<std::string> found = compared(from, to, source, &ids);
      EXPECT_EQ(ids, changed) << "comparison with planted changes: " << ::testing::PrintToString(found);
    }
}
