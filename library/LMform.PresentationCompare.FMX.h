// TForm_PresentationCompare: one schedule item beside its library version, each side as a
// slide list or an outline text (as the side's stored slide-list settings choose) above a live
// preview; moving through the schedule side's preview moves the resource side along. Closes
// with cancel, yes ("Use Schedule Item"), no ("Skip") or retry ("Use Resource Item"). Both
// presentations belong to the caller and outlive the dialog.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "KVform.BaseButtons.FMX.h"

class TFrame_OutlineView;
class TFrame_PresentationPreview;
class TkvButton;
class TkvLabel;
class TkvPresentation;
class TkvSlideSelector;
class TkvSpeedButton;
class TkvSplitterItem;
class TkvSplitterPanel;
class TkvStyledLayout;
class TTabControl;
class TTabItem;

class TForm_PresentationCompare : public TForm_BaseButtons {
 public:
  using TForm_BaseButtons::TForm_BaseButtons;
  ~TForm_PresentationCompare() override;

  TkvSplitterPanel* SplitterPanel_ScheduleAndResource = nullptr;
  TkvSplitterItem* SplitterItem_Schedule = nullptr;
  TkvSplitterPanel* SplitterPanel_CompareSchedule = nullptr;
  TkvStyledLayout* ToolBar_Schedule = nullptr;
  TkvLabel* Label_Schedule = nullptr;
  TTabControl* TabControl_ScheduleSelector = nullptr;
  TTabItem* TabItem_ScheduleOutlineView = nullptr;
  TFrame_OutlineView* Frame_ScheduleOutlineView = nullptr;
  TTabItem* TabItem_ScheduleSelector = nullptr;
  TkvSlideSelector* SlideSelector_CompareSchedule = nullptr;
  TkvStyledLayout* ToolBar_ScheduleOutput = nullptr;
  TkvLabel* Label_ScheduleOutput = nullptr;
  TFrame_PresentationPreview* Frame_SchedulePreview = nullptr;
  TkvSplitterItem* SplitterItem_Resource = nullptr;
  TkvSplitterPanel* SplitterPanel_CompareResource = nullptr;
  TkvStyledLayout* ToolBar_Resource = nullptr;
  TkvLabel* Label_Resource = nullptr;
  TkvSpeedButton* ToolButton_SelectorViewSizer = nullptr;
  TkvSpeedButton* ToolButton_SelectorViewSizerDD = nullptr;
  TTabControl* TabControl_ResourceSelector = nullptr;
  TTabItem* TabItem_ResourceOutlineView = nullptr;
  TFrame_OutlineView* Frame_ResourceOutlineView = nullptr;
  TTabItem* TabItem_ResourceSelector = nullptr;
  TkvSlideSelector* SlideSelector_CompareResource = nullptr;
  TkvStyledLayout* ToolBar_ResourceOutput = nullptr;
  TkvLabel* Label_ResourceOutput = nullptr;
  TFrame_PresentationPreview* Frame_ResourcePreview = nullptr;
  TkvButton* Button_Cancel = nullptr;
  TkvButton* Button_UseSchedule = nullptr;
  TkvButton* Button_Skip = nullptr;
  TkvButton* Button_UseResource = nullptr;

  // Fills both sides: Presentation1 the schedule copy, Presentation2 the library copy.
  void Init(TkvPresentation* Presentation1, TkvPresentation* Presentation2);
  TkvPresentation* Presentation1() const noexcept { return FPresentation1; }
  TkvPresentation* Presentation2() const noexcept { return FPresentation2; }

  // The previews' slide-change events: each reads its preview's slide number and follows it.
  void SchedulePreviewSlideChange(TObject* Sender);
  void ResourcePreviewSlideChange(TObject* Sender);
  // What the events do for the slide number SlideNum (1-based) of the schedule (resource)
  // preview.
  void ScheduleSlideChanged(int32_t SlideNum);
  void ResourceSlideChanged(int32_t SlideNum);

 protected:
  void Loaded() override;

 private:
  // The list's selection moves the preview and the outline editor.
  void FollowList(TkvSlideSelector* List, TFrame_PresentationPreview* Preview, TFrame_OutlineView* Outline,
                  TkvPresentation* Presentation);
  // The preview's slide number moves the list and the outline editor.
  void FollowPreview(TkvSlideSelector* List, TFrame_OutlineView* Outline, int32_t SlideNum);
  void InitSide(TkvPresentation* Presentation, TkvSlideSelector* List, TFrame_OutlineView* Outline,
                TFrame_PresentationPreview* Preview, TTabControl* Tabs, TTabItem* OutlineTab, TTabItem* ListTab,
                bool Schedule);

  TkvPresentation* FPresentation1 = nullptr;  // the caller's
  TkvPresentation* FPresentation2 = nullptr;  // the caller's
};

// The slide number (1-based) of the preview's current slide; 0 without one.
int32_t PreviewSlideNumber(TFrame_PresentationPreview* Preview);

// Registers the dialog, its frames and its stream, once.
void RegisterLMformPresentationCompareClasses();
