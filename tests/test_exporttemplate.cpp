// Export templates (".ket"): files built byte by byte here in both layouts are read, templates
// written are compared with the bytes they must hold, and truncated or hostile files are refused
// without trusting a length or count from them.
#include "core/Glob.h"
#include "export/XferdataFmt.h"
#include "support/HostileNames.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <sys/stat.h>

#include <functional>

namespace {

// Four bytes of v, least significant first; every length and count in the built files is stored
// this way.
QByteArray le32(quint32 v) {
  QByteArray b(4, '\0');
  qToLittleEndian<quint32>(v, b.data());
  return b;
}

// Two little-endian bytes; each field record's transfer flag is stored this way.
QByteArray le16(qint16 v) {
  QByteArray b(2, '\0');
  qToLittleEndian<qint16>(v, b.data());
  return b;
}

// A NUL-padded character field.
QByteArray chars(const QByteArray& v, int width) {
  // resize pads with NULs up to width and cuts anything longer, so a value of width bytes or more
  // leaves the field without a terminating NUL.
  QByteArray f = v;
  f.resize(width, '\0');
  return f;
}

// One field record is a 128-byte column name followed by its 2-byte transfer flag, 130 bytes in
// all; the header's count says how many follow the SQL texts.
QByteArray fieldRecord(const QByteArray& name, qint16 flag) { return chars(name, 128) + le16(flag); }

// Defaults of a text template. They match the SetTextExport call in WrittenBytesAndRoundTrip byte
// for byte, so textFile(TTextValues(), false) is the file that call must write. The flags are raw
// bytes, so values such as 2 or 0xff can be built.
struct TTextValues {
  QByteArray sql = "select id, name from t";
  QByteArray output = "/tmp/out.txt", delimiter = ",", user = "scott", password = "tiger", dsn = "Books";
  char fixed = 0, names = 1, nulls = 1;
};

// Kind '1': the block of the current layout (reserved area included) or the older one.
QByteArray textFile(const TTextValues& v, bool old) {
  // Worked offsets: the kind byte is at 0, the SQL length at 1 and the output file at 5, then four
  // 64-byte fields, so the older block ends at 517. The current layout adds 960 reserved bytes,
  // which puts the flags at 1477 (older: 517) and the SQL at 1481 (older: 521).
  QByteArray b = "1" + le32(quint32(v.sql.size())) + chars(v.output, 256) + chars(v.delimiter, 64) +
                 chars(v.user, 64) + chars(v.password, 64) + chars(v.dsn, 64);
  if (!old)
    b += QByteArray(960, '\0');
  // Fixed width, column names and NULL replacement, then one padding byte.
  b += QByteArray(1, v.fixed) + QByteArray(1, v.names) + QByteArray(1, v.nulls) + QByteArray(1, '\0');
  // The SQL has no terminator; only the header's length bounds it.
  return b + v.sql;
}

// Defaults of a table template, matching the SetTableTransfer and SetTargetFields calls of
// WrittenBytesAndRoundTrip; the middle record has an empty name and flag 0.
struct TTableValues {
  QByteArray source = "select a, b, c from s", target = "insert into t (x, z) values (?, ?)";
  QByteArray user = "su", password = "sp", dsn = "SrcDsn", tUser = "tu", tPassword = "tp", tDsn = "TgtDsn";
  QByteArray table = "target_table", owner = "public";
  QList<QPair<QByteArray, qint16>> records = {{"x", 1}, {"", 0}, {"z", 1}};
};

// A count given here goes into the header in place of the real number of records, so a file can
// claim more or fewer records than are appended.
QByteArray tableFile(const TTableValues& v, bool old, qint32 count = -1) {
  if (count < 0)
    count = qint32(v.records.size());
  // Header: kind '0', then the source SQL length at offset 1, the target SQL length at 5 and the
  // record count at 9. These are the offsets the hostile cases patch with withU32.
  QByteArray b = "0" + le32(quint32(v.source.size())) + le32(quint32(v.target.size())) + le32(quint32(count)) +
                 chars(v.user, 64) + chars(v.password, 64) + chars(v.dsn, 64);
  if (!old)
    b += QByteArray(960, '\0');
  // Worked offsets for the current layout: the source fields end at 205, the reserved area at
  // 1165, the target fields at 1357 and the second reserved area at 2317. Table and owner end at
  // 2573, where the source SQL starts. In the older layout the SQL starts at 653.
  b += chars(v.tUser, 64) + chars(v.tPassword, 64) + chars(v.tDsn, 64);
  if (!old)
    b += QByteArray(960, '\0');
  b += chars(v.table, 128) + chars(v.owner, 128) + v.source + v.target;
  for (const auto& r : v.records)
    b += fieldRecord(r.first, r.second);
  return b;
}

// Writes into a fresh directory from NewTmpDir, so every call yields its own path. A failed open
// is recorded as a test failure, but the path is still returned.
QString writeBytes(const QByteArray& bytes, const QString& name = QStringLiteral("t.ket")) {
  const QString path = NewTmpDir(QStringLiteral("ket")) + u'/' + name;
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return path;
}

// A missing or unreadable file gives an empty array, which compares equal to an empty expectation.
QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps only the permission bits, to check that templates are written as 0600; returns -1 when
// stat fails.
int fileMode(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Empty when the log cannot be opened, so a contains() check on it then fails.
QString debugLogText() {
  QFile f(DebugLogFileName());
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class ExportTemplate : public ::testing::Test {
protected:
  // Debug mode and the log are on for every test, so tests can look for the messages logged on
  // failures; TearDown undoes both in the reverse order.
  void SetUp() override {
    DebugMode = true;
    OpenDebugLog();
  }
  void TearDown() override {
    CloseDebugLog();
    DebugMode = false;
  }
};

// Checks every value twice, through GetTransferInfo and through the single getters, so both paths
// must agree with the built file. The record list must also be non-null and match in length,
// order, names and flags.
void expectTableValues(const TExpFmt& t, const TTableValues& v) {
  QString user, password, dsn, tUser, tPassword, tDsn, table, owner, source, target;
  t.GetTransferInfo(user, password, dsn, tUser, tPassword, tDsn, table, owner, source, target);
  EXPECT_EQ(t.GetKind(), '0');
  EXPECT_EQ(user, QString::fromUtf8(v.user));
  EXPECT_EQ(password, QString::fromUtf8(v.password));
  EXPECT_EQ(dsn, QString::fromUtf8(v.dsn));
  EXPECT_EQ(tUser, QString::fromUtf8(v.tUser));
  EXPECT_EQ(tPassword, QString::fromUtf8(v.tPassword));
  EXPECT_EQ(tDsn, QString::fromUtf8(v.tDsn));
  EXPECT_EQ(table, QString::fromUtf8(v.table));
  EXPECT_EQ(owner, QString::fromUtf8(v.owner));
  EXPECT_EQ(t.GetTableName(), QString::fromUtf8(v.table));
  EXPECT_EQ(t.GetOwnerName(), QString::fromUtf8(v.owner));
  EXPECT_EQ(source, QString::fromUtf8(v.source));
  EXPECT_EQ(target, QString::fromUtf8(v.target));
  EXPECT_EQ(t.GetSourceSQL(), QString::fromUtf8(v.source));
  EXPECT_EQ(t.GetTargetSQL(), QString::fromUtf8(v.target));
  ASSERT_TRUE(t.GetTargetFields());
  ASSERT_EQ(t.GetTargetFields()->size(), v.records.size());
  for (qsizetype i = 0; i < v.records.size(); ++i) {
    EXPECT_EQ(t.GetTargetFields()->at(i).ColumnName, QString::fromUtf8(v.records[i].first)) << i;
    EXPECT_EQ(t.GetTargetFields()->at(i).Transfer, v.records[i].second) << i;
  }
}

} // namespace

// The user is set to a non-ASCII UTF-8 value, so the reader must decode UTF-8 and not map bytes to
// characters one by one.
TEST_F(ExportTemplate, TextTemplateInBothLayouts) {
  TTextValues v;
  v.user = "用户";
  for (bool old : {false, true}) {
    SCOPED_TRACE(old ? "older layout" : "current layout");
    // The template is made with kind '0', yet GetKind reports '1': the kind shown is the one read
    // from the file.
    TExpFmt t(writeBytes(textFile(v, old)), '0');
    ASSERT_TRUE(t.ReadFromFile()) << t.GetLastError().toStdString();
    EXPECT_EQ(t.GetKind(), '1');
    EXPECT_EQ(t.GetOutputFile(), "/tmp/out.txt");
    EXPECT_EQ(t.GetDelimiter(), ",");
    EXPECT_FALSE(t.IsFixedWidth());
    EXPECT_TRUE(t.IncludeColumnNames());
    EXPECT_TRUE(t.ReplaceNulls());
    EXPECT_EQ(t.GetSourceSQL(), "select id, name from t");
    QString user, password, dsn, tUser, tPassword, tDsn, table, owner, source, target;
    t.GetTransferInfo(user, password, dsn, tUser, tPassword, tDsn, table, owner, source, target);
    EXPECT_EQ(user, "用户");
    EXPECT_EQ(password, "tiger");
    EXPECT_EQ(dsn, "Books");
    // A text template has no target values, so all of these come back empty.
    EXPECT_EQ(tUser + tPassword + tDsn + table + owner + target, "");
    // The older reader knows the older layout only: of a current file it reads the reserved
    // area as the SQL.
    TExpFmt o(t.GetFileName(), '0');
    ASSERT_TRUE(o.ReadOldFormat());
    EXPECT_EQ(o.GetSourceSQL() == t.GetSourceSQL(), old);
  }
}

TEST_F(ExportTemplate, TableTemplateInBothLayouts) {
  const TTableValues v;
  TExpFmt t(writeBytes(tableFile(v, false)), '1');
  ASSERT_TRUE(t.ReadFromFile()) << t.GetLastError().toStdString();
  expectTableValues(t, v);

  // An older file shorter than the current block reads through the fallback.
  TExpFmt o(writeBytes(tableFile(v, true)), '1');
  // With the default values an older file is 653 + 21 + 34 + 3 * 130 = 1098 bytes. That is under
  // the 2573 bytes the current layout needs before its SQL, so ReadFromFile falls back to the
  // older layout.
  ASSERT_TRUE(o.ReadFromFile()) << o.GetLastError().toStdString();
  expectTableValues(o, v);

  // An older file long enough to fill the current block is read as the current layout and fails
  // on its texts; the older reader reads it.
  TTableValues big = v;
  // A 3000-byte source makes the older file 653 + 3000 + 34 + 390 = 4077 bytes, past the current
  // block, so ReadFromFile does not fall back.
  big.source = QByteArray(3000, 'x');
  const QString path = writeBytes(tableFile(big, true));
  TExpFmt b(path, '0');
  EXPECT_FALSE(b.ReadFromFile());
  TExpFmt b2(path, '0');
  ASSERT_TRUE(b2.ReadOldFormat()) << b2.GetLastError().toStdString();
  expectTableValues(b2, big);
}

TEST_F(ExportTemplate, FlagsAsStored) {
  struct TCase {
    char fixed, names, nulls;
    bool isFixed, hasNames, replacesNulls;
  };
  // Each case lists the stored bytes, then the expected getters. Any non-zero byte counts as set
  // for fixed width and column names, but NULL replacement is set only by exactly 1, as the {2, 2,
  // 2} case shows.
  const TCase cases[] = {{0, 0, 0, false, false, false}, {1, 1, 1, true, true, true}, {2, 2, 2, true, true, false},
                         {char(0xff), 0, 1, true, false, true}};
  for (const TCase& c : cases) {
    TTextValues v;
    v.fixed = c.fixed;
    v.names = c.names;
    v.nulls = c.nulls;
    TExpFmt t(writeBytes(textFile(v, false)), '0');
    ASSERT_TRUE(t.ReadFromFile());
    EXPECT_EQ(t.IsFixedWidth(), c.isFixed) << int(c.fixed);
    EXPECT_EQ(t.IncludeColumnNames(), c.hasNames) << int(c.names);
    EXPECT_EQ(t.ReplaceNulls(), c.replacesNulls) << int(c.nulls);
  }
}

TEST_F(ExportTemplate, WrittenBytesAndRoundTrip) {
  // The text and table writes share this directory; each target path is named in the test itself.
  const QString dir = NewTmpDir(QStringLiteral("write"));
  // Text: the bytes are exactly the current layout, the file private.
  TExpFmt t(dir + "/text.ket", '1');
  // The arguments are user, password, data source, output file, delimiter, fixed width, column
  // names, SQL and the NULL-text value, here equal to TTextValues' defaults.
  t.SetTextExport("scott", "tiger", "Books", "/tmp/out.txt", ",", false, true, "select id, name from t", 1);
  ASSERT_TRUE(t.WriteToFile()) << t.GetLastError().toStdString();
  EXPECT_EQ(readBytes(dir + "/text.ket"), textFile(TTextValues(), false));
  // Only the owner may read or write the written template.
  EXPECT_EQ(fileMode(dir + "/text.ket"), 0600);

  // The NULL-text flag is 1 only for the argument 1.
  t.SetTextExport("scott", "tiger", "Books", "/tmp/out.txt", ",", true, false, "select 1", 2);
  // The same template rewrites the same file with fixed width on, column names off and the
  // NULL-text value 2.
  ASSERT_TRUE(t.WriteToFile());
  TExpFmt back(dir + "/text.ket", '0');
  // A separate template reads the rewrite back, so the values come from the file and not from the
  // writer's memory.
  ASSERT_TRUE(back.ReadFromFile());
  EXPECT_TRUE(back.IsFixedWidth());
  EXPECT_FALSE(back.IncludeColumnNames());
  EXPECT_FALSE(back.ReplaceNulls());
  EXPECT_EQ(back.GetSourceSQL(), "select 1");

  // Table: the same, with the field records in order; a rewrite replaces a longer file whole.
  const TTableValues v;
  const QString path = dir + "/table.ket";
  // The file is filled first with 20000 bytes, far more than the template needs. A write that did
  // not truncate would leave trailing 'z' bytes and fail the byte comparison.
  QFile longer(path);
  ASSERT_TRUE(longer.open(QIODevice::WriteOnly));
  longer.write(QByteArray(20000, 'z'));
  longer.close();
  TExpFmt w(path, '0');
  w.SetTableTransfer("su", "sp", "SrcDsn", "tu", "tp", "TgtDsn", "target_table", "public", "select a, b, c from s",
                     "insert into t (x, z) values (?, ?)");
  // Three records, written in this order, each with its name and transfer flag.
  w.SetTargetFields({{"x", 1}, {"", 0}, {"z", 1}});
  ASSERT_TRUE(w.WriteToFile()) << w.GetLastError().toStdString();
  EXPECT_EQ(readBytes(path), tableFile(v, false));
  EXPECT_EQ(fileMode(path), 0600);
  TExpFmt r(path, '1');
  ASSERT_TRUE(r.ReadFromFile());
  expectTableValues(r, v);

  // A template read in the older layout is written back in the current one.
  TExpFmt o(writeBytes(tableFile(v, true)), '0');
  // The 1098-byte older file is read through the fallback; writing it back must produce the
  // current layout's bytes.
  ASSERT_TRUE(o.ReadFromFile());
  ASSERT_TRUE(o.WriteToFile());
  EXPECT_EQ(readBytes(o.GetFileName()), tableFile(v, false));
}

TEST_F(ExportTemplate, FieldLimitsInBytes) {
  const struct {
    TTemplateField field;
    int limit;
  } limits[] = {{TTemplateField::OutputFile, 255}, {TTemplateField::Delimiter, 63}, {TTemplateField::User, 63},
                {TTemplateField::Password, 63},    {TTemplateField::DataSource, 63}, {TTemplateField::Table, 127},
                {TTemplateField::Owner, 127},      {TTemplateField::Column, 127}};
  for (const auto& l : limits) {
    // Each limit is one less than its field's width in the built files: 256 gives 255, 64 gives 63
    // and 128 gives 127.
    EXPECT_EQ(TemplateFieldLimit(l.field), l.limit) << int(l.field);
    // Each case from ByteLimitCases carries a label, a value and whether it fits the limit.
    // FitsTemplateField and an empty TemplateFieldTooLong message must both agree with that.
    for (const hostile::TLimitCase& c : hostile::ByteLimitCases(l.limit)) {
      SCOPED_TRACE(c.label);
      EXPECT_EQ(FitsTemplateField(l.field, c.value), c.fits) << int(l.field);
      EXPECT_EQ(TemplateFieldTooLong(l.field, c.value).isEmpty(), c.fits) << int(l.field);
    }
  }
  // The table-name message quotes the value while the path message does not; a third argument
  // replaces the field's own wording.
  EXPECT_EQ(TemplateFieldTooLong(TTemplateField::Table, QString(128, u't')),
            "The table name \"" + QString(128, u't') + "\" is longer than an export template can hold (127 bytes).");
  EXPECT_EQ(TemplateFieldTooLong(TTemplateField::OutputFile, QString(256, u'p')),
            "The file's path is longer than an export template can hold (255 bytes).");
  EXPECT_EQ(TemplateFieldTooLong(TTemplateField::DataSource, QString(64, u'd'), "target data source"),
            "The target data source is longer than an export template can hold (63 bytes).");
}

TEST_F(ExportTemplate, AValueLongerThanItsFieldIsNeverCutIntoAFile) {
  // Each value goes through the setter of its field over a file that already exists: a value that
  // fits is written whole and reads back the same; a longer one fails the write, with a message
  // naming the field, and the old file stays as it was.
  using TSet = std::function<void(TExpFmt&, const QString&)>;
  // text(which) returns a setter that puts the value in place of one argument of an otherwise
  // fitting SetTextExport call: 0 user, 1 password, 2 data source, 3 output file, 4 delimiter.
  auto text = [](int which) -> TSet {
    return [which](TExpFmt& t, const QString& v) {
      QString f[5] = {"u", "p", "d", "/tmp/out.txt", ","};
      f[which] = v;
      t.SetTextExport(f[0], f[1], f[2], f[3], f[4], false, true, "select 1", 1);
    };
  };
  // table(which) places the value in the same way: 0 to 2 are the source user, password and data
  // source, 3 to 5 the target ones, 6 the table and 7 the owner. One record is set so a fitting
  // write can succeed.
  auto table = [](int which) -> TSet {
    return [which](TExpFmt& t, const QString& v) {
      QString f[8] = {"su", "sp", "sd", "tu", "tp", "td", "tbl", "own"};
      f[which] = v;
      t.SetTableTransfer(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], "select a from s", "insert into t (a) values (?)");
      t.SetTargetFields({{"a", 1}});
    };
  };
  // The value under test becomes the name of the second record; the first record stays "a".
  auto column = [](TExpFmt& t, const QString& v) {
    t.SetTableTransfer("su", "sp", "sd", "tu", "tp", "td", "tbl", "own", "select a, b from s", "insert into t values (?)");
    t.SetTargetFields({{"a", 1}, {v, 1}});
  };
  // What the template read back holds of the field.
  using TGet = std::function<QString(const TExpFmt&)>;
  // info(which) picks one of GetTransferInfo's ten outputs by its position in the call.
  auto info = [](int which) -> TGet {
    return [which](const TExpFmt& t) {
      QString f[10];
      t.GetTransferInfo(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9]);
      return f[which];
    };
  };
  // said is the wording a refusal message must begin with after "The", which can differ from name.
  const struct {
    const char* name;
    char kind;
    int limit;
    TSet set;
    TGet get;
    const char* said;
  } fields[] = {
      {"output file", '1', 255, text(3), [](const TExpFmt& t) { return t.GetOutputFile(); }, "file's path"},
      {"delimiter", '1', 63, text(4), [](const TExpFmt& t) { return t.GetDelimiter(); }, "field separator"},
      {"text user", '1', 63, text(0), info(0), "user id"},
      {"text password", '1', 63, text(1), info(1), "password"},
      {"text data source", '1', 63, text(2), info(2), "data source"},
      {"source user", '0', 63, table(0), info(0), "source user id"},
      {"source password", '0', 63, table(1), info(1), "source password"},
      {"source data source", '0', 63, table(2), info(2), "source data source"},
      {"target user", '0', 63, table(3), info(3), "target user id"},
      {"target password", '0', 63, table(4), info(4), "target password"},
      {"target data source", '0', 63, table(5), info(5), "target data source"},
      {"table", '0', 127, table(6), [](const TExpFmt& t) { return t.GetTableName(); }, "table name"},
      {"owner", '0', 127, table(7), [](const TExpFmt& t) { return t.GetOwnerName(); }, "owner name"},
      {"column", '0', 127, column,
       [](const TExpFmt& t) { return t.GetTargetFields() ? t.GetTargetFields()->value(1).ColumnName : QString(); },
       "column name"},
  };
  for (const auto& f : fields) {
    for (const hostile::TLimitCase& c : hostile::ByteLimitCases(f.limit)) {
      SCOPED_TRACE(std::string(f.name) + ": " + c.label);
      // Each case gets a new file holding "old bytes", so a refused write can be shown to leave it
      // untouched.
      const QString path = writeBytes("old bytes");
      TExpFmt t(path, f.kind);
      f.set(t, c.value);
      EXPECT_EQ(t.WriteToFile(), c.fits) << t.GetLastError().toStdString();
      if (!c.fits) {
        EXPECT_EQ(readBytes(path), "old bytes");
        EXPECT_TRUE(t.GetLastError().startsWith(QStringLiteral("The %1").arg(QLatin1String(f.said))))
            << t.GetLastError().toStdString();
        EXPECT_TRUE(t.GetLastError().contains(QStringLiteral("(%1 bytes)").arg(f.limit))) << t.GetLastError().toStdString();
        continue;
      }
      // The file is read back by a separate template; the file's kind byte, not the '0' given
      // here, decides the layout.
      TExpFmt back(path, '0');
      ASSERT_TRUE(back.ReadFromFile()) << back.GetLastError().toStdString();
      EXPECT_EQ(f.get(back), c.value);
    }
  }
  // Values set again so that they fit make the template writable again.
  const QString path = writeBytes("old bytes");
  // A refused write does not block the same template: once the value fits, its next write
  // succeeds.
  TExpFmt t(path, '1');
  t.SetTextExport("u", "p", "d", QString(256, u'p'), ",", false, false, "select 1", 0);
  EXPECT_FALSE(t.WriteToFile());
  t.SetTextExport("u", "p", "d", QString(255, u'p'), ",", false, false, "select 1", 0);
  EXPECT_TRUE(t.WriteToFile()) << t.GetLastError().toStdString();
}

TEST_F(ExportTemplate, SqlEndsAtItsFirstNulAndEmptyRecordList) {
  TTextValues v;
  // The header length counts all 15 bytes, NUL and "hidden" included; the reader keeps only what
  // comes before the NUL.
  v.sql = QByteArray("select 1", 8) + '\0' + "hidden";
  TExpFmt t(writeBytes(textFile(v, false)), '0');
  ASSERT_TRUE(t.ReadFromFile());
  EXPECT_EQ(t.GetSourceSQL(), "select 1");

  // With a count of 0 the record list comes back non-null and empty, unlike a text template's
  // list, which is null.
  TTableValues none;
  none.records.clear();
  TExpFmt z(writeBytes(tableFile(none, false)), '1');
  ASSERT_TRUE(z.ReadFromFile());
  ASSERT_TRUE(z.GetTargetFields());
  EXPECT_TRUE(z.GetTargetFields()->isEmpty());
}

TEST_F(ExportTemplate, WritingATableTemplateWithoutRecordsLeavesTheFile) {
  const QString path = writeBytes("old bytes");
  TExpFmt t(path, '0');
  // SetTargetFields is never called, so there is no record list; the write is refused and the old
  // bytes stay.
  t.SetTableTransfer("u", "p", "d", "tu", "tp", "td", "t", "o", "select 1", "insert into t values (?)");
  EXPECT_FALSE(t.WriteToFile());
  EXPECT_EQ(readBytes(path), "old bytes");
  EXPECT_TRUE(debugLogText().contains("targetFields List is NULL. Inside TExpFmt::WriteToFile function"));
  // A file name of only spaces cannot be written either.
  TExpFmt blank(QStringLiteral("  "), '1');
  EXPECT_FALSE(blank.WriteToFile());
}

TEST_F(ExportTemplate, TruncatedAndHostileFilesAreRefused) {
  const TTableValues v;
  // Current-layout files of the default values, which each case below cuts or patches.
  const QByteArray table = tableFile(v, false);
  const QByteArray text = textFile(TTextValues(), false);
  // b is taken by value, so each case patches its own copy at offset.
  auto withU32 = [](QByteArray b, int offset, quint32 value) {
    qToLittleEndian<quint32>(value, b.data() + offset);
    return b;
  };
  struct TCase {
    const char* name;
    QByteArray bytes;
  };
  // Worked numbers: the cuts at 300 and 600 end before the older blocks' 517 and 653 bytes.
  // 0xFFFFFFFF read as a signed count is -1. 4 records are counted against 3 held. 0x7FFFFFFF
  // records of 130 bytes would be about 2.8e11 bytes, beyond a 32-bit int.
  const TCase cases[] = {
      {"empty file", QByteArray()},
      {"only the kind byte", "1"},
      {"ends inside the older text block", text.left(300)},
      {"ends inside the older transfer block", table.left(600)},
      {"text SQL length beyond the file", withU32(text, 1, 0xFFFFFFFFu)},
      {"text SQL cut short", text.left(text.size() - 3)},
      {"source SQL length beyond the file", withU32(table, 1, 0x7FFFFFF0u)},
      {"target SQL length beyond the file", withU32(table, 5, 100000)},
      {"negative record count", withU32(table, 9, 0xFFFFFFFFu)},
      {"more records counted than held", withU32(table, 9, 4)},
      {"record count that overflows", withU32(table, 9, 0x7FFFFFFFu)},
      {"last record cut short", table.left(table.size() - 1)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TExpFmt t(writeBytes(c.bytes), '0');
    EXPECT_FALSE(t.ReadFromFile());
    EXPECT_FALSE(t.GetLastError().isEmpty());
  }
  // At least one of these refusals must have been logged with this message.
  EXPECT_TRUE(debugLogText().contains("Unexpected number of bytes read from the file. Inside TExpFmt::ReadFromFile"));

  // Not a template file at all: a folder, a file larger than any template, a missing file.
  const QString dir = NewTmpDir(QStringLiteral("hostile"));
  // A directory with a template's name.
  QDir().mkpath(dir + "/folder.ket");
  TExpFmt folder(dir + "/folder.ket", '0');
  EXPECT_FALSE(folder.ReadFromFile());
  EXPECT_FALSE(folder.GetLastError().isEmpty());
  QFile huge(dir + "/huge.ket");
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
  // One byte over MaxFileSize; the error must say "larger", so the size alone is enough for a
  // refusal.
  ASSERT_TRUE(huge.resize(TExpFmt::MaxFileSize + 1)); // sparse: nothing is written
  huge.close();
  TExpFmt big(dir + "/huge.ket", '0');
  EXPECT_FALSE(big.ReadFromFile());
  EXPECT_TRUE(big.GetLastError().contains("larger")) << big.GetLastError().toStdString();
  // Neither a missing file nor an empty file name can be read.
  TExpFmt missing(dir + "/none.ket", '0');
  EXPECT_FALSE(missing.ReadFromFile());
  TExpFmt blank(QString(), '0');
  EXPECT_FALSE(blank.ReadFromFile());
}

TEST_F(ExportTemplate, AFieldThatIsNotUtf8IsRefusedByName) {
  // An older file's accented Latin-1 value, in each field of both kinds and both layouts: read as
  // text it would change, and saved again it would no longer be the same bytes (or no longer fit).
  const QByteArray latin1 = "M\xfcller caf\xe9";
  const QByteArray longLatin1(63, '\xe9'); // fills a 64-byte field; as U+FFFD it would be 189 bytes
  struct TCase {
    const char* field; // as the message names it
    // set changes one value of either the text or the table values; text says which kind of file
    // is built from them.
    std::function<void(TTextValues&, TTableValues&)> set;
    bool text;
  };
  const TCase cases[] = {
      {"output file", [&](TTextValues& t, TTableValues&) { t.output = "/tmp/" + latin1; }, true},
      {"field separator", [&](TTextValues& t, TTableValues&) { t.delimiter = "\xa7"; }, true},
      {"user id", [&](TTextValues& t, TTableValues&) { t.user = latin1; }, true},
      {"password", [&](TTextValues& t, TTableValues&) { t.password = longLatin1; }, true},
      {"data source", [&](TTextValues& t, TTableValues&) { t.dsn = latin1; }, true},
      {"SQL", [&](TTextValues& t, TTableValues&) { t.sql = "select '" + latin1 + "'"; }, true},
      {"source user id", [&](TTextValues&, TTableValues& v) { v.user = latin1; }, false},
      {"source password", [&](TTextValues&, TTableValues& v) { v.password = longLatin1; }, false},
      {"source data source", [&](TTextValues&, TTableValues& v) { v.dsn = latin1; }, false},
      {"target user id", [&](TTextValues&, TTableValues& v) { v.tUser = latin1; }, false},
      {"target password", [&](TTextValues&, TTableValues& v) { v.tPassword = latin1; }, false},
      {"target data source", [&](TTextValues&, TTableValues& v) { v.tDsn = latin1; }, false},
      {"table name", [&](TTextValues&, TTableValues& v) { v.table = latin1; }, false},
      {"owner name", [&](TTextValues&, TTableValues& v) { v.owner = latin1; }, false},
      {"source SQL", [&](TTextValues&, TTableValues& v) { v.source = "select " + latin1; }, false},
      {"target SQL", [&](TTextValues&, TTableValues& v) { v.target = "insert into " + latin1; }, false},
      {"column name 3", [&](TTextValues&, TTableValues& v) { v.records[2].first = latin1; }, false},
  };
  // Every field, in both layouts, must be refused with a message that names the path and the
  // field, not read with its bytes replaced.
  for (const TCase& c : cases) {
    for (const bool old : {false, true}) {
      SCOPED_TRACE(std::string(c.field) + (old ? " (older layout)" : ""));
      TTextValues t;
      TTableValues v;
      c.set(t, v);
      const QString path = writeBytes(c.text ? textFile(t, old) : tableFile(v, old));
      TExpFmt fmt(path, '0');
      EXPECT_FALSE(fmt.ReadFromFile());
      EXPECT_EQ(fmt.GetLastError(), QStringLiteral("The template file \"%1\" cannot be read: its %2 holds bytes that are not "
                                                   "UTF-8 text.")
                                        .arg(path, QLatin1String(c.field)));
    }
  }
  // The same values in UTF-8 are read, and saved again as the same bytes.
  TTableValues v;
  // The same words as latin1, encoded in UTF-8. Such a file must read, and writing it back must
  // give the identical bytes.
  v.user = v.table = "M\xc3\xbcller caf\xc3\xa9";
  const QByteArray bytes = tableFile(v, false);
  const QString path = writeBytes(bytes);
  TExpFmt fmt(path, '0');
  ASSERT_TRUE(fmt.ReadFromFile()) << fmt.GetLastError().toStdString();
  EXPECT_EQ(fmt.GetTableName(), QStringLiteral("M\u00fcller caf\u00e9"));
  ASSERT_TRUE(fmt.WriteToFile()) << fmt.GetLastError().toStdString();
  EXPECT_EQ(readBytes(path), bytes);
}

namespace {

// Every value a template shows, to compare a template with itself before a read.
QStringList allValues(const TExpFmt& t) {
  // Gathers the kind, file name, every getter and all ten GetTransferInfo outputs. A null record
  // list becomes a marker, so null and empty lists compare different.
  QString f[10];
  t.GetTransferInfo(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9]);
  QStringList values{QString(QChar::fromLatin1(t.GetKind())), t.GetFileName(), t.GetOutputFile(), t.GetDelimiter(),
                     QString::number(t.IsFixedWidth()), QString::number(t.IncludeColumnNames()),
                     QString::number(t.ReplaceNulls()), t.GetSourceSQL(), t.GetTableName(), t.GetOwnerName(),
                     t.GetTargetSQL()};
  for (const QString& v : f)
    values << v;
  if (!t.GetTargetFields())
    values << QStringLiteral("<no field records>");
  else
    for (const TExpField& r : *t.GetTargetFields())
      values << r.ColumnName + u'=' + QString::number(r.Transfer);
  return values;
}

} // namespace

TEST_F(ExportTemplate, AFailedReadLeavesTheTemplateAsItWas) {
  // A template read from one file, then a damaged file of other values read over it (through its
  // own file name): every read fails and the template still shows, and writes back, exactly what
  // it held before.
  TTableValues other;
  // Every value differs from the defaults, so a failed read that let any of them through would
  // change allValues.
  other.source = "select other from elsewhere";
  other.target = "insert into other (p, q) values (?, ?)";
  other.user = "ou", other.password = "op", other.dsn = "OtherDsn", other.tUser = "otu", other.tPassword = "otp";
  other.tDsn = "OtherTgt", other.table = "other_table", other.owner = "other_owner";
  other.records = {{"p", 1}, {"q", 1}, {"r", 0}, {"s", 1}};
  const QByteArray table = tableFile(other, false);
  // 1 + TransferBlockSize is taken as the offset of the source SQL in the current layout;
  // recordsAt is then where the first 130-byte record begins.
  const qsizetype sqlAt = 1 + TExpFmt::TransferBlockSize;
  const qsizetype recordsAt = sqlAt + other.source.size() + other.target.size();
  TTextValues otherText;
  otherText.output = "/elsewhere/other.txt", otherText.delimiter = "|", otherText.sql = "select other text";
  const QByteArray text = textFile(otherText, false);
  auto withU32 = [](QByteArray b, int offset, quint32 value) {
    qToLittleEndian<quint32>(value, b.data() + offset);
    return b;
  };
  // Each damaged file is cut or patched from the other values' files; offsets 1, 5 and 9 are the
  // source length, target length and record count. The cut at recordsAt + 60 ends inside the first
  // record's name.
  const struct {
    const char* name;
    QByteArray bytes;
  } damaged[] = {
      {"empty", QByteArray()},
      {"only the kind byte", "0"},
      {"cut inside the older block", table.left(400)},
      {"cut after the older block", table.left(700)},
      {"cut after the block", table.left(sqlAt)},
      {"cut inside the source SQL", table.left(sqlAt + 5)},
      {"cut inside the target SQL", table.left(sqlAt + other.source.size() + 4)},
      {"cut inside the first record", table.left(recordsAt + 60)},
      {"cut inside the last record", table.left(table.size() - 1)},
      {"count one more than held", withU32(table, 9, 5)},
      {"negative count", withU32(table, 9, 0xFFFFFFFFu)},
      {"count that overflows", withU32(table, 9, 0x7FFFFFFFu)},
      {"source length beyond the file", withU32(table, 1, 0x7FFFFFF0u)},
      {"target length beyond the file", withU32(table, 5, 5000)},
      {"text template cut inside its SQL", text.left(text.size() - 2)},
      {"text template cut inside its block", text.left(300)},
      {"text SQL length beyond the file", withU32(text, 1, 0xFFFFFFFFu)},
      {"unknown kind byte before a text block", 'X' + text.mid(1)},
  };
  // The template read first: a table template in the current and the older layout, a text one.
  const struct {
    // The templates read before any damage: a current table file, an older one and a current text
    // file, all of default values.
    const char* name;
    QByteArray bytes;
  } loaded[] = {{"table", tableFile(TTableValues(), false)},
                {"older table", tableFile(TTableValues(), true)},
                {"text", textFile(TTextValues(), false)}};
  for (const auto& l : loaded) {
    for (bool oldReader : {false, true}) {
      // ReadOldFormat is tried only on the file in the older layout, the only one it can read.
      if (oldReader && l.name != std::string("older table"))
        continue;
      const QString path = writeBytes(l.bytes);
      TExpFmt t(path, '0');
      ASSERT_TRUE(oldReader ? t.ReadOldFormat() : t.ReadFromFile()) << t.GetLastError().toStdString();
      // Snapshot of everything the template shows, taken before any failed read.
      const QStringList before = allValues(t);
      // What the template writes while it is whole.
      ASSERT_TRUE(t.WriteToFile());
      const QByteArray written = readBytes(path);
      for (const auto& d : damaged) {
        for (bool old : {false, true}) {
          SCOPED_TRACE(std::string(l.name) + " read over by " + d.name + (old ? " (older reader)" : ""));
          QFile f(path);
          // The damaged bytes replace the template's own file, so each read goes through the name
          // the template was made with.
          ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
          f.write(d.bytes);
          f.close();
          // Some files cut inside the current layout are whole files of the older one.
          if (old && TExpFmt(path, '0').ReadOldFormat())
            continue;
          // The read must fail and set an error, while the values shown stay as they were.
          ASSERT_FALSE(old ? t.ReadOldFormat() : t.ReadFromFile());
          EXPECT_FALSE(t.GetLastError().isEmpty());
          EXPECT_EQ(allValues(t), before);
          // Writing back overwrites the damaged file, which must then hold the bytes written
          // before the damage.
          ASSERT_TRUE(t.WriteToFile()) << t.GetLastError().toStdString();
          EXPECT_EQ(readBytes(path), written) << "the template wrote what it held before the read";
        }
      }
    }
  }

  // A good read after the failures replaces every value, the target values of a text template
  // included (it has none).
  const QString path = writeBytes(tableFile(TTableValues(), false));
  // This template starts out holding a table template read from a good file.
  TExpFmt t(path, '0');
  ASSERT_TRUE(t.ReadFromFile());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
  f.close();
  // A good read of the other text file over the table template must succeed.
  ASSERT_TRUE(t.ReadFromFile()) << t.GetLastError().toStdString();
  EXPECT_EQ(t.GetKind(), '1');
  EXPECT_EQ(t.GetOutputFile(), "/elsewhere/other.txt");
  // The table values of the earlier read are cleared, not kept.
  EXPECT_EQ(t.GetTableName() + t.GetOwnerName() + t.GetTargetSQL(), "");
  // The record list becomes null, as for any text template, not merely empty.
  EXPECT_FALSE(t.GetTargetFields());
}
