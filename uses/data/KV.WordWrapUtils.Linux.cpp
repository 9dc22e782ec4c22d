#include "KV.WordWrapUtils.Linux.h"

#include "KV.ICU.h"

namespace {

bool IsLineChar(Char C) noexcept { return C == u'\r' || C == u'\n'; }

// ICU's whitespace; without ICU, the ASCII part of it (tab to CR, the C0 separators, space).
bool IsWhitespace(ICU::UChar32 C) noexcept {
  if (ICU::u_isWhitespace) return ICU::u_isWhitespace(C) != 0;
  return (C >= 0x09 && C <= 0x0D) || (C >= 0x1C && C <= 0x20);
}

}  // namespace

TkvWordBreaksLinux::TkvWordBreaksLinux(const String& Text) : FText(Text), FScriptLogAttr(Text.size(), 0) {
  const int32_t Len = Length(FText);
  if (Len == 0) return;
  ICULoaded();  // the first use loads the system's ICU

  // Whitespace per code point. CR and LF are left out: they form line-break tokens of their
  // own and never trail a word.
  for (int32_t I = 0; I < Len;) {
    const int32_t Start = I;
    size_t Units = 1;
    const ICU::UChar32 C = static_cast<ICU::UChar32>(CodePointAt(FText, static_cast<size_t>(I), Units));
    I += static_cast<int32_t>(Units);
    if (IsWhitespace(C) && C != u'\r' && C != u'\n')
      for (int32_t J = Start; J < I; ++J) FScriptLogAttr[static_cast<size_t>(J)] |= attrWhiteSpace;
  }

  // Break opportunities: a boundary inside the text marks the character after it. When ICU
  // is missing or the iterator cannot be made, the text has no soft breaks (words then end
  // at whitespace).
  if (!ICU::ubrk_open || !ICU::ubrk_close || !ICU::ubrk_first || !ICU::ubrk_next) return;
  ICU::UErrorCode Status = ICU::U_ZERO_ERROR;
  ICU::UBreakIterator* BI = ICU::ubrk_open(ICU::UBRK_LINE, "", FText.data(), Len, &Status);
  if (ICUFailure(Status) || !BI) {
    if (BI) ICU::ubrk_close(BI);
    return;
  }
  for (int32_t B = ICU::ubrk_first(BI); B != ICU::UBRK_DONE; B = ICU::ubrk_next(BI))
    if (B > 0 && B < Len) FScriptLogAttr[static_cast<size_t>(B)] |= attrSoftBreak;
  ICU::ubrk_close(BI);
}

String TkvWordBreaksLinux::GetNextWordAtOffset(int32_t Offset, bool& NewLine) {
  NewLine = false;
  const int32_t Len = Length(FText);
  if (Offset < 1 || Offset > Len) return String();
  auto At = [this](int32_t P) { return FText[static_cast<size_t>(P - 1)]; };
  auto Attr = [this](int32_t P) { return FScriptLogAttr[static_cast<size_t>(P - 1)]; };

  // A run of CR and LF is one token, however many empty lines it makes.
  int32_t E = Offset;
  while (E <= Len && IsLineChar(At(E))) ++E;
  if (E > Offset) {
    NewLine = true;
    return FText.substr(static_cast<size_t>(Offset - 1), static_cast<size_t>(E - Offset));
  }

  // A word up to the next whitespace, break opportunity or line break, with at most one
  // following whitespace character.
  E = Offset;
  if (Attr(E) & attrSoftBreak) ++E;
  while (E <= Len && !(Attr(E) & (attrWhiteSpace | attrSoftBreak)) && !IsLineChar(At(E))) ++E;
  if (E <= Len && (Attr(E) & attrWhiteSpace)) ++E;
  return FText.substr(static_cast<size_t>(Offset - 1), static_cast<size_t>(E - Offset));
}

Ref<IkvWordBreaks> TkvWordBreaksLinux::CreateObject(const String& Text) {
  return Ref<IkvWordBreaks>(new TkvWordBreaksLinux(Text));
}

void InitWordWrapUtilsLinux() noexcept {
  TkvWordBreaks::RegisterDefaultCreateMethod(&TkvWordBreaksLinux::CreateObject);
}
