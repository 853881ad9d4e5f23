// Panel detection on one black-and-white analysis page (400 rows), as anime mode runs it for
// every page shown.
#include <QDir>
#include <QFile>
#include <cmath>
#include <cstdint>
#include <random>

#include "BenchUtil.h"
#include "formats/AnalysisImage.h"
#include "formats/Koma.h"
#include "formats/ResizeMethod.h"
#include "formats/ScaledDraw.h"
#include "managers/PageViewManager.h"
#include "platform/ImageDecoder.h"

namespace {

using paxu::BitmapData;
using paxu::Rectangle;

constexpr std::uint32_t INK = 0xFF000000;

// The four bars lie inside r, so its outer edge is the panel's edge and the inner area shrinks by
// border on each side. They overlap in the corners, which is harmless because all are the same
// ink.
void frame(BitmapData& bm, const Rectangle& r, int border) {
  bm.fillRect({r.x, r.y, r.width, double(border)}, INK);
  bm.fillRect({r.x, r.bottom() - border, r.width, double(border)}, INK);
  bm.fillRect({r.x, r.y, double(border), r.height}, INK);
  bm.fillRect({r.right() - border, r.y, double(border), r.height}, INK);
}

// Each pixel's distance from the centre is measured in radii, so d is 1 exactly on the curve. The
// outline takes d between 0.94 and 1.06, so its stroke grows with the radii: about 3 pixels at a
// radius of 28. Both radii must be non-zero, as they are divisors.
void ellipse(BitmapData& bm, double cx, double cy, double rx, double ry, bool filled) {
  for (int y = int(cy - ry) - 1; y <= int(cy + ry) + 1; ++y)
    for (int x = int(cx - rx) - 1; x <= int(cx + rx) + 1; ++x) {
      double d = std::hypot((x - cx) / rx, (y - cy) / ry);
      if (filled ? d <= 1 : std::abs(d - 1) < 0.06) bm.setPixel32(x, y, INK);
    }
}

// Speech bubble with vertical lines of text in it.
void bubble(BitmapData& bm, double cx, double cy, double rx, double ry, std::mt19937& rng) {
  // Blanks the bubble's whole bounding box first, so tone drawn earlier does not show through the
  // text. Bubbles therefore have to come after the tone they cover.
  bm.fillRect({cx - rx, cy - ry, 2 * rx, 2 * ry}, 0xFFFFFFFF);
  ellipse(bm, cx, cy, rx, ry, false);
  for (double x = cx - rx * 0.5; x < cx + rx * 0.5; x += 5) {
    // One random draw per column gives a length from 0.6 to just under 1.2 of ry. With ry 26 and a
    // draw of 50 it is 23.4, which holds six blocks at steps of 4.
    double len = ry * (0.6 + 0.6 * (rng() % 100) / 100.0);
    for (double y = cy - ry * 0.6; y < cy - ry * 0.6 + len; y += 4) bm.fillRect({x, y, 3, 3}, INK);
  }
}

// The lines follow page coordinates, not the corner of r. With spacing 4 and a corner at (178,
// 124), the sum is 302, so the first inked pixel of that row is at x 180.
void hatching(BitmapData& bm, const Rectangle& r, int spacing) {
  for (int y = int(r.y); y < int(r.bottom()); ++y)
    for (int x = int(r.x); x < int(r.right()); ++x)
      if ((x + y) % spacing == 0) bm.setPixel32(x, y, INK);
}

void screentone(BitmapData& bm, const Rectangle& r) {
  // As y rises by 3, y / 3 rises by one, so alternate rows of dots shift right by a pixel: y 20
  // starts at offset 0, y 23 at offset 1.
  for (int y = int(r.y); y < int(r.bottom()); y += 3)
    for (int x = int(r.x) + (y / 3) % 2; x < int(r.right()); x += 3) bm.setPixel32(x, y, INK);
}

// A figure: head, body and a dark patch of hair.
void figure(BitmapData& bm, double cx, double cy, double size) {
  ellipse(bm, cx, cy, size * 0.35, size * 0.4, false);
  ellipse(bm, cx, cy - size * 0.25, size * 0.36, size * 0.2, true);
  bm.fillRect({cx - size * 0.3, cy + size * 0.4, size * 0.6, 2}, INK);
  bm.fillRect({cx - size * 0.3, cy + size * 0.4, 2, size * 0.6}, INK);
  bm.fillRect({cx + size * 0.3, cy + size * 0.4, 2, size * 0.6}, INK);
}

// The fixed seed and the fixed order of the bubble calls, which share one generator, give the same
// page on every run, so timings stay comparable.
std::shared_ptr<BitmapData> mangaPage() {
  const int W = 282, H = 400;
  auto bm = std::make_shared<BitmapData>(W, H, false, 0xFFFFFFFF);
  std::mt19937 rng(42);
  // Top row: a wide establishing shot; middle: three panels, one of them tall over two
  // rows; bottom: two panels.
  const Rectangle panels[] = {{16, 18, 250, 96},  {176, 122, 90, 150}, {96, 122, 74, 72},
                              {16, 122, 74, 72},  {16, 200, 154, 72},  {150, 280, 116, 102},
                              {16, 280, 128, 102}};
  for (const Rectangle& p : panels) frame(*bm, p, 2);
  // Tone and hatching areas start 2 pixels inside their panel, just clear of the frame: the panel
  // at (16, 18), 250 wide, gets tone from (18, 20), 246 wide.
  screentone(*bm, {18, 20, 246, 50});
  figure(*bm, 80, 80, 40);
  bubble(*bm, 220, 60, 28, 26, rng);
  hatching(*bm, {178, 124, 86, 60}, 4);
  figure(*bm, 220, 220, 50);
  bubble(*bm, 130, 150, 22, 20, rng);
  figure(*bm, 50, 165, 30);
  screentone(*bm, {18, 240, 150, 30});
  bubble(*bm, 90, 230, 30, 18, rng);
  hatching(*bm, {152, 340, 112, 40}, 3);
  figure(*bm, 210, 320, 45);
  figure(*bm, 60, 330, 40);
  bubble(*bm, 110, 300, 24, 16, rng);
  return bm;
}

}  // namespace

// The sample comic's pages, each fitted into 1080 x 1500 as the page view does it.
std::vector<paxu::BitmapDataPtr> fittedSamplePages() {
  std::vector<paxu::BitmapDataPtr> out;
  QDir dir(PAXU_SAMPLE_DIR "/folder");
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) continue;
    QByteArray b = f.readAll();
    auto* data = reinterpret_cast<const std::uint8_t*>(b.constData());
    std::size_t n = std::size_t(b.size());
    // The decoder is chosen from the file's bytes, not its name. A file that cannot be opened or
    // decoded is skipped, so the result may be shorter than the folder's listing, or empty.
    auto r = paxu::ImageDecoder::isRiff(data, n) ? paxu::ImageDecoder::decodeWebp(data, n)
                                                 : paxu::ImageDecoder::decodeImage(data, n);
    if (!r.bitmap) continue;
    auto fit = paxu::PageViewManager::fitSize(r.bitmap->width(), r.bitmap->height(), 1080, 1500);
    out.push_back(paxu::ResizeMethod::fitWithMethod(
        paxu::ResizeMethod::NO_FILTER_QUALITY, *r.bitmap, fit.scale, int(fit.width),
        int(fit.height), nullptr, paxu::DrawQuality::Best));
  }
  return out;
}

// The black-and-white step works in place on the reduced bitmap, while the fitted page is only
// read and can be passed again for each timed run.
paxu::BitmapDataPtr analysisImage(const paxu::BitmapData& fitted) {
  auto reduced = paxu::AnalysisImage::reduce(fitted, 400);
  paxu::AnalysisImage::toBlackAndWhite(*reduced.bitmap);
  return reduced.bitmap;
}

int main(int argc, char** argv) {
  paxu::bench::Figures f(argc, argv);
  if (f.want("detect_ms") || f.want("analysis_ms")) {
    auto pages = fittedSamplePages();
    // Without sample pages the program ends here, before the drawn page is timed, unless only
    // detect_drawn_ms was asked for.
    if (pages.empty()) {
      std::fprintf(stderr, "bench_detect: no sample pages in %s\n", PAXU_SAMPLE_DIR);
      return 1;
    }
    std::vector<paxu::BitmapDataPtr> bw;
    // Prepared outside the timing, so detect_ms covers detection alone, whereas analysis_ms
    // repeats this reduction inside each timed run.
    for (auto& p : pages) bw.push_back(analysisImage(*p));
    std::size_t i = 0;
    if (f.want("detect_ms"))
      f.print("detect_ms",
              paxu::bench::medianMs(
                  [&] {
                    // The counter cycles through the pages. The warm-up is one full round and the
                    // timed runs are 40 more, so each page weighs equally: 5 pages give 5 untimed
                    // and 200 timed runs.
                    auto& page = *bw[i++ % bw.size()];
                    paxu::Koma::analyzeSobel(page, page);
                  },
                  40 * int(bw.size()), int(bw.size())),
              "ms");
    i = 0;
    if (f.want("analysis_ms"))
      f.print("analysis_ms",
              paxu::bench::medianMs(
                  [&] {
                    auto page = analysisImage(*pages[i++ % pages.size()]);
                    paxu::Koma::analyzeSobel(*page, *page);
                  },
                  20 * int(pages.size()), int(pages.size())),
              "ms");
  }
  if (f.want("detect_drawn_ms")) {
    auto page = mangaPage();
    std::size_t panels = 0;
    double ms = paxu::bench::medianMs(
        [&] {
          paxu::KomaResult r = paxu::Koma::analyzeSobel(*page, *page);
          // Keeps the last run's panel count, so that a detection finding nothing fails the
          // benchmark instead of reporting a time.
          panels = std::size_t(r.komaSeqLength);
        },
        2001, 50);
    if (panels == 0) return 1;
    f.print("detect_drawn_ms", ms, "ms");
  }
  return 0;
}
