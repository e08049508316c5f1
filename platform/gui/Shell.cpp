#include "platform/gui/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QRegularExpression>
#include <QUrl>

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
  return QDesktopServices::openUrl(url);
}
