// The reader of older single-file schedules on files written from the layout table: the header
// checks, songs and scripture with their looks, media with embedded files, web, feed and DVD
// items, and files cut short or carrying huge counts, lengths and offsets.
#include "LM.ScheduleFileLegacy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "KV.Bitmap.h"
#include "KV.FileUtils.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsThemes.h"
#include "LM.RTFSong.h"
#include "LM.SlideElementText.h"
#include "LM.SlideElementImage.h"
#include "LM.SlideElementVideo.h"
#include "LegacyScheduleWriter.h"
#include "System.Hash.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestMediaLibrary.h"
#include "TestRoot.h"

namespace {

using namespace legacytest;
namespace fs = std::filesystem;

// Builds old schedule files in memory, writes them to a temporary folder, converts their records
// and inspects the resulting presentations and extracted media. A test appends a data block to the
// TLegacyWriter first, stores the returned offset in a TLegacyRecord and then adds the record. The
// fixture supplies the blank themes, a media library, and separate folders for the input file and
// for what is extracted from it. Later tests cut or spoil the same structures and check that the
// remaining items still convert.
String S16(const std::string& S) { return UTF8ToUTF16(S); }

class LegacyScheduleFile : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitPresentationsLoader();
    SongTheme = std::make_unique<TlmSongTheme>(nullptr);
    SongTheme->SetUID(u"BLANK");
    SongTheme->SetRevUID(u"blank-song");
    ScriptureTheme = std::make_unique<TlmScriptureTheme>(nullptr);
    ScriptureTheme->SetUID(u"BLANK");
    ScriptureTheme->SetRevUID(u"blank-scripture");
    // The themes are registered by plain pointer while the fixture keeps ownership. Both use the
    // UID BLANK, so the revision UID is what tells the song theme from the scripture theme.
    RegisterBlankThemes(SongTheme.get(), ScriptureTheme.get(), nullptr);
    Lib = std::make_unique<lmrtest::TMediaLibrary>();
    Dir = lmrtest::MakeTempDir("legacy");
    // Dest ends in a slash because the tests append names such as "media" to it directly. Dir has
    // none, and Write adds it.
    Dest = lmrtest::MakeTempDir("legacy-dest") + "/";
  }
  void TearDown() override {
    Lib.reset();
    // The registration is cleared while the themes still exist, because the fixture's members are
    // destroyed only after TearDown. Otherwise the registered pointers would outlive their themes.
    RegisterBlankThemes(nullptr, nullptr, nullptr);
  }

  std::string Write(const std::string& Name, const std::string& Bytes) {
    const std::string Path = Dir + "/" + Name;
    lmrtest::WriteFileBytes(Path, Bytes);
    return Path;
  }

  // Every record of the file converted (nil where an item gives none).
  std::vector<std::unique_ptr<TkvPresentation>> ReadAll(const std::string& Path, TlmLegacyScheduleFile& F) {
    // This has to be EXPECT: a fatal ASSERT returns without a value and does not compile in a
    // function that returns a vector. The caller owns F, so its flags can still be read after the
    // conversion.
    std::vector<std::unique_ptr<TkvPresentation>> R;
    EXPECT_TRUE(F.OpenFile(S16(Path), S16(Dest)));
    // Null results are kept in the vector, so an index in it is also the record's index in the
    // file.
    for (uint32_t I = 0; I < F.ItemCount(); ++I) R.emplace_back(F.FileItemToPresentation(I, nullptr));
    return R;
  }

  // The master slide's element UID of the presentation's own blank theme.
  static TkvSlideElement* MasterElement(TkvPresentation* P, const String& UID) {
    // The registered blank theme only supplies the two UIDs for the lookup. The element returned
    // belongs to the copy inside the presentation, where the look read from the file was applied.
    // Any missing step gives null.
    TkvPresentation* Blank = BlankThemeForPresentationType(P->PresentationType());
    if (!Blank) return nullptr;
    TkvPresentation* Theme = P->Themes()->FindPresentationByUID(Blank->UID(), Blank->RevUID());
    TkvSlide* Master = Theme ? Theme->FindSlideByUID(u"MASTER") : nullptr;
    return Master ? Master->FindElementByUID(UID) : nullptr;
  }
  static TkvShowResource* Foreground(TkvSlideElement* E) {
    return E && E->ForegroundPainter() ? E->ForegroundPainter()->Resource() : nullptr;
  }

  std::unique_ptr<TlmSongTheme> SongTheme;
  std::unique_ptr<TlmScriptureTheme> ScriptureTheme;
  std::unique_ptr<lmrtest::TMediaLibrary> Lib;
  std::string Dir, Dest;
};

// --- Header --------------------------------------------------------------------------------------

TEST_F(LegacyScheduleFile, TheHeaderDecidesValidityAndVersion) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    bool Valid, Version;
  };
  TLegacyWriter W(0);
  // The two answers are independent. A wrong signature or shifted digits make the file invalid
  // while its version still passes, and 5.5 does the reverse. The short case stops at 30 bytes,
  // inside the 34-character signature, so both answers are false.
  const std::vector<TCase> Cases = {
      {"exact", W.Bytes(), true, true},
      {"other case", W.Bytes("LUMORASCENE schedule FILE version "), true, true},
      {"other signature", W.Bytes("Lumorascene Playlist File Version "), false, true},
      {"digits differ", W.Bytes("Lumorascene Schedule File Version ", "  5 "), false, true},
      {"version 5.5", W.Bytes("Lumorascene Schedule File Version ", "   5", 5.5), true, false},
      {"short", W.Bytes().substr(0, 30), false, false},
      {"empty", std::string(), false, false},
  };
  for (const TCase& C : Cases) {
    const String Path = S16(Write("h.lms", C.Bytes));
    EXPECT_EQ(TlmLegacyScheduleFile::IsValidFile(Path), C.Valid) << C.Name;
    EXPECT_EQ(TlmLegacyScheduleFile::IsValidVersion(Path), C.Version) << C.Name;
  }
  EXPECT_FALSE(TlmLegacyScheduleFile::IsValidFile(S16(Dir + "/missing.lms")));
  TlmLegacyScheduleFile Closed;
  EXPECT_FALSE(Closed.IsValidFile());
  EXPECT_EQ(Closed.ItemCount(), 0u);
}

TEST_F(LegacyScheduleFile, AnOpenFileRefusesWritersAndIsNeverWritten) {
  TLegacyWriter W(0);
  const std::string Path = Write("locked.lms", W.Bytes());
  const std::string Before = lmrtest::ReadFileBytes(Path);
  TlmLegacyScheduleFile F;
  ASSERT_TRUE(F.OpenFile(S16(Path), S16(Dest)));
  // This open shares everything, so its refusal comes from the share mode that F holds on the
  // file.
  EXPECT_EQ(FileOpen(S16(Path), fmOpenReadWrite | fmShareDenyNone), INVALID_HANDLE_VALUE);
  const THandle Reader = FileOpen(S16(Path), fmOpenRead | fmShareDenyNone);
  EXPECT_NE(Reader, INVALID_HANDLE_VALUE) << "readers may still look";
  if (Reader != INVALID_HANDLE_VALUE) FileClose(Reader);
  // Closing comes before the comparison, so anything written on closing would show up as a
  // difference too.
  F.CloseFile();
  EXPECT_EQ(lmrtest::ReadFileBytes(Path), Before);
}

// --- Songs and scripture -------------------------------------------------------------------------

TEST_F(LegacyScheduleFile, SongsGetTheirIdsNotesBackgroundsAndTextFormat) {
  // The writer is given the number of records before anything is appended, and the offsets are
  // handed out before the records are added. The number must therefore agree with the W.Add calls
  // below.
  TLegacyWriter W(5);
  // 0: reference number, own colour background, margins and alignments.
  TLegacyRecord A;
  A.Text(fTitle, "Amazing Grace").Text(fAuthor, "John Newton").Text(fReferenceNumber, "22025");
  A.Text(fNotes, "Sing all verses").Byte(fKind, 1);
  // The double \par leaves an empty paragraph between the verses, and that is what splits these
  // words into two slides.
  A.I64(fDataPosition, W.AppendWords("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs48 Amazing grace, how "
                                      "sweet\\par the sound\\par\\par I once was lost\\par}"));
  A.Byte(fDefaultBackground, 0).Byte(fBackgroundKind, 0).I32(fBackgroundColor, 0x00336699);
  A.Byte(fTextFormat, 1).Byte(fMarginsDefault, 0).I32(fMarginLeft, 10).I32(fMarginTop, 5);
  A.I32(fMarginRight, 10).I32(fMarginBottom, 5);
  A.Byte(fFontDefault, 1).Byte(fFontColorDefault, 1).Byte(fShadowColorDefault, 1).Byte(fOutlineColorDefault, 1);
  A.Byte(fShadowOn, 2).Byte(fOutlineOn, 2).Byte(fBold, 1).Byte(fItalic, 2).Byte(fAlignment, 3);
  A.Byte(fVerticalAlignment, 3);
  W.Add(A);
  // 1: no reference number, a gradient; alignment 1.
  TLegacyRecord B;
  B.Text(fTitle, "Be Thou My Vision").Byte(fKind, 1).I64(fDataPosition, W.AppendWords("Be thou my vision"));
  B.Byte(fDefaultBackground, 0).Byte(fBackgroundKind, 1).I32(fGradientA, 0x000000FF).I32(fGradientB, 0x0000FF00);
  B.Byte(fGradientDirection, 2).Byte(fGradientStyle, 3);
  // With the font default byte at 0 the stored font name counts, and it is checked below as
  // Font_Name. Margins stay at their defaults in this record.
  B.Byte(fTextFormat, 1).Byte(fMarginsDefault, 1).Byte(fFontDefault, 0).Text(fFontName, "DejaVu Sans");
  B.Byte(fFontColorDefault, 1).Byte(fShadowColorDefault, 1).Byte(fOutlineColorDefault, 1);
  B.Byte(fShadowOn, 2).Byte(fOutlineOn, 2).Byte(fBold, 2).Byte(fItalic, 2).Byte(fAlignment, 1);
  B.Byte(fVerticalAlignment, 3);
  W.Add(B);
  // 2: background kind 2 gives none.
  TLegacyRecord C;
  C.Text(fTitle, "Kind Two").Byte(fKind, 1).I64(fDataPosition, W.AppendWords("words"));
  C.Byte(fDefaultBackground, 0).Byte(fBackgroundKind, 2);
  W.Add(C);
  // 3: byte 511 non-zero ignores the background fields.
  TLegacyRecord D;
  D.Text(fTitle, "Default Look").Byte(fKind, 1).I64(fDataPosition, W.AppendWords("words"));
  D.Byte(fDefaultBackground, 1).Byte(fBackgroundKind, 0).I32(fBackgroundColor, 0x00FF0000);
  W.Add(D);
  // 4: scripture: the title becomes the reference.
  TLegacyRecord E;
  // No title is set here. The reference is stored in the author field, and the converted item must
  // show it as its title.
  E.Text(fAuthor, "John 3:16").Byte(fKind, 2);
  E.I64(fDataPosition, W.AppendWords("{\\rtf1\\ansi\\f0 For God so loved the world\\par\\par that he gave\\par}"));
  W.Add(E);

  TlmLegacyScheduleFile F;
  auto Items = ReadAll(Write("songs.lms", W.Bytes()), F);
  ASSERT_EQ(Items.size(), 5u);
  for (size_t I = 0; I < Items.size(); ++I) ASSERT_NE(Items[I], nullptr) << I;

  TkvPresentation* Grace = Items[0].get();
  EXPECT_EQ(Grace->PresentationType(), ptSong);
  EXPECT_EQ(Grace->GlobalUID(), u"CCLI-22025");
  EXPECT_EQ(Grace->Title(), u"Amazing Grace");
  EXPECT_EQ(Grace->Notes(), u"Sing all verses");
  EXPECT_EQ(Grace->SlideCount(), 2) << "one slide per verse of the words";
  auto* Colour = Foreground(MasterElement(Grace, u"BACKGROUND"));
  ASSERT_NE(Colour, nullptr);
  EXPECT_EQ(Colour->ResourceType(), rtColor);
  TkvSlideElement* Content = MasterElement(Grace, u"CONTENT_SONG");
  ASSERT_NE(Content, nullptr);
  // The margins are percentages of the slide. Left and right of 10 give X 0.10 and width 1 - 0.10
  // - 0.10 = 0.80; top and bottom of 5 give Y 0.05 and height 0.90.
  EXPECT_NEAR(Content->X(), 0.10f, 1e-5f);
  EXPECT_NEAR(Content->Y(), 0.05f, 1e-5f);
  EXPECT_NEAR(Content->Width(), 0.80f, 1e-5f);
  EXPECT_NEAR(Content->Height(), 0.90f, 1e-5f);
  EXPECT_TRUE(Content->GetStylePropertyValue(TextStyleKey(101), u"Font_Bold").AsBoolean());
  EXPECT_TRUE(Content->GetStylePropertyValue(TextStyleKey(102), u"Font_Bold").AsBoolean());

  TkvPresentation* Vision = Items[1].get();
  const String Id = Vision->GlobalUID();
  // Without a reference number the id is the prefix PCI- and 40 lower-case hex digits, 44
  // characters in all.
  ASSERT_EQ(Id.size(), 4u + 40u);
  EXPECT_EQ(Id.substr(0, 4), u"PCI-");
  EXPECT_EQ(Id.find_first_not_of(u"0123456789abcdef", 4), String::npos);
  auto* Gradient = Foreground(MasterElement(Vision, u"BACKGROUND"));
  ASSERT_NE(Gradient, nullptr);
  EXPECT_EQ(Gradient->ResourceType(), rtGradient);
  TkvSlideElement* VisionContent = MasterElement(Vision, u"CONTENT_SONG");
  ASSERT_NE(VisionContent, nullptr);
  EXPECT_EQ(VisionContent->GetStylePropertyValue(TextStyleKey(101), u"Text_Alignment").AsInteger(), 1);
  EXPECT_EQ(VisionContent->GetStylePropertyValue(TextStyleKey(101), u"Font_Name").AsString(), u"DejaVu Sans");

  // Alignment 3 leaves the style's alignment as the blank theme has it.
  TkvSlideElement* BlankContent = MasterElement(Items[3].get(), u"CONTENT_SONG");
  ASSERT_NE(BlankContent, nullptr);
  EXPECT_EQ(Content->GetStylePropertyValue(TextStyleKey(101), u"Text_Alignment").AsInteger(),
            BlankContent->GetStylePropertyValue(TextStyleKey(101), u"Text_Alignment").AsInteger());

  for (size_t I : {size_t(2), size_t(3)}) {
    // Starting from rtNone lets a missing background element pass. What matters is that neither
    // the colour nor the gradient fields of the record were applied, whatever the blank theme
    // shows.
    TkvShowResourceType Kind = rtNone;
    if (auto* R = Foreground(MasterElement(Items[I].get(), u"BACKGROUND"))) Kind = R->ResourceType();
    EXPECT_NE(Kind, rtColor) << I;
    EXPECT_NE(Kind, rtGradient) << I;
  }

  TkvPresentation* John = Items[4].get();
  EXPECT_EQ(John->PresentationType(), ptScripture);
  EXPECT_EQ(John->Title(), u"John 3:16");
  EXPECT_TRUE(John->GlobalUID().empty());
  EXPECT_NE(MasterElement(John, u"CONTENT_SCRIPTURE"), nullptr);
  // Each slide's text carries the reference in the reference style.
  ASSERT_EQ(John->SlideCount(), 2);
  for (int32_t I = 0; I < John->SlideCount(); ++I) {
    TkvSlideElement* Words = John->Slides(I)->FindElementByUID(u"CONTENT_SCRIPTURE");
    auto* Text = Words ? dynamic_cast<TkvTextResource*>(Words->ForegroundPainter()->Resource()) : nullptr;
    ASSERT_NE(Text, nullptr) << I;
    const String RTF = Text->RTF();
    const size_t Style = RTF.find(u"\\kvlmtemplatestyle202");
    ASSERT_NE(Style, String::npos) << I << ": " << UTF16ToUTF8(RTF);
    // The search starts at the style marker, so a reference that appears only earlier in the text
    // does not count.
    EXPECT_NE(RTF.find(u"John 3:16", Style), String::npos) << I << ": " << UTF16ToUTF8(RTF);
  }
}

// --- Media ---------------------------------------------------------------------------------------

TEST_F(LegacyScheduleFile, EmbeddedMediaAreExtractedOnceByPositionWithTheirDates) {
  TLegacyWriter W(6);
  const std::string Video(300000, 'v');
  // The video is appended once and both records store this same offset. Extraction goes by
  // position, so the two items must end up sharing one file.
  const int64_t VideoAt = W.AppendEmbedded(Video);
  // The packed form holds the year since 1980 from bit 25, then month, day, hour and minute; the
  // lowest five bits hold seconds divided by two and are zero here. So 45 stands for 2025.
  const int32_t DosDate = (45 << 25) | (6 << 21) | (15 << 16) | (10 << 11) | (30 << 5);  // 2025-06-15 10:30
  for (const char* Title : {"Welcome", "Welcome again"}) {
    TLegacyRecord R;
    R.Text(fTitle, Title).Text(fFileName, "C:\\Media\\welcome.mp4").Byte(fKind, 4).Byte(fEmbedded, 1);
    R.I64(fMediaPosition, VideoAt).I64(fMediaSize, int64_t(Video.size())).I32(fMediaDate, DosDate);
    W.Add(R);
  }
  const std::string Audio(5000, 'a');
  TLegacyRecord Au;
  Au.Text(fTitle, "Prelude").Text(fFileName, "\\\\server\\music\\prelude.mp3").Byte(fKind, 8).Byte(fEmbedded, 1);
  Au.I64(fMediaPosition, W.AppendEmbedded(Audio)).I64(fMediaSize, int64_t(Audio.size()));
  W.Add(Au);
  TLegacyRecord Img;
  // An image record points at its thumbnail, and the full picture follows directly after it. The
  // two appends must stay in this order with nothing between them, and only the first offset is
  // stored.
  const int64_t ImgData = W.AppendBitmap(PngBytes(8, 8, 0xFF00FF00));
  W.AppendBitmap(PngBytes(64, 48, 0xFF2040C0));
  Img.Text(fTitle, "Sunrise").Text(fFileName, "C:\\Pictures\\sunrise.png").Byte(fKind, 7).I64(fDataPosition, ImgData);
  W.Add(Img);
  TLegacyRecord Web;
  const int64_t WebData = W.AppendBitmap(PngBytes(8, 8, 0xFF000000));
  W.AppendBitmap(PngBytes(32, 24, 0xFFFFFFFF));
  Web.Text(fTitle, "Church site").Text(fFileName, "https://example.org/").Byte(fKind, 9).Byte(fRemoveScrollBars, 1);
  Web.I64(fDataPosition, WebData);
  W.Add(Web);
  TLegacyRecord Missing;  // not embedded and nowhere on this computer: no item
  Missing.Text(fTitle, "Gone").Text(fFileName, "D:\\gone.mp4").Byte(fKind, 4);
  W.Add(Missing);

  TlmLegacyScheduleFile F;
  auto Items = ReadAll(Write("media.lms", W.Bytes()), F);
  ASSERT_EQ(Items.size(), 6u);
  for (size_t I = 0; I < 5; ++I) ASSERT_NE(Items[I], nullptr) << I;
  EXPECT_EQ(Items[5], nullptr);

  // The extracted name is the block's offset, a dot and the last part of the stored Windows path.
  // The offset keeps apart files that have the same name but different contents.
  const String Target = S16(Dest) + u"media/" + IntToStr(VideoAt) + u".welcome.mp4";
  ASSERT_TRUE(FileExists(Target));
  EXPECT_EQ(lmrtest::ReadFileBytes(UTF16ToUTF8(Target)), Video);
  EXPECT_EQ(FileAge(Target), DosDate);
  size_t Files = 0;
  // The folder also receives files from other items, so only names containing "welcome" are
  // counted, each adding 1 or 0.
  for (const auto& E : fs::directory_iterator(Dest + "media")) Files += E.path().string().find("welcome") != std::string::npos;
  EXPECT_EQ(Files, 1u) << "one file for the two items";

  // Looks at the first slide only and gives null for a missing slide, a missing element or a
  // resource of another class. The cast also serves the video and audio items.
  auto Res = [](TkvPresentation* P, const String& UID) -> TkvImageResource* {
    TkvSlideElement* E = P->SlideCount() > 0 ? P->Slides(0)->FindElementByUID(UID) : nullptr;
    return E ? dynamic_cast<TkvImageResource*>(E->ForegroundPainter()->Resource()) : nullptr;
  };
  TkvImageResource* V1 = Res(Items[0].get(), u"BACKGROUND");
  TkvImageResource* V2 = Res(Items[1].get(), u"BACKGROUND");
  ASSERT_NE(V1, nullptr);
  ASSERT_NE(V2, nullptr);
  EXPECT_EQ(V1->FileName(), Target);
  EXPECT_EQ(V1->FileHash(), V2->FileHash());
  EXPECT_EQ(V1->FileHash(), THashSHA2::GetHashStringFromFile(Target));
  EXPECT_EQ(Items[0]->Title(), u"Welcome");

  EXPECT_EQ(Items[2]->PresentationType(), ptAudio);
  TkvImageResource* A = Res(Items[2].get(), u"AUDIO");
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(lmrtest::ReadFileBytes(UTF16ToUTF8(A->FileName())), Audio);

  EXPECT_EQ(Items[3]->PresentationType(), ptImage);
  TkvImageResource* I = Res(Items[3].get(), u"BACKGROUND");
  ASSERT_NE(I, nullptr);
  ASSERT_TRUE(FileExists(I->FileName()));
  EXPECT_TRUE(EndsText(u".png", I->FileName()));
  std::unique_ptr<TkvBitmap> Picture = TkvBitmap::CreateBitmapFromFile(btSafe, I->FileName());
  ASSERT_NE(Picture, nullptr);
  EXPECT_EQ(Picture->Width(), 64) << "the picture, not the thumbnail";

  EXPECT_EQ(Items[4]->PresentationType(), ptWeb);
  EXPECT_EQ(Items[4]->Title(), u"Church site");
}

TEST_F(LegacyScheduleFile, FeedsAreLookedUpByTitleAndDiscsAreCountedNotLoaded) {
  // The device tables a feed row is read with, and a feed titled "Item 7".
  Lib->DB->ExecSQL(
      u"CREATE TABLE device_video (\"rowid\" integer PRIMARY KEY NOT NULL UNIQUE, device_uid text, "
      u"connection_id integer, device_name text, width integer, height integer, frame_rate integer, "
      u"field_dominance int8, color_space text, video_standard integer)");
  Lib->DB->ExecSQL(
      u"CREATE TABLE device_audio (\"rowid\" integer PRIMARY KEY NOT NULL UNIQUE, device_uid text, "
      u"connection_id integer, device_name text)");
  Lib->DB->ExecSQL(
      u"CREATE TABLE device_link (\"rowid\" integer PRIMARY KEY NOT NULL UNIQUE, media_id integer, "
      u"computer_id integer, device_video_id integer, device_audio_id integer)");
  // The device tables exist but stay empty, so this feed has no linked device and must still
  // convert.
  Lib->AddMedia(7, 3, u"", u"");
  TLegacyWriter W(3);
  TLegacyRecord Found, Absent, Disc;
  Found.Text(fTitle, "Item 7").Byte(fKind, 5).I64(fDataPosition, W.AppendBitmap(PngBytes(4, 4, 0xFF000000)));
  Absent.Text(fTitle, "Camera 9").Byte(fKind, 5);
  Disc.Text(fTitle, "Film").Byte(fKind, 6);
  W.Add(Found);
  W.Add(Absent);
  W.Add(Disc);
  TlmLegacyScheduleFile F;
  auto Items = ReadAll(Write("feeds.lms", W.Bytes()), F);
  ASSERT_EQ(Items.size(), 3u);
  ASSERT_NE(Items[0], nullptr);
  EXPECT_EQ(Items[0]->PresentationType(), ptFeed);
  EXPECT_EQ(Items[1], nullptr);
  EXPECT_EQ(Items[2], nullptr);
  // The skipped records are reported by flags on the file object: the feed with an unknown title
  // sets the first and the disc sets the second. Both items themselves are null.
  EXPECT_TRUE(F.FeedNotLoaded());
  EXPECT_TRUE(F.DVDNotLoaded());
}

// --- Bad input -----------------------------------------------------------------------------------

// A file with every kind of item and block.
std::string RichFile(TLegacyWriter& W) {
  // Adds four records, so the writer passed in must have been made for four.
  const std::string Png = PngBytes(16, 16, 0xFF808080);
  TLegacyRecord Song;
  Song.Text(fTitle, "Song").Byte(fKind, 1).I64(fDataPosition, W.AppendWords("la la la"));
  Song.Byte(fDefaultBackground, 0).Byte(fBackgroundKind, 3).Text(fBackgroundFile, "bg.jpg");
  // The background picture has no offset field of its own. It is found directly behind the words,
  // so it must be appended right after them.
  W.AppendBitmap(Png);
  Song.Text(fAudioFile, "x.mp3").Byte(fEmbedded, 1).I64(fAudioPosition, W.AppendEmbedded(std::string(2000, 'x')));
  W.Add(Song);
  TLegacyRecord Video;
  Video.Text(fTitle, "Video").Text(fFileName, "v.mp4").Byte(fKind, 4).Byte(fEmbedded, 1);
  Video.I64(fMediaPosition, W.AppendEmbedded(std::string(4000, 'v')));
  W.Add(Video);
  TLegacyRecord Img;
  Img.Text(fTitle, "Image").Text(fFileName, "i.png").Byte(fKind, 7).I64(fDataPosition, W.AppendBitmap(Png));
  W.AppendBitmap(Png);
  W.Add(Img);
  TLegacyRecord Ppt;
  // The slide-image block: 8 bytes, P1, 4 bytes, 48 bytes with the count at 40, the entries.
  const int64_t PptFile = W.AppendEmbedded("PK fake slides");
  const int64_t PptData = W.DataStart() + 0;
  // The block starts with 60 bytes: 8, then 4, then 48. The count of 2 lies at 8 + 4 + 40 = 52.
  std::string Block(8 + 4 + 48, '\0');
  PutLE(Block, 8 + 4 + 40, 2, 4);
  const int64_t EntriesAt = int64_t(Block.size());
  Block += std::string(32, '\0');
  // P1 is at offset 8 of the block, and entries are measured from there. After the 60 bytes and
  // two 16-byte entries the image starts at 92, so the first entry holds 84. The second entry, at
  // 76, points 2^40 bytes away.
  const int64_t ImageAt = int64_t(Block.size()) - 8;  // relative to P1
  PutLE(Block, size_t(EntriesAt), uint64_t(ImageAt), 8);
  PutLE(Block, size_t(EntriesAt + 16), uint64_t(1) << 40, 8);  // far outside
  Block += std::string(1, '\1') + LE(Png.size(), 4) + Png;
  const int64_t BlockAt = W.Append(Block);
  Ppt.Text(fTitle, "Slides").Text(fFileName, "talk.pptx").Byte(fKind, 3).I64(fMediaPosition, PptFile);
  // The reader finds the block at the data position plus the media size, so the size field holds
  // the distance from PptData to BlockAt.
  Ppt.I64(fDataPosition, PptData).I64(fMediaSize, BlockAt - PptData);
  W.Add(Ppt);
  return W.Bytes();
}

TEST_F(LegacyScheduleFile, FilesCutShortImportWhatTheyHoldWithoutCrashing) {
  TLegacyWriter W(4);
  const std::string Full = RichFile(W);
  std::vector<size_t> Cuts = W.RecordBoundaries();
  std::mt19937 Rng(132);
  for (int I = 0; I < 120; ++I) Cuts.push_back(std::uniform_int_distribution<size_t>(0, Full.size())(Rng));
  Cuts.push_back(Full.size());
  // Stays at -1 if the complete file never opens, so the final check fails instead of passing
  // unnoticed.
  int32_t FullItems = -1;
  for (size_t Cut : Cuts) {
    const std::string Path = Write("cut.lms", Full.substr(0, Cut));
    // Clears what the previous cut extracted, so the last folder listing shows only files made
    // from the complete one.
    fs::remove_all(Dest + "media");
    TlmLegacyScheduleFile F;
    int32_t Made = 0;
    if (F.OpenFile(S16(Path), S16(Dest))) {
      // The header takes 62 bytes and a record 1816. A cut at 2000 leaves 1938 bytes, so at most
      // one record may be reported. Cuts inside the header are raised to 0 by the max.
      EXPECT_LE(int64_t(F.ItemCount()) * 1816, std::max<int64_t>(0, int64_t(Cut) - 62)) << Cut;
      for (uint32_t I = 0; I < F.ItemCount(); ++I) {
        std::unique_ptr<TkvPresentation> P(F.FileItemToPresentation(I, nullptr));
        Made += P != nullptr;
      }
    }
    if (Cut == Full.size()) {
      FullItems = Made;
      // The dropped slide show leaves nothing in the media folder.
      for (const auto& E : fs::directory_iterator(Dest + "media"))
        EXPECT_EQ(E.path().filename().string().find("talk"), std::string::npos) << E.path();
    }
  }
  // The PowerPoint item needs the slide-show service; the other three convert.
  EXPECT_EQ(FullItems, 3);
}

TEST_F(LegacyScheduleFile, HugeCountsLengthsAndOffsetsEndTheirItemOnly) {
  struct TCase {
    const char* Name;
    std::function<void(TLegacyWriter&, TLegacyRecord&)> Spoil;
  };
  // Each entry changes a record that starts as a song titled "Bad". Entries that do not set fKind
  // are therefore still read as songs.
  const std::vector<TCase> Cases = {
      {"word length 4 GiB", [](TLegacyWriter& W, TLegacyRecord& R) { R.I64(fDataPosition, W.Append(LE(0xFFFFFFFFu, 4))); }},
      {"data position negative", [](TLegacyWriter&, TLegacyRecord& R) { R.I64(fDataPosition, -5); }},
      {"data position huge", [](TLegacyWriter&, TLegacyRecord& R) { R.I64(fDataPosition, std::numeric_limits<int64_t>::max()); }},
      {"embedded length huge",
       [](TLegacyWriter& W, TLegacyRecord& R) {
         R.Byte(fKind, 4).Text(fFileName, "v.mp4").Byte(fEmbedded, 1);
         R.I64(fMediaPosition, W.Append(LE(uint64_t(1) << 62, 8) + "abc"));
       }},
      {"embedded length negative",
       [](TLegacyWriter& W, TLegacyRecord& R) {
         R.Byte(fKind, 8).Text(fFileName, "a.mp3").Byte(fEmbedded, 1);
         R.I64(fMediaPosition, W.Append(LE(uint64_t(-7), 8)));
       }},
      {"embedded position past the end",
       [](TLegacyWriter&, TLegacyRecord& R) {
         R.Byte(fKind, 4).Text(fFileName, "v.mp4").Byte(fEmbedded, 1).I64(fMediaPosition, int64_t(1) << 50);
       }},
      {"picture length huge",
       [](TLegacyWriter& W, TLegacyRecord& R) {
         R.Byte(fKind, 7).Text(fFileName, "i.png");
         // The thumbnail is valid with its four bytes, so reading gets as far as the picture's
         // length, which claims almost 2 GiB with nothing behind it.
         R.I64(fDataPosition, W.Append(LE(4, 4) + "abcd" + LE(0x7FFFFFFF, 4)));
       }},
      {"slide images count huge",
       [](TLegacyWriter& W, TLegacyRecord& R) {
         std::string Block(8 + 4 + 48, '\0');
         // The block ends right after its 60 bytes. At 16 bytes an entry this count would need
         // about 32 GiB, and the product does not fit in 32 bits.
         PutLE(Block, 8 + 4 + 40, 0x7FFFFFFF, 4);
         R.Byte(fKind, 3).Text(fFileName, "t.pptx").I64(fMediaPosition, W.AppendEmbedded("ppt"));
         R.I64(fDataPosition, W.DataStart()).I64(fMediaSize, W.Append(Block) - W.DataStart());
       }},
      {"slide images past every offset",
       [](TLegacyWriter& W, TLegacyRecord& R) {
         R.Byte(fKind, 3).Text(fFileName, "t.pptx").I64(fMediaPosition, W.AppendEmbedded("ppt"));
         // Added to the data position, this size goes beyond the 64-bit signed range, so the sum
         // cannot be formed before it is checked.
         R.I64(fDataPosition, W.DataStart()).I64(fMediaSize, std::numeric_limits<int64_t>::max());
       }},
      {"texts without their zero",
       [](TLegacyWriter& W, TLegacyRecord& R) {
         // Fills the whole record, leaving no text with a closing zero and no flag at zero. The
         // lines after it restore the fields that a plain song needs.
         for (int32_t Off = 0; Off < 1816; ++Off) R.Byte(Off, 'z');
         R.Byte(fKind, 1).I64(fDataPosition, W.AppendWords("ok"));
         R.Byte(fDefaultBackground, 1).Byte(fTextFormat, 0).Byte(fEmbedded, 0);
         // Eight zero bytes at the start of the audio name make it empty, so no audio file is
         // looked for.
         R.I64(fAudioFile, 0);
       }},
  };
  for (const TCase& C : Cases) {
    TLegacyWriter W(2);
    TLegacyRecord Bad;
    Bad.Byte(fKind, 1).Text(fTitle, "Bad");
    C.Spoil(W, Bad);
    W.Add(Bad);
    TLegacyRecord Good;
    Good.Text(fTitle, "Good").Byte(fKind, 1).I64(fDataPosition, W.AppendWords("fine"));
    // The good record comes second, so it converts only if reading can carry on after the spoiled
    // one.
    W.Add(Good);
    TlmLegacyScheduleFile F;
    auto Items = ReadAll(Write("huge.lms", W.Bytes()), F);
    ASSERT_EQ(Items.size(), 2u) << C.Name;
    ASSERT_NE(Items[1], nullptr) << C.Name << ": the next item still converts";
    EXPECT_EQ(Items[1]->Title(), u"Good") << C.Name;
    if (std::string(C.Name) == "texts without their zero") {
      ASSERT_NE(Items[0], nullptr);
      // The title field ends the text after 51 characters, even though the bytes behind it are
      // also z.
      EXPECT_EQ(Items[0]->Title(), String(51, u'z'));
    }
  }
  // A count of four thousand million records in a file of two.
  TLegacyWriter W(2);
  TLegacyRecord R;
  R.Byte(fKind, 1).I64(fDataPosition, W.AppendWords("x"));
  W.Add(R);
  std::string Bytes = W.Bytes();
  // The record count is the four bytes at 56. It is limited to the whole records that fit in the
  // file: room for two was reserved, and the words behind them are far shorter than a third.
  PutLE(Bytes, 56, 0xFFFFFFFFu, 4);
  TlmLegacyScheduleFile F;
  ASSERT_TRUE(F.OpenFile(S16(Write("count.lms", Bytes)), S16(Dest)));
  EXPECT_EQ(F.ItemCount(), 2u);
  // The two bytes at 60 are the record size. Zero would make a division by it fail, so the file
  // opens with no items. F is reused without a close, so the count must come from the new file.
  PutLE(Bytes, 60, 0, 2);
  ASSERT_TRUE(F.OpenFile(S16(Write("count0.lms", Bytes)), S16(Dest)));
  EXPECT_EQ(F.ItemCount(), 0u) << "records of no bytes hold nothing";
}

TEST_F(LegacyScheduleFile, ProgressCountsTheBytesRead) {
  TLegacyWriter W(1);
  TLegacyRecord R;
  R.Text(fTitle, "Video").Text(fFileName, "v.mp4").Byte(fKind, 4).Byte(fEmbedded, 1);
  // The five bytes beyond 3 MiB make sure that a last, partly filled read is counted as well.
  R.I64(fMediaPosition, W.AppendEmbedded(std::string(3 * 1048576 + 5, 'v')));
  W.Add(R);
  TlmLegacyScheduleFile F;
  ASSERT_TRUE(F.OpenFile(S16(Write("progress.lms", W.Bytes())), S16(Dest)));
  std::vector<int64_t> Seen;
  String Status;
  int64_t Total = 0;
  F.SetOnProgress([&](TkvPresentationFile*, const String& S, int64_t T, int64_t Written) {
    Status = S;
    Total = T;
    Seen.push_back(Written);
    // Returning false lets the conversion go on, as the finished presentation below shows.
    return false;
  });
  std::unique_ptr<TkvPresentation> P(F.FileItemToPresentation(0, nullptr));
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(Status, u"Opening legacy schedule file. Please wait...");
  EXPECT_EQ(Total, F.FileSize());
  ASSERT_FALSE(Seen.empty());
  EXPECT_TRUE(std::is_sorted(Seen.begin(), Seen.end()));
  // A lower bound, because the bytes read may include more than the video itself.
  EXPECT_GE(Seen.back(), 3 * 1048576 + 5);
}

}  // namespace

namespace {

// A media folder that cannot be written drops the item that embeds a file and says so; the
// next item still converts.
TEST_F(LegacyScheduleFile, AnEmbeddedFileThatCannotBeWrittenDropsItsItemOnly) {
  TLegacyWriter W(2);
  TLegacyRecord Video, Song;
  Video.Text(fTitle, "Video").Text(fFileName, "v.mp4").Byte(fKind, 4).Byte(fEmbedded, 1);
  Video.I64(fMediaPosition, W.AppendEmbedded(std::string(1000, 'v')));
  Song.Text(fTitle, "Song").Byte(fKind, 1).I64(fDataPosition, W.AppendWords("words"));
  W.Add(Video);
  W.Add(Song);
  // A plain file with the folder's name stops the folder from being created, whatever rights the
  // user running the test has.
  lmrtest::WriteFileBytes(Dest + "media", "a file where the folder should be");
  TlmLegacyScheduleFile F;
  ASSERT_TRUE(F.OpenFile(S16(Write("unwritable.lms", W.Bytes())), S16(Dest)));
  std::unique_ptr<TkvPresentation> First(F.FileItemToPresentation(0, nullptr));
  EXPECT_EQ(First, nullptr);
  EXPECT_TRUE(F.SaveFailed());
  std::unique_ptr<TkvPresentation> Second(F.FileItemToPresentation(1, nullptr));
  ASSERT_NE(Second, nullptr);
  // The flag describes the latest conversion only, so it must be read after each item and before
  // the next one clears it.
  EXPECT_FALSE(F.SaveFailed());
}

}  // namespace
