/*
 * Fetches folder lists, whole archives or single archive pages from the companion server, over one
 * socket at a time. connect() begins an exchange; onData() then runs the handler of the current
 * state, one handshake step per arrival, until a payload size is known and the bytes are gathered
 * in the buffer. A finished list is announced by CONNECT, an archive goes to the file manager and
 * a page to the stream receiver, whose socket stays open for the next page. A stall timer and a
 * deadline watch over the exchange. Broken page transfers go through retryPage(), which gives up
 * through fail().
 */
#include "managers/SocketController.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "config/Settings.h"
#include "managers/FileManager.h"
#include "managers/LoadingProgress.h"
#include "managers/PanelManager.h"
#include "managers/ReadingMode.h"
#include "platform/ByteSource.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/DisplayObject.h"
#include "platform/Stage.h"
#include "platform/TcpSocket.h"
#include "platform/Timer.h"

namespace paxu {

namespace {
SocketController::OverlayFactory& overlayFactory() {
  static SocketController::OverlayFactory f;
  return f;
}
SocketController::AlertHandler& alertHandler() {
  static SocketController::AlertHandler f;
  return f;
}
// Controllers kept by panels may outlive the singletons at exit; from then on they touch
// nothing but themselves. Registered after the file manager exists, so it runs before that
// goes away.
bool& exiting() {
  static bool e = false;
  return e;
}
void watchExit() {
  // The comma operator makes the file manager first, and the static's initialiser runs once, so
  // one exit handler is registered however many clients are made.
  static const bool registered =
      (FileManager::getInstance(), std::atexit([] { exiting() = true; }), true);
  (void)registered;
}
// A socket replaced while one of its own announcements runs is destroyed one exchange later.
std::unique_ptr<TcpSocket>& retiredSocket() {
  static std::unique_ptr<TcpSocket> s;
  return s;
}
// Every protocol client alive, for the reader's "stop waiting". Never destroyed: controllers
// kept by singletons go after it at exit.
std::set<SocketController*>& liveControllers() {
  static auto* all = new std::set<SocketController*>;
  return *all;
}
}  // namespace

void SocketController::setWaitingPanelFactory(OverlayFactory f) { overlayFactory() = std::move(f); }
void SocketController::setAlertHandler(AlertHandler f) { alertHandler() = std::move(f); }
void SocketController::alert(const std::string& text) {
  if (alertHandler()) alertHandler()(text);
}

// REQ_FILELIST is sent without a path, which asks for the starting folder. The Idle form sends
// nothing until streaming() or download().
SocketController::SocketController(std::string host, int port)
    : SocketController(std::move(host), port, Idle{}) {
  connect(REQ_FILELIST);
}

// onData() indexes this table by _state, so the handlers must stand in the order of the state
// constants.
SocketController::SocketController(std::string host, int port, Idle)
    : _host(std::move(host)), _port(port), _handlers{&SocketController::determineVersion,
                                                     &SocketController::responseChallenge,
                                                     &SocketController::sendRequest,
                                                     &SocketController::sendFileSeparator,
                                                     &SocketController::setBufferSize,
                                                     &SocketController::setZipInfo} {
  watchExit();
  liveControllers().insert(this);
  _stallTimer = std::make_unique<Timer>(STALL_TIMEOUT_MS, 1);
  _stallTimer->addEventListener(TimerEvent::TIMER,
                                [this](Event&) { fail("server stopped answering: " + address()); });
}

SocketController::~SocketController() {
  *_alive = false;
  liveControllers().erase(this);
  // The stage may be gone already: leave it be.
  if (exiting()) return;
  // The deadline task holds a bare pointer to this client and must not outlive it.
  Clock::instance().cancel(_deadlineTask);
  removeWaitingPanel();
  if (_socket) _socket->close();
}

std::string SocketController::address() const { return _host + ":" + std::to_string(_port); }

// Starts an exchange from the first state on a new socket. _pageRetries is left as it is:
// retryPage() comes back here through streaming(), and a cleared count would let it retry without
// end.
void SocketController::connect(std::int32_t mode) {
  _mode = mode;
  _state = DETERMINE_VERSION;
  _inPayload = false;
  _pageInFlight = false;
  // RemoteStream keeps the page asked for last and names it in archiveFacts(), so the reopened
  // stream still gets to it.
  _pendingPage = -1;
  _unknownAnswers = 0;
  _everConnected = false;
  if (_socket) {
    _socket->close();
    retiredSocket() = std::move(_socket);
  }
  _socket = std::make_unique<TcpSocket>();
  _socket->addEventListener(TcpSocket::CONNECT, [this](Event&) { _everConnected = true; });
  _socket->addEventListener(TcpSocket::SOCKET_DATA, [this](Event&) { onData(); });
  _socket->addEventListener(TcpSocket::CLOSE, [this](Event&) { onClose(); });
  _socket->on<SocketErrorEvent>(TcpSocket::IO_ERROR,
                                [this](SocketErrorEvent& e) { onIoError(e.text); });
  armStallTimer();
  startDeadline();
  _socket->connect(_host, std::uint16_t(_port));
}

// _streamPath is kept apart from _path because download() overwrites _path, while reopening a
// stream needs the stream's own path.
void SocketController::streaming(const std::string& path) {
  _path = path;
  _streamPath = path;
  connect(REQ_ZIPINFO);
  ReadingMode::getInstance().setPageMode(true);
  removeWaitingPanel();
  if (overlayFactory() && Settings::stage) {
    _waitingPanel = overlayFactory()();
    if (_waitingPanel) {
      _waitingPanel->setAlpha(0.9);
      Settings::stage->addChild(_waitingPanel);
    }
  }
}

// A folder's path goes out in the same request as an archive's; the answer code read in
// sendFileSeparator() settles which of the two arrives.
void SocketController::download(const std::string& path) {
  _path = path;
  connect(REQ_ZIPFILE);
}

// With page 4 on its way, requests for 5, 6 and 7 leave just 7 in _pendingPage; completePage()
// then drops page 4 and asks for 7.
void SocketController::sendFilePage(int page) {
  if (_pageInFlight) {
    // One request is outstanding; the newest replaces any that waits behind it.
    _pendingPage = page;
    return;
  }
  if (!_socket || !_socket->connected()) {
    // The server closed the idle stream: open it again; it asks for the current page.
    if (_streamPath.empty()) return;
    streaming(_streamPath);
    return;
  }
  _inPayload = false;
  if (!write([&] {
        std::vector<std::uint8_t> b;
        remote::putInt32(b, page);
        return b;
      }())) {
    streaming(_streamPath);
    return;
  }
  _pageInFlight = true;
  _askedPage = page;
  _mode = GET_FILEPAGE;
  // The answer to a page request begins with its size, which setBufferSize() reads in this state.
  _state = PROCESS2;
  armStallTimer();
  startDeadline();
}

// Ends the exchange but leaves the retry timer, the waiting page and the overlay, which stop()
// clears as well. A caller that still needs the buffer or _payloadSize must take them first.
void SocketController::closeHandler() {
  if (_socket) _socket->close();
  _payloadSize = 0;
  _buffer.clear();
  _buffer.shrink_to_fit();
  _state = DETERMINE_VERSION;
  _inPayload = false;
  _pageInFlight = false;
  stopStallTimer();
  stopDeadline();
}

void SocketController::stop() {
  closeHandler();
  _retryTimer.reset();
  _pendingPage = -1;
  removeWaitingPanel();
}

bool SocketController::write(const std::vector<std::uint8_t>& bytes) {
  return _socket && _socket->writeBytes(bytes);
}

// --- arrivals ---------------------------------------------------------------------------------

void SocketController::onData() {
  // Restarted by each arrival, this timer measures silence. The deadline is not restarted here, so
  // it catches a server that keeps sending, but too slowly.
  armStallTimer();
  if (_inPayload) return takePayload();
  if (_state < 0 || _state > PROCESS3) return;
  const Handler handler = _handlers[_state];
  (this->*handler)();
}

// What a close means depends on the moment: the end of a list or archive, a broken page to ask for
// again, an idle stream to let go quietly, or, during the handshake, a failure.
void SocketController::onClose() {
  if (_inPayload && (_mode == REQ_FILELIST || _mode == REQ_ZIPFILE)) {
    // The close marks the end of a list or an archive.
    return completePayload();
  }
  if (_inPayload || _pageInFlight) {
    // The stream broke while a page was arriving: as a page without its end.
    endPayloadPhase();
    hideIndicators();
    return retryPage();
  }
  if (_mode == GET_FILEPAGE) {
    // An idle stream closed by the server; the next page request opens it again.
    closeHandler();
    return;
  }
  fail("connection closed by server: " + address());
}

void SocketController::onIoError(const std::string& why) {
  // connect() clears this flag, so a page retry that cannot reach the server fails at once instead
  // of using up the remaining retries.
  if (!_everConnected) return fail("server not reachable: " + address());
  if (_mode == GET_FILEPAGE && (_inPayload || _pageInFlight)) {
    endPayloadPhase();
    hideIndicators();
    return retryPage();
  }
  fail("connection to " + address() + " failed: " + why);
}

// The alert handler or a listener may destroy this client, so a copy of _alive is checked before
// the object is touched again. The exchange is closed before either of them runs.
void SocketController::fail(const std::string& why) {
  auto alive = _alive;
  closeHandler();
  hideIndicators();
  _retryTimer.reset();
  Diagnostics::failure(why);
  if (alertHandler()) alertHandler()(why);
  if (!*alive) return;
  RemoteFailureEvent e(FAILED, why);
  dispatchEvent(e);
}

void SocketController::startDeadline() {
  _exchangeStart = Clock::instance().now();
  _deadline = _exchangeStart + EXCHANGE_BASE_MS;
  scheduleDeadline();
}

// Counts from the start of the exchange, not from now, so time spent on the handshake is not given
// back. A payload of twice MIN_BYTES_PER_SECOND adds 2000 ms to the base.
void SocketController::extendDeadline(std::uint32_t payloadBytes) {
  _deadline = _exchangeStart + EXCHANGE_BASE_MS + payloadBytes * 1000.0 / MIN_BYTES_PER_SECOND;
  scheduleDeadline();
}

void SocketController::scheduleDeadline() {
  Clock& clock = Clock::instance();
  clock.cancel(_deadlineTask);
  _deadlineTask = clock.schedule(_deadline, [this] {
    // The task is already running, so its id is dropped before fail() reaches stopDeadline().
    _deadlineTask = 0;
    fail("server too slow: " + address());
  });
}

void SocketController::stopDeadline() {
  Clock::instance().cancel(_deadlineTask);
  _deadlineTask = 0;
}

// Works only while the overlay put up by streaming() is there. No alert is shown, and the FAILED
// event carries an empty reason.
bool SocketController::cancelWaiting() {
  if (!_waitingPanel) return false;
  auto alive = _alive;
  stop();
  hideIndicators();
  Diagnostics::trace("stopped waiting for " + address());
  if (!*alive) return true;
  RemoteFailureEvent e(FAILED, "");
  dispatchEvent(e);
  return true;
}

bool SocketController::cancelAllWaiting() {
  bool any = false;
  // A cancel may end a controller's owner, and with it the controller: walk a copy.
  const std::set<SocketController*> all = liveControllers();
  // The pointer is looked up among the live clients before it is used, as an earlier cancel may
  // have destroyed it. cancelWaiting() stands left of the || so that it runs even when any is
  // already true.
  for (SocketController* c : all)
    if (liveControllers().count(c) && c->waitingOverlayShown()) any = c->cancelWaiting() || any;
  return any;
}

void SocketController::armStallTimer() {
  _stallTimer->reset();
  _stallTimer->start();
}

void SocketController::stopStallTimer() { _stallTimer->reset(); }

// --- the handshake, one step per arrival -----------------------------------------------------

void SocketController::determineVersion() {
  std::int32_t v = 0;
  if (!_socket->readInt(v)) return fail("no protocol version from " + address());
  write([&] {
    std::vector<std::uint8_t> b;
    // The lower version is sent: a server below VERSION gets its own number back, a newer one gets
    // VERSION.
    remote::putInt32(b, std::min(remote::VERSION, v));
    return b;
  }());
  _state = RESPONSE_CHALLENGE;
}

void SocketController::responseChallenge() {
  std::vector<std::uint8_t> challenge;
  _socket->readAll(challenge);
  if (challenge.size() > remote::MAX_CHALLENGE_BYTES)
    return fail("challenge too long from " + address());
  write(challenge);
  _state = SEND_REQ;
}

void SocketController::sendRequest() {
  std::string greeting;
  // The text is not used, but it has to be read: left in the socket, it would be taken for the
  // answer code.
  if (!_socket->readUTF(greeting)) return fail("no greeting from " + address());
  const bool withPath = _mode == REQ_ZIPFILE || _mode == REQ_ZIPINFO;
  write(remote::encodeRequest(_mode, SEPARATOR, withPath ? _path : std::string()));
  _state = PROCESS;
}

void SocketController::sendFileSeparator() {
  std::int32_t answer = 0;
  if (!_socket->readInt(answer)) return fail("no answer code from " + address());
  switch (answer) {
    case FILELIST:
      _mode = REQ_FILELIST, _state = PROCESS2;
      break;
    case ZIPFILE:
      _mode = REQ_ZIPFILE, _state = PROCESS2;
      break;
    case ZIPINFO:
      _mode = REQ_ZIPINFO, _state = PROCESS3;
      break;
    default:
      // An unknown code leaves _state at PROCESS, so the next arrival is read as an answer code
      // again. The count starts anew with connect().
      if (++_unknownAnswers > MAX_UNKNOWN_ANSWERS)
        return fail("server answers with unknown codes: " + address());
  }
  std::vector<std::uint8_t> sep;
  remote::putUtf(sep, SEPARATOR);
  write(sep);
}

void SocketController::setBufferSize() {
  std::uint32_t n = 0;
  if (!_socket->readUnsignedInt(n)) {
    std::vector<std::uint8_t> junk;
    _socket->readAll(junk);
    return fail("no payload size from " + address());
  }
  // The limit goes by _mode, which by now says what is coming: sendFileSeparator() set it from the
  // answer, or sendFilePage() for a page.
  const std::uint32_t limit = remote::payloadLimit(_mode);
  if (n > limit)
    return fail("server announced " + std::to_string(n) + " bytes, more than the limit of " +
                std::to_string(limit) + ": " + address());
  _payloadSize = n;
  extendDeadline(n);
  _buffer.clear();
  // The announced size is not reserved in full: for 50 MiB, 4 MiB are set aside and the buffer
  // grows with the bytes that really arrive.
  _buffer.reserve(std::min<std::uint32_t>(n, 4u * 1024 * 1024));
  _inPayload = true;
  write([&] {
    std::vector<std::uint8_t> b;
    remote::putInt32(b, OK);
    return b;
  }());
  if (!_indicatorMade) {
    _indicatorMade = true;
    auto indicator = PanelManager::getInstance().loadingIndicator();
    if (indicator && Settings::stage) {
      if (!indicator->parent()) Settings::stage->addChild(indicator);
      indicator->setVisible(false);
    }
  }
}

void SocketController::setZipInfo() {
  std::int32_t count = 0;
  std::uint32_t size = 0;
  if (!_socket->readInt(count) || !_socket->readUnsignedInt(size))
    return fail("no archive facts from " + address());
  if (count <= 0) return fail("remote archive has no pages: " + _path);
  // The receiver picks the page to start with. connect() cleared _pageInFlight, so the request
  // goes out at once instead of waiting as pending.
  const int first = _receiver ? _receiver->archiveFacts(count, size) : 0;
  _state = PROCESS2;
  sendFilePage(first);
}

// --- the payload -----------------------------------------------------------------------------

void SocketController::takePayload() {
  _socket->readAll(_buffer);
  // A list or archive ends with the close and may not exceed its announced size. A page ends when
  // its size is reached, because its socket stays open, and completePayload() cuts off the excess.
  if (_buffer.size() > _payloadSize && _mode != GET_FILEPAGE)
    return fail("server sent more than it announced: " + address());
  if (_mode == GET_FILEPAGE) {
    if (_buffer.size() >= _payloadSize) completePayload();
    return;
  }
  showProgress();
}

void SocketController::showProgress() {
  auto indicator = PanelManager::getInstance().loadingIndicator();
  if (!indicator) return;
  PanelManager::getInstance().bringToTop(indicator.get());
  if (auto* p = dynamic_cast<LoadingProgress*>(indicator.get())) {
    p->setByteSize(_payloadSize);
    // 512 of 2048 bytes give 25; an announced size of 0 gives 100 and avoids the division.
    p->progress(_payloadSize ? double(_buffer.size()) / _payloadSize * 100 : 100);
  }
  indicator->setVisible(true);
}

void SocketController::endPayloadPhase() {
  _inPayload = false;
  _pageInFlight = false;
}

void SocketController::hideIndicators() {
  if (auto indicator = PanelManager::getInstance().loadingIndicator()) indicator->setVisible(false);
  removeWaitingPanel();
}

void SocketController::removeWaitingPanel() {
  if (!_waitingPanel) return;
  if (auto* parent = _waitingPanel->parent()) parent->removeChild(_waitingPanel.get());
  _waitingPanel.reset();
}

void SocketController::completePayload() {
  endPayloadPhase();
  hideIndicators();
  if (_mode == GET_FILEPAGE && _buffer.size() > _payloadSize) _buffer.resize(_payloadSize);
  // The closing EOT counts in a page's announced size: 1001 bytes are 1000 of page and the mark.
  // The empty test comes first because back() needs an element.
  if (_buffer.empty() || _buffer.back() != EOT) {
    _buffer.clear();
    if (_mode == GET_FILEPAGE) return retryPage();
    return fail("incomplete answer from " + address());
  }
  _buffer.pop_back();
  if (_mode == REQ_FILELIST) return completeList();
  if (_mode == REQ_ZIPFILE) return completeArchive();
  completePage();
}

void SocketController::completeList() {
  std::string dir, why;
  std::vector<std::string> names;
  if (!remote::decodeList(_buffer.data(), _buffer.size(), dir, names, &why))
    return fail("unreadable list from " + address() + ": " + why);
  _directoryPath = std::move(dir);
  _fileListArray = std::move(names);
  // The list is stored before the event so that a listener can take it, and the listener may
  // destroy this client, hence the copy.
  auto alive = _alive;
  dispatchEvent(Event(CONNECT));
  if (*alive) closeHandler();
}

void SocketController::completeArchive() {
  // What is open stays open until the archive is: a stream of this server included.
  auto bytes = ByteSource::fromVector(std::move(_buffer));
  // Read before closeHandler() sets it to 0, just as the bytes are moved out before the buffer is
  // cleared.
  const std::uint32_t size = _payloadSize;
  closeHandler();
  _mode = REQ_FILELIST;
  FileManager::getInstance().networkDataLoaded(_path, std::move(bytes), size);
}

void SocketController::completePage() {
  // Only a page that arrived whole clears the count, so the limit applies to failures in a row.
  // Both timers stop here because the socket stays open: left running, they would fail the stream
  // while no page is being fetched.
  _pageRetries = 0;
  stopStallTimer();
  stopDeadline();
  if (_pendingPage >= 0) {
    // A newer page was asked for while this one arrived: only the newest is shown.
    const int next = _pendingPage;
    _pendingPage = -1;
    _buffer.clear();
    return sendFilePage(next);
  }
  std::vector<std::uint8_t> page = std::move(_buffer);
  _buffer.clear();
  if (_receiver) _receiver->pageArrived(_askedPage, std::move(page));
}

// Opens the whole stream again after a delay, handshake included. Were MAX_PAGE_RETRIES 3, the
// fourth failure in a row would end in fail().
void SocketController::retryPage() {
  closeHandler();
  if (++_pageRetries > MAX_PAGE_RETRIES) {
    _pageRetries = 0;
    return fail("pages from " + address() + " keep failing: " + _streamPath);
  }
  _retryTimer = std::make_unique<Timer>(RETRY_DELAY_MS, 1);
  _retryTimer->addEventListener(TimerEvent::TIMER, [this](Event&) { streaming(_streamPath); });
  _retryTimer->start();
}

}  // namespace paxu
