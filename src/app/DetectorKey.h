#pragma once
// The key D: switches the panel detector (through the dispatcher) and shows the choice in a
// caption over the stage for a second.
#include <cstdint>
#include <memory>
#include <string>

namespace paxu {

class DisplayObjectContainer;
class KeyboardEvent;
class TextField;
class Timer;

class DetectorKey {
 public:
  static constexpr std::uint32_t KEY = 68;  // D
  static constexpr double CAPTION_MS = 1000;

  // Handles the key on the given container; returns whether it was the detector key.
  static bool handle(DisplayObjectContainer& on, KeyboardEvent& e);
  // The caption text for a detector name: "Panels: refined".
  static std::string captionFor(const std::string& detector);

 private:
  static void showCaption(DisplayObjectContainer& on);
};

}  // namespace paxu
