#pragma once
// The page list as JSON, for the headless page listing of the command line.
#include <string>
#include <string_view>
#include <vector>

#include "formats/ZFile.h"

namespace paxu {

// [{"id": ..., "position": ..., "size": ..., "isComp": ...}, ...] on one line, in list order.
std::string pageEntriesToJson(const std::vector<PageEntry>& pages);

// A JSON string literal, quotes included. Non-ASCII text stays UTF-8; bytes that are not valid
// UTF-8 become U+FFFD so the output is always valid JSON.
std::string jsonString(std::string_view text);

}  // namespace paxu
