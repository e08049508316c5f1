// main() of every test program: the environment first (before any ODBC call), then a QApplication
// on the offscreen platform, then GoogleTest.
#include <QApplication>
#include <gtest/gtest.h>

void InitTestEnvironment();
void CleanupTestEnvironment();

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  InitTestEnvironment();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  CleanupTestEnvironment();
  return rc;
}
