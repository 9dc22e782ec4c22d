// The variable-length tables of KV.DVD.Types: title and chapter search, title and menu
// chains, title-set attributes, cell addresses, VOBU address maps and time maps.
#include "KV.DVD.Types.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "System.SysUtils.h"

namespace {

const char16_t kCRLF[] = u"\r\n";
const char16_t kEndOfStreamText[] = u"Unexpected end of stream";
const char16_t kInvalidHeaderText[] = u"Invalid header";

// A read that comes up short ends here; counts, sizes or offsets that contradict each other, the
// stream's length or the read budget go to RaiseInvalidHeader. Both are [[noreturn]], so the code
// after a failed check may rely on the check having held.
[[noreturn]] void RaiseEndOfStream() { throw Exception(kEndOfStreamText); }
[[noreturn]] void RaiseInvalidHeader() { throw Exception(kInvalidHeaderText); }

String Str(int64_t V) { return IntToStr(V); }

String UpperTrueFalse(bool B) { return B ? u"TRUE" : u"FALSE"; }

// For field types whose ReadFromStream returns false on a short read. Turning that result into an
// exception lets the table readers below read field after field without testing each one.
template <typename T>
void ReadOrRaise(T& Field, TStream& AStream) {
  if (!Field.ReadFromStream(AStream)) RaiseEndOfStream();
}

// Raw byte arrays have no ReadFromStream member, so they go through DVDReadField. For a uint8_t
// array the compiler picks this overload because it is more specialised than the T& one above.
template <size_t N>
void ReadOrRaise(uint8_t (&Field)[N], TStream& AStream) {
  if (!DVDReadField(AStream, Field)) RaiseEndOfStream();
}

// The 8-byte header that most tables share: a 16-bit count, two padding bytes and a 32-bit size.
void ReadCountHeader(TStream& AStream, TkvBigEndian16& Count, uint8_t (&Padding)[2], TkvBigEndian32& Last) {
  // The three reads must stay in this order, as the stream is consumed sequentially. The size
  // field holds the offset of the table's last byte, counted from the first header byte, so a
  // table of 100 bytes stores 99.
  ReadOrRaise(Count, AStream);
  ReadOrRaise(Padding, AStream);
  ReadOrRaise(Last, AStream);
}

// A table's last byte must lie inside the file: Start + LastByte < the stream's size.

void SeekTo(TStream& AStream, int64_t Pos) { AStream.Seek(Pos, soBeginning); }

// The bytes a chain's records hold, as the read budget counts them.
int64_t RecordBytes(const TkvDVD_PGC& PGC) {
  const auto& C = PGC.FCommandTable;
  // Sizes are those of the in-memory records, summed in 64 bits. The three command lists share one
  // element type, so their lengths are added before multiplying.
  return int64_t(sizeof(TkvDVD_PGC_Header)) + int64_t(PGC.FProgramMap.size()) +
         int64_t(PGC.FCellPlayback.size() * sizeof(TkvDVD_PGC_CellPlayback)) +
         int64_t(PGC.FCellPosition.size() * sizeof(TkvDVD_PGC_CellPosition)) +
         int64_t((C.FPreCommands.size() + C.FPostCommands.size() + C.FCellCommands.size()) *
                 sizeof(TkvDVD_VM_Instruction));
}

// Reads one chain at the current stream position; the caller must seek there first. The chain's
// size is known only after it has been parsed, so it is charged afterwards: the budget limits how
// much chains add up to, not the reading of a single one.
TkvDVD_PGC ReadChain(TStream& AStream, TkvDVD_ReadBudget& Budget) {
  TkvDVD_PGC PGC;
  PGC.InitFromStream(AStream);
  Budget.Take(RecordBytes(PGC));
  return PGC;
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvDVD_ReadBudget
// ---------------------------------------------------------------------------

int64_t TkvDVD_ReadBudget::LimitFor(int64_t StreamSize) {
  // A floor of 16 MiB, so that small streams still get a workable allowance. A 1 MiB stream gets
  // 16 MiB, while a 10 MiB stream gets 4 * 10 = 40 MiB.
  constexpr int64_t kFloor = int64_t(16) << 20;
  // Checked before the multiplication below, because 4 * StreamSize would overflow a signed 64-bit
  // value, which is undefined behaviour.
  if (StreamSize > std::numeric_limits<int64_t>::max() / 4) return std::numeric_limits<int64_t>::max();
  return std::max(kFloor, 4 * StreamSize);
}

void TkvDVD_ReadBudget::Take(int64_t Bytes) {
  // Comparing with the remaining allowance instead of testing FUsed + Bytes avoids overflow for a
  // huge Bytes. It also keeps FUsed from passing FLimit. With a limit of 100 and 90 used, 10 is
  // accepted and 11 raises. A refused amount is not added.
  if (Bytes < 0 || Bytes > FLimit - FUsed) RaiseInvalidHeader();
  FUsed += Bytes;
}

// ---------------------------------------------------------------------------
// Title search table
// ---------------------------------------------------------------------------

TSet<TkvDVD_TitleType::TJumpLinkCall> TkvDVD_TitleType::JumpLinkCall() const {
  TSet<TJumpLinkCall> S;
  // Bit 0x04 gates the three bits below: when it is clear the set is empty, whatever they hold. A
  // value of 0x14 gives cPrePost alone, whereas 0x10 gives nothing.
  if ((FValue & 0x04) == 0) return S;
  if (FValue & 0x08) S.Include(cButton);
  if (FValue & 0x10) S.Include(cPrePost);
  if (FValue & 0x20) S.Include(cCell);
  return S;
}

TSet<TkvDVD_TitleType::TTitleUOP> TkvDVD_TitleType::UOPs() const {
  TSet<TTitleUOP> S;
  // These two bits are independent of the 0x04 gate used by JumpLinkCall, so 0x03 yields both
  // operations and an empty JumpLinkCall set.
  if (FValue & 0x02) S.Include(uPTTPlayOrSearch);
  if (FValue & 0x01) S.Include(uTimePlayOrSearch);
  return S;
}

String TkvDVD_TitleType::ToString() const {
  String S = String(u"Sequential: ") + (Sequential() ? u"True" : u"False") + u"; JumpLinkCall:";
  const auto Links = JumpLinkCall();
  if (Links.Contains(cButton)) S += u" cButton";
  if (Links.Contains(cPrePost)) S += u" cPrePost";
  if (Links.Contains(cCell)) S += u" cCell";
  S += u"; UOPs:";
  const auto Ops = UOPs();
  if (Ops.Contains(uPTTPlayOrSearch)) S += u" uPTTPlayOrSearch";
  if (Ops.Contains(uTimePlayOrSearch)) S += u" uTimePlayOrSearch";
  return S + u";";
}

String TkvDVD_VMG_TitleDetails::ToString() const {
  return u"TitleType: " + TitleType.ToString() + kCRLF + u" NumberOfAngles: " + Str(NumberOfAngles) +
         u" NumberOfChapters: " + Str(NumberOfChapters.ToInt32()) + u" VMGParentalMask: " + Str(VMGParentalMask) +
         u" VTSParentalMask: " + Str(VTSParentalMask) + u" VTSNumberContaining: " + Str(VTSNumberContaining) +
         u" NumberInVTS: " + Str(NumberInVTS) + u" StartSectorOfDisc: " + Str(StartSectorOfDisc.ToInt64());
}

bool TkvDVD_VMG_TitleDetails::ReadFromStream(TStream& AStream) {
  // Reads the twelve bytes of one title entry in stream order: four in the first three fields,
  // four single bytes, then a four-byte sector. The && chain stops at the first short read and
  // returns false, with the earlier fields already overwritten.
  return DVDReadByte(AStream, TitleType.FValue) && DVDReadByte(AStream, NumberOfAngles) &&
         NumberOfChapters.ReadFromStream(AStream) && DVDReadByte(AStream, VMGParentalMask) &&
         DVDReadByte(AStream, VTSParentalMask) && DVDReadByte(AStream, VTSNumberContaining) &&
         DVDReadByte(AStream, NumberInVTS) && StartSectorOfDisc.ReadFromStream(AStream);
}

void TkvDVD_VMG_TT_SRPT::InitFromStream(TStream& AStream) {
  // This overload starts a fresh budget sized from the whole stream. When several tables are to
  // share one allowance, pass a common budget to the two-argument overload instead. The other
  // one-argument InitFromStream overloads that create a budget work the same way.
  TkvDVD_ReadBudget Budget(AStream.Size());
  InitFromStream(AStream, Budget);
}

void TkvDVD_VMG_TT_SRPT::InitFromStream(TStream& AStream, TkvDVD_ReadBudget& Budget) {
  THeader H;
  ReadCountHeader(AStream, H.NumberOfTitles, H.Padding0, H.LastTableByte);
  const int64_t Size = 12 * H.NumberOfTitles.ToInt64();
  std::vector<TkvDVD_VMG_TitleDetails> Titles;
  if (Size > 0) {
    // The size must match exactly: 8 header bytes plus 12 per title, less one because the field is
    // the offset of the last byte. Three titles give 36 + 7 = 43. With no titles the field is not
    // examined.
    if (H.LastTableByte.ToInt64() != Size + 7) RaiseInvalidHeader();
    // The charge comes before the resize, so a large count is refused before memory is allocated
    // for it.
    Budget.Take(Size);
    Titles.resize(size_t(H.NumberOfTitles.ToInt32()));
    for (auto& T : Titles) ReadOrRaise(T, AStream);
  }
  // Everything parsed stays in locals until this point, so an exception above leaves the object's
  // previous contents as they were. The other table readers below commit in the same way; the
  // stream position and the budget are not rolled back.
  FHeader = H;
  FTitles = std::move(Titles);
}

// Maps a title set number and the title's number within that set to a disc-wide title number. The
// result is one-based, the first match wins, and 0 means not found, so it must be reduced by one
// before indexing FTitles.
int32_t TkvDVD_VMG_TT_SRPT::FindTitleNumber(int32_t VTSNum, int32_t VTSTTNum) const {
  for (size_t I = 0; I < FTitles.size(); ++I)
    if (FTitles[I].VTSNumberContaining == VTSNum && FTitles[I].NumberInVTS == VTSTTNum) return int32_t(I + 1);
  return 0;
}

String TkvDVD_VMG_TT_SRPT::ToString() const {
  String S = u"Header: NumberOfTitles: " + Str(FHeader.NumberOfTitles.ToInt32()) + u"; LastTableByte: " +
             Str(FHeader.LastTableByte.ToInt64()) + u".";
  // The parentheses make a String before kCRLF is joined on; two char16_t arrays cannot be added
  // with +. The printed title index is zero-based, unlike the result of FindTitleNumber.
  for (size_t I = 0; I < FTitles.size(); ++I)
    S += kCRLF + (u"* Title " + Str(int64_t(I)) + u": ") + FTitles[I].ToString();
  return S;
}

// ---------------------------------------------------------------------------
// Chapter search table
// ---------------------------------------------------------------------------

void TkvDVD_VTS_PTT_SRPT::InitFromStream(TStream& AStream) {
  TkvDVD_ReadBudget Budget(AStream.Size());
  InitFromStream(AStream, Budget);
}

void TkvDVD_VTS_PTT_SRPT::InitFromStream(TStream& AStream, TkvDVD_ReadBudget& Budget) {
  // Taken before the header is read, because the offsets stored in the table count from its first
  // byte.
  const int64_t Start = AStream.Position();
  THeader H;
  ReadCountHeader(AStream, H.NumberOfTitleUnits, H.Padding, H.LastTableByte);
  const int64_t LastTableByte = H.LastTableByte.ToInt64();
  // A table that starts at 2048 with a last byte of 99 occupies 2048 to 2147, so the stream must
  // be at least 2148 bytes long.
  if (Start + LastTableByte >= AStream.Size()) RaiseInvalidHeader();
  const int32_t N = H.NumberOfTitleUnits.ToInt32();
  // More than 99 title units are refused before anything is allocated.
  if (N > 99) RaiseInvalidHeader();
  std::vector<TkvBigEndian32> Offsets;
  std::vector<std::vector<TVTS_PTT>> Units;
  if (N > 0) {
    if (4 * int64_t(N) > LastTableByte) RaiseInvalidHeader();
    // Covers the offsets and the empty per-unit vectors; the chapter entries are charged unit by
    // unit in the loop.
    Budget.Take(int64_t(N) * (sizeof(TkvBigEndian32) + sizeof(std::vector<TVTS_PTT>)));
    Offsets.resize(size_t(N));
    for (auto& O : Offsets) ReadOrRaise(O, AStream);
    Units.resize(size_t(N));
    for (int32_t I = 0; I < N; ++I) {
      const int64_t From = Offsets[I].ToInt64();
      // No unit stores its own length, so it ends where the next one starts, and the last one ends
      // just past the table. With offsets 16 and 24 and a last byte of 27, the units span 16 to 23
      // and 24 to 27, giving two chapters and one chapter.
      const int64_t To = I + 1 < N ? Offsets[I + 1].ToInt64() : LastTableByte + 1;
      const int64_t Length = To - From;
      // A negative length means the offsets go backwards, and a remainder means a partial
      // four-byte entry. The bound on To keeps a unit from running past the table. Two equal
      // offsets are accepted and give a unit without chapters.
      if (Length < 0 || Length % 4 != 0 || To > LastTableByte + 1) RaiseInvalidHeader();
      Budget.Take(Length);
      SeekTo(AStream, Start + From);
      Units[I].resize(size_t(Length / 4));
      for (auto& P : Units[I]) {
        ReadOrRaise(P.PGCNumber, AStream);
        ReadOrRaise(P.ProgramNumber, AStream);
      }
    }
  }
  FHeader = H;
  FVTS_PTTOffsets = std::move(Offsets);
  FVTS_TTU_PTTs = std::move(Units);
}

std::vector<TkvDVD_VTS_PTT_SRPT::TVTS_PTT> TkvDVD_VTS_PTT_SRPT::TitleUnitPTTs(int32_t Index) const {
  // An index out of range gives an empty list, which looks the same as a unit without chapters.
  // The result is a copy, so changing it does not affect the table.
  if (Index < 0 || size_t(Index) >= FVTS_TTU_PTTs.size()) return {};
  return FVTS_TTU_PTTs[size_t(Index)];
}

void TkvDVD_VTS_PTT_SRPT::GetChapterProgramInfo(int32_t TitleIndex, int32_t ChapterIndex, int32_t& PGCIndex,
                                                int32_t& ProgramIndex) const {
  // Both outputs are set first, so every early return reports -1 for the pair. The two input
  // indexes are zero-based.
  PGCIndex = -1;
  ProgramIndex = -1;
  if (TitleIndex < 0 || size_t(TitleIndex) >= FVTS_TTU_PTTs.size()) return;
  const auto& Chapters = FVTS_TTU_PTTs[size_t(TitleIndex)];
  if (ChapterIndex < 0 || size_t(ChapterIndex) >= Chapters.size()) return;
  PGCIndex = Chapters[size_t(ChapterIndex)].PGCIndex();
  ProgramIndex = Chapters[size_t(ChapterIndex)].ProgramIndex();
}

bool TkvDVD_VTS_PTT_SRPT::GetChapterAndTitleUnitNumbers(int32_t PGCNumber, int32_t PGNumber, int32_t& TitleUnitNum,
                                                        int32_t& ChapterNum) const {
  // The reverse of GetChapterProgramInfo, but in one-based numbers on both sides. Units and their
  // chapters are scanned in table order, so if several chapters name the same chain and program,
  // the earliest is returned.
  for (size_t T = 0; T < FVTS_TTU_PTTs.size(); ++T) {
    const auto& Chapters = FVTS_TTU_PTTs[T];
    for (size_t C = 0; C < Chapters.size(); ++C)
      if (Chapters[C].PGCNumber.ToInt32() == PGCNumber && Chapters[C].ProgramNumber.ToInt32() == PGNumber) {
        TitleUnitNum = int32_t(T + 1);
        ChapterNum = int32_t(C + 1);
        return true;
      }
  }
  // Zero is no valid one-based number, so the outputs show the failure even if the caller ignores
  // the result.
  TitleUnitNum = 0;
  ChapterNum = 0;
  return false;
}

String TkvDVD_VTS_PTT_SRPT::ToString() const {
  String S = u"TitleUnitCount: " + Str(TitleUnitCount()) + u"; LastTableByte: " + Str(FHeader.LastTableByte.ToInt64());
  for (size_t I = 0; I < FVTS_TTU_PTTs.size(); ++I) {
    S += kCRLF + (u"-TitleUnitPTTs[" + Str(int64_t(I)) + u"]") + kCRLF;
    const auto& Chapters = FVTS_TTU_PTTs[I];
    for (size_t J = 0; J < Chapters.size(); ++J)
      S += kCRLF + (u" [" + Str(int64_t(J)) + u"] PGCNumber: " + Str(Chapters[J].PGCNumber.ToInt32()) +
                    u", ProgramNumber: " + Str(Chapters[J].ProgramNumber.ToInt32()));
  }
  return S;
}

// ---------------------------------------------------------------------------
// Title chains
// ---------------------------------------------------------------------------

String TkvDVD_PGCI_PGC_Info::ToString() const {
  return u"EntryMaskAndTitleNum: " + Format(u"%.2X", {EntryMaskAndTitleNum}) + u" (IsEntryPGC: " +
         UpperTrueFalse(IsEntryPGC()) + u", TitleNumber: " + Str(TitleNumber()) + u"); OffsetToPGC: " +
         Str(OffsetToPGC.ToInt64());
}

bool TkvDVD_PGCI_PGC_Info::ReadFromStream(TStream& AStream) {
  return DVDReadByte(AStream, EntryMaskAndTitleNum) && DVDReadByte(AStream, Padding) &&
         DVDReadField(AStream, ParentalMask) && OffsetToPGC.ReadFromStream(AStream);
}

void TkvDVD_VTS_PGCI_UT::InitFromStream(TStream& AStream) {
  TkvDVD_ReadBudget Budget(AStream.Size());
  InitFromStream(AStream, Budget);
}

void TkvDVD_VTS_PGCI_UT::InitFromStream(TStream& AStream, TkvDVD_ReadBudget& Budget) {
  // Like the chapter offsets, OffsetToPGC counts from the first byte of this header.
  const int64_t Start = AStream.Position();
  THeader H;
  ReadCountHeader(AStream, H.NumberOfPGCs, H.Padding, H.LastByte);
  if (Start + H.LastByte.ToInt64() >= AStream.Size()) RaiseInvalidHeader();
  const int32_t N = H.NumberOfPGCs.ToInt32();
  std::vector<TkvDVD_PGCI_PGC_Info> Infos;
  std::vector<TkvDVD_PGC> PGCs;
  if (N > 0) {
    // Entries take eight bytes each, so ten entries with a last byte below 80 are refused before
    // any allocation.
    if (H.LastByte.ToInt64() < 8 * int64_t(N)) RaiseInvalidHeader();
    Budget.Take(int64_t(N) * int64_t(sizeof(TkvDVD_PGCI_PGC_Info)));
    Infos.resize(size_t(N));
    // The whole entry list is read before any chain, since following an offset moves the stream
    // away from the list.
    for (auto& I : Infos) ReadOrRaise(I, AStream);
    PGCs.reserve(size_t(N));
    // Chains are read in entry order, so FPGCs[I] belongs to FPGCInfos[I]. Entries may repeat an
    // offset; the chain is then read and charged again for each, which is how a small table could
    // otherwise grow far beyond the file's size.
    for (const auto& I : Infos) {
      SeekTo(AStream, Start + I.OffsetToPGC.ToInt64());
      PGCs.push_back(ReadChain(AStream, Budget));
    }
  }
  FHeader = H;
  FPGCInfos = std::move(Infos);
  FPGCs = std::move(PGCs);
}

String TkvDVD_VTS_PGCI_UT::ToString() const {
  String S =
      u"NumberOfPGCs: " + Str(FHeader.NumberOfPGCs.ToInt32()) + u" LastByte: " + Str(FHeader.LastByte.ToInt64()) + u";";
  for (size_t I = 0; I < FPGCInfos.size() && I < FPGCs.size(); ++I) {
    S += kCRLF + (u"* PGC " + Str(int64_t(I)) + u": ") + FPGCInfos[I].ToString();
    S += kCRLF + FPGCs[I].ToString();
  }
  return S;
}

// ---------------------------------------------------------------------------
// Menu chains by language unit
// ---------------------------------------------------------------------------

TSet<TkvDVD_MenuExistenceFlag::TMenu> TkvDVD_MenuExistenceFlag::Menus() const {
  TSet<TMenu> S;
  // One bit per menu kind, from 0x80 down to 0x08; the low three bits are ignored. A value of 0xA0
  // gives mTitleOrRoot and mAudio.
  if (FValue & 0x80) S.Include(mTitleOrRoot);
  if (FValue & 0x40) S.Include(mSubPicture);
  if (FValue & 0x20) S.Include(mAudio);
  if (FValue & 0x10) S.Include(mAngle);
  if (FValue & 0x08) S.Include(mChapter);
  return S;
}

String TkvDVD_MenuExistenceFlag::ToString() const {
  const auto M = Menus();
  if (M.Empty()) return u"none";
  String S;
  // Names are listed from the lowest bit to the highest, the reverse of the tests in Menus(), each
  // with a leading space.
  if (M.Contains(mChapter)) S += u" mChapter";
  if (M.Contains(mAngle)) S += u" mAngle";
  if (M.Contains(mAudio)) S += u" mAudio";
  if (M.Contains(mSubPicture)) S += u" mSubPicture";
  if (M.Contains(mTitleOrRoot)) S += u" mTitleOrRoot";
  return S;
}

String TkvDVD_PGCType::ToString() const {
  // Indexed directly by MenuType(), so the names must keep the order of its values and MenuType()
  // must stay within 0 to 7.
  static const char16_t* const kNames[] = {u"tNoMenu",     u"tTitleEntry", u"tTitleMenu", u"tRoot",
                                           u"tSubPicture", u"tAudio",      u"tAngle",     u"tChapter"};
  String S = kNames[MenuType()];
  if (IsEntryPGC()) S += u" (entry PGC)";
  return S;
}

String TkvDVD_LU_Entry::ToString() const {
  return u"LanguageCode+Ext: " + LanguageCodeString() + char16_t(LanguageCodeExt) + u" MenuExistence: " +
         MenuExistence.ToString() + u"; LUStartByte: " + Str(LUStartByte.ToInt64()) + u";";
}

bool TkvDVD_LU_Entry::ReadFromStream(TStream& AStream) {
  // An entry is eight bytes on disc, the size InitFromStream uses when it checks the unit count.
  // LUStartByte counts from the start of the whole menu table.
  return DVDReadField(AStream, LanguageCode) && DVDReadByte(AStream, LanguageCodeExt) &&
         DVDReadByte(AStream, MenuExistence.FValue) && LUStartByte.ReadFromStream(AStream);
}

String TkvDVD_LU_Header::ToString() const {
  return u"NumberOfPGCs: " + Str(NumberOfPGCs.ToInt32()) + u" LastByteOfLU: " + Str(LastByte.ToInt64()) + u";";
}

bool TkvDVD_LU_Header::ReadFromStream(TStream& AStream) {
  return NumberOfPGCs.ReadFromStream(AStream) && DVDReadField(AStream, Padding) && LastByte.ReadFromStream(AStream);
}

String TkvDVD_LU_Row::ToString() const {
  return u"PGCType: " + PGCType.ToString() + u" VMGParentalMask: " + Str(ParentalMasks[0]) + u" VTSParentalMask: " +
         Str(ParentalMasks[1]) + u" PGCUnitStartByte: " + Str(PGCUnitStartByte.ToInt64());
}

bool TkvDVD_LU_Row::ReadFromStream(TStream& AStream) {
  // Rows are eight bytes long. PGCUnitStartByte counts from the language unit that holds the row,
  // not from the start of the table.
  return DVDReadByte(AStream, PGCType.FByte) && DVDReadByte(AStream, Padding) && DVDReadField(AStream, ParentalMasks) &&
         PGCUnitStartByte.ReadFromStream(AStream);
}

String TkvDVD_VxxM_PGCI_UT::TVxxM_LU::ToString() const {
  String S = u"StreamPos: " + Str(StreamPos) + u"; LUHeader: " + LUHeader.ToString();
  for (size_t I = 0; I < LURows.size() && I < PGCs.size(); ++I) {
    const String Index = Str(int64_t(I));
    S += kCRLF + String(kCRLF) + u"-- PGC " + Index + u" --";
    S += kCRLF + (u"LURows[" + Index + u"]: ") + LURows[I].ToString();
    S += kCRLF + (u"PGCs[" + Index + u"]: ") + PGCs[I].ToString();
  }
  return S;
}

void TkvDVD_VxxM_PGCI_UT::InitFromStream(TStream& AStream) {
  TkvDVD_ReadBudget Budget(AStream.Size());
  InitFromStream(AStream, Budget);
}

void TkvDVD_VxxM_PGCI_UT::InitFromStream(TStream& AStream, TkvDVD_ReadBudget& Budget) {
  const int64_t Start = AStream.Position();
  THeader H;
  ReadCountHeader(AStream, H.NumberOfLanguageUnits, H.Padding, H.LastTableByte);
  // An absolute stream position. The unit and chain positions computed below are absolute too, so
  // they can be compared with it directly.
  const int64_t TableEnd = Start + H.LastTableByte.ToInt64();
  const int32_t N = H.NumberOfLanguageUnits.ToInt32();
  std::vector<TkvDVD_LU_Entry> Entries;
  std::vector<TVxxM_LU> Units;
  if (N > 0) {
    if (8 * int64_t(N) > TableEnd) RaiseInvalidHeader();
    Budget.Take(int64_t(N) * int64_t(sizeof(TkvDVD_LU_Entry) + sizeof(TVxxM_LU)));
    Entries.resize(size_t(N));
    // The entries lie directly behind the header and are read in one run before the first seek to
    // a unit.
    for (auto& E : Entries) ReadOrRaise(E, AStream);
    Units.resize(size_t(N));
    for (int32_t I = 0; I < N; ++I) {
      TVxxM_LU& U = Units[size_t(I)];
      // Two levels of relative offsets meet here. With the table at 2048 and LUStartByte 16, the
      // unit is at 2064; its 8-byte header puts the rows at 2072, and a PGCUnitStartByte of 24
      // puts that chain at 2064 + 24 = 2088.
      const int64_t UnitPos = Start + Entries[size_t(I)].LUStartByte.ToInt64();
      if (UnitPos > TableEnd) RaiseInvalidHeader();
      U.StreamPos = UnitPos;
      SeekTo(AStream, UnitPos);
      ReadOrRaise(U.LUHeader, AStream);
      const int32_t M = U.LUHeader.NumberOfPGCs.ToInt32();
      // A unit without chains is valid. It keeps its StreamPos and header, and its rows and chains
      // stay empty, so FLUs still lines up with FLUEntries.
      if (M == 0) continue;
      // The position is now just behind the unit header, where the rows begin, so this asks
      // whether M rows of eight bytes end within the table.
      if (AStream.Position() + 8 * int64_t(M) > TableEnd) RaiseInvalidHeader();
      Budget.Take(int64_t(M) * int64_t(sizeof(TkvDVD_LU_Row)));
      U.LURows.resize(size_t(M));
      // Rows are read in full before the chain loop, whose seeks would otherwise lose the place in
      // the row list.
      for (auto& R : U.LURows) ReadOrRaise(R, AStream);
      U.PGCs.reserve(size_t(M));
      for (const auto& R : U.LURows) {
        const int64_t ChainPos = UnitPos + R.PGCUnitStartByte.ToInt64();
        // Only the chain's start is compared with the table's end here; the chain's own data is
        // read and charged by ReadChain.
        if (ChainPos > TableEnd) RaiseInvalidHeader();
        SeekTo(AStream, ChainPos);
        U.PGCs.push_back(ReadChain(AStream, Budget));
      }
    }
  }
  FHeader = H;
  FLUEntries = std::move(Entries);
  FLUs = std::move(Units);
}

String TkvDVD_VxxM_PGCI_UT::ToString() const {
  String S = u"Header: NumberOfLanguageUnits: " + Str(FHeader.NumberOfLanguageUnits.ToInt32()) + u" LastTableByte: " +
             Str(FHeader.LastTableByte.ToInt64()) + u";";
  for (size_t I = 0; I < FLUEntries.size(); ++I)
    S += kCRLF + (u"LUEntries[" + Str(int64_t(I)) + u"]: ") + FLUEntries[I].ToString();
  for (size_t I = 0; I < FLUs.size(); ++I) {
    S += kCRLF + String(kCRLF) + u"*** LUs[" + Str(int64_t(I)) + u"]: ***";
    S += kCRLF + FLUs[I].ToString();
  }
  return S;
}

// ---------------------------------------------------------------------------
// Title-set attribute table
// ---------------------------------------------------------------------------

void TkvDVD_VTS_ATRT::InitFromStream(TStream& AStream, int64_t MaxPos) {
  // MaxPos is the absolute position of the enclosing table's last byte, passed in by
  // TkvDVD_VMG_VTS_ATRT. An entry may end exactly on it.
  const int64_t Start = AStream.Position();
  THeader H;
  ReadOrRaise(H.LastByte, AStream);
  ReadOrRaise(H.VTS_CAT, AStream);
  if (Start + H.LastByte.ToInt64() > MaxPos) RaiseInvalidHeader();
  // A last byte of 775, that is 776 bytes in all, is the one size for which the attribute copies
  // are read. Any other size is not an error: the header is kept, FValidCopies becomes false and
  // ToString says so. With the right size, a short read still raises.
  const bool Valid = H.LastByte.ToInt64() == 775;
  TkvDVD_M_VOBS_Attributes Menu;
  TkvDVD_T_VOBS_Attributes Title;
  if (Valid && !(Menu.ReadFromStream(AStream) && Title.ReadFromStream(AStream))) RaiseEndOfStream();
  FHeader = H;
  FVTSM_VOBS_Copy = Menu;
  FVTS_VOBS_Copy = Title;
  FValidCopies = Valid;
}

String TkvDVD_VTS_ATRT::ToString() const {
  String S = u"LastByte: " + Str(FHeader.LastByte.ToInt64());
  if (!FValidCopies) return S + u"; VTS*VOBS COPIES INVALID SIZE!";
  S += kCRLF + (u"* VTSM_VOBS_Copy: " + FVTSM_VOBS_Copy.ToString());
  S += kCRLF + (u"* VTS_VOBS_Copy: " + FVTS_VOBS_Copy.ToString());
  return S;
}

void TkvDVD_VMG_VTS_ATRT::InitFromStream(TStream& AStream) {
  TkvDVD_ReadBudget Budget(AStream.Size());
  InitFromStream(AStream, Budget);
}

void TkvDVD_VMG_VTS_ATRT::InitFromStream(TStream& AStream, TkvDVD_ReadBudget& Budget) {
  const int64_t Start = AStream.Position();
  THeader H;
  ReadCountHeader(AStream, H.NumberOfVideoTitleSets, H.Padding, H.LastTableByte);
  const int32_t N = H.NumberOfVideoTitleSets.ToInt32();
  std::vector<TkvBigEndian32> Offsets;
  std::vector<TkvDVD_VTS_ATRT> Entries;
  if (N > 0) {
    const int64_t TableEnd = Start + H.LastTableByte.ToInt64();
    // The offset list, four bytes per title set, has to fit in the span the header states. The
    // check runs before the count is used for any allocation.
    if (TableEnd < Start + 4 * int64_t(N)) RaiseInvalidHeader();
    // Charges the offsets and the entry objects together. The entries have a fixed size, so their
    // own InitFromStream needs no budget.
    Budget.Take(int64_t(N) * int64_t(sizeof(TkvBigEndian32) + sizeof(TkvDVD_VTS_ATRT)));
    Offsets.resize(size_t(N));
    for (auto& O : Offsets) ReadOrRaise(O, AStream);
    Entries.resize(size_t(N));
    for (int32_t I = 0; I < N; ++I) {
      // Offsets count from the start of this table. The seek is needed for every entry, as the
      // previous one may have stopped after its header.
      SeekTo(AStream, Start + Offsets[size_t(I)].ToInt64());
      Entries[size_t(I)].InitFromStream(AStream, TableEnd);
    }
  }
  FHeader = H;
  FVTS_ATRT_Offset = std::move(Offsets);
  FVTS_ATRT = std::move(Entries);
}

String TkvDVD_VMG_VTS_ATRT::ToString() const {
  String S = u"NumberOfVideoTitleSets: " + Str(FHeader.NumberOfVideoTitleSets.ToInt32()) + u"; LastTableByte: " +
             Str(FHeader.LastTableByte.ToInt64());
  for (size_t I = 0; I < FVTS_ATRT.size() && I < FVTS_ATRT_Offset.size(); ++I)
    S += kCRLF + (u">> VTS_ATRT " + Str(int64_t(I)) + u" Offset: " + Str(FVTS_ATRT_Offset[I].ToInt64()) + u"; ") +
         FVTS_ATRT[I].ToString();
  return S;
}

// ---------------------------------------------------------------------------
// Cell address table
// ---------------------------------------------------------------------------

String TkvDVD_CellAddress::ToString() const {
  return Format(u"VOB %d, Cell %d, Start %d, End %d",
                {VOBID.ToInt32(), int32_t(CELLID), StartSectorInVOB.ToInt64(), EndSectorInVOB.ToInt64()});
}

bool TkvDVD_CellAddress::ReadFromStream(TStream& AStream) {
  // Twelve bytes per cell: a two-byte VOB number, the cell number, one reserved byte and two
  // four-byte sectors.
  return VOBID.ReadFromStream(AStream) && DVDReadByte(AStream, CELLID) && DVDReadByte(AStream, Reserved) &&
         StartSectorInVOB.ReadFromStream(AStream) && EndSectorInVOB.ReadFromStream(AStream);
}

void TkvDVD_C_ADT::InitFromStream(TStream& AStream) {
  TkvDVD_ReadBudget Budget(AStream.Size());
  InitFromStream(AStream, Budget);
}

void TkvDVD_C_ADT::InitFromStream(TStream& AStream, TkvDVD_ReadBudget& Budget) {
  THeader H;
  ReadCountHeader(AStream, H.NumberOfVOBs, H.Padding, H.LastByteOfTable);
  // The bytes that follow the 8-byte header. A last byte of 31 leaves 31 - 7 = 24, which is two
  // cells. A value of 7 or less gives an empty table without an error.
  const int64_t Size = H.LastByteOfTable.ToInt64() - 7;
  std::vector<TkvDVD_CellAddress> Cells;
  if (Size > 0) {
    if (Size % 12 != 0) RaiseInvalidHeader();
    if (AStream.Position() + Size > AStream.Size()) RaiseInvalidHeader();
    Budget.Take(Size);
    // The number of cells comes from the table's size, not from NumberOfVOBs, because a VOB can
    // hold several cells.
    Cells.resize(size_t(Size / 12));
    for (auto& C : Cells) ReadOrRaise(C, AStream);
  }
  FHeader = H;
  FCellCount = int32_t(Cells.size());
  FCells = std::move(Cells);
}

TkvDVD_CellAddress TkvDVD_C_ADT::GetCell(int32_t Index) const {
  // An index out of range yields a default-constructed cell, so callers that must tell the two
  // apart should check the index against the count first.
  if (Index < 0 || size_t(Index) >= FCells.size()) return {};
  return FCells[size_t(Index)];
}

String TkvDVD_C_ADT::ToString() const {
  String S = u"NumberOfVOBs: " + Str(FHeader.NumberOfVOBs.ToInt32()) + u"; LastByteOfTable: " +
             Str(FHeader.LastByteOfTable.ToInt64()) + u"; CellCount: " + Str(FCellCount);
  for (size_t I = 0; I < FCells.size(); ++I) S += kCRLF + (u"Cells[" + Str(int64_t(I)) + u"] ") + FCells[I].ToString();
  return S;
}

// ---------------------------------------------------------------------------
// VOBU address map
// ---------------------------------------------------------------------------

void TkvDVD_VOBU_ADMAP::InitFromStream(TStream& AStream) {
  TkvDVD_ReadBudget Budget(AStream.Size());
  InitFromStream(AStream, Budget);
}

void TkvDVD_VOBU_ADMAP::InitFromStream(TStream& AStream, TkvDVD_ReadBudget& Budget) {
  TkvBigEndian32 LastByte;
  ReadOrRaise(LastByte, AStream);
  // The header is only this four-byte field, hence 3 and not 7. A last byte of 11 leaves 8 bytes,
  // or two sectors.
  const int64_t Size = LastByte.ToInt64() - 3;
  // This also rejects sizes below the header: a last byte of 0, 1 or 2 gives -3, -2 or -1, none of
  // them divisible by 4. Size is therefore zero or more from here on.
  if (Size % 4 != 0) RaiseInvalidHeader();
  if (AStream.Position() + Size > AStream.Size()) RaiseInvalidHeader();
  Budget.Take(Size);
  std::vector<TkvBigEndian32> Sectors(size_t(Size / 4));
  for (auto& S : Sectors) ReadOrRaise(S, AStream);
  FLastByte = LastByte;
  FStartSectors = std::move(Sectors);
}

bool TkvDVD_VOBU_ADMAP::FindVOBUStart(int64_t Sector, bool Next, int64_t& VobuSector) const {
  // Starting from the largest value keeps the first entry from matching, since no interval ends
  // there yet.
  int64_t Previous = std::numeric_limits<int64_t>::max();
  for (const auto& Entry : FStartSectors) {
    const int64_t Start = Entry.ToInt64();
    // Looks for two neighbouring starts with Sector in the half-open range between them. With
    // starts 0, 12 and 30, sector 15 gives 12, or 30 if Next is set, and sector 12 belongs to the
    // second unit. Sector 30 or above finds nothing, as the map does not tell where the last unit
    // ends.
    if (Previous <= Sector && Sector < Start) {
      VobuSector = Next ? Start : Previous;
      return true;
    }
    Previous = Start;
  }
  VobuSector = -1;
  return false;
}

String TkvDVD_VOBU_ADMAP::ToString() const {
  return u"LastByte: " + Str(FLastByte.ToInt64()) + u"; Count: " + Str(Count());
}

// ---------------------------------------------------------------------------
// Time maps
// ---------------------------------------------------------------------------

String TkvDVD_VTS_TMAP::TOffset::ToString() const {
  return u"SectorOffset: " + Str(SectorOffset()) + u"; NextIsDifferentCell: " + UpperTrueFalse(NextIsDifferentCell());
}

void TkvDVD_VTS_TMAP::InitFromStream(TStream& AStream) {
  TkvDVD_ReadBudget Budget(AStream.Size());
  InitFromStream(AStream, Budget);
}

void TkvDVD_VTS_TMAP::InitFromStream(TStream& AStream, TkvDVD_ReadBudget& Budget) {
  THeader H;
  if (!(DVDReadByte(AStream, H.TimeUnit) && DVDReadByte(AStream, H.Padding))) RaiseEndOfStream();
  ReadOrRaise(H.NumberOfEntries, AStream);
  const int64_t N = H.NumberOfEntries.ToInt64();
  std::vector<TOffset> Offsets;
  if (N > 0) {
    // A time map stores no size of its own, so its entries, four bytes each, are checked against
    // the end of the stream.
    if (AStream.Position() + 4 * N > AStream.Size()) RaiseInvalidHeader();
    Budget.Take(4 * N);
    Offsets.resize(size_t(N));
    for (auto& O : Offsets) ReadOrRaise(O.FData, AStream);
  }
  FHeader = H;
  FOffsets = std::move(Offsets);
}

TkvDVD_VTS_TMAP::TOffset TkvDVD_VTS_TMAP::GetOffset(int32_t Index) const {
  if (Index < 0 || size_t(Index) >= FOffsets.size()) return {};
  return FOffsets[size_t(Index)];
}

String TkvDVD_VTS_TMAP::ToString() const {
  const int32_t N = NumberOfEntries();
  String S = u"TimeUnit: " + Str(FHeader.TimeUnit) + u", NumberOfEntries: " + Str(N);
  // Only the first and the last offset are printed, which keeps the text short for long maps; a
  // map with one entry prints it once.
  if (N > 0) S += kCRLF + (u"- Offset[0]: " + GetOffset(0).ToString());
  if (N > 1) S += kCRLF + (u"- Offset[" + Str(N - 1) + u"]: ") + GetOffset(N - 1).ToString();
  return S;
}

void TkvDVD_VTS_TMAPTI::InitFromStream(TStream& AStream) {
  TkvDVD_ReadBudget Budget(AStream.Size());
  InitFromStream(AStream, Budget);
}

void TkvDVD_VTS_TMAPTI::InitFromStream(TStream& AStream, TkvDVD_ReadBudget& Budget) {
  const int64_t Start = AStream.Position();
  THeader H;
  ReadCountHeader(AStream, H.NumberOfTimeMaps, H.Padding, H.LastByteOfTable);
  const int64_t LastByte = H.LastByteOfTable.ToInt64();
  if (Start + LastByte >= AStream.Size()) RaiseInvalidHeader();
  const int32_t N = H.NumberOfTimeMaps.ToInt32();
  std::vector<TkvDVD_VTS_TMAP> Maps;
  if (N > 0) {
    // The list of offsets, four bytes per map, must fit in the table before its count is used.
    if (LastByte + 1 < 4 * int64_t(N)) RaiseInvalidHeader();
    Budget.Take(int64_t(N) * int64_t(sizeof(TkvBigEndian32) + sizeof(TkvDVD_VTS_TMAP)));
    // The static_cast matters: written as Offsets(size_t(N)), this line would declare a function
    // taking a size_t, not a vector.
    std::vector<TkvBigEndian32> Offsets(static_cast<size_t>(N));
    for (auto& O : Offsets) ReadOrRaise(O, AStream);
    Maps.resize(size_t(N));
    for (int32_t I = 0; I < N; ++I) {
      SeekTo(AStream, Start + Offsets[size_t(I)].ToInt64());
      // Passing the budget on makes the maps share one allowance. The one-argument overload would
      // give each map a new one, so many offsets pointing at the same map would go unlimited.
      Maps[size_t(I)].InitFromStream(AStream, Budget);
    }
  }
  FHeader = H;
  FVTS_TMAPs = std::move(Maps);
}

TkvDVD_VTS_TMAP TkvDVD_VTS_TMAPTI::GetTMAP(int32_t Index) const {
  // Returns a full copy of the map with its offsets, or an empty map for a bad index. Use
  // GetTMAPPtr for repeated lookups to avoid the copying.
  const PkvDVD_VTS_TMAP Map = GetTMAPPtr(Index);
  return Map ? *Map : TkvDVD_VTS_TMAP{};
}

PkvDVD_VTS_TMAP TkvDVD_VTS_TMAPTI::GetTMAPPtr(int32_t Index) const {
  // The pointer refers to an element of FVTS_TMAPs and is not owned by the caller. It is invalid
  // once InitFromStream has replaced the maps or this object is gone. An index out of range gives
  // nullptr.
  if (Index < 0 || size_t(Index) >= FVTS_TMAPs.size()) return nullptr;
  return &FVTS_TMAPs[size_t(Index)];
}

String TkvDVD_VTS_TMAPTI::ToString() const {
  const int32_t N = int32_t(FVTS_TMAPs.size());
  String S =
      u"NumberOfTimeMaps: " + Str(NumberOfTimeMaps()) + u", LastByteOfTable: " + Str(FHeader.LastByteOfTable.ToInt64());
  if (N > 0) S += kCRLF + (u"* VTS_TMAP[0]: " + FVTS_TMAPs[0].ToString());
  if (N > 1) S += kCRLF + (u"* VTS_TMAP[" + Str(N - 1) + u"]: ") + FVTS_TMAPs[size_t(N - 1)].ToString();
  return S;
}
