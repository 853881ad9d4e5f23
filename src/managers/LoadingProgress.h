#pragma once

namespace paxu {

// What the file manager drives on the registered loading indicator while a file is read.
class LoadingProgress {
 public:
  virtual ~LoadingProgress() = default;
  virtual void progress(double percentage) = 0;
};

}  // namespace paxu
