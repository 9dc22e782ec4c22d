// The process-wide list of the machine's optical drives and the DVD-Video disc in each: a DVD
// media item finds the drive that holds its disc by the disc id, and lists react when a disc
// is inserted or removed (message 36889 to every registered handle). The list owns the
// keep-alive thread that keeps drives spinning during a show.
//
// Every public operation takes the list's recursive lock, so the list may be read from any
// thread; scans run on the main thread.
#pragma once

#include <vector>

#include "KV.AntiSpindown.Linux.h"
#include "KV.CriticalSection.h"
#include "KV.DVDListShared.h"
#include "KV.MsgHandler.h"
#include "System.Thread.h"
#include "System.h"

class TkvDVDListBase : public TObject {
 public:
  static constexpr int64_t DriveChangeMsg = 36889;
  static constexpr uint32_t ThreadDestroyWait = 8000;

  // Creates the keep-alive thread (suspended), the lists and the lock. The derived list runs
  // the first full scan once it is whole.
  TkvDVDListBase();
  ~TkvDVDListBase() override;

  bool AntiSpinDown() const;
  void SetAntiSpinDown(bool Value);

  // The drives' device paths (or what stands in for them), in the system's order.
  virtual std::vector<String> GetDVDDriveStrings() = 0;

  // The first item whose drive equals Drive ignoring case, or -1.
  int32_t IndexOfDrive(const String& Drive) const;
  // The first item whose disc id equals SerialNumber exactly, or -1.
  int32_t IndexOfSerialNumber(const String& SerialNumber) const;
  // The drive's disc id, or "0" when the drive is not in the list.
  String GetSerialNumber(const String& Drive) const;
  // The drive holding that disc, or empty.
  String GetDrive(const String& SerialNumber) const;
  // The drive with the latest AddTime above 0 (the first of equal ones), or empty.
  String LastDrive() const;
  // Marks the item whose drive equals Value exactly as added now; nothing when there is none.
  void SetLastDrive(const String& Value);

  void AddNotifyHandle(const Ref<IkvMsgHandle>& Handle);
  void RemoveNotifyHandle(const Ref<IkvMsgHandle>& Handle);

 protected:
  // Every drive of GetDVDDriveStrings scanned; drives no longer listed removed; the keep-alive
  // thread handed the new list.
  void FullScan();
  // A full scan after a device change: existing items keep their AddTime, and the change
  // message goes out once at the end instead of once per drive.
  void DeviceChangeScan();

 private:
  void ScanDrive(const String& Drive);
  void PostChange();

  // FDVDLock guards FDriveList, its items, FNotifyHandles and FInDeviceAdd.
  TkvDVDListItems FDriveList;
  std::vector<Ref<IkvMsgHandle>> FNotifyHandles;
  Ref<TkvCriticalSection> FDVDLock;
  TThreadPtr<TkvAntiSpindownWin> FAntiSpinDownThread;
  bool FInDeviceAdd = false;
};
