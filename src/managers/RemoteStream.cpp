#include "managers/RemoteStream.h"

#include <algorithm>

#include "platform/Diagnostics.h"
#include "platform/ImageDecoder.h"

namespace paxu {

RemoteStream::RemoteStream(std::string host, int port, std::string path)
    : _path(std::move(path)),
      _controller(
          std::make_unique<SocketController>(std::move(host), port, SocketController::Idle{})) {
  _controller->setStreamReceiver(this);
  _failed = _controller->addEventListener(SocketController::FAILED, [this](Event&) { failed(); });
  // A folder's path is answered with its list: there are no pages to stream.
  _listed = _controller->addEventListener(SocketController::CONNECT, [this](Event&) {
    if (_opened) return;
    cancelOpening();
    announceFailed("not an archive");
  });
}

RemoteStream::~RemoteStream() {
  *_alive = false;
  _controller->setStreamReceiver(nullptr);
}

void RemoteStream::open(int page) {
  _wanted = std::max(0, page);
  _ticket = beginPageRequest();
  _controller->streaming(_path);
}

void RemoteStream::loadPage(int page) {
  if (_cancelled) return;
  _wanted = page;
  _ticket = beginPageRequest();
  _controller->sendFilePage(page);
}

void RemoteStream::cancelOpening() {
  _cancelled = true;
  _controller->setStreamReceiver(nullptr);
  _controller->stop();
}

int RemoteStream::archiveFacts(std::int32_t pageCount, std::uint32_t byteSize) {
  _pages = pageCount;
  _size = byteSize;
  // A remembered page beyond the archive's end starts at the first page.
  if (_wanted < 0 || _wanted >= pageCount) _wanted = 0;
  return _wanted;
}

void RemoteStream::pageArrived(int page, std::vector<std::uint8_t> bytes) {
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  std::weak_ptr<bool> alive = _alive;
  const std::uint64_t ticket = _ticket;
  ImageDecoder::decodeAsync(shared, [this, alive, ticket, page](DecodeResult r) {
    if (alive.expired() || _cancelled) return;
    if (!r) {
      Diagnostics::failure("streamed page: " + r.error);
      return;
    }
    if (!_opened) {
      // The first page ends the open, whatever the source held until now asked for meanwhile.
      _opened = true;
      _openedPage = page;
      beginPageRequest();
      announceOpened();
      deliver(page, r.bitmap);
      return;
    }
    if (!isCurrentRequest(ticket)) return;
    deliver(page, r.bitmap);
  });
}

// The protocol client has told the reader why.
void RemoteStream::failed() {
  if (!_opened) announceFailed("");
}

}  // namespace paxu
