/*
 * Defines the process-wide state with its start values, and works out the storage branch, the
 * language and region, and the UI scale. Init checks the parts of a language tag against fixed
 * lists, while isDesktopBuild decides on first use and remembers the answer. scaleFor only returns
 * its result and does not store it in Settings::scale.
 */
#include "config/Settings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/Screen.h"

namespace paxu {

Stage* Settings::stage = nullptr;
double Settings::scale = 1;
double Settings::dpi = 0;
double Settings::screenSize = 0;
bool Settings::isLandscape = false;
bool Settings::isFullscreen = false;
bool Settings::isControllPanelVisible = false;
ModeFlag Settings::isPageMode{true};
ModeFlag Settings::isWaitingPage{false};
std::uint32_t Settings::targetWidth = 0;
std::uint32_t Settings::targetHeight = 0;
double Settings::pageScale = 1;
std::uint32_t Settings::HEIGHT_ANALYSIS = 400;
double Settings::analysisScale = 1;
std::string Settings::panelDetector = "exact";
std::string Settings::location = "local";
bool Settings::JpegsMode = false;
bool Settings::isLeftToRight = false;
ViewMode Settings::viewMode = ViewMode::Single;
std::string Settings::_locale = "DEFAULT";
std::string Settings::_lang = "_EN";
int Settings::_desktopBuild = -1;

namespace {

constexpr std::array<const char*, 20> REGIONS = {"GB", "US", "JP", "TH", "TW", "FR", "BR",
                                                 "DE", "HK", "CN", "KR", "MX", "ES", "IT",
                                                 "RU", "PL", "ID", "VN", "HU", "UA"};
constexpr std::array<const char*, 16> LANGUAGES = {"_EN", "_DE", "_ES", "_FR", "_HU", "_ID",
                                                   "_IT", "_JA", "_KO", "_PL", "_PT", "_RU",
                                                   "_TH", "_UK", "_VI", "_ZH"};

std::string upper(std::string s) {
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

template <std::size_t N>
bool listed(const std::array<const char*, N>& list, const std::string& v) {
  return std::any_of(list.begin(), list.end(), [&](const char* e) { return v == e; });
}

}  // namespace

bool Settings::isDesktopBuild() {
  // A negative value means undecided, so later changes to PAXU_STORAGE have no effect. Only the
  // exact text "document" selects document storage.
  if (_desktopBuild < 0) {
    const char* s = std::getenv("PAXU_STORAGE");
    _desktopBuild = (s && std::strcmp(s, "document") == 0) ? 0 : 1;
  }
  return _desktopBuild == 1;
}

void Settings::setDesktopBuild(bool desktop) { _desktopBuild = desktop ? 1 : 0; }

void Settings::Init() { Init(Screen::preferredLanguage()); }

void Settings::Init(const std::string& tag) {
  // "pt-BR" gives BR and _PT; "pt" alone gives DEFAULT and _PT. The size test also keeps substr
  // from throwing on a tag shorter than three characters.
  std::string region = tag.size() > 3 ? upper(tag.substr(3, 2)) : std::string();
  _locale = listed(REGIONS, region) ? region : "DEFAULT";
  std::string lang = "_" + upper(tag.substr(0, 2));
  _lang = listed(LANGUAGES, lang) ? lang : "_EN";
}

// Limits are strict and tested from the highest down: 6 inches at a density of 250 gives 2, not 3.
// At 320 a 6-inch screen gets 3 and a 5-inch one 2.
double Settings::scaleFor(double size, double d) {
  if (size >= 13) {
    if (d > 200) return 3;
    if (d > 150) return 2;
    return 1.5;
  }
  if (size >= 5.5) {
    if (d > 400) return 4;
    if (d > 250) return 3;
    if (d > 200) return 2;
    if (d > 120) return 1.5;
    return 1;
  }
  if (d > 400) return 3;
  if (d > 250) return 2;
  if (d > 200) return 1.5;
  return 1;
}

}  // namespace paxu
