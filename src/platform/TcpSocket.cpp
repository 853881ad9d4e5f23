/*
 * Carries a TCP client connection over a QTcpSocket and turns the socket's signals into events.
 * The constructor wires the signals, connect() starts the attempt, reads take from what has
 * already arrived, and writes go to the socket's queue. The integer and string reads return false
 * until a whole value is there, so a listener can try again at the next SOCKET_DATA.
 */
#include "platform/TcpSocket.h"

#include <QTcpSocket>
#include <algorithm>

#include "formats/RemoteProtocol.h"

namespace paxu {

struct TcpSocket::Impl {
  QTcpSocket socket;
  bool open = false;
};

TcpSocket::TcpSocket() : _impl(std::make_unique<Impl>()) {
  QTcpSocket& s = _impl->socket;
  // The flag changes before the event goes out, so a listener that asks connected() gets true
  // during CONNECT and false during CLOSE.
  QObject::connect(&s, &QTcpSocket::connected, [this] {
    _impl->open = true;
    dispatchEvent(Event(CONNECT));
  });
  QObject::connect(&s, &QTcpSocket::readyRead, [this] { dispatchEvent(Event(SOCKET_DATA)); });
  QObject::connect(&s, &QTcpSocket::disconnected, [this] {
    _impl->open = false;
    dispatchEvent(Event(CLOSE));
  });
  QObject::connect(&s, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError e) {
    // The peer's close comes as "close"; anything else is a failure of the connection.
    if (e == QAbstractSocket::RemoteHostClosedError) return;
    SocketErrorEvent ev(IO_ERROR, _impl->socket.errorString().toStdString());
    dispatchEvent(ev);
  });
}

TcpSocket::~TcpSocket() { close(); }

void TcpSocket::connect(const std::string& host, std::uint16_t port) {
  _impl->socket.connectToHost(QString::fromStdString(host), port);
}

void TcpSocket::close() {
  QTcpSocket& s = _impl->socket;
  // Comes before abort(), which would otherwise emit disconnected and send CLOSE. The handlers are
  // wired only in the constructor, so this object stays silent even if connect() is called again.
  s.disconnect();  // no more announcements
  s.abort();
  _impl->open = false;
}

bool TcpSocket::connected() const {
  return _impl->open && _impl->socket.state() == QAbstractSocket::ConnectedState;
}

std::size_t TcpSocket::bytesAvailable() const {
  return std::size_t(_impl->socket.bytesAvailable());
}

bool TcpSocket::readUnsignedInt(std::uint32_t& v) {
  if (bytesAvailable() < 4) return false;
  std::uint8_t b[4];
  _impl->socket.read(reinterpret_cast<char*>(b), 4);
  v = remote::getUint32(b);
  return true;
}

bool TcpSocket::readInt(std::int32_t& v) {
  std::uint32_t u = 0;
  if (!readUnsignedInt(u)) return false;
  v = std::int32_t(u);
  return true;
}

bool TcpSocket::readUTF(std::string& out) {
  QTcpSocket& s = _impl->socket;
  if (bytesAvailable() < 2) return false;
  // Peeks at the length so that a string still arriving stays whole in the socket: a length of 5
  // needs 7 bytes, so with 6 there nothing is taken.
  const QByteArray head = s.peek(2);
  const std::size_t n = remote::getUint16(reinterpret_cast<const std::uint8_t*>(head.data()));
  if (bytesAvailable() < 2 + n) return false;
  s.read(2);
  out = s.read(qint64(n)).toStdString();
  return true;
}

std::size_t TcpSocket::readAll(std::vector<std::uint8_t>& out) {
  // Straight into the buffer: a page of megabytes is not copied twice.
  QTcpSocket& s = _impl->socket;
  const qint64 available = s.bytesAvailable();
  if (available <= 0) return 0;
  const std::size_t at = out.size();
  out.resize(at + std::size_t(available));
  const qint64 n = s.read(reinterpret_cast<char*>(out.data() + at), available);
  // Trims the buffer to what read() delivered; a failed read gives -1 and leaves out at its old
  // size.
  out.resize(at + std::size_t(std::max<qint64>(n, 0)));
  return std::size_t(std::max<qint64>(n, 0));
}

bool TcpSocket::writeBytes(const std::vector<std::uint8_t>& bytes) {
  if (!connected()) return false;
  // True means that the socket took every byte into its queue, not that the peer has received
  // them.
  return _impl->socket.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) ==
         qint64(bytes.size());
}

bool TcpSocket::writeInt(std::int32_t v) {
  std::vector<std::uint8_t> b;
  remote::putInt32(b, v);
  return writeBytes(b);
}

bool TcpSocket::writeUTF(const std::string& s) {
  std::vector<std::uint8_t> b;
  remote::putUtf(b, s);
  return writeBytes(b);
}

}  // namespace paxu
