// Regular expressions of the run-time library on PCRE2's 16-bit API, in UTF mode:
// TRegEx (a copyable value holding its compiled pattern), TMatch, TGroup and
// TMatchCollection. Positions are 1-based UTF-16 indexes as in String.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "System.h"

LMR_DECLARE_EXCEPTION(ERegularExpressionError, Exception);

enum TRegExOption : uint8_t {
  roNone,
  roIgnoreCase,
  roMultiLine,
  roExplicitCapture,
  roCompiled,
  roSingleLine,
  roIgnorePatternSpace,
  roNotEmpty
};
using TRegExOptions = TSet<TRegExOption>;

namespace lmr_regex_detail {
struct TCompiled;
struct TMatchState;
struct TScan;
struct TScanCode;
}  // namespace lmr_regex_detail

struct TGroup {
  int32_t Index = 0;  // 1-based start; 0 when the group did not take part
  int32_t Length = 0;
  bool Success = false;
  String Value;
};

class TGroupCollection {
 public:
  // Group 0 is the whole match, then one per capturing group of the pattern.
  int32_t Count() const;
  // An index beyond Count raises ERegularExpressionError "Index out of bounds (%d)".
  TGroup Item(int32_t Index) const;
  // An unknown name raises ERegularExpressionError "Invalid group name (%s)".
  TGroup Item(const String& Name) const;
  TGroup operator[](int32_t Index) const { return Item(Index); }
  TGroup operator[](const String& Name) const { return Item(Name); }

 private:
  friend class TMatch;
  std::shared_ptr<const lmr_regex_detail::TMatchState> FState;
};

class TMatch {
 public:
  TMatch() = default;
  bool Success() const;
  int32_t Index() const;  // 1-based; 0 without success
  int32_t Length() const;
  String Value() const;
  TGroupCollection Groups() const;
  // The next match after this one in the same input (an unsuccessful match after the last).
  TMatch NextMatch() const;
  // The replacement text Pattern expanded for this match (see TRegEx::Replace).
  String Result(const String& Pattern) const;

 private:
  friend class TRegEx;
  std::shared_ptr<const lmr_regex_detail::TMatchState> FState;
};

class TMatchCollection {
 public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  const TMatch& Item(int32_t Index) const;
  const TMatch& operator[](int32_t Index) const { return Item(Index); }
  std::vector<TMatch>::const_iterator begin() const { return FItems.begin(); }
  std::vector<TMatch>::const_iterator end() const { return FItems.end(); }

 private:
  friend class TRegEx;
  std::vector<TMatch> FItems;
};

using TMatchEvaluator = std::function<String(const TMatch& Match)>;

class TRegEx {
 public:
  TRegEx() = default;
  // Compiles Pattern; an invalid pattern raises ERegularExpressionError
  // "Error in regular expression at offset %d: %s" with PCRE2's message.
  explicit TRegEx(const String& Pattern, TRegExOptions Options = {roNotEmpty});
  static TRegEx Create(const String& Pattern, TRegExOptions Options = {roNotEmpty}) { return TRegEx(Pattern, Options); }

  bool IsMatch(const String& Input) const;
  bool IsMatch(const String& Input, int32_t StartPos) const;
  // The class forms compile through a small process-wide cache of recent patterns.
  static bool IsMatch(const String& Input, const String& Pattern);
  static bool IsMatch(const String& Input, const String& Pattern, TRegExOptions Options);

  TMatch Match(const String& Input) const;
  TMatch Match(const String& Input, int32_t StartPos) const;
  static TMatch Match(const String& Input, const String& Pattern);
  static TMatch Match(const String& Input, const String& Pattern, TRegExOptions Options);

  TMatchCollection Matches(const String& Input) const;
  TMatchCollection Matches(const String& Input, int32_t StartPos) const;
  static TMatchCollection Matches(const String& Input, const String& Pattern);
  static TMatchCollection Matches(const String& Input, const String& Pattern, TRegExOptions Options);

  // Replaces every match (at most Count when Count >= 0). In Replacement, "$0", "$&" and
  // "\0" stand for the whole match, "$N", "${N}" and "\N" for group N, "${name}" for a
  // named group, "$$" for "$" and "\\" for "\"; anything else is literal.
  String Replace(const String& Input, const String& Replacement, int32_t Count = -1) const;
  String Replace(const String& Input, const TMatchEvaluator& Evaluator, int32_t Count = -1) const;
  static String Replace(const String& Input, const String& Pattern, const String& Replacement);
  static String Replace(const String& Input, const String& Pattern, const String& Replacement, TRegExOptions Options);

  // Str with every character that is special in a pattern escaped by "\"; with
  // UseWildCards, "*" becomes ".*" and "?" becomes "." (a file mask as a pattern).
  static String Escape(const String& Str, bool UseWildCards = false);

 private:
  std::shared_ptr<const lmr_regex_detail::TCompiled> FCompiled;
};

// A pattern compiled for scanners, as TRegExScanner compiles it, that any number of
// scanners share: matching only reads it, so scanners on several threads may use one.
class TRegExScanPattern {
 public:
  // An invalid pattern raises ERegularExpressionError as TRegEx does.
  explicit TRegExScanPattern(const String& Pattern);
  ~TRegExScanPattern();

 private:
  friend class TRegExScanner;
  std::shared_ptr<const lmr_regex_detail::TScanCode> FCode;
};

// A pattern compiled once, without UTF mode (every sequence of code units is valid input,
// lone surrogates included) and JIT-compiled where PCRE2 offers it, that walks the matches
// of a text without copying it and gives their group offsets. One walk at a time; the text
// must stay alive and unchanged during the walk.
class TRegExScanner {
 public:
  // An invalid pattern raises ERegularExpressionError as TRegEx does.
  explicit TRegExScanner(const String& Pattern);
  // A scanner of its own (its own match data) over a shared compiled pattern.
  explicit TRegExScanner(const TRegExScanPattern& Pattern);
  ~TRegExScanner();
  TRegExScanner(const TRegExScanner&) = delete;
  TRegExScanner& operator=(const TRegExScanner&) = delete;

  // Starts a walk over Length code units at Text.
  void Start(const char16_t* Text, size_t Length);
  // The next match, false when there is none or matching failed (MatchError then tells
  // PCRE2's negative error code; 0 at the plain end). An empty match moves on by one unit.
  bool Next();
  int MatchError() const;
  // Capturing groups of the pattern (group 0, the whole match, not counted).
  int32_t GroupCount() const;
  // Group I's 0-based start and end (exclusive) in the text; -1 for both when group I did
  // not take part in the match.
  ptrdiff_t GroupStart(int32_t I) const { return Offset(2 * I); }
  ptrdiff_t GroupEnd(int32_t I) const { return Offset(2 * I + 1); }
  bool GroupMatched(int32_t I) const { return GroupStart(I) >= 0; }

 private:
  ptrdiff_t Offset(int32_t Slot) const {
    if (!FOffsets || Slot < 0 || Slot >= FSlots) return -1;
    const size_t v = FOffsets[Slot];
    return v == ~size_t(0) ? -1 : static_cast<ptrdiff_t>(v);  // PCRE2_UNSET
  }
  std::unique_ptr<lmr_regex_detail::TScan> FScan;
  const size_t* FOffsets = nullptr;  // the match's offset pairs; null without a match
  int32_t FSlots = 0;
};
