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
  t.replace("\r\n", "<br>");
  t.replace("\n", "<br>");
  t.replace("\r", "<br>");
  return t;
}

QString colorName(std::uint32_t c) { return QString("#%1").arg(c & 0xFFFFFF, 6, 16, QChar('0')); }

}  // namespace

static std::unique_ptr<QTextDocument> buildDocument(const TextFormat& f, const std::string& text,
                                                    const std::string& html, bool wrap,
                                                    double boxW) {
  auto doc = std::make_unique<QTextDocument>();
  QFont font(familyFor(f.font));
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
  doc->setDefaultStyleSheet(
      QString("body { color: %1; } a { color: %1; }").arg(colorName(f.color)));
  QString body = html.empty() ? escapeText(text) : QString::fromStdString(html);
  if (!f.url.empty())
    body =
        QString("<a href=\"%1\">%2</a>").arg(QString::fromStdString(f.url).toHtmlEscaped(), body);
  doc->setHtml(QString("<body style=\"color:%1\">%2</body>").arg(colorName(f.color), body));
  if (wrap) doc->setTextWidth(std::max(1.0, boxW - 2 * GUTTER));
  return doc;
}

TextField::TextField() {
  on<MouseEvent>(MouseEvent::MOUSE_WHEEL, [this](MouseEvent& e) {
    if (multiline) setScrollV(_scrollV - e.delta);
  });
}

std::vector<TextField::Line> TextField::lines() const {
  std::vector<Line> out;
  if (_text.empty()) return out;
  auto doc = buildDocument(_format, _text, _html, wordWrap, _boxW);
  auto* layout = doc->documentLayout();
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    QRectF br = layout->blockBoundingRect(b);
    QTextLayout* tl = b.layout();
    for (int i = 0; tl && i < tl->lineCount(); ++i) {
      QTextLine l = tl->lineAt(i);
      out.push_back({br.top() + l.y(), l.height()});
    }
  }
  return out;
}

double TextField::viewHeight() const { return std::max(0.0, _boxH - 2 * GUTTER); }

int TextField::numLines() const { return std::max<int>(1, int(lines().size())); }

int TextField::maxScrollV() const {
  auto ls = lines();
  if (ls.empty()) return 1;
  double bottom = ls.back().top + ls.back().height;
  for (std::size_t k = 0; k < ls.size(); ++k)
    if (bottom - ls[k].top <= viewHeight() + 0.5) return int(k) + 1;
  return int(ls.size());
}

int TextField::bottomScrollV() const {
  auto ls = lines();
  if (ls.empty()) return 1;
  int first = std::clamp(_scrollV, 1, int(ls.size()));
  double top = ls[first - 1].top;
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
  Event e(SCROLL);
  dispatchEvent(e);
}

void TextField::clampScroll() {
  if (_scrollV > 1 && _scrollV > maxScrollV()) _scrollV = maxScrollV();
}

void TextField::setText(const std::string& t) {
  _text = t;
  _html.clear();
  fit();
}

void TextField::setHtmlText(const std::string& html) {
  _html = html;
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
  _boxW = std::max(0.0, w / std::max(1e-9, std::abs(scaleX())));
  fitBox();
  noteBoxChange(oldW, oldH);
}

void TextField::setHeight(double h) {
  const double oldW = _boxW, oldH = _boxH;
  _boxH = std::max(0.0, h / std::max(1e-9, std::abs(scaleY())));
  contentChanged();
  clampScroll();
  noteBoxChange(oldW, oldH);
}

void TextField::noteBoxChange(double oldW, double oldH) {
  if (_boxW == oldW && _boxH == oldH) return;
  Event e(Event::RESIZE);
  dispatchEvent(e);
}

double TextField::textWidth() const {
  auto doc = buildDocument(_format, _text, _html, wordWrap, _boxW);
  return doc->idealWidth();
}

double TextField::textHeight() const {
  auto doc = buildDocument(_format, _text, _html, wordWrap, _boxW);
  return doc->size().height();
}

void TextField::fit() {
  const double oldW = _boxW, oldH = _boxH;
  fitBox();
  noteBoxChange(oldW, oldH);
}

void TextField::fitBox() {
  _doc.reset();
  contentChanged();
  clampScroll();
  if (_autoSize == "none") return;
  auto doc = buildDocument(_format, _text, _html, wordWrap, _boxW);
  double tw = doc->idealWidth() + 2 * GUTTER;
  double th = doc->size().height() + 2 * GUTTER;
  if (!wordWrap) {
    double oldW = _boxW;
    _boxW = tw;
    if (_autoSize == "center")
      setX(x() + (oldW - tw) / 2 * scaleX());
    else if (_autoSize == "right")
      setX(x() + (oldW - tw) * scaleX());
  }
  _boxH = th;
}

void TextField::paintContent(QPainter& p) {
  if (background || border) {
    p.setPen(border ? QPen(QColor::fromRgb(borderColor | 0xFF000000u), 1) : QPen(Qt::NoPen));
    p.setBrush(background ? QBrush(QColor::fromRgb(backgroundColor | 0xFF000000u))
                          : QBrush(Qt::NoBrush));
    p.drawRect(QRectF(0, 0, _boxW, _boxH));
  }
  if (_text.empty()) return;
  if (!_doc) _doc = buildDocument(_format, _text, _html, wordWrap, _boxW);
  auto& cached = _doc;
  p.save();
  p.setClipRect(QRectF(0, 0, _boxW, _boxH), Qt::IntersectClip);
  p.translate(GUTTER, GUTTER);
  if (_scrollV > 1) {
    auto ls = lines();
    if (_scrollV <= int(ls.size())) p.translate(0, -ls[_scrollV - 1].top);
  }
  if (!wordWrap && _format.align != "left") cached->setTextWidth(std::max(1.0, _boxW - 2 * GUTTER));
  QAbstractTextDocumentLayout::PaintContext ctx;
  ctx.palette.setColor(QPalette::Text, QColor::fromRgb(_format.color | 0xFF000000u));
  cached->documentLayout()->draw(&p, ctx);
  p.restore();
}

}  // namespace paxu
