#pragma once
// A page sink for testing a page source alone: it holds the decoded page and lets the source
// announce it, as the file manager does, without anything that follows a page.
#include "comic/PageSource.h"

namespace paxu::pagetest {

struct TestSink : PageSink {
  CurrentPage page;
  int delivered = 0;
  int lastIndex = -1;
  CurrentPage& currentPage() override { return page; }
  void pageDecoded(PageSource& from, int index, BitmapDataPtr bitmap) override {
    ++delivered;
    lastIndex = index;
    page.show(index, std::move(bitmap));
    from.announcePageLoaded();
  }
};

}  // namespace paxu::pagetest
