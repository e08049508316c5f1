#pragma once
// Connection strings ("KEY=value;KEY={braced;value}") read the one way the drivers read them. What
// reads a connection string's attributes, to change it or to show it, reads them here.
//
// An attribute runs to the next ';'. Its key is the text before its first '=', without the blanks
// around it; an attribute without '=' is a key alone (a data source name, given as the whole
// string). A value that opens with '{' right after the '=' is braced: it runs to its closing brace,
// a "}}" inside standing for one "}", so it may hold ';', '=' and '}'. A double quote quotes
// nothing, and a brace after blanks opens no braced value. A brace never closed opens no value:
// the value ends at the next ';' like a plain one, so what follows is still read as attributes.
// Where a braced value is followed by more than blanks before its ';', the drivers could read the
// rest otherwise: the reader gives that attribute and stops.
//
// The reader keeps views into the text it was given (which must outlive it) and allocates
// nothing; it reads a string in one pass, however many braces are never closed.
#include <QString>
#include <QStringView>

enum class TConnValueForm {
  None, // no '=': a key alone
  Plain, // runs to the next ';'
  Braced, // '{' right after the '=', closed, with only blanks after it
  Unclosed, // '{' right after the '=' never closed: read as a plain value
  TextAfterBrace, // more than blanks after the closing brace: the last attribute read
};

struct TConnAttribute {
  QStringView Text; // as written, without its ';'
  QStringView Key; // without blanks around it
  QStringView Value; // after the '=' as written (a braced value with its braces)
  TConnValueForm Form = TConnValueForm::None;

  // The value as the driver takes it: a braced value without its braces, "}}" read as "}".
  QString Unbraced() const;
};

class TConnStringReader {
public:
  explicit TConnStringReader(QStringView text) : s(text), noBraceFrom(text.size()) {}
  // The next attribute, blank ones included; false at the end of the text and after an attribute
  // of the form TextAfterBrace.
  bool Next(TConnAttribute& attribute);

private:
  // The position after the brace that closes the one at open; -1 when there is none.
  qsizetype Closing(qsizetype open);

  QStringView s;
  qsizetype i = 0;
  bool stopped = false;
  qsizetype noBraceFrom; // no closing brace after this position
};

// A connection string without the attributes whose key names a password: any key holding "PWD",
// "PASSWORD" or "PASSWD" in any case (PWD, Password, SSLPassword ...), a braced password whole
// whatever its braces hold. Where the drivers could read the string otherwise, nothing from that
// point on is kept: a password whose value is neither plain (without '{', '}', '"' or '\') nor
// braced and closed before its ';', or a braced value followed by more than blanks, ends the text
// kept. psqlODBC's pqopt (or D5), which libpq reads as options of its own ("password=s sslmode=require"),
// keeps its other options, braced, without those whose key names a password; where libpq could
// read it otherwise (a URI, a quote never closed) it goes whole, and where the drivers could read
// it otherwise, nothing from it on is kept. Blank attributes go; a ';' that ended the string still
// does. A data source name without '=' comes back unchanged. Linear in the length of the text.
// What is shown or stored of a connection string goes through it.
QString RemovePasswordAttributes(const QString& text);
