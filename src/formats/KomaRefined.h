#pragma once
// The "refined" panel detector: recursive cuts along gutters that may be slanted, crossed by
// balloons, white, black or toned, each cut checked against the frames on both its sides. It
// returns the same records as Koma::analyzeSobel (same flags, right-to-left order, the
// four-panel and partial-view adjustments applied after it). See KomaRefined.cpp.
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
