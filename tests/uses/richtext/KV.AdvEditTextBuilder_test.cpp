/*
 * Drives the text builder as a caller would, then reads the document it produced. The builder
 * keeps current attributes that apply to text added later, while paragraph settings also reach the
 * paragraph being written. Further cases turn pixel widths into font-relative factors and send a
 * document through RTF into a second builder.
 */
#include "KV.AdvEditTextBuilder.h"

#include <gtest/gtest.h>

#include <vector>

#include "KV.AdvEditRTF.h"

namespace {

// A paragraph's text includes its ending U+2029, so the expected texts append it.
const String P = u"\u2029";

std::vector<String> Paras(const TaeTextData& D) {
  std::vector<String> r;
  for (int32_t i = 0; i < D.ParagraphCount(); ++i) r.push_back(D.Paragraphs(i)->Text());
  return r;
}

TEST(TextBuilder, ParagraphsAppearAsTextIsAdded) {
  struct TCase {
    const char* Name;
    std::function<void(TaeTextBuilder&)> Build;
    std::vector<String> Paragraphs;
  };
  // An untouched builder already shows one empty paragraph, and a NewLine before the first text
  // adds none. CR LF counts as one break, and a tag's caption gets U+FFFC on both sides.
  const std::vector<TCase> cases = {
      {"nothing added", [](TaeTextBuilder&) {}, {P}},
      {"text twice", [](TaeTextBuilder& B) { B.AddText(u"a"), B.AddText(u"b"); }, {u"ab" + P}},
      {"a new line first", [](TaeTextBuilder& B) { B.NewLine(), B.AddText(u"a"); }, {u"a" + P}},
      {"text, line, text",
       [](TaeTextBuilder& B) { B.AddText(u"a"), B.NewLine(), B.AddText(u"b"); },
       {u"a" + P, u"b" + P}},
      {"a break in the text", [](TaeTextBuilder& B) { B.AddText(u"a\r\nb"); }, {u"a" + P, u"b" + P}},
      {"AddNewLine", [](TaeTextBuilder& B) { B.AddText(u"a"), B.AddNewLine(u"b"); }, {u"a" + P, u"b" + P}},
      {"a tag", [](TaeTextBuilder& B) { B.AddText(u"a"), B.AddTag(u"T", u"{g}"); }, {u"a\uFFFCT\uFFFC" + P}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TaeTextBuilder b;
    c.Build(b);
    EXPECT_EQ(Paras(b.TextData()), c.Paragraphs);
  }
}

TEST(TextBuilder, AttributesApplyToWhatFollows) {
  TaeTextAttributes defaults;
  defaults.SetBoldOff();  // a theme without bold
  TaeTextBuilder b(&defaults);
  b.BoldOn();
  b.AddText(u"A");
  // The reset must return to the default and not store an explicit "off", which UsingDefBold tells
  // apart.
  b.BoldReset();
  b.AddText(u"B");
  const TaeTextData& d = b.TextData();
  EXPECT_TRUE(d.GetAttributesAtPos(1)->IsBold());
  EXPECT_FALSE(d.GetAttributesAtPos(1)->UsingDefBold());
  EXPECT_FALSE(d.GetAttributesAtPos(2)->IsBold());
  EXPECT_TRUE(d.GetAttributesAtPos(2)->UsingDefBold());
  EXPECT_TRUE(d.GetAttributesAtPos(2)->UsingDefStyle());

  // Paragraph operations reach the paragraph being written and the ones after it.
  b.Alignment(aepaRight);
  EXPECT_EQ(b.TextData().Paragraphs(0)->ParagraphAttributes().Alignment(), aepaRight);
  b.ListLevelDec();  // at level 0: nothing
  EXPECT_TRUE(b.TextData().Paragraphs(0)->ParagraphAttributes().UsingDefaultListLevel());
  b.ListLevelInc();
  b.NewLine();
  EXPECT_EQ(b.TextData().Paragraphs(1)->ParagraphAttributes().ListLevel(), 1);
  EXPECT_EQ(b.TextData().Paragraphs(1)->ParagraphAttributes().Alignment(), aepaRight);
  b.TemplateStyleNo(3);
  b.AddText(u"c");
  // "AB" and its separator take positions 1 to 3 and "c" is 4, so this reads the separator behind
  // it.
  EXPECT_EQ(b.TextData().GetAttributesAtPos(5)->TemplateStyle(), 3);
  EXPECT_EQ(b.TextData().Paragraphs(1)->ParagraphAttributes().TemplateStyle(), 3);
  EXPECT_EQ(b.TextData().GetAttributesAtPos(1)->TemplateStyle(), 0);  // written runs keep theirs

  // Pixel widths become factors of the font height at the current size.
  Ref<TkvDPIHelper> dpi = MakeRef<TkvDPIHelper>();
  TaeTextBuilder s;
  s.StrokeWidth(*dpi, 2);
  const float at20 = s.CurrentTextAttributes().StrokeWidthFactor();
  s.Size(40);
  s.StrokeWidth(*dpi, 2);
  EXPECT_FLOAT_EQ(at20, 2.0f / 27);  // 20 points at 96 DPI: 27 pixels
  // 40 points at 96 DPI are 53.3 pixels, taken as 53, so the same 2 pixels give a smaller factor.
  EXPECT_FLOAT_EQ(s.CurrentTextAttributes().StrokeWidthFactor(), 2.0f / 53);
  // The false flag leaves the text unstroked whatever values follow it.
  s.StrokeProperties(*dpi, false, 0xFF, 9, 4, sjMiter, spCenter);
  EXPECT_FALSE(s.CurrentTextAttributes().IsStroked());
  s.StrokePropertiesReset();
  EXPECT_TRUE(s.CurrentTextAttributes().UsingDefStrokeWidth());
}

TEST(TextBuilder, RichTextBothWays) {
  TaeTextBuilder b;
  b.ItalicOn();
  b.AddText(u"one");
  b.AddNewLine(u"two");
  const String rtf = b.RTF();
  TaeTextBuilder c;
  c.SetRTF(rtf);
  EXPECT_EQ(Paras(c.TextData()), Paras(b.TextData()));
  EXPECT_TRUE(c.TextData().GetAttributesAtPos(1)->IsItalic());
  // Text() keeps each separator and adds CR LF behind it.
  EXPECT_EQ(c.Text(), u"one\u2029\r\ntwo\u2029\r\n");
  c.Clear();
  EXPECT_EQ(c.TextData().ParagraphCount(), 1);
}

}  // namespace
