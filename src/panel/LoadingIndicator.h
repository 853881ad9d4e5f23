#pragma once
// The overlay that shows how far a load has come: a bar and a figure, in percent or megabytes.
#include <cstdint>
#include <memory>
#include <string>

#include "managers/LoadingProgress.h"
#include "managers/PanelInterface.h"
#include "platform/DisplayObject.h"

namespace paxu {

class TextField;

class LoadingIndicator : public Sprite, public PanelInterface, public LoadingProgress {
 public:
  static constexpr const char* CAPTION = "Loading ...";

  LoadingIndicator();
  std::string className() const override { return "LoadingIndicator"; }
  std::string ToString() const { return "My name is LoaddingIndicator !"; }

  void resize() override;
  void progress(double percentage) override;
  // Total bytes of the load; from then on the figure is in megabytes (0: in percent).
  void setByteSize(std::uint32_t bytes) override { _byteSize = bytes; }
  std::uint32_t byteSize() const { return _byteSize; }

  double percentage() const { return _percentage; }
  // The figure under the bar.
  std::string figure() const;
  double barWidth() const { return _barWidth; }
  double barHeight() const { return _barHeight; }
  const std::shared_ptr<Shape>& bar() const { return _bar; }
  const std::shared_ptr<TextField>& valueText() const { return _valueText; }
  const std::shared_ptr<TextField>& caption() const { return _label; }

  // The figure for a share p of a load: "p %" by itself, or "done / total MB" for byteSize
  // bytes.
  static std::string figureFor(double p, std::uint32_t byteSize);

 private:
  void init();
  void build();
  void drawBar();
  void centre(TextField& t, double y);

  double _percentage = 50;
  bool _progressed = false;
  std::uint32_t _byteSize = 0;
  double _width = 0, _height = 0, _barWidth = 0, _barHeight = 0;
  std::shared_ptr<Shape> _track, _bar;
  std::shared_ptr<TextField> _valueText, _label;
  ListenerId _addedListener = 0;
  bool _initialised = false;
};

}  // namespace paxu
