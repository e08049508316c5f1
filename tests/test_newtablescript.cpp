// The create-table dialog's statement on both drivers: every awkward name of the shared table as
// the table and as a column, and every awkward text value as a column default, create exactly that
// table with that default and nothing else.
#include "design/NewTableScript.h"
#include "support/HostileNames.h"
#include "test_script_shared.h"

#include "core/Tdbobjects.h"

namespace {

class NewTableScriptRuns : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    if (GetParam())
      KORVEL_REQUIRE_PG();
    ASSERT_TRUE(OpenTestDb(t, GetParam(), QStringLiteral("nts")));
    // The dialog names no owner: on PostgreSQL its tables go to the first schema of the path.
    if (t.pg)
      ASSERT_TRUE(Exec(t.db.get(), QStringLiteral("SET search_path TO ") + t.schema));
    for (const TDBTypeInfo& type : t.db->GetTypeList()) {
      if (intType.isEmpty() && type.sqlType == SQL_INTEGER)
        intType = type.typeName;
      if (charType.isEmpty() && type.sqlType == SQL_VARCHAR)
        charType = type.typeName;
    }
    ASSERT_FALSE(intType.isEmpty() || charType.isEmpty());
    ASSERT_TRUE(Exec(t.db.get(), QStringLiteral("create table victim (id integer)")));
  }
  void TearDown() override { CloseTestDb(t); }

  QStringList Tables() {
    TDBTableCollection tables;
    EXPECT_TRUE(t.db->FillTableCollection(KindTable, &tables, t.schema, QString()));
    QStringList names;
    for (const TDBTable* table : tables.items)
      names << table->getHolder()->TableName;
    names.sort();
    return names;
  }

  TTestDb t;
  QString intType, charType;
};

INSTANTIATE_TEST_SUITE_P(Drivers, NewTableScriptRuns, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return std::string(i.param ? "PostgreSQL" : "SQLite"); });

TEST_P(NewTableScriptRuns, AwkwardNamesAndDefaultsMakeThatTableOnly) {
  TDirectDB* db = t.db.get();
  const auto& names = hostile::Names();
  const auto& values = hostile::TextValues();
  QStringList expected{QStringLiteral("victim")};
  for (qsizetype i = 0; i < names.size(); ++i) {
    const QString name = names[i].name;
    const QString value = values[i % values.size()].value;
    const TNewTableScript s = BuildCreateTableScript(
        name, {{name, intType, "", "", "", "", "not null"}, {"memo", charType, "40", "", "", value, ""}}, db);
    ASSERT_EQ(s.Outcome, TNewTableScript::Built) << names[i].label;
    ASSERT_TRUE(Exec(db, s.Script)) << names[i].label << "\n" << s.Script.toStdString();
    expected << name;
    QStringList columns;
    ASSERT_TRUE(db->getColumnNames(t.schema, name, &columns)) << names[i].label;
    EXPECT_EQ(columns, QStringList({name, QStringLiteral("memo")})) << names[i].label << "\n" << s.Script.toStdString();
    if (value.isEmpty())
      continue; // no default is written for an empty one
    // The default reads back as the value typed.
    const QString quoted = u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
    ASSERT_TRUE(Exec(db, QStringLiteral("insert into %1 (%1) values (1)").arg(quoted))) << names[i].label;
    ASSERT_TRUE(db->ExecSQL(QStringLiteral("select memo from ") + quoted)) << names[i].label;
    ASSERT_TRUE(db->Fetch());
    EXPECT_EQ(db->GetData(1, 100, QString()), value) << names[i].label << " / " << values[i % values.size()].label
                                                     << "\n" << s.Script.toStdString();
    db->CloseCursor();
  }
  expected.sort();
  EXPECT_EQ(Tables(), expected);
}

} // namespace
