#pragma once
#include <QImage>

class QPainter;

namespace paxu {

class DisplayObject;
class Stage;

// Draws the display tree with QPainter.
namespace Renderer {
void render(QPainter& p, DisplayObject& root);
// The whole stage, black behind everything, as an image of the stage's size.
QImage renderStage(Stage& stage);
}  // namespace Renderer

}  // namespace paxu
