/*
 * Checks a list of font names through its public calls, first in memory and then on disk. The
 * comparisons flatten the list into a vector, so that order, spelling and count are tested at
 * once. The file cases work in temporary directories on exact bytes, and the last one repeats a
 * save under injected failures and inspects what is left.
 */
#include "KV.AdvEditSuperfonts.h"

#include <gtest/gtest.h>

#include "AtomicWriteFaultLoop.h"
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
  // Five adds give three names: "wingdings" and "SYMBOL" match entries already there, and the
  // spelling added first stays.
  for (const char16_t* N : {u"Wingdings", u"Symbol", u"wingdings", u"Arial Unicode", u"SYMBOL"}) L.Add(N);
  EXPECT_EQ(Names(L), (std::vector<String>{u"Arial Unicode", u"Symbol", u"Wingdings"}));
  EXPECT_TRUE(L.Contains(u"WINGDINGS"));
  EXPECT_FALSE(L.Contains(u"Wingding"));
  L.Remove(u"symbol");
  // Removing an absent name must leave the others alone.
  L.Remove(u"Not There");
  EXPECT_EQ(Names(L), (std::vector<String>{u"Arial Unicode", u"Wingdings"}));

  TkvAdvSuperfontList Copy;
  // A name already in the target shows that Assign replaces and does not append.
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
  // Adding "stale" can raise OnChange itself, so the count restarts here.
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

  // Back still holds the round-trip names, so this load must replace them. It also drops the empty
  // line, trims "Alpha" and ignores the second "zeta".
  lmrtest::WriteFileBytes(Dir + "/untidy.dat", "Zeta\r\n\r\n  Alpha  \nzeta\n");
  Back.LoadFromFile(UTF8ToUTF16(Dir + "/untidy.dat"));
  EXPECT_EQ(Names(Back), (std::vector<String>{u"Alpha", u"Zeta"}));
}

// The file is UTF-8 without a byte order mark, one name a line in sorted order, each line
// ended by CR LF; a BOM or Windows-1252 bytes are read back as the names they encode.
TEST(AdvSuperfontList, SavesUtf8LinesEndedByCrLfAndReadsBomOrWindows1252) {
  const std::string Dir = lmrtest::MakeTempDir("superfonts");
  const String File = UTF8ToUTF16(Dir + "/CompatibilityFonts.dat");
  TkvAdvSuperfontList L;
  L.Add(u"Zeta");
  L.Add(u"Gr\u00FC\u00DFe Sans");
  L.SaveToFile(File);
  // The literal is split before "e" because that letter is a hex digit and would extend the
  // escape.
  EXPECT_EQ(lmrtest::ReadFileBytes(UTF16ToUTF8(File)), "Gr\xC3\xBC\xC3\x9F" "e Sans\r\nZeta\r\n");

  struct {
    const char* Bytes;
    String Name;
  } const Cases[] = {
      {"\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e Sans\r\n", u"Gr\u00FC\u00DFe Sans"},
      {"Gr\xFC\xDF" "e Sans\r\n", u"Gr\u00FC\u00DFe Sans"},
  };
  for (const auto& C : Cases) {
    lmrtest::WriteFileBytes(Dir + "/in.dat", C.Bytes);
    TkvAdvSuperfontList Back;
    Back.LoadFromFile(UTF8ToUTF16(Dir + "/in.dat"));
    EXPECT_EQ(Names(Back), (std::vector<String>{C.Name})) << C.Bytes;
  }
}

// A save that fails at any step leaves the previous file whole.
TEST(AdvSuperfontList, AFailedSaveLeavesTheOldFileOrTheNew) {
  const std::string Dir = lmrtest::MakeTempDir("superfonts-fault");
  const String File = UTF8ToUTF16(Dir + "/CompatibilityFonts.dat");
  // The two lists share no name and differ in length, so a mixed file equals neither.
  TkvAdvSuperfontList Old, New;
  Old.Add(u"Old Font");
  New.Add(u"New Font");
  New.Add(u"Another Font");
  lmrtest::RunAtomicWriteFaultLoop(
      Dir, [&] { Old.SaveToFile(File); }, [&] { New.SaveToFile(File); },
      [&](const lmrtest::TFaultRun&) {
        TkvAdvSuperfontList Back;
        Back.LoadFromFile(File);
        const std::vector<String> Got = Names(Back);
        EXPECT_TRUE(Got == Names(Old) || Got == Names(New)) << "a mix of the old file and the new";
      });
}

}  // namespace
