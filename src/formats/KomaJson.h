#pragma once
// The detection result as the command line prints it: the panel count before the
// adjustments, the content box, and the final records in reading order, all in
// analysis-image pixels.
#include <string>

#include "formats/KomaResult.h"

namespace paxu {

class KomaJson {
 public:
  static std::string toJson(const KomaResult& result);

 private:
  static void appendNumber(std::string& out, double value);
  static void appendRect(std::string& out, const Rectangle& rect);
};

}  // namespace paxu
