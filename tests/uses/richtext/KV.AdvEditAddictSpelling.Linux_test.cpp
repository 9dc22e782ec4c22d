#include "KV.AdvEditAddictSpelling.Linux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditInputManager.h"
#include "KV.AdvEditTextData.h"
#include "System.IOUtils.h"
#include "TestProcess.h"
#include "TestRoot.h"

namespace {

String S16(const std::string& S) { return UTF8ToUTF16(S); }

struct TRun {
  String Text;
  bool Superscript = false;
};

// A formatted document with an attached input manager, one paragraph per list of runs.
struct TEditor {
  TaeTextData Doc;
  TaeTextFormatterWin Formatter;
  TaeInputManager Manager;

  explicit TEditor(std::initializer_list<std::vector<TRun>> Paragraphs) {
    for (const auto& Runs : Paragraphs) {
      TaeRawParagraph* P = Doc.NewParagraph(-1, paNew);
      bool First = true;
      for (const TRun& R : Runs) {
        TaeTextAttributes A;
        A.SetFont(u"Liberation Sans");
        A.SetSize(12);
        if (R.Superscript) A.SetSuperscriptOn();
        P->AppendText(R.Text, &A, false);
        if (First) P->RunAttributeList().GetRunAttributes(0)->Assign(A);
        First = false;
      }
    }
  }
  void Format() {
    Formatter.Format(Doc, 1000.0f);
    Manager.Attach(&Doc, &Formatter, false);
  }
};

// The program's speller over fresh folders (and Debian's dictionaries).
class AdvEditAddictSpelling : public ::testing::Test {
 protected:
  std::string Root = lmrtest::MakeTempDir("speller");
  String Dictionaries = S16(Root + "/Dictionaries/");
  String User = S16(Root + "/Spelling/");
  String Program = S16(Root + "/program/");
  Ref<IaeSpeller> Speller = CreateAddictSpellWrap(Dictionaries, User, Program);

  // Every suspect word as "word@position", up to the empty one.
  static std::string Suspects(IaeSpeller& S, const Ref<IaeSpellerParser>& Parser) {
    std::string Out;
    for (int guard = 0; guard < 100; ++guard) {
      int32_t Pos = -1;
      const String W = S.ParsingEngine_NextSuspectWord(Parser, Pos);
      if (W.empty()) {
        EXPECT_EQ(Pos, 0);
        break;
      }
      Out += (Out.empty() ? "" : " ") + UTF16ToUTF8(W) + "@" + std::to_string(Pos);
    }
    return Out;
  }
  std::string LiveCheck(TEditor& E) {
    Ref<IaeSpellerParser> P = Speller->ParsingEngine_New(&E.Manager);
    Speller->ParsingEngine_InitializeForLiveSpelling(P);
    return Suspects(*Speller, P);
  }
};

TEST_F(AdvEditAddictSpelling, SuspectWordsComeWithTheirTextPositionsAndEndEmpty) {
  // Positions count the paragraph separator: the second paragraph starts at 23.
  TEditor E({{{u"Ths is a tset, realy."}}, {{u"Secnd line with NASA and the the end"}}});
  E.Format();
  EXPECT_EQ(LiveCheck(E), "Ths@1 tset@10 realy@16 Secnd@23 the@52");

  // The same parser answers empty again at the end.
  Ref<IaeSpellerParser> P = Speller->ParsingEngine_New(&E.Manager);
  Speller->ParsingEngine_InitializeForLiveSpelling(P);
  int32_t Pos = -1;
  while (!Speller->ParsingEngine_NextSuspectWord(P, Pos).empty()) {
  }
  EXPECT_EQ(Speller->ParsingEngine_NextSuspectWord(P, Pos), u"");
  EXPECT_EQ(Pos, 0);
}

// Through the editor's parser: German contractions and Hebrew acronyms written with '"' are
// words of their dictionaries, and what is misspelt around them is still found.
TEST_F(AdvEditAddictSpelling, ContractionsAndAcronymsAsTheirDictionariesSpellThem) {
  auto& Base = dynamic_cast<TaeAddictSpellWrap&>(*Speller).AddictSpellBase();
  struct TCase {
    const char16_t* Language;
    const char16_t* Text;
    const char* Suspects;
  };
  const TCase Cases[] = {
      {u"de_DE", u"Wie geht's? Es gibt\u2019s im Hauss.", "Hauss@26"},
      {u"he_IL", u"\u05E6\u05D4\"\u05DC \u05D5\u05D1\u05E2\"\u05DE \u05E9\u05DC\u05D5\u05DD\u05DD\u05DD",
       "\u05E9\u05DC\u05D5\u05DD\u05DD\u05DD@12"},
      // The acronyms with the gershayim or a closing quote, ארה"ב, and a misspelt acronym.
      {u"he_IL", u"\u05D1\u05E2\u05F4\u05DE \u05E6\u05D4\u201D\u05DC \u05D0\u05E8\u05D4\"\u05D1 \u05E6\u05D4\"\u05DC\u05DC.",
       "\u05E6\u05D4\"\u05DC\u05DC@17"},
      {u"en_US", u"It's their's, teh end.", "their's@6 teh@15"},
  };
  for (const TCase& C : Cases) {
    Base.Config().MainDictionaries().Clear();
    Base.Config().MainDictionaries().Add(C.Language);
    Base.ConfigChanged();
    ASSERT_EQ(Base.ActiveDictionaries(), std::vector<String>{C.Language}) << "scripts/bootstrap installs it";
    TEditor E({{{C.Text}}});
    E.Format();
    EXPECT_EQ(LiveCheck(E), C.Suspects) << UTF16ToUTF8(C.Text);
  }
}

TEST_F(AdvEditAddictSpelling, SetPositionResumesAfterThePosition) {
  TEditor E({{{u"Ths is a tset, realy."}}, {{u"Secnd"}}});
  E.Format();
  Ref<IaeSpellerParser> P = Speller->ParsingEngine_New(&E.Manager);
  Speller->ParsingEngine_InitializeForLiveSpelling(P);
  int32_t Pos = 0;
  EXPECT_EQ(Speller->ParsingEngine_NextSuspectWord(P, Pos), u"Ths");
  EXPECT_EQ(Speller->ParsingEngine_NextSuspectWord(P, Pos), u"tset");
  // As the dialog does after a change of dictionaries: once more from the word's start.
  Speller->ParsingEngine_SetPosition(P, Pos - 1);
  EXPECT_EQ(Speller->ParsingEngine_NextSuspectWord(P, Pos), u"tset");
  EXPECT_EQ(Pos, 10);
  // After a replacement of "tset" by "test" (same length): from the word's end on.
  Speller->ParsingEngine_SetPosition(P, Pos + 4 - 1);
  EXPECT_EQ(Speller->ParsingEngine_NextSuspectWord(P, Pos), u"realy");
  // Back to the text start; into the middle of a word, whose tail is a word of its own.
  Speller->ParsingEngine_SetPosition(P, 0);
  EXPECT_EQ(Speller->ParsingEngine_NextSuspectWord(P, Pos), u"Ths");
  EXPECT_EQ(Pos, 1);
  Speller->ParsingEngine_SetPosition(P, 23);  // after "S" of "Secnd"
  EXPECT_EQ(Speller->ParsingEngine_NextSuspectWord(P, Pos), u"ecnd");
  EXPECT_EQ(Pos, 24);
}

TEST_F(AdvEditAddictSpelling, TagsVerseNumbersAndExcludedParagraphsFormNoWords) {
  // "3" is a superscript verse number glued to a misspelling: read as #0 it leaves "Teh"
  // alone; read as a digit it would hide the misspelling in "3Teh" (words with digits are
  // ignored). "xqzt" becomes a tag; the last paragraph is left out of the check.
  TEditor E({{{u"3", true}, {u"Teh word xqzt here"}}, {{u"Hiden paragrap"}}, {{u"Lsat"}}});
  E.Doc.SetSpanImmutable(11, 4, itTagText, u"{11111111-2222-3333-4444-555555555555}");
  E.Doc.Paragraphs(1)->SetOutlineHidden(true);
  E.Formatter.SetFormatMode(fmOutline);
  E.Format();
  EXPECT_EQ(LiveCheck(E), "Teh@2 Lsat@36");
}

// Within a read session the parser answers a run's later characters from its first one;
// every answer must be the one asked character by character, whatever the order of the
// questions: superscript numbers among letters, a tag, bold runs, a hidden paragraph in
// the mode that hides it (and in one that does not), an empty paragraph.
TEST_F(AdvEditAddictSpelling, AReadSessionReadsWhatEachCharacterReads) {
  struct TCase {
    const char* Name;
    TaeFormatMode Mode;
  };
  for (const TCase& C : {TCase{"wysiwyg", fmWYSIWYG}, TCase{"outline", fmOutline}}) {
    SCOPED_TRACE(C.Name);
    TEditor E({{{u"12", true}, {u"In the "}, {u"be", true}, {u"ginning 3 was"}, {u"x1y", true}},
               {{u"Hidden words 42"}},
               {{u""}},
               {{u"Tag here and "}, {u"bold"}, {u" end"}}});
    // "Tag" at 46 becomes a tag, "bold" at 59 a bold run.
    E.Doc.SetSpanImmutable(46, 3, itTagText, u"{11111111-2222-3333-4444-555555555555}");
    for (TaeTextAttributes* A : E.Doc.AttributeModificationRunArray(59, 4)) A->SetBoldOn();
    E.Doc.Paragraphs(1)->SetWYSIWYGHidden(true);
    E.Doc.Paragraphs(1)->SetOutlineHidden(C.Mode == fmOutline);
    E.Formatter.SetFormatMode(C.Mode);
    E.Format();
    TaeAddictControlParser P;
    P.Initialize(&E.Manager);
    const int32_t Length = E.Doc.TextLength();
    std::vector<Char> Each;
    for (int32_t Pos = 0; Pos <= Length + 1; ++Pos) {
      P.SetParseTextDataPos(Pos);
      Each.push_back(P.GetChar());
    }
    // Forward, then backward, then in jumps (each pass its own session).
    std::vector<std::vector<int32_t>> Orders(3);
    for (int32_t Pos = 0; Pos <= Length + 1; ++Pos) Orders[0].push_back(Pos);
    Orders[1].assign(Orders[0].rbegin(), Orders[0].rend());
    for (int32_t K = 0; K <= Length + 1; ++K) Orders[2].push_back((K * 7) % (Length + 2));
    for (const auto& Order : Orders) {
      const TaeAddictControlParser::TReadSession Session(P);
      for (int32_t Pos : Order) {
        P.SetParseTextDataPos(Pos);
        ASSERT_EQ(P.GetChar(), Each[size_t(Pos)]) << "position " << Pos;
      }
    }
    // The case is worth its name: some positions read #0 inside the text, some do not.
    EXPECT_EQ(String(Each.begin() + 1, Each.begin() + 12), String(u"\0\0In the be", 11));
    EXPECT_EQ(Each[46], 0);
    EXPECT_EQ(Each[59], u'b');
  }
}

TEST_F(AdvEditAddictSpelling, TheEditorMarksAndReplacesThroughTheSpeller) {
  TEditor E({{{u"Ths is fine, realy"}}});
  E.Format();
  E.Manager.SetLiveSpeller(Speller);
  E.Manager.DoLiveSpellcheck();
  ASSERT_EQ(E.Manager.MisspelledWordCount(), 2);
  EXPECT_EQ(E.Manager.GetMisspelledWord(0), u"Ths");
  EXPECT_EQ(E.Manager.GetMisspelledWordPosition(1), 14);

  // The parser's own replacement: select the suspect word, put the new one in its place.
  Ref<IaeSpellerParser> P = Speller->ParsingEngine_New(&E.Manager);
  Speller->ParsingEngine_InitializeForLiveSpelling(P);
  int32_t Pos = 0;
  EXPECT_EQ(Speller->ParsingEngine_NextSuspectWord(P, Pos), u"Ths");
  EXPECT_EQ(Speller->ParsingEngine_NextSuspectWord(P, Pos), u"realy");
  auto& Control = dynamic_cast<TaeAddictSpellParserWrap&>(*P).AddictSpellParser();
  Control.SelectWord(5);
  int32_t Start = 0, Len = 0;
  E.Manager.GetSelection(Start, Len);
  EXPECT_EQ(Start, 14);
  EXPECT_EQ(Len, 5);
  Control.ReplaceWord(u"really", 0);
  EXPECT_EQ(E.Doc.Paragraphs(0)->Text(), u"Ths is fine, really\u2029");
  E.Manager.DoLiveSpellcheck();
  EXPECT_EQ(E.Manager.MisspelledWordCount(), 1);

  // Without live spelling wanted, the check marks nothing.
  dynamic_cast<TaeAddictSpellWrap&>(*Speller).AddictSpellBase().Config().SetOption(soLiveSpelling, false);
  E.Manager.DoLiveSpellcheck();
  EXPECT_EQ(E.Manager.MisspelledWordCount(), 0);
}

TEST_F(AdvEditAddictSpelling, AParserWithoutItsControlParserIsRefused) {
  TEditor E({{{u"Ths"}}});
  E.Format();
  Ref<IaeSpellerParser> P = Speller->ParsingEngine_New(&E.Manager);
  dynamic_cast<TaeAddictSpellParserWrap&>(*P).ReleaseAddictSpellParser();
  int32_t Pos = 0;
  for (const auto& Call :
       std::vector<std::function<void()>>{[&] { Speller->ParsingEngine_InitializeForLiveSpelling(P); },
                                          [&] { Speller->ParsingEngine_NextSuspectWord(P, Pos); },
                                          [&] { Speller->ParsingEngine_SetPosition(P, 1); }}) {
    try {
      Call();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& X) {
      EXPECT_EQ(X.Message(), u"This parser is no longer valid.");
    }
  }
  P->DoDictionaryConfigChange();  // does nothing, also without a control parser
}

TEST_F(AdvEditAddictSpelling, AddedWordsAreFoundWithPunctuationAround) {
  ASSERT_TRUE(Speller->CanAddWord());
  Speller->AddWord(u"Lumorascene");
  Speller->AddWord(u"(Psalter)");
  struct TCase {
    const char16_t* Text;
    bool Added;
  };
  const TCase Cases[] = {
      {u"Lumorascene", true},
      {u"(Lumorascene)", true},
      {u"Lumorascene,", true},
      {u"\u00ABLumorascene\u00BB", true},
      {u"\u201CLumorascene\u201D.", true},
      {u"Lumorascene\u00AD", true},
      {u"lumorascene", false},
      {u"Lumorascen", false},
      {u"Lumorascene's", false},
      // A word added with its punctuation is found only in that form.
      {u"(Psalter)", true},
      {u"Psalter", false},
      {u"[Psalter]", false},
  };
  for (const TCase& C : Cases) EXPECT_EQ(Speller->IsAddedWord(C.Text), C.Added) << UTF16ToUTF8(C.Text);

  // The added word passes the check; removing it by a punctuated form removes it.
  TEditor E({{{u"Lumorascene Lumorascenes"}}});
  E.Format();
  EXPECT_EQ(LiveCheck(E), "Lumorascenes@13");
  Speller->RemoveAddedWord(u"Lumorascene,");
  EXPECT_FALSE(Speller->IsAddedWord(u"Lumorascene"));
  Speller->RemoveAddedWord(u"Psalter");  // not there: "(Psalter)" stays
  EXPECT_TRUE(Speller->IsAddedWord(u"(Psalter)"));
  EXPECT_EQ(LiveCheck(E), "Lumorascene@1 Lumorascenes@13");
}

TEST_F(AdvEditAddictSpelling, WordsAddedSurviveANewProcessAndNothingIsLearned) {
  const int rc = lmrtest::RunChild([this] {
    Ref<IaeSpeller> Child = CreateAddictSpellWrap(Dictionaries, User, Program);
    Child->AddWord(u"Zwinglish");
    return 0;
  });
  ASSERT_EQ(rc, 0);
  Ref<IaeSpeller> Fresh = CreateAddictSpellWrap(Dictionaries, User, Program);
  EXPECT_TRUE(Fresh->IsAddedWord(u"Zwinglish"));
  TEditor E({{{u"Zwinglish Zwinglesh"}}});
  E.Format();
  Ref<IaeSpellerParser> P = Fresh->ParsingEngine_New(&E.Manager);
  Fresh->ParsingEngine_InitializeForLiveSpelling(P);
  EXPECT_EQ(Suspects(*Fresh, P), "Zwinglesh@11");
  TStringList Suggestions;
  Fresh->Suggest(u"Zwinglesh", &Suggestions);
  EXPECT_GE(Suggestions.IndexOf(u"Zwinglish"), 0);
  auto& Base = dynamic_cast<TaeAddictSpellWrap&>(*Fresh).AddictSpellBase();
  EXPECT_EQ(Base.LearningFile(), User + u"learning.adl");
  EXPECT_FALSE(FileExists(User + u"learning.adl"));
  EXPECT_TRUE(FileExists(User + u"custom.adu"));
}

TEST_F(AdvEditAddictSpelling, WithoutAnActiveCustomDictionaryNothingIsAdded) {
  auto& Base = dynamic_cast<TaeAddictSpellWrap&>(*Speller).AddictSpellBase();
  Base.Config().SetActiveCustomDictionary(u"");
  EXPECT_FALSE(Speller->CanAddWord());
  Speller->AddWord(u"Zwinglish");
  EXPECT_FALSE(Speller->IsAddedWord(u"Zwinglish"));
  Speller->RemoveAddedWord(u"Zwinglish");
  EXPECT_FALSE(FileExists(User + u"custom.adu"));
}

TEST_F(AdvEditAddictSpelling, ConfigurationTakesTheFoldersInOrderAndMasksTheOptions) {
  ForceDirectories(User);
  // Every option on, and an extra folder with a dictionary of its own.
  const std::string Extra = lmrtest::MakeTempDir("extra");
  lmrtest::WriteFileBytes(Extra + "/zz_TEST.aff", "SET UTF-8\n");
  lmrtest::WriteFileBytes(Extra + "/zz_TEST.dic", "1\nqwertzuiop\n");
  lmrtest::WriteFileBytes(
      UTF16ToUTF8(User) + "spelling.cfg",
      "[Spelling]\nOptions=2047\n[MainDictionaries]\nDictionary1=zz_TEST\n[DictionaryPaths]\nPath1=" + Extra + "\n");
  Ref<IaeSpeller> S = CreateAddictSpellWrap(Dictionaries, User, Program);
  auto& Base = dynamic_cast<TaeAddictSpellWrap&>(*S).AddictSpellBase();
  EXPECT_EQ(Base.Options(), 2047u & 0xFA2Du);
  EXPECT_EQ(Base.AvailableOptions(), 557u);
  EXPECT_TRUE(S->WantLiveSpelling());
  const std::vector<String> Expected{User, Dictionaries, Program, SpellSystemDictionaryFolder(), S16(Extra)};
  EXPECT_EQ(Base.SearchFolders(), Expected);
  EXPECT_EQ(Base.ActiveDictionaries(), std::vector<String>{u"zz_TEST"});
  EXPECT_TRUE(Base.CheckWord(u"qwertzuiop"));

  // The computer's folder is not searched twice when it is the user's.
  Ref<IaeSpeller> Same = CreateAddictSpellWrap(User, User, Program);
  EXPECT_EQ(dynamic_cast<TaeAddictSpellWrap&>(*Same).AddictSpellBase().DictionaryFolders().size(), 3u);

  Base.Config().SetOption(soLiveSpelling, false);
  EXPECT_FALSE(S->WantLiveSpelling());
  EXPECT_FALSE(S->Checking());
  EXPECT_FALSE(S->ShowConfigDialog(nullptr));  // no dialog registered
}

TEST_F(AdvEditAddictSpelling, ChangesSavedByTheConfigDialogTakeEffect) {
  auto& Base = dynamic_cast<TaeAddictSpellWrap&>(*Speller).AddictSpellBase();
  EXPECT_FALSE(Base.CheckWord(u"Straße"));
  int Shown = 0;
  SetSpellCheckConfigDialog([&](TSpellConfig& Config, TSpellSpeller& S, TCommonCustomForm* Owner) {
    ++Shown;
    EXPECT_EQ(&S, &Base);
    EXPECT_EQ(Owner, nullptr);
    Config.MainDictionaries().Clear();
    Config.MainDictionaries().Add(u"de_DE");
    Config.Save();
    return true;
  });
  EXPECT_TRUE(Speller->ShowConfigDialog(nullptr));
  SetSpellCheckConfigDialog(nullptr);
  EXPECT_EQ(Shown, 1);
  EXPECT_TRUE(Base.CheckWord(u"Straße"));
  EXPECT_FALSE(Base.CheckWord(u"house"));
  // A new speller reads the saved choice.
  Ref<IaeSpeller> Fresh = CreateAddictSpellWrap(Dictionaries, User, Program);
  EXPECT_EQ(dynamic_cast<TaeAddictSpellWrap&>(*Fresh).AddictSpellBase().ActiveDictionaries(),
            std::vector<String>{u"de_DE"});
}

}  // namespace
