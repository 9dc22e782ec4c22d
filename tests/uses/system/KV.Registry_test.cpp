/*
 * Checks default handling in TkvRegistry and the functions that describe the operating system and
 * host. The registry tests work on a store file, which the fixture removes around each test so
 * that no value carries over. The version and architecture rules are checked with given numbers
 * and names first, then on the running machine.
 */
#include "KV.Registry.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>
#include <cstdio>
#include <string>

namespace {

class KVRegistry : public ::testing::Test {
 protected:
  void SetUp() override { std::remove(UTF16ToUTF8(TRegistry::StoreFileName()).c_str()); }
  void TearDown() override { std::remove(UTF16ToUTF8(TRegistry::StoreFileName()).c_str()); }
};

TEST_F(KVRegistry, DefaultsOnlyForMissingValues) {
  TkvRegistry Reg;
  Reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(Reg.OpenKey(u"Software\\Korvane\\Defaults", true));
  EXPECT_EQ(Reg.ReadInteger(u"N", 5), 5);
  EXPECT_TRUE(Reg.ReadBool(u"B", true));
  EXPECT_EQ(Reg.ReadString(u"S", u"dflt"), u"dflt");
  EXPECT_EQ(Reg.ReadCurrency(u"C", Currency::FromScaled(15000)), Currency::FromScaled(15000));

  // False, an empty string and a negative amount are real values and must not be taken for missing
  // ones.
  Reg.WriteInteger(u"N", 7);
  Reg.WriteBool(u"B", false);
  Reg.WriteString(u"S", u"");
  Reg.WriteCurrency(u"C", Currency::FromScaled(-1));
  EXPECT_EQ(Reg.ReadInteger(u"N", 5), 7);
  EXPECT_FALSE(Reg.ReadBool(u"B", true));
  EXPECT_EQ(Reg.ReadString(u"S", u"dflt"), u"");
  EXPECT_EQ(Reg.ReadCurrency(u"C", Currency::FromScaled(15000)), Currency::FromScaled(-1));

  // A present value of the wrong type raises even with a default.
  EXPECT_THROW(Reg.ReadInteger(u"S", 5), ERegistryException);
  EXPECT_THROW(Reg.ReadString(u"N", u"x"), ERegistryException);
}

TEST(KVRegistryOSVersion, CodesByVersionNumber) {
  struct TCase {
    uint32_t Major, Minor, Build;
    uint8_t Code;
  };
  // Within 10.0 the build decides: 21999 gives 7 and 22000 gives 8. For 10.1 even build 0 gives 8.
  // Combinations without a code give 0.
  const TCase Cases[] = {
      {4, 10, 0, 1},     {4, 0, 0, 0},      {5, 0, 0, 2},      {5, 1, 0, 3},  {5, 2, 0, 3},  {5, 3, 0, 0},
      {6, 0, 0, 4},      {6, 1, 0, 5},      {6, 2, 0, 6},      {6, 3, 0, 6},  {6, 4, 0, 0},  {10, 0, 19045, 7},
      {10, 0, 21999, 7}, {10, 0, 22000, 8}, {10, 0, 22621, 8}, {10, 1, 0, 8}, {11, 0, 0, 0}, {3, 51, 0, 0},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(OSVersionCodeFor(C.Major, C.Minor, C.Build), C.Code) << C.Major << "." << C.Minor << "." << C.Build;
}

TEST(KVRegistryOSVersion, LinuxIsNoWindowsVersion) {
  EXPECT_EQ(OSVersionCode(), 0);
  EXPECT_TRUE(IsOSVersion(0));
  EXPECT_FALSE(IsOSVersion(7));
  // Bit n of the mask stands for code n: 0x30 selects codes 4 and 5, and 0x01 selects code 0, the
  // one reported here.
  EXPECT_FALSE(IsOSVersionIn(0));
  EXPECT_FALSE(IsOSVersionIn(0x30));
  EXPECT_TRUE(IsOSVersionIn(0x01));
}

TEST(KVRegistryOSVersion, BitsByArchitecture) {
  EXPECT_EQ(OSBitsForMachine(u"x86_64"), 64);
  EXPECT_EQ(OSBitsForMachine(u"aarch64"), 32);
  EXPECT_EQ(OSBitsForMachine(u"i686"), 32);
  // This machine, as the kernel names it.
  struct utsname Name {};
  ASSERT_EQ(uname(&Name), 0);
  // The expectation follows the machine name, not the pointer size, because aarch64 counts as 32
  // above.
  EXPECT_EQ(OSBits(), std::string(Name.machine) == "x86_64" ? 64 : 32) << Name.machine;
}

}  // namespace

namespace {
TEST(KVRegistrySystem, ComputerNameIsTheHostName) {
  char Name[300] = {};
  // The last byte is held back and stays zero, so the name is terminated even if it was cut.
  ASSERT_EQ(gethostname(Name, sizeof Name - 1), 0);
  EXPECT_EQ(GetComputerNameStr(), UTF8ToUTF16(Name));
}
}  // namespace
