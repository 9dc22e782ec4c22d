// The "Options" window: the global themes of the three outputs (with their
// nursery and message themes) edited on one page per output, the service
// intervals, the slide labels and the advanced program settings, a shared
// preview and the live preview on the real output. Also the carrying over of an
// older version's options into a converted profile's themes.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "KV.DataSet.h"
#include "KVform.BaseButtons.FMX.h"
#include "LM.Form.Options.Intf.h"
#include "System.Types.h"
#include "System.Variants.h"
#include "System.h"

class TFrame_InspectorCard;
class TFrame_LabelInfoList;
class TFrame_LiveOutput;
class TFrame_Options;
class TFrame_ServiceIntervalList;
class TkvButton;
class TkvCheckBox;
class TkvEdit;
class TkvPresentation;
class TkvScrollBox;
class TkvSpeedButton;
class TLayout;
class TRectangle;
class TTabControl;
class TTabItem;

// Which settings database of a converted profile a theme is built for (ordinals
// 0 to 4).
enum TkvOptionsConvertType : uint8_t { octLive, octFoldBack, octLiveNursery, octLiveMessage, octFoldBackMessage };

class TForm_Options : public TForm_BaseButtons, public IkvFormOptions {
 public:
  using TForm_BaseButtons::TForm_BaseButtons;
  ~TForm_Options() override;

  // The window from its form, owned by AOwner, built for one opening: its three
  // output pages made, the first page selected, and it is the
  // ActiveOptionsForm.
  static TForm_Options* Create(TComponent* AOwner);

  // The pages of the three outputs initialised with the eight themes; false
  // when a page could not be (an exception, or a theme a page cannot use).
  bool Init(TkvPresentation* LiveGlobalTheme, TkvPresentation* AltOutGlobalTheme, TkvPresentation* FoldBackGlobalTheme,
            TkvPresentation* NurseryGlobalTheme, TkvPresentation* LiveMessageGlobalTheme,
            TkvPresentation* FoldBackMessageGlobalTheme, TkvPresentation* AltOutNurseryGlobalTheme,
            TkvPresentation* AltOutMessageGlobalTheme);

  // IkvFormOptions.
  int32_t GetActiveTab() override { return ActiveTab(); }
  TkvPreviewContext GetPreviewContext() override { return PreviewContext(); }
  TFrame_LiveOutput* GetFramePreviewLive() override { return Frame_PreviewLive; }
  TModalResult GetModalResult() override { return ModalResult(); }
  bool GetShowDefaultPreview() override { return ShowDefaultPreview(); }
  TkvPresentation* GetLiveGlobalTheme() override { return LiveGlobalTheme(); }
  void BeginUpdate() override;
  void EndUpdate() override;
  void LockPresentations() override;
  void UnLockPresentations() override;
  void UpdatePreview() override;
  void ShowPreview(TkvOptionsType OptionsType) override;
  bool SetGlobalStylePropertyValue(const String& Group, const String& Section, const String& Key,
                                   TkvFieldType FieldType, const Variant& Value) override;
  void SetPreviewAspect(const TRectF& Rect) override;
  bool Init(const TlmFormOptionsThemes& Themes) override;
  TModalResult ShowModal() override { return TForm_BaseButtons::ShowModal(); }
  // The service intervals stored and the slide labels made the global label
  // set.
  void SaveLists() override;
  // With "Preview Output" checked: unchecked without its change event, the live
  // preview ended and the window activated; whether it was checked.
  bool TryCloseLivePreview() override;
  // The song page's copyright block: each runs the page operation of the same name on the
  // main, alternate and fold-back pages, in this order.
  void CopyrightVisibleChanged(bool IsVisible) override;
  void CopyrightFontChanged(TkvSlideElement* Element) override;
  void UpdateCopyrightInfoText(const String& Value) override;
  void CopyrightFirstSlideOnlyChanged(bool Value) override;
  // The scripture page's: CreateScripturePreview of the main, alternate and fold-back pages.
  void CreateScripturePreview() override;

  int32_t ActiveTab();
  TkvPreviewContext PreviewContext();
  bool ShowDefaultPreview();
  // The main page's preview copy of the main output's global theme (nil before
  // Init).
  TkvPresentation* LiveGlobalTheme() const;
  TFrame_Options* FrameLiveOptions() const noexcept { return FFrameLiveOptions; }
  TFrame_Options* FrameAltOptions() const noexcept { return FFrameAltOptions; }
  TFrame_Options* FrameFoldBackOptions() const noexcept { return FFrameFoldBackOptions; }
  bool IEnabledLiveWin() const noexcept { return FIEnabledLiveWin; }

  // Events of the controls.
  void Button_MenuClick(TObject* Sender);
  void TabControl_OptionsChange(TObject* Sender);
  // The schedule without a file name takes the pack-files default, then the
  // three pages save their changes.
  void Button_OKClick(TObject* Sender);
  void CheckBox_PreviewChange(TObject* Sender);
  void AdvancedCheckBoxChange(TObject* Sender);
  void Edit_RemoteControlNameChangeTracking(TObject* Sender);
  void Button_FontFallbacksOptionsClick(TObject* Sender);
  void Button_SuperfontsClick(TObject* Sender);
  // The Advanced page's boxes and name loaded from the main page's preview
  // global theme, without change events.
  void LoadAdvancedPage();

  // Controls of the form.
  TLayout* Panel_Menu = nullptr;
  TkvSpeedButton* Button_Live = nullptr;
  TkvSpeedButton* Button_AltOut = nullptr;
  TkvSpeedButton* Button_Foldback = nullptr;
  TkvSpeedButton* Button_ServiceIntervals = nullptr;
  TkvSpeedButton* Button_Labels = nullptr;
  TkvSpeedButton* Button_Advanced = nullptr;
  TLayout* Panel_PreviewAspect = nullptr;
  TRectangle* Rectangle_PreviewAspect = nullptr;
  TFrame_LiveOutput* Frame_PreviewLive = nullptr;
  TFrame_LiveOutput* Frame_PreviewAltOut = nullptr;
  TFrame_LiveOutput* Frame_PreviewFoldback = nullptr;
  TTabControl* TabControl_Options = nullptr;
  TTabItem* TabItem_Live = nullptr;
  TTabItem* TabItem_Alt = nullptr;
  TTabItem* TabItem_FoldBack = nullptr;
  TTabItem* TabItem_ServiceIntervals = nullptr;
  TTabItem* TabItem_Labels = nullptr;
  TTabItem* TabItem_Advanced = nullptr;
  TFrame_ServiceIntervalList* Frame_ServiceIntervalList = nullptr;
  TkvButton* Button_AddServiceInterval = nullptr;
  TFrame_LabelInfoList* Frame_LabelInfoList = nullptr;
  TkvButton* Button_AddLabel = nullptr;
  TkvScrollBox* ScrollBox_Advanced = nullptr;
  TkvCheckBox* CheckBox_AdvancedAutoAdvance = nullptr;
  TkvCheckBox* CheckBox_AdvancedShowLive = nullptr;
  TkvCheckBox* CheckBox_AdvancedPreventDVDSpinDown = nullptr;
  TkvButton* Button_FontFallbacksOptions = nullptr;
  TkvButton* Button_Superfonts = nullptr;
  TkvCheckBox* CheckBox_AdvancedScheduleFilePackFiles = nullptr;
  TkvCheckBox* CheckBox_EnableRemoteControl = nullptr;
  TLayout* Layout_RemoteControlName = nullptr;
  TkvEdit* Edit_RemoteControlName = nullptr;
  TkvButton* Button_OK = nullptr;
  TkvButton* Button_Cancel = nullptr;
  TkvCheckBox* CheckBox_Preview = nullptr;
  // The cards (non-collapsible): the two list pages' and the Advanced page's
  // five.
  TFrame_InspectorCard* Frame_CardServiceIntervals = nullptr;
  TFrame_InspectorCard* Frame_CardLabels = nullptr;
  TFrame_InspectorCard* Frame_CardLiveOptions = nullptr;
  TFrame_InspectorCard* Frame_CardDVDOptions = nullptr;
  TFrame_InspectorCard* Frame_CardFontSettings = nullptr;
  TFrame_InspectorCard* Frame_CardScheduleFile = nullptr;
  TFrame_InspectorCard* Frame_CardRemoteControl = nullptr;

  // Writes what an older version's options files held into Theme, a freshly
  // built global theme of the class ConvertType stands for. The old options
  // file is the active profile's, the old computer settings file the file
  // manager's (read only for text margins when it exists). Always true; errors
  // of the theme model propagate.
  static bool CopyOldLumorasceneOptions(TkvPresentation* Theme, TkvOptionsConvertType ConvertType);
  // The same with the two files named (empty or missing files give every
  // default).
  static bool CopyOldLumorasceneOptions(TkvPresentation* Theme, TkvOptionsConvertType ConvertType,
                                        const String& OldOptionsFile, const String& OldComputerSettingsFile);
  // The convert type of settings database Index of a converted profile (0 main
  // output, 1 its messages, 2 its nursery, 3 fold-back, 4 fold-back messages);
  // false for another index.
  static bool ConvertTypeOfProfileDB(int32_t Index, TkvOptionsConvertType& ConvertType);

 protected:
  void Loaded() override;
  void PrepareForPaint() override;
  bool CloseQuery() override;
  void DoClose(TCloseAction& CloseAction) override;

 private:
  void Construct();
  void MakeCards();
  // The output page shown (nil on the other pages).
  TFrame_Options* ActiveOutputPage() const;
  // The three pages' live previews ended; the live output hidden again when
  // this window showed it.
  void EndLivePreview();

  TFrame_Options* FFrameLiveOptions = nullptr;
  TFrame_Options* FFrameAltOptions = nullptr;
  TFrame_Options* FFrameFoldBackOptions = nullptr;
  // This window made the live output visible for its preview (stays set once
  // set).
  bool FIEnabledLiveWin = false;
  bool FFirstPaintDone = false;
  int32_t FUpdateCount = 0;
};

// The options window registered behind the main window's options front; called
// once at start-up.
void RegisterOptionsWindow();
// The carrying over of older options registered with the profile conversion;
// called once at start-up.
void RegisterOldOptionsConversion();
