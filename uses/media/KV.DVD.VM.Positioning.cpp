/*
 * Converts between the place the navigation machine is playing and positions a caller can show or
 * seek to, counted in blocks or in 90 kHz time. Block positions are relative to the current
 * program or the whole chain, and both directions share one cell range and one rule for counting
 * angle cells. The getters set the delivery state in FNav against the chain's cells. The setters
 * find a target cell and a block within it, reset FNav's cell times and raise FState.HopTracking;
 * NavGetBlockPosition then fails until FNav.CurPos carries the new value.
 */
#include "KV.DVD.VM.h"

#include "KV.DVD.VMG.h"
#include "KV.DVD.VTS.h"
#include "KV.DVD.h"

namespace {

// The angles of a block are alternatives, so the first one stands for the length of the block and
// its later siblings add nothing.
bool CountingCell(const TkvDVD_PGC_CellPlayback& C) {
  return !(C.Category.BlockType() == bAngle && C.Category.CellType() != cFirstOfAngle &&
           C.Category.CellType() != cNormal);
}

// Both sectors are inclusive, hence the + 1: 100 to 149 spans 50.
int64_t Span(const TkvDVD_PGC_CellPlayback& C) {
  return C.LastVOBUEndSector.ToInt64() - C.FirstVOBUStartSector.ToInt64() + 1;
}

}  // namespace

// Yields 1-based, inclusive cell numbers. With a program map of 1, 4, 6 and 8 cells, program 2
// gives 4 to 5 and program 3, having no successor, 6 to 8. A chain without cells gives 1 to 0 for
// RelPGC, an empty range for the callers' loops.
bool TkvDVD_VM::GetProgramCellRange(bool RelPGC, int32_t& First, int32_t& Last) const {
  First = 0;
  Last = 0;
  const TkvDVD_PGC* PGC = FState.ProgramChain;
  if (!PGC) return false;
  const int32_t Cells = CellCount();
  if (RelPGC) {
    First = 1;
    Last = Cells;
    return true;
  }
  const int32_t P = FState.ProgramNum;
  if (P < 1 || size_t(P) > PGC->FProgramMap.size()) return false;
  First = PGC->FProgramMap[size_t(P) - 1];
  Last = size_t(P) < PGC->FProgramMap.size() && P < PGC->FPGCHeader.NumberOfPrograms ? PGC->FProgramMap[size_t(P)] - 1
                                                                                     : Cells;
  Last = std::min(Last, Cells);
  return true;
}

bool TkvDVD_VM::NavGetBlockPosition(int64_t& Block, int64_t& BlockCount, bool RelPGC) const {
  Block = -1;
  BlockCount = 0;
  const TkvDVD_VM_Position& Cur = FNav.CurPos;
  if (!FState.Started || FState.Stopped || !FState.ProgramChain) return false;
  // Once the machine has moved on from CurPos, combining the old VOBU's sector with the new
  // CellNum would give a meaningless block, so no position is reported.
  if (Cur.HopTracking != FState.HopTracking || Cur.Domain != FState.Domain || Cur.VTSNum != FState.VTSNum ||
      Cur.CellRestart != FState.CellRestart)
    return false;
  int32_t First, Last;
  if (!GetProgramCellRange(RelPGC, First, Last)) return false;
  for (int32_t n = std::max(First, 1); n <= Last; ++n) {
    const TkvDVD_PGC_CellPlayback& C = *Cell(n);
    if (!CountingCell(C)) continue;
    // BlockCount holds the earlier counted cells here. With cells 100 to 149 and 300 to 339,
    // sector 310 gives 50 + 310 - 300 = block 60 of 90. A later angle cell never gets this far, so
    // Block stays -1 and the result is false.
    if (n == FState.CellNum)
      Block = BlockCount + (int64_t(FNav.VOBU.StartBlock) + FNav.VOBU.BlockNum) - C.FirstVOBUStartSector.ToInt64();
    BlockCount += Span(C);
  }
  return Block >= 0;
}

// First play and the manager's menus share one address map, while a title set has separate ones
// for titles and menus. With no map or an empty one VOBUSector stays -1.
bool TkvDVD_VM::FindVOBU(TkvDVD_Domain Domain, int64_t Sector, bool Next, int64_t& VOBUSector) const {
  VOBUSector = -1;
  const TkvDVD_VOBU_ADMAP* Map = nullptr;
  switch (Domain) {
    case dFirstPlay:
    case dVMG:
      if (const TkvDVDVideoManager* M = VMG(); M && M->HasVMGM_VOBU_ADMAP()) Map = &M->VMGM_VOBU_ADMAP();
      break;
    case dVTS:
      if (FState.VTS) Map = &FState.VTS->VTS_VOBU_ADMAP();
      break;
    case dVTSM:
      if (FState.VTS) Map = &FState.VTS->VTSM_VOBU_ADMAP();
      break;
    default: break;
  }
  if (!Map || Map->Count() == 0) return false;
  return Map->FindVOBUStart(Sector, Next, VOBUSector);
}

bool TkvDVD_VM::NavSetBlockPosition(int64_t Offset, TSeekOrigin Origin, bool RelPGC, int64_t& NewBlock) {
  NewBlock = -1;
  if (FNav.CurPos.Still != 0) return false;
  int32_t First, Last;
  if (!GetProgramCellRange(RelPGC, First, Last) || First < 1) return false;
  const int64_t Current = int64_t(FNav.VOBU.StartBlock) + FNav.VOBU.BlockNum;
  int64_t Sum = 0;
  int32_t CurrentCell = 0;
  for (int32_t n = First; n <= Last; ++n) {
    const TkvDVD_PGC_CellPlayback& C = *Cell(n);
    if (CountingCell(C)) Sum += Span(C);
    // Later angle cells are tested too, although they add nothing to Sum, because playback inside
    // one is still within the range.
    if (C.SectorInCell(Current)) CurrentCell = n;
  }
  if (CurrentCell == 0) return false;
  int64_t T;
  switch (Origin) {
    case soBeginning: T = Offset; break;
    // Offset counts backwards from the end: with 90 blocks, 1 gives block 89, while 0 gives 90,
    // which the range check below refuses.
    case soEnd: T = Sum - Offset; break;
    case soCurrent: {
      // From the chain-relative block being delivered, the block space of the other origins.
      int64_t Block, Count;
      if (!NavGetBlockPosition(Block, Count, RelPGC)) return false;
      T = Block + Offset;
      break;
    }
    default: return false;
  }
  if (T < 0 || T >= Sum) return false;
  int64_t R = T, Sector = -1;
  int32_t Target = 0;
  // R is what remains of T after the cells passed. With spans 50 and 40, T = 60 leaves 10 for the
  // second cell, so a first sector of 300 gives 310.
  for (int32_t n = First; n <= Last && Target == 0; ++n) {
    const TkvDVD_PGC_CellPlayback& C = *Cell(n);
    if (!CountingCell(C)) continue;
    if (Span(C) > R) {
      Sector = C.FirstVOBUStartSector.ToInt64() + R;
      Target = n;
    } else {
      R -= Span(C);
    }
  }
  if (Target == 0) return false;
  // The address map knows no end for its own last VOBU, so it finds no VOBU for a sector in it;
  // a sector from the start of the cell's last VOBU on lies in that VOBU.
  const int64_t LastVOBU = Cell(Target)->LastVOBUStartSector.ToInt64();
  int64_t V = LastVOBU;
  if (Sector < LastVOBU && !FindVOBU(FState.Domain, Sector, false, V)) return false;
  NewBlock = Cell(Target)->FirstVOBUStartSector.ToInt64();
  FNav.CurCellTime = 0;
  FNav.CurVOBUClock = -1;
  FNav.CurVOBUClockEnd = -1;
  FNav.CurVOBUPTSAdj = 0;
  // V is the start of a VOBU, so delivery resumes at a NAV pack. The block passed is relative to
  // the cell, not to the chain.
  StartCellAtBlock(Target, int32_t(V - NewBlock));
  FState.HopTracking += 8192;
  ++FState.JumpTracking;
  return true;
}

bool TkvDVD_VM::NavGetPGCPosition(int64_t& CurPTS, int64_t& DurationPTS) const {
  CurPTS = 0;
  DurationPTS = 0;
  if (!FState.ProgramChain) return false;
  // Set before the cell number is checked, so the duration is filled in even when the current cell
  // is outside the layout and the result is false.
  DurationPTS = FState.ProgramChainLayout.TotalTime;
  const std::vector<TkvDVD_VM_Cell_Layout>& Cells = FState.ProgramChainLayout.Cells;
  if (FState.CellNum <= 0 || size_t(FState.CellNum) > Cells.size()) return false;
  CurPTS = Cells[size_t(FState.CellNum) - 1].PGCStartTime + FNav.CurCellTime;
  return true;
}

bool TkvDVD_VM::NavCanSafelySetPGCPosition() const {
  return FState.ProgramChain && FState.PGCTimeMap && FState.PGCTimeMap->NumberOfEntries() > 0 &&
         !FState.PGCTimeMap->FOffsets.empty();
}

// NewPTS is the time reached, which can differ from SeekPTS. HiAccuracy reads NAV packs to find
// the VOBU, otherwise the time map alone decides. Every failure returns before FNav or FState is
// assigned here and leaves NewPTS at -1.
bool TkvDVD_VM::NavSetPGCPosition(int64_t SeekPTS, int64_t& NewPTS, bool ProcessCommands, bool HiAccuracy) {
  NewPTS = -1;
  const TkvDVD_PGC* PGC = FState.ProgramChain;
  if (!PGC || FNav.CurPos.Still != 0 || PGC->FCellPlayback.empty()) return false;
  const int64_t FirstSector = PGC->FCellPlayback[0].FirstVOBUStartSector.ToInt64();
  int64_t S = FirstSector, Unit = 0, k = 0;
  int32_t a = 0;
  if (NavCanSafelySetPGCPosition()) {
    const TkvDVD_VTS_TMAP& Map = *FState.PGCTimeMap;
    const int64_t Entries = std::min<int64_t>(Map.NumberOfEntries(), int64_t(Map.FOffsets.size()));
    Unit = int64_t(Map.FHeader.TimeUnit) * 90000;
    if (Unit > 0) {
      // HiAccuracy starts one entry earlier because the walk below only moves forward. With Unit
      // 360000, SeekPTS 900000 gives k = 2, or 1 for HiAccuracy.
      k = SeekPTS / Unit - (HiAccuracy ? 1 : 0);
      k = std::clamp<int64_t>(k, 0, Entries - 1);
      S = SeekPTS < Unit ? FirstSector : Map.FOffsets[size_t(k)].SectorOffset();
    }
    a = std::max(PGC->FindCellNumForSector(S) - 1, 0);
  }
  int64_t E = S;
  const std::vector<TkvDVD_VM_Cell_Layout>& Layout = FState.ProgramChainLayout.Cells;
  if (HiAccuracy) {
    const int32_t Number = (FState.Domain == dVTS || FState.Domain == dVTSM) ? FState.VTSNum : 0;
    if (!OpenTitleSetVOB(Number, FState.Domain)) return false;
    int64_t Found = -1;
    // The bound ends the walk even if the offsets read from the disc lead nowhere; an offset of 0
    // would otherwise read the same sector forever.
    for (int32_t Guard = 0; Guard < kCommandBound; ++Guard) {
      TkvRawVOBPack_Raw Raw;
      try {
        FVOB->GetRawPackBuf(S, Raw.FData);
      } catch (const Exception&) {
        return false;
      }
      PkvDVD_PCI PCI = nullptr;
      PkvDVD_DSI DSI = nullptr;
      if (!Raw.GetNavPacketsPtr(PCI, DSI) || !PCI || !DSI) return false;
      if (!PGC->FCellPlayback[size_t(a)].SectorInCell(S)) {
        a = PGC->FindCellNumForSector(S) - 1;
        if (a < 1) return false;
      }
      const int64_t CellStart = size_t(a) < Layout.size() ? Layout[size_t(a)].PGCStartTime : 0;
      // The VOBU's start on the chain's time line: its cell's start plus the elapsed time.
      const int64_t T = CellStart + DSI->DSI_GI.C_ELTM.AsPTS();
      if (Found < 0) Found = T;
      const uint32_t o = DSI->VOBU_SRI.NVWV.ToUInt32();
      // E and Found keep the last VOBU passed. With starts at 720000, 765000 and 810000 in one
      // cell, SeekPTS 790000 ends at 765000. If the first VOBU read already starts after SeekPTS,
      // it is the result itself.
      if (SeekPTS < T || o == 0xBFFFFFFF) break;
      E = S;
      Found = T;
      S += o & 0x7FFFFFFF;
    }
    NewPTS = Found;
  } else {
    // Without a usable time map Unit and k are 0, so the seek goes to the start of the chain and
    // reports time 0.
    NewPTS = Unit * k;
  }
  const int64_t B = E - PGC->FCellPlayback[size_t(a)].FirstVOBUStartSector.ToInt64();
  // Already there: the cell times and HopTracking stay as they are, so no hop is signalled.
  if (FState.CellNum == a + 1 && FState.CellBlock == B) return true;
  FNav.CurCellTime = 0;
  FNav.CurVOBUClock = -1;
  FNav.CurVOBUClockEnd = -1;
  FNav.CurVOBUPTSAdj = 0;
  if (ProcessCommands) {
    StartCellAtBlock(a + 1, int32_t(B));
  } else {
    // CellNum is set before SyncProgramWithCell so that the program is matched to the new cell.
    FState.CellNum = a + 1;
    SyncProgramWithCell();
    FState.CellBlock = int32_t(B);
  }
  FState.HopTracking += 8192;
  return true;
}
