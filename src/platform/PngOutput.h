#pragma once
// Records the whole display frame by frame as numbered PNG files (00000.png, 00001.png, ...).
//
// A captured frame is drawn on the event thread into one of a few reusable buffers and written
// by worker threads while recording goes on. When every buffer is waiting to be written the
// next capture waits for one: memory stays flat whatever the length of the recording, and no
// frame is dropped. Files are named by their frame number, so their order is the capture order.
#include <string>

namespace paxu {

class Stage;

class PngOutput {
 public:
  PngOutput() = delete;

  // Starts a recording of root into folder (made if missing): counter 0, the frame bitmap of
  // the display's size. Ends a recording still running first. False, with the reason in
  // error(), when the folder cannot be made.
  static bool init(Stage& root, const std::string& folder);
  // Draws the display (on black, as the window does) into a frame and hands it to the
  // writers; counter + 1.
  static void capture();
  // Waits until every captured frame is written and ends the recording. Returns the frames
  // written (fewer than captured only after a write failure, see error()).
  static int save();
  // Waits until every frame captured so far is written; the recording goes on.
  static void flush();
  // Draws the display and writes it at once as the file of the counter; counter + 1.
  static void output();
  // The recorded time in milliseconds at the display's frame rate.
  static int getTimer();

  static bool recording();
  static int counter();
  static const std::string& folder();
  // The first write failure of the current or last recording, or empty.
  static std::string error();

  // "00011.png" for frame 11.
  static std::string fileName(int frame);
  // Where frames go unless told otherwise: <videos>/paxu/<date-time>/.
  static std::string defaultFolder();

  // Frame buffers in flight at most, for the memory bound; set before init.
  static int queueFrames();
};

}  // namespace paxu
