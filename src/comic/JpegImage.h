#pragma once
// The page source for a folder of images, or one picked image: lists the images in page order
// and decodes one per request for the current-page holder (bmCurrent).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comic/PageSource.h"

namespace paxu {

class JpegImage : public PageSource {
  class SingletonEnforcer {};

 public:
  static constexpr const char* DIR_ANALYZED = "dirAnalyzed";
  // The folder holds no page images; the previous page list stays. failure() says so.
  static constexpr const char* DIR_FAILED = "dirFailed";

  explicit JpegImage(SingletonEnforcer);
  ~JpegImage() override;
  static JpegImage& getInstance();

  // Builds the page list of a folder, or of the folder holding a picked file (a document URI
  // on the document-storage branch), and announces "dirAnalyzed" before returning, or
  // "dirFailed" when there are no pages in it.
  void analyze(const std::string& file);
  // Opening without letting go of the list held: the folder is listed, then its picked image
  // (the first of a folder) is read and decoded, on a worker; only then does the new list
  // replace the held one, "dirAnalyzed" is announced and the page goes to the sink. An image
  // that fails is passed over for the next, up to MAX_OPENING_TRIES in all; when none decodes,
  // "dirFailed" with the reason, and the list held stays. (On the document-storage branch the
  // listing is adopted at once and its page requested as loadPage does.)
  static constexpr int MAX_OPENING_TRIES = OpeningTries::MAX_TRIES;
  // `folderPage` is where a folder given as such opens (its remembered page); a picked image
  // opens the folder at that image.
  void open(const std::string& file, int folderPage = 0);
  // Drops an open still under way: nothing of it is announced.
  void cancelOpening() override;
  // "" or, when the last open passed over images, which was first and why.
  std::string skipped() const override { return _skipped; }
  int openedPage() const override { return _page; }
  // On the desktop a folder's place is kept as the folder's (its path and page); its pages are
  // its image files.
  bool keepsHistory() const override;
  std::string historyPath() const override;
  // The path a folder is kept under in the history: absolute, without a trailing "/".
  static std::string folderKey(const std::string& path);
  bool pagesAreFiles() const override { return true; }
  std::string pagePath() const override { return _filePath; }
  const std::string& failure() const { return _failure; }
  // Reads and decodes one image for the current-page holder and announces "pageLoaded".
  void loadPage(int page) override;
  std::int32_t pageCount() const override { return std::int32_t(_pages.size()); }
  std::function<DecodeResult()> viewDecoder(int page, double viewWidth,
                                            double viewHeight) const override;
  std::function<DecodeResult()> pageDecoder(int page) const override;

  std::uint32_t totalPage() const { return std::uint32_t(_pages.size()); }
  std::int32_t page() const { return _page; }
  const std::string& filePath() const { return _filePath; }
  const std::string& directoryPath() const { return _directoryPath; }
  // Native paths (desktop) or document URIs, in page order.
  const std::vector<std::string>& pageList() const { return _pages; }

 private:
  struct Impl;
  // Both fill the lists given, and leave the source as it was.
  // `page` is the picked image's, or -1 when a folder was given.
  void analyzeFolder(const std::string& file, std::vector<std::string>& pages, std::int32_t& page,
                     std::string& directory);
  void analyzeDocument(const std::string& uri, std::vector<std::string>& pages);
  struct Opening;
  void tryOpening(const std::shared_ptr<Opening>& opening);
  void readFile(const std::string& path, int page, std::uint64_t ticket);
  void readDocument(const std::string& uri, int page, std::uint64_t ticket);
  void stopListeningToDocument();
  void decode(std::vector<std::uint8_t> bytes, const std::string& name, int page,
              std::uint64_t ticket);

  std::unique_ptr<Impl> _impl;
  std::vector<std::string> _pages;
  std::int32_t _page = 0;
  std::string _filePath;
  std::string _directoryPath;
  std::string _failure;
  std::string _skipped;
};

}  // namespace paxu
