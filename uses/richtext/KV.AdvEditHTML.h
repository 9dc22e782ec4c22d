// Light HTML of rich-text paragraphs: the text with only bold, italic and underline as
// "<b>", "<i>", "<u>" tags (a style counts only where a run sets it itself, not by
// default), for outputs that show styled plain text (the schedule report, an outline
// slide's text). No document structure, fonts, sizes, colours or alignment. Lines end in
// CR LF; a tab is four spaces; "<", ">" and "&" in the text are written "&lt;", "&gt;",
// "&amp;" (the only entities), so a reader can tell text from tags. A line separator and a
// vertical tab (U+000B, the line break of text pasted from presentation programs) end a
// line; what an XML reader refuses is left out: the other control characters but LF and CR
// (C0, DEL and C1), U+FFFE, U+FFFF and surrogates that are not half of a pair.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "KV.AdvEditFormatBase.h"
#include "KV.AdvEditTextData.h"

class TaeHTMLWriter : public TObject {
 public:
  TaeHTMLWriter() = default;

  // Every paragraph in order; the last ends with a line break only when its text ends with
  // a paragraph separator.
  void AddTextData(const TaeTextData& TextData);
  // One paragraph, always followed by a line break.
  void AddParagraph(const TaeRawParagraph& RawParagraph);
  const String& HTML() const noexcept { return FHTMLContent; }

  // Adjust copies of the attributes before they are read (the formatter's render hooks).
  TaeGetRunAttributesEvent OnGetRunAttribtues;
  TaeGetParagraphAttributesEvent OnGetParagraphAttribtues;

 private:
  void WriteParagraph(const TaeRawParagraph& P, bool LineBreak);
  const TaeTextAttributes& RunAttributes(const TaeRawParagraph& P, const TaeTextAttributes& Stored);

  String FHTMLContent;
  // One shared object per distinct adjusted attribute set, by its hash.
  std::unordered_map<uint32_t, std::unique_ptr<TaeTextAttributes>> FAttributes;
};
