#pragma once
// The pages of a PDF, drawn by Qt's PDF module at the size their fit needs, and again at their
// full size when a view needs more of them.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comic/PageReader.h"
#include "platform/ByteSource.h"

class QPdfDocument;
class QBuffer;

namespace paxu {

class PdfPages : public PageReader {
 public:
  // A page drawn at full size has this many pixels an inch, at most FULL_SIDE_MAX on its
  // longer side.
  static constexpr double FULL_SIZE_DPI = 300;
  static constexpr int FULL_SIDE_MAX = 6000;

  // Why a PDF cannot be opened.
  class Failure : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };
  // Opens the document held in `bytes` (kept for as long as it is open). Throws Failure with
  // the reader's line: "password-protected PDFs are not supported", "damaged PDF", ...
  static std::shared_ptr<PdfPages> open(ByteSourcePtr bytes);
  ~PdfPages() override;

  const std::vector<PageEntry>& pages() const override { return _pages; }
  bool read(const PageEntry& page, std::vector<std::uint8_t>& out,
            std::string& error) const override;
  bool draws() const override { return true; }
  DecodeResult draw(int index, double viewWidth, double viewHeight) const override;
  std::vector<bool> widePages() const override { return _wide; }

 private:
  PdfPages() = default;
  ByteSourcePtr _bytes;
  std::unique_ptr<QBuffer> _device;
  std::unique_ptr<QPdfDocument> _doc;
  std::vector<PageEntry> _pages;
  std::vector<bool> _wide;
  mutable std::mutex _m;
};

}  // namespace paxu
