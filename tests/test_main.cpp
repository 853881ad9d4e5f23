// Every test process gets a Qt application on the offscreen platform and private data and
// cache folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dataDir;
  qputenv("PAXU_DATA_DIR", dataDir.path().toUtf8());
  // Thumbnails made by a test stay out of the machine's own cache.
  QTemporaryDir cacheDir;
  qputenv("XDG_CACHE_HOME", cacheDir.path().toUtf8());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
