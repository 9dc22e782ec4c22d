#include "KVctrl.Color.Base.FMX.h"

#include "FMX.Colors.h"
#include "FMX.Objects.h"
#include "System.SysUtils.h"
#include "System.TypInfo.h"

bool AcceptsHSLAGroupMessage(TControl* Receiver, const String& GroupName, bool InGroupMessage, TObject* Sender,
                             const TkvHSLAGroupMessage& M) {
  if (Trim(GroupName).empty() || !SameText(GroupName, M.Value())) return false;
  if (Sender == Receiver || InGroupMessage || Receiver->Scene() == nullptr) return false;
  if (auto* C = dynamic_cast<TControl*>(Sender)) return C->Scene() == Receiver->Scene();
  return true;
}

void SendHSLAGroupMessage(TObject* Sender, const String& GroupName, const TkvColorHSLA& Color) {
  if (Trim(GroupName).empty()) return;
  TkvHSLAGroupMessage M(GroupName, Color);
  TMessageManager::DefaultManager().SendMessage(Sender, M);
}

TkvColorBaseCtrl::TkvColorBaseCtrl(TComponent* AOwner) : TkvStyledBitmapCtrl(AOwner) {
  SetAutoCapture(true);
  FGroupSubscription = TMessageManager::DefaultManager().SubscribeToMessage<TkvHSLAGroupMessage>(
      [this](TObject* Sender, TMessageBase* M) { GroupMessage(Sender, M); });
}

TkvColorBaseCtrl::~TkvColorBaseCtrl() {
  TMessageManager::DefaultManager().Unsubscribe<TkvHSLAGroupMessage>(FGroupSubscription);
  if (FColorBox) FColorBox->RemoveFreeNotification(this);
}

void TkvColorBaseCtrl::SetHue(float Value) { SetColors(Value, FColorHSLA.S, FColorHSLA.L, FColorHSLA.A, true); }
void TkvColorBaseCtrl::SetSat(float Value) { SetColors(FColorHSLA.H, Value, FColorHSLA.L, FColorHSLA.A, true); }
void TkvColorBaseCtrl::SetLum(float Value) { SetColors(FColorHSLA.H, FColorHSLA.S, Value, FColorHSLA.A, true); }
void TkvColorBaseCtrl::SetAlpha(float Value) { SetColors(FColorHSLA.H, FColorHSLA.S, FColorHSLA.L, Value, true); }

void TkvColorBaseCtrl::SetColor(TAlphaColor Value) {
  TkvColorHSLA C = FColorHSLA;
  C.FromAlphaColor(Value);
  SetColorHSLA(C);
}

void TkvColorBaseCtrl::SetColorNoChange(TAlphaColor Value) {
  TkvColorHSLA C = FColorHSLA;
  C.FromAlphaColor(Value);
  SetColorHSLANoChange(C);
}

void TkvColorBaseCtrl::SetColorHSLA(const TkvColorHSLA& Value) { SetColors(Value.H, Value.S, Value.L, Value.A, true); }

void TkvColorBaseCtrl::SetColorHSLANoChange(const TkvColorHSLA& Value) {
  SetColors(Value.H, Value.S, Value.L, Value.A, false);
}

void TkvColorBaseCtrl::SetColorBox(TColorBox* Value) {
  if (Value == FColorBox) return;
  if (FColorBox) FColorBox->RemoveFreeNotification(this);
  FColorBox = Value;
  if (!FColorBox) return;
  static_cast<TComponent*>(FColorBox)->FreeNotification(this);
  if (!Pressed()) FColorBox->SetColor(Color());
}

bool TkvColorBaseCtrl::GroupNameStored() const { return !Trim(FGroupName).empty(); }

void TkvColorBaseCtrl::Notification(TComponent* AComponent, TOperation Operation) {
  TkvStyledBitmapCtrl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FColorBox) FColorBox = nullptr;
}

void TkvColorBaseCtrl::SetColors(float H, float S, float L, float A, bool FireChange) {
  if (FInSetColors) return;
  TkvFlagScope Guard(FInSetColors);
  const TkvColorHSLA New = TkvColorHSLA::Create(H, S, L, A);
  TkvColorChangeFlags Flags = 0;
  if (New.H != FColorHSLA.H) Flags |= cfHue;
  if (New.S != FColorHSLA.S) Flags |= cfSat;
  if (New.L != FColorHSLA.L) Flags |= cfLum;
  if (New.A != FColorHSLA.A) Flags |= cfAlpha;
  if (Flags == 0) return;
  FColorHSLA = New;
  ColorChanged(Flags, FireChange);
  if (FColorBox) FColorBox->SetColor(Color());
  BroadcastColor();
  if (FireChange && OnChange) OnChange(this);
  Repaint();
}

void TkvColorBaseCtrl::BroadcastColor() {
  if (FInGroupMessage) return;
  SendHSLAGroupMessage(this, FGroupName, FColorHSLA);
}

void TkvColorBaseCtrl::GroupMessage(TObject* Sender, TMessageBase* M) {
  auto* G = dynamic_cast<TkvHSLAGroupMessage*>(M);
  if (!G || !AcceptsHSLAGroupMessage(this, FGroupName, FInGroupMessage, Sender, *G)) return;
  TkvFlagScope Guard(FInGroupMessage);
  SetColorHSLANoChange(G->ColorHSLA);
}

void RegisterKVColorBaseClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxObjectsClasses();
  RegisterFmxColorsClasses();
  Publish<TkvColorBaseCtrl, TStyledControl>()
      .Float(u"Hue", &TkvColorBaseCtrl::Hue, &TkvColorBaseCtrl::SetHue)
      .Float(u"Sat", &TkvColorBaseCtrl::Sat, &TkvColorBaseCtrl::SetSat)
      .Float(u"Lum", &TkvColorBaseCtrl::Lum, &TkvColorBaseCtrl::SetLum)
      .Float(u"Alpha", &TkvColorBaseCtrl::Alpha, &TkvColorBaseCtrl::SetAlpha)
      .Object(u"ColorBox", &TkvColorBaseCtrl::ColorBox, &TkvColorBaseCtrl::SetColorBox)
      .Ordinal(u"Color", &TkvColorBaseCtrl::Color, &TkvColorBaseCtrl::SetColor)
      .Stored(false)
      .Str(u"GroupName", &TkvColorBaseCtrl::GroupName, &TkvColorBaseCtrl::SetGroupName)
      .Stored(&TkvColorBaseCtrl::GroupNameStored)
      .Event(u"OnChange", &TkvColorBaseCtrl::OnChange);
}
