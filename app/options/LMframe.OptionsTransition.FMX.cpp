/*
 * Builds and runs the panel where a slide's transition is picked, tuned and previewed. An outer
 * frame switches between an empty tab and an item tab and hosts two inner frames, one led by
 * duration, one by easing and background lock, each with a property editor. Values flow down
 * through UpdateUI, which reads the slide section named by FTranInSection. Edits flow up through
 * DoChange and FOnChange to WriteValue, which stores them, starts the delayed preview and calls
 * UpdateUI again. FUpdating and the NoChange setters keep that refresh from counting as another
 * edit.
 */
#include "LMframe.OptionsTransition.FMX.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "FMX.Layouts.h"
#include "FMX.TabControl.h"
#include "FMX.Types.h"
#include "KV.Forms.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.HMSFEdit.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.ScrollBox.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "LM.Presentations.h"
#include "LM.PresentationsTransition8.h"
#include "LMframe.MoreLess.FMX.h"
#include "LMframe.PopupTransitionSelector.FMX.h"
#include "LMframe.PropertyEditor.FMX.h"
#include "System.SysUtils.h"
#include "System.UITypes.h"
#include "System.Variants.h"

namespace {

// Upper limit shared by the duration track bar, which takes it in milliseconds, and the time edit,
// which takes it converted to media time. Both must use the same limit, or one control could show
// a duration the other cannot reach.
constexpr int32_t cMaxTransitionDurationMs = 10000;
// Delay between the first edit and the preview. With edits at 0, 100 and 300 ms, the timer started
// by the first one fires once at about 350 ms, when all three values are already stored.
constexpr uint32_t cPreviewTransitionDelayMs = 350;
// The content panel keeps its controls within this width.
constexpr float cTransitionContentWidth = 300;

// Owner decides the lifetime, since a component frees what it owns, while Parent decides where the
// control is shown. The raw pointer returned is therefore not for the caller to delete.
template <typename T>
T* Make(TComponent* Owner, TFmxObject* Parent, const char16_t* Name, TAlignLayout Align) {
  auto* C = new T(Owner);
  C->SetName(Name);
  C->SetParent(Parent);
  C->SetAlign(Align);
  return C;
}

// Folds a null slide, an unset value and a null value into one empty string, so callers can test
// for "no transition" with a single empty() call.
String SectionUID(const TkvSlide* Slide, const String& TranInSection) {
  if (!Slide) return String();
  const Variant V = Slide->GetStylePropertyValue(TranInSection, u"UID");
  return VarIsClear(V) || VarIsNull(V) ? String() : VarToStr(V);
}

// Unlike SectionUID this does not check Slide, so the caller must have a slide already. UpdateUI
// calls it after HasTransition has succeeded, which includes that check.
int32_t SectionInt(const TkvSlide* Slide, const String& TranInSection, const String& Key, int32_t Default) {
  const Variant V = Slide->GetStylePropertyValue(TranInSection, Key);
  if (VarIsClear(V) || VarIsNull(V)) return Default;
  return V.AsInteger();
}

}  // namespace

// ---------------------------------------------------------------------------
// The inner frames' shared part
// ---------------------------------------------------------------------------

TFrame_OptionsTransitionContentBase::TFrame_OptionsTransitionContentBase(TComponent* AOwner, const String& aSection)
    : TFrame(AOwner), FTranInSection(u"TransitionIn" + aSection) {
  // Starts with no height; UpdateHeight opens the frame once a slide with a transition is set.
  SetSize(360, 0);
  Layout_Main = Make<TkvStyledLayout>(this, this, u"Layout_Main", TAlignLayout::Top);
  Layout_Main->SetAutoSize(true);
  Layout_Main->OnResized = [this](TObject*) { UpdateHeight(); };
  Frame_PropertyEditorTransition =
      Make<TFrame_PropertyEditor>(this, Layout_Main, u"Frame_PropertyEditorTransition", TAlignLayout::Top);
  Frame_PropertyEditorTransition->OnChange = [this](TObject*, const String& FieldName, TkvFieldType FieldType,
                                                    const Variant& Value) {
    // The prefix keeps a transition's own parameters apart from fixed keys such as Duration or
    // Easing in the same section. A field called Size, for instance, is reported as Value-Size.
    DoChange(u"Value-" + FieldName, FieldType, Value);
  };
}

bool TFrame_OptionsTransitionContentBase::HasTransition() const {
  return FCurrentSlide && !SectionUID(FCurrentSlide, FTranInSection).empty();
}

// Collapses the frame to nothing without a transition, otherwise wraps it around Layout_Main.
// HasTransition is tested first, so the layout is not measured while there is no slide. Setting
// the height can lead back here through Resize; the comparison ends that loop, because the second
// pass finds the height already right.
void TFrame_OptionsTransitionContentBase::UpdateHeight() {
  const float H = HasTransition() ? GetOuterHeight(Layout_Main) : 0;
  if (Height() != H) SetHeight(H);
}

void TFrame_OptionsTransitionContentBase::Resize() {
  TFrame::Resize();
  UpdateHeight();
}

// Common exit for the edits of both inner frames. While FUpdating is above zero, the controls are
// being filled from the slide, and passing a change on would write the value just read back to the
// slide and start a preview.
void TFrame_OptionsTransitionContentBase::DoChange(const String& Key, TkvFieldType FieldType, const Variant& Value) {
  if (FUpdating > 0) return;
  if (FOnChange) FOnChange(this, Key, FieldType, Value);
}

// Fills the property editor, doing the work only when slide UID, layout revision or transition UID
// differs from the last load. OnHandle runs only on such a load, so whatever it stores has to stay
// valid for later calls that skip it. It may receive a null handle.
void TFrame_OptionsTransitionContentBase::LoadParameters(
    bool LimiterValue, const std::function<void(TkvPresentationsTransitionHandleFX*)>& OnHandle) {
  TFrame_PropertyEditor* Editor = Frame_PropertyEditorTransition;
  Editor->BeginUpdate();
  try {
    const String UID = SectionUID(FCurrentSlide, FTranInSection);
    TkvPresentationsTransition& Transitions = GlobalPresentationsTransition();
    std::unique_ptr<TkvPresentationsTransitionItem> Item = UID.empty() ? nullptr : Transitions.CreateTranItemByUID(UID);
    if (!Item) {
      Editor->ClearProperties();
      // A cleared editor is filled again when a transition comes back.
      FLastTranUID.clear();
      FLastTranSlideUID.clear();
      FLastTranSlideRevision = 0;
    } else if (FCurrentSlide->UID() != FLastTranSlideUID || FCurrentSlide->LayoutRev() != FLastTranSlideRevision ||
               UID != FLastTranUID) {
      // Must be worked out before the remembered UIDs are overwritten below. A new slide or
      // transition rebuilds the editor's rows; a mere revision change, such as 7 to 8 on the same
      // slide, keeps the rows and refreshes just their values.
      const bool Changed = UID != FLastTranUID || FCurrentSlide->UID() != FLastTranSlideUID;
      FLastTranUID = UID;
      FLastTranSlideUID = FCurrentSlide->UID();
      FLastTranSlideRevision = FCurrentSlide->LayoutRev();
      if (Changed) Editor->ClearProperties();
      std::unique_ptr<TkvPresentationsTransitionHandleFX> Handle = Transitions.CreateTransitionHandle(UID);
      if (OnHandle) OnHandle(Handle.get());
      if (Handle) {
        std::unique_ptr<TkvPropertySet> Values = FCurrentSlide->CreateTransitionValues(Handle.get(), FTranInSection);
        // The content frame passes true for LimiterValue and the advanced frame false, with the
        // same limiter name, so one property set serves both editors.
        if (Changed) Editor->AddPropertySet(Handle->PropertySet(), u"alwaysvisible", LimiterValue);
        Editor->UpdateValues(Values.get());
      }
    }
  } catch (...) {
    // Reached on failure, so that the editor's BeginUpdate is matched before the exception goes on
    // to UpdateUI, which unwinds its own counters in the same way.
    Editor->EndUpdate();
    throw;
  }
  Editor->EndUpdate();
}

// ---------------------------------------------------------------------------
// TFrame_OptionsTransitionContent
// ---------------------------------------------------------------------------

TFrame_OptionsTransitionContent::TFrame_OptionsTransitionContent(TComponent* AOwner, const String& aSection)
    : TFrame_OptionsTransitionContentBase(AOwner, aSection) {
  SetName(u"Frame_OptionsTransitionContent");
  // The base constructor has already placed the property editor in Layout_Main, which is why this
  // row, created later, has to be moved to index 0 at the end.
  Layout_Duration = Make<TLayout>(this, Layout_Main, u"Layout_Duration", TAlignLayout::Top);
  Layout_Duration->SetHeight(30);
  Layout_Duration->Margins()->SetTop(4);
  Label_Duration = Make<TkvLabel>(this, Layout_Duration, u"Label_Duration", TAlignLayout::Left);
  Label_Duration->SetWidth(70);
  Label_Duration->SetText(u"Duration");
  TimeEdit_TransitionDuration =
      Make<TkvHMSFEdit>(this, Layout_Duration, u"TimeEdit_TransitionDuration", TAlignLayout::Right);
  TimeEdit_TransitionDuration->SetWidth(90);
  TimeEdit_TransitionDuration->Margins()->SetLeft(6);
  TimeEdit_TransitionDuration->SetFormat(u"ss:zzz");
  TimeEdit_TransitionDuration->SetMillisecInc(1);
  TimeEdit_TransitionDuration->SetMaxMediaTime(MillisecondsToMediaTime(cMaxTransitionDurationMs));
  TimeEdit_TransitionDuration->OnChange = [this](TObject* S) { TimeEdit_TransitionDurationChange(S); };
  TrackBar_Duration = Make<TkvTrackBar>(this, Layout_Duration, u"TrackBar_Duration", TAlignLayout::Client);
  TrackBar_Duration->SetMin(0);
  TrackBar_Duration->SetMax(cMaxTransitionDurationMs);
  TrackBar_Duration->SetFrequency(1);
  TrackBar_Duration->OnChange = [this](TObject* S) { TrackBar_DurationChange(S); };
  // The duration row first, the parameters below it.
  Layout_Duration->SetIndex(0);
}

// FUpdating is raised before any control is touched and lowered on both the normal and the
// exception path. Left raised, it would make the frame drop every later edit. It is a counter
// rather than a flag, so nested updates stay balanced.
void TFrame_OptionsTransitionContent::UpdateUI(const String&, TkvSlide* Slide, TkvSlide*) {
  ++FUpdating;
  BeginUpdate();
  try {
    FCurrentSlide = Slide;
    UpdateHeight();
    if (HasTransition()) {
      const int32_t Duration = SectionInt(FCurrentSlide, FTranInSection, u"Duration", 0);
      TrackBar_Duration->SetValueNoChange(float(Duration));
      TimeEdit_TransitionDuration->SetMillisecondsNoChange(Duration);
      LoadParameters(true, nullptr);
    }
  } catch (...) {
    EndUpdate();
    --FUpdating;
    throw;
  }
  EndUpdate();
  --FUpdating;
  // Measured again once the update has ended, because loading the parameters can add or remove
  // editor rows and so change the height of Layout_Main.
  UpdateHeight();
}

// The bar's position goes through FixMSecs and is then rounded, and that result is both stored and
// shown in the time edit. DoChange comes first, as it can run a whole UpdateUI; the edit is set
// afterwards and has the last word.
void TFrame_OptionsTransitionContent::TrackBar_DurationChange(TObject*) {
  if (FUpdating > 0) return;
  const int64_t Ms = int64_t(std::llround(TimeEdit_TransitionDuration->FixMSecs(TrackBar_Duration->Value(), true)));
  DoChange(u"Duration", dtInt, Variant(int32_t(Ms)));
  TimeEdit_TransitionDuration->SetMillisecondsNoChange(Ms);
  // Focus needs a scene to live in, so it is moved to the edit only when the frame is part of one.
  if (TimeEdit_TransitionDuration->Scene()) TimeEdit_TransitionDuration->SetFocus();
}

void TFrame_OptionsTransitionContent::TimeEdit_TransitionDurationChange(TObject*) {
  if (FUpdating > 0) return;
  // The edit's maximum is set to 10000 ms, far inside the range of int32_t, so the narrowing loses
  // nothing.
  DoChange(u"Duration", dtInt, Variant(int32_t(TimeEdit_TransitionDuration->Milliseconds())));
}

// ---------------------------------------------------------------------------
// TFrame_OptionsTransitionContentAdvanced
// ---------------------------------------------------------------------------

TFrame_OptionsTransitionContentAdvanced::TFrame_OptionsTransitionContentAdvanced(TComponent* AOwner,
                                                                                 const String& aSection)
    : TFrame_OptionsTransitionContentBase(AOwner, aSection) {
  SetName(u"Frame_OptionsTransitionContentAdvanced");
  Layout_Easing = Make<TLayout>(this, Layout_Main, u"Layout_Easing", TAlignLayout::Top);
  Layout_Easing->SetHeight(30);
  Layout_Easing->Margins()->SetTop(4);
  Label_Easing = Make<TkvLabel>(this, Layout_Easing, u"Label_Easing", TAlignLayout::Left);
  Label_Easing->SetWidth(70);
  Label_Easing->SetText(u"Easing");
  Label_Start = Make<TkvLabel>(this, Layout_Easing, u"Label_Start", TAlignLayout::Left);
  Label_Start->SetWidth(36);
  Label_Start->SetText(u"Start");
  Label_End = Make<TkvLabel>(this, Layout_Easing, u"Label_End", TAlignLayout::Right);
  Label_End->SetWidth(36);
  Label_End->Margins()->SetLeft(6);
  Label_End->SetText(u"End");
  TrackBar_Ramp = Make<TkvTrackBar>(this, Layout_Easing, u"TrackBar_Ramp", TAlignLayout::Client);
  TrackBar_Ramp->SetMin(0);
  TrackBar_Ramp->SetMax(10);
  TrackBar_Ramp->SetFrequency(1);
  TrackBar_Ramp->OnChange = [this](TObject* S) { TrackBar_RampChange(S); };
  CheckBox_LockBackground = Make<TkvCheckBox>(this, Layout_Main, u"CheckBox_LockBackground", TAlignLayout::Top);
  CheckBox_LockBackground->SetHeight(24);
  CheckBox_LockBackground->Margins()->SetTop(4);
  CheckBox_LockBackground->SetText(u"Lock background when possible");
  CheckBox_LockBackground->OnChange = [this](TObject* S) { CheckBox_LockBackgroundChange(S); };
}

// Same update bracket as in the content frame. Here LoadParameters must run before the easing
// controls are set, because its callback supplies FEasingVisible and FEasingDefault.
void TFrame_OptionsTransitionContentAdvanced::UpdateUI(const String&, TkvSlide* Slide, TkvSlide*) {
  ++FUpdating;
  BeginUpdate();
  try {
    FCurrentSlide = Slide;
    UpdateHeight();
    if (HasTransition()) {
      const Variant Lock = FCurrentSlide->GetStylePropertyValue(FTranInSection, u"LockBackground");
      // A section that has no LockBackground value shows as unchecked.
      CheckBox_LockBackground->SetCheckedNoChange(!VarIsClear(Lock) && !VarIsNull(Lock) && Lock.AsBoolean());
      LoadParameters(false, [this](TkvPresentationsTransitionHandleFX* Handle) {
        // Fallbacks come first, so a null handle leaves the easing row hidden with default 2. When
        // LoadParameters finds nothing new, this callback is skipped and both fields keep the
        // values of the last load.
        FEasingVisible = false;
        FEasingDefault = 2;
        if (!Handle) return;
        FEasingVisible = Handle->EasingVisible();
        FEasingDefault = uint8_t(std::clamp(Handle->EasingDefault(), 0, 255));
      });
      const Variant Easing = FCurrentSlide->GetStylePropertyValue(FTranInSection, u"Easing");
      const bool HasEasing = !VarIsClear(Easing) && !VarIsNull(Easing);
      // The bar runs from 0 to 10 and the stored easing from -3 to 7, hence the offset of 3. A
      // stored -3 sits at position 0, and a missing value with default 2 sits at position 5.
      // TrackBar_RampChange subtracts the same 3, so the two must change together.
      TrackBar_Ramp->SetValueNoChange(float(FEasingVisible && HasEasing ? Easing.AsInteger() + 3 : FEasingDefault + 3));
      Layout_Easing->SetVisible(FEasingVisible);
      // The parameters, the easing row, the background lock, in this order.
      Frame_PropertyEditorTransition->SetIndex(0);
      Layout_Easing->SetIndex(1);
      CheckBox_LockBackground->SetIndex(2);
    }
  } catch (...) {
    EndUpdate();
    --FUpdating;
    throw;
  }
  EndUpdate();
  --FUpdating;
  UpdateHeight();
}

// Position 10 is stored as 7 and position 3 as 0. No FUpdating test is needed here, since DoChange
// makes it.
void TFrame_OptionsTransitionContentAdvanced::TrackBar_RampChange(TObject*) {
  DoChange(u"Easing", dtInt, Variant(int32_t(std::lround(TrackBar_Ramp->Value())) - 3));
}

void TFrame_OptionsTransitionContentAdvanced::CheckBox_LockBackgroundChange(TObject*) {
  DoChange(u"LockBackground", dtBoolean, Variant(CheckBox_LockBackground->IsChecked()));
}

// ---------------------------------------------------------------------------
// TFrame_OptionsTransition
// ---------------------------------------------------------------------------

TFrame_OptionsTransition::TFrame_OptionsTransition(TComponent* AOwner, const String& aPostFix, const String& aSection)
    : TFrame(AOwner), FSection(aSection), FTranInSection(u"TransitionIn" + aSection) {
  RegisterLMframeMoreLessClasses();
  // Component names must be unique within one owner, so frames sharing an owner need a different
  // postfix or section. The children can use fixed names because this frame owns them.
  SetName(u"Frame_Transition_" + aPostFix + aSection);
  SetSize(360, 320);

  TabControl_TransitionSelector =
      Make<TTabControl>(this, this, u"TabControl_TransitionSelector", TAlignLayout::Top);
  // The tab strip is hidden; UpdateUI picks the page from the slide's state, not the user.
  TabControl_TransitionSelector->SetTabPosition(TTabPosition::None);
  TabControl_TransitionSelector->SetHeight(34);
  TabControl_TransitionSelector->SetStyleLookup(u"kv.window.bk1.style");

  TabItem_TransitionNone = new TTabItem(this);
  TabItem_TransitionNone->SetName(u"TabItem_TransitionNone");
  TabItem_TransitionNone->SetParent(TabControl_TransitionSelector);
  Button_AddTransition = Make<TkvButton>(this, TabItem_TransitionNone, u"Button_AddTransition", TAlignLayout::Right);
  Button_AddTransition->SetWidth(120);
  Button_AddTransition->Margins()->SetRect(TRectF(6, 4, 0, 4));
  Button_AddTransition->SetText(u"Add a Transition");
  Button_AddTransition->OnClick = [this](TObject* S) { Button_AddTransitionClick(S); };
  Label_NoSlideTransition =
      Make<TkvLabel>(this, TabItem_TransitionNone, u"Label_NoSlideTransition", TAlignLayout::Client);
  // An empty section reads "No Slide Transition"; any other puts its own name in that place.
  Label_NoSlideTransition->SetText(Format(u"No %s Transition", {aSection.empty() ? String(u"Slide") : aSection}));

  TabItem_TransitionItem = new TTabItem(this);
  TabItem_TransitionItem->SetName(u"TabItem_TransitionItem");
  TabItem_TransitionItem->SetParent(TabControl_TransitionSelector);
  Button_Preview = Make<TkvButton>(this, TabItem_TransitionItem, u"Button_Preview", TAlignLayout::Right);
  Button_Preview->SetWidth(70);
  Button_Preview->Margins()->SetRect(TRectF(6, 4, 0, 4));
  Button_Preview->SetText(u"Preview");
  Button_Preview->OnClick = [this](TObject* S) { Button_PreviewClick(S); };
  Button_Change = Make<TkvButton>(this, TabItem_TransitionItem, u"Button_Change", TAlignLayout::Right);
  Button_Change->SetWidth(70);
  Button_Change->Margins()->SetRect(TRectF(6, 4, 0, 4));
  Button_Change->SetText(u"Change");
  Button_Change->OnClick = [this](TObject* S) { Button_ChangeClick(S); };
  Label_SlideTransition = Make<TkvLabel>(this, TabItem_TransitionItem, u"Label_SlideTransition", TAlignLayout::Client);

  ScrollBox_Main = Make<TkvScrollBox>(this, this, u"ScrollBox_Main", TAlignLayout::Client);
  Layout_Transition = Make<TkvStyledLayout>(this, ScrollBox_Main, u"Layout_Transition", TAlignLayout::Top);
  Layout_Transition->SetAutoSize(true);
  Layout_Transition->OnResized = [this](TObject* S) { Layout_TransitionResized(S); };

  FFrameTransitionContent = new TFrame_OptionsTransitionContent(this, aSection);
  FFrameTransitionContent->SetParent(Layout_Transition);
  FFrameTransitionContent->SetAlign(TAlignLayout::Top);
  FFrameTransitionContent->FOnChange = [this](TObject* S, const String& Key, TkvFieldType T, const Variant& V) {
    WriteValue(S, Key, T, V);
  };

  Frame_TransitionContentAdvanced = TFrame_MoreLess::Create(this);
  Frame_TransitionContentAdvanced->SetName(u"Frame_TransitionContentAdvanced");
  Frame_TransitionContentAdvanced->SetParent(ScrollBox_Main);
  Frame_TransitionContentAdvanced->SetAlign(TAlignLayout::Top);
  PlaceBelow(Layout_Transition, Frame_TransitionContentAdvanced);
  FFrameTransitionContentAdvanced = new TFrame_OptionsTransitionContentAdvanced(this, aSection);
  FFrameTransitionContentAdvanced->FOnChange = [this](TObject* S, const String& Key, TkvFieldType T,
                                                      const Variant& V) { WriteValue(S, Key, T, V); };
  Frame_TransitionContentAdvanced->SetContent(FFrameTransitionContentAdvanced);
  // The settings name carries postfix and section, so panels that differ in either do not use the
  // same entry.
  Frame_TransitionContentAdvanced->InitSettings(u"Transition_Style_MoreLess_" + aPostFix + FSection, false);

  Timer_PreviewTransition = new TTimer(this);
  Timer_PreviewTransition->SetName(u"Timer_PreviewTransition");
  Timer_PreviewTransition->SetEnabled(false);
  Timer_PreviewTransition->SetInterval(cPreviewTransitionDelayMs);
  Timer_PreviewTransition->SetOnTimer([this](TObject* S) { Timer_PreviewTransitionTimer(S); });

  // Comes last because UpdateUI uses the tabs, the scroll box and both inner frames. It puts the
  // panel in its empty state until a slide is given.
  UpdateUI(nullptr, nullptr);
}

// Remembers both slides for later edits, then refreshes everything from Slide. ScreenSlide is a
// second target for writes and is not read for the display. Null for Slide is valid and shows the
// empty tab.
void TFrame_OptionsTransition::UpdateUI(TkvSlide* Slide, TkvSlide* ScreenSlide) {
  FCurrentSlide = Slide;
  FCurrentScreenSlide = ScreenSlide;
  const String UID = SectionUID(Slide, FTranInSection);
  BeginUpdate();
  try {
    if (!UID.empty()) {
      TabControl_TransitionSelector->SetActiveTab(TabItem_TransitionItem);
      ScrollBox_Main->SetVisible(true);
      std::unique_ptr<TkvPresentationsTransitionItem> Item = GlobalPresentationsTransition().CreateTranItemByUID(UID);
      // A UID that yields no item still counts as a transition: the item tab stays open with this
      // text, and LoadParameters clears the editors.
      Label_SlideTransition->SetText(Item ? Item->Name : String(u"Unknown Transition"));
    } else {
      TabControl_TransitionSelector->SetActiveTab(TabItem_TransitionNone);
      ScrollBox_Main->SetVisible(false);
    }
    FFrameTransitionContent->UpdateUI(FSection, Slide, ScreenSlide);
    FFrameTransitionContentAdvanced->UpdateUI(FSection, Slide, ScreenSlide);
    // Called directly, so the padding is right even when the refresh did not resize the layout.
    Layout_TransitionResized(Layout_Transition);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TFrame_OptionsTransition::Layout_TransitionResized(TObject*) {
  // The content stays within its width however wide the page is.
  const float Right = std::max(0.f, Layout_Transition->Width() - cTransitionContentWidth);
  // A layout 360 wide gets a right padding of 60, leaving 300 for the controls; one 250 wide gets
  // 0, as the difference is held at zero. The comparison avoids setting an unchanged padding,
  // which could cause another layout pass.
  if (FFrameTransitionContent->Layout_Main->Padding()->Right() != Right)
    FFrameTransitionContent->Layout_Main->Padding()->SetRight(Right);
}

// Every edit ends here, including the choice of a transition, which arrives under the key UID.
// Without a current slide nothing is stored, and the screen slide is written only along with the
// current one, so the two receive the same values.
void TFrame_OptionsTransition::WriteValue(TObject*, const String& Key, TkvFieldType FieldType, const Variant& Value) {
  if (FCurrentSlide) {
    FCurrentSlide->SetSlideSectionValue(FTranInSection, Key, FieldType, Value);
    if (FCurrentScreenSlide) FCurrentScreenSlide->SetSlideSectionValue(FTranInSection, Key, FieldType, Value);
  }
  // Tested after the write, so the new state counts: picking the first transition starts a
  // preview, while a write that leaves the UID empty does not.
  if (!SectionUID(FCurrentSlide, FTranInSection).empty()) StartPreviewTimer();
  // Reads the stored values back into the controls. After a UID change this also switches the tab
  // and rebuilds the parameter rows.
  UpdateUI(FCurrentSlide, FCurrentScreenSlide);
}

void TFrame_OptionsTransition::StartPreviewTimer() {
  // A running timer keeps its start: a burst of edits previews once.
  if (!Timer_PreviewTransition->Enabled()) Timer_PreviewTransition->SetEnabled(true);
}

void TFrame_OptionsTransition::ChooseTransition(TControl* Button) {
  if (!FCurrentSlide) return;
  std::unique_ptr<TFrame_PopupTransitionSelector> Popup(TFrame_PopupTransitionSelector::Create(nullptr));
  TFrame_BasePopup::AdoptFrame(Popup.get(), Owner());
  // Shows the present choice in the popup; the UID is empty when the slide has no transition yet.
  Popup->SetSelectedTransition(SectionUID(FCurrentSlide, FTranInSection));
  // Writes the same key that SectionUID reads, so a choice takes the usual path of store, preview
  // and refresh.
  Popup->OnSelect = [this](TObject*, const String& UID) { WriteValue(this, u"UID", dtStr, Variant(UID)); };
  Popup->Popup(Button, TPlacement::Bottom, false);
}

void TFrame_OptionsTransition::Button_AddTransitionClick(TObject*) { ChooseTransition(Button_AddTransition); }

void TFrame_OptionsTransition::Button_ChangeClick(TObject*) { ChooseTransition(Button_Change); }

// Uses the same timer as the edits, so a click while a preview is pending adds no second one.
void TFrame_OptionsTransition::Button_PreviewClick(TObject*) { StartPreviewTimer(); }

void TFrame_OptionsTransition::Timer_PreviewTransitionTimer(TObject*) {
  // Makes the repeating timer fire once per start. It is stopped before the callback, so that an
  // edit made during the preview call finds it idle and can start it again.
  Timer_PreviewTransition->SetEnabled(false);
  if (FOnPreviewTransition) FOnPreviewTransition(this);
}
