/*
 * Appends paragraphs to one growing string as plain text with bold, italic and underline tags.
 * AddParagraph and AddTextData both go through WriteParagraph, which walks the characters, asks
 * RunAttributes for the style at each offset and emits tags where the style changes. Output builds
 * up over successive calls, so a writer collects one result until it is discarded. The event hooks
 * work on copies, so the source text keeps its own attributes.
 */
#include "KV.AdvEditHTML.h"

namespace {

constexpr char16_t kCRLF[] = u"\r\n";

// Bit flags, so a whole style combination fits one byte and a change shows as a single comparison
// in WriteParagraph.
enum TStyle : uint8_t { stBold = 1, stItalic = 2, stUnderline = 4 };

// Closes in the reverse order of Open, which keeps the tags nested: bold with underline opens as
// "<u><b>" and closes as "</b></u>".
void Close(String& Out, uint8_t S) {
  if (S & stBold) Out += u"</b>";
  if (S & stItalic) Out += u"</i>";
  if (S & stUnderline) Out += u"</u>";
}

void Open(String& Out, uint8_t S) {
  if (S & stUnderline) Out += u"<u>";
  if (S & stItalic) Out += u"<i>";
  if (S & stBold) Out += u"<b>";
}

bool IsHighSurrogate(char16_t C) { return C >= 0xD800 && C < 0xDC00; }
bool IsLowSurrogate(char16_t C) { return C >= 0xDC00 && C < 0xE000; }

// What a strict reader refuses in text: the control characters but tab, LF and CR (C0, DEL
// and C1), U+FFFE, U+FFFF, and a surrogate that is not half of a pair.
bool LeftOut(const String& Text, size_t I) {
  const char16_t C = Text[I];
  if (C < 0x20) return C != u'\t' && C != u'\n' && C != u'\r';
  if (C >= 0x7F && C <= 0x9F) return true;
  if (C == 0xFFFE || C == 0xFFFF) return true;
  if (IsHighSurrogate(C)) return I + 1 >= Text.size() || !IsLowSurrogate(Text[I + 1]);
  if (IsLowSurrogate(C)) return I == 0 || !IsHighSurrogate(Text[I - 1]);
  return false;
}

}  // namespace

// Without a hook the stored object is returned as it is. With one, the adjusted copy is kept in
// FAttributes under its hash, so the returned reference stays valid after the local copy is gone.
const TaeTextAttributes& TaeHTMLWriter::RunAttributes(const TaeRawParagraph& P, const TaeTextAttributes& Stored) {
  if (!OnGetRunAttribtues) return Stored;
  std::unique_ptr<TaeTextAttributes> Copy = Stored.Clone();
  OnGetRunAttribtues(this, P, *Copy);
  const uint32_t Hash = Copy->AttributesHash();
  auto It = FAttributes.find(Hash);
  if (It != FAttributes.end()) return *It->second;
  return *FAttributes.emplace(Hash, std::move(Copy)).first->second;
}

void TaeHTMLWriter::WriteParagraph(const TaeRawParagraph& P, bool LineBreak) {
  float TopMargin;
  if (OnGetParagraphAttribtues) {
    std::unique_ptr<TaeParagraphAttributes> Copy = P.ParagraphAttributes().Clone();
    OnGetParagraphAttribtues(this, P, *Copy);
    TopMargin = Copy->MarginTop();
  } else {
    TopMargin = P.ParagraphAttributes().MarginTop();
  }
  // A positive top margin becomes a blank line before the paragraph, whatever its size.
  if (TopMargin > 0) FHTMLContent += kCRLF;
  const String& Text = P.Text();
  const TaeTextRunAttributeList& Runs = P.RunAttributeList();
  uint8_t S = 0;
  // Attribute offsets count from 1 while the string index counts from 0, hence the I - 1 below.
  for (int32_t I = 1; I <= int32_t(Text.size()); ++I) {
    const TaeTextAttributes* Stored = Runs.GetAttributesAtOffset(I);
    uint8_t N = 0;
    if (Stored != nullptr) {
      const TaeTextAttributes& A = RunAttributes(P, *Stored);
      if (!A.UsingDefBold() && A.IsBold()) N |= stBold;
      if (!A.UsingDefItalic() && A.IsItalic()) N |= stItalic;
      if (!A.UsingDefUnderline() && A.IsUnderline()) N |= stUnderline;
    }
    if (N != S) {
      // All open tags are closed before the new set opens, so going from bold to bold italic
      // writes "</b><i><b>" and never overlaps tags.
      Close(FHTMLContent, S);
      Open(FHTMLContent, N);
      S = N;
    }
    const char16_t C = Text[size_t(I - 1)];
    switch (C) {
      case u'\u2029':
      // Paragraph separators and object placeholders write nothing here; the line end comes from
      // the LineBreak argument.
      case u'\uFFFC': break;
      case u'\t': FHTMLContent += u"    "; break;
      case u'\v':  // the line break of text pasted from presentation programs
      case u'\u2028': FHTMLContent += kCRLF; break;
      case u'<': FHTMLContent += u"&lt;"; break;
      case u'>': FHTMLContent += u"&gt;"; break;
      case u'&': FHTMLContent += u"&amp;"; break;
      default:
        if (!LeftOut(Text, size_t(I - 1))) FHTMLContent += C;
    }
  }
  // Styles are closed before the line break, so no tag spans two paragraphs.
  Close(FHTMLContent, S);
  if (LineBreak) FHTMLContent += kCRLF;
}

void TaeHTMLWriter::AddParagraph(const TaeRawParagraph& RawParagraph) { WriteParagraph(RawParagraph, true); }

void TaeHTMLWriter::AddTextData(const TaeTextData& TextData) {
  const int32_t Count = TextData.ParagraphCount();
  for (int32_t I = 0; I < Count; ++I) {
    const TaeRawParagraph& P = *TextData.Paragraphs(I);
    const bool Last = I == Count - 1;
    WriteParagraph(P, !Last || (!P.Text().empty() && P.Text().back() == u'\u2029'));
  }
}
