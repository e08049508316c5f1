#pragma once
// The character formats of the test data wizard: four built-in formats and the user's own, which
// the character format editor (CharFmt) keeps in "sFormat.dat".
//
// "sFormat.dat" is UTF-8 text, one format per line: the description, 70 blanks, "," and the format.
// A line is split at the first run of 25 blanks followed by ","; the built-in items of the
// wizard's list carry 50 blanks, so that every item splits the same way. A format can therefore
// hold no run of 25 blanks followed by a comma.
//
// The program ships a default file in its folder. What the user saves goes to a file of their own
// in the writable folder (the program folder may be shared or read-only); from then on that file
// is the one read.
//
// Plain functions on the GUI thread; no state of their own.
#include <QList>
#include <QString>
#include <QStringList>

inline constexpr char FormatFileBaseName[] = "sFormat.dat";
// Blanks between description and format: written to the file, and in the built-in list items.
constexpr int FormatFileBlanks = 70;
constexpr int FormatItemBlanks = 50;
// A line splits at this many blanks followed by ",".
constexpr int FormatSplitBlanks = 25;
// The file is a short list: a larger file is not read.
constexpr qint64 MaxFormatFileBytes = 1024 * 1024;

// The item of the wizard's list that stands for a format typed by the user.
inline const QString CustomFormatText = QStringLiteral("<<Custom>>");

struct TCharFormat {
  QString description;
  QString format;
};

// A line split at the first run of 25 blanks and ",": the description before it (trimmed), the
// format after the comma, to the end of the line. A line without the separator gives an empty
// description and the whole line as its format.
TCharFormat SplitFormatLine(const QString& line);
// The text after the first run of 25 blanks followed by "," (the whole text when there is none).
QString FormatOfItem(const QString& item);
// description + blanks + "," + format.
QString JoinFormatLine(const QString& description, const QString& format, int blanks = FormatFileBlanks);

// The user's own file (written by the editor) and the file read: the user's when it exists, else
// the one shipped in the program folder.
QString UserFormatFile();
QString FormatFileToRead();

// The lines of the file read, as a text list keeps them (a last line break adds no line). An absent
// file gives no lines and true; a file that cannot be read, or is too large, gives false and error.
bool ReadFormatLines(QStringList& lines, QString& error);
// Replaces the user's file with one line per format. False and error when the write failed.
bool WriteFormatFile(const QList<TCharFormat>& formats, QString& error);

// The items of the wizard's "Pre-Defined Formats:" list: "<<Custom>>", "Social Security Number",
// "US Telephone Number" and "DUNS Number", each as description + 50 blanks + "," + format, then
// every non-blank line of the formats file.
QStringList PredefinedFormatItems();
