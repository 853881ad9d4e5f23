#pragma once
// What detection needs to know about the screen: the partial views of large panels are
// sized for it.
namespace paxu {

struct KomaOptions {
  // Diagonal in inches; above 5 the screen counts as large.
  double screenSize = 6.0;
  bool isLandscape = false;
  // Panels are read left to right (western comics) instead of right to left.
  bool leftToRight = false;

  bool isLargeScreen() const { return screenSize > 5; }
};

}  // namespace paxu
