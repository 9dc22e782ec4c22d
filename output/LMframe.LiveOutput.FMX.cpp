#include "LMframe.LiveOutput.FMX.h"

#include <atomic>

#include "LMctrl.PresentationWin.FMX.h"
#include "System.SysUtils.h"

namespace {

const char16_t* DisplayTypeName(TkvPresentationDisplayType T) {
  switch (T) {
    case dtFoldBack: return u"FoldBack";
    case dtAltOutput: return u"AltOutput";
    default: return u"Main";
  }
}

std::atomic<int32_t>& PresentationWinCounter() {
  static std::atomic<int32_t> Counter{0};
  return Counter;
}

}  // namespace

TFrame_LiveOutput::TFrame_LiveOutput(TComponent* AOwner) : TFrame_LiveOutputBase(AOwner) {}

TFrame_LiveOutput::~TFrame_LiveOutput() = default;

void TFrame_LiveOutput::Loaded() {
  TFrame_LiveOutputBase::Loaded();
  Panel_Black = dynamic_cast<TkvHandleControl*>(FindComponent(u"Panel_Black"));
  Panel_PowerPoint = dynamic_cast<TkvHandleControl*>(FindComponent(u"Panel_PowerPoint"));
  if (Panel_Black) Panel_Black->SetWantBKPainting(true);
  if (Panel_PowerPoint) Panel_PowerPoint->SetWantBKPainting(true);
}

void TFrame_LiveOutput::Init(TkvPresentationDisplayType DisplayType, TkvShowController* MasterShowController) {
  FDisplayType = DisplayType;
  const int32_t N = ++PresentationWinCounter();
  auto* W = new TkvPresentationWin(this);
  FPresentationWin = W;
  W->SetName(String(u"autoname_flo_preswin_") + DisplayTypeName(DisplayType) + u"_" + IntToStr(N));
  W->SetParent(Panel_Output ? static_cast<TFmxObject*>(Panel_Output) : this);
  W->SetAlign(TAlignLayout::Client);
  W->SetDisplayMode(FDisplayMode);
  W->SetWantMessageLayer(FWantMessageLayer);
  W->SetWantNurseryLayer(FWantNurseryLayer);
  W->SetOutputSize(OutputSize());
  W->SetTargetSize(TFrame_LiveOutputBase::DoGetTargetSize());
  W->SetMarshMode(MarshMode());
  W->Init(DisplayType, MasterShowController);
  W->BringToFrontNative();
}

void TFrame_LiveOutput::DeInit() {
  if (FPresentationWin) FPresentationWin->DeInit();
}

void TFrame_LiveOutput::WantShow() {
  if (FIsVisible) return;
  FIsVisible = true;
}

void TFrame_LiveOutput::WantHide() {
  if (!FIsVisible) return;
  FIsVisible = false;
}

TRect TFrame_LiveOutput::DoGetTargetSize() const {
  if (FPresentationWin) return FPresentationWin->TargetSize();
  return TFrame_LiveOutputBase::DoGetTargetSize();
}

void TFrame_LiveOutput::DoSetTargetSize(const TRect& Value) {
  TFrame_LiveOutputBase::DoSetTargetSize(Value);
  if (!FPresentationWin) return;
  FPresentationWin->BeginUpdate();
  try {
    FPresentationWin->SetTargetSize(Value);
  } catch (...) {
    FPresentationWin->EndUpdate();
    throw;
  }
  FPresentationWin->EndUpdate();
}

void TFrame_LiveOutput::DoSetOutputSize(const TRect& Value) {
  if (Value == FOutputSize) return;
  FOutputSize = Value;
  TFrame_LiveOutputBase::DoSetOutputSize(Value);
  if (!FPresentationWin) return;
  FPresentationWin->BeginUpdate();
  try {
    FPresentationWin->SetOutputSize(Value);
  } catch (...) {
    FPresentationWin->EndUpdate();
    throw;
  }
  FPresentationWin->EndUpdate();
}
