#include "OtlCommon.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

class IProbe : public virtual IInterface {
 public:
  virtual int32_t Answer() = 0;
};
class TProbe : public TInterfacedObject, public IProbe {
 public:
  int32_t Answer() override { return 42; }
};
class TPlainObject : public TObject {};

TEST(OmniValueTest, KindsAndConversions) {
  TPlainObject Obj;
  int Local = 0;
  struct TCase {
    const char* Name;
    TOmniValue V;
    TOmniValueDataType Kind;
    const char16_t* AsText;  // nullptr: AsString raises
  };
  const TCase Cases[] = {
      {"empty", TOmniValue(), ovtNull, u""},
      {"bool", TOmniValue(true), ovtBoolean, u"True"},
      {"int", TOmniValue(-12), ovtInteger, u"-12"},
      {"int64", TOmniValue(int64_t(1) << 40), ovtInteger, u"1099511627776"},
      {"uint16", TOmniValue(uint16_t(65535)), ovtInteger, u"65535"},
      {"double", TOmniValue(2.5), ovtDouble, u"2.5"},
      {"string", TOmniValue(u"Psalm 23"), ovtString, u"Psalm 23"},
      {"object", TOmniValue(&Obj), ovtObject, nullptr},
      {"pointer", TOmniValue(static_cast<void*>(&Local)), ovtPointer, nullptr},
      {"datetime", TOmniValue::FromDateTime(45000.5), ovtDateTime, nullptr},
      {"interface", TOmniValue(Ref<IProbe>(new TProbe)), ovtInterface, nullptr},
      {"record", TOmniValue::FromRecord(std::string("x")), ovtRecord, nullptr},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(C.V.DataType(), C.Kind);
    EXPECT_EQ(C.V.IsEmpty(), C.Kind == ovtNull);
    if (C.AsText)
      EXPECT_EQ(C.V.AsString(), C.AsText);
    else
      EXPECT_THROW(C.V.AsString(), Exception);
  }
  EXPECT_EQ(TOmniValue(int64_t(1) << 40).AsInt64(), int64_t(1) << 40);
  EXPECT_EQ(TOmniValue(true).AsInteger(), 1);
  EXPECT_TRUE(TOmniValue(5).AsBoolean());
  EXPECT_DOUBLE_EQ(TOmniValue(3).AsDouble(), 3.0);
  EXPECT_DOUBLE_EQ(TOmniValue::FromDateTime(45000.5).AsDateTime(), 45000.5);
  EXPECT_EQ(TOmniValue(&Obj).AsObject(), &Obj);
  EXPECT_EQ(TOmniValue(&Obj).AsObject<TPlainObject>(), &Obj);
  EXPECT_EQ(TOmniValue(&Obj).AsPointer(), static_cast<void*>(&Obj));
  EXPECT_EQ(TOmniValue().AsInterface(), nullptr);
  EXPECT_EQ(TOmniValue().AsInt64(), 0);
  EXPECT_EQ(TOmniValue(nullptr).DataType(), ovtNull);
  try {
    TOmniValue(u"12").AsInt64();
    FAIL() << "a string does not convert to int64";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), u"TOmniValue cannot be converted to int64");
  }
  EXPECT_THROW(TOmniValue(2.5).AsBoolean(), Exception);
  EXPECT_THROW(TOmniValue(1).AsObject(), Exception);
  EXPECT_THROW(TOmniValue(&Obj).AsInterface(), Exception);
}

TEST(OmniValueTest, InterfacesKeepTheirReferenceAndComeBackTyped) {
  Ref<IProbe> P(new TProbe);
  TProbe* Impl = dynamic_cast<TProbe*>(P.get());
  {
    TOmniValue V(P);
    TOmniValue Copy = V;
    EXPECT_EQ(Impl->RefCount(), 3);
    Ref<IProbe> Back = Copy.AsInterface<IProbe>();
    ASSERT_TRUE(Back);
    EXPECT_EQ(Back->Answer(), 42);
    EXPECT_EQ(V.AsInterface<TProbe>().get(), Impl);
    struct INot : public virtual IInterface {};
    EXPECT_FALSE(V.AsInterface<INot>());
  }
  EXPECT_EQ(Impl->RefCount(), 1);
}

TEST(OmniValueTest, RecordsAreTypedAndShared) {
  struct TPoint {
    int X, Y;
  };
  TOmniValue V = TOmniValue::FromRecord(TPoint{3, 4});
  TOmniValue Copy = V;
  EXPECT_TRUE(Copy.IsRecordOf<TPoint>());
  EXPECT_FALSE(Copy.IsRecordOf<int>());
  EXPECT_EQ(Copy.ToRecord<TPoint>().Y, 4);
  EXPECT_EQ(&Copy.ToRecord<TPoint>(), &V.ToRecord<TPoint>());
  EXPECT_THROW(Copy.ToRecord<int>(), Exception);
  std::function<int()> F = [] { return 9; };
  EXPECT_EQ(TOmniValue::FromRecord(F).ToRecord<std::function<int()>>()(), 9);
  V.Clear();
  EXPECT_TRUE(V.IsEmpty());
}

}  // namespace
