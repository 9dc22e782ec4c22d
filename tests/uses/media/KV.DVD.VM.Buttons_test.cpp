// Menu buttons: selection by number, direction and point, activation once per NAV pack,
// auto-action, and the menus of the authored disc.
#include "KV.DVD.VM.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DVDTestPlayer.h"
#include "KV.DVD.h"
#include "System.SysUtils.h"
#include "TestDVDDisc.h"

namespace {

using Player = lmrtest::TDVDTestPlayer;

struct Button {
  int32_t X0, Y0, X1, Y1;
  bool AutoAction;
  uint8_t Up, Down, Left, Right;
  TkvDVD_VM_Instruction Command;
};

void SetButton(TkvDVD_PCI& PCI, int32_t Number, const Button& B) {
  uint8_t* E = PCI.HLI.BTNI.BTN_IT[Number - 1];
  E[0] = uint8_t((1 << 6) | (B.X0 >> 4));
  E[1] = uint8_t(((B.X0 & 15) << 4) | (B.X1 >> 8));
  E[2] = uint8_t(B.X1);
  E[3] = uint8_t((B.AutoAction ? 0x40 : 0) | (B.Y0 >> 4));
  E[4] = uint8_t(((B.Y0 & 15) << 4) | (B.Y1 >> 8));
  E[5] = uint8_t(B.Y1);
  E[6] = B.Up;
  E[7] = B.Down;
  E[8] = B.Left;
  E[9] = B.Right;
  for (int i = 0; i < 8; ++i) E[10 + i] = B.Command.FBytes[i];
}

// Three buttons: 1 and 2 overlap; 3 has auto-action and sets g0 when it runs.
TkvDVD_PCI MakePCI() {
  TkvDVD_PCI P;
  P.PCI_GI.NV_PCK_LBN = TkvBigEndian32::Create(0, 0, 0x12, 0x34);
  P.HLI.HLI_GI.HLI_SS = TkvBigEndian16::Create(0, 1);
  P.HLI.HLI_GI.BTN_NS = 3;
  const TkvDVD_VM_Instruction LinkNoLink{{0x20, 0x01, 0, 0, 0, 0, 0, 0}};
  SetButton(P, 1, {0, 0, 99, 99, false, 0, 3, 0, 2, LinkNoLink});
  SetButton(P, 2, {50, 50, 149, 149, false, 0, 9, 1, 0, LinkNoLink});
  SetButton(P, 3, {200, 0, 299, 99, true, 1, 0, 2, 0, TkvDVD_VM_Instruction{{0x71, 0x02, 0, 0, 0, 0x07, 0, 0}}});
  return P;
}

TEST(KVDVDVMButtons, SelectionByNumberDirectionAndPoint) {
  Player P(lmrtest::AuthoredDVDDisc());
  TkvDVD_VM& VM = P.VM;
  P.Next();  // first play: a chain is current
  const TkvDVD_PCI PCI = MakePCI();
  struct Case {
    const char* Name;
    int32_t Start;  // selected before, 0 = leave
    int32_t Op;     // 0 number, 1 up, 2 down, 3 left, 4 right, 5 point, 6 hover number
    int32_t Arg, X, Y;
    int32_t Selected;
  };
  const Case Cases[] = {
      {"number", 0, 0, 2, 0, 0, 2},
      {"number past BTN_NS", 1, 0, 4, 0, 0, 1},
      {"number 0", 1, 0, 0, 0, 0, 1},
      {"right of 1", 1, 4, 0, 0, 0, 2},
      {"left of 2", 2, 3, 0, 0, 0, 1},
      {"up of 1 is 0", 1, 1, 0, 0, 0, 1},
      {"down of 2 is past BTN_NS", 2, 2, 0, 0, 0, 2},
      {"point in 1 only", 2, 5, 0, 10, 10, 1},
      {"point nearer 2's centre", 1, 5, 0, 90, 90, 2},
      {"point nearer 1's centre", 2, 5, 0, 60, 60, 1},
      {"point on neither", 1, 5, 0, 180, 180, 1},
      {"hover on auto-action button", 1, 6, 3, 0, 0, 3},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (C.Start) VM.NavButton_SelectByNumber(C.Start, true, &PCI);
    bool R = true;
    switch (C.Op) {
      case 0: R = VM.NavButton_SelectByNumber(C.Arg, false, &PCI); break;
      case 1: R = VM.NavButton_SelectUpper(&PCI); break;
      case 2: R = VM.NavButton_SelectLower(&PCI); break;
      case 3: R = VM.NavButton_SelectLeft(&PCI); break;
      case 4: R = VM.NavButton_SelectRight(&PCI); break;
      case 5: R = VM.NavButton_SelectByPoint(TPoint(C.X, C.Y), &PCI); break;
      case 6: R = VM.NavButton_SelectByNumber(C.Arg, true, &PCI); break;
    }
    EXPECT_FALSE(R);
    EXPECT_EQ(VM.SPRM().GetRegister(8), C.Selected * 1024);
    EXPECT_EQ(VM.GPRM().GetRegisterAsUInt16(0), 1);  // the auto-action command never ran
  }
  // Equal distances: the earlier button stays.
  VM.NavButton_SelectByNumber(2, true, &PCI);
  VM.NavButton_SelectByPoint(TPoint(75, 75), &PCI);
  EXPECT_EQ(VM.SPRM().GetRegister(8), 1024);

  // Selecting the auto-action button (not hovering) runs its command.
  EXPECT_TRUE(VM.NavButton_SelectByNumber(3, false, &PCI));
  EXPECT_EQ(VM.GPRM().GetRegisterAsUInt16(0), 7);

  const std::vector<TRect> Rects = VM.NavButton_GetRects(&PCI);
  ASSERT_EQ(Rects.size(), 3u);
  EXPECT_EQ(Rects[1], TRect(50, 50, 150, 150));
  TkvDVD_VM_BtnHilightInfo Info;
  EXPECT_TRUE(VM.NavGetButtonHighlightInfo(2, mAction, Info, &PCI));
  EXPECT_EQ(Info.Area, TRect(50, 50, 150, 150));
  EXPECT_FALSE(VM.NavGetButtonHighlightInfo(4, mAction, Info, &PCI));
  EXPECT_FALSE(VM.NavGetButtonHighlightInfo(0, mAction, Info, &PCI));
}

TEST(KVDVDVMButtons, TheDiscsMenuButtonsSelectAndActivateOncePerNavPack) {
  Player P(lmrtest::AuthoredDVDDisc());
  TkvDVD_VM& VM = P.VM;
  P.ToNav();
  ASSERT_TRUE(VM.NavGetCurInButtonMenu());
  EXPECT_EQ(VM.NavGetCurrentButtonHighlightState(), 1);
  EXPECT_FALSE(VM.NavButton_SelectLower());
  EXPECT_EQ(VM.SPRM().GetRegister(8), 2048);
  TkvDVD_VM_HilightState H;
  EXPECT_TRUE(VM.NavGetCurrentHilightState(H));
  EXPECT_EQ(H.Selected.Area, TRect(100, 200, 301, 261));

  // Keep the NAV pack: the link replaces the machine's own.
  PkvDVD_PCI Current = nullptr;
  PkvDVD_DSI DSI = nullptr;
  VM.NavGetCurrentNavPtrs(Current, DSI);
  const TkvDVD_PCI Menu = *Current;
  EXPECT_TRUE(VM.NavButton_Activate(&Menu));  // "jump title 2"
  EXPECT_EQ(VM.State().Domain, dVTS);
  EXPECT_EQ(VM.State().VTSNum, 2);
  EXPECT_FALSE(VM.NavButton_Activate(&Menu));
  EXPECT_EQ(VM.State().VTSNum, 2);
}

// A still menu cell without a selected button: activation ends the still and the cell.
TEST(KVDVDVMButtons, ActivatingAStillMenuWithoutAButtonEndsTheCell) {
  Player P(lmrtest::AuthoredDVDDisc());
  TkvDVD_VM& VM = P.VM;
  TkvDVD_VM_Pack_Status S = psOK;
  for (int i = 0; i < 100000 && S != psWait; ++i) S = P.Next();
  ASSERT_EQ(S, psWait);
  VM.NavWaitSkip();
  ASSERT_EQ(P.Next(), psStill);
  TkvDVD_PCI PCI = MakePCI();
  EXPECT_FALSE(VM.NavButton_SelectByNumber(0, false, &PCI));
  int32_t Goto;
  TkvDVD_VM_LinkTarget Link;
  VM.ExecuteCommand(TkvDVD_VM_Instruction{{0x56, 0, 0, 0, 0, 0, 0, 0}}, Goto, Link);  // SPRM 8 := 0
  ASSERT_EQ(VM.SPRM().GetRegister(8), 0);
  EXPECT_TRUE(VM.NavButton_Activate(&PCI));
  // The title menu's chain has nothing after its one cell: the cell's end stops the machine.
  EXPECT_TRUE(VM.State().Stopped);
  EXPECT_EQ(P.Next(), psStop);
}

}  // namespace
