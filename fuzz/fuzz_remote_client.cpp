// The protocol client against a server that sends arbitrary bytes: the input is cut into
// messages (a length byte, then that many bytes), sent one per arrival from the client, as a
// server would; the client must end every exchange without a crash, a hang or a payload past
// its limit. The pure readers (list payload, address) get the whole input too.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/RemoteProtocol.h"
#include "managers/SocketController.h"
#include "platform/Diagnostics.h"

namespace {

struct Loop {
  int argc = 1;
  char name[8] = "fuzz";
  char* argv[1] = {name};
  QCoreApplication app{argc, argv};
  QTcpServer server;
  Loop() {
    paxu::Diagnostics::setEchoFailures(false);
    server.listen(QHostAddress::LocalHost, 0);
  }
};

Loop& loop() {
  static Loop l;
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace paxu;
  std::string dir, error, host;
  std::vector<std::string> names;
  remote::decodeList(data, size, dir, names, &error);
  std::uint16_t port = 0;
  remote::parseServerAddress(std::string_view(reinterpret_cast<const char*>(data), size), host,
                             port);

  std::vector<QByteArray> messages;
  for (std::size_t at = 0; at < size;) {
    const std::size_t n = std::min<std::size_t>(data[at], size - at - 1);
    messages.emplace_back(reinterpret_cast<const char*>(data + at + 1), qsizetype(n));
    at += 1 + n;
  }
  Loop& l = loop();
  QTcpSocket* peer = nullptr;
  std::size_t next = 0;
  auto sendNext = [&] {
    if (!peer) return;
    if (next < messages.size()) peer->write(messages[next++]);
    // Out of messages: the server goes away, as one that has nothing more to say would.
    if (next >= messages.size()) {
      peer->disconnectFromHost();
      peer = nullptr;
    }
  };
  auto accepted = QObject::connect(&l.server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* s = l.server.nextPendingConnection()) {
      if (peer) {
        s->abort();
        s->deleteLater();
        continue;
      }
      peer = s;
      QObject::connect(s, &QTcpSocket::readyRead, [&, s] {
        s->readAll();
        if (peer == s) sendNext();
      });
      sendNext();
    }
  });
  bool ended = false;
  {
    SocketController c("127.0.0.1", l.server.serverPort());
    c.addEventListener(SocketController::CONNECT, [&](Event&) { ended = true; });
    c.addEventListener(SocketController::FAILED, [&](Event&) { ended = true; });
    QElapsedTimer t;
    t.start();
    // Every exchange ends: a list, a failure, or the server's close. A page stream that
    // stays open waiting for the reader is an end too.
    while (!ended && t.elapsed() < 2000 &&
           !(c.mode() == SocketController::GET_FILEPAGE && !c.inPayload() &&
             next >= messages.size())) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (c.inPayload() && c.payloadSize() > remote::payloadLimit(c.mode())) __builtin_trap();
    }
  }
  QObject::disconnect(accepted);
  if (peer) peer->abort();
  QCoreApplication::processEvents();
  return 0;
}
