/*
 * Builds a modal text-styling popup in code and drives its five option pages as one. The static
 * entry point creates the frame, pushes the caller's settings in through the setters, refreshes
 * the pages and then waits in Popup until it closes. Elements, text style and change handler go to
 * all five pages, while size and alignment settings live in the font page, whose getters answer
 * for the whole popup. The pages exist once Loaded has run BuildContent, and the setters use them
 * without a null check, so no setter may run before that.
 */
#include "LMframe.PopupFontOptions.FMX.h"

#include <memory>

#include "KVctrl.Button.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVframe.Popup.FMX.h"
#include "LM.Presentations.h"
#include "LMframe.FontOptions.Formatting.FMX.h"
#include "LMframe.FontOptions.Margins.FMX.h"
#include "LMframe.FontOptions.Outline.FMX.h"
#include "LMframe.FontOptions.Shadow.FMX.h"
#include "LmrStreams_app_startup.h"
#include "System.Classes.h"

void TFrame_PopupFontOptions::PopupFontOptions(TControl* Parent, TControl* DropDownControl,
                                               const TkvSlideElements& Elements, TkvFontSizeOption FontSizeOption,
                                               double RelSrcFontSize, TkvFontHorzAlignOption HorzAlignOption,
                                               TkvFontVertAlignOption VertAlignOption, int32_t TextStyle,
                                               bool AllowMargins, bool AllowFormatting, bool AllowAutoSize,
                                               bool AllowReset, TNotifyEvent OnChange) {
  RegisterLMframePopupFontOptionsClasses();
  // The frame is created without an owner, so this pointer frees it, both after Popup returns and
  // when a setter throws before the popup is shown. The registration above runs first so that the
  // class and its stream are known by the time the frame is created.
  std::unique_ptr<TFrame_PopupFontOptions> F(TFrame::Create<TFrame_PopupFontOptions>(nullptr));
  AdoptFrame(F.get(), Parent);
  F->InitElements(Elements);
  F->SetTextStyle(TextStyle);
  F->SetRelSrcFontSize(RelSrcFontSize);
  F->SetFontSizeOption(FontSizeOption);
  F->SetAllowMargins(AllowMargins);
  F->SetAllowFormatting(AllowFormatting);
  F->SetAllowAutoSize(AllowAutoSize);
  F->SetAllowReset(AllowReset);
  F->SetHorzAlignOption(HorzAlignOption);
  F->SetVertAlignOption(VertAlignOption);
  // The handler is connected after the other settings, so nothing the setters above do can reach
  // the caller.
  F->SetOnChange(OnChange);
  F->UpdateUI();
  F->Popup(DropDownControl, TPlacement::Bottom, false);
}

void TFrame_PopupFontOptions::Loaded() {
  TFrame_BasePopup::Loaded();
  BuildContent();
}

// Creates the controls in dependency order: the tab items must exist before the pages are parented
// to them. The two loops share Captions and the index I, so Buttons, Captions and Items must keep
// the same order; entry 3, for example, yields Button_Margins with Tag 3 and TabItem_Margins at
// tab index 3.
void TFrame_PopupFontOptions::BuildContent() {
  TFmxObject* Main = Layout_Main ? static_cast<TFmxObject*>(Layout_Main) : this;
  Layout_Tabs = new TkvStyledLayout(this);
  Layout_Tabs->SetName(u"Layout_Tabs");
  Layout_Tabs->SetParent(Main);
  Layout_Tabs->SetAlign(TAlignLayout::Top);
  Layout_Tabs->SetHeight(30);
  Layout_Tabs->Padding()->SetRect(TRectF(6, 4, 6, 2));
  TkvSpeedButton** Buttons[] = {&Button_Font, &Button_Outline, &Button_Shadow, &Button_Margins, &Button_Format};
  const char16_t* Captions[] = {u"Font", u"Outline", u"Shadow", u"Margins", u"Format"};
  for (int32_t I = 0; I < 5; ++I) {
    auto* B = new TkvSpeedButton(this);
    B->SetName(String(u"Button_") + Captions[I]);
    B->SetParent(Layout_Tabs);
    B->SetAlign(TAlignLayout::Left);
    // Left-aligned controls are stacked by their X position, so the rising values 0, 70, 140, 210
    // and 280 fix the button order; the alignment then sets the final places.
    B->Position()->SetX(float(I) * 70);
    B->SetWidth(64);
    B->Margins()->SetRight(2);
    B->SetText(Captions[I]);
    B->SetStaysSelected(true);
    B->SetGroupName(u"PopupFont");
    // TabButtonClick and SetInitialState use the Tag as the tab index.
    B->SetTag(I);
    B->OnClick = [this](TObject* S) { TabButtonClick(S); };
    *Buttons[I] = B;
  }

  TabControl_Main = new TTabControl(this);
  TabControl_Main->SetName(u"TabControl_Main");
  TabControl_Main->SetParent(Main);
  TabControl_Main->SetAlign(TAlignLayout::Client);
  // The tab control's own tabs are hidden, because the speed buttons above choose the page and a
  // second tab strip would bypass their checked state.
  TabControl_Main->SetTabPosition(TTabPosition::None);
  TTabItem** Items[] = {&TabItem_Font, &TabItem_Outline, &TabItem_Shadow, &TabItem_Margins, &TabItem_Format};
  for (int32_t I = 0; I < 5; ++I) {
    auto* T = new TTabItem(this);
    T->SetName(String(u"TabItem_") + Captions[I]);
    T->SetText(Captions[I]);
    T->SetParent(TabControl_Main);
    *Items[I] = T;
  }

  FFrame_FontOptions = new TFrame_FontOptionsFont(this);
  FFrame_FontOptions->SetParent(TabItem_Font);
  FFrame_FontOptions->SetAlign(TAlignLayout::Top);
  // The reset row sits on the font tab and so shows with that page alone, although Reset also
  // covers sections such as the margins.
  Layout_Reset = new TLayout(this);
  Layout_Reset->SetName(u"Layout_Reset");
  Layout_Reset->SetParent(TabItem_Font);
  Layout_Reset->SetAlign(TAlignLayout::Bottom);
  Layout_Reset->SetHeight(34);
  Layout_Reset->Padding()->SetRect(TRectF(8, 4, 8, 6));
  Button_Reset = new TkvButton(this);
  Button_Reset->SetName(u"Button_Reset");
  Button_Reset->SetParent(Layout_Reset);
  Button_Reset->SetAlign(TAlignLayout::Right);
  Button_Reset->SetWidth(80);
  Button_Reset->SetText(u"Reset");
  Button_Reset->OnClick = [this](TObject*) { Reset(); };

  FFrame_FontOptionsOutline = new TFrame_FontOptionsOutline(this);
  FFrame_FontOptionsOutline->SetParent(TabItem_Outline);
  FFrame_FontOptionsOutline->SetAlign(TAlignLayout::Top);
  FFrame_FontOptionsShadow = new TFrame_FontOptionsShadow(this);
  FFrame_FontOptionsShadow->SetParent(TabItem_Shadow);
  FFrame_FontOptionsShadow->SetAlign(TAlignLayout::Top);
  FFrame_FontOptionsMargins = new TFrame_FontOptionsMargins(this);
  FFrame_FontOptionsMargins->SetParent(TabItem_Margins);
  FFrame_FontOptionsMargins->SetAlign(TAlignLayout::Top);
  FFrame_FontOptionsFormatting = new TFrame_FontOptionsFormatting(this);
  FFrame_FontOptionsFormatting->SetParent(TabItem_Format);
  FFrame_FontOptionsFormatting->SetAlign(TAlignLayout::Top);
  TabControl_Main->SetTabIndex(0);
  // Room for the tallest page (the font card) with the tab bar and the reset row.
  if (Popup_Main) {
    Popup_Main->SetWidth(Width());
    Popup_Main->SetHeight(Height());
  }
}

// The five pages as their common base, in tab order, for calls that must reach each of them. The
// pointers are null until BuildContent has run, and the callers don't check them.
std::vector<TFrame_FontOptionsBase*> TFrame_PopupFontOptions::Pages() const {
  return {FFrame_FontOptions, FFrame_FontOptionsOutline, FFrame_FontOptionsShadow, FFrame_FontOptionsMargins,
          FFrame_FontOptionsFormatting};
}

// FPainted makes this a one-time step: a later call returns at once, so it cannot throw the user
// back from another tab to the font page.
void TFrame_PopupFontOptions::SetInitialState() {
  if (FPainted) return;
  FPainted = true;
  Button_Font->SetCheckedNoChange(true);
  TabControl_Main->SetTabIndex(int32_t(Button_Font->Tag()));
}

void TFrame_PopupFontOptions::TabButtonClick(TObject* Sender) {
  // The cast is unchecked, so Sender must be one of the tab bar's speed buttons.
  auto* B = static_cast<TkvSpeedButton*>(Sender);
  // Checking the button again keeps it down when the user clicks the tab that is already open.
  B->SetCheckedNoChange(true);
  TabControl_Main->SetTabIndex(int32_t(B->Tag()));
}

void TFrame_PopupFontOptions::InitElements(const TkvSlideElements& Elements) {
  for (TFrame_FontOptionsBase* P : Pages()) P->InitElements(Elements);
}

void TFrame_PopupFontOptions::UpdateUI() {
  for (TFrame_FontOptionsBase* P : Pages()) P->UpdateUI();
}

// SetTextStyle gives the same value to all pages, so the font page can answer for them. A page
// that was set on its own would break this.
int32_t TFrame_PopupFontOptions::TextStyle() const { return FFrame_FontOptions->TextStyle(); }

void TFrame_PopupFontOptions::SetTextStyle(int32_t Value) {
  for (TFrame_FontOptionsBase* P : Pages()) P->SetTextStyle(Value);
}

const TNotifyEvent& TFrame_PopupFontOptions::OnChange() const { return FFrame_FontOptions->OnChange(); }

void TFrame_PopupFontOptions::SetOnChange(const TNotifyEvent& Value) {
  for (TFrame_FontOptionsBase* P : Pages()) P->SetOnChange(Value);
}

double TFrame_PopupFontOptions::RelSrcFontSize() const { return FFrame_FontOptions->FRelSrcFontSize; }
// The relative source size goes to the font page alone and is stored without a refresh; call
// UpdateUI afterwards to bring the display up to date.
void TFrame_PopupFontOptions::SetRelSrcFontSize(double Value) { FFrame_FontOptions->FRelSrcFontSize = Value; }

TkvFontSizeOption TFrame_PopupFontOptions::FontSizeOption() const { return FFrame_FontOptions->FontSizeOption(); }
void TFrame_PopupFontOptions::SetFontSizeOption(TkvFontSizeOption Value) {
  FFrame_FontOptions->SetFontSizeOption(Value);
}

TkvFontHorzAlignOption TFrame_PopupFontOptions::HorzAlignOption() const {
  return FFrame_FontOptions->HorzAlignOption();
}
void TFrame_PopupFontOptions::SetHorzAlignOption(TkvFontHorzAlignOption Value) {
  FFrame_FontOptions->SetHorzAlignOption(Value);
}

TkvFontVertAlignOption TFrame_PopupFontOptions::VertAlignOption() const {
  return FFrame_FontOptions->VertAlignOption();
}
void TFrame_PopupFontOptions::SetVertAlignOption(TkvFontVertAlignOption Value) {
  FFrame_FontOptions->SetVertAlignOption(Value);
}

// Hides the tab's button, which is the user's way to the page. The page itself stays built and
// still takes part in InitElements, UpdateUI and the other calls that go through Pages.
void TFrame_PopupFontOptions::SetAllowMargins(bool Value) {
  FAllowMargins = Value;
  Button_Margins->SetVisible(Value);
}

void TFrame_PopupFontOptions::SetAllowFormatting(bool Value) {
  FAllowFormatting = Value;
  Button_Format->SetVisible(Value);
}

// Unlike the margins and formatting permissions this hides no tab: it switches the auto size
// option inside the formatting page. With formatting disallowed the user cannot reach that option,
// whatever the value.
void TFrame_PopupFontOptions::SetAllowAutoSize(bool Value) {
  FAllowAutoSize = Value;
  FFrame_FontOptionsFormatting->SetAutoSizeEnabled(Value);
}

void TFrame_PopupFontOptions::SetAllowReset(bool Value) {
  FAllowReset = Value;
  Layout_Reset->SetVisible(Value);
}

TkvSlideElement* TFrame_PopupFontOptions::GetElements(int32_t Index) const {
  return FFrame_FontOptions->GetElements(Index);
}

// Works through the font page's element list, which stands for all pages because InitElements gave
// them the same elements. Without elements it returns before locking, and no change is reported.
void TFrame_PopupFontOptions::Reset() {
  TFrame_FontOptionsFont* Font = FFrame_FontOptions;
  if (Font->ElementCount() == 0) return;
  // Under the same locks as every page's write: the preview never paints half a reset.
  Font->LockElements();
  try {
    for (int32_t I = 0; I < Font->ElementCount(); ++I) {
      TkvSlideElement* E = Font->GetElements(I);
      // The list names the sections to clear, so a text setting kept in another section survives a
      // reset.
      E->ResetStyleSections({u"Text", u"Text_Margins", u"Text_Format", u"Text_Layout", u"Text_Styles"});
      E->Changed();
      E->InvalidateTextStyles();
    }
  } catch (...) {
    // The locks must be released on failure too, or the elements would stay locked after the popup
    // is gone. Elements already reset stay reset, and neither OnChange nor the refresh follows.
    Font->UnLockElements();
    throw;
  }
  // Unlocking comes before the event, so the caller's handler works with unlocked elements that
  // are completely reset. The pages are refreshed last and so also show what the handler may have
  // changed.
  Font->UnLockElements();
  if (const TNotifyEvent& Event = OnChange()) Event(this);
  UpdateUI();
}

void RegisterLMframePopupFontOptionsClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the calls below, so a nested call returns at once instead of registering twice.
  Done = true;
  RegisterKVframePopupBaseClasses();
  LmrRegisterStreams_app_startup();
  RegisterClass<TFrame_PopupFontOptions>(u"TFrame_PopupFontOptions");
}
