// Scope guards the loader's modules share: an object's update batch, a presentation's load
// batch, a transaction level that is rolled back unless committed, and two show controllers
// held through the pair lock. Private to storage/.
#pragma once

#include <cstdint>
#include <exception>

#include "KV.SQLBase.h"
#include "LM.Presentations.h"
#include "LM.ShowControllerBase.h"

namespace loaderscopes {

// BeginUpdate / EndUpdate of one object, also when the body fails.
template <typename T>
class TUpdateScope {
 public:
  explicit TUpdateScope(T* Object) : FObject(Object) { FObject->BeginUpdate(); }
  ~TUpdateScope() {
    try {
      FObject->EndUpdate();
    } catch (const std::exception&) {
      // An announcement that fails on the way out does not hide the body's own outcome.
    }
  }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;

 private:
  T* FObject;
};

// BeginLoad / EndLoad of a presentation, also when the body fails.
class TLoadScope {
 public:
  explicit TLoadScope(TkvPresentation* P) : FPresentation(P) { FPresentation->BeginLoad(); }
  ~TLoadScope() {
    try {
      FPresentation->EndLoad();
    } catch (const std::exception&) {
      // The load's announcements failed; the presentation counts as loaded all the same.
    }
  }
  TLoadScope(const TLoadScope&) = delete;
  TLoadScope& operator=(const TLoadScope&) = delete;

 private:
  TkvPresentation* FPresentation;
};

// A transaction level that is rolled back unless committed.
class TTransaction {
 public:
  explicit TTransaction(TkvSQLBase& DB, int32_t AutoCommitCount = 0) : FDB(DB) {
    FDB.BeginTransactionImmediate(AutoCommitCount);
  }
  ~TTransaction() {
    if (!FOpen) return;
    try {
      FDB.Rollback();
    } catch (...) {
      // The engine ended the transaction itself; the failure that got here passes on.
    }
  }
  void Commit() {
    FDB.Commit();
    FOpen = false;
  }
  TTransaction(const TTransaction&) = delete;
  TTransaction& operator=(const TTransaction&) = delete;

 private:
  TkvSQLBase& FDB;
  bool FOpen = true;
};

// Two controllers held through the pair lock for a scope (either may be nil).
class TPairLock {
 public:
  TPairLock(TkvShowControllerBase* First, TkvShowControllerBase* Second) : FPair(LockShowControllers(First, Second)) {}
  ~TPairLock() { UnLockShowControllers(FPair); }
  TPairLock(const TPairLock&) = delete;
  TPairLock& operator=(const TPairLock&) = delete;

 private:
  TkvShowControllerPair FPair;
};

}  // namespace loaderscopes
