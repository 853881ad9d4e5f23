/*
 * Hands each address to the stored callable if one is set, else to the desktop's handler; the
 * callable is a static built on first use.
 */
#include "platform/Navigate.h"

#include <QDesktopServices>
#include <QUrl>

namespace paxu {

namespace {
std::function<void(const std::string&)>& opener() {
  static std::function<void(const std::string&)> f;
  return f;
}
}  // namespace

void navigateToURL(const std::string& url) {
  if (opener()) {
    opener()(url);
    return;
  }
  QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

void setUrlOpener(std::function<void(const std::string&)> f) { opener() = std::move(f); }

}  // namespace paxu
