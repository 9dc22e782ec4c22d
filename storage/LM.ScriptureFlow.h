// Scripture passages flowed into slide texts: each passage (a run of verses of one chapter)
// becomes one rich-text document per slide, sized to the scripture element's box, with the
// verse numbers before each verse, a reference paragraph (such as "John 3:16-18 (KJV)") and
// the range id of the verses on that slide.
//
// The flow, in order: the verses of each passage are written into documents (one per passage,
// or one per verse with VersePerSlide), each verse's runs tagged with the verse; the documents
// get one common fill size between MaxFontPt and the smaller of MinFontPt and MaxFontPt with a
// header of the first passage's reference laid out above each; with AllowReflow a document
// taller than the box (less the header) is divided into pieces that fit; each document or
// piece becomes one slide, its reference read from the tags of its first and last character
// and written as a paragraph (hidden in the display view when it is not to show); a last fit
// between MaxFontPt and 1 point sizes the slides' texts together.
#pragma once

#include <cstdint>
#include <memory>

#include "KV.AdvEditFormatTypes.h"
#include "LM.BibleTypes.h"
#include "System.Classes.h"
#include "System.Generics.Collections.h"
#include "System.h"

class IkvDPIHelper;
class TaeParagraphAttributes;
class TaeTextAttributes;
class TaeTextData;
class TkvSlideElement;

// One passage: consecutive verses of one chapter of one translation. The caller fills it.
class TkvScriptureGroup {
 public:
  TkvScriptureGroup();
  ~TkvScriptureGroup();
  TkvScriptureGroup(const TkvScriptureGroup&) = delete;
  TkvScriptureGroup& operator=(const TkvScriptureGroup&) = delete;

  String Translation;  // the translation's abbreviation
  String BookName;     // the full book name
  String AbbrevName;   // the abbreviated book name
  int32_t ChapterNo = 0;
  int32_t VerseNo = 0;    // the first verse
  int32_t ThruVerse = 0;  // the last verse (VerseNo for one verse)
  // Entry k is the text of verse VerseNo + k.
  std::unique_ptr<TStringList> Scripture;
  // Its Translation, BookNo and ChapterNo make the slides' range ids.
  TkvBibleIDRec BibleIDRec;
};

class TkvScriptureGroupList : public TObjectList<TkvScriptureGroup> {
 public:
  TkvScriptureGroup* GetItem(int32_t Index) const { return Items(Index); }
  void SetItem(int32_t Index, TkvScriptureGroup* Value) { SetItems(Index, Value); }
};

// Where a slide's reference paragraph goes. Stored ordinals keep this order.
enum TkvScriptureReferenceLocation : uint8_t { srfBeforeSlide, srfAfterSlide, srfGroup };

// One slide of a flowed passage.
class TkvFlowedScriptureTextItem {
 public:
  // Takes ThisTextData when OwnThisTextData is set and a document is given; otherwise the item
  // holds a new, empty document.
  explicit TkvFlowedScriptureTextItem(std::unique_ptr<TaeTextData> ThisTextData = nullptr, bool OwnThisTextData = true);
  ~TkvFlowedScriptureTextItem();
  TkvFlowedScriptureTextItem(const TkvFlowedScriptureTextItem&) = delete;
  TkvFlowedScriptureTextItem& operator=(const TkvFlowedScriptureTextItem&) = delete;

  // The slide's text: its verse paragraph(s) and one reference paragraph.
  std::unique_ptr<TaeTextData> TextData;
  // The reference of the verses on this slide.
  String Reference;
  // The range id of the verses on this slide.
  int64_t RangeID = 0;
};

class TkvFlowedScriptureTextList : public TObjectList<TkvFlowedScriptureTextItem> {
 public:
  TkvFlowedScriptureTextItem* GetItem(int32_t Index) const { return Items(Index); }
  void SetItem(int32_t Index, TkvFlowedScriptureTextItem* Value) { SetItems(Index, Value); }

  // The passages cut into slides, in passage and verse order; the caller owns the list.
  // ScriptureGroupList must hold at least one passage. Attribute arguments may be nil (the
  // built-in defaults; verse numbers then take the scripture text's, superscript). Element is
  // the scripture element whose text-format transforms apply; TargetDims the box without the
  // element's margins. ShowVerseNumbers is not consulted: the numbers are always written and
  // the element's text style decides whether they show. The formatter's errors pass on.
  static std::unique_ptr<TkvFlowedScriptureTextList> NewFlowedScriptureTextList(
      const Ref<IkvDPIHelper>& DPIHelper, TkvScriptureGroupList& ScriptureGroupList,
      const TaeTextAttributes* DefaultRefTextAttribs, const TaeParagraphAttributes* DefaultRefParaAttribs,
      const TaeTextAttributes* DefaultScriptureTextAttribs, const TaeParagraphAttributes* DefaultScriptureParaAttribs,
      const TaeTextAttributes* DefaultVerseNoTextAttribs, int32_t MaxFontPt, int32_t MinFontPt,
      TkvSlideElement* Element, const TkvFormatElementTargetDims& TargetDims, bool ShowVerseNumbers, bool VersePerSlide,
      bool ShowEntireReference, bool ShowReference, TkvScriptureReferenceLocation ReferenceLocation,
      bool ShowCompletePassage, bool AllowReflow);
};

// "%s %d:%d" (name, chapter, From) when From = Thru, else "%s %d:%d-%d"; then " (%s)" with the
// translation. The name is the group's BookName with ShowEntireReference, else its AbbrevName.
String ScriptureGroupReference(const TkvScriptureGroup& Group, int32_t From, int32_t Thru, bool ShowEntireReference);
