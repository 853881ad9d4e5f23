#pragma once
// The owner of what is open and which page is shown: opens what the reader picked, chooses the
// page source, restores and records the reading position, moves between pages, and announces
// "fileLoaded" and "pageLoaded".
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comic/PageSource.h"
#include "platform/EventDispatcher.h"

namespace paxu {

class DisplayObject;
class History;
class RemotePageClient;

class FileManager : public EventDispatcher, public PageSink {
  class SingletonEnforcer {};

 public:
  static constexpr const char* FILE_LOADED = "fileLoaded";
  static constexpr const char* PAGE_LOADED = "pageLoaded";

  explicit FileManager(SingletonEnforcer);
  ~FileManager() override;
  static FileManager& getInstance();

  // The opened file or folder: a native path (desktop) or a document URI; while an image
  // folder is open, the current image after each page load.
  static const std::string& getFilePath();
  static void setFilePath(const std::string& value);

  // Called once by the page view; archives are opened only once it is set.
  void setPageViewPanel(DisplayObject* panel) { _pageView = panel; }
  DisplayObject* pageViewPanel() const { return _pageView; }

  // Opens a native path or a document URI. An archive or folder replaces what is open only once
  // its first page is decoded; until then isOpening().
  void loadSelectedFile(const std::string& path);
  // A path about to be given to loadSelectedFile while the reading screen is still being built:
  // an archive's first page (the remembered one) is read meanwhile, and fitted for a page view
  // of viewWidth x viewHeight with the resampling method and stage quality the screen will
  // have. Changes nothing that anyone sees.
  void readAheadOpening(const std::string& path, double viewWidth, double viewHeight,
                        const std::string& method, const std::string& quality);
  bool isOpening() const;

  // Requests page n without changing page().
  void loadPage(int n);
  void loadCurrentPage();
  void loadNextPage();
  void loadPrevPage();
  void loadFirstPage();
  void loadLastPage();
  bool hasPages() const { return _totalPage > 0; }

  // The system's pickers; a cancelled picker opens nothing.
  void showFileBrowser();
  void showFolderBrowser();
  // Where the dialogs open: the folder holding the current comic, else the one holding the
  // last comic in the history, else nothing (the dialog takes the home folder).
  std::string dialogFolder();

  // The remembered page of the current path in the current server's history, or 0.
  int checkHistoryDataPage();
  // Records the current path and page at the front of the history list.
  void updateHistoryData(bool isLoaded = false);

  // The text after the last path separator of the current path, and up to and including it.
  std::string fileName() const;
  std::string directoryName() const;

  std::int32_t page() const { return _page; }
  void setPage(std::int32_t p) { _page = p; }
  std::int32_t totalPage() const { return _totalPage; }
  void setTotalPage(std::int32_t n) { _totalPage = n; }
  std::uint32_t fileSize() const { return _fileSize; }
  void setFileSize(std::uint32_t s) { _fileSize = s; }
  const std::string& server() const { return _server; }
  void setServer(const std::string& s) { _server = s; }
  bool isNetwork() const { return _isNetwork; }
  void setIsNetwork(bool v) { _isNetwork = v; }
  RemotePageClient* socketController() const { return _socketController; }
  void setSocketController(RemotePageClient* c) { _socketController = c; }

  // Remote hooks: a whole archive of `size` bytes downloaded into the archive source (byteArray)
  // as `path`, opened as a local archive is, and one streamed page.
  void networkDataLoaded(const std::string& path, std::uint32_t size);
  void loadBytesPage(std::vector<std::uint8_t> bytes);

  // The last history list read from the store, for the current server.
  const std::vector<History>& historyList() const;

  // The one current-page holder every source fills (the sources' bmCurrent).
  CurrentPage& currentPage() override { return _current; }
  const CurrentPage& currentPage() const { return _current; }
  // A source's decoded page: made current, shown (fit, and in anime mode the panels handed to
  // the engine), then announced by the source and, as the request asked, by the file manager.
  void pageDecoded(PageSource& from, int index, BitmapDataPtr page) override;
  // A page read ahead is fitted ahead too, so that turning to it only swaps bitmaps.
  void pageReadAhead(PageSource& from, int index, const BitmapDataPtr& page) override;
  std::function<void(const BitmapDataPtr&)> readAheadPreparation() override;

 private:
  struct Impl;
  void openArchive(const std::string& path);
  void openImageFolder(const std::string& path);
  bool openDocument(const std::string& uri);
  void openFailed(const std::string& path, const std::string& reason);
  void onZipLoaded();
  void onDirAnalyzed();
  void onFirstImagePage();
  void onImagePage();
  void onArchivePage();
  void listenForListing(const std::string& path);
  int openingPage(std::int32_t pages);
  void alertSkipped(const std::string& skipped);
  void stopListeningForArchive();
  void stopListeningForFolder();
  void pickDocument(bool directory);
  void stopListening(EventDispatcher& source, const char* type, ListenerId& id);
  void hideLoadingIndicator();
  void readHistoryList();
  void writeHistory(int index);

  std::unique_ptr<Impl> _impl;
  CurrentPage _current;
  DisplayObject* _pageView = nullptr;
  std::int32_t _page = 0;
  std::int32_t _totalPage = 0;
  std::uint32_t _fileSize = 0;
  std::string _server = "local";
  bool _isNetwork = false;
  RemotePageClient* _socketController = nullptr;
};

}  // namespace paxu
