// The NET list of the library and a catalog walked in it, on the whole reading screen.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "LoopbackHttp.h"
#include "managers/FileManager.h"
#include "managers/OpdsCatalogs.h"
#include "managers/OpdsStream.h"
#include "managers/PanelManager.h"
#include "managers/TransportController.h"
#include "myUI/BasicLabel.h"
#include "panel/CatalogBrowserPanel.h"
#include "panel/FileBrowserPanel.h"
#include "panel/FileBrowserRemotePanel.h"
#include "panel/ReadingScreen.h"
#include "platform/Bitmap.h"
#include "platform/Diagnostics.h"
#include "platform/SecretStore.h"
#include "support/PageArchive.h"

namespace paxu {
namespace {

using testsupport::LoopbackHttp;
using testsupport::waitUntil;

// One facet, one folder and one book offered only as EPUB: these become the three rows of the
// catalog's first screen, in that order. The addresses are bare paths, so they lead back to the
// test's server whatever port it got.
const QByteArray ROOT =
    "<feed xmlns='http://www.w3.org/2005/Atom'><title>Shelf</title>"
    "<link rel='http://opds-spec.org/facet' href='/new' title='Newest' opds:facetGroup='Sort' "
    "xmlns:opds='http://opds-spec.org/2010/catalog'/>"
    "<entry><title>Series</title><link type='application/atom+xml;profile=opds-catalog' "
    "href='/series'/></entry>"
    "<entry><title>A novel</title><link rel='http://opds-spec.org/acquisition' "
    "type='application/epub+zip' href='/n.epub'/></entry></feed>";
// The &amp; is XML for a plain &, so the page address reads /pse?p={pageNumber}&w={maxWidth}. The
// count of 3 is the number of pages the opened comic must report, before any page has told it.
const QByteArray SERIES =
    "<feed xmlns='http://www.w3.org/2005/Atom' xmlns:pse='http://vaemendis.net/opds-pse/ns'>"
    "<title>Series</title><entry><title>Vol 1</title>"
    "<link rel='http://opds-spec.org/image/thumbnail' type='image/png' href='/thumb'/>"
    "<link rel='http://vaemendis.net/opds-pse/stream' type='image/png' pse:count='3' "
    "href='/pse?p={pageNumber}&amp;w={maxWidth}'/></entry></feed>";

// A reading screen with one catalog, served from this same process. Members are destroyed in
// reverse order: the screen goes before the server it fetches from, and the server before the
// temporary folder.
struct CatalogBrowser : ::testing::Test {
  QTemporaryDir tmp;
  LoopbackHttp server;
  std::unique_ptr<paxu::testing::ReadingScreen> screen;
  // Not owned here. Each test sets it once the catalog panel exists; rowTexts() and titled()
  // follow it without a check, so they must come after that.
  CatalogBrowserPanel* panel = nullptr;

  void SetUp() override {
    Diagnostics::setEchoFailures(false);
    // The config folder is moved into the temporary one before a catalog is added, so that the
    // test does not write into the user's own.
    qputenv("XDG_CONFIG_HOME", (tmp.path() + "/config").toUtf8());
    SecretStore::setServiceEnabled(false);
    ASSERT_TRUE(server.listen());
    server.serve("/opds", ROOT);
    server.serve("/series", SERIES);
    server.route("/pse", [](QTcpSocket& s, const testsupport::HttpRequest& r) {
      // Takes what stands between "p=" and the next "&": /pse?p=2&w=1080 gives page 2, which is
      // then drawn 32 wide. The differing widths make the pages distinguishable.
      const int page = r.path.mid(r.path.indexOf("p=") + 2).split('&')[0].toInt();
      const auto png = testsupport::plainPage(30 + page, 40, 0x336699);
      LoopbackHttp::answer(
          s, 200, QByteArray(reinterpret_cast<const char*>(png.data()), qsizetype(png.size())),
          "image/png");
    });
    server.route("/thumb", [](QTcpSocket& s, const testsupport::HttpRequest&) {
      // The width of 20 is what the test later looks for in the cover beside the list.
      const auto png = testsupport::plainPage(20, 30, 0xAA0000);
      LoopbackHttp::answer(s, 200, QByteArray(reinterpret_cast<const char*>(png.data()),
                                              qsizetype(png.size())),
                           "image/png");
    });
    std::string error;
    // Added before the screen is built, so that the NET list already has its "Shelf" row when a
    // test opens it.
    ASSERT_TRUE(OpdsCatalogs::add({"Shelf", server.url("/opds"), ""}, "", error)) << error;
    screen = std::make_unique<paxu::testing::ReadingScreen>(540, 960, 160);
  }
  std::vector<std::string> rowTexts() const {
    std::vector<std::string> out;
    for (const auto& e : panel->entries()) out.push_back(e.text);
    return out;
  }
  // A feed arrives over HTTP some time after the key or button. Its title is the sign that it has
  // come, so wait for this before reading the rows, which may still be those of the previous feed.
  bool titled(const std::string& title) {
    return waitUntil([&] { return panel->title() == title; }, 5000);
  }
};

// NET lists our server and the catalogs; a catalog's feed shows its facets and folders, walked
// into and back out of; a streamed comic opens from it and the list gives way to its page.
TEST_F(CatalogBrowser, NetListsTheCatalogsWhichAreWalkedAndRead) {
  auto& panels = PanelManager::getInstance();
  screen->stage->keyDown(Keyboard::L, false);
  auto library = std::dynamic_pointer_cast<FileBrowserPanel>(panels.fileBrowserPanel());
  ASSERT_TRUE(library);
  library->act(FileBrowserPanel::NET);
  panel = dynamic_cast<CatalogBrowserPanel*>(panels.catalogBrowserPanel().get());
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->visible());
  EXPECT_FALSE(library->visible());
  ASSERT_EQ(rowTexts().size(), 3u);
  // Only the beginning is compared, since the rest of the row depends on the machine: rfind() with
  // position 0 gives 0 exactly when the text starts with the prefix.
  EXPECT_EQ(rowTexts()[0].rfind("our server: ", 0), 0u);
  EXPECT_EQ(rowTexts()[1], "Shelf");
  EXPECT_EQ(rowTexts()[2], CatalogBrowserPanel::ADD_ROW);

  auto key = [&](std::uint32_t code) { screen->stage->keyDown(code, false); };
  // The selection starts on row 0, our server, so one step down reaches "Shelf".
  key(Keyboard::DOWN);
  key(Keyboard::ENTER);
  ASSERT_TRUE(titled("Shelf"));
  // Facets come before the entries, written as group and title. The triangle marks rows that lead
  // to another feed; the novel has none and gets the colour of entries that cannot be opened.
  EXPECT_EQ(rowTexts(), (std::vector<std::string>{"▸ Sort: Newest", "▸ Series", "A novel"}));
  EXPECT_EQ(panel->entries()[2].color, CatalogBrowserPanel::OTHER_COLOR);
  // Row 0 is the facet, so the Series folder is row 1.
  panel->selectRow(1);
  panel->press("OPEN");
  ASSERT_TRUE(titled("Series"));
  EXPECT_EQ(rowTexts(), std::vector<std::string>{"Vol 1"});
  // The selected entry's thumbnail comes beside the list.
  ASSERT_TRUE(waitUntil([&] { return panel->cover()->bitmapData() != nullptr; }));
  EXPECT_EQ(panel->cover()->bitmapData()->width(), 20);
  key(Keyboard::BACKSPACE);
  ASSERT_TRUE(titled("Shelf"));
  EXPECT_EQ(panel->cover()->bitmapData(), nullptr);  // a folder has none
  // Going back from the catalog's first feed returns to the list of catalogs. That takes no fetch,
  // so the result is checked without waiting.
  key(Keyboard::BACKSPACE);
  EXPECT_FALSE(panel->feedMode());
  EXPECT_EQ(panel->title(), CatalogBrowserPanel::CATALOGS_TITLE);

  // The same way in again, now with the button alone, down to the comic itself.
  panel->selectRow(1);
  panel->press("OPEN");
  ASSERT_TRUE(titled("Shelf"));
  panel->selectRow(1);
  panel->press("OPEN");
  ASSERT_TRUE(titled("Series"));
  panel->selectRow(0);
  panel->press("OPEN");
  FileManager& fm = FileManager::getInstance();
  // The panel hides once the comic is open, so the file manager is asked only after that. A failed
  // open leaves the panel up and ends the test here.
  ASSERT_TRUE(waitUntil([&] { return !panel->visible(); }));
  EXPECT_NE(dynamic_cast<OpdsStream*>(fm.currentSource()), nullptr);
  EXPECT_EQ(fm.totalPage(), 3);
  EXPECT_EQ(fm.fileName(), "Vol 1");
}

// Our server's row leads to the remote library as NET did before.
TEST_F(CatalogBrowser, OurServerRowOpensTheRemoteLibrary) {
  // Shows the catalog list by command, without going through the library panel first.
  TransportController::getInstance().dispatch(Command::showCatalogBrowser());
  panel =
      dynamic_cast<CatalogBrowserPanel*>(PanelManager::getInstance().catalogBrowserPanel().get());
  ASSERT_NE(panel, nullptr);
  panel->selectRow(0);
  panel->press("OPEN");
  EXPECT_FALSE(panel->visible());
  auto remote = PanelManager::getInstance().fileBrowserRemotePanel();
  ASSERT_TRUE(remote);
  EXPECT_TRUE(remote->visible());
}

}  // namespace
}  // namespace paxu
