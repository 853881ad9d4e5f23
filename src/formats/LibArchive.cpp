/*
 * Reads comic archives through libarchive in passes that only go forward. Handle holds the byte
 * reader, the read position and the libarchive object, and its static callbacks feed libarchive
 * from them. Listing runs a pass of its own over all headers and notes each page's place; reading
 * walks another pass to such a place and unpacks the entry there. Both count headers in _next, so
 * the entry under the current header has place _next - 1. Errors reported by libarchive go through
 * failed, which ends the pass and turns the error text into a reason.
 */
#include "formats/LibArchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>

#include "formats/ComicInfo.h"
#include "formats/PageOrder.h"

namespace paxu {

namespace {

// Headers are read in pieces this large; the data of an entry skipped is not read at all.
constexpr std::size_t CHUNK = 32 * 1024;

// Only text is lowered, so part must be given in lower case or it cannot match.
bool contains(const std::string& text, const char* part) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return lower.find(part) != std::string::npos;
}

// The name as UTF-8: libarchive converts the names it knows the charset of; a tar written on a
// UTF-8 system holds them as they are.
// A tar made of "." names its entries "./a.jpg": the page is "a.jpg".
std::string entryName(archive_entry* e) {
  const char* utf8 = archive_entry_pathname_utf8(e);
  // Without a UTF-8 form the stored bytes are taken as they are, and without those the name is
  // empty. The size test below leaves a bare "./" alone, so stripping does not empty a name.
  std::string name = utf8 ? utf8 : archive_entry_pathname(e) ? archive_entry_pathname(e) : "";
  while (name.size() > 2 && name.compare(0, 2, "./") == 0) name.erase(0, 2);
  return name;
}

// RAR 5 numbers: 7 bits a byte, low first, the high bit saying another byte follows.
bool readVint(const std::uint8_t* p, std::size_t n, std::size_t& at, std::uint64_t& value) {
  value = 0;
  // Bytes 0x85 0x01 give 5 + (1 << 7) = 133, and at ends just past them. False means the bytes ran
  // out, or that ten of them all asked for another.
  for (int shift = 0; at < n && shift < 64; shift += 7) {
    const std::uint8_t b = p[at++];
    value |= std::uint64_t(b & 0x7F) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}

}  // namespace

// Depends on the reason alone; the detail given to the constructor stays in what().
std::string ArchiveError::message() const {
  switch (_reason) {
    case Reason::Encrypted:
      return "password-protected archives are not supported";
    case Reason::Unsupported:
      return "this archive's format version or compression method is not supported";
    case Reason::Damaged:
      break;
  }
  return "damaged or incomplete archive";
}

bool rarIsSolid(const std::uint8_t* head, std::size_t n) {
  switch (sniffArchiveKind(head, n)) {
    case ArchiveKind::Rar4:
      // Main header after the 7-byte mark: CRC (2), type 0x73 (1), flags (2); 0x0008 is solid.
      return n >= 12 && head[9] == 0x73 && (head[10] & 0x08);
    case ArchiveKind::Rar5: {
      // After the 8-byte mark: CRC32, header size, type 1 (main), header flags, the optional
      // extra and data sizes, then the archive flags, where 0x0004 is solid.
      std::size_t at = 12;
      std::uint64_t size = 0, type = 0, flags = 0, skip = 0, archiveFlags = 0;
      // The header size is read only to step over it. Bytes that end too early make readVint fail,
      // so a cut header counts as not solid.
      if (!readVint(head, n, at, size) || !readVint(head, n, at, type) || type != 1) return false;
      if (!readVint(head, n, at, flags)) return false;
      // The values read into skip are not used; reading them moves at on to the archive flags.
      if ((flags & 1) && !readVint(head, n, at, skip)) return false;
      if ((flags & 2) && !readVint(head, n, at, skip)) return false;
      return readVint(head, n, at, archiveFlags) && (archiveFlags & 4);
    }
    default:
      return false;
  }
}

// libarchive keeps the bare address of this object as its callback data, so it must not move while
// the archive is open; that is why LibArchive holds it by pointer.
struct LibArchive::Handle {
  Reader reader;
  std::uint64_t length = 0;
  std::uint64_t pos = 0;
  std::vector<std::uint8_t> buffer;
  // Lets failed tell a reader that could not deliver from archive data that is wrong.
  bool readFailed = false;
  archive* a = nullptr;

  // The body runs before the members are destroyed, so reader and buffer still exist while
  // libarchive closes.
  ~Handle() {
    if (a) archive_read_free(a);
  }

  static la_ssize_t onRead(archive*, void* self, const void** out) {
    auto& h = *static_cast<Handle*>(self);
    // The inner min keeps the subtraction from wrapping. With a length of 100000 and pos at 98304,
    // n is the last 1696 bytes; at the end it is 0, which libarchive takes as end of file.
    const std::uint64_t n = std::min<std::uint64_t>(CHUNK, h.length - std::min(h.pos, h.length));
    h.buffer.resize(std::size_t(n));
    if (n && !h.reader(h.pos, std::size_t(n), h.buffer.data())) {
      h.readFailed = true;
      return -1;
    }
    h.pos += n;
    *out = h.buffer.data();
    return la_ssize_t(n);
  }
  static la_int64_t onSeek(archive*, void* self, la_int64_t offset, int whence) {
    auto& h = *static_cast<Handle*>(self);
    std::int64_t base = whence == SEEK_CUR   ? std::int64_t(h.pos)
                        : whence == SEEK_END ? std::int64_t(h.length)
                                             : 0;
    std::int64_t to = base + offset;
    if (to < 0) return ARCHIVE_FATAL;
    // A target past the end is held at the end, and libarchive is told the position really
    // reached.
    h.pos = std::min<std::uint64_t>(std::uint64_t(to), h.length);
    return la_int64_t(h.pos);
  }
  static la_int64_t onSkip(archive*, void* self, la_int64_t request) {
    auto& h = *static_cast<Handle*>(self);
    // May report fewer bytes than requested, near the end of the file; a negative request counts
    // as 0.
    const std::uint64_t n = std::min<std::uint64_t>(std::uint64_t(std::max<la_int64_t>(request, 0)),
                                                    h.length - std::min(h.pos, h.length));
    h.pos += n;
    return la_int64_t(n);
  }
};

LibArchive::LibArchive(Reader reader, std::uint64_t length) : _h(std::make_unique<Handle>()) {
  _h->reader = std::move(reader);
  _h->length = length;
  archive* a = archive_read_new();
  if (!a) throw ArchiveError(ArchiveError::Reason::Damaged, "libarchive: out of memory");
  // Stored before anything below can throw: the destructor of LibArchive does not run for a
  // constructor that throws, but _h is still destroyed and frees the archive.
  _h->a = a;
  // Only the formats and filters named here are recognised; any other, ZIP included, makes the
  // open below fail.
  archive_read_support_format_rar(a);
  archive_read_support_format_rar5(a);
  archive_read_support_format_7zip(a);
  archive_read_support_format_tar(a);
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_bzip2(a);
  archive_read_support_filter_xz(a);
  archive_read_support_filter_zstd(a);
  archive_read_set_read_callback(a, &Handle::onRead);
  archive_read_set_seek_callback(a, &Handle::onSeek);
  archive_read_set_skip_callback(a, &Handle::onSkip);
  archive_read_set_callback_data(a, _h.get());
  if (archive_read_open1(a) != ARCHIVE_OK) failed("cannot open archive");
  // Set only after a successful open, because failed uses it to decide whether libarchive may be
  // asked about encryption.
  _opened = true;
}

// Defined here, where Handle is complete, as unique_ptr needs that to delete it.
LibArchive::~LibArchive() = default;

void LibArchive::failed(const char* doing) {
  _done = true;
  const char* why = archive_error_string(_h->a);
  const std::string detail = std::string(doing) + ": " + (why ? why : "unknown error");
  using R = ArchiveError::Reason;
  // Asked first: after a failed read, libarchive's own text says little about the cause.
  // Encryption comes before the unsupported test, so a text such as "encrypted data is not
  // supported" counts as encrypted.
  if (_h->readFailed)
    throw ArchiveError(R::Damaged, std::string(doing) + ": the file is cut short");
  // Asked only of an archive whose format was recognised: libarchive has no answer before.
  if ((_opened && archive_read_has_encrypted_entries(_h->a) > 0) || contains(detail, "encrypt") ||
      contains(detail, "password") || contains(detail, "passphrase"))
    throw ArchiveError(R::Encrypted, detail);
  if (contains(detail, "unsupported") || contains(detail, "not supported") ||
      contains(detail, "unknown compression") || contains(detail, "version"))
    throw ArchiveError(R::Unsupported, detail);
  throw ArchiveError(R::Damaged, detail);
}

bool LibArchive::nextHeader() {
  if (_done) return false;
  archive_entry* e = nullptr;
  const int r = archive_read_next_header(_h->a, &e);
  if (r == ARCHIVE_EOF) {
    _done = true;
    return false;
  }
  // ARCHIVE_WARN still leaves a usable entry, so only results below it end the pass.
  if (r < ARCHIVE_WARN) failed("cannot read an entry's header");
  ++_next;
  return true;
}

// Appends to out and does not clear it, which is what lets an interrupted read go on where it
// stopped. The interrupt is asked before each piece, the first included.
bool LibArchive::readData(std::vector<std::uint8_t>& out, const Interrupt& interrupt) {
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    if (interrupt && interrupt()) {
      _inData = true;
      return false;
    }
    const la_ssize_t n = archive_read_data(_h->a, chunk, sizeof chunk);
    if (n == 0) {
      _inData = false;
      return true;
    }
    if (n < 0) failed("cannot unpack an entry");
    if (out.size() + std::size_t(n) > MAX_ENTRY_BYTES)
      throw ArchiveError(ArchiveError::Reason::Damaged, "an entry is too large for a page image");
    out.insert(out.end(), chunk, chunk + n);
  }
}

bool LibArchive::read(int place, std::vector<std::uint8_t>& out, const Interrupt& interrupt) {
  // After place 4 is read _next is 5. If that read was interrupted, asking for 4 again continues
  // it, while asking for 7 reads three more headers and starts afresh.
  if (_inData && place == _next - 1) return readData(out, interrupt);
  if (place < _next)
    throw ArchiveError(ArchiveError::Reason::Damaged, "entry already passed on this pass");
  _inData = false;  // the rest of an interrupted entry is passed over with its header
  // On a pass already done nextHeader returns false at once, so this throws instead of touching
  // the archive again.
  while (_next <= place)
    if (!nextHeader())
      throw ArchiveError(ArchiveError::Reason::Damaged, "the archive ends before the entry");
  out.clear();
  return readData(out, interrupt);
}

ArchiveListing LibArchive::list(const Reader& reader, std::uint64_t length) {
  ArchiveListing listing;
  std::uint8_t head[ARCHIVE_SNIFF_BYTES] = {};
  const std::size_t n = std::size_t(std::min<std::uint64_t>(length, sizeof head));
  if (!reader(0, n, head)) throw ArchiveError(ArchiveError::Reason::Damaged, "cannot read");
  listing.kind = sniffArchiveKind(head, n);
  // 7z and compressed tar are treated as solid without looking at their headers; only RAR is asked
  // for its flag, and a plain tar is not solid.
  listing.solid = listing.kind == ArchiveKind::SevenZip ||
                  listing.kind == ArchiveKind::Compressed || rarIsSolid(head, n);
  LibArchive pass(reader, length);
  archive* a = pass._h->a;
  bool encrypted = false;
  for (;;) {
    archive_entry* e = nullptr;
    const int r = archive_read_next_header(a, &e);
    if (r == ARCHIVE_EOF) break;
    if (r < ARCHIVE_WARN) pass.failed("cannot list the archive");
    // Counted before any entry is filtered out, directories included, so that places agree with
    // the count read keeps.
    const int place = pass._next++;
    if (archive_entry_filetype(e) != AE_IFREG) continue;
    const std::string name = entryName(e);
    const std::uint64_t size =
        archive_entry_size_is_set(e) ? std::uint64_t(archive_entry_size(e)) : 0;
    // Only noted here; the listing is refused after the loop, even if a single file is encrypted.
    if (archive_entry_is_encrypted(e)) encrypted = true;
    // The first match wins; a later one goes on to the page name test like any other entry.
    if (listing.comicInfo < 0 && isComicInfoName(name)) {
      listing.comicInfo = place;
      listing.comicInfoSize = size;
      if ((!listing.solid || listing.pages.empty()) && size <= MAX_COMIC_INFO_BYTES) {
        std::vector<std::uint8_t> text;
        try {
          // The pass already stands on this entry's header, so its data is read directly. The
          // listing takes the text only once all of it has been unpacked.
          pass.readData(text);
          listing.comicInfoText.assign(text.begin(), text.end());
          listing.comicInfoRead = true;
        } catch (const ArchiveError&) {
          // An unreadable ComicInfo.xml is no metadata; the pages may still open.
          pass._done = false;
        }
      }
      continue;
    }
    if (!ZFile::isPageName(name)) continue;
    // An entry whose size is not stated stays in the list, with size 0.
    if (archive_entry_size_is_set(e) && size == 0) continue;  // an empty page is no page
    PageEntry p;
    p.id = name;
    p.position = std::uint32_t(place);
    p.size = std::uint32_t(std::min<std::uint64_t>(size, UINT32_MAX));
    listing.pages.push_back(std::move(p));
  }
  listing.entries = pass._next;
  if (encrypted) {
    // Pages in the clear beside encrypted ones are rare; the reader is told what stops most.
    throw ArchiveError(ArchiveError::Reason::Encrypted, "the archive has encrypted entries");
  }
  // Changes the order of the list only; position still holds the stored place that read needs.
  sortPageEntries(listing.pages);
  return listing;
}

}  // namespace paxu
