/*
 * Holds the shared base of the font option pages and the page for font, size, colour, style,
 * opacity and alignment. InitElements sets the slide elements to edit; the first of them supplies
 * the values shown, while writes go to all of them. A control's handler calls a write method,
 * which locks the elements, stores the values, fires OnChange and asks for a refresh. That refresh
 * waits until the last lock is given back, then UpdateUILow fills the controls with setters that
 * do not start another write. Track bar drags are also bracketed by ChangeBegin and ChangeEnd.
 */
#include "LMframe.FontOptions.Font.FMX.h"

#include <cmath>

#include "KV.DPIHelper.h"
#include "KV.Forms.FMX.h"
#include "KV.Types.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.ColorCombo.FMX.h"
#include "KVctrl.FontCombo.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "LM.Presentations.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsRenderer.h"
#include "LM.ShowController.h"
#include "LM.ShowControllerBase.h"
#include "LMframe.ColorPicker.FMX.h"
#include "LMframe.InspectorCard.FMX.h"
#include "System.SysUtils.h"

namespace {

// The owner frees the component, the parent shows it. An empty name leaves the component unnamed,
// and a null parent leaves it to be placed later.
template <typename T>
T* Make(TComponent* Owner, TFmxObject* Parent, const String& Name) {
  auto* C = new T(Owner);
  if (!Name.empty()) C->SetName(Name);
  C->SetParent(Parent);
  return C;
}

TkvSpeedButton* RowButton(TComponent* Owner, TFmxObject* Parent, const String& Name, const String& Caption,
                          float Width = 28) {
  auto* B = Make<TkvSpeedButton>(Owner, Parent, Name);
  B->SetAlign(TAlignLayout::Left);
  B->SetWidth(Width);
  B->Margins()->SetRight(2);
  B->SetText(Caption);
  return B;
}

// Gives nullptr for a missing controller and for a renderer of another type; the lock methods then
// skip the renderer.
TkvPresentationsRenderer* RendererOf(TkvShowControllerBase* SC) {
  return SC ? dynamic_cast<TkvPresentationsRenderer*>(SC->Renderer()) : nullptr;
}

}  // namespace

void FontOptionsPlaceLast(TControl* Control) {
  // Top-aligned controls stack by their position: past every sibling.
  TFmxObject* Parent = Control->Parent();
  // The control must already have its parent, as the factor is the parent's child count. A third
  // child gets 300000, far below siblings that have been laid out; without a parent the factor is
  // 1.
  Control->Position()->SetY(100000.0f * float(Parent ? Parent->ChildrenCount() : 1));
}

TLayout* FontOptionsRow(TComponent* Owner, TFmxObject* Parent, const String& Name, const String& Caption,
                        float Height) {
  auto* Row = Make<TLayout>(Owner, Parent, Name);
  Row->SetAlign(TAlignLayout::Top);
  Row->SetHeight(Height);
  Row->Margins()->SetRect(TRectF(8, 3, 8, 3));
  FontOptionsPlaceLast(Row);
  // The label's name is built from the row's, which keeps it unique under the shared owner. An
  // empty caption leaves the whole row to its controls.
  if (!Caption.empty()) {
    auto* L = Make<TkvLabel>(Owner, Row, Name + u"_Label");
    L->SetAlign(TAlignLayout::Left);
    L->SetWidth(90);
    L->SetText(Caption);
  }
  return Row;
}

// Both controls get the same range before they are linked as siblings. The spin box takes a fixed
// width at the right and the track bar fills the rest of the row.
void FontOptionsTrackSpin(TComponent* Owner, TLayout* Row, const String& Name, double Min, double Max,
                          TkvTrackBar*& Track, TkvSpinBox*& Spin) {
  Spin = Make<TkvSpinBox>(Owner, Row, u"SpinBox_" + Name);
  Spin->SetAlign(TAlignLayout::Right);
  Spin->SetWidth(70);
  Spin->SetMin(Min);
  Spin->SetMax(Max);
  Track = Make<TkvTrackBar>(Owner, Row, u"TrackBar_" + Name);
  Track->SetAlign(TAlignLayout::Client);
  Track->Margins()->SetRight(6);
  Track->SetMin(float(Min));
  Track->SetMax(float(Max));
  Track->SetSibling(Spin);
  Spin->SetSibling(Track);
}

// --- TFrame_FontOptionsBase -------------------------------------------------------------------

TFrame_FontOptionsBase::TFrame_FontOptionsBase(TComponent* AOwner) : TFrame(AOwner) {
  SetWidth(320);
  SetHeight(200);
  // Has no parent yet: the derived page fills it and hands it to AddCard, which makes it the
  // content of a card.
  Layout_Page = Make<TLayout>(this, nullptr, u"Layout_Page");
  Layout_Page->SetHeight(200);
  SetTextStyle(0);
}

// Closes changes still open when the frame goes away in the middle of a drag. ChangeEnd lowers the
// depth on each call, so the loop ends. The elements are used here and must still exist.
TFrame_FontOptionsBase::~TFrame_FontOptionsBase() {
  while (FChangeDepth > 0) ChangeEnd();
}

// Keeps plain pointers and drops null entries, so later loops need no null test. Do not call it
// between LockElements and UnLockElements or within a drag: the closing calls walk FElements and
// must meet the same elements as the opening ones. The controls are not refreshed here.
void TFrame_FontOptionsBase::InitElements(const TkvSlideElements& Elements) {
  FElements.clear();
  for (TkvSlideElement* E : Elements)
    if (E) FElements.push_back(E);
  FElement = FElements.empty() ? nullptr : FElements.front();
  // With no elements the target sizes keep their former values.
  if (!FElement) return;
  TkvPresentation* P = FElement->Presentation();
  FTargetRect = P ? P->TargetSize() : TRect();
  FTargetHeight = FTargetRect.Height();
  FTargetWidth = FTargetRect.Width();
  // Without a presentation the rectangle is empty, so this gives 0 and FromAreaPixels returns 0.
  FTargetArea = P ? P->TargetArea() : (FTargetWidth + FTargetHeight) / 2;
}

TkvSlideElement* TFrame_FontOptionsBase::GetElements(int32_t Index) const {
  return Index >= 0 && Index < ElementCount() ? FElements[size_t(Index)] : nullptr;
}

// The number and its section key are set together, since the reads and writes use the key. Callers
// that want the controls to follow must call UpdateUI.
void TFrame_FontOptionsBase::SetTextStyle(int32_t Value) {
  FTextStyle = Value;
  FTextSection = TextStyleKey(Value);
}

// While elements are locked the request is just noted, so several calls lead to one refresh in
// UnLockElements. Without an element the controls keep what they show.
void TFrame_FontOptionsBase::UpdateUI() {
  if (FLockCount > 0) {
    FWantUIUpdate = true;
    return;
  }
  FWantUIUpdate = false;
  if (FElement) UpdateUILow();
}

// Takes the locks from the outside in: renderer, controller, presentation. The update batches open
// after that, so they run wholly under the locks. UnLockElement must mirror each step taken here.
void TFrame_FontOptionsBase::LockElement(TkvSlideElement* Element) {
  TkvPresentation* P = Element->Presentation();
  TkvShowControllerBase* SC = P ? P->ShowController() : nullptr;
  if (TkvPresentationsRenderer* R = RendererOf(SC)) R->Lock();
  if (SC) SC->Lock();
  if (P) P->Lock();
  if (SC) SC->BeginUpdate();
  if (P) P->BeginUpdate();
}

void TFrame_FontOptionsBase::UnLockElement(TkvSlideElement* Element) {
  TkvPresentation* P = Element->Presentation();
  TkvShowControllerBase* SC = P ? P->ShowController() : nullptr;
  // Every lock is given back even when a batch's end raises; the first error goes on.
  std::exception_ptr Error;
  // Runs one batch end and keeps the first error, so the steps after it still run.
  auto Step = [&Error](auto&& Fn) {
    try {
      Fn();
    } catch (...) {
      if (!Error) Error = std::current_exception();
    }
  };
  if (P) Step([P] { P->EndUpdate(); });
  if (SC) Step([SC] { SC->EndUpdate(); });
  if (P) P->UnLock();
  if (SC) SC->UnLock();
  if (TkvPresentationsRenderer* R = RendererOf(SC)) R->UnLock();
  if (Error) std::rethrow_exception(Error);
}

// The count goes up before the first lock, so an UpdateUI raised while locking is put off too.
// Calls can nest, and elements of one presentation lock it once each, so the locks have to be
// counted ones.
void TFrame_FontOptionsBase::LockElements() {
  ++FLockCount;
  for (TkvSlideElement* E : FElements) LockElement(E);
}

void TFrame_FontOptionsBase::UnLockElements() {
  assert(FLockCount > 0 && "UnLockElements without LockElements");
  std::exception_ptr Error;
  // Goes backwards to release in the opposite order of LockElements. An error from one element
  // does not keep the others locked.
  for (auto It = FElements.rbegin(); It != FElements.rend(); ++It) {
    try {
      UnLockElement(*It);
    } catch (...) {
      if (!Error) Error = std::current_exception();
    }
  }
  // Lowered after the elements are released, so the pending refresh reads values once the batches
  // have ended. In nested use just the outermost call gets to 0 and refreshes.
  --FLockCount;
  if (FLockCount == 0 && FWantUIUpdate) UpdateUI();
  if (Error) std::rethrow_exception(Error);
}

void TFrame_FontOptionsBase::DoChange() {
  if (FOnChange) FOnChange(this);
}

// The one path for style writes. Several values given together share one lock and one OnChange.
// Without elements nothing is written and OnChange is not fired.
void TFrame_FontOptionsBase::WriteStyleValues(std::initializer_list<TStyleWrite> Values) {
  if (FElements.empty()) return;
  LockElements();
  try {
    for (TkvSlideElement* E : FElements) {
      // All values of an element are stored before it is told that it changed and its text styles
      // are invalidated.
      for (const TStyleWrite& W : Values) E->SetStylePropertyValue(W.Section, W.Key, W.FieldType, W.Value);
      E->Changed();
      E->InvalidateTextStyles();
    }
    DoChange();
    // The elements are locked here, so this marks the refresh as wanted; UnLockElements carries it
    // out.
    UpdateUI();
  } catch (...) {
    // Gives the locks back before the error goes on. Values written up to then stay in place.
    UnLockElements();
    throw;
  }
  UnLockElements();
}

void TFrame_FontOptionsBase::WriteStyleValue(const String& Section, const String& Key, TkvFieldType FieldType,
                                             const Variant& Value) {
  WriteStyleValues({{Section, Key, FieldType, Value}});
}

// Writes to each element's presentation instead of the element, so elements that share one write
// the same value again. Elements without a presentation are skipped. OnChange fires, but no
// refresh is requested.
void TFrame_FontOptionsBase::WriteGlobalStyleValue(const String& Group, const String& Section, const String& Key,
                                                   TkvFieldType FieldType, const Variant& Value) {
  if (FElements.empty()) return;
  LockElements();
  try {
    for (TkvSlideElement* E : FElements)
      if (TkvPresentation* P = E->Presentation()) P->SetGlobalStylePropertyValue(Group, Section, Key, FieldType, Value);
    DoChange();
  } catch (...) {
    UnLockElements();
    throw;
  }
  UnLockElements();
}

// Reads the first element alone, so a mixed selection shows that element's value. Without an
// element the result is an empty Variant.
Variant TFrame_FontOptionsBase::StyleValue(const String& Section, const String& Key) const {
  return FElement ? FElement->GetStylePropertyValue(Section, Key) : Variant();
}

Variant TFrame_FontOptionsBase::GlobalStyleValue(const String& Group, const String& Section, const String& Key) const {
  TkvPresentation* P = FElement ? FElement->Presentation() : nullptr;
  return P ? P->GetGlobalStylePropertyValue(Group, Section, Key) : Variant();
}

// Brackets a left button drag as one change, so the many values written on the way belong
// together. It takes over the control's mouse down and mouse up handlers. A release without a
// counted press is ignored.
void TFrame_FontOptionsBase::WatchDrag(TControl* Control) {
  Control->OnMouseDown = [this](TObject*, TMouseButton Button, TShiftState, float, float) {
    if (Button == mbLeft) ChangeBegin();
  };
  Control->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, float, float) {
    if (Button == mbLeft && FChangeDepth > 0) ChangeEnd();
  };
}

// Runs once per element, so two elements on one controller open two changes there; ChangeEnd
// closes as many. Elements whose controller is of another type are passed over.
void TFrame_FontOptionsBase::ChangeBegin() {
  ++FChangeDepth;
  for (TkvSlideElement* E : FElements)
    if (auto* SC = dynamic_cast<TkvShowController*>(E->ShowController())) SC->ChangeBegin();
}

void TFrame_FontOptionsBase::ChangeEnd() {
  // An unmatched call must not reach the controllers, or it would close a change opened elsewhere.
  if (FChangeDepth <= 0) return;
  --FChangeDepth;
  for (TkvSlideElement* E : FElements)
    if (auto* SC = dynamic_cast<TkvShowController*>(E->ShowController())) SC->ChangeEnd();
}

TFrame_InspectorCard* TFrame_FontOptionsBase::AddCard(const String& Caption, TControl* Content) {
  TFrame_InspectorCard* Card = TFrame_InspectorCard::Create(this);
  Card->SetParent(this);
  Card->SetAlign(TAlignLayout::Top);
  // Placed after SetParent, because the position is worked out from the parent's children.
  FontOptionsPlaceLast(Card);
  Card->Button_Header->SetText(Caption);
  Card->SetContent(Content);
  Card->SetCanCollapse(false);
  Card->OnResized = [this](TObject*) { FitToCards(); };
  // The resize handler is attached after the content is set, so the first fit is made by hand.
  FitToCards();
  return Card;
}

// Makes the frame as tall as its visible cards together: 224 and 100 give 324. Hidden cards count
// as nothing.
void TFrame_FontOptionsBase::FitToCards() {
  float H = 0;
  for (TFmxObject* O : Children())
    if (auto* Card = dynamic_cast<TFrame_InspectorCard*>(O); Card && Card->Visible()) H += Card->Height();
  // Setting the height just on a difference keeps a resize from setting off another one for no
  // change.
  if (H != Height()) SetHeight(H);
}

// Turns a share of the target area into whole pixels: with an area of 1000, 0.0126 gives 12.6 and
// so 13. FromAreaPixels turns 13 back into 0.013, so the round trip can shift a value slightly.
int32_t TFrame_FontOptionsBase::ToAreaPixels(double Value) const { return int32_t(std::lround(Value * FTargetArea)); }

double TFrame_FontOptionsBase::FromAreaPixels(double Pixels) const {
  return FTargetArea > 0 ? Pixels / FTargetArea : 0;
}

// --- TFrame_FontOptionsFont -------------------------------------------------------------------

TFrame_FontOptionsFont::TFrame_FontOptionsFont(TComponent* AOwner) : TFrame_FontOptionsBase(AOwner) {
  SetName(u"Frame_FontOptionsFont");
  TLayout* Row = FontOptionsRow(this, Layout_Page, u"Layout_FontName", u"Font");
  ComboBox_TextFontName = Make<TkvFontCombo>(this, Row, u"ComboBox_TextFontName");
  ComboBox_TextFontName->SetAlign(TAlignLayout::Client);
  ComboBox_TextFontName->OnChange = [this](TObject*) { FontNameChange(); };

  Layout_FontSize = FontOptionsRow(this, Layout_Page, u"Layout_FontSize", u"Max Size");
  FontOptionsTrackSpin(this, Layout_FontSize, u"FontSize", 14, 250, TrackBar_FontSize, SpinBox_FontSize);
  // The starting values are set before the handlers are attached and with the NoChange setters, so
  // building the page writes no style.
  TrackBar_FontSize->SetValueNoChange(100);
  SpinBox_FontSize->SetValueNoChange(100);
  TrackBar_FontSize->OnChange = [this](TObject*) { FontSizeChange(TrackBar_FontSize->Value()); };
  SpinBox_FontSize->OnChange = [this](TObject*) { FontSizeChange(SpinBox_FontSize->Value()); };
  WatchDrag(TrackBar_FontSize);

  Layout_RelativeSize = FontOptionsRow(this, Layout_Page, u"Layout_RelativeSize", u"Relative Size");
  Button_RelativeSizeUp = Make<TkvSpeedButton>(this, Layout_RelativeSize, u"Button_RelativeSizeUp");
  Button_RelativeSizeUp->SetAlign(TAlignLayout::Right);
  Button_RelativeSizeUp->SetWidth(24);
  Button_RelativeSizeUp->SetText(u"+");
  Button_RelativeSizeDown = Make<TkvSpeedButton>(this, Layout_RelativeSize, u"Button_RelativeSizeDown");
  Button_RelativeSizeDown->SetAlign(TAlignLayout::Left);
  Button_RelativeSizeDown->SetWidth(24);
  Button_RelativeSizeDown->SetText(u"-");
  TrackBar_RelativeSize = Make<TkvTrackBar>(this, Layout_RelativeSize, u"TrackBar_RelativeSize");
  TrackBar_RelativeSize->SetAlign(TAlignLayout::Client);
  TrackBar_RelativeSize->Margins()->SetRect(TRectF(4, 0, 4, 0));
  TrackBar_RelativeSize->SetMin(50);
  TrackBar_RelativeSize->SetMax(150);
  TrackBar_RelativeSize->SetValueNoChange(100);
  TrackBar_RelativeSize->OnChange = [this](TObject*) { RelativeSizeChange(); };
  WatchDrag(TrackBar_RelativeSize);
  // A step from 100 leaves the range that snaps back to 100 (96 to 104), or the buttons could
  // never move the size off 100.
  const auto StepRelativeSize = [this](int32_t Step) {
    // From 100, "+" gives 101, which becomes 105. From 105, "-" gives 104, which is passed on and
    // which RelativeSizeChange snaps to 100. SetValue is used so that the handler runs and stores
    // the size.
    double V = TrackBar_RelativeSize->Value() + Step;
    if (TrackBar_RelativeSize->Value() == 100 && V >= 96 && V <= 104) V = Step < 0 ? 95 : 105;
    TrackBar_RelativeSize->SetValue(V);
  };
  Button_RelativeSizeDown->OnClick = [StepRelativeSize](TObject*) { StepRelativeSize(-1); };
  Button_RelativeSizeUp->OnClick = [StepRelativeSize](TObject*) { StepRelativeSize(1); };

  Row = FontOptionsRow(this, Layout_Page, u"Layout_FontColor", u"Color");
  ColorCombo_TextFontColor = Make<TkvColorCombo>(this, Row, u"ColorCombo_TextFontColor");
  ColorCombo_TextFontColor->SetAlign(TAlignLayout::Client);
  ColorCombo_TextFontColor->OnPopup = [this](TObject*) { ColorPopup(); };

  Row = FontOptionsRow(this, Layout_Page, u"Layout_FontStyle", u"Style");
  Button_Bold = RowButton(this, Row, u"Button_Bold", u"B");
  Button_Italic = RowButton(this, Row, u"Button_Italic", u"I");
  Button_Underline = RowButton(this, Row, u"Button_Underline", u"U");
  Button_Superscript = RowButton(this, Row, u"Button_Superscript", u"x²");
  Button_Subscript = RowButton(this, Row, u"Button_Subscript", u"x₂");
  const std::pair<TkvSpeedButton*, const char16_t*> Toggles[] = {{Button_Bold, u"Font_Bold"},
                                                                 {Button_Italic, u"Font_Italic"},
                                                                 {Button_Underline, u"Font_Underline"},
                                                                 {Button_Superscript, u"Font_Superscript"},
                                                                 {Button_Subscript, u"Font_Subscript"}};
  // The lambda copies the button pointer and makes its own String of the key, since the table is
  // gone once the constructor returns.
  for (const auto& [Button, Key] : Toggles) {
    Button->SetStaysSelected(true);
    Button->SetAllowAllUnSelected(true);
    Button->OnClick = [this, B = Button, K = String(Key)](TObject*) { ToggleClick(B, K); };
  }

  Row = FontOptionsRow(this, Layout_Page, u"Layout_Opacity", u"Opacity");
  FontOptionsTrackSpin(this, Row, u"Opacity", 0, 100, TrackBar_Opacity, SpinBox_Opacity);
  TrackBar_Opacity->SetValueNoChange(100);
  SpinBox_Opacity->SetValueNoChange(100);
  TrackBar_Opacity->OnChange = [this](TObject*) { OpacityChange(TrackBar_Opacity->Value()); };
  SpinBox_Opacity->OnChange = [this](TObject*) { OpacityChange(SpinBox_Opacity->Value()); };
  WatchDrag(TrackBar_Opacity);

  Layout_Alignment = FontOptionsRow(this, Layout_Page, u"Layout_Alignment", u"Alignment");
  Button_AlignLeft = RowButton(this, Layout_Alignment, u"Button_AlignLeft", u"L");
  Button_AlignCenter = RowButton(this, Layout_Alignment, u"Button_AlignCenter", u"C");
  Button_AlignRight = RowButton(this, Layout_Alignment, u"Button_AlignRight", u"R");
  Button_AlignRight->Margins()->SetRight(12);
  Button_AlignTop = RowButton(this, Layout_Alignment, u"Button_AlignTop", u"T");
  Button_AlignMiddle = RowButton(this, Layout_Alignment, u"Button_AlignMiddle", u"M");
  Button_AlignBottom = RowButton(this, Layout_Alignment, u"Button_AlignBottom", u"B");
  int32_t Tag = 0;
  // The order of this list sets the stored values: left 0, center 1, right 2. HorzAlignClick
  // writes the tag and UpdateUILow compares with it, so reordering the buttons would change what
  // saved values mean.
  for (TkvSpeedButton* B : {Button_AlignLeft, Button_AlignCenter, Button_AlignRight}) {
    B->SetStaysSelected(true);
    B->SetGroupName(u"fonthorzalign");
    B->SetTag(Tag++);
    B->OnClick = [this](TObject* S) { HorzAlignClick(S); };
  }
  // Counts from 0 again for top 0, middle 1, bottom 2. The separate group name keeps a vertical
  // choice from releasing the horizontal one.
  Tag = 0;
  for (TkvSpeedButton* B : {Button_AlignTop, Button_AlignMiddle, Button_AlignBottom}) {
    B->SetStaysSelected(true);
    B->SetGroupName(u"fontvertalign");
    B->SetTag(Tag++);
    B->OnClick = [this](TObject* S) { VertAlignClick(S); };
  }
  // Seven rows are made above, so the page gets 7 * 32 = 224. A further row needs a larger factor.
  Layout_Page->SetHeight(7 * 32);
  AddCard(u"Font", Layout_Page);
  UpdateOptions();
}

// UpdateOptions settles which controls are visible and enabled, then UpdateUI fills them if there
// is an element.
void TFrame_FontOptionsFont::SetFontSizeOption(TkvFontSizeOption Value) {
  FFontSizeOption = Value;
  UpdateOptions();
  UpdateUI();
}

void TFrame_FontOptionsFont::SetHorzAlignOption(TkvFontHorzAlignOption Value) {
  FHorzAlignOption = Value;
  UpdateOptions();
  UpdateUI();
}

void TFrame_FontOptionsFont::SetVertAlignOption(TkvFontVertAlignOption Value) {
  FVertAlignOption = Value;
  UpdateOptions();
  UpdateUI();
}

void TFrame_FontOptionsFont::UpdateOptions() {
  // The plain and the relative size row take turns. With fsoNormal the size can be edited; with
  // other options than fsoRelative it is shown but locked.
  Layout_FontSize->SetVisible(FFontSizeOption != fsoRelative);
  SpinBox_FontSize->SetReadOnly(FFontSizeOption != fsoNormal);
  // The size's track bar writes the same value: off with its spin box.
  TrackBar_FontSize->SetEnabled(FFontSizeOption == fsoNormal);
  Layout_RelativeSize->SetVisible(FFontSizeOption == fsoRelative);
  for (TkvSpeedButton* B : {Button_AlignLeft, Button_AlignCenter, Button_AlignRight})
    B->SetEnabled(FHorzAlignOption != fhaoNone);
  Button_AlignTop->SetEnabled(FVertAlignOption != fvaoNone);
  Button_AlignBottom->SetEnabled(FVertAlignOption != fvaoNone);
  // Middle needs fvaoNormal, while top and bottom are open to each option but fvaoNone.
  Button_AlignMiddle->SetEnabled(FVertAlignOption == fvaoNormal);
  Layout_Alignment->SetVisible(FHorzAlignOption != fhaoNone || FVertAlignOption != fvaoNone);
}

// Uses FElement without a test, so it must be reached through UpdateUI, which makes sure there is
// one.
void TFrame_FontOptionsFont::UpdateUILow() {
  ComboBox_TextFontName->SetSelectedFontNameNoChange(StyleValue(FTextSection, u"Font_Name").AsString());
  Ref<IkvDPIHelper> DPI;
  if (TkvShowControllerBase* SC = FElement->ShowController()) DPI = SC->DPIHelper();
  // Stands in when there is no controller or it gives no helper. The Ref releases it at the end.
  if (!DPI) DPI = new TkvDPIHelper();
  // The size is stored relative to the target rectangle and shown in whole points. FontSizeChange
  // does the reverse with the same rectangle and choice of helper.
  const double Points = std::round(DPI->PercentToPoint(FTargetRect, StyleValue(FTextSection, u"Font_Size").AsDouble()));
  TrackBar_FontSize->SetValueNoChange(float(Points));
  SpinBox_FontSize->SetValueNoChange(Points);
  // Stored as a factor, shown as a percentage: 0.85 puts the track bar at 85.
  TrackBar_RelativeSize->SetValueNoChange(float(StyleValue(FTextSection, u"Font_Relative_Size").AsDouble() * 100));
  // The style holds a GDI colour number, the combo an alpha colour; ApplyFontColor converts the
  // other way.
  ColorCombo_TextFontColor->SetSelectedColor(
      GDIColorToAlphaColor(TColor(StyleValue(FTextSection, u"Font_Color").AsInteger())));
  Button_Bold->SetCheckedNoChange(StyleValue(FTextSection, u"Font_Bold").AsBoolean());
  Button_Italic->SetCheckedNoChange(StyleValue(FTextSection, u"Font_Italic").AsBoolean());
  Button_Underline->SetCheckedNoChange(StyleValue(FTextSection, u"Font_Underline").AsBoolean());
  Button_Superscript->SetCheckedNoChange(StyleValue(FTextSection, u"Font_Superscript").AsBoolean());
  Button_Subscript->SetCheckedNoChange(StyleValue(FTextSection, u"Font_Subscript").AsBoolean());
  const double Opacity = StyleValue(FTextSection, u"Font_Opacity").AsDouble();
  TrackBar_Opacity->SetValueNoChange(float(Opacity));
  SpinBox_Opacity->SetValueNoChange(Opacity);
  const int32_t HAlign = StyleValue(FTextSection, u"Text_Alignment").AsInteger();
  for (TkvSpeedButton* B : {Button_AlignLeft, Button_AlignCenter, Button_AlignRight})
    B->SetCheckedNoChange(B->Tag() == HAlign);
  // Lives in the "Text_Layout" section, so unlike the values above it does not depend on the
  // chosen text style.
  const int32_t VAlign = StyleValue(u"Text_Layout", u"Vertical_Alignment").AsInteger();
  for (TkvSpeedButton* B : {Button_AlignTop, Button_AlignMiddle, Button_AlignBottom})
    B->SetCheckedNoChange(B->Tag() == VAlign);
}

void TFrame_FontOptionsFont::FontNameChange() {
  WriteStyleValue(FTextSection, u"Font_Name", dtStr, Variant(ComboBox_TextFontName->SelectedFontName()));
}

// The points are converted with the first element's controller and target, and the result is
// written to all elements.
void TFrame_FontOptionsFont::FontSizeChange(double Points) {
  if (!FElement) return;
  Ref<IkvDPIHelper> DPI;
  if (TkvShowControllerBase* SC = FElement->ShowController()) DPI = SC->DPIHelper();
  if (!DPI) DPI = new TkvDPIHelper();
  WriteStyleValue(FTextSection, u"Font_Size", dtNumeric, Variant(DPI->PointToPercent(FTargetRect, Points)));
}

void TFrame_FontOptionsFont::RelativeSizeChange() {
  double Value = TrackBar_RelativeSize->Value();
  if (Value >= 96 && Value <= 104) {
    // Moves the bar to 100 without calling this handler again.
    TrackBar_RelativeSize->SetValueNoChange(100);
    Value = 100;
  }
  // Both values go in one call, so listeners do not see one without the other. The size is worked
  // out from FRelSrcFontSize, not from the current size, so repeated steps do not build up: a
  // source of 10 at 85 gives 8.5 and a factor of 0.85.
  WriteStyleValues({{FTextSection, u"Font_Relative_Size", dtNumeric, Variant(Value / 100)},
                    {FTextSection, u"Font_Size", dtNumeric, Variant(FRelSrcFontSize * Value / 100)}});
}

// The property is an integer, so a fractional value is rounded: 49.6 is stored as 50.
void TFrame_FontOptionsFont::OpacityChange(double Value) {
  WriteStyleValue(FTextSection, u"Font_Opacity", dtInt, Variant(int32_t(std::lround(Value))));
}

// The first element decides for all: if it is bold and the second is not, a click clears both. The
// button's own state is not read; the refresh after the write sets it.
void TFrame_FontOptionsFont::ToggleClick(TkvSpeedButton*, const String& Key) {
  // The button shows the stored value; the click writes its opposite.
  WriteStyleValue(FTextSection, Key, dtBoolean, Variant(!StyleValue(FTextSection, Key).AsBoolean()));
}

// The cast is unchecked, so wire this to speed buttons whose tag is an alignment value that fits a
// byte.
void TFrame_FontOptionsFont::HorzAlignClick(TObject* Sender) {
  auto* B = static_cast<TkvSpeedButton*>(Sender);
  WriteStyleValue(FTextSection, u"Text_Alignment", dtByte, Variant(uint8_t(B->Tag())));
}

void TFrame_FontOptionsFont::VertAlignClick(TObject* Sender) {
  auto* B = static_cast<TkvSpeedButton*>(Sender);
  WriteStyleValue(u"Text_Layout", u"Vertical_Alignment", dtByte, Variant(uint8_t(B->Tag())));
}

void TFrame_FontOptionsFont::ApplyFontColor(TAlphaColor Color) {
  WriteStyleValue(FTextSection, u"Font_Color", dtInt, Variant(int32_t(AlphaColorToGDIColor(Color))));
}

// Each colour the picker reports goes through ApplyFontColor to all elements. The callback holds
// this frame, so it must not run after the frame is gone.
void TFrame_FontOptionsFont::ColorPopup() {
  ShowColorPicker(
      this, ColorCombo_TextFontColor, ColorCombo_TextFontColor->SelectedColor(),
      [this](TObject*, int32_t, TAlphaColor Color) { ApplyFontColor(Color); }, nullptr, nullptr, nullptr, false, false);
}
