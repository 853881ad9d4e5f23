#pragma once
// The root node of the application: start-up, display scale, locale, keys, activation, exit.
#include <memory>
#include <string>
#include <utility>

#include "config/App.h"
#include "platform/DisplayObject.h"

namespace paxu {

class ComicTest;
class StoragePermission;
class TextField;

class Command;

class Main : public Sprite, public AppRoot {
 public:
  Main();
  ~Main() override;
  std::string className() const override { return "Main"; }

  void Exit() override;
  void Retry(DisplayObject* alertPanel) override;
  // The desktop's way into the full-screen layout and back (the window's full-screen key).
  void toggleFullScreen();
  void Trace(const std::string& text) override;

  std::shared_ptr<ComicTest> mainPage() const { return _mainPage; }
  bool reactivated() const { return _reactivated; }
  bool requestingPermission() const { return _requestingPermission; }
  // The caption that names the reading direction for a second after R.
  static const std::shared_ptr<TextField>& directionCaption();
  // Whether a browser is open, which holds off the page keys.
  static bool panelHasFocus();
  // The window's title: the program, or the open file's name and its page ("name — 6 / 13").
  static std::string windowTitle();
  // The smallest stage, in stage pixels, on which no control of either layout overlaps another:
  // the size at the smallest UI scale a small window steps down to.
  static std::pair<int, int> minimumStageSize();
  // The UI scale start-up gives for a screen of fullWidth x fullHeight pixels at dpi.
  static double scaleForScreen(double fullWidth, double fullHeight, double dpi);
  // The UI scale on a stage of stageWidth x stageHeight of a screen of fullWidth x fullHeight:
  // the screen's scale, or on the desktop, where a window may be smaller than the screen's scale
  // needs, the largest quarter step down from it at which nothing is cut off, never below
  // MIN_SCALE.
  static double scaleForStage(double screenScale, double stageWidth, double stageHeight,
                              double fullWidth, double fullHeight);
  // Lays the UI scale out for the stage's size now; true when it changed.
  static bool fitScaleToStage();
  static constexpr double MIN_SCALE = 1;
  // The size of the page area (the target size) that the reading screen's first layout gives
  // on a stage of stageWidth x stageHeight, on this screen.
  static std::pair<double, double> firstTargetSize(double stageWidth, double stageHeight,
                                                   double fullWidth, double fullHeight);

  static constexpr const char* LEFT_TO_RIGHT = "left to right";
  static constexpr const char* RIGHT_TO_LEFT = "right to left";
  static constexpr const char* LAST_TO_FIRST = "last page → first page";
  // What the page view keys say for a second.
  static constexpr const char* TWO_PAGES = "two pages side by side";
  static constexpr const char* ONE_PAGE = "one page";
  static constexpr const char* PAIRS_SHIFTED = "pages paired one page later";
  static constexpr const char* PAIRS_FROM_COVER = "pages paired from the cover";
  // The caption of a page view command ("page turned 90°"), "" for other commands.
  static std::string viewCaption(const Command& c);
  static constexpr const char* FIRST_TO_LAST = "first page → last page";
  static constexpr const char* CONTINUOUS = "continuous";
  static constexpr const char* PAGE_BY_PAGE = "page by page";
  static constexpr const char* BOOKMARK_TITLE = "Bookmark";
  static constexpr const char* BOOKMARK_LABEL = "Note (may stay empty)";
  // At scale 1, measured on both layouts: below 384 wide the portrait row's file button (W/8)
  // is narrower than its icon; below 672 high the landscape column's file
  // button (H/14) is shorter than its icon.
  static constexpr double MIN_WIDTH_BASE = 384;
  static constexpr double MIN_HEIGHT_BASE = 672;

 private:
  void startUp();
  void fixStage();
  void computeScale();
  void createMainPage();
  void onKeyDown(KeyboardEvent& e);
  // The keys of the library and the history panel; true when the key was theirs.
  static bool onLibraryKey(const KeyboardEvent& e);
  static bool onOverviewKey(const KeyboardEvent& e);
  void readDirection();
  void readEndOfComic();
  // The bookmark key: a note asked for (it may stay empty), then the bookmark at the page shown.
  void askBookmark();
  void showDirectionCaption();
  void onDeactivate();
  void onActivate();
  void checkPermission();
  void onPermissionAnswer(const std::string& status);

  std::shared_ptr<ComicTest> _mainPage;
  std::unique_ptr<StoragePermission> _permission;  // while a request is out
  bool _reactivated = false;
  bool _requestingPermission = false;
  bool _started = false;
  ListenerId _addedListener = 0, _keyListener = 0, _activateListener = 0, _deactivateListener = 0,
             _wrapListener = 0, _endListener = 0;
};

}  // namespace paxu
