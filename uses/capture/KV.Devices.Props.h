// The property set of a capture input: how it is, or is to be, connected. Sets are compared by
// a 32-bit FNV-1a hash, each has a re-entrant lock and batches its changes so that a listener
// hears one change event per batch.
#pragma once

#include <cstdint>

#include "System.Classes.h"
#include "System.SyncObjs.h"
#include "System.h"

class TkvDataSet;

class TkvDeviceProps : public TObject {
 public:
  ~TkvDeviceProps() override = default;

  // Takes the set's lock when that needs no waiting (always for the thread that holds it).
  bool TryLock();
  void Lock();
  void UnLock();
  // Lock, then one level deeper; the lock stays held until the matching EndUpdate.
  void BeginUpdate();
  // One level up, then UnLock; the outermost EndUpdate of a batch in which something changed
  // raises the change event. Answers whether no batch is open any more.
  bool EndUpdate();

  // Back to the defaults; one change event when anything changed.
  void ClearProps();
  // Copies Src (nil: clears); one change event when anything changed. Nothing is copied
  // when the hashes are equal, and nothing from a set of the other kind.
  void Assign(TkvDeviceProps* Src);
  // The same without any change event.
  void AssignNoChange(TkvDeviceProps* Src);
  // Reads the current record of a device row; a column the record does not carry leaves its
  // value. One change event when anything changed.
  void Assign(TkvDataSet& Src);
  // Writes the set into the current record of a device row (the columns the record carries).
  void AssignTo(TkvDataSet& Src);

  bool IsSame(TkvDeviceProps& aDeviceProps) { return IsSame(*this, aDeviceProps); }
  static bool IsSame(TkvDeviceProps& C1, TkvDeviceProps& C2) { return C1.Hash() == C2.Hash(); }

  // The cached hash: FNV-1a from its offset basis over what UpdateHashLow folds in.
  uint32_t Hash();
  // -1: no connection chosen yet (the player or the format matching chooses one).
  int32_t ConnectionID() const;
  void SetConnectionID(int32_t Value);
  // Called with the set as Sender, without the set's lock held.
  TNotifyEvent OnChange() const;
  void SetOnChange(TNotifyEvent Value);

 protected:
  // Subclasses call ClearProps in their constructors (a base constructor cannot reach them).
  TkvDeviceProps() = default;

  virtual void ClearPropsLow() = 0;
  virtual void UpdateHashLow(uint32_t& Hash) = 0;
  virtual void AssignLow(TkvDeviceProps* Src) = 0;
  virtual void AssignFromDataSetLow(TkvDataSet& Src) = 0;
  virtual void AssignToDataSetLow(TkvDataSet& Src) = 0;
  // Invalidates the hash; outside a batch raises the change event, inside one defers it to
  // the outermost EndUpdate.
  virtual void Changed();

  // Holds the set's lock for a scope.
  class THold {
   public:
    explicit THold(const TkvDeviceProps& Props) : FProps(Props) { FProps.FLock.Enter(); }
    ~THold() { FProps.FLock.Leave(); }
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;

   private:
    const TkvDeviceProps& FProps;
  };

  // A copy of Field taken under the set's lock.
  template <typename T>
  T ReadField(const T& Field) const {
    THold Hold(*this);
    return Field;
  }

  // Stores Value in Field and calls Changed when it differs, inside a batch.
  template <typename T>
  void SetField(T& Field, const T& Value) {
    BeginUpdate();
    if (Field != Value) {
      Field = Value;
      Changed();
    }
    EndUpdate();
  }

  // Folds the Bytes low bytes of Value, least significant first, into an FNV-1a hash.
  static void HashLE(uint64_t Value, int32_t Bytes, uint32_t& Hash);

  // FLock guards every field of the set and of its subclasses.
  mutable TCriticalSection FLock;

 private:
  // Copies Src with both locks held, taken through the group lock.
  void AssignLocked(TkvDeviceProps* Src, bool RaiseChange);
  void TryLockGroup(TkvDeviceProps* Src);

  uint32_t FHash = 0;
  bool FHashValid = false;
  int32_t FUpdating = 0;
  bool FWantChange = false;
  TNotifyEvent FOnChange;

 protected:
  int32_t FConnectionID = 0;
};

// The lock under which two sets' locks are taken together.
TCriticalSection& DevicePropsGroupLock();
