#include "KV.AdvEditHTML.h"

#include <gtest/gtest.h>

#include "KV.AdvEditRenderAgg_common.h"

using namespace rendertest;

namespace {

std::unique_ptr<TaeTextAttributes> Styled(bool Bold, bool Italic, bool Underline) {
  auto A = std::make_unique<TaeTextAttributes>();
  A->SetBold(Bold);
  if (Italic) A->SetItalicOn();
  if (Underline) A->SetUnderline(true);
  return A;
}

String Html(const TaeTextData& D) {
  TaeHTMLWriter W;
  W.AddTextData(D);
  return W.HTML();
}

}  // namespace

TEST(HTMLWriter, StylesAreTaggedInTheirOrder) {
  auto B = Styled(true, false, false), BI = Styled(true, true, false), I = Styled(false, true, false);
  auto U = Styled(false, false, true), N = Styled(false, false, false);
  struct TCase {
    const char* Name;
    std::unique_ptr<TaeTextData> Doc;
    String Want;
  };
  TCase Cases[] = {
      // A paragraph's text ends with its separator, which gives the line break.
      {"bold pair", Doc({{{u"AB", B.get()}}}), u"<b>AB</b>\r\n"},
      {"a change reopens all", Doc({{{u"x", B.get()}, {u"y", BI.get()}, {u"z", I.get()}}}),
       u"<b>x</b><i><b>y</b></i><i>z</i>\r\n"},
      {"underline outermost", Doc({{{u"q", U.get()}, {u"r", N.get()}}}), u"<u>q</u>r\r\n"},
      {"line separators, text that looks like tags", Doc({{{u"<Chorus> A & B\u2028next", N.get()}}}),
       u"&lt;Chorus&gt; A &amp; B\r\nnext\r\n"},
      {"invisible characters", Doc({{{u"a\uFFFCb", N.get()}}}), u"ab\r\n"},
      {"two paragraphs", Doc({{{u"one", N.get()}}, {{u"two", N.get()}}}), u"one\r\ntwo\r\n"},
  };
  for (TCase& C : Cases) EXPECT_EQ(Html(*C.Doc), C.Want) << C.Name;
}

TEST(HTMLWriter, DefaultsMarginsAndTheLastParagraph) {
  // A default-only bold is not marked: the default attributes are bold.
  auto D = std::make_unique<TaeTextAttributes>();
  ASSERT_TRUE(D->IsBold());
  auto Doc1 = Doc({{{u"plain", D.get()}}});
  EXPECT_EQ(Html(*Doc1), u"plain\r\n");
  // A top margin puts a line break before its paragraph.
  auto N = Styled(false, false, false);
  auto Doc2 = Doc({{{u"a", N.get()}}, {{u"b", N.get()}}});
  Doc2->Paragraphs(1)->ParagraphAttributes().SetMarginTop(6);
  EXPECT_EQ(Html(*Doc2), u"a\r\n\r\nb\r\n");
  // A last paragraph without its separator ends without a line break; AddParagraph always
  // ends its line.
  auto Doc3 = Doc({{{u"end", N.get()}}});
  String& Raw = const_cast<String&>(Doc3->Paragraphs(0)->Text());
  ASSERT_EQ(Raw.back(), u'\u2029');
  Raw.pop_back();
  EXPECT_EQ(Html(*Doc3), u"end");
  TaeHTMLWriter W;
  W.AddParagraph(*Doc3->Paragraphs(0));
  EXPECT_EQ(W.HTML(), u"end\r\n");
  // The run hook sees copies; equal adjusted attributes are shared.
  TaeHTMLWriter H;
  int Calls = 0;
  H.OnGetRunAttribtues = [&](TObject*, const TaeRawParagraph&, TaeTextAttributes& A) {
    ++Calls;
    A.SetItalicOn();
  };
  H.AddTextData(*Doc({{{u"abc", N.get()}}}));
  EXPECT_EQ(H.HTML(), u"<i>abc</i>\r\n");
  EXPECT_EQ(Calls, 4);  // a, b, c and the separator
  EXPECT_FALSE(N->IsItalic());
}
