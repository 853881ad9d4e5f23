#pragma once
// The one caption the keys show for a second over the reading screen ("left to right",
// "Panels: refined"): a new one replaces the one shown and starts its second again.
#include <memory>
#include <string>

namespace paxu {

class DisplayObjectContainer;
class TextField;

class Caption {
 public:
  static constexpr double SHOWN_MS = 1000;

  static constexpr double NOTICE_MS = 5000;

  // Shows the text above everything `on` holds, centred.
  static void show(DisplayObjectContainer& on, const std::string& text);
  // A notice about the open comic (a page passed over): a sentence in smaller type, wrapped
  // to the stage's width, in the lower part of the stage, for five seconds.
  static void notice(DisplayObjectContainer& on, const std::string& text);
  // The caption's text field: null before the first caption; not visible once its second is up.
  static const std::shared_ptr<TextField>& field();
};

}  // namespace paxu
