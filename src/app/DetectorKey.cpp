#include "app/DetectorKey.h"

#include "formats/KomaRefined.h"

namespace paxu {

// What each detector is good at, as measured on real pages: the refined one finds the panels
// the exact one leaves merged and joins those it cut through a picture.
std::string DetectorKey::captionFor(const std::string& detector) {
  if (detector == KomaRefined::REFINED) return "Panels: refined (more panels on real pages)";
  return "Panels: exact (clean grids)";
}

}  // namespace paxu
