// The loading indicator, the file alert and the credits.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstring>

#include "ReadingScreen.h"
#include "comic/LoadingEvent.h"
#include "comic/ZipImage.h"
#include "managers/ReadingMode.h"
#include "myUI/Icons.h"
#include "panel/AlertPanel.h"
#include "panel/CreditPanel.h"
#include "panel/LoadingIndicator.h"
#include "platform/Navigate.h"
#include "platform/Renderer.h"
#include "support/PageImages.h"

namespace paxu {
namespace {

using namespace paxu::testing;

// A byte size of 0 selects the percentage. With a size, the figure is the loaded share of the
// total in units of 1048576 bytes, so 50 percent of 10485760 bytes reads 5.0 of 10.0.
TEST(LoadingFigures, PercentOrMegabytes) {
  struct Case {
    double p;
    std::uint32_t bytes;
    const char* figure;
  };
  // A percentage keeps its decimals only when it has some, as in 12.5 against 45, while megabytes
  // are rounded to one decimal: 33 percent of 1048576 bytes is 0.33, shown as 0.3. The comparison
  // is exact, so the ideographic spaces and the space after MB count too.
  const Case cases[] = {
      {45, 0, "45 %"},
      {10, 0, "10 %"},
      {12.5, 0, "12.5 %"},
      {0, 0, "0 %"},
      {50, 10485760, "5.0\u3000/\u300010.0 \u3000MB "},
      {100, 3 * 1024 * 1024 / 2, "1.5\u3000/\u30001.5 \u3000MB "},
      {33, 1048576, "0.3\u3000/\u30001.0 \u3000MB "},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadingIndicator::figureFor(c.p, c.bytes), c.figure);
}

TEST(Loading, CoversTheDisplayAndDrawsTheShareOfTheBar) {
  ReadingScreen screen(1080, 1920, 480);
  auto indicator =
      std::dynamic_pointer_cast<LoadingIndicator>(PanelManager::getInstance().loadingIndicator());
  ASSERT_TRUE(indicator) << "registered when the main page added it";
  EXPECT_FALSE(indicator->visible());
  EXPECT_EQ(indicator->parent()->getChildIndex(indicator.get()),
            indicator->parent()->numChildren() - 1);
  EXPECT_EQ(indicator->width(), 1080);
  EXPECT_EQ(indicator->height(), 1920);
  // The bar takes half the display width: 540 of 1080 here, and 960 of 1920 after the rotation
  // below.
  EXPECT_EQ(indicator->barWidth(), 540);
  EXPECT_EQ(indicator->barHeight(), 72);
  EXPECT_EQ(indicator->caption()->getText(), "Loading ...");
  EXPECT_EQ(indicator->valueText()->getText(), "") << "no figure before the first progress";
  EXPECT_EQ(indicator->caption()->defaultTextFormat().size, 96);

  // No byte size is set yet, so the figure is a percentage, and the bar shrinks to 540 * 0.45 =
  // 243.
  indicator->progress(45);
  EXPECT_EQ(indicator->valueText()->getText(), "45 %");
  EXPECT_NEAR(indicator->bar()->width(), 540 * 0.45, 1e-9);
  EXPECT_NEAR(indicator->valueText()->x() + indicator->valueText()->width() / 2, 540, 0.5);
  // The size has to be set before the next progress call, which then writes megabytes instead of a
  // percentage.
  indicator->setByteSize(10485760);
  indicator->progress(50);
  EXPECT_EQ(indicator->valueText()->getText(), "5.0\u3000/\u300010.0 \u3000MB ");

  // A rotation builds it afresh at the new size and keeps it hidden or shown.
  indicator->setVisible(true);
  // The same pointer is used after the size change, and no progress call follows, so the figure
  // must be carried over into the rebuilt indicator.
  screen.stage->setSize(1920, 1080);
  EXPECT_TRUE(indicator->visible());
  EXPECT_EQ(indicator->barWidth(), 960);
  EXPECT_EQ(indicator->valueText()->getText(), "5.0\u3000/\u300010.0 \u3000MB ");
}

TEST(Loading, ReceivesTheProgressOfAnArchiveBeingRead) {
  ReadingScreen screen(1080, 1920, 480);
  auto indicator =
      std::dynamic_pointer_cast<LoadingIndicator>(PanelManager::getInstance().loadingIndicator());
  // An archive that is still being listed.
  QTemporaryDir dir;
  ziptest::ZipBuilder b;
  b.addStored("1.jpg", "x");
  pagetest::writeFile(dir.filePath("being-read.cbz"), b.build().bytes);
  // This has to come before the load. The archive holds a single byte of content, so the limit is
  // set to the lowest size for it to be listed in the background.
  ZipImage::getInstance().setBackgroundListingBytes(1);
  FileManager::getInstance().loadSelectedFile(dir.filePath("being-read.cbz").toStdString());
  // The event is sent by hand, so the value does not depend on how fast the listing runs. The
  // checks follow without a wait, so the indicator must take it during the dispatch.
  LoadingEvent e(30);
  ZipImage::getInstance().dispatchEvent(e);
  EXPECT_EQ(indicator->percentage(), 30);
  EXPECT_EQ(indicator->valueText()->getText(), "30 %");
}

TEST(Credits, ATapReloadsThePageInPageModeThenHides) {
  ReadingScreen screen(1080, 1920, 480);
  PageFolder folder(3);
  ASSERT_TRUE(screen.open(folder.path()));
  auto& pm = PanelManager::getInstance();
  auto credit = std::dynamic_pointer_cast<CreditPanel>(pm.creditPanel());
  ASSERT_TRUE(credit);
  int loads = 0;
  FileManager::getInstance().addEventListener(FileManager::PAGE_LOADED, [&](Event&) { ++loads; });

  struct Case {
    bool pageMode;
    int reloads;
  };
  for (Case c : {Case{true, 1}, Case{false, 0}}) {
    // The count starts again for each case, so a load from opening the folder or from the case
    // before is not counted.
    loads = 0;
    pm.showPanel(credit.get());
    ReadingMode::getInstance().setPageMode(c.pageMode);
    screen.tap(500, 1500);
    EXPECT_FALSE(credit->visible());
    // The wait ends at the first load when one is expected. In the other case it runs its full
    // time, giving an unwanted reload the chance to show up in the count.
    waitUntil([&] { return loads > 0; }, 500);
    EXPECT_EQ(loads, c.reloads) << c.pageMode;
  }
}

TEST(Credits, LogoVersionNoticeAndAddress) {
  ReadingScreen screen(1080, 1920, 480);
  auto credit = std::dynamic_pointer_cast<CreditPanel>(PanelManager::getInstance().creditPanel());
  EXPECT_EQ(credit->panelHeight(), 1920 - 216) << "the ad strip stays free";
  // The logo's side is half the shorter side of the panel: 1080 / 2 = 540 here, and (1080 - 216) /
  // 2 = 432 after the rotation at the end. Its x of 270 centres it in 1080.
  EXPECT_EQ(credit->logo()->width(), 540);
  EXPECT_EQ(credit->logo()->height(), 540);
  EXPECT_EQ(credit->logo()->x(), 270);
  EXPECT_EQ(credit->version()->getText(), "Version: 5.0.0");
  EXPECT_EQ(credit->version()->defaultTextFormat().size, 72);
  EXPECT_FALSE(credit->copyright()->getText().empty());
  EXPECT_TRUE(credit->address()->defaultTextFormat().underline);
  EXPECT_LT(credit->logo()->y() + 540, credit->version()->y());
  EXPECT_LT(credit->version()->y(), credit->copyright()->y());
  EXPECT_LT(credit->copyright()->y(), credit->address()->y());
  for (auto* t : {credit->version().get(), credit->copyright().get(), credit->address().get()})
    EXPECT_NEAR(t->x() + t->width() / 2, 540, 1e-9);

  std::vector<std::string> opened;
  // The opener records addresses in a local vector that it holds by reference, so it is replaced
  // again right after the tap, before the vector goes out of scope.
  setUrlOpener([&](const std::string& url) { opened.push_back(url); });
  credit->setVisible(true);
  // The tap takes stage coordinates, so a point inside the address field is converted first.
  Point link = credit->address()->localToGlobal({486, 20});
  screen.tap(link.x, link.y);
  setUrlOpener({});
  EXPECT_EQ(opened, std::vector<std::string>{"https://paxu.example.com/"});
  EXPECT_FALSE(credit->visible());

  screen.stage->setSize(1920, 1080);
  EXPECT_FALSE(credit->visible());
  EXPECT_EQ(credit->panelWidth(), 1920);
  EXPECT_EQ(credit->logo()->width(), (1080 - 216) / 2.0);
}

// The logo is drawn from its artwork only when the credits are first shown, the same pixels as
// an icon drawn at once.
TEST(Credits, TheLogoIsDrawnWhenTheCreditsFirstShow) {
  ReadingScreen screen(1080, 1920, 480);
  auto& pm = PanelManager::getInstance();
  auto credit = std::dynamic_pointer_cast<CreditPanel>(pm.creditPanel());
  // The first rendering happens with the panel hidden and must leave the bitmap in one colour.
  // Only the rendering after showPanel may fill it, so the order of these steps is the test.
  Renderer::renderStage(*screen.stage);
  ASSERT_TRUE(credit->logo()->bitmapData());
  EXPECT_TRUE(credit->logo()->bitmapData()->uniform()) << "drawn while hidden";
  pm.showPanel(credit.get());
  const QImage shown = Renderer::renderStage(*screen.stage);
  const BitmapData& logo = *credit->logo()->bitmapData();
  const auto atOnce = Icons::make(Icons::LOGO, credit->logo()->artScale());
  // Equal dimensions are required before the memcmp, which reads the logo's byte count from both
  // buffers.
  ASSERT_EQ(logo.width(), atOnce->bitmapData()->width());
  ASSERT_EQ(logo.height(), atOnce->bitmapData()->height());
  EXPECT_EQ(std::memcmp(logo.data(), atOnce->bitmapData()->data(), logo.byteSize()), 0);
  const Point middle = credit->logo()->localToGlobal({256, 256});
  // The mask drops the alpha byte, so an opaque black pixel counts as nothing drawn.
  EXPECT_NE(shown.pixel(int(middle.x), int(middle.y)) & 0xFFFFFF, 0u);
}

TEST(FileAlert, CoversTheDisplayAndGoesAtTheFirstTap) {
  ReadingScreen screen(1080, 1920, 480);
  auto& pm = PanelManager::getInstance();
  // Taken before the alert exists, so that an alert registering itself would change the count.
  const auto resizeCount = pm.resizeList().size();
  auto alert = make<AlertPanel>();
  screen.stage->addChild(alert);
  EXPECT_EQ(pm.alertPanel(), alert);
  EXPECT_EQ(pm.resizeList().size(), resizeCount) << "not on the resize list";
  EXPECT_EQ(alert->panelHeight(), 1920);
  // The artwork is 35 percent of the height at 4:3, which gives 672 by 896 here.
  EXPECT_NEAR(alert->artwork()->height(), 1920 * 0.35, 1e-9);
  EXPECT_NEAR(alert->artwork()->width(), 1920 * 0.35 * 4 / 3, 1e-9);
  EXPECT_NEAR(alert->artwork()->x() + alert->artwork()->width() / 2, 540, 1e-9);
  // Until this call the alert takes the whole height. Afterwards it leaves 216 free, and the
  // artwork is centred in the remaining 1704, at 852.
  alert->resize();
  EXPECT_EQ(alert->panelHeight(), 1920 - 216);
  EXPECT_NEAR(alert->artwork()->y() + alert->artwork()->height() / 2, (1920 - 216) / 2.0, 1e-9);

  // The point lies far above the artwork, so the tap need not hit it to remove the alert from the
  // stage.
  screen.tap(100, 100);
  EXPECT_EQ(alert->parent(), nullptr);
}

}  // namespace
}  // namespace paxu
