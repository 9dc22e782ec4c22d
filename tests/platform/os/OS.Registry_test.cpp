#include "OS.Registry.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "OS.KnownFolders.h"
#include "System.IOUtils.h"
#include "TestRoot.h"

namespace {

class OSRegistry : public ::testing::Test {
 protected:
  void SetUp() override { std::remove(UTF16ToUTF8(TRegistry::StoreFileName()).c_str()); }
  void TearDown() override { std::remove(UTF16ToUTF8(TRegistry::StoreFileName()).c_str()); }
};

TEST_F(OSRegistry, TheStoreLiesInTheComputerSettingsFolder) {
  EXPECT_EQ(TRegistry::StoreFileName(),
            OSKnownFolder(TOSKnownFolder::ComputerData) + u"Korvane/Lumorascene.v8/Settings/Registry.ini");
}

TEST_F(OSRegistry, AFreshStoreHasNoKeysAndReadOnlyOpensDoNotCreateThem) {
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(Reg.OpenKeyReadOnly(u"Software\\Office\\16.0"));
  EXPECT_FALSE(Reg.OpenKey(u"Software\\Office\\16.0", false));
  EXPECT_FALSE(Reg.KeyExists(u"Software"));
  EXPECT_FALSE(FileExists(TRegistry::StoreFileName()));
}

TEST_F(OSRegistry, TypedValuesRoundTripThroughTheFile) {
  {
    TRegistry Reg;
    Reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Reg.OpenKey(u"\\Software\\Korvane\\Test", true));
    Reg.WriteString(u"Path", u"  C:\\Program Files\\\"x\"\r\nnext  ");
    Reg.WriteExpandString(u"Expand", u"%SystemRoot%");
    Reg.WriteInteger(u"Count", -2);
    Reg.WriteBool(u"On", true);
    Reg.WriteCurrency(u"Price", Currency::FromScaled(123456789));
    Reg.WriteBinaryData(u"Blob", {0x00, 0xFF, 0x10});
  }
  const std::string Text = lmrtest::ReadFileBytes(UTF16ToUTF8(TRegistry::StoreFileName()));
  EXPECT_NE(Text.find("[HKEY_LOCAL_MACHINE\\Software\\Korvane\\Test]"), std::string::npos) << Text;
  EXPECT_NE(Text.find("Count=dword:fffffffe"), std::string::npos) << Text;
  EXPECT_NE(Text.find("Blob=hex:00,ff,10"), std::string::npos) << Text;

  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(Reg.OpenKeyReadOnly(u"software/korvane/TEST/"));  // names compare without case
  EXPECT_EQ(Reg.ReadString(u"Path"), u"  C:\\Program Files\\\"x\"\r\nnext  ");
  EXPECT_EQ(Reg.ReadString(u"Expand"), u"%SystemRoot%");
  EXPECT_EQ(Reg.GetDataType(u"Expand"), rdExpandString);
  EXPECT_EQ(Reg.ReadInteger(u"count"), -2);
  EXPECT_TRUE(Reg.ReadBool(u"On"));
  EXPECT_EQ(Reg.ReadCurrency(u"Price"), Currency::FromScaled(123456789));
  EXPECT_EQ(Reg.ReadBinaryData(u"Blob"), (std::vector<uint8_t>{0x00, 0xFF, 0x10}));
  EXPECT_TRUE(Reg.KeyExists(u"\\Software\\Korvane"));  // a parent of a key exists
  EXPECT_THROW(Reg.WriteInteger(u"Count", 1), ERegistryException);  // opened read-only

  // Another root is another tree.
  Reg.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_FALSE(Reg.OpenKeyReadOnly(u"Software\\Korvane\\Test"));
}

TEST_F(OSRegistry, MissingAndMistypedValuesRaise) {
  TRegistry Reg;
  ASSERT_TRUE(Reg.OpenKey(u"Software\\T", true));
  Reg.WriteString(u"S", u"5");
  Reg.WriteInteger(u"I", 5);
  struct TCase {
    const char* What;
    std::function<void()> Read;
    const char16_t* Message;
  };
  const TCase Cases[] = {
      {"missing integer", [&] { Reg.ReadInteger(u"None"); }, u"Failed to get data for 'None'"},
      {"missing string", [&] { Reg.ReadString(u"None"); }, u"Failed to get data for 'None'"},
      {"integer from a string", [&] { Reg.ReadInteger(u"S"); }, u"Invalid data type for 'S'"},
      {"bool from a string", [&] { Reg.ReadBool(u"S"); }, u"Invalid data type for 'S'"},
      {"string from an integer", [&] { Reg.ReadString(u"I"); }, u"Invalid data type for 'I'"},
      {"currency from an integer", [&] { Reg.ReadCurrency(u"I"); }, u"Invalid data type for 'I'"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    try {
      C.Read();
      ADD_FAILURE() << "no exception";
    } catch (const ERegistryException& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
}

TEST_F(OSRegistry, ValuesAndKeysCanBeDeleted) {
  TRegistry Reg;
  ASSERT_TRUE(Reg.OpenKey(u"Software\\A\\B", true));
  Reg.WriteInteger(u"X", 1);
  EXPECT_TRUE(Reg.DeleteValue(u"X"));
  EXPECT_FALSE(Reg.ValueExists(u"X"));
  EXPECT_FALSE(Reg.DeleteValue(u"X"));
  Reg.CloseKey();
  EXPECT_TRUE(Reg.KeyExists(u"Software\\A\\B"));
  EXPECT_TRUE(Reg.DeleteKey(u"Software\\A"));
  EXPECT_FALSE(Reg.KeyExists(u"Software\\A\\B"));
}

}  // namespace
