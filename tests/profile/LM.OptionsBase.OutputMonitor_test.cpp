// An output's stored display follows its monitor when the display numbering changes.
#include "LM.OptionsBase.h"

#include <gtest/gtest.h>

#include "FMX.Platform.Fakes.h"

namespace {

// Three displays stand side by side and are numbered from 1 in the order they are added. The tests
// expect display 1 to count as the primary one.
class LMOutputMonitor : public ::testing::Test {
 protected:
  void SetUp() override {
    Add(0, u"DP-1", u"111");
    Add(1920, u"HDMI-1", u"222");
    Add(3840, u"DP-2", u"333");
  }
  // Name, manufacturer and serial number together form the device id the tests look for, such as
  // "HDMI-1/DEL/222".
  void Add(float X, const String& Name, const String& Serial) {
    Platform.Displays->AddDisplay(TRectF(X, 0, X + 1920, 1080), 1);
    Platform.Displays->Displays.back().Name = Name;
    Platform.Displays->Displays.back().Manufacturer = u"DEL";
    Platform.Displays->Displays.back().SerialNumber = Serial;
  }
  // Stored "Live_" keys: the number, then primary and device id when given.
  TkvPropertySet& Stored(int32_t Number, int Primary, const String& DeviceID) {
    // Each call starts from a new set, so keys left out are really absent. The returned reference
    // is valid only until the next call.
    Settings = std::make_unique<TkvPropertySet>();
    Settings->SetPropertyValue(u"Live_Monitor_Num", dtInt, Number);
    if (Primary >= 0) Settings->SetPropertyValue(u"Live_Primary", dtBoolean, Primary == 1);
    if (!DeviceID.empty()) Settings->SetPropertyValue(u"Live_DeviceID", dtStr, DeviceID);
    return *Settings;
  }
  TFakePlatform Platform;
  std::unique_ptr<TkvPropertySet> Settings;
};

// Order of precedence: 0 and -1 are kept before anything else is looked at, then a set primary
// flag wins over the device id, then a matching id wins over the number. In the third case the id
// alone would give 2, but the flag gives 1.
TEST_F(LMOutputMonitor, AStoredNumberFollowsItsDeviceIdOrThePrimaryFlag) {
  struct TCase {
    const char* What;
    int32_t Number;
    int Primary;  // -1: not stored
    const char16_t* DeviceID;
    int32_t Expected;
  };
  // The displays were renumbered: HDMI-1, stored as display 3, is now display 2.
  for (const TCase& C : std::vector<TCase>{{"device id found", 3, 0, u"HDMI-1/DEL/222", 2},
                                           {"device id gone: the number stays", 3, 0, u"VGA-1/XYZ/9", 3},
                                           {"was primary: the primary display", 3, 1, u"HDMI-1/DEL/222", 1},
                                           {"no primary key: the device id", 1, -1, u"DP-2/DEL/333", 3},
                                           {"a Windows device id never matches", 2, 0, u"\\\\?\\DISPLAY#DEL4075", 2},
                                           {"0 is kept", 0, 1, u"DP-2/DEL/333", 0},
                                           {"-1 is kept", -1, 0, u"DP-2/DEL/333", -1}}) {
    const TkvOutputMonitorSettings S =
        ReadOutputMonitorSettings(Stored(C.Number, C.Primary, C.DeviceID), u"Live_", u"Monitor_Num", 7);
    EXPECT_EQ(S.OutputMonitor, C.Expected) << C.What;
    EXPECT_EQ(S.PrimaryValid, C.Primary >= 0) << C.What;
    // The stored id comes back as it was read, even when it matched no display or the number was
    // changed.
    EXPECT_EQ(S.DeviceID, C.DeviceID) << C.What;
  }
  TkvPropertySet Empty;
  // With no keys at all, the caller's default number is returned.
  const TkvOutputMonitorSettings D = ReadOutputMonitorSettings(Empty, u"Live_", u"Monitor_Num", 2);
  EXPECT_EQ(D.OutputMonitor, 2);
  EXPECT_FALSE(D.PrimaryValid);
  EXPECT_FALSE(D.Primary);
  EXPECT_EQ(D.DeviceID, u"");
}

TEST_F(LMOutputMonitor, TheRecordToStoreForANumber) {
  const TkvOutputMonitorSettings Two = OutputMonitorToSettings(2);
  EXPECT_EQ(Two.OutputMonitor, 2);
  EXPECT_TRUE(Two.PrimaryValid);
  EXPECT_FALSE(Two.Primary);
  EXPECT_EQ(Two.DeviceID, u"HDMI-1/DEL/222");
  // A number beyond the displays falls back to the first non-primary display.
  const TkvOutputMonitorSettings Nine = OutputMonitorToSettings(9);
  EXPECT_EQ(Nine.OutputMonitor, 2);
  EXPECT_EQ(Nine.DeviceID, u"HDMI-1/DEL/222");
  // These numbers name no display, so no primary flag or id is recorded with them.
  for (int32_t N : {0, -1}) {
    const TkvOutputMonitorSettings S = OutputMonitorToSettings(N);
    EXPECT_EQ(S.OutputMonitor, N);
    EXPECT_FALSE(S.PrimaryValid);
    EXPECT_EQ(S.DeviceID, u"");
  }
  // One display: no non-primary one to fall back to.
  Platform.Displays->Displays.resize(1);
  // With only display 1 left, 3 is out of range and becomes 0, while 1 is still found and reported
  // as primary.
  const TkvOutputMonitorSettings None = OutputMonitorToSettings(3);
  EXPECT_EQ(None.OutputMonitor, 0);
  EXPECT_FALSE(None.PrimaryValid);
  const TkvOutputMonitorSettings One = OutputMonitorToSettings(1);
  EXPECT_EQ(One.OutputMonitor, 1);
  EXPECT_TRUE(One.Primary);
}

}  // namespace
