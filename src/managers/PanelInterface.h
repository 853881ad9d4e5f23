#pragma once
namespace paxu {

// Every panel lays itself out again, from the stage size and the run state, in resize().
class PanelInterface {
 public:
  virtual ~PanelInterface() = default;
  virtual void resize() = 0;
  // Closes a small overlay of the panel's own (the page slider) that Escape closes; whether
  // one was open.
  virtual bool closeOverlay() { return false; }
};

}  // namespace paxu
