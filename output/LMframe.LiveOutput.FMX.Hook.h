// The output frame's view of the program's mouse hook. The hook's header is kept out of the
// frame's translation unit: its event kinds share names with the model's element types.
#pragma once

#include <cstdint>
#include <functional>

#include "System.Types.h"

class TCommonCustomForm;

struct TOutputMouseEvent {
  TCommonCustomForm* Form = nullptr;
  // Screen coordinates, logical pixels.
  TPointF ScreenPos;
  // The mouse left the form's window.
  bool Exit = false;
  // A button was pressed or released.
  bool Press = false;
  bool Release = false;
  // Set by a listener: the message is swallowed (the form does not see it).
  bool Handled = false;
};

// Every mouse message of the program's forms, on the main thread; the subscription's id.
int32_t SubscribeOutputMouse(std::function<void(TOutputMouseEvent&)> Listener);
void UnsubscribeOutputMouse(int32_t Id);
