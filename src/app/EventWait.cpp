/*
 * Turns a nested Qt event loop until a single-shot deadline or a 2 ms poll of done() ends it.
 */
#include "app/EventWait.h"

#include <QEventLoop>
#include <QTimer>

namespace paxu {

void runEventsFor(int ms, const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer timeout;
  timeout.setSingleShot(true);
  QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
  timeout.start(ms);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(2);
  // A condition that already holds returns without entering the loop.
  if (!done()) loop.exec();
}

}  // namespace paxu
