#include "KV.Streams.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "System.Clock.h"
#include "TestRoot.h"

namespace {

// Makes the first Failures attempts of the retry rule fail; counts every attempt.
class TFailingAttempts {
 public:
  // The hook keeps a pointer to this object, so the object must stay in place while streams run;
  // the destructor takes the hook out again. With Failures = 2, attempts 1 and 2 throw and attempt
  // 3 goes through. With 0 it only counts.
  explicit TFailingAttempts(int Failures) {
    SetStreamAttemptHookForTesting([this, Failures] {
      if (++FAttempts <= Failures) throw std::runtime_error("busy");
    });
  }
  ~TFailingAttempts() { SetStreamAttemptHookForTesting(nullptr); }
  int Attempts() const { return FAttempts.load(); }

 private:
  std::atomic<int> FAttempts{0};
};

// Takes the whole content whatever the position is; the explicit length keeps zero bytes inside
// it.
std::string Content(TkvMemoryStream& S) {
  return std::string(static_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
}

// The names in Folder, "." and ".." left out.
std::vector<std::string> Names(const std::string& Folder) {
  std::vector<std::string> Result;
  // A folder that cannot be opened gives an empty list, just like an empty folder, so a caller
  // that cares has to check first that the folder exists.
  if (DIR* D = ::opendir(Folder.c_str())) {
    while (dirent* E = ::readdir(D))
      if (std::strcmp(E->d_name, ".") != 0 && std::strcmp(E->d_name, "..") != 0) Result.push_back(E->d_name);
    ::closedir(D);
  }
  return Result;
}

TEST(KVStreamsMemoryStream, ReadsALentBufferInPlaceWithoutFreeingIt) {
  uint8_t Outside[6] = {1, 2, 3, 4, 5, 6};
  {
    TkvMemoryStream S;
    S.WriteBuffer("xyz", 3);
    // Lending replaces the three bytes written before: size and memory now describe the outside
    // array.
    S.SetPointer(Outside, 6);
    S.SetPosition(0);
    EXPECT_EQ(S.Size(), 6);
    EXPECT_EQ(S.Memory(), Outside);
    uint8_t Got[6] = {};
    EXPECT_EQ(S.Read(Got, 6), 6);
    EXPECT_EQ(std::memcmp(Got, Outside, 6), 0);
  }  // destroying the stream leaves the outside buffer alone (the sanitizer checks)
  EXPECT_EQ(Outside[5], 6);
}

TEST(KVStreamsMemoryStream, LoadOfAMissingFileOrAFolderAnswersFalseWithoutPausing) {
  TTestClock Clock;
  std::string Dir = lmrtest::MakeTempDir("streams");
  TFailingAttempts Hook(0);
  TkvMemoryStream S;
  EXPECT_FALSE(S.LoadFromFileRetry(UTF8ToUTF16(Dir + "/missing.bin")));
  EXPECT_FALSE(S.LoadFromFileRetry(UTF8ToUTF16(Dir)));
  EXPECT_EQ(Clock.Pauses(), 0u);
  // No attempt is counted because a missing file or a folder is refused before the retry rule
  // starts.
  EXPECT_EQ(Hook.Attempts(), 0);
}

TEST(KVStreamsMemoryStream, LoadAndSaveSucceedOnTheThirdAttemptAfterTwoFailures) {
  TTestClock Clock;
  std::string Dir = lmrtest::MakeTempDir("streams");
  std::string File = Dir + "/data.bin";
  // The length 11 is given because the text holds a zero byte: 3 + 1 + 7.
  lmrtest::WriteFileBytes(File, std::string("old\0content", 11));
  {
    TFailingAttempts Hook(2);
    TkvMemoryStream S;
    ASSERT_TRUE(S.LoadFromFileRetry(UTF8ToUTF16(File)));
    EXPECT_EQ(Content(S), std::string("old\0content", 11));
    EXPECT_EQ(Hook.Attempts(), 3);
    EXPECT_EQ(Clock.Pauses(), 2u);
  }
  {
    TFailingAttempts Hook(2);
    TkvMemoryStream S;
    S.WriteBuffer("new", 3);  // the whole content is saved, whatever the position
    ASSERT_TRUE(S.SaveToFileRetry(UTF8ToUTF16(File)));
    EXPECT_EQ(lmrtest::ReadFileBytes(File), "new");
    EXPECT_EQ(Hook.Attempts(), 3);
    // The clock outlives both blocks, so the two pauses of the load are still counted: 2 + 2.
    EXPECT_EQ(Clock.Pauses(), 4u);
  }
  // Finding just the target also shows that saving left no temporary file behind.
  EXPECT_EQ(Names(Dir), std::vector<std::string>{"data.bin"});
}

TEST(KVStreamsMemoryStream, FiveFailuresGiveFalseAfterFivePausesAndKeepTheOldFile) {
  TTestClock Clock;
  std::string Dir = lmrtest::MakeTempDir("streams");
  std::string File = Dir + "/data.bin";
  lmrtest::WriteFileBytes(File, "old");
  TFailingAttempts Hook(1000);
  TkvMemoryStream S;
  S.WriteBuffer("new", 3);
  EXPECT_FALSE(S.SaveToFileRetry(UTF8ToUTF16(File)));
  EXPECT_EQ(Hook.Attempts(), 5);
  // The last failure is followed by a pause too, so five attempts make five pauses, not four.
  EXPECT_EQ(Clock.Pauses(), 5u);
  TkvMemoryStream L;
  EXPECT_FALSE(L.LoadFromFileRetry(UTF8ToUTF16(File)));
  EXPECT_EQ(Hook.Attempts(), 10);
  EXPECT_EQ(Clock.Pauses(), 10u);
  EXPECT_EQ(lmrtest::ReadFileBytes(File), "old");
}

// A real failure that holds for root too: the target name is a folder until the second
// pause, then it is free. A target that stays a folder fails all five attempts and is left
// alone, with no temporary file beside it.
TEST(KVStreamsMemoryStream, SaveOverAFolderRetriesUntilTheNameIsFree) {
  std::string Dir = lmrtest::MakeTempDir("streams");
  std::string Target = Dir + "/out.bin";
  ASSERT_EQ(::mkdir(Target.c_str(), 0755), 0);
  std::vector<uint32_t> Pauses;
  bool FreeOnSecondPause = true;
  // The callback uses Pauses and FreeOnSecondPause by reference, so both are declared before the
  // clock and outlive it. Attempts 1 and 2 meet the folder, the second pause removes it, and
  // attempt 3 saves: two pauses in all.
  TClockOverride Clock(RealClockTicks64, [&](uint32_t Ms) {
    Pauses.push_back(Ms);
    if (FreeOnSecondPause && Pauses.size() == 2) {
      ASSERT_EQ(::rmdir(Target.c_str()), 0);
    }
  });
  TkvMemoryStream S;
  S.WriteBuffer("payload", 7);
  ASSERT_TRUE(S.SaveToFileRetry(UTF8ToUTF16(Target)));
  EXPECT_EQ(lmrtest::ReadFileBytes(Target), "payload");
  ASSERT_EQ(Pauses.size(), 2u);
  for (uint32_t Ms : Pauses) {
    EXPECT_GE(Ms, 10u);
    EXPECT_LE(Ms, 99u);
  }

  std::string Stays = Dir + "/stays";
  ASSERT_EQ(::mkdir(Stays.c_str(), 0755), 0);
  // Clearing Pauses lets the count reach 2 again. With the flag still set, the callback would then
  // call rmdir on out.bin, which is a file by now, and fail.
  FreeOnSecondPause = false;
  Pauses.clear();
  EXPECT_FALSE(S.SaveToFileRetry(UTF8ToUTF16(Stays)));
  EXPECT_EQ(Pauses.size(), 5u);
  struct stat St;
  ASSERT_EQ(::stat(Stays.c_str(), &St), 0);
  EXPECT_TRUE(S_ISDIR(St.st_mode));
  EXPECT_TRUE(Names(Stays).empty());
  auto Left = Names(Dir);
  // readdir promises no order, so the names are sorted before they are compared.
  std::sort(Left.begin(), Left.end());
  EXPECT_EQ(Left, (std::vector<std::string>{"out.bin", "stays"}));
}

TEST(KVStreamsMemoryStream, BytesReadFromThePositionAndZeroPastTheEnd) {
  uint8_t Outside[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  TkvMemoryStream S;
  S.SetPointer(Outside, 10);
  S.SetPosition(0);
  EXPECT_EQ(S.Bytes(), TBytes(Outside, Outside + 10));
  EXPECT_EQ(S.Position(), 10);
  // The result has the size of the stream, not of what is left: from position 10 nothing remains
  // and all ten bytes are zero. From position 7 below, three bytes are read and seven zeros
  // follow.
  EXPECT_EQ(S.Bytes(), TBytes(10, 0));  // read again without rewinding
  S.SetPosition(7);
  EXPECT_EQ(S.ByteString(), std::string("\x08\x09\x0A\0\0\0\0\0\0\0", 10));
}

TEST(KVStreamsMemoryStream, WriteStringAndDataStringRoundTripInUTF7) {
  struct Case {
    String Text;
    std::string Bytes;  // empty: not pinned here
  };
  // A plus sign is written as "+-", while a minus sign stands for itself. U+00E9 is the bits
  // 000000 001110 1001, padded with two zeros to the Base64 digits A, O and k.
  const Case Cases[] = {
      {u"+", "+-"}, {u"\u00E9", "+AOk-"}, {u"a+b-c", "a+-b-c"}, {u"\u65E5\u672C", "+ZeVnLA-"}, {u"", ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Text));
    TkvMemoryStream S;
    S.WriteBuffer("ab", 2);
    S.SetPosition(1);  // written at the position, over what was there
    S.WriteString(C.Text);
    // An empty text writes nothing, so the "b" from before is still there.
    EXPECT_EQ(Content(S).substr(1), C.Bytes.empty() ? std::string("b") : C.Bytes);
    S.SetPosition(1);
    // Cuts off what the text did not overwrite. This matters for the empty text, where the "b"
    // would otherwise be decoded as well.
    S.SetSize(1 + static_cast<int64_t>(C.Bytes.size()));
    S.SetPosition(0);
    EXPECT_EQ(S.DataString(), u"a" + C.Text);
    S.SetPosition(0);
    EXPECT_EQ(S.ByteString(), "a" + C.Bytes);

    TkvMemoryStream D;
    D.SetDataString(C.Text);
    D.SetPosition(0);
    EXPECT_EQ(D.DataString(), C.Text);
  }
}

TEST(KVStreamsMemoryStream, WriteStringIntoATooShortLentBufferRaises) {
  // The encoded text needs five bytes and the lent buffer has three, which it cannot grow.
  uint8_t Outside[3] = {};
  TkvMemoryStream S;
  S.SetPointer(Outside, 3);
  S.SetPosition(0);
  EXPECT_THROW(S.WriteString(u"\u00E9"), EWriteError);
}

// Random bytes decode without reading past their end (the sanitizer checks), and what they
// decode to survives a write and a read unchanged; random texts of units round-trip.
TEST(KVStreamsMemoryStream, DataStringFuzz) {
  // The fixed seed repeats the same inputs on each run, so a reported round can be reproduced.
  std::mt19937 Gen(20261227);
  std::uniform_int_distribution<int> Len(0, 40);
  std::uniform_int_distribution<int> Byte(0, 255);
  const std::string Alphabet = "+-AZaz09/.!~ \x80\xE9";
  std::uniform_int_distribution<size_t> Pick(0, Alphabet.size() - 1);
  for (int Round = 0; Round < 2000; ++Round) {
    int N = Len(Gen);
    std::vector<uint8_t> Heap(static_cast<size_t>(N));  // exact size, so ASan sees an overread
    // Odd rounds draw from all byte values; even rounds draw from Alphabet, which is rich in shift
    // characters and so reaches the Base64 paths far more often.
    for (auto& B : Heap) B = static_cast<uint8_t>(Round % 2 ? Byte(Gen) : static_cast<uint8_t>(Alphabet[Pick(Gen)]));
    TkvMemoryStream S;
    S.SetPointer(Heap.data(), N);
    S.SetPosition(0);
    String Decoded = S.DataString();
    TkvMemoryStream R;
    R.WriteString(Decoded);
    R.SetPosition(0);
    // Texts are compared, not bytes, since different byte sequences can decode to the same text.
    ASSERT_EQ(R.DataString(), Decoded) << "round " << Round;

    String Units;
    // Every third round stays within ASCII. The others take any 16-bit unit, unpaired surrogates
    // included, so units must survive one by one.
    std::uniform_int_distribution<int> Unit(0, Round % 3 ? 0xFFFF : 0x7F);
    for (int I = 0; I < N; ++I) Units.push_back(static_cast<Char>(Unit(Gen)));
    TkvMemoryStream U;
    U.WriteString(Units);
    U.SetPosition(0);
    ASSERT_EQ(U.DataString(), Units) << "round " << Round;
  }
}

TEST(KVFileStream, CreateRetryOpensAfterFailuresOrLeavesAStreamWithoutAFile) {
  TTestClock Clock;
  std::string Dir = lmrtest::MakeTempDir("streams");
  {
    TFailingAttempts Hook(2);
    std::string File = Dir + "/made.bin";
    auto S = TkvFileStream::CreateRetry(UTF8ToUTF16(File), fmCreate);
    ASSERT_TRUE(S->HasFile());
    EXPECT_EQ(Hook.Attempts(), 3);
    EXPECT_EQ(Clock.Pauses(), 2u);
    S->WriteBuffer("abc", 3);
    // The stream is destroyed first, so that the file is complete when it is read by name.
    S.reset();
    EXPECT_EQ(lmrtest::ReadFileBytes(File), "abc");
    // Rights 0 stands for the run time's default, not for a file nobody may open.
    mode_t Mask = ::umask(0);
    ::umask(Mask);
    struct stat St;
    ASSERT_EQ(::stat(File.c_str(), &St), 0);
    // The mask can be read only by setting it, hence the two umask calls above. A mask of 022
    // would give 0666 & ~022 = 0644.
    EXPECT_EQ(St.st_mode & 0777, 0666u & ~Mask);
    auto R = TkvFileStream::CreateRetry(UTF8ToUTF16(File), fmOpenRead | fmShareDenyWrite);
    ASSERT_TRUE(R->HasFile());
    char Got[3];
    R->ReadBuffer(Got, 3);
    EXPECT_EQ(std::string(Got, 3), "abc");
  }
  {
    TFailingAttempts Hook(0);
    auto S = TkvFileStream::CreateRetry(UTF8ToUTF16(Dir + "/missing.bin"), fmOpenRead);
    EXPECT_FALSE(S->HasFile());
    // Unlike LoadFromFileRetry, opening a missing file goes through all five attempts. The hook
    // throws nothing here; the failures are real. Added to the two pauses of the first block they
    // make seven.
    EXPECT_EQ(Hook.Attempts(), 5);
    EXPECT_EQ(Clock.Pauses(), 7u);
    char Buf[1];
    // Caught by hand because the message text is checked as well as the type.
    try {
      S->ReadBuffer(Buf, 1);
      ADD_FAILURE() << "read without a file";
    } catch (const EReadError& E) {
      EXPECT_EQ(E.Message(), u"Stream read error");
    }
    EXPECT_THROW(S->WriteBuffer("x", 1), EWriteError);
  }
}

}  // namespace
