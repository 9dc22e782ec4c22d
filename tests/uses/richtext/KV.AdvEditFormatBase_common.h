// The test formatter over the formatter base, shared by its test files.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "KV.AdvEditFormatBase.h"
#include "KV.PolygonWrap.h"
#include "System.SysUtils.h"

namespace {

// A formatter that measures every character half its font size wide and its size high (10
// and 20 at the default size), makes one item per word
// (a word keeps its trailing space) and fills lines up to the wrap width; each paragraph
// starts a line. Text positions start at 1.
class TTestFormatter : public TaeTextFormatterBase {
 public:
  using TaeTextFormatterBase::AddRenderParagraphAttributes;
  using TaeTextFormatterBase::CalcBulletIndents;
  using TaeTextFormatterBase::Format;
  using TaeTextFormatterBase::GetBulletAdjustedWidthDelta;
  using TaeTextFormatterBase::ItemIntersectsRect;
  using TaeTextFormatterBase::ResetFormatting;
  using TaeTextFormatterBase::SetFormatted;
  using TaeTextFormatterBase::TaeTextFormatterBase;

  // The tests clear this between steps and compare it whole, so one extra or missing pass shows
  // up. Rebuilding through ReformatText leaves no entry.
  std::vector<String> Calls;  // the width, polygon and relayout steps, in order
  int32_t CaretMeasures = 0;
  float BulletWidth = 0;  // what every list level measures

  // The level is ignored, so a test sets one number and gets the same measure at any depth.
  float GetMaxBulletWidth(int32_t) override { return BulletWidth; }
  // LayoutLines places lines downwards in item order, so the last item is also the lowest one.
  // Without items the height is 0.
  float GetFormatHeight() override { return Items.empty() ? 0 : Items.back()->GetLayoutBounds().Bottom; }
  bool GetOverflowed() override { return false; }
  int32_t GetOverflowedAmount() override { return 0; }
  TaeFormattedItemList GetAllFormattedItems() override { return {Items.begin(), Items.end()}; }
  bool GetItemsSurviveReformatWidth() override { return true; }
  // Moves the existing items to new lines without measuring again, so item pointers held from the
  // earlier format still refer to the same objects.
  void RelayoutWidth(float Width) override {
    Calls.push_back(u"relayout " + IntToStr(int32_t(Width)));
    FFormatWidth = Width;
    LayoutLines(0);
  }
  // Records the call and keeps the polygon, but leaves every item where it was. A test can check
  // here that the pass was chosen, not where text lands.
  void RelayoutPolygonWrap(const Ref<IkvPolygonWrap>& PolygonWrap) override {
    Calls.push_back(u"relayout polygon");
    FFormatPolygonWrap = PolygonWrap;
  }
  const TaeFormattedItemWinList& GetFormattedEditItems() override { return Items; }
  // Counts its calls so that a test can tell a cached answer from a measured one. The height
  // follows the font size and the offset is fixed, which makes both easy to predict.
  void CalcCaretDims(const TaeTextAttributes& A, const TaeRawParagraph*, float& Offset, float& Height) override {
    ++CaretMeasures;
    Offset = 2;
    Height = A.Size();
  }
  // Places the items from left to right and returns the number of lines. At width 40, "ab " and
  // "cd" with its separator are 30 each, and 30 + 30 > 40 starts a second line; at 200 they share
  // one. Lines are 20 apart whatever the font size.
  int32_t LayoutLines(float OffsetY) override {
    int32_t Line = -1, Para = -1;
    float X = 0;
    for (const auto& Item : Items) {
      TaeFormatterItemData& D = Item->Data();
      // The X > 0 test keeps an item wider than the wrap width on the line it starts, as breaking
      // again would only leave an empty line above it.
      if (D.ParagraphIndex != Para || (X > 0 && X + D.Width > FFormatWidth)) {
        ++Line;
        X = 0;
        Para = D.ParagraphIndex;
      }
      D.LineIndex = Line;
      D.Left = X;
      D.Top = OffsetY + 20.0f * float(Line);
      X += D.Width;
    }
    return Line + 1;
  }
  TRectF GetLinesBounds() override { return CalcItemsLayoutBounds(); }
  float GetMaxLineWidth() override { return 0; }
  void GetLineTextRange(int32_t, int32_t& FirstPos, int32_t& LastPos) override { FirstPos = LastPos = 0; }
  TPointF GetXYFromSelectionPoint(const TaeSelectionPoint&) override { return {}; }
  TaeSelectionPoint GetSelectionPointFromXY(float, float, bool) override { return {}; }
  void SelectionPointExpandToWord(const TaeSelectionPoint&, TaeSelectionPoint&, TaeSelectionPoint&) override {}
  TaeSelectionPoint SelectionPointAdvance(const TaeSelectionInfo&, bool, bool, bool) override { return {}; }
  TaeSelectionPoint SelectionPointRetire(const TaeSelectionInfo&, bool, bool) override { return {}; }
  TaeSelectionPoint SelectionPointUp(const TaeSelectionInfo&, bool, float) override { return {}; }
  TaeSelectionPoint SelectionPointDown(const TaeSelectionInfo&, bool, float) override { return {}; }
  TPointF GetXYFromItem(const Ref<IaeFormattedItem>&, int32_t) override { return {}; }
  Ref<IaeFormattedItem> GetItemPtrAtXY(float, float) override { return nullptr; }
  // The width has to be stored before Build, because LayoutLines reads it from the field.
  void Format(const TaeTextData& TextData, float Width) override {
    Calls.push_back(u"width " + IntToStr(int32_t(Width)));
    FFormatWidth = Width;
    Build(TextData);
  }
  // Lines still break at FFormatWidth here; the polygon's shape has no part in the layout.
  void Format(const TaeTextData& TextData, const Ref<IkvPolygonWrap>& PolygonWrap) override {
    Calls.push_back(u"polygon");
    FFormatPolygonWrap = PolygonWrap;
    Build(TextData);
  }
  // Builds new items at the width already stored, so pointers to the former items no longer belong
  // to the layout.
  void ReformatText(const TaeTextData& TextData) override { Build(TextData); }
  TaeFormattedItemList CreateParaFormattedItems(int32_t) override { return {}; }
  void GetDefaultSystemFont(String& Family, float& Size) override {
    Family = u"DejaVu Sans";
    Size = 12;
  }

  // In text order. Tests also change the data of these items after a format to reach states that
  // Build would not produce.
  TaeFormattedItemWinList Items;

  ~TTestFormatter() override { ClearItems(); }
  // The neighbour links hold references both ways; they are cut before the items go.
  void ClearItems() {
    for (const auto& Item : Items) {
      TaeFormatterItemData& D = Item->Data();
      D.NextVisibleItem = D.PrevVisibleItem = D.NextRealItem = D.PrevRealItem = nullptr;
    }
    Items.clear();
  }

 protected:
  float GetParagraphHeight(int32_t) override { return 20; }

  // SetFormatted comes last because Measure begins by resetting the formatting state.
  void Build(const TaeTextData& TextData) {
    Measure(TextData);
    LayoutLines(0);
    SetFormatted();
  }
  // Items for every paragraph, linked, not laid out.
  void Measure(const TaeTextData& TextData) {
    ResetFormatting();
    ClearItems();
    BuildFormattingBullets(TextData);
    TaeTextAttributes Plain;
    // Runs across paragraphs: "ab cd" and its separator take positions 1 to 6, so the next
    // paragraph starts at 7.
    int32_t Offset = 1;
    for (int32_t P = 0; P < TextData.ParagraphCount(); ++P) {
      const TaeRawParagraph& Para = *TextData.Paragraphs(P);
      TaeParagraphAttributes* PA = AddRenderParagraphAttributes(Para, Para.ParagraphAttributes());
      String Display, Shaping;
      bool Empty;
      PrepareParagraphText(Para.Text(), Display, Shaping, Empty);
      // The first run's attributes serve the whole paragraph, so a test with several differently
      // styled runs would not see the later ones.
      const TaeTextAttributes& A = Para.RunCount() > 0 ? *Para.GetRunAttributes(0) : Plain;
      for (size_t Start = 0; Start < Display.size();) {
        size_t End = Display.find(u' ', Start);
        // The space stays with the word before it: "ab cd" splits into [0, 3) and [3, 6), the
        // second part ending with the separator.
        End = End == String::npos ? Display.size() : End + 1;
        Ref<IaeFormattedItemWin> Item = NewFormattedItemWin();
        TaeFormatterItemData& D = Item->Data();
        D.Text = Display.substr(Start, End - Start);
        D.OffsetInText = Offset + int32_t(Start);
        D.ParagraphIndex = P;
        D.EmptyParagraph = Empty;
        D.Invisible = PA->HiddenWYSIWYG();
        D.Attributes = ShareTextAttributes(A);
        D.RenderAttributes = AddRenderRunAttributes(Para, A);
        float Size = A.SizeScaled() * FFontScale;
        D.Width = 0.5f * Size * float(D.Text.size());
        D.Height = Size;
        Items.push_back(Item);
        Start = End;
      }
      Offset += int32_t(Display.size());
    }
    // Linking needs a second pass because the next items do not exist while an item is being made.
    // The real links join direct neighbours; the visible ones pass over invisible items.
    for (size_t I = 0; I < Items.size(); ++I) {
      TaeFormatterItemData& D = Items[I]->Data();
      if (I > 0) D.PrevRealItem = Items[I - 1];
      if (I + 1 < Items.size()) D.NextRealItem = Items[I + 1];
      // The test comes before the decrement, so the unsigned index stops at 0 instead of wrapping
      // round; for the first item the body does not run.
      for (size_t J = I; J-- > 0;)
        if (!Items[J]->Data().Invisible) {
          D.PrevVisibleItem = Items[J];
          break;
        }
      for (size_t J = I + 1; J < Items.size(); ++J)
        if (!Items[J]->Data().Invisible) {
          D.NextVisibleItem = Items[J];
          break;
        }
    }
  }
};

// A document of one paragraph per text.
std::unique_ptr<TaeTextData> MakeDoc(std::initializer_list<String> Texts) {
  // A null attribute pointer leaves the choice of attributes to the document. Paragraphs come out
  // in the order of the list, and an empty string still makes one.
  auto Doc = std::make_unique<TaeTextData>();
  for (const String& T : Texts) Doc->NewParagraph(-1, paNew)->AppendText(T, nullptr, false);
  return Doc;
}

}  // namespace
