#include "platform/Files.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

int modeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0)
    return -1;
  return int(st.st_mode & 0777);
}

QByteArray contentOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Files left in a folder besides the expected ones (a temporary file that was not cleaned up).
QStringList entries(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot); }

TEST(Files, AtomicWriteReplacesWholeAndKeepsModes) {
  const QString d = NewTmpDir(QStringLiteral("w"));
  const QString f = d + QStringLiteral("/t.bin");
  QString error;
  ASSERT_TRUE(WriteFileAtomic(f, QByteArray(100000, 'x'), TFileAccess::Private, error)) << error.toStdString();
  EXPECT_EQ(modeOf(f), 0600);
  ASSERT_TRUE(WriteFileAtomic(f, "short", TFileAccess::Private, error));
  EXPECT_EQ(contentOf(f), QByteArray("short")) << "a rewrite leaves no tail of the longer file";
  const QString g = d + QStringLiteral("/pub.txt");
  ASSERT_TRUE(WriteFileAtomic(g, "p", TFileAccess::Public, error));
  EXPECT_EQ(modeOf(g) & 0600, 0600);
  EXPECT_EQ(modeOf(g) & 0022, 0) << "no group or world write";
  EXPECT_EQ(entries(d), (QStringList{QStringLiteral("pub.txt"), QStringLiteral("t.bin")}));
}

TEST(Files, PublicFilesTakeTheUmaskWhichIsNeverChanged) {
  const QString d = NewTmpDir(QStringLiteral("umask"));
  const mode_t old = ::umask(027);
  QString error;
  const bool written = WriteFileAtomic(d + QStringLiteral("/pub.txt"), "p", TFileAccess::Public, error);
  const mode_t during = ::umask(old);
  ASSERT_TRUE(written) << error.toStdString();
  EXPECT_EQ(modeOf(d + QStringLiteral("/pub.txt")), 0640);
  EXPECT_EQ(during, mode_t(027)) << "the process umask is left as it was";
}

TEST(Files, MakingAFilePrivateNeverFollowsALink) {
  const QString d = NewTmpDir(QStringLiteral("link"));
  const QString target = d + QStringLiteral("/target.txt");
  QString error;
  ASSERT_TRUE(WriteFileAtomic(target, "t", TFileAccess::Public, error));
  const int before = modeOf(target);
  ASSERT_TRUE(QFile::link(target, d + QStringLiteral("/log.txt")));
  EXPECT_FALSE(MakeFilePrivate(d + QStringLiteral("/log.txt")));
  EXPECT_EQ(modeOf(target), before);
  EXPECT_TRUE(MakeFilePrivate(target));
  EXPECT_EQ(modeOf(target), 0600);
}

TEST(Files, FailedWriteKeepsTheOldFileAndSaysWhy) {
  const QString d = NewTmpDir(QStringLiteral("f"));
  struct Case {
    const char* name;
    QString target;
  } cases[] = {
      {"missing folder", d + QStringLiteral("/no/such/x")},
      {"a folder", d},
      {"full device", QStringLiteral("/dev/full")},
      {"empty name", QString()},
  };
  for (const Case& c : cases) {
    QString error;
    EXPECT_FALSE(WriteFileAtomic(c.target, "data", TFileAccess::Private, error)) << c.name;
    EXPECT_FALSE(error.isEmpty()) << c.name;
  }
  EXPECT_TRUE(entries(d).isEmpty()) << "no temporary file is left behind";

  const QString kept = d + QStringLiteral("/kept.txt");
  QString error;
  ASSERT_TRUE(WriteFileAtomic(kept, "old", TFileAccess::Private, error));
  {
    TSafeFileWriter w;
    ASSERT_TRUE(w.open(kept, TFileAccess::Private));
    ASSERT_TRUE(w.write("new bytes"));
    // destroyed without commit: a stopped run
  }
  EXPECT_EQ(contentOf(kept), QByteArray("old"));
  EXPECT_EQ(entries(d), QStringList{QStringLiteral("kept.txt")});
}

TEST(Files, LimitedReadTakesRegularFilesUnderTheLimitOnly) {
  const QString d = NewTmpDir(QStringLiteral("r"));
  const QString f = d + QStringLiteral("/ten");
  QString error;
  ASSERT_TRUE(WriteFileAtomic(f, "0123456789", TFileAccess::Public, error));
  struct Case {
    const char* name;
    QString path;
    qint64 limit;
    bool ok;
  } cases[] = {
      {"at the limit", f, 10, true},
      {"over the limit", f, 9, false},
      {"a folder", d, 1 << 20, false},
      {"a device", QStringLiteral("/dev/zero"), 1 << 20, false},
      {"missing", d + QStringLiteral("/none"), 1 << 20, false},
  };
  for (const Case& c : cases) {
    QByteArray bytes("stale");
    QString err;
    EXPECT_EQ(ReadFileLimited(c.path, c.limit, bytes, err), c.ok) << c.name;
    if (c.ok)
      EXPECT_EQ(bytes, QByteArray("0123456789")) << c.name;
    else {
      EXPECT_TRUE(bytes.isEmpty()) << c.name;
      EXPECT_FALSE(err.isEmpty()) << c.name;
    }
  }
}

} // namespace
