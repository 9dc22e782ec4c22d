// The busy cursor from construction until destruction: the cursor shown before is restored on
// every way out (through the process's cursor service, KV.Globals.h's SwapCursor).
#pragma once

#include "KV.Globals.h"

class TkvBusyCursor {
 public:
  TkvBusyCursor() : FSaved(SwapCursor(crHourGlass)) {}
  ~TkvBusyCursor() { SwapCursor(FSaved); }
  TkvBusyCursor(const TkvBusyCursor&) = delete;
  TkvBusyCursor& operator=(const TkvBusyCursor&) = delete;

 private:
  TCursor FSaved;
};
