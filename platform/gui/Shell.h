#pragma once
// Opens a file with its associated application, or a URL in the user's browser or mail program.
#include <QString>

// pathOrUrl: a local path, or a URL with a scheme ("http://...", "mailto:..."). Returns whether
// the desktop accepted it.
bool ShellOpen(const QString& pathOrUrl);
