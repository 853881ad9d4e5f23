/*
 * Answers questions about the screen, the language and the system, taking a value set beforehand
 * first, then Qt's, then a fixed fallback where Qt has none. Setting zero or an empty tag brings
 * Qt's answer back.
 */
#include "platform/Screen.h"

#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSysInfo>

namespace paxu::Screen {

namespace {
double g_dpi = 0;
int g_fullW = 0, g_fullH = 0;
std::string g_lang;
// Null before the GUI application exists, which sends the callers to their fixed fallbacks.
QScreen* primary() { return qGuiApp ? QGuiApplication::primaryScreen() : nullptr; }
}  // namespace

double dpi() {
  if (g_dpi > 0) return g_dpi;
  // Device pixels per inch: the stage is laid out in device pixels at any pixel ratio.
  if (auto* s = primary()) return s->physicalDotsPerInch() * s->devicePixelRatio();
  return 96;
}
void setDpi(double d) { g_dpi = d; }

int fullScreenWidth() {
  if (g_fullW > 0) return g_fullW;
  // Qt gives logical pixels: a width of 1280 at ratio 1.5 answers 1920, and any fraction is cut
  // off.
  if (auto* s = primary()) return int(s->geometry().width() * s->devicePixelRatio());
  return 1920;
}
int fullScreenHeight() {
  if (g_fullH > 0) return g_fullH;
  if (auto* s = primary()) return int(s->geometry().height() * s->devicePixelRatio());
  return 1080;
}
void setFullScreenSize(int w, int h) {
  g_fullW = w;
  g_fullH = h;
}

std::string preferredLanguage() {
  if (!g_lang.empty()) return g_lang;
  QStringList langs = QLocale::system().uiLanguages();
  return langs.isEmpty() ? std::string("en") : langs.first().toStdString();
}
void setPreferredLanguage(const std::string& tag) { g_lang = tag; }

std::string osName() { return QSysInfo::prettyProductName().toStdString(); }

}  // namespace paxu::Screen
