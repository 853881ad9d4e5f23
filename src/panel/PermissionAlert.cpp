/*
 * Covers the stage with a notice about the storage permission and two buttons, EXIT and RETRY. The
 * parts are built when the alert joins a stage, and made anew by each resize() from the current
 * stage size. build() creates the parts before layOut() places them, then fills in the text chosen
 * by language and region. A single click handler on the alert itself serves both buttons by
 * comparing the event's target with them, then hides the alert and passes the choice to the
 * application.
 */
#include "panel/PermissionAlert.h"

#include "config/App.h"
#include "config/Settings.h"
#include "myUI/Icons.h"
#include "platform/Graphics.h"
#include "platform/Stage.h"
#include "platform/TextField.h"

namespace paxu {

namespace {

// Pairs a language key, written with its leading underscore, with the full notice; message()
// compares the key exactly.
struct Message {
  const char* lang;
  const char* text;
};

// One text per language; the Chinese ones depend on the region as well (chineseMessage).
const Message MESSAGES[] = {
    {"_EN",
     "Access permission to storage is required to use this app. \nPress the RETRY button and grant "
     "permission.\n\nIf no pop-up appears, please change system settings manually.\n\n(Example) "
     "Settings > Apps and notifications > App permissions > Storage > Storage permissions > PAXU "
     "manga Free"},
    {"_DE",
     "Für die Verwendung dieser App ist eine Zugriffsberechtigung für den Speicher "
     "erforderlich.\nDrücken Sie die Wiederholungstaste und erteilen Sie die Erlaubnis.\n\nWenn "
     "kein Popup angezeigt wird, ändern Sie die Systemeinstellungen manuell.\n\n(Beispiel) "
     "Einstellungen> Apps und Benachrichtigungen> App-Berechtigungen> Speicher> "
     "Speicherberechtigungen> PAXU manga Free"},
    {"_ES",
     "Se requiere permiso de acceso al almacenamiento para usar esta aplicación.\nPresione el "
     "botón de reintento y otorgue permiso.\n\nSi no aparece ninguna ventana emergente, cambie la "
     "configuración del sistema manualmente.\n\n(Ejemplo) Configuración> Aplicaciones y "
     "notificaciones> Permisos de aplicaciones> Almacenamiento> Permisos de almacenamiento> PAXU "
     "manga Free"},
    {"_FR",
     "Une autorisation d'accès au stockage est requise pour utiliser cette application.\nAppuyez "
     "sur le bouton Réessayer et accordez l’autorisation.\n\nSi aucune fenêtre contextuelle "
     "n'apparaît, veuillez modifier les paramètres du système manuellement.\n\n(Exemple) "
     "Paramètres> Applications et notifications> Autorisations d'application> Stockage> "
     "Autorisations de stockage> PAXU manga Free"},
    {"_HU",
     "Az alkalmazás használatához hozzáférési engedély szükséges a tároláshoz.\nNyomja meg az "
     "újbóli gombot és adja meg az engedélyt.\n\nHa nem jelenik meg előugró ablak, kérjük, "
     "módosítsa a rendszerbeállításokat kézzel.\n\n(Példa) Beállítások> Alkalmazások és "
     "értesítések> Alkalmazási engedélyek> Tárolás> Tárolási engedélyek> PAXU manga Free"},
    {"_ID",
     "Izin akses ke penyimpanan diperlukan untuk menggunakan aplikasi ini.\nTekan tombol coba lagi "
     "dan berikan izin.\n\nJika tidak ada pop-up yang muncul, ubah pengaturan sistem secara "
     "manual.\n\n(Contoh) Pengaturan> Aplikasi dan pemberitahuan> Izin aplikasi> Penyimpanan> Izin "
     "penyimpanan> PAXU manga Free"},
    {"_IT",
     "Per utilizzare questa app è necessaria l'autorizzazione all'accesso allo spazio di "
     "archiviazione.\nPremere il pulsante Riprova e concedere l'autorizzazione.\n\nSe non viene "
     "visualizzato alcun popup, modificare manualmente le impostazioni di sistema.\n\n(Esempio) "
     "Impostazioni> App e notifiche> Autorizzazioni app> Memoria> Autorizzazioni di archiviazione> "
     "PAXU manga Free"},
    {"_JA",
     "このアプリの利用には 「ストレージへのアクセス許可」が必要となります。 "
     "RETRYボタンを押して\u3000権限を許可してください。\n\nポップアップが表示されない場合は\u3000お"
     "手数ですが\u3000手動でシステム設定を変更してください。\n\n（例） 設定＞ アプリの通知＞ "
     "アプリの権限（許可）＞ ストレージ＞ ストレージの権限（許可）＞ PAXU manga Free"},
    {"_KO",
     "이 앱을 사용하려면 저장소에 대한 액세스 권한이 필요합니다.\n재시도 버튼을 누르고 권한을 "
     "부여하십시오.\n\n팝업이 나타나지 않으면 시스템 설정을 수동으로 변경하십시오.\n\n(예) 설정> "
     "앱 및 알림> 앱 권한> 스토리지> 스토리지 권한> PAXU manga Free"},
    {"_PL",
     "Aby korzystać z tej aplikacji, wymagane jest zezwolenie na przechowywanie.\nNaciśnij "
     "przycisk ponów próbę i udziel uprawnienia.\n\nJeśli nie pojawi się wyskakujące okienko, "
     "zmień ustawienia systemowe ręcznie.\n\n(Przykład) Ustawienia> Aplikacje i powiadomienia> "
     "Uprawnienia aplikacji> Przechowywanie> Uprawnienia do przechowywania> PAXU manga Free"},
    {"_PT",
     "É necessária permissão de acesso ao armazenamento para usar este aplicativo.\nPressione o "
     "botão Repetir e conceda permissão.\n\nSe nenhum pop-up aparecer, altere as configurações do "
     "sistema manualmente.\n\n(Exemplo) Configurações> Aplicativos e notificações> Permissões do "
     "aplicativo> Armazenamento> Permissões de armazenamento> PAXU manga Free"},
    {"_RU",
     "Разрешение на доступ к хранилищу требуется, чтобы использовать это приложение.\nНажмите "
     "кнопку повтора и предоставьте разрешение.\n\nЕсли всплывающее окно не появляется, "
     "пожалуйста, измените системные настройки вручную.\n\n(Пример) Настройки> Приложения и "
     "уведомления> Разрешения приложений> Хранение> Разрешения на хранение> PAXU manga Free"},
    {"_TH",
     "สิทธิ์การเข้าถึงที่จัดเก็บข้อมูลจะต้องใช้แอปนี้\nกดปุ่มลองอีกครั้งและให้สิทธิ์\n\nหากไม่มีป๊อปอัปปรากฏขึ้นโปรดเปลี่ยนการตั้งค่าร"
     "ะบบด้วยตนเอง\n\n(ตัวอย่าง) การตั้งค่า> แอพและการแจ้งเตือน> สิทธิ์ของแอพ> พื้นที่เก็บข้อมูล> สิทธิ์ในการเก็บข้อมูล> "
     "PAXU manga Free"},
    {"_UK",
     "Для використання цієї програми потрібен дозвіл доступу до пам’яті.\nНатисніть кнопку "
     "повторної спроби та надайте дозвіл.\n\nЯкщо спливаюче вікно не з’являється, змініть "
     "налаштування системи вручну.\n\n(Приклад) Налаштування> Програми та сповіщення> Дозволи "
     "програм> Зберігання> Дозвіл на зберігання> PAXU manga Free"},
    {"_VI",
     "Quyền truy cập để lưu trữ là cần thiết để sử dụng ứng dụng này.\nNhấn nút thử lại và cấp "
     "quyền.\n\nNếu không có cửa sổ bật lên xuất hiện, vui lòng thay đổi cài đặt hệ thống theo "
     "cách thủ công.\n\n(Ví dụ) Cài đặt> Ứng dụng và thông báo> Quyền ứng dụng> Lưu trữ> Quyền lưu "
     "trữ> PAXU manga Free"},
};

constexpr const char* ZH_SIMPLIFIED =
    "使用此应用程序需要具有存储访问权限。\n按重试按钮并授予权限。\n\n如果没有弹出窗口，请手动更改系"
    "统设置。\n\n（示例）设置>应用和通知>应用权限> 存储>存储权限> PAXU manga Free";
constexpr const char* ZH_TRADITIONAL =
    "使用此應用程序需要具有存儲訪問權限。\n按重試按鈕並授予權限。\n\n如果沒有彈出窗口，請手動更改系"
    "統設置。\n\n（示例）設置>應用和通知>應用權限> 存儲>存儲權限> PAXU manga Free";
// The English notice again, differing from the "_EN" entry only in its spacing and line breaks.
constexpr const char* ZH_OTHER =
    "Access permission to storage is required to use this app.\n Press the RETRY button and grant "
    "permission.\n\nIf no pop-up appears, please change system settings manually.\n(Example) "
    "Settings > Apps and notifications > App permissions > Storage > Storage permissions > PAXU "
    "manga Free";

// Only the exact codes CN, HK and TW select a Chinese text; another region, such as "SG" or an
// empty one, gets the English wording.
std::string chineseMessage(const std::string& locale) {
  if (locale == "CN") return ZH_SIMPLIFIED;
  if (locale == "HK" || locale == "TW") return ZH_TRADITIONAL;
  return ZH_OTHER;
}

}  // namespace

// Chinese is settled before the table is searched, because it has no entry there and needs the
// region. For the other languages the region is ignored.
std::string PermissionAlert::message(const std::string& lang, const std::string& locale) {
  if (lang == "_ZH") return chineseMessage(locale);
  for (const auto& m : MESSAGES)
    if (lang == m.lang) return m.text;
  // An unknown language falls back to the first entry, so English has to stay at the head of the
  // table.
  return MESSAGES[0].text;
}

// The height is twice h, and the outline and corner sizes are fractions of h, so the look scales
// with it: h = 96 gives a button 192 high with an 11 pixel outline and corner value 16.
PermissionAlertButton::PermissionAlertButton(const std::string& text, std::uint32_t textColor,
                                             double width, double h) {
  // With its children out of mouse handling, a click on the text reports the button itself as
  // target, which is what PermissionAlert::onClick compares against.
  mouseChildren = false;
  buttonMode = true;
  Graphics& g = graphics();
  g.lineStyle(11 * h / 96, 0xFFFFFF);
  g.beginFill(0x000000);
  g.drawRoundRect(0, 0, width, 2 * h, h / 6);
  g.endFill();
  g.lineStyle(5 * h / 96, 0xFFFFFF);
  g.drawRoundRect(0, 0, width, 2 * h, h / 6);
  g.lineStyle();
  _text = make<TextField>();
  TextFormat f;
  f.font = "_sans";
  f.bold = true;
  f.size = 32 * Settings::scale;
  f.color = textColor;
  _text->setDefaultTextFormat(f);
  _text->selectable = false;
  _text->mouseEnabled = false;
  _text->setAutoSize("left");
  _text->setText(text);
  // The field sizes itself to its text, so it can be centred only after the format and the text
  // are set.
  _text->setPosition((width - _text->width()) / 2, (2 * h - _text->height()) / 2);
  addChild(_text);
  filters = {DropShadow{}};
}

PermissionAlert::PermissionAlert() {
  _addedListener = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, _addedListener);
    // A resize() before the alert joined a stage may have built the parts already from the shared
    // stage; building again would add a second set of children.
    if (!_built) build();
  });
  // Registered once here rather than in build(), so rebuilding does not stack up handlers; onClick
  // reads the current button pointers each time.
  on<MouseEvent>(MouseEvent::CLICK, [this](MouseEvent& e) { onClick(e); });
}

// The image, the message field and both buttons are replaced by new objects, so pointers taken
// from the accessors earlier no longer refer to what is on screen.
void PermissionAlert::resize() {
  removeChildren();
  build();
}

void PermissionAlert::build() {
  Stage* st = stage() ? stage() : Settings::stage;
  // Leaves _built false when there is no stage, so joining one later still triggers the build.
  if (!st) return;
  _built = true;
  const double s = Settings::scale;
  _width = st->stageWidth();
  _height = st->stageHeight();
  const double h = 64 * s;
  // Dividing by the artwork's own width turns the wanted width, a tenth of the stage, into a scale
  // factor: on a stage 1000 wide the image should be 100 wide.
  _image = Icons::make(Icons::ZUBBO, _width / 10 / Icons::ZUBBO.width);
  _image->smoothing = true;
  _message = make<TextField>();
  // At 45 percent each, the two buttons leave a tenth of the stage width for the margins and the
  // gap: on 1000 pixels they take 450 each and leave 100.
  _exit = make<PermissionAlertButton>(EXIT, 0xFFFFFA, _width * 0.45, h);
  _retry = make<PermissionAlertButton>(RETRY, 0xFFFFAA, _width * 0.45, h);
  drawBackground();
  // Needs all four parts to exist, since it reads the sizes of the image and the buttons to place
  // them.
  layOut();
  addChild(_image);
  addChild(_message);
  addChild(_exit);
  addChild(_retry);
  // Filled in after layOut has set the format, wrapping and size, so the text is laid out with
  // them.
  _message->setText(message(Settings::GetLang(), Settings::GetLocale()));
}

void PermissionAlert::drawBackground() {
  graphics().clear();
  graphics().beginFill(0xFF9933);
  graphics().drawRect(0, 0, _width, _height);
  graphics().endFill();
}

void PermissionAlert::layOut() {
  const double s = Settings::scale;
  _image->setPosition((_width - _image->artWidth()) / 2, 48);

  TextFormat f;
  f.font = "_sans";
  f.bold = true;
  f.size = 21 * s;
  f.color = 0xFFFFFF;
  _message->setDefaultTextFormat(f);
  _message->selectable = false;
  _message->multiline = true;
  _message->wordWrap = true;
  _message->setWidth(_width * 0.95);
  _message->setHeight(_height * 0.7);
  // Only x lasts from this call, centring the field by the width just set; the next line replaces
  // y.
  _message->setPosition((_width - _message->width()) / 2, (_height - _message->height()) / 2);
  // The text starts below the image: with the image at 48, an art height of 100 and s = 1, y
  // becomes 196.
  _message->setY(_image->y() + _image->artHeight() + 48 * s);

  // h has to match the value build() gives the buttons. m is half their outline's thickness, the
  // part of a stroke that falls outside its rectangle: s = 1.5 gives h = 96 and m = 5.5.
  const double h = 64 * s, m = 11 * h / 96 * 0.5;
  _exit->setPosition(3 * m, _height - _exit->height());
  // Placed from the right and bottom edges by the button's own size, with m left free at the
  // right.
  _retry->setPosition(_width - _retry->width() - m, _height - _retry->height());
}

void PermissionAlert::onClick(MouseEvent& e) {
  // Nothing under the alert takes a tap while it is up.
  e.stopPropagation();
  // Both sides are compared as EventDispatcher pointers, so the test is one of identity; a click
  // that hits neither button is swallowed and leaves the alert up.
  auto* target = e.target();
  if (target == static_cast<EventDispatcher*>(_exit.get())) {
    setVisible(false);
    // Without an application object the alert is merely hidden.
    if (App::main) App::main->Exit();
  } else if (target == static_cast<EventDispatcher*>(_retry.get())) {
    // Hidden before Retry gets the alert, so if Retry makes it visible again, that is not undone
    // here.
    setVisible(false);
    if (App::main) App::main->Retry(this);
  }
}

}  // namespace paxu
