#include "KV.FolderWatch.Linux.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestRoot.h"

namespace {

Ref<TkvFolderWatchLinux> Start(const std::string& Dir, bool SubTree, TkvFolderWatchFlags Flags) {
  Ref<TkvFolderWatchLinux> W(new TkvFolderWatchLinux());
  if (!W->StartWatch(UTF8ToUTF16(Dir), SubTree, Flags)) return nullptr;
  return W;
}

// Restores the process-wide polling switch.
struct TForcePolling {
  explicit TForcePolling(bool On) { TkvFolderWatchLinux::SetForcePolling(On); }
  ~TForcePolling() { TkvFolderWatchLinux::SetForcePolling(false); }
};

}  // namespace

TEST(KvFolderWatchLinux, FlagsWakeForTheirEvents) {
  struct Case {
    TkvFolderWatchFlags Flags;
    uint32_t MustHave, MustNotHave;
  };
  const Case Cases[] = {
      {{fwFileName}, IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO, IN_MODIFY | IN_ATTRIB | IN_ACCESS},
      {{fwCreate}, IN_CREATE | IN_DELETE, IN_MODIFY},
      {{fwSize}, IN_MODIFY | IN_CLOSE_WRITE, IN_ACCESS | IN_DELETE},
      {{fwLastWrite}, IN_MODIFY | IN_ATTRIB, IN_ACCESS | IN_DELETE},
      {{fwAttributes}, IN_ATTRIB, IN_MODIFY},
      {{fwLastAccess}, IN_ACCESS, IN_MODIFY},
      {{}, 0, 0xFFFFFFFFu},
  };
  for (const Case& C : Cases) {
    const uint32_t M = TkvFolderWatchLinux::WatchFlagsToInotifyMask(C.Flags);
    EXPECT_EQ(M & C.MustHave, C.MustHave) << FolderWatchFlagsToByte(C.Flags);
    EXPECT_EQ(M & C.MustNotHave, 0u) << FolderWatchFlagsToByte(C.Flags);
  }
  EXPECT_EQ(FolderWatchFlagsToByte({fwFileName, fwLastWrite, fwCreate}), 0x51);
  EXPECT_EQ(FolderWatchFlagsToByte({fwSize, fwLastWrite}), 0x18);
  EXPECT_EQ(ByteToFolderWatchFlags(0xFF), ByteToFolderWatchFlags(0x7F));
}

TEST(KvFolderWatchLinux, MissingFolderCannotBeWatched) {
  const std::string Dir = lmrtest::MakeTempDir("fwos");
  EXPECT_FALSE(Start(Dir + "/missing", false, {fwCreate}));
  EXPECT_FALSE(TkvFolderWatchOS::CreateFolderWatch(UTF8ToUTF16(Dir + "/missing"), false, {fwCreate}));
  EXPECT_FALSE(TkvFolderWatchLinux::IsNetworkFileSystem(UTF8ToUTF16(Dir)));
  // Before a start the event is set, as nothing is known about the folder.
  Ref<TkvFolderWatchLinux> W(new TkvFolderWatchLinux());
  EXPECT_TRUE(TkvEventObj::IsSet(W->Event()));
}

// inotify: the event is set by a write, the burst is swallowed, the written names are handed
// over once; a deleted folder reports itself gone.
TEST(KvFolderWatchLinux, InotifyEventNamesAndEnd) {
  const std::string Dir = lmrtest::MakeTempDir("fwos");
  lmrtest::WriteFileBytes(Dir + "/a.db", "1");
  Ref<TkvFolderWatchLinux> W = Start(Dir, false, {fwSize, fwLastWrite});
  ASSERT_TRUE(W);
  EXPECT_FALSE(W->Polling());
  EXPECT_FALSE(TkvEventObj::IsSet(W->Event()));

  lmrtest::WriteFileBytes(Dir + "/a.db", "2");
  lmrtest::WriteFileBytes(Dir + "/b.db", "3");
  ASSERT_TRUE(TkvEventObj::WaitForSet(W->Event(), 10000));
  W->RemoveExtraEvents();
  EXPECT_FALSE(TkvEventObj::IsSet(W->Event()));
  std::vector<String> Names;
  EXPECT_FALSE(W->TakeWrittenNames(Names));
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<String>{u"a.db", u"b.db"}));
  EXPECT_FALSE(W->TakeWrittenNames(Names));
  EXPECT_TRUE(Names.empty());
  EXPECT_FALSE(W->Gone());

  unlink((Dir + "/a.db").c_str());
  unlink((Dir + "/b.db").c_str());
  ASSERT_EQ(rmdir(Dir.c_str()), 0);
  ASSERT_TRUE(TkvEventObj::WaitForSet(W->Event(), 10000));
  W->RemoveExtraEvents();
  EXPECT_TRUE(W->Gone());
}

// A sub-tree watch also wakes for folders made after it started.
TEST(KvFolderWatchLinux, SubTreeFollowsNewFolders) {
  const std::string Dir = lmrtest::MakeTempDir("fwos");
  Ref<TkvFolderWatchLinux> W = Start(Dir, true, {fwFileName, fwCreate});
  ASSERT_TRUE(W);
  ASSERT_EQ(mkdir((Dir + "/sub").c_str(), 0700), 0);
  ASSERT_TRUE(TkvEventObj::WaitForSet(W->Event(), 10000));
  W->RemoveExtraEvents();
  EXPECT_FALSE(TkvEventObj::IsSet(W->Event()));
  lmrtest::WriteFileBytes(Dir + "/sub/x.txt", "x");
  EXPECT_TRUE(TkvEventObj::WaitForSet(W->Event(), 10000));

  Ref<TkvFolderWatchLinux> Flat = Start(Dir, false, {fwLastWrite});
  ASSERT_TRUE(Flat);
  lmrtest::WriteFileBytes(Dir + "/sub/y.txt", "y");
  lmrtest::WriteFileBytes(Dir + "/top.txt", "t");  // the flat watch wakes for this one only
  ASSERT_TRUE(TkvEventObj::WaitForSet(Flat->Event(), 10000));
  Flat->RemoveExtraEvents();
  std::vector<String> Names;
  Flat->TakeWrittenNames(Names);
  EXPECT_EQ(Names, (std::vector<String>{u"top.txt"}));
}

// The polling fall-back: a timer that fires every interval and is re-armed by
// RemoveExtraEvents; it sees no single writes.
TEST(KvFolderWatchLinux, PollingFallBack) {
  const std::string Dir = lmrtest::MakeTempDir("fwos");
  TForcePolling Force(true);
  TkvFolderWatchLinux::SetPollInterval(50);
  Ref<TkvFolderWatchLinux> W = Start(Dir, false, {fwCreate});
  TkvFolderWatchLinux::SetPollInterval(1000);
  ASSERT_TRUE(W);
  EXPECT_TRUE(W->Polling());
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(TkvEventObj::WaitForSet(W->Event(), 10000));
    W->RemoveExtraEvents();
    EXPECT_FALSE(TkvEventObj::IsSet(W->Event()));
  }
  std::vector<String> Names;
  EXPECT_FALSE(W->TakeWrittenNames(Names));
  EXPECT_TRUE(Names.empty());
  // A poll also serves a folder that is not there.
  EXPECT_TRUE(TkvFolderWatchOS::CreateFolderPoll(UTF8ToUTF16(Dir + "/gone"), {fwCreate}));
}
