// The DVD decoder on the authored disc, driven as the player's decode thread drives it (read
// packets, take and answer each state change): the open at the first chain with blocks, the
// state changes of titles, stills and menus, bookmarks taken and applied by the decoder alone,
// a sector that cannot be read once, and a copy whose data packs are all scrambled.
#include "KV.FFmpeg.Decoder.DVD.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KV.FFmpeg.Dependecies.h"
#include "KV.Globals.h"
#include "KV.LogList.h"
#include "OS.DVDFiles.h"
#include "System.SysUtils.h"
#include "TestDVDCopy.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

using TState = TkvFFmpegDVDDecoderStateChangeType;

String U(const std::string& S) { return UTF8ToUTF16(S); }

// The decoder and a decode thread's loop over it.
struct TDVD {
  std::unique_ptr<TkvFFmpegDecoder> Owner;
  TkvFFmpegDVDDecoder* D = nullptr;
  std::vector<TkvFFmpegDecoderStateChangeInfo> States;
  // Stills and waits are let run out unless kept.
  bool KeepStills = false;

  explicit TDVD(const std::string& Folder = lmrtest::AuthoredVideoTS()) {
    Owner = TkvFFmpegDecoder::Open(U(Folder + "VIDEO_TS.IFO"));
    D = dynamic_cast<TkvFFmpegDVDDecoder*>(Owner.get());
  }
  // The next packet (its ReadFrame result), answering the state changes on the way.
  int32_t Read(AVPacket* P, int32_t MaxStates = 1000) {
    for (int32_t i = 0; i < MaxStates; ++i) {
      const int32_t R = D->ReadFrame(P);
      if (R != TkvFFmpegDVDDecoder::kStateChangeCode) return R;
      TkvFFmpegDecoderStateChangeInfo Info;
      EXPECT_TRUE(D->CheckState(Info));
      States.push_back(Info);
      if (Info.State == TState::StillWait && KeepStills) return R;
      if (Info.State == TState::StillWait) Info.StillTimeMS = 0;
      D->UpdateState(Info, nullptr, nullptr);
    }
    return TkvFFmpegDVDDecoder::kStateChangeCode;
  }
  bool IsVideo(const AVPacket* P) const {
    const AVStream* S = D->FormatCtx()->streams[P->stream_index];
    return S->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
  }
  // Reads until a video packet at or after Pts (90 kHz, chain time); its pts, -1 at the end.
  int64_t VideoAt(int64_t Pts, int32_t Limit = 100000) {
    AVPacket* P = av_packet_alloc();
    int64_t Found = -1;
    for (int32_t i = 0; i < Limit && Found < 0; ++i) {
      if (Read(P) < 0) break;
      if (IsVideo(P) && P->pts != AV_NOPTS_VALUE && P->pts >= Pts) Found = P->pts;
      av_packet_unref(P);
    }
    av_packet_free(&P);
    return Found;
  }
  bool Saw(TState S) const {
    for (const auto& I : States)
      if (I.State == S) return true;
    return false;
  }
};

class KVFFmpegDVDDecoder : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(TkvFFmpegDependecies::Load()); }
  void TearDown() override { OSDVDSetReadHook(nullptr); }
};

TEST_F(KVFFmpegDVDDecoder, OpensThroughTheFactoryAtTheFirstChainWithBlocks) {
  TDVD M;
  ASSERT_NE(M.D, nullptr);
  EXPECT_EQ(M.D->MediaType(), fmtDVD);
  EXPECT_FALSE(M.D->AllowResync());
  // First play only runs commands; the title menu is the first chain with cells.
  EXPECT_EQ(M.D->VM()->State().Domain, dVMG);
  EXPECT_EQ(M.D->VM()->GPRM().GetRegisterAsUInt16(1), 7);
  ASSERT_NE(M.D->ActiveVideoStream(), nullptr);
  EXPECT_EQ(M.D->ActiveVideoStream()->codecpar->codec_id, AV_CODEC_ID_MPEG2VIDEO);
  EXPECT_EQ(M.D->GetDiscID(), String(M.D->DVD()->DiscID()));
  int32_t Titles = 0;
  EXPECT_TRUE(M.D->GetTitleCount(Titles));
  EXPECT_EQ(Titles, 2);
  // Reads want whole sectors.
  uint8_t Small[1024];
  EXPECT_EQ(M.D->ReadStreamData(Small, 1024), AVERROR_BUFFER_TOO_SMALL);
  // The interfaces are reached by cast and are not counted.
  IkvDVDPlayer* Player = M.D;
  EXPECT_EQ(Player->_AddRef(), -1);
  EXPECT_EQ(Player->_Release(), -1);
  EXPECT_NE(dynamic_cast<IkvDVDState*>(Player), nullptr);

  // A folder named like a disc but holding none opens nothing.
  const std::string Empty = lmrtest::MakeTempDir("nodvd");
  EXPECT_EQ(TkvFFmpegDecoder::Open(U(Empty + "/VIDEO_TS.IFO")), nullptr);
}

TEST_F(KVFFmpegDVDDecoder, TheMenuIsAnEndlessStillWhereEnterOutsideButtonsIsNotHandled) {
  TDVD M;
  ASSERT_NE(M.D, nullptr);
  // Before the first NAV pack there is no button menu: Enter is not handled, the key kept.
  uint16_t Key = 13;
  EXPECT_FALSE(M.D->KeyDown(Key, {}));
  EXPECT_EQ(Key, 13);
  M.KeepStills = true;
  AVPacket* P = av_packet_alloc();
  for (int i = 0; i < 5000 && !M.Saw(TState::StillWait); ++i) {
    if (M.Read(P) < 0 && !M.Saw(TState::StillWait)) break;
    av_packet_unref(P);
  }
  av_packet_free(&P);
  ASSERT_TRUE(M.Saw(TState::StillWait));
  EXPECT_EQ(M.States.back().StillTimeMS, 0xFFFFFFFFu);
  EXPECT_TRUE(M.States.back().WaitSync);
  EXPECT_TRUE(M.States.back().InButtonMenu);
  EXPECT_TRUE(M.Saw(TState::ButtonChanged) || M.Saw(TState::CLUTChanged));
  TkvDVD_VM_Bookmark B;
  EXPECT_FALSE(M.D->GetBookmark(B));
  EXPECT_FALSE(B.Valid);
  // In the menu the arrow keys are handled and become 0.
  EXPECT_FALSE(TkvEventObj::IsSet(M.D->WantStillTimeoutEvent()));
  Key = 40;
  EXPECT_TRUE(M.D->KeyDown(Key, {}));
  EXPECT_EQ(Key, 0);
  EXPECT_EQ(M.D->VM()->NavButton_CurrentSelection(), 2);
  // The key wakes the decode thread's still wait, and the wake-up outlives that thread asking
  // for the change again while its renderers drain.
  EXPECT_TRUE(TkvEventObj::IsSet(M.D->WantStillTimeoutEvent()));
  TkvFFmpegDecoderStateChangeInfo Again;
  EXPECT_TRUE(M.D->CheckState(Again));
  EXPECT_EQ(Again.State, TState::StillWait);
  EXPECT_TRUE(TkvEventObj::IsSet(M.D->WantStillTimeoutEvent()));
  M.D->UpdateState(M.States.back(), nullptr, nullptr);
}

TEST_F(KVFFmpegDVDDecoder, TitleOneReportsItsStillAndAnAudioReselectionReportsNothing) {
  TDVD M;
  ASSERT_NE(M.D, nullptr);
  ASSERT_TRUE(M.D->DVDSetTitle(1));
  ASSERT_GE(M.VideoAt(0), 0);
  EXPECT_TRUE(M.Saw(TState::StateChanged));
  EXPECT_EQ(M.D->GetCurrentStorageResolution(), TSize(720, 576));
  EXPECT_EQ(M.D->Duration(), TkvFFmpegDVDDecoder::PTSToFrameTime(M.D->VM()->State().ProgramChainLayout.TotalTime));
  ASSERT_NE(M.D->ActiveAudioStream(), nullptr);
  EXPECT_EQ(M.D->ActiveAudioStream()->id, 0x80);
  int32_t Active = -1, Count = 0;
  EXPECT_TRUE(M.D->GetAudioTrack(Active, Count));
  EXPECT_EQ(Count, 2);
  EXPECT_EQ(Active, 0);
  // The active stream chosen again: nothing to report.
  const size_t Before = M.States.size();
  M.D->SetDVDAudioByTrack(0);
  EXPECT_GE(M.VideoAt(0, 50), 0);
  for (size_t i = Before; i < M.States.size(); ++i) EXPECT_NE(M.States[i].State, TState::AudioChanged);
  // The other one is reported, and its stream becomes active.
  M.D->SetDVDAudioByTrack(1);
  EXPECT_GE(M.VideoAt(0, 500), 0);
  EXPECT_TRUE(M.Saw(TState::AudioChanged));
  ASSERT_NE(M.D->ActiveAudioStream(), nullptr);
  EXPECT_EQ(M.D->ActiveAudioStream()->id, 0x81);

  // The next chapter starts at 2 s (frame 50) on the chain's time line.
  ASSERT_TRUE(M.D->DVDNextChapter());
  const int64_t Chapter2 = M.VideoAt(0);
  EXPECT_GE(Chapter2, 2 * 90000 - 3600);
  EXPECT_LT(Chapter2, 2 * 90000 + 45000);

  // Chapter 3 ends in the 5 s still cell.
  ASSERT_TRUE(M.D->DVDSetChapter(3));
  M.KeepStills = true;
  AVPacket* P = av_packet_alloc();
  for (int i = 0; i < 20000 && !M.Saw(TState::StillWait); ++i) {
    if (M.Read(P) < 0 && !M.Saw(TState::StillWait)) break;
    av_packet_unref(P);
  }
  av_packet_free(&P);
  ASSERT_TRUE(M.Saw(TState::StillWait));
  EXPECT_EQ(M.States.back().StillTimeMS, 5000u);
  TkvDVD_VM_Bookmark B;
  EXPECT_FALSE(M.D->GetBookmark(B));
  // Answered with time left the still stays; the packets repeat the state change.
  M.D->UpdateState(M.States.back(), nullptr, nullptr);
  AVPacket* Q = av_packet_alloc();
  EXPECT_EQ(M.D->ReadFrame(Q), TkvFFmpegDVDDecoder::kStateChangeCode);
  av_packet_free(&Q);
  TkvFFmpegDecoderStateChangeInfo Again;
  EXPECT_TRUE(M.D->CheckState(Again));
  EXPECT_EQ(Again.State, TState::StillWait);
}

TEST_F(KVFFmpegDVDDecoder, ABookmarkTakenAtTenSecondsPlaysOnFromThereInAnotherDecoder) {
  TkvDVD_VM_Bookmark B;
  std::vector<uint8_t> Bytes;
  {
    TDVD M;
    ASSERT_NE(M.D, nullptr);
    ASSERT_TRUE(M.D->DVDSetTitle(1));
    const int64_t At = M.VideoAt(900000);
    ASSERT_GE(At, 900000);
    EXPECT_LT(At, 900000 + 9000);
    ASSERT_TRUE(M.D->CanGetBookmark());
    ASSERT_TRUE(M.D->GetBookmark(B));
    EXPECT_TRUE(B.Valid);
    EXPECT_LE(B.PGCPositionPTS, 900000);
    EXPECT_GT(B.PGCPositionPTS, 900000 - 45000);  // within one VOBU
    std::unique_ptr<TMemoryStream> S = B.CreateStream();
    const uint8_t* P = static_cast<const uint8_t*>(S->Memory());
    Bytes.assign(P, P + S->Size());
  }
  ASSERT_EQ(Bytes.size(), 329u);
  EXPECT_EQ(std::vector<uint8_t>(Bytes.begin(), Bytes.begin() + 4), (std::vector<uint8_t>{1, 0, 8, 0x0E}));
  EXPECT_EQ(Bytes[261], 1);
  EXPECT_EQ(Bytes[265], 3);
  EXPECT_EQ(std::vector<uint8_t>(Bytes.end() - 8, Bytes.end()),
            (std::vector<uint8_t>{0xEF, 0xBE, 0xAD, 0xDE, 0xEF, 0xBE, 0xAD, 0xDE}));

  TDVD Again;
  ASSERT_NE(Again.D, nullptr);
  EXPECT_EQ(std::string(Bytes.begin() + 5, Bytes.begin() + 37), UTF16ToUTF8(Again.D->GetDiscID()));
  // Another disc's bookmark is refused, the machine left in its menu.
  TkvDVD_VM_Bookmark Other = B;
  Other.DiscID.Value[3] ^= 1;
  EXPECT_FALSE(Again.D->SetBookmark(Other));
  EXPECT_EQ(Again.D->VM()->State().Domain, dVMG);
  ASSERT_TRUE(Again.D->SetBookmark(B));
  const int64_t First = Again.VideoAt(0);
  EXPECT_GE(First, 900000 - 2 * 45000);  // within two VOBUs before the bookmarked time
  EXPECT_LE(First, 900000);
  EXPECT_TRUE(Again.Saw(TState::StateChanged));
}

TEST_F(KVFFmpegDVDDecoder, ASectorThatFailsOnceDoesNotEndTitleTwo) {
  // One sector in the middle of title 2 fails its first read.
  const String Name = U(lmrtest::AuthoredVideoTS() + "VTS_02_1.VOB");
  int Failures = 0;
  OSDVDSetReadHook([&](const String& Path, int64_t Offset, int64_t Len) {
    if (Path != Name || Failures > 0 || !(Offset <= 150 * 2048 && 150 * 2048 < Offset + Len)) return false;
    ++Failures;
    return true;
  });
  TDVD M;
  ASSERT_NE(M.D, nullptr);
  ASSERT_TRUE(M.D->DVDSetTitle(2));
  AVPacket* P = av_packet_alloc();
  int64_t Last = -1;
  int Video = 0, WithError = 0;
  // Until the title's "exit" has sent the machine back to first play and the menu.
  for (int i = 0; i < 100000; ++i) {
    const bool InTitle = M.D->VM()->State().Domain == dVTS;
    if (M.Read(P) < 0) break;
    // The failed read was retried by the demuxer: no packet comes with an error standing.
    WithError += M.D->Error() != 0;
    if (!InTitle && Video > 0) break;
    if (InTitle && M.IsVideo(P)) {
      ++Video;
      if (P->pts != AV_NOPTS_VALUE) Last = std::max(Last, P->pts);
    }
    av_packet_unref(P);
  }
  av_packet_free(&P);
  EXPECT_EQ(Failures, 1);
  EXPECT_EQ(WithError, 0);
  EXPECT_EQ(M.D->Error(), 0);
  // To the end of the 4 s title.
  EXPECT_GT(Last, 4 * 90000 - 9000);
  EXPECT_GE(Video, 95);
}

// The input callback itself: the failed sector answers AVERROR(EAGAIN) (not the end of the
// machine's delivery) and the next read goes on; an AVERROR(EAGAIN) the demuxer left standing
// in the input context is cleared by the next packet read.
TEST_F(KVFFmpegDVDDecoder, AFailedSectorAsksTheDemuxerToRetryAndLeavesNoErrorStanding) {
  TDVD M;
  ASSERT_NE(M.D, nullptr);
  ASSERT_TRUE(M.D->DVDSetTitle(2));
  ASSERT_GE(M.VideoAt(0), 0);
  const String Name = U(lmrtest::AuthoredVideoTS() + "VTS_02_1.VOB");
  // Armed between reads of the delivery, so that no reopening probe meets it.
  bool Armed = false, Fired = false;
  OSDVDSetReadHook([&](const String& Path, int64_t, int64_t) {
    if (Path != Name || !Armed) return false;
    Armed = false;
    Fired = true;
    return true;
  });
  std::vector<int32_t> Results;
  uint8_t Buf[2048];
  for (int i = 0; i < 500 && Results.size() < 20; ++i) {
    Armed = Results.size() == 3 && !Fired;
    const int32_t R = M.D->ReadStreamData(Buf, 2048);
    Armed = false;
    TkvFFmpegDecoderStateChangeInfo Info;
    if (M.D->CheckState(Info)) {
      M.D->UpdateState(Info, nullptr, nullptr);
      continue;
    }
    Results.push_back(R);
  }
  OSDVDSetReadHook(nullptr);
  ASSERT_TRUE(Fired);
  ASSERT_EQ(Results.size(), 20u);
  size_t Retries = 0, Sectors = 0;
  for (int32_t R : Results) {
    Retries += R == AVERROR(EAGAIN);
    Sectors += R == 2048;
  }
  EXPECT_EQ(Retries, 1u);
  EXPECT_EQ(Sectors, Results.size() - 1);

  M.D->FormatCtx()->pb->error = AVERROR(EAGAIN);
  AVPacket* P = av_packet_alloc();
  EXPECT_GE(M.Read(P), 0);
  av_packet_free(&P);
  EXPECT_EQ(M.D->Error(), 0);
  EXPECT_EQ(M.D->FormatCtx()->pb->error, 0);
}

TEST_F(KVFFmpegDVDDecoder, ACopyWhoseDataPacksAreScrambledIsNotOpened) {
  const std::string Folder = lmrtest::CopyVideoTS("dvdcss");
  lmrtest::ScrambleDataPacks(Folder);
  const String Name = U(Folder + "VIDEO_TS.IFO");
  EXPECT_EQ(TkvFFmpegDecoder::Open(Name), nullptr);
  const String Log = TroubleshootingLog().GetText();
  size_t Lines = 0;
  for (size_t At = Log.find(Name); At != String::npos; At = Log.find(Name, At + 1)) ++Lines;
  EXPECT_EQ(Lines, 1u);
}

}  // namespace
