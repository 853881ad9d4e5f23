#pragma once
// Which way pages and panels read. The reader's own choice (the R key) is stored; an archive
// whose ComicInfo.xml states a direction reads that way instead, unless the reader pressed R
// while it was open, which then holds for that archive for the rest of the run.
#include <map>
#include <string>

#include "formats/ComicInfo.h"

namespace paxu {

class ReadingDirection {
 public:
  // The reader's one instance.
  static ReadingDirection& current();
  // The rule by itself: left to right or not.
  static bool leftToRight(bool stored, ComicInfo::Direction stated, const bool* chosen);

  // The stored direction, read when the program starts.
  void setStored(bool leftToRight) { _stored = leftToRight; }
  bool stored() const { return _stored; }
  // A document is opened: its direction. A folder states none.
  bool open(const std::string& path, ComicInfo::Direction stated);
  // The reader turns the direction round for the open document; the new direction, which is
  // also the new stored one.
  bool toggle(bool current);

 private:
  bool _stored = false;
  std::string _path;
  std::map<std::string, bool> _chosen;
};

}  // namespace paxu
