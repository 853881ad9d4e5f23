// Thumbnails on the disk, checked against the desktop's rules: where a file's thumbnail goes,
// what it must carry, when it no longer counts, and a cache that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <map>
#include <string>

#include "platform/ThumbnailCache.h"

namespace paxu {
namespace {

// The cache of these tests lives in a folder of their own.
class CacheHome {
 public:
  explicit CacheHome(const QString& dir) : _before(qgetenv("XDG_CACHE_HOME")) {
    qputenv("XDG_CACHE_HOME", dir.toUtf8());
  }
  ~CacheHome() { qputenv("XDG_CACHE_HOME", _before); }

 private:
  QByteArray _before;
};

// The text chunks of a PNG file, by kind and key.
std::map<std::string, std::string> textChunks(const std::string& file, std::string* kinds) {
  QFile f(QString::fromStdString(file));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray d = f.readAll();
  std::map<std::string, std::string> out;
  for (qsizetype i = 8; i + 12 <= d.size();) {
    const auto n = qsizetype((quint8(d[i]) << 24) | (quint8(d[i + 1]) << 16) |
                             (quint8(d[i + 2]) << 8) | quint8(d[i + 3]));
    const QByteArray type = d.mid(i + 4, 4);
    if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
      *kinds += type.toStdString() + " ";
      const QByteArray body = d.mid(i + 8, n);
      const auto zero = body.indexOf('\0');
      out[body.left(zero).toStdString()] = body.mid(zero + 1).toStdString();
    }
    i += 12 + n;
  }
  return out;
}

std::string writeFile(const QTemporaryDir& dir, const char* name) {
  const std::string path = dir.filePath(name).toStdString();
  QFile f(QString::fromStdString(path));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not really a comic");
  return path;
}

void setMtime(const std::string& path, time_t t) {
  utimbuf times{t, t};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

QImage page(int w, int h, QRgb color) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(color);
  return img;
}

TEST(ThumbnailCache, NamesFollowTheDesktopRules) {
  // The desktop's own example, and paths with what a URI must escape.
  EXPECT_EQ(ThumbnailCache::md5Hex("file:///home/jens/photos/me.png"),
            "c6ee772d9e49320e97ec29a7eb5b1697");
  const struct {
    const char* path;
    const char* uri;
  } uris[] = {
      {"/home/jens/photos/me.png", "file:///home/jens/photos/me.png"},
      {"/tmp/a b/c#1.cbz", "file:///tmp/a%20b/c%231.cbz"},
      {"/tmp/\xC3\xBC;%?.cbz", "file:///tmp/%C3%BC%3B%25%3F.cbz"},
      {"/tmp/(vol 1)+[x],y=z&$@:!~*'.cbr", "file:///tmp/(vol%201)+%5Bx%5D,y=z&$@:!~*'.cbr"},
  };
  for (const auto& c : uris) EXPECT_EQ(ThumbnailCache::fileUri(c.path), c.uri) << c.path;

  QTemporaryDir home;
  CacheHome cache(home.path());
  const std::string root = home.path().toStdString() + "/thumbnails/";
  const std::string md5 = "c6ee772d9e49320e97ec29a7eb5b1697";
  EXPECT_EQ(ThumbnailCache::coverPath("file:///home/jens/photos/me.png", 128),
            root + "normal/" + md5 + ".png");
  EXPECT_EQ(ThumbnailCache::coverPath("file:///home/jens/photos/me.png", 200),
            root + "large/" + md5 + ".png");
  EXPECT_EQ(ThumbnailCache::coverPath("file:///home/jens/photos/me.png", 512),
            root + "x-large/" + md5 + ".png");
  // Without XDG_CACHE_HOME (or with a relative one) the cache is ~/.cache.
  qputenv("XDG_CACHE_HOME", "relative/cache");
  EXPECT_EQ(ThumbnailCache::cacheHome(), QDir::homePath().toStdString() + "/.cache");
}

TEST(ThumbnailCache, ACoverCarriesItsFilesUriAndTimeAndIsFoundAgain) {
  QTemporaryDir dir, home;
  CacheHome cache(home.path());
  const std::string file = writeFile(dir, "My Comic #1.cbz");
  setMtime(file, 1700000000);
  ASSERT_TRUE(ThumbnailCache::storeCover(file, page(1200, 1800, qRgb(200, 10, 10)), 256));

  const std::string uri = ThumbnailCache::fileUri(file);
  const std::string thumb = ThumbnailCache::coverPath(uri, 256);
  std::string kinds;
  const auto texts = textChunks(thumb, &kinds);
  EXPECT_EQ(texts.at("Thumb::URI"), uri);
  EXPECT_EQ(texts.at("Thumb::MTime"), "1700000000");
  EXPECT_EQ(texts.at("Thumb::Size"), "18");
  // Plain text chunks, as the rules name them.
  EXPECT_EQ(kinds.find("zTXt"), std::string::npos) << kinds;
  EXPECT_EQ(kinds.find("iTXt"), std::string::npos) << kinds;
  // The user's alone, and no larger than its size, the aspect kept.
  struct stat st {};
  ASSERT_EQ(stat(thumb.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((home.path().toStdString() + "/thumbnails/large").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const QImage found = ThumbnailCache::lookupCover(file, 256);
  ASSERT_FALSE(found.isNull());
  EXPECT_EQ(found.size(), QSize(170, 256));
  EXPECT_EQ(qRed(found.pixel(80, 120)), 200);
  // Another size is another file: none yet.
  EXPECT_TRUE(ThumbnailCache::lookupCover(file, 128).isNull());
}

TEST(ThumbnailCache, AThumbnailOfAChangedFileIsStaleUntilRedone) {
  QTemporaryDir dir, home;
  CacheHome cache(home.path());
  const std::string file = writeFile(dir, "a.cbz");
  setMtime(file, 1700000000);
  ASSERT_TRUE(ThumbnailCache::storeCover(file, page(100, 150, qRgb(0, 0, 255)), 128));
  ASSERT_TRUE(ThumbnailCache::storePage(file, 3, page(100, 150, qRgb(0, 255, 0)), 256));
  ASSERT_FALSE(ThumbnailCache::lookupCover(file, 128).isNull());
  ASSERT_FALSE(ThumbnailCache::lookupPage(file, 3, 256).isNull());

  setMtime(file, 1700000060);
  EXPECT_TRUE(ThumbnailCache::lookupCover(file, 128).isNull());
  EXPECT_TRUE(ThumbnailCache::lookupPage(file, 3, 256).isNull());

  // Redone in the same place.
  ASSERT_TRUE(ThumbnailCache::storeCover(file, page(100, 150, qRgb(255, 0, 0)), 128));
  const QImage redone = ThumbnailCache::lookupCover(file, 128);
  ASSERT_FALSE(redone.isNull());
  EXPECT_EQ(qRed(redone.pixel(10, 10)), 255);
  std::string kinds;
  EXPECT_EQ(textChunks(ThumbnailCache::coverPath(ThumbnailCache::fileUri(file), 128), &kinds)
                .at("Thumb::MTime"),
            "1700000060");
  // A thumbnail that names another file does not count for this one, even in its place.
  const std::string other = writeFile(dir, "b.cbz");
  ASSERT_TRUE(QFile::copy(
      QString::fromStdString(ThumbnailCache::coverPath(ThumbnailCache::fileUri(file), 128)),
      QString::fromStdString(ThumbnailCache::coverPath(ThumbnailCache::fileUri(other), 128))));
  EXPECT_TRUE(ThumbnailCache::lookupCover(other, 128).isNull());
}

TEST(ThumbnailCache, PagesOfOneFileAreKeptApart) {
  QTemporaryDir dir, home;
  CacheHome cache(home.path());
  const std::string file = writeFile(dir, "pages.cbz");
  for (int p = 0; p < 3; ++p)
    ASSERT_TRUE(ThumbnailCache::storePage(file, p, page(90, 120, qRgb(p * 100, 0, 0)), 256));
  for (int p = 0; p < 3; ++p) {
    const QImage img = ThumbnailCache::lookupPage(file, p, 256);
    ASSERT_FALSE(img.isNull()) << p;
    EXPECT_EQ(qRed(img.pixel(5, 5)), p * 100) << p;
  }
  EXPECT_TRUE(ThumbnailCache::lookupPage(file, 3, 256).isNull());
  // Page thumbnails are the reader's own: none lands among the desktop's covers.
  EXPECT_FALSE(QDir(home.path() + "/thumbnails").exists());
  EXPECT_TRUE(QDir(home.path() + "/paxu/pages").exists());
}

TEST(ThumbnailCache, ACacheThatCannotBeWrittenCostsOnlyTheThumbnails) {
  QTemporaryDir dir, home;
  const std::string file = writeFile(dir, "a.cbz");
  // The cache folder would have to be made inside a plain file (root writes through modes).
  QFile blocker(home.filePath("cache"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  CacheHome cache(home.filePath("cache/inside"));
  EXPECT_FALSE(ThumbnailCache::storeCover(file, page(100, 150, qRgb(1, 2, 3)), 256));
  EXPECT_FALSE(ThumbnailCache::storePage(file, 0, page(100, 150, qRgb(1, 2, 3)), 256));
  EXPECT_TRUE(ThumbnailCache::lookupCover(file, 256).isNull());
  EXPECT_TRUE(ThumbnailCache::lookupPage(file, 0, 256).isNull());
  // A file that is not there has no thumbnail and gets none.
  EXPECT_FALSE(ThumbnailCache::storeCover(dir.filePath("gone.cbz").toStdString(),
                                          page(10, 10, qRgb(1, 2, 3)), 128));
}

}  // namespace
}  // namespace paxu
