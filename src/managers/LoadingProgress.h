#pragma once
#include <cstdint>

namespace paxu {

// What the file manager drives on the registered loading indicator while a file is read.
class LoadingProgress {
 public:
  virtual ~LoadingProgress() = default;
  virtual void progress(double percentage) = 0;
  // The total bytes of a download; from then on the figure reads in megabytes.
  virtual void setByteSize(std::uint32_t bytes) = 0;
};

}  // namespace paxu
