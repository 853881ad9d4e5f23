/*
 * Fetches one web address through a shared Qt network manager, keeping the body in memory or
 * writing it to a file, under limits on size, silence and total time. The constructor starts the
 * request and connects the reply's signals to the handlers; a reply that ran to its end is judged
 * in onFinished and reported by finish, one cut short by a limit is reported by fail, and either
 * way Done is called at most once. Logins, pins and the cleartext warning are shared by the whole
 * process without a lock, so they belong on the thread that runs the fetches.
 */
#include "platform/HttpFetch.h"

#include <QAuthenticator>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QStorageInfo>
#include <map>
#include <set>

#include "formats/OpdsFeed.h"

namespace paxu {

namespace {

struct Login {
  std::string user, password;
};

// Keyed by serverKey, so a login covers one scheme, host and port, whatever the path.
std::map<std::string, Login>& logins() {
  static std::map<std::string, Login> m;
  return m;
}
// Keyed by host and port without the scheme; the values have the form fingerprint writes.
std::map<std::string, std::string>& pins() {
  static std::map<std::string, std::string> m;
  return m;
}
std::function<void(const std::string&)>& cleartextWarning() {
  static std::function<void(const std::string&)> f;
  return f;
}
// Multiplies both timeouts while a fetch is being constructed; fetches already running keep their
// intervals.
double g_timeScale = 1;

std::string serverKey(const QUrl& url) {
  return url.scheme().toStdString() + "://" + HttpFetch::hostPort(url);
}

// QHostAddress parses literal addresses and looks no names up, so a name other than localhost
// gives a null address and counts as remote.
bool isLoopback(const QString& host) {
  if (host == "localhost") return true;
  QHostAddress a(host);
  return !a.isNull() && a.isLoopback();
}

// Rounds up, so a size just over a whole-megabyte limit does not read as equal to it: 1048577
// bytes plus 1048575, shifted right by 20, gives 2 MB.
std::string megabytes(std::int64_t bytes) {
  return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

// Upper-case hex pairs joined by colons, such as 0A:FF. A pin is compared with this text character
// for character, so it has to be stored in the same form.
std::string fingerprint(const QSslCertificate& cert) {
  const QByteArray hex = cert.digest(QCryptographicHash::Sha256).toHex().toUpper();
  std::string out;
  for (int i = 0; i < hex.size(); i += 2) {
    if (i) out += ':';
    out += hex.mid(i, 2).toStdString();
  }
  return out;
}

// Serves the replies of every fetch, since it hangs on the shared manager. The login is looked up
// by the reply's own URL, so after a redirect the new server gets only a login stored for it.
void answerLogin(QNetworkReply* reply, QAuthenticator* auth) {
  // Asked a second time: the server refused what it was given; the reply then fails as 401.
  if (reply->property("paxu-login-tried").toBool()) return;
  const auto it = logins().find(serverKey(reply->url()));
  if (it == logins().end()) return;
  reply->setProperty("paxu-login-tried", true);
  const QUrl url = reply->url();
  // insert reports true only for a server not yet in the set, which keeps the warning to once per
  // server for the life of the process.
  static std::set<std::string> warned;
  if (HttpFetch::sendsLoginInClear(url) && warned.insert(serverKey(url)).second &&
      cleartextWarning())
    cleartextWarning()(url.host().toStdString());
  auth->setUser(QString::fromStdString(it->second.user));
  auth->setPassword(QString::fromStdString(it->second.password));
}

}  // namespace

bool HttpFetch::sendsLoginInClear(const QUrl& url) {
  return url.scheme() == "http" && !isLoopback(url.host());
}

// Writes the default port out, so an https URL without a port and one naming 443 give the same
// key.
std::string HttpFetch::hostPort(const QUrl& url) {
  const int port = url.port(url.scheme() == "https" ? 443 : 80);
  return url.host().toStdString() + ":" + std::to_string(port);
}

// Created on first use and never deleted, so no static destructor runs on it at exit. It belongs
// to the thread of that first call.
QNetworkAccessManager& HttpFetch::network() {
  static QNetworkAccessManager* nam = [] {
    auto* m = new QNetworkAccessManager;
    QObject::connect(m, &QNetworkAccessManager::authenticationRequired, m, &answerLogin);
    return m;
  }();
  return *nam;
}

// An empty user forgets the server's login.
void HttpFetch::setCredentials(const QUrl& server, const std::string& user,
                               const std::string& password) {
  if (user.empty())
    logins().erase(serverKey(server));
  else
    logins()[serverKey(server)] = {user, password};
}

// An empty fingerprint removes the pin; pinned then answers an empty string, which onSslErrors
// takes as no pin.
void HttpFetch::setPinned(const std::string& hostPort, const std::string& fp) {
  if (fp.empty())
    pins().erase(hostPort);
  else
    pins()[hostPort] = fp;
}

std::string HttpFetch::pinned(const std::string& hostPort) {
  const auto it = pins().find(hostPort);
  return it == pins().end() ? std::string() : it->second;
}

void HttpFetch::setCleartextWarning(std::function<void(const std::string&)> warn) {
  cleartextWarning() = std::move(warn);
}

void HttpFetch::setTimeScale(double factor) { g_timeScale = factor > 0 ? factor : 1; }

// A wrong scheme or an unwritable file ends the fetch before any request exists. Even then Done is
// not called from inside the constructor, because fail posts the answer to the event loop.
HttpFetch::HttpFetch(const QUrl& url, Limits limits, Done done, Progress progress,
                     const QString& file)
    : _limits(limits), _done(std::move(done)), _progress(std::move(progress)), _url(url) {
  const QString host = url.host();
  if (url.scheme() != "http" && url.scheme() != "https") {
    fail("not a web address: " + url.toString().toStdString());
    return;
  }
  if (!file.isEmpty()) {
    _limits.toDisk = true;
    QDir().mkpath(QFileInfo(file).absolutePath());
    _file = std::make_unique<QFile>(file);
    if (!_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      fail("cannot write " + file.toStdString() + ": " + _file->errorString().toStdString());
      _file.reset();
      return;
    }
  }
  QNetworkRequest request(url);
  // Follows redirects from http to https or within one scheme, but not from https down to http;
  // that one ends as InsecureRedirectError.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(opds::MAX_REDIRECTS);
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
  request.setHeader(QNetworkRequest::UserAgentHeader, "paxu/5.0.0");
  _reply = network().get(request);
  // Memory holds what the reader has taken, not what the network has buffered ahead of it.
  _reply->setReadBufferSize(1 << 20);
  QObject::connect(_reply, &QNetworkReply::metaDataChanged, [this] { onMetaData(); });
  QObject::connect(_reply, &QNetworkReply::readyRead, [this] { onReadyRead(); });
  QObject::connect(_reply, &QNetworkReply::finished, [this] { onFinished(); });
  QObject::connect(_reply, &QNetworkReply::sslErrors,
                   [this](const QList<QSslError>& e) { onSslErrors(e); });
  QObject::connect(_reply, &QNetworkReply::redirected, [this] { _stall.start(); });
  // The stall timer restarts on headers, data and redirects, so it measures silence; the deadline
  // is started once and bounds the whole fetch, however steadily bytes arrive.
  _stall.setSingleShot(true);
  _deadline.setSingleShot(true);
  _stall.setInterval(int(_limits.stallMs * g_timeScale));
  _deadline.setInterval(int(_limits.totalMs * g_timeScale));
  QObject::connect(&_stall, &QTimer::timeout, [this, host] {
    fail(host.toStdString() + " sent nothing for " + std::to_string(_stall.interval() / 1000) +
         " s");
  });
  QObject::connect(&_deadline, &QTimer::timeout, [this, host] {
    fail(host.toStdString() + " took longer than " + std::to_string(_deadline.interval() / 1000) +
         " s");
  });
  _stall.start();
  _deadline.start();
}

HttpFetch::~HttpFetch() {
  *_alive = false;
  // Disconnect comes before abort, because abort emits finished at once and would call onFinished
  // on an object being destroyed.
  if (_reply) {
    _reply->disconnect();
    _reply->abort();
    _reply->deleteLater();
  }
  // An unfinished download leaves no partial file behind; after finish or fail the file has
  // already been dealt with.
  if (_file && !_done_) _file->remove();
}

// Turns down an oversized body from its announced length, before it is taken. Redirect and error
// responses are passed over, as their length is not that of the wanted document.
void HttpFetch::onMetaData() {
  _stall.start();
  const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
  const int status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (!length.isValid() || status >= 300) return;
  _announced = length.toLongLong();
  const std::string host = _url.host().toStdString();
  if (_announced > _limits.maxBytes) {
    fail(host + " offers " + megabytes(_announced) + ", more than the " +
         megabytes(_limits.maxBytes) + " taken");
    return;
  }
  if (_file) {
    const QStorageInfo disk(QFileInfo(_file->fileName()).absolutePath());
    if (!opds::downloadFits(_announced, disk.bytesAvailable()))
      fail("not enough free disk for " + megabytes(_announced) + " from " + host);
  }
}

// Adds one chunk to the file or the body. False means fail has already run, so _reply is null and
// the caller must stop at once.
bool HttpFetch::take(const QByteArray& bytes) {
  _received += bytes.size();
  if (_received > _limits.maxBytes) {
    fail(_url.host().toStdString() + " sent more than " + megabytes(_limits.maxBytes));
    return false;
  }
  if (_file) {
    // A download of no announced size is held to the free disk as it grows.
    if (_announced < 0 && (_received >> 24) != ((_received - bytes.size()) >> 24)) {
      // The shift by 24 counts whole blocks of 16 MiB, so the disk is asked only when a chunk
      // crosses a block edge: going from 16000000 to 17000000 bytes, the count moves from 0 to 1.
      const QStorageInfo disk(QFileInfo(_file->fileName()).absolutePath());
      if (!opds::downloadFits(0, disk.bytesAvailable())) {
        fail("not enough free disk for more from " + _url.host().toStdString());
        return false;
      }
    }
    if (_file->write(bytes) != bytes.size()) {
      fail("cannot write " + _file->fileName().toStdString() + ": " +
           _file->errorString().toStdString());
      return false;
    }
    return true;
  }
  _body += bytes;
  return true;
}

// Drains the reply in pieces of at most 1 MiB. onFinished calls it too, for bytes still buffered
// when the reply ends.
void HttpFetch::onReadyRead() {
  _stall.start();
  const int status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // An error page's body is not kept.
  if (status >= 300) {
    _reply->readAll();
    return;
  }
  std::weak_ptr<bool> alive = _alive;
  while (_reply && _reply->bytesAvailable() > 0) {
    if (!take(_reply->read(1 << 20)) || alive.expired()) return;
  }
  if (_progress) _progress(_received, _announced);
}

void HttpFetch::onSslErrors(const QList<QSslError>& errors) {
  const QSslCertificate cert = _reply->sslConfiguration().peerCertificate();
  const std::string print = fingerprint(cert);
  const std::string hp = hostPort(_reply->url());
  const std::string trusted = pinned(hp);
  if (!cert.isNull() && !trusted.empty() && trusted == print) {
    // The one certificate the reader trusted for this host; whatever else is wrong, only the
    // errors about this very certificate are let pass.
    QList<QSslError> own;
    for (const QSslError& e : errors)
      if (e.certificate().isNull() || e.certificate() == cert) own << e;
    _reply->ignoreSslErrors(own);
    return;
  }
  // Nothing is ignored here, so Qt breaks the connection off and finished follows. Host and
  // fingerprint travel in the Result in the form setPinned takes.
  _certHost = hp;
  _certPrint = print;
  _error =
      hp + ": certificate not trusted (" +
      (errors.isEmpty() ? std::string("unknown") : errors.first().errorString().toStdString()) +
      "), SHA-256 " + print;
}

void HttpFetch::onFinished() {
  if (_done_ || !_reply) return;
  Result r;
  r.url = _reply->url();
  r.contentType = _reply->header(QNetworkRequest::ContentTypeHeader).toString();
  const std::string host = _url.host().toStdString();
  const int status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const auto err = _reply->error();
  // The order matters: the recorded certificate message is more precise than Qt's error for the
  // same failure, and the redirect and login cases must come before the general status and network
  // ones.
  if (!_error.empty()) {
    r.error = _error;
  } else if (err == QNetworkReply::TooManyRedirectsError) {
    r.error = host + " redirects more than " + std::to_string(opds::MAX_REDIRECTS) + " times";
  } else if (err == QNetworkReply::InsecureRedirectError) {
    r.error = host + " redirects from an encrypted address to one without";
  } else if (status == 401 || err == QNetworkReply::AuthenticationRequiredError) {
    r.error = host + " refused the login";
  } else if (status >= 400) {
    r.error =
        host + " answered " + std::to_string(status) + " " +
        _reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString();
  } else if (err != QNetworkReply::NoError) {
    r.error = host + ": " + _reply->errorString().toStdString();
  } else {
    onReadyRead();
    if (_done_) return;
    // A connection closed early can look like a normal end: 800 bytes received of 1000 announced
    // is an error. With no announced length there is nothing to compare.
    if (_announced >= 0 && _received < _announced) {
      r.error = host + " sent " + std::to_string(_received) + " of " + std::to_string(_announced) +
                " bytes";
    } else {
      r.ok = true;
      r.body = std::move(_body);
    }
  }
  r.certificateHost = _certHost;
  r.certificateFingerprint = _certPrint;
  finish(std::move(r));
}

// Ends the fetch early, from a limit, a timer or the constructor, where _reply may still be null.
// Later calls do nothing, so the first reason is the one reported.
void HttpFetch::fail(const std::string& reason) {
  if (_done_) return;
  Result r;
  r.url = _url;
  r.error = reason;
  if (_reply) {
    _reply->disconnect();
    _reply->abort();
    _reply->deleteLater();
    _reply = nullptr;
  }
  // Told from the event loop: the caller may still be in the constructor.
  std::weak_ptr<bool> alive = _alive;
  _done_ = true;
  _stall.stop();
  _deadline.stop();
  if (_file) {
    _file->close();
    _file->remove();
  }
  // The weak pointer expires together with the fetch, so destroying it before this runs drops the
  // answer instead of reaching into freed memory.
  QTimer::singleShot(0, [alive, this, r = std::move(r)]() mutable {
    if (alive.expired()) return;
    if (_done) std::exchange(_done, nullptr)(std::move(r));
  });
}

void HttpFetch::finish(Result r) {
  _done_ = true;
  _stall.stop();
  _deadline.stop();
  if (_reply) {
    _reply->disconnect();
    _reply->deleteLater();
    _reply = nullptr;
  }
  // Closed before Done runs, so the callback finds the file complete on success and gone on
  // failure.
  if (_file) {
    _file->close();
    if (!r.ok) _file->remove();
  }
  // The callback is moved out before the call and no member is touched afterwards, so it may
  // destroy this fetch.
  if (_done) std::exchange(_done, nullptr)(std::move(r));
}

}  // namespace paxu
