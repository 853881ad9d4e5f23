/*
 * Keeps scaled PNG thumbnails of covers and pages on disk, each carrying the URI and modification
 * time of its source file. Lookups and stores work from a Stamp, taken by stampOf or passed in,
 * which gives both the thumbnail's path and the values to compare or write. A thumbnail whose
 * stamp no longer matches counts as missing, and the next store replaces it. Covers go to the
 * desktop's shared thumbnail folders, pages to a folder of the program's own.
 */
#include "platform/ThumbnailCache.h"

#include <sys/stat.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <array>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace paxu {

namespace {

constexpr const char* URI_KEY = "Thumb::URI";
constexpr const char* MTIME_KEY = "Thumb::MTime";
constexpr const char* SIZE_KEY = "Thumb::Size";
constexpr const char* SOFTWARE = "PAXU manga Free";

// The characters a path keeps as they are in a URI, as the desktop's libraries leave them.
bool keptInUri(unsigned char c) {
  // Tests plain ASCII ranges, so the locale has no say. The kept set decides the URI and through
  // its MD5 the file name: a change here would lose sight of the thumbnails already stored.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')':
    case '/':
    case ':':
    case '@':
    case '&':
    case '=':
    case '+':
    case '$':
    case ',':
      return true;
    default:
      return false;
  }
}

// Returns the running register without the final inversion, which the caller applies. The table is
// built once, on the first call.
std::uint32_t crc32(const char* data, std::size_t n, std::uint32_t crc = 0xFFFFFFFFu) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  for (std::size_t i = 0; i < n; ++i)
    crc = table[(crc ^ std::uint8_t(data[i])) & 0xFF] ^ (crc >> 8);
  return crc;
}

void appendBigEndian(QByteArray& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.append(char((v >> shift) & 0xFF));
}

// The texts as plain tEXt chunks right after the header, as the desktop's rules ask (Qt would
// compress the longer ones into zTXt).
QByteArray withTextChunks(const QByteArray& png,
                          const std::vector<std::pair<std::string, std::string>>& texts) {
  // Comes to 33: the signature, then the chunk's length, type, 13 bytes of data and CRC. The new
  // chunks are spliced in at this offset.
  constexpr int HEADER_END = 8 + 4 + 4 + 13 + 4;  // signature, then the IHDR chunk
  if (png.size() < HEADER_END || png.mid(12, 4) != "IHDR") return {};
  QByteArray chunks;
  for (const auto& [key, value] : texts) {
    QByteArray body = "tEXt";
    body.append(key.data(), qsizetype(key.size()));
    body.append('\0');
    body.append(value.data(), qsizetype(value.size()));
    // The length field counts the data without the 4 type bytes. Key "Thumb::MTime" with value
    // "1700000000" makes a body of 4 + 12 + 1 + 10 = 27 bytes and a length of 23.
    appendBigEndian(chunks, std::uint32_t(body.size() - 4));
    chunks.append(body);
    // The CRC covers type and data but not the length; the XOR is the final inversion that crc32
    // leaves out.
    appendBigEndian(chunks, crc32(body.constData(), std::size_t(body.size())) ^ 0xFFFFFFFFu);
  }
  return png.left(HEADER_END) + chunks + png.mid(HEADER_END);
}

std::uint32_t bigEndian(const QByteArray& d, qsizetype at) {
  // Each byte goes through uint8_t first, since a signed char of 0x80 or more would spread its
  // sign over the higher bits. The caller makes sure that 4 bytes are there.
  return (std::uint32_t(std::uint8_t(d[at])) << 24) |
         (std::uint32_t(std::uint8_t(d[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(d[at + 2])) << 8) | std::uint32_t(std::uint8_t(d[at + 3]));
}

// The plain text chunks before the pixels, by key. Qt's reader cannot be asked: it takes a
// "::" in a key for the end of the key.
std::map<std::string, std::string> textsOf(const QByteArray& png) {
  std::map<std::string, std::string> texts;
  for (qsizetype at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = bigEndian(png, at);
    // The loop condition keeps the subtraction from going below zero, and comparing this way round
    // avoids an overflow of at + length. A chunk that claims more than the data holds ends the
    // walk, keeping the texts found so far.
    if (length > std::uint32_t(png.size() - at - 12)) break;
    const QByteArray type = png.mid(at + 4, 4);
    if (type == "IDAT" || type == "IEND") break;
    if (type == "tEXt") {
      const QByteArray body = png.mid(at + 8, length);
      const qsizetype zero = body.indexOf('\0');
      // A text without a separator or with an empty key is skipped; a repeated key keeps its last
      // value.
      if (zero > 0) texts[body.left(zero).toStdString()] = body.mid(zero + 1).toStdString();
    }
    // Steps over length, type, data and CRC: from the IHDR at 8 with 13 bytes of data to 33.
    at += 12 + qsizetype(length);
  }
  return texts;
}

}  // namespace

std::optional<ThumbnailCache::Stamp> ThumbnailCache::stampOf(const std::string& path) {
  struct stat st {};
  // A file that cannot be examined has no stamp, which callers turn into a missing thumbnail or a
  // failed store.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  std::string absolute = path;
  // The URI needs an absolute path, so that a file named relatively finds the same thumbnail.
  if (absolute.front() != '/')
    absolute = QFile::encodeName(QFileInfo(QFile::decodeName(path.c_str())).absoluteFilePath())
                   .toStdString();
  return Stamp{fileUri(absolute), std::int64_t(st.st_mtime), std::int64_t(st.st_size)};
}

std::string ThumbnailCache::fileUri(const std::string& absolutePath) {
  static const char* HEX = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : absolutePath) {
    if (keptInUri(c)) {
      uri += char(c);
    } else {
      uri += '%';
      uri += HEX[c >> 4];
      uri += HEX[c & 15];
    }
  }
  return uri;
}

std::string ThumbnailCache::md5Hex(const std::string& text) {
  return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

std::string ThumbnailCache::cacheHome() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // The desktop's rule: a relative value is not a cache folder.
  if (xdg && xdg[0] == '/') return xdg;
  return QDir::homePath().toStdString() + "/.cache";
}

const char* ThumbnailCache::folderName(int size) {
  if (size <= NORMAL) return "normal";
  if (size <= LARGE) return "large";
  if (size <= X_LARGE) return "x-large";
  return "xx-large";
}

// Rounds up to the same steps as folderName; the two must change together, or images would land in
// a folder of another size.
int ThumbnailCache::desktopSize(int size) {
  if (size <= NORMAL) return NORMAL;
  if (size <= LARGE) return LARGE;
  if (size <= X_LARGE) return X_LARGE;
  return XX_LARGE;
}

// The size only picks the folder, so all sizes within one step share a file, and a lookup may
// return an image larger than asked for.
std::string ThumbnailCache::coverPath(const std::string& uri, int size) {
  return cacheHome() + "/thumbnails/" + folderName(size) + "/" + md5Hex(uri) + ".png";
}

std::string ThumbnailCache::pagePath(const Stamp& stamp, int page, int size) {
  // One folder per file, so that a file changed replaces its pages' thumbnails in place.
  return cacheHome() + "/paxu/pages/" + md5Hex(stamp.uri) + "/" + std::to_string(page) + "-" +
         std::to_string(desktopSize(size)) + ".png";
}

QImage ThumbnailCache::fitInto(const QImage& image, int size) {
  // Never enlarges. An image of 1000 x 2000 fitted into 500 becomes 250 x 500.
  if (image.isNull() || (image.width() <= size && image.height() <= size)) return image;
  return image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage ThumbnailCache::readStamped(const std::string& file, const Stamp& stamp) {
  QFile f(QFile::decodeName(file.c_str()));
  if (!f.open(QIODevice::ReadOnly)) return {};
  // A thumbnail is small; anything much larger is not one of ours or the desktop's.
  if (f.size() > 16 * 1024 * 1024) return {};
  const QByteArray png = f.readAll();
  if (!png.startsWith("\x89PNG\r\n\x1a\n")) return {};
  const auto texts = textsOf(png);
  const auto uri = texts.find(URI_KEY), mtime = texts.find(MTIME_KEY);
  // The name holds only a hash of the URI, so the full URI is compared as well.
  if (uri == texts.end() || uri->second != stamp.uri || mtime == texts.end()) return {};
  // Compares for equality, not age, so a source replaced by an older copy misses too.
  if (mtime->second != std::to_string(stamp.mtime)) return {};
  return QImage::fromData(png, "png");
}

bool ThumbnailCache::writeStamped(const std::string& file, const QImage& image,
                                  const Stamp& stamp) {
  if (image.isNull()) return false;
  const QString name = QFile::decodeName(file.c_str());
  const QString folder = QFileInfo(name).absolutePath();
  if (!QDir().mkpath(folder)) return false;
  // The desktop's rule: the thumbnail folders are the user's alone.
  QFile::setPermissions(folder,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QByteArray png;
  {
    // The block ends the buffer, which writes into png, before png is rebuilt below.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Thumbnails are read far more often than written: a quick compression is enough.
    writer.setCompression(1);
    QImage plain = image;
    // Blanks the texts on a copy, so the caller's image keeps its own.
    for (const QString& key : plain.textKeys()) plain.setText(key, QString());
    if (!writer.write(plain)) return false;
  }
  std::vector<std::pair<std::string, std::string>> texts = {
      {URI_KEY, stamp.uri}, {MTIME_KEY, std::to_string(stamp.mtime)}};
  if (stamp.size > 0) texts.push_back({SIZE_KEY, std::to_string(stamp.size)});
  texts.push_back({"Software", SOFTWARE});
  png = withTextChunks(png, texts);
  if (png.isEmpty()) return false;
  // QSaveFile writes to a temporary file and renames it at commit(), so a reader finds the old
  // thumbnail or the whole new one, and a failed write leaves the old one in place.
  QSaveFile out(name);
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (out.write(png) != png.size()) {
    out.cancelWriting();
    return false;
  }
  return out.commit();
}

QImage ThumbnailCache::lookupCover(const std::string& path, int size) {
  const auto stamp = stampOf(path);
  if (!stamp) return {};
  return readStamped(coverPath(stamp->uri, size), *stamp);
}

bool ThumbnailCache::storeCover(const std::string& path, const QImage& image, int size) {
  const auto stamp = stampOf(path);
  if (!stamp) return false;
  return writeStamped(coverPath(stamp->uri, size), fitInto(image, desktopSize(size)), *stamp);
}

QImage ThumbnailCache::lookupPage(const std::string& path, int page, int size) {
  const auto stamp = stampOf(path);
  return stamp ? lookupPage(*stamp, page, size) : QImage();
}

bool ThumbnailCache::storePage(const std::string& path, int page, const QImage& image, int size) {
  const auto stamp = stampOf(path);
  return stamp && storePage(*stamp, page, image, size);
}

// Does not examine the file again, so a caller with many pages can take one stamp for all; the
// stamp must be recent for a changed file to be noticed.
QImage ThumbnailCache::lookupPage(const Stamp& stamp, int page, int size) {
  return readStamped(pagePath(stamp, page, size), stamp);
}

bool ThumbnailCache::storePage(const Stamp& stamp, int page, const QImage& image, int size) {
  return writeStamped(pagePath(stamp, page, size), fitInto(image, desktopSize(size)), stamp);
}

}  // namespace paxu
