/*
 * Lets the rich-text engine check spelling through Hunspell. A caller passes back the parser
 * wrapper it got from here; the walking calls unwrap the control parser inside, bind the speller's
 * one parsing engine to it if the engine last walked another, and let the engine read words from
 * it. As that engine is shared, the serial number of the bound parser is the state that ties
 * successive calls together. The creation function configures a speller and hands its ownership to
 * the wrapper, which passes dictionary questions on to it.
 */
#include "KV.AdvEditAddictSpelling.Linux.h"

#include "KV.AdvEditInputManager.h"

namespace {

// A function-local static is built on first use, so registering a dialog works even while other
// static objects are still being initialized. It starts as an empty function, which
// ShowConfigDialog reads as no dialog.
TaeSpellCheckConfigDialog& ConfigDialog() {
  static TaeSpellCheckConfigDialog Dialog;
  return Dialog;
}

// dynamic_cast gives null both for a null pointer and for an object of another parser class, so
// both end in the same exception as a wrapper whose parser was released.
TaeAddictControlParser& ControlParserOf(const Ref<IaeSpellerParser>& Parser) {
  auto* Wrap = dynamic_cast<TaeAddictSpellParserWrap*>(Parser.get());
  if (!Wrap) throw Exception(u"This parser is no longer valid.");
  return Wrap->AddictSpellParser();
}

}  // namespace

void SetSpellCheckConfigDialog(TaeSpellCheckConfigDialog Dialog) { ConfigDialog() = std::move(Dialog); }

// ---------------------------------------------------------------------------
// TaeAddictSpellParserWrap
// ---------------------------------------------------------------------------

TaeAddictSpellParserWrap::TaeAddictSpellParserWrap(std::unique_ptr<TaeAddictControlParser> AParser)
    : FAddictSpellParser(std::move(AParser)) {}

TaeAddictSpellParserWrap::~TaeAddictSpellParserWrap() = default;

void TaeAddictSpellParserWrap::DoDictionaryConfigChange() {}

TaeAddictControlParser& TaeAddictSpellParserWrap::AddictSpellParser() const {
  if (!FAddictSpellParser) throw Exception(u"This parser is no longer valid.");
  return *FAddictSpellParser;
}

std::unique_ptr<TaeAddictControlParser> TaeAddictSpellParserWrap::ReleaseAddictSpellParser() {
  return std::move(FAddictSpellParser);
}

// ---------------------------------------------------------------------------
// TaeAddictSpellWrap
// ---------------------------------------------------------------------------

TaeAddictSpellWrap::TaeAddictSpellWrap(std::unique_ptr<TSpellSpeller> AAddictSpellBase)
    : FAddictSpellBase(std::move(AAddictSpellBase)) {}

TaeAddictSpellWrap::~TaeAddictSpellWrap() = default;

bool TaeAddictSpellWrap::ShowConfigDialog(TCommonCustomForm* ParentForm) {
  const TaeSpellCheckConfigDialog& Dialog = ConfigDialog();
  // The empty function is ruled out first, since calling it would throw std::bad_function_call.
  if (!Dialog || !Dialog(FAddictSpellBase->Config(), *FAddictSpellBase, ParentForm)) return false;
  // The saved lists take effect from the next check on.
  FAddictSpellBase->ConfigChanged();
  return true;
}

bool TaeAddictSpellWrap::GetWantLiveSpelling() { return FAddictSpellBase->HasOption(soLiveSpelling); }

Ref<IaeSpellerParser> TaeAddictSpellWrap::ParsingEngine_New(TaeInputManager* InputManager) {
  auto Parser = std::make_unique<TaeAddictControlParser>();
  Parser->Initialize(InputManager);
  return Ref<IaeSpellerParser>(new TaeAddictSpellParserWrap(std::move(Parser)));
}

TSpellParsingEngine& TaeAddictSpellWrap::EngineFor(TaeAddictControlParser& Parser) {
  TSpellParsingEngine& Engine = FAddictSpellBase->ParsingEngine();
  // A parser already bound is not initialized again, so that repeated calls for the next word
  // carry on with the same walk.
  if (FEngineParserSerial != Parser.Serial()) {
    Engine.Initialize(&Parser, ctLive);
    FEngineParserSerial = Parser.Serial();
  }
  return Engine;
}

void TaeAddictSpellWrap::ParsingEngine_InitializeForLiveSpelling(const Ref<IaeSpellerParser>& Parser) {
  TaeAddictControlParser& P = ControlParserOf(Parser);
  // Initializes even when this parser is already bound, which EngineFor would not do. Recording
  // the serial keeps the next EngineFor call from doing it a second time.
  FAddictSpellBase->ParsingEngine().Initialize(&P, ctLive);
  FEngineParserSerial = P.Serial();
}

String TaeAddictSpellWrap::ParsingEngine_NextSuspectWord(const Ref<IaeSpellerParser>& Parser, int32_t& Position) {
  TaeAddictControlParser& P = ControlParserOf(Parser);
  TSpellParsingEngine& Engine = EngineFor(P);
  // Options and word characters are handed over on every call, so a configuration changed between
  // two calls counts from the next one without binding the parser again.
  Engine.SetOptions(FAddictSpellBase->Options());
  Engine.SetWordCharacters(FAddictSpellBase->WordCharacters());
  // Nothing changes the document while the engine looks for the next suspect word.
  const TaeAddictControlParser::TReadSession Session(P);
  for (;;) {
    const String Word = Engine.NextWord();
    if (Word.empty()) {
      Position = 0;
      return Word;
    }
    // The parser then stands behind the word, so the word's length is taken off: position 12 after
    // a five-letter word gives 7.
    Position = P.ParseTextDataPos() - Length(Word);
    // The repeat test comes first, so a repeated word is answered although the dictionary may know
    // it, and no lookup is made for it.
    if (Engine.LastWordRepeated() || !FAddictSpellBase->CheckWord(Word)) return Word;
  }
}

void TaeAddictSpellWrap::ParsingEngine_SetPosition(const Ref<IaeSpellerParser>& Parser, int32_t NewPosition) {
  TaeAddictControlParser& P = ControlParserOf(Parser);
  // The parser moves before the engine restarts, so Restart finds it at the new position.
  P.SetCharPosition(NewPosition);
  EngineFor(P).Restart();
}

void TaeAddictSpellWrap::CheckParserDlg(const Ref<IaeSpellerParser>&) {}

bool TaeAddictSpellWrap::GetChecking() { return FAddictSpellBase->Checking(); }

bool TaeAddictSpellWrap::GetCanAddWord() { return FAddictSpellBase->ActiveCustomDictionary() != nullptr; }

void TaeAddictSpellWrap::AddWord(const String& NewWord) { FAddictSpellBase->AddWord(NewWord); }

bool TaeAddictSpellWrap::IsAddedWord(const String& Text) {
  TSpellCustomDictionary* D = FAddictSpellBase->ActiveCustomDictionary();
  return D && (D->Contains(Text) || D->Contains(SpellStripPunctuation(Text)));
}

void TaeAddictSpellWrap::RemoveAddedWord(const String& Text) {
  TSpellCustomDictionary* D = FAddictSpellBase->ActiveCustomDictionary();
  if (!D) return;
  // The word as given wins: with both "word," and "word" in the dictionary, a call with "word,"
  // removes just that one.
  if (D->Contains(Text))
    FAddictSpellBase->RemoveWord(Text);
  else
    FAddictSpellBase->RemoveWord(SpellStripPunctuation(Text));
}

void TaeAddictSpellWrap::Suggest(const String& Text, TStrings* Suggestions) {
  if (Suggestions) FAddictSpellBase->Suggest(Text, *Suggestions);
}

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------

void ConfigureAddictSpeller(TSpellSpeller& Speller, const String& DictionaryFolder, const String& UserSpellingFolder,
                            const String& ProgramFolder) {
  Speller.SetModalDialogs(true);
  Speller.SetConfigFile(UserSpellingFolder + u"spelling.cfg");
  Speller.SetLearningFile(UserSpellingFolder + u"learning.adl");
  Speller.SetSuggestionLearning(true);
  std::vector<String> Folders{UserSpellingFolder};
  if (DictionaryFolder != UserSpellingFolder) Folders.push_back(DictionaryFolder);
  Folders.push_back(ProgramFolder);
  Folders.push_back(SpellSystemDictionaryFolder());
  Speller.SetDictionaryFolders(Folders);
  Speller.SetCustomDictionaryFolder(UserSpellingFolder);
  Speller.LoadConfig();
  Speller.SetAvailableOptions(SpellAvailableOptions);
  // Masked after LoadConfig, as the loaded options are what has to be filtered.
  Speller.Config().SetOptions(Speller.Config().Options() & SpellOptionsMask);
}

Ref<IaeSpeller> CreateAddictSpellWrap(const String& DictionaryFolder, const String& UserSpellingFolder,
                                      const String& ProgramFolder) {
  auto Speller = std::make_unique<TSpellSpeller>();
  ConfigureAddictSpeller(*Speller, DictionaryFolder, UserSpellingFolder, ProgramFolder);
  return Ref<IaeSpeller>(new TaeAddictSpellWrap(std::move(Speller)));
}
