#include "KV.JSONUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(KvJSONUtils, OnlyAnObjectParses) {
  for (const char16_t* Text : {u"", u"[1, 2]", u"\"text\"", u"42", u"{\"a\": ", u"null", u"{} trailing"})
    EXPECT_EQ(TkvJSONObject::Parse(Text), nullptr) << UTF16ToUTF8(Text);
  EXPECT_NE(TkvJSONObject::Parse(u" {\"a\": 1} "), nullptr);
}

TEST(KvJSONUtils, ReadStringTakesStringsAndTheTextOfObjects) {
  auto J = TkvJSONObject::Parse(
      u"{\"type\": \"colorpicker\", \"color\": \"#FF8000\", \"n\": 12, \"b\": true, \"o\": {\"x\": [1, \"\u00fc\"]},"
      u" \"a\": [1], \"nul\": null, \"u\": \"\u00fc\u20ac\"}");
  ASSERT_NE(J, nullptr);
  struct Case {
    const char16_t* Name;
    const char16_t* Expected;
  };
  const Case Cases[] = {
      {u"type", u"colorpicker"},
      {u"color", u"#FF8000"},
      {u"Type", u""} /* names match exactly */,
      {u"n", u""},
      {u"b", u""},
      {u"o", u"{\"x\":[1,\"\u00fc\"]}"},
      {u"a", u""},
      {u"nul", u""},
      {u"missing", u""},
      {u"u", u"\u00fc\u20ac"},
  };
  for (const Case& C : Cases) EXPECT_EQ(JSONReadString(*J, C.Name), C.Expected) << UTF16ToUTF8(C.Name);
}

TEST(KvJSONUtils, ReadBooleanTakesBooleansAndTheLowestByteOfNumbers) {
  auto J = TkvJSONObject::Parse(
      u"{\"t\": true, \"f\": false, \"one\": 1, \"zero\": 0, \"b256\": 256, \"b257\": 257, \"neg\": -1,"
      u" \"neg256\": -256, \"big\": 18446744073709551615, \"frac\": 1.9, \"frac256\": 256.5, \"huge\": 1e300,"
      u" \"s\": \"true\", \"nul\": null, \"o\": {}}");
  ASSERT_NE(J, nullptr);
  struct Case {
    const char16_t* Name;
    bool Expected;
  };
  const Case Cases[] = {
      {u"t", true},   {u"f", false},      {u"one", true}, {u"zero", false},    {u"b256", false},    {u"b257", true},
      {u"neg", true}, {u"neg256", false}, {u"big", true}, {u"frac", true},     {u"frac256", false}, {u"huge", false},
      {u"s", false},  {u"nul", false},    {u"o", false},  {u"missing", false},
  };
  for (const Case& C : Cases) EXPECT_EQ(JSONReadBoolean(*J, C.Name), C.Expected) << UTF16ToUTF8(C.Name);
}

}  // namespace
