// Script files in the query window, on SQLite, PostgreSQL and MariaDB: a file opened in the window is run
// with every line break of its literals as the file holds them (LF, CR LF, a lone CR, mixed, with
// comments stripped or not, the whole text or a selection), which is what the database stores;
// and the file saved unchanged keeps its bytes.
#include "support/HostileNames.h"
#include "test_work_shared.h"

#include <QFile>

namespace {

enum class TDriver { SQLite, PG, Maria };

QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// How a file breaks the lines outside its literals: the breaks used in turn, whether its last line
// ends with one, and whether a run strips the comments first.
struct TLayout {
  const char* label;
  QStringList breaks;
  bool finalBreak;
  bool parseComments;
};

// SQLite ends a line comment only at LF: a comment ended by a lone CR must still end there.
const TLayout Layouts[] = {
    {"LF file", {QStringLiteral("\n")}, true, false},
    {"CR LF file", {QStringLiteral("\r\n")}, true, false},
    {"CR file", {QStringLiteral("\r")}, false, false},
    {"mixed file", {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r")}, false, false},
    {"CR file, comments stripped", {QStringLiteral("\r")}, false, true},
    {"mixed file, comments stripped", {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r")}, false, true},
    {"LF file, comments stripped", {QStringLiteral("\n")}, true, true},
};

class WorkLineBreaksTest : public ::testing::TestWithParam<TDriver> {
protected:
  void SetUp() override {
    Prompts().Clear();
    ResetWorkSettings();
    if (IsPG()) {
      KORVEL_REQUIRE_PG();
      dsn = PgInfo().Dsn;
      user = PgInfo().User;
      password = PgInfo().Password;
    } else if (GetParam() == TDriver::Maria) {
      KORVEL_REQUIRE_MARIA();
      dsn = NewMariaDatabaseDsn(QStringLiteral("linebreaks"));
      user = MariaInfo().User;
      password = MariaInfo().Password;
    } else {
      dsn = NewSqliteDsn(nullptr, QStringLiteral("linebreaks"));
      user = QStringLiteral("tester");
    }
    table = QStringLiteral("work_lb_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    ASSERT_TRUE(ExecOn(dsn, QStringLiteral("create table %1 (id integer, v text)").arg(table), user, password));
    made = true;
    dir = NewTmpDir(QStringLiteral("linebreaks"));
    w = OpenWorkWindow(dsn, user, password);
    ASSERT_TRUE(w->connected);
  }
  void TearDown() override {
    CloseTestWindow(w);
    Settings().ParseComments = false;
    if (made)
      ExecOn(dsn, QStringLiteral("drop table ") + table, user, password);
  }
  bool IsPG() const { return GetParam() == TDriver::PG; }

  // The file's text: a comment, two inserts of value with the terminator line between them; a
  // block comment stands between two words (stripped, it must leave them apart).
  QString Script(const TLayout& layout, const QString& value) const {
    const QStringList lines = {
        QStringLiteral("-- two rows"),
        QStringLiteral("insert into %1 (id, v) values (1, '%2')").arg(table, value),
        QStringLiteral("GO"),
        QStringLiteral("/* second */ insert/**/into %1 (id, v)").arg(table),
        QStringLiteral("values (2, '%1')").arg(value),
    };
    QString text;
    for (int i = 0; i < lines.size(); ++i) {
      text += lines.at(i);
      if (i + 1 < lines.size() || layout.finalBreak)
        text += layout.breaks.at(i % layout.breaks.size());
    }
    return text;
  }

  // The UTF-8 bytes the database holds for row id, in hex; "<none>" without the row.
  QString StoredHex(int id) const {
    const QString sql = IsPG() ? QStringLiteral("select upper(encode(convert_to(v, 'UTF8'), 'hex')) from %1 where id = %2")
                               : QStringLiteral("select hex(v) from %1 where id = %2");
    return QueryValue(dsn, sql.arg(table).arg(id), user, password);
  }

  // Opens file in the window as File Open does.
  void OpenInWindow(const QString& file) {
    w->SetEditorModified(false);
    Prompts().Clear();
    Prompts().AnswerFile(file);
    w->OpenFile();
  }

  bool Run() {
    w->btnRunQueryClick();
    return WaitFor([this] { return !w->running; }, 60000);
  }

  QString dsn, user, password, table, dir;
  bool made = false;
  QPointer<TfrmWork> w;
  static inline int counter = 0;
};

QString Hex(const QString& value) { return QString::fromLatin1(value.toUtf8().toHex().toUpper()); }

TEST_P(WorkLineBreaksTest, ARunStoresEveryLineBreakOfTheFilesLiterals) {
  int n = 0;
  for (const TLayout& layout : Layouts) {
    for (const hostile::TValueCase& value : hostile::LineBreakValues()) {
      SCOPED_TRACE(std::string(layout.label) + " / " + value.label);
      ASSERT_TRUE(ExecOn(dsn, QStringLiteral("delete from ") + table, user, password));
      const QString text = Script(layout, value.value);
      const QString file = dir + QStringLiteral("/script%1.sql").arg(++n);
      ASSERT_TRUE(WriteTestFile(file, text.toUtf8()));
      OpenInWindow(file);
      EXPECT_EQ(Editor(w)->text(), text) << "the editor holds the file as it is";

      Settings().ParseComments = layout.parseComments;
      ASSERT_TRUE(Run());
      EXPECT_TRUE(MessageLines(w).filter(QStringLiteral("Error")).isEmpty()) << MessageLines(w).join(u'|').toStdString();
      EXPECT_EQ(StoredHex(1), Hex(value.value));
      EXPECT_EQ(StoredHex(2), Hex(value.value));

      // Saved unchanged, the file keeps its bytes.
      ASSERT_TRUE(w->SaveActivePage(QString()));
      EXPECT_EQ(FileBytes(file), text.toUtf8());
    }
  }
}

TEST_P(WorkLineBreaksTest, ASelectionRunsAsTheEditorHoldsIt) {
  const TLayout& mixed = Layouts[5];
  int n = 0;
  for (const hostile::TValueCase& value : hostile::LineBreakValues()) {
    SCOPED_TRACE(value.label);
    ASSERT_TRUE(ExecOn(dsn, QStringLiteral("delete from ") + table, user, password));
    const QString text = Script(mixed, value.value);
    const QString file = dir + QStringLiteral("/selection%1.sql").arg(++n);
    ASSERT_TRUE(WriteTestFile(file, text.toUtf8()));
    OpenInWindow(file);
    // The second statement, from its comment to the end, selected (the editor counts in bytes).
    const QByteArray bytes = text.toUtf8();
    const qsizetype from = bytes.indexOf("/* second */");
    ASSERT_GT(from, 0);
    Editor(w)->SendScintilla(QsciScintillaBase::SCI_SETSEL, from, long(bytes.size()));
    ASSERT_TRUE(Run());
    EXPECT_EQ(StoredHex(1), QStringLiteral("<none>")) << "only the selection runs";
    EXPECT_EQ(StoredHex(2), Hex(value.value));
  }
}

TEST_P(WorkLineBreaksTest, ABackslashInALiteralIsReadAsTheServerReadsIt) {
  // MariaDB reads 'a\'b' as one literal, so the line of GO inside it is text; the others read 'a\'
  // as a literal of its own, so the GO after it ends the statement.
  const bool escapes = GetParam() == TDriver::Maria;
  const QString literal = escapes ? QStringLiteral("'a\\'b\nGO\n'") : QStringLiteral("'a\\'");
  const QString value = escapes ? QStringLiteral("a'b\nGO\n") : QStringLiteral("a\\");
  for (bool parseComments : {false, true}) {
    SCOPED_TRACE(parseComments ? "comments stripped" : "comments kept");
    ASSERT_TRUE(ExecOn(dsn, QStringLiteral("delete from ") + table, user, password));
    const QString file = dir + QStringLiteral("/backslash%1.sql").arg(parseComments);
    ASSERT_TRUE(WriteTestFile(file, QStringLiteral("insert into %1 (id, v) values (1, %2) -- it's\nGO\n"
                                                   "insert into %1 (id, v) values (2, 'b')\n")
                                        .arg(table, literal)
                                        .toUtf8()));
    OpenInWindow(file);
    Settings().ParseComments = parseComments;
    ASSERT_TRUE(Run());
    EXPECT_TRUE(MessageLines(w).filter(QStringLiteral("Error")).isEmpty()) << MessageLines(w).join(u'|').toStdString();
    EXPECT_EQ(StoredHex(1), Hex(value));
    EXPECT_EQ(StoredHex(2), Hex(QStringLiteral("b")));
  }
}

TEST_P(WorkLineBreaksTest, MariaDbScriptsAreReadAsTheServerReadsThem) {
  // MariaDB's comments ("#", "--" before a blank only, block comments that do not nest) and a
  // script that turns backslash escapes off half way, run with comments kept and stripped: each
  // row as the script says, and no other.
  if (GetParam() != TDriver::Maria)
    GTEST_SKIP() << "MariaDB only";
  const struct {
    const char* what;
    QString script; // %1: the table; rows 5 'a' and 6 'b' are there before
    QString five, six;
  } cases[] = {
      {"0--1 is arithmetic", "update %1 set v = 0--1 where id = 5", "1", "b"},
      {"# comment ended by a lone CR", "# it's\rupdate %1 set v = 'c' where id = 5\rGO\rupdate %1 set v = 'd' where id = 6",
       "c", "d"},
      {"block comments do not nest", "/* old /* note */\rupdate %1 set v = 'e' where id = 5\rGO\r/* end */", "e", "b"},
      {"backslash escapes turned off", "set session sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')\nGO\n"
                                       "update %1 set v = 'c:\\dir\\' where id = 5\nGO\nupdate %1 set v = 'f' where id = 6",
       "c:\\dir\\", "f"},
  };
  int n = 0;
  for (const auto& c : cases) {
    for (bool parseComments : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (parseComments ? ", comments stripped" : ", comments kept"));
      ASSERT_TRUE(ExecOn(dsn, QStringLiteral("delete from ") + table, user, password));
      ASSERT_TRUE(ExecOn(dsn, QStringLiteral("insert into %1 values (5, 'a'), (6, 'b')").arg(table), user, password));
      const QString file = dir + QStringLiteral("/maria%1.sql").arg(++n);
      ASSERT_TRUE(WriteTestFile(file, c.script.arg(table).toUtf8()));
      OpenInWindow(file);
      Settings().ParseComments = parseComments;
      ASSERT_TRUE(Run());
      EXPECT_TRUE(MessageLines(w).filter(QStringLiteral("Error")).isEmpty()) << MessageLines(w).join(u'|').toStdString();
      EXPECT_EQ(StoredHex(5), Hex(c.five));
      EXPECT_EQ(StoredHex(6), Hex(c.six));
    }
  }
}

TEST_P(WorkLineBreaksTest, AFileOfTwoByteOrderMarksRunsAndKeepsBoth) {
  // Both marks are kept aside for the save; the editor shows the text after them.
  const QByteArray bom("\xEF\xBB\xBF");
  const QByteArray bytes = bom + bom + QStringLiteral("insert into %1 (id, v) values (1, 'x')\r\n").arg(table).toUtf8();
  const QString file = dir + QStringLiteral("/boms.sql");
  ASSERT_TRUE(WriteTestFile(file, bytes));
  OpenInWindow(file);
  EXPECT_EQ(Editor(w)->text(), QString::fromUtf8(bytes.mid(6)));
  ASSERT_TRUE(Run());
  EXPECT_EQ(StoredHex(1), Hex(QStringLiteral("x"))) << MessageLines(w).join(u'|').toStdString();
  ASSERT_TRUE(w->SaveActivePage(QString()));
  EXPECT_EQ(FileBytes(file), bytes);
}

INSTANTIATE_TEST_SUITE_P(Drivers, WorkLineBreaksTest, ::testing::Values(TDriver::SQLite, TDriver::PG, TDriver::Maria),
                         [](const ::testing::TestParamInfo<TDriver>& info) {
                           return info.param == TDriver::SQLite ? std::string("SQLite")
                                  : info.param == TDriver::PG   ? std::string("PostgreSQL")
                                                                : std::string("MariaDB");
                         });

} // namespace
