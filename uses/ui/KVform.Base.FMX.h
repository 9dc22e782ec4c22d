// TForm_Base: the form the program's dialogs and windows derive from, a TkvForm with its
// own (empty) form stream, so that derived forms' streams inherit from it.
//
// Main thread only.
#pragma once

#include "KV.Forms.FMX.h"

class TForm_Base : public TkvForm {
 public:
  using TkvForm::TkvForm;
};

// Registers TForm_Base with the class registry and its stream, once.
void RegisterKVformBaseClasses();
