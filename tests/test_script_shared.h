#pragma once
// What the script generation tests share: a database of either driver (a fresh SQLite file, or a
// schema of its own on the PostgreSQL server of the test command, dropped afterwards), statements
// run with their error in the failure message, and a table read back cell by cell.
#include "core/Glob.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"
#include "export/ExpToScriptGen.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <memory>

namespace {

struct TTestDb {
  bool pg = false;
  QString dsn, user, password;
  QString schema; // PostgreSQL only
  std::unique_ptr<TDirectDB> db;

  // The table name as statements give it.
  QString T(const QString& name) const { return schema.isEmpty() ? name : schema + u'.' + name; }
  QString Name() const { return pg ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"); }
};

// Opens a database of the driver; PostgreSQL gets a schema of its own. False when PostgreSQL is
// not available (the caller skips).
inline bool OpenTestDb(TTestDb& t, bool pg, const QString& hint) {
  t.pg = pg;
  if (pg) {
    const TPgInfo info = PgInfo();
    if (!info.Available())
      return false;
    t.dsn = info.Dsn;
    t.user = info.User;
    t.password = info.Password;
    t.schema = QStringLiteral("k%1_%2_%3")
                   .arg(hint)
                   .arg(QCoreApplication::applicationPid())
                   .arg(QRandomGenerator::global()->generate() % 1000000);
  } else {
    t.dsn = NewSqliteDsn(nullptr, hint);
    t.user = QStringLiteral("u");
    t.password = QStringLiteral("p");
  }
  t.db = std::make_unique<TDirectDB>(nullptr, t.user, t.password, t.dsn, true);
  if (!t.db->IsConnected())
    return false;
  if (pg && !t.db->ExecSQL(QStringLiteral("CREATE SCHEMA ") + t.schema))
    return false;
  t.db->CloseCursor();
  return true;
}

inline void CloseTestDb(TTestDb& t) {
  if (t.pg && t.db && t.db->IsConnected())
    t.db->ExecSQL(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(t.schema));
  t.db.reset();
}

inline ::testing::AssertionResult Exec(TDirectDB* db, const QString& sql) {
  const bool ok = db->ExecSQL(sql);
  const QString why = db->GetErrorList().isEmpty() ? QString() : db->GetErrorList().last().message;
  db->CloseCursor();
  if (ok)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << sql.left(2000).toStdString() << "\n" << why.toStdString();
}

// One cell as read: NULL apart from the empty text.
struct TCell {
  bool null = false;
  QByteArray bytes;
  bool operator==(const TCell& o) const { return null == o.null && bytes == o.bytes; }
};
using TRows = QList<QList<TCell>>;

// Every row of a query, every value as UTF-8 bytes.
inline TRows ReadRows(TDirectDB* db, const QString& sql) {
  TRows rows;
  if (!db->ExecSQL(sql)) {
    ADD_FAILURE() << "query failed: " << sql.toStdString();
    return rows;
  }
  const int n = db->NumResultCols();
  {
    TRowReader reader(db, 1 << 26);
    reader.Begin(n);
    while (reader.Fetch()) {
      QList<TCell> row;
      for (int c = 1; c <= n; ++c) {
        TCell cell;
        const QByteArrayView v = reader.Value(c, &cell.null);
        cell.bytes = v.toByteArray();
        row << cell;
      }
      rows << row;
    }
  }
  db->CloseCursor();
  return rows;
}

// A sink that keeps every line apart (a statement is one line even when a value spans lines).
class TLineList : public TScriptLines {
public:
  void Add(QByteArrayView line) override { lines << line.toByteArray(); }
  QList<QByteArray> lines;
  QString Text() const {
    QByteArray all;
    for (const QByteArray& l : lines)
      all += l + "\r\n";
    return QString::fromUtf8(all);
  }
};

inline QString ReadableBytes(const QByteArray& b) {
  QString s = QString::fromUtf8(b.left(300));
  s.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
  return s + (b.size() > 300 ? QStringLiteral("...(%1 bytes)").arg(b.size()) : QString());
}

} // namespace
