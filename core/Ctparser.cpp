#include "core/Ctparser.h"

#include "core/Contalgo.h"
#include "core/Dbplugin.h"
#include "core/Glob.h"

#include <QList>
#include <exception>

QString ApplyCodeTemplates(const QString& statement, TDBPlugin* plugin) {
  if (!plugin)
    return statement;
  try {
    const QString trimmed = statement.trimmed();
    const QString upper = trimmed.toUpper();
    for (const TCodeTemplate* t : plugin->getCodeTemplates()) {
      TStringTokenizer pattern(t->lookFor);
      if (pattern.countTokens() == 0)
        continue;
      if (!upper.startsWith(pattern.tokenAt(0).toUpper()))
        continue;
      return SubstituteCodeTemplate(trimmed, t->lookFor, t->replaceWith, t->numParams, t->caseSensitive);
    }
  } catch (const Exception& e) {
    DebugLog(e.Message);
  } catch (const std::exception& e) {
    DebugLog(QString::fromUtf8(e.what()));
  }
  return statement;
}

QString SubstituteCodeTemplate(const QString& statement, const QString& lookFor, const QString& replaceWith,
                               int numParams, bool caseSensitive) {
  TStringTokenizer words(statement);
  TStringTokenizer pattern(lookFor);
  if (words.countTokens() != pattern.countTokens()) {
    DebugLog(QStringLiteral("Wanted to replace code with a custom template but the number of tokens were not "
                            "same. Orginal String = ") +
             statement + QStringLiteral(": LookFor = ") + lookFor);
    return statement;
  }
  struct TBinding {
    QString name;
    QString value;
  };
  QList<TBinding> bound;
  const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
  for (int i = 0; i < pattern.countTokens(); ++i) {
    const QString want = pattern.tokenAt(i);
    const QString got = words.tokenAt(i);
    if (QString::compare(want, got, cs) == 0)
      continue;
    if (want.startsWith(u'$')) {
      bound << TBinding{want, got};
      continue;
    }
    DebugLog(QStringLiteral("The first character for paramter is not a $ sign. Korvel considers this to be an "
                            "error and will not modify the SQL query"));
    return statement;
  }
  QString result = replaceWith;
  for (const TBinding& b : bound)
    result = ReplaceFirst(result, b.name, b.value);
  return result;
}
