#pragma once
#include <string>

namespace paxu {
class DisplayObject;
// The display tree below root as JSON: type, name, label, text, x, y (stage pixels), width and
// height as shown, visible, alpha, children.
std::string dumpTree(const DisplayObject& root);
}  // namespace paxu
