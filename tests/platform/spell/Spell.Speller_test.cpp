#include "Spell.Speller.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "AtomicWriteFaultLoop.h"
#include "System.IOUtils.h"
#include "TestProcess.h"
#include "TestRoot.h"

namespace {

String S16(const std::string& S) { return UTF8ToUTF16(S); }

std::string Joined(const std::vector<String>& L) {
  std::string S;
  for (const String& X : L) S += (S.empty() ? "" : "|") + UTF16ToUTF8(X);
  return S;
}

bool Has(const TStrings& L, const String& S) {
  for (int32_t i = 0; i < L.Count(); ++i)
    if (L[i] == S) return true;
  return false;
}

// A speller over a fresh user spelling folder and Debian's dictionaries, as the program
// sets it up.
class SpellSpeller : public ::testing::Test {
 protected:
  std::string User = lmrtest::MakeTempDir("spelling");
  std::unique_ptr<TSpellSpeller> Speller = NewSpeller();

  std::unique_ptr<TSpellSpeller> NewSpeller(std::vector<String> Extra = {SpellSystemDictionaryFolder()}) {
    auto S = std::make_unique<TSpellSpeller>();
    std::vector<String> Folders{S16(User + "/")};
    Folders.insert(Folders.end(), Extra.begin(), Extra.end());
    S->SetDictionaryFolders(Folders);
    S->SetCustomDictionaryFolder(S16(User + "/"));
    S->SetConfigFile(S16(User + "/spelling.cfg"));
    S->LoadConfig();
    return S;
  }
  void UseLanguages(std::initializer_list<const char16_t*> Names) {
    Speller->Config().MainDictionaries().Clear();
    for (const char16_t* N : Names) Speller->Config().MainDictionaries().Add(N);
    Speller->ConfigChanged();
  }
};

TEST_F(SpellSpeller, ChecksAndSuggestsInTheChosenLanguages) {
  // No choice yet: the program's language.
  EXPECT_EQ(Joined(Speller->ActiveDictionaries()), "en_US");
  struct TCase {
    const char16_t* Word;
    bool English, German;
  };
  const TCase Cases[] = {
      {u"house", true, false}, {u"Straße", false, true},     {u"hosue", false, false},
      {u"don't", true, false}, {u"don\u2019t", true, false},  // the typographic apostrophe
      {u"Haus", false, true},  {u"colour", false, false},
  };
  for (const TCase& C : Cases) EXPECT_EQ(Speller->CheckWord(C.Word), C.English) << UTF16ToUTF8(C.Word);
  TStringList Suggestions;
  Speller->Suggest(u"hosue", Suggestions);
  EXPECT_TRUE(Has(Suggestions, u"house"));

  UseLanguages({u"de_DE"});
  EXPECT_EQ(Joined(Speller->ActiveDictionaries()), "de_DE");
  for (const TCase& C : Cases) EXPECT_EQ(Speller->CheckWord(C.Word), C.German) << UTF16ToUTF8(C.Word);
  Suggestions.Clear();
  Speller->Suggest(u"Strase", Suggestions);
  EXPECT_TRUE(Has(Suggestions, u"Straße"));
  TStringList German;
  Speller->Suggest(u"Hous", German);

  // Both: a word of either passes; the language's suggestions come first.
  UseLanguages({u"de_DE", u"nonexistent", u"en_US"});
  EXPECT_EQ(Joined(Speller->ActiveDictionaries()), "de_DE|en_US");
  for (const TCase& C : Cases) EXPECT_EQ(Speller->CheckWord(C.Word), C.English || C.German) << UTF16ToUTF8(C.Word);
  Suggestions.Clear();
  Speller->Suggest(u"Hous", Suggestions);
  ASSERT_GT(German.Count(), 0);
  ASSERT_GT(Suggestions.Count(), German.Count());  // English adds its own ("House")
  for (int32_t i = 0; i < German.Count(); ++i) EXPECT_EQ(Suggestions[i], German[i]);
}

// Each dictionary's own word characters (WORDCHARS) decide what a word is: German has no
// apostrophe among them, so Hunspell takes "geht's" as "geht" and "s"; Hebrew has '"', so an
// acronym written with it is one word. English keeps its apostrophes inside its words.
TEST_F(SpellSpeller, WordsFollowEachDictionarysWordCharacters) {
  struct TCase {
    const char16_t* Language;
    const char16_t* Word;
    bool Correct;
  };
  const TCase Cases[] = {
      {u"de_DE", u"geht's", true},
      {u"de_DE", u"geht\u2019s", true},
      {u"de_DE", u"gibt's", true},
      {u"de_DE", u"Geht's", true},
      {u"de_DE", u"Hauss", false},
      {u"de_DE", u"gehtt's", false},                               // a part that is misspelt
      {u"he_IL", u"\u05E6\u05D4\"\u05DC", true},                   // צה"ל
      {u"he_IL", u"\u05D1\u05E2\"\u05DE", true},                   // בע"מ
      {u"he_IL", u"\u05D0\u05E8\u05D4\"\u05D1", true},             // ארה"ב
      {u"he_IL", u"\u05D1\u05E2\u05F4\u05DE", true},               // בע״מ with the gershayim
      {u"he_IL", u"\u05E6\u05D4\u201D\u05DC", true},               // צה”ל with a closing quote
      {u"he_IL", u"\u05E6\u05D4\"\u05DC\u05DC", false},             // צה"לל: a misspelt acronym
      {u"he_IL", u"\u05D1\u05E2\u05F4\u05DE\u05DE", false},         // בע״ממ
      {u"he_IL", u"\u05E9\u05DC\u05D5\u05DD\u05DD\u05DD", false},  // שלוםםם
      {u"en_US", u"don't", true},
      {u"en_US", u"don\u2019t", true},
      {u"en_US", u"their's", false},  // although "their" and "s" are words
      {u"en_US", u"teh", false},
  };
  String Language;
  for (const TCase& C : Cases) {
    if (Language != C.Language) {  // the cases of a language follow each other
      Language = C.Language;
      UseLanguages({C.Language});
      ASSERT_EQ(Joined(Speller->ActiveDictionaries()), UTF16ToUTF8(Language)) << "scripts/bootstrap installs it";
      // The parsing engine gets them to keep an acronym together.
      EXPECT_EQ(Speller->WordCharacters().find(u'"') != String::npos, Language == u"he_IL");
    }
    EXPECT_EQ(Speller->CheckWord(C.Word), C.Correct) << UTF16ToUTF8(C.Word);
  }
}

TEST_F(SpellSpeller, WithoutDictionariesEveryWordPasses) {
  auto Bare = NewSpeller({});
  EXPECT_TRUE(Bare->AvailableDictionaries().empty());
  EXPECT_TRUE(Bare->CheckWord(u"qwzzkx"));
  TStringList Suggestions;
  Bare->Suggest(u"qwzzkx", Suggestions);
  EXPECT_EQ(Suggestions.Count(), 0);
}

TEST_F(SpellSpeller, DictionaryInItsOwnEightBitEncoding) {
  // Both Debian dictionaries are UTF-8; this one is ISO-8859-1, written as such.
  lmrtest::WriteFileBytes(User + "/xx_LATIN.aff", "SET ISO8859-1\nTRY e\xFC\xDFrsGa\n");
  lmrtest::WriteFileBytes(User + "/xx_LATIN.dic",
                          "3\nGr\xFC\xDF"
                          "e\nHaus\nStra\xDF"
                          "e\n");
  auto Own = NewSpeller({});
  Own->Config().MainDictionaries().Add(u"xx_LATIN");
  Own->ConfigChanged();
  EXPECT_TRUE(Own->CheckWord(u"Grüße"));
  EXPECT_TRUE(Own->CheckWord(u"Haus"));
  EXPECT_FALSE(Own->CheckWord(u"Grüsse"));
  EXPECT_FALSE(Own->CheckWord(u"Grüße\u0416"));  // a character Latin-1 cannot hold
  TStringList Suggestions;
  Own->Suggest(u"Grüse", Suggestions);
  EXPECT_TRUE(Has(Suggestions, u"Grüße"));
  // Added words reach Hunspell in its encoding too: they come back as suggestions.
  ASSERT_TRUE(Own->AddWord(u"Käsebrötchen"));
  Suggestions.Clear();
  Own->Suggest(u"Käsebrötchn", Suggestions);
  EXPECT_TRUE(Has(Suggestions, u"Käsebrötchen"));
}

TEST_F(SpellSpeller, DamagedDictionariesAreRefusedWithFileAndReason) {
  const std::string Bad = lmrtest::MakeTempDir("baddicts");
  struct TCase {
    const char* Name;
    std::string Aff, Dic;
    const char* RefusedExt;
    const char16_t* Reason;
  };
  const TCase Cases[] = {
      {"unknown_set", "SET KLINGON-9\n", "1\nword\n", ".aff", u"unknown encoding \"KLINGON-9\""},
      {"iscii", "SET ISCII-DEVANAGARI\n", "1\nword\n", ".aff", u"unknown encoding \"ISCII-DEVANAGARI\""},
      {"no_count", "SET UTF-8\n", "word\nother\n", ".dic", u"no word count on its first line"},
      {"zero_count", "SET UTF-8\n", "0\n", ".dic", u"no word count on its first line"},
      {"empty_dic", "SET UTF-8\n", "", ".dic", u"empty file"},
      {"blank_aff", " \n\n", "1\nword\n", ".aff", u"empty file"},
      {"binary", "SET UTF-8\n", std::string("12\n\0\x01\x02\xFF", 8), ".dic", u"binary data, not a text file"},
      {"no_aff", "", "1\nword\n", ".dic", u"no affix file"},
  };
  for (const TCase& C : Cases) {
    if (std::string(C.Name) != "no_aff") lmrtest::WriteFileBytes(Bad + "/" + C.Name + ".aff", C.Aff);
    lmrtest::WriteFileBytes(Bad + "/" + C.Name + ".dic", C.Dic);
  }
  lmrtest::WriteFileBytes(Bad + "/good.aff", "SET UTF-8\n");
  lmrtest::WriteFileBytes(Bad + "/good.dic",
                          "\xEF\xBB\xBF"
                          "2\nsmørrebrød\nzebra\n");
  auto S = NewSpeller({S16(Bad + "/")});
  std::vector<String> Names;
  for (const TSpellDictionaryFile& F : S->AvailableDictionaries()) Names.push_back(F.Name);
  EXPECT_EQ(Joined(Names), "good");
  ASSERT_EQ(S->Refusals().size(), std::size(Cases));
  for (const TCase& C : Cases) {
    const String File = S16(Bad + "/" + C.Name + C.RefusedExt);
    bool Found = false;
    for (const TSpellRefusal& R : S->Refusals())
      if (R.FileName == File) {
        Found = true;
        EXPECT_EQ(R.Reason, C.Reason) << C.Name;
      }
    EXPECT_TRUE(Found) << C.Name;
  }
  // The usable one is the language, and works.
  EXPECT_TRUE(S->CheckWord(u"smørrebrød"));
  EXPECT_FALSE(S->CheckWord(u"house"));
}

TEST_F(SpellSpeller, TheFirstFolderHoldingANameWins) {
  // A copy of en_US in the user folder that knows one more word hides Debian's.
  lmrtest::WriteFileBytes(User + "/en_US.aff", "SET UTF-8\n");
  lmrtest::WriteFileBytes(User + "/en_US.dic", "1\nfrobnicate\n");
  auto S = NewSpeller();
  EXPECT_TRUE(S->CheckWord(u"frobnicate"));
  EXPECT_FALSE(S->CheckWord(u"house"));
  EXPECT_EQ(S->AvailableDictionaries().front().AffFile, S16(User + "/en_US.aff"));
}

TEST_F(SpellSpeller, AddedWordsAreSavedAndSurviveANewProcess) {
  EXPECT_FALSE(Speller->CheckWord(u"Lumorascenery"));
  ASSERT_TRUE(Speller->AddWord(u"Lumorascenery"));
  EXPECT_FALSE(Speller->AddWord(u"Lumorascenery"));  // once
  EXPECT_FALSE(Speller->AddWord(u"two words"));
  EXPECT_TRUE(Speller->CheckWord(u"Lumorascenery"));
  // Hunspell knows it too: suggestions and the capitalised form at a sentence start.
  ASSERT_TRUE(Speller->AddWord(u"zorbling"));
  EXPECT_TRUE(Speller->CheckWord(u"Zorbling"));
  TStringList Suggestions;
  Speller->Suggest(u"zorblng", Suggestions);
  EXPECT_TRUE(Has(Suggestions, u"zorbling"));
  EXPECT_EQ(lmrtest::ReadFileBytes(User + "/custom.adu"), "Lumorascenery\nzorbling\n");

  // A second process reads the list from the file and adds a word of its own.
  const int rc = lmrtest::RunChild([this] {
    auto Child = NewSpeller();
    if (!Child->CheckWord(u"Lumorascenery")) return 1;
    if (Child->CheckWord(u"Grümpfel")) return 2;
    return Child->AddWord(u"Grümpfel") ? 0 : 3;
  });
  EXPECT_EQ(rc, 0);
  Speller->MarkCustomDictionariesNotLoaded();
  EXPECT_TRUE(Speller->CheckWord(u"Grümpfel"));
}

TEST_F(SpellSpeller, RemovingAnAddedWordKeepsTheDictionarysOwn) {
  // "house" is in en_US; adding and removing it must not forbid it.
  ASSERT_TRUE(Speller->AddWord(u"house"));
  ASSERT_TRUE(Speller->AddWord(u"blorptastic"));
  EXPECT_TRUE(Speller->CheckWord(u"blorptastic"));
  EXPECT_TRUE(Speller->RemoveWord(u"house"));
  EXPECT_TRUE(Speller->RemoveWord(u"blorptastic"));
  EXPECT_FALSE(Speller->RemoveWord(u"blorptastic"));
  EXPECT_TRUE(Speller->CheckWord(u"house"));
  EXPECT_FALSE(Speller->CheckWord(u"blorptastic"));
  EXPECT_FALSE(Speller->CheckWord(u"Blorptastic"));
  EXPECT_EQ(lmrtest::ReadFileBytes(User + "/custom.adu"), "");
}

TEST_F(SpellSpeller, WithoutAnActiveListNothingIsAdded) {
  Speller->Config().SetActiveCustomDictionary(u"");
  EXPECT_EQ(Speller->ActiveCustomDictionary(), nullptr);
  EXPECT_FALSE(Speller->AddWord(u"blorptastic"));
  EXPECT_FALSE(FileExists(S16(User + "/custom.adu")));
}

TEST_F(SpellSpeller, CustomListsReadDamagedLinesAndOtherEncodingsSafely) {
  // Windows-1252 bytes (not UTF-8), CR LF, blanks inside, an overlong line, a duplicate.
  lmrtest::WriteFileBytes(User + "/custom.adu",
                          "Gr\xFC\xDF"
                          "e\r\n\r\n  spaced  \r\ntwo words\r\n" +
                              std::string(101, 'x') +
                              "\r\ntab\there\r\nGr\xFC\xDF"
                              "e\r\nlast");
  TSpellCustomDictionary* D = Speller->ActiveCustomDictionary();
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(Joined(D->Words()), "Grüße|spaced|last");
  // A UTF-8 list with its byte-order mark.
  lmrtest::WriteFileBytes(User + "/other.adu",
                          "\xEF\xBB\xBF"
                          "Gr\xC3\xBC\xC3\x9F"
                          "e\n");
  EXPECT_EQ(Joined(Speller->CustomDictionary(u"other.adu")->Words()), "Grüße");
  EXPECT_EQ(Joined(Speller->AvailableCustomDictionaries()), "custom.adu|other.adu");
}

TEST_F(SpellSpeller, AnUnreadableListIsNotOverwritten) {
  // The folder is the user's (who could replace the file in it); only the list is unreadable.
  lmrtest::WriteFileBytes(User + "/custom.adu", "precious\n");
  ASSERT_TRUE(lmrtest::GiveToUnprivileged(User));
  chmod((User + "/custom.adu").c_str(), 0);
  // Root reads every file: the speller runs in a child without root's rights.
  const int rc = lmrtest::RunChildUnprivileged([&] {
    try {
      Speller->AddWord(u"other");
    } catch (const EInOutError&) {
      return 0;
    }
    return 1;
  });
  EXPECT_EQ(rc, 0) << "1: the word was saved, 100: another exception";
  chmod((User + "/custom.adu").c_str(), 0600);
  EXPECT_EQ(lmrtest::ReadFileBytes(User + "/custom.adu"), "precious\n");
}

TEST_F(SpellSpeller, SavingAListLeavesTheOldFileOrTheNew) {
  const std::string File = User + "/custom.adu";
  lmrtest::RunAtomicWriteFaultLoop(
      User,
      [&] {
        lmrtest::WriteFileBytes(File, "old\n");
        Speller->MarkCustomDictionariesNotLoaded();
      },
      [&] { Speller->AddWord(u"new"); },
      [&](const lmrtest::TFaultRun& Run) {
        const std::string Got = lmrtest::ReadFileBytes(File);
        EXPECT_TRUE(Got == "old\n" || Got == "old\nnew\n") << lmrtest::FaultRunName(Run) << ": " << Got;
        if (!Run.Threw) {
          EXPECT_EQ(Got, "old\nnew\n");
        }
      });
}

TEST_F(SpellSpeller, NewCustomDictionaryIsMadeEmptyAndKeepsAnExistingOne) {
  TSpellCustomDictionary* D = Speller->NewCustomDictionary(u"hymns.adu");
  ASSERT_NE(D, nullptr);
  EXPECT_TRUE(FileExists(S16(User + "/hymns.adu")));
  EXPECT_TRUE(D->Words().empty());
  lmrtest::WriteFileBytes(User + "/kept.adu", "kept\n");
  EXPECT_EQ(Joined(Speller->NewCustomDictionary(u"kept.adu")->Words()), "kept");
  EXPECT_EQ(Speller->NewCustomDictionary(u"../x.adu"), nullptr);
  EXPECT_TRUE(Speller->CanActivateCustomDictionary(u"hymns.adu"));
  EXPECT_FALSE(Speller->CanActivateCustomDictionary(u"hymns.txt"));
}

}  // namespace

namespace {

TEST(SpellDictionaryDisplayName, NamesLocalesAndKeepsOtherNames) {
  const std::pair<const char16_t*, const char16_t*> Cases[] = {
      {u"en_US", u"English (United States)"},
      {u"de_DE", u"German (Germany)"},
      {u"de", u"German"},
      {u"zz_TEST", u"zz_TEST"},
      {u"custom_words", u"custom_words"},
      {u"", u""},
  };
  for (const auto& [Name, Display] : Cases) EXPECT_EQ(SpellDictionaryDisplayName(Name), Display) << UTF16ToUTF8(Name);
}

}  // namespace
