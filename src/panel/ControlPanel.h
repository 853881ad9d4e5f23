#pragma once
// The controls in portrait: two rows above the page view, three below it.
#include "panel/ControlPanelBase.h"

namespace paxu {

class ControlPanel : public ControlPanelBase {
 public:
  ControlPanel() = default;
  std::string className() const override { return "ControlPanel"; }
  std::string ToString() const { return "My name is ControlPanel !"; }

  void resize() override;

 protected:
  void registerPanel() override;
  std::string fileText() const override;

 private:
  void build(double W, double H);
};

}  // namespace paxu
