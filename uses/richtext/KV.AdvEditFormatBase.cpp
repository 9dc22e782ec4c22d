#include "KV.AdvEditFormatBase.h"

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
    case lbtNumberPeriod: return Format(u"%d.", {N});
    case lbtNumberParen: return Format(u"%d)", {N});
    case lbtNumberDblParen: return Format(u"(%d)", {N});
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
    const TaeParagraphAttributes& A = Para.ParagraphAttributes();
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
      const TaeTextAttributes* Source = A.ListBulletAttributes() ? A.ListBulletAttributes() : Para.GetFirstRunAttribute();
      B.RunAttributes = Source ? std::shared_ptr<TaeTextAttributes>(Source->Clone()) : std::make_shared<TaeTextAttributes>();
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
    throw EListError(Format(u"List index out of bounds (%d)", {ParagraphIndex}));
  return FFormattingBulletList[size_t(ParagraphIndex)];
}
