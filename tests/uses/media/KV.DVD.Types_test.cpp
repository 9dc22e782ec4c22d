/*
 * Checks DVD attribute records and the two information tables against hand-written bytes, so
 * offsets, bit positions and listed texts are tested together. Small records are brace-filled from
 * raw bytes and decoded at once, while ManagerBytes and TitleSetBytes build zero-filled buffers
 * exactly as long as their tables. Those buffers pass through TBytesStream into ReadFromStream,
 * and the result is compared as single values and as a full ToString listing. The last test cuts
 * the same buffers at each shorter length, so a change to either builder reaches more than one
 * test.
 */
#include "KV.DVD.Types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "System.Classes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using TVideo = TkvDVD_VideoAttributes;
using TAudio = TkvDVD_AudioAttributes;
using TSub = TkvDVD_SubPictureAttributes;

// Stores the high byte first, the order the tables use: 0x1234 becomes 0x12, 0x34. The index is
// unchecked, so At + 1 must lie inside the buffer.
void Put16(Bytes& B, size_t At, uint16_t V) {
  B[At] = uint8_t(V >> 8);
  B[At + 1] = uint8_t(V);
}

// Shifts by 24, 16, 8 and 0, so 4660 (0x1234) is stored as 00 00 12 34.
void Put32(Bytes& B, size_t At, uint32_t V) {
  for (int I = 0; I < 4; ++I) B[At + I] = uint8_t(V >> (24 - 8 * I));
}

// Copies no terminator. The 12-character ID fills bytes 0 to 11 and the number at 12 follows
// directly, so the reader has to stop by length, not at a zero.
void PutText(Bytes& B, size_t At, const char* Text) { std::memcpy(B.data() + At, Text, std::strlen(Text)); }

void PutBytes(Bytes& B, size_t At, std::initializer_list<uint8_t> V) { std::copy(V.begin(), V.end(), B.begin() + At); }

TEST(KVDVDAttributes, VideoSizesAndTexts) {
  struct Case {
    uint8_t B0, B1;
    int32_t Width, Height;
    const char16_t* Desc;
  };
  // From the top, the first byte holds two bits each of coding mode, standard and aspect, then one
  // bit each for pan-scan and letterbox. Bits 3 and 2 of the second byte choose the size: 0 is
  // 720, 1 is 704, 2 is 352 and 3 is 352 at half height. So 0x18 (00 01 10 00) is PAL with aspect
  // 2, and 0x04 makes it 704 wide.
  const Case Cases[] = {
      {0x10, 0x0C, 352, 288, u"352x240 4:3 PAL"},  // PAL half: the text keeps the NTSC height
      {0x00, 0x0C, 352, 240, u"352x240 4:3 NTSC"}, {0x4C, 0x00, 720, 480, u"720x480 16:9 NTSC"},
      {0x18, 0x04, 704, 576, u"704x480 4:3 PAL"},   // aspect 2 is 4:3
      {0x20, 0x08, 352, 480, u"352x480 4:3 NTSC"},  // standard 2 is NTSC
      {0x30, 0x00, 720, 480, u"720x480 4:3 NTSC"},
  };
  for (const Case& C : Cases) {
    const TVideo V{{C.B0, C.B1}};
    const TSize Size = V.GetStorageResolution();
    EXPECT_EQ(Size.cx, C.Width) << UTF16ToUTF8(C.Desc);
    EXPECT_EQ(Size.cy, C.Height) << UTF16ToUTF8(C.Desc);
    EXPECT_EQ(V.ToDescString(), C.Desc);
  }
  // 0x4F is 01 00 11 1 1: MPEG-2, NTSC, 16:9, and two set bits that mean disallowed, not allowed.
  // 0x03 leaves the size code at 0 and sets the letterboxed and film bits.
  EXPECT_EQ((TVideo{{0x4F, 0x03}}).ToString(),
            u"CodingMode: cmMPEG2; Standard: sNTSC; Aspect: a169; AutoPanScan: apsDisallowed; AutoLetterbox: "
            u"albDisallowed; Resolution: r720; Letterboxed: lLetterboxed; Mode: mFilm.");
  EXPECT_EQ((TVideo{{0x10, 0x0C}}).ToString(),
            u"CodingMode: cmMPEG1; Standard: sPAL; Aspect: a43; AutoPanScan: apsAllowed; AutoLetterbox: albAllowed; "
            u"Resolution: r352half; Letterboxed: lFullScreen; Mode: mCamera.");
}

TEST(KVDVDAttributes, AudioEncodingsAndSubstreams) {
  struct Case {
    uint8_t B0;
    TAudio::TEncoding Encoding;
    uint8_t Track;
    uint8_t Substream;
  };
  // The top three bits select the encoding, and the rows cover all eight values. AC3 substreams
  // count from 0x80, DTS from 0x88 and LPCM from 0xA0, so DTS track 2 gives 0x88 + 2 = 0x8A. MPEG
  // and undefined encodings give 0, even for track 3.
  const Case Cases[] = {{0x00, TAudio::eAC3, 1, 0x81},  {0x20, TAudio::eUndefined, 2, 0},
                        {0x40, TAudio::eMPEG1, 0, 0},   {0x60, TAudio::eMPEG2, 3, 0},
                        {0x80, TAudio::eLPCM, 3, 0xA3}, {0xA0, TAudio::eUndefined, 0, 0},
                        {0xC0, TAudio::eDTS, 2, 0x8A},  {0xE0, TAudio::eUndefined, 1, 0}};
  for (const Case& C : Cases) {
    const TAudio A{{C.B0}};
    EXPECT_EQ(A.Encoding(), C.Encoding) << int(C.B0);
    EXPECT_EQ(A.CalcSubstreamID(C.Track), C.Substream) << int(C.B0);
  }
}

TEST(KVDVDAttributes, AudioTexts) {
  // 0x16 is 000 1 01 10: AC3, extension present, language specified, surround mode. 0x55 is 01 01
  // 0 101: 20 bits, 96K, and 5 + 1 channels, because the count is stored less one. The 0xFF bytes
  // must not show up in either text.
  const TAudio Full{{0x16, 0x55, 'e', 'n', 0xFF, 3, 0xFF, 0xFF}};
  EXPECT_EQ(Full.Quantization(), TAudio::d20bps);
  EXPECT_EQ(Full.ToString(),
            u"Encoding: eAC3; MultiChannelExtensionPresent: True; LanguageSpecified: True, AudioLanguage: en; "
            u"AudioExtension: aDirectorComments; MultiChannelExtensionPresent: True; ApplicationMode: amSurroundSound; "
            u"Quantization: d20bps; SampleRate: sr96K; NumberOfChannels: 6.");
  EXPECT_EQ(Full.ToDescString(), u"AC3, 6 ch, en, Director Comments, Surround Sound");

  // Language bits 2 are "not specified"; extension 5 and application mode 3 say nothing.
  const TAudio Plain{{0x8B, 0xE1, 'd', 'e', 0, 5, 0, 0}};
  // 0x8B is 100 0 10 11, so the language bits are 2 and the stored 'd', 'e' are ignored. 0xE1 is
  // 11 10 0 001: DRC, rate code 2, which reads as 48K, and two channels.
  EXPECT_EQ(Plain.LanguageCode(), u"Unknown");
  EXPECT_EQ(Plain.ToString(),
            u"Encoding: eLPCM; MultiChannelExtensionPresent: False; LanguageSpecified: False; AudioExtension: "
            u"aUnspecified; MultiChannelExtensionPresent: False; ApplicationMode: amUnspecified; Quantization: dDRC; "
            u"SampleRate: sr48K; NumberOfChannels: 2.");
  EXPECT_EQ(Plain.ToDescString(), u"LPCM, 2 ch");
  // 0x25 is 001 0 01 01: an undefined encoding still gets a description, with its language and
  // karaoke mode intact.
  EXPECT_EQ((TAudio{{0x25, 0x07, 'f', 'r', 0, 2}}).ToDescString(),
            u"Unknown Encoding, 8 ch, fr, Visually Impared, Karaoke");
  // Language bits 0 leave the language out just as bits 2 do, and channel code 0 means one
  // channel.
  EXPECT_EQ((TAudio{{0xC0, 0x00, 0, 0, 0, 4}}).ToDescString(), u"DTS, 1 ch, Alternate Director Comments");
}

TEST(KVDVDAttributes, SubpictureTexts) {
  struct Case {
    TSub S;
    const char16_t* Text;
    const char16_t* Desc;
  };
  // The low two bits of the first byte must be 1 for the language to count; 0x02 ignores the
  // stored 'e', 'n'. 0xFD sets the six upper bits and still reads as e2bitRLE. The description
  // upper-cases the language and adds the extension in brackets, except for codes 1 and 11, which
  // add nothing.
  const Case Cases[] = {
      {TSub{{0x01, 0, 'd', 'e', 0, 2}}, u"Encoding: e2bitRLE LanguageSpecified: True, de; LanguageExtension: leLarge.",
       u"DE (large)"},
      {TSub{{0xFD, 0, 'e', 'n', 0, 1}}, u"Encoding: e2bitRLE LanguageSpecified: True, en; LanguageExtension: leNormal.",
       u"EN"},
      {TSub{{0x01, 0, 'n', 'l', 0, 10}},
       u"Encoding: e2bitRLE LanguageSpecified: True, nl; LanguageExtension: leDirectorCommentsForChildren.",
       u"NL (director comments for children)"},
      {TSub{{0x01, 0, 'e', 's', 0, 7}}, u"Encoding: e2bitRLE LanguageSpecified: True, es; LanguageExtension: leForced.",
       u"ES (forced)"},
      {TSub{{0x02, 0, 'e', 'n', 0, 11}},
       u"Encoding: e2bitRLE LanguageSpecified: False; LanguageExtension: leNotSpecified.", u"Unknown"},
      {TSub{{0x00, 0, 0, 0, 0, 4}},
       u"Encoding: e2bitRLE LanguageSpecified: False; LanguageExtension: leNormalCaptions.", u"Unknown (captions)"},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(C.S.ToString(), C.Text);
    EXPECT_EQ(C.S.ToDescString(), C.Desc);
  }
}

TEST(KVDVDAttributes, StreamListsFollowTheirCounts) {
  TkvDVD_M_VOBS_Attributes M;
  M.VideoAttributes = TVideo{{0x4C, 0x00}};
  M.AudioCount = 1;
  M.AudioAttributes[0] = TAudio{{0x04, 0x01, 'e', 'n'}};
  M.SubPictureCount = 1;
  // This record has a single sub-picture member, not an array, so its listing line carries no
  // index.
  M.SubPictureAttributes = TSub{{0x01, 0, 'e', 'n', 0, 1}};
  const String Video = M.VideoAttributes.ToString();
  const String Audio = M.AudioAttributes[0].ToString();
  EXPECT_EQ(M.ToString(), u" -VideoAttributes: " + Video + u"\r\n AudioCount: 1\r\n -AudioAttributes[0]: " + Audio +
                              u"\r\n SubPictureCount: 1\r\n -SubPictureAttributes: " +
                              M.SubPictureAttributes.ToString());
  // The sub-picture stream is present but does not appear in this description.
  EXPECT_EQ(M.ToDescString(), u"720x480 16:9 NTSC, AC3, 2 ch, en");
  // Counts outside the table list nothing.
  M.AudioCount = 9;
  M.SubPictureCount = 2;
  // Bad counts are printed as stored, yet no entries follow: the count is not cut down to the
  // table size.
  EXPECT_EQ(M.ToString(), u" -VideoAttributes: " + Video + u"\r\n AudioCount: 9\r\n SubPictureCount: 2");
  EXPECT_EQ(M.ToDescString(), u"720x480 16:9 NTSC");

  TkvDVD_T_VOBS_Attributes T;
  T.VideoAttributes = TVideo{{0x4C, 0x00}};
  T.AudioCount = 2;
  T.AudioAttributes[0] = TAudio{{0x04, 0x05, 'e', 'n'}};
  T.AudioAttributes[1] = TAudio{{0xC4, 0x05, 'd', 'e', 0, 3}};
  T.SubPictureCount = 2;
  T.SubPictureAttributes[0] = TSub{{0x01, 0, 'e', 'n', 0, 1}};
  T.SubPictureAttributes[1] = TSub{{0x01, 0, 'd', 'e', 0, 1}};
  // Audio streams are described one by one, sub-pictures just by their number.
  EXPECT_EQ(T.ToDescString(),
            u"720x480 16:9 NTSC, AC3, 6 ch, en, DTS, 6 ch, de, Director Comments, 2 Subpicture streams");
  EXPECT_EQ(T.ToString(),
            u" -VideoAttributes: " + Video + u"\r\n AudioCount: 2\r\n -AudioAttributes[0]: " +
                T.AudioAttributes[0].ToString() + u"\r\n -AudioAttributes[1]: " + T.AudioAttributes[1].ToString() +
                u"\r\n SubPictureCount: 2\r\n -SubPictureAttributes[0]: " + T.SubPictureAttributes[0].ToString() +
                u"\r\n -SubPictureAttributes[1]: " + T.SubPictureAttributes[1].ToString());
  T.AudioCount = 0;
  T.SubPictureCount = 33;
  EXPECT_EQ(T.ToString(), u" -VideoAttributes: " + Video + u"\r\n AudioCount: 0\r\n SubPictureCount: 33");
  // With both counts at 0 the description ends after the video part, with no trailing comma.
  T.SubPictureCount = 0;
  EXPECT_EQ(T.ToDescString(), u"720x480 16:9 NTSC");
}

// Bytes not set here stay zero.
Bytes ManagerBytes() {
  Bytes B(512, 0);
  PutText(B, 0, "DVDVIDEO-VMG");
  Put32(B, 12, 4660);
  Put32(B, 28, 17);
  // Listed as version 1.1, one digit from each half of 0x11.
  PutBytes(B, 32, {0x00, 0x11});
  B[35] = 0xFE;
  Put16(B, 38, 1);
  Put16(B, 40, 1);
  B[42] = 1;
  Put16(B, 62, 2);
  PutText(B, 64, "LUMORA-TEST");
  Put32(B, 128, 1023);
  Put32(B, 132, 1024);
  // Eight consecutive numbers in listing order; the last, 5, lands at 192 + 28 = 220. The nonzero
  // values differ, so two swapped fields would show in the listing.
  const uint32_t Sectors[] = {13, 1, 2, 0, 3, 0, 4, 5};
  for (size_t I = 0; I < 8; ++I) Put32(B, 192 + 4 * I, Sectors[I]);
  PutBytes(B, 256, {0x4C, 0x00, 0x00, 0x01});
  PutBytes(B, 260, {0x04, 0x01, 'e', 'n'});
  // The attribute block starts at 256, which puts the sub-picture count 85 bytes in and its record
  // at 86. The title set uses the same distances from 512.
  B[341] = 1;
  PutBytes(B, 342, {0x01, 0, 'e', 'n', 0, 1});
  return B;
}

Bytes TitleSetBytes() {
  Bytes B(1024, 0);
  PutText(B, 0, "DVDVIDEO-VTS");
  Put32(B, 12, 9999);
  Put32(B, 28, 20);
  PutBytes(B, 32, {0x00, 0x11});
  // Offset 34 is not a multiple of four, so the field has to be read without alignment padding
  // before it. The four different bytes show their order: 0x01020304 is listed as 16909060.
  Put32(B, 34, 0x01020304);
  Put32(B, 128, 1023);
  const uint32_t Sectors[] = {21, 42, 1, 2, 3, 4, 5, 6, 7, 8};
  for (size_t I = 0; I < 10; ++I) Put32(B, 192 + 4 * I, Sectors[I]);
  // The menu block at 256 is half-size PAL and the title block at 512 is full-size NTSC, so
  // reading one in place of the other is noticed.
  PutBytes(B, 256, {0x10, 0x0C, 0x00, 0x00});
  PutBytes(B, 512, {0x4C, 0x00, 0x00, 0x01});
  PutBytes(B, 516, {0xC4, 0x05, 'd', 'e', 0, 3});
  B[512 + 85] = 2;
  PutBytes(B, 512 + 86, {0x01, 0, 'e', 'n', 0, 1});
  // Sub-picture records are six bytes long, so the second starts at 86 + 6 = 92.
  PutBytes(B, 512 + 92, {0x01, 0, 'f', 'r', 0, 7});
  return B;
}

TEST(KVDVDInformationTables, ManagerTableReadsAtItsOffsetsAndLists) {
  TBytesStream S(ManagerBytes());
  TkvDVD_VMGM_MAT M;
  ASSERT_TRUE(M.ReadFromStream(S));
  EXPECT_EQ(S.Position(), 512);
  EXPECT_EQ(M.NumVideoTitleSets.ToInt32(), 2);
  EXPECT_EQ(M.VMGM_VOBU_ADMAP_Sector.ToUInt32(), 5u);
  EXPECT_EQ(M.VMGM_VOBS_Attributes.SubPictureAttributes.LanguageCode(), u"en");
  const String Expected =
      u"ID: DVDVIDEO-VMG\r\nVMGLastSector: 4660\r\nVMGILastSector: 17\r\nSpecVer: 1.1\r\nRegionMask: 254\r\n"
      u"NumVolumes: 1\r\nCurVolume: 1\r\nDiscSide: 1\r\nNumVideoTitleSets: 2\r\nProviderID: LUMORA-TEST\r\n"
      u"VMGI_MAT_EndByte: 1023\r\nFP_PGC_StartByte: 1024\r\nVMGM_VOBS_Sector: 13\r\nVMG_PTT_SRPT_Sector: 1\r\n"
      u"VMGM_PGCI_UT_Sector: 2\r\nVMG_PTL_MAIT_Sector: 0\r\nVMG_VTS_ATRT_Sector: 3\r\nVMG_TXTDT_MG_Sector: 0\r\n"
      u"VMGM_C_ADT_Sector: 4\r\nVMGM_VOBU_ADMAP_Sector: 5\r\nVMGM_VOBS_Attributes:\r\n" +
      M.VMGM_VOBS_Attributes.ToString() + u"\r\n";
  EXPECT_EQ(M.ToString(), Expected);
  // Expected takes the attribute text from the object itself, so that part of the comparison
  // cannot fail. This search checks separately that the sub-picture was listed.
  EXPECT_NE(
      M.VMGM_VOBS_Attributes.ToString().find(u" -SubPictureAttributes: Encoding: e2bitRLE LanguageSpecified: True, en"),
      String::npos);
}

TEST(KVDVDInformationTables, TitleSetTableReadsAtItsOffsetsAndLists) {
  TBytesStream S(TitleSetBytes());
  TkvDVD_VTSI_MAT M;
  ASSERT_TRUE(M.ReadFromStream(S));
  EXPECT_EQ(S.Position(), 1024);
  EXPECT_EQ(M.VTSCategory.ToUInt32(), 0x01020304u);
  EXPECT_EQ(M.VTS_VOBU_ADMAP_Sector.ToUInt32(), 8u);
  EXPECT_EQ(M.VTSM_VOBS_Attributes.VideoAttributes.GetStorageResolution().cy, 288);
  // DTS track 0 gives the base value, 0x88.
  EXPECT_EQ(M.VTST_VOBS_Attributes.AudioAttributes[0].CalcSubstreamID(0), 0x88);
  EXPECT_EQ(M.VTST_VOBS_Attributes.SubPictureAttributes[1].ToDescString(), u"FR (forced)");
  EXPECT_EQ(M.VTST_VOBS_Attributes.ToDescString(),
            u"720x480 16:9 NTSC, DTS, 6 ch, de, Director Comments, 2 Subpicture streams");
  const String Expected =
      u"ID: DVDVIDEO-VTS\r\nVTSLastSector: 9999\r\nVMGILastSector: 20\r\nSpecVer: 1.1\r\nVTSCategory: 16909060\r\n"
      u"VTSI_MAT_EndByte: 1023\r\nVTSM_VOBS_Sector: 21\r\nVTST_VOBS_Sector: 42\r\nVTS_PTT_SRPT_Sector: 1\r\n"
      u"VTS_PGCI_UT_Sector: 2\r\nVTSM_PGCI_UT_Sector: 3\r\nVTS_TMAPTI_Sector: 4\r\nVTSM_C_ADT_Sector: 5\r\n"
      u"VTSM_VOBU_ADMAP_Sector: 6\r\nVTS_C_ADT_Sector: 7\r\nVTS_VOBU_ADMAP_Sector: 8\r\nVTSM_VOBS_Attributes:\r\n" +
      M.VTSM_VOBS_Attributes.ToString() + u"\r\nVTST_VOBS_Attributes:\r\n" + M.VTST_VOBS_Attributes.ToString() +
      u"\r\n";
  EXPECT_EQ(M.ToString(), Expected);
}

TEST(KVDVDInformationTables, EveryCutTableFailsToRead) {
  const Bytes Manager = ManagerBytes();
  const Bytes TitleSet = TitleSetBytes();
  // Stops one byte short of the full table, so lengths 0 to 511 must each be refused, wherever the
  // cut falls.
  for (size_t Len = 0; Len < Manager.size(); ++Len) {
    TBytesStream S(Bytes(Manager.begin(), Manager.begin() + Len));
    TkvDVD_VMGM_MAT M;
    EXPECT_FALSE(M.ReadFromStream(S)) << Len;
  }
  for (size_t Len = 0; Len < TitleSet.size(); ++Len) {
    TBytesStream S(Bytes(TitleSet.begin(), TitleSet.begin() + Len));
    TkvDVD_VTSI_MAT M;
    EXPECT_FALSE(M.ReadFromStream(S)) << Len;
  }
}

}  // namespace
