#include "KV.AdvEditSuperfonts.h"

#include <gtest/gtest.h>

#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

std::vector<String> Names(const TkvAdvSuperfontList& L) {
  std::vector<String> R;
  for (int32_t I = 0; I < L.Count(); ++I) R.push_back(L.GetItem(I));
  return R;
}

TEST(AdvSuperfontList, NamesAreSortedAndMatchedWithoutRegardToCase) {
  TkvAdvSuperfontList L;
  for (const char16_t* N : {u"Wingdings", u"Symbol", u"wingdings", u"Arial Unicode", u"SYMBOL"}) L.Add(N);
  EXPECT_EQ(Names(L), (std::vector<String>{u"Arial Unicode", u"Symbol", u"Wingdings"}));
  EXPECT_TRUE(L.Contains(u"WINGDINGS"));
  EXPECT_FALSE(L.Contains(u"Wingding"));
  L.Remove(u"symbol");
  L.Remove(u"Not There");
  EXPECT_EQ(Names(L), (std::vector<String>{u"Arial Unicode", u"Wingdings"}));

  TkvAdvSuperfontList Copy;
  Copy.Add(u"Old");
  Copy.Assign(L);
  EXPECT_EQ(Names(Copy), Names(L));
  L.Clear();
  EXPECT_EQ(L.Count(), 0);
  EXPECT_EQ(Copy.Count(), 2) << "a copy keeps its own names";

  TStringList Dest;
  int Changes = 0;
  Dest.OnChange = [&](TObject*) { ++Changes; };
  Dest.Add(u"stale");
  Changes = 0;
  Copy.AssignToStrings(Dest);
  EXPECT_EQ(Dest.Count(), 2);
  EXPECT_EQ(Dest.Strings(0), u"Arial Unicode");
  EXPECT_EQ(Changes, 1) << "one batch for the whole copy";
}

TEST(AdvSuperfontList, FileRoundTripAndMissingOrUntidyFiles) {
  const std::string Dir = lmrtest::MakeTempDir("superfonts");
  const String File = UTF8ToUTF16(Dir + "/CompatibilityFonts.dat");
  TkvAdvSuperfontList L;
  L.Add(u"Keep");
  L.LoadFromFile(UTF8ToUTF16(Dir + "/missing.dat"));
  EXPECT_EQ(Names(L), (std::vector<String>{u"Keep"})) << "a missing file changes nothing";

  L.Add(u"Gr\u00FC\u00DFe Sans");
  L.SaveToFile(File);
  TkvAdvSuperfontList Back;
  Back.LoadFromFile(File);
  EXPECT_EQ(Names(Back), Names(L));

  lmrtest::WriteFileBytes(Dir + "/untidy.dat", "Zeta\r\n\r\n  Alpha  \nzeta\n");
  Back.LoadFromFile(UTF8ToUTF16(Dir + "/untidy.dat"));
  EXPECT_EQ(Names(Back), (std::vector<String>{u"Alpha", u"Zeta"}));
}

}  // namespace
