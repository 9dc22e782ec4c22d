// How edits are announced: the flags a slide and an element gather inside a batch and the order
// and coverage in which the batch's end carries them out, the revisions they spoil, the
// change's way to the slides and elements built on a master, and a resource data's change
// reaching the painters that show it. Notifications are those the recording controller hears;
// its renderer draws on a real GL context (llvmpipe).
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KV.UndoStack.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementShape.h"
#include "LM.SlideElementText.h"
#include "ModelTestSupport.h"
#include "TestMediaKind.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TextOf;
using lmrtest::TModelController;
using lmrtest::TTestRenderer;
using Calls = std::vector<std::string>;

class ChangeFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Renderer.FContext);
    P = SC.List()->CreatePresentation(ptSong);
    S = AddSlide(P, u"S");
  }
  // Makes Slide the controller's current slide and forgets what was recorded.
  void MakeCurrent(TkvSlide* Slide) {
    SC.GoLive(lsSlide, Slide, false, true);
    SC.ClearCalls();
  }
  // Every element of the slide marked prepared.
  static void PrepareAll(TkvSlide* Slide) {
    for (int32_t I = 0; I < Slide->ElementCount(); ++I) Slide->Elements(I)->SetPreparedTree(true);
  }

  TTestRenderer Renderer;
  TModelController SC{&Renderer};
  TkvPresentation* P = nullptr;
  TkvSlide* S = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Batches
// ---------------------------------------------------------------------------------------------

// Whatever order and however often the notifications come inside a slide's batch, its end
// carries out each once: the bounds, the repaint, the change, the selection; a change that
// acts covers a gathered thumbnail change.
TEST_F(ChangeFlow, ASlidesBatchActsOnceInItsOrderAndAChangeCoversTheThumbnail) {
  MakeCurrent(S);
  struct Case {
    const char* Name;
    std::vector<std::function<void(TkvSlide*)>> Steps;
    Calls Expected;
  };
  auto Sel = [](TkvSlide* X) { X->SelectionChanged(); };
  auto Thumb = [](TkvSlide* X) { X->ThumbnailChanged(); };
  auto Change = [](TkvSlide* X) { X->Changed(); };
  auto Paint = [](TkvSlide* X) { X->Invalidate(); };
  auto Bounds = [](TkvSlide* X) { X->SlideMinMaxChanged(); };
  const Case Cases[] = {
      {"all of them twice, last first",
       {Sel, Thumb, Change, Paint, Bounds, Sel, Thumb, Change, Paint, Bounds},
       {"SlideMinMaxChanged", "Invalidate", "RepaintIfSlideChanged", "SelectionChanged"}},
      {"a thumbnail change alone", {Thumb, Thumb}, {"SlideUpdated"}},
      {"a thumbnail change before and after a change", {Thumb, Change, Thumb}, {"RepaintIfSlideChanged"}},
      {"selection and repaint", {Sel, Paint, Sel}, {"Invalidate", "SelectionChanged"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    SC.ClearCalls();
    S->BeginUpdate();
    S->BeginUpdate();
    for (const auto& Step : C.Steps) Step(S);
    S->EndUpdate();
    EXPECT_TRUE(SC.CallNames().empty()) << "an inner end acts";
    S->EndUpdate();
    EXPECT_EQ(SC.CallNames(), C.Expected);
  }
}

// An element's batch: new dims first (they cover a change), the children's content, the change
// (it covers an un-prepare), the un-prepare, the repaint last. The child element that keeps
// its own dims shows which of the change and the new dims acted: only a change reaches it.
TEST_F(ChangeFlow, AnElementsBatchActsOnceInItsOrderAndCoversWhatActedCovers) {
  TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"TITLE");
  // In a presentation of its own, so that what the child tells does not reach the controller.
  TkvSlide* Other = AddSlide(SC.List()->CreatePresentation(ptSong), u"O");
  TkvSlideElement* Child = TkvPresentationsLoaderOps::CreateTextElement(Other, u"TITLE");
  Child->SetMasterElement(E);
  Child->AddMasterOverride(mofDims, false);
  MakeCurrent(S);
  struct Case {
    const char* Name;
    std::vector<std::function<void(TkvSlideElement*)>> Steps;
    Calls Expected;
    bool ChildStaysPrepared;
  };
  auto Change = [](TkvSlideElement* X) { X->Changed(); };
  auto Dims = [](TkvSlideElement* X) { X->InvalidatePrepared(); };
  auto Paint = [](TkvSlideElement* X) { X->Invalidate1(); };
  auto Unprepare = [](TkvSlideElement* X) { X->UnPrepared(); };
  auto Children = [](TkvSlideElement* X) { X->UpdateChildElements(); };
  const Case Cases[] = {
      // In edit mode new dims also announce the slide's bounds; handing the text on re-sizes
      // the element's automatic text, which the slide's thumbnail shows (the first
      // "SlideUpdated"); the un-prepare gives the second.
      {"all of them twice, last first",
       {Paint, Unprepare, Change, Children, Dims, Paint, Unprepare, Change, Children, Dims},
       {"RepaintIfSlideChanged", "SlideMinMaxChanged", "SlideUpdated", "SlideUpdated", "Invalidate"},
       true},
      {"a change covers an un-prepare", {Unprepare, Change, Unprepare}, {"RepaintIfSlideChanged"}, false},
      {"an un-prepare alone", {Unprepare}, {"SlideUpdated"}, true},
      {"a repaint alone", {Paint, Paint}, {"Invalidate"}, true},
      {"a change and the children", {Change, Children}, {"SlideUpdated", "RepaintIfSlideChanged"}, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    E->SetPreparedTree(true);
    Child->SetPreparedTree(true);
    SC.ClearCalls();
    E->BeginUpdate();
    for (const auto& Step : C.Steps) Step(E);
    EXPECT_TRUE(SC.CallNames().empty());
    EXPECT_TRUE(E->PreparedFlag());
    E->EndUpdate();
    EXPECT_EQ(SC.CallNames(), C.Expected);
    EXPECT_EQ(Child->PreparedFlag(), C.ChildStaysPrepared);
  }
}

// A change of a master reaches what is built on it: the slides that use it as their master (and
// theirs), and the elements that follow it as their master element; new dims reach only the
// child elements that keep no dims of their own. An element held by an undo action only forgets
// its preparation; a repaint is asked for by the current slide alone.
TEST_F(ChangeFlow, ChangesReachChildSlidesAndChildElements) {
  TkvPresentation* Theme = P->Themes()->CreatePresentation(ptSongTheme);
  TkvSlide* Master = AddSlide(Theme, u"MASTER");
  TkvSlide* Middle = AddSlide(P, u"MIDDLE");
  Master->AddChildSlide(Middle);
  Middle->AddChildSlide(S);
  TkvSlideElement* ME = TkvPresentationsLoaderOps::CreateTextElement(Master, u"TITLE");
  TkvSlideElement* Follows = TkvPresentationsLoaderOps::CreateTextElement(S, u"TITLE");
  TkvSlideElement* OwnDims = TkvPresentationsLoaderOps::CreateTextElement(Middle, u"TITLE");
  Follows->SetMasterElement(ME);
  OwnDims->SetMasterElement(ME);
  OwnDims->AddMasterOverride(mofDims, false);
  MakeCurrent(S);

  const int64_t SlideLayout = S->LayoutRev();
  const int64_t MiddleLayout = Middle->LayoutRev();
  const int64_t Thumb = S->ThumbDesiredRev();
  Master->Changed();
  EXPECT_GT(Middle->LayoutRev(), MiddleLayout);
  EXPECT_GT(S->LayoutRev(), SlideLayout);
  EXPECT_GT(S->ThumbDesiredRev(), Thumb);
  EXPECT_TRUE(P->Modified());
  // Each slide of the current presentation (and the theme for its owner) asks for a repaint.
  EXPECT_FALSE(SC.CallNames().empty());
  for (const std::string& Call : SC.CallNames()) EXPECT_EQ(Call, "RepaintIfSlideChanged");

  // A thumbnail change of the master reaches its child slides' thumbnails, not their layouts.
  const int64_t Layout = S->LayoutRev();
  const int64_t Thumb2 = S->ThumbDesiredRev();
  Master->ThumbnailChanged();
  EXPECT_GT(S->ThumbDesiredRev(), Thumb2);
  EXPECT_EQ(S->LayoutRev(), Layout);

  struct Case {
    const char* Name;
    std::function<void()> Do;
    bool FollowsPrepared, OwnDimsPrepared;
  };
  const Case Cases[] = {
      {"a change", [&] { ME->Changed(); }, false, false},
      {"new dims", [&] { ME->InvalidatePrepared(); }, false, true},
      {"a repaint", [&] { ME->Invalidate1(); }, true, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    PrepareAll(S);
    PrepareAll(Middle);
    C.Do();
    EXPECT_EQ(Follows->PreparedFlag(), C.FollowsPrepared);
    EXPECT_EQ(OwnDims->PreparedFlag(), C.OwnDimsPrepared);
  }

  // Held by an undo action (deleted with undo): it forgets its preparation and tells nobody.
  Ref<IkvUndoStack> Stack = CreateUndoStack(P);
  SC.List()->SetUndoStack(Stack);
  TkvSlideElement* Held = S->CreateElement(etText, -1);
  S->ElementList()->DeleteElement(S->ElementList()->IndexOf(Held));
  ASSERT_TRUE(Held->OwnedByUndoAction());
  SC.ClearCalls();
  const int64_t Before = S->LayoutRev();
  Held->SetPreparedTree(true);
  Held->Changed();
  EXPECT_FALSE(Held->PreparedFlag());
  EXPECT_EQ(S->LayoutRev(), Before);
  EXPECT_TRUE(SC.CallNames().empty());
  Stack->SetOwner(nullptr);
  SC.List()->SetUndoStack(nullptr);

  // Repaints: the master's elements are not on the current slide.
  ME->Invalidate1();
  Master->Invalidate();
  EXPECT_TRUE(SC.CallNames().empty());
  Follows->Invalidate1();
  EXPECT_EQ(SC.CallNames(), Calls{"Invalidate"});
  Master->RemoveChildSlide(Middle);
  Middle->RemoveChildSlide(S);
}

// Revisions are drawn when read: two reads after a change give one new number, writing the
// number held keeps a pending spoil, writing another one clears it; loading spoils nothing.
TEST_F(ChangeFlow, RevisionsAreDrawnOnReadAndWritingTheHeldNumberKeepsASpoil) {
  const int64_t Held = S->LayoutRev();
  S->Changed();
  S->SetLayoutRev(Held);
  const int64_t Drawn = S->LayoutRev();
  EXPECT_GT(Drawn, Held);
  EXPECT_EQ(S->LayoutRev(), Drawn);
  S->Changed();
  S->SetLayoutRev(Held);
  EXPECT_EQ(S->LayoutRev(), Held);

  const int64_t Thumb = S->ThumbDesiredRev();
  S->ThumbnailChanged();
  S->SetThumbDesiredRev(Thumb);
  const int64_t ThumbDrawn = S->ThumbDesiredRev();
  EXPECT_GT(ThumbDrawn, Thumb);
  EXPECT_EQ(S->ThumbDesiredRev(), ThumbDrawn);

  P->BeginLoad();
  S->Changed();
  S->ElementListChanged(true);
  P->EndLoad();
  EXPECT_EQ(S->LayoutRev(), Held);
  EXPECT_EQ(S->ThumbDesiredRev(), ThumbDrawn);
}

// ---------------------------------------------------------------------------------------------
// Resource data changes
// ---------------------------------------------------------------------------------------------

// A change of the text's content or size reaches the text's children: those that follow its
// text take it, the one that keeps its own text and a child that is a theme element do not
// (unless the master is static: then all do), the slide's mirror of the text takes it too, and
// the slide is told. A change of the picture alone repaints and changes nothing.
TEST_F(ChangeFlow, ATextsDataChangeHandsTheTextToItsChildren) {
  TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"LYRICS");
  TkvSlideElement* Mirror = TkvPresentationsLoaderOps::CreateTextElement(S, u"LYRICS#2");
  TkvSlide* Other = AddSlide(P, u"O");
  TkvSlideElement* Follows = TkvPresentationsLoaderOps::CreateTextElement(Other, u"VERSE");
  TkvSlideElement* KeepsText = TkvPresentationsLoaderOps::CreateTextElement(Other, u"CHORUS");
  TkvSlideElement* Theme = TkvPresentationsLoaderOps::CreateTextElement(Other, u"TITLE");
  for (TkvSlideElement* C : {Follows, KeepsText, Theme}) {
    C->SetMasterElement(E);
    TextOf(C)->SetPlainText(u"old");
  }
  KeepsText->AddMasterOverride(mofText, false);
  ASSERT_TRUE(Theme->IsThemeType());
  TextOf(Mirror)->SetPlainText(u"old");
  E->ForegroundPainter()->InitResourceData();
  TkvShowResourceData* Data = E->ForegroundPainter()->ResourceData();
  ASSERT_NE(Data, nullptr);
  MakeCurrent(S);

  auto Texts = [&] {
    std::string R;
    for (TkvSlideElement* C : {Mirror, Follows, KeepsText, Theme}) R += UTF16ToUTF8(TextOf(C)->PlainText()) + "|";
    return R;
  };
  // The edit reaches the resource without a notification; the data's change report carries it.
  TextOf(E)->SetPlainText(u"Amazing grace");
  SC.ClearCalls();
  const int64_t Layout = S->LayoutRev();
  // Other data changes nothing.
  SC.List()->ResourceDataChanged(nullptr, {cfDimsChanged});
  EXPECT_EQ(Texts(), "old|old|old|old|");

  SC.List()->ResourceDataChanged(Data, {cfInvalidate});
  EXPECT_EQ(Texts(), "old|old|old|old|");
  EXPECT_EQ(S->LayoutRev(), Layout);
  EXPECT_EQ(SC.CallNames(), Calls{"Invalidate"});

  SC.ClearCalls();
  SC.List()->ResourceDataChanged(Data, {cfDimsChanged});
  EXPECT_EQ(Texts(), "Amazing grace|Amazing grace|old|old|");
  EXPECT_GT(S->LayoutRev(), Layout);
  EXPECT_FALSE(SC.CallNames().empty());
  EXPECT_EQ(SC.CallNames().back(), "RepaintIfSlideChanged");

  // A static master hands its text to every child with text.
  E->SetStylePropertyValue(u"Element", u"Static", dtBoolean, Variant(true));
  TextOf(E)->SetPlainText(u"How sweet");
  SC.List()->ResourceDataChanged(Data, {cfChanged, cfInvalidate});
  EXPECT_EQ(Texts(), "How sweet|How sweet|How sweet|How sweet|");
  for (TkvSlideElement* C : {Follows, KeepsText, Theme}) C->SetMasterElement(nullptr);
}

// A shape's children take its shape, but the one that keeps its own.
TEST_F(ChangeFlow, AShapeHandsItsShapeToTheChildrenThatFollowIt) {
  TkvSlideElement* M = S->CreateElement(etShape, -1);
  TkvSlide* Other = AddSlide(P, u"O");
  TkvSlideElement* Follows = Other->CreateElement(etShape, -1);
  TkvSlideElement* Keeps = Other->CreateElement(etShape, -1);
  for (TkvSlideElement* E : {M, Follows, Keeps}) {
    E->ShapePainter()->SetResource(new TkvShapeResource());
    ASSERT_TRUE(E->HasShape());
  }
  for (TkvSlideElement* C : {Follows, Keeps}) {
    C->SetMasterElement(M);
    C->ShapePainter()->Resource()->SetTitle(u"old");
  }
  Keeps->AddMasterOverride(mofShape, false);
  M->ShapePainter()->Resource()->SetTitle(u"Star");
  M->UpdateChildElements();
  EXPECT_EQ(Follows->ShapePainter()->Resource()->Title(), u"Star");
  EXPECT_EQ(Keeps->ShapePainter()->Resource()->Title(), u"old");
  EXPECT_EQ(M->ShapePainter()->Resource()->Title(), u"Star");
  for (TkvSlideElement* C : {Follows, Keeps}) C->SetMasterElement(nullptr);
}

// Data that an element shows on two painters makes it react twice; a theme's slides hear the
// change too.
TEST_F(ChangeFlow, DataShownTwiceReactsTwiceAndThemesHearIt) {
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  // Going live prepares the slide, which binds its painters' own data: bound after.
  MakeCurrent(S);
  auto Log = std::make_shared<lmrtest::TTestMediaLog>();
  auto* Data = new lmrtest::TTestMediaData(SC.ResourceDataList(), Log);
  SC.ResourceDataList()->Add(Data);
  E->BackgroundPainter()->SetResourceData(Data);
  E->ForegroundPainter()->SetResourceData(Data);
  TkvPresentation* Theme = P->Themes()->CreatePresentation(ptSongTheme);
  TkvSlide* ThemeSlide = AddSlide(Theme, u"MASTER");
  TkvSlideElement* InTheme = ThemeSlide->CreateElement(etImage, -1);
  InTheme->BackgroundPainter()->SetResourceData(Data);
  SC.ClearCalls();

  SC.List()->ResourceDataChanged(Data, {cfInvalidate});
  EXPECT_EQ(SC.CallNames(), (Calls{"Invalidate", "Invalidate"}));

  InTheme->SetPreparedTree(true);
  const int64_t ThemeLayout = ThemeSlide->LayoutRev();
  SC.List()->ResourceDataChanged(Data, {cfChanged});
  EXPECT_FALSE(InTheme->PreparedFlag());
  EXPECT_GT(ThemeSlide->LayoutRev(), ThemeLayout);

  for (TkvSlideElement* X : {E, InTheme}) {
    X->BackgroundPainter()->SetResourceData(nullptr);
    X->ForegroundPainter()->SetResourceData(nullptr);
  }
}

}  // namespace
