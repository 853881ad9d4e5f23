#pragma once
// Opens what the reader picked without letting go of what is open: chooses the page source by
// what the path is (an archive, a folder or an image, an archive downloaded whole, an archive
// streamed from the server), starts its open at the remembered page, passes its progress to
// the loading indicator, and once the source reports that a page of it decodes, hands over
// what was opened. A failed open is named on screen and changes nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/EventDispatcher.h"

namespace paxu {

class ByteSource;
class PageSink;
class PageSource;
class ReadingHistory;
class RemotePageClient;

class FileOpener {
 public:
  // What a successful open brings.
  struct Opened {
    std::string path, server;
    bool streamed = false;  // pages come one by one from the server
    std::uint32_t fileSize = 0;
    // A source made for this open alone (a remote stream), and its protocol client.
    std::shared_ptr<PageSource> owned;
    RemotePageClient* client = nullptr;
  };

  FileOpener(PageSink& sink, ReadingHistory& history);
  ~FileOpener();

  // A native path (desktop) or a document URI; an archive at `page`, or (negative) at its
  // remembered page.
  void open(const std::string& path, int page = -1);
  // A whole archive downloaded from the server, opened with the "net" history.
  void openDownloaded(const std::string& path, std::shared_ptr<const ByteSource> bytes,
                      std::uint32_t size);
  // An archive on the server at host:port, streamed page by page, at `page` (negative: its
  // remembered page in the "net" history).
  void openRemote(const std::string& host, int port, const std::string& path, int page);
  // A source made for one document alone: it becomes the current source, as the shared ones do,
  // once it reports that its open succeeded; `start` begins that open. `client` is its protocol
  // client, when its pages come from the server.
  void openSource(std::shared_ptr<PageSource> source, const std::string& path,
                  const std::string& server, const std::function<void()>& start,
                  RemotePageClient* client = nullptr);
  // The archive that open() is about to be given, read meanwhile (see FileManager).
  void readAhead(const std::string& path, double viewWidth, double viewHeight,
                 const std::string& method, const std::string& quality, int page = -1);

  bool isOpening() const { return _source != nullptr; }
  // The source says its open succeeded: what was opened, or nothing when `from` is not the
  // source being opened.
  std::optional<Opened> opened(PageSource& from);
  // The source says its open failed: the reader is told (unless `reason` is empty, which says
  // the source told the reader itself) and nothing of it stays.
  void failed(PageSource& from, const std::string& reason);

 private:
  void openArchive(const std::string& path, int page);
  void openImageFolder(const std::string& path);
  bool openDocument(const std::string& uri);
  void begin(PageSource& source, Opened opened);
  void end();
  void fail(const std::string& path, const std::string& reason);
  int openingPage(std::int32_t pages);

  PageSink& _sink;
  ReadingHistory& _history;
  PageSource* _source = nullptr;  // the source being opened
  Opened _opening;
  int _page = -1;  // the page asked for, or negative
  ListenerId _progress = 0;
  ListenerId _waiting = 0;  // the opening page is still being unpacked
  // A source made for an open that ended without success, kept until the next open: it may be
  // the one whose announcement ended it.
  std::shared_ptr<PageSource> _dropped;
};

}  // namespace paxu
