/*
 * Handles the on-screen buttons of a menu: hit testing, selection, activation and highlight data.
 * The selection lives in SPRM 8, so selecting writes that register, and activating reads the
 * current button back and runs its command. Calls that take a PCI pointer fall back to FNav.PCI
 * when it is null. Button numbers count from 1, while the BTNI tables count from 0.
 */
#include "KV.DVD.VM.h"

#include <cfloat>
#include <cmath>

bool TkvDVD_VM::ButtonsAvailable(const TkvDVD_PCI& PCI) const {
  // Once a command has run from a nav pack, LastCmdNavBlock holds its sector, and the same buttons
  // stay dead until another pack arrives or this one is read again.
  return PCI.HLI.HLI_GI.HLI_SS.ToInt32() != 0 && PCI.PCI_GI.NV_PCK_LBN.ToUInt32() != FNav.LastCmdNavBlock;
}

bool TkvDVD_VM::NavGetCurInButtonMenu() const {
  return FState.ProgramChain && FNav.PCI.HLI.HLI_GI.HLI_SS.ToInt32() != 0;
}

bool TkvDVD_VM::NavButton_SelectByNumber(int32_t ButtonNum, bool IsMouseHover, PkvDVD_PCI PCI) {
  const TkvDVD_PCI& P = PCI ? *PCI : FNav.PCI;
  if (!ButtonsAvailable(P) || ButtonNum < 1 || ButtonNum > P.HLI.HLI_GI.BTN_NS || ButtonNum > kDVDMaxButtons)
    return false;
  // The register holds the button in its upper six bits, so button 3 is stored as 3072.
  SetSPRM(8, uint16_t(ButtonNum * 1024));
  // Hovering only moves the highlight; an auto-action button fires at once when it is selected in
  // another way.
  if (!IsMouseHover && P.HLI.BTNI.ButtonAutoAction(ButtonNum - 1)) return NavButton_Activate(&P);
  return false;
}

bool TkvDVD_VM::SelectNeighbour(int32_t Direction, PkvDVD_PCI PCI) {
  const TkvDVD_PCI& P = PCI ? *PCI : FNav.PCI;
  const int32_t Current = NavGetCurrentButtonHighlightState();
  if (!ButtonsAvailable(P) || Current < 1 || Current > kDVDMaxButtons) return false;
  return NavButton_SelectByNumber(P.HLI.BTNI.ButtonAdjacent(Current - 1, Direction), false, &P);
}

int32_t TkvDVD_VM::FindButtonAtPoint(TPoint Point, const TkvDVD_PCI& PCI) const {
  if (PCI.HLI.HLI_GI.HLI_SS.ToInt32() == 0) return 0;
  float Best = FLT_MAX;
  int32_t Found = 0;
  const int32_t Count = std::min<int32_t>(PCI.HLI.HLI_GI.BTN_NS, kDVDMaxButtons);
  for (int32_t b = 1; b <= Count; ++b) {
    const TRect R = PCI.HLI.BTNI.ButtonRect(b - 1);
    if (!R.Contains(Point)) continue;
    const float dx = float(Point.X) - float(R.Left + R.Right) / 2.0f;
    const float dy = float(Point.Y) - float(R.Top + R.Bottom) / 2.0f;
    const float D = std::sqrt(dx * dx + dy * dy);
    // Where buttons overlap, the one whose centre is nearest wins, and on a tie the lower number
    // stays because the test is strict.
    if (D < Best) {
      Best = D;
      Found = b;
    }
  }
  return Found;
}

bool TkvDVD_VM::NavButton_SelectByPoint(TPoint Point, PkvDVD_PCI PCI) {
  const TkvDVD_PCI& P = PCI ? *PCI : FNav.PCI;
  const int32_t B = FindButtonAtPoint(Point, P);
  if (B > 0) NavButton_SelectByNumber(B, true, &P);
  // A hit only moves the highlight, so the result is false even when a button was found.
  return false;
}

bool TkvDVD_VM::NavButton_ActivateByPoint(TPoint Point, PkvDVD_PCI PCI) {
  const TkvDVD_PCI& P = PCI ? *PCI : FNav.PCI;
  NavButton_SelectByPoint(Point, &P);
  return NavGetCurrentButtonHighlightState() > 0 && NavButton_Activate(&P);
}

bool TkvDVD_VM::NavButton_Activate(PkvDVD_PCI PCI) {
  // The PCI may be the machine's own, which a followed link replaces: keep what is needed.
  const TkvDVD_PCI P = PCI ? *PCI : FNav.PCI;
  const uint32_t NavBlock = P.PCI_GI.NV_PCK_LBN.ToUInt32();
  if (P.HLI.HLI_GI.HLI_SS.ToInt32() == 0 || NavBlock == FNav.LastCmdNavBlock || !FState.ProgramChain) return false;
  const int32_t B = NavGetCurrentButtonHighlightState();
  if (B >= 1 && B <= P.HLI.HLI_GI.BTN_NS) {
    if (B > kDVDMaxButtons) return false;
    if (!ExecuteButtonCommand(P.HLI.BTNI.ButtonCommand(B - 1))) return true;
    // NavGetNextPack compares these counters with the delivered position to report psHop and later
    // psJump.
    ++FState.HopTracking;
    ++FState.JumpTracking;
    FNav.CurPos.Still = 0;
    FNav.LastCmdNavBlock = NavBlock;
    return true;
  }
  // With no valid button selected, activation can still end a still picture: the cell is finished
  // and the wait is dropped.
  if (FNav.CurPos.Still == 0) return false;
  FinishCurrentCell();
  FNav.CurPos.Still = 0;
  FNav.SyncWait = false;
  FNav.LastCmdNavBlock = NavBlock;
  return true;
}

std::vector<TRect> TkvDVD_VM::NavButton_GetRects(PkvDVD_PCI PCI) const {
  const TkvDVD_PCI& P = PCI ? *PCI : FNav.PCI;
  std::vector<TRect> Rects;
  if (P.HLI.HLI_GI.HLI_SS.ToInt32() == 0) return Rects;
  const int32_t Count = std::min<int32_t>(P.HLI.HLI_GI.BTN_NS, kDVDMaxButtons);
  for (int32_t b = 0; b < Count; ++b) Rects.push_back(P.HLI.BTNI.ButtonRect(b));
  return Rects;
}

int32_t TkvDVD_VM::NavButton_CurrentSelection() const {
  const int32_t B = NavGetCurrentButtonHighlightState();
  return B > 0 && B < 37 ? B : 0;
}

bool TkvDVD_VM::NavGetButtonHighlightInfo(int32_t ButtonNum, TkvDVD_PCI_BTN_Mode Mode, TkvDVD_VM_BtnHilightInfo& Info,
                                          PkvDVD_PCI PCI) const {
  const TkvDVD_PCI& P = PCI ? *PCI : FNav.PCI;
  Info = TkvDVD_VM_BtnHilightInfo{};
  if (P.HLI.HLI_GI.HLI_SS.ToInt32() == 0 || ButtonNum < 1 || ButtonNum > P.HLI.HLI_GI.BTN_NS ||
      ButtonNum > kDVDMaxButtons)
    return false;
  Info.ButtonNum = ButtonNum;
  Info.Mode = Mode;
  Info.PTS = P.HLI.HLI_GI.HLI_S_PTM.ToUInt32();
  const int32_t Group = P.HLI.BTNI.ButtonColorNumber(ButtonNum - 1);
  // Colour groups run from 1 to 3; any other value leaves the palette at its initial value, and
  // the call still succeeds.
  if (Group >= 1 && Group <= 3) Info.Pallet = P.HLI.BTN_COLIT.Colors[Group - 1][Mode == mSelected ? 0 : 1];
  Info.Area = P.HLI.BTNI.ButtonRect(ButtonNum - 1);
  return true;
}

bool TkvDVD_VM::NavGetCurrentHilightState(TkvDVD_VM_HilightState& ButtonState) const {
  ButtonState = TkvDVD_VM_HilightState{};
  if (FNav.PCI.HLI.HLI_GI.BTN_NS == 0) return false;
  const int32_t B = NavGetCurrentButtonHighlightState();
  const bool S = NavGetButtonHighlightInfo(B, mSelected, ButtonState.Selected);
  const bool A = NavGetButtonHighlightInfo(B, mAction, ButtonState.Activated);
  ButtonState.Valid = S && A;
  return ButtonState.Valid;
}
