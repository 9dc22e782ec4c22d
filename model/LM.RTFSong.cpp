/*
 * Keeps a song's slides as paragraph numbers into one rich-text document. SetRTF and SetText
 * replace the document and then run IndexSlides, which finds the slide starts, normalises the
 * separators and hands over to ApplyTemplateStyles; the slide readers work from the resulting
 * index. The index holds plain positions, so whoever adds or removes paragraphs through TextData()
 * has to call IndexSlides again. The presentation type should be set before loading, because its
 * setter only stores the value and the styles are chosen while indexing.
 */
#include "LM.RTFSong.h"

#include "KV.AdvEditRTF.h"
#include "KV.AdvEditUtils.h"
#include "LM.LabelInfo.h"

namespace {

// As the slide list raises it for an index outside it.
[[noreturn]] void RaiseArgumentOutOfRange() { throw EArgumentOutOfRangeException(u"Argument out of range"); }

// The template styles that are headings (song heading, song title, scripture reference,
// presentation heading).
bool IsHeadingTemplateStyle(int32_t Style) { return Style == 100 || Style == 102 || Style == 202 || Style == 300; }

// The three heading numbers are all known to IsHeadingTemplateStyle, so a paragraph carrying one
// of them counts as a heading when the slides are indexed.
void TypeStyles(TkvPresentationType Type, int32_t& Heading, int32_t& Body) {
  if (Type == ptSong) {
    Heading = 102;
    Body = 101;
  } else if (Type == ptScripture) {
    Heading = 202;
    Body = 201;
  } else {
    Heading = 300;
    Body = 302;
  }
}

}  // namespace

TaeRTFSong::TaeRTFSong() : FTextData(std::make_unique<TaeTextData>()) {}

TaeRTFSong::~TaeRTFSong() = default;

void TaeRTFSong::Clear() {
  FTextData->Clear();
  FSlideParaIndex.clear();
}

String TaeRTFSong::RTF() const { return FTextData->RTF(); }

void TaeRTFSong::SetRTF(const String& Value) {
  Clear();
  FTextData->SetRTF(Value);
  IndexSlides();
}

String TaeRTFSong::Text() const { return FTextData->Text(); }

void TaeRTFSong::SetText(const String& Value) {
  Clear();
  FTextData->SetText(Value);
  // A plain text separates its slides by blank lines.
  FTextData->SetVersion(0);
  IndexSlides();
}

// Either sign is enough: list level -1 or one of the heading styles.
bool TaeRTFSong::IsHeadingParagraph(int32_t Index) const {
  const TaeParagraphAttributes& A = FTextData->Paragraphs(Index)->ParagraphAttributes();
  return A.ListLevel() == -1 || IsHeadingTemplateStyle(A.TemplateStyle());
}

bool TaeRTFSong::IsSeparatorParagraph(int32_t Index) const {
  const TaeRawParagraph* P = FTextData->Paragraphs(Index);
  // From version 2 on only the marker separates, so a blank line inside a slide does not split it.
  // In older documents the blank line is itself the separator.
  if (FTextData->Version() >= 2) return P->ParagraphAttributes().SlideMarker();
  return P->EmptyParagraphOrOnlySpaces();
}

void TaeRTFSong::IndexSlides() {
  FSlideParaIndex.clear();
  if (FTextData->ParagraphCount() == 0) return;
  // The count is read again on each round because the loop inserts paragraphs.
  for (int32_t I = 0; I < FTextData->ParagraphCount(); ++I) {
    bool Starts = I == 0;
    if (!Starts) {
      const bool Heading = IsHeadingParagraph(I);
      // Only the first of several headings in a row starts a slide, so a title over a second
      // heading line stays together with it.
      if (Heading && !IsHeadingParagraph(I - 1))
        Starts = true;
      else
        Starts = IsSeparatorParagraph(I - 1) && !IsSeparatorParagraph(I);
    }
    if (!Starts) continue;
    if (I > 0) {
      TaeRawParagraph* Prior = FTextData->Paragraphs(I - 1);
      // An older document's blank line before the slide becomes its separator; anything
      // else gets a separator of its own.
      bool Insert = false;
      if (FTextData->Version() >= 2)
        Insert = !Prior->ParagraphAttributes().SlideMarker();
      else if (Prior->EmptyParagraphOrOnlySpaces())
        Prior->ParagraphAttributes().SetSlideMarker(true);
      else
        Insert = true;
      if (Insert) {
        FTextData->NewParagraph(I, paPrior)->ParagraphAttributes().SetSlideMarker(true);
        // The insertion moved the slide's first paragraph one place down. For a verse at 0 and a
        // heading at 1, the separator takes 1 and the slide is recorded at 2.
        ++I;
      }
    }
    FSlideParaIndex.push_back(I);
  }
  // The version may change only after the loop, since both the separator test and the choice above
  // depend on the old one. The lines "A", "", "B" of a version 0 text give the starts 0 and 2,
  // with paragraph 1 marked.
  FTextData->SetVersion(2);
  ApplyTemplateStyles();
}

void TaeRTFSong::ApplyTemplateStyles() {
  int32_t HeadingStyle = 0, BodyStyle = 0;
  TypeStyles(FPresentationType, HeadingStyle, BodyStyle);
  for (int32_t Slide = 0; Slide < SlideCount(); ++Slide) {
    int32_t Start = 0, Count = 0;
    GetSlideParagraphRange(Slide, Start, Count);
    for (int32_t I = Start; I < Start + Count; ++I) {
      TaeRawParagraph* P = FTextData->Paragraphs(I);
      const bool Heading = IsHeadingParagraph(I);
      // A heading recognised by its style alone gets the list level too, so it remains one if its
      // style changes later.
      if (Heading) P->ParagraphAttributes().SetListLevel(-1);
      int32_t Style = P->ParagraphAttributes().TemplateStyle();
      // Only a paragraph without a style gets a default; a style that is already set is kept and
      // applied again. In a song, a slide's first line that is a label name also takes the heading
      // style.
      if (Style == 0) {
        if (Heading ||
            (FPresentationType == ptSong && I == Start && IsLabelName(RemoveTrailingParaSeparator(P->TextNoObjs()), true)))
          Style = HeadingStyle;
        else
          Style = BodyStyle;
      }
      P->SetTemplateStyleNo(Style);
    }
  }
}

void TaeRTFSong::CheckSlideIndex(int32_t SlideIndex) const {
  if (SlideIndex < 0 || SlideIndex >= SlideCount()) RaiseArgumentOutOfRange();
}

void TaeRTFSong::GetSlideParagraphRange(int32_t SlideIndex, int32_t& ParaStart, int32_t& ParaCount) const {
  CheckSlideIndex(SlideIndex);
  ParaStart = FSlideParaIndex[static_cast<size_t>(SlideIndex)];
  // The - 1 leaves out the separator before the next slide. For "A", "", "", "B" the starts are 0
  // and 3, which gives 2 paragraphs for the first slide, and trimming the blank one leaves 1.
  if (SlideIndex + 1 < SlideCount())
    ParaCount = FSlideParaIndex[static_cast<size_t>(SlideIndex) + 1] - ParaStart - 1;
  else
    ParaCount = FTextData->ParagraphCount() - ParaStart;
  while (ParaCount > 1 && FTextData->Paragraphs(ParaStart + ParaCount - 1)->EmptyParagraphOrOnlySpaces()) --ParaCount;
}

void TaeRTFSong::SlideToTextData(int32_t SlideIndex, TaeTextData& TextDataTarget) const {
  // The target is emptied before the index is looked at, so it does not keep old content when the
  // call raises or adds nothing.
  TextDataTarget.Clear();
  if (SlideIndex < 0) RaiseArgumentOutOfRange();
  if (SlideIndex >= SlideCount()) return;
  int32_t Start = 0, Count = 0;
  GetSlideParagraphRange(SlideIndex, Start, Count);
  for (int32_t I = Start; I < Start + Count; ++I) TextDataTarget.AppendCopyOfParagraph(*FTextData->Paragraphs(I));
}

void TaeRTFSong::SlideToPlainStringList(int32_t SlideIndex, TStrings& StringListTarget) const {
  StringListTarget.Clear();
  if (SlideIndex < 0) RaiseArgumentOutOfRange();
  if (SlideIndex >= SlideCount()) return;
  int32_t Start = 0, Count = 0;
  GetSlideParagraphRange(SlideIndex, Start, Count);
  for (int32_t I = Start; I < Start + Count; ++I)
    StringListTarget.Add(RemoveTrailingParaSeparator(FTextData->Paragraphs(I)->Text()));
}

String TaeRTFSong::GetSlidePlainText(int32_t SlideIndex) const {
  // A negative index passes this test and raises in SlideToPlainStringList.
  if (SlideIndex >= SlideCount()) return String();
  TStringList Lines;
  SlideToPlainStringList(SlideIndex, Lines);
  return Lines.Text();
}

void TaeRTFSong::AddReference(int32_t SlideIndex, const String& Reference, int32_t RefStyle) {
  if (SlideIndex < 0) RaiseArgumentOutOfRange();
  if (SlideIndex >= SlideCount()) return;
  const int32_t Start = FSlideParaIndex[static_cast<size_t>(SlideIndex)];
  TaeRawParagraph* P = FTextData->NewParagraph(Start, paNext);
  // The new paragraph is a line of the slide, so it must not carry the separator mark when the
  // slides are indexed again. That indexing is needed because the insertion shifts the starts of
  // the slides that follow.
  P->ParagraphAttributes().SetSlideMarker(false);
  P->AppendText(Reference, nullptr, false);
  P->SetTemplateStyleNo(RefStyle);
  IndexSlides();
}

void TaeRTFSong::AppendTextData(const TaeTextData& TextDataSource) {
  if (FTextData->ParagraphCount() > 0)
    FTextData->NewParagraph(FTextData->ParagraphCount(), paPrior)->ParagraphAttributes().SetSlideMarker(true);
  // The start is taken after the separator is added and before the copies are: with 3 paragraphs
  // present, the separator is number 3 and the slide starts at 4. Separators within the source do
  // not split it here, as IndexSlides is not run.
  FSlideParaIndex.push_back(FTextData->ParagraphCount());
  FTextData->AppendParagraphCopies(TextDataSource);
}
