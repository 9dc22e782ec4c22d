// Word-width lists: a text split into words once, each word measured once, the widths kept
// as a compact byte list from which the number of wrapped lines at any width is counted by
// arithmetic alone. Also wrapping a text into lines with a measuring callback, and the line
// count and widest line of a text. Word boundaries come from the platform's word-break
// service, which a platform module registers at start (KV.WordWrapUtils.Linux).
//
// A word-width list is a sequence of entries: 255 is a line break of the text; any other
// entry is a word's width in whole units (rounded, halves to even), w = 254*k + r with
// 0 <= r <= 253 written as k bytes 254 followed by the byte r (600 is 254 254 92).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "System.Generics.Collections.h"
#include "System.h"

// One word-width list per list row or verse.
using TMultiByteDynArray = std::vector<TBytes>;

class IkvWordBreaks : public virtual IInterface {
 public:
  // The token at the 1-based Offset: a run of CR and LF characters (NewLine true), or a word
  // with at most one following whitespace character (NewLine false); empty beyond the text.
  virtual String GetNextWordAtOffset(int32_t Offset, bool& NewLine) = 0;
};

using TkvWordBreaksCreateMethod = Ref<IkvWordBreaks> (*)(const String& Text);

// The factory of word-break objects. The creator is set once at start; any thread may create.
class TkvWordBreaks {
 public:
  TkvWordBreaks() = delete;
  // Raises Exception "No default WordBreaks object loaded. ..." before a creator is registered.
  static Ref<IkvWordBreaks> Create(const String& Text);
  // The last registration wins; nullptr unregisters.
  static void RegisterDefaultCreateMethod(TkvWordBreaksCreateMethod CreateMethod) noexcept;
  static TkvWordBreaksCreateMethod DefaultCreateMethod() noexcept;
};

// Measures one word; Obj is the object the caller hands through.
using TkvMeasureWordFunc = std::function<float(TObject* Obj, const String& Word)>;
// Rounded widths of words already measured.
using TkvWordWidthCache = TDictionary<String, int32_t>;

// Appends the encoding of one width (negative widths count as 0).
void AppendWordWidth(TBytes& List, int64_t Width);

// The word-width list of Text. Widths of words found in Cache are not measured again;
// measured words are entered in Cache (when there is one).
TBytes BuildWordWrapListMeasured(const String& Text, const TkvMeasureWordFunc& Measure, TObject* Obj,
                                 TkvWordWidthCache* Cache);

// The canvas forms: the canvas's TextWidth of each word is its measure.
template <typename TCanvasT>
TBytes BuildWordWrapListCached(const String& Text, TCanvasT& Canvas, TkvWordWidthCache* Cache) {
  return BuildWordWrapListMeasured(
      Text, [&Canvas](TObject*, const String& Word) { return static_cast<float>(Canvas.TextWidth(Word)); }, nullptr,
      Cache);
}
template <typename TCanvasT>
TBytes BuildWordWrapList(const String& Text, TCanvasT& Canvas) {
  return BuildWordWrapListCached(Text, Canvas, nullptr);
}

// The number of lines the list needs at Width: 0 for an empty list or Width <= 0. A word
// wider than the line is cut; each further part of it takes Allowance more room (the lists
// pass 5), and when Width is not larger than Allowance each part takes the whole Width.
int32_t CountWordWrapLines(const TBytes& List, float Width, float Allowance);

// Text wrapped to Width with CR LF between the lines: a word wider than the line is cut to
// its longest prefix that fits (at least one character) and the rest wraps as a word of its
// own; a run of line breaks gives one line break; trailing line breaks are dropped.
String WordWrapText(const String& Text, const TkvMeasureWordFunc& Measure, TObject* Obj, float Width);

// Text split into lines at CR, LF or CR LF (a final line break adds no line).
std::vector<String> SplitTextLines(const String& Text);

// The number of lines of Text and the largest canvas text width among them (0 for none).
template <typename TCanvasT>
void GetTextLinesExtent(const String& Text, TCanvasT& Canvas, int32_t& LineCount, float& MaxWidth) {
  const std::vector<String> Lines = SplitTextLines(Text);
  LineCount = static_cast<int32_t>(Lines.size());
  MaxWidth = 0;
  for (const String& L : Lines) {
    const float W = static_cast<float>(Canvas.TextWidth(L));
    if (W > MaxWidth) MaxWidth = W;
  }
}
