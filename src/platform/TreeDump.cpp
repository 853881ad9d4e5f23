/*
 * Turns a display tree into JSON by recursion, each container's children nested in their own
 * order.
 */
#include "platform/TreeDump.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "platform/DisplayObject.h"

namespace paxu {

namespace {

// Three decimals keep rounding noise out of the dump: 0.1234567 becomes 0.123.
double round3(double v) { return std::round(v * 1000) / 1000; }

QJsonObject node(const DisplayObject& n) {
  QJsonObject o;
  o["type"] = QString::fromStdString(n.className());
  o["name"] = QString::fromStdString(n.name);
  o["label"] = QString::fromStdString(n.label());
  o["text"] = QString::fromStdString(n.text());
  Point origin = n.localToGlobal({0, 0});
  Matrix m = n.concatenatedTransform();
  Rectangle b = n.localBounds();
  o["x"] = round3(origin.x);
  o["y"] = round3(origin.y);
  // The absolute value keeps a mirrored node's size positive: 50 at a scale of -2 gives 100.
  o["width"] = round3(b.width * std::abs(m.a));
  o["height"] = round3(b.height * std::abs(m.d));
  o["visible"] = n.visible();
  o["alpha"] = round3(n.alpha());
  QJsonArray kids;
  if (auto* c = dynamic_cast<const DisplayObjectContainer*>(&n))
    for (auto& ch : c->children()) kids.append(node(*ch));
  // Set for leaves too, as an empty array, so that readers find the key on every node.
  o["children"] = kids;
  return o;
}

}  // namespace

std::string dumpTree(const DisplayObject& root) {
  return QJsonDocument(node(root)).toJson(QJsonDocument::Indented).toStdString();
}

}  // namespace paxu
