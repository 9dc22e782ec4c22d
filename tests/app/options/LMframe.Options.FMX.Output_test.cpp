// The General page of an output on the Qt host (offscreen) over real profile themes, with
// three displays given to the page by the class library's display fake (the second one
// primary, the third at scale 2): the lists it builds, the stored choice it shows, the
// settings its controls write through the options window (a writing stand-in here), the
// custom position and its alpha item, the margins as fractions of the output, the network
// stream's format, and the disabled output. Its picture goes to
// test-output/options-window/general-page.png.
#include "LMframe.Options.FMX.h"

#include <QImage>
#include <filesystem>
#include <memory>
#include <vector>

#include "FMX.Platform.Fakes.h"
#include "FMX.Platform.h"
#include "FMX.TabControl.h"
#include "KV.Monitors.h"
#include "KV.NewTekFormat.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "LM.Presentations.h"
#include "OptionsFrameFixture.h"
#include "System.SysUtils.h"
#include "System.Variants.h"

namespace {

using lmrtest::Num;
using lmrtest::OptionsFrameQt;
using lmrtest::TWritingOptionsWindow;

class OutputPageQt : public OptionsFrameQt {
 protected:
  void SetUp() override {
    OptionsFrameQt::SetUp();
    if (HasFatalFailure()) return;
    Writer = new TWritingOptionsWindow;
    Window = Writer;
    WindowRef = Writer;
    SetActiveOptionsForm(Writer);
    // Three displays in a row, the second primary; the third is 640 x 360 at scale 2.
    SavedDisplays = TPlatformServices::Current().GetPlatformService<IFMXMultiDisplayService>();
    Displays = Ref<TFakeMultiDisplayService>(new TFakeMultiDisplayService());
    Displays->AddDisplay(TRectF(0, 0, 1920, 1080), 1);
    Displays->AddDisplay(TRectF(1920, 0, 3840, 1080), 1);
    Displays->AddDisplay(TRectF(3840, 0, 4480, 360), 2);
    Displays->Displays[0].Primary = false;
    Displays->Displays[1].Primary = true;
    const char16_t* Names[] = {u"DP-1", u"DP-2", u"HDMI-1"};
    for (size_t I = 0; I < 3; ++I) Displays->Displays[I].Name = Names[I];
    TPlatformServices::Current().RemovePlatformService<IFMXMultiDisplayService>();
    TPlatformServices::Current().AddPlatformService<IFMXMultiDisplayService>(Displays);
  }
  void TearDown() override {
    // The host's own display service back before the host goes.
    TPlatformServices::Current().RemovePlatformService<IFMXMultiDisplayService>();
    if (SavedDisplays) TPlatformServices::Current().AddPlatformService<IFMXMultiDisplayService>(SavedDisplays);
    SavedDisplays = nullptr;
    OptionsFrameQt::TearDown();
  }

  TkvPresentation* ThemeOf(TkvOptionsType Kind) {
    return Kind == fotLive ? Live.get() : Kind == fotAlt ? Alt.get() : FoldBack.get();
  }
  static String PrefixOf(TkvOptionsType Kind) {
    return Kind == fotLive ? u"Live" : Kind == fotAlt ? u"Alt" : u"FoldBack";
  }
  // Sets Key of the kind's output section in its profile theme before the page opens.
  void Store(TkvOptionsType Kind, const String& Key, TkvFieldType T, const Variant& V) {
    SetMonitor(ThemeOf(Kind), PrefixOf(Kind), Key, T, V);
  }
  // The page of Kind, enabled, on its own preview; the window path writes into it.
  TFrame_Options* Open(TkvOptionsType Kind, bool Enabled = true) {
    Store(Kind, u"Enabled", dtBoolean, Variant(Enabled));
    TFrame_Options* F = MakePage(Kind);
    Writer->Pages.push_back(F);
    ShowForm();
    EXPECT_TRUE(F->Init(MakePreview(), ThemeOf(Kind), Kind == fotFoldBack ? nullptr : Nursery.get(), Message.get()));
    return F;
  }
  static Variant Stored(TFrame_Options* F, const String& Key) {
    return F->PrevGlobalTheme()->GetGlobalStylePropertyValue(u"C", F->OutputMonitorPrefix(), Key);
  }
  // The main output's setting as another page's theme holds it.
  static Variant LiveSetting(TFrame_Options* F, const String& Key) {
    return F->PrevGlobalTheme()->GetGlobalStylePropertyValue(u"C", u"Live_Output_Monitor", Key);
  }
  static double StoredMargin(TFrame_Options* F, const String& Key) {
    return Num(F->PrevGlobalTheme()->GetGlobalStylePropertyValue(u"C", F->OptionPrefix() + u"_Screen_Margins", Key));
  }
  static std::vector<String> Items(TkvComboBox* C) {
    std::vector<String> R;
    for (int32_t I = 0; I < C->Items()->GetCount(); ++I) R.push_back(C->Items()->Get(I));
    return R;
  }
  static String Shown(TkvComboBox* C) {
    const int32_t I = C->ItemIndex();
    return I >= 0 && I < C->Items()->GetCount() ? C->Items()->Get(I) : String(u"(none)");
  }
  static TRect Position(TFrame_Options* F) {
    const int32_t L = int32_t(F->SpinEdit_CustomLeft->Value()), T = int32_t(F->SpinEdit_CustomTop->Value());
    return TRect(L, T, L + int32_t(F->SpinEdit_CustomWidth->Value()), T + int32_t(F->SpinEdit_CustomHeight->Value()));
  }
  static bool AllUndefined(std::initializer_list<TkvSpinBox*> Boxes) {
    for (TkvSpinBox* B : Boxes)
      if (!B->IsUndefined()) return false;
    return true;
  }

  // Runs the message loop until Done answers true, at most 200 rounds.
  template <typename TDone>
  bool PumpUntil(TDone Done) {
    for (int I = 0; I < 200 && !Done(); ++I) Pump();
    return Done();
  }
  // The form's picture as test-output/options-window/Name.
  void Picture(const char* Name) {
    Pump();
    const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "options-window";
    std::filesystem::create_directories(Dir);
    ASSERT_NE(Widget(), nullptr);
    const QImage Img = Widget()->grab().toImage();
    ASSERT_FALSE(Img.isNull());
    EXPECT_TRUE(Img.save(QString::fromStdString((Dir / Name).string())));
  }

  TWritingOptionsWindow* Writer = nullptr;
  Ref<TFakeMultiDisplayService> Displays;
  Ref<IFMXMultiDisplayService> SavedDisplays;
};

// The lists as built from the displays: one secondary named, the primary named, the two
// extra items last; the alpha list repeats the displays after "Disabled"; the network formats
// keep their double blanks, and picking one stores its code once the list has closed.
TEST_F(OutputPageQt, TheListsNameTheDisplaysAndTheFormats) {
  TFrame_Options* F = Open(fotLive);
  const std::vector<String> Monitors = {u"Monitor 1 (Secondary)", u"Monitor 2 (Primary)", u"Monitor 3",
                                        u"Custom Position", u"NDI Stream"};
  EXPECT_EQ(Items(F->ComboBox_SelectMonitor), Monitors);
  EXPECT_EQ(F->CustomIdx(), 3);
  EXPECT_EQ(F->NewTekIdx(), 4);
  const std::vector<String> Alpha = {u"Disabled", u"Monitor 1 (Secondary)", u"Monitor 2 (Primary)", u"Monitor 3"};
  EXPECT_EQ(Items(F->ComboBox_AlphaChannel), Alpha);

  struct TFormat {
    const char16_t* Caption;
    int32_t Code;
  };
  const TFormat Formats[] = {
      {u"NTSC 1920 x 1080 60 Hz", 7}, {u"NTSC 1920 x 1080 29 Hz", 0}, {u"NTSC 1920 x 1080 24 Hz", 1},
      {u"NTSC 1280 x 720  60 Hz", 2}, {u"NTSC  720 x 480  29 Hz", 3}, {u"PAL  1920 x 1080 50 Hz", 8},
      {u"PAL  1920 x 1080 25 Hz", 4}, {u"PAL  1280 x 720  50 Hz", 5}, {u"PAL   720 x 576  25 Hz", 6}};
  ASSERT_EQ(F->ComboBox_NewTekOutputFormat->Items()->GetCount(), 9);
  F->ComboBox_SelectMonitor->SetItemIndex(F->NewTekIdx());
  ASSERT_TRUE(F->LayoutGrid_OutputFormat->Visible());
  for (int32_t I = 8; I >= 0; --I) {
    const TFormat& C = Formats[I];
    SCOPED_TRACE(UTF16ToUTF8(C.Caption));
    EXPECT_EQ(F->ComboBox_NewTekOutputFormat->Items()->Get(I), String(C.Caption));
    const int32_t Writes = Writer->Writes;
    F->ComboBox_NewTekOutputFormat->SetItemIndex(I);
    EXPECT_EQ(Writer->Writes, Writes) << "nothing is written while the list closes";
    ASSERT_TRUE(PumpUntil([&] { return Num(Stored(F, u"NewTek_Format")) == C.Code; }));
    EXPECT_EQ(F->ComboBox_NewTekOutputFormat->ItemIndex(), I) << "the reload shows the stored code";
  }
  // The boxes' ranges as the form gives them.
  struct TRange {
    TkvSpinBox* Box;
    double Min, Max;
  };
  for (const TRange& R : {TRange{F->SpinEdit_CustomLeft, -2147483648.0, 2147483647.0},
                          {F->SpinEdit_CustomTop, -2147483648.0, 2147483647.0},
                          {F->SpinEdit_CustomWidth, 100, 15360},
                          {F->SpinEdit_CustomHeight, 100, 15360},
                          {F->SpinEdit_MarginLeft, 0, 10000},
                          {F->SpinEdit_MarginBottom, 0, 10000}}) {
    SCOPED_TRACE(UTF16ToUTF8(R.Box->Name()));
    EXPECT_EQ(R.Box->Min(), R.Min);
    EXPECT_EQ(R.Box->Max(), R.Max);
  }
  // A code outside the table shows the first item.
  F->SetGlobalStylePropertyValue(u"C", F->OutputMonitorPrefix(), u"NewTek_Format", dtByte, Variant(int32_t(42)));
  F->LoadOutputPage();
  EXPECT_EQ(F->ComboBox_NewTekOutputFormat->ItemIndex(), 0);
}

// The stored choice as the page shows it: a display's item with its bounds in device pixels,
// a custom or vanished monitor as "Custom Position" with the stored rectangle, a display that
// was the primary one followed to today's primary, and the network stream without a position.
TEST_F(OutputPageQt, TheStoredChoiceShowsAsItemAndPosition) {
  struct TCase {
    const char* Name;
    int32_t Number;
    bool Primary;
    bool NDI;
    const char16_t* Item;
    TRect Position;
  };
  const TCase Cases[] = {
      {"0 is the first display that is not primary", 0, false, false, u"Monitor 1 (Secondary)",
       TRect(0, 0, 1920, 1080)},
      {"a display at scale 2 in device pixels", 3, false, false, u"Monitor 3", TRect(7680, 0, 8960, 720)},
      {"custom", -1, false, false, u"Custom Position", TRect(10, 20, 810, 620)},
      {"a monitor that is gone", 7, false, false, u"Custom Position", TRect(10, 20, 810, 620)},
      {"stored as primary when it was first", 1, true, false, u"Monitor 2 (Primary)", TRect(1920, 0, 3840, 1080)},
      {"network stream", 2, false, true, u"NDI Stream", TRect()},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Store(fotLive, u"Monitor_Number", dtInt, Variant(C.Number));
    Store(fotLive, u"Primary", dtBoolean, Variant(C.Primary));
    Store(fotLive, u"NewTek_Enabled", dtBoolean, Variant(C.NDI));
    for (const auto& [Key, V] : {std::pair{u"Left", 10}, {u"Top", 20}, {u"Width", 800}, {u"Height", 600}})
      Store(fotLive, Key, dtInt, Variant(int32_t(V)));
    TFrame_Options* F = Open(fotLive);
    EXPECT_EQ(Shown(F->ComboBox_SelectMonitor), String(C.Item));
    EXPECT_EQ(F->LayoutGrid_AlphaChannel->Visible(), !C.NDI) << "no alpha key on a stream";
    EXPECT_EQ(F->LayoutGrid_OutputFormat->Visible(), C.NDI);
    EXPECT_EQ(F->Layout_CustomPosition->Enabled(), !C.NDI);
    if (C.NDI) {
      EXPECT_TRUE(AllUndefined({F->SpinEdit_CustomLeft, F->SpinEdit_CustomTop, F->SpinEdit_CustomWidth,
                                F->SpinEdit_CustomHeight, F->SpinEdit_MarginLeft, F->SpinEdit_MarginBottom}));
    } else {
      EXPECT_EQ(Position(F), C.Position);
      EXPECT_EQ(F->TargetWidth(), C.Position.Width()) << "the preview takes the rectangle shown";
    }
    Writer->Pages.clear();
    delete F;
  }
}

// Choosing monitors and typing positions: a display stores its number, primary flag and
// device id into every page; a typed position moves the output to "Custom Position", which
// the alpha list then offers too; choosing a display again drops a custom alpha to
// "Disabled". The stream item hides the alpha row and empties the boxes.
TEST_F(OutputPageQt, MonitorsPositionsAndTheCustomAlpha) {
  TFrame_Options* F = Open(fotLive);
  TFrame_Options* Other = Open(fotAlt);
  F->ComboBox_SelectMonitor->SetItemIndex(1);
  for (TFrame_Options* P : {F, Other}) {
    EXPECT_EQ(Num(LiveSetting(P, u"Monitor_Number")), 2);
    EXPECT_TRUE(LiveSetting(P, u"Primary").AsBoolean());
    EXPECT_EQ(VarToStr(LiveSetting(P, u"DeviceID")), TkvMonitors::DeviceIDAt(1));
  }
  EXPECT_EQ(Position(F), TRect(1920, 0, 3840, 1080));

  F->SpinEdit_CustomLeft->SetValue(50);
  EXPECT_EQ(Num(Stored(F, u"Monitor_Number")), -1);
  EXPECT_EQ(Num(Stored(F, u"Left")), 50);
  EXPECT_EQ(Num(Stored(F, u"Width")), 1920) << "the other boxes are stored as shown";
  EXPECT_EQ(Shown(F->ComboBox_SelectMonitor), u"Custom Position");
  ASSERT_EQ(F->AlphaCustomIdx(), 4);
  EXPECT_EQ(Items(F->ComboBox_AlphaChannel).back(), u"Custom Position");

  F->ComboBox_AlphaChannel->SetItemIndex(F->AlphaCustomIdx());
  EXPECT_EQ(Num(Stored(F, u"Alpha_Monitor_Number")), -1);
  EXPECT_TRUE(F->AlphaSideBySide()) << "two custom rectangles count as one place";

  F->ComboBox_SelectMonitor->SetItemIndex(2);
  EXPECT_EQ(Num(Stored(F, u"Monitor_Number")), 3);
  EXPECT_EQ(Num(Stored(F, u"Alpha_Monitor_Number")), 0);
  EXPECT_EQ(Shown(F->ComboBox_AlphaChannel), u"Disabled");
  EXPECT_EQ(F->AlphaCustomIdx(), -1);
  EXPECT_EQ(F->ComboBox_AlphaChannel->Items()->GetCount(), 4);

  F->ComboBox_AlphaChannel->SetItemIndex(3);
  EXPECT_EQ(Num(Stored(F, u"Alpha_Monitor_Number")), 3);
  EXPECT_TRUE(F->AlphaSideBySide());
  F->ComboBox_AlphaChannel->SetItemIndex(1);
  EXPECT_FALSE(F->AlphaSideBySide());

  F->ComboBox_SelectMonitor->SetItemIndex(F->NewTekIdx());
  EXPECT_TRUE(Stored(F, u"NewTek_Enabled").AsBoolean());
  EXPECT_TRUE(LiveSetting(Other, u"NewTek_Enabled").AsBoolean());
  EXPECT_FALSE(F->LayoutGrid_AlphaChannel->Visible());
  EXPECT_TRUE(AllUndefined({F->SpinEdit_CustomLeft, F->SpinEdit_CustomHeight, F->SpinEdit_MarginLeft}));
}

// The fold-back output has no alpha key: choosing its monitor leaves the alpha keys alone.
TEST_F(OutputPageQt, TheFoldBackPageWritesNoAlpha) {
  Store(fotFoldBack, u"Alpha_Monitor_Number", dtInt, Variant(int32_t(2)));
  TFrame_Options* F = Open(fotFoldBack);
  EXPECT_FALSE(F->LayoutGrid_AlphaChannel->Visible());
  F->ComboBox_SelectMonitor->SetItemIndex(F->CustomIdx());
  EXPECT_EQ(Num(Stored(F, u"Monitor_Number")), -1);
  EXPECT_EQ(Num(Stored(F, u"Alpha_Monitor_Number")), 2);
  EXPECT_EQ(F->AlphaCustomIdx(), -1);
}

// Margins are fractions of the output's width (left, right) or height (top, bottom), shown
// and typed as pixels of the monitor the output covers.
TEST_F(OutputPageQt, MarginsArePixelsOfTheOutput) {
  Live->SetGlobalStylePropertyValue(u"C", u"Live_Screen_Margins", u"Left", dtNumeric, Variant(0.1));
  Live->SetGlobalStylePropertyValue(u"C", u"Live_Screen_Margins", u"Top", dtNumeric, Variant(0.1));
  Store(fotLive, u"Monitor_Number", dtInt, Variant(int32_t(1)));
  TFrame_Options* F = Open(fotLive);
  EXPECT_EQ(F->SpinEdit_MarginLeft->Value(), 192);
  EXPECT_EQ(F->SpinEdit_MarginTop->Value(), 108);
  F->SpinEdit_MarginRight->SetValue(192);
  EXPECT_DOUBLE_EQ(StoredMargin(F, u"Right"), 0.1);
  F->SpinEdit_MarginBottom->SetValue(54);
  EXPECT_DOUBLE_EQ(StoredMargin(F, u"Bottom"), 0.05);
  // The third display is 1280 device pixels wide.
  F->ComboBox_SelectMonitor->SetItemIndex(2);
  EXPECT_EQ(F->SpinEdit_MarginLeft->Value(), 128);
  EXPECT_EQ(F->SpinEdit_MarginBottom->Value(), 36);
}

// A disabled output shows no choice and no values; its enable box writes the switch into
// every page and opens the page's controls again. The logo switch writes the preview theme.
TEST_F(OutputPageQt, TheEnableBoxAndTheLogoSwitch) {
  TFrame_Options* Main = Open(fotLive);
  TFrame_Options* F = Open(fotAlt, false);
  EXPECT_FALSE(F->CheckBox_AltOutEnabled->IsChecked());
  EXPECT_TRUE(F->CheckBox_AltOutEnabled->Enabled()) << "the page keeps its enable box usable";
  EXPECT_FALSE(F->Layout_OutputMonitorInner->Enabled());
  EXPECT_EQ(F->ComboBox_SelectMonitor->ItemIndex(), -1);
  EXPECT_EQ(F->ComboBox_AlphaChannel->ItemIndex(), -1);
  EXPECT_TRUE(AllUndefined({F->SpinEdit_CustomLeft, F->SpinEdit_CustomWidth, F->SpinEdit_MarginRight}));

  F->CheckBox_AltOutEnabled->SetIsChecked(true);
  EXPECT_TRUE(F->OutputEnabled());
  EXPECT_TRUE(Stored(F, u"Enabled").AsBoolean());
  EXPECT_TRUE(Main->PrevGlobalTheme()->GetGlobalStylePropertyValue(u"C", u"Alt_Output_Monitor", u"Enabled").AsBoolean())
      << "through the window into the other page";
  EXPECT_TRUE(F->Layout_OutputMonitorInner->Enabled());
  EXPECT_EQ(Shown(F->ComboBox_SelectMonitor), u"Monitor 1 (Secondary)");
  EXPECT_FALSE(F->SpinEdit_CustomWidth->IsUndefined());

  const bool Was = Main->CheckBox_LogoEnabled->IsChecked();
  const String Profile = VarToStr(Live->GetGlobalStylePropertyValue(u"P", u"Default_Logo_BK", u"Disabled"));
  Main->CheckBox_LogoEnabled->SetIsChecked(!Was);
  EXPECT_EQ(Main->PrevGlobalTheme()->GetGlobalStylePropertyValue(u"P", u"Default_Logo_BK", u"Disabled").AsBoolean(),
            !Was);
  EXPECT_EQ(VarToStr(Live->GetGlobalStylePropertyValue(u"P", u"Default_Logo_BK", u"Disabled")), Profile)
      << "the profile theme waits for saving";
}

// The default font's size carries over to the texts sized relative to it.
TEST_F(OutputPageQt, TheDefaultFontCarriesTheRelativeSizes) {
  TFrame_Options* F = Open(fotLive);
  F->SetElementTextStyleValue(F->PrevSongElement(), nullptr, 101, u"Font_Size", dtNumeric, Variant(0.1));
  F->SetElementTextStyleValue(F->PrevSongElement(), nullptr, 102, u"Font_Relative_Size", dtNumeric, Variant(0.5));
  F->SetElementTextStyleValue(F->PrevScriptureElement(), nullptr, 201, u"Font_Size", dtNumeric, Variant(0.08));
  F->SetElementTextStyleValue(F->PrevScriptureElement(), nullptr, 203, u"Font_Relative_Size", dtNumeric, Variant(0.25));
  F->DefaultFontChanged();
  EXPECT_DOUBLE_EQ(Num(F->PrevSongElement()->GetStylePropertyValue(u"Text_Style_102", u"Font_Size")), 0.05);
  EXPECT_DOUBLE_EQ(Num(F->PrevScriptureElement()->GetStylePropertyValue(u"Text_Style_203", u"Font_Size")), 0.02);

  Picture("general-page.png");
}

}  // namespace
