#pragma once
// Opens a web address in the reader's browser.
#include <functional>
#include <string>

namespace paxu {

void navigateToURL(const std::string& url);
// Replaces the browser (tests watch what would be opened); an empty function restores it.
void setUrlOpener(std::function<void(const std::string&)> opener);

}  // namespace paxu
