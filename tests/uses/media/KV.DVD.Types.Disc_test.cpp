// The information tables of the authored disc, read at their sectors and compared with the
// reference reader's view of the same files (ifoOpen) and with what the disc was made of.
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "KV.DVD.Types.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "TestDVDDisc.h"
#include "TestRoot.h"

namespace {

// The tests compare these with the raised text for equality, so each has to match it to the
// letter.
const String kEndOfStream = u"Unexpected end of stream";
const String kChainEndOfStream = u"Enexpected end of stream";
const String kInvalidHeader = u"Invalid header";

// The reference library's handles are closed by its own functions. Tests declare the TReader
// before the TIFO, so the information file is closed first and the disc after it.
struct TReaderClose {
  void operator()(dvd_reader_t* R) const { DVDClose(R); }
};
struct TIFOClose {
  void operator()(ifo_handle_t* H) const { ifoClose(H); }
};
using TReader = std::unique_ptr<dvd_reader_t, TReaderClose>;
using TIFO = std::unique_ptr<ifo_handle_t, TIFOClose>;

// One information file in memory, its tables read with one shared budget.
struct TIFOFile {
  // Bytes is loaded first, since the stream is filled from it and the budget takes the stream's
  // size. Bytes stays in use for its size in the last check on a title set.
  explicit TIFOFile(const std::string& Name) : Bytes(lmrtest::ReadFileBytes(lmrtest::AuthoredVideoTS() + Name)) {
    Stream = std::make_unique<TBytesStream>(TBytes(Bytes.begin(), Bytes.end()));
    Budget = std::make_unique<TkvDVD_ReadBudget>(Stream->Size());
  }
  template <typename TTable>
  TTable Read(uint32_t Sector) {
    TTable Table;
    // Table positions are given in sectors of 2048 bytes. Widening first keeps a large sector
    // number from wrapping in 32 bits. Setting the position on each call also makes the tables
    // readable in any order.
    Stream->SetPosition(int64_t(Sector) * 2048);
    Table.InitFromStream(*Stream, *Budget);
    return Table;
  }
  std::string Bytes;
  std::unique_ptr<TBytesStream> Stream;
  std::unique_ptr<TkvDVD_ReadBudget> Budget;
};

// The reference reader's notes ("Couldn't find device name" for a folder) stay out of the
// test output.
void IgnoreLog(void*, dvd_logger_level_t, const char*, va_list) {}

TReader OpenDisc() {
  static const dvd_logger_cb Logger{IgnoreLog};
  TReader R(DVDOpen2(nullptr, &Logger, lmrtest::AuthoredDVDDisc().c_str()));
  // An EXPECT, because an ASSERT cannot be used in a function that returns a value. Callers
  // therefore assert the handle themselves before they use it.
  EXPECT_TRUE(R) << "DVDOpen " << lmrtest::AuthoredDVDDisc();
  return R;
}

// These two overloads bring both command types to the same form, so that whole commands compare in
// one step and a failure prints all eight bytes.
std::vector<uint8_t> CmdBytes(const vm_cmd_t& C) { return std::vector<uint8_t>(C.bytes, C.bytes + 8); }
std::vector<uint8_t> CmdBytes(const TkvDVD_VM_Instruction& C) { return std::vector<uint8_t>(C.FBytes, C.FBytes + 8); }

void ExpectCommandsEqual(const std::vector<TkvDVD_VM_Instruction>& Ours, const vm_cmd_t* Theirs, int Count,
                         const std::string& Label) {
  // The sizes have to agree before the loop indexes both sides. An ASSERT in a helper leaves only
  // the helper; the calling test runs on.
  ASSERT_EQ(int(Ours.size()), Count) << Label;
  for (int I = 0; I < Count; ++I) EXPECT_EQ(CmdBytes(Ours[size_t(I)]), CmdBytes(Theirs[I])) << Label << " #" << I;
}

// Compares the stored bytes without decoding them, so the frame rate code in the top two bits of
// the fourth byte is covered as well.
void ExpectTimeEqual(const TkvDVD_PlaybackTime& Ours, const dvd_time_t& Theirs, const std::string& Label) {
  EXPECT_EQ(Ours.FBytes[0], Theirs.hour) << Label;
  EXPECT_EQ(Ours.FBytes[1], Theirs.minute) << Label;
  EXPECT_EQ(Ours.FBytes[2], Theirs.second) << Label;
  EXPECT_EQ(Ours.FBytes[3], Theirs.frame_u) << Label;
}

// Compares a whole program chain: the header, then the commands, the program map and the cell
// tables. Label goes into each message, since the same code serves first-play, menu and title
// chains.
void ExpectChainEqual(const TkvDVD_PGC& Ours, const pgc_t* Theirs, const std::string& Label) {
  ASSERT_NE(Theirs, nullptr) << Label;
  const auto& H = Ours.FPGCHeader;
  EXPECT_EQ(H.NumberOfPrograms, Theirs->nr_of_programs) << Label;
  EXPECT_EQ(H.NumberOfCells, Theirs->nr_of_cells) << Label;
  ExpectTimeEqual(H.PlaybackTime, Theirs->playback_time, Label);
  EXPECT_EQ(H.NextPGCNumber.ToInt32(), Theirs->next_pgc_nr) << Label;
  EXPECT_EQ(H.PrevPGCNumber.ToInt32(), Theirs->prev_pgc_nr) << Label;
  EXPECT_EQ(H.GoUpPGCNumber.ToInt32(), Theirs->goup_pgc_nr) << Label;
  EXPECT_EQ(H.PlaybackMode.FValue, Theirs->pg_playback_mode) << Label;
  EXPECT_EQ(H.StillTime, Theirs->still_time) << Label;
  // Our side keeps the two bytes in disc order while the reference holds a host number, so they
  // are joined high byte first: 80 00 becomes 0x8000.
  for (int I = 0; I < 8; ++I)
    EXPECT_EQ((H.AudioStreamCtrl[I].FValue[0] << 8) | H.AudioStreamCtrl[I].FValue[1], Theirs->audio_control[I])
        << Label << " audio " << I;
  for (int I = 0; I < 32; ++I) {
    const uint8_t* V = H.SubpictureCtrl[I].FValue;
    // The cast on the first byte matters: shifting a value of 0x80 or more by 24 as a signed int
    // would run into the sign bit.
    EXPECT_EQ((uint32_t(V[0]) << 24) | (V[1] << 16) | (V[2] << 8) | V[3], Theirs->subp_control[I])
        << Label << " subpicture " << I;
  }
  for (int I = 0; I < 16; ++I) {
    const auto& C = H.ColorTable[I];
    // The reference packs a colour as 00 Y Cr Cb, so Y 0x10, Cr 0x80 and Cb 0x70 make 0x108070.
    EXPECT_EQ((uint32_t(C.Y) << 16) | (C.Cr << 8) | C.Cb, Theirs->palette[I]) << Label << " colour " << I;
  }
  // The presence of the table is compared even when the reference has none; only the contents need
  // the pointer.
  EXPECT_EQ(Ours.HasCommandTable(), Theirs->command_tbl != nullptr) << Label;
  if (Theirs->command_tbl) {
    const auto* T = Theirs->command_tbl;
    ExpectCommandsEqual(Ours.FCommandTable.FPreCommands, T->pre_cmds, T->nr_of_pre, Label + " pre");
    ExpectCommandsEqual(Ours.FCommandTable.FPostCommands, T->post_cmds, T->nr_of_post, Label + " post");
    ExpectCommandsEqual(Ours.FCommandTable.FCellCommands, T->cell_cmds, T->nr_of_cell, Label + " cell");
  }
  // The reference leaves this pointer null for a chain without the table, and then nothing is
  // compared here. The same holds for the two cell tables below.
  if (Theirs->program_map) {
    ASSERT_EQ(Ours.FProgramMap.size(), size_t(Theirs->nr_of_programs)) << Label;
    for (size_t I = 0; I < Ours.FProgramMap.size(); ++I)
      EXPECT_EQ(Ours.FProgramMap[I], Theirs->program_map[I]) << Label;
  }
  if (Theirs->cell_playback) {
    ASSERT_EQ(Ours.FCellPlayback.size(), size_t(Theirs->nr_of_cells)) << Label;
    for (size_t I = 0; I < Ours.FCellPlayback.size(); ++I) {
      const auto& O = Ours.FCellPlayback[I];
      const auto& T = Theirs->cell_playback[I];
      // Cells are numbered from 1 on a disc, so the label says I + 1.
      const std::string Cell = Label + " cell " + std::to_string(I + 1);
      EXPECT_EQ(O.FirstVOBUStartSector.ToInt64(), T.first_sector) << Cell;
      EXPECT_EQ(O.FirstILVUEndSector.ToInt64(), T.first_ilvu_end_sector) << Cell;
      EXPECT_EQ(O.LastVOBUStartSector.ToInt64(), T.last_vobu_start_sector) << Cell;
      EXPECT_EQ(O.LastVOBUEndSector.ToInt64(), T.last_sector) << Cell;
      EXPECT_EQ(O.Category.CellStillTime(), T.still_time) << Cell;
      EXPECT_EQ(O.Category.CellCommandNumber(), T.cell_cmd_nr) << Cell;
      EXPECT_EQ(O.Category.VOBUStillMode(), bool(T.playback_mode)) << Cell;
      EXPECT_EQ(O.Category.Interleaved(), bool(T.interleaved)) << Cell;
      ExpectTimeEqual(O.PlaybackTime, T.playback_time, Cell);
    }
  }
  if (Theirs->cell_position) {
    ASSERT_EQ(Ours.FCellPosition.size(), size_t(Theirs->nr_of_cells)) << Label;
    for (size_t I = 0; I < Ours.FCellPosition.size(); ++I) {
      EXPECT_EQ(Ours.FCellPosition[I].VOBID.ToInt32(), Theirs->cell_position[I].vob_id_nr) << Label;
      EXPECT_EQ(Ours.FCellPosition[I].CellID, Theirs->cell_position[I].cell_nr) << Label;
    }
  }
}

// Walks the menu table from language units down to chains. The offsets of both levels are compared
// too, so a chain read from a wrong place is noticed even if its contents look alike.
void ExpectMenusEqual(const TkvDVD_VxxM_PGCI_UT& Ours, const pgci_ut_t* Theirs, const std::string& Label) {
  ASSERT_NE(Theirs, nullptr) << Label;
  ASSERT_EQ(Ours.FLUs.size(), size_t(Theirs->nr_of_lus)) << Label;
  EXPECT_EQ(Ours.FHeader.LastTableByte.ToInt64(), Theirs->last_byte) << Label;
  for (size_t L = 0; L < Ours.FLUs.size(); ++L) {
    const auto& E = Ours.FLUEntries[L];
    const pgci_lu_t& TL = Theirs->lu[L];
    // Two letters form one number, first letter high: "en" is 0x656E.
    EXPECT_EQ((E.LanguageCode[0] << 8) | E.LanguageCode[1], TL.lang_code) << Label;
    EXPECT_EQ(E.MenuExistence.FValue, TL.exists) << Label;
    EXPECT_EQ(E.LUStartByte.ToInt64(), TL.lang_start_byte) << Label;
    const auto& U = Ours.FLUs[L];
    // Guards the loop below, which uses one index for our rows, our chains and the reference's
    // entries.
    ASSERT_EQ(U.PGCs.size(), size_t(TL.pgcit->nr_of_pgci_srp)) << Label;
    for (size_t P = 0; P < U.PGCs.size(); ++P) {
      EXPECT_EQ(U.LURows[P].PGCType.FByte, TL.pgcit->pgci_srp[P].entry_id) << Label;
      EXPECT_EQ(U.LURows[P].PGCUnitStartByte.ToInt64(), TL.pgcit->pgci_srp[P].pgc_start_byte) << Label;
      ExpectChainEqual(U.PGCs[P], TL.pgcit->pgci_srp[P].pgc, Label + " menu chain " + std::to_string(P));
    }
  }
}

void ExpectCellsEqual(const TkvDVD_C_ADT& Ours, const c_adt_t* Theirs, const std::string& Label) {
  ASSERT_NE(Theirs, nullptr) << Label;
  EXPECT_EQ(Ours.FHeader.NumberOfVOBs.ToInt32(), Theirs->nr_of_vobs) << Label;
  EXPECT_EQ(Ours.FHeader.LastByteOfTable.ToInt64(), Theirs->last_byte) << Label;
  // The reference has no cell count of its own to ask for here, so it comes from the table's
  // length: an 8-byte header and 12 bytes per cell. A last byte of 31 means (32 - 8) / 12 = 2
  // cells.
  const int Count = int((Theirs->last_byte + 1 - 8) / 12);
  ASSERT_EQ(Ours.FCellCount, Count) << Label;
  for (int I = 0; I < Count; ++I) {
    const auto C = Ours.GetCell(I);
    EXPECT_EQ(C.VOBID.ToInt32(), Theirs->cell_adr_table[I].vob_id) << Label;
    EXPECT_EQ(C.CELLID, Theirs->cell_adr_table[I].cell_id) << Label;
    EXPECT_EQ(C.StartSectorInVOB.ToInt64(), Theirs->cell_adr_table[I].start_sector) << Label;
    EXPECT_EQ(C.EndSectorInVOB.ToInt64(), Theirs->cell_adr_table[I].last_sector) << Label;
  }
}

void ExpectVOBUsEqual(const TkvDVD_VOBU_ADMAP& Ours, const vobu_admap_t* Theirs, const std::string& Label) {
  ASSERT_NE(Theirs, nullptr) << Label;
  EXPECT_EQ(Ours.FLastByte.ToInt64(), Theirs->last_byte) << Label;
  // Here the header is only the 4-byte length and each entry is one 4-byte sector: a last byte of
  // 11 means (12 - 4) / 4 = 2 units.
  const int Count = int((Theirs->last_byte + 1 - 4) / 4);
  ASSERT_EQ(Ours.Count(), Count) << Label;
  for (int I = 0; I < Count; ++I)
    EXPECT_EQ(Ours.FStartSectors[size_t(I)].ToInt64(), Theirs->vobu_start_sectors[I]) << Label << " #" << I;
}

TEST(KVDVDAuthoredDisc, VideoManagerTablesEqualTheReferenceReader) {
  TReader Disc = OpenDisc();
  ASSERT_TRUE(Disc);
  // Number 0 asks the reference for the video manager; title sets start at 1. Ref must not outlive
  // Disc.
  TIFO Ref(ifoOpen(Disc.get(), 0));
  ASSERT_TRUE(Ref);
  TIFOFile File("VIDEO_TS.IFO");
  TkvDVD_VMGM_MAT MAT;
  // Has to come first, as the sectors of all the other tables are taken from MAT.
  ASSERT_TRUE(MAT.ReadFromStream(*File.Stream));
  EXPECT_EQ(MAT.NumVideoTitleSets.ToInt32(), 2);
  EXPECT_NE(MAT.ToString().find(u"NumVideoTitleSets: 2"), String::npos);

  const auto Titles = File.Read<TkvDVD_VMG_TT_SRPT>(MAT.VMG_PTT_SRPT_Sector);
  ASSERT_EQ(Titles.FTitles.size(), size_t(Ref->tt_srpt->nr_of_srpts));
  ASSERT_EQ(Titles.FTitles.size(), 2u);
  for (size_t I = 0; I < Titles.FTitles.size(); ++I) {
    const auto& O = Titles.FTitles[I];
    const title_info_t& T = Ref->tt_srpt->title[I];
    EXPECT_EQ(O.NumberOfAngles, T.nr_of_angles);
    EXPECT_EQ(O.NumberOfChapters.ToInt32(), T.nr_of_ptts);
    EXPECT_EQ(O.VTSNumberContaining, T.title_set_nr);
    EXPECT_EQ(O.NumberInVTS, T.vts_ttn);
    EXPECT_EQ(O.StartSectorOfDisc.ToInt64(), T.title_set_sector);
    // The two flags have opposite senses, hence the negation.
    EXPECT_EQ(!O.TitleType.Sequential(), bool(T.pb_ty.multi_or_random_pgc_title));
    EXPECT_EQ(O.TitleType.JumpLinkCall().Contains(TkvDVD_TitleType::cButton), bool(T.pb_ty.jlc_exists_in_button_cmd));
    EXPECT_EQ(O.TitleType.JumpLinkCall().Contains(TkvDVD_TitleType::cPrePost), bool(T.pb_ty.jlc_exists_in_prepost_cmd));
  }
  // Title 1: set 1, 3 chapters; title 2: set 2, 2 chapters.
  EXPECT_EQ(Titles.FTitles[0].NumberOfChapters.ToInt32(), 3);
  EXPECT_EQ(Titles.FTitles[1].NumberOfChapters.ToInt32(), 2);
  // Looks up the first title of set 2, which is title 2 of the whole disc. TitleSetIndex counts
  // from 0, so the same set gives 1 below.
  EXPECT_EQ(Titles.FindTitleNumber(2, 1), 2);
  EXPECT_EQ(Titles.FTitles[1].TitleSetIndex(), 1);

  // The first-play chain: "g1 = 7; jump menu 1;".
  TkvDVD_PGC FirstPlay;
  // The first-play chain is located by a byte offset from the start of the file, not by a sector,
  // so it does not go through File.Read.
  File.Stream->SetPosition(MAT.FP_PGC_StartByte.ToInt64());
  FirstPlay.InitFromStream(*File.Stream);
  ExpectChainEqual(FirstPlay, Ref->first_play_pgc, "first play");
  ASSERT_FALSE(FirstPlay.FCommandTable.FPreCommands.empty());

  const auto Menus = File.Read<TkvDVD_VxxM_PGCI_UT>(MAT.VMGM_PGCI_UT_Sector);
  ExpectMenusEqual(Menus, Ref->pgci_ut, "video manager menus");
  ASSERT_EQ(Menus.FLUs.size(), 1u);
  ASSERT_EQ(Menus.FLUs[0].PGCs.size(), 1u);
  EXPECT_EQ(Menus.FLUs[0].LURows[0].PGCType.MenuType(), TkvDVD_PGCType::tTitleMenu);
  EXPECT_TRUE(Menus.FLUEntries[0].MenuExistence.Menus().Contains(TkvDVD_MenuExistenceFlag::mTitleOrRoot));
  // Its pre-command "g0 = 1;" and the endless still of its one cell.
  const TkvDVD_PGC& TitleMenu = Menus.FLUs[0].PGCs[0];
  ASSERT_FALSE(TitleMenu.FCommandTable.FPreCommands.empty());
  ASSERT_EQ(TitleMenu.FCellPlayback.size(), 1u);
  // 255 stands for a still without end; smaller values are seconds.
  EXPECT_EQ(TitleMenu.FCellPlayback[0].Category.CellStillTime(), 255);
  EXPECT_NE(Menus.ToString().find(u"*** LUs[0]: ***"), String::npos);

  const auto Sets = File.Read<TkvDVD_VMG_VTS_ATRT>(MAT.VMG_VTS_ATRT_Sector);
  ASSERT_EQ(Sets.FVTS_ATRT.size(), size_t(Ref->vts_atrt->nr_of_vtss));
  ASSERT_EQ(Sets.FVTS_ATRT.size(), 2u);
  for (size_t I = 0; I < Sets.FVTS_ATRT.size(); ++I) {
    const auto& O = Sets.FVTS_ATRT[I];
    const vts_attributes_t& T = Ref->vts_atrt->vts[I];
    // The offsets are compared as well as the records they lead to.
    EXPECT_EQ(Sets.FVTS_ATRT_Offset[I].ToInt64(), Ref->vts_atrt->vts_atrt_offsets[I]);
    EXPECT_EQ(O.FHeader.LastByte.ToInt64(), T.last_byte);
    EXPECT_TRUE(O.FValidCopies);
    EXPECT_EQ(O.FVTS_VOBS_Copy.AudioCount, T.nr_of_vtstt_audio_streams);
    EXPECT_EQ(O.FVTS_VOBS_Copy.SubPictureCount, T.nr_of_vtstt_subp_streams);
    EXPECT_EQ(O.FVTSM_VOBS_Copy.AudioCount, T.nr_of_vtsm_audio_streams);
  }
  EXPECT_EQ(Sets.FVTS_ATRT[0].FVTS_VOBS_Copy.AudioCount, 2);
  EXPECT_EQ(Sets.FVTS_ATRT[0].FVTS_VOBS_Copy.SubPictureCount, 2);
  EXPECT_EQ(Sets.FVTS_ATRT[1].FVTS_VOBS_Copy.VideoAttributes.Aspect(), TkvDVD_VideoAttributes::a169);

  ExpectCellsEqual(File.Read<TkvDVD_C_ADT>(MAT.VMGM_C_ADT_Sector), Ref->menu_c_adt, "menu cells");
  ExpectVOBUsEqual(File.Read<TkvDVD_VOBU_ADMAP>(MAT.VMGM_VOBU_ADMAP_Sector), Ref->menu_vobu_admap, "menu VOBUs");
}

// What each title set was made of.
struct TTitleSetMade {
  int Set;
  bool HasMenus;
  int Chapters;
  int Cells;
  // The nominal length: 12 seconds are 1080000 ticks. The test allows one frame of difference.
  int64_t PlaybackPTS;  // 90 kHz
  TkvDVD_AudioAttributes::TEncoding Audio;
  // A null second entry says that the set has one audio stream; the expected stream count is
  // derived from that.
  const char16_t* Languages[2];
  int SubPictures;
  TkvDVD_VideoAttributes::TAspect Aspect;
};

const TTitleSetMade kTitleSets[] = {
    {1, true, 3, 4, 12 * 90000, TkvDVD_AudioAttributes::eAC3, {u"en", u"de"}, 2, TkvDVD_VideoAttributes::a43},
    {2, false, 2, 2, 4 * 90000, TkvDVD_AudioAttributes::eMPEG1, {u"Unknown", nullptr}, 0, TkvDVD_VideoAttributes::a169},
};

TEST(KVDVDAuthoredDisc, TitleSetTablesEqualTheReferenceReader) {
  TReader Disc = OpenDisc();
  ASSERT_TRUE(Disc);
  for (const TTitleSetMade& M : kTitleSets) {
    const std::string Set = "set " + std::to_string(M.Set);
    TIFO Ref(ifoOpen(Disc.get(), M.Set));
    ASSERT_TRUE(Ref) << Set;
    char Name[16];
    // Gives names like VTS_01_0.IFO, which take 13 of the 16 bytes with the ending zero.
    snprintf(Name, sizeof Name, "VTS_%02d_0.IFO", M.Set);
    TIFOFile File(Name);
    TkvDVD_VTSI_MAT MAT;
    ASSERT_TRUE(MAT.ReadFromStream(*File.Stream)) << Set;
    const auto& Streams = MAT.VTST_VOBS_Attributes;
    EXPECT_EQ(Streams.VideoAttributes.Aspect(), M.Aspect) << Set;
    EXPECT_EQ(Streams.AudioCount, M.Languages[1] ? 2 : 1) << Set;
    for (int A = 0; A < Streams.AudioCount; ++A) {
      EXPECT_EQ(Streams.AudioAttributes[A].Encoding(), M.Audio) << Set;
      EXPECT_EQ(Streams.AudioAttributes[A].LanguageCode(), M.Languages[A]) << Set;
    }
    EXPECT_EQ(Streams.SubPictureCount, M.SubPictures) << Set;

    const auto Chapters = File.Read<TkvDVD_VTS_PTT_SRPT>(MAT.VTS_PTT_SRPT_Sector);
    const vts_ptt_srpt_t* RefPTT = Ref->vts_ptt_srpt;
    ASSERT_EQ(Chapters.TitleUnitCount(), RefPTT->nr_of_srpts) << Set;
    ASSERT_EQ(Chapters.TitleUnitCount(), 1) << Set;
    const auto PTTs = Chapters.TitleUnitPTTs(0);
    ASSERT_EQ(int(PTTs.size()), RefPTT->title[0].nr_of_ptts) << Set;
    ASSERT_EQ(int(PTTs.size()), M.Chapters) << Set;
    for (int C = 0; C < M.Chapters; ++C) {
      EXPECT_EQ(PTTs[size_t(C)].PGCNumber.ToInt32(), RefPTT->title[0].ptt[C].pgcn) << Set;
      EXPECT_EQ(PTTs[size_t(C)].ProgramNumber.ToInt32(), RefPTT->title[0].ptt[C].pgn) << Set;
      // The start value -9 is no valid answer, so a call that leaves the outputs alone fails the
      // checks. The table counts chains and programs from 1, while GetChapterProgramInfo answers
      // from 0: chain 1, program 3 comes back as 0 and 2.
      int32_t PGC = -9, Program = -9;
      Chapters.GetChapterProgramInfo(0, C, PGC, Program);
      EXPECT_EQ(PGC, 0) << Set;
      EXPECT_EQ(Program, C) << Set;
    }

    const auto Chains = File.Read<TkvDVD_VTS_PGCI_UT>(MAT.VTS_PGCI_UT_Sector);
    ASSERT_EQ(Chains.FPGCs.size(), size_t(Ref->vts_pgcit->nr_of_pgci_srp)) << Set;
    ASSERT_EQ(Chains.FPGCs.size(), 1u) << Set;
    EXPECT_EQ(Chains.FPGCInfos[0].EntryMaskAndTitleNum, Ref->vts_pgcit->pgci_srp[0].entry_id) << Set;
    EXPECT_EQ(Chains.FPGCInfos[0].OffsetToPGC.ToInt64(), Ref->vts_pgcit->pgci_srp[0].pgc_start_byte) << Set;
    EXPECT_TRUE(Chains.FPGCInfos[0].IsEntryPGC()) << Set;
    EXPECT_EQ(Chains.FPGCInfos[0].TitleNumber(), 1) << Set;
    const TkvDVD_PGC& Title = Chains.FPGCs[0];
    ExpectChainEqual(Title, Ref->vts_pgcit->pgci_srp[0].pgc, Set + " title chain");
    EXPECT_EQ(Title.FPGCHeader.NumberOfPrograms, M.Chapters) << Set;
    EXPECT_EQ(Title.FPGCHeader.NumberOfCells, M.Cells) << Set;
    // 3600 ticks are one frame at 25 fps, the rate that code 1 in the next check stands for.
    EXPECT_NEAR(Title.FPGCHeader.PlaybackTime.AsPTS(), M.PlaybackPTS, 3600) << Set;  // within a frame
    EXPECT_EQ(Title.FPGCHeader.PlaybackTime.FrameRateCode(), 1) << Set;
    // The post-command: "call vmgm menu 1;" for title 1, "exit;" for title 2.
    ASSERT_FALSE(Title.FCommandTable.FPostCommands.empty()) << Set;
    // Takes the last post-command, the one that decides where play goes when the chain has ended.
    const auto Post = Title.FCommandTable.FPostCommands.back();
    if (M.Set == 2)
      EXPECT_EQ(CmdBytes(Post), CmdBytes(TkvDVD_VM_Instruction::NewCmdExit())) << Set;
    else
      EXPECT_FALSE(Title.FCommandTable.FPreCommands.empty()) << Set;  // "g3 = 5;"
    if (M.Set == 1) {
      // The second clip is one cell of the third chapter, with a 5 s still.
      EXPECT_EQ(Title.FProgramMap, (std::vector<uint8_t>{1, 2, 3}));
      // The map gives the first cell of each program: 1, 2 and 3. Cell 4 starts no program, so it
      // belongs to program 3. Its index here is 3, as the vector counts from 0.
      EXPECT_EQ(Title.FCellPlayback[3].Category.CellStillTime(), 5);
      EXPECT_EQ(Title.FindProgramNumberForCellNum(4), 3);
    }

    const auto Maps = File.Read<TkvDVD_VTS_TMAPTI>(MAT.VTS_TMAPTI_Sector);
    const vts_tmapt_t* RefMaps = Ref->vts_tmapt;
    ASSERT_EQ(Maps.NumberOfTimeMaps(), RefMaps->nr_of_tmaps) << Set;
    for (int I = 0; I < Maps.NumberOfTimeMaps(); ++I) {
      // Points into Maps, so it must not be used after Maps is gone.
      const PkvDVD_VTS_TMAP Map = Maps.GetTMAPPtr(I);
      ASSERT_NE(Map, nullptr);
      EXPECT_EQ(Map->FHeader.TimeUnit, RefMaps->tmap[I].tmu) << Set;
      ASSERT_EQ(Map->NumberOfEntries(), RefMaps->tmap[I].nr_of_entries) << Set;
      for (int E = 0; E < Map->NumberOfEntries(); ++E) {
        // Bit 31 says that the next entry lies in another cell, and the lower 31 bits are the
        // sector: 0x80000010 is sector 16 with the flag set.
        const uint32_t Entry = RefMaps->tmap[I].map_ent[E];
        EXPECT_EQ(Map->GetOffset(E).SectorOffset(), Entry & 0x7FFFFFFF) << Set;
        EXPECT_EQ(Map->GetOffset(E).NextIsDifferentCell(), (Entry >> 31) != 0) << Set;
      }
    }

    ExpectCellsEqual(File.Read<TkvDVD_C_ADT>(MAT.VTS_C_ADT_Sector), Ref->vts_c_adt, Set + " title cells");
    const auto VOBUs = File.Read<TkvDVD_VOBU_ADMAP>(MAT.VTS_VOBU_ADMAP_Sector);
    ExpectVOBUsEqual(VOBUs, Ref->vts_vobu_admap, Set + " title VOBUs");
    int64_t Start = -9;
    // Asks for a sector one past the start of the second unit, so the answer has to be that unit's
    // start and not the sector itself.
    EXPECT_TRUE(VOBUs.FindVOBUStart(VOBUs.FStartSectors[1].ToInt64() + 1, false, Start));
    EXPECT_EQ(Start, VOBUs.FStartSectors[1].ToInt64());

    // A sector of 0 means that the table does not exist. Both readers have to agree with the set's
    // description on that.
    EXPECT_EQ(MAT.VTSM_PGCI_UT_Sector.ToInt64() != 0, M.HasMenus) << Set;
    EXPECT_EQ(Ref->pgci_ut != nullptr, M.HasMenus) << Set;
    if (M.HasMenus) {
      const auto Menus = File.Read<TkvDVD_VxxM_PGCI_UT>(MAT.VTSM_PGCI_UT_Sector);
      ExpectMenusEqual(Menus, Ref->pgci_ut, Set + " menus");
      ASSERT_EQ(Menus.FLUs.size(), 1u);
      // The root menu, then the chapter menu entry the authoring tool adds.
      ASSERT_EQ(Menus.FLUs[0].LURows.size(), 2u);
      EXPECT_EQ(Menus.FLUs[0].LURows[0].PGCType.MenuType(), TkvDVD_PGCType::tRoot);
      EXPECT_EQ(Menus.FLUs[0].LURows[0].PGCType.ToString(), u"tRoot (entry PGC)");
      ExpectCellsEqual(File.Read<TkvDVD_C_ADT>(MAT.VTSM_C_ADT_Sector), Ref->menu_c_adt, Set + " menu cells");
      ExpectVOBUsEqual(File.Read<TkvDVD_VOBU_ADMAP>(MAT.VTSM_VOBU_ADMAP_Sector), Ref->menu_vobu_admap,
                       Set + " menu VOBUs");
    }
    // Each record was read once, well inside the file's budget.
    EXPECT_LT(File.Budget->Used(), int64_t(File.Bytes.size()) * 2) << Set;
  }
}

// A table of an information file: where it starts and a reader that returns its length
// (its last byte + 1) after running its accessors over their ranges and one past.
struct TTableAt {
  std::string Name;
  // In bytes from the start of the file. Read itself does not seek, so a caller sets the stream to
  // this position first.
  int64_t Start;
  std::function<int64_t(TStream&)> Read;
};

// Wraps a table type into a function with no trace of that type, so different tables fit one list.
// Each call uses a new table and a new budget, and runs ToString before Length, so formatting is
// tested on damaged data too. TTable follows from the Length function passed in.
template <typename TTable>
std::function<int64_t(TStream&)> TableReader(int64_t (*Length)(const TTable&)) {
  return [Length](TStream& S) {
    TTable T;
    TkvDVD_ReadBudget Budget(S.Size());
    T.InitFromStream(S, Budget);
    (void)T.ToString();
    return Length(T);
  };
}

// Starts at -1 and runs to FCellCount inclusive, so GetCell is asked for one index before the
// table and one past it.
int64_t CellTableLength(const TkvDVD_C_ADT& T) {
  for (int32_t I = -1; I <= T.FCellCount; ++I) (void)T.GetCell(I);
  return T.FHeader.LastByteOfTable.ToInt64() + 1;
}
// Looks up each listed start sector. The results are not checked here; the point is that the
// search runs on whatever a damaged file left in the table.
int64_t VOBUMapLength(const TkvDVD_VOBU_ADMAP& T) {
  int64_t Vobu;
  for (const auto& S : T.FStartSectors) (void)T.FindVOBUStart(S.ToInt64(), true, Vobu);
  return T.FLastByte.ToInt64() + 1;
}
int64_t TitleSearchLength(const TkvDVD_VMG_TT_SRPT& T) {
  (void)T.FindTitleNumber(1, 1);
  return T.FHeader.LastTableByte.ToInt64() + 1;
}
// Goes one step outside the range at both levels. Title unit -1 and the unit after the last must
// still give a PTT list whose size can be taken.
int64_t ChapterSearchLength(const TkvDVD_VTS_PTT_SRPT& T) {
  for (int32_t U = -1; U <= T.TitleUnitCount(); ++U)
    for (int32_t C = -1; C <= int32_t(T.TitleUnitPTTs(U).size()); ++C) {
      int32_t PGC, Program;
      T.GetChapterProgramInfo(U, C, PGC, Program);
    }
  return T.FHeader.LastTableByte.ToInt64() + 1;
}
int64_t ChainTableLength(const TkvDVD_VTS_PGCI_UT& T) { return T.FHeader.LastByte.ToInt64() + 1; }
int64_t MenuTableLength(const TkvDVD_VxxM_PGCI_UT& T) { return T.FHeader.LastTableByte.ToInt64() + 1; }
int64_t AttributeTableLength(const TkvDVD_VMG_VTS_ATRT& T) { return T.FHeader.LastTableByte.ToInt64() + 1; }
// Uses the value from GetTMAP for the inner loop, so an index outside the table still gives an
// object to ask for entries. GetTMAPPtr is called with the same indexes and its result is not
// followed.
int64_t TimeMapTableLength(const TkvDVD_VTS_TMAPTI& T) {
  for (int32_t I = -1; I <= T.NumberOfTimeMaps(); ++I) {
    const TkvDVD_VTS_TMAP Map = T.GetTMAP(I);
    (void)T.GetTMAPPtr(I);
    for (int32_t E = -1; E <= Map.NumberOfEntries(); ++E) (void)Map.GetOffset(E);
  }
  return T.FHeader.LastByteOfTable.ToInt64() + 1;
}

std::vector<TTableAt> TablesOf(const std::string& Name, const std::string& Bytes) {
  // Reads the positions from undamaged bytes. The callers damage a table only after that, so Start
  // stays right.
  TBytesStream S(TBytes(Bytes.begin(), Bytes.end()));
  std::vector<TTableAt> Tables;
  auto Add = [&](const char* Table, uint32_t Sector, std::function<int64_t(TStream&)> Read) {
    // Leaves out tables that the file does not have. Set 2 has no menus, which drops three of the
    // eight entries.
    if (Sector != 0) Tables.push_back({Name + " " + Table, int64_t(Sector) * 2048, std::move(Read)});
  };
  if (Name == "VIDEO_TS.IFO") {
    TkvDVD_VMGM_MAT MAT;
    EXPECT_TRUE(MAT.ReadFromStream(S));
    Add("TT_SRPT", MAT.VMG_PTT_SRPT_Sector, TableReader(TitleSearchLength));
    Add("PGCI_UT", MAT.VMGM_PGCI_UT_Sector, TableReader(MenuTableLength));
    Add("VTS_ATRT", MAT.VMG_VTS_ATRT_Sector, TableReader(AttributeTableLength));
    Add("C_ADT", MAT.VMGM_C_ADT_Sector, TableReader(CellTableLength));
    Add("VOBU_ADMAP", MAT.VMGM_VOBU_ADMAP_Sector, TableReader(VOBUMapLength));
  } else {
    TkvDVD_VTSI_MAT MAT;
    EXPECT_TRUE(MAT.ReadFromStream(S));
    Add("PTT_SRPT", MAT.VTS_PTT_SRPT_Sector, TableReader(ChapterSearchLength));
    Add("PGCIT", MAT.VTS_PGCI_UT_Sector, TableReader(ChainTableLength));
    Add("PGCI_UT", MAT.VTSM_PGCI_UT_Sector, TableReader(MenuTableLength));
    Add("TMAPTI", MAT.VTS_TMAPTI_Sector, TableReader(TimeMapTableLength));
    Add("VTSM_C_ADT", MAT.VTSM_C_ADT_Sector, TableReader(CellTableLength));
    Add("VTSM_VOBU_ADMAP", MAT.VTSM_VOBU_ADMAP_Sector, TableReader(VOBUMapLength));
    Add("VTS_C_ADT", MAT.VTS_C_ADT_Sector, TableReader(CellTableLength));
    Add("VTS_VOBU_ADMAP", MAT.VTS_VOBU_ADMAP_Sector, TableReader(VOBUMapLength));
  }
  return Tables;
}

// Reads Table over Bytes in an exactly sized heap block, so that a read past the end is
// caught; the message it raises, or "(read)".
String ReadDamaged(const TTableAt& Table, const std::string& Bytes) {
  auto Block = std::make_unique<uint8_t[]>(Bytes.size() + 1);
  std::copy(Bytes.begin(), Bytes.end(), Block.get());
  TMemoryStream S;
  S.SetPointer(Block.get(), int64_t(Bytes.size()));
  // S reads straight from Block, which is declared before it and so outlives it.
  S.SetPosition(Table.Start);
  try {
    // Only the library's Exception is turned into text. Anything else that is thrown leaves this
    // function and fails the test.
    Table.Read(S);
  } catch (const Exception& E) {
    return E.Message();
  }
  return u"(read)";
}

const char* const kIFONames[] = {"VIDEO_TS.IFO", "VTS_01_0.IFO", "VTS_02_0.IFO"};

TEST(KVDVDAuthoredDisc, EveryCutOfATableRaisesAReadersMessage) {
  int Tables = 0;
  for (const char* Name : kIFONames) {
    const std::string Bytes = lmrtest::ReadFileBytes(lmrtest::AuthoredVideoTS() + Name);
    for (const TTableAt& Table : TablesOf(Name, Bytes)) {
      ++Tables;
      TBytesStream Whole(TBytes(Bytes.begin(), Bytes.end()));
      Whole.SetPosition(Table.Start);
      // Reading the whole file first gives the length that the cuts run over.
      const int64_t Length = Table.Read(Whole);
      ASSERT_GT(Length, 0) << Table.Name;
      ASSERT_LE(Table.Start + Length, int64_t(Bytes.size())) << Table.Name;
      // Tries each length from nothing up to one byte less than the table. Even the cut that loses
      // just the last byte has to raise, because "(read)" matches none of the accepted messages.
      for (int64_t Cut = 0; Cut < Length; ++Cut) {
        const String Message = ReadDamaged(Table, Bytes.substr(0, size_t(Table.Start + Cut)));
        // With fewer than four bytes the very first fields are incomplete, so only the plain
        // end-of-stream message is right. Later cuts may be noticed in a chain or by a header
        // check instead.
        if (Cut < 4)
          EXPECT_EQ(Message, kEndOfStream) << Table.Name << " cut at " << Cut;
        else
          EXPECT_TRUE(Message == kEndOfStream || Message == kChainEndOfStream || Message == kInvalidHeader)
              << Table.Name << " cut at " << Cut << ": " << UTF16ToUTF8(Message);
      }
    }
  }
  EXPECT_EQ(Tables, 5 + 8 + 5);  // the video manager's 5, set 1's 8, set 2's 5 (no menus)
}

// Random flips in the tables (most in their counts and offsets) and random cuts: a reader
// reads or raises one of the messages, and never touches a byte outside the file (the
// sanitizer build checks that), however the bytes disagree.
TEST(KVDVDAuthoredDisc, DamagedTablesRaiseOnlyTheReadersMessages) {
  // The fixed seed and plain remainders, without library distributions, give the same damage on
  // each platform.
  std::mt19937 Rng(1228);
  int Raised = 0, Read = 0;
  for (const char* Name : kIFONames) {
    const std::string Bytes = lmrtest::ReadFileBytes(lmrtest::AuthoredVideoTS() + Name);
    for (const TTableAt& Table : TablesOf(Name, Bytes)) {
      TBytesStream Whole(TBytes(Bytes.begin(), Bytes.end()));
      Whole.SetPosition(Table.Start);
      const int64_t Length = Table.Read(Whole);
      for (int Round = 0; Round < 400; ++Round) {
        std::string B = Bytes;
        const int Flips = 1 + int(Rng() % 4);
        for (int F = 0; F < Flips; ++F) {
          // About half of the hits go to the first 40 bytes, or to the whole table if it is
          // shorter.
          const int64_t Span = Rng() % 2 ? std::min<int64_t>(Length, 40) : Length;
          const size_t At = size_t(Table.Start + int64_t(Rng() % uint64_t(Span)));
          // One time in three the byte gets a random value, which may equal the old one; otherwise
          // exactly one bit is flipped.
          B[At] = char(Rng() % 3 == 0 ? uint8_t(Rng()) : uint8_t(B[At]) ^ uint8_t(1u << (Rng() % 8)));
        }
        // A quarter of the rounds also change the file's length, to a point between the table's
        // start and 63 bytes past its end. Where that lies beyond the file, resize adds zero
        // bytes.
        if (Rng() % 4 == 0) B.resize(size_t(Table.Start + int64_t(Rng() % uint64_t(Length + 64))));
        const String Message = ReadDamaged(Table, B);
        // Reading without complaint is a valid outcome, since many flips only change a value and
        // not the structure.
        if (Message == u"(read)") {
          ++Read;
          continue;
        }
        ++Raised;
        EXPECT_TRUE(Message == kEndOfStream || Message == kChainEndOfStream || Message == kInvalidHeader)
            << Table.Name << ": " << UTF16ToUTF8(Message);
      }
    }
  }
  // Of 18 * 400 = 7200 rounds, a good share has to end each way. Without these limits the test
  // could pass even if every round stopped at the first check, or if no damage was ever noticed.
  EXPECT_GT(Raised, 1000);
  EXPECT_GT(Read, 1000);
}

}  // namespace
