/*
 * Keeps a list of drives and an on/off state under one lock, turns the two into the thread's
 * repeat time, and reads from every listed drive once per pass.
 */
#include "KV.AntiSpindownBase.h"

#include <mutex>

TkvAntiSpindownBase::TkvAntiSpindownBase(bool CreateSuspended)
    : TkvThreadLoop(CreateSuspended),
      FDrives(std::make_unique<TStringList>()),
      FLock(Ref<TkvCriticalSection>(new TkvCriticalSection())) {
  SetName(u"AntiSpinDown");
}

TkvAntiSpindownBase::~TkvAntiSpindownBase() = default;

bool TkvAntiSpindownBase::Active() const {
  std::lock_guard<TkvCriticalSection> L(*FLock);
  return FActive;
}

void TkvAntiSpindownBase::SetActive(bool Value) {
  {
    std::lock_guard<TkvCriticalSection> L(*FLock);
    // Setting the value it already has returns here, so it neither changes the repeat time nor
    // wakes the thread.
    if (FActive == Value) return;
    FActive = Value;
  }
  ApplyActive();
}

void TkvAntiSpindownBase::InitDriveList(const TkvDVDListItems& DriveList) {
  {
    std::lock_guard<TkvCriticalSection> L(*FLock);
    FDrives->Clear();
    for (int32_t I = 0; I < DriveList.Count(); ++I) FDrives->Add(DriveList[I]->Drive);
  }
  ApplyActive();
}

void TkvAntiSpindownBase::ApplyActive() {
  bool Run;
  {
    std::lock_guard<TkvCriticalSection> L(*FLock);
    // Being active without drives counts as idle; a later InitDriveList with at least one drive
    // then starts the repeats.
    Run = FActive && FDrives->GetCount() > 0;
  }
  if (Run) {
    SetAutoRepeatTime(RepeatTime);
    UnPauseThread();
  } else {
    SetAutoRepeatTime(-1);
  }
}

void TkvAntiSpindownBase::DoLoop() {
  // A copy, so that slow drive reads never hold the lock.
  TStringList Drives;
  {
    std::lock_guard<TkvCriticalSection> L(*FLock);
    Drives.Assign(*FDrives);
  }
  for (int32_t I = 0; I < Drives.GetCount(); ++I) DoReadDrive(Drives.Get(I));
}
