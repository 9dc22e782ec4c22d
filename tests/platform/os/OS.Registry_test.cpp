/*
 * Checks the registry store, which TRegistry keeps as a text file, through typed round trips,
 * error messages, deletion, injected write faults and concurrent processes. The tests share one
 * store path, and the fixture removes that file around each of them, so no keys carry over. Most
 * go through the class alone; the round trip and fault tests also look at the file's bytes. A key
 * is opened before its values are read or written, and the flag given to OpenKey decides whether a
 * missing key is created.
 */
#include "OS.Registry.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "AtomicWriteFaultLoop.h"
#include "OS.KnownFolders.h"
#include "System.IOUtils.h"
#include "TestRoot.h"

namespace {

class OSRegistry : public ::testing::Test {
 protected:
  // The result of remove is ignored, since the store need not exist yet.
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
  // The failed opens must not leave even an empty store behind.
  EXPECT_FALSE(FileExists(TRegistry::StoreFileName()));
}

TEST_F(OSRegistry, TypedValuesRoundTripThroughTheFile) {
  {
    TRegistry Reg;
    Reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(Reg.OpenKey(u"\\Software\\Korvane\\Test", true));
    // Outer blanks, quotes, backslashes and a line break would be lost or split the entry if
    // written raw into a file of lines.
    Reg.WriteString(u"Path", u"  C:\\Program Files\\\"x\"\r\nnext  ");
    Reg.WriteExpandString(u"Expand", u"%SystemRoot%");
    Reg.WriteInteger(u"Count", -2);
    Reg.WriteBool(u"On", true);
    Reg.WriteCurrency(u"Price", Currency::FromScaled(123456789));
    Reg.WriteBinaryData(u"Blob", {0x00, 0xFF, 0x10});
  }
  // The writer is gone by now, so neither this check nor the second TRegistry leans on its state.
  const std::string Text = lmrtest::ReadFileBytes(UTF16ToUTF8(TRegistry::StoreFileName()));
  EXPECT_NE(Text.find("[HKEY_LOCAL_MACHINE\\Software\\Korvane\\Test]"), std::string::npos) << Text;
  // -2 is stored as its 32-bit two's complement, 2^32 - 2 = 0xfffffffe, and has to come back
  // signed.
  EXPECT_NE(Text.find("Count=dword:fffffffe"), std::string::npos) << Text;
  EXPECT_NE(Text.find("Blob=hex:00,ff,10"), std::string::npos) << Text;

  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // The path also has forward slashes, no leading separator and a trailing one, yet names the same
  // key.
  ASSERT_TRUE(Reg.OpenKeyReadOnly(u"software/korvane/TEST/"));  // names compare without case
  EXPECT_EQ(Reg.ReadString(u"Path"), u"  C:\\Program Files\\\"x\"\r\nnext  ");
  EXPECT_EQ(Reg.ReadString(u"Expand"), u"%SystemRoot%");
  EXPECT_EQ(Reg.GetDataType(u"Expand"), rdExpandString);
  EXPECT_EQ(Reg.ReadInteger(u"count"), -2);
  EXPECT_TRUE(Reg.ReadBool(u"On"));
  EXPECT_EQ(Reg.ReadCurrency(u"Price"), Currency::FromScaled(123456789));
  EXPECT_EQ(Reg.ReadBinaryData(u"Blob"), (std::vector<uint8_t>{0x00, 0xFF, 0x10}));
  EXPECT_TRUE(Reg.KeyExists(u"\\Software\\Korvane"));               // a parent of a key exists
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
  // S holds the text "5", which would parse as a number; the read must raise all the same, so
  // stored types are not converted.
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
      // This records a failure without throwing ERegistryException, so the handler below cannot
      // swallow it.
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
  // A second delete answers false and does not raise.
  EXPECT_FALSE(Reg.DeleteValue(u"X"));
  Reg.CloseKey();
  // The key outlives its last value; deleting its parent then takes it along.
  EXPECT_TRUE(Reg.KeyExists(u"Software\\A\\B"));
  EXPECT_TRUE(Reg.DeleteKey(u"Software\\A"));
  EXPECT_FALSE(Reg.KeyExists(u"Software\\A\\B"));
}

void WriteCount(int32_t Value) {
  TRegistry Reg;
  ASSERT_TRUE(Reg.OpenKey(u"Software\\Korvane\\Faults", true));
  Reg.WriteInteger(u"Count", Value);
  // A second value beside Count shows whether a change to one keeps the other.
  Reg.WriteString(u"Other", u"kept");
}

// A change that fails at any step of the rewrite leaves the old store (the store does not
// retry), raises, and leaves neither a temporary file nor the lock file behind.
TEST_F(OSRegistry, AFailedChangeLeavesTheOldStore) {
  const std::string Store = UTF16ToUTF8(TRegistry::StoreFileName());
  const std::string Folder = Store.substr(0, Store.rfind('/'));
  WriteCount(1);
  const std::string Old = lmrtest::ReadFileBytes(Store);
  // Writing the same two values again has to give the same bytes, as the check compares the whole
  // file with Old.
  lmrtest::RunAtomicWriteFaultLoop(
      Folder, [] { WriteCount(1); },
      [] {
        TRegistry Reg;
        // Opening without creating leaves the write to Count as the one change under test.
        if (!Reg.OpenKey(u"Software\\Korvane\\Faults", false)) throw ERegistryException(u"key missing");
        Reg.WriteInteger(u"Count", 2);
      },
      [&](const lmrtest::TFaultRun& Run) {
        EXPECT_TRUE(Run.Threw);
        EXPECT_TRUE(lmrtest::ReadFileBytes(Store) == Old) << "not the old store";
        EXPECT_NE(access((Folder + "/.Registry.ini.lck").c_str(), F_OK), 0) << "the lock file stayed behind";
      });
  // The next change goes through.
  TRegistry Reg;
  ASSERT_TRUE(Reg.OpenKey(u"Software\\Korvane\\Faults", false));
  Reg.WriteInteger(u"Count", 3);
  EXPECT_EQ(Reg.ReadInteger(u"Count"), 3);
  EXPECT_EQ(Reg.ReadString(u"Other"), u"kept");
}

// Processes changing different values of the store at the same time keep each other's
// values: each change holds the lock from its read to its rewrite.
TEST_F(OSRegistry, ConcurrentProcessesKeepEachOthersValues) {
  constexpr int kWriters = 6, kRounds = 20;
  std::vector<pid_t> Children;
  for (int W = 0; W < kWriters; ++W) {
    const pid_t Pid = fork();
    if (Pid == 0) {
      int Rc = 0;
      try {
        TRegistry Reg;
        if (!Reg.OpenKey(u"Software\\Korvane\\Shared", true)) Rc = 2;
        // The last round writes 20, the value the parent expects; a failed open skips the loop.
        for (int32_t I = 1; I <= kRounds && Rc == 0; ++I) Reg.WriteInteger(u"Writer" + IntToStr(W), I);
      } catch (...) {
        // An exception must not leave this block, or the child would unwind into the test runner
        // as a second copy of it.
        Rc = 1;
      }
      // _exit ends the child without the exit handlers and stream buffers inherited from the
      // parent.
      _exit(Rc);
    }
    Children.push_back(Pid);
  }
  for (pid_t Pid : Children) {
    int Status = 0;
    ASSERT_EQ(waitpid(Pid, &Status, 0), Pid);
    // A child killed by a signal has no exit status, so WIFEXITED is asked first.
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  }
  TRegistry Reg(KEY_READ);
  ASSERT_TRUE(Reg.OpenKeyReadOnly(u"Software\\Korvane\\Shared"));
  // If a writer rewrote the store from a copy read before another's round 20, that other value
  // would end at 19.
  for (int W = 0; W < kWriters; ++W) EXPECT_EQ(Reg.ReadInteger(u"Writer" + IntToStr(W)), kRounds) << W;
}

}  // namespace
