// TkvPersistent: a persistent that announces its changes through OnChange and batches
// them between BeginUpdate and EndUpdate. Batches nest; a change made while a batch is
// open is remembered and announced once, when the outermost EndUpdate closes it.
//
// Errors: EndUpdate without an open batch sets the count back to 0 and raises
// EInvalidOperation "LockCount < 0" (so the next batch still fires once at its end).
//
// Main thread only, like the controls that own these objects.
#pragma once

#include <cstdint>

#include "System.Classes.h"

class TkvPersistent : public TPersistent {
 public:
  TkvPersistent() = default;

  virtual void Notification(TComponent* /*AComponent*/, TOperation /*Operation*/) {}
  virtual void BeginUpdate();
  virtual void EndUpdate();
  // Calls Changed().
  virtual void Changed(TObject* Sender);
  // While a batch is open only remembers the change; otherwise fires OnChange.
  virtual void Changed();

  int32_t LockCount() const noexcept { return FLockCount; }
  bool IsUpdating() const noexcept { return FLockCount > 0; }
  const TNotifyEvent& OnChange() const noexcept { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

 private:
  int32_t FLockCount = 0;
  TNotifyEvent FOnChange;
  bool FWantChange = false;
};
