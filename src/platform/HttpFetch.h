#pragma once
// One GET to a catalog server: the body into memory or into a file, within a cap on its size, a
// time without data and a time in all, following redirects up to a limit, answering the server's
// login (Basic or Digest) with the catalog's credentials once, and checking its certificate
// against the system's, or against the one certificate the reader trusted for that host. Every
// way it can fail ends in one line for the reader. Destroying a fetch stops it; nothing of it
// is told after that.
#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;
class QAuthenticator;
class QSslError;

namespace paxu {

class HttpFetch {
 public:
  struct Limits {
    std::int64_t maxBytes = 16LL * 1024 * 1024;
    int stallMs = 15000;   // no byte for this long gives up
    int totalMs = 120000;  // nor may the whole answer take longer
    // A file is written: its size is also held to the free disk less a margin.
    bool toDisk = false;
    // An answer read into memory (a feed, a page, a thumbnail): at most maxBytes, within
    // totalMs.
    static Limits answer(std::int64_t maxBytes, int totalMs = 60000) {
      Limits l;
      l.maxBytes = maxBytes;
      l.totalMs = totalMs;
      return l;
    }
  };
  struct Result {
    bool ok = false;
    std::string error;  // one line, naming the host
    QByteArray body;    // the body, unless it went to a file
    QUrl url;           // where it came from at last (after redirects)
    QString contentType;
    // On a certificate the system does not trust: its SHA-256, "AB:CD:…", and the host it was
    // offered for, so that the reader may trust it.
    std::string certificateHost, certificateFingerprint;
  };
  using Done = std::function<void(Result)>;
  using Progress = std::function<void(std::int64_t received, std::int64_t total)>;

  // Starts at once; `done` is called once, from the event loop. With a file, the body is
  // written there (replaced) and removed again when the fetch fails.
  HttpFetch(const QUrl& url, Limits limits, Done done, Progress progress = {},
            const QString& file = {});
  ~HttpFetch();
  HttpFetch(const HttpFetch&) = delete;
  HttpFetch& operator=(const HttpFetch&) = delete;

  // The login a server (scheme://host:port) is answered with; an empty user forgets it.
  static void setCredentials(const QUrl& server, const std::string& user,
                             const std::string& password);
  // The one certificate (SHA-256 as given in Result) trusted for host:port beyond the system's.
  static void setPinned(const std::string& hostPort, const std::string& fingerprint);
  static std::string pinned(const std::string& hostPort);
  // Whether a login to `url` travels readable on the way: http:// beyond loopback.
  static bool sendsLoginInClear(const QUrl& url);
  // Called once per server when a password is about to travel without encryption.
  static void setCleartextWarning(std::function<void(const std::string& host)> warn);
  // Times for the fetches made from now on (tests shorten them); 0 keeps the given ones.
  static void setTimeScale(double factor);

  static std::string hostPort(const QUrl& url);
  static QNetworkAccessManager& network();

 private:
  void onMetaData();
  void onReadyRead();
  void onFinished();
  void onSslErrors(const QList<QSslError>& errors);
  void fail(const std::string& reason);
  void finish(Result r);
  bool take(const QByteArray& bytes);

  Limits _limits;
  Done _done;
  Progress _progress;
  QPointer<QNetworkReply> _reply;
  QUrl _url;
  std::unique_ptr<QFile> _file;
  QByteArray _body;
  std::int64_t _received = 0, _announced = -1;
  QTimer _deadline, _stall;
  std::string _error, _certHost, _certPrint;
  bool _done_ = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace paxu
