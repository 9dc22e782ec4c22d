/*
 * Checks how display numbers, indices and device ids map onto each other, against a fake platform
 * whose display list the tests edit directly. TkvMonitors is called through static functions that
 * take no display list, yet their results follow each edit, so nothing may be remembered between
 * calls. The last test needs no displays and only maps desktop names to command lines.
 */
#include "KV.Monitors.h"

#include <gtest/gtest.h>

#include "FMX.Platform.Fakes.h"

namespace {

// gtest builds a new fixture object for each test, so displays added or reordered in one test do
// not carry over to the next.
class KvMonitors : public ::testing::Test {
 protected:
  // A display at X of 1920 × 1080 with its connector and EDID facts.
  void Add(float X, const String& Name, const String& Maker, const String& Serial) {
    Platform.Displays->AddDisplay(TRectF(X, 0, X + 1920, 1080), 1);
    // Must be a reference: a copy would leave the stored display without its name, maker and
    // serial number.
    TDisplay& D = Platform.Displays->Displays.back();
    D.Name = Name;
    D.Manufacturer = Maker;
    D.SerialNumber = Serial;
  }
  TFakePlatform Platform;
};

TEST_F(KvMonitors, OutputMonitorNumbersOnTwoDisplaysAndOnOne) {
  Add(0, u"DP-1", u"DEL", u"111");
  Add(1920, u"HDMI-1", u"SAM", u"222");
  struct TCase {
    int32_t OutputMonitor, Index;
  };
  // Positive numbers count from one, so 2 gives index 1, and 3 is past the two displays and gives
  // -1. Zero asks for the first display that is not primary, here index 1. Negative numbers find
  // nothing.
  for (const TCase& C : {TCase{0, 1}, {1, 0}, {2, 1}, {3, -1}, {-1, -1}, {-5, -1}})
    EXPECT_EQ(TkvMonitors::OutputMonitorToIndex(C.OutputMonitor), C.Index) << C.OutputMonitor;
  // The first display that is not primary, whichever index the primary one has.
  Platform.Displays->Displays[0].Primary = false;
  Platform.Displays->Displays[1].Primary = true;
  EXPECT_EQ(TkvMonitors::OutputMonitorToIndex(0), 0);
  EXPECT_EQ(TkvMonitors::PrimaryIndex(), 1);
  EXPECT_EQ(TkvMonitors::PrimaryDisplay().Bounds.Left, 1920);

  // With a single display that is primary, 0 has no other display to pick and gives -1, while 1
  // still gives index 0.
  Platform.Displays->Displays.pop_back();
  Platform.Displays->Displays[0].Primary = true;
  EXPECT_EQ(TkvMonitors::OutputMonitorToIndex(0), -1);
  EXPECT_EQ(TkvMonitors::OutputMonitorToIndex(1), 0);
  EXPECT_EQ(TkvMonitors::OutputMonitorToIndex(2), -1);
}

TEST_F(KvMonitors, DeviceIdsNameTheMonitorWhateverItsIndex) {
  Add(0, u"DP-1", u"DEL", u"111");
  Add(1920, u"HDMI-1", u"SAM", u"222");
  EXPECT_EQ(TkvMonitors::DeviceIDAt(1), u"HDMI-1/SAM/222");
  EXPECT_EQ(TkvMonitors::DeviceIDToIndex(u"HDMI-1/SAM/222"), 1);
  EXPECT_EQ(TkvMonitors::DeviceIDToIndex(u"hdmi-1/SAM/222"), -1) << "case counts";
  EXPECT_EQ(TkvMonitors::DeviceIDToIndex(u"\\\\?\\DISPLAY#DEL4075#5&1234"), -1);
  EXPECT_EQ(TkvMonitors::DeviceIDAt(2), u"");
  // Renumbered: the same monitor, another index.
  std::swap(Platform.Displays->Displays[0], Platform.Displays->Displays[1]);
  EXPECT_EQ(TkvMonitors::DeviceIDToIndex(u"HDMI-1/SAM/222"), 0);

  // The number stored is the index plus one. The swap moved the DP display to index 1, so its
  // settings carry 2.
  const TkvOutputMonitorSettings S = TkvMonitors::IndexToMonitorSettings(1);
  EXPECT_EQ(S.OutputMonitor, 2);
  EXPECT_TRUE(S.PrimaryValid);
  EXPECT_TRUE(S.Primary) << "the DP display, primary, is now second";
  EXPECT_EQ(S.DeviceID, u"DP-1/DEL/111");
  // An index without a display still gets its number, 5 becoming 6; only the empty DeviceID shows
  // that no display was found.
  const TkvOutputMonitorSettings Beyond = TkvMonitors::IndexToMonitorSettings(5);
  EXPECT_EQ(Beyond.OutputMonitor, 6);
  EXPECT_TRUE(Beyond.PrimaryValid);
  EXPECT_EQ(Beyond.DeviceID, u"");

  // A display that tells nothing has no id, and a long one is cut at 128 characters.
  TDisplay Blank;
  EXPECT_EQ(TkvMonitors::DeviceIDOf(Blank), u"");
  // Longer than the limit by itself, so the cut shows wherever the serial number stands in the id.
  Blank.SerialNumber = String(200, u'9');
  EXPECT_EQ(TkvMonitors::DeviceIDOf(Blank).size(), 128u);
}

TEST_F(KvMonitors, TheDisplaySettingsOfEachDesktop) {
  struct TCase {
    const char16_t* Desktop;
    std::vector<String> Command;
  };
  // A colon-separated list is matched by one of its entries, as in ubuntu:GNOME. An empty or
  // unknown desktop gives an empty command.
  for (const TCase& C : std::vector<TCase>{{u"GNOME", {u"gnome-control-center", u"display"}},
                                           {u"ubuntu:GNOME", {u"gnome-control-center", u"display"}},
                                           {u"KDE", {u"systemsettings", u"kcm_kscreen"}},
                                           {u"xfce", {u"xfce4-display-settings"}},
                                           {u"X-Cinnamon", {u"cinnamon-settings", u"display"}},
                                           {u"LXQt", {u"lxqt-config-monitor"}},
                                           {u"", {}},
                                           {u"sway", {}}})
    EXPECT_EQ(TkvMonitors::DisplaySettingsCommand(C.Desktop), C.Command) << UTF16ToUTF8(C.Desktop);
}

}  // namespace
