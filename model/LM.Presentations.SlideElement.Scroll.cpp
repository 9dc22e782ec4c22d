// The slide element's text scrolling (its stopwatch and offsets, read by the painter) and the
// fitting of generated texts.
#include "LM.Presentations.h"

#include <algorithm>
#include <cmath>

#include "KV.AdvEditQuickMeasure.h"
#include "KV.Types.h"
#include "KV.Utils.h"
#include "KV.WordWrapUtils.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsUtils.h"
#include "LM.SlideElementText.h"
#include "System.SysUtils.h"

namespace {

// Elements with this UID take their speed from the global theme's message section instead of their
// own style, and only they rebase their position when the speed changes.
constexpr const char16_t* MessageAlertUID = u"MESSAGE_ALERT";

// A new stopwatch at 0, stopped.
std::unique_ptr<TkvHighResTimer> StoppedTimer() {
  auto T = std::make_unique<TkvHighResTimer>();
  // Paused before the progress is set, so that no running time can be added to the 0.
  T->Pause();
  T->SetProgress(0);
  return T;
}

// 10000 progress units count as one millisecond: 25,000,000 units read as 2500. No stopwatch yet,
// as before the first start, reads as 0.
double ElapsedMs(const TkvHighResTimer* T) { return T ? double(T->Progress() / 10000) : 0.0; }

// The global theme's "P" / "Message_Attributes" section (created when asked).
TkvPropertySet* MessageAttributes(TkvPresentation* P, bool Create) {
  // Null comes back without a presentation or a global theme, and with Create false also where
  // either level is absent or is no property set. Callers test for it.
  TkvPresentation* Global = P ? P->GlobalTheme() : nullptr;
  TkvPropertySet* Globals = Global ? Global->GlobalsPtr() : nullptr;
  if (Globals == nullptr) return nullptr;
  TkvPropertyValue* G = Globals->Field(u"P");
  if (G == nullptr || G->FieldType() != dtPropSet) {
    if (!Create) return nullptr;
    G = Globals->Field(u"P", true, dtPropSet);
  }
  TkvPropertyValue* S = G->GetPropSet()->Field(u"Message_Attributes");
  if (S == nullptr || S->FieldType() != dtPropSet) {
    if (!Create) return nullptr;
    S = G->GetPropSet()->Field(u"Message_Attributes", true, dtPropSet);
  }
  return S->GetPropSet();
}

// The global "P" / Section / Key; where the presentation's value is no number (a damaged
// package) or there is no presentation, the default tree's.
Variant GlobalNumber(TkvPresentation* P, const String& Section, const String& Key) {
  // The result can still be no number when the default tree has none either, so callers check
  // VarIsNumeric again before using it.
  Variant V = P ? P->GetGlobalStylePropertyValue(u"P", Section, Key) : Variant();
  if (!VarIsNumeric(V))
    if (TkvPropertyValue* Group = PresentationDefaults().Field(u"P"); Group && Group->FieldType() == dtPropSet)
      V = Group->GetPropSet()->GetPropertyValue(Section, Key, Variant());
  return V;
}

int32_t ToSpeed(const Variant& V) {
  if (!VarIsNumeric(V)) return 0;
  const double D = V.AsDouble();
  // Clamped before the cast, because converting a double outside the int32 range is undefined: 3e9
  // gives 2147483647. A fraction is cut off, so 49.9 runs as 49.
  return std::isfinite(D) ? int32_t(std::clamp(D, -2147483648.0, 2147483647.0)) : 0;
}

}  // namespace

// The milliseconds in which the text travels one screen width; ScrollPos divides by it. The cap at
// 100 keeps the result at 1000 or more, so that division never meets zero.
double TkvSlideElement::ScrollPeriod(int32_t Speed) noexcept {
  // Packages carry the speed as a stored integer: above 100 the period would fall to 20 ms at
  // 107 and below 0 from 108 on, running the text backwards. Such a speed runs as 100.
  const double S = std::min(Speed, 100);
  // Linear in the speed: 0 gives 15000 ms, 50 gives 8000 and 100 gives 1000. A negative speed only
  // slows the text further, -100 giving 29000.
  return 15000.0 - S / 100.0 * 14000.0;
}

bool TkvSlideElement::Scrolling() const {
  // The mutex has to be recursive: ScrollVPos calls SetScrollCompleted and that calls
  // SetScrolling, each locking again on the same thread.
  std::lock_guard<std::recursive_mutex> L(FScrollingLock);
  return FScrolling;
}

// Pausing keeps the stopwatch's progress, so a later start goes on from the same position. Going
// back to the beginning takes SetScrollDir.
void TkvSlideElement::SetScrolling(bool Value) {
  std::lock_guard<std::recursive_mutex> L(FScrollingLock);
  if (Value == FScrolling) return;
  FScrolling = Value;
  // The stopwatch is made on first use; ElapsedMs reads 0 until then.
  if (!FScrollTime) FScrollTime = StoppedTimer();
  if (Value)
    FScrollTime->Play();
  else
    FScrollTime->Pause();
}

TkvScrollDir TkvSlideElement::ScrollDir() const {
  std::lock_guard<std::recursive_mutex> L(FScrollingLock);
  return FScrollDir;
}

// A change of direction starts over from position 0 with the clock stopped, so the caller follows
// it with SetScrolling(true). The vertical offset is left alone.
void TkvSlideElement::SetScrollDir(TkvScrollDir Value) {
  std::lock_guard<std::recursive_mutex> L(FScrollingLock);
  // Setting the same direction again resets nothing. To restart a text in its present direction,
  // StepTextScrolling therefore goes through kvNone first.
  if (Value == FScrollDir) return;
  FScrollDir = Value;
  FScrollPosOffset = 0;
  FLastScrollPos = 0;
  // Written directly, since the stopwatch it belongs to is replaced by a stopped one on the next
  // line.
  FScrolling = false;
  FScrollTime = StoppedTimer();
  // kvNone leaves the completed flag as it was; a real direction clears it, so the new run can
  // finish in its turn.
  if (Value != kvNone) SetScrollCompleted(false);
}

bool TkvSlideElement::ScrollCompleted() const {
  std::lock_guard<std::recursive_mutex> L(FScrollingLock);
  return FScrollCompleted;
}

void TkvSlideElement::SetScrollCompleted(bool Value) {
  std::lock_guard<std::recursive_mutex> L(FScrollingLock);
  if (Value == FScrollCompleted) return;
  FScrollCompleted = Value;
  // Completion stops the clock and so freezes the position. Clearing the flag does not start it
  // again.
  if (Value) SetScrolling(false);
}

// Reading the speed has a side effect: for the message element a changed value moves the scroll
// origin. ScrollPos relies on this to notice a new speed.
int32_t TkvSlideElement::ScrollSpeed() {
  int32_t Result;
  if (Fuid == MessageAlertUID) {
    // Create is false so that a mere read does not add the section to the theme. A missing section
    // means speed 0, the 15 second period.
    TkvPropertySet* M = MessageAttributes(Presentation(), false);
    Result = M ? ToSpeed(M->GetPropertyValue(u"ScrollSpeed", Variant())) : 0;
  } else {
    Result = ToSpeed(GetStylePropertyValue(u"Text_Format", u"ScrollSpeed"));
  }
  // The painter reads the speed on the render thread: the last speed is kept under the lock.
  std::lock_guard<std::recursive_mutex> L(FScrollingLock);
  // Without the rebase the time already run would be revalued at the new speed. On a 1920 wide
  // screen, 4000 ms at speed 50 is position 960; at speed 100 the same 4000 ms would jump to 7680.
  if (Fuid == MessageAlertUID && Result != FLastScrollSpeed) RebaseScrollPos();
  FLastScrollSpeed = Result;
  return Result;
}

void TkvSlideElement::SetScrollSpeed(int32_t Value) {
  if (Fuid == MessageAlertUID) {
    // The painter reads the message speed under the controller's lock.
    TkvPresentation* P = Presentation();
    TkvShowControllerLock Lock(P ? P->ShowController() : nullptr);
    // The value is shared through the global theme, not kept per element. Running texts pick it up
    // at their next ScrollSpeed call, which also rebases them.
    if (TkvPropertySet* M = MessageAttributes(P, true)) M->SetPropertyValue(u"ScrollSpeed", dtInt, Variant(Value));
  } else {
    SetStylePropertyValue(u"Text_Format", u"ScrollSpeed", dtInt, Variant(Value));
  }
}

// Makes the last computed position the new origin and starts the clock again from 0, so the motion
// continues from where the text was last placed.
void TkvSlideElement::RebaseScrollPos() {
  std::lock_guard<std::recursive_mutex> L(FScrollingLock);
  FScrollPosOffset = FLastScrollPos;
  FScrollTime = StoppedTimer();
  // Play is called directly because FScrolling has not changed, and SetScrolling(true) would
  // return early and leave the new stopwatch stopped.
  if (FScrolling) FScrollTime->Play();
}

float TkvSlideElement::ScrollPos() {
  // The speed must be read before the offset and the elapsed time below, since ScrollSpeed may
  // replace both.
  const double Period = ScrollPeriod(ScrollSpeed());
  TkvShowControllerBase* C = ShowController();
  float W = 0;
  // Without a controller the width stays 0, and the position stays at the offset.
  if (C != nullptr) {
    const TRect O = C->OutputSize();
    W = SingleScreenRect(TRectF(float(O.Left), float(O.Top), float(O.Right), float(O.Bottom))).Width();
  }
  std::lock_guard<std::recursive_mutex> L(FScrollingLock);
  const double T = ElapsedMs(FScrollTime.get());
  // Rounded to whole pixels: width 1920, 2000 ms and a period of 8000 give 480 on top of the
  // offset. The sum is kept because RebaseScrollPos starts from it.
  FLastScrollPos = FScrollPosOffset + float(std::nearbyint(double(W) * T / Period));
  return FLastScrollPos;
}

// In kvVert the value eases from one line height short of the offset up to the offset itself. In
// the other directions it is the plain offset.
float TkvSlideElement::ScrollVPos() {
  std::lock_guard<std::recursive_mutex> L(FScrollingLock);
  if (FScrollDir != kvVert) return FScrollVOffset;
  const float A = std::min(EaseOutSine4(float(ElapsedMs(FScrollTime.get()) / 3200.0)), 1.0f);
  // The min above turns an overshoot into exactly 1, which makes the equality test dependable. So
  // reading the position is also what ends the vertical step and stops its clock.
  if (A == 1.0f) SetScrollCompleted(true);
  // With an offset of 200 and a height of 100, A = 0.5 gives 150 and A = 1 gives 200.
  return FScrollVOffset - ScreenDims().Height * (1.0f - A);
}

float TkvSlideElement::ScrollVOffset() const {
  std::lock_guard<std::recursive_mutex> L(FScrollingLock);
  return FScrollVOffset;
}

void TkvSlideElement::SetScrollVOffset(float Value) {
  std::lock_guard<std::recursive_mutex> L(FScrollingLock);
  FScrollVOffset = Value;
}

// ---------------------------------------------------------------------------------------------
// Fitting generated texts
// ---------------------------------------------------------------------------------------------

void TkvSlideElement::FitToText(const String& Text, int32_t TextStyle, int32_t Location, bool KeepWidth) {
  // Width and height are fractions of the target size. They stay 0 for an empty text or without a
  // presentation, which collapses the element.
  float W = 0, H = 0;
  if (!Text.empty()) {
    TkvPresentation* P = Presentation();
    const TRect Target = P ? P->TargetSize() : TRect();
    const float TW = float(Target.Width()), TH = float(Target.Height());
    // The measurer is kept between calls, so each font property is set again below. Word wrap is
    // off because the text is measured unwrapped.
    if (!FPosQuickMeasure) {
      FPosQuickMeasure = std::make_shared<TaeQuickMeasure>();
      FPosQuickMeasure->SetWordWrap(false);
    }
    const String Section = TextStyleKey(TextStyle);
    auto Value = [&](const char16_t* Key) { return GetTextStylePropertyValue(Section, Key); };
    const Variant Size = Value(u"Font_Size");
    double Fraction = VarIsNumeric(Size) ? Size.AsDouble() : 0.0;
    if (!std::isfinite(Fraction)) Fraction = 0;
    FPosQuickMeasure->SetFontName(VarToStr(Value(u"Font_Name")));
    // Font_Size is a fraction of the target height, and 72/96 turns pixels into points: 0.05 of
    // 1080 is 54 pixels, or 40.5 points.
    FPosQuickMeasure->SetFontSize(float(double(TH) * Fraction * 72.0 / 96.0));
    FPosQuickMeasure->SetBold(AsBool(Value(u"Font_Bold")));
    FPosQuickMeasure->SetItalic(AsBool(Value(u"Font_Italic")));
    FPosQuickMeasure->SetUnderline(AsBool(Value(u"Font_Underline")));
    const TSizeF M = FPosQuickMeasure->Measurements(Text);
    if (TW > 0 && TH > 0) {
      // Text and margins are each rounded up so that the box is not a fraction of a pixel too
      // narrow: 300.4 plus margins of 20 gives 321, divided by the target width.
      W = KeepWidth ? 1.0f : (std::ceil(M.cx) + std::ceil(MarginLeft() + MarginRight())) / TW;
      H = (std::ceil(M.cy) + std::ceil(MarginTop() + MarginBottom())) / TH;
    }
  }
  float X = this->X(), Y = this->Y();
  // The four corners: 0 top left, 1 top right, 2 bottom left, 3 bottom right. Right and bottom
  // depend on the size just computed; another value keeps the present position.
  switch (Location) {
    case 0: X = 0, Y = 0; break;
    case 1: X = 1 - W, Y = 0; break;
    case 2: X = 0, Y = 1 - H; break;
    case 3: X = 1 - W, Y = 1 - H; break;
    default: break;
  }
  // An unchanged box leaves both the position and the master override untouched.
  if (X == this->X() && Y == this->Y() && W == Width() && H == Height()) return;
  SetPosition(X, Y, W, H);
  AddMasterOverride(mofDims, false);
}

void TkvSlideElement::UpdateCopyrightInfo() {
  if (ElementStyleType() != estCopyright) return;
  TkvTextResource* T = FForegroundPainter ? dynamic_cast<TkvTextResource*>(FForegroundPainter->Resource()) : nullptr;
  if (T == nullptr) return;
  TkvPresentation* P = Presentation();
  TkvUpdateBatch Batch(this);
  const String Licence = VarToStr(GetStylePropertyValue(u"Song_Copyright_Attributes", u"License_Info"));
  if (!SetCopyrightElementText(T, P ? P->Title() : String(), P ? P->Author() : String(), P ? P->Copyright() : String(),
                               Licence)) {
    // Nothing to write: the master's text shows instead.
    TkvSlideElement* M = ResolveMasterElement(1, true);
    // No master, or the element itself as the answer, leaves MR null and the current resource in
    // place.
    TkvShowResource* MR = M && M != this && M->ForegroundPainter() ? M->ForegroundPainter()->Resource() : nullptr;
    if (dynamic_cast<TkvTextResource*>(MR) != nullptr) FForegroundPainter->AssignResource(MR, {patFromMaster});
  }
  AddMasterOverride(mofText, false);
  UnPrepared();
}

void TkvSlideElement::UpdateFoldBackNextItem(const String& NextItem, int64_t DurationLeft) {
  if (Fuid != u"NEXT_SLIDE" || Hidden()) return;
  TkvTextResource* T = FForegroundPainter ? dynamic_cast<TkvTextResource*>(FForegroundPainter->Resource()) : nullptr;
  if (T == nullptr) return;
  TkvUpdateBatch Batch(this);
  const TkvVectorRectF D = ScreenDims();
  // The difference of the rounded edges, not the rounded width: left 10.4 and width 100.3 give 111
  // - 10 = 101, where rounding the width alone would give 100.
  const float W = float(int32_t(std::round(D.Left + D.Width)) - int32_t(std::round(D.Left)));
  TkvSlide* S = Slide();
  const int32_t H = S ? int32_t(std::round(S->OutputRect().Height)) : 0;
  if (!FFoldBackQuickMeasure) {
    FFoldBackQuickMeasure = std::make_shared<TaeQuickMeasure>();
    FFoldBackQuickMeasure->SetWordWrap(false);
  }
  const String Section = TextStyleKey(400);
  const Variant Size = GetTextStylePropertyValue(Section, u"Font_Size");
  double Fraction = VarIsNumeric(Size) ? Size.AsDouble() : 0.0;
  if (!std::isfinite(Fraction)) Fraction = 0;
  FFoldBackQuickMeasure->SetFontName(VarToStr(GetTextStylePropertyValue(Section, u"Font_Name")));
  FFoldBackQuickMeasure->SetFontSize(float(TargetValToPixels(H, Fraction)));
  TaeQuickMeasure* Measure = FFoldBackQuickMeasure.get();
  auto Wrap = [Measure, W](const String& Text) {
    return WordWrapText(
        Text, [Measure](TObject*, const String& Word) { return Measure->MeasureWidth(Word); }, nullptr, W);
  };
  const Variant Lines = GlobalNumber(Presentation(), u"NextLine_Attributes", u"Line_Count");
  // A count of 2 or more means two lines; the text is never given a third.
  const bool TwoLines = VarIsNumeric(Lines) && Lines.AsDouble() > 1;
  String Text = NextItem;
  // The first line does not fit: the text flows as one paragraph.
  if (TwoLines && LimitLines(Text, 1) != LimitLines(Wrap(Text), 1))
    Text = StringReplace(Text, u"\r\n", u" ", {rfReplaceAll, rfIgnoreCase});
  String Result = LimitLines(Wrap(Text), TwoLines ? 2 : 1);
  // The remaining time is added after wrapping and limiting, so it does not count towards the
  // measured width. An empty item or a duration of 0 gets none.
  if (!Result.empty() && DurationLeft != 0) Result += u" in " + FormatDurationLeft(DurationLeft);
  // The remaining time is part of the compared text, so the element is rewritten when either the
  // item or its formatted time changes.
  if (Result == FLastSlideNextItem) return;
  SetNextItemElementText(T, Result);
  AddMasterOverride(mofText, false);
  UnPrepared();
  FLastSlideNextItem = Result;
}

void TkvSlideElement::UpdateNurseryAlert(const String& AlertText) {
  if (Fuid != u"NURSERY_ALERT" || Hidden()) return;
  TkvUpdateBatch Batch(this);
  TkvPresentation* P = Presentation();
  const Variant Location = GlobalNumber(P, u"Nursery_Attributes", u"Location");
  const double L = VarIsNumeric(Location) ? Location.AsDouble() : 0.0;
  // Clamped to 0..255 before the narrowing, so 256 cannot wrap to 0 and pick the top left corner.
  // FitToText leaves the position alone for 4 and above.
  FitToText(AlertText, 500, std::isfinite(L) ? int32_t(uint8_t(std::clamp(L, 0.0, 255.0))) : 0, false);
  std::vector<TkvSlideElement*> Targets;
  // In a theme the text goes to the elements derived from this one, while the fitting above was
  // done on this element itself.
  if (P != nullptr && P->IsTheme())
    Targets = FChildElements;
  else
    Targets.push_back(this);
  for (TkvSlideElement* E : Targets) {
    if (E->UID() != u"NURSERY_ALERT" || !E->ForegroundPainter()) continue;
    if (auto* T = dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource())) {
      SetNurseryAlertElementText(T, AlertText);
      E->AddMasterOverride(mofText, false);
    }
  }
}
