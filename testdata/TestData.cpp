/*
 * Drives a four-page wizard that builds per-column rules for filling a database table with test
 * data and then runs or saves them. Opening reads the table's columns and indexes into the wizard,
 * builds one rule per column, and lists them in a custom-drawn list. The Template, Format, Options
 * and Final pages are walked by changePage, and each forward step validates and stores its page
 * before moving on. One TGenData engine holds pointers to the rule list and the options, so edits
 * made on the pages reach it directly. Generate hands that engine to a worker thread, whose
 * progress comes back as WM_JOB_STATUS messages to WndProc. While a run is going, most controls
 * are locked and any close is held back until runEnded.
 */
#include "testdata/TestData.h"
#include "ui_TestData.h"

#include "app/Confedit.h"
#include "core/Glob.h"
#include "core/TableLookup.h"
#include "core/TemplateSide.h"
#include "core/Todbc.h"
#include "core/TodbcRecords.h"
#include "design/pikTable.h"
#include "platform/Paths.h"
#include "platform/Prompts.h"
#include "testdata/CharFmt.h"
#include "testdata/CharFormats.h"
#include "testdata/ColumnType.h"
#include "testdata/GenData.h"
#include "testdata/GenDataThread.h"
#include "testdata/TestDataDefaults.h"
#include "testdata/pikField.h"

#include <Qsci/qsciscintilla.h>

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QThread>

#include <functional>

namespace {

// The file dialogs take these filters as alternating description and pattern parts, split at "|".
const QString TemplateFilter = QStringLiteral("Test data template file (*.tdt)|*.tdt|All File(*.*)|*.*");
const QString SampleFilter = QStringLiteral("Sample data file(*.sdf)|*.sdf|Text files(*.txt)|*.txt|All File(*.*)|*.*");
// Looked up in the program directory by the constructor; if it cannot be read, only a debug log
// line is written and the image stays empty.
const QString PictureFile = QStringLiteral("TestData.jpg");
// Input sources read values of at most this column size.
constexpr qint32 MaxInputColumnSize = 32801;

// The key mark of the column list, drawn here: a ring and a bit.
QPixmap KeyPixmap() {
  // Built once, on the first call, and reused for every painted row after that.
  static QPixmap pixmap;
  if (pixmap.isNull()) {
    QPixmap p(14, 14);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    const QColor gold(0xC8, 0x96, 0x1E);
    g.setPen(QPen(gold.darker(130), 1));
    g.setBrush(gold);
    g.drawEllipse(QRectF(0.5, 3.5, 6.5, 6.5));
    g.drawRect(QRectF(6, 6, 7.5, 2));
    g.drawRect(QRectF(10, 8, 1.5, 2.5));
    g.drawRect(QRectF(12.5, 8, 1.5, 3));
    g.setBrush(Qt::white);
    g.drawEllipse(QRectF(2.3, 5.3, 2.8, 2.8));
    pixmap = p;
  }
  return pixmap;
}

// The column list: a key column bold and underlined with the key mark, an excluded column struck
// out in silver; the name 16 pixels from the left, its type in italics two pixels after it.
class TColumnDelegate : public QStyledItemDelegate {
public:
  // Keeps only a pointer to the wizard's rule list and reads it on every paint, so list row i must
  // show rule i. fillFieldsInList adds the items in that order.
  explicit TColumnDelegate(const QList<TTDFieldInfo*>* rules, QObject* parent)
      : QStyledItemDelegate(parent), m_rules(rules) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    const int row = index.row();
    // A row without a rule (out of range) is still painted, using the item's own text and no type
    // suffix.
    const TTDFieldInfo* rule = row >= 0 && row < m_rules->size() ? m_rules->at(row) : nullptr;
    painter->save();
    const bool selected = o.state & QStyle::State_Selected;
    painter->fillRect(o.rect, selected ? o.palette.highlight() : o.palette.base());
    QFont font = o.font;
    QColor colour = selected ? o.palette.highlightedText().color() : o.palette.text().color();
    if (rule && rule->isKey) {
      font.setBold(true);
      font.setUnderline(true);
      const QPixmap key = KeyPixmap();
      painter->drawPixmap(o.rect.left() + 1, o.rect.top() + (o.rect.height() - key.height()) / 2, key);
    }
    if (rule && rule->excluded) {
      font.setStrikeOut(true);
      colour = QColor(0xC0, 0xC0, 0xC0);
    }
    const QString name = rule ? rule->columnName : o.text;
    // The 16-pixel indent leaves room for the 14-pixel key mark drawn at left + 1.
    QRect r = o.rect.adjusted(16, 0, 0, 0);
    painter->setFont(font);
    painter->setPen(colour);
    painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, name);
    if (rule) {
      // The type starts where the name's drawn width ends, measured with the bold or struck font
      // actually used. For a name 40 pixels wide the type starts at left + 16 + 40 + 2.
      r.setLeft(r.left() + QFontMetrics(font).horizontalAdvance(name) + 2);
      QFont italic = o.font;
      italic.setItalic(true);
      // The italic font is built from the item's own font, so a key column's type is not bold or
      // underlined, but it is struck out together with an excluded name.
      italic.setStrikeOut(rule->excluded);
      painter->setFont(italic);
      painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral(" (") + rule->typeName + u')');
    }
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Adds four pixels to the style's height, with 18 as the floor: a base height of 12 gives 18
    // and a base of 20 gives 24.
    size.setHeight(qMax(size.height() + 4, 18));
    return size;
  }

private:
  // Not owned: it points at TfrmTestData::m_rules, which outlives the list widget's delegate.
  const QList<TTDFieldInfo*>* m_rules;
};

// Speed buttons of one group: pressing one raises the others; a pressed one may be raised again.
void GroupSpeedButtons(QObject* context, const QList<QAbstractButton*>& buttons, const std::function<void()>& after) {
  // The lambda captures its own copy of the button list. The after callback runs on every click,
  // whether the button went down or up.
  for (QAbstractButton* b : buttons)
    QObject::connect(b, &QAbstractButton::clicked, context, [buttons, b, after](bool checked) {
      // Only a press raises the others. Clicking the pressed button up again leaves the whole
      // group raised.
      if (checked)
        for (QAbstractButton* other : buttons)
          if (other != b)
            other->setChecked(false);
      if (after)
        after();
    });
}

// Only ASCII 0 to 9 count; other Unicode digits are refused by the key filter.
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Gives hours:minutes:seconds.milliseconds with no zero padding. For example, 3723456 ms gives
// "1:2:3.456" and 61005 ms gives "0:1:1.5".
QString Elapsed(qint64 ms) {
  return QString::number(ms / 3600000) + u':' + QString::number(ms / 60000 % 60) + u':' +
         QString::number(ms / 1000 % 60) + u'.' + QString::number(ms % 1000);
}

} // namespace

TfrmTestData::TfrmTestData(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmTestData) {
  ui->setupUi(this);
  // Only a title and a close button: the dialog has no minimise or maximise buttons.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // The delegate is parented to the list widget, so it is freed with the list. It reads m_rules
  // directly, so later changes to the rules show on the next repaint.
  ui->lstMain->setItemDelegate(new TColumnDelegate(&m_rules, ui->lstMain));
  ui->btnDebug->hide();
  ui->pgMain->setCurrentWidget(ui->tsTemplate);
  ConfigureSQLEditor(ui->txtInterimSQL);

  const QPixmap picture(ProgramDir() + PictureFile);
  if (picture.isNull())
    DebugLog(QStringLiteral("The wizard's picture ") + ProgramDir() + PictureFile + QStringLiteral(" could not be read"));
  ui->imgPicture->setPixmap(picture);
  QStyle* st = style();
  ui->btnRandom->setIcon(st->standardIcon(QStyle::SP_BrowserReload));
  ui->btnFormatted->setIcon(st->standardIcon(QStyle::SP_FileDialogDetailedView));
  ui->btnReadTable->setIcon(st->standardIcon(QStyle::SP_FileDialogListView));
  ui->btnReadFile->setIcon(st->standardIcon(QStyle::SP_FileIcon));

  connect(ui->btnNext, &QPushButton::clicked, this, &TfrmTestData::btnNextClick);
  connect(ui->btnBack, &QPushButton::clicked, this, &TfrmTestData::btnBackClick);
  connect(ui->btnGenerate, &QPushButton::clicked, this, &TfrmTestData::btnGenerateClick);
  connect(ui->btnClose, &QPushButton::clicked, this, &TfrmTestData::btnCloseClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &TfrmTestData::btnCancelClick);
  connect(ui->btnDebug, &QPushButton::clicked, this, &TfrmTestData::btnDebugClick);
  // currentRowChanged also fires when code sets the row. selectColumn and lstMainClick block the
  // list's signals for that reason, so a programmatic select does not save the format page again.
  connect(ui->lstMain, &QListWidget::currentRowChanged, this, &TfrmTestData::lstMainClick);
  connect(ui->lstMain, &QListWidget::itemDoubleClicked, this, &TfrmTestData::lstMainDblClick);

  // QButtonGroup is exclusive by default, so only one of the four input-method buttons stays
  // pressed. The handler then reads which one that is.
  auto* methods = new QButtonGroup(this);
  for (QAbstractButton* b : {static_cast<QAbstractButton*>(ui->btnRandom), static_cast<QAbstractButton*>(ui->btnFormatted),
                             static_cast<QAbstractButton*>(ui->btnReadTable), static_cast<QAbstractButton*>(ui->btnReadFile)})
    methods->addButton(b);
  connect(methods, &QButtonGroup::buttonClicked, this, &TfrmTestData::btnRandomClick);

  connect(ui->cmbPredefined, &QComboBox::activated, this, &TfrmTestData::cmbPredefinedClick);
  connect(ui->btnNewFormat, &QToolButton::clicked, this, &TfrmTestData::btnNewFormatClick);
  connect(ui->chkStringMustBeUnique, &QCheckBox::clicked, this, &TfrmTestData::chkStringMustBeUniqueClick);
  connect(ui->rdbIntFormatRange, &QRadioButton::clicked, this, &TfrmTestData::rdbIntFormatRangeClick);
  connect(ui->rdbIntFormatSeq, &QRadioButton::clicked, this, &TfrmTestData::rdbIntFormatRangeClick);
  connect(ui->chkAutoNumber, &QCheckBox::clicked, this, &TfrmTestData::chkAutoNumberClick);
  connect(ui->rdbPKCharNumeric, &QRadioButton::clicked, this, &TfrmTestData::rdbPKCharNumericClick);
  connect(ui->rdbPKCharFormat, &QRadioButton::clicked, this, &TfrmTestData::rdbPKCharNumericClick);
  connect(ui->chkPKDateIncTime, &QCheckBox::clicked, this, &TfrmTestData::chkPKDateIncTimeClick);
  connect(ui->rdbSequencialRead, &QRadioButton::clicked, this, &TfrmTestData::rdbSequencialReadClick);
  connect(ui->rdbRandomRead, &QRadioButton::clicked, this, &TfrmTestData::rdbSequencialReadClick);
  connect(ui->chkTransaction, &QCheckBox::clicked, this, &TfrmTestData::chkTransactionClick);
  connect(ui->chkRunIntermQuery, &QCheckBox::clicked, this, &TfrmTestData::chkRunIntermQueryClick);
  connect(ui->btnBrowseTemplateFile, &QPushButton::clicked, this, &TfrmTestData::btnBrowseTemplateFileClick);
  connect(ui->btnBrowse, &QPushButton::clicked, this, &TfrmTestData::btnBrowseClick);
  connect(ui->btnBrowse2, &QPushButton::clicked, this, &TfrmTestData::btnBrowse2Click);
  connect(ui->btnBrowseTables, &QToolButton::clicked, this, &TfrmTestData::btnBrowseTablesClick);
  connect(ui->btnBrowseFields, &QToolButton::clicked, this, &TfrmTestData::btnBrowseFieldsClick);
  GroupSpeedButtons(this, {ui->btnNewTemplate, ui->btnExistingTemplate}, [this] { btnNewTemplateClick(); });
  GroupSpeedButtons(this, {ui->btnRunOnly, ui->btnRunAndSave, ui->btnSaveOnly}, [this] { btnRunOnlyClick(); });

  // These edits accept only digits; the percentage edits among them also limit the text length
  // (see eventFilter).
  for (QLineEdit* e : {ui->txtPercentNull, ui->txtFileTokenNum, ui->txtFileNumCache, ui->txtFilePercentCache,
                       ui->txtTablePercentCache})
    e->installEventFilter(this);

  // The first page has no Back, and Generate is only enabled on the final page.
  ui->btnBack->setEnabled(false);
  ui->btnGenerate->setEnabled(false);
  // Called once here so the controls that depend on the initial button and box states start shown
  // or enabled to match.
  btnNewTemplateClick();
  btnRunOnlyClick();
  chkTransactionClick();
  chkRunIntermQueryClick();
}

TfrmTestData::~TfrmTestData() {
  // A run still going (the wizard freed by its owner) is stopped and waited for, in the event loop:
  // the run ends on this thread (its question and the transaction's end) once its worker has ended.
  if (m_thread && m_engine) {
    // Makes runEnded call QDialog::done once the worker reports back. m_closeResult keeps whatever
    // value it last had.
    m_closePending = true;
    m_engine->setStop(true);
    while (m_thread) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(2);
    }
  }
  m_engine.reset();
  freeLists();
  delete ui;
}

// The rule objects are owned by m_rules and freed here. Column and index records go through
// FreeRecords.
void TfrmTestData::freeLists() {
  qDeleteAll(m_rules);
  m_rules.clear();
  FreeRecords(&m_columns);
  FreeRecords(&m_indexes);
}

// The wizard lives on the stack, and Execute blocks in exec, so the dialog is gone by the time
// Open returns.
void TfrmTestData::Open(QWidget* owner, const QString& table, TDirectDB* connection) {
  TfrmTestData wizard(owner);
  wizard.Execute(table, connection);
}

void TfrmTestData::Open(QWidget* owner, const QString& tableOwner, const QString& tableName, TDirectDB* connection) {
  TfrmTestData wizard(owner);
  wizard.Execute(tableOwner, tableName, connection);
}

// ---- Opening --------------------------------------------------------------------------------------

int TfrmTestData::Execute(const QString& table, TDirectDB* connection) {
  // Owner and name as the catalog lists them: every "." of the text is tried as the border.
  TTableName found;
  QString error;
  // When the catalog lookup fails, the whole text is taken as an unowned table name, and the error
  // is dropped.
  if (!FindTableNamedBy(connection, table, QString(), found, error))
    found = {QString(), table};
  return Execute(found.owner, found.name, connection);
}

int TfrmTestData::Execute(const QString& tableOwner, const QString& tableName, TDirectDB* connection) {
  SetBusy(true);
  m_owner = tableOwner;
  m_name = tableName;
  // The owner-qualified name used for the heading, the summary, and the comparison with a
  // template's table.
  m_table = tableOwner.isEmpty() ? tableName : tableOwner + u'.' + tableName;
  m_connection = connection;
  ui->lblHeading->setText(QStringLiteral("Test data generation for table: ") + m_table);
  // Each Execute starts over: the engine, the rules, the records and the options from any earlier
  // run are all dropped.
  m_engine.reset();
  freeLists();
  m_options = TDGOptions();
  // Without a live connection the column and index lists stay empty, and the wizard opens with no
  // rules.
  if (connection && connection->IsConnected()) {
    TDBTableHolder holder;
    holder.Owner = m_owner;
    holder.TableName = m_name;
    connection->FillIndexInformation(&holder);
    if (holder.IndexList) {
      // The records now belong to m_indexes, which freeLists releases. The holder's list is
      // emptied before ClearHolderDetails runs.
      m_indexes = *holder.IndexList;
      holder.IndexList->clear();
    }
    connection->FillColumnInformation(&holder);
    if (holder.FieldList) {
      m_columns = *holder.FieldList;
      holder.FieldList->clear();
    }
    ClearHolderDetails(&holder);
  }
  fillFieldsInList();
  loadPredefinedFormats();
  // Stays at -1 when the table has no columns; saveFormat and the other rule handlers then do
  // nothing or refuse.
  m_current = -1;
  if (!m_rules.isEmpty()) {
    m_current = 0;
    selectColumn(0);
  }
  showPage(ui->tsTemplate);
  showFieldList(false);
  ui->btnBack->setEnabled(false);
  ui->btnNext->setEnabled(true);
  ui->btnGenerate->setEnabled(false);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  SetBusy(false);
  // Modal: returns the dialog result only after the wizard closes.
  return exec();
}

void TfrmTestData::fillFieldsInList() {
  QList<TFKField*> foreignKeys;
  QStringList autoNumbers;
  if (m_connection && m_connection->IsConnected()) {
    m_connection->GetForeignKeyList(m_owner, m_name, &foreignKeys);
    autoNumbers = ReadAutoNumberColumns(m_connection, m_owner, m_name);
  }
  // Foreign keys and auto-number columns are only read when connected; otherwise the default rules
  // are built from empty lists.
  m_rules = BuildDefaultRules(m_connection, m_owner, m_name, m_columns, m_indexes, foreignKeys, autoNumbers);
  // The foreign-key records are only needed to build the defaults, so they are freed at once.
  FreeRecords(&foreignKeys);
  // Blocking keeps clear() and addItem() from firing lstMainClick while the rules are being
  // replaced.
  const QSignalBlocker block(ui->lstMain);
  ui->lstMain->clear();
  for (const TTDFieldInfo* r : m_rules)
    ui->lstMain->addItem(r->columnName);
}

// Rebuilt after the format editor closes, so new or removed formats appear in the list.
void TfrmTestData::loadPredefinedFormats() {
  ui->cmbPredefined->clear();
  for (const QString& item : PredefinedFormatItems()) {
    const TCharFormat f = SplitFormatLine(item);
    // The list shows the description; the item keeps its whole line.
    ui->cmbPredefined->addItem(f.description.isEmpty() ? f.format : f.description, item);
  }
}

// Index 0 is used both when nothing matches and when the first item matches. Either way, the
// format text is put in an enabled edit.
void TfrmTestData::selectPredefinedFormat(const QString& format) {
  int found = 0;
  for (int i = 0; i < ui->cmbPredefined->count(); ++i)
    if (FormatOfItem(ui->cmbPredefined->itemData(i).toString()).trimmed() == format) {
      found = i;
      break;
    }
  ui->cmbPredefined->setCurrentIndex(found);
  // A later item that matches gets its fixed format shown through cmbPredefinedClick, which also
  // locks the edit.
  if (found > 0) {
    cmbPredefinedClick();
  } else {
    ui->txtCharFormat->setText(format);
    ui->txtCharFormat->setEnabled(true);
  }
}

void TfrmTestData::cmbPredefinedClick() {
  const QString format = FormatOfItem(ui->cmbPredefined->currentData().toString());
  // The custom item, matched without regard to case, opens an empty edit for typing a format. Any
  // other item shows its format read-only.
  if (format.compare(CustomFormatText, Qt::CaseInsensitive) == 0) {
    ui->txtCharFormat->clear();
    ui->txtCharFormat->setEnabled(true);
  } else {
    ui->txtCharFormat->setText(format);
    ui->txtCharFormat->setEnabled(false);
  }
}

// ---- Messages -------------------------------------------------------------------------------------

bool TfrmTestData::event(QEvent* e) {
  // DispatchMessageEvent gets the event first. The dialog's own handling runs only for events it
  // does not consume.
  if (DispatchMessageEvent(e))
    return true;
  return QDialog::event(e);
}

qintptr TfrmTestData::WndProc(TMessage& msg, bool& handled) {
  // Only job-status messages are handled here. Marking others unhandled passes them on.
  if (msg.Msg != WM_JOB_STATUS) {
    handled = false;
    return 0;
  }
  switch (msg.WParam) {
  // The code in WParam picks the action: 1 is a record count in LParam, 2 and 3 show and hide the
  // progress row, 4 is a status text, and 5 is an error text.
  case 1: {
    const qint64 n = msg.LParam;
    // The wanted count is parsed again from the options text. Text that is not a number gives 0,
    // which keeps the bar at 0.
    const qint64 records = StrToIntDef(m_options.records, 0);
    // Reaching the wanted count reports the elapsed time and clears the bar. Any other count
    // updates the percentage.
    if (n == records) {
      m_progress = 0;
      ui->stbMain->showMessage(QStringLiteral("Finished inserting ") + QString::number(n) +
                               QStringLiteral(" records ") + QStringLiteral(" in: ") +
                               Elapsed(m_startTime.msecsTo(QDateTime::currentDateTime())) + QStringLiteral(" sec."));
    } else {
      // For example, 250 of 1000 records gives 25. The result is clamped to 0..100 even if n
      // passes the wanted count.
      m_progress = records > 0 ? int(qBound<qint64>(0, n * 100 / records, qint64(100))) : 0;
      ui->stbMain->showMessage(QStringLiteral("Inserted ") + QString::number(n) + QStringLiteral(" records"));
    }
    ui->pbProgress->setValue(m_progress);
    // Repainting at once lets the status bar show the count even when the event loop is slow to
    // paint.
    ui->stbMain->repaint();
    break;
  }
  case 2:
    showProgressRow(true);
    break;
  case 3:
    showProgressRow(false);
    m_progress = 0;
    ui->pbProgress->setValue(0);
    ui->stbMain->repaint();
    break;
  case 4:
    ui->stbMain->showMessage(msg.Text);
    break;
  case 5:
    ShowError(msg.Text);
    break;
  default:
    break;
  }
  return 0;
}

// The last page shows the summary, or during a run the progress row with Cancel in its place.
void TfrmTestData::showProgressRow(bool on) {
  ui->lblSummary->setVisible(!on);
  ui->memSummary->setVisible(!on);
  for (QWidget* w : {static_cast<QWidget*>(ui->btnCancel), static_cast<QWidget*>(ui->lblProgress),
                     static_cast<QWidget*>(ui->bvlProgress), static_cast<QWidget*>(ui->pbProgress)})
    w->setVisible(on);
}

// ---- Pages ----------------------------------------------------------------------------------------

void TfrmTestData::showPage(QWidget* page) { ui->pgMain->setCurrentWidget(page); }

void TfrmTestData::showFieldList(bool list) {
  // The left panel shows the column list on the Format page, and the picture on every other page.
  ui->pnlLeft->setCurrentWidget(list ? ui->pgColumns : ui->pgPicture);
  if (!list)
    ui->stbMain->clearMessage();
  else if (m_current >= 0 && m_current < m_rules.size())
    ui->stbMain->showMessage(QStringLiteral("Data type: ") + m_rules.at(m_current)->typeName);
}

void TfrmTestData::btnNextClick() { changePage(true); }

void TfrmTestData::btnBackClick() { changePage(false); }

void TfrmTestData::changePage(bool forward) {
  // Page changes are refused during a run; the Next and Back buttons are also disabled then.
  if (m_running)
    return;
  // Any page change disables Generate. Only the step onto the final page turns it back on.
  ui->btnGenerate->setEnabled(false);
  QWidget* page = ui->pgMain->currentWidget();
  if (forward) {
    if (page == ui->tsTemplate) {
      // The Format page is reached only when the template step succeeds. It opens on the column
      // selected last.
      if (leaveTemplatePage()) {
        showPage(ui->tsFormat);
        selectColumn(m_current);
        showFieldList(true);
      }
    } else if (page == ui->tsFormat) {
      // The column being edited must save without error before the Options page is shown.
      if (saveFormat()) {
        showOptions();
        showPage(ui->tsOptions);
        showFieldList(false);
      }
    } else if (page == ui->tsOptions) {
      ui->btnGenerate->setEnabled(true);
      // The options are stored before fillSummary, so the summary describes what was just entered.
      saveOptions();
      fillSummary();
      showPage(ui->tsFinal);
      showFieldList(false);
    }
  } else {
    if (page == ui->tsFinal) {
      showPage(ui->tsOptions);
    } else if (page == ui->tsOptions) {
      showPage(ui->tsFormat);
      selectColumn(m_current);
      showFieldList(true);
    } else if (page == ui->tsFormat) {
      showPage(ui->tsTemplate);
      showFieldList(false);
    }
  }
  // Button states come from the page's position, 1 to 4, not from which branch ran. A step that
  // failed validation therefore leaves them unchanged.
  const int number = ui->pgMain->currentIndex() + 1;
  ui->btnBack->setEnabled(number > 1);
  ui->btnNext->setEnabled(number < 4);
}

bool TfrmTestData::leaveTemplatePage() {
  const bool existing = ui->btnExistingTemplate->isChecked();
  const QString name = ui->txtTemplateFile->text().trimmed();
  if (existing) {
    // The template's options alone first: which table it was made for.
    TGenData probe;
    probe.setWindow(this);
    // A result of 0 ends the step; the wizard stays on the Template page.
    if (probe.loadTemplate(name, false) == 0)
      return false;
    const QString other = probe.options() ? probe.options()->table : QString();
    // A template made for another table may still be used once the user agrees. Its rules then
    // apply to this table.
    if (other != m_table &&
        !Confirm(QStringLiteral("The template file you selected is for the table ") + other +
                 QStringLiteral(", and the selected ") + QStringLiteral("table is ") + m_table +
                 QStringLiteral(". Would you like to ") + QStringLiteral("change the table name?")))
      return false;
  }
  // Created once per Execute. The engine keeps pointers to m_rules and m_options, so later page
  // edits change what it runs.
  if (!m_engine) {
    const QString dsn = m_connection ? m_connection->GetDSN() : QString();
    const QString user = m_connection ? m_connection->GetUserID() : QString();
    const QString password = m_connection ? m_connection->GetPassword() : QString();
    m_engine = std::make_unique<TGenData>(this, &m_rules, &m_options, dsn, user, password);
  }
  if (!existing) {
    // A new template fills this window's data source.
    m_engine->setLogin(m_connection ? m_connection->GetDSN() : QString(),
                       m_connection ? m_connection->GetUserID() : QString(),
                       m_connection ? m_connection->GetPassword() : QString());
  } else {
    // Loads with rules (true), which fills the rule list the engine shares with the wizard.
    if (m_engine->loadTemplate(name, true) == 0)
      return false;
    // The rows go into the template's own data source. The window's connection serves a template
    // of its data source and user (the template keeps no password); any other connects here, the
    // login dialog asking only for what the template's login lacks. The run's own connections
    // then use the login that connected.
    const TSideLogin side{m_engine->dsn(), m_engine->user(), m_engine->password(), QString()};
    // The window's DSN is compared with its password attributes removed, since the template's DSN
    // has none. Both DSN and user must match to reuse the window's login.
    if (m_connection && side.dsn.trimmed() == RemovePasswordAttributes(m_connection->GetDSN()).trimmed() &&
        side.user == m_connection->GetUserID()) {
      m_engine->setLogin(m_connection->GetDSN(), m_connection->GetUserID(), m_connection->GetPassword());
    } else {
      std::unique_ptr<TDirectDB> target = ConnectTemplateSide(this, side, SidePurpose::TestDataTarget, false);
      // A failed connect shows the reason and keeps the wizard on the Template page.
      if (!target->IsConnected()) {
        ShowError(SideFailureText(*target, false));
        return false;
      }
      m_engine->setLogin(target->GetDSN(), target->GetUserID(), target->GetPassword());
    }
    // A template holds no categories, and names its own table: this wizard fills its own.
    for (TTDFieldInfo* r : m_rules)
      r->category = qint8(ColumnCategory(r->sqlType, r->typeName));
    // Sets the target back to the table this wizard opened for, overriding the table the template
    // names.
    m_options.table = m_table;
    m_options.tableOwner = m_owner;
    m_options.tableName = m_name;
    // The list items are renamed to match the rules loaded from the template, in the same order.
    // The loop stops at whichever list is shorter.
    for (int i = 0; i < m_rules.size() && i < ui->lstMain->count(); ++i)
      ui->lstMain->item(i)->setText(m_rules.at(i)->columnName);
  }
  return true;
}

void TfrmTestData::selectColumn(int index) {
  // An out-of-range index, such as -1 for a table with no columns, changes nothing.
  if (index < 0 || index >= m_rules.size())
    return;
  {
    // The blocker is scoped to the setCurrentRow call, so lstMainClick does not also save and
    // redisplay the format.
    const QSignalBlocker block(ui->lstMain);
    ui->lstMain->setCurrentRow(index);
  }
  showFormat(index);
}

void TfrmTestData::btnCloseClick() {
  if (m_running)
    return;
  // Goes through the overridden done, which holds the close back during a run.
  reject();
}

void TfrmTestData::btnNewTemplateClick() {
  // The file name controls are shown only for an existing template.
  const bool existing = ui->btnExistingTemplate->isChecked();
  ui->lblTemplateFile->setVisible(existing);
  ui->txtTemplateFile->setVisible(existing);
  ui->btnBrowseTemplateFile->setVisible(existing);
}

void TfrmTestData::btnBrowseTemplateFileClick() {
  const QString name = PromptOpenFile(this, TemplateFilter);
  if (!name.isEmpty())
    ui->txtTemplateFile->setText(name);
}

void TfrmTestData::btnBrowse2Click() {
  // The template is written by Generate: a name that does not exist yet may be chosen.
  TFileRequest r;
  r.Kind = TFileDialogKind::Save;
  r.Filter = TemplateFilter;
  r.DefaultExt = QStringLiteral("tdt");
  r.FileName = ui->txtSaveTemplate->text();
  r.Owner = this;
  const QString name = PromptFile(r);
  if (!name.isEmpty())
    ui->txtSaveTemplate->setText(name);
}

void TfrmTestData::btnBrowseClick() {
  const QString name = PromptOpenFile(this, SampleFilter);
  if (!name.isEmpty())
    ui->txtFileName->setText(name);
}

void TfrmTestData::btnBrowseTablesClick() {
  const TTableRef table = TfrmPickTables::Pick(this, m_connection);
  // A pick that was cancelled or empty leaves the current source table unchanged.
  if (table.DisplayName().trimmed().isEmpty())
    return;
  showSourceTable(table.Owner, table.Name);
}

void TfrmTestData::showSourceTable(const QString& owner, const QString& name) {
  // A blank owner is stored as a null string, so DisplayName and sourceTable see an unowned name.
  m_sourceOwner = owner.trimmed().isEmpty() ? QString() : owner;
  m_sourceName = name;
  ui->txtTableName->setText(TTableRef{m_sourceOwner, m_sourceName}.DisplayName());
}

bool TfrmTestData::sourceTable(QString& owner, QString& name) {
  const QString text = ui->txtTableName->text();
  // The table picked or kept by the rule, while the edit still shows it.
  if (text == TTableRef{m_sourceOwner, m_sourceName}.DisplayName() && !m_sourceName.isEmpty()) {
    owner = m_sourceOwner;
    name = m_sourceName;
    return true;
  }
  // A name typed by hand: looked up in the catalog, never split at its first ".".
  TTableName found;
  QString error;
  bool several = false;
  // Empty text is accepted without a lookup: owner is the empty default of found, and name is the
  // empty text.
  if (text.trimmed().isEmpty() || FindTableNamedBy(m_connection, text, QString(), found, error, &several)) {
    owner = found.owner;
    name = text.trimmed().isEmpty() ? text : found.name;
    return true;
  }
  // The lookup's error is followed by a hint to use the picker. The separator differs when the
  // lookup found several matching tables.
  ShowError(error + (several ? QStringLiteral(". ") : QStringLiteral(" ")) +
            QStringLiteral("Choose the table with the button beside the name."));
  ui->txtTableName->setFocus();
  return false;
}

void TfrmTestData::btnBrowseFieldsClick() {
  const QString table = ui->txtTableName->text().trimmed();
  if (table.isEmpty()) {
    ShowInfo(QStringLiteral("Please select a table before selecting a field"));
    ui->txtTableName->setFocus();
    return;
  }
  QString owner, name;
  // A name that cannot be resolved has already been reported by sourceTable.
  if (!sourceTable(owner, name))
    return;
  const QString field = TfrmPickFields::Pick(this, m_connection, owner, name, TTableRef{owner, name}.DisplayName());
  if (field.isEmpty())
    return;
  ui->txtFieldName->setText(field);
  // The label shows the table as typed, not the resolved owner and name.
  ui->lblTableField->setText(table + u'(' + field + u')');
}

// Round-trips a fixed date and time through the comma text form and back, showing both results.
// The button is hidden by the constructor.
void TfrmTestData::btnDebugClick() {
  const QDateTime fixed(QDate(2001, 2, 3), QTime(4, 5, 6, 7));
  const QString text = DateTimeToCommaText(fixed);
  ShowInfo(text + QStringLiteral("\n") + DateTimeDisplayText(CommaTextToDateTime(text)));
}

// ---- The column list ------------------------------------------------------------------------------

void TfrmTestData::lstMainClick() {
  const int row = ui->lstMain->currentRow();
  // Acts only on the Format page, and only when a different column is chosen. A row change caused
  // by code on other pages does not save anything.
  if (row < 0 || row == m_current || ui->pgMain->currentWidget() != ui->tsFormat)
    return;
  // If the column being left does not save, the selection is put back silently, so the edits on
  // screen stay with their column.
  if (!saveFormat()) {
    const QSignalBlocker block(ui->lstMain);
    ui->lstMain->setCurrentRow(m_current);
    return;
  }
  m_current = row;
  showFormat(row);
}

void TfrmTestData::lstMainDblClick(QListWidgetItem* item) {
  const int row = ui->lstMain->row(item);
  if (row < 0 || row >= m_rules.size())
    return;
  // A double-click switches the column between excluded and included. It needs no save, and it
  // works on any page.
  m_rules[row]->excluded = !m_rules[row]->excluded;
  if (row == m_current)
    ui->grpFormat->setEnabled(!m_rules[row]->excluded);
  // Repaints so the delegate draws the column struck out or plain again.
  ui->lstMain->viewport()->update();
}

// ---- Showing a rule -------------------------------------------------------------------------------

void TfrmTestData::btnRandomClick() {
  if (m_current < 0 || m_current >= m_rules.size())
    return;
  TTDFieldInfo* r = m_rules[m_current];
  // Called from the exclusive button group, so exactly one of these is checked. Only the method is
  // stored here; the detail fields are saved later by saveFormat.
  if (ui->btnRandom->isChecked())
    r->method = MethodRandom;
  else if (ui->btnFormatted->isChecked())
    r->method = MethodFormatted;
  else if (ui->btnReadFile->isChecked())
    r->method = MethodTextFile;
  else if (ui->btnReadTable->isChecked())
    r->method = MethodTable;
  // Redisplaying switches the detail page to match the new method.
  showFormat(m_current);
}

void TfrmTestData::showFormat(int index) {
  if (index < 0 || index >= m_rules.size())
    return;
  TTDFieldInfo* r = m_rules[index];
  ui->grpFormat->setEnabled(!r->excluded);
  // Stays on the page with no format for a method or category that has none.
  QWidget* detail = ui->tsNoFormat;
  switch (r->method) {
  case MethodRandom:
    ui->btnRandom->setChecked(true);
    detail = ui->tsRandom;
    break;
  case MethodFormatted:
    ui->btnFormatted->setChecked(true);
    switch (r->category) {
    case CategoryNumeric:
      // Key and auto-number numeric columns get the sequence page; other numeric columns get the
      // range or sequence page.
      detail = r->isKey || r->autoNumber ? ui->tsNumKey : ui->tsNumFormat;
      break;
    case CategoryCharacter:
      detail = r->isKey ? ui->tsCharKey : ui->tsCharFormat;
      break;
    case CategoryDateTime:
      detail = r->isKey ? ui->tsDateKey : ui->tsDateFormat;
      break;
    case CategoryBit:
      detail = ui->tsBit;
      break;
    default:
      detail = ui->tsNoFormat;
    }
    break;
  case MethodTextFile:
    ui->btnReadFile->setChecked(true);
    detail = ui->tsTextFile;
    break;
  case MethodTable:
    ui->btnReadTable->setChecked(true);
    detail = ui->tsTable;
    break;
  default:
    break;
  }

  if (detail == ui->tsNumKey) {
    // Blank seed and increment are set to 1 in the rule itself, not just in the edits.
    if (r->from.trimmed().isEmpty())
      r->from = QStringLiteral("1");
    if (r->increment.trimmed().isEmpty())
      r->increment = QStringLiteral("1");
    ui->txtPKIntSeed->setText(r->from);
    ui->txtPKIntIncrement->setText(r->increment);
    ui->chkAutoNumber->setChecked(r->autoNumber);
    // The enable states are refreshed by hand, since setChecked emits no clicked signal.
    chkAutoNumberClick();
  } else if (detail == ui->tsNumFormat) {
    // A non-empty start value means the rule is a sequence rather than a range. Only that mode's
    // edits are filled; the other mode's are cleared.
    const bool sequence = !r->startValue.trimmed().isEmpty();
    ui->rdbIntFormatSeq->setChecked(sequence);
    ui->rdbIntFormatRange->setChecked(!sequence);
    ui->txtIntStart->setText(sequence ? r->startValue : QString());
    ui->txtIntFrom->setText(sequence ? QString() : r->from);
    ui->txtIntTo->setText(sequence ? QString() : r->to);
    ui->chkDecimals->setChecked(r->decimalsAllowed);
    // The box is shown as stored, but only enabled when the column's SQL type allows decimals.
    ui->chkDecimals->setEnabled(DecimalsAllowed(r->sqlType));
    rdbIntFormatRangeClick();
  } else if (detail == ui->tsCharFormat) {
    selectPredefinedFormat(r->format);
    ui->chkMaxLength->setChecked(r->maxLength);
    // A string rule counts as unique when it has a start value.
    ui->chkStringMustBeUnique->setChecked(!r->startValue.isEmpty());
    ui->txtUniqueStart->setText(r->startValue);
    chkStringMustBeUniqueClick();
  } else if (detail == ui->tsDateFormat) {
    // Stored dates are in comma text form; they are shown in display form, and empty stays empty.
    auto shown = [](const QString& comma) {
      return comma.trimmed().isEmpty() ? QString() : DateTimeDisplayText(CommaTextToDateTime(comma));
    };
    ui->txtDateFrom->setText(shown(r->from));
    ui->txtDateTo->setText(shown(r->to));
    ui->chkIncludeTime->setChecked(r->includeTime);
  } else if (detail == ui->tsBit) {
    ui->rdbBitOn->setChecked(r->bitOn);
    ui->rdbBitOff->setChecked(!r->bitOn);
  } else if (detail == ui->tsCharKey) {
    ui->rdbPKCharNumeric->setChecked(r->charKeyNumeric);
    ui->rdbPKCharFormat->setChecked(!r->charKeyNumeric);
    // The seed edit shows 1 unless a numeric key rule has a stored seed.
    ui->txtPKCharSeed->setText(r->charKeyNumeric && !r->from.isEmpty() ? r->from : QStringLiteral("1"));
    ui->chkPKCharPadding->setChecked(!r->padding.isEmpty());
    // Padding is on when the rule has padding text; the edit defaults to 0.
    ui->txtPKCharPadding->setText(r->padding.isEmpty() ? QStringLiteral("0") : r->padding);
    ui->txtPKCharFormat->setText(r->charKeyNumeric ? QString() : r->format);
    ui->chkPKCharStart->setChecked(!r->charKeyNumeric && !r->from.isEmpty());
    ui->txtPKCharStart->setText(r->charKeyNumeric ? QString() : r->from);
    ui->chkPKCharMaxLength->setChecked(r->maxLength);
    rdbPKCharNumericClick();
  } else if (detail == ui->tsDateKey) {
    // A blank seed shows today's date, and a blank per-day count shows 50. Neither default is
    // written into the rule here.
    ui->txtPKDateSeed->setText(r->from.trimmed().isEmpty() ? DateDisplayText(QDate::currentDate()) : r->from);
    ui->chkPKDateIncTime->setChecked(r->includeTime);
    ui->txtPKDatePerDay->setText(r->recordsPerDay.trimmed().isEmpty() ? QStringLiteral("50") : r->recordsPerDay);
    chkPKDateIncTimeClick();
  } else if (detail == ui->tsTable) {
    // Fills m_sourceOwner and m_sourceName, so sourceTable takes this table as it is while the
    // edit is left unchanged.
    showSourceTable(r->sourceOwner, r->sourceTable);
    const QString table = ui->txtTableName->text();
    ui->txtFieldName->setText(r->sourceColumn);
    ui->lblTableField->setText(table + u'(' + r->sourceColumn + u')');
    ui->txtTableNumCache->setText(r->cacheCount);
    ui->txtTablePercentCache->setText(r->percentPerGroup);
  } else if (detail == ui->tsTextFile) {
    ui->txtFileName->setText(r->inputFile);
    ui->txtFileTokenNum->setText(r->tokenNumber);
    ui->rdbSequencialRead->setChecked(r->sequentialRead);
    ui->rdbRandomRead->setChecked(!r->sequentialRead);
    ui->txtFileNumCache->setText(r->cacheCount);
    ui->txtFilePercentCache->setText(r->percentPerGroup);
    rdbSequencialReadClick();
  }
  // The detail page is switched after its fields are filled.
  ui->pgDetail->setCurrentWidget(detail);

  // The null percentage is shared by every method and page.
  ui->txtPercentNull->setText(QString::number(r->nullPercent));
  // The data type goes to the status bar only while the column list is shown.
  if (ui->pnlLeft->currentWidget() == ui->pgColumns)
    ui->stbMain->showMessage(QStringLiteral("Data type: ") + r->typeName);
  setInputMethodsAvailability(*r);
}

void TfrmTestData::setInputMethodsAvailability(const TTDFieldInfo& rule) {
  bool file = true, table = true;
  // Bit columns can be read from a table but not from a file; CategoryOther columns can use
  // neither.
  if (rule.category == CategoryBit) {
    file = false;
  } else if (rule.category == CategoryOther) {
    file = table = false;
  } else if (const TDBTypeInfo* type =
                 m_connection ? m_connection->FindTypeBySQLType(qint16(rule.sqlType), QString()) : nullptr) {
    // Both input sources depend on the data source's column size for the SQL type being below
    // MaxInputColumnSize.
    file = table = type->columnSize < MaxInputColumnSize;
  } else {
    // When the type is unknown, or there is no connection, both buttons stay enabled and only a
    // debug line records it.
    DebugLog(QStringLiteral("The data source lists no type of SQL type ") + QString::number(rule.sqlType) +
             QStringLiteral(" for the column ") + rule.columnName);
  }
  ui->btnReadFile->setEnabled(file);
  ui->btnReadTable->setEnabled(table);
}

void TfrmTestData::chkStringMustBeUniqueClick() {
  ui->txtUniqueStart->setVisible(ui->chkStringMustBeUnique->isChecked());
}

void TfrmTestData::rdbIntFormatRangeClick() {
  const bool range = ui->rdbIntFormatRange->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(ui->lblIntFrom), static_cast<QWidget*>(ui->txtIntFrom),
                     static_cast<QWidget*>(ui->lblIntTo), static_cast<QWidget*>(ui->txtIntTo)})
    w->setEnabled(range);
  ui->lblIntStart->setEnabled(!range);
  ui->txtIntStart->setEnabled(!range);
}

void TfrmTestData::chkAutoNumberClick() {
  // With auto-numbering on, the database supplies the key, so the seed and increment are disabled.
  const bool generated = !ui->chkAutoNumber->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(ui->lblPKIntSeed), static_cast<QWidget*>(ui->txtPKIntSeed),
                     static_cast<QWidget*>(ui->lblPKIntIncrement), static_cast<QWidget*>(ui->txtPKIntIncrement)})
    w->setEnabled(generated);
}

void TfrmTestData::rdbPKCharNumericClick() {
  const bool numeric = ui->rdbPKCharNumeric->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(ui->txtPKCharSeed), static_cast<QWidget*>(ui->chkPKCharPadding),
                     static_cast<QWidget*>(ui->txtPKCharPadding)})
    w->setEnabled(numeric);
  for (QWidget* w : {static_cast<QWidget*>(ui->txtPKCharFormat), static_cast<QWidget*>(ui->chkPKCharStart),
                     static_cast<QWidget*>(ui->txtPKCharStart), static_cast<QWidget*>(ui->chkPKCharMaxLength)})
    w->setEnabled(!numeric);
}

void TfrmTestData::chkPKDateIncTimeClick() {
  const bool withTime = ui->chkPKDateIncTime->isChecked();
  ui->lblPKDatePerDay->setEnabled(withTime);
  ui->txtPKDatePerDay->setEnabled(withTime);
}

void TfrmTestData::rdbSequencialReadClick() {
  // The cache fields apply only to random reading; sequential reading disables them.
  const bool random = !ui->rdbSequencialRead->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(ui->lblFileNumCache), static_cast<QWidget*>(ui->txtFileNumCache),
                     static_cast<QWidget*>(ui->lblFilePercentCache), static_cast<QWidget*>(ui->txtFilePercentCache)})
    w->setEnabled(random);
}

void TfrmTestData::btnNewFormatClick() {
  // Nothing is reloaded when the format editor is cancelled.
  if (!TfrmCharFormat::Edit(this))
    return;
  // The shown text is kept before reloading, so the same format is selected again if it is still
  // listed.
  const QString shown = ui->txtCharFormat->text();
  loadPredefinedFormats();
  selectPredefinedFormat(shown);
}

// ---- Saving a rule --------------------------------------------------------------------------------

bool TfrmTestData::saveFormat() {
  // Called before any page or column change. Returning false keeps the user where they are.
  if (m_current < 0 || m_current >= m_rules.size()) {
    DebugLog(QStringLiteral("Index is -1. Inside saveFormat"));
    return false;
  }
  TTDFieldInfo* r = m_rules[m_current];
  QString error;
  if (ui->btnRandom->isChecked()) {
    r->method = MethodRandom;
  } else if (ui->btnFormatted->isChecked()) {
    r->method = MethodFormatted;
    QWidget* detail = ui->pgDetail->currentWidget();
    // Range or sequence values, or a key seed, are checked against the column's number shape
    // before anything is stored.
    if (detail == ui->tsNumFormat || detail == ui->tsNumKey) {
      // Every number typed must be a whole number the column holds: a value that cannot fit is
      // refused here, never changed into another number by the run.
      const TNumberShape shape = NumberShape(r->sqlType, r->typeName, r->columnSize, r->decimalDigits);
      // Only the edits of the active mode are checked: the key seed, the range bounds, or the
      // sequence start.
      QList<QLineEdit*> edits;
      if (detail == ui->tsNumKey)
        edits = {ui->txtPKIntSeed};
      else if (ui->rdbIntFormatRange->isChecked())
        edits = {ui->txtIntFrom, ui->txtIntTo};
      else
        edits = {ui->txtIntStart};
      // Auto-numbered keys need no typed values, so their edits are not checked.
      if (!(detail == ui->tsNumKey && ui->chkAutoNumber->isChecked())) {
        for (QLineEdit* e : edits) {
          const QString text = e->text().trimmed();
          qint64 value = 0;
          QByteArray fitted;
          QString fault;
          // A blank edit passes here; showFormat and the key branch below fill in defaults where
          // they apply.
          if (text.isEmpty())
            continue;
          if (!ParseWhole(text, value))
            fault = u'\'' + text + QStringLiteral("' is not a valid integer value");
          else if (!shape.Fit(QByteArray::number(value), fitted, fault))
            fault += QStringLiteral(" (column %1)").arg(r->columnName);
          if (!fault.isEmpty()) {
            ShowError(fault);
            e->setFocus();
            return false;
          }
        }
      }
    }
    // Storing one mode clears the other mode's fields, so showFormat can tell range from sequence
    // by startValue alone.
    if (detail == ui->tsNumFormat) {
      if (ui->rdbIntFormatRange->isChecked()) {
        r->from = ui->txtIntFrom->text();
        r->to = ui->txtIntTo->text();
        r->startValue.clear();
      } else {
        r->from.clear();
        r->to.clear();
        r->startValue = ui->txtIntStart->text();
      }
      r->decimalsAllowed = ui->chkDecimals->isChecked();
      ui->rdbIntFormatRange->setChecked(true);
      rdbIntFormatRangeClick();
    } else if (detail == ui->tsDateFormat) {
      QDateTime from, to;
      // Both dates must parse, or nothing is stored and the parser's error is shown.
      if (!ParseDisplayDateTime(ui->txtDateFrom->text(), from, error) ||
          !ParseDisplayDateTime(ui->txtDateTo->text(), to, error)) {
        ShowError(error);
        return false;
      }
      // Dates are stored in comma text form; showFormat turns them back into display text.
      r->from = DateTimeToCommaText(from);
      r->to = DateTimeToCommaText(to);
      r->includeTime = ui->chkIncludeTime->isChecked();
    } else if (detail == ui->tsCharFormat) {
      r->maxLength = ui->chkMaxLength->isChecked();
      r->format = ui->txtCharFormat->text();
      // Unique values only while the box asks for them.
      const QString start = ui->chkStringMustBeUnique->isChecked() ? ui->txtUniqueStart->text() : QString();
      // A start value shorter than the format is refused. For example, a three-character format
      // with a two-character start fails, since 2 < 3.
      if (!start.isEmpty() && start.size() < r->format.size()) {
        ShowInfo(QStringLiteral("Starting value does not match the format string"));
        return false;
      }
      r->startValue = start;
    } else if (detail == ui->tsBit) {
      r->bitOn = ui->rdbBitOn->isChecked();
    } else if (detail == ui->tsNumKey) {
      r->autoNumber = ui->chkAutoNumber->isChecked();
      if (r->autoNumber) {
        r->from.clear();
        r->increment.clear();
        r->startValue.clear();
      } else {
        // Blank seed or increment edits are set to 1 before storing, so the rule never keeps a
        // blank sequence.
        if (ui->txtPKIntSeed->text().trimmed().isEmpty())
          ui->txtPKIntSeed->setText(QStringLiteral("1"));
        if (ui->txtPKIntIncrement->text().trimmed().isEmpty())
          ui->txtPKIntIncrement->setText(QStringLiteral("1"));
        // The seed goes into both from and startValue.
        r->from = r->startValue = ui->txtPKIntSeed->text();
        r->increment = ui->txtPKIntIncrement->text();
      }
    } else if (detail == ui->tsCharKey) {
      r->charKeyNumeric = ui->rdbPKCharNumeric->isChecked();
      // A numeric key keeps seed and padding and drops the format. A format key keeps format and
      // start and drops the padding.
      if (r->charKeyNumeric) {
        r->from = r->startValue = ui->txtPKCharSeed->text();
        r->padding = ui->chkPKCharPadding->isChecked() ? ui->txtPKCharPadding->text().trimmed() : QString();
        r->format.clear();
      } else {
        r->maxLength = ui->chkPKCharMaxLength->isChecked();
        r->format = ui->txtPKCharFormat->text();
        r->from = r->startValue = ui->chkPKCharStart->isChecked() ? ui->txtPKCharStart->text() : QString();
        r->padding.clear();
      }
    } else if (detail == ui->tsDateKey) {
      QDateTime seed;
      // The seed must parse as a display date. from keeps the typed text, and startValue keeps the
      // comma text form.
      if (!ParseDisplayDate(ui->txtPKDateSeed->text(), seed, error)) {
        ShowError(error);
        return false;
      }
      r->from = ui->txtPKDateSeed->text();
      r->startValue = DateTimeToCommaText(seed);
      r->includeTime = ui->chkPKDateIncTime->isChecked();
      r->recordsPerDay = ui->txtPKDatePerDay->text();
    }
  } else if (ui->btnReadFile->isChecked()) {
    const QString file = ui->txtFileName->text().trimmed();
    QString text;
    if (file.isEmpty())
      text = QStringLiteral("Please specify the name of the input file");
    else if (!QFileInfo::exists(file))
      text = QStringLiteral("File ") + file + QStringLiteral(" does not exist");
    if (!text.isEmpty()) {
      ShowError(text);
      ui->txtFileName->setFocus();
      return false;
    }
    // Only whether the token number is present is checked here; the key filter already restricts
    // the edit to digits.
    if (ui->txtFileTokenNum->text().trimmed().isEmpty()) {
      ShowError(QStringLiteral("Please specify the token number"));
      ui->txtFileTokenNum->setFocus();
      return false;
    }
    r->method = MethodTextFile;
    r->inputFile = file;
    r->tokenNumber = ui->txtFileTokenNum->text();
    r->sequentialRead = ui->rdbSequencialRead->isChecked();
    r->cacheCount = ui->txtFileNumCache->text();
    r->percentPerGroup = ui->txtFilePercentCache->text();
  } else if (ui->btnReadTable->isChecked()) {
    QString owner, name;
    // A table name that cannot be resolved keeps the previous method and stops the save.
    if (!sourceTable(owner, name))
      return false;
    r->method = MethodTable;
    r->sourceOwner = owner;
    r->sourceTable = name;
    r->sourceColumn = ui->txtFieldName->text();
    r->cacheCount = ui->txtTableNumCache->text();
    r->percentPerGroup = ui->txtTablePercentCache->text();
  }
  bool ok = false;
  const QString percent = ui->txtPercentNull->text();
  // Checked last, for every method. Empty text fails toInt, and the message then shows ''.
  const int value = percent.toInt(&ok);
  if (!ok) {
    ShowInfo(u'\'' + percent + QStringLiteral("' is not a valid integer value") +
             QStringLiteral("; You entered an invalid value for Percentage of NULL Data"));
    return false;
  }
  // A failed percentage check returns after the method fields above are already written into the
  // rule.
  r->nullPercent = value;
  return true;
}

// ---- Options, summary, run ------------------------------------------------------------------------

void TfrmTestData::showOptions() {
  ui->txtNumRecords->setText(m_options.records);
  ui->chkTransaction->setChecked(m_options.useTransaction);
  ui->chkAutoCommit->setChecked(m_options.autoCommit);
  ui->chkAutoRollback->setChecked(m_options.autoRollback);
  ui->chkRunIntermQuery->setChecked(m_options.runInterimQuery);
  ui->txtInterval->setText(m_options.interval);
  ui->txtInterimSQL->setText(m_options.interimSQL);
  // The enable states are refreshed by hand, since setChecked emits no clicked signal.
  chkTransactionClick();
  chkRunIntermQueryClick();
}

void TfrmTestData::saveOptions() {
  // The record count stays text here. WndProc parses it when progress comes in.
  m_options.records = ui->txtNumRecords->text();
  m_options.useTransaction = ui->chkTransaction->isChecked();
  m_options.autoCommit = ui->chkAutoCommit->isChecked();
  m_options.autoRollback = ui->chkAutoRollback->isChecked();
  m_options.runInterimQuery = ui->chkRunIntermQuery->isChecked();
  m_options.interval = ui->txtInterval->text();
  m_options.interimSQL = ui->txtInterimSQL->text();
  // A template read on the first page named its own table.
  m_options.table = m_table;
  m_options.tableOwner = m_owner;
  m_options.tableName = m_name;
}

void TfrmTestData::chkTransactionClick() {
  const bool on = ui->chkTransaction->isChecked();
  ui->chkAutoCommit->setEnabled(on);
  ui->chkAutoRollback->setEnabled(on);
}

void TfrmTestData::chkRunIntermQueryClick() {
  const bool on = ui->chkRunIntermQuery->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(ui->lblInterval), static_cast<QWidget*>(ui->txtInterval),
                     static_cast<QWidget*>(ui->lblInterimSQL), static_cast<QWidget*>(ui->txtInterimSQL)})
    w->setEnabled(on);
}

void TfrmTestData::fillSummary() {
  ui->memSummary->setPlainText(TestDataSummary(m_table, m_rules, m_options).join(u'\n'));
}

void TfrmTestData::btnRunOnlyClick() {
  // A template name is asked for only when Run Only is not chosen.
  const bool named = !ui->btnRunOnly->isChecked();
  ui->lblSaveTemplate->setVisible(named);
  ui->txtSaveTemplate->setVisible(named);
  ui->btnBrowse2->setVisible(named);
}

void TfrmTestData::btnGenerateClick() {
  // m_engine exists only after the Template page was passed, and a second run cannot start while
  // one is going.
  if (m_running || !m_engine)
    return;
  const bool runOnly = ui->btnRunOnly->isChecked();
  const bool saveOnly = ui->btnSaveOnly->isChecked();
  bool saved = false;
  // Run Only needs no file: the run reads the rules the wizard holds.
  if (!runOnly) {
    const QString typed = ui->txtSaveTemplate->text().trimmed();
    if (typed.isEmpty()) {
      ShowError(QStringLiteral("Please specify the name of the template file"));
      ui->txtSaveTemplate->setFocus();
      return;
    }
    // The .tdt extension is added when missing. A result above 0 counts as saved.
    saved = m_engine->saveTemplate(EnsureExtension(typed, QStringLiteral("tdt"))) > 0;
  }
  // Run and Save starts the run whether or not the save succeeded; saved only decides the message
  // for Save Only.
  if (!saveOnly) {
    m_engine->setStop(false);
    m_startTime = QDateTime::currentDateTime();
    // The controls are locked before the worker is created, so nothing can change the shared rules
    // while the run uses them.
    setRunning(true);
    m_thread = new TGenDataThread(m_engine.get());
    // runEnded is the only place that clears m_thread and unlocks the controls.
    connect(m_thread, &TGenDataThread::runEnded, this, &TfrmTestData::runEnded);
  } else if (saved) {
    ShowInfo(QStringLiteral("Template file successfully saved. You may run the data transfer at a later time."));
  }
}

void TfrmTestData::btnCancelClick() {
  // Only asks the engine to stop; the controls stay locked until runEnded arrives.
  if (m_engine)
    m_engine->setStop(true);
}

void TfrmTestData::setRunning(bool on) {
  m_running = on;
  if (on) {
    m_heldControls.clear();
    for (QWidget* w : findChildren<QWidget*>()) {
      // Cancel stays usable. Widgets already disabled on their own are skipped, so unlocking
      // leaves them disabled.
      if (w == ui->btnCancel || w->testAttribute(Qt::WA_ForceDisabled))
        continue;
      // Only controls the user can act on are locked: buttons, edits, combo boxes, and scroll
      // areas such as lists and the SQL editor.
      if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
          qobject_cast<QAbstractScrollArea*>(w)) {
        m_heldControls << w;
        w->setEnabled(false);
      }
    }
  } else {
    // QPointer skips any control deleted during the run. Only the controls locked here are enabled
    // again.
    for (const QPointer<QWidget>& w : std::as_const(m_heldControls))
      if (w)
        w->setEnabled(true);
    m_heldControls.clear();
  }
}

void TfrmTestData::runEnded() {
  // Clearing this ends the destructor's wait loop.
  m_thread = nullptr;
  setRunning(false);
  if (m_closePending) {
    m_closePending = false;
    // A close asked for during the run happens now, with the result it asked for. QDialog::done is
    // called directly, since m_running is already false.
    QDialog::done(m_closeResult);
  }
}

// ---- Closing --------------------------------------------------------------------------------------

void TfrmTestData::reject() { done(QDialog::Rejected); }

void TfrmTestData::done(int result) {
  // Closing waits for a run: the wizard closes once the run has ended.
  if (m_running) {
    m_closePending = true;
    m_closeResult = result;
    return;
  }
  QDialog::done(result);
}

void TfrmTestData::closeEvent(QCloseEvent* e) {
  // The window's close button is ignored during a run, but the close is remembered as Rejected and
  // carried out in runEnded.
  if (m_running) {
    m_closePending = true;
    m_closeResult = QDialog::Rejected;
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

// ---- Key filters ----------------------------------------------------------------------------------

bool TfrmTestData::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    const QString text = static_cast<QKeyEvent*>(e)->text();
    // Only printable single-character input is filtered. Backspace, Delete, arrows and other keys
    // with empty or control text pass.
    if (edit && text.size() == 1 && text.at(0) > u' ') {
      const QChar c = text.at(0);
      // Any printable character that is not 0 to 9 is swallowed.
      if (!IsDigit(c))
        return true;
      const bool percentage = edit == ui->txtFilePercentCache || edit == ui->txtTablePercentCache;
      // The percentage edits take no further character once they hold three, which keeps them to
      // at most 100-style three-digit values.
      if (percentage && edit->text().size() > 2)
        return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}
