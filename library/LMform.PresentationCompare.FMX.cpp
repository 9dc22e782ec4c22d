/*
 * Shows two versions of one presentation side by side and keeps their slide positions together.
 * Init fills each side through InitSide, which loads a slide list, an outline and a preview, and
 * hooks the preview's slide changes to this form. A change in the schedule preview moves its own
 * list and outline first and then the whole resource side; a change in the resource preview moves
 * only the resource side. Slide numbers and list selections count from 1, while slide and outline
 * indexes count from 0, so the follow methods convert between them.
 */
#include "LMform.PresentationCompare.FMX.h"

#include "FMX.TabControl.h"
#include "KV.BusyCursor.h"
#include "KV.Globals.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.SplitterPanel.FMX.h"
#include "LM.MediaKindNames.h"
#include "LM.Options.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "LMctrl.OutlineEdit.FMX.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMframe.OutlineView.FMX.h"
#include "LMframe.PresentationPreview.FMX.h"
#include "LMframe.VideoControls.FMX.h"
#include "LmrStreams_library.h"
#include "System.Classes.h"

namespace {

// The view-size names of a slide list's zoom.
constexpr uint8_t kViewLarge = 0, kViewMedium = 1, kViewSmall = 2, kViewList = 3;

}  // namespace

int32_t PreviewSlideNumber(TFrame_PresentationPreview* Preview) {
  TkvSlide* S = Preview ? Preview->CurrentSlide() : nullptr;
  TkvPresentation* P = Preview ? Preview->CurrentPresentation() : nullptr;
  if (!S || !P) return 0;
  // IndexOf counts from 0, so the first slide gives 1. A slide that is not in the list gives -1
  // and therefore 0, the same answer as having no slide.
  return P->SlideList()->IndexOf(S) + 1;
}

TForm_PresentationCompare::~TForm_PresentationCompare() {
  // The previews' controllers outlive nothing of this form's handlers.
  for (TFrame_PresentationPreview* Preview : {Frame_SchedulePreview, Frame_ResourcePreview})
    if (Preview && Preview->PresentationWin())
      if (TkvShowController* SC = Preview->PresentationWin()->ShowController()) SC->OnSlideChange = nullptr;
}

void TForm_PresentationCompare::Loaded() {
  TForm_BaseButtons::Loaded();
  // The controls are looked up by name, and the code below tests the pointers before it uses them,
  // so a control that is not found switches off just the parts that need it.
  SplitterPanel_ScheduleAndResource = FindComponentAs<TkvSplitterPanel>(u"SplitterPanel_ScheduleAndResource");
  SplitterItem_Schedule = FindComponentAs<TkvSplitterItem>(u"SplitterItem_Schedule");
  SplitterPanel_CompareSchedule = FindComponentAs<TkvSplitterPanel>(u"SplitterPanel_CompareSchedule");
  ToolBar_Schedule = FindComponentAs<TkvStyledLayout>(u"ToolBar_Schedule");
  Label_Schedule = FindComponentAs<TkvLabel>(u"Label_Schedule");
  TabControl_ScheduleSelector = FindComponentAs<TTabControl>(u"TabControl_ScheduleSelector");
  TabItem_ScheduleOutlineView = FindComponentAs<TTabItem>(u"TabItem_ScheduleOutlineView");
  Frame_ScheduleOutlineView = FindComponentAs<TFrame_OutlineView>(u"Frame_ScheduleOutlineView");
  TabItem_ScheduleSelector = FindComponentAs<TTabItem>(u"TabItem_ScheduleSelector");
  SlideSelector_CompareSchedule = FindComponentAs<TkvSlideSelector>(u"SlideSelector_CompareSchedule");
  ToolBar_ScheduleOutput = FindComponentAs<TkvStyledLayout>(u"ToolBar_ScheduleOutput");
  Label_ScheduleOutput = FindComponentAs<TkvLabel>(u"Label_ScheduleOutput");
  Frame_SchedulePreview = FindComponentAs<TFrame_PresentationPreview>(u"Frame_SchedulePreview");
  SplitterItem_Resource = FindComponentAs<TkvSplitterItem>(u"SplitterItem_Resource");
  SplitterPanel_CompareResource = FindComponentAs<TkvSplitterPanel>(u"SplitterPanel_CompareResource");
  ToolBar_Resource = FindComponentAs<TkvStyledLayout>(u"ToolBar_Resource");
  Label_Resource = FindComponentAs<TkvLabel>(u"Label_Resource");
  ToolButton_SelectorViewSizer = FindComponentAs<TkvSpeedButton>(u"ToolButton_SelectorViewSizer");
  ToolButton_SelectorViewSizerDD = FindComponentAs<TkvSpeedButton>(u"ToolButton_SelectorViewSizerDD");
  TabControl_ResourceSelector = FindComponentAs<TTabControl>(u"TabControl_ResourceSelector");
  TabItem_ResourceOutlineView = FindComponentAs<TTabItem>(u"TabItem_ResourceOutlineView");
  Frame_ResourceOutlineView = FindComponentAs<TFrame_OutlineView>(u"Frame_ResourceOutlineView");
  TabItem_ResourceSelector = FindComponentAs<TTabItem>(u"TabItem_ResourceSelector");
  SlideSelector_CompareResource = FindComponentAs<TkvSlideSelector>(u"SlideSelector_CompareResource");
  ToolBar_ResourceOutput = FindComponentAs<TkvStyledLayout>(u"ToolBar_ResourceOutput");
  Label_ResourceOutput = FindComponentAs<TkvLabel>(u"Label_ResourceOutput");
  Frame_ResourcePreview = FindComponentAs<TFrame_PresentationPreview>(u"Frame_ResourcePreview");
  Button_Cancel = FindComponentAs<TkvButton>(u"Button_Cancel");
  Button_UseSchedule = FindComponentAs<TkvButton>(u"Button_UseSchedule");
  Button_Skip = FindComponentAs<TkvButton>(u"Button_Skip");
  Button_UseResource = FindComponentAs<TkvButton>(u"Button_UseResource");
  if (ToolButton_SelectorViewSizer && ToolButton_SelectorViewSizer->PictureHelper()) {
    ToolButton_SelectorViewSizer->PictureHelper()->SetImageCollectionName(u"buttons_small");
    // This is a starting picture; InitSide replaces it with the one for the view in use.
    ToolButton_SelectorViewSizer->PictureHelper()->SetImageName(u"view_large");
  }
  SetCaption(u"Compare Schedule to Resource");
}

void TForm_PresentationCompare::Init(TkvPresentation* Presentation1, TkvPresentation* Presentation2) {
  TkvBusyCursor Busy;
  // Both pointers are set before either side is filled, because the schedule handler is hooked up
  // in the first InitSide call and reads FPresentation2.
  FPresentation1 = Presentation1;
  FPresentation2 = Presentation2;
  InitSide(FPresentation1, SlideSelector_CompareSchedule, Frame_ScheduleOutlineView, Frame_SchedulePreview,
           TabControl_ScheduleSelector, TabItem_ScheduleOutlineView, TabItem_ScheduleSelector, true);
  // The resource side last: the view-size button shows its view.
  InitSide(FPresentation2, SlideSelector_CompareResource, Frame_ResourceOutlineView, Frame_ResourcePreview,
           TabControl_ResourceSelector, TabItem_ResourceOutlineView, TabItem_ResourceSelector, false);
}

void TForm_PresentationCompare::InitSide(TkvPresentation* Presentation, TkvSlideSelector* List,
                                         TFrame_OutlineView* Outline, TFrame_PresentationPreview* Preview,
                                         TTabControl* Tabs, TTabItem* OutlineTab, TTabItem* ListTab, bool Schedule) {
  // A side is filled completely or not at all. The tab control and its two pages may be absent,
  // since they are tested where they are used.
  if (!Presentation || !List || !Outline || !Preview) return;
  List->SetOutputSize(Presentation->OutputSize());
  List->InitSelector();
  List->UpdatePresentation(Presentation, nullptr, false);

  Outline->SetSelectorMode(true);
  if (Outline->OutlineEdit) Outline->OutlineEdit->UpdatePresentation(Presentation, true);

  Preview->SetOutputSize(Presentation->OutputSize());
  Preview->SetPreviewType(Presentation->PresentationType());
  Preview->SetFullPlayer(true);
  if (TkvPresentationWin* Win = Preview->WantPresentationWin())
    if (TkvShowController* SC = Win->ShowController()) {
      // The handler is in place before LoadPresentation below, so a slide change raised during
      // loading already moves the list and the outline.
      if (Schedule)
        SC->OnSlideChange = [this](TObject* S) { SchedulePreviewSlideChange(S); };
      else
        SC->OnSlideChange = [this](TObject* S) { ResourcePreviewSlideChange(S); };
    }
  // The stored value 2 of the initial playback attributes.
  if (Preview->Frame_VideoControls) Preview->Frame_VideoControls->SetInitialPlayBackAttributes({pbaNextPrev});
  Preview->LoadPresentation(Presentation);
  Preview->SetReady(true);

  // Without options the slide list is shown, as LedgerView then stays false.
  bool LedgerView = false;
  if (TlmOptions* O = GetOptions()) O->LoadSelectorSettings(*List, LedgerView, Presentation->PresentationType());
  // One of the two views shows; the form's text leaves both visible in their tabs.
  if (LedgerView) {
    if (!Outline->Visible()) Outline->SetVisible(true);
    Outline->BringToFront();
    List->SetVisible(false);
    if (Tabs && OutlineTab) Tabs->SetActiveTab(OutlineTab);
    // The preview is given the control that is visible, the outline editor here and the slide list
    // in the other branch.
    Preview->SetFocusedControl(Outline->OutlineEdit);
  } else {
    if (!List->Visible()) List->SetVisible(true);
    List->BringToFront();
    Outline->SetVisible(false);
    if (Tabs && ListTab) Tabs->SetActiveTab(ListTab);
    Preview->SetFocusedControl(List);
  }
  if (ToolButton_SelectorViewSizer && ToolButton_SelectorViewSizer->PictureHelper()) {
    uint8_t Size = kViewMedium;
    // The outline's visibility was settled just above, so it tells which view this side uses. For
    // a slide list the zoom decides: up to 33 is small, 34 to 66 is medium and above that is
    // large, so 50 keeps the medium picture. Both sides share the button, and the side filled last
    // sets its picture.
    if (Outline->Visible())
      Size = kViewList;
    else if (List->UserZoom() <= 33)
      Size = kViewSmall;
    else if (List->UserZoom() > 66)
      Size = kViewLarge;
    ToolButton_SelectorViewSizer->PictureHelper()->SetImageName(ViewSizeToName(Size));
  }
}

void TForm_PresentationCompare::SchedulePreviewSlideChange(TObject*) {
  ScheduleSlideChanged(PreviewSlideNumber(Frame_SchedulePreview));
}

void TForm_PresentationCompare::ResourcePreviewSlideChange(TObject*) {
  ResourceSlideChanged(PreviewSlideNumber(Frame_ResourcePreview));
}

void TForm_PresentationCompare::ScheduleSlideChanged(int32_t SlideNum) {
  // The order matters, because FollowList reads the selection that this call has just moved. For
  // slide 3 the schedule list goes to 3 and its outline to index 2, then the resource preview goes
  // to index 2, and the last call brings the resource list to 3.
  FollowPreview(SlideSelector_CompareSchedule, Frame_ScheduleOutlineView, SlideNum);
  FollowList(SlideSelector_CompareSchedule, Frame_ResourcePreview, Frame_ResourceOutlineView, FPresentation2);
  FollowPreview(SlideSelector_CompareResource, Frame_ResourceOutlineView, SlideNum);
}

void TForm_PresentationCompare::ResourceSlideChanged(int32_t SlideNum) {
  // The schedule side is left alone, so the change that ScheduleSlideChanged causes in the
  // resource preview does not travel back to its origin.
  FollowPreview(SlideSelector_CompareResource, Frame_ResourceOutlineView, SlideNum);
}

void TForm_PresentationCompare::FollowList(TkvSlideSelector* List, TFrame_PresentationPreview* Preview,
                                           TFrame_OutlineView* Outline, TkvPresentation* Presentation) {
  // A selection of 0 means that no slide is selected. Index is the same position counted from 0.
  if (!List || List->SelectedIndex() <= 0 || !Presentation) return;
  const int32_t Index = List->SelectedIndex() - 1;
  if (Preview && Index < Presentation->SlideCount()) {
    // The preview shows its own copy of the presentation.
    TkvPresentation* Shown = Preview->CurrentPresentation();
    // Slides are compared and set by pointer, so they have to come from Shown and not from
    // Presentation. When this side has fewer slides than the position asks for, the preview stays
    // where it is.
    if (Shown && Index < Shown->SlideCount() && Shown->Slides(Index) != Preview->CurrentSlide())
      Preview->SetCurrentSlide(Shown->Slides(Index));
  }
  if (Outline && Outline->OutlineEdit && Outline->OutlineEdit->ActiveSlideIndex() != Index)
    Outline->OutlineEdit->SetActiveSlideIndex(Index);
}

void TForm_PresentationCompare::FollowPreview(TkvSlideSelector* List, TFrame_OutlineView* Outline, int32_t SlideNum) {
  if (SlideNum <= 0) return;
  // The list is moved only when it stands elsewhere, which ends the chain of events once the
  // controls agree. A number past the end of the list is ignored here.
  if (List && List->SelectedIndex() != SlideNum && SlideNum <= List->GetCount()) {
    List->SetSelectedIndex(SlideNum);
    List->Repaint();
  }
  if (Outline && Outline->OutlineEdit && Outline->OutlineEdit->ActiveSlideIndex() != SlideNum - 1)
    Outline->OutlineEdit->SetActiveSlideIndex(SlideNum - 1);
}

void RegisterLMformPresentationCompareClasses() {
  static bool Done = false;
  if (Done) return;
  // The flag is set before the registrations, so each of them is started only once. Callers run
  // this before they create the form.
  Done = true;
  RegisterKVformBaseButtonsClasses();
  RegisterKVButtonClasses();
  RegisterKVLabelCtrlClasses();
  RegisterKVLayoutsClasses();
  RegisterKVSplitterPanelClasses();
  RegisterFmxTabControlClasses();
  RegisterClass<TkvSlideSelector>(u"TkvSlideSelector");
  RegisterClass<TFrame_OutlineView>(u"TFrame_OutlineView");
  RegisterClass<TFrame_PresentationPreview>(u"TFrame_PresentationPreview");
  RegisterClass<TForm_PresentationCompare>(u"TForm_PresentationCompare");
  LmrRegisterStreams_library();
}
