// The parameter dialog: finding the markers, the family list, the substitution, and the dialog
// as the user drives it.
#include "app/Params.h"
#include "core/Glob.h"
#include "core/SqlText.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QLocale>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <ostream>

namespace {

// Builds one sample type whose literal suffix is always the same as its prefix, so the quote
// string that BuildFamilies derives from the prefix also closes the value; searchable defaults to
// 3 unless a case passes another value.
TDBTypeInfo Type(const char* name, qint16 sqlType, const char* prefix, qint16 searchable = 3) {
  TDBTypeInfo t;
  t.typeName = QString::fromLatin1(name);
  t.sqlType = sqlType;
  t.literalPrefix = QString::fromLatin1(prefix);
  t.literalSuffix = t.literalPrefix;
  t.searchable = searchable;
  return t;
}

// Nine types that feed BuildFamilies and every Execute call here; FamilyList expects them to come
// out as five families, with bytea and json given a searchable of 0.
QList<TDBTypeInfo> SampleTypes() {
  return {Type("varchar", 12, "'"),      Type("int4", 4, ""),         Type("char", 1, "'"),
          Type("bytea", -3, "'", 0),     Type("timestamp", 11, "'"),  Type("numeric", 2, ""),
          Type("uuid", -11, "'"),        Type("text", -1, "E'"),      Type("json", -10, "'", 0)};
}

template <class T>
T* Find(QObject* form, const char* name) {
  // findChild returns null when no child has that object name, so a renamed widget turns into a
  // null dereference in the calling test.
  return form->findChild<T*>(QString::fromLatin1(name));
}

// Runs Execute with the dialog driven by drive (called once the dialog shows).
bool RunDialog(TfrmParam& dlg, QString& sql, const std::function<void(TfrmParam&)>& drive) {
  bool shown = false;
  // A zero timer fires only once an event loop runs, which here is Execute's modal loop, so drive
  // sees the dialog already shown; shown records whether it was the active modal widget at that
  // moment.
  QTimer::singleShot(0, [&] {
    shown = QApplication::activeModalWidget() == &dlg;
    drive(dlg);
    // If drive returns early (a failed ASSERT returns from the lambda) or never closes the dialog,
    // rejecting it here lets Execute return instead of hanging the test.
    if (dlg.isVisible())
      dlg.reject();
  });
  const bool ok = dlg.Execute(sql, SampleTypes(), QStringLiteral("::"));
  EXPECT_TRUE(shown);
  return ok;
}

} // namespace

class ParamTest : public ::testing::Test {
protected:
  // Prompts keeps queued answers and asked questions between tests, so each test starts with both
  // empty.
  void SetUp() override { Prompts().Clear(); }
};

TEST_F(ParamTest, MarkersAndNames) {
  struct Case {
    QString text;
    QStringList names;
  };
  // Expected names keep the order of first appearance with duplicates listed once; a marker
  // followed by no name character yields "", so ":::a" gives "" for the first "::" and then "a";
  // names may hold ".", "/", "-" and "_".
  const QList<Case> cases = {
      {"select ::x from t where a = ::x", {"x"}},
      {"where a in (::a, ::b)", {"a", "b"}},
      {"::a,::b", {"a", "b"}},
      {"::x1 + ::x", {"x1", "x"}},
      {"::d.e/f-1_g ::Big", {"d.e/f-1_g", "Big"}},
      {"select ':: alone' where a = :: ", {""}},
      {":::a", {"", "a"}},
      {"no markers: here", {}},
      // Markers stand in code only: not in literals, quoted names or comments.
      {"select '::a', E'\\'::b', \"::c\", [::d], $$::e$$ -- ::f\n/* ::g */ ::h", {"h"}},
      {"::a--b\n::c/*x*/", {"a", "c"}},
      // A PostgreSQL cast is no marker.
      {"select '5'::int, x::text, (a+b)::numeric, \"c\"::int, arr[1]::text, $1::int", {}},
      {"select x ::y, (::z)::int", {"y", "z"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TfrmParam::ScanNames(c.text, QStringLiteral("::")), c.names) << c.text.toStdString();
  // With an empty marker string the scan returns an empty list rather than matching at every
  // position.
  EXPECT_TRUE(TfrmParam::ScanNames(QStringLiteral("::x"), QString()).isEmpty()) << "an empty marker finds nothing";
  // With a one-character marker, "@@q" reads as an empty name followed by q.
  EXPECT_EQ(TfrmParam::ScanNames(QStringLiteral("select @p, @@q"), QStringLiteral("@")), QStringList({"p", "", "q"}));

  // The text read as the connection's server reads it: MariaDB's "#" comments and "--" before a
  // blank only.
  TSqlDialect maria;
  // With the MySQL server, "#" starts a comment and "--" starts one only before a blank, so
  // "0--::c" keeps ::c as code while ::b and ::e sit in comments.
  maria.server = TSqlDialect::TServer::MySQL;
  const QString text = QStringLiteral("select ::a # don't use ::b\n, 0--::c, ::d -- ::e\n");
  EXPECT_EQ(TfrmParam::ScanNames(text, QStringLiteral("::"), SqlLexOptionsFor(maria)), QStringList({"a", "c", "d"}));
  // Substitute takes the same lexing options, so it replaces exactly the markers that ScanNames
  // reported, and text inside the comments stays as written.
  EXPECT_EQ(TfrmParam::Substitute(text, QStringLiteral("::"), {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}},
                                  SqlLexOptionsFor(maria)),
            QStringLiteral("select 1 # don't use ::b\n, 0--3, 4 -- ::e\n"));
}

TEST_F(ParamTest, SubstitutionReplacesWholeNamesInOnePass) {
  const QHash<QString, QString> values = {{"x", "'1'"}, {"x1", "'2'"}, {"a", "10"}, {"b", "20"}, {"loop", "::loop"}};
  struct Case {
    QString in, out;
  };
  // "::x1" must become '2', not the value of x followed by "1"; "::loop" maps to itself and stays,
  // which shows the output is not scanned again; a marker directly after an identifier or ")" is a
  // cast and is left alone.
  const QList<Case> cases = {
      {"::x + ::x1", "'1' + '2'"},
      {"::x1 + ::x", "'2' + '1'"},
      {"in (::a,::b)", "in (10,20)"},
      {"::a, ::b", "10, 20"},
      {"::loop ::loop", "::loop ::loop"},   // replaced text is not searched again
      {"::unknown ::a", "::unknown 10"},   // a name without a value stays
      {"x::a::b", "x::a::b"},                 // casts
      {"(::a)::b + '::a' -- ::b", "(10)::b + '::a' -- ::b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TfrmParam::Substitute(c.in, QStringLiteral("::"), values), c.out) << c.in.toStdString();

  // QuoteValue wraps the value in the quote string and doubles each quote inside: O'Brien becomes
  // 'O''Brien'; an empty quote returns the value unchanged.
  EXPECT_EQ(TfrmParam::QuoteValue(QStringLiteral("O'Brien"), QStringLiteral("'")), QStringLiteral("'O''Brien'"));
  EXPECT_EQ(TfrmParam::QuoteValue(QStringLiteral("12"), QString()), QStringLiteral("12"));
  EXPECT_EQ(TfrmParam::QuoteValue(QStringLiteral(" 1 "), QStringLiteral("#")), QStringLiteral("# 1 #")) << "not trimmed";
}

TEST_F(ParamTest, FamilyList) {
  const QList<TParamFamily> f = TfrmParam::BuildFamilies(SampleTypes());
  QStringList labels, quotes;
  for (const TParamFamily& e : f) {
    labels << e.label;
    quotes << e.quote;
  }
  // Families come out in the order of the types' first appearance, and text's E' prefix gives a
  // second Character family of its own.
  EXPECT_EQ(labels, QStringList({"Character", "Numeric", "Date time", "uuid", "Character"}));
  EXPECT_EQ(quotes, QStringList({"'", "", "'", "'", "E'"}));
  TDBTypeInfo longPrefix = Type("odd", 99, "      0123456789");
  // The 16-character prefix (six blanks and ten digits) yields a quote of only its last eight
  // characters.
  EXPECT_EQ(TfrmParam::BuildFamilies({longPrefix}).value(0).quote, QStringLiteral("23456789"));
}

TEST_F(ParamTest, TextWithoutMarkersRunsWithoutTheDialog) {
  TfrmParam dlg;
  QString sql = QStringLiteral("select 1");
  // With no markers Execute returns true without showing the dialog, and the text stays as it was.
  EXPECT_TRUE(dlg.Execute(sql, SampleTypes(), QStringLiteral("::")));
  EXPECT_EQ(sql, QStringLiteral("select 1"));
  EXPECT_FALSE(dlg.isVisible());
}

TEST_F(ParamTest, TypingGuessesTheFamilyAndOkSubstitutes) {
  TfrmParam dlg;
  QString sql = QStringLiteral("select * from t where a = ::x and b = ::y and c = ::x and d = ::when");
  const bool ok = RunDialog(dlg, sql, [](TfrmParam& d) {
    auto* list = Find<QListWidget>(&d, "lstMain");
    auto* value = Find<QLineEdit>(&d, "txtPValue");
    auto* family = Find<QComboBox>(&d, "cmbDataType");
    // x, y and when give three rows because the second ::x is listed once; no family is selected
    // until the user types.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(family->currentIndex(), -1);
    QTest::keyClicks(value, QStringLiteral("12"));
    // The family follows the typing: "12" reads as Numeric and "1a" as Character; Return stores
    // the value and moves to the next row.
    EXPECT_EQ(family->currentText(), QStringLiteral("Numeric"));
    QTest::keyClick(value, Qt::Key_Return);
    QTest::keyClicks(value, QStringLiteral("1a"));
    EXPECT_EQ(family->currentText(), QStringLiteral("Character"));
    QTest::keyClick(value, Qt::Key_Return);
    EXPECT_EQ(list->currentRow(), 2);
    QTest::keyClicks(value, QLocale().toString(QDate(2003, 1, 2), QLocale::ShortFormat));
    EXPECT_EQ(family->currentText(), QStringLiteral("Date time")) << "the user's short date format";
    QTest::keyClick(value, Qt::Key_Return); // the last name: focus goes to OK
    Find<QPushButton>(&d, "btnOk")->click();
  });
  ASSERT_TRUE(ok);
  // The Numeric value goes in bare and both ::x markers get it; the Character and date values are
  // wrapped in apostrophes. Nothing is asked because every name has a value and a family.
  EXPECT_EQ(sql, QStringLiteral("select * from t where a = 12 and b = '1a' and c = 12 and d = '") +
                     QLocale().toString(QDate(2003, 1, 2), QLocale::ShortFormat) + u'\'');
  EXPECT_TRUE(Prompts().Asked().isEmpty());

  // The next run offers the values again; a stored family no longer follows the typing.
  QString again = QStringLiteral("select ::y");
  // The same dialog object is reused: y's earlier value and family are offered again, and because
  // a family is already stored, typing "77" leaves it at Character, so 77 is quoted.
  ASSERT_TRUE(RunDialog(dlg, again, [](TfrmParam& d) {
    auto* value = Find<QLineEdit>(&d, "txtPValue");
    auto* family = Find<QComboBox>(&d, "cmbDataType");
    EXPECT_EQ(Find<QListWidget>(&d, "lstMain")->count(), 1);
    EXPECT_EQ(value->text(), QStringLiteral("1a"));
    EXPECT_EQ(family->currentText(), QStringLiteral("Character"));
    value->clear();
    QTest::keyClicks(value, QStringLiteral("77"));
    EXPECT_EQ(family->currentText(), QStringLiteral("Character"));
    Find<QPushButton>(&d, "btnOk")->click();
  }));
  EXPECT_EQ(again, QStringLiteral("select '77'"));
}

TEST_F(ParamTest, MissingValueOrFamilyIsAskedAbout) {
  TfrmParam dlg;
  QString sql = QStringLiteral("select ::x");
  const QString noValue = QStringLiteral("You did not specify a value for parameter: 'x'. Do you wish to continue?");
  const QString noType = QStringLiteral("You did not specify the data type for parameter: 'x'. Do you wish to continue?");
  // No to the first question keeps the dialog open with the text unchanged; Cancel then cancels.
  Prompts().AnswerBox(mrNo);
  EXPECT_FALSE(RunDialog(dlg, sql, [](TfrmParam& d) {
    Find<QPushButton>(&d, "btnOk")->click();
    EXPECT_TRUE(d.isVisible());
    Find<QPushButton>(&d, "btnCancel")->click();
  }));
  EXPECT_EQ(sql, QStringLiteral("select ::x"));
  EXPECT_EQ(Prompts().AskedTexts(), QStringList(noValue));

  // Yes to both: the value goes in with apostrophes, doubled inside.
  Prompts().Clear();
  // Two Yes answers: the first allows the empty value and the second the missing family. The empty
  // value still gets apostrophes, giving ''.
  Prompts().AnswerBox(mrYes);
  Prompts().AnswerBox(mrYes);
  EXPECT_TRUE(RunDialog(dlg, sql, [](TfrmParam& d) { Find<QPushButton>(&d, "btnOk")->click(); }));
  EXPECT_EQ(Prompts().AskedTexts(), QStringList({noValue, noType}));
  EXPECT_EQ(sql, QStringLiteral("select ''"));

  Prompts().Clear();
  Prompts().AnswerBox(mrYes);
  QString quoted = QStringLiteral("select ::x");
  // setText fills the value without typing, so no family is guessed and only the missing-type
  // question comes up; the apostrophe in it's is doubled.
  EXPECT_TRUE(RunDialog(dlg, quoted, [](TfrmParam& d) {
    Find<QLineEdit>(&d, "txtPValue")->setText(QStringLiteral("it's"));
    Find<QPushButton>(&d, "btnOk")->click();
  }));
  EXPECT_EQ(Prompts().AskedTexts(), QStringList(noType));
  EXPECT_EQ(quoted, QStringLiteral("select 'it''s'"));
}

TEST_F(ParamTest, EachParameterShowsAndKeepsItsOwnValueAndFamily) {
  // The user moves between the parameters with the mouse and the keyboard, as in the dialog.
  TfrmParam dlg;
  QString sql = QStringLiteral("select code, label from nokey where label = ::lbl or code = ::c order by code");
  // Each entry is name=value/family as shown after the step, checked against the list below after
  // the dialog closes.
  QStringList seen; // what the value box and the family list show after each step
  const bool ok = RunDialog(dlg, sql, [&](TfrmParam& d) {
    QApplication::setActiveWindow(&d);
    auto* list = Find<QListWidget>(&d, "lstMain");
    auto* value = Find<QLineEdit>(&d, "txtPValue");
    auto* family = Find<QComboBox>(&d, "cmbDataType");
    ASSERT_EQ(list->count(), 2);
    auto click = [&](int row) {
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
      seen << list->currentItem()->text() + u'=' + value->text() + u'/' + family->currentText();
    };
    auto enterBox = [&] {
      QTest::mouseClick(value, Qt::LeftButton, {}, QPoint(2, value->height() / 2));
      ASSERT_TRUE(value->hasFocus());
    };
    value->setFocus();
    QTest::keyClicks(value, QStringLiteral("it's 100%_x"));
    // At this point c is shown with an empty box and no family, which gives the first entry,
    // "c=/".
    QTest::keyClick(value, Qt::Key_Return);         // stores lbl, shows c
    seen << list->currentItem()->text() + u'=' + value->text() + u'/' + family->currentText();
    QTest::keyClicks(value, QStringLiteral("A_1"));
    click(0);                                        // leaving the box stores c
    enterBox();
    click(1);                                        // entering and leaving lbl's box keeps it
    enterBox();
    // c's family is changed by hand while its box has focus; leaving with click(0) stores it, so
    // the next visit to c shows Numeric instead of the Character guessed from typing.
    family->setCurrentIndex(family->findText(QStringLiteral("Numeric")));
    click(0);
    click(1);
    // Moving with the keyboard in the list shows each one too.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Up);
    seen << list->currentItem()->text() + u'=' + value->text() + u'/' + family->currentText();
    enterBox();
    QTest::keyClick(value, Qt::Key_Return);
    seen << list->currentItem()->text() + u'=' + value->text() + u'/' + family->currentText();
    Find<QPushButton>(&d, "btnOk")->click();
  });
  EXPECT_EQ(seen, (QStringList{"c=/", "lbl=it's 100%_x/Character", "c=A_1/Character", "lbl=it's 100%_x/Character",
                               "c=A_1/Numeric", "lbl=it's 100%_x/Character", "c=A_1/Numeric"}));
  ASSERT_TRUE(ok);
  // The Character value keeps its "%" and "_" as typed and gets its apostrophe doubled; c's
  // Numeric value A_1 goes in bare.
  EXPECT_EQ(sql, QStringLiteral("select code, label from nokey where label = 'it''s 100%_x' or code = A_1 order by code"));
  // Params() holds the stored values in list order, lbl first and then c.
  const QList<TSQLParam>& params = dlg.Params();
  ASSERT_EQ(params.size(), 2);
  EXPECT_EQ(params[0].value, QStringLiteral("it's 100%_x"));
  EXPECT_EQ(params[1].value, QStringLiteral("A_1"));
}
