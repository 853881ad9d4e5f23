#pragma once
// The main page: creates the managers and the panels of the reading screen in a fixed order,
// keeps the target size in step with the stage, and starts the ad banner.
#include <memory>
#include <string>

#include "formats/BitmapData.h"
#include "formats/ResizeMethod.h"
#include "platform/DisplayObject.h"

namespace paxu {

class Bitmap;
class PageViewPanel;

class ComicTest : public Sprite {
 public:
  static constexpr std::uint32_t HEIGHT_ANALYSIS = 400;
  // How pages are fitted into the page view, and the stage's rendering quality.
  inline static const std::string PAGE_METHOD = ResizeMethod::NO_FILTER_QUALITY;
  static constexpr const char* STAGE_QUALITY = "best";
  // Ad units are configuration, not secrets; the test unit serves when IsTestAd() holds.
  static constexpr const char* BANNER_UNIT_ID = "paxu-banner-unit";
  static constexpr const char* TEST_BANNER_UNIT_ID = "paxu-test-banner-unit";

  ComicTest();
  ~ComicTest() override;
  std::string className() const override { return "ComicTest"; }

  // The main page's part of the exit sequence.
  static void exit();

  // The target size for the stage's current size and layout.
  static void updateTargetSize(int stageWidth, int stageHeight);

  const std::shared_ptr<PageViewPanel>& pageViewPanel() const { return _pageViewPanel; }

 private:
  void init();
  void createPanels();
  void startAd();
  void onStageResize();
  void onOrientationChange();

  double _scale = 1;
  bool _adStarted = false;
  bool _initialised = false;
  std::shared_ptr<PageViewPanel> _pageViewPanel;
  ListenerId _addedListener = 0, _resizeListener = 0, _orientationListener = 0;
};

}  // namespace paxu
