#include "app/DetectorKey.h"

#include "formats/KomaRefined.h"

namespace paxu {

// What each detector is good at, as measured on real pages: the refined one keeps the exact
// one's cuts and finds the panels side by side that it leaves merged.
std::string DetectorKey::captionFor(const std::string& detector) {
  if (detector == KomaRefined::REFINED) return "Panels: refined (also splits panels side by side)";
  return "Panels: exact (clean grids)";
}

}  // namespace paxu
