#include "KV.MemIniFile.h"

#include "System.Clock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "KV.FileUtils.h"
#include "TestRoot.h"

namespace {

String S16(const std::string& S) { return UTF8ToUTF16(S); }
using lmrtest::kBOM;

// Restores the test hooks whatever a test does.
class TMemIniFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetIniWriteHookForTesting(nullptr);
    SetIniRetryTickSourceForTesting(nullptr);
  }
  std::string Dir = lmrtest::MakeTempDir("ini");
  std::string Path = Dir + "/Settings";
};

// ---------------------------------------------------------------------------
// Reading dialect
// ---------------------------------------------------------------------------

TEST_F(TMemIniFileTest, ReadsTheDialect) {
  lmrtest::WriteFileBytes(Path, kBOM +
                                    "orphan=before any section\r\n"
                                    "  [ Main ]  \r\n"
                                    "; a comment=no key\r\n"
                                    "\t Name  =  Value with  inner  blanks \t\r\n"
                                    "Empty=\r\n"
                                    "NoEquals\r\n"
                                    "eq=a=b\r\n"
                                    "Dup=first\n"
                                    "dup=second\r"
                                    "[x\r\n"
                                    "[]\r\n"
                                    "Top=1\r\n"
                                    "[main]\r\n"
                                    "Name=from the repeated section\r\n"
                                    "New=ignored too\r\n"
                                    "[Ünï]\r\n"
                                    "Straße=ß\r\n");
  TkvMemIniFile Ini(S16(Path));
  TStringList Sections;
  Ini.ReadSections(Sections);
  ASSERT_EQ(Sections.Count(), 3);
  EXPECT_EQ(Sections[0], u"Main");
  EXPECT_EQ(Sections[1], u"");
  EXPECT_EQ(Sections[2], u"Ünï");

  struct TCase {
    const char16_t* Section;
    const char16_t* Key;
    const char16_t* Expected;  // nullptr: missing
  } Cases[] = {
      {u"Main", u"Name", u"Value with  inner  blanks"},
      {u"MAIN", u"name", u"Value with  inner  blanks"},  // names without case
      {u"Main", u"Empty", u""},
      {u"Main", u"NoEquals", nullptr},
      {u"Main", u"eq", u"a=b"},
      {u"Main", u"Dup", u"first"},
      {u"Main", u"New", nullptr},                   // from the repeated section
      {u"Main", u"; a comment", nullptr},
      {u"Main", u"orphan", nullptr},
      {u"", u"Top", u"1"},
      {u"", u"orphan", nullptr},
      {u"ünï", u"STRASSE", nullptr},                // upper-casing is one to one
      {u"ÜNÏ", u"STRAßE", u"ß"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(String(C.Section) + u"/" + C.Key));
    EXPECT_EQ(Ini.ValueExists(C.Section, C.Key), C.Expected != nullptr);
    EXPECT_EQ(Ini.ReadString(C.Section, C.Key, u"<def>"), C.Expected ? String(C.Expected) : String(u"<def>"));
  }
  TStringList Keys;
  Ini.ReadSection(u"Main", Keys);
  EXPECT_EQ(Keys.CommaText(), u"Name,Empty,eq,Dup,dup");
}

TEST_F(TMemIniFileTest, ReadsHexIntegersAndDefaults) {
  lmrtest::WriteFileBytes(Path, "[S]\r\nA=0x1F\r\nB=0X\r\nC=abc\r\nD=-12\r\nE=$10\r\n");
  TkvMemIniFile Ini(S16(Path));
  EXPECT_EQ(Ini.ReadInteger(u"S", u"A", 7), 31);
  EXPECT_EQ(Ini.ReadInteger(u"S", u"B", 7), 7);
  EXPECT_EQ(Ini.ReadInteger(u"S", u"C", 7), 7);
  EXPECT_EQ(Ini.ReadInteger(u"S", u"D", 7), -12);
  EXPECT_EQ(Ini.ReadInteger(u"S", u"E", 7), 16);
  EXPECT_EQ(Ini.ReadInteger(u"S", u"Missing", 7), 7);
}

TEST_F(TMemIniFileTest, AbsentFileIsEmptyAndWritesBOMAndCRLF) {
  TkvMemIniFile Ini(S16(Path));
  TStringList Sections;
  Ini.ReadSections(Sections);
  EXPECT_EQ(Sections.Count(), 0);
  Ini.WriteString(u"", u"b", u"x");
  Ini.WriteString(u"W", u"Left", u"10");
  Ini.WriteString(u"", u"A", u"1");
  Ini.WriteString(u"", u"b", u"y");  // replaced in place
  Ini.UpdateFile();
  EXPECT_EQ(lmrtest::ReadFileBytes(Path), kBOM + "[]\r\nb=y\r\nA=1\r\n\r\n[W]\r\nLeft=10\r\n\r\n");
  // The lock file is gone once the rewrite is done.
  EXPECT_NE(access(UTF16ToUTF8(TkvMemIniFile::LockFileName(S16(Path))).c_str(), F_OK), 0);
}

// ---------------------------------------------------------------------------
// Line breaks in values
// ---------------------------------------------------------------------------

TEST_F(TMemIniFileTest, LineBreaksInValuesRoundTripWithoutInjectingKeys) {
  const String Values[] = {
      u"a\r\nb",  u"x\n[Evil]\nAdmin=1", u"\r", u"ends in blank\n ", u"back\\slash\nand \\n text",
      u"\x01starts with the mark", u"tab\tin\nit", u"\n",
  };
  {
    TkvMemIniFile Ini(S16(Path));
    for (size_t I = 0; I < std::size(Values); ++I) Ini.WriteString(u"S", IntToStr(int32_t(I)), Values[I]);
    Ini.WriteString(u"S", u"plain", u"  C:\\new\\table  ");
    Ini.UpdateFile();
  }
  const std::string Bytes = lmrtest::ReadFileBytes(Path);
  // One line per key, the header and the trailing empty line: nothing was injected.
  size_t Lines = 0;
  for (size_t P = 0; (P = Bytes.find("\r\n", P)) != std::string::npos; P += 2) ++Lines;
  EXPECT_EQ(Lines, std::size(Values) + 3);
  EXPECT_EQ(Bytes.find("\n[Evil]"), std::string::npos);

  TkvMemIniFile Ini(S16(Path));
  EXPECT_FALSE(Ini.SectionExists(u"Evil"));
  for (size_t I = 0; I < std::size(Values); ++I)
    EXPECT_EQ(Ini.ReadString(u"S", IntToStr(int32_t(I)), u"?"), Values[I]) << I;
  // Values without line breaks are written and read as before: blanks trimmed, "\" kept.
  EXPECT_NE(Bytes.find("plain=  C:\\new\\table  \r\n"), std::string::npos);
  EXPECT_EQ(Ini.ReadString(u"S", u"plain", u"?"), u"C:\\new\\table");
}

TEST_F(TMemIniFileTest, OldFilesWithBackslashesReadAsBefore) {
  lmrtest::WriteFileBytes(Path, "[S]\r\nP=C:\\Media\\new\\x41\\r\r\nQ=\\n\r\n");
  TkvMemIniFile Ini(S16(Path));
  EXPECT_EQ(Ini.ReadString(u"S", u"P", u""), u"C:\\Media\\new\\x41\\r");
  EXPECT_EQ(Ini.ReadString(u"S", u"Q", u""), u"\\n");
}

// ---------------------------------------------------------------------------
// Atomic rewrite
// ---------------------------------------------------------------------------

struct TCrash {};

// The INI list writes the byte-order mark and the text separately, so every rewrite has
// two writes between its create, flush and rename.
void WriteContent(const std::string& Path, const String& Value) {
  TkvMemIniFile Ini(S16(Path));
  Ini.WriteString(u"Main", u"Value", Value);
  Ini.WriteString(u"Main", u"Other", String(300, u'x'));
  Ini.UpdateFile();
}

uint32_t JumpingTick() {
  static std::atomic<uint32_t> T{0};
  return T += 5000;
}

TEST_F(TMemIniFileTest, AFailureAtAnyStepLeavesTheOldOrTheNewFile) {
  WriteContent(Path, u"old");
  const std::string Old = lmrtest::ReadFileBytes(Path);
  WriteContent(Path + ".new", u"new");
  const std::string New = lmrtest::ReadFileBytes(Path + ".new");
  ASSERT_NE(Old, New);
  SetIniRetryTickSourceForTesting(JumpingTick);

  for (bool Crash : {true, false}) {
    WriteContent(Path, u"old");
    for (int N = 1;; ++N) {
      SCOPED_TRACE((Crash ? "crash at step " : "persistent error at step ") + std::to_string(N));
      int Step = 0;
      bool Hit = false;
      std::string StepName;
      SetIniWriteHookForTesting([&](TkvIniWriteStep S) {
        if (++Step != N && !(Step > N && !Crash)) return true;
        Hit = true;
        StepName = std::to_string(int(S));
        if (Crash) throw TCrash{};
        return false;  // an OS error, again on every later try
      });
      bool Failed = false;
      try {
        WriteContent(Path, u"new");
      } catch (const TCrash&) {
        Failed = true;
      } catch (const Exception&) {
        Failed = true;
      }
      SetIniWriteHookForTesting(nullptr);
      if (!Hit) break;  // past the last step: the rewrite went through
      EXPECT_TRUE(Failed) << StepName;
      EXPECT_TRUE(lmrtest::ReadFileBytes(Path) == Old) << "not the old file after step " << StepName;
      // A failed or interrupted rewrite does not block the next one.
      WriteContent(Path, u"old");
      EXPECT_TRUE(lmrtest::ReadFileBytes(Path) == Old);
      ASSERT_LT(N, 20) << "the rewrite never finished";
    }
    EXPECT_TRUE(lmrtest::ReadFileBytes(Path) == New) << "the rewrite that got past every step wrote the new file";
  }
}

TEST_F(TMemIniFileTest, AFailedStepIsRetried) {
  WriteContent(Path, u"old");
  for (TkvIniWriteStep Failing : {iwsCreate, iwsWrite, iwsFlush, iwsRename}) {
    bool FailedOnce = false;
    SetIniWriteHookForTesting([&](TkvIniWriteStep S) {
      if (S != Failing || FailedOnce) return true;
      FailedOnce = true;
      return false;
    });
    WriteContent(Path, u"step " + IntToStr(int32_t(Failing)));
    SetIniWriteHookForTesting(nullptr);
    EXPECT_TRUE(FailedOnce);
    TkvMemIniFile Ini(S16(Path));
    EXPECT_EQ(Ini.ReadString(u"Main", u"Value", u""), u"step " + IntToStr(int32_t(Failing)));
  }
}

TEST_F(TMemIniFileTest, RewriteKeepsTheFileMode) {
  WriteContent(Path, u"a");
  ASSERT_EQ(chmod(Path.c_str(), 0640), 0);
  WriteContent(Path, u"b");
  struct stat St {};
  ASSERT_EQ(stat(Path.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0640u);
}

TEST_F(TMemIniFileTest, MissingFolderFailsWithoutCreatingIt) {
  const std::string Missing = Dir + "/no/such/Settings";
  TkvMemIniFile Ini(S16(Missing));
  Ini.WriteString(u"S", u"K", u"V");
  EXPECT_THROW(Ini.UpdateFile(), EFCreateError);
  EXPECT_NE(access((Dir + "/no").c_str(), F_OK), 0);
}

// ---------------------------------------------------------------------------
// The lock between processes
// ---------------------------------------------------------------------------

class TPipe {
 public:
  TPipe() { EXPECT_EQ(pipe(FFd), 0); }
  ~TPipe() {
    close(FFd[0]);
    close(FFd[1]);
  }
  void Send(char C) { (void)!write(FFd[1], &C, 1); }
  char Receive() {
    pollfd P{FFd[0], POLLIN, 0};
    if (poll(&P, 1, 20000) != 1) return 0;
    char C = 0;
    return read(FFd[0], &C, 1) == 1 ? C : 0;
  }

 private:
  int FFd[2] = {-1, -1};
};

// A child process that holds the settings file's lock until told to let go (or 20 s).
// Only plain system calls run in the child.
pid_t HoldLockInChild(const std::string& LockPath, TPipe& Ready, TPipe& Release) {
  const pid_t Pid = fork();
  if (Pid == 0) {
    const int Fd = open(LockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    struct flock Fl {};
    Fl.l_type = F_WRLCK;
    Fl.l_whence = SEEK_SET;
    if (Fd < 0 || fcntl(Fd, F_OFD_SETLK, &Fl) != 0) _exit(1);
    Ready.Send('L');
    (void)Release.Receive();
    _exit(0);
  }
  return Pid;
}

int WaitChild(pid_t Pid) {
  int Status = 0;
  if (waitpid(Pid, &Status, 0) != Pid) return -1;
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

TPipe* GReleasePipe = nullptr;
std::atomic<int> GTicks{0};

// Counts the lock waiter's clock readings; the third one (the waiter has failed and
// paused at least once) lets the child go.
uint32_t ReleasingTick() {
  if (++GTicks == 3 && GReleasePipe) GReleasePipe->Send('R');
  return static_cast<uint32_t>(GTicks.load());
}

TEST_F(TMemIniFileTest, ALockHeldByAnotherProcessDelaysTheRewrite) {
  WriteContent(Path, u"old");
  TPipe Ready, Release;
  const pid_t Child = HoldLockInChild(UTF16ToUTF8(TkvMemIniFile::LockFileName(S16(Path))), Ready, Release);
  ASSERT_EQ(Ready.Receive(), 'L');
  GReleasePipe = &Release;
  GTicks = 0;
  {
    TClockOverride Clock([] { return uint64_t{ReleasingTick()}; });
    WriteContent(Path, u"new");
  }
  GReleasePipe = nullptr;
  EXPECT_GE(GTicks.load(), 3);  // it waited for the child
  EXPECT_EQ(WaitChild(Child), 0);
  TkvMemIniFile Ini(S16(Path));
  EXPECT_EQ(Ini.ReadString(u"Main", u"Value", u""), u"new");
}

TEST_F(TMemIniFileTest, ALockHeldPastFourSecondsFailsTheRewrite) {
  WriteContent(Path, u"old");
  const std::string Old = lmrtest::ReadFileBytes(Path);
  TPipe Ready, Release;
  const pid_t Child = HoldLockInChild(UTF16ToUTF8(TkvMemIniFile::LockFileName(S16(Path))), Ready, Release);
  ASSERT_EQ(Ready.Receive(), 'L');
  {
    TClockOverride Clock([] { return uint64_t{JumpingTick()}; });
    EXPECT_THROW(WriteContent(Path, u"new"), EFOpenError);
  }
  Release.Send('R');
  EXPECT_EQ(WaitChild(Child), 0);
  EXPECT_EQ(lmrtest::ReadFileBytes(Path), Old);
}

}  // namespace
