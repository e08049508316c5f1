// Script splitting benchmark: how long cutting a script into its statements takes, the way a run
// cuts it (TStatementSplitter, used by the query window's run and the unattended script run), for
// a script of 8,000 statements and for a script of about 100 MB, with the terminator on its own
// line and inside the lines. Each statement holds a literal, an escape literal, a dollar-quoted
// body and comments, so that the lexer does its whole work. Then scripts of 5,000, 20,000 and
// 40,000 plain statements "select 1" (a line of code without quotes or comments, GO on the next
// line): time per statement stays the same whatever the count. Also prints the one-call splitter
// (SplitAtTerminatorLine) on the 8,000 statements for comparison: it copies the rest of the
// script at every call, so its time grows with the square of the script.
//
//   build/bench/bench_script_split [megabytes]
#include "core/Glob.h"
#include "core/SqlScript.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const QString Statement = QStringLiteral(
    "insert into t (id, note, esc, body) -- it's a comment\n"
    "values (%1, 'it''s -- no comment', E'x\\'y GO', $b$ /* GO */ $b$) /* block\ncomment */\n");

// A script of statements until it holds count statements or reaches bytes characters.
QString makeScript(int count, qsizetype bytes, bool terminatorOnNewLine) {
  QString script;
  for (int i = 0; (count <= 0 || i < count) && (bytes <= 0 || script.size() < bytes); ++i) {
    script += Statement.arg(i);
    script += terminatorOnNewLine ? QStringLiteral("GO\n") : QStringLiteral(" GO ");
  }
  return script;
}

void measure(const char* what, const QString& script, bool onNewLine) {
  QElapsedTimer t;
  t.start();
  TStatementSplitter splitter(script, QStringLiteral("GO"), onNewLine, false);
  qsizetype statements = 0, chars = 0;
  for (QString s; splitter.next(s);) {
    ++statements;
    chars += s.size();
  }
  const double ms = double(t.nsecsElapsed()) / 1e6;
  std::printf("%-44s %9.1f MB %9lld statements %10.1f ms %8.1f MB/s %8.3f us/statement\n", what,
              double(script.size()) / 1e6, static_cast<long long>(statements), ms,
              ms > 0 ? double(script.size()) / 1e3 / ms : 0.0, statements > 0 ? ms * 1e3 / double(statements) : 0.0);
  if (chars == 0)
    std::printf("  (no text)\n");
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;

  for (int count : {5000, 20000, 40000}) {
    const QString plain = QStringLiteral("select 1\nGO\n").repeated(count);
    for (bool onNewLine : {true, false})
      measure(qPrintable(QStringLiteral("%1 plain statements, %2").arg(count).arg(onNewLine ? "terminator line" : "terminator word")),
              plain, onNewLine);
  }

  for (bool onNewLine : {true, false}) {
    const char* how = onNewLine ? "terminator on its own line" : "terminator inside the lines";
    const QString small = makeScript(8000, 0, onNewLine);
    measure(qPrintable(QStringLiteral("8,000 statements, %1").arg(QLatin1String(how))), small, onNewLine);
    const QString big = makeScript(0, qsizetype(megabytes) * 1000 * 1000, onNewLine);
    measure(qPrintable(QStringLiteral("%1 MB script, %2").arg(megabytes).arg(QLatin1String(how))), big, onNewLine);
  }
  // One statement of the whole size, without any terminator.
  QString one = makeScript(0, qsizetype(megabytes) * 1000 * 1000, true);
  one.replace(QStringLiteral("GO\n"), QStringLiteral("\n"));
  measure(qPrintable(QStringLiteral("%1 MB script without a terminator").arg(megabytes)), one, true);

  // The one-call splitter, as the callers' loop used it.
  Settings().QueryTerminator = QStringLiteral("GO");
  QString rest = makeScript(8000, 0, true);
  const double size = double(rest.size());
  QElapsedTimer t;
  t.start();
  int statements = 0;
  for (;;) {
    const QString s = SplitAtTerminatorLine(rest, false);
    if (s.isEmpty() && rest.isEmpty())
      break;
    if (!s.trimmed().isEmpty())
      ++statements;
  }
  std::printf("%-44s %9.1f MB %9d statements %10.1f ms\n", "8,000 statements, one call at a time", size / 1e6,
              statements, double(t.nsecsElapsed()) / 1e6);
  return 0;
}
