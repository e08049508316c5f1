#include "app/Work.h"
#include "ui_Work.h"

#include "app/CatalogExtensions.h"
#include "app/CatalogInfo.h"
#include "app/CatalogTasks.h"
#include "app/CatalogTree.h"
#include "app/Confedit.h"
#include "app/EditorOptions.h"
#include "app/GridSrch.h"
#include "app/Gridsort.h"
#include "app/Main.h"
#include "app/Params.h"
#include "app/ResultGrid.h"
#include "app/ResultRo.h"
#include "app/TQueryThread.h"
#include "app/TableTips.h"
#include "app/WorkImages.h"
#include "app/ZoomStr.h"
#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/GridModel.h"
#include "core/SqlScript.h"
#include "core/Todbc.h"
#include "export/HTMLWiz.h"
#include "platform/Files.h"
#include "platform/Settings.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <utility>
#include <vector>

const QString TfrmWork::BusyText =
    QStringLiteral("A query is running in this window. Wait for it to finish or stop it first.");
const QString TfrmWork::StopAndCloseText =
    QStringLiteral("A query is running in this window. Stop it and close the window?");

// Exported by QtGui (declared there for its documentation only): whether texts with "&" give
// their mnemonic key sequence.
Q_GUI_EXPORT void qt_set_sequence_auto_mnemonic(bool on);

namespace {

// How often pending messages run while rows arrive: often enough to repaint and to act on Stop.
constexpr int PumpIntervalMs = 30;
// How often rows added to a result grid are shown while they arrive.
constexpr int PublishIntervalMs = 250;
// The clock is read once per so many rows (rows come from memory between two fetches).
constexpr int PumpCheckRows = 32;

// Result tabs carry their number in this property (the messages tab 0).
const char* const TagProperty = "Tag";

int tabTag(const QWidget* w) { return w ? w->property(TagProperty).toInt() : 0; }

QFont resultFont() {
  QFont f(Settings().ResultsetFontName, Settings().ResultsetFontSize > 0 ? Settings().ResultsetFontSize : 8);
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  return f;
}

// The result and messages texts as lists of lines: an empty text holds no line (not one empty
// line), so the first line added, even an empty one, is the first line of the text.
const char* const LinesProperty = "korvelLines";

void ClearLines(QPlainTextEdit* edit) {
  edit->clear();
  edit->setProperty(LinesProperty, 0);
}

// The view stays where it is (at the top of a result after a run has cleared the text).
void AddLines(QPlainTextEdit* edit, const QString& text) {
  const int lines = edit->property(LinesProperty).toInt();
  QTextCursor c(edit->document());
  c.movePosition(QTextCursor::End);
  if (lines > 0 || !edit->document()->isEmpty())
    c.insertBlock();
  c.insertText(text);
  edit->setProperty(LinesProperty, lines + int(text.count(u'\n')) + 1);
}

// The lines of a text as a line list holds them: CR LF, LF and CR each end a line, and a text
// that ends with a line break has no empty line after it.
QStringList TextLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    if (c != u'\n' && c != u'\r')
      continue;
    lines << text.mid(start, i - start);
    if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
      ++i;
    start = i + 1;
  }
  if (start < n)
    lines << text.mid(start);
  return lines;
}

// A user's text file, every line break as the file holds it; false with the error text when it is
// not a regular text file of a sane size (a binary file among them). A file that is not UTF-8 is
// read as Latin-1, after telling the user.
bool ReadUserText(const QString& fileName, TTextFile& file, QString& error) {
  if (!ReadTextFile(fileName, file, error))
    return false;
  if (file.Format.Encoding == TTextEncoding::Latin1)
    ShowInfo(Latin1NoticeText(fileName));
  return true;
}

const QString ReplacePageText =
    QStringLiteral("The text of this query page is not saved. Do you wish to replace it with the file?");
const QString ReplacePagesText = QStringLiteral(
    "Query pages of this window hold text that is not saved. Do you wish to replace them with the workbook?");

// A text as lines that join (with LF) to the same text, line breaks aside: a result or messages
// pane, kept while another page is live.
QStringList StoredLines(QString text) {
  if (text.isEmpty())
    return {};
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(u'\r', u'\n');
  return text.split(u'\n');
}

QStringList PaneLines(const QPlainTextEdit* edit) { return StoredLines(edit->toPlainText()); }

// Replaces the file's content with bytes (never through a symbolic link); false with the error
// text when it cannot be written. Result text is data: private to the user.
bool WriteBytes(const QString& fileName, const QByteArray& bytes, QString& error,
                TFileAccess access = TFileAccess::Public) {
  return WriteFileAtomic(fileName, bytes, access, error);
}

// Text files (queries, page files, result text): every line ended by a line break.
QByteArray LinesBytes(const QStringList& lines, const char* lineBreak = "\n") {
  QByteArray out;
  for (const QString& line : lines) {
    out += line.toUtf8();
    out += lineBreak;
  }
  return out;
}

// The editor's line break for a file's most used one.
QsciScintilla::EolMode EolModeOf(TLineBreak lineBreak) {
  switch (lineBreak) {
  case TLineBreak::CRLF:
    return QsciScintilla::EolWindows;
  case TLineBreak::CR:
    return QsciScintilla::EolMac;
  default:
    return QsciScintilla::EolUnix;
  }
}

// The name a file dialog gives with its default extension: added when the name has none.
QString WithDefaultExt(const QString& fileName, const QString& extension) {
  if (fileName.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
    return fileName;
  return fileName + u'.' + extension;
}

const QString InvalidQuerySetText = QStringLiteral("Invalid index for Query Set");
const QString WorkbookStartMarker = QStringLiteral("-- KORVEL_QUERYSET_START");
const QString WorkbookFileMarker = QStringLiteral("-- KORVEL_QUERYSET_FILENAME=");
const QString WorkbookDataLine = QStringLiteral("Data will be read from ");

bool isRightAlignedType(SQLSMALLINT t) {
  switch (t) {
  case 2: case 3: case 4: case 5: case 6: case 7: case 8: case -5: case -6:
    return true;
  default:
    return false;
  }
}

} // namespace

// The connection and its thread of a run whose window was destroyed while StatementDone was
// reading results: the reading on the stack still uses the connection, so it is let go only once
// that reading has unwound.
struct TfrmWork::TOrphanedRun {
  std::unique_ptr<TDirectDB> db;
  std::unique_ptr<TQueryConnection> connection;
  ~TOrphanedRun() {
    if (connection)
      connection->Free(std::move(db));
  }
};

TQuerySet::~TQuerySet() { qDeleteAll(gridCopies); }

// ---- Creation ---------------------------------------------------------------------------------

TfrmWork::TfrmWork(QWidget* owner, const TCmdLineOpt& opt, TMainForm* main)
    : QWidget(owner), ui(new Ui::TfrmWork), cmdLine(opt), mainForm(main) {
  ui->setupUi(this);
  setAttribute(Qt::WA_DeleteOnClose);
  BuildPictures();

  // Status bar: caret position, connection, auto-commit light, progress and execution time.
  const int widths[3] = {90, 250, 30};
  for (int i = 0; i < 4; ++i) {
    stbPanels[i] = new QLabel(ui->stbMain);
    stbPanels[i]->setObjectName(QStringLiteral("stbMainPanel%1").arg(i));
    stbPanels[i]->setFrameShape(QFrame::StyledPanel);
    stbPanels[i]->setFrameShadow(QFrame::Sunken);
    if (i == 0)
      // Wide enough for long scripts and lines; a longer text widens it.
      stbPanels[i]->setMinimumWidth(
          std::max(widths[i], stbPanels[i]->fontMetrics().horizontalAdvance(QStringLiteral("Line 99999, Pos 9999")) + 12));
    else if (i < 3)
      stbPanels[i]->setFixedWidth(widths[i]);
    if (i == 2)
      stbPanels[i]->setAlignment(Qt::AlignCenter);
    ui->stbMain->addWidget(stbPanels[i], i == 3 ? 1 : 0);
  }

  tmrWorld = new QTimer(this);
  tmrWorld->setObjectName(QStringLiteral("tmrWorld"));
  tmrWorld->setInterval(300);
  connect(tmrWorld, &QTimer::timeout, this, &TfrmWork::tmrWorldTimer);

  lstTables = new QListWidget(ui->tbQuery);
  lstTables->setObjectName(QStringLiteral("lstTables"));
  lstTables->hide();

  pmCommit = new QAction(QStringLiteral("Commit Transaction"), this);
  pmCommit->setObjectName(QStringLiteral("pmCommit"));
  pmRollback = new QAction(QStringLiteral("Rollback Transaction"), this);
  pmRollback->setObjectName(QStringLiteral("pmRollback"));
  connect(pmCommit, &QAction::triggered, this, &TfrmWork::pmCommitClick);
  connect(pmRollback, &QAction::triggered, this, &TfrmWork::pmRollbackClick);
  connect(ui->txtQuery, &QsciScintilla::textChanged, this, [this] { m_editorModified = true; });
  ui->txtQuery->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui->txtQuery, &QWidget::customContextMenuRequested, this, &TfrmWork::ShowEditorMenu);

  QStyle* st = style();
  ui->btnNew->setIcon(st->standardIcon(QStyle::SP_FileIcon));
  ui->btnOpen->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
  ui->btnSave->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
  ui->btnSaveWorkbook->setIcon(st->standardIcon(QStyle::SP_DriveFDIcon));
  ui->btnClearQueries->setIcon(st->standardIcon(QStyle::SP_TrashIcon));
  ui->btnRunQuery->setIcon(st->standardIcon(QStyle::SP_MediaPlay));
  ui->btnStopQuery->setIcon(st->standardIcon(QStyle::SP_MediaStop));
  ui->btnExport->setIcon(st->standardIcon(QStyle::SP_ArrowRight));
  ui->btnHTML->setIcon(st->standardIcon(QStyle::SP_FileLinkIcon));
  ui->btnNewTable->setIcon(st->standardIcon(QStyle::SP_FileDialogNewFolder));
  ui->btnTestDataGen->setIcon(st->standardIcon(QStyle::SP_FileDialogDetailedView));
  ui->btnTasks->setIcon(st->standardIcon(QStyle::SP_FileDialogContentsView));
  connect(ui->btnRunQuery, &QToolButton::clicked, this, &TfrmWork::btnRunQueryClick);
  connect(ui->btnStopQuery, &QToolButton::clicked, this, &TfrmWork::btnStopQueryClick);
  connect(ui->btnExport, &QToolButton::clicked, this, &TfrmWork::btnExportClick);
  connect(ui->btnNew, &QToolButton::clicked, this, &TfrmWork::btnNewClick);
  connect(ui->btnOpen, &QToolButton::clicked, this, &TfrmWork::btnOpenClick);
  connect(ui->btnSave, &QToolButton::clicked, this, &TfrmWork::btnSaveClick);
  connect(ui->btnSaveWorkbook, &QToolButton::clicked, this, &TfrmWork::btnSaveWorkbookClick);
  connect(ui->btnClearQueries, &QToolButton::clicked, this, &TfrmWork::btnClearQueriesClick);
  connect(ui->btnHTML, &QToolButton::clicked, this, &TfrmWork::btnHTMLClick);
  connect(ui->cmbQueries, &QComboBox::activated, this, &TfrmWork::cmbQueriesClick);
  m_focusConnection =
      connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusChanged(now); });
  BuildResultGridMenu();
  BuildEditorMenu();

  dlgOpenFile.Kind = TFileDialogKind::Open;
  dlgOpenFile.Filter =
      QStringLiteral("Korvel Query File|*.sql;*.kwb|SQL Workbook (*.kwb)|*.kwb|SQL File (*.sql|*.sql");
  dlgOpenFile.DefaultExt = QStringLiteral("sql");
  dlgSaveFile.Kind = TFileDialogKind::Save;
  dlgSaveFile.Filter = QStringLiteral("SQL File (*.sql)|*.sql");
  dlgSaveFile.DefaultExt = QStringLiteral("sql");
  dlgSaveResult.Kind = TFileDialogKind::Save;
  dlgSaveResult.Filter = QStringLiteral("Text File (*.txt)|*.txt");
  dlgSaveResult.DefaultExt = QStringLiteral("txt");
  dlgSaveWorkbook.Kind = TFileDialogKind::Save;
  dlgSaveWorkbook.Filter = QStringLiteral("Korvel Workbook File (*.kwb)|*.kwb");
  dlgSaveWorkbook.DefaultExt = QStringLiteral("kwb");
  for (TFileRequest* r : {&dlgOpenFile, &dlgSaveFile, &dlgSaveResult, &dlgSaveWorkbook})
    r->Owner = this;

  if (mainForm) {
    // The main window's View items own Alt+Y, Alt+R and Alt+C: the tabs keep their underlined
    // letters but do not grab those keys as well, which would make each of them ambiguous.
    qt_set_sequence_auto_mnemonic(false);
    QTabBar* bar = ui->pgcMain->tabBar();
    for (int i = 0; i < bar->count(); ++i)
      bar->setTabText(i, bar->tabText(i));
    qt_set_sequence_auto_mnemonic(true);
  }

  ui->tbMessages->setProperty(TagProperty, 0);
  ui->tbMessagesInline->setProperty(TagProperty, 0);
  ui->grdCatalog->SetResultFont(resultFont());
  ui->grdCatalog->verticalHeader()->hide();

  FormCreate();
  catalogTree = std::make_unique<TCatalogTree>(*this);
  catalogInfo = std::make_unique<TCatalogInfo>(*this);
  catalogExtensions = std::make_unique<TCatalogExtensions>(*this);
  tableTips = std::make_unique<TTableTips>(*this);
  catalogTasks = std::make_unique<TCatalogTasks>(*this);
  ui->pgcMain->setTabIcon(ui->pgcMain->indexOf(ui->tbQuery), MainImage(imgScript));
  ui->pgcMain->setTabIcon(ui->pgcMain->indexOf(ui->tbResult), MainImage(imgProcedures));
  ui->pgcMain->setTabIcon(ui->pgcMain->indexOf(ui->tbCatalog), MainImage(imgCatalogTab));
}

TfrmWork::~TfrmWork() {
  // The controls go with ui; focus moves while they are destroyed.
  disconnect(m_focusConnection);
  FormDestroy();
  delete ui;
}

void TfrmWork::BuildPictures() {
  for (int f = 0; f < 4; ++f) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF dots[4] = {QPointF(8, 3), QPointF(13, 8), QPointF(8, 13), QPointF(3, 8)};
    for (int i = 0; i < 4; ++i) {
      p.setPen(Qt::NoPen);
      p.setBrush(i == f ? QColor(0, 120, 215) : QColor(170, 170, 170));
      p.drawEllipse(dots[i], 2.5, 2.5);
    }
    imgQuery[f] = pm;
  }
  auto light = [](const QColor& c) {
    QPixmap pm(21, 21);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.darker(160), 1));
    QRadialGradient g(QPointF(8, 8), 9);
    g.setColorAt(0, c.lighter(170));
    g.setColorAt(1, c);
    p.setBrush(g);
    p.drawEllipse(QRectF(3.5, 3.5, 14, 14));
    return pm;
  };
  imgGreenLight = light(QColor(0, 170, 0));
  imgRedLight = light(QColor(210, 0, 0));
}

void TfrmWork::FormCreate() {
  querySets.clear();
  workbookFileName.clear();
  querySetCounter = 0;
  proceduresNode = tablesNode = viewsNode = nullptr;

  // Results inside the query tab or on the Result tab, as last chosen.
  const bool inlineResults = ReadSetting(QStringLiteral("ResultsInQueryWindow"), QStringLiteral("1")) == QLatin1String("1");
  if (mainForm)
    mainForm->SetInlineResultsCheck(inlineResults);
  resultsInQueryWindow = inlineResults; // applied, not changed: nothing to store
  SetInlineResults(inlineResults);
  for (QPlainTextEdit* t : {ui->txtAnswer, ui->txtAnswerInline})
    t->setVisible(!Settings().ResultInGrid);
  for (QTabWidget* t : {ui->pgcAnswer, ui->pgcAnswerInline})
    t->setVisible(Settings().ResultInGrid);

  ui->pgcMain->setCurrentWidget(ui->tbQuery);
  connected = false;
  catalogNotLoaded = true;

  ConfigureSQLEditor(ui->txtQuery);
  ConfigureSQLEditor(ui->txtCatalog);
  ui->cmbUsers->clear();
  Settings().StickyTips = true;

  if (QTreeWidgetItem* root = CatalogRoot())
    new QTreeWidgetItem(root, QStringList(QStringLiteral("Supported Data Types")));
  stbMainDrawPanel();
}

void TfrmWork::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_shown)
    return;
  m_shown = true;
  FormShow();
}

void TfrmWork::FormShow() {
  if (!connected)
    Connect();

  if (ui->cmbQueries->count() > 0)
    ui->cmbQueries->setCurrentIndex(0);
  ui->btnExport->show();
  ui->btnTestDataGen->show();

  if (!PendingFileName.isEmpty()) {
    try {
      QString name = PendingFileName;
      if (!QFileInfo::exists(name)) {
        // A name with blanks, unquoted on the command line: rebuilt from the raw command line,
        // taking the text after each blank from the program's name on.
        const QString raw = QCoreApplication::arguments().join(u' ');
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLower();
        qsizetype at = program.isEmpty() ? -1 : raw.toLower().indexOf(program);
        if (at >= 0) {
          for (qsizetype i = raw.indexOf(u' ', at); i >= 0; i = raw.indexOf(u' ', i + 1)) {
            const QString candidate = raw.mid(i + 1);
            if (!candidate.isEmpty() && QFileInfo(candidate).isFile()) {
              name = candidate;
              break;
            }
          }
        }
      }
      if (IsWorkbookName(name)) {
        LoadWorkbook(name); // its pages, as Open gives them (it tells why it could not)
      } else {
        NewQuerySet(currentFileName);
        QString error;
        if (!LoadQueryFile(name, error))
          throw std::runtime_error(error.toStdString());
      }
    } catch (const std::exception& e) {
      ::ShowInfo(QString::fromUtf8(e.what()));
    }
    PendingFileName.clear();
    if (querySets.isEmpty())
      NewQuerySet(QString());
  } else {
    NewQuerySet(QString());
  }

  if (resultsInQueryWindow) {
    const int h = std::max(height(), 200);
    ui->splInline->setSizes({h - h / 2, h / 2});
  }
  SetEditorModified(false);
  if (m_runWhenShown) {
    m_runWhenShown = false;
    RunScriptWhenShown();
  }
}

void TfrmWork::RunScriptWhenShown() {
  if (!m_shown) {
    m_runWhenShown = true;
    return;
  }
  // A window that could not connect or open the script has said why; nothing runs.
  if (connected)
    RunQuery();
}

bool TfrmWork::EditorModified() const { return m_editorModified || ui->txtQuery->isModified(); }

void TfrmWork::SetEditorModified(bool on) {
  m_editorModified = on;
  if (!on)
    ui->txtQuery->setModified(false);
}

// ---- Connection ---------------------------------------------------------------------------------

bool TfrmWork::RefuseWhileBusy() {
  if (!IsBusy())
    return true;
  ::ShowInfo(BusyText);
  return false;
}

QString TfrmWork::DisplayDSN() const {
  if (!db)
    return QString();
  if (db->GetUserID() == QLatin1String("-1") && db->GetPassword() == QLatin1String("-1"))
    return RemovePasswordAttributes(db->GetDSN());
  return db->GetDSN();
}

bool TfrmWork::Connect() {
  if (!RefuseWhileBusy())
    return false;
  LetConnectionGo();
  connected = false;
  plugin = nullptr;
  if (cmdLine.UserId.isEmpty() || cmdLine.DSN.isEmpty()) {
    db = std::make_unique<TDirectDB>(this, false);
  } else {
    db = std::make_unique<TDirectDB>(this, cmdLine.UserId, cmdLine.Password, cmdLine.DSN, false);
    // Every later connect of this window asks.
    cmdLine.UserId.clear();
    cmdLine.DSN.clear();
  }
  stbMainDrawPanel();
  if (!db->IsConnected()) {
    SetCaption(QString());
    return false;
  }
  connected = true;
  db->SetSilent(true);
  queryConnection = std::make_unique<TQueryConnection>(db.get(), this);

  const QString dsn = db->GetDSN();
  const QString shown = DisplayDSN();
  const QString dbms = db->GetDBMSName();
  if (QTreeWidgetItem* root = CatalogRoot())
    root->setText(0, shown);
  SetStatusText(1, QStringLiteral("Conn.: ") + shown + QStringLiteral(" (") + dbms + QStringLiteral(")"));
  SetCaption(QString());

  TDBPluginCollection* plugins = TDBPluginCollection::getInstance();
  const QString alias = db->GetConnOptions().pluginAlias;
  plugin = alias.isEmpty() ? nullptr : plugins->findByAlias(alias);
  if (!plugin) {
    TRegistry reg;
    if (reg.OpenSubKey(KorvelRegistryKey, dsn, false)) {
      const QString stored = reg.ReadString(QStringLiteral("PluginAlias"));
      if (stored == QLatin1String("Generic ODBC") || stored.trimmed().isEmpty()) {
        TDBPlugin* offer = plugins->findByDBName(dbms);
        if (offer && Confirm(QStringLiteral("There is a database plugin available for ") + dbms +
                             QStringLiteral(". Would you like to use that?"))) {
          plugin = offer;
          reg.WriteString(QStringLiteral("PluginAlias"), offer->getDBAlias());
        }
      }
    }
  }
  return true;
}

void TfrmWork::Disconnect() {
  if (!RefuseWhileBusy())
    return;
  if (db) {
    ResetCatalogTree();
    ClearTableCollection();
    ui->trvCatalog->collapseAll();
    catalogNotLoaded = true;
    LetConnectionGo();
    plugin = nullptr;
    ui->pgcMain->setCurrentWidget(ui->tbQuery);
    ::ShowInfo(QStringLiteral("Successfully disconnected from the database. You can reconnect by either submitting "
                              "a query or viewing the database catalog."));
  }
  connected = false;
  SetCaption(QString());
  stbMainDrawPanel();
}

// ---- Closing ------------------------------------------------------------------------------------

QMdiArea* TfrmWork::MdiArea() const {
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  return sub ? sub->mdiArea() : nullptr;
}

void TfrmWork::CloseWindow() {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    sub->close();
  else
    close();
}

bool TfrmWork::FormCloseQuery() {
  const QString unsaved = QStringLiteral("Are you sure you want to close this query window without saving?");
  if (IsBusy()) {
    // Asked before anything is stopped: No to either question keeps the window and its run. Yes
    // stops the run (the statement in flight cancelled, no further statement started) or the
    // fetch (a catalog read or a browse, not asked about), and the window closes once it has
    // ended, without asking again.
    if (!closePending && ((running && !Confirm(StopAndCloseText)) || (AnyPageModified() && !Confirm(unsaved))))
      return false;
    closePending = true;
    m_abortRun = running;
    CancelQuery();
    return false;
  }
  const bool answered = closePending;
  closePending = false;
  if (!answered && AnyPageModified() && !Confirm(unsaved))
    return false;
  if (db && db->IsConnected() && !db->GetConnOptions().autoCommit) {
    bool commitFailed = false;
    QString why;
    try {
      // No rolls the transaction back: nothing is left open on the connection.
      const bool commit = Confirm(QStringLiteral("Would you like you commit the transaction?"));
      if (!EndTransaction(commit) && commit) {
        commitFailed = true;
        for (const TDBErrorRecord& r : db->GetErrorList())
          why += (why.isEmpty() ? QString() : QStringLiteral("\n")) + StripBracketPrefix(r.message, 1).trimmed();
      }
    } catch (...) {
    }
    if (commitFailed) {
      // The work is not lost: the window stays, with its transaction, to commit again or roll back.
      ShowError(QStringLiteral("The transaction could not be committed:\n") + why +
                QStringLiteral("\n\nThe window stays open with the transaction; commit it again or roll it back."));
      return false;
    }
  }
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  if (QMdiArea* area = MdiArea()) {
    const QList<QMdiSubWindow*> children = area->subWindowList();
    if (children.size() == 1 && children.first() == sub)
      WriteSetting(QStringLiteral("ChildMax"), sub->isMaximized() ? QStringLiteral("1") : QStringLiteral("0"));
  }
  if (!currentFileName.isEmpty() && mainForm) {
    mainForm->AddRecentFile(currentFileName);
    mainForm->LoadRecentFiles();
  }
  return true;
}

void TfrmWork::LetConnectionGo() {
  if (queryConnection)
    queryConnection->Free(std::move(db));
  queryConnection.reset();
  db.reset();
}

bool TfrmWork::EndTransaction(bool commit) {
  bool ended = false;
  queryConnection->Call([&] { ended = db->EndTransaction(commit); });
  return ended;
}

void TfrmWork::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

void TfrmWork::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TfrmWork::FormDestroy() {
  if (m_orphanedRun && db) {
    // Destroyed from inside StatementDone's reading: the connection and its thread are left to it.
    m_orphanedRun->db = std::move(db);
    m_orphanedRun->connection = std::move(queryConnection);
  } else if (running && db) {
    // Destroyed during a run without being closed: the statement in flight is cancelled and the
    // connection goes after it; the window does not wait for it.
    db->Cancel();
  }
  tmrWorld->stop();
  ResetCatalogTree();
  qDeleteAll(querySets);
  querySets.clear();
  history.clear();
  delete historyForm.data();
  delete paramForm;
  paramForm = nullptr;
  delete wizardForm.data();
  for (QTabWidget* pgc : {ui->pgcAnswer, ui->pgcAnswerInline})
    for (int i = 0; i < pgc->count(); ++i)
      if (TResultGrid* g = GridOfTab(pgc->widget(i)))
        FreeGridObjects(g->Grid());
  tableCollection.clear();
  procCollection.clear();
  LetConnectionGo();
  qDeleteAll(resultSetRows);
  resultSetRows.clear();
}

// ---- Caption, indicators, transactions ---------------------------------------------------------

QString TfrmWork::SetCaption(const QString& text) {
  const QString prefix = (db && db->IsConnected()) ? DisplayDSN() + QStringLiteral(": ") : QStringLiteral("Not connected: ");
  QString body;
  if (!text.isEmpty())
    body = text;
  else if (currentFileName.isEmpty())
    body = QStringLiteral("Query - Untitled");
  else
    body = QStringLiteral("Query - ") + currentFileName;
  const QString caption = prefix + body;
  setWindowTitle(caption);
  return caption;
}

QWidget* TfrmWork::FindResultTab(int number) const {
  for (int i = 0; i < pgcActiveAnswer->count(); ++i)
    if (tabTag(pgcActiveAnswer->widget(i)) == number)
      return pgcActiveAnswer->widget(i);
  return nullptr;
}

void TfrmWork::cmbQueriesDrawItem() {
  // While a run is in progress every entry (and so the shown one) carries the running icon.
  const QIcon icon = tmrWorld->isActive() ? QIcon(imgQuery[runningFrame & 3]) : QIcon();
  for (int i = 0; i < ui->cmbQueries->count(); ++i)
    ui->cmbQueries->setItemIcon(i, icon);
  ui->cmbQueries->update();
}

void TfrmWork::tmrWorldTimer() {
  runningFrame = runningFrame >= 3 ? 0 : runningFrame + 1;
  cmbQueriesDrawItem();
}

void TfrmWork::stbMainDrawPanel() {
  stbPanels[2]->setPixmap(!db ? QPixmap() : db->GetConnOptions().autoCommit ? imgGreenLight : imgRedLight);
  ShowSessionReading(); // the editors read SQL as the connection's server does
}

void TfrmWork::SetStatusText(int panel, const QString& text) {
  if (panel >= 0 && panel < 4 && panel != 2)
    stbPanels[panel]->setText(text);
}

QString TfrmWork::StatusText(int panel) const {
  return panel >= 0 && panel < 4 ? stbPanels[panel]->text() : QString();
}

void TfrmWork::pmCommitClick() {
  if (!db || !db->IsConnected() || db->GetConnOptions().autoCommit || !RefuseWhileBusy())
    return;
  if (Confirm(QStringLiteral("This will commit all the transactions. Do you wish to continue?")))
    EndTransaction(true);
}

void TfrmWork::pmRollbackClick() {
  if (!db || !db->IsConnected() || db->GetConnOptions().autoCommit || !RefuseWhileBusy())
    return;
  if (Confirm(QStringLiteral("This will rollback all the transactions. Do you wish to continue?")))
    EndTransaction(false);
}

// ---- The run ------------------------------------------------------------------------------------

void TfrmWork::btnRunQueryClick() {
  if (IsBusy())
    return;
  if (!connected && !Connect())
    return;
  RunQuery();
}

void TfrmWork::btnStopQueryClick() {
  // Said once the statement's outcome is shown (after the rows it showed).
  m_stoppedByUser = running;
  CancelQuery();
}

void TfrmWork::CancelQuery() {
  if (db)
    db->Cancel();
}

void TfrmWork::RunQuery(const QString& passed) {
  if (IsBusy())
    return; // one run at a time
  const bool fromEditor = passed.isEmpty();
  QString text = passed;
  if (fromEditor)
    text = EditorSelectionOrAll(ui->txtQuery);
  // Comments go, each statement's read as the session reads it when it runs (the run strips them);
  // every line break stays as the editor holds it. The text without them is shown and recorded.
  const QString shown = Settings().ParseComments ? RemoveSqlComments(text, true, true, SessionReading()) : text;
  if (shown.trimmed().isEmpty())
    return;

  m_pendingLines.clear();
  ClearLines(answerText);
  ClearResultTabs();

  const int page = currentQuerySet >= 0 && currentQuerySet < querySets.size() ? querySets.at(currentQuerySet)->pageNumber
                                                                              : querySetCounter;
  const QString caption = QStringLiteral("#") + QString::number(page) + u' ' + shown.left(20) + QStringLiteral("...");
  if (fromEditor && currentQuerySet >= 0 && currentQuerySet < ui->cmbQueries->count()) {
    const QSignalBlocker block(ui->cmbQueries);
    ui->cmbQueries->setItemText(currentQuerySet, ReplaceChar(ReplaceChar(caption, u'\n', u' '), u'\r', u' '));
    ui->cmbQueries->setCurrentIndex(currentQuerySet);
  }

  if (!db || !db->IsConnected())
    return;
  if (!paramForm)
    paramForm = new TfrmParam(this);
  if (fromEditor)
    AddToHistory(shown);
  if (!paramForm->Execute(text, db->GetTypeList(), Settings().ParamChar, SqlLexOptionsFor(db->SqlText().Dialect())))
    return;
  queryStartTime = QDateTime::currentDateTime();
  if (!resultsInQueryWindow)
    ui->pgcMain->setCurrentWidget(ui->tbResult);
  answerText->setFont(resultFont());
  const bool grid = Settings().ResultInGrid;
  m_runInGrid = grid;
  pgcActiveAnswer->setVisible(grid);
  answerText->setVisible(!grid);
  if (grid && frmGridSearch && frmGridSearch->isVisible())
    frmGridSearch->close();
  QueryStarted();
  SubmitStatements(text);
}

void TfrmWork::SubmitStatements(const QString& script) {
  statements.clear();
  auto run = std::make_unique<TRunStatements>(script, Settings().QueryTerminator, Settings().TermOnNewLine,
                                              Settings().TermIsCaseSensitive, *db, Settings().ParseComments);
  QString first;
  if (!run->Next(*db, plugin, first)) {
    QueryFinished();
    return;
  }
  queryConnection->Start(std::move(run), first, plugin, Settings().ResultSetCount);
}

void TfrmWork::SetMainMenuRunState(bool) {
  // Execute and Cancel follow the run state of the active window.
  if (mainForm)
    mainForm->UpdateMenuItems();
}

void TfrmWork::QueryStarted() {
  running = true;
  m_abortRun = false;
  ui->btnRunQuery->setEnabled(false);
  ui->btnStopQuery->setEnabled(true);
  SetMainMenuRunState(true);
  runningFrame = 0;
  tmrWorld->start();
  cmbQueriesDrawItem();
  if (Settings().ScreenPaintRate > 0) {
    appendedLines = 0;
    m_batching = true;
  }
}

QString TfrmWork::ExecutionTimeText(qint64 ms) {
  return QStringLiteral("Execution time: %1:%2:%3.%4")
      .arg(ms / 3600000)
      .arg((ms / 60000) % 60)
      .arg((ms / 1000) % 60)
      .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

void TfrmWork::QueryFinished() {
  const qint64 ms = std::max<qint64>(queryStartTime.isValid() ? queryStartTime.msecsTo(QDateTime::currentDateTime()) : 0, 0);
  SetStatusText(3, ExecutionTimeText(ms));
  tmrWorld->stop();
  cmbQueriesDrawItem();
  FlushAnswerText();
  m_batching = false;
  if (GridMode()) {
    SetupResultGrids();
    for (int i = 0; i < pgcActiveAnswer->count(); ++i)
      if (TResultGrid* g = GridOfTab(pgcActiveAnswer->widget(i)))
        AutoSizeColumns(g);
  }
  running = false;
  m_abortRun = false;
  ShowSessionReading(); // the run may have changed the session's modes
  ui->btnRunQuery->setEnabled(true);
  ui->btnStopQuery->setEnabled(false);
  SetMainMenuRunState(false);
  SetBusy(false);
  if (closePending)
    QTimer::singleShot(0, this, [this] {
      if (closePending && !IsBusy())
        CloseWindow();
    });
}

void TfrmWork::StatementDone(int outcome) {
  if (!running)
    return;
  // Reading the results lets pending messages run, and one of them may destroy the window: then
  // nothing of it is touched any more, and the run's connection and worker are ended by orphan
  // when this call returns.
  TOrphanedRun orphan;
  const QPointer<TfrmWork> alive(this);
  m_orphanedRun = &orphan;
  if (db)
    statements << db->GetLastSQL();
  if (outcome == 0 || outcome == 1)
    ShowResults();
  if (!alive)
    return;
  if (std::exchange(m_stoppedByUser, false))
    AppendLine(QStringLiteral("The statement in progress was cancelled by the user."));
  m_orphanedRun = nullptr;
  // The next statement is cut on the connection's thread: the one that ran may change how the
  // rest is cut, which the session's modes tell. The run ends with WM_QUERY_FINISHED.
  queryConnection->GoOn(m_abortRun);
}

// ---- Results ------------------------------------------------------------------------------------

void TfrmWork::ShowResults() {
  const bool grid = GridMode();
  const QPointer<TfrmWork> alive(this);
  for (;;) {
    if (!alive || !db)
      return; // destroyed, or disconnected, while the rows were read
    const int n = db->NumResultCols();
    if (n < 0)
      return; // the description failed; its error is listed
    if (n == 0) {
      const qint32 count = db->RowCount();
      AppendLine(count < 0 ? QStringLiteral("This command did not return data, and it did not return any rows")
                           : QString::number(count) + QStringLiteral(" Row(s) affected "));
      if (!db->MoreResults())
        return;
      continue;
    }
    const bool all = grid ? FillGrid(n) : FillText(n);
    if (!all || !alive || !db || !db->MoreResults())
      return;
  }
}

QString TfrmWork::PadText(const QString& text, int width, QChar fill) {
  if (width <= 0)
    return QString();
  if (text.size() >= width)
    return text.left(width);
  return text + QString(width - text.size(), fill);
}

bool TfrmWork::FillGrid(int n) {
  TResultGrid* view = NewResultTab();
  QPointer<TResultGrid> alive(view);
  const QPointer<TfrmWork> self(this);
  TGridModel* g = view->Grid();
  g->SetColCount(n + 1);
  g->SetColWidth(0, 50);
  g->SetCell(0, 0, QString(58, u' ') + db->GetLastSQL());
  for (int i = 1; i <= n; ++i) {
    SQLLEN displaySize = 0;
    QString name;
    SQLSMALLINT sqlType = 0;
    db->GetColumnAttributes(i, displaySize, name, sqlType);
    if (displaySize > 32767)
      displaySize = 32767;
    const qint64 width = std::clamp<qint64>(std::max<qint64>(name.size(), std::min<qint64>(displaySize, 512)), 5, 35);
    g->SetColWidth(i, int(width) * 10);
    g->SetCell(i, 0, name);
  }
  view->Sync();
  view->ApplyColWidths();
  ShowFirstResult();

  const int limit = Settings().ResultSetCount;
  int rows = 0;
  TRowReader reader(db.get(), TQueryConnection::ShownValueBytes);
  reader.SetPages(db->ShownPages());
  reader.Begin(n);
  std::vector<QByteArrayView> cells(size_t(n) + 1);
  char number[24];

  // The grid takes rows in batches: between two turns of the message loop it grows without
  // telling anyone, then gets its exact row count (the rows read and the ten of an empty grid)
  // and the view shows the new rows at once.
  struct Publisher {
    TGridModel* g;
    QPointer<TResultGrid> view;
    const int& rows;
    // The grid belongs to the view: nothing is left to publish once the view is gone.
    void Publish() {
      if (!view)
        return;
      g->SetRowCount(rows + 10);
      view->Sync();
    }
    ~Publisher() {
      if (!view)
        return;
      Publish();
      g->blockSignals(false);
    }
  } publisher{g, alive, rows};
  g->blockSignals(true);

  QElapsedTimer pump, published;
  pump.start();
  for (;;) {
    if (!reader.Fetch()) {
      publisher.Publish();
      AppendLine(QString());
      AppendLine(QString::number(rows) + QStringLiteral(" Row(s) affected"));
      AppendLine(QString());
      db->GetWarningText(SQL_HANDLE_STMT, db->GetHSTMT());
      return true;
    }
    if (rows % PumpCheckRows == 0 && pump.elapsed() >= PumpIntervalMs) {
      // New rows show a few times a second (each showing repaints the grid); pending messages,
      // Stop among them, run at every turn.
      if (!published.isValid() || published.elapsed() >= PublishIntervalMs) {
        publisher.Publish();
        published.start();
      }
      ProcessMessages();
      pump.restart();
      if (!self || !alive || !db)
        return false;
    }
    if (db->IsCancelled()) {
      publisher.Publish();
      AppendLine(QStringLiteral("Result truncated due to user cancellation"));
      return false;
    }
    if (limit >= 0 && rows >= limit) {
      publisher.Publish();
      AppendLine(QStringLiteral("Number of records limited by a user specified threshold. There may be more records "
                                "returned, which are not displayed in the result"));
      return false;
    }
    const int row = rows + 1;
    if (row + 9 >= g->RowCount())
      g->SetRowCount(row + 1024);
    const auto digits = std::to_chars(number, number + sizeof number, row);
    cells[0] = QByteArrayView(number, digits.ptr - number);
    for (int i = 1; i <= n; ++i)
      cells[size_t(i)] = reader.Value(i);
    g->SetRowBytes(row, cells.data(), n + 1);
    rows = row;
  }
}

bool TfrmWork::FillText(int n) {
  if (Settings().WriteSQLInResult)
    AppendLine(QStringLiteral("Displaying result for:\n---------------------\n") + db->GetLastSQL() + u'\n');
  struct FieldHolder {
    bool right = false;
    int width = 0;
    SQLSMALLINT sqlType = 0;
    QString name;
  };
  std::vector<FieldHolder> fields(size_t(n) + 1);
  QString header, dashes;
  for (int i = 1; i <= n; ++i) {
    FieldHolder& f = fields[size_t(i)];
    SQLLEN displaySize = 0;
    db->GetColumnAttributes(i, displaySize, f.name, f.sqlType);
    f.right = Settings().RightAlignNums && isRightAlignedType(f.sqlType);
    qint64 w = std::min<qint64>(std::max<qint64>(displaySize, 0), 4096);
    w = std::max<qint64>(w, f.name.size());
    f.width = int(std::max<qint64>(w, 4));
    header += PadText(f.name, f.width, u' ') + u' ';
    dashes += QString(f.width, u'-') + u' ';
  }
  AppendLine(header);
  AppendLine(dashes);

  const int limit = Settings().ResultSetCount;
  int rows = 0;
  TRowReader reader(db.get(), 4096);
  reader.SetPages(db->ShownPages());
  reader.Begin(n);
  const QPointer<TfrmWork> self(this);
  QElapsedTimer pump;
  pump.start();
  QString line;
  for (;;) {
    if (!reader.Fetch()) {
      AppendLine(QString());
      AppendLine(QString::number(rows) + QStringLiteral(" Row(s) affected"));
      AppendLine(QString());
      db->GetWarningText(SQL_HANDLE_STMT, db->GetHSTMT());
      return true;
    }
    if (rows % PumpCheckRows == 0 && pump.elapsed() >= PumpIntervalMs) {
      ProcessMessages();
      pump.restart();
      if (!self || !db)
        return false;
    }
    if (db->IsCancelled()) {
      AppendLine(QStringLiteral("Result truncated due to user cancellation"));
      return false;
    }
    if (limit >= 0 && rows >= limit) {
      AppendLine(QStringLiteral("Number of records limited by a user specified threshold. There may be more records "
                                "returned, which are not displayed in the result"));
      return false;
    }
    line.clear();
    for (int i = 1; i <= n; ++i) {
      const FieldHolder& f = fields[size_t(i)];
      bool isNull = false;
      const QByteArrayView v = reader.Value(i, &isNull);
      const QString value = isNull ? QStringLiteral("NULL") : QString::fromUtf8(v);
      if (f.right)
        line += PadLeft(value, f.width);
      else
        line += PadRightIfShorter(value, f.width); // whole, even where longer than its column
      line += u' ';
    }
    AppendLine(line);
    ++rows;
  }
}

TResultGrid* TfrmWork::GridOfTab(QWidget* tab) { return tab ? tab->findChild<TResultGrid*>() : nullptr; }

TResultGrid* TfrmWork::NewResultTab() {
  auto* sheet = new QWidget;
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* grid = new TResultGrid(sheet);
  layout->addWidget(grid);
  const int index = std::max(pgcActiveAnswer->count() - 1, 0); // just before the messages tab
  pgcActiveAnswer->insertTab(index, sheet, QString());
  const int number = pgcActiveAnswer->count() - 1;
  sheet->setProperty(TagProperty, number);
  sheet->setObjectName(QStringLiteral("tbResultset%1").arg(number));
  pgcActiveAnswer->setTabText(pgcActiveAnswer->indexOf(sheet), QStringLiteral("Resultset # ") + QString::number(number));

  TGridModel* g = grid->Grid();
  g->SetTag(number);
  g->SetFixedRows(1);
  g->SetFixedCols(1);
  g->SetDefaultRowHeight(20);
  g->SetRowCount(10); // the header row and nine empty rows kept below the data
  grid->SetSpareRows(9);
  grid->SetResultFont(resultFont());
  grid->SetRowSelect(Settings().SelectRowInGrid);
  grid->ApplyColWidths();
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid, &QWidget::customContextMenuRequested, this,
          [this, grid](const QPoint& pos) { ppmResultGrid->popup(grid->viewport()->mapToGlobal(pos)); });
  return grid;
}

void TfrmWork::FreeGridObjects(TGridModel* grid) {
  if (!grid)
    return;
  for (const auto& [col, row, object] : grid->Objects()) {
    try {
      delete static_cast<TResultGridObject*>(object);
    } catch (const std::exception& e) {
      DebugLog(QStringLiteral("Error occurred while deleting objects in a grid control. Message is: ") +
               QString::fromUtf8(e.what()));
    }
    grid->SetObject(col, row, nullptr);
  }
}

void TfrmWork::ClearResultTabs() {
  ClearLines(messagesText);
  for (int i = pgcActiveAnswer->count() - 1; i >= 0; --i) {
    QWidget* page = pgcActiveAnswer->widget(i);
    if (tabTag(page) <= 0)
      continue;
    if (TResultGrid* g = GridOfTab(page))
      FreeGridObjects(g->Grid());
    pgcActiveAnswer->removeTab(i);
    page->deleteLater();
  }
}

void TfrmWork::ShowFirstResult() {
  if (pgcActiveAnswer->count() < 2)
    return;
  if (QWidget* first = FindResultTab(1))
    pgcActiveAnswer->setCurrentWidget(first);
}

void TfrmWork::SetupResultGrids() {
  if (!GridMode())
    return;
  for (int number = 1; number <= pgcActiveAnswer->count() - 1; ++number) {
    TResultGrid* grid = GridOfTab(FindResultTab(number));
    if (!grid)
      continue;
    grid->onDblClick = [this](TResultGrid* g, int col, int row) { ResultGridDblClick(g, col, row); };
    TGridModel* g = grid->Grid();
    for (int c = 1; c < g->ColCount(); ++c)
      if (!g->Object(c, 0))
        g->SetObject(c, 0, new TResultGridObject);
  }
}

bool TfrmWork::IsNumericColumn(int column, const TGridModel* grid) {
  if (!grid)
    return false;
  const int last = std::min(grid->RowCount() - 1, 100);
  for (int r = 1; r <= last; ++r) {
    const QByteArrayView cell = grid->CellBytes(column, r);
    if (IsBlankCell(cell) || cell == QByteArrayView("0"))
      continue;
    bool isInteger = false;
    qint64 whole = 0;
    double real = 0;
    if (!ReadCellNumber(cell, isInteger, whole, real))
      continue;
    if (isInteger && whole == -87654321)
      continue; // the value that stands for "does not convert"
    return true;
  }
  return false;
}

void TfrmWork::ResultGridDblClick(TResultGrid* grid, int c, int r) {
  if (!grid) {
    DebugLog(QStringLiteral("Double click was captured but the grid is null"));
    return;
  }
  TGridModel* g = grid->Grid();
  if (c == 0 && r == 0) {
    SetBusy(true);
    AutoSizeColumns(grid);
    SetBusy(false);
    return;
  }
  if (r > 0 || c < 1)
    return;
  SetBusy(true);
  auto* clicked = static_cast<TResultGridObject*>(g->Object(c, 0));
  for (int i = 1; i < g->ColCount(); ++i) {
    auto* o = static_cast<TResultGridObject*>(g->Object(i, 0));
    if (!o)
      continue;
    if (i == c) {
      if (o->sortState == 0) {
        o->sortState = 1;
        if (o->numericFlag == -1)
          o->numericFlag = IsNumericColumn(c, g) ? 1 : 0;
      } else if (o->sortState == 1) {
        o->sortState = 2;
      } else {
        o->sortState = 1;
      }
    } else if (o->sortState > 0) {
      o->sortState = 0;
    }
  }
  const int mode = clicked && clicked->numericFlag == 1 ? 1 : 0;
  const bool ascending = !clicked || clicked->sortState != 2;
  TSortGridHelper().sortGrid(g, c, mode, ascending);
  grid->ColumnHeader()->SetSortArrow(c - grid->HeaderModel()->FixedCols(), clicked ? clicked->sortState : 1);
  SetBusy(false);
}

// ---- Messages and history ---------------------------------------------------------------------

void TfrmWork::FlushAnswerText() {
  if (m_pendingLines.isEmpty())
    return;
  AddLines(answerText, m_pendingLines.join(u'\n'));
  m_pendingLines.clear();
}

bool TfrmWork::GridMode() const { return running ? m_runInGrid : Settings().ResultInGrid; }

void TfrmWork::AppendLine(const QString& text) {
  if (GridMode()) {
    AddLines(messagesText, text);
    return;
  }
  ++appendedLines;
  const int rate = Settings().ScreenPaintRate;
  if (!m_batching || rate <= 0) {
    FlushAnswerText();
    AddLines(answerText, text);
    return;
  }
  // Held back and written every "ScreenPaintRate" lines, so that the text repaints that often.
  m_pendingLines << text;
  if (appendedLines % rate == 0)
    FlushAnswerText();
}

void TfrmWork::ShowErrors(const QList<TDBErrorRecord>& records) {
  if (!db || !db->IsConnected())
    return;
  const bool grid = GridMode();
  for (const TDBErrorRecord& r : records) {
    if (db->IsCancelled())
      break;
    if (r.shownInBox || r.sqlState == QLatin1String("S1010"))
      continue;
    QString text = QStringLiteral("%1 (State:%2, Native Code: %3)")
                       .arg(r.message, r.sqlState, QString::number(quint32(r.nativeError), 16).toUpper());
    text = StripBracketPrefix(text, 1).trimmed();
    const QString line = QStringLiteral("Error: ") + text;
    if (grid) {
      AddLines(messagesText, line);
    } else {
      FlushAnswerText();
      AddLines(answerText, line);
    }
  }
}

void TfrmWork::ShowInfo(const QList<TDBErrorRecord>& records) {
  if (!db || !db->IsConnected())
    return;
  const bool grid = GridMode();
  for (const TDBErrorRecord& r : records) {
    if (db->IsCancelled())
      break;
    if (r.shownInBox)
      continue;
    const QString line = StripBracketPrefix(r.message, 1).trimmed();
    if (grid) {
      AddLines(messagesText, line);
    } else {
      FlushAnswerText();
      AddLines(answerText, line);
    }
  }
}

void TfrmWork::AddToHistory(const QString& sql) {
  const int max = std::max(StrToIntDef(ReadSetting(QStringLiteral("MaxHistory"), QStringLiteral("10")), 10), 1);
  // A list longer than the setting (lowered meanwhile) keeps its newest entries.
  while (history.size() >= max)
    history.removeAt(max - 1);
  history.prepend(sql);
}

// ---- Query pages and workbooks ------------------------------------------------------------------

TQuerySet* TfrmWork::NewQuerySet(const QString& fileName) {
  auto* page = new TQuerySet(fileName);
  page->pageNumber = ++querySetCounter;
  querySets.append(page);
  {
    const QSignalBlocker block(ui->cmbQueries);
    ui->cmbQueries->addItem(QStringLiteral("#") + QString::number(page->pageNumber) + QStringLiteral(" New query"));
    ui->cmbQueries->setCurrentIndex(ui->cmbQueries->count() - 1);
  }
  currentFileName = fileName;
  currentFileFormat = TTextFormat();
  currentQuerySet = ui->cmbQueries->currentIndex();
  DebugLog(QStringLiteral("Current query index = %1, total entries in query page = %2")
               .arg(currentQuerySet)
               .arg(ui->cmbQueries->count()));
  SetCaption(QString());
  ShowQueryText(QString(), currentFileFormat);
  SetEditorModified(false);
  ClearLines(answerText);
  cmbQueriesDrawItem();
  return page;
}

void TfrmWork::SaveQuerySet(int index) {
  if (index < 0 || index >= querySets.size()) {
    ShowError(InvalidQuerySetText);
    return;
  }
  TQuerySet* page = querySets.at(index);
  page->queryText = ui->txtQuery->text();
  page->modified = EditorModified();
  qDeleteAll(page->gridCopies);
  page->gridCopies.clear();
  FlushAnswerText();
  if (Settings().ResultInGrid) {
    for (int number = 1; number <= pgcActiveAnswer->count() - 1; ++number) {
      TResultGrid* grid = GridOfTab(FindResultTab(number));
      if (!grid)
        continue;
      auto* copy = new TGridModel;
      CopyGrid(grid->Grid(), copy);
      page->gridCopies.append(copy);
    }
    page->resultText = PaneLines(messagesText);
    ClearResultTabs();
  } else {
    page->resultText = PaneLines(answerText);
  }
  page->setFileName(currentFileName);
  page->format = currentFileFormat;
}

void TfrmWork::RestoreQuerySet(int index) {
  if (index < 0 || index >= querySets.size()) {
    ShowError(InvalidQuerySetText);
    return;
  }
  const TQuerySet* page = querySets.at(index);
  ShowQueryText(page->queryText, page->format);
  SetEditorModified(page->modified);
  m_pendingLines.clear();
  QPlainTextEdit* text = Settings().ResultInGrid ? messagesText : answerText;
  if (Settings().ResultInGrid) {
    ClearResultTabs();
    for (const TGridModel* copy : page->gridCopies) {
      TResultGrid* grid = NewResultTab();
      CopyGrid(copy, grid->Grid());
      grid->Sync();
      AutoSizeColumns(grid);
    }
    SetupResultGrids();
    ShowFirstResult();
  }
  ClearLines(text);
  if (!page->resultText.isEmpty())
    AddLines(text, page->resultText.join(u'\n'));
  currentFileName = page->getFileName();
  SetCaption(QString());
}

void TfrmWork::DeleteQuerySet(int index) {
  if (!RefuseWhileBusy())
    return;
  if (querySets.size() == 1) {
    if (Confirm(QStringLiteral("This is the last query page in the set and if you try to delete this, it will close the "
                               "window as well the database connection. Do you wish to continue?")))
      CloseWindow();
    return;
  }
  if (index < 0 || index >= querySets.size()) {
    ShowError(InvalidQuerySetText);
    return;
  }
  delete querySets.takeAt(index);
  const int live = index < querySets.size() ? index : index - 1;
  {
    const QSignalBlocker block(ui->cmbQueries);
    ui->cmbQueries->removeItem(index);
    ui->cmbQueries->setCurrentIndex(live);
  }
  RestoreQuerySet(live);
  currentQuerySet = ui->cmbQueries->currentIndex();
  cmbQueriesDrawItem();
}

void TfrmWork::ClearQuerySets() {
  qDeleteAll(querySets);
  querySets.clear();
  {
    const QSignalBlocker block(ui->cmbQueries);
    ui->cmbQueries->clear();
  }
  querySetCounter = 0;
  currentQuerySet = -1;
}

void TfrmWork::CopyGrid(const TGridModel* source, TGridModel* target) {
  if (source && target)
    target->CopyCellsFrom(*source);
}

void TfrmWork::NewQueryPage() {
  if (!RefuseWhileBusy())
    return;
  SaveQuerySet(ui->cmbQueries->currentIndex());
  NewQuerySet(QString());
  ui->pgcMain->setCurrentWidget(ui->tbQuery);
}

void TfrmWork::cmbQueriesClick(int index) {
  if (index == currentQuerySet || index < 0 || index >= querySets.size())
    return;
  if (!RefuseWhileBusy()) {
    const QSignalBlocker block(ui->cmbQueries);
    ui->cmbQueries->setCurrentIndex(currentQuerySet);
    return;
  }
  {
    const QSignalBlocker block(ui->cmbQueries);
    ui->cmbQueries->setCurrentIndex(index);
  }
  if (currentQuerySet >= 0)
    SaveQuerySet(currentQuerySet);
  RestoreQuerySet(index);
  currentQuerySet = index;
}

bool TfrmWork::AnyPageModified() const {
  if (EditorModified())
    return true;
  for (int i = 0; i < querySets.size(); ++i)
    if (i != currentQuerySet && querySets.at(i)->modified)
      return true;
  return false;
}

// The extension is compared exactly: "BOOK.KWB" is read as text.
bool TfrmWork::IsWorkbookName(const QString& fileName) { return fileName.endsWith(QLatin1String(".kwb")); }

void TfrmWork::OpenFile() {
  const QString name = PromptFile(dlgOpenFile);
  if (name.isEmpty())
    return;
  if (IsWorkbookName(name)) {
    // A workbook replaces every page, as closing the window would.
    if (AnyPageModified() && !Confirm(ReplacePagesText))
      return;
    LoadWorkbook(name);
    return;
  }
  if (EditorModified() && !Confirm(ReplacePageText))
    return;
  QString error;
  if (!LoadQueryFile(name, error))
    ShowError(error);
}

bool TfrmWork::LoadQueryFile(const QString& fileName, QString& error) {
  TTextFile file;
  if (!ReadUserText(fileName, file, error))
    return false;
  ShowQueryText(file.Text, file.Format);
  currentFileName = fileName;
  SetCaption(QString());
  SetEditorModified(false);
  return true;
}

void TfrmWork::ShowQueryText(const QString& text, const TTextFormat& format) {
  ui->txtQuery->setEolMode(EolModeOf(format.LineBreak));
  ui->txtQuery->setText(text);
  currentFileFormat = format;
}

void TfrmWork::SetQueryFileName(const QString& name) {
  if (ui->pgcMain->currentWidget() == ui->tbQuery)
    currentFileName = name;
}

bool TfrmWork::SaveActivePage(const QString& fileName) {
  bool written = false;
  QString error;
  if (ResultSideActive()) {
    if (Settings().ResultInGrid) {
      ::ShowInfo(QStringLiteral("You must display the result in Text in order to save"));
    } else {
      const QString name = fileName.isEmpty() ? WithDefaultExt(PromptFile(dlgSaveResult), QStringLiteral("txt")) : fileName;
      if (!name.isEmpty()) {
        FlushAnswerText();
        written = WriteBytes(name, LinesBytes(TextLines(answerText->toPlainText())), error, TFileAccess::Private);
        if (!written)
          ShowError(error);
      }
    }
  } else if (ui->pgcMain->currentWidget() == ui->tbQuery) {
    QString name = currentFileName;
    if (name.isEmpty()) {
      name = PromptFile(dlgSaveFile);
      if (name.isEmpty())
        return false;
    }
    // The page keeps the name of the file written, with the extension that was added; a name
    // from a workbook counts from the workbook's folder. The file gets the editor's text as it
    // stands, in the file's encoding: every line break, and the last line with or without one.
    const QString kept = EnsureExtension(name, QStringLiteral("sql"));
    const QString target = WorkbookPagePath(workbookFileName, kept);
    TTextFormat format = currentFileFormat;
    QByteArray bytes;
    if (!EncodeTextForSave(target, ui->txtQuery->text(), format, bytes)) {
      // not saved: the user kept the file's encoding
    } else if (!WriteBytes(target, bytes, error)) {
      ShowError(error);
    } else {
      written = true;
      currentFileName = kept;
      currentFileFormat = format;
      SetEditorModified(false);
    }
  } else {
    ::ShowInfo(QStringLiteral("You cannot save catalog information in this version of Korvel"));
  }
  SetCaption(QString());
  return written;
}

void TfrmWork::LoadWorkbook(const QString& fileName) {
  if (!RefuseWhileBusy())
    return;
  TTextFile book;
  QString error;
  if (!ReadUserText(fileName, book, error)) {
    ShowError(error); // the window stays as it was
    return;
  }
  const QStringList lines = TextLines(book.Text);
  workbookFileName = fileName;
  workbookFormat = book.Format;
  ClearQuerySets();
  ClearResultTabs();
  ClearLines(answerText);
  TQuerySet* page = nullptr;
  // A page held in the workbook gets its lines when the next page begins.
  QStringList pageLines;
  const auto endPage = [&] {
    if (page && page->fileName.isEmpty())
      page->queryText = pageLines.join(u'\n');
    pageLines.clear();
  };
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines.at(i);
    if (line.startsWith(WorkbookStartMarker)) {
      endPage();
      // The next line names the page's file (the text after the marker's 28 characters).
      const QString nameLine = ++i < lines.size() ? lines.at(i) : QString();
      page = NewQuerySet(nameLine.size() > WorkbookFileMarker.size() ? nameLine.mid(WorkbookFileMarker.size()) : QString());
      if (page->fileName.isEmpty())
        continue;
      // A page with a file of its own takes its text from that file (a relative name counts from
      // the workbook's folder); its lines in the workbook are not read.
      TTextFile pageFile;
      const bool read = ReadUserText(WorkbookPagePath(fileName, page->fileName), pageFile, error);
      if (read) {
        page->queryText = pageFile.Text;
        page->format = pageFile.Format;
      }
      if (!read) {
        // The pages read so far stay; this one is live and empty. It and the window forget the
        // names they were read from, so that no later save writes the empty page into that file
        // or fewer pages into the workbook.
        page->setFileName(QString());
        currentFileName.clear();
        workbookFileName.clear();
        SetCaption(QString());
        SetEditorModified(false);
        ShowError(error);
        return;
      }
      continue;
    }
    if (!page) {
      DebugLog(QStringLiteral("Workbook file seems to be in an incorrect format"));
      continue;
    }
    if (page->fileName.isEmpty())
      pageLines << line;
  }
  endPage();
  if (querySets.isEmpty()) {
    RestoreQuerySet(0); // tells that the file holds no page
    // Nothing was read: the window gets an empty page, and a save asks for a name rather than
    // replace the file it could not make sense of.
    workbookFileName.clear();
    NewQuerySet(QString());
    return;
  }
  {
    const QSignalBlocker block(ui->cmbQueries);
    ui->cmbQueries->setCurrentIndex(0);
  }
  RestoreQuerySet(0);
  currentQuerySet = 0;
}

bool TfrmWork::SaveWorkbook() {
  if (workbookFileName.isEmpty())
    return SaveWorkbookAs();
  const QString crlf = QStringLiteral("\r\n");
  QString book;
  QString error;
  for (int i = 0; i < querySets.size(); ++i) {
    const bool live = i == currentQuerySet;
    const QString name = live ? currentFileName : querySets.at(i)->fileName;
    TTextFormat& format = live ? currentFileFormat : querySets[i]->format;
    const QString text = live ? ui->txtQuery->text() : querySets.at(i)->queryText;
    book += WorkbookStartMarker + crlf;
    book += WorkbookFileMarker + name + crlf;
    if (name.isEmpty()) {
      // The page's lines (a last empty line read from a workbook is the line break of the line
      // before it), then the line break that ends them as one block.
      book += QString::fromUtf8(LinesBytes(TextLines(text), "\r\n")) + crlf;
      continue;
    }
    // The page's own file, in its own encoding, its text as it stands.
    const QString pagePath = WorkbookPagePath(workbookFileName, name);
    QByteArray bytes;
    if (!EncodeTextForSave(pagePath, text, format, bytes))
      return false;
    if (!WriteBytes(pagePath, bytes, error)) {
      ShowError(error);
      return false;
    }
    book += WorkbookDataLine + name + crlf;
  }
  // The workbook's lines end in CR LF whatever the file read used; its encoding is kept.
  TTextFormat bookFormat = workbookFormat;
  QByteArray bookBytes;
  if (!EncodeTextForSave(workbookFileName, book, bookFormat, bookBytes))
    return false;
  workbookFormat.Encoding = bookFormat.Encoding;
  workbookFormat.ByteOrderMark = bookFormat.ByteOrderMark;
  if (!WriteBytes(workbookFileName, bookBytes, error)) {
    ShowError(error);
    return false;
  }
  SetEditorModified(false);
  for (TQuerySet* page : querySets)
    page->modified = false;
  return true;
}

bool TfrmWork::SaveWorkbookAs() {
  const QString name = WithDefaultExt(PromptFile(dlgSaveWorkbook), QStringLiteral("kwb"));
  if (name.isEmpty())
    return false;
  const QString before = workbookFileName;
  workbookFileName = name;
  if (!SaveWorkbook()) {
    workbookFileName = before;
    return false;
  }
  return true;
}

void TfrmWork::btnNewClick() { NewQueryPage(); }

void TfrmWork::btnOpenClick() { OpenFile(); }

void TfrmWork::btnSaveClick() { SaveActivePage(QString()); }

void TfrmWork::btnSaveWorkbookClick() { SaveWorkbook(); }

void TfrmWork::btnClearQueriesClick() {
  if (!RefuseWhileBusy())
    return;
  if (!Confirm(QStringLiteral("This will clear all the query. Do you wish to continue?")))
    return;
  ui->txtQuery->clear();
  DeleteQuerySet(currentQuerySet);
}

// ---- Inline results and result grid commands -------------------------------------------------

void TfrmWork::SetInlineResults(bool value) {
  if (value != resultsInQueryWindow)
    WriteSetting(QStringLiteral("ResultsInQueryWindow"), value ? QStringLiteral("1") : QStringLiteral("0"));
  resultsInQueryWindow = value;
  ui->pnlInline->setVisible(value);
  ui->pgcMain->setTabVisible(ui->pgcMain->indexOf(ui->tbResult), !value);
  answerText = value ? ui->txtAnswerInline : ui->txtAnswer;
  messagesText = value ? ui->txtMessagesInline : ui->txtMessages;
  pgcActiveAnswer = value ? ui->pgcAnswerInline : ui->pgcAnswer;
}

TResultGrid* TfrmWork::GetActiveResultGrid() const { return GridOfTab(pgcActiveAnswer->currentWidget()); }

TResultGrid* TfrmWork::AutoSizeColumns(TResultGrid* grid) {
  if (!grid)
    return grid;
  TGridModel* g = grid->Grid();
  const QFontMetrics fm(grid->font());
  const int rows = std::min(g->RowCount(), 100);
  for (int c = 0; c < g->ColCount(); ++c) {
    int width = 4;
    for (int r = 0; r < rows; ++r) {
      if (c < g->FixedCols() && r < g->FixedRows())
        continue; // the corner cell
      const QByteArrayView cell = g->CellBytes(c, r);
      if (cell.size() <= width)
        continue; // no more characters than bytes
      width = std::max(width, int(QString::fromUtf8(cell).size()));
    }
    width = std::min(width, 100);
    g->SetColWidth(c, fm.horizontalAdvance(QString(width, u'a')) + 20);
    if (auto* o = static_cast<TResultGridObject*>(g->Object(c, 0)))
      o->textWidth = width;
  }
  grid->ApplyColWidths();
  return grid;
}

bool TfrmWork::ResultSideActive() const {
  QWidget* page = ui->pgcMain->currentWidget();
  return page == ui->tbResult || (inlineResultActive && page == ui->tbQuery);
}

void TfrmWork::FocusChanged(QWidget* now) {
  if (!now)
    return;
  // Entering the inline result panel puts the commands on the result side; the editor takes
  // them back.
  if (ui->pnlInline->isAncestorOf(now))
    inlineResultActive = true;
  else if (now == ui->txtQuery || ui->txtQuery->isAncestorOf(now))
    inlineResultActive = false;
}

void TfrmWork::BuildResultGridMenu() {
  ppmResultGrid = new QMenu(this);
  ppmResultGrid->setObjectName(QStringLiteral("ppmResultGrid"));
  auto item = [this](QMenu* menu, const char* name, const QString& caption, void (TfrmWork::*handler)()) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  Resizecolumnstofittext1 = item(ppmResultGrid, "Resizecolumnstofittext1", QStringLiteral("Resize columns to fit text"),
                                 &TfrmWork::Resizecolumnstofittext1Click);
  Copytoclipboard3 =
      item(ppmResultGrid, "Copytoclipboard3", QStringLiteral("Copy to clipboard"), &TfrmWork::Copytoclipboard3Click);
  QMenu* extended = ppmResultGrid->addMenu(QStringLiteral("Extended copy"));
  extended->setObjectName(QStringLiteral("Extendedcopy1"));
  Copyentirerow1 = item(extended, "Copyentirerow1", QStringLiteral("Copy entire row"), &TfrmWork::Copyentirerow1Click);
  Copyentirecolumn1 =
      item(extended, "Copyentirecolumn1", QStringLiteral("Copy entire column"), &TfrmWork::Copyentirecolumn1Click);
  Copyentiregrid1 = item(extended, "Copyentiregrid1", QStringLiteral("Copy entire grid"), &TfrmWork::Copyentiregrid1Click);
  Zoom2 = item(ppmResultGrid, "Zoom2", QStringLiteral("Zoom ..."), &TfrmWork::Zoom2Click);
  mnuPrintGrid = item(ppmResultGrid, "mnuPrintGrid", QStringLiteral("Print Results"), &TfrmWork::mnuPrintGridClick);
}

void TfrmWork::CopyGridSelection(TResultGrid* grid) {
  if (!grid || !grid->Grid())
    return;
  int left = 0, top = 0, right = 0, bottom = 0;
  if (!grid->Selection(left, top, right, bottom)) {
    // No selection: the current cell.
    left = right = grid->CurrentCol();
    top = bottom = grid->CurrentRow();
    if (left < 0 || top < 0)
      return;
  }
  const TGridModel* g = grid->Grid();
  QByteArray out;
  auto addRow = [&](int row) {
    for (int c = left; c <= right; ++c) {
      if (c > left)
        out += '\t';
      const QByteArrayView cell = g->CellBytes(c, row);
      if (!cell.isEmpty())
        out.append(cell.data(), cell.size());
    }
  };
  bool first = true;
  if (left == 1 && right == g->ColCount() - 1) {
    addRow(0);
    first = false;
  }
  for (int row = top; row <= bottom; ++row) {
    if (!first)
      out += "\r\n";
    addRow(row);
    first = false;
  }
  QGuiApplication::clipboard()->setText(QString::fromUtf8(out));
}

void TfrmWork::CopyResultSelection() {
  QWidget* tab = pgcActiveAnswer->currentWidget();
  if (tabTag(tab) <= 0) {
    messagesText->copy();
    return;
  }
  if (TResultGrid* grid = GridOfTab(tab))
    CopyGridSelection(grid);
}

bool TfrmWork::SelectGridRow() {
  TResultGrid* grid = GetActiveResultGrid();
  if (!ResultSideActive() || !Settings().ResultInGrid || !grid)
    return false;
  const int row = grid->CurrentRow();
  grid->SelectCells(1, row, grid->Grid()->ColCount() - 1, row);
  return true;
}

bool TfrmWork::SelectGridColumn() {
  TResultGrid* grid = GetActiveResultGrid();
  if (!ResultSideActive() || !Settings().ResultInGrid || !grid)
    return false;
  const int col = grid->CurrentCol();
  grid->SelectCells(col, 1, col, grid->Grid()->RowCount() - 10);
  return true;
}

bool TfrmWork::SelectGridDataArea() {
  TResultGrid* grid = GetActiveResultGrid();
  if (!grid || tabTag(pgcActiveAnswer->currentWidget()) <= 0)
    return false;
  const TGridModel* g = grid->Grid();
  grid->SelectCells(1, 1, g->ColCount() - 1, g->RowCount() - 10);
  return true;
}

void TfrmWork::Resizecolumnstofittext1Click() {
  if (TResultGrid* grid = GetActiveResultGrid())
    AutoSizeColumns(grid);
}

void TfrmWork::Copytoclipboard3Click() { CopyResultSelection(); }

void TfrmWork::Copyentirerow1Click() {
  if (SelectGridRow())
    CopyResultSelection();
}

void TfrmWork::Copyentirecolumn1Click() {
  if (SelectGridColumn())
    CopyResultSelection();
}

void TfrmWork::Copyentiregrid1Click() {
  SelectGridDataArea();
  CopyResultSelection();
}

void TfrmWork::Zoom2Click() {
  TResultGrid* grid = GetActiveResultGrid();
  if (!grid)
    return;
  TfrmZoom zoom(this);
  zoom.showText(grid->Grid()->Cell(grid->CurrentCol(), grid->CurrentRow()));
}

// ---- Edit commands ----------------------------------------------------------------------------

void TfrmWork::CutCommand() {
  QWidget* page = ui->pgcMain->currentWidget();
  if (ResultSideActive()) {
    if (!Settings().ResultInGrid)
      answerText->cut();
  } else if (page == ui->tbQuery) {
    EditorCut(ui->txtQuery);
  } else if (page == ui->tbCatalog && ui->txtCatalog->isVisible()) {
    ui->txtCatalog->cut();
  }
}

void TfrmWork::CopyCommand() {
  QWidget* page = ui->pgcMain->currentWidget();
  if (ResultSideActive()) {
    if (Settings().ResultInGrid)
      CopyResultSelection();
    else
      answerText->copy();
  } else if (page == ui->tbQuery) {
    EditorCopy(ui->txtQuery);
  } else if (page == ui->tbCatalog) {
    if (ui->txtCatalog->isVisible())
      ui->txtCatalog->copy();
    else if (QTreeWidgetItem* node = ui->trvCatalog->currentItem())
      QGuiApplication::clipboard()->setText(node->text(0));
  }
}

void TfrmWork::PasteCommand() {
  QWidget* page = ui->pgcMain->currentWidget();
  if (ResultSideActive()) {
    if (!Settings().ResultInGrid)
      answerText->paste();
  } else if (page == ui->tbQuery) {
    ui->txtQuery->paste();
  } else if (page == ui->tbCatalog && ui->txtCatalog->isVisible()) {
    ui->txtCatalog->paste();
  }
}

void TfrmWork::Undo() {
  if (ui->pgcMain->currentWidget() == ui->tbQuery)
    ui->txtQuery->undo();
  else if (!Settings().ResultInGrid)
    answerText->undo();
}

void TfrmWork::SelectAll() {
  if (ResultSideActive()) {
    if (Settings().ResultInGrid)
      SelectGridDataArea();
    else
      answerText->selectAll();
  } else if (ui->pgcMain->currentWidget() == ui->tbQuery) {
    ui->txtQuery->selectAll();
  }
}

// ---- Messages -----------------------------------------------------------------------------------

qintptr TfrmWork::WndProc(TMessage& msg, bool& handled) {
  handled = true;
  switch (msg.Msg) {
  case WM_DB_ERRORS:
    ShowErrors(DiagnosticRecords(msg));
    break;
  case WM_APPEND_LINE:
    AppendLine(msg.Text);
    break;
  case WM_QUERY_STARTED:
    QueryStarted();
    break;
  case WM_QUERY_FINISHED:
    QueryFinished();
    break;
  case WM_PROGRESS_TEXT:
    if (catalogTree)
      catalogTree->OnProgressText(msg.WParam, msg.Text);
    break;
  case WM_RUN_HISTORY_ENTRY:
    if (msg.WParam >= 0 && msg.WParam < history.size())
      RunQuery(history.at(int(msg.WParam)));
    break;
  case WM_DB_WARNINGS:
    ShowInfo(DiagnosticRecords(msg));
    break;
  case WM_SHOW_FIRST_RESULT:
    ShowFirstResult();
    break;
  case WM_STATEMENT_DONE:
    StatementDone(int(msg.WParam));
    break;
  default:
    handled = false;
  }
  return 0;
}

bool TfrmWork::event(QEvent* event) {
  if (DispatchMessageEvent(event))
    return true;
  return QWidget::event(event);
}

// ---- Opening a window -------------------------------------------------------------------------

TfrmWork* OpenQueryWindow(QMdiArea* area, TMainForm* mainForm, const TCmdLineOpt& cmdLine, const QString& fileName) {
  static int untitled = 0;
  if (!fileName.isEmpty())
    PendingFileName = fileName;
  auto* window = new TfrmWork(nullptr, cmdLine, mainForm);
  window->setWindowTitle(QStringLiteral("Query - Untitled ") + QString::number(++untitled));
  if (!area) {
    window->show();
    return window;
  }
  QMdiSubWindow* frame = area->addSubWindow(window);
  frame->setAttribute(Qt::WA_DeleteOnClose);
  // The only query window opens maximised when the last one closed maximised.
  if (area->subWindowList().size() == 1 && ReadSetting(QStringLiteral("ChildMax"), QStringLiteral("0")) == QLatin1String("1"))
    frame->showMaximized();
  else
    frame->show();
  return window;
}

TfrmWork* OpenQueryWindow(TMainForm* mainForm, const QString& fileName) {
  if (!mainForm)
    return OpenQueryWindow(nullptr, nullptr, TCmdLineOpt(), fileName);
  return OpenQueryWindow(mainForm->findChild<QMdiArea*>(), mainForm, mainForm->CmdLineOpt(), fileName);
}
