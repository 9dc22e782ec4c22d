/*
 * Runs the anti-spindown thread on ordinary files used as drives and judges it by the reads the
 * kernel reports, not only by what the thread says of itself. The fixture writes two images,
 * watches them and then creates the thread suspended. A test hands over a drive list and the
 * active flag in either order, waits until the thread pauses, and then drains the counter. Each
 * drain starts a new count, so a drain must follow every step whose reads are to be told apart.
 */
#include "KV.AntiSpindown.Linux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestRoot.h"

namespace {

String U(const std::string& S) { return UTF8ToUTF16(S); }

// Counts the reads of watched files (IN_ACCESS) as the kernel reports them.
class TAccessCounter {
 public:
  // Non-blocking, because Take reads until nothing is left: on an empty queue read returns -1,
  // which ends its loop instead of hanging the test.
  TAccessCounter() : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~TAccessCounter() { close(FFd); }
  // Events name only the watch descriptor, so the map from descriptor to path is what lets Take
  // report by file.
  void Watch(const std::string& Path) { FWatches[inotify_add_watch(FFd, Path.c_str(), IN_ACCESS)] = Path; }
  // The reads reported since the last call, per path.
  std::map<std::string, int> Take() {
    std::map<std::string, int> Got;
    alignas(inotify_event) char Buf[4096];
    for (;;) {
      const ssize_t N = read(FFd, Buf, sizeof Buf);
      if (N <= 0) break;
      for (ssize_t At = 0; At < N;) {
        const auto* E = reinterpret_cast<const inotify_event*>(Buf + At);
        if (E->mask & IN_ACCESS) ++Got[FWatches[E->wd]];
        // Records vary in length: a fixed header followed by len bytes of name. Stepping by the
        // header alone would misread the next record whenever a name is present.
        At += ssize_t(sizeof(inotify_event) + E->len);
      }
    }
    return Got;
  }

 private:
  int FFd;
  std::map<int, std::string> FWatches;
};

// The tests pass the result as a temporary that is destroyed at the end of the calling statement,
// so InitDriveList has to take what it needs before it returns.
std::unique_ptr<TkvDVDListItems> Items(const std::vector<std::string>& Drives) {
  auto L = std::make_unique<TkvDVDListItems>();
  for (const std::string& D : Drives) {
    auto* I = new TkvDVDListItem();
    I->Drive = U(D);
    L->Add(I);
  }
  return L;
}

class KvAntiSpindown : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string Dir = lmrtest::MakeTempDir("spindown");
    ImageA = Dir + "/a.iso";
    ImageB = Dir + "/b.iso";
    lmrtest::WriteFileBytes(ImageA, std::string(2048 * 64, 'a'));
    lmrtest::WriteFileBytes(ImageB, std::string(2048 * 3 + 100, 'b'));  // a part sector at the end
    Counter.Watch(ImageA);
    Counter.Watch(ImageB);
    Thread = TThread::Create<TkvAntiSpindownWin>(true);
  }
  void TearDown() override { Thread.reset(); }

  std::string ImageA, ImageB;
  TAccessCounter Counter;
  TThreadPtr<TkvAntiSpindownWin> Thread;
};

TEST_F(KvAntiSpindown, ActivationReadsOneSectorOfEachDriveAndRepeatsEveryFiveSeconds) {
  EXPECT_EQ(Thread->Name(), u"AntiSpinDown");
  Thread->InitDriveList(*Items({ImageA, ImageB}));
  // Inactive with drives: nothing starts.
  EXPECT_EQ(Thread->AutoRepeatTime(), -1);
  EXPECT_TRUE(Thread->Suspended());
  EXPECT_TRUE(Counter.Take().empty());

  Thread->SetActive(true);
  EXPECT_TRUE(Thread->Active());
  EXPECT_EQ(Thread->AutoRepeatTime(), 5000);
  // The wait lets the first pass finish before its reads are counted. The drain has to come within
  // the 5000 ms repeat time, or a second pass would add to the counts.
  ASSERT_TRUE(Thread->WaitForPauseNoEvents(10000));
  const std::map<std::string, int> Want{{ImageA, 1}, {ImageB, 1}};
  EXPECT_EQ(Counter.Take(), Want);

  // Woken again (a new drive list): one more pass, one more read each.
  Thread->InitDriveList(*Items({ImageB}));
  ASSERT_TRUE(Thread->WaitForPauseNoEvents(10000));
  EXPECT_EQ(Counter.Take(), (std::map<std::string, int>{{ImageB, 1}}));

  Thread->SetActive(false);
  EXPECT_FALSE(Thread->Active());
  EXPECT_EQ(Thread->AutoRepeatTime(), -1);
}

// The reverse order of the test above: the flag comes first and the drives later. An empty list
// counts as no drives, and the first list with an entry starts the thread without another
// SetActive.
TEST_F(KvAntiSpindown, ActiveWithoutDrivesStartsNothingUntilDrivesCome) {
  Thread->SetActive(true);
  EXPECT_EQ(Thread->AutoRepeatTime(), -1);
  EXPECT_TRUE(Thread->Suspended());
  Thread->InitDriveList(*Items({}));
  EXPECT_TRUE(Thread->Suspended());
  EXPECT_TRUE(Counter.Take().empty());

  Thread->InitDriveList(*Items({ImageA}));
  EXPECT_EQ(Thread->AutoRepeatTime(), 5000);
  ASSERT_TRUE(Thread->WaitForPauseNoEvents(10000));
  EXPECT_EQ(Counter.Take(), (std::map<std::string, int>{{ImageA, 1}}));
}

TEST_F(KvAntiSpindown, ADriveThatCannotBeReadFailsQuietlyAndThePassGoesOn) {
  const std::string Dir = lmrtest::MakeTempDir("spindown-bad");
  const std::string Empty = Dir + "/empty.iso";
  lmrtest::WriteFileBytes(Empty, "");
  lmrtest::WriteFileBytes(Dir + "/short.iso", std::string(2047, 's'));
  struct TCase {
    std::string Drive;
    bool Want;
  } Cases[] = {
      {ImageA, true},
      {ImageB, true},
      {Empty, false},
      {Dir + "/short.iso", false},  // less than one sector
      {Dir + "/missing.iso", false},
      {Dir, false},  // a folder is no device
      {"", false},
  };
  // Success needs one whole sector of 2048 bytes. ImageB has 2048 * 3 + 100 = 6244 bytes and so
  // three to choose from, while 2047 bytes hold none.
  for (const TCase& C : Cases) EXPECT_EQ(TkvAntiSpindownWin::ReadRandomCDSector(U(C.Drive)), C.Want) << C.Drive;
  EXPECT_FALSE(TkvAntiSpindownWin::ReadRandomCDSector(-1));
  // The direct calls above read both images; their events are dropped here so that the count below
  // holds only the thread's reads.
  Counter.Take();

  // Failing drives first: the readable one after them is still read.
  Thread->InitDriveList(*Items({Dir + "/missing.iso", Empty, Dir, ImageA}));
  Thread->SetActive(true);
  ASSERT_TRUE(Thread->WaitForPauseNoEvents(10000));
  EXPECT_EQ(Counter.Take(), (std::map<std::string, int>{{ImageA, 1}}));
}

}  // namespace
