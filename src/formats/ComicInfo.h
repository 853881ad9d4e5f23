#pragma once
// The metadata file an archive may carry beside its pages ("ComicInfo.xml"). The reader is a
// small XML parser of its own: elements, attributes, text, CDATA, comments, processing
// instructions, the five predefined entities and numeric character references. A document type
// declaration is skipped and no entity it declares is ever expanded, so the file can neither
// pull in another file nor grow without bound. A file that is not well formed still gives what
// was read before the fault, with a diagnostic that says where the fault is.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace paxu {

// One element of the document: its name, attributes in document order, the text directly
// inside it (character data of all its text pieces joined) and its child elements.
struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;
  std::vector<XmlElement> children;

  // The first child of that name, or null.
  const XmlElement* child(std::string_view childName) const;
  // The attribute's value, or null.
  const std::string* attribute(std::string_view attributeName) const;
};

struct XmlDocument {
  // Empty name when no root element was read.
  XmlElement root;
  // Empty when the document was read whole and well formed.
  std::string diagnostic;
  bool ok() const { return diagnostic.empty(); }
};

// Limits that keep a hostile file small in memory and shallow on the stack.
struct XmlLimits {
  std::size_t maxBytes = 1 << 20;
  int maxDepth = 32;
  std::size_t maxElements = 20000;
};

XmlDocument parseXml(std::string_view text, const XmlLimits& limits = {});

struct ComicInfo {
  // The reading direction the file states, if any.
  enum class Direction { Unstated, RightToLeft, LeftToRight };

  // The "Manga" element as written ("Yes", "YesAndRightToLeft", "No", "Unknown"), or empty.
  std::string manga;
  // The "Title", "Series" and "Number" elements, trimmed; empty when absent.
  std::string title, series, number;
  // What "Pages/Page" says of the page images, by their place in page order (from 0).
  struct Page {
    int image = -1;
    bool frontCover = false;  // Type names FrontCover
    bool doublePage = false;  // a spread: Type names DoublePage, or DoublePage="true"
  };
  std::vector<Page> pages;

  // The name to show for the comic: "Series #Number: Title", with what of it is given (the
  // title alone when there is no series); empty when the file names nothing.
  std::string shownName() const;
  // The image marked FrontCover, -1 when none is.
  int frontCover() const;
  bool isDoublePage(int image) const;
  // "YesAndRightToLeft" reads right to left and "No" left to right. "Yes" (a manga, direction
  // not said) and "Unknown" leave the reader's own direction.
  Direction direction = Direction::Unstated;
  // Empty when the file was read whole; else what was wrong, and the fields read before it.
  std::string diagnostic;
};

// Reads the file's bytes. Any input gives a value; a file that is not a ComicInfo document
// (another root element, or none) gives a diagnostic and no fields.
ComicInfo parseComicInfo(std::string_view bytes);

// The archive member that holds the metadata: "ComicInfo.xml" at the top or in the one folder
// the pages are in, any letter case.
bool isComicInfoName(std::string_view path);

}  // namespace paxu
