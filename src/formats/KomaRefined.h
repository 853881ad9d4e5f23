#pragma once
// The "refined" panel detector: the exact detector's panels, each cut again along gutters of
// open paper that its profiles missed (crossed by a balloon, slightly tilted, between panels
// side by side). It returns the same records as Koma::analyzeSobel (same flags, right-to-left
// order unless the options read left to right, the four-panel and partial-view adjustments
// applied after it). See KomaRefined.cpp.
#include <string>

#include "formats/BitmapData.h"
#include "formats/KomaOptions.h"
#include "formats/KomaResult.h"

namespace paxu {

class KomaRefined {
 public:
  // The detectors the reader can use; the names are the setting's stored values.
  static constexpr const char* EXACT = "exact";
  static constexpr const char* REFINED = "refined";
  static bool isDetectorName(const std::string& name) { return name == EXACT || name == REFINED; }

  // page: the fitted page reduced to the analysis height, grey or already black and white
  // (only its brightness is read). Fills komaDataArr, komaSeqArr, komaSeqLength and contentBox
  // of the result; the profile fields stay empty. Rectangles are in page pixels.
  static KomaResult analyze(const BitmapData& page, const KomaOptions& options);
  // The same detection built for the baseline instruction set only, whatever the processor has
  // (analyze uses a build for wider vectors where there is one): tests hold the two to the same
  // panels.
  static KomaResult analyzeBaseline(const BitmapData& page, const KomaOptions& options);
};

}  // namespace paxu
