// The binary table record: what TDBTable::writeDBTable writes and TDBTable::readDBTable reads back,
// and how the reader treats damaged and hostile input.
#include "core/Filemgr.h"
#include "core/Glob.h"
#include "core/ORVExcep.h"
#include "core/Tdbobjects.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>

namespace {

// The full message carried by the exception from readDBTable for each malformed record in these
// tests; the detail goes to the debug log instead, as RecordsThatDoNotBeginAsExpectedFail checks.
const QString FormatError = QStringLiteral(
    "ERROR: File is not in the expected format. Read FAILED. Run Korvel in debug mode to get further information.");

// Encodes a 32-bit value as four little-endian bytes, the form every tag, count and number takes
// in the records these tests build; Int(300) is the bytes 0x2C 0x01 0x00 0x00.
QByteArray Int(qint32 v) {
  QByteArray b(4, '\0');
  qToLittleEndian<qint32>(v, b.data());
  return b;
}
// A length-prefixed string: the byte count of the UTF-8 data as an Int, then the bytes with no
// terminator; Text("t") is five bytes and Text("") is just Int(0).
QByteArray Text(const QByteArray& utf8) { return Int(qint32(utf8.size())) + utf8; }

// A holder with every list and every field set to something other than its default.
void FillSample(TDBTableHolder* h) {
  // The non-ASCII letter takes two UTF-8 bytes, so the round trip covers a name whose byte length
  // exceeds its character count.
  h->TableName = QStringLiteral("Bestellung Ä");
  h->Owner = QStringLiteral("sales");
  h->Remarks = QStringLiteral("orders of the day");
  h->PKText = QStringLiteral("k, id");
  h->FKText = QStringLiteral("cust_id (customer.id)");
  h->RefByText = QStringLiteral("lines.ok, lines.oid");
  h->KeysPending = false;
  h->Selected = true;
  h->Kind = KindOther;
  h->FieldList = new QList<TDBFields*>;
  for (int i = 0; i < 3; ++i) {
    auto* f = new TDBFields;
    f->FieldName = QStringLiteral("col%1").arg(i);
    f->TypeName = i == 2 ? QStringLiteral("nvarchar") : QStringLiteral("numeric");
    f->Size = 10 + i;
    // Negative 16-bit values (-9 for the last column, -8 to -6 for CType) check that signed short
    // fields survive the trip.
    f->SQLType = i == 2 ? qint16(-9) : qint16(2);
    f->CType = qint16(-8 + i);
    f->cbPrecision = 20 + i;
    f->ibScale = qint16(i);
    f->Nullable = i != 0;
    // Set only to show it is not part of the record: WrittenRecordReadsBackWhole expects an empty
    // DefaultValue after reading.
    f->DefaultValue = QStringLiteral("'not stored'");
    f->LongData = i == 1;
    f->Spare = -77 + i;
    // ModelOnly likewise reads back false, for columns, primary-key fields and foreign-key fields
    // alike.
    f->ModelOnly = true;
    h->FieldList->append(f);
  }
  h->IndexList = new QList<TDBIndex*>;
  for (int i = 0; i < 2; ++i) {
    auto* ix = new TDBIndex;
    ix->IndexName = QStringLiteral("ix%1").arg(i);
    ix->Columns = i ? QStringLiteral("col1, col2") : QStringLiteral("col0");
    ix->Unique = i == 0;
    ix->Ascending = i == 0;
    ix->Pages = 5 * i;
    h->IndexList->append(ix);
  }
  h->PKFieldList = new QList<TPKField*>;
  for (int i = 0; i < 2; ++i) {
    auto* pk = new TPKField;
    pk->PKFieldName = QStringLiteral("col%1").arg(1 - i);
    pk->KeyName = QStringLiteral("pk_orders");
    pk->KeySeq = i + 1;
    // FieldIndex is 1 for the first key field and -2 for the second, so a negative index is
    // covered too.
    pk->FieldIndex = i ? -2 : 1;
    pk->ModelOnly = true;
    h->PKFieldList->append(pk);
  }
  h->FKFieldList = new QList<TFKField*>;
  auto* fk = new TFKField;
  fk->PKTableOwner = QStringLiteral("sales");
  fk->PKTableName = QStringLiteral("customer");
  fk->PKColumnName = QStringLiteral("id");
  fk->FKColumnName = QStringLiteral("col0");
  fk->ModelOnly = true;
  h->FKFieldList->append(fk);
  // The trigger list is filled but not read back: the reader leaves TriggerList null.
  h->TriggerList = new QList<TTrigger*>;
  auto* t = new TTrigger;
  t->TriggerName = QStringLiteral("tr");
  t->TriggerType = QStringLiteral("I");
  h->TriggerList->append(t);
}

// Serializes into an in-memory buffer and passes writeDBTable's return value back through count,
// which the tests expect to equal the number of bytes written.
QByteArray Write(TDBTable& table, int* count = nullptr) {
  QBuffer buf;
  buf.open(QIODevice::WriteOnly);
  const int n = table.writeDBTable(buf);
  if (count)
    *count = n;
  return buf.data();
}

// Reads data into a fresh table; returns the exception text ("" when the read succeeded).
QString ReadInto(TDBTable& table, const QByteArray& data, int* count = nullptr, qint64* pos = nullptr) {
  QBuffer buf;
  buf.setData(data);
  buf.open(QIODevice::ReadOnly);
  try {
    // count and pos are filled only when readDBTable returns; pos is the buffer offset afterward,
    // which shows where the read stopped.
    const int n = table.readDBTable(buf);
    if (count)
      *count = n;
    if (pos)
      *pos = buf.pos();
  } catch (const Exception& e) {
    // Only the exception's Message is kept, and the tests compare it with FormatError in full.
    return e.Message;
  }
  return QString();
}

TEST(TableRecord, AbsentListsWriteNineValuesAndFourZeroCounts) {
  TDBTable table(nullptr);
  TDBTableHolder* h = table.getHolder();
  h->TableName = QStringLiteral("t");
  h->Kind = KindView;
  int count = 0;
  const QByteArray data = Write(table, &count);
  // Nine tag-value pairs with tags 300 to 308: six texts, the empty ones as a bare zero length,
  // then 306 and 307 with KeysPending as 1 and Selected as 0, then 308 with the kind; after them
  // come one count each for columns, indexes, primary-key and foreign-key fields, with null lists
  // written as zero and no trigger count at all.
  const QByteArray expected = Int(300) + Text("t") + Int(301) + Text("") + Int(302) + Text("") + Int(303) + Text("") +
                              Int(304) + Text("") + Int(305) + Text("") + Int(306) + Int(1) + Int(307) + Int(0) +
                              Int(308) + Int(1) + Int(0) + Int(0) + Int(0) + Int(0);
  EXPECT_EQ(data, expected);
  // The return value is the byte total: 4 bytes per tag, count and number, plus the text bytes.
  EXPECT_EQ(count, expected.size());

  TDBTable back(nullptr);
  ASSERT_EQ(ReadInto(back, data), QString());
  const TDBTableHolder* b = back.getHolder();
  // The read creates all four lists even when their counts are zero, while TriggerList stays null.
  ASSERT_TRUE(b->FieldList && b->IndexList && b->PKFieldList && b->FKFieldList);
  EXPECT_TRUE(b->FieldList->isEmpty() && b->IndexList->isEmpty() && b->PKFieldList->isEmpty() &&
              b->FKFieldList->isEmpty());
  EXPECT_EQ(b->TriggerList, nullptr);
  EXPECT_EQ(b->Kind, KindView);
  EXPECT_TRUE(b->KeysPending);
}

TEST(TableRecord, WrittenRecordReadsBackWhole) {
  TDBTable table(nullptr);
  FillSample(table.getHolder());
  int written = 0;
  const QByteArray one = Write(table, &written);
  EXPECT_EQ(written, one.size());
  // Two records back to back: each read stops right after its own record.
  const QByteArray data = one + one;

  TDBTable back(nullptr);
  back.getHolder()->FieldList = new QList<TDBFields*>{new TDBFields}; // replaced by the read
  int read = 0;
  qint64 pos = 0;
  ASSERT_EQ(ReadInto(back, data, &read, &pos), QString());
  EXPECT_EQ(read, one.size());
  // pos equal to one record's size shows that readDBTable consumed exactly its own record and left
  // the second untouched.
  EXPECT_EQ(pos, one.size());

  const TDBTableHolder* a = table.getHolder();
  const TDBTableHolder* b = back.getHolder();
  EXPECT_EQ(b->TableName, a->TableName);
  EXPECT_EQ(b->Owner, a->Owner);
  EXPECT_EQ(b->Remarks, a->Remarks);
  EXPECT_EQ(b->PKText, a->PKText);
  EXPECT_EQ(b->FKText, a->FKText);
  EXPECT_EQ(b->RefByText, a->RefByText);
  // KeysPending false and Selected true are the reverse of the defaults seen in the first test, so
  // a swapped or dropped flag would show.
  EXPECT_EQ(b->KeysPending, false);
  EXPECT_EQ(b->Selected, true);
  EXPECT_EQ(b->Kind, KindOther);
  EXPECT_EQ(b->TriggerList, nullptr);
  ASSERT_EQ(b->FieldList->size(), 3);
  for (int i = 0; i < 3; ++i) {
    const TDBFields* x = a->FieldList->at(i);
    const TDBFields* y = b->FieldList->at(i);
    EXPECT_EQ(y->FieldName, x->FieldName);
    EXPECT_EQ(y->TypeName, x->TypeName);
    EXPECT_EQ(y->Size, x->Size);
    EXPECT_EQ(y->SQLType, x->SQLType);
    EXPECT_EQ(y->CType, x->CType);
    EXPECT_EQ(y->cbPrecision, x->cbPrecision);
    EXPECT_EQ(y->ibScale, x->ibScale);
    EXPECT_EQ(y->Nullable, x->Nullable);
    EXPECT_EQ(y->LongData, x->LongData);
    EXPECT_EQ(y->Spare, x->Spare);
    EXPECT_EQ(y->DefaultValue, QString());
    EXPECT_FALSE(y->ModelOnly);
  }
  ASSERT_EQ(b->IndexList->size(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(b->IndexList->at(i)->IndexName, a->IndexList->at(i)->IndexName);
    EXPECT_EQ(b->IndexList->at(i)->Columns, a->IndexList->at(i)->Columns);
    EXPECT_EQ(b->IndexList->at(i)->Unique, a->IndexList->at(i)->Unique);
    EXPECT_EQ(b->IndexList->at(i)->Ascending, a->IndexList->at(i)->Ascending);
    EXPECT_EQ(b->IndexList->at(i)->Pages, a->IndexList->at(i)->Pages);
  }
  ASSERT_EQ(b->PKFieldList->size(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(b->PKFieldList->at(i)->PKFieldName, a->PKFieldList->at(i)->PKFieldName);
    EXPECT_EQ(b->PKFieldList->at(i)->KeyName, a->PKFieldList->at(i)->KeyName);
    EXPECT_EQ(b->PKFieldList->at(i)->KeySeq, a->PKFieldList->at(i)->KeySeq);
    EXPECT_EQ(b->PKFieldList->at(i)->FieldIndex, a->PKFieldList->at(i)->FieldIndex);
    EXPECT_FALSE(b->PKFieldList->at(i)->ModelOnly);
  }
  ASSERT_EQ(b->FKFieldList->size(), 1);
  EXPECT_EQ(b->FKFieldList->at(0)->PKTableOwner, QStringLiteral("sales"));
  EXPECT_EQ(b->FKFieldList->at(0)->PKTableName, QStringLiteral("customer"));
  EXPECT_EQ(b->FKFieldList->at(0)->PKColumnName, QStringLiteral("id"));
  EXPECT_EQ(b->FKFieldList->at(0)->FKColumnName, QStringLiteral("col0"));
  EXPECT_FALSE(b->FKFieldList->at(0)->ModelOnly);

  // The second record reads the same from where the first one ended.
  QBuffer buf;
  buf.setData(data);
  buf.open(QIODevice::ReadOnly);
  // The buffer starts at the second copy, so readDBTable has to work from the current position and
  // not from offset zero.
  buf.seek(one.size());
  TDBTable second(nullptr);
  EXPECT_EQ(second.readDBTable(buf), one.size());
  EXPECT_TRUE(buf.atEnd());
  EXPECT_EQ(second.getHolder()->FieldList->size(), 3);
}

TEST(TableRecord, TagsOfTheListRecords) {
  TDBTable table(nullptr);
  TDBTableHolder* h = table.getHolder();
  h->FieldList = new QList<TDBFields*>{new TDBFields};
  h->PKFieldList = new QList<TPKField*>{new TPKField};
  h->FieldList->first()->FieldName = QStringLiteral("c");
  h->PKFieldList->first()->PKFieldName = QStringLiteral("c");
  h->PKFieldList->first()->KeyName = QStringLiteral("k");
  // Only these names are set and every other value keeps its default, so the bytes below follow
  // from the defaults of TDBFields and TPKField.
  const QByteArray data = Write(table);
  // Column record: 401 ... 407 then 409, never 408.
  const QByteArray column = Int(401) + Text("c") + Int(402) + Text("") + Int(403) + Int(0) + Int(404) + Int(0) +
                            Int(405) + Int(0) + Int(406) + Int(0) + Int(407) + Int(0) + Int(409) + Int(0) + Int(410) +
                            Int(0) + Int(411) + Int(0);
  // The list count 1 comes right before the column's first tag; the record has no header of its
  // own.
  EXPECT_TRUE(data.contains(Int(1) + column));
  // Primary-key record: 491 before the key name and again before the key sequence.
  const QByteArray pk = Int(490) + Text("c") + Int(491) + Text("k") + Int(491) + Int(-1) + Int(492) + Int(-1);
  // The two -1 values are the default KeySeq and FieldIndex of a fresh TPKField, each following
  // its tag.
  EXPECT_TRUE(data.contains(Int(1) + pk));
}

// Builds the fixed part of a table record up to and including the kind, with the first and third
// tags open to change; Selected is stored as 2 and the kind as 0x105 so tests can see how the
// reader narrows them, and callers append the four counts.
QByteArray Header(qint32 firstTag = 300, qint32 remarksTag = 302) {
  return Int(firstTag) + Text("t") + Int(301) + Text("o") + Int(remarksTag) + Text("r") + Int(303) + Text("") +
         Int(304) + Text("") + Int(305) + Text("") + Int(306) + Int(0) + Int(307) + Int(2) + Int(308) + Int(0x105);
}

TEST(TableRecord, InnerTagsAreNotCheckedAndValuesAreCut) {
  // A wrong tag before the remarks, a flag stored as 2, a kind beyond 8 bits, negative counts.
  const QByteArray data = Header(300, 999) + Int(0) + Int(-3) + Int(0) + Int(-1);
  TDBTable t(nullptr);
  // Counts of -3 and -1 read as empty lists, not as failures.
  ASSERT_EQ(ReadInto(t, data), QString());
  const TDBTableHolder* h = t.getHolder();
  // The remarks are read although their tag is 999: only a record's first tag is checked, as the
  // failure test shows.
  EXPECT_EQ(h->Remarks, QStringLiteral("r"));
  // Any non-zero flag reads as true.
  EXPECT_TRUE(h->Selected);
  // Only the low 8 bits of 0x105 are kept: 0x105 & 0xFF = 5.
  EXPECT_EQ(h->Kind, qint8(5));
  EXPECT_TRUE(h->FieldList->isEmpty());
  EXPECT_TRUE(h->IndexList->isEmpty());

  // A column's 16-bit values keep their low 16 bits; a text with a zero byte ends there.
  const QByteArray column = Int(401) + Text(QByteArray("ab\0cd", 5)) + Int(0) + Text("int") + Int(0) + Int(7) +
                            Int(0) + Int(0x1FFFF) + Int(0) + Int(0x18000) + Int(0) + Int(9) + Int(0) + Int(-2) +
                            Int(0) + Int(5) + Int(0) + Int(0) + Int(0) + Int(42);
  TDBTable c(nullptr);
  // After the one column, zero counts for indexes, primary-key and foreign-key fields end the
  // record.
  ASSERT_EQ(ReadInto(c, Header() + Int(1) + column + Int(0) + Int(0) + Int(0)), QString());
  const TDBFields* f = c.getHolder()->FieldList->first();
  EXPECT_EQ(f->FieldName, QStringLiteral("ab"));
  EXPECT_EQ(f->SQLType, qint16(-1));
  EXPECT_EQ(f->CType, qint16(-32768));
  EXPECT_EQ(f->ibScale, qint16(-2));
  EXPECT_TRUE(f->Nullable);
  EXPECT_EQ(f->Spare, 42);
}

TEST(TableRecord, RecordsThatDoNotBeginAsExpectedFail) {
  // A debug log of this test's own.
  qputenv("KORVEL_PROGRAM_DIR", NewTmpDir(QStringLiteral("prog")).toUtf8());
  // The program paths are reset after the environment change so that the debug log opens in the
  // new directory.
  ResetProgramPaths();
  // With DebugMode on, each failed read also writes an ERROR line naming the reader and the tag it
  // found, while the exception text stays FormatError.
  DebugMode = true;
  OpenDebugLog();
  struct Case {
    const char* what;
    QByteArray data;
    QString logLine;
    // columnsKept is the number of columns FieldList holds after the failure, or -1 to skip that
    // check.
    int columnsKept;
  };
  // The bytes writeTDBFields produces for one column named x, starting with its tag 401.
  const QByteArray goodColumn = [] {
    TDBTable t(nullptr);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    TDBFields f;
    f.FieldName = QStringLiteral("x");
    t.writeTDBFields(b, &f);
    return b.data();
  }();
  QByteArray badColumn = goodColumn;
  // Overwrites the first four bytes, tag 401, with 402, so this copy starts with a wrong tag.
  qToLittleEndian<qint32>(402, badColumn.data());
  // Each case spoils only the first tag of one record kind: the table's 300 becomes 301, a second
  // column starts with 402, and the index, primary-key and foreign-key records start with 451, 7
  // and 476; in the column case the first, good column stays in FieldList.
  const Case cases[] = {
      {"table", Header(301), QStringLiteral("ERROR: Inside TDBTable::readDBTable, expected field is table name, but found 301. Cannot continue"), -1},
      {"column", Header() + Int(2) + goodColumn + badColumn,
       QStringLiteral("ERROR: Inside TDBTable::readTDBFields, expected field is FIELD_NAME, but found 402. Cannot continue"), 1},
      {"index", Header() + Int(0) + Int(1) + Int(451) + Text("") + Int(0) + Text("") + Int(0) + Int(0) + Int(0) + Int(0) + Int(0) + Int(0),
       QStringLiteral("ERROR: Inside TDBTable::readTDBIndex, expected field is index name, but found 451. Cannot continue"), 0},
      {"pk", Header() + Int(0) + Int(0) + Int(1) + Int(7) + Text("") + Int(0) + Text("") + Int(0) + Int(0) + Int(0) + Int(0),
       QStringLiteral("ERROR: Inside TDBTable::readTPKField, expected field is PKFieldName, but found 7. Cannot continue"), 0},
      {"fk", Header() + Int(0) + Int(0) + Int(0) + Int(1) + Int(476) + Text("") + Int(0) + Text("") + Int(0) + Text("") + Int(0) + Text(""),
       QStringLiteral("ERROR: Inside TDBTable::readTFKField, expected field is table owner name, but found 476. Cannot continue"), 0},
  };
  for (const Case& c : cases) {
    TDBTable t(nullptr);
    EXPECT_EQ(ReadInto(t, c.data), FormatError) << c.what;
    if (c.columnsKept >= 0) {
      ASSERT_TRUE(t.getHolder()->FieldList) << c.what;
      EXPECT_EQ(t.getHolder()->FieldList->size(), c.columnsKept) << c.what;
    }
    // The log is reopened for every case and grows across them, so each check looks for its line
    // anywhere in the file.
    QFile log(DebugLogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << c.what;
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(c.logLine)) << c.what;
  }
  // Closes the log and turns debug mode off so later tests run without them.
  CloseDebugLog();
  DebugMode = false;
}

TEST(TableRecord, HostileCountsAndLengthsFailWithoutReadingPastTheEnd) {
  TDBTable table(nullptr);
  FillSample(table.getHolder());
  const QByteArray whole = Write(table);
  // Every cut of a good record is a malformed file, never a crash or a read beyond the data.
  for (int cut = 0; cut < whole.size(); ++cut) {
    TDBTable t(nullptr);
    // Every prefix, from empty up to one byte short, must fail with the same message.
    EXPECT_EQ(ReadInto(t, whole.left(cut)), FormatError) << "cut at " << cut;
  }
  // Each case claims more than the data holds: a name length near 2^31 before 64 bytes, a length
  // of 100 before 99 bytes, a column count near 2^31, 1000 indexes in 1000 zero bytes, and a
  // column name of 0x40000000 bytes.
  const struct {
    const char* what;
    QByteArray data;
  } cases[] = {
      {"huge name length", Int(300) + Int(0x7FFFFFFF) + QByteArray(64, 'x')},
      {"name longer than the rest", Int(300) + Int(100) + QByteArray(99, 'x')},
      {"huge column count", Header() + Int(0x7FFFFFFF) + QByteArray(200, '\0')},
      {"index count beyond the data", Header() + Int(0) + Int(1000) + QByteArray(1000, '\0')},
      {"huge column name", Header() + Int(1) + Int(401) + Int(0x40000000) + QByteArray(100, 'x')},
  };
  for (const auto& c : cases) {
    TDBTable t(nullptr);
    EXPECT_EQ(ReadInto(t, c.data), FormatError) << c.what;
  }
}

} // namespace
