// TkvMemo: the class library's multi-line memo in the kit's edit style ("kv.edit.style").
// IsEdit (always true) makes the style selectors give it the states of an edit.
//
// User-interface thread only.
#pragma once

#include "FMX.Memo.h"

class TkvMemo : public TMemo {
 public:
  explicit TkvMemo(TComponent* AOwner);

  bool IsEdit() const noexcept { return FIsEdit; }
  String GetDefaultStyleLookupName() const override { return u"kv.edit.style"; }
  // The class library's memo presentation (the class name would name one of its own).
  String DefinePresentationName() const override;

 private:
  bool FIsEdit = true;
};

// Registers TkvMemo with its published properties, once.
void RegisterKVMemoClasses();
