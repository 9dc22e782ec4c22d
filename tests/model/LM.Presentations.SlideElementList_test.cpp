#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KV.UndoStack.h"

namespace {

std::vector<String> UIDs(const TkvSlideElementList* L) {
  std::vector<String> Result;
  for (int32_t I = 0; I < L->Count(); ++I) Result.push_back(L->Items(I)->UID());
  return Result;
}

// A slide of a free-standing presentation, with an undo stack the presentation owns.
class ElementListModel : public ::testing::Test {
 protected:
  void SetUp() override {
    S = new TkvSlide(P.SlideList());
    P.SlideList()->Add(S);
    L = S->ElementList();
    Stack = CreateUndoStack(&P);
    P.InitUndoStackInfo(Stack);
  }
  void TearDown() override {
    Stack->SetOwner(nullptr);
    P.InitUndoStackInfo(nullptr);
  }
  TkvSlideElement* Add(const String& UID, TkvSlideElementType Type = etText) {
    TkvSlideElement* E = L->CreateElement(Type, -1);
    E->SetUID(UID);
    return E;
  }
  size_t Steps() { return Stack->GetAllUndoSeqInfosFromBookmarkDown().size(); }

  TkvPresentation P{nullptr, ptPresentation};
  TkvSlide* S = nullptr;
  TkvSlideElementList* L = nullptr;
  Ref<IkvUndoStack> Stack;
};

TEST_F(ElementListModel, NextUIDTakesTheLowestFreeNumber) {
  struct Case {
    std::vector<String> Present;
    const char16_t* Base;
    const char16_t* Expected;
  };
  const Case Cases[] = {
      {{}, u"PHOTO", u"PHOTO"},
      {{u"PHOTO"}, u"PHOTO", u"PHOTO:2"},
      {{u"PHOTO:2"}, u"PHOTO", u"PHOTO"},
      {{u"PHOTO", u"PHOTO:2"}, u"PHOTO", u"PHOTO:3"},
      {{u"PHOTO:4", u"PHOTO", u"PHOTO:2"}, u"PHOTO", u"PHOTO:3"},
      {{u"PHOTO", u"PHOTO:2#1", u"PHOTO:x"}, u"PHOTO", u"PHOTO:3"},  // the mirror suffix is no part; ":x" no number
      {{u"photo", u"PHOTOS"}, u"PHOTO", u"PHOTO"},                   // the name must match exactly
  };
  for (const Case& C : Cases) {
    TkvSlide Fresh(nullptr);
    for (const String& U : C.Present) Fresh.CreateElement(etImage, -1)->SetUID(U);
    EXPECT_EQ(Fresh.NextUID(C.Base), C.Expected) << UTF16ToUTF8(C.Expected);
  }
}

TEST_F(ElementListModel, NextUIDMirrorIsAboveEveryNumberInUse) {
  struct Case {
    std::vector<String> Present;
    const char16_t* Source;
    const char16_t* Expected;
  };
  const Case Cases[] = {
      {{}, u"TITLE#1", u"TITLE#1"},
      {{u"TITLE", u"TITLE#2"}, u"TITLE#1", u"TITLE#3"},
      {{u"TITLE#2", u"TITLE"}, u"TITLE#1", u"TITLE#4"},
      {{u"title#7"}, u"TITLE", u"TITLE#8"},  // the base is compared without case
      {{u"TITLE#x"}, u"TITLE#5", u"TITLE#2"},
      {{u"TITLE#9999999999"}, u"TITLE", u"TITLE#2"},           // past Int32: no number
      {{u"TITLE#2147483647"}, u"TITLE", u"TITLE#2147483648"},  // the largest number, one above
  };
  for (const Case& C : Cases) {
    TkvSlide Fresh(nullptr);
    for (const String& U : C.Present) Fresh.CreateElement(etText, -1)->SetUID(U);
    EXPECT_EQ(Fresh.NextUIDMirror(C.Source), C.Expected) << UTF16ToUTF8(C.Expected);
  }
}

TEST_F(ElementListModel, BackgroundAndAudioFollowTheirUIDs) {
  TkvSlideElement* Background = L->Items(0);
  TkvSlideElement* Audio = L->Items(1);
  TkvSlideElement* Text = Add(u"TITLE");
  // Renamed to "AUDIO" the text element becomes the audio element; the old one goes.
  Text->SetUID(u"AUDIO");
  EXPECT_EQ(UIDs(L), (std::vector<String>{u"BACKGROUND", u"AUDIO"}));
  EXPECT_EQ(L->Items(1), Text);
  EXPECT_TRUE(Audio->OwnedByUndoAction());  // deleted with undo

  // Renamed away, the background element stays under its new uid and the list has none.
  Background->SetUID(u"PICTURE");
  EXPECT_EQ(L->IndexOfUID(u"BACKGROUND"), -1);
  EXPECT_EQ(L->Items(0), Background);

  TkvSlideElement* B1 = Add(u"BACKGROUND", etImage);
  EXPECT_EQ(L->Items(0), B1);
  L->SetBackground(nullptr, false);
  EXPECT_EQ(L->IndexOfUID(u"BACKGROUND"), -1);
  EXPECT_EQ(UIDs(L), (std::vector<String>{u"PICTURE", u"AUDIO"}));
}

TEST_F(ElementListModel, CreateDeleteAndMoveAreUndoneAndRedone) {
  TkvSlideElement* A = Add(u"A");
  TkvSlideElement* B = Add(u"B");
  Stack->Clear();

  // Creation: undo moves the same element into the action, redo appends it again.
  TkvSlideElement* C = L->CreateElement(etShape, -1);
  EXPECT_EQ(Stack->UndoCaption(), u"Create Element");
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(L->IndexOf(C), -1);
  EXPECT_TRUE(C->OwnedByUndoAction());
  EXPECT_EQ(C->Owner(), nullptr);
  ASSERT_TRUE(Stack->Redo());
  EXPECT_EQ(L->IndexOf(C), 4);
  EXPECT_EQ(C->Owner(), L);
  EXPECT_FALSE(C->OwnedByUndoAction());

  // Deletion: undo restores at the old index, redo takes it out again.
  L->DeleteElement(2);
  EXPECT_EQ(L->Items(2), B);
  EXPECT_TRUE(A->OwnedByUndoAction());
  // Held by an action on the stack, the element does not hold the stack (a cycle never freed).
  EXPECT_EQ(A->UndoStack(), nullptr);
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(L->Items(2), A);
  EXPECT_EQ(A->UndoStack(), Stack);
  ASSERT_TRUE(Stack->Redo());
  EXPECT_EQ(L->IndexOf(A), -1);
  ASSERT_TRUE(Stack->Undo());

  // A move from 4 to 2 and back.
  L->MoveElement(4, 2);
  EXPECT_EQ(L->Items(2), C);
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(L->Items(4), C);
  EXPECT_EQ(L->Items(3), B);
  ASSERT_TRUE(Stack->Redo());
  EXPECT_EQ(L->Items(2), C);
  IkvUndoAwareObject* Found = nullptr;
  ASSERT_TRUE(P.FindUndoObject(C->UndoObjectID(), Found));
  EXPECT_EQ(Found, static_cast<IkvUndoAwareObject*>(C));
  ASSERT_TRUE(P.FindUndoObject(L->UndoObjectID(), Found));
  EXPECT_EQ(Found, static_cast<IkvUndoAwareObject*>(L));
}

TEST_F(ElementListModel, WithoutAStackADeletedElementGoesAtOnce) {
  P.InitUndoStackInfo(nullptr);
  Add(u"A");
  Add(u"B");
  L->DeleteElement(2);
  EXPECT_EQ(UIDs(L), (std::vector<String>{u"BACKGROUND", u"AUDIO", u"B"}));
  L->ClearWithUndo();
  EXPECT_EQ(L->Count(), 0);
  EXPECT_FALSE(Stack->CanUndo());
}

TEST_F(ElementListModel, AStackHandedOverBetweenBeginAndEndKeepsSequencesBalanced) {
  // Handed a stack inside its section: the list's own end closes nothing; what is logged
  // meanwhile forms sequences of its own.
  L->InitUndoStackInfo(nullptr);
  EXPECT_FALSE(L->BeginLoggingUndoAction(false, u"sel-outer", u"Outer"));
  L->InitUndoStackInfo(Stack);
  L->CreateElement(etText, -1);
  L->EndLoggingUndoAction();
  EXPECT_EQ(Steps(), 1u);
  P.SetTitle(u"next");  // a sequence of its own: nothing was left open
  EXPECT_EQ(Steps(), 2u);
  EXPECT_EQ(Stack->UndoCaption(), u"Set Presentation Title");

  // The reverse: the stack goes inside the section; the end still closes what the begin
  // opened, on that stack.
  ASSERT_TRUE(L->BeginLoggingUndoAction(false, u"sel-outer", u"Outer"));
  L->MoveElement(2, 0);
  L->InitUndoStackInfo(nullptr);
  L->EndLoggingUndoAction();
  EXPECT_EQ(Stack->UndoCaption(), u"Outer");
  P.SetAuthor(u"someone");
  EXPECT_EQ(Stack->UndoCaption(), u"Set Presentation Author");
  EXPECT_EQ(Steps(), 4u);
}

TEST_F(ElementListModel, StyleTypesOverridesAndChangedKeys) {
  struct Case {
    const char16_t* UID;
    TkvSlideElementType Type;
    TkvSlideElementStyleType Stored;
    TkvSlideElementStyleType Expected;
  };
  const Case Cases[] = {
      {u"TITLE", etImage, estSong, estTitle},  // the theme element's role wins
      {u"NOTE", etImage, estSong, estSong},    // then the stored one
      {u"NOTE", etComment, estNone, estText},  // then text, shape and comment give text
      {u"NOTE", etImage, estNone, estNone},
      {u"BACKGROUND", etNone, estNone, estNone},  // a theme element without a role
  };
  for (const Case& C : Cases) {
    TkvSlide Fresh(nullptr);
    TkvSlideElement* E = Fresh.CreateElement(C.Type, -1);
    E->SetUID(C.UID);
    E->SetElementStyleType(C.Stored);
    EXPECT_EQ(E->ElementStyleType(), C.Expected) << UTF16ToUTF8(C.UID) << " " << int(C.Type);
  }
  TkvSlideElement* T = Add(u"SUBTITLE");
  EXPECT_EQ(L->FindByStyleType(estSubTitle), T);
  EXPECT_TRUE(T->IsThemeType());
  EXPECT_NE(T->LayoutFlag(), 0);

  TkvPropertySet* Styles = T->StyleProperties();
  Styles->Field(u"Overrides", u"mofText", true, dtBoolean)->SetAsBoolean(false);  // present: in the set
  Styles->Field(u"Text", u"@changed", true, dtBoolean)->SetAsBoolean(true);
  Styles->Field(u"Text", u"@mofChanged", true, dtBoolean)->SetAsBoolean(true);
  Styles->Field(u"Text", u"Size", true, dtInt)->SetAsInteger(3);
  EXPECT_TRUE(T->IsMasterOverride(mofText));
  EXPECT_FALSE(T->IsMasterOverride(mofDims));
  EXPECT_FALSE(T->IsMasterOverride(static_cast<TkvMasterOverrideFlag>(9)));
  T->ClearChangedFlag();
  EXPECT_FALSE(Styles->Contains(u"Text", u"@changed"));
  EXPECT_FALSE(Styles->Contains(u"Text", u"@mofChanged"));
  EXPECT_TRUE(Styles->Contains(u"Text", u"Size"));
}

TEST_F(ElementListModel, SelectionAnswersAndUnprepare) {
  TkvSlideElement* A = Add(u"A", etImage);
  TkvSlideElement* B = Add(u"B", etText);
  B->SetInternalSelected(true);
  EXPECT_EQ(L->SelectedCount(), 1);
  EXPECT_TRUE(L->SelectedTypes().Empty());
  A->SetPreparedTree(true);
  B->SetPreparedTree(true);
  A->BeginUpdate();
  A->UnPrepared();
  EXPECT_TRUE(A->PreparedFlag());  // gathered while A's batch is open
  L->UnPrepared();
  EXPECT_FALSE(B->PreparedFlag());
  A->EndUpdate();
  EXPECT_FALSE(A->PreparedFlag());
}

}  // namespace
