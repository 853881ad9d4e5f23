#pragma once
// Headless recording: the stage is drawn into numbered PNG frames while animation time moves
// one frame at a time, so the video runs at the stage's frame rate however slowly this machine
// draws and encodes.
#include <QString>

namespace paxu {

class Stage;

// Records ms of animation time into folder; prints the number of frames written. Returns the
// process exit code.
int runRecord(Stage& stage, const QString& folder, int ms);

}  // namespace paxu
