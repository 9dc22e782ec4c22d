/*
 * Checks Variant through tables: a row holds a value and the result expected of it, and a loop
 * runs the rows and names the failing one. The tables cover type codes, conversions, the messages
 * of failed casts and equality. Checks that do not fit a table's columns follow its loop. Null and
 * empty are kept apart throughout: empty converts like a zero or an empty text, while converting
 * null with the As methods raises.
 */
#include "System.Variants.h"

#include "TestFixtures.h"

#include <gtest/gtest.h>

#include <optional>

#include "System.DateUtils.h"
#include "System.SysUtils.h"

namespace {

// Number texts depend on the process's format settings: pin "." for these tests.
class VariantTest : public lmrtest::InvariantFormatSettingsTest {};

TEST_F(VariantTest, TypeCodesOfEachConstruction) {
  // Declared before the table because the by-reference row keeps its address, so it has to outlive
  // that row.
  Variant Target(int32_t(7));
  struct Case {
    Variant V;
    TVarType Type;
    const char16_t* Name;
  };
  // A literal and a String both give varUString. The older text types varOleStr and varString are
  // reached here through named factories.
  const Case Cases[] = {
      {Variant(), varEmpty, u"Empty"},
      {Null(), varNull, u"Null"},
      {Variant(int16_t(1)), varSmallint, u"Smallint"},
      {Variant(int32_t(1)), varInteger, u"Integer"},
      {Variant(1.0f), varSingle, u"Single"},
      {Variant(1.0), varDouble, u"Double"},
      {Variant(Currency::FromScaled(1)), varCurrency, u"Currency"},
      {VarFromDateTime(45000.0), varDate, u"Date"},
      {Variant::FromOleStr(u"x"), varOleStr, u"OleStr"},
      {Variant(true), varBoolean, u"Boolean"},
      {Variant(int8_t(1)), varShortInt, u"ShortInt"},
      {Variant(uint8_t(1)), varByte, u"Byte"},
      {Variant(uint16_t(1)), varWord, u"Word"},
      {Variant(uint32_t(1)), varLongWord, u"Cardinal"},
      {Variant(int64_t(1)), varInt64, u"Int64"},
      {Variant(uint64_t(1)), varUInt64, u"UInt64"},
      {Variant::FromAnsiString(u"x"), varString, u"String"},
      {Variant(u"x"), varUString, u"UnicodeString"},
      {Variant(String(u"x")), varUString, u"UnicodeString"},
      {Variant::MakeAny(), varAny, u"Any"},
      {Variant::MakeByRef(&Target), varVariant | varByRef, u"ByRef Variant"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(VarType(C.V), C.Type) << UTF16ToUTF8(C.Name);
    // The by-reference row checks a composed name: the varByRef flag adds "ByRef " before the name
    // of the base type.
    EXPECT_EQ(VarTypeAsText(VarType(C.V)), C.Name);
  }
  // A code without a name is written as "$" and four hex digits.
  EXPECT_EQ(VarTypeAsText(0x0FFF), u"$0FFF");
  EXPECT_EQ(VarTypeAsText(varArray | varInteger), u"Array Integer");
  EXPECT_TRUE(VarIsNull(Null()));
  EXPECT_TRUE(VarIsEmpty(Unassigned()));
  EXPECT_TRUE(VarIsClear(Variant()));
  EXPECT_FALSE(VarIsNull(Variant()));
  // The type decides, not the content, so an empty OleStr still counts as text.
  EXPECT_TRUE(VarIsStr(Variant::FromOleStr(u"")));
  EXPECT_TRUE(VarIsOrdinal(Variant(true)));
  // Currency counts as a float although it is built from a scaled integer: FromScaled(5) is
  // 0.0005.
  EXPECT_TRUE(VarIsFloat(Variant(Currency::FromScaled(5))));
  EXPECT_TRUE(VarIsNumeric(Variant(uint64_t(3))));
  // Text that would convert to a number is still not numeric.
  EXPECT_FALSE(VarIsNumeric(Variant(u"3")));
}

// "!" in a text column, or nullopt in a number column: the conversion raises.
struct ConvCase {
  const char* Label;
  Variant V;
  // The result of AsInteger. It is optional so that an expected 0 differs from an expected
  // exception.
  std::optional<int32_t> Int;
  std::optional<int64_t> Int64;
  std::optional<double> Dbl;
  std::optional<bool> Bool;
  String Str;
};

TEST_F(VariantTest, ConversionTable) {
  const std::nullopt_t X = std::nullopt;
  // 4000000000 does not fit 32 signed bits and wraps: 4000000000 - 4294967296 = -294967296. The
  // same overflow from text raises instead, as "text big" shows. Ties round to the even neighbour:
  // 2.5 gives 2, 3.5 gives 4, -13.5 gives -14. True is -1 as a number. The single 0.1 is widened
  // to double before it is written, so its text shows the digits of the nearest single.
  const ConvCase Cases[] = {
      {"empty", Variant(), 0, 0, 0.0, false, u""},
      {"null", Null(), X, X, X, X, u"!"},
      {"int", Variant(int32_t(42)), 42, 42, 42.0, true, u"42"},
      {"smallint", Variant(int16_t(-5)), -5, -5, -5.0, true, u"-5"},
      {"zero", Variant(int32_t(0)), 0, 0, 0.0, false, u"0"},
      {"cardinal", Variant(uint32_t(4000000000u)), -294967296, 4000000000, 4e9, true, u"4000000000"},
      {"uint64 max", Variant(UINT64_MAX), -1, -1, 18446744073709551615.0, true, u"18446744073709551615"},
      {"double tie", Variant(2.5), 2, 2, 2.5, true, u"2.5"},
      {"double tie odd", Variant(3.5), 4, 4, 3.5, true, u"3.5"},
      {"double -0.5", Variant(-0.5), 0, 0, -0.5, true, u"-0.5"},
      {"single", Variant(0.1f), 0, 0, double(0.1f), true, u"0.100000001490116"},
      {"currency tie", Variant(Currency::FromScaled(125000)), 12, 12, 12.5, true, u"12.5"},
      {"currency -13.5", Variant(Currency::FromScaled(-135000)), -14, -14, -13.5, true, u"-13.5"},
      {"date", VarFromDateTime(45000.5), 45000, 45000, 45000.5, true, u""},
      {"true", Variant(true), -1, -1, -1.0, true, u"True"},
      {"false", Variant(false), 0, 0, 0.0, false, u"False"},
      {"text int", Variant(u"123"), 123, 123, 123.0, true, u"123"},
      {"text float", Variant(u"2.5"), 2, 2, 2.5, true, u"2.5"},
      {"text true", Variant(u"true"), -1, -1, -1.0, true, u"true"},
      {"text big", Variant(u"99999999999"), X, 99999999999, 99999999999.0, true, u"99999999999"},
      {"text word", Variant(u"abc"), X, X, X, X, u"abc"},
      {"text empty", Variant(u""), X, X, X, X, u""},
      {"any", Variant::MakeAny(), X, X, X, X, u"!"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Label);
    if (C.Int)
      EXPECT_EQ(C.V.AsInteger(), *C.Int);
    else
      EXPECT_THROW(C.V.AsInteger(), EVariantTypeCastError);
    if (C.Int64)
      EXPECT_EQ(C.V.AsInt64(), *C.Int64);
    else
      EXPECT_THROW(C.V.AsInt64(), EVariantTypeCastError);
    if (C.Dbl)
      EXPECT_DOUBLE_EQ(C.V.AsDouble(), *C.Dbl);
    else
      EXPECT_THROW(C.V.AsDouble(), EVariantTypeCastError);
    // This asks whether a result is expected, not what it is: a row expecting false still goes to
    // the comparison.
    if (C.Bool)
      EXPECT_EQ(C.V.AsBoolean(), *C.Bool);
    else
      EXPECT_THROW(C.V.AsBoolean(), EVariantTypeCastError);
    if (C.Str == u"!") {
      EXPECT_THROW(C.V.AsString(), EVariantTypeCastError);
    } else if (VarType(C.V) != varDate) {
      // The date row is left out because its text depends on the date formats. Its empty Str is
      // only a filler, and DateTextIsTheDateTimeText checks the text.
      EXPECT_EQ(C.V.AsString(), C.Str);
    }
  }
  // The table reads this value as -1 through the signed conversions. AsUInt64 keeps it whole, from
  // a number and from text.
  EXPECT_EQ(Variant(UINT64_MAX).AsUInt64(), UINT64_MAX);
  EXPECT_EQ(Variant(u"18446744073709551615").AsUInt64(), UINT64_MAX);
  // Currency is stored in ten-thousandths, so 1.5 becomes 15000.
  EXPECT_EQ(Variant(1.5).AsCurrency(), Currency::FromScaled(15000));
  EXPECT_EQ(Variant(int32_t(3)).AsCurrency(), Currency::FromScaled(30000));
}

TEST_F(VariantTest, CastErrorsUseTheClassLibrarysText) {
  struct Case {
    Variant V;
    // Selects the conversion in the switch below and has to agree with the target type named in
    // Message.
    int Target;
    String Message;
  };
  const Case Cases[] = {
      {Null(), 0, u"Could not convert variant of type (Null) into type (Integer)"},
      {Variant(u"abc"), 1, u"Could not convert variant of type (UnicodeString) into type (Double)"},
      {Variant::FromOleStr(u"maybe"), 2, u"Could not convert variant of type (OleStr) into type (Boolean)"},
      {Variant::MakeAny(), 3, u"Could not convert variant of type (Any) into type (UnicodeString)"},
      {Null(), 4, u"Could not convert variant of type (Null) into type (Int64)"},
  };
  for (const auto& C : Cases) {
    // A try block instead of EXPECT_THROW, because the text of the exception is checked as well as
    // its type.
    try {
      switch (C.Target) {
        case 0: C.V.AsInteger(); break;
        case 1: C.V.AsDouble(); break;
        case 2: C.V.AsBoolean(); break;
        case 3: C.V.AsString(); break;
        default: C.V.AsInt64(); break;
      }
      // Reached only when the conversion returned. ADD_FAILURE does not leave the loop, so the
      // remaining rows still run.
      ADD_FAILURE() << "no exception: " << UTF16ToUTF8(C.Message);
    } catch (const EVariantError& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }
}

TEST_F(VariantTest, EqualityFollowsDelphisRules) {
  struct Case {
    const char* Label;
    Variant L, R;
    bool Equal;
  };
  // Outlives the table, whose "by ref" row points to it.
  Variant Seven(int32_t(7));
  // Null equals null but neither empty nor zero. Empty takes the zero value of the other side's
  // type, so it equals 0, "" and false but not 1. Text meets a number as a number: "1.0" equals 1.
  // True is -1, so it equals -1 and not 1. UINT64_MAX and -1 share their bits and still differ.
  // The single 0.1, once widened, is not the double 0.1.
  const Case Cases[] = {
      {"null null", Null(), Null(), true},
      {"null empty", Null(), Unassigned(), false},
      {"null zero", Null(), Variant(int32_t(0)), false},
      {"empty empty", Unassigned(), Unassigned(), true},
      {"empty zero", Unassigned(), Variant(int32_t(0)), true},
      {"empty text", Unassigned(), Variant(u""), true},
      {"empty false", Variant(false), Unassigned(), true},
      {"empty one", Unassigned(), Variant(int32_t(1)), false},
      {"empty a", Unassigned(), Variant(u"a"), false},
      {"int double", Variant(int32_t(1)), Variant(1.0), true},
      {"int int64", Variant(int32_t(-1)), Variant(int64_t(-1)), true},
      {"byte word", Variant(uint8_t(200)), Variant(uint16_t(200)), true},
      {"uint64 max vs -1", Variant(UINT64_MAX), Variant(int64_t(-1)), false},
      {"uint64 int", Variant(uint64_t(5)), Variant(int32_t(5)), true},
      {"text text", Variant(u"abc"), Variant::FromOleStr(u"abc"), true},
      {"text case", Variant(u"abc"), Variant(u"ABC"), false},
      {"text number", Variant(u"1.0"), Variant(int32_t(1)), true},
      {"true -1", Variant(true), Variant(int32_t(-1)), true},
      {"true 1", Variant(true), Variant(int32_t(1)), false},
      {"true text", Variant(true), Variant(u"True"), true},
      {"false text 0", Variant(u"0"), Variant(false), true},
      {"currency double", Variant(Currency::FromScaled(15000)), Variant(1.5), true},
      {"currency currency", Variant(Currency::FromScaled(15001)), Variant(Currency::FromScaled(15000)), false},
      {"single double", Variant(0.1f), Variant(0.1), false},
      {"date double", VarFromDateTime(2.0), Variant(2.0), true},
      {"by ref", Variant::MakeByRef(&Seven), Variant(int64_t(7)), true},
      {"any any", Variant::MakeAny(), Variant::MakeAny(), false},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(C.L == C.R, C.Equal) << C.Label;
    // The result may not depend on which side is converted, so each row is also compared in
    // reverse.
    EXPECT_EQ(C.R == C.L, C.Equal) << C.Label << " (swapped)";
    EXPECT_EQ(C.L != C.R, !C.Equal) << C.Label;
  }
  // A string that is not a number cannot be compared with a number.
  EXPECT_THROW((void)(Variant(u"abc") == Variant(int32_t(1))), EVariantTypeCastError);
}

TEST_F(VariantTest, TextOfNullReferencesAndTypeChanges) {
  EXPECT_EQ(VarToStr(Null()), u"");
  // The function returns a reference to a shared setting, which VarToStr reads on its next call.
  // It is cleared below so that later tests get the empty text again.
  NullAsStringValue() = u"<null>";
  EXPECT_EQ(VarToStr(Null()), u"<null>");
  NullAsStringValue().clear();
  EXPECT_EQ(VarToStrDef(Null(), u"d"), u"d");
  // The default replaces empty as well as null. A zero is a value and keeps its own text.
  EXPECT_EQ(VarToStrDef(Unassigned(), u"d"), u"d");
  EXPECT_EQ(VarToStrDef(Variant(int32_t(0)), u"d"), u"0");
  Variant Target(u"psalm");
  // The reference holds the address, not a copy. After Target is assigned 2.5, Ref reads the new
  // value although its type changed from text to double.
  Variant Ref = Variant::MakeByRef(&Target);
  EXPECT_EQ(VarToStr(Ref), u"psalm");
  Target = Variant(2.5);
  EXPECT_EQ(VarToStr(Ref), u"2.5");

  Variant S = VarAsType(Variant(int32_t(12)), varOleStr);
  EXPECT_EQ(VarType(S), varOleStr);
  EXPECT_EQ(S.AsString(), u"12");
  Variant I = VarAsType(Variant(u"-3"), varSmallint);
  EXPECT_EQ(VarType(I), varSmallint);
  EXPECT_EQ(I.AsInteger(), -3);
  EXPECT_EQ(VarType(VarAsType(Variant(1.0), varBoolean)), varBoolean);
  // Conversion to varNull succeeds and drops the value, while null to varInteger raises.
  EXPECT_TRUE(VarIsNull(VarAsType(Variant(int32_t(1)), varNull)));
  EXPECT_THROW(VarAsType(Null(), varInteger), EVariantTypeCastError);
  EXPECT_THROW(VarAsType(Variant(int32_t(1)), varDispatch), EVariantTypeCastError);
  // A plain number is read as a count of days.
  EXPECT_DOUBLE_EQ(VarToDateTime(Variant(int32_t(3))), 3.0);
}

TEST_F(VariantTest, DateTextIsTheDateTimeText) {
  // The formats are set before any conversion, because the expected texts below are spelled with
  // them.
  FormatSettings().ShortDateFormat = u"yyyy-mm-dd";
  FormatSettings().DateSeparator = u'-';
  FormatSettings().LongTimeFormat = u"hh:nn:ss";
  EXPECT_EQ(VarToStr(VarFromDateTime(45000.0)), u"2023-03-15");  // midnight: the date only
  // The fraction is the part of the day: 0.75 * 24 = 18 hours.
  EXPECT_EQ(VarToStr(VarFromDateTime(45000.75)), u"2023-03-15 18:00:00");
  EXPECT_EQ(VarFromDateTime(45000.75).AsString(), DateTimeToStr(45000.75));
}

}  // namespace
