// The icon and view-size names lists rely on, and the feed icons drawn from the copy of the
// style resources' SVG texts: their sizes, their look on the dark placeholder, and the copy
// following the collections when they change or go.
#include "LM.MediaKindNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.Bitmap.h"
#include "KV.ImageList.h"
#include "System.Classes.h"
#include "TestPixels.h"

namespace {

TEST(MediaKindNames, KindOrdinalsOneToTenHaveNamesEveryOtherValueNone) {
  const struct {
    int32_t Ordinal;
    const char16_t* Name;
  } Cases[] = {{0, u""},     {1, u"video"},       {2, u"image"},
               {3, u"feed"}, {4, u"dvd"},         {5, u"audio"},
               {6, u"song"}, {7, u"scripture"},   {8, u"presentation"},
               {9, u"web"},  {10, u"powerpoint"}, {11, u""},
               {12, u""},    {17, u""},           {255, u""}};
  for (const auto& C : Cases) {
    EXPECT_EQ(PresentationTypeToName(TkvPresentationType(C.Ordinal)), C.Name) << C.Ordinal;
    EXPECT_EQ(MediaTypeToName(TkvMediaType(C.Ordinal)), C.Name) << C.Ordinal;
  }
  // The names the lists ask for by kind.
  EXPECT_EQ(PresentationTypeToName(ptTheme), u"");
  EXPECT_EQ(MediaTypeToName(mtNone), u"");
  EXPECT_EQ(MediaTypeToName(mtAudio), u"audio");
  EXPECT_EQ(PresentationTypeToName(ptPowerPoint), u"powerpoint");
}

TEST(MediaKindNames, ViewSizeNamesAndBackByTheEighthCharacter) {
  const struct {
    uint8_t Size;
    const char16_t* Name;
    uint8_t Back;
  } Cases[] = {{0, u"view_large", 0},   {1, u"view_medium", 1}, {2, u"view_small", 2}, {3, u"view_list", 3},
               {4, u"view_details", 4}, {5, u"view_tiles", 5},  {6, u"view_large", 0}, {255, u"view_large", 0}};
  for (const auto& C : Cases) {
    EXPECT_EQ(ViewSizeToName(C.Size), C.Name) << int(C.Size);
    EXPECT_EQ(NameToViewSize(ViewSizeToName(C.Size)), C.Back) << int(C.Size);
  }
  // Only the eighth character counts, and a name of 7 characters or fewer has none.
  const struct {
    const char16_t* Name;
    uint8_t Size;
  } Names[] = {{u"", 0},         {u"view_me", 0},  {u"xxxxxxxd", 1}, {u"xxxxxxxa", 2},
               {u"xxxxxxxs", 3}, {u"xxxxxxxt", 4}, {u"xxxxxxxl", 5}, {u"xxxxxxxD", 0},
               {u"xxxxxxxz", 0}, {u"view_meX", 0}, {u"view_sma", 2}};
  for (const auto& N : Names) EXPECT_EQ(NameToViewSize(N.Name), N.Size) << UTF16ToUTF8(N.Name);
}

TEST(MediaKindNames, FeedKindIconNames) {
  const struct {
    int32_t Type;
    const char16_t* Name;
  } Cases[] = {{0, u"camera"}, {1, u"mixer"}, {2, u"dvd"},     {3, u"vcr"},     {4, u"camera"},
               {7, u"camera"}, {99, u""},     {-1, u"camera"}, {100, u"camera"}};
  for (const auto& C : Cases) EXPECT_EQ(FeedTypeToName(C.Type), C.Name) << C.Type;
}

uint8_t Alpha(TBitmap& B, int32_t X, int32_t Y) { return uint8_t(lmrtest::PixelAt(B, X, Y) >> 24); }

// The program's own collections, owned by a component the test frees.
class FeedIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    Owner = std::make_unique<TComponent>(nullptr);
    CreateFeedIconCollections(Owner.get());
  }
  void TearDown() override {
    Owner.reset();
    WatchFeedIcons();
  }
  std::unique_ptr<TComponent> Owner;
};

TEST_F(FeedIcons, SizesFollowTheSVGsAspectAndEveryBitmapIsSafe) {
  // The art's own sizes: camera 64 x 48, mixer 72 x 48, dvd 48 x 48, vcr 64 x 40.
  const struct {
    int32_t Type, W, H;
    int32_t WantW, WantH;
  } Cases[] = {
      {1, 0, 48, 72, 48},    // the width from the height at the mixer's 3 : 2
      {0, 0, 0, 64, 48},     // both 0: the SVG's own size
      {7, 0, 0, 64, 48},     // an unknown kind is a camera
      {3, 32, 0, 32, 20},    // the height from the width
      {0, 0, 25, 33, 25},    // 33.33 rounds to 33
      {2, 100, 40, 40, 40},  // both given: the square disc fitted into a wide box
      {3, 64, 64, 64, 40},   // ... and the wide deck into a square one
      {1, 72, 48, 72, 48},   // a box of the SVG's own aspect is used whole
  };
  for (const auto& C : Cases) {
    for (bool Shadowed : {false, true}) {
      auto B = FeedTypeToBitmap(C.Type, C.W, C.H, Shadowed);
      ASSERT_NE(B, nullptr);
      EXPECT_EQ(B->BitmapType(), btSafe);
      EXPECT_EQ(B->Width(), C.WantW) << C.Type << " " << C.W << "x" << C.H;
      EXPECT_EQ(B->Height(), C.WantH) << C.Type << " " << C.W << "x" << C.H;
    }
  }
  // The mixer's panel covers its middle; its corners stay clear.
  auto Mixer = FeedTypeToBitmap(1, 0, 48, false);
  EXPECT_EQ(Alpha(*Mixer, 36, 24), 255);
  EXPECT_EQ(Alpha(*Mixer, 0, 0), 0);
  EXPECT_EQ(Alpha(*Mixer, 71, 47), 0);
}

TEST_F(FeedIcons, TheShadowedArtDarkensBelowAndRightOfTheShapes) {
  // Just below the camera body's lower edge (y 40 of 48) the plain icon is clear, the
  // shadowed one carries the shadow.
  auto Plain = FeedTypeToBitmap(0, 128, 96, false);
  auto Shadowed = FeedTypeToBitmap(0, 128, 96, true);
  EXPECT_EQ(Alpha(*Plain, 40, 82), 0);
  EXPECT_GT(Alpha(*Shadowed, 40, 82), 40);
  const uint32_t S = lmrtest::PixelAt(*Shadowed, 40, 82);
  EXPECT_LT(S & 0xFF, 40u) << "the shadow is dark";
  // Inside the body both are the same light colour.
  EXPECT_EQ(lmrtest::PixelAt(*Plain, 20, 40), lmrtest::PixelAt(*Shadowed, 20, 40));
}

TEST_F(FeedIcons, TheCopyFollowsTheCollectionsWhenTheyChangeOrGo) {
  // Feed kind 99 has no icon at all.
  auto None = FeedTypeToBitmap(99, 30, 20, false);
  EXPECT_EQ(None->Width(), 30);
  EXPECT_EQ(None->Height(), 20);
  EXPECT_EQ(Alpha(*None, 15, 10), 0);

  // The plain collection loses its mixer: the copy follows, the shadowed one keeps it.
  auto* Plain = TkvImageCollectionList::FindImageCollection(u"svg_feeds");
  ASSERT_NE(Plain, nullptr);
  for (int32_t I = 0; I < Plain->Items()->Count(); ++I)
    if (Plain->Items()->GetItem(I)->Name() == u"mixer") {
      delete Plain->Items()->GetItem(I);
      break;
    }
  auto Gone = FeedTypeToBitmap(1, 30, 48, false);
  EXPECT_EQ(Gone->Width(), 30) << "without the SVG the bitmap is the size asked for";
  EXPECT_EQ(Gone->Height(), 48);
  EXPECT_EQ(Alpha(*Gone, 15, 24), 0);
  auto Kept = FeedTypeToBitmap(1, 30, 48, true);
  EXPECT_EQ(Kept->Width(), 30);
  EXPECT_EQ(Kept->Height(), 20);

  // Both collections go: every kind is cleared to transparent at the size asked for.
  Owner.reset();
  auto Cleared = FeedTypeToBitmap(0, 40, 30, true);
  EXPECT_EQ(Cleared->Width(), 40);
  EXPECT_EQ(Cleared->Height(), 30);
  EXPECT_EQ(Alpha(*Cleared, 20, 15), 0);

  // A collection made again under the name is picked up by the watch.
  Owner = std::make_unique<TComponent>(nullptr);
  CreateFeedIconCollections(Owner.get());
  EXPECT_EQ(FeedTypeToBitmap(1, 0, 48, false)->Width(), 72);
}

// The four kinds in a row, plain above shadowed, on the placeholder's dark grey.
TEST_F(FeedIcons, SheetOfTheFourKindsPlainAndShadowed) {
  constexpr int32_t Cell = 96, W = Cell * 4, H = Cell * 2;
  TBitmapSurface Sheet(W, H);
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < W; ++X) std::memcpy(Sheet.Scanline(Y) + X * 4, "\x25\x25\x25\xFF", 4);
  for (int32_t Row = 0; Row < 2; ++Row)
    for (int32_t Kind = 0; Kind < 4; ++Kind) {
      auto Icon = FeedTypeToBitmap(Kind, Cell - 16, Cell - 16, Row == 1);
      ASSERT_GT(Icon->Width(), 0);
      const int32_t OX = Kind * Cell + (Cell - Icon->Width()) / 2, OY = Row * Cell + (Cell - Icon->Height()) / 2;
      for (int32_t Y = 0; Y < Icon->Height(); ++Y)
        for (int32_t X = 0; X < Icon->Width(); ++X) {
          // Premultiplied source over the opaque grey.
          const uint32_t P = lmrtest::PixelAt(*Icon, X, Y);
          uint8_t* D = Sheet.Scanline(OY + Y) + (OX + X) * 4;
          const uint32_t A = P >> 24;
          for (int32_t Ch = 0; Ch < 3; ++Ch) D[Ch] = uint8_t(((P >> (8 * Ch)) & 0xFF) + D[Ch] * (255 - A) / 255);
        }
    }
  namespace fs = std::filesystem;
  const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "model";
  fs::create_directories(Dir);
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Dir / "feed-icons.png").string()), Sheet.Data()));
}

}  // namespace
