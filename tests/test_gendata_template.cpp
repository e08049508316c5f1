// Test data templates: rules and options written and read back, the exact encoding of their
// items, the checks on reading (magic, rule count, a template of another data source), and
// damaged or hostile files.
#include "gendata_support.h"
#include "support/TestSupport.h"
#include "testdata/GenData.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <sql.h>
#include <sqlext.h>

#include <sys/stat.h>

namespace {

// Serialises one rule through its own write method into an in-memory buffer. The bytes are exactly
// what a template file holds for that rule, so tests compare rules byte for byte, and any item
// lost in a round trip shows up as a difference.
QByteArray Bytes(const TTDFieldInfo& r) {
  QBuffer b;
  b.open(QIODevice::WriteOnly);
  r.write(b);
  return b.data();
}

// The same for the options block; comparing these bytes checks all eight option items at once.
QByteArray Bytes(const TDGOptions& o) {
  QBuffer b;
  b.open(QIODevice::WriteOnly);
  o.write(b);
  return b.data();
}

// Builds the expected encoding of a text item: its byte count as a 4-byte little-endian signed
// integer, then the bytes with no terminator. Text("500") is 03 00 00 00 followed by '5' '0' '0',
// 7 bytes in all; Text("") is four zero bytes, which is how an empty user or password appears in a
// file.
QByteArray Text(const QByteArray& bytes) {
  QByteArray out(4, 0);
  qToLittleEndian<qint32>(qint32(bytes.size()), out.data());
  return out + bytes;
}

// Builds the expected encoding of an integer item, 4 bytes little-endian; flags and the rule count
// are written this way too, as Int(0) for an unset flag and Int(5) for five rules show below.
QByteArray Int(qint32 v) {
  QByteArray out(4, 0);
  qToLittleEndian<qint32>(v, out.data());
  return out;
}

// Rules whose every item differs from the defaults and from each other.
QList<TTDFieldInfo*> VariedRules(int n) {
  // Each rule is created with new and owned by the caller; the fixture frees source and target in
  // TearDown.
  QList<TTDFieldInfo*> rules;
  for (int i = 0; i < n; ++i) {
    auto* r = new TTDFieldInfo;
    const QString s = QString::number(i);
    // i % 5 keeps the method among the five values describe names, so a list of five rules holds
    // each method once.
    r->method = qint8(i % 5);
    r->nullPercent = 10 + i;
    r->isKey = i % 2 == 0;
    r->isForeignKey = i % 2 == 1;
    r->autoNumber = i % 3 == 0;
    r->excluded = i % 3 == 1;
    r->decimalsAllowed = true;
    r->maxLength = true;
    r->includeTime = false;
    r->sequentialRead = true;
    r->bitOn = true;
    r->charKeyNumeric = false;
    // The accented e makes every column name non-ASCII, so the round trip also checks that texts
    // are written and read as UTF-8.
    r->columnName = QStringLiteral("col\u00e9") + s;
    r->sqlType = 90 + i;
    r->typeName = QStringLiteral("type") + s;
    r->columnSize = 100 + i;
    r->decimalDigits = 2 + i;
    r->sizeAndDigits = 101 + 2 * i;
    r->from = QStringLiteral("from") + s;
    r->to = QStringLiteral("to") + s;
    r->startValue = QStringLiteral("start") + s;
    r->format = QStringLiteral("###-$$") + s;
    r->increment = QStringLiteral("inc") + s;
    r->padding = QStringLiteral("pad") + s;
    r->inputFile = QStringLiteral("/data/in") + s + QStringLiteral(".sdf");
    r->tokenNumber = QStringLiteral("tok") + s;
    r->sourceOwner = QStringLiteral("owner") + s;
    r->sourceTable = QStringLiteral("table") + s;
    r->sourceColumn = QStringLiteral("column") + s;
    r->recordsPerDay = QStringLiteral("perday") + s;
    r->cacheCount = QStringLiteral("cache") + s;
    r->percentPerGroup = QStringLiteral("pct") + s;
    rules << r;
  }
  return rules;
}

// Default rules marked by their column name, with a category and parameter number of their own.
QList<TTDFieldInfo*> MarkedRules(int n) {
  // Only the column name, category and parameter number are set. A load that writes a rule
  // replaces "keep", so tests use the name to see which rules were taken, while category and
  // paramNumber must survive any load.
  QList<TTDFieldInfo*> rules;
  for (int i = 0; i < n; ++i) {
    auto* r = new TTDFieldInfo;
    r->columnName = QStringLiteral("keep");
    r->category = CategoryDateTime;
    r->paramNumber = 7;
    rules << r;
  }
  return rules;
}

// Sets all eight option fields, one for each item of the options encoding, so the read-back
// comparison checks every item.
TDGOptions VariedOptions() {
  TDGOptions o;
  o.useTransaction = true;
  o.autoCommit = false;
  o.autoRollback = true;
  o.runInterimQuery = true;
  o.interval = QStringLiteral("250");
  o.interimSQL = QStringLiteral("update stats set n = n + 1");
  o.table = QStringLiteral("main.child");
  o.records = QStringLiteral("12345");
  return o;
}

// Each test gets a new temporary directory and a cleared prompt log, which the login test relies
// on when it counts questions. source holds the rules that are saved, target the rules a load
// writes into; the fixture owns both.
class GenTemplates : public ::testing::Test {
protected:
  void SetUp() override {
    Prompts().Clear();
    dir = NewTmpDir(QStringLiteral("tdt"));
  }
  // Tests that replace source or target inside a loop free the old rules first, so only the last
  // set is left for this.
  void TearDown() override {
    qDeleteAll(source);
    qDeleteAll(target);
  }
  // Writes source (with the options and login) to name; returns the path.
  QString Save(const QString& name, const QString& dsn = QStringLiteral("Korvel DSN"),
               const QString& user = QStringLiteral("scott")) {
    // The engine always gets the password "tiger", so tests can check it never reaches the file.
    // saveTemplate returns more than zero on success; on failure the window's texts under 5 are
    // printed with the failed expectation.
    const QString path = dir + u'/' + name;
    TGenData engine(&window, &source, &options, dsn, user, QStringLiteral("tiger"));
    EXPECT_GT(engine.saveTemplate(path), 0) << window.Texts(5).join(u'|').toStdString();
    return path;
  }
  // The open is not checked: a path that cannot be read gives empty bytes, which then fails
  // whatever comparison uses them.
  QByteArray FileBytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }
  // Opening for writing replaces any earlier file of that name, so loops reuse one name per case.
  QString WriteFile(const QString& name, const QByteArray& bytes) {
    const QString path = dir + u'/' + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }

  QString dir;
  QList<TTDFieldInfo*> source, target;
  TDGOptions options;
  TJobWindow window;
};

} // namespace

TEST(GenRules, DescribeAndQualifiedSourceTable) {
  TTDFieldInfo r;
  // A default rule has 30 per cent NULL, time included, numeric character keys, a cache count of
  // 1000 and 100 per cent per group; the encoding test below relies on the 30 and the 1000.
  EXPECT_EQ(r.nullPercent, 30);
  EXPECT_TRUE(r.includeTime);
  EXPECT_TRUE(r.charKeyNumeric);
  EXPECT_EQ(r.cacheCount, QStringLiteral("1000"));
  EXPECT_EQ(r.percentPerGroup, QStringLiteral("100"));
  // An owner of spaces only counts as none, so the qualified name is the table alone; a real owner
  // is joined with a dot.
  r.sourceOwner = QStringLiteral("  ");
  r.sourceTable = QStringLiteral("parent");
  r.sourceColumn = QStringLiteral("id");
  EXPECT_EQ(r.qualifiedSourceTable(), QStringLiteral("parent"));
  r.sourceOwner = QStringLiteral("sales");
  EXPECT_EQ(r.qualifiedSourceTable(), QStringLiteral("sales.parent"));
  // Methods 0 to 4 each have a text, the parent one built from sourceTable and sourceColumn set
  // above; method 5 lies past them and gets the error text.
  const QStringList expected = {"Always NULL",       "Random data", "Formatted data", "Input from a text file",
                                "Input from parent(id)", "Error, invalid type"};
  for (int m = 0; m < expected.size(); ++m) {
    r.method = qint8(m);
    EXPECT_EQ(r.describe(), expected[m]) << "method " << m;
  }
}

TEST(GenRules, ItemsAreEncodedInTheirOrder) {
  TTDFieldInfo r;
  r.method = MethodTable;
  // The offsets follow from the layout: items 1 and 2 are 4-byte integers at 0 and 4, so item 3,
  // the 8-byte Text("1000"), starts at 8. The NULL percentage at 91 and the method at 99 leave one
  // 4-byte item between them.
  const QByteArray b = Bytes(r);
  EXPECT_EQ(b.size(), 135) << "32 items, texts with their counts";
  EXPECT_EQ(b.mid(8, 8), Text("1000")) << "item 3: cache count";
  EXPECT_EQ(b.mid(99, 4), Int(4)) << "item 24: the method as a 32-bit integer";
  EXPECT_EQ(b.mid(91, 4), Int(30)) << "item 22: NULL percentage";
  EXPECT_EQ(b.mid(0, 4), Int(0)) << "item 1: decimals allowed";

  TDGOptions o;
  // A fresh TDGOptions writes its eight items in file order, four integers and four texts: 16 + 7
  // + 4 + 4 + 8 = 39 bytes.
  EXPECT_EQ(Bytes(o), Int(1) + Int(0) + Text("500") + Text("") + Int(0) + Text("") + Text("1000") + Int(0));
}

TEST_F(GenTemplates, RulesOptionsAndLoginComeBackAsWritten) {
  source = VariedRules(5);
  options = VariedOptions();
  const QString path = Save(QStringLiteral("round.tdt"));
  const QByteArray file = FileBytes(path);
  // The saved file must be readable and writable by its owner alone, mode 0600.
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a template names a login: private";

  // The head: magic, data source, user, and no password.
  const QByteArray head = Text(TemplateMagic) + Text("Korvel DSN") + Text("scott") + Text("") + Int(5);
  // The password slot is still written, as an empty text, so the rule count follows three texts
  // after the magic.
  EXPECT_EQ(file.left(head.size()), head);
  // No part of the file, head or rules, holds the engine's password.
  EXPECT_FALSE(file.contains("tiger"));

  // Target starts as marked rules so the test can tell items that were read from those left alone.
  target = MarkedRules(5);
  TDGOptions read;
  TGenData engine(&window, &target, &read, QStringLiteral("Korvel DSN"), QStringLiteral("scott"), QStringLiteral("tiger"));
  // With true the rules are read into the engine's list; a complete load returns the file's
  // length.
  EXPECT_EQ(engine.loadTemplate(path, true), file.size());
  // No text under 5: a template whose rule count matches the list loads without a message.
  EXPECT_TRUE(window.Texts(5).isEmpty()) << window.Texts(5).join(u'|').toStdString();
  EXPECT_EQ(Bytes(read), Bytes(options));
  for (int i = 0; i < 5; ++i) {
    // Every item written for a rule comes back the same, while category and paramNumber keep their
    // marked values because the file has no items for them.
    EXPECT_EQ(Bytes(*target[i]), Bytes(*source[i])) << "rule " << i;
    EXPECT_EQ(target[i]->category, CategoryDateTime) << "not part of a template";
    EXPECT_EQ(target[i]->paramNumber, 7) << "not part of a template";
  }
  EXPECT_EQ(engine.password(), QStringLiteral("tiger")) << "the engine keeps its own login";

  // An empty engine takes the login, the options, and as many default rules as the file names.
  TGenData empty;
  // With false the rules of the file are not read: the engine, which had none, gets as many
  // default rules as the head's count, plus the login and the options.
  EXPECT_GT(empty.loadTemplate(path, false), 0);
  EXPECT_EQ(empty.dsn(), QStringLiteral("Korvel DSN"));
  EXPECT_EQ(empty.user(), QStringLiteral("scott"));
  // The password stays empty because the file holds none.
  EXPECT_EQ(empty.password(), QString());
  ASSERT_NE(empty.options(), nullptr);
  EXPECT_EQ(Bytes(*empty.options()), Bytes(options));
  ASSERT_NE(empty.rules(), nullptr);
  ASSERT_EQ(empty.rules()->size(), 5);
  // The first rule equals a fresh TTDFieldInfo byte for byte, so none of the file's rule items
  // reached it.
  EXPECT_EQ(Bytes(*empty.rules()->at(0)), Bytes(TTDFieldInfo())) << "unread rules keep their defaults";
}

TEST_F(GenTemplates, RangesThatEndBeforeTheyStartAreTakenAsTheyStand) {
  // A range of formatted numbers or dates whose To is below its From is taken: the generator takes
  // it the right way round, so a template that holds one still runs.
  struct TCase {
    const char* label;
    qint32 sqlType;
    const char* typeName;
    QString from, to, startValue;
    bool key;
  };
  // Each case saves a default rule a and the range rule c, then loads them into two marked rules.
  // The load must give no message and keep From and To unchanged in rule 1, even where To is below
  // From; an empty To, a correct range, a start value and a key are tried as well.
  const QList<TCase> cases = {
      {"smallint 10 to 5", SQL_SMALLINT, "smallint", "10", "5", "", false},
      {"from past the default To", SQL_INTEGER, "int4", "20000", "", "", false},
      {"dates 2020 to 2010", SQL_TYPE_TIMESTAMP, "timestamp", "2020,1,1,0,0,0,0", "2010,1,1,0,0,0,0", "", false},
      {"smallint 5 to 10", SQL_SMALLINT, "smallint", "5", "10", "", false},
      {"a sequence ignores the range", SQL_INTEGER, "integer", "10", "5", "1", false},
      {"a key is a sequence", SQL_INTEGER, "integer", "10", "5", "", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Source is rebuilt per case, so the last case's rules are freed here; Save overwrites
    // range.tdt each time.
    qDeleteAll(source);
    source.clear();
    auto* ok = new TTDFieldInfo;
    ok->columnName = QStringLiteral("a");
    auto* r = new TTDFieldInfo;
    r->columnName = QStringLiteral("c");
    r->method = MethodFormatted;
    r->sqlType = c.sqlType;
    r->typeName = QString::fromLatin1(c.typeName);
    r->from = c.from;
    r->to = c.to;
    r->startValue = c.startValue;
    r->isKey = c.key;
    source << ok << r;
    const QString path = Save(QStringLiteral("range.tdt"));
    // Target is freed and rebuilt per case in the same way.
    qDeleteAll(target);
    target = MarkedRules(2);
    TDGOptions read;
    TJobWindow seen;
    TGenData engine(&seen, &target, &read, QStringLiteral("Korvel DSN"), QStringLiteral("scott"), QString());
    EXPECT_GT(engine.loadTemplate(path, true), 0);
    EXPECT_TRUE(seen.Texts(5).isEmpty()) << seen.Texts(5).join(u'|').toStdString();
    EXPECT_EQ(target[1]->from, c.from);
    EXPECT_EQ(target[1]->to, c.to);
  }
}

TEST_F(GenTemplates, PasswordsAndEmptyLoginsAreNotStored) {
  source = VariedRules(1);
  // The connection string carries PWD=secret; the saved data source drops the password and keeps
  // the rest, such as the database path.
  QString path = Save(QStringLiteral("string.tdt"), QStringLiteral("DRIVER={SQLite3};Database=/tmp/x.db;PWD=secret;"),
                      QStringLiteral("-1"));
  QByteArray file = FileBytes(path);
  EXPECT_FALSE(file.contains("secret"));
  EXPECT_TRUE(file.contains("Database=/tmp/x.db"));

  path = Save(QStringLiteral("empty-user.tdt"), QStringLiteral("Korvel DSN"), QString());
  file = FileBytes(path);
  // With an empty user the head holds three texts, the last two four zero bytes each, then a count
  // of one rule.
  const QByteArray head = Text(TemplateMagic) + Text("Korvel DSN") + Text("") + Text("") + Int(1);
  EXPECT_EQ(file.left(head.size()), head) << "an empty user and password are texts of length 0";
}

TEST_F(GenTemplates, TheMagicMustMatchExactly) {
  source = VariedRules(2);
  const QByteArray good = FileBytes(Save(QStringLiteral("good.tdt")));
  // The magic is written as a text, a 4-byte length and then 25 bytes, so rest begins at the data
  // source and only the magic changes between cases.
  const QByteArray rest = good.mid(4 + 25);
  const QString invalid =
      QStringLiteral("Invalid template file. This file does not appear to be a valid Korvel template file.");
  // A trailing space, a change of case, a byte too few and an empty magic must each give 0,
  // exactly the one invalid message, and leave target[0] as "keep".
  for (const QByteArray& magic : {QByteArray("Korvel Data Template File "), QByteArray("korvel data template file"),
                                  QByteArray("Korvel Data Template Fil"), QByteArray()}) {
    // Messages from the previous case are cleared so the single-message check holds per case.
    window.jobs.clear();
    target = MarkedRules(2);
    TGenData engine(&window, &target, &options, QStringLiteral("Korvel DSN"), QString(), QString());
    const QString path = WriteFile(QStringLiteral("bad.tdt"), Text(magic) + rest);
    EXPECT_EQ(engine.loadTemplate(path, true), 0) << magic.constData();
    EXPECT_EQ(window.Texts(5), QStringList{invalid}) << magic.constData();
    EXPECT_EQ(target[0]->columnName, QStringLiteral("keep")) << magic.constData();
    qDeleteAll(target);
    target.clear();
  }
}

TEST_F(GenTemplates, ARuleCountOtherThanTheTablesIsReportedOnce) {
  const QString mismatch =
      QStringLiteral("The number of fields in the template file does not match with the currently selected table");
  source = VariedRules(3);
  // The file holds three rules.
  const QString three = Save(QStringLiteral("three.tdt"));
  // More columns than rules: the rules of the file, then the rest keep theirs.
  target = MarkedRules(5);
  {
    // The engine lives only inside the block, so it is gone before the messages and rules are
    // checked.
    TGenData engine(&window, &target, &options, QStringLiteral("Korvel DSN"), QString(), QString());
    EXPECT_GT(engine.loadTemplate(three, true), 0);
  }
  // The mismatch is one message, and the load still succeeds.
  EXPECT_EQ(window.Texts(5), QStringList{mismatch});
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Bytes(*target[i]), Bytes(*source[i])) << "rule " << i;
  for (int i = 3; i < 5; ++i)
    EXPECT_EQ(target[i]->columnName, QStringLiteral("keep")) << "rule " << i;

  // Fewer columns than rules: one rule per column.
  qDeleteAll(target);
  target = MarkedRules(2);
  window.jobs.clear();
  {
    TGenData engine(&window, &target, &options, QStringLiteral("Korvel DSN"), QString(), QString());
    EXPECT_GT(engine.loadTemplate(three, true), 0);
  }
  // Again one message; only the first two of the file's three rules are taken, one per column.
  EXPECT_EQ(window.Texts(5), QStringList{mismatch});
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(Bytes(*target[i]), Bytes(*source[i])) << "rule " << i;
}

TEST_F(GenTemplates, ATemplatesLoginBecomesTheEnginesWithoutAQuestion) {
  source = VariedRules(2);
  options = VariedOptions();
  // The template names the data source "Production", while the engine below is made for another
  // data source, user and password.
  const QString path = Save(QStringLiteral("other.tdt"), QStringLiteral("Production"));
  target = MarkedRules(2);
  TDGOptions read;
  TGenData engine(&window, &target, &read, QStringLiteral("Scratch"), QStringLiteral("me"), QStringLiteral("pw"));

  EXPECT_GT(engine.loadTemplate(path, true), 0);
  // Loading a template of another data source asks nothing: the prompt log stays empty.
  EXPECT_EQ(Prompts().Asked().size(), 0) << "the rows go where the template says";
  EXPECT_EQ(Bytes(*target[1]), Bytes(*source[1]));
  EXPECT_EQ(Bytes(read), Bytes(options));
  // The engine takes the template's data source and user and drops its own password, since the
  // file holds none.
  EXPECT_EQ(engine.dsn(), QStringLiteral("Production"));
  EXPECT_EQ(engine.user(), QStringLiteral("scott"));
  EXPECT_EQ(engine.password(), QString()) << "a template keeps no password";
}

TEST_F(GenTemplates, FilesThatCannotBeReadOrWritten) {
  TGenData engine(&window, &target, &options, QStringLiteral("Korvel DSN"), QString(), QString());
  const QString missing = dir + QStringLiteral("/missing.tdt");
  // A path that does not exist gives 0 and a message naming the file.
  EXPECT_EQ(engine.loadTemplate(missing, true), 0);
  EXPECT_EQ(window.Texts(5).value(0), QStringLiteral("File ") + missing + QStringLiteral(" does not exist."));

  window.jobs.clear();
  // A directory exists but cannot be opened as a file, so it gets the other message.
  EXPECT_EQ(engine.loadTemplate(dir, true), 0) << "a folder";
  EXPECT_EQ(window.Texts(5).value(0), QStringLiteral("Unable to open file ") + dir);

  window.jobs.clear();
  const QString nowhere = dir + QStringLiteral("/no/such/folder/t.tdt");
  // Saving into a folder that does not exist returns 0 with a message naming the path.
  EXPECT_EQ(engine.saveTemplate(nowhere), 0);
  EXPECT_EQ(window.Texts(5).value(0), QStringLiteral("Could not create file: ") + nowhere);
}

TEST_F(GenTemplates, DamagedAndHostileFilesAreRefusedOrReadInWholeRules) {
  source = VariedRules(3);
  options = VariedOptions();
  const QByteArray good = FileBytes(Save(QStringLiteral("good.tdt")));

  // Every cut of a good file, and a damaged rule: the template fails as a whole, with a message,
  // and nothing of it is taken (no rule of the file mixed with the table's own, no options).
  QByteArray damagedRule = good;
  // The last rule is written at the end of the file, so the file's size less one rule's size is
  // where rule 3 starts.
  const qsizetype lastRule = good.size() - Bytes(*source[2]).size();
  // Offset 8 within a rule is item 3's length, as the encoding test shows; 0x7fffff00 claims far
  // more bytes than the file holds.
  qToLittleEndian<qint32>(0x7fffff00, damagedRule.data() + lastRule + 8); // the cache count's length
  QList<QByteArray> damaged;
  // Every prefix of the good file, from the empty file up to one byte short, so every item
  // boundary and every cut inside an item is tried.
  for (qsizetype cut = 0; cut < good.size(); ++cut)
    damaged << good.left(cut);
  damaged << damagedRule;
  // Each damaged file must give 0, exactly one message, no rule taken and the options left at
  // their defaults; ASSERT stops at the first file that fails instead of repeating the failure for
  // every later cut.
  for (qsizetype n = 0; n < damaged.size(); ++n) {
    target = MarkedRules(3);
    TDGOptions read;
    window.jobs.clear();
    TGenData engine(&window, &target, &read, QStringLiteral("Korvel DSN"), QString(), QString());
    const int moved = engine.loadTemplate(WriteFile(QStringLiteral("cut.tdt"), damaged[n]), true);
    ASSERT_EQ(moved, 0) << "file " << n << " of " << damaged.size();
    ASSERT_EQ(window.Texts(5).size(), 1) << "file " << n;
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(target[i]->columnName, QStringLiteral("keep")) << "rule " << i << ", file " << n;
    ASSERT_EQ(Bytes(read), Bytes(TDGOptions())) << "file " << n;
    // A file that reaches into the third rule fails there, and the message must name that rule and
    // the count; the full-length damaged file is one of these.
    if (damaged[n].size() > lastRule) {
      ASSERT_TRUE(window.Texts(5).value(0).contains(QStringLiteral("rule 3 of 3")))
          << window.Texts(5).value(0).toStdString();
    }
    // Read for its options alone (the wizard's first look), it fails as well.
    TGenData probe;
    // An engine built with no arguments has no window until setWindow gives it one for the
    // message.
    probe.setWindow(&window);
    ASSERT_EQ(probe.loadTemplate(WriteFile(QStringLiteral("cut.tdt"), damaged[n]), false), 0) << "file " << n;
    qDeleteAll(target);
    target.clear();
  }

  // Counts that the file cannot hold, and lengths past the fields.
  const QByteArray magic = Text(TemplateMagic);
  const QByteArray opts = Bytes(options);
  // A rule whose column name is "caf" and 0xE9, a Latin-1 text.
  TTDFieldInfo latin;
  latin.columnName = QStringLiteral("cafX");
  // replace keeps the length: "cafX" and "caf" with 0xE9 are both 4 bytes, so the rule's encoding
  // stays well formed and only its text is not UTF-8.
  const QByteArray latinRule = Bytes(latin).replace("cafX", "caf\xe9");
  struct Case {
    const char* name;
    QByteArray bytes;
    bool accepted;
  };
  // Every case but the one with no rules must be refused. In "garbage after the magic" the four
  // 0xFF bytes read as a little-endian signed length of -1; "options cut short" keeps only 9 bytes
  // of the options.
  const QList<Case> cases = {
      {"a text count past the end", magic + Int(0x7fffffff) + QByteArray(64, 'x'), false},
      {"a negative text count", magic + Int(-5) + QByteArray(64, 'x'), false},
      {"a rule count past the end", magic + Text("d") + Text("") + Text("") + Int(0x7fffffff) + opts, false},
      {"a negative rule count", magic + Text("d") + Text("") + Text("") + Int(-1) + opts, false},
      {"options cut short", magic + Text("d") + Text("") + Text("") + Int(0) + opts.left(9), false},
      {"garbage after the magic", magic + QByteArray(300, '\xff'), false},
      {"no rules at all", magic + Text("d") + Text("") + Text("") + Int(0) + opts, true},
      {"a data source that is not UTF-8", magic + Text("caf\xe9") + Text("") + Text("") + Int(0) + opts, false},
      {"a rule's text that is not UTF-8", magic + Text("d") + Text("") + Text("") + Int(1) + opts + latinRule, false},
  };
  for (const Case& c : cases) {
    target = MarkedRules(2);
    window.jobs.clear();
    TGenData engine(&window, &target, &options, QStringLiteral("d"), QString(), QString());
    const int moved = engine.loadTemplate(WriteFile(QStringLiteral("hostile.tdt"), c.bytes), true);
    EXPECT_EQ(moved > 0, c.accepted) << c.name;
    // Even the accepted file leaves rule 0 as it was, since it holds no rules to take.
    EXPECT_EQ(target[0]->columnName, QStringLiteral("keep")) << c.name;
    qDeleteAll(target);
    target.clear();
  }

  // Login texts longer than their fields are cut on a whole character.
  const QByteArray longDsn = QByteArray(1022, 'd') + "\xc3\xa9" + QByteArray(500, 'e');
  const QByteArray longUser(300, 'u');
  TGenData empty;
  EXPECT_GT(empty.loadTemplate(WriteFile(QStringLiteral("long.tdt"),
                                         magic + Text(longDsn) + Text(longUser) + Text("") + Int(0) + opts),
                               false),
            0);
  EXPECT_EQ(empty.dsn().toUtf8(), QByteArray(1022, 'd'));
  // The 300-byte user keeps 63 bytes.
  EXPECT_EQ(empty.user().toUtf8(), QByteArray(63, 'u'));
}
