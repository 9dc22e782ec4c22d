// The program's memory stream.
#pragma once

#include "System.Classes.h"

// A memory stream of the program's own class over the run-time library's: SetPointer
// lends it an outside buffer that it reads in place and never frees (TMemoryStream).
class TkvMemoryStream : public TMemoryStream {
 public:
  TkvMemoryStream() = default;
};
