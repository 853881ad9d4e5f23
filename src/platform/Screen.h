#pragma once
// What the platform tells about the screen and the reader's preferences. Values can be set
// beforehand (command line, tests); otherwise they come from the real screen.
#include <string>

namespace paxu::Screen {

double dpi();
void setDpi(double dpi);
int fullScreenWidth();
int fullScreenHeight();
void setFullScreenSize(int w, int h);
// The first preferred language tag, such as "pt-BR".
std::string preferredLanguage();
void setPreferredLanguage(const std::string& tag);
// The operating system's name; the desktop build answers with its own.
std::string osName();

}  // namespace paxu::Screen
