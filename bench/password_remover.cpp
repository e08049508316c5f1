// Password remover benchmark: how long RemovePasswordAttributes takes on connection strings of
// 100 KB to 10 MB, of plain attributes, of braced values, and of braces that are never closed
// (each such brace once made the remover look to the end of the text). The time per byte should
// stay the same as the text grows.
//
//   build/bench/bench_password_remover
#include "core/Todbc.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

QString build(qsizetype bytes, const QString& attribute) {
  QString s;
  for (int i = 0; s.size() < bytes; ++i)
    s += attribute.arg(i) + QStringLiteral(";PWD=s;");
  return s;
}

void measure(const char* what, const QString& text) {
  QElapsedTimer t;
  t.start();
  const QString out = RemovePasswordAttributes(text);
  const double ms = double(t.nsecsElapsed()) / 1e6;
  std::printf("%-28s %8.1f KB %10.2f ms %8.1f ns/byte (%lld bytes kept)\n", what, double(text.size()) / 1e3, ms,
              text.isEmpty() ? 0.0 : ms * 1e6 / double(text.size()), static_cast<long long>(out.size()));
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  for (qsizetype kb : {100, 1000, 10000}) {
    measure("plain values", build(kb * 1000, QStringLiteral("Key%1=value")));
    measure("braced values", build(kb * 1000, QStringLiteral("Key%1={a;b}}c}")));
    measure("braces never closed", build(kb * 1000, QStringLiteral("Key%1={v")));
  }
  return 0;
}
