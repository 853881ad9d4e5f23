#pragma once
// Where the page goes on the stage: the control panel takes a band of 192 x scale beside the page
// (landscape, half on each side) or above and below it (portrait), and the ad band the bottom;
// in full screen the page has the whole stage.
namespace paxu {

struct PageArea {
  double x = 0, y = 0, width = 0, height = 0;
};

class ControlBand {
 public:
  static constexpr double BAND = 192;

  static PageArea pageArea(double stageWidth, double stageHeight, double scale, double adHeight,
                           bool fullscreen, bool landscape) {
    if (fullscreen) return {0, 0, stageWidth, stageHeight};
    const double band = BAND * scale;
    if (landscape) return {band / 2, 0, stageWidth - band, stageHeight - adHeight};
    return {0, band / 2, stageWidth, stageHeight - band - adHeight};
  }
};

}  // namespace paxu
