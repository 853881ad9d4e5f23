// The key D: the other panel detector, and a caption naming it for a second.
#include <gtest/gtest.h>

#include "app/DetectorKey.h"
#include "app/Main.h"
#include "config/Settings.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/Screen.h"
#include "platform/Stage.h"
#include "platform/TextField.h"

namespace paxu {
namespace {

// The caption among the root's children, or null.
std::shared_ptr<TextField> caption(const DisplayObjectContainer& root) {
  // The caption is recognised by its text prefix, as other children of the root may be text fields
  // too.
  for (const auto& child : root.children())
    if (auto t = std::dynamic_pointer_cast<TextField>(child))
      if (t->getText().rfind("Panels: ", 0) == 0) return t;
  return nullptr;
}

TEST(DetectorKey, DSwitchesTheDetectorAndShowsTheChoiceForASecond) {
  // With the clock set by hand, the caption's time passes only through advance(), without real
  // waiting.
  Clock::instance().setManual(true);
  Screen::setDpi(480);
  Screen::setFullScreenSize(1080, 1920);
  Stage stage(1080, 1920);
  auto root = std::make_shared<Main>();
  stage.addChild(root);
  Event resize(Event::RESIZE);
  stage.dispatchEvent(resize);
  // The steps below count on starting from "exact"; the second press returns to it, so the shared
  // setting ends as it began.
  ASSERT_EQ(Settings::panelDetector, "exact");
  ASSERT_FALSE(caption(*root));

  KeyboardEvent d(KeyboardEvent::KEY_DOWN, DetectorKey::KEY);
  stage.dispatchEvent(d);
  EXPECT_EQ(Settings::panelDetector, "refined");
  auto shown = caption(*root);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->getText(), "Panels: refined (more panels on real pages)");
  EXPECT_EQ(root->getChildIndex(shown.get()), root->numChildren() - 1) << "above the rest";
  // One millisecond short of the caption's time it must still show; the 2 ms after that reach
  // CAPTION_MS + 1, when it must be gone.
  Clock::instance().advance(DetectorKey::CAPTION_MS - 1);
  EXPECT_TRUE(caption(*root));
  Clock::instance().advance(2);
  EXPECT_FALSE(caption(*root));

  // The first caption has expired by now, so the one found below comes from this press.
  KeyboardEvent again(KeyboardEvent::KEY_DOWN, DetectorKey::KEY);
  stage.dispatchEvent(again);
  EXPECT_EQ(Settings::panelDetector, "exact");
  ASSERT_TRUE(caption(*root));
  EXPECT_EQ(caption(*root)->getText(), "Panels: exact (clean grids)");
  // Ctrl+D is not the key.
  KeyboardEvent ctrl(KeyboardEvent::KEY_DOWN, DetectorKey::KEY, true);
  // Had this press counted, the detector would have gone from "exact" to "refined".
  stage.dispatchEvent(ctrl);
  EXPECT_EQ(Settings::panelDetector, "exact");
}

}  // namespace
}  // namespace paxu
