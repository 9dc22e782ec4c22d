// The persistent facts of the picture-like kinds (image and video) and of the feed: which
// setters leave a resource unprepared or stale its hashes, the video's clip and size rules,
// and what each kind writes onto the painter that shows it.
#include "LM.SlideElementImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "LM.SlideElementFeed.h"
#include "LM.SlideElementVideo.h"
#include "ModelTestSupport.h"

namespace {

// Counts how often each hash is worked out, so a test sees whether a setter staled it.
template <class TKind>
class TCounted : public TKind {
 public:
  // Goes up only when the base class really calls the virtual, so a hash answered from its stored
  // value leaves the count at 0.
  int32_t ResourceRuns = 0;
  int32_t DataRuns = 0;
  // Counts, then passes Hash on to the kind's own code, so the counting does not alter the value
  // that is worked out.
  void UpdateResourceHash(uint32_t& Hash) override {
    ++ResourceRuns;
    TKind::UpdateResourceHash(Hash);
  }
  void UpdateDataHash(uint32_t& Hash) override {
    ++DataRuns;
    TKind::UpdateDataHash(Hash);
  }
};

// Filled by position, both in the table below and in EffectsOf: {true, false, false} means the
// setter unprepares the resource and leaves both hashes standing.
struct TEffects {
  bool Unprepares, StalesResourceHash, StalesDataHash;
};

// Applies Set to a fresh prepared resource with both hashes worked out, and reports what the
// change did.
template <class TKind>
TEffects EffectsOf(const std::function<void(TKind&)>& Set) {
  // A new resource for each call, so no row sees what another one set, and the setters that repeat
  // a value can rely on the defaults.
  TCounted<TKind> R;
  // The result reads !Prepared(), so the flag has to be true beforehand; otherwise a setter that
  // leaves it alone would be reported as unpreparing.
  R.SetPrepared(true);
  (void)R.ResourceHash();
  (void)R.DataHash();
  // The two calls above store both hashes and raise the counters. Resetting after them leaves only
  // the runs that Set causes; without the reset every setter would seem to stale both.
  R.ResourceRuns = R.DataRuns = 0;
  // The hashes are asked for again after Set because a stale hash is noticed only when somebody
  // wants its value.
  Set(R);
  (void)R.ResourceHash();
  (void)R.DataHash();
  return {!R.Prepared(), R.ResourceRuns > 0, R.DataRuns > 0};
}

}  // namespace

// Runs each setter twice, each time on a fresh resource: once with a new value, compared with the
// row's flags, and once with the value the field starts with, which must have no effect at all.
TEST(MediaResources, SettersUnprepareAndStaleHashesOnlyForWhatTheyChange) {
  struct TCase {
    const char* Name;
    std::function<TEffects()> Changed;  // a new value
    // These lambdas depend on the defaults, such as volume 100 or position -1. If a default
    // changes, the value here has to follow, or the call becomes a real change. The rows that
    // expect three times false would not show it.
    std::function<TEffects()> Same;     // the value it already has
    TEffects Expected;
  };
  using Img = TkvImageResource;
  using Vid = TkvVideoResource;
  using Feed = TkvFeedResource;
  // The file name unprepares but stays out of both hashes, while the original name and the file
  // hash do the reverse. The clip positions and the device fields do both, and AlphaChannelMode is
  // the one row that stales the resource hash alone.
  const TCase Cases[] = {
      {"FileName",
       [] { return EffectsOf<Img>([](Img& R) { R.SetFileName(u"/media/a.jpg"); }); },
       [] { return EffectsOf<Img>([](Img& R) { R.SetFileName(u""); }); },
       {true, false, false}},
      {"OrgFileName",
       [] { return EffectsOf<Img>([](Img& R) { R.SetOrgFileName(u"a.jpg"); }); },
       [] { return EffectsOf<Img>([](Img& R) { R.SetOrgFileName(u""); }); },
       {false, true, true}},
      {"FileHash",
       [] { return EffectsOf<Img>([](Img& R) { R.SetFileHash(u"9f0c"); }); },
       [] { return EffectsOf<Img>([](Img& R) { R.SetFileHash(u""); }); },
       {false, true, true}},
      {"FileSize",
       [] { return EffectsOf<Img>([](Img& R) { R.SetFileSize(4096); }); },
       [] { return EffectsOf<Img>([](Img& R) { R.SetFileSize(0); }); },
       {false, false, false}},
      {"Width",
       [] { return EffectsOf<Img>([](Img& R) { R.SetWidth(640); }); },
       [] { return EffectsOf<Img>([](Img& R) { R.SetWidth(0); }); },
       {false, false, false}},
      {"video FileName",
       [] { return EffectsOf<Vid>([](Vid& R) { R.SetFileName(u"/media/a.mp4"); }); },
       [] { return EffectsOf<Vid>([](Vid& R) { R.SetFileName(u""); }); },
       {true, false, false}},
      {"StartPos",
       [] { return EffectsOf<Vid>([](Vid& R) { R.SetStartPos(0); }); },
       [] { return EffectsOf<Vid>([](Vid& R) { R.SetStartPos(-1); }); },
       {true, true, true}},
      {"EndPos",
       [] { return EffectsOf<Vid>([](Vid& R) { R.SetEndPos(50000000); }); },
       [] { return EffectsOf<Vid>([](Vid& R) { R.SetEndPos(-1); }); },
       {true, true, true}},
      {"PosterFramePos",
       [] { return EffectsOf<Vid>([](Vid& R) { R.SetPosterFramePos(20000000); }); },
       [] { return EffectsOf<Vid>([](Vid& R) { R.SetPosterFramePos(-1); }); },
       {true, true, true}},
      {"AlphaChannelMode",
       [] { return EffectsOf<Vid>([](Vid& R) { R.SetAlphaChannelMode(acmSideBySide); }); },
       [] { return EffectsOf<Vid>([](Vid& R) { R.SetAlphaChannelMode(acmAuto); }); },
       {false, true, false}},
      {"Volume",
       [] { return EffectsOf<Vid>([](Vid& R) { R.SetVolume(40); }); },
       [] { return EffectsOf<Vid>([](Vid& R) { R.SetVolume(100); }); },
       {false, false, false}},
      {"VideoDeviceID",
       [] { return EffectsOf<Feed>([](Feed& R) { R.SetVideoDeviceID(u"/dev/video0"); }); },
       [] { return EffectsOf<Feed>([](Feed& R) { R.SetVideoDeviceID(u""); }); },
       {true, true, true}},
      {"VideoDeviceName",
       [] { return EffectsOf<Feed>([](Feed& R) { R.SetVideoDeviceName(u"Camera"); }); },
       [] { return EffectsOf<Feed>([](Feed& R) { R.SetVideoDeviceName(u""); }); },
       {true, true, true}},
      {"AudioDeviceID",
       [] { return EffectsOf<Feed>([](Feed& R) { R.SetAudioDeviceID(u"hw:1,0"); }); },
       [] { return EffectsOf<Feed>([](Feed& R) { R.SetAudioDeviceID(u""); }); },
       {true, true, true}},
      {"AudioDeviceName",
       [] { return EffectsOf<Feed>([](Feed& R) { R.SetAudioDeviceName(u"Mixer"); }); },
       [] { return EffectsOf<Feed>([](Feed& R) { R.SetAudioDeviceName(u""); }); },
       {true, true, true}},
      {"FeedType",
       [] { return EffectsOf<Feed>([](Feed& R) { R.SetFeedType(1); }); },
       [] { return EffectsOf<Feed>([](Feed& R) { R.SetFeedType(0); }); },
       {false, false, false}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TEffects Changed = C.Changed();
    EXPECT_EQ(Changed.Unprepares, C.Expected.Unprepares);
    EXPECT_EQ(Changed.StalesResourceHash, C.Expected.StalesResourceHash);
    EXPECT_EQ(Changed.StalesDataHash, C.Expected.StalesDataHash);
    const TEffects Same = C.Same();
    // The three flags are joined, so a failure here says that the repeated value had an effect but
    // not which one.
    EXPECT_FALSE(Same.Unprepares || Same.StalesResourceHash || Same.StalesDataHash) << "the value it had";
  }
}

TEST(MediaResources, StoredValuesReadBackAndTheVideoStartsWithoutClipOrStreams) {
  TkvImageResource Image;
  Image.SetFileName(u"/media/Sunrise.jpg");
  Image.SetOrgFileName(u"Pictures/Sunrise.jpg");
  Image.SetDBFileName(u"0001.jpg");
  Image.SetSharedFileName(u"shared/Sunrise.jpg");
  Image.SetFileHash(u"5d41402a");
  // Larger than 32 bits can hold (4294967295), so a size narrowed on its way through the setter,
  // the getter or Assign would fail.
  Image.SetFileSize(123456789012);
  // A half is exact in binary, which lets the checks compare the date with EXPECT_EQ.
  Image.SetModifiedDate(46000.5);
  Image.SetAspectRatio(arZoom);
  Image.SetUsageType(mutForeground);
  Image.SetCopyFile(true);
  Image.SetUpdatePath(true);
  EXPECT_EQ(Image.FileName(), u"/media/Sunrise.jpg");
  EXPECT_EQ(Image.OrgFileName(), u"Pictures/Sunrise.jpg");
  EXPECT_EQ(Image.DBFileName(), u"0001.jpg");
  EXPECT_EQ(Image.SharedFileName(), u"shared/Sunrise.jpg");
  EXPECT_EQ(Image.FileHash(), u"5d41402a");
  EXPECT_EQ(Image.FileSize(), 123456789012);
  EXPECT_EQ(Image.ModifiedDate(), 46000.5);
  EXPECT_EQ(Image.AspectRatio(), arZoom);
  EXPECT_EQ(Image.UsageType(), mutForeground);
  EXPECT_TRUE(Image.CopyFile());
  // Was not set above: turning CopyFile on must not turn MoveFile on with it.
  EXPECT_FALSE(Image.MoveFile());
  EXPECT_TRUE(Image.UpdatePath());
  // A copy takes every file fact and setting but the package copy's name.
  TkvImageResource Copy;
  // Given a name of its own before Assign, so the last check can tell a kept name (0002.jpg) from
  // one taken over from Image (0001.jpg).
  Copy.SetDBFileName(u"0002.jpg");
  Copy.Assign(&Image);
  EXPECT_EQ(Copy.FileName(), u"/media/Sunrise.jpg");
  EXPECT_EQ(Copy.OrgFileName(), u"Pictures/Sunrise.jpg");
  EXPECT_EQ(Copy.SharedFileName(), u"shared/Sunrise.jpg");
  EXPECT_EQ(Copy.FileHash(), u"5d41402a");
  EXPECT_EQ(Copy.FileSize(), 123456789012);
  EXPECT_EQ(Copy.ModifiedDate(), 46000.5);
  EXPECT_EQ(Copy.AspectRatio(), arZoom);
  EXPECT_EQ(Copy.UsageType(), mutForeground);
  EXPECT_EQ(Copy.DBFileName(), u"0002.jpg");

  TkvVideoResource Video;
  // -1 stands for an end that is not set; 0 cannot, because it is a valid position at the very
  // start of the video.
  EXPECT_EQ(Video.StartPos(), -1);
  EXPECT_EQ(Video.EndPos(), -1);
  EXPECT_EQ(Video.PosterFramePos(), -1);
  EXPECT_EQ(Video.vStreamType(), -1);
  EXPECT_EQ(Video.aStreamType(), -1);
  EXPECT_EQ(Video.aStreamProfile(), -1);
  EXPECT_EQ(Video.vStreamCount(), 0);
  EXPECT_EQ(Video.Volume(), 100);
  EXPECT_EQ(Video.RepeatingType(), tsAutomatic);
  EXPECT_EQ(Video.AlphaChannelMode(), acmAuto);

  TkvFeedResource Feed;
  EXPECT_EQ(Feed.Volume(), 100);
  EXPECT_EQ(Feed.FeedType(), 0);
}

TEST(MediaResources, AVideoDurationIsTheClipsOnceBothEndsAreSet) {
  struct TCase {
    // With both ends set the clip counts: 700 - 100 = 600, not the stored 900. With one end at -1
    // the stored 900 stays. The row {0, 0} gives 0, so an end at 0 must count as set.
    int64_t Start, End, Stored, Expected;
  } Cases[] = {
      {-1, -1, 900, 900}, {100, -1, 900, 900}, {-1, 700, 900, 900}, {100, 700, 900, 600}, {0, 0, 900, 0},
  };
  for (const TCase& C : Cases) {
    TkvVideoResource V;
    V.SetDuration(C.Stored);
    V.SetStartPos(C.Start);
    V.SetEndPos(C.End);
    EXPECT_EQ(V.Duration(), C.Expected) << C.Start << " " << C.End;
  }
}

TEST(MediaResources, AVideoSizeLeavesOutThePackedAlphaHalf) {
  struct TCase {
    TkvVideoAlphaChannelMode Mode;
    // Odd sizes show the rounding: 1921 / 2 gives 960 and 1081 / 2 gives 540, both rounded down.
    // Each packed mode halves one side and leaves the other whole.
    int32_t Width, Height;
  } Cases[] = {{acmAuto, 1921, 1081}, {acmSideBySide, 960, 1081}, {acmTopToBottom, 1921, 540}};
  for (const TCase& C : Cases) {
    TkvVideoResource V;
    V.SetWidth(1921);
    V.SetHeight(1081);
    V.SetAlphaChannelMode(C.Mode);
    EXPECT_EQ(V.Width(), C.Width) << int(C.Mode);
    EXPECT_EQ(V.Height(), C.Height) << int(C.Mode);
    // Through the image resource the same rule holds.
    TkvImageResource& AsImage = V;
    // Called through the base class reference, side by side must still give 960, so the halving
    // has to be reached by virtual dispatch and not only through the video type.
    EXPECT_EQ(AsImage.Width(), C.Width);
  }
}

// Each kind hands its media settings to the painter that shows it; the others stay.
TEST(MediaResources, AssignToWritesTheKindsSettingsOntoThePainter) {
  TkvPresentation P(nullptr, ptPresentation);
  TkvSlide* S = lmrtest::AddSlide(&P, u"S");
  // Puts the resource on the painter of a new element and then gives that painter settings which
  // differ from those the kinds below write. A value that AssignTo leaves alone can thus be told
  // from one it wrote.
  auto Fresh = [&](TkvShowResource* R) {
    TkvSlideElement* E = S->CreateElement(etVideo, -1);
    TkvElementPainter* Painter = E->ForegroundPainter();
    // Comes before the setters, so the values set below are in place whatever taking the resource
    // does to them.
    Painter->SetResource(R);
    Painter->SetAspectRatio(arStretch);
    Painter->SetMute(false);
    Painter->SetVolume(77);
    Painter->SetRepeatingType(tsTrue);
    return Painter;
  };

  auto* Image = new TkvImageResource();
  Image->SetAspectRatio(arZoom);
  TkvElementPainter* ImagePainter = Fresh(Image);
  Image->AssignTo(ImagePainter);
  EXPECT_EQ(ImagePainter->AspectRatio(), arZoom);
  // 77 is the value from Fresh, so the image must have left it untouched.
  EXPECT_EQ(ImagePainter->Volume(), 77) << "an image has no sound settings";

  auto* Video = new TkvVideoResource();
  Video->SetAspectRatio(arMaintain);
  Video->SetMute(true);
  Video->SetVolume(30);
  Video->SetRepeatingType(tsFalse);
  TkvElementPainter* VideoPainter = Fresh(Video);
  Video->AssignTo(VideoPainter);
  EXPECT_EQ(VideoPainter->AspectRatio(), arMaintain);
  EXPECT_TRUE(VideoPainter->Mute());
  EXPECT_EQ(VideoPainter->Volume(), 30);
  EXPECT_EQ(VideoPainter->RepeatingType(), tsFalse);

  auto* Feed = new TkvFeedResource();
  Feed->SetAspectRatio(arZoom);
  Feed->SetMute(true);
  Feed->SetVolume(10);
  TkvElementPainter* FeedPainter = Fresh(Feed);
  Feed->AssignTo(FeedPainter);
  EXPECT_EQ(FeedPainter->AspectRatio(), arZoom);
  EXPECT_TRUE(FeedPainter->Mute());
  EXPECT_EQ(FeedPainter->Volume(), 10);
}
