// The query builder window driven headless on both drivers: tables added through the picker, links
// from foreign keys and by a drop, a column checked, a criterion picked in the grid's combo boxes,
// the join dialog, and the statement handed back and run.
#include "core/Glob.h"
#include "core/Tdbobjects.h"
#include "design/JoinProp.h"
#include "design/Wizard.h"
#include "design/gui/QBTable.h"
#include "design/pikTable.h"
#include "querybuilder_db.h"
#include "support/FormSupport.h"

#include <QCheckBox>
#include <Qsci/qsciscintilla.h>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QLabel>
#include <QListWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

#include <Qsci/qsciscintilla.h>

namespace {

void Choose(QComboBox* combo, const QString& text) {
  const int i = combo->findText(text);
  ASSERT_GE(i, 0) << text.toStdString();
  combo->setCurrentIndex(i);
  emit combo->activated(i);
}

TEST(QueryWizard, TablesLinksCriteriaAndTheStatementHandedBack) {
  for (TBuilderDb* d : BuilderDbs()) {
    SCOPED_TRACE(d->name.toStdString());
    Prompts().Clear();
    TDBTableCollection tables;
    ASSERT_TRUE(d->db->FillTableCollection(KindTable, &tables, QString(), QString()));
    TfrmWizard builder(nullptr, d->db.get());
    C<QCheckBox>(&builder, "chkShowNative")->setChecked(false);

    // The picker opens by itself; three tables are added from it.
    bool picked = false;
    WhenShown<TfrmPickTables>([&](TfrmPickTables* p) {
      for (const QString& t : {d->t("Customer"), d->t("Orders"), d->t("Item")}) {
        const int i = int(p->tableNames().indexOf(t));
        ASSERT_GE(i, 0) << t.toStdString();
        p->SendTable(i);
      }
      picked = true;
      p->btnCloseClick();
    });
    QString sql;
    bool checked = false;
    WhenShown<TfrmWizard>(
        [&](TfrmWizard* b) {
          checked = true;
          const QList<TfrmTable*> windows = b->TableWindows();
          ASSERT_EQ(windows.size(), 3);
          EXPECT_EQ(windows[0]->geometry().topLeft(), QPoint(25, 25));
          EXPECT_EQ(windows[1]->geometry().topLeft(), QPoint(25 + windows[0]->width() + 20, 25));
          EXPECT_EQ(windows[1]->windowTitle(), d->t("Orders") + " (Orders)");

          // Foreign keys: parent first, one link per key column.
          const auto& links = b->Model().Relations();
          ASSERT_EQ(links.size(), 2u);
          EXPECT_EQ(links[0]->GetTable1()->Alias, "Customer");
          EXPECT_EQ(links[0]->GetField1(), "Id");
          EXPECT_EQ(links[0]->GetTable2()->Alias, "Orders");
          EXPECT_EQ(links[0]->GetField2(), "CustomerId");
          EXPECT_EQ(links[1]->GetTable1()->Alias, "Orders");
          EXPECT_EQ(links[1]->GetTable2()->Alias, "Item");
          // "1" at the parent's right side, "M" at the child's left side.
          EXPECT_EQ(links[0]->StartPoint.x(), windows[0]->geometry().right() + 1 + 2);
          EXPECT_EQ(links[0]->EndPoint.x(), windows[1]->x() - 2);

          // A checked column goes into the select list.
          QListWidget* customer = windows[0]->lstMain;
          customer->item(int(windows[0]->Table()->Columns.indexOf("Name")))->setCheckState(Qt::Checked);
          windows[2]->lstMain->item(int(windows[2]->Table()->Columns.indexOf("Product")))->setCheckState(Qt::Checked);
          EXPECT_TRUE(b->SQLText().startsWith(R"(select "Customer"."Name", "Item"."Product")"))
              << b->SQLText().toStdString();

          // A criterion: the field combo, then the operator combo, then a typed value.
          QTableWidget* grid = C<QTableWidget>(b, "grdCriteria");
          grid->setCurrentCell(0, 1);
          ASSERT_TRUE(b->cmbCriteria->isVisible());
          EXPECT_EQ(b->cmbCriteria->itemText(0), " ");
          Choose(b->cmbCriteria, "Customer.City");
          EXPECT_EQ(b->Model().Criteria.Cell(1, 0), "") << "written when the combo is left";
          grid->setCurrentCell(1, 1);
          EXPECT_EQ(b->Model().Criteria.Cell(1, 0), "Customer.City");
          ASSERT_TRUE(b->cmbCriteria->isVisible());
          EXPECT_EQ(b->cmbCriteria->count(), 8) << "a text column offers every operator";
          Choose(b->cmbCriteria, "Equals");
          EXPECT_EQ(b->Model().Criteria.Cell(1, 1), "Equals");
          grid->setCurrentCell(2, 1);
          EXPECT_FALSE(b->cmbCriteria->isVisible());
          grid->item(2, 1)->setText("Oslo");
          EXPECT_TRUE(b->SQLText().contains(R"(where ("Customer"."City" = 'Oslo'))")) << b->SQLText().toStdString();
          // A key in the last value row adds an OR row.
          grid->setFocus();
          QTest::keyClick(grid, Qt::Key_A);
          EXPECT_EQ(grid->rowCount(), 4);
          EXPECT_EQ(grid->item(3, 0)->text(), "          OR");

          // The join dialog with three open windows: inner joins only.
          b->HitTestRelation((links[0]->StartPoint.x() + links[0]->EndPoint.x()) / 2,
                             (links[0]->StartPoint.y() + links[0]->EndPoint.y()) / 2);
          ASSERT_TRUE(links[0]->Selected);
          bool dialog = false;
          WhenShown<TfrmJoinProp>([&](TfrmJoinProp* j) {
            dialog = true;
            EXPECT_EQ(C<QStatusBar>(j, "stbMain")->currentMessage(), "Only two tables are allowed for LEFT, RIGHT JOIN");
            EXPECT_FALSE(C<QRadioButton>(j, "rdbLeft")->isEnabled());
            EXPECT_TRUE(C<QRadioButton>(j, "rdbInner")->isChecked());
            EXPECT_EQ(C<QLabel>(j, "lblLeftField")->text(), d->t("Customer") + "(Id)");
            Prompts().AnswerBox(mrNo);
            C<QPushButton>(j, "btnDelete")->click();
            EXPECT_TRUE(j->isVisible()) << "No keeps the dialog open";
            EXPECT_FALSE(links[0]->IsDeleted());
            C<QPushButton>(j, "btnCancel")->click();
          });
          b->EditSelectedRelation();
          EXPECT_TRUE(dialog);

          b->show();
          Shot(b, "querybuilder-" + d->name + ".png");
          sql = b->SQLText();
          C<QToolButton>(b, "btnClose")->click();
        },
        [&](TfrmWizard* b) { return picked && b->TableWindows().size() == 3; });
    const QString result = builder.Execute(&tables);
    ASSERT_TRUE(checked);
    EXPECT_EQ(result, sql);
    QString error;
    EXPECT_EQ(CountRows(d->db.get(), result, &error), 4) << result.toStdString() << "\n" << error.toStdString();
  }
}

TEST(QueryWizard, DropsClosingAndTheKeptBuilder) {
  TBuilderDb* d = BuilderDbs()[0];
  Prompts().Clear();
  TfrmWizard builder(nullptr, d->db.get());
  C<QCheckBox>(&builder, "chkShowNative")->setChecked(false);
  builder.show();
  builder.tmrMain->stop(); // no picker: tables are added directly
  ASSERT_TRUE(builder.AddTable(d->owner(), "Customer"));
  ASSERT_TRUE(builder.AddTable(d->owner(), "Customer"));
  QList<TfrmTable*> w = builder.TableWindows();
  EXPECT_EQ(w[1]->Table()->Alias, "Customer1");
  EXPECT_TRUE(builder.Model().Relations().empty()) << "no collection: no foreign keys";

  // A drop of City onto City of the other window.
  w[0]->lstMain->setCurrentRow(int(w[0]->Table()->Columns.indexOf("City")));
  const QRect target = w[1]->lstMain->visualItemRect(w[1]->lstMain->item(int(w[1]->Table()->Columns.indexOf("City"))));
  w[1]->CreateRelationFromDrop(w[0]->lstMain, target.center());
  ASSERT_EQ(builder.Model().Relations().size(), 1u);
  TRelation* r = builder.Model().Relations()[0].get();
  EXPECT_EQ(r->GetField1(), "City");
  EXPECT_EQ(r->GetField2(), "City");
  EXPECT_EQ(r->GetTable1(), w[0]->Table());
  EXPECT_TRUE(builder.SQLText().contains(R"(INNER JOIN "Customer" "Customer1" ON "Customer"."City" = "Customer1"."City")"))
      << builder.SQLText().toStdString();
  // Moving the second window left of the first flips both ends.
  w[1]->move(w[0]->x() - 300 < 0 ? 0 : w[0]->x() - 300, w[0]->y());
  w[0]->move(400, w[0]->y());
  EXPECT_EQ(r->StartPoint.x(), w[0]->x() - 2);
  EXPECT_EQ(r->EndPoint.x(), w[1]->geometry().right() + 1 + 2);

  // Closing a window hides it, deletes its links and drops it from the statement.
  w[1]->close();
  EXPECT_FALSE(w[1]->isVisible());
  EXPECT_TRUE(r->IsDeleted());
  EXPECT_TRUE(builder.SQLText().contains("from \"Customer\" \"Customer\"")) << builder.SQLText().toStdString();
  EXPECT_FALSE(builder.SQLText().contains("Customer1"));
  // The next window still goes right of the closed one.
  builder.AddTable(d->owner(), "Orders");
  EXPECT_EQ(builder.TableWindows()[2]->x(), w[1]->geometry().right() + 1 + 20);
  builder.hide();
}

// Paste puts the statement on a line of its own, wherever the cursor stands.
TEST(QueryWizard, PastePutsTheStatementOnALineOfItsOwn) {
  struct TCase {
    const char* label;
    QString text;
    int line, index; // the cursor
    QString expected;
  } cases[] = {
      {"empty editor", "", 0, 0, "select 1"},
      {"after text", "-- mine", 0, 7, "-- mine\nselect 1"},
      {"before text", "-- mine", 0, 0, "select 1\n-- mine"},
      {"inside a line", "ab", 0, 1, "a\nselect 1\nb"},
      {"on an empty line", "x\n\ny", 1, 0, "x\nselect 1\ny"},
  };
  for (const TCase& c : cases) {
    QsciScintilla editor;
    editor.setEolMode(QsciScintilla::EolUnix);
    editor.setText(c.text);
    editor.setCursorPosition(c.line, c.index);
    TfrmWizard::PasteInto(&editor, QStringLiteral("select 1"));
    EXPECT_EQ(editor.text(), c.expected) << c.label;
  }
  // A selection is replaced, the statement again on its own line.
  QsciScintilla editor;
  editor.setEolMode(QsciScintilla::EolUnix);
  editor.setText("keep OLD keep");
  editor.setSelection(0, 5, 0, 8);
  TfrmWizard::PasteInto(&editor, QStringLiteral("select 1"));
  EXPECT_EQ(editor.text(), "keep \nselect 1\n keep");
}

} // namespace
