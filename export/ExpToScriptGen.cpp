#include "export/ExpToScriptGen.h"

#include "core/DeclaredTypes.h"
#include "core/Glob.h"
#include "core/LongValues.h"
#include "core/RowPages.h"
#include "core/TableLookup.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"
#include "core/ValueIO.h"
#include "export/Createtablegen.h"
#include "export/Statusholder.h"
#include "platform/Files.h"

#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The largest template file read.
constexpr qint64 MaxScriptTemplateBytes = 64 * 1024 * 1024;

void AddLine(TScriptLines& out, const QString& line) { out.Add(line.toUtf8()); }

// A comment line that may name a column: a line break in a name continues the comment.
void AddComment(TScriptLines& out, const QString& text) { out.Add(CommentOutLines(text.toUtf8())); }

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

bool HasBreak(QByteArrayView v) {
  for (char c : v)
    if (IsBreak(c))
      return true;
  return false;
}

// One piece of a value written in mode 0: a run of text (quoted) or one line-break character.
struct TPiece {
  qsizetype start = 0;
  qsizetype size = 0; // 0: a break character at start
};

void AppendPiece(QByteArray& out, const TSqlText& sqlText, QByteArrayView value, const TPiece& p) {
  if (p.size == 0) {
    out.append(sqlText.LineBreakChar(value[p.start]));
    return;
  }
  sqlText.AppendLiteral(out, value.sliced(p.start, p.size));
}

// The pieces lo..hi-1 joined as a balanced tree, so that a value of many lines nests only as
// deep as the logarithm of its line count.
void AppendJoined(QByteArray& out, const TSqlText& sqlText, QByteArrayView value, const std::vector<TPiece>& pieces,
                  size_t lo, size_t hi, bool concatOperator) {
  if (hi - lo == 1) {
    AppendPiece(out, sqlText, value, pieces[lo]);
    return;
  }
  const size_t mid = lo + (hi - lo) / 2;
  out.append(concatOperator ? "(" : "{fn CONCAT(");
  AppendJoined(out, sqlText, value, pieces, lo, mid, concatOperator);
  out.append(concatOperator ? " || " : ", ");
  AppendJoined(out, sqlText, value, pieces, mid, hi, concatOperator);
  out.append(concatOperator ? ")" : ")}");
}

void AppendReplacedBreaks(QByteArray& out, const TSqlText& sqlText, QByteArrayView value, bool concatOperator) {
  std::vector<TPiece> pieces;
  qsizetype run = 0;
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (!IsBreak(value[i]))
      continue;
    if (i > run)
      pieces.push_back({run, i - run});
    pieces.push_back({i, 0});
    run = i + 1;
  }
  if (value.size() > run)
    pieces.push_back({run, value.size() - run});
  AppendJoined(out, sqlText, value, pieces, 0, pieces.size(), concatOperator);
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The hex digits of a binary value read as text: bare, or as a literal X'..', 0x.. or \x.. .
bool HexDigits(QByteArrayView v, QByteArrayView& hex) {
  if (v.size() >= 3 && (v[0] == 'X' || v[0] == 'x') && v[1] == '\'' && v.back() == '\'')
    v = v.sliced(2, v.size() - 3);
  else if (v.size() >= 2 && (v[0] == '0' || v[0] == '\\') && (v[1] == 'x' || v[1] == 'X'))
    v = v.sliced(2);
  if (v.size() % 2 != 0)
    return false;
  for (char c : v)
    if (!IsHexDigit(c))
      return false;
  hex = v;
  return true;
}

bool IsBinaryType(qint16 sqlType) {
  return sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY;
}

} // namespace

// ---- Sinks ---------------------------------------------------------------------------------------

void TScriptText::Add(QByteArrayView line) {
  m_text.append(line);
  m_text.append("\r\n");
}

QByteArray TScriptText::Take() {
  QByteArray text;
  text.swap(m_text);
  return text;
}

// ---- Values --------------------------------------------------------------------------------------

bool IsPlainNumber(QByteArrayView t) {
  qsizetype i = 0;
  const qsizetype n = t.size();
  if (i < n && (t[i] == '+' || t[i] == '-'))
    ++i;
  qsizetype digits = 0;
  while (i < n && t[i] >= '0' && t[i] <= '9')
    ++i, ++digits;
  if (i < n && t[i] == '.') {
    ++i;
    while (i < n && t[i] >= '0' && t[i] <= '9')
      ++i, ++digits;
  }
  if (digits == 0)
    return false;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-'))
      ++i;
    qsizetype exponent = 0;
    while (i < n && t[i] >= '0' && t[i] <= '9')
      ++i, ++exponent;
    if (exponent == 0)
      return false;
  }
  return i == n;
}

bool FormatScriptValue(const TScriptColumn& column, const TScriptStyle& style, QByteArrayView value, bool isNull,
                       QByteArray& out, bool* valid) {
  if (valid)
    *valid = true;
  if (isNull) {
    out.append("null");
    return false;
  }
  switch (column.write) {
  case TScriptColumn::Skipped:
    return false;
  case TScriptColumn::Binary: {
    QByteArrayView hex;
    if (!HexDigits(value, hex)) {
      if (valid)
        *valid = false;
      return false;
    }
    out.append(column.prefix);
    out.append(hex);
    out.append(column.suffix);
    return false;
  }
  case TScriptColumn::Bare:
    // A number column of a database that keeps any text in any column (SQLite) may hold text:
    // only a plain number goes bare.
    if (IsPlainNumber(value)) {
      out.append(value);
      return false;
    }
    break;
  case TScriptColumn::Quoted:
    break;
  }
  const bool lineBreak = HasBreak(value);
  if (lineBreak && style.newLineMode == NLReplaceCRLF) {
    // One literal where the column reads no joined text and the server has escapes for the
    // breaks: it takes the column's type (an array, a composite, xml), which a text would not.
    if (column.literalOnly && style.sqlText.LiteralEscapesBreaks())
      style.sqlText.AppendLiteralEscapingBreaks(out, value);
    else
      AppendReplacedBreaks(out, style.sqlText, value, style.concatOperator);
    return true;
  }
  style.sqlText.AppendLiteral(out, value);
  return lineBreak;
}

QByteArray CommentOutLines(QByteArrayView text) {
  QByteArray out("-- ");
  out.reserve(text.size() + 16);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char c = text[i];
    out.append(c);
    if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
      out.append("-- ");
  }
  return out;
}

namespace {

const QByteArray ValuesOpening = "\r\nVALUES (";

// The lines of one row from its statement "<head>\r\nVALUES (<values>)" built in text, head being
// its first headSize bytes (see GenerateInsertStatement). text may be changed.
void EmitInsertStatement(QByteArray& text, qsizetype headSize, bool lineBreak, qint32 newLineMode, TDirectDB* db,
                         TScriptLines& out) {
  if (lineBreak && newLineMode == NLIgnore)
    return;
  if (lineBreak && newLineMode == NLComment) {
    out.Add(CommentOutLines(QByteArrayView(text).first(headSize)));
    out.Add(CommentOutLines(QByteArrayView(text).sliced(headSize + 2))); // "VALUES (...)"
    return;
  }
  // What a driver's native form changes are the ODBC escape clauses, which only a value with a
  // line break written in mode 0 holds.
  if (db && lineBreak && newLineMode == NLReplaceCRLF) {
    const QByteArray native = db->NativeSQL(QString::fromUtf8(text)).toUtf8();
    if (!native.isEmpty())
      text = native;
  }
  // One entry even when the statement spans lines: a value written as it is keeps its own line
  // breaks byte for byte.
  out.AddTaken(text);
}

} // namespace

void GenerateInsertStatement(const QByteArray& head, const QByteArray& values, bool lineBreak, qint32 newLineMode,
                             TDirectDB* db, TScriptLines& out, QByteArray* scratch) {
  // The statement is built in the caller's buffer, which keeps its room from row to row.
  QByteArray own;
  QByteArray& text = scratch ? *scratch : own;
  text.resize(0);
  text.append(head).append(ValuesOpening).append(values).append(')');
  EmitInsertStatement(text, head.size(), lineBreak, newLineMode, db, out);
}

// ---- Columns -------------------------------------------------------------------------------------

bool UsesConcatOperator(const QString& dbmsName) {
  return dbmsName.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0 ||
         dbmsName.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0;
}

bool BinaryLiteralForm(const QString& dbmsName, const QString& typePrefix, const QString& typeSuffix,
                       QByteArray& prefix, QByteArray& suffix) {
  // Three drivers name a literal that their own database does not read as bytes: the SQLite
  // driver "0x" (a hex integer to SQLite), the PostgreSQL and MariaDB drivers an apostrophe (a
  // quoted hex text). SQLite and MariaDB read X'...'.
  if (dbmsName.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0 ||
      ValueServerOf(dbmsName) == TValueServer::MariaDB) {
    prefix = "X'";
    suffix = "'";
    return true;
  }
  if (dbmsName.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0) {
    prefix = "E'\\\\x";
    suffix = "'";
    return true;
  }
  if (typePrefix.compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0 && typeSuffix.isEmpty()) {
    prefix = "0x";
    suffix.clear();
    return true;
  }
  if (typePrefix.compare(QLatin1String("X'"), Qt::CaseInsensitive) == 0 && typeSuffix == QLatin1String("'")) {
    prefix = "X'";
    suffix = "'";
    return true;
  }
  return false;
}

namespace {

// The name of the server of sql's dialect, as the drivers give it (ValueServerOf reads it).
QString DbmsOf(const TSqlText& sql) {
  const TSqlDialect::TServer server = sql.Dialect().server;
  return server == TSqlDialect::TServer::MySQL        ? QStringLiteral("MySQL")
         : server == TSqlDialect::TServer::PostgreSQL ? QStringLiteral("PostgreSQL")
         : server == TSqlDialect::TServer::SQLite     ? QStringLiteral("SQLite")
                                                      : QString();
}

} // namespace

bool HexValueLiteral(const TSqlText& sql, qint16 sqlType, const TDBTypeInfo* type, const QString& text,
                     QString& literal) {
  const QString dbms = DbmsOf(sql);
  if (!ShownInHex(ValueServerOf(dbms), sqlType))
    return false;
  const QByteArray digits = text.toUtf8();
  QByteArray bytes(digits.size() / 2, '\0'), prefix, suffix;
  qsizetype length = 0;
  if (!DecodeHex(digits, bytes.data(), length) ||
      !BinaryLiteralForm(dbms, type ? type->literalPrefix : QString(), type ? type->literalSuffix : QString(), prefix,
                         suffix))
    return false;
  literal = QString::fromLatin1(prefix + digits.toUpper() + suffix);
  return true;
}

bool HexMatchCondition(const TSqlText& sql, qint16 sqlType, const TDBTypeInfo* type, const QString& expr,
                       const QString& name, THexMatch match, const QString& text, QString& condition, QString& why) {
  why.clear();
  const TValueServer server = ValueServerOf(DbmsOf(sql));
  if (!ShownInHex(server, sqlType))
    return false;
  const QString op = match == THexMatch::Contains     ? QStringLiteral("Contains")
                     : match == THexMatch::StartsWith ? QStringLiteral("Starts with")
                                                      : QStringLiteral("Ends with");
  if (type && IsBitColumn(server, type->typeName)) {
    why = QStringLiteral("The column %1 holds bits, which \"%2\" cannot look for: find its values with \"Equals\" "
                         "or the other comparisons.")
              .arg(name, op);
    return false;
  }
  const QString digits = text.trimmed();
  QString literal;
  QByteArray bytes(digits.size() / 2 + 1, '\0');
  qsizetype length = 0;
  if (!DecodeHex(digits.toUtf8(), bytes.data(), length)) {
    const QByteArray shown = digits.toUtf8();
    why = QStringLiteral("The value of column %1 is no binary value in hex digits: '%2'. The column holds bytes, each "
                         "typed as two hex digits, as the grid shows them.")
              .arg(name, MessageValue(QByteArrayView(shown).first(std::min<qsizetype>(shown.size(), 200))));
    return false;
  }
  if (server == TValueServer::Other || !HexValueLiteral(sql, sqlType, type, digits, literal)) {
    why = QStringLiteral("The column %1 holds bytes, which \"%2\" cannot look for on this database.").arg(name, op);
    return false;
  }
  const QString n = QString::number(length);
  switch (server) {
  case TValueServer::SQLite: {
    // instr and substr count a text's characters: the condition holds for blobs only.
    const QString blob = QStringLiteral("typeof(%1) = 'blob'").arg(expr);
    if (match == THexMatch::Contains)
      condition = QStringLiteral("(%1 AND instr(%2, %3) > 0)").arg(blob, expr, literal);
    else if (length == 0)
      condition = u'(' + blob + u')';
    else if (match == THexMatch::StartsWith)
      condition = QStringLiteral("(%1 AND substr(%2, 1, %3) = %4)").arg(blob, expr, n, literal);
    else
      condition = QStringLiteral("(%1 AND substr(%2, -%3) = %4)").arg(blob, expr, n, literal);
    return true;
  }
  case TValueServer::MariaDB:
    condition = match == THexMatch::Contains     ? QStringLiteral("LOCATE(%1, %2) > 0").arg(literal, expr)
                : match == THexMatch::StartsWith ? QStringLiteral("LEFT(%1, %2) = %3").arg(expr, n, literal)
                                                 : QStringLiteral("RIGHT(%1, %2) = %3").arg(expr, n, literal);
    return true;
  case TValueServer::PostgreSQL:
    condition = match == THexMatch::Contains ? QStringLiteral("position(%1 in %2) > 0").arg(literal, expr)
                : match == THexMatch::StartsWith
                    ? QStringLiteral("substring(%1 from 1 for %2) = %3").arg(expr, n, literal)
                    : QStringLiteral("substring(%1 from length(%1) - %2 + 1) = %3").arg(expr, n, literal);
    return true;
  case TValueServer::Other:
    break;
  }
  return false;
}

namespace {

// PostgreSQL's character types, which take a text joined of pieces; the driver's names of them.
bool IsPgCharacterType(const QString& typeName) {
  static const QStringList names{QStringLiteral("text"),   QStringLiteral("varchar"), QStringLiteral("character varying"),
                                 QStringLiteral("bpchar"), QStringLiteral("char"),    QStringLiteral("character"),
                                 QStringLiteral("name")};
  return names.contains(typeName.trimmed(), Qt::CaseInsensitive);
}

} // namespace

QList<TScriptColumn> PlanScriptColumns(TDirectDB& db, const QList<TDBFields*>& fields, const QStringList& names) {
  const QString dbms = db.GetDBMSName();
  QList<TScriptColumn> columns;
  for (int i = 0; i < fields.size(); ++i) {
    const TDBFields& f = *fields.at(i);
    TScriptColumn c;
    c.name = f.FieldName;
    // A column name is one identifier: a dot in it is no owner.
    c.quotedName = db.SqlText().QuotedName(i < names.size() ? names.at(i) : f.FieldName).toUtf8();
    c.sqlType = f.SQLType;
    const int category = getSQLTypeCategory(f.SQLType);
    // The driver hands a BIT value as its bytes: it is written as the number they hold.
    c.bits = ValueServerOf(dbms) == TValueServer::MariaDB && IsBitColumn(TValueServer::MariaDB, f.TypeName);
    c.literalOnly = ValueServerOf(dbms) == TValueServer::PostgreSQL && !IsPgCharacterType(f.TypeName);
    if (c.bits || category == 1 || category == 3) {
      c.write = TScriptColumn::Bare;
    } else if (IsBinaryType(f.SQLType)) {
      const TDBTypeInfo* row = db.FindTypeBySQLType(f.SQLType, f.TypeName);
      c.write = BinaryLiteralForm(dbms, row ? row->literalPrefix : QString(), row ? row->literalSuffix : QString(),
                                  c.prefix, c.suffix)
                    ? TScriptColumn::Binary
                    : TScriptColumn::Skipped;
    }
    columns << c;
  }
  return columns;
}

// ---- The script ----------------------------------------------------------------------------------

namespace {

// The statements that keep a MariaDB session's time zone and put it back: the generator's
// around its run, the script's around its rows.
const char* const SaveZoneAndSetUtc = "SET @korvel_time_zone = @@session.time_zone, time_zone = '+00:00'";
const char* const RestoreZone = "SET time_zone = @korvel_time_zone";

bool Exec(TDirectDB* db, const char* sql) {
  const bool ok = db->ExecSQL(QString::fromLatin1(sql));
  db->CloseCursor();
  return ok;
}

// The values of the fetched row that are read apart from it (core/LongValues.h): each is taken at
// its place in the row's statement, and its literal written there a block at a time when the
// statement is written (Write), or, for a statement that is changed as a whole, put in whole
// (Insert).
class TLongValues {
public:
  TLongValues(TDirectDB* db, const TApartPlan& plan, const TScriptStyle& style, TScriptLines& out)
      : m_plan(plan), m_style(style), m_out(out) {
    // MariaDB's driver hands a binary value's bytes, which the literal writer takes as the hex
    // digits the rows' values are written in.
    if (plan.any()) {
      m_reader = std::make_unique<TLongValueReader>(db, plan.table, false, plan.key, true);
      m_maria = ValueServerOf(db->GetDBMSName()) == TValueServer::MariaDB;
    }
  }

  // Reads the fetched row's locator and which of its values are apart.
  void NewRow(TRowReader& reader, int count) {
    m_cells.clear();
    m_values.clear();
    if (!m_reader)
      return;
    ApartRow(
        m_plan, count,
        [&reader](int column, bool& null) {
          bool failed = false;
          const QByteArrayView v = reader.Value(column, &null, &failed);
          null = null || failed;
          return v;
        },
        m_locator, m_values);
  }
  bool IsApart(int i) const { return size_t(i) < m_values.size() && m_values[size_t(i)].bytes >= 0; }
  bool IsBlob(int i) const { return m_values[size_t(i)].storage == 'b'; }
  bool Any() const { return !m_cells.empty(); }

  // Takes the value of column i (named name in the table, quotedName in the statement), whose
  // literal writer writes it at the statement's byte at. A text is read here for what its literal
  // depends on. Returns whether it holds a line break; problem when it cannot be scripted.
  bool Take(int i, const QString& name, const QByteArray& quotedName, const TScriptColumn& writer, qsizetype at,
            QString& problem) {
    TCell cell{i, name, quotedName, writer, at, TLiteralBlocks(m_style.sqlText), false};
    QString why;
    if (!m_reader->Start(name, m_values[size_t(i)], SQL_C_CHAR, m_locator, why)) {
      problem = CouldNotRead(cell, why);
      return false;
    }
    // The limit is the one of the values read in their rows: a binary value's hex digits, or its
    // bytes where the driver hands those (MariaDB's).
    const TApartValue& value = m_values[size_t(i)];
    if ((m_maria && !value.text ? value.bytes : m_reader->Size()) >= MaxScriptValueBytes) {
      problem = QStringLiteral("the value of column %1 is longer than %2 bytes")
                    .arg(QString::fromUtf8(quotedName))
                    .arg(MaxScriptValueBytes);
      return false;
    }
    if (writer.write != TScriptColumn::Binary &&
        !Read(cell, false,
              [&cell](QByteArrayView block) {
                cell.literal.Learn(block);
                cell.lineBreak = cell.lineBreak || HasBreak(block);
              },
              problem))
      return false;
    m_cells.push_back(cell);
    return cell.lineBreak;
  }

  // Writes statement with the long values' literals at their places into the sink, in parts.
  void Write(const QByteArray& statement, QString& problem) {
    const QByteArrayView text(statement);
    m_out.BeginParts();
    qsizetype from = 0;
    for (const TCell& cell : m_cells) {
      m_out.WritePart(text.sliced(from, cell.at - from));
      from = cell.at;
      if (!WriteLiteral(cell, problem)) {
        m_out.CancelParts();
        return;
      }
    }
    m_out.WritePart(text.sliced(from));
    m_out.EndParts();
  }

  // Puts the long values' literals into statement whole; false (problem) when one cannot be read.
  bool Insert(QByteArray& statement, QString& problem) {
    for (auto cell = m_cells.crbegin(); cell != m_cells.crend(); ++cell) {
      QByteArray value, literal;
      if (!Read(*cell, true, [&value](QByteArrayView block) { value.append(block); }, problem))
        return false;
      bool valid = true;
      FormatScriptValue(cell->writer, m_style, value, false, literal, &valid);
      if (!valid) {
        problem = NotHex(*cell);
        return false;
      }
      statement.insert(cell->at, literal);
    }
    return true;
  }

private:
  struct TCell {
    int column;
    QString name;
    QByteArray quotedName;
    TScriptColumn writer;
    qsizetype at;
    TLiteralBlocks literal;
    bool lineBreak;
  };

  static QString CouldNotRead(const TCell& cell, const QString& why) {
    return QStringLiteral("the value of column %1 could not be read whole. ").arg(QString::fromUtf8(cell.quotedName)) + why;
  }
  static QString NotHex(const TCell& cell) {
    return QStringLiteral("the value of column %1 is not binary data in hex digits").arg(QString::fromUtf8(cell.quotedName));
  }

  // Hands the value of cell to put a slice at a time (from its start again when start).
  bool Read(const TCell& cell, bool start, const std::function<void(QByteArrayView)>& put, QString& problem) {
    QString why;
    if (start && !m_reader->Start(cell.name, m_values[size_t(cell.column)], SQL_C_CHAR, m_locator, why)) {
      problem = CouldNotRead(cell, why);
      return false;
    }
    m_slice.resize(size_t(TLongValueReader::SliceBytes));
    for (;;) {
      const qint64 got = m_reader->Read(m_slice.data(), qint64(m_slice.size()), why);
      if (got < 0) {
        problem = CouldNotRead(cell, why);
        return false;
      }
      if (got == 0)
        return true;
      put(QByteArrayView(m_slice.data(), qsizetype(got)));
    }
  }

  // The literal of cell's value into the sink: a binary value's hex digits as they are read, a
  // text's literal by the connection's writer.
  bool WriteLiteral(const TCell& cell, QString& problem) {
    if (cell.writer.write == TScriptColumn::Binary) {
      m_out.WritePart(cell.writer.prefix);
      bool hex = true;
      qint64 digits = 0;
      const bool read = Read(cell, true,
                             [&](QByteArrayView block) {
                               for (const char c : block)
                                 hex = hex && IsHexDigit(c);
                               digits += block.size();
                               if (hex)
                                 m_out.WritePart(block);
                             },
                             problem);
      if (read && (!hex || digits % 2 != 0))
        problem = NotHex(cell);
      if (!problem.isEmpty())
        return false;
      m_out.WritePart(cell.writer.suffix);
      return true;
    }
    m_block.resize(0);
    cell.literal.Begin(m_block);
    m_out.WritePart(m_block);
    const bool read = Read(cell, true,
                           [&](QByteArrayView block) {
                             m_block.resize(0);
                             cell.literal.Append(m_block, block);
                             m_out.WritePart(m_block);
                           },
                           problem);
    if (!read)
      return false;
    m_block.resize(0);
    cell.literal.End(m_block);
    m_out.WritePart(m_block);
    return true;
  }

  const TApartPlan& m_plan;
  const TScriptStyle& m_style;
  TScriptLines& m_out;
  std::unique_ptr<TLongValueReader> m_reader;
  bool m_maria = false;
  QByteArray m_locator;
  std::vector<TApartValue> m_values;
  std::vector<TCell> m_cells;
  std::vector<char> m_slice;
  QByteArray m_block;
};

} // namespace

int GenerateInsertScript(TExportToScript& settings, TDirectDB* db, TScriptLines& out, TStatusHolder* status) {
  // The literals are those the connected server reads back as the values (its escapes, its
  // number and binary forms); the header names that server, since another may read them otherwise.
  QString first = QStringLiteral("-- Script generated by Korvel on ") + DateTimeToStr(QDateTime::currentDateTime());
  if (db && db->IsConnected()) {
    const QString server = (db->GetDBMSName() + u' ' + db->GetDBMSVersion()).trimmed();
    if (!server.isEmpty())
      first += QStringLiteral(", with literals in the syntax of ") + server;
  }
  AddLine(out, first);
  AddLine(out, QStringLiteral("-- "));
  // The rows are read through a query that has the server write each value whole; the columns
  // are those of the query as written.
  QList<TDBFields*> fields;
  const auto freeFields = qScopeGuard([&fields] { FreeRecords(&fields); });
  bool tagged = false;
  // SQLite's rows come as one value each, which costs its driver less than a column per value.
  bool wholeRows = false;
  const QString query = db && db->IsConnected()
                            ? TRowReader::ExactQuery(db, settings.GetQuery(), &fields, &tagged, true, SQL_NULL_HSTMT,
                                                     nullptr, &wholeRows)
                            : settings.GetQuery();
  // A plain select of a table reads its long values apart from its rows, in one snapshot.
  TApartPlan apart;
  std::unique_ptr<TApartSnapshot> snapshot;
  const auto endApart = [&] {
    snapshot.reset();
    apart = TApartPlan();
  };
  const TValueServer server = db && db->IsConnected() ? ValueServerOf(db->GetDBMSName()) : TValueServer::Other;
  // MariaDB's TIMESTAMP values are read, and the script writes them, in UTC, where no hour comes
  // twice: in a zone whose clocks go back, one local time stands for two instants. The session's
  // own zone is kept in a variable of the session and set again after the run.
  const bool utc = server == TValueServer::MariaDB && Exec(db, SaveZoneAndSetUtc);
  const auto zoneBack = qScopeGuard([db, utc] {
    if (utc && db->IsConnected())
      Exec(db, RestoreZone);
  });
  if (db && db->IsConnected() && (server != TValueServer::SQLite || wholeRows) &&
      PlanApart(db, settings.GetQuery(), fields, true, TValueServer::Other, apart, wholeRows, {}, true)) {
    snapshot = std::make_unique<TApartSnapshot>(db, false, apart.keyed.get());
    if (!snapshot->ok())
      endApart();
  }
  // MariaDB's rows of a keyed table a page at a time, in one snapshot (core/RowPages.h): the plan's
  // reading query in the plan's snapshot, else the query as it is read; they end after the cursor.
  std::unique_ptr<TRowPages> pages;
  if (server == TValueServer::MariaDB) {
    pages = apart.any() ? std::make_unique<TRowPages>(db, apart, *snapshot)
                        : std::make_unique<TRowPages>(db, settings.GetQuery(), query, fields, true,
                                                      TValueServer::Other, 0, 0, apart.keyed.get());
    if (!pages->on())
      pages.reset();
  }
  const auto run = [db, &query, &apart, &endApart, &pages] {
    if (pages) {
      db->CloseCursor();
      const SQLRETURN rc = pages->Execute(db->GetHSTMT());
      if (SQL_SUCCEEDED(rc))
        return true;
      DebugLog(db->GetErrorText(SQL_HANDLE_STMT, db->GetHSTMT()));
      db->CloseCursor();
      pages.reset();
    }
    const TStreamedQuery streamed(db, query);
    if (apart.any()) {
      // A list that names something other than the table's columns runs as it was written.
      if (db->ExecSQL(apart.query))
        return true;
      db->CloseCursor();
      endApart();
    }
    return db->ExecSQL(query);
  };
  // The snapshot ends after the cursor is closed.
  const auto closeCursor = qScopeGuard([db] {
    if (db && db->IsConnected())
      db->CloseCursor();
  });
  if (!db || !db->IsConnected() || !run()) {
    AddLine(out, QStringLiteral("-- Unable to fetch results. Run the query manually to see the exact error message(s)"));
    out.Flush();
    return 0;
  }
  // The driver's own read of SQLite's values cuts doubles to fifteen digits and texts at a NUL.
  if (!tagged && !fields.isEmpty() && ValueServerOf(db->GetDBMSName()) == TValueServer::SQLite) {
    db->CloseCursor();
    AddLine(out, QStringLiteral("-- The values of the query cannot be read whole: SQLite does not take the query inside "
                                "another one"));
    out.Flush();
    return 0;
  }
  const int resultColumns = db->NumResultCols();
  // The lengths and the locator after the source's columns are read, not written.
  if (apart.any() && resultColumns != apart.locatorColumn) {
    db->CloseCursor();
    endApart();
    AddLine(out, QStringLiteral("-- Unable to fetch results. Run the query manually to see the exact error message(s)"));
    out.Flush();
    return 0;
  }
  const int columnCount = apart.any() ? int(fields.size())
                          : wholeRows && resultColumns == 1 ? int(fields.size())
                                                            : resultColumns;
  if (columnCount > 0 && fields.size() != columnCount) {
    FreeRecords(&fields);
    db->GetResultColumns(&fields);
  }
  // A value's class may call for another literal than its column's (SQLite keeps any class in any
  // column): the binary form of the database for blobs.
  TScriptColumn blobColumn;
  blobColumn.write = BinaryLiteralForm(db->GetDBMSName(), QString(), QString(), blobColumn.prefix, blobColumn.suffix)
                         ? TScriptColumn::Binary
                         : TScriptColumn::Skipped;
  TScriptColumn textColumn;
  if (columnCount <= 0 || fields.size() != columnCount) {
    db->CloseCursor();
    AddLine(out, QStringLiteral("-- The query did not return any data"));
    out.Flush();
    return 0;
  }

  // With a CREATE TABLE the statements name the columns as it does.
  TCreateTableGenerator generator(db);
  generator.SetSource(db->SqlText().Dialect().server);
  // The types the driver's description loses, from the server's catalog (a SQLite table keeps
  // its declared types).
  if (settings.GetCreateTable() && ValueServerOf(db->GetDBMSName()) != TValueServer::SQLite)
    generator.SetSourceTypes(ReadSourceTypes(db, settings.GetQuery(), fields));
  const QStringList names = settings.GetCreateTable() ? generator.FixedColumnNames(fields) : QStringList();
  QList<TScriptColumn> columns = PlanScriptColumns(*db, fields, names);
  TScriptStyle style;
  style.newLineMode = settings.GetNewLineMode();
  style.concatOperator = UsesConcatOperator(db->GetDBMSName());
  style.sqlText = db->SqlText();

  // ... and the table it creates. The typed name is read once: both statements name the same
  // owner and table.
  QString owner, table;
  generator.ReadTableName(settings.GetTableName(), owner, table);
  const QString inserted = settings.GetCreateTable() ? generator.CutTableName(table) : table;
  QByteArray head = "INSERT INTO " + db->SqlText().QuotedName(owner, inserted).toUtf8() + '(';
  // The columns whose values the table computes, where the source database holds the table
  // named (a table scripted into itself): an INSERT may not name them. A table made by the
  // script's CREATE TABLE computes none.
  const QStringList generated = settings.GetCreateTable() ? QStringList() : GeneratedColumns(db, {owner, inserted});
  const Qt::CaseSensitivity nameCase = server == TValueServer::PostgreSQL ? Qt::CaseSensitive : Qt::CaseInsensitive;
  bool anyColumn = false;
  for (TScriptColumn& c : columns) {
    if (c.write != TScriptColumn::Skipped && generated.contains(c.name, nameCase)) {
      c.write = TScriptColumn::Skipped;
      AddComment(out, QStringLiteral("Column ") + QString::fromUtf8(c.quotedName) +
                          QStringLiteral(" was left out: the table computes its values"));
      continue;
    }
    if (c.write == TScriptColumn::Skipped) {
      AddComment(out, QStringLiteral("Column ") + QString::fromUtf8(c.quotedName) +
                          QStringLiteral(" was not scripted: the database gives no literal for its binary values"));
      continue;
    }
    if (anyColumn)
      head.append(", ");
    head.append(c.quotedName);
    anyColumn = true;
  }
  head.append(')');

  const QString terminator = Settings().QueryTerminator;
  if (settings.GetCreateTable()) {
    AddLine(out, QStringLiteral("-- Statement to create the target table"));
    for (const QString& line : generator.generate(owner, table, fields).split(QStringLiteral("\r\n")))
      AddLine(out, line);
    // The statement is a statement of its own in a script cut at the terminator.
    if (settings.GetTerminator())
      AddLine(out, terminator);
    AddLine(out, QString());
    AddLine(out, QString());
  }
  if (!anyColumn) {
    db->CloseCursor();
    AddLine(out, QStringLiteral("-- No column of the result can be scripted"));
    out.Flush();
    return 0;
  }

  const QByteArray terminatorLine = terminator.toUtf8();
  // A statement of its own, as a row's is.
  const auto addStatement = [&](const char* sql) {
    out.Add(sql);
    if (settings.GetTerminator())
      out.Add(terminatorLine);
    out.Add(QByteArrayView());
  };
  if (utc)
    addStatement(SaveZoneAndSetUtc);

  int rows = 0;
  int notScripted = 0;
  bool readFailed = false;
  {
    // A value's class, where it comes with it, is one byte more.
    // A whole row may hold a value of each column, escaped.
    TRowReader reader(db, wholeRows ? std::numeric_limits<int>::max() - 1 : MaxScriptValueBytes + (tagged ? 1 : 0));
    reader.errorPrefix = "ERROR: Inside GenerateInsertScript, a value could not be read: ";
    reader.SetPages(pages.get());
    reader.Begin(resultColumns);
    TLongValues longValues(db, apart, style, out);
    TSqliteRow row;
    if (wholeRows)
      row.Describe(fields);
    // Each row's statement is built in one buffer kept from row to row, its values written straight
    // into it: a long value is copied no more often than it must be.
    QByteArray statement, decoded, bitNumber;
    QElapsedTimer sincePump;
    sincePump.start();
    for (;;) {
      const SQLRETURN rc = reader.FetchRow();
      if (rc == SQL_NO_DATA)
        break;
      if (!SQL_SUCCEEDED(rc)) {
        DebugLog(db->GetErrorText(SQL_HANDLE_STMT, db->GetHSTMT()));
        readFailed = true;
        break;
      }
      if (status && status->IsStopped())
        break;
      if (sincePump.elapsed() >= ScriptPumpIntervalMs) {
        out.Flush();
        if (status)
          status->ShowStatus(QStringLiteral("Processing record number ") + QString::number(rows));
        ProcessMessages();
        sincePump.restart();
      }

      statement.resize(0);
      statement.append(head).append(ValuesOpening);
      bool lineBreak = false;
      bool first = true;
      QString problem;
      longValues.NewRow(reader, columnCount);
      if (wholeRows) {
        bool isNull = false;
        bool failed = false;
        const QByteArrayView whole = reader.Value(1, &isNull, &failed);
        if (failed || isNull || !row.Split(whole, columnCount))
          problem = QStringLiteral("its values could not be read");
      }
      for (int i = 0; i < columnCount && problem.isEmpty(); ++i) {
        const TScriptColumn& c = columns.at(i);
        if (c.write == TScriptColumn::Skipped)
          continue;
        // A value read apart (its cell NULL in the row; a SQLite text is told either way) goes in
        // at its place when the statement is written.
        if (longValues.IsApart(i) && (!wholeRows || row.Cell(i).cls == TValueClass::Null)) {
          if (!first)
            statement.append(", ");
          first = false;
          const TScriptColumn& writer = !tagged ? c
                                        : longValues.IsBlob(i) && blobColumn.write == TScriptColumn::Binary
                                            ? blobColumn
                                            : textColumn;
          lineBreak |= longValues.Take(i, fields.at(i)->FieldName, c.quotedName, writer, statement.size(), problem);
          continue;
        }
        bool isNull = false;
        bool failed = false;
        const QByteArrayView v = wholeRows ? row.Cell(i).bytes : reader.Value(i + 1, &isNull, &failed);
        if (failed) {
          problem = QStringLiteral("the value of column %1 could not be read").arg(QString::fromUtf8(c.quotedName));
          break;
        }
        // Numbers by their class; texts and blobs by the column's writer, or by their class's.
        TValueCell cell = wholeRows ? row.Cell(i) : Cell(v, isNull, tagged, DeclaredClass(c.sqlType));
        isNull = cell.cls == TValueClass::Null;
        if (!isNull && c.bits) {
          if (!BitValueDigits(cell.bytes, bitNumber)) {
            problem = QStringLiteral("the value of column %1 is no BIT value").arg(QString::fromUtf8(c.quotedName));
            break;
          }
          cell.cls = TValueClass::Integer;
          cell.bytes = bitNumber;
        }
        // A text read in hex digits (it holds a NUL) goes to the literal writer as its bytes.
        if (!isNull && cell.cls == TValueClass::Text && cell.hexBlob) {
          qsizetype length = 0;
          decoded.resize(cell.bytes.size() / 2);
          if (!DecodeHex(cell.bytes, decoded.data(), length)) {
            problem = QStringLiteral("the value of column %1 could not be read").arg(QString::fromUtf8(c.quotedName));
            break;
          }
          cell.bytes = decoded;
          cell.hexBlob = false;
        }
        if (!isNull && cell.bytes.size() >= MaxScriptValueBytes) {
          problem = QStringLiteral("the value of column %1 is longer than %2 bytes")
                        .arg(QString::fromUtf8(c.quotedName))
                        .arg(MaxScriptValueBytes);
          break;
        }
        if (!first)
          statement.append(", ");
        first = false;
        bool valid = true;
        if (!isNull && AppendNumberLiteral(statement, cell, server))
          continue;
        const TScriptColumn& writer = !tagged || isNull ? c
                                      : cell.cls == TValueClass::Blob && blobColumn.write == TScriptColumn::Binary
                                          ? blobColumn
                                          : textColumn;
        // MariaDB's driver reads a binary value as its bytes, the others as hex digits: its digits
        // are written into the statement, not made apart first.
        if (!isNull && writer.write == TScriptColumn::Binary && server == TValueServer::MariaDB) {
          statement.append(writer.prefix);
          const qsizetype at = statement.size();
          statement.resize(at + 2 * v.size());
          WriteHexDigits(v, statement.data() + at);
          statement.append(writer.suffix);
        } else {
          lineBreak |= FormatScriptValue(writer, style, tagged ? cell.bytes : v, isNull, statement, &valid);
        }
        if (!valid)
          problem = QStringLiteral("the value of column %1 is not binary data in hex digits").arg(QString::fromUtf8(c.quotedName));
      }
      ++rows;
      if (problem.isEmpty()) {
        statement.append(')');
        if (!longValues.Any())
          EmitInsertStatement(statement, head.size(), lineBreak, style.newLineMode, db, out);
        else if (!lineBreak || style.newLineMode == NLAsIs)
          longValues.Write(statement, problem);
        else if (style.newLineMode != NLIgnore && longValues.Insert(statement, problem))
          // A statement that a line break changes as a whole takes its long values whole.
          EmitInsertStatement(statement, head.size(), lineBreak, style.newLineMode, db, out);
      }
      if (!problem.isEmpty()) {
        ++notScripted;
        AddComment(out, QStringLiteral("Row %1 was not scripted: ").arg(rows) + problem);
      }
      if (settings.GetTerminator())
        out.Add(terminatorLine);
      out.Add(QByteArrayView());
    }
  }
  db->CloseCursor();
  if (status)
    status->ShowStatus(QStringLiteral("Processing record number ") + QString::number(rows));
  if (readFailed)
    AddLine(out, QStringLiteral("-- Reading the rows failed after record %1. Run the query manually to see the exact "
                                "error message(s)").arg(rows));
  if (utc)
    addStatement(RestoreZone);
  if (notScripted > 0)
    AddLine(out, QStringLiteral("-- Rows not scripted: ") + QString::number(notScripted));
  AddLine(out, QStringLiteral("-- Total records processed: ") + QString::number(rows));
  out.Flush();
  return rows;
}

// ---- Template file -------------------------------------------------------------------------------

bool WriteScriptTemplate(const TExportToScript& settings, const QString& fileName) {
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteLString(buffer, settings.GetQuery());
    WriteLString(buffer, settings.GetTableName());
    WriteInt(buffer, settings.GetNewLineMode());
    WriteBool(buffer, settings.GetTerminator());
  }
  const bool existed = QFileInfo::exists(fileName);
  QString error;
  if (WriteFileAtomic(fileName, bytes, TFileAccess::Private, error))
    return true;
  DebugLog(QStringLiteral("ERROR: Inside WriteScriptTemplate, ") + error);
  if (existed)
    ShowError(QStringLiteral("Could not overwrite the data file. Make sure it is not opened by any other application"));
  else
    ShowMessage(QStringLiteral("Unable to create file."));
  return false;
}

bool ReadScriptTemplate(TExportToScript& settings, const QString& fileName) {
  if (!QFileInfo::exists(fileName)) {
    ShowMessage(fileName + QStringLiteral(" not found"));
    return false;
  }
  QByteArray bytes;
  QString error;
  if (!ReadFileLimited(fileName, MaxScriptTemplateBytes, bytes, error)) {
    DebugLog(QStringLiteral("ERROR: Inside ReadScriptTemplate, ") + error);
    ShowMessage(QStringLiteral("Unable to open ") + fileName + QStringLiteral(" file. Perhaps it is in use by another program."));
    return false;
  }
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  // A file that ends early leaves the fields it does not hold as they were. A text that is not
  // UTF-8 could be neither used nor saved again as it is: the file is refused, naming it.
  QString query, table;
  const int queryRead = ReadLString(buffer, query);
  const int tableRead = queryRead < 0 ? 0 : ReadLString(buffer, table);
  if (queryRead < 0 || tableRead < 0) {
    ShowMessage(QStringLiteral("The template file %1 cannot be read: its %2 holds bytes that are not UTF-8 text.")
                    .arg(fileName, QLatin1String(queryRead < 0 ? "query" : "table name")));
    return false;
  }
  if (queryRead >= 4)
    settings.SetQuery(query);
  if (tableRead >= 4)
    settings.SetTableName(table);
  qint32 mode = 0;
  if (ReadInt(buffer, mode) == 4)
    settings.SetNewLineMode(mode >= NLReplaceCRLF && mode <= NLComment ? mode : NLReplaceCRLF);
  bool terminator = true;
  if (ReadBool(buffer, terminator) == 4)
    settings.SetTerminator(terminator);
  return true;
}
