#pragma once
// The client of the remote library's protocol: one exchange per connection, either a folder
// list, a whole archive, or a page stream that stays open and sends one page per request.
// Each arrival of data is one step of the exchange.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/RemoteProtocol.h"
#include "managers/RemotePageClient.h"
#include "platform/Event.h"
#include "platform/EventDispatcher.h"

namespace paxu {

class DisplayObject;
class TcpSocket;
class Timer;

// The reason an exchange ended without a result, as the reader reads it.
class RemoteFailureEvent : public Event {
 public:
  RemoteFailureEvent(std::string type, std::string text)
      : Event(std::move(type)), text(std::move(text)) {}
  std::string text;
};

// Who reads a page stream: told the archive's facts (and answering with the page to ask for
// first) and handed each page's bytes with the index they stand for.
class StreamReceiver {
 public:
  virtual ~StreamReceiver() = default;
  virtual int archiveFacts(std::int32_t pageCount, std::uint32_t byteSize) = 0;
  virtual void pageArrived(int page, std::vector<std::uint8_t> bytes) = 0;
};

class SocketController : public EventDispatcher, public RemotePageClient {
 public:
  static constexpr std::uint8_t EOT = remote::EOT;
  static constexpr std::int32_t OK = remote::OK;
  static constexpr int DETERMINE_VERSION = remote::DETERMINE_VERSION;
  static constexpr int RESPONSE_CHALLENGE = remote::RESPONSE_CHALLENGE;
  static constexpr int SEND_REQ = remote::SEND_REQ;
  static constexpr int PROCESS = remote::PROCESS;
  static constexpr int PROCESS2 = remote::PROCESS2;
  static constexpr int PROCESS3 = remote::PROCESS3;
  static constexpr std::int32_t REQ_FILELIST = remote::REQ_FILELIST;
  static constexpr std::int32_t REQ_ZIPFILE = remote::REQ_ZIPFILE;
  static constexpr std::int32_t REQ_ZIPINFO = remote::REQ_ZIPINFO;
  static constexpr std::int32_t REQ_ZIPPAGE = remote::REQ_ZIPPAGE;
  static constexpr std::int32_t GET_FILEPAGE = remote::GET_FILEPAGE;
  static constexpr std::int32_t FILELIST = remote::FILELIST;
  static constexpr std::int32_t ZIPFILE = remote::ZIPFILE;
  static constexpr std::int32_t ZIPINFO = remote::ZIPINFO;

  // A new list is ready (not: the connection opened).
  static constexpr const char* CONNECT = "connect";
  // An exchange ended without a result; a RemoteFailureEvent.
  static constexpr const char* FAILED = "remoteFailed";

  // Our desktop build's path separator, sent with every request.
  static constexpr const char* SEPARATOR = "/";
  static constexpr double RETRY_DELAY_MS = 500;
  // Bad pages in a row before the stream is given up.
  static constexpr int MAX_PAGE_RETRIES = 3;
  // A server that sends nothing for this long while an answer is due is given up.
  static constexpr double STALL_TIMEOUT_MS = 10000;
  // And every exchange (a list, an archive, one page) has a deadline however its bytes come: the
  // handshake and the server's own work get EXCHANGE_BASE_MS, and the payload, once its size is
  // announced, as long as it takes at MIN_BYTES_PER_SECOND. A server that drips its answer is
  // given up then with "server too slow: HOST:PORT".
  static constexpr double EXCHANGE_BASE_MS = 15000;
  static constexpr double MIN_BYTES_PER_SECOND = 32 * 1024;
  // Answer codes other than 100, 101 and 102 in a row before the exchange is given up.
  static constexpr int MAX_UNKNOWN_ANSWERS = 8;

  // Starts a list exchange at once.
  SocketController(std::string host, int port);
  // Starts nothing: the first exchange is the owner's to ask for.
  struct Idle {};
  SocketController(std::string host, int port, Idle);
  ~SocketController() override;

  // The reader of the page stream; without one, streamed pages are dropped.
  void setStreamReceiver(StreamReceiver* receiver) { _receiver = receiver; }

  void connect(std::int32_t mode);
  void streaming(const std::string& path);
  void download(const std::string& path);
  void sendFilePage(int page) override;
  void closeHandler();
  // Ends the exchange under way, its retry and its waiting overlay included; nothing of it is
  // announced any more.
  void stop();

  const std::vector<std::string>& fileListArray() const { return _fileListArray; }
  // Hands the last list over to its one user, who keeps it; the controller keeps none.
  std::vector<std::string> takeFileListArray() { return std::exchange(_fileListArray, {}); }
  const std::string& directoryPath() const { return _directoryPath; }
  const std::string& host() const { return _host; }
  int port() const { return _port; }
  int state() const { return _state; }
  std::int32_t mode() const { return _mode; }
  std::uint32_t payloadSize() const { return _payloadSize; }
  std::size_t payloadReceived() const { return _buffer.size(); }
  const std::string& path() const { return _path; }
  bool inPayload() const { return _inPayload; }
  bool waitingOverlayShown() const { return _waitingPanel != nullptr; }
  // Clock time by which the exchange under way must be done (0: none is under way).
  double exchangeDeadline() const { return _deadlineTask ? _deadline : 0; }
  // Ends the exchange the reader waits for (its overlay shown), as if it had failed but without
  // an alert: the reader chose to stop waiting. False when none waits.
  bool cancelWaiting();
  // The same for every protocol client that has its waiting overlay shown (Escape, CANCEL).
  static bool cancelAllWaiting();
  int pageRetries() const { return _pageRetries; }

  // The user interface supplies the waiting overlay and shows the alerts; without them (tests
  // of this layer) there is no overlay and failures reach the diagnostics and FAILED only.
  using OverlayFactory = std::function<std::shared_ptr<DisplayObject>()>;
  using AlertHandler = std::function<void(const std::string&)>;
  static void setWaitingPanelFactory(OverlayFactory f);
  static void setAlertHandler(AlertHandler f);
  // Shows a remote library alert through the handler, if one is set.
  static void alert(const std::string& text);

 private:
  using Handler = void (SocketController::*)();
  void onData();
  void onClose();
  void onIoError(const std::string& why);
  void determineVersion();
  void responseChallenge();
  void sendRequest();
  void sendFileSeparator();
  void setBufferSize();
  void setZipInfo();
  void takePayload();
  void completePayload();
  void completeList();
  void completeArchive();
  void completePage();
  void retryPage();
  void fail(const std::string& why);
  void endPayloadPhase();
  void showProgress();
  void hideIndicators();
  void removeWaitingPanel();
  void armStallTimer();
  void stopStallTimer();
  void startDeadline();
  void extendDeadline(std::uint32_t payloadBytes);
  void scheduleDeadline();
  void stopDeadline();
  bool write(const std::vector<std::uint8_t>& bytes);
  std::string address() const;

  std::string _host;
  int _port;
  Handler _handlers[6];
  int _state = DETERMINE_VERSION;
  std::int32_t _mode = REQ_FILELIST;
  std::unique_ptr<TcpSocket> _socket;
  bool _everConnected = false;
  bool _inPayload = false;
  bool _pageInFlight = false;
  int _pendingPage = -1;
  // The page whose answer is awaited.
  int _askedPage = 0;
  StreamReceiver* _receiver = nullptr;
  std::uint32_t _payloadSize = 0;
  std::vector<std::uint8_t> _buffer;
  std::string _path;
  // The archive whose pages are streamed: a download in between does not change it.
  std::string _streamPath;
  std::string _directoryPath;
  std::vector<std::string> _fileListArray;
  int _unknownAnswers = 0;
  int _pageRetries = 0;
  bool _indicatorMade = false;
  std::shared_ptr<DisplayObject> _waitingPanel;
  std::unique_ptr<Timer> _retryTimer;
  std::unique_ptr<Timer> _stallTimer;
  double _exchangeStart = 0, _deadline = 0;
  std::uint64_t _deadlineTask = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace paxu
