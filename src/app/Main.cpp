#include "app/Main.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "MyRes/_text.h"
#include "ads/ANEAdmob.h"
#include "app/Caption.h"
#include "app/ComicTest.h"
#include "app/DetectorKey.h"
#include "app/KeyMap.h"
#include "config/App.h"
#include "config/ControlBand.h"
#include "config/Settings.h"
#include "managers/DataManager.h"
#include "managers/EndOfComic.h"
#include "managers/FileManager.h"
#include "managers/PanelManager.h"
#include "managers/ReadingDirection.h"
#include "managers/TransportController.h"
#include "panel/CatalogBrowserPanel.h"
#include "panel/ControlPanelBase.h"
#include "panel/FileBrowserRemotePanel.h"
#include "panel/PageControlPanel.h"
#include "panel/PageOverviewPanel.h"
#include "panel/PermissionAlert.h"
#include "platform/Diagnostics.h"
#include "platform/DocumentStorage.h"
#include "platform/FileDialog.h"
#include "platform/NativeApplication.h"
#include "platform/Screen.h"
#include "platform/Stage.h"
#include "platform/StoragePermission.h"
#include "platform/TextField.h"
#include "platform/TextPrompt.h"

namespace paxu {

Main::Main() {
  // Start-up needs the stage: at once when this node is already on it, else when it arrives.
  _addedListener = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, _addedListener);
    startUp();
  });
}

Main::~Main() {
  if (App::main == this) App::main = nullptr;
  auto& app = NativeApplication::instance();
  if (_activateListener) app.removeEventListener(Event::ACTIVATE, _activateListener);
  if (_deactivateListener) app.removeEventListener(Event::DEACTIVATE, _deactivateListener);
  if (_wrapListener)
    FileManager::getInstance().removeEventListener(FileManager::PAGE_WRAPPED, _wrapListener);
  if (_endListener)
    FileManager::getInstance().removeEventListener(FileManager::END_REACHED, _endListener);
}

void Main::startUp() {
  if (_started) return;
  _started = true;
  fixStage();
  _deactivateListener = NativeApplication::instance().addEventListener(
      Event::DEACTIVATE, [this](Event&) { onDeactivate(); });
  _keyListener = stage()->on<KeyboardEvent>(KeyboardEvent::KEY_DOWN,
                                            [this](KeyboardEvent& e) { onKeyDown(e); });
  // A turn that wraps keeps wrapping, and says so.
  _wrapListener =
      FileManager::getInstance().addEventListener(FileManager::PAGE_WRAPPED, [this](Event&) {
        Caption::show(*this,
                      FileManager::getInstance().page() == 0 ? LAST_TO_FIRST : FIRST_TO_LAST);
      });
  // A turn that goes no further, or into the folder's next comic, says where it went.
  _endListener = FileManager::getInstance().addEventListener(
      FileManager::END_REACHED,
      [this](Event&) { Caption::show(*this, FileManager::getInstance().endCaption()); });
  App::main = this;
  Settings::Init();
  Settings::stage = stage();
  computeScale();
  readDirection();
  readEndOfComic();
  // A drag is a swipe exactly where it stops being a tap of the page view.
  stage()->swipeDistance = 24 * Settings::scale;
  createMainPage();
  FileBrowserRemotePanel::install();
  CatalogBrowserPanel::install();
}

void Main::fixStage() {
  stage()->scaleMode = "noScale";
  stage()->align = "TL";
}

namespace {
double g_screenScale = 0;  // the scale the screen gives, before a small window steps it down

// The diagonal in inches, by Pythagoras: 1200 by 1600 pixels at 200 dpi are 6 by 8 inches, which
// gives 10.
double diagonal(double fullWidth, double fullHeight, double dpi) {
  const double w = fullWidth / dpi, h = fullHeight / dpi;
  return std::sqrt(w * w + h * h);
}
}  // namespace

void Main::computeScale() {
  Settings::dpi = Screen::dpi();
  Settings::screenSize =
      diagonal(stage()->fullScreenWidth(), stage()->fullScreenHeight(), Settings::dpi);
  g_screenScale =
      scaleForScreen(stage()->fullScreenWidth(), stage()->fullScreenHeight(), Settings::dpi);
  Settings::scale = scaleForStage(g_screenScale, stage()->stageWidth(), stage()->stageHeight(),
                                  stage()->fullScreenWidth(), stage()->fullScreenHeight());
}

double Main::scaleForScreen(double fullWidth, double fullHeight, double dpi) {
  return Settings::scaleFor(diagonal(fullWidth, fullHeight, dpi), dpi);
}

double Main::scaleForStage(double screenScale, double stageWidth, double stageHeight,
                           double fullWidth, double fullHeight) {
  if (!Settings::isDesktopBuild() || stageWidth <= 0 || stageHeight <= 0) return screenScale;
  // Portrait lays the controls out along the width, landscape along the height. The whole
  // screen, turned either way, keeps the screen's scale: only a window smaller than it steps
  // down.
  const bool landscape = stageWidth / stageHeight > 1;
  const double room = landscape ? stageHeight / MIN_HEIGHT_BASE : stageWidth / MIN_WIDTH_BASE;
  const bool smallerThanScreen = stageWidth * stageHeight < fullWidth * fullHeight;
  if (screenScale <= room || !smallerThanScreen) return screenScale;
  return std::max(std::min(MIN_SCALE, screenScale), std::floor(room * 4) / 4);
}

bool Main::fitScaleToStage() {
  if (g_screenScale <= 0 || !Settings::stage) return false;
  const Stage& st = *Settings::stage;
  const double s = scaleForStage(g_screenScale, st.stageWidth(), st.stageHeight(),
                                 st.fullScreenWidth(), st.fullScreenHeight());
  if (s == Settings::scale) return false;
  Settings::scale = s;
  // A drag is a swipe exactly where it stops being a tap of the page view.
  Settings::stage->swipeDistance = 24 * s;
  return true;
}

std::pair<double, double> Main::firstTargetSize(double stageWidth, double stageHeight,
                                                double fullWidth, double fullHeight) {
  // As the page view lays itself out: the ad band in whole pixels, never full screen at first.
  const double scale = scaleForStage(scaleForScreen(fullWidth, fullHeight, Screen::dpi()),
                                     stageWidth, stageHeight, fullWidth, fullHeight);
  const PageArea area =
      ControlBand::pageArea(stageWidth, stageHeight, scale, int(Settings::AdHeightBase * scale),
                            false, stageWidth / stageHeight > 1);
  auto whole = [](double v) { return double(std::uint32_t(std::max(0.0, v))); };
  return {whole(area.width), whole(area.height)};
}

void Main::createMainPage() {
  // Start-up and the permission path both come here; the page is made the first time, and later
  // calls add the same object again.
  if (!_mainPage) _mainPage = std::make_shared<ComicTest>();
  addChild(_mainPage);
}

void Main::onKeyDown(KeyboardEvent& e) {
  // A dialog has the keys to itself. The library's keys come next (its own, while it is shown);
  // an open browser then lets only the keys that close or leave through, so nothing turns
  // underneath. The page slider uses no key: the keys act as they do without it.
  if (FileDialog::isOpen()) return;
  if (onLibraryKey(e)) return;
  if (onOverviewKey(e)) return;
  if (panelHasFocus() && !KeyMap::worksOverPanels(e.keyCode, e.ctrlKey)) return;
  const KeyMap::Binding b = KeyMap::lookup(e.keyCode, e.ctrlKey, Settings::isLeftToRight);
  if (b.action == KeyMap::Action::AskBookmark) {
    askBookmark();
  } else if (b.action == KeyMap::Action::Exit) {
    e.preventDefault();
    Exit();
  } else if (b.action == KeyMap::Action::Send) {
    TransportController::getInstance().dispatch(*b.command);
    if (b.command->kind() == Command::Kind::SwitchDirection) showDirectionCaption();
    if (b.command->kind() == Command::Kind::ToggleContinuous)
      Caption::show(*this, FileManager::getInstance().isContinuous() ? CONTINUOUS : PAGE_BY_PAGE);
    if (b.command->kind() == Command::Kind::SwitchEndOfComic)
      Caption::show(*this, EndOfComic::captionFor(FileManager::getInstance().endOfComic()));
    if (b.command->kind() == Command::Kind::ToggleDetector)
      Caption::show(*this, DetectorKey::captionFor(Settings::panelDetector));
    if (const std::string view = viewCaption(*b.command); !view.empty()) Caption::show(*this, view);
  }
}

std::string Main::viewCaption(const Command& c) {
  const FileManager& fm = FileManager::getInstance();
  switch (c.kind()) {
    case Command::Kind::SwitchPageView:
      return Settings::viewMode == ViewMode::Spread ? TWO_PAGES : ONE_PAGE;
    case Command::Kind::ShiftSpreads:
      return fm.spreads().shifted() ? PAIRS_SHIFTED : PAIRS_FROM_COVER;
    case Command::Kind::TurnPages:
      return fm.hasPages() ? "page turned " + std::to_string(fm.turnsOf(fm.page()) * 90) + "\u00B0"
                           : "";
    case Command::Kind::TurnComic:
      return fm.hasPages() ? "comic turned " + std::to_string(fm.comicTurns() * 90) + "\u00B0" : "";
    default:
      return "";
  }
}

// --- the keys of the library ------------------------------------------------------------------

namespace {

struct LibraryKey {
  std::uint32_t keyCode;
  const char* label;
};

// While a library browser is shown, these keys are its buttons.
const LibraryKey LIBRARY_KEYS[] = {
    {Keyboard::UP, "PREV"},        {Keyboard::DOWN, "NEXT"},
    {Keyboard::PAGE_UP, "LISTUP"}, {Keyboard::PAGE_DOWN, "LISTDOWN"},
    {Keyboard::ENTER, "OPEN"},     {Keyboard::BACKSPACE, "UP"},
    {Keyboard::K, "BOOKMARKS"},    {Keyboard::DELETE_KEY, "REMOVE"},
};

// A panel that was never created counts as not shown.
bool shown(const PanelManager::Panel& panel) { return panel && panel->visible(); }

}  // namespace

bool Main::onLibraryKey(const KeyboardEvent& e) {
  if (e.ctrlKey) return false;
  auto& transport = TransportController::getInstance();
  auto& panels = PanelManager::getInstance();
  if (shown(panels.fileBrowserPanel()) || shown(panels.fileBrowserRemotePanel()) ||
      shown(panels.catalogBrowserPanel())) {
    for (const auto& k : LIBRARY_KEYS)
      if (k.keyCode == e.keyCode) {
        transport.dispatch(Command::libraryAction(k.label));
        return true;
      }
  }
  return false;
}

// While the page overview is shown, the keys that move in it and open a page are its own.
bool Main::onOverviewKey(const KeyboardEvent& e) {
  if (e.ctrlKey) return false;
  auto* overview =
      dynamic_cast<PageOverviewPanel*>(PanelManager::getInstance().pageOverviewPanel().get());
  return overview && overview->visible() && overview->onKey(e.keyCode);
}

bool Main::panelHasFocus() {
  auto& pm = PanelManager::getInstance();
  for (const auto& browser : {pm.fileBrowserPanel(), pm.historyPanel(),
                              pm.fileBrowserRemotePanel(), pm.pageOverviewPanel(),
                              pm.catalogBrowserPanel()})
    if (browser && browser->visible()) return true;
  return false;
}

std::string Main::windowTitle() {
  const auto& fm = FileManager::getInstance();
  if (FileManager::getFilePath().empty())
    return std::string(_text::APP_NAME) + " " + _text::VERSION;
  // A folder of images is named by the folder, not by the image shown.
  const std::string path = fm.historyPath();
  const auto slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string shown = fm.shownName();
  return (!shown.empty() ? shown : name.empty() ? fm.fileName() : name) + " — " +
         ControlPanelBase::pageText();
}

std::pair<int, int> Main::minimumStageSize() {
  const double s =
      Settings::isDesktopBuild() ? std::min(MIN_SCALE, Settings::scale) : Settings::scale;
  return {int(std::ceil(MIN_WIDTH_BASE * s)), int(std::ceil(MIN_HEIGHT_BASE * s))};
}

void Main::readDirection() {
  DataManager::getInstance().use("reading direction not read", [](DataManager& store) {
    ReadingDirection::current().setStored(store.getLeftToRight());
    Settings::isLeftToRight = store.getLeftToRight();
  });
}

void Main::askBookmark() {
  FileManager& fm = FileManager::getInstance();
  if (!fm.hasPages()) return;
  const int page = fm.page();
  const std::string path = fm.historyPath();
  TextPrompt::ask(BOOKMARK_TITLE, BOOKMARK_LABEL, "", [this, page, path](const std::string& note) {
    FileManager& files = FileManager::getInstance();
    // The comic or the page may have changed while the prompt was up: the place it was asked
    // for is the one marked.
    if (files.historyPath() != path) return;
    TransportController::getInstance().dispatch(Command::addBookmark(note, page));
    Caption::show(*this, "bookmark: page " + std::to_string(page + 1));
  });
}

void Main::readEndOfComic() {
  DataManager::getInstance().use("end-of-comic choice not read", [](DataManager& store) {
    if (auto c = EndOfComic::named(store.getEndOfComic()))
      FileManager::getInstance().setEndOfComic(*c);
  });
}

const std::shared_ptr<TextField>& Main::directionCaption() { return Caption::field(); }

void Main::showDirectionCaption() {
  Caption::show(*this, Settings::isLeftToRight ? LEFT_TO_RIGHT : RIGHT_TO_LEFT);
}

void Main::Exit() {
  // Runs first, so that the reading place is written before the application is told to exit.
  ComicTest::exit();
  NativeApplication::instance().exit();
  if (App::doc) {
    App::doc->release();
    App::doc = nullptr;
  }
}

// The desktop's F11: the window and the full-screen layout switch together, as the F key's
// label does on the desktop.
void Main::toggleFullScreen() {
  // Without a main page there is no full-screen layout to switch, so the request is dropped.
  if (_mainPage) TransportController::getInstance().dispatch(Command::toggleFullScreen());
}

void Main::Retry(DisplayObject* alertPanel) {
  Trace("Retry");
  // Only a direct child of this node is removed; with null or a panel held elsewhere, the
  // permission is simply checked again.
  if (alertPanel && alertPanel->parent() == this) {
    alertPanel->setVisible(false);
    removeChild(alertPanel);
  }
  checkPermission();
}

void Main::checkPermission() {
  if (StoragePermission::permissionStatus() == StoragePermission::GRANTED) {
    Trace("storage permission granted");
    createMainPage();
    return;
  }
  _requestingPermission = true;
  _permission = std::make_unique<StoragePermission>(StoragePermission::userDirectory());
  // Registered before the request, so an answer given during requestPermission() is not missed.
  _permission->on<PermissionEvent>(PermissionEvent::PERMISSION_STATUS,
                                   [this](PermissionEvent& e) { onPermissionAnswer(e.status); });
  try {
    _permission->requestPermission();
  } catch (const PermissionError& e) {
    Trace("\n[" + e.name + "] " + e.what());
    // Drops the handle whose request failed; the next Retry() makes a new one.
    _permission.reset();
  }
}

void Main::onPermissionAnswer(const std::string& status) {
  // The handle is delivering this answer; it is dropped at the next request, not inside its
  // own dispatch.
  _permission->removeEventListeners(PermissionEvent::PERMISSION_STATUS);
  if (status == StoragePermission::GRANTED) {
    _requestingPermission = false;
    createMainPage();
  } else {
    // After a refusal _requestingPermission stays set; Retry() can take down an alert and start
    // the next request.
    addChild(make<PermissionAlert>());
  }
}

// The shell's trace lines join every other layer's in the diagnostics sink.
void Main::Trace(const std::string& text) { Diagnostics::trace(text); }

void Main::onDeactivate() {
  auto& app = NativeApplication::instance();
  // Removing this listener first and adding the other one last makes the two events alternate: a
  // second DEACTIVATE in a row does nothing.
  app.removeEventListener(Event::DEACTIVATE, _deactivateListener);
  _deactivateListener = 0;
  // Holds true from deactivation until onActivate() clears it.
  _reactivated = true;
  // One frame in 100 seconds, which all but stops drawing in the background.
  if (stage()) stage()->setFrameRate(0.01);
  if (_mainPage && App::aneAdmob && App::aneAdmob->isSupported()) {
    // Nothing thrown by the banner may leave here: the listener for ACTIVATE is added after this
    // block, and without it the frame rate would stay at 0.01.
    try {
      App::aneAdmob->hideBanner();
    } catch (...) {
      Diagnostics::caught("ad banner not hidden");
    }
  }
  _activateListener = app.addEventListener(Event::ACTIVATE, [this](Event&) { onActivate(); });
}

void Main::onActivate() {
  auto& app = NativeApplication::instance();
  app.removeEventListener(Event::ACTIVATE, _activateListener);
  _activateListener = 0;
  if (stage()) stage()->setFrameRate(60);
  // Showing also asks IsAdMobEnabled(), which hiding does not: a banner is hidden in either case
  // but comes back only while ads are enabled.
  if (Settings::IsAdMobEnabled() && App::aneAdmob && App::aneAdmob->isSupported()) {
    // Caught so that the lines below still run and the next DEACTIVATE is heard.
    try {
      App::aneAdmob->showBanner();
    } catch (...) {
      Diagnostics::caught("ad banner not shown");
    }
  }
  _reactivated = false;
  _deactivateListener = app.addEventListener(Event::DEACTIVATE, [this](Event&) { onDeactivate(); });
}

}  // namespace paxu
