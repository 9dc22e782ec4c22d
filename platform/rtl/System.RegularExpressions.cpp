/*
 * Wraps PCRE2's 16-bit library in two matchers. TRegEx compiles a pattern, or takes it from a
 * small cache, and runs it over a cleaned copy of the input; each match holds a shared state from
 * which groups, replacement text and the next match are derived. TRegExScanner instead walks the
 * caller's own buffer and exposes raw offsets, reusing one match block. Offsets inside are 0-based
 * code units, while the positions TRegEx takes and its matches report are 1-based.
 */
#include "System.RegularExpressions.h"

// Must precede pcre2.h, which refuses to compile without a code unit width.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <new>
#include <string>

namespace lmr_regex_detail {

// Owns one compiled program. Copying is disabled because two owners would free Code twice; sharing
// goes through shared_ptr. The destructor also runs with a null Code after a failed compile, which
// PCRE2's free function accepts.
struct TCompiled {
  pcre2_code_16* Code = nullptr;
  uint32_t MatchOptions = 0;
  uint32_t CaptureCount = 0;
  TCompiled() = default;
  TCompiled(const TCompiled&) = delete;
  TCompiled& operator=(const TCompiled&) = delete;
  ~TCompiled() { pcre2_code_free_16(Code); }
};

// Result of one match attempt, not changed once Exec has returned it. It shares ownership of the
// program and the input, so a TMatch can still read groups or search on after its TRegEx and the
// caller's string are gone.
struct TMatchState {
  std::shared_ptr<const TCompiled> Re;
  std::shared_ptr<const String> Input;
  bool Success = false;
  std::vector<size_t> Ovector;  // start, end per group; PCRE2_UNSET when unset

  // Group 0, the whole match, is counted too: a pattern with two captures gives 3.
  size_t GroupCount() const { return Re ? Re->CaptureCount + 1 : 1; }
  // A group that took no part in the match is unset. The end-before-start test also rejects group
  // 0 when \K in a lookahead puts its start after its end, which would make the length in Group
  // wrap around.
  bool GroupSet(size_t G) const {
    return Success && 2 * G + 1 < Ovector.size() && Ovector[2 * G] != PCRE2_UNSET &&
           Ovector[2 * G + 1] >= Ovector[2 * G];
  }
  TGroup Group(size_t G) const {
    TGroup R;
    if (!GroupSet(G)) return R;
    R.Success = true;
    // Offsets 3 to 5 become Index 4 and Length 2.
    R.Index = static_cast<int32_t>(Ovector[2 * G] + 1);
    R.Length = static_cast<int32_t>(Ovector[2 * G + 1] - Ovector[2 * G]);
    R.Value = Input->substr(Ovector[2 * G], Ovector[2 * G + 1] - Ovector[2 * G]);
    return R;
  }
  String GroupText(size_t G) const { return GroupSet(G) ? Group(G).Value : String(); }
};

}  // namespace lmr_regex_detail

namespace {

using lmr_regex_detail::TCompiled;
using lmr_regex_detail::TMatchState;

PCRE2_SPTR16 Units(const String& S) { return reinterpret_cast<PCRE2_SPTR16>(S.data()); }

String PcreMessage(int Code) {
  PCRE2_UCHAR16 Buf[256];
  int N = pcre2_get_error_message_16(Code, Buf, 256);
  // Negative when PCRE2 does not know the code or the text does not fit the buffer.
  if (N < 0) return u"unknown error " + UTF8ToUTF16(std::to_string(Code));
  return String(reinterpret_cast<const char16_t*>(Buf), static_cast<size_t>(N));
}

// Translates the options into PCRE2 flags and raises ERegularExpressionError with offset and
// reason when the pattern is rejected. UTF mode is always on, so a surrogate pair counts as one
// character, and an unpaired surrogate in the pattern is a compile error.
std::shared_ptr<const TCompiled> Compile(const String& Pattern, TRegExOptions Options) {
  uint32_t Flags = PCRE2_UTF;
  if (Options.Contains(roIgnoreCase)) Flags |= PCRE2_CASELESS;
  if (Options.Contains(roMultiLine)) Flags |= PCRE2_MULTILINE;
  if (Options.Contains(roExplicitCapture)) Flags |= PCRE2_NO_AUTO_CAPTURE;
  if (Options.Contains(roSingleLine)) Flags |= PCRE2_DOTALL;
  if (Options.Contains(roIgnorePatternSpace)) Flags |= PCRE2_EXTENDED;
  int Err = 0;
  PCRE2_SIZE ErrOffset = 0;
  auto C = std::make_shared<TCompiled>();
  C->Code = pcre2_compile_16(Units(Pattern), Pattern.size(), Flags, &Err, &ErrOffset, nullptr);
  if (!C->Code)
    throw ERegularExpressionError(u"Error in regular expression at offset " + UTF8ToUTF16(std::to_string(ErrOffset)) +
                                  u": " + PcreMessage(Err));
  pcre2_pattern_info_16(C->Code, PCRE2_INFO_CAPTURECOUNT, &C->CaptureCount);
  // PCRE2 takes this option when matching, not when compiling, so it is stored beside the code for
  // Exec to pass on.
  if (Options.Contains(roNotEmpty)) C->MatchOptions |= PCRE2_NOTEMPTY;
  return C;
}

// Recently used compiled patterns of the class functions, most recent first.
std::shared_ptr<const TCompiled> CompileCached(const String& Pattern, TRegExOptions Options) {
  // Pattern and option bits together form the key, since the same text compiled with other options
  // is another program.
  struct TEntry {
    String Pattern;
    uint64_t Options;
    std::shared_ptr<const TCompiled> Compiled;
  };
  static std::mutex Lock;  // guards Cache
  static std::list<TEntry> Cache;
  constexpr size_t kCacheSize = 16;
  const uint64_t Bits = Options.ToBits();
  {
    std::lock_guard<std::mutex> Guard(Lock);
    for (auto It = Cache.begin(); It != Cache.end(); ++It)
      if (It->Options == Bits && It->Pattern == Pattern) {
        // Moves the node to the front without copying; It stays valid, so the next line may still
        // read through it.
        Cache.splice(Cache.begin(), Cache, It);
        return It->Compiled;
      }
  }
  // Compiled without holding the lock, so a slow pattern does not block other threads. Two threads
  // that miss the same pattern together each compile it and each add an entry.
  auto C = Compile(Pattern, Options);
  std::lock_guard<std::mutex> Guard(Lock);
  Cache.push_front({Pattern, Bits, C});
  // Drops the least recently used entry; matches still holding that program keep it alive.
  if (Cache.size() > kCacheSize) Cache.pop_back();
  return C;
}

// The input with unpaired surrogates replaced by U+FFFD (same length, same positions),
// so that UTF mode never rejects it.
std::shared_ptr<const String> SafeInput(const String& S) {
  // Copied once per search and then shared by every match reached through NextMatch. As the length
  // is unchanged, offsets found here also fit the caller's string, which Replace relies on.
  auto R = std::make_shared<String>(S);
  ReplaceLoneSurrogates(*R);
  return R;
}

// Runs one match from Offset; an unsuccessful state when nothing matches.
std::shared_ptr<const TMatchState> Exec(const std::shared_ptr<const TCompiled>& Re,
                                        const std::shared_ptr<const String>& Input, size_t Offset, uint32_t Extra = 0) {
  auto St = std::make_shared<TMatchState>();
  St->Re = Re;
  St->Input = Input;
  // An offset equal to the size is still tried, because an empty match can lie at the very end. A
  // null Re yields an unsuccessful state.
  if (!Re || Offset > Input->size()) return St;
  pcre2_match_data_16* Md = pcre2_match_data_create_from_pattern_16(Re->Code, nullptr);
  if (!Md) throw EOutOfMemory(u"Out of memory");
  // The match block was sized from the pattern, so it has room for all groups.
  int Rc = pcre2_match_16(Re->Code, Units(*Input), Input->size(), Offset, Re->MatchOptions | Extra, Md, nullptr);
  if (Rc >= 0) {
    uint32_t Pairs = pcre2_get_ovector_count_16(Md);
    const PCRE2_SIZE* Ov = pcre2_get_ovector_pointer_16(Md);
    // Copied out because the array belongs to Md, which is freed below.
    St->Ovector.assign(Ov, Ov + 2 * Pairs);
    St->Success = true;
  }
  // Freed ahead of the throw below, which would otherwise skip it.
  pcre2_match_data_free_16(Md);
  if (Rc < 0 && Rc != PCRE2_ERROR_NOMATCH)
    throw ERegularExpressionError(u"Error matching the regex: " + PcreMessage(Rc));
  return St;
}

// The match after Prev, stepping past an empty match as Perl does.
std::shared_ptr<const TMatchState> ExecNext(const TMatchState& Prev) {
  // Prev must be a successful match, as its Ovector is read unchecked; NextMatch tests this first.
  const String& In = *Prev.Input;
  size_t Start = Prev.Ovector[1];
  if (Prev.Ovector[0] != Prev.Ovector[1]) return Exec(Prev.Re, Prev.Input, std::max(Prev.Ovector[0], Start));
  // An empty match: first try a non-empty one at the same place, then move on one character.
  if (Start >= In.size()) return Exec(Prev.Re, Prev.Input, In.size() + 1);
  // Pattern "|a" on "ab" first matches empty at 0. This anchored retry then finds "a" at 0 to 1,
  // which stepping straight to offset 1 would miss.
  auto St = Exec(Prev.Re, Prev.Input, Start, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED);
  if (St->Success) return St;
  size_t Next = Start + 1;
  // Steps over both halves of a surrogate pair, since UTF mode rejects a start offset in the
  // middle of one.
  if (Next < In.size() && In[Start] >= 0xD800 && In[Start] <= 0xDBFF && In[Next] >= 0xDC00 && In[Next] <= 0xDFFF)
    ++Next;
  return Exec(Prev.Re, Prev.Input, Next);
}

// Turns a 1-based position into an offset: 5 gives 4, and anything below 1 starts at the
// beginning.
size_t StartOffset(int32_t StartPos) { return StartPos < 1 ? 0 : static_cast<size_t>(StartPos - 1); }

bool IsDigit(Char C) { return C >= u'0' && C <= u'9'; }

String Expand(const TMatchState& St, const String& Repl) {
  String R;
  const size_t N = Repl.size();
  const size_t Groups = St.GroupCount();
  for (size_t i = 0; i < N; ++i) {
    Char C = Repl[i];
    if (C == u'$' && i + 1 < N) {
      Char D = Repl[i + 1];
      if (D == u'$') {
        R += u'$';
        ++i;
        continue;
      }
      if (D == u'&') {
        R += St.GroupText(0);
        ++i;
        continue;
      }
      if (IsDigit(D)) {
        size_t G = static_cast<size_t>(D - u'0');
        size_t Used = 1;
        if (i + 2 < N && IsDigit(Repl[i + 2])) {
          size_t G2 = G * 10 + static_cast<size_t>(Repl[i + 2] - u'0');
          // Two digits are taken only if that group exists. With four captures, "$12" is group 1
          // followed by a literal "2"; with twelve, it is group 12.
          if (G2 < Groups) {
            G = G2;
            Used = 2;
          }
        }
        R += St.GroupText(G);
        i += Used;
        continue;
      }
      if (D == u'{') {
        size_t Close = Repl.find(u'}', i + 2);
        if (Close != String::npos) {
          String Name = Repl.substr(i + 2, Close - i - 2);
          bool AllDigits = !Name.empty() && std::all_of(Name.begin(), Name.end(), IsDigit);
          int G = -1;
          // At most five digits keeps the number within int, so stoi cannot overflow.
          if (AllDigits && Name.size() < 6)
            G = std::stoi(UTF16ToUTF8(Name));
          else if (!Name.empty())
            G = pcre2_substring_number_from_name_16(St.Re->Code, Units(Name));
          // An unknown name yields a negative number, and the whole "${name}" then stays in the
          // output as literal text.
          if (G >= 0) {
            R += St.GroupText(static_cast<size_t>(G));
            i = Close;
            continue;
          }
        }
      }
    } else if (C == u'\\' && i + 1 < N) {
      Char D = Repl[i + 1];
      if (D == u'\\') {
        R += u'\\';
        ++i;
        continue;
      }
      // Takes a single digit, unlike the $ form: "\12" is always group 1 followed by "2".
      if (IsDigit(D)) {
        R += St.GroupText(static_cast<size_t>(D - u'0'));
        ++i;
        continue;
      }
    }
    R += C;
  }
  return R;
}

}  // namespace

// ---------------------------------------------------------------------------
// TGroupCollection, TMatch, TMatchCollection
// ---------------------------------------------------------------------------

int32_t TGroupCollection::Count() const {
  // A failed match has no groups, not even group 0, so Item by index then raises for every index.
  return FState && FState->Success ? static_cast<int32_t>(FState->GroupCount()) : 0;
}

TGroup TGroupCollection::Item(int32_t Index) const {
  if (Index < 0 || Index >= Count())
    throw ERegularExpressionError(u"Index out of bounds (" + UTF8ToUTF16(std::to_string(Index)) + u")");
  return FState->Group(static_cast<size_t>(Index));
}

// The name is looked up in the pattern, not in the match: an unknown name raises even after a
// failed match, while a known one then returns an empty group.
TGroup TGroupCollection::Item(const String& Name) const {
  int G = -1;
  if (FState && FState->Re) G = pcre2_substring_number_from_name_16(FState->Re->Code, Units(Name));
  if (G < 0) throw ERegularExpressionError(u"Invalid group name (" + Name + u")");
  // G is non-negative only if FState was present, so it needs no null test here.
  if (!FState->Success) return TGroup{};
  return FState->Group(static_cast<size_t>(G));
}

bool TMatch::Success() const { return FState && FState->Success; }
int32_t TMatch::Index() const { return Success() ? FState->Group(0).Index : 0; }
int32_t TMatch::Length() const { return Success() ? FState->Group(0).Length : 0; }
String TMatch::Value() const { return Success() ? FState->Group(0).Value : String(); }

TGroupCollection TMatch::Groups() const {
  TGroupCollection G;
  G.FState = FState;
  return G;
}

TMatch TMatch::NextMatch() const {
  TMatch M;
  if (!Success()) {
    // A failed match returns itself, so calling NextMatch again at the end is harmless.
    M.FState = FState;
    return M;
  }
  M.FState = ExecNext(*FState);
  return M;
}

String TMatch::Result(const String& Pattern) const { return Success() ? Expand(*FState, Pattern) : String(); }

const TMatch& TMatchCollection::Item(int32_t Index) const {
  if (Index < 0 || Index >= Count())
    throw ERegularExpressionError(u"Index out of bounds (" + UTF8ToUTF16(std::to_string(Index)) + u")");
  return FItems[static_cast<size_t>(Index)];
}

// ---------------------------------------------------------------------------
// TRegEx
// ---------------------------------------------------------------------------

TRegEx::TRegEx(const String& Pattern, TRegExOptions Options) : FCompiled(Compile(Pattern, Options)) {}

bool TRegEx::IsMatch(const String& Input) const { return Match(Input).Success(); }
bool TRegEx::IsMatch(const String& Input, int32_t StartPos) const { return Match(Input, StartPos).Success(); }
// The overloads without options ignore empty matches: "a*" on "b" is false here.
bool TRegEx::IsMatch(const String& Input, const String& Pattern) { return IsMatch(Input, Pattern, {roNotEmpty}); }
bool TRegEx::IsMatch(const String& Input, const String& Pattern, TRegExOptions Options) {
  return Exec(CompileCached(Pattern, Options), SafeInput(Input), 0)->Success;
}

TMatch TRegEx::Match(const String& Input) const { return Match(Input, 1); }
TMatch TRegEx::Match(const String& Input, int32_t StartPos) const {
  TMatch M;
  M.FState = Exec(FCompiled, SafeInput(Input), StartOffset(StartPos));
  return M;
}
TMatch TRegEx::Match(const String& Input, const String& Pattern) { return Match(Input, Pattern, {roNotEmpty}); }
TMatch TRegEx::Match(const String& Input, const String& Pattern, TRegExOptions Options) {
  TRegEx R;
  // Puts the cached program into an otherwise empty TRegEx, so the instance method does the
  // matching without compiling again.
  R.FCompiled = CompileCached(Pattern, Options);
  return R.Match(Input);
}

TMatchCollection TRegEx::Matches(const String& Input) const { return Matches(Input, 1); }
TMatchCollection TRegEx::Matches(const String& Input, int32_t StartPos) const {
  TMatchCollection C;
  // Ends because ExecNext moves forward after an empty match and fails once past the end of the
  // input.
  for (TMatch M = Match(Input, StartPos); M.Success(); M = M.NextMatch()) C.FItems.push_back(M);
  return C;
}
TMatchCollection TRegEx::Matches(const String& Input, const String& Pattern) {
  return Matches(Input, Pattern, {roNotEmpty});
}
TMatchCollection TRegEx::Matches(const String& Input, const String& Pattern, TRegExOptions Options) {
  TRegEx R;
  R.FCompiled = CompileCached(Pattern, Options);
  return R.Matches(Input);
}

String TRegEx::Replace(const String& Input, const String& Replacement, int32_t Count) const {
  return Replace(
      Input, [&Replacement](const TMatch& M) { return M.Result(Replacement); }, Count);
}

// Copies the text between matches and puts the evaluator's result in place of each match. A
// negative Count replaces all, 0 returns the input unchanged. With \d on "a1b2" and "#" as the
// result, the first match has Start 1, so "a" and "#" are added and Last becomes 2; the second
// gives "a#b#".
String TRegEx::Replace(const String& Input, const TMatchEvaluator& Evaluator, int32_t Count) const {
  String R;
  size_t Last = 0;
  int32_t Done = 0;
  for (TMatch M = Match(Input); M.Success() && (Count < 0 || Done < Count); M = M.NextMatch(), ++Done) {
    size_t Start = static_cast<size_t>(M.Index() - 1);
    if (Start < Last) continue;  // a match reaching back before the last one (\K)
    // Taken from the caller's string, not the cleaned copy, so unpaired surrogates between matches
    // survive.
    R.append(Input, Last, Start - Last);
    R += Evaluator(M);
    Last = Start + static_cast<size_t>(M.Length());
  }
  R.append(Input, Last, String::npos);
  return R;
}

String TRegEx::Replace(const String& Input, const String& Pattern, const String& Replacement) {
  return Replace(Input, Pattern, Replacement, {roNotEmpty});
}
String TRegEx::Replace(const String& Input, const String& Pattern, const String& Replacement, TRegExOptions Options) {
  TRegEx R;
  R.FCompiled = CompileCached(Pattern, Options);
  return R.Replace(Input, Replacement);
}

// Puts a backslash before pattern characters so that Str matches literally. With UseWildCards, *
// and ? become ".*" and ".": "a*.txt" gives "a.*\.txt".
String TRegEx::Escape(const String& Str, bool UseWildCards) {
  static constexpr std::u16string_view Special = u"\\^$.|?*+()[]{}";
  String R;
  R.reserve(Str.size() * 2);
  for (Char C : Str) {
    if (UseWildCards && C == u'*')
      R += u".*";
    else if (UseWildCards && C == u'?')
      R += u'.';
    else {
      if (Special.find(C) != std::u16string_view::npos) R += u'\\';
      R += C;
    }
  }
  return R;
}

// ---------------------------------------------------------------------------
// TRegExScanner
// ---------------------------------------------------------------------------

namespace lmr_regex_detail {

// The scanner's compiled program, shared between a TRegExScanPattern and the scanners made from
// it, and freed with the last of them.
struct TScanCode {
  pcre2_code_16* Code = nullptr;
  uint32_t CaptureCount = 0;
  TScanCode() = default;
  TScanCode(const TScanCode&) = delete;
  TScanCode& operator=(const TScanCode&) = delete;
  ~TScanCode() {
    if (Code) pcre2_code_free_16(Code);
  }
};

// Working state of one scanner. Text is borrowed, so the caller's buffer must outlive the calls to
// Next. Pos above Length means the scan is over. Data is freed in the destructor body, before the
// member Re lets go of the program it was made from.
struct TScan {
  std::shared_ptr<const TScanCode> Re;
  pcre2_match_data_16* Data = nullptr;
  const char16_t* Text = nullptr;
  size_t Length = 0;
  size_t Pos = 0;
  int Error = 0;
  bool Matched = false;
  ~TScan() {
    if (Data) pcre2_match_data_free_16(Data);
  }
};

}  // namespace lmr_regex_detail

namespace {

std::shared_ptr<const lmr_regex_detail::TScanCode> CompileScanCode(const String& Pattern) {
  auto C = std::make_shared<lmr_regex_detail::TScanCode>();
  int Err = 0;
  PCRE2_SIZE ErrOffset = 0;
  // Compiled without flags, so matching goes by single code units and the text needs no surrogate
  // clean-up first.
  C->Code =
      pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(Pattern.data()), Pattern.size(), 0, &Err, &ErrOffset, nullptr);
  if (!C->Code)
    throw ERegularExpressionError(u"Error in regular expression at offset " + UTF8ToUTF16(std::to_string(ErrOffset)) +
                                  u": " + PcreMessage(Err));
  pcre2_jit_compile_16(C->Code, PCRE2_JIT_COMPLETE);  // the interpreter serves when JIT is missing
  pcre2_pattern_info_16(C->Code, PCRE2_INFO_CAPTURECOUNT, &C->CaptureCount);
  return C;
}

}  // namespace

TRegExScanPattern::TRegExScanPattern(const String& Pattern) : FCode(CompileScanCode(Pattern)) {}

TRegExScanPattern::~TRegExScanPattern() = default;

// The temporary pattern may go at once, as the scanner keeps its own reference to the program.
TRegExScanner::TRegExScanner(const String& Pattern) : TRegExScanner(TRegExScanPattern(Pattern)) {}

TRegExScanner::TRegExScanner(const TRegExScanPattern& Pattern) : FScan(std::make_unique<lmr_regex_detail::TScan>()) {
  FScan->Re = Pattern.FCode;
  // Allocated once and reused by each Next, which therefore has to overwrite the previous offsets.
  FScan->Data = pcre2_match_data_create_from_pattern_16(FScan->Re->Code, nullptr);
  if (!FScan->Data) throw std::bad_alloc();
}

TRegExScanner::~TRegExScanner() = default;

// Begins a new text with the same program, also clearing an earlier error. Must come before the
// first Next for a text to be scanned.
void TRegExScanner::Start(const char16_t* Text, size_t Length) {
  FScan->Text = Text;
  FScan->Length = Length;
  FScan->Pos = 0;
  FScan->Error = 0;
  FScan->Matched = false;
  FOffsets = nullptr;
}

// Finds the next match and points FOffsets at its start and end pairs, valid until the following
// Next or Start. Returns false at the end or on an error; MatchError tells the two apart.
bool TRegExScanner::Next() {
  lmr_regex_detail::TScan& s = *FScan;
  s.Matched = false;
  FOffsets = nullptr;
  if (s.Pos > s.Length || s.Error) return false;
  // A null Text is replaced by an empty literal, so PCRE2 gets a valid pointer.
  const int rc = pcre2_match_16(s.Re->Code, reinterpret_cast<PCRE2_SPTR16>(s.Text ? s.Text : u""), s.Length, s.Pos, 0,
                                s.Data, nullptr);
  if (rc < 0) {
    if (rc != PCRE2_ERROR_NOMATCH) s.Error = rc;
    // Puts Pos past the end, so later calls return false without matching again.
    s.Pos = s.Length + 1;
    return false;
  }
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer_16(s.Data);
  // A match from 3 to 5 continues at 5; an empty one at 3 continues at 4, so the scan cannot
  // stall. Unlike ExecNext, no second try is made at the same place.
  s.Pos = ov[1] > ov[0] ? ov[1] : ov[0] + 1;
  s.Matched = true;
  // Lets FOffsets point straight into PCRE2's array, with an unset group reading as the largest
  // size_t.
  static_assert(sizeof(PCRE2_SIZE) == sizeof(size_t) && PCRE2_UNSET == ~size_t(0));
  FOffsets = ov;
  // A start and an end for each group, group 0 included: two captures give 6 slots.
  FSlots = 2 * (static_cast<int32_t>(s.Re->CaptureCount) + 1);
  return true;
}

// Stays 0 when the text simply ran out of matches; otherwise PCRE2's negative code, kept until
// Start.
int TRegExScanner::MatchError() const { return FScan->Error; }

// Leaves out group 0, unlike TGroupCollection::Count.
int32_t TRegExScanner::GroupCount() const { return static_cast<int32_t>(FScan->Re->CaptureCount); }
