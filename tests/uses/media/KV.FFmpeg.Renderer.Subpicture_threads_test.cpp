// The subpicture renderer on the authored disc's subtitle and menu packets (read with
// libavformat), drawing into textures of a GL context on llvmpipe against a test host whose
// media clock a test clock drives: the decoder's greys before the disc's colour table and its
// colours after, forced-only, menu button highlights, a picture held until the one before it
// was shown, and a picture without an end.
#include "KV.FFmpeg.Renderer.Subpicture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../render/ContextDX9TestSupport.h"
#include "DVDTestPlayer.h"
#include "KV.FFmpeg.Dependecies.h"
#include "System.Clock.h"
#include "TestDVDDisc.h"
#include "TestRendererHost.h"
#include "TestWait.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

std::string OutputPath(const std::string& Name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / Name).string();
}

// The packets of one VOB file, read to the end so that every stream exists.
struct TVOBPackets {
  AVFormatContext* Fmt = nullptr;
  std::vector<AVPacket*> All;
  explicit TVOBPackets(const std::string& Path) {
    if (avformat_open_input(&Fmt, Path.c_str(), av_find_input_format("mpeg"), nullptr) < 0) return;
    AVPacket* P = av_packet_alloc();
    while (av_read_frame(Fmt, P) >= 0) {
      All.push_back(av_packet_clone(P));
      av_packet_unref(P);
    }
    av_packet_free(&P);
  }
  ~TVOBPackets() {
    for (AVPacket*& P : All) av_packet_free(&P);
    avformat_close_input(&Fmt);
  }
  // The DVD subtitle stream of the given MPEG stream id.
  AVStream* Subtitles(int Id) const {
    for (unsigned i = 0; Fmt && i < Fmt->nb_streams; ++i)
      if (Fmt->streams[i]->codecpar->codec_id == AV_CODEC_ID_DVD_SUBTITLE && Fmt->streams[i]->id == Id)
        return Fmt->streams[i];
    return nullptr;
  }
  std::vector<AVPacket*> Of(const AVStream* S) const {
    std::vector<AVPacket*> Out;
    for (AVPacket* P : All)
      if (S && P->stream_index == S->index) Out.push_back(P);
    return Out;
  }
};

class THost : public lmrtest::TTestRendererHost, public TkvFFmpegSubpictureHost {
 public:
  int32_t VideoWidth() override { return 720; }
  int32_t VideoHeight() override { return 576; }
  TPointF VideoStretch() override { return TPointF(0, 0); }
  bool PreMultiplied() override { return false; }
  TkvSafeIntf<IkvSubpictureTexture>& SubpicTexture() override { return Slot; }
  void FrameUpdated() override {
    Ref<IkvSubpictureTexture> S = Slot.Get();
    std::lock_guard<std::mutex> L(ShownLock);
    Shown.push_back({CurrentPosition(), S ? S->GetStartFrameTime() : -1});
    lmrtest::TTestRendererHost::FrameUpdated();
  }
  TkvSafeIntf<IkvSubpictureTexture> Slot;
  std::mutex ShownLock;  // guards Shown
  // The clock and the shown picture's start (-1: none) at every change of the slot.
  std::vector<std::pair<int64_t, int64_t>> Shown;
};

struct TRig {
  TTestClock Clock;
  THost Host;
  std::unique_ptr<TkvFFmpegPlayerSubpictureRenderer> R = std::make_unique<TkvFFmpegPlayerSubpictureRenderer>();
  explicit TRig(const Ref<IkvContext>& C) {
    Host.Context = C;
    R->SetName(u"Subpicture");
    R->SetPlayer(&Host);
    Host.Attach(R.get());
  }
  ~TRig() {
    Host.Detach(R.get());
    R.reset();
  }
  // One packet through the renderer's queue, processed on this thread.
  void Feed(const AVPacket* P) {
    ASSERT_TRUE(R->Enqueue(TOmniMessage(MSG_PACKET, av_packet_clone(P))));
    R->ProcessAllMessages();
  }
  void Process() { R->ProcessAllMessages(); }
  // The clock moved to Position, the renderer told to look at its pictures' windows.
  void At(int64_t Position) {
    Host.SetPosition(Position);
    R->UpdateTiming();
    R->ProcessAllMessages();
  }
  int64_t PositionOf(const AVPacket* P) { return Host.StreamTimeToPosition(R->Stream(), P->pts); }
};

uint32_t Pixel(const Ref<IkvSubpictureTexture>& T, int X, int Y) {
  if (!T || !T->GetTexture()) return 0xDEADBEEF;
  const std::vector<uint32_t> Px = dx9test::ReadTexture(T->GetTexture());
  return Px.at(size_t(Y) * 720 + size_t(X));
}

TkvDVD_PGC_ColorTableRGB Title1Colors() {
  lmrtest::TDVDTestPlayer P(lmrtest::AuthoredDVDDisc());
  P.Next();
  EXPECT_TRUE(P.VM.NavPlayTitle(1, 1));
  return P.VM.State().ProgramChain->FPGCHeader.ColorTableRGB();
}

// The two pictures of subtitle stream 0 of title 1: the white box, then the forced yellow one.
struct TTitle1Subtitles {
  TVOBPackets V{lmrtest::AuthoredVideoTS() + "VTS_01_1.VOB"};
  AVStream* S = V.Subtitles(0x20);
  std::vector<AVPacket*> P = V.Of(S);
};

constexpr int kWhiteX = 360, kWhiteY = 470, kYellowX = 360, kYellowY = 515;

bool Near(uint32_t A, uint32_t B, int Tol = 3) {
  for (int Sh = 0; Sh < 32; Sh += 8)
    if (std::abs(int((A >> Sh) & 0xFF) - int((B >> Sh) & 0xFF)) > Tol) return false;
  return true;
}

TEST(SubpictureRenderer, TheDecodersGreysBeforeTheDiscsColourTableAndItsColoursAfter) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  Ref<IkvContext> C = dx9test::NewContext();
  TTitle1Subtitles Subs;
  ASSERT_NE(Subs.S, nullptr);
  ASSERT_EQ(Subs.P.size(), 2u);
  TRig Rig(C);
  Rig.R->SetStream(Subs.S);
  ASSERT_TRUE(Rig.R->InitRenderer());
  ASSERT_TRUE(Rig.R->SubpicValid());
  const int64_t White = Rig.PositionOf(Subs.P[0]), Yellow = Rig.PositionOf(Subs.P[1]);
  EXPECT_EQ(Yellow - White, 2000000);

  // Without a colour table: grey levels.
  Rig.Feed(Subs.P[1]);
  Rig.At(Yellow + 100000);
  Ref<IkvSubpictureTexture> T = Rig.Host.Slot.Get();
  ASSERT_NE(T, nullptr);
  T->GetTexture()->SaveToFile(UTF8ToUTF16(OutputPath("dvd-sub-greys.png")));
  const uint32_t Grey = Pixel(T, kYellowX, kYellowY);
  EXPECT_EQ(Grey >> 24, 0xFFu);
  EXPECT_EQ((Grey >> 16) & 0xFF, Grey & 0xFF);
  EXPECT_EQ((Grey >> 8) & 0xFF, Grey & 0xFF);

  // The title's colour table: the boxes in its colours, exactly inside their rectangles and
  // for their windows.
  const TkvDVD_PGC_ColorTableRGB Table = Title1Colors();
  Rig.R->SetColorTable(Table);
  Rig.Process();
  Rig.At(0);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const int64_t Start = i == 0 ? White : Yellow;
    Rig.Feed(Subs.P[size_t(i)]);
    Rig.At(Start + 100000);
    T = Rig.Host.Slot.Get();
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(T->GetStartFrameTime(), Start);
    EXPECT_NEAR(double(T->GetEndFrameTime() - Start), 1500000.0, 2000);
    const std::vector<uint32_t> Px = dx9test::ReadTexture(T->GetTexture());
    const TRect Box = i == 0 ? TRect(200, 450, 520, 490) : TRect(260, 500, 460, 530);
    size_t Wrong = 0;
    uint32_t Inside = Px[size_t(Box.Top + 5) * 720 + size_t(Box.Left + 5)];
    for (int32_t Y = 0; Y < 576; ++Y)
      for (int32_t X = 0; X < 720; ++X) {
        const bool In = X >= Box.Left && X < Box.Right && Y >= Box.Top && Y < Box.Bottom;
        Wrong += In ? !Near(Px[size_t(Y) * 720 + size_t(X)], Inside) : Px[size_t(Y) * 720 + size_t(X)] != 0;
      }
    EXPECT_EQ(Wrong, 0u);
    EXPECT_EQ(Inside >> 24, 0xFFu);
    bool FromTable = false;
    for (int32_t Entry : Table) FromTable |= Near(Inside & 0xFFFFFF, uint32_t(Entry));
    EXPECT_TRUE(FromTable) << std::hex << Inside;
    if (i == 0) {
      EXPECT_TRUE(Near(Inside, 0xFFEBEBEB, 8)) << std::hex << Inside;  // white on the disc's scale
      T->GetTexture()->SaveToFile(UTF8ToUTF16(OutputPath("dvd-sub-plain.png")));
    } else {
      EXPECT_GT((Inside >> 8) & 0xFF, 0xC0u);
      EXPECT_LT(Inside & 0xFF, 0x40u);  // yellow
      EXPECT_NE(Inside, Grey);
    }
    // Gone at its end.
    Rig.At(T->GetEndFrameTime());
    EXPECT_EQ(Rig.Host.Slot.Get(), nullptr);
  }

  // Forced only: the white box is not drawn, the forced yellow one is.
  Rig.R->SetForcedOnly(true);
  Rig.At(0);
  Rig.Feed(Subs.P[0]);
  Rig.At(White + 100000);
  EXPECT_EQ(Rig.Host.Slot.Get(), nullptr);
  Rig.Feed(Subs.P[1]);
  Rig.At(Yellow + 100000);
  T = Rig.Host.Slot.Get();
  ASSERT_NE(T, nullptr);
  EXPECT_GT((Pixel(T, kYellowX, kYellowY) >> 8) & 0xFF, 0xC0u);
  EXPECT_EQ(Pixel(T, kWhiteX, kWhiteY), 0u);
  T->GetTexture()->SaveToFile(UTF8ToUTF16(OutputPath("dvd-sub-forced.png")));
}

TEST(SubpictureRenderer, AColourTableGivenBeforeTheStreamOpensColoursTheFirstPicture) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  Ref<IkvContext> C = dx9test::NewContext();
  TTitle1Subtitles Subs;
  ASSERT_EQ(Subs.P.size(), 2u);
  TRig Rig(C);
  TkvDVD_PGC_ColorTableRGB Table = Title1Colors();
  // Entry 2 (the yellow box's) made blue: the picture must take this table, not the decoder's.
  Table[2] = 0x1020F0;
  Rig.R->SetColorTable(Table);
  EXPECT_FALSE(Rig.R->SubpicValid());
  Rig.R->SetStream(Subs.S);
  ASSERT_TRUE(Rig.R->InitRenderer());
  Rig.Feed(Subs.P[1]);
  Rig.At(Rig.PositionOf(Subs.P[1]) + 100000);
  EXPECT_TRUE(Near(Pixel(Rig.Host.Slot.Get(), kYellowX, kYellowY), 0xFF1020F0))
      << std::hex << Pixel(Rig.Host.Slot.Get(), kYellowX, kYellowY);
}

// The menu's picture (three buttons, no end) with the video manager's colour table and the
// highlight of button 1 as the machine reports it.
struct TMenu {
  TVOBPackets V{lmrtest::AuthoredVideoTS() + "VIDEO_TS.VOB"};
  AVStream* S = V.Subtitles(0x20);
  std::vector<AVPacket*> P = V.Of(S);
  TkvDVD_PGC_ColorTableRGB Table{};
  TkvDVD_VM_HilightState State;
  TMenu() {
    lmrtest::TDVDTestPlayer Player(lmrtest::AuthoredDVDDisc());
    Player.ToNav();
    Table = Player.VM.State().ProgramChain->FPGCHeader.ColorTableRGB();
    Player.VM.NavGetCurrentHilightState(State);
  }
};

TEST(SubpictureRenderer, AMenuButtonShowsInItsSelectedThenActivatedColoursWithoutANewPacket) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  Ref<IkvContext> C = dx9test::NewContext();
  TMenu M;
  ASSERT_FALSE(M.P.empty());
  ASSERT_TRUE(M.State.Valid);
  EXPECT_EQ(M.State.Selected.Area, TRect(100, 100, 301, 161));
  TRig Rig(C);
  Rig.R->SetStream(M.S);
  ASSERT_TRUE(Rig.R->InitRenderer());
  Rig.R->SetColorTable(M.Table);
  Rig.R->SetHilightState(M.State);
  Rig.Feed(M.P[0]);
  const int64_t Start = Rig.PositionOf(M.P[0]);
  Rig.At(Start + 100000);
  Ref<IkvSubpictureTexture> T = Rig.Host.Slot.Get();
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(T->GetEndFrameTime(), 0);
  const uint32_t Selected = Pixel(T, 150, 130);
  EXPECT_EQ(Selected >> 24, 0xFFu);
  EXPECT_GT((Selected >> 8) & 0xFF, 0xC0u);
  EXPECT_LT(Selected & 0xFF, 0x40u);  // yellow
  EXPECT_EQ(Pixel(T, 150, 230), 0u);  // button 2 is not drawn
  EXPECT_EQ(Pixel(T, 150, 90), 0u);
  T->GetTexture()->SaveToFile(UTF8ToUTF16(OutputPath("dvd-sub-menu-b1.png")));

  Rig.R->SetHilightActive(true);
  Rig.Process();
  T = Rig.Host.Slot.Get();
  ASSERT_NE(T, nullptr);
  const uint32_t Activated = Pixel(T, 150, 130);
  EXPECT_GT((Activated >> 16) & 0xFF, 0xC0u);
  EXPECT_LT((Activated >> 8) & 0xFF, 0x40u);  // red
  EXPECT_EQ(Pixel(T, 150, 230), 0u);

  // An activation queued behind the stream's end (a key pressed while the menu's picture
  // drained) is applied when the end comes, not dropped with the media behind it.
  Rig.R->SetHilightActive(false);
  Rig.Process();
  EXPECT_EQ(Pixel(Rig.Host.Slot.Get(), 150, 130), Selected);
  ASSERT_TRUE(Rig.R->Enqueue(TOmniMessage(MSG_EOF)));
  Rig.R->SetHilightActive(true);
  Rig.Process();
  EXPECT_TRUE(Rig.R->IsEOF());
  T = Rig.Host.Slot.Get();
  EXPECT_EQ(Pixel(T, 150, 130), Activated);

  // Without an end the picture stays, an hour on, until it is cleared.
  Rig.At(Start + 3600000000LL);
  EXPECT_EQ(Rig.Host.Slot.Get(), T);
  Rig.R->ClearSubpicture();
  Rig.Process();
  EXPECT_EQ(Rig.Host.Slot.Get(), nullptr);
  Rig.R->SetHilightActive(false);
  Rig.Process();
  EXPECT_EQ(Rig.Host.Slot.Get(), nullptr);  // nothing left to draw again
}

TEST(SubpictureRenderer, AHighlightReachingOutsideThePictureDrawsNothing) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  Ref<IkvContext> C = dx9test::NewContext();
  TMenu M;
  ASSERT_TRUE(M.State.Valid);
  TRig Rig(C);
  Rig.R->SetStream(M.S);
  ASSERT_TRUE(Rig.R->InitRenderer());
  Rig.R->SetColorTable(M.Table);
  TkvDVD_VM_HilightState Outside = M.State;
  Outside.Selected.Area.Left = 0;  // the picture starts at the first button's left edge
  Rig.R->SetHilightState(Outside);
  Rig.Feed(M.P[0]);
  Rig.At(Rig.PositionOf(M.P[0]) + 100000);
  EXPECT_EQ(Rig.Host.Slot.Get(), nullptr);
  // The same picture with the button inside draws it.
  Rig.R->SetHilightState(M.State);
  Rig.Process();
  Rig.At(Rig.PositionOf(M.P[0]) + 200000);
  EXPECT_NE(Rig.Host.Slot.Get(), nullptr);
}

// A host whose positions start a second later, so that the first picture is still due.
class TLateHost : public THost {
 public:
  int64_t StreamTimeToPosition(const AVStream* Stream, int64_t Timestamp) override {
    return THost::StreamTimeToPosition(Stream, Timestamp) + 1000000;
  }
};

TEST(SubpictureRenderer, WhilePlayingASecondPictureWaitsUntilTheFirstWasShown) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  Ref<IkvContext> C = dx9test::NewContext();
  TTitle1Subtitles Subs;
  ASSERT_EQ(Subs.P.size(), 2u);
  TTestClock Clock;
  TLateHost Host;
  Host.Context = C;
  auto R = std::make_unique<TkvFFmpegPlayerSubpictureRenderer>();
  R->SetPlayer(&Host);
  Host.Attach(R.get());
  R->SetStream(Subs.S);
  ASSERT_TRUE(R->InitPlayer());
  Host.SetPosition(0);
  // Both pictures arrive back to back, before the first one's window opens at 1 s; the
  // renderer's thread plays them while the clock runs.
  for (AVPacket* P : Subs.P) ASSERT_TRUE(R->Enqueue(TOmniMessage(MSG_PACKET, av_packet_clone(P))));
  R->SetPlaying(true);
  ASSERT_TRUE(lmrtest::WaitUntil(
      [&] {
        Clock.Advance(5);
        const Ref<IkvSubpictureTexture> T = Host.Slot.Get();
        return T && T->GetStartFrameTime() == 3000000;
      },
      std::chrono::seconds(60), std::chrono::milliseconds(2)));
  {
    std::lock_guard<std::mutex> L(Host.ShownLock);
    ASSERT_FALSE(Host.Shown.empty());
    // The white box was shown first, inside its window.
    EXPECT_EQ(Host.Shown[0].second, 1000000);
    EXPECT_GE(Host.Shown[0].first, 1000000);
    EXPECT_LT(Host.Shown[0].first, 2500000);
  }
  R->SetPlaying(false);
  Host.Detach(R.get());
  R.reset();
}

// While it plays, the renderer's thread takes the renderer's lock for each of its steps, one
// after another. A stream change (the same stream again, as a disc's navigation change hands it
// over) pauses that thread before it holds the lock: each change takes well under the 1000 ms a
// pause waits at most (three such waits, 3 s, when the thread was left waiting for the lock the
// change held), and the renderer plays again after it.
TEST(SubpictureRenderer, AStreamChangeWhilePlayingWaitsOutNoPause) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  Ref<IkvContext> C = dx9test::NewContext();
  TTitle1Subtitles Subs;
  ASSERT_EQ(Subs.P.size(), 2u);
  // The real clock: the pauses' time-outs run on it.
  TLateHost Host;
  Host.Context = C;
  auto R = std::make_unique<TkvFFmpegPlayerSubpictureRenderer>();
  R->SetPlayer(&Host);
  Host.Attach(R.get());
  R->SetStream(Subs.S);
  ASSERT_TRUE(R->InitPlayer());
  Host.SetPosition(0);
  R->SetPlaying(true);
  for (int32_t Round = 0; Round < 3; ++Round) {
    SCOPED_TRACE(Round);
    for (AVPacket* P : Subs.P) ASSERT_TRUE(R->Enqueue(TOmniMessage(MSG_PACKET, av_packet_clone(P))));
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return R->PlayingEvent()->IsSet(); }));
    const auto Start = std::chrono::steady_clock::now();
    R->SetStream(Subs.S);
    const auto Took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Start);
    EXPECT_LT(Took.count(), 900) << "a pause waited out its time-out";
    EXPECT_TRUE(R->PlayerInited());
    EXPECT_TRUE(R->Valid());
  }
  // Playing again: the white box shows in its window.
  Host.SetPosition(0);
  for (AVPacket* P : Subs.P) ASSERT_TRUE(R->Enqueue(TOmniMessage(MSG_PACKET, av_packet_clone(P))));
  EXPECT_TRUE(lmrtest::WaitUntil(
      [&] {
        const Ref<IkvSubpictureTexture> T = Host.Slot.Get();
        return T && T->GetStartFrameTime() == 1000000;
      },
      std::chrono::seconds(30)));
  R->SetPlaying(false);
  Host.Detach(R.get());
  R.reset();
}

}  // namespace
