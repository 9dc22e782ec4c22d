/*
 * Builds and runs the options window, joining the controls streamed from its form to three output
 * pages, two list frames and a table of advanced settings. Create streams the form, during which
 * Loaded finds the controls and hooks their events, and Construct then adds the pages and cards.
 * Init must hand over the themes before the settings mean anything, because the advanced values
 * are read from the live page's preview theme. Writes go the other way, through
 * SetGlobalStylePropertyValue to all three pages under a presentation lock, and are kept when OK
 * makes the pages save. The live preview has its own path, with a flag recording whether this
 * window was the one that turned the live output on.
 */
#include "LMform.Options.FMX.h"

#include <initializer_list>
#include <memory>

#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "FMX.TabControl.h"
#include "KV.Forms.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.ScrollBox.FMX.h"
#include "LM.Options.h"
#include "LM.Presentations.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMform.FontFallbacks.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMform.LumorasceneMain.FMX.h"
#include "LMform.SuperFonts.FMX.h"
#include "LMframe.InspectorCard.FMX.h"
#include "LMframe.LabelInfoList.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "LMframe.Options.FMX.h"
#include "LMframe.ServiceIntervalList.FMX.h"
#include "LmrStreams_app_startup.h"
#include "mainIntf.h"

namespace {

constexpr const char16_t* cWindowName = u"Options_Window";
// The box the preview has to fit into; SetPreviewAspect pads whatever part of these 160 by 120
// units the output's shape leaves over.
constexpr float cPreviewWidth = 160;
constexpr float cPreviewHeight = 120;
constexpr int32_t cAdvancedPage = 6;

// Gives null both when no component has that name and when it is of another class, since
// dynamic_cast passes null through. A control left out of the form therefore shows up as a null
// field, which is why later code tests fields before using them. Owner itself must not be null.
template <class T>
T* Find(TComponent* Owner, const String& Name) {
  return dynamic_cast<T*>(Owner->FindComponent(Name));
}

// Reads a setting as a yes or no without ever failing on its content: an empty variant, or one
// whose conversion raises an Exception, counts as false.
bool VarBool(const Variant& V) {
  try {
    return !VarIsEmpty(V) && V.AsBoolean();
  } catch (const Exception&) {
    return false;
  }
}

// The text counterpart of VarBool: an empty variant or a failed conversion gives an empty string,
// so a malformed setting cannot stop the page from loading.
String VarText(const Variant& V) {
  try {
    return VarIsEmpty(V) ? String() : V.AsString();
  } catch (const Exception&) {
    return String();
  }
}

// A check box of the Advanced page and the setting it stands for.
struct TAdvancedSetting {
  // A pointer to member rather than to an object, so the table can be a compile-time constant
  // before a window exists; this->*A.Box picks the actual box of one window.
  TkvCheckBox* TForm_Options::*Box;
  const char16_t* Group;
  const char16_t* Section;
  const char16_t* Key;
};

// One row serves three places: Loaded hooks the box's event, LoadAdvancedPage reads the setting
// into the box, and AdvancedCheckBoxChange writes it back. Ticking CheckBox_EnableRemoteControl,
// for example, writes true to group RC, section Settings, key Enabled. A new row also needs its
// field filled in Loaded before the loop there, or the null box is skipped.
constexpr TAdvancedSetting cAdvancedSettings[] = {
    {&TForm_Options::CheckBox_AdvancedAutoAdvance, u"U", u"User_Settings", u"Advance_Schedule_Automatically"},
    {&TForm_Options::CheckBox_AdvancedShowLive, u"U", u"User_Settings", u"Show_Live_On_Startup"},
    {&TForm_Options::CheckBox_AdvancedPreventDVDSpinDown, u"C", u"Computer_Settings", u"Prevent_DVD_Spindown"},
    {&TForm_Options::CheckBox_AdvancedScheduleFilePackFiles, u"C", u"Computer_Settings", u"Default_Pack_Files"},
    {&TForm_Options::CheckBox_EnableRemoteControl, u"RC", u"Settings", u"Enabled"},
};

// Streaming a form looks component classes up by their registered names, so this has to run before
// the form is created. The static flag makes the second and later windows skip it.
void RegisterClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  LmrRegisterStreams_app_startup();
  RegisterKVformBaseButtonsClasses();
  RegisterFmxLayoutsClasses();
  RegisterFmxObjectsClasses();
  RegisterFmxTabControlClasses();
  RegisterKVButtonClasses();
  RegisterKVCheckBoxClasses();
  RegisterKVEditClasses();
  RegisterKVLabelCtrlClasses();
  RegisterKVScrollBoxClasses();
  RegisterLMOutputWindowClasses();
  RegisterLMframeInspectorCardClasses();
  RegisterClass<TForm_Options>(u"TForm_Options");
}

}  // namespace

TForm_Options* TForm_Options::Create(TComponent* AOwner) {
  RegisterClasses();
  auto* W = TCommonCustomForm::Create<TForm_Options>(AOwner);
  // Has to follow the streaming, because Construct uses the tab items and preview frames that
  // Loaded looks up.
  W->Construct();
  return W;
}

// Undoes the registration made at the start of Construct. Passing this tells the callee which
// window is going away.
TForm_Options::~TForm_Options() { ClearActiveOptionsForm(this); }

// Turns the streamed components into typed fields by name, so renaming a control in the form
// without changing the string here leaves its field null and its event unhooked. The lookups must
// come before the hooking below, which tests those same fields.
void TForm_Options::Loaded() {
  TForm_BaseButtons::Loaded();
  Panel_Menu = Find<TLayout>(this, u"Panel_Menu");
  Button_Live = Find<TkvSpeedButton>(this, u"Button_Live");
  Button_AltOut = Find<TkvSpeedButton>(this, u"Button_AltOut");
  Button_Foldback = Find<TkvSpeedButton>(this, u"Button_Foldback");
  Button_ServiceIntervals = Find<TkvSpeedButton>(this, u"Button_ServiceIntervals");
  Button_Labels = Find<TkvSpeedButton>(this, u"Button_Labels");
  Button_Advanced = Find<TkvSpeedButton>(this, u"Button_Advanced");
  Panel_PreviewAspect = Find<TLayout>(this, u"Panel_PreviewAspect");
  Rectangle_PreviewAspect = Find<TRectangle>(this, u"Rectangle_PreviewAspect");
  Frame_PreviewLive = Find<TFrame_LiveOutput>(this, u"Frame_PreviewLive");
  Frame_PreviewAltOut = Find<TFrame_LiveOutput>(this, u"Frame_PreviewAltOut");
  Frame_PreviewFoldback = Find<TFrame_LiveOutput>(this, u"Frame_PreviewFoldback");
  TabControl_Options = Find<TTabControl>(this, u"TabControl_Options");
  TabItem_Live = Find<TTabItem>(this, u"TabItem_Live");
  TabItem_Alt = Find<TTabItem>(this, u"TabItem_Alt");
  TabItem_FoldBack = Find<TTabItem>(this, u"TabItem_FoldBack");
  TabItem_ServiceIntervals = Find<TTabItem>(this, u"TabItem_ServiceIntervals");
  TabItem_Labels = Find<TTabItem>(this, u"TabItem_Labels");
  TabItem_Advanced = Find<TTabItem>(this, u"TabItem_Advanced");
  Button_AddServiceInterval = Find<TkvButton>(this, u"Button_AddServiceInterval");
  Button_AddLabel = Find<TkvButton>(this, u"Button_AddLabel");
  ScrollBox_Advanced = Find<TkvScrollBox>(this, u"ScrollBox_Advanced");
  CheckBox_AdvancedAutoAdvance = Find<TkvCheckBox>(this, u"CheckBox_AdvancedAutoAdvance");
  CheckBox_AdvancedShowLive = Find<TkvCheckBox>(this, u"CheckBox_AdvancedShowLive");
  CheckBox_AdvancedPreventDVDSpinDown = Find<TkvCheckBox>(this, u"CheckBox_AdvancedPreventDVDSpinDown");
  Button_FontFallbacksOptions = Find<TkvButton>(this, u"Button_FontFallbacksOptions");
  Button_Superfonts = Find<TkvButton>(this, u"Button_Superfonts");
  CheckBox_AdvancedScheduleFilePackFiles = Find<TkvCheckBox>(this, u"CheckBox_AdvancedScheduleFilePackFiles");
  CheckBox_EnableRemoteControl = Find<TkvCheckBox>(this, u"CheckBox_EnableRemoteControl");
  Layout_RemoteControlName = Find<TLayout>(this, u"Layout_RemoteControlName");
  Edit_RemoteControlName = Find<TkvEdit>(this, u"Edit_RemoteControlName");
  Button_OK = Find<TkvButton>(this, u"Button_OK");
  Button_Cancel = Find<TkvButton>(this, u"Button_Cancel");
  CheckBox_Preview = Find<TkvCheckBox>(this, u"CheckBox_Preview");

  // All six menu buttons share one handler, which tells them apart by their Tag.
  for (TkvSpeedButton* B :
       {Button_Live, Button_AltOut, Button_Foldback, Button_ServiceIntervals, Button_Labels, Button_Advanced})
    if (B) B->OnClick = [this](TObject* S) { Button_MenuClick(S); };
  if (TabControl_Options) TabControl_Options->OnChange = [this](TObject* S) { TabControl_OptionsChange(S); };
  if (Button_OK) Button_OK->OnClick = [this](TObject* S) { Button_OKClick(S); };
  if (CheckBox_Preview) CheckBox_Preview->OnChange = [this](TObject* S) { CheckBox_PreviewChange(S); };
  // Every advanced box gets the same handler; it finds the matching row again by comparing the
  // sender with each row's box.
  for (const TAdvancedSetting& A : cAdvancedSettings)
    if (TkvCheckBox* Box = this->*A.Box) Box->OnChange = [this](TObject* S) { AdvancedCheckBoxChange(S); };
  if (Edit_RemoteControlName)
    Edit_RemoteControlName->OnChangeTracking = [this](TObject* S) { Edit_RemoteControlNameChangeTracking(S); };
  if (Button_FontFallbacksOptions)
    Button_FontFallbacksOptions->OnClick = [this](TObject* S) { Button_FontFallbacksOptionsClick(S); };
  if (Button_Superfonts) Button_Superfonts->OnClick = [this](TObject* S) { Button_SuperfontsClick(S); };
}

void TForm_Options::Construct() {
  SetActiveOptionsForm(this);
  // The stored position is applied before the size limits below, so a stored width does not
  // survive: the window is set to 716 in any case.
  if (TlmOptions* O = GetOptions()) O->LoadWinPos(cWindowName, this, false);
  BeginUpdate();
  // Equal minimum and maximum fix the width at 716, while the height can grow from 470 upwards.
  Constraints()->SetMinWidth(716);
  Constraints()->SetMaxWidth(716);
  Constraints()->SetMinHeight(470);
  SetWidth(716);
  // Ties each page field to its output type and the tab it sits on, so the three pages are built
  // by the same steps. The tab items are copied from the fields here, so they must already have
  // been found.
  const struct {
    TFrame_Options* TForm_Options::*Field;
    TkvOptionsType Type;
    TTabItem* Page;
  } Pages[] = {{&TForm_Options::FFrameLiveOptions, fotLive, TabItem_Live},
               {&TForm_Options::FFrameAltOptions, fotAlt, TabItem_Alt},
               {&TForm_Options::FFrameFoldBackOptions, fotFoldBack, TabItem_FoldBack}};
  for (const auto& P : Pages) {
    // The window is passed as owner, and the field keeps only a plain pointer for later calls.
    TFrame_Options* F = TFrame_Options::Create(this, P.Type);
    F->SetParent(P.Page);
    F->SetAlign(TAlignLayout::Client);
    this->*P.Field = F;
  }
  MakeCards();
  // No preview frame shows until ShowPreview picks one, so the three never appear on top of each
  // other while the window is being built.
  for (TFrame_LiveOutput* F : {Frame_PreviewLive, Frame_PreviewAltOut, Frame_PreviewFoldback})
    if (F) F->SetVisible(false);
  if (TabControl_Options) TabControl_Options->SetTabIndex(0);
  EndUpdate();
}

void TForm_Options::MakeCards() {
  // The list frames fill their cards.
  auto* IntervalsPlace = Find<TLayout>(this, u"Layout_CardServiceIntervals");
  auto* LabelsPlace = Find<TLayout>(this, u"Layout_CardLabels");
  // Without its layout the list frame is not created and its field stays null; the add button and
  // SaveLists both test for that.
  if (IntervalsPlace) {
    Frame_ServiceIntervalList = new TFrame_ServiceIntervalList(this);
    Frame_ServiceIntervalList->SetName(u"Frame_ServiceIntervalList");
    Frame_ServiceIntervalList->SetParent(IntervalsPlace);
    Frame_ServiceIntervalList->SetAlign(TAlignLayout::Client);
  }
  if (LabelsPlace) {
    Frame_LabelInfoList = TFrame_LabelInfoList::Create(this);
    Frame_LabelInfoList->SetName(u"Frame_LabelInfoList");
    Frame_LabelInfoList->SetParent(LabelsPlace);
    Frame_LabelInfoList->SetAlign(TAlignLayout::Client);
  }
  if (Button_AddServiceInterval)
    Button_AddServiceInterval->OnClick = [this](TObject*) {
      // The frame is tested when the button is clicked, not when the handler is set, so the button
      // does nothing if there is no list.
      if (Frame_ServiceIntervalList) Frame_ServiceIntervalList->AddItem();
    };
  if (Button_AddLabel)
    Button_AddLabel->OnClick = [this](TObject*) {
      if (Frame_LabelInfoList) Frame_LabelInfoList->AddItem();
    };

  // Fill separates the two kinds of card: the list cards take the whole page (Client), while the
  // cards of the Advanced page keep their height and stack from the top (Top).
  const struct {
    TFrame_InspectorCard* TForm_Options::*Field;
    const char16_t* Name;
    const char16_t* Header;
    const char16_t* ContentName;
    bool Fill;
  } Places[] = {
      {&TForm_Options::Frame_CardServiceIntervals, u"Frame_CardServiceIntervals",
       u"Service Intervals - Service start and stop times", u"Layout_CardServiceIntervals", true},
      {&TForm_Options::Frame_CardLabels, u"Frame_CardLabels", u"Slide Labels and Shortcuts", u"Layout_CardLabels",
       true},
      {&TForm_Options::Frame_CardLiveOptions, u"Frame_CardLiveOptions", u"Live Options", u"Layout_CardLiveOptions",
       false},
      {&TForm_Options::Frame_CardDVDOptions, u"Frame_CardDVDOptions", u"DVD Options", u"Layout_CardDVDOptions", false},
      {&TForm_Options::Frame_CardFontSettings, u"Frame_CardFontSettings", u"Advanced Font Settings",
       u"Layout_CardFontSettings", false},
      {&TForm_Options::Frame_CardScheduleFile, u"Frame_CardScheduleFile", u"Schedule File Options",
       u"Layout_CardScheduleFile", false},
      {&TForm_Options::Frame_CardRemoteControl, u"Frame_CardRemoteControl", u"Remote Control Settings",
       u"Layout_CardRemoteControl", false},
  };
  for (const auto& P : Places) {
    auto* Content = Find<TControl>(this, P.ContentName);
    // A card needs a layout to wrap, so if the form has none of that name, the card field stays
    // null and the remaining cards are still made.
    if (!Content) continue;
    this->*P.Field = TFrame_InspectorCard::CreateAround(this, Content, P.Name, P.Header,
                                                        P.Fill ? TAlignLayout::Client : TAlignLayout::Top);
  }
}

// Only the three global themes are checked for null here; the nursery and message themes go to the
// pages as they are. The page frames are used without a test, so Construct must have run.
// Exceptions of any type become a false result, and one thrown by a page leaves the later pages
// uninitialised.
bool TForm_Options::Init(TkvPresentation* LiveGlobalTheme, TkvPresentation* AltOutGlobalTheme,
                         TkvPresentation* FoldBackGlobalTheme, TkvPresentation* NurseryGlobalTheme,
                         TkvPresentation* LiveMessageGlobalTheme, TkvPresentation* FoldBackMessageGlobalTheme,
                         TkvPresentation* AltOutNurseryGlobalTheme, TkvPresentation* AltOutMessageGlobalTheme) {
  try {
    if (!LiveGlobalTheme || !AltOutGlobalTheme || !FoldBackGlobalTheme) return false;
    bool Ok = FFrameLiveOptions->Init(Frame_PreviewLive, LiveGlobalTheme, NurseryGlobalTheme, LiveMessageGlobalTheme);
    // The call stands to the left of && so that it runs even if an earlier page failed. With Ok
    // already false, the reverse order would short-circuit and leave this page without its themes.
    Ok = FFrameAltOptions->Init(Frame_PreviewAltOut, AltOutGlobalTheme, AltOutNurseryGlobalTheme,
                                AltOutMessageGlobalTheme) &&
         Ok;
    // The fold-back output has no nursery theme, hence the null in that position;
    // NurseryGlobalTheme belongs to the live page.
    Ok = FFrameFoldBackOptions->Init(Frame_PreviewFoldback, FoldBackGlobalTheme, nullptr, FoldBackMessageGlobalTheme) &&
         Ok;
    if (!Ok) return false;
    // Comes after the pages' Init because the values are read from the preview theme that the live
    // page holds.
    LoadAdvancedPage();
    return true;
  } catch (...) {
    return false;
  }
}

bool TForm_Options::Init(const TlmFormOptionsThemes& Themes) {
  return Init(Themes.Live, Themes.Alt, Themes.FoldBack, Themes.LiveNursery, Themes.LiveMessage, Themes.FoldBackMessage,
              Themes.AltNursery, Themes.AltMessage);
}

void TForm_Options::SaveLists() {
  if (Frame_ServiceIntervalList) Frame_ServiceIntervalList->SaveList();
  if (Frame_LabelInfoList) Frame_LabelInfoList->SaveList();
}

// --- Pages
// ---------------------------------------------------------------------------------

TFrame_Options* TForm_Options::ActiveOutputPage() const {
  switch (TabControl_Options ? TabControl_Options->TabIndex() : -1) {
    case 0: return FFrameLiveOptions;
    case 1: return FFrameAltOptions;
    case 2: return FFrameFoldBackOptions;
    default: return nullptr;
  }
}

// Packs page and sub-page into one number: the page's Tag times 100 plus the Tag of the selected
// inner tab. A page tagged 2 with an inner tab tagged 4 gives 204. Pages that are not output pages
// add nothing, and no active page gives 0.
int32_t TForm_Options::ActiveTab() {
  TTabItem* Page = TabControl_Options ? TabControl_Options->ActiveTab() : nullptr;
  if (!Page) return 0;
  int32_t Result = int32_t(Page->Tag()) * 100;
  if (TFrame_Options* F = ActiveOutputPage())
    if (F->TabControl_Main)
      if (TTabItem* Sub = F->TabControl_Main->ActiveTab()) Result += int32_t(Sub->Tag());
  return Result;
}

TkvPreviewContext TForm_Options::PreviewContext() {
  TFrame_Options* F = ActiveOutputPage();
  // Pages without an output of their own report the song context, so callers get a usable value on
  // each page.
  return F ? F->PreviewContext() : pcSong;
}

bool TForm_Options::ShowDefaultPreview() {
  // A page Tag of 3 or more gives 300 or more in ActiveTab's numbering, and such a page has no
  // output whose state could matter. Below that, the default preview is dropped only if the page
  // in front has its output enabled.
  if (ActiveTab() >= 300) return true;
  for (TFrame_Options* F : {FFrameLiveOptions, FFrameAltOptions, FFrameFoldBackOptions})
    if (F && F->IsActiveTab() && F->OutputEnabled()) return false;
  return true;
}

TkvPresentation* TForm_Options::LiveGlobalTheme() const {
  return FFrameLiveOptions ? FFrameLiveOptions->PrevGlobalTheme() : nullptr;
}

void TForm_Options::Button_MenuClick(TObject* Sender) {
  auto* Button = dynamic_cast<TControl*>(Sender);
  if (!Button || !TabControl_Options) return;
  // The button's Tag is used directly as the tab index, so the tags in the form must match the tab
  // order.
  TabControl_Options->SetTabIndex(int32_t(Button->Tag()));
  // Painting stays locked while the preview is rebuilt and the content painted, so half-updated
  // states are not shown. Both the normal and the exception path must unlock, or the window would
  // stay locked.
  LockPaint();
  try {
    UpdatePreview();
    PaintFormNow(Layout_Content);
  } catch (...) {
    UnLockPaint();
    throw;
  }
  UnLockPaint();
  Invalidate();
}

void TForm_Options::TabControl_OptionsChange(TObject*) {
  // Keeps the menu in step when the tab changes by other means than a menu click; the button with
  // the Tag equal to the tab index is pressed.
  if (Panel_Menu && TabControl_Options) PressButtonByTag(Panel_Menu, TabControl_Options->TabIndex());
}

void TForm_Options::PrepareForPaint() {
  TForm_BaseButtons::PrepareForPaint();
  // The rest is done once per window, at its first paint. The flag is set before the work, so a
  // paint triggered by these steps does not start them again.
  if (FFirstPaintDone) return;
  FFirstPaintDone = true;
  if (TabControl_Options && TabControl_Options->TabIndex() != 0) TabControl_Options->SetTabIndex(0);
  if (Panel_Menu) PressButtonByTag(Panel_Menu, 0);
  UpdatePreview();
  // The preview rectangle is shown only after UpdatePreview has run, so it does not appear before
  // there is something to show.
  if (Rectangle_PreviewAspect) Rectangle_PreviewAspect->SetVisible(true);
}

// --- The window's interface
// ----------------------------------------------------------------

void TForm_Options::BeginUpdate() {
  ++FUpdateCount;
  TForm_BaseButtons::BeginUpdate();
}

void TForm_Options::EndUpdate() {
  // The counter does not drop below zero on a surplus call, but the base class is still told of
  // every EndUpdate.
  if (FUpdateCount > 0) --FUpdateCount;
  TForm_BaseButtons::EndUpdate();
}

// Pages first, then the window's own update; UnLockPresentations goes back through exactly the
// reverse order. Each call needs its matching unlock, on exception paths too.
void TForm_Options::LockPresentations() {
  for (TFrame_Options* F : {FFrameLiveOptions, FFrameAltOptions, FFrameFoldBackOptions})
    if (F) F->LockPresentations();
  BeginUpdate();
}

void TForm_Options::UnLockPresentations() {
  EndUpdate();
  for (TFrame_Options* F : {FFrameFoldBackOptions, FFrameAltOptions, FFrameLiveOptions})
    if (F) F->UnLockPresentations();
}

void TForm_Options::UpdatePreview() {
  if (TFrame_Options* F = ActiveOutputPage()) {
    F->UpdatePreview();
  } else if (TabControl_Options && TabControl_Options->TabIndex() == cAdvancedPage) {
    LoadAdvancedPage();
  }
}

void TForm_Options::ShowPreview(TkvOptionsType OptionsType) {
  TFrame_LiveOutput* Frames[] = {Frame_PreviewLive, Frame_PreviewAltOut, Frame_PreviewFoldback};
  // The others are hidden before the wanted one is shown, so two frames are never visible
  // together. The type's ordinal is the array index: 1 hides frames 0 and 2 and shows frame 1,
  // while 3 or more hides all three and shows none.
  for (int32_t I = 0; I < 3; ++I)
    if (I != int32_t(OptionsType) && Frames[I]) Frames[I]->SetVisible(false);
  if (int32_t(OptionsType) < 3 && Frames[OptionsType]) Frames[OptionsType]->SetVisible(true);
}

// Each page receives the same value so that their themes agree, but the result is the live page's
// alone, and false if there is no live page. The lock spans all three writes and is released
// before an exception travels on.
bool TForm_Options::SetGlobalStylePropertyValue(const String& Group, const String& Section, const String& Key,
                                                TkvFieldType FieldType, const Variant& Value) {
  bool Result = false;
  LockPresentations();
  try {
    if (FFrameLiveOptions)
      Result = FFrameLiveOptions->SetGlobalStylePropertyValue(Group, Section, Key, FieldType, Value);
    if (FFrameAltOptions) FFrameAltOptions->SetGlobalStylePropertyValue(Group, Section, Key, FieldType, Value);
    if (FFrameFoldBackOptions)
      FFrameFoldBackOptions->SetGlobalStylePropertyValue(Group, Section, Key, FieldType, Value);
  } catch (...) {
    UnLockPresentations();
    throw;
  }
  UnLockPresentations();
  return Result;
}

// The scripture page's relay.
void TForm_Options::CreateScripturePreview() {
  for (TFrame_Options* Page : {FFrameLiveOptions, FFrameAltOptions, FFrameFoldBackOptions})
    if (Page) Page->CreateScripturePreview();
}

// Centres the output's shape in the preview box by padding one direction only. A rectangle at
// least 160 wide gets padding above and below; a narrower one gets it left and right.
void TForm_Options::SetPreviewAspect(const TRectF& Rect) {
  if (!Panel_PreviewAspect) return;
  TBounds* P = Panel_PreviewAspect->Padding();
  Panel_PreviewAspect->BeginUpdate();
  const float W = Rect.Width();
  const float H = Rect.Height();
  if (W >= cPreviewWidth) {
    const float Space = cPreviewHeight - H;
    // Whole units keep the edge off fractional positions, and the other side takes the remainder.
    // For 160 by 91, Space is 29, so Top is 14 and the bottom padding 15.
    const float Top = float(int32_t(Space) / 2);
    P->SetRect(TRectF(0, Top, 0, Space - Top));
  } else {
    const float Space = cPreviewWidth - W;
    // The same split sideways: a width of 135 leaves 25, giving 12 on the left and 13 on the
    // right.
    const float Left = float(int32_t(Space) / 2);
    P->SetRect(TRectF(Left, 0, Space - Left, 0));
  }
  Panel_PreviewAspect->EndUpdate();
}

// --- The song page's copyright block
// -------------------------------------------------------

void TForm_Options::CopyrightVisibleChanged(bool IsVisible) {
  for (TFrame_Options* F : {FFrameLiveOptions, FFrameAltOptions, FFrameFoldBackOptions})
    if (F) F->CopyrightVisibleChanged(IsVisible);
}

void TForm_Options::CopyrightFontChanged(TkvSlideElement* Element) {
  for (TFrame_Options* F : {FFrameLiveOptions, FFrameAltOptions, FFrameFoldBackOptions})
    if (F) F->CopyrightFontChanged(Element);
}

void TForm_Options::UpdateCopyrightInfoText(const String& Value) {
  for (TFrame_Options* F : {FFrameLiveOptions, FFrameAltOptions, FFrameFoldBackOptions})
    if (F) F->UpdateCopyrightInfoText(Value);
}

void TForm_Options::CopyrightFirstSlideOnlyChanged(bool Value) {
  for (TFrame_Options* F : {FFrameLiveOptions, FFrameAltOptions, FFrameFoldBackOptions})
    if (F) F->CopyrightFirstSlideOnlyChanged(Value);
}

// --- Advanced page
// -------------------------------------------------------------------------

void TForm_Options::LoadAdvancedPage() {
  TkvPresentation* Theme = LiveGlobalTheme();
  // Before Init there is no theme to read, so the controls keep the state they have.
  if (!Theme) return;
  for (const TAdvancedSetting& A : cAdvancedSettings)
    if (TkvCheckBox* Box = this->*A.Box)
      Box->SetCheckedNoChange(VarBool(Theme->GetGlobalStylePropertyValue(A.Group, A.Section, A.Key)));
  // Taken from the box just loaded above, so the order matters: the name field follows the stored
  // setting and not an earlier state of the box.
  const bool Remote = CheckBox_EnableRemoteControl && CheckBox_EnableRemoteControl->IsChecked();
  if (Layout_RemoteControlName) Layout_RemoteControlName->SetEnabled(Remote);
  // With remote control off the field is shown blank, but the stored name is not touched, so
  // switching it on again brings the name back. Setting the text without a change event matters
  // here, since the change handler would write that blank to the themes.
  if (Edit_RemoteControlName)
    Edit_RemoteControlName->SetTextNoChange(
        Remote ? VarText(Theme->GetGlobalStylePropertyValue(u"RC", u"Settings", u"Display_Name")) : String());
}

void TForm_Options::AdvancedCheckBoxChange(TObject* Sender) {
  for (const TAdvancedSetting& A : cAdvancedSettings) {
    TkvCheckBox* Box = this->*A.Box;
    if (!Box || Box != Sender) continue;
    SetGlobalStylePropertyValue(A.Group, A.Section, A.Key, dtBoolean, Variant(Box->IsChecked()));
    break;
  }
  // Reads everything back after the write, so the boxes show what the theme really holds and the
  // name field is enabled or disabled to match the remote control box.
  LoadAdvancedPage();
}

void TForm_Options::Edit_RemoteControlNameChangeTracking(TObject*) {
  if (!Edit_RemoteControlName) return;
  // Runs on each edit of the text rather than when the field is left, so the themes follow the
  // typing.
  SetGlobalStylePropertyValue(u"RC", u"Settings", u"Display_Name", dtStr, Variant(Edit_RemoteControlName->Text()));
  LoadAdvancedPage();
}

void TForm_Options::Button_FontFallbacksOptionsClick(TObject*) {
  // The unique_ptr frees the dialog as soon as ShowModal returns or throws, instead of leaving it
  // with its owner until this window is destroyed.
  std::unique_ptr<TForm_FontFallbacks> W(TForm_FontFallbacks::Create(this));
  W->ShowModal();
}

void TForm_Options::Button_SuperfontsClick(TObject*) {
  std::unique_ptr<TForm_SuperFonts> W(TForm_SuperFonts::Create(this));
  W->ShowModal();
}

// --- OK, live preview, closing
// -------------------------------------------------------------

void TForm_Options::Button_OKClick(TObject*) {
  // Only a schedule that has no file name yet takes the default; one with a name keeps its own
  // pack setting. The value comes from the preview theme, so a change made in this session already
  // counts.
  if (TFormLumorasceneMain* Main = FindMainWindow(this))
    if (TkvScheduleSelector* Schedule = Main->ScheduleSelector; Schedule && Schedule->FileName().empty())
      if (TkvPresentation* Theme = LiveGlobalTheme())
        Schedule->SetPackFiles(
            VarBool(Theme->GetGlobalStylePropertyValue(u"C", u"Computer_Settings", u"Default_Pack_Files")));
  for (TFrame_Options* F : {FFrameLiveOptions, FFrameAltOptions, FFrameFoldBackOptions})
    if (F) F->SaveChanges();
}

void TForm_Options::CheckBox_PreviewChange(TObject*) {
  if (CheckBox_Preview && CheckBox_Preview->IsChecked()) {
    // The live output is turned on only if it was off, and the flag records that. If it was
    // already showing, the flag is not set here, so ending the preview does not take away an
    // output the user had on.
    if (IkvMain* Main = MainIntf(); Main && !Main->GetLiveShowing()) {
      Main->SetLiveShowing(true);
      FIEnabledLiveWin = true;
    }
    for (TFrame_Options* F : {FFrameLiveOptions, FFrameAltOptions, FFrameFoldBackOptions})
      if (F) F->StartLivePreview();
  } else {
    EndLivePreview();
  }
  // Brings this window back to the front in both cases, as showing or hiding the live output can
  // move the focus.
  Activate();
}

void TForm_Options::EndLivePreview() {
  for (TFrame_Options* F : {FFrameLiveOptions, FFrameAltOptions, FFrameFoldBackOptions})
    if (F) F->EndLivePreview();
  // The pages end their previews first, then the output is hidden if this window had turned it on
  // and it is still showing. That last test makes a repeated call, such as the one from DoClose,
  // harmless once the output is hidden.
  if (IkvMain* Main = MainIntf(); FIEnabledLiveWin && Main && Main->GetLiveShowing()) Main->SetLiveShowing(false);
}

bool TForm_Options::TryCloseLivePreview() {
  if (!CheckBox_Preview || !CheckBox_Preview->IsChecked()) return false;
  // Unchecking without the event keeps CheckBox_PreviewChange from running, which would end the
  // preview a second time.
  CheckBox_Preview->SetCheckedNoChange(false);
  EndLivePreview();
  Activate();
  return true;
}

bool TForm_Options::CloseQuery() {
  const bool CanClose = TForm_BaseButtons::CloseQuery();
  // The position is stored only when the base class agrees to close, so a refused close writes
  // nothing.
  if (CanClose)
    if (TlmOptions* O = GetOptions()) O->SaveWinPos(cWindowName, this);
  return CanClose;
}

void TForm_Options::DoClose(TCloseAction& CloseAction) {
  TForm_BaseButtons::DoClose(CloseAction);
  // Covers closing with the preview still checked, so the live output is not left showing what
  // only this window had switched on.
  EndLivePreview();
}

// --- Start-up
// ------------------------------------------------------------------------------

void RegisterOptionsWindow() {
  // Registers a factory instead of a window: each call builds a fresh TForm_Options, so nothing of
  // the form is loaded at start-up.
  RegisterFormOptionsCreateMethod(
      [](TComponent* AOwner) { return std::unique_ptr<TObject>(TForm_Options::Create(AOwner)); });
}
