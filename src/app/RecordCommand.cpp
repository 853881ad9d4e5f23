/*
 * Steps a hand-driven clock one frame at a time, lets pending events run before each capture and
 * then saves the frames; a short count fails the run.
 */
#include "app/RecordCommand.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdio>

#include "platform/Clock.h"
#include "platform/PngOutput.h"
#include "platform/Stage.h"

namespace paxu {

int runRecord(Stage& stage, const QString& folder, int ms) {
  if (!PngOutput::init(stage, folder.toStdString())) {
    std::fprintf(stderr, "paxu: cannot record into %s: %s\n", qPrintable(folder),
                 PngOutput::error().c_str());
    return 1;
  }
  Clock& clock = Clock::instance();
  clock.setManual(true);
  const double fps = stage.frameRate();
  // A partial last frame is dropped: 1050 ms at 24 fps is 25.2, so 25 frames. The small addend
  // saves a frame when rounding leaves the product just below a whole number.
  const long frames = std::lround(std::floor(double(ms) * fps / 1000.0 + 1e-9));
  const double start = clock.now();
  for (long k = 1; k <= frames; ++k) {
    // Frame k shows the moment k frame periods after the start, without drift.
    clock.advance(start + double(k) * 1000.0 / fps - clock.now());
    QCoreApplication::processEvents();
    PngOutput::capture();
  }
  const int written = PngOutput::save();
  if (written != frames) {
    std::fprintf(stderr, "paxu: %d of %ld frames written to %s: %s\n", written, frames,
                 qPrintable(folder), PngOutput::error().c_str());
    return 1;
  }
  std::printf("%d\n", written);
  return 0;
}

}  // namespace paxu
