#include "LM.Options.h"

#include <cmath>
#include <memory>

#include "KVctrl.SplitterPanel.FMX.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "System.SysUtils.h"

namespace {

std::unique_ptr<TlmOptions>& Instance() {
  static std::unique_ptr<TlmOptions> Options;
  return Options;
}

struct TSelectorDefaults {
  int32_t UserZoom;
  bool LedgerView;
};

TSelectorDefaults SelectorDefaults(TkvPresentationType PresentationType) {
  switch (PresentationType) {
    case ptVideo:
    case ptImage:
    case ptFeed:
    case ptDVD:
    case ptAudio: return {50, false};
    case ptSong:
    case ptScripture: return {25, true};
    default: return {25, false};
  }
}

}  // namespace

double ReadSettingFloat(const TkvPropertySet& S, const String& Key, double Default) {
  TkvPropertyValue* V = S.Field(Key);
  if (V == nullptr || V->IsNull()) return Default;
  double D = Default;
  try {
    if (V->FieldType() == dtNumeric || V->FieldType() == dtInt || V->FieldType() == dtInt64 || V->FieldType() == dtByte)
      D = V->AsDouble();
    else if (!TryStrToFloat(Trim(V->AsString()), D))
      return Default;
  } catch (const std::exception&) {
    return Default;
  }
  return std::isfinite(D) ? D : Default;
}

int32_t ReadSettingInt(const TkvPropertySet& S, const String& Key, int32_t Default) {
  TkvPropertyValue* V = S.Field(Key);
  if (V == nullptr || V->IsNull()) return Default;
  try {
    if (V->FieldType() == dtInt || V->FieldType() == dtByte) return V->AsInteger();
    int32_t N = Default;
    return TryStrToInt(Trim(V->AsString()), N) ? N : Default;
  } catch (const std::exception&) {
    return Default;
  }
}

bool ReadSettingBool(const TkvPropertySet& S, const String& Key, bool Default) {
  TkvPropertyValue* V = S.Field(Key);
  if (V == nullptr || V->IsNull()) return Default;
  try {
    if (V->FieldType() == dtBoolean) return V->AsBoolean();
    bool B = Default;
    return TryStrToBool(Trim(V->AsString()), B) ? B : Default;
  } catch (const std::exception&) {
    return Default;
  }
}

String TlmOptions::SelectorSectionSuffix(TkvPresentationType PresentationType) {
  switch (PresentationType) {
    case ptVideo:
    case ptImage:
    case ptFeed:
    case ptDVD:
    case ptAudio: return u"_Media";
    case ptSong: return u"_Song";
    case ptScripture: return u"_Scripture";
    case ptPresentation: return u"_Presentation";
    case ptWeb: return u"_Web";
    case ptPowerPoint: return u"_PowerPoint";
    default: return String();
  }
}

void TlmOptions::LoadSplitterSize(TkvSplitterPanel* SplitterPanel, float DefaultPercent) {
  const String Section = SplitterPanel->Name() + u"_" + IntToStr(int32_t(SplitterPanel->SplitterLayout()));
  const TkvPropertySet& S = *ChildOf(*WindowSettings(), Section);
  // A stored percent outside 0..1 or a negative popup size is not one the panel can take.
  const double DefaultValue = SplitterPanel->SnapPercent(DefaultPercent);
  double Percent = ReadSettingFloat(S, u"Percent", DefaultValue);
  if (Percent < 0 || Percent > 1) Percent = DefaultValue;
  double PopupSize = ReadSettingFloat(S, u"PopupSize", SplitterPanel->PopupSize());
  if (PopupSize < 0) PopupSize = SplitterPanel->PopupSize();
  SplitterPanel->SetPopupSize(float(PopupSize));
  SplitterPanel->SetPercent(float(Percent));
}

void TlmOptions::SaveSplitterSize(TkvSplitterPanel* SplitterPanel) {
  try {
    const String Section = SplitterPanel->Name() + u"_" + IntToStr(int32_t(SplitterPanel->SplitterLayout()));
    TkvPropertySet* S = ChildOf(*WindowSettings(), Section);
    S->SetPropertyValue(u"Percent", dtNumeric, double(SplitterPanel->Percent()));
    S->SetPropertyValue(u"PopupSize", dtNumeric, double(SplitterPanel->PopupSize()));
    WriteWindowsSettings(Section);
  } catch (...) {
    // A size that cannot be saved is lost; the window goes on.
  }
}

TlmSelectorSettings TlmOptions::ReadSelectorSettings(const String& SelectorName, TkvPresentationType PresentationType) {
  const String Suffix = SelectorSectionSuffix(PresentationType);
  const TSelectorDefaults D = SelectorDefaults(PresentationType);
  TkvPropertySet* W = WindowSettings();
  String Section = SelectorName + Suffix;
  // The live list starts with the preview list's settings.
  if (SelectorName == u"SlideSelector_Live" && !W->Contains(Section)) Section = u"SlideSelector_Prev" + Suffix;
  const TkvPropertySet& S = *ChildOf(*W, Section);
  TlmSelectorSettings Result;
  Result.UserZoom = ReadSettingInt(S, u"UserZoom", D.UserZoom);
  Result.ShowText = ReadSettingBool(S, u"ShowText", false);
  Result.LedgerView = ReadSettingBool(S, u"LedgerView", D.LedgerView);
  return Result;
}

void TlmOptions::WriteSelectorSettings(const String& SelectorName, TkvPresentationType PresentationType,
                                       const TlmSelectorSettings& Settings) {
  try {
    const String Section = SelectorName + SelectorSectionSuffix(PresentationType);
    TkvPropertySet* S = ChildOf(*WindowSettings(), Section);
    S->SetPropertyValue(u"UserZoom", dtInt, Settings.UserZoom);
    S->SetPropertyValue(u"ShowText", dtBoolean, Settings.ShowText);
    S->SetPropertyValue(u"LedgerView", dtBoolean, Settings.LedgerView);
    WriteWindowsSettings(Section);
  } catch (...) {
    // Lost; the list keeps its view.
  }
}

bool TlmOptions::ReadScheduleSelectorSettings(const String& SelectorName, TlmSelectorSettings& Settings) {
  TkvPropertySet* W = WindowSettings();
  if (!W->Contains(SelectorName)) return false;
  Settings.UserZoom = ReadSettingInt(*ChildOf(*W, SelectorName), u"UserZoom", Settings.UserZoom);
  return true;
}

void TlmOptions::WriteScheduleSelectorSettings(const String& SelectorName, int32_t UserZoom) {
  try {
    ChildOf(*WindowSettings(), SelectorName)->SetPropertyValue(u"UserZoom", dtInt, UserZoom);
    WriteWindowsSettings(SelectorName);
  } catch (...) {
  }
}

bool TlmOptions::ReadContiguousSelectorSettings(const String& SelectorName, TlmSelectorSettings& Settings) {
  TkvPropertySet* W = WindowSettings();
  if (!W->Contains(SelectorName)) return false;
  const TkvPropertySet& S = *ChildOf(*W, SelectorName);
  Settings.UserZoom = ReadSettingInt(S, u"UserZoom", Settings.UserZoom);
  Settings.ShowText = ReadSettingBool(S, u"ShowText", Settings.ShowText);
  return true;
}

void TlmOptions::WriteContiguousSelectorSettings(const String& SelectorName, const TlmSelectorSettings& Settings) {
  try {
    TkvPropertySet* S = ChildOf(*WindowSettings(), SelectorName);
    S->SetPropertyValue(u"UserZoom", dtInt, Settings.UserZoom);
    S->SetPropertyValue(u"ShowText", dtBoolean, Settings.ShowText);
    WriteWindowsSettings(SelectorName);
  } catch (...) {
  }
}

TlmOptions* GetOptions() {
  std::unique_ptr<TlmOptions>& Options = Instance();
  if (!Options) Options = std::make_unique<TlmOptions>(*GetFileMgr());
  return Options.get();
}

void FreeOptions() { Instance().reset(); }
