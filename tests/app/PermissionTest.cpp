// The storage-permission alert and the check that shows it.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "app/ComicTest.h"
#include "app/Main.h"
#include "config/App.h"
#include "config/Settings.h"
#include "panel/PermissionAlert.h"
#include "platform/Clock.h"
#include "platform/NativeApplication.h"
#include "platform/Screen.h"
#include "platform/Stage.h"
#include "platform/StoragePermission.h"

namespace paxu {
namespace {

// Each message ends with this name; the tests use it to check the ending and its length.
constexpr const char* APP = "PAXU manga Free";

TEST(PermissionTexts, ChineseFollowsTheRegionPortugueseDoesNot) {
  const std::string simplified =
      "使用此应用程序需要具有存储访问权限。\n按重试按钮并授予权限。\n\n如果没有弹出窗口，请手动更改"
      "系统设置。\n\n（示例）设置>应用和通知>应用权限> "
      "存储>存储权限> PAXU manga Free";
  const std::string traditional =
      "使用此應用程序需要具有存儲訪問權限。\n按重試按鈕並授予權限。\n\n如果沒有彈出窗口，請手動更改"
      "系統設置。\n\n（示例）設置>應用和通知>應用權限> "
      "存儲>存儲權限> PAXU manga Free";
  const std::string otherChinese =
      "Access permission to storage is required to use this app.\n Press the RETRY button and "
      "grant permission.\n\nIf no pop-up appears, please change system settings manually.\n"
      "(Example) Settings > Apps and notifications > App permissions > Storage > Storage "
      "permissions > PAXU manga Free";
  const std::string portuguese =
      "É necessária permissão de acesso ao armazenamento para usar este aplicativo.\nPressione o "
      "botão Repetir e conceda permissão.\n\nSe nenhum pop-up aparecer, altere as configurações "
      "do sistema manualmente.\n\n(Exemplo) Configurações> Aplicativos e notificações> Permissões "
      "do aplicativo> Armazenamento> Permissões de armazenamento> PAXU manga Free";
  struct Case {
    const char *tag, *lang, *region;
    const std::string& text;
  };
  // A region is recognised only in a plain language-region tag: zh-Hant-TW names TW but still gets
  // DEFAULT. Chinese with DEFAULT falls back to an English text, while Portuguese has the same
  // text for both regions.
  const Case cases[] = {
      {"zh-CN", "_ZH", "CN", simplified},        {"zh-HK", "_ZH", "HK", traditional},
      {"zh-TW", "_ZH", "TW", traditional},       {"zh-Hant-TW", "_ZH", "DEFAULT", otherChinese},
      {"zh-SG", "_ZH", "DEFAULT", otherChinese}, {"pt-BR", "_PT", "BR", portuguese},
      {"pt-PT", "_PT", "DEFAULT", portuguese},
  };
  for (const auto& c : cases) {
    // Init stores the language and region in Settings, from which the next lines read them. The
    // two asserts come first so that a wrong text is not blamed on the message when the tag was
    // misread.
    Settings::Init(c.tag);
    ASSERT_EQ(Settings::GetLang(), c.lang);
    ASSERT_EQ(Settings::GetLocale(), c.region);
    EXPECT_EQ(PermissionAlert::message(Settings::GetLang(), Settings::GetLocale()), c.text)
        << c.tag;
  }
}

TEST(PermissionTexts, EveryLanguageHasItsOwnTextEndingWithTheAppName) {
  const char* langs[] = {"_EN", "_DE", "_ES", "_FR", "_HU", "_ID", "_IT", "_JA",
                         "_KO", "_PL", "_PT", "_RU", "_TH", "_UK", "_VI", "_ZH"};
  std::set<std::string> seen;
  for (const char* l : langs) {
    // With the region CN, Chinese gives its own simplified text instead of the English one it has
    // for DEFAULT.
    const std::string m = PermissionAlert::message(l, "CN");
    // The length is checked before the subtraction below: it is unsigned, so a message shorter
    // than the name would wrap round to a huge position and make substr throw. Strictly greater
    // also means there is some text before the name.
    ASSERT_GT(m.size(), std::strlen(APP)) << l;
    EXPECT_EQ(m.substr(m.size() - std::strlen(APP)), APP) << l;
    seen.insert(m);
  }
  // The set drops duplicates, so a language that borrowed another's text would leave 15 or fewer.
  EXPECT_EQ(seen.size(), 16u);
  // The Japanese text spaces with ideographic spaces.
  EXPECT_NE(PermissionAlert::message("_JA", "JP").find("\u3000権限を許可してください。"),
            std::string::npos);
  // The 59 bytes run up to and including the line break, so the space before it is checked too.
  // The English text used for Chinese has no space there.
  EXPECT_EQ(PermissionAlert::message("_EN", "US").substr(0, 59),
            "Access permission to storage is required to use this app. \n");
}

// Puts the whole reader on an upright stage with the clock moved by hand. A test sets the system's
// answer first and then calls check(), after which alerts() shows what the reader would see.
class Alert : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::instance().setManual(true);
    Screen::setDpi(480);
    Screen::setFullScreenSize(1080, 1920);
    // The language is set before Main is made, and the refusal test expects the alert to follow
    // it.
    Screen::setPreferredLanguage("pt-BR");
    stage = std::make_unique<Stage>(1080, 1920);
    root = std::make_shared<Main>();
    stage->addChild(root);
    // The Layout test's numbers rest on this scale, which comes from the 480 dpi set above.
    ASSERT_EQ(Settings::scale, 3);
  }
  // The permission status is static and outlives the fixture, so a refusal left in place would
  // carry over into later tests.
  void TearDown() override { StoragePermission::setSystemStatus(StoragePermission::GRANTED); }

  // The returned pointers share ownership, so a test can still look at an alert after the root has
  // dropped it.
  std::vector<std::shared_ptr<PermissionAlert>> alerts() const {
    std::vector<std::shared_ptr<PermissionAlert>> out;
    for (const auto& c : root->children())
      if (auto a = std::dynamic_pointer_cast<PermissionAlert>(c)) out.push_back(a);
    return out;
  }
  // Asks for the permission as RETRY does, and lets the system answer.
  void check() {
    root->Retry(nullptr);
    // The answer arrives by way of the clock; without this step a refused request would not have
    // shown its alert yet.
    Clock::instance().advance(1);
  }
  void tap(const DisplayObject& button) {
    // A button's size includes the outline outside its rectangle, about 11 pixels on each side at
    // this scale. Half the size less 10 is therefore close to the rectangle's middle: 508 / 2 - 10
    // = 244 across a width of 486.
    Point c = button.localToGlobal({button.width() / 2 - 10, button.height() / 2 - 10});
    stage->pointerDown(c.x, c.y);
    stage->pointerUp(c.x, c.y);
  }
  std::unique_ptr<Stage> stage;
  std::shared_ptr<Main> root;
};

TEST_F(Alert, ARefusalShowsTheAlertInTheReadersLanguage) {
  StoragePermission::setSystemStatus(StoragePermission::DENIED);
  check();
  ASSERT_EQ(alerts().size(), 1u);
  auto a = alerts().front();
  EXPECT_EQ(a->messageField()->getText(), PermissionAlert::message("_PT", "BR"));
  // The request counts as open for as long as the alert waits for the reader.
  EXPECT_TRUE(root->requestingPermission());
}

TEST_F(Alert, Layout) {
  StoragePermission::setSystemStatus(StoragePermission::DENIED);
  check();
  auto a = alerts().front();
  // At scale 3, h is 192 and m is 11 * 192 / 96 / 2 = 11, half the thickness of the outline.
  const double W = 1080, H = 1920, s = 3, h = 64 * s, m = 11 * h / 96 * 0.5;
  EXPECT_EQ(root->getChildIndex(a.get()), root->numChildren() - 1) << "on top";
  EXPECT_EQ(a->contentBounds(), (Rectangle{0, 0, W, H}));
  EXPECT_DOUBLE_EQ(a->image()->width(), W / 10);
  EXPECT_DOUBLE_EQ(a->image()->height(), W / 10);
  EXPECT_DOUBLE_EQ(a->image()->x(), (W - W / 10) / 2);
  EXPECT_DOUBLE_EQ(a->image()->y(), 48);
  const auto& msg = *a->messageField();
  EXPECT_DOUBLE_EQ(msg.width(), W * 0.95);
  EXPECT_DOUBLE_EQ(msg.height(), H * 0.7);
  EXPECT_DOUBLE_EQ(msg.x(), W * 0.025);
  // 48 above the image, 108 for the image and a gap of 144 put the text at 300.
  EXPECT_DOUBLE_EQ(msg.y(), 48 + W / 10 + 48 * s);
  EXPECT_TRUE(msg.defaultTextFormat().bold);
  EXPECT_EQ(msg.defaultTextFormat().size, 63);
  EXPECT_EQ(msg.defaultTextFormat().color, 0xFFFFFFu);
  EXPECT_TRUE(msg.wordWrap);

  const auto& exit = *a->exitButton();
  const auto& retry = *a->retryButton();
  EXPECT_EQ(exit.label(), "EXIT");
  EXPECT_EQ(retry.label(), "RETRY");
  EXPECT_EQ(exit.textField()->defaultTextFormat().color, 0xFFFFFAu);
  EXPECT_EQ(retry.textField()->defaultTextFormat().color, 0xFFFFAAu);
  EXPECT_EQ(exit.textField()->defaultTextFormat().size, 96);
  // The outline, 11h/96 thick, lies half outside the W x 0.45 by 2h rectangle.
  EXPECT_NEAR(exit.width(), W * 0.45 + 2 * m, 1e-9);
  EXPECT_NEAR(exit.height(), 2 * h + 2 * m, 1e-9);
  // With m at 11, EXIT starts at 33. RETRY is 508 wide and ends 11 short of the right edge, so it
  // starts at 561.
  EXPECT_DOUBLE_EQ(exit.x(), 3 * m);
  EXPECT_DOUBLE_EQ(retry.x(), W - retry.width() - m);
  EXPECT_DOUBLE_EQ(exit.y(), H - exit.height());
  EXPECT_DOUBLE_EQ(retry.y(), H - retry.height());
  EXPECT_EQ(exit.filters.size(), 1u) << "a drop shadow";
  // The label takes no mouse events, so a tap on the text goes to the button itself.
  EXPECT_FALSE(exit.textField()->mouseEnabled);
}

TEST_F(Alert, RetryAsksAgainUntilGrantedAndATapElsewhereDoesNothing) {
  StoragePermission::setSystemStatus(StoragePermission::DENIED);
  check();
  int below = 0;
  // A click that got through the alert would reach this listener on the root. The point tapped
  // lies above the buttons, whose tops are at 1920 - 406 = 1514, so only the alert's own surface
  // can hold it back.
  root->addEventListener(MouseEvent::CLICK, [&](Event&) { ++below; });
  stage->pointerDown(540, 700);
  stage->pointerUp(540, 700);
  EXPECT_EQ(below, 0);
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_TRUE(alerts().front()->visible());

  // Holding the old alert keeps its address in use, so the comparison below cannot be fooled by a
  // new alert made in the same place.
  auto first = alerts().front();
  tap(*first->retryButton());
  Clock::instance().advance(1);
  ASSERT_EQ(alerts().size(), 1u) << "still refused: one new alert";
  EXPECT_NE(alerts().front(), first);

  StoragePermission::setSystemStatus(StoragePermission::GRANTED);
  // The status changes while the second alert is still up; it takes effect only when RETRY asks
  // again.
  tap(*alerts().front()->retryButton());
  Clock::instance().advance(1);
  EXPECT_TRUE(alerts().empty());
  ASSERT_TRUE(root->mainPage());
  EXPECT_EQ(root->mainPage()->parent(), root.get());
  EXPECT_FALSE(NativeApplication::instance().exitRequested());
}

TEST_F(Alert, ExitEndsTheApplication) {
  StoragePermission::setSystemStatus(StoragePermission::DENIED);
  check();
  auto a = alerts().front();
  tap(*a->exitButton());
  EXPECT_FALSE(a->visible());
  // Exiting only records the request here, so the test process carries on and can check it.
  EXPECT_TRUE(NativeApplication::instance().exitRequested());
}

TEST_F(Alert, AFailedRequestShowsNothing) {
  StoragePermission::setSystemStatus(StoragePermission::DENIED);
  // This makes the request itself fail, which differs from a refusal: the status is still DENIED,
  // yet no alert may appear.
  StoragePermission::setRequestError("SecurityError", "not allowed");
  check();
  StoragePermission::setRequestError("", "");
  EXPECT_TRUE(alerts().empty());
}

TEST_F(Alert, AGrantedPermissionShowsTheMainPageAtOnce) {
  auto page = root->mainPage();
  // The page is taken off first so that its return can only be the work of Retry. The pointer held
  // above keeps it alive meanwhile and shows that no second page is made.
  root->removeChild(page.get());
  // Called directly and not through check(), which would advance the clock and hide a page that
  // came late.
  root->Retry(nullptr);
  EXPECT_EQ(page->parent(), root.get()) << "the same page, without waiting for an answer";
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(root->mainPage()->parent(), root.get());
}

}  // namespace
}  // namespace paxu
