// The compare window on the class library's fake host over a profile of its own: which view
// each side opens with from its stored slide-list settings and what the view-size button then
// shows, and how moving the schedule side's preview moves both lists and both outline editors
// (the outline editor's stand-in counts slides). Painted into
// test-output/schedule/presentation-compare.png.
#include "LMform.PresentationCompare.FMX.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "../model/ModelTestSupport.h"
#include "../platform/gpu/GpuTestSupport.h"
#include "../uses/ui/KitTestStyles.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Context.DX9.h"
#include "KVctrl.Button.FMX.h"
#include "LM.Options.h"
#include "LM.ShowController.h"
#include "LMctrl.OutlineEdit.FMX.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMframe.OutlineView.FMX.h"
#include "LMframe.PresentationPreview.FMX.h"
#include "PresentationListSupport.h"
#include "RenderedLibraryTest.h"

namespace {

using namespace prestest;

// Builds two four-slide songs, hands them to a compare window and checks what the window shows
// after its handlers are called directly. Each test stores view settings if it needs them, calls
// Open, then reads the state of the form's child controls. The settings must be stored before
// Open, because the tests expect the window to come up in the stored view. The form works on raw
// pointers to presentations the fixture owns, so it has to go before they do.
class PresentationCompare : public RenderedLibraryTest {
 protected:
  void SetUp() override {
    RenderedLibraryTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the setup would carry on with a half-built environment.
    if (HasFatalFailure()) return;
    RegisterLMformPresentationCompareClasses();
    Schedule = Song(u"SCHEDULE-COPY", 4);
    Resource = Song(u"LIBRARY-COPY", 4);
  }
  void TearDown() override {
    // The form goes while the presentations and the base fixture's environment still exist.
    Form.reset();
    RenderedLibraryTest::TearDown();
  }
  // The UID doubles as the title, and the slide texts count from one: Slides = 4 gives "Verse 1"
  // to "Verse 4".
  static std::unique_ptr<TkvPresentation> Song(const String& UID, int32_t Slides) {
    auto P = std::make_unique<TkvPresentation>(nullptr, ptSong);
    P->SetUID(UID);
    P->SetTitle(UID);
    for (int32_t I = 0; I < Slides; ++I) lmrtest::AddSlide(P.get(), Format(u"Verse %d", {I + 1}));
    P->SetOutputSize(TRect(0, 0, 640, 360));
    return P;
  }
  // List is the settings key of one side's selector. Ledger chooses the outline text over the
  // thumbnails.
  void Store(const String& List, int32_t Zoom, bool Ledger) {
    GetOptions()->WriteSelectorSettings(List, ptSong, {Zoom, false, Ledger});
  }
  void Open() {
    Form.reset(TCommonCustomForm::Create<TForm_PresentationCompare>(nullptr));
    Form->SetBoundsF(0, 0, 900, 620);
    Form->Init(Schedule.get(), Resource.get());
  }
  String SizerImage() { return Form->ToolButton_SelectorViewSizer->PictureHelper()->ImageName(); }

  // Members are destroyed in reverse order, so the form goes first, then the presentations, and
  // the platform last.
  TFakePlatform Platform;
  std::unique_ptr<TkvPresentation> Schedule, Resource;
  std::unique_ptr<TForm_PresentationCompare> Form;
};

TEST_F(PresentationCompare, EachSideOpensInItsStoredViewAndTheButtonShowsTheResourceSide) {
  struct TCase {
    const char* Name;
    bool ScheduleLedger;
    bool ResourceLedger;
    int32_t ResourceZoom;
    const char16_t* Image;
  };
  // The first case pairs a zoom with the outline view and still expects view_list, so the outline
  // setting outranks the zoom. The others vary the zoom with thumbnails on the resource side.
  const TCase Cases[] = {
      {"both as outline text", true, true, 50, u"view_list"},
      {"resource thumbnails at zoom 80", true, false, 80, u"view_large"},
      {"resource thumbnails at zoom 66", false, false, 66, u"view_medium"},
      {"resource thumbnails at zoom 33", true, false, 33, u"view_small"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Store(u"SlideSelector_CompareSchedule", 40, C.ScheduleLedger);
    Store(u"SlideSelector_CompareResource", C.ResourceZoom, C.ResourceLedger);
    Open();
    EXPECT_EQ(Form->Caption(), u"Compare Schedule to Resource");
    EXPECT_EQ(Form->Frame_ScheduleOutlineView->Visible(), C.ScheduleLedger);
    EXPECT_EQ(Form->SlideSelector_CompareSchedule->Visible(), !C.ScheduleLedger);
    EXPECT_EQ(Form->Frame_ResourceOutlineView->Visible(), C.ResourceLedger);
    EXPECT_EQ(Form->SlideSelector_CompareResource->Visible(), !C.ResourceLedger);
    EXPECT_EQ(SizerImage(), C.Image);
    EXPECT_TRUE(Form->Frame_ScheduleOutlineView->SelectorMode());
    // The casts give both branches of the conditional one pointer type. Focus is expected on
    // whichever schedule control is visible.
    EXPECT_EQ(Form->Frame_SchedulePreview->FocusedControl(),
              C.ScheduleLedger ? static_cast<TControl*>(Form->Frame_ScheduleOutlineView->OutlineEdit)
                               : static_cast<TControl*>(Form->SlideSelector_CompareSchedule));
    EXPECT_EQ(Form->SlideSelector_CompareSchedule->GetCount(), 4);
    EXPECT_EQ(Form->SlideSelector_CompareResource->GetCount(), 4);
    // Open creates the new form before its reset drops the old one, so closing here keeps two
    // windows from existing at once.
    Form.reset();
  }
}

TEST_F(PresentationCompare, TheSchedulePreviewMovesBothListsAndBothOutlines) {
  Open();
  TkvOutlineEdit* ScheduleOutline = Form->Frame_ScheduleOutlineView->OutlineEdit;
  TkvOutlineEdit* ResourceOutline = Form->Frame_ResourceOutlineView->OutlineEdit;
  // Slide numbers and SelectedIndex count from one, ActiveSlideIndex from zero: slide 3 gives 3 in
  // the lists and 2 in the outlines.
  Form->ScheduleSlideChanged(3);
  EXPECT_EQ(Form->SlideSelector_CompareSchedule->SelectedIndex(), 3);
  EXPECT_EQ(ScheduleOutline->ActiveSlideIndex(), 2);
  EXPECT_EQ(Form->SlideSelector_CompareResource->SelectedIndex(), 3);
  EXPECT_EQ(ResourceOutline->ActiveSlideIndex(), 2);
  // The resource preview moves only its own side.
  Form->ResourceSlideChanged(1);
  EXPECT_EQ(Form->SlideSelector_CompareResource->SelectedIndex(), 1);
  EXPECT_EQ(ResourceOutline->ActiveSlideIndex(), 0);
  EXPECT_EQ(Form->SlideSelector_CompareSchedule->SelectedIndex(), 3);
  EXPECT_EQ(ScheduleOutline->ActiveSlideIndex(), 2);
  // No current slide: nothing moves.
  Form->ScheduleSlideChanged(0);
  EXPECT_EQ(Form->SlideSelector_CompareSchedule->SelectedIndex(), 3);
  // The buttons close with the results the schedule check reads.
  EXPECT_EQ(Form->Button_UseResource->ModalResult(), mrRetry);
  EXPECT_EQ(Form->Button_UseSchedule->ModalResult(), mrYes);
  EXPECT_EQ(Form->Button_Skip->ModalResult(), mrNo);
  EXPECT_EQ(Form->Button_Cancel->ModalResult(), mrCancel);
}

// A resource item shorter than the schedule's: the schedule side moves past its end alone.
TEST_F(PresentationCompare, AShorterResourceStaysAtItsLastSlide) {
  // Swapped before Open, since Init receives the raw pointer.
  Resource = Song(u"SHORT", 2);
  Open();
  // Slide 2 exists on both sides, so both move there. Slide 4 has no counterpart among the
  // resource's two, which leaves that side at 2, outline index 1.
  Form->ScheduleSlideChanged(2);
  Form->ScheduleSlideChanged(4);
  EXPECT_EQ(Form->SlideSelector_CompareSchedule->SelectedIndex(), 4);
  EXPECT_EQ(Form->Frame_ScheduleOutlineView->OutlineEdit->ActiveSlideIndex(), 3);
  EXPECT_EQ(Form->SlideSelector_CompareResource->SelectedIndex(), 2);
  EXPECT_EQ(Form->Frame_ResourceOutlineView->OutlineEdit->ActiveSlideIndex(), 1);
}

// Only the existence of the paint buffer is asserted; the saved image is not compared with
// anything.
TEST_F(PresentationCompare, ThePicture) {
  std::unique_ptr<TStyleBook> Kit, Controls;
  lmrtest::LoadKitStyles(Kit, Controls);
  Store(u"SlideSelector_CompareSchedule", 60, false);
  Store(u"SlideSelector_CompareResource", 60, false);
  Open();
  Form->Show();
  Form->ScheduleSlideChanged(2);
  Form->PaintRects({TRectF(0, 0, 900, 620)});
  ASSERT_NE(Form->Buffer(), nullptr);
  std::filesystem::create_directories("test-output/schedule");
  Form->Buffer()->SaveToFile(u"test-output/schedule/presentation-compare.png");
  // The form is released before the style books it was painted with are freed.
  Form.reset();
  lmrtest::FreeKitStyles(Kit, Controls);
}

}  // namespace
