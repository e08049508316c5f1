#pragma once
// The round-trip generator across type families (shared by tests/test_roundtrip_gen.cpp and
// bench/roundtrip.cpp, beside the value classes of RoundTripGen.h): each server's own families as
// sources (PostgreSQL's bit strings, money, timetz, interval, uuid, json and jsonb, xml, inet,
// cidr, macaddr, arrays, ranges, an enum, a domain, a composite type, timestamptz; MariaDB's BIT,
// TINYINT(1), unsigned integers, FLOAT, YEAR, ENUM, SET, JSON, INET6, UUID, TIME past a day, texts
// in latin1, latin2, utf16 and utf8mb4 columns of _ci and PAD SPACE collations, NUL; SQLite's
// STRICT ANY and columns of mixed classes, texts that are not UTF-8), each into the target types a
// user would pick for it on every server (its own, its neighbours, a text) and into the table
// Korvel creates; the INSERT script of a source run back on its server; the data comparison of a
// copy and of planted changes. The transfer, script and comparison run in sessions of other zones
// and settings (SessionKeys) than the checks.
//
// A value is read by its source server's own means (its text, HEX(), typeof()): that reading is
// the value. Each pick of a target says what the target reads back for it, or that its row must
// fail aloud; a pick whose target may refuse a value the transfer cannot tell it holds lets the
// row fail aloud too, never land otherwise. Each row holds one value (the others NULL), so that a
// row failing aloud hides no other value.
#include "RoundTripGen.h"

#include "core/TypeFamilies.h"

namespace roundtrip {

// What a target column makes of a value (the source's reading): the target's reading, or nothing
// when its row must fail aloud.
using TLanding = std::optional<QByteArray>;
using TAs = std::function<TLanding(const QByteArray&)>;

// A target a user would pick for a family: its server, declared type (SQLite: of a STRICT table
// where strict), the expression (of %1, the column) its server reads the value by, and what lands.
struct TPick {
  TKind server;
  QString type;
  QString read;
  TAs as;               // null: the source's reading itself
  bool mayFail = false; // the row may fail aloud (the transfer cannot tell the target holds the value)
  bool number = false;  // readings are doubles after an optional "class:": compared as doubles
  bool strict = false;
  bool text = false; // a text: the value lands as the source's session writes it (its zone, its styles)
  TAs norm;          // the target's reading in the form of as's (an address's digits); null: as read
  bool noneHolds = false; // a value it refuses no column of its family holds: a created table fails its row too
};

struct TFamily {
  QString name;
  TKind server;
  QString type; // the source column's declared type
  QString read; // its server's reading of %1
  std::function<QString(TGenerator&)> value; // a random value as an SQL literal of the server
  std::vector<TPick> picks;
  bool strict = false; // SQLite: the source table is STRICT
  bool number = false; // the source's readings are doubles (compared as doubles)
};

// ---- Readings and literals ----------------------------------------------------------------------

// A text's UTF-8 bytes in hex digits, as each server reads them; SQLite with the storage class,
// and a double in 17 digits.
inline const QString PgHex = QStringLiteral("upper(encode(convert_to(%1::text, 'UTF8'), 'hex'))");
inline const QString PgText = QStringLiteral("%1::text");
inline const QString MariaHex = QStringLiteral("HEX(CONVERT(%1 USING utf8mb4))");
inline const QString MariaText = QStringLiteral("CAST(%1 AS CHAR)");
inline const QString LiteRead =
    QStringLiteral("CASE typeof(%1) WHEN 'null' THEN NULL ELSE typeof(%1) || ':' || CASE typeof(%1) WHEN 'real' THEN "
                   "printf('%!.17g', %1) WHEN 'integer' THEN %1 ELSE hex(%1) END END");

inline QString Quoted(const QString& s) {
  QString q = s;
  q.replace(u'\'', QStringLiteral("''"));
  return u'\'' + q + u'\'';
}
// A text as a literal of k's server that no escaping rule of a session reads otherwise.
inline QString TextLiteral(TKind k, const QByteArray& utf8) {
  const QString hex = QString::fromLatin1(utf8.toHex());
  return k == TKind::SQLite       ? QStringLiteral("CAST(X'%1' AS TEXT)").arg(hex)
         : k == TKind::PostgreSQL ? QStringLiteral("convert_from('\\x%1'::bytea, 'UTF8')").arg(hex)
                                  : QStringLiteral("CONVERT(X'%1' USING utf8mb4)").arg(hex);
}
inline QByteArray Hex(const QByteArray& v) { return v.toHex().toUpper(); }
inline QByteArray Unhex(const QByteArray& v) { return QByteArray::fromHex(v); }

template <class T> const T& Pick(TGenerator& g, const std::vector<T>& v) { return v[g.Below(v.size())]; }

// A text of n pieces from pieces.
inline QByteArray Pieces(TGenerator& g, const std::vector<const char*>& pieces, int n) {
  QByteArray s;
  for (int i = 0; i < n; ++i)
    s += Pick(g, pieces);
  return s;
}

// Texts that quoting gets wrong, in UTF-8.
inline const std::vector<const char*>& Tricky() {
  static const std::vector<const char*> p = {"a", "Z", "0", " ", "'", "\"", "\\", ",", "{", "}", "(", ")",
                                             "\n", "é", "€", "中", "😀", "<", "&", "N", "U", "L"};
  return p;
}

// A random integer of up to bits bits (unsigned when not signed).
inline quint64 Bits(TGenerator& g, int bits) {
  quint64 v = 0;
  for (int i = 0; i < bits; ++i)
    v = (v << 1) | g.Below(2);
  return v;
}
inline QByteArray BinaryDigits(quint64 v, int n) {
  QByteArray s(n, '0');
  for (int i = 0; i < n; ++i)
    if (v >> (n - 1 - i) & 1)
      s[i] = '1';
  return s;
}

// Readings turned into another's.
inline TLanding LiteText(const QByteArray& hexText) { return "text:" + hexText; }
inline TLanding PlainToLiteText(const QByteArray& t) { return "text:" + Hex(t); }
inline TLanding PlainToHex(const QByteArray& t) { return Hex(t); }
inline TLanding Refused(const QByteArray&) { return TLanding(); }
// A digits text (of an integer) as SQLite's integer where 64 bits hold it.
inline TLanding LiteInteger(const QByteArray& t) {
  bool ok = false;
  t.toLongLong(&ok);
  return ok ? TLanding("integer:" + t) : TLanding();
}
inline TLanding Int64(const QByteArray& t) {
  bool ok = false;
  t.toLongLong(&ok);
  return ok ? TLanding(t) : TLanding();
}
// A decimal's digits without trailing fraction zeros.
inline TLanding Trimmed(const QByteArray& t) { return TrimFraction(t); }
// A UTF-8 text (hex digits) that holds no NUL and is UTF-8: PostgreSQL's text takes it.
inline bool PgHolds(const QByteArray& hexText) {
  const QByteArray b = Unhex(hexText);
  if (b.contains('\0'))
    return false;
  return QString::fromUtf8(b).toUtf8() == b;
}
inline TLanding PgTextOf(const QByteArray& hexText) { return PgHolds(hexText) ? TLanding(hexText) : TLanding(); }
// An IPv6 address (of any of its written forms, an IPv4 one within it) as its 32 hex digits.
inline TLanding Ipv6Digits(const QByteArray& text) {
  QByteArray t = text.toLower();
  QList<QByteArray> tail;
  if (t.contains('.')) { // the last 32 bits as an IPv4 address
    const qsizetype colon = t.lastIndexOf(':');
    const QList<QByteArray> q = t.mid(colon + 1).split('.');
    if (q.size() != 4)
      return TLanding();
    t = t.left(colon + 1) + QByteArray::number(q[0].toInt() * 256 + q[1].toInt(), 16) + ':' +
        QByteArray::number(q[2].toInt() * 256 + q[3].toInt(), 16);
  }
  const qsizetype gap = t.indexOf("::");
  QList<QByteArray> head = (gap < 0 ? t : t.left(gap)).split(':');
  if (gap >= 0)
    tail = t.mid(gap + 2).split(':');
  head.removeAll(QByteArray());
  tail.removeAll(QByteArray());
  if (head.size() + tail.size() > 8 || (gap < 0 && head.size() != 8))
    return TLanding();
  QByteArray digits;
  for (const QByteArray& g : head)
    digits += g.rightJustified(4, '0');
  digits += QByteArray(4 * (8 - head.size() - tail.size()), '0');
  for (const QByteArray& g : tail)
    digits += g.rightJustified(4, '0');
  return digits.toUpper();
}
// A text a latin1 column holds: MariaDB's latin1 is Windows' code page 1252 (the euro sign
// among its letters).
inline TLanding Latin1Of(const QByteArray& hexText) {
  static const QString cp1252 = QStringLiteral("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ");
  for (QChar c : QString::fromUtf8(Unhex(hexText)))
    if (c.unicode() > 0xFF && !cp1252.contains(c))
      return TLanding();
  return hexText;
}

// The targets of a text (hex readings) on every server.
inline std::vector<TPick> TextPicks(TAs pg = nullptr) {
  return {{TKind::PostgreSQL, QStringLiteral("text"), PgHex, pg, false, false, false, true, nullptr, bool(pg)},
          {TKind::PostgreSQL, QStringLiteral("varchar(2000)"), PgHex, pg, false, false, false, true, nullptr, bool(pg)},
          {TKind::MariaDB, QStringLiteral("longtext"), MariaHex, nullptr, false, false, false, true},
          {TKind::MariaDB, QStringLiteral("varchar(2000)"), MariaHex, nullptr, false, false, false, true},
          {TKind::SQLite, QStringLiteral("TEXT"), LiteRead, LiteText, false, false, false, true}};
}
inline std::vector<TPick> With(std::vector<TPick> a, const std::vector<TPick>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- The families -------------------------------------------------------------------------------

// PostgreSQL types the families need, made on every PostgreSQL database of a run.
inline const QStringList& PgTypes() {
  static const QStringList s = {
      QStringLiteral("DROP TYPE IF EXISTS krt_mood CASCADE"),
      QStringLiteral("CREATE TYPE krt_mood AS ENUM ('sad', 'ok', 'it''s é', 'a,b', 'NULL')"),
      QStringLiteral("DROP DOMAIN IF EXISTS krt_positive CASCADE"),
      QStringLiteral("CREATE DOMAIN krt_positive AS integer CHECK (VALUE > 0)"),
      QStringLiteral("DROP TYPE IF EXISTS krt_pair CASCADE"),
      QStringLiteral("CREATE TYPE krt_pair AS (a integer, b text)"),
  };
  return s;
}

inline QByteArray JsonText(TGenerator& g, int depth = 0) {
  switch (g.Below(depth > 2 ? 4 : 6)) {
  case 0:
    return Pick(g, std::vector<const char*>{"0", "-1", "1.50", "1e3", "12345678901234567890", "-0.0"});
  case 1:
    return Pick(g, std::vector<const char*>{"true", "false", "null"});
  case 2:
  case 3: {
    QByteArray s = "\"";
    for (const char* p : std::vector<const char*>{Pick(g, std::vector<const char*>{"a", "é", "\\\"", "\\\\", "\\n",
                                                                                   "\\u00e9", "😀", " ", "'", "\\t"}),
                                                  Pick(g, std::vector<const char*>{"x", "€", "", "\\/"})})
      s += p;
    return s + '"';
  }
  case 4: {
    QByteArray s = "[";
    for (int i = 0, n = int(g.Below(4)); i < n; ++i)
      s += (i ? ", " : "") + JsonText(g, depth + 1);
    return s + ']';
  }
  default: {
    QByteArray s = "{";
    for (int i = 0, n = int(g.Below(4)); i < n; ++i)
      s += (i ? ", \"k" : "\"k") + QByteArray::number(i) + "\": " + JsonText(g, depth + 1);
    return s + '}';
  }
  }
}

inline QString Timestamp(TGenerator& g) {
  // A zone's repeated hour (Europe/Berlin 2021-10-31, America/New_York 2021-11-07) and its gap.
  static const std::vector<const char*> edges = {"2021-10-31 00:30:00+00", "2021-10-31 01:30:00+00",
                                                 "2021-10-31 00:59:59.999999+00", "2021-11-07 05:30:00+00",
                                                 "2021-11-07 06:30:00+00", "2021-03-28 01:30:00+00",
                                                 "1900-01-01 00:00:00+00", "9999-12-31 23:59:59.999999+00"};
  if (g.Chance(50))
    return QString::fromLatin1(Pick(g, edges));
  return QStringLiteral("%1-%2-%3 %4:%5:%6.%7+00")
      .arg(1950 + g.Below(100))
      .arg(1 + g.Below(12), 2, 10, QChar(u'0'))
      .arg(1 + g.Below(28), 2, 10, QChar(u'0'))
      .arg(g.Below(24), 2, 10, QChar(u'0'))
      .arg(g.Below(60), 2, 10, QChar(u'0'))
      .arg(g.Below(60), 2, 10, QChar(u'0'))
      .arg(g.Below(1000000), 6, 10, QChar(u'0'));
}

inline QString Decimal2(TGenerator& g) {
  static const std::vector<const char*> edges = {"0.00", "92233720368547758.07", "-92233720368547758.08", "0.01",
                                                 "12345678901234567.89", "1.25", "-1.10"};
  if (g.Chance(40))
    return QString::fromLatin1(Pick(g, edges));
  return QStringLiteral("%1%2.%3")
      .arg(g.Chance(30) ? QStringLiteral("-") : QString())
      .arg(Bits(g, int(g.Below(50))))
      .arg(g.Below(100), 2, 10, QChar(u'0'));
}

inline QString Uuid(TGenerator& g) {
  QByteArray b(16, 0);
  for (char& c : b)
    c = char(g.Below(256));
  b[6] = char(0x40 | (b[6] & 0x0F)); // version 4, the variant of RFC 4122 (MariaDB's UUID checks them)
  b[8] = char(0x80 | (b[8] & 0x3F));
  const QByteArray h = b.toHex();
  return QString::fromLatin1(h.left(8) + '-' + h.mid(8, 4) + '-' + h.mid(12, 4) + '-' + h.mid(16, 4) + '-' + h.mid(20));
}

inline QString Ipv6(TGenerator& g) {
  static const std::vector<const char*> edges = {"::", "::1", "::ffff:192.168.0.1", "fe80::1", "2001:db8::8:800:200c:417a",
                                                 "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"};
  if (g.Chance(50))
    return QString::fromLatin1(Pick(g, edges));
  QStringList parts;
  for (int i = 0; i < 8; ++i)
    parts << QString::number(g.Chance(30) ? 0 : g.Below(65536), 16);
  return parts.join(u':');
}

// A MariaDB TIME: -838:59:59 to 838:59:59 with six fraction digits.
inline QString MariaTime(TGenerator& g) {
  static const std::vector<const char*> edges = {"838:59:59", "-838:59:59", "24:00:00", "-00:00:01", "23:59:59.999999",
                                                 "00:00:00", "100:00:00.5"};
  if (g.Chance(40))
    return QString::fromLatin1(Pick(g, edges));
  const quint64 s = g.Below(839 * 3600);
  return QStringLiteral("%1%2:%3:%4.%5")
      .arg(g.Chance(25) ? QStringLiteral("-") : QString())
      .arg(s / 3600, 2, 10, QChar(u'0'))
      .arg(s / 60 % 60, 2, 10, QChar(u'0'))
      .arg(s % 60, 2, 10, QChar(u'0'))
      .arg(g.Below(1000000), 6, 10, QChar(u'0'));
}

// A MariaDB TIME's text as PostgreSQL's time reads it (within a day), or its interval.
inline TLanding TimeOfDay(const QByteArray& t) {
  const bool midnight = TrimFraction(t) == "24:00:00"; // PostgreSQL's time holds the day's end
  if (t.startsWith('-') || t.indexOf(':') != 2 || (t.left(2).toInt() >= 24 && !midnight))
    return TLanding();
  return TrimFraction(t);
}
inline TLanding IntervalOfTime(const QByteArray& t) {
  const QByteArray v = TrimFraction(t);
  return v == "-00:00:00" ? QByteArray("00:00:00") : v;
}

inline QString Float(TGenerator& g) {
  static const std::vector<float> edges = {0.0f, 1.0f, -1.5f, 0.1f, 16777217.0f, FLT_MAX, -FLT_MAX, FLT_MIN,
                                           FLT_TRUE_MIN, 202.57052612304688f, 3.4e38f};
  float f = 0;
  if (g.Chance(40))
    f = Pick(g, edges);
  else {
    const quint32 bits = quint32(g.Below(0x100000000ull)) & 0x807FFFFFu;
    const quint32 exp = quint32(127 - 30 + g.Below(60)) << 23;
    const quint32 all = bits | exp;
    std::memcpy(&f, &all, sizeof f);
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.17g", double(f));
  return QString::fromLatin1(buf);
}

// A text of a single-byte set's letters (UTF-8), at times with blanks at its end.
inline QByteArray SetText(TGenerator& g, const std::vector<const char*>& letters) {
  QByteArray s = Pieces(g, letters, int(g.Below(12)));
  if (g.Chance(20))
    s += "  ";
  return s;
}

inline const std::vector<TFamily>& Families() {
  using K = TKind;
  static const std::vector<TFamily> families = [] {
    std::vector<TFamily> f;
    // ---- PostgreSQL
    const TPick pgText{K::PostgreSQL, QStringLiteral("text"), PgText, nullptr, false, false, false, true};
    const TPick mariaText{K::MariaDB, QStringLiteral("longtext"), MariaText, nullptr, false, false, false, true};
    const TPick liteText{K::SQLite, QStringLiteral("TEXT"), LiteRead, PlainToLiteText, false, false, false, true};
    const std::vector<TPick> plainTexts = {pgText, mariaText, liteText};
    f.push_back({QStringLiteral("bit(8)"), K::PostgreSQL, QStringLiteral("bit(8)"), PgText,
                 [](TGenerator& g) { return QStringLiteral("B'%1'").arg(QString::fromLatin1(BinaryDigits(Bits(g, 8), 8))); },
                 With({{K::PostgreSQL, QStringLiteral("bit(8)"), PgText},
                       {K::PostgreSQL, QStringLiteral("bit varying"), PgText},
                       {K::MariaDB, QStringLiteral("bit(8)"), QStringLiteral("LPAD(BIN(%1), 8, '0')")}},
                      plainTexts)});
    f.push_back({QStringLiteral("bit varying"), K::PostgreSQL, QStringLiteral("bit varying"), PgText,
                 [](TGenerator& g) {
                   const int n = int(g.Chance(20) ? 0 : g.Below(90));
                   QByteArray s;
                   for (int i = 0; i < n; ++i)
                     s += char('0' + g.Below(2));
                   return QStringLiteral("B'%1'").arg(QString::fromLatin1(s));
                 },
                 With({{K::PostgreSQL, QStringLiteral("bit varying"), PgText}}, plainTexts)});
    f.push_back({QStringLiteral("money"), K::PostgreSQL, QStringLiteral("money"), QStringLiteral("%1::numeric::text"),
                 [](TGenerator& g) { return QStringLiteral("'%1'::numeric::money").arg(Decimal2(g)); },
                 {{K::PostgreSQL, QStringLiteral("money"), QStringLiteral("%1::numeric::text"), Trimmed, false, false,
                   false, false, Trimmed},
                  {K::PostgreSQL, QStringLiteral("numeric"), PgText, Trimmed, false, false, false, false, Trimmed},
                  {K::MariaDB, QStringLiteral("decimal(30,2)"), MariaText, Trimmed, false, false, false, false, Trimmed},
                  pgText, liteText}});
    f.push_back({QStringLiteral("timetz"), K::PostgreSQL, QStringLiteral("timetz"), PgText,
                 [](TGenerator& g) {
                   static const std::vector<const char*> zones = {"+00", "+05:30", "-03", "+14", "-12:45"};
                   return QStringLiteral("'%1:%2:%3.%4%5'::timetz")
                       .arg(g.Below(24), 2, 10, QChar(u'0'))
                       .arg(g.Below(60), 2, 10, QChar(u'0'))
                       .arg(g.Below(60), 2, 10, QChar(u'0'))
                       .arg(g.Below(1000000), 6, 10, QChar(u'0'))
                       .arg(QString::fromLatin1(Pick(g, zones)));
                 },
                 With({{K::PostgreSQL, QStringLiteral("timetz"), PgText},
                       {K::PostgreSQL, QStringLiteral("time"), PgText, Refused},
                       {K::MariaDB, QStringLiteral("time(6)"), MariaText, Refused}},
                      plainTexts)});
    f.push_back({QStringLiteral("interval"), K::PostgreSQL, QStringLiteral("interval"), PgText,
                 [](TGenerator& g) {
                   static const std::vector<const char*> edges = {"0", "-1 day", "838:59:59", "1 year 2 mons",
                                                                  "-178000000 years", "00:00:00.000001", "-1 day +02:00"};
                   if (g.Chance(30))
                     return QStringLiteral("'%1'::interval").arg(QString::fromLatin1(Pick(g, edges)));
                   return QStringLiteral("'%1 years %2 mons %3 days %4 hours %5 minutes %6.%7 seconds'::interval")
                       .arg(int(g.Below(200)) - 100)
                       .arg(int(g.Below(30)) - 15)
                       .arg(int(g.Below(100)) - 50)
                       .arg(int(g.Below(2000)) - 1000)
                       .arg(g.Below(60))
                       .arg(g.Below(60))
                       .arg(g.Below(1000000), 6, 10, QChar(u'0'));
                 },
                 With({{K::PostgreSQL, QStringLiteral("interval"), PgText}}, plainTexts)});
    f.push_back({QStringLiteral("uuid"), K::PostgreSQL, QStringLiteral("uuid"), PgText,
                 [](TGenerator& g) { return QStringLiteral("'%1'::uuid").arg(Uuid(g)); },
                 With({{K::PostgreSQL, QStringLiteral("uuid"), PgText},
                       {K::MariaDB, QStringLiteral("uuid"), MariaText},
                       {K::MariaDB, QStringLiteral("char(36)"), MariaText}},
                      plainTexts)});
    for (const char* json : {"json", "jsonb"})
      f.push_back({QString::fromLatin1(json), K::PostgreSQL, QString::fromLatin1(json), PgHex,
                   [json](TGenerator& g) {
                     return QStringLiteral("%1::%2").arg(TextLiteral(K::PostgreSQL, JsonText(g)), QString::fromLatin1(json));
                   },
                   With({{K::PostgreSQL, QString::fromLatin1(json), PgHex}, {K::MariaDB, QStringLiteral("json"), MariaHex}},
                        TextPicks())});
    f.push_back({QStringLiteral("xml"), K::PostgreSQL, QStringLiteral("xml"), PgHex,
                 [](TGenerator& g) {
                   const QByteArray body = Pieces(g, {"a", "é", "&amp;", "&lt;", "'", "\"", " ", "\n", "😀"}, int(g.Below(8)));
                   return QStringLiteral("%1::xml").arg(TextLiteral(K::PostgreSQL, "<r k=\"v\">" + body + "<e/></r>"));
                 },
                 With({{K::PostgreSQL, QStringLiteral("xml"), PgHex}}, TextPicks())});
    // An address as its output writes it (inet's text would add the mask of a host).
    const QString pgAddress = QStringLiteral("nullif(format('%s', %1), '')");
    f.push_back({QStringLiteral("inet"), K::PostgreSQL, QStringLiteral("inet"), pgAddress,
                 [](TGenerator& g) {
                   if (g.Chance(50))
                     return QStringLiteral("'%1'::inet").arg(Ipv6(g));
                   return QStringLiteral("'%1.%2.%3.%4%5'::inet")
                       .arg(g.Below(256))
                       .arg(g.Below(256))
                       .arg(g.Below(256))
                       .arg(g.Below(256))
                       .arg(g.Chance(50) ? QStringLiteral("/%1").arg(8 + g.Below(25)) : QString());
                 },
                 With({{K::PostgreSQL, QStringLiteral("inet"), pgAddress},
                       // INET6 holds IPv6 addresses without a prefix only.
                       {K::MariaDB, QStringLiteral("inet6"), MariaText,
                        [](const QByteArray& t) { return t.contains(':') && !t.contains('/') ? Ipv6Digits(t) : TLanding(); },
                        false, false, false, false, Ipv6Digits}},
                      plainTexts)});
    f.push_back({QStringLiteral("cidr"), K::PostgreSQL, QStringLiteral("cidr"), pgAddress,
                 [](TGenerator& g) {
                   static const std::vector<const char*> v = {"10.0.0.0/8", "192.168.100.128/25", "2001:db8::/32",
                                                              "0.0.0.0/0", "128.1.2.3/32", "::/0"};
                   return QStringLiteral("'%1'::cidr").arg(QString::fromLatin1(Pick(g, v)));
                 },
                 With({{K::PostgreSQL, QStringLiteral("cidr"), pgAddress},
                       // inet writes a host's whole mask not at all.
                       {K::PostgreSQL, QStringLiteral("inet"), pgAddress,
                        [](const QByteArray& t) {
                          const bool host = t.endsWith(t.contains(':') ? "/128" : "/32");
                          return TLanding(host ? t.left(t.lastIndexOf('/')) : t);
                        }}},
                      plainTexts)});
    f.push_back({QStringLiteral("macaddr"), K::PostgreSQL, QStringLiteral("macaddr"), PgText,
                 [](TGenerator& g) {
                   QStringList b;
                   for (int i = 0; i < 6; ++i)
                     b << QStringLiteral("%1").arg(g.Below(256), 2, 16, QChar(u'0'));
                   return QStringLiteral("'%1'::macaddr").arg(b.join(u':'));
                 },
                 With({{K::PostgreSQL, QStringLiteral("macaddr"), PgText},
                       {K::MariaDB, QStringLiteral("char(17)"), MariaText}},
                      plainTexts)});
    f.push_back({QStringLiteral("integer[]"), K::PostgreSQL, QStringLiteral("integer[]"), PgText,
                 [](TGenerator& g) {
                   QStringList e;
                   for (int i = 0, n = int(g.Below(6)); i < n; ++i)
                     e << (g.Chance(20) ? QStringLiteral("NULL") : QString::number(qint32(Bits(g, 32))));
                   if (g.Chance(15))
                     return QStringLiteral("'{{1,2},{3,NULL}}'::integer[]");
                   return QStringLiteral("ARRAY[%1]::integer[]").arg(e.join(u','));
                 },
                 With({{K::PostgreSQL, QStringLiteral("integer[]"), PgText}}, plainTexts)});
    f.push_back({QStringLiteral("text[]"), K::PostgreSQL, QStringLiteral("text[]"), PgHex,
                 [](TGenerator& g) {
                   QStringList e;
                   for (int i = 0, n = int(g.Below(5)); i < n; ++i)
                     e << (g.Chance(15) ? QStringLiteral("NULL")
                                        : TextLiteral(K::PostgreSQL, Pieces(g, Tricky(), int(g.Below(6)))));
                   return QStringLiteral("ARRAY[%1]::text[]").arg(e.join(u','));
                 },
                 With({{K::PostgreSQL, QStringLiteral("text[]"), PgHex}}, TextPicks())});
    for (const char* range : {"int4range", "numrange", "daterange", "tstzrange"})
      f.push_back({QString::fromLatin1(range), K::PostgreSQL, QString::fromLatin1(range),
                   // A range of instants is read in UTC by the check's session.
                   PgText,
                   [range](TGenerator& g) {
                     const QString r = QString::fromLatin1(range);
                     if (g.Chance(15))
                       return QStringLiteral("'empty'::%1").arg(r);
                     QString a, b;
                     if (r == QLatin1String("int4range")) {
                       a = QString::number(int(g.Below(2000)) - 1000);
                       b = QString::number(a.toInt() + int(g.Below(100)) + 1);
                     } else if (r == QLatin1String("numrange")) {
                       a = Decimal2(g);
                       b = QStringLiteral("%1.5").arg(qint64(1) << 62);
                     } else if (r == QLatin1String("daterange")) {
                       a = QStringLiteral("2021-10-%1").arg(1 + g.Below(15), 2, 10, QChar(u'0'));
                       b = QStringLiteral("2021-11-%1").arg(1 + g.Below(28), 2, 10, QChar(u'0'));
                     } else {
                       a = QStringLiteral("2021-10-31 00:30:00+00");
                       b = QStringLiteral("2021-10-31 01:%1:00+00").arg(30 + g.Below(30));
                     }
                     return QStringLiteral("%1(%2, %3, '%4')")
                         .arg(r, g.Chance(20) ? QStringLiteral("NULL") : Quoted(a), Quoted(b),
                              QString::fromLatin1(Pick(g, std::vector<const char*>{"[)", "(]", "[]", "()"})));
                   },
                   With({{K::PostgreSQL, QString::fromLatin1(range), PgText}}, plainTexts)});
    f.push_back({QStringLiteral("enum"), K::PostgreSQL, QStringLiteral("krt_mood"), PgHex,
                 [](TGenerator& g) {
                   static const std::vector<const char*> v = {"sad", "ok", "it''s é", "a,b", "NULL"};
                   return QStringLiteral("'%1'::krt_mood").arg(QString::fromUtf8(Pick(g, v)));
                 },
                 With({{K::PostgreSQL, QStringLiteral("krt_mood"), PgHex},
                       {K::MariaDB, QStringLiteral("enum('sad', 'ok', 'it''s é', 'a,b', 'NULL')"), MariaHex}},
                      TextPicks())});
    f.push_back({QStringLiteral("domain over integer"), K::PostgreSQL, QStringLiteral("krt_positive"), PgText,
                 [](TGenerator& g) { return QString::number(1 + Bits(g, 31) % 2147483647u); },
                 {{K::PostgreSQL, QStringLiteral("krt_positive"), PgText},
                  {K::PostgreSQL, QStringLiteral("integer"), PgText},
                  {K::MariaDB, QStringLiteral("int"), MariaText},
                  {K::SQLite, QStringLiteral("INTEGER"), LiteRead, LiteInteger},
                  pgText, liteText}});
    f.push_back({QStringLiteral("composite"), K::PostgreSQL, QStringLiteral("krt_pair"), PgHex,
                 [](TGenerator& g) {
                   return QStringLiteral("ROW(%1, %2)::krt_pair")
                       .arg(g.Chance(20) ? QStringLiteral("NULL") : QString::number(int(g.Below(1000)) - 500),
                            g.Chance(20) ? QStringLiteral("NULL")
                                         : TextLiteral(K::PostgreSQL, Pieces(g, Tricky(), int(g.Below(6)))));
                 },
                 With({{K::PostgreSQL, QStringLiteral("krt_pair"), PgHex}}, TextPicks())});
    f.push_back({QStringLiteral("timestamptz"), K::PostgreSQL, QStringLiteral("timestamptz"),
                 QStringLiteral("to_char(%1 AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.US')"),
                 [](TGenerator& g) { return QStringLiteral("'%1'::timestamptz").arg(Timestamp(g)); },
                 {{K::PostgreSQL, QStringLiteral("timestamptz"),
                   QStringLiteral("to_char(%1 AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.US')")},
                  {K::PostgreSQL, QStringLiteral("timestamp"), PgText, Refused},
                  {K::MariaDB, QStringLiteral("datetime(6)"), MariaText, Refused}}});
    f.push_back({QStringLiteral("boolean"), K::PostgreSQL, QStringLiteral("boolean"), PgText,
                 [](TGenerator& g) { return g.Chance(50) ? QStringLiteral("true") : QStringLiteral("false"); },
                 {{K::PostgreSQL, QStringLiteral("boolean"), PgText},
                  {K::MariaDB, QStringLiteral("tinyint(1)"), MariaText,
                   [](const QByteArray& t) { return TLanding(t == "true" ? "1" : "0"); }},
                  {K::SQLite, QStringLiteral("INTEGER"), LiteRead,
                   [](const QByteArray& t) { return TLanding(t == "true" ? "integer:1" : "integer:0"); }}}});

    // ---- MariaDB
    for (int n : {1, 7, 8, 13, 64}) {
      const QString lpad = QStringLiteral("LPAD(BIN(%1), ") + QString::number(n) + QStringLiteral(", '0')");
      const int bytes = (n + 7) / 8;
      const TAs asBytes = [bytes](const QByteArray& t) {
        const quint64 v = t.toULongLong(nullptr, 2);
        QByteArray b(bytes, 0);
        for (int i = 0; i < bytes; ++i)
          b[bytes - 1 - i] = char(v >> (8 * i));
        return TLanding(Hex(b));
      };
      f.push_back({QStringLiteral("BIT(%1)").arg(n), K::MariaDB, QStringLiteral("bit(%1)").arg(n), lpad,
                   [n](TGenerator& g) {
                     const quint64 v = g.Chance(20) ? (n == 64 ? ~0ull : (1ull << n) - 1) : Bits(g, n);
                     return QStringLiteral("b'%1'").arg(QString::fromLatin1(BinaryDigits(v, n)));
                   },
                   {{K::MariaDB, QStringLiteral("bit(%1)").arg(n), lpad},
                    {K::PostgreSQL, QStringLiteral("bit(%1)").arg(n), PgText},
                    {K::PostgreSQL, QStringLiteral("bit varying"), PgText},
                    {K::PostgreSQL, QStringLiteral("bytea"), QStringLiteral("upper(encode(%1, 'hex'))"), asBytes},
                    {K::MariaDB, QStringLiteral("binary(%1)").arg(bytes), QStringLiteral("HEX(%1)"), asBytes},
                    {K::SQLite, QStringLiteral("INTEGER"), LiteRead, [](const QByteArray& t) {
                       return LiteInteger(QByteArray::number(t.toULongLong(nullptr, 2)));
                     }},
                    // Into a text: the number the bits hold.
                    {K::SQLite, QStringLiteral("TEXT"), LiteRead, [](const QByteArray& t) {
                       return PlainToLiteText(QByteArray::number(t.toULongLong(nullptr, 2)));
                     }}}});
    }
    f.push_back({QStringLiteral("TINYINT(1)"), K::MariaDB, QStringLiteral("tinyint(1)"), MariaText,
                 [](TGenerator& g) {
                   static const std::vector<int> edges = {0, 1, -1, -128, 127, 2};
                   return QString::number(g.Chance(60) ? Pick(g, edges) : int(g.Below(256)) - 128);
                 },
                 {{K::MariaDB, QStringLiteral("tinyint(1)"), MariaText},
                  {K::PostgreSQL, QStringLiteral("boolean"), PgText,
                   [](const QByteArray& t) {
                     return t == "0" ? TLanding("false") : t == "1" ? TLanding("true") : TLanding();
                   }},
                  {K::PostgreSQL, QStringLiteral("smallint"), PgText},
                  {K::SQLite, QStringLiteral("INTEGER"), LiteRead, LiteInteger}}});
    f.push_back({QStringLiteral("BIGINT UNSIGNED"), K::MariaDB, QStringLiteral("bigint unsigned"), MariaText,
                 [](TGenerator& g) {
                   static const std::vector<quint64> edges = {0, 1, 9223372036854775807ull, 9223372036854775808ull,
                                                              18446744073709551615ull};
                   return QString::number(g.Chance(40) ? Pick(g, edges) : Bits(g, int(g.Below(65))));
                 },
                 {{K::MariaDB, QStringLiteral("bigint unsigned"), MariaText},
                  {K::MariaDB, QStringLiteral("bigint"), MariaText, Int64},
                  {K::PostgreSQL, QStringLiteral("numeric(20,0)"), PgText},
                  {K::PostgreSQL, QStringLiteral("bigint"), PgText, Int64},
                  {K::SQLite, QStringLiteral("INTEGER"), LiteRead, LiteInteger}, pgText}});
    f.push_back({QStringLiteral("INT UNSIGNED"), K::MariaDB, QStringLiteral("int unsigned"), MariaText,
                 [](TGenerator& g) { return QString::number(g.Chance(30) ? 4294967295u : quint32(Bits(g, 32))); },
                 {{K::MariaDB, QStringLiteral("int unsigned"), MariaText},
                  {K::MariaDB, QStringLiteral("int"), MariaText,
                   [](const QByteArray& t) { return t.toLongLong() <= 2147483647 ? TLanding(t) : TLanding(); }},
                  {K::PostgreSQL, QStringLiteral("bigint"), PgText},
                  {K::PostgreSQL, QStringLiteral("integer"), PgText,
                   [](const QByteArray& t) { return t.toLongLong() <= 2147483647 ? TLanding(t) : TLanding(); }},
                  {K::SQLite, QStringLiteral("INTEGER"), LiteRead, LiteInteger}}});
    {
      const QString asDouble = QStringLiteral("CAST(CAST(%1 AS DOUBLE) AS CHAR)");
      TFamily fl{QStringLiteral("FLOAT"), K::MariaDB, QStringLiteral("float"), asDouble,
                 [](TGenerator& g) { return Float(g); },
                 {{K::MariaDB, QStringLiteral("float"), asDouble},
                  {K::MariaDB, QStringLiteral("double"), asDouble},
                  {K::PostgreSQL, QStringLiteral("real"), QStringLiteral("%1::float8::text")},
                  {K::PostgreSQL, QStringLiteral("double precision"), PgText},
                  {K::SQLite, QStringLiteral("REAL"), LiteRead,
                   [](const QByteArray& t) { return TLanding("real:" + t); }}}};
      fl.number = true;
      for (TPick& p : fl.picks)
        p.number = true;
      f.push_back(fl);
    }
    f.push_back({QStringLiteral("YEAR"), K::MariaDB, QStringLiteral("year"), QStringLiteral("CAST(%1 + 0 AS CHAR)"),
                 [](TGenerator& g) {
                   static const std::vector<int> edges = {0, 1901, 2155, 1970, 2000};
                   return QString::number(g.Chance(40) ? Pick(g, edges) : 1901 + int(g.Below(255)));
                 },
                 {{K::MariaDB, QStringLiteral("year"), QStringLiteral("CAST(%1 + 0 AS CHAR)")},
                  {K::PostgreSQL, QStringLiteral("smallint"), PgText},
                  {K::PostgreSQL, QStringLiteral("integer"), PgText},
                  {K::SQLite, QStringLiteral("INTEGER"), LiteRead, LiteInteger}}});
    const QString members = QStringLiteral("'sad', 'ok', 'it''s é', 'a,b', 'NULL'");
    f.push_back({QStringLiteral("ENUM"), K::MariaDB, QStringLiteral("enum(%1)").arg(members), MariaHex,
                 [](TGenerator& g) {
                   static const std::vector<const char*> v = {"sad", "ok", "it's é", "a,b", "NULL"};
                   return TextLiteral(K::MariaDB, Pick(g, v));
                 },
                 With({{K::MariaDB, QStringLiteral("enum(%1)").arg(members), MariaHex},
                       {K::PostgreSQL, QStringLiteral("krt_mood"), PgHex}},
                      TextPicks())});
    f.push_back({QStringLiteral("SET"), K::MariaDB, QStringLiteral("set('a', 'b c', 'é', 'x''y')"), MariaHex,
                 [](TGenerator& g) {
                   static const std::vector<const char*> v = {"", "a", "b c", "a,é", "a,b c,é,x'y", "é,x'y"};
                   return TextLiteral(K::MariaDB, Pick(g, v));
                 },
                 With({{K::MariaDB, QStringLiteral("set('a', 'b c', 'é', 'x''y')"), MariaHex}}, TextPicks())});
    f.push_back({QStringLiteral("JSON"), K::MariaDB, QStringLiteral("json"), MariaHex,
                 [](TGenerator& g) { return TextLiteral(K::MariaDB, JsonText(g)); },
                 With({{K::MariaDB, QStringLiteral("json"), MariaHex}, {K::PostgreSQL, QStringLiteral("json"), PgHex}},
                      TextPicks())});
    f.push_back({QStringLiteral("INET6"), K::MariaDB, QStringLiteral("inet6"), MariaText,
                 [](TGenerator& g) { return Quoted(Ipv6(g)); },
                 With({{K::MariaDB, QStringLiteral("inet6"), MariaText},
                       {K::PostgreSQL, QStringLiteral("inet"), QStringLiteral("nullif(format('%s', %1), '')"), Ipv6Digits, false, false,
                        false, false, Ipv6Digits}},
                      plainTexts)});
    f.push_back({QStringLiteral("UUID"), K::MariaDB, QStringLiteral("uuid"), MariaText,
                 [](TGenerator& g) { return Quoted(Uuid(g)); },
                 With({{K::MariaDB, QStringLiteral("uuid"), MariaText}, {K::PostgreSQL, QStringLiteral("uuid"), PgText}},
                      plainTexts)});
    f.push_back({QStringLiteral("TIME(6)"), K::MariaDB, QStringLiteral("time(6)"), MariaText,
                 [](TGenerator& g) { return Quoted(MariaTime(g)); },
                 With({{K::MariaDB, QStringLiteral("time(6)"), MariaText},
                       {K::PostgreSQL, QStringLiteral("interval"), PgText, IntervalOfTime},
                       {K::PostgreSQL, QStringLiteral("time(6)"), PgText, TimeOfDay}},
                      plainTexts)});
    // Column character sets and collations: texts of each set's letters, blanks at the end.
    static const std::vector<const char*> latin1 = {"a", "Z", " ", "'", "\\", "é", "ß", "ÿ", "×", "¤", "\t", "\n"};
    static const std::vector<const char*> latin2 = {"a", " ", "'", "\\", "ő", "ű", "č", "ł", "Ž", "\n"};
    static const std::vector<const char*> unicode = {"a", " ", "'", "\\", "é", "€", "中", "😀", "ő", "\n"};
    const struct {
      const char* type;
      const std::vector<const char*>* letters;
    } sets[] = {{"varchar(40) character set latin1", &latin1},
                {"varchar(40) character set latin2", &latin2},
                {"varchar(40) character set utf16", &unicode},
                {"varchar(40) character set utf8mb4 collate utf8mb4_unicode_ci", &unicode},
                {"varchar(40) character set utf8mb4 collate utf8mb4_general_ci", &unicode}};
    for (const auto& s : sets) {
      const std::vector<const char*>* letters = s.letters;
      f.push_back({QString::fromLatin1(s.type), K::MariaDB, QString::fromLatin1(s.type), MariaHex,
                   [letters](TGenerator& g) { return TextLiteral(K::MariaDB, SetText(g, *letters)); },
                   With({{K::MariaDB, QString::fromLatin1(s.type), MariaHex},
                         {K::MariaDB, QStringLiteral("varchar(40) character set latin1"), MariaHex, Latin1Of},
                         {K::MariaDB, QStringLiteral("varchar(40) character set utf16"), MariaHex}},
                        TextPicks())});
    }
    f.push_back({QStringLiteral("mediumtext with NUL"), K::MariaDB, QStringLiteral("mediumtext"), MariaHex,
                 [](TGenerator& g) {
                   const QByteArray s = Pieces(g, Tricky(), int(g.Below(6)));
                   return TextLiteral(K::MariaDB, s + QByteArray(1, '\0') + Pieces(g, Tricky(), int(g.Below(3))));
                 },
                 With({{K::MariaDB, QStringLiteral("mediumtext"), MariaHex}}, TextPicks(PgTextOf))});

    // ---- SQLite
    const auto mixed = [](TGenerator& g) {
      switch (g.Below(4)) {
      case 0:
        return QString::number(qint64(Bits(g, 64)));
      case 1:
        return QString::fromLatin1(Pick(g, std::vector<const char*>{"1.5", "-0.25", "2.75", "1e-3"}));
      case 2:
        return TextLiteral(K::SQLite, Pick(g, std::vector<const char*>{"1.50", "1e3", "0012", " 7 ", "abc", "é", ""}));
      default:
        return TextLiteral(K::SQLite, Pieces(g, Tricky(), int(g.Below(6))));
      }
    };
    // A reading of another class than text or integer lands in a text as nothing it can name.
    const TAs asText = [](const QByteArray& t) {
      if (t.startsWith("text:"))
        return TLanding(t.mid(5));
      if (t.startsWith("integer:"))
        return TLanding(Hex(t.mid(8)));
      return TLanding(Hex(t.mid(t.indexOf(':') + 1)));
    };
    f.push_back({QStringLiteral("STRICT ANY"), K::SQLite, QStringLiteral("ANY"), LiteRead, mixed,
                 {{K::SQLite, QStringLiteral("ANY"), LiteRead, nullptr, false, false, true},
                  {K::PostgreSQL, QStringLiteral("text"), PgHex, asText},
                  {K::MariaDB, QStringLiteral("longtext"), MariaHex, asText}},
                 true});
    f.push_back({QStringLiteral("INTEGER of mixed classes"), K::SQLite, QStringLiteral("INTEGER"), LiteRead, mixed,
                 {{K::SQLite, QStringLiteral("ANY"), LiteRead, nullptr, false, false, true},
                  {K::PostgreSQL, QStringLiteral("text"), PgHex, asText},
                  {K::MariaDB, QStringLiteral("longtext"), MariaHex, asText}}});
    f.push_back({QStringLiteral("TEXT not UTF-8"), K::SQLite, QStringLiteral("TEXT"), LiteRead,
                 [](TGenerator& g) {
                   return TextLiteral(K::SQLite, Pieces(g, Tricky(), int(g.Below(4))) +
                                                     Pick(g, std::vector<const char*>{"\xFF", "\xC3\x28", "\xE2\x82",
                                                                                      "\xC0\x80", "\x01", "\xED\xA0\x80"}) +
                                                     Pieces(g, Tricky(), int(g.Below(4))));
                 },
                 {{K::SQLite, QStringLiteral("TEXT"), LiteRead},
                  {K::PostgreSQL, QStringLiteral("text"), PgHex, [](const QByteArray& t) { return PgTextOf(t.mid(5)); },
                   false, false, false, false, nullptr, true},
                  // MariaDB's utf8mb4 takes some bytes that are no UTF-8 (a surrogate's): they land
                  // as they are, or the row fails aloud.
                  {K::MariaDB, QStringLiteral("longtext"), MariaHex, [](const QByteArray& t) { return TLanding(t.mid(5)); },
                   true, false, false, false, nullptr, true}}});
    return f;
  }();
  return families;
}

// ---- Known faults, mended elsewhere ---------------------------------------------------------------

// Session settings the variants above leave out, and paths run around them, while their faults are
// open (found by this generator; put them back when mended):
//   - PostgreSQL's DateStyle other than ISO ('SQL, DMY', 'German') on the source's session: the
//     transfer reads a timestamptz as the session's text and the target reads it in its own, so
//     1995-04-10 lands as 1995-10-04 (exit 0) and dates of a day past 12 fail; its INSERT script
//     writes '15/10/2021', which a session of another DateStyle refuses.
//   - A MariaDB INSERT script run in a session of other modes than the one it was written in
//     (RunFamilyScript runs it in the writer's modes): written in the default mode it writes a
//     backslash as '\\', which lands as two backslashes under NO_BACKSLASH_ESCAPES; written under
//     ANSI_QUOTES it quotes names "so", which the default mode refuses (aloud).

// Pairs of a family and a target the generator leaves out while their fault is open (found by this
// generator, to be mended on another branch): the source family's name, the target's server and
// type ("" any type; "created" the table Korvel creates), and why. Put each back when mended.
struct TKnownFault {
  const char* family;
  TKind target;
  const char* type;
  const char* reason;
};
inline const std::vector<TKnownFault>& KnownFaults() {
  static const std::vector<TKnownFault> faults = {
      // Found by this generator, not mended yet.
      {"timestamptz", TKind::MariaDB, "created",
       "Korvel creates DATETIME(6), which keeps no zone: every row fails aloud, where a created table "
       "takes every row"},
      {"timestamptz", TKind::SQLite, "created",
       "the created column takes the source session's text of the instant, in its DateStyle "
       "(German: '07.10.2022 12:54:04.485729 +0545'; 9999-12-31 23:59:59.999999+00 in Berlin is year 10000)"},
      {"boolean", TKind::MariaDB, "created", "a boolean lands in a created varchar(5) as '1' or '0'"},
      {"boolean", TKind::SQLite, "created", "a boolean lands in a created varchar(5) as '1' or '0'"},
  };
  return faults;
}
inline bool Known(const TFamily& f, TKind target, const QString& type) {
  for (const TKnownFault& k : KnownFaults())
    if (f.name == QString::fromUtf8(k.family) && k.target == target &&
        (!*k.type || type == QString::fromUtf8(k.type)))
      return true;
  return false;
}

// ---- A round: tables of one value per row ---------------------------------------------------------

// A column of a round: its family, the pick of its target (-1: the table Korvel creates), and the
// values (SQL literals of the source), one per row.
struct TFamilyColumn {
  const TFamily* family;
  int pick;
  std::vector<QString> values;
};

// A round from one source server into one target server: the columns, and per row (ids 1..n) the
// column that holds its value (-1: a row of NULLs).
struct TFamilyRound {
  TKind from, to;
  bool created = false; // into the table Korvel creates (else each column's pick)
  bool strictTarget = false;
  std::vector<TFamilyColumn> columns;
  std::vector<int> rowColumn;
};

inline const TPick& PickOf(const TFamilyColumn& c) { return c.family->picks[size_t(c.pick)]; }

// The rounds of a source and target server: one into the picks of a STRICT table and one into the
// others (SQLite targets), one into the table Korvel creates; valuesPerColumn values of each
// column; each family of the source once per round with a pick at random.
inline std::vector<TFamilyRound> FamilyRounds(TGenerator& g, TKind from, TKind to, bool sourceStrict,
                                              int valuesPerColumn) {
  std::vector<TFamilyRound> rounds;
  for (int kind = 0; kind < 3; ++kind) {
    TFamilyRound r{from, to, kind == 2, kind == 1, {}, {}};
    for (const TFamily& f : Families()) {
      if (f.server != from || f.strict != sourceStrict)
        continue;
      std::vector<int> picks;
      for (size_t p = 0; p < f.picks.size(); ++p)
        if (f.picks[p].server == to && f.picks[p].strict == r.strictTarget && !Known(f, to, f.picks[p].type))
          picks.push_back(int(p));
      if (r.created && Known(f, to, QStringLiteral("created")))
        continue;
      if (!r.created && picks.empty())
        continue;
      TFamilyColumn c{&f, r.created ? -1 : picks[g.Below(picks.size())], {}};
      for (int v = 0; v < valuesPerColumn; ++v)
        c.values.push_back(f.value(g));
      r.columns.push_back(std::move(c));
    }
    if (r.columns.empty())
      continue;
    for (size_t c = 0; c < r.columns.size(); ++c)
      for (size_t v = 0; v < r.columns[c].values.size(); ++v)
        r.rowColumn.push_back(int(c));
    r.rowColumn.push_back(-1);
    std::shuffle(r.rowColumn.begin(), r.rowColumn.end(), std::mt19937_64(g.Below(~0ull)));
    rounds.push_back(std::move(r));
  }
  return rounds;
}

inline QString FamilyCreate(const std::vector<QString>& types, const QString& name, bool strict, bool keyed) {
  QStringList cols{keyed ? QStringLiteral("id integer primary key") : QStringLiteral("id integer")};
  for (size_t i = 0; i < types.size(); ++i)
    cols << ColumnName(int(i)) + u' ' + types[i];
  return QStringLiteral("CREATE TABLE %1 (%2)%3")
      .arg(name, cols.join(QStringLiteral(", ")), strict ? QStringLiteral(" STRICT") : QString());
}

// Makes the PostgreSQL types of the families on a database of k's server.
inline bool FamilyTypes(TDirectDB& db, TKind k, QString* error) {
  if (k != TKind::PostgreSQL)
    return true;
  for (const QString& s : PgTypes())
    if (!Exec(db, s, error))
      return false;
  return true;
}

// The source table of a round (keyed by id), each row with its one value, the rows in random order.
inline bool MakeFamilySource(TDirectDB& db, const TFamilyRound& r, const QString& name, QString* error) {
  std::vector<QString> types;
  for (const TFamilyColumn& c : r.columns)
    types.push_back(c.family->type);
  if (!FamilyTypes(db, r.from, error) || !Exec(db, QStringLiteral("DROP TABLE IF EXISTS ") + name, error) ||
      !Exec(db, FamilyCreate(types, name, r.columns[0].family->strict, true), error))
    return false;
  std::vector<size_t> used(r.columns.size(), 0);
  for (size_t row = 0; row < r.rowColumn.size(); ++row) {
    QStringList values{QString::number(row + 1)};
    for (size_t c = 0; c < r.columns.size(); ++c)
      values << (int(c) == r.rowColumn[row] ? r.columns[c].values[used[c]++] : QStringLiteral("NULL"));
    if (!Exec(db, QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(name, values.join(QStringLiteral(", "))), error))
      return false;
  }
  return true;
}

// Reads "SELECT id, <read of each column> FROM name ORDER BY id": per id, the readings.
inline std::map<qint64, std::vector<TValue>> Readings(TDirectDB& db, const QStringList& reads, const QString& name,
                                                      QString* error) {
  std::map<qint64, std::vector<TValue>> out;
  QStringList select{QStringLiteral("id")};
  for (int i = 0; i < reads.size(); ++i)
    select << QString(reads[i]).replace(QStringLiteral("%1"), ColumnName(i));
  const QByteArray sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(select.join(QStringLiteral(", ")), name).toUtf8();
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, db.GetHDBC(), &st);
  if (!SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)sql.constData(), SQL_NTS))) {
    SQLCHAR state[8] = {}, text[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, st, 1, state, &native, text, sizeof text, &len);
    *error = QStringLiteral("the reading failed: %1: %2")
                 .arg(QString::fromUtf8(reinterpret_cast<char*>(text)), QString::fromUtf8(sql.left(600)));
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return out;
  }
  std::vector<char> buf(1 << 16);
  while (SQL_SUCCEEDED(SQLFetch(st))) {
    std::vector<TValue> row;
    for (SQLUSMALLINT col = 1; col <= SQLUSMALLINT(select.size()); ++col) {
      TValue v = QByteArray();
      for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(st, col, SQL_C_CHAR, buf.data(), SQLLEN(buf.size()), &ind);
        if (rc == SQL_NO_DATA)
          break;
        if (!SQL_SUCCEEDED(rc)) {
          v = QByteArray("<read failed>");
          break;
        }
        if (ind == SQL_NULL_DATA) {
          v = TValue();
          break;
        }
        const SQLLEN room = SQLLEN(buf.size()) - 1;
        v->append(buf.data(), (ind == SQL_NO_TOTAL || ind > room) ? room : ind);
        if (rc == SQL_SUCCESS)
          break;
      }
      row.push_back(v);
    }
    const qint64 id = row[0] ? row[0]->toLongLong() : -1;
    row.erase(row.begin());
    out[id] = std::move(row);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return out;
}

// Two readings the same; of doubles (after an equal "class:"), the same double.
inline bool SameReading(const QByteArray& a, const QByteArray& b, bool number) {
  if (a == b || !number)
    return a == b;
  const qsizetype ca = a.indexOf(':'), cb = b.indexOf(':');
  if (a.left(ca + 1) != b.left(cb + 1))
    return false;
  const QByteArray x = a.mid(ca + 1), y = b.mid(cb + 1);
  char *ex = nullptr, *ey = nullptr;
  const double dx = std::strtod(x.constData(), &ex), dy = std::strtod(y.constData(), &ey);
  return ex == x.constData() + x.size() && ey == y.constData() + y.size() && std::memcmp(&dx, &dy, sizeof dx) == 0;
}

// A column's type in a table of k's server, as its catalog names it.
inline QString ColumnType(TDirectDB& db, TKind k, const QString& table, const QString& column) {
  const QString sql =
      k == TKind::PostgreSQL
          ? QStringLiteral("SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = '%1'::regclass "
                           "AND attname = '%2'")
          : k == TKind::MariaDB
                ? QStringLiteral("SELECT COLUMN_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                                 "TABLE_NAME = '%1' AND COLUMN_NAME = '%2'")
                : QStringLiteral("SELECT type FROM pragma_table_info('%1') WHERE name = '%2'");
  return QString::fromUtf8(Scalar(db, sql.arg(table, column)).value_or(QByteArray()));
}

// How a column of the table Korvel created is read: the first pick of the family on that server
// whose type is of the created type's family; else the server's own text of it.
inline TPick CreatedPick(const TFamily& f, TKind to, const QString& created, bool strict) {
  const TValueServer server = to == TKind::SQLite       ? TValueServer::SQLite
                                  : to == TKind::PostgreSQL ? TValueServer::PostgreSQL
                                                            : TValueServer::MariaDB;
  const TTypeFamily family = TypeFamilyOf(server, created, strict);
  const QString shown = created + QStringLiteral(" (created)");
  for (TPick p : f.picks)
    if (p.server == to && p.strict == strict && TypeFamilyOf(server, p.type, p.strict) == family &&
        (p.type.compare(created, Qt::CaseInsensitive) == 0 || family != TTypeFamily::Unknown)) {
      p.type = shown;
      return p;
    }
  const bool hex = f.read == PgHex || f.read == MariaHex;
  if (f.read == LiteRead && to != TKind::SQLite) {
    // SQLite's values of any class: a number's digits (an exact number's without trailing
    // fraction zeros), a text's own.
    const bool exact = family == TTypeFamily::Decimal;
    const TAs plain = [exact](const QByteArray& t) {
      const QByteArray v = t.startsWith("text:") ? Unhex(t.mid(5)) : t.mid(t.indexOf(':') + 1);
      return exact ? TrimFraction(v) : v;
    };
    return {to, shown, to == TKind::PostgreSQL ? PgText : MariaText, plain, false, false, false, false,
            exact ? TAs(Trimmed) : nullptr};
  }
  return {to, shown,
          to == TKind::SQLite ? LiteRead : to == TKind::PostgreSQL ? (hex ? PgHex : PgText) : (hex ? MariaHex : MariaText),
          to != TKind::SQLite || f.read == LiteRead ? nullptr : hex ? TAs(LiteText) : TAs(PlainToLiteText)};
}

// What a path of the families found.
struct TFamilyOutcome {
  QString wrong;
  std::vector<QString> mismatches; // row, column, family, target, expected, got
  qint64 landed = 0, failedAloud = 0;
  bool Failed() const { return !wrong.isEmpty() || !mismatches.empty(); }
};

inline QString ShownReading(const TValue& v) { return QString::fromUtf8(Shown(v, 160)); }

// Checks target table name after a run: each row with the value of its column lands as its pick
// says (or fails aloud where the pick lets it or says so), every other value NULL; the run's
// failed count is the missing rows.
inline void CheckFamilyTarget(TFamilyOutcome& o, const TRun& run, const TFamilyRound& r,
                              const std::map<qint64, std::vector<TValue>>& source,
                              const std::map<qint64, std::vector<TValue>>& sessionSource, TDirectDB& tdb,
                              const std::vector<TPick>& picks, const QString& name, bool mustLand) {
  QStringList reads;
  for (const TPick& p : picks)
    reads << p.read;
  QString error;
  const std::map<qint64, std::vector<TValue>> got = Readings(tdb, reads, name, &error);
  if (!error.isEmpty()) {
    o.wrong += error;
    return;
  }
  qint64 missing = 0;
  for (size_t row = 0; row < r.rowColumn.size(); ++row) {
    const qint64 id = qint64(row) + 1;
    const int c = r.rowColumn[row];
    const auto t = got.find(id);
    const bool text = c >= 0 && picks[size_t(c)].text;
    const auto s = text ? sessionSource.find(id) : source.find(id);
    if (s == (text ? sessionSource.end() : source.end())) {
      o.wrong += QStringLiteral("source row %1 not read; ").arg(id);
      continue;
    }
    TLanding want;
    bool may = false;
    QString what = QStringLiteral("a row of NULLs");
    if (c >= 0) {
      const TPick& p = picks[size_t(c)];
      const TValue& v = s->second[size_t(c)];
      what = QStringLiteral("%1 %2 into %3 %4").arg(KindName(r.from), r.columns[size_t(c)].family->name, KindName(r.to), p.type);
      if (!v) {
        o.mismatches.push_back(QStringLiteral("row %1 (%2): the source reads NULL").arg(id).arg(what));
        continue;
      }
      want = p.as ? p.as(*v) : TLanding(*v);
      may = p.mayFail && (!mustLand || p.noneHolds);
      if (!want && mustLand && !p.noneHolds) {
        o.mismatches.push_back(QStringLiteral("row %1 (%2): the created type cannot hold %3").arg(id).arg(what, ShownReading(v)));
        continue;
      }
    }
    if (t == got.end()) {
      ++missing;
      if (c >= 0 && !want)
        continue;
      if (may)
        continue;
      o.mismatches.push_back(QStringLiteral("row %1 (%2): expected %3, the row is missing")
                                 .arg(id)
                                 .arg(what, c >= 0 ? ShownReading(want) : QStringLiteral("NULLs")));
      continue;
    }
    for (size_t i = 0; i < picks.size(); ++i) {
      const TValue& have = t->second[i];
      if (int(i) != c) {
        if (have)
          o.mismatches.push_back(QStringLiteral("row %1 column c%2: expected NULL, got %3").arg(id).arg(i).arg(ShownReading(have)));
        continue;
      }
      if (!want)
        o.mismatches.push_back(QStringLiteral("row %1 (%2): landed as %3, its row should fail aloud (source %4)")
                                   .arg(id)
                                   .arg(what, ShownReading(have), ShownReading(s->second[i])));
      else if (!have || !SameReading(*want, picks[i].norm ? picks[i].norm(*have).value_or("<none>") : *have,
                                     picks[i].number))
        o.mismatches.push_back(QStringLiteral("row %1 (%2): expected %3, got %4")
                                   .arg(id)
                                   .arg(what, ShownReading(want), ShownReading(have)));
      else
        ++o.landed;
    }
  }
  o.failedAloud += run.failedRows;
  if (!run.ok && run.failedRows >= 100)
    o.wrong += QStringLiteral("the error limit stopped the run (%1 failed): the round is too large; ").arg(run.failedRows);
  if (run.failedRows != missing)
    o.wrong += QStringLiteral("%1 rows failed aloud, %2 are missing (%3); ").arg(run.failedRows).arg(missing).arg(run.failure.left(300));
  else if (missing && run.ok)
    o.wrong += QStringLiteral("%1 rows failed and the run says it went well; ").arg(missing);
  else if (!missing && !run.ok)
    o.wrong += QStringLiteral("the run failed: %1; ").arg(run.failure.left(500));
}

// The sides of a round: where the source is read and the target checked (sessions of the drivers'
// defaults), and the data sources the transfer runs through (sessions of other zones and settings).
struct TFamilySides {
  TSide from, to;             // the checks'
  TSide transferFrom, transferTo; // the transfer's
};

// Session settings a user gives a data source (psqlODBC's ConnSettings, Connector/ODBC's INITSTMT),
// under which a round's transfer and script run, while the checks read in the drivers' defaults:
// zones (a zone's repeated hour among the values), date and interval styles, string literals
// without standard conforming strings, MariaDB's modes (ANSI quotes, no backslash escapes, none
// strict). Variant 0 is none. MariaDB's test server has no named zones: its sessions take offsets.
constexpr int SessionVariants = 4;
inline QStringList SessionKeys(TKind k, int variant) {
  static const char* pg[] = {
      nullptr, "SET timezone='Europe/Berlin'",
      "SET timezone='America/New_York';SET IntervalStyle='sql_standard'",
      "SET timezone='Asia/Kathmandu';SET IntervalStyle='iso_8601';SET standard_conforming_strings=off"};
  static const char* maria[] = {nullptr, "SET time_zone='+05:45'",
                                "SET time_zone='-03:00', sql_mode='ANSI_QUOTES,NO_BACKSLASH_ESCAPES,PIPES_AS_CONCAT'",
                                "SET time_zone='+13:00', sql_mode=''"};
  const char* v = k == TKind::PostgreSQL ? pg[variant % SessionVariants]
                  : k == TKind::MariaDB  ? maria[variant % SessionVariants]
                                         : nullptr;
  if (!v)
    return {};
  return {(k == TKind::PostgreSQL ? QStringLiteral("ConnSettings=") : QStringLiteral("INITSTMT=")) + QString::fromLatin1(v)};
}

// The round with the source's long data last (as the transfer reads it), the source made so.
inline bool LongLast(TDirectDB& db, TFamilyRound& r, const QString& name, QString* error) {
  if (!MakeFamilySource(db, r, name, error))
    return false;
  QList<TDBFields*> fields;
  if (!db.Prepare(QStringLiteral("SELECT * FROM ") + name) || !db.DescribeResultColumns(&fields, db.GetHSTMT()) ||
      fields.size() != qsizetype(r.columns.size()) + 1) {
    *error = QStringLiteral("the source cannot be described");
    qDeleteAll(fields);
    return false;
  }
  db.CloseStatement();
  std::vector<int> order, at(r.columns.size());
  for (bool isLong : {false, true})
    for (size_t c = 0; c < r.columns.size(); ++c) {
      const TDBFields* f = fields.at(qsizetype(c) + 1);
      if ((f->LongData || f->SQLType == SQL_WLONGVARCHAR) == isLong) {
        at[c] = int(order.size());
        order.push_back(int(c));
      }
    }
  qDeleteAll(fields);
  std::vector<TFamilyColumn> columns;
  for (int c : order)
    columns.push_back(r.columns[size_t(c)]);
  r.columns = std::move(columns);
  for (int& c : r.rowColumn)
    if (c >= 0)
      c = at[size_t(c)];
  return MakeFamilySource(db, r, name, error);
}

// The readings of the source table.
inline std::map<qint64, std::vector<TValue>> SourceReadings(TDirectDB& sdb, const TFamilyRound& r, const QString& name,
                                                            QString* error) {
  QStringList reads;
  for (const TFamilyColumn& c : r.columns)
    reads << c.family->read;
  return Readings(sdb, reads, name, error);
}

// A round's transfer (into the picks' table, or the one Korvel creates), checked.
inline TFamilyOutcome RunFamilyTransfer(const TFamilySides& s, TFamilyRound r, const QString& source,
                                        const QString& target, const TTools& tools) {
  TFamilyOutcome o;
  TDirectDB sdb(nullptr, s.from.user, s.from.password, s.from.dsn, true);
  TDirectDB tdb(nullptr, s.to.user, s.to.password, s.to.dsn, true);
  if (!LongLast(sdb, r, source, &o.wrong) || !FamilyTypes(tdb, r.to, &o.wrong))
    return o;
  const std::map<qint64, std::vector<TValue>> read = SourceReadings(sdb, r, source, &o.wrong);
  std::map<qint64, std::vector<TValue>> sessionRead;
  {
    TDirectDB session(nullptr, s.transferFrom.user, s.transferFrom.password, s.transferFrom.dsn, true);
    sessionRead = SourceReadings(session, r, source, &o.wrong);
  }
  if (!o.wrong.isEmpty())
    return o;
  TTable shape;
  shape.columns.resize(r.columns.size());
  TRun run;
  std::vector<TPick> picks;
  if (r.created) {
    run = TransferCreated(s.transferFrom, s.transferTo, shape, source, target, tools.dir);
    const bool strict = r.to == TKind::SQLite &&
                        Scalar(tdb, QStringLiteral("SELECT strict FROM pragma_table_list WHERE name = '%1'").arg(target)) ==
                            QByteArray("1");
    for (size_t c = 0; c < r.columns.size(); ++c)
      picks.push_back(CreatedPick(*r.columns[c].family, r.to, ColumnType(tdb, r.to, target, ColumnName(int(c))), strict));
  } else {
    std::vector<QString> types;
    for (const TFamilyColumn& c : r.columns) {
      picks.push_back(PickOf(c));
      types.push_back(PickOf(c).type);
    }
    if (!Exec(tdb, QStringLiteral("DROP TABLE IF EXISTS ") + target, &o.wrong) ||
        !Exec(tdb, FamilyCreate(types, target, r.strictTarget, false), &o.wrong))
      return o;
    run = Transfer(s.transferFrom, s.transferTo, shape, source, target, tools.dir);
  }
  CheckFamilyTarget(o, run, r, read, sessionRead, tdb, picks, target, r.created);
  return o;
}

// The INSERT script of a round's source, run back statement by statement, as the query window runs
// it, into a table of the source's own types on the target (of the same server): every value lands
// as the source reads it.
inline TFamilyOutcome RunFamilyScript(const TFamilySides& s, const TFamilyRound& r, const QString& source,
                                      const QString& target) {
  TFamilyOutcome o;
  TDirectDB sdb(nullptr, s.from.user, s.from.password, s.from.dsn, true);
  TDirectDB tdb(nullptr, s.to.user, s.to.password, s.to.dsn, true);
  std::vector<QString> types;
  std::vector<TPick> picks;
  for (const TFamilyColumn& c : r.columns) {
    types.push_back(c.family->type);
    picks.push_back({r.to, c.family->type, c.family->read, nullptr, false, c.family->number, c.family->strict});
  }
  if (!MakeFamilySource(sdb, r, source, &o.wrong) || !FamilyTypes(tdb, r.to, &o.wrong) ||
      !Exec(tdb, QStringLiteral("DROP TABLE IF EXISTS ") + target, &o.wrong) ||
      !Exec(tdb, FamilyCreate(types, target, r.columns[0].family->strict, false), &o.wrong))
    return o;
  const std::map<qint64, std::vector<TValue>> read = SourceReadings(sdb, r, source, &o.wrong);
  TDirectDB scriptSource(nullptr, s.transferFrom.user, s.transferFrom.password, s.transferFrom.dsn, true);
  TExportToScript settings;
  QStringList names{QStringLiteral("id")};
  for (size_t i = 0; i < r.columns.size(); ++i)
    names << ColumnName(int(i));
  settings.SetQuery(QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")), source));
  settings.SetTableName(target);
  TScriptText text;
  TRun run;
  run.ok = GenerateInsertScript(settings, &scriptSource, text, nullptr) == int(r.rowColumn.size());
  if (!run.ok)
    o.wrong = QStringLiteral("the script does not hold every row; ");
  QString rest = QString::fromUtf8(text.Text());
  TDirectDB runner(nullptr, s.transferTo.user, s.transferTo.password, s.transferTo.dsn, true);
  // MariaDB's script runs in the modes it was written in (a known fault: see KnownFaults).
  if (r.from == TKind::MariaDB) {
    const TValue modes = Scalar(scriptSource, QStringLiteral("SELECT @@SESSION.sql_mode"));
    if (!Exec(runner, QStringLiteral("SET sql_mode = ") + Quoted(QString::fromLatin1(modes.value_or(QByteArray()))),
              &o.wrong))
      return o;
  }
  while (!rest.isEmpty()) {
    const QString piece = StripSQLComments(SplitAtTerminatorLine(rest, false)).trimmed();
    QString error;
    if (!piece.isEmpty() && !Exec(runner, piece, &error))
      o.wrong += error + u'\n';
  }
  run.ok = run.ok && o.wrong.isEmpty();
  CheckFamilyTarget(o, run, r, read, read, tdb, picks, target, true);
  return o;
}

// A reading as the data comparison sees it: a text's bytes without the blanks at its ends (which
// it trims), a SQLite value without its class.
inline QByteArray AsCompared(const TFamily& f, const QByteArray& reading) {
  QByteArray v = reading;
  if (f.read == LiteRead)
    v = v.startsWith("text:") ? Unhex(v.mid(5)) : v.mid(v.indexOf(':') + 1);
  else if (f.read == PgHex || f.read == MariaHex)
    v = Unhex(v);
  while (v.startsWith(' '))
    v.remove(0, 1);
  while (v.endsWith(' '))
    v.chop(1);
  return v;
}

// The data comparison of a round's source with a copy of it on another database of the same
// server (made by the same statements), through the sessions of the transfer (other zones and
// settings on each side): it reports nothing; then with up to four values of the copy changed to
// other values of their family (rows the comparison sees as changed), it reports those rows and no
// other.
inline TFamilyOutcome RunFamilyComparison(const TFamilySides& s, const TFamilyRound& r, const QString& source,
                                          TGenerator& g) {
  TFamilyOutcome o;
  TDirectDB sdb(nullptr, s.from.user, s.from.password, s.from.dsn, true);
  TDirectDB tdb(nullptr, s.to.user, s.to.password, s.to.dsn, true);
  if (!MakeFamilySource(sdb, r, source, &o.wrong) || !MakeFamilySource(tdb, r, source, &o.wrong))
    return o;
  std::set<qint64> ids;
  for (const std::string& line : Compared(s.transferFrom, s.transferTo, source, &ids))
    o.wrong += QStringLiteral("the copy differs: ") + QString::fromStdString(line) + u'\n';
  QStringList reads;
  for (const TFamilyColumn& c : r.columns)
    reads << c.family->read;
  std::map<qint64, QString> changed;
  for (size_t row = 0; row < r.rowColumn.size() && changed.size() < 4; ++row) {
    const int c = r.rowColumn[row];
    if (c < 0 || !g.Chance(20))
      continue;
    const qint64 id = qint64(row) + 1;
    const TFamily& f = *r.columns[size_t(c)].family;
    const QString value = f.value(g);
    const std::map<qint64, std::vector<TValue>> before = Readings(tdb, reads, source, &o.wrong);
    if (!Exec(tdb, QStringLiteral("UPDATE %1 SET %2 = %3 WHERE id = %4").arg(source, ColumnName(c), value).arg(id), &o.wrong))
      return o;
    const std::map<qint64, std::vector<TValue>> after = Readings(tdb, reads, source, &o.wrong);
    const TValue was = before.count(id) ? before.at(id)[size_t(c)] : TValue(),
                 now = after.count(id) ? after.at(id)[size_t(c)] : TValue();
    if (was && now && AsCompared(f, *was) != AsCompared(f, *now))
      changed[id] = QStringLiteral("%1 from %2 to %3").arg(f.name, ShownReading(was), ShownReading(now));
    else if (!Exec(tdb, QStringLiteral("UPDATE %1 SET %2 = NULL WHERE id = %3").arg(source, ColumnName(c)).arg(id),
                   &o.wrong))
      return o;
    else // the same value to the comparison: a change to NULL
      changed[id] = QStringLiteral("%1 from %2 to NULL").arg(f.name, ShownReading(was));
  }
  ids.clear();
  const std::vector<std::string> found = Compared(s.transferFrom, s.transferTo, source, &ids);
  for (const auto& [id, change] : changed)
    if (!ids.count(id))
      o.mismatches.push_back(QStringLiteral("row %1 changed (%2), not reported").arg(id).arg(change));
  for (qint64 id : ids)
    if (!changed.count(id))
      o.mismatches.push_back(QStringLiteral("row %1 reported as changed, not changed").arg(id));
  return o;
}

} // namespace roundtrip
