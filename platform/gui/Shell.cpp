/*
 * Opens a path or URL through one replaceable opener, held in a function-local static that
 * SetShellOpener swaps and returns. ShellOpen trims the text, reads it as a URL or a local path,
 * and uses QDesktopServices when no opener is set.
 */
#include "platform/gui/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QRegularExpression>

namespace {

TShellOpener& opener() {
  static TShellOpener current;
  return current;
}

} // namespace

TShellOpener SetShellOpener(TShellOpener replacement) {
  TShellOpener before = std::move(opener());
  opener() = std::move(replacement);
  return before;
}

bool ShellOpen(const QString& pathOrUrl) {
  const QString s = pathOrUrl.trimmed();
  if (s.isEmpty())
    return false;
  // A scheme of two or more letters makes a URL; anything else is a path.
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  QUrl url;
  if (scheme.match(s).hasMatch() && !QDir::isAbsolutePath(s))
    url = QUrl(s, QUrl::StrictMode);
  else
    url = QUrl::fromLocalFile(QDir(s).absolutePath());
  if (!url.isValid())
    return false;
  if (opener())
    return opener()(url);
  return QDesktopServices::openUrl(url);
}
