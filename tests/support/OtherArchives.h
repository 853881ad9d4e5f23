#pragma once
// Archives of the kinds besides ZIP, made for the tests: RAR 4 and 5 by small writers of our own
// (stored entries only), 7z and tar by the tools people make them with, PDFs by img2pdf and
// qpdf.
#include <libdeflate.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/ZipBuilder.h"

namespace paxu::archivetest {

using ziptest::Bytes;

// RAR 5 with stored entries.
class Rar5Writer {
 public:
  struct Entry {
    std::string name;
    Bytes data;
    bool directory = false;
  };
  // Marks the archive solid (what follows the first entry goes on from the one before): only
  // for archives whose reader is to take it as such, stored entries are never solid in fact.
  bool solid = false;
  std::vector<Entry> entries;

  void add(std::string name, Bytes data) { entries.push_back({std::move(name), std::move(data)}); }

  Bytes build() const {
    Bytes out;
    start(out, solid);
    bool first = true;
    for (const Entry& e : entries) entry(out, e, solid && !std::exchange(first, false));
    end(out);
    return out;
  }

  // The same in pieces, for archives too large to hold whole: the mark and main header, each
  // entry (goesOn: in a solid archive every entry but the first goes on from the one before),
  // the end header.
  static void start(Bytes& out, bool solid) {
    const Bytes mark = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
    out.insert(out.end(), mark.begin(), mark.end());
    Bytes main;
    vint(main, 1);              // main archive header
    vint(main, 0);              // no extra area, no data
    vint(main, solid ? 4 : 0);  // archive flags
    block(out, main);
  }
  static void entry(Bytes& out, const Entry& e, bool goesOn) {
    Bytes h;
    vint(h, 2);  // file header
    vint(h, 2);  // a data area follows
    vint(h, e.data.size());
    vint(h, (e.directory ? 1 : 0) | 4);  // CRC32 present
    vint(h, e.data.size());
    vint(h, e.directory ? 0x41ED : 0x81A4);  // attributes (Unix mode)
    const std::uint32_t crc = std::uint32_t(libdeflate_crc32(0, e.data.data(), e.data.size()));
    for (int i = 0; i < 4; ++i) h.push_back(std::uint8_t(crc >> (8 * i)));
    vint(h, goesOn ? 0x40 : 0);  // method 0: stored
    vint(h, 1);                  // Unix
    vint(h, e.name.size());
    h.insert(h.end(), e.name.begin(), e.name.end());
    block(out, h);
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  static void end(Bytes& out) {
    Bytes h;
    vint(h, 5);
    vint(h, 0);
    vint(h, 0);
    block(out, h);
  }

 private:
  static void vint(Bytes& b, std::uint64_t v) {
    do {
      std::uint8_t byte = v & 0x7F;
      v >>= 7;
      if (v) byte |= 0x80;
      b.push_back(byte);
    } while (v);
  }
  // CRC32 of the header size and header, the size, the header.
  static void block(Bytes& out, const Bytes& header) {
    Bytes sized;
    vint(sized, header.size());
    sized.insert(sized.end(), header.begin(), header.end());
    const std::uint32_t crc = std::uint32_t(libdeflate_crc32(0, sized.data(), sized.size()));
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(crc >> (8 * i)));
    out.insert(out.end(), sized.begin(), sized.end());
  }
};

// RAR 4 with stored entries (method 0x30), names as UTF-8 with the Unicode flag.
class Rar4Writer {
 public:
  struct Entry {
    std::string name;
    Bytes data;
    bool directory = false;
  };
  bool solid = false;  // the archive header's solid mark only, as in Rar5Writer
  bool encryptedHeaders = false;  // the archive header says its headers are encrypted
  std::uint8_t method = 0x30;     // written into every entry; the data stays stored
  std::vector<Entry> entries;

  void add(std::string name, Bytes data) { entries.push_back({std::move(name), std::move(data)}); }

  Bytes build() const {
    Bytes out = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    Bytes main;
    le(main, 0, 2);  // reserved
    le(main, 0, 4);
    block(out, 0x73, std::uint16_t((solid ? 0x0008 : 0) | (encryptedHeaders ? 0x0080 : 0)), main);
    for (const Entry& e : entries) {
      Bytes h;
      le(h, e.data.size(), 4);  // packed size
      le(h, e.data.size(), 4);  // unpacked size
      h.push_back(3);           // Unix
      le(h, libdeflate_crc32(0, e.data.data(), e.data.size()), 4);
      le(h, 0x5A210000, 4);  // DOS time
      h.push_back(20);       // version needed: 2.0
      h.push_back(method);
      le(h, e.name.size(), 2);
      le(h, e.directory ? 0x41ED : 0x81A4, 4);
      h.insert(h.end(), e.name.begin(), e.name.end());
      // A data area follows, the name is Unicode, a folder is all dictionary bits.
      const std::uint16_t flags = std::uint16_t(0x8000 | 0x0200 | (e.directory ? 0x00E0 : 0));
      block(out, 0x74, flags, h);
      out.insert(out.end(), e.data.begin(), e.data.end());
    }
    block(out, 0x7B, 0x4000, {});
    return out;
  }

 private:
  static void le(Bytes& b, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
  }
  // The low half of the CRC32 of type, flags, size and the rest, then those.
  static void block(Bytes& out, std::uint8_t type, std::uint16_t flags, const Bytes& rest) {
    Bytes h = {type};
    le(h, flags, 2);
    le(h, 7 + rest.size(), 2);
    h.insert(h.end(), rest.begin(), rest.end());
    le(out, libdeflate_crc32(0, h.data(), h.size()) & 0xFFFF, 2);
    out.insert(out.end(), h.begin(), h.end());
  }
};

// The first of these tools found on the PATH, "" when none is.
inline QString tool(const QStringList& names) {
  for (const QString& n : names)
    if (QString p = QStandardPaths::findExecutable(n); !p.isEmpty()) return p;
  return {};
}
inline QString sevenZip() { return tool({"7zz", "7z", "7za"}); }

// Runs a tool in `dir`; its output on failure.
inline std::string run(const QString& program, const QStringList& args, const QString& dir) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(program, args);
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return (program + " " + args.join(' ') + ": ").toStdString() +
           (p.readAllStandardError() + p.readAllStandardOutput()).toStdString() + " (failed)";
  return {};
}

inline void writeBytes(const QString& path, const Bytes& b) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(reinterpret_cast<const char*>(b.data()), qint64(b.size()));
}

inline Bytes readBytes(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  const QByteArray a = f.readAll();
  return Bytes(a.begin(), a.end());
}

}  // namespace paxu::archivetest
