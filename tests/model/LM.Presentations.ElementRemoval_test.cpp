// Elements removed the way the user's delete command removes them: a plain element goes with
// undo, a theme or master-derived one is reset and hidden and takes its master's text, the
// copyright line keeps its own; a push source that goes makes the slide re-check its text
// margins; obsolete elements are cleared away; a static element derives its children again.
// Through a real undo stack and the recording controller.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KV.UndoStack.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementText.h"
#include "ModelTestSupport.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TextOf;
using lmrtest::TModelController;

std::string Text(TkvSlideElement* E) {
  TkvTextResource* T = TextOf(E);
  return T ? UTF16ToUTF8(T->PlainText()) : std::string("(no text)");
}

std::string UIDs(TkvSlide* S) {
  std::string R;
  for (int32_t I = 0; I < S->ElementCount(); ++I) R += UTF16ToUTF8(S->Elements(I)->UID()) + " ";
  return R;
}

double StoredBottomPush(TkvSlideElement* E) {
  return E->StyleProperties()->GetPropertyValue(u"Text_Margins", u"$bottom$", Variant(0.0)).AsDouble();
}

// A song slide S built on the master slide of a theme; each has a text element of the same uid
// (the slide's follows the master's) for the rows below.
class ElementRemoval : public ::testing::Test {
 protected:
  void SetUp() override {
    P = SC.List()->CreatePresentation(ptSong);
    Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
    Theme = P->Themes()->CreatePresentation(ptSongTheme);
    Master = AddSlide(Theme, u"MASTER");
    S = AddSlide(P, u"S");
    Master->AddChildSlide(S);
    P->InitUndoStackInfo(Stack);
    Theme->InitUndoStackInfo(Stack);
  }
  void TearDown() override {
    Master->RemoveChildSlide(S);
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }
  // A text element UID on the master and one on S that follows it, each with its own text.
  TkvSlideElement* Derived(const char16_t* UID, const char16_t* MasterText, const char16_t* OwnText,
                           TkvSlide* On = nullptr) {
    if (On == nullptr) On = S;
    TkvSlideElement* M = TkvPresentationsLoaderOps::CreateTextElement(On->MasterSlide(), UID);
    TextOf(M)->SetPlainText(MasterText);
    TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(On, UID);
    E->SetMasterElement(M);
    TextOf(E)->SetPlainText(OwnText);
    E->AddMasterOverride(mofText, false);
    return E;
  }
  // Runs Do as one command of the slide.
  void Command(const std::function<void()>& Do) {
    S->BeginUndoLog(false, u"test-delete", u"Delete");
    Do();
    S->EndUndoLog();
  }

  TModelController SC;
  TkvPresentation* P = nullptr;
  TkvPresentation* Theme = nullptr;
  TkvSlide* Master = nullptr;
  TkvSlide* S = nullptr;
  Ref<IkvUndoStack> Stack;
};

// Deleting: a plain element leaves the list into the undo step; an element derived from the
// master stays, hidden and reset, and gives up its own text for its master's unless it is the
// copyright line.
// Undo brings back what was there; redo does it again.
TEST_F(ElementRemoval, DeleteHidesDerivedElementsAndRemovesPlainOnes) {
  // A slide built on a master slide of its own presentation rather than the theme's.
  TkvSlide* OwnMaster = AddSlide(P, u"OWN_MASTER");
  TkvSlide* OnOwn = AddSlide(P, u"ON_OWN");
  OwnMaster->AddChildSlide(OnOwn);
  struct Case {
    const char* Name;
    TkvSlide* On;
    const char16_t* UID;
    bool FromMaster;
    // After the delete: still in the list, and the text it shows.
    bool Stays;
    const char* TextAfter;
  };
  const Case Cases[] = {
      {"plain", S, u"LYRICS", false, false, nullptr},
      // A theme's text is not copied into a presentation: only its format.
      {"from the theme's master", S, u"TITLE", true, true, ""},
      {"from a master of its own presentation", OnOwn, u"TITLE", true, true, "Master title"},
      {"the copyright line from the master", S, u"COPYRIGHT", true, true, "Own text"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvSlideElement* E = C.FromMaster ? Derived(C.UID, u"Master title", u"Own text", C.On)
                                      : TkvPresentationsLoaderOps::CreateTextElement(C.On, C.UID);
    if (!C.FromMaster) TextOf(E)->SetPlainText(u"Own text");
    E->SetStylePropertyValue(u"Element", u"Opacity", dtByte, Variant(40));
    const std::string Before = UIDs(C.On);
    Stack->Clear();

    Command([&] { E->Delete(); });
    if (C.Stays) {
      EXPECT_EQ(UIDs(C.On), Before);
      EXPECT_TRUE(E->Hidden());
      EXPECT_EQ(Text(E), C.TextAfter);
      EXPECT_FALSE(E->StyleProperties()->Contains(u"Element", u"Opacity")) << "reset";
    } else {
      EXPECT_EQ(C.On->ElementList()->IndexOf(E), -1);
      EXPECT_TRUE(E->OwnedByUndoAction());
      // Held by the stack, neither the element nor its text may hold the stack in turn.
      EXPECT_FALSE(E->UndoStack());
      EXPECT_FALSE(TextOf(E)->UndoStack());
    }

    ASSERT_TRUE(Stack->Undo());
    EXPECT_EQ(UIDs(C.On), Before);
    EXPECT_EQ(TextOf(E)->UndoStack().get(), Stack.get());
    EXPECT_FALSE(E->Hidden());
    EXPECT_EQ(Text(E), "Own text");
    EXPECT_EQ(E->StyleProperties()->GetPropertyValue(u"Element", u"Opacity", Variant(0)).AsInteger(), 40);
    if (C.FromMaster) {
      EXPECT_TRUE(E->IsMasterOverride(mofText));
    }
    ASSERT_TRUE(Stack->Redo());
    EXPECT_EQ(C.On->ElementList()->IndexOf(E) != -1, C.Stays);
    if (C.Stays) {
      EXPECT_EQ(Text(E), C.TextAfter);
    }
    ASSERT_TRUE(Stack->Undo());
    if (C.FromMaster) E->SetMasterElement(nullptr);
  }
  OwnMaster->RemoveChildSlide(OnOwn);
}

// A push source (the copyright line) that goes makes the slide measure its push targets again:
// the content's pushed bottom margin goes with it. With a collector the caller is told instead
// and nothing is measured; an element that is no push source reports nothing.
TEST_F(ElementRemoval, ARemovedPushSourceReChecksTheMargins) {
  TkvSlideElement* Content = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT");
  Content->SetPositionLow(0.1f, 0.1f, 0.8f, 0.85f);  // 0.1 .. 0.95
  auto AddCopyright = [&] {
    TkvSlideElement* C = TkvPresentationsLoaderOps::CreateTextElement(S, u"COPYRIGHT");
    C->SetPositionLow(0.0f, 0.9f, 1.0f, 0.1f);
    TextOf(C)->SetPlainText(u"(c) 2026");
    S->CheckAllMarginLimits();
    return C;
  };
  TkvSlideElement* Copyright = AddCopyright();
  const double Pushed = StoredBottomPush(Content);
  ASSERT_GT(Pushed, 0.0);

  bool Collected = false;
  S->ElementList()->RemoveElement(nullptr, S->ElementList()->IndexOf(Copyright), &Collected, false);
  EXPECT_TRUE(Collected);
  EXPECT_EQ(StoredBottomPush(Content), Pushed) << "measured although a collector was given";
  S->CheckAllMarginLimits();
  EXPECT_EQ(StoredBottomPush(Content), 0.0);

  Copyright = AddCopyright();
  ASSERT_EQ(StoredBottomPush(Content), Pushed);
  Copyright->Delete();
  EXPECT_EQ(StoredBottomPush(Content), 0.0);

  // Not a push source: the collector stays as it was; an element not in the list changes nothing.
  TkvSlideElement* Lyrics = TkvPresentationsLoaderOps::CreateTextElement(S, u"LYRICS");
  Collected = false;
  const std::string Before = UIDs(S);
  S->ElementList()->RemoveElement(Master->Elements(0), -1, &Collected, false);
  EXPECT_EQ(UIDs(S), Before);
  S->ElementList()->RemoveElement(Lyrics, -1, &Collected, false);
  EXPECT_FALSE(Collected);
  EXPECT_EQ(S->ElementList()->IndexOf(Lyrics), -1);
}

// Obsolete elements are cleared away from the last down, their marks cleared: a plain one
// deleted, a derived one hidden, a push source among them measured once after. The unmarked
// stay as they are.
TEST_F(ElementRemoval, ObsoleteElementsAreClearedAway) {
  TkvSlideElement* Content = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT");
  Content->SetPositionLow(0.1f, 0.1f, 0.8f, 0.85f);
  TkvSlideElement* Copyright = TkvPresentationsLoaderOps::CreateTextElement(S, u"COPYRIGHT");
  Copyright->SetPositionLow(0.0f, 0.9f, 1.0f, 0.1f);
  TextOf(Copyright)->SetPlainText(u"(c) 2026");
  S->CheckAllMarginLimits();
  ASSERT_GT(StoredBottomPush(Content), 0.0);
  TkvSlideElement* Title = Derived(u"TITLE", u"Master title", u"Own title");
  TkvSlideElement* Kept = TkvPresentationsLoaderOps::CreateTextElement(S, u"LYRICS");
  for (TkvSlideElement* E : {Copyright, Title}) E->SetObsoleteDelete(true);

  S->DeleteObsoleteElements();
  EXPECT_EQ(S->ElementList()->IndexOf(Copyright), -1);
  EXPECT_NE(S->ElementList()->IndexOf(Title), -1);
  EXPECT_TRUE(Title->Hidden());
  EXPECT_FALSE(Title->ObsoleteDelete());
  EXPECT_EQ(Text(Title), "");
  EXPECT_NE(S->ElementList()->IndexOf(Kept), -1);
  EXPECT_FALSE(Kept->Hidden());
  EXPECT_EQ(StoredBottomPush(Content), 0.0);
  Title->SetMasterElement(nullptr);
}

// Nothing selected: the delete command removes nothing and leaves the stack as it was; with a
// selection the selected elements go in one step.
TEST_F(ElementRemoval, DeletingSelectedElementsRemovesJustTheSelectionInOneStep) {
  TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"LYRICS");
  ASSERT_FALSE(E->Selected());
  const std::string Before = UIDs(S);
  Stack->Clear();
  S->DeleteSelectedElements();
  EXPECT_EQ(UIDs(S), Before);
  EXPECT_FALSE(Stack->CanUndo());

  // Two of three selected: both go in one step, which brings them back.
  TkvSlideElement* A = TkvPresentationsLoaderOps::CreateTextElement(S, u"A");
  TkvSlideElement* B = TkvPresentationsLoaderOps::CreateTextElement(S, u"B");
  A->SetSelected(true);
  B->SetSelected(true);
  const std::string WithAll = UIDs(S);
  Stack->Clear();
  S->DeleteSelectedElements();
  EXPECT_EQ(S->ElementList()->IndexOf(A), -1);
  EXPECT_EQ(S->ElementList()->IndexOf(B), -1);
  EXPECT_NE(S->ElementList()->IndexOf(E), -1);
  ASSERT_TRUE(Stack->Undo());
  EXPECT_FALSE(Stack->CanUndo()) << "one step";
  EXPECT_EQ(UIDs(S), WithAll);
}

// A static element's children are reset and derived from it again: their own style values
// and dims go, the master's dims come; the master itself is untouched.
TEST_F(ElementRemoval, AStaticElementDerivesItsChildrenAgain) {
  TkvSlideElement* M = TkvPresentationsLoaderOps::CreateTextElement(Master, u"FOOTER");
  M->SetStylePropertyValue(u"Element", u"Static", dtBoolean, Variant(true));
  M->SetPositionLow(0.0f, 0.8f, 1.0f, 0.2f);
  TkvSlide* Second = AddSlide(P, u"S2");
  Master->AddChildSlide(Second);
  std::vector<TkvSlideElement*> Children;
  for (TkvSlide* Slide : {S, Second}) {
    TkvSlideElement* C = TkvPresentationsLoaderOps::CreateTextElement(Slide, u"FOOTER");
    C->SetMasterElement(M);
    C->SetPositionLow(0.3f, 0.3f, 0.2f, 0.2f);
    C->AddMasterOverride(mofDims, false);
    C->SetStylePropertyValue(u"Element", u"Opacity", dtByte, Variant(40));
    Children.push_back(C);
  }
  M->ResetStaticElement();
  for (TkvSlideElement* C : Children) {
    EXPECT_FALSE(C->IsMasterOverride(mofDims));
    EXPECT_FALSE(C->StyleProperties()->Contains(u"Element", u"Opacity"));
    EXPECT_EQ(C->Y(), 0.8f);
    EXPECT_EQ(C->Height(), 0.2f);
    EXPECT_EQ(C->Width(), 1.0f);
    C->SetMasterElement(nullptr);
  }
  EXPECT_TRUE(M->StaticElement());
  EXPECT_EQ(M->Y(), 0.8f);
  Master->RemoveChildSlide(Second);
}

}  // namespace
