#pragma once
// The parameter dialog: before a query window runs its SQL, every parameter marker (the setting
// "ParamChar", default "::", followed by the parameter's name) is replaced by a value typed here,
// written between two copies of the quote of the chosen data type family. The window keeps the
// dialog, so names, values and families typed once are offered again in later runs.
#include "core/SqlLexer.h"
#include "core/Todbc.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace Ui {
class TfrmParam;
}

// One parameter, kept by the dialog across runs.
struct TSQLParam {
  QString name;
  QString value;
  int typeIndex = -1; // entry of the family list; -1 while none is chosen
  bool used = false;  // the current text holds the parameter's marker
};

// One entry of the family list: its label and the quote (the literal prefix of its type rows).
struct TParamFamily {
  QString label;
  QString quote;
};

class TfrmParam : public QDialog {
  Q_OBJECT
public:
  explicit TfrmParam(QWidget* owner = nullptr);
  ~TfrmParam() override;

  // The form's controls, named as its layout names them.
  Ui::TfrmParam* ui;

  // Replaces the markers of sqlText. Without markers returns true at once (nothing shown);
  // otherwise shows the dialog modally: true after OK with sqlText substituted, false after
  // Cancel with sqlText unchanged. options read the text as the connection's server reads it.
  bool Execute(QString& sqlText, const QList<TDBTypeInfo>& typeList, const QString& marker, TSqlLexOptions options = {});

  const QList<TSQLParam>& Params() const { return params; }
  const QList<TParamFamily>& Families() const { return families; }
  // The used parameters in list order (what lstMain lists).
  QList<int> ListedParams() const { return listed; }

  // ---- The rules, usable without the dialog
  // The parameter name right after position pos: the longest run before end (-1: the end of the
  // text) of the characters a name may hold (hyphen, full stop, slash, digits, capital letters,
  // underscore, grave accent, small letters). A comma ends a name.
  static QString NameAt(const QString& text, qsizetype pos, qsizetype end = -1);
  // The names of the markers in text, in order of first appearance, each once. A marker counts in
  // the code of the SQL only (read by the shared lexer, core/SqlLexer.h): not in a literal, a
  // quoted name or a comment, and not directly after a name character, a closing quote or a
  // closing bracket, where "::" is PostgreSQL's cast ('5'::int, x::text, (a+b)::numeric). A name
  // ends with the code it stands in. options read the text as the server does (its comments).
  static QStringList ScanNames(const QString& text, const QString& marker, TSqlLexOptions options = {});
  // One left-to-right pass: each marker (as ScanNames counts them) followed by a name that values
  // holds is replaced by that value; replaced text is not searched again, and a marker whose name
  // is not in values stays.
  static QString Substitute(const QString& text, const QString& marker, const QHash<QString, QString>& values,
                            TSqlLexOptions options = {});
  // The family list of a type list: rows whose searchable code is not 0, "Character" for the
  // character types, "Numeric" for the numeric ones, "Date time" for date and time (each label
  // once per literal prefix), the type name for any other type.
  static QList<TParamFamily> BuildFamilies(const QList<TDBTypeInfo>& typeList);
  // The value as it stands in the SQL: quote, value, quote; inside an apostrophe-quoted literal
  // the value's apostrophes are doubled.
  static QString QuoteValue(const QString& value, const QString& quote);

  // Handlers.
  void FormActivate();
  // Keeps what the boxes hold for the parameter they showed, then shows the selected one.
  void lstMainClick();
  // Stores the boxes as the value and family of the parameter they show.
  void txtPValueExit();
  // Enter (key Qt::Key_Return) or a typed character.
  void txtPValueKeyPress(const QString& typed, bool enter);
  void btnOkClick();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  int selectedParam() const;
  void showSelected();
  void fillFamilies();

  QString sqlText;
  QString marker;
  TSqlLexOptions lexOptions;
  QList<TSQLParam> params;
  QList<TDBTypeInfo> typeList;
  QList<TParamFamily> families;
  QList<int> listed;
  int shown = -1; // the parameter whose value and family the boxes show
};
