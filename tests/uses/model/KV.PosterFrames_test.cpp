/*
 * Checks the cache that keeps one poster frame per uid in a folder and carries the media's details
 * in the frame's file name. The name parser and writer are tested as plain string functions first,
 * since the rest leans on them. The folder tests then save, fetch and delete frames, and tell
 * whether a result came from the store or the media by giving the two different sizes or by taking
 * the media away. After a call they list the folder, so a frame left behind or stored by mistake
 * shows as well as a wrong result.
 */
#include "KV.PosterFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KV.Bitmap.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.MediaDetailInfo.h"
#include "TestMediaFiles.h"
#include "TestPixels.h"
#include "TestRoot.h"

namespace {

String U(const std::string& S) { return UTF8ToUTF16(S); }

// Compares the eight fields that a file name carries as keys, so details that went through a name
// can be checked whole.
bool SameDetails(const TkvMediaDetailInfo& A, const TkvMediaDetailInfo& B) {
  return A.Width == B.Width && A.Height == B.Height && A.Duration == B.Duration && A.vStreamCount == B.vStreamCount &&
         A.aStreamCount == B.aStreamCount && A.vStreamType == B.vStreamType && A.aStreamType == B.aStreamType &&
         A.aStreamProfile == B.aStreamProfile;
}

// The details of the Part's example frame: 600, 640 x 360, one video and one audio stream,
// codecs 27 and 86, no profile.
TkvMediaDetailInfo Example() {
  TkvMediaDetailInfo I;
  I.Duration = 600, I.Width = 640, I.Height = 360, I.vStreamCount = 1, I.aStreamCount = 1;
  I.vStreamType = 27, I.aStreamType = 86, I.aStreamProfile = -1;
  return I;
}

// The alpha in Colour decides the kind of file a save is expected to give: 0xFF336699 ends as
// .jpg, 0x80336699 as .png.
std::unique_ptr<TkvBitmap> Picture(int32_t W, int32_t H, TAlphaColor Colour) {
  auto B = std::make_unique<TkvBitmap>(W, H);
  B->Clear(Colour);
  return B;
}

// FDir has no trailing slash and serves the std::filesystem calls; FPath is the same folder with
// the slash, in the form the cache takes.
class KVPosterFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without the FFmpeg
    // libraries.
    ASSERT_TRUE(TkvFFmpegDependecies::Load());
    FDir = lmrtest::MakeTempDir("pf");
    FPath = U(FDir + "/");
  }
  // The names in the folder, sorted, lock files left out.
  std::vector<std::string> Files() const {
    std::vector<std::string> N;
    for (const auto& E : std::filesystem::directory_iterator(FDir)) {
      const std::string F = E.path().filename().string();
      // The uids used in these tests must not begin with "pf.", or their frames would be left out
      // too.
      if (F.rfind("pf.", 0) != 0) N.push_back(F);
    }
    // A directory iterator gives names in no fixed order, and the tests compare whole lists.
    std::sort(N.begin(), N.end());
    return N;
  }
  // Writes past the cache, so a test can plant names and contents that a save would not produce.
  void Put(const std::string& Name, const std::string& Bytes) { lmrtest::WriteFileBytes(FDir + "/" + Name, Bytes); }
  std::string FDir;
  String FPath;
};

TEST(KVPosterFrameName, DetailsAreReadFromEightKeys) {
  struct TCase {
    const char* Name;
    bool Parses;
    TkvMediaDetailInfo Want;
  };
  TkvMediaDetailInfo NoWidth = Example();
  // A value that is empty or no number still counts as a key and reads as 0; the name is not
  // refused for it.
  NoWidth.Width = 0;
  TkvMediaDetailInfo Big = Example();
  // Far above the 32-bit limit of 4,294,967,295, so a duration cut to 32 bits on the way would
  // show.
  Big.Duration = 36000000000000;
  const TCase Cases[] = {
      {"u.d=600.w=640.h=360.v=1.a=1.tv=27.ta=86.pa=-1.jpg", true, Example()},
      {"u.d=600.w=abc.h=360.v=1.a=1.tv=27.ta=86.pa=-1.jpg", true, NoWidth},
      {"u.d=600.w=.h=360.v=1.a=1.tv=27.ta=86.pa=-1.png", true, NoWidth},
      {"u.d=36000000000000.w=640.h=360.v=1.a=1.tv=27.ta=86.pa=-1.jpg", true, Big},
      {"u.pa=-1.ta=86.tv=27.a=1.v=1.h=360.w=640.d=600.x=5.jpg", true, Example()},  // any order, others ignored
      {"u.d=600.w=640.h=360.v=1.a=1.tv=27.ta=86.jpg", false, {}},                  // seven keys
      {"u.d=600.w=640.h=360.v=1.a=1.tv=27.ta=86.pa=-1.pa=-1.jpg", false, {}},      // nine
      {"u.d=600.w=640.h=360.v=1.a=1.tv=27.ta=86.pa=-1=2.jpg", false, {}},          // three pieces
      {"u.D=600.w=640.h=360.v=1.a=1.tv=27.ta=86.pa=-1.jpg", false, {}},            // keys have case
      {"", false, {}},
      {"........", false, {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvMediaDetailInfo Got;
    // A marker no case expects: a name that parses must overwrite it (640, or 0 for a bad width),
    // a refused one must leave it.
    Got.Width = 77;
    EXPECT_EQ(ParsePosterFrameName(U(C.Name), Got), C.Parses);
    if (C.Parses) {
      EXPECT_TRUE(SameDetails(Got, C.Want));
    } else {
      EXPECT_EQ(Got.Width, 77) << "left alone";
    }
  }
  // The writer must give the very name the first case parses, so both sides agree on the keys and
  // the format.
  EXPECT_EQ(PosterFrameFileName(u"u", Example(), u"jpg"), u"u.d=600.w=640.h=360.v=1.a=1.tv=27.ta=86.pa=-1.jpg");
}

TEST_F(KVPosterFrames, SavingNamesTheFileByItsDetailsAndLeavesOneFrame) {
  auto Opaque = Picture(64, 36, 0xFF336699);
  TkvPosterFrames::SavePosterFrame(FPath, u"u", Example(), *Opaque);
  EXPECT_EQ(Files(), std::vector<std::string>{"u.d=600.w=640.h=360.v=1.a=1.tv=27.ta=86.pa=-1.jpg"});

  // Saving again replaces it, whatever its kind; another uid's frame stays.
  auto Clear = Picture(64, 36, 0x80336699);
  // The other duration gives the second save a different file name. Simply overwriting a file
  // could not pass: the old frame of u has to be found by its uid and removed.
  TkvMediaDetailInfo Other = Example();
  Other.Duration = 1200;
  // The uid u2 begins with u, so a search that forgot the dot after the uid would remove this
  // frame as well.
  TkvPosterFrames::SavePosterFrame(FPath, u"u2", Example(), *Opaque);
  TkvPosterFrames::SavePosterFrame(FPath, u"u", Other, *Clear);
  EXPECT_EQ(Files(), (std::vector<std::string>{"u.d=1200.w=640.h=360.v=1.a=1.tv=27.ta=86.pa=-1.png",
                                               "u2.d=600.w=640.h=360.v=1.a=1.tv=27.ta=86.pa=-1.jpg"}));
  // Goes from .png back to .jpg, the reverse of the change above, so a replacement is seen in both
  // directions.
  TkvPosterFrames::SavePosterFrame(FPath, u"u", Example(), *Clear);
  TkvPosterFrames::SavePosterFrame(FPath, u"u", Example(), *Opaque);
  EXPECT_EQ(Files(), (std::vector<std::string>{"u.d=600.w=640.h=360.v=1.a=1.tv=27.ta=86.pa=-1.jpg",
                                               "u2.d=600.w=640.h=360.v=1.a=1.tv=27.ta=86.pa=-1.jpg"}));

  // A stored frame is read back with its details, without the media (the file is not there).
  std::unique_ptr<TkvBitmap> B;
  TkvMediaDetailInfo Got;
  TkvPosterFrames::GetPosterFrame(FPath, U(FDir + "/gone.mp4"), u"u", -1, B, acmAuto, &Got);
  ASSERT_TRUE(B);
  // The picture is 64 x 36 while its name says 640 x 360: the bitmap's size comes from the stored
  // pixels, the details from the name.
  EXPECT_EQ(B->Width(), 64);
  EXPECT_EQ(B->Height(), 36);
  EXPECT_TRUE(SameDetails(Got, Example()));
  EXPECT_FALSE(B->WantIsTransparent()) << "the bitmap's own setting is given back";

  TkvPosterFrames::DeletePosterFrame(FPath, u"u");
  EXPECT_EQ(Files(), std::vector<std::string>{"u2.d=600.w=640.h=360.v=1.a=1.tv=27.ta=86.pa=-1.jpg"});
}

TEST_F(KVPosterFrames, AFrameIsMadeFromTheMediaOnceAndStoredWithItsDetails) {
  // A copy of the fixture that the test can take away.
  const std::string Media = lmrtest::MakeTempDir("media") + "/clip.mp4";
  std::filesystem::copy_file(lmrtest::MediaFixture("h264_aac.mp4"), Media);
  std::unique_ptr<TkvBitmap> B = TkvBitmap::CreateBitmap(btGUI);
  // B goes in with a size of its own, which must give way to the frame's 160 x 120.
  B->SetSize(5, 5);
  TkvMediaDetailInfo Made;
  TkvPosterFrames::GetPosterFrame(FPath, U(Media), u"clip", -1, B, acmAuto, &Made);
  EXPECT_EQ(B->Width(), 160);
  EXPECT_EQ(B->Height(), 120);
  EXPECT_EQ(Made.Width, 160);
  EXPECT_EQ(Made.vStreamCount, 1);
  EXPECT_EQ(Made.aStreamCount, 1);
  // Accepts 9,000,000 to 11,000,000, a tenth either way.
  EXPECT_NEAR(double(Made.Duration), 1e7, 1e6);
  const std::vector<std::string> Stored = Files();
  ASSERT_EQ(Stored.size(), 1u);
  // The expected name is built from the details handed back, so what the caller got and what was
  // stored must be equal.
  EXPECT_EQ(Stored[0], UTF16ToUTF8(PosterFrameFileName(u"clip", Made, u"jpg")));

  // With the clip gone, the equal results below can only come from the stored frame.
  std::filesystem::remove(Media);
  // Starts as null: the call has to create the bitmap itself.
  std::unique_ptr<TkvBitmap> Again;
  TkvMediaDetailInfo Read;
  TkvPosterFrames::GetPosterFrame(FPath, U(Media), u"clip", -1, Again, acmAuto, &Read);
  EXPECT_EQ(Again->Width(), 160) << "the stored frame";
  EXPECT_TRUE(SameDetails(Read, Made));
  TkvMediaDetailInfo Info;
  TkvPosterFrames::GetMediaDetailInfo(FPath, Info, U(Media), u"clip", acmAuto);
  EXPECT_TRUE(SameDetails(Info, Made));
}

TEST_F(KVPosterFrames, StoredFramesThatCannotServeAreMadeAgain) {
  const std::string Media = lmrtest::MediaFixture("h264_aac.mp4");
  ASSERT_FALSE(Media.empty());
  struct TCase {
    const char* What;
    std::string Stored;  // file name in the folder
    std::string Bytes;
    bool Details;   // details asked for
    int32_t Width;  // of the frame got
    bool Replaced;  // the stored file is gone and a frame of the media is stored
  };
  // A valid picture 32 wide, so a width of 32 means the stored frame was used and 160 means one
  // was made from the media.
  const std::string Png = [] {
    TMemoryStream M;
    Picture(32, 16, 0x80FF0000)->SaveToStream(M, u".png");
    return std::string(static_cast<const char*>(M.Memory()), size_t(M.Size()));
  }();
  // The last two cases store the same file and differ only in whether details are asked for: an
  // incomplete name makes a readable picture useless only to a caller who wants them.
  const TCase Cases[] = {
      {"an unreadable PNG", "m.d=1.w=2.h=3.v=1.a=0.tv=1.ta=0.pa=0.png", "not a picture", true, 160, true},
      {"an unreadable PNG, no details asked", "m.d=1.w=2.h=3.v=1.a=0.tv=1.ta=0.pa=0.png", "\x89PNG", false, 160, true},
      {"a name without all eight details", "m.d=1.w=2.h=3.png", Png, true, 160, true},
      {"the same, details not asked", "m.d=1.w=2.h=3.png", Png, false, 32, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // All cases use the uid m, so a frame left by the case before would be found in place of this
    // one.
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
    Put(C.Stored, C.Bytes);
    std::unique_ptr<TkvBitmap> B;
    TkvMediaDetailInfo Info;
    TkvPosterFrames::GetPosterFrame(FPath, U(Media), u"m", -1, B, acmAuto, C.Details ? &Info : nullptr);
    EXPECT_EQ(B->Width(), C.Width);
    const std::vector<std::string> After = Files();
    ASSERT_EQ(After.size(), 1u);
    if (C.Replaced) {
      TkvMediaDetailInfo Parsed;
      EXPECT_TRUE(ParsePosterFrameName(U(After[0]), Parsed)) << After[0];
      // The planted complete names say w=2, so 160 shows that the new name was made from the
      // media, even when the caller asked for no details.
      EXPECT_EQ(Parsed.Width, 160);
      if (C.Details) {
        EXPECT_TRUE(SameDetails(Info, Parsed));
      }
    } else {
      EXPECT_EQ(After[0], C.Stored);
    }
  }
  // With no media to make a frame from, an unreadable one is still taken away.
  std::filesystem::remove_all(FDir);
  std::filesystem::create_directories(FDir);
  Put("m.d=1.w=2.h=3.v=1.a=0.tv=1.ta=0.pa=0.jpg", "not a picture");
  std::unique_ptr<TkvBitmap> B;
  TkvPosterFrames::GetPosterFrame(FPath, u"", u"m", -1, B, acmAuto, nullptr);
  // B is dereferenced without a check: even when no frame can be had, the call must leave an empty
  // bitmap and not null.
  EXPECT_TRUE(B->IsEmpty());
  EXPECT_TRUE(Files().empty());
}

TEST_F(KVPosterFrames, NothingIsStoredWithoutAFolderOrAPicture) {
  const std::string Video = lmrtest::MediaFixture("h264_aac.mp4");
  const std::string Sound = lmrtest::MediaFixture("beeps.m4a");
  ASSERT_FALSE(Sound.empty());
  struct TCase {
    const char* What;
    String Path;
    std::string Media;
    int32_t AudioStreams;  // of the details got
  };
  // Without a folder the details stay zero although the video has a sound stream; sound alone
  // gives its details but no picture, so nothing is stored.
  const TCase Cases[] = {{"no folder", u"", Video, 0}, {"sound alone", FPath, Sound, 1}, {"no file", FPath, "", 0}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // B and Info start filled, so the empty bitmap and the zero width below must be the call's
    // doing.
    std::unique_ptr<TkvBitmap> B = Picture(8, 8, 0xFFFFFFFF);
    TkvMediaDetailInfo Info;
    Info.Width = 9;
    TkvPosterFrames::GetPosterFrame(C.Path, U(C.Media), u"n", -1, B, acmAuto, &Info);
    EXPECT_TRUE(B->IsEmpty());
    EXPECT_EQ(Info.Width, 0);
    EXPECT_EQ(Info.aStreamCount, C.AudioStreams);
    EXPECT_TRUE(Files().empty());
  }
  // Without a folder: saving and locking do nothing, details come from the media.
  auto P = Picture(8, 8, 0xFFFFFFFF);
  TkvPosterFrames::SavePosterFrame(u"", u"n", Example(), *P);
  TkvLockFileInfo Lock;
  EXPECT_FALSE(TkvPosterFrames::LockUID(u"", u"n", Lock));
  TkvMediaDetailInfo Info;
  TkvPosterFrames::GetMediaDetailInfo(u"", Info, U(Video), u"n", acmAuto);
  EXPECT_EQ(Info.Width, 160);
  EXPECT_TRUE(Files().empty());
  // An empty folder put before the name would make a relative path, so a wrongly saved frame would
  // land in the working directory.
  EXPECT_FALSE(std::filesystem::exists("n.d=600.w=640.h=360.v=1.a=1.tv=27.ta=86.pa=-1.jpg"));
}

TEST_F(KVPosterFrames, MediaDetailsAreLoadedInThreeModes) {
  const std::string Media = lmrtest::MediaFixture("h264_aac.mp4");
  TkvPosterFrames& G = GlobalPosterFrames();
  // The object is shared by the whole process, so its path is put back at the end. The checks in
  // between are EXPECT, which do not return early; an ASSERT that failed would skip the restoring
  // line.
  const String Old = G.PosterFramePath();
  G.SetPosterFramePath(U(FDir));  // the trailing '/' is added
  EXPECT_EQ(G.PosterFramePath(), FPath);
  struct TCase {
    const char* What;
    bool LoadBitmap, InfoOnly;
    bool Stores;
  };
  const TCase Cases[] = {{"the file loaded", true, false, false},
                         {"the file loaded, info only too", true, true, false},
                         {"information only", false, true, false},
                         {"through the poster frame", false, false, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // Clears the frame of the case before, so the file count below belongs to this case alone.
    G.DeletePosterFrame(u"ld");
    TkvMediaDetailInfo Info;
    LoadMediaDetailInfo(Info, U(Media), u"ld", -1, acmAuto, C.LoadBitmap, C.InfoOnly);
    EXPECT_EQ(Info.Width, 160);
    EXPECT_EQ(Info.Height, 120);
    EXPECT_EQ(Info.aStreamCount, 1);
    EXPECT_EQ(Files().size(), C.Stores ? 1u : 0u);
  }
  // Information only reads a stored frame's name rather than the media.
  TkvMediaDetailInfo Stored = Example();
  TkvPosterFrames::SavePosterFrame(FPath, u"ld", Stored, *Picture(4, 4, 0xFF000000));
  TkvMediaDetailInfo Info;
  LoadMediaDetailInfo(Info, U(Media), u"ld", -1, acmAuto, false, true);
  EXPECT_TRUE(SameDetails(Info, Stored));
  G.SetPosterFramePath(Old);
}

// Every character of a stored name replaced, and the name cut at every length: the cache
// never reads a stored name wrongly: when it parses, the details are its own, else the
// media's (here none: the media file is missing).
TEST_F(KVPosterFrames, DamagedNamesGiveTheirOwnDetailsOrNone) {
  const std::string Good = "q.d=600.w=640.h=360.v=1.a=1.tv=27.ta=86.pa=-1.jpg";
  const char Values[] = {'.', '=', '-', 'x', '9', ' ', '\x01', '*'};
  std::vector<std::string> Names;
  // The uid's own letter and the final ".jpg" are left as they are. Changing index 1 breaks the
  // "q." start, so that name must no longer be found.
  for (size_t At = 1; At + 4 < Good.size(); ++At)
    for (char V : Values) {
      std::string S = Good;
      S[At] = V;
      Names.push_back(S);
    }
  // The shortest name is "q..jpg", six characters: it still matches the search but holds no
  // details.
  for (size_t Len = 2; Len < Good.size(); ++Len) Names.push_back(Good.substr(0, Len) + ".jpg");
  const String Missing = U(FDir + "/none.mp4");
  TkvPosterFrames::SavePosterFrame(FPath, u"q", Example(), *Picture(4, 4, 0xFF000000));
  // One file is renamed through the whole list, so Stored has to follow its current name, and the
  // folder never holds a second frame of q.
  std::string Stored = Files()[0];
  for (const std::string& N : Names) {
    std::filesystem::rename(FDir + "/" + Stored, FDir + "/" + N);
    Stored = N;
    TkvMediaDetailInfo Want;
    // The expectation comes from the parser itself: this test checks that the cache agrees with
    // it, while the parser's own results are pinned by the table of names above.
    const bool Parses = ParsePosterFrameName(U(N), Want);
    TkvMediaDetailInfo Got;
    TkvPosterFrames::GetMediaDetailInfo(FPath, Got, Missing, u"q", acmAuto);
    // The search wants "q." and a ".jpg" ending; a name that lost them is no frame of q.
    const bool Found = N.rfind("q.", 0) == 0 && N.size() >= 6 && N.substr(N.size() - 4) == ".jpg";
    EXPECT_TRUE(SameDetails(Got, Parses && Found ? Want : TkvMediaDetailInfo())) << N;
  }
}

}  // namespace
