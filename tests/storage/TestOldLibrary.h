// An older version's library for the import's tests: a profile under the test root whose
// older data folder holds "Songs.db", "SongHistory.DB" and "Backgrounds.db" written through
// pxlib, and the blank song and scripture themes the import copies.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.BitmapGradient.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsThemes.h"
#include "LM.SlideElementGradient.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestPxTable.h"
#include "TestRoot.h"

namespace lmrtest {

// The look fields of an older songs or backgrounds row.
struct TOldLook {
  // AddLook writes a negative type as a null field, while the other look fields are written as
  // values even when they are zero.
  long BKType = -1;  // none
  long BKColor = 0;
  long Variant = 0, Color1 = 0, Color2 = 0, Shading = 0;
  std::string BitmapName;
  std::string Bitmap;  // the stored picture's bytes
  long AspectRatio = 0;
};

// The defaults describe a song with no look of its own: the default flags are set, so a test
// changes only what it is about. LookedSong clears a default flag wherever it supplies its own
// value.
struct TOldSong {
  std::string Title, Author, Copyright, Administrator, Number;
  long VendorID = 0;
  std::string Words;
  long RecID = 0;
  bool DefaultBackground = true;
  bool Override = false;
  TOldLook Look;
  bool RectDefault = true;
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool FontDefault = true;
  std::string Font;
  long Bold = 2, Alignment = 3, Vertical = 3;
};

// A 32 x 32 picture of one colour (0xRRGGBB) as an uncompressed 24-bit BMP.
inline std::string Bmp24(uint32_t RGB) {
  // A BMP row must fill a multiple of four bytes. 32 pixels of 3 bytes make 96, so no row padding
  // is needed and the file is 54 + 96 * 32 = 3126 bytes. Another side length could need padding.
  constexpr int Side = 32, Row = Side * 3;
  std::string B(54 + Row * Side, '\0');
  auto Put32 = [&B](size_t At, uint32_t V) {
    for (int i = 0; i < 4; ++i) B[At + i] = static_cast<char>((V >> (8 * i)) & 0xFF);
  };
  B[0] = 'B';
  B[1] = 'M';
  Put32(2, static_cast<uint32_t>(B.size()));
  // The pixels start after the 14-byte file header and the 40-byte info header. Header fields not
  // set here stay zero, which includes the compression field and so means uncompressed.
  Put32(10, 54);
  Put32(14, 40);
  Put32(18, Side);
  Put32(22, Side);
  B[26] = 1;
  B[28] = 24;
  // BMP stores blue first: 0xC06020 becomes the bytes 20, 60, C0. All pixels are equal, so the
  // bottom-up row order of the format makes no difference.
  for (size_t At = 54; At + 2 < B.size(); At += 3) {
    B[At] = static_cast<char>(RGB & 0xFF);
    B[At + 1] = static_cast<char>((RGB >> 8) & 0xFF);
    B[At + 2] = static_cast<char>((RGB >> 16) & 0xFF);
  }
  return B;
}

// SetUpLibrary must run first, because the Write methods build their paths from the folders it
// sets. TearDownLibrary then takes back the global state while the themes still exist.
class TOldLibrary {
 public:
  static String S16(const std::string& S) { return UTF8ToUTF16(S); }

  // A failed ASSERT returns from this method only, not from the calling test, so the members may
  // be left partly set.
  void SetUpLibrary(const char* Name) {
    InitPresentationsFile();
    InitPresentationsLoader();
    InitLocalReadyStateDB();
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
    // The older tables' code page comes from the language of the locale.
    if (const char* V = std::getenv("LC_ALL")) SavedLcAll = std::string(V);
    // The previous value was copied into a string beforehand, because the pointer from getenv may
    // become invalid once the variable is set again.
    setenv("LC_ALL", "en_US.UTF-8", 1);
    SongTheme.reset(new TlmSongTheme(nullptr));
    SongTheme->SetUID(u"BLANK");
    SongTheme->SetRevUID(u"blank-song");
    ScriptureTheme.reset(new TlmScriptureTheme(nullptr));
    ScriptureTheme->SetUID(u"BLANK");
    ScriptureTheme->SetRevUID(u"blank-scripture");
    // The themes are passed as plain pointers and stay owned by this object. TearDownLibrary
    // therefore registers nulls before the members are destroyed.
    RegisterBlankThemes(SongTheme.get(), ScriptureTheme.get(), nullptr);

    FM = GetFileMgr();
    Dir = MakeTempDir(Name);
    // The profile file has to exist before either LoadByName below. Its data folder entry points
    // at the new temporary folder, which keeps each library's data apart.
    WriteFileBytes(UTF16ToUTF8(FM->ProfilesPath()) + Name + ".lmp",
                   "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + Dir + "\r\nOptions=Main\r\n");
    Profile = std::make_unique<TlmProfile>(*FM);
    ASSERT_EQ(Profile->LoadByName(S16(Name)), 0);
    // The profile converted is the active one: pictures of its themes go into its media folder.
    auto Active = std::make_unique<TlmProfile>(*FM);
    // The same profile is loaded a second time because TakeActiveProfile takes ownership of the
    // object it gets, while Profile has to stay with this object.
    ASSERT_EQ(Active->LoadByName(S16(Name)), 0);
    FM->TakeActiveProfile(std::move(Active));
    // OldDir ends in a path delimiter, so file names are appended to it directly. Dir has none and
    // needs a slash first.
    OldDir = UTF16ToUTF8(IncludeTrailingPathDelimiter(Profile->OldDataPath()));
    ForceDirectories(S16(OldDir));
    WriteFileBytes(OldDir + "version.dat", "5.0\r\n");
    PictureFile = Dir + "/pictures/teal.png";
    ForceDirectories(S16(Dir + "/pictures"));
    TBitmapSurface Pixels(64, 36);
    Pixels.Clear(0xFF008080);
    ASSERT_TRUE(TBitmapCodecManager::SaveToFile(S16(PictureFile), Pixels.Data()));
  }

  void TearDownLibrary() {
    // FM is still null if the setup stopped before fetching the file manager.
    if (FM) FM->TakeActiveProfile(nullptr);
    RegisterBlankThemes(nullptr, nullptr, nullptr);
    // An empty optional means the variable was not set before, so it is removed instead of being
    // set to an empty text.
    if (SavedLcAll)
      setenv("LC_ALL", SavedLcAll->c_str(), 1);
    else
      unsetenv("LC_ALL");
  }

  static TOldSong Song(const std::string& Title, const std::string& Number, long VendorID, const std::string& Words,
                       long RecID) {
    TOldSong S;
    S.Title = Title;
    S.Number = Number;
    S.VendorID = VendorID;
    S.Words = Words;
    S.RecID = RecID;
    return S;
  }

  // Gradient variant 3 with shading 2: red to blue swapped, mirrored, at 315 degrees.
  static TOldLook GradientLook() {
    TOldLook L;
    L.BKType = 1;
    L.Variant = 3;
    L.Shading = 2;
    L.Color1 = 0x0000FF;  // stored colours: 0x00BBGGRR
    L.Color2 = 0xFF0000;
    return L;
  }

  // A song with its own look: the gradient, a text area, a font and bold text.
  static TOldSong LookedSong() {
    // The words are RTF. Default Background, the text rectangle default and the font name default
    // are all switched off, so the row carries its own value for each of these.
    TOldSong S = Song("Looked", "777", 0, "{\\rtf1 looked\\par}", 3);
    S.DefaultBackground = false;
    S.Override = true;
    S.Look = GradientLook();
    S.RectDefault = false;
    S.Left = 10;
    S.Top = 20;
    S.Right = 30;
    S.Bottom = 5;
    S.FontDefault = false;
    S.Font = "DejaVu Serif";
    S.Bold = 1;
    S.Alignment = 2;
    return S;
  }

  // Rows are matched to fields by position, so this order must stay the same as in AddLook.
  // WriteBackgrounds also counts these field sizes to find the picture, so a changed size or order
  // moves its offset.
  static std::vector<TPxField> LookFields() {
    return {
        {"BK Type", pxfShort, 2},           {"BK Color", pxfLong, 4},           {"BK Gradient Variant", pxfShort, 2},
        {"BK Gradient Color1", pxfLong, 4}, {"BK Gradient Color2", pxfLong, 4}, {"BK Gradient Shading", pxfShort, 2},
        {"BK Bitmap Name", pxfAlpha, 200},  {"BK Bitmap", pxfBLOb, 10},         {"BK AspectRatio", pxfShort, 2}};
  }
  static void AddLook(std::vector<TPxValue>& Row, const TOldLook& L) {
    for (const TPxValue& V : {L.BKType < 0 ? PxNull() : PxL(L.BKType), PxL(L.BKColor), PxL(L.Variant), PxL(L.Color1),
                              PxL(L.Color2), PxL(L.Shading), PxS(L.BitmapName), PxS(L.Bitmap), PxL(L.AspectRatio)})
      Row.push_back(V);
  }

  // A row has 35 values: 10 for the song, 9 from AddLook and 16 for the text. A field added to one
  // of the lists needs a value at the same place in the row.
  void WriteSongs(const std::vector<TOldSong>& Songs) {
    std::vector<TPxField> F = {{"title", pxfAlpha, 40},
                               {"author", pxfAlpha, 40},
                               {"copyright", pxfAlpha, 40},
                               {"administrator", pxfAlpha, 40},
                               {"Song Number", pxfAlpha, 20},
                               {"Vendor ID", pxfLong, 4},
                               {"words", pxfMemoBLOb, 11},
                               {"RecID", pxfLong, 4},
                               {"Default Background", pxfLogical, 1},
                               {"Override Enabled", pxfLogical, 1}};
    for (const TPxField& L : LookFields()) F.push_back(L);
    for (const TPxField& T : std::vector<TPxField>{{"Text Percent Rect Default", pxfLogical, 1},
                                                   {"Text Percentage Left", pxfNumber, 8},
                                                   {"Text Percentage Top", pxfNumber, 8},
                                                   {"Text Percentage Right", pxfNumber, 8},
                                                   {"Text Percentage Bottom", pxfNumber, 8},
                                                   {"Font Name Default", pxfLogical, 1},
                                                   {"Font Name", pxfAlpha, 40},
                                                   {"Text Color Default", pxfLogical, 1},
                                                   {"Shadow Text", pxfShort, 2},
                                                   {"Outline Text", pxfShort, 2},
                                                   {"Shadow Color Default", pxfLogical, 1},
                                                   {"Outline Color Default", pxfLogical, 1},
                                                   {"Bold Text", pxfShort, 2},
                                                   {"Italic Text", pxfShort, 2},
                                                   {"Text Alignment", pxfShort, 2},
                                                   {"Vert Alignment", pxfShort, 2}})
      F.push_back(T);
    std::vector<std::vector<TPxValue>> Rows;
    for (const TOldSong& S : Songs) {
      std::vector<TPxValue> R = {PxS(S.Title),           PxS(S.Author), PxS(S.Copyright),
                                 PxS(S.Administrator),   PxS(S.Number), PxL(S.VendorID),
                                 PxS(S.Words),           PxL(S.RecID),  PxL(S.DefaultBackground ? 1 : 0),
                                 PxL(S.Override ? 1 : 0)};
      AddLook(R, S.Look);
      // The fixed values 1, 2, 2, 1, 1 after the font name fill Text Color Default, Shadow Text,
      // Outline Text, Shadow Color Default and Outline Color Default. The 2 after Bold fills
      // Italic Text.
      for (const TPxValue& V : {PxL(S.RectDefault ? 1 : 0), PxD(S.Left), PxD(S.Top), PxD(S.Right), PxD(S.Bottom),
                                PxL(S.FontDefault ? 1 : 0), PxS(S.Font), PxL(1), PxL(2), PxL(2), PxL(1), PxL(1),
                                PxL(S.Bold), PxL(2), PxL(S.Alignment), PxL(S.Vertical)})
        R.push_back(V);
      Rows.push_back(std::move(R));
    }
    WritePxTable(OldDir + "Songs.db", F, Rows, OldDir + "Songs.MB", 4);
  }

  // (SongID, Action) per row, all on one day.
  void WriteHistory(const std::vector<std::pair<long, long>>& Rows) {
    std::vector<std::vector<TPxValue>> R;
    // The day count, 45000 + 693594 = 738594, is turned into milliseconds and ten hours are added.
    // Every row gets this same time, so the date cannot tell rows apart or order them.
    const double WhenMS = (45000.0 + 693594.0) * 86400000.0 + 10 * 3600 * 1000.0;
    for (const auto& [SongID, Action] : Rows) R.push_back({PxL(SongID), PxD(WhenMS), PxL(Action)});
    WritePxTable(OldDir + "SongHistory.DB",
                 {{"SongID", pxfLong, 4}, {"Date", pxfTimestamp, 8}, {"Action", pxfShort, 2}}, R);
  }

  // Colour (vendor 42), gradient, picture in place, stored picture, type 2, missing video.
  void WriteBackgrounds() {
    std::vector<TPxField> F = {{"Vendor ID", pxfLong, 4}};
    for (const TPxField& L : LookFields()) F.push_back(L);
    // The index here is the record number in the table, and the StoreBlob call below relies on the
    // stored picture being record 3.
    std::vector<TOldLook> Looks(6);
    Looks[0].BKType = 0;
    Looks[0].BKColor = 0x00FF00;
    Looks[1] = GradientLook();
    Looks[2].BKType = 3;
    // This row names the file SetUpLibrary saved and has no picture bytes. The next row is the
    // reverse case: a Windows path from elsewhere together with the bytes of the picture.
    Looks[2].BitmapName = PictureFile;
    Looks[3].BKType = 3;
    Looks[3].BitmapName = "C:\\Old Pictures\\Sunset.bmp";
    Looks[3].Bitmap = Bmp24(0xC06020);
    Looks[4].BKType = 2;
    Looks[5].BKType = 4;
    // Nothing in this class creates this file, which is what makes the video missing.
    Looks[5].BitmapName = Dir + "/missing.mp4";
    std::vector<std::vector<TPxValue>> Rows;
    for (size_t I = 0; I < Looks.size(); ++I) {
      std::vector<TPxValue> R = {PxL(I == 0 ? 42 : 0)};
      AddLook(R, Looks[I]);
      Rows.push_back(std::move(R));
    }
    // The table must be written first, since StoreBlob reads both files back and patches them. The
    // offset passed to it adds up the fields before BK Bitmap: 4 for Vendor ID and 218 for the
    // look fields, 222 in all.
    WritePxTable(OldDir + "Backgrounds.db", F, Rows, OldDir + "Backgrounds.MB", 4);
    // pxlib leaves binary values out of the table: the picture goes in as a memo block of its own.
    StoreBlob(OldDir + "Backgrounds.db", OldDir + "Backgrounds.MB", 3, 4 + 2 + 4 + 2 + 4 + 4 + 2 + 200,
              Looks[3].Bitmap);
  }

  // Bytes as the binary value (a 10-byte descriptor) at FieldOffset of record Row of the first
  // block, kept in a single block appended to the ".MB" file.
  static void StoreBlob(const std::string& DB, const std::string& MB, int Row, int FieldOffset,
                        const std::string& Bytes) {
    std::string T = ReadFileBytes(DB), M = ReadFileBytes(MB);
    auto Put32 = [](std::string& B, size_t At, uint32_t V) {
      for (int i = 0; i < 4; ++i) B[At + i] = static_cast<char>((V >> (8 * i)) & 0xFF);
    };
    // The end of the file is rounded up to a multiple of 4096: a size of 5000 gives 8192, and 4096
    // stays 4096. The resize fills the gap with zeros.
    const size_t Pos = (M.size() + 4095) / 4096 * 4096;
    M.resize(Pos, '\0');
    std::string Block(9, '\0');
    Block[0] = 2;
    // The block length is counted in units of 4096 bytes, with the 9-byte header included. The
    // 3126-byte picture needs 3135 bytes and so one unit. Only the low byte is written, so the
    // count must stay below 256.
    Block[1] = static_cast<char>((9 + Bytes.size() + 4095) / 4096);
    Put32(Block, 3, static_cast<uint32_t>(Bytes.size()));
    Block += Bytes;
    Block.resize((Block.size() + 4095) / 4096 * 4096, '\0');
    M += Block;
    // Both sizes are 16-bit numbers with the low byte first. Without the unsigned casts, a byte of
    // 0x80 or more could turn negative and spoil the result.
    const size_t RecordSize = static_cast<unsigned char>(T[0]) | static_cast<unsigned char>(T[1]) << 8;
    const size_t HeaderSize = static_cast<unsigned char>(T[2]) | static_cast<unsigned char>(T[3]) << 8;
    // The first block starts after the table header and has 6 bytes of its own before the records.
    // Row counts from zero. Only the first block is reached, so the record must lie in it.
    const size_t At = HeaderSize + 6 + static_cast<size_t>(Row) * RecordSize + static_cast<size_t>(FieldOffset);
    // Pos is a multiple of 4096, so its low byte is zero and free to hold the index. 0xFF there
    // says that the value has a block to itself: 8192 is stored as 0x20FF.
    Put32(T, At, static_cast<uint32_t>(Pos | 0xFF));
    Put32(T, At + 4, static_cast<uint32_t>(Bytes.size()));
    T[At + 8] = 1;
    WriteFileBytes(DB, T);
    WriteFileBytes(MB, M);
  }

  // The background element of a gradient look: blue to red and back, at 315 degrees.
  static void CheckGradient(TkvSlideElement* Background) {
    ASSERT_TRUE(Background);
    ASSERT_TRUE(Background->ForegroundPainter());
    auto* G = dynamic_cast<TkvGradientResource*>(Background->ForegroundPainter()->Resource());
    ASSERT_TRUE(G);
    EXPECT_EQ(G->Angle(), 315);
    TkvGradientColors Stops, Expected;
    G->GetGradientColors(Stops);
    // The expected colours go through the same TColor conversion as a gradient built in code, so
    // the test does not depend on how they are stored. The segment ends at 0.5 because the
    // mirrored half follows; only the first segment's colours are compared.
    Expected.AddTColor(TColor(0xFF0000), TColor(0x0000FF), 0, 0.5f);
    ASSERT_EQ(Stops.Count(), 2);                                               // mirrored
    EXPECT_EQ(Stops.GetItems(0)->ColorFrom, Expected.GetItems(0)->ColorFrom);  // swapped: blue first
    EXPECT_EQ(Stops.GetItems(0)->ColorTo, Expected.GetItems(0)->ColorTo);
  }

  // Not owned here: this is the global file manager that GetFileMgr returns.
  TlmFileMgr* FM = nullptr;
  std::unique_ptr<TlmProfile> Profile;
  std::string Dir, OldDir, PictureFile;
  std::unique_ptr<TkvPresentation> SongTheme, ScriptureTheme;
  std::optional<std::string> SavedLcAll;
};

}  // namespace lmrtest
