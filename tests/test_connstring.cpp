// Connection strings read as the drivers read them: each attribute's key, value and form, braced
// values holding ';', '=' and "}}", and the text shown or stored of a string without its passwords.
#include "core/ConnString.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

const char* FormName(TConnValueForm form) {
  switch (form) {
  case TConnValueForm::None:
    return "none";
  case TConnValueForm::Plain:
    return "plain";
  case TConnValueForm::Braced:
    return "braced";
  case TConnValueForm::Unclosed:
    return "unclosed";
  case TConnValueForm::TextAfterBrace:
    return "text after brace";
  }
  return "?";
}

// The attributes as "key|value as the driver takes it|form", one a string.
QStringList Read(const QString& text) {
  QStringList out;
  TConnStringReader reader(text);
  TConnAttribute a;
  while (reader.Next(a))
    out << a.Key.toString() + u'|' + a.Unbraced() + u'|' + QString::fromLatin1(FormName(a.Form));
  return out;
}

// A string whose every password holds "Tok", and the string kept of it.
struct TRemoved {
  const char* in;
  const char* out;
};

// The string kept, without "Tok"; and the same again from it.
void ExpectRemoved(const TRemoved& c) {
  const QString out = RemovePasswordAttributes(c.in);
  EXPECT_EQ(out, QString::fromLatin1(c.out)) << c.in;
  EXPECT_FALSE(out.contains(QStringLiteral("Tok"))) << c.in << " kept as " << out.toStdString();
  EXPECT_EQ(RemovePasswordAttributes(out), QString::fromLatin1(c.out)) << "twice: " << c.in;
}

TEST(ConnectionStrings, EachAttributeIsReadAsTheDriversReadIt) {
  const struct {
    const char* in;
    QStringList attributes;
  } cases[] = {
      {"DSN=a;UID=u", {"DSN|a|plain", "UID|u|plain"}},
      {"DSN=a;", {"DSN|a|plain"}},
      // A braced value holds ';', '=' and "}}" (one '}').
      {"PWD={se;c=r}};t};UID=u", {"PWD|se;c=r};t|braced", "UID|u|plain"}},
      {"K={a}}}", {"K|a}|braced"}},
      {"K={{a}", {"K|{a|braced"}},
      {"K={}};}}}", {"K|};}|braced"}},
      {"K={};L=1", {"K||braced", "L|1|plain"}},
      // Empty values and empty attributes.
      {"K=;L=", {"K||plain", "L||plain"}},
      {"DSN=a;;UID=u", {"DSN|a|plain", "||none", "UID|u|plain"}},
      // Blanks: around a key they go; in a plain value they stay; after a closing brace they end
      // the value; a brace after blanks opens no braced value.
      {" K = v ; L=1", {"K| v |plain", "L|1|plain"}},
      {"K={a;b}  ;L=1", {"K|a;b|braced", "L|1|plain"}},
      {"K= {a;b}", {"K| {a|plain", "b}||none"}},
      // A double quote quotes nothing.
      {"K=\"a;b\"", {"K|\"a|plain", "b\"||none"}},
      // A brace never closed ("}}" is no closing brace) opens no value: it ends at its ';'.
      {"K={a;L=1", {"K|{a|unclosed", "L|1|plain"}},
      {"K={a}};L=1", {"K|{a}}|unclosed", "L|1|plain"}},
      // Text after a closing brace: the drivers could read the rest otherwise, nothing more is read.
      {"K={a}b;L=1", {"K|{a}|text after brace"}},
      {"K={a} b}", {"K|{a}|text after brace"}},
      // A data source name alone, whatever it holds.
      {"my source", {"my source||none"}},
      {"", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Read(QString::fromLatin1(c.in)), c.attributes) << c.in;
}

TEST(ConnectionStrings, PasswordAttributesGoWhateverTheirBracesHold) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"DSN=a;PWD={se}};secret};UID=u", "DSN=a;UID=u"},
      {"pwd = {a;PWD=x}};secret}", ""},
      {"DSN=a;Password=secret;", "DSN=a;"},
      {"DSN={x}};y};PWD={}};secret;}}};UID=u", "DSN={x}};y};UID=u"},
      {"DSN=a;PWD=plain;Driver={b;PWD=c}", "DSN=a;Driver={b;PWD=c}"},
      // A brace never closed opens no value: the string neither grows nor keeps what follows.
      {"DSN=x;U={\\f;", "DSN=x;U={\\f;"},
      {"DSN=x;U={\\f;PWD=s", "DSN=x;U={\\f"},
      {"DSN=x;U={a;PWD=s;", "DSN=x;U={a;"},
      // Every key that names a password, in any case.
      {"DSN=a;SSLPassword=secret;UID=u", "DSN=a;UID=u"},
      {"DSN=a;sslpassword={se;cr};UID=u", "DSN=a;UID=u"},
      {"DSN=a;ENCRYPT_PWD=s;Passwd=t;KeyStorePassword = u;UID=u", "DSN=a;UID=u"},
      {"DSN=a; Pwd =s", "DSN=a"},
      // A double quote quotes nothing, as the drivers read it: a PWD after a quote is an
      // attribute. A password that holds a quote ends the text kept.
      {"DSN=a;PWD=\"se;cr\";UID=u", "DSN=a"},
      {"DSN=a;Driver=\"b;PWD=c\";PWD=\"d\"", "DSN=a;Driver=\"b"},
      {"DSN=a;U=\"x;PWD=s", "DSN=a;U=\"x"},
      {"DSN=x;UID=\"postgres;PWD=secret;X=\"", "DSN=x;UID=\"postgres;X=\""},
      // A brace after blanks opens no braced value; in a password it ends the text kept.
      {"DSN=x;UID=u;X= {;PWD=secret;}", "DSN=x;UID=u;X= {;}"},
      {"DSN=x;PWD= {se;cr};UID=u", "DSN=x"},
      // A data source name alone is kept, whatever it holds.
      {"pwdsource", "pwdsource"},
      {"PWD", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RemovePasswordAttributes(c.in), c.out) << c.in;
    EXPECT_EQ(RemovePasswordAttributes(RemovePasswordAttributes(c.in)), c.out) << "twice: " << c.in;
  }
}

TEST(ConnectionStrings, NothingAfterAPasswordTheDriversCouldReadOtherwise) {
  // Every password below holds "Tok". Where the string is well formed the other attributes stay;
  // where a password's value is not (a brace never closed, text after its closing brace, a
  // brace, quote or backslash in a plain value), nothing from its key on is kept.
  const TRemoved cases[] = {
      // As they were seen on standard error and in the settings.
      {"PWD={Tok9abc;Tail=Tok9tail", ""},
      {"PWD={Tok16}x;Tok16c}", ""},
      {"PWD=Tk\\;z", ""},
      {"DSN=a;UID=u;PWD=Tok\\;z", "DSN=a;UID=u"},
      // Braces never closed, or closed before the value's end.
      {"DSN=a;PWD={Tok;UID=u", "DSN=a"},
      {"DSN=a;PWD={Tok}};UID=u", "DSN=a"},
      {"DSN=a;PWD={Tok}x;UID=u", "DSN=a"},
      {"DSN=a;PWD={Tok} x;UID=u", "DSN=a"},
      {"DSN=a;PWD= {Tok;x};UID=u", "DSN=a"},
      {"DSN=a;U={x;PWD=Tok}y;UID=u", "DSN=a"},
      // A plain password holding what another reader could take as quoting.
      {"DSN=a;PWD=Tok};UID=u", "DSN=a"},
      {"DSN=a;PWD=To{k;UID=u", "DSN=a"},
      {"DSN=a;PWD=\"Tok;x\";UID=u", "DSN=a"},
      // "}}" inside braces, and braces closed as the grammar has them: the rest is kept.
      {"DSN=a;PWD={Tok}};UID=x};UID=u", "DSN=a;UID=u"},
      {"DSN=a;PWD={Tok}}};UID=u", "DSN=a;UID=u"},
      {"DSN=a;PWD={{Tok};UID=u", "DSN=a;UID=u"},
      {"DSN=a;PWD={Tok} ;UID=u", "DSN=a;UID=u"},
      {"DRIVER={SQLite3};Database=/tmp/x.db;PWD={Tok;;x};Timeout=1000;",
       "DRIVER={SQLite3};Database=/tmp/x.db;Timeout=1000;"},
      // PWD and PASSWORD keys in any case, blanks around keys, several of them.
      {"DSN=a;pwd={Tok;1};Password=Tok2;PaSsWoRd={Tok3};UID=u", "DSN=a;UID=u"},
      {"DSN=a; PWD =Tok; UID=u", "DSN=a; UID=u"},
      {"DSN=a;  pwd  ={Tok;x;UID=u", "DSN=a"},
      {"DSN=a;PWD=Tok1;UID=u;PWD={Tok2;Tail=Tok3", "DSN=a;UID=u"},
      {"DSN=a;PWD=Tok1;UID=u;password=Tok2\\;x;X=y", "DSN=a;UID=u"},
      // A braced password goes whole, whatever ';', '=' and "}}" it holds; so does an empty one.
      {"DSN=a;PWD={Tok1;UID=Tok2};UID=u", "DSN=a;UID=u"},
      {"DSN=a;PWD={Tok1}};UID=Tok2}};Tok3;};UID=u", "DSN=a;UID=u"},
      {"DSN=a;PWD={}}Tok1}}}", "DSN=a"},
      {"DSN=a;PWD={Tok1;;Tok2}  ;UID=u;", "DSN=a;UID=u;"},
      {"PWD={Tok1=Tok2;DSN=Tok3};DSN=a", "DSN=a"},
      {"DSN={x}};y}}};PWD={Tok;StepAPI=Tok}};Tok}", "DSN={x}};y}}}"},
      {"DSN=a;PWD=;UID=u", "DSN=a;UID=u"},
      {"DSN=a;PWD={};UID=u", "DSN=a;UID=u"},
  };
  for (const TRemoved& c : cases)
    ExpectRemoved(c);
}

TEST(ConnectionStrings, PasswordsInPsqlOdbcsLibpqOptionsGo) {
  // psqlODBC logs in with a password given to libpq in pqopt. Every password below holds "Tok";
  // the options beside it stay, braced, one blank apart.
  const TRemoved cases[] = {
      {"Driver=PostgreSQL Unicode;Server=h;UID=u;pqopt={password=Tok}", "Driver=PostgreSQL Unicode;Server=h;UID=u"},
      {"DSN=a;pqopt={sslmode=require password=Tok};UID=u", "DSN=a;pqopt={sslmode=require};UID=u"},
      {"DSN=a;PQOPT={ password = Tok   application_name=x  sslpassword=Tok2 };UID=u",
       "DSN=a;PQOPT={application_name=x};UID=u"},
      // Quoted values: blanks, quotes and backslashes inside, braces doubled in the string.
      {"DSN=a;pqopt={password='Tok x\\' y' options='-c a=b'}", "DSN=a;pqopt={options='-c a=b'}"},
      {"DSN=a;pqopt={application_name='a}}b' password='Tok;}}x'};UID=u", "DSN=a;pqopt={application_name='a}}b'};UID=u"},
      {"DSN=a;pqopt={password=Tok\\ x sslmode=disable}", "DSN=a;pqopt={sslmode=disable}"},
      {"DSN=a;pqopt={password=}", "DSN=a"},
      {"DSN=a;pqopt=password=Tok", "DSN=a"},
      {"DSN=a;pqopt=password='Tok x';UID=u", "DSN=a;UID=u"},
      {"DSN=a;pqopt=password=\"Tok};UID=u", "DSN=a"},
      {"DSN=a;pqopt=password=Tok sslmode=disable;UID=u", "DSN=a;pqopt={sslmode=disable};UID=u"},
      {"DSN=a;d5={password=Tok connect_timeout=9}", "DSN=a;d5={connect_timeout=9}"},
      // Options without a password are kept as written.
      {"DSN=a;pqopt={sslmode=require  keepalives=1};UID=u", "DSN=a;pqopt={sslmode=require  keepalives=1};UID=u"},
      {"DSN=a;pqopt=passfile=/p;PWD=Tok", "DSN=a;pqopt=passfile=/p"},
      // What libpq could read otherwise goes whole: a URI, a quote never closed, a key alone.
      {"DSN=a;pqopt={postgresql://u:Tok@h/d};UID=u", "DSN=a;UID=u"},
      {"DSN=a;pqopt={ postgres://h/d?password=Tok};UID=u", "DSN=a;UID=u"},
      {"DSN=a;pqopt={password='Tok x};UID=u", "DSN=a;UID=u"},
      {"DSN=a;pqopt={Tok password};UID=u", "DSN=a;UID=u"},
      // What the drivers could read otherwise ends the text kept.
      {"DSN=a;pqopt={password=Tok;UID=u", "DSN=a"},
      {"DSN=a;pqopt={password=Tok}x;UID=u", "DSN=a"},
  };
  for (const TRemoved& c : cases)
    ExpectRemoved(c);
}

TEST(ConnectionStrings, ManyBracesNeverClosedAreReadInOnePass) {
  // 100 KB of attributes whose braces are never closed, with a password after each few: every
  // brace opens no value, so each attribute ends at its ';' and every password goes.
  QString in, out;
  for (int i = 0; in.size() < 100000; ++i) {
    const QString kept = QStringLiteral("K%1={v").arg(i);
    in += kept + u';';
    out += kept + u';';
    if (i % 3 == 0)
      in += QStringLiteral("PWD=s%1;").arg(i);
  }
  out.chop(1);
  in.chop(1);
  EXPECT_EQ(RemovePasswordAttributes(in), out);
  // A password whose brace is never closed after them: nothing from it on.
  EXPECT_EQ(RemovePasswordAttributes(in + QStringLiteral(";PWD={s;") + in), out);
  // And braces that close only at the very end: one value holding everything.
  const QString closedLate = QStringLiteral("PWD={") + QString(50000, u'{') + QStringLiteral("};DSN=a");
  EXPECT_EQ(RemovePasswordAttributes(closedLate), QStringLiteral("DSN=a"));
}

} // namespace
