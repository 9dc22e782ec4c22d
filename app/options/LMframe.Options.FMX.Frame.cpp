// TFrame_Options: construction per output kind, the copies made by Init, the write paths, the
// locks, the page selection and SaveChanges.
#include "LMframe.Options.FMX.h"

#include <cassert>
#include <initializer_list>

#include "FMX.Layouts.h"
#include "FMX.StdCtrls.h"
#include "FMX.TabControl.h"
#include "FMX.Types.h"
#include "KV.AdvEditRTF.h"
#include "KV.MsgHandler.h"
#include "KV.Utils.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.ScrollBox.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "LM.MessageAlerts.h"
#include "LM.Options.h"
#include "LM.Presentations.h"
#include "LM.PresentationsRenderer.h"
#include "LM.PresentationsThemes.h"
#include "LM.ShowController.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.InspectorCard.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "LmrStreams_app_startup.h"
#include "System.ResStrings.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "mainIntf.h"
// The Alerts and Clocks page's controls.
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.ColorCombo.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "KVctrl.TimeEdit.FMX.h"
#include "KVctrl.TrackBar.FMX.h"

namespace {

// Pairs a resource name with its default text; Construct resolves it through LoadResString and
// turns the result into RTF for the sample message alert.
constexpr TResStringRec SSampleMessageAlert{u"SSampleMessageAlert", u"message alert"};

// Typed lookup behind the frame's control fields. The result is null both when no component of
// that name exists under Owner and when one exists but has another type, so callers test the
// pointer before they use it.
template <typename T>
T* Find(TComponent* Owner, const String& Name) {
  // FindComponent looks only among the components that Owner itself owns, not inside components
  // nested further down, so a control has to be owned directly by the frame to be found here.
  return dynamic_cast<T*>(Owner->FindComponent(Name));
}

// Gives the text that tells the settings of the three output kinds apart. Construct stores it in
// FOptionPrefix and builds other names from it: fotAlt gives "Alt", from which come
// "Alt_Output_Monitor" and the frame name "FrameOptionsAlt".
const char16_t* PrefixOf(TkvOptionsType Kind) {
  switch (Kind) {
    case fotAlt: return u"Alt";
    case fotFoldBack: return u"FoldBack";
    // The live kind leaves the switch and takes the final return, which also serves a value
    // outside the enum, so the function has a result on every path.
    case fotLive: break;
  }
  return u"Live";
}

// Accepts null because a card field has no card when MakeCards did not find its content, and a
// control field is null when Loaded did not find the control. HideForKind can therefore list
// controls without testing them.
void Hide(TControl* C) {
  if (C) C->SetVisible(false);
}

// Two-step lookup, slide first and then element. A null theme, an unknown slide or an unknown
// element all end in null, so Init can look up elements that a given theme may lack and test the
// result afterwards.
TkvSlideElement* ElementOf(TkvPresentation* Theme, const char16_t* SlideUID, const char16_t* ElementUID) {
  TkvSlide* S = Theme ? Theme->FindSlideByUID(SlideUID) : nullptr;
  return S ? S->FindElementByUID(ElementUID) : nullptr;
}

// A style value that is unset or holds text counts as 0 instead of raising a conversion error.
// UpdateRelativeFontSize multiplies two such values, so one non-numeric operand makes the product
// 0.
double NumberOf(const Variant& V) { return VarIsNumeric(V) ? V.AsDouble() : 0; }

// Used for the alert themes, whose element is looked up on the first slide by position rather than
// by a slide UID.
TkvSlideElement* FirstSlideElement(TkvPresentation* Theme, const char16_t* ElementUID) {
  // The count is tested before Slides(0) is asked for, so an empty theme gives null instead of an
  // index out of range.
  if (!Theme || Theme->SlideCount() == 0) return nullptr;
  return Theme->Slides(0)->FindElementByUID(ElementUID);
}

}  // namespace

// --- Construction -------------------------------------------------------------------------------

TFrame_Options* TFrame_Options::Create(TComponent* AOwner, TkvOptionsType aFrameOptionsType) {
  // Registration has to come before the frame is created: the component stream names its classes
  // as text, and loading fails for a class that is not registered yet. Repeated calls return at
  // once, so each new frame can ask for it.
  RegisterLMframeOptionsClasses();
  auto* F = TFrame::Create<TFrame_Options>(AOwner);
  // The output kind reaches the frame only here, after the streamed controls exist. Code in Loaded
  // therefore cannot depend on FOptionType; whatever differs by kind belongs in Construct or
  // later.
  F->Construct(aFrameOptionsType);
  return F;
}

// Takes the sample alerts out of the two message presentations before the alert object is freed,
// since those presentations can outlive this frame. Presentations that went earlier are no longer
// in the fields, because Notification cleared them when their preview or output window was
// destroyed.
TFrame_Options::~TFrame_Options() {
  // The sample alerts leave the message presentations before they go.
  if (FMessageAlerts) {
    // The handler goes first. It captures this frame, and detaching the alerts below could
    // otherwise call MessageAlertsChanged on a frame that is already being destroyed.
    FMessageAlerts->SetPresentationOnChanged(nullptr);
    if (FScreenMessagePresentation) FScreenMessagePresentation->SetOrUpdateMessageAlerts(nullptr);
    if (FPrevMessagePresentation) FPrevMessagePresentation->SetOrUpdateMessageAlerts(nullptr);
    FMessageAlerts.reset();
  }
}

// Connects the streamed controls to the fields and their events to the handlers. Each control is
// found by its name, so renaming one in the form without changing the string here leaves its field
// null and its events unconnected, with no error raised. For that reason the wiring tests each
// pointer, and the other methods have to do the same. Construct relies on these fields being
// filled before it runs.
void TFrame_Options::Loaded() {
  TFrame::Loaded();
  Layout_Selector = Find<TLayout>(this, u"Layout_Selector");
  Button_General = Find<TkvSpeedButton>(this, u"Button_General");
  Button_Song = Find<TkvSpeedButton>(this, u"Button_Song");
  Button_Scripture = Find<TkvSpeedButton>(this, u"Button_Scripture");
  Button_Presentation = Find<TkvSpeedButton>(this, u"Button_Presentation");
  Button_Transition = Find<TkvSpeedButton>(this, u"Button_Transition");
  Button_Alerts = Find<TkvSpeedButton>(this, u"Button_Alerts");
  Button_AlertsAndClocks = Find<TkvSpeedButton>(this, u"Button_AlertsAndClocks");
  TabControl_Main = Find<TTabControl>(this, u"TabControl_Main");
  TabItem_General = Find<TTabItem>(this, u"TabItem_General");
  TabItem_Song = Find<TTabItem>(this, u"TabItem_Song");
  TabItem_Scripture = Find<TTabItem>(this, u"TabItem_Scripture");
  TabItem_Presentation = Find<TTabItem>(this, u"TabItem_Presentation");
  TabItem_Transitions = Find<TTabItem>(this, u"TabItem_Transitions");
  TabItem_Alerts = Find<TTabItem>(this, u"TabItem_Alerts");
  ScrollBox_General = Find<TkvScrollBox>(this, u"ScrollBox_General");
  ScrollBox_Song = Find<TkvScrollBox>(this, u"ScrollBox_Song");
  ScrollBox_Scripture = Find<TkvScrollBox>(this, u"ScrollBox_Scripture");
  ScrollBox_Presentation = Find<TkvScrollBox>(this, u"ScrollBox_Presentation");
  ScrollBox_Alerts = Find<TkvScrollBox>(this, u"ScrollBox_Alerts");
  Layout_Transitions = Find<TLayout>(this, u"Layout_Transitions");
  Button_TranSlide = Find<TkvSpeedButton>(this, u"Button_TranSlide");
  Button_TranBlack = Find<TkvSpeedButton>(this, u"Button_TranBlack");
  Button_TranClear = Find<TkvSpeedButton>(this, u"Button_TranClear");
  Button_TranLogo = Find<TkvSpeedButton>(this, u"Button_TranLogo");
  TabControl_Transitions = Find<TTabControl>(this, u"TabControl_Transitions");
  TabItemTranSlide = Find<TTabItem>(this, u"TabItemTranSlide");
  TabItemBlackSlide = Find<TTabItem>(this, u"TabItemBlackSlide");
  TabItemClearSlide = Find<TTabItem>(this, u"TabItemClearSlide");
  TabItemLogoSlide = Find<TTabItem>(this, u"TabItemLogoSlide");
  Timer_TransitionReset = Find<TTimer>(this, u"Timer_TransitionReset");
  LayoutGrid_AlphaChannel = Find<TLayout>(this, u"LayoutGrid_AlphaChannel");
  Layout_DefaultOptionsLogo = Find<TLayout>(this, u"Layout_DefaultOptionsLogo");
  Layout_ScriptureShowCompletePassage = Find<TLayout>(this, u"Layout_ScriptureShowCompletePassage");
  Layout_ScriptureAbbreviateBookNames = Find<TLayout>(this, u"Layout_ScriptureAbbreviateBookNames");
  Layout_ScriptureBreakOnNewVerse = Find<TLayout>(this, u"Layout_ScriptureBreakOnNewVerse");
  Layout_ScriptureFlow = Find<TLayout>(this, u"Layout_ScriptureFlow");
  Layout_ScriptureMinFontSize = Find<TLayout>(this, u"Layout_ScriptureMinFontSize");

  // The seven selector buttons share one handler, which tells them apart by sender and takes the
  // page index from the button's Tag. A new page button needs its entry here, a Tag equal to its
  // tab index, and an entry in the group name loop of Construct.
  for (TkvSpeedButton* B : {Button_General, Button_Song, Button_Scripture, Button_Presentation, Button_Transition,
                            Button_Alerts, Button_AlertsAndClocks})
    if (B) B->OnSelect = [this](TObject* S) { Button_Select(S); };
  // The connection opposite to the buttons: when the tab changes by other means,
  // TabControl_MainChange presses the matching selector button.
  if (TabControl_Main) TabControl_Main->OnChange = [this](TObject* S) { TabControl_MainChange(S); };

  // The General (output) page's controls and events.
  CheckBox_AltOutEnabled = Find<TkvCheckBox>(this, u"CheckBox_AltOutEnabled");
  CheckBox_FoldBackEnabled = Find<TkvCheckBox>(this, u"CheckBox_FoldBackEnabled");
  Layout_OutputMonitorInner = Find<TLayout>(this, u"Layout_OutputMonitorInner");
  ComboBox_SelectMonitor = Find<TkvComboBox>(this, u"ComboBox_SelectMonitor");
  ComboBox_AlphaChannel = Find<TkvComboBox>(this, u"ComboBox_AlphaChannel");
  LayoutGrid_OutputFormat = Find<TLayout>(this, u"LayoutGrid_OutputFormat");
  ComboBox_NewTekOutputFormat = Find<TkvComboBox>(this, u"ComboBox_NewTekOutputFormat");
  Layout_CustomPosition = Find<TLayout>(this, u"Layout_CustomPosition");
  SpinEdit_CustomLeft = Find<TkvSpinBox>(this, u"SpinEdit_CustomLeft");
  SpinEdit_CustomTop = Find<TkvSpinBox>(this, u"SpinEdit_CustomTop");
  SpinEdit_CustomWidth = Find<TkvSpinBox>(this, u"SpinEdit_CustomWidth");
  SpinEdit_CustomHeight = Find<TkvSpinBox>(this, u"SpinEdit_CustomHeight");
  Button_MonitorSetup = Find<TkvButton>(this, u"Button_MonitorSetup");
  Layout_CardScreenMargins = Find<TLayout>(this, u"Layout_CardScreenMargins");
  SpinEdit_MarginLeft = Find<TkvSpinBox>(this, u"SpinEdit_MarginLeft");
  SpinEdit_MarginRight = Find<TkvSpinBox>(this, u"SpinEdit_MarginRight");
  SpinEdit_MarginTop = Find<TkvSpinBox>(this, u"SpinEdit_MarginTop");
  SpinEdit_MarginBottom = Find<TkvSpinBox>(this, u"SpinEdit_MarginBottom");
  ButtonDefaultFont = Find<TkvButton>(this, u"ButtonDefaultFont");
  CheckBox_LogoEnabled = Find<TkvCheckBox>(this, u"CheckBox_LogoEnabled");
  if (CheckBox_AltOutEnabled)
    CheckBox_AltOutEnabled->OnChange = [this](TObject* S) { CheckBox_AltOutEnabledChange(S); };
  if (CheckBox_FoldBackEnabled)
    CheckBox_FoldBackEnabled->OnChange = [this](TObject* S) { CheckBox_FoldBackEnabledChange(S); };
  if (ComboBox_SelectMonitor)
    ComboBox_SelectMonitor->OnChange = [this](TObject* S) { ComboBox_SelectMonitorChange(S); };
  if (ComboBox_AlphaChannel) ComboBox_AlphaChannel->OnChange = [this](TObject* S) { ComboBox_AlphaChannelChange(S); };
  if (ComboBox_NewTekOutputFormat)
    ComboBox_NewTekOutputFormat->OnChange = [this](TObject* S) { ComboBox_NewTekOutputFormatChange(S); };
  // One handler serves left, top, width and height, so a change to one of them is handled together
  // with the rest of the rectangle's controls. The four margin boxes below follow the same pattern
  // with a handler of their own.
  for (TkvSpinBox* B : {SpinEdit_CustomLeft, SpinEdit_CustomTop, SpinEdit_CustomWidth, SpinEdit_CustomHeight})
    if (B) B->OnChange = [this](TObject* S) { SpinEdit_CustomChange(S); };
  for (TkvSpinBox* B : {SpinEdit_MarginLeft, SpinEdit_MarginRight, SpinEdit_MarginTop, SpinEdit_MarginBottom})
    if (B) B->OnChange = [this](TObject* S) { SpinEdit_MarginChange(S); };
  if (Button_MonitorSetup) Button_MonitorSetup->OnClick = [this](TObject* S) { Button_MonitorSetupClick(S); };
  if (ButtonDefaultFont) ButtonDefaultFont->OnSelect = [this](TObject* S) { ButtonDefaultFontSelect(S); };
  if (CheckBox_LogoEnabled) CheckBox_LogoEnabled->OnChange = [this](TObject* S) { CheckBox_LogoEnabledChange(S); };

  // The Song page's controls and events.
  Label_SongFont = Find<TkvLabel>(this, u"Label_SongFont");
  Button_SongFont = Find<TkvButton>(this, u"Button_SongFont");
  CheckBox_SongShowLabels = Find<TkvCheckBox>(this, u"CheckBox_SongShowLabels");
  Button_LabelFont = Find<TkvButton>(this, u"Button_LabelFont");
  Button_CopyrightFont = Find<TkvButton>(this, u"Button_CopyrightFont");
  CheckBox_SongCopyrightVisible = Find<TkvCheckBox>(this, u"CheckBox_SongCopyrightVisible");
  Label_SongCopyrightLicenseInfo = Find<TkvLabel>(this, u"Label_SongCopyrightLicenseInfo");
  Edit_CopyrightInfo = Find<TkvEdit>(this, u"Edit_CopyrightInfo");
  CheckBox_CopyrightFirstSlideOnly = Find<TkvCheckBox>(this, u"CheckBox_CopyrightFirstSlideOnly");
  if (Button_SongFont) Button_SongFont->OnSelect = [this](TObject* S) { Button_SongFontSelect(S); };
  if (CheckBox_SongShowLabels)
    CheckBox_SongShowLabels->OnChange = [this](TObject* S) { CheckBox_SongShowLabelsChange(S); };
  if (Button_LabelFont) Button_LabelFont->OnSelect = [this](TObject* S) { Button_LabelFontSelect(S); };
  if (CheckBox_SongCopyrightVisible)
    CheckBox_SongCopyrightVisible->OnChange = [this](TObject* S) { CheckBox_SongCopyrightVisibleChange(S); };
  if (Button_CopyrightFont) Button_CopyrightFont->OnSelect = [this](TObject* S) { Button_CopyrightFontSelect(S); };
  if (Edit_CopyrightInfo)
    Edit_CopyrightInfo->OnChangeTracking = [this](TObject* S) { Edit_CopyrightInfoChangeTracking(S); };
  if (CheckBox_CopyrightFirstSlideOnly)
    CheckBox_CopyrightFirstSlideOnly->OnChange = [this](TObject* S) { CheckBox_CopyrightFirstSlideOnlyChange(S); };

  // The Scripture page's controls and events.
  ScripturePageLoaded();

  // The Presentations and Transitions pages' controls and events.
  Button_PresentationTitleFont = Find<TkvButton>(this, u"Button_PresentationTitleFont");
  Button_PresentationContentFont = Find<TkvButton>(this, u"Button_PresentationContentFont");
  Button_PresentationSubTitleFont = Find<TkvButton>(this, u"Button_PresentationSubTitleFont");
  if (Button_PresentationTitleFont)
    Button_PresentationTitleFont->OnClick = [this](TObject* S) { Button_PresentationTitleFontSelect(S); };
  if (Button_PresentationSubTitleFont)
    Button_PresentationSubTitleFont->OnClick = [this](TObject* S) { Button_PresentationSubTitleFontSelect(S); };
  if (Button_PresentationContentFont)
    Button_PresentationContentFont->OnClick = [this](TObject* S) { Button_PresentationContentFontSelect(S); };
  // The card is put around this content layout later; its paint preparation is the card's.
  if (auto* Content = Find<TkvStyledLayout>(this, u"Layout_CardPresentations"))
    Content->OnPrepareForPaint = [this](TObject* S) { Frame_PresentationsLayout_MainPrepareForPaint(S); };
  // The four transition type buttons share a handler, in the way the page buttons share
  // Button_Select.
  for (TkvSpeedButton* B : {Button_TranSlide, Button_TranBlack, Button_TranClear, Button_TranLogo})
    if (B) B->OnSelect = [this](TObject* S) { Button_TranTypeSelect(S); };
  if (Timer_TransitionReset) Timer_TransitionReset->SetOnTimer([this](TObject* S) { Timer_TransitionResetTimer(S); });

  // The Alerts and Clocks page's controls and events.
  CheckBox_MessageEnabled = Find<TkvCheckBox>(this, u"CheckBox_MessageEnabled");
  CheckBox_NurseryEnabled = Find<TkvCheckBox>(this, u"CheckBox_NurseryEnabled");
  CheckBox_NurseryAutoRemove = Find<TkvCheckBox>(this, u"CheckBox_NurseryAutoRemove");
  CheckBox_NextItemEnabled = Find<TkvCheckBox>(this, u"CheckBox_NextItemEnabled");
  CheckBox_NextItemTwoLines = Find<TkvCheckBox>(this, u"CheckBox_NextItemTwoLines");
  CheckBox_ClockEnabled = Find<TkvCheckBox>(this, u"CheckBox_ClockEnabled");
  CheckBox_ServiceIntervalEnabled = Find<TkvCheckBox>(this, u"CheckBox_ServiceIntervalEnabled");
  CheckBox_ServiceIntervalAllowOverrun = Find<TkvCheckBox>(this, u"CheckBox_ServiceIntervalAllowOverrun");
  Button_MessageFont = Find<TkvButton>(this, u"Button_MessageFont");
  Button_NurseryFont = Find<TkvButton>(this, u"Button_NurseryFont");
  Button_NextItemFont = Find<TkvButton>(this, u"Button_NextItemFont");
  Button_ClockFont = Find<TkvButton>(this, u"Button_ClockFont");
  Button_ServiceIntervalFont = Find<TkvButton>(this, u"Button_ServiceIntervalFont");
  Layout_MessageAlertInner = Find<TLayout>(this, u"Layout_MessageAlertInner");
  Layout_NurseryInner = Find<TLayout>(this, u"Layout_NurseryInner");
  Layout_NextItemBKColor = Find<TLayout>(this, u"Layout_NextItemBKColor");
  Layout_NextItemTwoLines = Find<TLayout>(this, u"Layout_NextItemTwoLines");
  Layout_ClockInner = Find<TLayout>(this, u"Layout_ClockInner");
  Layout_ServiceIntervalInner = Find<TLayout>(this, u"Layout_ServiceIntervalInner");
  ColorCombo_MessageBKColor = Find<TkvColorCombo>(this, u"ColorCombo_MessageBKColor");
  ColorCombo_NurseryBKColor = Find<TkvColorCombo>(this, u"ColorCombo_NurseryBKColor");
  ColorCombo_NextItemBKColor = Find<TkvColorCombo>(this, u"ColorCombo_NextItemBKColor");
  ColorCombo_ClockBKColor = Find<TkvColorCombo>(this, u"ColorCombo_ClockBKColor");
  ColorCombo_ServiceIntervalBKColor = Find<TkvColorCombo>(this, u"ColorCombo_ServiceIntervalBKColor");
  TrackBar_MessageOpacity = Find<TkvTrackBar>(this, u"TrackBar_MessageOpacity");
  TrackBar_MessageScrollSpeed = Find<TkvTrackBar>(this, u"TrackBar_MessageScrollSpeed");
  TrackBar_NurseryOpacity = Find<TkvTrackBar>(this, u"TrackBar_NurseryOpacity");
  TrackBar_ClockOpacity = Find<TkvTrackBar>(this, u"TrackBar_ClockOpacity");
  TrackBar_ServiceIntervalOpacity = Find<TkvTrackBar>(this, u"TrackBar_ServiceIntervalOpacity");
  SpinEdit_MessageOpacity = Find<TkvSpinBox>(this, u"SpinEdit_MessageOpacity");
  SpinEdit_NurseryOpacity = Find<TkvSpinBox>(this, u"SpinEdit_NurseryOpacity");
  SpinEdit_ClockOpacity = Find<TkvSpinBox>(this, u"SpinEdit_ClockOpacity");
  SpinEdit_ServiceIntervalOpacity = Find<TkvSpinBox>(this, u"SpinEdit_ServiceIntervalOpacity");
  ComboBox_MessageLocation = Find<TkvComboBox>(this, u"ComboBox_MessageLocation");
  ComboBox_NurseryLocation = Find<TkvComboBox>(this, u"ComboBox_NurseryLocation");
  ComboBox_ClockLocation = Find<TkvComboBox>(this, u"ComboBox_ClockLocation");
  ComboBox_ClockFormat = Find<TkvComboBox>(this, u"ComboBox_ClockFormat");
  ComboBox_ServiceIntervalLocation = Find<TkvComboBox>(this, u"ComboBox_ServiceIntervalLocation");
  ComboBox_ServiceIntervalFormat = Find<TkvComboBox>(this, u"ComboBox_ServiceIntervalFormat");
  TimeEdit_NurseryRemoveAfter = Find<TkvTimeEdit>(this, u"TimeEdit_NurseryRemoveAfter");
  Edit_ClockCustomFormat = Find<TkvEdit>(this, u"Edit_ClockCustomFormat");
  Layout_CardMessageAlert = Find<TkvStyledLayout>(this, u"Layout_CardMessageAlert");
  Layout_CardNurseryAlert = Find<TkvStyledLayout>(this, u"Layout_CardNurseryAlert");
  Layout_CardNextItem = Find<TkvStyledLayout>(this, u"Layout_CardNextItem");
  Layout_CardClock = Find<TkvStyledLayout>(this, u"Layout_CardClock");
  Layout_CardServiceInterval = Find<TkvStyledLayout>(this, u"Layout_CardServiceInterval");
  if (CheckBox_MessageEnabled)
    CheckBox_MessageEnabled->OnChange = [this](TObject* S) { CheckBox_MessageEnabledChange(S); };
  if (CheckBox_NurseryEnabled)
    CheckBox_NurseryEnabled->OnChange = [this](TObject* S) { CheckBox_NurseryEnabledChange(S); };
  if (CheckBox_NurseryAutoRemove)
    CheckBox_NurseryAutoRemove->OnChange = [this](TObject* S) { CheckBox_NurseryAutoRemoveChange(S); };
  if (CheckBox_NextItemEnabled)
    CheckBox_NextItemEnabled->OnChange = [this](TObject* S) { CheckBox_NextItemEnabledChange(S); };
  if (CheckBox_NextItemTwoLines)
    CheckBox_NextItemTwoLines->OnChange = [this](TObject* S) { CheckBox_NextItemTwoLinesChange(S); };
  if (CheckBox_ClockEnabled) CheckBox_ClockEnabled->OnChange = [this](TObject* S) { CheckBox_ClockEnabledChange(S); };
  if (CheckBox_ServiceIntervalEnabled)
    CheckBox_ServiceIntervalEnabled->OnChange = [this](TObject* S) { CheckBox_ServiceIntervalEnabledChange(S); };
  if (CheckBox_ServiceIntervalAllowOverrun)
    CheckBox_ServiceIntervalAllowOverrun->OnChange = [this](TObject* S) {
      CheckBox_ServiceIntervalAllowOverrunChange(S);
    };
  if (Button_MessageFont) Button_MessageFont->OnSelect = [this](TObject* S) { Button_MessageFontSelect(S); };
  if (Button_NurseryFont) Button_NurseryFont->OnSelect = [this](TObject* S) { Button_NurseryFontSelect(S); };
  if (Button_NextItemFont) Button_NextItemFont->OnSelect = [this](TObject* S) { Button_NextItemFontSelect(S); };
  if (Button_ClockFont) Button_ClockFont->OnSelect = [this](TObject* S) { Button_ClockFontSelect(S); };
  if (Button_ServiceIntervalFont)
    Button_ServiceIntervalFont->OnSelect = [this](TObject* S) { Button_ServiceIntervalFontSelect(S); };
  if (ColorCombo_MessageBKColor)
    ColorCombo_MessageBKColor->OnPopup = [this](TObject* S) { ColorCombo_MessageBKColorPopup(S); };
  if (ColorCombo_NurseryBKColor)
    ColorCombo_NurseryBKColor->OnPopup = [this](TObject* S) { ColorCombo_NurseryBKColorPopup(S); };
  if (ColorCombo_NextItemBKColor)
    ColorCombo_NextItemBKColor->OnPopup = [this](TObject* S) { ColorCombo_NextItemBKColorPopup(S); };
  if (ColorCombo_ClockBKColor)
    ColorCombo_ClockBKColor->OnClick = [this](TObject* S) { ColorCombo_ClockBKColorClick(S); };
  if (ColorCombo_ServiceIntervalBKColor)
    ColorCombo_ServiceIntervalBKColor->OnPopup = [this](TObject* S) { ColorCombo_ServiceIntervalBKColorPopup(S); };
  if (TrackBar_MessageOpacity)
    TrackBar_MessageOpacity->OnChange = [this](TObject* S) { TrackBar_MessageOpacityChange(S); };
  if (TrackBar_MessageScrollSpeed)
    TrackBar_MessageScrollSpeed->OnChange = [this](TObject* S) { TrackBar_MessageScrollSpeedChange(S); };
  if (TrackBar_NurseryOpacity)
    TrackBar_NurseryOpacity->OnChange = [this](TObject* S) { TrackBar_NurseryOpacityChange(S); };
  if (TrackBar_ClockOpacity) TrackBar_ClockOpacity->OnChange = [this](TObject* S) { TrackBar_ClockOpacityChange(S); };
  if (TrackBar_ServiceIntervalOpacity)
    TrackBar_ServiceIntervalOpacity->OnChange = [this](TObject* S) { TrackBar_ServiceIntervalOpacityChange(S); };
  if (SpinEdit_MessageOpacity)
    SpinEdit_MessageOpacity->OnChange = [this](TObject* S) { SpinEdit_MessageOpacityChange(S); };
  if (SpinEdit_NurseryOpacity)
    SpinEdit_NurseryOpacity->OnChange = [this](TObject* S) { SpinEdit_NurseryOpacityChange(S); };
  if (SpinEdit_ClockOpacity) SpinEdit_ClockOpacity->OnChange = [this](TObject* S) { SpinEdit_ClockOpacityChange(S); };
  if (SpinEdit_ServiceIntervalOpacity)
    SpinEdit_ServiceIntervalOpacity->OnChange = [this](TObject* S) { SpinEdit_ServiceIntervalOpacityChange(S); };
  if (ComboBox_MessageLocation)
    ComboBox_MessageLocation->OnChange = [this](TObject* S) { ComboBox_MessageLocationChange(S); };
  if (ComboBox_NurseryLocation)
    ComboBox_NurseryLocation->OnChange = [this](TObject* S) { ComboBox_NurseryLocationChange(S); };
  if (ComboBox_ClockLocation)
    ComboBox_ClockLocation->OnChange = [this](TObject* S) { ComboBox_ClockLocationChange(S); };
  if (ComboBox_ClockFormat) ComboBox_ClockFormat->OnChange = [this](TObject* S) { ComboBox_ClockFormatChange(S); };
  if (ComboBox_ServiceIntervalLocation)
    ComboBox_ServiceIntervalLocation->OnChange = [this](TObject* S) { ComboBox_ServiceIntervalLocationChange(S); };
  if (ComboBox_ServiceIntervalFormat)
    ComboBox_ServiceIntervalFormat->OnChange = [this](TObject* S) { ComboBox_ServiceIntervalFormatChange(S); };
  if (TimeEdit_NurseryRemoveAfter)
    TimeEdit_NurseryRemoveAfter->OnChange = [this](TObject* S) { TimeEdit_NurseryRemoveAfterChange(S); };
  // The user's steps in the time edit come as spin changes.
  if (TimeEdit_NurseryRemoveAfter)
    TimeEdit_NurseryRemoveAfter->OnSpinChange = [this](TObject* S) { TimeEdit_NurseryRemoveAfterChange(S); };
  if (Edit_ClockCustomFormat)
    Edit_ClockCustomFormat->OnChangeTracking = [this](TObject* S) { Edit_ClockCustomFormatChangeTracking(S); };
  if (Layout_CardMessageAlert)
    Layout_CardMessageAlert->OnPrepareForPaint = [this](TObject* S) {
      Frame_MessageAlertLayout_MainPrepareForPaint(S);
    };
  if (Layout_CardNurseryAlert)
    Layout_CardNurseryAlert->OnPrepareForPaint = [this](TObject* S) {
      Frame_NurseryAlertLayout_MainPrepareForPaint(S);
    };
  if (Layout_CardNextItem)
    Layout_CardNextItem->OnPrepareForPaint = [this](TObject* S) { Frame_NextItemLayout_MainPrepareForPaint(S); };
  if (Layout_CardClock)
    Layout_CardClock->OnPrepareForPaint = [this](TObject* S) { Frame_ClockLayout_MainPrepareForPaint(S); };
  if (Layout_CardServiceInterval)
    Layout_CardServiceInterval->OnPrepareForPaint = [this](TObject* S) {
      Frame_ServiceIntervalLayout_MainPrepareForPaint(S);
    };
  // Opacity is edited by a track bar and a spin box side by side. Both get the range 0 to 100, so
  // a value taken from one control fits the other without being cut off. The message scroll speed
  // has a track bar on the same range but no spin box.
  for (TkvTrackBar* T : {TrackBar_MessageOpacity, TrackBar_MessageScrollSpeed, TrackBar_NurseryOpacity,
                         TrackBar_ClockOpacity, TrackBar_ServiceIntervalOpacity})
    if (T) {
      T->SetMin(0);
      T->SetMax(100);
    }
  for (TkvSpinBox* B :
       {SpinEdit_MessageOpacity, SpinEdit_NurseryOpacity, SpinEdit_ClockOpacity, SpinEdit_ServiceIntervalOpacity})
    if (B) {
      B->SetMin(0);
      B->SetMax(100);
    }
  // In the Delphi format language "nn" stands for minutes, as "mm" can mean the month. A delay of
  // 90 seconds therefore reads 01:30.
  if (TimeEdit_NurseryRemoveAfter) TimeEdit_NurseryRemoveAfter->SetFormat(u"nn:ss");
}

// Puts an inspector card around each content layout and stores the card in its field. The work is
// driven by a table, so a new card needs one more row: the field, the card's component name, the
// header text and the name of the content layout. Construct calls this before HideForKind, which
// hides some of these cards through the fields set here.
void TFrame_Options::MakeCards() {
  struct TCardPlace {
    // A pointer to a data member names the field without naming an object, which lets the table be
    // static and shared by all frames. The loop binds it to the current frame with this->*P.Field.
    TFrame_InspectorCard* TFrame_Options::* Field;
    const char16_t* Name;
    const char16_t* Header;
    const char16_t* ContentName;
  };
  static const TCardPlace Places[] = {
      {&TFrame_Options::Frame_AltOutEnabled, u"Frame_AltOutEnabled", u"Enable Alternate Output",
       u"Layout_CardAltOutEnabled"},
      {&TFrame_Options::Frame_FoldBackEnabled, u"Frame_FoldBackEnabled", u"Enable Folbback Output",
       u"Layout_CardFoldBackEnabled"},
      {&TFrame_Options::Frame_SelectOutputMonitor, u"Frame_SelectOutputMonitor", u"Select Output Monitor",
       u"Layout_CardSelectOutputMonitor"},
      {&TFrame_Options::Frame_ScreenMargins, u"Frame_ScreenMargins", u"Screen Margins", u"Layout_CardScreenMargins"},
      {&TFrame_Options::Frame_Options, u"Frame_Options", u"Options", u"Layout_CardOptions"},
      {&TFrame_Options::Frame_SongLayouts, u"Frame_SongLayouts", u"Song Layout", u"Layout_CardSongLayouts"},
      {&TFrame_Options::Frame_SongCopyright, u"Frame_SongCopyright", u"Copyright Info", u"Layout_CardSongCopyright"},
      {&TFrame_Options::Frame_ScriptureEnable, u"Frame_ScriptureEnable", u"Enable Scripture Support",
       u"Layout_CardScriptureEnable"},
      {&TFrame_Options::Frame_ScriptureLayout, u"Frame_ScriptureLayout", u"Scripture Layout",
       u"Layout_CardScriptureLayout"},
      {&TFrame_Options::Frame_Presentations, u"Frame_Presentations", u"Presentation Layout",
       u"Layout_CardPresentations"},
      {&TFrame_Options::Frame_MessageAlert, u"Frame_MessageAlert", u"Message Alert Options",
       u"Layout_CardMessageAlert"},
      {&TFrame_Options::Frame_NurseryAlert, u"Frame_NurseryAlert", u"Nursery Alert Options",
       u"Layout_CardNurseryAlert"},
      {&TFrame_Options::Frame_NextItem, u"Frame_NextItem", u"Next Item Information", u"Layout_CardNextItem"},
      {&TFrame_Options::Frame_Clock, u"Frame_Clock", u"Clock Options", u"Layout_CardClock"},
      {&TFrame_Options::Frame_ServiceInterval, u"Frame_ServiceInterval", u"Service Interval Options",
       u"Layout_CardServiceInterval"},
  };
  for (const TCardPlace& P : Places) {
    auto* Content = Find<TControl>(this, P.ContentName);
    // A layout that the form does not contain produces no card and its field is left untouched;
    // the remaining rows are still handled.
    if (!Content) continue;
    this->*P.Field = TFrame_InspectorCard::CreateAround(this, Content, P.Name, P.Header, TAlignLayout::Top);
  }
}

// Removes from view what an output kind does not offer, working from one form that holds the
// controls of all three kinds. The controls are hidden, not deleted, so their fields stay valid
// and the page loaders can go on using them. Button_AlertsAndClocks is hidden for every kind; for
// foldback it first hands its caption and size to Button_Alerts.
void TFrame_Options::HideForKind() {
  switch (FOptionType) {
    case fotLive:
      // The element type is spelled out because the list mixes card, button and layout pointers,
      // from which a braced list cannot deduce a common type. Null entries are fine, since Hide
      // skips them.
      for (TControl* C : std::initializer_list<TControl*>{Frame_FoldBackEnabled, Frame_AltOutEnabled,
                                                          Button_AlertsAndClocks, Frame_NextItem, Frame_Clock,
                                                          Frame_ServiceInterval})
        Hide(C);
      break;
    case fotAlt:
      for (TControl* C : std::initializer_list<TControl*>{
               Frame_FoldBackEnabled, Layout_DefaultOptionsLogo, Frame_SongCopyright, Frame_ScriptureEnable,
               Layout_ScriptureShowCompletePassage, Layout_ScriptureAbbreviateBookNames,
               Layout_ScriptureBreakOnNewVerse, Layout_ScriptureFlow, Layout_ScriptureMinFontSize,
               Button_AlertsAndClocks, Frame_NextItem, Frame_Clock, Frame_ServiceInterval})
        Hide(C);
      break;
    case fotFoldBack:
      // The alerts button takes over the text and size of "Alerts and Clocks".
      if (Button_Alerts && Button_AlertsAndClocks) {
        Button_Alerts->SetText(Button_AlertsAndClocks->Text());
        Button_Alerts->SetSize(Button_AlertsAndClocks->Width(), Button_AlertsAndClocks->Height());
      }
      // Presentation and transition pages lose both their selector button and their tab, so
      // neither way leads to them. The next item, clock and service interval cards are missing
      // from this list because foldback is the one kind that shows them.
      for (TControl* C : std::initializer_list<TControl*>{
               Frame_AltOutEnabled, LayoutGrid_AlphaChannel, Layout_DefaultOptionsLogo, Frame_SongCopyright,
               Layout_ScriptureShowCompletePassage, Layout_ScriptureAbbreviateBookNames,
               Layout_ScriptureBreakOnNewVerse, Layout_ScriptureFlow, Layout_ScriptureMinFontSize,
               Button_Presentation, TabItem_Presentation, Button_Transition, TabItem_Transitions,
               Button_AlertsAndClocks, Frame_NurseryAlert})
        Hide(C);
      break;
  }
}

// Second stage of creation, run once by Create after the controls are loaded. It fixes the kind,
// finds the matching real output window, builds and trims the pages, and makes the sample alert.
// No theme is involved yet: the preview and the theme copies arrive with Init, which must follow
// before the pages have values to show.
void TFrame_Options::Construct(TkvOptionsType aFrameOptionsType) {
  BeginUpdate();
  // Ends the update batch when the scope is left, also when something below throws; otherwise the
  // frame would stay in its update state and not repaint.
  struct TEnd {
    TFrame_Options* F;
    ~TEnd() { F->EndUpdate(); }
  } End{this};
  FMsgHandle = TkvMsgHandler::CreateMethodHandle();
  FOptionType = aFrameOptionsType;
  FOptionPrefix = PrefixOf(aFrameOptionsType);
  if (IkvMain* Main = MainIntf()) {
    switch (FOptionType) {
      case fotLive: FFormOutput = Main->GetFormLiveOutput(); break;
      case fotAlt: FFormOutput = Main->GetFormAltOutput(); break;
      case fotFoldBack: FFormOutput = Main->GetFormFoldBackOutput(); break;
    }
    // The output window belongs to the main form and may be destroyed before this frame.
    // FreeNotification makes it report that to Notification, which then drops the pointer.
    // FFormOutput can also be null from the start, when there is no main interface or no such
    // window.
    if (FFormOutput) static_cast<TComponent*>(FFormOutput)->FreeNotification(this);
  }
  // The cards must exist before anything is hidden. In the opposite order HideForKind would find
  // no cards in the fields, and the ones made afterwards would all stay visible.
  MakeCards();
  HideForKind();
  // Section name of the output window settings, such as "Live_Output_Monitor" for the live kind.
  // Init reads the "Enabled" value from it.
  FOutputMonitorPrefix = FOptionPrefix + u"_Output_Monitor";

  FMessageAlerts = std::make_unique<TkvMessageAlerts>();
  FMessageAlerts->SetVisible(false);
  FMessageAlerts->AddMessageAlert(u"SAMPLE_MESSAGE", PlainTextToRTF(LoadResString(SSampleMessageAlert)), -1, nullptr);
  // Set after the sample has been added, so that adding it does not run MessageAlertsChanged while
  // the frame is still under construction.
  FMessageAlerts->SetPresentationOnChanged([this](TObject* S) { MessageAlertsChanged(S); });

  if (TabControl_Main) TabControl_Main->SetTabIndex(0);
  if (TabControl_Transitions) TabControl_Transitions->SetTabIndex(0);
  FillOutputLists();

  // The selector buttons of the three pages must not unselect each other.
  SetName(u"FrameOptions" + FOptionPrefix);
  for (TkvSpeedButton* B : {Button_General, Button_Song, Button_Scripture, Button_Presentation, Button_Transition,
                            Button_Alerts, Button_AlertsAndClocks})
    if (B) B->SetGroupName(Name());
}

// Forgets everything that points into the preview without freeing any of it, because the preview's
// show controllers own these objects. A new field that points into a preview theme or slide has to
// be added here too, or it would dangle once the preview is gone.
void TFrame_Options::ClearPreviewFields() {
  FPrevNurseryPresentation = FPrevNurseryGlobalTheme = nullptr;
  FPrevMessagePresentation = FPrevMessageGlobalTheme = nullptr;
  FPrevNurseryAlertElement = FPrevMessageAlertElement = nullptr;
  FPrevPresentation = FPrevGlobalTheme = nullptr;
  FPrevThemeSlide = nullptr;
  FPrevDefaultElement = FPrevSongElement = FPrevCopyrightElement = FPrevScriptureElement = nullptr;
  FPrevTitleElement = FPrevSubTitleElement = FPrevPresentationElement = FPrevTargetElement = nullptr;
  FPrevNextItemElement = FPrevClockElement = FPrevSIElement = nullptr;
  FPreviewSlide = nullptr;
}

// Keeps the frame from using windows that are destroyed before it. The component is in the middle
// of its destruction at this point, so it is only compared by address and none of its members are
// called.
void TFrame_Options::Notification(TComponent* AComponent, TOperation Operation) {
  TFrame::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FFramePreviewOutput) {
    // The copies live in the preview's show controllers.
    ClearPreviewFields();
    FFramePreviewOutput = nullptr;
  }
  if (AComponent == FFormOutput) {
    // The screen fields point into the output window's presentations and become invalid with it.
    // Live preview is switched off as well, since there is no longer a window to write to.
    ClearScreenFields();
    FScreenBlackSav = FScreenLogoSav = nullptr;
    FPreviewLiveOutput = false;
    FFormOutput = nullptr;
  }
}

// --- Init ---------------------------------------------------------------------------------------

TkvShowController* TFrame_Options::PreviewMain() const {
  TkvPresentationWin* W = FFramePreviewOutput ? FFramePreviewOutput->PresentationWin() : nullptr;
  return W ? W->ShowController() : nullptr;
}

TkvShowController* TFrame_Options::PreviewNursery() const {
  TkvPresentationWin* W = FFramePreviewOutput ? FFramePreviewOutput->PresentationWin() : nullptr;
  return W ? W->ShowControllerNursery() : nullptr;
}

TkvShowController* TFrame_Options::PreviewMessage() const {
  TkvPresentationWin* W = FFramePreviewOutput ? FFramePreviewOutput->PresentationWin() : nullptr;
  return W ? W->ShowControllerMessage() : nullptr;
}

// Layer 0 main, 1 nursery, 2 message of the real output window.
TkvShowController* TFrame_Options::OutputController(int32_t Layer) const {
  if (!FFormOutput || !FFormOutput->Frame_LiveOutput) return nullptr;
  TkvPresentationWin* W = FFormOutput->Frame_LiveOutput->PresentationWin();
  if (!W) return nullptr;
  switch (Layer) {
    case 1: return W->ShowControllerNursery();
    case 2: return W->ShowControllerMessage();
    default: return W->ShowController();
  }
}

// Gives Presentation its own copy of Source, so that edits on the options pages stay in the copy
// until SaveChanges writes them back. Presentation and Source must not be null; Replaced may be
// null when there is no earlier copy. The returned copy lives in the presentation's theme list,
// and callers keep plain pointers to it.
TkvPresentation* TFrame_Options::CopyThemeInto(TkvPresentation* Presentation, TkvPresentation* Source,
                                              TkvPresentation* Replaced) {
  // Under the presentation's lock from the old copy's removal to the re-link, so that a paint
  // never meets a slide linked to a freed theme.
  TkvLockScope<TkvPresentation> Lock(Presentation);
  // The owner test makes sure the old copy is deleted only if it sits in this presentation's theme
  // list. It is extracted before the delete, so the list is not left with a pointer to a freed
  // theme.
  if (Replaced && Replaced->Owner() == Presentation->Themes()) {
    Presentation->Themes()->ExtractPresentation(Replaced);
    delete Replaced;
  }
  TkvPresentation* Copy = Presentation->Themes()->CreatePresentation(Source->PresentationType());
  Copy->Assign(Source, true, false);
  Copy->SetForceStyles(true);
  Copy->ThemeContextChanged();
  // Slides may still refer to the theme that was just deleted. This call links them to the new
  // copy and has to happen before the lock is released.
  Presentation->FixThemeConnection(true);
  return Copy;
}

// Binds the page to a preview and to the themes being edited, and can be called again with others.
// It prepares the preview window, copies themes and presentations into it, looks up the elements
// that the pages edit, then loads the pages and refreshes the preview. NurseryTheme and
// MessageTheme may be null, in which case that layer gets no copy and its fields stay null. The
// result is false when the preview has no main controller or the theme copy lacks one of three
// required elements.
bool TFrame_Options::Init(TFrame_LiveOutput* FramePreviewOutput, TkvPresentation* GlobalTheme,
                          TkvPresentation* NurseryTheme, TkvPresentation* MessageTheme) {
  assert(FramePreviewOutput && GlobalTheme && "an options page needs its preview and its global theme");
  // The free notification moves along only when the preview frame really changes. A repeated call
  // with the same frame keeps the existing registration.
  if (FFramePreviewOutput != FramePreviewOutput) {
    if (FFramePreviewOutput) static_cast<TComponent*>(FFramePreviewOutput)->RemoveFreeNotification(this);
    static_cast<TComponent*>(FramePreviewOutput)->FreeNotification(this);
  }
  FFramePreviewOutput = FramePreviewOutput;
  // The callers' themes are remembered as targets for SaveChanges, so they have to stay alive as
  // long as the page can still be saved. From here on the page edits the copies.
  FMainGlobalTheme = GlobalTheme;
  FMainNurseryTheme = NurseryTheme;
  FMainMessageTheme = MessageTheme;
  FFramePreviewOutput->SetDisplayMode(dmPreviewTransition);
  FFramePreviewOutput->SetWantMessageLayer(true);
  FFramePreviewOutput->SetWantOptions(true);
  if (FOptionType != fotFoldBack) FFramePreviewOutput->SetWantNurseryLayer(true);
  // The window is created on the first call and reused afterwards, so these settings are made once
  // per preview frame.
  if (!FFramePreviewOutput->PresentationWin()) {
    FFramePreviewOutput->Init(dtMain, nullptr);
    if (TkvPresentationWin* W = FFramePreviewOutput->PresentationWin()) {
      // Marks the window with the output kind, so code that gets hold of just the window can tell
      // which options page it belongs to.
      W->SetTag(NativeInt(FOptionType));
      if (TkvPresentationsRenderer* R = W->Renderer()) R->SetEnabled(true);
      W->SetHitTest(false);
      W->SetShowMouse(true);
    }
  }
  for (TkvShowController* SC : {PreviewMain(), PreviewNursery(), PreviewMessage()})
    if (SC) SC->SetThemeEditor(false);
  TkvShowController* Main = PreviewMain();
  if (!Main) return false;

  // The real output's black and logo presentations, copied for the preview.
  FLiveLogoEnabled = false;
  if (FOptionType != fotFoldBack) {
    if (TkvShowController* Out = OutputController(0)) {
      if (TkvPresentation* Black = Out->BlackPresentation()) {
        TkvPresentation* Copy = Main->CreatePresentation(Black->PresentationType());
        // The preview works with copies, so running it to black or logo does not touch the
        // presentations the audience window is using.
        Copy->Assign(Black, true, false);
        Main->SetBlackPresentation(Copy);
      }
      if (TkvPresentation* Logo = Out->LogoPresentation()) {
        TkvPresentation* Copy = Main->CreatePresentation(Logo->PresentationType());
        Copy->Assign(Logo, true, false);
        Main->SetLogoPresentation(Copy);
        FLiveLogoEnabled = true;
      }
    }
  }

  // The alert layers: a copy of the given theme in the theme list of each layer's presentation
  // (in place of the copy an earlier Init made).
  TkvPresentation* OldNurseryCopy = FPrevNurseryGlobalTheme;
  TkvPresentation* OldMessageCopy = FPrevMessageGlobalTheme;
  FPrevNurseryPresentation = FPrevNurseryGlobalTheme = nullptr;
  FPrevNurseryAlertElement = nullptr;
  if (TkvShowController* SC = PreviewNursery(); SC && NurseryTheme) {
    FPrevNurseryPresentation = SC->GetPresentation(0);
    if (FPrevNurseryPresentation) {
      FPrevNurseryGlobalTheme = CopyThemeInto(FPrevNurseryPresentation, NurseryTheme, OldNurseryCopy);
      // A nursery presentation without slides is left alone, since there would be no first slide
      // to show.
      if (FPrevNurseryPresentation->SlideCount() > 0)
        SC->GoLive(lsNextPresentation, FPrevNurseryPresentation->Slides(0), false, true);
      FPrevNurseryAlertElement = FirstSlideElement(FPrevNurseryGlobalTheme, u"NURSERY_ALERT");
    }
  }
  FPrevMessagePresentation = FPrevMessageGlobalTheme = nullptr;
  FPrevMessageAlertElement = nullptr;
  if (TkvShowController* SC = PreviewMessage(); SC && MessageTheme) {
    FPrevMessagePresentation = SC->GetPresentation(0);
    if (FPrevMessagePresentation) {
      FPrevMessageGlobalTheme = CopyThemeInto(FPrevMessagePresentation, MessageTheme, OldMessageCopy);
      FPrevMessageAlertElement = FirstSlideElement(FPrevMessageGlobalTheme, u"MESSAGE_ALERT");
    }
  }

  // The sample presentation of the kind with its copy of the global theme.
  if (FPrevPresentation) {
    if (TkvPresentationList* L = Main->PresentationList()) L->ExtractPresentation(FPrevPresentation);
    delete FPrevPresentation;
    FPrevPresentation = nullptr;
    FPreviewSlide = nullptr;
  }
  switch (FOptionType) {
    case fotFoldBack: FPrevPresentation = TlmFoldBackOptionsTheme::Create(Main); break;
    case fotLive: FPrevPresentation = TlmLiveOptionsTheme::Create(Main); break;
    case fotAlt: FPrevPresentation = TlmAltOptionsTheme::Create(Main); break;
  }
  // No theme to replace is passed: the sample presentation has just been created, and the earlier
  // copy belonged to the one deleted above.
  FPrevGlobalTheme = CopyThemeInto(FPrevPresentation, GlobalTheme, nullptr);
  // From here to the last lookup the fields point into the preview's theme copy. They have to be
  // looked up again after each copy, as the elements of an earlier copy are gone. A theme without
  // a given slide or element yields null, which is normal for the foldback elements in other kinds
  // of theme.
  FPrevThemeSlide = FPrevGlobalTheme->FindSlideByUID(u"MASTER");
  FPrevDefaultElement = ElementOf(FPrevGlobalTheme, u"MASTER", u"CONTENT");
  FPrevSongElement = ElementOf(FPrevGlobalTheme, u"SONG", u"CONTENT_SONG");
  FPrevCopyrightElement = ElementOf(FPrevGlobalTheme, u"SONG", u"COPYRIGHT");
  FPrevScriptureElement = ElementOf(FPrevGlobalTheme, u"SCRIPTURE", u"CONTENT_SCRIPTURE");
  FPrevTitleElement = ElementOf(FPrevGlobalTheme, u"PRESENTATION", u"TITLE");
  FPrevSubTitleElement = ElementOf(FPrevGlobalTheme, u"PRESENTATION", u"SUBTITLE");
  FPrevPresentationElement = ElementOf(FPrevGlobalTheme, u"PRESENTATION", u"CONTENT_PRESENTATION");
  FPrevTargetElement = ElementOf(FPrevGlobalTheme, u"PRESENTATION", u"FOLDBACK_TARGET");
  FPrevNextItemElement = ElementOf(FPrevGlobalTheme, u"MASTER", u"NEXT_SLIDE");
  FPrevClockElement = ElementOf(FPrevGlobalTheme, u"MASTER", u"FOLDBACK_CLOCK");
  FPrevSIElement = ElementOf(FPrevGlobalTheme, u"MASTER", u"FOLDBACK_SI");
  if (!FPrevDefaultElement || !FPrevSongElement || !FPrevScriptureElement) return false;

  if (FOptionType != fotFoldBack && FPrevNurseryPresentation && FPrevNurseryPresentation->SlideCount() > 0)
    PreviewNursery()->GoLive(lsNextPresentation, FPrevNurseryPresentation->Slides(0), false, true);
  if (FPrevMessagePresentation && FPrevMessagePresentation->SlideCount() > 0)
    PreviewMessage()->GoLive(lsNextPresentation, FPrevMessagePresentation->Slides(0), false, true);

  {
    const TkvPropertySet* Set = FPrevGlobalTheme->GetGlobalStylePropertySet(u"C", FOutputMonitorPrefix);
    // Written straight to the field. SetOutputEnabled would run the page loaders and apply the
    // output window, which is too early at this point and not wanted for a value that is merely
    // being read. A missing property set or a missing value counts as disabled.
    FOutputEnabled = Set && ReadSettingBool(*Set, u"Enabled", false);
  }
  LoadClockFormats();
  RunPageLoaders();
  UpdatePreview();
  UpdateCopyrightInfo();
  UpdateSampleNurseryAlert();
  UpdateSampleMessageAlerts();
  CopyrightFontChanged(FPrevCopyrightElement);
  // Without a logo presentation in the real output there is nothing to preview for this transition
  // type, so its button and tab cannot be chosen.
  if (Button_TranLogo) Button_TranLogo->SetEnabled(FLiveLogoEnabled);
  if (TabItemLogoSlide) TabItemLogoSlide->SetEnabled(FLiveLogoEnabled);
  return true;
}

// --- Saving -------------------------------------------------------------------------------------

void TFrame_Options::SaveChanges() {
  const std::pair<TkvPresentation*, TkvPresentation*> Pairs[] = {{FMainGlobalTheme, FPrevGlobalTheme},
                                                                 {FMainNurseryTheme, FPrevNurseryGlobalTheme},
                                                                 {FMainMessageTheme, FPrevMessageGlobalTheme}};
  for (const auto& [Target, Copy] : Pairs) {
    // A pair is skipped when its theme was not given to Init or its layer has no copy, as with a
    // page that has no nursery layer. The other themes are still saved.
    if (!Target || !Copy) continue;
    Target->Assign(Copy, true, false);
    // The content has been replaced, so the theme gets a fresh revision id; whoever compares ids
    // can see that it differs from the state seen before. The id changes even if the user edited
    // nothing.
    Target->SetRevUID(NewGUIDString());
  }
  // With live preview on, the output window has been following the edits already and this step is
  // left out.
  if (!FPreviewLiveOutput) {
    // The real output window takes the confirmed output settings as a live preview would.
    FPreviewLiveOutput = true;
    // The flag is raised just for the one call below. The guard lowers it again even if that call
    // throws; otherwise later edits on the page would go to the real output as though live preview
    // had been chosen.
    struct TClear {
      bool& Flag;
      ~TClear() { Flag = false; }
    } Clear{FPreviewLiveOutput};
    ApplyOutputWindow(FPrevGlobalTheme);
  }
}

// --- Active page and preview context ------------------------------------------------------------

bool TFrame_Options::IsActiveTab() {
  IkvFormOptions* W = ActiveOptionsForm();
  if (!W) return false;
  const int32_t Tab = W->GetActiveTab();
  switch (FOptionType) {
    case fotLive: return Tab < 100;
    case fotAlt: return Tab >= 100 && Tab <= 199;
    case fotFoldBack: return Tab >= 200 && Tab <= 299;
  }
  return false;
}

// Translates the open tab into the kind of sample the preview should show. The general, song and
// alerts pages have no sample of their own and fall back to the song. The foldback kind does so
// for the presentation page as well, which it keeps hidden.
TkvPreviewContext TFrame_Options::PreviewContext() const {
  TTabItem* Active = TabControl_Main ? TabControl_Main->ActiveTab() : nullptr;
  if (!Active) return pcSong;
  if (Active == TabItem_Scripture) return pcScripture;
  if (Active == TabItem_Presentation && FOptionType != fotFoldBack) return pcPresentation;
  if (Active == TabItem_Transitions) return pcTransition;
  return pcSong;
}

// The dialog's switch counts for the live kind alone; the alternate and foldback pages answer
// false whatever its state.
bool TFrame_Options::ShowDefaultPreview() {
  IkvFormOptions* W = ActiveOptionsForm();
  return W && W->GetShowDefaultPreview() && FOptionType == fotLive;
}

void TFrame_Options::SetOutputEnabled(bool Value) {
  // Ends the call when nothing changes. This also stops a loop: a loader that sets a check box can
  // cause a change event that comes back here with the value already stored.
  if (Value == FOutputEnabled) return;
  // Stored before the loaders run, so that they see the new state when they set up their controls.
  FOutputEnabled = Value;
  RunPageLoaders();
  ApplyOutputWindow(FPrevGlobalTheme);
}

// --- Page loaders -------------------------------------------------------------------------------

void TFrame_Options::RunPageLoaders() {
  LoadOutputPage();
  LoadSongPage();
  LoadScripturePage();
  LoadPresentationPage();
  LoadTransitionPage();
  LoadAlertsPage();
}

// --- Page selection -----------------------------------------------------------------------------

void TFrame_Options::Button_Select(TObject* Sender) {
  auto* B = dynamic_cast<TkvSpeedButton*>(Sender);
  if (!B || !TabControl_Main) return;
  // The transition page has a second row of tabs. Its current type is selected again before the
  // page opens, so that the page appears with the type it showed last.
  if (B == Button_Transition && TabControl_Transitions) SelectTransitionType(TabControl_Transitions->TabIndex());
  TabControl_Main->SetTabIndex(int32_t(B->Tag()));
  if (IkvFormOptions* W = ActiveOptionsForm()) W->UpdatePreview();
}

// Keeps the selector in step when the tab is changed by code rather than by a button. It relies on
// the same agreement between Tag and tab index as Button_Select.
void TFrame_Options::TabControl_MainChange(TObject*) {
  if (Layout_Selector && TabControl_Main) PressButtonByTag(Layout_Selector, TabControl_Main->TabIndex());
}

// Sets the starting state of the page once, at the first paint: the general page and the slide
// transition are selected and the scroll boxes start at the top. Later paints go straight to the
// base class, so the user's selection and scroll position are kept.
void TFrame_Options::PrepareForPaint() {
  if (!FInitialState) {
    // Set before the buttons are selected. Selecting them runs their handlers, and a paint caused
    // by those must not enter this block a second time.
    FInitialState = true;
    if (Button_General) Button_General->SetIsSelected(true);
    if (Button_TranSlide) Button_TranSlide->SetIsSelected(true);
    for (TkvScrollBox* Box : {ScrollBox_General, ScrollBox_Song, ScrollBox_Scripture, ScrollBox_Presentation,
                              ScrollBox_Alerts})
      if (Box) Box->ResetToTop();
  }
  TFrame::PrepareForPaint();
}

// --- Write paths --------------------------------------------------------------------------------

TkvShowController* TFrame_Options::ControllerOf(TkvPresentation* P) {
  return P ? dynamic_cast<TkvShowController*>(P->ShowController()) : nullptr;
}

// Renderer, controller, controller batch, presentation batch.
void TFrame_Options::LockPresentation(TkvPresentation* P) {
  TkvShowController* SC = ControllerOf(P);
  if (SC) {
    if (TkvPresentationsRenderer* R = SC->Renderer()) R->Lock();
    SC->Lock();
    SC->BeginUpdate();
  }
  P->BeginUpdate();
}

// Undoes LockPresentation in exactly the reverse order, so the collected changes are delivered
// while the renderer is still locked and no half-changed state is drawn. The controller is looked
// up anew, so the presentation must not move to another one between the two calls.
void TFrame_Options::UnLockPresentation(TkvPresentation* P) {
  TkvShowController* SC = ControllerOf(P);
  P->EndUpdate();
  if (SC) {
    SC->EndUpdate();
    SC->UnLock();
    if (TkvPresentationsRenderer* R = SC->Renderer()) R->UnLock();
  }
}

// Locks the preview copy first and the real output's theme second; either one may be absent. The
// theme pointers must not change until UnLockPresentations has run, because it reads the same
// fields to decide what to release.
void TFrame_Options::LockPresentations() {
  if (FPrevGlobalTheme) LockPresentation(FPrevGlobalTheme);
  if (FScreenGlobalTheme) LockPresentation(FScreenGlobalTheme);
}

void TFrame_Options::UnLockPresentations() {
  if (FScreenGlobalTheme) UnLockPresentation(FScreenGlobalTheme);
  if (FPrevGlobalTheme) UnLockPresentation(FPrevGlobalTheme);
}

// Locks whole windows, where LockPresentations locks themes. The real output window is included
// only during live preview, so FPreviewLiveOutput and both window pointers must have the same
// values when UnLockPresentationWin is called. Otherwise a window would stay locked or be unlocked
// without having been locked.
void TFrame_Options::LockPresentationWin() {
  if (TkvPresentationWin* W = FFramePreviewOutput ? FFramePreviewOutput->PresentationWin() : nullptr) W->Lock();
  if (FFramePreviewOutput) FFramePreviewOutput->BeginUpdate();
  if (FPreviewLiveOutput && FFormOutput && FFormOutput->Frame_LiveOutput) {
    if (TkvPresentationWin* W = FFormOutput->Frame_LiveOutput->PresentationWin()) {
      W->Lock();
      W->BeginUpdate();
    }
  }
}

void TFrame_Options::UnLockPresentationWin() {
  if (FPreviewLiveOutput && FFormOutput && FFormOutput->Frame_LiveOutput) {
    if (TkvPresentationWin* W = FFormOutput->Frame_LiveOutput->PresentationWin()) {
      W->EndUpdate();
      W->UnLock();
    }
  }
  if (FFramePreviewOutput) FFramePreviewOutput->EndUpdate();
  if (TkvPresentationWin* W = FFramePreviewOutput ? FFramePreviewOutput->PresentationWin() : nullptr) W->UnLock();
}

// Holds back the preview's output while several changes are made. Calls can be nested: the counter
// lets just the outermost one lock the renderer, and inner calls return false without touching it.
// The caller passes the returned value, the renderer's earlier output lock state, to its own
// UnLockPreviewOutput.
bool TFrame_Options::LockPreviewOutput() {
  if (FLockPreviewOutputCount.fetch_add(1) != 0) return false;
  TkvPresentationWin* W = FFramePreviewOutput ? FFramePreviewOutput->PresentationWin() : nullptr;
  TkvPresentationsRenderer* R = W ? W->Renderer() : nullptr;
  bool Saved = false;
  if (R) {
    R->Lock();
    // Read before it is overwritten, so an output lock that someone else had set is still in place
    // after the matching unlock instead of being switched off.
    Saved = R->LockOutput();
    R->SetLockOutput(true);
  }
  if (W) W->BeginUpdate();
  return Saved;
}

// Must be called once per LockPreviewOutput, in reverse order of the locks. With two nested pairs
// the counter goes 1, 2, 1, 0: the inner unlock sees 2 and returns, ignoring its argument, and the
// outer one sees 1 and restores the state that the outer lock had saved.
void TFrame_Options::UnLockPreviewOutput(bool SavedLockOutput) {
  const int64_t Was = FLockPreviewOutputCount.fetch_sub(1);
  assert(Was > 0 && "UnLockPreviewOutput without LockPreviewOutput");
  if (Was != 1) return;
  TkvPresentationWin* W = FFramePreviewOutput ? FFramePreviewOutput->PresentationWin() : nullptr;
  TkvPresentationsRenderer* R = W ? W->Renderer() : nullptr;
  // The window's batch ends while the output is still held back. The output state is restored
  // next, and the renderer lock is released last.
  if (W) W->EndUpdate();
  if (R) {
    R->SetLockOutput(SavedLockOutput);
    R->UnLock();
  }
}

// Writes one value to the preview copy and, when given, to the theme of the real output. The
// result is that of the preview copy; the screen theme's result counts only if there is no preview
// copy, and with neither the answer is false. No lock is taken here, so that a caller can put
// several writes under one lock.
bool TFrame_Options::SetGlobalStylePropertyValue(TkvPresentation* aPrevTheme, TkvPresentation* aScreenTheme,
                                                 const String& Group, const String& Section,
                                                 const String& FieldName, TkvFieldType FieldType,
                                                 const Variant& Value) {
  bool Result = false;
  if (aPrevTheme) Result = aPrevTheme->SetGlobalStylePropertyValue(Group, Section, FieldName, FieldType, Value);
  if (aScreenTheme) {
    const bool R = aScreenTheme->SetGlobalStylePropertyValue(Group, Section, FieldName, FieldType, Value);
    if (!aPrevTheme) Result = R;
  }
  return Result;
}

bool TFrame_Options::SetGlobalStylePropertyValue(const String& Group, const String& Section, const String& FieldName,
                                                 TkvFieldType FieldType, const Variant& Value) {
  return SetGlobalStylePropertyValue(FPrevGlobalTheme, FScreenGlobalTheme, Group, Section, FieldName, FieldType,
                                     Value);
}

// Writes a value of group "P" under the locks of both themes, so callers need no lock of their own
// for a single change. The output settings that Init reads are in group "C" and do not go through
// this method.
bool TFrame_Options::SetProfileStylePropertyValue(const String& Section, const String& FieldName,
                                                  TkvFieldType FieldType, const Variant& Value) {
  LockPresentations();
  // Releases the themes on every way out, including an exception from the write. The result is
  // computed before the guard runs, so the whole write takes place under the locks.
  struct TUnlock {
    TFrame_Options* F;
    ~TUnlock() { F->UnLockPresentations(); }
  } Unlock{this};
  return SetGlobalStylePropertyValue(u"P", Section, FieldName, FieldType, Value);
}

// A changed style value alone does not rebuild text that was already laid out. The element is
// marked as changed and its text styles are discarded, so the next paint uses the new value. Null
// is accepted and ignored.
void TFrame_Options::RefreshElement(TkvSlideElement* Element) {
  if (!Element) return;
  Element->Changed();
  Element->InvalidateTextStyles();
}

// Scope lock for the presentations that own the two elements, which need not be the global themes
// that LockPresentations covers. The presentations are stored at construction, so the destructor
// releases the same ones even if an element moves in the meantime. Preview comes before screen,
// the order used by LockPresentations.
TFrame_Options::TOwnersLock::TOwnersLock(TkvSlideElement* Prev, TkvSlideElement* Screen)
    : FPrev(Prev ? Prev->Presentation() : nullptr), FScreen(Screen ? Screen->Presentation() : nullptr) {
  if (FPrev) LockPresentation(FPrev);
  try {
    if (FScreen) LockPresentation(FScreen);
  } catch (...) {
    // A destructor does not run for an object whose constructor threw. The lock already taken on
    // the preview side therefore has to be released here by hand before the exception goes on.
    if (FPrev) UnLockPresentation(FPrev);
    throw;
  }
}

TFrame_Options::TOwnersLock::~TOwnersLock() {
  if (FScreen) UnLockPresentation(FScreen);
  if (FPrev) UnLockPresentation(FPrev);
}

// Sets one style value on an element in the preview and on its counterpart on the real output,
// then refreshes both, all under the locks of their presentations. Either element may be null. The
// result speaks for the preview element alone, so it is false when only a screen element was
// given.
bool TFrame_Options::SetElementStyleValue(TkvSlideElement* aPrevElement, TkvSlideElement* aScreenElement,
                                          const String& Section, const String& FieldName, TkvFieldType FieldType,
                                          const Variant& Value) {
  const TOwnersLock Owners(aPrevElement, aScreenElement);
  bool Result = false;
  if (aPrevElement) {
    Result = aPrevElement->SetStylePropertyValue(Section, FieldName, FieldType, Value);
    RefreshElement(aPrevElement);
  }
  if (aScreenElement) {
    aScreenElement->SetStylePropertyValue(Section, FieldName, FieldType, Value);
    RefreshElement(aScreenElement);
  }
  return Result;
}

// Numbered text styles are stored as sections of their own, so style 2 is written to the section
// "Text_Style_2". Locking and refreshing are left to SetElementStyleValue.
bool TFrame_Options::SetElementTextStyleValue(TkvSlideElement* aPrevElement, TkvSlideElement* aScreenElement,
                                              int32_t StyleNo, const String& FieldName, TkvFieldType FieldType,
                                              const Variant& Value) {
  return SetElementStyleValue(aPrevElement, aScreenElement, u"Text_Style_" + IntToStr(StyleNo), FieldName, FieldType,
                              Value);
}

// Recomputes a font size that is defined relative to another style, and has to be called after the
// source size or the factor changes. With a source size of 60 and a relative size of 0.5 the
// target style gets 30. Both inputs come from the preview element, and the result goes to both
// elements, so preview and output cannot drift apart. Without a preview element nothing is
// written.
void TFrame_Options::UpdateRelativeFontSize(TkvSlideElement* aPrevElement, TkvSlideElement* aScreenElement,
                                            int32_t SourceStyle, int32_t TargetStyle) {
  if (!aPrevElement) return;
  const double Size =
      NumberOf(aPrevElement->GetStylePropertyValue(u"Text_Style_" + IntToStr(SourceStyle), u"Font_Size"));
  const double Relative =
      NumberOf(aPrevElement->GetStylePropertyValue(u"Text_Style_" + IntToStr(TargetStyle), u"Font_Relative_Size"));
  SetElementTextStyleValue(aPrevElement, aScreenElement, TargetStyle, u"Font_Size", dtNumeric, Size * Relative);
}

// --- Registration -------------------------------------------------------------------------------

void RegisterLMframeOptionsClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the work begins, so a registration function that leads back here returns at once
  // instead of recursing.
  Done = true;
  LmrRegisterStreams_app_startup();
  RegisterFmxLayoutsClasses();
  RegisterFmxTabControlClasses();
  RegisterKVButtonClasses();
  RegisterKVScrollBoxClasses();
  RegisterLMframeInspectorCardClasses();
  RegisterClass<TFrame_Options>(u"TFrame_Options");

  // Classes of the General (output) page.
  RegisterKVCheckBoxClasses();
  RegisterKVComboBoxClasses();
  RegisterKVSpinBoxClasses();
  RegisterKVLabelCtrlClasses();

  // Classes of the Song page.
  RegisterKVCheckBoxClasses();
  RegisterKVEditClasses();
  RegisterKVLabelCtrlClasses();

  // Classes of the Scripture page.
  TFrame_Options::RegisterScripturePageClasses();

  // Classes of the Presentations and Transitions pages.
  TFrame_Options::RegisterPresentationAndTransitionClasses();

  // Classes of the Alerts and Clocks page.
  RegisterKVCheckBoxClasses();
  RegisterKVColorComboClasses();
  RegisterKVComboBoxClasses();
  RegisterKVEditClasses();
  RegisterKVLabelCtrlClasses();
  RegisterKVLayoutsClasses();
  RegisterKVSpinBoxClasses();
  RegisterKVTimeEditClasses();
  RegisterKVTrackBarClasses();
}
