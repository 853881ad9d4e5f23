/*
 * All three start out null; Main and ComicTest set the first two.
 */
#include "app/App.h"

#include "ads/ANEAdmob.h"
#include "platform/DocumentStorage.h"

namespace paxu {

Main* App::main = nullptr;
std::shared_ptr<ANEAdmob> App::aneAdmob;
std::shared_ptr<DocumentStorage> App::doc;

}  // namespace paxu
