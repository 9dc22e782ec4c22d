/*
 * Checks how spell-checker settings survive a trip through their config file, using a fresh
 * temporary folder for each fixture test. Values are set on one TSpellConfig, saved, and loaded
 * into a second one, so what the second reports can't be left over from memory. Other cases load a
 * missing or damaged file, or make the save fail partway. The first test needs no file and
 * compares the option constants with the enumerators.
 */
#include "Spell.Config.h"

#include <gtest/gtest.h>

#include <string>

#include "AtomicWriteFaultLoop.h"
#include "TestRoot.h"

namespace {

// Joins the entries with "|" so that one comparison covers content, order and count. An empty list
// gives "", as does a list holding one empty string.
std::string Lines(const TStringList& L) {
  std::string S;
  for (int32_t i = 0; i < L.Count(); ++i) S += (i ? "|" : "") + UTF16ToUTF8(L[i]);
  return S;
}

// Dir must stay declared before File, which is built from it during member initialisation. SetUp
// names the file without creating or loading it, so each test decides what Load finds.
class SpellConfig : public ::testing::Test {
 protected:
  std::string Dir = lmrtest::MakeTempDir("spellcfg");
  std::string File = Dir + "/spelling.cfg";
  TSpellConfig Config;
  void SetUp() override { Config.SetFileName(UTF8ToUTF16(File)); }
};

TEST(SpellOptions, AvailableAndMaskMeanTheNamedOptions) {
  uint32_t Available = 0;
  for (TSpellOption O : {soLiveSpelling, soIgnoreUpperCase, soIgnoreNumbers, soInternetAddresses, soRepeatedWords})
    Available |= 1u << O;
  EXPECT_EQ(Available, SpellAvailableOptions);
  uint32_t Cleared = 0;
  for (TSpellOption O :
       {soLiveCorrection, soHTML, soQuotedText, soAbbreviations, soPrimaryDictionaryOnly, soDoubleCapitals})
    Cleared |= 1u << O;
  // The two lists name eleven options, hence the eleven low bits of 0x7FF. Within them the mask
  // must be clear for exactly these six; higher bits are not compared.
  EXPECT_EQ(SpellOptionsMask & 0x7FF, 0x7FFu & ~Cleared);
  EXPECT_EQ(SpellAvailableOptions & SpellOptionsMask, SpellAvailableOptions);
}

TEST_F(SpellConfig, MissingFileGivesTheDefaultsAndSavedValuesReadBack) {
  Config.Load();
  EXPECT_EQ(Config.Options(), SpellDefaultOptions);
  EXPECT_EQ(Lines(Config.MainDictionaries()), "");
  EXPECT_EQ(Lines(Config.CustomDictionaries()), "custom.adu");
  EXPECT_EQ(Config.ActiveCustomDictionary(), u"custom.adu");

  Config.SetOptions(5);
  Config.MainDictionaries().Add(u"de_DE");
  Config.MainDictionaries().Add(u"en_US");
  // Removes the default custom.adu. The reload must give "", which tells a saved empty list from a
  // missing file, where the default returns.
  Config.CustomDictionaries().Clear();  // an empty list stays empty
  Config.SetActiveCustomDictionary(u"");
  Config.NewDictionaryPaths().Add(u"/opt/dicts");
  Config.MSWordCustomDictionaries().Add(u"/x/other.dic");  // not stored
  Config.Save();

  TSpellConfig Again;
  Again.SetFileName(UTF8ToUTF16(File));
  Again.Load();
  EXPECT_EQ(Again.Options(), 5u);
  EXPECT_EQ(Lines(Again.MainDictionaries()), "de_DE|en_US");
  EXPECT_EQ(Lines(Again.CustomDictionaries()), "");
  EXPECT_EQ(Again.ActiveCustomDictionary(), u"");
  EXPECT_EQ(Lines(Again.NewDictionaryPaths()), "/opt/dicts");
  EXPECT_EQ(Lines(Again.MSWordCustomDictionaries()), "");
}

TEST_F(SpellConfig, DamagedLinesAreSkippedAndTheirDefaultsKept) {
  lmrtest::WriteFileBytes(File,
                          "\x01\x02 junk without a section\n"
                          "[Spelling]\n"
                          "Options=lots\n"
                          "ActiveCustomDictionary=../escape.txt\n"
                          "no equals sign here\n"
                          "[MainDictionaries]\n"
                          "Dictionary1=\n"
                          "Dictionary2=../../etc/passwd\n"
                          "Zzz=en_US\n"
                          "Dictionary3=EN_us\n"
                          "Dictionary4=de_DE\n"
                          "[CustomDictionaries]\n"
                          "Dictionary1=notes.txt\n"
                          "Dictionary2=sub/words.adu\n"
                          "Dictionary3=/abs/words.adu\n"
                          "Dictionary4=.adu\n"
                          "Dictionary5=mine.ADU\n"
                          "[DictionaryPaths]\n"
                          "Path1=relative/folder\n"
                          "Path2=/usr/local/share/hunspell\n");
  Config.Load();
  EXPECT_EQ(Config.Options(), SpellDefaultOptions);
  EXPECT_EQ(Config.ActiveCustomDictionary(), u"custom.adu");
  // Entries are taken in file order whatever their key; "EN_us" repeats "en_US".
  EXPECT_EQ(Lines(Config.MainDictionaries()), "en_US|de_DE");
  // notes.txt has the wrong extension, sub/words.adu is a relative path and .adu has no name
  // before the extension. An absolute path passes, and so does the extension in capitals.
  EXPECT_EQ(Lines(Config.CustomDictionaries()), "/abs/words.adu|mine.ADU");
  EXPECT_EQ(Lines(Config.NewDictionaryPaths()), "/usr/local/share/hunspell");
}

TEST_F(SpellConfig, SavingLeavesOutEntriesThatWouldNotReadBack) {
  // Written as it stands, this entry would open a second [Spelling] section in the file, and the
  // en_GB after it could land there.
  Config.MainDictionaries().Add(u"en_US\r\n[Spelling]");
  Config.MainDictionaries().Add(u"en_GB");
  Config.CustomDictionaries().Add(u"a\nb.adu");
  Config.SetActiveCustomDictionary(u"x\ny.adu");
  Config.Save();
  TSpellConfig Again;
  Again.SetFileName(UTF8ToUTF16(File));
  Again.Load();
  EXPECT_EQ(Lines(Again.MainDictionaries()), "en_GB");
  EXPECT_EQ(Lines(Again.CustomDictionaries()), "custom.adu");
  // The unsaved name reads back as no active dictionary, unlike the rejected name in a damaged
  // file, which falls back to custom.adu.
  EXPECT_EQ(Again.ActiveCustomDictionary(), u"");
  EXPECT_EQ(Again.Options(), SpellDefaultOptions);
}

TEST_F(SpellConfig, SaveLeavesTheOldFileOrTheNew) {
  Config.SetOptions(1);
  Config.Save();
  // These bytes hold Options 1 and no main dictionary, so either value checked below tells the old
  // file from the new.
  const std::string Old = lmrtest::ReadFileBytes(File);
  Config.SetOptions(2);
  Config.MainDictionaries().Add(u"de_DE");
  lmrtest::RunAtomicWriteFaultLoop(
      Dir, [&] { lmrtest::WriteFileBytes(File, Old); }, [&] { Config.Save(); },
      [&](const lmrtest::TFaultRun& Run) {
        // Config already holds the new values in memory, so a fresh object has to read what is on
        // disk.
        TSpellConfig Read;
        Read.SetFileName(UTF8ToUTF16(File));
        Read.Load();
        if (Run.Threw)
          EXPECT_EQ(Read.Options(), 1u) << lmrtest::FaultRunName(Run);
        else
          EXPECT_EQ(Lines(Read.MainDictionaries()), "de_DE") << lmrtest::FaultRunName(Run);
      });
}

}  // namespace
