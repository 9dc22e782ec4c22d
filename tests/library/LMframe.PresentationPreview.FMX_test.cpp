// The preview frames' shared layout (the picture with the full bar below it, or beside it in a
// low frame), the composed-part map and composing rule, the preview's minimum size, and the
// outline editor's front with its stand-in, on the class library's fake host.
#include "LMframe.PresentationPreview.FMX.h"

#include <gtest/gtest.h>

#include <memory>

#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "KVctrl.Layouts.FMX.h"
#include "LM.Presentations.h"
#include "LMctrl.OutlineEdit.FMX.h"
#include "LMframe.OutlineView.FMX.h"
#include "LMframe.VideoControls.FMX.h"

namespace {

const TkvPlayBackAttributes AllAttributes{pbaSeeking,  pbaNextPrev, pbaProgress,  pbaProgressEnabled, pbaPlayPause,
                                          pbaChapters, pbaMenu,     pbaRepeating, pbaAudio,           pbaTime};

TRectF BoundsOf(const TControl* C) {
  return TRectF(C->Position()->X(), C->Position()->Y(), C->Position()->X() + C->Width(),
                C->Position()->Y() + C->Height());
}

// A bar of 116 x 64 at the least (every attribute), a title 20 high, a picture without stroke.
TEST(PreviewLayout, ThePictureAndTheBarStackedOrSideBySide) {
  auto Owner = std::make_unique<TComponent>(nullptr);
  auto* Container = new TLayout(Owner.get());
  auto* Title = new TLayout(Owner.get());
  Title->SetParent(Container);
  Title->SetHeight(20);
  auto* Output = new TRectangle(Owner.get());
  Output->SetParent(Container);
  Output->Stroke()->SetKind(TBrushKind::None);
  auto* Bar = new TFrame_VideoControls(Owner.get());
  Bar->SetParent(Container);
  Bar->SetInitialPlayBackAttributes(AllAttributes);
  Bar->FrameResize();
  ASSERT_EQ(Bar->MinWidth(), 116);
  ASSERT_EQ(Bar->MinHeight(), 64);
  ASSERT_EQ(Bar->SnapHeight(), 64);

  struct TCase {
    const char* Name;
    float W, H;
    TRect OutputSize;
    bool SideBySide;
    int32_t Border;
    TRectF Picture, BarRect;
  };
  const TCase Cases[] = {
      // Fitted into 610 x 416, centred in the width, moved up by what the bar needs below.
      {"stacked 4:3", 640, 480, TRect(0, 0, 640, 480), false, 30, TRectF(43, 0, 597, 416), TRectF(43, 416, 597, 480)},
      // Lower than twice the snap height and the title: the 16:9 picture fitted into 870 x 132
      // at the border, the bar 12 pixels to its right at the bottom, up to the border.
      {"beside in a low frame", 900, 140, TRect(0, 0, 1920, 1080), true, 30, TRectF(30, 4, 265, 136),
       TRectF(277, 76, 882, 140)},
      // Narrower than the bar and the border: the border shrinks to what is left (14).
      {"narrow", 130, 401, TRect(0, 0, 640, 480), false, 14, TRectF(7, 157, 123, 244), TRectF(7, 244, 123, 308)},
      // A tall picture refitted to the bar's width no longer fits above the bar: side by side.
      {"tall picture", 640, 200, TRect(0, 0, 100, 1000), true, 30, TRectF(30, 4, 49, 196), TRectF(61, 136, 622, 200)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Container->SetSize(C.W, C.H);
    bool SideBySide = !C.SideBySide;
    int32_t Border = 30;
    LayoutOutputAndControls(SideBySide, Border, Container, Title, Output, Bar, C.OutputSize);
    EXPECT_EQ(SideBySide, C.SideBySide);
    EXPECT_EQ(Border, C.Border);
    EXPECT_EQ(BoundsOf(Output), C.Picture);
    EXPECT_EQ(BoundsOf(Bar), C.BarRect);
    EXPECT_EQ(Title->Visible(), C.SideBySide) << "the title only beside";
    if (C.SideBySide) {
      EXPECT_EQ(Title->Position()->Y() + Title->Height(), Bar->Position()->Y()) << "just above the bar";
      EXPECT_GT(Title->Position()->X(), Bar->Position()->X());
    }
  }

  // A stroke grows the output control around the picture; the stacked bar starts below it.
  Output->Stroke()->SetKind(TBrushKind::Solid);
  Output->Stroke()->SetThickness(2);
  Container->SetSize(640, 480);
  bool SideBySide = false;
  int32_t Border = 30;
  LayoutOutputAndControls(SideBySide, Border, Container, Title, Output, Bar, TRect(0, 0, 640, 480));
  EXPECT_EQ(BoundsOf(Output), TRectF(41, -2, 599, 418));
  EXPECT_EQ(BoundsOf(Bar), TRectF(43, 418, 597, 482));
}

TEST(PreviewComposing, ThePartOfEachKindAndWhenComposingMayStart) {
  struct TCase {
    TkvPresentationType Kind;
    TkvComposedType Part;
  };
  const TCase Cases[] = {
      {ptSong, TkvComposedType::ctMain},         {ptScripture, TkvComposedType::ctMain},
      {ptVideo, TkvComposedType::ctVideo},       {ptImage, TkvComposedType::ctImage},
      {ptFeed, TkvComposedType::ctFeed},         {ptAudio, TkvComposedType::ctAudio},
      {ptTheme, TkvComposedType::ctTheme},       {ptSongTheme, TkvComposedType::ctTheme},
      {ptPresentation, TkvComposedType::ctNone}, {ptDVD, TkvComposedType::ctNone},
      {ptPowerPoint, TkvComposedType::ctNone},
  };
  for (const TCase& C : Cases) EXPECT_EQ(ComposedTypeOf(C.Kind), C.Part) << int(C.Kind);

  auto Owner = std::make_unique<TComponent>(nullptr);
  auto* Preview = new TFrame_PresentationPreview(Owner.get());
  EXPECT_EQ(Preview->ComposedTypes(), TkvComposedTypes{});
  Preview->SetComposing(true);
  EXPECT_FALSE(Preview->Composing()) << "no song or scripture is shown";
  EXPECT_EQ(Preview->PreviewType(), ptNone);
  EXPECT_TRUE(Preview->LockPlayerControls());
  EXPECT_FALSE(Preview->ValidPlayer());
  Preview->SetPreviewType(ptAudio);
  EXPECT_TRUE(Preview->ValidPlayer());
}

// The smallest preview: the bar's snap height, the title and 8 high, as wide as the output's
// aspect makes that (the bar's width added while it stands beside the picture).
TEST(PreviewLayout, ThePreviewIsNeverSmallerThanItsBarAndPicture) {
  auto Owner = std::make_unique<TComponent>(nullptr);
  auto* Preview = new TFrame_PresentationPreview(Owner.get());
  Preview->Frame_VideoControls->SetInitialPlayBackAttributes(AllAttributes);
  Preview->Frame_VideoControls->FrameResize();
  EXPECT_EQ(Preview->SnapHeight(), 64 + 20 + 8);
  Preview->SetBounds(0, 0, 10, 10);
  EXPECT_EQ(Preview->Height(), 92);
  EXPECT_EQ(Preview->Width(), 123) << "92 x 4:3";
  Preview->SetOutputSize(TRect(0, 0, 1920, 1080));
  Preview->SetBounds(0, 0, 10, 10);
  EXPECT_EQ(Preview->Width(), 164) << "92 x 16:9";
  // The compact player: 15 around the preview area, the full bar hidden.
  EXPECT_FALSE(Preview->FullPlayer());
  EXPECT_EQ(Preview->Layout_PreviewArea->Margins()->Left(), 15);
  EXPECT_FALSE(Preview->Frame_VideoControls->Visible());
  Preview->SetFullPlayer(true);
  EXPECT_EQ(Preview->Layout_PreviewArea->Margins()->Left(), 0);
  EXPECT_TRUE(Preview->Frame_VideoControls->Visible());
  EXPECT_FALSE(Preview->Layout_PlayerControls->Visible());
  EXPECT_FALSE(Preview->Layout_Main->Visible()) << "hidden until ready";
  Preview->SetReady(true);
  EXPECT_TRUE(Preview->Layout_Main->Visible());
}

class TRecordingOutlineEdit : public TkvOutlineEditEmpty {
 public:
  using TkvOutlineEditEmpty::TkvOutlineEditEmpty;
  bool SelectorMode() const override { return FMode; }
  void SetSelectorMode(bool Value) override { FMode = Value; }
  void UpdatePresentation(TkvPresentation*, bool) override {}
  int32_t ActiveSlideIndex() const override { return -1; }
  void SetActiveSlideIndex(int32_t) override {}
  bool FMode = false;
};

// Without the editor the front makes an empty read-only view that keeps its selector mode; a
// registered create method makes the editor; the outline view passes the mode through.
TEST(OutlineEditFront, TheStandInUntilTheEditorRegisters) {
  auto Owner = std::make_unique<TComponent>(nullptr);
  TkvOutlineEdit* E = TkvOutlineEdit::Create(Owner.get());
  auto* Empty = dynamic_cast<TkvOutlineEditEmpty*>(E);
  ASSERT_NE(Empty, nullptr);
  EXPECT_TRUE(Empty->ReadOnly());
  EXPECT_FALSE(Empty->CanFocus());
  EXPECT_EQ(Empty->ChildrenCount(), 0) << "it shows nothing";
  Empty->SetSelectorMode(true);
  EXPECT_TRUE(Empty->SelectorMode());
  // The active slide moves over the slides of the presentation it was given, and only there.
  EXPECT_EQ(Empty->ActiveSlideIndex(), -1);
  Empty->SetActiveSlideIndex(0);
  EXPECT_EQ(Empty->ActiveSlideIndex(), -1) << "no presentation, no slide";
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  for (int32_t I = 0; I < 3; ++I) P->CreateSlide();
  Empty->UpdatePresentation(P.get(), true);
  EXPECT_EQ(Empty->ActiveSlideIndex(), 0);
  Empty->SetActiveSlideIndex(2);
  EXPECT_EQ(Empty->ActiveSlideIndex(), 2);
  Empty->SetActiveSlideIndex(3);
  EXPECT_EQ(Empty->ActiveSlideIndex(), 2);
  // It holds no presentation, selects no slide, takes no drop and changes nothing.
  EXPECT_EQ(Empty->Presentation(), nullptr);
  EXPECT_EQ(Empty->SelectedCount(), 0);
  EXPECT_TRUE(Empty->GetSlideUID(0).empty());
  EXPECT_FALSE(Empty->DropNew());
  EXPECT_FALSE(Empty->AddTheme(nullptr, -1));
  EXPECT_FALSE(Empty->AddSongsFromSelector(nullptr, 0));
  EXPECT_FALSE(Empty->MoveSelectedItems(0));
  EXPECT_EQ(P->SlideCount(), 3);
  Empty->UpdatePresentation(nullptr, false);
  EXPECT_EQ(Empty->ActiveSlideIndex(), -1);

  TkvOutlineEdit::RegisterDefaultCreateMethod([](TComponent* O) { return new TRecordingOutlineEdit(O); });
  auto* View = new TFrame_OutlineView(Owner.get());
  auto* Real = dynamic_cast<TRecordingOutlineEdit*>(View->OutlineEdit);
  ASSERT_NE(Real, nullptr);
  EXPECT_EQ(Real->ImageCollectionName(), u"buttons_small");
  View->SetSelectorMode(true);
  EXPECT_TRUE(Real->FMode);
  EXPECT_TRUE(View->SelectorMode());
  TkvOutlineEdit::RegisterDefaultCreateMethod(nullptr);
  EXPECT_NE(dynamic_cast<TkvOutlineEditEmpty*>(TkvOutlineEdit::Create(Owner.get())), nullptr);
}

}  // namespace
