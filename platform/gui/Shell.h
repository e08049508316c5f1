#pragma once
// Opens a file with its associated application, or a URL in the user's browser or mail program.
// Every opening goes through one opener, the desktop's (QDesktopServices::openUrl); a test puts a
// scripted one in its place to see what is opened and to play a desktop that cannot open it.
#include <QString>
#include <QUrl>

#include <functional>

// pathOrUrl: a local path, or a URL with a scheme ("http://...", "mailto:..."). Returns whether
// the desktop accepted it (false when no launcher or browser could be started).
bool ShellOpen(const QString& pathOrUrl);

// What ShellOpen hands its URL to; an empty one restores the desktop's. Returns the opener in
// force before. GUI thread only.
using TShellOpener = std::function<bool(const QUrl&)>;
TShellOpener SetShellOpener(TShellOpener opener);
