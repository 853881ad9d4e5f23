/*
 * Lays out text with a QTextDocument and paints it inside a box. Changes of text, format, width or
 * autoSize go through fitBox(), which clamps the scroll position, sizes the box to the text when
 * autoSize asks for it, and requests a repaint only if the look differs from the last one shown.
 * Measuring, scrolling and painting share the document cached by layout(). Public fields such as
 * wordWrap have no setter, so a change to one takes effect only when a later call reads it.
 */
#include "platform/TextField.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <map>
#include <memory>

namespace paxu {

namespace {

constexpr double GUTTER = 2;  // pixels between the box and its text, on every side

// Picks the first installed family of a preference list and remembers it for each font name, so
// the installed families are listed only once per name. Names other than the two monospaced ones,
// "Arial" included, share the proportional list.
QString familyFor(const std::string& font) {
  static std::map<std::string, QString> cache;
  auto it = cache.find(font);
  if (it != cache.end()) return it->second;
  const QStringList families = QFontDatabase::families();
  auto firstOf = [&](std::initializer_list<const char*> names) -> QString {
    for (const char* n : names)
      if (families.contains(QString::fromUtf8(n))) return QString::fromUtf8(n);
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  };
  QString f;
  if (font == "_等幅" || font == "_typewriter")
    f = firstOf({"DejaVu Sans Mono", "Noto Sans Mono", "Noto Sans Mono CJK JP", "Monospace"});
  else
    f = firstOf({"Noto Sans", "DejaVu Sans", "Noto Sans CJK JP", "Sans Serif"});
  cache[font] = f;
  return f;
}

QString escapeText(const std::string& s) {
  QString t = QString::fromStdString(s).toHtmlEscaped();
  // The pair must go first, or "a\r\nb" would get two breaks. Escaping comes earlier still, so
  // that the inserted tags are not escaped themselves.
  t.replace("\r\n", "<br>");
  t.replace("\n", "<br>");
  t.replace("\r", "<br>");
  return t;
}

// A text that markup would show as it is: markup folds runs of white space, drops it at the ends
// and turns line ends into breaks, so a text with none of those lays out alike without the
// markup's parser.
bool readsAsItsMarkup(const QString& t) {
  for (qsizetype i = 0; i < t.size(); ++i) {
    const QChar c = t.at(i);
    const auto cat = c.category();
    if (c.isSurrogate()) continue;  // a character beyond 16 bits, in two halves
    // Controls and invisible formatting are left to the markup's own handling.
    if (cat == QChar::Other_Control || cat == QChar::Other_Format ||
        cat == QChar::Other_PrivateUse || cat == QChar::Other_NotAssigned)
      return false;
    if (!c.isSpace() && cat != QChar::Separator_Line && cat != QChar::Separator_Paragraph) continue;
    // Only a single plain space between two other characters passes: "a b" does, while "a  b", "
    // a" and "a\tb" go to the parser.
    if (c != QLatin1Char(' ') || i == 0 || i + 1 == t.size() || t.at(i + 1).isSpace()) return false;
  }
  return true;
}

// Drops the top byte and pads to six hex digits: 0xFF becomes "#0000ff".
QString colorName(std::uint32_t c) { return QString("#%1").arg(c & 0xFFFFFF, 6, 16, QChar('0')); }

}  // namespace

// Plain text that markup would leave unchanged is set directly; HTML, linked text and the rest go
// through the parser. Only a wrapping document gets its text width here; paintContent() sets one
// for unwrapped text that is not left-aligned.
static std::unique_ptr<QTextDocument> buildDocument(const TextFormat& f, const std::string& text,
                                                    const std::string& html, bool wrap,
                                                    double boxW) {
  auto doc = std::make_unique<QTextDocument>();
  QFont font(familyFor(f.font));
  // Rounds to the nearest pixel, so 12.5 gives 13, and stays at 1 or more because Qt rejects a
  // pixel size of zero or less.
  font.setPixelSize(std::max(1, int(f.size + 0.5)));
  font.setBold(f.bold);
  font.setUnderline(f.underline);
  doc->setDefaultFont(font);
  doc->setDocumentMargin(0);
  QTextOption opt;
  opt.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  opt.setAlignment(f.align == "center"  ? Qt::AlignHCenter
                   : f.align == "right" ? Qt::AlignRight
                                        : Qt::AlignLeft);
  doc->setDefaultTextOption(opt);
  if (html.empty() && f.url.empty()) {
    const QString plain = QString::fromStdString(text);
    if (readsAsItsMarkup(plain)) {
      // Coloured by the painter's palette, as the markup's body colour would colour it.
      doc->setPlainText(plain);
      // A box of 100 leaves 96 for the text. The lower bound matters because Qt takes a width of
      // -1 as no width at all.
      if (wrap) doc->setTextWidth(std::max(1.0, boxW - 2 * GUTTER));
      return doc;
    }
  }
  QString body = html.empty() ? escapeText(text) : QString::fromStdString(html);
  if (!f.url.empty())
    body =
        QString("<a href=\"%1\">%2</a>").arg(QString::fromStdString(f.url).toHtmlEscaped(), body);
  // The body's own style colours the text; the sheet is there for links, which would otherwise
  // take the palette's link colour. Parsing it costs as much as the text, so only links get it.
  if (body.contains(QLatin1String("<a"), Qt::CaseInsensitive))
    doc->setDefaultStyleSheet(
        QString("body { color: %1; } a { color: %1; }").arg(colorName(f.color)));
  doc->setHtml(QString("<body style=\"color:%1\">%2</body>").arg(colorName(f.color), body));
  if (wrap) doc->setTextWidth(std::max(1.0, boxW - 2 * GUTTER));
  return doc;
}

TextField::TextField() {
  on<MouseEvent>(MouseEvent::MOUSE_WHEEL, [this](MouseEvent& e) {
    if (multiline) setScrollV(_scrollV - e.delta);
  });
}

// One cached layout: the first four fields are the inputs it is valid for, the others what was
// measured from them. The measures are stored because painting may later change the document's
// text width.
struct TextField::Layout {
  TextFormat format;
  std::string text, html;
  double wrapWidth;  // the box's width when wrapping, else 0
  std::unique_ptr<QTextDocument> doc;
  double idealWidth, height;
  std::vector<Line> lines;
  bool unbroken = true;  // every line ends where the text ends one
};

// Returns the cached layout if its inputs still match, else builds a new one. The reference holds
// only until a later call replaces the same slot, so don't keep it across a change of text, format
// or wrapping width.
const TextField::Layout& TextField::layout() const {
  // Zero without wrapping, so that resizing the box does not throw away an unwrapped layout.
  const double wrapWidth = wordWrap ? _boxW : 0;
  auto& slot = _layouts[wordWrap ? 1 : 0];
  if (slot && slot->wrapWidth == wrapWidth && slot->text == _text && slot->html == _html &&
      slot->format == _format)
    return *slot;
  auto l = std::make_shared<Layout>();
  l->format = _format;
  l->text = _text;
  l->html = _html;
  l->wrapWidth = wrapWidth;
  l->doc = buildDocument(_format, _text, _html, wordWrap, _boxW);
  l->idealWidth = l->doc->idealWidth();
  l->height = l->doc->size().height();
  // Empty text gets no lines, which is why the line counts and scroll limits below fall back to 1.
  if (!_text.empty()) {
    auto* dl = l->doc->documentLayout();
    for (QTextBlock b = l->doc->begin(); b.isValid(); b = b.next()) {
      QRectF br = dl->blockBoundingRect(b);
      QTextLayout* tl = b.layout();
      // A space at the end of a line may hang beyond the box, out of the measure, so such a
      // line does not count as unbroken either.
      const QString blockText = b.text();
      // A block needs one line plus one for each separator inside it, so a text with one separator
      // should give two lines; a third means that the box broke one.
      if (tl && tl->lineCount() != 1 + blockText.count(QChar::LineSeparator)) l->unbroken = false;
      for (int i = 0; tl && i < tl->lineCount(); ++i) {
        QTextLine line = tl->lineAt(i);
        // A line's y is relative to its block; adding the block's top makes it relative to the
        // document.
        l->lines.push_back({br.top() + line.y(), line.height()});
        int end = line.textStart() + line.textLength();
        while (end > line.textStart() && blockText.at(end - 1) == QChar::LineSeparator) --end;
        if (end > line.textStart() && blockText.at(end - 1).isSpace()) l->unbroken = false;
      }
    }
  }
  slot = std::move(l);
  return *slot;
}

const std::vector<TextField::Line>& TextField::lines() const { return layout().lines; }

TextField::Look TextField::look() const {
  // The order must match the members of Look, since they are filled by position.
  return {_text,  _html,           _format,     wordWrap, multiline, background,
          border, backgroundColor, borderColor, _boxW,    _boxH,     _scrollV};
}

double TextField::viewHeight() const { return std::max(0.0, _boxH - 2 * GUTTER); }

int TextField::numLines() const { return std::max<int>(1, int(lines().size())); }

int TextField::maxScrollV() const {
  const auto& ls = lines();
  if (ls.empty()) return 1;
  double bottom = ls.back().top + ls.back().height;
  for (std::size_t k = 0; k < ls.size(); ++k)
    if (bottom - ls[k].top <= viewHeight() + 0.5) return int(k) + 1;
  return int(ls.size());
}

int TextField::bottomScrollV() const {
  const auto& ls = lines();
  if (ls.empty()) return 1;
  int first = std::clamp(_scrollV, 1, int(ls.size()));
  double top = ls[first - 1].top;
  // The first line counts even when it is taller than the view, so the result is never above the
  // scroll position used.
  int last = first;
  for (int i = first; i <= int(ls.size()); ++i)
    if (ls[i - 1].top + ls[i - 1].height - top <= viewHeight() + 0.5) last = i;
  return last;
}

void TextField::setScrollV(int line) {
  int v = std::clamp(line, 1, maxScrollV());
  if (v == _scrollV) return;
  _scrollV = v;
  contentChanged();
  // Records what the requested repaint will show, so that the next fit does not ask for it again.
  _shown = look();
  Event e(SCROLL);
  dispatchEvent(e);
}

void TextField::clampScroll() {
  // An unscrolled field is ruled out first, which saves laying out the text. Unlike setScrollV(),
  // this sends no SCROLL.
  if (_scrollV > 1 && _scrollV > maxScrollV()) _scrollV = maxScrollV();
}

void TextField::setText(const std::string& t) {
  _text = t;
  _html.clear();
  fit();
}

void TextField::setHtmlText(const std::string& html) {
  _html = html;
  // The plain text is kept beside the markup for getText() and the checks for emptiness; the
  // layout is built from the markup.
  _text = QTextDocumentFragment::fromHtml(QString::fromStdString(html)).toPlainText().toStdString();
  fit();
}

void TextField::setDefaultTextFormat(const TextFormat& f) {
  _format = f;
  fit();
}

void TextField::setTextColor(std::uint32_t c) {
  _format.color = c;
  fit();
}

void TextField::setAutoSize(const std::string& a) {
  _autoSize = a;
  _anchorX = x();
  fit();
}

void TextField::setWidth(double w) {
  const double oldW = _boxW, oldH = _boxH;
  // The given width includes the scale, the box does not: 200 at a scale of 2 gives a box of 100.
  // The small minimum avoids dividing by zero.
  _boxW = std::max(0.0, w / std::max(1e-9, std::abs(scaleX())));
  // Not fit(), which would take the old size after the assignment above and miss that change. This
  // way setting and fitting together send one RESIZE at most.
  fitBox();
  noteBoxChange(oldW, oldH);
}

void TextField::setHeight(double h) {
  const double oldW = _boxW, oldH = _boxH;
  _boxH = std::max(0.0, h / std::max(1e-9, std::abs(scaleY())));
  // The box is not fitted here, so a height set under autoSize lasts until the next fit.
  contentChanged();
  clampScroll();
  _shown = look();
  noteBoxChange(oldW, oldH);
}

void TextField::noteBoxChange(double oldW, double oldH) {
  if (_boxW == oldW && _boxH == oldH) return;
  Event e(Event::RESIZE);
  dispatchEvent(e);
}

double TextField::textWidth() const { return layout().idealWidth; }

double TextField::textHeight() const { return layout().height; }

std::optional<double> TextField::unwrappedTextWidth() const {
  if (!wordWrap) return textWidth();
  const Layout& l = layout();
  if (!l.unbroken) return std::nullopt;
  return l.idealWidth;
}

void TextField::fit() {
  const double oldW = _boxW, oldH = _boxH;
  fitBox();
  noteBoxChange(oldW, oldH);
}

void TextField::fitBox() {
  clampScroll();
  if (_autoSize != "none") {
    const Layout& l = layout();
    const double tw = l.idealWidth + 2 * GUTTER;
    const double th = l.height + 2 * GUTTER;
    if (!wordWrap) {
      double oldW = _boxW;
      _boxW = tw;
      // Keeps the centre or the right edge in place. When the box goes from 100 to 60 at scale 1,
      // x moves by 20 for "center" and by 40 for "right".
      if (_autoSize == "center")
        setX(x() + (oldW - tw) / 2 * scaleX());
      else if (_autoSize == "right")
        setX(x() + (oldW - tw) * scaleX());
    }
    _boxH = th;
  }
  // The same text in the same box draws the same pixels: nothing to redraw.
  Look now = look();
  if (_shown && *_shown == now) return;
  _shown = std::move(now);
  contentChanged();
}

void TextField::paintContent(QPainter& p) {
  if (background || border) {
    p.setPen(border ? QPen(QColor::fromRgb(borderColor | 0xFF000000u), 1) : QPen(Qt::NoPen));
    p.setBrush(background ? QBrush(QColor::fromRgb(backgroundColor | 0xFF000000u))
                          : QBrush(Qt::NoBrush));
    p.drawRect(QRectF(0, 0, _boxW, _boxH));
  }
  if (_text.empty()) return;
  const Layout& l = layout();
  p.save();
  p.setClipRect(QRectF(0, 0, _boxW, _boxH), Qt::IntersectClip);
  p.translate(GUTTER, GUTTER);
  // Scrolling lifts the text by the top of the first visible line. The upper check guards the
  // index, as the layout may have fewer lines since the position was last clamped.
  if (_scrollV > 1 && _scrollV <= int(l.lines.size())) p.translate(0, -l.lines[_scrollV - 1].top);
  // An unwrapped text aligns across the box as it is now; its measures were taken before.
  if (!wordWrap && _format.align != "left") l.doc->setTextWidth(std::max(1.0, _boxW - 2 * GUTTER));
  QAbstractTextDocumentLayout::PaintContext ctx;
  ctx.palette.setColor(QPalette::Text, QColor::fromRgb(_format.color | 0xFF000000u));
  l.doc->documentLayout()->draw(&p, ctx);
  p.restore();
}

}  // namespace paxu
