// CREATE TABLE for result columns: the type a driver's type list gives a column, with the
// fallback chain when it lists no usable row; names cased, cut, told apart and quoted as the
// driver asks; size suffixes; and the statements generated for real result sets run on both drivers.
#include "core/DeclaredTypes.h"
#include "core/SqlScript.h"
#include "core/Tdbobjects.h"
#include "export/Createtablegen.h"
#include "export/Xferdata.h"
#include "support/ExactValues.h"
#include "support/HostileNames.h"
#include "test_script_shared.h"

#include <QRegularExpression>
#include <QScopeGuard>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Builds one row as a driver's type list gives it: name, SQL type code, create-parameter text,
// column size and the auto-unique flag. By default a row has no parameters, size 0 and is not
// auto-unique.
TDBTypeInfo Row(const char* name, qint16 sqlType, const char* params = "", qint32 size = 0, qint16 autoUnique = 0) {
  TDBTypeInfo t;
  t.typeName = QString::fromLatin1(name);
  t.sqlType = sqlType;
  t.createParams = QString::fromLatin1(params);
  t.columnSize = size;
  t.autoUnique = autoUnique;
  return t;
}

// Wraps a type list in a target driver. The identifier case defaults to 3, which leaves names
// uncased in the cases below. A name maximum of 0 leaves names uncut. Owners are off unless a test
// sets usesOwners after the call.
TTargetDriver Driver(QList<TDBTypeInfo> types, const QString& quote = QStringLiteral("\""), qint16 identifierCase = 3,
                     quint16 maxColumn = 0, quint16 maxTable = 0) {
  TTargetDriver d;
  d.typeList = std::move(types);
  d.dialect.quoteChar = quote;
  d.dialect.identifierCase = identifierCase;
  d.dialect.usesOwners = false;
  d.maxColumnNameLen = maxColumn;
  d.maxTableNameLen = maxTable;
  return d;
}

// Result columns that free themselves.
struct TColumns {
  // The fields are owned here and deleted by the destructor. The implicit copy would share the
  // pointers, so a TColumns holding fields must not be copied.
  QList<TDBFields*> list;
  ~TColumns() { qDeleteAll(list); }
  // Returns *this so that calls chain. displaySize goes to Size, precision to cbPrecision and
  // digits to ibScale: these are the three values the size suffix is read from.
  TColumns& add(const char* name, qint16 sqlType, qint32 displaySize = 10, qint32 precision = 0, qint16 digits = 0) {
    auto* f = new TDBFields;
    f->FieldName = QString::fromUtf8(name);
    f->SQLType = sqlType;
    f->Size = displaySize;
    f->cbPrecision = precision;
    f->ibScale = digits;
    list << f;
    return *this;
  }
};

// Every type the chain may try, one row each, so that a case can drop the ones it lacks.
const QList<TDBTypeInfo> AllTypes = {
    Row("char", SQL_CHAR, "length", 255),        Row("varchar", SQL_VARCHAR, "length", 255),
    Row("longvarchar", SQL_LONGVARCHAR),          Row("numeric", SQL_NUMERIC, "precision,scale", 38),
    Row("decimal", SQL_DECIMAL, "precision,scale", 38), Row("real", SQL_REAL),
    Row("float", SQL_FLOAT),                     Row("double", SQL_DOUBLE),
    Row("integer", SQL_INTEGER),                 Row("bigint", SQL_BIGINT),
    Row("smallint", SQL_SMALLINT),               Row("tinyint", SQL_TINYINT),
    Row("bit", SQL_BIT),                         Row("date", SQL_DATE),
    Row("time", SQL_TIME),                       Row("timestamp", SQL_TIMESTAMP),
    Row("binary", SQL_BINARY),                   Row("varbinary", SQL_VARBINARY),
    Row("longvarbinary", SQL_LONGVARBINARY),
};

// Keeps AllTypes' order, not the order of names. A name missing from AllTypes adds nothing.
QList<TDBTypeInfo> Only(const QStringList& names) {
  QList<TDBTypeInfo> out;
  for (const TDBTypeInfo& t : AllTypes)
    if (names.contains(t.typeName))
      out << t;
  return out;
}

// The complement of Only: every AllTypes row whose name is not listed.
QList<TDBTypeInfo> AllBut(const QStringList& names) {
  QList<TDBTypeInfo> out;
  for (const TDBTypeInfo& t : AllTypes)
    if (!names.contains(t.typeName))
      out << t;
  return out;
}

} // namespace

// Each case gives a column's SQL type and a type list, and expects the chosen row's name, or
// "Not_supported" once the chain runs out. For example, INTEGER against numeric, decimal, real and
// char: integer and bigint are absent, so numeric is taken.
TEST(CreateTableTypes, FallbackChain) {
  struct TCase {
    const char* what;
    qint16 sqlType;
    QList<TDBTypeInfo> types;
    const char* expected;
  };
  // A lone auto-unique INTEGER row. It is taken only where no plain integer row is listed (the
  // next two cases).
  const QList<TDBTypeInfo> integerAutoOnly = {Row("serial", SQL_INTEGER, "", 10, 1)};
  const QList<TCase> cases = {
      {"a listed type is taken", SQL_INTEGER, AllTypes, "integer"},
      // A type marked auto-unique holds the values of a column that is not the new table's key (the
      // statement makes no key): it is taken before another type.
      {"INTEGER whose only row is auto-unique: that row", SQL_INTEGER, integerAutoOnly + AllBut({"integer"}), "serial"},
      {"a row that is not auto-unique before one that is", SQL_INTEGER, integerAutoOnly + AllTypes, "integer"},
      {"INTEGER without INTEGER: BIGINT first", SQL_INTEGER, AllBut({"integer"}), "bigint"},
      {"... then NUMERIC", SQL_INTEGER, Only({"numeric", "decimal", "real", "char"}), "numeric"},
      {"... then DECIMAL", SQL_INTEGER, Only({"decimal", "real", "float", "char"}), "decimal"},
      {"... then REAL", SQL_INTEGER, Only({"real", "float", "double", "char"}), "real"},
      {"... then FLOAT", SQL_INTEGER, Only({"float", "double", "char"}), "float"},
      {"... then DOUBLE", SQL_INTEGER, Only({"double", "char", "varchar"}), "double"},
      {"... then CHAR", SQL_INTEGER, Only({"char", "varchar", "longvarchar"}), "char"},
      {"... then VARCHAR", SQL_INTEGER, Only({"varchar", "longvarchar"}), "varchar"},
      {"... then LONGVARCHAR", SQL_INTEGER, Only({"longvarchar"}), "longvarchar"},
      {"... else nothing", SQL_INTEGER, Only({"date", "binary"}), "Not_supported"},
      {"NUMERIC without NUMERIC, DECIMAL and REAL: FLOAT", SQL_NUMERIC, Only({"float", "double", "char"}), "float"},
      {"NUMERIC without FLOAT either: DOUBLE", SQL_NUMERIC, Only({"double", "char"}), "double"},
      {"DOUBLE without DOUBLE: FLOAT", SQL_DOUBLE, Only({"float", "char"}), "float"},
      {"DATE without DATE: TIMESTAMP", SQL_DATE, Only({"timestamp", "char"}), "timestamp"},
      {"DATE without TIMESTAMP: CHAR", SQL_DATE, Only({"char", "varchar"}), "char"},
      {"TIME without TIME: TIMESTAMP", SQL_TIME, Only({"timestamp"}), "timestamp"},
      {"BIT: TINYINT, SMALLINT, INTEGER", SQL_BIT, Only({"integer"}), "integer"},
      {"BINARY without binary types: CHAR", SQL_BINARY, Only({"char", "varchar", "longvarchar"}), "char"},
      {"... else VARCHAR", SQL_BINARY, Only({"varchar", "longvarchar"}), "varchar"},
      {"... else LONGVARCHAR", SQL_BINARY, Only({"longvarchar"}), "longvarchar"},
      {"BINARY: VARBINARY first", SQL_BINARY, Only({"varbinary", "longvarbinary", "char"}), "varbinary"},
      {"a VARCHAR chain that stops", SQL_VARCHAR, Only({"numeric", "integer"}), "Not_supported"},
      {"a code the chain does not know", SQL_GUID, AllTypes, "Not_supported"},
      {"a wide VARCHAR on a driver without wide types", SQL_WVARCHAR, Only({"varchar", "char"}), "varchar"},
      {"a wide LONGVARCHAR", SQL_WLONGVARCHAR, Only({"longvarchar"}), "longvarchar"},
      {"an ODBC 3 date on a driver with ODBC 2 codes", SQL_TYPE_DATE, Only({"timestamp"}), "timestamp"},
      {"the first usable row of a type wins", SQL_VARCHAR,
       {Row("varchar_auto", SQL_VARCHAR, "", 0, 1), Row("nvarchar", SQL_VARCHAR), Row("varchar2", SQL_VARCHAR)}, "nvarchar"},
  };
  // Each case gets a generator built on its own list. flags and size start at -1 so that an unset
  // value would show.
  for (const TCase& c : cases) {
    TCreateTableGenerator g(Driver(c.types));
    int flags = -1;
    qint32 size = -1;
    EXPECT_EQ(g.GetTypeName(c.sqlType, flags, size), QString::fromLatin1(c.expected)) << c.what;
  }
}

// Flags come from a row's create-parameter text, in either case of letters: a length ("Max.
// Length") gives ParamLength, "precision,scale" gives both precision and scale, and "precision"
// gives precision alone. Size is the row's column size. A row without parameters, and a type with
// no row at all (SQL_GUID), set both to 0.
TEST(CreateTableTypes, FlagsAndSizeOfTheChosenRow) {
  TCreateTableGenerator g(Driver({Row("varchar", SQL_VARCHAR, "Max. Length", 255), Row("numeric", SQL_NUMERIC, "precision,scale", 38),
                                  Row("float", SQL_FLOAT, "precision", 53), Row("date", SQL_DATE)}));
  struct TCase {
    qint16 type;
    int flags;
    qint32 size;
  };
  for (const TCase& c : {TCase{SQL_VARCHAR, TCreateTableGenerator::ParamLength, 255},
                         TCase{SQL_NUMERIC, TCreateTableGenerator::ParamPrecision | TCreateTableGenerator::ParamScale, 38},
                         TCase{SQL_FLOAT, TCreateTableGenerator::ParamPrecision, 53}, TCase{SQL_DATE, 0, 0},
                         TCase{SQL_GUID, 0, 0}}) {
    int flags = -1;
    qint32 size = -1;
    g.GetTypeName(c.type, flags, size);
    EXPECT_EQ(flags, c.flags) << c.type;
    EXPECT_EQ(size, c.size) << c.type;
  }
}

// Integers take the int4 row. name takes varchar(40) from its display size, not the row's 255.
// amount takes precision 12 and digits 2, while its display size of 14 goes unused. The SQL_GUID
// column, which the chain does not support, comes out as varchar of its display size, 36.
TEST(CreateTableStatement, LayoutOfTheStatement) {
  TCreateTableGenerator g(Driver({Row("varchar", SQL_VARCHAR, "max. length", 255), Row("numeric", SQL_NUMERIC, "precision,scale", 38),
                                  Row("float", SQL_FLOAT, "precision", 53), Row("int4", SQL_INTEGER), Row("date", SQL_DATE)}));
  TColumns cols;
  cols.add("id", SQL_INTEGER)
      .add("name", SQL_VARCHAR, 40)
      .add("amount", SQL_NUMERIC, 14, 12, 2)
      .add("ratio", SQL_FLOAT, 24, 53)
      .add("born", SQL_DATE, 10)
      .add("a_name_of_exactly_thirty_chars", SQL_VARCHAR, 300)
      .add("blob", SQL_GUID, 36);
  // Each column line is a tab, then the name padded to 24 characters, then one blank and the type.
  // A longer name gets just the one blank. Every line but the last ends in ", " and CRLF, and ")"
  // stands on a line of its own.
  const QString expected = QStringLiteral(
      "create table people (\r\n"
      "\tid                       int4, \r\n"
      "\tname                     varchar(40), \r\n"
      "\tamount                   numeric(12, 2), \r\n"
      "\tratio                    float(53), \r\n"
      "\tborn                     date, \r\n"
      "\ta_name_of_exactly_thirty_chars varchar(300), \r\n"
      "\tblob                     varchar(36)\r\n"
      ")");
  // The table name's surrounding blanks are dropped: "  people " becomes people.
  EXPECT_EQ(g.generate(QStringLiteral("  people "), cols.list), expected);
}

// Every row is listed as SQL_VARCHAR, so the case's one row is always the one chosen. Only its
// create parameters and size then decide the suffix.
TEST(CreateTableStatement, SizeSuffixes) {
  struct TCase {
    const char* what;
    TDBTypeInfo type;
    qint32 display, precision;
    qint16 digits;
    const char* expected;
  };
  const QList<TCase> cases = {
      {"length: the display size when smaller", Row("varchar", SQL_VARCHAR, "length", 255), 40, 0, 0, "varchar(40)"},
      {"length: the column's own, past the type's listed size", Row("varchar", SQL_VARCHAR, "length", 20), 40, 0, 0,
       "varchar(40)"},
      {"length: a display size of zero", Row("varchar", SQL_VARCHAR, "length", 255), 0, 0, 0, "varchar"},
      {"length: an unknown display size", Row("varchar", SQL_VARCHAR, "length", 255), SQL_NO_TOTAL, 0, 0, "varchar"},
      {"length: a type size below zero", Row("bytea", SQL_VARCHAR, "length", -4), 40, 0, 0, "bytea"},
      {"scale: precision and digits", Row("numeric", SQL_VARCHAR, "precision,scale", 38), 14, 12, 2, "numeric(12, 2)"},
      {"scale: an unknown precision", Row("numeric", SQL_VARCHAR, "precision,scale", 38), 14, 0, 2, "numeric"},
      {"precision alone", Row("float", SQL_VARCHAR, "precision", 53), 24, 53, 0, "float(53)"},
      {"no create parameters", Row("text", SQL_VARCHAR), 40, 10, 2, "text"},
  };
  for (const TCase& c : cases) {
    // With no quote character, the column c is written bare.
    TCreateTableGenerator g(Driver({c.type}, QString()));
    TColumns cols;
    cols.add("c", SQL_VARCHAR, c.display, c.precision, c.digits);
    // The expected line pads "c" with 24 blanks, the same 25-character name field as in
    // LayoutOfTheStatement.
    EXPECT_EQ(g.generate(QStringLiteral("t"), cols.list),
              QStringLiteral("create table t (\r\n\tc                        %1\r\n)").arg(QString::fromLatin1(c.expected)))
        << c.what;
  }
}

// The type and size a result column gets from type lists as real drivers give them.
TEST(CreateTableTypes, ColumnsKeepTheirTypesAndPrecision) {
  // Every number type auto-unique, an approximate type that names a scale, date-time types that
  // take their fraction digits, text types of several sizes (MariaDB's list, in part, with the create
  // parameter of DATETIME and TIME that the generator adds to it).
  const QList<TDBTypeInfo> maria = {
      Row("TINYINT", SQL_TINYINT, "", 3, 1),          Row("BIGINT", SQL_BIGINT, "", 19, 1),
      Row("LONG VARCHAR", SQL_LONGVARCHAR, "", 16777215), Row("LONGTEXT", SQL_LONGVARCHAR, "", 2147483647),
      Row("TEXT", SQL_LONGVARCHAR, "", 65535),         Row("CHAR", SQL_CHAR, "length", 255),
      Row("DECIMAL", SQL_DECIMAL, "precision,scale", 65, 1), Row("INTEGER", SQL_INTEGER, "", 10, 1),
      Row("INTEGER UNSIGNED", SQL_INTEGER, "", 10, 1), Row("FLOAT", SQL_FLOAT, "precision,scale", 10, 1),
      Row("DOUBLE", SQL_DOUBLE, "precision,scale", 17, 1), Row("VARCHAR", SQL_VARCHAR, "length", 255),
      Row("DATE", SQL_TYPE_DATE, "", 10),              Row("TIME", SQL_TYPE_TIME, "scale", 8),
      Row("DATETIME", SQL_TYPE_TIMESTAMP, "scale", 16), Row("TIMESTAMP", SQL_TYPE_TIMESTAMP, "scale", 16),
  };
  // NUMERIC listed as a DOUBLE, no DECIMAL (SQLite's list, in part).
  const QList<TDBTypeInfo> sqlite = {Row("integer", SQL_INTEGER, "", 9), Row("double", SQL_DOUBLE, "", 15),
                                     Row("numeric", SQL_DOUBLE, "", 15), Row("varchar", SQL_VARCHAR, "length", 255),
                                     Row("timestamp", SQL_TYPE_TIMESTAMP, "", 32)};
  // Each case names the type list it runs against, the source's type name, and the expected type
  // with its suffix.
  struct TCase {
    const char* what;
    const QList<TDBTypeInfo>* types;
    const char* typeName;
    qint16 sqlType;
    // add at 578 sets this one value as both the display size and the precision.
    qint32 size; // display size and precision
    qint16 digits;
    const char* expected;
  };
  const QList<TCase> cases = {
      {"an integer where every number type is auto-unique", &maria, "integer", SQL_INTEGER, 10, 0, "INTEGER"},
      {"an unsigned integer where every number type is auto-unique: its own type", &maria, "integer unsigned",
       SQL_INTEGER, 10, 0, "INTEGER UNSIGNED"},
      {"a big integer", &maria, "bigint", SQL_BIGINT, 20, 0, "BIGINT"},
      {"a decimal keeps precision and scale", &maria, "decimal", SQL_DECIMAL, 10, 2, "DECIMAL(10, 2)"},
      {"a double takes no scale", &maria, "double", SQL_DOUBLE, 15, 0, "DOUBLE"},
      {"a float: the FLOAT row, no scale", &maria, "float", SQL_REAL, 7, 0, "FLOAT"},
      {"microseconds: the fraction digits", &maria, "datetime", SQL_TYPE_TIMESTAMP, 26, 6, "DATETIME(6)"},
      {"no fraction digits: no size", &maria, "datetime", SQL_TYPE_TIMESTAMP, 19, 0, "DATETIME"},
      {"a time of milliseconds", &maria, "time", SQL_TYPE_TIME, 12, 3, "TIME(3)"},
      {"a text of 1 GB: a type that holds it", &maria, "text", SQL_LONGVARCHAR, 1073741823, 0, "LONGTEXT"},
      {"a text of 64 KB: its own type", &maria, "text", SQL_LONGVARCHAR, 65535, 0, "TEXT"},
      {"a text of 64 KB of a type not listed: the first type that holds it", &maria, "clob", SQL_LONGVARCHAR, 65535,
       0, "LONG VARCHAR"},
      {"NUMERIC described as a DOUBLE: the driver's NUMERIC", &sqlite, "numeric", SQL_DOUBLE, 10, 0, "numeric"},
      {"a DOUBLE stays DOUBLE", &sqlite, "double", SQL_DOUBLE, 54, 0, "double"},
      {"a type name the driver does not list: by SQL type", &sqlite, "REAL", SQL_DOUBLE, 54, 0, "double"},
      {"a date-time type without a parameter", &sqlite, "timestamp", SQL_TYPE_TIMESTAMP, 32, 3, "timestamp"},
  };
  // The source's type name is matched against the listed names, in any case of letters, before the
  // SQL type is used. "integer unsigned" therefore gets INTEGER UNSIGNED, although INTEGER is also
  // an auto-unique SQL_INTEGER row. A name not listed, such as REAL, falls back to the SQL type.
  for (const TCase& c : cases) {
    TCreateTableGenerator g(Driver(*c.types, QString()));
    TColumns cols;
    cols.add("c", c.sqlType, c.size, c.size, c.digits);
    // TypeName is set after add, because add takes no type name.
    cols.list.first()->TypeName = QString::fromLatin1(c.typeName);
    EXPECT_EQ(g.generate(QStringLiteral("t"), cols.list),
              QStringLiteral("create table t (\r\n\tc                        %1\r\n)").arg(QString::fromLatin1(c.expected)))
        << c.what;
  }
}

// FixColumnName gives a column's name as the statement writes it: cased, cut to the maximum,
// suffixed with its index where it matches an earlier name in any case, and quoted only where
// needed. Worked case with a maximum of 5: "abc😀e" cuts to "abc😀" and meets the second name.
// Appending index 2 would give six units, so the whole pair is dropped, leaving "abc2".
TEST(CreateTableNames, CaseCutSuffixAndQuote) {
  struct TCase {
    const char* what;
    QString quote;
    qint16 identifierCase;
    quint16 maxColumn;
    QStringList names;
    QStringList expected;
  };
  const QString q = QStringLiteral("\"");
  const QList<TCase> cases = {
      {"no quote character: bare names", QString(), 3, 0, {"Id", "Name"}, {"Id", "Name"}},
      {"upper-case driver: cased, plain names bare", q, SQL_IC_UPPER, 0, {"Id", "naMe"}, {"ID", "NAME"}},
      {"lower-case driver: cased, plain names bare", q, SQL_IC_LOWER, 0, {"Id", "naMe"}, {"id", "name"}},
      {"case-sensitive driver: unchanged", q, SQL_IC_SENSITIVE, 0, {"Id", "naMe"}, {"Id", "naMe"}},
      {"a keyword, a blank, a line break are quoted", q, SQL_IC_LOWER, 0, {"select", "a b", "a\nb; drop table victim; --"},
       {"\"select\"", "\"a b\"", "\"a\nb; drop table victim; --\""}},
      {"long names alike: the second ends in its index", QString(), 3, 10,
       {"customer_name_first", "customer_name_last"}, {"customer_n", "customer_1"}},
      {"an index of two digits keeps within the maximum", QString(), 3, 6,
       {"abcdefgh", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "abcdefxy"}, {"abcdef", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "abcd11"}},
      {"a character of two UTF-16 units is never cut in half", QString(), 3, 5,
       {QStringLiteral("abcd\U0001F600x"), QStringLiteral("abc\U0001F600d"), QStringLiteral("abc\U0001F600e")},
       {QStringLiteral("abcd"), QStringLiteral("abc\U0001F600"), QStringLiteral("abc2")}},
      {"no maximum: never cut", QString(), 3, 0,
       {QString(200, u'x')}, {QString(200, u'x')}},
      {"the same name twice", QString(), 3, 0, {"a", "A", "b"}, {"a", "A1", "b"}},
      {"an index already taken", QString(), 3, 0, {"a", "a1", "a"}, {"a", "a1", "a2"}},
      {"a quote inside a name", q, 3, 0, {"say \"hi\""}, {"\"say \"\"hi\"\"\""}},
      {"a dot is part of a column name", q, 3, 0, {"a.b"}, {"\"a.b\""}},
  };
  // Each case builds its own driver from AllTypes with the case's quote, identifier case and
  // column maximum.
  for (const TCase& c : cases) {
    TTargetDriver d = Driver(AllTypes, c.quote, c.identifierCase, c.maxColumn);
    // Owners are on, yet "a.b" is still quoted as one column name.
    d.dialect.usesOwners = true;
    TCreateTableGenerator g(d);
    TColumns cols;
    for (const QString& n : c.names)
      cols.add(n.toUtf8().constData(), SQL_INTEGER);
    QStringList got;
    // The whole column list is passed with each index, so that a name is compared with the columns
    // before it. For example, "customer_name_last" cuts to "customer_n", meets column 0, and its
    // last character gives way to its index: "customer_1".
    for (int i = 0; i < c.names.size(); ++i)
      got << g.FixColumnName(c.names.at(i), i, cols.list);
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(CreateTableNames, OneColumnAndTheTableName) {
  // The table name maximum is 8.
  TTargetDriver d = Driver(AllTypes, QStringLiteral("\""), 3, 0, 8);
  d.dialect.usesOwners = true;
  TCreateTableGenerator g(d);
  TColumns cols;
  cols.add("only", SQL_INTEGER);
  // Prompts are cleared before each generate, so that AskedTexts holds that call's prompts only.
  Prompts().Clear();
  // The owner "sales" is kept whole; only "monthly_totals" is cut to 8 characters, giving
  // "monthly_". The column comes out quoted as "only".
  EXPECT_EQ(g.generate(QStringLiteral("sales.monthly_totals"), cols.list),
            QStringLiteral("create table sales.monthly_ (\r\n\t\"only\"                   integer\r\n)"))
      << "owner and table quoted apart; the table's own name cut to the maximum";
  ASSERT_EQ(Prompts().AskedTexts(), QStringList{QStringLiteral(
                "Length for the table name you specified was greater than what is allowed. The name has been truncated to: "
                "sales.monthly_")});
  Prompts().Clear();
  // With a maximum of 8, "monthly" takes 7 units and the next character takes two, so the cut
  // stops at 7.
  EXPECT_TRUE(g.generate(QStringLiteral("monthly\U0001F600s"), cols.list).startsWith(QStringLiteral("create table monthly (")))
      << "a character of two UTF-16 units is never cut in half";
  Prompts().Clear();
  g.generate(QStringLiteral("short"), cols.list);
  // A name within the maximum prompts nothing.
  EXPECT_TRUE(Prompts().Asked().isEmpty());
  // Owner and table given apart: a "." in either is part of that name.
  d.maxTableNameLen = 0;
  // A new generator is built on d now that it has no table maximum. This overload takes the owner
  // and the table apart and quotes each as a whole.
  EXPECT_EQ(TCreateTableGenerator(d).generate(QStringLiteral("my.s"), QStringLiteral("v1.2"), cols.list),
            QStringLiteral("create table \"my.s\".\"v1.2\" (\r\n\t\"only\"                   integer\r\n)"));
}

// The statement for the columns of real result sets runs on the driver it was generated for.
class CreateTableRuns : public ::testing::TestWithParam<bool> {
protected:
  // True runs on PostgreSQL behind KORVEL_REQUIRE_PG; false runs on SQLite. Each test opens a
  // database through OpenTestDb under "ctg".
  void SetUp() override {
    if (GetParam())
      KORVEL_REQUIRE_PG();
    ASSERT_TRUE(OpenTestDb(t, GetParam(), QStringLiteral("ctg")));
  }
  void TearDown() override { CloseTestDb(t); }
  TTestDb t;
};

// The parameter gives each test's name a PostgreSQL or SQLite suffix.
INSTANTIATE_TEST_SUITE_P(Drivers, CreateTableRuns, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return std::string(i.param ? "PostgreSQL" : "SQLite"); });

// The source has 11 columns. The select adds id again, a mixed-case alias and an untyped
// expression, making 14. The second id is column 11, so the copy names it id11.
TEST_P(CreateTableRuns, GeneratedStatementRuns) {
  TDirectDB* db = t.db.get();
  // The binary and flag columns take each server's own type names.
  const QString binary = t.pg ? QStringLiteral("bytea") : QStringLiteral("blob");
  const QString flag = t.pg ? QStringLiteral("boolean") : QStringLiteral("bit");
  ASSERT_TRUE(Exec(db, QStringLiteral("create table %1 (id integer, name varchar(40), memo text, born date, "
                                      "seen timestamp, amount numeric(12,2), ratio double precision, small smallint, "
                                      "big bigint, flag %2, data %3)")
                           .arg(t.T(QStringLiteral("src")), flag, binary)));
  // Two columns of one name, a name in mixed case, an expression without a declared type.
  ASSERT_TRUE(db->ExecSQL(QStringLiteral("select s.*, id, name as \"Mixed Case\", 1 + 1 as two from %1 s").arg(t.T(QStringLiteral("src")))));
  // The fields are read from the live result and then belong to the test, which frees them once
  // the statement is generated.
  QList<TDBFields*> fields;
  db->GetResultColumns(&fields);
  db->CloseCursor();
  ASSERT_EQ(fields.size(), 14);
  TCreateTableGenerator g(db);
  const QString sql = g.generate(t.T(QStringLiteral("copy")), fields);
  qDeleteAll(fields);
  // A column the chain could not type would write Not_supported and make the statement fail. This
  // check names that cause before the run.
  EXPECT_FALSE(sql.contains(QStringLiteral("Not_supported"))) << sql.toStdString();
  ASSERT_TRUE(Exec(db, sql)) << sql.toStdString();
  QStringList names;
  ASSERT_TRUE(db->getColumnNames(t.T(QStringLiteral("copy")), &names));
  EXPECT_EQ(names.size(), 14) << names.join(u',').toStdString();
  EXPECT_TRUE(names.contains(QStringLiteral("id11"))) << names.join(u',').toStdString();
}

// Every awkward name of the shared table as the table (owner and name given apart) and as a column:
// the statement creates exactly that table, with exactly those columns, and nothing else runs.
TEST_P(CreateTableRuns, AwkwardNamesCreateThatTableAndNothingElse) {
  // The shared awkward names come from hostile::Names, each with a name and a label.
  TDirectDB* db = t.db.get();
  // victim is created first. The table listing at the end shows whether any generated statement
  // dropped or added a table.
  ASSERT_TRUE(Exec(db, QStringLiteral("create table %1 (id integer)").arg(t.T(QStringLiteral("victim")))));
  TCreateTableGenerator g(db);
  for (const auto& c : hostile::Names()) {
    QList<TDBFields*> fields;
    for (const QString& n : {c.name, QStringLiteral("plain")}) {
      auto* f = new TDBFields;
      f->FieldName = n;
      f->SQLType = SQL_INTEGER;
      fields << f;
    }
    // The owner is the test's schema and the table is the awkward name itself. Each table has two
    // integer columns: the awkward name and "plain".
    const QString sql = g.generate(t.schema, c.name, fields);
    // Read before the fields are freed. This is what the columns must be called once the table
    // exists.
    const QStringList columns = g.FixedColumnNames(fields); // cased as the driver folds names
    qDeleteAll(fields);
    ASSERT_TRUE(Exec(db, sql)) << c.label << "\n" << sql.toStdString();
    QStringList names;
    ASSERT_TRUE(db->getColumnNames(t.schema, c.name, &names)) << c.label;
    EXPECT_EQ(names, columns) << c.label << "\n" << sql.toStdString();
  }
  TDBTableCollection tables;
  // The schema must then hold exactly victim plus one table for each awkward name.
  ASSERT_TRUE(db->FillTableCollection(KindTable, &tables, t.schema, QString()));
  QStringList got, expected{QStringLiteral("victim")};
  for (const TDBTable* table : tables.items)
    got << table->getHolder()->TableName;
  for (const auto& c : hostile::Names())
    expected << c.name;
  got.sort();
  expected.sort();
  EXPECT_EQ(got, expected);
}

namespace {

// Runs every statement of a generated script (cut at its terminator lines).
::testing::AssertionResult RunScript(TDirectDB* db, const QString& script) {
  // The script is cut into statements at its GO lines.
  TStatementSplitter split(script, QStringLiteral("GO"), true, false);
  for (QString stmt; split.next(stmt);) {
    // Statements that are only comments or blanks are skipped, not run.
    if (RemoveSqlComments(stmt, true, true).trimmed().isEmpty())
      continue;
    // The first statement that fails ends the run, and its failure message is returned.
    if (auto r = Exec(db, stmt); !r)
      return r;
  }
  return ::testing::AssertionSuccess();
}

} // namespace

// An INSERT script headed by its CREATE TABLE, run back: the copy holds the source's values as they
// were (an exact number stays exact: 20 does not come back as 20.0).
TEST_P(CreateTableRuns, ScriptWithItsCreateTableCopiesTheValuesExactly) {
  // The copy is compared with the source row by row, by id.
  TDirectDB* db = t.db.get();
  const QString src = t.T(QStringLiteral("src"));
  // A numeric without precision keeps every digit (psqlODBC describes it as numeric(28,6)).
  ASSERT_TRUE(Exec(db, QStringLiteral("create table %1 (id integer, amount numeric(10,2), big bigint, ratio double precision, "
                                      "name varchar(20), exact numeric)").arg(src)));
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a bigint read through a double
  // would come back changed. 1e-30 and 0.1234567 test the numeric column without precision.
  ASSERT_TRUE(Exec(db, QStringLiteral("insert into %1 values (1, 20, 9007199254740993, 0.1, 'a', 1e-30), "
                                      "(2, 20.5, -5, 1.5, 'b', 0.1234567), (3, 12345678.91, 0, -2.25, NULL, NULL)").arg(src)));
  // CreateTable on makes the script start with the CREATE TABLE for the query's columns, naming
  // the table given by SetTableName.
  TExportToScript settings;
  settings.SetQuery(QStringLiteral("select * from %1").arg(src));
  settings.SetTableName(t.T(QStringLiteral("copy")));
  settings.SetCreateTable(true);
  TLineList lines;
  GenerateInsertScript(settings, db, lines, nullptr);
  ASSERT_TRUE(RunScript(db, lines.Text())) << lines.Text().toStdString();
  // The rows read back as bytes must match the source's, so 20 must not come back as 20.0.
  EXPECT_EQ(ReadRows(db, QStringLiteral("select * from %1 order by id").arg(t.T(QStringLiteral("copy")))),
            ReadRows(db, QStringLiteral("select * from %1 order by id").arg(src)))
      << lines.Text().toStdString();
}

// A table name typed as owner and name: the CREATE TABLE and every INSERT of the script name the
// same table, and no other is made.
TEST_P(CreateTableRuns, ScriptWithItsCreateTableFillsTheTableItCreates) {
  TDirectDB* db = t.db.get();
  ASSERT_TRUE(Exec(db, QStringLiteral("create table %1 (id integer, name varchar(20))").arg(t.T(QStringLiteral("src")))));
  ASSERT_TRUE(Exec(db, QStringLiteral("insert into %1 values (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd')").arg(t.T(QStringLiteral("src")))));
  // PostgreSQL reads the text before the dot as the owner; SQLite, which has none, as part of the name.
  const QString typed = (t.pg ? t.schema : QStringLiteral("sales")) + QStringLiteral(".orders");
  TExportToScript settings;
  settings.SetQuery(QStringLiteral("select * from %1").arg(t.T(QStringLiteral("src"))));
  settings.SetTableName(typed);
  settings.SetCreateTable(true);
  TLineList lines;
  GenerateInsertScript(settings, db, lines, nullptr);
  ASSERT_TRUE(RunScript(db, lines.Text())) << lines.Text().toStdString();
  // On PostgreSQL the copy is the schema's "orders"; on SQLite it is one table whose name is the
  // whole typed text.
  const QString filled = t.pg ? db->SqlText().Name(t.schema, QStringLiteral("orders")) : db->SqlText().Name(typed);
  // The single count comes back as the bytes "4", one for each source row.
  EXPECT_EQ(ReadRows(db, QStringLiteral("select count(*) from %1").arg(filled)).value(0).value(0).bytes, QByteArray("4"))
      << lines.Text().toStdString();
  TDBTableCollection tables;
  ASSERT_TRUE(db->FillTableCollection(KindTable, &tables, t.schema, QString()));
  QStringList names;
  for (const TDBTable* table : tables.items)
    names << table->getHolder()->TableName;
  names.sort();
  // Only the copy and src are in the schema; no table was made under another reading of the typed
  // name.
  EXPECT_EQ(names, QStringList({t.pg ? QStringLiteral("orders") : typed, QStringLiteral("src")}));
  if (t.pg) {
    // Nothing in the default schema either.
    EXPECT_EQ(ReadRows(db, QStringLiteral("select count(*) from pg_tables where tablename = 'sales.orders' or "
                                          "tablename = '%1.orders'").arg(t.schema)).value(0).value(0).bytes,
              QByteArray("0"));
  }
}

// MariaDB's driver marks every number type auto-unique and lists DATETIME without its fraction
// digits: the copy's numbers are numbers of the source's types and its times keep their
// microseconds.
TEST(CreateTableMaria, ScriptWithItsCreateTableCopiesTheValuesExactly) {
  KORVEL_REQUIRE_MARIA();
  const TMariaInfo m = MariaInfo();
  // A new MariaDB database made for this test under "ctg".
  TDirectDB db(nullptr, m.User, m.Password, NewMariaDatabaseDsn(QStringLiteral("ctg")), true);
  ASSERT_TRUE(db.IsConnected());
  ASSERT_TRUE(Exec(&db, QStringLiteral("create table src (id int, amount decimal(10,2), big bigint, ratio double, small float, "
                                       "at datetime(6), tm time(3), name varchar(20))")));
  // The values test 2^53 + 1 in a bigint, a double of 1e300, microseconds in datetime(6) and
  // milliseconds in time(3).
  ASSERT_TRUE(Exec(&db, QStringLiteral("insert into src values (1, 20, 9007199254740993, 0.1, 1.5, '2024-01-02 03:04:05.123456', "
                                       "'01:02:03.456', 'a'), (2, -20.5, -5, 1e300, -2.25, '1999-12-31 23:59:59.999999', "
                                       "'23:59:59.999', NULL)")));
  TExportToScript settings;
  settings.SetQuery(QStringLiteral("select * from src"));
  settings.SetTableName(QStringLiteral("copy"));
  settings.SetCreateTable(true);
  TLineList lines;
  GenerateInsertScript(settings, &db, lines, nullptr);
  ASSERT_TRUE(RunScript(&db, lines.Text())) << lines.Text().toStdString();
  EXPECT_EQ(ReadRows(&db, QStringLiteral("select * from copy order by id")), ReadRows(&db, QStringLiteral("select * from src order by id")))
      << lines.Text().toStdString();
  // One row listing each column's name, data type, fraction digits and scale, with '-' for null.
  // Equal lists for copy and src mean the types match as well as the values.
  const QString types = QStringLiteral("select group_concat(concat(column_name, ' ', data_type, ' ', "
                                       "ifnull(datetime_precision, '-'), ' ', ifnull(numeric_scale, '-')) order by "
                                       "ordinal_position) from information_schema.columns where table_schema = database() "
                                       "and table_name = '%1'");
  EXPECT_EQ(ReadRows(&db, types.arg(QStringLiteral("copy"))), ReadRows(&db, types.arg(QStringLiteral("src"))))
      << lines.Text().toStdString();
}

namespace {

// Moves every row of select on from into table of to, through the transfer engine with its default
// settings; the run's failure text, empty when every row landed.
QString Transfer(const TDriverSide& from, const QString& select, const TDriverSide& to, const QString& table,
                 const QStringList& columns) {
  // The transfer settings go to a file in a new temporary directory. Each target column is listed
  // as a TExpField with 1.
  TExpFmt fmt(NewTmpDir(QStringLiteral("ctgx")) + QStringLiteral("/transfer.ket"), TExpFmt::KindTable);
  QList<TExpField> fields;
  for (const QString& c : columns)
    fields << TExpField{c, 1};
  fmt.SetTableTransfer(from.user, from.password, from.dsn, to.user, to.password, to.dsn, table, QString(), select,
                       QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, columns.join(u',')));
  fmt.SetTargetFields(fields);
  TXFerData run(nullptr);
  // An empty text means the transfer succeeded; otherwise the text is "failed: " followed by the
  // run's failure text.
  return run.Transfer(&fmt) ? QString() : QStringLiteral("failed: ") + run.GetFailureText();
}

} // namespace

// The types CREATE TABLE gives MariaDB's result columns hold their values on every driver: each
// value moves into the generated table and back into a table of the source's types unchanged.
TEST(CreateTableMaria, TypesHoldMariaDbValuesThereAndBack) {
  // Each case gives a MariaDB column and a value, and the type the generator must give that column
  // on each target. 18446744073709551615 is too large for a signed 64-bit integer, so SQLite gets
  // varchar(22) and PostgreSQL numeric(20, 0). 4294967295 is too large for a signed 32-bit
  // integer, so those two get a 64-bit type.
  KORVEL_REQUIRE_MARIA();
  struct TCase {
    const char* column;
    const char* type; // on MariaDB
    const char* value;
    const char* sqlite; // the type generated per target
    const char* pg;
    const char* maria;
  };
  const TCase cases[] = {
      {"u", "bigint unsigned", "18446744073709551615", "varchar(22)", "numeric(20, 0)", "BIGINT UNSIGNED"},
      {"d", "decimal(65,30)", "12345678901234567890123456789012345.123456789012345678901234567891", "varchar(67)",
       "numeric(65, 30)", "DECIMAL(65, 30)"},
      {"dt", "datetime(6)", "'2024-01-01 01:02:03.123456'", "timestamp", "timestamp", "DATETIME(6)"},
      {"e", "enum('a','bb')", "'a'", "varchar(2)", "varchar(2)", "VARCHAR(2)"},
      {"s", "set('x','y')", "'x,y'", "varchar(3)", "varchar(3)", "VARCHAR(3)"},
      {"ui", "int unsigned", "4294967295", "bigint", "int8", "INTEGER UNSIGNED"},
  };
  const TDriverSide maria{QStringLiteral("MariaDB"), MariaInfo().User, MariaInfo().Password,
                          NewMariaDatabaseDsn(QStringLiteral("ctgm")), TDriverKind::MariaDB};
  TDirectDB source(nullptr, maria.user, maria.password, maria.dsn, true);
  ASSERT_TRUE(source.IsConnected());
  QStringList defs, values, names;
  for (const TCase& c : cases) {
    defs << QStringLiteral("%1 %2").arg(QString::fromLatin1(c.column), QString::fromLatin1(c.type));
    values << QString::fromLatin1(c.value);
    names << QString::fromLatin1(c.column);
  }
  ASSERT_TRUE(Exec(&source, QStringLiteral("create table src (%1)").arg(defs.join(u','))));
  ASSERT_TRUE(Exec(&source, QStringLiteral("insert into src values (%1)").arg(values.join(u','))));
  const QString select = QStringLiteral("select %1 from src").arg(names.join(u','));
  ASSERT_TRUE(source.ExecSQL(select));
  QList<TDBFields*> fields;
  source.GetResultColumns(&fields);
  source.CloseCursor();
  const auto freeFields = qScopeGuard([&fields] { qDeleteAll(fields); });
  // The select lists the columns in case order, so fields[i] belongs to cases[i].
  ASSERT_EQ(fields.size(), qsizetype(std::size(cases)));
  int n = 0;
  for (const TDriverSide& to : DriverSides()) {
    SCOPED_TRACE(to.name.toStdString());
    // A MariaDB target gets a new database of its own under "ctgt"; other targets use their own
    // DSN.
    const QString dsn = to.is(TDriverKind::MariaDB) ? NewMariaDatabaseDsn(QStringLiteral("ctgt")) : to.dsn;
    const TDriverSide target{to.name, to.user, to.password, dsn, to.kind};
    TDirectDB db(nullptr, target.user, target.password, target.dsn, true);
    ASSERT_TRUE(db.IsConnected());
    // Numbered for each target, so that no target's copy or back table meets another's.
    const QString copy = QStringLiteral("kctg_copy%1").arg(++n), back = QStringLiteral("back%1").arg(n);
    TCreateTableGenerator g(&db);
    for (qsizetype i = 0; i < fields.size(); ++i) {
      const TCase& c = cases[i];
      const char* expected = to.is(TDriverKind::SQLite) ? c.sqlite : to.is(TDriverKind::PostgreSQL) ? c.pg : c.maria;
      // A statement of one column, for each field. Its only line ends in the type and CRLF, and
      // the check matches that ending.
      const QString statement = g.generate(QStringLiteral("t"), {fields.at(i)});
      EXPECT_TRUE(statement.contains(u' ' + QString::fromLatin1(expected) + QStringLiteral("\r\n")))
          << c.column << ": " << statement.toStdString();
    }
    const QString sql = g.generate(copy, fields);
    // Dropped first, in case an earlier run on the same DSN left the table behind.
    ASSERT_TRUE(Exec(&db, QStringLiteral("DROP TABLE IF EXISTS ") + copy));
    ASSERT_TRUE(Exec(&db, sql)) << sql.toStdString();
    EXPECT_EQ(Transfer(maria, select, target, copy, names), QString()) << sql.toStdString();
    // back takes src's own types, so the values come back to MariaDB in their original types. The
    // last check compares them with the source's.
    ASSERT_TRUE(Exec(&source, QStringLiteral("create table %1 like src").arg(back)));
    EXPECT_EQ(Transfer(target, QStringLiteral("select %1 from %2").arg(names.join(u','), copy), maria, back, names),
              QString())
        << sql.toStdString();
    EXPECT_EQ(ReadRows(&source, QStringLiteral("select %1 from %2").arg(names.join(u','), back)),
              ReadRows(&source, select))
        << sql.toStdString();
  }
}

namespace {

// A column of a source query and what the table CREATE TABLE makes for it holds on each target:
// the value's text by the target's check expression (exact::CheckExpression of the generated type,
// or check where given), or exact::Fails where no type of the target holds it and its row fails.
struct THeldCase {
  // label names the case in the trace; source is the server the value starts on.
  const char* label;
  TDriverKind source;
  const char* type;  // on the source
  const char* value; // as an SQL literal
  // One expected text per target, indexed through exact::At: SQLite, PostgreSQL, MariaDB.
  const char* landed[exact::KindCount]; // by target: SQLite, PostgreSQL, MariaDB
  // Left null, the check is exact::CheckExpression of the type the statement generated.
  const char* check = nullptr;          // an expression of v that every target reads alike
  // Appends STRICT to the SQLite source table, needed for its ANY columns.
  bool strict = false;                  // SQLite: the source table is STRICT
};

const std::vector<THeldCase>& heldCases() {
  using K = TDriverKind;
  // F in a case's landed list means that target's row must fail to transfer.
  const char* const F = exact::Fails;
  // "0." followed by 60 sevens, a numeric of 60 places.
  static const QByteArray sevens = "0." + QByteArray(60, '7');
  // A json text of 303 characters, [1,1,...,1], and how each target reads it.
  static const QByteArray json = "[" + QByteArray(150, 'x').replace("x", "1,") + "1]";
  // The json text as an SQL literal.
  static const QByteArray longJson = "'" + json + "'";
  // How each target reads the json back: SQLite as typed text, PostgreSQL bare, MariaDB quoted.
  static const QByteArray longJsonHeld[] = {"text:'" + json + "'", json, "'" + json + "'"};
  static const std::vector<THeldCase> cases = {
      {"numeric without precision, 30 places", K::PostgreSQL, "numeric", "-1e-30",
       {"text:'-0.000000000000000000000000000001'", "-0.000000000000000000000000000001",
        "-0.000000000000000000000000000001"}},
      {"numeric without precision, 60 places", K::PostgreSQL, "numeric", sevens.constData(),
       {"text:'0.777777777777777777777777777777777777777777777777777777777777'",
        "0.777777777777777777777777777777777777777777777777777777777777", F}},
      {"money", K::PostgreSQL, "money", "'-92233720368547758.08'",
       {"text:'-92233720368547758.08'", "-92233720368547758.08", "-92233720368547758.080000000000000000000000000000"}},
      {"float8", K::PostgreSQL, "float8", "0.1", {"real:0.1", "0.1", "0.1"}},
      {"text of 70000 characters", K::PostgreSQL, "text", "repeat('x', 70000)", {"70000", "70000", "70000"}, "length(v)"},
      {"interval", K::PostgreSQL, "interval", "'1 year 2 mons 3 days 04:05:06.789'",
       {"text:'1 year 2 mons 3 days 04:05:06.789'", "1 year 2 mons 3 days 04:05:06.789",
        "'1 year 2 mons 3 days 04:05:06.789'"}},
      {"uuid", K::PostgreSQL, "uuid", "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'",
       {"text:'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11",
        "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'"}},
      {"SQLite integer of 64 bits", K::SQLite, "integer", "9223372036854775807",
       {"integer:9223372036854775807", "9223372036854775807", "9223372036854775807"}},
      {"SQLite column without a type, a double", K::SQLite, "", "0.30000000000000004",
       {"real:3.00000000000000044408e-01", "0.30000000000000004", "'0.30000000000000004'"}},
      {"SQLite numeric, a double", K::SQLite, "numeric", "0.1",
       {"real:0.1", "0.1", "0.1"}},
      {"SQLite datetime with microseconds", K::SQLite, "datetime", "'2024-01-02 03:04:05.123456'",
       {"text:'2024-01-02 03:04:05.123456'", "2024-01-02 03:04:05.123456", "2024-01-02 03:04:05.123456"}},
      {"MariaDB TIME(6) below zero", K::MariaDB, "time(6)", "'-838:59:59'",
       {"text:'-838:59:59.000000'", "-838:59:59", "-838:59:59.000000"}},
      {"MariaDB VARBINARY(300)", K::MariaDB, "varbinary(300)", "repeat(x'ab', 300)", {"300", "300", "300"}, "length(v)"},
      {"MariaDB LONGBLOB", K::MariaDB, "longblob", "repeat(x'ab', 70000)", {"70000", "70000", "70000"}, "length(v)"},
      {"MariaDB BINARY(10)", K::MariaDB, "binary(10)", "x'01'", {"10", "10", "10"}, "length(v)"},
      // Types of the source's server kept on it (read from its catalog); elsewhere a type of the
      // family's that holds every value.
      {"json longer than 255 characters", K::PostgreSQL, "json", longJson.constData(),
       {longJsonHeld[0].constData(), longJsonHeld[1].constData(), longJsonHeld[2].constData()}},
      {"jsonb", K::PostgreSQL, "jsonb", "'[1, 2]'", {"text:'[1, 2]'", "[1, 2]", "'[1, 2]'"}},
      {"an array", K::PostgreSQL, "integer[]", "'{1,2,3}'", {"text:'{1,2,3}'", "{1,2,3}", "'{1,2,3}'"}},
      {"a range", K::PostgreSQL, "int4range", "'[1,5)'", {"text:'[1,5)'", "[1,5)", "'[1,5)'"}},
      {"a tsvector", K::PostgreSQL, "tsvector", "'a b'", {"text:'''a'' ''b'''", "'a' 'b'", "'\\'a\\' \\'b\\''"}},
      {"bit(8)", K::PostgreSQL, "bit(8)", "B'00001010'", {"text:'00001010'", "00001010", "10"}},
      // psqlODBC describes a boolean as varchar(5) and reads it as 1 or 0: on its own server it stays
      // a boolean (elsewhere that text, which the round-trip generator's known faults name).
      {"a boolean", K::PostgreSQL, "boolean", "true", {"text:'1'", "true", "'1'"}},
      {"numeric NaN", K::PostgreSQL, "numeric", "'NaN'", {"text:'NaN'", "NaN", F}},
      {"timetz", K::PostgreSQL, "timetz", "'12:34:56.5+05:30'",
       {"text:'12:34:56.5+05:30'", "12:34:56.5+05:30", "'12:34:56.5+05:30'"}},
      {"MariaDB BIT(7)", K::MariaDB, "bit(7)", "b'0001010'", {"integer:10", "0001010", "10"}},
      {"MariaDB BIT(64) of ones", K::MariaDB, "bit(64)",
       "b'1111111111111111111111111111111111111111111111111111111111111111'",
       {"text:'18446744073709551615'", "1111111111111111111111111111111111111111111111111111111111111111",
        "18446744073709551615"}},
      {"SQLite INTEGER holding a text", K::SQLite, "INTEGER", "'abc'", {"text:'abc'", "abc", "'abc'"}},
      {"SQLite INTEGER holding a double", K::SQLite, "INTEGER", "1.5",
       {"real:1.5", "1.5", "1.500000000000000000000000000000"}},
      {"SQLite NUMERIC holding a text", K::SQLite, "NUMERIC", "'1.5x'", {"text:'1.5x'", "1.5x", "'1.5x'"}},
      {"SQLite STRICT ANY, a text of digits", K::SQLite, "ANY", "'0012'", {"text:'0012'", "0012", "'0012'"}, nullptr,
       true},
      {"SQLite STRICT ANY, a text in blanks", K::SQLite, "ANY", "' 7 '", {"text:' 7 '", " 7 ", "' 7 '"}, nullptr, true},
  };
  // A function-local static, built once on first call.
  return cases;
}

// The type the generated statement gives the one column v.
QString generatedType(const QString& statement) {
  // Matches the first line that starts with a tab, a name and blanks, and captures the rest of the
  // line. With one column, the capture is v's type.
  static const QRegularExpression line(QStringLiteral("\\t\\S+\\s+([^\\r\\n]*)\\r\\n"));
  const QRegularExpressionMatch m = line.match(statement);
  // Empty when the statement has no such line.
  return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

} // namespace

// The table CREATE TABLE makes for a query takes every row of it exactly, on every target; where
// no type of the target holds a value, its row fails aloud.
TEST(CreateTableHolds, TheGeneratedTableTakesTheQuerysValuesExactly) {
  // The sides the exact support offers as sources and as targets.
  const std::vector<exact::TSide> sources = exact::Sources();
  const std::vector<exact::TSide> targets = exact::Targets();
  int n = 0;
  for (const THeldCase& c : heldCases()) {
    const auto from = std::find_if(sources.begin(), sources.end(), [&c](const exact::TSide& s) { return s.is(c.source); });
    // A case whose source server is not among the sources is skipped.
    if (from == sources.end())
      continue;
    TDirectDB s(nullptr, from->user, from->password, from->dsn, true);
    ASSERT_TRUE(s.IsConnected());
    // Numbered for each case that runs. Its copy on every target takes the same number.
    const QString source = QStringLiteral("kch_src%1").arg(++n);
    ASSERT_TRUE(Exec(&s, QStringLiteral("DROP TABLE IF EXISTS ") + source));
    // The source table is id plus v of the case's type, with STRICT where the case asks.
    ASSERT_TRUE(Exec(&s, QStringLiteral("CREATE TABLE %1 (id integer, v %2)%3")
                             .arg(source, QString::fromLatin1(c.type), c.strict ? QStringLiteral(" STRICT") : QString())));
    ASSERT_TRUE(Exec(&s, QStringLiteral("INSERT INTO %1 VALUES (1, %2)").arg(source, QString::fromLatin1(c.value))));
    const QString select = QStringLiteral("SELECT v FROM %1").arg(source);
    // Described as the export wizard describes its query: prepared, not run.
    ASSERT_TRUE(s.Prepare(select));
    QList<TDBFields*> fields;
    // The columns are described with the prepared statement's handle, which is closed afterwards.
    ASSERT_TRUE(s.DescribeResultColumns(&fields, s.GetHSTMT()));
    s.CloseStatement();
    const auto freeFields = qScopeGuard([&fields] { qDeleteAll(fields); });
    // The source's own types, as the export wizard reads them from its catalog.
    const QStringList ownTypes = ReadSourceTypes(&s, select, fields);
    for (const exact::TSide& to : targets) {
      SCOPED_TRACE((from->name + QStringLiteral(" to ") + to.name + QStringLiteral(": ") + QString::fromLatin1(c.label)).toStdString());
      TDirectDB t(nullptr, to.user, to.password, to.dsn, true);
      ASSERT_TRUE(t.IsConnected());
      TCreateTableGenerator g(&t);
      // The source server's dialect is set from the source kind; MariaDB uses the MySQL dialect.
      // Then the source's own types are set, so that the source's own server keeps them.
      g.SetSource(from->is(TDriverKind::SQLite)       ? TSqlDialect::TServer::SQLite
                  : from->is(TDriverKind::PostgreSQL) ? TSqlDialect::TServer::PostgreSQL
                                                      : TSqlDialect::TServer::MySQL);
      g.SetSourceTypes(ownTypes);
      const QString copy = QStringLiteral("kch_copy%1").arg(n);
      ASSERT_TRUE(Exec(&t, QStringLiteral("DROP TABLE IF EXISTS ") + copy));
      const QString statement = g.generate(copy, fields);
      // A statement that fails is reported, and that target is skipped.
      const ::testing::AssertionResult created = Exec(&t, statement);
      EXPECT_TRUE(created) << statement.toStdString();
      if (!created)
        continue;
      // The transfer runs first, and its failure text is kept for the checks below.
      const QString failure = Transfer(*from, select, to, copy, {QStringLiteral("v")});
      const char* expected = c.landed[exact::At(to.kind)];
      if (to.is(TDriverKind::PostgreSQL)) {
        // On PostgreSQL the session is set to UTC before reading, so that any time zone in the
        // text does not depend on the session's setting.
        ASSERT_TRUE(Exec(&t, QStringLiteral("SET timezone = 'UTC'")));
      }
      const TRows got = ReadRows(&t, QStringLiteral("SELECT %1 FROM %2")
                                         .arg(c.check ? QString::fromLatin1(c.check)
                                                      : exact::CheckExpression(to.kind, generatedType(statement)),
                                              copy));
      // A value no type of the target holds must fail the transfer aloud and leave the copy empty.
      // Every other value must transfer without failure and come back as exactly one row whose
      // text matches.
      if (QByteArray(expected) == exact::Fails) {
        EXPECT_FALSE(failure.isEmpty()) << statement.toStdString();
        EXPECT_TRUE(got.isEmpty()) << statement.toStdString();
      } else {
        EXPECT_EQ(failure, QString()) << statement.toStdString();
        EXPECT_EQ(got.size(), 1) << statement.toStdString();
        if (got.size() == 1) {
          EXPECT_EQ(got[0][0].bytes.toStdString(), expected) << statement.toStdString();
        }
      }
    }
  }
}
