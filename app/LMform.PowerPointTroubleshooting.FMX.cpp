/*
 * Supplies the PowerPoint log as the window's text, running a registered detection first when that
 * log is blank.
 */
#include "LMform.PowerPointTroubleshooting.FMX.h"

#include "KV.Globals.h"
#include "KV.LogList.h"
#include "System.SysUtils.h"

namespace {

std::function<void()>& DetectMethod() {
  static std::function<void()> M;
  return M;
}

}  // namespace

void TForm_PowerPointTroubleshooting::RegisterDetectMethod(std::function<void()> Detect) {
  DetectMethod() = std::move(Detect);
}

String TForm_PowerPointTroubleshooting::LogText() {
  String Text = Trim(PowerPointLog().GetText());
  // The text is trimmed first, so a log of only whitespace counts as empty. If detection writes
  // nothing, the next call runs it again.
  if (Text.empty() && DetectMethod()) {
    DetectMethod()();
    Text = Trim(PowerPointLog().GetText());
  }
  return Text;
}

void RegisterLMformPowerPointTroubleshootingClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterLMformTroubleshootingClasses();
  RegisterClass<TForm_PowerPointTroubleshooting>(u"TForm_PowerPointTroubleshooting");
}
