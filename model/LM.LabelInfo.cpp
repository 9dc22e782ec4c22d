/*
 * Finds the song-part label in a line of slide text and splits off its number. ParseLabelInfo asks
 * FindLabelInfo for a label the line begins or ends with, cuts that name and one bracketed remark
 * away, and accepts the line only if nothing but digits and spaces is left. FindLabelInfo holds
 * the set's lock while it searches and returns a copy. The functions after ParseLabelInfo are thin
 * calls into these two.
 */
#include "LM.LabelInfo.h"

#include <algorithm>

#include "KV.AdvEditUtils.h"
#include "KV.ICU.h"
#include "KV.SongSelectParser.h"
#include "System.SysUtils.h"

namespace {

// The code point at I (a lone surrogate as itself) and its length in units.
ICU::UChar32 CodePointAt(const String& S, size_t I, size_t& Len) {
  const char16_t C = S[I];
  // A surrogate pair is joined into one code point: D835 DFD8 gives 0x10000 + (0x35 << 10) + 0x3D8
  // = 0x1D7D8, a digit that ParseLabelInfo can then recognise as one.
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
  // By Unicode category a no-break space counts as a space, but a tab is a control character and
  // does not.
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
  return Labels.ToArray(lisfLargestFirst);
}

std::unique_ptr<TlmLabelInfo> FindLabelInfo(const String& Text, bool UseParser, TlmLabelInfos& Labels) {
  std::unique_ptr<TlmLabelInfo> Result;
  String TextLabel;  // the song service's name for Text, looked up when no name matched
  Labels.LockList();
  try {
    const auto Sorted = Labels.SortedPairs(lisfLargestFirst);
    const auto& Items = *Sorted;
    for (const auto& [Name, Info] : Items) {
      const size_t N = Name.size();
      // An empty name would match every text, and with a name longer than Text the subtraction
      // Text.size() - N would wrap around.
      if (N == 0 || N > Text.size()) continue;
      // No word boundary is asked for: "Verse" also matches "Versed", and it is ParseLabelInfo
      // that refuses the line for the "d" left over.
      if (AnsiSameText(Text.substr(0, N), Name) || AnsiSameText(Text.substr(Text.size() - N), Name)) {
        Result = std::make_unique<TlmLabelInfo>(Info);
        Result->LabelName = Name;
        break;
      }
    }
    // A label in another of the song service's languages ("Refrein" for the chorus) takes the
    // colours of the set's label of the same kind, under the service's name for it.
    // (Text's kind is looked up once: a name compares equal exactly when it has that kind.)
    if (!Result) {
      const int32_t TextKind = TkvSongSelectParserLib::GetLabelKind(Text, TextLabel);
      if (TextKind >= 0) {
        String NameLabel;
        for (const auto& [Name, Info] : Items) {
          if (TkvSongSelectParserLib::GetLabelKind(Name, NameLabel) == TextKind) {
            Result = std::make_unique<TlmLabelInfo>(Info);
            // ParseLabelInfo cuts LabelName off the text, so it has to be the name found there.
            // For "Refrein 2" that leaves " 2"; with "Chorus" the last six characters would go
            // instead, leaving "Ref", and the line would be refused.
            Result->LabelName = TextLabel;
            break;
          }
        }
      }
    }
  } catch (...) {
    Labels.UnLockList();
    throw;
  }
  Labels.UnLockList();
  if (!Result && UseParser && !TextLabel.empty()) {
    constexpr TAlphaColor White = 0xFFFFFFFFu;
    Result = std::make_unique<TlmLabelInfo>(TextLabel, 0, White, 0, TlmLabelInfos::GetTXColorDK(White), String());
  }
  return Result;
}

std::unique_ptr<TlmLabelInfo> ParseLabelInfo(const String& Text, int32_t TemplateStyle, String& ShortCut,
                                             String& Number, bool UseParser, bool WantOther, TlmLabelInfos& Labels) {
  const String T = TrimParagraphText(Text);
  ShortCut.clear();
  Number.clear();
  if (TemplateStyle == 202) return FindLabelInfo(u"<SCRIPTURE>", UseParser, Labels);
  if (T.empty()) return nullptr;
  // Clears both outputs because a refused line may have filled them already: "Verse 2 b" has set
  // Number to "2" when the "b" is met.
  auto Other = [&]() -> std::unique_ptr<TlmLabelInfo> {
    ShortCut.clear();
    Number.clear();
    return WantOther ? FindLabelInfo(u"<OTHER>", UseParser, Labels) : nullptr;
  };
  auto L = FindLabelInfo(T, UseParser, Labels);
  if (!L) return Other();
  ShortCut = L->ShortCut;
  const size_t N = std::min(L->LabelName.size(), T.size());
  // The beginning is tried first, as in FindLabelInfo. "2 Verse" does not begin with "Verse", so
  // its last five characters are cut and "2 " is left.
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

std::unique_ptr<TlmLabelInfo> GetLabelInfo(const String& Text, int32_t TemplateStyle, bool UseParser,
                                           TlmLabelInfos& Labels) {
  String ShortCut, Number;
  return ParseLabelInfo(Text, TemplateStyle, ShortCut, Number, UseParser, true, Labels);
}

bool LabelInfoExists(const String& Text, String& ShortCut, String& Number, bool UseParser, TlmLabelInfos& Labels) {
  return ParseLabelInfo(Text, 0, ShortCut, Number, UseParser, false, Labels) != nullptr;
}

bool IsLabelName(const String& Text, bool UseParser, TlmLabelInfos& Labels) {
  String ShortCut, Number;
  return LabelInfoExists(Text, ShortCut, Number, UseParser, Labels);
}

std::unique_ptr<TlmLabelInfo> GetEmptyLabelInfo(TlmLabelInfos& Labels) {
  return FindLabelInfo(u"<EMPTY>", false, Labels);
}

std::unique_ptr<TlmLabelInfo> GetSlideLabelInfo(TlmLabelInfos& Labels) {
  // False only rules out the label built from the service's name; the lookup by label kind still
  // runs.
  return FindLabelInfo(u"Slide", false, Labels);
}
