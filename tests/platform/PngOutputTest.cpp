// Frame capture: numbered files written while recording goes on, in a flat amount of memory.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/PngOutput.h"
#include "platform/Stage.h"

using namespace paxu;

namespace {

// A stage whose whole area shows a colour that names the frame.
struct NumberedStage {
  explicit NumberedStage(int w, int h) : stage(w, h), face(make<Shape>()) { stage.addChild(face); }
  // The low byte of the frame number goes into red and the rest into green, so frame 599 (0x257)
  // gives 0x570255. Colours stay distinct up to frame 65535, and past frame 255 a test that read
  // red alone would mix frames up.
  static std::uint32_t colorOf(int frame) {
    return std::uint32_t(frame & 0xFF) << 16 | std::uint32_t(frame >> 8) << 8 | 0x55;
  }
  void show(int frame) {
    // Without the clear, each call would add one more rectangle to the drawing of the frames
    // before.
    face->graphics().clear();
    face->graphics().beginFill(colorOf(frame));
    face->graphics().drawRect(0, 0, stage.stageWidth(), stage.stageHeight());
    face->graphics().endFill();
  }
  Stage stage;
  std::shared_ptr<Shape> face;
};

// Resident memory of this process in kB, read word by word: after a key other than VmRSS the rest
// of its line is skipped. Gives 0 when the file or the key is not there.
long residentKb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kb = 0;
      status >> kb;
      return kb;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

std::uint32_t centreColor(const QString& file) {
  QImage img(file);
  // A missing or unreadable file gives a value with its top byte set. Real results are masked to
  // 24 bits, so it can never equal a colorOf().
  if (img.isNull()) return 0xFFFFFFFF;
  return img.pixel(img.width() / 2, img.height() / 2) & 0xFFFFFF;
}

}  // namespace

TEST(PngOutput, FramesAreNumberedFromZeroAndTheTwelfthIs00011) {
  QTemporaryDir tmp;
  // None of the three nested folders exists yet, so init has to make the whole path.
  const std::string folder = (tmp.path() + "/made/on/demand").toStdString();
  NumberedStage s(64, 48);
  ASSERT_TRUE(PngOutput::init(s.stage, folder));
  for (int k = 0; k < 12; ++k) {
    s.show(k);
    PngOutput::capture();
  }
  EXPECT_EQ(PngOutput::counter(), 12);
  EXPECT_EQ(PngOutput::getTimer(), 200);  // 12 frames at 60 per second
  EXPECT_EQ(PngOutput::save(), 12);
  EXPECT_FALSE(PngOutput::recording());
  EXPECT_EQ(PngOutput::fileName(11), "00011.png");
  const QString dir = QString::fromStdString(folder);
  EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 12);
  QImage last(dir + "/00011.png");
  ASSERT_FALSE(last.isNull());
  EXPECT_EQ(last.size(), QSize(64, 48));
  EXPECT_EQ(last.pixel(10, 10) & 0xFFFFFF, NumberedStage::colorOf(11));
  EXPECT_FALSE(QFile::exists(dir + "/00012.png"));
}

TEST(PngOutput, AFrameLikeTheOneBeforeIsWrittenAsACopyOfIt) {
  QTemporaryDir tmp;
  NumberedStage s(48, 32);
  ASSERT_TRUE(PngOutput::init(s.stage, tmp.path().toStdString()));
  // Runs of 1, 5 and 30 equal frames, and back to the first picture.
  const int shown[] = {0, 1, 1, 1, 1, 1, 2};
  for (int v : shown) {
    s.show(v);
    PngOutput::capture();
  }
  for (int k = 0; k < 30; ++k) {
    s.show(3);
    PngOutput::capture();
  }
  // Frame 37 repeats the picture of frame 0 but not that of frame 36, so a copy of the frame just
  // before would show here as the wrong colour.
  s.show(0);
  PngOutput::capture();
  ASSERT_EQ(PngOutput::save(), 38);
  // An unreadable file gives an empty array, and two of those compare equal. The colour checks on
  // frames 1 and 36 rule that out for both runs.
  auto bytes = [&](int frame) {
    QFile f(tmp.path() + "/" + QString::fromStdString(PngOutput::fileName(frame)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  for (int k = 0; k < 7; ++k)
    EXPECT_EQ(centreColor(tmp.path() + "/" + QString::fromStdString(PngOutput::fileName(k))),
              NumberedStage::colorOf(shown[k]))
        << k;
  for (int k = 2; k <= 5; ++k) EXPECT_EQ(bytes(k), bytes(1)) << k;
  for (int k = 8; k < 37; ++k) EXPECT_EQ(bytes(k), bytes(7)) << k;
  EXPECT_EQ(centreColor(tmp.path() + "/00036.png"), NumberedStage::colorOf(3));
  EXPECT_EQ(centreColor(tmp.path() + "/00037.png"), NumberedStage::colorOf(0));
}

TEST(PngOutput, OutputWritesTheFrameOfTheCounterAtOnce) {
  QTemporaryDir tmp;
  NumberedStage s(32, 32);
  ASSERT_TRUE(PngOutput::init(s.stage, tmp.path().toStdString()));
  s.show(7);
  PngOutput::output();
  // Read before save() is called, so the file must be complete when output() returns.
  EXPECT_EQ(centreColor(tmp.path() + "/00000.png"), NumberedStage::colorOf(7));
  EXPECT_EQ(PngOutput::counter(), 1);
  // Ends the recording while the stage and the folder still exist; the recorder's state is shared
  // by all tests of the process.
  PngOutput::save();
}

TEST(PngOutput, AFolderThatCannotBeMadeIsRefusedWithAReason) {
  QTemporaryDir tmp;
  // A plain file stands where the path needs a folder, so making the folder fails whatever rights
  // the user has.
  QFile blocker(tmp.path() + "/file");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  NumberedStage s(16, 16);
  EXPECT_FALSE(PngOutput::init(s.stage, (tmp.path() + "/file/frames").toStdString()));
  EXPECT_FALSE(PngOutput::recording());
  EXPECT_NE(PngOutput::error().find("file/frames"), std::string::npos);
  PngOutput::capture();  // nothing to record into: no effect
  EXPECT_EQ(PngOutput::save(), 0);
}

TEST(PngOutput, SixHundredFullHdFramesAreAllWrittenInOrderInFlatMemory) {
  QTemporaryDir tmp;
  NumberedStage s(1920, 1080);
  ASSERT_TRUE(PngOutput::init(s.stage, tmp.path().toStdString()));
  const long before = residentKb();
  long peak = before;
  for (int k = 0; k < 600; ++k) {
    s.show(k);
    PngOutput::capture();
    // Sampled after each capture, as frames waiting to be written may be gone again by the time
    // save() returns. A frame is about 8,100 kB, so the limit below leaves room for some 31 of
    // them.
    peak = std::max(peak, residentKb());
  }
  ASSERT_EQ(PngOutput::save(), 600);
  // Kept in memory, the frames would take 600 x 8 MB.
  EXPECT_LT(peak - before, 250 * 1024) << "resident growth in kB";
  // Sorting by name is sorting by frame, because the numbers are padded with zeros to five digits.
  const QStringList files = QDir(tmp.path()).entryList(QDir::Files, QDir::Name);
  ASSERT_EQ(files.size(), 600);
  for (int k = 0; k < 600; ++k) ASSERT_EQ(files[k].toStdString(), PngOutput::fileName(k));
  // Every file decodes to its own frame; decoded on all cores, it takes a fraction of the time.
  std::vector<std::uint32_t> colors(600);
  std::vector<std::thread> decoders;
  // hardware_concurrency() may return 0 when the count is unknown; a step of 0 would start no
  // thread and leave every colour unset.
  const int n = std::max(1u, std::thread::hardware_concurrency());
  for (int t = 0; t < n; ++t)
    decoders.emplace_back([&, t] {
      // Thread t takes every n-th file: with n = 8, thread 3 reads 3, 11, 19 and so on. No element
      // is written by two threads and the vector never grows, so no lock is needed.
      for (int k = t; k < 600; k += n) colors[k] = centreColor(tmp.path() + "/" + files[k]);
    });
  for (auto& d : decoders) d.join();
  for (int k = 0; k < 600; ++k) ASSERT_EQ(colors[k], NumberedStage::colorOf(k)) << k;
}
