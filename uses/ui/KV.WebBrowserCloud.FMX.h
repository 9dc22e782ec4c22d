// IkvWebBrowserCloud: what the search box asks of the online-content browser it is bound
// to (the browser component implements it).
//   SetSearchText         stores the search text and tells the page;
//   HandleLocatorKeyDown  Page Up, Page Down, Up and Down run the page's navigation
//                         script when the page defines one (true then);
//   HandleLocatorKeyUp    true for those four keys.
// Main thread only.
#pragma once

#include <cstdint>

#include "System.Classes.h"
#include "System.Types.h"

class IkvWebBrowserCloud : public virtual IInterface {
 public:
  virtual void SetSearchText(const String& Value) = 0;
  virtual bool HandleLocatorKeyDown(uint16_t& Key, TShiftState Shift) = 0;
  virtual bool HandleLocatorKeyUp(uint16_t& Key, TShiftState Shift) = 0;
};
