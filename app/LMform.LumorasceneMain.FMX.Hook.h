// The main window's view of the process-wide key and mouse hooks: each hook message as a
// plain event record, so that the window's files need not include the hook's declarations
// (whose event kinds share their names with the slide elements' types). Main thread.
#pragma once

#include <cstdint>
#include <functional>

#include "System.Types.h"

class TCommonCustomForm;

struct TMainHookEvent {
  enum TKind : uint8_t { hkKeyDown, hkKeyUp, hkMouseDown, hkMouseUp, hkMouseMove, hkMouseOther, hkDockIconClick };
  TKind Kind = hkMouseOther;
  TCommonCustomForm* Form = nullptr;
  uint16_t Key = 0;
  char16_t KeyChar = 0;
  TShiftState Shift;
  // Set by the listener: the message goes no further.
  bool Handled = false;
};

// Subscriptions of Listener to the key hook and to the mouse hook; each id is given back to
// its own unsubscription.
int32_t SubscribeMainHookKeys(std::function<void(TMainHookEvent&)> Listener);
void UnsubscribeMainHookKeys(int32_t Id);
int32_t SubscribeMainHookMouse(std::function<void(TMainHookEvent&)> Listener);
void UnsubscribeMainHookMouse(int32_t Id);
// The same for a click on the program's dock icon (hkDockIconClick).
int32_t SubscribeMainHookDockIcon(std::function<void(TMainHookEvent&)> Listener);
void UnsubscribeMainHookDockIcon(int32_t Id);
