#include "KV.Monitors.h"

#include <cstdlib>

#include "FMX.Forms.h"
#include "KV.FileUtils.h"
#include "System.SysUtils.h"

int32_t TkvMonitors::OutputMonitorToIndex(int32_t OutputMonitor) {
  if (OutputMonitor == -1) return -1;
  TScreen* S = Screen();
  const int32_t N = S->DisplayCount();
  for (int32_t I = 0; I < N; ++I) {
    const TDisplay D = S->Displays(I);
    if (OutputMonitor == 0 && !D.Primary) return I;
    if (OutputMonitor == I + 1) return I;
  }
  return -1;
}

String TkvMonitors::DeviceIDOf(const TDisplay& Display) {
  if (Display.Name.empty() && Display.Manufacturer.empty() && Display.SerialNumber.empty()) return String();
  String Id = Display.Name + u"/" + Display.Manufacturer + u"/" + Display.SerialNumber;
  if (Id.size() > 128) Id.resize(128);
  return Id;
}

String TkvMonitors::DeviceIDAt(int32_t Index) {
  TScreen* S = Screen();
  if (Index < 0 || Index >= S->DisplayCount()) return String();
  return DeviceIDOf(S->Displays(Index));
}

int32_t TkvMonitors::DeviceIDToIndex(const String& DeviceID) {
  TScreen* S = Screen();
  const int32_t N = S->DisplayCount();
  for (int32_t I = 0; I < N; ++I)
    if (DeviceIDOf(S->Displays(I)) == DeviceID) return I;
  return -1;
}

TkvOutputMonitorSettings TkvMonitors::IndexToMonitorSettings(int32_t Index) {
  TkvOutputMonitorSettings R;
  R.OutputMonitor = Index + 1;
  R.PrimaryValid = true;
  TScreen* S = Screen();
  if (Index >= 0 && Index < S->DisplayCount()) {
    const TDisplay D = S->Displays(Index);
    R.Primary = D.Primary;
    R.DeviceID = DeviceIDOf(D);
  }
  return R;
}

int32_t TkvMonitors::PrimaryIndex() {
  TScreen* S = Screen();
  const int32_t N = S->DisplayCount();
  for (int32_t I = 0; I < N; ++I)
    if (S->Displays(I).Primary) return I;
  return 0;
}

TDisplay TkvMonitors::PrimaryDisplay() { return Screen()->Displays(PrimaryIndex()); }

std::vector<String> TkvMonitors::DisplaySettingsCommand(const String& CurrentDesktop) {
  struct TDesktop {
    const char16_t* Name;
    std::vector<String> Command;
  };
  static const std::vector<TDesktop> Known = {
      {u"GNOME", {u"gnome-control-center", u"display"}}, {u"UNITY", {u"gnome-control-center", u"display"}},
      {u"KDE", {u"systemsettings", u"kcm_kscreen"}},     {u"XFCE", {u"xfce4-display-settings"}},
      {u"MATE", {u"mate-display-properties"}},           {u"X-CINNAMON", {u"cinnamon-settings", u"display"}},
      {u"CINNAMON", {u"cinnamon-settings", u"display"}}, {u"LXQT", {u"lxqt-config-monitor"}},
  };
  String Rest = CurrentDesktop;
  while (!Rest.empty()) {
    const size_t Colon = Rest.find(u':');
    const String Part = UpperCase(Trim(Rest.substr(0, Colon)));
    Rest = Colon == String::npos ? String() : Rest.substr(Colon + 1);
    for (const TDesktop& D : Known)
      if (Part == D.Name) return D.Command;
  }
  return {};
}

void TkvMonitors::OpenDisplaySettings() {
  const char* Desktop = std::getenv("XDG_CURRENT_DESKTOP");
  const std::vector<String> Command = DisplaySettingsCommand(Desktop ? UTF8ToUTF16(Desktop) : String());
  if (!Command.empty()) RunCommand(Command, String());
}
