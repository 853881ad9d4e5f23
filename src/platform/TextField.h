#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DisplayObject.h"

class QTextDocument;

namespace paxu {

struct TextFormat {
  std::string font = "_sans";  // device fonts: "_sans", "Arial", "_等幅"
  double size = 12;            // pixels
  std::uint32_t color = 0x000000;
  bool bold = false;
  std::string align = "left";  // "left", "center", "right"
  std::string url;             // a link opened on click
  bool underline = false;
  bool operator==(const TextFormat&) const = default;
};

// A text label with device fonts. Width and height are the box; autoSize fits the box to the
// text ("none", "left", "center", "right").
class TextField : public DisplayObject {
 public:
  TextField();
  std::string className() const override { return "TextField"; }
  bool isInteractive() const override { return true; }
  std::string text() const override { return _text; }

  void setText(const std::string& t);
  const std::string& getText() const { return _text; }
  void appendText(const std::string& t) { setText(_text + t); }
  // A small subset of HTML: <b>, <font color size face>, <a href>, <br>.
  void setHtmlText(const std::string& html);
  const std::string& htmlText() const { return _html; }

  void setDefaultTextFormat(const TextFormat& f);
  const TextFormat& defaultTextFormat() const { return _format; }
  void setTextFormat(const TextFormat& f) { setDefaultTextFormat(f); }
  void setTextColor(std::uint32_t c);

  bool wordWrap = false;
  bool multiline = false;
  bool selectable = true;
  void setAutoSize(const std::string& a);
  const std::string& autoSize() const { return _autoSize; }
  bool background = false;
  std::uint32_t backgroundColor = 0xFFFFFF;
  bool border = false;
  std::uint32_t borderColor = 0x000000;

  double width() const override { return _boxW * std::abs(scaleX()); }
  double height() const override { return _boxH * std::abs(scaleY()); }
  void setWidth(double w) override;
  void setHeight(double h) override;
  // Size of the laid-out text in pixels.
  double textWidth() const;
  double textHeight() const;
  // The width the text would have laid out without wrapping, when the wrapped layout already
  // shows it (no line of it was broken for the box); nothing otherwise.
  std::optional<double> unwrappedTextWidth() const;

  // Scrolling by whole lines, counted from 1. A change of scrollV sends "scroll"; the wheel
  // scrolls multi-line fields.
  static constexpr const char* SCROLL = "scroll";
  // Sent (Event::RESIZE, not bubbling) when the box's size changes: set, or fitted to the text.
  int numLines() const;
  int scrollV() const { return _scrollV; }
  void setScrollV(int line);
  int maxScrollV() const;
  int bottomScrollV() const;

  void paintContent(QPainter& p) override;
  bool hasContent() const override { return true; }
  bool contentContains(Point p) const override { return contentBounds().contains(p.x, p.y); }
  Rectangle contentBounds() const override { return {0, 0, _boxW, _boxH}; }

 private:
  void fit();
  void fitBox();
  void noteBoxChange(double oldW, double oldH);
  struct Line {
    double top, height;
  };
  // The text laid out once for each text, format and wrapping width, and shared by the fit, the
  // measures and the paint; one is kept with wrapping and one without.
  struct Layout;
  const Layout& layout() const;
  const std::vector<Line>& lines() const;
  double viewHeight() const;
  void clampScroll();
  int _scrollV = 1;
  std::string _text;
  std::string _html;
  TextFormat _format;
  std::string _autoSize = "none";
  double _boxW = 100, _boxH = 100;
  double _anchorX = 0;                          // left edge before autoSize moved it
  mutable std::shared_ptr<Layout> _layouts[2];  // [wordWrap]
  // What the last paint request drew from: a fit that changes none of it repaints nothing.
  struct Look {
    std::string text, html;
    TextFormat format;
    bool wordWrap, multiline, background, border;
    std::uint32_t backgroundColor, borderColor;
    double boxW, boxH;
    int scrollV;
    bool operator==(const Look&) const = default;
  };
  Look look() const;
  std::optional<Look> _shown;
};

}  // namespace paxu
