#pragma once
// A small HTTP/1.1 server on loopback for the catalog tests: each path is answered by a route
// that writes to the connection as it likes (a whole answer, nothing at all, an endless body),
// so that both good catalogs and hostile ones can be served.
#include <QByteArray>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace paxu::testsupport {

struct HttpRequest {
  QByteArray method, path, authorization;
};

// Accepts plain connections, or encrypted ones once given a certificate and its key.
class HttpListener : public QTcpServer {
 public:
  QSslCertificate certificate;
  QSslKey key;

 protected:
  void incomingConnection(qintptr handle) override {
    if (certificate.isNull()) return QTcpServer::incomingConnection(handle);
    auto* s = new QSslSocket(this);
    if (!s->setSocketDescriptor(handle)) {
      delete s;
      return;
    }
    s->setLocalCertificate(certificate);
    s->setPrivateKey(key);
    // A client refusing the certificate closes the connection; nothing more is asked.
    QObject::connect(s, &QSslSocket::sslErrors, s, [s] { s->ignoreSslErrors(); });
    s->startServerEncryption();
    addPendingConnection(s);
  }
};

class LoopbackHttp {
 public:
  using Route = std::function<void(QTcpSocket&, const HttpRequest&)>;

  LoopbackHttp() {
    QObject::connect(&_server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = _server.nextPendingConnection()) accept(s);
    });
  }
  bool listen(int port = 0) { return _server.listen(QHostAddress::LocalHost, quint16(port)); }
  // Serves over TLS with this certificate (PEM files).
  bool useTls(const QString& certificateFile, const QString& keyFile) {
    const auto certs = QSslCertificate::fromPath(certificateFile);
    QFile k(keyFile);
    if (certs.isEmpty() || !k.open(QIODevice::ReadOnly)) return false;
    _server.certificate = certs.first();
    _server.key = QSslKey(&k, QSsl::Rsa);
    return !_server.key.isNull();
  }
  int port() const { return _server.serverPort(); }
  std::string url(const std::string& path) const {
    return std::string(_server.certificate.isNull() ? "http" : "https") +
           "://127.0.0.1:" + std::to_string(port()) + path;
  }

  // The route of a path (without its query); "" answers every path not given.
  void route(const std::string& path, Route r) { _routes[path] = std::move(r); }
  void serve(const std::string& path, const QByteArray& body,
             const QByteArray& type = "application/atom+xml") {
    route(path, [body, type](QTcpSocket& s, const HttpRequest&) { answer(s, 200, body, type); });
  }
  int requests() const { return _requests; }
  const HttpRequest& lastRequest() const { return _last; }

  static void answer(QTcpSocket& s, int status, const QByteArray& body,
                     const QByteArray& type = "application/atom+xml",
                     const QByteArray& extraHeaders = {}) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type +
                      "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" +
                      extraHeaders + "\r\n";
    s.write(head + body);
  }

 private:
  void accept(QTcpSocket* s) {
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
      *buffer += s->readAll();
      for (;;) {
        const int end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = buffer->left(end);
        buffer->remove(0, end + 4);
        HttpRequest r;
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        for (const QByteArray& l : lines)
          if (l.toLower().startsWith("authorization:")) r.authorization = l.mid(14).trimmed();
        ++_requests;
        _last = r;
        const std::string path =
            r.path.left(r.path.indexOf('?') < 0 ? r.path.size() : r.path.indexOf('?'))
                .toStdString();
        auto it = _routes.find(path);
        if (it == _routes.end()) it = _routes.find("");
        if (it == _routes.end())
          answer(*s, 404, "no such page", "text/plain");
        else
          it->second(*s, r);
      }
    });
  }

  HttpListener _server;
  std::map<std::string, Route> _routes;
  int _requests = 0;
  HttpRequest _last;
};

}  // namespace paxu::testsupport
