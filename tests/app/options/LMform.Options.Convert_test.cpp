// Older options files carried into freshly built global themes: the defaults of an empty
// file, fonts, sizes, shadows and outlines at a 1080-line output, the scripture reference,
// the fold-back and copyright bands, the alerts, the message speed table, bad input, and a
// real profile conversion seeding every settings database through the registered filler.
#include "LMform.Options.FMX.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "KV.FileUtils.h"
#include "KV.PropertySet.h"
#include "LM.ConvertProfile.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsThemes.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

// Shared ground for the conversion tests. A test writes an old INI file into its own temporary
// folder, builds a new theme, calls At1080 where pixel sizes matter, runs
// CopyOldLumorasceneOptions and reads the result back through E and Style. No theme is kept in the
// fixture, so one conversion cannot colour the next.
class OldOptionsConversion : public ::testing::Test {
 protected:
  // The slash is added here because the helpers and tests build paths by plain concatenation, as
  // in Dir + Name.
  void SetUp() override { Dir = UTF8ToUTF16(lmrtest::MakeTempDir("oldoptions")) + u"/"; }

  // An old INI file with Text (sections and keys) written as Name.
  String Ini(const String& Name, const std::u16string& Text) {
    // The full path is returned so that the call can stand directly as an argument of the
    // conversion. Calls with the same Name in one test share one path, so a later text takes the
    // place of the earlier one.
    const String File = Dir + Name;
    SaveTextFile(Text, File);
    return File;
  }
  // The main output placed on a custom 1920 x 1080 rectangle, so sizes scale by 1080.
  static void At1080(TkvPresentation& T) {
    // Has to run before the conversion: pixel weights are stored as fractions of the output
    // height, so a 3 px outline becomes 3 / 1080 only if the height is already in the theme.
    T.SetGlobalStylePropertyValue(u"C", u"Live_Output_Monitor", u"Monitor_Number", dtInt, -1);
    T.SetGlobalStylePropertyValue(u"C", u"Live_Output_Monitor", u"Width", dtInt, 1920);
    T.SetGlobalStylePropertyValue(u"C", u"Live_Output_Monitor", u"Height", dtInt, 1080);
  }
  // Null when the slide or the element is missing. Tests that keep the pointer for several checks
  // assert it first, so a missing element ends the test with a message.
  static TkvSlideElement* E(TkvPresentation& T, const String& Slide, const String& UID) {
    TkvSlide* S = T.FindSlideByUID(Slide);
    return S ? S->FindElementByUID(UID) : nullptr;
  }
  // StyleNo selects the section through TextStyleKey: the tests use 101 and 102 on the song text,
  // 201 to 203 on the scripture text, 400 on the next-slide band and 500 on the nursery alert.
  static Variant Style(TkvSlideElement* El, int32_t StyleNo, const String& Key) {
    return El->GetStylePropertyValue(TextStyleKey(StyleNo), Key);
  }
  // Turns a theme into text so that two themes can be compared with one string check. It walks
  // slides and elements in list order, so a changed order shows as a difference too. Just the
  // elements' own style properties are covered; values kept on the theme itself need a check of
  // their own.
  static std::string Dump(TkvPresentation& T) {
    std::string Out;
    for (int32_t S = 0; S < T.SlideList()->Count(); ++S) {
      TkvSlide* Slide = T.Slides(S);
      for (int32_t I = 0; I < Slide->ElementCount(); ++I) {
        TStringList L;
        Slide->Elements(I)->StyleProperties()->WriteToStringList(L, 0);
        Out += UTF16ToUTF8(Slide->Elements(I)->UID()) + "\n";
        // Revision stamps count process-wide and differ between any two themes.
        for (int32_t J = 0; J < L.Count(); ++J)
          if (L.Strings(J).find(u"$revision$") == String::npos) Out += UTF16ToUTF8(L.Strings(J)) + "\n";
      }
    }
    return Out;
  }

  String Dir;
};

// An empty file: "Tahoma", white, bold, shadow and outline; song, scripture and label 0.112
// of the output height, reference 0.092; at 1080 lines the outline is 3 px and the shadow
// 7 + 2 px.
TEST_F(OldOptionsConversion, AnEmptyFileGivesTheOlderDefaults) {
  TlmLiveGlobalTheme T(nullptr);
  At1080(T);
  // The empty last argument means that no computer settings file is given; the margin test covers
  // that input.
  ASSERT_TRUE(TForm_Options::CopyOldLumorasceneOptions(&T, octLive, Ini(u"empty.ini", u""), String()));
  TkvSlideElement* Song = E(T, u"SONG", u"CONTENT_SONG");
  TkvSlideElement* Scripture = E(T, u"SCRIPTURE", u"CONTENT_SCRIPTURE");
  ASSERT_TRUE(Song && Scripture);
  // Style 202 is the scripture reference, one size step of 0.02 below the others: 0.112 - 0.02 =
  // 0.092.
  const struct {
    TkvSlideElement* El;
    int32_t Style;
    double Size;
  } Cases[] = {{Song, 101, 0.112},
               {Song, 102, 0.112},
               {Scripture, 201, 0.112},
               {Scripture, 202, 0.092},
               {Scripture, 203, 0.112}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Style);
    EXPECT_EQ(Style(C.El, C.Style, u"Font_Name").AsString(), u"Tahoma");
    EXPECT_EQ(Style(C.El, C.Style, u"Font_Color").AsInteger(), 0xFFFFFF);
    EXPECT_TRUE(Style(C.El, C.Style, u"Font_Bold").AsBoolean());
    EXPECT_FALSE(Style(C.El, C.Style, u"Font_Italic").AsBoolean());
    EXPECT_TRUE(Style(C.El, C.Style, u"Shadow_Enabled").AsBoolean());
    EXPECT_TRUE(Style(C.El, C.Style, u"Outline_Enabled").AsBoolean());
    EXPECT_NEAR(Style(C.El, C.Style, u"Font_Size").AsDouble(), C.Size, 1e-6);
  }
  // One pixel is 1 / 1080, about 0.0009, so a tolerance of 1e-7 still tells neighbouring pixel
  // counts apart. The shadow is 7 + 2 = 9 px, about 0.00833.
  EXPECT_NEAR(Style(Song, 101, u"Outline_Size").AsDouble(), 3.0 / 1080, 1e-7);
  EXPECT_NEAR(Style(Song, 101, u"Shadow_Offset").AsDouble(), 9.0 / 1080, 1e-7);
  // Verse labels hidden, no reference indent, copyright shown in a band of 2 × 0.03.
  EXPECT_TRUE(Style(Song, 102, u"Hidden").AsBoolean());
  EXPECT_NEAR(Style(Scripture, 202, u"Left_Margin").AsDouble(), 0, 1e-9);
  TkvSlideElement* Copyright = E(T, u"SONG", u"COPYRIGHT");
  ASSERT_TRUE(Copyright);
  EXPECT_FALSE(Copyright->Hidden());
  // The band ends at the bottom edge: 1 - 2 × 0.03 = 0.94. The song text must stop at that same
  // line, or the two would overlap.
  EXPECT_NEAR(Copyright->Dims().Top, 0.94, 1e-5);
  EXPECT_NEAR(Copyright->Dims().Height, 0.06, 1e-5);
  EXPECT_NEAR(Song->Dims().Top + Song->Dims().Height, 0.94, 1e-5);
}

// Values read from the file, one table: each row one old file and what a key of the theme
// then holds.
TEST_F(OldOptionsConversion, StoredValuesReachTheirNewPlaces) {
  // Check gets the converted theme, so a row can look at elements and at global values alike.
  struct TRow {
    const char* Name;
    std::u16string Text;
    std::function<void(TkvPresentation&)> Check;
  };
  const TRow Rows[] = {
      {"bold and italic both found",
       u"[Fonts]\r\nDefault Font Style=Bold Italic\r\nScripture Font Style=bold italic\r\n",
       [](TkvPresentation& T) {
         TkvSlideElement* Song = E(T, u"SONG", u"CONTENT_SONG");
         EXPECT_TRUE(Style(Song, 101, u"Font_Bold").AsBoolean());
         EXPECT_TRUE(Style(Song, 101, u"Font_Italic").AsBoolean());
         TkvSlideElement* Scripture = E(T, u"SCRIPTURE", u"CONTENT_SCRIPTURE");
         // The lower-case words match neither style, and since the key is present the bold default
         // does not apply either. With the key absent the text would be bold, as the empty file
         // shows.
         EXPECT_FALSE(Style(Scripture, 201, u"Font_Bold").AsBoolean()) << "the words are matched with case";
         EXPECT_FALSE(Style(Scripture, 201, u"Font_Italic").AsBoolean());
       }},
      {"reference alignment 5 becomes 1", u"[Fonts]\r\nReference Vertical Alignment=5\r\n",
       [](TkvPresentation& T) {
         EXPECT_EQ(T.GetGlobalStylePropertyValue(u"P", u"Scripture_Attributes", u"Reference_Location").AsInteger(), 1);
       }},
      {"reference alignment 0 stays 0", u"[Fonts]\r\nReference Vertical Alignment=0\r\n",
       [](TkvPresentation& T) {
         EXPECT_EQ(T.GetGlobalStylePropertyValue(u"P", u"Scripture_Attributes", u"Reference_Location").AsInteger(), 0);
       }},
      {"sizes, label and reference steps",
       u"[Options]\r\nFont Size Limit=20\r\nScripture Font Size Limit=10\r\nSong Label Size=2\r\nReference "
       u"Size=1\r\n",
       [](TkvPresentation& T) {
         // A size limit counts in steps of 0.008 of the height: 20 × 0.008 = 0.16. The label adds
         // its own steps of 0.02, so label size 2 gives 0.16 + 2 × 0.02 = 0.2.
         EXPECT_NEAR(Style(E(T, u"SONG", u"CONTENT_SONG"), 101, u"Font_Size").AsDouble(), 0.16, 1e-6);
         EXPECT_NEAR(Style(E(T, u"SONG", u"CONTENT_SONG"), 102, u"Font_Size").AsDouble(), 0.2, 1e-6);
         // The scripture has its own limit: 10 × 0.008 = 0.08, and reference size 1 adds 0.02 to
         // give 0.1.
         EXPECT_NEAR(Style(E(T, u"SCRIPTURE", u"CONTENT_SCRIPTURE"), 201, u"Font_Size").AsDouble(), 0.08, 1e-6);
         EXPECT_NEAR(Style(E(T, u"SCRIPTURE", u"CONTENT_SCRIPTURE"), 202, u"Font_Size").AsDouble(), 0.1, 1e-6);
       }},
      {"switches, licence, labels and indent",
       u"[Options]\r\nDisplay Copyright=0\r\nLicense Info=CCLI 123\r\nShow Verse Labels=1\r\nReference "
       u"Indent=1\r\nCapitalize Proper=0\r\nProper Words=Lord,God\r\n",
       [](TkvPresentation& T) {
         TkvSlideElement* Copyright = E(T, u"SONG", u"COPYRIGHT");
         EXPECT_TRUE(Copyright->Hidden());
         EXPECT_EQ(Copyright->GetStylePropertyValue(u"Song_Copyright_Attributes", u"License_Info").AsString(),
                   u"CCLI 123");
         EXPECT_FALSE(Style(E(T, u"SONG", u"CONTENT_SONG"), 102, u"Hidden").AsBoolean());
         TkvSlideElement* Scripture = E(T, u"SCRIPTURE", u"CONTENT_SCRIPTURE");
         // The indent switch sets both sides, so the reference is narrowed evenly by 0.06 on the
         // left and on the right.
         EXPECT_NEAR(Style(Scripture, 202, u"Left_Margin").AsDouble(), 0.06, 1e-9);
         EXPECT_NEAR(Style(Scripture, 202, u"Right_Margin").AsDouble(), 0.06, 1e-9);
         // One old switch reaches several elements, here the song text and the presentation title,
         // while the word list is stored once as a global value.
         EXPECT_FALSE(
             E(T, u"SONG", u"CONTENT_SONG")->GetStylePropertyValue(u"Text_Format", u"Capitalize_Proper").AsBoolean());
         EXPECT_FALSE(
             E(T, u"PRESENTATION", u"TITLE")->GetStylePropertyValue(u"Text_Format", u"Capitalize_Proper").AsBoolean());
         EXPECT_EQ(T.GetGlobalStylePropertyValue(u"P", u"Text_Attributes", u"Proper_Words").AsString(), u"Lord,God");
       }},
      {"bad numbers give the defaults",
       u"[Options]\r\nFont Size Limit=big\r\nDisplay Copyright=yes\r\n[Fonts]\r\nDefault Font Color=white\r\n",
       [](TkvPresentation& T) {
         TkvSlideElement* Song = E(T, u"SONG", u"CONTENT_SONG");
         EXPECT_NEAR(Style(Song, 101, u"Font_Size").AsDouble(), 0.112, 1e-6);
         EXPECT_EQ(Style(Song, 101, u"Font_Color").AsInteger(), 0xFFFFFF);
         EXPECT_FALSE(E(T, u"SONG", u"COPYRIGHT")->Hidden());
       }},
  };
  int32_t N = 0;
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.Name);
    // A new theme for each row, because values copied by an earlier row would otherwise remain and
    // hide a key that was not read.
    TlmLiveGlobalTheme T(nullptr);
    At1080(T);
    ASSERT_TRUE(
        TForm_Options::CopyOldLumorasceneOptions(&T, octLive, Ini(u"row" + IntToStr(N++) + u".ini", R.Text), String()));
    R.Check(T);
  }
}

// Margins come from the old computer settings file only when it exists.
TEST_F(OldOptionsConversion, MarginsOnlyWithTheComputerSettingsFile) {
  const String Options = Ini(u"opts.ini", u"");
  const String Computer = Ini(u"computer.ini", u"[Output]\r\nText Left Margin %=5\r\nText Top Margin %=7\r\n");
  TlmLiveGlobalTheme Without(nullptr);
  // Read before the conversion, since it is the built value that must survive. The check after it
  // allows no tolerance beyond rounding, as nothing should have been written.
  const double Before =
      E(Without, u"SONG", u"CONTENT_SONG")->GetStylePropertyValue(u"Text_Margins", u"Left").AsDouble();
  // A path is given but no such file was written, which is a different case from the empty path
  // used elsewhere.
  ASSERT_TRUE(TForm_Options::CopyOldLumorasceneOptions(&Without, octLive, Options, Dir + u"missing.ini"));
  EXPECT_DOUBLE_EQ(E(Without, u"SONG", u"CONTENT_SONG")->GetStylePropertyValue(u"Text_Margins", u"Left").AsDouble(),
                   Before);
  TlmLiveGlobalTheme With(nullptr);
  ASSERT_TRUE(TForm_Options::CopyOldLumorasceneOptions(&With, octLive, Options, Computer));
  TkvSlideElement* Song = E(With, u"SONG", u"CONTENT_SONG");
  // The old values are percentages and the new ones fractions: 5 becomes 0.05 and 7 becomes 0.07.
  // No output size is needed for them, so At1080 is not called.
  EXPECT_NEAR(Song->GetStylePropertyValue(u"Text_Margins", u"Left").AsDouble(), 0.05, 1e-9);
  EXPECT_NEAR(Song->GetStylePropertyValue(u"Text_Margins", u"Top").AsDouble(), 0.07, 1e-9);
  EXPECT_NEAR(E(With, u"SCRIPTURE", u"CONTENT_SCRIPTURE")->GetStylePropertyValue(u"Text_Margins", u"Left").AsDouble(),
              0.05, 1e-9);
}

// The fold-back theme: the first-line band at the bottom (8 % high, black), the content above
// it, the clock's switches, and the sections with the "FoldBack " prefix.
TEST_F(OldOptionsConversion, FoldBackBandsAndClock) {
  TlmFoldBackGlobalTheme T(nullptr);
  At1080(T);
  // The same key stands in both sections with different values so that the source can be told: 10
  // gives 10 × 0.008 = 0.08, while 30 from the main section would give 0.24 at that rate.
  const String File = Ini(u"fb.ini",
                          u"[FoldBack Options]\r\nFont Size Limit=10\r\n[FoldBack Clock]\r\nEnabled=0\r\nLocation=3\r\n"
                          u"[Options]\r\nFont Size Limit=30\r\n");
  ASSERT_TRUE(TForm_Options::CopyOldLumorasceneOptions(&T, octFoldBack, File, String()));
  TkvSlideElement* Next = E(T, u"MASTER", u"NEXT_SLIDE");
  TkvSlideElement* Content = E(T, u"MASTER", u"CONTENT");
  TkvSlideElement* Clock = E(T, u"MASTER", u"FOLDBACK_CLOCK");
  ASSERT_TRUE(Next && Content && Clock);
  // The file has no height for the first line, so the default of 8 % applies: 1 - 0.08 = 0.92,
  // which is also where the content must end.
  EXPECT_NEAR(Next->Dims().Top, 0.92, 1e-5);
  EXPECT_NEAR(Next->Dims().Height, 0.08, 1e-5);
  EXPECT_NEAR(Content->Dims().Top + Content->Dims().Height, 0.92, 1e-5);
  EXPECT_NEAR(Style(Next, 400, u"Font_Size").AsDouble(), 0.08, 1e-6);
  // Enabled=0 in the clock section hides the clock alone. The band stays visible, and the clock's
  // location is still carried over for when it is shown again.
  EXPECT_TRUE(Clock->Hidden());
  EXPECT_FALSE(Next->Hidden());
  EXPECT_EQ(T.GetGlobalStylePropertyValue(u"P", u"FoldBack_Attributes", u"Clock_Location").AsInteger(), 3);
  EXPECT_NEAR(Style(E(T, u"SONG", u"CONTENT_SONG"), 101, u"Font_Size").AsDouble(), 0.08, 1e-6)
      << "read from the fold-back section, not the main one";
}

// The alerts: the nursery's place and delay, the message's scroll speed by the old speed
// (table), and the fold-back message theme left as built.
TEST_F(OldOptionsConversion, AlertsAndTheMessageSpeedTable) {
  {
    TlmNurseryGlobalTheme T(nullptr);
    ASSERT_TRUE(TForm_Options::CopyOldLumorasceneOptions(
        &T, octLiveNursery, Ini(u"n.ini", u"[NurseryAlert]\r\nLocation=2\r\nDelay=30\r\nEnabled=0\r\n"), String()));
    EXPECT_EQ(T.GetGlobalStylePropertyValue(u"P", u"Nursery_Attributes", u"Location").AsInteger(), 2);
    // The delay is multiplied by 1000 on the way: 30 becomes 30000.
    EXPECT_EQ(T.GetGlobalStylePropertyValue(u"P", u"Nursery_Attributes", u"Delay").AsInteger(), 30000);
    TkvSlideElement* Alert = E(T, u"MASTER", u"NURSERY_ALERT");
    ASSERT_TRUE(Alert);
    EXPECT_TRUE(Alert->Hidden());
    EXPECT_NEAR(Style(Alert, 500, u"Font_Size").AsDouble(), 0.1, 1e-6);
  }
  // A higher old speed gives a lower scroll value, in uneven steps of 4 or 5, so the pairs are
  // written out instead of calculated. Values outside 0 to 10, here 12 and -1, fall back to 69,
  // the value of speed 4.
  const struct {
    int32_t Old;
    int32_t Scroll;
  } Speeds[] = {{0, 86}, {1, 81}, {2, 77}, {3, 73},  {4, 69},  {5, 64}, {6, 60},
                {7, 56}, {8, 51}, {9, 47}, {10, 43}, {12, 69}, {-1, 69}};
  for (const auto& S : Speeds) {
    SCOPED_TRACE(S.Old);
    TlmMessageGlobalTheme T(nullptr);
    const String File = Ini(u"m.ini", u"[MessageAlert]\r\nSpeed=" + IntToStr(S.Old) + u"\r\n");
    ASSERT_TRUE(TForm_Options::CopyOldLumorasceneOptions(&T, octLiveMessage, File, String()));
    EXPECT_EQ(T.MessageScrollSpeed(), S.Scroll);
  }
  TlmMessageGlobalTheme Built(nullptr);
  TlmMessageGlobalTheme T(nullptr);
  // The theme class is the one used for the live message; the convert type alone makes the
  // difference. Speed=0 would give 86 under octLiveMessage, so a wrongly applied file would show.
  // The answer is still true although nothing is copied.
  ASSERT_TRUE(TForm_Options::CopyOldLumorasceneOptions(
      &T, octFoldBackMessage, Ini(u"fm.ini", u"[MessageAlert]\r\nSpeed=0\r\nEnabled=0\r\n"), String()));
  EXPECT_EQ(Dump(T), Dump(Built));
  EXPECT_EQ(T.MessageScrollSpeed(), Built.MessageScrollSpeed());
}

// Truncated and scrambled old files (cut at every byte, then bytes flipped) still convert:
// every theme kind answers true and holds finite sizes.
TEST_F(OldOptionsConversion, TruncatedAndScrambledFilesConvert) {
  // Besides plain values the text holds a lone byte 0xA9, which is not valid UTF-8, negative and
  // oversized numbers, and a speed too large for 32 bits. The space after \xA9 ends the escape; a
  // hex digit there would be read as part of it.
  const std::string Full =
      "[Options]\r\nFont Size Limit=18\r\nCopyright Height=9\r\nLicense Info=\xA9 2014\r\n[Fonts]\r\nDefault "
      "Font=DejaVu Sans\r\nDefault Shadow Weight=4\r\nDefault Outline Weight=-9\r\n[FoldBack Options]\r\nFirst "
      "Line Height=200\r\n[FoldBack Clock]\r\nHeight %=-5\r\n[MessageAlert]\r\nSpeed=99999999999\r\n";
  const TkvOptionsConvertType Types[] = {octLive, octFoldBack, octLiveNursery, octLiveMessage, octFoldBackMessage};
  const String File = Dir + u"fuzz.ini";
  // A fixed seed gives the same damaged files on each run, so a failure can be repeated. It
  // carries on from one cut to the next, which puts the damage in different places.
  uint32_t Seed = 12345;
  // The lengths tried are 0, 7, 14 and so on, beginning with an empty file.
  for (size_t Cut = 0; Cut <= Full.size(); Cut += 7) {
    std::string Bytes = Full.substr(0, Cut);
    for (char& C : Bytes) {
      Seed = Seed * 1103515245u + 12345u;
      // About one byte in 23 is replaced. The choice and the new byte come from the upper bits,
      // because the low bits of such a generator repeat after a short period.
      if ((Seed >> 16) % 23 == 0) C = char(Seed >> 24);
    }
    {
      // Written as raw bytes so that broken encoding reaches the converter unchanged. The block
      // closes the stream before the conversion opens the file.
      std::unique_ptr<TFileStream> F(new TFileStream(File, fmCreate));
      if (!Bytes.empty()) F->WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
    }
    for (TkvOptionsConvertType Type : Types) {
      SCOPED_TRACE(testing::Message() << "cut " << Cut << " type " << int(Type));
      std::unique_ptr<TkvPresentation> T;
      switch (Type) {
        case octLive: T = std::make_unique<TlmLiveGlobalTheme>(nullptr); break;
        case octFoldBack: T = std::make_unique<TlmFoldBackGlobalTheme>(nullptr); break;
        case octLiveNursery: T = std::make_unique<TlmNurseryGlobalTheme>(nullptr); break;
        // Both message types use this theme class.
        default: T = std::make_unique<TlmMessageGlobalTheme>(nullptr); break;
      }
      At1080(*T);
      ASSERT_TRUE(TForm_Options::CopyOldLumorasceneOptions(T.get(), Type, File, String()));
      if (Type == octLive) {
        // The offset is a pixel count divided by the output height, so a bad number would surface
        // here as infinite or not a number. For the other types the answer alone is checked.
        const double Size = Style(E(*T, u"SONG", u"CONTENT_SONG"), 101, u"Shadow_Offset").AsDouble();
        EXPECT_TRUE(std::isfinite(Size));
      }
    }
  }
}

// A real conversion of a profile that has only an older options file: each theme database
// is built from the file by its index's convert type.
TEST_F(OldOptionsConversion, AProfileConversionSeedsEachDatabase) {
  InitPresentationsFile();
  InitPresentationsLoader();
  // Must come before Convert, which builds the databases through the registered filler.
  RegisterOldOptionsConversion();
  // The filler is registered process-wide. A destructor takes it away even when an ASSERT leaves
  // the test early, and being declared before C it runs after the converter is gone.
  struct TUnregister {
    ~TUnregister() { TlmConvertProfile::RegisterOldOptionsFiller(nullptr); }
  } Unregister;
  auto C = std::make_unique<TlmConvertProfile>(nullptr, nullptr);
  const String Options = Dir + u"profile/Options/";
  // Creates the options folder together with its Data subfolder; the temporary and archive folders
  // are only named.
  ForceDirectories(Options + u"Data");
  C->SetOptionsPath(Options);
  C->SetDataPath(Options + u"Data");
  C->SetTempPath(Options + u"$conversion_temp");
  C->SetArchivePath(Options + u"Archive");
  C->SetOldDataOptionsFile(Ini(u"Options.ini",
                               u"[Options]\r\nLicense Info=L-1\r\n[FoldBack Options]\r\nFirst Line Height=10\r\n"
                               u"[NurseryAlert]\r\nDelay=5\r\n[MessageAlert]\r\nSpeed=0\r\n"));
  ASSERT_EQ(C->ConvertType(), ctConvertOldData);
  ASSERT_TRUE(C->Convert(ctConvertOldData)) << UTF16ToUTF8(C->ErrorResult());
  // Loads the database that the converter lists at Index from the data folder. The caller owns the
  // result, and the assertion below catches a null before any value is read.
  auto Read = [&](int32_t Index) {
    return std::unique_ptr<TkvPresentation>(TkvPresentationsLoader::DBFileToPresentation(
        GetFileMgr(), C->DataPath() + C->Items(Index), nullptr, nullptr, nullptr, String(), String(), 0, false));
  };
  // The indexes are the converter's own item order, and that order decides which convert type
  // fills which database. Reordering the items would mix up these names.
  auto Live = Read(0), Message = Read(1), Nursery = Read(2), FoldBack = Read(3), FoldBackMessage = Read(4);
  ASSERT_TRUE(Live && Message && Nursery && FoldBack && FoldBackMessage);
  EXPECT_EQ(
      E(*Live, u"SONG", u"COPYRIGHT")->GetStylePropertyValue(u"Song_Copyright_Attributes", u"License_Info").AsString(),
      u"L-1");
  // Speed 0 maps to 86, as in the table of the alerts test; the nursery's 5 becomes 5000, and a
  // first line of 10 % starts at 1 - 0.1 = 0.9.
  EXPECT_EQ(Message->MessageScrollSpeed(), 86);
  EXPECT_EQ(Nursery->GetGlobalStylePropertyValue(u"P", u"Nursery_Attributes", u"Delay").AsInteger(), 5000);
  EXPECT_NEAR(E(*FoldBack, u"MASTER", u"NEXT_SLIDE")->Dims().Top, 0.9, 1e-5);
  // The file's Speed=0 must not reach the fold-back message, so it is compared with a newly built
  // theme.
  EXPECT_EQ(FoldBackMessage->MessageScrollSpeed(), TlmMessageGlobalTheme(nullptr).MessageScrollSpeed());
}

}  // namespace
