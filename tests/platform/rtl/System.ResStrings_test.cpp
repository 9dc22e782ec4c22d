#include "System.ResStrings.h"

#include <gtest/gtest.h>

namespace {

constexpr TResStringRec SGreeting{u"SGreeting", u"Welcome"};
constexpr TResStringRec SFarewell{u"SFarewell", u"Goodbye"};

// Leaves the table in English for the next test even when a check fails.
struct EnglishAgain {
  ~EnglishAgain() { ClearResStringTranslations(); }
};

TEST(ResStrings, EnglishUntilTranslatedAndBackWhenCleared) {
  EnglishAgain Guard;
  EXPECT_EQ(LoadResString(SGreeting), u"Welcome");
  SetResStringTranslation(u"SGreeting", u"Willkommen");
  EXPECT_EQ(LoadResString(SGreeting), u"Willkommen");
  // Another text keeps its English wording; identifiers compare exactly.
  EXPECT_EQ(LoadResString(SFarewell), u"Goodbye");
  EXPECT_EQ(LoadResString(TResStringRec{u"sgreeting", u"hello"}), u"hello");
  // An empty translation gives the English back, and so does clearing the table.
  SetResStringTranslation(u"SGreeting", u"");
  EXPECT_EQ(LoadResString(SGreeting), u"Welcome");
  SetResStringTranslation(u"SGreeting", u"Bienvenue");
  SetResStringTranslation(u"SFarewell", u"Au revoir");
  ClearResStringTranslations();
  EXPECT_EQ(LoadResString(SGreeting), u"Welcome");
  EXPECT_EQ(LoadResString(SFarewell), u"Goodbye");
}

}  // namespace
