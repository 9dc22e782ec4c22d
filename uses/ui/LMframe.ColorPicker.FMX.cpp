/*
 * Builds the content of a colour popup in code and turns input from its controls into two
 * callbacks: OnPreview while the user is trying colours and OnSelect when one is chosen. The
 * controls write to one held colour, FSelectedColorHSLA, and the callbacks report from it, except
 * for previews of a colour that is not yet stored. A one-shot timer, armed when the mouse leaves a
 * colour control and checked again on destruction, sends the held colour with id -1 to end a
 * preview. ShowColorPicker drives the whole sequence: create, configure, size, pop up, and then
 * open the custom colour form if the popup's result asks for it.
 */
#include "LMframe.ColorPicker.FMX.h"

#include <cmath>
#include <memory>

#include "FMX.Layouts.h"
#include "KV.Forms.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Color.Grid.FMX.h"
#include "KVctrl.Color.HexEdit.FMX.h"
#include "KVctrl.Color.Quad.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "KVctrl.TrackBar.Alpha.FMX.h"
#include "KVctrl.TrackBar.Hue.FMX.h"
#include "KVctrl.TrackBar.Lum.FMX.h"
#include "KVctrl.TrackBar.RGB.FMX.h"
#include "KVctrl.TrackBar.Sat.FMX.h"
#include "LMform.ColorPicker.Custom.FMX.h"
#include "System.Classes.h"

namespace {

// One group name for the grid, the quad, the bars and the hex edit of this picker.
const char16_t* const SPickerGroup = u"colorpicker_controls";
constexpr float RowHeight = 24;
constexpr float LabelWidth = 64;

TkvLabel* RowLabel(TComponent* Owner, TFmxObject* Parent, const char16_t* Text) {
  auto* L = MakePickerControl<TkvLabel>(Owner, Parent, nullptr);
  L->SetAlign(TAlignLayout::Left);
  L->SetWidth(LabelWidth);
  L->SetText(Text);
  return L;
}

// A line one pixel high that takes no mouse hits. The top margin of 4 is a default that a caller
// may replace, as the divider above "None" does with 8.
TControl* Line(TComponent* Owner, TFmxObject* Parent, const char16_t* Style) {
  auto* L = MakePickerControl<TkvStyledLayout>(Owner, Parent, nullptr);
  L->SetAlign(TAlignLayout::Top);
  L->SetHeight(1);
  L->Margins()->SetTop(4);
  L->SetHitTest(false);
  L->SetStyleLookup(Style);
  return L;
}

}  // namespace

// The reset is skipped only when the result is mrOk and the timer is stopped, which is the state
// SelectAndClose leaves. Any other ending calls the timer handler directly instead of waiting for
// the interval, so whatever OnPreview refers to must still be alive when the frame is destroyed.
TFrame_ColorPicker::~TFrame_ColorPicker() {
  // A preview still showing goes back to the chosen colour.
  if (Timer_ResetTracking && (Timer_ResetTracking->Enabled() || PopupResult() != mrOk))
    Timer_ResetTrackingTimer(Timer_ResetTracking);
}

void TFrame_ColorPicker::Loaded() {
  TFrame_Popup::Loaded();
  // The timer is looked up by name among the frame's components and may be absent, so each use of
  // it tests for null.
  Timer_ResetTracking = dynamic_cast<TTimer*>(FindComponent(u"Timer_ResetTracking"));
  BuildContent();
  if (Timer_ResetTracking) {
    Timer_ResetTracking->SetInterval(1000);
    Timer_ResetTracking->SetOnTimer([this](TObject* S) { Timer_ResetTrackingTimer(S); });
    Timer_ResetTracking->SetEnabled(true);
  }
}

void TFrame_ColorPicker::BuildContent() {
  // The cast gives both branches one pointer type; without a Layout_Main the content goes straight
  // into the frame.
  TFmxObject* Main = Layout_Main ? static_cast<TFmxObject*>(Layout_Main) : this;
  auto* Content = MakePickerControl<TkvStyledLayout>(this, Main, u"Layout_Picker");
  Content->SetAlign(TAlignLayout::Client);
  Content->SetStyleLookup(u"kv.colorpicker.style");
  Content->Padding()->SetRect(TRectF(8, 4, 8, 8));

  // The page buttons.
  Layout_ButtonGroup = MakePickerRow(this, Content, u"Layout_ButtonGroup", RowHeight);
  // The order matters: a button's index becomes its Tag, and PageButtonClick uses that as the tab
  // index. Swatches is 0, Spectrum 1 and Values 2, matching the order in which the tab items are
  // created below.
  const struct {
    const char16_t* Name;
    const char16_t* Text;
    const char16_t* Style;
  } Pages[] = {
      {u"Button_Swatches", u"Swatches", u"kv.button.group.left.style"},
      {u"Button_Spectrum", u"Spectrum", u"kv.button.group.middle.style"},
      {u"Button_Values", u"Values", u"kv.button.group.right.style"},
  };
  TkvButton* PageButtons[3] = {};
  for (int32_t I = 0; I < 3; ++I) {
    auto* B = MakePickerControl<TkvButton>(this, Layout_ButtonGroup, Pages[I].Name);
    B->SetAlign(TAlignLayout::Left);
    B->SetWidth(88);
    B->SetStyleLookup(Pages[I].Style);
    B->SetText(Pages[I].Text);
    B->SetTag(I);
    B->SetStaysSelected(true);
    B->SetGroupName(u"colorpicker_buttons");
    B->OnClick = [this](TObject* S) { PageButtonClick(S); };
    PageButtons[I] = B;
  }
  // Left to right: each new Left-aligned button goes after the ones before.
  for (int32_t I = 0; I < 3; ++I) PageButtons[I]->Position()->SetX(float(I) * 88);
  Button_Swatches = PageButtons[0];
  Button_Spectrum = PageButtons[1];
  Button_Values = PageButtons[2];
  Button_Swatches->SetIsSelected(true);

  // The pages.
  TabControl_Main = MakePickerControl<TTabControl>(this, Content, u"TabControl_Main");
  TabControl_Main->SetAlign(TAlignLayout::Top);
  TabControl_Main->SetHeight(196);
  TabControl_Main->Margins()->SetTop(6);
  TabControl_Main->SetStyleLookup(u"kv.empty.style");
  TabControl_Main->SetTabPosition(TTabPosition::None);
  TabItem_Basic = MakePickerControl<TTabItem>(this, TabControl_Main, u"TabItem_Basic");
  TabItem_Spectrum = MakePickerControl<TTabItem>(this, TabControl_Main, u"TabItem_Spectrum");
  TabItem_Values = MakePickerControl<TTabItem>(this, TabControl_Main, u"TabItem_Values");

  ColorGrid = MakePickerControl<TkvColorGrid>(this, TabItem_Basic, u"ColorGrid");
  ColorGrid->SetAlign(TAlignLayout::Client);
  ColorGrid->SetBaseLum(0.5f);
  ColorGrid->SetBaseSat(0.8f);

  HueTrackBar = MakePickerControl<TkvHueTrackBar>(this, TabItem_Spectrum, u"HueTrackBar");
  HueTrackBar->SetOrientation(TOrientation::Vertical);
  HueTrackBar->SetStyleLookup(u"kv.trackbar.color.vert.style");
  HueTrackBar->SetAlign(TAlignLayout::Right);
  HueTrackBar->SetWidth(24);
  HueTrackBar->Margins()->SetLeft(6);
  HueTrackBar->SetReactive(false);
  ColorQuad = MakePickerControl<TkvColorQuad>(this, TabItem_Spectrum, u"ColorQuad");
  ColorQuad->SetAlign(TAlignLayout::Client);
  HueTrackBar->SetColorQuad(ColorQuad);

  Rows.Make(this, TabItem_Values, Content, SPickerGroup);
  // Opacity, hex and "None", in that order below the pages.
  float Below = 400;
  // Top-aligned controls stack by their Y, so each one gets a Y below the last: opacity 400, hex
  // 440, divider 480, "None" 520. The values only set the order. 400 is enough because the page
  // buttons and the 196 high tab control end well above it.
  auto Next = [&](TControl* C) {
    C->Position()->SetY(Below);
    Below += 40;
  };
  Next(Rows.Layout_Opacity);
  Layout_Hex = MakePickerRow(this, Content, u"Layout_Hex", RowHeight);
  Next(Layout_Hex);
  RowLabel(this, Layout_Hex, u"Hex Value");
  HexEdit = MakePickerControl<TkvHexColorEdit>(this, Layout_Hex, u"HexEdit");
  HexEdit->SetAlign(TAlignLayout::Left);
  HexEdit->SetWidth(120);
  // Set before OnChangeTracking is assigned, so this initial text cannot reach
  // HexEditChangeTracking and select black.
  HexEdit->SetText(u"#000000");

  Space_NoColor = Line(this, Content, u"kv.divider.menu.style");
  Space_NoColor->SetName(u"Space_NoColor");
  Space_NoColor->Margins()->SetTop(8);
  Next(Space_NoColor);
  Button_NoColor = MakePickerControl<TkvButton>(this, Content, u"Button_NoColor");
  Button_NoColor->SetAlign(TAlignLayout::Top);
  Button_NoColor->SetHeight(RowHeight);
  Button_NoColor->Margins()->SetTop(6);
  Button_NoColor->SetStyleLookup(u"kv.highlightbutton.style");
  Button_NoColor->SetText(u"None");
  Next(Button_NoColor);

  // The colour group and the handlers.
  for (TkvColorBaseCtrl* C : std::initializer_list<TkvColorBaseCtrl*>{ColorGrid, ColorQuad}) {
    C->SetGroupName(SPickerGroup);
    C->OnChange = [this](TObject* S) { ColorCtrlChange(S); };
    C->OnClick = [this](TObject*) { SelectAndClose(); };
    C->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, float X, float Y) {
      ColorCtrlMouseUp(S, B, Sh, X, Y);
    };
    C->OnMouseLeave = [this](TObject* S) { ColorCtrlMouseLeave(S); };
  }
  // The previewed colour goes to the caller only and is not stored, so the later reset can still
  // return to the held colour.
  auto Preview = [this](TObject*, const TkvColorHSLA& Color) { PreviewColor(Color.ToAlphaColor()); };
  ColorGrid->OnPreview = Preview;
  ColorQuad->OnPreview = Preview;
  // Rows.Make has already put its own bars in the group; this bar was made separately.
  HueTrackBar->SetGroupName(SPickerGroup);
  // The list type is spelled out because the bars have different classes and a plain braced list
  // could not deduce a common one. The spin boxes below share one class and need no such help.
  for (TkvColorTrackBar* B : std::initializer_list<TkvColorTrackBar*>{HueTrackBar, Rows.TrackBar_H, Rows.TrackBar_L,
                                                                      Rows.TrackBar_S, Rows.TrackBar_B, Rows.TrackBar_G,
                                                                      Rows.TrackBar_R, Rows.TrackBar_Opacity})
    B->OnChange = [this](TObject* S) { TrackBarChange(S); };
  for (TkvSpinBox* S : {Rows.SpinEdit_R, Rows.SpinEdit_G, Rows.SpinEdit_B, Rows.SpinEdit_H, Rows.SpinEdit_S,
                        Rows.SpinEdit_L, Rows.SpinEdit_Opacity})
    S->OnChange = [this](TObject* Sender) { SpinEditChange(Sender); };
  HexEdit->SetGroupName(SPickerGroup);
  HexEdit->OnChangeTracking = [this](TObject* S) { HexEditChangeTracking(S); };
  HexEdit->OnKeyUp = [this](TObject* S, uint16_t& K, char16_t& C, TShiftState Sh) { HexEditKeyUp(S, K, C, Sh); };
  Button_NoColor->OnClick = [this](TObject* S) { Button_NoColorClick(S); };
}

// Changes the held colour only: no control is updated and no callback runs.
void TFrame_ColorPicker::SetSelectedColor(TAlphaColor Value) {
  TkvColorHSLA C = FSelectedColorHSLA;
  C.FromAlphaColor(Value);
  FSelectedColorHSLA = C;
}

// Takes the HSLA value as it is. Going through TAlphaColor would round to 8 bits a channel and
// lose the hue of a grey.
void TFrame_ColorPicker::StoreColor(const TkvColorHSLA& Value) { FSelectedColorHSLA = Value; }

// Clears the pending reset and stops the timer before reporting, so a choice is not followed by a
// late id -1 preview. The popup stays open, which lets bars, spin boxes and the hex edit select
// repeatedly.
void TFrame_ColorPicker::SelectColor() {
  FWantPreviewReset = false;
  if (Timer_ResetTracking) Timer_ResetTracking->SetEnabled(false);
  if (OnSelect) OnSelect(this, 0, SelectedColor());
}

void TFrame_ColorPicker::SelectAndClose() {
  SelectColor();
  SetPopupResult(mrOk);
}

// Sets the flag that ColorCtrlMouseLeave reads: from here until the next SelectColor, leaving a
// colour control starts the reset timer.
void TFrame_ColorPicker::PreviewColor(TAlphaColor Color) {
  FWantPreviewReset = true;
  if (OnPreview) OnPreview(this, 0, Color);
}

// Disables the timer first, so it fires once per arming. The id -1 marks a return to the held
// colour, where 0 marks a colour being tried.
void TFrame_ColorPicker::Timer_ResetTrackingTimer(TObject* /*Sender*/) {
  if (Timer_ResetTracking) Timer_ResetTracking->SetEnabled(false);
  if (OnPreview) OnPreview(this, -1, SelectedColor());
}

// ShowColorPicker compares the popup's result with this value and then opens the custom colour
// form.
void TFrame_ColorPicker::Button_MoreColorsClick(TObject* /*Sender*/) { SetPopupResult(mrMoreColors); }

// Adds up the visible top-aligned children with their margins, so visibility must be settled
// before the call. With opacity, divider and "None" hidden: padding 4 + 8, page buttons 24 + 4,
// tab control 196 + 6 and hex row 24 + 4 make 270, to which Frame is added.
void TFrame_ColorPicker::FitToContent() {
  auto* Content = dynamic_cast<TControl*>(FindComponent(u"Layout_Picker"));
  if (!Content) return;
  float H = Content->Padding()->Top() + Content->Padding()->Bottom();
  for (TFmxObject* O : Content->Children()) {
    auto* C = dynamic_cast<TControl*>(O);
    if (!C || !C->Visible() || C->Align() != TAlignLayout::Top) continue;
    H += C->Height() + C->Margins()->Top() + C->Margins()->Bottom();
  }
  // The popup's frame around the content: the background's padding and the main area's
  // margins, which the designed size holds as its difference to the content.
  float Frame = 0;
  if (Layout_Main) Frame += Layout_Main->Margins()->Top() + Layout_Main->Margins()->Bottom();
  if (Layout_Background) Frame += Layout_Background->Padding()->Top() + Layout_Background->Padding()->Bottom();
  if (SizerBar && SizerBar->Visible()) Frame += SizerBar->Height();
  if (Popup_Main) Frame += Popup_Main->Margins()->Top() + Popup_Main->Margins()->Bottom();
  // Rounded up, so a fractional sum does not cut into the last row.
  SetHeight(std::ceil(H + Frame));
}

void TFrame_ColorPicker::SetInitialState() {
  TabControl_Main->SetTabIndex(0);
  ColorGrid->SetColorHSLANoChange(FSelectedColorHSLA);
  Rows.AlignBars();
}

// The new colour is stored before it is previewed, so a reset after this point returns to it and
// not to the earlier one.
void TFrame_ColorPicker::ColorCtrlChange(TObject* Sender) {
  auto* C = dynamic_cast<TkvColorBaseCtrl*>(Sender);
  if (!C) return;
  StoreColor(C->ColorHSLA());
  PreviewColor(SelectedColor());
}

// A right click selects and keeps the popup open; a left click arrives through OnClick, which
// selects and closes.
void TFrame_ColorPicker::ColorCtrlMouseUp(TObject* /*Sender*/, TMouseButton Button, TShiftState /*Shift*/, float /*X*/,
                                          float /*Y*/) {
  if (Button == mbRight) SelectColor();
}

// Starts the one second wait if a preview is outstanding, and otherwise stops the timer.
void TFrame_ColorPicker::ColorCtrlMouseLeave(TObject* /*Sender*/) {
  if (Timer_ResetTracking) Timer_ResetTracking->SetEnabled(FWantPreviewReset);
}

void TFrame_ColorPicker::TrackBarChange(TObject* Sender) {
  auto* B = dynamic_cast<TkvColorTrackBar*>(Sender);
  if (!B) return;
  StoreColor(B->ColorHSLA());
  SelectColor();
}

// Starts from the held colour and replaces one component, so the others keep their values. A hue
// of 180 becomes 180 / 360 = 0.5, and an opacity of 50 becomes 0.5.
void TFrame_ColorPicker::SpinEditChange(TObject* Sender) {
  auto* S = dynamic_cast<TkvSpinBox*>(Sender);
  if (!S) return;
  StoreColor(Rows.ColorWithSpinValue(FSelectedColorHSLA, S));
  SelectColor();
}

void TFrame_ColorPicker::HexEditChangeTracking(TObject* /*Sender*/) {
  StoreColor(HexEdit->ColorHSLA());
  SelectColor();
}

// Enter stores the edit's colour again and closes with mrOk; other keys are left to the change
// tracking.
void TFrame_ColorPicker::HexEditKeyUp(TObject* /*Sender*/, uint16_t& Key, char16_t& /*KeyChar*/,
                                      TShiftState /*Shift*/) {
  if (Key != vkReturn) return;
  StoreColor(HexEdit->ColorHSLA());
  SelectAndClose();
}

// "None" is reported through OnSelect as colour 0, with alpha zero as well, so a caller that
// allows it must handle that value.
void TFrame_ColorPicker::Button_NoColorClick(TObject* /*Sender*/) {
  SetSelectedColor(0);
  SelectAndClose();
}

void TFrame_ColorPicker::PageButtonClick(TObject* Sender) {
  auto* B = dynamic_cast<TkvButton*>(Sender);
  if (!B) return;
  // Selected explicitly, so the button agrees with the page shown whatever state the click left it
  // in.
  B->SetIsSelected(true);
  TabControl_Main->SetTabIndex(int32_t(B->Tag()));
}

void ShowColorPicker(TComponent* Owner, TControl* Target, TAlphaColor Color, TkvColorPickerSelectEvent OnSelect,
                     TkvColorPickerSelectEvent OnPreview, TkvColorList* ThemeColors, TkvColorList* RecentColors,
                     bool AllowNoColor, bool AllowOpacity) {
  RegisterLMframeColorPickerClasses();
  // Created without an owner, so the unique_ptr alone decides its lifetime; the frame lives until
  // this function returns.
  std::unique_ptr<TFrame_ColorPicker> Frame(TFrame::Create<TFrame_ColorPicker>(nullptr));
  TFrame_BasePopup::AdoptFrame(Frame.get(), Owner);
  Frame->Button_NoColor->SetVisible(AllowNoColor);
  Frame->Space_NoColor->SetVisible(AllowNoColor);
  Frame->Rows.Layout_Opacity->SetVisible(AllowOpacity);
  Frame->HexEdit->SetAllowOpacity(AllowOpacity);
  Frame->SetThemeColors(ThemeColors);
  Frame->SetRecentColors(RecentColors);
  Frame->SetSelectedColor(Color);
  Frame->OnSelect = OnSelect;
  Frame->OnPreview = OnPreview;
  // Has to follow the SetVisible calls above, since hidden rows are not counted, and come before
  // Popup, which shows the frame at this height.
  Frame->FitToContent();
  const TModalResult R = Frame->Popup(Target, TPlacement::Bottom, false);
  if (R == TFrame_ColorPicker::mrMoreColors) {
    TCommonCustomForm* OwnerForm = GetParentForm(dynamic_cast<TFmxObject*>(Owner));
    // The form starts from the Color passed in. It gets the same two handlers, so the caller
    // cannot tell from them which picker is reporting.
    std::unique_ptr<TForm_CustomColorPicker> Form(TForm_CustomColorPicker::CreatePicker(OwnerForm, Color));
    Form->HexEdit->SetAllowOpacity(AllowOpacity);
    Form->OnSelect = OnSelect;
    Form->OnPreview = OnPreview;
    Form->ShowModal();
  }
}

// Runs its body once and is called at the start of each ShowColorPicker, so the classes are
// registered before the frame is created.
void RegisterLMframeColorPickerClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVframePopupClasses();
  RegisterFmxTypesClasses();
  RegisterLMformColorPickerCustomClasses();
  RegisterClass<TFrame_ColorPicker>(u"TFrame_ColorPicker");
}
