// The media player's DVD services on the authored disc with all the player's threads: chapter
// skips, bookmark streams taken and set (before the open and while playing), and the segment
// and prohibited-operation notices that reach the main thread. Pictures are GL textures on
// llvmpipe, read back as the clips' frame codes; the media clock is the real one.
#include "KV.FFmpeg.Player.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../render/ContextDX9TestSupport.h"
#include "DVDPlayerCodes.h"
#include "KV.FFmpeg.Dependecies.h"
#include "System.Thread.h"
#include "TestDVDCopy.h"
#include "TestDVDDisc.h"
#include "TestWait.h"

namespace {

using namespace lmrtest;
using State = TkvVideoPlayerState;

// Title 1's frame codes: A1 0..149, A2 from 150; 25 frames a second.
constexpr int32_t Title1End = 400;

class DVDPlayerServices : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TkvFFmpegDependecies::Load());
    Context = dx9test::NewContext();
    ASSERT_TRUE(Context->GetValid());
  }
  std::unique_ptr<TDVDCodePlayer> NewPlayer() {
    auto P = std::make_unique<TDVDCodePlayer>();
    P->SetContext(Context);
    P->SetDisableAudio(true);
    return P;
  }
  // Opens Disc and plays it; true once a first frame is presented.
  static bool OpenAndPlay(TDVDCodePlayer& P, const std::string& Disc = AuthoredDVDDisc()) {
    if (!P.OpenDVD(UTF8ToUTF16(Disc))) return false;
    P.Play();
    return WaitUntil([&] { return P.FrameCounter() > 0; }, std::chrono::seconds(10));
  }
  // Runs what the player's threads queued to the main thread until Done holds.
  template <class F>
  static bool PumpUntil(F Done, std::chrono::milliseconds Limit = std::chrono::seconds(20)) {
    return WaitUntil(
        [&] {
          CheckSynchronize(0);
          return Done();
        },
        Limit);
  }

  Ref<IkvContext> Context;
};

// Playing, the next chapter starts at 2 s (frame 50) and the previous one goes back to the
// title's start; paused, a skip is not taken and playback goes on from the paused frame.
TEST_F(DVDPlayerServices, ChaptersStepOnlyWhilePlaying) {
  auto P = NewPlayer();
  ASSERT_TRUE(OpenAndPlay(*P));
  ASSERT_TRUE(EnterTitleOne(*P));
  ASSERT_TRUE(WaitForCode(*P, 5, 50));
  P->TakeCodes();
  P->PlayNext();
  ASSERT_TRUE(WaitForCode(*P, 50, 150)) << P->LastCode();
  const int32_t Second = P->FirstCodeIn(50, 150);
  EXPECT_GE(Second, 50);
  EXPECT_LE(Second, 56) << "chapter 2 starts at 2 s";
  ASSERT_TRUE(WaitForCode(*P, 60, 100));
  P->TakeCodes();
  P->PlayPrev();
  ASSERT_TRUE(WaitForCode(*P, 0, 50)) << P->LastCode();
  EXPECT_LE(P->FirstCodeIn(0, 50), 6) << "chapter 1 starts at 0 s";

  ASSERT_TRUE(WaitForCode(*P, 10, 30));
  P->Pause();
  ASSERT_EQ(P->State(), State::Paused);
  const int32_t Paused = P->LastCode();
  P->PlayNext();
  P->PlayPrev();
  P->TakeCodes();
  P->Play();
  ASSERT_TRUE(WaitForCode(*P, Paused + 20, 150)) << P->LastCode();
  const std::vector<int32_t> Codes = P->TakeCodes();
  ASSERT_FALSE(Codes.empty());
  EXPECT_LE(Codes.front(), Paused + 3) << "went on from the paused frame";
  for (size_t I = 1; I < Codes.size(); ++I) EXPECT_GE(Codes[I], Codes[I - 1]) << "no skip while paused, at " << I;
}

// Paused at 10 s of title 1, the bookmark stream carries the clock position in 90 kHz units.
// Set on a new player before it opens the disc, it is applied at the first frame: playback
// starts near 10 s (A2's frame 100, code 250) instead of at the menu. A damaged stream set
// before the open is ignored (the disc starts at its menu), and a good one set while the menu
// plays jumps there too.
TEST_F(DVDPlayerServices, BookmarkStreamsResumeWhereTheyWereTaken) {
  std::unique_ptr<TMemoryStream> Mark;
  {
    auto P = NewPlayer();
    EXPECT_EQ(P->GetDVDBookMarkStream(), nullptr) << "no disc";
    ASSERT_TRUE(OpenAndPlay(*P));
    ASSERT_TRUE(EnterTitleOne(*P));
    ASSERT_TRUE(WaitForCode(*P, 230, Title1End));
    P->Pause();
    const int64_t At = P->CurrentPosition();
    Mark = P->GetDVDBookMarkStream();
    ASSERT_NE(Mark, nullptr);
    EXPECT_EQ(Mark->Position(), 0);
    TkvDVD_VM_Bookmark B;
    ASSERT_TRUE(TkvDVD_VM_Bookmark::ReadFromStream(B, Mark.get()));
    EXPECT_TRUE(B.Valid);
    EXPECT_EQ(B.VTSNum, 1);
    EXPECT_EQ(B.PGCPositionPTS, At * 90000 / 1000000);
    // At 10 s exactly.
    P->SetPosition(10000000);
    ASSERT_TRUE(WaitUntil([&] { return P->CurrentPosition() == 10000000; }));
    Mark = P->GetDVDBookMarkStream();
    ASSERT_NE(Mark, nullptr);
    ASSERT_TRUE(TkvDVD_VM_Bookmark::ReadFromStream(B, Mark.get()));
    EXPECT_EQ(B.PGCPositionPTS, 900000);
    Mark->SetPosition(0);
  }
  // The machine positions at the VOBU that holds 10 s: within two VOBUs before it.
  auto Resumed = [](TDVDCodePlayer& P) {
    const int32_t C = P.FirstCodeIn(1, Title1End);
    return C >= 250 - 30 && C <= 252;
  };

  auto Q = NewPlayer();
  {
    // The player keeps a copy: the caller's stream may go before the open.
    TMemoryStream Caller;
    Caller.LoadFromStream(*Mark);
    EXPECT_FALSE(Q->SetDVDBookMarkStream(&Caller, false));
  }
  // At a quarter of the speed the frames after the jump fall due four times later: a slow
  // (sanitized) build still presents the first of them rather than finding them late, and the
  // first code shown is where the machine resumed.
  Q->SetPlaybackSpeed(0.25);
  ASSERT_TRUE(OpenAndPlay(*Q));
  ASSERT_TRUE(WaitForCode(*Q, 1, Title1End)) << Q->LastCode();
  EXPECT_TRUE(Resumed(*Q)) << Q->FirstCodeIn(1, Title1End);
  Q->SetPlaybackSpeed(1);
  EXPECT_LE(Q->FirstCodeIn(0, 1), -1) << "no menu frame before it";

  // A damaged stream (its end marker changed) is ignored: the disc starts at its menu.
  std::string Bytes(size_t(Mark->Size()), '\0');
  Mark->SetPosition(0);
  Mark->ReadBuffer(Bytes.data(), int64_t(Bytes.size()));
  Bytes.back() = char(Bytes.back() ^ 0x5A);
  TMemoryStream Broken;
  Broken.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  Broken.SetPosition(0);
  auto R = NewPlayer();
  EXPECT_FALSE(R->SetDVDBookMarkStream(&Broken, false));
  ASSERT_TRUE(OpenAndPlay(*R));
  ASSERT_TRUE(WaitUntil([&] { return R->DVDInfo()->GetCurrentPos().Domain == dVMG; }, std::chrono::seconds(10)));
  EXPECT_TRUE(WaitUntil([&] { return R->SubpicTexture().Get() != nullptr; }, std::chrono::seconds(10)))
      << "the menu's highlight";
  EXPECT_EQ(R->FirstCodeIn(1, Title1End), -1);

  // While the menu plays, the good stream jumps into A2 of title 1. (The first pictures after
  // the menu's still may come too late to be shown, so only the clip is checked here.)
  Mark->SetPosition(0);
  EXPECT_FALSE(R->SetDVDBookMarkStream(Mark.get(), false));
  ASSERT_TRUE(WaitForCode(*R, 1, Title1End)) << R->LastCode();
  const int32_t Jumped = R->FirstCodeIn(1, Title1End);
  EXPECT_GE(Jumped, 250 - 30);
  EXPECT_LT(Jumped, 300);
}

// The segment notice comes on the main thread, from the player, with the position 0: first
// for the menu the disc starts in, then for title 1 once Enter plays it.
TEST_F(DVDPlayerServices, NewSegmentNoticesReachTheMainThreadAtPositionZero) {
  auto P = NewPlayer();
  struct TNotice {
    TObject* Sender;
    bool OnMain;
    TkvDVD_VM_Bookmark Mark;
  };
  std::vector<TNotice> Notices;
  P->SetOnDVDNewSegment([&](TObject* Sender, const TkvDVD_VM_Bookmark& B) {
    Notices.push_back({Sender, IsMainThread(), B});
  });
  ASSERT_TRUE(OpenAndPlay(*P));
  ASSERT_TRUE(PumpUntil([&] { return !Notices.empty(); }));
  EXPECT_EQ(Notices.front().Mark.Domain, dVMG);
  ASSERT_TRUE(EnterTitleOne(*P));
  ASSERT_TRUE(PumpUntil([&] { return !Notices.empty() && Notices.back().Mark.Domain == dVTS; }));
  for (const TNotice& N : Notices) {
    EXPECT_EQ(N.Sender, P.get());
    EXPECT_TRUE(N.OnMain);
    EXPECT_EQ(N.Mark.PGCPositionPTS, 0);
  }
  EXPECT_EQ(Notices.back().Mark.VTSNum, 1);
  EXPECT_TRUE(Notices.back().Mark.Valid) << "a title's bookmark can be resumed";
}

// A copy whose title 1 chain forbids the title menu call (10) and the audio, subpicture and
// angle changes (20-22): entering the title reports that set on the main thread.
TEST_F(DVDPlayerServices, ProhibitedOperationsNoticeCarriesTheChainsSet) {
  const std::string VideoTS = CopyVideoTS("player-uops");
  const uint32_t Forbidden = 1u << 10 | 1u << 20 | 1u << 21 | 1u << 22;
  for (const char* Ext : {".IFO", ".BUP"}) {
    const std::string File = VideoTS + "VTS_01_0" + Ext;
    std::string B;
    {
      std::ifstream In(File, std::ios::binary);
      B.assign(std::istreambuf_iterator<char>(In), {});
    }
    const size_t PGCI = size_t(Get32(B, 0xCC)) * 2048;
    const size_t Chain = PGCI + Get32(B, PGCI + 12);
    ASSERT_EQ(Get32(B, Chain + 8), 0u);
    Put32(B, Chain + 8, Forbidden);
    std::ofstream(File, std::ios::binary | std::ios::trunc) << B;
  }
  auto P = NewPlayer();
  std::vector<TkvDVD_UOPS> Sets;
  bool OffMain = false;
  P->SetOnDVDProhibitedUOPSChange([&](TObject* Sender, TkvDVD_UOPS U) {
    OffMain = OffMain || !IsMainThread() || Sender != P.get();
    Sets.push_back(U);
  });
  ASSERT_TRUE(OpenAndPlay(*P, VideoTS.substr(0, VideoTS.size() - std::string("VIDEO_TS/").size())));
  ASSERT_TRUE(EnterTitleOne(*P));
  ASSERT_TRUE(PumpUntil([&] { return !Sets.empty() && Sets.back().IsProhibited(10); })) << Sets.size();
  EXPECT_FALSE(OffMain);
  const TkvDVD_UOPS& U = Sets.back();
  for (int32_t I : {10, 20, 21, 22}) EXPECT_TRUE(U.IsProhibited(I)) << I;
  for (int32_t I : {0, 7, 11, 19, 23}) EXPECT_FALSE(U.IsProhibited(I)) << I;
}

}  // namespace
