#pragma once
// The pages of a RAR, 7z or tar archive, unpacked through libarchive.
//
// In an archive that is not solid any page is reached by passing over the entries before it.
// In a solid one reaching page N means unpacking every entry stored before it, so a worker
// unpacks the pages one after the other from the start, as soon as the archive is listed, and
// keeps them: in memory up to a budget, then in a private temporary file, mapped when a page is
// read back. A page asked for is read as soon as the worker has it out, and a jump ahead waits
// only for the pages between.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comic/PageReader.h"
#include "formats/LibArchive.h"
#include "platform/ByteSource.h"

namespace paxu {

class ArchivePages : public PageReader {
 public:
  // Unpacked pages of a solid archive are kept in memory up to this many bytes, and spill to
  // the temporary file beyond.
  static constexpr std::size_t MEMORY_BUDGET = 48u * 1024 * 1024;

  // Lists the archive. Throws ArchiveError when it cannot be listed.
  static std::shared_ptr<ArchivePages> open(ByteSourcePtr bytes,
                                            std::size_t memoryBudget = MEMORY_BUDGET);
  ~ArchivePages() override;

  const std::vector<PageEntry>& pages() const override { return _listing.pages; }
  bool read(const PageEntry& page, std::vector<std::uint8_t>& out,
            std::string& error) const override;
  bool isReady(const PageEntry& page) const override;
  double progressTo(const PageEntry& page) const override;
  std::string comicInfo() const override;

  const ArchiveListing& listing() const { return _listing; }
  bool solid() const { return _listing.solid; }
  // How far the worker of a solid archive is: the bytes unpacked so far, those of them in
  // memory and those in the temporary file, and whether it is done.
  struct Progress {
    std::uint64_t unpacked = 0, inMemory = 0, spilled = 0;
    int pagesOut = 0;
    bool finished = false;
  };
  Progress progress() const;
  // Waits until the worker of a solid archive has unpacked everything (tests, benchmarks).
  void waitUntilUnpacked() const;
  // The temporary file of a solid archive; "" before anything spilled.
  std::string spillPath() const;

  // Removes the temporary files that processes no longer running left behind (a crash).
  static void removeLeftoverSpills();
  // The folder the temporary files go into (created private to this user on first use).
  static std::string spillFolder();

 private:
  struct Cursors;
  struct Unpacking;
  ArchivePages() = default;

  ByteSourcePtr _bytes;
  ArchiveListing _listing;
  std::unique_ptr<Cursors> _cursors;      // not solid
  std::shared_ptr<Unpacking> _unpacking;  // solid
};

}  // namespace paxu
