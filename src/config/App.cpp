/*
 * Defines the process-wide handles, all empty until other code assigns them.
 */
#include "config/App.h"

#include "platform/DocumentStorage.h"

namespace paxu {

AppRoot* App::main = nullptr;
std::shared_ptr<ANEAdmob> App::aneAdmob;
std::shared_ptr<DocumentStorage> App::doc;

}  // namespace paxu
