#pragma once
// The root node of the application: start-up, display scale, locale, keys, activation, exit.
#include <memory>
#include <string>

#include "config/App.h"
#include "platform/DisplayObject.h"

namespace paxu {

class ComicTest;
class StoragePermission;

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

 private:
  void startUp();
  void fixStage();
  void computeScale();
  void createMainPage();
  void onKeyDown(KeyboardEvent& e);
  // The keys of the library and the history panel; true when the key was theirs.
  static bool onLibraryKey(const KeyboardEvent& e);
  void onDeactivate();
  void onActivate();
  void checkPermission();
  void onPermissionAnswer(const std::string& status);

  std::shared_ptr<ComicTest> _mainPage;
  std::unique_ptr<StoragePermission> _permission;  // while a request is out
  bool _reactivated = false;
  bool _requestingPermission = false;
  bool _started = false;
  ListenerId _addedListener = 0, _keyListener = 0, _activateListener = 0, _deactivateListener = 0;
};

}  // namespace paxu
