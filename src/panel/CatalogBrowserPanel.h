#pragma once
// The network side of the library (NET): our own server and the catalogs the reader added, and,
// once a catalog is opened, its feeds a page of rows at a time: folders (navigation entries and
// facets) walked into and back out of, comics streamed page by page or downloaded and opened,
// the feed's next page read when the list reaches its end, and the catalog's search.
#include <memory>
#include <string>
#include <vector>

#include "managers/LibraryView.h"
#include "managers/PagedList.h"
#include "managers/PanelInterface.h"
#include "platform/DisplayObject.h"

namespace paxu {

class BasicButton;
class Bitmap;
class BasicLabel;
class BasicNameLabel;

class CatalogBrowserPanel : public Sprite, public PanelInterface, public BrowserView {
 public:
  static constexpr const char* CATALOGS_TITLE = "----- NET -------";
  static constexpr const char* ADD_ROW = "+ add a catalog";
  static constexpr const char* MORE_ROW = "more…";
  static constexpr std::uint32_t FOLDER_COLOR = 0xFFFFFF;
  static constexpr std::uint32_t STREAM_COLOR = 0x00FF00;
  static constexpr std::uint32_t FILE_COLOR = 0x00FFFF;
  static constexpr std::uint32_t OTHER_COLOR = 0x888888;

  // One row: what it shows and what opening it does.
  struct Row {
    enum class Kind { OurServer, Catalog, Add, Entry, Facet, More } kind;
    std::string text;
    int index = 0;  // the catalog, entry or facet it stands for
    std::uint32_t color = FOLDER_COLOR;
  };

  CatalogBrowserPanel();
  ~CatalogBrowserPanel() override;
  std::string className() const override { return "CatalogBrowserPanel"; }
  std::string ToString() const { return "My name is CatalogBrowserPanel !"; }
  void resize() override;

  // The buttons by their labels: UP (back), LISTUP, LISTDOWN, PREV, NEXT, OPEN, CANCEL, SEARCH,
  // ADD, RENAME, REMOVE, TRUST; the library keys reach them so.
  void press(const std::string& label);
  void libraryAction(const std::string& label) override { press(label); }
  void selectRow(int row);

  // The catalogs (url "") or the feed at `url`, shown.
  void showCatalogs();
  void showFeed(const std::string& url);

  bool feedMode() const { return _feedMode; }
  const std::vector<Row>& entries() const { return _list.entries(); }
  const PagedList<Row>& list() const { return _list; }
  const std::string& title() const { return _titleText; }
  const std::vector<std::shared_ptr<BasicLabel>>& rows() const { return _rowLabels; }
  // The selected entry's thumbnail, once it has arrived; none for the others.
  const std::shared_ptr<Bitmap>& cover() const { return _cover; }

  // Registers the panel for the ShowCatalogBrowser command and as the local library's NET.
  static void install();
  static void showBrowser(const std::string& url);

 private:
  void onAdded();
  void build();
  void listCatalogs();
  void listFeed();
  void show(ListPaging::Change change);
  void fillRows();
  void showCover();
  void open();
  void back();
  void add();
  void close();
  int rowOf(const DisplayObject* target) const;
  const Row* selected() const;

  PagedList<Row> _list;
  bool _feedMode = false;
  std::string _titleText = CATALOGS_TITLE;
  std::string _asked;  // the feed asked for last, asked again once its certificate is trusted
  std::shared_ptr<BasicNameLabel> _title;
  std::vector<std::shared_ptr<BasicLabel>> _rowLabels;
  std::vector<std::shared_ptr<BasicButton>> _buttons;
  double _listTop = 0, _coverBox = 0;
  std::shared_ptr<Bitmap> _cover;
  ListenerId _added = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace paxu
