#pragma once
// The key D (in the key table): switches the panel detector and shows the choice in the
// caption for a second.
#include <cstdint>
#include <string>

#include "app/Caption.h"
#include "platform/Event.h"

namespace paxu {

class DetectorKey {
 public:
  static constexpr std::uint32_t KEY = Keyboard::D;
  static constexpr double CAPTION_MS = Caption::SHOWN_MS;

  // The caption text for a detector name: "Panels: refined (...)", with what it is good at.
  static std::string captionFor(const std::string& detector);
};

}  // namespace paxu
