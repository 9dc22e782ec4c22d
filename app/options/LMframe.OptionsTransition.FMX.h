// The transition option frames: one TFrame_OptionsTransition edits one transition kind of
// an output's theme (the slide transition, or to black, clear or the logo) stored in the
// edited theme slide's section "TransitionIn" + the kind's name ("TransitionIn",
// "TransitionInBlack", ...): "UID" (empty: none), "Duration" (ms), "Easing" (-3 to 7),
// "LockBackground" and "Value-" + each parameter of the transition. Every value written goes
// to the edited slide and, when the output has one, to its on-screen theme slide.
//
// The frame shows the set transition's name ("Unknown Transition" for a UID nothing
// installed has) with "Change" and "Preview", or "No Slide Transition" ("No Black
// Transition", ...) with "Add a Transition"; the choice comes from the transition selector
// popup. Below: the content frame (duration and the parameters marked "alwaysvisible") and,
// in a more/less expander whose state is kept under "Transition_Style_MoreLess_" + the
// output's prefix + the kind, the advanced frame (the other parameters, the easing ramp
// when the transition lets the operator choose one, "Lock background when possible").
// Without a transition both inner frames are 0 high.
//
// A write while a transition is set starts the preview timer (350 ms; a running timer is
// not restarted), whose tick fires OnPreviewTransition once: a burst of edits previews once,
// 350 ms after its first edit.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "FMX.Forms.h"
#include "KV.PropertySet.h"
#include "System.h"

class TFrame_MoreLess;
class TFrame_PropertyEditor;
class TkvButton;
class TkvCheckBox;
class TkvHMSFEdit;
class TkvLabel;
class TkvPresentationsTransitionHandleFX;
class TkvScrollBox;
class TkvSlide;
class TkvStyledLayout;
class TkvTrackBar;
class TLayout;
class TTabControl;
class TTabItem;
class TTimer;

using TkvOptionsTransitionChangeEvent =
    std::function<void(TObject* Sender, const String& Key, TkvFieldType FieldType, const Variant& Value)>;

// The parts both inner frames share: the section, the slide, whether a transition is set,
// the height rule and the loading of the transition's parameters into a property editor.
class TFrame_OptionsTransitionContentBase : public TFrame {
 public:
  TFrame_OptionsTransitionContentBase(TComponent* AOwner, const String& aSection);

  // A slide is set and its section's "UID" is not empty.
  bool HasTransition() const;
  const String& TranInSection() const noexcept { return FTranInSection; }
  TkvSlide* CurrentSlide() const noexcept { return FCurrentSlide; }

  TkvOptionsTransitionChangeEvent FOnChange;

  TkvStyledLayout* Layout_Main = nullptr;
  TFrame_PropertyEditor* Frame_PropertyEditorTransition = nullptr;

 protected:
  // The frame's height: Layout_Main's outer height with a transition, else 0.
  void UpdateHeight();
  // The transition's parameters whose "alwaysvisible" equals LimiterValue (false: also those
  // without it) into the property editor, with the slide's values; the rows are kept while
  // the transition and the slide stay the same. OnHandle sees the transition's handle (none
  // when it cannot be made) before the parameters are read from it.
  void LoadParameters(bool LimiterValue, const std::function<void(TkvPresentationsTransitionHandleFX*)>& OnHandle);
  void DoChange(const String& Key, TkvFieldType FieldType, const Variant& Value);
  void Resize() override;

  String FTranInSection;
  TkvSlide* FCurrentSlide = nullptr;
  String FLastTranUID;
  String FLastTranSlideUID;
  int64_t FLastTranSlideRevision = 0;
  int32_t FUpdating = 0;
};

class TFrame_OptionsTransitionContent : public TFrame_OptionsTransitionContentBase {
 public:
  TFrame_OptionsTransitionContent(TComponent* AOwner, const String& aSection);

  void UpdateUI(const String& aSection, TkvSlide* Slide, TkvSlide* ScreenSlide);

  void TrackBar_DurationChange(TObject* Sender);
  void TimeEdit_TransitionDurationChange(TObject* Sender);

  TLayout* Layout_Duration = nullptr;
  TkvLabel* Label_Duration = nullptr;
  TkvTrackBar* TrackBar_Duration = nullptr;
  TkvHMSFEdit* TimeEdit_TransitionDuration = nullptr;
};

class TFrame_OptionsTransitionContentAdvanced : public TFrame_OptionsTransitionContentBase {
 public:
  TFrame_OptionsTransitionContentAdvanced(TComponent* AOwner, const String& aSection);

  void UpdateUI(const String& aSection, TkvSlide* Slide, TkvSlide* ScreenSlide);
  bool EasingVisible() const noexcept { return FEasingVisible; }
  uint8_t EasingDefault() const noexcept { return FEasingDefault; }

  void TrackBar_RampChange(TObject* Sender);
  void CheckBox_LockBackgroundChange(TObject* Sender);

  TLayout* Layout_Easing = nullptr;
  TkvLabel* Label_Easing = nullptr;
  TkvLabel* Label_Start = nullptr;
  TkvLabel* Label_End = nullptr;
  TkvTrackBar* TrackBar_Ramp = nullptr;
  TkvCheckBox* CheckBox_LockBackground = nullptr;

 private:
  bool FEasingVisible = false;
  uint8_t FEasingDefault = 2;
};

class TFrame_OptionsTransition : public TFrame {
 public:
  // aPostFix: the output's option prefix ("Live", "Alt", "FoldBack"); aSection: the kind's
  // section name ("" for the slide transition, "Black", "Clear", "Logo").
  TFrame_OptionsTransition(TComponent* AOwner, const String& aPostFix, const String& aSection);

  void UpdateUI(TkvSlide* Slide, TkvSlide* ScreenSlide);
  // Writes one value of the section to the edited slide and the on-screen slide, starts
  // the preview timer while a transition is set, and shows the result.
  void WriteValue(TObject* Sender, const String& Key, TkvFieldType FieldType, const Variant& Value);
  // The transition selector popup at Button (only with a slide); a choice writes "UID".
  void ChooseTransition(TControl* Button);

  const String& Section() const noexcept { return FSection; }
  const String& TranInSection() const noexcept { return FTranInSection; }
  TkvSlide* CurrentSlide() const noexcept { return FCurrentSlide; }
  TkvSlide* CurrentScreenSlide() const noexcept { return FCurrentScreenSlide; }
  TFrame_OptionsTransitionContent* FrameTransitionContent() const noexcept { return FFrameTransitionContent; }
  TFrame_OptionsTransitionContentAdvanced* FrameTransitionContentAdvanced() const noexcept {
    return FFrameTransitionContentAdvanced;
  }

  void Button_AddTransitionClick(TObject* Sender);
  void Button_ChangeClick(TObject* Sender);
  void Button_PreviewClick(TObject* Sender);
  void Timer_PreviewTransitionTimer(TObject* Sender);
  void Layout_TransitionResized(TObject* Sender);

  TNotifyEvent FOnPreviewTransition;

  TTabControl* TabControl_TransitionSelector = nullptr;
  TTabItem* TabItem_TransitionNone = nullptr;
  TkvLabel* Label_NoSlideTransition = nullptr;
  TkvButton* Button_AddTransition = nullptr;
  TTabItem* TabItem_TransitionItem = nullptr;
  TkvLabel* Label_SlideTransition = nullptr;
  TkvButton* Button_Change = nullptr;
  TkvButton* Button_Preview = nullptr;
  TkvScrollBox* ScrollBox_Main = nullptr;
  TkvStyledLayout* Layout_Transition = nullptr;
  TFrame_MoreLess* Frame_TransitionContentAdvanced = nullptr;
  TTimer* Timer_PreviewTransition = nullptr;

 private:
  void StartPreviewTimer();

  String FSection;
  String FTranInSection;
  TkvSlide* FCurrentSlide = nullptr;
  TkvSlide* FCurrentScreenSlide = nullptr;
  TFrame_OptionsTransitionContent* FFrameTransitionContent = nullptr;
  TFrame_OptionsTransitionContentAdvanced* FFrameTransitionContentAdvanced = nullptr;
};
