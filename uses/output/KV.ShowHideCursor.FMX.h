// The forms over which the mouse cursor is hidden (process-wide), and the platform cursor
// that follows them: over a form in the list the cursor is none; over any other form a
// cursor that is none becomes the default cursor again. Runs on the class library's cursor
// service (none hides the pointer of the host's windows).
//
// Main thread only.
#pragma once

class TCommonCustomForm;

class TkvShowHideCursor {
 public:
  // WantShow takes Form out of the list; otherwise Form joins it (once).
  static void ShowHide(TCommonCustomForm* Form, bool WantShow);
  // Applies the rule above for Form; nothing without a cursor service.
  static void CheckState(TCommonCustomForm* Form);
  // Form is in the list.
  static bool IsHidden(TCommonCustomForm* Form);
};
