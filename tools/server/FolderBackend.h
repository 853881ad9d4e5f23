#pragma once
// The served folder tree: read-only, confined to its root. Folders and archives are listed;
// hidden names, and anything whose real path leaves the root or passes a hidden name, are not
// there at all.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ServedArchive.h"
#include "formats/RemoteServerSession.h"

namespace paxu::server {

class FolderBackend : public remote::RemoteServerBackend {
 public:
  // root must be an existing folder; it is resolved once.
  explicit FolderBackend(const std::filesystem::path& root);
  ~FolderBackend() override;

  Kind kind(const std::vector<std::string>& parts) override;
  bool list(const std::vector<std::string>& parts, std::string_view separator,
            std::vector<std::string>& names, std::string& error) override;
  bool wholeSize(const std::vector<std::string>& parts, std::uint64_t& size,
                 std::string& error) override;
  bool openPages(const std::vector<std::string>& parts, std::int32_t& pageCount,
                 std::uint64_t& size, std::string& error) override;
  PageRead page(std::int32_t index, remote::PageBytes& bytes, std::string& error) override;

  // The real path of parts, or empty when it is missing, hidden or leads out of the root.
  std::filesystem::path resolve(const std::vector<std::string>& parts) const;
  static bool isArchiveName(const std::string& name) { return ServedArchive::servedName(name); }

 private:
  // The real path of a path below the root (symlinks resolved), or empty when it leaves the
  // root or passes a hidden name on the way.
  std::filesystem::path confine(const std::filesystem::path& p) const;
  std::filesystem::path _root;
  std::shared_ptr<const ServedArchive> _open;
};

}  // namespace paxu::server
