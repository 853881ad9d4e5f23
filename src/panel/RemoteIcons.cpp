#include "panel/RemoteIcons.h"

#include <QtCore/qglobal.h>

// The drawings are compiled into the user interface library; a static library asks by name.
static void initRemoteAssets() { Q_INIT_RESOURCE(remote); }

namespace paxu::RemoteIcons {

void load() {
  static const bool loaded = (initRemoteAssets(), true);
  (void)loaded;
}

}  // namespace paxu::RemoteIcons
