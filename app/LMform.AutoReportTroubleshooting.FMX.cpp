/*
 * Supplies the reporting status lines as the log text of a troubleshooting form, with line breaks
 * between them but none at the end, and registers the base form's classes before its own.
 */
#include "LMform.AutoReportTroubleshooting.FMX.h"

#include "LM.Main.Fronts.h"

String TForm_AutoReportTroubleshooting::LogText() {
  String Text;
  bool First = true;
  for (const String& Line : CloudFront().ReportingStatusLines()) {
    if (!First) Text += u"\r\n";
    First = false;
    Text += Line;
  }
  return Text;
}

void RegisterLMformAutoReportTroubleshootingClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterLMformTroubleshootingClasses();
  RegisterClass<TForm_AutoReportTroubleshooting>(u"TForm_AutoReportTroubleshooting");
}
