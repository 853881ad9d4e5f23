// Folder pages are listed by the names the file system holds, which need not be text: every
// listed page must be a file of the folder, and every image name made must be listed.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "comic/JpegImage.h"
#include "platform/Diagnostics.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  return 0;
}

// The input is up to 16 names separated by NUL; '/' becomes '_', and each gets ".png".
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QTemporaryDir tmp;
  const std::string folder = tmp.path().toStdString();
  std::set<std::string> made;
  std::string name;
  auto make = [&] {
    if (made.size() >= 16) return;
    std::replace(name.begin(), name.end(), '/', '_');
    if (name.size() > 200) name.resize(200);
    const std::string file = name + ".png";
    const std::string path = folder + "/" + file;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      ::close(fd);
      if (file[0] != '.') made.insert(path);
    }
    name.clear();
  };
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      make();
    else
      name.push_back(char(data[i]));
  }
  make();
  paxu::JpegImage& source = paxu::JpegImage::getInstance();
  source.analyze(folder);
  const auto& pages = source.pageList();
  const bool listedAsMade =
      made.empty() || std::set<std::string>(pages.begin(), pages.end()) == made;
  // Removed by their bytes: Qt could not name some of them.
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(dir))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        ::unlink((folder + "/" + e->d_name).c_str());
    ::closedir(dir);
  }
  if (!listedAsMade) __builtin_trap();
  return 0;
}
