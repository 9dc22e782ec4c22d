// Scope guards the loader's modules share: an object's update batch, a presentation's load
// batch, a transaction level that is rolled back unless committed, and two show controllers
// held through the pair lock (the last two are the model's own). Private to storage/.
#pragma once

#include <cstdint>
#include <exception>

#include "KV.SQLBase.h"
#include "LM.Presentations.Scopes.h"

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

// A presentation's load batch, and two controllers under the pair lock, for a scope.
using TLoadScope = TkvPresentationLoadScope;
using TPairLock = TkvShowControllerPairScope;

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

}  // namespace loaderscopes
