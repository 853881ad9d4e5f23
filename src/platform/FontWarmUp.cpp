#include "platform/FontWarmUp.h"

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <thread>

namespace paxu {

void warmUpFonts() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Qt's font database calls FcInit too; fontconfig loads its configuration once, for
    // whichever caller comes first, and the other waits for it or finds it loaded.
    std::thread([] { FcInit(); }).detach();
  });
}

}  // namespace paxu
