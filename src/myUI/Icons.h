#pragma once
// The reader's artwork: vector drawings compiled into the program, on a 48 x 48 base for the
// control icons.
#include <memory>
#include <string>

#include "platform/SvgImage.h"

namespace paxu {

struct IconAsset {
  std::string name;  // a file of assets/icons without ".svg"; empty for no image
  double width = 48;
  double height = 48;
  std::string file = {};  // another drawing under assets/, instead of the one the name gives
  bool empty() const { return name.empty(); }
  std::string source() const;
};

namespace Icons {

// The icon shown at `scale` times its base size; whenPainted: drawn only once it is painted.
std::shared_ptr<SvgBitmap> make(const IconAsset& asset, double scale = 1, bool whenPainted = false);

// The mascot, also the maker's logo on the credits.
inline const IconAsset ZUBBO{"zubbo", 48, 48, "zubbo.svg"};
inline const IconAsset ARCHIVE{"archive"};
inline const IconAsset ARCHIVE_ON{"archive_on"};
inline const IconAsset FOLDER{"folder"};
inline const IconAsset FOLDER_ON{"folder_on"};
inline const IconAsset FULL_SCREEN{"fullscreen"};
inline const IconAsset FULL_SCREEN_ON{"fullscreen_on"};
inline const IconAsset NORMAL_SCREEN{"normalscreen"};
inline const IconAsset NORMAL_SCREEN_ON{"normalscreen_on"};
inline const IconAsset STEP_BACK{"stepback"};
inline const IconAsset STEP_BACK_ON{"stepback_on"};
inline const IconAsset STEP_FORWARD{"stepforward"};
inline const IconAsset STEP_FORWARD_ON{"stepforward_on"};
inline const IconAsset PLAY{"play"};
inline const IconAsset PAUSE{"pause"};
inline const IconAsset PAGE_BACK{"pageback"};
inline const IconAsset PAGE_BACK_ON{"pageback_on"};
inline const IconAsset PAGE_FORWARD{"pageforward"};
inline const IconAsset PAGE_FORWARD_ON{"pageforward_on"};
// The speed dots: unlit, lit, and lit while the animation is stopped.
inline const IconAsset DOT{"dot"};
inline const IconAsset DOT_ON{"dot_on"};
inline const IconAsset DOT_OFF_MODE{"dot_offmode"};
// The notice that a chosen file cannot be opened.
inline const IconAsset ALERT{"alert", 400, 300};
inline const IconAsset LOGO{"logo", 512, 512, "zubbo.svg"};

}  // namespace Icons

}  // namespace paxu
