#pragma once
#include <QImage>
#include <QRegion>

class QPainter;

namespace paxu {

class DisplayObject;
class Stage;

// Draws the display tree with QPainter.
namespace Renderer {
// noteShown: the drawing is what the window shows, and each node drawn on it notes where
// (DisplayObject::shownArea); whole: it covers the whole window, so the notes are exact.
void render(QPainter& p, DisplayObject& root, bool noteShown = false, bool whole = true);
// A rectangle of the tree's pixels (root coordinates) that rendering paints opaque whatever
// lies under it: the clip of a node wholly under an opaque child bitmap (a zoomed camera
// layer), so that what would be filled under it need not be. Empty when there is none.
QRect opaqueArea(DisplayObject& root);
// The window's picture of the stage: `part` of it (window pixels) drawn over what the window
// shows, black behind the stage except where the stage paints opaque pixels anyway; `ratio`
// stage pixels per window pixel. Returns whether the whole window was drawn (every change is
// then on screen).
bool paintWindow(QPainter& p, DisplayObject& stage, const QRegion& part, QSize window,
                 double ratio = 1);
// The whole stage, black behind everything, as an image of the stage's size.
QImage renderStage(Stage& stage);
}  // namespace Renderer

}  // namespace paxu
