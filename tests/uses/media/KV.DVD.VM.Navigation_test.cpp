// The navigation machine on the authored disc (its folder and its ISO image) and on patched
// copies: first play, menus and their buttons' commands, titles and chapters, cells to the
// chain's end, resume points, and links that fail or never end.
#include "KV.DVD.VM.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "KV.DVD.h"
#include "System.SysUtils.h"
#include "TestDVDCopy.h"

namespace {

TkvDVD_VM_Instruction Cmd(std::initializer_list<uint8_t> Bytes) {
  TkvDVD_VM_Instruction C;
  size_t i = 0;
  for (uint8_t B : Bytes) C.FBytes[i++] = B;
  return C;
}

// The commands the menus' buttons carry.
const TkvDVD_VM_Instruction kJumpTitle1 = Cmd({0x30, 0x02, 0, 0, 0, 0x01, 0, 0});
const TkvDVD_VM_Instruction kJumpTitle2 = Cmd({0x30, 0x02, 0, 0, 0, 0x02, 0, 0});
const TkvDVD_VM_Instruction kJumpSet1RootMenu = Cmd({0x30, 0x06, 0, 0x01, 0x01, 0x83, 0, 0});
const TkvDVD_VM_Instruction kResume = Cmd({0x20, 0x01, 0, 0, 0, 0, 0, 0x10});
const TkvDVD_VM_Instruction kJumpVMGMenu = Cmd({0x30, 0x06, 0, 0, 0, 0x42, 0, 0});

std::string Describe(const TkvDVD_VM& VM) {
  const TkvDVD_VM_State& S = VM.State();
  return "domain " + std::to_string(S.Domain) + " vts " + std::to_string(S.VTSNum) + " pgc " +
         std::to_string(S.ProgramChainNum) + " pg " + std::to_string(S.ProgramNum) + " cell " +
         std::to_string(S.CellNum) + " block " + std::to_string(S.CellBlock) + " stopped " + std::to_string(S.Stopped) +
         " sprm4..8 " + std::to_string(VM.SPRM().GetRegister(4)) + "," + std::to_string(VM.SPRM().GetRegister(5)) +
         "," + std::to_string(VM.SPRM().GetRegister(6)) + "," + std::to_string(VM.SPRM().GetRegister(7)) + "," +
         std::to_string(VM.SPRM().GetRegister(8));
}

struct Volume {
  std::unique_ptr<TkvDVDVideo> DVD;
  TkvDVD_VM VM;
  explicit Volume(const std::string& Path) : DVD(std::make_unique<TkvDVDVideo>(UTF8ToUTF16(Path))) {
    VM.InsertDVD(DVD.get());
  }
};

// Replaces the only copy of From in a file by To; false when From is not there exactly once.
bool PatchOnce(const std::string& File, const TkvDVD_VM_Instruction& From, const TkvDVD_VM_Instruction& To) {
  std::string B;
  {
    std::ifstream In(File, std::ios::binary);
    B.assign(std::istreambuf_iterator<char>(In), {});
  }
  const std::string F(reinterpret_cast<const char*>(From.FBytes), 8);
  const size_t At = B.find(F);
  if (At == std::string::npos || B.find(F, At + 1) != std::string::npos) return false;
  B.replace(At, 8, reinterpret_cast<const char*>(To.FBytes), 8);
  std::ofstream(File, std::ios::binary | std::ios::trunc) << B;
  return true;
}

// Patches an IFO file and its backup alike.
void PatchIFO(const std::string& VideoTS, const std::string& Name, const TkvDVD_VM_Instruction& From,
              const TkvDVD_VM_Instruction& To) {
  ASSERT_TRUE(PatchOnce(VideoTS + Name + ".IFO", From, To)) << Name;
  ASSERT_TRUE(PatchOnce(VideoTS + Name + ".BUP", From, To)) << Name;
}

TEST(KVDVDVMNavigation, FirstPlaySetsItsRegistersAndEntersTheTitleMenu) {
  for (const std::string& Path : {lmrtest::AuthoredDVDDisc(), lmrtest::AuthoredDVDImage()}) {
    SCOPED_TRACE(Path);
    Volume V(Path);
    TkvDVD_VM& VM = V.VM;
    TkvDVD_Domain D = dNone;
    EXPECT_FALSE(VM.NavGetDomain(D));
    EXPECT_EQ(D, dFirstPlay);
    int32_t Titles = 0;
    EXPECT_TRUE(VM.NavGetTitleCount(Titles));
    EXPECT_EQ(Titles, 2);
    ASSERT_TRUE(VM.BeginPlayback()) << Describe(VM);
    EXPECT_TRUE(VM.NavGetDomain(D));
    EXPECT_EQ(D, dVMG);
    EXPECT_EQ(VM.State().VTSNum, 0);
    EXPECT_EQ(VM.State().ProgramChainNum, 1);
    EXPECT_EQ(VM.State().CellNum, 1);
    EXPECT_EQ(VM.GPRM().GetRegisterAsUInt16(0), 1);  // the title menu's pre-command
    EXPECT_EQ(VM.GPRM().GetRegisterAsUInt16(1), 7);  // first play's
    int32_t Title = -1, Menu = -1;
    EXPECT_TRUE(VM.NavGetCurrentTitleInfo(Title, Menu));
    EXPECT_EQ(Title, 0);
    EXPECT_EQ(Menu, mTitle);
    EXPECT_NE(VM.GetVMPos().ProgramChainTag, 0u);
  }
}

TEST(KVDVDVMNavigation, MenuButtonsJumpToTitlesAndTheTitleSetMenu) {
  struct Case {
    const char* Name;
    TkvDVD_VM_Instruction Button;
    TkvDVD_Domain Domain;
    int32_t VTSNum, SPRM4, SPRM7, Cell, Title, Chapter;
  };
  const Case Cases[] = {
      {"jump title 1", kJumpTitle1, dVTS, 1, 1, 1, 1, 1, 1},
      {"jump title 2", kJumpTitle2, dVTS, 2, 2, 1, 1, 2, 1},
      {"jump titleset 1 menu", kJumpSet1RootMenu, dVTSM, 1, 1, 1, 1, 0, mRoot},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Volume V(lmrtest::AuthoredDVDDisc());
    TkvDVD_VM& VM = V.VM;
    ASSERT_TRUE(VM.BeginPlayback());
    const int32_t Jumps = VM.State().JumpTracking;
    EXPECT_TRUE(VM.ExecuteButtonCommand(C.Button));
    EXPECT_FALSE(VM.State().Stopped) << Describe(VM);
    EXPECT_EQ(VM.State().Domain, C.Domain);
    EXPECT_EQ(VM.State().VTSNum, C.VTSNum);
    EXPECT_EQ(VM.SPRM().GetRegister(4), C.SPRM4);
    EXPECT_EQ(VM.SPRM().GetRegister(7), C.SPRM7);
    EXPECT_EQ(VM.State().CellNum, C.Cell);
    EXPECT_GT(VM.State().JumpTracking, Jumps);
    int32_t Title = -1, Chapter = -1;
    VM.NavGetCurrentTitleInfo(Title, Chapter);
    EXPECT_EQ(Title, C.Title);
    EXPECT_EQ(Chapter, C.Chapter);
  }
  // A command without a link does nothing.
  Volume V(lmrtest::AuthoredDVDDisc());
  ASSERT_TRUE(V.VM.BeginPlayback());
  EXPECT_FALSE(V.VM.ExecuteButtonCommand(TkvDVD_VM_Instruction::NewCmdNOP()));
  EXPECT_EQ(V.VM.State().Domain, dVMG);
}

// Title 1: three chapter cells, then a still cell in the last program; its post-command
// calls the title menu and leaves a resume point.
TEST(KVDVDVMNavigation, TitleCellsRunToThePostCommand) {
  for (const std::string& Path : {lmrtest::AuthoredDVDDisc(), lmrtest::AuthoredDVDImage()}) {
    SCOPED_TRACE(Path);
    Volume V(Path);
    TkvDVD_VM& VM = V.VM;
    ASSERT_TRUE(VM.BeginPlayback());
    ASSERT_TRUE(VM.NavPlayTitle(1, 1));
    EXPECT_EQ(VM.GPRM().GetRegisterAsUInt16(3), 5);  // title 1's pre-command
    struct Step {
      int32_t Cell, Program, Chapter, Still;
    };
    const Step Steps[] = {{1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, 0}, {4, 3, 3, 5}};
    for (const Step& S : Steps) {
      SCOPED_TRACE(S.Cell);
      EXPECT_EQ(VM.State().Domain, dVTS);
      EXPECT_EQ(VM.State().CellNum, S.Cell) << Describe(VM);
      EXPECT_EQ(VM.State().ProgramNum, S.Program);
      EXPECT_EQ(VM.SPRM().GetRegister(7), S.Chapter);
      EXPECT_EQ(VM.GetVMPos().Still, S.Still);
      EXPECT_EQ(VM.GetVMPos().CellSectorStart, VM.State().ProgramChainLayout.Cells[size_t(S.Cell) - 1].StartingSector);
      VM.FinishCurrentCell();
    }
    EXPECT_FALSE(VM.State().Stopped);
    EXPECT_EQ(VM.State().Domain, dVMG) << Describe(VM);
    EXPECT_EQ(VM.State().ProgramChainNum, 1);
    EXPECT_EQ(VM.State().Resume.VTSNum, 1);
    EXPECT_EQ(VM.State().Resume.PGCNum, 1);
  }
}

TEST(KVDVDVMNavigation, ExitStopsAndTheNextFirstPlayStartsAfresh) {
  Volume V(lmrtest::AuthoredDVDDisc());
  TkvDVD_VM& VM = V.VM;
  ASSERT_TRUE(VM.BeginPlayback());
  ASSERT_TRUE(VM.ExecuteButtonCommand(kJumpTitle2));
  int32_t Goto = 0;
  TkvDVD_VM_LinkTarget Link;
  ASSERT_EQ(VM.ExecuteCommand(Cmd({0x71, 0x00, 0, 0x05, 0x00, 0x2A, 0, 0}), Goto, Link), 0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(VM.State().Stopped) << i;
    VM.FinishCurrentCell();
  }
  EXPECT_TRUE(VM.State().Stopped) << Describe(VM);
  EXPECT_EQ(VM.GPRM().GetRegisterAsUInt16(5), 0x2A);
  ASSERT_TRUE(VM.BeginPlayback());
  EXPECT_FALSE(VM.State().Stopped);
  EXPECT_EQ(VM.GPRM().GetRegisterAsUInt16(5), 0);
  EXPECT_EQ(VM.GPRM().GetRegisterAsUInt16(1), 7);
  EXPECT_EQ(VM.State().Domain, dVMG);
}

TEST(KVDVDVMNavigation, PlayTitlePicksTheChapterOrRefusesAndChangesNothing) {
  struct Case {
    int32_t Title, Chapter;
    bool Ok;
    int32_t VTSNum, Cell, SPRM7;
  };
  const Case Cases[] = {
      {1, 1, true, 1, 1, 1},  {1, 2, true, 1, 2, 2},  {1, 3, true, 1, 3, 3},
      {1, 0, true, 1, 1, 1},  {2, 99, true, 2, 1, 1}, {2, 2, true, 2, 2, 2},
      {3, 1, false, 0, 1, 1}, {0, 1, false, 0, 1, 1}, {-1, 1, false, 0, 1, 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Title << "/" << C.Chapter);
    Volume V(lmrtest::AuthoredDVDDisc());
    TkvDVD_VM& VM = V.VM;
    EXPECT_FALSE(VM.NavPlayTitle(1, 1));  // before first play
    ASSERT_TRUE(VM.BeginPlayback());
    const int32_t Hops = VM.State().HopTracking;
    EXPECT_EQ(VM.NavPlayTitle(C.Title, C.Chapter), C.Ok);
    EXPECT_EQ(VM.State().VTSNum, C.VTSNum) << Describe(VM);
    EXPECT_EQ(VM.State().CellNum, C.Cell);
    EXPECT_EQ(VM.SPRM().GetRegister(7), C.SPRM7);
    EXPECT_EQ(VM.State().HopTracking, Hops + (C.Ok ? 1 : 0));
    EXPECT_EQ(VM.State().Domain, C.Ok ? dVTS : dVMG);
  }
}

TEST(KVDVDVMNavigation, RootMenuAndBackResumeAtTheStoredCellAndBlock) {
  Volume V(lmrtest::AuthoredDVDDisc());
  TkvDVD_VM& VM = V.VM;
  ASSERT_TRUE(VM.BeginPlayback());
  // No resume point and no title set: escape has nowhere to go.
  EXPECT_FALSE(VM.NavMenuCall(mEscape, false));
  EXPECT_EQ(VM.State().Domain, dVMG);

  ASSERT_TRUE(VM.NavPlayTitle(1, 2));
  VM.StartCellAtBlock(2, 17);
  ASSERT_EQ(VM.State().CellBlock, 17);
  uint16_t Saved[5];
  for (int32_t i = 0; i < 5; ++i) Saved[i] = VM.SPRM().GetRegister(4 + i);
  for (TkvDVD_VM_MenuID Back : {mRoot, mEscape}) {
    SCOPED_TRACE(int(Back));
    const int32_t Hops = VM.State().HopTracking;
    ASSERT_TRUE(VM.NavMenuCall(mRoot, false)) << Describe(VM);
    EXPECT_EQ(VM.State().HopTracking, Hops + 1);
    EXPECT_EQ(VM.State().Domain, dVTSM);
    EXPECT_EQ(VM.State().VTSNum, 1);
    EXPECT_EQ(VM.State().Resume.VTSNum, 1);
    EXPECT_EQ(VM.State().Resume.CellNum, 2);
    EXPECT_EQ(VM.State().Resume.BlockNum, 17);
    int32_t Goto;
    TkvDVD_VM_LinkTarget Link;
    VM.ExecuteCommand(Cmd({0x56, 0x00, 0, 0, 0x0C, 0x00, 0, 0}), Goto, Link);  // another button
    ASSERT_EQ(VM.SPRM().GetRegister(8), 0x0C00);
    if (Back == mRoot)
      ASSERT_TRUE(VM.ExecuteButtonCommand(kResume));  // the root menu's first button
    else
      ASSERT_TRUE(VM.NavMenuCall(mEscape, false));
    EXPECT_FALSE(VM.State().Stopped);
    EXPECT_EQ(VM.State().Domain, dVTS) << Describe(VM);
    EXPECT_EQ(VM.State().CellNum, 2);
    EXPECT_EQ(VM.State().CellBlock, 17);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(VM.SPRM().GetRegister(4 + i), Saved[i]) << "SPRM " << 4 + i;
  }
}

TEST(KVDVDVMNavigation, FailedLinksStopTheMachine) {
  struct Case {
    const char* Name;
    bool InTitle2;
    TkvDVD_VM_Instruction Command;
    bool Stops;
  };
  const Case Cases[] = {
      {"JumpSS_VMGM_Menu in a title", true, kJumpVMGMenu, true},
      {"JumpSS_VMGM_Menu in the title menu", false, kJumpVMGMenu, false},
      {"RSM without a resume point", false, kResume, true},
      {"LinkNextPGC without a next chain", true, Cmd({0x20, 0x01, 0, 0, 0, 0, 0, 0x0A}), true},
      {"LinkPrevPGC without a previous chain", true, Cmd({0x20, 0x01, 0, 0, 0, 0, 0, 0x0B}), true},
      {"JumpTT past the titles", false, Cmd({0x30, 0x02, 0, 0, 0, 0x09, 0, 0}), true},
      {"JumpVTS_TT past the set's titles", true, Cmd({0x30, 0x03, 0, 0, 0, 0x05, 0, 0}), true},
      {"LinkCN past the cells", true, Cmd({0x20, 0x07, 0, 0, 0, 0, 0, 0x09}), true},
      {"JumpSS_VTSM of a set without menus", false, Cmd({0x30, 0x06, 0, 0x01, 0x02, 0x83, 0, 0}), true},
      {"LinkPGCN past the chains restarts this one", false, Cmd({0x20, 0x04, 0, 0, 0, 0, 0, 0x09}), false},
      {"Exit", true, TkvDVD_VM_Instruction::NewCmdExit(), true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Volume V(lmrtest::AuthoredDVDDisc());
    TkvDVD_VM& VM = V.VM;
    ASSERT_TRUE(VM.BeginPlayback());
    if (C.InTitle2) {
      ASSERT_TRUE(VM.NavPlayTitle(2, 1));
    }
    EXPECT_TRUE(VM.ExecuteButtonCommand(C.Command));
    EXPECT_EQ(VM.State().Stopped, C.Stops) << Describe(VM);
  }
  // LinkNoLink only sets the button.
  Volume V(lmrtest::AuthoredDVDDisc());
  ASSERT_TRUE(V.VM.BeginPlayback());
  const int32_t Restarts = V.VM.State().CellRestart;
  EXPECT_TRUE(V.VM.ExecuteButtonCommand(Cmd({0x20, 0x01, 0, 0, 0, 0, 0x0C, 0x00})));
  EXPECT_EQ(V.VM.SPRM().GetRegister(8), 3072);
  EXPECT_EQ(V.VM.State().CellRestart, Restarts);
  EXPECT_FALSE(V.VM.State().Stopped);
}

TEST(KVDVDVMNavigation, PatchedChainsThatLinkNowhereOrForEverStop) {
  const std::string VideoTS = lmrtest::CopyVideoTS("dvdvm");
  // Title 1's pre-command "g3 = 5" becomes LinkTopPGC: the chain restarts itself for ever.
  PatchIFO(VideoTS, "VTS_01_0", Cmd({0x71, 0x00, 0x00, 0x03, 0x00, 0x05, 0x00, 0x00}),
           Cmd({0x20, 0x01, 0, 0, 0, 0, 0, 0x09}));
  // Title 2's post-command "exit" becomes LinkNextPGC, and it has no next chain.
  PatchIFO(VideoTS, "VTS_02_0", TkvDVD_VM_Instruction::NewCmdExit(), Cmd({0x20, 0x01, 0, 0, 0, 0, 0, 0x0A}));

  Volume V(VideoTS);
  TkvDVD_VM& VM = V.VM;
  ASSERT_TRUE(VM.BeginPlayback());
  const int32_t Jumps = VM.State().JumpTracking;
  EXPECT_TRUE(VM.ExecuteButtonCommand(kJumpTitle1));
  EXPECT_TRUE(VM.State().Stopped) << Describe(VM);
  EXPECT_GE(VM.State().JumpTracking - Jumps, TkvDVD_VM::kCommandBound);
  // Playing a title by number runs the pre-commands for their registers only, and plays.
  ASSERT_TRUE(VM.BeginPlayback());
  EXPECT_TRUE(VM.NavPlayTitle(1, 2));
  EXPECT_FALSE(VM.State().Stopped) << Describe(VM);
  EXPECT_EQ(VM.State().CellNum, 2);

  ASSERT_TRUE(VM.BeginPlayback());
  ASSERT_TRUE(VM.NavPlayTitle(2, 1));
  VM.FinishCurrentCell();
  EXPECT_FALSE(VM.State().Stopped);
  VM.FinishCurrentCell();
  EXPECT_TRUE(VM.State().Stopped) << Describe(VM);
}

// Title 2's chain made one without programs whose next chain is itself, its post-command exit a
// no-op: finishing it starts it again, which finishes at once. The machine stops instead of
// recursing until the stack runs out.
TEST(KVDVDVMNavigation, AChainWithNothingToPlayThatIsItsOwnNextStops) {
  const std::string VideoTS = lmrtest::CopyVideoTS("dvdvmempty");
  PatchIFO(VideoTS, "VTS_02_0", TkvDVD_VM_Instruction::NewCmdExit(), Cmd({0, 0, 0, 0, 0, 0, 0, 0}));
  for (const char* Ext : {".IFO", ".BUP"}) {
    const std::string File = VideoTS + "VTS_02_0" + Ext;
    std::string B;
    {
      std::ifstream In(File, std::ios::binary);
      B.assign(std::istreambuf_iterator<char>(In), {});
    }
    const size_t PGCI = size_t(lmrtest::Get32(B, 0xCC)) * 2048;
    const size_t Chain = PGCI + lmrtest::Get32(B, PGCI + 12);
    B[Chain + 2] = 0;     // programs
    B[Chain + 0x9C] = 0;  // next chain: 1, itself
    B[Chain + 0x9D] = 1;
    std::ofstream(File, std::ios::binary | std::ios::trunc) << B;
  }
  Volume V(VideoTS);
  TkvDVD_VM& VM = V.VM;
  ASSERT_TRUE(VM.BeginPlayback());
  VM.NavPlayTitle(2, 1);
  EXPECT_TRUE(VM.State().Stopped) << Describe(VM);
}

// Reads a file, lets Patch change its bytes and writes it back, for the file and its backup.
template <typename F>
void PatchBoth(const std::string& VideoTS, const std::string& Name, F Patch) {
  for (const char* Ext : {".IFO", ".BUP"}) {
    const std::string File = VideoTS + Name + Ext;
    std::string B;
    {
      std::ifstream In(File, std::ios::binary);
      B.assign(std::istreambuf_iterator<char>(In), {});
    }
    Patch(B);
    std::ofstream(File, std::ios::binary | std::ios::trunc) << B;
  }
}

// Title 1's post-command "call vmgm menu 1" made a no-op and set 1's root menu a chain with
// nothing to play, no commands and no next chain: the title's end falls back on the root menu,
// whose chain ends at once and falls back on it again. Each fall-back runs on a copy of the
// machine, so the bound on nested chain ends has to reach through the copies: the machine stops
// where the title ends by itself, and a user's step or menu call there is refused with nothing
// changed, instead of recursing until the stack runs out.
TEST(KVDVDVMNavigation, ARootMenuThatEndsAtOnceStopsTheFallBackOnIt) {
  const std::string VideoTS = lmrtest::CopyVideoTS("dvdvm-rootloop");
  PatchBoth(VideoTS, "VTS_01_0", [](std::string& B) {
    const size_t PGCI = size_t(lmrtest::Get32(B, 0xCC)) * 2048;
    const size_t Title = PGCI + lmrtest::Get32(B, PGCI + 12);
    const size_t Commands = Title + lmrtest::Get16(B, Title + 0xE4);
    const size_t Pre = lmrtest::Get16(B, Commands), Post = lmrtest::Get16(B, Commands + 2);
    ASSERT_EQ(Post, 1u);
    for (size_t I = 0; I < 8; ++I) B[Commands + 8 + 8 * Pre + I] = 0;  // NOP
    const size_t Menus = size_t(lmrtest::Get32(B, 0xD0)) * 2048;
    ASSERT_GE(lmrtest::Get16(B, Menus), 1);  // language units
    const size_t Unit = Menus + lmrtest::Get32(B, Menus + 8 + 4);
    size_t Root = 0;
    for (size_t I = 0; I < lmrtest::Get16(B, Unit); ++I) {
      const uint8_t Category = uint8_t(B[Unit + 8 + 8 * I]);
      if ((Category & 0x80) && (Category & 0x0F) == 3) Root = Unit + lmrtest::Get32(B, Unit + 8 + 8 * I + 4);
    }
    ASSERT_NE(Root, 0u) << "no root menu";
    B[Root + 2] = 0;                 // programs
    lmrtest::Put16(B, Root + 0x9C, 0);  // next chain
    lmrtest::Put16(B, Root + 0xE4, 0);  // command table
  });
  const struct {
    const char* Name;
    bool (*Act)(TkvDVD_VM&);
    bool Taken, Stops;
  } Cases[] = {
      {"the title plays to its end",
       [](TkvDVD_VM& VM) {
         for (int I = 0; I < 10 && !VM.State().Stopped && VM.State().Domain == dVTS; ++I) VM.FinishCurrentCell();
         return true;
       },
       true, true},
      {"next chapter from the last", [](TkvDVD_VM& VM) { return VM.NavChapterNext(); }, false, false},
      {"root menu call", [](TkvDVD_VM& VM) { return VM.NavMenuCall(mRoot, false); }, false, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Volume V(VideoTS);
    TkvDVD_VM& VM = V.VM;
    ASSERT_TRUE(VM.BeginPlayback());
    ASSERT_TRUE(VM.NavPlayTitle(1, 3));
    const TkvDVD_VM_Position Before = VM.GetVMPos();
    EXPECT_EQ(C.Act(VM), C.Taken);
    EXPECT_EQ(VM.State().Stopped, C.Stops) << Describe(VM);
    if (!C.Taken) {
      EXPECT_EQ(VM.State().Domain, dVTS);
      EXPECT_EQ(VM.State().CellNum, Before.CellNum);
      EXPECT_EQ(VM.GetVMPos().HopTracking, Before.HopTracking);
    }
  }
}

// Title 2's two cells made into one angle block of two angles.
void MakeTitle2TwoAngles(const std::string& VideoTS) {
  PatchBoth(VideoTS, "VTS_02_0", [](std::string& B) {
    const size_t PGCI = size_t(lmrtest::Get32(B, 0xCC)) * 2048;
    const size_t Chain = PGCI + lmrtest::Get32(B, PGCI + 12);
    ASSERT_EQ(uint8_t(B[Chain + 3]), 2);  // cells
    const size_t Cells = Chain + lmrtest::Get16(B, Chain + 0xE8);
    B[Cells] = char((uint8_t(B[Cells]) & 0x0F) | 0x50);            // first cell of an angle block
    B[Cells + 24] = char((uint8_t(B[Cells + 24]) & 0x0F) | 0xD0);  // last cell of it
  });
  PatchBoth(VideoTS, "VIDEO_TS", [](std::string& B) {
    const size_t Titles = size_t(lmrtest::Get32(B, 0xC4)) * 2048;
    ASSERT_EQ(lmrtest::Get16(B, Titles), 2);  // titles
    B[Titles + 8 + 12 + 1] = 2;               // title 2's angles
  });
}

// The angle register picks the block's cell, angle 0 (no cell of the block) its first, and
// the block plays one cell only.
TEST(KVDVDVMNavigation, AnAngleBlockStartsAtTheCellOfTheCurrentAngle) {
  const std::string VideoTS = lmrtest::CopyVideoTS("dvdvm-angles");
  MakeTitle2TwoAngles(VideoTS);
  struct Case {
    uint16_t Angle;
    int32_t Cell;
  };
  for (const Case& C : {Case{1, 1}, Case{2, 2}, Case{0, 1}}) {
    SCOPED_TRACE(C.Angle);
    Volume V(VideoTS);
    TkvDVD_VM& VM = V.VM;
    ASSERT_TRUE(VM.BeginPlayback());
    VM.NavSetActiveAngle(C.Angle);
    ASSERT_EQ(VM.SPRM().GetRegister(3), C.Angle);
    int32_t Angles = 0;
    ASSERT_TRUE(VM.NavGetTitleAngleCount(2, Angles));
    EXPECT_EQ(Angles, 2);
    ASSERT_TRUE(VM.NavPlayTitle(2, 1));
    EXPECT_EQ(VM.State().CellNum, C.Cell) << Describe(VM);
    int32_t Angle = 0;
    VM.NavGetCurrentAngleInfo(Angle, Angles);
    EXPECT_EQ(Angle, C.Angle);
    EXPECT_EQ(Angles, 2);
    // The block's other cell is not played: the chain ends and its Exit stops the machine.
    VM.FinishCurrentCell();
    EXPECT_TRUE(VM.State().Stopped) << Describe(VM);
  }
}

// With the NAV packs of the block's first cell naming where angle 2 goes on (interleaved
// unit ends, non-seamless angle addresses), a change of angle takes the next VOBU from the
// new angle's entry once the next NAV pack is read.
TEST(KVDVDVMNavigation, AnAngleChangeTakesTheNextVOBUFromTheNewAnglesEntry) {
  const std::string VideoTS = lmrtest::CopyVideoTS("dvdvm-angle-vobu");
  MakeTitle2TwoAngles(VideoTS);
  int64_t Cell1 = 0, Cell2 = 0;
  std::vector<int64_t> Patched;
  {
    Volume V(VideoTS);
    ASSERT_TRUE(V.VM.BeginPlayback());
    ASSERT_TRUE(V.VM.NavPlayTitle(2, 1));
    const std::vector<TkvDVD_PGC_CellPlayback>& Cells = V.VM.State().ProgramChain->FCellPlayback;
    Cell1 = Cells[0].FirstVOBUStartSector.ToInt64();
    Cell2 = Cells[1].FirstVOBUStartSector.ToInt64();
    std::unique_ptr<TkvDVD_VTS_VOB> VOB = V.DVD->CreateVOB(2, dVTS);
    std::fstream F(VideoTS + "VTS_02_1.VOB", std::ios::binary | std::ios::in | std::ios::out);
    for (int64_t S = Cell1; S <= Cells[0].LastVOBUStartSector.ToInt64();) {
      TkvRawVOBPack_Raw Raw = VOB->GetRawPack(S);
      PkvDVD_PCI PCI;
      PkvDVD_DSI DSI;
      ASSERT_TRUE(Raw.GetNavPacketsPtr(PCI, DSI)) << S;
      const uint32_t Next = DSI->VOBU_SRI.NV.ToUInt32() & 0x3FFFFFFF;
      const uint8_t* Base = reinterpret_cast<const uint8_t*>(Raw.FData);
      const uint8_t Flags = uint8_t(DSI->SML_PBI.IVLU.FBytes[0] | 0x50);  // an interleaved unit's end
      std::string Address(4, '\0');
      lmrtest::Put32(Address, 0, uint32_t(Cell2 - S));
      F.seekp(S * 2048 + (reinterpret_cast<const uint8_t*>(&DSI->SML_PBI.IVLU) - Base));
      F.put(char(Flags));
      F.seekp(S * 2048 + (reinterpret_cast<const uint8_t*>(PCI->NSML_AGLI.NSML_AGL) - Base) + 4);
      F.write(Address.data(), 4);
      Patched.push_back(S);
      if (Next == 0 || Next == 0x3FFFFFFF) break;
      S += Next;
    }
    ASSERT_TRUE(F.good());
  }
  ASSERT_GE(Patched.size(), 3u);
  Volume V(VideoTS);
  TkvDVD_VM& VM = V.VM;
  ASSERT_TRUE(VM.BeginPlayback());
  ASSERT_TRUE(VM.NavPlayTitle(2, 1));
  std::vector<int64_t> Navs;
  const uint8_t* Pack;
  int32_t Size;
  TkvDVD_VM_Pack_Status Status;
  for (int i = 0; i < 5000 && Navs.size() < 3; ++i) {
    ASSERT_TRUE(VM.NavGetNextPack(Pack, Size, Status, false)) << int(Status);
    if (Status != psNav || VM.State().Domain != dVTS) continue;
    Navs.push_back(VM.CurrentVOBULBN());
    if (Navs.size() == 1) {
      EXPECT_TRUE(VM.NavSetActiveAngle(2));
    }
  }
  // The first NAV pack was read under angle 1, the second under angle 2.
  EXPECT_EQ(Navs, (std::vector<int64_t>{Cell1, Patched[1], Cell2}));
}

TEST(KVDVDVMNavigation, ChapterStepsFollowTheTitlesChapters) {
  Volume V(lmrtest::AuthoredDVDDisc());
  TkvDVD_VM& VM = V.VM;
  ASSERT_TRUE(VM.BeginPlayback());
  ASSERT_TRUE(VM.NavPlayTitle(1, 1));
  // Forward and back through title 1's three chapters; the first is the floor.
  struct Step {
    bool Next;
    int32_t Chapter, Cell;
  };
  const Step Steps[] = {{true, 2, 2}, {true, 3, 3}, {false, 2, 2}, {false, 1, 1}, {false, 1, 1}};
  for (const Step& S : Steps) {
    SCOPED_TRACE(std::to_string(S.Next) + " to " + std::to_string(S.Chapter));
    EXPECT_TRUE(S.Next ? VM.NavChapterNext() : VM.NavChapterPrev());
    EXPECT_EQ(VM.SPRM().GetRegister(7), S.Chapter) << Describe(VM);
    EXPECT_EQ(VM.State().CellNum, S.Cell);
    EXPECT_EQ(VM.State().Domain, dVTS);
  }
  // Past the last chapter the chain ends: its post-command calls the title menu.
  ASSERT_TRUE(VM.NavPlayTitle(1, 3));
  EXPECT_TRUE(VM.NavChapterNext());
  EXPECT_EQ(VM.State().Domain, dVMG) << Describe(VM);
  EXPECT_EQ(VM.State().Resume.VTSNum, 1);
  // Title 2's last chapter ends in Exit: refused, nothing moved.
  ASSERT_TRUE(VM.NavPlayTitle(2, 2));
  const TkvDVD_VM_Position Before = VM.GetVMPos();
  EXPECT_FALSE(VM.NavChapterNext());
  EXPECT_FALSE(VM.State().Stopped);
  EXPECT_EQ(VM.GetVMPos().HopTracking, Before.HopTracking);
  EXPECT_EQ(VM.SPRM().GetRegister(7), 2);
  EXPECT_TRUE(VM.NavChapterPrev());
  EXPECT_EQ(VM.SPRM().GetRegister(7), 1);
  EXPECT_EQ(VM.State().VTSNum, 2);
}

TEST(KVDVDVMNavigation, ProgramStepsStayInsideTheChainOrRefuse) {
  Volume V(lmrtest::AuthoredDVDDisc());
  TkvDVD_VM& VM = V.VM;
  ASSERT_TRUE(VM.BeginPlayback());
  ASSERT_TRUE(VM.NavPlayTitle(1, 1));
  EXPECT_TRUE(VM.NavProgramNext());
  EXPECT_EQ(VM.State().ProgramNum, 2);
  EXPECT_EQ(VM.State().CellNum, 2);
  EXPECT_TRUE(VM.NavProgramPrev());
  EXPECT_EQ(VM.State().CellNum, 1);
  // No previous chain: done, nothing moves.
  EXPECT_TRUE(VM.NavProgramPrev());
  EXPECT_EQ(VM.State().CellNum, 1);
  EXPECT_EQ(VM.State().Domain, dVTS);
  // Title 2's last program ends in Exit: refused, the machine unchanged.
  ASSERT_TRUE(VM.NavPlayTitle(2, 2));
  const TkvDVD_VM_Position Before = VM.GetVMPos();
  EXPECT_FALSE(VM.NavProgramNext());
  EXPECT_FALSE(VM.State().Stopped);
  EXPECT_EQ(VM.State().CellNum, 2);
  EXPECT_EQ(VM.GetVMPos().HopTracking, Before.HopTracking);
  // Chapters by number within the current title.
  EXPECT_TRUE(VM.NavPlayChapter(1));
  EXPECT_EQ(VM.State().CellNum, 1);
  EXPECT_EQ(VM.State().VTSNum, 2);
}

}  // namespace
