#include "LM.LabelInfo.h"

#include <algorithm>

#include "KV.AdvEditUtils.h"
#include "KV.ICU.h"
#include "System.SysUtils.h"

namespace {

bool IsSpecialName(const String& Name) { return !Name.empty() && Name.front() == u'<'; }

// The code point at I (a lone surrogate as itself) and its length in units.
ICU::UChar32 CodePointAt(const String& S, size_t I, size_t& Len) {
  const char16_t C = S[I];
  if (C >= 0xD800 && C <= 0xDBFF && I + 1 < S.size() && S[I + 1] >= 0xDC00 && S[I + 1] <= 0xDFFF) {
    Len = 2;
    return 0x10000 + ((static_cast<ICU::UChar32>(C) - 0xD800) << 10) + (S[I + 1] - 0xDC00);
  }
  Len = 1;
  return C;
}

int8_t CharType(ICU::UChar32 C) {
  TkvICUDependecies::CheckForErrors();
  return ICU::u_charType(C);
}

bool IsSpaceSeparator(ICU::UChar32 C) {
  const int8_t T = CharType(C);
  return T == ICU::U_SPACE_SEPARATOR || T == ICU::U_LINE_SEPARATOR || T == ICU::U_PARAGRAPH_SEPARATOR;
}

void SkipSpaces(const String& S, size_t& I) {
  size_t Len = 1;
  while (I < S.size() && IsSpaceSeparator(CodePointAt(S, I, Len))) I += Len;
}

// Replaces the first bracketed group (the latest opening bracket up to the first closing
// bracket of its kind) by one space.
String RemoveFirstBracketGroup(const String& S) {
  size_t Open = String::npos;
  char16_t Close = 0;
  for (size_t I = 0; I < S.size(); ++I) {
    const char16_t C = S[I];
    if (C == u'(' || C == u'[' || C == u'{') {
      Open = I;
      Close = C == u'(' ? u')' : C == u'[' ? u']' : u'}';
    } else if (Open != String::npos && C == Close) {
      return S.substr(0, Open) + u" " + S.substr(I + 1);
    }
  }
  return S;
}

}  // namespace

std::vector<std::pair<String, TlmLabelInfo>> LabelInfosLargestFirst(TlmLabelInfos& Labels) {
  auto Items = Labels.ToArray();
  std::stable_sort(Items.begin(), Items.end(), [](const auto& A, const auto& B) {
    const bool SA = IsSpecialName(A.first), SB = IsSpecialName(B.first);
    if (SA != SB) return SB;
    if (A.first.size() != B.first.size()) return A.first.size() > B.first.size();
    return AnsiCompareText(A.first, B.first) < 0;
  });
  return Items;
}

std::unique_ptr<TlmLabelInfo> FindLabelInfo(const String& Text, TlmLabelInfos& Labels) {
  Labels.LockList();
  std::unique_ptr<TlmLabelInfo> Result;
  try {
    for (const auto& [Name, Info] : LabelInfosLargestFirst(Labels)) {
      const size_t N = Name.size();
      if (N == 0 || N > Text.size()) continue;
      if (AnsiSameText(Text.substr(0, N), Name) || AnsiSameText(Text.substr(Text.size() - N), Name)) {
        Result = std::make_unique<TlmLabelInfo>(Info);
        Result->LabelName = Name;
        break;
      }
    }
  } catch (...) {
    Labels.UnLockList();
    throw;
  }
  Labels.UnLockList();
  return Result;
}

std::unique_ptr<TlmLabelInfo> ParseLabelInfo(const String& Text, int32_t TemplateStyle, String& ShortCut,
                                             String& Number, bool WantOther, TlmLabelInfos& Labels) {
  const String T = TrimParagraphText(Text);
  ShortCut.clear();
  Number.clear();
  if (TemplateStyle == 202) return FindLabelInfo(u"<SCRIPTURE>", Labels);
  if (T.empty()) return nullptr;
  auto Other = [&]() -> std::unique_ptr<TlmLabelInfo> {
    ShortCut.clear();
    Number.clear();
    return WantOther ? FindLabelInfo(u"<OTHER>", Labels) : nullptr;
  };
  auto L = FindLabelInfo(T, Labels);
  if (!L) return Other();
  ShortCut = L->ShortCut;
  const size_t N = L->LabelName.size();
  String Rest = AnsiSameText(T.substr(0, N), L->LabelName) ? T.substr(N) : T.substr(0, T.size() - N);
  Rest = RemoveFirstBracketGroup(Rest);
  size_t I = 0;
  SkipSpaces(Rest, I);
  if (I >= Rest.size()) return L;
  size_t Len = 1;
  while (I < Rest.size() && CharType(CodePointAt(Rest, I, Len)) == ICU::U_DECIMAL_DIGIT_NUMBER) {
    Number += Rest.substr(I, Len);
    I += Len;
  }
  SkipSpaces(Rest, I);
  if (I >= Rest.size()) return L;
  return Other();
}

std::unique_ptr<TlmLabelInfo> GetLabelInfo(const String& Text, int32_t TemplateStyle, TlmLabelInfos& Labels) {
  String ShortCut, Number;
  return ParseLabelInfo(Text, TemplateStyle, ShortCut, Number, true, Labels);
}

bool LabelInfoExists(const String& Text, String& ShortCut, String& Number, TlmLabelInfos& Labels) {
  return ParseLabelInfo(Text, 0, ShortCut, Number, false, Labels) != nullptr;
}

bool IsLabelName(const String& Text, TlmLabelInfos& Labels) {
  String ShortCut, Number;
  return LabelInfoExists(Text, ShortCut, Number, Labels);
}
