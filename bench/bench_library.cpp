// browser_list_100k_ms: the library shown on a folder of 100,000 files (made here in a
// temporary folder), from the request to the first page of rows shown, median of 5.
// browser_page_ms: one page down in that folder, the rows refilled and drawn, median of 60.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include "BenchUtil.h"
#include "managers/TransportController.h"
#include "panel/FileBrowserPanel.h"
#include "panel/ReadingScreen.h"
#include "platform/Renderer.h"

using namespace paxu;

namespace {

constexpr int FILES = 100000;

bool makeFiles(const QString& dir) {
  const std::string base = dir.toStdString() + "/";
  static const char* const EXT[] = {".cbz", ".zip", ".jpg", ".txt", ".png"};
  for (int i = 0; i < FILES; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%06d%s", i % 2 ? "Vol " : "vol ", (i * 7919) % FILES,
                  EXT[i % 5]);
    int fd = ::open((base + name).c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) return false;
    ::close(fd);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bench::Figures f(argc, argv);
  if (!f.want("browser_list_100k_ms") && !f.want("browser_page_ms")) return 0;
  bench::useOffscreen();
  QApplication app(argc, argv);
  QTemporaryDir data;
  qputenv("PAXU_DATA_DIR", data.path().toUtf8());
  QTemporaryDir dir;
  if (!makeFiles(dir.path())) {
    std::fprintf(stderr, "bench_library: cannot make the folder\n");
    return 1;
  }
  testing::ReadingScreen screen(1080, 1920, 480);
  auto lib =
      std::dynamic_pointer_cast<FileBrowserPanel>(PanelManager::getInstance().fileBrowserPanel());
  const std::string folder = dir.path().toStdString();
  auto& transport = TransportController::getInstance();

  auto listOnce = [&] {
    transport.dispatch(Command::showLibrary(folder));
    // The event loop sleeps until the answer comes, as the window's does.
    while (lib->listing()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (lib->entries().size() != std::size_t(FILES))
      std::fprintf(stderr, "bench_library: short list\n");
  };
  if (f.want("browser_list_100k_ms"))
    f.print("browser_list_100k_ms", bench::medianMs(listOnce, 5, 1), "ms");

  if (f.want("browser_page_ms")) {
    listOnce();
    QImage frame(1080, 1920, QImage::Format_RGB32);
    auto pageOnce = [&] {
      lib->act(FileBrowserPanel::LISTDOWN);
      QPainter p(&frame);
      for (const auto& row : lib->rows()) Renderer::render(p, *row);
    };
    f.print("browser_page_ms", bench::medianMs(pageOnce, 60, 5), "ms");
  }
  return 0;
}
