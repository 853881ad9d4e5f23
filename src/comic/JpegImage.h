#pragma once
// The page source for a folder of images, or one picked image: lists the images in page order
// and decodes one per request into the archive source's bmCurrent.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/BitmapData.h"
#include "platform/EventDispatcher.h"

namespace paxu {

class JpegImage : public EventDispatcher {
  class SingletonEnforcer {};

 public:
  static constexpr const char* DIR_ANALYZED = "dirAnalyzed";
  static constexpr const char* PAGE_LOADED = "pageLoaded";

  explicit JpegImage(SingletonEnforcer);
  ~JpegImage() override;
  static JpegImage& getInstance();

  // Builds the page list of a folder, or of the folder holding a picked file (a document URI
  // on the document-storage branch), and announces "dirAnalyzed" before returning.
  void analyze(const std::string& file);
  // Reads and decodes one image into bmCurrent and announces "pageLoaded".
  void loadPage(int page);

  std::uint32_t totalPage() const { return std::uint32_t(_pages.size()); }
  std::int32_t page() const { return _page; }
  const std::string& filePath() const { return _filePath; }
  const std::string& directoryPath() const { return _directoryPath; }
  // Native paths (desktop) or document URIs, in page order.
  const std::vector<std::string>& pageList() const { return _pages; }

 private:
  struct Impl;
  void analyzeFolder(const std::string& file);
  void analyzeDocument(const std::string& uri);
  void readFile(const std::string& path, std::uint64_t ticket);
  void readDocument(const std::string& uri, std::uint64_t ticket);
  void stopListeningToDocument();
  void decode(std::vector<std::uint8_t> bytes, const std::string& name, std::uint64_t ticket);
  void pageReady(const std::shared_ptr<BitmapData>& bitmap);

  std::unique_ptr<Impl> _impl;
  std::vector<std::string> _pages;
  std::int32_t _page = 0;
  std::string _filePath;
  std::string _directoryPath;
};

}  // namespace paxu
