// The options window's carrying over of an older version's options files into a converted
// profile's global themes.
#include "LMform.Options.FMX.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "FMX.Forms.h"
#include "KV.DataSet.h"
#include "KV.Monitors.h"
#include "KV.NewTekNDISend.h"
#include "LM.ConvertProfile.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsDefaults.h"
#include "LM.PresentationsLoaderOps.h"
#include "System.IOUtils.h"
#include "System.IniFiles.h"
#include "System.Math.h"
#include "System.SysUtils.h"
#include "System.Variants.h"

namespace {

constexpr TColor cBlack = 0x000000;

// An old INI file; an unreadable one reads as empty, so every key gives its default.
std::unique_ptr<TMemIniFile> OpenOldIni(const String& FileName) {
  if (!FileName.empty()) {
    try {
      return std::make_unique<TMemIniFile>(FileName);
    } catch (const Exception&) {
      // Unreadable: the defaults apply.
    }
  }
  // An empty name loads no file. The result is therefore never null, and callers read from it
  // without a test.
  return std::make_unique<TMemIniFile>(String());
}

// The older version's switches: a number, non-zero meaning true; anything else the default.
bool ReadOldBool(const TMemIniFile& Ini, const String& Section, const String& Key, bool Default) {
  return Ini.ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

// An empty value, or one that does not convert, gives Default. VarInt and VarDouble keep the same
// rule, so a damaged setting cannot stop the conversion.
bool VarBool(const Variant& V, bool Default) {
  try {
    return VarIsEmpty(V) ? Default : V.AsBoolean();
  } catch (const Exception&) {
    return Default;
  }
}

int32_t VarInt(const Variant& V, int32_t Default) {
  try {
    return VarIsEmpty(V) ? Default : V.AsInteger();
  } catch (const Exception&) {
    return Default;
  }
}

double VarDouble(const Variant& V, double Default) {
  try {
    const double D = VarIsEmpty(V) ? Default : V.AsDouble();
    // Infinity and NaN count as missing too, which keeps them out of the sizes computed later.
    return std::isfinite(D) ? D : Default;
  } catch (const Exception&) {
    return Default;
  }
}

// The height in pixels of the main output as the program's settings (read through Theme)
// place it: the NDI format's, else the stored custom rectangle's, else the output display's
// physical height. 0 when there is no display to ask.
double ConvertOutputHeight(TkvPresentation* Theme) {
  // NDI is asked first, so its format decides even when a custom rectangle is also stored.
  if (VarBool(Theme->GetGlobalStylePropertyValue(u"C", u"Computer_Settings", u"NewTek_Enabled"), false)) {
    const int32_t Format = VarInt(Theme->GetGlobalStylePropertyValue(u"C", u"Computer_Settings", u"NewTek_Format"), 2);
    // The format's picture placed at the desktop's origin: its height is the format's.
    return double(TkvNewTekNDISend::FormatToSettings(Format).yres);
  }
  const int32_t Monitor =
      VarInt(Theme->GetGlobalStylePropertyValue(u"C", u"Live_Output_Monitor", u"Monitor_Number"), 0);
  // Monitor -1 stands for the custom rectangle. If its width or height is 0 it is ignored and the
  // display lookup below decides.
  if (Monitor == -1) {
    const double W = VarDouble(Theme->GetGlobalStylePropertyValue(u"C", u"Live_Output_Monitor", u"Width"), 0);
    const double H = VarDouble(Theme->GetGlobalStylePropertyValue(u"C", u"Live_Output_Monitor", u"Height"), 0);
    if (W != 0 && H != 0) return std::fabs(H);
  }
  TScreen* Scr = Screen();
  if (!Scr || Scr->DisplayCount() == 0) return 0;
  int32_t Index = TkvMonitors::OutputMonitorToIndex(Monitor);
  // A display that is no longer there is replaced by the first one.
  if (Index < 0 || Index >= Scr->DisplayCount()) Index = 0;
  const TDisplay D = Scr->Displays(Index);
  // The bounds are in logical units, so the scale turns them into pixels: 720 at scale 1.5 gives
  // 1080. A scale of 0 or less counts as 1.
  return double(D.Bounds.Height()) * double(D.Scale > 0 ? D.Scale : 1);
}

// Turns the old speed step into the new scroll speed, which falls as the step rises. Step 5 gives
// A = 6000, then 5000 / 14000 * 100 = 35.7, rounded to 36, so 64. Step 0 gives 86 and step 10
// gives 43; a step outside 0 to 10 uses 5400 and gives 69.
int32_t MessageSpeedToScrollSpeed(int32_t Speed) {
  const double A = Speed >= 0 && Speed <= 10 ? 3000.0 + 600.0 * Speed : 5400.0;
  return int32_t(100 - Round((A - 1000.0) / 14000.0 * 100.0));
}

// Carries the settings of one theme over from the old files. The constructor opens the files and
// works out the output height and section names; Run then writes to the theme, by the alert path
// or the output path. The object serves a single call and does not own the theme.
class TOldOptionsConversion {
 public:
  TOldOptionsConversion(TkvPresentation* Theme, TkvOptionsConvertType ConvertType, const String& OldOptionsFile,
                        const String& OldComputerSettingsFile)
      : FTheme(Theme), FType(ConvertType) {
    // When this is 0, shadow offsets and outline sizes are left as the theme has them.
    FHeight = ConvertOutputHeight(Theme);
    FOpts = OpenOldIni(OldOptionsFile);
    // FComp stays null without the file, and ConvertTextStyle then leaves the text margins alone.
    // FOpts is set in any case, so missing options turn into defaults that are written.
    if (!OldComputerSettingsFile.empty() && FileExists(OldComputerSettingsFile))
      FComp = OpenOldIni(OldComputerSettingsFile);
    // The fold-back output has its own sections, "FoldBack Options" and "FoldBack Fonts"; the
    // other types, the fold-back message included, get "Options" and "Fonts".
    const String Prefix = ConvertType == octFoldBack ? u"FoldBack " : u"";
    FO = Prefix + u"Options";
    FF = Prefix + u"Fonts";
    FM = ConvertType == octFoldBack ? u"FoldBack " : u"Output";
  }

  void Run() {
    switch (FType) {
      case octLiveNursery:
      case octLiveMessage:
      case octFoldBackMessage: ConvertAlertOptions(); return;
      case octLive:
      case octFoldBack: ConvertOutput(); return;
    }
  }

 private:
  // Null when the slide or the element is missing. The helpers below accept a null element and do
  // nothing, so a theme that lacks a part just skips its settings.
  TkvSlideElement* Element(const String& SlideUID, const String& UID) const {
    TkvSlide* S = FTheme->FindSlideByUID(SlideUID);
    return S ? S->FindElementByUID(UID) : nullptr;
  }

  static void Put(TkvSlideElement* E, const String& Section, const String& Key, TkvFieldType Type, const Variant& V) {
    if (E) E->SetStylePropertyValue(Section, Key, Type, V);
  }

  void PutGlobal(const String& Section, const String& Key, TkvFieldType Type, const Variant& V) {
    FTheme->SetGlobalStylePropertyValue(u"P", Section, Key, Type, V);
  }

  // Can only hide: with Hidden false the element keeps the state the theme gave it.
  static void Hide(TkvSlideElement* E, bool Hidden) {
    if (E && Hidden) E->SetHidden(true);
  }

  static void Background(TkvSlideElement* E, int32_t Color) {
    if (E) TkvPresentationsLoaderOps::SetElementColor(E, TColor(uint32_t(Color)), true, true);
  }

  // The style's shadow offset and outline size as fractions of the output height, from the
  // old weights in pixels at font size Z; false when the output height is unknown.
  bool ScaleShadowOutline(const String& N, double Z, double& ShadowOffset, double& OutlineSize) const {
    // Written as a negated comparison so that a NaN height is refused as well.
    if (!(FHeight > 0) || !std::isfinite(Z)) return false;
    // Example for size 0.112, height 1080 and both weights 0: F is 121 pixels and S is 2.178, so P
    // is 3 * 2.178 rounded to 7 and Q is 3 * 1 = 3. With the outline on, P grows by (3 + 1) / 2 to
    // 9. The results are 9 / 1080 and 3 / 1080.
    const double F = double(Round(Z * FHeight));
    const double S = F * 0.018;
    const int32_t ShadowWeight = FOpts->ReadInteger(FF, N + u" Shadow Weight", 0);
    const int32_t OutlineWeight = FOpts->ReadInteger(FF, N + u" Outline Weight", 0);
    int64_t P = Round((double(ShadowWeight) + 3) * S);
    // Capping S at 1 in the next line stops the outline from growing with the font once the text
    // is about 56 pixels high; the shadow has no such cap.
    int64_t Q = Round((double(OutlineWeight) + 3) * std::min(S, 1.0));
    // Both are at least one pixel, for instance when a weight of -3 makes the product 0.
    if (P < 1) P = 1;
    if (Q < 1) Q = 1;
    if (ReadOldBool(*FOpts, FF, N + u" Outline Text", true)) P += (Q + 1) / 2;
    ShadowOffset = double(P) / FHeight;
    OutlineSize = double(Q) / FHeight;
    return std::isfinite(ShadowOffset) && std::isfinite(OutlineSize);
  }

  // Copies the old font keys that begin with N into text style StyleNo of E; Z is the font size as
  // a fraction of the output height. Vertical alignment and margins belong to the element, not to
  // the style, so where an element gets several styles only one call passes those flags. For the
  // song text that is style 101, not 102.
  void ConvertTextStyle(TkvSlideElement* E, int32_t StyleNo, const String& N, double Z, bool Alignment,
                        bool VerticalAlignment, bool Margins) {
    if (!E) return;
    const String T = TextStyleKey(StyleNo);
    Put(E, T, u"Font_Name", dtStr, FOpts->ReadString(FF, N + u" Font", u"Tahoma"));
    if (std::isfinite(Z)) Put(E, T, u"Font_Size", dtNumeric, Z);
    Put(E, T, u"Font_Color", dtInt, FOpts->ReadInteger(FF, N + u" Font Color", 0xFFFFFF));
    const String Style = FOpts->ReadString(FF, N + u" Font Style", u"Bold");
    // The old style is free text searched for words: "Bold Italic" sets both flags, and a missing
    // key counts as "Bold".
    Put(E, T, u"Font_Bold", dtBoolean, Style.find(u"Bold") != String::npos);
    Put(E, T, u"Font_Italic", dtBoolean, Style.find(u"Italic") != String::npos);
    Put(E, T, u"Font_Underline", dtBoolean, ReadOldBool(*FOpts, FF, N + u" Underline", false));
    if (Alignment) Put(E, T, u"Text_Alignment", dtByte, FOpts->ReadInteger(FF, N + u" Text Alignment", 1));
    if (VerticalAlignment)
      Put(E, u"Text_Layout", u"Vertical_Alignment", dtByte, FOpts->ReadInteger(FF, N + u" Vertical Alignment", 1));
    Put(E, T, u"Shadow_Enabled", dtBoolean, ReadOldBool(*FOpts, FF, N + u" Shadow Text", true));
    Put(E, T, u"Shadow_Color", dtInt, FOpts->ReadInteger(FF, N + u" Shadow Color", 0));
    double ShadowOffset = 0, OutlineSize = 0;
    // Computed once for both values. On false neither is written, and the theme keeps its own.
    const bool Scaled = ScaleShadowOutline(N, Z, ShadowOffset, OutlineSize);
    if (Scaled) Put(E, T, u"Shadow_Offset", dtNumeric, ShadowOffset);
    Put(E, T, u"Outline_Enabled", dtBoolean, ReadOldBool(*FOpts, FF, N + u" Outline Text", true));
    Put(E, T, u"Outline_Color", dtInt, FOpts->ReadInteger(FF, N + u" Outline Color", 0));
    if (Scaled) Put(E, T, u"Outline_Size", dtNumeric, OutlineSize);
    if (Margins && FComp) {
      static const struct {
        const char16_t* Side;
        const char16_t* OldKey;
      } Sides[] = {{u"Left", u"Text Left Margin %"},
                   {u"Right", u"Text Right Margin %"},
                   {u"Top", u"Text Top Margin %"},
                   {u"Bottom", u"Text Bottom Margin %"}};
      for (const auto& Side : Sides) {
        // Old margins are whole percents, new ones fractions. The theme's present margin serves as
        // the default, so a missing key writes it back rounded to a percent: 0.034 becomes 3 and
        // then 0.03.
        const double Current = VarDouble(E->GetStylePropertyValue(u"Text_Margins", Side.Side), 0);
        const int32_t Default = int32_t(Round(Current * 100));
        Put(E, u"Text_Margins", Side.Side, dtNumeric, FComp->ReadInteger(FM, Side.OldKey, Default) / 100.0);
      }
    }
  }

  // Height of E cut so that it ends at Bottom.
  static void EndAt(TkvSlideElement* E, double Bottom) {
    if (!E) return;
    const TkvVectorRectF D = E->Dims();
    // Positions are fractions of the slide: with Top 0.05 and Bottom 0.92 the height becomes 0.87.
    E->SetPosition(D.Left, D.Top, D.Width, float(Bottom - D.Top));
  }

  // E placed as the band from Top to the bottom edge.
  static void BandFrom(TkvSlideElement* E, double Top) {
    if (!E) return;
    const TkvVectorRectF D = E->Dims();
    E->SetPosition(D.Left, float(Top), D.Width, float(1 - Top));
  }

  // Converts the main or the fold-back output. Elements that belong to the other output stay null,
  // so the calls below that name them have no effect. Sizes come first, then the text styles, then
  // the part particular to the output, which also divides the slide between the text and the band
  // at the bottom.
  void ConvertOutput() {
    const bool Live = FType == octLive;
    TkvSlideElement* Title = Live ? Element(u"PRESENTATION", u"TITLE") : nullptr;
    TkvSlideElement* SubTitle = Live ? Element(u"PRESENTATION", u"SUBTITLE") : nullptr;
    TkvSlideElement* ContentPresentation = Live ? Element(u"PRESENTATION", u"CONTENT_PRESENTATION") : nullptr;
    TkvSlideElement* Content = Live ? nullptr : Element(u"MASTER", u"CONTENT");
    TkvSlideElement* NextSlide = Live ? nullptr : Element(u"MASTER", u"NEXT_SLIDE");
    TkvSlideElement* Clock = Live ? nullptr : Element(u"MASTER", u"FOLDBACK_CLOCK");
    TkvSlideElement* Copyright = Element(u"SONG", u"COPYRIGHT");
    TkvSlideElement* ContentSong = Element(u"SONG", u"CONTENT_SONG");
    TkvSlideElement* ContentScripture = Element(u"SCRIPTURE", u"CONTENT_SCRIPTURE");

    // The song text takes the format switches in any case; the title, subtitle and presentation
    // text join only in a theme of type ptTheme. Null entries are harmless, as Put skips them.
    std::vector<TkvSlideElement*> FormatTargets{ContentSong};
    if (FTheme->PresentationType() == ptTheme) {
      FormatTargets.push_back(Title);
      FormatTargets.push_back(SubTitle);
      FormatTargets.push_back(ContentPresentation);
    }
    const struct {
      const char16_t* OldKey;
      bool Default;
      const char16_t* Key;
    } Formats[] = {{u"Default WordWrapping", true, u"Word_Wrapping"},
                   {u"Capitalize All Words", false, u"Capitalize_All"},
                   {u"Capitalize First", false, u"Capitalize_First"},
                   {u"Capitalize Proper", true, u"Capitalize_Proper"}};
    for (const auto& F : Formats) {
      const bool V = ReadOldBool(*FOpts, FO, F.OldKey, F.Default);
      for (TkvSlideElement* E : FormatTargets) Put(E, u"Text_Format", F.Key, dtBoolean, V);
    }
    // The old limit is a percent, of which 80 % is used: 14 gives 0.14 * 0.8 = 0.112 of the output
    // height.
    const double S = FOpts->ReadInteger(FO, u"Font Size Limit", 14) / 100.0 * 0.8;
    const double R = FOpts->ReadInteger(FO, u"Scripture Font Size Limit", 14) / 100.0 * 0.8;
    PutGlobal(u"Text_Attributes", u"Proper_Words", dtStr, FOpts->ReadString(FO, u"Proper Words", String()));
    // Old alignment 0 stays 0 and any other value becomes 1, the missing key's default of 2
    // included.
    PutGlobal(u"Scripture_Attributes", u"Reference_Location", dtByte,
              FOpts->ReadInteger(FF, u"Reference Vertical Alignment", 2) == 0 ? 0 : 1);
    // Label and reference sizes are steps of 0.02 from the main text. With S at 0.112, label step
    // 2 gives 0.152; with R at 0.112, the default reference step of -1 gives 0.092.
    const double LabelSize = S + FOpts->ReadInteger(FO, u"Song Label Size", 0) * 0.02;
    const double ReferenceSize = R + FOpts->ReadInteger(FO, u"Reference Size", -1) * 0.02;

    ConvertTextStyle(ContentSong, 101, u"Default", S, true, true, true);
    ConvertTextStyle(ContentSong, 102, u"Song Label", LabelSize, true, false, false);
    ConvertTextStyle(ContentScripture, 201, u"Scripture", R, true, true, true);
    ConvertTextStyle(ContentScripture, 202, u"Reference", ReferenceSize, true, false, false);
    // Style 203 reads the same "Scripture" keys as 201. The alignment and margin flags are off
    // because the call for 201 has already set what belongs to the element.
    ConvertTextStyle(ContentScripture, 203, u"Scripture", R, false, false, false);

    if (FTheme->PresentationType() == ptFoldBack) {
      // One value sets both the font size and the height of the band. The default of 8 gives 0.08,
      // so the content ends at 0.92 and the next-slide line fills 0.92 to 1.
      const double H = FOpts->ReadInteger(FO, u"First Line Height", 8) / 100.0;
      ConvertTextStyle(NextSlide, 400, u"First Line", H, true, false, false);
      Hide(NextSlide, !ReadOldBool(*FOpts, FO, u"Display First Line", true));
      EndAt(Content, 1 - H);
      BandFrom(NextSlide, 1 - H);
      Background(NextSlide, int32_t(cBlack));
      const String C = u"FoldBack Clock";
      ConvertTextStyle(Clock, 401, u"Clock", FOpts->ReadInteger(C, u"Height %", 8) / 100.0, false, false, false);
      Hide(Clock, !ReadOldBool(*FOpts, C, u"Enabled", true));
      PutGlobal(u"FoldBack_Attributes", u"Clock_Location", dtByte, FOpts->ReadInteger(C, u"Location", 1));
      Background(Clock, FOpts->ReadInteger(C, u"BackGround Color", 0x515151));
    } else {
      ConvertTextStyle(Title, 300, u"Default", S, true, true, false);
      ConvertTextStyle(SubTitle, 301, u"Default", S, true, true, false);
      ConvertTextStyle(ContentPresentation, 0, u"Default", S, true, true, false);
      const double K = FOpts->ReadInteger(FO, u"Copyright Height", 6) / 200.0;
      ConvertTextStyle(Copyright, 103, u"Copyright", K, true, false, false);
      Hide(Copyright, !ReadOldBool(*FOpts, FO, u"Display Copyright", true));
      Put(Copyright, u"Song_Copyright_Attributes", u"License_Info", dtStr,
          FOpts->ReadString(FO, u"License Info", String()));
      const double G = 2 * K;
      EndAt(ContentSong, 1 - G);
      BandFrom(Copyright, 1 - G);
    }
    // The old key says show and the new one says hidden, so the value is negated; without the key
    // the labels are hidden.
    Put(ContentSong, TextStyleKey(102), u"Hidden", dtBoolean, !ReadOldBool(*FOpts, FO, u"Show Verse Labels", false));
    // A 0 is written as well, so an indent already in the theme is removed when the old option is
    // off.
    const double Indent = ReadOldBool(*FOpts, FO, u"Reference Indent", false) ? 0.06 : 0;
    Put(ContentScripture, TextStyleKey(202), u"Left_Margin", dtNumeric, Indent);
    Put(ContentScripture, TextStyleKey(202), u"Right_Margin", dtNumeric, Indent);
  }

  void ConvertAlertOptions() {
    // A fold-back message theme is left exactly as it is.
    if (FType == octFoldBackMessage) return;
    FF = u"Fonts";
    const bool Nursery = FType == octLiveNursery;
    const String Section = Nursery ? u"NurseryAlert" : u"MessageAlert";
    TkvSlideElement* E = Element(u"MASTER", Nursery ? u"NURSERY_ALERT" : u"MESSAGE_ALERT");
    if (Nursery) {
      PutGlobal(u"Nursery_Attributes", u"Location", dtByte, FOpts->ReadInteger(Section, u"Location", 1));
      // The old delay is multiplied by 1000, in 64 bits before the cast: 60 becomes 60000.
      PutGlobal(u"Nursery_Attributes", u"Delay", dtInt, int32_t(FOpts->ReadInteger(Section, u"Delay", 60) * 1000LL));
    } else {
      PutGlobal(u"Message_Attributes", u"Location", dtByte,
                FOpts->ReadInteger(u"Fonts", u"Message Vertical Alignment", 2));
      // The default step of 5 gives a scroll speed of 64.
      FTheme->SetMessageScrollSpeed(MessageSpeedToScrollSpeed(FOpts->ReadInteger(Section, u"Speed", 5)));
    }
    Hide(E, !ReadOldBool(*FOpts, Section, u"Enabled", true));
    Background(E, FOpts->ReadInteger(Section, u"BackGround Color", 255));
    // The old height percent becomes the font size, 10 giving 0.1. With the flags off, the
    // alignment and margins of the alert stay those of the theme.
    ConvertTextStyle(E, Nursery ? 500 : 600, Nursery ? u"Nursery" : u"Message",
                     FOpts->ReadInteger(Section, u"Height %", 10) / 100.0, false, false, false);
  }

  TkvPresentation* FTheme;
  TkvOptionsConvertType FType;
  double FHeight = 0;
  std::unique_ptr<TMemIniFile> FOpts;
  std::unique_ptr<TMemIniFile> FComp;  // only when the old computer settings file exists
  // Section names in the old files: options, fonts, and the text margins in the computer settings.
  String FO, FF, FM;
};

}  // namespace

bool TForm_Options::CopyOldLumorasceneOptions(TkvPresentation* Theme, TkvOptionsConvertType ConvertType,
                                              const String& OldOptionsFile, const String& OldComputerSettingsFile) {
  // No theme means nothing to convert, which counts as success.
  if (!Theme) return true;
  TOldOptionsConversion(Theme, ConvertType, OldOptionsFile, OldComputerSettingsFile).Run();
  return true;
}

bool TForm_Options::CopyOldLumorasceneOptions(TkvPresentation* Theme, TkvOptionsConvertType ConvertType) {
  TlmFileMgr* FM = GetFileMgr();
  String OldOptions, OldComputer;
  // Without a file manager or an active profile the names stay empty. The conversion still runs
  // and writes the old version's defaults into the theme.
  if (FM) {
    if (TlmProfile* P = FM->ActiveProfile()) OldOptions = P->OldDataOptionsFile();
    OldComputer = FM->OldComputerSettingsFile();
  }
  return CopyOldLumorasceneOptions(Theme, ConvertType, OldOptions, OldComputer);
}

// Maps a position in the profile's list of themes to its conversion type, so the order of Types
// must match that list: 2 gives octLiveNursery. An index outside 0 to 4 returns false and leaves
// ConvertType untouched.
bool TForm_Options::ConvertTypeOfProfileDB(int32_t Index, TkvOptionsConvertType& ConvertType) {
  static constexpr TkvOptionsConvertType Types[] = {octLive, octLiveMessage, octLiveNursery, octFoldBack,
                                                    octFoldBackMessage};
  if (Index < 0 || Index >= int32_t(std::size(Types))) return false;
  ConvertType = Types[Index];
  return true;
}

void RegisterOldOptionsConversion() {
  // Hands the profile converter a function to call for each theme index. An index without a type
  // is passed over, so that theme stays unchanged.
  TlmConvertProfile::RegisterOldOptionsFiller(
      [](int32_t Index, TkvPresentation* Theme, const String& OldOptionsFile, const String& OldComputerSettingsFile) {
        TkvOptionsConvertType Type;
        if (TForm_Options::ConvertTypeOfProfileDB(Index, Type))
          TForm_Options::CopyOldLumorasceneOptions(Theme, Type, OldOptionsFile, OldComputerSettingsFile);
      });
}
