#include "LMform.ConvertDBLocaleDlg.FMX.h"

#include <gtest/gtest.h>

#include "KV.Globals.h"
#include "KV.LogList.h"

namespace {

TEST(ConvertDBLocaleDlg, ShowsTheTextsAndTakesTheChoiceOnlyOnOK) {
  TlmConvertDBLocaleDlgInfo Seen;
  int32_t Answer = 1;
  TForm_ConvertDBLocaleDlg::RegisterDefaultShowMethod([&](TlmConvertDBLocaleDlgInfo& Info) {
    Seen = Info;
    Info.LocaleName = u"sv";
    return Answer;
  });
  String Locale = u"en";
  EXPECT_EQ(TForm_ConvertDBLocaleDlg::PromptForLocale(u"Main Church", u"xx_YY", u"Unknown", Locale), 1);
  EXPECT_EQ(Locale, u"sv");
  EXPECT_EQ(Seen.Title, u"Database Sort Order Unsupported");
  EXPECT_EQ(Seen.SubTitle, u"Database conversion required");
  EXPECT_EQ(Seen.DatabaseInfo, u"Main Church is using a sort order language not supported on this computer.");
  EXPECT_EQ(Seen.LocaleInfo, u"Unknown [xx_YY]");
  EXPECT_EQ(Seen.LocaleName, u"en");

  Answer = 2;
  Locale = u"en";
  EXPECT_EQ(TForm_ConvertDBLocaleDlg::PromptForLocale(u"Main Church", u"xx_YY", u"Unknown", Locale), 2);
  EXPECT_EQ(Locale, u"en");

  // Without a window the question is cancelled and logged.
  TForm_ConvertDBLocaleDlg::RegisterDefaultShowMethod(nullptr);
  EXPECT_EQ(TForm_ConvertDBLocaleDlg::PromptForLocale(u"Lib", u"xx", u"X", Locale), 2);
  EXPECT_EQ(Locale, u"en");
  EXPECT_NE(TroubleshootingLog().GetText().find(u"Lib is using a sort order language"), String::npos);
}

}  // namespace
