#include "app/Main.h"

#include <cmath>

#include "ads/ANEAdmob.h"
#include "app/ComicTest.h"
#include "config/App.h"
#include "config/Settings.h"
#include "managers/TransportController.h"
#include "panel/FileBrowserRemotePanel.h"
#include "panel/PermissionAlert.h"
#include "platform/Diagnostics.h"
#include "platform/DocumentStorage.h"
#include "platform/NativeApplication.h"
#include "platform/Screen.h"
#include "platform/Stage.h"
#include "platform/StoragePermission.h"
#include "platform/TextField.h"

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
}

void Main::startUp() {
  if (_started) return;
  _started = true;
  fixStage();
  _deactivateListener = NativeApplication::instance().addEventListener(
      Event::DEACTIVATE, [this](Event&) { onDeactivate(); });
  _keyListener = stage()->on<KeyboardEvent>(KeyboardEvent::KEY_DOWN,
                                            [this](KeyboardEvent& e) { onKeyDown(e); });
  App::main = this;
  Settings::Init();
  Settings::stage = stage();
  computeScale();
  // A drag is a swipe exactly where it stops being a tap of the page view.
  stage()->swipeDistance = 24 * Settings::scale;
  createMainPage();
  FileBrowserRemotePanel::install();
}

void Main::fixStage() {
  stage()->scaleMode = "noScale";
  stage()->align = "TL";
}

void Main::computeScale() {
  Settings::dpi = Screen::dpi();
  double w = stage()->fullScreenWidth() / Settings::dpi;
  double h = stage()->fullScreenHeight() / Settings::dpi;
  Settings::screenSize = std::sqrt(w * w + h * h);
  Settings::scale = Settings::scaleFor(Settings::screenSize, Settings::dpi);
}

void Main::createMainPage() {
  if (!_mainPage) _mainPage = std::make_shared<ComicTest>();
  addChild(_mainPage);
}

void Main::onKeyDown(KeyboardEvent& e) {
  if (e.keyCode == Keyboard::BACK) {
    e.preventDefault();
    Exit();
  } else if (e.keyCode == Keyboard::Q && e.ctrlKey) {
    e.preventDefault();
    Exit();
  } else if (e.keyCode == Keyboard::F) {
    TransportController::getInstance().transport(TransportController::FULLSCREEN);
  }
}

void Main::Exit() {
  ComicTest::exit();
  NativeApplication::instance().exit();
  if (App::doc) {
    App::doc->release();
    App::doc = nullptr;
  }
}

// The desktop's F11: the window and the full-screen layout switch together. The F key's label
// stays the spec's no-op.
void Main::toggleFullScreen() {
  if (_mainPage) TransportController::getInstance().dispatch(Command::toggleFullScreen());
}

void Main::Retry(DisplayObject* alertPanel) {
  Trace("Retry");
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
  _permission->on<PermissionEvent>(PermissionEvent::PERMISSION_STATUS,
                                   [this](PermissionEvent& e) { onPermissionAnswer(e.status); });
  try {
    _permission->requestPermission();
  } catch (const PermissionError& e) {
    Trace("\n[" + e.name + "] " + e.what());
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
    addChild(make<PermissionAlert>());
  }
}

// The shell's trace lines join every other layer's in the diagnostics sink.
void Main::Trace(const std::string& text) { Diagnostics::trace(text); }

void Main::onDeactivate() {
  auto& app = NativeApplication::instance();
  app.removeEventListener(Event::DEACTIVATE, _deactivateListener);
  _deactivateListener = 0;
  _reactivated = true;
  if (stage()) stage()->setFrameRate(0.01);
  if (_mainPage && App::aneAdmob && App::aneAdmob->isSupported()) {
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
  if (Settings::IsAdMobEnabled() && App::aneAdmob && App::aneAdmob->isSupported()) {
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
