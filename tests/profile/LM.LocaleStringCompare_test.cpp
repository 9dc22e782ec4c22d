#include "LM.LocaleStringCompare.h"

#include <gtest/gtest.h>

#include <memory>

#include "LM.FileMgr.h"

namespace {

// Makes a profile with the given desired locale the process's active one; restores the
// previous state afterwards.
class LocaleStringCompare : public ::testing::Test {
 protected:
  void Activate(const String& DesiredLocale) {
    auto P = std::make_unique<TlmProfile>(*GetFileMgr());
    P->SetDesiredLocale(DesiredLocale);
    GetFileMgr()->TakeActiveProfile(std::move(P));
  }
  void TearDown() override { GetFileMgr()->TakeActiveProfile(nullptr); }
};

int Sign(int32_t V) { return V < 0 ? -1 : V > 0 ? 1 : 0; }

TEST_F(LocaleStringCompare, FollowsTheActiveLibrarysSortOrder) {
  struct Case {
    bool Active;
    const char16_t* Desired;
    int OeVersusZ;  // "\u00F6l" against "zebra"
  } Cases[] = {
      {false, u"", -1},                // no profile: the root order, ö beside o
      {true, kvNoLocaleSelected, -1},  // the profile keeps the root order
      {true, u"de", -1},
      {true, u"sv", 1},  // Swedish sorts ö after z
  };
  for (const Case& C : Cases) {
    GetFileMgr()->TakeActiveProfile(nullptr);
    if (C.Active) Activate(C.Desired);
    Ref<IkvLocaleStringCompare> Cmp = CreateLocaleStringCompare();
    EXPECT_EQ(Sign(Cmp->CompareText(u"\u00F6l", u"zebra")), C.OeVersusZ) << UTF16ToUTF8(C.Desired);
    // Digit runs compare by value; case is not ignored by the collator's tertiary level.
    EXPECT_LT(Cmp->CompareText(u"Psalm 9", u"Psalm 10"), 0);
    EXPECT_EQ(Cmp->CompareText(u"Amazing Grace", u"Amazing Grace"), 0);
  }
}

TEST_F(LocaleStringCompare, AComparerKeepsItsLocaleAcrossAProfileSwitch) {
  Activate(u"sv");
  Ref<IkvLocaleStringCompare> Swedish = CreateLocaleStringCompare();
  Activate(u"de");
  EXPECT_GT(Swedish->CompareText(u"\u00F6l", u"zebra"), 0);
  EXPECT_LT(CreateLocaleStringCompare()->CompareText(u"\u00F6l", u"zebra"), 0);
}

}  // namespace
