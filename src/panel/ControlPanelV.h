#pragma once
// The controls in landscape: a column to the left of the page view and one to its right.
#include "panel/ControlPanelBase.h"

namespace paxu {

class ControlPanelV : public ControlPanelBase {
 public:
  ControlPanelV() = default;
  std::string className() const override { return "ControlPanelV"; }
  std::string ToString() const { return "My name is ControlPanelV !"; }

  void resize() override;

 protected:
  void registerPanel() override;
  std::string fileText() const override;
  // The file's name shows over the page while the page slider is open.
  void onPageSliderToggled(bool open) override;

 private:
  void build(double W, double H);
};

}  // namespace paxu
