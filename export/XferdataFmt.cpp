/*
 * Reads and writes export template files: a kind byte, then a fixed block of NUL-padded character
 * fields and lengths, then the SQL text or texts and, for a table transfer, its field records.
 * ReadFromFile and ReadOldFormat both go through Read, which fills a fresh TExpFmt with ReadParts
 * and moves it into this object only when the whole file was read, so a failed read changes
 * nothing here but the last error. ReadParts takes the current block when enough bytes remain and
 * otherwise the older, shorter layout, moving that layout's fields to the current offsets. Every
 * character field and SQL text must be UTF-8. The setters store values cut to their fields and
 * keep the first one that did not fit, and WriteToFile, which always writes the current layout,
 * refuses while such a message stands.
 */
#include "export/XferdataFmt.h"

#include "core/Glob.h"
#include "platform/Files.h"

#include <QFileInfo>
#include <QtEndian>

#include <cstring>

namespace {

// Offsets inside the blocks (the file offset less the kind byte).
namespace text {
// Offsets into m_text: the SQL length is a little-endian u32 at 0, and the three flag bytes sit
// one after another from FixedWidth.
constexpr int SqlLength = 0, Output = 4, Delimiter = 260, User = 324, Password = 388, Dsn = 452;
constexpr int FixedWidth = 1476, ColumnNames = 1477, NullText = 1478;
// In the older layout the fields up to the end of the data source sit at the same offsets, and its
// four flag bytes follow at once; copyOld moves them to FixedWidth.
constexpr int OldFlags = 516; // the three flags and the pad byte of the older layout
} // namespace text

namespace transfer {
// Offsets into m_transfer: the two SQL lengths and the field record count are little-endian u32s.
constexpr int SourceLength = 0, TargetLength = 4, Count = 8;
constexpr int User = 12, Password = 76, Dsn = 140;
constexpr int TargetUser = 1164, TargetPassword = 1228, TargetDsn = 1292;
constexpr int Table = 2316, Owner = 2444;
// Where the parts of the older layout sit in it: the source values, the target values, table and owner.
constexpr int OldTargetValues = 204, OldTable = 396;
// The bytes of one side's three login values; copyOld moves each side's group with one memcpy.
constexpr int ValuesSize = 192;
} // namespace transfer

// The character fields of each block with the name a message gives them.
struct TFieldPlace {
  int offset;
  int width;
  const char* caption;
};
// Checked by fieldsAreText once a text block is taken; the SQL is checked separately by takeText.
constexpr TFieldPlace TextFields[] = {{text::Output, TExpFmt::PathWidth, "output file"},
                                      {text::Delimiter, TExpFmt::ValueWidth, "field separator"},
                                      {text::User, TExpFmt::ValueWidth, "user id"},
                                      {text::Password, TExpFmt::ValueWidth, "password"},
                                      {text::Dsn, TExpFmt::ValueWidth, "data source"}};
// Every character field of the transfer block, each checked as UTF-8 before any of them is read as
// a value.
constexpr TFieldPlace TransferFields[] = {{transfer::User, TExpFmt::ValueWidth, "source user id"},
                                          {transfer::Password, TExpFmt::ValueWidth, "source password"},
                                          {transfer::Dsn, TExpFmt::ValueWidth, "source data source"},
                                          {transfer::TargetUser, TExpFmt::ValueWidth, "target user id"},
                                          {transfer::TargetPassword, TExpFmt::ValueWidth, "target password"},
                                          {transfer::TargetDsn, TExpFmt::ValueWidth, "target data source"},
                                          {transfer::Table, TExpFmt::TableNameWidth, "table name"},
                                          {transfer::Owner, TExpFmt::TableNameWidth, "owner name"}};

// Written to the debug log ahead of the reason at each Fail.
const QString ReadFailureText = QStringLiteral("Unexpected number of bytes read from the file. Inside TExpFmt::ReadFromFile");

// Little-endian whatever the host's byte order.
quint32 u32At(const char* block, int offset) { return qFromLittleEndian<quint32>(block + offset); }

void setU32(char* block, int offset, quint32 value) { qToLittleEndian<quint32>(value, block + offset); }

} // namespace

// ---- Fixed character fields shared by the template files ----------------------------------------

QString TemplateField(const char* block, int offset, int width) {
  const char* p = block + offset;
  // At most width - 1 bytes, stopping at the first NUL, so a field with no NUL still ends inside
  // its width.
  const int len = int(strnlen(p, size_t(width - 1)));
  return QString::fromUtf8(p, Utf8CompleteLen(p, len));
}

// Zero-fills the whole width and copies at most width - 1 bytes, cut to the length Utf8CompleteLen
// gives, so the field always ends in a NUL. True only when every byte went in: a 70-byte value in
// a 64-byte field keeps at most 63 bytes and returns false.
bool SetTemplateField(char* block, int offset, int width, const QString& value) {
  const QByteArray bytes = value.toUtf8();
  const int len = Utf8CompleteLen(bytes.constData(), int(std::min<qsizetype>(bytes.size(), width - 1)));
  std::memset(block + offset, 0, size_t(width));
  std::memcpy(block + offset, bytes.constData(), size_t(len));
  return len == bytes.size();
}

// Bytes after the first NUL within len are dropped.
QString TemplateText(const char* p, qint64 len) { return QString::fromUtf8(p, qsizetype(strnlen(p, size_t(len)))); }

bool TemplateTextIsUtf8(const char* p, qint64 len) {
  // Only the bytes before the first NUL are checked, the same ones TemplateText returns.
  return QByteArrayView(p, qsizetype(strnlen(p, size_t(len)))).isValidUtf8();
}

// The last byte of the width is left out, as TemplateField never reads it.
bool TemplateFieldIsText(const char* block, int offset, int width) { return TemplateTextIsUtf8(block + offset, width - 1); }

// ---- What a field holds --------------------------------------------------------------------------

int TemplateFieldLimit(TTemplateField field) {
  // Each limit is the field's width less one, the byte SetTemplateField keeps for the closing NUL.
  switch (field) {
  case TTemplateField::OutputFile:
    return TExpFmt::PathWidth - 1;
  case TTemplateField::Delimiter:
  case TTemplateField::User:
  case TTemplateField::Password:
  case TTemplateField::DataSource:
    return TExpFmt::ValueWidth - 1;
  case TTemplateField::Table:
  case TTemplateField::Owner:
    return TExpFmt::TableNameWidth - 1;
  case TTemplateField::Column:
    return TExpFmt::FieldNameSize - 1;
  }
  // Reached only for a value outside the enumeration; a limit of 0 fits only an empty value.
  return 0;
}

bool FitsTemplateField(TTemplateField field, const QString& value) {
  // Counts UTF-8 bytes, not characters: a name of 40 two-byte characters needs 80 bytes.
  return value.toUtf8().size() <= TemplateFieldLimit(field);
}

QString TemplateFieldTooLong(TTemplateField field, const QString& value, const QString& caption) {
  // An empty string means the value fits; callers take it as no message.
  if (FitsTemplateField(field, value))
    return QString();
  QString what = caption;
  if (what.isEmpty()) {
    switch (field) {
    case TTemplateField::OutputFile: what = QStringLiteral("file's path"); break;
    case TTemplateField::Delimiter: what = QStringLiteral("field separator"); break;
    case TTemplateField::User: what = QStringLiteral("user id"); break;
    case TTemplateField::Password: what = QStringLiteral("password"); break;
    case TTemplateField::DataSource: what = QStringLiteral("data source"); break;
    case TTemplateField::Table: what = QStringLiteral("table name"); break;
    case TTemplateField::Owner: what = QStringLiteral("owner name"); break;
    case TTemplateField::Column: what = QStringLiteral("column name"); break;
    }
  }
  // A name picked from a list is said with the message, so that the user knows which one.
  if (field == TTemplateField::Table || field == TTemplateField::Owner || field == TTemplateField::Column)
    what += QStringLiteral(" \"%1\"").arg(value);
  return QStringLiteral("The %1 is longer than an export template can hold (%2 bytes).").arg(what).arg(TemplateFieldLimit(field));
}

TExpFmt::TExpFmt(const QString& fileName, char kind) : m_fileName(fileName), m_kind(kind) {}

// Failures of the file's contents come through here; the name and existence checks in ReadParts
// set m_lastError without logging.
bool TExpFmt::Fail(const QString& reason) {
  m_lastError = reason;
  DebugLog(ReadFailureText);
  DebugLog(reason);
  return false;
}

bool TExpFmt::ReadFromFile() { return Read(false); }

bool TExpFmt::ReadOldFormat() { return Read(true); }

bool TExpFmt::Read(bool oldLayoutOnly) {
  // Everything is read into a fresh template first, so that a failure anywhere in the file leaves
  // this one exactly as it was.
  TExpFmt fresh(m_fileName, KindTable);
  // fresh starts as KindTable; ReadParts sets its kind from the file's first byte.
  if (!fresh.ReadParts(oldLayoutOnly)) {
    // On failure only the error moves over; the fields read so far are thrown away with fresh.
    m_lastError = fresh.m_lastError;
    return false;
  }
  *this = std::move(fresh);
  return true;
}

bool TExpFmt::ReadParts(bool oldLayoutOnly) {
  m_lastError.clear();
  if (m_fileName.trimmed().isEmpty()) {
    m_lastError = QStringLiteral("No template file was named.");
    return false;
  }
  if (!QFileInfo::exists(m_fileName)) {
    m_lastError = QStringLiteral("The template file \"%1\" does not exist.").arg(m_fileName);
    return false;
  }
  QByteArray bytes;
  QString error;
  // Read with MaxFileSize as its limit; every length taken later is checked against the bytes read
  // here.
  if (!ReadFileLimited(m_fileName, MaxFileSize, bytes, error))
    return Fail(error);

  const char* p = bytes.constData();
  const qint64 size = bytes.size();
  qint64 at = 0;
  auto left = [&] { return size - at; };
  auto damaged = [&](const QString& what) {
    return Fail(QStringLiteral("The template file \"%1\" is damaged: %2.").arg(m_fileName, what));
  };
  if (size < 1)
    return damaged(QStringLiteral("it is empty"));
  // Any first byte other than KindText is read as a table transfer.
  m_kind = p[0] == KindText ? KindText : KindTable;
  at = 1;

  auto notText = [&](const QString& what) {
    return Fail(QStringLiteral("The template file \"%1\" cannot be read: its %2 holds bytes that are not UTF-8 text.")
                    .arg(m_fileName, what));
  };
  // Returns notText for the first field that is not UTF-8, naming it by its caption.
  auto fieldsAreText = [&](const char* block, const auto& places) {
    for (const TFieldPlace& f : places)
      if (!TemplateFieldIsText(block, f.offset, f.width))
        return notText(QLatin1String(f.caption));
    return true;
  };

  // A length from the file, checked against the bytes that follow before anything is read.
  auto takeText = [&](quint32 len, const char* what, QString& out) {
    // Checked before the UTF-8 check reads any bytes: a length of 4000000000 with 200 bytes left
    // fails here.
    if (qint64(len) > left())
      return damaged(QStringLiteral("its %1 length %2 is larger than the %3 bytes left").arg(QLatin1String(what)).arg(len).arg(left()));
    if (!TemplateTextIsUtf8(p + at, len))
      return notText(QLatin1String(what));
    // The text stops at a first NUL, but at moves by the whole length, so the next part is looked
    // for where it starts.
    out = TemplateText(p + at, len);
    at += len;
    return true;
  };

  // The block of the current layout, or (when the file ends before it is complete, or when asked)
  // the older one, whose fields copyOld puts in their places.
  auto takeBlock = [&](char* block, int size, int oldSize, const char* what, auto copyOld) {
    // With oldLayoutOnly (ReadOldFormat) the current block is never tried; otherwise the old
    // layout is used only when fewer than size bytes remain.
    if (!oldLayoutOnly && left() >= size) {
      std::memcpy(block, p + at, size_t(size));
      at += size;
      return true;
    }
    if (left() < oldSize)
      return damaged(QStringLiteral("it ends inside its %1 block").arg(QLatin1String(what)));
    // The fields the old layout lacks keep what the fresh template's block already held.
    copyOld(block, p + at);
    at += oldSize;
    return true;
  };

  if (m_kind == KindText) {
    return takeBlock(m_text.data(), TextBlockSize, OldTextBlockSize, "text export",
                     [](char* block, const char* old) {
                       // The fields up to the end of the data source, then the four flag bytes to
                       // their new place.
                       std::memcpy(block, old, text::OldFlags);
                       std::memcpy(block + text::FixedWidth, old + text::OldFlags, 4);
                     }) &&
           fieldsAreText(m_text.data(), TextFields) && takeText(u32At(m_text.data(), text::SqlLength), "SQL", m_sourceSQL);
  }
  if (!takeBlock(m_transfer.data(), TransferBlockSize, OldTransferBlockSize, "transfer", [](char* block, const char* old) {
        // Lengths, count and source values come over at their own offsets; then the target values
        // move from 204 to 1164, and table and owner from 396 to 2316.
        std::memcpy(block, old, transfer::User + transfer::ValuesSize);
        std::memcpy(block + transfer::TargetUser, old + transfer::OldTargetValues, transfer::ValuesSize);
        std::memcpy(block + transfer::Table, old + transfer::OldTable, 2 * TableNameWidth);
      }))
    return false;
  if (!fieldsAreText(m_transfer.data(), TransferFields))
    return false;
  if (!takeText(u32At(m_transfer.data(), transfer::SourceLength), "source SQL", m_sourceSQL) ||
      !takeText(u32At(m_transfer.data(), transfer::TargetLength), "target SQL", m_targetSQL))
    return false;
  // The u32 is taken as signed, so a stored count of 2^31 or more comes out negative and is
  // refused.
  const qint32 count = qint32(u32At(m_transfer.data(), transfer::Count));
  if (count < 0)
    return damaged(QStringLiteral("its field record count %1 is negative").arg(count));
  // Multiplied in 64 bits, so a count near 2^31 cannot overflow; bytes past the last record are
  // left unread.
  if (qint64(count) * FieldRecordSize > left())
    return damaged(QStringLiteral("it holds %1 field records where its count says %2").arg(left() / FieldRecordSize).arg(count));
  QList<TExpField> fields;
  fields.reserve(count);
  for (qint32 i = 0; i < count; ++i) {
    if (!TemplateFieldIsText(p + at, 0, FieldNameSize))
      return notText(QStringLiteral("column name %1").arg(i + 1));
    TExpField f;
    f.ColumnName = TemplateField(p + at, 0, FieldNameSize);
    // Transfer is the little-endian 16-bit value right after the name.
    f.Transfer = qFromLittleEndian<qint16>(p + at + FieldNameSize);
    fields.append(f);
    at += FieldRecordSize;
  }
  // The list is replaced only once every record has been read.
  m_fields = std::move(fields);
  return true;
}

bool TExpFmt::WriteToFile() {
  m_lastError.clear();
  if (m_fileName.trimmed().isEmpty()) {
    m_lastError = QStringLiteral("No template file was named.");
    return false;
  }
  // A table transfer needs a field list; a text export writes none.
  if (m_kind != KindText && !m_fields) {
    m_lastError = DebugLog(QStringLiteral("targetFields List is NULL. Inside TExpFmt::WriteToFile function"));
    return false;
  }
  // Nothing is cut on its way into the file: a cut path names another file, a cut name another
  // table or column.
  QString tooLong = m_kind == KindText ? m_textTooLong : m_transferTooLong;
  if (tooLong.isEmpty() && m_kind != KindText)
    for (const TExpField& f : *m_fields)
      if (!(tooLong = TemplateFieldTooLong(TTemplateField::Column, f.ColumnName)).isEmpty())
        break;
  if (!tooLong.isEmpty()) {
    m_lastError = DebugLog(tooLong + QStringLiteral(" The template \"%1\" was not written.").arg(m_fileName));
    return false;
  }
  const QByteArray source = m_sourceSQL.toUtf8();
  const QByteArray target = m_targetSQL.toUtf8();
  // Both blocks get the lengths, whatever the kind, as UTF-8 byte counts of the current SQL.
  setU32(m_text.data(), text::SqlLength, quint32(source.size()));
  setU32(m_transfer.data(), transfer::SourceLength, quint32(source.size()));
  setU32(m_transfer.data(), transfer::TargetLength, quint32(target.size()));
  // 0 records when there is no field list.
  setU32(m_transfer.data(), transfer::Count, quint32(m_fields ? m_fields->size() : 0));

  QByteArray bytes;
  // Always the current layout, so a file read in the old one is written back in the new.
  bytes.append(m_kind);
  if (m_kind == KindText) {
    bytes.append(m_text.data(), TextBlockSize);
    bytes.append(source);
  } else {
    bytes.append(m_transfer.data(), TransferBlockSize);
    bytes.append(source);
    bytes.append(target);
    for (const TExpField& f : *m_fields) {
      char record[FieldRecordSize];
      // Every name fits (checked above).
      SetTemplateField(record, 0, FieldNameSize, f.ColumnName);
      qToLittleEndian<qint16>(f.Transfer, record + FieldNameSize);
      bytes.append(record, FieldRecordSize);
    }
  }
  QString error;
  // On failure the error is kept in m_lastError and written to the debug log.
  if (!WriteFileAtomic(m_fileName, bytes, TFileAccess::Private, error)) {
    m_lastError = DebugLog(error);
    return false;
  }
  return true;
}

// ---- Values -----------------------------------------------------------------------------------

QString TExpFmt::GetOutputFile() const { return TemplateField(m_text.data(), text::Output, PathWidth); }

QString TExpFmt::GetDelimiter() const { return TemplateField(m_text.data(), text::Delimiter, ValueWidth); }

// Any nonzero byte counts as set, as for IncludeColumnNames; ReplaceNulls needs exactly 1.
bool TExpFmt::IsFixedWidth() const { return m_text[text::FixedWidth] != 0; }

bool TExpFmt::IncludeColumnNames() const { return m_text[text::ColumnNames] != 0; }

bool TExpFmt::ReplaceNulls() const { return m_text[text::NullText] == 1; }

QString TExpFmt::GetTableName() const { return TemplateField(m_transfer.data(), transfer::Table, TableNameWidth); }

QString TExpFmt::GetOwnerName() const { return TemplateField(m_transfer.data(), transfer::Owner, TableNameWidth); }

void TExpFmt::SetTextExport(const QString& user, const QString& password, const QString& dsn,
                            const QString& outputFile, const QString& delimiter, bool fixedWidth, bool columnNames,
                            const QString& sourceSQL, int nullText) {
  char* b = m_text.data();
  m_textTooLong.clear();
  const struct {
    int offset;
    TTemplateField field;
    const QString& value;
  } fields[] = {{text::User, TTemplateField::User, user},
                {text::Password, TTemplateField::Password, password},
                {text::Dsn, TTemplateField::DataSource, dsn},
                {text::Output, TTemplateField::OutputFile, outputFile},
                {text::Delimiter, TTemplateField::Delimiter, delimiter}};
  // Each value is stored, cut if it does not fit, with the limit plus one as its width; only the
  // first too-long field's message is kept, and WriteToFile then refuses to write.
  for (const auto& f : fields)
    if (!SetTemplateField(b, f.offset, TemplateFieldLimit(f.field) + 1, f.value) && m_textTooLong.isEmpty())
      m_textTooLong = TemplateFieldTooLong(f.field, f.value);
  b[text::FixedWidth] = fixedWidth ? 1 : 0;
  b[text::ColumnNames] = columnNames ? 1 : 0;
  // Any nullText other than 1 is stored as 0.
  b[text::NullText] = nullText == 1 ? 1 : 0;
  m_sourceSQL = sourceSQL;
}

void TExpFmt::SetTableTransfer(const QString& user, const QString& password, const QString& dsn,
                               const QString& targetUser, const QString& targetPassword, const QString& targetDsn,
                               const QString& table, const QString& owner, const QString& sourceSQL,
                               const QString& targetSQL) {
  char* b = m_transfer.data();
  m_transferTooLong.clear();
  const struct {
    int offset;
    TTemplateField field;
    const QString& value;
    const char* caption;
  } fields[] = {{transfer::User, TTemplateField::User, user, "source user id"},
                {transfer::Password, TTemplateField::Password, password, "source password"},
                {transfer::Dsn, TTemplateField::DataSource, dsn, "source data source"},
                {transfer::TargetUser, TTemplateField::User, targetUser, "target user id"},
                {transfer::TargetPassword, TTemplateField::Password, targetPassword, "target password"},
                {transfer::TargetDsn, TTemplateField::DataSource, targetDsn, "target data source"},
                {transfer::Table, TTemplateField::Table, table, "table name"},
                {transfer::Owner, TTemplateField::Owner, owner, "owner name"}};
  // As in SetTextExport, but each message names its side through the caption, e.g. "target
  // password" rather than "password".
  for (const auto& f : fields)
    if (!SetTemplateField(b, f.offset, TemplateFieldLimit(f.field) + 1, f.value) && m_transferTooLong.isEmpty())
      m_transferTooLong = TemplateFieldTooLong(f.field, f.value, QLatin1String(f.caption));
  m_sourceSQL = sourceSQL;
  m_targetSQL = targetSQL;
}

void TExpFmt::GetTransferInfo(QString& user, QString& password, QString& dsn, QString& targetUser,
                              QString& targetPassword, QString& targetDsn, QString& table, QString& owner,
                              QString& sourceSQL, QString& targetSQL) const {
  const char* t = m_transfer.data();
  // A text export keeps its login values in its own block; the target values, table and owner
  // always come from the transfer block, whatever the kind.
  if (m_kind == KindText) {
    user = TemplateField(m_text.data(), text::User, ValueWidth);
    password = TemplateField(m_text.data(), text::Password, ValueWidth);
    dsn = TemplateField(m_text.data(), text::Dsn, ValueWidth);
  } else {
    user = TemplateField(t, transfer::User, ValueWidth);
    password = TemplateField(t, transfer::Password, ValueWidth);
    dsn = TemplateField(t, transfer::Dsn, ValueWidth);
  }
  targetUser = TemplateField(t, transfer::TargetUser, ValueWidth);
  targetPassword = TemplateField(t, transfer::TargetPassword, ValueWidth);
  targetDsn = TemplateField(t, transfer::TargetDsn, ValueWidth);
  table = TemplateField(t, transfer::Table, TableNameWidth);
  owner = TemplateField(t, transfer::Owner, TableNameWidth);
  sourceSQL = m_sourceSQL;
  targetSQL = m_targetSQL;
}
