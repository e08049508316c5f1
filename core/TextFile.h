#pragma once
// Text files that a user writes and runs: scripts, query pages, workbooks and the files of their
// pages.
//
// Reading takes a regular file of at most MaxTextFileBytes (ReadFileLimited), refuses a file that
// holds a NUL byte (a binary file: opened as text it would show almost nothing, and saving would
// destroy it) and decodes UTF-8 (the byte-order mark kept aside, with any repeated right after it)
// or, when the bytes are not valid UTF-8, Latin-1. The text keeps every line break as the file
// holds it (CR LF, LF and CR, mixed or not, and a last line with or without one): a line break
// inside a literal is part of a value and reaches the server unchanged, and a file opened and
// saved unchanged keeps its bytes. The line break the file uses most is noted, for the lines a
// user adds. Writing puts a text back in the same encoding and changes no line break. Whoever
// reads a file as Latin-1 tells the user (the query window) or refuses it (the unattended run,
// which cannot ask).
#include <QByteArray>
#include <QString>
#include <QStringView>

// The largest text file read: far above any script written by hand or dumped by a database, far
// below what would exhaust memory once it is text in an editor.
constexpr qint64 MaxTextFileBytes = 256LL * 1024 * 1024;

enum class TTextEncoding { Utf8, Latin1 };
enum class TLineBreak { LF, CRLF, CR };

// How a file's text is stored: what a save writes back.
struct TTextFormat {
  TTextEncoding Encoding = TTextEncoding::Utf8;
  bool ByteOrderMark = false; // UTF-8 beginning with EF BB BF
  int RepeatedByteOrderMarks = 0; // further EF BB BF right after the first
  TLineBreak LineBreak = TLineBreak::LF; // the one the file uses most: what a new line gets
  bool operator==(const TTextFormat&) const = default;
};

struct TTextFile {
  QString Text; // every line break as the file holds it
  TTextFormat Format;
};

// Reads fileName into file. False with error when it is not a regular file, is larger than
// MaxTextFileBytes, cannot be read, or holds a NUL byte (then binary is set, when given).
bool ReadTextFile(const QString& fileName, TTextFile& file, QString& error, bool* binary = nullptr);
// The decoding of ReadTextFile without the file checks; false for bytes that hold a NUL.
bool DecodeText(const QByteArray& bytes, TTextFile& file);
// The line break text uses most (CR LF, LF or CR; a tie goes to the one found first); LF for a
// text without one.
TLineBreak MostUsedLineBreak(QStringView text);
// text in format's encoding, its line breaks as they are; lossless (when given) turns false when
// a character cannot be stored in the format's encoding (Latin-1 holds only U+0000 to U+00FF;
// others become "?"). EncodeText(file.Text, file.Format) gives the bytes DecodeText read.
QByteArray EncodeText(const QString& text, const TTextFormat& format, bool* lossless = nullptr);
// The bytes text is saved as in fileName's format. A text that the format's encoding cannot hold
// is saved as UTF-8 when the user agrees (Confirm; format then changes), else nothing is to be
// saved (false).
bool EncodeTextForSave(const QString& fileName, const QString& text, TTextFormat& format, QByteArray& bytes);
// What the query window tells the user after opening fileName as Latin-1.
QString Latin1NoticeText(const QString& fileName);
// The file of a workbook's page: a relative name counts from the workbook's folder.
QString WorkbookPagePath(const QString& workbookFileName, const QString& pageFileName);
