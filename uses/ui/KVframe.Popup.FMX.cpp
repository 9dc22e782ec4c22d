/*
 * Registers the derivable popup frame once, after its base's classes.
 */
#include "KVframe.Popup.FMX.h"

#include "System.Classes.h"

void RegisterKVframePopupClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVframePopupBaseClasses();
  RegisterClass<TFrame_Popup>(u"TFrame_Popup");
}
