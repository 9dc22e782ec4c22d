// The feed's wanted input properties: what a change of them does to the resource, the byte
// sequences its two hashes are worked out over (the resource hash is stored with the element,
// the data hash decides which outputs share one device input) and what a copy takes.
#include "LM.SlideElementFeed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "LM.SlideElementImage.h"

namespace {

// Counts how often each hash is worked out, so a test sees whether a change staled it.
class TCountedFeed : public TkvFeedResource {
 public:
  int32_t ResourceRuns = 0;
  int32_t DataRuns = 0;
  void UpdateResourceHash(uint32_t& Hash) override {
    ++ResourceRuns;
    TkvFeedResource::UpdateResourceHash(Hash);
  }
  void UpdateDataHash(uint32_t& Hash) override {
    ++DataRuns;
    TkvFeedResource::UpdateDataHash(Hash);
  }
};

// The byte sequence a hash runs over, built by hand.
class THashedBytes {
 public:
  THashedBytes& U8(uint8_t V) {
    FBytes.push_back(V);
    return *this;
  }
  THashedBytes& LE(uint64_t V, int32_t Count) {
    for (int32_t I = 0; I < Count; ++I) FBytes.push_back(uint8_t(V >> (8 * I)));
    return *this;
  }
  // An ASCII text as stored: UTF-16 low byte first, empty as FF FF 1F 00.
  THashedBytes& Text(const char* S) {
    if (*S == 0) return U8(0xFF).U8(0xFF).U8(0x1F).U8(0x00);
    for (; *S; ++S) U8(uint8_t(*S)).U8(0);
    return *this;
  }
  // 32-bit FNV-1a from its offset basis.
  uint32_t Fnv1a() const {
    uint32_t H = 0x811C9DC5u;
    for (uint8_t B : FBytes) {
      H ^= B;
      H *= 0x01000193u;
    }
    return H;
  }

 private:
  std::vector<uint8_t> FBytes;
};

}  // namespace

TEST(FeedResource, APropertySetChangeUnpreparesAndStalesBothHashesAnEqualOneNothing) {
  struct TCase {
    const char* Name;
    std::function<void(TkvFeedResource&)> Change;
    bool Changes;
  };
  const TCase Cases[] = {
      {"video width", [](TkvFeedResource& R) { R.VideoProps()->SetWidth(1280); }, true},
      {"field order", [](TkvFeedResource& R) { R.VideoProps()->SetFieldDominance(TkvFieldDominance::Upper); }, true},
      {"colour space",
       [](TkvFeedResource& R) { R.VideoProps()->SetColorSpace(u"{32595559-0000-0010-8000-00AA00389B71}"); }, true},
      {"audio connection", [](TkvFeedResource& R) { R.AudioProps()->SetConnectionID(2); }, true},
      {"a batch of two",
       [](TkvFeedResource& R) {
         R.VideoProps()->BeginUpdate();
         R.VideoProps()->SetWidth(720);
         R.VideoProps()->SetHeight(576);
         R.VideoProps()->EndUpdate();
       },
       true},
      {"a set copied in",
       [](TkvFeedResource& R) {
         TkvDeviceVideoProps Wanted;
         Wanted.SetFrameRate(400000);
         R.SetVideoProps(&Wanted);
       },
       true},
      {"the width it has", [](TkvFeedResource& R) { R.VideoProps()->SetWidth(0); }, false},
      {"the connection it has", [](TkvFeedResource& R) { R.AudioProps()->SetConnectionID(-1); }, false},
      {"nil onto the defaults", [](TkvFeedResource& R) { R.SetVideoProps(nullptr); }, false},
      {"an equal set copied in",
       [](TkvFeedResource& R) {
         TkvDeviceAudioProps Same;
         R.SetAudioProps(&Same);
       },
       false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TCountedFeed R;
    R.SetPrepared(true);
    const uint32_t Resource = R.ResourceHash();
    const uint32_t Data = R.DataHash();
    R.ResourceRuns = R.DataRuns = 0;
    C.Change(R);
    EXPECT_EQ(!R.Prepared(), C.Changes);
    (void)R.ResourceHash();
    (void)R.DataHash();
    EXPECT_EQ(R.ResourceRuns > 0, C.Changes);
    EXPECT_EQ(R.DataRuns > 0, C.Changes);
    if (!C.Changes) {
      EXPECT_EQ(R.ResourceHash(), Resource);
      EXPECT_EQ(R.DataHash(), Data);
    }
  }
}

// The resource hash: the base part (uid, type byte, five metadata texts), the video device
// id, the feed type, the video set's fold (field order only when known) and the audio
// set's. The data hash: the video device id and both connections, nothing of the base.
TEST(FeedResource, HashesRunOverTheStoredBytesInOrder) {
  struct TCase {
    const char* Name;
    const char* VideoID;
    TkvFieldDominance Field;
    const char* ColorSpace;
  };
  const TCase Cases[] = {
      {"field order known", "cam", TkvFieldDominance::Upper, ""},
      {"field order unknown", "cam", TkvFieldDominance::Unknown, ""},
      {"no device, a colour space", "", TkvFieldDominance::Progressive, "{32595559-0000-0010-8000-00AA00389B71}"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvFeedResource R;
    R.SetUID(u"F1");
    R.SetVideoDeviceID(UTF8ToUTF16(C.VideoID));
    R.SetAudioDeviceID(u"hw:1,0");  // takes part in neither hash
    R.SetFeedType(1);
    TkvDeviceVideoProps* V = R.VideoProps();
    V->SetVideoStandard(16);
    V->SetWidth(1920);
    V->SetHeight(1080);
    if (*C.ColorSpace) V->SetColorSpace(UTF8ToUTF16(C.ColorSpace));
    V->SetConnectionID(2);
    V->SetFrameRate(333667);
    V->SetFieldDominance(C.Field);
    R.AudioProps()->SetConnectionID(3);

    THashedBytes Resource;
    Resource.Text("F1").U8(rtFeed);
    for (int32_t I = 0; I < 5; ++I) Resource.Text("");
    Resource.Text(C.VideoID).LE(1, 4);
    Resource.LE(16, 4).LE(1920, 4).LE(1080, 4).Text(C.ColorSpace).LE(2, 4).LE(333667, 8);
    if (C.Field != TkvFieldDominance::Unknown) Resource.U8(uint8_t(C.Field));
    Resource.LE(3, 4);
    EXPECT_EQ(R.ResourceHash(), Resource.Fnv1a());

    THashedBytes Data;
    Data.Text(C.VideoID).LE(2, 4).LE(3, 4);
    EXPECT_EQ(R.DataHash(), Data.Fnv1a());
    // The key's second half hashes the same content from its own basis.
    EXPECT_NE(R.SecondDataHash(), R.DataHash());

    R.SetTitle(u"Pulpit");
    R.ResourceChanged();
    EXPECT_EQ(R.DataHash(), Data.Fnv1a()) << "the base part stays out of the data hash";
    EXPECT_NE(R.ResourceHash(), Resource.Fnv1a());
  }
}

// A copy takes every persistent fact of the feed, the wanted input properties included, so
// that it shares the source's run-time data; what is not a feed gives only the base part.
TEST(FeedResource, ACopyTakesTheDevicesSettingsAndInputProperties) {
  TkvFeedResource Src;
  Src.SetTitle(u"Pulpit");
  Src.SetVideoDeviceID(u"/dev/video2");
  Src.SetVideoDeviceName(u"Pulpit camera");
  Src.SetAudioDeviceID(u"hw:1,0");
  Src.SetAudioDeviceName(u"Lectern mic");
  Src.SetPriority(3);
  Src.SetModifiedDate(46000.25);
  Src.SetVolume(40);
  Src.SetMute(true);
  Src.SetAspectRatio(arStretch);
  Src.SetFeedType(2);
  Src.VideoProps()->SetWidth(1920);
  Src.VideoProps()->SetFieldDominance(TkvFieldDominance::Lower);
  Src.VideoProps()->SetConnectionID(1);
  // A set copies its colour space through the setter, which stores an empty one as the empty
  // GUID's text; with one chosen, copy and source hash alike.
  Src.VideoProps()->SetColorSpace(u"{32595559-0000-0010-8000-00AA00389B71}");
  Src.AudioProps()->SetConnectionID(6);

  TCountedFeed Copy;
  Copy.SetPrepared(true);
  (void)Copy.ResourceHash();
  Copy.ResourceRuns = 0;
  Copy.Assign(&Src);
  EXPECT_EQ(Copy.Title(), u"Pulpit");
  EXPECT_EQ(Copy.VideoDeviceID(), u"/dev/video2");
  EXPECT_EQ(Copy.VideoDeviceName(), u"Pulpit camera");
  EXPECT_EQ(Copy.AudioDeviceID(), u"hw:1,0");
  EXPECT_EQ(Copy.AudioDeviceName(), u"Lectern mic");
  EXPECT_EQ(Copy.Priority(), 3);
  EXPECT_EQ(Copy.ModifiedDate(), 46000.25);
  EXPECT_EQ(Copy.Volume(), 40);
  EXPECT_TRUE(Copy.Mute());
  EXPECT_EQ(Copy.AspectRatio(), arStretch);
  EXPECT_EQ(Copy.FeedType(), 2);
  EXPECT_TRUE(Copy.VideoProps()->IsSame(*Src.VideoProps()));
  EXPECT_TRUE(Copy.AudioProps()->IsSame(*Src.AudioProps()));
  EXPECT_FALSE(Copy.Prepared());
  EXPECT_EQ(Copy.DataHash(), Src.DataHash()) << "the copy shares the source's device input";
  Copy.SetUID(Src.UID());
  EXPECT_EQ(Copy.ResourceHash(), Src.ResourceHash());
  EXPECT_GT(Copy.ResourceRuns, 0);

  TkvImageResource Image;
  Image.SetTitle(u"Poster");
  Copy.Assign(&Image);
  EXPECT_EQ(Copy.Title(), u"Poster");
  EXPECT_EQ(Copy.VideoDeviceID(), u"/dev/video2");
  EXPECT_EQ(Copy.VideoProps()->Width(), 1920);
}
