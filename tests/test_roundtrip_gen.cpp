// Generated round trips: for every pair of drivers, a table made from a fixed seed (one column of
// every value class and random further ones, random values of every class and length, NULLs, long
// values between short ones, texts with blanks at their end, rows in random order) is made on the
// source and every value checked there; then it goes through every path of the table Paths()
// (tests/support/RoundTripGen.h): the transfer into an existing table of the same types and into a
// table Korvel creates, the text export and the unattended output (-q ... -o) read back, the INSERT
// script replayed by the server's own client, the transfer into narrower types (each row lands
// exactly or fails aloud), the data comparison of a copy and of a copy with planted changes; and
// through the row editor, which updates one column of one row (exactly that value changes). Every
// value must land exactly, checked by the target server's own means; a mismatch names the seed,
// pair, path, row, column, expected and got. `bash scripts/bench.sh roundtrip` runs the same paths
// at length with random seeds and shrinks what fails.
//
// KORVEL_ROUNDTRIP_SEED replaces the fixed seed (to replay one the bench printed).
#include "support/RoundTripFamilies.h"
#include "support/TestSupport.h"
#include "test_tabledata_shared.h"

#include <charconv>

namespace {

using namespace roundtrip;

constexpr quint64 FixedSeed = 20261214;
constexpr int Rows = 60, ExtraColumns = 6;
constexpr int FamilyValues = 4; // values of each family column per round

quint64 seed() {
  bool ok = false;
  const quint64 s = qEnvironmentVariable("KORVEL_ROUNDTRIP_SEED").toULongLong(&ok);
  return ok ? s : FixedSeed;
}

TKind kindOf(const TDriverSide& d) {
  return d.is(TDriverKind::SQLite) ? TKind::SQLite : d.is(TDriverKind::PostgreSQL) ? TKind::PostgreSQL : TKind::MariaDB;
}

std::string describe(const std::vector<TMismatch>& found, const TTable& t, size_t max = 12) {
  std::string s;
  for (size_t i = 0; i < found.size() && i < max; ++i) {
    const TMismatch& m = found[i];
    s += "  row id " + std::to_string(m.id) +
         (m.column < 0 || size_t(m.column) >= t.columns.size()
              ? std::string(" (the row)")
              : " column c" + std::to_string(m.column) + " (" + ClassName(t.columns[m.column].cls) + ")") +
         ": expected " + Shown(m.expected).toStdString() + ", got " + Shown(m.got, 400).toStdString() + "\n";
  }
  if (found.size() > max)
    s += "  … " + std::to_string(found.size() - max) + " more\n";
  return s;
}

// A fresh database of the driver of d (with its name, for the server's client): the targets of the
// paths, so that a copy has its source's name (as the data comparison pairs them) also on one server.
TSide freshDatabase(const TDriverSide& d) {
  TSide t{d.user, d.password, QString(), kindOf(d), QString()};
  t.dsn = d.is(TDriverKind::SQLite)       ? NewSqliteDsn(&t.database, QStringLiteral("rt"))
          : d.is(TDriverKind::PostgreSQL) ? NewPgDatabaseDsn(QStringLiteral("rt"), &t.database)
                                          : NewMariaDatabaseDsn(QStringLiteral("rt"), &t.database);
  return t;
}

// The side again through a data source of its database whose sessions start with the settings of
// variant (SessionKeys): the transfer's and the script's.
TSide sessionSide(const TSide& side, const QString& database, int variant) {
  const QStringList keys = SessionKeys(side.kind, variant);
  if (keys.isEmpty())
    return side;
  static int n = 0;
  TSide s = side;
  s.dsn = QStringLiteral("KT RT session %1").arg(++n);
  const bool pg = side.kind == TKind::PostgreSQL;
  RegisterDsn(s.dsn, QStringList{pg ? QStringLiteral("Driver=PostgreSQL Unicode") : QStringLiteral("Driver=MariaDB Unicode"),
                                 pg ? QStringLiteral("Servername=127.0.0.1") : QStringLiteral("SERVER=127.0.0.1"),
                                 pg ? QStringLiteral("Port=") + PgInfo().Port : QStringLiteral("PORT=") + MariaInfo().Port,
                                 (pg ? QStringLiteral("Database=") : QStringLiteral("DATABASE=")) + database} +
                         keys);
  return s;
}

// What the user types for a value in the row editor, as the grid shows one: a double in the
// shortest digits that read back as the same double (as every driver's grid shows it), a blob in
// hex digits, NULL as "$$NULL", anything else as its text.
QString typed(const TColumn& c, const TValue& v) {
  if (!v)
    return NullValueText;
  if (c.cls == TClass::Double) {
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, AsDouble(*v));
    return QString::fromLatin1(buf, int(r.ptr - buf));
  }
  if (c.cls == TClass::Blob)
    return QString::fromLatin1(v->toHex().toUpper());
  return QString::fromUtf8(*v);
}

// The row editor on a copy of the table on the target (keyed by id, made by the generator's own
// statements): one row chosen at random in the browse grid, one column given a new random value
// (or NULL) and executed. Exactly that value changes.
TPathOutcome rowEditor(const TPathInput& in) {
  TPathOutcome o;
  {
    TDirectDB db(nullptr, in.to.user, in.to.password, in.to.dsn, true);
    if (!Make(db, in.t, in.to.kind, in.target, true, &o.wrong, true))
      return o;
  }
  TTable expected = in.t;
  TRow& row = expected.rows[in.gen.Below(expected.rows.size())];
  const size_t c = in.gen.Below(expected.columns.size());
  const TColumn& column = expected.columns[c];
  row.cells[c] = in.gen.Chance(10) ? TValue() : TValue(in.gen.Fresh(column));
  const QString value = typed(column, row.cells[c]);

  ResetWorkSettings();
  Prompts().Clear();
  const QString owner = in.to.kind == TKind::PostgreSQL ? QStringLiteral("public") : QString();
  WriteSetting(QStringLiteral("U_") + in.to.dsn, owner);
  QPointer<TfrmWork> w = OpenWorkWindow(in.to.dsn, in.to.user, in.to.password);
  const auto closed = qScopeGuard([&w] { CloseTestWindow(w); });
  OpenCatalog(w);
  const QString caption = owner.isEmpty() ? in.target : owner + u'.' + in.target;
  QTreeWidgetItem* table = NodeAt(w, {QStringLiteral("Tables"), caption});
  if (!table) {
    o.wrong = QStringLiteral("no table node ") + caption;
    return o;
  }
  table->setExpanded(true);
  Tree(w)->setCurrentItem(nullptr);
  Select(w, NodeAt(w, {QStringLiteral("Tables"), caption, QStringLiteral("Browse Data")}));
  if (!w->PrepareRowEdit()) {
    o.wrong = QStringLiteral("the row editor is refused: ") + Prompts().AskedTexts().join(u'|');
    return o;
  }
  TGridModel* grid = GridPane(w)->Grid();
  int at = -1;
  for (int r = 1; r < grid->RowCount() && at < 0; ++r)
    if (grid->Cell(0, r) == QString::number(row.id))
      at = r;
  if (at < 0) {
    o.wrong = QStringLiteral("row id %1 is not browsed").arg(row.id);
    return o;
  }
  GridPane(w)->SetCurrentCell(0, at);
  bool executed = false;
  QString shown;
  InRowEditor<TfrmOnlyUpdate>([&w] { w->UpdateRecord(); }, [&](TfrmOnlyUpdate* f) {
    TypeValue(f, ColumnName(int(c)), value);
    executed = f->ExecuteSQL();
    shown = EditorText(f);
  });
  if (!executed)
    o.wrong = QStringLiteral("the update of row id %1 column %2 to %3 failed: %4 %5")
                  .arg(row.id)
                  .arg(ColumnName(int(c)), value.left(80), shown.left(300), Prompts().AskedTexts().join(u'|'));
  QString error;
  TDirectDB db(nullptr, in.to.user, in.to.password, in.to.dsn, true);
  o.mismatches = Check(db, expected, in.to.kind, in.target, &error);
  o.wrong += error;
  return o;
}

} // namespace

TEST(RoundTripGen, EveryGeneratedValueLandsExactlyOnEveryPairAndPath) {
  const quint64 base = seed();
  // Targets of their own: a SQLite file is not read and written by two connections at once.
  std::vector<TSide> sources, targets;
  for (const TDriverSide& d : DriverSides()) {
    sources.push_back({d.user, d.password, d.dsn, kindOf(d), QString()});
    targets.push_back(freshDatabase(d));
  }
  const TTools tools{NewTmpDir(QStringLiteral("rt")), BuildDir() + QStringLiteral("/korvel")};
  int pair = 0;
  qint64 landed = 0, failedAloud = 0;
  for (const TSide& from : sources)
    for (const TSide& to : targets) {
      ++pair;
      const quint64 s = base * 31 + quint64(pair);
      SCOPED_TRACE(std::string(KindName(from.kind)) + " to " + KindName(to.kind) + ", seed " + std::to_string(s));
      TGenerator gen(s);
      const TTable t = gen.Table(Rows, ExtraColumns);
      const QString source = QStringLiteral("krt%1").arg(pair);
      {
        TDirectDB sdb(nullptr, from.user, from.password, from.dsn, true);
        ASSERT_TRUE(sdb.IsConnected());
        QString error;
        ASSERT_TRUE(Make(sdb, t, from.kind, source, true, &error)) << error.toStdString();
        const std::vector<TMismatch> made = Check(sdb, t, from.kind, source, &error);
        ASSERT_TRUE(made.empty()) << "the source does not hold the generated values " << error.toStdString() << "\n"
                                  << describe(made, t);
      }
      std::vector<TPath> paths = Paths();
      paths.push_back({"row editor's update of one column of one row", SameServer, rowEditor});
      int n = 0;
      for (const TPath& path : paths) {
        ++n;
        if (!path.applies(from.kind, to.kind))
          continue;
        const TPathOutcome o = path.run({from, to, t, source, source + QStringLiteral("_p%1").arg(n), tools, gen});
        EXPECT_FALSE(o.Failed()) << path.name << ": " << o.wrong.toStdString() << "\n" << describe(o.mismatches, t);
        if (o.landed >= 0) {
          landed += o.landed;
          failedAloud += o.run.failedRows;
        }
      }
    }
  // The narrower targets took rows, and refused rows.
  EXPECT_GT(landed, 0);
  EXPECT_GT(failedAloud, 0);
}

// Every type family of each server (tests/support/RoundTripFamilies.h) into the target types a
// user would pick for it on every server and into the table Korvel creates, one value per row:
// each lands as the target reads it back, or its row fails aloud and is counted; the INSERT script
// of each source runs back into the source's own types on its server exactly; the data comparison
// of a copy finds nothing, and of a copy with planted changes those rows only. The transfer, script
// and comparison run in sessions of other zones and settings (SessionKeys) than the checks.
TEST(RoundTripGen, EveryFamilyValueLandsExactlyOrFailsAloudOnEveryPair) {
  const quint64 base = seed();
  std::vector<TSide> sources, targets;
  for (const TDriverSide& d : DriverSides()) {
    sources.push_back({d.user, d.password, d.dsn, kindOf(d), QString()});
    targets.push_back(freshDatabase(d));
  }
  const TTools tools{NewTmpDir(QStringLiteral("rtf")), BuildDir() + QStringLiteral("/korvel")};
  int pair = 0;
  qint64 landed = 0, failedAloud = 0;
  for (const TSide& from : sources)
    for (const TSide& to : targets)
      for (bool strict : {false, true}) {
        if (strict && from.kind != TKind::SQLite)
          continue;
        ++pair;
        const quint64 s = base * 37 + quint64(pair);
        SCOPED_TRACE(std::string(KindName(from.kind)) + " to " + KindName(to.kind) + ", seed " + std::to_string(s));
        TGenerator gen(s);
        // Sessions of every variant of settings across the pairs, the source's and the target's apart.
        const QString sourceDatabase = from.kind == TKind::PostgreSQL ? PgInfo().Database : MariaInfo().Database;
        const TFamilySides sides{from, to, sessionSide(from, sourceDatabase, pair % SessionVariants),
                                 sessionSide(to, to.database, (pair / SessionVariants + pair) % SessionVariants)};
        int n = 0;
        for (const TFamilyRound& r : FamilyRounds(gen, from.kind, to.kind, strict, FamilyValues)) {
          const QString source = QStringLiteral("krf%1_%2").arg(pair).arg(++n);
          const TFamilyOutcome o = RunFamilyTransfer(sides, r, source, source + QStringLiteral("_t"), tools);
          EXPECT_FALSE(o.Failed()) << (r.created ? "into the table Korvel creates: " : "into the picked types: ")
                                   << o.wrong.toStdString() << "\n"
                                   << QStringList(o.mismatches.begin(), o.mismatches.end()).join(u'\n').toStdString();
          landed += o.landed;
          failedAloud += o.failedAloud;
          if (from.kind == to.kind && r.created) {
            const TFamilyOutcome compared = RunFamilyComparison(sides, r, source, gen);
            EXPECT_FALSE(compared.Failed()) << "the data comparison: " << compared.wrong.toStdString() << "\n"
                                            << QStringList(compared.mismatches.begin(), compared.mismatches.end())
                                                   .join(u'\n')
                                                   .toStdString();
            const TFamilyOutcome script = RunFamilyScript(sides, r, source, source + QStringLiteral("_s"));
            EXPECT_FALSE(script.Failed()) << "the INSERT script run back: " << script.wrong.toStdString() << "\n"
                                          << QStringList(script.mismatches.begin(), script.mismatches.end())
                                                 .join(u'\n')
                                                 .toStdString();
          }
        }
      }
  EXPECT_GT(landed, 0);
  EXPECT_GT(failedAloud, 0);
}
