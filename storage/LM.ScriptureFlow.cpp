/*
 * Turns Bible passages into slide documents by writing tagged verses, fitting them to a box,
 * dividing those that are too tall and adding a reference paragraph to each slide. Tags carry the
 * verse identity through the division: every run holds an index into a table of group and verse
 * number, and the first and last tag of a finished piece tell which verses it contains. One
 * formatter serves all steps and its state carries over, so each height is read directly after the
 * layout it belongs to.
 */
#include "LM.ScriptureFlow.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "KV.AdvEditAttributes.h"
#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditTextData.h"
#include "KV.DPIHelper.h"
#include "LM.SlideElementText.h"
#include "System.SysUtils.h"

TkvScriptureGroup::TkvScriptureGroup() : Scripture(std::make_unique<TStringList>()) {}
TkvScriptureGroup::~TkvScriptureGroup() = default;

// TextData is non-null after construction whichever branch runs. A document passed with
// OwnThisTextData false is not kept: it is destroyed with the parameter, and the item starts
// empty.
TkvFlowedScriptureTextItem::TkvFlowedScriptureTextItem(std::unique_ptr<TaeTextData> ThisTextData,
                                                       bool OwnThisTextData) {
  if (OwnThisTextData && ThisTextData)
    TextData = std::move(ThisTextData);
  else
    TextData = std::make_unique<TaeTextData>();
}

// Defined here, where TaeTextData is a complete type; the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
TkvFlowedScriptureTextItem::~TkvFlowedScriptureTextItem() = default;

String ScriptureGroupReference(const TkvScriptureGroup& Group, int32_t From, int32_t Thru, bool ShowEntireReference) {
  const String& Name = ShowEntireReference ? Group.BookName : Group.AbbrevName;
  String Result = From == Thru ? Format(u"%s %d:%d", {Name, Group.ChapterNo, From})
                               : Format(u"%s %d:%d-%d", {Name, Group.ChapterNo, From, Thru});
  return Result + Format(u" (%s)", {Group.Translation});
}

namespace {

// The verse a tag stands for while one flow runs.
struct TkvScriptureGroupItemTag {
  // Not owned; it points into the caller's group list, which must stay alive during the flow.
  TkvScriptureGroup* ScriptureGroup = nullptr;
  int32_t ThisVerseNo = 0;
};

// Decides visibility only. With rmNone the reference paragraph is still written, but hidden;
// rmGroup shows it on the last piece of a document, rmEverySlide on each slide.
enum TReferenceMode : uint8_t { rmNone, rmGroup, rmEverySlide };

// Builds a separate object, so the tags and sizes set later in the flow do not touch the caller's
// attributes. With null Defaults the built-in values remain.
std::unique_ptr<TaeTextAttributes> TextAttributesFrom(const TaeTextAttributes* Defaults) {
  auto Result = std::make_unique<TaeTextAttributes>();
  if (Defaults) {
    Result->AssignAsDefaults(*Defaults);
    Result->SetTemplateStyle(Defaults->TemplateStyle());
  }
  return Result;
}

std::unique_ptr<TaeParagraphAttributes> ParaAttributesFrom(const TaeParagraphAttributes* Defaults) {
  auto Result = std::make_unique<TaeParagraphAttributes>();
  if (Defaults) {
    Result->AssignAsDefaults(*Defaults);
    Result->SetTemplateStyle(Defaults->TemplateStyle());
  }
  return Result;
}

// The tag of the run at the document's first character, and of its last character before the
// closing paragraph separator.
void FirstLastTags(const TaeTextData& Doc, int32_t& First, int32_t& Last) {
  First = Last = 0;
  const int32_t N = Doc.ParagraphCount();
  for (int32_t P = 0; P < N; ++P) {
    const TaeRawParagraph* Para = Doc.Paragraphs(P);
    // Positions count from 1, and a closing separator is not text: a paragraph of length 1 that
    // ends with a separator is skipped as empty. If no paragraph has text, both tags stay 0.
    if (Para->TextLength() > (Para->EndsWithParaSeparator() ? 1 : 0)) {
      First = Para->GetAttributesAtPos(1)->Tag();
      break;
    }
  }
  for (int32_t P = N - 1; P >= 0; --P) {
    const TaeRawParagraph* Para = Doc.Paragraphs(P);
    // A length of 6 including the separator gives 5, the position of the last real character.
    const int32_t Chars = Para->TextLength() - (Para->EndsWithParaSeparator() ? 1 : 0);
    if (Chars > 0) {
      Last = Para->GetAttributesAtPos(Chars)->Tag();
      break;
    }
  }
}

}  // namespace

std::unique_ptr<TkvFlowedScriptureTextList> TkvFlowedScriptureTextList::NewFlowedScriptureTextList(
    const Ref<IkvDPIHelper>& DPIHelper, TkvScriptureGroupList& ScriptureGroupList,
    const TaeTextAttributes* DefaultRefTextAttribs, const TaeParagraphAttributes* DefaultRefParaAttribs,
    const TaeTextAttributes* DefaultScriptureTextAttribs, const TaeParagraphAttributes* DefaultScriptureParaAttribs,
    const TaeTextAttributes* DefaultVerseNoTextAttribs, int32_t MaxFontPt, int32_t MinFontPt, TkvSlideElement* Element,
    const TkvFormatElementTargetDims& TargetDims, bool /*ShowVerseNumbers*/, bool VersePerSlide,
    bool ShowEntireReference, bool ShowReference, TkvScriptureReferenceLocation ReferenceLocation,
    bool ShowCompletePassage, bool AllowReflow) {
  assert(ScriptureGroupList.Count() > 0 && "a scripture flow needs at least one passage");
  // Keeps the lower bound from exceeding the upper one: MinFontPt 40 with MaxFontPt 32 gives 32.
  const int32_t MinPt = std::min(MinFontPt, MaxFontPt);

  auto Result = std::make_unique<TkvFlowedScriptureTextList>();
  TaeTextFormatterWin Formatter(DPIHelper);
  Formatter.SetIgnoreAlignment(true);
  // A working copy for the split; TargetDims stays unchanged because both fits start from it.
  TkvFormatElementTargetDims LocalDims = TargetDims;
  if (Element) TkvTextResource::UpdateFormatterTransforms(Formatter, Element);

  // srfBeforeSlide and srfAfterSlide share rmEverySlide; they differ only in where the paragraph
  // is inserted later.
  const TReferenceMode Mode = !ShowReference ? rmNone : ReferenceLocation == srfGroup ? rmGroup : rmEverySlide;

  std::unique_ptr<TaeTextAttributes> RefText = TextAttributesFrom(DefaultRefTextAttribs);
  std::unique_ptr<TaeParagraphAttributes> RefPara = ParaAttributesFrom(DefaultRefParaAttribs);
  std::unique_ptr<TaeTextAttributes> ScriptureText = TextAttributesFrom(DefaultScriptureTextAttribs);
  std::unique_ptr<TaeParagraphAttributes> ScripturePara = ParaAttributesFrom(DefaultScriptureParaAttribs);
  std::unique_ptr<TaeTextAttributes> VerseNoText;
  if (DefaultVerseNoTextAttribs) {
    VerseNoText = TextAttributesFrom(DefaultVerseNoTextAttribs);
  } else {
    VerseNoText = TextAttributesFrom(DefaultScriptureTextAttribs);
    VerseNoText->SetSuperscriptOn();
  }
  for (TaeTextAttributes* A : {RefText.get(), ScriptureText.get(), VerseNoText.get()}) A->SetMisspelled(-2);

  // The header: the first passage's whole reference, for the fit and the height only.
  TkvScriptureGroup& FirstGroup = *ScriptureGroupList.GetItem(0);
  // Built whatever ShowReference says, so its height is taken off the box even when the references
  // end up hidden.
  TaeTextData Header;
  Header.NewParagraph(0, paNew, RefPara.get(), RefText.get())
      ->AppendText(ScriptureGroupReference(FirstGroup, FirstGroup.VerseNo, FirstGroup.ThruVerse, ShowEntireReference),
                   RefText.get(), false);

  // The verse documents, every verse's runs tagged with its index in Tags.
  std::vector<TkvScriptureGroupItemTag> Tags;
  std::vector<std::unique_ptr<TaeTextData>> Verses;
  for (int32_t G = 0; G < ScriptureGroupList.Count(); ++G) {
    TkvScriptureGroup* Group = ScriptureGroupList.GetItem(G);
    TaeTextData* Current = nullptr;
    // Both ends are included; a group whose ThruVerse lies below its VerseNo adds no document.
    for (int32_t V = Group->VerseNo; V <= Group->ThruVerse; ++V) {
      if (!Current) {
        Verses.push_back(std::make_unique<TaeTextData>());
        Current = Verses.back().get();
        Current->NewParagraph(0, paNew, ScripturePara.get(), ScriptureText.get());
      } else {
        Current->AppendTextNoLineParse(u" ", nullptr);
      }
      Tags.push_back({Group, V});
      // Numbering runs on across groups: after a first passage of verses 16-18 (tags 0 to 2), the
      // first verse of the next passage gets tag 3.
      const int32_t Tag = int32_t(Tags.size()) - 1;
      // Set before the appends below, which pass these attributes. Number and text share the tag,
      // so a piece that begins with either one leads to the same verse.
      ScriptureText->SetTag(Tag);
      VerseNoText->SetTag(Tag);
      // The no-break space keeps the number on the same line as the verse's first word.
      Current->AppendTextNoLineParse(Format(u"%d%s", {V, String(u"\u00A0")}), VerseNoText.get());
      // For a passage starting at verse 16, verse 18 reads entry 2.
      Current->AppendTextNoLineParse(Group->Scripture->Strings(V - Group->VerseNo), ScriptureText.get());
      if (VersePerSlide) Current = nullptr;
    }
  }

  // The first fit, the header above each document.
  {
    std::vector<TaeTextData*> List;
    for (const auto& D : Verses) List.push_back(D.get());
    const float Multiple =
        Formatter.CalcOptimalFillFontMultipleWithHeader(float(MaxFontPt), float(MinPt), TargetDims, true, List, Header);
    // The slides' reference paragraphs do not exist yet, so the multiple goes into the attributes
    // they will be built from: a size of 40 with a multiple of 0.5 becomes 20. A multiple of 0 or
    // less leaves the size alone.
    if (Multiple > 0) RefText->SetSizeScaled(RefText->SizeScaled() * Multiple);
  }

  // The split: Slides holds every slide's document in order; LastPieces the documents that end
  // a passage document (the document itself when it was not divided).
  LocalDims.RecalculateAutosizedFormatFrom(TargetDims, Formatter.FontScale());
  Formatter.Format(Header, LocalDims);
  // Must be read before a verse document is formatted. A box height of 400 and a header of 50
  // leave 350 for verses.
  const float Available = LocalDims.Size.cy - Formatter.FormatHeight();
  std::vector<std::unique_ptr<TaeTextData>> Slides;
  std::vector<const TaeTextData*> LastPieces;
  for (auto& Doc : Verses) {
    Formatter.Format(*Doc, LocalDims);
    // A document exactly as tall as the space stays whole. Without AllowReflow a taller one also
    // stays whole, and only the last fit can shrink it.
    if (AllowReflow && Formatter.FormatHeight() > Available) {
      TaeTextDataArray Pieces = Formatter.DivideTextData(*Doc, Available);
      // Noted before the pieces move on. Moving a unique_ptr leaves the document at its address,
      // so the pointer still identifies it in Slides.
      if (!Pieces.empty()) LastPieces.push_back(Pieces.back().get());
      for (auto& Piece : Pieces) Slides.push_back(std::move(Piece));
    } else {
      LastPieces.push_back(Doc.get());
      Slides.push_back(std::move(Doc));
    }
  }
  // Frees the originals of divided documents; the other entries are already null.
  Verses.clear();

  for (auto& Doc : Slides) {
    auto Item = std::make_unique<TkvFlowedScriptureTextItem>(std::move(Doc), true);
    TaeTextData& Text = *Item->TextData;
    // Compares addresses, which works because the item took over the same document object. With
    // VersePerSlide each verse has its own document, so the last piece of each verse counts.
    const bool LastPiece = std::find(LastPieces.begin(), LastPieces.end(), &Text) != LastPieces.end();

    int32_t FirstTag = 0, LastTag = 0;
    // Has to run before the reference paragraph is inserted, or that paragraph's text would supply
    // the first or last tag.
    FirstLastTags(Text, FirstTag, LastTag);
    // Keeps the lookups below in bounds. Tags cannot be empty here, since a document is created
    // only together with a verse.
    if (FirstTag < 0 || FirstTag >= int32_t(Tags.size())) FirstTag = 0;
    if (LastTag < FirstTag || LastTag >= int32_t(Tags.size())) LastTag = FirstTag;
    // A document never spans two groups, so the group of the first tag also covers the last verse.
    TkvScriptureGroup& Group = *Tags[size_t(FirstTag)].ScriptureGroup;
    const int32_t A = Tags[size_t(FirstTag)].ThisVerseNo;
    const int32_t B = Tags[size_t(LastTag)].ThisVerseNo;

    TkvBibleIDRec Range = Group.BibleIDRec;
    Range.VerseNo = uint8_t(A);
    // 0 marks a single verse: verses 16 to 18 store 16 and 18, verse 16 alone stores 16 and 0.
    Range.ThruVerse = B == A ? 0 : uint8_t(B);
    Item->RangeID = int64_t(ParseBibleIDRangeRec(Range));

    const String SlideReference = ScriptureGroupReference(Group, A, B, ShowEntireReference);
    const String PassageReference = ScriptureGroupReference(Group, Group.VerseNo, Group.ThruVerse, ShowEntireReference);
    // For a passage 3:16-18 and a slide holding verse 17, this picks between "3:16-18" and "3:17".
    const String Shown = ShowReference && (ShowCompletePassage || Mode == rmGroup) ? PassageReference : SlideReference;
    const bool Visible = Mode == rmEverySlide || (Mode == rmGroup && LastPiece);

    auto Para = std::make_unique<TaeRawParagraph>(RefText.get(), RefPara.get());
    Para->AppendText(Shown, RefText.get(), false);
    // Hidden instead of left out, so each slide has its reference paragraph in the expected place.
    Para->SetWYSIWYGHidden(!Visible);
    Text.InsertParagraph(ReferenceLocation == srfBeforeSlide ? 0 : Text.ParagraphCount(), std::move(Para));
    // Names this slide's own verses even when the paragraph shows the whole passage.
    Item->Reference = SlideReference;
    Result->Add(Item.release());
  }

  // The last fit, of every slide together, down to 1 point.
  std::vector<TaeTextData*> List;
  // Collected after the reference paragraphs are in place, so the fit works on the finished
  // documents. The pointers are borrowed; the items keep ownership.
  for (int32_t I = 0; I < Result->Count(); ++I) List.push_back(Result->GetItem(I)->TextData.get());
  // The lower bound is 1 and not MinPt, so text that still does not fit may end up smaller than
  // MinFontPt.
  Formatter.CalcOptimalFillFontMultiple(float(MaxFontPt), 1.0f, TargetDims, true, List);
  return Result;
}
