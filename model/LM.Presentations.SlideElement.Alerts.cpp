// The message-alert element: it follows the output's running message alerts, shows the current
// message's text and slides in and out from the edge the global message location names; the
// painter moves it and runs its text's scrolling.
#include "LM.Presentations.h"

#include <algorithm>
#include <cmath>

#include "KV.AdvEditRTF.h"
#include "LM.MessageAlertsBase.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsUtils.h"
#include "LM.SlideElementText.h"
#include "LM.TokenData.h"

namespace {

constexpr const char16_t* MessageAlertUID = u"MESSAGE_ALERT";

TkvTextResource* TextResourceOf(const TkvSlideElement* E) {
  TkvElementPainter* F = E->ForegroundPainter();
  return F ? dynamic_cast<TkvTextResource*>(F->Resource()) : nullptr;
}

// A display type outside its enumeration (a damaged message) reads as static.
TaeTextScrollType ScrollTypeOf(IkvMessageAlertItemBase* Item) {
  switch (Item->DisplayType()) {
    case dtScrolling: return tstScrolling;
    case dtScrollIfNeeded: return tstScrollIfNeeded;
    default: return tstStatic;
  }
}

}  // namespace

void TkvPresentation::TakeMessageTokenData(TkvTokenData& Source) {
  FWantFixTokens = false;
  // The set stays the same object: prepare and paint threads hold it while they merge.
  FTokenData->Assign(Source);
  FTokenData->SetEditMode(temDisplay);
}

void TkvPresentation::SetOrUpdateMessageAlerts(TkvMessageAlertsBase* MessageAlerts) {
  Lock();
  try {
    if (SlideCount() > 0) {
      TkvUpdateBatch Batch(this);
      for (int32_t I = 0; I < SlideCount(); ++I) Slides(I)->UpdateMessageAlerts(MessageAlerts);
    }
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

int32_t TkvSlideElement::MessageLocation() {
  TkvPresentation* P = Presentation();
  return P ? AsInt(P->GetGlobalStylePropertyValue(u"P", u"Message_Attributes", u"Location")) : 0;
}

void TkvSlideElement::UpdateMessageAlerts(TkvMessageAlertsBase* MessageAlerts) {
  if (Fuid != MessageAlertUID) return;
  TkvUpdateBatch Batch(this);
  FMessageAlerts = MessageAlerts;
  // Idle: the next refresh applies the message's text again.
  if (!FMessageShowing && !FMessageTransitioning) FLastMessageAlert = TGUID::NewGuid();
  FitToText(u"M|", 600, MessageLocation(), true);
  RefreshMessageAlerts();
}

void TkvSlideElement::RefreshMessageAlerts() {
  if (Fuid != MessageAlertUID) return;
  TkvTextResource* T = TextResourceOf(this);
  if (T == nullptr) return;
  TkvPresentation* P = Presentation();
  bool Showing = false;
  if (FMessageAlerts != nullptr && P != nullptr && P->MessageAlertOptionEnabled()) {
    Ref<IkvMessageAlertItemBase> Item = FMessageAlerts->GetNextMessage();
    bool Switched = false;
    if (Item && ScrollCompleted()) {
      // The message has run through once: it keeps the token values it showed, and the next
      // message takes its place without a transition.
      if (TkvTokenData* Tokens = Item->TokenData())
        if (TkvTokenData* Own = P->TokenData()) Tokens->Assign(*Own);
      Item->FinishedScrolling();
      Item = FMessageAlerts->GetNextMessage();
      SetScrollCompleted(false);
      Switched = bool(Item);
    }
    if (Item) {
      Item->SetScrolling(true);
      const TGUID ID = Item->InstanceID();
      if (ID != FLastMessageAlert) {
        FLastMessageAlert = ID;
        ApplyMessageAlertText(Item->RTF(), Item.get());
        Changed();
      }
    } else if (FLastMessageAlert != FNoMessageAlert) {
      FLastMessageAlert = FNoMessageAlert;
      ApplyMessageAlertText(PlainTextToRTF(String()), nullptr);
      Changed();
    }
    T->Lock();
    const Ref<IkvTextScrollingData> Scroll = T->SharedData()->FTextScrollData;
    const bool TextChanged = Scroll && Scroll->TextChanged();
    T->UnLock();
    if (TextChanged) FWantTextChanged = true;
    if (Switched) FMessageChanged = true;
    Showing = FMessageAlerts->Showing();
  } else if (!Hidden()) {
    SetHidden(true);
    Changed();
  }
  if (Showing != FMessageShowing) {
    if (FMessageShowing || FMessageTransitioning) {
      StartMessageTimer();
    } else {
      // The painter starts the clock once the new text is laid out.
      FWantMessageTimer = true;
      FMessageTranPercent = 0;
    }
    FMessageShowing = Showing;
    FMessageTransitioning = true;
    if (Showing) SetHidden(false);
    Changed();
  }
  if (FMessageTransitioning) {
    if (FMessageTranPercent == 1.0f) {
      FMessageTransitioning = false;
      StopMessageAnimation();
      if (!FMessageShowing) {
        SetScrollDir(kvNone);
        if (FMessageAlerts != nullptr) FMessageAlerts->ResetCurrent();
      }
    } else {
      StartMessageAnimation();
    }
    Changed();
  }
  if (!FMessageTransitioning && !FMessageShowing && !Hidden()) {
    SetHidden(true);
    Changed();
  }
}

void TkvSlideElement::StartMessageTimer() {
  // The tick count wraps at 32 bits: the clock is kept as a 32-bit start, and every reading is
  // the 32-bit difference from it.
  const uint32_t Now = HighResTickCount();
  if (!FMessageTransitioning || FWantMessageTimer) {
    FMessageTranPercent = 0;
    FMessageTranStart = Now;
  } else {
    // Reversed from the mirrored point: 1600 ms less the time so far count as elapsed. A
    // transition already past its end (not yet ended by a refresh) reverses from the start.
    const uint32_t Elapsed = std::min(Now - FMessageTranStart, MessageTransitionMs);
    FMessageTranPercent = 1 - FMessageTranPercent;
    FMessageTranStart = Now - (MessageTransitionMs - Elapsed);
  }
  FWantMessageTimer = false;
}

void TkvSlideElement::ApplyMessageAlertText(const String& RTF, IkvMessageAlertItemBase* Item) {
  TkvPresentation* P = Presentation();
  std::vector<TkvSlideElement*> Targets;
  if (P != nullptr && P->IsTheme())
    Targets = FChildElements;
  else
    Targets.push_back(this);
  for (TkvSlideElement* E : Targets) {
    if (E->UID() != MessageAlertUID || !E->HasText()) continue;
    TkvTextResource* T = TextResourceOf(E);
    if (T == nullptr) continue;
    TaeTextScrollType Scroll = tstScrolling;
    TaeParagraphAlignment Alignment = aepaLeft;
    if (Item != nullptr) {
      TkvPresentation* EP = E->Presentation();
      if (TkvTokenData* Tokens = Item->TokenData(); Tokens && EP) EP->TakeMessageTokenData(*Tokens);
      Scroll = ScrollTypeOf(Item);
      // Only a static message keeps its alignment; an alignment outside the enumeration reads
      // as left.
      const int32_t A = Item->TextAlignment();
      if (Scroll == tstStatic && A >= aepaLeft && A <= aepaRight) Alignment = TaeParagraphAlignment(A);
    }
    SetMessageAlertElementText(T, RTF, Scroll, Alignment);
    E->AddMasterOverride(mofText, false);
    const Ref<IkvTextScrollingData> Data = MakeRef<TkvTextScrollingData>();
    Data->SetTextScrolling(E->TextScrolling());
    Data->SetTextChanged(true);
    T->Lock();
    T->SharedData()->FTextScrollData = Data;
    T->UnLock();
  }
}

void TkvSlideElement::StartMessageAnimation() {
  if (FMessageAnimationStarted) return;
  SetScrolling(false);
  FMessageAnimationStarted = true;
  FMessageAnimationController = ShowController();
  if (FMessageAnimationController) FMessageAnimationController->StartAnimation();
}

void TkvSlideElement::StopMessageAnimation() {
  if (!FMessageAnimationStarted) return;
  FMessageAnimationStarted = false;
  TkvShowControllerBase* SC = FMessageAnimationController;
  FMessageAnimationController = nullptr;
  if (SC) SC->StopAnimation();
}

// ---------------------------------------------------------------------------------------------
// The painter's side
// ---------------------------------------------------------------------------------------------

int32_t TkvSlideElement::MessageAlertOffset(int32_t H) {
  int32_t D;
  if (FMessageTransitioning) {
    if (!FWantMessageTimer) {
      const float T = float(double(MessageElapsedMs(HighResTickCount())) / MessageTransitionMs);
      FMessageTranPercent = FMessageShowing ? EaseOutSine4(T) : EaseInSine4(T);
    }
    D = int32_t(std::lround(double(H) * FMessageTranPercent));
    if (FMessageShowing) D = H - D;
  } else {
    D = FMessageShowing ? 0 : H;
  }
  // Location 0 comes in from above, any other from below.
  return MessageLocation() == 0 ? -D : D;
}

void TkvSlideElement::StepTextScrolling(TkvVectorRectF& R, IkvTextScrollingData* Data, float ScreenWidth,
                                        int32_t VisibleLines) {
  if (Data == nullptr) return;
  if (FWantMessageTimer && Data->TextChanged()) StartMessageTimer();
  const TaeTextScrollType Kind = Data->TextScrolling();
  // The text's paint rectangle already carries its offset inside the element.
  if (Kind == tstNone) return;
  const TkvScrollDir Prev = ScrollDir();
  const bool Restart = (FWantTextChanged && Data->TextChanged()) || (!FWantTextChanged && FMessageChanged);
  // A restart waits while the text slides in vertically.
  if (Restart && Prev != kvVert) {
    SetScrollVOffset(0);
    SetScrollDir(kvNone);
    SetScrollDir(Kind == tstScrolling ? kvHorz : kvStatic);
    FMessageChanged = false;
    FWantTextChanged = false;
    Data->SetTextChanged(false);
  }
  const bool FromBelow = Fuid == MessageAlertUID && MessageLocation() != 0;
  const float V = ScrollVPos();
  R.Top += FromBelow ? -V : V;
  const TkvScrollDir Dir = ScrollDir();
  if (Dir == kvHorz) {
    R.Left = ScreenWidth - ScrollPos();
    if (R.Left + R.Width < 0 && !FMessageChanged) SetScrollCompleted(true);
  } else if (Dir == kvStatic) {
    if (ScrollPos() > ScreenWidth && !FMessageChanged) SetScrollCompleted(true);
  }
  if (!ScrollCompleted()) {
    if (!Scrolling() && !FMessageTransitioning && Dir != kvNone) SetScrolling(true);
    return;
  }
  if (Dir == kvStatic || Dir == kvHorz) {
    const float H = ScreenDims().Height;
    if (H * float(VisibleLines - 1) <= ScrollVOffset()) {
      SetScrolling(false);
    } else {
      // The next line.
      SetScrollVOffset(ScrollVOffset() + H);
      if (Prev == kvStatic) {
        SetScrollDir(kvVert);
      } else {
        SetScrollDir(kvNone);
        SetScrollDir(kvHorz);
      }
      SetScrolling(true);
    }
  } else if (Dir == kvVert) {
    SetScrollDir(Kind == tstStatic ? kvStatic : kvHorz);
    SetScrolling(true);
  }
}

// ---------------------------------------------------------------------------------------------
// The slide's forwarding
// ---------------------------------------------------------------------------------------------

void TkvSlide::UpdateMessageAlerts(TkvMessageAlertsBase* MessageAlert) {
  // The presentation's lock is the controller's, under which the painter moves the transition.
  TkvSlideLock Lock(this);
  TkvUpdateBatch Batch(this);
  for (int32_t I = 0; I < FElementList->Count(); ++I) FElementList->Items(I)->UpdateMessageAlerts(MessageAlert);
}

void TkvSlide::RefereshMessageAlerts() {
  TkvSlideLock Lock(this);
  TkvUpdateBatch Batch(this);
  for (int32_t I = 0; I < FElementList->Count(); ++I) FElementList->Items(I)->RefreshMessageAlerts();
}
