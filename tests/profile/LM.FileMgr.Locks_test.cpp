/*
 * Locks one library from several sides at once and checks which locks exclude each other, which
 * files appear in the Locks folder and which error is reported. The fixture writes a profile named
 * Lib, loads it in this process and starts child processes that load the same profile or simply
 * hold chosen files locked. Children and tests talk in single bytes, and a test waits for the
 * reply before it looks at the folder, so no step depends on timing. Lock waits run on a fake
 * clock, and dialogs are answered by a script instead of a user. The last test covers the file
 * builder's lock name, which is taken from a folder's name.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KV.MessageDlg.h"
#include "LM.FileMgr.h"
#include "LM.FileMgrTestSupport.h"
#include "System.Clock.h"

using lmrtest::PathExists;
using lmrtest::ReadFileBytes;
using lmrtest::S16;
using lmrtest::S8;
using lmrtest::TChildProcess;
using lmrtest::TScopedRoot;
using lmrtest::WriteFileBytes;

namespace {

using lmrtest::kBOM;

// Every reading of the lock-wait clock moves it on by 2.5 s, so a wait for a held lock
// file gives up after one pause instead of five seconds.
uint32_t FastTick() {
  // The counter is shared by all tests and is not set back between them. With readings of 2500,
  // 5000 and 7500, the third is already five seconds after the first.
  static std::atomic<uint32_t> t{0};
  return t += 2500;
}

// A dialog whose answers the test scripts.
class TScriptedDlg : public TInterfacedObject, public IkvMessageDlg {
 public:
  // One recorded question. The arguments are copied so that a test can compare them after the
  // dialog is gone.
  struct TCall {
    String Title, Msg;
    uint8_t AType;
    TkvMsgDlgButtonArray Left, Right;
    int32_t DefaultResult;
  };
  // Both members are static because the registered factory creates the dialog objects and a test
  // never holds one. SetUp clears them, otherwise questions from one test would be counted in the
  // next.
  static inline std::vector<TCall> Calls;
  static inline std::function<int32_t()> Answer;
  int32_t kvMessageDlgEx(const String& Title, const String& Msg, uint8_t AType, const TkvMsgDlgButtonArray& Left,
                         const TkvMsgDlgButtonArray& Right, int32_t, int32_t DefaultResult) override {
    Calls.push_back({Title, Msg, AType, Left, Right, DefaultResult});
    // Without a script the dialog returns the caller's default, which for the lock questions is
    // cancel, so a retry loop ends after one question.
    return Answer ? Answer() : DefaultResult;
  }
};

// Gives each test one manager, one loaded but unlocked profile and the helpers that start
// competing processes.
class ProfileLocks : public ::testing::Test {
 protected:
  // The order matters: the manager has to exist before its profiles folder can be asked for, and
  // Lib.lmp has to be on disk before NewProfile loads it.
  void SetUp() override {
    FClock = std::make_unique<TClockOverride>([] { return uint64_t{FastTick()}; });
    TScriptedDlg::Calls.clear();
    TScriptedDlg::Answer = nullptr;
    TkvMessageDlg::RegisterDefaultCreateMethod([] { return Ref<IkvMessageDlg>(new TScriptedDlg()); });
    Mgr = std::make_unique<TlmFileMgr>(0);
    WriteFileBytes(S8(Mgr->ProfilesPath()) + "Lib.lmp",
                   kBOM + "[Profile]\r\nAppInstDataDir=" + (Root / "library") + "\r\nOptions=Main\r\n");
    Profile = NewProfile();
    Locks = S8(Profile->LocksPath());
  }
  void TearDown() override {
    // ReplacedProfile is a plain pointer that a test may have aimed at Profile, so it is cleared
    // before that object is destroyed. The profile goes before the manager it was built on.
    ReplacedProfile = nullptr;
    Profile.reset();
    Mgr.reset();
    TkvMessageDlg::RegisterDefaultCreateMethod(nullptr);
    FClock.reset();
  }

  // Each call gives a separate profile object on the same library, which takes locks independently
  // of the others. The check is an EXPECT because ASSERT cannot be used in a function that returns
  // a value.
  std::unique_ptr<TlmProfile> NewProfile() {
    auto p = std::make_unique<TlmProfile>(*Mgr);
    EXPECT_EQ(p->LoadByName(u"Lib"), plrLoaded);
    return p;
  }

  // Another program on the library: it takes LockType, reports 'y' or 'n' and its error
  // number, and releases on 'u' (answering 'd'); it ends when told to or killed.
  std::unique_ptr<TChildProcess> Program(TlmProfileLockType LockType) {
    TlmFileMgr* mgr = Mgr.get();
    auto child = std::make_unique<TChildProcess>([mgr, LockType](int In, int Out) {
      TlmProfile p(*mgr);
      if (p.LoadByName(u"Lib") != plrLoaded) return 1;
      // The outcome is sent whether or not the lock was granted, and the child then stays alive. A
      // test can therefore tell what a failed LockDB cleaned up from what the end of a process
      // would release.
      const bool ok = p.LockDB(LockType);
      TChildProcess::Put(Out, ok ? 'y' : 'n');
      // The error number travels as one byte, so only values from 0 to 255 arrive unchanged.
      TChildProcess::Put(Out, static_cast<unsigned char>(p.LockDBErrorNo()));
      for (int c = TChildProcess::Get(In); c != -1 && c != 'q'; c = TChildProcess::Get(In)) {
        if (c == 'u') {
          p.UnLockDB();
          // The answer is sent after UnLockDB returns, so whoever receives 'd' knows that the lock
          // has been given up.
          TChildProcess::Put(Out, 'd');
        }
      }
      return 0;
    });
    EXPECT_TRUE(child->Started());
    return child;
  }
  struct TResult {
    int Answer;
    int Error;
  };
  // Reads the two bytes in the order Program writes them. It uses them up, so call it once per
  // child and before waiting for a 'd'.
  static TResult Report(TChildProcess& C) {
    const int a = C.Receive();
    return {a, C.Receive()};
  }

  // A program of another locking scheme (or any holder) that keeps the given files of the
  // Locks folder locked until it ends.
  std::unique_ptr<TChildProcess> Holder(const std::vector<std::string>& Names, const std::string& Folder = {}) {
    const std::string folder = Folder.empty() ? Locks : Folder;
    auto child = std::make_unique<TChildProcess>([folder, Names](int In, int Out) {
      std::vector<int> fds;
      for (const std::string& n : Names) {
        // O_CREAT lets a test hold files that do not exist yet, but the folder itself must be
        // there.
        int fd = ::open((folder + n).c_str(), O_RDWR | O_CREAT, 0644);
        // The zeroed start and length make the lock cover the whole file, and locks of this kind
        // require the process id field to be zero.
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        // This kind of lock belongs to the open file rather than to the process, and the call
        // fails at once instead of waiting. On failure the child ends without sending 'y', which
        // the check after the start notices.
        if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &fl) != 0) return 1;
        fds.push_back(fd);
      }
      TChildProcess::Put(Out, 'y');
      // The descriptors are left open on purpose: the locks last until the process ends, which any
      // byte received here brings about.
      TChildProcess::Get(In);
      return 0;
    });
    // Waiting for 'y' ensures that every named file is locked before the test goes on.
    EXPECT_EQ(child->Receive(), 'y');
    return child;
  }

  std::string Client(int N) const { return Locks + "Client (" + std::to_string(N) + ").ulck"; }
  // Writes the marker byte that a successful registration leaves in the protocol file. With it,
  // files held by Holder count as clients of the current scheme.
  void MarkProtocol() const { WriteFileBytes(Locks + "Protocol.elck", "\x01"); }

  // Declared first and so destroyed last, after the objects that work below it.
  TScopedRoot Root;
  std::unique_ptr<TlmFileMgr> Mgr;
  std::unique_ptr<TlmProfile> Profile;
  // File names are appended directly, so this path has to end with a delimiter.
  std::string Locks;
  std::unique_ptr<TClockOverride> FClock;
};

TEST_F(ProfileLocks, ClientsRegisterWithTheLowestFreeNumber) {
  ASSERT_TRUE(Profile->LockDB(pltUseLock));
  EXPECT_EQ(S8(Profile->DBClientFileName()), Client(1));
  EXPECT_GE(Profile->DBClientFP(), 0);
  EXPECT_EQ(Profile->DBInfoFP(), -1);  // the protocol file is only held while registering
  EXPECT_EQ(Profile->LockDBErrorNo(), 0);
  EXPECT_EQ(ReadFileBytes(Locks + "Protocol.elck").substr(0, 1), "\x01");

  auto other = Program(pltUseLock);
  ASSERT_EQ(Report(*other).Answer, 'y');
  EXPECT_TRUE(PathExists(Client(2)));

  // This profile lives in the same process as the first one and still gets a number of its own:
  // clients are counted per profile object, not per program.
  auto third = NewProfile();
  ASSERT_TRUE(third->LockDB(pltUseLock));
  EXPECT_EQ(S8(third->DBClientFileName()), Client(3));

  Profile->UnLockDB();
  EXPECT_FALSE(PathExists(Client(1)));
  EXPECT_EQ(Profile->DBClientFP(), -1);
  EXPECT_EQ(Profile->DBClientFileName(), u"");
  Profile->UnLockDB();  // nothing held: nothing happens
  EXPECT_TRUE(PathExists(Locks + "Protocol.elck"));

  // Numbers 2 and 3 are still in use, so the gap left by the first client is filled before 4 is
  // considered.
  auto fourth = NewProfile();
  ASSERT_TRUE(fourth->LockDB(pltUseLock));
  EXPECT_EQ(S8(fourth->DBClientFileName()), Client(1));

  // Taking a lock again first gives up the one held.
  ASSERT_TRUE(fourth->LockDB(pltUseLock));
  // Had the old registration been kept during the second call, 1, 2 and 3 would all be taken and
  // the result would be 4.
  EXPECT_EQ(S8(fourth->DBClientFileName()), Client(1));
}

TEST_F(ProfileLocks, NumbersFollowNaturalOrderOfTheLiveClients) {
  // Without the marker, the held client files would be taken for an older scheme and registration
  // would be refused.
  MarkProtocol();
  struct TCase {
    std::vector<std::string> Held;
    int Next;
  };
  // The ten-client case fails if names are compared as plain text, where 10 sorts before 2. In the
  // last case "client (1).ulck" occupies number 1 despite its case, while the name without a
  // number and the unrelated file occupy none, which gives 2.
  const TCase cases[] = {
      {{"Client (1).ulck", "Client (2).ulck", "Client (4).ulck"}, 3},
      {{"Client (1).ulck", "Client (2).ulck", "Client (3).ulck", "Client (4).ulck", "Client (5).ulck",
        "Client (6).ulck", "Client (7).ulck", "Client (8).ulck", "Client (9).ulck", "Client (10).ulck"},
       11},
      {{"Client (2).ulck"}, 1},
      {{"Client (x).ulck", "client (1).ulck", "Other.ulck"}, 2},
  };
  // Files of earlier cases stay on disk unlocked. The third case therefore also shows that the
  // leftover "Client (1).ulck" does not count, since only number 2 is held and 1 is handed out.
  for (const TCase& c : cases) {
    auto holder = Holder(c.Held);
    auto p = NewProfile();
    ASSERT_TRUE(p->LockDB(pltUseLock)) << c.Next;
    EXPECT_EQ(S8(p->DBClientFileName()), Client(c.Next));
    p.reset();
    holder.reset();  // killed: its files are stale now
  }
  // The next registration sweeps away every file nobody holds.
  ASSERT_TRUE(Profile->LockDB(pltUseLock));
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(Locks)) left.push_back(e.path().filename().string());
  // The directory iterator gives no fixed order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Client (1).ulck", "Protocol.elck"}));
}

TEST_F(ProfileLocks, AKilledClientsFileIsRemovedAndItsNumberReused) {
  auto crashed = Program(pltUseLock);
  ASSERT_EQ(Report(*crashed).Answer, 'y');
  crashed->Kill();
  ASSERT_TRUE(PathExists(Client(1)));  // left behind
  // An empty file that nobody has locked looks just like one whose owner has died.
  WriteFileBytes(Client(7), "");       // and an older leftover

  ASSERT_TRUE(Profile->LockDB(pltUseLock));
  EXPECT_EQ(S8(Profile->DBClientFileName()), Client(1));
  EXPECT_FALSE(PathExists(Client(7)));

  // A killed client does not keep an exclusive lock from being granted either.
  Profile->UnLockDB();
  auto crashed2 = Program(pltUseLock);
  ASSERT_EQ(Report(*crashed2).Answer, 'y');
  crashed2->Kill();
  EXPECT_TRUE(Profile->LockDB(pltExclusive));
}

TEST_F(ProfileLocks, ExclusiveOnlyWhenAloneAndThenNobodyElseGetsIn) {
  auto client = Program(pltUseLock);
  ASSERT_EQ(Report(*client).Answer, 'y');

  EXPECT_FALSE(Profile->LockDB(pltExclusive));
  EXPECT_EQ(Profile->LockDBErrorNo(), lmDBLockErrOthersPresent);
  EXPECT_EQ(Profile->DBInfoFP(), -1);
  EXPECT_EQ(Profile->DBClientFP(), -1);
  EXPECT_TRUE(PathExists(Client(1)));  // the live client's file is never deleted

  // The child gives up its lock but keeps running, so the exclusive lock is granted because of the
  // release and not because a process ended.
  client->Send('u');
  ASSERT_EQ(client->Receive(), 'd');
  EXPECT_FALSE(PathExists(Client(1)));
  ASSERT_TRUE(Profile->LockDB(pltExclusive));
  EXPECT_GE(Profile->DBInfoFP(), 0);
  EXPECT_EQ(Profile->DBClientFileName(), u"");

  // An exclusive holder keeps the protocol file locked, and every kind of lock needs that file
  // first. All three requests thus fail with the protocol error, before any client file is made.
  for (TlmProfileLockType t : {pltUseLock, pltOptions, pltExclusive}) {
    auto late = Program(t);
    const TResult r = Report(*late);
    EXPECT_EQ(r.Answer, 'n') << int(t);
    EXPECT_EQ(r.Error, lmDBLockErrProtocol) << int(t);
  }
  EXPECT_FALSE(PathExists(Client(1)));

  Profile->UnLockDB();
  EXPECT_EQ(Profile->DBInfoFP(), -1);
  EXPECT_EQ(ReadFileBytes(Locks + "Protocol.elck"), "\x01");  // kept, marker kept
  auto after = Program(pltUseLock);
  EXPECT_EQ(Report(*after).Answer, 'y');
}

TEST_F(ProfileLocks, TheOptionsLockIsHeldByOneProgram) {
  ASSERT_TRUE(Profile->LockDB(pltOptions));
  EXPECT_EQ(S8(Profile->DBOptionsFileName()), Locks + "profile.lck");
  EXPECT_GE(Profile->DBOptionsFP(), 0);
  // The options lock includes a normal client registration, so its holder counts as a client too.
  EXPECT_EQ(S8(Profile->DBClientFileName()), Client(1));

  auto editor = Program(pltOptions);
  const TResult r = Report(*editor);
  EXPECT_EQ(r.Answer, 'n');
  EXPECT_EQ(r.Error, lmDBLockErrOptions);
  // The refused program is still running here, so its client file was removed by the failed LockDB
  // itself.
  EXPECT_FALSE(PathExists(Client(2)));  // a failed lock leaves nothing behind

  auto user = Program(pltUseLock);
  ASSERT_EQ(Report(*user).Answer, 'y');
  EXPECT_TRUE(PathExists(Client(2)));

  Profile->UnLockDB();
  EXPECT_FALSE(PathExists(Locks + "profile.lck"));
  EXPECT_FALSE(PathExists(Client(1)));
  EXPECT_EQ(Profile->DBOptionsFileName(), u"");
  // The plain client with number 2 is still registered. It does not stand in the way, because the
  // options lock only excludes another holder of the same lock.
  auto editor2 = Program(pltOptions);
  EXPECT_EQ(Report(*editor2).Answer, 'y');
}

TEST_F(ProfileLocks, ClientsOfAnOlderSchemeBlockUntilTheyLeave) {
  auto old = Holder({"Client (1).ulck"});  // no marker in the protocol file
  EXPECT_FALSE(Profile->LockDB(pltUseLock));
  EXPECT_EQ(Profile->LockDBErrorNo(), lmDBLockErrUnmarked);
  EXPECT_EQ(Profile->DBInfoFP(), -1);
  EXPECT_FALSE(PathExists(Client(2)));

  // Makes the same attempt but reports the failure in a dialog. No answer is scripted, so the
  // default, cancel, ends it after one question.
  EXPECT_FALSE(Profile->LockDBMsg(*Mgr, pltUseLock));
  ASSERT_EQ(TScriptedDlg::Calls.size(), 1u);
  const TScriptedDlg::TCall& call = TScriptedDlg::Calls[0];
  EXPECT_EQ(call.Title, u"Database Access Error");
  EXPECT_EQ(call.Msg, u"This database is currently being accessed by someone on a MAC not using the SMB protocol.");
  EXPECT_EQ(call.AType, mtWarning);
  EXPECT_TRUE(call.Left.empty());
  EXPECT_EQ(call.Right, (TkvMsgDlgButtonArray{{u"Retry", mrRetry}, {u"Cancel", mrCancel}}));
  EXPECT_EQ(call.DefaultResult, mrCancel);

  // Once the old client is gone the library can be taken over, and registration writes the marker
  // itself.
  old.reset();
  ASSERT_TRUE(Profile->LockDB(pltUseLock));
  EXPECT_EQ(ReadFileBytes(Locks + "Protocol.elck"), "\x01");
}

TEST_F(ProfileLocks, TheOutgoingProfileOfThisProgramDoesNotCount) {
  ASSERT_TRUE(Profile->LockDB(pltUseLock));
  auto incoming = NewProfile();
  EXPECT_FALSE(incoming->LockDB(pltExclusive));
  EXPECT_EQ(incoming->LockDBErrorNo(), lmDBLockErrOthersPresent);

  // Names the profile about to be replaced, so that its own registration no longer blocks the
  // exclusive lock. Profile keeps its lock throughout.
  ReplacedProfile = Profile.get();
  EXPECT_TRUE(incoming->LockDB(pltExclusive));
  incoming->UnLockDB();

  // Only when it is the one client left.
  auto other = Program(pltUseLock);
  ASSERT_EQ(Report(*other).Answer, 'y');
  EXPECT_FALSE(incoming->LockDB(pltExclusive));
  EXPECT_EQ(incoming->LockDBErrorNo(), lmDBLockErrOthersPresent);
}

TEST_F(ProfileLocks, RetryDialogsAndSilentMode) {
  auto client = Program(pltUseLock);
  ASSERT_EQ(Report(*client).Answer, 'y');

  Mgr->SetSilentMode(true);
  // In silent mode a refused lock returns false straight away, as if the question had been
  // cancelled.
  EXPECT_FALSE(Profile->LockDBMsg(*Mgr, pltExclusive));
  EXPECT_TRUE(TScriptedDlg::Calls.empty());
  Mgr->SetSilentMode(false);

  // Retry once, then give up.
  int asked = 0;
  // The first question is answered with retry and the second with cancel, so two failed attempts
  // give exactly two recorded calls.
  TScriptedDlg::Answer = [&asked] { return ++asked == 1 ? mrRetry : mrCancel; };
  EXPECT_FALSE(Profile->LockDBMsg(*Mgr, pltExclusive));
  ASSERT_EQ(TScriptedDlg::Calls.size(), 2u);
  EXPECT_EQ(TScriptedDlg::Calls[1].Msg,
            u"It appears that other users are accessing this database. Make sure all other users are logged out of "
            u"Lumorascene and then try again.");

  // The other program leaves while the question is open: the retry succeeds.
  TScriptedDlg::Calls.clear();
  TChildProcess* c = client.get();
  // The script waits for the child's 'd' before it answers retry. Otherwise the second attempt
  // could run while the client is still registered.
  TScriptedDlg::Answer = [c] {
    c->Send('u');
    c->Receive();
    return mrRetry;
  };
  EXPECT_TRUE(Profile->LockDBMsg(*Mgr, pltExclusive));
  EXPECT_EQ(TScriptedDlg::Calls.size(), 1u);
  Profile->UnLockDB();

  // A held options lock asks with the "being updated" text.
  auto editor = Program(pltOptions);
  ASSERT_EQ(Report(*editor).Answer, 'y');
  TScriptedDlg::Calls.clear();
  TScriptedDlg::Answer = nullptr;  // the default result: cancel
  EXPECT_FALSE(Profile->LockDBMsg(*Mgr, pltOptions));
  ASSERT_EQ(TScriptedDlg::Calls.size(), 1u);
  EXPECT_EQ(TScriptedDlg::Calls[0].Msg,
            u"This database is currently being updated by another process and cannot be open at this time.");
  // The refusal concerned profile.lck, yet the client registration made on the way there is given
  // back as well.
  EXPECT_EQ(Profile->DBClientFP(), -1);
}

TEST_F(ProfileLocks, ExclusiveWithOldAlsoHoldsTheOldLayoutsInfoFile) {
  // The old layout keeps its lock file in another folder, which the test creates so that there is
  // something to lock.
  const std::string old = S8(Profile->OldDatabaseRootPath());
  std::filesystem::create_directories(old);
  ASSERT_TRUE(Profile->LockDB(pltExclusiveWithOld));
  EXPECT_GE(Profile->DBOldInfoFP(), 0);
  EXPECT_TRUE(PathExists(old + "dbInfo.dat"));
  Profile->UnLockDB();
  EXPECT_EQ(Profile->DBOldInfoFP(), -1);

  auto oldProgram = Holder({"dbInfo.dat"}, old);
  EXPECT_FALSE(Profile->LockDB(pltExclusiveWithOld));
  EXPECT_EQ(Profile->LockDBErrorNo(), lmDBLockErrOldLayout);
  // A failure on the old file also releases the protocol file of the current layout, so no
  // half-taken lock remains.
  EXPECT_EQ(Profile->DBInfoFP(), -1);
  // Asking for no lock succeeds even though the old program still holds its file.
  EXPECT_TRUE(Profile->LockDB(pltNone));
}

TEST_F(ProfileLocks, ALibraryInTheSharedDocumentsIsLockableByEveryUser) {
  const std::string shared = S8(Mgr->SharedPath()) + "Default";
  WriteFileBytes(S8(Mgr->ProfilesPath()) + "Shared.lmp",
                 kBOM + "[Profile]\r\nAppInstDataDir=" + shared + "\r\nOptions=Main\r\n");
  TlmProfile p(*Mgr);
  ASSERT_EQ(p.LoadByName(u"Shared"), plrLoaded);
  const std::string locks = S8(p.LocksPath());
  // The mask picks out the set-group-ID bit and the group's read, write and search rights, and
  // ignores the rest. On a directory that bit makes new files take over its group.
  EXPECT_EQ(lmrtest::FileMode(locks) & 02070, 02070u);
  EXPECT_EQ(lmrtest::FileMode(S8(p.DatabaseRootPath())) & 02070, 02070u);
  ASSERT_TRUE(p.LockDB(pltOptions));
  EXPECT_EQ(lmrtest::FileMode(locks + "Client (1).ulck"), 0660u);
  EXPECT_EQ(lmrtest::FileMode(locks + "profile.lck"), 0660u);
  EXPECT_EQ(lmrtest::FileMode(locks + "Protocol.elck"), 0660u);
  // A library elsewhere keeps private modes: only its owner can even read them.
  ASSERT_TRUE(Profile->LockDB(pltUseLock));
  EXPECT_EQ(lmrtest::FileMode(Client(1)), 0600u);
}

}  // namespace

TEST_F(ProfileLocks, TheFileBuilderLockIsOneFileHoweverTheFolderIsSpelled) {
  EXPECT_EQ(Mgr->FileBuilderLockFileName(u"Presentations"), u"");  // no active profile yet
  // Hands the profile over to the manager. The call returns null because none was active before.
  EXPECT_EQ(Mgr->TakeActiveProfile(NewProfile()), nullptr);
  const std::string expected = Locks + "fb.presentations.lck";
  // Only the last folder name counts, in lower case and with either delimiter:
  // "/data/Resources/Presentations/" becomes "presentations" and so "fb.presentations.lck".
  for (const String& spelling : {String(u"Presentations\\"), String(u"presentations"), String(u"PRESENTATIONS/"),
                                 String(u"/data/Resources/Presentations/")})
    EXPECT_EQ(S8(Mgr->FileBuilderLockFileName(spelling)), expected) << S8(spelling);
  EXPECT_EQ(S8(Mgr->FileBuilderLockFileName(u"Themes\\")), Locks + "fb.themes.lck");
  // None of these leaves a usable folder name, and the empty result means that there is no lock
  // file.
  for (const String& none : {String(), String(u"/"), String(u".."), String(u"\\.\\")})
    EXPECT_EQ(Mgr->FileBuilderLockFileName(none), u"") << S8(none);

  // A second program holding the lock under one spelling keeps out a writer using another.
  auto other = Holder({"fb.presentations.lck"});
  TkvLockFileInfo info;
  EXPECT_FALSE(CreateLockFile(Mgr->FileBuilderLockFileName(u"Presentations\\"), info, 0));
  other->Send('q');
  // The process must have ended before the next attempt, because its lock lasts as long as it
  // does.
  other->Wait();
  EXPECT_TRUE(CreateLockFile(Mgr->FileBuilderLockFileName(u"PRESENTATIONS"), info, 0));
  EXPECT_TRUE(CloseLockFile(info));
}
