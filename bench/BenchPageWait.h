#pragma once
// Shared by the source benchmarks: the time from a request to the archive source's page.
#include <QEventLoop>
#include <QTimer>
#include <functional>

#include "BenchUtil.h"
#include "comic/ZipImage.h"

namespace paxu::bench {

// Calls request, then runs the event loop until the archive source has shown a page (which may
// happen inside request), or timeoutMs has passed; returns the time that took.
inline double msToPage(const std::function<void()>& request, int timeoutMs = 30000) {
  QEventLoop loop;
  double at = 0;
  ListenerId id = ZipImage::getInstance().addEventListener(ZipImage::PAGE_LOADED, [&](Event&) {
    at = nowMs();
    loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  const double start = nowMs();
  request();
  if (at == 0) loop.exec();
  ZipImage::getInstance().removeEventListener(ZipImage::PAGE_LOADED, id);
  return at - start;
}

}  // namespace paxu::bench
