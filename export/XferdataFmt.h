#pragma once
// TExpFmt: an export template, everything one run of the transfer engine (TXFerData) needs, kept
// in memory and in a binary ".ket" file. Kind '1' exports the rows of a query into a delimited or
// fixed-width text file; kind '0' copies them into a table of a data source through an INSERT
// with one parameter per transferred column.
//
// The file is the kind byte, the block of that kind (fixed NUL-padded character fields, lengths,
// flags), the SQL texts, and for a table template its 130-byte field records. Every integer is
// little-endian. The reader also takes the older, shorter layout (the same fields without the
// reserved areas) and never trusts a length or count from the file: a length beyond the bytes
// left, a negative count, a character field or SQL text that is not UTF-8, or a file larger than
// MaxFileSize is a failed read with a message (GetLastError), and nothing is allocated from it. A file is read into a fresh template that
// replaces this one only when the whole file has been read: a failed read leaves every value as it
// was. The writer always writes the current layout, through a temporary file renamed over the old
// one, with mode 0600: templates hold a password in the clear.
//
// Character fields hold at most their width less one byte of UTF-8. A value is never cut on its
// way into a file: forms check what the user types with FitsTemplateField (TemplateFieldTooLong
// gives the message), and a longer value that reaches a setter anyway (or a field record's name)
// makes WriteToFile fail, naming the field, without writing anything. A template owns its field
// records. Plain data: any thread, one at a time.
#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// Fixed character fields of the template blocks (export and HTML templates alike): UTF-8 bytes
// up to the first NUL, at most width - 1 of them, NUL-padded.
// The text of the field at offset, without an incomplete character at its end.
QString TemplateField(const char* block, int offset, int width);
// Stores value in the field, the rest zeroed. False when its UTF-8 is longer than width - 1 bytes:
// the field then holds the longest start of it that ends on a character boundary.
bool SetTemplateField(char* block, int offset, int width, const QString& value);
// A text stored as len bytes of a file, up to the first NUL among them.
QString TemplateText(const char* p, qint64 len);
// Whether the field at offset, or the len bytes at p (up to a NUL), are UTF-8 text. A reader
// refuses a file where one is not (an older file's accented Latin-1 value, say), naming the field:
// read as text such a value would change, and saved again it would no longer be the same bytes.
bool TemplateFieldIsText(const char* block, int offset, int width);
bool TemplateTextIsUtf8(const char* p, qint64 len);

// The character fields of an export template that a user types or picks, for checking a value
// where it is entered.
enum class TTemplateField { OutputFile, Delimiter, User, Password, DataSource, Table, Owner, Column };
// The most bytes of UTF-8 the field holds (its width less the terminator): 255 for the output
// file, 63 for the delimiter and the login values, 127 for table, owner and column names.
int TemplateFieldLimit(TTemplateField field);
// Whether value's UTF-8 fits the field whole.
bool FitsTemplateField(TTemplateField field, const QString& value);
// Empty when value fits the field; else the message saying so, naming the field by caption (or by
// the field's own name when caption is empty) and giving its limit, e.g. "The table name
// \"...\" is longer than an export template can hold (127 bytes)."
QString TemplateFieldTooLong(TTemplateField field, const QString& value, const QString& caption = QString());

// One field record of a table template: record i belongs to result column i of the source query.
struct TExpField {
  QString ColumnName;    // the target column; empty when the column is not mapped (127 bytes at most)
  qint16 Transfer = 0;   // 1: the column is transferred; kept as stored
  bool operator==(const TExpField&) const = default;
};

class TExpFmt {
public:
  static constexpr char KindText = '1';
  static constexpr char KindTable = '0';

  // Sizes of the file's parts after the kind byte.
  static constexpr int TextBlockSize = 1480;
  static constexpr int TransferBlockSize = 2572;
  static constexpr int OldTextBlockSize = 520;
  static constexpr int OldTransferBlockSize = 652;
  static constexpr int FieldRecordSize = 130;
  static constexpr int FieldNameSize = 128;
  // Widths of the character fields, terminator included.
  static constexpr int PathWidth = 256;
  static constexpr int ValueWidth = 64;       // delimiter, user, password, data source
  static constexpr int TableNameWidth = 128;  // table and owner
  // No template is larger than this; a bigger file is refused before it is read.
  static constexpr qint64 MaxFileSize = 64ll * 1024 * 1024;

  // Empty texts, no field records, both blocks cleared.
  TExpFmt(const QString& fileName, char kind);

  // Reads the file named by the template: the current layout, or the older one when the file ends
  // before the current block is complete. False on a blank name, a missing file, a file that is
  // not a regular file or is too large, or a short or inconsistent file (then the debug log and
  // GetLastError say why). On success every value is the file's (a text template has no target
  // values and no field records); on failure every value stays as it was.
  bool ReadFromFile();
  // The same with the older layout only.
  bool ReadOldFormat();
  // Writes the current layout. False on a blank name, a table template without field records, a
  // value of the kind's block or a field record's name longer than its field (the file is left as
  // it was in these cases), or a failed write (GetLastError says why).
  bool WriteToFile();
  // Why the last read or write failed; empty after a success.
  QString GetLastError() const { return m_lastError; }

  char GetKind() const { return m_kind; }
  QString GetFileName() const { return m_fileName; }

  // ---- Text export ('1')
  QString GetOutputFile() const;
  QString GetDelimiter() const;
  bool IsFixedWidth() const;        // the stored byte is not 0
  bool IncludeColumnNames() const;  // the stored byte is not 0
  bool ReplaceNulls() const;        // the stored byte is exactly 1
  QString GetSourceSQL() const { return m_sourceSQL; }
  // nullText: the NULL-text flag becomes 1 only when this is 1.
  void SetTextExport(const QString& user, const QString& password, const QString& dsn, const QString& outputFile,
                     const QString& delimiter, bool fixedWidth, bool columnNames, const QString& sourceSQL,
                     int nullText);

  // ---- Table transfer ('0')
  QString GetTableName() const;
  QString GetOwnerName() const;
  QString GetTargetSQL() const { return m_targetSQL; }
  void SetTableTransfer(const QString& user, const QString& password, const QString& dsn, const QString& targetUser,
                        const QString& targetPassword, const QString& targetDsn, const QString& table,
                        const QString& owner, const QString& sourceSQL, const QString& targetSQL);
  // The field records; nullptr when the template has none (not even an empty list).
  const QList<TExpField>* GetTargetFields() const { return m_fields ? &*m_fields : nullptr; }
  // Takes the list over (a name longer than a field makes WriteToFile fail).
  void SetTargetFields(QList<TExpField> fields) { m_fields = std::move(fields); }

  // The connection values: user, password and data source of the text export for kind '1', of the
  // transfer's source otherwise; the target values, table and owner always of the transfer block.
  void GetTransferInfo(QString& user, QString& password, QString& dsn, QString& targetUser, QString& targetPassword,
                       QString& targetDsn, QString& table, QString& owner, QString& sourceSQL,
                       QString& targetSQL) const;

private:
  bool Read(bool oldLayoutOnly);
  // Read's work on a fresh template.
  bool ReadParts(bool oldLayoutOnly);
  bool Fail(const QString& reason);

  QString m_fileName;
  std::array<char, TextBlockSize> m_text{};         // exactly as in the file
  std::array<char, TransferBlockSize> m_transfer{}; // exactly as in the file
  QString m_sourceSQL;
  QString m_targetSQL;
  char m_kind = KindTable;
  std::optional<QList<TExpField>> m_fields;
  QString m_lastError;
  // Why the values last set into each block cannot be written whole; empty when they fit.
  QString m_textTooLong;
  QString m_transferTooLong;
};
