// A text field keeps its laid-out text between changes: whatever it went through, it must
// measure and draw exactly as a field given only its final state.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>
#include <string>

#include "platform/TextField.h"

namespace paxu {
namespace {

QImage drawn(TextField& f) {
  QImage img(400, 200, QImage::Format_ARGB32_Premultiplied);
  img.fill(0xFF102030);
  QPainter p(&img);
  f.paintContent(p);
  return img;
}

TextFormat format(double size = 28, std::uint32_t color = 0xFFFFFA, bool bold = false,
                  const std::string& align = "left") {
  TextFormat f;
  f.font = "_等幅";
  f.size = size;
  f.color = color;
  f.bold = bold;
  f.align = align;
  return f;
}

// A caption as the control band makes one: wrapping inside its width, fitted to the text.
std::shared_ptr<TextField> caption(double width = 360) {
  auto f = make<TextField>();
  f->multiline = true;
  f->wordWrap = true;
  f->setWidth(width);
  f->setDefaultTextFormat(format());
  f->setAutoSize("left");
  return f;
}

struct Step {
  const char* what;
  std::function<void(TextField&)> change;
};

TEST(TextField, AfterEachChangeItDrawsAndMeasuresAsAFreshField) {
  const std::vector<Step> steps = {
      {"a caption of the same length", [](TextField& f) { f.setText("13 / 31"); }},
      {"the same text again", [](TextField& f) { f.setText("13 / 31"); }},
      {"another colour", [](TextField& f) { f.setTextColor(0xFF9933); }},
      {"bold", [](TextField& f) { f.setDefaultTextFormat(format(28, 0xFF9933, true)); }},
      {"a smaller size", [](TextField& f) { f.setDefaultTextFormat(format(20, 0xFF9933, true)); }},
      {"centred",
       [](TextField& f) { f.setDefaultTextFormat(format(20, 0xFFFFFF, false, "center")); }},
      {"a text that wraps",
       [](TextField& f) { f.setText("第3巻　とても長い名前の漫画のファイル name.cbz"); }},
      {"a narrower box", [](TextField& f) { f.setWidth(200); }},
      {"html",
       [](TextField& f) { f.setHtmlText("<b>bold</b> <font color=\"#00ff00\">green</font>"); }},
      {"a link",
       [](TextField& f) {
         TextFormat t = format(20, 0xFFFFFF);
         t.url = "https://127.0.0.1/";
         f.setDefaultTextFormat(t);
       }},
      {"plain text after html", [](TextField& f) { f.setText("Über 1 / 2\nzwei"); }},
      {"no wrapping",
       [](TextField& f) {
         f.wordWrap = false;
         f.setText("Über 1 / 2 zwei drei vier");
       }},
      {"empty", [](TextField& f) { f.setText(""); }},
  };
  auto field = caption();
  field->setText("12 / 31");
  drawn(*field);  // laid out and drawn once before the changes
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change(*field);
    auto fresh = caption();
    fresh->wordWrap = field->wordWrap;
    fresh->setWidth(field->wordWrap ? field->width() : 360);
    fresh->setDefaultTextFormat(field->defaultTextFormat());
    if (!field->htmlText().empty())
      fresh->setHtmlText(field->htmlText());
    else
      fresh->setText(field->getText());
    EXPECT_EQ(field->textWidth(), fresh->textWidth());
    EXPECT_EQ(field->textHeight(), fresh->textHeight());
    EXPECT_EQ(field->width(), fresh->width());
    EXPECT_EQ(field->height(), fresh->height());
    EXPECT_EQ(field->numLines(), fresh->numLines());
    EXPECT_TRUE(drawn(*field) == drawn(*fresh));
    // Measured with the other wrapping in between, as a caption measures its natural width.
    field->wordWrap = !field->wordWrap;
    field->textWidth();
    field->wordWrap = !field->wordWrap;
    EXPECT_TRUE(drawn(*field) == drawn(*fresh));
  }
}

// The width without wrapping, read off the wrapped layout when no line of it was broken, is the
// width an unwrapped layout gives.
TEST(TextField, TheUnwrappedWidthReadOffAWrappedLayoutIsExact) {
  const char* texts[] = {"1 / 31",
                         " --- / --- ",
                         "12 / 31",
                         "x   ",
                         "  x",
                         "a\nb c",
                         "a\r\nbb\n",
                         "第3巻　とても長い名前",
                         "Über.cbz",
                         "",
                         "tl4-第3巻 とても長い名前の漫画 Über volume name that goes on.cbz"};
  int broken = 0, read = 0;
  for (const char* text : texts)
    for (const TextFormat& f : {format(), format(42, 0xFFFFFF, true),
                                format(20, 0, false, "center"), format(28, 0, false, "right")})
      for (double width : {120.0, 360.0, 1400.0}) {
        SCOPED_TRACE(std::string(text) + " " + f.align + " " + std::to_string(width));
        auto field = caption(width);
        field->setDefaultTextFormat(f);
        field->setText(text);
        const std::optional<double> w = field->unwrappedTextWidth();
        field->wordWrap = false;
        const double unwrapped = field->textWidth();
        field->wordWrap = true;
        if (!w) {  // measured without wrapping instead
          ++broken;
          continue;
        }
        ++read;
        EXPECT_EQ(*w, unwrapped);
      }
  EXPECT_GT(broken, 0);
  EXPECT_GT(read, 0);
}

// Plain text lays out as the same text given as markup would.
TEST(TextField, PlainTextDrawsAsItsMarkup) {
  const char* texts[] = {"12 / 31",
                         " --- / --- ",
                         "a  b",
                         "tab\there",
                         "x\ny",
                         "第3巻　長い名前",
                         "R&D <1> \"q\"",
                         "寿司 🍣 sushi",
                         "Über.cbz",
                         "soft\u00ADhyphen",
                         "tl4-第3巻 とても長い名前の漫画 Über volume name that goes on.cbz"};
  for (const char* text : texts)
    for (const TextFormat& f :
         {format(), format(42, 0xFF9933, true), format(20, 0, false, "center")})
      for (double width : {150.0, 390.0}) {
        SCOPED_TRACE(std::string(text) + " " + f.align + " " + std::to_string(width));
        auto plain = caption(width), markup = caption(width);
        plain->setDefaultTextFormat(f);
        markup->setDefaultTextFormat(f);
        plain->setText(text);
        QString html = QString::fromUtf8(text).toHtmlEscaped();
        html.replace("\n", "<br>");
        markup->setHtmlText(html.toStdString());
        EXPECT_EQ(plain->textWidth(), markup->textWidth());
        EXPECT_EQ(plain->textHeight(), markup->textHeight());
        EXPECT_TRUE(drawn(*plain) == drawn(*markup));
      }
}

// A change that leaves the pixels as they were asks for no redraw; one that does not, does.
TEST(TextField, OnlyAChangeThatShowsAsksForARedraw) {
  auto field = caption();
  field->setText("12 / 31");
  auto version = [&] { return field->contentVersion(); };
  const auto before = version();
  field->setText("12 / 31");
  field->setDefaultTextFormat(field->defaultTextFormat());
  EXPECT_EQ(version(), before);
  field->setText("13 / 31");
  EXPECT_GT(version(), before);
  const auto coloured = version();
  field->background = true;  // shown from the next fit on
  field->setText("13 / 31");
  EXPECT_GT(version(), coloured);
  const auto tall = version();
  field->setHeight(150);
  EXPECT_GT(version(), tall);
  const auto refit = version();
  field->setText("13 / 31");  // fitted back to the text: a box of another height
  EXPECT_GT(version(), refit);
}

}  // namespace
}  // namespace paxu
