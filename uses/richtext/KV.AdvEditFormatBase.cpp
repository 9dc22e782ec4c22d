/*
 * Turns rich text into laid-out lines: it prepares paragraph text and list bullets, places lines
 * into rows of cells inside a width or a polygon, maps document positions to formatted items and
 * back, and searches for font scales and page breaks. PrepareWidth or PreparePolygonWrap sets the
 * target area and empties the rows; NextCell then adds one cell per line and GrowLastRow makes the
 * current row taller. A cell's index is also the line index that the selection methods look up
 * through RowOfLine. FFormatted tells whether the current items can be used, and the setters clear
 * it. The font scale and page methods drive Format as a measuring tool, so they change the
 * formatter's state as they run.
 */
#include "KV.AdvEditFormatBase.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "KV.AdvEditUtils.h"
#include "KV.ICU.h"
#include "KV.PolygonWrap.h"
#include "System.Math.h"
#include "System.SysUtils.h"

using namespace ICU;

namespace {

// Replaces the code point at I by its single-character upper case when that has as many
// units, so that positions stay the document's.
void UpperCodePointAt(String& S, size_t I) {
  size_t Units;
  char32_t C = CodePointAt(S, I, Units);
  char32_t Up = char32_t(u_toupper(UChar32(C)));
  // Units is 2 for a surrogate pair. An upper case on the other side of 0x10000 would need a
  // different number of units and shift all later positions, so the character is left as it is.
  if (Up == C || (Up >= 0x10000) != (Units == 2)) return;
  if (Units == 1) {
    S[I] = char16_t(Up);
  } else {
    // Splits the value into a surrogate pair: for U+10400 the offset is 0x400, which gives 0xD801
    // for the high half and 0xDC00 for the low half.
    S[I] = char16_t(0xD800 + ((Up - 0x10000) >> 10));
    S[I + 1] = char16_t(0xDC00 + ((Up - 0x10000) & 0x3FF));
  }
}

// Decides where words end for the word list. Digits, apostrophes and combining marks are not
// letters, so "don't" is looked up as "don" and then "t".
bool IsLetter(char32_t C) {
  int8_t T = u_charType(UChar32(C));
  return T == U_UPPERCASE_LETTER || T == U_LOWERCASE_LETTER || T == U_TITLECASE_LETTER || T == U_MODIFIER_LETTER ||
         T == U_OTHER_LETTER;
}

// Linguistic upper case in the default locale; where that changes the length (ß to SS),
// code point by code point instead.
String UpperCaseKeepingLength(const String& S) {
  if (S.empty()) return S;
  // Upper casing can make text longer, so the buffer has three units for each source unit and some
  // slack.
  String Out(S.size() * 3 + 16, u'\0');
  UErrorCode Err = U_ZERO_ERROR;
  int32_t N = u_strToUpper(reinterpret_cast<UChar*>(Out.data()), int32_t(Out.size()),
                           reinterpret_cast<const UChar*>(S.data()), int32_t(S.size()), nullptr, &Err);
  // Success alone is not enough, as the result must also have the same length. "Straße" has 6
  // units and becomes "STRASSE" with 7, so it goes to the loop below, where ß has no single
  // upper-case character and the result is "STRAßE".
  if (ICUSuccess(Err) && N == int32_t(S.size())) {
    Out.resize(size_t(N));
    return Out;
  }
  String Each = S;
  size_t Units;
  // Units is read before the character changes. The step stays right because UpperCodePointAt
  // keeps the number of units.
  for (size_t I = 0; I < Each.size(); I += Units) {
    CodePointAt(Each, I, Units);
    UpperCodePointAt(Each, I);
  }
  return Each;
}

// A cell's rectangle as the fill test sees it: the fit search makes cells reach the shape's
// edges, and an edge touching a rectangle counts as crossing it, so the test looks a hair
// inside.
TRectF FillProbe(TRectF R) {
  // A negative inflation pulls each side in, so a 100 by 20 cell is tested as 99.98 by 19.98. R is
  // a copy, so the stored cell keeps its full size.
  constexpr float Inset = 0.01f;
  R.Inflate(-Inset, -Inset);
  return R;
}

}  // namespace

// A null helper is replaced by a default one, so the scaling calls have an object to work with.
// The word list is sorted because Find in PrepareParagraphText searches by bisection, and it
// ignores case so that a listed word matches however it is typed.
TaeTextFormatterBase::TaeTextFormatterBase(const Ref<IkvDPIHelper>& DPIHelper)
    : FCapWords(std::make_unique<TStringList>(dupIgnore, true, false)),
      FDPIHelper(DPIHelper ? DPIHelper : Ref<IkvDPIHelper>(new TkvDPIHelper)) {}

TaeTextFormatterBase::~TaeTextFormatterBase() = default;

// Copies the settings but no layout, and marks this formatter's own layout stale without raising
// the selection event. The vertical alignment of a polygon is not copied here; it comes with the
// target dimensions. A new setting that affects layout belongs both here and in
// UpdateSettingsFNVHash.
void TaeTextFormatterBase::AssignSettings(const TaeTextFormatterBase& Src) {
  FFormatted = false;
  FFixedLineHeight = Src.FFixedLineHeight;
  FWordWrap = Src.FWordWrap;
  FTransforms = Src.FTransforms;
  FFontScale = Src.FFontScale;
  FOptimalVisualWrapping = Src.FOptimalVisualWrapping;
  FIgnoreAlignment = Src.FIgnoreAlignment;
  FTagFormatting = Src.FTagFormatting;
  FActualTextScrolling = Src.FActualTextScrolling;
  FTextScrolling = Src.FTextScrolling;
  FFormatMode = Src.FFormatMode;
  FAutoListLevelIndent = Src.FAutoListLevelIndent;
  FAutoListLevelMargin = Src.FAutoListLevelMargin;
  FDPIHelper = Src.FDPIHelper;
  FFormatFontsForPlatformRender = Src.FFormatFontsForPlatformRender;
  // The source string and the parsed list have to travel together, because AssignCapWords compares
  // only the string and would otherwise skip a needed parse.
  FLastAssignedCapWordsString = Src.FLastAssignedCapWordsString;
  FCapWords->Assign(*Src.FCapWords);
}

// Feeds the settings into a running hash, so the order and the width of each entry are part of the
// result. Moving a line changes the hash for the same settings. Flags and enums go in as one byte,
// the others as their four raw bytes.
void TaeTextFormatterBase::UpdateSettingsFNVHash(uint32_t& Value) const {
  auto Byte = [&](uint8_t B) { FNVHashUpdate(&B, 1, Value); };
  FNVHashUpdate(&FFixedLineHeight, 4, Value);
  Byte(FWordWrap);
  Byte(FTransforms.ToBits());
  FNVHashUpdate(&FFontScale, 4, Value);
  Byte(FOptimalVisualWrapping);
  Byte(FIgnoreAlignment);
  Byte(FTagFormatting);
  Byte(FActualTextScrolling);
  Byte(FTextScrolling);
  Byte(FFormatMode);
  Byte(FAutoListLevelIndent);
  FNVHashUpdate(&FAutoListLevelMargin, 4, Value);
  Byte(FFormatFontsForPlatformRender);
  FNVHashUpdateVariant(Variant(FLastAssignedCapWordsString), Value);
  if (FDPIHelper) {
    // The DPI number is hashed rather than the helper's address, so two helpers with the same DPI
    // give the same hash.
    int32_t Dpi = FDPIHelper->GetDPI();
    FNVHashUpdate(&Dpi, 4, Value);
  }
}

uint32_t TaeTextFormatterBase::FormatSettingsHash() const {
  uint32_t H = FNVHashInit();
  UpdateSettingsFNVHash(H);
  return H;
}

// Expects a parameter called Value and contains a bare return, so it fits only as the body of a
// void setter. Returning early on an equal value keeps a finished layout alive.
#define AE_SET_AND_INVALIDATE(Field) \
  if (Field == Value) return;        \
  Field = Value;                     \
  InvalidateFormatting();

void TaeTextFormatterBase::SetWordWrap(bool Value) { AE_SET_AND_INVALIDATE(FWordWrap) }
void TaeTextFormatterBase::SetTextScrolling(TaeTextScrollType Value) { AE_SET_AND_INVALIDATE(FTextScrolling) }
void TaeTextFormatterBase::SetTransforms(TaeFormatTransforms Value) { AE_SET_AND_INVALIDATE(FTransforms) }
void TaeTextFormatterBase::SetFormatMode(TaeFormatMode Value) { AE_SET_AND_INVALIDATE(FFormatMode) }
void TaeTextFormatterBase::SetTagFormatting(bool Value) { AE_SET_AND_INVALIDATE(FTagFormatting) }
void TaeTextFormatterBase::SetPolygonWrapVAlign(TaeVerticalAlign Value) { AE_SET_AND_INVALIDATE(FPolygonWrapVAlign) }
void TaeTextFormatterBase::SetAutoListLevelIndent(bool Value) { AE_SET_AND_INVALIDATE(FAutoListLevelIndent) }
void TaeTextFormatterBase::SetFormatFontsForPlatformRender(bool Value) {
  AE_SET_AND_INVALIDATE(FFormatFontsForPlatformRender)
}
#undef AE_SET_AND_INVALIDATE

void TaeTextFormatterBase::SetAutoListLevelMargin(float Value) {
  if (FAutoListLevelMargin == Value) return;
  FAutoListLevelMargin = Value;
  // The margin has an effect only while level indenting is on. With it off the value is just
  // stored, and switching the indent on later invalidates the layout by itself.
  if (FAutoListLevelIndent) InvalidateFormatting();
}

// Marks the layout stale without touching the selection range or raising the event, unlike
// InvalidateFormatting. CalcFillScale calls this once for each size it tries.
void TaeTextFormatterBase::SetFontScale(float Value) {
  FFontScale = Value;
  FFormatted = false;
}

void TaeTextFormatterBase::AssignCapWords(const String& CommaDelimitedText) {
  // The comparison is on the raw text, so "b,a" after "a,b" is parsed again and invalidates the
  // layout although the sorted list comes out the same.
  if (CommaDelimitedText == FLastAssignedCapWordsString) return;
  FLastAssignedCapWordsString = CommaDelimitedText;
  FCapWords->SetCommaText(CommaDelimitedText);
  InvalidateFormatting();
}

// Raises the event only when a finished layout is lost, so several setters called in a row notify
// once. The value -1 in both positions means that nothing is selected.
void TaeTextFormatterBase::InvalidateFormatting() {
  bool Was = FFormatted;
  FFormatted = false;
  FSelectionFirstTextPos = FSelectionLastTextPos = -1;
  if (Was && OnInvalidateSelectionPoints) OnInvalidateSelectionPoints(this);
}

// Tells whether new target dimensions would change the layout. For a plain width only the width
// counts: going from 300 by 100 to 300 by 200 returns false, since the height does not affect line
// breaks.
bool TaeTextFormatterBase::FormatDiff(const TkvFormatElementTargetDims& TargetDims) const {
  if (bool(FFormatPolygonWrap) != bool(TargetDims.PolygonWrap)) return true;
  if (!FFormatPolygonWrap) return TargetDims.Size.cx != FFormatWidth;
  if (TargetDims.VAlignPoly != FPolygonWrapVAlign) return true;
  // The stored polygon is a clone, so comparing pointers would report a difference each time. The
  // hashes compare the contents.
  return FFormatPolygonWrap->GetFNVHash() != TargetDims.PolygonWrap->GetFNVHash();
}

// Swaps the stored target without laying out anything, so the caller has to know that the lines
// still suit it.
void TaeTextFormatterBase::ReplaceTargetDimsLow(const TkvFormatElementTargetDims& TargetDims) {
  if (TargetDims.PolygonWrap) {
    FPolygonWrapVAlign = TargetDims.VAlignPoly;
    FFormatPolygonWrap = TargetDims.PolygonWrap->Clone();
    TRectF B = FFormatPolygonWrap->GetBounds();
    // The width is rounded to a whole number: bounds from 10.2 to 110.6 give 100.
    // PreparePolygonWrap rounds the same way, and the two have to agree.
    FFormatWidth = float(Round(double(B.Right) - double(B.Left)));
  } else {
    FFormatWidth = TargetDims.Size.cx;
  }
}

// Produces two strings of equal length, so one index serves for both. DisplayText ends in a
// paragraph separator; ShapingText has spaces where DisplayText has separators.
void TaeTextFormatterBase::PrepareParagraphText(const String& Text, String& DisplayText, String& ShapingText,
                                                bool& EmptyParagraph) const {
  // An empty string, a single space and a lone separator all count as an empty paragraph. Each
  // becomes one separator, so that the paragraph still has a character to hold a position.
  if (!Text.empty() && Text != u" " && Text != u"\u2029") {
    DisplayText = Text;
    if (DisplayText.back() != u'\u2029') DisplayText += u'\u2029';
    EmptyParagraph = false;
  } else {
    DisplayText.assign(1, u'\u2029');
    EmptyParagraph = true;
  }
  // The transforms rely on ICU's character data. Without the library the text is shown as it was
  // typed.
  if (!FTransforms.Empty() && ICULoaded()) {
    // Full capitals already cover what the other two transforms would do, so those are tried only
    // in the other branch.
    if (FTransforms.Contains(ftCapAll)) {
      DisplayText = UpperCaseKeepingLength(DisplayText);
    } else {
      if (FTransforms.Contains(ftCapCertainWords) && FCapWords->Count() > 0) {
        size_t Units;
        for (size_t I = 0; I < DisplayText.size();) {
          if (!IsLetter(CodePointAt(DisplayText, I, Units))) {
            I += Units;
            continue;
          }
          size_t Start = I;
          while (I < DisplayText.size() && IsLetter(CodePointAt(DisplayText, I, Units))) I += Units;
          char32_t First = CodePointAt(DisplayText, Start, Units);
          int32_t Found;
          // Testing the first letter's type before the lookup spares a search for words that
          // already begin with a capital.
          if (u_charType(UChar32(First)) != U_UPPERCASE_LETTER &&
              FCapWords->Find(DisplayText.substr(Start, I - Start), Found))
            UpperCodePointAt(DisplayText, Start);
        }
      }
      // Only the first character that is not white space is considered. If it is a digit or a
      // quotation mark the loop ends there, and the text stays unchanged.
      if (FTransforms.Contains(ftCapFirstLineChar)) {
        size_t Units;
        for (size_t I = 0; I < DisplayText.size(); I += Units) {
          char32_t C = CodePointAt(DisplayText, I, Units);
          if (u_isUWhiteSpace(UChar32(C))) continue;
          if (u_charType(UChar32(C)) == U_LOWERCASE_LETTER) UpperCodePointAt(DisplayText, I);
          break;
        }
      }
    }
  }
  // Copied after the transforms, so that shaping measures the capitals that will be shown.
  // Separators are replaced one for one and positions do not move.
  ShapingText = DisplayText;
  for (char16_t& C : ShapingText)
    if (C == u'\u2029' || C == u'\u2028') C = u' ';
}

String TaeTextFormatterBase::BulletTextFor(TaeListBulletType Type, int32_t N, const String& BulletText) {
  // Style 0 adds a period, 1 a closing parenthesis and 2 a pair of them: "iv" becomes "iv.", "iv)"
  // or "(iv)".
  auto Decorate = [](const String& S, int32_t Style) {
    String R;
    if (Style == 2) R.push_back(u'(');
    R.append(S);
    R.push_back(Style == 0 ? u'.' : u')');
    return R;
  };
  switch (Type) {
    case lbtNone: return String();
    case lbtBullet: return BulletText;
    case lbtNumberPeriod: return ::Format(u"%d.", {N});
    case lbtNumberParen: return ::Format(u"%d)", {N});
    case lbtNumberDblParen: return ::Format(u"(%d)", {N});
    case lbtRomanUpperPeriod:
    case lbtRomanUpperParen:
    // The style is the distance from the first constant of the group. The three constants of each
    // Roman or Latin group must therefore stay next to each other, in the order period,
    // parenthesis, double parenthesis.
    case lbtRomanUpperDblParen: return Decorate(IntToRoman(N), Type - lbtRomanUpperPeriod);
    case lbtRomanLowerPeriod:
    case lbtRomanLowerParen:
    case lbtRomanLowerDblParen: return Decorate(LowerCase(IntToRoman(N)), Type - lbtRomanLowerPeriod);
    case lbtLatinUpperPeriod:
    case lbtLatinUpperParen:
    case lbtLatinUpperDblParen: return Decorate(UpperCase(IntToLatinLetters(N)), Type - lbtLatinUpperPeriod);
    case lbtLatinLowerPeriod:
    case lbtLatinLowerParen:
    case lbtLatinLowerDblParen: return Decorate(IntToLatinLetters(N), Type - lbtLatinLowerPeriod);
  }
  return String();
}

// Numbers the list paragraphs in one pass. With one bullet type, levels 0, 0, 1, 0 get the numbers
// 1, 2, 1, 3: entering level 1 saves the counter 3, and leaving it brings the 3 back. Exactly one
// entry is added per paragraph, even when it has no bullet, because the list is read by paragraph
// index.
void TaeTextFormatterBase::BuildFormattingBullets(const TaeTextData& TextData) {
  FFormattingBulletList.clear();
  int32_t Level = -1, Counter = 1;
  TaeListBulletType PreviousType = lbtNone;
  std::vector<int32_t> Saved;
  for (int32_t P = 0; P < TextData.ParagraphCount(); ++P) {
    const TaeRawParagraph& Para = *TextData.Paragraphs(P);
    // The numbering uses the render attributes, so an event handler that changes a level or a
    // bullet type also changes the numbers.
    const TaeParagraphAttributes& A = *AddRenderParagraphAttributes(Para, Para.ParagraphAttributes());
    TaeFormattingBullet B;
    B.ParagraphIndex = P;
    // A hidden paragraph ends the list: the level, the type and the saved counters are reset. The
    // bare entry is still added to keep the indexes aligned.
    if ((FFormatMode == fmWYSIWYG && Para.WYSIWYGHidden()) || A.HiddenWYSIWYG()) {
      Counter = 0;
      Level = -1;
      PreviousType = lbtNone;
      Saved.clear();
      FFormattingBulletList.push_back(std::move(B));
      continue;
    }
    int32_t ParaLevel = A.ListLevel();
    if (ParaLevel != Level) {
      // Moves one level at a time, so that Saved holds one counter for each open level. A jump
      // from -1 to 1 pushes two counters, and the way back pops them again.
      while (Level < ParaLevel) {
        Saved.push_back(Counter);
        Counter = 1;
        ++Level;
      }
      while (Level >= 0 && Level > ParaLevel) {
        if (!Saved.empty()) {
          Counter = Saved.back();
          Saved.pop_back();
        }
        --Level;
      }
    }
    // An explicit number wins over the restart caused by a new bullet type, and later items count
    // on from it: an override of 5 is followed by 6.
    if (A.ListIndexOverride() > 0)
      Counter = A.ListIndexOverride();
    else if (A.ListBulletType() != PreviousType)
      Counter = 1;
    PreviousType = A.ListBulletType();
    B.Level = Level;
    B.LevelIndex = Counter;
    // A paragraph with a zero-width bullet records its level and index but uses up no number.
    if (!A.ZeroWidthBullet()) {
      B.ValidBullet = true;
      // Empty paragraphs and newlines within a paragraph have a valid bullet that is not shown.
      // The counter does not advance for them, so the next visible item takes the same number.
      B.VisibleBullet = !Para.EmptyParagraph() && !Para.AsNewline();
      const TaeTextAttributes* Source =
          A.ListBulletAttributes() ? A.ListBulletAttributes() : Para.GetFirstRunAttribute();
      // The attributes are cloned because underline and strike-through are switched off next,
      // which must not reach the text's own run.
      B.RunAttributes =
          Source ? std::shared_ptr<TaeTextAttributes>(Source->Clone()) : std::make_shared<TaeTextAttributes>();
      B.RunAttributes->SetUnderline(false);
      B.RunAttributes->SetStrikeThrough(false);
      B.Text = BulletTextFor(A.ListBulletType(), Counter, A.BulletText());
      if (B.VisibleBullet) ++Counter;
    }
    FFormattingBulletList.push_back(std::move(B));
  }
}

// Returns a copy, so it outlives a rebuild of the list, though its RunAttributes object is still
// shared with the list entry. An index outside the list throws.
TaeFormattingBullet TaeTextFormatterBase::GetFormattingBullet(int32_t ParagraphIndex) const {
  if (ParagraphIndex < 0 || ParagraphIndex >= FormattingBulletCount())
    throw EListError(::Format(u"List index out of bounds (%d)", {ParagraphIndex}));
  return FFormattingBulletList[size_t(ParagraphIndex)];
}

void TaeTextFormatterBase::Format(const TaeTextData& TextData, const TkvFormatElementTargetDims& TargetDims) {
  if (TargetDims.PolygonWrap) {
    // The polygon overload has no alignment parameter, so the alignment must be stored before the
    // call.
    FPolygonWrapVAlign = TargetDims.VAlignPoly;
    Format(TextData, TargetDims.PolygonWrap);
  } else {
    Format(TextData, TargetDims.Size.cx);
  }
}

// Lays out again for a new width without being given the text, so it relies on an earlier Format.
// The two hooks must enclose the relayout in this order.
void TaeTextFormatterBase::ReformatWidth(float NewWidth) {
  DoBeforeReformatWidth();
  RelayoutWidth(NewWidth);
  DoAfterReformatWidth();
}

void TaeTextFormatterBase::ReformatPolygonWrap(const Ref<IkvPolygonWrap>& NewPolygonWrap) {
  DoBeforeReformatWidth();
  RelayoutPolygonWrap(NewPolygonWrap);
  DoAfterReformatWidth();
}

void TaeTextFormatterBase::ReformatDims(const TkvFormatElementTargetDims& NewDims) {
  if (NewDims.PolygonWrap) {
    FPolygonWrapVAlign = NewDims.VAlignPoly;
    ReformatPolygonWrap(NewDims.PolygonWrap);
  } else {
    ReformatWidth(NewDims.Size.cx);
  }
}

// Drops the results of the last format before a new one. Unlike InvalidateFormatting it raises the
// event even when the layout was already stale.
void TaeTextFormatterBase::ResetFormatting() {
  FFormatted = false;
  ClearSelectionInfoForRenderer();
  if (OnInvalidateSelectionPoints) OnInvalidateSelectionPoints(this);
  // The copies of the last format stay at hand for the next one (see ShareTextAttributes).
  FLastTextAttributesCopies.swap(FTextAttributesCopies);
  // After the swap this map holds the copies from the format before the last one. Clearing it
  // limits the reserve to a single earlier generation.
  FTextAttributesCopies.clear();
  FRenderAttributes.clear();
  FMeasureBulletParagraphIndex.clear();
  FParagraphAttributeCopies.clear();
  FRenderParagraphAttributes.clear();
  FFormattingBulletList.clear();
  ClearWrapRows();
}

// Without a handler the caller's own object is returned. With one, the handler edits a copy that
// FRenderParagraphAttributes owns, so the pointer is valid only until ResetFormatting clears that
// list. Each copy is allocated separately, and adding more does not move it.
TaeParagraphAttributes* TaeTextFormatterBase::AddRenderParagraphAttributes(
    const TaeRawParagraph& Paragraph, TaeParagraphAttributes& ParagraphAttributes) {
  if (!OnGetRenderParagraphAttribtues) return &ParagraphAttributes;
  auto Copy = std::make_unique<TaeParagraphAttributes>();
  Copy->Assign(ParagraphAttributes);
  OnGetRenderParagraphAttribtues(this, Paragraph, *Copy);
  FRenderParagraphAttributes.push_back(std::move(Copy));
  return FRenderParagraphAttributes.back().get();
}

std::shared_ptr<TaeTextAttributes> TaeTextFormatterBase::AddRenderRunAttributes(
    const TaeRawParagraph& Paragraph, const TaeTextAttributes& RunAttributes) {
  if (!OnGetRenderRunAttribtues) return ShareTextAttributes(RunAttributes);
  std::shared_ptr<TaeTextAttributes> Clone(RunAttributes.Clone());
  OnGetRenderRunAttribtues(this, Paragraph, *Clone);
  // The key is taken after the handler has run, so runs that end up with the same key share one
  // object. If the key is already present, the new clone is discarded.
  return FRenderAttributes.try_emplace(RunAttributesDictionaryKey(*Clone), Clone).first->second;
}

std::shared_ptr<TaeTextAttributes> TaeTextFormatterBase::ShareTextAttributes(const TaeTextAttributes& Attributes) {
  const uint32_t Key = Attributes.AttributesHash();
  auto It = FTextAttributesCopies.find(Key);
  if (It != FTextAttributesCopies.end() && It->second) return It->second;
  // The last format's copy when it still holds exactly these values: formatting the same
  // text again shares it again instead of a new copy, and items filled again keep it.
  auto Last = FLastTextAttributesCopies.find(Key);
  // Moving the map node hands over the same object without copying it. The value comparison is
  // needed because a copy may have changed since it was stored, or may only happen to have the
  // same hash.
  if (It == FTextAttributesCopies.end() && Last != FLastTextAttributesCopies.end() && Last->second &&
      Last->second->SameValuesAs(Attributes))
    return FTextAttributesCopies.insert(FLastTextAttributesCopies.extract(Last)).position->second;
  auto& Shared = FTextAttributesCopies[Key];
  Shared = std::shared_ptr<TaeTextAttributes>(Attributes.Clone());
  return Shared;
}

// Needs BuildFormattingBullets to have run, since it reads the paragraph's entry from that list.
void TaeTextFormatterBase::CalcBulletIndents(const TaeParagraphAttributes& ParagraphAttributes, int32_t ParagraphIndex,
                                             float& LevelIndent, float& BulletWidth) {
  if (ParagraphIndex < 0 || ParagraphIndex >= FormattingBulletCount())
    throw EListError(::Format(u"List index out of bounds (%d)", {ParagraphIndex}));
  const TaeFormattingBullet& Bullet = FFormattingBulletList[size_t(ParagraphIndex)];
  int32_t Level = ParagraphAttributes.ListLevel();
  // At level 2 with a margin of 20 and a scale factor of 1.5, the indent is 60. Paragraphs outside
  // a list, with a level below 0, get none.
  LevelIndent = FAutoListLevelIndent && Bullet.Level >= 0
                    ? float(double(Level) * FAutoListLevelMargin * ParagraphAttributes.ScaleFactor())
                    : 0.0f;
  BulletWidth = 0;
  if (ParagraphAttributes.ZeroWidthBullet() || Bullet.Level < 0) return;
  BulletWidth = GetMaxBulletWidth(Level);
  // The gap between bullet and text is added only if the level has a bullet with some width.
  if (BulletWidth > 0) BulletWidth = float(double(BulletWidth) + ParagraphAttributes.BulletTextIndentScaled());
}

// Gives a negative amount to add to the available width. With margins of 10, a bullet of 15 with a
// gap of 5, level 1 and a level margin of 20 at scale 1, the result is -10 - 20 - 20 = -50.
float TaeTextFormatterBase::GetBulletAdjustedWidthDelta(const TaeParagraphAttributes& ParagraphAttributes) {
  double Delta = -double(ParagraphAttributes.TotalHorzMarginScaled());
  int32_t Level = ParagraphAttributes.ListLevel();
  if (Level < 0) return float(Delta);
  if (!ParagraphAttributes.ZeroWidthBullet())
    Delta -= double(GetMaxBulletWidth(Level)) + ParagraphAttributes.BulletTextIndentScaled();
  if (FAutoListLevelIndent && Level > 0)
    Delta -= double(FAutoListLevelMargin) * Level * ParagraphAttributes.ScaleFactor();
  return float(Delta);
}

TColor TaeTextFormatterBase::GetRunRenderTextColor(const Ref<IaeFormattedItem>& Item) {
  if (OnGetRunRenderTextColor) return OnGetRunRenderTextColor(this, Item);
  return Item->GetRenderAttributes()->Color();
}

// A generous test of whether an item can touch the clip area. The rectangle is widened by the
// item's height, as glyphs can reach past their layout bounds, then by the stroke and the shadow;
// each step starts from the already widened one. A hit that is too generous costs only some
// drawing, while a miss would leave ink out.
bool TaeTextFormatterBase::ItemIntersectsRect(const Ref<IaeFormattedItem>& Item, const TRectF& ClipRect) {
  TRectF R = Item->GetLayoutBounds();
  float H = Item->GetHeight();
  R.Inflate(H, H);
  if (R.IntersectsWith(ClipRect)) return true;
  const TaeTextAttributes* A = Item->GetRenderAttributes();
  if (!A) return false;
  if (A->IsStroked()) {
    float W = float(A->GetStrokeWidthScaled(*FDPIHelper));
    R.Inflate(W, W);
    if (R.IntersectsWith(ClipRect)) return true;
  }
  if (A->IsShadowed()) {
    float Radius = float(A->GetShadowRadiusScaled(*FDPIHelper));
    float D = float(A->GetShadowOffsetScaled(*FDPIHelper));
    float Angle = float(A->ShadowAngle()) * (float(M_PI) / 180.0f);
    R.Inflate(Radius, Radius);
    // The vertical offset is negated because y grows downwards: at an angle of 90 degrees and a
    // distance of 4, the shadow moves up by 4.
    R.Offset(D * std::cos(Angle), -D * std::sin(Angle));
    if (R.IntersectsWith(ClipRect)) return true;
  }
  return false;
}

// Caret sizes are measured once per attribute hash and then read from the cache. The DPI helper
// goes into the hash, so different scalings can have entries of their own.
TaeCaretDims TaeTextFormatterBase::GetCaretDimsForAttributes(const TaeTextAttributes& SourceAttributesText,
                                                             const TaeRawParagraph* UsingParagraph) {
  if (!FCaretDimCache) FCaretDimCache.emplace();
  uint32_t Key = SourceAttributesText.GetFormatCacheHash(*FDPIHelper);
  auto It = FCaretDimCache->find(Key);
  if (It != FCaretDimCache->end()) return It->second;
  TaeCaretDims Dims;
  CalcCaretDims(SourceAttributesText, UsingParagraph, Dims.Offset, Dims.Height);
  FCaretDimCache->emplace(Key, Dims);
  return Dims;
}

// Turns the two selection points into an inclusive character range. If the anchor stands before
// character 3 and the caret before character 7, Pos gives 2 and 6, and the range is 3 to 6. With
// the caret first, the range is the same and SelectionIsReversed is set.
bool TaeTextFormatterBase::GetSelectionCharsFromSelectionInfo(const TaeSelectionInfo& SelectionInfo,
                                                              int32_t& TextPosFirst, int32_t& TextPosLast,
                                                              bool& SelectionIsReversed) {
  TextPosFirst = TextPosLast = 0;
  SelectionIsReversed = false;
  const TaeSelectionPoint &A = SelectionInfo.SelectAnchor, &C = SelectionInfo.CaretPos;
  if (!A.Item || !C.Item || !SelectionInfo.Selecting()) return false;
  // The character before the point.
  auto Pos = [this](const TaeSelectionPoint& P) {
    TaeSelectionPos S = GetSelectionPosFromSelectionPoint(P);
    return S.AfterChar ? S.TextPos : S.TextPos - 1;
  };
  int32_t PA = Pos(A), PC = Pos(C);
  TextPosFirst = std::min(PA, PC) + 1;
  TextPosLast = std::max(PA, PC);
  SelectionIsReversed = PC < PA;
  return TextPosFirst > 0;
}

void TaeTextFormatterBase::SetSelectionInfoForRenderer(const TaeSelectionInfo& SelectionInfo) {
  int32_t First, Last;
  bool Reversed;
  if (!GetSelectionCharsFromSelectionInfo(SelectionInfo, First, Last, Reversed)) {
    ClearSelectionInfoForRenderer();
    return;
  }
  SetSelectionCharsForRenderer(First, Last);
}

TRectF TaeTextFormatterBase::GetSelectedItemsBoundsForRenderer() {
  TRectF R;
  // Both the -1 set by InvalidateFormatting and 0 mean that there is no selection, and the result
  // is then an empty rectangle.
  if (FSelectionFirstTextPos <= 0 || FSelectionLastTextPos <= 0) return R;
  for (const auto& Item : GetFormattedEditItems())
    if (Item->IsPartOfTextRange1(FSelectionFirstTextPos, FSelectionLastTextPos)) R.Union(Item->GetLayoutBoundsPadded());
  return R;
}

TRectF TaeTextFormatterBase::CalcItemsLayoutBounds() {
  TRectF R;
  for (const auto& Item : GetFormattedEditItems()) {
    TaeFormatterItemData& D = Item->Data();
    // Trailing white space that is not drawn, empty paragraphs and invisible items would widen the
    // bounds without showing anything.
    if (D.Invisible || D.NoRenderEndingWhitespace || D.EmptyParagraph) continue;
    R.Union(Item->GetLayoutBoundsPadded());
  }
  return R;
}

// Searches by bisection, so the items must be sorted by their offset. If no item holds the
// position, the last one tried is returned: the first item for a position before the text, the
// last item for one behind it. The result is null only when there are no items.
Ref<IaeFormattedItem> TaeTextFormatterBase::GetItemPtrAtCharPos(int32_t CharPos) {
  const TaeFormattedItemWinList& Items = GetFormattedEditItems();
  if (Items.empty()) return nullptr;
  if (Items.size() == 1) return Items[0];
  int32_t Lo = 0, Hi = int32_t(Items.size()) - 1, Mid = 0;
  while (Lo <= Hi) {
    Mid = (Lo + Hi) / 2;
    const auto& Item = Items[size_t(Mid)];
    int32_t Offset = Item->GetOffsetInText();
    if (Offset <= CharPos && CharPos < Offset + int32_t(Item->GetText().size())) break;
    if (CharPos < Offset)
      Hi = Mid - 1;
    else
      Lo = Mid + 1;
  }
  return Items[size_t(Mid)];
}

// Keeps the end of an item apart from the start of the next one, which matters where a line wraps.
// For an item at offset 10 with 5 characters, AfterCharPos 2 gives position 12, and AfterCharPos 5
// gives position 14 with AfterChar set instead of 15.
TaeSelectionPos TaeTextFormatterBase::GetSelectionPosFromSelectionPoint(const TaeSelectionPoint& SelectionPoint) {
  TaeSelectionPos Pos;
  if (!FFormatted || !SelectionPoint.Item) return Pos;
  int32_t Length = int32_t(SelectionPoint.Item->GetText().size());
  if (SelectionPoint.AfterCharPos < Length) {
    Pos.TextPos = SelectionPoint.Item->GetOffsetInText() + SelectionPoint.AfterCharPos;
  } else {
    Pos.TextPos = SelectionPoint.Item->GetOffsetInText() + Length - 1;
    Pos.AfterChar = true;
  }
  return Pos;
}

TaeSelectionPoint TaeTextFormatterBase::GetSelectionPointFromSelectionPos(const TaeSelectionPos& SelectionPos) {
  TaeSelectionPoint P;
  if (!FFormatted || GetFormattedEditItems().empty()) return P;
  P.Item = GetItemPtrAtCharPos(SelectionPos.TextPos);
  // An empty paragraph has a separator but no text to step over, so the point stays at its start.
  if (P.Item->GetEmptyParagraph()) return P;
  // A position before the first item (or none) gives that item's start, not a negative count.
  int32_t After = SelectionPos.TextPos - P.Item->GetOffsetInText() + (SelectionPos.AfterChar ? 1 : 0);
  P.AfterCharPos = std::clamp(After, 0, int32_t(P.Item->GetText().size()));
  return P;
}

TaeSelectionPoint TaeTextFormatterBase::GetFirstSelectionPoint() {
  for (const auto& Item : GetFormattedEditItems())
    if (!Item->Data().Invisible) return {Item, 0};
  return {};
}

TaeSelectionPoint TaeTextFormatterBase::GetLastSelectionPoint() {
  const TaeFormattedItemWinList& Items = GetFormattedEditItems();
  // The point lies behind the last character of the last visible item. An empty paragraph gives 0,
  // as in GetSelectionPointFromSelectionPos.
  for (auto It = Items.rbegin(); It != Items.rend(); ++It)
    if (!(*It)->Data().Invisible) return {*It, (*It)->GetEmptyParagraph() ? 0 : int32_t((*It)->GetText().size())};
  return {};
}

// Walks forward to the first item of the paragraph, or to the last item if the index is too high.
// It then moves on to the nearest visible item, and if there is none it keeps the one it had.
TaeSelectionPoint TaeTextFormatterBase::GetSelectionPointForParagraph(int32_t ParagraphIndex) {
  const TaeFormattedItemWinList& Items = GetFormattedEditItems();
  if (!FFormatted || Items.empty()) return {};
  Ref<IaeFormattedItem> Item = Items[0];
  while (Item->GetParagraphIndex() < ParagraphIndex) {
    Ref<IaeFormattedItem> Next = Item->GetNextRealItem();
    if (!Next) break;
    Item = Next;
  }
  for (Ref<IaeFormattedItem> Look = Item; Look; Look = Look->GetNextRealItem())
    if (!Look->GetInvisible()) {
      Item = Look;
      break;
    }
  return {Item, 0};
}

TaeSelectionPoint TaeTextFormatterBase::SelectionPointParaStart(const TaeSelectionPoint& SelectionPoint,
                                                                bool AllowPreviousPara) {
  Ref<IaeFormattedItem> Item = SelectionPoint.Item;
  if (!Item) return {};
  // At the very start of an item the search begins one item earlier, so repeating the command at a
  // paragraph's start moves to the start of the previous paragraph.
  if (AllowPreviousPara && SelectionPoint.AfterCharPos == 0 && Item->GetPrevVisibleItem())
    Item = Item->GetPrevVisibleItem();
  for (Ref<IaeFormattedItem> Prev;
       (Prev = Item->GetPrevVisibleItem()) && Prev->GetParagraphIndex() == Item->GetParagraphIndex();)
    Item = Prev;
  return {Item, 0};
}

TaeSelectionPoint TaeTextFormatterBase::SelectionPointParaEnd(const TaeSelectionPoint& SelectionPoint,
                                                              bool AllowNextPara) {
  Ref<IaeFormattedItem> Item = SelectionPoint.Item;
  if (!Item) return {};
  if (AllowNextPara && SelectionPoint.AfterCharPos >= int32_t(Item->GetText().size()) && Item->GetNextVisibleItem()) {
    // White space that is not drawn is skipped, so the step lands on an item with something to
    // show as long as one follows.
    Item = Item->GetNextVisibleItem();
    while (Item->GetNoRenderEndingWhitespace() && Item->GetNextVisibleItem()) Item = Item->GetNextVisibleItem();
  }
  for (Ref<IaeFormattedItem> Next;
       (Next = Item->GetNextVisibleItem()) && Next->GetParagraphIndex() == Item->GetParagraphIndex();)
    Item = Next;
  return {Item, int32_t(Item->GetText().size())};
}

TaeSelectionPoint TaeTextFormatterBase::SelectionPointParaPrev(const TaeSelectionPoint& SelectionPoint) {
  Ref<IaeFormattedItem> Item = SelectionPoint.Item;
  if (!Item) return {};
  int32_t P = Item->GetParagraphIndex();
  Ref<IaeFormattedItem> Prev = Item->GetPrevVisibleItem();
  // If the item is the first of its paragraph, the target becomes the paragraph before. From the
  // first item of paragraph 3, P drops to 2 and the loop stops at the first item of paragraph 2.
  // From a later item it stops at the start of paragraph 3.
  if (Prev && Prev->GetParagraphIndex() < P) --P;
  while ((Prev = Item->GetPrevVisibleItem()) && Prev->GetParagraphIndex() >= P) Item = Prev;
  return {Item, 0};
}

TaeSelectionPoint TaeTextFormatterBase::SelectionPointParaNext(const TaeSelectionPoint& SelectionPoint) {
  Ref<IaeFormattedItem> Item = SelectionPoint.Item;
  if (!Item) return {};
  int32_t Limit = Item->GetParagraphIndex() + 1;
  Ref<IaeFormattedItem> Next;
  while ((Next = Item->GetNextVisibleItem()) && Next->GetParagraphIndex() < Limit) Item = Next;
  if ((Next = Item->GetNextVisibleItem())) Item = Next;
  // The point is at the start of the item reached, unless no visible item follows it; then it is
  // at that item's end.
  return {Item, Item->GetNextVisibleItem() ? 0 : int32_t(Item->GetText().size())};
}

TaeSelectionPoint TaeTextFormatterBase::SelectionPointVisualLineStart(const TaeSelectionPoint& SelectionPoint) {
  Ref<IaeFormattedItem> Item = SelectionPoint.Item;
  if (!Item) return {};
  for (Ref<IaeFormattedItem> Prev;
       (Prev = Item->GetPrevVisibleItem()) && RowOfLine(Prev->GetLineIndex()) == RowOfLine(Item->GetLineIndex());) {
    // Within one cell the line index is the same, so this inner loop avoids a row lookup for each
    // item.
    Item = Prev;
    while ((Prev = Item->GetPrevVisibleItem()) && Prev->GetLineIndex() == Item->GetLineIndex()) Item = Prev;
  }
  return {Item, 0};
}

TaeSelectionPoint TaeTextFormatterBase::SelectionPointVisualLineEnd(const TaeSelectionPoint& SelectionPoint) {
  Ref<IaeFormattedItem> Item = SelectionPoint.Item;
  if (!Item) return {};
  for (Ref<IaeFormattedItem> Next;
       (Next = Item->GetNextVisibleItem()) && RowOfLine(Next->GetLineIndex()) == RowOfLine(Item->GetLineIndex());) {
    Item = Next;
    while ((Next = Item->GetNextVisibleItem()) && Next->GetLineIndex() == Item->GetLineIndex()) Item = Next;
  }
  return {Item, int32_t(Item->GetText().size())};
}

// ---------------------------------------------------------------------------
// Wrap rows and cells
// ---------------------------------------------------------------------------

void TaeTextFormatterBase::ClearWrapRows() {
  FFormatWrapRows.clear();
  FLastLogicalLineIndex = -1;
  FWrapOverflowed = false;
}

void TaeTextFormatterBase::PrepareWidth(float Width) {
  // Dropping the polygon makes IsRectangularWrap true, and NextCell then simply stacks lines over
  // the full width.
  FFormatPolygonWrap = nullptr;
  FFormatWidth = Width;
  ClearWrapRows();
}

void TaeTextFormatterBase::PreparePolygonWrap(const Ref<IkvPolygonWrap>& PolygonWrap) {
  // The layout works on its own clone, so what the caller does to its polygon afterwards does not
  // disturb rows already placed. A null polygon leaves the width as it was.
  FFormatPolygonWrap = PolygonWrap ? PolygonWrap->Clone() : nullptr;
  if (FFormatPolygonWrap) {
    TRectF B = FFormatPolygonWrap->GetBounds();
    FFormatWidth = float(Round(double(B.Right) - double(B.Left)));
  }
  ClearWrapRows();
}

bool TaeTextFormatterBase::IsRectangularWrap() const {
  // An upright rectangle can be filled by plain arithmetic without the fit search. Unlike a bare
  // width, it still has a bottom edge that lines can overflow.
  return !FFormatPolygonWrap || FFormatPolygonWrap->IsNonRotatedRectangle();
}

TRectF TaeTextFormatterBase::WrapBox() const {
  if (FFormatPolygonWrap) return FFormatPolygonWrap->GetBounds();
  // A width wraps lines but does not bound them below: its layout is as high as it gets.
  return TRectF(0, 0, FFormatWidth, std::numeric_limits<float>::max());
}

TRectF TaeTextFormatterBase::WrapInnerBox() const {
  TRectF B = WrapBox();
  if (!FFormatPolygonWrap) return B;
  // Only a polygon has margins to take off here: a box from 0 to 200 with margins of 10 and 20
  // leaves 10 to 180.
  TRectF M = FFormatPolygonWrap->GetMargins();
  return TRectF(float(double(B.Left) + M.Left), float(double(B.Top) + M.Top), float(double(B.Right) - M.Right),
                float(double(B.Bottom) - M.Bottom));
}

const TaeFormatWrapCell& TaeTextFormatterBase::LastCell() const {
  // Callers need at least one row. NextCell checks for an empty list first, and GrowLastRow may be
  // called only once a cell has been added.
  if (FFormatWrapRows.empty() || FFormatWrapRows.back().Cells.empty()) throw Exception(u"No wrap rows.");
  return FFormatWrapRows.back().Cells.back();
}

TRectF TaeTextFormatterBase::GetRowBounds(int32_t Index) const {
  if (Index < 0 || Index >= int32_t(FFormatWrapRows.size()))
    throw EListError(::Format(u"List index out of bounds (%d)", {Index}));
  return FFormatWrapRows[size_t(Index)].Bounds;
}

TRectF TaeTextFormatterBase::GetCellBounds(int32_t Row, int32_t Col) const {
  // Unlike GetRowBounds, an index out of range gives an empty rectangle instead of an exception.
  if (Row < 0 || Row >= int32_t(FFormatWrapRows.size())) return TRectF();
  const auto& Cells = FFormatWrapRows[size_t(Row)].Cells;
  if (Col < 0 || Col >= int32_t(Cells.size())) return TRectF();
  return Cells[size_t(Col)].Bounds;
}

std::vector<TRectF> TaeTextFormatterBase::GetFormatCellsBounds() const {
  std::vector<TRectF> R;
  for (const auto& Row : FFormatWrapRows)
    for (const auto& Cell : Row.Cells) R.push_back(Cell.Bounds);
  return R;
}

int32_t TaeTextFormatterBase::RowOfLine(int32_t LineIndex) const {
  int32_t Lo = 0, Hi = int32_t(FFormatWrapRows.size()) - 1;
  while (Lo <= Hi) {
    int32_t Mid = (Lo + Hi) / 2;
    const TaeFormatWrapRow& Row = FFormatWrapRows[size_t(Mid)];
    if (LineIndex < Row.Cells.front().CellIndex)
      Hi = Mid - 1;
    else if (Row.Cells.back().CellIndex >= LineIndex)
      return Mid;
    else
      Lo = Mid + 1;
  }
  return 0;
}

TaeFormatWrapCell TaeTextFormatterBase::FitCell(const TPointF& TopLeft, float Height, float MinWidth,
                                                bool AdvanceYByHeight) {
  TRectF Inner = WrapInnerBox();
  TaeFormatWrapCell Cell;
  if (IsRectangularWrap()) {
    // The width reaches to the right edge of the inner box and is held at 0 when the start already
    // lies beyond it.
    float Width = float(std::max(0.0, double(Inner.Right) - TopLeft.X));
    Cell.Bounds = TRectF(TopLeft.X, TopLeft.Y, float(double(TopLeft.X) + Width), float(double(TopLeft.Y) + Height));
    Cell.Z = 0;
  } else {
    int32_t Z = 0;
    // The search may return a place further right or lower than asked, so callers have to look at
    // the cell's top. Z is kept because GrowLastRow passes it back when it tests the same cell at
    // a greater height.
    Cell.Bounds = FFormatPolygonWrap->GetNextFitRect(TopLeft, Height, MinWidth, Z, AdvanceYByHeight, false);
    Cell.Z = Z;
  }
  // The bottom edge counts only in WYSIWYG mode. A bare width passes that test too, as its box has
  // the largest float as its bottom.
  Cell.RealFits = Cell.Bounds.Width() >= MinWidth && (FFormatMode != fmWYSIWYG || Inner.Bottom >= Cell.Bounds.Bottom);
  return Cell;
}

void TaeTextFormatterBase::AddRow(TaeFormatWrapCell& Cell) {
  Cell.Column = 0;
  Cell.Row = int32_t(FFormatWrapRows.size());
  // The index runs on across rows without gaps, which RowOfLine depends on. The numbers are also
  // written to the caller's cell.
  Cell.CellIndex = FFormatWrapRows.empty() ? 0 : LastCell().CellIndex + 1;
  TaeFormatWrapRow Row;
  Row.Bounds = Cell.Bounds;
  Row.Row = Cell.Row;
  Row.Cells.push_back(Cell);
  FFormatWrapRows.push_back(std::move(Row));
}

void TaeTextFormatterBase::AddCellToRow(TaeFormatWrapCell& Cell) {
  // Last refers to a cell inside the row, which push_back may move, so its numbers are read before
  // the new cell is added.
  const TaeFormatWrapCell& Last = LastCell();
  Cell.Column = Last.Column + 1;
  Cell.Row = Last.Row;
  Cell.CellIndex = Last.CellIndex + 1;
  TaeFormatWrapRow& Row = FFormatWrapRows.back();
  Row.Cells.push_back(Cell);
  Row.Bounds.Union(Cell.Bounds);
}

// Finds a place for the next line and adds it to the rows in every case. Returns true while lines
// fit and false once they have overflowed. A polygon is tried to the right of the last cell first,
// then further down; a rectangle gets one cell per row.
bool TaeTextFormatterBase::NextCell(float Height, float MinWidth, bool NewParagraph, float SpaceBefore,
                                    TaeFormatWrapCell& Cell) {
  TRectF Inner = WrapInnerBox();
  float Gap = NewParagraph ? SpaceBefore : 0.0f;
  bool Found = false;
  Cell = TaeFormatWrapCell();
  if (!FWrapOverflowed) {
    if (FFormatWrapRows.empty()) {
      // Only the first row uses FFormatOffsetY. The later rows start from the bottom of the one
      // before, so the whole block moves with it.
      Cell = FitCell(TPointF(Inner.Left, float(double(Inner.Top) + FFormatOffsetY)), Height, MinWidth, false);
      Found = true;
    } else if (NewParagraph || IsRectangularWrap()) {
      Cell = FitCell(TPointF(Inner.Left, float(double(LastCell().Bounds.Bottom) + Gap)), Height, MinWidth, false);
      Found = true;
    } else {
      // Inside a polygon the line first continues the row to the right of the last cell.
      const TaeFormatWrapCell Last = LastCell();
      // Last was copied because GrowLastRow and the Add methods change the stored cells while
      // these values are still needed.
      TPointF Start(Last.Bounds.Right, Last.Bounds.Top);
      bool WentDown = false;
      float LastHeight = Last.Bounds.Height();
      if (LastHeight > Height) {
        // Cells of one row share a height, so a line of 14 beside a cell of 20 asks for a space 20
        // high. It joins the row only if the search did not move it down.
        Cell = FitCell(Start, LastHeight, MinWidth, true);
        Found = Cell.Bounds.Width() >= MinWidth && Cell.Bounds.Top == Start.Y;
        if (!Found) {
          WentDown = true;
          Start = TPointF(Inner.Left, Last.Bounds.Bottom);
        }
      } else if (Height > LastHeight) {
        Cell = FitCell(Start, Height, MinWidth, true);
        TRectF Grown;
        // Growing the row comes last in the condition, because it changes the stored cells. It
        // must not happen unless the new cell itself fits.
        Found = Cell.Bounds.Width() >= MinWidth && Cell.Bounds.Top == Start.Y && GrowLastRow(Height, Grown, -1);
        if (!Found) {
          WentDown = true;
          Start = TPointF(Inner.Left, FFormatWrapRows.back().Bounds.Bottom);
        }
      }
      if (!Found) {
        // Reached directly when the heights are equal, with the start to the right of the last
        // cell, or after the attempts above have moved the start to the left edge below the row.
        Cell = FitCell(Start, Height, MinWidth, !WentDown);
        Found = Cell.Bounds.Width() >= MinWidth && Inner.Bottom >= Cell.Bounds.Bottom;
      }
      if (Found) {
        // The search may have moved down on its own. A lower top means a new row, the same top
        // another cell in this one.
        if (Cell.Bounds.Top > Last.Bounds.Top)
          AddRow(Cell);
        else
          AddCellToRow(Cell);
        return true;
      }
    }
  }
  // If the only row of a shape did not fit, the next line is not tried in the shape either and
  // goes to the overflow.
  if (FFormatWrapRows.size() == 1 && !LastCell().RealFits && !IsRectangularWrap()) {
    Cell.RealFits = false;
    Found = false;
  }
  // The first line of a rectangle is placed even when it is too tall or too narrow; a
  // rectangle without area (a degenerate polygon) holds no line.
  Found = Found && (Cell.RealFits || !FFormatPolygonWrap ||
                    (FFormatWrapRows.empty() && IsRectangularWrap() && Inner.Width() > 0 && Inner.Height() > 0));
  if (!Found) {
    // Overflow: below the box, one line under the other.
    if (!FWrapOverflowed) {
      FWrapOverflowed = true;
      TRectF Box = WrapBox();
      // The first overflowed line starts 4 below the box: with a bottom of 200 and a height of 15
      // it takes 204 to 219, and the next one starts at 219. FWrapOverflowed stays set until
      // ClearWrapRows, so no later line returns to the box.
      float Top = float(double(Box.Bottom) + 4.0);
      Cell = TaeFormatWrapCell();
      Cell.Bounds = TRectF(Inner.Left, Top, Inner.Right, float(double(Top) + Height));
    } else {
      Cell = LastCell();
      float Top = float(double(Cell.Bounds.Bottom) + Gap);
      Cell.Bounds = TRectF(Cell.Bounds.Left, Top, Cell.Bounds.Right, float(double(Top) + Height));
    }
    Cell.RealFits = false;
    Found = true;
  }
  AddRow(Cell);
  return Found && !FWrapOverflowed;
}

// Makes all cells of the last row at least NewHeight tall, or changes nothing and returns false. A
// NewMinWidth above 0 lets the last cell of a shape be fitted again at that width; otherwise the
// cells keep their widths. A row that is already tall enough returns true at once, without a look
// at the width.
bool TaeTextFormatterBase::GrowLastRow(float NewHeight, TRectF& CellBounds, float NewMinWidth) {
  CellBounds = LastCell().Bounds;
  if (CellBounds.Height() >= NewHeight) return true;
  TaeFormatWrapRow& Row = FFormatWrapRows.back();
  if (FFormatPolygonWrap && !FWrapOverflowed && !IsRectangularWrap()) {
    TaeFormatWrapCell& Last = Row.Cells.back();
    int32_t First = int32_t(Row.Cells.size()) - 1;
    TRectF Refit;
    int32_t RefitZ = 0;
    if (NewMinWidth > 0) {
      Refit = FFormatPolygonWrap->GetNextFitRect(Last.Bounds.TopLeft(), NewHeight, NewMinWidth, RefitZ, true, true);
      // The new place must have the same top, as the cell could not stay in this row otherwise.
      if (Refit.Top != Last.Bounds.Top || Refit.Width() < NewMinWidth) return false;
      // The last cell has just been fitted at the new height, so only the cells before it still
      // need the test.
      --First;
    }
    for (int32_t I = First; I >= 0; --I) {
      const TaeFormatWrapCell& C = Row.Cells[size_t(I)];
      TRectF R = C.Bounds;
      R.Bottom = float(double(R.Top) + NewHeight);
      if (!FFormatPolygonWrap->RectFitsInFill(FillProbe(R), C.Z)) return false;
    }
    if (NewMinWidth > 0) {
      Last.Bounds = Refit;
      Last.Z = RefitZ;
    }
  } else {
    double Bottom = WrapBox().Bottom;
    double NewBottom = double(Row.Bounds.Top) + NewHeight;
    // With a bottom of 200, a row at 180 may grow to 20 but not to 25. A row that starts below the
    // bottom has overflowed already and may grow freely.
    if (!(NewBottom <= Bottom || double(Row.Bounds.Top) > Bottom)) return false;
  }
  Row.Bounds = Row.Cells.front().Bounds;
  for (auto& C : Row.Cells) {
    C.Bounds.Bottom = float(double(C.Bounds.Top) + NewHeight);
    Row.Bounds.Union(C.Bounds);
  }
  CellBounds = Row.Cells.back().Bounds;
  return true;
}

// Lays the lines out at the top first, then moves them down for centre or bottom alignment.
// Without a polygon there is no height to align to.
void TaeTextFormatterBase::LayoutLinesAligned() {
  int32_t Lines = LayoutLines(0);
  if (FIgnoreAlignment || FPolygonWrapVAlign == fvaTop || Lines == 0 || !FFormatPolygonWrap) return;
  TRectF Box = WrapInnerBox();
  double BoxHeight = double(Box.Bottom) - Box.Top;
  if (FFormatPolygonWrap->IsNonRotatedRectangle()) {
    TRectF L = GetLinesBounds();
    double Free = BoxHeight - (double(L.Bottom) - L.Top);
    // With a box of 200 and lines of 150 in total, centring moves them by 25 and bottom alignment
    // by 50. Lines taller than the box would give a negative offset and stay at the top.
    double Offset = FPolygonWrapVAlign == fvaCenter ? Free / 2 : std::floor(Free);
    if (Offset < 0) Offset = 0;
    if (Offset != 0) LayoutLines(float(Offset));
    return;
  }
  // Lines reflow as they move down a shape, so the offset is found by bisection.
  const bool Centre = FPolygonWrapVAlign == fvaCenter;
  const double Target = Centre ? (double(Box.Top) + Box.Bottom) / 2 : double(Box.Bottom);
  auto Measured = [&] {
    TRectF L = GetLinesBounds();
    return Centre ? (double(L.Top) + L.Bottom) / 2 : double(L.Bottom);
  };
  float Best = 0, Laid = 0;
  double BestDistance = std::numeric_limits<float>::max();
  // The smallest overflow seen so far. An offset that pushes out more text than this is rejected,
  // however well it would align.
  int32_t Reference = GetOverflowedAmount();
  const bool FirstOverflowed = Reference > 0;
  bool Candidate = false;
  // The first pass takes extra overflow as a sign to move up, the second as a sign to move down,
  // where a shape may be wider. The second runs only if the layout at the top overflowed or the
  // first found no usable offset.
  for (int32_t Pass = 0; Pass < 2; ++Pass) {
    if (Pass == 1 && !FirstOverflowed && Candidate) break;
    double Lo = 0, Hi = BoxHeight;
    // Each step halves the range, so a box 200 high takes at most 10 layouts per pass. It ends
    // sooner once the lines are within 0.5 of the target.
    while (Lo <= Hi && std::fabs(Hi - Lo) > 0.25 && BestDistance > 0.5) {
      double Offset = (Lo + Hi) / 2;
      Laid = float(Offset);
      LayoutLines(Laid);
      int32_t Amount = GetOverflowedAmount();
      if (Amount > Reference) {
        if (Pass == 0)
          Hi = Offset;
        else
          Lo = Offset;
        continue;
      }
      Reference = Amount;
      double Y = Measured();
      double Distance = std::fabs(Target - Y);
      if (Distance < BestDistance) {
        BestDistance = Distance;
        Best = Laid;
        Candidate = true;
      }
      if (Target > Y)
        Lo = Offset;
      else
        Hi = Offset;
    }
  }
  // The last offset tried need not be the best one, so the best is laid out again. If no offset
  // was usable this goes back to 0.
  if (Laid != Best) LayoutLines(Best);
}

// ---------------------------------------------------------------------------
// Fill scale and pages
// ---------------------------------------------------------------------------

float TaeTextFormatterBase::CalcFillScale(const TaeTextData& TextData, const TaeTextData* HeaderData, float MaxPoint,
                                          float MinPoint, const TkvFormatElementTargetDims& TargetDims,
                                          bool ScaleMargins) {
  MaxPoint = float(Round(MaxPoint));
  MinPoint = float(Round(MinPoint));
  TkvFormatElementTargetDims Work = TargetDims;
  const bool PolygonMode = bool(Work.PolygonWrap);
  // Recalculating the dimensions may change the polygon, so the work is done on a clone and the
  // caller's object is left alone.
  if (PolygonMode) Work.PolygonWrap = Work.PolygonWrap->Clone();
  FActualTextScrolling = FTextScrolling;
  int32_t Min = 0, Max = 0;
  TextData.GetFontSizeIntMinMax(Min, Max);
  // A text without font sizes gives nothing to scale, and Max is a divisor below.
  if (Min == 0 || Max == 0) return 1.0f;

  double Ratio = 0;
  bool TooBig = false;
  int64_t Effective = 0;
  // Formats once so that the largest font gets the given size: with Max 40 and Size 20 the scale
  // is 0.5, and the smaller fonts shrink in proportion. The outcome is left in Ratio, TooBig and
  // Effective for the search.
  auto Trial = [&](double Size) {
    SetFontScale(float(Size / Max));
    Effective = Round(double(FFontScale) * Max);
    // Starts from the original dimensions each time, so the scales of successive trials do not
    // multiply.
    if (ScaleMargins) Work.RecalculateAutosizedFormatFrom(TargetDims, FFontScale);
    double HeaderHeight = 0;
    if (HeaderData) {
      Format(*HeaderData, Work);
      HeaderHeight = GetFormatHeight();
    }
    Format(TextData, Work);
    if (PolygonMode) {
      TooBig = GetOverflowed();
      // A shape only tells whether text overflowed, not by how much. The two values lie on either
      // side of 1 to steer the same search, and neither ends it as an exact fit.
      Ratio = TooBig ? 2.0 : 0.5;
    } else {
      // The margins grow with the font: a height of 100 with margins of 5 and 5 leaves 80 at scale
      // 2. The lower limit of 1 prevents a division by zero.
      double Available =
          double(TargetDims.Size.cy) - (double(TargetDims.Margin.Top) + TargetDims.Margin.Bottom) * double(FFontScale);
      Available = std::max(Available, 1.0);
      Ratio = (double(GetFormatHeight()) + HeaderHeight) / Available;
      TooBig = FActualTextScrolling != tstScrolling && GetMaxLineWidth() > FFormatWidth;
    }
  };

  Trial(MaxPoint);
  if (FActualTextScrolling == tstScrollIfNeeded) {
    if (TooBig) {
      // The width test depends on the scrolling mode, so the text has to be formatted again once
      // scrolling is chosen.
      FActualTextScrolling = tstScrolling;
      Trial(MaxPoint);
    } else {
      FActualTextScrolling = tstStatic;
    }
  }
  // Text that scrolls, or has been found not to need it, keeps the largest size; only the mode
  // without scrolling is shrunk to fit.
  if (FActualTextScrolling != tstNone) return FFontScale;
  if (!TooBig && (Ratio == 1.0 || (Ratio < 1.0 && FFontScale == 1.0f))) return FFontScale;

  int64_t Lo, Hi;
  if (Ratio > 1.0 || TooBig) {
    Hi = std::max<int64_t>(Round(MaxPoint), 1);
    Lo = Round(MinPoint);
  } else {
    Hi = Round(MaxPoint);
    Lo = std::min<int64_t>(int64_t(Min) + 1, Hi);
  }
  if (MinPoint != 1.0f) {
    // Trying the smallest size first avoids a search that cannot succeed.
    Trial(MinPoint);
    if (Ratio > 1.0 || TooBig) {
      // It does not fit at the smallest size: shown at the largest.
      Trial(MaxPoint);
      return FFontScale;
    }
  }
  float Result = 1.0f;
  do {
    // Bisection over whole point sizes: from 10 to 40 it tries 25, and if that fits, 33 next. The
    // lower limit rises after a fit, so a later fit is a larger one and may replace Result. The
    // formatter is left at the last size tried, which need not be the one returned.
    int64_t Mid = (Lo + Hi) / 2;
    Trial(double(Mid));
    if (double(MaxPoint) >= double(Effective) && Ratio <= 1.0 && !TooBig) Result = FFontScale;
    if ((double(MinPoint) > double(Effective) || Ratio < 1.0) && !TooBig)
      Lo = Mid + 1;
    else
      Hi = Mid - 1;
  } while (!(Ratio == 1.0 && !TooBig) && Lo <= Hi);
  if (Ratio > 1.0 && Lo == int64_t(MinPoint)) Result = MinPoint / float(Min);
  return Result;
}

float TaeTextFormatterBase::CalcOptimalFillFontScale(const TaeTextData& TextData, float MaxPoint, float MinPoint,
                                                     const TkvFormatElementTargetDims& TargetDims, bool ScaleMargins) {
  return CalcFillScale(TextData, nullptr, MaxPoint, MinPoint, TargetDims, ScaleMargins);
}

float TaeTextFormatterBase::CalcOptimalFillFontScaleWithHeader(const TaeTextData& TextData,
                                                               const TaeTextData& HeaderData, float MaxPoint,
                                                               float MinPoint,
                                                               const TkvFormatElementTargetDims& TargetDims,
                                                               bool ScaleMargins) {
  return CalcFillScale(TextData, &HeaderData, MaxPoint, MinPoint, TargetDims, ScaleMargins);
}

float TaeTextFormatterBase::CalcOptimalFillFontMultiple(float MaxPoint, float MinPoint,
                                                        const TkvFormatElementTargetDims& TargetDims, bool Apply,
                                                        const std::vector<TaeTextData*>& TextDataList) {
  float Result = std::numeric_limits<float>::max();
  // The smallest scale wins, so that every text fits when all share it. An empty list returns the
  // largest float.
  for (TaeTextData* Text : TextDataList)
    Result = std::min(Result, CalcOptimalFillFontScale(*Text, MaxPoint, MinPoint, TargetDims, true));
  // Apply rescales the texts themselves, not the formatter. A factor of 1 would change nothing and
  // is skipped.
  if (Apply && Result != 1.0f && Result > 0)
    for (TaeTextData* Text : TextDataList) Text->ReScale(Result);
  return Result;
}

float TaeTextFormatterBase::CalcOptimalFillFontMultipleWithHeader(float MaxPoint, float MinPoint,
                                                                  const TkvFormatElementTargetDims& TargetDims,
                                                                  bool Apply,
                                                                  const std::vector<TaeTextData*>& TextDataList,
                                                                  TaeTextData& HeaderTextData) {
  float Result = std::numeric_limits<float>::max();
  for (TaeTextData* Text : TextDataList)
    Result = std::min(Result,
                      CalcOptimalFillFontScaleWithHeader(*Text, HeaderTextData, MaxPoint, MinPoint, TargetDims, true));
  if (Apply && Result != 1.0f && Result > 0) {
    for (TaeTextData* Text : TextDataList) Text->ReScale(Result);
    HeaderTextData.ReScale(Result);
  }
  return Result;
}

// Splits the text into pages by whole lines. The line count and height come from the current
// layout, so FormattedTextData must be the text that was formatted last. If the target height
// exceeds that of the layout, or there are no lines, the result is one full copy.
TaeTextDataArray TaeTextFormatterBase::DivideTextData(const TaeTextData& FormattedTextData, float TargetHeight) {
  TaeTextDataArray Pages;
  const int32_t Lines = VisibleLineCount();
  const double Height = GetFormatHeight();
  if (TargetHeight > Height || Lines == 0) {
    auto Copy = std::make_unique<TaeTextData>();
    Copy->Assign(FormattedTextData, true);
    Pages.push_back(std::move(Copy));
    return Pages;
  }
  int64_t PageCount = Lines;
  const int64_t L = Round(Height / Lines);
  if (L > 0 && std::isfinite(TargetHeight)) {
    const int64_t T = Round(TargetHeight);
    // Takes off the part of the page that no whole line can fill, and 1 more for rounding. With 50
    // lines in a height of 1000 and a target of 210, L is 20 and Room is 199; 1000 / 199 + 1
    // rounds to 6 pages.
    const double Room = double(TargetHeight) - double(T % L) - 1;
    // Without a line height or room for a line the formula has no answer: a page per line.
    if (Room > 0) {
      double Count = Height / Room + 1;
      PageCount = Count < double(Lines) ? Round(Count) : Lines;
      if (PageCount < 1) PageCount = Lines;
    }
  }
  // Division rounded up: 50 lines on 6 pages give 9 lines per page, the last page taking the
  // remaining 5.
  const int32_t PerPage = int32_t((int64_t(Lines) + PageCount - 1) / PageCount);
  int32_t First = 0, Last = PerPage - 1;
  // Rounding up can use up the lines early: 5 lines on 4 pages give 2 per page and only 3 pages,
  // so the loop also stops when no line is left.
  for (int64_t I = 0; I < PageCount && First < Lines; ++I) {
    int32_t FirstPos = 0, LastPos = 0, Unused = 0;
    // The section runs from the start of the page's first line to the end of its last line; the
    // other two ends are not needed.
    GetLineTextRange(First, FirstPos, Unused);
    GetLineTextRange(Last, Unused, LastPos);
    auto Page = std::make_unique<TaeTextData>();
    FormattedTextData.CopySection(FirstPos, LastPos, *Page, false);
    Pages.push_back(std::move(Page));
    First = Last + 1;
    Last = std::min(Last + PerPage, Lines - 1);
  }
  return Pages;
}
