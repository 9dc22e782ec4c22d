// The optical-drive keep-alive thread: while active it reads one random sector of every known
// drive every 5 seconds, so that drives do not spin down during a show. The drive list owns it
// and hands it the drives whenever they change.
#pragma once

#include <memory>

#include "KV.CriticalSection.h"
#include "KV.DVDListShared.h"
#include "KV.ThreadLoop.h"
#include "System.Classes.h"

class TkvAntiSpindownBase : public TkvThreadLoop {
 public:
  static constexpr int32_t RepeatTime = 5000;

  explicit TkvAntiSpindownBase(bool CreateSuspended);
  ~TkvAntiSpindownBase() override;

  bool Active() const;
  // Stores the value; then an active thread with at least one drive repeats every 5000 ms and
  // is woken (started when suspended); otherwise it stops repeating after its current pass.
  void SetActive(bool Value);
  // Takes the items' drive strings in their order and applies the Active state again.
  void InitDriveList(const TkvDVDListItems& DriveList);

 protected:
  void DoLoop() override;
  // Reads from one drive during a pass; the result is not used.
  virtual void DoReadDrive(const String& Drive) = 0;

 private:
  void ApplyActive();

  // FLock guards FActive and FDrives.
  bool FActive = false;
  std::unique_ptr<TStringList> FDrives;
  Ref<TkvCriticalSection> FLock;
};
