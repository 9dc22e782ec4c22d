// The process's program settings tree.
#pragma once

#include <cstdint>

#include "LM.OptionsBase.h"

class TkvSplitterPanel;
enum TkvPresentationType : uint8_t;

// What the lists' window settings hold for one list; the loaders fill what the section
// lacks with the caller's defaults.
struct TlmSelectorSettings {
  int32_t UserZoom = 0;
  bool ShowText = false;
  bool LedgerView = false;
};

class TlmOptions : public TlmOptionsBase {
 public:
  using TlmOptionsBase::TlmOptionsBase;

  // A splitter keeps one size per layout kind: section = the panel's name + "_" + the
  // number of its layout, keys "Percent" and "PopupSize". Loading sets the popup size,
  // then the percent (DefaultPercent snapped by the panel when none is stored).
  void LoadSplitterSize(TkvSplitterPanel* SplitterPanel, float DefaultPercent);
  // Never raises.
  void SaveSplitterSize(TkvSplitterPanel* SplitterPanel);

  // A slide list's zoom, text mode and ledger view, one section per kind of presentation
  // shown (the list's name + "_Media", "_Song", ...). "SlideSelector_Live" reads the preview
  // list's section until it has one of its own. Loading sets the zoom, then the text mode,
  // and gives the ledger view in LedgerView. TSelector has Name(), SetUserZoom(int32_t),
  // SetShowText(bool) (and UserZoom(), ShowText() for saving).
  template <class TSelector>
  void LoadSelectorSettings(TSelector& Selector, bool& LedgerView, TkvPresentationType PresentationType) {
    const TlmSelectorSettings S = ReadSelectorSettings(Selector.Name(), PresentationType);
    Selector.SetUserZoom(S.UserZoom);
    Selector.SetShowText(S.ShowText);
    LedgerView = S.LedgerView;
  }
  template <class TSelector>
  void SaveSelectorSettings(TSelector& Selector, bool LedgerView, TkvPresentationType PresentationType) {
    WriteSelectorSettings(Selector.Name(), PresentationType, {Selector.UserZoom(), Selector.ShowText(), LedgerView});
  }

  // The schedule list's zoom (section = its name), only when the section exists.
  template <class TSelector>
  void LoadScheduleSelectorSettings(TSelector& ScheduleSelector) {
    TlmSelectorSettings S{100, false, false};
    if (ReadScheduleSelectorSettings(ScheduleSelector.Name(), S)) ScheduleSelector.SetUserZoom(S.UserZoom);
  }
  template <class TSelector>
  void SaveScheduleSelectorSettings(TSelector& ScheduleSelector) {
    WriteScheduleSelectorSettings(ScheduleSelector.Name(), ScheduleSelector.UserZoom());
  }

  // The contiguous strip's zoom and text mode (section = its name), only when the section
  // exists: the zoom, then the text mode.
  template <class TSelector>
  void LoadContiguousSelectorSettings(TSelector& ContiguousSelector) {
    TlmSelectorSettings S{100, true, false};
    if (ReadContiguousSelectorSettings(ContiguousSelector.Name(), S)) {
      ContiguousSelector.SetUserZoom(S.UserZoom);
      ContiguousSelector.SetShowText(S.ShowText);
    }
  }
  template <class TSelector>
  void SaveContiguousSelectorSettings(TSelector& ContiguousSelector) {
    WriteContiguousSelectorSettings(ContiguousSelector.Name(),
                                    {ContiguousSelector.UserZoom(), ContiguousSelector.ShowText(), false});
  }

  // The values behind the selector pairs above, by section name.
  // The slide list's settings for PresentationType, each missing or unusable key its
  // default (zoom 50 for media, else 25; ledger view for songs and scripture).
  TlmSelectorSettings ReadSelectorSettings(const String& SelectorName, TkvPresentationType PresentationType);
  // Never raises.
  void WriteSelectorSettings(const String& SelectorName, TkvPresentationType PresentationType,
                             const TlmSelectorSettings& Settings);
  // False, Settings untouched, when there is no section SelectorName; else its "UserZoom"
  // over Settings.UserZoom.
  bool ReadScheduleSelectorSettings(const String& SelectorName, TlmSelectorSettings& Settings);
  void WriteScheduleSelectorSettings(const String& SelectorName, int32_t UserZoom);
  // As the schedule list's, with "ShowText" over Settings.ShowText.
  bool ReadContiguousSelectorSettings(const String& SelectorName, TlmSelectorSettings& Settings);
  void WriteContiguousSelectorSettings(const String& SelectorName, const TlmSelectorSettings& Settings);

  // The section suffix of a slide list showing PresentationType ("_Media", "_Song",
  // "_Scripture", "_Presentation", "_Web", "_PowerPoint"; none for any other type).
  static String SelectorSectionSuffix(TkvPresentationType PresentationType);
};

// A stored setting Set[Key] read leniently (a settings file may hold it as text): Default when
// it is missing, not a number (or not finite) or not a boolean.
double ReadSettingFloat(const TkvPropertySet& Set, const String& Key, double Default);
int32_t ReadSettingInt(const TkvPropertySet& Set, const String& Key, int32_t Default);
bool ReadSettingBool(const TkvPropertySet& Set, const String& Key, bool Default);

// The settings tree of GetFileMgr(), built on the first call.
TlmOptions* GetOptions();
// Frees the tree (at shutdown, before the file manager); nothing when none was built.
void FreeOptions();
