// The words of a song (or a scripture text) as one rich-text document whose slides follow
// each other, separated by separator paragraphs: the index of slide starts, the separators
// normalised, the template styles of each paragraph, single slides handed out.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "KV.AdvEditTextData.h"
#include "LM.Database.h"
#include "System.Classes.h"
#include "System.h"

class TaeRTFSong : public TObject {
 public:
  // An empty document and index, a song.
  TaeRTFSong();
  ~TaeRTFSong() override;
  TaeRTFSong(const TaeRTFSong&) = delete;
  TaeRTFSong& operator=(const TaeRTFSong&) = delete;

  void Clear();
  // The document as the engine's rich text; setting it parses it (a refused text leaves no
  // paragraph) and indexes the slides.
  String RTF() const;
  void SetRTF(const String& Value);
  // The document's text; setting it makes a plain document from outside (version 0, blank
  // lines separate the slides) and indexes the slides.
  String Text() const;
  void SetText(const String& Value);

  TaeTextData& TextData() { return *FTextData; }
  const std::vector<int32_t>& SlideParaIndex() const { return FSlideParaIndex; }
  int32_t SlideCount() const { return static_cast<int32_t>(FSlideParaIndex.size()); }
  TkvPresentationType PresentationType() const { return FPresentationType; }
  void SetPresentationType(TkvPresentationType Value) { FPresentationType = Value; }

  // Finds where each slide starts, puts a marked separator before each slide but the first,
  // makes the document version 2 and gives each slide's paragraphs their template styles.
  void IndexSlides();
  // The slide's paragraphs without the separator after it and without trailing blank
  // paragraphs (its first paragraph always counts). EArgumentOutOfRangeException for an
  // index outside the slides.
  void GetSlideParagraphRange(int32_t SlideIndex, int32_t& ParaStart, int32_t& ParaCount) const;
  // Each clears its target; a slide index at or above SlideCount adds nothing, a negative one
  // raises EArgumentOutOfRangeException.
  void SlideToTextData(int32_t SlideIndex, TaeTextData& TextDataTarget) const;
  void SlideToPlainStringList(int32_t SlideIndex, TStrings& StringListTarget) const;
  // The slide's lines, each followed by a line break; empty for an index at or above SlideCount.
  String GetSlidePlainText(int32_t SlideIndex) const;
  // Puts a paragraph holding Reference in RefStyle before the slide's first paragraph.
  void AddReference(int32_t SlideIndex, const String& Reference, int32_t RefStyle);
  // Appends the source's paragraphs as one more slide (after a marked separator when the
  // document is not empty).
  void AppendTextData(const TaeTextData& TextDataSource);

 private:
  bool IsHeadingParagraph(int32_t Index) const;
  bool IsSeparatorParagraph(int32_t Index) const;
  void CheckSlideIndex(int32_t SlideIndex) const;
  void ApplyTemplateStyles();

  std::unique_ptr<TaeTextData> FTextData;
  std::vector<int32_t> FSlideParaIndex;
  TkvPresentationType FPresentationType = ptSong;
};
