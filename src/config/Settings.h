#pragma once
// The process-wide run state. Never instantiated; every member is static. Who writes what: the
// shell (stage, scale, dpi, screenSize), the main page (isLandscape, HEIGHT_ANALYSIS, the target
// size, which the page view also sets), the panel registry (isFullscreen,
// isControllPanelVisible), the page view manager (pageScale), the page pipeline and the debug
// panels (analysisScale, for the panel-frame overlay), the file manager (JpegsMode), the browsers
// (location), and the reading mode alone (isPageMode, isWaitingPage, read only here). panelDetector
// and isLeftToRight are the reader's own choices, kept in the store. What one piece of work needs
// (the engine's page, a detection's scale) is handed to it as a value, not read from here.
#include <cstdint>
#include <string>

#include "formats/PageLayout.h"

namespace paxu {

class Stage;

// A flag of the reading mode: read by anyone under its name in Settings, written only by its
// owner, the reading mode (managers/ReadingMode.h), which announces every change.
class ModeFlag {
 public:
  constexpr explicit ModeFlag(bool value) : _value(value) {}
  ModeFlag(const ModeFlag&) = default;
  ModeFlag& operator=(const ModeFlag&) = delete;
  operator bool() const { return _value; }

 private:
  friend class ReadingMode;
  bool _value;
};

class Settings {
 public:
  Settings() = delete;

  static Stage* stage;
  static double scale;
  static double dpi;
  static double screenSize;  // diagonal in inches
  static bool isLandscape;
  static bool isFullscreen;
  static bool isControllPanelVisible;
  static ModeFlag isPageMode;
  static ModeFlag isWaitingPage;
  static std::uint32_t targetWidth;
  static std::uint32_t targetHeight;
  static double pageScale;
  static std::uint32_t HEIGHT_ANALYSIS;
  static double analysisScale;
  // The panel detector anime mode uses: "exact" or "refined" (formats/KomaRefined.h).
  static std::string panelDetector;
  static std::string location;  // "local" or "net"
  static bool JpegsMode;
  // The arrow keys read left to right (Right turns to the next page) instead of right to left.
  static bool isLeftToRight;
  // Page mode shows one page or two-page spreads; stored, or given for one run (--view).
  static ViewMode viewMode;

  // Which file-access branch runs: the desktop one (native paths and dialogs) or the
  // document-storage one (URIs, asynchronous reads). Chosen by PAXU_STORAGE=document.
  static bool isDesktopBuild();
  static void setDesktopBuild(bool desktop);

  static constexpr double AdHeightBase = 72;
  static double AdHeight() { return AdHeightBase * scale; }

  static bool IsKorvexDemo() { return IS_KORVEX_DEMO; }
  static bool IsTestAd() { return IS_TEST_AD; }
  static bool IsKorvexAdsEnabled() { return IS_KORVEX_ADS_ENABLED; }
  static bool IsAdMobEnabled() { return !IS_KORVEX_ADS_ENABLED; }

  // Reads the language and region of the first preferred language tag.
  static void Init();
  static void Init(const std::string& languageTag);
  static std::string GetLocale() { return _locale; }
  static std::string GetLang() { return _lang; }

  // The UI scale for a screen diagonal (inches) and density.
  static double scaleFor(double screenSizeInches, double dpi);

 private:
  static constexpr bool IS_KORVEX_DEMO = false;
  static constexpr bool IS_TEST_AD = false;
  static constexpr bool IS_KORVEX_ADS_ENABLED = false;
  static std::string _locale;
  static std::string _lang;
  static int _desktopBuild;  // -1: not decided yet
};

}  // namespace paxu
