#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "HttpRequest.h"
#include "HttpUsers.h"
#include "Server.h"
#include "platform/Diagnostics.h"
#include "remote/RawClient.h"
#include "support/HostileImages.h"
#include "support/InfoZip.h"
#include "support/OtherArchives.h"
#include "support/PageArchive.h"
#include "support/PageImages.h"

namespace paxu {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using remotetest::RawClient;

// One HTTP/1.1 connection to the catalog side, read as a client would: status, headers, and a
// body of Content-Length bytes.
struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  Bytes body;
  std::string text() const { return {body.begin(), body.end()}; }
  std::string header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

class Http {
 public:
  explicit Http(quint16 port, const char* from = "127.0.0.1") : _c(port, from) {}
  bool send(const std::string& s) { return _c.send(Bytes(s.begin(), s.end())); }
  bool get(const std::string& target, const std::string& extra = {}) {
    return send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n");
  }
  // The next reply; status 0 when the connection ended first.
  Reply reply(bool head = false, int timeoutMs = 5000) {
    Reply r;
    std::string h;
    while (h.size() < 4 || h.compare(h.size() - 4, 4, "\r\n\r\n") != 0) {
      const Bytes b = _c.read(1, timeoutMs);
      if (b.empty()) return r;
      h.push_back(char(b[0]));
    }
    const std::size_t sp = h.find(' ');
    r.status = std::stoi(h.substr(sp + 1, 3));
    for (std::size_t at = h.find("\r\n") + 2; at < h.size() - 2;) {
      const std::size_t end = h.find("\r\n", at);
      const std::string line = h.substr(at, end - at);
      const std::size_t colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
      r.headers[name] = line.substr(colon + 2);
      at = end + 2;
    }
    if (!head && r.headers.count("content-length"))
      r.body = _c.read(std::stoul(r.headers["content-length"]), timeoutMs);
    return r;
  }
  Reply fetch(const std::string& target, const std::string& extra = {}) {
    get(target, extra);
    return reply();
  }
  bool closed(int timeoutMs = 5000) { return _c.closed(timeoutMs); }
  RawClient& raw() { return _c; }

 private:
  RawClient _c;
};

// What an OPDS client takes from a feed: the feed's links by rel, and its entries' links.
struct Link {
  std::string rel, href, type;
  int count = -1;  // pse:count
};
struct Feed {
  bool atom = false;
  std::string title;
  std::vector<Link> links;
  struct Entry {
    std::string title, id;
    std::vector<Link> links;
    const Link* link(const std::string& rel) const {
      for (const Link& l : links)
        if (l.rel == rel) return &l;
      return nullptr;
    }
  };
  std::vector<Entry> entries;
  std::string error;
  const Link* link(const std::string& rel) const {
    for (const Link& l : links)
      if (l.rel == rel) return &l;
    return nullptr;
  }
};

constexpr const char* ATOM = "http://www.w3.org/2005/Atom";
constexpr const char* PSE = "http://vaemendis.net/opds-pse/ns";
constexpr const char* ACQUIRE = "http://opds-spec.org/acquisition";
constexpr const char* STREAM = "http://vaemendis.net/opds-pse/stream";

Feed parseFeed(const Bytes& xml) {
  Feed f;
  QXmlStreamReader r(QByteArray(reinterpret_cast<const char*>(xml.data()), qsizetype(xml.size())));
  Feed::Entry* entry = nullptr;
  int depth = 0;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement()) {
      ++depth;
      if (depth == 1) f.atom = r.name() == u"feed" && r.namespaceUri() == QLatin1String(ATOM);
      if (r.namespaceUri() != QLatin1String(ATOM)) continue;
      if (r.name() == u"entry") {
        f.entries.emplace_back();
        entry = &f.entries.back();
      } else if (r.name() == u"link") {
        const auto a = r.attributes();
        Link l{a.value("rel").toString().toStdString(), a.value("href").toString().toStdString(),
               a.value("type").toString().toStdString(),
               a.hasAttribute(PSE, "count") ? a.value(PSE, "count").toInt() : -1};
        (entry ? entry->links : f.links).push_back(l);
      } else if (r.name() == u"title") {
        (entry ? entry->title : f.title) = r.readElementText().toStdString();
        --depth;
      } else if (r.name() == u"id" && entry) {
        entry->id = r.readElementText().toStdString();
        --depth;
      }
    } else if (r.isEndElement()) {
      --depth;
      if (r.name() == u"entry") entry = nullptr;
    }
  }
  if (r.hasError()) f.error = r.errorString().toStdString();
  return f;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// The PSE template filled in as a reader fills it.
std::string pageUrl(const Link& stream, int page, int width = 0) {
  std::string u = replaceAll(stream.href, "{pageNumber}", std::to_string(page));
  return replaceAll(u, "{maxWidth}", width ? std::to_string(width) : std::string());
}

QSize imageSize(const Bytes& b) {
  QImage img;
  img.loadFromData(b.data(), int(b.size()));
  return img.size();
}

// A served tree: "Series A" with an Info-ZIP CBZ of three pages (the first wide) and a CB7 made
// by 7-Zip, "Many" with more archives than a feed page holds, and beside the root a secret
// archive that symlinks inside point to.
struct Tree {
  QTemporaryDir tmp;
  fs::path base, root;
  std::vector<Bytes> pages;
  bool have7z = false;
  Tree() {
    base = tmp.path().toStdString();
    root = base / "root";
    fs::create_directories(root / "Series A");
    fs::create_directories(root / "Many");
    pages = {pagetest::jpeg(1600, 900, 0x336699), testsupport::plainPage(40, 60, 0x804020),
             testsupport::plainPage(41, 60, 0x208040)};
    testsupport::ScratchFolder scratch;
    const Bytes cbz = testsupport::infoZip(scratch.path(), "book.cbz",
                                           {{"01.jpg", pages[0]}, {"02.png", pages[1]},
                                            {"03.png", pages[2]}},
                                           "-0");
    archivetest::writeBytes(QString::fromStdString((root / "Series A" / "Book One.cbz").string()), cbz);
    // With its metadata: a name of its own and its second page marked as the cover.
    const std::string info =
        "<?xml version=\"1.0\"?><ComicInfo><Series>Moon</Series><Number>2</Number>"
        "<Title>Tide</Title><Pages><Page Image=\"1\" Type=\"FrontCover\"/></Pages></ComicInfo>";
    archivetest::writeBytes(
        QString::fromStdString((root / "Series A" / "meta.cbz").string()),
        testsupport::infoZip(scratch.path(), "meta.cbz",
                             {{"ComicInfo.xml", Bytes(info.begin(), info.end())},
                              {"01.jpg", pages[0]}, {"02.png", pages[1]}},
                             "-9"));
    const QString sz = archivetest::sevenZip();
    if (!sz.isEmpty()) {
      const QString src = QString::fromStdString((base / "src").string());
      archivetest::writeBytes(src + "/b.png", pages[2]);
      archivetest::writeBytes(src + "/a.png", pages[1]);
      have7z = archivetest::run(sz, {"a", "-ms=on", QString::fromStdString((root / "Series A" / "Two.cb7").string()), "."}, src).empty();
    }
    archivetest::Rar5Writer rar;
    rar.add("x2.png", pages[2]);
    rar.add("x1.png", pages[1]);
    archivetest::writeBytes(QString::fromStdString((root / "Series A" / "Three.cbr").string()), rar.build());
    for (int i = 0; i < 130; ++i)
      testsupport::writeArchive((root / "Many" / ("vol " + std::to_string(i) + ".cbz")).string(),
                                {pages[1]});
    // Names no XML text can hold as they are.
    testsupport::writeArchive((root / "Series A" / "odd\x01name.cbz").string(), {pages[1]});
    testsupport::writeArchive((root / "Series A" / "\xff\xfe.cbz").string(), {pages[1]});
    testsupport::writeArchive((base / "secret.cbz").string(), {pages[2]});
    testsupport::writeArchive((root / ".hidden.cbz").string(), {pages[2]});
    fs::create_symlink(base / "secret.cbz", root / "out.cbz");
    fs::create_directory_symlink(base, root / "outside");
  }
};

struct ServerHttpTest : ::testing::Test {
  Tree tree;
  std::vector<std::string> log;
  server::Server::Limits limits;
  std::unique_ptr<server::Server> srv;
  void SetUp() override { Diagnostics::setEchoFailures(false); }
  void start(std::shared_ptr<const server::http::Users> users = {}) {
    srv = std::make_unique<server::Server>(
        tree.root, [this](const std::string& l) { log.push_back(l); }, limits);
    ASSERT_TRUE(srv->listenHttp(QHostAddress::LocalHost, 0, std::move(users)));
  }
  quint16 port() const { return srv->httpPort(); }
  Feed feed(const std::string& target) {
    Http c(port());
    const Reply r = c.fetch(target);
    EXPECT_EQ(r.status, 200) << target;
    EXPECT_NE(r.headers.at("content-type").find("application/atom+xml"), std::string::npos);
    Feed f = parseFeed(r.body);
    EXPECT_TRUE(f.atom) << target;
    EXPECT_EQ(f.error, "") << target;
    return f;
  }
};

const Feed::Entry* byTitle(const Feed& f, const std::string& title) {
  for (const auto& e : f.entries)
    if (e.title == title) return &e;
  return nullptr;
}

// From the root a client finds the folders, follows one, and finds each archive with its
// acquisition, cover and page stream; the hidden archive and the symlinks out are not listed.
TEST_F(ServerHttpTest, TheCatalogIsBrowsedAsAnOpdsClientBrowsesIt) {
  start();
  const Feed top = feed("/opds");
  std::set<std::string> titles;
  for (const auto& e : top.entries) titles.insert(e.title);
  EXPECT_EQ(titles, (std::set<std::string>{"Many", "Series A"}));
  ASSERT_TRUE(top.link("search"));
  ASSERT_TRUE(top.link("start"));

  const Link* sub = byTitle(top, "Series A")->link("subsection");
  ASSERT_TRUE(sub);
  EXPECT_NE(sub->type.find("profile=opds-catalog"), std::string::npos);
  const Feed series = feed(sub->href);
  EXPECT_EQ(series.entries.size(), 6u);
  ASSERT_TRUE(series.link("up"));
  EXPECT_EQ(series.link("up")->href, "/opds");
  const Feed::Entry* book = byTitle(series, "Book One");
  ASSERT_TRUE(book);
  const Link* acquire = book->link(ACQUIRE);
  ASSERT_TRUE(acquire);
  EXPECT_EQ(acquire->type, "application/vnd.comicbook+zip");
  const Link* stream = book->link(STREAM);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->count, 3);
  EXPECT_NE(stream->href.find("{pageNumber}"), std::string::npos);
  EXPECT_NE(stream->href.find("{maxWidth}"), std::string::npos);
  ASSERT_TRUE(book->link("http://opds-spec.org/image/thumbnail"));
  Http c(port());
  const Reply thumb = c.fetch(book->link("http://opds-spec.org/image/thumbnail")->href);
  EXPECT_EQ(thumb.status, 200);
  EXPECT_EQ(imageSize(thumb.body).width(), 200);

  // The archive itself, whole and from a byte on, as a download resumes.
  const Bytes cbz = archivetest::readBytes(QString::fromStdString((tree.root / "Series A" / "Book One.cbz").string()));
  const Reply whole = c.fetch(acquire->href);
  EXPECT_EQ(whole.status, 200);
  EXPECT_TRUE(whole.body == cbz);
  const Reply rest = c.fetch(acquire->href, "Range: bytes=100-\r\n");
  EXPECT_EQ(rest.status, 206);
  EXPECT_TRUE(rest.body == Bytes(cbz.begin() + 100, cbz.end()));
  EXPECT_EQ(rest.header("content-range"),
            "bytes 100-" + std::to_string(cbz.size() - 1) + "/" + std::to_string(cbz.size()));
  EXPECT_EQ(c.fetch(acquire->href, "Range: bytes=99999999-\r\n").status, 416);

  // An archive's ComicInfo.xml names its entry and chooses its cover.
  const Feed::Entry* meta = byTitle(series, "Moon #2: Tide");
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->link(STREAM)->count, 2);
  EXPECT_TRUE(c.fetch(meta->link("http://opds-spec.org/image")->href).body == tree.pages[1]);
}

// A folder larger than a feed page is read whole by following rel="next", each archive once.
TEST_F(ServerHttpTest, ALargeFolderIsPagedThroughNextLinks) {
  start();
  std::set<std::string> seen;
  int feeds = 0;
  for (std::string next = "/opds/Many"; !next.empty(); ++feeds) {
    ASSERT_LT(feeds, 10);
    const Feed f = feed(next);
    for (const auto& e : f.entries) EXPECT_TRUE(seen.insert(e.id).second) << e.title;
    next = f.link("next") ? f.link("next")->href : std::string();
  }
  EXPECT_EQ(seen.size(), 130u);
  EXPECT_EQ(feeds, 2);
}

// The OpenSearch description's template finds archives and folders by a part of their name.
TEST_F(ServerHttpTest, SearchThroughTheOpenSearchTemplateFindsByName) {
  start();
  Http c(port());
  const Reply d = c.fetch(feed("/opds").link("search")->href);
  ASSERT_EQ(d.status, 200);
  QXmlStreamReader r(QByteArray::fromStdString(d.text()));
  std::string templ;
  while (r.readNextStartElement() || !r.atEnd())
    if (r.isStartElement() && r.name() == u"Url") templ = r.attributes().value("template").toString().toStdString();
  ASSERT_NE(templ.find("{searchTerms}"), std::string::npos);
  const QUrl url(QString::fromStdString(replaceAll(templ, "{searchTerms}", "book%20ONE")));
  const Feed found = feed(url.path(QUrl::FullyEncoded).toStdString() + "?" + url.query(QUrl::FullyEncoded).toStdString());
  ASSERT_EQ(found.entries.size(), 1u);
  EXPECT_EQ(found.entries[0].title, "Book One");
  EXPECT_TRUE(found.entries[0].link(STREAM));
  EXPECT_EQ(feed("/search?q=secret").entries.size(), 0u);
}

// Pages of a ZIP, a CB7 and a CBR come in page order as their original bytes; a page wider
// than maxWidth comes scaled down to it, one narrower as it is.
TEST_F(ServerHttpTest, PagesStreamInPageOrderAndScaleDownToMaxWidth) {
  start();
  const Feed series = feed("/opds/Series%20A");
  struct Case {
    std::string title;
    std::vector<Bytes> pages;
  };
  std::vector<Case> cases{{"Book One", tree.pages}, {"Three", {tree.pages[1], tree.pages[2]}}};
  if (tree.have7z) cases.push_back({"Two", {tree.pages[1], tree.pages[2]}});
  Http c(port());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.title);
    const Feed::Entry* e = byTitle(series, k.title);
    ASSERT_TRUE(e);
    const Link* stream = e->link(STREAM);
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->count, int(k.pages.size()));
    for (int p : {1, 0, int(k.pages.size()) - 1}) {
      const Reply r = c.fetch(pageUrl(*stream, p));
      EXPECT_EQ(r.status, 200);
      EXPECT_TRUE(r.body == k.pages[std::size_t(p)]) << "page " << p;
    }
    EXPECT_EQ(c.fetch(pageUrl(*stream, int(k.pages.size()))).status, 404);
    // Narrower than asked: the original bytes.
    EXPECT_TRUE(c.fetch(pageUrl(*stream, 1, 800)).body == k.pages[1]);
  }
  const Link* stream = byTitle(series, "Book One")->link(STREAM);
  const Reply scaled = c.fetch(pageUrl(*stream, 0, 400));
  EXPECT_EQ(scaled.header("content-type"), "image/jpeg");
  EXPECT_EQ(imageSize(scaled.body), QSize(400, 225));
  EXPECT_EQ(c.fetch(replaceAll(pageUrl(*stream, 0), "page=0", "page=-1")).status, 400);
}

// Pages that lie about themselves, asked for scaled: each is answered (as it is, or with an
// error) without the server decoding what they claim, and the next reader is served.
TEST_F(ServerHttpTest, HostilePagesAskedScaledAreAnsweredAndTheServerGoesOn) {
  Bytes huge(pagetest::png(1, 1, 0xFF000000));
  huge.resize(8);  // the signature; then a header claiming 60000 x 60000 pixels
  hostile::appendChunk(huge, "IHDR", {0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60, 8, 2, 0, 0, 0}, 13);
  hostile::appendChunk(huge, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}, 8);
  hostile::appendChunk(huge, "IEND", {}, 0);
  const std::vector<Bytes> pages{huge, hostile::pngWithHugeTextChunk(), Bytes(5000, 0xFF)};
  testsupport::writeArchive((tree.root / "bad.cbz").string(), pages);
  start();
  auto peakMb = [] {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
  };
  const long before = peakMb();
  Http c(port());
  for (int p = 0; p < int(pages.size()); ++p) {
    const Reply r = c.fetch("/page/bad.cbz?page=" + std::to_string(p) + "&width=100");
    EXPECT_TRUE(r.status == 200 || r.status == 500) << "page " << p << ": " << r.status;
    if (r.status == 200) {
      EXPECT_LE(r.body.size(), pages[std::size_t(p)].size()) << "page " << p;
    }
  }
  EXPECT_EQ(c.fetch("/thumbnail/bad.cbz").status, 200);
  // What a page claims is not what is allocated for it.
  EXPECT_LT(peakMb() - before, 256);
  EXPECT_TRUE(Http(port()).fetch("/page/Series%20A/Book%20One.cbz?page=1").body == tree.pages[1]);
}

// No request names anything outside the root, however its path is spelled, nor a hidden name.
TEST_F(ServerHttpTest, NoPathOutsideTheRootIsServedInAnySpelling) {
  start();
  ASSERT_EQ(Http(port()).fetch("/file/Series%20A/Book%20One.cbz").status, 200);
  const std::vector<std::string> targets{
      "/file/../secret.cbz",
      "/file/%2e%2e/secret.cbz",
      "/file/%2E%2E%2Fsecret.cbz",
      "/file/..%2fsecret.cbz",
      "/file/%252e%252e/secret.cbz",
      "/file/..%5csecret.cbz",
      "/file/..\\secret.cbz",
      "/file/Many/..%2f..%2fsecret.cbz",
      "/file//" + tree.base.string().substr(1) + "/secret.cbz",
      "/file/" + QUrl::toPercentEncoding(QString::fromStdString((tree.base / "secret.cbz").string())).toStdString(),
      "/file/out.cbz",
      "/file/outside/secret.cbz",
      "/file/.hidden.cbz",
      "/file/%2ehidden.cbz",
      "/file/secret.cbz%00.cbz",
      "/file/Series%20A/Book%20One.cbz%00",
      "/page/out.cbz?page=0",
      "/page/outside/secret.cbz?page=0",
      "/cover/out.cbz",
      "/opds/outside",
      "/opds/..",
      "/opds/%2e%2e",
      "http://127.0.0.1/file/../secret.cbz",
  };
  const Bytes secret = archivetest::readBytes(QString::fromStdString((tree.base / "secret.cbz").string()));
  for (const std::string& t : targets) {
    Http c(port());
    const Reply r = c.fetch(t);
    EXPECT_TRUE(r.status == 404 || r.status == 400) << t << " gave " << r.status;
    EXPECT_EQ(r.text().find("PK"), std::string::npos) << t;
    EXPECT_FALSE(r.body == secret) << t;
  }
}

// A wrong password, or none, gets 401 with a Basic challenge; the right one is served; the
// users file is made by the server's own --hash-password. After a few wrong ones an address is
// refused even the right one for a while, another address is not.
TEST_F(ServerHttpTest, BasicAuthRefusesAWrongPasswordAndServesTheRightOne) {
  auto hashOf = [](const QByteArray& password) {
    QProcess hash;
    hash.start(PAXU_SERVER_BINARY, {"--hash-password"});
    hash.write(password + "\n");
    hash.closeWriteChannel();
    hash.waitForFinished(30000);
    EXPECT_EQ(hash.exitCode(), 0) << hash.readAllStandardError().toStdString();
    return hash.readAllStandardOutput().trimmed();
  };
  const QByteArray ana = hashOf("s3cret pass"), bob = hashOf("bobs pass");
  ASSERT_TRUE(ana.startsWith("pbkdf2-sha256$")) << ana.toStdString();
  ASSERT_NE(ana, hashOf("s3cret pass"));  // salted
  const QString users = tree.tmp.filePath("users");
  archivetest::writeBytes(users, [&] {
    const QByteArray l = "# readers\nana:" + ana + "\nbob:" + bob + "\n";
    return Bytes(l.begin(), l.end());
  }());

  QProcess server;
  server.start(PAXU_SERVER_BINARY, {QString::fromStdString(tree.root.string()), "--port", "0",
                                    "--http", "0", "--http-users", users});
  ASSERT_TRUE(server.waitForStarted());
  QByteArray out;
  while (out.count('\n') < 2 && server.waitForReadyRead(10000)) out += server.readAllStandardOutput();
  const qsizetype at = out.indexOf("http://127.0.0.1:");
  ASSERT_GE(at, 0) << out.toStdString();
  const quint16 httpPort = quint16(out.mid(at + 17).split('/').front().toUInt());

  auto basic = [](const std::string& pair) {
    return "Authorization: Basic " + QByteArray::fromStdString(pair).toBase64().toStdString() + "\r\n";
  };
  struct Case {
    std::string auth;
    int status;
  };
  for (const Case& k : std::vector<Case>{{"", 401},
                                         {basic("ana:wrong"), 401},
                                         {basic("ana:s3cret pas"), 401},
                                         {basic("bob:s3cret pass"), 401},
                                         {"Authorization: Bearer x\r\n", 401},
                                         {basic("ana:s3cret pass"), 200},
                                         {basic("ana:s3cret pass"), 200}}) {
    Http c(httpPort);
    const Reply r = c.fetch("/page/Series%20A/Book%20One.cbz?page=1", k.auth);
    EXPECT_EQ(r.status, k.status) << k.auth;
    if (k.status == 401) {
      EXPECT_EQ(r.header("www-authenticate").rfind("Basic realm=", 0), 0u);
      EXPECT_FALSE(r.body == tree.pages[1]);
    } else {
      EXPECT_TRUE(r.body == tree.pages[1]);
    }
  }
  // Three wrong so far, two more: bob's right password is not looked at from this address, but
  // is from another; ana's login, already accepted, still is.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(Http(httpPort).fetch("/opds", basic("bob:guess" + std::to_string(i))).status, 401);
  EXPECT_EQ(Http(httpPort).fetch("/opds", basic("bob:bobs pass")).status, 401);
  EXPECT_EQ(Http(httpPort, "127.0.0.2").fetch("/opds", basic("bob:bobs pass")).status, 200);
  EXPECT_EQ(Http(httpPort).fetch("/opds", basic("ana:s3cret pass")).status, 200);
  server.kill();
  server.waitForFinished();

  QString why;
  archivetest::writeBytes(users, Bytes{'a', 'n', 'a', ':', 'x', '\n'});
  EXPECT_FALSE(server::http::Users::load(users, why));
  EXPECT_TRUE(why.contains(":1:")) << why.toStdString();
}

// Requests sent ahead on one connection are answered in order on it; HEAD gives the length
// alone; "Connection: close" and HTTP/1.0 end the connection after their answer.
TEST_F(ServerHttpTest, PipelinedRequestsAreAnsweredInOrderOnOneConnection) {
  start();
  Http c(port());
  const std::string page = "/page/Series%20A/Book%20One.cbz?page=";
  c.send("GET " + page + "2 HTTP/1.1\r\nHost: h\r\n\r\n" + "HEAD " + page + "0 HTTP/1.1\r\nHost: h\r\n\r\n" +
         "GET /nothing HTTP/1.1\r\nHost: h\r\n\r\n" + "GET " + page + "1 HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_TRUE(c.reply().body == tree.pages[2]);
  const Reply head = c.reply(true);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("content-length"), std::to_string(tree.pages[0].size()));
  EXPECT_EQ(c.reply().status, 404);
  EXPECT_TRUE(c.reply().body == tree.pages[1]);
  EXPECT_TRUE(c.fetch(page + "0").body == tree.pages[0]);  // the connection still serves

  c.get(page + "1", "Connection: close\r\n");
  EXPECT_TRUE(c.reply().body == tree.pages[1]);
  EXPECT_TRUE(c.closed());

  Http old(port());
  old.send("GET " + page + "1 HTTP/1.0\r\n\r\n");
  EXPECT_EQ(old.reply().header("connection"), "close");
  EXPECT_TRUE(old.closed());

  // Requests sent, then the sending side closed: every one is answered before the close.
  Http done(port());
  done.send("GET " + page + "0 HTTP/1.1\r\nHost: h\r\n\r\nGET " + page + "2 HTTP/1.1\r\nHost: h\r\n\r\n");
  done.raw().closeSending();
  EXPECT_TRUE(done.reply().body == tree.pages[0]);
  EXPECT_TRUE(done.reply().body == tree.pages[2]);
  EXPECT_TRUE(done.closed());

  // A page the reader has already is not sent again; a scaled one is another page.
  Http cached(port());
  const Reply first = cached.fetch(page + "0");
  const std::string etag = first.header("etag");
  ASSERT_FALSE(etag.empty());
  const Reply again = cached.fetch(page + "0", "If-None-Match: " + etag + "\r\n");
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());
  EXPECT_EQ(cached.fetch(page + "0&width=300", "If-None-Match: " + etag + "\r\n").status, 200);
}

// A client that stalls mid-request is dropped after the request timeout, one sending junk or
// an oversized header is answered with an error and dropped at once, and meanwhile another
// client is served.
TEST_F(ServerHttpTest, StalledAndJunkClientsAreDroppedWhileOthersAreServed) {
  limits.handshakeTimeoutMs = 400;
  start();
  Http stall(port());
  stall.send("GET /opds HTTP/1.1\r\nHost: h\r\n");
  Http junk(port());
  junk.raw().send(Bytes{0x16, 0x03, 0x01, 0x02, 0x00, 0x01, 0x00});
  Http huge(port());
  huge.send("GET /opds HTTP/1.1\r\nHost: h\r\nX: " + std::string(40000, 'a') + "\r\n\r\n");
  Http post(port());
  post.send("POST /opds HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello");

  Http good(port());
  EXPECT_EQ(good.fetch("/page/Series%20A/Book%20One.cbz?page=1").status, 200);
  EXPECT_EQ(junk.reply().status, 400);
  EXPECT_TRUE(junk.closed());
  EXPECT_EQ(huge.reply().status, 431);
  EXPECT_TRUE(huge.closed());
  EXPECT_EQ(post.reply().status, 405);
  EXPECT_TRUE(post.closed());
  EXPECT_TRUE(stall.closed(3000));
  EXPECT_EQ(good.fetch("/page/Series%20A/Book%20One.cbz?page=2").status, 200);
}

// Connections of the catalog side count against the same caps as the protocol's: one address
// gets a quarter of them, and when all are taken the connection resting longest makes room.
TEST_F(ServerHttpTest, CatalogConnectionsShareTheCapsAndRestingOnesMakeRoom) {
  limits.clients = 8;
  limits.perAddress = 2;
  start();
  Http a(port()), b(port());
  EXPECT_EQ(a.fetch("/opds").status, 200);  // then rests
  EXPECT_EQ(b.fetch("/opds").status, 200);
  Http third(port());
  EXPECT_TRUE(third.closed());
  std::vector<std::unique_ptr<Http>> others;
  for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
    for (int i = 0; i < 2; ++i) {
      others.push_back(std::make_unique<Http>(port(), from));
      EXPECT_EQ(others.back()->fetch("/opds").status, 200);
    }
  // Eight connected, all resting: a new one closes the one resting longest, a.
  Http late(port(), "127.0.0.5");
  EXPECT_EQ(late.fetch("/opds").status, 200);
  EXPECT_TRUE(a.closed());
  EXPECT_EQ(b.fetch("/opds").status, 200);
}

// The request reader: what ends a request, what is refused and with which status.
TEST(HttpRequestParse, RequestsAreReadOrRefusedWithTheirStatus) {
  using server::http::Parse;
  struct Case {
    std::string in;
    Parse result;
    int status;  // for Bad
    std::string path = {};
  };
  const std::vector<Case> cases{
      {"GET /opds HTTP/1.1\r\nHost: h\r\n\r\n", Parse::Done, 0, "/opds"},
      {"\r\nGET /a?x=1 HTTP/1.1\nHost: h\n\n", Parse::Done, 0, "/a"},
      {"GET http://h:1/b/c HTTP/1.1\r\nHost: h\r\n\r\n", Parse::Done, 0, "/b/c"},
      {"GET /opds HTTP/1.0\r\n\r\n", Parse::Done, 0, "/opds"},
      {"GET /opds HTTP/1.1\r\nHost: h\r\n", Parse::NeedMore, 0},
      {"GE", Parse::NeedMore, 0},
      {"GET /opds HTTP/1.1\r\n\r\n", Parse::Bad, 400},  // no Host
      {"GET /opds HTTP/2.0\r\nHost: h\r\n\r\n", Parse::Bad, 505},
      {"GET /a b HTTP/1.1\r\nHost: h\r\n\r\n", Parse::Bad, 400},
      {"GET opds HTTP/1.1\r\nHost: h\r\n\r\n", Parse::Bad, 400},
      {"GET /opds HTTP/1.1\r\nHost: h\r\n folded\r\n\r\n", Parse::Bad, 400},
      {"GET /opds HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n", Parse::Bad, 501},
      {"DELETE /opds HTTP/1.1\r\nHost: h\r\n\r\n", Parse::Bad, 405},
      {"\x16\x03\x01", Parse::Bad, 400},
      {"GET /" + std::string(9000, 'a'), Parse::Bad, 414},
      {[] {
         std::string s = "GET / HTTP/1.1\r\nHost: h\r\n";
         for (int i = 0; i < 120; ++i) s += "X-" + std::to_string(i) + ": v\r\n";
         return s + "\r\n";
       }(),
       Parse::Bad, 431},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.in.substr(0, 60));
    server::http::Request r;
    std::size_t consumed = 0;
    int status = 0;
    std::string why;
    EXPECT_EQ(server::http::parseRequest(k.in, r, consumed, status, why), k.result) << why;
    if (k.result == Parse::Bad) {
      EXPECT_EQ(status, k.status) << why;
    }
    if (k.result == Parse::Done) {
      EXPECT_EQ(r.path, k.path);
      EXPECT_EQ(consumed, k.in.size());
    }
  }
  // Two requests at once: the first is read, and only its bytes are taken.
  const std::string two = "GET /1 HTTP/1.1\r\nHost: h\r\n\r\nGET /2 HTTP/1.1\r\nHost: h\r\n\r\n";
  server::http::Request r;
  std::size_t consumed = 0;
  int status = 0;
  std::string why;
  ASSERT_EQ(server::http::parseRequest(two, r, consumed, status, why), Parse::Done);
  EXPECT_EQ(r.path, "/1");
  EXPECT_EQ(two.substr(consumed), "GET /2 HTTP/1.1\r\nHost: h\r\n\r\n");
}

}  // namespace
}  // namespace paxu
