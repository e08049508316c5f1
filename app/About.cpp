/*
 * Builds the About dialog and, alongside it, the shared SQL editing setup. The constructor sizes
 * the product label, turns the web label into a link through the event filter, paints the banner
 * and reads the version. It also creates the parser parMain and the hidden editor synHTML before
 * FormCreate, because LoadEditorSettings uses parMain. LoadEditorSettings fills the global editor
 * settings from the settings file, or from first-run defaults, and hands the styles to parMain.
 * FormCreate then registers an HTML scheme source that falls back to the built-in scheme once
 * parMain is gone.
 */
#include "app/About.h"
#include "ui_About.h"

#include "app/Confedit.h"
#include "app/PConfig.h"
#include "core/Glob.h"
#include "platform/Paths.h"
#include "platform/gui/Shell.h"

#include <Qsci/qsciscintilla.h>

#include <QCoreApplication>
#include <QFile>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>

TfrmAbout* frmAbout = nullptr;

TfrmAbout::TfrmAbout(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmAbout) {
  ui->setupUi(this);
  // Only a title and a close button; the fixed-size hint goes with the size constraint set at the
  // end of the constructor.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  QFont big = ui->lblProduct->font();
  // A font of 8 pt (or an unset size of -1) becomes 9 * 2 + 4 = 22 pt; a font of 10 pt becomes 24
  // pt.
  big.setPointSize(qMax(big.pointSize(), 9) * 2 + 4);
  big.setBold(true);
  big.setItalic(true);
  ui->lblProduct->setFont(big);
  ui->lblWeb->setText(WebAddress());
  ui->lblWeb->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
  ui->lblWeb->installEventFilter(this);
  connect(ui->btnOk, &QPushButton::clicked, this, &TfrmAbout::btnOkClick);

  // Must exist before FormCreate, which reaches LoadEditorSettings and its use of parMain.
  parMain = new TEasyEditorParser(this);
  parMain->setObjectName(QStringLiteral("parMain"));
  synHTML = new QsciScintilla(this);
  synHTML->setObjectName(QStringLiteral("synHTML"));
  synHTML->hide();
  PaintBanner();
  FormCreate();
  // Set after the banner and the version text are in place, so the dialog keeps the size those
  // contents need.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

TfrmAbout::~TfrmAbout() { delete ui; }

QString TfrmAbout::WebAddress() { return QStringLiteral("https://www.orvan.example/korvel/"); }

void TfrmAbout::FormCreate() {
  char buffer[260] = {0};
  // A result of 0 or less leaves the label reading just "Version ".
  const int n = GetVersionString(QCoreApplication::applicationFilePath(), QStringLiteral("FileVersion"), buffer,
                                 int(sizeof buffer));
  ui->lblVersion->setText(QStringLiteral("Version ") + (n > 0 ? QString::fromLatin1(buffer) : QString()));
  LoadEditorSettings();
  // The hidden scratch editor is a SQL editor like any other.
  ConfigureSQLEditor(synHTML);
  // SQL written into reports as HTML follows the shared scheme while this form lives.
  QPointer<TEasyEditorParser> parser = parMain;
  SetSqlHtmlSchemeSource([parser] { return parser ? parser->HtmlScheme() : TSqlHtmlScheme::BuiltIn(); });
}

void TfrmAbout::LoadEditorSettings() {
  SettingsFileName = ReadSetting(QStringLiteral("EditorSettingsFile45"), QString());
  // With no stored name, the file is placed in the writable folder and its name is written back,
  // so later runs read the same path.
  if (SettingsFileName.isEmpty()) {
    const QString folder = WritableDir();
    DebugLog(QStringLiteral("Setting file name in registry for EditorSettingsFile45 node is null. Will look in ") +
             folder + QStringLiteral(" folder"));
    SettingsFileName = folder + QStringLiteral("EditorSettings45.cfg");
    WriteSetting(QStringLiteral("EditorSettingsFile45"), SettingsFileName);
  }
  // Checked before anything is loaded: a missing file means nothing is read and the first-run
  // colours and line numbers below are applied.
  const bool firstRun = !QFile::exists(SettingsFileName);
  DebugLog(QStringLiteral("Using Editor Settings file at: ") + SettingsFileName);

  StoreSettingsToRegistry = false;
  parMain->SetUseGlobalSettings(true);
  TEasyEditSettings& g = EasyEditSettings();
  if (!firstRun)
    g.LoadFromFile(SettingsFileName);

  if (firstRun) {
    if (TEditorStyle* s = g.FindStyle(QStringLiteral("tresword")))
      s->FontColor = QColor(0, 0, 0xff);
    if (TEditorStyle* s = g.FindStyle(QStringLiteral("tnone")))
      s->FontColor = QColor(0xff, 0, 0);
    if (TEditorStyle* s = g.FindStyle(QStringLiteral("tscalerfunc")))
      s->FontColor = QColor(0, 0x80, 0x80);
    if (TEditorStyle* s = g.FindStyle(QStringLiteral("tcomment"))) {
      s->FontColor = QColor(0, 0x80, 0);
      s->Bold = false;
      s->Italic = true;
      s->Underline = false;
    }
    if (TEditorStyle* s = g.FindStyle(QStringLiteral("tparam"))) {
      s->FontColor = QColor(0x80, 0, 0x80);
      s->Bold = true;
      s->Italic = false;
      s->Underline = false;
    }
  }
  // Descriptions are set on every run, over whatever the file held; a name with no matching style
  // is skipped.
  static const struct {
    const char* name;
    const char* description;
  } descriptions[] = {
      {"tnone", "Symbols"},         {"tstring", "Strings"},          {"tcomment", "Comments"},
      {"tident", "Identifiers"},    {"tinteger", "Integers"},        {"tresword", "Reserve words"},
      {"tparam", "Parameters"},     {"tscalerfunc", "Scalar Functions"},
  };
  for (const auto& d : descriptions)
    if (TEditorStyle* s = g.FindStyle(QString::fromLatin1(d.name)))
      s->Description = QString::fromLatin1(d.description);
  // Comes after the colours and descriptions are set, so the parser takes the finished styles.
  parMain->TakeGlobalStyles();

  // These options are forced on every run, whatever the file says; the line-number defaults below
  // apply only on the first run, so a saved choice survives.
  g.SourceOptions.insert(srAllowUndo);
  g.SourceOptions.remove(srBeyondEol);
  g.SourceOptions.insert(srMoveDownAtLineEnd);
  g.SourceOptions.insert(srMoveUpAtLineBegin);
  g.Options.insert(eoShowScrollHint);
  if (firstRun) {
    g.LineNumbersVisible = true;
    g.LineNumbersStart = 1;
    g.LineNumbersOnGutter = true;
  }
  g.Apply();
}

void TfrmAbout::btnOkClick() { accept(); }

void TfrmAbout::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centred on the screen.
  if (QScreen* s = screen()) {
    // The frame geometry includes the window frame, so the whole window is centred on the screen's
    // available area on every show.
    QRect r = frameGeometry();
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
  }
}

void TfrmAbout::lblWebClick() { ShellOpen(WebAddress()); }

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->lblWeb) {
    // The press is swallowed and the label greys as feedback; the link only opens on release.
    if (event->type() == QEvent::MouseButtonPress) {
      ui->lblWeb->setStyleSheet(QStringLiteral("color: grey; text-decoration: underline;"));
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      ui->lblWeb->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
      // Releasing outside the label cancels the click, as with a button.
      if (ui->lblWeb->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
        lblWebClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmAbout::PaintBanner() {
  // A calm band with a small database drum at its left.
  const QSize size(420, 72);
  QPixmap pix(size);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  // The horizontal gradient runs from the left edge to the right edge of the 420-pixel band.
  QLinearGradient g(0, 0, size.width(), 0);
  g.setColorAt(0, QColor(0x1f, 0x3a, 0x5f));
  g.setColorAt(1, QColor(0x4a, 0x7f, 0xb5));
  p.fillRect(pix.rect(), g);
  const QRectF drum(24, 14, 40, 44);
  p.setPen(QPen(QColor(0xe8, 0xf0, 0xf8), 2));
  p.setBrush(QColor(0x2f, 0x5d, 0x8c));
  QPainterPath body;
  body.moveTo(drum.left(), drum.top() + 6);
  body.lineTo(drum.left(), drum.bottom() - 6);
  // QPainterPath::arcTo takes plain degrees; the drawArc calls below take sixteenths of a degree,
  // hence 180 * 16.
  body.arcTo(QRectF(drum.left(), drum.bottom() - 12, drum.width(), 12), 180, 180);
  body.lineTo(drum.right(), drum.top() + 6);
  p.drawPath(body);
  // The top ellipse is drawn after the body so that it covers the body's upper edge; the two arcs
  // 14 and 26 pixels down draw the drum's bands.
  p.drawEllipse(QRectF(drum.left(), drum.top(), drum.width(), 12));
  p.drawArc(QRectF(drum.left(), drum.top() + 14, drum.width(), 12), 180 * 16, 180 * 16);
  p.drawArc(QRectF(drum.left(), drum.top() + 26, drum.width(), 12), 180 * 16, 180 * 16);
  // The painter is ended before the pixmap is handed to the label.
  p.end();
  ui->imgBanner->setPixmap(pix);
}
