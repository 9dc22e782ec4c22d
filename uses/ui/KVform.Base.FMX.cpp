/*
 * Registers the base form class after the streams and form classes it builds on.
 */
#include "KVform.Base.FMX.h"

#include "LmrStreams_uses.h"
#include "System.Classes.h"

void RegisterKVformBaseClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  LmrRegisterStreams_uses();
  RegisterKVFormsClasses();
  RegisterClass<TForm_Base>(u"TForm_Base");
}
