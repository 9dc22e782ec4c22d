/*
 * Reads the fixed-layout DVD records, namely the video, audio and sub-picture attributes and the
 * two management tables that embed them, and turns them into text. The ReadFromStream methods fill
 * the fields in stream order and return false at the first short read, leaving the object partly
 * filled. Accessors decode bit fields of the raw attribute bytes on demand, and the ToString and
 * ToDescString methods build on those accessors. Menu and title attributes begin alike, so shared
 * templates read and print that common head before each type handles its own sub-pictures.
 */
#include "KV.DVD.Types.h"

#include <cstddef>

#include "System.SysUtils.h"

// These checks stop the build if a member is added, dropped or resized so that a later one moves.
// The numbers can be followed: the count at 85 takes one byte and a sub-picture record six, so
// Reserved is at 86 + 6 = 92.
static_assert(offsetof(TkvDVD_M_VOBS_Attributes, SubPictureCount) == 85);
static_assert(offsetof(TkvDVD_M_VOBS_Attributes, Reserved) == 92);
// A title has 32 sub-picture records instead of one: 86 + 32 * 6 = 278, and Padding3 fills the gap
// up to 280.
static_assert(offsetof(TkvDVD_T_VOBS_Attributes, MultiChannelExt) == 280);
static_assert(offsetof(TkvDVD_VMGM_MAT, NumVideoTitleSets) == 62);
static_assert(offsetof(TkvDVD_VMGM_MAT, VMGI_MAT_EndByte) == 128);
static_assert(offsetof(TkvDVD_VMGM_MAT, VMGM_VOBS_Sector) == 192);
static_assert(offsetof(TkvDVD_VMGM_MAT, VMGM_VOBS_Attributes) == 256);
static_assert(offsetof(TkvDVD_VTSI_MAT, VTSCategory) == 34);
static_assert(offsetof(TkvDVD_VTSI_MAT, VTSI_MAT_EndByte) == 128);
static_assert(offsetof(TkvDVD_VTSI_MAT, VTSM_VOBS_Sector) == 192);
static_assert(offsetof(TkvDVD_VTSI_MAT, VTSM_VOBS_Attributes) == 256);
// Together with the line above, this fixes the menu attribute block at 512 - 256 = 256 bytes.
static_assert(offsetof(TkvDVD_VTSI_MAT, VTST_VOBS_Attributes) == 512);

namespace {

const char16_t kCRLF[] = u"\r\n";

String Str(int64_t V) { return IntToStr(V); }

String TrueFalse(bool B) { return B ? u"True" : u"False"; }

// A fixed character field of a table, up to its first zero byte.
template <size_t N>
String Chars(const uint8_t (&Field)[N]) {
  String S;
  // The field need not contain a zero byte: if it fills its array, the loop ends with the array.
  // Bytes are widened one by one without any character set conversion.
  for (uint8_t B : Field) {
    if (B == 0) break;
    S += char16_t(B);
  }
  return S;
}

String TwoChars(uint8_t A, uint8_t B) { return String{char16_t(A), char16_t(B)}; }

}  // namespace

// ---------------------------------------------------------------------------
// TkvDVD_VideoAttributes
// ---------------------------------------------------------------------------

TSize TkvDVD_VideoAttributes::GetStorageResolution() const {
  // Indexed by Resolution(), which must be within 0 to 3. The last two entries are both 352 wide
  // and differ only in height.
  static const int32_t kWidths[] = {720, 704, 352, 352};
  int32_t Height = Standard() == sPAL ? 576 : 480;
  // Only the half resolution has its height halved, so r352half gives 352x288 for PAL and 352x240
  // for NTSC.
  if (Resolution() == r352half) Height /= 2;
  return TSize(kWidths[Resolution()], Height);
}

String TkvDVD_VideoAttributes::ToString() const {
  // The names must stay in the order of the resolution values. The two-way fields need no table:
  // anything but the tested value prints the other name.
  static const char16_t* const kResolutions[] = {u"r720", u"r704", u"r352", u"r352half"};
  return String(u"CodingMode: ") + (CodingMode() == cmMPEG2 ? u"cmMPEG2" : u"cmMPEG1") + u"; Standard: " +
         (Standard() == sPAL ? u"sPAL" : u"sNTSC") + u"; Aspect: " + (Aspect() == a169 ? u"a169" : u"a43") +
         u"; AutoPanScan: " + (AutoPanScan() == apsDisallowed ? u"apsDisallowed" : u"apsAllowed") +
         u"; AutoLetterbox: " + (AutoLetterbox() == albDisallowed ? u"albDisallowed" : u"albAllowed") +
         u"; Resolution: " + kResolutions[Resolution()] + u"; Letterboxed: " +
         (Letterboxed() == lLetterboxed ? u"lLetterboxed" : u"lFullScreen") + u"; Mode: " +
         (Mode() == mFilm ? u"mFilm" : u"mCamera") + u".";
}

String TkvDVD_VideoAttributes::ToDescString() const {
  static const char16_t* const kResolutions[] = {u"720x480", u"704x480", u"352x480", u"352x240"};
  return String(kResolutions[Resolution()]) + u" " + (Aspect() == a169 ? u"16:9" : u"4:3") + u" " +
         (Standard() == sPAL ? u"PAL" : u"NTSC");
}

// ---------------------------------------------------------------------------
// TkvDVD_AudioAttributes
// ---------------------------------------------------------------------------

TkvDVD_AudioAttributes::TEncoding TkvDVD_AudioAttributes::Encoding() const {
  // The coding is in the top three bits of the first byte: 0x80 >> 5 is 4, hence eLPCM. The values
  // 1, 5 and 7 have no coding here and become eUndefined, which still has an entry in the name
  // tables.
  switch (FAttributes[0] >> 5) {
    case 0: return eAC3;
    case 2: return eMPEG1;
    case 3: return eMPEG2;
    case 4: return eLPCM;
    case 6: return eDTS;
    default: return eUndefined;
  }
}

TkvDVD_AudioAttributes::TApplicationMode TkvDVD_AudioAttributes::ApplicationMode() const {
  // The lowest two bits of the same byte. Both 0 and 3 count as unspecified.
  switch (FAttributes[0] & 3) {
    case 1: return amKaraoke;
    case 2: return amSurroundSound;
    default: return amUnspecified;
  }
}

String TkvDVD_AudioAttributes::LanguageCode() const {
  // Bytes 2 and 3 are used as letters only if the language flag says so. Otherwise the text is
  // "Unknown" and not an empty string, so callers should test LanguageSpecified() and not the
  // text.
  if (!LanguageSpecified()) return u"Unknown";
  return TwoChars(FAttributes[2], FAttributes[3]);
}

TkvDVD_AudioAttributes::TAudioExtension TkvDVD_AudioAttributes::AudioExtension() const {
  const uint8_t V = FAttributes[5];
  // Only 1 to 4 are cast to the enumeration. Anything else becomes aUnspecified, which keeps the
  // result usable as an index into the five names in ToString.
  return V >= 1 && V <= 4 ? TAudioExtension(V) : aUnspecified;
}

uint8_t TkvDVD_AudioAttributes::CalcSubstreamID(uint8_t PhysicalAudioTrack) const {
  // Adds the track number to the base of its coding: AC3 track 2 is 0x82, LPCM track 1 is 0xA1 and
  // DTS track 1 is 0x89. The AC3 and DTS bases are only 8 apart, so track numbers must stay within
  // 0 to 7 or an AC3 track would get a DTS number.
  switch (Encoding()) {
    case eAC3: return uint8_t(0x80 + PhysicalAudioTrack);
    case eLPCM: return uint8_t(0xA0 + PhysicalAudioTrack);
    case eDTS: return uint8_t(0x88 + PhysicalAudioTrack);
    // MPEG audio is carried in streams of its own and not as a private substream, so it has no
    // such number; 0 stands for none.
    default: return 0;
  }
}

String TkvDVD_AudioAttributes::ToString() const {
  // The name tables are indexed by the enumerators, so a new or moved enumerator needs the same
  // change here and in ToDescString.
  static const char16_t* const kEncodings[] = {u"eAC3", u"eMPEG1", u"eMPEG2", u"eLPCM", u"eDTS", u"eUndefined"};
  static const char16_t* const kModes[] = {u"amUnspecified", u"amKaraoke", u"amSurroundSound"};
  static const char16_t* const kQuantizations[] = {u"d16bps", u"d20bps", u"d24bps", u"dDRC"};
  static const char16_t* const kExtensions[] = {u"aUnspecified", u"aNormal", u"aVisuallyImpared", u"aDirectorComments",
                                                u"aAlternateDirectorComments"};
  String S = String(u"Encoding: ") + kEncodings[Encoding()] + u"; MultiChannelExtensionPresent: " +
             TrueFalse(MultiChannelExtensionPresent()) + u"; LanguageSpecified: ";
  S += LanguageSpecified() ? u"True, AudioLanguage: " + LanguageCode() : String(u"False");
  S += String(u"; AudioExtension: ") + kExtensions[AudioExtension()] + u"; MultiChannelExtensionPresent: " +
       TrueFalse(MultiChannelExtensionPresent()) + u"; ApplicationMode: " + kModes[ApplicationMode()] +
       u"; Quantization: " + kQuantizations[Quantization()] + u"; SampleRate: " +
       (SampleRate() == sr96K ? u"sr96K" : u"sr48K") + u"; NumberOfChannels: " + Str(NumberOfChannels()) + u".";
  return S;
}

String TkvDVD_AudioAttributes::ToDescString() const {
  static const char16_t* const kEncodings[] = {u"AC3", u"MPEG1", u"MPEG2", u"LPCM", u"DTS", u"Unknown Encoding"};
  // Builds a short label such as "AC3, 6 ch, en". The language is added only if specified, and the
  // extension and mode only if they tell more than the normal case.
  String S = String(kEncodings[Encoding()]) + u", " + Str(NumberOfChannels()) + u" ch";
  if (LanguageSpecified()) S += u", " + LanguageCode();
  switch (AudioExtension()) {
    case aVisuallyImpared: S += u", Visually Impared"; break;
    case aDirectorComments: S += u", Director Comments"; break;
    case aAlternateDirectorComments: S += u", Alternate Director Comments"; break;
    default: break;
  }
  switch (ApplicationMode()) {
    case amKaraoke: S += u", Karaoke"; break;
    case amSurroundSound: S += u", Surround Sound"; break;
    default: break;
  }
  return S;
}

// ---------------------------------------------------------------------------
// TkvDVD_SubPictureAttributes
// ---------------------------------------------------------------------------

String TkvDVD_SubPictureAttributes::LanguageCode() const {
  if (!LanguageSpecified()) return u"Unknown";
  return TwoChars(FAttributes[2], FAttributes[3]);
}

TkvDVD_SubPictureAttributes::TLanguageExtension TkvDVD_SubPictureAttributes::LanguageExtension() const {
  // Values outside 1 to 10 become leNotSpecified, so the result can index the eleven-entry tables
  // in ToString and ToDescString.
  const uint8_t V = FAttributes[5];
  return V >= 1 && V <= 10 ? TLanguageExtension(V) : leNotSpecified;
}

String TkvDVD_SubPictureAttributes::ToString() const {
  static const char16_t* const kExtensions[] = {u"leNotSpecified",
                                                u"leNormal",
                                                u"leLarge",
                                                u"leChildren",
                                                u"leNormalCaptions",
                                                u"leLargeCaptions",
                                                u"leChildrenCaptions",
                                                u"leForced",
                                                u"leDirectorComments",
                                                u"leLargeDirectorComments",
                                                u"leDirectorCommentsForChildren"};
  String S = u"Encoding: e2bitRLE LanguageSpecified: ";
  S += LanguageSpecified() ? u"True, " + LanguageCode() : String(u"False");
  return S + u"; LanguageExtension: " + kExtensions[LanguageExtension()] + u".";
}

String TkvDVD_SubPictureAttributes::ToDescString() const {
  // The first two entries are empty on purpose of the format: unspecified and normal sub-pictures
  // show just the language. The others start with a space because they are appended directly to
  // it.
  static const char16_t* const kKinds[] = {u"",
                                           u"",
                                           u" (large)",
                                           u" (children)",
                                           u" (captions)",
                                           u" (large captions)",
                                           u" (children captions)",
                                           u" (forced)",
                                           u" (director comments)",
                                           u" (large director comments)",
                                           u" (director comments for children)"};
  // Language letters are upper-cased but the fallback word is not, so the results look like "EN
  // (large)" or "Unknown (forced)".
  const String Language = LanguageSpecified() ? AnsiUpperCase(LanguageCode()) : String(u"Unknown");
  return Language + kKinds[LanguageExtension()];
}

// ---------------------------------------------------------------------------
// Stream attributes of menus and titles
// ---------------------------------------------------------------------------

namespace {

// Works for any type with these member names, which is how menus and titles share it. It stops
// right after SubPictureCount, where the two layouts part, and the caller must read on from there.
template <typename TAttributes>
bool ReadStreamHead(TStream& AStream, TAttributes& A) {
  bool Ok = A.VideoAttributes.ReadFromStream(AStream) && DVDReadByte(AStream, A.Padding0) &&
            DVDReadByte(AStream, A.AudioCount);
  // The audio slots are read whatever AudioCount says, because unused ones still take up space in
  // the record. Ok stands first in the &&, so after a failed read the remaining slots are skipped.
  for (auto& Audio : A.AudioAttributes) Ok = Ok && Audio.ReadFromStream(AStream);
  return Ok && DVDReadField(AStream, A.Padding1) && DVDReadByte(AStream, A.Padding2) &&
         DVDReadByte(AStream, A.SubPictureCount);
}

template <typename TAttributes>
String StreamHeadText(const TAttributes& A) {
  String S = u" -VideoAttributes: " + A.VideoAttributes.ToString() + kCRLF + u" AudioCount: " + Str(A.AudioCount);
  // The count comes straight from the stream, so it is checked against the eight slots before it
  // is used as a loop limit. With a count of 0 or above 8 the number is still printed, but no
  // audio lines follow.
  if (A.AudioCount >= 1 && A.AudioCount <= 8)
    for (int I = 0; I < A.AudioCount; ++I)
      S += kCRLF + (u" -AudioAttributes[" + Str(I)) + u"]: " + A.AudioAttributes[I].ToString();
  return S + kCRLF + u" SubPictureCount: " + Str(A.SubPictureCount);
}

template <typename TAttributes>
String StreamHeadDesc(const TAttributes& A) {
  String S = A.VideoAttributes.ToDescString();
  // Same limit as in StreamHeadText: a count above 8 leaves the description with the video part
  // alone.
  if (A.AudioCount >= 1 && A.AudioCount <= 8)
    for (int I = 0; I < A.AudioCount; ++I) S += u", " + A.AudioAttributes[I].ToDescString();
  return S;
}

}  // namespace

String TkvDVD_M_VOBS_Attributes::ToString() const {
  String S = StreamHeadText(*this);
  // A menu record has room for one sub-picture stream, so details are printed only for a count of
  // exactly 1; any other count shows up just as the number in the head.
  if (SubPictureCount == 1) S += kCRLF + (u" -SubPictureAttributes: " + SubPictureAttributes.ToString());
  return S;
}

String TkvDVD_M_VOBS_Attributes::ToDescString() const { return StreamHeadDesc(*this); }

bool TkvDVD_M_VOBS_Attributes::ReadFromStream(TStream& AStream) {
  // Reserved is read too, so that the stream ends up behind the whole block. Title attributes
  // follow directly in TkvDVD_VTSI_MAT and would otherwise be read from the wrong place.
  return ReadStreamHead(AStream, *this) && SubPictureAttributes.ReadFromStream(AStream) &&
         DVDReadField(AStream, Reserved);
}

String TkvDVD_T_VOBS_Attributes::ToString() const {
  String S = StreamHeadText(*this);
  // The same guard as for audio, here with 32 slots: a count outside 1 to 32 is printed by the
  // head but not used as an index.
  if (SubPictureCount >= 1 && SubPictureCount <= 32)
    for (int I = 0; I < SubPictureCount; ++I)
      S += kCRLF + (u" -SubPictureAttributes[" + Str(I)) + u"]: " + SubPictureAttributes[I].ToString();
  return S;
}

String TkvDVD_T_VOBS_Attributes::ToDescString() const {
  String S = StreamHeadDesc(*this);
  // Prints the stored count without a range check, which is harmless here since it does not index
  // anything.
  if (SubPictureCount != 0) S += u", " + Str(SubPictureCount) + u" Subpicture streams";
  return S;
}

bool TkvDVD_T_VOBS_Attributes::ReadFromStream(TStream& AStream) {
  bool Ok = ReadStreamHead(AStream, *this);
  // As with the audio slots, the sub-picture records are read in full regardless of the count, to
  // reach Padding3 at the right position.
  for (auto& SP : SubPictureAttributes) Ok = Ok && SP.ReadFromStream(AStream);
  return Ok && DVDReadField(AStream, Padding3) && DVDReadField(AStream, MultiChannelExt) &&
         DVDReadField(AStream, Reserved);
}

// ---------------------------------------------------------------------------
// Information management tables
// ---------------------------------------------------------------------------

namespace {

// One "Label: value" line per field, each ended by CR LF.
struct TLines {
  String S;
  void Add(const char16_t* Label, const String& Value) { S += Label + Value + kCRLF; }
  // Formats the number and hands it to the String overload, so the line layout is defined in one
  // place.
  void Add(const char16_t* Label, int64_t Value) { Add(Label, Str(Value)); }
};

}  // namespace

String TkvDVD_VMGM_MAT::ToString() const {
  TLines L;
  // ID and ProviderID are fixed-width byte fields, so they go through Chars, which cuts them at
  // the first zero byte.
  L.Add(u"ID: ", Chars(ID));
  L.Add(u"VMGLastSector: ", VMGLastSector.ToInt64());
  L.Add(u"VMGILastSector: ", VMGILastSector.ToInt64());
  L.Add(u"SpecVer: ", String(SpecVer));
  L.Add(u"RegionMask: ", RegionMask);
  L.Add(u"NumVolumes: ", NumVolumes.ToInt64());
  L.Add(u"CurVolume: ", CurVolume.ToInt64());
  L.Add(u"DiscSide: ", DiscSide);
  L.Add(u"NumVideoTitleSets: ", NumVideoTitleSets.ToInt64());
  L.Add(u"ProviderID: ", Chars(ProviderID));
  L.Add(u"VMGI_MAT_EndByte: ", VMGI_MAT_EndByte.ToInt64());
  L.Add(u"FP_PGC_StartByte: ", FP_PGC_StartByte.ToInt64());
  L.Add(u"VMGM_VOBS_Sector: ", VMGM_VOBS_Sector.ToInt64());
  L.Add(u"VMG_PTT_SRPT_Sector: ", VMG_PTT_SRPT_Sector.ToInt64());
  L.Add(u"VMGM_PGCI_UT_Sector: ", VMGM_PGCI_UT_Sector.ToInt64());
  L.Add(u"VMG_PTL_MAIT_Sector: ", VMG_PTL_MAIT_Sector.ToInt64());
  L.Add(u"VMG_VTS_ATRT_Sector: ", VMG_VTS_ATRT_Sector.ToInt64());
  L.Add(u"VMG_TXTDT_MG_Sector: ", VMG_TXTDT_MG_Sector.ToInt64());
  L.Add(u"VMGM_C_ADT_Sector: ", VMGM_C_ADT_Sector.ToInt64());
  L.Add(u"VMGM_VOBU_ADMAP_Sector: ", VMGM_VOBU_ADMAP_Sector.ToInt64());
  L.Add(u"VMGM_VOBS_Attributes:", String());
  // The empty label places the multi-line attribute text under the heading added just before it.
  L.Add(u"", VMGM_VOBS_Attributes.ToString());
  return L.S;
}

bool TkvDVD_VMGM_MAT::ReadFromStream(TStream& AStream) {
  // The order of this chain is the layout on disc, padding included; skipping or swapping a field
  // would shift everything after it. The offset checks at the top of the file cover the
  // declaration only, so a changed member must be changed here as well. On false, the fields read
  // so far hold new values and the rest keep their old ones.
  return DVDReadField(AStream, ID) && VMGLastSector.ReadFromStream(AStream) && DVDReadField(AStream, Padding0) &&
         VMGILastSector.ReadFromStream(AStream) && SpecVer.ReadFromStream(AStream) && DVDReadByte(AStream, VMGCat0) &&
         DVDReadByte(AStream, RegionMask) && DVDReadField(AStream, VMGCat1) && NumVolumes.ReadFromStream(AStream) &&
         CurVolume.ReadFromStream(AStream) && DVDReadByte(AStream, DiscSide) && DVDReadField(AStream, Padding1) &&
         NumVideoTitleSets.ReadFromStream(AStream) && DVDReadField(AStream, ProviderID) &&
         DVDReadField(AStream, VMGPosCode) && DVDReadField(AStream, Padding2) &&
         VMGI_MAT_EndByte.ReadFromStream(AStream) && FP_PGC_StartByte.ReadFromStream(AStream) &&
         DVDReadField(AStream, Padding3) && VMGM_VOBS_Sector.ReadFromStream(AStream) &&
         VMG_PTT_SRPT_Sector.ReadFromStream(AStream) && VMGM_PGCI_UT_Sector.ReadFromStream(AStream) &&
         VMG_PTL_MAIT_Sector.ReadFromStream(AStream) && VMG_VTS_ATRT_Sector.ReadFromStream(AStream) &&
         VMG_TXTDT_MG_Sector.ReadFromStream(AStream) && VMGM_C_ADT_Sector.ReadFromStream(AStream) &&
         VMGM_VOBU_ADMAP_Sector.ReadFromStream(AStream) && DVDReadField(AStream, Padding4) &&
         VMGM_VOBS_Attributes.ReadFromStream(AStream);
}

String TkvDVD_VTSI_MAT::ToString() const {
  TLines L;
  L.Add(u"ID: ", Chars(ID));
  L.Add(u"VTSLastSector: ", VTSLastSector.ToInt64());
  L.Add(u"VMGILastSector: ", VMGILastSector.ToInt64());
  // SpecVer is converted explicitly to pick the String overload of Add.
  L.Add(u"SpecVer: ", String(SpecVer));
  L.Add(u"VTSCategory: ", VTSCategory.ToInt64());
  L.Add(u"VTSI_MAT_EndByte: ", VTSI_MAT_EndByte.ToInt64());
  L.Add(u"VTSM_VOBS_Sector: ", VTSM_VOBS_Sector.ToInt64());
  L.Add(u"VTST_VOBS_Sector: ", VTST_VOBS_Sector.ToInt64());
  L.Add(u"VTS_PTT_SRPT_Sector: ", VTS_PTT_SRPT_Sector.ToInt64());
  L.Add(u"VTS_PGCI_UT_Sector: ", VTS_PGCI_UT_Sector.ToInt64());
  L.Add(u"VTSM_PGCI_UT_Sector: ", VTSM_PGCI_UT_Sector.ToInt64());
  L.Add(u"VTS_TMAPTI_Sector: ", VTS_TMAPTI_Sector.ToInt64());
  L.Add(u"VTSM_C_ADT_Sector: ", VTSM_C_ADT_Sector.ToInt64());
  L.Add(u"VTSM_VOBU_ADMAP_Sector: ", VTSM_VOBU_ADMAP_Sector.ToInt64());
  L.Add(u"VTS_C_ADT_Sector: ", VTS_C_ADT_Sector.ToInt64());
  L.Add(u"VTS_VOBU_ADMAP_Sector: ", VTS_VOBU_ADMAP_Sector.ToInt64());
  L.Add(u"VTSM_VOBS_Attributes:", String());
  // Menu attributes come before title attributes, as in the record itself, each block under its
  // own heading.
  L.Add(u"", VTSM_VOBS_Attributes.ToString());
  L.Add(u"VTST_VOBS_Attributes:", String());
  L.Add(u"", VTST_VOBS_Attributes.ToString());
  return L.S;
}

bool TkvDVD_VTSI_MAT::ReadFromStream(TStream& AStream) {
  // Starts with the same run of fields as TkvDVD_VMGM_MAT up to SpecVer and then differs, with
  // VTSCategory at offset 34. The menu block at 256 must be consumed completely for the title
  // block to be read from 512.
  return DVDReadField(AStream, ID) && VTSLastSector.ReadFromStream(AStream) && DVDReadField(AStream, Padding0) &&
         VMGILastSector.ReadFromStream(AStream) && SpecVer.ReadFromStream(AStream) &&
         VTSCategory.ReadFromStream(AStream) && DVDReadField(AStream, Padding1) &&
         VTSI_MAT_EndByte.ReadFromStream(AStream) && DVDReadField(AStream, Padding2) &&
         VTSM_VOBS_Sector.ReadFromStream(AStream) && VTST_VOBS_Sector.ReadFromStream(AStream) &&
         VTS_PTT_SRPT_Sector.ReadFromStream(AStream) && VTS_PGCI_UT_Sector.ReadFromStream(AStream) &&
         VTSM_PGCI_UT_Sector.ReadFromStream(AStream) && VTS_TMAPTI_Sector.ReadFromStream(AStream) &&
         VTSM_C_ADT_Sector.ReadFromStream(AStream) && VTSM_VOBU_ADMAP_Sector.ReadFromStream(AStream) &&
         VTS_C_ADT_Sector.ReadFromStream(AStream) && VTS_VOBU_ADMAP_Sector.ReadFromStream(AStream) &&
         DVDReadField(AStream, Padding3) && VTSM_VOBS_Attributes.ReadFromStream(AStream) &&
         VTST_VOBS_Attributes.ReadFromStream(AStream);
}
