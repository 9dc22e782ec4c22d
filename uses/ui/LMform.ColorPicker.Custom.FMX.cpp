/*
 * Builds the custom colour dialog in code and keeps one selected colour in step with its controls.
 * A change in the quad, hex edit, bars, spin boxes or web page ends in SetSelectedColorHSLA, which
 * stores the colour and calls OnPreview. OK reports through OnSelect, and any other close sends
 * the opening colour with id −1. The web page is optional: StartPage loads it, WaitForPage limits
 * how long the dialog waits for it, and PageMessage takes its colours. CreatePicker is the entry
 * point, since it sets the starting colour and starts the page.
 */
#include "LMform.ColorPicker.Custom.FMX.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "FMX.Platform.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.Forms.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Color.Box.FMX.h"
#include "KVctrl.Color.HexEdit.FMX.h"
#include "KVctrl.Color.Quad.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "KVctrl.TrackBar.Alpha.FMX.h"
#include "KVctrl.TrackBar.Hue.FMX.h"
#include "KVctrl.TrackBar.Lum.FMX.h"
#include "KVctrl.TrackBar.RGB.FMX.h"
#include "KVctrl.TrackBar.Sat.FMX.h"
#include "KVctrl.WebBrowserIntf.FMX.h"
#include "System.Classes.h"

#include "KV.JSONUtils.h"
#include "KV.StyleResource.FMX.h"
#include "KV.WebUtils.h"
#include "LM.Color.FMX.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

const char16_t* const SColorPickerPageFileName = u"colorpicker.html";
// Evaluated in the page: it wraps the page's own variable "loaded" in JSON text, which
// ColorPickerPageIsLoaded reads.
const char16_t* const SColorPickerLoadedScript = u"JSON.stringify({\"IsLoaded\": loaded,});";

namespace {

String ButtonColorParam(const char16_t* StyleColor) {
  // The mask drops the alpha byte, since the page takes plain RGB: 0xFF3A7BD5 becomes "#3A7BD5".
  const TAlphaColor C = TkvStyleResource::GetColor(StyleColor, u"");
  return UpperCase(Format(u"#%x", {int32_t(C & 0x00FFFFFFu)}));
}

}  // namespace

// An empty result means there is no page to show, either because no folder is registered or
// because the file is not in it. Otherwise the current style's colours go along as query
// parameters, so the page's button can match the dialog.
String ColorPickerPageURL() {
  const String Folder = ColorPickerWebFolder();
  if (Folder.empty()) return String();
  const String Folder1 = IncludeTrailingSlash(Folder);
  if (!FileExists(Folder1 + SColorPickerPageFileName)) return String();
  String URL = FilePathToFileURL(Folder1) + SColorPickerPageFileName;
  SetURLQueryParam(URL, u"buttonColor", ButtonColorParam(u"kv.window.bk2.clr"));
  SetURLQueryParam(URL, u"buttonColorHover", ButtonColorParam(u"kv.highlight.hot.clr"));
  SetURLQueryParam(URL, u"buttonColorActive", ButtonColorParam(u"kv.highlight.clr"));
  SetURLQueryParam(URL, u"buttonFGColor", ButtonColorParam(u"kv.window.text.clr"));
  SetURLQueryParam(URL, u"buttonFGColorActive", ButtonColorParam(u"kv.highlight.text.clr"));
  return URL;
}

bool ColorPickerPageIsLoaded(const String& ScriptResult) {
  // Text that is not a JSON object gives a null pointer and counts as not loaded.
  std::unique_ptr<TkvJSONObject> J = TkvJSONObject::Parse(ScriptResult);
  return J && JSONReadBoolean(*J, u"IsLoaded");
}

// Returns false and leaves Color untouched when the text is not JSON, has another type or carries
// no number.
bool ColorPickerMessageColor(const String& Message, TAlphaColor& Color) {
  std::unique_ptr<TkvJSONObject> J = TkvJSONObject::Parse(Message);
  if (!J || JSONReadString(*J, u"type") != u"colorpicker") return false;
  String Text = JSONReadString(*J, u"color");
  // The integer parser knows hexadecimal by a leading "$", not "#". "#FF035A" is read as
  // "$FF035A", and with the alpha byte forced to opaque the colour is 0xFFFF035A.
  if (!Text.empty() && Text[0] == u'#') Text[0] = u'$';
  int64_t Value = 0;
  if (!TryStrToInt64(Text, Value)) return false;
  Color = TAlphaColor(uint64_t(Value) & 0xFFFFFFFFu) | 0xFF000000u;
  return true;
}

TLayout* MakePickerRow(TComponent* Owner, TFmxObject* Parent, const char16_t* Name, float Height) {
  auto* L = MakePickerControl<TLayout>(Owner, Parent, Name);
  L->SetAlign(TAlignLayout::Top);
  L->SetHeight(Height);
  L->Margins()->SetTop(4);
  return L;
}

// ---------------------------------------------------------------------------
// The value rows
// ---------------------------------------------------------------------------

namespace {

constexpr float RowHeight = 24;

TLayout* MakeRow(TComponent* Owner, TFmxObject* Parent, const char16_t* Name, float Y) {
  TLayout* L = MakePickerRow(Owner, Parent, Name, RowHeight);
  L->Position()->SetY(Y);
  return L;
}

void MakeRowLabel(TComponent* Owner, TFmxObject* Parent, const char16_t* Text) {
  auto* L = MakePickerControl<TkvLabel>(Owner, Parent, nullptr);
  L->SetAlign(TAlignLayout::Left);
  L->SetWidth(64);
  L->SetText(Text);
}

TkvSpinBox* MakeSpin(TComponent* Owner, TFmxObject* Parent, const char16_t* Name, double Max, bool Real) {
  auto* S = MakePickerControl<TkvSpinBox>(Owner, Parent, Name);
  S->SetAlign(TAlignLayout::Right);
  S->SetWidth(84);
  S->Margins()->SetLeft(6);
  S->SetMin(0);
  S->SetMax(Max);
  // Real is for the 0 to 1 components, which need two decimals and steps of 0.01; otherwise the
  // box keeps its default number type and step.
  if (Real) {
    S->SetValueType(TNumValueType::Float);
    S->SetDecimalDigits(2);
    S->SetIncrement(0.01);
  }
  return S;
}

void MakeLine(TComponent* Owner, TFmxObject* Parent, float Y) {
  auto* L = MakePickerControl<TkvStyledLayout>(Owner, Parent, nullptr);
  L->SetAlign(TAlignLayout::Top);
  L->SetHeight(1);
  L->Margins()->SetTop(4);
  L->SetHitTest(false);
  L->SetStyleLookup(u"kv.bevel.line.horz.style");
  L->Position()->SetY(Y);
}

// Connects a bar and its spin box in both directions, as the two show the same component. The bar
// takes the width left between the row's label and the spin box.
void Pair(TkvColorTrackBar* B, TkvSpinBox* S, const String& Group) {
  B->SetAlign(TAlignLayout::Client);
  B->SetGroupName(Group);
  B->SetSibling(S);
  S->SetSibling(B);
}

}  // namespace

void TkvColorValueRows::Make(TComponent* Owner, TFmxObject* ValuesParent, TFmxObject* OpacityParent,
                             const String& Group) {
  // Top-aligned rows keep the order of their positions.
  float Y = 0;
  // Y is captured by reference, so each call places its row below the previous one. A row advances
  // it by 29, its height of 24 and 5 for the gap: hue lies at 5, lum at 34, sat at 63, the second
  // line at 92 and blue at 97.
  auto Row = [&](const char16_t* Name, const char16_t* Text) {
    TLayout* R = MakeRow(Owner, ValuesParent, Name, Y);
    Y += RowHeight + 5;
    MakeRowLabel(Owner, R, Text);
    return R;
  };
  MakeLine(Owner, ValuesParent, Y);
  Y += 5;
  TLayout* R = Row(u"Layout_H", u"Hue");
  SpinEdit_H = MakeSpin(Owner, R, u"SpinEdit_H", 360, false);
  TrackBar_H = MakePickerControl<TkvHueTrackBar>(Owner, R, u"TrackBar_H");
  Pair(TrackBar_H, SpinEdit_H, Group);
  R = Row(u"Layout_L", u"Lum");
  SpinEdit_L = MakeSpin(Owner, R, u"SpinEdit_L", 1, true);
  TrackBar_L = MakePickerControl<TkvLumTrackBar>(Owner, R, u"TrackBar_L");
  Pair(TrackBar_L, SpinEdit_L, Group);
  R = Row(u"Layout_S", u"Sat");
  SpinEdit_S = MakeSpin(Owner, R, u"SpinEdit_S", 1, true);
  TrackBar_S = MakePickerControl<TkvSatTrackBar>(Owner, R, u"TrackBar_S");
  Pair(TrackBar_S, SpinEdit_S, Group);
  MakeLine(Owner, ValuesParent, Y);
  Y += 5;
  R = Row(u"Layout_B", u"Blue");
  SpinEdit_B = MakeSpin(Owner, R, u"SpinEdit_B", 255, false);
  TrackBar_B = MakePickerControl<TkvRGBTrackBar>(Owner, R, u"TrackBar_B");
  TrackBar_B->SetColorComponent(TkvRGBComponent::Blue);
  Pair(TrackBar_B, SpinEdit_B, Group);
  R = Row(u"Layout_G", u"Green");
  SpinEdit_G = MakeSpin(Owner, R, u"SpinEdit_G", 255, false);
  TrackBar_G = MakePickerControl<TkvRGBTrackBar>(Owner, R, u"TrackBar_G");
  TrackBar_G->SetColorComponent(TkvRGBComponent::Green);
  Pair(TrackBar_G, SpinEdit_G, Group);
  R = Row(u"Layout_R", u"Red");
  SpinEdit_R = MakeSpin(Owner, R, u"SpinEdit_R", 255, false);
  TrackBar_R = MakePickerControl<TkvRGBTrackBar>(Owner, R, u"TrackBar_R");
  TrackBar_R->SetColorComponent(TkvRGBComponent::Red);
  Pair(TrackBar_R, SpinEdit_R, Group);

  // Position 1000 lies below the last value row, so opacity comes last even when both parents are
  // the same control.
  Layout_Opacity = MakeRow(Owner, OpacityParent, u"Layout_Opacity", 1000);
  MakeRowLabel(Owner, Layout_Opacity, u"Opacity");
  SpinEdit_Opacity = MakeSpin(Owner, Layout_Opacity, u"SpinEdit_Opacity", 100, false);
  TrackBar_Opacity = MakePickerControl<TkvAlphaTrackBar>(Owner, Layout_Opacity, u"TrackBar_Opacity");
  TrackBar_Opacity->SetStyleLookup(u"kv.trackbar.style");
  TrackBar_Opacity->SetFrequency(1);
  // Starts fully opaque.
  TrackBar_Opacity->SetValue(100);
  Pair(TrackBar_Opacity, SpinEdit_Opacity, Group);
}

void TkvColorValueRows::AlignBars() {
  std::vector<TControl*> Bars{TrackBar_R, TrackBar_G, TrackBar_B, TrackBar_H, TrackBar_S, TrackBar_L};
  AlignControlEdges(Bars, std::vector<bool>(Bars.size(), true), 2, 2);
}

// Returns Color with the one component that Spin edits replaced; Color itself is not changed. Red,
// green and blue are replaced as bytes in the ARGB value, the others as fractions of the HSLA
// colour.
TkvColorHSLA TkvColorValueRows::ColorWithSpinValue(const TkvColorHSLA& Color, TkvSpinBox* Spin) const {
  if (Spin == SpinEdit_R || Spin == SpinEdit_G || Spin == SpinEdit_B) {
    const int32_t Shift = Spin == SpinEdit_R ? 16 : Spin == SpinEdit_G ? 8 : 0;
    // Clamped before rounding, so the value fits in one byte and cannot spill into the
    // neighbouring component.
    const uint32_t Byte = uint32_t(std::lround(std::clamp(Spin->Value(), 0.0, 255.0)));
    // The component's byte is cleared, then filled. Green 200 (0xC8) in 0xFF102030 has shift 8:
    // clearing gives 0xFF100030 and the result is 0xFF10C830.
    return TkvColorHSLA((Color.ToAlphaColor() & ~(0xFFu << Shift)) | (Byte << Shift));
  }
  TkvColorHSLA C = Color;
  if (Spin == SpinEdit_Opacity) {
    // Opacity is shown in percent and stored as a fraction: 25 becomes 0.25.
    C.A = float(Spin->Value() / 100.0);
  } else if (Spin->Max() > 0) {
    // Dividing by the maximum brings the scales to 0 to 1: hue 180 of 360 becomes 0.5, while sat
    // and lum with maximum 1 stay as they are. The test above rules out a division by zero.
    const float V = float(Spin->Value() / Spin->Max());
    if (Spin == SpinEdit_H)
      C.H = V;
    else if (Spin == SpinEdit_S)
      C.S = V;
    else if (Spin == SpinEdit_L)
      C.L = V;
  }
  return C.Clamp();
}

// ---------------------------------------------------------------------------
// TForm_CustomColorPicker
// ---------------------------------------------------------------------------

namespace {
const char16_t* const SCustomGroup = u"custom_colorpicker_controls";
// The longest time the dialog is held back for the page, in the seconds that Tick counts.
constexpr double PageWaitSeconds = 1.0;
}  // namespace

// The caller gets a form that is ready but not yet shown. The colour is written straight to the
// field and the box, so no preview is sent for the starting colour.
TForm_CustomColorPicker* TForm_CustomColorPicker::CreatePicker(TComponent* AOwner, TAlphaColor CurrentColor) {
  RegisterLMformColorPickerCustomClasses();
  auto* F = TCommonCustomForm::Create<TForm_CustomColorPicker>(AOwner);
  F->FSelectedColorHSLA = TkvColorHSLA(CurrentColor);
  // Relies on Loaded having built the controls during creation.
  F->ColorBox_Current->SetColorNoChange(CurrentColor);
  F->StartPage();
  return F;
}

void TForm_CustomColorPicker::Loaded() {
  TForm_BaseButtons::Loaded();
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetClientWidth(565);
  SetClientHeight(244);
  BuildContent();
  // Asked during the modal start whether to keep waiting for the page.
  OnModalCallBack = [this](TkvForm*, bool& Wait) { WaitForPage(Wait); };
}

double TForm_CustomColorPicker::Tick() const {
  Ref<IFMXTimerService> T = TPlatformServices::Current().GetPlatformService<IFMXTimerService>();
  return T ? T->GetTick() : 0;
}

void TForm_CustomColorPicker::BuildContent() {
  // Without the base form's content panel, the controls go directly on the form.
  TFmxObject* Content = Layout_Content ? static_cast<TFmxObject*>(Layout_Content) : this;
  if (Layout_Content) Layout_Content->Padding()->SetRect(TRectF(14, 10, 14, 10));
  auto* Left = MakePickerControl<TLayout>(this, Content, u"Layout_Left");
  Left->SetAlign(TAlignLayout::Left);
  Left->SetWidth(250);
  auto* Bottom = MakePickerControl<TLayout>(this, Left, u"Layout_Hex");
  Bottom->SetAlign(TAlignLayout::Bottom);
  Bottom->SetHeight(RowHeight);
  Bottom->Margins()->SetTop(8);
  MakeRowLabel(this, Bottom, u"Hex Value");
  HexEdit = MakePickerControl<TkvHexColorEdit>(this, Bottom, u"HexEdit");
  HexEdit->SetAlign(TAlignLayout::Left);
  HexEdit->SetWidth(96);
  HexEdit->SetText(u"#FF035A");
  HexEdit->SetGroupName(SCustomGroup);
  ColorBox_Current = MakePickerControl<TkvColorBox>(this, Bottom, u"ColorBox_Current");
  ColorBox_Current->SetAlign(TAlignLayout::Right);
  ColorBox_Current->SetWidth(40);
  ColorBox_Current->SetStyleLookup(u"kv.color.box.right.style");
  ColorBox_New = MakePickerControl<TkvColorBox>(this, Bottom, u"ColorBox_New");
  ColorBox_New->SetAlign(TAlignLayout::Right);
  ColorBox_New->SetWidth(40);
  ColorBox_New->SetStyleLookup(u"kv.color.box.left.style");
  ColorBox_New->SetGroupName(SCustomGroup);
  HueTrackBar = MakePickerControl<TkvHueTrackBar>(this, Left, u"HueTrackBar");
  HueTrackBar->SetOrientation(TOrientation::Vertical);
  HueTrackBar->SetStyleLookup(u"kv.trackbar.color.vert.style");
  HueTrackBar->SetAlign(TAlignLayout::Right);
  HueTrackBar->SetWidth(24);
  HueTrackBar->Margins()->SetLeft(6);
  HueTrackBar->SetReactive(false);
  HueTrackBar->SetGroupName(SCustomGroup);
  ColorQuad = MakePickerControl<TkvColorQuad>(this, Left, u"ColorQuad");
  ColorQuad->SetAlign(TAlignLayout::Client);
  ColorQuad->SetGroupName(SCustomGroup);
  // Links the bar to the quad, which is why the bar's change handler below reads the colour from
  // the quad.
  HueTrackBar->SetColorQuad(ColorQuad);

  auto* Right = MakePickerControl<TLayout>(this, Content, u"Layout_Values");
  Right->SetAlign(TAlignLayout::Client);
  Right->Margins()->SetLeft(16);
  Rows.Make(this, Right, Right, SCustomGroup);
  // Opacity is not offered in this dialog, but its controls exist, so the loops below can include
  // them without null tests.
  Rows.Layout_Opacity->SetVisible(false);

  // The buttons, right to left: Cancel, OK; the page on the left.
  TFmxObject* Bar = Layout_Buttons ? static_cast<TFmxObject*>(Layout_Buttons) : this;
  Button_Cancel = MakePickerControl<TkvButton>(this, Bar, u"Button_Cancel");
  Button_Cancel->SetAlign(TAlignLayout::Right);
  Button_Cancel->SetWidth(80);
  Button_Cancel->Margins()->SetLeft(8);
  Button_Cancel->SetText(u"Cancel");
  Button_Cancel->SetCancel(true);
  Button_Cancel->SetModalResult(mrCancel);
  Button_OK = MakePickerControl<TkvButton>(this, Bar, u"Button_OK");
  Button_OK->SetAlign(TAlignLayout::Right);
  Button_OK->SetWidth(80);
  Button_OK->SetText(u"OK");
  Button_OK->SetDefault(true);
  Button_OK->SetModalResult(mrOk);
  // Reports the choice, while the button's modal result closes the form; DoClose then sees mrOk
  // and does not end the preview with the old colour.
  Button_OK->OnClick = [this](TObject*) {
    if (OnSelect) OnSelect(this, 0, SelectedColor());
  };
  // May give null when no browser is available, so later uses test the pointer.
  Button_ColorPicker = CreateWebBrowser(this);
  if (Button_ColorPicker) {
    Button_ColorPicker->SetName(u"Button_ColorPicker");
    Button_ColorPicker->SetParent(Bar);
    Button_ColorPicker->SetAlign(TAlignLayout::Left);
    Button_ColorPicker->SetWidth(120);
    Button_ColorPicker->SetAllowJavaScriptAlert(false);
    Button_ColorPicker->OnDOMLoaded = [this](TObject* S) { PageDOMLoaded(S); };
    Button_ColorPicker->OnWebMessageReceived = [this](TObject* S, const String& M) { PageMessage(S, M); };
  }
  SetActiveControl(Rows.SpinEdit_R);

  // Every change stores the control's colour, which previews it.
  ColorQuad->OnChange = [this](TObject*) { SetSelectedColorHSLA(ColorQuad->ColorHSLA()); };
  HexEdit->OnChange = [this](TObject*) { SetSelectedColorHSLA(HexEdit->ColorHSLA()); };
  for (TkvColorTrackBar* B : std::initializer_list<TkvColorTrackBar*>{HueTrackBar, Rows.TrackBar_H, Rows.TrackBar_L,
                                                                      Rows.TrackBar_S, Rows.TrackBar_B, Rows.TrackBar_G,
                                                                      Rows.TrackBar_R, Rows.TrackBar_Opacity}) {
    // B is captured by value, as the loop variable is gone when the event fires. The hue bar hands
    // over the quad's colour, and the other bars their own.
    B->OnChange = [this, B](TObject*) {
      SetSelectedColorHSLA(B == HueTrackBar ? ColorQuad->ColorHSLA() : B->ColorHSLA());
    };
  }
  for (TkvSpinBox* S : {Rows.SpinEdit_R, Rows.SpinEdit_G, Rows.SpinEdit_B, Rows.SpinEdit_H, Rows.SpinEdit_S,
                        Rows.SpinEdit_L, Rows.SpinEdit_Opacity}) {
    // Starts from the selected colour, so editing one box keeps the remaining components.
    S->OnChange = [this, S](TObject*) { SetSelectedColorHSLA(Rows.ColorWithSpinValue(FSelectedColorHSLA, S)); };
  }
  // A click on the old colour goes back to it. The quad is then updated without a change event,
  // which would otherwise store the colour a second time.
  ColorBox_Current->OnClick = [this](TObject*) {
    SetSelectedColor(CurrentColor());
    ColorQuad->SetColorHSLANoChange(FSelectedColorHSLA);
  };
}

void TForm_CustomColorPicker::StartPage() {
  const String URL = ColorPickerPageURL();
  if (URL.empty() || !Button_ColorPicker) {
    if (Button_ColorPicker) Button_ColorPicker->SetVisible(false);
    // Here the flag means that there is nothing to wait for, so WaitForPage lets the dialog appear
    // at once.
    FColorPickerLoaded = true;
    return;
  }
  // Taken before the URL is set, so that the loading time counts towards the limit.
  FStartTime = Tick();
  Button_ColorPicker->SetURL(URL);
}

void TForm_CustomColorPicker::WaitForPage(bool& Wait) {
  // Waiting goes on while the page has not reported, the dialog has no result and less than a
  // second has passed. At 0.4 seconds it still waits; at 1.0 it stops, and the page's control is
  // hidden so that the dialog opens without it.
  Wait = !FColorPickerLoaded && ModalResult() == mrNone && Tick() - FStartTime < PageWaitSeconds;
  if (!Wait && !FColorPickerLoaded && Button_ColorPicker) Button_ColorPicker->SetVisible(false);
}

void TForm_CustomColorPicker::PageDOMLoaded(TObject* /*Sender*/) {
  if (!Button_ColorPicker) return;
  // A finished DOM is not enough, because the page's own script must also report that it is
  // loaded. The answer arrives later through the callback; any other answer leaves the flag as it
  // was.
  Button_ColorPicker->EvaluateJavaScriptWithCallback(SColorPickerLoadedScript, [this](const String& Result) {
    if (ColorPickerPageIsLoaded(Result)) FColorPickerLoaded = true;
  });
}

void TForm_CustomColorPicker::PageMessage(TObject* /*Sender*/, const String& Message) {
  TAlphaColor Color = 0;
  // Messages of other kinds and unreadable colours are ignored, and the selection stays.
  if (!ColorPickerMessageColor(Message, Color)) return;
  TkvColorHSLA C = FSelectedColorHSLA;
  C.FromAlphaColor(Color);
  SetSelectedColorHSLA(C);
  // Brings the quad to the page's colour without its change event, since the colour is already
  // stored.
  ColorQuad->SetColorHSLANoChange(FSelectedColorHSLA);
}

void TForm_CustomColorPicker::SetInitialState() {
  TForm_BaseButtons::SetInitialState();
  // The colour selected at first showing becomes the "current" one, the colour that a cancel
  // returns to, even if it was changed after CreatePicker.
  ColorBox_Current->SetColorNoChange(SelectedColor());
  ColorQuad->SetColorHSLANoChange(FSelectedColorHSLA);
  Rows.AlignBars();
  // Set last: until then a colour change does not realign the content, as the layout is not ready.
  FLoaded = true;
}

void TForm_CustomColorPicker::SetSelectedColor(TAlphaColor Value) { SetSelectedColorHSLA(TkvColorHSLA(Value)); }

void TForm_CustomColorPicker::SetSelectedColorHSLA(const TkvColorHSLA& Value) {
  // Stops the echo between linked controls: a control that reports the colour already stored
  // triggers neither a realign nor another preview.
  if (Value == FSelectedColorHSLA) return;
  // Stored before OnPreview is called, so the handler receives the new colour.
  FSelectedColorHSLA = Value;
  if (FLoaded && Layout_Content) Layout_Content->Realign();
  if (OnPreview) OnPreview(this, 0, SelectedColor());
}

TAlphaColor TForm_CustomColorPicker::CurrentColor() const { return ColorBox_Current ? ColorBox_Current->Color() : 0; }

void TForm_CustomColorPicker::DoClose(TCloseAction& Action) {
  TForm_BaseButtons::DoClose(Action);
  // Cancel, Escape and the close box all end the preview with id −1 and the opening colour, so the
  // receiver can put it back. After OK nothing is sent, because the click has already reported the
  // choice.
  if (ModalResult() != mrOk && OnPreview) OnPreview(this, -1, CurrentColor());
}

void RegisterLMformColorPickerCustomClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  // The base form and the control classes are registered before the picker's own class, and the
  // static flag makes later calls from CreatePicker return at once.
  RegisterKVformBaseButtonsClasses();
  RegisterKitControlClasses();
  RegisterKVColorControlClasses();
  RegisterKVColorTrackBarClasses();
  RegisterKVSpinBoxClasses();
  RegisterKVLabelCtrlClasses();
  RegisterClass<TForm_CustomColorPicker>(u"TForm_CustomColorPicker");
}
