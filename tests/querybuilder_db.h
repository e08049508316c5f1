#pragma once
// The query builder's test databases: three linked tables with mixed-case names (Customer, Orders
// referencing it, Item referencing Orders) on a fresh SQLite file and on a fresh PostgreSQL
// database, and a connection to each.
#include "core/Todbc.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QWidget>

#include <memory>

struct TBuilderDb {
  QString name; // "SQLite" or "PostgreSQL"
  QString dsn, user, password;
  bool pg = false;
  std::unique_ptr<TDirectDB> db;
  // The table name as the picker shows it (public.Name on PostgreSQL).
  QString t(const QString& table) const { return pg ? QStringLiteral("public.") + table : table; }
  // The owner of the test tables: public on PostgreSQL, none on SQLite.
  QString owner() const { return pg ? QStringLiteral("public") : QString(); }
};

inline bool RunSql(TDirectDB* db, const QString& sql) {
  const bool ok = db->ExecSQL(sql);
  EXPECT_TRUE(ok) << sql.toStdString() << "\n" << db->GetErrorList().value(0).message.toStdString();
  db->CloseCursor();
  return ok;
}

inline void FillBuilderSchema(TDirectDB* db) {
  for (const char* sql : {
           "CREATE TABLE \"Customer\" (\"Id\" integer PRIMARY KEY, \"Name\" varchar(40), \"City\" varchar(40))",
           "CREATE TABLE \"Orders\" (\"Id\" integer PRIMARY KEY, \"CustomerId\" integer REFERENCES "
           "\"Customer\"(\"Id\"), \"Amount\" numeric(10,2), \"Placed\" date)",
           "CREATE TABLE \"Item\" (\"Id\" integer PRIMARY KEY, \"OrderId\" integer REFERENCES \"Orders\"(\"Id\"), "
           "\"Product\" varchar(40))",
           "INSERT INTO \"Customer\" VALUES (1, 'Ann', 'Oslo'), (2, 'Bob', 'Rome'), (3, 'O''Hara', 'Oslo'), "
           "(4, 'Dan', NULL)",
           "INSERT INTO \"Orders\" VALUES (10, 1, 5.50, '2024-01-05'), (11, 1, 20.00, '2024-02-10'), "
           "(12, 2, 7.25, '2024-03-15'), (13, 3, 100.00, '2024-04-20')",
           "INSERT INTO \"Item\" VALUES (100, 10, 'Pen'), (101, 10, 'Ink'), (102, 11, 'Paper'), (103, 13, 'Pen')"})
    RunSql(db, QString::fromUtf8(sql));
}

// A fresh database of each driver with the schema; PostgreSQL only when the test command gave one.
inline std::vector<TBuilderDb*> BuilderDbs() {
  static std::vector<TBuilderDb*> dbs;
  if (!dbs.empty())
    return dbs;
  auto* s = new TBuilderDb;
  s->name = QStringLiteral("SQLite");
  s->dsn = NewSqliteDsn(nullptr, QStringLiteral("qb"));
  s->user = QStringLiteral("korvel");
  s->db = std::make_unique<TDirectDB>(nullptr, s->user, s->password, s->dsn, true);
  FillBuilderSchema(s->db.get());
  dbs.push_back(s);
  if (PgInfo().Available()) {
    auto* p = new TBuilderDb;
    p->name = QStringLiteral("PostgreSQL");
    p->pg = true;
    p->dsn = NewPgDatabaseDsn(QStringLiteral("qb"));
    p->user = PgInfo().User;
    p->password = PgInfo().Password;
    p->db = std::make_unique<TDirectDB>(nullptr, p->user, p->password, p->dsn, true);
    FillBuilderSchema(p->db.get());
    dbs.push_back(p);
  }
  return dbs;
}

// Runs sql and counts its rows; -1 when it fails (the driver's message goes to error).
inline int CountRows(TDirectDB* db, const QString& sql, QString* error) {
  if (!db->ExecSQL(sql)) {
    *error = db->GetErrorList().value(0).message;
    db->CloseCursor();
    return -1;
  }
  int n = 0;
  while (db->Fetch())
    ++n;
  db->CloseCursor();
  return n;
}

// Saves a picture of the window when KORVEL_SCREENSHOT_DIR names a folder.
inline void Shot(QWidget* w, const QString& name) {
  const QString dir = qEnvironmentVariable("KORVEL_SCREENSHOT_DIR");
  if (!dir.isEmpty())
    w->grab().save(QDir(dir).filePath(name));
}
