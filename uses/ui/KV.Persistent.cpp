#include "KV.Persistent.h"

void TkvPersistent::BeginUpdate() { ++FLockCount; }

void TkvPersistent::EndUpdate() {
  --FLockCount;
  if (FLockCount < 0) {
    // An unbalanced call must not leave the object locked below zero: every later batch
    // would fire at once and every later EndUpdate raise again.
    FLockCount = 0;
    throw EInvalidOperation(u"LockCount < 0");
  }
  if (FLockCount == 0 && FWantChange) Changed();
}

void TkvPersistent::Changed(TObject* /*Sender*/) { Changed(); }

void TkvPersistent::Changed() {
  if (!FOnChange) return;
  if (FLockCount > 0) {
    FWantChange = true;
    return;
  }
  FWantChange = false;
  FOnChange(this);
}
