// The tag-fill popup's list on a form under the Qt host: one row per user text token of the
// text in the order of first use (repeats, other token types and unknown uids get none), the
// rows' prompts and values, typing written into the token set at every keystroke, and the
// Tab key following the text's order.
#include "LMframe.TagInputList.FMX.h"

#include <memory>
#include <vector>

#include "../AlertsTestSupport.h"
#include "AlertListsQtFixture.h"
#include "KVctrl.Edit.FMX.h"
#include "LM.TokenData.h"
#include "System.Variants.h"

namespace {

using lmrtest::TextToken;
using lmrtest::TokenRTF;

// The fixture puts four tokens into the set before any list exists: ROOM, NAME and UNUSED are text
// tokens, CLOCK is not. No text in the tests names UNUSED, so a list that walked the set instead
// of the text would show an extra row.
class TagInputListQt : public lmrtest::AlertListsQt {
 protected:
  void SetUp() override {
    AlertListsQt::SetUp();
    TkvTokenDictionary& D = Tokens.LockData();
    for (const char16_t* UID : {u"ROOM", u"NAME", u"UNUSED"}) D[UID] = TextToken(UID);
    D[u"ROOM"]->Name = u"Room number";
    D[u"NAME"]->Value = Variant(u"Anna");
    auto Clock = TextToken(u"CLOCK");
    // Retyped after creation, so CLOCK is known to the set and can be left out only for its type.
    Clock->TokenType = ttClock;
    D[u"CLOCK"] = std::move(Clock);
    Tokens.UnLockData();
    List = TFrame_TagInputList::Create(Form.get());
    List->SetParent(Form.get());
    List->SetAlign(TAlignLayout::Client);
    // The callback reads ROOM's value at the moment of the call, so Updates shows whether the set
    // was written before the change was reported. It dereferences the token unchecked: ROOM must
    // stay in the set.
    List->SetOnUpdate([this](TObject* S) {
      EXPECT_EQ(S, List);
      Updates.push_back(VarToStr(Tokens.FindTokenItem(u"ROOM")->Value));
    });
  }
  std::vector<TFrame_TagInputItem*> Rows() {
    std::vector<TFrame_TagInputItem*> R;
    for (int32_t I = 0; I < List->FrameList()->Count(); ++I) R.push_back(List->FrameList()->Items(I));
    return R;
  }

  TkvTokenData Tokens;
  TFrame_TagInputList* List = nullptr;
  std::vector<String> Updates;
};

TEST_F(TagInputListQt, OneRowPerUserTextTokenInTheOrderOfFirstUse) {
  // Traced through: ROOM makes row 0, CLOCK is no text token, NAME makes row 1, the second ROOM is
  // a repeat, GONE is not in the set and the last NAME is a repeat, which leaves two rows.
  List->InitList(&Tokens, TokenRTF({u"ROOM", u"CLOCK", u"NAME", u"ROOM", u"GONE", u"NAME"}));
  ShowForm();
  const std::vector<TFrame_TagInputItem*> R = Rows();
  ASSERT_EQ(R.size(), 2u);
  EXPECT_EQ(List->ItemCount(), 2);
  EXPECT_EQ(R[0]->TagGUID(), u"ROOM");
  EXPECT_EQ(R[1]->TagGUID(), u"NAME");
  EXPECT_EQ(R[0]->Edit_TagValue->TextPrompt(), u"Room number");
  EXPECT_EQ(R[0]->TagValue(), u"");
  EXPECT_EQ(R[1]->TagValue(), u"Anna");
  EXPECT_NE(R[0]->Name(), R[1]->Name());
  EXPECT_EQ(R[0]->Height(), 30);
  EXPECT_LT(R[0]->Position()->Y(), R[1]->Position()->Y()) << "the second row below the first";
}

TEST_F(TagInputListQt, TextsWithoutUserTagsOrWithoutATokenSetMakeNoRows) {
  struct Case {
    const char* What;
    // When false, InitList gets a null set; ROOM would otherwise earn a row, so the zero comes
    // from the missing set alone.
    bool WithSet;
    String RTF;
  };
  const Case Cases[] = {
      {"plain text", true, PlainTextToRTF(u"Car lights on")},
      {"only a clock token", true, TokenRTF({u"CLOCK"})},
      {"a uid the set does not hold", true, TokenRTF({u"GONE"})},
      {"no token set", false, TokenRTF({u"ROOM"})},
  };
  for (const Case& C : Cases) {
    // Each case gets a new list, so no rows carry over. The checks in the loop don't return on
    // failure, so the delete is reached.
    TFrame_TagInputList* L = TFrame_TagInputList::Create(Form.get());
    L->InitList(C.WithSet ? &Tokens : nullptr, C.RTF);
    EXPECT_EQ(L->ItemCount(), 0) << C.What;
    EXPECT_EQ(L->FrameList()->Count(), 0) << C.What;
    delete L;
  }
}

TEST_F(TagInputListQt, TypingWritesEachKeystrokeIntoTheSetAndTabFollowsTheText) {
  List->InitList(&Tokens, TokenRTF({u"ROOM", u"NAME"}));
  ShowForm();
  List->SetInitialFocus();
  Pump();
  const std::vector<TFrame_TagInputItem*> R = Rows();
  ASSERT_EQ(R.size(), 2u);
  EXPECT_EQ(Form->Focused(), static_cast<IControl*>(R[0]->Edit_TagValue));
  QTest::keyClicks(Widget(), QStringLiteral("12"));
  Pump();
  EXPECT_EQ(Updates, (std::vector<String>{u"1", u"12"})) << "one update per keystroke";
  EXPECT_EQ(VarToStr(Tokens.FindTokenItem(u"ROOM")->Value), u"12");

  QTest::keyClick(Widget(), Qt::Key_Tab);
  Pump();
  EXPECT_EQ(Form->Focused(), static_cast<IControl*>(R[1]->Edit_TagValue));
  // End puts the caret behind the last letter and drops any selection, so Backspace turns "Anna"
  // into "Ann" however Tab left the field.
  QTest::keyClick(Widget(), Qt::Key_End);
  QTest::keyClick(Widget(), Qt::Key_Backspace);
  Pump();
  EXPECT_EQ(VarToStr(Tokens.FindTokenItem(u"NAME")->Value), u"Ann");

  // A token the set no longer holds takes nothing, and the list still reports the change.
  Tokens.LockData().erase(u"NAME");
  Tokens.UnLockData();
  // Counted after the erase, so the one extra update can come only from SetTagValue.
  const size_t Before = Updates.size();
  R[1]->SetTagValue(u"Bo");
  EXPECT_EQ(Updates.size(), Before + 1);
  // Still null: the write must not put the erased token back.
  EXPECT_EQ(Tokens.FindTokenItem(u"NAME"), nullptr);
}

}  // namespace
