/*
 * Runs the shared behaviour of a control panel, from building its parts to routing clicks. When
 * the panel first reaches the stage, init() subscribes it to file, view and mouse events; the add…
 * methods then create parts, and clear() must precede a rebuild so that old buttons don't linger
 * in the label map. A click is traced from its target to a label, which goes to
 * TransportController, except on the page caption, which toggles the slider, and on FILE after a
 * long hold, which has already opened the library. File and view events flow the other way, into
 * the caption texts.
 */
#include "panel/ControlPanelBase.h"

#include "config/KeyBindings.h"
#include "config/Settings.h"
#include "managers/FileManager.h"
#include "managers/KomaAnimeController.h"
#include "managers/PageViewTransform.h"
#include "managers/PanelManager.h"
#include "managers/TransportController.h"
#include "myUI/CompoEvent.h"
#include "myUI/MyGraphics.h"
#include "myUI/WindowPointer.h"
#include "panel/PageControlPanel.h"
#include "panel/SpeedControlPanel.h"

namespace paxu {

namespace {

// Commands after which the animation is not playing any more.
bool stopsPlayback(const std::string& label) {
  // Play, panel steps and full screen are left out, so onClick() doesn't switch the play button
  // off for them.
  return label == TransportController::NEXT_PAGE || label == TransportController::PREV_PAGE ||
         label == TransportController::FILE || label == TransportController::FOLDER ||
         label == TransportController::ZUBBO;
}

}  // namespace

std::string ControlPanelBase::toolTipFor(const std::string& label) {
  using T = TransportController;
  using A = KeyBindings::Action;
  // A hint names the keys the reader has now; the arrows follow the reading direction.
  auto keys = [](std::initializer_list<A> actions) {
    // Actions without a key are skipped, so two actions with only the second bound to N give "N",
    // with no stray comma. An empty result means that nothing is bound.
    std::string out;
    for (A a : actions) {
      const std::string k = KeyBindings::describe(a);
      if (!k.empty()) out += (out.empty() ? "" : ", ") + k;
    }
    return out;
  };
  // Drops the brackets altogether when there is no key to name.
  auto with = [](const std::string& what, const std::string& k) {
    return k.empty() ? what : what + " (" + k + ")";
  };
  // Reading left to right, the right arrow action goes forward; otherwise the left one does. The
  // two must stay opposite, or both page hints would name the same arrow.
  const A forward = Settings::isLeftToRight ? A::PageRight : A::PageLeft;
  const A back = Settings::isLeftToRight ? A::PageLeft : A::PageRight;
  if (label == T::NEXT_PAGE) return with("Next page", keys({forward, A::NextPage}));
  if (label == T::PREV_PAGE) return with("Previous page", keys({back, A::PrevPage}));
  if (label == T::PLAY) return with("Play or pause anime mode", keys({A::Play}));
  if (label == T::NEXT_KOMA) return with("Next panel", keys({A::NextPanel}));
  if (label == T::PREV_KOMA) return with("Previous panel", keys({A::PrevPanel}));
  if (label == T::FILE) return "Open a comic file";
  if (label == T::FOLDER) return "Open a folder of pages";
  if (label == T::FULLSCREEN) {
    const std::string k = keys({A::FullScreen});
    // F11 is written in whatever the bindings say: with F bound the hint ends in "(F, F11)", with
    // nothing bound in "(F11)".
    return "Full screen or window (" + (k.empty() ? "" : k + ", ") + "F11)";
  }
  if (label == T::ZUBBO) return "About PAXU manga Free";
  if (label == PAGE) {
    const std::string first = keys({A::FirstPage}), last = keys({A::LastPage});
    std::string k;
    // Each piece adds its own separator only if something stands before it, so any of them may be
    // unbound. With Home bound and no last-page key, k is just "Home: first".
    if (!first.empty()) k = first + ": first";
    if (!last.empty()) k += (k.empty() ? "" : ", ") + last + ": last";
    // The keys of the page view, which the mode beside the caption shows.
    for (const auto& [action, what] :
         {std::pair{A::PageView, "one or two pages"},
          std::pair{A::SpreadShift, "pair one page later"}, std::pair{A::TurnPage, "turn the page"},
          std::pair{A::TurnComic, "turn the comic"}})
      if (const std::string key = keys({action}); !key.empty())
        k += (k.empty() ? "" : ", ") + key + ": " + what;
    if (const std::string o = keys({A::Overview}); !o.empty())
      k += (k.empty() ? "" : ", ") + o + ": page overview";
    // How the page lies in the view has no button: its keys are told here.
    std::string view;
    auto part = [&](const char* what, std::initializer_list<A> actions) {
      const std::string keysOf = keys(actions);
      if (!keysOf.empty()) view += (view.empty() ? "" : ", ") + keysOf + ": " + what;
    };
    part("whole page", {A::FitWhole});
    part("fit width", {A::FitWidth});
    part("fit height", {A::FitHeight});
    part("original size", {A::FitOriginal});
    part("zoom", {A::ZoomIn, A::ZoomOut});
    part("back to the fit", {A::ZoomFit});
    part("panel zoom", {A::ZoomPanel, A::NextPanelZoom, A::PrevPanelZoom});
    part("keep the zoom", {A::KeepZoom});
    part("crop margins", {A::CropMargins});
    // The view keys follow the brackets after a semicolon. If W for the whole page were the sole
    // bound key, the result would be "Go to a page; W: whole page".
    return with("Go to a page", k) + (view.empty() ? "" : "; " + view);
  }
  return {};
}

ControlPanelBase::ControlPanelBase() {
  // The bands stay as they are through most frames of a camera move beside them.
  cacheChildrenAsBitmaps = true;
  // Setup waits for the stage because init() calls registerPanel(), which is pure virtual here and
  // can't be reached from this constructor. The listener removes itself, so later additions don't
  // run it again.
  _addedListener = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, _addedListener);
    init();
  });
}

ControlPanelBase::~ControlPanelBase() {
  // A panel that never reached the stage has registered nothing with FileManager, and its listener
  // ids are still 0.
  if (!_initialised) return;
  auto& fm = FileManager::getInstance();
  fm.removeEventListener(FileManager::FILE_LOADED, _fileLoaded);
  fm.removeEventListener(FileManager::PAGE_LOADED, _pageLoaded);
}

void ControlPanelBase::init() {
  if (_initialised) return;
  _initialised = true;
  auto& fm = FileManager::getInstance();
  _pageLoaded = fm.addEventListener(FileManager::PAGE_LOADED, [this](Event&) { onFileEvent(); });
  _fileLoaded = fm.addEventListener(FileManager::FILE_LOADED, [this](Event&) { onFileEvent(); });
  // The view may outlive or predate the panel among the singletons: the listener checks that
  // the panel is still there rather than being removed by it.
  PageViewTransform::getInstance().addEventListener(
      PageViewTransform::VIEW_CHANGED, [this, me = std::weak_ptr<DisplayObject>(self())](Event&) {
        // The weak pointer is tested first, since touching _modeIndicator through a destroyed
        // panel would be invalid. The indicator itself is null until the page caption is built.
        if (!me.expired() && _modeIndicator) _modeIndicator->setText(modeText());
      });
  registerPanel();
  on<MouseEvent>(MouseEvent::CLICK, [this](MouseEvent& e) { onClick(e); });
  on<MouseEvent>(MouseEvent::MOUSE_DOWN, [this](MouseEvent& e) { onDown(e); });
  on<MouseEvent>(MouseEvent::RIGHT_CLICK, [this](MouseEvent& e) { onRightClick(e); });
  // The mouse handlers use the timer without a null check, so it has to be created here, before
  // init() returns and presses can arrive.
  _holdTimer = std::make_unique<Timer>(LONG_PRESS_MS, 1);
  _holdTimer->addEventListener(TimerEvent::TIMER, [this](Event&) {
    // Remembers that the hold has done its work, so the click that follows on release doesn't open
    // the file dialog as well.
    _libraryByHold = true;
    openLibrary();
  });
  // A press ends wherever it is lifted, or when the pointer leaves the window.
  _pointer = std::make_unique<WindowPointer>(
      this, WindowPointer::Handlers{nullptr, [this](MouseEvent&) { _holdTimer->reset(); },
                                    [this] { _holdTimer->reset(); }});
}

bool ControlPanelBase::isFileButton(EventDispatcher* target) const {
  // A target that isn't an icon button casts to null, which is never a key of the map, so it
  // simply isn't found.
  auto it = _labels.find(dynamic_cast<const BasicIconButton*>(target));
  return it != _labels.end() && it->second == TransportController::FILE;
}

void ControlPanelBase::onDown(MouseEvent& e) {
  // Each press starts afresh: a hold released away from FILE produces no click there to clear the
  // flag, and would otherwise swallow a later one. Lifting after 200 ms resets the timer before
  // its 500 ms are up, and the click opens a file as usual.
  _libraryByHold = false;
  _holdTimer->reset();
  if (isFileButton(e.target())) _holdTimer->start();
}

void ControlPanelBase::onRightClick(MouseEvent& e) {
  if (isFileButton(e.target())) openLibrary();
}

void ControlPanelBase::openLibrary() {
  if (_playButton) _playButton->toggleOff();
  // The press ends over the library, so FILE would keep its pressed look.
  for (const auto& [button, label] : _labels)
    if (label == TransportController::FILE) const_cast<BasicIconButton*>(button)->resetColor();
  TransportController::getInstance().dispatch(Command::showLibrary());
}

void ControlPanelBase::clear() {
  removeChildren();
  graphics().clear();
  // The map is keyed by raw addresses, so it is emptied together with _order, which shares
  // ownership of the buttons. A leftover address could otherwise match a new button.
  _labels.clear();
  _order.clear();
  _playButton.reset();
  _fileCaption.reset();
  _pageCaption.reset();
  _speed.reset();
  _pageControl.reset();
}

std::shared_ptr<BasicIconButton> ControlPanelBase::addButton(const IconAsset& normal,
                                                             const IconAsset& active,
                                                             const std::string& label, double x,
                                                             double y, double w, double h,
                                                             bool isHorizontal) {
  auto b = make<BasicIconButton>(normal, active, label, w, h, isHorizontal);
  b->setPosition(x, y);
  // The hint is stored as a function, so the keys and the reading direction are looked up when it
  // is asked for, not when the panel is built.
  b->toolTip = [label] { return toolTipFor(label); };
  addChild(b);
  _labels[b.get()] = label;
  _order.push_back(b);
  return b;
}

void ControlPanelBase::addPlayButton(double x, double y, double w, double h, bool isHorizontal) {
  _playButton =
      addButton(Icons::PLAY, Icons::PAUSE, TransportController::PLAY, x, y, w, h, isHorizontal);
  _playButton->setToggleMode(true);
}

void ControlPanelBase::addFileCaption(double x, double y, double w, double h,
                                      const std::string& appName) {
  _fileCaption = make<BasicNameLabel>("", w, h);
  _fileCaption->setPosition(x, y);
  // With no file open the caption carries the application name, bold and at 21 units times the
  // scale, so 42 at a scale of 2.
  if (FileManager::getFilePath().empty()) {
    TextFormat f = BasicNameLabel::defaultFormat();
    f.bold = true;
    f.size = 21 * Settings::scale;
    _fileCaption->setFormat(f);
    _fileCaption->setBold();
    _fileCaption->setText(appName);
  } else {
    _fileCaption->setText(fileText());
  }
  addChild(_fileCaption);
}

void ControlPanelBase::addPageCaption(double x, double y, double w, double h, bool isHorizontal) {
  _pageCaption = make<BasicNameLabel>(pageText(), w, h);
  _pageCaption->setLabel(PAGE);
  _pageCaption->setPosition(x, y);
  // onClick() compares the event target with the caption itself, so its inner parts must not
  // become targets.
  _pageCaption->mouseChildren = false;
  _pageCaption->toolTip = [] { return toolTipFor(PAGE); };
  _pageCaption->buttonMode = true;
  MyGraphics::applyGradientColor(_pageCaption->graphics(), h, w, isHorizontal);
  _pageCaption->drawBackPanel(PAGE_CLOSED);
  addChild(_pageCaption);
  // The mode, small, in the caption's top corner: the caption's text stays centred.
  _modeIndicator = make<TextField>();
  TextFormat f = BasicNameLabel::defaultFormat();
  f.size = 10 * Settings::scale;
  f.color = PAGE_OPEN;
  _modeIndicator->setDefaultTextFormat(f);
  _modeIndicator->selectable = false;
  // The indicator lies over the caption's corner; without mouse input it can't take clicks meant
  // for the caption.
  _modeIndicator->mouseEnabled = false;
  _modeIndicator->setAutoSize("left");
  _modeIndicator->setPosition(x + 3 * Settings::scale, y);
  _modeIndicator->setText(modeText());
  addChild(_modeIndicator);
}

void ControlPanelBase::addSpeedControl(double x, double y, double w, double h, bool isHorizontal) {
  _speed = make<SpeedControlPanel>(w, h, isHorizontal);
  _speed->setPosition(x, y);
  _speed->toolTip = [] { return std::string("Anime mode's reading speed"); };
  addChild(_speed);
}

void ControlPanelBase::addPageSlider(double x, double y, double w, double h) {
  _pageControl = make<PageControlPanel>(w, h);
  _pageControl->setPosition(x, y);
  // A build starts with the slider closed, matching the PAGE_CLOSED colour that addPageCaption()
  // gives the caption.
  _pageControl->setVisible(false);
  // The page caption names the page under the thumb while it is dragged.
  _pageControl->on<CompoEvent>(CompoEvent::PREVIEW, [this](CompoEvent& e) {
    auto& fm = FileManager::getInstance();
    const int total = fm.totalPage();
    // The preview value is a page index counted from 0, so it must stay below the count. With no
    // pages the total is 0 and the caption keeps its text. In spread view both pages of the pair
    // are named.
    if (_pageCaption && e.intValue() < total)
      _pageCaption->setText(pageText(fm.spreads().spreadOf(e.intValue()), total));
  });
  addChild(_pageControl);
}

void ControlPanelBase::showPlayState() {
  // Needs the speed control and play button to be in place already, since missing ones are passed
  // over.
  if (!KomaAnimeController::getInstance().isPlaying()) return;
  if (_speed) _speed->setOnMode();
  if (_playButton) _playButton->toggleOn();
}

std::string ControlPanelBase::pageText(const PageSpreads::Spread& shown, int pageCount) {
  // Indices count from 0 and the caption from 1: a pair starting at index 11 in a comic of 40
  // reads "12–13 / 40".
  std::string pages = std::to_string(shown.first + 1);
  if (shown.count == 2) pages += "\u2013" + std::to_string(shown.last() + 1);
  return pages + " / " + std::to_string(pageCount);
}

std::string ControlPanelBase::pageText() {
  const auto& fm = FileManager::getInstance();
  if (!fm.hasPages()) return " --- / --- ";
  // A spread holding a single page falls through to the plain form below.
  if (const auto s = fm.shownSpread(); s.count == 2) return pageText(s, fm.totalPage());
  return std::to_string(fm.page() + 1) + " / " + std::to_string(fm.totalPage());
}

std::vector<std::shared_ptr<BasicIconButton>> ControlPanelBase::buttons() const { return _order; }

void ControlPanelBase::setPlayButtonActive() {
  if (_playButton) _playButton->toggleOn();
}

void ControlPanelBase::setPlayButtonInactive() {
  if (_playButton) _playButton->toggleOff();
}

void ControlPanelBase::showPlaybackActive() {
  if (_speed) _speed->setOnMode();
  setPlayButtonActive();
}

void ControlPanelBase::showPlaybackInactive() {
  if (_speed) _speed->setOffMode();
  setPlayButtonInactive();
}

bool ControlPanelBase::getPlayButtonState() const { return _playButton && _playButton->toggle(); }

// The buttons have already shown their own reaction; the labels go to the transport, which
// then sets the play button to the animation's real state.
void ControlPanelBase::onClick(MouseEvent& e) {
  // The caption is tested first because it isn't an icon button and has no entry in _labels.
  if (_pageCaption && e.target() == static_cast<EventDispatcher*>(_pageCaption.get())) {
    togglePageSlider();
    return;
  }
  auto it = _labels.find(dynamic_cast<const BasicIconButton*>(e.target()));
  if (it == _labels.end()) return;
  // Copied rather than referenced, so the text stays valid even if handling the command rebuilds
  // the panel and empties the map.
  const std::string label = it->second;
  if (label == TransportController::FILE && _libraryByHold) {
    _libraryByHold = false;  // the hold has opened the library already
    return;
  }
  if (stopsPlayback(label) && _playButton) _playButton->toggleOff();
  TransportController::getInstance().transport(label);
}

void ControlPanelBase::togglePageSlider() {
  // A panel that adds a slider must add the page caption too, as its colour shows whether the
  // slider is open.
  if (!_pageControl) return;
  const bool open = !_pageControl->visible();
  _pageControl->setVisible(open);
  if (open) PanelManager::getInstance().bringToTop(_pageControl.get());
  _pageCaption->drawBackPanel(open ? PAGE_OPEN : PAGE_CLOSED);
  onPageSliderToggled(open);
}

bool ControlPanelBase::closeOverlay() {
  // True is returned only when a slider was really closed, so the caller can tell whether the
  // request was used up here.
  if (!visible() || !_pageControl || !_pageControl->visible()) return false;
  togglePageSlider();
  return true;
}

void ControlPanelBase::onFileEvent() {
  // A hidden panel skips the work; the captions read the current state anew when they are next
  // built.
  if (!visible()) return;
  if (_pageCaption) _pageCaption->setText(pageText());
  if (_modeIndicator) _modeIndicator->setText(modeText());
  if (_fileCaption) _fileCaption->setText(fileText());
}

std::string ControlPanelBase::modeText() {
  const auto& fm = FileManager::getInstance();
  // Parts are joined by spaces in a fixed order: spread, then continuous or the view's
  // description, then the turn. Continuous mode takes the place of the description. A spread
  // turned by 3 quarter turns, with no description, gives "spread 270°".
  std::string text;
  auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
  if (PageSpreads::active()) add("spread");
  if (fm.isContinuous())
    add("continuous");
  else if (const std::string view = PageViewTransform::getInstance().describe(); !view.empty())
    add(view);
  if (fm.hasPages())
    if (const int turns = fm.turnsOf(fm.page()); turns != 0)
      add(std::to_string(turns * 90) + "\u00B0");
  return text;
}

}  // namespace paxu
