// The window that hosts a show controller's output, as the controller and the text editing
// of its elements see it: the cursor reset and the conversions between the window's own
// points and desktop points. The presentation window implements it.
#pragma once

#include "System.Types.h"
#include "System.h"

class IkvPresWinResponder : public virtual IInterface {
 public:
  // Shows the cursor that belongs to the point under the mouse again (after a drag or an
  // edit changed it).
  virtual void ResetCursor() = 0;
  // A point of the window's client area in desktop coordinates.
  virtual TPointF ClientToScreen(const TPointF& Point) = 0;
  // A desktop point in the window's client coordinates.
  virtual TPointF ScreenToClient(const TPointF& Point) = 0;
};
