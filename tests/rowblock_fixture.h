#pragma once
// The table that the block-reading tests read: FixtureRows rows (id, name, amount) whose empty
// texts and NULLs sit in the last rows of small blocks and of the reader's default blocks, with
// long values (one piece and several, ASCII and three-byte UTF-8) spread among them. The same
// table on SQLite and on PostgreSQL.
#include "core/Glob.h"
#include "core/Todbc.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The block of the small-block cases, and the rows of the fixture table.
constexpr int SmallBlock = 8;
constexpr int FixtureRows = 1234;
constexpr int LongChars = 3000;

// The name value of row id; nullopt is NULL.
inline std::optional<QString> NameOf(int id) {
  const int block = TRowReader::DefaultBlockRows;
  if (id % block == 0 || id % SmallBlock == 0)
    return QString();
  if (id % block == block - 1 || id % SmallBlock == SmallBlock - 1)
    return std::nullopt;
  if (id % 13 == 5)
    return QString(LongChars, u'x') + QString::number(id);
  if (id % 17 == 9)
    return QString(QChar(0x6F22)).repeated(LongChars) + QString::number(id);
  return QStringLiteral("v") + QString::number(id);
}
// Whether the amount of row id is NULL.
inline bool AmountIsNull(int id) { return id % 8 == 3; }

inline QString FixtureCreateSql(const QString& table) {
  return QStringLiteral("CREATE TABLE %1 (id integer, name text, amount numeric(12,2))").arg(table);
}

// Fills the table with the rows NameOf and AmountIsNull describe.
inline QString FixtureInsertSql(const QString& table, bool pg) {
  const QString name =
      pg ? QStringLiteral("CASE WHEN x % {B} = 0 OR x % {S} = 0 THEN '' WHEN x % {B} = {B1} OR x % {S} = {S1} THEN NULL "
                          "WHEN x % 13 = 5 THEN repeat('x', {L}) || x WHEN x % 17 = 9 THEN repeat(chr(28450), {L}) || x "
                          "ELSE 'v' || x END")
         : QStringLiteral("CASE WHEN x % {B} = 0 OR x % {S} = 0 THEN '' WHEN x % {B} = {B1} OR x % {S} = {S1} THEN NULL "
                          "WHEN x % 13 = 5 THEN printf('%.{L}c', 'x') || x "
                          "WHEN x % 17 = 9 THEN replace(printf('%.{L}c', 'x'), 'x', char(28450)) || x "
                          "ELSE 'v' || x END");
  QString sql = name;
  sql.replace(QStringLiteral("{B1}"), QString::number(TRowReader::DefaultBlockRows - 1))
      .replace(QStringLiteral("{S1}"), QString::number(SmallBlock - 1))
      .replace(QStringLiteral("{B}"), QString::number(TRowReader::DefaultBlockRows))
      .replace(QStringLiteral("{S}"), QString::number(SmallBlock))
      .replace(QStringLiteral("{L}"), QString::number(LongChars));
  const QString rows = pg ? QStringLiteral("generate_series(1, %1) x").arg(FixtureRows)
                          : QStringLiteral("(WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                                           "SELECT x FROM c)")
                                .arg(FixtureRows);
  return QStringLiteral("INSERT INTO %1 SELECT x, %2, CASE WHEN x % 8 = 3 THEN NULL ELSE x * 1.25 END FROM %3")
      .arg(table, sql, rows);
}

inline QString FixtureSelect(const QString& table, int count) {
  return QStringLiteral("SELECT id, name, amount FROM %1 WHERE id <= %2 ORDER BY id").arg(table).arg(count);
}

// The bytes a reader keeps of a value: all of a value up to keptBytes, else keptBytes cut back to
// whole UTF-8 characters.
inline QByteArray Kept(const QString& value, int keptBytes) {
  const QByteArray bytes = value.toUtf8();
  if (bytes.size() <= keptBytes)
    return bytes;
  return bytes.left(Utf8CompleteLen(bytes.constData(), keptBytes));
}

