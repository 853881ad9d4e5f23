/*
 * Translates an end-of-comic choice to and from its stored name, steps it to the next one and
 * words its captions. It also finds the file beside a given comic, listing the folder afresh on
 * each call, so nothing is cached between turns.
 */
#include "managers/EndOfComic.h"

#include <QDir>
#include <QFileInfo>

#include "formats/ShelfOrder.h"

namespace paxu {

const char* EndOfComic::name(Choice c) {
  switch (c) {
    case Choice::Stop:
      return STOP;
    case Choice::Next:
      return NEXT;
    case Choice::Wrap:
      break;
  }
  // Wrap leaves the switch to land here, so a value outside the enum also gets a valid name.
  return WRAP;
}

std::optional<EndOfComic::Choice> EndOfComic::named(const std::string& name) {
  if (name == WRAP) return Choice::Wrap;
  if (name == STOP) return Choice::Stop;
  if (name == NEXT) return Choice::Next;
  // The match is exact and case-sensitive: "Wrap" gives nothing, and the fallback is left to the
  // caller.
  return std::nullopt;
}

EndOfComic::Choice EndOfComic::after(Choice c) {
  switch (c) {
    case Choice::Wrap:
      return Choice::Stop;
    case Choice::Stop:
      return Choice::Next;
    case Choice::Next:
      break;
  }
  return Choice::Wrap;
}

std::string EndOfComic::captionFor(Choice c) {
  switch (c) {
    case Choice::Stop:
      return "At the end: stop";
    case Choice::Next:
      return "At the end: next comic of the folder";
    case Choice::Wrap:
      break;
  }
  return "At the end: back to the first page";
}

std::string EndOfComic::intoCaption(const std::string& name, bool forward) {
  return std::string(forward ? "next: " : "previous: ") + name;
}

std::string EndOfComic::neighbour(const std::string& path, bool forward) {
  const QFileInfo info(QString::fromStdString(path));
  const QDir folder = info.absoluteDir();
  // FileManager::reachEnd takes the empty result as the folder's end and opens nothing.
  if (!folder.exists()) return {};
  std::vector<std::string> names;
  // Hidden files are no part of the shelf, as in the library.
  for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Readable))
    names.push_back(entry.fileName().toStdString());
  const std::optional<std::string> next =
      shelfNeighbour(std::move(names), info.fileName().toStdString(), forward);
  // The neighbour comes back as a bare name, so it is joined to the absolute folder: "b.cbz"
  // beside "/c/a.cbz" becomes "/c/b.cbz".
  return next ? folder.filePath(QString::fromStdString(*next)).toStdString() : std::string();
}

}  // namespace paxu
