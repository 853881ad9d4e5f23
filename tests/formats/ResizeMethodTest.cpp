/*
 * Runs the resize methods, chosen by their text names, through ResizeMethod::fitWithMethod on
 * synthetic pages. Results are compared with AreaAverageMethod as a common reference, within a
 * tolerance, since the filters differ in detail. Further tests cover the output size, the
 * untouched source, transparent input and unknown names.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "formats/ResizeMethod.h"
#include "formats/resample/AreaAverageMethod.h"

namespace paxu {
namespace {

const std::string ALL_METHODS[] = {ResizeMethod::NO_FILTER, ResizeMethod::NO_FILTER_QUALITY,
                                   ResizeMethod::BICUBIC, ResizeMethod::AREA_AVERAGE,
                                   ResizeMethod::BLUR_SHARPEN};

TEST(ResizeMethod, NamesAreTheMenuTexts) {
  EXPECT_EQ(ResizeMethod::NO_FILTER, "No Filter");
  EXPECT_EQ(ResizeMethod::NO_FILTER_QUALITY, "No Filter WithQuality");
  EXPECT_EQ(ResizeMethod::BICUBIC, "Bicubic");
  EXPECT_EQ(ResizeMethod::AREA_AVERAGE, "AreaAverage");
  EXPECT_EQ(ResizeMethod::BLUR_SHARPEN, "Blur+Sharpen");
}

// A page with soft content: a vertical gradient, a dark disc and a frame.
BitmapDataPtr softPage(int w, int h) {
  auto page = std::make_shared<BitmapData>(w, h, true, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The disc has a radius of 0.2 * w, since 0.04 is its square: on a page of 120 x 170 it is
      // centred on (48, 102) with radius 24.
      const double dx = x - w * 0.4, dy = y - h * 0.6;
      int g = 60 + 150 * y / h;
      if (dx * dx + dy * dy < w * w * 0.04) g = 20;
      // Red, green and blue get different values from g, so a swapped channel would show up in the
      // comparison.
      page->setPixel32(x, y, 0xFF000000u | (g << 16) | ((255 - g) << 8) | (g / 2));
    }
  return page;
}

// The caller supplies scale and truncated size separately: for 120 x 170 the height limits the
// scale to 150 / 170, and 120 times that is 105.88, so the width is 105.
struct Fit {
  int w, h;
  double scale;
  int width, height;  // truncated fitted size
};

// Fitting into a 108 x 150 view: taller, wider, same aspect, enlarged.
const Fit FITS[] = {{120, 170, 150.0 / 170, 105, 150},
                    {160, 120, 108.0 / 160, 108, 81},
                    {72, 100, 1.5, 108, 150},
                    {10, 10, 10.8, 108, 108}};

TEST(ResizeMethod, EveryMethodFitsToTheSizeAndLooksLikeTheAreaAverage) {
  for (const Fit& f : FITS) {
    auto page = softPage(f.w, f.h);
    auto reference = AreaAverageMethod::resize(*page, f.width, f.height);
    for (const std::string& method : ALL_METHODS) {
      auto out = ResizeMethod::fitWithMethod(method, *page, f.scale, f.width, f.height);
      // The sizes are asserted first because the loops below read pixels up to f.width and
      // f.height.
      ASSERT_EQ(out->width(), f.width) << method;
      ASSERT_EQ(out->height(), f.height) << method;
      double diff = 0;
      for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
          const std::uint32_t a = out->getPixel32(x, y), b = reference->getPixel32(x, y);
          ASSERT_EQ(a >> 24, 0xFFu) << method;
          for (int shift : {0, 8, 16})
            diff += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
        }
      // The pre-blur of Blur+Sharpen is wide on a page of ten pixels.
      const double tolerance = method == ResizeMethod::BLUR_SHARPEN && f.w < 20 ? 12 : 6;
      // The sum runs over three channels of each pixel, so this is the mean error per channel in
      // steps of 0 to 255.
      EXPECT_LT(diff / (3.0 * f.width * f.height), tolerance)
          << method << " on " << f.w << "x" << f.h;
    }
  }
}

TEST(ResizeMethod, BicubicKeepsItsOwnTruncatedSize) {
  // 19 * (810 / 19) is just below 810, so the kernel's output is one row shorter.
  auto page = softPage(10, 19);
  const double s = 810.0 / 19;
  auto out = ResizeMethod::fitWithMethod(ResizeMethod::BICUBIC, *page, s, int(10 * s), 810);
  EXPECT_EQ(out->width(), 426);
  EXPECT_EQ(out->height(), 809);
  // Passing a BicubicResampling object must give the same truncated height as passing none.
  BicubicResampling kept;
  EXPECT_EQ(ResizeMethod::fitWithMethod(ResizeMethod::BICUBIC, *page, s, 426, 810, &kept)->height(),
            809);
}

TEST(ResizeMethod, SourceIsLeftAsItWas) {
  auto page = softPage(90, 60);
  const auto before = page->clone();
  for (const std::string& method : ALL_METHODS) {
    ResizeMethod::fitWithMethod(method, *page, 0.4, 36, 24);
    EXPECT_EQ(std::memcmp(page->data(), before->data(), page->byteSize()), 0) << method;
  }
}

TEST(ResizeMethod, TransparentPageComesOutWhiteFromTheDraws) {
  BitmapData clear(40, 30, true, 0x00000000);
  // Bicubic and AreaAverage are left out, so their result for a transparent page is not fixed
  // here.
  for (const std::string& method :
       {ResizeMethod::NO_FILTER, ResizeMethod::NO_FILTER_QUALITY, ResizeMethod::BLUR_SHARPEN}) {
    auto out = ResizeMethod::fitWithMethod(method, clear, 0.5, 20, 15);
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 20; ++x) ASSERT_EQ(out->getPixel32(x, y), 0xFFFFFFFFu) << method;
  }
}

TEST(ResizeMethod, UnknownMethodIsRefused) {
  BitmapData page(4, 4);
  EXPECT_THROW(ResizeMethod::fitWithMethod("Lanczos", page, 1, 4, 4), std::invalid_argument);
}

}  // namespace
}  // namespace paxu
