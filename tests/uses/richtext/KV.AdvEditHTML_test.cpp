#include "KV.AdvEditHTML.h"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/xmlerror.h>

#include <string>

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

// What libxml2's HTML parser makes of Html: the errors it reports, one per line, and the
// document's text.
struct TParsed {
  std::string Errors, Text;
};
TParsed ParseHtml(const String& Html) {
  TParsed R;
  xmlSetStructuredErrorFunc(&R.Errors, [](void* Errors, xmlErrorPtr E) {
    *static_cast<std::string*>(Errors) += std::string(E->message ? E->message : "?");
  });
  const std::string Bytes = UTF16ToUTF8(Html);
  htmlParserCtxtPtr Ctxt = htmlNewParserCtxt();
  htmlDocPtr D = htmlCtxtReadMemory(Ctxt, Bytes.data(), int(Bytes.size()), nullptr, "UTF-8", HTML_PARSE_NONET);
  if (!D) R.Errors += "no document\n";
  if (D) {
    xmlChar* T = xmlNodeGetContent(xmlDocGetRootElement(D));
    for (const xmlChar* P = T; P && *P; ++P)
      if (*P != '\r') R.Text += char(*P);
    xmlFree(T);
    xmlFreeDoc(D);
  }
  htmlFreeParserCtxt(Ctxt);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  return R;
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

// Text pasted from presentation programs brings control characters: U+000B is their line
// break and becomes one; what an XML reader refuses is left out, so that a strict reader
// takes the result.
TEST(HTMLWriter, ControlCharactersAreLineBreaksOrLeftOut) {
  auto N = Styled(false, false, false), B = Styled(true, false, false);
  struct TCase {
    const char* Name;
    String Text, Want;
  };
  const TCase Cases[] = {
      {"vertical tab", u"Amazing grace\vhow sweet", u"Amazing grace\r\nhow sweet\r\n"},
      {"C0 controls", u"a\001b\fc\037\033\010d", u"abcd\r\n"},
      {"DEL and C1 controls", u"a\177\u0080b\u0085\u009Fc\u00A0d", u"abc\u00A0d\r\n"},
      {"U+FFFE and U+FFFF", u"\uFFFEa\uFFFFb\uFFFD", u"ab\uFFFD\r\n"},
      {"surrogates only in pairs", String(u"x\U0001F600y") + char16_t(0xD83D) + u"z" + char16_t(0xDE00),
       u"x\U0001F600yz\r\n"},
  };
  String All;
  for (const TCase& C : Cases) {
    auto D = Doc({{{C.Text, N.get()}}});
    EXPECT_EQ(UTF16ToUTF8(Html(*D)), UTF16ToUTF8(C.Want)) << C.Name;
    All += C.Text + u"\u2028";
  }

  // Everything in one text, styled, through libxml2's HTML parser.
  auto D = Doc({{{u"Chorus:\v", B.get()}, {All, N.get()}}});
  const String Out = Html(*D);
  const TParsed P = ParseHtml(Out);
  EXPECT_EQ(P.Errors, "") << UTF16ToUTF8(Out);
  EXPECT_NE(P.Text.find("Chorus:\nAmazing grace\nhow sweet\n"), std::string::npos) << P.Text;
}
