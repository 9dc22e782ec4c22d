// IkvSelectorSearch: what the search box above a library list asks of the list's selector
// (the selector component implements it beside its class library base).
//   SetSearchText   stores the filter text ("*" or "%" alone count as empty) with its
//                   flag (the search box passes 255) and starts a search refresh;
//   ProcessKeyDown  a key typed in the search box, offered to the list first (its
//                   keyboard navigation: pages, home and end, arrows); true when handled;
//   ProcessKeyUp    the key's release; true when handled.
// Main thread only.
#pragma once

#include <cstdint>

#include "System.Classes.h"
#include "System.Types.h"

class IkvSelectorSearch : public virtual IInterface {
 public:
  virtual void SetSearchText(const String& Value, uint8_t Flag) = 0;
  virtual bool ProcessKeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) = 0;
  virtual bool ProcessKeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) = 0;
};
