// The export template editor and viewer headless, and how the main window opens them.
#include "app/Main.h"
#include "core/Glob.h"
#include "export/ExportMap.h"
#include "export/ForDebug.h"
#include "export/ketEdit.h"
#include "support/FormSupport.h"
#include "support/HostileNames.h"
#include "support/TestSupport.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QtEndian>


namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one in the before/after byte checks below.
QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString textTemplate(bool fixed, bool names, int nulls) {
  const QString path = NewTmpDir(QStringLiteral("ket")) + QStringLiteral("/text.ket");
  TExpFmt t(path, TExpFmt::KindText);
  t.SetTextExport("scott", "tiger", "Books", "/tmp/out.txt", ";", fixed, names, "select * from t", nulls);
  EXPECT_TRUE(t.WriteToFile());
  return path;
}

// The source SQL of the older table template: long enough that the file fills the current block.
const QByteArray OldSource = "select a, b from s /*" + QByteArray(2000, '.') + "*/";

// A table template in the older layout, as the older program wrote it.
QString oldTableTemplate() {
  // Pads with NULs to exactly `width` bytes, or cuts a longer value down to `width`, giving the
  // fixed-width character fields of the older layout.
  auto chars = [](const QByteArray& v, int width) {
    QByteArray f = v;
    f.resize(width, '\0');
    return f;
  };
  // Encodes a 32-bit count in little-endian order, whatever the byte order of the host.
  auto le32 = [](quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
  };
  const QByteArray source = OldSource, target = "insert into t (a) values (?)";
  // The layout is a leading "0" byte, then three 4-byte counts: the source SQL length (2023 here),
  // the target SQL length (28) and the field count (2). Six 64-byte credential fields follow, then
  // 128-byte table and owner names, then both SQL texts. That puts the end of the counts at offset
  // 1 + 4 + 4 + 4 = 13.
  QByteArray b = "0" + le32(quint32(source.size())) + le32(quint32(target.size())) + le32(2) + chars("su", 64) +
                 chars("sp", 64) + chars("SrcDsn", 64) + chars("tu", 64) + chars("tp", 64) + chars("TgtDsn", 64) +
                 chars("tbl", 128) + chars("own", 128) + source + target;
  b += chars("a", 128) + QByteArray("\1\0", 2) + chars("", 128) + QByteArray("\0\0", 2);
  const QString path = NewTmpDir(QStringLiteral("old")) + QStringLiteral("/old.ket");
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(b);
  return path;
}

// Prompts queues file answers and records every message box. `DebugMode` is global and some tests
// switch it on, so both are reset before each test, and `DebugMode` again after.
class KetEditor : public ::testing::Test {
protected:
  void SetUp() override {
    Prompts().Clear();
    DebugMode = false;
  }
  void TearDown() override { DebugMode = false; }
};

} // namespace

TEST_F(KetEditor, TextTemplateShownAndSavedUnchanged) {
  TfrmKetEditor editor;
  EXPECT_EQ(editor.windowTitle(), "Korvel Export Template Editor");
  EXPECT_FALSE(C<QPushButton>(&editor, "btnSaveFile")->isEnabled());
  EXPECT_EQ(C<QLineEdit>(&editor, "txtFPWD")->echoMode(), QLineEdit::Password);
  // The three bits of `flags` cover every combination of the options. For example, 5 sets fixed
  // length and nulls but not column names.
  for (int flags = 0; flags < 8; ++flags) {
    const bool fixed = flags & 1, names = flags & 2, nulls = flags & 4;
    SCOPED_TRACE(flags);
    const QString path = textTemplate(fixed, names, nulls ? 1 : 0);
    const QByteArray before = readBytes(path);
    Prompts().AnswerFile(path);
    editor.btnLoadFileClick();
    ASSERT_TRUE(C<QPushButton>(&editor, "btnSaveFile")->isEnabled());
    EXPECT_EQ(C<QStackedWidget>(&editor, "pgcMain")->currentWidget(), C<QWidget>(&editor, "tbText"));
    EXPECT_EQ(C<QLineEdit>(&editor, "txtFUID")->text(), "scott");
    EXPECT_EQ(C<QLineEdit>(&editor, "txtFPWD")->text(), "tiger");
    EXPECT_EQ(C<QLineEdit>(&editor, "txtFDSN")->text(), "Books");
    EXPECT_EQ(C<QLineEdit>(&editor, "txtFOutputFileName")->text(), "/tmp/out.txt");
    EXPECT_EQ(C<QLineEdit>(&editor, "txtFFieldSeperator")->text(), ";");
    EXPECT_EQ(C<QCheckBox>(&editor, "chkFixedLength")->isChecked(), fixed);
    EXPECT_EQ(C<QCheckBox>(&editor, "chkIncTitle")->isChecked(), names);
    EXPECT_EQ(C<QCheckBox>(&editor, "chkWriteNulls")->isChecked(), nulls);
    EXPECT_EQ(C<QsciScintilla>(&editor, "txtFSQL")->text(), "select * from t");
    Prompts().Clear();
    editor.btnSaveFileClick();
    EXPECT_EQ(Prompts().AskedTexts(), QStringList{"File successfully saved"});
    // A save with no edits must reproduce the loaded file byte for byte.
    EXPECT_EQ(readBytes(path), before);
  }
}

TEST_F(KetEditor, OlderTableTemplateWrittenBackInTheCurrentLayout) {
  const QString path = oldTableTemplate();
  TfrmKetEditor editor;
  // Long enough to fill the current block, the older file reads only as what it is.
  Prompts().AnswerFile(path);
  editor.btnLoadFileClick();
  // Without `chkVersion39` the loader reads the current layout only, so the older file fails and
  // Save stays disabled.
  EXPECT_FALSE(C<QPushButton>(&editor, "btnSaveFile")->isEnabled());
  EXPECT_EQ(Prompts().AskedTexts().last(), "Unable to read template file");

  // With the box checked, the same file is read in the older layout and shown on the table page.
  C<QCheckBox>(&editor, "chkVersion39")->setChecked(true);
  Prompts().AnswerFile(path);
  editor.btnLoadFileClick();
  ASSERT_TRUE(C<QPushButton>(&editor, "btnSaveFile")->isEnabled());
  EXPECT_EQ(C<QStackedWidget>(&editor, "pgcMain")->currentWidget(), C<QWidget>(&editor, "tbDB"));
  EXPECT_EQ(C<QLineEdit>(&editor, "txtSUID")->text() + C<QLineEdit>(&editor, "txtSPWD")->text() + C<QLineEdit>(&editor, "txtSDSN")->text(), "suspSrcDsn");
  EXPECT_EQ(C<QLineEdit>(&editor, "txtTUID")->text() + C<QLineEdit>(&editor, "txtTPWD")->text() + C<QLineEdit>(&editor, "txtTDSN")->text(), "tutpTgtDsn");
  EXPECT_EQ(C<QsciScintilla>(&editor, "txtSSQL")->text(), QString::fromUtf8(OldSource));
  EXPECT_EQ(C<QsciScintilla>(&editor, "txtTSQL")->text(), "insert into t (a) values (?)");
  C<QLineEdit>(&editor, "txtTDSN")->setText("Other");
  editor.btnSaveFileClick();

  TExpFmt back(path, TExpFmt::KindText);
  ASSERT_TRUE(back.ReadFromFile()) << back.GetLastError().toStdString();
  // After the save the file is in the current layout: the kind byte, the current transfer block,
  // the 2023-byte source SQL, the 28-byte target SQL and two current-size field records.
  EXPECT_EQ(readBytes(path).size(), 1 + TExpFmt::TransferBlockSize + OldSource.size() + 28 + 2 * TExpFmt::FieldRecordSize);
  QString user, password, dsn, tUser, tPassword, tDsn, table, owner, source, target;
  back.GetTransferInfo(user, password, dsn, tUser, tPassword, tDsn, table, owner, source, target);
  EXPECT_EQ(tDsn, "Other");
  EXPECT_EQ(table, "tbl");
  EXPECT_EQ(owner, "own");
  ASSERT_TRUE(back.GetTargetFields());
  EXPECT_EQ(*back.GetTargetFields(), (QList<TExpField>{{"a", 1}, {"", 0}}));
}

TEST_F(KetEditor, CancelledOpenAndAFailedSave) {
  TfrmKetEditor editor;
  const QString path = textTemplate(false, true, 1);
  Prompts().AnswerFile(path);
  editor.btnLoadFileClick();
  ASSERT_TRUE(C<QPushButton>(&editor, "btnSaveFile")->isEnabled());
  // Cancelling the open dialog leaves Save disabled.
  editor.btnLoadFileClick();
  EXPECT_FALSE(C<QPushButton>(&editor, "btnSaveFile")->isEnabled());
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"<file dialog>"} + QStringList{"<file dialog>"});

  // A file that cannot be written (its folder is gone) is said so, never reported as saved.
  Prompts().AnswerFile(path);
  editor.btnLoadFileClick();
  // Removing the template's directory makes the next save fail. The error box must name the path
  // rather than report success.
  ASSERT_TRUE(QDir(QFileInfo(path).path()).removeRecursively());
  Prompts().Clear();
  editor.btnSaveFileClick();
  ASSERT_EQ(Prompts().Asked().size(), 1);
  EXPECT_EQ(Prompts().Asked()[0].Kind, TBoxKind::Error);
  EXPECT_TRUE(Prompts().Asked()[0].Text.contains(path)) << Prompts().Asked()[0].Text.toStdString();
}

TEST_F(KetEditor, AFailedLoadKeepsTheTemplateShownAndSavesNothing) {
  // A table template is loaded; then files that fail to read, each of another template's values.
  const QString good = oldTableTemplate();
  {
    // Reading the older layout and writing it back converts the file, so later loads succeed
    // without `chkVersion39`. The scope ends before the file is read as bytes.
    TExpFmt current(good, TExpFmt::KindTable);
    ASSERT_TRUE(current.ReadOldFormat());
    ASSERT_TRUE(current.WriteToFile());
  }
  const QString otherText = textTemplate(true, true, 1);
  const QByteArray text = readBytes(otherText);
  const QByteArray table = readBytes(good);
  QByteArray wrongCount = table;
  // Offset 9 comes after the kind byte and two 4-byte lengths, where `oldTableTemplate` puts the
  // field count. The test sets it to 7 while the file holds 2 records.
  qToLittleEndian<quint32>(7, wrongCount.data() + 9);
  const struct {
    const char* name;
    QByteArray bytes;
  } damaged[] = {
      {"text template cut inside its SQL", text.left(text.size() - 3)},
      {"table template cut after its block", table.left(1 + TExpFmt::TransferBlockSize + 10)},
      {"table template cut inside a record", table.left(table.size() - 5)},
      {"table template counting more records than it holds", wrongCount},
  };
  TfrmKetEditor editor;
  Prompts().AnswerFile(good);
  editor.btnLoadFileClick();
  ASSERT_TRUE(editor.Template());
  // The file name of the good template is kept so each failed load can be checked against it.
  const QString loadedFrom = editor.Template()->GetFileName();
  const QByteArray goodBytes = readBytes(good);
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.name);
    // Each damaged variant gets its own directory, so a failed load cannot find an earlier
    // variant's file.
    const QString path = NewTmpDir(QStringLiteral("damaged")) + QStringLiteral("/damaged.ket");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(d.bytes);
    f.close();
    Prompts().Clear();
    Prompts().AnswerFile(path);
    editor.btnLoadFileClick();
    EXPECT_EQ(Prompts().AskedTexts().last(), "Unable to read template file");
    ASSERT_TRUE(editor.Template());
    // A failed load must leave the previous template and its page untouched, yet still disable
    // Save.
    EXPECT_EQ(editor.Template()->GetFileName(), loadedFrom) << "the template loaded before is kept";
    EXPECT_EQ(editor.Template()->GetKind(), TExpFmt::KindTable);
    EXPECT_EQ(editor.Template()->GetTableName(), "tbl");
    EXPECT_EQ(editor.Template()->GetSourceSQL(), QString::fromUtf8(OldSource));
    ASSERT_TRUE(editor.Template()->GetTargetFields());
    EXPECT_EQ(*editor.Template()->GetTargetFields(), (QList<TExpField>{{"a", 1}, {"", 0}}));
    EXPECT_EQ(C<QStackedWidget>(&editor, "pgcMain")->currentWidget(), C<QWidget>(&editor, "tbDB"));
    EXPECT_EQ(C<QLineEdit>(&editor, "txtSDSN")->text(), "SrcDsn");
    EXPECT_FALSE(C<QPushButton>(&editor, "btnSaveFile")->isEnabled());
    // Nothing can be saved from it: neither file changes.
    Prompts().Clear();
    // With Save disabled, clicking it raises no prompt and writes neither the damaged file nor the
    // good one.
    editor.btnSaveFileClick();
    EXPECT_TRUE(Prompts().AskedTexts().isEmpty());
    EXPECT_EQ(readBytes(path), d.bytes);
    EXPECT_EQ(readBytes(good), goodBytes);
  }
  // Loaded again, the same template saves as before.
  Prompts().AnswerFile(good);
  // Reloading the good file re-enables Save, and saving it unchanged still gives identical bytes.
  editor.btnLoadFileClick();
  Prompts().Clear();
  editor.btnSaveFileClick();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"File successfully saved"});
  EXPECT_EQ(readBytes(good), goodBytes);
}

TEST_F(KetEditor, AValueLongerThanItsFieldIsRefusedAtSave) {
  // Each field the editor shows that the template keeps in a fixed width, with values around its
  // limit in bytes of UTF-8: one that fits is saved whole; a longer one is refused with a message
  // naming the field and its limit, and the file stays as it was.
  const QString tablePath = oldTableTemplate();
  {
    TExpFmt current(tablePath, TExpFmt::KindTable);
    ASSERT_TRUE(current.ReadOldFormat());
    ASSERT_TRUE(current.WriteToFile());
  }
  const QString textPath = textTemplate(false, true, 1);
  const struct {
    const char* edit;
    bool textPage;
    int limit;
    const char* caption;
  } fields[] = {
      {"txtFOutputFileName", true, 255, "output file's path"},
      {"txtFFieldSeperator", true, 63, "field separator"},
      {"txtFUID", true, 63, "user id"},
      {"txtFPWD", true, 63, "password"},
      {"txtFDSN", true, 63, "data source"},
      {"txtSUID", false, 63, "source user id"},
      {"txtSPWD", false, 63, "source password"},
      {"txtSDSN", false, 63, "source data source"},
      {"txtTUID", false, 63, "target user id"},
      {"txtTPWD", false, 63, "target password"},
      {"txtTDSN", false, 63, "target data source"},
  };
  TfrmKetEditor editor;
  for (const auto& field : fields) {
    const QString path = field.textPage ? textPath : tablePath;
    // `ByteLimitCases` supplies values around the byte limit, each with a label and whether it
    // fits. The template is reloaded for every case, so an edit from the previous case never
    // carries over.
    for (const hostile::TLimitCase& c : hostile::ByteLimitCases(field.limit)) {
      SCOPED_TRACE(std::string(field.edit) + ": " + c.label);
      Prompts().AnswerFile(path);
      editor.btnLoadFileClick();
      ASSERT_TRUE(C<QPushButton>(&editor, "btnSaveFile")->isEnabled());
      const QByteArray before = readBytes(path);
      C<QLineEdit>(&editor, field.edit)->setText(c.value);
      Prompts().Clear();
      editor.btnSaveFileClick();
      if (!c.fits) {
        ASSERT_EQ(Prompts().Asked().size(), 1);
        EXPECT_EQ(Prompts().Asked()[0].Kind, TBoxKind::Error);
        EXPECT_EQ(Prompts().Asked()[0].Text,
                  QStringLiteral("The %1 is longer than an export template can hold (%2 bytes).")
                      .arg(QLatin1String(field.caption))
                      .arg(field.limit));
        // A refused save must leave the file's bytes exactly as loaded.
        EXPECT_EQ(readBytes(path), before);
        continue;
      }
      EXPECT_EQ(Prompts().AskedTexts(), QStringList{"File successfully saved"});
      // Reloading from disk shows that a value which fits is stored in full rather than cut.
      Prompts().AnswerFile(path);
      editor.btnLoadFileClick();
      EXPECT_EQ(C<QLineEdit>(&editor, field.edit)->text(), c.value) << "saved whole";
    }
  }
}

// Separators containing a double quote or a CR or LF are refused, even when other characters
// surround them. Semicolon, tab and apostrophe are saved and read back unchanged.
TEST_F(KetEditor, ASeparatorThatWouldMakeTheFileUnreadableIsRefusedAtSave) {
  const QString path = textTemplate(false, true, 1);
  const struct {
    const char* label;
    QString separator;
    bool saved;
  } cases[] = {
      {"double quote", "\"", false},
      {"quote inside", "a\"b", false},
      {"line feed", "\n", false},
      {"carriage return", "\r", false},
      {"crlf after a semicolon", ";\r\n", false},
      {"semicolon", ";", true},
      {"tab", "\t", true},
      {"apostrophe", "'", true},
  };
  TfrmKetEditor editor;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Prompts().AnswerFile(path);
    editor.btnLoadFileClick();
    const QByteArray before = readBytes(path);
    C<QLineEdit>(&editor, "txtFFieldSeperator")->setText(c.separator);
    Prompts().Clear();
    editor.btnSaveFileClick();
    if (!c.saved) {
      ASSERT_EQ(Prompts().Asked().size(), 1);
      EXPECT_EQ(Prompts().Asked()[0].Kind, TBoxKind::Error);
      EXPECT_EQ(Prompts().Asked()[0].Text, SeparatorRefusal(c.separator));
      EXPECT_TRUE(Prompts().Asked()[0].Text.contains("double quote or a line break"));
      EXPECT_EQ(readBytes(path), before);
      continue;
    }
    EXPECT_EQ(Prompts().AskedTexts(), QStringList{"File successfully saved"});
    TExpFmt back(path, TExpFmt::KindText);
    ASSERT_TRUE(back.ReadFromFile());
    // Reading the saved file back shows the separator was stored exactly, including a tab.
    EXPECT_EQ(back.GetDelimiter(), c.separator);
  }
}

TEST_F(KetEditor, ViewerListsTheValues) {
  TfrmDebug viewer;
  EXPECT_EQ(viewer.windowTitle(), "Debug Window");
  // `Button3Click` reads the path from `txtKetFile`, so setting the text is all the viewer needs
  // before each view.
  C<QLineEdit>(&viewer, "txtKetFile")->setText(TestTmpDir() + "/none.ket");
  viewer.Button3Click();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"File does not exist"});

  Prompts().Clear();
  const QString bad = NewTmpDir("bad") + "/bad.ket";
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A few bytes, too short for any template, make the read fail rather than the existence check.
  f.write("1short");
  f.close();
  C<QLineEdit>(&viewer, "txtKetFile")->setText(bad);
  viewer.Button3Click();
  EXPECT_EQ(Prompts().AskedTexts(), QStringList{"Error reading the KET file"});

  // A table template; the passwords only in debug mode.
  const QString path = oldTableTemplate();
  TExpFmt current(path, TExpFmt::KindTable);
  ASSERT_TRUE(current.ReadOldFormat());
  ASSERT_TRUE(current.WriteToFile());
  C<QLineEdit>(&viewer, "txtKetFile")->setText(path);
  viewer.Button3Click();
  // Outside debug mode each password is shown as eight asterisks. The SQL sections are separated
  // by a line holding one space.
  EXPECT_EQ(C<QPlainTextEdit>(&viewer, "txtAnswer")->toPlainText(),
            "Source UID: su\nSource PWD: ********\nSource DSN: SrcDsn\nTarget UID: tu\nTarget PWD: ********\n"
            "Target DSN: TgtDsn\nOutput Table: tbl\nOutput Owner: own\n \nSource SQL: \n" + QString::fromUtf8(OldSource) +
                "\n \nTarget SQL: \ninsert into t (a) values (?)");
  DebugMode = true;
  viewer.Button3Click();
  // With `DebugMode` on, the same file shows the stored passwords.
  EXPECT_TRUE(C<QPlainTextEdit>(&viewer, "txtAnswer")->toPlainText().startsWith("Source UID: su\nSource PWD: sp\n"));
  EXPECT_TRUE(C<QPlainTextEdit>(&viewer, "txtAnswer")->toPlainText().contains("Target PWD: tp\n"));

  // A text template: its own source values, no target.
  C<QLineEdit>(&viewer, "txtKetFile")->setText(textTemplate(false, true, 1));
  viewer.Button3Click();
  // A text template fills the source lines from its own values and leaves all three target lines
  // empty.
  EXPECT_TRUE(C<QPlainTextEdit>(&viewer, "txtAnswer")->toPlainText().startsWith(
      "Source UID: scott\nSource PWD: tiger\nSource DSN: Books\nTarget UID: \nTarget PWD: \nTarget DSN: \n"));

  // Data sources given as connection strings: their passwords only in debug mode, well formed or not.
  const QString strings = NewTmpDir("connstr") + "/strings.ket";
  TExpFmt withStrings(strings, TExpFmt::KindTable);
  // The source string has a braced password containing a semicolon. The target's braced value has
  // a closing brace partway through, so the string is malformed.
  withStrings.SetTableTransfer("su", "", "DSN=Src;PWD={Tok;1};UID=su", "tu", "", "DSN=Tgt;UID=tu;PWD={Tok16}x;Tok16c}",
                               "tbl", "own", "select 1", "insert into t (a) values (?)");
  withStrings.SetTargetFields({{"a", 1}});
  ASSERT_TRUE(withStrings.WriteToFile());
  C<QLineEdit>(&viewer, "txtKetFile")->setText(strings);
  viewer.Button3Click();
  const QString inDebugMode = C<QPlainTextEdit>(&viewer, "txtAnswer")->toPlainText();
  EXPECT_TRUE(inDebugMode.contains("Source DSN: DSN=Src;PWD={Tok;1};UID=su\n")) << inDebugMode.toStdString();
  DebugMode = false;
  viewer.Button3Click();
  const QString shown = C<QPlainTextEdit>(&viewer, "txtAnswer")->toPlainText();
  // Outside debug mode the whole PWD entry is removed from both strings, and no part of either
  // token is left.
  EXPECT_TRUE(shown.contains("Source DSN: DSN=Src;UID=su\n")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("Target DSN: DSN=Tgt;UID=tu\n")) << shown.toStdString();
  EXPECT_FALSE(shown.contains("Tok")) << shown.toStdString();
}

TEST_F(KetEditor, MainWindowOpensEditorAndViewer) {
  // Keeps the application running when the editor or viewer windows close during the test.
  QApplication::setQuitOnLastWindowClosed(false);
  WriteSetting("AskAssoc", "No");
  TMainForm form(QStringList{QCoreApplication::applicationFilePath()});
  // The main form's timer is stopped right after construction, so it does not fire while the test
  // drives the menu.
  form.tmrMain->stop();
  QAction* item = form.findChild<QAction*>("ModifyExportTemplateFile1");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text(), "Export Template File Editor");
  QMenu* tools = form.findChild<QMenu*>("Tools1");
  ASSERT_TRUE(tools);
  EXPECT_EQ(tools->title(), "T&ools");
  EXPECT_TRUE(tools->actions().contains(item));

  bool shown = false;
  // The handler is registered before the trigger so it sees the editor the action opens, and
  // closes it with its own button.
  WhenShown<TfrmKetEditor>([&](TfrmKetEditor* e) {
    shown = true;
    C<QPushButton>(e, "btnClose")->click();
  });
  item->trigger();
  EXPECT_TRUE(shown);

  // A double click on the empty background opens the viewer in debug mode only.
  QWidget* background = form.findChild<QMdiArea*>("MDIClient")->viewport();
  auto doubleClick = [&] {
    // The double click goes to the MDI area's viewport at (5, 5), where no child window is open.
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(background, &e);
  };
  bool viewed = false;
  DebugMode = false;
  // This first double click, with `DebugMode` off, comes before any viewer handler is registered.
  // Only the second, in debug mode, is expected to open the viewer.
  doubleClick();
  DebugMode = true;
  WhenShown<TfrmDebug>([&](TfrmDebug* d) {
    viewed = true;
    C<QPushButton>(d, "Button2")->click();
  });
  doubleClick();
  EXPECT_TRUE(viewed);
}
