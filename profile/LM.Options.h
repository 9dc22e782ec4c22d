// The process's program settings tree.
#pragma once

#include "LM.OptionsBase.h"

class TlmOptions : public TlmOptionsBase {
 public:
  using TlmOptionsBase::TlmOptionsBase;
};

// The settings tree of GetFileMgr(), built on the first call.
TlmOptions* GetOptions();
// Frees the tree (at shutdown, before the file manager); nothing when none was built.
void FreeOptions();
