// A feed's run-time data against a registry of devices whose inputs make real textures in the
// controller's GL context (llvmpipe): the placeholder of a missing device, which feeds hear of
// device-list changes, reconnection after a change of the wanted properties, stopping and
// starting again, the editor's double click, the volume, the first black frame and the two log
// lines of failures.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Log.h"
#include "FMX.Surfaces.h"
#include "FeedTestDevices.h"
#include "KV.Bitmap.h"
#include "KV.Context.h"
#include "KV.Devices.Intf.h"
#include "KV.ImageList.h"
#include "KV.MsgHandler.h"
#include "KV.PolygonWrap.h"
#include "LM.MediaKindNames.h"
#include "LM.ShowControllerBase.h"
#include "LM.SlideElementFeed.h"
#include "ModelTestSupport.h"
#include "System.Thread.h"
#include "TestPixels.h"
#include "TestShowController.h"
#include "TestWait.h"

namespace fs = std::filesystem;

using namespace lmrtest;

namespace {

// A receiver of the messages a feed passes on.
struct TListener {
  std::vector<int64_t> Got;
  Ref<IkvMsgHandle> Handle =
      TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& M) { Got.push_back(M->Msg()); });
  ~TListener() { TkvMsgHandler::RemoveHandle(Handle); }
};

void Pump() {
  while (CheckSynchronize()) {
  }
}

class FeedData : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Renderer.FContext);
    Controller = std::make_unique<lmrtest::TModelController>(&Renderer);
    Controller->SetSizes(320, 180);
    Registry = Ref<TFakeRegistry>(new TFakeRegistry);
    RegisterDeviceRegistry(Registry);
    IconOwner = std::make_unique<TComponent>(nullptr);
    CreateFeedIconCollections(IconOwner.get());
    OldSink = Log::SetSink([this](const String& Line) { Logged.push_back(Line); });
  }
  void TearDown() override {
    Log::SetSink(OldSink);
    Controller.reset();
    RegisterDeviceRegistry(nullptr);
    IconOwner.reset();
    WatchFeedIcons();
    Pump();
  }
  // Runs Work on the controller's prepare thread, where textures of the context are made.
  void OnPrepareThread(lmrtest::TTestShowController& SC, const std::function<void()>& Work) {
    SC.OnPrepare = Work;
    EXPECT_TRUE(SC.PrepareOnce());
    SC.OnPrepare = nullptr;
  }
  // A feed data of the controller for those devices (its inputs taken on the prepare thread).
  std::unique_ptr<TkvFeedResourceData> Feed(const String& Video, const String& Audio, int32_t FeedType = 0) {
    Resource.SetVideoDeviceID(Video);
    Resource.SetAudioDeviceID(Audio);
    Resource.SetFeedType(FeedType);
    auto D = std::make_unique<TkvFeedResourceData>(Controller->ResourceDataList());
    OnPrepareThread(*Controller, [&] { D->Assign(&Resource); });
    return D;
  }
  bool Prepare(TkvFeedResourceData& D, TkvSlideElement* E = nullptr) {
    bool Result = false;
    OnPrepareThread(*Controller, [&] { Result = D.Prepare(false, E, &Resource); });
    return Result;
  }
  Ref<IkvTexture> TextureOf(TkvFeedResourceData& D) {
    Ref<IkvTexture> T;
    OnPrepareThread(*Controller, [&] { T = D.Texture(); });
    return T;
  }
  // The data's texture drawn over the whole output.
  std::vector<uint32_t> Draw(TkvFeedResourceData& Data, int32_t W, int32_t H, bool Poster) {
    const Ref<IkvTexture> T = Poster ? Data.PosterFrameTexture() : TextureOf(Data);
    EXPECT_TRUE(T);
    return Renderer.Render(W, H, 0xFF00FF00, [&] {
      Renderer.FContext->RenderTexture(
          T, Renderer.FContext->GetDims()->ScreenToWorldPaint(TkvVectorRectF(0, 0, float(W), float(H))), tsampv_Clamp);
    });
  }

  lmrtest::TTestRenderer Renderer;
  std::unique_ptr<lmrtest::TModelController> Controller;
  Ref<TFakeRegistry> Registry;
  std::unique_ptr<TComponent> IconOwner;
  TkvFeedResource Resource;
  std::vector<String> Logged;
  Log::TLogSink OldSink;
};

// The bounds of the pixels that are not the placeholder's grey.
TRect IconBounds(const std::vector<uint32_t>& Px, int32_t W, int32_t H) {
  TRect R(W, H, 0, 0);
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X)
      if (Px[size_t(Y) * W + X] != 0xFF252525u) {
        R.Left = std::min(R.Left, X), R.Top = std::min(R.Top, Y);
        R.Right = std::max(R.Right, X + 1), R.Bottom = std::max(R.Bottom, Y + 1);
      }
  return R;
}

// Where the icon's art is opaque within its own bitmap, moved to (X, Y).
TRect ArtBounds(TkvBitmap& Icon, int32_t X, int32_t Y) {
  TRect R(Icon.Width(), Icon.Height(), 0, 0);
  for (int32_t IY = 0; IY < Icon.Height(); ++IY)
    for (int32_t IX = 0; IX < Icon.Width(); ++IX)
      if ((lmrtest::PixelAt(Icon, IX, IY) >> 24) != 0) {
        R.Left = std::min(R.Left, IX), R.Top = std::min(R.Top, IY);
        R.Right = std::max(R.Right, IX + 1), R.Bottom = std::max(R.Bottom, IY + 1);
      }
  R.Offset(X, Y);
  return R;
}

void ExpectNearRect(const TRect& Got, const TRect& Want) {
  EXPECT_NEAR(Got.Left, Want.Left, 1);
  EXPECT_NEAR(Got.Top, Want.Top, 1);
  EXPECT_NEAR(Got.Right, Want.Right, 1);
  EXPECT_NEAR(Got.Bottom, Want.Bottom, 1);
}

void SavePng(const std::vector<uint32_t>& Px, int32_t W, int32_t H, const char* Name) {
  const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "model";
  fs::create_directories(Dir);
  TBitmapSurface Out(W, H);
  for (int32_t Y = 0; Y < H; ++Y) std::memcpy(Out.Scanline(Y), &Px[size_t(Y) * W], size_t(W) * 4);
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Dir / Name).string()), Out.Data()));
}

TEST_F(FeedData, AMissingDeviceShowsTheDarkPlaceholderWithTheKindsIconAtTheTopRight) {
  Controller->FDisplayMode = dmLive;
  auto D = Feed(u"absent-camera", u"");
  EXPECT_EQ(D->VideoInput(), nullptr);
  EXPECT_TRUE(Prepare(*D));
  EXPECT_TRUE(D->UsePosterFrame());
  EXPECT_FALSE(D->DeviceAquireErrored());
  const std::vector<uint32_t> Px = Draw(*D, 320, 180, true);
  SavePng(Px, 320, 180, "feed-placeholder.png");
  EXPECT_EQ(Px[size_t(179) * 320], 0xFF252525u) << std::hex << Px[size_t(179) * 320];
  // The camera (64 x 48) a quarter of 180 high: 60 x 45, 12 from the right and top.
  auto Camera = FeedTypeToBitmap(0, 0, 45, false);
  ASSERT_EQ(Camera->Width(), 60);
  ExpectNearRect(IconBounds(Px, 320, 180), ArtBounds(*Camera, 320 - 12 - 60, 12));
  const uint32_t Lens = Px[size_t(12 + 45 * 26 / 48) * 320 + (320 - 12 - 60 + 60 * 24 / 64)];

  // With the icon hidden it is drawn at three quarters over the grey.
  Controller->FHideFeedIcon = true;
  auto Faded = Feed(u"absent-camera", u"");
  ASSERT_TRUE(Prepare(*Faded));
  const std::vector<uint32_t> FPx = Draw(*Faded, 320, 180, true);
  const uint32_t FLens = FPx[size_t(12 + 45 * 26 / 48) * 320 + (320 - 12 - 60 + 60 * 24 / 64)];
  for (int32_t Shift : {0, 8, 16}) {
    const double Want = 0.75 * ((Lens >> Shift) & 0xFF) + 0.25 * 0x25;
    EXPECT_NEAR(double((FLens >> Shift) & 0xFF), Want, 3) << Shift;
  }
}

TEST_F(FeedData, InAFeedPresentationTheIconFillsAndKind99ShowsItsStoredPicture) {
  Controller->FDisplayMode = dmLive;
  TkvPresentation* P = Controller->List()->CreatePresentation(ptFeed);
  TkvSlideElement* E = lmrtest::AddSlide(P)->CreateElement(etFeed, -1);
  auto D = Feed(u"absent", u"", 1);
  ASSERT_TRUE(Prepare(*D, E));
  std::vector<uint32_t> Px = Draw(*D, 320, 180, true);
  // The mixer (3 : 2) fitted into 320 x 180: 270 x 180, centred.
  auto Mixer = FeedTypeToBitmap(1, 320, 180, false);
  ASSERT_EQ(Mixer->Width(), 270);
  ExpectNearRect(IconBounds(Px, 320, 180), ArtBounds(*Mixer, 25, 0));
  TRect B;

  // Kind 99: the stored picture, at its own size at the top right.
  auto Picture = TkvBitmap::CreateBitmap(btSafe, 40, 20);
  Picture->Clear(TAlphaColor(0xFF0000FF));
  Resource.SetPosterFrame(Picture.get());
  auto Own = Feed(u"absent", u"", 99);
  ASSERT_TRUE(Prepare(*Own));
  Px = Draw(*Own, 320, 180, true);
  B = IconBounds(Px, 320, 180);
  EXPECT_EQ(B, TRect(320 - 12 - 40, 12, 320 - 12, 32));
  EXPECT_EQ(Px[size_t(20) * 320 + 290], 0xFF0000FFu);

  // In the preview a feed presentation draws no placeholder.
  Controller->FDisplayMode = dmPreview;
  auto Preview = Feed(u"absent", u"", 1);
  ASSERT_TRUE(Prepare(*Preview, E));
  EXPECT_FALSE(Preview->PosterFrameTexture());
}

TEST_F(FeedData, OnlyAFeedWithVideoAndAudioHearsOfDeviceListChanges) {
  Registry->Add(u"cam");
  Registry->Add(u"mic");
  auto VideoOnly = Feed(u"cam", u"");
  EXPECT_TRUE(VideoOnly->VideoDeviceFound());
  EXPECT_EQ(Registry->ListenerCount(), 0u);
  auto Both = Feed(u"cam", u"mic");
  EXPECT_EQ(Registry->ListenerCount(), 1u);
  Both->StopFeed();
  EXPECT_EQ(Registry->ListenerCount(), 0u);
  EXPECT_EQ(Both->VideoDeviceID(), u"cam") << "the ids survive the stop";
  EXPECT_EQ(Both->AudioDeviceID(), u"mic");
}

TEST_F(FeedData, PlayingConnectsOnceReconnectsOnceAfterAPropertyChangeAndStartsAgainAfterAStop) {
  Controller->FDisplayMode = dmLive;
  Ref<TFakeDevice> Cam = Registry->Add(u"cam");
  Ref<TFakeDevice> Mic = Registry->Add(u"mic");
  auto D = Feed(u"cam", u"mic");
  ASSERT_EQ(Cam->Videos.size(), 1u);
  EXPECT_EQ(Cam->Videos[0]->Log.Connects, 0) << "taken, not connected, until the feed plays";
  ASSERT_TRUE(Prepare(*D));
  EXPECT_TRUE(D->FeedRunning());
  EXPECT_FALSE(D->UsePosterFrame());
  TFakeVideoInput& V = *Cam->Videos[0];
  EXPECT_EQ(V.Log.Connects, 1);
  EXPECT_EQ(V.Log.LastPriority, 1);
  EXPECT_EQ(Mic->Audios[0]->Log.Connects, 1);
  EXPECT_EQ(Registry->InputLocks.load(), 0);

  // A change of the wanted width goes into the input's set at once, and reconnects once.
  D->VideoProps()->SetWidth(1280);
  EXPECT_EQ(V.FProps.Width(), 1280);
  EXPECT_EQ(V.Log.Connects, 1);
  D->PreparePlay(false);
  EXPECT_EQ(V.Log.Connects, 2);
  D->PreparePlay(false);
  EXPECT_EQ(V.Log.Connects, 2);
  EXPECT_EQ(Mic->Audios[0]->Log.Connects, 1) << "the audio input's wishes did not change";

  // Stopped and started again: the same devices, new inputs.
  D->StopFeed();
  EXPECT_EQ(D->VideoInput(), nullptr);
  EXPECT_FALSE(D->FeedRunning());
  EXPECT_GE(V.Log.Disconnects, 1);
  OnPrepareThread(*Controller, [&] { D->PreparePlay(false); });
  ASSERT_EQ(Cam->Videos.size(), 2u);
  EXPECT_EQ(Cam->Videos[1]->Log.Connects, 1);
  EXPECT_EQ(Cam->Videos[1]->FProps.Width(), 1280);
  EXPECT_EQ(Mic->Audios.size(), 2u);
}

TEST_F(FeedData, TheFirstFrameIsBlackUntilTheDeviceDeliversThenTheInputsPicture) {
  Controller->FDisplayMode = dmLive;
  Ref<TFakeDevice> Cam = Registry->Add(u"cam");
  auto D = Feed(u"cam", u"");
  ASSERT_TRUE(Prepare(*D));
  Ref<IkvTexture> First = TextureOf(*D);
  ASSERT_TRUE(First);
  EXPECT_EQ(First->GetWidth(), 5u);
  EXPECT_EQ(First->GetHeight(), 5u);
  for (uint32_t P : Draw(*D, 5, 5, false)) EXPECT_EQ(P, 0xFF000000u) << std::hex << P;
  EXPECT_EQ(D->Width(), 320) << "the output's size until the input plays";
  EXPECT_EQ(TextureOf(*D), First) << "made once";

  Cam->Videos[0]->FDelivering = true;
  const Ref<IkvTexture> Live = TextureOf(*D);
  EXPECT_EQ(Live, Cam->Videos[0]->FTexture);
  EXPECT_EQ(D->Width(), 16);
  EXPECT_EQ(D->Height(), 8);
  EXPECT_FALSE(D->SupportsResize());
}

TEST_F(FeedData, InTheEditorADoubleClickStartsTheFeedAClickDoesNotAndHidingStopsIt) {
  Controller->FDisplayMode = dmEdit;
  Ref<TFakeDevice> Cam = Registry->Add(u"cam");
  auto D = Feed(u"cam", u"");
  ASSERT_TRUE(Prepare(*D));
  EXPECT_TRUE(D->UsePosterFrame()) << "the editor shows the placeholder first";
  EXPECT_TRUE(D->WantDBLClick());
  EXPECT_TRUE(D->SupportsResize());
  TCursor Cursor{};
  EXPECT_FALSE(D->MouseDown(TMouseButton::mbLeft, TShiftState{ssLeft}, TPointF(1, 1), Cursor));
  EXPECT_EQ(Cam->Videos[0]->Log.Connects, 0);
  EXPECT_TRUE(D->MouseDown(TMouseButton::mbLeft, TShiftState{ssLeft, ssDouble}, TPointF(1, 1), Cursor));
  EXPECT_TRUE(D->FeedRunning());
  EXPECT_EQ(Cam->Videos[0]->Log.Connects, 1);
  EXPECT_GE(Cam->Videos[0]->Log.Plays, 1);
  EXPECT_TRUE(D->AnimationStarted());

  D->HiddenChanged();
  EXPECT_FALSE(D->FeedRunning());
  EXPECT_FALSE(D->Prepared());
  EXPECT_EQ(D->VideoInput(), nullptr);
  EXPECT_FALSE(D->AnimationStarted());

  // Outside the editor a double click does nothing.
  Controller->FDisplayMode = dmLive;
  EXPECT_FALSE(D->MouseDown(TMouseButton::mbLeft, TShiftState{ssLeft, ssDouble}, TPointF(1, 1), Cursor));
}

// The editor's request to stop media previews stops a running feed in the editor outside the
// preview mode only; elsewhere the feed runs on.
TEST_F(FeedData, TheEditorStopsARunningFeedsPreviewOutsideThePreviewModeOnly) {
  Ref<TFakeDevice> Cam = Registry->Add(u"cam");
  struct TCase {
    const char* Name;
    TkvPresentationDisplayMode Mode;
    bool PreviewMode;
    bool Stops;
  } Cases[] = {{"live", dmLive, false, false},
               {"the editor in preview mode", dmEdit, true, false},
               {"the editor", dmEdit, false, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Controller->FDisplayMode = dmEdit;
    Controller->FPreviewMode = false;
    auto D = Feed(u"cam", u"");
    ASSERT_TRUE(Prepare(*D));
    TCursor Cursor{};
    ASSERT_TRUE(D->MouseDown(TMouseButton::mbLeft, TShiftState{ssLeft, ssDouble}, TPointF(1, 1), Cursor));
    ASSERT_TRUE(D->FeedRunning());
    Controller->FDisplayMode = C.Mode;
    Controller->FPreviewMode = C.PreviewMode;
    D->StopMediaPreview();
    EXPECT_EQ(D->FeedRunning(), !C.Stops);
    EXPECT_EQ(D->Prepared(), !C.Stops);
    EXPECT_EQ(D->AnimationStarted(), !C.Stops);
  }
  Controller->FPreviewMode = false;
}

TEST_F(FeedData, VolumeReachesTheAudioInputOnlyWhileLiveVideoIsWanted) {
  Registry->Add(u"cam");
  Ref<TFakeDevice> Mic = Registry->Add(u"mic");
  const struct {
    TkvPresentationDisplayMode Mode;
    bool Preview;
    bool Wanted;
  } Cases[] = {{dmLive, false, true},     {dmPreviewEdit, false, true}, {dmPreview, true, true},
               {dmPreview, false, false}, {dmFoldBack, false, false},   {dmThumbs, false, false},
               {dmEdit, false, false}};
  for (const auto& C : Cases) {
    Controller->FDisplayMode = C.Mode;
    Controller->FPreviewMode = C.Preview;
    auto D = Feed(u"cam", u"mic");
    TFakeAudioInput& A = *Mic->Audios.back();
    D->VolumeChanged();
    EXPECT_EQ(A.Log.Volumes, C.Wanted ? 1 : 0) << int(C.Mode) << C.Preview;
    if (C.Wanted) {
      EXPECT_EQ(A.Log.LastVolume, D->VolumeMix());
    }
  }
  Controller->FPreviewMode = false;
}

TEST_F(FeedData, DeviceMessagesUpdateTheWantedPropertiesRetryMissingDevicesAndArePassedOn) {
  Controller->FDisplayMode = dmLive;
  Ref<TFakeDevice> Cam = Registry->Add(u"cam");
  auto D = Feed(u"cam", u"mic");
  TListener L;
  D->AddNotifyHandle(L.Handle);
  D->AddNotifyHandle(L.Handle);
  EXPECT_FALSE(D->AudioDeviceFound());

  // The input's properties changed on the device side.
  Cam->Videos[0]->DevicePropsChange(7);
  Pump();
  EXPECT_EQ(D->VideoProps()->ConnectionID(), 7);
  EXPECT_EQ(L.Got, std::vector<int64_t>{TkvFeedResourceData::InputPropsChangedMsg}) << "passed on once";

  // The microphone is plugged in: the registry tells its listeners, the feed takes it.
  Registry->Add(u"mic");
  ASSERT_EQ(Registry->ListenerCount(), 1u);
  Registry->DevicesChanged();
  Pump();
  EXPECT_TRUE(D->AudioDeviceFound());
  EXPECT_EQ(L.Got.back(), TkvFeedResourceData::DevicesChangedMsg);
  D->RemoveNotifyHandle(L.Handle);
}

// A controller whose animation cannot be stopped once, to see the stop's failure logged.
class TStubbornController : public lmrtest::TModelController {
 public:
  using TModelController::TModelController;
  void StopAnimation() override {
    if (FailStop) throw Exception(u"renderer gone");
    TModelController::StopAnimation();
  }
  bool FailStop = false;
};

TEST_F(FeedData, FailuresAreLoggedTheFeedFallsBackToItsPlaceholderAndStartsAgainLater) {
  Controller->FDisplayMode = dmLive;
  Ref<TFakeDevice> Cam = Registry->Add(u"cam");
  Cam->FailConnect = true;
  auto D = Feed(u"cam", u"");
  ASSERT_TRUE(Prepare(*D));
  EXPECT_TRUE(D->DeviceAquireErrored());
  EXPECT_EQ(D->VideoInput(), nullptr);
  EXPECT_TRUE(D->UsePosterFrame());
  EXPECT_TRUE(D->PosterFrameTexture());
  EXPECT_EQ(Registry->InputLocks.load(), 0) << "the input lock was given back";
  ASSERT_EQ(Logged.size(), 1u);
  EXPECT_EQ(Logged[0], u"TkvFeedResourceData.AquireDevices failed (Exception: no signal) - feed devices dropped");

  // The next start clears the failure.
  Cam->FailConnect = false;
  OnPrepareThread(*Controller, [&] { D->PreparePlay(false); });
  EXPECT_FALSE(D->DeviceAquireErrored());
  ASSERT_TRUE(D->VideoInput());

  // A stop that fails half way is logged, and the ids are kept.
  TStubbornController Stubborn(&Renderer);
  Stubborn.FDisplayMode = dmLive;
  auto S = std::make_unique<TkvFeedResourceData>(Stubborn.ResourceDataList());
  bool Prepared = false;
  OnPrepareThread(Stubborn, [&] {
    S->Assign(&Resource);
    Prepared = S->Prepare(false, nullptr, &Resource);
  });
  ASSERT_TRUE(Prepared);
  S->Play(0);
  ASSERT_TRUE(S->AnimationStarted());
  Stubborn.FailStop = true;
  S->StopFeed();
  Stubborn.FailStop = false;
  ASSERT_EQ(Logged.size(), 2u);
  EXPECT_EQ(Logged[1], u"TkvFeedResourceData.StopFeed: Exception: renderer gone");
  EXPECT_EQ(S->VideoInput(), nullptr);
  EXPECT_EQ(S->VideoDeviceID(), u"cam");
  S.reset();
}

}  // namespace

namespace {

// The key feeds are shared under: the video id (empty as FF FF 1F 00), the wanted video
// properties (their field dominance only when the resource's carries one), the audio id and the
// wanted audio properties, from the offset basis.
TEST_F(FeedData, TheSharingHashRunsOverIdsAndWantedPropertiesInOrder) {
  const struct {
    const char16_t* Video;
    const char16_t* Audio;
    TkvFieldDominance Dominance;
  } Cases[] = {{u"cam", u"mic", TkvFieldDominance::Unknown},
               {u"", u"mic", TkvFieldDominance::Unknown},
               {u"cam", u"", TkvFieldDominance::Upper},
               {u"", u"", TkvFieldDominance::Lower}};
  for (const auto& C : Cases) {
    Resource.VideoProps()->SetWidth(720);
    Resource.VideoProps()->SetFieldDominance(C.Dominance);
    auto D = Feed(C.Video, C.Audio);
    uint32_t Want = 0x811C9DC5u;
    auto Text = [&Want](const String& S) {
      if (S.empty()) {
        const uint8_t Empty[4] = {0xFF, 0xFF, 0x1F, 0x00};
        FNVHashUpdate(Empty, 4, Want);
        return;
      }
      for (char16_t Unit : S) {
        const uint8_t B[2] = {uint8_t(Unit), uint8_t(Unit >> 8)};
        FNVHashUpdate(B, 2, Want);
      }
    };
    Text(C.Video);
    Resource.VideoProps()->UpdateHash(Want, C.Dominance != TkvFieldDominance::Unknown);
    Text(C.Audio);
    Resource.AudioProps()->UpdateHash(Want);
    EXPECT_EQ(D->VideoProps()->Hash(), Resource.VideoProps()->Hash()) << "a copy hashes as its source";
    EXPECT_EQ(D->AudioProps()->Hash(), Resource.AudioProps()->Hash());
    EXPECT_EQ(D->HotDataHash(), Want) << UTF16ToUTF8(C.Video) << "/" << UTF16ToUTF8(C.Audio);
  }
  // A field dominance the resource knows tells two feeds apart; one it does not know cannot.
  Resource.VideoProps()->SetFieldDominance(TkvFieldDominance::Upper);
  const uint32_t Upper = Feed(u"cam", u"")->HotDataHash();
  Resource.VideoProps()->SetFieldDominance(TkvFieldDominance::Lower);
  EXPECT_NE(Feed(u"cam", u"")->HotDataHash(), Upper);
}

}  // namespace
