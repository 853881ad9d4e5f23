/*
 * Runs a callback-based catalog request to its end and returns the outcome as an exit code.
 */
#include "app/CatalogCommand.h"

#include <QCoreApplication>
#include <cstdio>

#include "managers/OpdsLibrary.h"

namespace paxu {

int runCatalogList(const QString& url) {
  int code = -1;
  OpdsLibrary::getInstance().listAll(
      url.toStdString(), [&code](const std::vector<OpdsEntry>& entries, const std::string& error) {
        if (!error.empty()) {
          std::fprintf(stderr, "paxu: %s\n", error.c_str());
          code = 1;
        } else {
          std::fputs(opds::entriesJson(entries).c_str(), stdout);
          code = 0;
        }
        QCoreApplication::exit(code);
      });
  // If the callback has already run, its exit() came before there was a loop to end, so entering
  // exec() now would wait with nothing to stop it.
  if (code < 0) QCoreApplication::exec();
  return code < 0 ? 1 : code;
}

}  // namespace paxu
