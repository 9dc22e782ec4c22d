/*
 * Turns the raw bytes of DVD records into numbers, text and yes/no answers. The byte arrays stay
 * as they were read and each call computes its result afresh, so no cached value can go stale. The
 * user operation set is the one with rules of its own: its text form asks the same test as other
 * callers, so both agree on what is prohibited.
 */
#include "KV.DVD.BaseTypes.h"

#include "System.SysUtils.h"

// ---------------------------------------------------------------------------
// TkvDVD_UOPS
// ---------------------------------------------------------------------------

namespace {

// The words of each user operation index, in index order.
const char16_t* const kUOPWords[26] = {
    u" TimePlay",
    u" ChapterPlay",
    u" TitlePlay",
    u" StopForResume",
    u" GoUp",
    u" TimeSearch",
    u" PrevPGSearch TopPGSearch",
    u" NextPGSearch",
    u" ForwardScan",
    u" BackwardScan",
    u" MenuCall_Title_Menu",
    u" MenuCall_Root_Menu",
    u" MenuCall_Sub_picture_Menu",
    u" MenuCall_Audio_Menu",
    u" MenuCall_Angle_Menu",
    u" MenuCall_Chapter_Menu",
    u" Resume",
    u" UpperButtonSelect LowerButtonSelect LeftButtonSelect RightButtonSelect ButtonActivate ButtonSelectAndActivate",
    u" StillOff",
    u" PauseOn PauseOff",
    u" AudioStreamChange",
    u" SubpictureStreamChange",
    u" AngleChange",
    u" KaraokeAudioPresentationModeChange",
    u" VideoModePreferrence",
    u" ChapterSearch",
};

}  // namespace

uint32_t TkvDVD_UOPS::Value() const {
  return (uint32_t(FUOPValue[0]) << 24) | (uint32_t(FUOPValue[1]) << 16) | (uint32_t(FUOPValue[2]) << 8) | FUOPValue[3];
}

// Indexes 5 and 25 are settled before the range check, because each needs two bits and 25 lies
// outside the range. The value 0x21 (bits 5 and 0) prohibits 0 and 5 but not 25, which needs bit
// 1.
bool TkvDVD_UOPS::IsProhibited(int32_t Index) const {
  const uint32_t V = Value();
  auto Bit = [V](int32_t I) { return ((V >> I) & 1u) != 0; };
  if (Index == 5) return Bit(5) && Bit(0);
  if (Index == 25) return Bit(5) && Bit(1);
  if (Index < 0 || Index > 24) return false;
  return Bit(Index);
}

String TkvDVD_UOPS::ToString() const {
  String Result = Format(u"%.2x%.2x%.2x%.2x", {FUOPValue[0], FUOPValue[1], FUOPValue[2], FUOPValue[3]});
  for (int32_t I = 0; I < 26; ++I)
    if (IsProhibited(I)) Result += kUOPWords[I];
  return Result;
}

// The union can prohibit what neither side does alone: 0x20 | 0x01 gives 0x21, which prohibits
// index 5.
TkvDVD_UOPS operator|(const TkvDVD_UOPS& A, const TkvDVD_UOPS& B) {
  TkvDVD_UOPS R;
  for (int I = 0; I < 4; ++I) R.FUOPValue[I] = uint8_t(A.FUOPValue[I] | B.FUOPValue[I]);
  return R;
}

// ---------------------------------------------------------------------------
// TkvDVD_SPECVER, TkvDVD_DiscID
// ---------------------------------------------------------------------------

TkvDVD_SPECVER::operator String() const {
  // Byte 0 is ignored; a byte 1 of 0x20 gives "2.0".
  return IntToStr(int32_t(FValue[1] >> 4)) + u"." + IntToStr(int32_t(FValue[1] & 0x0F));
}

// A string of another length is not refused: the result then has zero characters behind a length
// byte of 32.
TkvDVD_DiscID TkvDVD_DiscID::FromString(const String& S) {
  TkvDVD_DiscID R;
  R.Value[0] = 32;
  if (S.size() == 32)
    for (size_t I = 0; I < 32; ++I) R.Value[I + 1] = uint8_t(S[I] & 0xFF);
  return R;
}

TkvDVD_DiscID::operator String() const {
  // The result has 32 characters even when none were stored, so testing it for emptiness tells
  // nothing.
  String S(32, u'\0');
  for (size_t I = 0; I < 32; ++I) S[I] = char16_t(Value[I + 1]);
  return S;
}

bool operator==(const TkvDVD_DiscID& A, const TkvDVD_DiscID& B) {
  for (size_t I = 1; I < 33; ++I)
    if (A.Value[I] != B.Value[I]) return false;
  return true;
}
