#include "managers/FileManager.h"

#include "app/History.h"

namespace paxu {

namespace {
std::string& currentPath() {
  static std::string path;
  return path;
}
}  // namespace

struct FileManager::Impl {};

FileManager::FileManager(SingletonEnforcer) : _impl(std::make_unique<Impl>()) {}
FileManager::~FileManager() = default;

FileManager& FileManager::getInstance() {
  static FileManager instance{SingletonEnforcer{}};
  return instance;
}

const std::string& FileManager::getFilePath() { return currentPath(); }
void FileManager::setFilePath(const std::string& value) { currentPath() = value; }

void FileManager::loadSelectedFile(const std::string& path) { setFilePath(path); }
void FileManager::loadPage(int) {}
void FileManager::loadCurrentPage() {}
void FileManager::loadNextPage() {}
void FileManager::loadPrevPage() {}
void FileManager::loadFirstPage() {}
void FileManager::loadLastPage() {}
void FileManager::showFileBrowser() {}
void FileManager::showFolderBrowser() {}
int FileManager::checkHistoryDataPage() { return 0; }
void FileManager::updateHistoryData(bool) {}

std::string FileManager::fileName() const {
  const std::string& p = getFilePath();
  auto i = p.find_last_of('/');
  return i == std::string::npos ? p : p.substr(i + 1);
}

std::string FileManager::directoryName() const {
  const std::string& p = getFilePath();
  auto i = p.find_last_of('/');
  return i == std::string::npos ? std::string() : p.substr(0, i + 1);
}

void FileManager::networkDataLoaded() {}
void FileManager::loadBytesPage(std::vector<std::uint8_t>) {}

const std::vector<History>& FileManager::historyList() const {
  static const std::vector<History> none;
  return none;
}

}  // namespace paxu
