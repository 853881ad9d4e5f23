#pragma once
// What a turn past the last page does (and one before the first): wrap to the other end of the
// comic (the default), stop there, or go on into the next comic of the same folder (the
// previous one before the first page). A stored choice, switched by a key.
#include <optional>
#include <string>

namespace paxu {

class EndOfComic {
 public:
  enum class Choice { Wrap, Stop, Next };

  static constexpr const char* WRAP = "wrap";
  static constexpr const char* STOP = "stop";
  static constexpr const char* NEXT = "next";

  static const char* name(Choice c);
  // The choice a stored name gives; nothing for a name that is none.
  static std::optional<Choice> named(const std::string& name);
  // The choice after `c` in the order the key steps through them.
  static Choice after(Choice c);
  // The caption the key shows for a choice ("At the end: next comic of the folder").
  static std::string captionFor(Choice c);

  // The captions of a turn that goes no further: the end of a comic under Stop, and the end of
  // the folder's comics under Next.
  static constexpr const char* LAST_PAGE = "last page";
  static constexpr const char* FIRST_PAGE = "first page";
  static constexpr const char* LAST_COMIC = "last page of the folder's last comic";
  static constexpr const char* FIRST_COMIC = "first page of the folder's first comic";
  // The caption of a turn into another comic: "next: NAME", "previous: NAME".
  static std::string intoCaption(const std::string& name, bool forward);

  // The comic archive after `path` (forward) or before it in its folder, in shelf order; ""
  // when there is none, or the folder cannot be listed.
  static std::string neighbour(const std::string& path, bool forward);
};

}  // namespace paxu
