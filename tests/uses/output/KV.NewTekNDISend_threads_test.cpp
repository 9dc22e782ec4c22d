#include "KV.NewTekNDISend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../render/ContextDX9TestSupport.h"
#include "FakeNDIRuntime.h"
#include "KV.Bitmap.h"
#include "TestPulse.h"
#include "TestRoot.h"
#include "TestWait.h"

namespace {

using namespace std::chrono_literals;

// Every test of this file sends through the fake runtime, loaded once for the process.
class NDISend : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dir = new std::string(lmrtest::MakeTempDir("ndi") + "/NDI");
    lmrtest::MakeFakeNDIRuntime(*Dir, lmrtest::AllNDILibraries());
    InitNDIRuntime(UTF8ToUTF16(*Dir));
    Rec = lmrtest::FakeNDIRecordOf(*Dir);
  }
  static void TearDownTestSuite() {
    FinalizeNDIRuntime();
    delete Dir;
    Dir = nullptr;
    Rec = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(NDIRuntimeLoaded());
    ASSERT_NE(Rec, nullptr);
    std::lock_guard<std::mutex> L(Rec->Lock);
    Rec->Calls.clear();
    Rec->Video.clear();
    Rec->Audio.clear();
    Rec->LastPixels.clear();
    Rec->PictureFrames = 0;
    Rec->FailCreate = false;
  }
  // A sender whose last reference went during a pass goes when that pass ends.
  void TearDown() override { EXPECT_TRUE(AllGone()); }

  static bool AllGone() {
    return lmrtest::WaitUntil([] {
      std::lock_guard<std::mutex> L(Rec->Lock);
      return Rec->Live == 0;
    });
  }

  static std::vector<FakeNDIVideoCall> Video() {
    std::lock_guard<std::mutex> L(Rec->Lock);
    return Rec->Video;
  }
  static std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> L(Rec->Lock);
    return Rec->Calls;
  }
  static size_t CountOf(const std::string& Call) {
    const std::vector<std::string> C = Calls();
    return size_t(std::count(C.begin(), C.end(), Call));
  }
  // Waits until the runtime got a frame whose bytes add up to Sum.
  static bool ReceivedSum(uint64_t Sum) {
    return lmrtest::WaitUntil([&] {
      for (const FakeNDIVideoCall& C : Video())
        if (C.Async && C.Frame.p_data && C.Sum == Sum) return true;
      return false;
    });
  }

  static std::string* Dir;
  static FakeNDIRecord* Rec;
};

std::string* NDISend::Dir = nullptr;
FakeNDIRecord* NDISend::Rec = nullptr;

std::vector<uint32_t> Pattern(int32_t W, int32_t H) {
  std::vector<uint32_t> Px(size_t(W) * size_t(H));
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X)
      Px[size_t(Y) * size_t(W) + size_t(X)] =
          0xFF000000u | uint32_t(X * 255 / W) << 16 | uint32_t(Y * 255 / H) << 8 | uint32_t((X ^ Y) & 0xFF);
  return Px;
}

uint64_t SumOf(const std::vector<uint32_t>& Px) {
  uint64_t S = 0;
  for (uint32_t P : Px) S += (P & 0xFF) + (P >> 8 & 0xFF) + (P >> 16 & 0xFF) + (P >> 24);
  return S;
}

void SavePng(const std::vector<uint8_t>& Bytes, int32_t W, int32_t H, const std::string& Name) {
  std::filesystem::create_directories("test-output/output");
  std::unique_ptr<TkvBitmap> Out = TkvBitmap::CreateBitmap(btLocal, W, H);
  TBitmapData D;
  ASSERT_TRUE(Out->Map(TMapAccess::Write, D));
  for (int32_t Y = 0; Y < H; ++Y)
    std::memcpy(static_cast<uint8_t*>(D.Data) + ptrdiff_t(Y) * D.Pitch, Bytes.data() + size_t(Y) * size_t(W) * 4,
                size_t(W) * 4);
  Out->Unmap(D);
  Out->SaveToFile(UTF8ToUTF16("test-output/output/" + Name));
}

TEST_F(NDISend, TheSenderTellsTheRuntimeItsNameAndProductAndEndsInOrder) {
  {
    Ref<TkvNewTekNDISend> S(new TkvNewTekNDISend(ntfNTSC720x480_29, u"Lumorascene Alternate Output"));
    ASSERT_TRUE(S->HasSender());
    std::lock_guard<std::mutex> L(Rec->Lock);
    EXPECT_EQ(Rec->Name, "Lumorascene Alternate Output");
    EXPECT_EQ(Rec->Groups, "");
    EXPECT_TRUE(Rec->ClockVideo);
    EXPECT_TRUE(Rec->ClockAudio);
    const std::string Product =
        "<ndi_product long_name=\"Lumorascene\" short_name=\"Lumorascene Presentation Software\" "
        "manufacturer=\"Korvane Development, Inc.\" version=\"1.000.000\" session=\"default\" "
        "model_name=\"S1\" serial=\"\"/>";
    EXPECT_EQ(Rec->Metadata, Product);
    EXPECT_EQ(Rec->MetadataLength, int32_t(Product.size()));
    EXPECT_EQ(Rec->MetadataTimecode, INT64_C(0x7FFFFFFFFFFFFFFF));
  }
  // Never given a frame: the end flushes without one, then ends the instance.
  const std::vector<std::string> C = Calls();
  ASSERT_GE(C.size(), 3u);
  EXPECT_EQ(C[C.size() - 2], "send_video_v2");
  EXPECT_EQ(C.back(), "send_destroy");
  EXPECT_EQ(CountOf("send_video_async_v2"), 0u);
  const std::vector<FakeNDIVideoCall> V = Video();
  ASSERT_EQ(V.size(), 1u);
  EXPECT_FALSE(V[0].HasFrame);
}

TEST_F(NDISend, ARefusedInstanceSendsNothing) {
  Rec->FailCreate = true;
  {
    Ref<TkvNewTekNDISend> S(new TkvNewTekNDISend(ntfNTSC720x480_29, u"Lumorascene Live"));
    EXPECT_FALSE(S->HasSender());
    const std::vector<uint32_t> Px = Pattern(720, 480);
    S->AddFrame(720, 480, TPixelFormat::BGRA, Px.data(), 720 * 4, 1);
  }
  EXPECT_EQ(Calls(), std::vector<std::string>{"send_create"});
}

// A drawn surface reaches the runtime as its pixels, in the frame record the format asks for.
TEST_F(NDISend, ASurfaceFrameArrivesAsDrawn) {
  constexpr int32_t W = 720, H = 480;
  const Ref<IkvContext> C = dx9test::NewContext();
  const Ref<IkvTexture> Surface =
      C->CreateTexture2(W, H, TPixelFormat::BGRA, {rtRenderTarget, rtShareable, rtLockable}, nullptr);
  ASSERT_NE(Surface, nullptr);
  const std::vector<uint32_t> Px = Pattern(W, H);
  dx9test::FillTexture(Surface, Px);
  ASSERT_EQ(dx9test::ReadTexture(Surface), Px);

  Ref<TkvNewTekNDISend> S(new TkvNewTekNDISend(ntfNTSC720x480_29, u"Lumorascene Live"));
  S->AddFrame(Surface, 7);
  ASSERT_TRUE(ReceivedSum(SumOf(Px)));
  std::vector<uint8_t> Got;
  NDIlib_video_frame_v2_t F;
  {
    std::lock_guard<std::mutex> L(Rec->Lock);
    Got = Rec->LastPixels;
    F = Rec->Video.back().Frame;
  }
  SavePng(Got, W, H, "ndi-frame.png");
  EXPECT_EQ(F.xres, W);
  EXPECT_EQ(F.yres, H);
  EXPECT_EQ(F.FourCC, 0x41524742u);
  EXPECT_EQ(F.frame_rate_N, 30000);
  EXPECT_EQ(F.frame_rate_D, 1001);
  EXPECT_FLOAT_EQ(F.picture_aspect_ratio, 1.5f);
  EXPECT_EQ(F.frame_format_type, NDIlib_frame_format_type_progressive);
  EXPECT_EQ(F.timecode, INT64_C(0x7FFFFFFFFFFFFFFF));
  EXPECT_EQ(F.line_stride_in_bytes, W * 4);
  ASSERT_EQ(Got.size(), Px.size() * 4);
  EXPECT_EQ(std::memcmp(Got.data(), Px.data(), Got.size()), 0);
}

// Raw frames: BGRA of the format's size copied as one block or row by row; BGRA of another size
// fitted in, its aspect kept and centred on black; any other pixel format, or a pitch shorter
// than a BGRA row, sent black (16- and 24-bit frames are no BGRA rows, and their buffers end
// before a BGRA frame's would).
enum TRawWant : uint8_t { rwExact, rwFitted, rwBlack };

struct TRawCase {
  const char* Name;
  int32_t Format;
  int32_t W, H, PitchPad;
  TPixelFormat PF;
  TRawWant Want;
  // Fitted: the picture's rows in the format (from, to), the rest black.
  int32_t Top = 0, Bottom = 0;
};

const TRawCase kRawCases[] = {
    {"SameSizeSamePitch", ntfNTSC720x480_29, 720, 480, 0, TPixelFormat::BGRA, rwExact},
    {"SameSizeWiderPitch", ntfNTSC720x480_29, 720, 480, 64, TPixelFormat::BGRA, rwExact},
    {"SmallerFrameIntoFullHD", ntfNTSC1920x1080_29, 1280, 720, 0, TPixelFormat::BGRA, rwFitted, 0, 1080},
    // 1280 x 720 at 720 wide is 405 rows high: 85 black rows above, 86 below.
    {"LargerFrame", ntfPAL720x576_25, 1280, 720, 0, TPixelFormat::BGRA, rwFitted, 85, 490},
    {"SixteenBitFrame", ntfNTSC720x480_29, 720, 480, 0, TPixelFormat::BGR_565, rwBlack},
    {"TwentyFourBitFrame", ntfNTSC720x480_29, 720, 480, 0, TPixelFormat::BGR, rwBlack},
    {"PitchShorterThanARow", ntfNTSC720x480_29, 720, 480, -4, TPixelFormat::BGRA, rwBlack},
};

class NDISendRaw : public NDISend, public ::testing::WithParamInterface<TRawCase> {};

TEST_P(NDISendRaw, TheFrameArrivesWithItsPixelsFittedOrBlack) {
  const TRawCase& Case = GetParam();
  const TkvNewTekSettings Fmt = TkvNewTekNDISend::FormatToSettings(Case.Format);
  const std::vector<uint32_t> Px = Pattern(Case.W, Case.H);
  // The frame's own rows: as long as its pixel format makes them, no longer.
  const int32_t Row = Case.W * PixelFormatBytesPerPixel(Case.PF);
  const int32_t Pitch = Row + Case.PitchPad;
  std::vector<uint8_t> Src(size_t(Pitch) * size_t(Case.H), 0xEE);
  for (int32_t Y = 0; Y < Case.H; ++Y)
    std::memcpy(&Src[size_t(Y) * size_t(Pitch)], &Px[size_t(Y) * size_t(Case.W)], size_t(std::min(Row, Pitch)));

  Ref<TkvNewTekNDISend> S(new TkvNewTekNDISend(Case.Format, u"Lumorascene Live"));
  S->AddFrame(Case.W, Case.H, Case.PF, Src.data(), Pitch, 3);
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return CountOf("send_video_async_v2") >= 1; }));
  const std::vector<FakeNDIVideoCall> V = Video();
  std::vector<uint8_t> Got;
  int32_t Pictures = 0;
  {
    std::lock_guard<std::mutex> L(Rec->Lock);
    Got = Rec->LastPixels;
    Pictures = Rec->PictureFrames;
  }
  EXPECT_EQ(V[0].Frame.xres, Fmt.xres);
  EXPECT_EQ(V[0].Frame.yres, Fmt.yres);
  EXPECT_EQ(V[0].Frame.line_stride_in_bytes, Fmt.xres * 4);
  ASSERT_EQ(Got.size(), size_t(Fmt.xres) * size_t(Fmt.yres) * 4);
  switch (Case.Want) {
    case rwExact: EXPECT_EQ(V[0].Sum, SumOf(Px)); break;
    case rwBlack:
      EXPECT_EQ(V[0].Sum, 0u);
      EXPECT_EQ(Pictures, 0);
      break;
    case rwFitted: {
      EXPECT_GT(Pictures, 0);
      SavePng(Got, Fmt.xres, Fmt.yres, std::string("ndi-fitted-") + Case.Name + ".png");
      auto RowSum = [&](int32_t Y) {
        uint64_t Sum = 0;
        for (int32_t X = 0; X < Fmt.xres * 4; ++X) Sum += Got[size_t(Y) * size_t(Fmt.xres) * 4 + size_t(X)];
        return Sum;
      };
      // Opaque picture rows from Top to Bottom, black (and clear) outside them; the picture's
      // left edge is dark and its right edge red, as the pattern's.
      for (int32_t Y : {Case.Top, (Case.Top + Case.Bottom) / 2, Case.Bottom - 1}) EXPECT_GT(RowSum(Y), 0u) << Y;
      if (Case.Top > 0) {
        EXPECT_EQ(RowSum(Case.Top - 1), 0u);
      }
      if (Case.Bottom < Fmt.yres) {
        EXPECT_EQ(RowSum(Case.Bottom), 0u);
      }
      const size_t Mid = size_t((Case.Top + Case.Bottom) / 2) * size_t(Fmt.xres) * 4;
      EXPECT_EQ(Got[Mid + 3], 0xFF);
      EXPECT_LT(Got[Mid + 2], 0x10);
      EXPECT_GT(Got[Mid + size_t(Fmt.xres - 1) * 4 + 2], 0xF0);
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(All, NDISendRaw, ::testing::ValuesIn(kRawCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A 1920 x 1080 output hands the sender its surface; the format is 1280 x 720: the runtime gets
// the picture scaled down to fill the format, not black.
TEST_F(NDISend, AFullHDOutputSendsItsPictureInA720pFormat) {
  const Ref<IkvContext> C = dx9test::NewContext();
  const Ref<IkvTexture> Surface =
      C->CreateTexture2(1920, 1080, TPixelFormat::BGRA, {rtRenderTarget, rtShareable, rtLockable}, nullptr);
  ASSERT_NE(Surface, nullptr);
  dx9test::FillTexture(Surface, Pattern(1920, 1080));
  Ref<TkvNewTekNDISend> S(new TkvNewTekNDISend(ntfNTSC1280x720_60, u"Lumorascene Live"));
  S->AddFrame(Surface, 1);
  ASSERT_TRUE(lmrtest::WaitUntil([&] {
    std::lock_guard<std::mutex> L(Rec->Lock);
    return Rec->PictureFrames >= 1;
  }));
  std::vector<uint8_t> Got;
  {
    std::lock_guard<std::mutex> L(Rec->Lock);
    Got = Rec->LastPixels;
  }
  ASSERT_EQ(Got.size(), size_t(1280) * 720 * 4);
  SavePng(Got, 1280, 720, "ndi-full-hd-in-720p.png");
  // The pattern's corners: dark at the top left, red and green at the bottom right.
  EXPECT_LT(Got[2], 0x10);
  const size_t Last = (size_t(719) * 1280 + 1279) * 4;
  EXPECT_GT(Got[Last + 2], 0xF0);
  EXPECT_GT(Got[Last + 1], 0xF0);
  EXPECT_EQ(Got[Last + 3], 0xFF);
}

// With no new frame the previous buffer goes again, and stays alive for the runtime (which
// reads every byte of each frame it is given) until a newer frame replaced it.
TEST_F(NDISend, WithoutANewFrameThePreviousBufferIsSentAgainAndKept) {
  Ref<TkvNewTekNDISend> S(new TkvNewTekNDISend(ntfPAL1280x720_50, u"Lumorascene Live"));
  const std::vector<uint32_t> A = Pattern(1280, 720);
  std::vector<uint32_t> B = A;
  for (uint32_t& P : B) P ^= 0x00FFFFFFu;
  S->AddFrame(1280, 720, TPixelFormat::BGRA, A.data(), 1280 * 4, 1);
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return CountOf("send_video_async_v2") >= 4; }));
  S->AddFrame(1280, 720, TPixelFormat::BGRA, B.data(), 1280 * 4, 2);
  ASSERT_TRUE(ReceivedSum(SumOf(B)));
  ASSERT_TRUE(lmrtest::WaitUntil([&] {
    const std::vector<FakeNDIVideoCall> V = Video();
    return V.size() >= 3 && V.back().Sum == SumOf(B) && V[V.size() - 2].Sum == SumOf(B);
  }));
  S = nullptr;
  ASSERT_TRUE(AllGone());

  const std::vector<FakeNDIVideoCall> V = Video();
  size_t Switch = 0;
  while (Switch < V.size() && V[Switch].Sum == SumOf(A)) ++Switch;
  ASSERT_GE(Switch, 4u);
  for (size_t i = 1; i < Switch; ++i) EXPECT_EQ(V[i].Frame.p_data, V[0].Frame.p_data) << i;
  EXPECT_NE(V[Switch].Frame.p_data, V[0].Frame.p_data);
  for (size_t i = Switch; i + 1 < V.size(); ++i) {
    EXPECT_EQ(V[i].Sum, SumOf(B)) << i;
    EXPECT_EQ(V[i].Frame.p_data, V[Switch].Frame.p_data) << i;
  }
  EXPECT_FALSE(V.back().HasFrame) << "the end flushes without a frame";
  EXPECT_EQ(Calls().back(), "send_destroy");
}

// Without audio each frame is followed by a frame period's sleep.
TEST_F(NDISend, WithoutAudioFramesLeaveAtTheFramePeriod) {
  Ref<TkvNewTekNDISend> S(new TkvNewTekNDISend(ntfNTSC1920x1080_24, u"Lumorascene Live"));
  ASSERT_EQ(S->FrameTime(), 42u);
  const std::vector<uint32_t> Px(size_t(1920) * 1080, 0xFF102030u);
  S->AddFrame(1920, 1080, TPixelFormat::BGRA, Px.data(), 1920 * 4, 1);
  // The clock moves on just after each send, so it is waited for as well.
  ASSERT_TRUE(
      lmrtest::WaitUntil([&] { return CountOf("send_video_async_v2") >= 8 && S->VideoTimeStamp() >= 8 * 20000; }));
  const int64_t Clock = S->VideoTimeStamp();
  EXPECT_LE(Clock, int64_t(CountOf("send_video_async_v2")) * 20000) << "one frame length a frame";
  S = nullptr;
  ASSERT_TRUE(AllGone());
  const std::vector<FakeNDIVideoCall> V = Video();
  ASSERT_GE(V.size(), 9u);
  for (size_t i = 1; i + 1 < V.size(); ++i) {
    const int64_t Gap = V[i].TimeUS - V[i - 1].TimeUS;
    EXPECT_GE(Gap, 41000) << i;
  }
  EXPECT_EQ(Clock % 20000, 0);
}

// The renderer's thread queues frames at 60 Hz while the sender sends; the sender's last
// reference goes with the renderer's thread in the middle of a run.
TEST_F(NDISend, SendingStopsCleanlyWhenTheSenderGoesMidRun) {
  const size_t Destroyed = CountOf("send_destroy");
  for (int Round = 0; Round < 4; ++Round) {
    Ref<TkvNewTekNDISend> S(new TkvNewTekNDISend(ntfNTSC1280x720_60, u"Lumorascene Live"));
    std::atomic<bool> Sent{false};
    std::thread Renderer([S, Round, &Sent]() mutable {
      std::vector<uint32_t> Px(size_t(1280) * 720);
      for (int i = 0; i < 10 + Round * 7; ++i) {
        std::fill(Px.begin(), Px.end(), 0xFF000000u | uint32_t(i));
        S->AddFrame(1280, 720, TPixelFormat::BGRA, Px.data(), 1280 * 4, uint32_t(i));
        std::this_thread::sleep_for(16ms);
      }
      Sent = true;
      S = nullptr;
    });
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return CountOf("send_video_async_v2") > 0; }));
    S = nullptr;
    Renderer.join();
    EXPECT_TRUE(Sent);
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return CountOf("send_destroy") == Destroyed + size_t(Round) + 1; }));
  }
}

// The runtime unloaded at the program's end while a released sender is inside a send on its
// own thread (the runtime's stand-in holds the send there): the unload waits for that send,
// destroys the instance, and once it returned no call runs in the runtime or is made later.
TEST(NDIUnload, TheUnloadWaitsForASendInFlightAndDestroysEveryInstance) {
  const std::string Dir = lmrtest::MakeTempDir("ndi-unload") + "/NDI";
  lmrtest::MakeFakeNDIRuntime(Dir, lmrtest::AllNDILibraries());
  InitNDIRuntime(UTF8ToUTF16(Dir));
  ASSERT_TRUE(NDIRuntimeLoaded());
  // The test's own reference keeps the stand-in mapped, so its record can be read after the
  // unload.
  const std::string Main = Dir + "/" + UTF16ToUTF8(NDILibraryNames[NDILibraryCount - 1]) + ".so";
  void* Keep = dlopen(Main.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(Keep, nullptr);
  FakeNDIRecord* Rec = lmrtest::FakeNDIRecordOf(Dir);
  ASSERT_NE(Rec, nullptr);
  {
    std::lock_guard<std::mutex> L(Rec->Lock);
    Rec->HoldVideo = true;
  }
  Ref<TkvNewTekNDISend> S(new TkvNewTekNDISend(ntfNTSC720x480_29, u"Lumorascene Live"));
  ASSERT_TRUE(S->HasSender());
  const std::vector<uint32_t> Px = Pattern(720, 480);
  S->AddFrame(720, 480, TPixelFormat::BGRA, Px.data(), 720 * 4, 1);
  {
    std::unique_lock<std::mutex> L(Rec->Lock);
    ASSERT_TRUE(Rec->Changed.wait_for(L, 20s, [&] { return Rec->VideoHeld; }));
  }
  int32_t InFlightAtReturn = -1, LiveAtReturn = -1;
  size_t CallsAtReturn = 0;
  std::thread Unload([&] {
    FinalizeNDIRuntime();
    std::lock_guard<std::mutex> L(Rec->Lock);
    InFlightAtReturn = Rec->InFlight;
    LiveAtReturn = Rec->Live;
    CallsAtReturn = Rec->Calls.size();
  });
  // The unload has begun: no new call is let in.
  ASSERT_TRUE(lmrtest::WaitUntil([] { return !NDIRuntimeLoaded(); }));
  {
    std::lock_guard<std::mutex> L(Rec->Lock);
    Rec->ReleaseVideo = true;
    Rec->Changed.notify_all();
  }
  Unload.join();
  EXPECT_EQ(InFlightAtReturn, 0) << "the send in flight ended before the unload returned";
  EXPECT_EQ(LiveAtReturn, 0) << "the unload destroyed the instance";
  // The sender goes on (a new frame is taken and its send refused) and then goes.
  S->AddFrame(720, 480, TPixelFormat::BGRA, Px.data(), 720 * 4, 2);
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return S->WaitForPaint(); }));
  S = nullptr;
  {
    std::lock_guard<std::mutex> L(Rec->Lock);
    EXPECT_EQ(Rec->Calls.size(), CallsAtReturn);
    EXPECT_EQ(std::count(Rec->Calls.begin(), Rec->Calls.end(), "send_destroy"), 1);
    EXPECT_EQ(Rec->Live, 0);
  }
  dlclose(Keep);
}

// ---------------------------------------------------------------------------
// With sound: a private sound server whose null sink the sender records
// ---------------------------------------------------------------------------

// Plays a sine of Hz into the default sink until stopped.
class TTonePlayer {
 public:
  TTonePlayer(const std::string& Server, double Hz) {
    const pa_sample_spec Spec{PA_SAMPLE_FLOAT32LE, lmrtest::kPulseTestRate, 2};
    int Err = 0;
    FSimple =
        pa_simple_new(Server.c_str(), "lmrtest", PA_STREAM_PLAYBACK, nullptr, "tone", &Spec, nullptr, nullptr, &Err);
    if (!FSimple) return;
    FThread = std::thread([this, Hz] {
      std::vector<float> Chunk(480 * 2);
      uint64_t N = 0;
      while (!FStop.load()) {
        for (size_t i = 0; i < 480; ++i, ++N) {
          const float V = 0.5f * float(std::sin(2 * M_PI * Hz * double(N) / lmrtest::kPulseTestRate));
          Chunk[2 * i] = Chunk[2 * i + 1] = V;
        }
        int E = 0;
        if (pa_simple_write(FSimple, Chunk.data(), Chunk.size() * sizeof(float), &E) < 0) break;
      }
    });
  }
  ~TTonePlayer() {
    FStop.store(true);
    if (FThread.joinable()) FThread.join();
    if (FSimple) pa_simple_free(FSimple);
  }
  bool Playing() const { return FSimple != nullptr; }

 private:
  pa_simple* FSimple = nullptr;
  std::thread FThread;
  std::atomic<bool> FStop{false};
};

class NDISendAudio : public NDISend {
 protected:
  void SetUp() override {
    NDISend::SetUp();
    if (!Server.Start()) GTEST_SKIP() << "no sound server here: " << Server.Why();
  }
  void TearDown() override {
    NDISend::TearDown();
    Server.Stop();
  }
  static std::vector<FakeNDIAudioCall> Audio() {
    std::lock_guard<std::mutex> L(Rec->Lock);
    return Rec->Audio;
  }

  lmrtest::TTestPulseServer Server;
};

// What the computer plays reaches the runtime in 800-sample planar blocks, and the video
// clock never runs ahead of the blocks sent.
TEST_F(NDISendAudio, TheSoundPlayedIsSentAndPacesTheVideo) {
  TTonePlayer Tone(Server.Server(), 1000);
  ASSERT_TRUE(Tone.Playing());
  Ref<TkvNewTekNDISend> S(new TkvNewTekNDISend(ntfNTSC1280x720_60, u"Lumorascene Live"));
  ASSERT_TRUE(S->AudioEnabled());
  EXPECT_GT(S->LastSourceFrames(), 0u);
  // The audio clock runs from the start; the first frame comes a third of a second later,
  // and video catches up with it.
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Audio().size() >= 20; }));
  const int64_t AudioAtFirstFrame = S->AudioTimeStamp();
  std::vector<uint32_t> Px(size_t(1280) * 720, 0xFF336699u);
  S->AddFrame(1280, 720, TPixelFormat::BGRA, Px.data(), 1280 * 4, 1);
  // Half a second of sound in the blocks.
  ASSERT_TRUE(lmrtest::WaitUntil([&] {
    size_t Loud = 0;
    for (const FakeNDIAudioCall& A : Audio())
      if (lmrtest::LevelDB(A.Samples, 0, 800) > -20) ++Loud;
    return Loud >= 30;
  }));
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return CountOf("send_video_async_v2") >= 20; }));
  // The video clock catches up with the audio clock it started behind (the frames of the
  // periods before the first frame go out one after the other without waiting; on a loaded
  // machine the twentieth may leave before the last of them), and is never more than a
  // frame ahead.
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return S->VideoTimeStamp() >= AudioAtFirstFrame; }))
      << S->VideoTimeStamp() << " vs " << AudioAtFirstFrame;
  const int64_t VideoClock = S->VideoTimeStamp();
  S = nullptr;
  ASSERT_TRUE(AllGone());
  EXPECT_LE(VideoClock, Audio().size() * 8000 + 8008);

  const std::vector<FakeNDIAudioCall> A = Audio();
  std::vector<float> Left, Right;
  // The pitch is judged on windows of four loud blocks sent one after the other, and by the
  // middle of their answers: the tone's first block starts part way in, and a player thread
  // starved by a loaded machine leaves a gap in the sink's sound that no sender can mend.
  std::vector<double> LeftPeaks, RightPeaks;
  size_t Run = 0;
  for (const FakeNDIAudioCall& B : A) {
    EXPECT_EQ(B.Frame.sample_rate, 48000);
    EXPECT_EQ(B.Frame.no_channels, 2);
    EXPECT_EQ(B.Frame.no_samples, 800);
    EXPECT_EQ(B.Frame.channel_stride_in_bytes, 3200);
    EXPECT_EQ(B.Frame.timecode, INT64_C(0x7FFFFFFFFFFFFFFF));
    if (lmrtest::LevelDB(B.Samples, 0, 800) > -20) {
      Left.insert(Left.end(), B.Samples.begin(), B.Samples.begin() + 800);
      Right.insert(Right.end(), B.Samples.begin() + 800, B.Samples.end());
      if (++Run >= 5) {
        const size_t From = Left.size() - 800 * 4;
        LeftPeaks.push_back(lmrtest::PeakFrequency(Left, From, 800 * 4, 900, 1100, 5));
        RightPeaks.push_back(lmrtest::PeakFrequency(Right, From, 800 * 4, 900, 1100, 5));
      }
    } else {
      Run = 0;
    }
  }
  ASSERT_GE(Left.size(), 800u * 30);
  ASSERT_FALSE(LeftPeaks.empty());
  const auto Median = [](std::vector<double> V) {
    std::nth_element(V.begin(), V.begin() + V.size() / 2, V.end());
    return V[V.size() / 2];
  };
  EXPECT_NEAR(Median(LeftPeaks), 1000, 15);
  EXPECT_NEAR(Median(RightPeaks), 1000, 15);

  // The video frame of period k leaves only once k periods of blocks have been sent (each
  // block is recorded as its send begins, so at least as many began).
  const int64_t Period = 8008;
  size_t Frame = 0;
  for (const FakeNDIVideoCall& V : Video()) {
    if (!V.Async) continue;
    const size_t Began = size_t(std::count_if(A.begin(), A.end(), [&](const auto& B) { return B.TimeUS <= V.TimeUS; }));
    EXPECT_GE(int64_t(Began) * 8000, int64_t(Frame) * Period) << "frame " << Frame;
    ++Frame;
  }
}

// The renderer's thread, the sending thread and the audio thread run at 60 Hz; the sender's
// last reference goes in the middle, with the renderer's thread.
TEST_F(NDISendAudio, AllThreeThreadsStopCleanlyMidRun) {
  TTonePlayer Tone(Server.Server(), 440);
  for (int Round = 0; Round < 3; ++Round) {
    Ref<TkvNewTekNDISend> S(new TkvNewTekNDISend(ntfNTSC1280x720_60, u"Lumorascene Live"));
    ASSERT_TRUE(S->AudioEnabled());
    std::thread Renderer([S, Round]() mutable {
      std::vector<uint32_t> Px(size_t(1280) * 720);
      for (int i = 0; i < 8 + Round * 9; ++i) {
        std::fill(Px.begin(), Px.end(), 0xFF000000u | uint32_t(i));
        S->AddFrame(1280, 720, TPixelFormat::BGRA, Px.data(), 1280 * 4, uint32_t(i));
        std::this_thread::sleep_for(16ms);
      }
      S = nullptr;
    });
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return CountOf("send_video_async_v2") > 0 && !Audio().empty(); }));
    S = nullptr;
    Renderer.join();
    ASSERT_TRUE(AllGone());
  }
}

// A server that goes away ends the recording: video goes on at its own pace.
TEST_F(NDISendAudio, LosingTheSoundServerLeavesVideoRunning) {
  Ref<TkvNewTekNDISend> S(new TkvNewTekNDISend(ntfPAL1280x720_50, u"Lumorascene Live"));
  ASSERT_TRUE(S->AudioEnabled());
  std::vector<uint32_t> Px(size_t(1280) * 720, 0xFF102030u);
  S->AddFrame(1280, 720, TPixelFormat::BGRA, Px.data(), 1280 * 4, 1);
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Audio().size() >= 5; }));
  Server.Stop();
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return !S->AudioEnabled(); }));
  const size_t Before = CountOf("send_video_async_v2");
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return CountOf("send_video_async_v2") >= Before + 5; }));
}

}  // namespace
