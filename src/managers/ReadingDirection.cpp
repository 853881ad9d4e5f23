/*
 * open() looks the path up among the choices toggle() made in this run and lets leftToRight()
 * weigh them, so toggle() acts on the path last given to open().
 */
#include "managers/ReadingDirection.h"

namespace paxu {

ReadingDirection& ReadingDirection::current() {
  static ReadingDirection direction;
  return direction;
}

bool ReadingDirection::leftToRight(bool stored, ComicInfo::Direction stated, const bool* chosen) {
  if (chosen) return *chosen;
  switch (stated) {
    case ComicInfo::Direction::LeftToRight:
      return true;
    case ComicInfo::Direction::RightToLeft:
      return false;
    case ComicInfo::Direction::Unstated:
      break;
  }
  return stored;
}

bool ReadingDirection::open(const std::string& path, ComicInfo::Direction stated) {
  _path = path;
  const auto it = _chosen.find(path);
  return leftToRight(_stored, stated, it == _chosen.end() ? nullptr : &it->second);
}

bool ReadingDirection::toggle(bool current) {
  const bool now = !current;
  _stored = now;
  // With no path open, only the stored direction changes.
  if (!_path.empty()) _chosen[_path] = now;
  return now;
}

}  // namespace paxu
