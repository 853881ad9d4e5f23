#pragma once
// The archive page source: holds one archive, lists and orders its pages, and decodes one page
// at a time for the current-page holder (bmCurrent). The kind is told by the file's first
// bytes: a ZIP (CBZ) is read by our own directory reader, RAR (CBR), 7z (CB7) and tar (CBT)
// through libarchive, and the pages of a PDF are drawn.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comic/LoadingEvent.h"
#include "comic/PageSource.h"
#include "formats/ComicInfo.h"

namespace paxu {

struct PageEntry;
struct DecodeResult;
class ByteSource;

class ZipImage : public PageSource {
  class SingletonEnforcer {};

 public:
  static constexpr const char* ZIP_LOADED = "zipLoaded";
  static constexpr const char* FILE_LOADING = LoadingEvent::FILE_LOADING;
  // The archive could not be opened or listed; failure() says why. The pages held before stay.
  static constexpr const char* ZIP_FAILED = "zipFailed";
  // PAGE_WAITING: a page asked for is not out of its solid archive yet; it comes once the
  // pages stored before it are unpacked.
  // Archives at least this large are listed on a worker: the directory of a large archive is
  // read from the disk, not from memory.
  static constexpr std::size_t BACKGROUND_LISTING_BYTES = 64u * 1024 * 1024;
  // How often the unpacking toward a page awaited in a solid archive is told (FILE_LOADING).
  static constexpr double UNPACKING_REPORT_MS = 100;

  explicit ZipImage(SingletonEnforcer);
  ~ZipImage() override;
  static ZipImage& getInstance();

  // Opens the archive (a native path, or a document URI on the document-storage branch) and
  // lists it; "zipLoaded" follows when the listing succeeds.
  void load(const std::string& file);
  // Lists the pages of the bytes held (byteArray) and announces "zipLoaded" (before returning,
  // unless the archive is at least BACKGROUND_LISTING_BYTES), or "zipFailed". A later load,
  // analysis or open supersedes one still running.
  void analysis();

  // Opening without letting go of the archive held: the new one is listed, then the page that
  // openingPage(pageCount) names is decoded (on a worker), and only then does it replace the
  // held archive: "zipLoaded", openedPage() and skipped() set, and the page goes to the sink.
  // A page that fails to decode is passed over for the next, up to MAX_OPENING_TRIES pages in
  // all; when none decodes, or the listing fails, "zipFailed" follows and the archive held
  // stays as it was, pages, read-ahead and cache included.
  using OpeningPage = std::function<int(std::int32_t pageCount)>;
  // Starts reading, on a thread of its own, the page that an open of this archive file would
  // show first when the opening page is `page` (clamped to the pages it has), decoded for a
  // view of viewWidth x viewHeight. The open() of the same file that follows takes its bytes
  // and, when the page and the view are still the same then, its decode instead of making
  // one; otherwise it is dropped. Nothing is announced by it.
  // decoded, when given, runs on that thread with the page (or none) before the open can take it.
  void readAheadOpening(const std::string& file, int page, double viewWidth, double viewHeight,
                        std::function<void(const BitmapDataPtr&)> decoded = {});
  // How many opens showed the page read early.
  int openingsReadEarly() const { return _openingsReadEarly; }
  static constexpr int MAX_OPENING_TRIES = OpeningTries::MAX_TRIES;
  void open(const std::string& file, OpeningPage openingPage);
  // The same for archive bytes in memory (a whole archive downloaded), which become the bytes
  // held (byteArray).
  void openBytes(std::shared_ptr<const ByteSource> bytes, OpeningPage openingPage);
  // Drops a load, listing or open still under way: nothing of it is announced.
  void cancelOpening() override;
  // The page the last open showed first.
  int openedPage() const override { return _openedPage; }
  // "" or, when the last open passed over pages, which was first and why ("page 3 skipped:
  // PNG image cut short").
  std::string skipped() const override { return _skipped; }
  // Why the last load or listing failed: "damaged or incomplete archive", "no pages in this
  // archive", "password-protected archives are not supported", ..., or the system's reason the
  // file could not be read.
  const std::string& failure() const { return _failure; }
  // The size from which archives are listed on a worker (BACKGROUND_LISTING_BYTES).
  void setBackgroundListingBytes(std::size_t bytes);
  // Decodes page `page` for the current-page holder and announces "pageLoaded": before
  // returning for WEBP and for pages already decoded (read ahead), from the event loop
  // otherwise. Failures announce nothing.
  void loadPage(int page) override;
  std::int32_t pageCount() const override { return _totalPage; }
  std::function<DecodeResult()> fullSizeDecoder(int page) const override;
  // Decodes page `page` of the open archive for a view of viewWidth x viewHeight, on any thread
  // (a thumbnail: a JPEG decoded at a fraction of its size); empty for no such page.
  std::function<DecodeResult()> viewDecoder(int page, double viewWidth,
                                            double viewHeight) const override;
  // The cover of an archive file (the page its ComicInfo.xml marks FrontCover, else the first),
  // decoded for a view of viewWidth x viewHeight; on any thread, no instance needed. pageCount,
  // when given, receives the archive's page count.
  static DecodeResult decodeCover(const std::string& path, double viewWidth, double viewHeight,
                                  int* pageCount = nullptr);
  // Decodes one page image streamed as bytes; `page` is the index it stands for.
  void loadBytesPage(std::vector<std::uint8_t> bytes, int page = -1);

  const std::vector<PageEntry>& fileArr() const;
  std::int32_t totalPage() const { return _totalPage; }

  std::shared_ptr<const ByteSource> byteArray() const;
  void setByteArray(std::shared_ptr<const ByteSource> bytes);

  // Decoded pages are kept up to this many pixel bytes (the page shown included): some eight
  // pages decoded for a full-HD view.
  static constexpr std::size_t DEFAULT_CACHE_BUDGET = 64u * 1024 * 1024;
  // And up to this many pages, however small: the page shown, the one read ahead and the two
  // before, for a turn back. Small pages would otherwise fill the budget with dozens of pages
  // turned past long ago.
  static constexpr std::size_t CACHE_PAGES = 4;
  void setCacheBudget(std::size_t bytes);
  std::size_t cachedBytes() const;
  // After each page is shown, the next one is decoded in the background (from the event loop,
  // once the frame showing the page is made).
  void setPrefetchEnabled(bool on);
  // A read-ahead is waiting to start or running.
  bool isPrefetching() const;

  // The sorted page list of archive bytes. Throws EndOfDataError (also when the bytes shrink
  // while they are read) or another std::exception when the directory is damaged.
  // comicInfo, when given, receives the archive's ComicInfo.xml member, if there is one.
  static std::vector<PageEntry> listPages(const ByteSource& bytes,
                                          std::optional<PageEntry>* comicInfo = nullptr);
  // What the archive's ComicInfo.xml says; a member that cannot be read or parsed is reported
  // and says nothing (a file read in part says what was read before the fault).
  static ComicInfo readComicInfo(const ByteSource& bytes, const PageEntry& entry);
  // The same from the file's text, named in what is reported.
  static ComicInfo comicInfoOf(const std::string& xml, const std::string& name);
  // The open archive's stated direction, and its name from its ComicInfo.xml ("" for none).
  ComicInfo::Direction statedDirection() const override;
  std::string statedName() const override;
  int statedCover() const override;
  std::vector<bool> statedSpreads() const override;
  // More pages ahead keep more pages in the cache: those read ahead and the two before.
  void setReadAheadPages(int pages) override;
  // The open archive's ComicInfo.xml as read.
  const ComicInfo& comicInfo() const;

 private:
  struct Archive;
  struct PrefetchJob;
  struct Impl;
  using ArchivePtr = std::shared_ptr<const Archive>;

  struct Opening;
  struct EarlyOpening;
  void list();
  void tryOpening(const std::shared_ptr<Opening>& opening);
  void openingDecoded(const std::shared_ptr<Opening>& opening, DecodeResult r, bool unreadable);
  void loadFromPath(const std::string& path);
  void loadFromDocument(const std::string& uri);
  void stopListeningToDocument();
  void adoptArchive(ArchivePtr archive);
  struct Listing;
  static Listing listArchive(const std::shared_ptr<const ByteSource>& bytes);
  void finishListing(std::uint64_t ticket, Listing listing);
  void fail(const std::string& reason, const std::string& detail);
  bool loadCachedPage(int page);
  bool adoptPrefetch(int page, std::uint64_t ticket);
  // While a page awaited is being unpacked, LoadingEvent::FILE_LOADING tells how far the way
  // to it is, every UNPACKING_REPORT_MS, for as long as stillWanted says it is still awaited.
  void reportUnpacking(const ArchivePtr& archive, int page, std::function<bool()> stillWanted);
  void decodePage(const ArchivePtr& archive, int page, std::uint64_t ticket);
  void pageReady(int page, const BitmapDataPtr& bitmap);
  void scheduleReadAhead(int page);
  void startReadAhead(const std::weak_ptr<bool>& alive, std::uint64_t ticket, int page,
                      double waitedMs);
  static constexpr double READ_AHEAD_RETRY_MS = 50;
  static constexpr double READ_AHEAD_MAX_WAIT_MS = 1500;
  void cancelReadAhead();
  void prefetchAfter(int page);
  void prefetchDone(const std::shared_ptr<PrefetchJob>& job, DecodeResult r);

  std::unique_ptr<Impl> _impl;
  std::int32_t _totalPage = 0;
  std::string _failure;
  int _openedPage = 0;
  int _openingsReadEarly = 0;
  std::string _skipped;
};

}  // namespace paxu
