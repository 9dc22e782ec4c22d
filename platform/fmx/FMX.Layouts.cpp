#include "FMX.Layouts.h"

#include "System.TypInfo.h"

void RegisterFmxLayoutsClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxControlsClasses();
  Publish<TLayout, TControl>();
  RegisterClass<TLayout>(u"TLayout");
}
