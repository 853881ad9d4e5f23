#include "myUI/Icons.h"

#include <QtGlobal>

// The artwork is compiled into the core library; a static library must ask for it by name.
static void initAssets() { Q_INIT_RESOURCE(assets); }

namespace paxu {

std::string IconAsset::source() const {
  return file.empty() ? ":/assets/icons/" + name + ".svg" : ":/assets/" + file;
}

std::shared_ptr<SvgBitmap> Icons::make(const IconAsset& asset, double scale, bool whenPainted) {
  static const bool loaded = (initAssets(), true);
  (void)loaded;
  auto b =
      std::make_shared<SvgBitmap>(asset.source(), asset.width, asset.height, scale, whenPainted);
  b->name = asset.name;
  return b;
}

}  // namespace paxu
