/*
 * Puts a fixed prefix before the detector's name, which stays unchanged.
 */
#include "app/DetectorKey.h"

namespace paxu {

std::string DetectorKey::captionFor(const std::string& detector) { return "Panels: " + detector; }

}  // namespace paxu
