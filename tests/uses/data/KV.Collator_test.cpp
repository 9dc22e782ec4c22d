#include "KV.Collator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KV.ICU.h"

namespace {

std::vector<String> Sorted(std::vector<String> V, const Ref<IkvCollator>& C) {
  IComparer<String> cmp = C->GetComparer();
  std::stable_sort(V.begin(), V.end(), [&](const String& A, const String& B) { return cmp(A, B) < 0; });
  return V;
}

int32_t Utf8Compare(const Ref<IkvCollator>& C, const String& A, const String& B) {
  const std::string a = UTF16ToUTF8(A), b = UTF16ToUTF8(B);
  return C->CompareUTF8(static_cast<int32_t>(a.size()), a.data(), static_cast<int32_t>(b.size()), b.data());
}

TEST(Collator, EmptySidesInBothForms) {
  const Ref<IkvCollator> c = CreateICUComparer(u"", true);
  struct Case {
    String A, B;
    int32_t Expected;
  };
  for (const Case& t : std::vector<Case>{{u"", u"", 0}, {u"", u"a", -1}, {u"a", u"", 1}, {u"", u" ", -1}}) {
    SCOPED_TRACE(UTF16ToUTF8(t.A) + "|" + UTF16ToUTF8(t.B));
    EXPECT_EQ(c->Compare(t.A, t.B), t.Expected);
    EXPECT_EQ(Utf8Compare(c, t.A, t.B), t.Expected);
  }
  // Null pointers with zero lengths are empty runs too.
  EXPECT_EQ(c->CompareUTF16(0, nullptr, 0, nullptr), 0);
  EXPECT_EQ(c->CompareUTF8(0, nullptr, 1, "a"), -1);
}

TEST(Collator, NumericCollationComparesDigitRunsByValue) {
  const std::vector<String> items = {u"Psalm 10", u"Psalm 2", u"item 10", u"item 9", u"Psalm 100"};
  EXPECT_EQ(Sorted(items, CreateICUComparer(u"en", true)),
            (std::vector<String>{u"item 9", u"item 10", u"Psalm 2", u"Psalm 10", u"Psalm 100"}));
  EXPECT_EQ(Sorted(items, CreateICUComparer(u"en", false)),
            (std::vector<String>{u"item 10", u"item 9", u"Psalm 10", u"Psalm 100", u"Psalm 2"}));
}

TEST(Collator, LocaleOrderAndAgreementOfTheTwoForms) {
  const std::vector<String> words = {u"Zebra", u"\u00C5sa", u"Apa", u"\u00E4ngel", u"\u00F6l", u"Ostron"};
  const Ref<IkvCollator> sv = CreateICUComparer(u"sv_SE", true);
  const Ref<IkvCollator> root = CreateICUComparer(u"", true);
  EXPECT_EQ(Sorted(words, sv),
            (std::vector<String>{u"Apa", u"Ostron", u"Zebra", u"\u00C5sa", u"\u00E4ngel", u"\u00F6l"}));
  EXPECT_EQ(Sorted(words, root),
            (std::vector<String>{u"\u00E4ngel", u"Apa", u"\u00C5sa", u"\u00F6l", u"Ostron", u"Zebra"}));
  // German phone-book order reads "ü" as "ue".
  const Ref<IkvCollator> de = CreateICUComparer(u"de", true);
  const Ref<IkvCollator> phone = CreateICUComparer(u"de_DE@collation=phonebook", true);
  EXPECT_EQ(de->Compare(u"M\u00FCll", u"Muff"), 1);
  EXPECT_EQ(phone->Compare(u"M\u00FCll", u"Muff"), -1);
  // Case differences are not ignored at the default strength, but they rank after letters.
  EXPECT_EQ(sv->Compare(u"abc", u"ABD"), -1);
  for (const Ref<IkvCollator>& c : {sv, root, phone})
    for (const String& a : words)
      for (const String& b : words) EXPECT_EQ(c->Compare(a, b), Utf8Compare(c, a, b));
}

TEST(Collator, LocaleIdsAndDisplayNames) {
  EXPECT_EQ(CreateICUComparer(u"sv_SE", true)->GetICULocaleID(), u"sv");
  EXPECT_EQ(CreateICUComparer(u"", true)->GetICULocaleID(), u"");  // an empty id has no valid locale
  EXPECT_EQ(GetCollationValidLocale(u"en_US"), u"en_US");
  EXPECT_EQ(GetCollationActualLocale(u"en_US"), u"root");
  EXPECT_EQ(GetCollationActualLocale(u"sr_Latn_RS"), u"sr_Latn");
  EXPECT_EQ(GetCollationValidLocale(u""), u"");
  EXPECT_EQ(GetCollationValidLocale(String(300, u'a')), u"");  // ICU refuses it: empty, no exception

  std::string display;
  int32_t status = 0;
  ASSERT_TRUE(ICUDisplayLocale(display, status));
  const Ref<IkvCollator> c = CreateICUComparer(u"sr_Latn_RS", true);
  if (display.rfind("en", 0) == 0) {
    EXPECT_EQ(c->GetDisplayName(), u"Serbian (Latin, Serbia)");
    EXPECT_EQ(c->GetDisplayNameActual(), u"Serbian (Latin)");
    EXPECT_EQ(ICULocaleDisplayName(u"de@collation=phonebook"), u"German (Sort Order=Phonebook Sort Order)");
  } else {
    EXPECT_FALSE(c->GetDisplayName().empty());
  }
}

TEST(Collator, IcuRefusalsRaiseWithTheStatus) {
  try {
    CreateICUComparer(String(300, u'a'), true);
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), u"Unable to open collator for " + String(300, u'a') + u" [1]");
  }
}

TEST(Collator, ComparerKeepsTheCollatorAlive) {
  IComparer<String> cmp;
  {
    Ref<IkvCollator> c = CreateICUComparer(u"sv", true);
    cmp = c->GetComparer();
  }
  EXPECT_EQ(cmp(u"Zebra", u"\u00C5sa"), -1);
}

}  // namespace
