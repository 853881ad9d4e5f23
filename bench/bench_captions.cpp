// The control band's share of a page turn, offscreen, at scale 2:
//   caption_turn_ms   the page caption given the next page's text and the file caption its
//                     unchanged one, both then drawn (median of 200 turns)
//   speed_resize_ms   the speed dots laid out again, as every turn does
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <string>

#include "BenchUtil.h"
#include "config/Settings.h"
#include "managers/DataManager.h"
#include "myUI/BasicNameLabel.h"
#include "panel/SpeedControlPanel.h"
#include "platform/Renderer.h"
#include "platform/Stage.h"

using namespace paxu;

int main(int argc, char** argv) {
  bench::useOffscreen();
  bench::Figures f(argc, argv);
  const bool captions = f.want("caption_turn_ms"), speed = f.want("speed_resize_ms");
  if (!captions && !speed) return 0;
  QApplication app(argc, argv);
  QTemporaryDir tmp;
  qputenv("PAXU_DATA_DIR", tmp.filePath("data").toUtf8());
  Settings::scale = 2;
  Stage stage(1200, 400);
  Settings::stage = &stage;
  QImage canvas(1200, 400, QImage::Format_ARGB32_Premultiplied);

  if (captions) {
    auto page = make<BasicNameLabel>("1 / 31", 360, 96);
    auto file = make<BasicNameLabel>("small31.cbz", 720, 96);
    file->setX(400);
    stage.addChild(page);
    stage.addChild(file);
    int n = 0;
    const double ms = bench::medianMs(
        [&] {
          page->setText(std::to_string(n++ % 31 + 1) + " / 31");
          file->setText("small31.cbz");
          QPainter p(&canvas);
          Renderer::render(p, stage);
        },
        200, 10);
    f.print("caption_turn_ms", ms, "ms");
    stage.removeChildren();
  }
  if (speed) {
    auto panel = make<SpeedControlPanel>(540, 96, true);
    stage.addChild(panel);
    const double ms = bench::medianMs([&] { panel->setOffMode(); }, 200, 10);
    f.print("speed_resize_ms", ms, "ms");
  }
  DataManager::waitForWrites();
  return 0;
}
