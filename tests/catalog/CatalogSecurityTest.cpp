// Catalog logins and certificates: the password kept apart from the store and readable by the
// user alone, a self-signed certificate refused until the reader trusts that very one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "LoopbackHttp.h"
#include "managers/DataManager.h"
#include "managers/OpdsCatalogs.h"
#include "managers/OpdsLibrary.h"
#include "managers/PanelManager.h"
#include "platform/Diagnostics.h"
#include "platform/HttpFetch.h"
#include "platform/SecretStore.h"
#include "support/PageArchive.h"

namespace paxu {
namespace {

using testsupport::LoopbackHttp;
using testsupport::waitUntil;

// The least that counts as a catalog with a comic. Its title tells the tests that this feed was
// the one loaded.
const QByteArray FEED =
    "<feed xmlns='http://www.w3.org/2005/Atom'><title>Shelf</title><entry><title>One</title>"
    "<link rel='http://opds-spec.org/acquisition' type='application/x-cbz' href='/1.cbz'/>"
    "</entry></feed>";

// Gives each test its own config folder and collects the alerts that would otherwise be shown, so
// that a test can count and read them.
struct CatalogSecurity : ::testing::Test {
  QTemporaryDir tmp;
  std::vector<std::string> alerts;

  void SetUp() override {
    Diagnostics::setEchoFailures(false);
    qputenv("XDG_CONFIG_HOME", (tmp.path() + "/config").toUtf8());
    // With the system's secret service off, passwords go to the fallback file, which the test can
    // then examine.
    SecretStore::setServiceEnabled(false);
    PanelManager::getInstance().setAlertShower(
        [this](const std::string& line) { alerts.push_back(line); });
  }
  // Turns the events of a load into a plain answer: it waits for the first of the two and returns
  // true only if the feed was loaded. Running out of the 10 s counts as a failure too. Both
  // listeners refer to local counters, so they have to be removed before returning.
  bool browse(const std::string& url) {
    OpdsLibrary& library = OpdsLibrary::getInstance();
    int loaded = 0, failed = 0;
    auto a = library.addEventListener(OpdsLibrary::FEED_LOADED, [&](Event&) { ++loaded; });
    auto b = library.addEventListener(OpdsLibrary::FEED_FAILED, [&](Event&) { ++failed; });
    library.browse(url);
    waitUntil([&] { return loaded + failed > 0; }, 10000);
    library.removeEventListener(OpdsLibrary::FEED_LOADED, a);
    library.removeEventListener(OpdsLibrary::FEED_FAILED, b);
    return loaded > 0;
  }
  // A self-signed certificate for 127.0.0.1, made now.
  void makeCertificate(const QString& name) {
    QProcess openssl;
    // The address is named in the certificate, so the host matches and the self-signature is what
    // remains to object to. The key is written without a passphrase, so the server can load it
    // unattended.
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                              tmp.path() + "/" + name + ".key", "-out",
                              tmp.path() + "/" + name + ".pem", "-days", "2", "-subj",
                              "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    // A failed ASSERT leaves just this helper, not the test that called it, which is why the
    // callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(openssl.waitForFinished(30000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
  }
  // Port 0 lets the system choose a free port. Passing a port puts a second server in the place of
  // an earlier one, which must be closed by then.
  void serveTls(LoopbackHttp& server, const QString& name, int port = 0) {
    ASSERT_TRUE(server.useTls(tmp.path() + "/" + name + ".pem", tmp.path() + "/" + name + ".key"));
    ASSERT_TRUE(server.listen(port));
    server.serve("/opds", FEED);
  }
};

// The login goes to the server, the store keeps the catalog without its password, and the
// password file is the user's alone.
TEST_F(CatalogSecurity, APasswordIsKeptApartAndGivenToItsServer) {
  LoopbackHttp server;
  ASSERT_TRUE(server.listen());
  server.route("/opds", [](QTcpSocket& s, const testsupport::HttpRequest& r) {
    // Basic authentication sends the user and password joined by a colon, in Base64. Anything else
    // gets a 401 with the challenge, so the feed loads only if the stored login was really sent.
    if (r.authorization == "Basic " + QByteArray("reader:s3cret pass").toBase64())
      LoopbackHttp::answer(s, 200, FEED);
    else
      LoopbackHttp::answer(s, 401, "", "text/plain", "WWW-Authenticate: Basic realm=\"shelf\"\r\n");
  });
  std::string error;
  ASSERT_TRUE(OpdsCatalogs::add({"Shelf", server.url("/opds"), "reader"}, "s3cret pass", error))
      << error;
  // Only the address is given here; the login has to be found from the catalog added under it.
  EXPECT_TRUE(browse(server.url("/opds")));
  EXPECT_EQ(OpdsLibrary::getInstance().feed().title, "Shelf");
  // The alert after << is read only when the check fails, that is when there is one, so front() is
  // not called on an empty list.
  EXPECT_TRUE(alerts.empty()) << alerts.front();

  // The store is written in the background; without this wait the file might not hold the new
  // catalog yet.
  DataManager::waitForWrites();
  QFile saveData(qgetenv("PAXU_DATA_DIR") + "/saveData.json");
  ASSERT_TRUE(saveData.open(QIODevice::ReadOnly));
  const QByteArray stored = saveData.readAll();
  // The user name must be there: it shows that the catalog was stored at all, without which the
  // missing password would prove nothing.
  EXPECT_TRUE(stored.contains("\"reader\""));
  EXPECT_FALSE(stored.contains("s3cret"));

  const QString secrets = QString::fromStdString(SecretStore::fallbackFile());
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(secrets).constData(), &st), 0);
  // The mask drops the bits for the file type; 0600 leaves reading and writing to the owner and
  // nothing to others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_EQ(OpdsCatalogs::list().size(), 1u);
  ASSERT_TRUE(OpdsCatalogs::rename(0, "Upstairs"));
  EXPECT_EQ(OpdsCatalogs::list()[0].title, "Upstairs");
  ASSERT_TRUE(OpdsCatalogs::remove(0));
  EXPECT_TRUE(OpdsCatalogs::list().empty());
  // Removing a catalog takes its password along, also after it was renamed; a login that is not
  // found reads as empty.
  EXPECT_EQ(SecretStore::lookup(server.url("/opds"), "reader"), "");
  // Other schemes than the web's are refused when the catalog is added, not at the first fetch.
  EXPECT_FALSE(OpdsCatalogs::add({"x", "ftp://host/opds", ""}, "", error));
}

// Refused by default, with the fingerprint named; accepted once that certificate is trusted for
// the host (and kept in the store); refused again when the server changes its certificate.
TEST_F(CatalogSecurity, ASelfSignedCertificateIsTrustedOnlyOncePinned) {
  ASSERT_NO_FATAL_FAILURE(makeCertificate("first"));
  ASSERT_NO_FATAL_FAILURE(makeCertificate("second"));
  // Held by pointer so that it can be destroyed midway, which frees its port for the second
  // server.
  auto server = std::make_unique<LoopbackHttp>();
  ASSERT_NO_FATAL_FAILURE(serveTls(*server, "first"));
  const int port = server->port();
  const std::string url = server->url("/opds");
  OpdsLibrary& library = OpdsLibrary::getInstance();

  EXPECT_FALSE(browse(url));
  ASSERT_EQ(alerts.size(), 1u);
  const std::string fingerprint = library.refusedCertificate().fingerprint;
  EXPECT_EQ(library.refusedCertificate().host, "127.0.0.1:" + std::to_string(port));
  // 32 bytes of two digits each with a separator between them: 32 * 3 - 1 = 95 characters.
  EXPECT_EQ(fingerprint.size(), 32u * 3 - 1);
  EXPECT_NE(alerts[0].find("certificate not trusted"), std::string::npos) << alerts[0];
  EXPECT_NE(alerts[0].find(fingerprint), std::string::npos) << alerts[0];

  // Trusts the certificate of the latest refusal, so a refused browse() has to come before it.
  ASSERT_TRUE(library.trustRefusedCertificate());
  EXPECT_TRUE(browse(url));
  EXPECT_EQ(library.feed().title, "Shelf");
  DataManager::getInstance().use("", [&](DataManager& store) {
    // The pin is kept under host and port together, so it says nothing about another port of the
    // same host.
    EXPECT_EQ(store.pinnedCertificates().value(
                  QString::fromStdString("127.0.0.1:" + std::to_string(port))),
              QString::fromStdString(fingerprint));
  });

  // Another certificate on the same host and port.
  server.reset();
  server = std::make_unique<LoopbackHttp>();
  // The same port gives the same key in the store, so the old pin is found and has to fail on the
  // fingerprint.
  ASSERT_NO_FATAL_FAILURE(serveTls(*server, "second", port));
  alerts.clear();
  EXPECT_FALSE(browse(url));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("certificate not trusted"), std::string::npos) << alerts[0];
  // The refusal now names the second certificate, the one a reader would be asked to trust next.
  EXPECT_NE(library.refusedCertificate().fingerprint, fingerprint);
}

// Which logins travel readable by anyone on the way: http:// to a host beyond this machine.
TEST_F(CatalogSecurity, ALoginInTheClearIsToldForHostsBeyondLoopbackOnly) {
  const struct {
    const char* url;
    bool warned;
  } cases[] = {
      {"http://192.168.1.20:8080/opds", true}, {"http://comics.example/opds", true},
      {"https://comics.example/opds", false},  {"http://127.0.0.1:8080/opds", false},
      {"http://127.8.0.1/opds", false},        {"http://localhost/opds", false},
      {"http://[::1]:8080/opds", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HttpFetch::sendsLoginInClear(QUrl(c.url)), c.warned) << c.url;
}

}  // namespace
}  // namespace paxu
