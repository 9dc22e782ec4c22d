#include "KV.AdvEditFontFallback.Linux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditTextData.h"
#include "System.SysUtils.h"
#include "TestRoot.h"
#include "TestXvfb.h"
#include "Text.Faces.h"
#include "Text.Script.h"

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

// Whether the face the registry gives Family has every character of Text.
bool FamilyHas(const String& Family, const String& Text) {
  const TTextMatch M = TTextFaces::Match(Family, false, false);
  if (!M.File) return false;
  std::lock_guard<std::mutex> G(M.File->Lock());
  for (char16_t C : Text)
    if (FT_Get_Char_Index(M.File->Face(), C) == 0) return false;
  return true;
}

TEST(FontFallback, LinkedFontsHaveTheTextAndFollowFontconfigsOrderWithoutTheBase) {
  const String Hebrew = u"\u05E9\u05DC\u05D5\u05DD";
  auto Linked = FontLinkedFonts(u"DejaVu Sans", Hebrew);
  ASSERT_FALSE(Linked.empty());
  EXPECT_EQ(std::count(Linked.begin(), Linked.end(), String(u"DejaVu Sans")), 0);
  for (size_t I = 0; I < Linked.size(); ++I) {
    EXPECT_TRUE(FamilyHas(Linked[I], Hebrew)) << UTF16ToUTF8(Linked[I]);
    for (size_t J = 0; J < I; ++J) EXPECT_FALSE(AnsiSameText(Linked[I], Linked[J])) << UTF16ToUTF8(Linked[I]);
  }
  EXPECT_NE(std::find(Linked.begin(), Linked.end(), String(u"Noto Sans Hebrew")), Linked.end());
  // Families without the characters are left out; a joiner needs no glyph.
  EXPECT_EQ(std::count(Linked.begin(), Linked.end(), String(u"Noto Sans Arabic")), 0);
  EXPECT_EQ(FontLinkedFonts(u"DejaVu Sans", Hebrew + u"\u200D"), Linked);
  // An alias counts as the base: Arial's list leaves out Liberation Sans, which has Hebrew.
  ASSERT_TRUE(FamilyHas(u"Liberation Sans", Hebrew));
  auto Arial = FontLinkedFonts(u"Arial", Hebrew);
  ASSERT_FALSE(Arial.empty());
  EXPECT_EQ(std::count(Arial.begin(), Arial.end(), String(u"Liberation Sans")), 0);
  EXPECT_TRUE(FontLinkedFonts(u"No Such Family", Hebrew).empty());
  EXPECT_TRUE(FontLinkedFonts(u"Segoe UI", Hebrew).empty());
  // Nothing to cover, nothing to propose.
  EXPECT_TRUE(FontLinkedFonts(u"DejaVu Sans", u"").empty());
  EXPECT_TRUE(FontLinkedFonts(u"DejaVu Sans", u"\u200D").empty());
}

TEST(FontFallback, SearchTriesTheBlockFontThenTheBasesLinkedFonts) {
  const String Hebrew = u"\u05D0\u05D1", Mixed = u"a\u05D0", Unpaired{char16_t(0xD835), u'a'};
  struct {
    String Base, Text;
    std::vector<String> Want;
  } Cases[] = {
      {u"DejaVu Sans", Hebrew, Concat({u"Times New Roman"}, FontLinkedFonts(u"DejaVu Sans", Hebrew))},
      // Latin first: Basic Latin has no block font, so the linked fonts only.
      {u"DejaVu Sans", Mixed, FontLinkedFonts(u"DejaVu Sans", Mixed)},
      {u"dejavu sans", Hebrew, Concat({u"Times New Roman"}, FontLinkedFonts(u"DejaVu Sans", Hebrew))},
      // A base without linked fonts: "Segoe UI" (not installed), then "Tahoma" and its own.
      {u"No Such Family", u"abc", Concat({u"Tahoma"}, FontLinkedFonts(u"Tahoma", u"abc"))},
      {u"No Such Family", u"\u0400", Concat({u"Arial", u"Tahoma"}, FontLinkedFonts(u"Tahoma", u"\u0400"))},
      // An unpaired surrogate first has no block, and needs no glyph.
      {u"DejaVu Sans", Unpaired, FontLinkedFonts(u"DejaVu Sans", u"a")},
      // No text: nothing to propose.
      {u"DejaVu Sans", u"", {}},
  };
  for (const auto& C : Cases) {
    const std::string Where = UTF16ToUTF8(C.Base + u" " + C.Text);
    if (!C.Text.empty()) {
      EXPECT_GE(C.Want.size(), 2u) << Where;
    }
    EXPECT_EQ(Proposals(C.Base, C.Text), C.Want) << Where;
  }
}

// Text in a proportional base font that lacks its script is shaped, with the script's
// rules, in a proportional family of the fallback search, whatever order fontconfig's rules
// give the families without regard to the characters (Debian's own put DejaVu Sans Mono
// before the proportional families that have Arabic, Armenian or Georgian). The linked
// fonts put those of the base's spacing first, monospace ones for a monospace base. Emoji
// come from the outline emoji font.
void ExpectFallbacksKeepTheBasesSpacing() {
  const struct {
    const char* Script;
    String Text;
  } Texts[] = {
      {"Arabic", u"\u0633\u0644\u0627\u0645"},
      {"Armenian", u"\u0532\u0561\u0580\u0587"},
      {"Georgian", u"\u10D2\u10D0\u10DB\u10D0\u10E0\u10EF\u10DD\u10D1\u10D0"},
  };
  const struct {
    String Base;
    bool Monospace;
  } Bases[] = {{u"Segoe UI", false},         {u"Arial", false},
               {u"Times New Roman", false},  {u"Noto Sans", false},
               {u"Liberation Serif", false}, {u"Liberation Mono", true}};
  for (const auto& B : Bases)
    for (const auto& T : Texts) {
      const std::string Where = UTF16ToUTF8(B.Base) + " " + T.Script;
      // The linked fonts: every family of the base's spacing before every other.
      const std::vector<String> Linked = FontLinkedFonts(B.Base, T.Text);
      size_t Same = 0;
      while (Same < Linked.size() && TTextFaces::Match(Linked[Same], false, false).File &&
             (FT_IS_FIXED_WIDTH(TTextFaces::Match(Linked[Same], false, false).File->Face()) != 0) == B.Monospace)
        ++Same;
      if (B.Base != u"Segoe UI") {
        EXPECT_GE(Same, 1u) << Where;
      }
      for (size_t K = Same; K < Linked.size(); ++K)
        EXPECT_NE(FT_IS_FIXED_WIDTH(TTextFaces::Match(Linked[K], false, false).File->Face()) != 0, B.Monospace)
            << Where << ": " << UTF16ToUTF8(Linked[K]);
      // The formatter's choice; a monospace base takes the block's own font first.
      if (B.Monospace) continue;
      auto A = std::make_unique<TaeTextAttributes>();
      A->SetFont(B.Base);
      A->SetSize(12);
      TaeTextData D;
      D.NewParagraph(-1, paNew)->AppendText(T.Text, A.get(), false);
      TaeTextFormatterWin F;
      F.Format(D, 2000);
      ASSERT_FALSE(F.FormattedEditItems().empty()) << Where;
      const TaeFormatterItemData& Item = F.FormattedEditItems()[0]->Data();
      ASSERT_EQ(Item.Text, T.Text) << Where;
      EXPECT_NE(Item.ScriptAnalysis.eScript(), SCRIPT_UNDEFINED) << Where;
      EXPECT_EQ(std::count(Item.Glyphs.begin(), Item.Glyphs.end(), 0), 0) << Where;
      const String Used = Item.OverrideFont.empty() ? B.Base : Item.OverrideFont;
      const TTextMatch M = TTextFaces::Match(Used, false, false);
      ASSERT_TRUE(M.File) << Where;
      EXPECT_EQ(FT_IS_FIXED_WIDTH(M.File->Face()) != 0, B.Monospace)
          << Where << ": " << UTF16ToUTF8(Used) << " (" << M.File->Path() << ")";
    }
  // Emoji are glyphs, not .notdef boxes: from the outline emoji font where the base lacks them.
  for (const auto& B : Bases)
    for (const String& E : {String(u"\U0001F389"), String(u"\U0001F680"), String(u"\u2764\uFE0F")}) {
      const std::string Where = UTF16ToUTF8(B.Base) + " " + UTF16ToUTF8(E);
      auto A = std::make_unique<TaeTextAttributes>();
      A->SetFont(B.Base);
      A->SetSize(12);
      TaeTextData D;
      D.NewParagraph(-1, paNew)->AppendText(E, A.get(), false);
      TaeTextFormatterWin F;
      F.Format(D, 2000);
      ASSERT_FALSE(F.FormattedEditItems().empty()) << Where;
      const TaeFormatterItemData& Item = F.FormattedEditItems()[0]->Data();
      ASSERT_EQ(Item.Text, E) << Where;
      EXPECT_GE(Item.GlyphCount, 1) << Where;
      EXPECT_EQ(std::count(Item.Glyphs.begin(), Item.Glyphs.end(), 0), 0) << Where;
    }
}

TEST(FontFallback, FallbacksKeepTheBasesSpacingUnderThePinnedRules) { ExpectFallbacksKeepTheBasesSpacing(); }

// The system's own fontconfig rules, in a process of its own (this program started again
// for the case below), whose fontconfig reads them before anything else asks it.
const char* const kSystemFontsVar = "LMR_FALLBACK_SYSTEM_FONTS";

TEST(FontFallback, FallbacksKeepTheBasesSpacingUnderTheSystemsRules) {
  EXPECT_EQ(lmrtest::RunTestInChild("FontFallbackSystemRules.*", {{kSystemFontsVar, "/etc/fonts/fonts.conf"}}), 0);
}

TEST(FontFallbackSystemRules, FallbacksKeepTheBasesSpacing) {
  const char* Config = getenv(kSystemFontsVar);
  if (!Config) GTEST_SKIP() << "runs in the child of FallbacksKeepTheBasesSpacingUnderTheSystemsRules";
  setenv("FONTCONFIG_FILE", Config, 1);
  ExpectFallbacksKeepTheBasesSpacing();
}

}  // namespace
