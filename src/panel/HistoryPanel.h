#pragma once
// One history list, a record a line, in a scrolling text box: the paths, or on the desktop
// the name, the page and the date read, drawn dark like the rest of the reading screen.
#include <memory>
#include <string>

#include "managers/History.h"
#include "managers/PanelInterface.h"
#include "myUI/ScrollBar.h"
#include "platform/DisplayObject.h"
#include "platform/TextField.h"

namespace paxu {

class HistoryPanel : public Sprite, public PanelInterface {
 public:
  // location: "local", "net", or anything else for the combined list.
  explicit HistoryPanel(std::string location);
  std::string className() const override { return "HistoryPanel"; }
  std::string ToString() const { return "My name is HistroyPanel !"; }

  void resize() override;

  const std::string& location() const { return _location; }
  double panelWidth() const { return _width; }
  double panelHeight() const { return _height; }
  const std::shared_ptr<TextField>& listBox() const { return _listBox; }
  const std::shared_ptr<TextField>& noteBox() const { return _noteBox; }
  const std::shared_ptr<ScrollBar>& scrollBar() const { return _scrollBar; }
  // The line of a record ("" for an empty slot).
  static std::string lineOf(const History& h);

 private:
  void init();
  void build();
  void fill();

  std::string _location;
  double _width = 0, _height = 0, _adHeight = 0;
  std::shared_ptr<TextField> _listBox, _noteBox;
  std::shared_ptr<ScrollBar> _scrollBar;
  ListenerId _addedListener = 0;
  bool _initialised = false;
};

}  // namespace paxu
