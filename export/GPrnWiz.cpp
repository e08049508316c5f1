/*
 * Fills the result print options dialog from KorvelConfiguration when it is built and lets a font
 * be picked through the font prompt. On OK it parses the maximum width first, then writes the
 * font, width, alternate colour and SQL choices back to the configuration and keeps the title for
 * the caller. The font is held in fontName and fontSize between these steps, so a font picked
 * before Cancel never reaches the configuration.
 */
#include "export/GPrnWiz.h"

#include "core/Glob.h"
#include "export/Kvlcfg.h"
#include "platform/Prompts.h"
#include "ui_GPrnWiz.h"

#include <QLocale>

#include <cmath>

TfrmGridPrintWizard::TfrmGridPrintWizard(QWidget* owner) : QDialog(owner), ui(new Ui::TfrmGridPrintWizard) {
  ui->setupUi(this);
  // Fixes the dialog at the size setupUi gave it, so it cannot be resized.
  setFixedSize(size());
  connect(ui->btnFontBrowse, &QToolButton::clicked, this, &TfrmGridPrintWizard::btnFontBrowseClick);
  connect(ui->btnOk, &QPushButton::clicked, this, &TfrmGridPrintWizard::btnOkClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Runs after the connections are made, loading the stored options into the controls.
  FormCreate();
}

TfrmGridPrintWizard::~TfrmGridPrintWizard() { delete ui; }

void TfrmGridPrintWizard::FormCreate() {
  const KorvelConfiguration& config = KorvelConfiguration::getInstance();
  fontName = config.getFontName();
  fontSize = config.getFontSize();
  ShowFont();
  ui->txtMaxWidth->setText(KorvelConfiguration::FloatText(float(config.getMaxColWidth())));
  ui->chkAltText->setChecked(config.getAlternateColor());
  ui->chkPrintSQL->setChecked(config.getPrintSQL());
  // The title is not stored, so every showing starts with an empty one.
  ui->txtTitle->clear();
}

void TfrmGridPrintWizard::ShowFont() {
  ui->lblFontName->setText(fontName + QStringLiteral(" (") + QString::number(fontSize) + u')');
}

void TfrmGridPrintWizard::btnFontBrowseClick() {
  TFontChoice font;
  font.Name = fontName;
  font.Size = fontSize;
  // A cancelled font prompt leaves the current font and its label as they were.
  if (!PromptFont(font, this))
    return;
  fontName = font.Name;
  fontSize = font.Size;
  ShowFont();
}

bool TfrmGridPrintWizard::ParseMaxWidth(const QString& text, float& inches) {
  const QString t = text.trimmed();
  bool ok = false;
  // The C locale is tried first so that "1.5" reads under any system locale; only if that fails is
  // the system locale tried, so "1,5" reads as 1.5 where the comma is the decimal separator.
  double value = QLocale::c().toDouble(t, &ok);
  if (!ok)
    value = QLocale::system().toDouble(t, &ok);
  // The float test also rejects a positive double too small for a float, such as 1e-50, which
  // would become 0.
  if (!ok || !std::isfinite(value) || value <= 0 || float(value) <= 0)
    return false;
  inches = float(value);
  return true;
}

void TfrmGridPrintWizard::btnOkClick() {
  float width = 0;
  if (!ParseMaxWidth(ui->txtMaxWidth->text(), width)) {
    ShowError(QStringLiteral("Please enter the maximum column width as a number of inches greater than 0."));
    ui->txtMaxWidth->setFocus();
    ui->txtMaxWidth->selectAll();
    return;
  }
  KorvelConfiguration& config = KorvelConfiguration::getInstance();
  // Reached only with a valid width, so a bad width stores none of the options.
  config.setFontName(fontName);
  config.setFontSize(fontSize);
  config.setMaxColWidth(width);
  config.setAlternateColor(ui->chkAltText->isChecked());
  config.setPrintSQL(ui->chkPrintSQL->isChecked());
  title = ui->txtTitle->text();
  accept();
}
