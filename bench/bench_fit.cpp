// Fitting one large manga page into the page view with each resize method, and the same
// reduction by the vips command line tool for comparison.
//
// fit_vs_vips_ratio is fit_quality_ms over vips_resize_ms, the median wall time of a whole
// `vips resize page.v out.v SCALE --vscale SCALE` process (start-up, loading the page from
// the native .v file, resizing, writing the result), measured in the same run on the same
// page. vips_startup_ms, the median of `vips --version`, shows how much of that is start-up.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "formats/Parallel.h"
#include "formats/ResizeMethod.h"

extern char** environ;

namespace paxu {
namespace {

constexpr int PAGE_W = 3000, PAGE_H = 4000;
constexpr int VIEW_W = 1080, VIEW_H = 1500;

void fill(BitmapData& bd, int x0, int y0, int x1, int y1, std::uint32_t c) {
  bd.fillRect({double(x0), double(y0), double(x1 - x0), double(y1 - y0)}, c);
}

// Screentone: round dots of the given radius on a square grid.
void screentone(BitmapData& bd, int x0, int y0, int x1, int y1, int period, double radius) {
  for (int y = y0; y < y1; ++y) {
    std::uint32_t* row = bd.row(y);
    for (int x = x0; x < x1; ++x) {
      const double dx = (x % period) - period / 2.0 + 0.5, dy = (y % period) - period / 2.0 + 0.5;
      if (dx * dx + dy * dy <= radius * radius) row[x] = 0xFF000000;
    }
  }
}

// Hatching: thin diagonal lines.
void hatching(BitmapData& bd, int x0, int y0, int x1, int y1, int period) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if ((x + y) % period == 0) bd.row(y)[x] = 0xFF202020;
}

// A grey page scan: white paper with a little noise, six panels with thick frames,
// screentones of several pitches, hatching, a gradient sky and lines of "text".
BitmapDataPtr mangaPage() {
  auto page = std::make_shared<BitmapData>(PAGE_W, PAGE_H, true, 0xFFFFFFFF);
  std::mt19937 rng(42);
  for (int y = 0; y < PAGE_H; ++y) {
    std::uint32_t* row = page->row(y);
    for (int x = 0; x < PAGE_W; ++x) {
      const int g = 245 + int(rng() % 11);
      row[x] = 0xFF000000u | (g << 16) | (g << 8) | g;
    }
  }
  const int cols[] = {150, 1500, 2850}, rows[] = {200, 1400, 2600, 3800};
  int panel = 0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 2; ++c, ++panel) {
      const int x0 = cols[c] + 20, x1 = cols[c + 1] - 20, y0 = rows[r] + 20, y1 = rows[r + 1] - 20;
      switch (panel % 3) {
        case 0:
          screentone(*page, x0, y0, x1, (y0 + y1) / 2, 5 + panel, 1.2 + panel * 0.3);
          break;
        case 1:
          hatching(*page, x0, y0, x1, y1, 4 + panel);
          break;
        case 2:
          for (int y = y0; y < y1; ++y) {
            const int g = 90 + 150 * (y - y0) / (y1 - y0);
            fill(*page, x0, y, x1, y + 1, 0xFF000000u | (g << 16) | (g << 8) | g);
          }
          break;
      }
      for (int line = 0; line < 8; ++line)
        for (int ch = 0; ch < 12; ++ch)
          if (rng() % 4)
            fill(*page, x1 - 120 - 30 * line, y0 + 60 + 34 * ch, x1 - 96 - 30 * line,
                 y0 + 88 + 34 * ch, 0xFF101010);
      // The frame, 6 pixels thick.
      fill(*page, x0, y0, x1, y0 + 6, 0xFF000000);
      fill(*page, x0, y1 - 6, x1, y1, 0xFF000000);
      fill(*page, x0, y0, x0 + 6, y1, 0xFF000000);
      fill(*page, x1 - 6, y0, x1, y1, 0xFF000000);
    }
  return page;
}

// Wall time of one run of a command, or a negative value when it could not run or failed.
double runMs(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const double start = bench::nowMs();
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double elapsed = bench::nowMs() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

double medianRunMs(const std::vector<std::string>& cmd, int runs) {
  runMs(cmd);  // warm the page cache and the tool's libraries
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double t = runMs(cmd);
    if (t < 0) return -1;
    times.push_back(t);
  }
  return bench::median(times);
}

// Median time of `vips resize` on the page, or a negative value without vips.
double vipsResizeMs(const BitmapData& page, double scale, int runs) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("paxu_bench_fit_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string raw = (dir / "page.raw").string(), native = (dir / "page.v").string(),
                    out = (dir / "out.v").string();
  {
    std::ofstream f(raw, std::ios::binary);
    f.write(reinterpret_cast<const char*>(page.data()), std::streamsize(page.byteSize()));
  }
  double result = -1;
  if (runMs({"vips", "rawload", raw, native, std::to_string(page.width()),
             std::to_string(page.height()), "4"}) >= 0) {
    char s[32];
    std::snprintf(s, sizeof s, "%.17g", scale);
    result = medianRunMs({"vips", "resize", native, out, s, "--vscale", s}, runs);
  }
  fs::remove_all(dir);
  return result;
}

}  // namespace
}  // namespace paxu

int main(int argc, char** argv) {
  using namespace paxu;
  bench::Figures f(argc, argv);
  const BitmapDataPtr page = mangaPage();
  // The page view's fit: a page relatively wider than the view fills its width.
  const bool taller = double(PAGE_W) / PAGE_H < double(VIEW_W) / VIEW_H;
  const double s = taller ? double(VIEW_H) / PAGE_H : double(VIEW_W) / PAGE_W;
  const int w = int(s * PAGE_W), h = int(s * PAGE_H);
  std::fprintf(stderr, "page %dx%d -> %dx%d (scale %.4f), %d cores usable\n", PAGE_W, PAGE_H, w, h,
               s, usableCores());
  BicubicResampling bicubic;

  auto fitMs = [&](const std::string& method, int runs) {
    return bench::medianMs([&] { ResizeMethod::fitWithMethod(method, *page, s, w, h, &bicubic); },
                           runs);
  };
  double quality = -1;
  if (f.want("fit_quality_ms") || f.want("fit_vs_vips_ratio")) {
    quality = fitMs(ResizeMethod::NO_FILTER_QUALITY, 21);
    if (f.want("fit_quality_ms")) f.print("fit_quality_ms", quality, "ms");
  }
  if (f.want("fit_no_filter_ms"))
    f.print("fit_no_filter_ms", fitMs(ResizeMethod::NO_FILTER, 11), "ms");
  if (f.want("fit_area_average_ms"))
    f.print("fit_area_average_ms", fitMs(ResizeMethod::AREA_AVERAGE, 7), "ms");
  if (f.want("fit_bicubic_ms")) f.print("fit_bicubic_ms", fitMs(ResizeMethod::BICUBIC, 7), "ms");
  if (f.want("fit_blur_sharpen_ms"))
    f.print("fit_blur_sharpen_ms", fitMs(ResizeMethod::BLUR_SHARPEN, 5), "ms");
  if (f.want("fit_vs_vips_ratio")) {
    const double vips = vipsResizeMs(*page, s, 9);
    if (vips > 0) {
      f.print("vips_resize_ms", vips, "ms");
      f.print("vips_startup_ms", medianRunMs({"vips", "--version"}, 9), "ms");
      f.print("fit_vs_vips_ratio", quality / vips, "x");
    } else {
      std::fprintf(stderr, "vips not available: fit_vs_vips_ratio not measured\n");
    }
  }
  return 0;
}
