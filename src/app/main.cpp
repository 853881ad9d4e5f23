// The reader's entry point: the command line, then either a headless job or the window.
#include "app/Main.h"

#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "MyRes/_text.h"
#include "app/CatalogCommand.h"
#include "app/ComicTest.h"
#include "app/EventWait.h"
#include "app/PanelsCommand.h"
#include "app/RecordCommand.h"
#include "comic/ArchivePages.h"
#include "comic/PdfPages.h"
#include "comic/ZipImage.h"
#include "config/KeyBindings.h"
#include "config/Settings.h"
#include "formats/ArchiveKind.h"
#include "formats/KomaRefined.h"
#include "formats/LibArchive.h"
#include "formats/PageOrder.h"
#include "formats/ViewTransform.h"
#include "formats/ZFile.h"
#include "formats/ZFileJson.h"
#include "managers/DataManager.h"
#include "managers/FileManager.h"
#include "managers/KomaAnimation.h"
#include "managers/PageThumbnails.h"
#include "managers/PageViewManager.h"
#include "managers/PageViewTransform.h"
#include "managers/PanelManager.h"
#include "managers/ReadingHistory.h"
#include "managers/StripView.h"
#include "managers/TransportController.h"
#include "panel/DebugConfiguration.h"
#include "panel/PageOverviewPanel.h"
#include "panel/PageViewPanel.h"
#include "platform/ByteSource.h"
#include "platform/Clock.h"
#include "platform/DocumentStorage.h"
#include "platform/FontWarmUp.h"
#include "platform/Renderer.h"
#include "platform/Screen.h"
#include "platform/Stage.h"
#include "platform/StageWindow.h"
#include "platform/TreeDump.h"
#include "platform/WindowState.h"

using namespace paxu;

namespace {

struct Options {
  int width = 0, height = 0;
  QString screenshot;
  bool dumpTree = false;
  QString file;
  bool anime = false;
  bool library = false;
  bool overview = false;
  QString libraryFolder;
  int waitMs = -1;
  QString record;
  int turnPages = -1;
  int turnIntervalMs = 10;
  int page = -1;  // --page: where FILE opens, instead of where the history left it
  QString catalog;  // with catalogEntry >= 0: that entry of the catalog is opened
  int catalogEntry = -1;
};

// Whether the command line opens something whose page is waited for.
bool opensSomething(const Options& o) { return !o.file.isEmpty() || o.catalogEntry >= 0; }
QString openedName(const Options& o) { return o.file.isEmpty() ? o.catalog : o.file; }

bool parseSize(const QString& s, int& w, int& h) {
  QStringList parts = s.toLower().split('x');
  if (parts.size() != 2) return false;
  bool ok1 = false, ok2 = false;
  w = parts[0].toInt(&ok1);
  h = parts[1].toInt(&ok2);
  return ok1 && ok2 && w > 0 && h > 0 && w <= 16384 && h <= 16384;
}

void addOptions(QCommandLineParser& p) {
  p.setApplicationDescription(
      QString("%1 %2: a comic and manga reader.").arg(_text::APP_NAME, _text::VERSION));
  p.addHelpOption();
  p.addOption({"version", "Print the version and exit."});
  p.addOption({"remote", "Show the remote library (the server's folders) at start."});
  p.addOption({"server",
               "Remember HOST[:PORT] as the remote library's server (port 2900 if not "
               "given); no encryption or login, so keep it on a network you trust.",
               "HOST[:PORT]"});
  p.addOption({"catalog", "Show the catalog (an OPDS feed) at URL at start.", "URL"});
  p.addOption({"list", "With --catalog: print the catalog's entries as JSON and exit."});
  p.addOption({"entry",
               "With --catalog: open entry N (from 0, across the feed's pages), streamed when it "
               "can be; --page N opens it at page N.",
               "N"});
  p.addOption({"size", "Window client size, also taken as the full-screen size.", "WxH"});
  p.addOption({"dpi", "Screen density to assume.", "D"});
  p.addOption({"lang", "Preferred language tag to assume, such as ja-JP.", "TAG"});
  p.addOption({"screenshot", "Start offscreen, show FILE if given, write the stage as PNG, exit.",
               "OUT.png"});
  p.addOption(
      {"dump-tree", "Start offscreen, show FILE if given, print the display tree as JSON."});
  p.addOption({"anime", "Open FILE and play anime mode once its first page is shown.", "FILE"});
  p.addOption({"wait",
               "With --screenshot or --dump-tree: let MS milliseconds of animation time pass "
               "after the page is shown (after the start of play with --anime) first.",
               "MS"});
  p.addOption({"turn-pages",
               "Start offscreen, open FILE and turn N pages forward as the wheel does, printing "
               "\"page K\" after each turn, each turn after the last one is saved; then exit as "
               "Ctrl+Q does.",
               "N"});
  p.addOption(
      {"turn-interval", "With --turn-pages: milliseconds between turns (default 10).", "MS"});
  p.addOption({"list-pages",
               "Print the pages of ARCHIVE (any kind the reader opens, a PDF too) in page order as "
               "JSON and exit.",
               "ARCHIVE"});
  p.addOption({"panels-bw", "Detect the panels of a black-and-white analysis image; print JSON.",
               "BW.png"});
  p.addOption(
      {"screen-size", "Screen diagonal in inches for panel detection (default 6.0).", "INCHES"});
  p.addOption({"landscape", "Panel detection for a landscape screen."});
  p.addOption(
      {"panels", "Detect the panels of a page of FILE as the reader does; print JSON.", "FILE"});
  p.addOption({"page",
               "Open FILE at page N, counted from 0, instead of where it was left; with "
               "--panels: the page to detect (default 0).",
               "N"});
  p.addOption({"rotate",
               "Turn the pages of FILE by 0, 90, 180 or 270 degrees clockwise for this run, "
               "whatever its history says.",
               "DEGREES"});
  p.addOption({"view",
               "Page mode for this run: single (one page), spread (two pages side by side) or "
               "continuous (the pages as one strip scrolled by pixels); default: the stored "
               "choice.",
               "single|spread|continuous"});
  p.addOption(
      {"target", "With --panels: the view to fit the page into (default 1080x1500).", "WxH"});
  p.addOption({"detector",
               "Panel detector: exact (the default) or refined; for --panels, --panels-score "
               "and this run of the reader.",
               "NAME"});
  p.addOption({"fit",
               "How pages fit the view for this run (the stored choice stays): whole (the "
               "default), width, height or original.",
               "whole|width|height|original"});
  p.addOption({"zoom", "Show the first page at PERCENT of its own size, for this run.", "PERCENT"});
  p.addOption({"crop-margins", "Crop plain page margins for this run (the stored choice stays)."});
  p.addOption({"direction",
               "Panel reading order for --panels and --panels-score: ltr (left to right) or rtl "
               "(right to left); default: the stored reading direction.",
               "ltr|rtl"});
  p.addOption({"panels-score",
               "Detect the panels of every page of FILE (archive or folder) and score them "
               "against a truth file: precision, recall, pages in right order.",
               "TRUTH.json"});
  p.addOption({"dump-analysis", "With --panels: also write the black-and-white analysis image.",
               "OUT.png"});
  p.addOption({"library",
               "Start with the library shown, on FOLDER (the positional argument) or where the "
               "history says."});
  p.addOption({"overview",
               "Open FILE with the page overview shown (for this run; with --screenshot or "
               "--dump-tree, once the thumbnails on screen are drawn)."});
  p.addOption({"record",
               "With --anime: record MS (--wait) milliseconds of anime mode offscreen as "
               "numbered PNG frames into DIR, print the number of frames written, exit.",
               "DIR"});
  p.addOption({"debug", "Show the developer tools over the reading screen."});
  p.addOption({"verbose", "With --debug: also print the trace lines to standard error."});
  p.addPositionalArgument("FILE", "An archive, a folder of pages or an image to open.",
                          "[FILE|FOLDER]");
}

// Without an application object Qt cannot name the program in the usage line.
QString helpText(const QCommandLineParser& p) {
  return p.helpText().replace("<executable_name>", "paxu");
}

bool panelsArgs(const QCommandLineParser& p, PanelsArgs& out) {
  if (p.isSet("screen-size")) {
    bool ok = false;
    out.screenSize = p.value("screen-size").toDouble(&ok);
    if (!ok || out.screenSize <= 0) {
      std::fprintf(stderr, "paxu: --screen-size takes a positive number of inches\n");
      return false;
    }
  }
  out.landscape = p.isSet("landscape");
  if (p.isSet("page")) {
    bool ok = false;
    out.page = p.value("page").toInt(&ok);
    if (!ok || out.page < 0) {
      std::fprintf(stderr, "paxu: --page takes a page number from 0\n");
      return false;
    }
  }
  if (p.isSet("target") && !parseSize(p.value("target"), out.targetWidth, out.targetHeight)) {
    std::fprintf(stderr, "paxu: --target takes WxH, such as 1080x1500\n");
    return false;
  }
  out.dumpAnalysis = p.value("dump-analysis");
  if (p.isSet("detector")) {
    out.detector = p.value("detector").toStdString();
    if (!KomaRefined::isDetectorName(out.detector)) {
      std::fprintf(stderr, "paxu: --detector takes exact or refined\n");
      return false;
    }
  }
  if (p.isSet("direction")) {
    const QString d = p.value("direction");
    if (d != "ltr" && d != "rtl") {
      std::fprintf(stderr, "paxu: --direction takes ltr or rtl\n");
      return false;
    }
    out.leftToRight = d == "ltr";
  } else {
    DataManager::getInstance().use(
        "the stored reading direction cannot be read",
        [&](DataManager& store) { out.leftToRight = store.getLeftToRight(); });
  }
  return true;
}

// The panel detector of this run: the one named by --detector, or the stored choice.
bool applyDetector(const QCommandLineParser& p) {
  if (p.isSet("detector")) {
    const std::string name = p.value("detector").toStdString();
    if (!KomaRefined::isDetectorName(name)) {
      std::fprintf(stderr, "paxu: --detector takes exact or refined\n");
      return false;
    }
    Settings::panelDetector = name;
    return true;
  }
  DataManager::getInstance().use(
      "the stored panel detector cannot be read",
      [](DataManager& store) { Settings::panelDetector = store.getDetector(); });
  return true;
}

// The page mode's view of this run: the one named by --view, or the stored choice.
bool applyViewMode(const QCommandLineParser& p) {
  if (p.isSet("view")) {
    if (!viewModeNamed(p.value("view").toStdString(), Settings::viewMode)) {
      std::fprintf(stderr, "paxu: --view takes single, spread or continuous\n");
      return false;
    }
    FileManager::getInstance().fixViewForRun();
    return true;
  }
  DataManager::getInstance().use("the stored page view cannot be read", [](DataManager& store) {
    Settings::viewMode = store.getViewMode();
  });
  return true;
}

// How pages lie in the view for this run: the stored choices, then the command line's.
bool applyView(const QCommandLineParser& p) {
  PageViewTransform& view = PageViewTransform::getInstance();
  view.loadStored();
  if (p.isSet("fit")) {
    const auto mode = ViewTransform::fitModeNamed(p.value("fit").toStdString());
    if (!mode) {
      std::fprintf(stderr, "paxu: --fit takes whole, width, height or original\n");
      return false;
    }
    view.setFitMode(*mode, false);
  }
  if (p.isSet("zoom")) {
    bool ok = false;
    const double percent = p.value("zoom").toDouble(&ok);
    if (!ok || percent < 1 || percent > 10000) {
      std::fprintf(stderr, "paxu: --zoom takes a percentage from 1 to 10000\n");
      return false;
    }
    view.setStartScale(percent / 100);
  }
  if (p.isSet("crop-margins")) view.setCropMargins(true, false);
  return true;
}

// The page list of an archive of any kind the reader opens, without a window. Exit 1 with one
// line on stderr when the file cannot be read or listed (a ZIP directory that runs past the end
// of the file, a damaged or password-protected archive or PDF).
int listPages(const QString& archive) {
  std::string error;
  ByteSourcePtr bytes = ByteSource::mapFile(archive.toStdString(), &error);
  if (!bytes) {
    std::fprintf(stderr, "paxu: %s\n", error.c_str());
    return 1;
  }
  try {
    std::uint8_t head[ARCHIVE_SNIFF_BYTES] = {};
    const std::size_t n = std::size_t(std::min<std::uint64_t>(bytes->size(), sizeof head));
    const ArchiveKind kind =
        bytes->read(0, n, head) ? sniffArchiveKind(head, n) : ArchiveKind::Unknown;
    std::vector<PageEntry> pages;
    switch (kind) {
      case ArchiveKind::Zip:
      case ArchiveKind::Unknown:
        pages = ZipImage::listPages(*bytes);
        break;
      case ArchiveKind::Pdf:
        pages = PdfPages::open(bytes)->pages();
        break;
      default:
        pages = LibArchive::list([&bytes](std::uint64_t pos, std::size_t len,
                                          std::uint8_t* out) { return bytes->read(pos, len, out); },
                                 bytes->size())
                    .pages;
        break;
    }
    std::printf("%s\n", pageEntriesToJson(pages).c_str());
  } catch (const ArchiveError& e) {
    std::fprintf(stderr, "paxu: cannot list %s: %s (%s)\n", qPrintable(archive),
                 e.message().c_str(), e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "paxu: cannot list %s: %s\n", qPrintable(archive), e.what());
    return 1;
  }
  return 0;
}

// Whether a page has been fitted into the view since the file was opened.
bool g_pageShown = false;

// The path or URI that the file given on the command line is opened by.
std::string commandLinePath(const QString& file) {
  std::string path = QFileInfo(file).absoluteFilePath().toStdString();
  if (!Settings::isDesktopBuild()) path = DocumentStorage::uriFromPath(path);
  return path;
}

// Opens the file given on the command line through the file manager, as a picker would.
void openFromCommandLine(const QString& file, int page) {
  PageViewManager::getInstance().addEventListener(PageViewManager::PAGE_RESIZED,
                                                  [](Event&) { g_pageShown = true; });
  TransportController::getInstance().dispatch(Command::openPath(commandLinePath(file), page));
  // The view laid itself out before the file was given, with the "open a file" mascot; a file
  // being opened takes its place from the first frame on (an open that fails brings it back
  // with the next layout).
  if (!FileManager::getFilePath().empty() || FileManager::getInstance().isOpening())
    if (auto* view = dynamic_cast<PageViewPanel*>(FileManager::getInstance().pageViewPanel()))
      view->hideZubbo();
}

// Sends the play command once the first page is shown; play reloads the page and lands on
// its first panel when its panels arrive.
void playWhenShown() {
  auto id = std::make_shared<ListenerId>(0);
  *id =
      PageViewManager::getInstance().addEventListener(PageViewManager::PAGE_RESIZED, [id](Event&) {
        PageViewManager::getInstance().removeEventListener(PageViewManager::PAGE_RESIZED, *id);
        // After the fit's own listeners, outside the dispatch that delivered the page.
        QTimer::singleShot(
            0, [] { TransportController::getInstance().transport(TransportController::PLAY); });
      });
}

bool g_panelsTaken = false;

// Lets ms of animation time pass on a clock moved by hand, one frame at a time, so that a
// screenshot shows the animation at exactly that moment however fast this machine draws.
// Page loads started meanwhile still complete through the event loop.
void playFor(Stage& stage, int ms) {
  Clock& clock = Clock::instance();
  clock.setManual(true);
  const double frame = 1000.0 / stage.frameRate();
  for (double t = 0; t < ms; t += frame) {
    clock.advance(std::min(frame, ms - t));
    QCoreApplication::processEvents();
  }
}

// Opens the page overview once the first page is shown.
void overviewWhenShown() {
  auto id = std::make_shared<ListenerId>(0);
  *id =
      PageViewManager::getInstance().addEventListener(PageViewManager::PAGE_RESIZED, [id](Event&) {
        PageViewManager::getInstance().removeEventListener(PageViewManager::PAGE_RESIZED, *id);
        QTimer::singleShot(
            0, [] { TransportController::getInstance().dispatch(Command::setOverview(true)); });
      });
}

// Lets the overview open and its thumbnails on screen arrive (those that can be made).
void waitForOverview() {
  auto overview = [] {
    return dynamic_cast<PageOverviewPanel*>(PanelManager::getInstance().pageOverviewPanel().get());
  };
  runEventsFor(PAGE_WAIT_MS, [&] { return overview() && overview()->visible(); });
  runEventsFor(PAGE_WAIT_MS, [&] {
    return !overview() || overview()->visibleMissing() == 0 ||
           PageThumbnails::getInstance().pending() == 0;
  });
}

// Shows the stage offscreen until it has settled (with a file: until its page is shown, at
// most PAGE_WAIT_MS), then writes the screenshot or the tree.
int runHeadless(Stage& stage, const Options& o) {
  // Let start-up, the first layout and any page load run through the event loop.
  if (!opensSomething(o)) {
    runEventsFor(300, [] { return false; });
  } else {
    runEventsFor(PAGE_WAIT_MS, [] { return g_pageShown; });
    if (!g_pageShown)
      std::fprintf(stderr, "paxu: no page shown of %s\n", qPrintable(openedName(o)));
    if (g_pageShown && o.overview) waitForOverview();
    // A strip is shown once the pages in view are fitted into it.
    runEventsFor(PAGE_WAIT_MS, [] {
      const StripView& strip = StripView::getInstance();
      return !strip.active() || strip.missingBandsInView() == 0;
    });
    if (g_pageShown && o.anime) {
      runEventsFor(PAGE_WAIT_MS, [] { return g_panelsTaken; });
      if (!g_panelsTaken) std::fprintf(stderr, "paxu: anime mode did not start\n");
    }
  }
  if (!o.record.isEmpty()) return runRecord(stage, o.record, std::max(o.waitMs, 0));
  if (o.waitMs > 0) playFor(stage, o.waitMs);
  stage.tick();
  if (!o.screenshot.isEmpty()) {
    QImage img = Renderer::renderStage(stage);
    if (!img.save(o.screenshot, "PNG")) {
      std::fprintf(stderr, "paxu: cannot write %s\n", qPrintable(o.screenshot));
      return 1;
    }
  }
  if (o.dumpTree) std::fputs(dumpTree(stage).c_str(), stdout);
  return 0;
}

// Turns pages through the one command path at a steady pace, each turn announced on stdout
// once the file manager has recorded it, and the next one made only once the store has
// written it; then leaves by the exit sequence.
int runTurnPages(Main& root, const Options& o) {
  runEventsFor(PAGE_WAIT_MS, [] { return g_pageShown; });
  if (!g_pageShown) {
    std::fprintf(stderr, "paxu: no page shown of %s\n", qPrintable(openedName(o)));
    return 1;
  }
  FileManager& fm = FileManager::getInstance();
  std::printf("page %d\n", fm.page());
  std::fflush(stdout);
  for (int i = 0; i < o.turnPages; ++i) {
    TransportController::getInstance().dispatch(Command::fromLabel(TransportController::NEXT_PAGE));
    std::printf("page %d\n", fm.page());
    std::fflush(stdout);
    runEventsFor(o.turnIntervalMs, [] { return false; });
    // No quicker than the disk: the next turn comes once this one's place is written.
    fm.history().flush();
    DataManager::waitForWrites();
  }
  root.Exit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    // Qt wants a private runtime folder; make one rather than warn on every start.
    QString dir = QDir::tempPath() + QString("/paxu-runtime-%1").arg(QString::number(getuid()));
    QDir().mkpath(dir);
    QFile::setPermissions(dir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", dir.toUtf8());
  }
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  QCommandLineParser parser;
  addOptions(parser);
  if (!parser.parse(args)) {
    std::fprintf(stderr, "paxu: %s\n\n%s", qPrintable(parser.errorText()),
                 qPrintable(helpText(parser)));
    return 2;
  }
  if (parser.isSet("help")) {
    std::fputs(qPrintable(helpText(parser)), stdout);
    return 0;
  }
  if (parser.isSet("version")) {
    std::printf("%s %s\n", _text::APP_NAME, _text::VERSION);
    return 0;
  }
  if (parser.isSet("list-pages")) return listPages(parser.value("list-pages"));
  if (parser.isSet("panels-bw")) {
    PanelsArgs pa;
    if (!panelsArgs(parser, pa)) return 2;
    QCoreApplication app(argc, argv);
    return runPanelsBw(parser.value("panels-bw"), pa);
  }
  if (parser.isSet("panels")) {
    PanelsArgs pa;
    if (!panelsArgs(parser, pa)) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runPanels(parser.value("panels"), pa);
  }
  if (parser.isSet("panels-score")) {
    PanelsArgs pa;
    if (!panelsArgs(parser, pa)) return 2;
    if (parser.positionalArguments().size() != 1) {
      std::fprintf(stderr, "paxu: --panels-score TRUTH.json takes one FILE or FOLDER\n");
      return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runPanelsScore(parser.value("panels-score"), parser.positionalArguments().first(), pa);
  }
  Options o;
  if (parser.isSet("size") && !parseSize(parser.value("size"), o.width, o.height)) {
    std::fprintf(stderr, "paxu: --size takes WxH, such as 1080x1920\n");
    return 2;
  }
  o.screenshot = parser.value("screenshot");
  o.dumpTree = parser.isSet("dump-tree");
  if (!parser.positionalArguments().isEmpty()) o.file = parser.positionalArguments().first();
  if (parser.isSet("library")) {
    o.library = true;
    o.libraryFolder = o.file;
    o.file.clear();
  }
  o.overview = parser.isSet("overview");
  if (parser.isSet("anime")) {
    o.anime = true;
    o.file = parser.value("anime");
  }
  if (parser.isSet("wait")) {
    bool ok = false;
    o.waitMs = parser.value("wait").toInt(&ok);
    if (!ok || o.waitMs < 0) {
      std::fprintf(stderr, "paxu: --wait takes a number of milliseconds\n");
      return 2;
    }
  }
  // With --debug, --record only names the folder of the REC button.
  if (!parser.isSet("debug")) o.record = parser.value("record");
  for (auto [name, target] :
       {std::pair{"turn-pages", &o.turnPages}, std::pair{"turn-interval", &o.turnIntervalMs}}) {
    if (!parser.isSet(name)) continue;
    bool ok = false;
    *target = parser.value(name).toInt(&ok);
    if (!ok || *target < 0) {
      std::fprintf(stderr, "paxu: --%s takes a number from 0\n", name);
      return 2;
    }
  }
  if (parser.isSet("page")) {
    bool ok = false;
    o.page = parser.value("page").toInt(&ok);
    if (!ok || o.page < 0) {
      std::fprintf(stderr, "paxu: --page takes a page number from 0\n");
      return 2;
    }
  }
  if (parser.isSet("catalog")) {
    o.catalog = parser.value("catalog");
    if (parser.isSet("list")) {
      QCoreApplication app(argc, argv);
      return runCatalogList(o.catalog);
    }
    if (parser.isSet("entry")) {
      bool ok = false;
      o.catalogEntry = parser.value("entry").toInt(&ok);
      if (!ok || o.catalogEntry < 0) {
        std::fprintf(stderr, "paxu: --entry takes a number from 0\n");
        return 2;
      }
    }
  }
  if (o.turnPages >= 0 && !opensSomething(o)) {
    std::fprintf(stderr, "paxu: --turn-pages needs a FILE to open\n");
    return 2;
  }
  const bool headless =
      o.dumpTree || !o.screenshot.isEmpty() || !o.record.isEmpty() || o.turnPages >= 0;

  if (headless) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The reader sizes everything itself from the density; Qt must not scale on top of that.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  // The fonts are read while Qt connects to the display and the panels are made.
  warmUpFonts();
  QApplication app(argc, argv);
  QApplication::setApplicationName("paxu");
  QApplication::setApplicationVersion(_text::VERSION);
  // Pages a crashed run unpacked out of a solid archive.
  ArchivePages::removeLeftoverSpills();
  if (!applyDetector(parser)) return 2;
  if (!applyViewMode(parser)) return 2;
  if (parser.isSet("rotate")) {
    bool ok = false;
    const int degrees = parser.value("rotate").toInt(&ok);
    if (!ok || degrees < 0 || degrees > 270 || degrees % 90 != 0) {
      std::fprintf(stderr, "paxu: --rotate takes 0, 90, 180 or 270\n");
      return 2;
    }
    FileManager::getInstance().setTurnsForRun(degrees / 90);
  }
  if (!applyView(parser)) return 2;
  if (parser.isSet("server")) {
    const std::string address = parser.value("server").toStdString();
    bool ok = false;
    if (!DataManager::getInstance().use("server address not stored", [&](DataManager& store) {
          ok = store.setServerAddress(address);
        }))
      return 1;
    if (!ok) {
      std::fprintf(stderr, "paxu: --server takes HOST[:PORT], such as 192.168.1.20:2900\n");
      return 2;
    }
  }

  if (parser.isSet("dpi")) {
    bool ok = false;
    double dpi = parser.value("dpi").toDouble(&ok);
    if (!ok || dpi <= 0) {
      std::fprintf(stderr, "paxu: --dpi takes a positive number\n");
      return 2;
    }
    Screen::setDpi(dpi);
  }
  if (parser.isSet("lang")) Screen::setPreferredLanguage(parser.value("lang").toStdString());
  if (o.width > 0) Screen::setFullScreenSize(o.width, o.height);
  if (o.width == 0) {
    o.width = headless ? 1080 : std::min(1280, Screen::fullScreenWidth());
    o.height = headless ? 1920 : std::min(860, Screen::fullScreenHeight() - 80);
  }

  Stage stage(o.width, o.height);
  stage.setFullScreenSize(Screen::fullScreenWidth(), Screen::fullScreenHeight());
  // The first page is read while the reading screen is built.
  if (!o.file.isEmpty() && !o.library && QFileInfo::exists(o.file)) {
    const auto [tw, th] =
        Main::firstTargetSize(o.width, o.height, stage.fullScreenWidth(), stage.fullScreenHeight());
    FileManager::getInstance().readAheadOpening(
        commandLinePath(o.file), tw, th, ComicTest::PAGE_METHOD, ComicTest::STAGE_QUALITY, o.page);
  }
  auto root = std::make_shared<Main>();
  stage.addChild(root);
  if (parser.isSet("debug")) {
    DebugOptions debug;
    debug.verbose = parser.isSet("verbose");
    debug.recordFolder = parser.value("record").toStdString();
    DebugConfiguration::build(stage, debug);
  }
  // The first layout comes from the first resize, as it does when a window first shows.
  Event resize(Event::RESIZE);
  stage.dispatchEvent(resize);
  if (o.library) {
    std::string folder;
    if (!o.libraryFolder.isEmpty()) {
      if (!QFileInfo(o.libraryFolder).isDir()) {
        std::fprintf(stderr, "paxu: no such folder: %s\n", qPrintable(o.libraryFolder));
        return 2;
      }
      folder = QFile::encodeName(QFileInfo(o.libraryFolder).absoluteFilePath()).toStdString();
    }
    TransportController::getInstance().dispatch(Command::showLibrary(folder));
  }
  if (!o.file.isEmpty()) {
    if (!QFileInfo::exists(o.file)) {
      std::fprintf(stderr, "paxu: no such file or folder: %s\n", qPrintable(o.file));
      return 2;
    }
    if (o.anime) {
      playWhenShown();
      // A recording starts on the first animation frame: from here on time is stepped.
      const bool recording = !o.record.isEmpty();
      KomaAnimation::getInstance().addEventListener(KomaAnimation::PAGE_COMPLETED,
                                                    [recording](Event&) {
                                                      if (recording && !g_panelsTaken)
                                                        Clock::instance().setManual(true);
                                                      g_panelsTaken = true;
                                                    });
    }
    if (o.overview) overviewWhenShown();
    openFromCommandLine(o.file, o.page);
  }
  if (o.catalogEntry >= 0) {
    PageViewManager::getInstance().addEventListener(PageViewManager::PAGE_RESIZED,
                                                    [](Event&) { g_pageShown = true; });
    TransportController::getInstance().dispatch(
        Command::openCatalogEntry(o.catalog.toStdString(), o.catalogEntry, o.page));
  } else if (!o.catalog.isEmpty()) {
    TransportController::getInstance().dispatch(
        Command::showCatalogBrowser(o.catalog.toStdString()));
  }
  if (parser.isSet("remote"))
    TransportController::getInstance().dispatch(Command::showRemoteBrowser());

  if (o.turnPages >= 0) return runTurnPages(*root, o);
  if (headless) return runHeadless(stage, o);

  // The reader's own keys; the first windowed run writes the defaults there to be edited.
  const KeyBindings::Loaded keys = KeyBindings::loadFile(true);
  for (const std::string& problem : keys.problems)
    std::fprintf(stderr, "paxu: %s: %s\n", KeyBindings::file().c_str(), problem.c_str());

  StageWindow window(stage);
  const double ratio = window.stageRatio();
  window.setTitle(QString::fromStdString(Main::windowTitle()));
  // The smallest window the UI scale can step down to; never more than the screen leaves room
  // for. The first size fits inside the screen's free area too.
  const auto [minW, minH] = Main::minimumStageSize();
  QSize minimum(int(std::ceil(minW / ratio)), int(std::ceil(minH / ratio)));
  QSize first(int(o.width / ratio), int(o.height / ratio));
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    minimum = minimum.boundedTo(screen->availableSize() * 0.9);
    if (!parser.isSet("size")) first = first.boundedTo(screen->availableSize());
  }
  window.setMinimumSize(minimum);
  window.resize(first);
  // The window's place from the last run; a size on the command line wins over the size.
  const std::optional<WindowState> saved = WindowState::load();
  if (saved) {
    WindowState placed = *saved;
    if (parser.isSet("size")) placed.geometry.setSize(window.size());
    placed.applyTo(window);
  }
  auto saveWindow = [&window] {
    WindowState state{window.normalGeometry(), Settings::isFullscreen};
    if (!state.save())
      std::fprintf(stderr, "paxu: window place not saved in %s\n", qPrintable(WindowState::file()));
  };
  window.onClose = [root] { root->Exit(); };
  window.onFullScreenKey = [root] { root->toggleFullScreen(); };
  window.onDrop = [](const std::string& path) {
    TransportController::getInstance().dispatch(Command::openPath(path));
  };
  // Setting the title waits for the display server: the new page goes to the screen first,
  // and the title, as it is then, right after.
  auto retitle = [&window](Event&) {
    window.afterNextPaint([&window] {
      const QString title = QString::fromStdString(Main::windowTitle());
      if (window.title() != title) window.setTitle(title);
    });
  };
  FileManager::getInstance().addEventListener(FileManager::FILE_LOADED, retitle);
  FileManager::getInstance().addEventListener(FileManager::PAGE_LOADED, retitle);
  // However the program ends (the window closed, Ctrl+Q), the window's place is kept.
  QObject::connect(&app, &QCoreApplication::aboutToQuit, saveWindow);
  window.show();
  if (saved && saved->fullScreen)
    TransportController::getInstance().dispatch(Command::setFullScreen(true));
  return app.exec();
}
