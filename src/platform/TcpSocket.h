#pragma once
// A TCP client connection with big-endian reads and writes, announced as events on the event
// thread: "connect" when it opens, "socketData" at each arrival of data, "close" when the peer
// closes, "ioError" (a SocketErrorEvent) when it fails. Nothing is announced after close().
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/EventDispatcher.h"

namespace paxu {

class SocketErrorEvent : public Event {
 public:
  SocketErrorEvent(std::string type, std::string text)
      : Event(std::move(type)), text(std::move(text)) {}
  std::string text;
};

class TcpSocket : public EventDispatcher {
 public:
  static constexpr const char* CONNECT = "connect";
  static constexpr const char* SOCKET_DATA = "socketData";
  static constexpr const char* CLOSE = Event::CLOSE;
  static constexpr const char* IO_ERROR = "ioError";

  TcpSocket();
  ~TcpSocket() override;

  void connect(const std::string& host, std::uint16_t port);
  void close();
  bool connected() const;

  std::size_t bytesAvailable() const;
  // Reads fail (false, nothing consumed) when fewer bytes have arrived than they need.
  bool readInt(std::int32_t& v);
  bool readUnsignedInt(std::uint32_t& v);
  bool readUTF(std::string& s);
  // Appends every byte that has arrived to out.
  std::size_t readAll(std::vector<std::uint8_t>& out);

  // Writes are queued and sent from the event loop; false when the connection is not open.
  bool writeInt(std::int32_t v);
  bool writeBytes(const std::vector<std::uint8_t>& bytes);
  bool writeUTF(const std::string& s);

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace paxu
