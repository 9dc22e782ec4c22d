// The presentation clipboard over the class library's clipboard service (the fake service
// here; the Qt host's clipboard against another X11 program in the Qt tests).
#include "LM.PresentationsClipbrd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "FMX.Platform.Fakes.h"
#include "KV.Clipboard.Linux.h"
#include "LM.Presentations.h"

namespace {

const String PresentationFormat = u"Lumorascene Presentation Data";

// A presentation that says when it is freed.
class TWatchedPresentation : public TkvPresentation {
 public:
  explicit TWatchedPresentation(bool& Freed) : TkvPresentation(nullptr, ptPresentation), FFreed(Freed) {
    FFreed = false;
  }
  ~TWatchedPresentation() override { FFreed = true; }

 private:
  bool& FFreed;
};

// Zero-terminated UTF-16LE, as the program writes its token.
TBytes UTF16Z(const String& S) {
  TBytes Out;
  for (char16_t C : S) {
    Out.push_back(uint8_t(C & 0xFF));
    Out.push_back(uint8_t(C >> 8));
  }
  Out.push_back(0);
  Out.push_back(0);
  return Out;
}

// The token on the fake clipboard, decoded up to its terminator; "" when our format is absent.
String TokenOn(TFakeClipboardService& Fake) {
  TBytes Data;
  if (!Fake.GetFormat(PresentationFormat, Data)) return String();
  String S;
  for (size_t K = 0; K + 1 < Data.size(); K += 2) {
    const char16_t C = char16_t(Data[K] | (Data[K + 1] << 8));
    if (C == 0) break;
    S.push_back(C);
  }
  return S;
}

bool IsBracedUpperGUID(const String& S) {
  if (S.size() != 38 || S.front() != u'{' || S.back() != u'}') return false;
  for (size_t K = 1; K < 37; ++K) {
    const bool Dash = K == 9 || K == 14 || K == 19 || K == 24;
    const char16_t C = S[K];
    if (Dash ? C != u'-' : !((C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'F'))) return false;
  }
  return true;
}

// Counts the clipboard openings and refuses them all.
std::atomic<int> RefusedOpenings{0};
Ref<IkvClipboard> RefusingClipboard() {
  ++RefusedOpenings;
  return nullptr;
}

class PresentationsClipbrd : public ::testing::Test {
 protected:
  void SetUp() override { InitClipboardLinux(); }
  void TearDown() override { InitClipboardLinux(); }
  TFakePlatform Platform;
  TFakeClipboardService& Fake = *Platform.Clipboard;
};

TEST_F(PresentationsClipbrd, ACopyPutsOnlyAFreshTokenThereAndStaysValidWhileItIs) {
  Fake.SetFormat(u"CF_UNICODETEXT", TBytes{'x'});
  TkvPresentationClipboardAccess Access;
  bool FirstFreed = false, SecondFreed = false;
  std::unique_ptr<TkvPresentation> First = std::make_unique<TWatchedPresentation>(FirstFreed);
  TkvPresentation* const FirstRaw = First.get();
  Access.TakeAndCopy(First, piSelectedSlides);
  EXPECT_EQ(First, nullptr) << "the copy is taken over";
  EXPECT_EQ(Access.PresentationRef(), FirstRaw);
  EXPECT_EQ(Access.PasteItem(), piSelectedSlides);
  EXPECT_FALSE(FirstFreed);
  const String FirstToken = TokenOn(Fake);
  EXPECT_TRUE(IsBracedUpperGUID(FirstToken)) << UTF16ToUTF8(FirstToken);
  TBytes Raw;
  ASSERT_TRUE(Fake.GetFormat(PresentationFormat, Raw));
  EXPECT_EQ(Raw, UTF16Z(FirstToken)) << "38 units and a terminator, 78 bytes";
  EXPECT_FALSE(Fake.HasFormat(u"CF_UNICODETEXT")) << "the token is all the clipboard holds";
  EXPECT_TRUE(Access.ValidPaste());

  // A second copy frees the first; only its own token counts.
  std::unique_ptr<TkvPresentation> Second = std::make_unique<TWatchedPresentation>(SecondFreed);
  TkvPresentation* const SecondRaw = Second.get();
  Access.TakeAndCopy(Second, piSelectedElements);
  EXPECT_TRUE(FirstFreed);
  EXPECT_FALSE(SecondFreed);
  EXPECT_EQ(Access.PresentationRef(), SecondRaw);
  EXPECT_EQ(Access.PasteItem(), piSelectedElements);
  const String SecondToken = TokenOn(Fake);
  EXPECT_TRUE(IsBracedUpperGUID(SecondToken));
  EXPECT_NE(SecondToken, FirstToken);
  EXPECT_TRUE(Access.ValidPaste());
  Fake.SetFormats({{PresentationFormat, UTF16Z(FirstToken)}});
  EXPECT_FALSE(Access.ValidPaste()) << "the first token is stale";

  // Another program's copy: the paste is gone, the held copy stays until the next one.
  Fake.SetFormats({{u"CF_UNICODETEXT", TBytes{'h', 'i'}}});
  EXPECT_FALSE(Access.ValidPaste());
  EXPECT_EQ(Access.PresentationRef(), SecondRaw);
  Fake.SetFormats({{PresentationFormat, UTF16Z(SecondToken)}});
  EXPECT_TRUE(Access.ValidPaste()) << "our token put back by another program";
}

TEST_F(PresentationsClipbrd, AFreshObjectAnswersFalseWithoutOpeningTheClipboard) {
  // Whatever the clipboard holds, even a well-formed token, stays as it was.
  const TBytes Token = UTF16Z(u"{00000000-0000-0000-0000-000000000000}");
  Fake.SetFormats({{PresentationFormat, Token}});
  RefusedOpenings = 0;
  TkvClipboard::RegisterDefaultCreateMethod(&RefusingClipboard);
  {
    TkvPresentationClipboardAccess Access;
    EXPECT_FALSE(Access.ValidPaste());
    EXPECT_EQ(Access.PresentationRef(), nullptr);
  }
  EXPECT_EQ(RefusedOpenings, 0) << "nothing held, nothing to ask";
  InitClipboardLinux();
  TBytes Data;
  ASSERT_TRUE(Fake.GetFormat(PresentationFormat, Data));
  EXPECT_EQ(Data, Token);
  EXPECT_EQ(Fake.SetFormatsCalls, 1);
}

TEST_F(PresentationsClipbrd, AClipboardThatCannotBeOpenedDropsTheHeldCopyAndLeavesTheNewOneWithTheCaller) {
  TkvPresentationClipboardAccess Access;
  bool HeldFreed = false, OfferedFreed = false;
  std::unique_ptr<TkvPresentation> Held = std::make_unique<TWatchedPresentation>(HeldFreed);
  Access.TakeAndCopy(Held, piSelectedSlides);
  ASSERT_TRUE(Access.ValidPaste());
  const String Token = TokenOn(Fake);

  TkvClipboard::RegisterDefaultCreateMethod(&RefusingClipboard);
  std::unique_ptr<TkvPresentation> Offered = std::make_unique<TWatchedPresentation>(OfferedFreed);
  TkvPresentation* const OfferedRaw = Offered.get();
  Access.TakeAndCopy(Offered, piSelectedElements);
  EXPECT_EQ(Offered.get(), OfferedRaw) << "the caller still owns it";
  EXPECT_FALSE(OfferedFreed);
  EXPECT_TRUE(HeldFreed) << "the held copy is dropped";
  EXPECT_EQ(Access.PresentationRef(), nullptr);
  EXPECT_FALSE(Access.ValidPaste());

  // The old token still on the clipboard no longer makes a paste.
  InitClipboardLinux();
  EXPECT_EQ(TokenOn(Fake), Token);
  EXPECT_FALSE(Access.ValidPaste());
}

TEST_F(PresentationsClipbrd, AnotherProgramsBytesUnderOurFormatAreNoPaste) {
  TkvPresentationClipboardAccess Access;
  bool Freed = false;
  std::unique_ptr<TkvPresentation> P = std::make_unique<TWatchedPresentation>(Freed);
  Access.TakeAndCopy(P, piSelectedElements);
  const String Token = TokenOn(Fake);
  ASSERT_TRUE(IsBracedUpperGUID(Token));
  const std::string Token8 = UTF16ToUTF8(Token);
  TBytes Exact = UTF16Z(Token);
  String Lower = Token;
  for (char16_t& C : Lower)
    if (C >= u'A' && C <= u'F') C = char16_t(C + 32);
  String OneLetter = Token;
  for (char16_t& C : OneLetter)
    if (C >= u'A' && C <= u'F') {
      C = char16_t(C + 32);
      break;
    }
  // A token with no letter in it cannot have its case changed: one in 65536 or so.
  const bool HasLetter = OneLetter != Token;
  TBytes OddCount(Exact.begin(), Exact.begin() + 75);
  TBytes NoTerminator(Exact.begin(), Exact.end() - 4);  // 37 units and no terminator
  TBytes Huge(1 << 20, uint8_t('A'));                   // 512 Ki units of U+4141, no terminator
  TBytes HugeWithToken = Huge;
  HugeWithToken.insert(HugeWithToken.end(), Exact.begin(), Exact.end());
  struct TCase {
    const char* What;
    TBytes Data;
    bool Valid;
  } Cases[] = {
      {"the exact token", Exact, true},
      {"empty", TBytes{}, false},
      {"an odd count: the token cut inside a unit", OddCount, false},
      {"no terminator, one unit short", NoTerminator, false},
      {"a megabyte without a terminator", Huge, false},
      {"a megabyte before the token", HugeWithToken, false},
      {"the token in UTF-8", TBytes(Token8.begin(), Token8.end()), false},
      {"the token in UTF-8 with a NUL",
       [&] {
         TBytes B(Token8.begin(), Token8.end());
         B.push_back(0);
         return B;
       }(),
       false},
      {"the token in lower case", UTF16Z(Lower), !HasLetter},
      {"one letter's case changed", UTF16Z(OneLetter), !HasLetter},
      {"the token without its braces", UTF16Z(Token.substr(1, 36)), false},
  };
  for (const TCase& C : Cases) {
    Fake.SetFormats({{PresentationFormat, C.Data}});
    EXPECT_EQ(Access.ValidPaste(), C.Valid) << C.What;
    EXPECT_NE(Access.PresentationRef(), nullptr) << C.What;
  }
  // The same bytes under another format are not ours.
  Fake.SetFormats({{u"CF_UNICODETEXT", Exact}});
  EXPECT_FALSE(Access.ValidPaste());
}

}  // namespace
