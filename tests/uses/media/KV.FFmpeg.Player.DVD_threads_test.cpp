// The media player playing the authored DVD end to end with all its threads: menus with their
// button highlights drawn by the subpicture renderer into the player's subpicture slot, keys and
// mouse moves that select and activate buttons, titles played through the DVD decoder, chapter
// skips, the still cell, and subtitles. Pictures are GL textures on llvmpipe read back; the
// media clock is the real one.
#include "KV.FFmpeg.Player.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../render/ContextDX9TestSupport.h"
#include "DVDPlayerCodes.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.Globals.h"
#include "KV.LogList.h"
#include "PulseWarmUp.h"
#include "TestDVDCopy.h"
#include "TestDVDDisc.h"
#include "TestPulse.h"
#include "TestWait.h"

namespace {

using namespace lmrtest;
using Clock = std::chrono::steady_clock;

std::string OutputPath(const std::string& Name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / Name).string();
}

uint8_t Ch(uint32_t Px, int Shift) { return uint8_t((Px >> Shift) & 0xFF); }

// Each of alpha, red, green and blue within Tol of Want's.
bool Near(uint32_t Px, uint32_t Want, int Tol = 40) {
  for (int Sh : {0, 8, 16, 24})
    if (std::abs(int(Ch(Px, Sh)) - int(Ch(Want, Sh))) > Tol) return false;
  return true;
}

// The player with the codes of the frames it presented.
class TDVDPlayer : public TkvFFmpegPlayer {
 public:
  ~TDVDPlayer() override { CloseFile(); }
  void FrameUpdated() override {
    {
      std::lock_guard<std::mutex> L(CodesLock);
      Codes.push_back(lmrtest::DVDFrameCode(VideoTexture().Get()));
      Times.push_back(Clock::now());
    }
    TkvFFmpegPlayer::FrameUpdated();
  }
  std::vector<int32_t> TakeCodes() {
    std::lock_guard<std::mutex> L(CodesLock);
    Times.clear();
    return std::move(Codes);
  }
  std::mutex CodesLock;  // guards Codes and Times
  std::vector<int32_t> Codes;
  std::vector<Clock::time_point> Times;
};

class DVDPlayerTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TkvFFmpegDependecies::Load());
    Context = dx9test::NewContext();
    ASSERT_TRUE(Context->GetValid());
    Player = std::make_unique<TDVDPlayer>();
    Player->SetContext(Context);
    Player->SetDisableAudio(true);
  }
  void TearDown() override { Player.reset(); }

  // The disc folder, or its ISO image with the parameter set.
  static std::string Disc() { return GetParam() ? AuthoredDVDImage() : AuthoredDVDDisc(); }

  bool Open() {
    const auto T0 = Clock::now();
    if (!Player->OpenDVD(UTF8ToUTF16(Disc()))) return false;
    EXPECT_LT(Clock::now() - T0, std::chrono::seconds(10)) << "the first frame's wait";
    // A DVD shows its first picture once it plays.
    Player->Play();
    return WaitUntil([&] { return Player->FrameCounter() > 0; }, std::chrono::seconds(10));
  }

  // The subpicture slot's texture pixels, or empty.
  // The subpicture's pixels and width; Shown, when given, keeps the texture they came from.
  std::vector<uint32_t> SubpicPixels(uint32_t& W, Ref<IkvTexture>* Shown = nullptr) {
    Ref<IkvSubpictureTexture> S = Player->SubpicTexture().Get();
    Ref<IkvTexture> T = S ? S->GetTexture() : nullptr;
    if (Shown) *Shown = T;
    if (!T) return {};
    W = T->GetWidth();
    return dx9test::ReadTexture(T);
  }
  // The subpicture's pixel at coded-picture point (X, Y), mapped through the stretch divisors.
  static uint32_t At(const std::vector<uint32_t>& Px, uint32_t W, TPointF Stretch, int X, int Y) {
    const int TX = Stretch.X > 0 ? int(X / Stretch.X) : X, TY = Stretch.Y > 0 ? int(Y / Stretch.Y) : Y;
    return Px[size_t(TY) * W + size_t(TX)];
  }
  // What the subpicture shows at the buttons' centres, for failure messages.
  std::string ButtonPixels() {
    uint32_t W = 0;
    const std::vector<uint32_t> Px = SubpicPixels(W);
    if (Px.empty()) return "no subpicture";
    char Buf[64];
    std::string R;
    for (int B = 0; B < 3; ++B) {
      std::snprintf(Buf, sizeof Buf, "b%d %08x ", B + 1, At(Px, W, Player->VideoStretch(), 200, 130 + 100 * B));
      R += Buf;
    }
    return R;
  }
  // Which of the three menu buttons (by its centre) shows in Want, and that nothing shows at the
  // others' centres nor between them.
  bool ButtonsShow(int Lit, uint32_t Want) {
    uint32_t W = 0;
    const std::vector<uint32_t> Px = SubpicPixels(W);
    if (Px.empty()) return false;
    const TPointF St = Player->VideoStretch();
    for (int B = 0; B < 3; ++B) {
      const uint32_t P = At(Px, W, St, 200, 130 + 100 * B);
      if (B == Lit ? !Near(P, Want) : Ch(P, 24) != 0) return false;
    }
    return Ch(At(Px, W, St, 200, 180), 24) == 0 && Ch(At(Px, W, St, 50, 130), 24) == 0;
  }
  // A point of the menu's button coordinates (the DVD's storage resolution) in the video
  // renderer's picture size.
  TPointF ToPicture(float X, float Y) {
    const TPoint Size = Player->VideoRenderer()->Size();
    const TSize Res = Player->DVDInfo()->GetCurrentStorageResolution();
    return TPointF(X * float(Size.X) / float(Res.cx), Y * float(Size.Y) / float(Res.cy));
  }
  // Named per disc kind: the folder and image runs may save at once under a parallel ctest.
  static void SaveSubpicture(TkvFFmpegPlayer& P, const std::string& Name) {
    Ref<IkvSubpictureTexture> S = P.SubpicTexture().Get();
    ASSERT_TRUE(S && S->GetTexture());
    SaveTexture(S->GetTexture(), Name);
  }
  static void SaveTexture(const Ref<IkvTexture>& T, const std::string& Name) {
    T->SaveToFile(UTF8ToUTF16(OutputPath((GetParam() ? "image-" : "folder-") + Name)));
  }

  Ref<IkvContext> Context;
  std::unique_ptr<TDVDPlayer> Player;
};

constexpr uint32_t Navy = 0xFF000080, Yellow = 0xFFFFFF00, Activated = 0xFFED0E0C;

// The title menu: navy, b1 highlighted in the selection colour and nothing else; a mouse move
// selects b2; up and down are taken and come back to b2; Enter there plays title 2.
// The still menu presents no new frame without input, and Enter outside a menu is not taken.
TEST_P(DVDPlayerTest, MenuButtonsFollowMouseAndKeysAndEnterPlaysTitleTwo) {
  ASSERT_TRUE(Open());
  {
    Ref<IkvTexture> T;
    ASSERT_TRUE(WaitUntil([&] { return bool(T = Player->Texture()); }));
    const std::vector<uint32_t> Px = dx9test::ReadTexture(T);
    const uint32_t W = T->GetWidth(), H = T->GetHeight();
    EXPECT_TRUE(Near(Px[size_t(H / 2) * W + W / 2], Navy)) << std::hex << Px[size_t(H / 2) * W + W / 2];
  }
  EXPECT_TRUE(WaitUntil([&] { return ButtonsShow(0, Yellow); }, std::chrono::seconds(10))) << ButtonPixels();
  SaveSubpicture(*Player, "dvd-menu-b1-selected.png");

  // The still: frames stop coming (the same count for 900 ms, so that a renderer held up for a
  // moment on a loaded machine is not taken for the still).
  ASSERT_TRUE(WaitUntilSteady([&] { return Player->FrameCounter(); }, std::chrono::milliseconds(900)));
  const int32_t Count = Player->FrameCounter();
  EXPECT_FALSE(WaitUntil([&] { return Player->FrameCounter() != Count; }, std::chrono::seconds(2)));

  TCursor Cursor = crDefault;
  EXPECT_TRUE(Player->MouseMove({}, ToPicture(200, 230), Cursor));
  EXPECT_TRUE(WaitUntil([&] { return ButtonsShow(1, Yellow); }, std::chrono::seconds(20))) << ButtonPixels();
  EXPECT_FALSE(Player->MouseMove({}, ToPicture(200, 230), Cursor)) << "b2 is already selected";
  const TPoint Size = Player->VideoRenderer()->Size();
  EXPECT_FALSE(Player->MouseMove({}, TPointF(float(Size.X) / 2, float(Size.Y) + 10), Cursor)) << "below the picture";

  for (uint16_t K : {uint16_t(38), uint16_t(40)}) {
    uint16_t Key = K;
    EXPECT_TRUE(Player->KeyDown(Key, {})) << K;
  }
  // A handled key makes the highlight active: b2 turns to the activated colour, also while the
  // menu's still holds the renderers.
  EXPECT_TRUE(WaitUntil([&] { return ButtonsShow(1, Activated); }, std::chrono::seconds(20))) << ButtonPixels();
  SaveSubpicture(*Player, "dvd-menu-b2-activated.png");

  Player->TakeCodes();
  // Title 2's frames at a quarter of the speed, so that a slow (sanitized, loaded) build
  // presents them rather than dropping them as late.
  Player->SetPlaybackSpeed(0.25);
  uint16_t Enter = 13;
  EXPECT_TRUE(Player->KeyDown(Enter, {}));
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::lock_guard<std::mutex> L(Player->CodesLock);
        return !Player->Codes.empty() && Player->Codes.back() >= 1010;
      },
      std::chrono::seconds(20)));
  const std::vector<int32_t> Codes = Player->TakeCodes();
  int32_t Title2 = 0;
  for (int32_t C : Codes) Title2 += C >= 1000 && C < 1100;
  EXPECT_GE(Title2, 5);
  uint16_t Again = 13;
  EXPECT_FALSE(Player->KeyDown(Again, {}));
  EXPECT_EQ(Again, 13);
}

// The code of the last presented frame (-1 before the first).
int32_t LastCode(TDVDPlayer& P) {
  std::lock_guard<std::mutex> L(P.CodesLock);
  return P.Codes.empty() ? -1 : P.Codes.back();
}

// From the menu, Enter on b1 plays title 1; the first frame of the title once it comes.
// Enter on the menu's first button; the menu's frames read as code 0, so the title is there
// once a frame reads above it.
bool EnterTitleOne(TDVDPlayer& P) {
  uint16_t Enter = 13;
  if (!WaitUntil([&] { return P.KeyDown(Enter, {}); }, std::chrono::seconds(10))) return false;
  return WaitUntil(
      [&] {
        const int32_t C = LastCode(P);
        return C > 0 && C < 150;
      },
      std::chrono::seconds(20));
}

// Title 1: the next chapter goes on at 2 s (frame 50), the one after at 4 s; the still cell's
// clip follows (codes from 150), its last picture stays for the cell's 5 s still, and then the
// title's post command shows the menu (code 0).
TEST_P(DVDPlayerTest, TitleOneNextChaptersAndTheStillCell) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(WaitUntil([&] { return ButtonsShow(0, Yellow); }, std::chrono::seconds(10)));
  ASSERT_TRUE(EnterTitleOne(*Player));
  IkvDVDPlayer* DVD = Player->DVDPlayer();
  ASSERT_TRUE(WaitUntil([&] { return LastCode(*Player) >= 5; }, std::chrono::seconds(10)));
  Player->TakeCodes();
  // At a quarter of the speed the chapter's first frames fall due four times later: a slow
  // (sanitized, loaded) build still presents them rather than finding them late.
  Player->SetPlaybackSpeed(0.25);
  ASSERT_TRUE(DVD->DVDNextChapter());
  ASSERT_TRUE(WaitUntil([&] { return LastCode(*Player) >= 50; }, std::chrono::seconds(10)));
  {
    const std::vector<int32_t> Codes = Player->TakeCodes();
    int32_t First = -1;
    for (int32_t C : Codes)
      if (C >= 50) {
        First = C;
        break;
      }
    EXPECT_GE(First, 50);
    EXPECT_LE(First, 56) << "the chapter starts at 2 s";
  }
  Player->SetPlaybackSpeed(1);
  ASSERT_TRUE(DVD->DVDNextChapter());
  ASSERT_TRUE(WaitUntil([&] { return LastCode(*Player) >= 100; }, std::chrono::seconds(10)));
  // The still cell's clip follows without a chapter of its own.
  ASSERT_TRUE(WaitUntil([&] { return LastCode(*Player) >= 150; }, std::chrono::seconds(10)));
  ASSERT_TRUE(WaitUntil([&] { return LastCode(*Player) == 0; }, std::chrono::seconds(20))) << LastCode(*Player);
  std::lock_guard<std::mutex> L(Player->CodesLock);
  const std::vector<int32_t>& C = Player->Codes;
  // The clip's last picture as it first showed, and the menu's first after it.
  size_t Menu = C.size() - 1;
  while (Menu > 0 && C[Menu - 1] == 0) --Menu;
  ASSERT_GT(Menu, 0u);
  size_t Last = Menu - 1;
  while (Last > 0 && C[Last - 1] == C[Last]) --Last;
  EXPECT_GE(C[Last], 290) << "the clip's end";
  const auto Held = std::chrono::duration_cast<std::chrono::milliseconds>(Player->Times[Menu] - Player->Times[Last]);
  std::string Tail;
  for (size_t I = Menu > 12 ? Menu - 12 : 0; I <= Menu; ++I)
    Tail += std::to_string(C[I]) + "@" +
            std::to_string(
                std::chrono::duration_cast<std::chrono::milliseconds>(Player->Times[I] - Player->Times[Menu]).count()) +
            " ";
  EXPECT_GE(Held.count(), 4800) << "the 5 s still " << Tail;
  EXPECT_LT(Held.count(), 10000);
}

// With its sound on but no sound device (no server to connect to), title 1 plays without its
// audio renderer, which is dropped as the title's audio stream is chosen; a chapter skip then goes
// on at 2 s within the title as it does with the sound off. (The renderer was kept, sent packets
// nobody took, and the skip's wait for the renderers never ended; dropped but still counted,
// its queue that never filled let reading run on until the disc had left the title.)
TEST_P(DVDPlayerTest, WithoutASoundDeviceAChapterSkipPlaysOn) {
  Player = std::make_unique<TDVDPlayer>();
  Player->SetContext(Context);
  Player->SetDisableAudio(false);
  ASSERT_TRUE(Open());
  ASSERT_TRUE(WaitUntil([&] { return ButtonsShow(0, Yellow); }, std::chrono::seconds(10)));
  ASSERT_TRUE(EnterTitleOne(*Player));
  EXPECT_FALSE(Player->AudioRenderer()->Valid()) << "no sound device";
  ASSERT_TRUE(WaitUntil([&] { return LastCode(*Player) >= 5; }, std::chrono::seconds(10)));
  Player->TakeCodes();
  Player->SetPlaybackSpeed(0.25);
  ASSERT_TRUE(Player->DVDPlayer()->DVDNextChapter());
  EXPECT_TRUE(WaitUntil([&] { return LastCode(*Player) >= 50; }, std::chrono::seconds(20))) << LastCode(*Player);
  const std::vector<int32_t> Codes = Player->TakeCodes();
  int32_t First = -1;
  for (int32_t C : Codes)
    if (C >= 50) {
      First = C;
      break;
    }
  EXPECT_GE(First, 50);
  EXPECT_LE(First, 56) << "the chapter starts at 2 s";
  int32_t Title = -1, Chapter = -1;
  EXPECT_TRUE(Player->DVDInfo()->GetCurrentTitleInfo(Title, Chapter));
  EXPECT_EQ(Title, 1);
  EXPECT_EQ(Chapter, 2);
}

// At full speed a chapter skip shows the chapter's first picture: the first picture after the
// navigation change is not judged late against the clock the change set to its time (it was
// dropped, and the next ones with it while the decode caught up).
TEST_P(DVDPlayerTest, AChapterSkipShowsTheChaptersFirstPicture) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(WaitUntil([&] { return ButtonsShow(0, Yellow); }, std::chrono::seconds(10)));
  ASSERT_TRUE(EnterTitleOne(*Player));
  ASSERT_TRUE(WaitUntil([&] { return LastCode(*Player) >= 5; }, std::chrono::seconds(10)));
  for (const int32_t Chapter : {50, 100}) {
    SCOPED_TRACE(Chapter);
    Player->TakeCodes();
    ASSERT_TRUE(Player->DVDPlayer()->DVDNextChapter());
    ASSERT_TRUE(WaitUntil([&] { return LastCode(*Player) >= Chapter; }, std::chrono::seconds(10)));
    const std::vector<int32_t> Codes = Player->TakeCodes();
    int32_t First = -1;
    for (int32_t C : Codes)
      if (C >= Chapter) {
        First = C;
        break;
      }
    EXPECT_EQ(First, Chapter);
  }
}

// At full speed, a change of chain shows the new chain's first picture: title 2 (code 1000)
// reached from the menu's button, from the menu by number and from title 1 playing. The clock
// restarts at the chain's start as the change is taken, before the new input is opened and its
// first picture decoded: judged against that clock, the picture was late and dropped, and the
// ones after it while the decode caught up.
TEST_P(DVDPlayerTest, EveryChangeOfChainShowsItsFirstPicture) {
  const struct {
    const char* Name;
    bool FromTitleOne, Sound;
    std::function<bool(TDVDPlayer&)> Go;
  } Cases[] = {
      {"the menu's second button", false, false,
       [](TDVDPlayer& P) {
         uint16_t Down = 40, Enter = 13;
         return P.KeyDown(Down, {}) && WaitUntil([&] { return P.KeyDown(Enter, {}); }, std::chrono::seconds(10));
       }},
      {"title 2 from the menu", false, false, [](TDVDPlayer& P) { return P.DVDPlayer()->DVDSetTitle(2); }},
      {"title 2 from title 1", true, false, [](TDVDPlayer& P) { return P.DVDPlayer()->DVDSetTitle(2); }},
      // Title 2's sound is another stream (MP2 where title 1 has AC-3), chosen with the chain.
      {"title 2 from title 1, sound on but no sound device", true, true,
       [](TDVDPlayer& P) { return P.DVDPlayer()->DVDSetTitle(2); }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Player = std::make_unique<TDVDPlayer>();
    Player->SetContext(Context);
    Player->SetDisableAudio(!Case.Sound);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(WaitUntil([&] { return ButtonsShow(0, Yellow); }, std::chrono::seconds(10)));
    if (Case.FromTitleOne) {
      ASSERT_TRUE(EnterTitleOne(*Player));
      ASSERT_TRUE(WaitUntil([&] { return LastCode(*Player) >= 10; }, std::chrono::seconds(10)));
    }
    Player->TakeCodes();
    ASSERT_TRUE(Case.Go(*Player));
    ASSERT_TRUE(WaitUntil([&] { return LastCode(*Player) >= 1010; }, std::chrono::seconds(20))) << LastCode(*Player);
    const std::vector<int32_t> Codes = Player->TakeCodes();
    std::string Seen;
    int32_t First = -1;
    for (int32_t C : Codes) {
      if (C >= 1000 && First < 0) First = C;
      if (Seen.size() < 120) Seen += std::to_string(C) + " ";
    }
    EXPECT_EQ(First, 1000) << Seen;
  }
}

// The chapter reported is the picture's, not the navigation machine's, which stands where
// reading is, a second or so ahead: while title 1 plays into chapter 2 (at 2 s, code 50) and
// after a skip to chapter 3 (4 s, code 100), each picture shown a few frames away from a
// chapter's start reads as its own chapter.
TEST_P(DVDPlayerTest, TheReportedChapterIsThePictures) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(WaitUntil([&] { return ButtonsShow(0, Yellow); }, std::chrono::seconds(10)));
  ASSERT_TRUE(EnterTitleOne(*Player));
  std::string Wrong;
  int32_t Seen = 0;
  // Samples (code shown, chapter reported) until a code reaches Until; a code from Lo to Hi must
  // read as chapter Want.
  auto Sample = [&](int32_t Until, std::initializer_list<std::array<int32_t, 3>> Spans) {
    return WaitUntil(
        [&] {
          const int32_t Code = LastCode(*Player);
          int32_t Title = 0, Chapter = 0;
          EXPECT_TRUE(Player->GetShownDVDTitleInfo(Title, Chapter));
          for (const auto& S : Spans)
            if (Code >= S[0] && Code <= S[1]) {
              ++Seen;
              if (Title != 1 || Chapter != S[2])
                Wrong += std::to_string(Code) + ":" + std::to_string(Title) + "/" + std::to_string(Chapter) + " ";
            }
          return Code >= Until;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(5));
  };
  EXPECT_TRUE(Sample(60, {{1, 45, 1}, {56, 60, 2}}));
  ASSERT_TRUE(Player->DVDPlayer()->DVDNextChapter());
  EXPECT_TRUE(Sample(110, {{50, 95, 2}, {106, 110, 3}}));
  EXPECT_GT(Seen, 20);
  EXPECT_EQ(Wrong, "") << "code:title/chapter of the samples that read otherwise";
}

// A jump asked for during the still that closes title 1 (its last cell's 5 s) is carried out at
// once: title 2 chosen there shows its pictures, and the next chapter (the title's end) its menu,
// within a fraction of the still. (The jump woke the still's wait, but the cell's still was kept
// and the disc entered it again, so the jump came only once the still had run out.)
TEST_P(DVDPlayerTest, AJumpDuringTheClosingStillIsCarriedOutAtOnce) {
  const struct {
    const char* Name;
    std::function<bool(IkvDVDPlayer&)> Jump;
    std::function<bool(int32_t)> There;
  } Cases[] = {
      {"title 2", [](IkvDVDPlayer& D) { return D.DVDSetTitle(2); }, [](int32_t C) { return C >= 1000; }},
      {"next chapter", [](IkvDVDPlayer& D) { return D.DVDNextChapter(); }, [](int32_t C) { return C == 0; }},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Player = std::make_unique<TDVDPlayer>();
    Player->SetContext(Context);
    Player->SetDisableAudio(true);
    ASSERT_TRUE(Open());
    ASSERT_TRUE(WaitUntil([&] { return ButtonsShow(0, Yellow); }, std::chrono::seconds(10)));
    ASSERT_TRUE(EnterTitleOne(*Player));
    IkvDVDPlayer* DVD = Player->DVDPlayer();
    ASSERT_TRUE(WaitUntil([&] { return LastCode(*Player) >= 5; }, std::chrono::seconds(10)));
    ASSERT_TRUE(DVD->DVDNextChapter());
    ASSERT_TRUE(WaitUntil([&] { return LastCode(*Player) >= 50; }, std::chrono::seconds(10)));
    ASSERT_TRUE(DVD->DVDNextChapter());
    // The still cell's clip, then its last picture held: no new frame for 500 ms.
    ASSERT_TRUE(WaitUntil([&] { return LastCode(*Player) >= 290; }, std::chrono::seconds(20)));
    ASSERT_TRUE(WaitUntilSteady([&] { return Player->FrameCounter(); }, std::chrono::milliseconds(500)));
    const auto Asked = Clock::now();
    ASSERT_TRUE(Case.Jump(*DVD));
    ASSERT_TRUE(WaitUntil([&] { return Case.There(LastCode(*Player)); }, std::chrono::seconds(20)))
        << LastCode(*Player);
    EXPECT_LT(Clock::now() - Asked, std::chrono::milliseconds(2500)) << "the still is 5 s long";
  }
}

// A bookmark taken while title 1 plays is ahead of the picture shown by no more than what the
// decode thread has queued; given to the player at the menu after a reopen, it plays title 1 on
// from there: its first picture lies within two VOBUs (25 frames) before the bookmark, or a few
// frames after it, as the first pictures after a jump may come too late to be shown. The
// bookmark's position is on the 90 kHz clock (3600 a frame).
TEST_P(DVDPlayerTest, ABookmarkTakenWhileTitleOnePlaysResumesThereAfterAReopen) {
  ASSERT_TRUE(Open());
  ASSERT_TRUE(WaitUntil([&] { return ButtonsShow(0, Yellow); }, std::chrono::seconds(10)));
  ASSERT_TRUE(EnterTitleOne(*Player));
  ASSERT_TRUE(WaitUntil([&] { return LastCode(*Player) >= 75; }, std::chrono::seconds(10)));
  IkvDVDPlayer* DVD = Player->DVDPlayer();
  const int32_t Shown = LastCode(*Player);
  TkvDVD_VM_Bookmark B;
  ASSERT_TRUE(DVD->CanGetBookmark());
  ASSERT_TRUE(DVD->GetBookmark(B));
  EXPECT_TRUE(B.Valid);
  const int64_t At = B.PGCPositionPTS / 3600;
  EXPECT_GE(At, Shown - 13) << "the VOBU being read, or the one before";
  EXPECT_LE(At, Shown + 50) << "at most the queued time ahead";
  Player->CloseFile();

  ASSERT_TRUE(Open());
  ASSERT_TRUE(WaitUntil([&] { return ButtonsShow(0, Yellow); }, std::chrono::seconds(10)));
  Player->TakeCodes();
  // At a quarter of the speed the frames after the jump fall due four times later: a slow
  // (sanitized) build still presents the first of them rather than finding them late.
  Player->SetPlaybackSpeed(0.25);
  ASSERT_TRUE(Player->DVDPlayer()->SetBookmark(B));
  ASSERT_TRUE(WaitUntil([&] { return LastCode(*Player) > 0; }, std::chrono::seconds(10)));
  int32_t First = -1;
  {
    std::lock_guard<std::mutex> L(Player->CodesLock);
    for (int32_t C : Player->Codes)
      if (C > 0) {
        First = C;
        break;
      }
  }
  EXPECT_GE(First, At - 25);
  EXPECT_LE(First, At + 6);
}

// Title 1 with sound, on a private PulseAudio server whose monitor is recorded: the first audio
// track's 1000 Hz tone is heard, and once track 2 is chosen the other's 500 Hz.
TEST_P(DVDPlayerTest, AudioTrackTwoTurnsTheToneFromOneThousandToFiveHundredHertz) {
  if (!std::filesystem::exists("/usr/bin/pulseaudio")) GTEST_SKIP() << "no PulseAudio server program installed";
  TTestPulseServer Server;
  ASSERT_TRUE(Server.Start()) << Server.Why();
  TTestPulseRecorder Rec(Server.Server());
  ASSERT_NO_FATAL_FAILURE(WarmUpPulseSink(Rec));
  Player = std::make_unique<TDVDPlayer>();
  Player->SetContext(Context);
  ASSERT_TRUE(Open());
  ASSERT_TRUE(WaitUntil([&] { return ButtonsShow(0, Yellow); }, std::chrono::seconds(10)));
  ASSERT_TRUE(EnterTitleOne(*Player));
  // The tone of the last 2048 samples recorded (about 43 ms), as it comes.
  auto Tone = [&] {
    const std::vector<float> S = Rec.Samples();
    return S.size() < 2048 ? 0.0 : PeakFrequency(S, S.size() - 2048, 2048, 300, 1500, 5);
  };
  double Heard = 0;
  EXPECT_TRUE(WaitUntil([&] { return std::fabs((Heard = Tone()) - 1000) <= 15; }, std::chrono::seconds(10))) << Heard;
  Player->DVDPlayer()->SetDVDAudioByTrack(1);
  EXPECT_TRUE(WaitUntil([&] { return std::fabs((Heard = Tone()) - 500) <= 15; }, std::chrono::seconds(10))) << Heard;
  // And it stays there.
  const size_t From = Rec.Count();
  ASSERT_TRUE(Rec.WaitFor(From + kPulseTestRate / 2));
  EXPECT_NEAR(PeakFrequency(Rec.Samples(), From + kPulseTestRate / 4, 2048, 300, 1500, 5), 500, 15);
}

// Title 1 with subtitle stream 0 chosen: the white box shows around 1.8 s and the yellow one
// around 3.8 s; with forced subpictures only, just the yellow.
TEST_P(DVDPlayerTest, SubtitlesAndForcedOnly) {
  for (bool Forced : {false, true}) {
    SCOPED_TRACE(Forced ? "forced only" : "all");
    ASSERT_TRUE(Open());
    ASSERT_TRUE(WaitUntil([&] { return ButtonsShow(0, Yellow); }, std::chrono::seconds(10)));
    ASSERT_TRUE(EnterTitleOne(*Player));
    IkvDVDPlayer* DVD = Player->DVDPlayer();
    DVD->SetDVDSubpictureByTrack(0);
    DVD->SetDVDSubpictureForcedOnly(Forced);
    // The box's centre in the coded picture, and the frame codes of its window.
    const struct {
      int X, Y;
      uint32_t Colour;
      int32_t From, To;
      const char* Png;
    } Boxes[] = {{360, 470, 0xFFEBEBEB, 25, 62, "dvd-sub-plain.png"},
                 {360, 515, Yellow, 75, 112, "dvd-sub-forced.png"}};
    for (const auto& B : Boxes) {
      SCOPED_TRACE(B.Png);
      // Near the box's first frame the title plays at a quarter of its speed: a slow (sanitized,
      // loaded) build presents its video late, and the last code shown would lag the box.
      const bool Timed = !(Forced && B.From < 50);
      if (Timed) {
        WaitUntil([&] { return LastCode(*Player) >= B.From - 12; }, std::chrono::seconds(15));
        Player->SetPlaybackSpeed(0.25);
      }
      // The texture the box was seen in is kept for the picture: on a loaded machine the box may
      // be gone again by the time it is saved.
      int32_t SeenAt = -1;
      Ref<IkvTexture> SeenIn;
      WaitUntil(
          [&] {
            const int32_t C = LastCode(*Player);
            uint32_t W = 0;
            Ref<IkvTexture> T;
            const std::vector<uint32_t> Px = SubpicPixels(W, &T);
            if (!Px.empty() && Near(At(Px, W, Player->VideoStretch(), B.X, B.Y), B.Colour)) {
              SeenAt = C;
              SeenIn = T;
            }
            return SeenAt >= 0 || C > B.To;
          },
          std::chrono::seconds(15), std::chrono::milliseconds(5));
      Player->SetPlaybackSpeed(1);
      if (!Timed) {
        EXPECT_EQ(SeenAt, -1) << "the plain box is not forced";
        continue;
      }
      // The subpicture renderer and the video renderer present on their own threads at the same
      // clock time, so the box may show while the frame before its first is still the last code.
      EXPECT_GE(SeenAt, B.From - 1);
      EXPECT_LE(SeenAt, B.To);
      if (SeenIn) SaveTexture(SeenIn, Forced ? "dvd-sub-forced.png" : B.Png);
    }
    Player->CloseFile();
  }
}

// A copy whose data packs are all scrambled is not opened: OpenDVD fails with one log entry
// for the disc, and the player shows no picture and no subpicture.
TEST(DVDPlayerOpen, ACopyWhoseDataPacksAreScrambledIsNotOpened) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  Ref<IkvContext> Context = dx9test::NewContext();
  ASSERT_TRUE(Context->GetValid());
  const std::string Folder = CopyVideoTS("dvdcss");
  ScrambleDataPacks(Folder);
  const std::string Root = Folder.substr(0, Folder.size() - std::string("VIDEO_TS/").size());
  TDVDPlayer Player;
  Player.SetContext(Context);
  Player.SetDisableAudio(true);
  EXPECT_FALSE(Player.OpenDVD(UTF8ToUTF16(Root)));
  // The copy's folder is new, so every entry naming it is this open's.
  const String Log = TroubleshootingLog().GetText();
  const String Name = UTF8ToUTF16(Folder + "VIDEO_TS.IFO");
  size_t Lines = 0;
  for (size_t At = Log.find(Name); At != String::npos; At = Log.find(Name, At + 1)) ++Lines;
  EXPECT_EQ(Lines, 1u) << UTF16ToUTF8(Log);
  Player.Play();
  EXPECT_EQ(Player.DVDPlayer(), nullptr);
  EXPECT_EQ(Player.Texture(), nullptr);
  EXPECT_EQ(Player.SubpicTexture().Get(), nullptr);
  EXPECT_EQ(Player.FrameCounter(), 0);
}

INSTANTIATE_TEST_SUITE_P(FolderAndImage, DVDPlayerTest, ::testing::Bool(),
                         [](const auto& I) { return I.param ? std::string("Image") : std::string("Folder"); });

// The player's threads against the user interface's: while a disc plays (menu or title 1), the
// interface thread sends keys, mouse moves and clicks, audio, subtitle and angle changes,
// chapter skips and bookmarks, taking them and handing them back, then closes the disc in the
// middle of it and opens it again, round after round. Stream changes reopen the renderers while
// the others run, and the close stops renderers whose threads are busy. No race
// (ThreadSanitizer) and no deadlock: each round must end within the watchdog's time.
TEST(DVDPlayerThreads, UserCallsAndReopensDuringPlaybackNeitherRaceNorDeadlock) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  Ref<IkvContext> Context = dx9test::NewContext();
  ASSERT_TRUE(Context->GetValid());
  TDVDPlayer Player;
  Player.SetContext(Context);
  Player.SetDisableAudio(true);
  constexpr auto kWatchdog = std::chrono::seconds(240);
  constexpr int kRounds = 12;
  // Four rounds take every start (folder and image, menu and title); further rounds run while
  // the time allows, so a slow sanitized build under a parallel ctest stays inside the test's
  // time limit.
  constexpr int kMinRounds = 4;
  constexpr auto kBudget = std::chrono::seconds(25);
  const auto Started = std::chrono::steady_clock::now();
  for (int Round = 0; Round < kRounds; ++Round) {
    if (Round >= kMinRounds && std::chrono::steady_clock::now() - Started > kBudget) break;
    SCOPED_TRACE("round " + std::to_string(Round));
    ASSERT_TRUE(Player.OpenDVD(UTF8ToUTF16(Round % 4 == 3 ? AuthoredDVDImage() : AuthoredDVDDisc())));
    Player.Play();
    ASSERT_TRUE(WaitUntil([&] { return Player.FrameCounter() > 0; }, std::chrono::seconds(20)));
    IkvDVDPlayer* DVD = Player.DVDPlayer();
    ASSERT_NE(DVD, nullptr);
    // Odd rounds start in title 1, with its subtitles and chapters; even ones in the menu.
    if (Round % 2 == 1) DVD->DVDSetTitle(1);
    // Sixty of each call a round: a key or a forced-only change can make the decode thread take a
    // navigation change and flush the renderers, so more calls would mostly stall playback.
    auto User = std::async(std::launch::async, [&] {
      std::unique_ptr<TMemoryStream> Mark;
      for (int i = 0; i < 720; ++i) {
        TCursor Cursor = crDefault;
        const TPointF Pt(float(i * 37 % 720), float(i * 53 % 480));
        uint16_t Key = uint16_t(i % 9 == 0 ? 13 : 37 + i % 4);
        switch (i % 12) {
          case 0: Player.KeyDown(Key, {}); break;
          case 1: Player.MouseMove({}, Pt, Cursor); break;
          case 2:
            if (i / 12 % 2)
              DVD->SetDVDSubpictureByTrack(0);
            else
              DVD->SetDVDSubpictureByChannelIndex(i / 24 % 3);
            break;
          case 3: DVD->SetDVDAudioByTrack(i / 12 % 2); break;
          case 4: DVD->DVDSetAngle(1); break;
          case 5:
            if (auto M = Player.GetDVDBookMarkStream()) Mark = std::move(M);
            break;
          case 6: DVD->SetDVDSubpictureForcedOnly(i / 12 % 2 == 0); break;
          case 7:
            Player.MouseDown(TMouseButton::mbLeft, {}, Pt, Cursor);
            Player.MouseUp(TMouseButton::mbLeft, {}, Pt, Cursor);
            break;
          case 8:
            if (i % 48 == 8) DVD->DVDNextChapter();
            break;
          case 9:
            if (Mark && i % 120 == 9) {
              Mark->SetPosition(0);
              Player.SetDVDBookMarkStream(Mark.get(), false);
            }
            break;
          case 10: (void)Player.SubpicTexture().Get(); break;
          default: std::this_thread::sleep_for(std::chrono::milliseconds(1)); break;
        }
      }
      // Closed while it plays and while the user's changes are still being taken.
      Player.CloseFile();
    });
    if (User.wait_for(kWatchdog) != std::future_status::ready) {
      std::fprintf(stderr, "round %d: the user-interface calls or the close hang (deadlock)\n", Round);
      std::abort();
    }
    User.get();
  }
}

}  // namespace
