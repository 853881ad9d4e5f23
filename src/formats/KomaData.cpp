/*
 * Builds a shared, unlinked record with its flags set and measures left unset.
 */
#include "formats/KomaData.h"

namespace paxu {

KomaDataPtr KomaData::create(const Rectangle& rect, std::int32_t flags) {
  auto data = std::make_shared<KomaData>(rect);
  data->flags = flags;
  return data;
}

}  // namespace paxu
