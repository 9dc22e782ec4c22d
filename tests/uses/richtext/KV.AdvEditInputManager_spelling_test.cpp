// Live spelling marks and the spelling commands of the input manager, with a small speller
// over real Hunspell and Debian's en_US dictionary.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <hunspell/hunspell.hxx>

#include <memory>

#include "KV.AdvEditInputManager_editing.h"

using namespace imedit;

namespace {

// Hunspell needs the pair: the affix rules here and the word list below.
const char* const kAff = "/usr/share/hunspell/en_US.aff";
const char* const kDic = "/usr/share/hunspell/en_US.dic";

// Looks at one UTF-16 unit, so digits, apostrophes and surrogate halves end a word: "don't" is
// read as "don" and "t".
bool IsWordChar(char16_t C) { return u_isalpha(C); }

// A walk over one editor's text.
class TTestParser : public TInterfacedObject, public IaeSpellerParser {
 public:
  explicit TTestParser(TaeInputManager* M) : Manager(M) {}
  void DoDictionaryConfigChange() override {}
  // A plain pointer that the parser does not own, so the manager must outlive it.
  TaeInputManager* Manager;
  // The next character to read, counted from 1. It is kept between calls, which is what lets the
  // speller deliver one word at a time.
  int32_t Pos = 1;
};

// Words of letters; the misspelled ones by Hunspell.
class TTestSpeller : public TInterfacedObject, public IaeSpeller {
 public:
  TTestSpeller() : FHunspell(kAff, kDic) {}
  bool ShowConfigDialog(TCommonCustomForm*) override { return false; }
  bool GetWantLiveSpelling() override { return Live; }
  // Each call makes a new parser with its own position, so walks over different managers do not
  // disturb one another.
  Ref<IaeSpellerParser> ParsingEngine_New(TaeInputManager* InputManager) override {
    return new TTestParser(InputManager);
  }
  void ParsingEngine_InitializeForLiveSpelling(const Ref<IaeSpellerParser>& Parser) override { Of(Parser).Pos = 1; }
  // Moves on from the saved position, skips what is not a letter, collects a run of letters and
  // stops at the first run Hunspell rejects. In "a wrold" it passes "a", returns "wrold" with
  // Position 3 and leaves the walk at 8. At the end of the text it returns an empty word and
  // Position 0.
  String ParsingEngine_NextSuspectWord(const Ref<IaeSpellerParser>& Parser, int32_t& Position) override {
    TTestParser& P = Of(Parser);
    const TaeTextData& D = *P.Manager->TextData();
    // Read anew on each call, since the text may have changed length since the last word.
    const int32_t Length = D.TextLength();
    while (P.Pos <= Length) {
      while (P.Pos <= Length && !IsWordChar(D.GetCharAtIndex(P.Pos))) ++P.Pos;
      const int32_t Start = P.Pos;
      String Word;
      while (P.Pos <= Length && IsWordChar(D.GetCharAtIndex(P.Pos))) Word += D.GetCharAtIndex(P.Pos++);
      // The word is empty when the text ends in spaces or a separator: the skipping loop then runs
      // off the end and there is nothing to check.
      if (!Word.empty() && !FHunspell.spell(UTF16ToUTF8(Word))) {
        Position = Start;
        return Word;
      }
    }
    Position = 0;
    return String();
  }
  // The given position counts as done and the walk goes on with the character after it, so passing
  // 0 restarts at the first character.
  void ParsingEngine_SetPosition(const Ref<IaeSpellerParser>& Parser, int32_t NewPosition) override {
    Of(Parser).Pos = NewPosition + 1;
  }
  void CheckParserDlg(const Ref<IaeSpellerParser>&) override {}
  bool GetChecking() override { return false; }
  bool GetCanAddWord() override { return false; }
  void AddWord(const String&) override {}
  bool IsAddedWord(const String&) override { return false; }
  void RemoveAddedWord(const String&) override {}
  // Appends to the caller's list without clearing it first.
  void Suggest(const String& Text, TStrings* Suggestions) override {
    for (const std::string& S : FHunspell.suggest(UTF16ToUTF8(Text))) Suggestions->Add(UTF8ToUTF16(S));
  }
  bool Live = true;

 private:
  // The cast result is dereferenced unchecked, so only parsers made by ParsingEngine_New of this
  // class may be passed in.
  static TTestParser& Of(const Ref<IaeSpellerParser>& Parser) { return *dynamic_cast<TTestParser*>(Parser.get()); }
  Hunspell FHunspell;
};

// An editor with live spelling attached. The speller member is initialised after the base class
// but before the constructor body, so it exists when SetLiveSpeller receives it.
struct SpellEditor : Editor {
  explicit SpellEditor(std::initializer_list<String> Paragraphs) : Editor(Paragraphs) {
    Manager.SetLiveSpeller(Speller);
  }
  // The mark is the word's index in the manager's list, -1 for a character without a mark and -2
  // for an ignored word.
  int32_t MarkAt(int32_t Pos) const { return Doc.GetAttributesAtPos(Pos)->Misspelled(); }
  Ref<TTestSpeller> Speller = new TTestSpeller();
};

TEST(AdvEditInputManagerSpelling, TheSpellerOverHunspellFindsMisspelledWords) {
  ASSERT_TRUE(FileExists(u"/usr/share/hunspell/en_US.dic")) << "hunspell-en-us is a test dependency";
  TTestSpeller S;
  TStringList Suggestions;
  S.Suggest(u"teh", &Suggestions);
  // Only the presence of the suggestion matters, as its rank depends on the dictionary.
  EXPECT_GE(Suggestions.IndexOf(u"the"), 0);
}

TEST(AdvEditInputManagerSpelling, MarksListEachOccurrenceAndSkipTheIgnoreAllList) {
  // The two "teh" stand at 1 and 13. The first paragraph takes 19 characters and a separator, so
  // the second starts at 21 and its "wrold" at 23.
  SpellEditor E({u"teh cat and teh dog", u"a wrold"});
  E.Manager.DoLiveSpellcheck();
  ASSERT_EQ(E.Manager.MisspelledWordCount(), 3);
  EXPECT_EQ(E.Manager.GetMisspelledWord(0), u"teh");
  EXPECT_EQ(E.Manager.GetMisspelledWord(1), u"teh");
  EXPECT_EQ(E.Manager.GetMisspelledWordPosition(0), 1);
  EXPECT_EQ(E.Manager.GetMisspelledWordPosition(1), 13);
  EXPECT_EQ(E.MarkAt(1), 0);
  EXPECT_EQ(E.MarkAt(3), 0);
  EXPECT_EQ(E.MarkAt(4), -1) << "the space after the word";
  EXPECT_EQ(E.MarkAt(13), 1);
  EXPECT_EQ(E.MarkAt(E.Doc.GetCharIndexForParagraph(1) + 2), 2);
  EXPECT_THROW(E.Manager.GetMisspelledWord(3), Exception);
  // Has to come before the first CaretAt, because placing a caret is logged as a step itself.
  EXPECT_EQ(E.Host.Stack->ActionCount(), 0) << "the check is never an undo step";

  // The caret inside a listed word reports its index, elsewhere -1.
  E.CaretAt(14);
  EXPECT_EQ(E.Manager.MisspelledWordIndexAtCaret(), 1);
  E.CaretAt(6);
  EXPECT_EQ(E.Manager.MisspelledWordIndexAtCaret(), -1);

  // A word of the ignore-all list is marked ignored and not listed, until it leaves the list;
  // an occurrence ignored once stays ignored.
  E.Manager.IgnoreMisspelledWordOnce(1);  // "teh" at 13
  E.Manager.IgnoreMisspelledWordAll(u"teh");
  E.Manager.DoLiveSpellcheck();
  ASSERT_EQ(E.Manager.MisspelledWordCount(), 1);
  EXPECT_EQ(E.Manager.GetMisspelledWord(0), u"wrold");
  EXPECT_EQ(E.MarkAt(1), -2);
  EXPECT_TRUE(E.Manager.SpellingIgnoredByPosition(1));
  // The spaces around the word do not matter to the lookup.
  EXPECT_TRUE(E.Manager.SpellingIgnoredByWord(u" teh "));
  E.Doc.SpellIgnoreAllWords().Clear();
  E.Manager.DoLiveSpellcheck();
  ASSERT_EQ(E.Manager.MisspelledWordCount(), 2);
  EXPECT_EQ(E.Manager.GetMisspelledWordPosition(0), 1);
  // Indexes are handed out afresh by each check: with the word list cleared, the first "teh" is 0
  // again, while the one ignored by itself stays at -2.
  EXPECT_EQ(E.MarkAt(1), 0);
  EXPECT_EQ(E.MarkAt(13), -2);

  // Without live spelling nothing is marked; removing the speller clears every mark.
  E.Speller->Live = false;
  E.Manager.DoLiveSpellcheck();
  EXPECT_EQ(E.Manager.MisspelledWordCount(), 0);
  EXPECT_EQ(E.MarkAt(1), -1);
  E.Speller->Live = true;
  E.Manager.DoLiveSpellcheck();
  EXPECT_EQ(E.MarkAt(1), 0);
  E.Manager.SetLiveSpeller(nullptr);
  EXPECT_EQ(E.MarkAt(1), -1);
  EXPECT_EQ(E.Manager.MisspelledWordCount(), 0);
}

TEST(AdvEditInputManagerSpelling, TheWordBeingTypedWaitsForANavigation) {
  SpellEditor E({u"Hello"});
  int Refreshes = 0;
  E.Manager.OnForceInvalidateSpelling = [&](TObject*) { ++Refreshes; };
  E.CaretAt(6);
  // The space lands at 6 and "wrold" at 7 to 11, which are the position and length asked about
  // below.
  E.Type(u" wrold");
  E.Manager.DoLiveSpellcheck();
  EXPECT_EQ(E.Manager.MisspelledWordCount(), 0) << "the word under the caret is being typed";
  EXPECT_TRUE(E.Manager.UserIsTypingWordInPosition(7, 5));
  E.Manager.MoveLeft();
  // Exactly one, so the typing before it did not ask for a check. The handler only counts, which
  // is why the test runs the check itself.
  EXPECT_EQ(Refreshes, 1) << "the move asks the host to check again";
  E.Manager.DoLiveSpellcheck();
  ASSERT_EQ(E.Manager.MisspelledWordCount(), 1);
  EXPECT_EQ(E.Manager.GetMisspelledWord(0), u"wrold");
}

TEST(AdvEditInputManagerSpelling, IgnoringOnceAndEditingAnIgnoredOccurrence) {
  SpellEditor E({u"teh and teh"});
  E.Manager.DoLiveSpellcheck();
  ASSERT_EQ(E.Manager.MisspelledWordCount(), 2);
  // Indexes outside the list, negative ones included, do nothing.
  const uint32_t Before = DocHash(E.Doc);
  // Valid indexes are 0 and 1, so 2 is the first one past the end.
  for (int32_t Bad : {-1, -5, 2, 9}) E.Manager.IgnoreMisspelledWordOnce(Bad);
  EXPECT_EQ(E.MarkAt(1), 0);
  EXPECT_EQ(E.MarkAt(9), 1);
  (void)Before;
  E.Manager.IgnoreMisspelledWordOnce(0);
  // Ignoring index 0 does not renumber the list, so index 1 still means the second "teh" until the
  // next check.
  E.Manager.IgnoreMisspelledWordOnce(1);
  EXPECT_EQ(E.MarkAt(1), -2);
  EXPECT_EQ(E.MarkAt(9), -2);
  E.Manager.DoLiveSpellcheck();
  EXPECT_EQ(E.Manager.MisspelledWordCount(), 0) << "ignored occurrences stay unlisted";

  // Typing inside the first occurrence makes that one subject to checking again.
  E.CaretAt(2);
  // The word becomes "txeh" at 1 to 4 and the second "teh" moves from 9 to 10, taking its ignored
  // mark along.
  E.Type(u"x");
  EXPECT_EQ(E.MarkAt(1), -1);
  EXPECT_EQ(E.MarkAt(4), -1);
  EXPECT_EQ(E.MarkAt(10), -2) << "the other occurrence stays ignored";
  // Leaves typing first, because a check skips the word that is still being typed.
  E.Manager.MoveRight();
  E.Manager.DoLiveSpellcheck();
  ASSERT_EQ(E.Manager.MisspelledWordCount(), 1);
  EXPECT_EQ(E.Manager.GetMisspelledWord(0), u"txeh");
}

TEST(AdvEditInputManagerSpelling, ReplacingAWordIsOneStepAndLeavesTheCaretAfterIt) {
  SpellEditor E({u"a teh cat teh"});
  E.Manager.DoLiveSpellcheck();
  ASSERT_EQ(E.Manager.MisspelledWordCount(), 2);
  EXPECT_THROW(E.Manager.ReplaceMisspelledWord(-1, u"the"), Exception);
  EXPECT_THROW(E.Manager.ReplaceMisspelledWord(2, u"the"), Exception);
  const uint32_t Before = DocHash(E.Doc);
  const size_t Sequences = E.Host.SequenceCount();
  // The second "teh" fills 11 to 13. Its longer replacement fills 11 to 15, so the caret ends at
  // 16.
  E.Manager.ReplaceMisspelledWord(1, u"these");
  EXPECT_EQ(E.Text(), u"a teh cat these|");
  EXPECT_EQ(E.Selection(), std::make_pair(16, 0)) << "just after the new word";
  EXPECT_EQ(E.Host.SequenceCount(), Sequences + 1);
  EXPECT_EQ(E.Host.Stack->UndoCaption(), u"Replace Word");
  ASSERT_TRUE(E.Undo());
  EXPECT_EQ(E.Text(), u"a teh cat teh|");
  // The marks are the next check's business: after it the document is as before.
  E.Manager.DoLiveSpellcheck();
  EXPECT_EQ(DocHash(E.Doc), Before);
}

TEST(AdvEditInputManagerSpelling, IgnoringTheSelection) {
  SpellEditor E({u"say  wrold  now"});
  E.Manager.DoLiveSpellcheck();
  E.Manager.SetSelection(4, 9);  // "  wrold  "
  // With true the word goes on the document's ignore-all list, without the selected spaces around
  // it. With false, further down, only the selected occurrence is marked.
  E.Manager.IgnoreSpellingSelected(true);
  EXPECT_GE(E.Doc.SpellIgnoreAllWords().IndexOf(u"wrold"), 0) << "the bare word";
  EXPECT_EQ(E.Doc.SpellIgnoreAllWords().Count(), 1);
  E.Manager.SetSelection(6, 5);
  E.Manager.IgnoreSpellingSelected(false);
  EXPECT_EQ(E.MarkAt(6), -2);
  EXPECT_EQ(E.MarkAt(10), -2);
  EXPECT_EQ(E.MarkAt(1), -1);
  // Without a selection nothing happens.
  E.CaretAt(1);
  E.Manager.IgnoreSpellingSelected(true);
  EXPECT_EQ(E.Doc.SpellIgnoreAllWords().Count(), 1);
}

TEST(AdvEditInputManagerSpelling, WordsAtTheCaretAndAtAPoint) {
  SpellEditor E({u"first line", u"the wrold"});
  E.Manager.DoLiveSpellcheck();
  E.CaretAt(3);
  String Word;
  TPointF At;
  E.Manager.GetWordAtCaret(Word, At);
  EXPECT_EQ(Word, u"first");

  // On the misspelled word of the last line.
  const int32_t Pos = E.Doc.GetCharIndexForParagraph(1) + 5;
  TaeSelectionPoint P = E.Formatter.GetSelectionPointFromSelectionPos(TaeSelectionPos{Pos, false});
  const TRectF R = P.Item->GetLayoutBounds();
  // A value the call does not return here, so the checks show that Index was really written.
  int32_t Index = -9;
  E.Manager.GetWordAtPoint(R.Left + 2, (R.Top + R.Bottom) / 2, true, Word, At, Index);
  EXPECT_EQ(Word, u"wrold");
  EXPECT_EQ(Index, 0);
  EXPECT_NE(At.Y, 0.0f);
  // Far below the last line only the nearest word without RequireHit.
  const float Below = R.Bottom + 4 * R.Height();
  E.Manager.GetWordAtPoint(R.Left + 2, Below, true, Word, At, Index);
  EXPECT_EQ(Word, u"");
  EXPECT_EQ(Index, -1);
  E.Manager.GetWordAtPoint(R.Left + 2, Below, false, Word, At, Index);
  EXPECT_EQ(Word, u"wrold");
}

TEST(AdvEditInputManagerSpelling, OverwriteModeAndItsKey) {
  Editor E({u"x"});
  E.CaretAt(1);
  // Placing the caret has already fired events, so the count restarts here.
  E.CaretMoves = 0;
  ASSERT_TRUE(E.Manager.CaretValid());
  E.Manager.ToggleOverwriteMode();
  EXPECT_TRUE(E.Manager.OverwriteMode());
  EXPECT_EQ(E.CaretMoves, 1) << "the host redraws the caret";
  E.Manager.SetOverwriteMode(true);
  EXPECT_EQ(E.CaretMoves, 1) << "no change, no event";
  // With the key switched off ToggleOverwriteMode does nothing, and the mode stays on as it was
  // set.
  E.Manager.SetToggleOverwriteOnInsertKey(false);
  E.Manager.ToggleOverwriteMode();
  EXPECT_TRUE(E.Manager.OverwriteMode());
}

}  // namespace
