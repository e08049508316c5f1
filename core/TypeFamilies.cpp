#include "core/TypeFamilies.h"

#include <QLatin1String>

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace {

using F = TTypeFamily;

struct TNamed {
  const char* name;
  TTypeFamily family;
};

// The servers' own names of their types, without sizes, in lower case: the names information_schema
// gives (data_type), format_type gives, and the drivers give for a result's column (the server's).
const TNamed PostgreSqlTypes[] = {
    {"smallint", F::Integer}, {"integer", F::Integer}, {"bigint", F::Integer}, {"int", F::Integer},
    {"int2", F::Integer}, {"int4", F::Integer}, {"int8", F::Integer}, {"smallserial", F::Integer},
    {"serial", F::Integer}, {"bigserial", F::Integer}, {"oid", F::Integer},
    {"boolean", F::Boolean}, {"bool", F::Boolean},
    {"numeric", F::Decimal}, {"decimal", F::Decimal}, {"money", F::Decimal},
    {"real", F::Float}, {"double precision", F::Float}, {"float4", F::Float}, {"float8", F::Float}, {"float", F::Float},
    {"text", F::Text}, {"character varying", F::Text}, {"varchar", F::Text}, {"character", F::Text},
    {"char", F::Text}, {"bpchar", F::Text}, {"name", F::Text}, {"citext", F::Text},
    {"bytea", F::Binary},
    {"bit", F::BitString}, {"bit varying", F::BitString}, {"varbit", F::BitString},
    {"date", F::Date},
    {"time", F::Time}, {"time without time zone", F::Time},
    {"timetz", F::TimeZoned}, {"time with time zone", F::TimeZoned},
    {"timestamp", F::Timestamp}, {"timestamp without time zone", F::Timestamp},
    {"timestamptz", F::TimestampZoned}, {"timestamp with time zone", F::TimestampZoned},
    {"interval", F::Interval},
    {"uuid", F::Uuid},
    {"json", F::Structured}, {"jsonb", F::Structured}, {"xml", F::Structured}, {"tsvector", F::Structured},
    {"tsquery", F::Structured}, {"array", F::Structured}, {"user-defined", F::Structured},
    {"int4range", F::Structured}, {"int8range", F::Structured}, {"numrange", F::Structured},
    {"tsrange", F::Structured}, {"tstzrange", F::Structured}, {"daterange", F::Structured},
    {"inet", F::Structured}, {"cidr", F::Structured}, {"macaddr", F::Structured}, {"macaddr8", F::Structured},
    {"point", F::Structured}, {"line", F::Structured}, {"lseg", F::Structured}, {"box", F::Structured},
    {"path", F::Structured}, {"polygon", F::Structured}, {"circle", F::Structured}, {"hstore", F::Structured},
};

const TNamed MariaDbTypes[] = {
    {"tinyint", F::Integer}, {"smallint", F::Integer}, {"mediumint", F::Integer}, {"int", F::Integer},
    {"integer", F::Integer}, {"bigint", F::Integer}, {"bool", F::Integer}, {"boolean", F::Integer},
    {"decimal", F::Decimal}, {"numeric", F::Decimal}, {"dec", F::Decimal}, {"fixed", F::Decimal},
    {"float", F::Float}, {"double", F::Float}, {"real", F::Float}, {"double precision", F::Float},
    {"char", F::Text}, {"varchar", F::Text}, {"tinytext", F::Text}, {"text", F::Text}, {"mediumtext", F::Text},
    {"longtext", F::Text}, {"enum", F::Text}, {"set", F::Text}, {"json", F::Text},
    {"binary", F::Binary}, {"varbinary", F::Binary}, {"tinyblob", F::Binary}, {"blob", F::Binary},
    {"mediumblob", F::Binary}, {"longblob", F::Binary},
    {"bit", F::Bits},
    {"date", F::Date}, {"time", F::Time}, {"datetime", F::Timestamp}, {"timestamp", F::Timestamp},
    {"uuid", F::Uuid}, {"inet4", F::Structured}, {"inet6", F::Structured}, {"geometry", F::Structured},
};

// A type name as the tables hold it: lower case, sizes ("(10)", "(3)" inside "timestamp(3) with
// time zone") and MariaDB's "unsigned" and "zerofill" left out, blanks made single.
QString PlainName(const QString& typeName) {
  QString out;
  out.reserve(typeName.size());
  int depth = 0;
  for (const QChar c : typeName) {
    if (c == u'(')
      ++depth;
    else if (c == u')')
      depth = depth > 0 ? depth - 1 : 0;
    else if (depth == 0)
      out += c.toLower();
  }
  out = out.simplified();
  for (const char* word : {" unsigned", " zerofill", " signed"})
    out.remove(QLatin1String(word));
  return out;
}

TTypeFamily Find(const TNamed* begin, const TNamed* end, const QString& name) {
  for (const TNamed* t = begin; t != end; ++t)
    if (name == QLatin1String(t->name))
      return t->family;
  return F::Unknown;
}

} // namespace

TTypeFamily TypeFamilyOf(TValueServer server, const QString& typeName, bool strict) {
  const QString name = PlainName(typeName);
  switch (server) {
  case TValueServer::PostgreSQL: {
    // An array's type is named after its element's with a leading underscore (the catalog's
    // name) or "[]" after it (format_type's); a range's and multirange's end in "range".
    if (name.startsWith(u'_') || name.endsWith(QLatin1String("[]")) || name.endsWith(QLatin1String("range")))
      return F::Structured;
    return Find(std::begin(PostgreSqlTypes), std::end(PostgreSqlTypes), name);
  }
  case TValueServer::MariaDB:
    return Find(std::begin(MariaDbTypes), std::end(MariaDbTypes), name);
  case TValueServer::SQLite:
    // SQLite keeps each value as its class; the declared type gives the column its affinity, and a
    // STRICT table's ANY none.
    if (strict && name == QLatin1String("any"))
      return F::Any;
    switch (SqliteAffinity(typeName)) {
    case 'i':
      return F::Integer;
    case 'r':
      return F::Float;
    case 't':
      return F::Text;
    case 'b':
      return F::Any;
    default:
      return F::Decimal;
    }
  case TValueServer::Other:
    break;
  }
  return F::Unknown;
}

TValueClass SourceValueClass(TValueServer server, const QString& typeName, qint16 sqlType) {
  // PostgreSQL's money is read as its exact decimal text (ExactSelect), whose digits a double may
  // not hold: it is a decimal's text, whatever the driver calls the column.
  if (server == TValueServer::PostgreSQL && DeclaredClass(sqlType) == TValueClass::Real &&
      TypeFamilyOf(server, typeName) == F::Decimal)
    return TValueClass::Text;
  return DeclaredClass(sqlType);
}

TFamilyRule FamilyRuleOf(TTypeFamily from, TValueServer target, TTypeFamily to) {
  // SQLite keeps a value as its class: BindFor's rules by class and affinity say the rest.
  if (target == TValueServer::SQLite || target == TValueServer::Other)
    return TFamilyRule::Same;
  if (to == F::Boolean && from != F::Boolean)
    return TFamilyRule::ZeroOne;
  // What a column of dates and times keeps of a value of another such family.
  const bool zoned = from == F::TimeZoned || from == F::TimestampZoned;
  const bool timeOfDay = from == F::Time || from == F::TimeZoned || from == F::Interval;
  switch (to) {
  case F::Time:
    return zoned ? TFamilyRule::Zoneless : from == F::Timestamp ? TFamilyRule::NoDate : TFamilyRule::Same;
  case F::Date:
    return from == F::TimestampZoned ? TFamilyRule::Zoneless
           : from == F::Timestamp    ? TFamilyRule::DateOnly
           : timeOfDay               ? TFamilyRule::TimeAsDate
                                     : TFamilyRule::Same;
  case F::Timestamp:
    return from == F::TimestampZoned ? TFamilyRule::Zoneless : timeOfDay ? TFamilyRule::TimeAsDate : TFamilyRule::Same;
  case F::TimestampZoned:
    return timeOfDay ? TFamilyRule::TimeAsDate : TFamilyRule::Same;
  default:
    return TFamilyRule::Same;
  }
}

void TakeSourceFamily(TBindTarget& target, TValueServer server, const QString& typeName) {
  target.from = TypeFamilyOf(server, typeName);
  target.rule = FamilyRuleOf(target.from, target.server, target.family);
}

TBitMove BitMoveOf(TValueServer from, const QString& sourceType, int sourceBits, TValueServer to,
                   const QString& targetType, int targetBits) {
  TBitMove m;
  const TTypeFamily source = TypeFamilyOf(from, sourceType);
  const TTypeFamily target = TypeFamilyOf(to, targetType);
  // bit(n) takes exactly n digits; bit varying as many as the value has (a MariaDB BIT's column
  // bits, else as few as hold the number).
  const bool fixed = PlainName(targetType) == QLatin1String("bit");
  if (target == F::Bits) {
    m.target = 'm';
  } else if (target == F::BitString && source != F::BitString) {
    m.target = 'p';
    m.digits = fixed ? targetBits : source == F::Bits ? std::max(sourceBits, 0) : 0;
  }
  if (source == F::Bits) {
    // Into bytes a BIT goes as its own bytes; elsewhere as its number.
    m.raw = target == F::Binary;
    m.source = m.raw ? 0 : 'm';
    return m;
  }
  // A bit string goes into another as it is, into a column of text (or of values of any class)
  // as its digits, its text; elsewhere as its number.
  if (source == F::BitString && target != F::BitString && target != F::Text && target != F::Any &&
      target != F::Structured)
    m.source = 'p';
  return m;
}
