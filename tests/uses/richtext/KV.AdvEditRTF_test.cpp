#include "KV.AdvEditRTF.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

const String kHeader = u"{\\rtf1\\ansi\\deff0\\kvlumorascene2\r\n{\\fonttbl{\\f0 Tahoma;}}\r\n{\\colortbl ;}";
const String kPlain = u"\\plain\\fs40{\\*\\kvfsreal 20}{\\*\\kvfsdef 20}\\kvfsauto";

std::unique_ptr<TaeTextData> Doc(const std::vector<String>& Texts) {
  auto d = std::make_unique<TaeTextData>();
  for (const String& t : Texts) d->NewParagraph(-1, paNew)->AppendText(t, nullptr, false);
  return d;
}

size_t Count(const String& Text, const String& Part) {
  size_t n = 0;
  for (size_t at = Text.find(Part); at != String::npos; at = Text.find(Part, at + 1)) ++n;
  return n;
}

TEST(RTFWriter, EmptyDocumentAndTheHeader) {
  EXPECT_EQ(TextDataRTF(*Doc({u""})), kHeader + u"\r\n{\\pard\\qc\\qdef" + kPlain + u"\\par}\r\n}");

  // A font and a colour of their own enter the tables in order of first use.
  auto d = Doc({u"x"});
  TaeTextAttributes& a = *d->Paragraphs(0)->GetFirstRunAttribute();
  a.SetFont(u"Liberation {Sans}");
  a.SetColor(0x0000FF);
  a.SetBGColor(0x0000FF);
  const String rtf = TextDataRTF(*d);
  EXPECT_EQ(rtf.substr(0, 100),
            String(u"{\\rtf1\\ansi\\deff0\\kvlumorascene2\r\n{\\fonttbl{\\f0 Tahoma;}{\\f1 Liberation \\{Sans\\};}}\r\n"
                   u"{\\colortbl ;\\red255\\green0\\blue0;}")
                .substr(0, 100));
  EXPECT_NE(rtf.find(u"\\plain\\f1\\fs40{\\*\\kvfsreal 20}{\\*\\kvfsdef 20}\\kvfsauto\\cf1\\cb1 x\\par}"), String::npos)
      << UTF16ToUTF8(rtf);
}

TEST(RTFWriter, CharactersAndEscapes) {
  struct TCase {
    String Text, Body;
  };
  const std::vector<TCase> cases = {
      {u"\u201Cq\u201D", u"\\u8220?q\\u8221?"},
      {u"\uFF01", u"\\u-255?"},
      {u"{a}\\", u"\\{a\\}\\\\"},
      {u"a\u2028b", u"a\\line b"},
      {u"\U0001F600", u"\\u-10179?\\u-8704?"},  // text above U+FFFF: both surrogates
  };
  for (const TCase& c : cases) {
    const String rtf = TextDataRTF(*Doc({c.Text}));
    EXPECT_EQ(rtf, kHeader + u"\r\n{\\pard\\qc\\qdef" + kPlain +
                       (c.Body[0] == u'\\' ? String() : String(u" ")) + c.Body + u"\\par}\r\n}")
        << UTF16ToUTF8(c.Text);
  }
  EXPECT_EQ(EscapeRTFText(u"a\\{}\u00E9\t"), u"a\\\\\\{\\}\\u233?\\u9?");
  EXPECT_EQ(EscapeRTFUnicode(u"{\u00E9"), u"{\\u233?");
  EXPECT_EQ(PlainTextToRTF(u"a{b}\r\n"), u"{\\rtf\r\na\\{b\\}\\u13?\\u10?\\par\r\n}");
}

TEST(RTFWriter, OnlyChangedAttributesPerRun) {
  struct TCase {
    const char* Name;
    std::function<void(TaeTextAttributes&)> Second;
    String Expect;
  };
  const std::vector<TCase> cases = {
      {"default bold after bold", [](TaeTextAttributes&) {}, u"\\b x\\b0 y"},
      {"bold off after bold", [](TaeTextAttributes& A) { A.SetBoldOff(); }, u"\\b x\\b0\\kvnotbold y"},
      {"superscript over subscript", [](TaeTextAttributes& A) { A.SetSuperscriptOn(); }, u"\\b x\\b0\\super y"},
      {"factors as value groups", [](TaeTextAttributes& A) { A.SetStrokeWidthFactor(0.1f); },
       u"\\b x\\b0{\\*\\kvstrokewidthf 0.100000001490116}y"},
      {"template style restarts", [](TaeTextAttributes& A) { A.SetTemplateStyle(-4); },
       u"\\b x" + kPlain.substr(0, 6) + u"\\kvlmtemplatestyle0" + kPlain.substr(6) + u" y"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto d = Doc({u""});
    TaeRawParagraph& p = *d->Paragraphs(0);
    TaeTextAttributes bold;
    bold.SetBoldOn();
    TaeTextAttributes second;
    c.Second(second);
    p.InsertText(u"x", 1, false, &bold, false);
    p.InsertText(u"y", 2, true, &second, false);
    const String rtf = TextDataRTF(*d);
    EXPECT_NE(rtf.find(c.Expect), String::npos) << UTF16ToUTF8(rtf);
  }
}

TEST(RTFWriter, ParagraphWordsAndAutoSizeAsAChange) {
  auto d = Doc({u"a", u"b", u"c", u"d"});
  for (int32_t i = 0; i < 3; ++i) d->Paragraphs(i)->SetAutoSizeFactor(0.5f, 40, 1);
  TaeParagraphAttributes& pa = d->Paragraphs(3)->ParagraphAttributes();
  pa.SetMarginLeft(10);  // 150 twips at 96 DPI
  pa.SetAlignment(aepaRight);
  pa.SetListLevel(1);
  pa.SetListBulletType(lbtNumberParen);
  pa.SetBulletText(u"\u2022");
  pa.SetListIndexOverride(3);
  pa.SetTemplateStyle(2);
  pa.SetSlideMarker(true);
  d->Paragraphs(3)->SetWYSIWYGHidden(true);
  const String rtf = TextDataRTF(*d);
  EXPECT_EQ(Count(rtf, u"kvasfactor"), 2u);
  EXPECT_NE(rtf.find(u"{\\pard\\qc\\qdef{\\*\\kvasfactor 0.5}{\\*\\kvasbaseline 40}\\kvastextstyle1\\plain"),
            String::npos);
  EXPECT_NE(rtf.find(u"{\\pard\\kvparawysiwghidden\\li150\\kvslidemarker\\kvlistlevel1\\kvbullettype3"
                     u"{\\*\\kvbullettext \\u8226?}\\qr\\kvlmparalistindexstart3\\kvlmparatemplatestyle2"
                     u"{\\*\\kvasfactor 0}\\plain"),
            String::npos)
      << UTF16ToUTF8(rtf);
}

TEST(RTFWriter, TokensSpellingWordsAndAnOpenLastParagraph) {
  auto d = Doc({u"a"});
  d->AppendImmutable(itTagText, u"T", u"{g}", nullptr);
  d->AppendText(u"b", nullptr);
  d->NewParagraph(-1, paPrior)->AppendText(u"end", nullptr, false);
  d->Paragraphs(1)->RemoveParaSeparator();
  d->SpellIgnoreAllWords().Add(u"two words");
  d->SpellIgnoreAllWords().Add(u"Zion");
  const String rtf = TextDataRTF(*d);
  EXPECT_NE(rtf.find(u" a\\kvlmtexttag{\\*\\kvlmtagguid \\{g\\}}T\\kvlmtexttag0 b\\par}"), String::npos)
      << UTF16ToUTF8(rtf);
  EXPECT_NE(rtf.find(u"{\\colortbl ;}\r\n{\\kvspellignoreallwords "), String::npos);
  EXPECT_NE(rtf.find(u"\"two words\""), String::npos);
  EXPECT_EQ(rtf.substr(rtf.size() - 7), u" end\r\n}");  // no "\\par}": the group stays open
}

TEST(RTFWriter, RangeOutputIsNotBalanced) {
  auto d = Doc({u"alpha", u"beta", u"gamma"});  // 1-6, 7-11, 12-17
  int32_t length = 0;
  d->InsertImmutable(itTagText, u"t", u"{g}", 14, length, true, nullptr);
  TaeRTFWriter w;
  w.AddTextData(*d, 3, 15, false);  // from inside alpha to inside the token
  const String rtf = w.RTF();
  const String body = rtf.substr(kHeader.size());
  EXPECT_EQ(body, u"\r\n" + kPlain + u" pha\\par}" + u"\r\n{\\pard\\qc\\qdef" + kPlain + u" beta\\par}" +
                      u"\r\n{\\pard\\qc\\qdef" + kPlain + u" ga\\kvlmtexttag{\\*\\kvlmtagguid \\{g\\}}t}" + u"\r\n}");

  // A partial paragraph ends with a space instead of its paragraph end.
  TaeRTFWriter p;
  p.AddTextData(*d, 9, 11, false);
  EXPECT_EQ(p.RTF().substr(kHeader.size()), u"\r\n" + kPlain + u" ta \r\n}");
}

// Another program that reads RTF keeps every paragraph of our unbalanced range output.
TEST(RTFWriter, RangeOutputReadsInAnotherRTFReader) {
  auto d = Doc({u"alpha", u"beta", u"gamma"});
  int32_t length = 0;
  d->InsertImmutable(itTagText, u"t", u"{g}", 14, length, true, nullptr);
  TaeRTFWriter w;
  w.AddTextData(*d, 3, 15, false);
  const std::string file = lmrtest::MakeTempDir("rtf") + "/range.rtf";
  std::ofstream(file, std::ios::binary) << UTF16ToUTF8(w.RTF());
  FILE* pipe = popen(("unrtf --text '" + file + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  if (pclose(pipe) != 0 && out.empty()) GTEST_SKIP() << "unrtf is not installed (scripts/bootstrap installs it)";
  const std::string text = out.substr(out.find("-----------------\n") + 18);
  EXPECT_EQ(text, "pha\nbeta\ngat") << out;
}

}  // namespace
