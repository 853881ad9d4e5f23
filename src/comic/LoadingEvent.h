#pragma once
#include "platform/Event.h"

namespace paxu {

// Progress of a file being read: the share read so far, 0 to 100.
class LoadingEvent : public Event {
 public:
  static constexpr const char* FILE_LOADING = "fileLoading";
  explicit LoadingEvent(double percentage, std::string type = FILE_LOADING)
      : Event(std::move(type), false, false), percentage(percentage) {}
  double percentage;
};

}  // namespace paxu
