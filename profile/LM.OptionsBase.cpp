#include "LM.OptionsBase.h"

#include <cmath>
#include <memory>

#include "FMX.Controls.h"
#include "FMX.Forms.h"
#include "FMX.Graphics.h"
#include "KV.Forms.FMX.h"
#include "KV.MemIniFile.h"
#include "KV.Registry.h"
#include "KV.Types.h"
#include "KV.Utils.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.LabelInfos.h"
#include "LM.Options.h"
#include "LM.Presentation.Look.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

// The outputs whose monitor sections the computer settings hold; Main marks the main
// output.
const struct {
  const Char* Name;
  bool Main;
} kOutputs[] = {{u"Live", true}, {u"Alt", false}, {u"FoldBack", false}};

void SetDefault(TkvPropertySet& Set, const String& Section, const String& Key, TkvFieldType Type,
                const Variant& Value) {
  TlmOptionsBase::ChildOf(Set, Section)->SetPropertyValue(Key, Type, Value);
}

// A value read from an older file may be a text ("1", "True"); one that is no boolean
// counts as false.
bool ValueAsBool(TkvPropertyValue* V) {
  if (V == nullptr || V->IsNull()) return false;
  if (V->FieldType() == dtBoolean) return V->AsBoolean();
  bool B = false;
  return TryStrToBool(Trim(V->AsString()), B) && B;
}

uint8_t ValueAsByte(TkvPropertyValue* V, uint8_t Default) {
  if (V == nullptr || V->IsNull()) return Default;
  if (V->FieldType() == dtByte || V->FieldType() == dtInt || V->FieldType() == dtInt64) return V->AsByte();
  int64_t N = 0;
  if (!TryStrToInt64(Trim(V->AsString()), N) || N < 0 || N > 255) return Default;
  return static_cast<uint8_t>(N);
}

struct TDefaultLabel {
  const Char* Name;
  TAlphaColor Background;
  const Char* ShortCut;
  TAlphaColor Text;
};

const TDefaultLabel kDefaultLabels[] = {
    {u"Verse", 0xFF3366FF, u"86", 0xFFFFFFFF},        {u"Chorus", 0xFF993366, u"67", 0xFFFFFFFF},
    {u"Pre-Chorus", 0xFF993366, u"82", 0xFFFFFFFF},   {u"Bridge", 0xFF800080, u"66, 110", 0xFFFFFFFF},
    {u"Tag", 0xFF800080, u"84, 110", 0xFFFFFFFF},     {u"End", 0xFF000080, u"69, 110", 0xFFFFFFFF},
    {u"Ending", 0xFF800000, u"69, 110", 0xFFFFFFFF},  {u"Intro", 0xFF339966, u"73", 0xFFFFFFFF},
    {u"Introduction", 0xFF339966, u"73", 0xFFFFFFFF}, {u"misc", 0xFF3366FF, u"77", 0xFFFFFFFF},
    {u"slide", 0xFF3366FF, u"", 0xFFFFFFFF},          {u"Interlude", 0xFF3366FF, u"", 0xFFFFFFFF},
    {u"Vamp", 0xFF3366FF, u"", 0xFFFFFFFF},           {u"<scripture>", 0xFF8C0000, u"83", 0xFFFFFFFF},
    {u"<other>", 0xFF3366FF, u"", 0xFFFFFFFF},        {u"<empty>", 0, u"", 0xFF000000},
};

std::unique_ptr<TStringList> SplitLabelLine(const String& Line) {
  auto List = std::make_unique<TStringList>();
  List->SetDelimiter(u',');
  List->SetStrictDelimiter(true);
  List->SetDelimitedText(Line);
  return List;
}

bool TryColor(const String& Text, bool GDI, TAlphaColor& Color) {
  int64_t N = 0;
  if (!TryStrToInt64(Trim(Text), N)) return false;
  const uint32_t U = static_cast<uint32_t>(N);
  Color = GDI ? GDIColorToAlphaColor(U) : U;
  return true;
}

void LoadLabelsFromIni(TkvMemIniFile& Ini, const TkvPropertySet* U, TlmLabelInfos& Labels) {
  const int32_t Version = Ini.ReadInteger(u"Versions", u"Label", 1);
  const bool GDI = Version == 1;
  if (Ini.SectionExists(u"Label_Info")) {
    auto Keys = std::make_unique<TStringList>();
    Ini.ReadSection(u"Label_Info", *Keys);
    for (int32_t I = 0; I < Keys->Count(); ++I) {
      const String Key = Keys->Strings(I);
      auto Items = SplitLabelLine(Ini.ReadString(u"Label_Info", Key, String()));
      TAlphaColor BK = 0, TX = 0;
      if (Items->Count() < 4 || !TryColor(Items->Strings(1), GDI, BK) || !TryColor(Items->Strings(2), GDI, TX))
        continue;
      const String Name = Items->Strings(0);
      const String ShortCut = Items->Strings(3);
      TAlphaColor BKDK = 0, TXDK = 0;
      auto Dark = SplitLabelLine(Ini.ReadString(u"Label_Info_Dark", Key, String()));
      if (Dark->Count() < 2) {
        BKDK = TlmLabelInfos::GetBKColorDK(BK);
        TXDK = TlmLabelInfos::GetTXColorDK(TX);
      } else if (!TryColor(Dark->Strings(0), GDI, BKDK) || !TryColor(Dark->Strings(1), GDI, TXDK)) {
        continue;
      }
      Labels.AddLabelInfo(Name, BK, TX, BKDK, TXDK, ShortCut);
    }
    return;
  }
  for (const TDefaultLabel& D : kDefaultLabels) {
    TAlphaColor BK = D.Background, TX = D.Text;
    const String BKKey = Format(u"Label_%s_Background_Color", {String(D.Name)});
    const String TXKey = Format(u"Label_%s_Text_Color", {String(D.Name)});
    if (U != nullptr && U->Contains(u"Label_Colors", BKKey) && U->Contains(u"Label_Colors", TXKey)) {
      TAlphaColor OldBK = 0, OldTX = 0;
      if (TryColor(U->Field(u"Label_Colors", BKKey)->AsString(), true, OldBK) &&
          TryColor(U->Field(u"Label_Colors", TXKey)->AsString(), true, OldTX)) {
        BK = OldBK;
        TX = OldTX;
      }
    }
    Labels.AddLabelInfo(D.Name, BK, TX, TlmLabelInfos::GetBKColorDK(BK), TlmLabelInfos::GetTXColorDK(TX), D.ShortCut);
  }
}

String JoinLabelItems(std::initializer_list<String> Items) {
  auto List = std::make_unique<TStringList>();
  List->SetDelimiter(u',');
  List->SetStrictDelimiter(true);
  for (const String& S : Items) List->Add(S);
  return List->DelimitedText();
}

}  // namespace

// ---------------------------------------------------------------------------
// Defaults
// ---------------------------------------------------------------------------

void SetDefaultComputerSettings(TkvPropertySet& C) {
  for (const Char* Key :
       {u"Use_Automatic_DVD_Codecs", u"Prevent_DVD_Spindown", u"Disable_Shrink_Filter", u"Default_Pack_Files"})
    SetDefault(C, u"Computer_Settings", Key, dtBoolean, false);
  for (const auto& Out : kOutputs) {
    const String Monitor = String(Out.Name) + u"_Output_Monitor";
    SetDefault(C, Monitor, u"Monitor_Number", dtInt, int32_t(0));
    SetDefault(C, Monitor, u"DeviceID", dtStr, String());
    SetDefault(C, Monitor, u"Left", dtInt, int32_t(0));
    SetDefault(C, Monitor, u"Top", dtInt, int32_t(0));
    SetDefault(C, Monitor, u"Width", dtInt, int32_t(1024));
    SetDefault(C, Monitor, u"Height", dtInt, int32_t(768));
    if (String(Out.Name) == u"Alt")
      TlmPresentationLook::InitDefaultOptions(*TlmOptionsBase::ChildOf(C, Monitor), false);
    const String Margins = String(Out.Name) + u"_Screen_Margins";
    for (const Char* Key : {u"Left", u"Top", u"Right", u"Bottom"}) SetDefault(C, Margins, Key, dtNumeric, 0.0);
  }
}

void AddOutputMonitorKeys(TkvPropertySet& C) {
  TkvPropertySet* CS = TlmOptionsBase::ChildOf(C, u"Computer_Settings");
  for (const auto& Out : kOutputs) {
    TkvPropertySet* M = TlmOptionsBase::ChildOf(C, String(Out.Name) + u"_Output_Monitor");
    if (!M->Contains(u"Enabled")) {
      bool Enabled = true;
      if (!Out.Main) {
        const String Key = String(Out.Name) + u"_Enabled";
        CS->SetPropertyValueIfNeeded(Key, dtBoolean, false);
        Enabled = ValueAsBool(CS->Field(Key));
      }
      M->SetPropertyValue(u"Enabled", dtBoolean, Enabled);
    }
    if (!M->Contains(u"NewTek_Enabled")) {
      const bool Value =
          Out.Main && CS->Contains(u"NewTek_Enabled") ? ValueAsBool(CS->Field(u"NewTek_Enabled")) : false;
      M->SetPropertyValue(u"NewTek_Enabled", dtBoolean, Value);
    }
    if (!M->Contains(u"NewTek_Format")) {
      const uint8_t Value =
          Out.Main && CS->Contains(u"NewTek_Format") ? ValueAsByte(CS->Field(u"NewTek_Format"), 2) : 2;
      M->SetPropertyValue(u"NewTek_Format", dtByte, Value);
    }
  }
}

void SetDefaultUserSettings(TkvPropertySet& U) {
  const Char* S = u"User_Settings";
  SetDefault(U, S, u"Scriptures_Enabled", dtBoolean, true);
  SetDefault(U, S, u"Show_Live_On_Startup", dtBoolean, true);
  SetDefault(U, S, u"Advance_Schedule_Automatically", dtBoolean, true);
  SetDefault(U, S, u"Use_Full_PowerPoint", dtBoolean, true);
  SetDefault(U, S, u"Build_Thumbnails_with_PowerPoint", dtBoolean, true);
  SetDefault(U, S, u"InterfaceMode", dtInt, int32_t(0));
  SetDefault(U, S, u"LivePreviewLocation", dtInt, int32_t(1));  // lplRight
  SetDefault(U, S, u"ContiguousScheduleEnabled", dtBoolean, false);
  SetDefault(U, S, u"ScheduleItemAutoExpandDrag", dtBoolean, true);
  SetDefault(U, S, u"ScheduleCheckPopup", dtBoolean, false);
  SetDefault(U, S, u"ScheduleCheckLyricsOnly", dtBoolean, false);
  SetDefault(U, S, u"LastBible", dtStr, String());
  SetDefault(U, S, u"LastAlertTab", dtInt, int32_t(0));
  SetDefault(U, S, u"Version", dtInt, int32_t(0));
  SetDefault(U, S, u"EditorApplyToSchedule", dtBoolean, true);
  SetDefault(U, S, u"EditorInspectorVisible", dtBoolean, false);
}

void SetDefaultHistory(TkvPropertySet& H) {
  SetDefault(H, u"paths", u"last_resource_path", dtStr, String());
  SetDefault(H, u"paths", u"last_bible_path", dtStr, String());
  SetDefault(H, u"paths", u"schedule_path", dtStr, String(u"<schedules>"));
}

void SetDefaultHotKeys(TkvPropertySet& Settings) {
  static const Char* const kKeys[][2] = {
      {u"SlideFirstKeys", u"36"},       {u"SlideLastKeys", u"35"},     {u"GoLiveNextKeys", u"34"},
      {u"GoLivePrevKeys", u"33"},       {u"BlackScreenKeys", u"C-66"}, {u"ClearScreenKeys", u"C-67"},
      {u"LogoScreenKeys", u"C-76"},     {u"JumpVerseKeys", u"86"},     {u"JumpChorusKeys", u"67"},
      {u"JumpBridgeKeys", u"66"},       {u"JumpTagKeys", u"84"},       {u"JumpSlideKeys", u"83"},
      {u"JumpEndingKeys", u"69"},       {u"JumpIntroKeys", u"73"},     {u"JumpPreChorusKeys", u"82"},
      {u"ScheduleNextKeys", u"40"},     {u"SchedulePrevKeys", u"38"},  {u"SlideNextKeys", u"78, 39, 32"},
      {u"SlidePrevKeys", u"80, 37, 8"},
  };
  for (const auto& K : kKeys) SetDefault(Settings, u"HotKeys", K[0], dtStr, String(K[1]));
  SetDefault(Settings, u"Settings", u"Allow_Schedule_Navigation_From_Selector", dtBoolean, true);
  SetDefault(Settings, u"Settings", u"Allow_Live_Navigation_From_Schedule", dtBoolean, true);
}

void SetDefaultRemoteControlSettings(TkvPropertySet& RC) {
  SetDefault(RC, u"Settings", u"Display_Name", dtStr, u"Lumorascene Remote (" + GetComputerNameStr() + u")");
  SetDefault(RC, u"Settings", u"Enabled", dtBoolean, true);
  SetDefault(RC, u"Settings", u"Active", dtBoolean, false);
}

// ---------------------------------------------------------------------------
// Song-part labels
// ---------------------------------------------------------------------------

void LoadSongPartLabels(const String& FileName, const TkvPropertySet* U, TlmLabelInfos& Labels) {
  TlmLabelInfos Fresh;
  // The global set takes what was filled also when reading stopped half-way.
  try {
    TkvMemIniFile Ini(FileName, TEncoding::UTF8());
    LoadLabelsFromIni(Ini, U, Fresh);
  } catch (...) {
    Labels.TakeList(Fresh);
    throw;
  }
  Labels.TakeList(Fresh);
}

void SaveSongPartLabels(const String& FileName, TlmLabelInfos& Labels) {
  TkvMemIniFile Ini(FileName, TEncoding::UTF8(), true);
  Ini.WriteInteger(u"Versions", u"Label", 2);
  Ini.EraseSection(u"Label_Info");
  Ini.EraseSection(u"Label_Info_Dark");
  int32_t I = 0;
  for (const auto& [Name, Info] : Labels.ToArray()) {
    const String Key = IntToStr(I++);
    Ini.WriteString(
        u"Label_Info", Key,
        JoinLabelItems({Info.LabelName, IntToStr(Info.FBKColor[0]), IntToStr(Info.FTXColor[0]), Info.ShortCut}));
    Ini.WriteString(u"Label_Info_Dark", Key, JoinLabelItems({IntToStr(Info.FBKColor[1]), IntToStr(Info.FTXColor[1])}));
  }
  Ini.UpdateFile();
}

// ---------------------------------------------------------------------------
// TlmOptionsBase
// ---------------------------------------------------------------------------

TkvPropertySet* TlmOptionsBase::ChildOf(TkvPropertySet& Set, const String& Key) {
  TkvPropertyValue* V = Set.Field(Key);
  if (V != nullptr && V->FieldType() != dtPropSet) {
    Set.Remove(Key);
    V = nullptr;
  }
  if (V == nullptr) V = Set.Field(Key, true, dtPropSet);
  return V->GetPropSet();
}

TlmOptionsBase::TlmOptionsBase(TlmFileMgr& FileMgr) : FlmFileMgr(FileMgr) {
  LoadComputerSettings();
  LoadUserSettings();
  LoadWindowSettings();
  LoadHistory();
  LoadHotKeys();
  LoadRemoteControlSettings();
}

void TlmOptionsBase::LoadComputerSettings() {
  TkvPropertySet* C = ComputerSettings();
  SetDefaultComputerSettings(*C);
  C->ReadFile(FlmFileMgr.ComputerSettingsFile());
  AddOutputMonitorKeys(*C);
}

void TlmOptionsBase::LoadUserSettings() {
  TkvPropertySet* U = UserSettings();
  SetDefaultUserSettings(*U);
  U->ReadFile(FlmFileMgr.UserSettingsFile());
  LoadSongPartLabels(FlmFileMgr.UserSettingsFile(), U, GetLabelInfos());
  TkvPropertySet* S = ChildOf(*U, u"User_Settings");
  if (S->GetPropertyValue(u"Version", int32_t(0)).AsInteger() <= 0) S->SetPropertyValue(u"Version", dtInt, int32_t(1));
  U->Remove(u"Label_Colors");
}

void TlmOptionsBase::LoadWindowSettings() { WindowSettings()->ReadFile(FlmFileMgr.WindowSettingsFile()); }

void TlmOptionsBase::LoadHistory() {
  TkvPropertySet* H = HistorySettings();
  SetDefaultHistory(*H);
  H->ReadFile(FlmFileMgr.HistoryFile());
}

void TlmOptionsBase::LoadHotKeys() {
  TkvPropertySet* K = HotKeySettings();
  SetDefaultHotKeys(*K);
  const String File = FlmFileMgr.HotKeySettingsFile();
  if (FileExists(File))
    K->ReadFile(File);
  else
    K->WriteFile(File);
}

void TlmOptionsBase::LoadRemoteControlSettings() {
  TkvPropertySet* RC = RemoteControlSettings();
  SetDefaultRemoteControlSettings(*RC);
  const String File = FlmFileMgr.RemoteControlSettingsFile();
  RC->ReadFile(File);
  if (!RC->Contains(u"Settings", u"UID")) {
    ChildOf(*RC, u"Settings")->SetPropertyValue(u"UID", dtStr, NewGUIDString());
    RC->WriteFile(File);
  }
}

void TlmOptionsBase::SaveOptions(TkvPropertySet& Options) {
  TkvPropertySet* C = ChildOf(Options, u"C");
  TkvPropertySet* U = ChildOf(Options, u"U");
  TkvPropertySet* RC = ChildOf(Options, u"RC");
  C->WriteFile(FlmFileMgr.ComputerSettingsFile());
  U->WriteFile(FlmFileMgr.UserSettingsFile());
  RC->WriteFile(FlmFileMgr.RemoteControlSettingsFile());
  SaveSongPartLabels(FlmFileMgr.UserSettingsFile(), GetLabelInfos());
  if (&Options == this) return;
  ComputerSettings()->Assign(C);
  UserSettings()->Assign(U);
  RemoteControlSettings()->Assign(RC);
}

void TlmOptionsBase::SaveProgramOptions(TkvPropertySet& Options) {
  TkvPropertySet* W = ChildOf(Options, u"W");
  W->WriteFile(FlmFileMgr.WindowSettingsFile());
  if (&Options != this) WindowSettings()->Assign(W);
}

void TlmOptionsBase::SaveRemoteControlSettings(TkvPropertySet& Options) {
  TkvPropertySet* RC = RemoteControlSettings();
  RC->WriteFile(FlmFileMgr.RemoteControlSettingsFile());
  if (&Options != this) ChildOf(Options, u"RC")->Assign(RC);
}

void TlmOptionsBase::WriteUserSettings(TkvPropertySet& Options, const String& Section) {
  TkvPropertySet* U = UserSettings();
  if (&Options != this) ChildOf(*U, Section)->Assign(ChildOf(*ChildOf(Options, u"U"), Section));
  U->WriteFileSection(FlmFileMgr.UserSettingsFile(), Section);
}

void TlmOptionsBase::WriteSchedules() {
  Schedules();
  HistorySettings()->WriteFileSection(FlmFileMgr.HistoryFile(), u"schedules");
}

String TlmOptionsBase::LoadPath(const String& PathName) {
  TkvPropertyValue* V = Paths()->Field(PathName, true, dtStr);
  const String Stored = V->IsNull() ? String() : V->AsString();
  return RelativePathToAbsolutePath(FlmFileMgr, Stored);
}

void TlmOptionsBase::SavePath(const String& PathName, const String& Path) {
  Paths()->SetPropertyValue(PathName, dtStr, AbsolutePathToRelativePath(FlmFileMgr, Path));
  HistorySettings()->WriteFileSection(FlmFileMgr.HistoryFile(), u"paths");
}

// ---------------------------------------------------------------------------
// Output monitors
// ---------------------------------------------------------------------------

TkvOutputMonitorSettings ReadOutputMonitorSettings(const TkvPropertySet& Settings, const String& Prefix,
                                                   const String& Name, int32_t Default) {
  TkvOutputMonitorSettings R;
  R.OutputMonitor = Settings.GetPropertyValue(Prefix + Name, Variant(Default)).AsInteger();
  R.PrimaryValid = Settings.Contains(Prefix + u"Primary");
  R.Primary = Settings.GetPropertyValue(Prefix + u"Primary", Variant(false)).AsBoolean();
  R.DeviceID = Settings.GetPropertyValue(Prefix + u"DeviceID", Variant(String())).AsString();
  if (R.OutputMonitor > 0) {
    if (R.PrimaryValid && R.Primary) {
      R.OutputMonitor = TkvMonitors::PrimaryIndex() + 1;
    } else if (!R.DeviceID.empty()) {
      const int32_t Index = TkvMonitors::DeviceIDToIndex(R.DeviceID);
      if (Index >= 0) R.OutputMonitor = Index + 1;
    }
  }
  return R;
}

TkvOutputMonitorSettings OutputMonitorToSettings(int32_t OutputMonitor) {
  TkvOutputMonitorSettings R;
  if (OutputMonitor == 0 || OutputMonitor == -1) {
    R.OutputMonitor = OutputMonitor;
    return R;
  }
  int32_t Index = TkvMonitors::OutputMonitorToIndex(OutputMonitor);
  if (Index < 0) Index = TkvMonitors::OutputMonitorToIndex(0);
  if (Index < 0) {
    R.OutputMonitor = 0;
    return R;
  }
  return TkvMonitors::IndexToMonitorSettings(Index);
}

// ---------------------------------------------------------------------------
// Window positions
// ---------------------------------------------------------------------------

namespace {

constexpr const char16_t* cMainWindowName = u"Main_Window";

TRect& MainPlacement() {
  static TRect R;
  return R;
}

// The display that holds the application's main form, or the primary one before there is
// a main form.
TDisplay HomeDisplay() {
  if (TCommonCustomForm* Main = Application()->MainForm()) return Screen()->DisplayFromForm(Main);
  return TkvMonitors::PrimaryDisplay();
}

int64_t Area(const TRect& R) { return R.IsEmpty() ? 0 : int64_t(R.Width()) * int64_t(R.Height()); }

}  // namespace

TRect MainWindowPlacementRect() { return MainPlacement(); }

void SetMainWindowPlacementRect(const TRect& Value) { MainPlacement() = Value; }

bool TlmOptionsBase::LoadWindowRect(const String& UniqueWindowName, TkvForm* Window, TRect& WindowRect,
                                    TWindowState& WindowState, bool DefaultMaximized) {
  TkvPropertySet* W = WindowSettings();
  const bool IsMain = UniqueWindowName == cMainWindowName;
  if (!IsMain && !W->Contains(UniqueWindowName)) return false;
  const TkvPropertySet& S = *ChildOf(*W, UniqueWindowName);
  const TDisplay Home = HomeDisplay();
  const TRect Work = Home.WorkArea.Round();

  auto Int = [&S](const char16_t* Key, int32_t Default) {
    return S.GetPropertyValue(Key, Variant(Default)).AsInteger();
  };
  int32_t Width = Int(u"Width", 800);
  int32_t Height = Int(u"Height", 600);
  const int32_t MaxSize = TCanvasManager::MaxBitmapSize();
  if (Width <= 0 || Height <= 0 || Width >= MaxSize || Height >= MaxSize) {
    Width = Work.Width();
    Height = Work.Height();
  }
  const int32_t Left = Int(u"Left", 0);
  const int32_t Top = Int(u"Top", 0);
  WindowRect = TRect(Left, Top, Left + Width, Top + Height);
  WindowState =
      TWindowState(S.GetPropertyValue(u"Window_State", Variant(int32_t(DefaultMaximized ? 2 : 0))).AsInteger());

  const int32_t RestoreLeft = Int(u"RestorePos_Left", 0);
  const int32_t RestoreTop = Int(u"RestorePos_Top", 0);
  const TRect Restore(RestoreLeft, RestoreTop, RestoreLeft + Int(u"RestorePos_Width", 800),
                      RestoreTop + Int(u"RestorePos_Height", 600));
  auto SetPlacement = [&](const TRect& R) {
    if (Window)
      Window->SetWindowPlacementRect(R);
    else if (IsMain)
      SetMainWindowPlacementRect(R);
  };
  SetPlacement(Restore);

  const TkvOutputMonitorSettings Monitor = ReadOutputMonitorSettings(S, String(), u"Monitor_Num", Home.Index + 1);
  const int32_t Index = TkvMonitors::OutputMonitorToIndex(Monitor.OutputMonitor);
  bool Centre = true;
  if (Index >= 0 && Index < Screen()->DisplayCount()) {
    const TRectF B = Screen()->Displays(Index).Bounds;
    WindowRect.Offset(int32_t(std::lround(B.Left)), int32_t(std::lround(B.Top)));
    const int32_t BRight = int32_t(std::floor(B.Right));
    const int32_t BBottom = int32_t(std::floor(B.Bottom));
    const int32_t BLeft = int32_t(std::ceil(B.Left));
    const int32_t BTop = int32_t(std::ceil(B.Top));
    if (WindowRect.Right > BRight) WindowRect.Offset(BRight - WindowRect.Right, 0);
    if (WindowRect.Bottom > BBottom) WindowRect.Offset(0, BBottom - WindowRect.Bottom);
    if (WindowRect.Left < BLeft) WindowRect.Offset(BLeft - WindowRect.Left, 0);
    if (WindowRect.Top < BTop) WindowRect.Offset(0, BTop - WindowRect.Top);
    const TRect Title(WindowRect.Left, WindowRect.Top, WindowRect.Right, WindowRect.Top + 32);
    const TRect TitleWork = Screen()->DisplayFromRect(TRectF(Title)).WorkArea.Round();
    const TRect Inside = TRect::Intersect(Title, TitleWork);
    Centre = !Title.IntersectsWith(TitleWork) || Area(Inside) < Area(Title) * 75 / 100;
  }
  if (Centre) {
    const int32_t W0 = WindowRect.Width();
    const int32_t H0 = WindowRect.Height();
    const int32_t X = Work.Left + (Work.Width() - W0) / 2;
    const int32_t Y = Work.Top + (Work.Height() - H0) / 2;
    WindowRect = TRect(X, Y, X + W0, Y + H0);
    SetPlacement(TRect());
  }
  return true;
}

void TlmOptionsBase::LoadWinPos(const String& UniqueWindowName, TkvForm* Window, bool DefaultMaximized) {
  TRect R;
  TWindowState State = wsNormal;
  if (!LoadWindowRect(UniqueWindowName, Window, R, State, DefaultMaximized)) return;
  Window->SetPosition(TFormPosition::Designed);
  Window->SetBounds(R.Left, R.Top, R.Width(), R.Height());
  Window->SetWindowState(State);
}

void TlmOptionsBase::SaveWinPos(const String& UniqueWindowName, TCommonCustomForm* Window) {
  try {
    // The normal rectangle as the window reports it; a form without a window has only its bounds.
    const Ref<IFMXWindowService> Service = TPlatformServices::Current().GetPlatformService<IFMXWindowService>();
    const TRect R =
        Service && Service->HasWindow(Window)
            ? Service->GetNormalBounds(Window).Round()
            : TRect(Window->Left(), Window->Top(), Window->Left() + Window->Width(), Window->Top() + Window->Height());
    const TDisplay D = Screen()->DisplayFromForm(Window);
    const TkvOutputMonitorSettings M = TkvMonitors::IndexToMonitorSettings(D.Index);
    TkvPropertySet* S = ChildOf(*WindowSettings(), UniqueWindowName);
    S->SetPropertyValue(u"Window_State", dtByte, int32_t(Window->WindowState()));
    S->SetPropertyValue(u"Monitor_Num", dtInt, M.OutputMonitor);
    S->SetPropertyValue(u"Primary", dtBoolean, M.Primary);
    S->SetPropertyValue(u"DeviceID", dtStr, M.DeviceID);
    S->SetPropertyValue(u"Left", dtInt, Window->Left() - int32_t(std::lround(D.Bounds.Left)));
    S->SetPropertyValue(u"Top", dtInt, Window->Top() - int32_t(std::lround(D.Bounds.Top)));
    S->SetPropertyValue(u"Width", dtInt, Window->Width());
    S->SetPropertyValue(u"Height", dtInt, Window->Height());
    S->SetPropertyValue(u"RestorePos_Left", dtInt, R.Left);
    S->SetPropertyValue(u"RestorePos_Top", dtInt, R.Top);
    S->SetPropertyValue(u"RestorePos_Width", dtInt, R.Width());
    S->SetPropertyValue(u"RestorePos_Height", dtInt, R.Height());
    WriteWindowsSettings(UniqueWindowName);
  } catch (...) {
    // A position that cannot be saved is lost; the window closes anyway.
  }
}

void TlmOptionsBase::WriteWindowsSettings(const String& Section) {
  WindowSettings()->WriteFileSection(FlmFileMgr.WindowSettingsFile(), Section);
}

void TlmOptionsBase::LoadWinSize(const String& UniqueWindowName, TFmxObject* Window) {
  if (auto* Control = dynamic_cast<TControl*>(Window)) {
    const TkvPropertySet& S = *ChildOf(*WindowSettings(), UniqueWindowName);
    const double W = ReadSettingFloat(S, u"Width", Control->Width());
    const double H = ReadSettingFloat(S, u"Height", Control->Height());
    Control->SetBounds(Control->Position()->X(), Control->Position()->Y(), float(W), float(H));
  } else if (auto* Form = dynamic_cast<TCommonCustomForm*>(Window)) {
    const TkvPropertySet& S = *ChildOf(*WindowSettings(), UniqueWindowName);
    const double W = ReadSettingFloat(S, u"Width", Form->Width());
    const double H = ReadSettingFloat(S, u"Height", Form->Height());
    Form->SetBounds(Form->Left(), Form->Top(), int32_t(std::lround(W)), int32_t(std::lround(H)));
  }
}

void TlmOptionsBase::SaveWinSize(const String& UniqueWindowName, TFmxObject* Window) {
  try {
    double W = 0, H = 0;
    if (auto* Control = dynamic_cast<TControl*>(Window)) {
      W = Control->Width();
      H = Control->Height();
    } else if (auto* Form = dynamic_cast<TCommonCustomForm*>(Window)) {
      W = Form->Width();
      H = Form->Height();
    } else {
      return;
    }
    TkvPropertySet* S = ChildOf(*WindowSettings(), UniqueWindowName);
    S->SetPropertyValue(u"Width", dtNumeric, W);
    S->SetPropertyValue(u"Height", dtNumeric, H);
    WriteWindowsSettings(UniqueWindowName);
  } catch (...) {
    // A size that cannot be saved is lost; the window goes on.
  }
}

void TlmOptionsBase::LoadWinPercent(const String& UniqueWindowName, double& Percent) {
  Percent = ReadSettingFloat(*ChildOf(*WindowSettings(), UniqueWindowName), u"Percent", Percent);
}

void TlmOptionsBase::SaveWinPercent(const String& UniqueWindowName, double Percent) {
  try {
    ChildOf(*WindowSettings(), UniqueWindowName)->SetPropertyValue(u"Percent", dtNumeric, Percent);
    WriteWindowsSettings(UniqueWindowName);
  } catch (...) {
    // Lost; the split stays as it is.
  }
}

void TlmOptionsBase::LoadIsExpanded(const String& UniqueWindowName, bool& IsExpanded) {
  IsExpanded = ReadSettingBool(*ChildOf(*WindowSettings(), UniqueWindowName), u"IsExpanded", IsExpanded);
}

void TlmOptionsBase::SaveIsExpanded(const String& UniqueWindowName, bool IsExpanded) {
  try {
    ChildOf(*WindowSettings(), UniqueWindowName)->SetPropertyValue(u"IsExpanded", dtBoolean, IsExpanded);
    WriteWindowsSettings(UniqueWindowName);
  } catch (...) {
    // Lost; the pane keeps its state.
  }
}
