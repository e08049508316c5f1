#include "core/Ctparser.h"

#include "core/Contalgo.h"
#include "core/Dbplugin.h"
#include "core/Glob.h"
#include "core/SqlLexer.h"

#include <QList>
#include <exception>

namespace {

struct TBinding {
  QString name; // the "$" token as the look-for text writes it
  QString value;
};

// Whether the bound name stands whole at position i of text: it is there and, when it ends in a
// name character, no name character follows it.
bool nameAt(QStringView text, qsizetype i, const QString& name) {
  if (!text.mid(i).startsWith(name))
    return false;
  const qsizetype after = i + name.size();
  return !(IsSqlNameChar(name.back()) && after < text.size() && IsSqlNameChar(text[after]));
}

// The replacement text with the bindings put in place, in one pass over it: each whole "$name"
// (the longest bound name that stands there) takes the next binding of that name not used yet,
// so that "$t" never touches "$tab" and a value is never searched for names again. A name in a
// literal or quoted name of the replacement takes the value escaped for it; a comment holds no
// names. False when a value cannot stand where its name is.
bool PutParameters(const QString& replaceWith, const QList<TBinding>& bound, TSqlLexOptions options, QString& result) {
  QList<bool> used(bound.size(), false);
  result.clear();
  result.reserve(replaceWith.size());
  const QStringView text(replaceWith);
  TSqlLexer lexer(text, 0, options);
  TSqlPart part;
  while (lexer.next(part)) {
    if (part.isComment()) {
      result += text.mid(part.begin, part.end - part.begin);
      continue;
    }
    const qsizetype from = part.isCode() ? part.begin : part.bodyBegin;
    const qsizetype to = part.isCode() ? part.end : part.bodyEnd;
    result += text.mid(part.begin, from - part.begin);
    const QStringView body = text.left(to);
    for (qsizetype i = from; i < to;) {
      int best = -1;
      if (text[i] == u'$') {
        for (int b = 0; b < bound.size(); ++b) {
          if (used.at(b) || (best >= 0 && bound.at(b).name.size() <= bound.at(best).name.size()))
            continue;
          if (nameAt(body, i, bound.at(b).name))
            best = b;
        }
      }
      if (best < 0) {
        result += text[i++];
        continue;
      }
      used[best] = true;
      QString value = bound.at(best).value;
      if (!part.isCode() && !EscapeInsidePart(text, part, value))
        return false;
      result += value;
      i += bound.at(best).name.size();
    }
    result += text.mid(to, part.end - to);
  }
  return true;
}

} // namespace

QString ApplyCodeTemplates(const QString& statement, TDBPlugin* plugin, TSqlLexOptions options) {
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
      return SubstituteCodeTemplate(trimmed, t->lookFor, t->replaceWith, t->numParams, t->caseSensitive, options);
    }
  } catch (const Exception& e) {
    DebugLog(e.Message);
  } catch (const std::exception& e) {
    DebugLog(QString::fromUtf8(e.what()));
  }
  return statement;
}

QString SubstituteCodeTemplate(const QString& statement, const QString& lookFor, const QString& replaceWith,
                               int numParams, bool caseSensitive, TSqlLexOptions options) {
  TStringTokenizer words(statement);
  TStringTokenizer pattern(lookFor);
  if (words.countTokens() != pattern.countTokens()) {
    DebugLog(QStringLiteral("Wanted to replace code with a custom template but the number of tokens were not "
                            "same. Orginal String = ") +
             statement + QStringLiteral(": LookFor = ") + lookFor);
    return statement;
  }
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
  QString result;
  if (!PutParameters(replaceWith, bound, options, result)) {
    DebugLog(QStringLiteral("A value of the statement cannot stand where the code template puts it. Orginal String = ") +
             statement);
    return statement;
  }
  return result;
}
