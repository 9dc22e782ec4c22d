/*
 * Shows the video codec log by overriding LogText alone; registration covers the base window
 * first, then this class.
 */
#include "LMform.VideoCodecTroubleshooting.FMX.h"

#include "KV.Globals.h"
#include "KV.LogList.h"

String TForm_VideoCodecTroubleshooting::LogText() { return VideoCodecLog().GetText(); }

void RegisterLMformVideoCodecTroubleshootingClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterLMformTroubleshootingClasses();
  RegisterClass<TForm_VideoCodecTroubleshooting>(u"TForm_VideoCodecTroubleshooting");
}
