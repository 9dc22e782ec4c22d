#include "KV.AdvEditRTF.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <tuple>
#include <vector>

#include "KV.AdvEditUtils.h"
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
    EXPECT_EQ(rtf, kHeader + u"\r\n{\\pard\\qc\\qdef" + kPlain + (c.Body[0] == u'\\' ? String() : String(u" ")) +
                       c.Body + u"\\par}\r\n}")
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

TEST(RTFWriter, TokensSpellingWordsAndALastParagraphWithoutItsMark) {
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
  EXPECT_EQ(rtf.substr(rtf.size() - 8), u" end}\r\n}");  // its group ends without "\\par"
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
  if (std::system("command -v unrtf >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "unrtf is not installed (scripts/bootstrap installs it)";
  FILE* pipe = popen(("unrtf --text '" + file + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  ASSERT_EQ(pclose(pipe), 0) << "unrtf could not read our file: " << out;
  ASSERT_NE(out.find("-----------------\n"), std::string::npos) << out;
  const std::string text = out.substr(out.find("-----------------\n") + 18);
  EXPECT_EQ(text, "pha\nbeta\ngat") << out;
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

std::vector<String> Paras(const TaeTextData& D) {
  std::vector<String> r;
  for (int32_t i = 0; i < D.ParagraphCount(); ++i) r.push_back(D.Paragraphs(i)->Text());
  return r;
}

std::unique_ptr<TaeTextData> Read(const String& RTF) {
  auto d = std::make_unique<TaeTextData>();
  TaeRTFParser parser;
  EXPECT_TRUE(parser.RTFToTextData(RTF, d.get(), nullptr, nullptr));
  return d;
}

const String P = u"\u2029";

TEST(RTFReader, TextCharactersAndCodePages) {
  struct TCase {
    String RTF;
    std::vector<String> Paragraphs;
  };
  const std::vector<TCase> cases = {
      {u"plain text", {u"plain text"}},
      {u"", {P}},
      {u"{\\rtf1}", {P}},
      {u"{\\rtf1 a\\par b\\par}", {u"a" + P, u"b" + P}},
      {u"{\\rtf1 a\\par b}", {u"a" + P, u"b"}},
      {u"{\\rtf1 a\\\r\nb}", {u"a" + P, u"b"}},
      {u"{\\rtf1 \\u8220?x}", {u"\u201Cx"}},
      {u"{\\rtf1\\uc0 \\u8220?x}", {u"\u201C?x"}},
      {u"{\\rtf1 \\u-255?\\u8220\\'93y}", {u"\uFF01\u201Cy"}},  // a hex escape as the fallback
      {u"{\\rtf1\\ansicpg1251 \\'c0\\'e0}", {u"\u0410\u0430"}},
      {u"{\\rtf1{\\fonttbl{\\f1\\fcharset204 Arial Cyr;}}\\f1 \\'c0\\'e0}", {u"\u0410\u0430"}},
      {u"{\\rtf1{\\fonttbl{\\f1\\fcharset128 MS Gothic;}}\\f1 \\'82\\'a0\\'82}", {u"\u3042\uFFFD"}},
      {u"{\\rtf1 a{\\*\\unknown hidden}{\\unknown shown}b}", {u"ashownb"}},
      {u"{\\rtf1 a{\\pict\\wmetafile8 0123abcd}{\\pict0 c}b}", {u"acb"}},
      {u"{\\rtf1 \\{\\}\\\\\\~\\_\\tab\\emdash\\ldblquote\\line x}", {u"{}\\\u00A0\u2011 \u2014\u201C\u2028x"}},
      {u"{\\rtf1 well\\_known\\-ly}", {u"well\u2011knownly"}},  // "_" is a word character, "\\_" a symbol
      {u"\\*\\kvfsreal 3{\\rtf1 kept\\par}", {u"kept" + P}},    // a value outside any group
      {u"{\\rtf1 a}}}b{{", {u"ab"}},                            // stray and missing braces
      {u"{\\rtf1 \\kvlmtexttag{\\*\\kvlmtagguid \\{t\\}}T\\kvlmtexttag0 x}", {u"\uFFFCT\uFFFCx"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(UTF16ToUTF8(c.RTF));
    auto d = Read(c.RTF);
    EXPECT_EQ(Paras(*d), c.Paragraphs);
  }
  auto plain = Read(u"plain text");
  EXPECT_TRUE(plain->ExternalFormattedTextSource());
  EXPECT_EQ(plain->Version(), 0);
  auto engine = Read(u"{\\rtf1\\kvlumorascene2 x}");
  EXPECT_FALSE(engine->ExternalFormattedTextSource());
  EXPECT_EQ(engine->Version(), 2);
  EXPECT_EQ(Read(u"{\\rtf1\\kvlumorascene x}")->Version(), 1);
  TaeRTFParser parser;
  EXPECT_FALSE(parser.RTFToTextData(u"x", nullptr, nullptr, nullptr));
}

// Rich text in a word processor's style: tables, styles and information are not text,
// charsets pick the code page of the hex escapes.
TEST(RTFReader, AWordProcessorFile) {
  auto d = Read(
      u"{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fcharset128 MS Gothic;}"
      u"{\\f2\\fcharset204 Times Cyr;}}{\\colortbl ;\\red0\\green0\\blue255;}"
      u"{\\stylesheet{\\s0 Normal;}{\\s1 Heading;}}{\\info{\\title A title}{\\author Someone}}"
      u"\\viewkind4\\uc1\\pard\\lang1033\\f0\\fs24 Caf\\'e9 \\b bold\\b0  \\f1\\'82\\'a0\\f2\\'c0\\cf1 x\\par\r\n"
      u"\\pard\\qr\\f0 last\\par\r\n}");
  ASSERT_EQ(Paras(*d), (std::vector<String>{u"Caf\u00E9 bold \u3042\u0410x" + P, u"last" + P}));
  EXPECT_TRUE(d->GetAttributesAtPos(6)->IsBold());
  EXPECT_TRUE(d->GetAttributesAtPos(6)->UsingDefFont());  // \\f0 is the default font
  EXPECT_EQ(d->GetAttributesAtPos(6)->Size(), 12);
  EXPECT_EQ(d->GetAttributesAtPos(11)->Font(), u"MS Gothic");
  EXPECT_EQ(d->GetAttributesAtPos(13)->Font(), u"Times Cyr");
  EXPECT_EQ(d->GetAttributesAtPos(13)->Color(), 0xFF0000u);
  EXPECT_EQ(d->Paragraphs(1)->ParagraphAttributes().Alignment(), aepaRight);
}

TEST(RTFReader, AttributeWords) {
  auto d = Read(
      u"{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;}\\cf1 a\\cf0 b\\cf9 c\\plain\\b0 d\\b e\\b0 f"
      u"{\\*\\kvlmtagguid \\{x\\}}g}");
  auto at = [&](int32_t Pos) { return d->GetAttributesAtPos(Pos); };
  EXPECT_EQ(at(1)->Color(), 0x0000FFu);
  EXPECT_FALSE(at(1)->UsingDefColor());
  EXPECT_TRUE(at(2)->UsingDefColor());
  EXPECT_TRUE(at(3)->UsingDefColor());
  EXPECT_FALSE(at(4)->IsBold());  // \b0 after \plain: explicitly off
  EXPECT_FALSE(at(4)->UsingDefBold());
  EXPECT_TRUE(at(5)->IsBold());
  EXPECT_TRUE(at(6)->UsingDefBold());          // \b0 after \b: back to the default
  EXPECT_EQ(d->GetRunAtPos(7)->TagGUID, u"");  // a token id while no token is open
  EXPECT_EQ(d->Paragraphs(0)->Text(), u"abcdefg");
}

// A document with every kind of attribute the format carries.
std::unique_ptr<TaeTextData> Corpus() {
  auto d = std::make_unique<TaeTextData>();
  auto para = [&](const String& Text, const std::function<void(TaeTextAttributes&)>& Style) {
    TaeTextAttributes a;
    Style(a);
    TaeRawParagraph* p = d->NewParagraph(-1, paNew);
    p->GetFirstRunAttribute()->Assign(a);
    p->AppendText(Text, &a, false);
    return p;
  };
  para(u"Braces {} and \\ back", [](auto& a) { a.SetBoldOff(), a.SetItalicOn(), a.SetFont(u"DejaVu Sans"); });
  para(u"Colours", [](auto& a) { a.SetColor(0x123456), a.SetBGColor(0x654321), a.SetAlpha(128); });
  para(u"Stroke", [](auto& a) {
    a.SetStrokeOff(), a.SetStrokeColor(0xFF), a.SetStrokeAlpha(9), a.SetStrokeWidthFactor(0.25f);
    a.SetStrokeJoin(sjBevel), a.SetStrokePosition(spInside);
  });
  para(u"Shadow", [](auto& a) {
    a.SetShadowOff(), a.SetShadowColor(0xFF00), a.SetShadowAlpha(8), a.SetShadowRadiusFactor(0.5f);
    a.SetShadowAngle(45), a.SetShadowOffsetFactor(0.3f);
  });
  para(u"Lines", [](auto& a) { a.SetStrikeThroughOn(), a.SetUnderlineOff(), a.SetSubscriptOn(), a.SetSize(33); });
  para(u"Super \U0001F600", [](auto& a) { a.SetSuperscriptOn(), a.SetMisspelled(-2), a.SetTemplateStyle(4); });
  for (int i = 0; i < 3; ++i) para(u"Auto", [](auto&) {})->SetAutoSizeFactor(0.5f, 40, 2);
  TaeRawParagraph* list = para(u"Item", [](auto&) {});
  TaeParagraphAttributes& pa = list->ParagraphAttributes();
  pa.SetAlignment(aepaLeft), pa.SetListLevel(1), pa.SetListBulletType(lbtRomanUpperParen);
  pa.SetBulletText(u"{*}"), pa.SetListIndexOverride(3), pa.SetTemplateStyle(7), pa.SetSlideMarker(true);
  list->SetWYSIWYGHidden(true);
  d->AppendText(u"a", nullptr);
  d->AppendImmutable(itTagText, u"Token", u"{00112233-4455-6677-8899-AABBCCDDEEFF}", nullptr);
  d->AppendText(u" b", nullptr);
  TaeRawParagraph* last = para(u"open end", [](auto& a) { a.SetColor(0x10); });
  last->RemoveParaSeparator();
  d->SpellIgnoreAllWords().Add(u"two words");
  d->SpellIgnoreAllWords().Add(u"Zion");
  return d;
}

TEST(RTFReader, RoundTripKeepsTextAttributesTokensAndWords) {
  auto d = Corpus();
  const String rtf = d->RTF();
  TaeTextData back;
  back.SetRTF(rtf);
  ASSERT_EQ(Paras(back), Paras(*d)) << UTF16ToUTF8(rtf);
  EXPECT_FALSE(back.ExternalFormattedTextSource());
  for (int32_t pos = 1; pos <= d->TextLength(); ++pos) {
    const TaeTextAttributes& a = *d->GetAttributesAtPos(pos);
    const TaeTextAttributes& b = *back.GetAttributesAtPos(pos);
    EXPECT_TRUE(a.UnequalAttributes(b).Empty()) << "position " << pos;
    EXPECT_EQ(a.AutoSizeFactor(), b.AutoSizeFactor()) << "position " << pos;
    const PaeTextRunAttributes ra = d->GetRunAtPos(pos), rb = back.GetRunAtPos(pos);
    EXPECT_EQ(ra->ImmutableType, rb->ImmutableType) << "position " << pos;
    EXPECT_EQ(ra->TagGUID, rb->TagGUID) << "position " << pos;
    if (ra->ImmutableType == itTagText) {
      EXPECT_NE(ra->ImmutableGUID, rb->ImmutableGUID);  // new span ids
    }
  }
  for (int32_t i = 0; i < d->ParagraphCount(); ++i) {
    SCOPED_TRACE(i);
    const TaeParagraphAttributes& a = d->Paragraphs(i)->ParagraphAttributes();
    const TaeParagraphAttributes& b = back.Paragraphs(i)->ParagraphAttributes();
    EXPECT_EQ(std::make_tuple(a.Alignment(), a.UsingDefaultAlignment(), a.ListLevel(), a.ListBulletType(),
                              a.BulletText(), a.ListIndexOverride(), a.TemplateStyle(), a.SlideMarker()),
              std::make_tuple(b.Alignment(), b.UsingDefaultAlignment(), b.ListLevel(), b.ListBulletType(),
                              b.BulletText(), b.ListIndexOverride(), b.TemplateStyle(), b.SlideMarker()));
    EXPECT_EQ(std::make_tuple(a.AutoSizeInited(), a.AutoSizeFactor(), a.AutoSizeBaseLine(), a.AutoSizeTextStyle()),
              std::make_tuple(b.AutoSizeInited(), b.AutoSizeFactor(), b.AutoSizeBaseLine(), b.AutoSizeTextStyle()));
    EXPECT_EQ(d->Paragraphs(i)->WYSIWYGHidden(), back.Paragraphs(i)->WYSIWYGHidden());
  }
  EXPECT_EQ(back.SpellIgnoreAllWords().CommaText(), d->SpellIgnoreAllWords().CommaText());
  EXPECT_EQ(back.RTF(), rtf);  // and writing it again gives the same text
}

// The depth of the groups after each character, outside escapes: -1 when a group closes
// that never opened, else the depth at the end.
int GroupDepthAtEnd(const String& RTF) {
  int depth = 0;
  for (size_t i = 0; i < RTF.size(); ++i) {
    if (RTF[i] == u'\\') {
      ++i;  // "\\", "\{" and "\}" are characters; a word's first letter is no brace
    } else if (RTF[i] == u'{') {
      ++depth;
    } else if (RTF[i] == u'}') {
      if (--depth < 0) return -1;
    }
  }
  return depth;
}

// A document whose last paragraph has no mark, written whole, is one balanced group that our
// reader reads back with that paragraph, its last token included.
TEST(RTFReader, AWholeDocumentWithoutAFinalMarkIsBalancedAndReadsBack) {
  struct TCase {
    const char* Name;
    std::vector<String> Texts;
    bool TokenAtTheEnd;
  };
  const TCase cases[] = {
      {"one paragraph", {u"only"}, false},
      {"three paragraphs", {u"first", u"second", u"last"}, false},
      {"a token ends the last", {u"first", u"last "}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto d = Doc(c.Texts);
    if (c.TokenAtTheEnd) d->AppendImmutable(itTagText, u"T", u"{g}", nullptr);
    d->Paragraphs(d->ParagraphCount() - 1)->RemoveParaSeparator();
    ASSERT_FALSE(d->Paragraphs(d->ParagraphCount() - 1)->EndsWithParaSeparator());
    const String rtf = TextDataRTF(*d);
    EXPECT_EQ(GroupDepthAtEnd(rtf), 0) << UTF16ToUTF8(rtf);
    // The document's own group closes last: nothing follows it but the end.
    EXPECT_EQ(rtf.substr(rtf.size() - 3), u"\r\n}");

    TaeTextData back;
    back.SetRTF(rtf);
    EXPECT_EQ(Paras(back), Paras(*d)) << UTF16ToUTF8(rtf);
    EXPECT_EQ(back.RTF(), rtf);
    if (c.TokenAtTheEnd) {
      const PaeTextRunAttributes r = back.GetRunAtPos(back.TextLength());
      EXPECT_EQ(r->ImmutableType, itTagText);
      EXPECT_EQ(r->TagGUID, u"{g}");
    }
  }

  // Older files left the last paragraph's group open; they read as before.
  auto d = Doc({u"first", u"end"});
  d->Paragraphs(1)->RemoveParaSeparator();
  String old = TextDataRTF(*d);
  const size_t at = old.rfind(u" end}");
  ASSERT_NE(at, String::npos);
  old.erase(at + 4, 1);
  TaeTextData back;
  back.SetRTF(old);
  EXPECT_EQ(Paras(back), Paras(*d));
}

TEST(RTFReader, ConversionsForSearchAndLists) {
  const String rtf = Corpus()->RTF();
  TStringList lines;
  RTFToStringList(rtf, lines);
  EXPECT_EQ(lines.Get(0), u"Braces {} and \\ back" + P);
  EXPECT_EQ(RTFToPlainText(u"{\\rtf1 a\\par\\par b}", false), u"a\u2029\r\n\u2029\r\nb\r\n");
  EXPECT_EQ(RTFToPlainText(u"{\\rtf1 a\\par\\par b}", true), u"a\u2029 \u2029 b");
  TStringList words;
  words.Add(u"stale");
  EXPECT_TRUE(RTFToWordList(u"{\\rtf1 Grace, grace\\par Amazing}", words, 4));
  EXPECT_TRUE(words.Sorted());
  ASSERT_EQ(words.Count(), 2);
  EXPECT_EQ(words.Get(0), u"amazing");
  EXPECT_EQ(WordListFlag(words, 1), 4);
}

// Bad input never throws and always leaves a document with a paragraph.
TEST(RTFReader, NeverThrowsOnDamagedInput) {
  std::vector<String> inputs = {
      Corpus()->RTF(),
      u"{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fcharset128 MS Gothic;}}"
      u"{\\stylesheet{\\s0 Normal;}}{\\info{\\title A title}{\\author Someone}}\\viewkind4\\uc1\\pard\\lang1033"
      u"\\f0\\fs24 Word \\b bold\\b0  and \\f1\\'82\\'a0 \\par}",
      u"{\\rtf1\\uc99999999999 \\u99999999999 a\\fs-99999999999 b\\ansicpg99999999999 \\'c0\\u-99999 c"
      u"\\kvbullettype999 \\kvstrokejoin-5 \\cb99999999999 \\f99999999999 d}",
  };
  std::mt19937 rng(5);
  for (const String& in : inputs) {
    for (size_t cut = 0; cut <= in.size(); cut += 1 + in.size() / 97) {
      auto d = Read(in.substr(0, cut));
      ASSERT_GT(d->ParagraphCount(), 0);
    }
    for (int flip = 0; flip < 300; ++flip) {
      String damaged = in;
      const char16_t noise[] = u"{}\\'*;0a\xD800 \r";
      for (int k = 0; k < 3; ++k) damaged[rng() % damaged.size()] = noise[rng() % (std::size(noise) - 1)];
      auto d = Read(damaged);
      ASSERT_GT(d->ParagraphCount(), 0);
    }
  }
  // Deep nesting is followed without recursion.
  const String deep = String(100000, u'{') + u"x" + String(100000, u'}');
  EXPECT_EQ(Paras(*Read(deep)), std::vector<String>{u"x"});
}

// A long run of hex escapes (double-byte text is written so) reads whole, also where the
// token expression takes it in pieces and a piece ends inside a character.
TEST(RTFReader, LongHexRunsReadWhole) {
  auto repeat = [](const String& Unit, size_t Count) {
    String r;
    for (size_t i = 0; i < Count; ++i) r += Unit;
    return r;
  };
  for (const size_t escapes : {1000u, 2047u, 4094u, 4095u, 4096u, 8191u, 10000u}) {
    SCOPED_TRACE(escapes);
    auto single = Read(u"{\\rtf1 " + repeat(u"\\'e9", escapes) + u"\\b x\\par}");
    // Compared whole but not printed: the texts are long.
    EXPECT_TRUE(Paras(*single) == (std::vector<String>{String(escapes, u'\u00E9') + u"x" + P}))
        << UTF16ToUTF8(single->Paragraphs(0)->Text().substr(0, 80));
    EXPECT_TRUE(single->GetAttributesAtPos(int32_t(escapes) + 1)->IsBold());  // words after the run stay words
    // "A" first, so that every piece of the run ends between a lead and a trail byte.
    auto japanese = Read(u"{\\rtf1{\\fonttbl{\\f1\\fcharset128 Gothic;}}\\f1 \\'41" +
                         repeat(u"\\'82\\'a0", escapes / 2) + u"\\par\\f0 after\\par}");
    EXPECT_TRUE(Paras(*japanese) == (std::vector<String>{u"A" + String(escapes / 2, u'\u3042') + P, u"after" + P}))
        << UTF16ToUTF8(japanese->Paragraphs(0)->Text().substr(0, 80));
  }
  // Line breaks in a run are no part of the text: the character on both sides of one stays whole.
  EXPECT_EQ(Paras(*Read(u"{\\rtf1\\ansicpg932 \\'82\r\n\\'a0}")), std::vector<String>{u"\u3042"});
}

// \binN is followed by N characters of binary data that are no RTF.
TEST(RTFReader, BinaryDataIsSkippedWhole) {
  struct TCase {
    String RTF;
    std::vector<String> Paragraphs;
  };
  const std::vector<TCase> cases = {
      {u"{\\rtf1 x{\\pict\\bin4 {\\pa}y\\par z}", {u"xy" + P, u"z"}},
      {u"{\\rtf1 a{\\*\\objdata\\bin6 \\par{{}b\\par c}", {u"ab" + P, u"c"}},
      {u"{\\rtf1 a\\bin5 \\par b}", {u"ab"}},
      {u"{\\rtf1 a\\bin0 {\\b b}}", {u"ab"}},
      {u"{\\rtf1 a{\\pict\\bin999 {\\par}", {u"a"}},  // data running past the end
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(UTF16ToUTF8(c.RTF));
    EXPECT_EQ(Paras(*Read(c.RTF)), c.Paragraphs);
  }
}

// \ucN counts the fallback after \u in RTF characters: a hex escape, a plain character or
// a control word is one; the fallback ends with its group.
TEST(RTFReader, UnicodeFallbackCountsRTFCharacters) {
  struct TCase {
    String RTF;
    String Text;
  };
  const std::vector<TCase> cases = {
      {u"{\\rtf1{\\uc2\\u228\\'E8a}}", u"\u00E4"},
      {u"{\\rtf1\\uc1\\u1055\\'cf\\'f0}", u"\u041F\u00F0"},
      {u"{\\rtf1\\uc1\\u8220\\'93\\'94x}", u"\u201C\u201Dx"},
      {u"{\\rtf1\\ansicpg932\\uc2\\u12354\\'82\\'a0x\\'82\\'a2}", u"\u3042x\u3044"},
      {u"{\\rtf1\\uc2\\u8220?ab}", u"\u201Cb"},
      {u"{\\rtf1{\\uc3\\u8220}ab}", u"\u201Cab"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(UTF16ToUTF8(c.RTF));
    EXPECT_EQ(Paras(*Read(c.RTF)), std::vector<String>{c.Text});
  }
}

// What a word processor keeps beside the text (notes, headers, footers, hidden text) is
// not read into the document, and paragraph words there leave the body alone.
TEST(RTFReader, NotesHeadersFootersAndHiddenTextAreLeftOut) {
  struct TCase {
    String RTF;
    std::vector<String> Paragraphs;
  };
  const std::vector<TCase> cases = {
      {u"{\\rtf1{\\header\\pard\\qr Head\\par}{\\footerl Foot\\par}{\\headerf\\footerr x}\\pard Body"
       u"{\\footnote\\pard\\qr Note\\par more} text\\par Next\\par}",
       {u"Body text" + P, u"Next" + P}},
      {u"{\\rtf1 a{\\footer\\sect\\page\\trowd c\\cell\\row\\\r\n}b}", {u"ab"}},
      {u"{\\rtf1 shown{\\v hidden}\\v  also\\v0  again\\par}", {u"shown again" + P}},
      {u"{\\rtf1\\v x\\plain y{\\v z\\par}w}", {u"y" + P, u"w"}},  // the hidden paragraph mark still ends it
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(UTF16ToUTF8(c.RTF));
    auto d = Read(c.RTF);
    EXPECT_EQ(Paras(*d), c.Paragraphs);
    EXPECT_TRUE(d->Paragraphs(0)->ParagraphAttributes().UsingDefaultAlignment());
  }
}

// Tables, sections and pages of a word processor's file keep their cells, rows and
// paragraphs apart. Cells are separated by a tab, which the document keeps as a space.
TEST(RTFReader, TablesSectionsAndPagesBreak) {
  struct TCase {
    String RTF;
    std::vector<String> Paragraphs;
  };
  const String row = u"\\trowd\\cellx2000\\cellx4000\\cellx6000\\pard\\intbl ";
  const std::vector<TCase> cases = {
      {u"{\\rtf1\\ansi " + row + u"Song\\cell Key\\cell Tempo\\cell\\row\r\n" + row +
           u"Amazing Grace\\cell G\\cell 72\\cell\\row\r\n\\pard After\\par}",
       {u"Song Key Tempo" + P, u"Amazing Grace G 72" + P, u"After" + P}},
      {u"{\\rtf1 " + row + u"\\cell B\\cell\\cell\\row " + row +
           u"{A\\nestcell{\\*\\nesttableprops\\nestrow}C\\cell}\\row}",
       {u" B" + P, u"A C" + P}},
      {u"{\\rtf1 One\\sect\\sectd Two\\page Three\\par\\page Four\\sect\\sect}",
       {u"One" + P, u"Two\u2028Three" + P, u"Four" + P}},
      {u"{\\rtf1 Last\\page\\par}", {u"Last" + P}},  // a break at the end adds no line
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(UTF16ToUTF8(c.RTF));
    EXPECT_EQ(Paras(*Read(c.RTF)), c.Paragraphs);
  }
}

// Field results are shown, also as an optional destination; the instruction is not.
TEST(RTFReader, FieldResultsAreShown) {
  EXPECT_EQ(
      Paras(*Read(u"{\\rtf1 See {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\*\\fldrslt our {\\b site}}} now}")),
      std::vector<String>{u"See our site now"});
  EXPECT_EQ(Paras(*Read(u"{\\rtf1 See {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt our site}} now}")),
            std::vector<String>{u"See our site now"});
  EXPECT_EQ(Paras(*Read(u"{\\rtf1 a{\\*\\unknown{\\*\\fldrslt hidden}}b}")), std::vector<String>{u"ab"});
}

// The character sets of \mac, \pc and \pca, and double-byte characters whose trail byte
// is written as a plain character.
TEST(RTFReader, MacAndPCCodePagesAndPlainTrailBytes) {
  struct TCase {
    String RTF;
    String Text;
  };
  const std::vector<TCase> cases = {
      {u"{\\rtf1\\mac \\'8e\\'87\\'a5}", u"\u00E9\u00E1\u2022"},
      {u"{\\rtf1\\mac{\\fonttbl{\\f0\\fswiss Helvetica;}}\\f0 caf\\'8e}", u"caf\u00E9"},  // a font without charset
      {u"{\\rtf1\\pc \\'82\\'9b}", u"\u00E9\u00A2"},
      {u"{\\rtf1\\pca \\'82\\'9b}", u"\u00E9\u00F8"},
      {u"{\\rtf1{\\fonttbl{\\f1\\fcharset128 MS Gothic;}}\\f1 \\'81B\\'90_x\\'82\\'a0 \\'82}",
       u"\u3002\u795Ex\u3042 \uFFFD"},
      {u"{\\rtf1\\ansicpg932 \\'41B\\'82 x}", u"AB\uFFFD x"},  // only after a lead byte; a space is no trail byte
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(UTF16ToUTF8(c.RTF));
    EXPECT_EQ(Paras(*Read(c.RTF)), std::vector<String>{c.Text});
  }
}

}  // namespace
