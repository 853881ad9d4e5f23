#pragma once

namespace paxu {

// What the file manager needs of the remote protocol client while it streams an archive.
class RemotePageClient {
 public:
  virtual ~RemotePageClient() = default;
  virtual void sendFilePage(int page) = 0;
};

}  // namespace paxu
