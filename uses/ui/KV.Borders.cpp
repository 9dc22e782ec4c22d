/*
 * Keeps four side distances in one TRect, reached by index, as a block or by assignment. The write
 * paths compare first, store next and call Changed last, so whatever Changed sets off already
 * reads the new values. The registration ties the published names to the per-side setters, which
 * all end in SetBorder.
 */
#include "KV.Borders.h"

#include "System.TypInfo.h"

int32_t TkvCustomBorders::GetBorder(int32_t Index) const noexcept {
  switch (Index) {
    case 0: return FBorders.Left;
    case 1: return FBorders.Top;
    case 2: return FBorders.Right;
    case 3: return FBorders.Bottom;
    default: return 0;
  }
}

void TkvCustomBorders::SetBorder(int32_t Index, int32_t Value) {
  int32_t* Field = nullptr;
  switch (Index) {
    case 0: Field = &FBorders.Left; break;
    case 1: Field = &FBorders.Top; break;
    case 2: Field = &FBorders.Right; break;
    case 3: Field = &FBorders.Bottom; break;
    // An index outside 0 to 3 is dropped without a notification, and GetBorder answers 0 for it.
    default: return;
  }
  if (*Field == Value) return;
  *Field = Value;
  Changed();
}

void TkvCustomBorders::SetBorders(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom) {
  TRect R(ALeft, ATop, ARight, ABottom);
  if (R == FBorders) return;
  FBorders = R;
  Changed();
}

void TkvCustomBorders::AssignTo(TPersistent* Dest) {
  if (auto* D = dynamic_cast<TkvCustomBorders*>(Dest)) {
    if (D->FBorders == FBorders) return;
    D->FBorders = FBorders;
    // The notification belongs to the target, whose values moved.
    D->Changed();
    return;
  }
  TkvPersistent::AssignTo(Dest);
}

void RegisterKVBordersClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  Publish<TkvCustomBorders, TPersistent>()
      .Ordinal(u"Left", &TkvCustomBorders::Left, &TkvCustomBorders::SetLeft, int32_t(0))
      .Ordinal(u"Top", &TkvCustomBorders::Top, &TkvCustomBorders::SetTop, int32_t(0))
      .Ordinal(u"Right", &TkvCustomBorders::Right, &TkvCustomBorders::SetRight, int32_t(0))
      .Ordinal(u"Bottom", &TkvCustomBorders::Bottom, &TkvCustomBorders::SetBottom, int32_t(0));
}
