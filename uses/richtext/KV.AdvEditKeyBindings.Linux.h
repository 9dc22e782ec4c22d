// The editor's key table: a key (the class library's key codes, which are the Windows
// virtual-key numbers) with its shift state becomes one operation of a key-binding
// responder. Keys come from the class library's key events, so the table runs the same
// under any host.
//
// Rules, the first that matches wins: Alt held, with anything else, is never handled;
// Ctrl+Shift handles only End, Home, Left, Up, Right and Down (it never falls through to the
// Ctrl column); then the Ctrl column, the Shift column, the plain column. Mouse-button and
// double-click bits of the shift state are ignored.
#pragma once

#include <cstdint>

#include "KV.AdvEditKeyBindingResponderIntf.h"
#include "System.Types.h"

// Calls the operation bound to Key with Shift on Responder; false (and no call) when the
// key is not bound in that column.
bool KeyBinding(IaeKeyBindingResponder& Responder, uint16_t Key, TShiftState Shift);
