// The value generators of the test data engine: what TGenData::AssignData writes into each
// parameter buffer for one row, by the rule's method and the column's category.
#include "testdata/GenData.h"

#include "core/DeclaredTypes.h"
#include "core/Glob.h"
#include "core/ORVExcep.h"
#include "core/Todbc.h"
#include "testdata/ColumnType.h"
#include "testdata/DataHolder.h"
#include "testdata/GenRandom.h"
#include "testdata/GenTrace.h"

#include <QRandomGenerator>

#include <chrono>
#include <cmath>
#include <cstring>

namespace {

constexpr qint64 MsPerDay = 86400000;
constexpr char UpperAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr char LowerAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
// The random date range without bounds: from today - 18250 days to today + 730 days.
constexpr qint64 DefaultDaysBack = 18250;
constexpr qint64 DefaultDaysAhead = 730;

// Bytes of p[0..len) that end on a whole UTF-8 character.
qsizetype wholeUtf8(const char* p, qsizetype len) {
  // Walks back from the end over UTF-8 continuation bytes (10xxxxxx) to find the lead byte of the
  // last character.
  qsizetype i = len;
  while (i > 0 && (static_cast<unsigned char>(p[i - 1]) & 0xC0) == 0x80)
    --i;
  // Only continuation bytes were found, with no lead byte to judge by, so the length is kept as it
  // is.
  if (i == 0)
    return len;
  const unsigned char lead = static_cast<unsigned char>(p[i - 1]);
  // The lead byte's high bits give how many bytes its character takes: 4, 3 or 2, and 1 for a
  // plain ASCII byte.
  const qsizetype need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // When fewer bytes follow the lead than the character needs, the cut goes before the lead.
  // Example: "a" then é (C3 A9) cut to 2 bytes leaves "a" and C3; the lead is at position 1 and
  // needs 2 bytes but only 1 is there, so 1 is returned.
  return (len - (i - 1)) < need ? i - 1 : len;
}

// Only the indicator changes. The buffer keeps whatever it held, and the driver reads NULL from
// the indicator alone.
void setNull(TQueryParam& p) { p.Indicator = SQL_NULL_DATA; }


// A text into the buffer with its terminator, cut to the buffer on a whole character.
void setText(TQueryParam& p, const char* data, qsizetype len) {
  // A parameter without a buffer cannot take text, so its value becomes NULL instead of writing
  // anywhere.
  if (!p.Buffer || p.BufferLength <= 0) {
    p.Indicator = SQL_NULL_DATA;
    return;
  }
  // One byte is kept back for the terminator. Example: a 5-byte buffer takes at most 4 bytes of
  // text.
  const qsizetype room = qsizetype(p.BufferLength) - 1;
  if (len > room)
    len = wholeUtf8(data, room);
  if (len > 0)
    std::memcpy(p.Buffer.get(), data, size_t(len));
  // The terminator is written even for an empty text. The check above ensures the buffer has at
  // least this one byte.
  p.Buffer[len] = 0;
  // With SQL_NTS the driver finds the length at the terminator, so a text holding a NUL would end
  // there. setSourceValue passes such texts by their byte count instead.
  p.Indicator = SQL_NTS;
}

void setText(TQueryParam& p, const QByteArray& text) { setText(p, text.constData(), text.size()); }

// Bytes into the buffer, as many as it holds, the indicator their count.
void setBytes(TQueryParam& p, const QByteArray& bytes) {
  if (!p.Buffer || p.BufferLength <= 0) {
    p.Indicator = SQL_NULL_DATA;
    return;
  }
  // Bytes take no terminator: at most the buffer's size is copied, and the indicator carries the
  // count.
  const qsizetype n = qMin<qsizetype>(bytes.size(), qsizetype(p.BufferLength));
  std::memcpy(p.Buffer.get(), bytes.constData(), size_t(n));
  p.Indicator = SQLLEN(n);
}

// True only when the parameter is bound with a date, time or timestamp C type and its buffer holds
// that whole record. For anything else setTimestamp falls back to text.
bool isDateTimeBuffer(const TQueryParam& p) {
  switch (p.CType) {
  case SQL_C_TIMESTAMP:
  case SQL_C_TYPE_TIMESTAMP:
    return p.Buffer && p.BufferLength >= SQLLEN(sizeof(SQL_TIMESTAMP_STRUCT));
  case SQL_C_DATE:
  case SQL_C_TYPE_DATE:
    return p.Buffer && p.BufferLength >= SQLLEN(sizeof(SQL_DATE_STRUCT));
  case SQL_C_TIME:
  case SQL_C_TYPE_TIME:
    return p.Buffer && p.BufferLength >= SQLLEN(sizeof(SQL_TIME_STRUCT));
  default:
    return false;
  }
}

// A timestamp into the date-time record the parameter is bound with (a date column takes the
// date, a time column the time of day), or as "yyyy-mm-dd hh:mm:ss" into any other buffer.
void setTimestamp(TQueryParam& p, const SQL_TIMESTAMP_STRUCT& ts) {
  if (isDateTimeBuffer(p)) {
    switch (p.CType) {
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE: {
      // A date column keeps year, month and day. The time of day is dropped.
      const SQL_DATE_STRUCT d{ts.year, ts.month, ts.day};
      std::memcpy(p.Buffer.get(), &d, sizeof d);
      break;
    }
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME: {
      // The time record has no fraction, so milliseconds are lost here.
      const SQL_TIME_STRUCT t{ts.hour, ts.minute, ts.second};
      std::memcpy(p.Buffer.get(), &t, sizeof t);
      break;
    }
    default:
      std::memcpy(p.Buffer.get(), &ts, sizeof ts);
    }
    // A fixed-size date-time record needs no length. An indicator of 0 just marks the value as
    // present (not NULL).
    p.Indicator = 0;
    return;
  }
  // The text form carries no fraction of a second. 32 bytes hold the 19 characters and the
  // terminator with room to spare.
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", int(ts.year), int(ts.month),
                              int(ts.day), int(ts.hour), int(ts.minute), int(ts.second));
  setText(p, text, n);
}

// Turns a Julian day plus milliseconds since midnight into an ODBC timestamp. Example: ms 45296789
// gives hour 12, minute 34 (754 % 60), second 56 (45296 % 60) and fraction 789000000, since ODBC
// fractions are nanoseconds.
void fillTimestamp(SQL_TIMESTAMP_STRUCT& ts, qint64 jd, qint64 ms) {
  int y = 0, m = 0, d = 0;
  QDate::fromJulianDay(jd).getDate(&y, &m, &d);
  ts.year = SQLSMALLINT(y);
  ts.month = SQLUSMALLINT(m);
  ts.day = SQLUSMALLINT(d);
  ts.hour = SQLUSMALLINT(ms / 3600000);
  ts.minute = SQLUSMALLINT(ms / 60000 % 60);
  ts.second = SQLUSMALLINT(ms / 1000 % 60);
  ts.fraction = SQLUINTEGER(ms % 1000) * 1000000u;
}

// Day and time of day of a date-time (the class library's day zero for an invalid one).
void splitDateTime(const QDateTime& v, qint64& jd, qint64& ms) {
  // An invalid date falls back to the library's day zero, and an invalid time to midnight. Without
  // the fallback, an invalid QDate would give no usable Julian day.
  jd = v.date().isValid() ? v.date().toJulianDay() : QDate(1899, 12, 30).toJulianDay();
  ms = v.time().isValid() ? v.time().msecsSinceStartOfDay() : 0;
}

// Comma-separated date text (year, month, day, hour, minute, second, millisecond) without a box:
// false when it does not convert.
bool parseCommaDate(QByteArrayView text, qint64& jd, qint64& ms) {
  // Exactly seven whole numbers are read into v, in the order year, month, day, hour, minute,
  // second, millisecond.
  int v[7] = {};
  int item = 0;
  qsizetype i = 0;
  const qsizetype n = text.size();
  // The loop stops after the seventh item, so any text after it goes unchecked.
  while (item < 7) {
    while (i < n && text[i] == ' ')
      ++i;
    // A minus sign is accepted on each item. Date and time validation then decides whether the
    // value makes sense.
    bool negative = false;
    if (i < n && text[i] == '-') {
      negative = true;
      ++i;
    }
    const qsizetype start = i;
    qint64 value = 0;
    // Digits stop once the value reaches 100000, which keeps it inside an int. Example: "1234567"
    // reads 123456, the next character '7' is neither blank nor comma, and the parse fails.
    while (i < n && text[i] >= '0' && text[i] <= '9' && value < 100000)
      value = value * 10 + (text[i++] - '0');
    // An item with no digits (empty, or a letter) means the text is not a date.
    if (i == start)
      return false;
    v[item++] = int(negative ? -value : value);
    while (i < n && text[i] == ' ')
      ++i;
    // Items one to six must be followed by a comma; the seventh needs none.
    if (item < 7) {
      if (i >= n || text[i] != ',')
        return false;
      ++i;
    }
  }
  const QDate date(v[0], v[1], v[2]);
  const QTime time(v[3], v[4], v[5], v[6]);
  // A year below 1 is refused on its own check, because QDate accepts negative years as valid.
  if (v[0] < 1 || !date.isValid() || !time.isValid())
    return false;
  jd = date.toJulianDay();
  ms = time.msecsSinceStartOfDay();
  return true;
}

qint64 toIntDef(const QString& text, qint64 def) { return WholeOr(text, def); }

// The end of the random range of a numeric column without a rule range: 10000, or less where the
// column holds less.
qint64 randomNumberEnd(const TNumberShape& shape) {
  // A negative limit is read as "no limit" here and keeps the end at 10000. Example: a limit of
  // 999 gives an end of 1000, and randomNumber then draws 0 to 999.
  const qint64 limit = shape.WholeLimit();
  return limit >= 0 && limit < 10000 ? limit + 1 : 10000;
}

// A bit value: "1" or "0", or "true" or "false" for a boolean column the driver reports as text.
QByteArray bitText(bool on, bool words) {
  // Columns the driver reports as text take the words. A SQL_BIT column takes the digits.
  if (words)
    return on ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
  return on ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
}

} // namespace

// ---- Random draws -----------------------------------------------------------------------------

void TGenData::fillRandomBuffer() {
  // Two runs started at the same moment still differ: nanoseconds of the clock and the system's
  // entropy (a test's own source ignores the seed).
  const quint64 ns = quint64(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  // The clock's nanoseconds, with both 32-bit halves folded in, are mixed with the system's
  // entropy. A test's own source ignores this seed.
  const quint32 entropy = QRandomGenerator::system()->generate();
  m_random->seed(quint32(ns) ^ quint32(ns >> 32) ^ entropy);
  // Each byte is a draw mapped to the values 49 to 122, so the buffer never holds a NUL and every
  // byte is a one-byte UTF-8 character. randomString and the JSON values slice their text from
  // here.
  for (int i = 0; i < RandomBufferSize; ++i)
    m_randomBuffer[i] = char(m_random->next() % 74 + 49);
}

// Shares of 0 and 100 are decided without a draw, so they consume nothing from the random
// sequence. Any other share takes exactly one draw.
bool TGenData::isNull(int percentage) {
  if (percentage == 0)
    return false;
  if (percentage == 100)
    return true;
  // A draw from 0 to 99 is compared with the share. expandFormat also uses this as a coin for '~'.
  return percentage >= m_random->next() % 100;
}

QByteArray TGenData::randomString(int length, bool full) {
  // The length is held to 0..1023, so a slice always fits inside the 1024-byte buffer.
  length = qBound(0, length, RandomBufferSize - 1);
  // A random start is drawn. Example: start 1000 and length 100 would run past the end, so the
  // start moves back to 900. A start that would fall at or below 0 after moving back is drawn
  // again.
  int start = m_random->next() % RandomBufferSize;
  if (start + length > RandomBufferSize) {
    start -= length;
    if (start <= 0)
      start = m_random->next() % RandomBufferSize;
  }
  // The redrawn start can still overrun the end, so it is capped at 1024 - length.
  start = qMin(start, RandomBufferSize - length); // the window stays inside the buffer
  int n = length;
  // Unless the whole length is asked for, a share from 5 to 99 percent is drawn (draws below 5 are
  // raised by 5). Example: length 200 and a draw of 37 give 74 bytes; a draw of 2 becomes 7 and
  // gives 14.
  if (!full) {
    int k = m_random->next() % 100;
    if (k < 5)
      k += 5;
    n = length * k / 100;
  }
  // Buffer bytes are single-byte characters, so the byte count equals the character count.
  return QByteArray(m_randomBuffer + start, n);
}

QByteArray TGenData::randomBytes(int count) {
  // A negative count gives an empty value.
  QByteArray bytes(qMax(count, 0), Qt::Uninitialized);
  for (char& b : bytes)
    b = char(m_random->next() & 0xff);
  return bytes;
}

QByteArray TGenData::randomUuid() {
  // A version 4 (random) UUID in its text form.
  QByteArray b = randomBytes(16);
  // Sets the version nibble to 4.
  b[6] = char((b[6] & 0x0f) | 0x40);
  // Sets the variant bits to binary 10, as RFC 4122 requires for a random UUID.
  b[8] = char((b[8] & 0x3f) | 0x80);
  const QByteArray hex = b.toHex();
  // The 32 lower-case hex digits are grouped 8-4-4-4-12 with hyphens, giving 36 characters.
  return hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' + hex.mid(20);
}

void TGenData::setCheckedValue(TQueryParam& p, const TPlan& plan) {
  // A declared ENUM or SET takes one of its members, picked by one draw modulo the member count.
  if (!plan.members.isEmpty()) {
    setText(p, plan.members.at(qsizetype(m_random->next() % quint32(plan.members.size()))));
    return;
  }
  switch (plan.checked) {
  case 'y': // MariaDB's YEAR: 1901 to 2155
    // One draw modulo 255 added to 1901 gives 1901 to 2155.
    setText(p, QByteArray::number(1901 + m_random->next() % 255));
    return;
  case 'b': { // the bytes of a number of bits bits, the first byte's spare bits clear
    // BIT(n) takes (n + 7) / 8 bytes. Example: 10 bits take 2 bytes, and the first byte keeps only
    // its low 2 bits (mask 3), so the value stays within 10 bits.
    QByteArray bytes = randomBytes((plan.bits + 7) / 8);
    if (plan.bits % 8)
      bytes[0] = char(uchar(bytes[0]) & ((1u << (plan.bits % 8)) - 1));
    setBytes(p, bytes);
    return;
  }
  default: { // a JSON string of random characters
    QByteArray json = "\"";
    // Two characters of the column are kept back for the quotes. Quotes and backslashes are
    // escaped so the text remains a JSON string.
    for (const char c : randomString(plan.maxChars > 2 ? plan.maxChars - 2 : 0, false)) {
      if (c == '"' || c == '\\')
        json += '\\';
      json += c;
    }
    setText(p, json + '"');
    return;
  }
  }
}

QByteArray TGenData::randomNumber(qint64 from, qint64 to, int index, bool decimals, bool sequential, qint64 increment) {
  // A sequence keeps its last value in the parameter's state entry. initState leaves it pending,
  // so the first value is the start itself, and each later one adds the increment.
  if (sequential) {
    if (index < 0)
      return QByteArray();
    if (size_t(index) >= m_state.size())
      m_state.resize(size_t(index) + 1);
    TState& s = m_state[size_t(index)];
    qint64 n = 0;
    if (s.pending && s.numeric) {
      n = s.first;
    } else if (__builtin_add_overflow(stateNumber(index), increment, &n)) {
      const TTDFieldInfo* rule = getParamField(index + 1);
      throw TOrvanException(2, QStringLiteral("The sequence of column %1 has passed the largest whole number after %2")
                                   .arg(rule ? rule->columnName : QString::number(index + 1))
                                   .arg(m_state[size_t(index)].number));
    }
    TState& t = m_state[size_t(index)];
    t.pending = false;
    t.number = n;
    t.numeric = true;
    return QByteArray::number(n);
  }
  // A reversed range is swapped, so from 10 to 0 draws like 0 to 10.
  if (to < from)
    std::swap(from, to);
  // The distance in unsigned arithmetic: a range over the whole 64 bits does not overflow.
  const quint64 d = quint64(to) - quint64(from);
  // Equal bounds give that single value without taking a draw.
  if (d == 0)
    return QByteArray::number(to);
  // The result is from plus the draw modulo the distance. Example: from -5, to 5 and a draw of 13
  // give -5 + 3 = -2.
  const qint64 v = qint64(quint64(from) + quint64(m_random->next()) % d);
  if (!decimals)
    return QByteArray::number(v);
  // A second draw supplies thousandths, from 0 to 999.
  const int thousandths = m_random->next() % 1000;
  QByteArray text;
  if (v < 0 && thousandths > 0) {
    // v + 0.xyz below zero: -(|v| - 1).(1000 - xyz)
    const qint64 whole = v + 1;
    text = (whole == 0 ? QByteArray("-0") : QByteArray::number(whole)) + '.' +
           QByteArray::number(1000 - thousandths).rightJustified(3, '0');
  } else {
    text = QByteArray::number(v) + '.' + QByteArray::number(thousandths).rightJustified(3, '0');
  }
  // Trailing zeros are trimmed, then a bare point: "7.500" becomes "7.5" and "7.000" becomes "7".
  while (text.endsWith('0'))
    text.chop(1);
  if (text.endsWith('.'))
    text.chop(1);
  qCDebug(lcTestDataTrace) << text;
  return text;
}

QByteArray TGenData::fitToColumn(const QByteArray& text, int index) {
  // An empty text, or a parameter with no plan, passes through unchanged. Any other text goes
  // through the column's number shape.
  if (text.isEmpty() || index < 0 || size_t(index) >= m_plan.size())
    return text;
  const TPlan& plan = m_plan[size_t(index)];
  QByteArray out;
  QString error;
  if (!plan.shape.Fit(text, out, error))
    throw TOrvanException(2, (plan.rule ? QStringLiteral("Column %1: ").arg(plan.rule->columnName) : QString()) + error);
  return out;
}

// ---- Dates ------------------------------------------------------------------------------------

void TGenData::randomDateJd(SQL_TIMESTAMP_STRUCT& ts, qint64 fromJd, qint64 fromMs, qint64 toJd, qint64 toMs,
                            bool includeTime) {
  // A reversed range is taken the right way round, as a reversed number range is.
  if (toJd < fromJd || (toJd == fromJd && toMs < fromMs)) {
    std::swap(fromJd, toJd);
    std::swap(fromMs, toMs);
  }
  // The span in whole days counts the times of day and rounds toward zero. Example: day 100 at
  // 18:00 to day 102 at 06:00 is 1.5 days, so 1, and only day 100 can be drawn.
  const qint64 days = ((toJd - fromJd) * MsPerDay + (toMs - fromMs)) / MsPerDay; // toward zero
  // A range shorter than a day gives its From date.
  const qint64 jd = days == 0 ? fromJd : fromJd + m_random->next() % days;
  qint64 ms = 0;
  // The time of day takes three draws, in the order minute, second, hour. Keeping that order keeps
  // replays the same. The bounds' own times do not limit it.
  if (includeTime) {
    const int minute = m_random->next() % 60;
    const int second = m_random->next() % 60;
    const int hour = m_random->next() % 24;
    // Example: hour 13, minute 5 and second 9 give 47109000 ms.
    ms = (qint64(hour) * 3600 + minute * 60 + second) * 1000;
  }
  fillTimestamp(ts, jd, ms);
}

void TGenData::randomDate(SQL_TIMESTAMP_STRUCT& ts, const QDateTime& from, const QDateTime& to, bool includeTime) {
  // The default range is counted from today's local date, so it moves with the day of the run.
  const qint64 today = QDate::currentDate().toJulianDay();
  qint64 fromJd = today - DefaultDaysBack, fromMs = 0, toJd = today + DefaultDaysAhead, toMs = 0;
  if (from.isValid())
    splitDateTime(from, fromJd, fromMs);
  if (to.isValid())
    splitDateTime(to, toJd, toMs);
  qCDebug(lcTestDataTrace) << QDate::fromJulianDay(fromJd) << QDate::fromJulianDay(toJd);
  randomDateJd(ts, fromJd, fromMs, toJd, toMs, includeTime);
}

void TGenData::nextDatePerDay(SQL_TIMESTAMP_STRUCT& ts, int index, int perDay, bool includeTime) {
  // A negative index leaves ts untouched.
  if (index < 0)
    return;
  if (size_t(index) >= m_state.size())
    m_state.resize(size_t(index) + 1);
  TState& s = m_state[size_t(index)];
  // On first use, the entry's text is read. It is either a start date in comma form or a saved
  // "date, 25 blanks, counter" entry as written by stateEntry.
  if (!s.dated) {
    const QString entry = s.numeric ? QString::number(s.number) : QString::fromUtf8(s.text);
    const qsizetype sep = entry.indexOf(PerDaySeparator);
    if (sep < 0) {
      // The first value: the start date.
      QString start = entry.trimmed();
      if (start.isEmpty()) {
        DebugLog(QStringLiteral("Initial date value is NULL, will set to January 1, 1990"));
        start = DateTimeToCommaText(QDateTime(QDate(1990, 1, 1), QTime(0, 0)));
      }
      qint64 jd = 0, ms = 0;
      splitDateTime(CommaTextToDateTime(start), jd, ms);
      // The first value is the start day at midnight; the start's time of day is dropped.
      fillTimestamp(ts, jd, 0);
      s.dated = true;
      s.numeric = false;
      // With time, the first value counts as step 0 of that day, so the counter goes on from 1.
      // Without time, counter -1 marks one value per day, and the next value is the following day.
      s.dayJd = includeTime ? jd : jd + 1;
      s.dayMs = 0;
      s.counter = includeTime ? 1 : -1;
      return;
    }
    // A saved entry gives the day and time before the separator and a counter from up to 15
    // characters after it.
    splitDateTime(CommaTextToDateTime(entry.left(sep)), s.dayJd, s.dayMs);
    bool ok = false;
    s.counter = entry.mid(sep + PerDaySeparator.size(), 15).trimmed().toInt(&ok);
    if (!ok)
      throw TOrvanException(0, QStringLiteral("'") + entry.mid(sep + PerDaySeparator.size(), 15).trimmed() +
                                   QStringLiteral("' is not a valid integer value"));
    s.dated = true;
    s.numeric = false;
  }
  // One value per day: the stored day is used, then advanced by a day.
  if (s.counter == -1) {
    fillTimestamp(ts, s.dayJd, s.dayMs);
    s.dayJd += 1;
  } else if (s.counter < perDay) {
    const qint64 ms = s.dayMs + qint64(s.counter) * MsPerDay / perDay;
    // An offset that passes midnight carries into the day number.
    fillTimestamp(ts, s.dayJd + ms / MsPerDay, ms % MsPerDay);
    s.counter += 1;
  } else {
    s.dayJd += 1;
    s.dayMs = 0;
    fillTimestamp(ts, s.dayJd, 0);
    s.counter = 1;
  }
}

// ---- Formats ----------------------------------------------------------------------------------

QByteArray TGenData::expandFormat(const QByteArray& format, int maxLength) {
  QByteArray out;
  out.reserve(format.size());
  for (qsizetype i = 0; i < format.size(); ++i) {
    // Each placeholder takes draws: '#' a digit, '$' an upper-case letter, '%' a lower-case letter
    // or digit, '@' an upper-case letter or digit, '^' a lower-case letter. Every other character,
    // '*' included, is copied as is.
    switch (format[i]) {
    case '#':
      out += char('0' + m_random->next() % 10);
      break;
    case '$':
      out += UpperAlphabet[m_random->next() % 26];
      break;
    case '%':
      out += LowerAlphabet[m_random->next() % 36];
      break;
    case '@':
      out += UpperAlphabet[m_random->next() % 36];
      break;
    case '^':
      out += LowerAlphabet[m_random->next() % 26];
      break;
    case '~':
      // '~' takes two coin draws (shares 60 and 50) before its character draw, choosing a digit,
      // then an upper-case letter, else a lower-case one.
      if (isNull(60))
        out += char('0' + m_random->next() % 10);
      else if (isNull(50))
        out += UpperAlphabet[m_random->next() % 26];
      else
        out += LowerAlphabet[m_random->next() % 26];
      break;
    case '\\':
      // A backslash makes the next character literal. A trailing lone backslash is dropped.
      if (i + 1 < format.size())
        out += format[++i];
      break;
    default:
      out += format[i];
    }
  }
  return CutUtf8(out, maxLength);
}

QByteArray TGenData::generateFormattedString(const QByteArray& format, int index, int size, bool unique, bool padded,
                                             bool full, bool numeric) {
  // Without uniqueness, each row gets a fresh expansion. A trailing '*' asks for random text to
  // fill the rest of the column.
  if (!unique) {
    QByteArray v = expandFormat(format, size);
    const int length = Utf8Length(v.constData(), v.size());
    // Lengths are counted in characters, and the '*' counts as one of them. Example: "AB-*" with
    // size 10 fills 10 - 3 = 7. With full false, randomString gives only 5 to 99 percent of that.
    if (v.endsWith('*') && length < size) {
      v.chop(1);
      const QByteArray fill = randomString(size - (length - 1), full);
      qCDebug(lcTestDataTrace) << "Buffer length:" << fill.size();
      v += fill;
      if (full && Utf8Length(v.constData(), v.size()) != size)
        DebugLog(QStringLiteral("String length does not match with MaxLength. Inside generateFormattedString."));
    }
    return v;
  }
  if (index < 0)
    return QByteArray();
  if (size_t(index) >= m_state.size())
    m_state.resize(size_t(index) + 1);
  // A numeric character key counts up by one from its state. Padding repeats the rule's text on
  // the left and cuts it to fit: 42 in 6 characters with pad "0" is "000042", and with pad "ab" it
  // is "abab42".
  if (numeric) {
    const qint64 n = stateNumber(index) + 1;
    m_state[size_t(index)].number = n;
    QByteArray text = QByteArray::number(n);
    // The rule comes from the plan when one is there; otherwise it is looked up by parameter
    // number (index + 1).
    const TTDFieldInfo* rule = size_t(index) < m_plan.size() && m_plan[size_t(index)].rule
                                   ? m_plan[size_t(index)].rule
                                   : getParamField(index + 1);
    const QByteArray pad = rule ? rule->padding.toUtf8() : QByteArray();
    if (padded && !pad.isEmpty() && text.size() < size) {
      const qsizetype need = size - text.size();
      QByteArray lead;
      while (lead.size() < need)
        lead += pad;
      text.prepend(lead.left(need));
    }
    return text;
  }
  TState& s = m_state[size_t(index)];
  // An entry last used as a number or a date is turned back into its text before stepping.
  if (s.numeric || s.dated) {
    s.text = stateEntry(index).toUtf8();
    s.numeric = s.dated = false;
  }
  // Without a start value, a random expansion of the format becomes the starting point.
  if (s.text.isEmpty())
    s.text = expandFormat(format, Utf8Length(format.constData(), format.size()));
  // Each call steps the odometer, so the first value returned is the one after the start. Example:
  // "A09" with "$##" gives "A10".
  s.text = nextFormattedValue(s.text, format);
  return s.text;
}

QByteArray nextFormattedValue(const QByteArray& value, const QByteArray& format) {
  // An empty value has nothing to step.
  if (value.isEmpty())
    return QByteArray();
  QByteArray f = format;
  // A trailing '*' marks filler, not a counting position.
  if (f.endsWith('*'))
    f.chop(1);
  // One mask position per character of the value: the format character, or 0 for a character
  // that a backslash makes literal (the backslash itself is not part of the value).
  QByteArray mask;
  mask.reserve(f.size());
  for (qsizetype i = 0; i < f.size(); ++i) {
    if (f[i] == '\\') {
      if (i + 1 < f.size()) {
        mask += '\0';
        ++i;
      }
      continue;
    }
    mask += f[i];
  }
  QByteArray v = value;
  // Positions are stepped from the right. A position that does not overflow ends the step, and one
  // that wraps carries to its left.
  for (qsizetype p = mask.size() - 1; p >= 0; --p) {
    // Mask positions past the value's end are skipped.
    if (p >= v.size())
      continue;
    const unsigned char c = static_cast<unsigned char>(v[p]);
    switch (mask[p]) {
    case '#':
      // Example: "A19" with "$##": the last '9' wraps to '0' and carries, then '1' becomes '2',
      // giving "A20".
      if (c + 1 <= '9') {
        v[p] = char(c + 1);
        return v;
      }
      v[p] = '0';
      break;
    case '@':
      if (c >= '0' && c <= '9') {
        if (c + 1 <= '9') {
          v[p] = char(c + 1);
          return v;
        }
        v[p] = 'A';
        break;
      }
      // A letter under '@' counts like '$'.
      [[fallthrough]];
    case '$': {
      // The letter keeps its case from the value: 'z' wraps to 'a', 'Z' to 'A', and either
      // carries. A character that is not a letter restarts at 'A' with a carry.
      const bool lower = c >= 'a' && c <= 'z';
      const unsigned char first = lower ? 'a' : 'A', last = lower ? 'z' : 'Z';
      if (c + 1 >= first && c + 1 <= last) {
        v[p] = char(c + 1);
        return v;
      }
      v[p] = char(first);
      break;
    }
    default:
      break; // a literal position: the carry moves on
    }
  }
  return v; // wrapped around
}

// ---- The state list ---------------------------------------------------------------------------

void TGenData::initState(const TQueryParam* params, int count) {
  // Every entry starts empty and the row count restarts. Clearing the plan flag at the end makes
  // the next AssignData rebuild the plan for this run.
  m_state.assign(size_t(qMax(count, 0)), TState());
  m_rowNumber = 0;
  for (int i = 0; i < count; ++i) {
    // The parameter's ColumnNumber is read as its rule's index in the list.
    const int ruleIndex = params[i].ColumnNumber;
    if (!m_rules || ruleIndex >= m_rules->size())
      continue;
    const TTDFieldInfo* rule = m_rules->at(ruleIndex);
    TState& s = m_state[size_t(i)];
    // Example: start 10 with increment 5 stores 5 as the shown entry and 10 as first. The rows
    // then get 10, 15, 20. If start - increment overflows, the entry shows the start itself.
    if (rule->category == CategoryNumeric) {
      // The first value is the start itself; the entry shows start - increment as before it.
      s.first = toIntDef(rule->startValue, 1);
      if (__builtin_sub_overflow(s.first, toIntDef(rule->increment, 1), &s.number))
        s.number = s.first;
      s.numeric = true;
      s.pending = true;
    } else if (rule->category == CategoryCharacter && rule->isKey && rule->charKeyNumeric) {
      // The counter sits one below the start, since generateFormattedString adds one before use.
      // Example: start 100 stores 99, and the first key is 100.
      s.number = qint64(toIntDef(rule->startValue, 1)) - 1;
      s.numeric = true;
    } else {
      // Every other column keeps the start text for its format or date sequence to read.
      s.text = rule->startValue.toUtf8();
    }
  }
  m_planReady = false;
}

QString TGenData::stateEntry(int index) const {
  if (index < 0 || size_t(index) >= m_state.size())
    return QString();
  const TState& s = m_state[size_t(index)];
  // Numbers read back as plain digits.
  if (s.numeric)
    return QString::number(s.number);
  if (s.dated) {
    const QDateTime day(QDate::fromJulianDay(s.dayJd), QTime::fromMSecsSinceStartOfDay(int(s.dayMs)));
    // Writes the form nextDatePerDay reads back: the comma date, 25 blanks, then the counter.
    return DateTimeToCommaText(day) + PerDaySeparator + QString::number(s.counter);
  }
  return QString::fromUtf8(s.text);
}

void TGenData::setStateEntry(int index, const QString& text) {
  if (index < 0)
    return;
  if (size_t(index) >= m_state.size())
    m_state.resize(size_t(index) + 1);
  TState& s = m_state[size_t(index)];
  // The whole entry is reset, so a later numeric or dated use re-reads it from this text.
  s = TState();
  s.text = text.toUtf8();
}

qint64 TGenData::stateNumber(int index) {
  if (size_t(index) >= m_state.size())
    m_state.resize(size_t(index) + 1);
  TState& s = m_state[size_t(index)];
  // On first numeric use, the entry's text becomes a number through toIntDef with default 1.
  if (!s.numeric) {
    s.number = toIntDef(stateEntry(index), 1);
    s.numeric = true;
    s.dated = false;
  }
  return s.number;
}

// ---- One row ----------------------------------------------------------------------------------

TTDFieldInfo* TGenData::getParamField(int number, int* index) {
  // A linear search; the first rule with the number wins.
  if (m_rules)
    for (int i = 0; i < m_rules->size(); ++i)
      if (m_rules->at(i)->paramNumber == number) {
        if (index)
          *index = i;
        return m_rules->at(i);
      }
  DebugLog(QStringLiteral("Invalid parameter number. Inside TGenData::getParamField()"));
  return nullptr;
}

void TGenData::preparePlan(const TQueryParam* params, int count) {
  // One fresh plan per parameter, rebuilt whenever AssignData finds the plan not ready or sized
  // differently.
  m_plan.assign(size_t(qMax(count, 0)), TPlan());
  const qint64 today = QDate::currentDate().toJulianDay();
  // What each column's declared type keeps of a value (its driver's catalog does not say it whole):
  // a source's value is checked against it, and generated decimals keep to its scale.
  const TValueServer server = m_connection ? ValueServerOf(m_connection->GetDBMSName()) : TValueServer::Other;
  QHash<QString, TDeclaredType> declared;
  // The owner part is passed only when the connection uses owners. The declared types are keyed by
  // column name.
  if (m_connection && m_options)
    ReadDeclaredTypes(m_connection.get(), m_connection->UsesOwners() ? m_options->ownerPart() : QString(),
                      m_options->namePart(), &declared);
  for (int i = 0; i < count; ++i) {
    TPlan& plan = m_plan[size_t(i)];
    const int ruleIndex = params[i].ColumnNumber;
    if (!m_rules || ruleIndex >= m_rules->size())
      continue;
    TTDFieldInfo* rule = m_rules->at(ruleIndex);
    plan.rule = rule;
    const qint64 size = params[i].ColumnSize;
    // Example: a column size of 40 gives 40, while 0 or 5000 give 1023.
    plan.maxChars = int(size > 0 && size <= MaxCharParamChars ? size : MaxCharParamChars);
    plan.fromJd = today - DefaultDaysBack;
    plan.toJd = today + DefaultDaysAhead;
    if (rule->category == CategoryNumeric) {
      // The rule's own size, when it has one, takes precedence over the size the driver reported.
      const bool ruleSize = rule->columnSize != 0;
      plan.shape = NumberShape(rule->sqlType, rule->typeName, ruleSize ? rule->columnSize : qint32(params[i].ColumnSize),
                               ruleSize ? rule->decimalDigits : params[i].DecimalDigits);
    }
    // A bit rule whose column the driver reports as some type other than SQL_BIT takes "true" and
    // "false". A type of 0 is left on digits.
    plan.boolText = rule->category == CategoryBit && params[i].SQLType != SQL_BIT && params[i].SQLType != 0;
    if (rule->category == CategoryOther)
      plan.otherValues = int(OtherValues(rule->sqlType, rule->typeName));
    const auto type = declared.constFind(rule->columnName);
    plan.into = BindTargetOf(server, rule->typeName, params[i].SQLType, type == declared.cend() ? nullptr : &*type);
    if (type != declared.cend()) {
      // The values a server checks a random one against: an ENUM's or SET's members, a YEAR's
      // range, a BIT(n)'s bits, JSON's syntax.
      for (const QString& m : DeclaredMembers(*type))
        plan.members << m.toUtf8();
      if (server == TValueServer::MariaDB && type->dataType == QLatin1String("year")) {
        plan.checked = 'y';
      } else if (server == TValueServer::MariaDB && type->dataType == QLatin1String("bit") && type->precision > 1) {
        plan.checked = 'b';
        plan.bits = type->precision;
      } else if (server == TValueServer::PostgreSQL &&
                 (type->dataType == QLatin1String("json") || type->dataType == QLatin1String("jsonb"))) {
        plan.checked = 'j';
      }
    }
    // Generated decimals are cut to the declared scale when BindTargetOf reports one. Example: a
    // shape scale of 4 on a declared scale of 2 becomes 2.
    if (plan.shape.kind == TNumberShape::TKind::Decimal && plan.into.number == 'x' && plan.into.scale >= 0 &&
        plan.shape.scale > plan.into.scale)
      plan.shape.scale = plan.into.scale;
    // Only formatted rules need the settings below.
    if (rule->method != MethodFormatted)
      continue;
    switch (rule->category) {
    case CategoryNumeric:
      // This writes "1" into the borrowed rule itself, so the list keeps it after the run.
      if (rule->isKey && rule->startValue.isEmpty())
        rule->startValue = QStringLiteral("1");
      // Any start value makes the column a sequence instead of a random range.
      plan.sequential = !rule->startValue.isEmpty();
      plan.from = toIntDef(rule->from, 0);
      // Missing bounds and increment default to 0, 10000 and 1.
      plan.to = toIntDef(rule->to, 10000);
      plan.increment = toIntDef(rule->increment, 1);
      break;
    case CategoryCharacter:
      plan.format = rule->format.toUtf8();
      if (rule->isKey) {
        plan.unique = true;
        // Padding applies only to a numeric character key that has a padding text.
        plan.padded = rule->charKeyNumeric && !rule->padding.isEmpty();
      } else {
        plan.unique = !rule->startValue.isEmpty();
      }
      break;
    case CategoryDateTime:
      if (rule->isKey) {
        bool ok = false;
        // A records-per-day text that is not a whole number throws from the first AssignData,
        // before any row is made.
        plan.perDay = rule->recordsPerDay.trimmed().toInt(&ok);
        if (!ok)
          throw TOrvanException(0, QStringLiteral("'") + rule->recordsPerDay +
                                       QStringLiteral("' is not a valid integer value"));
      } else {
        // The rule's bounds go through splitDateTime, so one without a valid date takes the
        // library's day zero.
        splitDateTime(CommaTextToDateTime(rule->from), plan.fromJd, plan.fromMs);
        splitDateTime(CommaTextToDateTime(rule->to), plan.toJd, plan.toMs);
      }
      break;
    default:
      break;
    }
  }
  m_planReady = true;
}

QByteArray TGenData::formattedCharacter(TPlan& plan, const TQueryParam& p, int index) {
  const TTDFieldInfo* rule = plan.rule;
  const bool numeric = rule->isKey && rule->charKeyNumeric;
  QByteArray v = generateFormattedString(plan.format, index, plan.maxChars, plan.unique, plan.padded, rule->maxLength,
                                         numeric);
  // A unique value is never cut, because a cut value could repeat an earlier one; too long a value
  // ends the run. rule->maxLength is passed as the full flag.
  if (plan.unique && Utf8Length(v.constData(), v.size()) > plan.maxChars)
    throw TOrvanException(2, QStringLiteral("The unique value \"%1\" of column %2 is longer than the %3 characters the "
                                            "column holds")
                                 .arg(QString::fromUtf8(v), rule->columnName)
                                 .arg(plan.maxChars));
  return v;
}

QByteArray TGenData::formattedNumber(TPlan& plan, const TQueryParam& p, int index) {
  const TTDFieldInfo* rule = plan.rule;
  const QByteArray v = randomNumber(plan.from, plan.to, index, rule->decimalsAllowed, plan.sequential, plan.increment);
  return fitToColumn(v, index);
}

void TGenData::setSourceValue(TQueryParam& p, int index, const TSourceValue& value) {
  // NULL from the source needs no form check.
  if (value.cls == TValueClass::Null) {
    setNull(p);
    return;
  }
  const TPlan& plan = m_plan[size_t(index)];
  TValueCell cell;
  cell.cls = value.cls;
  cell.bytes = value.bytes;
  QString why;
  // BindFor decides how the value can go in. A value the column cannot hold throws with the record
  // number of the row being made.
  const TBindForm form = BindFor(cell, plan.into, &why);
  if (form == TBindForm::Fails)
    throw TOrvanException(2, QStringLiteral("Record number %1: the value of column %2 cannot be held by the column: %3")
                                 .arg(m_rowNumber)
                                 .arg(plan.rule ? plan.rule->columnName : p.Name, why));
  // In a column bound as doubles, a double, or an integer text that IntegerLandsFromDouble
  // accepts, goes in the block as 8 bytes. Anything else goes alone.
  if (p.CType == SQL_C_DOUBLE && p.Buffer && p.BufferLength >= SQLLEN(sizeof(double))) {
    // A column bound as doubles: a double, or an integer that lands alike from its double.
    double d = 0;
    bool inBlock = false;
    if (form == TBindForm::Double) {
      inBlock = ReadDouble(value.bytes, d);
    } else if (form == TBindForm::Text) {
      inBlock = IntegerLandsFromDouble(value.bytes, plan.into, d);
    }
    if (inBlock) {
      std::memcpy(p.Buffer.get(), &d, sizeof d);
      p.Indicator = sizeof d;
      return;
    }
  }
  // A text must be shorter than the buffer, leaving room for the terminator. Example: an 11-byte
  // buffer takes 10 bytes in the block, and 11 bytes go alone. The explicit length keeps any
  // embedded NUL.
  if (form == TBindForm::Text && p.CType == SQL_C_CHAR && p.Buffer && value.bytes.size() < qsizetype(p.BufferLength)) {
    // Whole, by its length: a MariaDB text may hold a NUL.
    std::memcpy(p.Buffer.get(), value.bytes.constData(), size_t(value.bytes.size()));
    p.Buffer[value.bytes.size()] = 0;
    p.Indicator = SQLLEN(value.bytes.size());
    return;
  }
  // Another form than the buffer's, or longer than it: the row goes alone.
  TAloneValue& alone = m_alone[size_t(index)];
  alone.set = true;
  alone.form = form;
  alone.bytes = value.bytes;
  alone.length = SQLLEN(value.bytes.size());
  bool read = true;
  // Int64 and Double values are read into their own fields with their own sizes. Other forms keep
  // their bytes and byte count.
  if (form == TBindForm::Int64) {
    read = ReadInt64(value.bytes, alone.integer);
    alone.length = sizeof alone.integer;
  } else if (form == TBindForm::Double) {
    read = ReadDouble(value.bytes, alone.real);
    alone.length = sizeof alone.real;
  }
  if (!read)
    throw TOrvanException(2, QStringLiteral("Record number %1: the value of column %2 is no number: %3")
                                 .arg(m_rowNumber)
                                 .arg(plan.rule ? plan.rule->columnName : p.Name, QString::fromUtf8(value.bytes)));
  // The block's buffer holds NULL, and the set flag makes the whole row go alone.
  m_anyAlone = true;
  setNull(p);
}

void TGenData::AssignData(TQueryParam* params, int count) {
  // The plan is built on the first row after initState, or when the parameter count changes.
  if (!m_planReady || m_plan.size() != size_t(count))
    preparePlan(params, count);
  if (m_state.size() < size_t(count))
    m_state.resize(size_t(count));
  // Counts rows made, for the record number in error texts.
  ++m_rowNumber;
  if (m_alone.size() != size_t(count))
    m_alone.assign(size_t(count), TAloneValue());
  // Flags are cleared only when the last row had any, so ordinary rows cost no loop.
  if (m_anyAlone)
    for (TAloneValue& a : m_alone)
      a.set = false;
  m_anyAlone = false;
  // One record is shared by every date column of the row. Each date branch fills it before use.
  SQL_TIMESTAMP_STRUCT ts{};
  for (int i = 0; i < count; ++i) {
    TQueryParam& p = params[i];
    TPlan& plan = m_plan[size_t(i)];
    TTDFieldInfo* rule = plan.rule;
    // A parameter without a rule is NULL in every row.
    if (!rule) {
      setNull(p);
      continue;
    }
    const int percent = rule->nullPercent;
    switch (rule->method) {
    case MethodRandom:
      // A column with declared members or a check takes those values whatever its category.
      if (!plan.members.isEmpty() || plan.checked) {
        if (isNull(percent))
          setNull(p);
        else
          setCheckedValue(p, plan);
        break;
      }
      switch (rule->category) {
      case CategoryCharacter:
        if (isNull(percent))
          setNull(p);
        else
          setText(p, randomString(plan.maxChars, false));
        break;
      case CategoryNumeric:
        if (isNull(percent))
          setNull(p);
        else
          setText(p, fitToColumn(randomNumber(0, randomNumberEnd(plan.shape), i, false, false, 1), i));
        break;
      case CategoryDateTime:
        if (isNull(percent)) {
          setNull(p);
        } else {
          // Random dates use the default span from the plan, always include a time, and ignore the
          // bounds' times.
          randomDateJd(ts, plan.fromJd, 0, plan.toJd, 0, true);
          setTimestamp(p, ts);
        }
        break;
      case CategoryBit:
        // Bits take a coin draw and are never NULL; the NULL share is not used here.
        setText(p, bitText(isNull(50), plan.boolText));
        break;
      default:
        // An other-category column with no known kind is NULL. Binary values take as many random
        // bytes as the buffer holds.
        if (plan.otherValues == int(TOtherValues::None) || isNull(percent))
          setNull(p);
        else if (plan.otherValues == int(TOtherValues::Uuid))
          setText(p, randomUuid());
        else
          setBytes(p, randomBytes(int(p.BufferLength)));
      }
      break;
    case MethodFormatted:
      switch (rule->category) {
      case CategoryCharacter:
        if (isNull(percent))
          setNull(p);
        else
          setText(p, formattedCharacter(plan, p, i));
        break;
      case CategoryNumeric:
        if (isNull(percent))
          setNull(p);
        else
          setText(p, formattedNumber(plan, p, i));
        break;
      case CategoryDateTime:
        if (isNull(percent)) {
          setNull(p);
          break;
        }
        if (rule->isKey)
          nextDatePerDay(ts, i, plan.perDay, rule->includeTime);
        else
          randomDateJd(ts, plan.fromJd, plan.fromMs, plan.toJd, plan.toMs, rule->includeTime);
        setTimestamp(p, ts);
        break;
      case CategoryBit:
        // A formatted bit always takes the rule's fixed value.
        setText(p, bitText(rule->bitOn, plan.boolText));
        break;
      default:
        // Other categories have no formatted values; CannotFill refuses such rules before the
        // first row.
        setNull(p);
      }
      break;
    case MethodTextFile:
    case MethodTable: {
      // Without the run's holders, file and table rules give NULL.
      if (!m_holders) {
        setNull(p);
        break;
      }
      // Holders are indexed like the parameters.
      TDataHolder& h = m_holders[i];
      switch (rule->category) {
      case CategoryCharacter:
      case CategoryNumeric:
        if (isNull(percent))
          setNull(p);
        else
          // A line's text is cut to the column; a table's value goes whole, or fails.
          setSourceValue(p, i, h.readSourceValue(rule->category == CategoryCharacter ? plan.maxChars : 0, m_holders));
        break;
      case CategoryDateTime: {
        if (isNull(percent)) {
          setNull(p);
          break;
        }
        // A date comes as comma text. An empty value is NULL, and an unreadable one is logged and
        // NULL, so the run goes on.
        const QByteArray v = h.readValue(0, m_holders).trimmed();
        qint64 jd = 0, ms = 0;
        if (v.isEmpty()) {
          setNull(p);
        } else if (!parseCommaDate(v, jd, ms)) {
          DebugLog(QStringLiteral("Date conversion error: '%1' of column %2 is not a date; NULL inserted")
                       .arg(QString::fromUtf8(v), rule->columnName));
          setNull(p);
        } else {
          fillTimestamp(ts, jd, ms);
          // A fraction of a second the column would round or cut ends the run.
          if (plan.into.fraction >= 0 && ts.fraction != 0) {
            char text[40];
            int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%09u", int(ts.year), int(ts.month),
                                  int(ts.day), int(ts.hour), int(ts.minute), int(ts.second), unsigned(ts.fraction));
            // Trailing zeros are trimmed so only the fraction's real digits remain. Example:
            // 500000000 nanoseconds leaves ".5".
            while (n > 0 && text[n - 1] == '0')
              --n;
            TValueCell cell;
            cell.cls = TValueClass::Text;
            cell.bytes = QByteArrayView(text, n);
            QString why;
            // The check runs only when the column reports a fraction limit and the value has a
            // fraction; a value it refuses ends the run.
            if (!DeclaredTypeKeeps(cell, plan.into, &why))
              throw TOrvanException(
                  2, QStringLiteral("Record number %1: the value of column %2 cannot be held by the column: %3")
                         .arg(m_rowNumber)
                         .arg(rule->columnName, why));
          }
          setTimestamp(p, ts);
        }
        break;
      }
      default:
        // No value of a source fits these columns: NULL, and a shared source still moves on.
        if (h.isPrimary())
          h.readValue(0, m_holders);
        setNull(p);
      }
      break;
    }
    default:
      // An unknown method gives NULL.
      setNull(p);
    }
  }
}
