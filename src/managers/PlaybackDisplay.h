#pragma once

namespace paxu {

// What a control panel shows of the animation's running state: its speed control's on or off
// mode and its play button's look. A panel not built yet has nothing to show.
class PlaybackDisplay {
 public:
  virtual ~PlaybackDisplay() = default;
  virtual bool showsPlayback() const = 0;
  virtual void showPlaybackActive() = 0;
  virtual void showPlaybackInactive() = 0;
};

}  // namespace paxu
