#pragma once
namespace paxu {

// Every panel lays itself out again, from the stage size and the run state, in resize().
class PanelInterface {
 public:
  virtual ~PanelInterface() = default;
  virtual void resize() = 0;
};

}  // namespace paxu
