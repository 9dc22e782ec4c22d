/*
 * Turns the layout of the picture area into a pixel size for derived frames. Loaded binds the
 * streamed panels by name and hooks the picture area's resize, so margin or window changes end up
 * in Panel_OutputResized, which computes the size and passes it to the virtual DoSetOutputSize.
 * The target size follows the output size until SetTargetSize stores a different one.
 */
#include "LMframe.LiveOutputBase.FMX.h"

#include <cmath>

#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "KV.Forms.FMX.h"
#include "System.Messaging.h"

TFrame_LiveOutputBase::TFrame_LiveOutputBase(TComponent* AOwner) : TFrame(AOwner) {
  // The role's tag goes with the frame from the start: the output window sets its own first.
  if (AOwner) SetTag(AOwner->Tag());
  FScaleChangedId =
      TMessageManager::DefaultManager().SubscribeToMessage<TkvScaleChangedMessage>([this](TObject*, TMessageBase* M) {
        auto* S = static_cast<TkvScaleChangedMessage*>(M);
        // The message goes to all subscribers, so scale changes of other forms are filtered out.
        // Until one arrives for this form the scale is 1.
        if (S->Value() && S->Value() == GetParentForm(this)) FWindowScale = S->Scale();
      });
}

TFrame_LiveOutputBase::~TFrame_LiveOutputBase() {
  // The handler captures this and must not outlive the frame.
  TMessageManager::DefaultManager().Unsubscribe<TkvScaleChangedMessage>(FScaleChangedId, true);
}

void TFrame_LiveOutputBase::Loaded() {
  TFrame::Loaded();
  Panel_Hidden = dynamic_cast<TkvHandleControl*>(FindComponent(u"Panel_Hidden"));
  Panel_Main = dynamic_cast<TRectangle*>(FindComponent(u"Panel_Main"));
  Panel_ScreenBottom = dynamic_cast<TLayout*>(FindComponent(u"Panel_ScreenBottom"));
  Panel_ScreenLeft = dynamic_cast<TLayout*>(FindComponent(u"Panel_ScreenLeft"));
  Panel_ScreenRight = dynamic_cast<TLayout*>(FindComponent(u"Panel_ScreenRight"));
  Panel_ScreenTop = dynamic_cast<TLayout*>(FindComponent(u"Panel_ScreenTop"));
  Panel_Output = dynamic_cast<TLayout*>(FindComponent(u"Panel_Output"));
  // Hooked before ApplyMargins, so a resize caused by the margins is already seen.
  if (Panel_Output) Panel_Output->OnResized = [this](TObject* Sender) { Panel_OutputResized(Sender); };
  ApplyMargins();
}

void TFrame_LiveOutputBase::ApplyMargins() {
  if (Panel_ScreenTop) Panel_ScreenTop->SetHeight(float(FScreenMargins.Top));
  if (Panel_ScreenBottom) Panel_ScreenBottom->SetHeight(float(FScreenMargins.Bottom));
  if (Panel_ScreenLeft) Panel_ScreenLeft->SetWidth(float(FScreenMargins.Left));
  if (Panel_ScreenRight) Panel_ScreenRight->SetWidth(float(FScreenMargins.Right));
}

void TFrame_LiveOutputBase::SetScreenMargins(const TRect& Value) {
  if (Value == FScreenMargins) return;
  FScreenMargins = Value;
  BeginUpdate();
  try {
    ApplyMargins();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TFrame_LiveOutputBase::SetOutputSize(const TRect& Value) {
  if (Value == FOutputSize) return;
  DoSetOutputSize(Value);
}

void TFrame_LiveOutputBase::DoSetOutputSize(const TRect& Value) {
  FOutputSize = Value;
  // After an explicit target size has been set, output changes no longer touch it.
  if (!FTargetSizeSet) FTargetSize = Value;
}

void TFrame_LiveOutputBase::SetTargetSize(const TRect& Value) {
  // A value equal to the current target returns before the flag is set, so the target goes on
  // following the output size.
  if (Value == DoGetTargetSize()) return;
  DoSetTargetSize(Value);
  FTargetSizeSet = true;
}

void TFrame_LiveOutputBase::Panel_OutputResized(TObject* /*Sender*/) {
  if (!Panel_Output) return;
  const TPointF TopLeft = Panel_Output->LocalToAbsolute(TPointF(0, 0));
  const int32_t Left = int32_t(std::lround(TopLeft.X)), Top = int32_t(std::lround(TopLeft.Y));
  // For example, a width of 960 units at scale 1.5 gives 1440 pixels.
  const int32_t W = int32_t(std::lround(Panel_Output->Width() * FWindowScale));
  const int32_t H = int32_t(std::lround(Panel_Output->Height() * FWindowScale));
  TRect R(Left, Top, Left + W, Top + H);
  // A collapsed area gets a small non-empty size, so the output size set here is never empty.
  if (W <= 0 || H <= 0) R = TRect(0, 0, 64, 32);
  DoSetOutputSize(R);
  // An off-screen native window of the output's size for the renderer.
  if (Panel_Hidden) Panel_Hidden->SetBounds(-32000, -32000, Panel_Output->Width(), Panel_Output->Height());
}
