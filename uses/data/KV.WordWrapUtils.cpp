/*
 * Measures a text word by word into a compact byte list, counts from that list the lines needed at
 * a given width, and also wraps or splits text directly. BuildWordWrapListMeasured and
 * WordWrapText both walk the text with 1-based positions, advancing by the length of each token
 * from the registered word breaker. A creator must therefore be registered before either gets a
 * non-empty text. CountWordWrapLines needs only the list, so one measured text can be counted
 * again at other widths without measuring.
 */
#include "KV.WordWrapUtils.h"

#include <atomic>
#include <cmath>
#include <limits>

#include "System.Math.h"

namespace {

// A function-local static is initialized on first use, so registering works even during the static
// initialization of another source file.
std::atomic<TkvWordBreaksCreateMethod>& Creator() noexcept {
  static std::atomic<TkvWordBreaksCreateMethod> C{nullptr};
  return C;
}

// In a width list, 255 is a line break and 254 means "add 254 and read on". The last byte of a
// word is 0 to 253, so it cannot be taken for either.
constexpr uint8_t kLineBreak = 255;
constexpr uint8_t kContinue = 254;

int64_t MeasureRounded(const TkvMeasureWordFunc& Measure, TObject* Obj, const String& Word) {
  return Round(static_cast<double>(Measure(Obj, Word)));
}

bool IsHighSurrogate(Char C) noexcept { return C >= 0xD800 && C <= 0xDBFF; }
bool IsLowSurrogate(Char C) noexcept { return C >= 0xDC00 && C <= 0xDFFF; }

// The length of S less its last character (a surrogate pair counts as one).
size_t WithoutLastChar(const String& S) noexcept {
  // S must not be empty, or the subtraction wraps. The result is 0 for a single character,
  // including a lone surrogate pair.
  size_t N = S.size() - 1;
  if (N > 0 && IsLowSurrogate(S[N]) && IsHighSurrogate(S[N - 1])) --N;
  return N;
}

}  // namespace

// ---------------------------------------------------------------------------
// Factory
// ---------------------------------------------------------------------------

Ref<IkvWordBreaks> TkvWordBreaks::Create(const String& Text) {
  // Loaded once, so the test and the call use the same pointer even if another thread registers in
  // between. The acquire pairs with the release store in RegisterDefaultCreateMethod.
  const TkvWordBreaksCreateMethod M = Creator().load(std::memory_order_acquire);
  if (!M)
    throw Exception(
        u"No default WordBreaks object loaded. Include KV.WordWrapUtils.WIN or KV.WordWrapUtils.MAC in your uses "
        u"clause.");
  return M(Text);
}

void TkvWordBreaks::RegisterDefaultCreateMethod(TkvWordBreaksCreateMethod CreateMethod) noexcept {
  Creator().store(CreateMethod, std::memory_order_release);
}

TkvWordBreaksCreateMethod TkvWordBreaks::DefaultCreateMethod() noexcept {
  return Creator().load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------
// Word-width lists
// ---------------------------------------------------------------------------

void AppendWordWidth(TBytes& List, int64_t Width) {
  if (Width < 0) Width = 0;
  const int64_t K = Width / kContinue;
  List.insert(List.end(), static_cast<size_t>(K), kContinue);
  // The closing byte is written even when it is 0, since it ends the word: 600 becomes 254, 254,
  // 92, and 254 becomes 254, 0. Without it the next word's width would be added to this one.
  List.push_back(static_cast<uint8_t>(Width - K * kContinue));
}

// The cache is keyed by the word's text alone, so one cache must serve only one way of measuring;
// after a font change, for example, its widths no longer apply.
TBytes BuildWordWrapListMeasured(const String& Text, const TkvMeasureWordFunc& Measure, TObject* Obj,
                                 TkvWordWidthCache* Cache) {
  TBytes List;
  List.reserve(50);
  const int32_t Len = Length(Text);
  if (Len == 0) return List;
  Ref<IkvWordBreaks> Breaks = TkvWordBreaks::Create(Text);
  int32_t Pos = 1;
  while (Pos <= Len) {
    bool NewLine = false;
    const String Word = Breaks->GetNextWordAtOffset(Pos, NewLine);
    if (Word.empty()) {  // never for a position inside the text; guards the walk
      ++Pos;
      continue;
    }
    if (NewLine) {
      // One byte for each token, whatever its length: a breaker that returns a run of CR and LF as
      // one token gives a single line break here.
      List.push_back(kLineBreak);
    } else {
      int32_t Cached = 0;
      int64_t W;
      if (Cache && Cache->TryGetValue(Word, Cached)) {
        W = Cached;
      } else {
        W = MeasureRounded(Measure, Obj, Word);
        // Limited to what the cache's int32_t can hold, so a cached and a fresh width give the
        // same bytes.
        if (W < 0) W = 0;
        if (W > std::numeric_limits<int32_t>::max()) W = std::numeric_limits<int32_t>::max();
        if (Cache) Cache->AddOrSetValue(Word, static_cast<int32_t>(W));
      }
      AppendWordWidth(List, W);
    }
    Pos += Length(Word);
  }
  List.shrink_to_fit();
  return List;
}

// ---------------------------------------------------------------------------
// Counting lines
// ---------------------------------------------------------------------------

int32_t CountWordWrapLines(const TBytes& List, float Width, float Allowance) {
  // Written as a negation so that a NaN width also gives 0.
  if (List.empty() || !(Width > 0)) return 0;
  const double LineW = Width;
  // What one cut takes off a word wider than the line. The part after a cut takes Allowance
  // more room; when that leaves nothing (Width <= Allowance) the cut takes the whole width,
  // so the count still ends.
  const double Step = Allowance < Width ? LineW - static_cast<double>(Allowance) : LineW;
  // Starts at 1 because breaks and wraps each add the line that follows them. A line break at the
  // end of the list thus counts an empty last line.
  int64_t Lines = 1;
  double X = 0;
  const size_t N = List.size();
  for (size_t I = 0; I < N; ++I) {
    if (List[I] == kLineBreak) {
      ++Lines;
      X = 0;
      continue;
    }
    double W = 0;
    while (I < N && List[I] == kContinue) {
      W += kContinue;
      ++I;
    }
    if (I < N) W += List[I];  // a list cut after a 254 sums what is there
    while (W > 0) {
      if (X + W > LineW) {
        // A word that does not fit behind others first moves to a new line, and is cut only if it
        // is too wide for that too. At width 100, words of 60 and 50 take two lines and no cut.
        if (X > 0) {
          ++Lines;
          X = 0;
          continue;
        }
        // As many cuts as the rest needs to fit, counted at once rather than one by one.
        double K = std::ceil((W - LineW) / Step);
        // Example: W 250, width 100, Allowance 10. Step is 90, K = ceil(150 / 90) = 2, and the 70
        // left over fit, so the word takes three lines.
        if (!(K >= 1)) K = 1;
        // The cap is above the largest int32_t, so the returned count is at its limit anyway, and
        // the cast to int64_t stays in range.
        if (K > 4.0e9) K = 4.0e9;
        W -= K * Step;
        Lines += static_cast<int64_t>(K);
        X = 0;
      } else {
        X += W;
        W = 0;
      }
    }
  }
  return Lines > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                     : static_cast<int32_t>(Lines);
}

// ---------------------------------------------------------------------------
// Wrapping text
// ---------------------------------------------------------------------------

String WordWrapText(const String& Text, const TkvMeasureWordFunc& Measure, TObject* Obj, float Width) {
  String Result;
  String Line;
  int64_t LineW = 0;
  auto Flush = [&] {
    Result += Line;
    Result += u"\r\n";
    Line.clear();
    LineW = 0;
  };
  const int32_t Len = Length(Text);
  if (Len > 0) {
    Ref<IkvWordBreaks> Breaks = TkvWordBreaks::Create(Text);
    int32_t Pos = 1;
    while (Pos <= Len) {
      bool NewLine = false;
      String Word = Breaks->GetNextWordAtOffset(Pos, NewLine);
      if (Word.empty()) {
        ++Pos;
        continue;
      }
      if (NewLine) {
        Flush();
        Pos += Length(Word);
        continue;
      }
      int64_t W = MeasureRounded(Measure, Obj, Word);
      bool Placed = false;
      while (static_cast<double>(LineW + W) > Width) {
        // Flushing empties Line, so the next pass tests the same word against a full line before
        // any cutting.
        if (!Line.empty()) {
          Flush();
          continue;
        }
        // The longest prefix that fits, at least one character.
        while (Word.size() > 1) {
          const size_t Shorter = WithoutLastChar(Word);
          // Stops at the first prefix that fits, or at one character even if that is too wide;
          // otherwise the walk could not advance. Each shorter prefix is measured anew.
          if (Shorter == 0 || !(static_cast<double>(W) > Width)) break;
          Word.resize(Shorter);
          W = MeasureRounded(Measure, Obj, Word);
        }
        Line = Word;
        LineW = W;
        Flush();
        // The cut prefix is already written out. Word now holds just that prefix, so Pos advances
        // by its length and the breaker delivers the rest as the next word. With 10 per character
        // and width 35, "abcdef" gives "abc", then "def".
        Placed = true;
        break;
      }
      if (!Placed) {
        Line += Word;
        LineW += W;
      }
      Pos += Length(Word);
    }
  }
  Flush();
  // Removes the break added by the last Flush and also those from line breaks at the end of Text:
  // "a" followed by LF comes back as "a".
  while (Result.size() >= 2 && Result[Result.size() - 2] == u'\r' && Result.back() == u'\n')
    Result.resize(Result.size() - 2);
  return Result;
}

// ---------------------------------------------------------------------------
// Lines of a text
// ---------------------------------------------------------------------------

std::vector<String> SplitTextLines(const String& Text) {
  // CR LF is one break, a lone CR or LF is one each, and empty lines between breaks are kept. A
  // break at the very end adds no empty line, and an empty text gives no lines.
  std::vector<String> Lines;
  size_t Start = 0;
  const size_t N = Text.size();
  size_t I = 0;
  while (I < N) {
    const Char C = Text[I];
    if (C == u'\r' || C == u'\n') {
      Lines.emplace_back(Text, Start, I - Start);
      I += (C == u'\r' && I + 1 < N && Text[I + 1] == u'\n') ? 2 : 1;
      Start = I;
    } else {
      ++I;
    }
  }
  if (Start < N) Lines.emplace_back(Text, Start, N - Start);
  return Lines;
}
