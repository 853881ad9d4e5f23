#pragma once
// The reading order of an archive's pages: by name, ignoring the case of letters.
#include <string>
#include <string_view>
#include <vector>

#include "formats/ZFile.h"

namespace paxu {

// Sorts by id, case-insensitively; otherwise UTF-16 code unit by code unit, so the order is
// textual (10.jpg before 2.jpg) and the folder part counts like the rest. Letters fold to lower
// case, which puts "_", "[" and "^" before the letters. Names equal apart from case keep their
// directory order.
void sortPageEntries(std::vector<PageEntry>& pages);

// The key the order compares: the id as UTF-16 with letters folded to lower case.
std::u16string pageSortKey(std::string_view id);

}  // namespace paxu
