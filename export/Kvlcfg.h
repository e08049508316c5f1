#pragma once
// KorvelConfiguration: the options of result grid printing, kept in the program's settings
// (values "GPAlternateColor", "GPFontName", "GPFontSize", "GPMaxColWidth" and "GPPrintSQL" of the
// settings key). The process-wide instance is made on first use and lives to the end of the run.
//
// A value that is missing, empty or does not read as its type gives its default: alternate
// colours on, "Arial", 8 points, 4.0 inches, the SQL printed. Flags are true only for the exact
// text "true". Writes happen at once; a failed write is not reported. GUI thread.
#include <QString>

class KorvelConfiguration {
public:
  static KorvelConfiguration& getInstance();

  bool getAlternateColor() const;
  QString getFontName() const;
  int getFontSize() const;
  // Inches.
  double getMaxColWidth() const;
  bool getPrintSQL() const;

  void setAlternateColor(bool value);
  void setFontName(const QString& value);
  void setFontSize(int value);
  // Stored as the single-precision value in general notation with 15 significant digits:
  // 4 for 4.0, 2.5, 3.29999995231628 for 3.3.
  void setMaxColWidth(float value);
  void setPrintSQL(bool value);

  // The text the stored width is written as (also what the print dialog shows).
  static QString FloatText(float value);

private:
  KorvelConfiguration() = default;
};
