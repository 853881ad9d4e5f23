#pragma once
// Archives made at test time by Info-ZIP's zip, the tool most CBZ files come from: the pages are
// written to a fresh folder and zipped there with the options given.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace paxu::testsupport {

struct InfoZipPage {
  std::string name;  // may hold folders: "d/003.png"
  std::vector<std::uint8_t> bytes;
};

// A folder that is removed with its contents when the object goes.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string t = (std::filesystem::temp_directory_path() / "paxu-zip-XXXXXX").string();
    if (::mkdtemp(t.data())) _path = t;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!_path.empty()) std::filesystem::remove_all(_path, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return _path; }

 private:
  std::filesystem::path _path;
};

// Zips the pages into folder/archive with `zip -q OPTIONS`; the archive's bytes, or none when
// zip failed (it is in scripts/setup).
inline std::vector<std::uint8_t> infoZip(const std::filesystem::path& folder,
                                         const std::string& archive,
                                         const std::vector<InfoZipPage>& pages,
                                         const std::string& options) {
  const std::filesystem::path content = folder / (archive + ".content");
  std::string names;
  for (const InfoZipPage& p : pages) {
    const std::filesystem::path file = content / p.name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(p.bytes.data()), std::streamsize(p.bytes.size()));
    names += " '" + p.name + "'";
  }
  const std::filesystem::path out = folder / archive;
  const std::string command = "cd '" + content.string() + "' && zip -q -X " + options + " '" +
                              out.string() + "'" + names;
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(out, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace paxu::testsupport
