#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <memory>

#include "Server.h"
#include "formats/RemoteProtocol.h"
#include "platform/Diagnostics.h"
#include "remote/RawClient.h"
#include "support/OtherArchives.h"
#include "support/PageImages.h"

namespace paxu {
namespace {

namespace fs = std::filesystem;
using namespace archivetest;
using remotetest::RawClient;

Bytes withEot(Bytes b) {
  b.push_back(remote::EOT);
  return b;
}

// The server streams the pages of a CBR, a solid CB7 and a CBT as it does a CBZ's, in page
// order, in any order asked, and a CBR that is really a ZIP as the ZIP it is.
TEST(ServerKinds, PagesOfEveryArchiveKindAreStreamedInPageOrder) {
  const QString sz = sevenZip();
  if (sz.isEmpty()) GTEST_SKIP() << "7-Zip is not installed (scripts/setup installs it)";
  Diagnostics::setEchoFailures(false);
  QTemporaryDir tmp;
  const QString root = tmp.filePath("root"), src = tmp.filePath("src");
  // Stored in another order than the page order.
  const std::vector<std::pair<std::string, Bytes>> stored = {
      {"b.png", pagetest::png(12, 3, 0xFF000000)},
      {"a.png", pagetest::png(11, 3, 0xFF000000)},
      {"c.png", pagetest::png(13, 3, 0xFF000000)}};
  Rar5Writer rar;
  ziptest::ZipBuilder zip;
  for (const auto& [name, bytes] : stored) {
    rar.add(name, bytes);
    zip.add(name, bytes);
    writeBytes(src + "/" + QString::fromStdString(name), bytes);
  }
  writeBytes(root + "/book.cbr", rar.build());
  writeBytes(root + "/zip.cbr", zip.build().bytes);
  ASSERT_EQ(run(sz, {"a", "-ms=on", root + "/book.cb7", "."}, src), "");
  ASSERT_EQ(run("tar", {"cf", root + "/book.cbt", "."}, src), "");

  server::Server srv(root.toStdString(), [](const std::string&) {}, {});
  ASSERT_TRUE(srv.listen(QHostAddress::LocalHost, 0));
  const std::vector<int> order = {1, 0, 2};  // a.png, b.png, c.png
  for (const char* name : {"/book.cbr", "/zip.cbr", "/book.cb7", "/book.cbt"}) {
    SCOPED_TRACE(name);
    RawClient c(srv.port());
    ASSERT_EQ(c.openStream(name), 3);
    for (int page : {0, 2, 1, 0}) {
      EXPECT_EQ(c.page(page), withEot(stored[std::size_t(order[std::size_t(page)])].second))
          << "page " << page;
    }
  }
}

}  // namespace
}  // namespace paxu
