/*
 * Checks the settings worked out from the screen and language, then the application shell built on
 * a stage: start-up, ad commands, activation and exit keys. The first tests call the Settings and
 * layout functions directly with tables of values. The Shell tests call start() first, which
 * prepares the screen and, if asked, a fake ad extension before it builds Main, because Main reads
 * both while starting. Settings, App and NativeApplication hold static state, so a test sets the
 * values it depends on itself.
 */
#include <gtest/gtest.h>

#include <any>

#include "ads/ANEAdmob.h"
#include "app/ComicTest.h"
#include "app/Main.h"
#include "config/App.h"
#include "config/Settings.h"
#include "platform/NativeApplication.h"
#include "platform/Screen.h"
#include "platform/Stage.h"

namespace paxu {
namespace {

TEST(Scale, TableOfScreens) {
  struct Case {
    int w, h;
    double dpi, inches, scale;
  };
  const Case cases[] = {
      {1080, 1920, 480, 4.59, 3},  {1440, 3040, 560, 6.01, 4},  {1200, 1920, 240, 9.43, 2},
      {800, 1280, 160, 9.43, 1.5}, {1920, 1080, 72, 30.6, 1.5},
  };
  for (const auto& c : cases) {
    // The diagonal in inches is the pixel size over the density: 1080/480 is 2.25 and 1920/480 is
    // 4, which gives 4.59.
    double d = std::hypot(c.w / c.dpi, c.h / c.dpi);
    EXPECT_NEAR(d, c.inches, 0.01) << c.w << "x" << c.h;
    EXPECT_EQ(Settings::scaleFor(d, c.dpi), c.scale) << c.w << "x" << c.h;
  }
}

TEST(Scale, BoundariesAreStrictForDensityAndInclusiveForDiagonal) {
  struct Case {
    double inches, dpi, scale;
  };
  // Neighbouring rows differ by one step across a limit. At 8 inches, 400 dpi still gives 3 and
  // 401 gives 4, so a density must exceed its limit; at 401 dpi, 5.5 inches gives 4 and 5.49 gives
  // 3, so a diagonal only has to reach its limit.
  const Case cases[] = {
      {8, 400, 3},   {8, 401, 4},    {13, 200, 2},   {13, 201, 3}, {12.99, 200, 1.5},
      {5.5, 401, 4}, {5.49, 401, 3}, {20, 150, 1.5}, {8, 120, 1},  {8, 121, 1.5},
      {4, 250, 1.5}, {4, 251, 2},    {4, 200, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Settings::scaleFor(c.inches, c.dpi), c.scale) << c.inches << " in, " << c.dpi;
}

TEST(Locale, LanguageAndRegionFromTheFirstTag) {
  struct Case {
    const char *tag, *lang, *region;
  };
  // Language and region fall back separately: "fr-CA" keeps its language but not its region, and
  // "nl-NL" loses both. Only the second part of a tag is tried as the region, so "zh-Hant-TW" ends
  // up with DEFAULT although TW is known.
  const Case cases[] = {
      {"pt-BR", "_PT", "BR"},      {"zh-TW", "_ZH", "TW"},   {"fr-CA", "_FR", "DEFAULT"},
      {"nl-NL", "_EN", "DEFAULT"}, {"en", "_EN", "DEFAULT"}, {"zh-Hant-TW", "_ZH", "DEFAULT"},
      {"ja-JP", "_JA", "JP"},      {"uk-UA", "_UK", "UA"},   {"", "_EN", "DEFAULT"},
  };
  for (const auto& c : cases) {
    // Each call must replace what the last tag left behind: "fr-CA" follows "zh-TW" and may not
    // keep its region.
    Settings::Init(c.tag);
    EXPECT_EQ(Settings::GetLang(), c.lang) << c.tag;
    EXPECT_EQ(Settings::GetLocale(), c.region) << c.tag;
  }
}

TEST(Layout, TargetSizesLeaveTheControlAndAdBands) {
  Settings::scale = 3;
  EXPECT_EQ(Settings::AdHeight(), 216);
  Settings::isFullscreen = false;
  Settings::isLandscape = false;
  // At scale 3 the control band takes 576 pixels and the ad band 216. In portrait both come off
  // the height: 1920 - 576 - 216 = 1128. The flags must be set before this call, which reads them.
  ComicTest::updateTargetSize(1080, 1920);
  EXPECT_EQ(Settings::targetWidth, 1080u);
  EXPECT_EQ(Settings::targetHeight, 1128u);
  Settings::isLandscape = true;
  // In landscape the control band moves to the side: 1920 - 576 = 1344 wide, and 1080 - 216 = 864
  // high.
  ComicTest::updateTargetSize(1920, 1080);
  EXPECT_EQ(Settings::targetWidth, 1344u);
  EXPECT_EQ(Settings::targetHeight, 864u);
  Settings::isFullscreen = true;
  ComicTest::updateTargetSize(1920, 1080);
  EXPECT_EQ(Settings::targetWidth, 1920u);
  EXPECT_EQ(Settings::targetHeight, 1080u);
  // The ad height is worked out from the current scale at each call, 72 times the scale, so no
  // layout update is needed in between.
  Settings::scale = 1.5;
  EXPECT_EQ(Settings::AdHeight(), 108);
}

// Records every command the bridge sends; can report status like the real extension.
class FakeAdExtension : public ExtensionContext {
 public:
  // Flattens a command and its arguments into one line, so a test can compare whole sequences as
  // strings. The pointer form of any_cast gives null on a mismatch, so the types are tried in
  // turn; std::string and const char* are different types to std::any and both need a branch. An
  // argument of another type leaves no trace in the line.
  std::any call(const std::string& fn, const std::vector<std::any>& args) override {
    std::string line = fn;
    for (auto& a : args) {
      if (auto* s = std::any_cast<std::string>(&a))
        line += " " + *s;
      else if (auto* c = std::any_cast<const char*>(&a))
        line += std::string(" ") + *c;
      else if (auto* b = std::any_cast<bool>(&a))
        line += *b ? " true" : " false";
    }
    calls.push_back(line);
    // Only this query gets the prepared answer; other commands get an empty value.
    if (line == "admob isPrivacyOptionsRequired") return answer;
    return {};
  }
  std::vector<std::string> calls;
  std::any answer;
};

class Shell : public ::testing::Test {
 protected:
  // The test body calls this rather than SetUp, because the choice of extension has to be made
  // before Main exists. The set-up and banner commands are already recorded when it returns, so a
  // factory installed later would miss them.
  void start(bool withExtension) {
    if (withExtension) {
      fake = std::make_shared<FakeAdExtension>();
      ExtensionContext::installFactory([this](const std::string& id, const std::string& type) {
        EXPECT_EQ(id, "ANEAdmob");
        EXPECT_EQ(type, "");
        return fake;
      });
    }
    Screen::setDpi(480);
    Screen::setPreferredLanguage("ja-JP");
    stage = std::make_unique<Stage>(1080, 1920);
    stage->setFullScreenSize(1080, 1920);
    main = std::make_shared<Main>();
    stage->addChild(main);
  }
  std::shared_ptr<FakeAdExtension> fake;
  std::unique_ptr<Stage> stage;
  std::shared_ptr<Main> main;
};

TEST_F(Shell, StartUpSetsScaleLocaleAndMainPage) {
  start(false);
  EXPECT_EQ(App::main, main.get());
  EXPECT_EQ(Settings::stage, stage.get());
  EXPECT_EQ(Settings::scale, 3);
  EXPECT_NEAR(Settings::screenSize, 4.59, 0.01);
  EXPECT_EQ(Settings::GetLang(), "_JA");
  ASSERT_TRUE(main->mainPage());
  EXPECT_EQ(main->mainPage()->parent(), main.get());
  EXPECT_TRUE(Settings::isPageMode);
  EXPECT_EQ(Settings::location, "local");
  EXPECT_EQ(stage->quality, "best");
  EXPECT_EQ(stage->swipeDistance, 72);  // where a tap of the page view ends
}

TEST_F(Shell, WithoutExtensionNoAdCommandIsSent) {
  start(false);
  ASSERT_TRUE(App::aneAdmob);
  EXPECT_FALSE(App::aneAdmob->isSupported());
  NativeApplication::instance().deactivate();
  NativeApplication::instance().activate();  // no extension: nothing to show or hide
  EXPECT_EQ(stage->frameRate(), 60);
}

TEST_F(Shell, AdStartUpAndActivationTable) {
  start(true);
  EXPECT_EQ(fake->calls,
            (std::vector<std::string>{"admob setup paxu-banner-unit false", "admob showBanner"}));
  // Clears the start-up commands so that the list below holds only those caused by activation.
  fake->calls.clear();
  auto& app = NativeApplication::instance();
  app.deactivate();
  EXPECT_EQ(stage->frameRate(), 0.01);
  // reactivated() is true while the application is inactive and goes back to false once it is
  // active again.
  EXPECT_TRUE(main->reactivated());
  app.activate();
  EXPECT_EQ(stage->frameRate(), 60);
  EXPECT_FALSE(main->reactivated());
  app.deactivate();
  EXPECT_EQ(fake->calls,
            (std::vector<std::string>{"admob hideBanner", "admob showBanner", "admob hideBanner"}));
}

TEST_F(Shell, StatusReportsAreReannouncedByName) {
  start(true);
  std::vector<std::string> heard;
  // Listens for a name the bridge does not know as well, so that a report passed on unfiltered
  // would be heard.
  for (auto code : {"onLoaded", "onFailedToLoad", "onAdOpened", "onAdClosed",
                    "onInitializationComplete", "onSomethingElse"})
    App::aneAdmob->addEventListener(code, [&heard, code](Event&) { heard.push_back(code); });
  StatusEvent loaded("onLoaded", "AdmobStatus");
  fake->dispatchEvent(loaded);
  StatusEvent other("onSomethingElse", "AdmobStatus");
  fake->dispatchEvent(other);
  // A known name with the wrong level: the bridge must check both, so this one stays unheard.
  StatusEvent wrongLevel("onAdOpened", "error");
  fake->dispatchEvent(wrongLevel);
  StatusEvent closed("onAdClosed", "AdmobStatus");
  fake->dispatchEvent(closed);
  EXPECT_EQ(heard, (std::vector<std::string>{"onLoaded", "onAdClosed"}));

  // Only an actual bool counts as an answer; a string, even "yes", reads as false.
  fake->answer = std::string("yes");
  EXPECT_FALSE(App::aneAdmob->isPrivacyOptionsRequired());
  fake->answer = true;
  EXPECT_TRUE(App::aneAdmob->isPrivacyOptionsRequired());
}

TEST_F(Shell, BackAndCtrlQExitButQAloneDoesNot) {
  start(false);
  auto& app = NativeApplication::instance();
  // The plain key has to be tried first, because once an exit has been requested the flag could no
  // longer show that Q alone does nothing.
  stage->keyDown(Keyboard::Q, false);
  EXPECT_FALSE(app.exitRequested());
  stage->keyDown(Keyboard::Q, true);
  EXPECT_TRUE(app.exitRequested());
}

TEST_F(Shell, BackKeyExitsAndSuppressesTheDefault) {
  start(false);
  // The event is built and dispatched here so that the test can ask it afterwards whether its
  // default was prevented.
  KeyboardEvent back(KeyboardEvent::KEY_DOWN, Keyboard::BACK);
  stage->dispatchEvent(back);
  EXPECT_TRUE(back.isDefaultPrevented());
  EXPECT_TRUE(NativeApplication::instance().exitRequested());
}

}  // namespace
}  // namespace paxu
