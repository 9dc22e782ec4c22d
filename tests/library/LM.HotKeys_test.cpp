// The stored hot keys read as whole entries (malformed ones match nothing, also under a
// mutation loop), and the song-part label jump on a song held in memory with a test clock:
// label and number, digits alone, the 6000 ms rule across the tick wrap, the chorus for "0",
// and Enter passing when nothing was typed.
#include "LM.HotKeys.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "KV.AdvEditTextData.h"
#include "KV.MenuUtils.FMX.h"
#include "KV.PropertySet.h"
#include "LM.LabelInfos.h"
#include "LM.OptionsBase.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementText.h"
#include "ModelTestSupport.h"
#include "System.Clock.h"
#include "System.SysUtils.h"

namespace {

// Feeds hot-key lists and single key presses to the matching functions and checks which presses
// they accept. The list tests store text under a settings name through SetEntry and ask IsHotKey
// about one press, given by key code or by character. The jump tests share one song and one Data
// object, in which FindLabelJumpSlide keeps the label and digits typed so far. The order of
// presses within such a test therefore matters, and so does each advance of the test clock.
const TShiftState kNone;
const TShiftState kCtrl{ssCtrl};
const TShiftState kShift{ssShift};
const TShiftState kCtrlShift{ssCtrl, ssShift};

// Writes into the HotKeys child of the settings, not into the settings object itself. A second
// call with the same name replaces the list, which the arrow key test uses to take keys away from
// the defaults.
void SetEntry(TkvPropertySet& Settings, const String& Name, const String& List) {
  TlmOptionsBase::ChildOf(Settings, u"HotKeys")->SetPropertyValue(Name, dtStr, List);
}

TEST(HotKeyEntries, APressMatchesOnlyAWholeWellFormedEntry) {
  struct Case {
    const char16_t* List;
    uint16_t Key;
    char16_t Char;
    TShiftState Shift;
    bool Match;
  };
  // Several rows catch a plain text search: "139" contains 39, and "3" is the start of 39, yet
  // neither may match key 39. The value 4294967362 would become 66 if it were cut to 32 bits, so
  // it must be refused and not wrapped.
  const Case Cases[] = {
      {u"C-66", 66, 0, kCtrl, true},        // Ctrl+B
      {u"C-66", 66, 0, kNone, false},       // B alone
      {u"C-66", 0, u'b', kCtrl, true},      // the character through the US layout
      {u"CS-66", 66, 0, kCtrlShift, true},  // modifiers in the order C, A, S
      {u"SC-66", 66, 0, kCtrlShift, false}, {u"78, 39, 32", 39, 0, kNone, true},
      {u"78, 39, 32", 32, 0, kNone, true},  {u"78, 39, 32", 39, 0, kShift, false},
      {u"78,39,32", 78, 0, kNone, true},    {u"139", 39, 0, kNone, false},  // a longer number is another key
      {u"3", 39, 0, kNone, false},          {u"C-", 0, 0, kCtrl, false},    // malformed entries
      {u"C-", 66, 0, kCtrl, false},         {u"66x", 66, 0, kNone, false},
      {u"4294967362", 66, 0, kNone, false},  // 2^32 + 66
      {u"", 66, 0, kNone, false},           {u",", 66, 0, kNone, false},
      {u" , 66 ,", 66, 0, kNone, true},
  };
  // Each case gets its own settings object, so no list from an earlier row can produce a match.
  for (const Case& C : Cases) {
    TkvPropertySet Settings;
    SetEntry(Settings, u"Keys", C.List);
    EXPECT_EQ(IsHotKey(Settings, C.Key, C.Char, C.Shift, u"Keys"), C.Match) << UTF16ToUTF8(C.List) << " key " << C.Key;
  }
  TkvPropertySet Empty;
  EXPECT_FALSE(IsHotKey(Empty, 66, 0, kCtrl, u"Keys")) << "a missing entry matches nothing";
  EXPECT_EQ(HotKeyListText(Empty, u"Keys"), u"");
}

TEST(HotKeyEntries, TheDefaultsAndTheArrowKeys) {
  TkvPropertySet Settings;
  SetDefaultHotKeys(Settings);
  EXPECT_TRUE(IsHotKey(Settings, 66, 0, kCtrl, u"BlackScreenKeys"));
  EXPECT_TRUE(IsHotKey(Settings, 8, 0, kNone, u"SlidePrevKeys"));
  EXPECT_TRUE(IsHotKey(Settings, 0, u'n', kNone, u"SlideNextKeys"));
  EXPECT_TRUE(IsHotKey(Settings, 34, 0, kNone, u"GoLiveNextKeys"));
  EXPECT_TRUE(ArrowKeysNavigateSlides(Settings));
  SetEntry(Settings, u"SlidePrevKeys", u"80, 8");
  // The new list has lost 37, the Left key, while SlideNextKeys still has its default. Losing one
  // of the two arrows is enough to turn the answer to false.
  EXPECT_FALSE(ArrowKeysNavigateSlides(Settings));
  SetEntry(Settings, u"SlidePrevKeys", u"S-37");
  EXPECT_FALSE(ArrowKeysNavigateSlides(Settings)) << "Left with Shift is not Left";
  EXPECT_TRUE(ShortCutInHotKeyList(TShortCut(scCtrl | 76), u"C-76"));
}

// Random edits of stored entries: nothing fails, and a match always names the press's own
// entry text in the list.
TEST(HotKeyEntries, MutatedEntriesNeverMatchAnotherKey) {
  // The fixed seed and the plain modulo draws give the same lists and presses on every run, so a
  // failing round can be repeated.
  std::mt19937 Random(133);
  const String Alphabet = u"CAS-0123456789, x\t";
  const String Seeds[] = {u"78, 39, 32", u"C-66", u"CAS-116", u"80, 37, 8", u"4294967295"};
  for (int32_t Round = 0; Round < 4000; ++Round) {
    String List = Seeds[Random() % 5];
    // The loop runs once more than the number drawn, so a draw of 0 makes one edit and a draw of 3
    // makes four. An erase or overwrite aimed just past the end changes nothing.
    for (int32_t Edit = int32_t(Random() % 4); Edit >= 0; --Edit) {
      const size_t At = List.empty() ? 0 : Random() % (List.size() + 1);
      const char16_t C = Alphabet[Random() % Alphabet.size()];
      switch (Random() % 3) {
        case 0: List.insert(At, 1, C); break;
        case 1:
          if (At < List.size()) List.erase(At, 1);
          break;
        default:
          if (At < List.size()) List[At] = C;
      }
    }
    TkvPropertySet Settings;
    SetEntry(Settings, u"Keys", List);
    const uint16_t Key = uint16_t(Random() % 256);
    TShiftState Shift;
    if (Random() % 2) Shift.Include(ssCtrl);
    if (Random() % 2) Shift.Include(ssShift);
    const String Press = ShortCutToHotKeyStr(CharToShortCut(Key, 0, Shift));
    // The check goes one way: an accepted press must have its text somewhere in the list, while a
    // refused press is not examined further.
    if (IsHotKey(Settings, Key, 0, Shift, u"Keys")) {
      ASSERT_NE(List.find(Press), String::npos) << UTF16ToUTF8(List) << " took " << UTF16ToUTF8(Press);
    }
    // The results are dropped on purpose. The parser only has to return when it is given a whole
    // damaged list as if it were one entry.
    for (const String& Entry : {List, Trim(List)}) (void)HotKeyStrToShortCut(Entry);
  }
}

// One slide of a song: its label line (style 102, none when empty) and a lyric line (101).
struct TPart {
  // Must not be null, since MakeSong reads its first character to decide whether the slide gets a
  // label line.
  const char16_t* Label;
  const char16_t* Lyrics;
};

std::unique_ptr<TkvPresentation> MakeSong(const std::vector<TPart>& Parts) {
  auto P = std::make_unique<TkvPresentation>(nullptr, ptSong);
  for (const TPart& Part : Parts) {
    TkvSlide* S = lmrtest::AddSlide(P.get());
    TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT_SONG");
    TaeTextData Doc;
    if (Part.Label[0]) {
      TaeRawParagraph* Para = Doc.NewParagraph(-1, paNew);
      Para->AppendText(Part.Label, nullptr, false);
      Para->SetTemplateStyleNo(102);
    }
    TaeRawParagraph* Para = Doc.NewParagraph(-1, paNew);
    Para->AppendText(Part.Lyrics, nullptr, false);
    Para->SetTemplateStyleNo(101);
    lmrtest::TextOf(E)->SetTextFromTextData(Doc);
  }
  return P;
}

class LabelJump : public ::testing::Test {
 protected:
  void SetUp() override {
    TlmLabelInfos& L = GetLabelInfos();
    L.AddLabelInfo(u"Verse", 0xFF3366FF, 0xFFFFFFFF, 0, 0, u"86");
    L.AddLabelInfo(u"Chorus", 0xFF993366, 0xFFFFFFFF, 0, 0, u"67");
    L.AddLabelInfo(u"Bridge", 0xFF800080, 0xFFFFFFFF, 0, 0, u"66, 110");
    // Slide numbers count from 1, so the expected results are 1 and 3 for the verses, 2 and 5 for
    // the choruses and 4 for the bridge.
    Song = MakeSong({{u"Verse 1", u"Amazing grace"},
                     {u"Chorus", u"How sweet"},
                     {u"Verse 2", u"Was blind"},
                     {u"Bridge", u"Now I see"},
                     {u"Chorus", u"How sweet"},
                     {u"", u"Amen"}});
  }

  // One press; the slide number when the jump took it, else -2.
  int32_t Press(uint16_t Key, char16_t Char = 0, TkvPresentation* P = nullptr) {
    // Starting from -1 separates a press that was taken without a jump (-1) from one that was
    // passed on (-2). Key and Char are copies here, so a change made to them by the call does not
    // reach the test.
    int32_t SlideNo = -1;
    if (!FindLabelJumpSlide(Key, Char, kNone, P ? P : Song.get(), Data, SlideNo)) return -2;
    return SlideNo;
  }
  int32_t Digit(char16_t Char) { return Press(0, Char); }
  int32_t Enter() { return Press(13); }

  TTestClock Clock{0xFFFFF000};  // the 32-bit tick wraps 4 s in
  TlmLabelKeyDownData Data;
  std::unique_ptr<TkvPresentation> Song;
};

TEST_F(LabelJump, ALabelKeyAndANumberFindThatPartOrElseItsFirst) {
  EXPECT_EQ(Press(86), -1) << "V is taken, no jump yet";
  EXPECT_EQ(Data.ShortCut, 86);
  EXPECT_EQ(Digit(u'2'), -1);
  EXPECT_EQ(Enter(), 3) << "verse 2";
  EXPECT_EQ(Data.ShortCut, 0);
  EXPECT_EQ(Data.TypedSlideNo, u"");

  Press(86), Digit(u'3');
  EXPECT_EQ(Enter(), 1) << "no verse 3: the first verse";
  Press(67);
  EXPECT_EQ(Enter(), 2) << "a label without a number";
  Press(110);
  EXPECT_EQ(Enter(), 4) << "the bridge's second key";
  Press(86);
  Clock.Advance(7000);
  Digit(u'2');
  EXPECT_EQ(Enter(), 3) << "the chosen label outlives the digits' time-out";
}

TEST_F(LabelJump, DigitsAloneJumpToTheSlideNumberWithinSixSeconds) {
  struct Case {
    uint32_t Pause;
    int32_t Slide;
  };
  // A pause of 6001 ms drops the 1 and leaves slide 3, while exactly 6000 ms still gives 13. The
  // clock starts 4096 ms before the 32-bit wrap, so the first pause ends at tick 1905 and the
  // elapsed time must come from unsigned subtraction. The song has six slides, so the result is
  // not limited to its length.
  for (const Case C : {Case{6001, 3}, Case{6000, 13}, Case{10, 13}}) {
    Digit(u'1');
    Clock.Advance(C.Pause);  // the first run crosses the tick wrap
    Digit(u'3');
    EXPECT_EQ(Enter(), C.Slide) << "pause " << C.Pause;
    Clock.Advance(10000);
  }
  // Looping over the literal also visits its closing zero, which the test on C skips. Nine nines
  // fit a 32-bit signed number; a tenth would exceed 2147483647.
  for (char16_t C : u"99999999999")
    if (C) Digit(C);
  EXPECT_EQ(Data.TypedSlideNo, u"999999999") << "a digit that overflows is not kept";
  EXPECT_EQ(Enter(), 999999999);
}

TEST_F(LabelJump, ZeroFindsTheFirstChorusAndEnterAlonePasses) {
  Digit(u'0');
  EXPECT_EQ(Enter(), 2);
  auto NoChorus = MakeSong({{u"Verse 1", u"a"}, {u"Verse 2", u"b"}});
  Digit(u'0');
  EXPECT_EQ(Press(13, 0, NoChorus.get()), 0) << "the caller clamps 0 to the first slide";

  uint16_t Key = 13;
  char16_t Char = 0;
  // The value 5 is a marker: it must come back as -1, which shows that the result is reset even
  // when the press is not taken.
  int32_t SlideNo = 5;
  EXPECT_FALSE(FindLabelJumpSlide(Key, Char, kNone, Song.get(), Data, SlideNo));
  EXPECT_EQ(Key, 13) << "Enter alone passes on";
  EXPECT_EQ(SlideNo, -1);
  Press(86);
  EXPECT_EQ(Press(88), -2) << "another key passes";
  EXPECT_EQ(Data.ShortCut, 86) << "and leaves the state alone";
  Key = 86;
  EXPECT_FALSE(FindLabelJumpSlide(Key, Char, kShift, Song.get(), Data, SlideNo)) << "Shift+V is not V";
}

TEST_F(LabelJump, TheSlideSearchReadsTheLabelLines) {
  EXPECT_EQ(FindSlideByLabel(Song.get(), 86, u"2", true), 3);
  EXPECT_EQ(FindSlideByLabel(Song.get(), 86, u"", true), -1) << "every verse has a number";
  EXPECT_EQ(FindSlideByLabel(Song.get(), 67, u"", true), 2);
  // SetUp registers no label with key 84, so there is no label name to look for.
  EXPECT_EQ(FindSlideByLabel(Song.get(), 84, u"", false), -1) << "no tag";
  EXPECT_EQ(FindSlideByLabel(nullptr, 86, u"", false), -1);
}

}  // namespace
