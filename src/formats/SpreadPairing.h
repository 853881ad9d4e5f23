#pragma once
// How the pages of a comic pair up into two-page spreads: the cover alone (and any page before
// it), a wide page (a spread scanned as one image) alone, the others two by two from the cover
// on; shifted, the page after the cover is alone too, so every pair after it moves by one. A
// wide page starts the pairing again after it. No Qt here.
#include <vector>

namespace paxu {

class SpreadPairing {
 public:
  // The pages shown together: first, and 1 or 2 pages.
  struct Spread {
    int first = 0;
    int count = 1;
    int last() const { return first + count - 1; }
    bool operator==(const Spread&) const = default;
  };

  SpreadPairing() = default;
  // wide[i]: page i is wider than tall (pages beyond the list are not). A cover outside the
  // pages counts as page 0.
  SpreadPairing(int pageCount, int cover, bool shifted, const std::vector<bool>& wide);

  int pageCount() const { return int(_spreadOf.size()); }
  // The spread that shows page p (p clamped to the pages).
  Spread spreadOf(int page) const;
  // The first page of the spread after (before) the one showing p; past the last (before the
  // first) spread: -1.
  int nextFirst(int page) const;
  int prevFirst(int page) const;
  // Every spread in page order.
  const std::vector<Spread>& spreads() const { return _spreads; }

 private:
  std::vector<Spread> _spreads;
  std::vector<int> _spreadOf;  // page -> index into _spreads
};

}  // namespace paxu
