/*
 * Checks the brush, stroke, gradient, text settings and font objects through two things a caller
 * can see: the values they return and how often OnChanged fires. A change deep inside a brush,
 * such as one stop's colour, travels up through its owners and reaches the brush's handler as a
 * single event, and Assign also reports once however much it copies. Later tests convert colour
 * names, write components to stream text and read them back. The class registrations must come
 * before any reading, and the style lookup is state shared by the whole program, so the test that
 * installs it also removes it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "FMX.Graphics.h"
#include "System.Classes.h"
#include "System.TypInfo.h"

namespace {

// Counts the OnChanged calls of an object.
template <typename T>
int* CountChanges(T& Object) {
  // The count lives exactly as long as the handler that captured it. The returned pointer dangles
  // once the object is destroyed or OnChanged is replaced, so read it only while both still stand.
  auto Count = std::make_shared<int>(0);
  Object.OnChanged = [Count](TObject*) { ++*Count; };
  return Count.get();  // kept alive by the handler
}

// The counts are running totals, so each step relies on the ones before it: a setter that fired
// twice or not at all would also upset the later expectations.
TEST(Brush, EachChangeFiresOnChangedOnceAndAssignCopiesEverything) {
  TBrush B(TBrushKind::Solid, TAlphaColors::White);
  int* Changes = CountChanges(B);
  B.SetColor(TAlphaColors::Red);
  B.SetColor(TAlphaColors::Red);  // no change, no event
  EXPECT_EQ(*Changes, 1);
  B.SetKind(TBrushKind::Gradient);
  EXPECT_EQ(*Changes, 2);
  B.Gradient()->SetStyle(TGradientStyle::Radial);
  EXPECT_EQ(*Changes, 3);
  // The deepest path: stop, stop collection, gradient, brush. Each level has to pass the change on
  // exactly once for the total to go from 3 to 4.
  B.Gradient()->Points()->Points(0)->SetColor(TAlphaColors::Blue);
  EXPECT_EQ(*Changes, 4);
  B.Gradient()->StopPosition()->SetPoint(TPointF(1, 1));
  EXPECT_EQ(*Changes, 5);
  B.Bitmap()->SetWrapMode(TWrapMode::TileStretch);
  EXPECT_EQ(*Changes, 6);
  B.Resource()->SetStyleLookup(u"accent");
  EXPECT_EQ(*Changes, 7);

  // Starts with a different kind and colour from B, so the values checked below can only have come
  // from the copy.
  TBrush C(TBrushKind::None, 0);
  int* CChanges = CountChanges(C);
  C.Assign(&B);
  EXPECT_EQ(*CChanges, 1) << "one event for the whole copy";
  EXPECT_EQ(C.Kind(), TBrushKind::Gradient);
  EXPECT_EQ(C.Color(), TAlphaColors::Red);
  EXPECT_TRUE(C.Gradient()->Equal(*B.Gradient()));
  EXPECT_EQ(C.Bitmap()->WrapMode(), TWrapMode::TileStretch);
  EXPECT_EQ(C.Resource()->StyleLookup(), u"accent");
  // The default kind comes from the constructor. C was built with None and keeps it, although its
  // current kind is now Gradient.
  EXPECT_EQ(C.DefaultKind(), TBrushKind::None) << "defaults are the brush's own";
  // A gradient is no source for a brush: Assign refuses the type with an exception instead of
  // ignoring it.
  EXPECT_THROW(C.Assign(B.Gradient()), EConvertError);
}

TEST(Brush, StrokeDashKindsSetTheirPatterns) {
  struct Case {
    TStrokeDash Dash;
    // Lengths of dash and gap in turn: {3, 1, 1, 1} is a long dash, a gap, a dot and a gap. An
    // empty array is an unbroken line.
    TDashArray Pattern;
  } Cases[] = {
      {TStrokeDash::Solid, {}},
      {TStrokeDash::Dash, {3, 1}},
      {TStrokeDash::Dot, {1, 1}},
      {TStrokeDash::DashDot, {3, 1, 1, 1}},
      {TStrokeDash::DashDotDot, {3, 1, 1, 1, 1, 1}},
  };
  TStrokeBrush S(TBrushKind::Solid, TAlphaColors::Black);
  // Leaves a pattern and an offset of 1.5 behind, so the first pass of the loop proves that
  // choosing a preset clears both.
  S.SetCustomDash({2, 5}, 1.5f);
  EXPECT_EQ(S.Dash(), TStrokeDash::Custom);
  // The extra parentheses are required: the preprocessor would otherwise split the macro's
  // argument at the comma inside the braces.
  EXPECT_EQ(S.DashArray(), (TDashArray{2, 5}));
  EXPECT_EQ(S.DashOffset(), 1.5f);
  for (const Case& C : Cases) {
    S.SetDash(C.Dash);
    EXPECT_EQ(S.DashArray(), C.Pattern) << int(C.Dash);
    EXPECT_EQ(S.DashOffset(), 0);
  }
  S.SetThickness(3);
  S.SetCap(TStrokeCap::Round);
  S.SetJoin(TStrokeJoin::Bevel);
  S.SetDash(TStrokeDash::Dot);
  TStrokeBrush Copy(TBrushKind::None, 0);
  int* Changes = CountChanges(Copy);
  Copy.Assign(&S);
  EXPECT_EQ(*Changes, 1);
  EXPECT_EQ(Copy.Thickness(), 3);
  EXPECT_EQ(Copy.Cap(), TStrokeCap::Round);
  EXPECT_EQ(Copy.Join(), TStrokeJoin::Bevel);
  EXPECT_EQ(Copy.DashArray(), (TDashArray{1, 1}));
  // Kind belongs to the plain brush part, so this shows that copying a stroke carries that part
  // along with the stroke's own fields.
  EXPECT_EQ(Copy.Kind(), TBrushKind::Solid);
}

TEST(Gradient, InterpolatesBetweenStopsInAnyOrder) {
  TGradient G;
  // A new gradient already has stops of its own, which would mix with the ones added here.
  G.Points()->Clear();
  // Added out of order on purpose.
  G.Points()->AddPoint(0xFF0000FF, 1);
  G.Points()->AddPoint(0x00FF0000, 0);
  G.Points()->AddPoint(0xFF00FF00, 0.5f);
  struct Case {
    float Offset;
    TAlphaColor Color;
  } Cases[] = {
      {0, 0x00FF0000},     {0.5f, 0xFF00FF00}, {1, 0xFF0000FF},
      {0.25f, 0x80808000},  // halfway between the first two stops, alpha included
      {0.75f, 0xFF008080}, {-1, 0x00FF0000},   {2, 0xFF0000FF},
  };
  // At 0.25 the alpha and red or green channels lie midway between 0x00 and 0xFF, 127.5, and round
  // up to 0x80. Offsets of -1 and 2 lie outside the stops and take the colour of the nearest end.
  for (const Case& C : Cases) EXPECT_EQ(G.InterpolateColor(C.Offset), C.Color) << C.Offset;
  G.Points()->Clear();
  // Without stops there is nothing to blend, and the result is transparent black.
  EXPECT_EQ(G.InterpolateColor(0.5f), 0u);
  G.Points()->AddPoint(0xFF123456, 0.3f);
  // A single stop at 0.3 colours both sides of itself.
  EXPECT_EQ(G.InterpolateColor(0), 0xFF123456u);
  EXPECT_EQ(G.InterpolateColor(1), 0xFF123456u);
}

// A copy over an equal gradient keeps its stops; any one difference must still be copied,
// and the copy reports once either way.
TEST(Gradient, AssignCopiesEveryDifferenceAndReportsOnceEvenWhenEqual) {
  struct Case {
    const char* What;
    // A plain function pointer is enough because none of the lambdas below captures anything.
    void (*Change)(TGradient&);
  } Cases[] = {
      {"nothing", [](TGradient&) {}},
      {"style", [](TGradient& G) { G.SetStyle(TGradientStyle::Radial); }},
      {"a stop's colour", [](TGradient& G) { G.Points()->Points(1)->SetColor(0x80FF0000); }},
      {"a stop's offset", [](TGradient& G) { G.Points()->Points(0)->SetOffset(0.25f); }},
      {"one more stop", [](TGradient& G) { G.Points()->AddPoint(0xFF00FF00, 0.5f); }},
      {"one stop fewer", [](TGradient& G) { G.Points()->Delete(0); }},
      {"no stops", [](TGradient& G) { G.Points()->Clear(); }},
      {"the start", [](TGradient& G) { G.StartPosition()->SetPoint(TPointF(0.5f, 0)); }},
      {"the stop", [](TGradient& G) { G.StopPosition()->SetPoint(TPointF(1, 1)); }},
  };
  // Both ends, the middle and two places between, so that a moved, added or missing stop shows up
  // in the sampled colours.
  const float Offsets[] = {0, 0.2f, 0.5f, 0.8f, 1};
  for (const Case& C : Cases) {
    TGradient Source;
    C.Change(Source);
    // The same copy into a default gradient and into one that already equals the source.
    for (bool StartEqual : {false, true}) {
      TGradient Dest;
      // Done before the counter is attached, so this preparing copy is not counted.
      if (StartEqual) Dest.Assign(&Source);
      int* Changes = CountChanges(Dest);
      Dest.Assign(&Source);
      EXPECT_EQ(*Changes, 1) << C.What << (StartEqual ? " onto an equal gradient" : "");
      EXPECT_TRUE(Dest.Equal(Source)) << C.What;
      // The fields are compared one by one as well, since a field left out of both Assign and
      // Equal would go unnoticed by Equal alone.
      EXPECT_EQ(Dest.Style(), Source.Style()) << C.What;
      EXPECT_EQ(Dest.StartPosition()->Point(), Source.StartPosition()->Point()) << C.What;
      EXPECT_EQ(Dest.StopPosition()->Point(), Source.StopPosition()->Point()) << C.What;
      for (float O : Offsets) EXPECT_EQ(Dest.InterpolateColor(O), Source.InterpolateColor(O)) << C.What << " " << O;
      // Back to the default: the difference is undone, not kept from the earlier copy.
      TGradient Default;
      // Also covers growing back: after "no stops" the copy has to recreate the default stops in
      // an empty collection.
      Dest.Assign(&Default);
      EXPECT_TRUE(Dest.Equal(Default)) << C.What;
    }
  }
}

TEST(TextSettings, ABatchFiresOnceAndTellsWhetherTheLayoutChanged) {
  TTextSettings T;
  int Changes = 0;
  bool Adjust = false;
  T.OnChanged = [&](TObject*) {
    ++Changes;
    // Read inside the handler, while the change is being reported, because the flag describes that
    // change.
    Adjust = T.IsAdjustChanged();
  };
  T.SetFontColor(TAlphaColors::Red);
  EXPECT_EQ(Changes, 1);
  EXPECT_FALSE(Adjust) << "a colour does not move the text";
  T.Font()->SetSize(20);
  EXPECT_EQ(Changes, 2);
  EXPECT_TRUE(Adjust);

  T.BeginUpdate();
  // Updates nest: two BeginUpdate calls need two EndUpdate calls before the three changes made in
  // between come out as one event.
  T.BeginUpdate();
  T.SetWordWrap(true);
  T.SetTrimming(TTextTrimming::Word);
  T.Font()->SetFamily(u"Liberation Serif");
  T.EndUpdate();
  EXPECT_EQ(Changes, 2) << "only the outermost EndUpdate reports";
  // The inner EndUpdate keeps the change pending, so the flag stays set until the outer one has
  // reported it.
  EXPECT_TRUE(T.IsChanged());
  T.EndUpdate();
  EXPECT_EQ(Changes, 3);
  EXPECT_TRUE(Adjust);
  EXPECT_FALSE(T.IsChanged());

  T.BeginUpdate();
  T.EndUpdate();
  EXPECT_EQ(Changes, 3) << "a batch without changes reports nothing";

  TTextSettings Copy;
  int CopyChanges = 0;
  Copy.OnChanged = [&](TObject*) { ++CopyChanges; };
  Copy.Assign(&T);
  EXPECT_EQ(CopyChanges, 1);
  EXPECT_TRUE(Copy.Equals(T));
  EXPECT_EQ(Copy.Font()->Family(), u"Liberation Serif");
}

TEST(Font, DefaultsAndStyleAsAByteSet) {
  TFont F;
  EXPECT_EQ(F.Family(), u"DejaVu Sans");
  EXPECT_EQ(F.Size(), 12);
  // A family equal to the default need not be written to a stream.
  EXPECT_FALSE(F.IsFamilyStored());
  int* Changes = CountChanges(F);
  F.SetStyle({fsBold, fsItalic});
  // Setting an equal set again is no change, so the count stays at 1.
  F.SetStyle({fsBold, fsItalic});
  EXPECT_EQ(*Changes, 1);
  TFont G;
  G.Assign(&F);
  EXPECT_TRUE(G.Equals(F));
}

TEST(AlphaColorIdents, NamesAndHexReadAndWrite) {
  // Ok is separate from Color because 0 is a valid result: claNull succeeds with it. Names ignore
  // case but need their prefix, and hex text starts with x or # and may not run past eight digits.
  struct Case {
    const char16_t* Text;
    bool Ok;
    TAlphaColor Color;
  } Cases[] = {
      {u"claRed", true, 0xFFFF0000},
      {u"CLAWHITESMOKE", true, 0xFFF5F5F5},
      {u"claNull", true, 0},
      {u"xFF102030", true, 0xFF102030},
      {u"#80FFFFFF", true, 0x80FFFFFF},
      {u"claNoSuchColour", false, 0},
      {u"x1234567890", false, 0},
      {u"xGG", false, 0},
      {u"Red", false, 0},
  };
  for (const Case& C : Cases) {
    TAlphaColor Color = 0;
    EXPECT_EQ(IdentToAlphaColor(C.Text, Color), C.Ok) << UTF16ToUTF8(C.Text);
    if (C.Ok) {
      EXPECT_EQ(Color, C.Color) << UTF16ToUTF8(C.Text);
    }
  }
  EXPECT_EQ(AlphaColorToIdent(0xFF000000), u"claBlack");
  // A colour without a name is written as x and eight hex digits, a form the reader above accepts.
  EXPECT_EQ(AlphaColorToIdent(0xFE102030), u"xFE102030");
}

// A form whose style resources a test looks up by style name.
class TStyleHost : public TFmxObject {
 public:
  explicit TStyleHost(TComponent* AOwner) : TFmxObject(AOwner) {}
};

TEST(BrushObject, AStyleStreamCreatesItAndAResourceBrushResolvesThroughTheLookup) {
  // The reader creates objects from the class names in the text, so both registrations have to
  // come first.
  RegisterFmxGraphicsClasses();
  RegisterClass<TStyleHost>(u"TStyleHost");
  const String Text =
      u"object Style: TStyleHost\n"
      u"  object AccentBrush: TBrushObject\n"
      u"    StyleName = 'accentbrush'\n"
      u"    Brush.Kind = Gradient\n"
      u"    Brush.Color = claRed\n"
      u"    Brush.Gradient.Style = Radial\n"
      u"    Brush.Gradient.Points = <\n"
      u"      item\n"
      u"        Color = xFF102030\n"
      u"      end\n"
      u"      item\n"
      u"        Color = claLime\n"
      u"        Offset = 1.000000000000000000\n"
      u"      end>\n"
      u"  end\n"
      u"end\n";
  // Root keeps the whole tree alive. Host, Found and B below are plain pointers into it.
  std::unique_ptr<TComponent> Root(ReadComponentFromText(Text, nullptr));
  auto* Host = dynamic_cast<TStyleHost*>(Root.get());
  ASSERT_NE(Host, nullptr);
  auto* Found = dynamic_cast<TBrushObject*>(Host->FindStyleResource(u"accentbrush"));
  ASSERT_NE(Found, nullptr);
  const TBrush* B = Found->Brush();
  EXPECT_EQ(B->Kind(), TBrushKind::Gradient);
  EXPECT_EQ(B->Color(), TAlphaColors::Red);
  EXPECT_EQ(B->Gradient()->Style(), TGradientStyle::Radial);
  ASSERT_EQ(B->Gradient()->Points()->Count(), 2);
  EXPECT_EQ(B->Gradient()->Points()->Points(0)->Color(), 0xFF102030u);
  EXPECT_EQ(B->Gradient()->Points()->Points(1)->Color(), TAlphaColors::Lime);
  // The first item gives no Offset; only the second one's is written in the text.
  EXPECT_EQ(B->Gradient()->Points()->Points(1)->Offset(), 1);

  // Written back, the stream names the class and the changed properties only.
  const String Written = ComponentToText(Host);
  EXPECT_NE(Written.find(u"object AccentBrush: TBrushObject"), String::npos);
  EXPECT_NE(Written.find(u"Brush.Color = claRed"), String::npos);
  EXPECT_EQ(Written.find(u"Brush.Bitmap"), String::npos);

  TBrush Named(TBrushKind::Resource, 0);
  Named.Resource()->SetStyleLookup(u"accentbrush");
  // Must run before the lookup is installed below: without one, a named resource resolves to null.
  EXPECT_EQ(Named.Resource()->Brush(), nullptr) << "no lookup installed yet";
  EXPECT_EQ(Named.Effective(), nullptr);
  SetStyleResourceLookup([&](const String& Name) { return Host->FindStyleResource(Name); });
  // Compares addresses: the resource hands out the style's own brush, not a copy.
  EXPECT_EQ(Named.Resource()->Brush(), Found->Brush());
  EXPECT_EQ(Named.Effective(), Found->Brush());
  Named.Resource()->SetStyleLookup(u"nosuchbrush");
  EXPECT_EQ(Named.Effective(), nullptr);
  // The lambda refers to the local Host, so it must not stay installed after this test ends.
  SetStyleResourceLookup(nullptr);
}

TEST(BrushObject, ABitmapBrushStreamsItsPixels) {
  RegisterFmxGraphicsClasses();
  RegisterClass<TStyleHost>(u"TStyleHost");
  TStyleHost Host(nullptr);
  Host.SetName(u"Style");
  // Host owns the tile and frees it; the parent set below also places it in the tree.
  auto* Tile = new TBrushObject(&Host);
  Tile->SetName(u"Tile");
  Tile->SetParent(&Host);
  Tile->Brush()->SetKind(TBrushKind::Bitmap);
  Tile->Brush()->Bitmap()->SetWrapMode(TWrapMode::TileOriginal);
  TBitmap* Pixels = Tile->Brush()->Bitmap()->Bitmap();
  Pixels->SetSize(3, 2);
  Pixels->Clear(0xFF336699);
  const String Text = ComponentToText(&Host);
  EXPECT_NE(Text.find(u"Brush.Bitmap.Bitmap.PNG = {"), String::npos) << UTF16ToUTF8(Text);

  std::unique_ptr<TComponent> Back(ReadComponentFromText(Text, nullptr));
  // Finds the tile by the name set before writing, so the names have to survive the stream too.
  auto* Read = dynamic_cast<TBrushObject*>(Back->FindComponent(u"Tile"));
  ASSERT_NE(Read, nullptr);
  EXPECT_EQ(Read->Brush()->Kind(), TBrushKind::Bitmap);
  EXPECT_EQ(Read->Brush()->Bitmap()->WrapMode(), TWrapMode::TileOriginal);
  TBitmap* Got = Read->Brush()->Bitmap()->Bitmap();
  // Stops here on a wrong size, since the pixel read below, (2, 1), is the last one of a 3 × 2
  // picture.
  ASSERT_EQ(Got->Size(), TSize(3, 2));
  TBitmapData D;
  ASSERT_TRUE(Got->Map(TMapAccess::Read, D));
  EXPECT_EQ(D.GetPixel(2, 1), 0xFF336699u);
  Got->Unmap(D);
}

}  // namespace
