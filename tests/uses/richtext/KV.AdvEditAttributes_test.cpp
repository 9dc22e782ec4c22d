/*
 * Checks text attributes, paragraph attributes and attribute runs by driving their public methods
 * and comparing the results with written-out values. Simple properties run through tables of
 * getters and setters. Hashes are compared with a separate byte-by-byte computation, and equality
 * with a plain field model that receives the same random operations as the real objects. The table
 * of style pairs serves both its own test and the random operations, so its row order is shared
 * state. The run tests at the end build small lists whose tags show which run survived an edit.
 */
#include "KV.AdvEditAttributes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <tuple>
#include <vector>

#include "System.Math.h"
#include "System.SysUtils.h"

namespace {

using TA = TaeTextAttributes;

// Turns a number into text so that values of different types fit one String column. std::to_string
// prints floating-point values with six decimals, so a float 20 becomes 20.000000 while an integer
// 20 becomes 20. The getter and the expected value must therefore go in with matching kinds of
// type.
template <typename T>
String Str(T V) {
  return UTF8ToUTF16(std::to_string(V));
}

// ---------------------------------------------------------------------------
// Text attributes: the valued attributes and the style pairs, as one table each
// ---------------------------------------------------------------------------

struct TValuedCase {
  // Shown by SCOPED_TRACE, so a failure inside the shared loop tells which attribute it belongs
  // to.
  const char* Name;
  // Returns the effective value as text: the default while the use-default flag is set, the
  // explicit value otherwise.
  std::function<String(const TA&)> Get;
  std::function<void(TA&)> SetExplicit;
  // Goes back to the default by setting the flag again. It need not erase the explicit value that
  // was stored before.
  std::function<void(TA&)> SetDefault;
  std::function<bool(const TA&)> UsingDef;
  // The two texts must differ in every row, or the checks after SetExplicit could pass without the
  // setter having done anything.
  String BuiltIn, Explicit;
  // The one member expected in the difference sets once this attribute alone has been made
  // explicit.
  TaeAttributeVar Var;
};

// Builds the table anew on each call. Each row needs an explicit value unlike the built-in one.
// Enum values are compared by ordinal, so the bevel join and the inside position both read as 2,
// against 0 for their defaults.
std::vector<TValuedCase> ValuedCases() {
  return {
      {"Font", [](const TA& a) { return a.Font(); }, [](TA& a) { a.SetFont(u"DejaVu Sans"); },
       [](TA& a) { a.SetFontDefault(); }, [](const TA& a) { return a.UsingDefFont(); }, u"Tahoma", u"DejaVu Sans",
       avFont},
      {"Size", [](const TA& a) { return Str(a.Size()); }, [](TA& a) { a.SetSize(31); },
       [](TA& a) { a.SetSizeDefault(); }, [](const TA& a) { return a.UsingDefSize(); }, Str(20.0f), Str(31.0f), avSize},
      {"Color", [](const TA& a) { return Str(a.Color()); }, [](TA& a) { a.SetColor(0x0000FF); },
       [](TA& a) { a.SetColorDefault(); }, [](const TA& a) { return a.UsingDefColor(); }, Str(0xFFFFFFu), Str(0xFFu),
       avColor},
      {"BGColor", [](const TA& a) { return Str(a.BGColor()); }, [](TA& a) { a.SetBGColor(0x123456); },
       [](TA& a) { a.SetBGColorDefault(); }, [](const TA& a) { return a.UsingDefBGColor(); }, Str(0x1FFFFFFFu),
       Str(0x123456u), avBGColor},
      {"Alpha", [](const TA& a) { return Str(int(a.Alpha())); }, [](TA& a) { a.SetAlpha(7); },
       [](TA& a) { a.SetAlphaDefault(); }, [](const TA& a) { return a.UsingDefAlpha(); }, u"255", u"7", avAlpha},
      {"StrokeColor", [](const TA& a) { return Str(a.StrokeColor()); }, [](TA& a) { a.SetStrokeColor(0xFF00); },
       [](TA& a) { a.SetStrokeColorDefault(); }, [](const TA& a) { return a.UsingDefStrokeColor(); }, u"0",
       Str(0xFF00u), avStrokeColor},
      {"StrokeAlpha", [](const TA& a) { return Str(int(a.StrokeAlpha())); }, [](TA& a) { a.SetStrokeAlpha(9); },
       [](TA& a) { a.SetStrokeAlphaDefault(); }, [](const TA& a) { return a.UsingDefStrokeAlpha(); }, u"255", u"9",
       avStrokeAlpha},
      {"StrokeWidthFactor", [](const TA& a) { return Str(a.StrokeWidthFactor()); },
       [](TA& a) { a.SetStrokeWidthFactor(0.25f); }, [](TA& a) { a.SetStrokeWidthDefault(); },
       [](const TA& a) { return a.UsingDefStrokeWidth(); }, Str(0.1f), Str(0.25f), avStrokeWidth},
      {"StrokeJoin", [](const TA& a) { return Str(int(a.StrokeJoin())); }, [](TA& a) { a.SetStrokeJoin(sjBevel); },
       [](TA& a) { a.SetStrokeJoinDefault(); }, [](const TA& a) { return a.UsingDefStrokeJoin(); }, u"0", u"2",
       avStrokeJoin},
      {"StrokePosition", [](const TA& a) { return Str(int(a.StrokePosition())); },
       [](TA& a) { a.SetStrokePosition(spInside); }, [](TA& a) { a.SetStrokePositionDefault(); },
       [](const TA& a) { return a.UsingDefStrokePosition(); }, u"0", u"2", avStrokePosition},
      {"ShadowColor", [](const TA& a) { return Str(a.ShadowColor()); }, [](TA& a) { a.SetShadowColor(0xABCDEF); },
       [](TA& a) { a.SetShadowColorDefault(); }, [](const TA& a) { return a.UsingDefShadowColor(); }, u"0",
       Str(0xABCDEFu), avShadowColor},
      {"ShadowAlpha", [](const TA& a) { return Str(int(a.ShadowAlpha())); }, [](TA& a) { a.SetShadowAlpha(1); },
       [](TA& a) { a.SetShadowAlphaDefault(); }, [](const TA& a) { return a.UsingDefShadowAlpha(); }, u"175", u"1",
       avShadowAlpha},
      {"ShadowRadiusFactor", [](const TA& a) { return Str(a.ShadowRadiusFactor()); },
       [](TA& a) { a.SetShadowRadiusFactor(0.5f); }, [](TA& a) { a.SetShadowRadiusDefault(); },
       [](const TA& a) { return a.UsingDefShadowRadius(); }, Str(0.1f), Str(0.5f), avShadowRadius},
      {"ShadowAngle", [](const TA& a) { return Str(a.ShadowAngle()); }, [](TA& a) { a.SetShadowAngle(45); },
       [](TA& a) { a.SetShadowAngleDefault(); }, [](const TA& a) { return a.UsingDefShadowAngle(); }, u"315", u"45",
       avShadowAngle},
      {"ShadowOffsetFactor", [](const TA& a) { return Str(a.ShadowOffsetFactor()); },
       [](TA& a) { a.SetShadowOffsetFactor(0.3f); }, [](TA& a) { a.SetShadowOffsetDefault(); },
       [](const TA& a) { return a.UsingDefShadowOffset(); }, Str(0.1f), Str(0.3f), avShadowOffset},
  };
}

// Takes every attribute through the same three states: untouched, explicit, and back to default.
// At each stage the value, the flag and the difference sets have to agree.
TEST(TextAttributes, ValuedAttributesDefaultExplicitAndSetDefault) {
  const TA fresh;
  for (const TValuedCase& c : ValuedCases()) {
    SCOPED_TRACE(c.Name);
    // A new object for each row keeps attributes changed by earlier rows out of the sets, which
    // are expected to hold exactly one member.
    TA a;
    EXPECT_EQ(c.Get(a), c.BuiltIn);
    EXPECT_TRUE(c.UsingDef(a));
    EXPECT_TRUE(a.NonDefaultAttributes().Empty());

    c.SetExplicit(a);
    EXPECT_EQ(c.Get(a), c.Explicit);
    EXPECT_FALSE(c.UsingDef(a));
    // Equality covers everything that is stored, while the two sets below name only the attribute
    // that differs.
    EXPECT_FALSE(a.EqualTo(fresh));
    EXPECT_EQ(a.UnequalAttributes(fresh), TaeTextAttributeVars{c.Var});
    EXPECT_EQ(a.NonDefaultAttributes(), TaeTextAttributeVars{c.Var});

    c.SetDefault(a);
    EXPECT_EQ(c.Get(a), c.BuiltIn);
    EXPECT_TRUE(c.UsingDef(a));
    // The difference report looks at flags and effective values, so an explicit value left in
    // storage behind a set flag does not appear here, even though EqualTo can still see it.
    EXPECT_TRUE(a.UnequalAttributes(fresh).Empty());
    // The explicit value stays stored and still tells the object from a fresh one; only
    // the size is set back to the default size with its flag.
    EXPECT_EQ(a.EqualTo(fresh), c.Var == avSize);
  }
}

struct TStyleCase {
  const char* Name;
  // On, Off and Default move a pair of bits, one for explicitly on and one for explicitly off.
  // With neither bit set the default style decides.
  void (TA::*On)();
  void (TA::*Off)();
  void (TA::*Default)();
  // Is gives the effective state and DefaultIs only the default's share of it, so the two part
  // once an explicit bit goes against the default.
  bool (TA::*Is)() const;
  bool (TA::*DefaultIs)() const;
  bool (TA::*UsingDef)() const;
  // Tells the test which of On and Off goes against the default and which one agrees with it.
  bool BuiltIn;
  TaeAttributeVar Var;
};

// The row order is part of the contract. RandomOp takes row k for the pair whose on bit is 2 * k,
// so Bold must stay at bit 0, Italic at bit 2 and so on up to Shadow at bit 14. Moving a row would
// make the model change a different pair from the object.
const std::vector<TStyleCase> kStyleCases = {
    {"Bold", &TA::SetBoldOn, &TA::SetBoldOff, &TA::SetBoldDefault, &TA::IsBold, &TA::DefaultIsBold, &TA::UsingDefBold,
     true, avBold},
    {"Italic", &TA::SetItalicOn, &TA::SetItalicOff, &TA::SetItalicDefault, &TA::IsItalic, &TA::DefaultIsItalic,
     &TA::UsingDefItalic, false, avItalic},
    {"StrikeThrough", &TA::SetStrikeThroughOn, &TA::SetStrikeThroughOff, &TA::SetStrikeThroughDefault,
     &TA::IsStrikethrough, &TA::DefaultIsStrikethrough, &TA::UsingDefStrikethrough, false, avStrikeThrough},
    {"Underline", &TA::SetUnderlineOn, &TA::SetUnderlineOff, &TA::SetUnderlineDefault, &TA::IsUnderline,
     &TA::DefaultIsUnderline, &TA::UsingDefUnderline, false, avUnderline},
    {"Superscript", &TA::SetSuperscriptOn, &TA::SetSuperscriptOff, &TA::SetSuperscriptDefault, &TA::IsSuperscript,
     &TA::DefaultIsSuperscript, &TA::UsingDefSuperscript, false, avSuperscript},
    {"Subscript", &TA::SetSubscriptOn, &TA::SetSubscriptOff, &TA::SetSubscriptDefault, &TA::IsSubscript,
     &TA::DefaultIsSubscript, &TA::UsingDefSubscript, false, avSubscript},
    {"Stroke", &TA::SetStrokeOn, &TA::SetStrokeOff, &TA::SetStrokeOnDefault, &TA::IsStroked, &TA::DefaultIsStroked,
     &TA::UsingDefStrokeOn, true, avStroke},
    {"Shadow", &TA::SetShadowOn, &TA::SetShadowOff, &TA::SetShadowOnDefault, &TA::IsShadowed, &TA::DefaultIsShadowed,
     &TA::UsingDefShadowOn, true, avShadow},
};

// Follows each pair through an explicit value against the default, an explicit value equal to it,
// and no explicit value. Unlike the valued attributes, a pair that returns to its default leaves
// nothing behind.
TEST(TextAttributes, StylePairsDefaultExplicitAndSetDefault) {
  const TA fresh;
  // 0x5001 has bits 0, 12 and 14 set, the on bits of bold, stroke and shadow. These are the three
  // rows whose BuiltIn is true.
  EXPECT_EQ(fresh.DefaultStyle().ToBits(), 0x5001u);
  for (const TStyleCase& c : kStyleCases) {
    SCOPED_TRACE(c.Name);
    TA a;
    EXPECT_EQ((a.*c.Is)(), c.BuiltIn);
    EXPECT_TRUE((a.*c.UsingDef)());
    // The explicit value against the default: the pair differs from a fresh object.
    (a.*(c.BuiltIn ? c.Off : c.On))();
    EXPECT_EQ((a.*c.Is)(), !c.BuiltIn);
    // An explicit bit must leave the default style alone. For bold, IsBold is now false while
    // DefaultIsBold is still true.
    EXPECT_EQ((a.*c.DefaultIs)(), c.BuiltIn);
    EXPECT_FALSE((a.*c.UsingDef)());
    EXPECT_EQ(a.UnequalAttributes(fresh), TaeTextAttributeVars{c.Var});
    EXPECT_EQ(a.NonDefaultAttributes(), TaeTextAttributeVars{c.Var});
    // An explicit value equal to the default still differs (the bits differ).
    (a.*(c.BuiltIn ? c.On : c.Off))();
    EXPECT_EQ((a.*c.Is)(), c.BuiltIn);
    EXPECT_EQ(a.UnequalAttributes(fresh), TaeTextAttributeVars{c.Var});
    (a.*c.Default)();
    EXPECT_EQ((a.*c.Is)(), c.BuiltIn);
    EXPECT_TRUE((a.*c.UsingDef)());
    // Going back to the default clears both bits of the pair, so the object is fully equal to a
    // fresh one again.
    EXPECT_TRUE(a.EqualTo(fresh));
  }
}

TEST(TextAttributes, SuperscriptAndSubscriptClearOnlyEachOthersOnBit) {
  TA a;
  a.SetSubscriptOn();
  a.SetSuperscriptOn();
  // Only the superscript bit is left. Turning superscript on removed the subscript on bit without
  // setting the subscript off bit in its place.
  EXPECT_EQ(a.Style(), TaeTextStyles{tsSuperscriptOn});
  TA b;
  b.SetSubscriptOff();
  b.SetSuperscriptOn();
  // An explicit subscript off does not conflict with superscript on, so both bits stay.
  EXPECT_EQ(b.Style(), (TaeTextStyles{tsSuperscriptOn, tsSubscriptOff}));
  b.SetSubscriptOn();
  // Turning subscript on clears two bits here: its own off bit and the on bit of superscript.
  EXPECT_EQ(b.Style(), TaeTextStyles{tsSubscriptOn});
  EXPECT_TRUE(b.IsSubscript());
  EXPECT_FALSE(b.IsSuperscript());
}

// The blocks share two relations. The effective size is the stored size times the auto-size
// factor, and the offset is the effective size minus the default size. Setters with Raw in their
// name write the stored value directly, while SetSize divides by the factor first.
TEST(TextAttributes, SizeFamily) {
  {  // Sizes that are not above 0 change nothing, not even the flag.
    TA a;
    const uint32_t h = a.AttributesHash();
    // All three setters get both values, since each has to refuse zero and negative sizes by
    // itself.
    for (float v : {0.0f, -3.0f}) {
      a.SetSize(v);
      a.SetSizeRaw(v);
      a.SetSizeInt(int32_t(v));
    }
    EXPECT_EQ(a.Size(), 20);
    EXPECT_TRUE(a.UsingDefSize());
    // An unchanged hash covers every hashed field at once, so it also shows that no flag or stored
    // size was touched.
    EXPECT_EQ(a.AttributesHash(), h);
  }
  {  // An auto-size factor of 0.5 on a stored size of 40 reads 20.
    TA a;
    // The raw setter changes the default alone. SetDefaultSize, used in the next block, also moves
    // the stored size.
    a.SetDefaultSizeRaw(30);
    a.SetAutoSizeFactor(0.5f);
    a.SetSizeRaw(40);
    EXPECT_EQ(a.Size(), 20);
    EXPECT_EQ(a.SizeBaseLine(), 40);
    // The offset is taken from the effective size 20 and not from the stored 40, which gives -10.
    EXPECT_EQ(a.SizeOffset(), 20 - 30);
    a.SetScaleFactor(1.5f);
    // Scaling comes on top of the auto-size factor: 40 * 0.5 * 1.5 = 30. The post scale of 2 below
    // multiplies once more and gives 60.
    EXPECT_EQ(a.SizeScaled(), 30);
    EXPECT_EQ(a.SizeIntAtPostScale(2), 60);
  }
  {  // DefaultSize 20 -> 30: a default run follows, an auto-sized run keeps its offset.
    TA follows;
    follows.SetDefaultSize(30);
    EXPECT_EQ(follows.Size(), 30);
    EXPECT_TRUE(follows.UsingDefSize());
    TA sized;
    sized.SetAutoSizeFactor(0.5f);
    sized.SetSize(15);
    // With the factor 0.5, SetSize(15) stores 30. The offset -5 from the default 20 asks for the
    // same effective size of 15, so the run is already where the offset puts it.
    sized.SetSizeOffset(-5);
    EXPECT_EQ(sized.SizeOffset(), -5);
    sized.SetDefaultSize(30);
    // The offset is kept, so the effective size becomes 30 - 5 = 25. It has to be stored divided
    // by the factor: 25 / 0.5 = 50.
    EXPECT_FLOAT_EQ(sized.SizeRaw(), (30 - 5) / 0.5f);
    EXPECT_FLOAT_EQ(sized.Size(), 25);
    EXPECT_EQ(sized.AutoSizeOffset(), -5);
  }
  {  // Offset -25 on a default size of 20 is refused in every mode.
    // Three ways a size can be held: following the default, explicit with an auto-size factor, and
    // explicit without one. Each takes its own path to an offset.
    TA flagMode, autoMode, explicitMode;
    autoMode.SetSize(18);
    autoMode.SetAutoSizeFactor(0.5f);
    explicitMode.SetSize(20);
    for (TA* a : {&flagMode, &autoMode, &explicitMode}) {
      const float before = a->SizeRaw();
      const uint32_t h = a->AttributesHash();
      a->SetSizeOffset(-25);
      // 20 - 25 is -5, which is not above 0. The refusal must leave the stored size and the hash
      // as they were, not clamp the size to a small value.
      EXPECT_EQ(a->SizeRaw(), before);
      EXPECT_EQ(a->AttributesHash(), h);
    }
    EXPECT_TRUE(flagMode.UsingDefSize());
    flagMode.SetSizeOffset(-4);  // allowed: the size becomes explicit
    EXPECT_EQ(flagMode.Size(), 16);
    EXPECT_FALSE(flagMode.UsingDefSize());
  }
  {  // The floors: the default size drives the stored size to 0.01 at least, integers read 1.
    TA a;
    a.SetDefaultSize(0);
    EXPECT_FLOAT_EQ(a.SizeRaw(), 0.01f);
    EXPECT_EQ(a.SizeInt(), 1);
    EXPECT_EQ(a.SizeIntRaw(), 1);
    EXPECT_EQ(a.SizeIntScaled(), 1);
    // The stored 0.01 rounds to 0 here, whereas the other three integer readings raise it to 1.
    // Callers of the post-scale form have to cope with a size of 0.
    EXPECT_EQ(a.SizeIntAtPostScale(1), 0);  // no lower bound there
  }
  {  // Integer sizes round halves to even.
    TA a;
    a.SetSize(20.5f);
    // 20.5 lies halfway between 20 and 22's neighbour 21, and goes to the even 20. 21.5 goes up to
    // the even 22, so plain rounding up of halves would fail the first check.
    EXPECT_EQ(a.SizeInt(), 20);
    a.SetSize(21.5f);
    EXPECT_EQ(a.SizeInt(), 22);
  }
  {  // FontSizeReset and SetAllDefaultSoft.
    TA a;
    a.SetAutoSizeFactor(0.5f);
    a.SetSize(12);
    // The reset drops the factor as well as the explicit size. If the factor stayed, the default
    // 20 would read as 10.
    a.FontSizeReset();
    EXPECT_TRUE(a.UsingDefSize());
    EXPECT_FALSE(a.AutoSizeInited());
    EXPECT_EQ(a.Size(), 20);
    TA soft;
    soft.SetBoldOff();
    soft.SetAutoSizeFactor(0.5f);
    soft.SetSize(12);
    soft.SetAllDefaultSoft();
    EXPECT_TRUE(soft.UsingDefStyle());
    // The soft form gives the size its default value but leaves it explicit, so the flag is false
    // although the size is 20 and the offset 0. The style really does go back to following the
    // default.
    EXPECT_FALSE(soft.UsingDefSize());
    EXPECT_EQ(soft.Size(), 20);
    EXPECT_EQ(soft.SizeOffset(), 0);
  }
}

// Integer sizes come from an inline conversion; it must round exactly as Round does, in
// every rounding mode, halves and negatives included, and clamp what does not fit.
TEST(TextAttributes, IntegerSizesRoundAsRoundInEveryMode) {
  // Size is stored raw and Adjust is the post scale, so the number to round is their product.
  // Negative and zero products come from Adjust, because the setters refuse such sizes.
  struct TCase {
    float Size, Adjust;
    int32_t Nearest;  // with the default mode: halves to even
  };
  // The rows cover halves on both sides of zero, values near a whole number, tiny products and
  // overflow. For example 20 * 2e8 is 4e9, well past the int32 limit of 2147483647, while the last
  // row lands only just above that limit.
  const TCase Cases[] = {
      {2.5f, 1, 2},
      {3.5f, 1, 4},
      {0.5f, 1, 0},
      {1.5f, 1, 2},
      {2.5f, -1, -2},
      {3.5f, -1, -4},
      {0.5f, -1, 0},
      {20.25f, 1, 20},
      {20.75f, 1, 21},
      {20.75f, -1, -21},
      {60, 1.25f, 75},
      {0.01f, 0.3f, 0},
      {12, 0.0f, 0},
      {1e-3f, -1, 0},
      {33.5f, 1, 34},
      {20, 2e8f, std::numeric_limits<int32_t>::max()},
      {20, -2e8f, std::numeric_limits<int32_t>::min()},
      {20, 107374182.35f, std::numeric_limits<int32_t>::max()},
  };
  // The rounding mode outlives this test, so the old one is saved and put back after the loop. The
  // checks inside are EXPECT and not ASSERT, so a failing one does not return before the mode is
  // restored.
  const TRoundingMode Before = GetRoundMode();
  for (TRoundingMode Mode : {rmNearest, rmDown, rmUp, rmTruncate}) {
    SetRoundMode(Mode);
    for (const TCase& C : Cases) {
      TA a;
      a.SetSizeRaw(C.Size);
      // The product is read under the same rounding mode as the conversion being tested, so both
      // start from the same float.
      const double X = double(a.SizeAtPostScale(C.Adjust));
      // The limits are tested before the cast because converting a double that does not fit into
      // int32_t is undefined. For 2.5 * -1 the expected value is -2 with rmNearest, rmUp and
      // rmTruncate, but -3 with rmDown.
      const int32_t Expected = X >= 2147483647.0    ? std::numeric_limits<int32_t>::max()
                               : X <= -2147483648.0 ? std::numeric_limits<int32_t>::min()
                                                    : int32_t(Round(X));
      EXPECT_EQ(a.SizeIntAtPostScale(C.Adjust), Expected) << C.Size << " x " << C.Adjust << " mode " << int(Mode);
      // The written-out numbers hold for the default mode only. They also guard against Round and
      // the inline conversion being wrong in the same way.
      if (Mode == rmNearest) {
        EXPECT_EQ(a.SizeIntAtPostScale(C.Adjust), C.Nearest) << C.Size << " x " << C.Adjust;
      }
    }
  }
  SetRoundMode(Before);
  TA a;
  a.SetSizeRaw(20);
  // NaN compares false with both limits, so clamping alone would not catch it. The result has to
  // be a defined 0.
  EXPECT_EQ(a.SizeIntAtPostScale(std::numeric_limits<float>::quiet_NaN()), 0);
}

// Pixel heights are size * DPI / 72, and stroke widths and shadow offsets are stored as factors of
// that height. The scaled forms multiply the height by the scale factor as well.
TEST(TextAttributes, PixelValuesThroughTheDPIHelper) {
  Ref<TkvDPIHelper> dpi = MakeRef<TkvDPIHelper>();
  dpi->SetDPI(144);
  TA a;
  a.SetSize(24);  // 48 px at 144 DPI
  EXPECT_EQ(a.GetHeight(*dpi), 48);
  // The factor is stored as a float, and 0.1f widened to double is not exactly 0.1. The expected
  // value has to start from the same float, or the double comparison would fail.
  EXPECT_DOUBLE_EQ(a.GetStrokeWidth(*dpi), double(0.1f) * 48);
  a.SetStrokeWidth(*dpi, 12);
  // 12 px of a 48 px height gives the factor 0.25.
  EXPECT_FLOAT_EQ(a.StrokeWidthFactor(), 0.25f);
  a.SetScaleFactor(2);
  EXPECT_EQ(a.GetHeightScaled(*dpi), 96);
  a.SetShadowOffsetScaled(*dpi, 48);  // 24 px unscaled
  // The scaled height is 96 px, so 48 px is stored as 0.5. Reading it back through the scaled
  // getter multiplies by 96 again.
  EXPECT_FLOAT_EQ(a.ShadowOffsetFactor(), 0.5f);
  EXPECT_DOUBLE_EQ(a.GetShadowOffsetScaled(*dpi), 48);
}

// One source is copied in several ways that differ in what they may overwrite. The source mixes
// explicit values with a changed default font, so a method that looks at only one of the two would
// be noticed.
TEST(TextAttributes, CopiesAndMerges) {
  TA src;
  src.SetItalicOn();
  src.SetColor(0x00FF00);
  src.SetSize(33);
  src.SetMisspelled(3);
  src.SetDefaultFont(u"Liberation Serif");

  // AssignAsDefaults makes the source's effective values the defaults.
  TA d(&src);
  EXPECT_TRUE(d.DefaultIsItalic());
  // Bold was not set on the source. It arrives through the source's own default, because effective
  // values are copied, not just explicit ones.
  EXPECT_TRUE(d.DefaultIsBold());
  EXPECT_EQ(d.DefaultColor(), 0x00FF00u);
  EXPECT_EQ(d.DefaultSize(), 33);
  EXPECT_EQ(d.Font(), u"Liberation Serif");
  // Explicit settings of the source turn into defaults here, so the new object still counts as
  // unset and follows them.
  EXPECT_TRUE(d.UsingDefColor());
  EXPECT_TRUE(d.UsingDefStyle());

  // The paste merge never overwrites this object's explicit values.
  TA target;
  target.SetColor(0x0000FF);
  target.AssignForPaste(src);
  EXPECT_EQ(target.Color(), 0x0000FFu);
  // Italic and the size had no explicit value in the target, so the source supplies them. The
  // colour above had one and stays.
  EXPECT_TRUE(target.IsItalic());
  EXPECT_EQ(target.Size(), 33);
  EXPECT_EQ(target.DefaultFont(), u"Liberation Serif");

  // Outline mode keeps the misspelled index; AssignNonDefaults takes it.
  TA outline;
  outline.SetMisspelled(7);
  outline.AssignForOutlineMode(src);
  // The source carries index 3, so a 7 here shows that the object's own index was left alone while
  // the style came across.
  EXPECT_EQ(outline.Misspelled(), 7);
  EXPECT_TRUE(outline.IsItalic());
  TA non;
  non.AssignNonDefaults(src);
  EXPECT_EQ(non.Misspelled(), 3);
  EXPECT_EQ(non.Color(), 0x00FF00u);

  // Clone and AssignTo copy everything but the selection summary.
  std::unique_ptr<TA> c = src.Clone();
  EXPECT_TRUE(c->EqualTo(src));
  TA summary;
  summary.SetIndeterminateAttributes({iaFont});
  src.AssignTo(summary);
  // The set belongs to the receiving object, so AssignTo leaves it in place. The next check shows
  // that equality does not look at it either.
  EXPECT_EQ(summary.IndeterminateAttributes(), TaeIndeterminateTextAttributes{iaFont});
  EXPECT_TRUE(summary.EqualTo(src));
}

// Each run is folded into the summary in turn. An attribute in which a run differs from what the
// summary holds is marked as indeterminate, and the mark stays until the next reset.
TEST(TextAttributes, SelectionSummary) {
  TA r1, r2, r3, summary;
  r2.SetColor(0x10);
  r3.SetColor(0x10);
  r3.SetUnderlineOn();
  summary.ResetUpdatedFromSelection();
  r1.UpdateSelectionAttributes(summary);
  EXPECT_TRUE(summary.IndeterminateAttributes().Empty());
  EXPECT_TRUE(summary.UpdatedFromSelection());
  r2.UpdateSelectionAttributes(summary);
  // The default colour of the first run met 0x10 in the second, so the colour is no longer
  // uniform.
  EXPECT_EQ(summary.IndeterminateAttributes(), TaeIndeterminateTextAttributes{iaColor});
  r3.UpdateSelectionAttributes(summary);
  // The third run has the same colour as the second, yet the colour mark stays, because marks add
  // up over the whole selection.
  EXPECT_EQ(summary.IndeterminateAttributes(), (TaeIndeterminateTextAttributes{iaColor, iaUnderline}));
  EXPECT_TRUE(summary.IsUnderline());  // the values of the last run
  summary.ResetUpdatedFromSelection();
  EXPECT_TRUE(summary.IndeterminateAttributes().Empty());
}

TEST(TextAttributes, SpellingIgnoredAndDescribe) {
  TA a;
  // -2 is the index for ignored spelling. It is the only misspelled index that shows up in the
  // attribute sets.
  a.SetMisspelled(-2);
  EXPECT_TRUE(a.SpellingIgnored());
  EXPECT_EQ(a.NonDefaultAttributes(), TaeTextAttributeVars{avRTFIgnoreSpelling});
  TA b;
  EXPECT_EQ(a.UnequalAttributes(b), TaeTextAttributeVars{avRTFIgnoreSpelling});
  b.SetMisspelled(4);  // an index other than the ignored state adds nothing
  b.SetTag(9);
  b.SetScaleFactor(2);
  b.SetAutoSizeFactor(1);
  EXPECT_FALSE(b.EqualTo(TA()));
  // Index, tag, scale and auto-size factor are state that EqualTo compares but the attribute sets
  // do not report. An empty set therefore does not mean that two objects are equal.
  EXPECT_TRUE(b.UnequalAttributes(TA()).Empty());

  a.SetBoldOn();
  a.SetStrokeOn();
  const String d = a.Describe();
  // The 18 characters end with the carriage return, so this also checks that the template number
  // is followed directly by a line break.
  EXPECT_EQ(d.substr(0, 18), u"Template Style: 0\r");
  EXPECT_NE(d.find(u"\r\nStyle: BOLD\r\nSTROKE: Color: $00000000;"), String::npos) << UTF16ToUTF8(d);
  EXPECT_NE(d.find(u"Join: Round; Position: Outside;\r\nMisspelled index: -2"), String::npos) << UTF16ToUTF8(d);
}

// ---------------------------------------------------------------------------
// Hashes
// ---------------------------------------------------------------------------

// FNV-1a written out here, independent of the module's helper.
struct TFnv {
  // The FNV-1a starting value for 32 bits. Calls continue from the current H, so the order of
  // calls is part of the result.
  uint32_t H = 0x811C9DC5u;
  void Bytes(const void* P, size_t N) {
    const auto* b = static_cast<const uint8_t*>(P);
    // Each byte is mixed in before the multiplication, and the product wraps modulo 2^32 as
    // unsigned arithmetic does.
    for (size_t i = 0; i < N; ++i) H = (H ^ b[i]) * 16777619u;
  }
  template <typename T>
  void Value(T V) {
    // The bytes are hashed as they lie in memory, so the width of the type matters: uint8_t(1)
    // feeds one byte and int32_t(1) feeds four. That is why the callers below cast every value.
    uint8_t b[sizeof(T)];
    std::memcpy(b, &V, sizeof(T));
    Bytes(b, sizeof(T));
  }
  void Text(const String& S) {
    // Without the marker an empty text would feed nothing and leave the hash unchanged. The loop
    // below has no characters to add in this case.
    if (S.empty()) {
      const uint8_t m[4] = {0xFF, 0xFF, 0x1F, 0x00};
      Bytes(m, 4);
    }
    for (char16_t c : S) {
      // The low byte goes first, whatever the machine's byte order: the letter A feeds 0x41 and
      // then 0x00.
      Value(uint8_t(c & 0xFF));
      Value(uint8_t(c >> 8));
    }
  }
};

// Pins the exact sequence and width of the fields behind each hash. Swapping two fields or
// widening one changes the result, even if equal objects would still hash alike.
TEST(TextAttributeHashes, FeedOrderMatchesAHandComputedHash) {
  Ref<TkvDPIHelper> dpi = MakeRef<TkvDPIHelper>();
  TA a;
  a.SetFont(u"Ab");
  a.SetSize(30);
  a.SetItalicOn();
  a.SetSuperscriptOn();
  a.SetAlpha(200);
  a.SetShadowAngle(90);
  a.SetTag(5);
  a.SetTemplateStyle(3);
  a.SetMisspelled(2);

  // One running hash serves four checks, because each of these hashes continues where the one
  // before it ended: format, stroke, shadow and final render. An error in an early field therefore
  // fails all the later checks too.
  TFnv f;
  f.Text(u"Ab");
  // The size enters as a rounded integer here, while AttributesHash further down takes it as a
  // float.
  f.Value(int32_t(30));
  f.Value(uint8_t(1 | 2));                // bold (default) and italic
  f.Value(uint64_t(1) << avSuperscript);  // bit 10
  f.Value(int32_t(96));
  EXPECT_EQ(a.GetFormatCacheHash(*dpi), f.H);
  f.Value(uint8_t(200));
  f.Value(uint8_t(1));
  f.Value(0.1f);
  f.Value(uint8_t(sjRound));
  f.Value(uint8_t(spOutside));
  EXPECT_EQ(a.GetStrokeCacheHash(*dpi), f.H);
  // This is the stroke alpha at its default of 255; the shadow alpha would be 175. It comes after
  // the stroke part, followed by the shadow's on state and radius factor.
  f.Value(uint8_t(255));
  f.Value(uint8_t(1));
  f.Value(0.1f);
  EXPECT_EQ(a.GetShadowCacheHash(*dpi), f.H);
  f.Value(uint32_t(0xFFFFFF));
  f.Value(uint32_t(0x1FFFFFFF));
  f.Value(uint32_t(0));
  f.Value(uint32_t(0));
  // The shadow angle 90, the tag, the template style and the misspelled index were all set above
  // but are not fed in this chain. They count only in AttributesHash.
  EXPECT_EQ(a.GetFinalRenderHash(*dpi), f.H);

  // AttributesHash starts afresh and covers the stored state instead of the effective one: first
  // the defaults, then the use-default flags, then the explicit values whether or not they are in
  // use.
  TFnv c;
  c.Value(uint16_t(0x5001));
  c.Text(u"Tahoma");
  c.Value(20.0f);
  c.Value(uint32_t(0xFFFFFF));
  c.Value(uint32_t(0x1FFFFFFF));
  c.Value(uint8_t(255));
  c.Value(uint32_t(0));
  c.Value(uint8_t(255));
  c.Value(0.1f);
  c.Value(uint8_t(0));
  c.Value(uint8_t(0));
  c.Value(uint32_t(0));
  c.Value(uint8_t(175));
  c.Value(0.1f);
  c.Value(int32_t(315));
  c.Value(0.1f);
  // Use-default flags: font, size, colour, background, alpha, stroke colour, alpha, width,
  // join, position, shadow colour, alpha, radius, angle, offset.
  for (bool flag : {false, false, true, true, false, true, true, true, true, true, true, true, true, false, true})
    c.Value(uint8_t(flag));
  c.Text(u"Ab");
  c.Value(30.0f);
  c.Value(uint32_t(0));  // explicit colour, background and alpha were never set
  c.Value(uint32_t(0));
  c.Value(uint8_t(200));
  // Only explicit bits are fed here: italic on is bit 2 and superscript on is bit 8, together
  // 0x0104. Bold is on only by default and was already counted in 0x5001.
  c.Value(uint16_t((1u << tsItalicOn) | (1u << tsSuperscriptOn)));
  c.Value(uint32_t(0));
  c.Value(uint8_t(0));
  c.Value(0.0f);
  c.Value(uint8_t(0));
  c.Value(uint8_t(0));
  c.Value(uint32_t(0));
  c.Value(uint8_t(0));
  c.Value(0.0f);
  // The explicit angle sits between zeros, because the other stroke and shadow values were not set
  // and still hold their initial 0.
  c.Value(int32_t(90));
  c.Value(0.0f);
  // Template style and tag, then the two size factors at 1, and the misspelled index last.
  c.Value(int32_t(3));
  c.Value(int32_t(5));
  c.Value(1.0f);
  c.Value(1.0f);
  c.Value(int32_t(2));
  EXPECT_EQ(a.AttributesHash(), c.H);
}

TEST(TextAttributeHashes, EmptyNamesFeedTheMarker) {
  Ref<TkvDPIHelper> dpi = MakeRef<TkvDPIHelper>();
  TA a;
  a.SetDefaultFont(u"");
  TFnv f;
  f.Text(u"");
  f.Value(int32_t(20));
  f.Value(uint8_t(1));
  f.Value(uint64_t(0));
  f.Value(int32_t(96));
  EXPECT_EQ(a.GetFormatCacheHash(*dpi), f.H);
  a.SetFont(u"");  // an explicit empty name too
  // The format hash takes the effective name and no flag, so an empty default and an explicit
  // empty name give the same result.
  EXPECT_EQ(a.GetFormatCacheHash(*dpi), f.H);
}

// Shows when a stored hash is used again and when it is computed anew. The steps depend on each
// other, since the first call for each hash fixes the value that later calls return.
TEST(TextAttributeHashes, CachedUntilAChangeAndTheFormatHashFollowsTheDPI) {
  Ref<TkvDPIHelper> dpi96 = MakeRef<TkvDPIHelper>();
  Ref<TkvDPIHelper> dpi120 = MakeRef<TkvDPIHelper>();
  dpi120->SetDPI(120);
  TA a;
  a.SetSize(30);
  // These calls fill the stored values at 96 DPI, and the checks below rely on that having
  // happened before 120 DPI is asked for.
  const uint32_t f96 = a.GetFormatCacheHash(*dpi96);
  const uint32_t s96 = a.GetStrokeCacheHash(*dpi96);
  const uint32_t sh96 = a.GetShadowCacheHash(*dpi96);
  const uint32_t fin96 = a.GetFinalRenderHash(*dpi96);
  const uint32_t all = a.AttributesHash();

  // The format hash reacts to a different DPI although no attribute changed.
  EXPECT_NE(a.GetFormatCacheHash(*dpi120), f96);  // at once
  EXPECT_EQ(a.GetStrokeCacheHash(*dpi120), s96);  // the DPI of the first computation stays
  EXPECT_EQ(a.GetShadowCacheHash(*dpi120), sh96);
  EXPECT_EQ(a.GetFinalRenderHash(*dpi120), fin96);

  // Writing AutoSizeInited directly invalidates nothing: the cached values stay although
  // the effective size has changed from 30 to 15.
  a.SetAutoSizeFactor(0.5f);
  a.SetAutoSizeInited(false);
  // With the flag off the factor is not applied, so these two are computed for the stored size of
  // 30.
  const uint32_t f96b = a.GetFormatCacheHash(*dpi96);
  const uint32_t finB = a.GetFinalRenderHash(*dpi96);
  a.SetAutoSizeInited(true);
  EXPECT_EQ(a.Size(), 15);
  EXPECT_EQ(a.GetFormatCacheHash(*dpi96), f96b);
  EXPECT_EQ(a.GetFinalRenderHash(*dpi96), finB);

  // Any invalidating change recomputes all five, here with the other DPI.
  a.SetTag(1);
  // The tag itself is not part of the format hash. The value changes because the recomputation now
  // sees the effective size of 15.
  EXPECT_NE(a.GetFormatCacheHash(*dpi96), f96b);
  EXPECT_NE(a.AttributesHash(), all);
  TA b;
  b.SetSize(15);
  // A stored 30 with the factor 0.5 renders like a plain 15, so both final hashes agree. The tag
  // set above does not keep them apart.
  EXPECT_EQ(a.GetFinalRenderHash(*dpi120), b.GetFinalRenderHash(*dpi120));
  EXPECT_NE(a.GetFinalRenderHash(*dpi120), fin96);
}

// A reference model of every hashed field, changed by the same random operations.
struct TModel {
  // The model starts in the state of a fresh object, and RandomOp must keep the two in step. A
  // field that is missing here would make unequal objects look equal to the model.
  uint16_t DefStyle = 0x5001;
  String DefFont = u"Tahoma";
  float DefSize = 20;
  uint32_t DefColor = 0xFFFFFF;
  // True means that the attribute follows its default. The index order is used by Eff,
  // ModelUnequal and RandomOp, with the ten stroke and shadow flags at 5 to 14. std::array leaves
  // the elements unset here, so the constructor fills them.
  std::array<bool, 15> Flags;  // font, size, colour, bg, alpha, stroke c/a/w/j/p, shadow c/a/r/angle/o
  String Font;
  // The stored size starts at the default size, whereas the other explicit values start at 0 or
  // empty.
  float Size = 20;
  uint32_t Color = 0, BG = 0, StrokeColor = 0, ShadowColor = 0;
  uint8_t Alpha = 0, StrokeAlpha = 0, ShadowAlpha = 0;
  float StrokeWidth = 0, ShadowRadius = 0, ShadowOffset = 0;
  uint8_t Join = 0, Position = 0;
  int32_t Angle = 0;
  uint16_t Style = 0;
  int32_t TemplateStyle = 0, Tag = 0, Misspelled = -1;
  float AutoFactor = 1, Scale = 1;
  bool AutoInited = false;  // not hashed

  TModel() { Flags.fill(true); }
  auto Key() const {
    // Binds references to all compared fields, so nothing is copied. Stored explicit values take
    // part even while their flag hides them, just as a leftover value keeps EqualTo false on the
    // real object.
    return std::tie(DefStyle, DefFont, DefSize, DefColor, Flags, Font, Size, Color, BG, StrokeColor, ShadowColor, Alpha,
                    StrokeAlpha, ShadowAlpha, StrokeWidth, ShadowRadius, ShadowOffset, Join, Position, Angle, Style,
                    TemplateStyle, Tag, Misspelled, AutoFactor, Scale);
  }
  bool operator==(const TModel& O) const { return Key() == O.Key(); }
  // On is the number of the on bit, and the off bit is the next one. For italic, bit 2 decides for
  // on, bit 3 for off, and with neither set the answer comes from bit 2 of DefStyle.
  bool StyleIs(int On) const {
    if (Style & (1u << On)) return true;
    if (Style & (1u << (On + 1))) return false;
    return DefStyle & (1u << On);
  }
};

// Effective values of the model, in the order of its flags (stroke/shadow defaults are
// the built-in ones: the random operations never change them).
template <typename T>
T Eff(const TModel& M, int Flag, T Explicit, T Default) {
  // Both values share the type T. Callers with byte fields write Eff<int>, since a uint8_t and an
  // int literal would not deduce to one type.
  return M.Flags[Flag] ? Default : Explicit;
}

// Works out from the fields alone which attributes UnequalAttributes should report, using flags
// and effective values.
TaeTextAttributeVars ModelUnequal(const TModel& A, const TModel& B) {
  TaeTextAttributeVars r;
  if (A == B) return r;
  // Two different ordinary indexes report nothing; only a change into or out of the ignored state
  // counts.
  if ((A.Misspelled == -2) != (B.Misspelled == -2)) r.Include(avRTFIgnoreSpelling);
  const TaeAttributeVar styleVars[] = {avBold,        avItalic,    avStrikeThrough, avUnderline,
                                       avSuperscript, avSubscript, avStroke,        avShadow};
  for (int k = 0; k < 8; ++k) {
    const int on = 2 * k;
    const bool onDiff = ((A.Style ^ B.Style) >> on) & 1, offDiff = ((A.Style ^ B.Style) >> (on + 1)) & 1;
    // A pair differs if either explicit bit differs, even when the effect is the same, such as
    // explicit bold against default bold. The last test catches equal bits over different default
    // styles: 0x5001 against 0x0001 makes stroke and shadow differ.
    if (onDiff || offDiff || A.StyleIs(on) != B.StyleIs(on)) r.Include(styleVars[k]);
  }
  if (A.TemplateStyle != B.TemplateStyle) r.Include(avTemplateStyle);
  if (A.Flags[0] != B.Flags[0] || Eff(A, 0, A.Font, A.DefFont) != Eff(B, 0, B.Font, B.DefFont)) r.Include(avFont);
  // The size is the exception to the effective-value rule. The default and the stored sizes are
  // compared, so a different auto-size factor alone is not reported as a size difference.
  if (A.Flags[1] != B.Flags[1] || !SameValue(A.DefSize, B.DefSize) || !SameValue(A.Size, B.Size)) r.Include(avSize);
  // For values compared exactly. A difference in the flag is enough, even if the explicit value
  // equals the default.
  auto plain = [&](int Flag, auto ValA, auto ValB, TaeAttributeVar V) {
    if (A.Flags[Flag] != B.Flags[Flag] || ValA != ValB) r.Include(V);
  };
  // For factors held as float, compared with the tolerance of SameValue instead of exact equality.
  auto fuzzy = [&](int Flag, float ValA, float ValB, TaeAttributeVar V) {
    if (A.Flags[Flag] != B.Flags[Flag] || !SameValue(ValA, ValB)) r.Include(V);
  };
  // The default colour comes from the model, because one of the random operations changes it. The
  // constants in the lines below stand for defaults that stay fixed.
  plain(2, Eff(A, 2, A.Color, A.DefColor), Eff(B, 2, B.Color, B.DefColor), avColor);
  plain(3, Eff(A, 3, A.BG, 0x1FFFFFFFu), Eff(B, 3, B.BG, 0x1FFFFFFFu), avBGColor);
  plain(4, Eff<int>(A, 4, A.Alpha, 255), Eff<int>(B, 4, B.Alpha, 255), avAlpha);
  plain(5, Eff(A, 5, A.StrokeColor, 0u), Eff(B, 5, B.StrokeColor, 0u), avStrokeColor);
  plain(6, Eff<int>(A, 6, A.StrokeAlpha, 255), Eff<int>(B, 6, B.StrokeAlpha, 255), avStrokeAlpha);
  fuzzy(7, Eff(A, 7, A.StrokeWidth, 0.1f), Eff(B, 7, B.StrokeWidth, 0.1f), avStrokeWidth);
  plain(8, Eff<int>(A, 8, A.Join, 0), Eff<int>(B, 8, B.Join, 0), avStrokeJoin);
  plain(9, Eff<int>(A, 9, A.Position, 0), Eff<int>(B, 9, B.Position, 0), avStrokePosition);
  plain(10, Eff(A, 10, A.ShadowColor, 0u), Eff(B, 10, B.ShadowColor, 0u), avShadowColor);
  plain(11, Eff<int>(A, 11, A.ShadowAlpha, 175), Eff<int>(B, 11, B.ShadowAlpha, 175), avShadowAlpha);
  fuzzy(12, Eff(A, 12, A.ShadowRadius, 0.1f), Eff(B, 12, B.ShadowRadius, 0.1f), avShadowRadius);
  plain(13, Eff(A, 13, A.Angle, 315), Eff(B, 13, B.Angle, 315), avShadowAngle);
  fuzzy(14, Eff(A, 14, A.ShadowOffset, 0.1f), Eff(B, 14, B.ShadowOffset, 0.1f), avShadowOffset);
  return r;
}

// One random operation on both the object and the model; values come from small pools
// so that equal objects are frequent.
void RandomOp(std::mt19937& Rng, TA& A, TModel& M) {
  // The modulo is applied to unsigned values, so the result lies between 0 and N - 1.
  auto pick = [&Rng](int N) { return int(Rng() % unsigned(N)); };
  // Drawn before the operation is chosen, even for operations that ignore it, so that every call
  // starts with the same two draws.
  const int v = pick(2);
  switch (pick(22)) {
    // The flag is cleared even for an empty name, since an empty explicit font is still explicit.
    case 0: A.SetFont(v ? u"A" : u""), M.Font = v ? u"A" : u"", M.Flags[0] = false; break;
    case 1: A.SetFontDefault(), M.Flags[0] = true; break;
    case 2: {
      const float s = v ? 12.0f : 30.0f;
      A.SetSize(s);
      // SetSize stores the size divided by the active factor: 12 at the factor 0.5 is stored as
      // 24. Without an initialised factor it is stored unchanged.
      M.Size = s / (M.AutoInited ? M.AutoFactor : 1.0f);
      M.Flags[1] = false;
      break;
    }
    // Going back to the default also overwrites the stored size, unlike the other valued
    // attributes, where only the flag changes.
    case 3: A.SetSizeDefault(), M.Flags[1] = true, M.Size = M.DefSize; break;
    // The raw setter touches only the default, so the model leaves Size alone even when the size
    // follows the default.
    case 4: A.SetDefaultSizeRaw(v ? 20.0f : 24.0f), M.DefSize = v ? 20.0f : 24.0f; break;
    case 5: A.SetColor(v), M.Color = uint32_t(v), M.Flags[2] = false; break;
    case 6: A.SetColorDefault(), M.Flags[2] = true; break;
    case 7: A.SetDefaultColor(v ? 0xFFFFFF : 1), M.DefColor = v ? 0xFFFFFF : 1; break;
    case 8: A.SetBGColor(v), M.BG = uint32_t(v), M.Flags[3] = false; break;
    // The pool holds 255 and 254. 255 equals the default, so an explicit value that looks like the
    // default occurs often.
    case 9: A.SetAlpha(uint8_t(255 - v)), M.Alpha = uint8_t(255 - v), M.Flags[4] = false; break;
    case 10: {  // one of the stroke and shadow values
      const int which = pick(10);
      // which runs from 0 to 9 and maps to flags 5 to 14, so the inner cases must keep the order
      // of the flags.
      M.Flags[5 + which] = false;
      switch (which) {
        case 0: A.SetStrokeColor(v), M.StrokeColor = uint32_t(v); break;
        case 1: A.SetStrokeAlpha(uint8_t(v)), M.StrokeAlpha = uint8_t(v); break;
        case 2: A.SetStrokeWidthFactor(v ? 0.1f : 0.2f), M.StrokeWidth = v ? 0.1f : 0.2f; break;
        case 3: A.SetStrokeJoin(TaeStrokeJoin(v)), M.Join = uint8_t(v); break;
        case 4: A.SetStrokePosition(TaeStrokePosition(v)), M.Position = uint8_t(v); break;
        case 5: A.SetShadowColor(v), M.ShadowColor = uint32_t(v); break;
        case 6: A.SetShadowAlpha(uint8_t(175 * v)), M.ShadowAlpha = uint8_t(175 * v); break;
        case 7: A.SetShadowRadiusFactor(v ? 0.1f : 0.3f), M.ShadowRadius = v ? 0.1f : 0.3f; break;
        case 8: A.SetShadowAngle(315 * v), M.Angle = 315 * v; break;
        default: A.SetShadowOffsetFactor(v ? 0.1f : 0.4f), M.ShadowOffset = v ? 0.1f : 0.4f; break;
      }
      break;
    }
    case 11: {  // back to a default
      const int which = pick(10);
      // Only the flag goes back; the explicit value stays in the model, because the object keeps
      // it too.
      M.Flags[5 + which] = true;
      // The entries must follow the same order as the cases above, since which also selects the
      // flag to set.
      void (TA::*selectors[])() = {&TA::SetStrokeColorDefault,    &TA::SetStrokeAlphaDefault,
                                   &TA::SetStrokeWidthDefault,    &TA::SetStrokeJoinDefault,
                                   &TA::SetStrokePositionDefault, &TA::SetShadowColorDefault,
                                   &TA::SetShadowAlphaDefault,    &TA::SetShadowRadiusDefault,
                                   &TA::SetShadowAngleDefault,    &TA::SetShadowOffsetDefault};
      (A.*selectors[which])();
      break;
    }
    case 12:
    case 13:
    // Three of the 22 numbers lead here, which makes style changes more frequent than most other
    // operations.
    case 14: {  // a style pair
      const int k = pick(8), on = 2 * k;
      const int how = pick(3);
      const auto& c = kStyleCases[size_t(k)];
      if (how == 0) {
        (A.*c.On)();
        // Sets the on bit and clears the off bit of the same pair. For italic, bit 2 is set and
        // bit 3 cleared.
        M.Style = uint16_t((M.Style | (1u << on)) & ~(1u << (on + 1)));
        // Repeats the exclusion of superscript and subscript: only the other pair's on bit goes,
        // and its off bit is left alone.
        if (on == tsSuperscriptOn) M.Style &= uint16_t(~(1u << tsSubscriptOn));
        if (on == tsSubscriptOn) M.Style &= uint16_t(~(1u << tsSuperscriptOn));
      } else if (how == 1) {
        (A.*c.Off)();
        M.Style = uint16_t((M.Style | (1u << (on + 1))) & ~(1u << on));
      } else {
        (A.*c.Default)();
        // The mask 3 << on covers both bits of the pair; for italic that is 0x000C.
        M.Style &= uint16_t(~(3u << on));
      }
      break;
    }
    case 15: A.SetTemplateStyle(v), M.TemplateStyle = v; break;
    case 16: A.SetTag(v), M.Tag = v; break;
    // The setter gets -2, -1 or 0. The model then reads the index back from the object, so it does
    // not check what the setter stored.
    case 17: A.SetMisspelled(v ? -2 : pick(2) - 1), M.Misspelled = A.Misspelled(); break;
    case 18:
      A.SetAutoSizeFactor(v ? 1.0f : 0.5f);
      M.AutoFactor = v ? 1.0f : 0.5f;
      // A factor of 1 also counts as initialised. Two objects can thus agree in every hashed field
      // and still differ in this flag, which the SameValuesAs test needs.
      M.AutoInited = true;
      break;
    case 19: A.ClearAutoSizeFactor(), M.AutoFactor = 1, M.AutoInited = false; break;
    case 20: A.SetScaleFactor(v ? 1.0f : 2.0f), M.Scale = v ? 1.0f : 2.0f; break;
    // The second value leaves only bold on by default, so stroke and shadow change their effective
    // state in objects without explicit bits.
    default: A.SetDefaultStyle(TaeTextStyles::FromBits(v ? 0x5001 : 0x0001)), M.DefStyle = v ? 0x5001 : 0x0001; break;
  }
}

// Objects each given a few random changes, with the field model of each.
void MakeSeededObjects(std::mt19937& rng, int count, std::vector<std::unique_ptr<TA>>& objects,
                       std::vector<TModel>& models) {
  // The object vector must come in empty: new objects are appended to it while the models are
  // replaced, and both are matched by index.
  models.assign(size_t(count), TModel{});
  for (int i = 0; i < count; ++i) {
    objects.push_back(std::make_unique<TA>());
    // Between 0 and 5 changes, so some objects stay as they were created and equal pairs exist
    // from the start.
    const int ops = int(rng() % 6);
    for (int k = 0; k < ops; ++k) RandomOp(rng, *objects.back(), models[size_t(i)]);
  }
}

TEST(TextAttributeHashes, SeededRandomObjectsAgreeWithAFieldModel) {
  // The seed is fixed and std::mt19937 gives the same sequence everywhere, so a failing round can
  // be repeated.
  std::mt19937 rng(20261227);
  constexpr int kObjects = 60;
  std::vector<std::unique_ptr<TA>> objects;
  std::vector<TModel> models;
  MakeSeededObjects(rng, kObjects, objects, models);
  int equalPairs = 0;
  // Each round compares all 60 * 60 ordered pairs and then changes every object once. Comparing
  // both orders, and each object with itself, also covers symmetry and self-equality.
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < kObjects; ++i)
      for (int j = 0; j < kObjects; ++j) {
        const TA& a = *objects[size_t(i)];
        const TA& b = *objects[size_t(j)];
        const bool same = models[size_t(i)] == models[size_t(j)];
        // ASSERT stops at the first mismatch. Once an object and its model have parted, later
        // rounds would only repeat the same failure.
        ASSERT_EQ(a.EqualTo(b), same) << "objects " << i << " and " << j << " in round " << round;
        ASSERT_EQ(a.UnequalAttributes(b), ModelUnequal(models[size_t(i)], models[size_t(j)]))
            << "objects " << i << " and " << j << " in round " << round;
        // Adds 1 for an equal pair of two different objects. An object compared with itself is
        // left out, as it would make the final check pass every time.
        equalPairs += same && i != j;
      }
    for (int i = 0; i < kObjects; ++i) RandomOp(rng, *objects[size_t(i)], models[size_t(i)]);
  }
  EXPECT_GT(equalPairs, 0);  // the pools are small enough for equal objects to occur
}

// A formatter hands out its copy of a run's attributes again while SameValuesAs holds, so
// it must see every value a copy takes, the unhashed auto-size flag included; a copy has
// the same values as its source.
TEST(TextAttributes, SameValuesAsAgreesWithAFieldModel) {
  std::mt19937 rng(20261228);
  constexpr int kObjects = 40;
  std::vector<std::unique_ptr<TA>> objects;
  std::vector<TModel> models;
  MakeSeededObjects(rng, kObjects, objects, models);
  int equalPairs = 0;
  for (int round = 0; round < 30; ++round) {
    for (int i = 0; i < kObjects; ++i) {
      const TA& a = *objects[size_t(i)];
      const std::unique_ptr<TA> copy = a.Clone();
      // Checked in both directions and before the comparison of pairs, while the copy and its
      // source are in the same state.
      ASSERT_TRUE(copy->SameValuesAs(a) && a.SameValuesAs(*copy)) << "object " << i << " in round " << round;
      for (int j = 0; j < kObjects; ++j) {
        const TModel &mi = models[size_t(i)], &mj = models[size_t(j)];
        // The model's equality leaves AutoInited out, so it is added here. EqualTo would accept
        // two objects that differ only in that flag, but SameValuesAs must not.
        const bool same = mi == mj && mi.AutoInited == mj.AutoInited;
        ASSERT_EQ(a.SameValuesAs(*objects[size_t(j)]), same)
            << "objects " << i << " and " << j << " in round " << round;
        equalPairs += same && i != j;
      }
    }
    for (int i = 0; i < kObjects; ++i) RandomOp(rng, *objects[size_t(i)], models[size_t(i)]);
  }
  EXPECT_GT(equalPairs, 0);
}

// ---------------------------------------------------------------------------
// Paragraph attributes
// ---------------------------------------------------------------------------

TEST(ParagraphAttributes, DefaultsAndTheirFlags) {
  TaeParagraphAttributes p;
  EXPECT_EQ(p.Alignment(), aepaCenter);
  EXPECT_EQ(p.ListLevel(), 0);
  EXPECT_EQ(p.ListBulletType(), lbtNone);
  EXPECT_EQ(p.BulletText(), u"\u25CF");
  EXPECT_EQ(p.BulletTextIndent(), 20);
  EXPECT_EQ(p.Margins().Left + p.Margins().Top + p.Margins().Right + p.Margins().Bottom, 0);
  EXPECT_TRUE(p.ZeroWidthBullet());
  EXPECT_FALSE(p.HiddenWYSIWYG());

  p.SetBulletTextIndent(40);
  EXPECT_EQ(p.BulletTextIndent(), 40);
  EXPECT_FALSE(p.UsingDefaultBulletTextIndent());
  p.SetBulletTextIndentDefault();
  EXPECT_EQ(p.BulletTextIndent(), 20);
  EXPECT_TRUE(p.UsingDefaultBulletTextIndent());

  // ListItemStyle reads an indent of 0, so AssignAsDefaults gives a default indent of 0.
  p.SetBulletTextIndent(40);
  p.SetListBulletType(lbtNumberParen);
  // The paragraph's own indent is 40 at this point, yet the style record carries 0. Only the
  // bullet type and text come through.
  EXPECT_EQ(p.ListItemStyle(), (TaeListItemStyle{lbtNumberParen, 0, u"\u25CF"}));
  TaeParagraphAttributes q;
  q.AssignAsDefaults(p);
  EXPECT_EQ(q.DefaultBulletTextIndent(), 0);
  EXPECT_EQ(q.ListBulletType(), lbtNumberParen);
}

TEST(ParagraphAttributes, AutoSizeScalesMarginsAndIndent) {
  TaeParagraphAttributes p;
  float f = 7, b = 8;
  int32_t s = 9;
  EXPECT_FALSE(p.AutoSizeFactorExists(f, b, s));
  // With no factor set the call returns false and must leave the three arguments alone, so callers
  // can put their fallback values in beforehand.
  EXPECT_EQ(std::make_tuple(f, b, s), std::make_tuple(7.0f, 8.0f, 9));

  p.SetAutoSizeFactor(0.5f, 40, 2);
  EXPECT_TRUE(p.AutoSizeFactorExists(f, b, s));
  EXPECT_EQ(std::make_tuple(f, b, s), std::make_tuple(0.5f, 40.0f, 2));
  p.SetMarginLeft(10);
  // The setter takes the effective margin and stores it divided by the factor: 10 / 0.5 = 20. The
  // getter multiplies again and returns 10.
  EXPECT_EQ(p.MarginLeftRaw(), 20);
  EXPECT_EQ(p.MarginLeft(), 10);
  EXPECT_EQ(p.BulletTextIndent(), 20);               // the default is read as stored
  EXPECT_EQ(p.DefaultBulletTextIndentScaled(), 10);  // scale 1 × factor 0.5
  p.SetScaleFactor(2);
  // 20 stored, times 0.5, times the scale 2 gives 20. The right margin is 0, so the horizontal
  // total below is the same.
  EXPECT_EQ(p.MarginLeftScaled(), 20);
  EXPECT_EQ(p.TotalHorzMarginScaled(), 20);
  p.SetBulletTextIndent(30);  // stored ÷ 0.5
  EXPECT_EQ(p.BulletTextIndent(), 30);
  // The indent is stored as 30 / 0.5 = 60. Read back it is 30, and the scale of 2 makes 60 of it.
  EXPECT_EQ(p.BulletTextIndentScaled(), 60);
  p.ClearAutoSizeFactor();
  // Clearing the factor does not convert stored values, so the margin now reads as the 20 that was
  // stored.
  EXPECT_EQ(p.MarginLeft(), 20);
  EXPECT_EQ(p.AutoSizeBaseLine(), 40);  // kept
}

TEST(ParagraphAttributes, SetAllDefaultsRetainFlags) {
  // Every call gives a new paragraph in which all the attributes checked below are explicit, so a
  // set flag afterwards can only come from SetAllDefaults.
  auto styled = [] {
    auto p = std::make_unique<TaeParagraphAttributes>();
    p->SetHiddenWYSIWYG(true);
    p->SetAlignment(aepaRight);
    p->SetMarginTop(5);
    p->SetListBulletType(lbtBullet);
    p->SetBulletText(u"-");
    p->SetBulletTextIndent(7);
    return p;
  };
  struct TCase {
    // RetainOutline keeps the hidden state and RetainList keeps the bullet settings. The level is
    // kept with the list, or with the outline if it is -1; a level of 2 is dropped when only the
    // outline is retained.
    bool RetainOutline, RetainList;
    int32_t Level;
    bool KeepsHidden, KeepsList, KeepsLevel;
  };
  const std::vector<TCase> cases = {
      {false, false, 2, false, false, false}, {true, false, 2, true, false, false},
      {true, false, -1, true, false, true},   {false, false, -1, false, false, false},
      {false, true, 2, false, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.RetainOutline << c.RetainList << c.Level);
    auto p = styled();
    p->SetListLevel(c.Level);
    p->SetAllDefaults(c.RetainOutline, c.RetainList);
    // Alignment and margins go back to their defaults in every combination.
    EXPECT_TRUE(p->UsingDefaultAlignment());
    EXPECT_TRUE(p->UsingDefaultMarginTop());
    EXPECT_EQ(!p->UsingDefaultHiddenWYSIWYG(), c.KeepsHidden);
    EXPECT_EQ(!p->UsingDefaultListBulletType() && !p->UsingDefaultBulletText() && !p->UsingDefaultBulletTextIndent(),
              c.KeepsList);
    EXPECT_EQ(!p->UsingDefaultListLevel(), c.KeepsLevel);
  }
}

TEST(ParagraphAttributes, ListStateHashZeroWidthBulletAndEquality) {
  auto hash = [](const TaeParagraphAttributes& P) {
    // UpdateFNVHash continues from the value it is given, so the starting value has to be supplied
    // here.
    uint32_t h = 0x811C9DC5u;
    P.UpdateFNVHash(h);
    return h;
  };
  TaeParagraphAttributes a, b;
  a.SetAlignment(aepaLeft);  // alignment, margins and identities do not enter
  a.SetMarginLeft(3);
  a.SetUID(u"x");
  EXPECT_EQ(hash(a), hash(b));
  // The list hash covers only what affects lists. An equal hash therefore does not mean equal
  // paragraphs.
  EXPECT_FALSE(a.EqualTo(b));
  b.SetBulletText(u"\u25CF");  // same text, but the flag differs
  EXPECT_NE(hash(a), hash(b));
  a.SetBulletText(u"\u25CF");
  EXPECT_EQ(hash(a), hash(b));
  a.SetBulletText(u"*");
  EXPECT_NE(hash(a), hash(b));

  // The empty bullet text feeds the marker.
  TaeParagraphAttributes e;
  e.SetBulletText(u"");
  e.SetDefaultBulletText(u"");
  TFnv f;
  // The order is defaults first, then the four flags, then the stored values. The false flag
  // belongs to the bullet text, the only list value made explicit here.
  f.Value(int32_t(0));
  f.Value(uint8_t(lbtNone));
  f.Text(u"");
  f.Value(int32_t(20));
  for (bool flag : {true, true, false, true}) f.Value(uint8_t(flag));
  f.Value(int32_t(0));
  f.Value(uint8_t(lbtNone));
  f.Text(u"");
  // The stored indent is 0 because none was set, while the default indent fed above is 20.
  f.Value(int32_t(0));
  f.Value(1.0f);
  EXPECT_EQ(hash(e), f.H);

  TaeParagraphAttributes z;
  z.SetListBulletType(lbtNumberPeriod);
  EXPECT_FALSE(z.ZeroWidthBullet());
  z.SetBulletText(u"");
  EXPECT_TRUE(z.ZeroWidthBullet());  // a numbered item with an empty bullet text
  // The text is filled again, so the next check depends on the level alone. Restoring the level
  // below does the same for the hidden state.
  z.SetBulletText(u"x");
  z.SetListLevel(-1);
  EXPECT_TRUE(z.ZeroWidthBullet());
  z.SetListLevel(0);
  z.SetHiddenWYSIWYG(true);
  EXPECT_TRUE(z.ZeroWidthBullet());

  std::unique_ptr<TaeParagraphAttributes> c = z.Clone();
  EXPECT_TRUE(c->EqualTo(z));
  c->SetRev(1);
  EXPECT_FALSE(c->EqualTo(z));
}

TEST(ParagraphAttributes, SelectionSummary) {
  TaeParagraphAttributes p1, p2, summary;
  p2.SetAlignment(aepaLeft);
  p2.SetListIndexOverride(3);
  summary.ResetUpdatedFromSelection();
  p1.UpdateSelectionAttributes(summary);
  p1.UpdateSelectionAttributes(summary);
  // Two equal paragraphs leave nothing marked; only a differing one adds to the set.
  EXPECT_TRUE(summary.IndeterminateAttributes().Empty());
  p2.UpdateSelectionAttributes(summary);
  EXPECT_EQ(summary.IndeterminateAttributes(),
            (TaeIndeterminateParaAttributes{iaAlignment, iaParagraphListIndexOverride}));
  EXPECT_EQ(summary.Alignment(), aepaLeft);
}

// ---------------------------------------------------------------------------
// Attribute runs
// ---------------------------------------------------------------------------

// Runs at the given offsets, each with attributes of its own (Tag = its index).
std::unique_ptr<TaeTextRunAttributeList> Runs(const std::vector<int32_t>& Offsets) {
  // The differing tags keep neighbouring runs from being identical and let the tests recognise
  // each run after an edit. Offsets count from 1.
  auto l = std::make_unique<TaeTextRunAttributeList>();
  for (size_t i = 0; i < Offsets.size(); ++i) {
    TA a;
    a.SetTag(int32_t(i));
    l->AddRunToEnd(Offsets[i], &a);
  }
  return l;
}

std::vector<int32_t> Offsets(const TaeTextRunAttributeList& L) {
  std::vector<int32_t> r;
  for (int32_t i = 0; i < L.RunCount(); ++i) r.push_back(L.GetRunOffset(i));
  return r;
}

std::vector<int32_t> Tags(const TaeTextRunAttributeList& L) {
  std::vector<int32_t> r;
  for (int32_t i = 0; i < L.RunCount(); ++i) r.push_back(L.GetRunAttributes(i)->Tag());
  return r;
}

TEST(AttributeRuns, LookupByOffset) {
  auto l = Runs({1, 5, 9});
  // The answer is the last run that starts at or before the offset. Offset 4 still belongs to the
  // run at 1, and 500 to the final run. 0 gives the first run, while -4 gives -1.
  const std::vector<std::pair<int32_t, int32_t>> cases = {{0, 0}, {1, 0},  {4, 0},   {5, 1},  {8, 1},
                                                          {9, 2}, {10, 2}, {500, 2}, {-4, -1}};
  for (const auto& [offset, index] : cases) EXPECT_EQ(l->GetRunIndexAtOffset(offset), index) << offset;
  EXPECT_EQ(l->GetAttributesAtOffset(6)->Tag(), 1);
  TaeTextRunAttributeList empty;
  EXPECT_EQ(empty.GetRunIndexAtOffset(3), -1);
  // Looking up a run by offset in an empty list gives null, whereas asking for the last run or for
  // an index out of range throws.
  EXPECT_EQ(empty.GetRunAtOffset(3), nullptr);
  EXPECT_THROW(empty.GetLastRun(), EArgumentOutOfRangeException);
  EXPECT_THROW(l->GetRunPtr(3), EArgumentOutOfRangeException);
  EXPECT_THROW(l->GetRunOffset(-1), EArgumentOutOfRangeException);
  int32_t mn = 100, mx = 0;
  EXPECT_THROW(empty.GetFontSizeIntMinMax(mn, mx), EArgumentOutOfRangeException);
}

TEST(AttributeRuns, InsertAndDelete) {
  struct TCase {
    const char* Name;
    std::vector<int32_t> Before;
    std::function<void(TaeTextRunAttributeList&)> Op;
    // Offsets alone could not tell which run was removed: deleting the first or the middle run
    // leaves {1, 5} both times, with different tags.
    std::vector<int32_t> After, TagsAfter;
  };
  // An insertion at a run's start moves that run and extends the one before it, except for the run
  // at 1, which stays. Delete takes position, count and the length left; the last two add up to 12
  // in each row. Deleting 3 to 6 from {1, 5, 9} leaves the middle run with 7 and 8, so it starts
  // at 3 and the next at 5.
  const std::vector<TCase> cases = {
      {"insert 3 at 5", {1, 5, 9}, [](auto& l) { l.Insert(5, 3); }, {1, 8, 12}, {0, 1, 2}},
      {"insert 3 at 6", {1, 5, 9}, [](auto& l) { l.Insert(6, 3); }, {1, 5, 12}, {0, 1, 2}},
      {"insert into one run", {1}, [](auto& l) { l.Insert(1, 3); }, {1}, {0}},
      {"delete 4 at 3", {1, 5, 9}, [](auto& l) { l.Delete(3, 4, 8); }, {1, 3, 5}, {0, 1, 2}},
      {"delete a middle run", {1, 5, 9}, [](auto& l) { l.Delete(5, 4, 8); }, {1, 5}, {0, 2}},
      {"delete inside the last run", {1, 5, 9}, [](auto& l) { l.Delete(10, 2, 10); }, {1, 5, 9}, {0, 1, 2}},
      {"delete the first run", {1, 5, 9}, [](auto& l) { l.Delete(1, 4, 8); }, {1, 5}, {1, 2}},
      {"delete across one whole run", {1, 3, 5, 9}, [](auto& l) { l.Delete(2, 6, 6); }, {1, 2, 3}, {0, 2, 3}},
      {"delete across two whole runs", {1, 3, 5, 7, 9}, [](auto& l) { l.Delete(2, 6, 6); }, {1, 2, 3}, {0, 3, 4}},
      {"delete to the end", {1, 5, 9}, [](auto& l) { l.Delete(4, 9, 3); }, {1}, {0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto l = Runs(c.Before);
    c.Op(*l);
    EXPECT_EQ(Offsets(*l), c.After);
    EXPECT_EQ(Tags(*l), c.TagsAfter);
  }
}

TEST(AttributeRuns, SplitCombineExtractAndAppend) {
  auto l = Runs({1, 5, 9});
  l->Split(5);
  // Splitting where a run already starts adds nothing, so no empty run appears.
  EXPECT_EQ(Offsets(*l), (std::vector<int32_t>{1, 5, 9}));
  l->Split(7);
  l->Split(2);
  EXPECT_EQ(Offsets(*l), (std::vector<int32_t>{1, 2, 5, 7, 9}));
  l->CombineIdenticalAttribRuns();
  // The split halves carry equal attributes, tag included, so combining them undoes both splits.
  EXPECT_EQ(Offsets(*l), (std::vector<int32_t>{1, 5, 9}));
  EXPECT_EQ(Tags(*l), (std::vector<int32_t>{0, 1, 2}));

  auto right = l->ExtractRight(1);
  EXPECT_EQ(Offsets(*l), (std::vector<int32_t>{1}));
  // The extracted runs started at 5 and 9. They are shifted by 4 so that the new list begins at 1
  // again.
  EXPECT_EQ(Offsets(*right), (std::vector<int32_t>{1, 5}));
  EXPECT_EQ(Tags(*right), (std::vector<int32_t>{1, 2}));
  EXPECT_THROW(l->ExtractRight(4), EArgumentOutOfRangeException);

  // Appending a run list after 4 characters: an empty last run at 5 is replaced.
  l->AddRunToEnd(5, nullptr);
  // Identity fields are set on the first run to be appended, to show which of them travel with it.
  right->GetRunPtr(0)->ImmutableType = itTagText;
  right->GetRunPtr(0)->ImmutableGUID = u"{G}";
  right->GetRunPtr(0)->WYSIWYGHidden = true;
  l->AppendRunList(4, *right);
  // The appended offsets 1 and 5 are moved by 4 to 5 and 9. The empty run added at 5 must not
  // remain, or there would be two runs at the same offset.
  EXPECT_EQ(Offsets(*l), (std::vector<int32_t>{1, 5, 9}));
  EXPECT_EQ(l->GetRunPtr(1)->ImmutableType, itTagText);
  EXPECT_EQ(l->GetRunPtr(1)->ImmutableGUID, u"{G}");
  EXPECT_FALSE(l->GetRunPtr(1)->WYSIWYGHidden);  // the hidden flag is not copied

  // AddRunToEnd at the last run's start reuses it and keeps its identity.
  TA bold;
  bold.SetBoldOn();
  PaeTextRunAttributes reused = l->AddRunToEnd(9, &bold);
  // A run already starts at 9, so its attributes are replaced instead of a second run being added
  // there.
  EXPECT_EQ(l->RunCount(), 3);
  EXPECT_TRUE(reused->Attributes->EqualTo(bold));
}

TEST(AttributeRuns, MergingComparesOnlyTheGUIDAndTheAttributes) {
  auto l = Runs({1, 3, 5, 7});
  // Equal tags make the attributes identical, so only the GUIDs can keep these runs apart.
  for (int32_t i = 0; i < 4; ++i) l->GetRunAttributes(i)->SetTag(0);
  l->GetRunPtr(1)->TagGUID = u"{T}";  // differs only in its tag GUID: merges
  l->GetRunPtr(2)->ImmutableGUID = u"{A}";
  l->GetRunPtr(2)->ImmutableType = itTagText;
  l->GetRunPtr(3)->ImmutableGUID = u"{B}";  // another span: never merges with {A}
  l->GetRunPtr(3)->ImmutableType = itTagText;
  l->CombineIdenticalAttribRuns();
  // The run at 3 joins the one at 1. The runs at 5 and 7 stay separate, since each has its own
  // GUID.
  EXPECT_EQ(Offsets(*l), (std::vector<int32_t>{1, 5, 7}));
  EXPECT_EQ(l->GetRunPtr(0)->ImmutableGUID, u"{00000000-0000-0000-0000-000000000000}");
}

TEST(AttributeRuns, BulkOperationsAndQueries) {
  auto l = Runs({1, 5, 9});
  l->GetRunAttributes(0)->SetMisspelled(2);
  l->GetRunAttributes(1)->SetMisspelled(-2);
  // The result tells whether an index was removed. Ignored spelling, -2, is a choice and not a
  // finding, so it stays, and a second call has nothing left to do.
  EXPECT_TRUE(l->ClearMisspellings());
  EXPECT_EQ(l->GetRunAttributes(0)->Misspelled(), -1);
  EXPECT_EQ(l->GetRunAttributes(1)->Misspelled(), -2);
  EXPECT_FALSE(l->ClearMisspellings());

  l->GetRunAttributes(1)->SetSize(30);
  l->GetRunAttributes(2)->SetScaleFactor(2);
  int32_t mn = 1000, mx = 0;
  l->GetFontSizeIntMinMax(mn, mx);
  // The integer sizes are scaled: 20, 30 and 20 * 2 = 40. The maximum real size below ignores the
  // scale and is therefore 30.
  EXPECT_EQ(std::make_pair(mn, mx), std::make_pair(20, 40));
  EXPECT_EQ(l->GetMaxRealFontSize(), 30);

  // Base lines: every run explicit with the same base size, none at its default.
  auto b = Runs({1, 5});
  b->SetFontSize(24);
  float size = 0;
  int32_t style = 0;
  EXPECT_TRUE(b->CanReAutoSize(size, style));
  EXPECT_EQ(size, 24);
  // The size is compared with a tolerance, so a small float error still finds the base line, while
  // 25 does not match.
  EXPECT_TRUE(b->FontSizeBaseLineExists(24.00001f, 0));
  EXPECT_FALSE(b->FontSizeBaseLineExists(25, 0));
  b->GetRunAttributes(1)->SetSize(30);
  size = 0;
  // The runs now hold 24 and 30, so there is no single base size left to start from again.
  EXPECT_FALSE(b->CanReAutoSize(size, style));
  float base = 0, factor = 0;
  EXPECT_TRUE(b->GetFontSizeBaseLine(0, base, factor));
  EXPECT_EQ(base, 30);
  // The factor is what brings the base size 30 down to the default size of 20.
  EXPECT_FLOAT_EQ(factor, 20.0f / 30);
  b->GetRunAttributes(0)->SetSizeDefault();
  EXPECT_FALSE(b->GetFontSizeBaseLine(0, base, factor));
  // The base is written even when the result is false, so callers must look at the return value
  // first.
  EXPECT_EQ(base, 20);

  // The run hash: offset, type, GUIDs, hidden flag and the attributes hash.
  PaeTextRunAttributes r = l->GetRunPtr(0);
  // The attributes enter as their finished 4-byte hash and not field by field. The empty tag GUID
  // feeds the marker, so it still changes the result.
  TFnv f;
  f.Value(int32_t(1));
  f.Value(uint8_t(itNone));
  f.Text(u"{00000000-0000-0000-0000-000000000000}");
  f.Text(u"");
  f.Value(uint8_t(0));
  f.Value(r->Attributes->AttributesHash());
  uint32_t h = 0x811C9DC5u;
  r->UpdateFNVHash(h);
  EXPECT_EQ(h, f.H);

  EXPECT_EQ(MakeGUIDString(false), u"{00000000-0000-0000-0000-000000000000}");
  const String g = MakeGUIDString(true);
  // 32 hexadecimal digits, four hyphens and two braces make 38 characters.
  EXPECT_EQ(g.size(), 38u);
  EXPECT_NE(g, MakeGUIDString(true));
}

}  // namespace
