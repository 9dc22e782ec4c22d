/*
 * Checks that an INI file object refuses section and key names that its own format could not give
 * back, and keeps the others unchanged through a save and reload. A refused write must raise
 * before anything is added. An accepted one goes through WriteString, UpdateFile and a second
 * object that reads the same path, so the comparison is with the file and not with memory. The
 * last test fixes the wording of the two error messages.
 */
#include "System.IniFiles.h"

#include <string>

#include <gtest/gtest.h>

#include "TestRoot.h"

namespace {

// Names are refused at write when the file would read them back as something else; every
// other name comes back from the file exactly.
TEST(TMemIniFileNames, NamesThatWouldNotReadBackAreRefused) {
  struct TCase {
    const char16_t* Section;
    const char16_t* Key;
    bool Refused;
  } Cases[] = {
      {u"S", u"a\r\n[Evil]", true},
      {u"S", u"line\nfeed", true},
      {u"S", u"carriage\rreturn", true},
      {u"S", u"a=b", true},
      {u"S", u"=", true},
      {u"S", u" lead", true},
      {u"S", u"trail ", true},
      {u"S", u"tab\t", true},
      {u"S", u"; comment", true},
      {u"S", u"[x", true},  // "[x=]" would read as a section header
      {u"Sec\r\nK=V", u"K", true},
      {u"Sec\n", u"K", true},
      {u"[Sec", u"K", true},
      {u"Sec]", u"K", true},
      {u" Sec", u"K", true},
      {u"Sec ", u"K", true},
      // Names that read back as written.
      {u"", u"", false},
      {u"", u"Top", false},
      {u"a b", u"in ner", false},
      {u"x[y]z", u"k]", false},
      {u"a=b", u"x;y", false},
      {u"HKEY_CURRENT_USER\\Software\\Key", u"@", false},
      {u"Ünï", u"Straße", false},
  };
  const std::string Path = lmrtest::MakeTempDir("ininames") + "/Names.ini";
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(String(u"[") + C.Section + u"] " + C.Key));
    // Each case starts from a freshly written file holding only section S, so no earlier case can
    // affect the section counts below.
    lmrtest::WriteFileBytes(Path, lmrtest::kBOM + "[S]\r\nOld=1\r\n\r\n");
    TMemIniFile Ini(UTF8ToUTF16(Path));
    if (C.Refused) {
      // The value is a lone bracket so that key "[x" would produce exactly the line "[x=]".
      EXPECT_THROW(Ini.WriteString(C.Section, C.Key, u"]"), EIniFileException);
      // Nothing was added, not even the section.
      TStringList Sections;
      Ini.ReadSections(Sections);
      EXPECT_EQ(Sections.CommaText(), u"S");
      continue;
    }
    // The value ends in a bracket on purpose: a line such as "k]=v]" must still read as a key,
    // because it doesn't begin with one.
    Ini.WriteString(C.Section, C.Key, u"v]");
    Ini.UpdateFile();
    TMemIniFile Back(UTF8ToUTF16(Path));
    TStringList Sections;
    Back.ReadSections(Sections);
    // Stops the test here on a mismatch, since the next lines index into the list. A section with
    // an empty name counts as well.
    ASSERT_EQ(Sections.Count(), 2);
    EXPECT_EQ(Sections[1], C.Section);
    TStringList Keys;
    Back.ReadSection(C.Section, Keys);
    ASSERT_EQ(Keys.Count(), 1);
    EXPECT_EQ(Keys[0], C.Key);
    EXPECT_EQ(Back.ReadString(C.Section, C.Key, u"?"), u"v]");
    EXPECT_EQ(Back.ReadString(u"S", u"Old", u"?"), u"1");
  }
}

TEST(TMemIniFileNames, TheMessageNamesTheKeyAndSection) {
  // WriteString raises at once, before any UpdateFile, so no file on disk is needed.
  TMemIniFile Ini(String(), nullptr);
  try {
    Ini.WriteString(u"Main", u"a=b", u"v");
    FAIL() << "no exception";
  } catch (const EIniFileException& E) {
    EXPECT_EQ(E.Message(), u"Invalid key name \"a=b\" in section \"Main\" of a settings file.");
  }
  try {
    Ini.WriteString(u"[Main", u"k", u"v");
    FAIL() << "no exception";
  } catch (const EIniFileException& E) {
    EXPECT_EQ(E.Message(), u"Invalid section name \"[Main\" in a settings file.");
  }
}

}  // namespace
