// TFrame_PopupFontOptions: the popup the output options open to style one kind of text. It
// edits one numbered text style of one or more slide elements through the five font option
// pages (font, outline, shadow, margins, formatting), one a tab, chosen by the tab bar's
// buttons (radio group "PopupFont"; a button's Tag is its tab's index). "Reset" puts the
// elements' text style sections back to their defaults and reports one change. The popup is
// built, filled and shown modally by PopupFontOptions and freed when it closes; every edit is
// written into the elements at once, and the caller hears of each through OnChange.
//
// Main thread only.
#pragma once

#include "FMX.TabControl.h"
#include "KVframe.Popup.Base.FMX.h"
#include "LMframe.FontOptions.Font.FMX.h"

class TFrame_FontOptionsOutline;
class TFrame_FontOptionsShadow;
class TFrame_FontOptionsMargins;
class TFrame_FontOptionsFormatting;
class TkvButton;

class TFrame_PopupFontOptions : public TFrame_BasePopup {
 public:
  using TFrame_BasePopup::TFrame_BasePopup;

  // Builds the popup, hands the settings to its five pages in this order (elements, text
  // style, relative source size, size option, the four permissions, the alignment options,
  // OnChange), refreshes them, shows the popup modally at DropDownControl and frees it.
  static void PopupFontOptions(TControl* Parent, TControl* DropDownControl, const TkvSlideElements& Elements,
                               TkvFontSizeOption FontSizeOption, double RelSrcFontSize,
                               TkvFontHorzAlignOption HorzAlignOption, TkvFontVertAlignOption VertAlignOption,
                               int32_t TextStyle, bool AllowMargins, bool AllowFormatting, bool AllowAutoSize,
                               bool AllowReset, TNotifyEvent OnChange);

  // Every page's elements and settings, refreshed; before Popup.
  void InitElements(const TkvSlideElements& Elements);
  void UpdateUI();

  int32_t TextStyle() const;
  void SetTextStyle(int32_t Value);
  const TNotifyEvent& OnChange() const;
  void SetOnChange(const TNotifyEvent& Value);
  double RelSrcFontSize() const;
  void SetRelSrcFontSize(double Value);
  TkvFontSizeOption FontSizeOption() const;
  void SetFontSizeOption(TkvFontSizeOption Value);
  TkvFontHorzAlignOption HorzAlignOption() const;
  void SetHorzAlignOption(TkvFontHorzAlignOption Value);
  TkvFontVertAlignOption VertAlignOption() const;
  void SetVertAlignOption(TkvFontVertAlignOption Value);
  bool AllowMargins() const noexcept { return FAllowMargins; }
  void SetAllowMargins(bool Value);
  bool AllowFormatting() const noexcept { return FAllowFormatting; }
  void SetAllowFormatting(bool Value);
  bool AllowAutoSize() const noexcept { return FAllowAutoSize; }
  void SetAllowAutoSize(bool Value);
  bool AllowReset() const noexcept { return FAllowReset; }
  void SetAllowReset(bool Value);
  TkvSlideElement* GetElements(int32_t Index) const;

  // The elements' text style sections reset, one OnChange (the popup as sender), every page
  // refreshed.
  void Reset();
  void TabButtonClick(TObject* Sender);

  TkvStyledLayout* Layout_Tabs = nullptr;
  TkvSpeedButton* Button_Font = nullptr;
  TkvSpeedButton* Button_Outline = nullptr;
  TkvSpeedButton* Button_Shadow = nullptr;
  TkvSpeedButton* Button_Margins = nullptr;
  TkvSpeedButton* Button_Format = nullptr;
  TTabControl* TabControl_Main = nullptr;
  TTabItem* TabItem_Font = nullptr;
  TTabItem* TabItem_Outline = nullptr;
  TTabItem* TabItem_Shadow = nullptr;
  TTabItem* TabItem_Margins = nullptr;
  TTabItem* TabItem_Format = nullptr;
  TLayout* Layout_Reset = nullptr;
  TkvButton* Button_Reset = nullptr;

  TFrame_FontOptionsFont* FFrame_FontOptions = nullptr;
  TFrame_FontOptionsOutline* FFrame_FontOptionsOutline = nullptr;
  TFrame_FontOptionsShadow* FFrame_FontOptionsShadow = nullptr;
  TFrame_FontOptionsMargins* FFrame_FontOptionsMargins = nullptr;
  TFrame_FontOptionsFormatting* FFrame_FontOptionsFormatting = nullptr;

  bool FAllowMargins = true;
  bool FAllowFormatting = true;
  bool FAllowAutoSize = false;
  bool FAllowReset = true;
  bool FPainted = false;

 protected:
  void Loaded() override;
  // At the first paint: the "Font" tab.
  void SetInitialState() override;

 private:
  void BuildContent();
  std::vector<TFrame_FontOptionsBase*> Pages() const;
};

// Registers TFrame_PopupFontOptions with the class registry and its stream, once.
void RegisterLMframePopupFontOptionsClasses();
