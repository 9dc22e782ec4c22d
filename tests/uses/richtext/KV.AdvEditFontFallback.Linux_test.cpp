#include "KV.AdvEditFontFallback.Linux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

std::unique_ptr<TkvAdvFontFallback> Defaults() {
  auto T = std::make_unique<TkvAdvFontFallback>();
  T->AddOrSetDefaultFallbacks();
  return T;
}

std::vector<String> Entries(const TkvAdvFontFallback& T) {
  std::vector<String> Out;
  for (int32_t I = 0; I < UnicodeBlockCount; ++I) Out.push_back(T.GetFontFallbackForBlock(I));
  return Out;
}

TEST(FontFallback, DefaultsNameWindowsFamiliesForTheBlocksOutsideLatin) {
  for (int32_t I = 0; I < UnicodeBlockCount; ++I)
    EXPECT_EQ(DefaultFontFallbacks[size_t(I)].BlockName, UnicodeBlocks[size_t(I)].Name);
  auto T = Defaults();
  auto E = Entries(*T);
  EXPECT_EQ(std::count_if(E.begin(), E.end(), [](const String& S) { return !S.empty(); }), 145);
  struct {
    String Block, Font;
  } Cases[] = {
      {u"Basic Latin", u""},
      {u"Latin-1 Supplement", u""},
      {u"Latin Extended-A", u""},
      {u"Latin Extended-B", u"Arial"},
      {u"Hebrew", u"Times New Roman"},
      {u"Tai Viet", u"Tai Heritage Pro"},
      {u"Hiragana", u"Arial Unicode MS"},
      {u"CJK Unified Ideographs Extension C", u"MingLiU-ExtB"},
      {u"High Surrogates", u""},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(T->GetFontFallbackForScript(C.Block), C.Font) << UTF16ToUTF8(C.Block);
    EXPECT_EQ(T->GetFontFallbackForScript(UpperCase(C.Block)), C.Font) << UTF16ToUTF8(C.Block);
  }
  EXPECT_EQ(T->GetFontFallbackForCodePoint(0x05D0), u"Times New Roman");
  EXPECT_EQ(T->GetFontFallbackForCodePoint(0x0860), u"");  // between two blocks
  EXPECT_EQ(T->GetFontFallbackForCodePoint(-1), u"");
  EXPECT_EQ(T->GetFontFallbackForScript(u"No Such Block"), u"");
  EXPECT_EQ(T->GetFontFallbackForBlock(UnicodeBlockCount), u"");
  T->AddOrSetFallback(u"no such block", u"X");
  T->AddOrSetFallback(-1, u"X");
  T->AddOrSetFallback(UnicodeBlockCount, u"X");
  EXPECT_EQ(Entries(*T), E);
  T->Clear();
  EXPECT_EQ(Entries(*T), Entries(TkvAdvFontFallback()));
}

TEST(FontFallback, TemplatesHave259LinesAndDefaultsEndAtTheColon) {
  TStringList Empty, AtDefaults, Full;
  Empty.SetSorted(true);
  Empty.Add(u"stale");
  TkvAdvFontFallback::SaveUnicodeBlockFontFallbackTemplate(Empty, nullptr);
  auto T = Defaults();
  T->SaveNonDefaultsToTemplate(AtDefaults);
  T->SaveToTemplate(Full);
  ASSERT_EQ(Empty.Count(), 259);
  ASSERT_EQ(AtDefaults.Count(), 259);
  ASSERT_EQ(Full.Count(), 259);
  EXPECT_FALSE(Empty.Sorted());
  int32_t Line = 0;
  for (int32_t I = 0; I < UnicodeBlockCount; ++I) {
    if (!IsNonSurrogateUnicodeBlock(I)) continue;
    String Name = String(UnicodeBlocks[size_t(I)].Name);
    EXPECT_EQ(Empty.Get(Line), Name + u":");
    EXPECT_EQ(AtDefaults.Get(Line), Name + u":");
    EXPECT_EQ(Full.Get(Line), Name + u":" + String(DefaultFontFallbacks[size_t(I)].FontName));
    ++Line;
  }
  // Lines ending at the colon change nothing.
  auto Before = Entries(*T);
  T->AddOrSetFallbacksFromTemplate(AtDefaults);
  EXPECT_EQ(Entries(*T), Before);
  // A full template read into an empty table gives the defaults.
  TkvAdvFontFallback Fresh;
  Fresh.AddOrSetFallbacksFromTemplate(Full);
  EXPECT_EQ(Entries(Fresh), Before);
}

TEST(FontFallback, TemplateLinesNeedACharacterOnEachSideOfTheFirstColon) {
  struct {
    String Line, Hebrew;
  } Cases[] = {
      {u"Hebrew:Noto Sans Hebrew", u"Noto Sans Hebrew"},
      {u"  hebrew \t:  Liberation Serif  ", u"Liberation Serif"},
      {u"HEBREW:A:B", u"A:B"},
      {u"Hebrew: ", u""},  // a space after the colon matches; trimmed it clears the entry
      {u"Hebrew:", u"Times New Roman"},
      {u":Foo", u"Times New Roman"},
      {u"Hebrew", u"Times New Roman"},
      {u"", u"Times New Roman"},
      {u"Hebrew Extended:Foo", u"Times New Roman"},
  };
  for (const auto& C : Cases) {
    auto T = Defaults();
    TStringList L;
    L.Add(C.Line);
    T->AddOrSetFallbacksFromTemplate(L);
    EXPECT_EQ(T->GetFontFallbackForScript(u"Hebrew"), C.Hebrew) << UTF16ToUTF8(C.Line);
  }
  auto T = Defaults();
  TStringList L;
  L.Add(u"Hebrew:First");
  L.Add(u"Arabic:Noto Sans Arabic");
  L.Add(u"hebrew:Second");
  T->AddOrSetFallbacksFromTemplate(L);
  EXPECT_EQ(T->GetFontFallbackForScript(u"Hebrew"), u"Second");
  EXPECT_EQ(T->GetFontFallbackForScript(u"Arabic"), u"Noto Sans Arabic");
}

TEST(FontFallback, NonDefaultsSavedToAFileApplyOverTheDefaultsOfAFreshTable) {
  const std::string Dir = lmrtest::MakeTempDir("fallback");
  const String File = UTF8ToUTF16(Dir + "/CustomFontFallbacks.dat");
  auto T = Defaults();
  T->AddOrSetFallback(u"Basic Latin", u"Liberation Serif");
  T->AddOrSetFallback(u"Hebrew", u"NOTO SANS HEBREW");
  T->AddOrSetFallback(u"Arabic", u"");         // cleared although it has a default
  T->AddOrSetFallback(u"Cyrillic", u"ARIAL");  // its default, spelled otherwise
  T->SaveNonDefaultsToTemplateFile(File);
  std::string Bytes = lmrtest::ReadFileBytes(UTF16ToUTF8(File));
  EXPECT_NE(Bytes.find("Basic Latin:Liberation Serif\r\n"), std::string::npos);
  EXPECT_NE(Bytes.find("\r\nHebrew:NOTO SANS HEBREW\r\n"), std::string::npos);
  EXPECT_NE(Bytes.find("\r\nArabic:\r\n"), std::string::npos);
  EXPECT_NE(Bytes.find("\r\nCyrillic:\r\n"), std::string::npos);
  EXPECT_NE(Bytes.substr(0, 3), lmrtest::kBOM);

  auto Fresh = Defaults();
  Fresh->AddOrSetFallbacksFromTemplateFile(File);
  EXPECT_EQ(Fresh->GetFontFallbackForScript(u"Basic Latin"), u"Liberation Serif");
  EXPECT_EQ(Fresh->GetFontFallbackForScript(u"Hebrew"), u"NOTO SANS HEBREW");
  EXPECT_EQ(Fresh->GetFontFallbackForScript(u"Arabic"), u"Arial");  // back at its default
  EXPECT_EQ(Fresh->GetFontFallbackForScript(u"Cyrillic"), u"Arial");

  // A missing file changes nothing.
  auto Before = Entries(*Fresh);
  Fresh->AddOrSetFallbacksFromTemplateFile(UTF8ToUTF16(Dir + "/missing.dat"));
  EXPECT_EQ(Entries(*Fresh), Before);
}

TEST(FontFallback, TemplateFilesAreReadAsUtf8WithOrWithoutBomElseWindows1252) {
  const std::string Dir = lmrtest::MakeTempDir("fallback");
  struct {
    std::string Bytes;
  } Cases[] = {{lmrtest::kBOM + "Hebrew:Caf\xC3\xA9\r\n"}, {"Hebrew:Caf\xC3\xA9\n"}, {"Hebrew:Caf\xE9\r\n"}};
  for (const auto& C : Cases) {
    const std::string Path = Dir + "/t.dat";
    lmrtest::WriteFileBytes(Path, C.Bytes);
    TkvAdvFontFallback T;
    T.AddOrSetFallbacksFromTemplateFile(UTF8ToUTF16(Path));
    EXPECT_EQ(T.GetFontFallbackForScript(u"Hebrew"), u"Caf\u00E9");
  }
}

TEST(FontFallback, CustomFileAppliesOverTheGlobalDefaults) {
  const std::string Dir = lmrtest::MakeTempDir("fallback");
  lmrtest::WriteFileBytes(Dir + "/CustomFontFallbacks.dat", "Hebrew:Noto Sans Hebrew\r\n");
  TkvAdvFontFallback& G = GlobalFontFallback();
  EXPECT_EQ(G.GetFontFallbackForScript(u"Hebrew"), u"Times New Roman");
  ApplyCustomFontFallbacks(UTF8ToUTF16(Dir + "/none.dat"));
  EXPECT_EQ(G.GetFontFallbackForScript(u"Hebrew"), u"Times New Roman");
  ApplyCustomFontFallbacks(UTF8ToUTF16(Dir + "/CustomFontFallbacks.dat"));
  EXPECT_EQ(G.GetFontFallbackForScript(u"Hebrew"), u"Noto Sans Hebrew");
  EXPECT_EQ(G.GetFontFallbackForScript(u"Arabic"), u"Arial");
  G.AddOrSetDefaultFallbacks();
}

TEST(FontFallback, AssignCopiesEveryEntry) {
  auto Source = Defaults();
  Source->AddOrSetFallback(u"Basic Latin", u"Liberation Mono");
  TkvAdvFontFallback Dest;
  Dest.AddOrSetFallback(u"Runic", u"gone");
  Dest.Assign(*Source);
  EXPECT_EQ(Entries(Dest), Entries(*Source));
  Dest.Assign(Dest);
  EXPECT_EQ(Entries(Dest), Entries(*Source));
}

// Collects a whole search.
std::vector<String> Proposals(const String& Base, const String& Text) {
  std::vector<String> Out;
  TFindFontLinkFallback S;
  if (FindFirstFontFallback(Base, Text, S)) {
    EXPECT_TRUE(S.Open());
    Out.push_back(S.FontName);
    while (FindNextFontFallback(S)) Out.push_back(S.FontName);
  }
  EXPECT_FALSE(S.Open());
  EXPECT_EQ(S.FontName, u"");
  return Out;
}

std::vector<String> Concat(std::vector<String> A, const std::vector<String>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

TEST(FontFallback, LinkedFontsAreFontconfigsFallbackOrderWithoutTheBase) {
  auto Linked = FontLinkedFonts(u"DejaVu Sans");
  ASSERT_FALSE(Linked.empty());
  EXPECT_EQ(std::count(Linked.begin(), Linked.end(), String(u"DejaVu Sans")), 0);
  for (size_t I = 0; I < Linked.size(); ++I)
    for (size_t J = 0; J < I; ++J) EXPECT_FALSE(AnsiSameText(Linked[I], Linked[J])) << UTF16ToUTF8(Linked[I]);
  EXPECT_NE(std::find(Linked.begin(), Linked.end(), String(u"Noto Sans Hebrew")), Linked.end());
  // An alias counts as the base: Arial's list leaves out Liberation Sans.
  auto Arial = FontLinkedFonts(u"Arial");
  ASSERT_FALSE(Arial.empty());
  EXPECT_EQ(std::count(Arial.begin(), Arial.end(), String(u"Liberation Sans")), 0);
  EXPECT_TRUE(FontLinkedFonts(u"No Such Family").empty());
  EXPECT_TRUE(FontLinkedFonts(u"Segoe UI").empty());
}

TEST(FontFallback, SearchTriesTheBlockFontThenTheBasesLinkedFonts) {
  auto Linked = FontLinkedFonts(u"DejaVu Sans");
  auto Tahoma = FontLinkedFonts(u"Tahoma");
  ASSERT_FALSE(Linked.empty());
  ASSERT_FALSE(Tahoma.empty());
  struct {
    String Base, Text;
    std::vector<String> Want;
  } Cases[] = {
      {u"DejaVu Sans", u"\u05D0\u05D1", Concat({u"Times New Roman"}, Linked)},
      // Latin first: Basic Latin has no block font, so the linked fonts only.
      {u"DejaVu Sans", u"a\u05D0", Linked},
      {u"dejavu sans", u"", Linked},
      // A base without linked fonts: "Segoe UI" (not installed), then "Tahoma" and its own.
      {u"No Such Family", u"abc", Concat({u"Tahoma"}, Tahoma)},
      {u"No Such Family", u"\u0400", Concat({u"Arial", u"Tahoma"}, Tahoma)},
      // An unpaired surrogate first has no block.
      {u"DejaVu Sans", String{char16_t(0xD835), u'a'}, Linked},
  };
  for (const auto& C : Cases) EXPECT_EQ(Proposals(C.Base, C.Text), C.Want) << UTF16ToUTF8(C.Base + u" " + C.Text);
}

}  // namespace
