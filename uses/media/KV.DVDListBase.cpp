/*
 * Keeps the drive list in step with the system and tells registered handles about changes.
 * FullScan gets the drive paths from the derived list, ScanDrive adds or refreshes one item for
 * each, and items not seen in that pass are removed. FInDeviceAdd mutes PostChange while
 * DeviceChangeScan runs, so one message follows the whole scan. Methods call each other with the
 * lock held, which is why it must be recursive.
 */
#include "KV.DVDListBase.h"

#include <algorithm>
#include <mutex>

#include "KV.BitmapFromMediaDetailFFmpeg.h"
#include "System.DateUtils.h"
#include "System.SysUtils.h"

// No scan is started here: GetDVDDriveStrings is pure virtual, and the derived part does not exist
// yet.
TkvDVDListBase::TkvDVDListBase() : FDVDLock(Ref<TkvCriticalSection>(new TkvCriticalSection())) {
  FAntiSpinDownThread = TThread::Create<TkvAntiSpindownWin>(true);
  FAntiSpinDownThread->SetAutoRepeatTime(TkvAntiSpindownBase::RepeatTime);
}

TkvDVDListBase::~TkvDVDListBase() { TkvThread::DestroyNoWait(FAntiSpinDownThread, ThreadDestroyWait); }

bool TkvDVDListBase::AntiSpinDown() const { return FAntiSpinDownThread->Active(); }

void TkvDVDListBase::SetAntiSpinDown(bool Value) { FAntiSpinDownThread->SetActive(Value); }

int32_t TkvDVDListBase::IndexOfDrive(const String& Drive) const {
  std::lock_guard<TkvCriticalSection> L(*FDVDLock);
  for (int32_t I = 0; I < FDriveList.Count(); ++I)
    if (SameText(FDriveList[I]->Drive, Drive)) return I;
  return -1;
}

int32_t TkvDVDListBase::IndexOfSerialNumber(const String& SerialNumber) const {
  std::lock_guard<TkvCriticalSection> L(*FDVDLock);
  for (int32_t I = 0; I < FDriveList.Count(); ++I)
    if (FDriveList[I]->SerialNumber == SerialNumber) return I;
  return -1;
}

// The lock spans both the lookup and the read, so the index cannot go stale between them. A listed
// drive without a DVD-Video gives an empty id, not "0".
String TkvDVDListBase::GetSerialNumber(const String& Drive) const {
  std::lock_guard<TkvCriticalSection> L(*FDVDLock);
  const int32_t I = IndexOfDrive(Drive);
  return I < 0 ? String(u"0") : FDriveList[I]->SerialNumber;
}

String TkvDVDListBase::GetDrive(const String& SerialNumber) const {
  std::lock_guard<TkvCriticalSection> L(*FDVDLock);
  const int32_t I = IndexOfSerialNumber(SerialNumber);
  return I < 0 ? String() : FDriveList[I]->Drive;
}

String TkvDVDListBase::LastDrive() const {
  std::lock_guard<TkvCriticalSection> L(*FDVDLock);
  String Result;
  TDateTime Latest = 0;
  for (int32_t I = 0; I < FDriveList.Count(); ++I) {
    if (FDriveList[I]->AddTime > Latest) {
      Latest = FDriveList[I]->AddTime;
      Result = FDriveList[I]->Drive;
    }
  }
  return Result;
}

void TkvDVDListBase::SetLastDrive(const String& Value) {
  std::lock_guard<TkvCriticalSection> L(*FDVDLock);
  for (int32_t I = 0; I < FDriveList.Count(); ++I) {
    if (FDriveList[I]->Drive == Value) {
      FDriveList[I]->AddTime = Now();
      return;
    }
  }
}

void TkvDVDListBase::AddNotifyHandle(const Ref<IkvMsgHandle>& Handle) {
  // Null handles are refused because PostChange dereferences each entry; duplicates are refused so
  // that one removal is enough.
  if (!Handle) return;
  std::lock_guard<TkvCriticalSection> L(*FDVDLock);
  if (std::find(FNotifyHandles.begin(), FNotifyHandles.end(), Handle) == FNotifyHandles.end())
    FNotifyHandles.push_back(Handle);
}

void TkvDVDListBase::RemoveNotifyHandle(const Ref<IkvMsgHandle>& Handle) {
  std::lock_guard<TkvCriticalSection> L(*FDVDLock);
  auto It = std::find(FNotifyHandles.begin(), FNotifyHandles.end(), Handle);
  if (It != FNotifyHandles.end()) FNotifyHandles.erase(It);
}

void TkvDVDListBase::FullScan() {
  // Asked before the lock is taken, so other threads can still read the list meanwhile.
  const std::vector<String> Drives = GetDVDDriveStrings();
  std::lock_guard<TkvCriticalSection> L(*FDVDLock);
  for (int32_t I = 0; I < FDriveList.Count(); ++I) FDriveList[I]->Touched = false;
  for (const String& D : Drives) ScanDrive(D);
  // Runs backwards because Delete shifts later items down: removing index 1 of 3 moves item 2,
  // already checked, into its place.
  for (int32_t I = FDriveList.Count() - 1; I >= 0; --I)
    if (!FDriveList[I]->Touched) FDriveList.Delete(I);
  // ScanDrive handed the list over before the removals, so the thread needs it once more.
  FAntiSpinDownThread->InitDriveList(FDriveList);
}

void TkvDVDListBase::DeviceChangeScan() {
  {
    std::lock_guard<TkvCriticalSection> L(*FDVDLock);
    FInDeviceAdd = true;
  }
  try {
    FullScan();
  } catch (...) {
    // Without this reset a failed scan would leave PostChange muted.
    std::lock_guard<TkvCriticalSection> L(*FDVDLock);
    FInDeviceAdd = false;
    throw;
  }
  std::lock_guard<TkvCriticalSection> L(*FDVDLock);
  // Cleared before PostChange, which returns at once while the flag is set.
  FInDeviceAdd = false;
  PostChange();
}

void TkvDVDListBase::ScanDrive(const String& Drive) {
  const String Id = GetDVDDiscID(Drive);
  std::lock_guard<TkvCriticalSection> L(*FDVDLock);
  const int32_t I = IndexOfDrive(Drive);
  TkvDVDListItem* Item = I >= 0 ? FDriveList[I] : new TkvDVDListItem();
  Item->Drive = Drive;
  Item->SerialNumber = Id;
  Item->Touched = true;
  // An existing drive keeps its time during a device change, so a disc put into one known drive
  // does not displace another that SetLastDrive marked.
  if (I < 0 || !FInDeviceAdd) Item->AddTime = Now();
  if (I < 0) FDriveList.Add(Item);
  FAntiSpinDownThread->InitDriveList(FDriveList);
  PostChange();
}

void TkvDVDListBase::PostChange() {
  std::lock_guard<TkvCriticalSection> L(*FDVDLock);
  if (FInDeviceAdd) return;
  for (const Ref<IkvMsgHandle>& H : FNotifyHandles) H->PostMessage(DriveChangeMsg, 0, 0);
}
