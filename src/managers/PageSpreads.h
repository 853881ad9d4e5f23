#pragma once
// The spreads of the open comic: how its pages pair up when two are shown side by side, from
// what the comic says of its pages (its cover, its pages drawn as one spread) and the sizes of
// the pages decoded so far (a page wider than tall stands alone). The pairing can be shifted by
// one page while the comic is open.
#include <vector>

#include "formats/SpreadPairing.h"

namespace paxu {

class PageSpreads {
 public:
  using Spread = SpreadPairing::Spread;

  // A new comic of pageCount pages, paired from its cover; cover -1 for none marked (page 0 is
  // the cover).
  void reset(int pageCount, int cover, std::vector<bool> markedWide);
  // Page `page` is w x h pixels (as decoded or as its source knows it before): true when that
  // changed the pairing.
  bool noteSize(int page, int w, int h);
  void toggleShift();
  bool shifted() const { return _shifted; }

  // Whether pages are shown two by two now: the spread view in page mode (anime mode steps one
  // page at a time, shown alone).
  static bool active();

  // The spread of page p; while not active() every page is a spread of its own.
  Spread spreadOf(int page) const;
  // The first page of the next (previous) spread, -1 past the end (before the start).
  int nextFirst(int page) const;
  int prevFirst(int page) const;

 private:
  void pair();
  int _count = 0, _cover = 0;
  bool _shifted = false;
  std::vector<bool> _marked, _measured;
  SpreadPairing _pairing;
};

}  // namespace paxu
