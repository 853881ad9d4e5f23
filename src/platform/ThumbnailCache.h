#pragma once
// Thumbnails on the disk. Covers of whole files go where the desktop keeps them, so that file
// managers and the reader share them: $XDG_CACHE_HOME/thumbnails/normal|large|x-large|xx-large/,
// named by the MD5 of the file's URI, a PNG carrying Thumb::URI and Thumb::MTime. A thumbnail
// whose MTime is not the file's is stale and is not returned. Pages inside an archive are no
// files of their own, so their thumbnails stay in the reader's own folder
// ($XDG_CACHE_HOME/paxu/pages/), keyed by the file's URI, its modification time and the page.
// A cache that cannot be written costs only the thumbnails: nothing fails for it.
#include <QImage>
#include <cstdint>
#include <optional>
#include <string>

namespace paxu {

class ThumbnailCache {
 public:
  ThumbnailCache() = delete;

  // The desktop's sizes: the longer side of a thumbnail in the folder of that name.
  static constexpr int NORMAL = 128;
  static constexpr int LARGE = 256;
  static constexpr int X_LARGE = 512;
  static constexpr int XX_LARGE = 1024;

  // What identifies a file's thumbnails: its URI and modification time (whole seconds).
  struct Stamp {
    std::string uri;
    std::int64_t mtime = 0;
    std::int64_t size = 0;
  };
  // The stamp of an existing file; none for a file that is not there.
  static std::optional<Stamp> stampOf(const std::string& path);

  // file:///... with the path's bytes escaped as the desktop's own libraries escape them.
  static std::string fileUri(const std::string& absolutePath);
  static std::string md5Hex(const std::string& text);

  // $XDG_CACHE_HOME, else ~/.cache.
  static std::string cacheHome();
  // The folder name for thumbnails of at most `size` pixels ("normal" up to 128, "large" up to
  // 256, "x-large" up to 512, "xx-large" above).
  static const char* folderName(int size);
  // The smallest desktop size at least `size`.
  static int desktopSize(int size);
  static std::string coverPath(const std::string& uri, int size);
  static std::string pagePath(const Stamp& stamp, int page, int size);

  // A cover still true to the file, of the desktop size for `size`; null when there is none,
  // it is stale, or it cannot be read.
  static QImage lookupCover(const std::string& path, int size);
  // Writes a cover (scaled down to the desktop size when larger); false when it could not.
  static bool storeCover(const std::string& path, const QImage& image, int size);
  static QImage lookupPage(const std::string& path, int page, int size);
  static bool storePage(const std::string& path, int page, const QImage& image, int size);

  // The same with a stamp known already (one stat per file, not per page).
  static QImage lookupPage(const Stamp& stamp, int page, int size);
  static bool storePage(const Stamp& stamp, int page, const QImage& image, int size);

  // Reads a thumbnail file; null unless its Thumb::URI and Thumb::MTime are the stamp's.
  static QImage readStamped(const std::string& file, const Stamp& stamp);
  // Writes it with the stamp's Thumb:: texts, through a temporary file renamed into place (a
  // reader never sees half a PNG), readable by the user alone; folders are made as needed.
  static bool writeStamped(const std::string& file, const QImage& image, const Stamp& stamp);

  // Scaled down, aspect kept, so that its longer side is at most `size`; never scaled up.
  static QImage fitInto(const QImage& image, int size);
};

}  // namespace paxu
