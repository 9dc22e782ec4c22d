/*
 * Checks colour and gradient resources in three ways: their hashes, their storage in row sets, and
 * the sharing of painted data between elements. Expected hashes are built byte by byte with a
 * separate FNV-1a helper, so a change in the order or width of the mixed values shows up. Storage
 * tests write a resource into a trio of row sets, read it into a second resource and compare
 * fields and hashes. The sharing test binds resources to painters of a controller and compares the
 * data objects they get. The last test asks the loader for resources by type number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "KV.DataSet.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementGradient.h"
#include "ModelTestSupport.h"

namespace {

// FNV-1a written out byte by byte.
struct TFnv {
  uint32_t H = 2166136261u;
  // FNV-1a order: the exclusive or comes before the multiplication, which wraps modulo 2^32 by
  // unsigned arithmetic.
  void Byte(uint8_t B) { H = (H ^ B) * 16777619u; }
  void U32(uint32_t V) {
    // Lowest byte first, whatever the machine's byte order: 0x001FFFFF is mixed as FF, FF, 1F, 00.
    for (int I = 0; I < 4; ++I) Byte(static_cast<uint8_t>(V >> (8 * I)));
  }
  void F32(float F) {
    // The bit pattern is hashed, not the numeric value, so 0.0 and -0.0 would give different
    // hashes although they compare equal.
    uint32_t Bits;
    std::memcpy(&Bits, &F, 4);
    U32(Bits);
  }
  void EmptyText() { U32(0x001FFFFFu); }  // FF FF 1F 00
  // The base part of a resource without uid or metadata.
  void EmptyBase(TkvShowResourceType Type) {
    // The type byte sits between the first empty text and five more: 4 + 1 + 20 = 25 bytes. A
    // resource hash continues from here with the content of its kind.
    EmptyText();
    Byte(static_cast<uint8_t>(Type));
    for (int I = 0; I < 5; ++I) EmptyText();
  }
};

// The loader's row sets: the resource row, the kind's row, the stop rows.
struct TRows {
  std::unique_ptr<TkvDataSet> Base = std::make_unique<TkvDataSet>();
  std::unique_ptr<TkvDataSet> Kind = std::make_unique<TkvDataSet>();
  std::unique_ptr<TkvDataSet> Stops = std::make_unique<TkvDataSet>();
  // The resource and its kind have one row each, so their records exist from the start. Stops
  // begins empty because it gets one record per stop.
  TRows() {
    Base->AddRecord();
    Kind->AddRecord();
  }
  // The order is part of the contract with Assign and AssignTo: base, kind, stops. The pointers
  // are borrowed and end with this object.
  std::vector<TkvDataSet*> All() const { return {Base.get(), Kind.get(), Stops.get()}; }
};

TEST(ColorResource, HashesMixTheColourBytesAfterTheBase) {
  // The special colours clNone and clDefault are included to show that they are hashed as their
  // raw value, like any other.
  for (TColor C : {TColor(0), TColor(0x00336699), clNone, clDefault}) {
    TkvColorResource R;
    R.SetColor(C);
    TFnv Data;
    Data.U32(C);
    TFnv Resource;
    Resource.EmptyBase(rtColor);
    Resource.U32(C);
    EXPECT_EQ(R.DataHash(), Data.H) << C;
    EXPECT_EQ(R.ResourceHash(), Resource.H) << C;
  }
  TkvColorResource R;
  R.SetColor(0x0000FF);
  const uint32_t Red = R.DataHash();
  R.SetColor(0xFF0000);
  EXPECT_NE(R.DataHash(), Red) << "a new colour renews the data hash";
  // The hash is read twice after the title change; both reads must agree, so reading it has no
  // effect on it.
  R.SetTitle(u"named");
  const uint32_t Blue = R.DataHash();
  EXPECT_EQ(R.DataHash(), Blue);
}

TEST(ColorResource, RowsRoundTripAndLibraryRowsAreLeftAlone) {
  TkvColorResource R;
  R.SetUID(u"bg");
  R.SetTitle(u"Night");
  R.SetColor(0x00102030);
  TRows Rows;
  R.AssignTo(Rows.All(), false, nullptr, nullptr);
  EXPECT_EQ(Rows.Kind->FindField(u"color")->AsInteger(), 0x00102030);
  // A hash above 0x7FFFFFFF does not fit a signed 32-bit field, so it is read as 64 bits and cut
  // back to its low 32.
  EXPECT_EQ(static_cast<uint32_t>(Rows.Base->FindField(u"resource_hash")->AsInt64()), R.ResourceHash());

  TkvColorResource Back;
  // The uid is set by hand on the reading side, so the equal resource hashes below do not show
  // that Assign restores it.
  Back.SetUID(u"bg");
  Back.Assign(nullptr, Rows.All(), false, nullptr, u"", u"");
  EXPECT_EQ(Back.Color(), 0x00102030u);
  EXPECT_EQ(Back.Title(), u"Night");
  EXPECT_EQ(Back.ResourceHash(), R.ResourceHash());

  TRows Library;
  // With the flag true the write must leave the sets without even a field, not merely with empty
  // values.
  R.AssignTo(Library.All(), true, nullptr, nullptr);
  EXPECT_EQ(Library.Base->FieldCount(), 0);
  EXPECT_EQ(Library.Kind->FieldCount(), 0);
  TkvColorResource Untouched;
  Untouched.SetTitle(u"mine");
  Untouched.SetColor(7);
  Untouched.Assign(nullptr, Rows.All(), true, nullptr, u"", u"");
  EXPECT_EQ(Untouched.Title(), u"mine");
  EXPECT_EQ(Untouched.Color(), 7u);

  // One set instead of three must be refused, on reading as well as on writing.
  EXPECT_THROW(Back.Assign(nullptr, {Rows.Base.get()}, false, nullptr, u"", u""), EArgumentOutOfRangeException);
  EXPECT_THROW(R.AssignTo({Rows.Base.get()}, false, nullptr, nullptr), EArgumentOutOfRangeException);
  EXPECT_EQ(Back.Title(), u"Night") << "a failed read changes nothing";
}

TEST(ColorResource, AssignTakesTheColourOnlyFromAColour) {
  TkvColorResource Src;
  Src.SetColor(0x123456);
  Src.SetAuthor(u"me");
  TkvColorResource Dst;
  Dst.Assign(&Src);
  EXPECT_EQ(Dst.Color(), 0x123456u);
  EXPECT_EQ(Dst.Author(), u"me");
  EXPECT_EQ(Dst.DataHash(), Src.DataHash());

  TkvShowResource Plain;
  Plain.SetAuthor(u"other");
  // A source of the base class hands over the common fields such as the author, while the colour
  // taken earlier stays.
  Dst.Assign(&Plain);
  EXPECT_EQ(Dst.Author(), u"other");
  EXPECT_EQ(Dst.Color(), 0x123456u);
}

TkvGradientColors Stops(std::initializer_list<TkvGradientColor> List) {
  TkvGradientColors Result;
  for (const TkvGradientColor& S : List) Result.AddColor(S.ColorFrom, S.ColorTo, S.PercentFrom, S.PercentTo, S.Ramp);
  return Result;
}

TEST(GradientResource, HashesMixAngleAndStopsAsStored) {
  TkvGradientResource R;
  R.SetAngle(-45);
  R.SetGradientColors(Stops({{0xFF112233, 0x80445566, 0.0f, 0.25f, grSin}, {0, 0xFFFFFFFF, 0.5f, 1.0f, grLinear}}));
  TFnv Data;
  // The angle is mixed as its two's complement bits, here 0xFFFFFFD3. Each stop then adds 4 + 4 +
  // 4 + 4 + 1 = 17 bytes, and no stop count is mixed in.
  Data.U32(static_cast<uint32_t>(-45));
  // Alpha colours become GDI colours: red and blue exchanged, alpha dropped; 0 is clNone.
  for (auto [From, To, PF, PT, Ramp] :
       {std::tuple<uint32_t, uint32_t, float, float, uint8_t>{0x332211, 0x665544, 0.0f, 0.25f, 1},
        {clNone, 0xFFFFFF, 0.5f, 1.0f, 0}}) {
    Data.U32(From);
    Data.U32(To);
    Data.F32(PF);
    Data.F32(PT);
    Data.Byte(Ramp);
  }
  EXPECT_EQ(R.DataHash(), Data.H);

  TkvGradientResource Empty;
  TFnv Resource;
  Resource.EmptyBase(rtGradient);
  // Without stops the content is just the default angle 0, four zero bytes after the base.
  Resource.U32(0);
  EXPECT_EQ(Empty.ResourceHash(), Resource.H);

  const uint32_t Before = R.DataHash();
  // Setting the same angle must leave the hash as it was; the change to 90 below must renew it.
  R.SetAngle(-45);
  EXPECT_EQ(R.DataHash(), Before);
  R.SetAngle(90);
  EXPECT_NE(R.DataHash(), Before);
}

// Painters hash a gradient with their element's aspect on the screen, so only elements of one
// aspect share its data; an element without height counts as square. Rectangles are given in
// pixels of a 640 x 360 output.
TEST(GradientResource, PaintersHashTheElementsAspectAndShareOnlyAtOne) {
  lmrtest::TTestRenderer Renderer;
  lmrtest::TModelController SC(&Renderer);
  SC.SetSizes(640, 360);
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  TkvSlide* S = lmrtest::AddSlide(P);
  struct TCase {
    // X serves as both the left and the top offset, in pixels.
    float X, W, H, Aspect;
  } Cases[] = {{0, 400, 300, 4.0f / 3.0f},
               {0, 640, 360, 16.0f / 9.0f},
               {0.4f, 400, 300, 4.0f / 3.0f},  // whole pixels: 0..400 x 0..300
               {0, 100, 0, 1.0f}};
  std::vector<TkvShowResourceData*> Bound;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.W);
    TkvSlideElement* E = S->CreateElement(etImage, -1);
    // Positions are fractions of the output: 400 x 300 becomes 0.625 x 0.833. Dividing these
    // fractions would give 0.75, so the expected 4/3 comes out only if the painter converts back
    // to pixels first.
    E->SetPositionLow(C.X / 640, C.X / 360, C.W / 640, C.H / 360);
    // Each element gets a resource of its own, so data shared below can only come from equal
    // hashes.
    auto* R = new TkvGradientResource();
    R->SetAngle(30);
    R->SetGradientColors(Stops({{0xFF0000FF, 0xFFFF0000, 0.0f, 1.0f, grLinear}}));
    E->BackgroundPainter()->SetResource(R);
    E->AddMasterOverride(mofBackground, false);
    TFnv Expected;
    // The painter's hash carries on from the resource's data hash and adds the four bytes of the
    // aspect. The float must match bit for bit, hence the rounding to whole pixels.
    Expected.H = R->DataHash();
    Expected.F32(C.Aspect);
    EXPECT_EQ(R->PainterDataHash(E->BackgroundPainter()), Expected.H);
    E->BackgroundPainter()->InitResourceData();
    Bound.push_back(E->BackgroundPainter()->ResourceData());
    ASSERT_NE(Bound.back(), nullptr);
    EXPECT_EQ(Bound.back()->DataHash(), Expected.H);
  }
  EXPECT_NE(Bound[0], Bound[1]);
  EXPECT_EQ(Bound[0], Bound[2]);
  EXPECT_NE(Bound[0], Bound[3]);
  // Four elements but three data objects: the two 4:3 elements share one, 16:9 has its own, and
  // the one without height has one for aspect 1.
  EXPECT_EQ(SC.ResourceDataList()->Count(), 3);
}

TEST(GradientResource, StopRowsRoundTripAndNoneReadsTransparent) {
  TkvGradientResource R;
  R.SetAngle(135);
  R.SetGradientColors(
      Stops({{0xFFFF0000, 0xFF0000FF, 0.0f, 0.5f, grSinRev}, {0xFF00FF00, 0xFF000000, 0.5f, 1.0f, grLinear}}));
  TRows Rows;
  R.AssignTo(Rows.All(), false, nullptr, nullptr);
  ASSERT_EQ(Rows.Stops->RecordCount(), 2);
  Rows.Stops->First();
  EXPECT_EQ(Rows.Stops->FindField(u"color_from")->AsInteger(), 0x0000FF) << "stored as a GDI colour";
  EXPECT_EQ(Rows.Stops->FindField(u"ramp")->AsInteger(), int(grSinRev));
  EXPECT_EQ(Rows.Kind->FindField(u"angle")->AsInteger(), 135);

  TkvGradientResource Back;
  Back.Assign(nullptr, Rows.All(), false, nullptr, u"", u"");
  EXPECT_EQ(Back.Angle(), 135);
  // The data hash covers angle, colours, positions and ramps, so this one comparison checks the
  // stops as a whole. Alpha is not stored; the stops here are opaque, and reading gives them 0xFF
  // again.
  EXPECT_EQ(Back.DataHash(), R.DataHash());
  TkvGradientColors Read;
  Back.GetGradientColors(Read);
  ASSERT_EQ(Read.Count(), 2);
  EXPECT_EQ(Read.GetItems(0)->ColorFrom, 0xFFFF0000u);
  EXPECT_EQ(Read.GetItems(1)->PercentFrom, 0.5f);

  // A stop whose colour is the GDI none value reads as alpha colour 0.
  Rows.Stops->First();
  Rows.Stops->FindField(u"color_from")->SetAsInteger(static_cast<int32_t>(clNone));
  Back.Assign(nullptr, Rows.All(), false, nullptr, u"", u"");
  // Read still holds two stops from before. The fetch has to replace them, or item 0 would still
  // be 0xFFFF0000.
  Back.GetGradientColors(Read);
  EXPECT_EQ(Read.GetItems(0)->ColorFrom, 0u);

  TRows Library;
  R.AssignTo(Library.All(), true, nullptr, nullptr);
  EXPECT_EQ(Library.Stops->RecordCount(), 0);
  // A gradient needs the third set as well; base and kind alone are refused.
  EXPECT_THROW(Back.Assign(nullptr, {Rows.Base.get(), Rows.Kind.get()}, false, nullptr, u"", u""),
               EArgumentOutOfRangeException);

  TkvGradientResource Copy;
  Copy.Assign(&R);
  EXPECT_EQ(Copy.DataHash(), R.DataHash());
  // Copying must not clear the target's stops before reading the source, since here both are the
  // same object.
  Copy.Assign(&Copy);  // itself: unchanged
  EXPECT_EQ(Copy.DataHash(), R.DataHash());
}

// Rows as a damaged or hand-edited file may hold them: columns missing or of the wrong type,
// NaN and infinite numbers, unknown ramps, many stops. Reading never raises and keeps what it
// read; writing it back and reading again gives the same data hash.
TEST(ColorGradientRows, DamagedRowsReadWithoutRaising) {
  // A fixed seed makes the rounds repeatable, so the round number printed on a failure leads back
  // to the same rows.
  std::mt19937 Rng(20261228);
  // -1e300 lies outside the range of both float and 32-bit integers, and 3.0 is above the 0 to 1
  // span of a stop position.
  const double Odd[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1e300, 0.5,
                        3.0};
  for (int Round = 0; Round < 60; ++Round) {
    TRows Rows;
    // The first round tries a very long list; later ones have 0 to 5 stops, so an empty list can
    // occur too.
    const int Stops = Round == 0 ? 10000 : static_cast<int>(Rng() % 6);
    // Each column keeps one type for the round (a row set's field has one type); the values
    // differ per record.
    std::map<std::u16string, unsigned> Kinds;
    auto Column = [&](TkvDataSet* Set, const char16_t* Name) {
      // An existing entry keeps its kind, so later records reuse the type of the first. The random
      // number is drawn either way.
      auto [It, New] = Kinds.emplace(Name, Rng() % 5);
      switch (It->second) {
        case 0: break;  // missing
        // One text cannot be read as a number, the other can.
        case 1: Set->AddField(Name, dtStr)->SetAsString(Rng() % 2 ? u"x1" : u"12"); break;
        case 2: Set->AddField(Name, dtNumeric)->SetAsDouble(Odd[Rng() % 5]); break;
        // The shift gives values up to 52 bits wide, mostly too large for a 32-bit field.
        case 3: Set->AddField(Name, dtInt64)->SetAsInt64(static_cast<int64_t>(Rng()) << 20); break;
        // Up to 299, which for a ramp is also beyond what one byte holds.
        default: Set->AddField(Name, dtInt)->SetAsInteger(static_cast<int32_t>(Rng() % 300)); break;
      }
    };
    Column(Rows.Kind.get(), u"color");
    Column(Rows.Kind.get(), u"angle");
    Column(Rows.Base.get(), u"title");
    for (int I = 0; I < Stops; ++I) {
      // The record must exist before its columns are filled, as the values go into the current
      // record.
      Rows.Stops->AddRecord();
      for (const char16_t* Name : {u"color_from", u"color_to", u"percent_from", u"percent_to", u"ramp"})
        Column(Rows.Stops.get(), Name);
    }
    TkvColorResource C;
    ASSERT_NO_THROW(C.Assign(nullptr, Rows.All(), false, nullptr, u"", u""));
    TkvGradientResource G;
    ASSERT_NO_THROW(G.Assign(nullptr, Rows.All(), false, nullptr, u"", u""));
    TkvGradientColors Read;
    G.GetGradientColors(Read);
    // A stop with unusable values is still kept as a stop; none may be dropped.
    EXPECT_EQ(Read.Count(), Stops);
    TRows Again;
    G.AssignTo(Again.All(), false, nullptr, nullptr);
    TkvGradientResource G2;
    G2.Assign(nullptr, Again.All(), false, nullptr, u"", u"");
    // The comparison is with the first reading, not with the damaged rows: that reading may
    // replace odd values, but a further write and read must not change the result again.
    EXPECT_EQ(G2.DataHash(), G.DataHash()) << Round;
  }
}

}  // namespace

namespace {

TEST(ColorGradientRows, TheLoaderCreatesTheModelsOwnKindsOnly) {
  struct Case {
    // A plain byte rather than the enum, so that an out-of-range type such as 200 can be tried.
    uint8_t Type;
    bool Made;
  };
  const Case Cases[] = {{rtColor, true}, {rtGradient, true},    {rtNone, false},      {rtImage, true},
                        {rtText, true},  {rtPowerPoint, false}, {rtBuildVideo, true}, {200, false}};
  for (const Case& C : Cases) {
    std::unique_ptr<TkvShowResource> R(TkvPresentationsLoaderOps::CreateResource(C.Type, u"r-7"));
    ASSERT_EQ(R != nullptr, C.Made) << int(C.Type);
    // Types that are not made return null, which the assertion has already confirmed; there is
    // nothing more to inspect.
    if (!R) continue;
    EXPECT_EQ(R->ResourceType(), C.Type);
    EXPECT_EQ(R->UID(), u"r-7");
    // Tested in both directions: the colour type must give the colour class, and no other type in
    // the table may.
    EXPECT_EQ(dynamic_cast<TkvColorResource*>(R.get()) != nullptr, C.Type == rtColor);
    EXPECT_EQ(dynamic_cast<TkvGradientResource*>(R.get()) != nullptr, C.Type == rtGradient);
  }
}

}  // namespace
