#pragma once
// Statements a test runs on a connection beside what it tests.
#include "core/Todbc.h"
#include "export/ExpToScript.h"
#include "export/ExpToScriptGen.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QString>

// Runs sql on the connection's main statement and closes its cursor: whether it ran.
inline bool ExecAndClose(TDirectDB& db, const QString& sql) {
  const bool ok = db.ExecSQL(sql);
  db.CloseCursor();
  return ok;
}

// The first column of the first row of sql, run on a statement of its own ("" when it fails,
// "NULL" for a NULL).
inline QString FirstValueOf(TDirectDB& db, const QString& sql) {
  TStatementGuard st(&db);
  const QByteArray text = sql.toUtf8();
  char value[256] = {0};
  SQLLEN ind = 0;
  if (!SQL_SUCCEEDED(SQLExecDirect(st.handle(), (SQLCHAR*)text.constData(), SQL_NTS)) ||
      !SQL_SUCCEEDED(SQLFetch(st.handle())) ||
      !SQL_SUCCEEDED(SQLGetData(st.handle(), 1, SQL_C_CHAR, value, sizeof value, &ind)))
    return QString();
  return ind == SQL_NULL_DATA ? QStringLiteral("NULL") : QString::fromUtf8(value);
}

// The output file of an unattended run of sql (-q ... -o) on the data source.
inline QByteArray QueryOutputOf(const QString& dsn, const QString& user, const QString& password, const QString& sql) {
  const QString file = NewTmpDir(QStringLiteral("q")) + QStringLiteral("/out.txt");
  TDirectDB db(user, password, dsn, file);
  EXPECT_TRUE(db.IsConnected());
  EXPECT_TRUE(db.ExecuteToOutput(sql)) << sql.toStdString();
  EXPECT_TRUE(db.CloseOutputFile());
  return ReadTestFile(file);
}

// The Data Scripting Wizard's INSERT script of sql's rows into a table named copy on the data
// source, past its first line (which tells when it was made); rows: the rows it scripted.
inline QByteArray InsertScriptOf(const QString& dsn, const QString& user, const QString& password, const QString& sql,
                                 int& rows) {
  TDirectDB db(nullptr, user, password, dsn, true);
  EXPECT_TRUE(db.IsConnected());
  TExportToScript settings;
  settings.SetTableName(QStringLiteral("copy"));
  settings.SetQuery(sql);
  TScriptText out;
  rows = GenerateInsertScript(settings, &db, out, nullptr);
  return out.Text().mid(out.Text().indexOf('\n'));
}
