// The page of page mode laid into the view other than whole: zoom about the pointer, fit width
// read through by the wheel and the arrows, cropped margins, panels zoomed onto with Tab.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "managers/DataManager.h"
#include "managers/FileManager.h"
#include "managers/PageViewTransform.h"
#include "managers/PanelManager.h"
#include "managers/ReadingMode.h"
#include "panel/PageViewPanel.h"
#include "panel/ReadingScreen.h"
#include "platform/Event.h"
#include "support/PageArchive.h"

using namespace paxu;
using namespace paxu::testing;

namespace {

// A folder of pages drawn by `draw` (page index, painter) at w x h.
class DrawnFolder {
 public:
  DrawnFolder(int n, int w, int h, const std::function<void(int, QImage&)>& draw) {
    for (int i = 0; i < n; ++i) {
      QImage img(w, h, QImage::Format_RGB32);
      draw(i, img);
      img.save(_dir.filePath(QString("%1.png").arg(i + 1, 3, 10, QChar('0'))));
    }
  }
  std::string path() const { return _dir.path().toStdString(); }

 private:
  QTemporaryDir _dir;
};

// Every pixel tells where it lies: red across, green down, blue the page.
void gradient(int page, QImage& img) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      img.setPixel(x, y, qRgb(x * 255 / img.width(), y * 255 / img.height(), 40 * page));
}

class PageZoomTest : public ::testing::Test {
 protected:
  void open(const DrawnFolder& folder, int w = 1920, int h = 1080) {
    screen = std::make_unique<ReadingScreen>(w, h, 96);
    ASSERT_TRUE(screen->open(folder.path()));
    view = std::dynamic_pointer_cast<PageViewPanel>(PanelManager::getInstance().pageViewPanel());
    ASSERT_TRUE(view);
  }

  Point stageAt(double x, double y) const { return view->localToGlobal({x, y}); }
  const Bitmap& layer(int i) const { return *view->layers()[i]; }
  // The colour on screen at a view point: the window when it shows, else the fitted page.
  std::uint32_t shownAt(double x, double y) const {
    if (layer(3).visible()) return layer(3).bitmapData()->getPixel(int(x), int(y));
    const Bitmap& page = layer(0);
    return page.bitmapData()->getPixel(int(x - page.x()), int(y - page.y()));
  }
  void key(std::uint32_t code, bool ctrl = false) { screen->stage->keyDown(code, ctrl); }
  void wheel(double x, double y, int delta, bool ctrl = false) {
    const Point p = stageAt(x, y);
    screen->stage->setCtrlHeld(ctrl);
    screen->stage->wheel(p.x, p.y, delta);
    screen->stage->setCtrlHeld(false);
  }
  // Waits for the page the file manager is on to be the one on screen.
  bool pageShown(int page) {
    auto& fm = FileManager::getInstance();
    return waitUntil([&] { return fm.page() == page && fm.currentPage().index() == page; });
  }
  static int page() { return FileManager::getInstance().page(); }
  PageViewTransform& transform() { return PageViewTransform::getInstance(); }

  std::unique_ptr<ReadingScreen> screen;
  std::shared_ptr<PageViewPanel> view;
};

bool sameColour(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

TEST_F(PageZoomTest, CtrlWheelZoomsAboutThePointerAndNeverTurns) {
  DrawnFolder folder(3, 600, 900, gradient);
  open(folder);
  const double tW = Settings::targetWidth, tH = Settings::targetHeight;
  // Away from the reader zooms in (it used to turn back and wrap to the last page), towards
  // the reader out; once the page is larger than the view on both axes, the page pixel under
  // the pointer stays under it.
  for (int i = 0; i < 5; ++i) wheel(tW / 2, tH / 2, 3, true);
  EXPECT_EQ(page(), 0);
  EXPECT_TRUE(layer(3).visible());
  EXPECT_FALSE(layer(0).visible());
  EXPECT_NEAR(transform().zoom(), std::pow(1.25, 5), 1e-9);
  ASSERT_GT(transform().placement().width, tW);
  ASSERT_GT(transform().placement().height, tH);
  struct At {
    double x, y;
  };
  for (At at : {At{tW * 0.55, tH * 0.4}, At{tW * 0.3, tH * 0.7}}) {
    const std::uint32_t before = shownAt(at.x, at.y);
    wheel(at.x, at.y, 3, true);
    wheel(at.x, at.y, 3, true);
    EXPECT_PRED3(sameColour, shownAt(at.x, at.y), before, 2);
    wheel(at.x, at.y, -3, true);
    EXPECT_PRED3(sameColour, shownAt(at.x, at.y), before, 2);
    wheel(at.x, at.y, -3, true);
    EXPECT_EQ(page(), 0);
  }
  for (int i = 0; i < 5; ++i) wheel(tW / 2, tH / 2, -3, true);
  EXPECT_NEAR(transform().zoom(), 1, 1e-9);
  EXPECT_TRUE(layer(0).visible());
  EXPECT_FALSE(layer(3).visible());
  EXPECT_EQ(page(), 0);
  // The keys: + twice, then 0 back to the fit.
  key('+');
  key('+');
  EXPECT_GT(transform().zoom(), 1.5);
  key('0');
  EXPECT_EQ(transform().zoom(), 1);
  EXPECT_TRUE(layer(0).visible());
  // The plain wheel of a page shown whole still turns it.
  wheel(tW / 2, tH / 2, -3);
  EXPECT_TRUE(pageShown(1));
}

TEST_F(PageZoomTest, DragAndArrowsPanAZoomedPage) {
  DrawnFolder folder(2, 600, 900, gradient);
  open(folder);
  const double tW = Settings::targetWidth, tH = Settings::targetHeight;
  for (int i = 0; i < 6; ++i) key('+');
  const ViewTransform::Placement zoomed = transform().placement();
  // A drag moves the page with the pointer and turns nothing.
  const Point from = stageAt(tW / 2, tH / 2);
  screen->stage->pointerDown(from.x, from.y);
  screen->stage->pointerMove(from.x + 150, from.y + 100);
  screen->stage->pointerMove(from.x + 300, from.y + 200);
  screen->stage->pointerUp(from.x + 300, from.y + 200);
  EXPECT_EQ(page(), 0);
  EXPECT_NEAR(transform().placement().x, zoomed.x + 300, 1e-6);
  EXPECT_NEAR(transform().placement().y, zoomed.y + 200, 1e-6);
  // Right shows more of the page's right side, the arrows turning nothing while it lasts.
  const double x = transform().placement().x;
  key(Keyboard::RIGHT);
  EXPECT_LT(transform().placement().x, x);
  EXPECT_EQ(page(), 0);
  EXPECT_EQ(ReadingMode::isPageMode(), true);
}

TEST_F(PageZoomTest, AZoomIsKeptOnATurnOnlyWhenChosen) {
  DrawnFolder folder(3, 600, 900, gradient);
  open(folder);
  key('+');
  key('+');
  key(Keyboard::PAGE_DOWN);
  ASSERT_TRUE(pageShown(1));
  EXPECT_EQ(transform().zoom(), 1);  // by default each page opens at the fit
  key('K');
  EXPECT_TRUE(transform().keepZoom());
  key('+');
  key('+');
  const double zoom = transform().zoom();
  key(Keyboard::PAGE_DOWN);
  ASSERT_TRUE(pageShown(2));
  EXPECT_EQ(transform().zoom(), zoom);
  EXPECT_TRUE(layer(3).visible());
  DataManager::Session s(DataManager::getInstance());
  EXPECT_TRUE(DataManager::getInstance().getKeepZoom());
}

// A large JPEG page of an archive is decoded at the window's size; a zoom past those pixels is drawn again
// from the page decoded whole once that decode is back.
TEST_F(PageZoomTest, AZoomBeyondTheReducedDecodeIsDrawnFromTheFullSizePage) {
  QTemporaryDir dir;
  QImage img(4000, 3000, QImage::Format_RGB32);
  gradient(0, img);
  const std::string archive = dir.filePath("big.cbz").toStdString();
  ASSERT_TRUE(testsupport::writeArchive(archive, {testsupport::encode(img, "JPEG", 90)}));
  screen = std::make_unique<ReadingScreen>(1920, 1080, 96);
  ASSERT_TRUE(screen->open(archive));
  view = std::dynamic_pointer_cast<PageViewPanel>(PanelManager::getInstance().pageViewPanel());
  const BitmapDataPtr decoded = FileManager::getInstance().currentPage().data();
  ASSERT_TRUE(decoded->isReduced());
  for (int i = 0; i < 6; ++i) key('+');
  EXPECT_TRUE(waitUntil([&] { return transform().drawnFromFullSize(); }));
  EXPECT_EQ(FileManager::getInstance().currentPage().data(), decoded);
}

TEST_F(PageZoomTest, FitWidthReadsDownThePageThenTurnsAndBackToItsEnd) {
  // Tall pages: at fit width each is several views high.
  DrawnFolder folder(3, 400, 1600, gradient);
  open(folder);
  key('2');
  EXPECT_EQ(transform().fitMode(), FitMode::Width);
  const double tW = Settings::targetWidth, tH = Settings::targetHeight;
  EXPECT_DOUBLE_EQ(transform().scale(), tW / 400);
  EXPECT_EQ(transform().placement().y, 0);
  // The wheel reads down the page; the page turns only after its bottom was shown.
  int steps = 0;
  double lastY = 0;
  while (page() == 0 && steps < 50) {
    lastY = transform().placement().y;
    wheel(tW / 2, tH / 2, -3);
    ++steps;
  }
  ASSERT_TRUE(pageShown(1));
  EXPECT_GT(steps, 3);
  EXPECT_NEAR(lastY, tH - 1600 * tW / 400, 1e-6);  // the bottom was on screen before the turn
  EXPECT_EQ(transform().placement().y, 0);         // the next page starts at its top
  // Up at the top goes back to the previous page, shown at its bottom.
  key(Keyboard::UP);
  ASSERT_TRUE(pageShown(0));
  EXPECT_NEAR(transform().placement().y, tH - 1600 * tW / 400, 1e-6);
  // Up and Down scroll within the page; they neither step a panel nor start anime mode.
  const double bottom = transform().placement().y;
  key(Keyboard::UP);
  EXPECT_GT(transform().placement().y, bottom);
  key(Keyboard::DOWN);
  EXPECT_EQ(transform().placement().y, bottom);
  EXPECT_EQ(page(), 0);
  EXPECT_TRUE(ReadingMode::isPageMode());
  // The choice is stored.
  DataManager::Session s(DataManager::getInstance());
  EXPECT_EQ(DataManager::getInstance().getFitMode(), "width");
}

TEST_F(PageZoomTest, CroppedMarginsFitTheContentBoxAndSpareArtAtTheEdge) {
  // Page 0: art framed by white margins and a black scanner edge; page 1: art to the edges.
  DrawnFolder folder(2, 800, 1200, [](int page, QImage& img) {
    img.fill(Qt::white);
    QPainter p(&img);
    if (page == 0) {
      p.fillRect(0, 0, 800, 12, Qt::black);
      p.fillRect(0, 0, 12, 1200, Qt::black);
      p.fillRect(100, 150, 600, 900, QColor(120, 120, 120));
      p.fillRect(200, 300, 100, 100, Qt::black);
    } else {
      p.fillRect(0, 0, 800, 1200, QColor(120, 120, 120));
      p.fillRect(0, 500, 300, 200, Qt::black);
    }
  });
  open(folder);
  key('M');
  EXPECT_TRUE(transform().cropMargins());
  const Rectangle box = transform().box();
  // One analysis pixel is three page pixels here: the box keeps one around the art.
  EXPECT_NEAR(box.x, 100, 6);
  EXPECT_NEAR(box.y, 150, 6);
  EXPECT_NEAR(box.right(), 700, 6);
  EXPECT_NEAR(box.bottom(), 1050, 6);
  EXPECT_TRUE(layer(3).visible());
  // The art, not the page, fills the view's height now; the white margin beside it is gone.
  EXPECT_NEAR(transform().scale(), Settings::targetHeight / box.height, 1e-9);
  EXPECT_EQ(shownAt(transform().placement().x - 20, Settings::targetHeight / 2), 0u);
  EXPECT_NE(shownAt(transform().placement().x + 20, Settings::targetHeight / 2), 0u);
  // The page with art to its edges is shown whole, exactly as without cropping.
  key(Keyboard::PAGE_DOWN);
  ASSERT_TRUE(pageShown(1));
  EXPECT_EQ(transform().box(), (Rectangle{0, 0, 800, 1200}));
  EXPECT_TRUE(layer(0).visible());
  EXPECT_FALSE(layer(3).visible());
  DataManager::Session s(DataManager::getInstance());
  EXPECT_TRUE(DataManager::getInstance().getCropMargins());
}

TEST_F(PageZoomTest, TabStepsThroughThePanelsWithoutAnimeMode) {
  // Two framed panels side by side over a wide one, on a white page.
  DrawnFolder folder(1, 800, 1200, [](int, QImage& img) {
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 8));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(40, 40, 340, 520);
    p.drawRect(420, 40, 340, 520);
    p.drawRect(40, 640, 720, 520);
  });
  // A portrait screen, on which a zoomed panel can be centred both ways.
  open(folder, 1080, 1920);
  Settings::isLeftToRight = false;
  const double tW = Settings::targetWidth, tH = Settings::targetHeight;
  // The page point at the view's centre.
  auto centre = [&] {
    const auto& p = transform().placement();
    return Point{(tW / 2 - p.x) / p.scale, (tH / 2 - p.y) / p.scale};
  };
  key(Keyboard::TAB);
  EXPECT_TRUE(ReadingMode::isPageMode());
  EXPECT_EQ(transform().panelIndex(), 0);
  EXPECT_GT(transform().zoom(), 1);
  // The right-hand panel first, right to left, then the left one, then the one below.
  EXPECT_NEAR(centre().x, 590, 30);
  EXPECT_NEAR(centre().y, 300, 30);
  key(Keyboard::TAB);
  EXPECT_EQ(transform().panelIndex(), 1);
  EXPECT_NEAR(centre().x, 210, 30);
  key(Keyboard::TAB);
  EXPECT_EQ(transform().panelIndex(), 2);
  EXPECT_GT(centre().y, 600);  // the page is near its height here: the bottom shows
  key(Keyboard::TAB);          // past the last panel: the whole page again
  EXPECT_EQ(transform().panelIndex(), -1);
  EXPECT_EQ(transform().zoom(), 1);
  key(Keyboard::BACKTAB);
  EXPECT_EQ(transform().panelIndex(), 2);
  EXPECT_TRUE(ReadingMode::isPageMode());
  // Z zooms to the panel under the pointer.
  key('0');
  const Point right = stageAt(tW * 0.75, tH * 0.25);
  screen->stage->pointerMove(right.x, right.y);
  key('Z');
  EXPECT_EQ(transform().panelIndex(), 0);
  EXPECT_EQ(FileManager::getInstance().page(), 0);
}

}  // namespace
