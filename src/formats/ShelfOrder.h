#pragma once
// The order of the comics on a shelf (the archives of one folder) as a reader numbers them:
// by name, letters without regard to case, and runs of digits by their value, so "vol 2" comes
// before "vol 10". The neighbour of a comic is the one after it (or before it) in that order.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace paxu {

// a before b in shelf order. Numbers equal in value ("007", "7") are told apart by their
// length, then names that are otherwise equal by their bytes, so the order is total.
bool shelfLess(std::string_view a, std::string_view b);

// Whether a file name has the ending of a comic archive or a PDF (CBZ, ZIP, CBR, RAR, CB7, 7Z,
// CBT, TAR, PDF; any case).
bool isShelfComic(std::string_view name);

// The comic after `current` (forward) or before it among `names`, in shelf order; nothing when
// `current` is the last (first). Names that are no comics are passed over; `current` need not
// be among them.
std::optional<std::string> shelfNeighbour(std::vector<std::string> names,
                                          const std::string& current, bool forward);

}  // namespace paxu
