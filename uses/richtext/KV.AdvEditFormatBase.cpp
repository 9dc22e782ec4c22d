#include "KV.AdvEditFormatBase.h"

#include <algorithm>
#include <cmath>

#include "KV.AdvEditUtils.h"
#include "KV.ICU.h"
#include "KV.PolygonWrap.h"
#include "System.Math.h"
#include "System.SysUtils.h"

using namespace ICU;

namespace {

// The code point at I (a surrogate pair decoded) and its length in units.
char32_t CodePointAt(const String& S, size_t I, size_t& Units) {
  char16_t U = S[I];
  if (U >= 0xD800 && U <= 0xDBFF && I + 1 < S.size() && S[I + 1] >= 0xDC00 && S[I + 1] <= 0xDFFF) {
    Units = 2;
    return 0x10000 + ((char32_t(U) - 0xD800) << 10) + (char32_t(S[I + 1]) - 0xDC00);
  }
  Units = 1;
  return U;
}

// Replaces the code point at I by its single-character upper case when that has as many
// units, so that positions stay the document's.
void UpperCodePointAt(String& S, size_t I) {
  size_t Units;
  char32_t C = CodePointAt(S, I, Units);
  char32_t Up = char32_t(u_toupper(UChar32(C)));
  if (Up == C || (Up >= 0x10000) != (Units == 2)) return;
  if (Units == 1) {
    S[I] = char16_t(Up);
  } else {
    S[I] = char16_t(0xD800 + ((Up - 0x10000) >> 10));
    S[I + 1] = char16_t(0xDC00 + ((Up - 0x10000) & 0x3FF));
  }
}

bool IsLetter(char32_t C) {
  int8_t T = u_charType(UChar32(C));
  return T == U_UPPERCASE_LETTER || T == U_LOWERCASE_LETTER || T == U_TITLECASE_LETTER || T == U_MODIFIER_LETTER ||
         T == U_OTHER_LETTER;
}

// Linguistic upper case in the default locale; where that changes the length (ß to SS),
// code point by code point instead.
String UpperCaseKeepingLength(const String& S) {
  if (S.empty()) return S;
  String Out(S.size() * 3 + 16, u'\0');
  UErrorCode Err = U_ZERO_ERROR;
  int32_t N = u_strToUpper(reinterpret_cast<UChar*>(Out.data()), int32_t(Out.size()),
                           reinterpret_cast<const UChar*>(S.data()), int32_t(S.size()), nullptr, &Err);
  if (ICUSuccess(Err) && N == int32_t(S.size())) {
    Out.resize(size_t(N));
    return Out;
  }
  String Each = S;
  size_t Units;
  for (size_t I = 0; I < Each.size(); I += Units) {
    CodePointAt(Each, I, Units);
    UpperCodePointAt(Each, I);
  }
  return Each;
}

}  // namespace

TaeTextFormatterBase::TaeTextFormatterBase(const Ref<IkvDPIHelper>& DPIHelper)
    : FCapWords(std::make_unique<TStringList>(dupIgnore, true, false)),
      FDPIHelper(DPIHelper ? DPIHelper : Ref<IkvDPIHelper>(new TkvDPIHelper)) {}

TaeTextFormatterBase::~TaeTextFormatterBase() = default;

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
  FLastAssignedCapWordsString = Src.FLastAssignedCapWordsString;
  FCapWords->Assign(*Src.FCapWords);
}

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
    int32_t Dpi = FDPIHelper->GetDPI();
    FNVHashUpdate(&Dpi, 4, Value);
  }
}

uint32_t TaeTextFormatterBase::FormatSettingsHash() const {
  uint32_t H = FNVHashInit();
  UpdateSettingsFNVHash(H);
  return H;
}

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
  if (FAutoListLevelIndent) InvalidateFormatting();
}

void TaeTextFormatterBase::SetFontScale(float Value) {
  FFontScale = Value;
  FFormatted = false;
}

void TaeTextFormatterBase::AssignCapWords(const String& CommaDelimitedText) {
  if (CommaDelimitedText == FLastAssignedCapWordsString) return;
  FLastAssignedCapWordsString = CommaDelimitedText;
  FCapWords->SetCommaText(CommaDelimitedText);
  InvalidateFormatting();
}

void TaeTextFormatterBase::InvalidateFormatting() {
  bool Was = FFormatted;
  FFormatted = false;
  FSelectionFirstTextPos = FSelectionLastTextPos = -1;
  if (Was && OnInvalidateSelectionPoints) OnInvalidateSelectionPoints(this);
}

bool TaeTextFormatterBase::FormatDiff(const TkvFormatElementTargetDims& TargetDims) const {
  if (bool(FFormatPolygonWrap) != bool(TargetDims.PolygonWrap)) return true;
  if (!FFormatPolygonWrap) return TargetDims.Size.cx != FFormatWidth;
  if (TargetDims.VAlignPoly != FPolygonWrapVAlign) return true;
  return FFormatPolygonWrap->GetFNVHash() != TargetDims.PolygonWrap->GetFNVHash();
}

void TaeTextFormatterBase::ReplaceTargetDimsLow(const TkvFormatElementTargetDims& TargetDims) {
  if (TargetDims.PolygonWrap) {
    FPolygonWrapVAlign = TargetDims.VAlignPoly;
    FFormatPolygonWrap = TargetDims.PolygonWrap->Clone();
    TRectF B = FFormatPolygonWrap->GetBounds();
    FFormatWidth = float(Round(double(B.Right) - double(B.Left)));
  } else {
    FFormatWidth = TargetDims.Size.cx;
  }
}

void TaeTextFormatterBase::PrepareParagraphText(const String& Text, String& DisplayText, String& ShapingText,
                                                bool& EmptyParagraph) const {
  if (!Text.empty() && Text != u" " && Text != u"\u2029") {
    DisplayText = Text;
    if (DisplayText.back() != u'\u2029') DisplayText += u'\u2029';
    EmptyParagraph = false;
  } else {
    DisplayText.assign(1, u'\u2029');
    EmptyParagraph = true;
  }
  if (!FTransforms.Empty() && ICULoaded()) {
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
          if (u_charType(UChar32(First)) != U_UPPERCASE_LETTER &&
              FCapWords->Find(DisplayText.substr(Start, I - Start), Found))
            UpperCodePointAt(DisplayText, Start);
        }
      }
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
  ShapingText = DisplayText;
  for (char16_t& C : ShapingText)
    if (C == u'\u2029' || C == u'\u2028') C = u' ';
}

String TaeTextFormatterBase::BulletTextFor(TaeListBulletType Type, int32_t N, const String& BulletText) {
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

void TaeTextFormatterBase::BuildFormattingBullets(const TaeTextData& TextData) {
  FFormattingBulletList.clear();
  int32_t Level = -1, Counter = 1;
  TaeListBulletType PreviousType = lbtNone;
  std::vector<int32_t> Saved;
  for (int32_t P = 0; P < TextData.ParagraphCount(); ++P) {
    const TaeRawParagraph& Para = *TextData.Paragraphs(P);
    const TaeParagraphAttributes& A = *AddRenderParagraphAttributes(Para, Para.ParagraphAttributes());
    TaeFormattingBullet B;
    B.ParagraphIndex = P;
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
    if (A.ListIndexOverride() > 0)
      Counter = A.ListIndexOverride();
    else if (A.ListBulletType() != PreviousType)
      Counter = 1;
    PreviousType = A.ListBulletType();
    B.Level = Level;
    B.LevelIndex = Counter;
    if (!A.ZeroWidthBullet()) {
      B.ValidBullet = true;
      B.VisibleBullet = !Para.EmptyParagraph() && !Para.AsNewline();
      const TaeTextAttributes* Source =
          A.ListBulletAttributes() ? A.ListBulletAttributes() : Para.GetFirstRunAttribute();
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

TaeFormattingBullet TaeTextFormatterBase::GetFormattingBullet(int32_t ParagraphIndex) const {
  if (ParagraphIndex < 0 || ParagraphIndex >= FormattingBulletCount())
    throw EListError(::Format(u"List index out of bounds (%d)", {ParagraphIndex}));
  return FFormattingBulletList[size_t(ParagraphIndex)];
}

void TaeTextFormatterBase::Format(const TaeTextData& TextData, const TkvFormatElementTargetDims& TargetDims) {
  if (TargetDims.PolygonWrap) {
    FPolygonWrapVAlign = TargetDims.VAlignPoly;
    Format(TextData, TargetDims.PolygonWrap);
  } else {
    Format(TextData, TargetDims.Size.cx);
  }
}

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

void TaeTextFormatterBase::ResetFormatting() {
  FFormatted = false;
  ClearSelectionInfoForRenderer();
  if (OnInvalidateSelectionPoints) OnInvalidateSelectionPoints(this);
  FTextAttributesCopies.clear();
  FRenderAttributes.clear();
  FMeasureBulletParagraphIndex.clear();
  FParagraphAttributeCopies.clear();
  FRenderParagraphAttributes.clear();
  FFormattingBulletList.clear();
}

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
  return FRenderAttributes.try_emplace(RunAttributesDictionaryKey(*Clone), Clone).first->second;
}

std::shared_ptr<TaeTextAttributes> TaeTextFormatterBase::ShareTextAttributes(const TaeTextAttributes& Attributes) {
  auto& Shared = FTextAttributesCopies[Attributes.AttributesHash()];
  if (!Shared) Shared = std::shared_ptr<TaeTextAttributes>(Attributes.Clone());
  return Shared;
}

void TaeTextFormatterBase::CalcBulletIndents(const TaeParagraphAttributes& ParagraphAttributes, int32_t ParagraphIndex,
                                             float& LevelIndent, float& BulletWidth) {
  if (ParagraphIndex < 0 || ParagraphIndex >= FormattingBulletCount())
    throw EListError(::Format(u"List index out of bounds (%d)", {ParagraphIndex}));
  const TaeFormattingBullet& Bullet = FFormattingBulletList[size_t(ParagraphIndex)];
  int32_t Level = ParagraphAttributes.ListLevel();
  LevelIndent = FAutoListLevelIndent && Bullet.Level >= 0
                    ? float(double(Level) * FAutoListLevelMargin * ParagraphAttributes.ScaleFactor())
                    : 0.0f;
  BulletWidth = 0;
  if (ParagraphAttributes.ZeroWidthBullet() || Bullet.Level < 0) return;
  BulletWidth = GetMaxBulletWidth(Level);
  if (BulletWidth > 0) BulletWidth = float(double(BulletWidth) + ParagraphAttributes.BulletTextIndentScaled());
}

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
    R.Offset(D * std::cos(Angle), -D * std::sin(Angle));
    if (R.IntersectsWith(ClipRect)) return true;
  }
  return false;
}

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
  if (FSelectionFirstTextPos <= 0 || FSelectionLastTextPos <= 0) return R;
  for (const auto& Item : GetFormattedEditItems())
    if (Item->IsPartOfTextRange1(FSelectionFirstTextPos, FSelectionLastTextPos)) R.Union(Item->GetLayoutBoundsPadded());
  return R;
}

TRectF TaeTextFormatterBase::CalcItemsLayoutBounds() {
  TRectF R;
  for (const auto& Item : GetFormattedEditItems()) {
    TaeFormatterItemData& D = Item->Data();
    if (D.Invisible || D.NoRenderEndingWhitespace || D.EmptyParagraph) continue;
    R.Union(Item->GetLayoutBoundsPadded());
  }
  return R;
}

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
  for (auto It = Items.rbegin(); It != Items.rend(); ++It)
    if (!(*It)->Data().Invisible) return {*It, (*It)->GetEmptyParagraph() ? 0 : int32_t((*It)->GetText().size())};
  return {};
}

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
  return {Item, Item->GetNextVisibleItem() ? 0 : int32_t(Item->GetText().size())};
}
