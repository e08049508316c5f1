#pragma once
// A symbolic link planted at an output path: the link names a file elsewhere that holds known bytes
// with mode 0644. Every writer that takes a path from the user is tried with one (a result file, a
// saved page, a workbook, a template, a report, a log), and must refuse the path: the link stays a
// link and the file it names keeps its bytes and its mode.
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/stat.h>

namespace planted {

class TPlantedLink {
public:
  static constexpr const char* TargetBytes = "the file a planted link names\n";

  // Replaces whatever is at path by a link to a fresh file in a folder of its own.
  explicit TPlantedLink(const QString& path) : m_path(path) {
    m_target = NewTmpDir(QStringLiteral("linktarget")) + QStringLiteral("/victim.txt");
    WriteTestFile(m_target, TargetBytes);
    ::chmod(QFile::encodeName(m_target).constData(), 0644);
    QFile::remove(path);
    m_planted = QFile::link(m_target, path);
  }

  bool Planted() const { return m_planted; }
  QString Path() const { return m_path; }
  QString Target() const { return m_target; }

  // "" when the link is still a link to the untouched file; else what a writer did to it.
  QString Damage() const {
    if (!QFileInfo(m_path).isSymLink())
      return QStringLiteral("the link at %1 was replaced").arg(m_path);
    if (ReadTestFile(m_target) != TargetBytes)
      return QStringLiteral("the file the link names was written");
    if (FileMode(m_target) != 0644)
      return QStringLiteral("the mode of the file the link names became %1").arg(FileMode(m_target), 0, 8);
    return QString();
  }

private:
  QString m_path;
  QString m_target;
  bool m_planted = false;
};

} // namespace planted
