// Peak memory of one large value on its way through the unattended jobs: a row (id, v) of a table
// keyed by id whose v is a text or a blob of --mb MB, on each driver with its default settings,
// exported into a delimited
// text file (-x, a text template) and transferred into a table of each driver (-x, a table
// template), written as fixed-width text by an unattended query (-q -o -a), scripted as an INSERT
// statement by the Data Scripting Wizard and saved (its Finish and Save, run offscreen in a process
// of this program's own, --script-child), and compared with a copy of itself, equal and differing
// in one byte, on each driver (-l, a data comparison template), published as an HTML page (-h, an
// HTML template), and shown in a query window's grid (run offscreen in a process of this program's
// own, --grid-child). Each job is a whole korvel run (or the program's own process) measured by
// /usr/bin/time -v, the runs of the builds
// given (this build's korvel unless --korvel says otherwise) taking turns. Printed per job: the
// peak, the peak above the same job's run on a row whose value is one byte (the program's own
// memory), and that as a multiple of the value's size (of the least peaks of the runs; the median
// run's peak after it); the goal is about 3.
//
// Every run must move the value exactly: the text file must hold "1," and the value (a blob in
// hex digits, PostgreSQL's as psqlODBC gives them, in lower case) and ",\r\n", a transferred value the source's length and MD5,
// the fixed-width file the value whole in its row, the script the value's literal in its VALUES, and
// the comparison's report no difference for the copy and one for the changed copy. Lengths
// and digests are the servers' own (length(), md5()) where they have them, PostgreSQL's of the
// file's line too; SQLite's, and MariaDB's of the file's line (whose hex digits would pass its
// max_allowed_packet), come from the value read in pieces as bytes. The HTML page and the grid's
// cell keep only the value's first bytes: each must be below 128 KB and the same bytes in every
// run of every build given.
//
// MariaDB's server takes a value of at most max_allowed_packet (16 MB on its defaults, which the
// test server keeps), so MariaDB is a source with a value of --maria-mb MB (15 by default) and a
// target only of values that size.
//
//   bash scripts/bench.sh large_value [--mb 200] [--maria-mb 15] [--runs 1] [--korvel PATH]...
//                                     [--kinds text,blob] [--drivers sqlite,pg,maria]
//                                     [--jobs text,sqlite,pg,maria,query,script,compare,html,grid]
//                                     [--where] [--pg-type TYPE]
//
// --where: the jobs that run a statement (all but the comparison) select the row WHERE id > 0.
// --pg-type: the type of the PostgreSQL target's column for a text (json, xml, char(n),
// korvel_large_domain, a domain over text the bench makes...; a blob still goes into a bytea). Each
// text value is then a JSON string, its characters between double quotes with an empty element <b/>
// every few of them (an XML parser takes at most 10 MB of text between two elements), which json,
// jsonb, xml and the text types take as written; the landed value is checked by the server's own
// text of it (CAST(v AS text)). For the transfer jobs (the text export's file would hold the quotes
// doubled).
//
// The wizard's and the grid's processes run beside the korvel given:
// <folder of korvel>/bench/bench_large_value.
#include "compare/DataDiffEngine.h"
#include "core/Todbc.h"
#include "app/Cmdlineoptions.h"
#include "app/ResultGrid.h"
#include "app/Work.h"
#include "core/Glob.h"
#include "core/GridModel.h"
#include "export/ExpToScript.h"
#include "export/Htmlexp.h"
#include "export/XferdataFmt.h"
#include "platform/Prompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <Qsci/qsciscintilla.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr qint64 MB = 1024 * 1024;
// MariaDB's default max_allowed_packet, which a value (and its statement) must stay under.
constexpr qint64 MariaPacket = 16 * MB;

struct TSide {
  QString name; // "SQLite", "PostgreSQL", "MariaDB"
  QString dsn, user, password;
  char kind = 's';
};

QString ValueType(char kind, bool blob) {
  switch (kind) {
  case 's':
    return blob ? QStringLiteral("blob") : QStringLiteral("text");
  case 'p':
    return blob ? QStringLiteral("bytea") : QStringLiteral("text");
  default:
    return blob ? QStringLiteral("longblob") : QStringLiteral("longtext");
  }
}

bool Exec(TDirectDB& db, const QString& sql, bool quiet = false) {
  const bool ok = db.ExecSQL(sql);
  db.CloseCursor();
  if (!ok && !quiet)
    fprintf(stderr, "failed: %s\n", qPrintable(sql.left(300)));
  return ok;
}

QString Scalar(TDirectDB& db, const QString& sql) {
  QString v;
  if (db.ExecSQL(sql) && db.Fetch())
    v = db.GetData(1, 200, QStringLiteral("NULL"));
  db.CloseCursor();
  return v;
}

// The MD5 (hex) and length of the value of the first row of sql, read in pieces of 1 MB as bytes
// (a blob's) or text (a text's bytes as they are); empty on failure.
struct TDigest {
  QByteArray md5;
  qint64 length = -1;
  bool operator==(const TDigest& o) const { return md5 == o.md5 && length == o.length; }
};

TDigest StreamDigest(TDirectDB& db, const QString& sql, bool hex) {
  TDigest d;
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, db.GetHDBC(), &st)))
    return d;
  const QByteArray text = sql.toUtf8();
  if (SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)text.constData(), SQLINTEGER(text.size()))) &&
      SQL_SUCCEEDED(SQLFetch(st))) {
    QCryptographicHash h(QCryptographicHash::Md5);
    std::vector<char> piece(static_cast<size_t>(MB));
    qint64 total = 0;
    for (;;) {
      SQLLEN ind = 0;
      const SQLRETURN rc = SQLGetData(st, 1, SQL_C_BINARY, piece.data(), SQLLEN(piece.size()), &ind);
      if (rc == SQL_NO_DATA)
        break;
      if (!SQL_SUCCEEDED(rc) || ind == SQL_NULL_DATA) {
        total = -1;
        break;
      }
      const qint64 got = ind == SQL_NO_TOTAL || ind > SQLLEN(piece.size()) ? qint64(piece.size()) : qint64(ind);
      const QByteArrayView bytes(piece.data(), got);
      if (hex)
        h.addData(bytes.toByteArray().toHex().toUpper());
      else
        h.addData(bytes);
      total += got;
      if (rc == SQL_SUCCESS)
        break;
    }
    if (total >= 0) {
      d.md5 = h.result().toHex();
      d.length = total;
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return d;
}

// The server's own length and MD5 of v in table (PostgreSQL, MariaDB), else read in pieces.
// asText: PostgreSQL's of its text (a column of another type than text or bytea).
TDigest TableDigest(TDirectDB& db, char kind, const QString& table, bool asText = false) {
  if (kind == 's')
    return StreamDigest(db, QStringLiteral("SELECT v FROM %1").arg(table), false);
  TDigest d;
  const QString v = asText ? QStringLiteral("CAST(v AS text)") : QStringLiteral("v");
  const QString row = Scalar(db, kind == 'p' ? QStringLiteral("SELECT octet_length(%1) || ' ' || md5(%1) FROM %2").arg(v, table)
                                             : QStringLiteral("SELECT concat(length(v), ' ', md5(v)) FROM %1").arg(table));
  const QStringList parts = row.split(u' ');
  if (parts.size() == 2) {
    d.length = parts[0].toLongLong();
    d.md5 = parts[1].toLatin1();
  }
  return d;
}

TDigest FileDigest(const QString& path) {
  TDigest d;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return d;
  QCryptographicHash h(QCryptographicHash::Md5);
  if (!h.addData(&f))
    return d;
  d.md5 = h.result().toHex();
  d.length = f.size();
  return d;
}

// Makes table on the side's server with one row (1, a value of bytes bytes, varied so that a piece
// out of place shows; a text has two-byte characters in it; quoted: a text between double quotes,
// with <b/> in it every few characters).
bool MakeValue(TDirectDB& db, const TSide& s, const QString& table, bool blob, qint64 bytes, bool quoted = false) {
  const QString quote = quoted && !blob ? QStringLiteral("'\"'") : QStringLiteral("''");
  const QString mark = quoted && !blob ? QStringLiteral("é<b/>") : QStringLiteral("é");
  Exec(db, QStringLiteral("DROP TABLE ") + table, true);
  // A key, as a table has one: a MariaDB table's long values are read apart by it.
  if (!Exec(db, QStringLiteral("CREATE TABLE %1 (id integer primary key, v %2)").arg(table, ValueType(s.kind, blob))))
    return false;
  switch (s.kind) {
  case 's':
    return Exec(db, blob ? QStringLiteral("INSERT INTO %1 VALUES (1, randomblob(%2))").arg(table).arg(bytes)
                         : QStringLiteral("INSERT INTO %1 VALUES (1, %4 || substr(replace(hex(randomblob(%2)), 'A', '%5'), 1, %3) || %4)")
                               .arg(table)
                               .arg(bytes / 2)
                               .arg(bytes * 10 / 11)
                               .arg(quote, mark));
  case 'p':
    return Exec(db, blob ? QStringLiteral("INSERT INTO %1 SELECT 1, decode(string_agg(md5(g::text), '' ORDER BY g), 'hex') "
                                          "FROM generate_series(1, %2) g")
                               .arg(table)
                               .arg(bytes / 16)
                         : QStringLiteral("INSERT INTO %1 SELECT 1, %3 || string_agg(md5(g::text) || '%4', '' ORDER BY g) || %3 "
                                          "FROM generate_series(1, %2) g")
                               .arg(table)
                               .arg(bytes / (32 + QString(mark).toUtf8().size()))
                               .arg(quote, mark));
  default: {
    // Each statement stays well under max_allowed_packet: the value grows 1 MB at a time.
    if (!Exec(db, QStringLiteral("INSERT INTO %1 VALUES (1, %2)").arg(table, quote)))
      return false;
    for (qint64 done = 0; done + MB <= bytes; done += MB)
      if (!Exec(db, blob ? QStringLiteral("UPDATE %1 SET v = concat(v, unhex(repeat(md5(%2), %3)))").arg(table).arg(done).arg(MB / 16)
                         : QStringLiteral("UPDATE %1 SET v = concat(v, repeat(concat(md5(%2), '%4'), %3))")
                               .arg(table)
                               .arg(done)
                               .arg(MB / (32 + QString(mark).toUtf8().size()))
                               .arg(mark)))
        return false;
    return quote.size() == 2 || Exec(db, QStringLiteral("UPDATE %1 SET v = concat(v, %2)").arg(table, quote));
  }
  }
}


// How a job writes a value: its bytes, or their hex digits in upper or lower case.
enum class TForm { Raw, HexUpper, HexLower };

// The digest of head + the value of the first row of table in form + tail, the value read in
// pieces of 1 MB as bytes.
TDigest ExpectedBytes(TDirectDB& db, const QString& table, TForm form, const QByteArray& head, const QByteArray& tail,
                      bool serverText = false) {
  TDigest d;
  if (serverText) {
    // PostgreSQL's own digest of a text, which its driver would hand over in other bytes.
    const auto literal = [](const QByteArray& b) { return QStringLiteral("'%1'").arg(QString::fromUtf8(b).replace(u'\'', QStringLiteral("''"))); };
    const QStringList parts = Scalar(db, QStringLiteral("SELECT octet_length(v) || ' ' || md5(%1 || v || %2) FROM %3")
                                             .arg(literal(head), literal(tail), table))
                                  .split(u' ');
    if (parts.size() == 2) {
      d.length = parts[0].toLongLong() + head.size() + tail.size();
      d.md5 = parts[1].toLatin1();
    }
    return d;
  }
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, db.GetHDBC(), &st)))
    return d;
  const QByteArray text = QStringLiteral("SELECT v FROM %1").arg(table).toUtf8();
  QCryptographicHash h(QCryptographicHash::Md5);
  h.addData(head);
  qint64 total = head.size();
  if (SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)text.constData(), SQLINTEGER(text.size()))) && SQL_SUCCEEDED(SQLFetch(st))) {
    std::vector<char> piece(static_cast<size_t>(MB));
    for (;;) {
      SQLLEN ind = 0;
      const SQLRETURN rc = SQLGetData(st, 1, SQL_C_BINARY, piece.data(), SQLLEN(piece.size()), &ind);
      if (rc == SQL_NO_DATA)
        break;
      if (!SQL_SUCCEEDED(rc) || ind == SQL_NULL_DATA) {
        total = -1;
        break;
      }
      const qint64 got = ind == SQL_NO_TOTAL || ind > SQLLEN(piece.size()) ? qint64(piece.size()) : qint64(ind);
      const QByteArray bytes(piece.data(), got);
      h.addData(form == TForm::Raw ? bytes : form == TForm::HexUpper ? bytes.toHex().toUpper() : bytes.toHex());
      total += form == TForm::Raw ? got : 2 * got;
      if (rc == SQL_SUCCESS)
        break;
    }
  } else {
    total = -1;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  if (total < 0)
    return d;
  h.addData(tail);
  d.md5 = h.result().toHex();
  d.length = total + tail.size();
  return d;
}

// The digest of "1," + value (hex digits of a blob) + ",\r\n": PostgreSQL's own, else the value's
// read in pieces (MariaDB's hex() of a value past 8 MB passes max_allowed_packet).
TDigest ExpectedFile(TDirectDB& db, char kind, const QString& table, bool blob) {
  TDigest d;
  if (kind == 'p') {
    const QString line = blob ? QStringLiteral("'1,' || encode(v, 'hex') || E',\\r\\n'") : QStringLiteral("'1,' || v || E',\\r\\n'");
    const QStringList parts =
        Scalar(db, QStringLiteral("SELECT octet_length(%1) || ' ' || md5(%1) FROM %2").arg(line, table)).split(u' ');
    if (parts.size() == 2) {
      d.length = parts[0].toLongLong();
      d.md5 = parts[1].toLatin1();
    }
    return d;
  }
  return ExpectedBytes(db, table, blob ? TForm::HexUpper : TForm::Raw, "1,", ",\r\n");
}

// The digest of the bytes of a file from the end of the first after to the start of the last
// before (mapped, not read: the file may be large); empty when either is missing.
// Blanks after after are skipped when skipBlanks.
TDigest FileSlice(const QString& path, const QByteArray& after, const QByteArray& before, bool skipBlanks,
                  QByteArray* head = nullptr) {
  TDigest d;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || f.size() == 0)
    return d;
  const uchar* p = f.map(0, f.size());
  if (!p)
    return d;
  const QByteArrayView all(reinterpret_cast<const char*>(p), f.size());
  if (head)
    *head = all.first(std::min<qsizetype>(all.size(), 120)).toByteArray();
  qsizetype from = all.indexOf(after);
  const qsizetype to = all.lastIndexOf(before);
  if (from < 0)
    return d;
  from += after.size();
  while (skipBlanks && from < all.size() && all[from] == ' ')
    ++from;
  if (to < from)
    return d;
  QCryptographicHash h(QCryptographicHash::Md5);
  h.addData(all.sliced(from, to - from));
  d.md5 = h.result().toHex();
  d.length = to - from;
  return d;
}

QString Differs(const QString& what, const TDigest& got, const TDigest& wanted, const QByteArray& head = QByteArray()) {
  if (got == wanted)
    return QString();
  return QStringLiteral("%1 differs: %2 bytes, md5 %3; wanted %4 bytes, md5 %5 (%6)")
      .arg(what)
      .arg(got.length)
      .arg(QString::fromLatin1(got.md5))
      .arg(wanted.length)
      .arg(QString::fromLatin1(wanted.md5))
      .arg(QString::fromLatin1(head.toPercentEncoding(" ")));
}

// Answers every file dialog with one name.
class TFileAnswer : public TPrompter {
public:
  explicit TFileAnswer(QString file) : m_file(std::move(file)) {}
  int MessageBox(const TBoxRequest& request) override {
    fprintf(stderr, "%s\n", qPrintable(request.Text));
    return 2;
  }
  QString FileDialog(const TFileRequest&) override { return m_file; }
  bool FontDialog(TFontChoice&, QObject*) override { return false; }
  bool PrintDialog(QObject*, void*) override { return false; }
  bool InputQuery(const QString&, const QString&, QString&) override { return false; }

private:
  QString m_file;
};

// The wizard's process: the Data Scripting Wizard on the query, into table copy, its script
// saved into out. Exit status 0 when the file was written.
int ScriptChild(const QStringList& a) {
  // --script-child dsn user password query out
  if (a.size() < 7)
    return 2;
  TDirectDB db(nullptr, a[3], a[4], a[2], true, TDirectDB::TNoLoginDialog{});
  if (!db.IsConnected())
    return 1;
  TFileAnswer answer(a[6]);
  SetPrompter(&answer);
  TfrmExportToScriptDlg wizard;
  QTimer::singleShot(0, &wizard, [&wizard] {
    const auto click = [&wizard](const char* name) {
      if (QPushButton* b = wizard.findChild<QPushButton*>(QLatin1String(name)))
        b->click();
    };
    click("btnNext");
    click("btnNext");
    click("btnFinish");
    click("btnSave");
    wizard.btnCancelClick();
  });
  wizard.doModal(&db, a[5], QStringLiteral("copy"));
  SetPrompter(nullptr);
  return QFileInfo::exists(a[6]) ? 0 : 1;
}

// The grid's process: a query window runs the query into its grid; the cell of the first row's
// second column goes into out. Exit status 0 when the grid holds one row.
int GridChild(const QStringList& a) {
  // --grid-child dsn user password query out
  if (a.size() < 7)
    return 2;
  Settings().ResultInGrid = true;
  TCmdLineOpt opt;
  opt.DSN = a[2];
  opt.UserId = a[3];
  opt.Password = a[4];
  auto* w = new TfrmWork(nullptr, opt, nullptr);
  w->resize(1000, 700);
  w->show();
  if (!w->connected)
    return 1;
  w->findChild<QsciScintilla*>(QStringLiteral("txtQuery"))->setText(a[5]);
  w->btnRunQueryClick();
  QElapsedTimer t;
  t.start();
  while (w->running && t.elapsed() < 600000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  TResultGrid* view = TfrmWork::GridOfTab(w->FindResultTab(1));
  TGridModel* g = view ? view->Grid() : nullptr;
  if (!g || g->RowCount() - 10 != 1)
    return 1;
  QFile f(a[6]);
  const QByteArray cell = g->Cell(2, 1).toUtf8();
  const bool written = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(cell) == cell.size();
  w->SetEditorModified(false);
  return written ? 0 : 1;
}

// The digest of a file that keeps a value's first bytes: empty where it is missing or not below
// 128 KB (hex digits of bytes included).
TDigest SmallFileDigest(const QString& path) {
  const TDigest d = FileDigest(path);
  return d.length > 0 && d.length < 128 * 1024 ? d : TDigest();
}

// Of a file each run writes anew: "" when it is the same as the first run's (kept in first).
QString SameAsFirst(const QString& what, const TDigest& got, const std::shared_ptr<TDigest>& first) {
  if (got.length < 0)
    return what + QStringLiteral(" is missing or not below 128 KB");
  if (first->length < 0)
    *first = got;
  return Differs(what + QStringLiteral(" (as in the first run)"), got, *first);
}

// Fills table (id integer primary key, v) on the side's server with one row (1, a value of bytes
// bytes: a text of ASCII and two-byte characters, cut at a whole character, or bytes of every
// value), sent in pieces of 1 MB as the driver asks for them; the byte at changedAt (when not -1,
// an ASCII one of a text) is another.
bool MakePatternValue(TDirectDB& db, const TSide& s, const QString& table, bool blob, qint64 bytes, qint64 changedAt) {
  Exec(db, QStringLiteral("DROP TABLE ") + table, true);
  if (!Exec(db, QStringLiteral("CREATE TABLE %1 (id integer primary key, v %2)").arg(table, ValueType(s.kind, blob))))
    return false;
  static const QByteArray unit = "0123456789abcdef \xc3\xa9";
  const qint64 total = blob || bytes < unit.size() ? bytes : bytes / unit.size() * unit.size();
  SQLHSTMT st = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, db.GetHDBC(), &st)))
    return false;
  const QByteArray sql = QStringLiteral("INSERT INTO %1 (id, v) VALUES (1, ?)").arg(table).toUtf8();
  SQLLEN ind = SQL_LEN_DATA_AT_EXEC(SQLLEN(total));
  SQLRETURN rc = SQLPrepare(st, (SQLCHAR*)sql.constData(), SQLINTEGER(sql.size()));
  if (SQL_SUCCEEDED(rc))
    rc = SQLBindParameter(st, 1, SQL_PARAM_INPUT, blob ? SQL_C_BINARY : SQL_C_CHAR, blob ? SQL_LONGVARBINARY : SQL_LONGVARCHAR,
                          SQLULEN(total), 0, (SQLPOINTER)1, 0, &ind);
  if (SQL_SUCCEEDED(rc))
    rc = SQLExecute(st);
  if (rc == SQL_NEED_DATA) {
    SQLPOINTER token = nullptr;
    rc = SQLParamData(st, &token);
    QByteArray piece;
    while (rc == SQL_NEED_DATA) {
      for (qint64 at = 0; at < total; at += MB) {
        const qint64 size = std::min(MB, total - at);
        piece.resize(size);
        for (qint64 i = 0; i < size; ++i) {
          const qint64 k = at + i;
          char c = blob ? char((k * 7 + 3) & 0xff) : unit[k % unit.size()];
          if (k == changedAt)
            c = blob ? char(~c) : 'Z';
          piece[i] = c;
        }
        if (!SQL_SUCCEEDED(SQLPutData(st, piece.data(), SQLLEN(size)))) {
          fprintf(stderr, "%s: %s\n", qPrintable(s.name), qPrintable(db.GetErrorText(SQL_HANDLE_STMT, st, 2)));
          SQLFreeHandle(SQL_HANDLE_STMT, st);
          return false;
        }
      }
      rc = SQLParamData(st, &token);
    }
  }
  const bool ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
  if (!ok)
    fprintf(stderr, "%s: %s\n", qPrintable(s.name), qPrintable(db.GetErrorText(SQL_HANDLE_STMT, st, 2)));
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return ok;
}

struct TRun {
  double peakMB = -1;
  bool ok = false;
  QString error;
};

TRun RunMeasured(const QString& korvel, const QStringList& args) {
  TRun r;
  QProcess p;
  p.start(QStringLiteral("/usr/bin/time"), QStringList{QStringLiteral("-v"), korvel} + args);
  p.waitForFinished(-1);
  const QString err = QString::fromUtf8(p.readAllStandardError());
  for (const QString& line : err.split(u'\n')) {
    const QString t = line.trimmed();
    const qsizetype colon = t.lastIndexOf(QStringLiteral(": "));
    if (colon < 0)
      continue;
    if (t.startsWith(QStringLiteral("Maximum resident set size")))
      r.peakMB = t.mid(colon + 2).toDouble() / 1024.0;
    else if (t.startsWith(QStringLiteral("Exit status")))
      r.ok = t.mid(colon + 2).toInt() == 0;
  }
  if (!r.ok)
    r.error = err.left(err.indexOf(QStringLiteral("\tCommand being timed"))).trimmed().left(400);
  return r;
}

} // namespace

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], "--script-child") == 0) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication gui(argc, argv);
    AllocODBCEnvironment();
    return ScriptChild(gui.arguments());
  }
  if (argc > 1 && qstrcmp(argv[1], "--grid-child") == 0) {
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("KORVEL_WRITABLE_DIR", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication gui(argc, argv);
    AllocODBCEnvironment();
    return GridChild(gui.arguments());
  }
  // The comparison runs without a window.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication app(argc, argv);
  qint64 mb = 200, mariaMb = 15;
  int runs = 1;
  QStringList builds, kinds = {QStringLiteral("text"), QStringLiteral("blob")};
  QStringList drivers = {QStringLiteral("sqlite"), QStringLiteral("pg"), QStringLiteral("maria")};
  QStringList jobs = {QStringLiteral("text"), QStringLiteral("sqlite"), QStringLiteral("pg"), QStringLiteral("maria")};
  QString pgType;
  const QStringList a = app.arguments();
  for (int i = 1; i + 1 < a.size(); ++i) {
    if (a[i] == QStringLiteral("--mb"))
      mb = a[++i].toLongLong();
    else if (a[i] == QStringLiteral("--maria-mb"))
      mariaMb = a[++i].toLongLong();
    else if (a[i] == QStringLiteral("--runs"))
      runs = a[++i].toInt();
    else if (a[i] == QStringLiteral("--korvel"))
      builds << a[++i];
    else if (a[i] == QStringLiteral("--kinds"))
      kinds = a[++i].split(u',');
    else if (a[i] == QStringLiteral("--drivers"))
      drivers = a[++i].split(u',');
    else if (a[i] == QStringLiteral("--jobs"))
      jobs = a[++i].split(u',');
    else if (a[i] == QStringLiteral("--pg-type"))
      pgType = a[++i];
  }
  // --where: the jobs' statements select the row through a condition that holds for it.
  const QString where = a.contains(QStringLiteral("--where")) ? QStringLiteral(" WHERE id > 0") : QString();
  const auto selectOf = [&where](const QString& from) { return QStringLiteral("SELECT id, v FROM %1").arg(from) + where; };
  if (builds.isEmpty())
    builds << QCoreApplication::applicationDirPath() + QStringLiteral("/../korvel");
  AllocODBCEnvironment();

  QTemporaryDir tmp(qEnvironmentVariable("KORVEL_TEST_TMP", QDir::tempPath()) + QStringLiteral("/bench-large-XXXXXX"));
  const QString dir = tmp.path();
  // Data sources of this run's own (the set-up's file may hold those of an earlier run).
  const QString suffix = QDir(dir).dirName().right(6);
  const QString sourceDsn = QStringLiteral("Korvel Large Source ") + suffix,
                targetDsn = QStringLiteral("Korvel Large Target ") + suffix;
  {
    QFile ini(qEnvironmentVariable("ODBCINI"));
    if (!ini.open(QIODevice::Append) ||
        ini.write(QStringLiteral("\n[%1]\nDriver=SQLite3\nDatabase=%2/source.db\n\n[%3]\nDriver=SQLite3\nDatabase=%2/target.db\n")
                      .arg(sourceDsn, dir, targetDsn)
                      .toUtf8()) < 0) {
      fprintf(stderr, "cannot add the SQLite data sources to %s\n", qPrintable(ini.fileName()));
      return 1;
    }
  }
  const TSide sqlite{QStringLiteral("SQLite"), sourceDsn, QStringLiteral("anyone"), QString(), 's'};
  const TSide sqliteTarget{QStringLiteral("SQLite"), targetDsn, QStringLiteral("anyone"), QString(), 's'};
  const TSide pg{QStringLiteral("PostgreSQL"), qEnvironmentVariable("KORVEL_PG_DSN"), qEnvironmentVariable("KORVEL_PG_USER"),
                 qEnvironmentVariable("KORVEL_PG_PASSWORD"), 'p'};
  const TSide maria{QStringLiteral("MariaDB"), qEnvironmentVariable("KORVEL_MARIA_DSN"), qEnvironmentVariable("KORVEL_MARIA_USER"),
                    qEnvironmentVariable("KORVEL_MARIA_PASSWORD"), 'm'};
  std::vector<TSide> sources;
  if (drivers.contains(QStringLiteral("sqlite")))
    sources.push_back(sqlite);
  if (drivers.contains(QStringLiteral("pg")) && !pg.dsn.isEmpty())
    sources.push_back(pg);
  if (drivers.contains(QStringLiteral("maria")) && !maria.dsn.isEmpty())
    sources.push_back(maria);

  printf("Peak memory (MB) of whole korvel runs moving one value; %d run(s) each, builds taking turns; min\n", runs);
  for (int b = 0; b < builds.size(); ++b)
    printf("  build %d: %s\n", b + 1, qPrintable(builds[b]));
  if (!where.isEmpty())
    printf("  statements: SELECT id, v FROM <table>%s\n", qPrintable(where));
  if (!pgType.isEmpty())
    printf("  PostgreSQL target column of a text: %s (the text a JSON string)\n", qPrintable(pgType));
  fflush(stdout);

  for (const TSide& s : sources) {
    TDirectDB db(nullptr, s.user, s.password, s.dsn, true);
    if (!db.IsConnected()) {
      fprintf(stderr, "%s: cannot connect\n", qPrintable(s.name));
      continue;
    }
    const qint64 bytes = (s.kind == 'm' ? mariaMb : mb) * MB;
    for (const QString& kind : kinds) {
      const bool blob = kind == QStringLiteral("blob");
      const QString small = QStringLiteral("korvel_large_one"), table = QStringLiteral("korvel_large_src");
      if (!MakeValue(db, s, small, blob, 1, !pgType.isEmpty()) || !MakeValue(db, s, table, blob, bytes, !pgType.isEmpty())) {
        fprintf(stderr, "%s: cannot make the %s value\n", qPrintable(s.name), qPrintable(kind));
        continue;
      }
      const TDigest source = TableDigest(db, s.kind, table);
      const TDigest file = ExpectedFile(db, s.kind, table, blob);
      // A job: its korvel arguments for the one-byte table and the large one, and its check.
      struct TJob {
        QString name;
        std::function<QStringList(const QString& table)> args;
        std::function<void()> before;
        std::function<QString()> check; // "" when the value moved exactly
        bool wizard = false;            // run by this program's own process (wizard, grid) beside korvel
        qint64 bytes = 0;               // the value's size, when not the source's
      };
      std::vector<TJob> list;
      const QString out = dir + QStringLiteral("/out.txt");
      if (jobs.contains(QStringLiteral("text")))
        list.push_back({QStringLiteral("text export"),
                        [&, out](const QString& from) {
                          const QString ket = dir + QStringLiteral("/text-%1.ket").arg(from);
                          TExpFmt fmt(ket, TExpFmt::KindText);
                          fmt.SetTextExport(s.user, s.password, s.dsn, out, QStringLiteral(","), false, false,
                                            selectOf(from), 0);
                          fmt.WriteToFile();
                          return QStringList{QStringLiteral("-x") + ket, QStringLiteral("-a")};
                        },
                        [out] { QFile::remove(out); },
                        [out, file] {
                          const TDigest got = FileDigest(out);
                          QFile f(out);
                          const QByteArray head = f.open(QIODevice::ReadOnly) ? f.read(24) : QByteArray();
                          return got == file ? QString()
                                             : QStringLiteral("the file (%5...) differs: %1 bytes, md5 %2; wanted %3 bytes, md5 %4")
                                                   .arg(got.length)
                                                   .arg(QString::fromLatin1(got.md5))
                                                   .arg(file.length)
                                                   .arg(QString::fromLatin1(file.md5))
                                                   .arg(QString::fromLatin1(head.toPercentEncoding()));
                        }});
      if (jobs.contains(QStringLiteral("query"))) {
        // A binary value in hex digits, PostgreSQL's as psqlODBC gives them.
        const TDigest fixed = ExpectedBytes(db, table, !blob ? TForm::Raw : s.kind == 'p' ? TForm::HexLower : TForm::HexUpper,
                                            QByteArray(), QByteArray(), !blob && s.kind == 'p');
        list.push_back({QStringLiteral("fixed-width query"),
                        [&, out](const QString& from) {
                          const QString sql = dir + QStringLiteral("/query-%1.sql").arg(from);
                          QFile f(sql);
                          if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                              f.write(selectOf(from).toUtf8()) < 0)
                            fprintf(stderr, "cannot write %s\n", qPrintable(sql));
                          QStringList args{QStringLiteral("-d") + s.dsn, QStringLiteral("-u") + s.user, QStringLiteral("-q") + sql,
                                           QStringLiteral("-o") + out, QStringLiteral("-a")};
                          if (!s.password.isEmpty())
                            args << QStringLiteral("-p") + s.password;
                          return args;
                        },
                        [out] { QFile::remove(out); },
                        [out, fixed] {
                          // The row: "1", blanks to the column's width, a blank, the value, a blank.
                          QByteArray head;
                          const TDigest got = FileSlice(out, "\r\n1 ", " \r\n \r\n1 Row(s) affected ", true, &head);
                          return Differs(QStringLiteral("the value in the file"), got, fixed, head);
                        }});
      }
      if (jobs.contains(QStringLiteral("script"))) {
        // The literal of the source's server: a text quoted, a blob in its hex literal.
        const QByteArray prefix = !blob ? "'" : s.kind == 'p' ? "E'\\\\x" : "X'";
        const TDigest literal = ExpectedBytes(db, table, !blob ? TForm::Raw : s.kind == 'p' ? TForm::HexLower : TForm::HexUpper,
                                              prefix, "'", !blob && s.kind == 'p');
        const QString script = dir + QStringLiteral("/script.sql");
        list.push_back({QStringLiteral("INSERT script (wizard)"),
                        [&, script](const QString& from) {
                          return QStringList{QStringLiteral("--script-child"), s.dsn, s.user, s.password,
                                             selectOf(from), script};
                        },
                        [script] { QFile::remove(script); },
                        [script, literal] {
                          QByteArray head;
                          const TDigest got = FileSlice(script, "\r\nVALUES (1, ", ")\r\n", false, &head);
                          return Differs(QStringLiteral("the literal in the script"), got, literal, head);
                        },
                        true});
      }
      if (jobs.contains(QStringLiteral("html"))) {
        const QString pages = dir + QStringLiteral("/html");
        QDir().mkpath(pages);
        const QString page = pages + QStringLiteral("/kvpLast.htm");
        auto first = std::make_shared<TDigest>();
        list.push_back({QStringLiteral("HTML page"),
                        [&, pages](const QString& from) {
                          THTMLFmt fmt;
                          fmt.setTemplateFile(dir + QStringLiteral("/html-%1.het").arg(from));
                          fmt.setField(THTMLField::DataSource, s.dsn);
                          fmt.setField(THTMLField::UserId, s.user);
                          fmt.setField(THTMLField::Password, s.password);
                          fmt.setField(THTMLField::TargetFolder, pages);
                          fmt.setField(THTMLField::FilePrefix, QStringLiteral("kv"));
                          fmt.setField(THTMLField::EvenRow, QStringLiteral("<tr>::DATA</tr>"));
                          fmt.setField(THTMLField::OddRow, QStringLiteral("<tr>::DATA</tr>"));
                          fmt.setField(THTMLField::EvenColumn, QStringLiteral("<td>::DATA</td>"));
                          fmt.setField(THTMLField::OddColumn, QStringLiteral("<td>::DATA</td>"));
                          fmt.setField(THTMLField::HeaderCell, QStringLiteral("<th>::DATA</th>"));
                          fmt.setRowsPerPage(-1);
                          fmt.setQuery(selectOf(from));
                          if (!fmt.writeToFile())
                            fprintf(stderr, "cannot write %s\n", qPrintable(fmt.getTemplateFile()));
                          return QStringList{QStringLiteral("-h") + fmt.getTemplateFile(), QStringLiteral("-a")};
                        },
                        [page] { QFile::remove(page); },
                        [page, first] { return SameAsFirst(QStringLiteral("the page"), SmallFileDigest(page), first); }});
      }
      if (jobs.contains(QStringLiteral("grid"))) {
        const QString cell = dir + QStringLiteral("/cell.txt");
        auto first = std::make_shared<TDigest>();
        list.push_back({QStringLiteral("grid (query window)"),
                        [&, cell](const QString& from) {
                          return QStringList{QStringLiteral("--grid-child"), s.dsn, s.user, s.password,
                                             selectOf(from), cell};
                        },
                        [cell] { QFile::remove(cell); },
                        [cell, first] { return SameAsFirst(QStringLiteral("the grid's cell"), SmallFileDigest(cell), first); },
                        true});
      }
      if (jobs.contains(QStringLiteral("compare"))) {
        for (const TSide* to : {&sqliteTarget, &pg, &maria}) {
          // MariaDB's catalog is its databases, not schemas: B's table would be A's.
          if (to->kind == 'm' && s.kind == 'm')
            continue;
          if (to->dsn.isEmpty() || !drivers.contains(to->kind == 's' ? QStringLiteral("sqlite") : to->kind == 'p' ? QStringLiteral("pg") : QStringLiteral("maria")))
            continue;
          // B's table is the same name in a schema (database) of its own where both sides are one server.
          const QString schemaB = to->kind == s.kind && s.kind != 's' ? QStringLiteral("korvel_large_b") : QString();
          const qint64 size = (s.kind == 'm' || to->kind == 'm' ? mariaMb : mb) * MB;
          auto into = std::make_shared<TDirectDB>(nullptr, to->user, to->password, to->dsn, true);
          if (!schemaB.isEmpty())
            Exec(*into, (to->kind == 'p' ? QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") : QStringLiteral("CREATE DATABASE IF NOT EXISTS ")) + schemaB);
          const QString inB = schemaB.isEmpty() ? QString() : schemaB + u'.';
          const QString report = dir + QStringLiteral("/compare.htm");
          for (const bool apart : {false, true}) {
            list.push_back({QStringLiteral("compare with %1, %2").arg(to->name, apart ? QStringLiteral("1 byte apart") : QStringLiteral("equal")),
                            [&, to, into, inB, schemaB, size, apart, report](const QString& from) {
                              // The one-byte run compares equal one-byte values; the byte told apart is
                              // within what the comparison reads of a value.
                              const bool one = from == small;
                              const QString name = one ? QStringLiteral("korvel_large_cmp1") : QStringLiteral("korvel_large_cmp");
                              if (!MakePatternValue(db, s, name, blob, one ? 1 : size, -1) ||
                                  !MakePatternValue(*into, *to, inB + name, blob, one ? 1 : size, one || !apart ? -1 : 1000))
                                fprintf(stderr, "cannot make the values to compare\n");
                              TDataDifferentiator e;
                              e.setConnectionA(new TDirectDB(nullptr, s.user, s.password, s.dsn, true, TDirectDB::TNoLoginDialog{}));
                              e.setConnectionB(new TDirectDB(nullptr, to->user, to->password, to->dsn, true, TDirectDB::TNoLoginDialog{}));
                              e.setSchemaB(schemaB);
                              e.setNickNameA(QStringLiteral("A"));
                              e.setNickNameB(QStringLiteral("B"));
                              e.setReportFileName(report);
                              auto* holder = new TDFTableHolder;
                              holder->selected = true;
                              holder->tableName = name;
                              e.getTables() << holder;
                              e.loadTableFields(holder);
                              const QString ddt = dir + QStringLiteral("/compare-%1.ddt").arg(one ? 1 : 2);
                              if (!e.saveTemplate(ddt))
                                fprintf(stderr, "cannot write %s\n", qPrintable(ddt));
                              return QStringList{QStringLiteral("-l") + ddt, QStringLiteral("-a")};
                            },
                            [report] { QFile::remove(report); },
                            [report, apart] {
                              QFile f(report);
                              const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
                              const bool differs = text.contains(QStringLiteral("Partial Match"));
                              if (!text.contains(QStringLiteral("</html>")))
                                return QStringLiteral("no report");
                              if (differs != apart || text.contains(QStringLiteral(">Error<")) || text.contains(QStringLiteral("No found")))
                                return QStringLiteral("the report says otherwise: ") + text.left(2000);
                              return QString();
                            },
                            false, size});
          }
        }
      }
      for (const TSide* to : {&sqliteTarget, &pg, &maria}) {
        const QString job = to->kind == 's' ? QStringLiteral("sqlite") : to->kind == 'p' ? QStringLiteral("pg") : QStringLiteral("maria");
        if (!jobs.contains(job) || to->dsn.isEmpty())
          continue;
        if (to->kind == 'm' && bytes >= MariaPacket) {
          printf("%-10s %-4s transfer to MariaDB skipped: the value is not below its max_allowed_packet (16 MB)\n",
                 qPrintable(s.name), qPrintable(kind));
          continue;
        }
        auto into = std::make_shared<TDirectDB>(nullptr, to->user, to->password, to->dsn, true);
        const QString target = QStringLiteral("korvel_large_copy");
        Exec(*into, QStringLiteral("DROP TABLE ") + target, true);
        const bool typed = to->kind == 'p' && !blob && !pgType.isEmpty();
        if (typed)
          Exec(*into, QStringLiteral("CREATE DOMAIN korvel_large_domain AS text CHECK (VALUE <> '')"), true);
        Exec(*into, QStringLiteral("CREATE TABLE %1 (id integer, v %2)").arg(target, typed ? pgType : ValueType(to->kind, blob)));
        const char toKind = to->kind;
        list.push_back({QStringLiteral("transfer to ") + to->name,
                        [&, to, target](const QString& from) {
                          const QString ket = dir + QStringLiteral("/transfer-%1.ket").arg(from);
                          TExpFmt fmt(ket, TExpFmt::KindTable);
                          fmt.SetTableTransfer(s.user, s.password, s.dsn, to->user, to->password, to->dsn, target, QString(),
                                               selectOf(from),
                                               QStringLiteral("INSERT INTO %1 (id, v) VALUES (?, ?)").arg(target));
                          fmt.SetTargetFields({TExpField{QStringLiteral("id"), 1}, TExpField{QStringLiteral("v"), 1}});
                          fmt.WriteToFile();
                          return QStringList{QStringLiteral("-x") + ket, QStringLiteral("-a")};
                        },
                        [into, target] { Exec(*into, QStringLiteral("DELETE FROM ") + target); },
                        [into, target, toKind, source, typed] {
                          const TDigest got = TableDigest(*into, toKind, target, typed);
                          return got == source ? QString()
                                               : QStringLiteral("the value landed as %1 bytes, md5 %2; wanted %3 bytes, md5 %4")
                                                     .arg(got.length)
                                                     .arg(QString::fromLatin1(got.md5))
                                                     .arg(source.length)
                                                     .arg(QString::fromLatin1(source.md5));
                        }});
      }
      for (const TJob& job : list) {
        const QStringList smallArgs = job.args(small), largeArgs = job.args(table);
        std::vector<std::vector<double>> base(size_t(builds.size())), peak(base);
        QString failure;
        for (int r = 0; r < runs; ++r) {
          for (int b = 0; b < builds.size(); ++b) {
            job.before();
            const QString program =
                job.wizard ? QFileInfo(builds[b]).absolutePath() + QStringLiteral("/bench/bench_large_value") : builds[b];
            const TRun one = RunMeasured(program, smallArgs);
            job.before();
            const TRun m = RunMeasured(program, largeArgs);
            const QString wrong = m.ok ? job.check() : m.error;
            if (!one.ok || !wrong.isEmpty()) {
              failure += QStringLiteral("  build %1 failed: %2\n").arg(b + 1).arg(one.ok ? wrong : one.error);
              continue;
            }
            base[size_t(b)].push_back(one.peakMB);
            peak[size_t(b)].push_back(m.peakMB);
          }
        }
        for (int b = 0; b < builds.size(); ++b) {
          if (peak[size_t(b)].empty())
            continue;
          const double p = *std::min_element(peak[size_t(b)].begin(), peak[size_t(b)].end());
          const double o = *std::min_element(base[size_t(b)].begin(), base[size_t(b)].end());
          // The median run's peak (the upper middle one of an even number of runs).
          std::vector<double> sorted = peak[size_t(b)];
          std::sort(sorted.begin(), sorted.end());
          const double median = sorted[sorted.size() / 2];
          printf("%-10s %-4s %4lld MB %-24s build %d  peak %7.1f MB  above one byte %7.1f MB = %.1f x the value"
                 "  (median peak %.1f MB)\n",
                 qPrintable(s.name), qPrintable(kind), static_cast<long long>((job.bytes ? job.bytes : bytes) / MB), qPrintable(job.name), b + 1, p,
                 p - o, (p - o) * double(MB) / double(job.bytes ? job.bytes : source.length), median);
        }
        if (!failure.isEmpty())
          printf("%s", qPrintable(failure));
        fflush(stdout);
      }
    }
  }
  return 0;
}
