// TFrame_Options: the General page of an output — whether it is enabled, the monitor or custom
// rectangle it covers or the network stream it is sent as, its alpha key's monitor, the
// screen margins, the default font and the logo switch. Output settings belong to the
// computer: they go through the options window into the themes of all three pages.
#include "LMframe.Options.FMX.h"

#include <cmath>
#include <memory>

#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "KV.Monitors.h"
#include "KV.MsgHandler.h"
#include "KV.NewTekFormat.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.ScrollBox.FMX.h"
#include "KVctrl.SpinBox.FMX.h"
#include "LM.Options.h"
#include "LM.OptionsBase.h"
#include "LM.Presentations.h"
#include "LM.PresentationsShared.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "LMform.LiveOutput.FMX.h"
#include "LMframe.LiveOutput.FMX.h"
#include "LMframe.PopupFontOptions.FMX.h"
#include "System.ResStrings.h"
#include "System.SysUtils.h"

namespace {

// Each record pairs a resource key with its English text. FillOutputLists and SyncAlphaCustomItem
// load them when they build the lists.
constexpr TResStringRec SMonitor{u"SMonitor", u"Monitor"};
constexpr TResStringRec SPrimary{u"SPrimary", u"Primary"};
constexpr TResStringRec SSecondary{u"SSecondary", u"Secondary"};
constexpr TResStringRec SAlphaDisabled{u"SAlphaDisabled", u"Disabled"};
constexpr TResStringRec SCustomPosition{u"SCustomPosition", u"Custom Position"};
constexpr TResStringRec SNDIStream{u"SNDIStream", u"NDI Stream"};

// The preview's renderer output lock for a scope.
class TOutputPageLoadLock {
 public:
  // LockPreviewOutput returns a state that is kept here and handed back to UnLockPreviewOutput on
  // leaving the scope. F must outlive this object.
  explicit TOutputPageLoadLock(TFrame_Options* F) : FFrame(F), FSaved(F->LockPreviewOutput()) {}
  ~TOutputPageLoadLock() { FFrame->UnLockPreviewOutput(FSaved); }
  TOutputPageLoadLock(const TOutputPageLoadLock&) = delete;
  TOutputPageLoadLock& operator=(const TOutputPageLoadLock&) = delete;

 private:
  TFrame_Options* FFrame;
  bool FSaved;
};

// A begin call now, its end call when the scope is left (also by an exception).
template <typename TEnd>
class TScopeEnd {
 public:
  // The callable runs exactly once, in the destructor, as copying is deleted. Several guards in
  // one scope run in reverse order of declaration. The callable must not throw, because
  // destructors are noexcept by default and an exception would end the program.
  explicit TScopeEnd(TEnd End) : FEnd(std::move(End)) {}
  ~TScopeEnd() { FEnd(); }
  TScopeEnd(const TScopeEnd&) = delete;
  TScopeEnd& operator=(const TScopeEnd&) = delete;

 private:
  TEnd FEnd;
};

void ShowUndefined(TkvSpinBox* B) {
  if (B) B->SetIsUndefined(true);
}

// Counterpart of ShowUndefined: it also clears the undefined mark that an earlier load may have
// left for a disabled or NDI output.
void ShowValue(TkvSpinBox* B, double Value) {
  if (!B) return;
  B->SetValueNoChange(Value);
  B->SetIsUndefined(false);
}

void SelectNoChange(TkvComboBox* C, int32_t Index) {
  if (C) C->SetItemIndexNoChange(Index);
}

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3, where a plain cast would cut
// towards zero.
int32_t Rounded(double V) { return int32_t(std::lround(V)); }

// A display's bounds in device pixels (the geometry times the display's scale).
TRect PhysicalBounds(const TDisplay& D) {
  // The size is scaled and rounded apart from the position, so it doesn't depend on where the
  // display stands. With Scale 1.5, a display at Left 1280 that is 1280 wide gives Left 1920 and
  // Right 1920 + 1920 = 3840.
  const int32_t Left = Rounded(D.Bounds.Left * D.Scale);
  const int32_t Top = Rounded(D.Bounds.Top * D.Scale);
  return TRect(Left, Top, Left + Rounded(D.Bounds.Width() * D.Scale), Top + Rounded(D.Bounds.Height() * D.Scale));
}

}  // namespace

// --- The lists ----------------------------------------------------------------------------------

void TFrame_Options::FillOutputLists() {
  // Builds one set of display names for both monitor lists. The first display that isn't primary
  // is marked secondary, later ones get only their number. With two displays the output list is 0
  // and 1 for the monitors, 2 for the custom position and 3 for NDI, while the alpha list is 0 for
  // disabled and 1 and 2 for the monitors.
  const int32_t Count = Screen()->DisplayCount();
  std::vector<String> Names;
  bool SecondaryNamed = false;
  for (int32_t I = 0; I < Count; ++I) {
    const TDisplay D = Screen()->Displays(I);
    String Name = LoadResString(SMonitor) + u" " + IntToStr(I + 1);
    if (D.Primary) {
      Name += u" (" + LoadResString(SPrimary) + u")";
    } else if (!SecondaryNamed) {
      Name += u" (" + LoadResString(SSecondary) + u")";
      SecondaryNamed = true;
    }
    Names.push_back(Name);
  }
  if (ComboBox_SelectMonitor) {
    TStrings* Items = ComboBox_SelectMonitor->Items();
    Items->Clear();
    for (const String& N : Names) Items->Add(N);
    // The two special entries have no fixed place, since they follow the displays. Their indexes
    // are taken just before each Add, so the order of these lines matters.
    FCustomIdx = uint32_t(Items->GetCount());
    Items->Add(LoadResString(SCustomPosition));
    FNewTekIdx = uint32_t(Items->GetCount());
    Items->Add(LoadResString(SNDIStream));
  }
  if (ComboBox_AlphaChannel) {
    TStrings* Items = ComboBox_AlphaChannel->Items();
    Items->Clear();
    // This entry shifts the monitors by one, which makes an alpha item's index equal to its
    // monitor number, with 0 for no alpha. In the output list the number is the index plus one.
    Items->Add(LoadResString(SAlphaDisabled));
    for (const String& N : Names) Items->Add(N);
  }
  // Clearing the alpha list also dropped its custom entry. The -1 records that, so
  // SyncAlphaCustomItem adds the entry again when it is needed.
  FAlphaCustomIdx = -1;
  if (ComboBox_NewTekOutputFormat) {
    TStrings* Items = ComboBox_NewTekOutputFormat->Items();
    Items->Clear();
    // The position in this list is used as an index into NewTekFormatOrder by ApplyNewTekFormat,
    // so the captions must stay in the same order as that array.
    for (const char16_t* Caption : NewTekFormatCaptions) Items->Add(Caption);
  }
}

// Keeps the custom entry in the alpha list just as long as the output list stands on its custom
// entry. FAlphaCustomIdx is the entry's index, or -1 while it is absent, so repeated calls add it
// only once. The output list must have its selection before this is called.
void TFrame_Options::SyncAlphaCustomItem() {
  if (FOptionType == fotFoldBack || !ComboBox_SelectMonitor || !ComboBox_AlphaChannel) return;
  const bool Custom = ComboBox_SelectMonitor->ItemIndex() == int32_t(FCustomIdx);
  TStrings* Items = ComboBox_AlphaChannel->Items();
  if (Custom && FAlphaCustomIdx < 0) {
    FAlphaCustomIdx = Items->GetCount();
    Items->Add(LoadResString(SCustomPosition));
  } else if (!Custom && FAlphaCustomIdx >= 0) {
    // The selection is read before the delete, which may change it. The custom entry was appended
    // last, so removing it leaves the monitors' indexes as they were. If it was selected, the list
    // falls back to the disabled entry.
    const int32_t Selected = ComboBox_AlphaChannel->ItemIndex();
    if (FAlphaCustomIdx < Items->GetCount()) Items->Delete(FAlphaCustomIdx);
    if (Selected == FAlphaCustomIdx) ComboBox_AlphaChannel->SetItemIndexNoChange(0);
    FAlphaCustomIdx = -1;
  }
}

// --- The window path ----------------------------------------------------------------------------

bool TFrame_Options::SetWindowValue(const String& Group, const String& Section, const String& Key,
                                    TkvFieldType FieldType, const Variant& Value) {
  // With an active options window the value goes to the window and this frame takes no lock of its
  // own. Without one the frame applies the value itself, and the lock is held until the setter has
  // returned its result.
  if (IkvFormOptions* W = ActiveOptionsForm())
    return W->SetGlobalStylePropertyValue(Group, Section, Key, FieldType, Value);
  LockPresentations();
  TScopeEnd Unlock([this] { UnLockPresentations(); });
  return SetGlobalStylePropertyValue(Group, Section, Key, FieldType, Value);
}

// Does nothing without an options window. The window is looked up again in WindowEndUpdate, so the
// active window must stay the same between the two calls.
void TFrame_Options::WindowBeginUpdate() {
  if (IkvFormOptions* W = ActiveOptionsForm()) W->BeginUpdate();
}

void TFrame_Options::WindowEndUpdate() {
  if (IkvFormOptions* W = ActiveOptionsForm()) W->EndUpdate();
}

// Unlike the update pair, this one falls back to the frame's own lock when there is no window.
// Each call needs its WindowUnLockPresentations with the same window still active.
void TFrame_Options::WindowLockPresentations() {
  if (IkvFormOptions* W = ActiveOptionsForm())
    W->LockPresentations();
  else
    LockPresentations();
}

void TFrame_Options::WindowUnLockPresentations() {
  if (IkvFormOptions* W = ActiveOptionsForm())
    W->UnLockPresentations();
  else
    UnLockPresentations();
}

// Stores one monitor choice as three values: number, primary flag and device ID. MonitorNumber is
// -1 for a custom rectangle, 0 for a disabled alpha, otherwise the display's index plus one. All
// three are written inside one window update, which ends before the presentation window is
// unlocked.
void TFrame_Options::WriteMonitorSettings(const String& Prefix, const String& KeyPrefix, int32_t MonitorNumber) {
  LockPresentationWin();
  TScopeEnd UnlockWin([this] { UnLockPresentationWin(); });
  WindowBeginUpdate();
  TScopeEnd EndWindow([this] { WindowEndUpdate(); });
  const TkvOutputMonitorSettings S = OutputMonitorToSettings(MonitorNumber);
  String Key = KeyPrefix;
  // The alpha settings share the section with the output's and differ by key: KeyPrefix "Alpha"
  // gives "Alpha_Monitor_Number", an empty one gives plain "Monitor_Number".
  if (!Key.empty() && Key.back() != u'_') Key += u'_';
  const String Section = Prefix + u"_Output_Monitor";
  SetWindowValue(u"C", Section, Key + u"Monitor_Number", dtInt, Variant(S.OutputMonitor));
  SetWindowValue(u"C", Section, Key + u"Primary", dtBoolean, Variant(S.Primary));
  SetWindowValue(u"C", Section, Key + u"DeviceID", dtStr, Variant(S.DeviceID));
}

// --- Loading ------------------------------------------------------------------------------------

void TFrame_Options::LoadOutputPage() {
  // Held for the whole load, including the early return. The controls are filled through their
  // NoChange setters, and the handlers call this method again after they have stored a value, so
  // the page shows what the theme holds.
  TOutputPageLoadLock Lock(this);
  // The page itself stays usable: its enable box switches the output back on.
  if (ScrollBox_General) ScrollBox_General->SetEnabled(true);
  for (TkvCheckBox* B : {CheckBox_AltOutEnabled, CheckBox_FoldBackEnabled})
    if (B) B->SetCheckedNoChange(FOutputEnabled);
  if (Layout_OutputMonitorInner) Layout_OutputMonitorInner->SetEnabled(FOutputEnabled);
  TkvSpinBox* const Positions[] = {SpinEdit_CustomLeft, SpinEdit_CustomTop, SpinEdit_CustomWidth,
                                   SpinEdit_CustomHeight};
  TkvSpinBox* const Margins[] = {SpinEdit_MarginLeft, SpinEdit_MarginRight, SpinEdit_MarginTop, SpinEdit_MarginBottom};
  // Set can only be non-null when FPrevGlobalTheme is, which is why the code after the early
  // return uses the theme without another check.
  const TkvPropertySet* Set =
      FPrevGlobalTheme ? FPrevGlobalTheme->GetGlobalStylePropertySet(u"C", FOutputMonitorPrefix) : nullptr;

  // With the output off or its settings absent, the lists get no selection and the boxes no value,
  // rather than showing stale numbers. The list handlers ignore a selection of -1.
  if (!FOutputEnabled || !Set) {
    for (TkvComboBox* C : {ComboBox_SelectMonitor, ComboBox_AlphaChannel, ComboBox_NewTekOutputFormat})
      SelectNoChange(C, -1);
    if (LayoutGrid_AlphaChannel) LayoutGrid_AlphaChannel->SetVisible(false);
    if (LayoutGrid_OutputFormat) LayoutGrid_OutputFormat->SetVisible(false);
    for (TkvSpinBox* B : Positions) ShowUndefined(B);
    for (TkvSpinBox* B : Margins) ShowUndefined(B);
    UpdatePreviewTarget();
    return;
  }

  // Starts as false and becomes true further down only if an alpha monitor is in use and has the
  // same index as the output.
  FAlphaSideBySide = false;
  const bool NDI = ReadSettingBool(*Set, u"NewTek_Enabled", false);
  if (LayoutGrid_AlphaChannel) LayoutGrid_AlphaChannel->SetVisible(!NDI && FOptionType != fotFoldBack);
  if (LayoutGrid_OutputFormat) LayoutGrid_OutputFormat->SetVisible(NDI);
  if (Layout_CardScreenMargins) Layout_CardScreenMargins->SetEnabled(!NDI);
  // The 2 is the stored format assumed when the key is absent, not a list index.
  // NewTekFormatToIndex turns the format into the position in the list.
  SelectNoChange(ComboBox_NewTekOutputFormat, NewTekFormatToIndex(ReadSettingInt(*Set, u"NewTek_Format", 2)));

  if (NDI) {
    SelectNoChange(ComboBox_SelectMonitor, int32_t(FNewTekIdx));
    for (TkvSpinBox* B : Positions) ShowUndefined(B);
    for (TkvSpinBox* B : Margins) ShowUndefined(B);
  } else {
    const TkvOutputMonitorSettings Out = ReadOutputMonitorSettings(*Set, String(), u"Monitor_Number", 0);
    const int32_t OutIndex = TkvMonitors::OutputMonitorToIndex(Out.OutputMonitor);
    TRect R;
    // A negative index means the output isn't on a display, so the rectangle comes from the stored
    // position. Otherwise it comes from the display itself and the stored position is left unread.
    if (OutIndex < 0) {
      SelectNoChange(ComboBox_SelectMonitor, int32_t(FCustomIdx));
      // TRect takes edges, not a size, so width and height are added to the corner: Left 100 and
      // Width 1024 give Right 1124. With nothing stored the result is 1024 by 768 at 0, 0.
      const int32_t Left = ReadSettingInt(*Set, u"Left", 0), Top = ReadSettingInt(*Set, u"Top", 0);
      R = TRect(Left, Top, Left + ReadSettingInt(*Set, u"Width", 1024), Top + ReadSettingInt(*Set, u"Height", 768));
    } else {
      SelectNoChange(ComboBox_SelectMonitor, OutIndex);
      R = PhysicalBounds(Screen()->Displays(OutIndex));
    }
    ShowValue(SpinEdit_CustomLeft, R.Left);
    ShowValue(SpinEdit_CustomTop, R.Top);
    ShowValue(SpinEdit_CustomWidth, R.Width());
    ShowValue(SpinEdit_CustomHeight, R.Height());
    // The margins are pixels of the rectangle just shown, which the preview takes below.
    FTargetWidth = SpinEdit_CustomWidth ? Rounded(SpinEdit_CustomWidth->Value()) : R.Width();
    FTargetHeight = SpinEdit_CustomHeight ? Rounded(SpinEdit_CustomHeight->Value()) : R.Height();

    if (FOptionType != fotFoldBack) {
      // Must come after the output list was set, which it reads, and before the alpha selection
      // below, which needs FAlphaCustomIdx.
      SyncAlphaCustomItem();
      TkvOutputMonitorSettings Alpha = ReadOutputMonitorSettings(*Set, u"Alpha_", u"Monitor_Number", 0);
      if (Alpha.OutputMonitor == -1 && Out.OutputMonitor != -1) {
        // A custom alpha rectangle is kept only beside a custom output.
        WriteMonitorSettings(FOptionPrefix, u"Alpha", 0);
        // Alpha was read before the write, so the local copy is changed too. The code below then
        // selects the disabled entry.
        Alpha.OutputMonitor = 0;
      }
      if (Alpha.OutputMonitor != 0) {
        const int32_t AlphaIndex = TkvMonitors::OutputMonitorToIndex(Alpha.OutputMonitor);
        // The added one skips the disabled entry: display index 1 is item 2. A custom alpha takes
        // the custom entry, or the disabled one if the list has none.
        if (AlphaIndex < 0)
          SelectNoChange(ComboBox_AlphaChannel, FAlphaCustomIdx >= 0 ? FAlphaCustomIdx : 0);
        else
          SelectNoChange(ComboBox_AlphaChannel, AlphaIndex + 1);
        FAlphaSideBySide = AlphaIndex == OutIndex;
      } else {
        SelectNoChange(ComboBox_AlphaChannel, 0);
      }
    }

    if (const TkvPropertySet* M =
            FPrevGlobalTheme->GetGlobalStylePropertySet(u"C", FOptionPrefix + u"_Screen_Margins")) {
      // Margins are stored relative to the output's size, so left and right need the width and top
      // and bottom the height. FTargetWidth and FTargetHeight must already be set for this output.
      auto Px = [M](const char16_t* Key, int32_t Size) {
        return double(Rounded(TargetValToPixels(Size, ReadSettingFloat(*M, Key, 0))));
      };
      ShowValue(SpinEdit_MarginLeft, Px(u"Left", FTargetWidth));
      ShowValue(SpinEdit_MarginRight, Px(u"Right", FTargetWidth));
      ShowValue(SpinEdit_MarginTop, Px(u"Top", FTargetHeight));
      ShowValue(SpinEdit_MarginBottom, Px(u"Bottom", FTargetHeight));
    } else {
      // Absent margins count as real zeros here, whereas an NDI output shows its margin boxes as
      // undefined.
      for (TkvSpinBox* B : Margins) ShowValue(B, 0);
    }
  }

  // The position boxes stay usable on a normal monitor too, because typing in them is what moves
  // the output to a custom rectangle.
  if (Layout_CustomPosition) Layout_CustomPosition->SetEnabled(!NDI);
  if (CheckBox_LogoEnabled) {
    // If the logo's property set or its value is absent, the box is shown checked.
    const TkvPropertySet* Logo = FPrevGlobalTheme->GetGlobalStylePropertySet(u"P", u"Default_Logo_BK");
    CheckBox_LogoEnabled->SetCheckedNoChange(Logo ? ReadSettingBool(*Logo, u"Disabled", true) : true);
  }
  UpdatePreviewTarget();
}

// --- Handlers -----------------------------------------------------------------------------------

void TFrame_Options::CheckBox_AltOutEnabledChange(TObject*) {
  if (!CheckBox_AltOutEnabled) return;
  const bool On = CheckBox_AltOutEnabled->IsChecked();
  // Both enable boxes write this same key, and LoadOutputPage sets both from FOutputEnabled. The
  // setting is stored before the frame switches its own state.
  SetWindowValue(u"C", FOutputMonitorPrefix, u"Enabled", dtBoolean, Variant(On));
  SetOutputEnabled(On);
}

void TFrame_Options::CheckBox_FoldBackEnabledChange(TObject*) {
  if (!CheckBox_FoldBackEnabled) return;
  const bool On = CheckBox_FoldBackEnabled->IsChecked();
  SetWindowValue(u"C", FOutputMonitorPrefix, u"Enabled", dtBoolean, Variant(On));
  SetOutputEnabled(On);
}

void TFrame_Options::ComboBox_SelectMonitorChange(TObject*) {
  if (!ComboBox_SelectMonitor || !FPrevGlobalTheme) return;
  const int32_t Selected = ComboBox_SelectMonitor->ItemIndex();
  // LoadOutputPage leaves the list at -1 for a disabled output, and that isn't a choice to store.
  if (Selected < 0) return;
  const bool NDI = Selected == int32_t(FNewTekIdx);
  // The flag goes straight into FPrevGlobalTheme as well as through the window, as LoadOutputPage
  // below reads it from that theme to choose between NDI and monitor.
  SetGlobalStylePropertyValue(FPrevGlobalTheme, nullptr, u"C", FOutputMonitorPrefix, u"NewTek_Enabled", dtBoolean,
                              Variant(NDI));
  SetWindowValue(u"C", FOutputMonitorPrefix, u"NewTek_Enabled", dtBoolean, Variant(NDI));
  if (!NDI) {
    // An empty alpha selection must become the disabled entry first. Its -1 would otherwise be
    // written as a monitor number, where -1 means a custom rectangle.
    if (ComboBox_AlphaChannel && ComboBox_AlphaChannel->ItemIndex() < 0) ComboBox_AlphaChannel->SetItemIndexNoChange(0);
    // With two displays, item 1 gives monitor number 2 and item 2, the custom entry, gives -1.
    const int32_t Out = Selected == int32_t(FCustomIdx) ? -1 : Selected + 1;
    int32_t Alpha = ComboBox_AlphaChannel ? ComboBox_AlphaChannel->ItemIndex() : 0;
    // The custom alpha goes when the output leaves its custom rectangle.
    if (FAlphaCustomIdx >= 0 && Alpha == FAlphaCustomIdx) Alpha = Out == -1 ? -1 : 0;
    {
      // One lock spans the output and alpha writes, so they are applied together. The inner block
      // releases it before the pages are loaded again.
      WindowLockPresentations();
      TScopeEnd Unlock([this] { WindowUnLockPresentations(); });
      WriteMonitorSettings(FOptionPrefix, String(), Out);
      // The fold-back output has no alpha key.
      if (FOptionType != fotFoldBack) WriteMonitorSettings(FOptionPrefix, u"Alpha", Alpha);
    }
    SyncAlphaCustomItem();
  }
  LoadOutputPage();
  LoadSongPage();
  LoadScripturePage();
  ApplyOutputWindow(FPrevGlobalTheme);
  UpdateSampleMessageAlerts();
  UpdateSampleNurseryAlert();
}

void TFrame_Options::ComboBox_AlphaChannelChange(TObject*) {
  if (!ComboBox_AlphaChannel || FOptionType == fotFoldBack) return;
  const int32_t Selected = ComboBox_AlphaChannel->ItemIndex();
  if (Selected < 0) return;
  // The item's index is already the monitor number, with 0 for disabled. Only the custom entry has
  // to be translated, to -1.
  const int32_t Number = FAlphaCustomIdx >= 0 && Selected == FAlphaCustomIdx ? -1 : Selected;
  WriteMonitorSettings(FOptionPrefix, u"Alpha", Number);
  LoadOutputPage();
  LoadSongPage();
  LoadScripturePage();
  ApplyOutputWindow(FPrevGlobalTheme);
  UpdateSampleNurseryAlert();
}

void TFrame_Options::ComboBox_NewTekOutputFormatChange(TObject*) {
  if (!FMsgHandle) return;
  // The posted call holds a plain pointer to this frame and could run after the frame is gone. The
  // weak pointer doesn't keep anything alive, it only lets the call find out that FOutputPageAlive
  // has been released and do nothing.
  std::weak_ptr<int> Alive = FOutputPageAlive;
  FMsgHandle->PostMessage(TkvMsgMethod([this, Alive] {
    if (Alive.lock()) ApplyNewTekFormat();
  }));
}

void TFrame_Options::ApplyNewTekFormat() {
  int32_t Index = ComboBox_NewTekOutputFormat ? ComboBox_NewTekOutputFormat->ItemIndex() : 0;
  // Also covers an empty selection of -1, and keeps the array access below within its bounds.
  if (Index < 0 || Index >= NewTekFormatCount) Index = 0;
  // Stores the format found at this position, not the position. LoadOutputPage does the reverse
  // with NewTekFormatToIndex.
  SetWindowValue(u"C", FOutputMonitorPrefix, u"NewTek_Format", dtByte, Variant(int32_t(NewTekFormatOrder[Index])));
  LoadOutputPage();
  LoadSongPage();
  LoadScripturePage();
  ApplyOutputWindow(FPrevGlobalTheme);
  UpdateSampleNurseryAlert();
  UpdateSampleMessageAlerts();
}

void TFrame_Options::SpinEdit_CustomChange(TObject*) {
  if (!FPrevGlobalTheme) return;
  // LockPresentationWin batches the real output's presentation window too while the live
  // preview runs.
  LockPresentationWin();
  WindowBeginUpdate();
  {
    TScopeEnd Release([this] {
      WindowEndUpdate();
      UnLockPresentationWin();
    });
    // The 0 makes an absent monitor number count as not custom. The number is written only when
    // the output isn't already on its custom rectangle.
    const TkvPropertySet* Set = FPrevGlobalTheme->GetGlobalStylePropertySet(u"C", FOutputMonitorPrefix);
    // Typing a position puts the output on its custom rectangle.
    if (!Set || ReadSettingInt(*Set, u"Monitor_Number", 0) != -1) WriteMonitorSettings(FOptionPrefix, String(), -1);
    // All four values are stored, not just the edited one, so a custom rectangle starts from what
    // the boxes show. On a 1920 by 1080 display at 0, 0, typing 100 as Left stores 100, 0, 1920
    // and 1080.
    const std::pair<const char16_t*, TkvSpinBox*> Boxes[] = {{u"Left", SpinEdit_CustomLeft},
                                                             {u"Top", SpinEdit_CustomTop},
                                                             {u"Width", SpinEdit_CustomWidth},
                                                             {u"Height", SpinEdit_CustomHeight}};
    for (const auto& [Key, Box] : Boxes)
      if (Box) SetWindowValue(u"C", FOutputMonitorPrefix, Key, dtInt, Variant(Rounded(Box->Value())));
    // Has to follow the loop, because it fills the same boxes again from the stored values.
    LoadOutputPage();
    ApplyOutputWindow(FPrevGlobalTheme);
    UpdateSampleNurseryAlert();
    UpdateSampleMessageAlerts();
  }
  // Painting is asked for only after the block above has ended the update and released the
  // presentation window.
  Repaint();
  if (FPreviewLiveOutput && FFormOutput && FFormOutput->Frame_LiveOutput)
    if (TkvPresentationWin* W = FFormOutput->Frame_LiveOutput->PresentationWin()) W->Repaint();
}

void TFrame_Options::SpinEdit_MarginChange(TObject* Sender) {
  struct TMargin {
    TkvSpinBox* Box;
    const char16_t* Key;
    bool Horizontal;
  };
  // One handler serves four boxes. Sender picks the row, which gives the key to write and whether
  // the width or the height is the reference.
  const TMargin Margins[] = {{SpinEdit_MarginLeft, u"Left", true},
                             {SpinEdit_MarginRight, u"Right", true},
                             {SpinEdit_MarginTop, u"Top", false},
                             {SpinEdit_MarginBottom, u"Bottom", false}};
  for (const TMargin& M : Margins) {
    if (!M.Box || M.Box != Sender) continue;
    // These sizes were set by the last LoadOutputPage that showed a monitor or custom rectangle.
    const int32_t Size = M.Horizontal ? FTargetWidth : FTargetHeight;
    // Without a known output size there is no fraction to store.
    if (Size <= 0) return;
    WindowLockPresentations();
    // The lock belongs to the loop body, so the break releases it before the preview and the
    // output window are updated below.
    TScopeEnd Unlock([this] { WindowUnLockPresentations(); });
    SetWindowValue(u"C", FOptionPrefix + u"_Screen_Margins", M.Key, dtNumeric,
                   Variant(TargetPixelsToVal(Size, M.Box->Value())));
    break;
  }
  UpdatePreviewTarget();
  ApplyOutputWindow(FPrevGlobalTheme);
  UpdateSampleNurseryAlert();
  UpdateSampleMessageAlerts();
}

void TFrame_Options::Button_MonitorSetupClick(TObject*) { TkvMonitors::OpenDisplaySettings(); }

void TFrame_Options::ButtonDefaultFontSelect(TObject*) {
  if (!ButtonDefaultFont || !FPrevDefaultElement) return;
  // The popup is given the preview's and the screen's default element together, so one choice
  // covers both. The callback then carries the new font to the elements that depend on it.
  TFrame_PopupFontOptions::PopupFontOptions(this, ButtonDefaultFont, {FPrevDefaultElement, FScreenDefaultElement},
                                            fsoNormal, 0, fhaoNormal, fvaoNormal, 0, true, true, true, true,
                                            [this](TObject*) { DefaultFontChanged(); });
}

void TFrame_Options::DefaultFontChanged() {
  {
    // The lock covers the updates of the preview and screen elements as one batch. Song and
    // scripture sizes are worked out again, while the next item, clock and SI elements are just
    // refreshed.
    LockPresentations();
    TScopeEnd Unlock([this] { UnLockPresentations(); });
    UpdateRelativeFontSize(FPrevSongElement, FScreenSongElement, 101, 102);
    UpdateRelativeFontSize(FPrevScriptureElement, FScreenScriptureElement, 201, 202);
    UpdateRelativeFontSize(FPrevScriptureElement, FScreenScriptureElement, 201, 203);
    for (TkvSlideElement* E : {FPrevNextItemElement, FScreenNextItemElement, FPrevClockElement, FScreenClockElement,
                               FPrevSIElement, FScreenSIElement})
      RefreshElement(E);
  }
  // The sample passage of every page, each under its own page's locks (not under this one's).
  if (IkvFormOptions* W = ActiveOptionsForm()) W->CreateScripturePreview();
}

void TFrame_Options::CheckBox_LogoEnabledChange(TObject*) {
  if (!CheckBox_LogoEnabled || !FPrevGlobalTheme) return;
  // The box's state is stored unchanged under Disabled, which is how LoadOutputPage reads it back.
  SetGlobalStylePropertyValue(FPrevGlobalTheme, nullptr, u"P", u"Default_Logo_BK", u"Disabled", dtBoolean,
                              Variant(CheckBox_LogoEnabled->IsChecked()));
}
