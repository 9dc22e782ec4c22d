// The media player's video renderer: the rotation and size it reports for a stream, the pictures
// it presents (read back from the textures of a GL context on llvmpipe) and its thread playing a
// file against a test host whose clock is the media clock.
#include "KV.FFmpeg.Renderer.Video.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../render/ContextDX9TestSupport.h"
#include "KV.FFmpeg.Decoder.FileStream.h"
#include "KV.FFmpeg.Dependecies.h"
#include "System.Clock.h"
#include "TestMediaFiles.h"
#include "TestRendererHost.h"
#include "TestWait.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

using namespace lmrtest;

// 1 s of the test pattern, 25 fps, H.264, with extra ffmpeg arguments; written once.
std::string VideoFixture(const std::string& Name, const char* Size, const std::vector<std::string>& Extra) {
  const std::string Path = MediaFixtureDir() + "/" + Name;
  if (std::filesystem::exists(Path)) return Path;
  const std::string Tmp = Path + ".tmp" + std::to_string(getpid());
  std::vector<std::string> Args = {"-f", "lavfi", "-i", std::string("testsrc=size=") + Size + ":rate=25:duration=1"};
  Args.insert(Args.end(), Extra.begin(), Extra.end());
  for (const char* A : {"-c:v", "libx264", "-preset", "ultrafast", "-g", "12", "-pix_fmt", "yuv420p", "-f", "mp4"})
    Args.push_back(A);
  Args.push_back(Tmp);
  if (!RunFFmpeg(Args)) return {};
  std::filesystem::rename(Tmp, Path);
  return Path;
}

std::string Plain() { return VideoFixture("video_plain.mp4", "320x240", {}); }

// Plain()'s stream copied with a display matrix (the muxer writes the "rotate" tag as one).
std::string Turned(const std::string& Name, const char* Rotate) {
  const std::string Path = MediaFixtureDir() + "/" + Name;
  if (std::filesystem::exists(Path)) return Path;
  const std::string Tmp = Path + ".tmp" + std::to_string(getpid());
  if (!RunFFmpeg({"-i", Plain(), "-c", "copy", "-metadata:s:v:0", std::string("rotate=") + Rotate, "-f", "mp4", Tmp}))
    return {};
  std::filesystem::rename(Tmp, Path);
  return Path;
}

// A display matrix of -90 degrees (turn clockwise) and of +90 (counter-clockwise).
std::string Clockwise() { return Turned("video_rot_cw.mp4", "270"); }
std::string CounterClockwise() { return Turned("video_rot_ccw.mp4", "90"); }
std::string Sar() { return VideoFixture("video_sar.mp4", "720x480", {"-vf", "setsar=32/27"}); }

std::string OutputPath(const std::string& Name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / Name).string();
}

struct TPlayer {
  std::unique_ptr<TkvFFmpegDecoder> Decoder;
  TTestRendererHost Host;
  std::unique_ptr<TkvFFmpegPlayerVideoRenderer> R;

  ~TPlayer() {
    if (R) Host.Detach(R.get());
    R.reset();
  }
  bool Open(const std::string& Path, const Ref<IkvContext>& Context) {
    Decoder = TkvFFmpegDecoder::Open(UTF8ToUTF16(Path));
    if (!Decoder || !Decoder->ActiveVideoStream()) return false;
    Host.Context = Context;
    R = std::make_unique<TkvFFmpegPlayerVideoRenderer>();
    R->SetName(u"Video");
    R->SetPlayer(&Host);
    R->SetPrimary(true);
    Host.Attach(R.get());
    R->SetStream(Decoder->ActiveVideoStream());
    return true;
  }
  std::vector<AVPacket*> Packets() {
    std::vector<AVPacket*> Out;
    AVPacket* P = av_packet_alloc();
    while (Decoder->ReadFrame(P) >= 0) {
      if (P->stream_index == R->StreamIndex()) Out.push_back(av_packet_clone(P));
      av_packet_unref(P);
    }
    av_packet_free(&P);
    return Out;
  }
};

// The first picture of a file as the renderer grabs it (filtered), in a texture of C.
Ref<IkvTexture> FirstPicture(TPlayer& P, const Ref<IkvContext>& C) {
  std::vector<AVPacket*> Packets = P.Packets();
  Ref<IkvTexture> T;
  Ref<TkvFFmpegFrameVideo> B(new TkvFFmpegFrameVideo);
  for (AVPacket*& Pkt : Packets) {
    TkvFPVRDecodeData D;
    if (!T && P.R->DecodePacket(Pkt, D, true)) B->CreateTexture(C, D, T);
    av_packet_free(&Pkt);
  }
  TkvFPVRDecodeData D;
  while (!T && P.R->DecodePacket(nullptr, D, true)) B->CreateTexture(C, D, T);
  return T;
}

bool Near(uint32_t A, uint32_t B, int Tol) {
  for (int S = 0; S < 32; S += 8)
    if (std::abs(int((A >> S) & 0xFF) - int((B >> S) & 0xFF)) > Tol) return false;
  return true;
}

// The stream's rotation turns the reported size; the rotated picture is the plain one turned a
// quarter clockwise, pixel for pixel.
TEST(VideoRenderer, RotationTurnsSizeAndPicture) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  Ref<IkvContext> C = dx9test::NewContext();
  ASSERT_TRUE(C->GetValid());
  const struct {
    const char* Name;
    std::string Path;
    int32_t Rotation, W, H;
    bool Graph;
  } Cases[] = {
      {"plain", Plain(), 0, 320, 240, false},
      {"matrix -90", Clockwise(), 90, 240, 320, true},
      {"matrix 90", CounterClockwise(), 270, 240, 320, true},
      {"SAR 32/27", Sar(), 0, 720, 480, false},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    TPlayer P;
    ASSERT_TRUE(P.Open(K.Path, C));
    ASSERT_TRUE(P.R->InitRenderer());
    EXPECT_EQ(P.R->Rotation(), K.Rotation);
    EXPECT_EQ(P.R->Width(), K.W);
    EXPECT_EQ(P.R->Height(), K.H);
    EXPECT_EQ(P.R->HasFilterGraph(), K.Graph);
  }

  TPlayer Flat, Turn;
  ASSERT_TRUE(Flat.Open(Plain(), C));
  ASSERT_TRUE(Turn.Open(Clockwise(), C));
  ASSERT_TRUE(Flat.R->InitRenderer());
  ASSERT_TRUE(Turn.R->InitRenderer());
  const Ref<IkvTexture> A = FirstPicture(Flat, C), B = FirstPicture(Turn, C);
  ASSERT_NE(A, nullptr);
  ASSERT_NE(B, nullptr);
  ASSERT_EQ(A->GetWidth(), 320u);
  ASSERT_EQ(B->GetWidth(), 240u);
  ASSERT_EQ(B->GetHeight(), 320u);
  B->SaveToFile(UTF8ToUTF16(OutputPath("player-rot90.png")));
  const std::vector<uint32_t> PA = dx9test::ReadTexture(A), PB = dx9test::ReadTexture(B);
  size_t Off = 0;
  for (uint32_t Y = 0; Y < 320; ++Y)
    for (uint32_t X = 0; X < 240; ++X) Off += !Near(PB[Y * 240 + X], PA[(239 - X) * 320 + Y], 24);
  EXPECT_LT(Off, size_t(240 * 320 / 100)) << "pixels that differ from the plain picture turned clockwise";
}

// A host that notes the media clock at every presented frame.
class TTimingHost : public TTestRendererHost {
 public:
  void FrameUpdated() override {
    std::lock_guard<std::mutex> L(TimesLock);
    Times.push_back(CurrentPosition());
    TTestRendererHost::FrameUpdated();
  }
  std::mutex TimesLock;  // guards Times
  std::vector<int64_t> Times;
};

// The renderer thread plays the whole file on an injected clock, which its own waits move:
// the frames presented in order at their times, the last one in the texture slot at the display
// size of the sample aspect ratio.
TEST(VideoRenderer, ThreadPresentsEveryFrameOnTheClock) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  Ref<IkvContext> C = dx9test::NewContext();
  ASSERT_TRUE(C->GetValid());
  TTestClock Clock;
  auto D = TkvFFmpegDecoder::Open(UTF8ToUTF16(Sar()));
  ASSERT_TRUE(D);
  TTimingHost Host;
  Host.Context = C;
  auto R = std::make_unique<TkvFFmpegPlayerVideoRenderer>();
  R->SetName(u"Video");
  R->SetPlayer(&Host);
  R->SetPrimary(true);
  Host.Attach(R.get());
  R->SetStream(D->ActiveVideoStream());
  std::vector<AVPacket*> Packets;
  AVPacket* P = av_packet_alloc();
  while (D->ReadFrame(P) >= 0) {
    if (P->stream_index == R->StreamIndex()) Packets.push_back(av_packet_clone(P));
    av_packet_unref(P);
  }
  av_packet_free(&P);
  ASSERT_EQ(Packets.size(), 25u);
  ASSERT_TRUE(R->InitPlayer());
  Host.SetPosition(0);
  R->SetPlaying(true);
  for (AVPacket* Pkt : Packets) {
    TOmniMessage Msg(MSG_PACKET, Pkt);
    ASSERT_TRUE(R->Enqueue(Msg));
  }
  R->Enqueue(TOmniMessage(MSG_DRAIN));
  // The end needs time to pass while the renderer waits (the drain waits for the end of the last
  // frame): the clock moves a tenth as fast as real time besides the renderer's own waits.
  ASSERT_TRUE(WaitUntil(
      [&] {
        Clock.Advance(1);
        return R->IsEOF();
      },
      std::chrono::seconds(60), std::chrono::milliseconds(10)));
  {
    std::lock_guard<std::mutex> L(Host.TimesLock);
    std::string Seen;
    for (int64_t T : Host.Times) Seen += std::to_string(T / 1000) + " ";
    // The first frame, due at the very start, is late once it is decoded (the player shows it as
    // its seek target); every later one is presented at its time.
    ASSERT_EQ(Host.Times.size(), 24u) << Seen;
    for (size_t I = 0; I < Host.Times.size(); ++I)
      EXPECT_NEAR(double(Host.Times[I]), double(I + 1) * 40000, 40000) << "frame " << I + 1;
  }
  EXPECT_EQ(R->Width(), 720);
  EXPECT_EQ(R->Height(), 405);
  const Ref<IkvTexture> T = Host.Texture.Get();
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(T->GetWidth(), 720u);
  EXPECT_EQ(T->GetHeight(), 405u);
  T->SaveToFile(UTF8ToUTF16(OutputPath("player-sar.png")));
  Host.Detach(R.get());
  R.reset();
}

}  // namespace
