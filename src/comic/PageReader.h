#pragma once
// Where the archive page source takes the pages of an archive that is not a ZIP: the entries of
// a RAR, 7z or tar archive (unpacked through libarchive), or the pages of a PDF (drawn).
#include <cstdint>
#include <string>
#include <vector>

#include "formats/ZFile.h"
#include "platform/ImageDecoder.h"

namespace paxu {

class PageReader {
 public:
  virtual ~PageReader() = default;
  // The pages, in page order.
  virtual const std::vector<PageEntry>& pages() const = 0;
  // The bytes of one listed page, on any thread. May wait: in a solid archive a page is out
  // only once the pages stored before it are unpacked. False with a reason when it cannot be.
  virtual bool read(const PageEntry& page, std::vector<std::uint8_t>& out,
                    std::string& error) const = 0;
  // Whether read() of this page would return at once.
  virtual bool isReady(const PageEntry& /*page*/) const { return true; }
  // How much of the way to this page is behind, from 0 to 1 (1 once it is ready).
  virtual double progressTo(const PageEntry& /*page*/) const { return 1; }
  // Sources whose pages are drawn, not decoded from bytes, draw page `index` for a view of
  // viewWidth x viewHeight (0 x 0: at its full size).
  virtual bool draws() const { return false; }
  virtual DecodeResult draw(int /*index*/, double /*viewWidth*/, double /*viewHeight*/) const {
    return {nullptr, "not a drawn page"};
  }
  // The pages wider than tall, by index, where their sizes are known before a page is read (a
  // PDF's page sizes); empty otherwise.
  virtual std::vector<bool> widePages() const { return {}; }
  // ComicInfo.xml, when the archive has one (empty otherwise).
  virtual std::string comicInfo() const { return {}; }
};

}  // namespace paxu
