/*
 * Checks TkvMemIniFile against real files: how it parses text and encodings, how values with line
 * breaks survive, and how UpdateFile replaces the file under a lock. Most tests write raw bytes or
 * call WriteContent and then build a new object on the same path, because only that shows what a
 * later reader gets. Changes made with WriteString reach the disk through UpdateFile. The last
 * tests fork a child that holds the lock file and use two pipes to fix the order of events, with a
 * replaced clock standing in for real waiting.
 */
#include "KV.MemIniFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "AtomicWriteFaultLoop.h"
#include "System.Clock.h"
#include "TestReadOnly.h"
#include "TestRoot.h"

namespace {

String S16(const std::string& S) { return UTF8ToUTF16(S); }
using lmrtest::kBOM;

// Restores the fault hook whatever a test does.
class TMemIniFileTest : public ::testing::Test {
 protected:
  void TearDown() override { SetAtomicFileFaultHookForTesting(nullptr); }
  std::string Dir = lmrtest::MakeTempDir("ini");
  // Members are initialised in declaration order, so Path must stay below Dir, whose value it
  // uses.
  std::string Path = Dir + "/Settings";
};

// ---------------------------------------------------------------------------
// Reading dialect
// ---------------------------------------------------------------------------

TEST_F(TMemIniFileTest, ReadsTheDialect) {
  // The text mixes CRLF, a lone LF and a lone CR as line ends. Keys before the first section are
  // dropped, "[x" without its closing bracket starts no section, "[]" starts one with an empty
  // name, and a repeated "[main]" is ignored together with its keys.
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
  // Fatal on a mismatch, because the next lines index the list.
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
      {u"Main", u"New", nullptr},  // from the repeated section
      {u"Main", u"; a comment", nullptr},
      {u"Main", u"orphan", nullptr},
      {u"", u"Top", u"1"},
      {u"", u"orphan", nullptr},
      {u"ünï", u"STRASSE", nullptr},  // upper-casing is one to one
      {u"ÜNÏ", u"STRAßE", u"ß"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(String(C.Section) + u"/" + C.Key));
    // Both calls must agree on what is missing. "Empty=" exists and reads as an empty string,
    // while "NoEquals" does not exist and yields the default.
    EXPECT_EQ(Ini.ValueExists(C.Section, C.Key), C.Expected != nullptr);
    EXPECT_EQ(Ini.ReadString(C.Section, C.Key, u"<def>"), C.Expected ? String(C.Expected) : String(u"<def>"));
  }
  TStringList Keys;
  Ini.ReadSection(u"Main", Keys);
  // Both spellings of the duplicate key are listed, although a lookup returns only the first one's
  // value. The line without "=" is not listed.
  EXPECT_EQ(Keys.CommaText(), u"Name,Empty,eq,Dup,dup");
}

TEST_F(TMemIniFileTest, ReadsHexIntegersAndDefaults) {
  lmrtest::WriteFileBytes(Path, "[S]\r\nA=0x1F\r\nB=0X\r\nC=abc\r\nD=-12\r\nE=$10\r\n");
  TkvMemIniFile Ini(S16(Path));
  // 0x1F is 31 and $10 is 16, so both hex prefixes count. "0X" without digits and "abc" are no
  // numbers and give the default 7.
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
  // Written after section W exists, the key still goes into the unnamed section. Sections and keys
  // keep the order of their first write and are not sorted, so b stays ahead of A.
  Ini.WriteString(u"", u"A", u"1");
  Ini.WriteString(u"", u"b", u"y");  // replaced in place
  Ini.UpdateFile();
  EXPECT_EQ(lmrtest::ReadFileBytes(Path), kBOM + "[]\r\nb=y\r\nA=1\r\n\r\n[W]\r\nLeft=10\r\n\r\n");
  // The lock file is gone once the rewrite is done.
  EXPECT_NE(access(UTF16ToUTF8(TkvMemIniFile::LockFileName(S16(Path))).c_str(), F_OK), 0);
}

// ---------------------------------------------------------------------------
// Files other programs wrote
// ---------------------------------------------------------------------------

std::string UTF16Bytes(const String& S, bool BigEndian) {
  std::string R = BigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (Char C : S) {
    const char Lo = static_cast<char>(C & 0xFF), Hi = static_cast<char>(C >> 8);
    // The two-character lists keep zero bytes, which nearly every Latin letter has in this
    // encoding; a C string would end at them. For example, € (20AC) becomes AC 20 in little-endian
    // and 20 AC in big-endian order.
    R += BigEndian ? std::string{Hi, Lo} : std::string{Lo, Hi};
  }
  return R;
}

// Each file is read, one key is rewritten, and every other key must read back as it was,
// now from a UTF-8 file.
TEST_F(TMemIniFileTest, FilesInOtherEncodingsKeepEveryKeyOnARewrite) {
  const String Text =
      u"[Main]\r\nName=Café Crème\r\nPrice=5 €\r\nQuote=„Grüße“ – fin\r\n"
      u"Change=old\r\n[Other]\r\nKey=Ünïcödé\r\n";
  // In the single-byte text some plain letters are written as escapes as well, because a hex
  // escape takes in every hex digit that follows: \xDF directly before a plain e would be read as
  // one longer number.
  struct TCase {
    const char* Name;
    std::string Bytes;
  } Cases[] = {
      {"UTF-16 LE", UTF16Bytes(Text, false)},
      {"UTF-16 BE", UTF16Bytes(Text, true)},
      // No mark and not UTF-8: the Windows code page, 0x80 (€), 0x84 („), 0x93 (“) and
      // 0x96 (–) included.
      {"Windows-1252",
       "[Main]\r\nName=Caf\xE9 Cr\xE8me\r\nPrice=5 \x80\r\n"
       "Quote=\x84Gr\xFC\xDF\x65\x93 \x96 fin\r\nChange=old\r\n[Other]\r\n"
       "Key=\xDCn\xEF\x63\xF6\x64\xE9\r\n"},
      {"UTF-8 without a mark", UTF16ToUTF8(Text)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    lmrtest::WriteFileBytes(Path, C.Bytes);
    auto Check = [](const TkvMemIniFile& Ini, const String& Changed) {
      EXPECT_EQ(Ini.ReadString(u"Main", u"Name", u"?"), u"Café Crème");
      EXPECT_EQ(Ini.ReadString(u"Main", u"Price", u"?"), u"5 €");
      EXPECT_EQ(Ini.ReadString(u"Main", u"Quote", u"?"), u"„Grüße“ – fin");
      EXPECT_EQ(Ini.ReadString(u"Main", u"Change", u"?"), Changed);
      EXPECT_EQ(Ini.ReadString(u"Other", u"Key", u"?"), u"Ünïcödé");
    };
    {
      // The first object goes out of scope before the file is examined, and the later check uses a
      // fresh one, so its answers come from the disk.
      TkvMemIniFile Ini(S16(Path));
      Check(Ini, u"old");
      Ini.WriteString(u"Main", u"Change", u"new");
      Ini.UpdateFile();
    }
    const std::string Written = lmrtest::ReadFileBytes(Path);
    EXPECT_EQ(Written.substr(0, 3), kBOM);
    // The euro sign must now be the three UTF-8 bytes. Finding them shows that the text was
    // converted and not copied through in its old encoding.
    EXPECT_NE(Written.find("Price=5 \xE2\x82\xAC\r\n"), std::string::npos);
    TkvMemIniFile Ini(S16(Path));
    Check(Ini, u"new");
  }
}

TEST_F(TMemIniFileTest, ANulByteDoesNotEndTheFile) {
  // The zero bytes are added as counted strings, since a literal would end at the first one. One
  // sits inside a value, and four form a line of their own that has no key.
  lmrtest::WriteFileBytes(Path, kBOM + "[A]\r\nBefore=1\r\nMid=x" + std::string(1, '\0') + "y\r\n" +
                                    std::string(4, '\0') + "\r\nAfter=2\r\n[B]\r\nLast=3\r\n");
  {
    TkvMemIniFile Ini(S16(Path));
    // The length is given explicitly; without it the expected string would stop after the x.
    EXPECT_EQ(Ini.ReadString(u"A", u"Mid", u"?"), String(u"x\0y", 3));
    EXPECT_EQ(Ini.ReadString(u"A", u"After", u"?"), u"2");
    EXPECT_EQ(Ini.ReadString(u"B", u"Last", u"?"), u"3");
    Ini.WriteString(u"A", u"Before", u"changed");
    Ini.UpdateFile();
  }
  // A second object proves that the zero byte and the keys after it also survived the rewrite.
  TkvMemIniFile Ini(S16(Path));
  EXPECT_EQ(Ini.ReadString(u"A", u"Before", u"?"), u"changed");
  EXPECT_EQ(Ini.ReadString(u"A", u"Mid", u"?"), String(u"x\0y", 3));
  EXPECT_EQ(Ini.ReadString(u"A", u"After", u"?"), u"2");
  EXPECT_EQ(Ini.ReadString(u"B", u"Last", u"?"), u"3");
}

// ---------------------------------------------------------------------------
// Line breaks in values
// ---------------------------------------------------------------------------

TEST_F(TMemIniFileTest, LineBreaksInValuesRoundTripWithoutInjectingKeys) {
  // Besides real breaks, the values include a literal backslash followed by n, which must not turn
  // into a break, and one that begins with \x01, which must come back unchanged and not be taken
  // for an encoded value.
  const String Values[] = {
      u"a\r\nb",
      u"x\n[Evil]\nAdmin=1",
      u"\r",
      u"ends in blank\n ",
      u"back\\slash\nand \\n text",
      u"\x01starts with the mark",
      u"tab\tin\nit",
      u"\n",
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
  // Stepping by 2 moves past the break just found; otherwise the search would find the same one
  // forever.
  for (size_t P = 0; (P = Bytes.find("\r\n", P)) != std::string::npos; P += 2) ++Lines;
  // Eight values plus the header, the "plain" key and the empty line at the end make 11. An
  // unencoded break would raise the number.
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
  // These values carry no mark, so the backslash sequences stay as they are: \n remains two
  // characters.
  EXPECT_EQ(Ini.ReadString(u"S", u"P", u""), u"C:\\Media\\new\\x41\\r");
  EXPECT_EQ(Ini.ReadString(u"S", u"Q", u""), u"\\n");
}

// ---------------------------------------------------------------------------
// Atomic rewrite
// ---------------------------------------------------------------------------

// The INI list writes the byte-order mark and the text separately; the rewrite must still
// be one replacement.
void WriteContent(const std::string& Path, const String& Value) {
  // Each call loads the present file, changes two keys and rewrites it, so calling it again goes
  // through the whole read and replace cycle.
  TkvMemIniFile Ini(S16(Path));
  Ini.WriteString(u"Main", u"Value", Value);
  Ini.WriteString(u"Main", u"Other", String(300, u'x'));
  Ini.UpdateFile();
}

// A failure at any step leaves the old file or the new one; a failure that passes is retried
// to the new file, and a failed or interrupted rewrite does not block the next one.
TEST_F(TMemIniFileTest, AFailureAtAnyStepLeavesTheOldOrTheNewFile) {
  // Both outcomes are produced without faults first, as reference bytes. The ASSERT_NE matters: if
  // they were equal, the comparisons below could not tell the old file from the new one.
  WriteContent(Path, u"old");
  const std::string Old = lmrtest::ReadFileBytes(Path);
  WriteContent(Path, u"new");
  const std::string New = lmrtest::ReadFileBytes(Path);
  ASSERT_NE(Old, New);
  lmrtest::RunAtomicWriteFaultLoop(
      Dir, [&] { WriteContent(Path, u"old"); }, [&] { WriteContent(Path, u"new"); },
      [&](const lmrtest::TFaultRun& Run) {
        const std::string Now = lmrtest::ReadFileBytes(Path);
        // A fault that passes must be hidden from the caller: no exception, and the new content in
        // place. Any other kind must be reported by an exception and leave the old bytes.
        if (Run.Kind == lmrtest::TFaultKind::Transient) {
          EXPECT_FALSE(Run.Threw);
          EXPECT_TRUE(Now == New) << "a step that failed once was not retried";
        } else {
          EXPECT_TRUE(Run.Threw);
          EXPECT_TRUE(Now == Old) << "not the old file";
        }
        EXPECT_NE(access(UTF16ToUTF8(TkvMemIniFile::LockFileName(S16(Path))).c_str(), F_OK), 0)
            << "the lock file stayed behind";
        // Runs after the fault and has to succeed, which shows that nothing left over from the
        // failed attempt stands in the way.
        WriteContent(Path, u"new");
        EXPECT_TRUE(lmrtest::ReadFileBytes(Path) == New);
      });
}

TEST_F(TMemIniFileTest, RewriteKeepsTheFileMode) {
  WriteContent(Path, u"a");
  // The rewrite replaces the file, so the mode has to be carried over deliberately.
  ASSERT_EQ(chmod(Path.c_str(), 0640), 0);
  WriteContent(Path, u"b");
  struct stat St {};
  ASSERT_EQ(stat(Path.c_str(), &St), 0);
  // st_mode holds the file type too, and the mask leaves only the permission bits.
  EXPECT_EQ(St.st_mode & 0777, 0640u);
}

TEST_F(TMemIniFileTest, MissingFolderFailsWithoutCreatingIt) {
  const std::string Missing = Dir + "/no/such/Settings";
  TkvMemIniFile Ini(S16(Missing));
  Ini.WriteString(u"S", u"K", u"V");
  // Building the object on a path that does not exist is no error; the failure comes only when the
  // file has to be written.
  EXPECT_THROW(Ini.UpdateFile(), EFCreateError);
  // Looks at the topmost missing folder, so creating even part of the path would be noticed.
  EXPECT_NE(access((Dir + "/no").c_str(), F_OK), 0);
}

// A lock file that cannot be made is no lock held by another: the rewrite fails with the
// system's reason, and the file is as it was.
TEST_F(TMemIniFileTest, AReadOnlyFolderFailsTheRewriteWithItsReason) {
  WriteContent(Path, u"old");
  const std::string Old = lmrtest::ReadFileBytes(Path);
  // Comes after the old file has been written, which needs a writable folder.
  lmrtest::TReadOnlyFolder ReadOnly(Dir);
  if (!ReadOnly.Active()) GTEST_SKIP() << "the folder cannot be made read-only here";
  TTestClock Clock;
  try {
    WriteContent(Path, u"new");
    ADD_FAILURE() << "no exception";
  } catch (const EFCreateError& E) {
    EXPECT_NE(E.Message().find(SysErrorMessage(ReadOnly.ExpectedError())), String::npos) << UTF16ToUTF8(E.Message());
  }
  EXPECT_EQ(lmrtest::ReadFileBytes(Path), Old);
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
  // The negation uses the result of write; compilers that warn about ignored results do not accept
  // a bare cast to void.
  void Send(char C) { (void)!write(FFd[1], &C, 1); }
  char Receive() {
    pollfd P{FFd[0], POLLIN, 0};
    // After a fork both processes hold both ends, so a reader would never see the end of the pipe
    // if its partner died. The limit of 20 seconds ends such a wait. A result of 0 means a timeout
    // or an error and cannot be confused with the letters sent, L and R.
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
    // The zeroed fields matter: start and length 0 cover the whole file, and this kind of lock
    // requires a process id of 0.
    struct flock Fl {};
    Fl.l_type = F_WRLCK;
    Fl.l_whence = SEEK_SET;
    // The request does not wait. If it fails, the child exits with 1 and never sends L, so the
    // parent's Receive returns 0 and its ASSERT stops the test.
    if (Fd < 0 || fcntl(Fd, F_OFD_SETLK, &Fl) != 0) _exit(1);
    // Sent only once the lock is held, so the parent cannot start its rewrite too early.
    Ready.Send('L');
    (void)Release.Receive();
    // Leaves without running the exit handlers or flushing the buffers copied from the parent. The
    // descriptor closes with the process, which drops the lock.
    _exit(0);
  }
  return Pid;
}

int WaitChild(pid_t Pid) {
  int Status = 0;
  if (waitpid(Pid, &Status, 0) != Pid) return -1;
  // A normal exit gives its own code and a signal gives 128 plus its number, so signal 9 gives
  // 137. Zero therefore means that the child had taken the lock and finished normally.
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

TEST_F(TMemIniFileTest, ALockHeldByAnotherProcessDelaysTheRewrite) {
  WriteContent(Path, u"old");
  TPipe Ready, Release;
  const pid_t Child = HoldLockInChild(UTF16ToUTF8(TkvMemIniFile::LockFileName(S16(Path))), Ready, Release);
  ASSERT_EQ(Ready.Receive(), 'L');
  // The clock stands still, so only the child's going ends the wait; the waiter's first
  // pause (it has found the lock held) lets the child go.
  std::atomic<int> Pauses{0};
  {
    TClockOverride Clock([] { return uint64_t(1000); },
                         [&](uint32_t) {
                           // Counting the pauses sends the letter once only. The short real sleep
                           // then gives the child time to exit before the lock is tried again.
                           if (++Pauses == 1) Release.Send('R');
                           std::this_thread::sleep_for(std::chrono::milliseconds(1));
                         });
    WriteContent(Path, u"new");
  }
  // Without this check the test would also pass if the rewrite ignored the lock and wrote at once.
  EXPECT_GE(Pauses.load(), 1);  // it waited for the child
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
    TTestClock Clock;  // the four seconds pass in the waiter's pauses
    // The child is still holding the lock at this point, since it is released only after the
    // attempt has failed.
    EXPECT_THROW(WriteContent(Path, u"new"), EFOpenError);
  }
  Release.Send('R');
  EXPECT_EQ(WaitChild(Child), 0);
  // Giving up on the lock must leave the settings file byte for byte as it was.
  EXPECT_EQ(lmrtest::ReadFileBytes(Path), Old);
}

}  // namespace
