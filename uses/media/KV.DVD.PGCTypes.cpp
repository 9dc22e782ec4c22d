/*
 * Reads a DVD program chain from a stream and answers questions about it. The fixed header comes
 * first, and its offsets, counted from the chain's first byte, lead to the command table, program
 * map and two cell tables. Each table is read into a local and the record is written at the very
 * end, so an exception on the way leaves the old contents whole. The header's offsets also decide
 * later whether a table counts as present, for lookups and text dumps alike. The small types
 * decode their packed bytes on demand.
 */
#include "KV.DVD.PGCTypes.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "System.SysUtils.h"

namespace {

const char16_t kEndOfStreamText[] = u"Enexpected end of stream";
const char16_t kInvalidHeaderText[] = u"Invalid header";
const char16_t kCRLF[] = u"\r\n";

[[noreturn]] void RaiseEndOfStream() { throw Exception(kEndOfStreamText); }

// 0x59 gives 5 * 10 + 9 = 59. Nibbles above 9 are not rejected: 0x1F gives 25.
int32_t BCD(uint8_t B) { return (B >> 4) * 10 + (B & 0x0F); }

String Str(int64_t V) { return IntToStr(V); }

}  // namespace

// ---------------------------------------------------------------------------
// TkvDVD_PlaybackTime
// ---------------------------------------------------------------------------

int32_t TkvDVD_PlaybackTime::FrameRateCode() const {
  // The top two bits choose: 11 gives 0, 01 gives 1, and both 00 and 10 give 2. ToString uses the
  // result as an index into its three rate names.
  switch (FBytes[3] >> 6) {
    case 3: return 0;
    case 1: return 1;
    default: return 2;
  }
}

// At 90000 ticks a second a frame lasts 3000 ticks at 30 fps and 3600 at 25. The bytes 00 01 30 52
// mean 1 min, 30 s and 12 frames at 25 fps: 5400000 + 2700000 + 43200 = 8143200.
int64_t TkvDVD_PlaybackTime::AsPTS() const {
  const int32_t Code = FrameRateCode();
  const int64_t PerFrame = Code == 0 ? 3000 : Code == 1 ? 3600 : 0;
  // The products need 64 bits: 7 hours already pass the signed 32-bit range.
  return int64_t(BCD(FBytes[0])) * 324000000 + int64_t(BCD(FBytes[1])) * 5400000 + int64_t(BCD(FBytes[2])) * 90000 +
         int64_t(BCD(FBytes[3] & 0x3F)) * PerFrame;
}

String TkvDVD_PlaybackTime::ToDurationString() const {
  // The mask drops the rate code, which shares byte 3 with the frames: 0x52 & 0x3F is 0x12, so 12
  // frames.
  const int32_t H = BCD(FBytes[0]), M = BCD(FBytes[1]), S = BCD(FBytes[2]), F = BCD(FBytes[3] & 0x3F);
  if (H > 0) return Format(u"%.2d:%.2d:%.2d.%.2d", {H, M, S, F});
  return Format(u"%.2d:%.2d.%.2d", {M, S, F});
}

String TkvDVD_PlaybackTime::ToString() const {
  static const char16_t* const kRates[] = {u"30fps", u"25fps", u"??fps"};
  return Format(u"%.2d:%.2d:%.2d.%.2d %s", {BCD(FBytes[0]), BCD(FBytes[1]), BCD(FBytes[2]), BCD(FBytes[3] & 0x3F),
                                            String(kRates[FrameRateCode()])});
}

// ---------------------------------------------------------------------------
// Stream controls, playback mode, colours
// ---------------------------------------------------------------------------

String TkvDVD_PGC_AST_CTL::ToString() const {
  if (!Available()) return u"Stream not available";
  return u"Stream or Substream number " + Str(StreamNumber());
}

String TkvDVD_PGC_SPST_CTL::ToString() const {
  // Byte 0 carries both the available bit and the 4x3 number: 0x81 means available, with stream 1
  // for 4x3.
  if (!Available()) return u"Stream not available";
  return Format(u"Stream numbers: 4x3: %d, Wide: %d, Letterbox: %d, PanScan: %d",
                {StreamNumber(0), StreamNumber(1), StreamNumber(2), StreamNumber(3)});
}

// Zero must be tested first, as its clear top bit would otherwise read as random. 0x03 is random
// and 0x83 shuffle, both with 3 + 1 = 4 programs.
TkvDVD_PGC_PlaybackModeType TkvDVD_PGC_PlaybackMode::Mode() const {
  if (FValue == 0) return mSequential;
  return (FValue & 0x80) != 0 ? mShuffle : mRandom;
}

String TkvDVD_PGC_PlaybackMode::ToString() const {
  switch (Mode()) {
    case mSequential: return u"mSequential";
    case mRandom: return u"mRandom ProgramCount: " + Str(ProgramCount());
    case mShuffle: break;
  }
  return u"mShuffle ProgramCount: " + Str(ProgramCount());
}

// Y 81, Cr 240, Cb 90 give 238.02, 14.09 and 13.66, so 238, 14 and 13: fractions are cut, not
// rounded. Clamping comes before the conversion to an integer, so out-of-range results end at 0 or
// 255.
void TkvDVD_PGC_Color::ToRGB(int32_t& R, int32_t& G, int32_t& B) const {
  auto Clamp = [](double V) { return int32_t(std::trunc(std::clamp(V, 0.0, 255.0))); };
  const double Yd = Y, Crd = double(Cr) - 128.0, Cbd = double(Cb) - 128.0;
  R = Clamp(Yd + 1.402 * Crd);
  G = Clamp(Yd - 0.34414 * Cbd - 0.71414 * Crd);
  B = Clamp(Yd + 1.772 * Cbd);
}

int32_t TkvDVD_PGC_Color::ToRGBInt() const {
  int32_t R, G, B;
  ToRGB(R, G, B);
  // The channels cannot spill into each other, since ToRGB keeps each within 0..255: 238, 14, 13
  // give 0xEE0E0D.
  return R * 65536 + G * 256 + B;
}

String TkvDVD_PGC_Color::ToString() const { return Format(u"Y:%d Cr:%d Cb:%d", {Y, Cr, Cb}); }

String TkvDVD_PGC_Color::ToPaletteStr() const {
  int32_t R, G, B;
  ToRGB(R, G, B);
  return IntToHex(R, 2) + IntToHex(G, 2) + IntToHex(B, 2);
}

// ---------------------------------------------------------------------------
// TkvDVD_PGC_Header
// ---------------------------------------------------------------------------

TkvDVD_PGC_ColorTableRGB TkvDVD_PGC_Header::ColorTableRGB() const {
  TkvDVD_PGC_ColorTableRGB Result{};
  for (size_t I = 0; I < Result.size(); ++I) Result[I] = ColorTable[I].ToRGBInt();
  return Result;
}

// The order of the reads is the layout on disc: 12 bytes up to the prohibited operations, 16 of
// audio and 128 of subpicture controls, 8 of links and modes, 64 of colours and 8 of offsets, 236
// in all. A failed read stops the ones after it but leaves the earlier fields changed, so callers
// should read into a temporary.
bool TkvDVD_PGC_Header::ReadFromStream(TStream& AStream) {
  bool Ok = DVDReadField(AStream, Padding) && DVDReadByte(AStream, NumberOfPrograms) &&
            DVDReadByte(AStream, NumberOfCells) && PlaybackTime.ReadFromStream(AStream) &&
            ProhibitedOps.ReadFromStream(AStream);
  for (auto& C : AudioStreamCtrl) Ok = Ok && DVDReadField(AStream, C.FValue);
  for (auto& C : SubpictureCtrl) Ok = Ok && DVDReadField(AStream, C.FValue);
  Ok = Ok && NextPGCNumber.ReadFromStream(AStream) && PrevPGCNumber.ReadFromStream(AStream) &&
       GoUpPGCNumber.ReadFromStream(AStream) && DVDReadByte(AStream, PlaybackMode.FValue) &&
       DVDReadByte(AStream, StillTime);
  for (auto& C : ColorTable)
    Ok = Ok && DVDReadByte(AStream, C.Reserved) && DVDReadByte(AStream, C.Y) && DVDReadByte(AStream, C.Cr) &&
         DVDReadByte(AStream, C.Cb);
  return Ok && Offset_Commands.ReadFromStream(AStream) && Offset_ProgramMap.ReadFromStream(AStream) &&
         Offset_CellPlayback.ReadFromStream(AStream) && Offset_CellPosition.ReadFromStream(AStream);
}

String TkvDVD_PGC_Header::ToString() const {
  String S = u"NumberOfPrograms: " + Str(NumberOfPrograms) + u"; NumberOfCells: " + Str(NumberOfCells) +
             u"; PlaybackTime: " + PlaybackTime.ToString() + u"; ProhibiedOps: " + ProhibitedOps.ToString() +
             u"; NextPGCNumber: " + Str(NextPGCNumber.ToInt32()) + u"; PrevPGCNumber: " + Str(PrevPGCNumber.ToInt32()) +
             u"; GoUpPGCNumber: " + Str(GoUpPGCNumber.ToInt32()) + u"; PlaybackMode: " + PlaybackMode.ToString() +
             u"; StillTime: " + Str(StillTime);
  // The brackets build a String first; kCRLF and a literal are both character arrays, which +
  // cannot join.
  for (size_t I = 0; I < std::size(AudioStreamCtrl); ++I)
    S += kCRLF + (u"AudioStreamCtrl[" + Str(int64_t(I)) + u"] ") + AudioStreamCtrl[I].ToString();
  for (size_t I = 0; I < std::size(SubpictureCtrl); ++I)
    S += kCRLF + (u"SubpictureCtrl[" + Str(int64_t(I)) + u"] ") + SubpictureCtrl[I].ToString();
  for (size_t I = 0; I < std::size(ColorTable); ++I)
    S += kCRLF + (u"ColorTable[" + Str(int64_t(I)) + u"] ") + ColorTable[I].ToString();
  S += kCRLF + (u"Offset_Commands: " + Str(Offset_Commands.ToInt32())) + u"; Offset_ProgramMap: " +
       Str(Offset_ProgramMap.ToInt32()) + u"; Offset_CellPlayback: " + Str(Offset_CellPlayback.ToInt32()) +
       u"; Offset_CellPosition: " + Str(Offset_CellPosition.ToInt32());
  return S;
}

// ---------------------------------------------------------------------------
// Cells
// ---------------------------------------------------------------------------

String TkvDVD_PGC_CellCategory::ToString() const {
  // CellType is two bits wide, so the four names cover every value it can give.
  static const char16_t* const kCellTypes[] = {u"cNormal", u"cFirstOfAngle", u"cMiddleOfAngle", u"cLastOfAngle"};
  String S = String(u"CellType: ") + kCellTypes[CellType()] + u"; BlockType: " +
             (BlockType() == bAngle ? u"bAngle" : u"bNormal");
  String Flags;
  if (SeamlessMultiplex()) Flags += u" SeamlessMultiplex";
  if (Interleaved()) Flags += u" Interleaved";
  if (SCRDisc()) Flags += u" SCRDisc";
  if (VOBUStillMode()) Flags += u" VOBUStillMode";
  if (Restricted()) Flags += u" Restricted";
  // The seamless flag is listed a second time, as the dumps have always shown it.
  if (SeamlessMultiplex()) Flags += u" SeamlessMultiplex";
  // Each flag brings its own leading blank, so the label ends at the colon. A first byte of 0x0C
  // lists SeamlessMultiplex, Interleaved and SeamlessMultiplex again.
  S += Flags.empty() ? String(u"; Flags: none") : u"; Flags:" + Flags;
  S += u"; ApplicationCellType: " + Str(ApplicationCellType()) + u"; CellStillTime: " + Str(CellStillTime()) +
       u"; CellCommandNumber: " + Str(CellCommandNumber());
  return S;
}

String TkvDVD_PGC_CellPlayback::ToString() const {
  // Sectors go through 64 bits because they are unsigned 32-bit numbers and could turn negative in
  // an int32_t.
  return Category.ToString() + u"; " + PlaybackTime.ToString() + u"; FirstVOBUStartSector: " +
         Str(FirstVOBUStartSector.ToInt64()) + u"; FirstILVUEndSector: " + Str(FirstILVUEndSector.ToInt64()) +
         u"; LastVOBUStartSector: " + Str(LastVOBUStartSector.ToInt64()) + u"; LastVOBUEndSector: " +
         Str(LastVOBUEndSector.ToInt64());
}

bool TkvDVD_PGC_CellPlayback::ReadFromStream(TStream& AStream) {
  return DVDReadField(AStream, Category.FBytes) && PlaybackTime.ReadFromStream(AStream) &&
         FirstVOBUStartSector.ReadFromStream(AStream) && FirstILVUEndSector.ReadFromStream(AStream) &&
         LastVOBUStartSector.ReadFromStream(AStream) && LastVOBUEndSector.ReadFromStream(AStream);
}

String TkvDVD_PGC_CellPosition::ToString() const {
  return u"VOBID: " + Str(VOBID.ToInt32()) + u"; CellID: " + Str(CellID);
}

bool TkvDVD_PGC_CellPosition::ReadFromStream(TStream& AStream) {
  // The reserved byte is read as well, to bring the stream to CellID and then to the next entry.
  return VOBID.ReadFromStream(AStream) && DVDReadByte(AStream, Reserved) && DVDReadByte(AStream, CellID);
}

// ---------------------------------------------------------------------------
// TkvDVD_PGC_CommandTable
// ---------------------------------------------------------------------------

void TkvDVD_PGC_CommandTable::InitFromStream(TStream& AStream) {
  const int64_t Start = AStream.Position();
  THeader H;
  if (!(H.PreCount.ReadFromStream(AStream) && H.PostCount.ReadFromStream(AStream) &&
        H.CellCount.ReadFromStream(AStream) && H.LastByte.ReadFromStream(AStream)))
    RaiseEndOfStream();
  // A command takes 8 bytes, and so does the header of four 16-bit numbers. Two pre commands and
  // one post command make Total 24, so LastByte must be 24 + 8 - 1 = 31. An empty table must say
  // 7.
  const int64_t Total = 8 * (H.PreCount.ToInt64() + H.PostCount.ToInt64() + H.CellCount.ToInt64());
  const int64_t LastByte = H.LastByte.ToInt64();
  if (Total + 8 != LastByte + 1) throw Exception(kInvalidHeaderText);
  std::vector<TkvDVD_VM_Instruction> Lists[3];
  if (Total > 0) {
    // The counts are checked against the stream before anything is allocated for them.
    if (Total > LastByte || Start + LastByte >= AStream.Size()) RaiseEndOfStream();
    const int64_t Counts[3] = {H.PreCount.ToInt64(), H.PostCount.ToInt64(), H.CellCount.ToInt64()};
    for (int L = 0; L < 3; ++L) {
      // LastByte has 16 bits, so the size check above has already limited the three lists to 8191
      // commands together.
      Lists[L].resize(size_t(Counts[L]));
      for (auto& C : Lists[L])
        if (!C.ReadFromStream(AStream)) RaiseEndOfStream();
    }
  }
  // Nothing before this point touches the record, which is what keeps it unchanged when a read or
  // check raises.
  FHeader = H;
  FPreCommands = std::move(Lists[0]);
  FPostCommands = std::move(Lists[1]);
  FCellCommands = std::move(Lists[2]);
}

String TkvDVD_PGC_CommandTable::ToString() const {
  String S = u"LastByte: " + Str(FHeader.LastByte.ToInt32());
  auto List = [&S](const char16_t* Label, const std::vector<TkvDVD_VM_Instruction>& Commands) {
    S += kCRLF;
    S += Label;
    // "none" follows the label on the same line, while commands start a line each.
    if (Commands.empty()) S += u"none";
    for (const auto& C : Commands) S += kCRLF + C.ToString();
  };
  List(u"Pre Commands: ", FPreCommands);
  List(u"Post Commands: ", FPostCommands);
  List(u"Cell Commands: ", FCellCommands);
  return S;
}

// ---------------------------------------------------------------------------
// TkvDVD_PGC
// ---------------------------------------------------------------------------

void TkvDVD_PGC::InitFromStream(TStream& AStream) {
  // Taken before the header is read, because the offsets count from the chain's first byte and not
  // from the end of the header.
  const int64_t Start = AStream.Position();
  TkvDVD_PGC_Header Header;
  if (!Header.ReadFromStream(AStream)) RaiseEndOfStream();

  TkvDVD_PGC_CommandTable Commands;
  // With offset 0 Commands stays empty and replaces the record's table at the end; the three
  // tables below start as copies of the old ones instead.
  if (Header.Offset_Commands.ToInt32() > 0) {
    AStream.Seek(Start + Header.Offset_Commands.ToInt32(), soBeginning);
    Commands.InitFromStream(AStream);
  }

  // A copy, so that offset 0 carries the old map over. HasProgramMap then says false all the same,
  // since it looks at the new header.
  std::vector<uint8_t> ProgramMap = FProgramMap;
  if (Header.Offset_ProgramMap.ToInt32() > 0) {
    AStream.Seek(Start + Header.Offset_ProgramMap.ToInt32(), soBeginning);
    // The length comes from the header just read, a single byte, so at most 255 entries are
    // allocated.
    ProgramMap.assign(Header.NumberOfPrograms, 0);
    if (!AStream.TryReadBuffer(ProgramMap.data(), int64_t(ProgramMap.size()))) RaiseEndOfStream();
  }

  std::vector<TkvDVD_PGC_CellPlayback> CellPlayback = FCellPlayback;
  if (Header.Offset_CellPlayback.ToInt32() > 0) {
    AStream.Seek(Start + Header.Offset_CellPlayback.ToInt32(), soBeginning);
    // The playback and position tables both take NumberOfCells as their length, so when both are
    // read, equal indexes mean the same cell.
    CellPlayback.assign(Header.NumberOfCells, TkvDVD_PGC_CellPlayback{});
    for (auto& C : CellPlayback)
      if (!C.ReadFromStream(AStream)) RaiseEndOfStream();
  }

  std::vector<TkvDVD_PGC_CellPosition> CellPosition = FCellPosition;
  if (Header.Offset_CellPosition.ToInt32() > 0) {
    AStream.Seek(Start + Header.Offset_CellPosition.ToInt32(), soBeginning);
    CellPosition.assign(Header.NumberOfCells, TkvDVD_PGC_CellPosition{});
    for (auto& C : CellPosition)
      if (!C.ReadFromStream(AStream)) RaiseEndOfStream();
  }

  // All reads have succeeded here. The header and the tables must change together, as the Has...
  // tests judge the tables by the header's offsets.
  FPGCHeader = Header;
  FCommandTable = std::move(Commands);
  FProgramMap = std::move(ProgramMap);
  FCellPlayback = std::move(CellPlayback);
  FCellPosition = std::move(CellPosition);
}

// With cells at sectors 0..99 and 100..249, sector 120 gives 2 and sector 250 gives 0. Where
// ranges overlap the lowest cell number wins.
int32_t TkvDVD_PGC::FindCellNumForSector(int64_t Sector) const {
  if (!HasCellPlayback()) return 0;
  for (size_t I = 0; I < FCellPlayback.size(); ++I)
    if (FCellPlayback[I].SectorInCell(Sector)) return int32_t(I + 1);
  return 0;
}

int32_t TkvDVD_PGC::FindProgramNumberForCellNum(int32_t CellNum) const {
  if (!HasProgramMap()) return 0;
  // Searches from the end, so the first hit is the last program that starts at or before the cell:
  // with first cells 1, 4, 7, cell 5 gives program 2. This relies on the map being in ascending
  // order. The test-then-decrement form lets the unsigned index stop at 0, and an empty map is
  // never entered.
  for (size_t I = FProgramMap.size(); I-- > 0;)
    if (FProgramMap[I] <= CellNum) return int32_t(I + 1);
  return 0;
}

String TkvDVD_PGC::ToString() const {
  String S = FPGCHeader.ToString();
  S += kCRLF + (u"Command table: " + (HasCommandTable() ? FCommandTable.ToString() : String(u" none")));
  S += kCRLF + String(u"Program map:");
  // The offset is asked as well as the vector, because a map carried over from an earlier read may
  // still be there and must not be shown.
  if (!HasProgramMap() || FProgramMap.empty()) S += u" none";
  for (uint8_t Cell : FProgramMap)
    if (HasProgramMap()) S += u" " + Str(Cell);
  auto Table = [&S](const char16_t* Label, bool Has, const auto& Entries) {
    S += kCRLF + String(Label);
    if (!Has || Entries.empty()) {
      S += u" none";
      return;
    }
    // Rows are numbered from 1, matching the cell numbers that FindCellNumForSector returns.
    for (size_t I = 0; I < Entries.size(); ++I) S += kCRLF + (Str(int64_t(I + 1)) + u": ") + Entries[I].ToString();
  };
  Table(u"Cell playback table:", HasCellPlayback(), FCellPlayback);
  Table(u"Cell position table:", HasCellPosition(), FCellPosition);
  return S;
}
