#pragma once
// What the test data tests that run on both drivers share: the driver of a case, and statements
// and single values on the test's own connection.
#include "core/Todbc.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <string>

enum class TDb { SQLite, PG };

inline std::string DbName(const ::testing::TestParamInfo<TDb>& info) {
  return info.param == TDb::PG ? "PostgreSQL" : "SQLite";
}

// A test's connection with statement helpers; the fixture opens db in its set-up.
struct TTestConnection {
  std::unique_ptr<TDirectDB> db;

  // Runs a statement; a failure fails the test unless it may fail.
  bool Exec(const QString& sql, bool mayFail = false) {
    const bool ok = db->ExecSQL(sql);
    db->CloseCursor();
    if (!mayFail) {
      EXPECT_TRUE(ok) << sql.toStdString();
    }
    return ok;
  }
  // The first value of a query: "NULL" for a null, "<none>" when it fails or returns no row.
  QString Value(const QString& sql) {
    if (!db->ExecSQL(sql) || !db->Fetch()) {
      db->CloseCursor();
      return QStringLiteral("<none>");
    }
    const QString v = db->GetData(1, 1024, QStringLiteral("NULL"));
    db->CloseCursor();
    return v;
  }
  int Count(const QString& table, const QString& where = QString()) {
    return Value(QStringLiteral("select count(*) from ") + table + (where.isEmpty() ? QString() : u' ' + where)).toInt();
  }
};
