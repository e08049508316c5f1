/*
 * Each getter reads its named value through ReadSetting with a text default and converts it,
 * falling back to the same default when the text does not convert. Each setter turns its value
 * into text and hands it to WriteSetting straight away. The single instance is created on first
 * use and is shared by every caller.
 */
#include "export/Kvlcfg.h"

#include "core/Glob.h"

#include <QLocale>

namespace {

const QString AlternateColorValue = QStringLiteral("GPAlternateColor");
const QString FontNameValue = QStringLiteral("GPFontName");
const QString FontSizeValue = QStringLiteral("GPFontSize");
const QString MaxColWidthValue = QStringLiteral("GPMaxColWidth");
const QString PrintSQLValue = QStringLiteral("GPPrintSQL");

QString FlagText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

KorvelConfiguration& KorvelConfiguration::getInstance() {
  static KorvelConfiguration* instance = new KorvelConfiguration; // never freed, as the settings store
  return *instance;
}

bool KorvelConfiguration::getAlternateColor() const {
  // Only the exact text "true" counts as on, so "True" or "1" reads as off. A missing value falls
  // back to the "true" default.
  return ReadSetting(AlternateColorValue, QStringLiteral("true")) == QLatin1String("true");
}

QString KorvelConfiguration::getFontName() const { return ReadSetting(FontNameValue, QStringLiteral("Arial")); }

// The text is trimmed first, so " 12 " reads as 12. Text that does not convert falls back to 8,
// which is passed to StrToIntDef.
int KorvelConfiguration::getFontSize() const { return StrToIntDef(ReadSetting(FontSizeValue, QStringLiteral("8")).trimmed(), 8); }

double KorvelConfiguration::getMaxColWidth() const {
  bool ok = false;
  // Parsing with the C locale makes "2.5" read the same whatever the user's locale.
  const double value = QLocale::c().toDouble(ReadSetting(MaxColWidthValue, QStringLiteral("4.0")).trimmed(), &ok);
  return ok ? value : 4.0;
}

bool KorvelConfiguration::getPrintSQL() const {
  return ReadSetting(PrintSQLValue, QStringLiteral("true")) == QLatin1String("true");
}

void KorvelConfiguration::setAlternateColor(bool value) { WriteSetting(AlternateColorValue, FlagText(value)); }

void KorvelConfiguration::setFontName(const QString& value) { WriteSetting(FontNameValue, value); }

void KorvelConfiguration::setFontSize(int value) { WriteSetting(FontSizeValue, QString::number(value)); }

void KorvelConfiguration::setMaxColWidth(float value) { WriteSetting(MaxColWidthValue, FloatText(value)); }

void KorvelConfiguration::setPrintSQL(bool value) { WriteSetting(PrintSQLValue, FlagText(value)); }

// QString::number always uses a dot as the decimal separator, which matches the C-locale parse in
// getMaxColWidth.
QString KorvelConfiguration::FloatText(float value) { return QString::number(double(value), 'g', 15); }
