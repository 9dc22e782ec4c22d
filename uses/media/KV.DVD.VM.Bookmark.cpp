/*
 * Saves a playback position with its registers and rebuilds the machine from it later. Positions
 * and GPRM values come from FNav.CurPos, which trails the machine and matches what was last
 * delivered, while SPRM and the resume data come from FState.
 */
#include "KV.DVD.VM.h"

#include "KV.DVD.h"

bool TkvDVD_VM::CanGetBookmark() const {
  return FDVD && !FState.Stopped && FNav.CurPos.Domain == dVTS && FState.Domain == dVTS && FState.PGCTimeMap &&
         FState.PGCTimeMap->NumberOfEntries() > 0 && FNav.CurPos.Still == 0 && FNav.CurPos.VTSNum == FState.VTSNum;
}

bool TkvDVD_VM::GetBookmark(TkvDVD_VM_Bookmark& Bookmark) const {
  Bookmark = TkvDVD_VM_Bookmark();
  if (FDVD) Bookmark.DiscID = FDVD->DiscID();
  Bookmark.SPRM = FState.SPRM;
  Bookmark.GPRM = FNav.CurPos.GPRM;
  Bookmark.VTSNum = FNav.CurPos.VTSNum;
  Bookmark.Domain = FNav.CurPos.Domain;
  Bookmark.Resume = FState.Resume;
  Bookmark.SubpictureReg = FNav.CurPos.SubpictureReg;
  Bookmark.AudioReg = FNav.CurPos.AudioReg;
  NavGetPGCPosition(Bookmark.PGCPositionPTS, Bookmark.PGCDurationPTS);
  if (FState.ProgramChain) Bookmark.PlaybackTime = FState.ProgramChain->FPGCHeader.PlaybackTime;
  Bookmark.Valid = CanGetBookmark();
  return Bookmark.Valid;
}

bool TkvDVD_VM::SetBookmark(const TkvDVD_VM_Bookmark& Bookmark) {
  if (!Bookmark.Valid || !FDVD) return false;
  // An empty disc ID is refused outright, so two discs without an ID never match each other.
  if (Bookmark.DiscID == TkvDVD_DiscID() || Bookmark.DiscID != FDVD->DiscID() || Bookmark.Domain != dVTS) return false;
  ResetVM();
  FState.Stopped = false;
  FState.Started = true;
  bool Ok = JumpToPart(Bookmark.VTSNum, Bookmark.SPRM.GetRegister(5), Bookmark.SPRM.GetRegister(7));
  // The saved registers go in after the jump, so whatever the jump did to them is overwritten with
  // the bookmarked values.
  FState.Resume = Bookmark.Resume;
  FState.SPRM = Bookmark.SPRM;
  FState.GPRM = Bookmark.GPRM;
  SetSPRM(2, uint16_t(Bookmark.SubpictureReg));
  SetSPRM(1, uint16_t(Bookmark.AudioReg));
  FNav.SyncWait = false;
  FNav.SyncWaitSkip = false;
  FNav.SkipStill = false;
  if (Ok) {
    int64_t NewPTS;
    Ok = NavSetPGCPosition(Bookmark.PGCPositionPTS, NewPTS, false, true);
  }
  ++FState.JumpTracking;
  return Ok;
}
