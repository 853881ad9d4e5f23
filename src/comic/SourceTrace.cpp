/*
 * Reports a message even while App::main is null, skipping only the trace.
 */
#include "comic/SourceTrace.h"

#include <QtGlobal>

#include "app/App.h"
#include "app/Main.h"
#include "managers/DebugInfoManager.h"

namespace paxu {

void sourceTrace(const std::string& message) {
  if (App::main) App::main->Trace(message);
  DebugInfoManager::getInstance().outMsg(message);
  // The fixed format keeps percent signs in the message literal.
  qWarning("paxu: %s", message.c_str());
}

}  // namespace paxu
