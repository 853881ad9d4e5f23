#pragma once
// An archive on the companion server read page by page: the page source that owns the protocol
// client streaming it. It asks the client for each page, decodes what arrives for the current
// page holder, and the client opens the stream again when a page breaks on the way.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comic/PageSource.h"
#include "managers/SocketController.h"

namespace paxu {

class RemoteStream : public PageSource, private StreamReceiver {
 public:
  // Nothing is sent before open().
  RemoteStream(std::string host, int port, std::string path);
  ~RemoteStream() override;

  // Opens the stream; once the archive's facts arrive, page `page` (clamped to the archive) is
  // asked for, and its decode ends the open (sourceOpened, then the page). A stream that fails
  // before its first page reaches the sink as sourceFailed.
  void open(int page);

  void loadPage(int page) override;
  // The stream is closed; no page of it reaches the sink any more.
  void cancelOpening() override;
  std::int32_t pageCount() const override { return _pages; }
  int openedPage() const override { return _openedPage; }
  std::uint32_t byteSize() const override { return _size; }
  // The stream's first page is announced like every other: the remote browser goes with it.
  bool announcesFirstPage() const override { return true; }

  const std::string& path() const { return _path; }
  SocketController& controller() { return *_controller; }
  const SocketController& controller() const { return *_controller; }
  bool isOpen() const { return _opened; }

 private:
  int archiveFacts(std::int32_t pageCount, std::uint32_t byteSize) override;
  void pageArrived(int page, std::vector<std::uint8_t> bytes) override;
  void failed();

  std::string _path;
  std::unique_ptr<SocketController> _controller;
  ListenerId _failed = 0, _listed = 0;
  std::int32_t _pages = 0;
  std::uint32_t _size = 0;
  // The page asked for last: a stream opened again asks for it.
  int _wanted = 0;
  int _openedPage = 0;
  bool _opened = false;
  bool _cancelled = false;
  std::uint64_t _ticket = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace paxu
